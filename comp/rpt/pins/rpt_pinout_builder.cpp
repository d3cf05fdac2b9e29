// The pin-out builder's set-up: device data, optional columns, the table, the file path and flags.
#include "pins/rpt_pinout_builder.h"

#include <filesystem>

#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core/rpt_report_file.h"
#include "core_gen.h"
#include "core_mem.h"
#include "devstore_dmgr.h"
#include "rpt_assert.h"
#include "rpt_common.h"

namespace {

// Sets up a pin-out report and manages its file. The constructor checks and caches the device,
// chip and netlist data, decides which optional columns appear, creates the table and computes the
// path, so that later passes can use the members without testing them again. The file then has its
// own life: open_pin_out_file directs the stream to a temporary path and close_pin_out_file
// commits the result, with the stream's fail state carrying errors from one to the other. The
// remaining methods supply package pins, pad lookups and small texts from the cached data.
bool basic_bool_set(const DEV_BASIC_INFO* basic_info, int key) {
    return basic_info->is_valid_bool_enum(key) && basic_info->get_bool_data(key);
}

bool family_valid(DEV_FAMILY_ENUM family) {
    return family != DEV_FAMILY_NONE && family != DEV_FAMILY_INVALID;
}

// Device-info bytes 29 .. 33 and the legend bits they set.
struct LEGEND_SOURCE {
    int byte;
    uint8_t bit;
};
// A new legend bit needs only a row here, as copy_device_flags loops over the table. The bit must
// fit in eight bits.
constexpr LEGEND_SOURCE k_legend_sources[] = {
    {29, RPT_PINOUT_BUILDER::LEGEND_VCCPGM},         {30, RPT_PINOUT_BUILDER::LEGEND_VCCINT},
    {31, RPT_PINOUT_BUILDER::LEGEND_RREF},           {32, RPT_PINOUT_BUILDER::LEGEND_TRANSCEIVER_TX},
    {33, RPT_PINOUT_BUILDER::LEGEND_TRANSCEIVER_RX},
};
// Kept out of the table because it sets m_check_rref and not a legend bit.
constexpr int k_check_rref_byte = 34;

// Indexed by the numeric reserved mode, so the order matters and the repeated "RESERVED" must
// stay: mode 1 gives "GND*", modes 2 and 5 both give "RESERVED".
constexpr const char* k_reserved_mode_texts[] = {
    "RESERVED_INPUT", "GND*", "RESERVED", "RESERVED_INPUT_WITH_BUS_HOLD", "RESERVED_INPUT_WITH_WEAK_PULLUP",
    "RESERVED",
};

}  // namespace

