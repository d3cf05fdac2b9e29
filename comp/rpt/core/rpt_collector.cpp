// The collector object: gathering at construction, die data loaded for the panels, device data, and
// the usage rows and column sort of the table kit.
#include "core/rpt_collector.h"
#include "core/rpt_report_file.h"

#include "cmp_rutil.h"

#include <algorithm>
#include <cstdlib>

#include "atom_cga.h"
#include "core/rpt_device_info.h"
#include "core_cfg_ini.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "rpt_logical_memory_sys.h"

namespace {

// Where the device sets this flag, routing data is neither loaded nor unloaded here; both
// functions must test it alike.
constexpr int k_routing_kept_loaded_bool = 25;

// The column of the sort under way.
int s_col_number = -1;

}  // namespace

// Collects what the panels need up front. Without an action point instance the chip, netlist,
// families and part are not filled in, so code using them must allow for that. The facade and
// device info are required but stay the property of the caller.
RPT_COLLECTOR::RPT_COLLECTOR(CMP_FACADE* facade, RPT_DEVICE_INFO* device_info, CUT_RPT_REPORT_MODE mode)
    : m_facade(facade), m_report_mode(mode) {
    RPT_ASSERT(m_facade != NULL);
    m_namespace = m_facade->get_action_pt_instance();
    if (m_namespace != nullptr) {
        CDB_DB_ENTRIES* db_entries = CDB_CMP_ENTRY::get_db_entries(m_namespace);
        RPT_ASSERT(db_entries != NULL);
        m_cdb_chip = db_entries->get_chip_db_entry();
        RPT_ASSERT(m_cdb_chip != NULL);
        m_atom_netlist = m_cdb_chip->get_atom_netlist();
    }
    // Set only when there is a chip and it lacks routing; a pre-fit flow clears it again, so
    // missing routing is not flagged there.
    m_no_routing_information = m_cdb_chip != nullptr && !m_cdb_chip->has_routing_information();
    if (m_facade->is_prefit_flow())
        m_no_routing_information = false;
    m_dev_device = DMGR_UTILITY::get_current_device();
    if (m_namespace != nullptr) {
        m_base_device_family = m_facade->get_base_family();
        RPT_ASSERT_TEXT(m_base_device_family > DEV_FAMILY_NONE, "m_base_device_family != DEV_FAMILY_INVALID");
        m_user_device_family = m_facade->get_internal_family();
        RPT_ASSERT_TEXT(m_user_device_family > DEV_FAMILY_NONE, "m_user_device_family != DEV_FAMILY_INVALID");
        m_part = m_facade->get_part();
    }
    if (CUT_ATOM_IO::is_available(m_base_device_family))
        m_io_util.reset(CUT_ATOM_IO::create_util(nullptr, m_base_device_family, false));
    m_device_info = device_info;
    RPT_ASSERT(m_device_info != 0);
    if (cfg_is_on("rpt_dump_initial_netlist", false)) {
        CUT_ATOM_DUMPER dumper(m_cdb_chip);
        // The dumper writes to the temporary path handed to the callback, not straight to the
        // .rpt_dump name.
        rpt_write_report_file(m_facade->get_revision_name() + ".rpt_dump", [&](const std::string& temporary) {
            return dumper.dump_current_atom_netlist(temporary, true);
        });
    }
    m_new_pin_delays = cfg_is_on("rpt_lvds_use_new_pin_delays", true);
}

// Deletes the RAM estimator, the logical memories and the I/O helper, which belong to the
// collector. The device info does not, so its pointer is merely cleared. Die data goes too, but
// only what this object loaded.
RPT_COLLECTOR::~RPT_COLLECTOR() {
    delete m_ram_estimator;
    m_ram_estimator = nullptr;
    m_device_info = nullptr;
    for (RPT_LOGICAL_MEMORY*& memory : m_memory_list) {
        delete memory;
        memory = nullptr;
    }
    unload_route_and_place_if_loaded_here();
    m_io_util.reset();
    m_memory_list.clear();
}

// The setting is read once, on the first call in the process, and kept for all collectors; a later
// change has no effect. When it is off, the mode given to the constructor is ignored.
CUT_RPT_REPORT_MODE RPT_COLLECTOR::get_report_mode() const {
    static const bool bbic_report_mode = cfg_is_on("rpt_bbic_report_mode", true);
    return bbic_report_mode ? m_report_mode : CUT_RPT_REPORT_MODE::DEFAULT;
}

// Loads just the die data that is missing and notes each kind it loaded, so that the unloading
// leaves alone what others had loaded before. If routing is present and placement is not, only
// m_placement_loaded_here is set. Calling it again is harmless, as the data is then found loaded.
void RPT_COLLECTOR::ensure_route_and_place_loaded() {
    DYGR_DIE_INFO* die_info = rpt_get_dygr_die_info(m_dev_device);
    if (die_info == nullptr)
        return;
    if (!get_device_bool(k_routing_kept_loaded_bool) && !die_info->is_loaded(DEV_DIE_INFO_TYPE_ROUTE)) {
        rpt_debug_printf(2, "Routing info is not loaded... Loading routing data...");
        die_info->load_data(DEV_DIE_INFO_TYPE_ROUTE, "");
        RPT_ASSERT_TEXT(die_info->is_loaded(DEV_DIE_INFO_TYPE_ROUTE),
                        "die_info->is_data_loaded( DEV_DIE_INFO_TYPE_ROUTE )");
        m_routing_loaded_here = true;
    }
    if (!die_info->is_loaded(DEV_DIE_INFO_TYPE_PLACE)) {
        rpt_debug_printf(2, "Placement info is not loaded... Loading placement data...");
        die_info->load_data(DEV_DIE_INFO_TYPE_PLACE, "");
        RPT_ASSERT_TEXT(die_info->is_loaded(DEV_DIE_INFO_TYPE_PLACE),
                        "die_info->is_data_loaded( DEV_DIE_INFO_TYPE_PLACE )");
        m_placement_loaded_here = true;
    }
}

// Counterpart of ensure_route_and_place_loaded, run by the destructor. Each flag is cleared once
// its data is gone, so a second call does nothing; without die info it returns early and leaves
// the flags as they are.
void RPT_COLLECTOR::unload_route_and_place_if_loaded_here() {
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    DYGR_DIE_INFO* die_info = rpt_get_dygr_die_info(device);
    if (die_info == nullptr)
        return;
    if (m_routing_loaded_here && !get_device_bool(k_routing_kept_loaded_bool)) {
        rpt_debug_printf(2, "Routing info had to be loaded, so unload it since it's no longer needed...");
        die_info->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
        RPT_ASSERT_TEXT(!die_info->is_loaded(DEV_DIE_INFO_TYPE_ROUTE),
                        "!die_info->is_data_loaded( DEV_DIE_INFO_TYPE_ROUTE )");
        m_routing_loaded_here = false;
    }
    if (m_placement_loaded_here) {
        rpt_debug_printf(2, "Placement info had to be loaded, so unload it since it's no longer needed...");
        die_info->unload_data(DEV_DIE_INFO_TYPE_PLACE);
        RPT_ASSERT_TEXT(!die_info->is_loaded(DEV_DIE_INFO_TYPE_PLACE),
                        "!die_info->is_data_loaded( DEV_DIE_INFO_TYPE_PLACE )");
        m_placement_loaded_here = false;
    }
}

bool RPT_COLLECTOR::get_device_bool(int basic_info_bool) const {
    RPT_ASSERT(m_dev_device != NULL);
    const DEV_BASIC_INFO* basic = m_dev_device->get_basic_info();
    // The validity test comes first, so a device that doesn't know this flag answers false instead
    // of being read out of range.
    return basic->is_valid_bool_enum(basic_info_bool) && basic->get_bool_data(basic_info_bool);
}

// Prefers string 2 of the element description and falls back to string 0. An empty result means
// there is no device data at all, whereas the placeholder text means that the element has no
// description or no name.
std::string rpt_get_element_name(DEV_ELEMENT_ENUM element) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr || device->get_basic_info() == nullptr)
        return "";
    const DEV_ELEMENT_DESC* desc = device->get_basic_info()->get_element_by_enum(element);
    if (desc == nullptr)
        return "<name not available>";
    if (desc->is_valid_string_enum(2))
        return desc->get_string_data(2);
    if (desc->is_valid_string_enum(0))
        return desc->get_string_data(0);
    return "<name not available>";
}