RPT_PINOUT_BUILDER::RPT_PINOUT_BUILDER(RPT_COLLECTOR* collector, RPT_DEVICE_INFO* device_info,
                                       CMP_FACADE* facade)
    : m_collector(collector), m_facade(facade), m_device_info(device_info) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RPT_ASSERT_TEXT(device != nullptr, "device != NULL");
    m_basic_info = device->get_basic_info();
    m_pad_info = device->get_pad_info();
    m_pkg_info = device->get_pkg_info();
    RPT_ASSERT_TEXT(m_pkg_info != nullptr && m_pad_info != nullptr && m_basic_info != nullptr,
                    "m_pkg_info != NULL && m_pad_info != NULL && m_basic_info != NULL");

    // Two families are kept: the base one selects the I/O utility, the user one decides on the
    // termination column. They may differ, so they must not be swapped.
    m_base_device_family = m_facade->get_base_family();
    m_user_device_family = m_basic_info->get_family_enum();
    RPT_ASSERT_TEXT(
        family_valid(m_base_device_family) && family_valid(m_user_device_family),
        "m_base_device_family != DEV_FAMILY_INVALID && m_user_device_family != DEV_FAMILY_INVALID");

    m_cut_io.reset(CUT_ATOM_IO::create_util(MEM_MANAGER::get_default_segment(), m_base_device_family, false));
    RPT_ASSERT_TEXT(m_cut_io != nullptr, "m_cut_io != NULL");

    RPT_ASSERT_TEXT(m_facade->get_action_pt_instance() != nullptr,
                    "m_facade->get_action_pt_instance() != NULL");
    m_action_point = m_facade->get_action_pt_instance();
    const CDB_DB_ENTRIES* db_entries = CDB_CMP_ENTRY::get_db_entries(m_action_point);
    RPT_ASSERT_TEXT(db_entries != nullptr, "db_entries != NULL");
    m_cdb_chip = db_entries->get_chip_db_entry();
    // The null chip is carried forward so that one assertion covers both pointers.
    m_atom_netlist = m_cdb_chip != nullptr ? m_cdb_chip->get_atom_netlist() : nullptr;
    RPT_ASSERT_TEXT(m_cdb_chip != nullptr && m_atom_netlist != nullptr,
                    "m_cdb_chip != NULL && m_atom_netlist != NULL");

    m_show_migration = m_collector->has_migration_devices() && m_collector->has_migration_pin_ids();
    m_show_termination = m_user_device_family == 70 || m_user_device_family == 11;
    m_show_bus_hold = basic_bool_set(m_basic_info, 15);
    m_show_weak_pull_up = basic_bool_set(m_basic_info, 16);
    // Walks the package pins and their pads, so m_pkg_info and m_pad_info must already be set.
    m_show_location_type = has_location_type_data();
    m_reserved_mode_text = get_reserved_mode_text(m_cdb_chip->get_unused_pins_reserved_mode());

    m_table = rdb_create_table(RDB_ALL_PACKAGE_PIN_TABLE_NAME);

    // Only the path here: the file is touched by the write pass, so a builder that never writes
    // leaves the previous pin-out file as it was.
    m_path = rpt_get_pin_out_file_path(m_facade);

    copy_device_flags();
}

RPT_PINOUT_BUILDER::~RPT_PINOUT_BUILDER() {
    m_migration_power_pins.clear();
    // Closing the stream here commits nothing; that is left to close_pin_out_file.
    if (m_file.is_open())
        m_file.close();
}

void RPT_PINOUT_BUILDER::open_pin_out_file() {
    const std::string full_path = m_path.fullpath();
    // When the file is to be skipped, an earlier one is removed so that it cannot pass for current
    // output. m_report_file stays null, which turns the later close into a no-op.
    if (m_facade->get_skip_pin_out_file()) {
        // Only a file or a link goes: a folder of that name stays.
        std::error_code error;
        // Examines a link itself and not its target, so a link that points to a folder, or to
        // nothing, is still removed.
        const std::filesystem::file_status status = std::filesystem::symlink_status(full_path, error);
        if ((std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status)) &&
            !std::filesystem::remove(full_path, error)) {
            rpt_debug_printf(2, "***** %s *****", ("Can't remove pinout file " + full_path).c_str());
            rpt_debug_printf(2, "***** File might be write-protected...");
        }
        return;
    }
    m_report_file = std::make_unique<RPT_REPORT_FILE>(full_path);
    // Rows go to the temporary path, so the final file is not written to directly while the report
    // is being built.
    if (m_report_file->create())
        m_file.open(m_report_file->temporary_path(), std::ios::out | std::ios::trunc);
    else
        m_file.setstate(std::ios::failbit);
    if (m_file.fail()) {
        rpt_debug_printf(2, "***** %s *****",
                         ("Can't open pinout file " + full_path + " for writing.").c_str());
        rpt_debug_printf(2, "***** File might already exist & be write-protected...");
    }
}

void RPT_PINOUT_BUILDER::close_pin_out_file() {
    if (m_report_file == nullptr)
        return;
    // Closing flushes what is still buffered and can itself set the fail bit, so it must come
    // before the state is read for the commit.
    if (m_file.is_open())
        m_file.close();
    m_report_file->commit(!m_file.fail());
    m_report_file.reset();
}