bool rpt_iterm_is_connected(const CDB_ATOM_ITERM* iterm) {
    return iterm != nullptr && iterm->is_connected();
}

// The parameter arrives as text holding the number of the enum value, so "12" becomes the value
// 12. Text that doesn't start with a number turns into 0.
DEV_IO_STANDARD_ENUM rpt_get_pin_io_standard(const CDB_ATOM_NODE* atom) {
    RPT_ASSERT(atom != NULL);
    RPT_ASSERT(atom->is_pin());
    std::string value;
    cga_current_interface()->get_parameter(atom, CGA_PARAM_IO_STANDARD, value);
    return static_cast<DEV_IO_STANDARD_ENUM>(std::atoi(value.c_str()));
}

std::string rpt_get_pin_io_standard_name(const CDB_ATOM_NODE* atom) {
    return dstr_get_user_string(rpt_get_pin_io_standard(atom));
}

// ---- usage records and rows ----

void RPT_COLLECTOR::set_usage(RPT_USAGE_RECORD& record, const std::string& label, int used,
                              DEV_ELEMENT_ENUM element, bool allow_exceeding) const {
    record.label = label;
    record.used = used;
    record.available = CUT_RPT_UTILITY::get_dev_elements_available(element);
    // Caps the shown usage unless exceeding is allowed: 120 used of 100 available is recorded as
    // 100.
    if (!allow_exceeding && record.available < record.used)
        record.used = record.available;
}

// Counts the netlist on first use and returns the same counter afterwards, so atoms added later
// are not included. Without a netlist the counter is returned uncounted and the ready flag stays
// unset.
const CUT_ATOM_COUNTER& RPT_COLLECTOR::atom_counter() const {
    if (!m_atom_counter_ready && m_atom_netlist != nullptr) {
        m_atom_counter.count_used_resources(m_atom_netlist);
        m_atom_counter_ready = true;
    }
    return m_atom_counter;
}

// Unlike set_usage, this does not cap the count, so used may exceed available.
void RPT_COLLECTOR::set_usage_from_counter(RPT_USAGE_RECORD& record, const std::string& label,
                                           DEV_ELEMENT_ENUM element) const {
    record.label = label;
    record.used = atom_counter().get_count_of(element);
    record.available = CUT_RPT_UTILITY::get_dev_elements_available(element);
}

void RPT_COLLECTOR::set_usage_with_element_label(RPT_USAGE_RECORD& record, int used,
                                                 DEV_ELEMENT_ENUM element) const {
    // The plural is formed by adding an "s" to the element name, whatever the count.
    record.label = rpt_get_element_name(element) + "s";
    record.used = used;
    record.available = CUT_RPT_UTILITY::get_dev_elements_available(element);
}

void RPT_COLLECTOR::set_usage_from_counter_with_element_label(RPT_USAGE_RECORD& record,
                                                              DEV_ELEMENT_ENUM element) const {
    set_usage_with_element_label(record, atom_counter().get_count_of(element), element);
}

void RPT_COLLECTOR::set_transceiver_usage(RPT_USAGE_RECORD& record, DEV_ELEMENT_ENUM element,
                                          bool user_channels) const {
    set_usage_from_counter_with_element_label(record, element);
    // Has to follow the call above, which fills in the available count that is replaced here.
    if (user_channels)
        record.available = CUT_RPT_UTILITY::get_user_hssi_channels_available(element);
}

// Returns null when there is nothing to report, so callers must check before adding the row. With
// show_always off, 0 of 100 and 3 of 0 still produce a row, but 0 of 0 does not. The percentage
// gets a third cell of its own or shares the second one with the usage.
RDB_TABLE_ROW* RPT_COLLECTOR::new_usage_row(const std::string& label, int used, int available,
                                            bool separate_percentage, bool show_always) const {
    if (available <= 0 && used <= 0 && !show_always)
        return nullptr;
    if (separate_percentage) {
        auto [usage, percentage] = rpt_format_usage(used, available);
        return rpt_new_string_row({label, usage, percentage});
    }
    return rpt_new_two_cell_row(label, rpt_format_usage_with_percentage(used, available));
}

RDB_TABLE_ROW* RPT_COLLECTOR::new_usage_row_from_record(const RPT_USAGE_RECORD& record) const {
    return new_usage_row(record.label, record.used, record.available, record.separate_percentage, false);
}

// Sorts the rows below the heading by the text in the column with the given title. The order is
// that of strings, so "10" comes before "9".
void RPT_COLLECTOR::sort_table_by_column(RDB_TABLE_OBJECT* table, const std::string& title) {
    RPT_ASSERT(table != NULL);
    const RDB_TABLE_ROW* row = table->get_number_of_rows() > 0 ? &table->get_row(0) : nullptr;
    RPT_ASSERT(row != NULL);
    int column = -1;
    // Row 0 holds the titles; if a title occurs twice, the leftmost column wins.
    for (size_t i = 0; i < row->size(); ++i) {
        const RDB_TABLE_ELEMENT* row_element = (*row)[i];
        RPT_ASSERT(row_element != NULL);
        if (row_element->get_string() == title) {
            column = static_cast<int>(i);
            break;
        }
    }
    RPT_ASSERT_TEXT(column >= 0, "Column to sort by not found");
    // Kept for compare_rows_by_sort_column, whose signature has no room for a column. The sort
    // below uses its own captured copy.
    s_col_number = column;
    const size_t first = 1;
    // With the heading and fewer than two further rows there is nothing to sort.
    if (table->get_number_of_rows() < first + 2)
        return;
    // Rows already in order stay (checked without copying the table); otherwise each row's text is read
    // once and the sort moves pointers only, rows with equal texts in order.
    const auto text_of = [column](const RDB_TABLE_ROW* cells) {
        RPT_ASSERT_TEXT(cells != NULL, "row1 != NULL");
        RPT_ASSERT_TEXT(static_cast<size_t>(column) < cells->size(),
                        "s_col_number >= 0 && s_col_number < row1->size() && s_col_number < row2->size()");
        return (*cells)[static_cast<size_t>(column)]->get_string();
    };
    bool ordered = true;
    std::string previous = text_of(*(table->begin() + first));
    for (auto it = table->begin() + first + 1; it != table->end(); ++it) {
        std::string text = text_of(*it);
        // Strictly smaller, so equal neighbours still count as ordered.
        if (text < previous) {
            ordered = false;
            break;
        }
        previous = std::move(text);
    }
    if (ordered)
        return;
    std::vector<std::string> texts;
    std::vector<std::pair<const std::string*, RDB_TABLE_ROW*>> keyed;
    texts.reserve(table->get_number_of_rows() - first);
    keyed.reserve(texts.capacity());
    for (auto it = table->begin() + first; it != table->end(); ++it)
        texts.push_back(text_of(*it));
    // A separate loop, because the addresses of the texts may be taken only once the vector has
    // stopped growing.
    for (size_t i = 0; i < texts.size(); ++i)
        keyed.emplace_back(&texts[i], *(table->begin() + first + static_cast<std::ptrdiff_t>(i)));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return *a.first < *b.first; });
    // All row pointers are already held in keyed, so overwriting the table slots loses none of
    // them; the heading in row 0 is not touched.
    auto out = table->begin() + first;
    for (const auto& entry : keyed)
        *out++ = entry.second;
}

// Depends on sort_table_by_column having set the column. The signed test is needed because the
// initial -1 becomes a huge value once cast to size_t. Equal texts give false in both directions,
// as a sort predicate requires.
bool RPT_COLLECTOR::compare_rows_by_sort_column(const RDB_TABLE_ROW* row1, const RDB_TABLE_ROW* row2) {
    RPT_ASSERT(row1 != NULL);
    RPT_ASSERT(row2 != NULL);
    const size_t column = static_cast<size_t>(s_col_number);
    RPT_ASSERT_TEXT(s_col_number >= 0 && column < row1->size() && column < row2->size(),
                    "s_col_number >= 0 && s_col_number < row1->size() && s_col_number < row2->size()");
    return (*row1)[column]->get_string() < (*row2)[column]->get_string();
}