void RPT_PINOUT_BUILDER::collect_package_pins(const DEV_PKG_INFO* pkg_info, RPT_PINOUT_PIN_ENTRIES& entries) {
    const int pins = pkg_info->get_number_of_pins();
    // Entries are appended, so the room already in use is added to the reservation.
    entries.reserve(entries.size() + static_cast<size_t>(pins));
    for (int pin = 0; pin < pins; ++pin) {
        auto entry = std::make_unique<RPT_PINOUT_PIN_ENTRY>();
        // A pin without a name still gets an entry with a placeholder, which keeps one entry per
        // pin in pin order.
        entry->name = pkg_info->is_valid_pin_string_enum(pin, 0)
                          ? pkg_info->get_pin_string_data(pin, 0)
                          : std::string("Unable to get pin name from dev");
        entry->pin_id = static_cast<uint32_t>(pin);
        entries.push_back(std::move(entry));
    }
}

bool RPT_PINOUT_BUILDER::has_location_type_data() const {
    for (int pin = 0; pin < m_pkg_info->get_number_of_pins(); ++pin) {
        // Pins without a true boolean 0 do not count, whatever their pads hold.
        if (!(m_pkg_info->is_valid_pin_bool_enum(pin, 0) && m_pkg_info->get_pin_bool_data(pin, 0)))
            continue;
        for (int pad_id : m_pkg_info->get_list_of_pad_ids(pin)) {
            const DEV_PAD* pad = m_pad_info->get_pad(pad_id);
            if (pad == nullptr)
                continue;
            // Tests whether the entry exists, not its value: a pad whose boolean 3 is present but
            // false still brings in the column.
            for (int key = 1; key <= 4; ++key)
                if (pad->is_valid_bool_enum(key))
                    return true;
        }
    }
    return false;
}

CDB_ATOM_NODE* RPT_PINOUT_BUILDER::find_pad_atom(unsigned pad_id) const {
    // All bits set means "no pad", so it is answered without a search; an unknown id gives null as
    // well.
    if (pad_id == 0xFFFFFFFFu)
        return nullptr;
    auto it = m_pad_atoms.find(pad_id);
    return it != m_pad_atoms.end() ? it->second : nullptr;
}

void RPT_PINOUT_BUILDER::copy_device_flags() {
    // Cleared first because the loop only adds bits. Non-zero bytes 29 and 33 give LEGEND_VCCPGM
    // together with LEGEND_TRANSCEIVER_RX.
    m_legend_flags = 0;
    for (const LEGEND_SOURCE& source : k_legend_sources)
        if (m_device_info->get_byte(source.byte) != 0)
            m_legend_flags |= source.bit;
    m_check_rref = m_device_info->get_byte(k_check_rref_byte) != 0;
}

std::string RPT_PINOUT_BUILDER::get_reserved_mode_text(CDB_CHIP_DB_ENTRY::RESERVED_MODE mode) {
    // Valid modes are 0 to 5. The negative test comes first, since the cast would turn a negative
    // mode into a huge index.
    if (mode < 0 || static_cast<size_t>(mode) >= std::size(k_reserved_mode_texts))
        RPT_INTERNAL_ERROR("Unknown programming mode");
    return k_reserved_mode_texts[mode];
}

bool rpt_compare_pin_names(const RPT_PINOUT_PIN_ENTRY* a, const RPT_PINOUT_PIN_ENTRY* b) {
    // Strictly less, so equal names compare false both ways, as a std::sort comparator must. Both
    // pointers have to be non-null.
    return gen_ilexcmp(a->name, b->name) < 0;
}

FIO_PATH rpt_get_pin_out_file_path(const CMP_FACADE* facade) {
    std::string directory = gen_get_project_output_directory();
    // "out" becomes "out/" and "out/" stays as it is. An empty directory gets no slash, which
    // would otherwise turn it into the root.
    if (!directory.empty() && directory.back() != '/')
        directory += '/';
    FIO_PATH path(directory);
    path.base(facade->get_revision_name());
    path.extension(FIO_EXTENSION_TYPE_INFO::get_extension_string(FIO_EXTENSION_TYPE_PIN_OUT), "");
    return path;
}
