// The host's side of bitforge: assemble the sample's fitted design with the compile facade of the
// process's framework and show what the assembler wrote and reported.
#include <tcl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "asm_assemble_sys.h"
#include "asm_entries_sys.h"
#include "cmp_kcu_facade.h"
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "host_commands.h"
#include "host_preconditions.h"
#include "kcu_framework_sys.h"
#include "kcu_report_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_root_sys.h"
#include "khd_snapshot_sys.h"
#include "khd_state_sys.h"
#include "progout_options.h"
#include "progout_pgmio.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_rdb.h"

namespace host_cmd_asm {

constexpr const char* k_usage = "asm_assemble_design ?-snapshot S? ?-mask M?";

int fail(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return TCL_ERROR;
}

// The texts of bitforge's file errors (22183, naming the file) posted after the first `from` messages.
std::string file_errors_since(size_t from) {
    const std::vector<MSG_RECORD> posted = msg_posted_messages();
    std::string texts;
    for (size_t i = from <= posted.size() ? from : 0; i < posted.size(); ++i)
        if (posted[i].id == 22183 && posted[i].type == MSG_POST_TYPE_ERROR)
            texts += (texts.empty() ? "" : "\n") + posted[i].text;
    return texts;
}

// A 32-bit mask in decimal or with "0x" in hexadecimal.
std::optional<uint32_t> mask_of(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
    if (digits.empty() || *end != '\0' || digits[0] == '-' || value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

void print_table(std::ostream& out, const RDB_TABLE_OBJECT& table) {
    out << table.get_name() << "\n";
    for (size_t row = 0; row < table.get_number_of_rows(); ++row) {
        std::string line;
        for (size_t column = 0; column < table.get_row(row).size(); ++column)
            line += (column == 0 ? "" : " | ") + table.get_cell_string(row, column);
        out << "  " << line << "\n";
    }
}

// The loaded design "" bound to the framework's facade for a bitforge entry: loads it at the snapshot
// unless it is loaded, gives the facade the compile's settings with the design's chip entry (lent to the
// registry where the load registered none), gives the facade the chip's part, makes the chip's device
// current, and undoes all of it.
class BOUND_DESIGN {
  public:
    // Empty text when bound; the refusal otherwise.
    std::string bind(const std::string& snapshot_name) {
        const std::optional<KHD_SNAPSHOT> snapshot =
            snapshot_name.empty() ? std::nullopt : khd_parse_snapshot_name(snapshot_name);
        if (!snapshot)
            return "unknown snapshot \"" + snapshot_name + "\"";
        KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance();
        m_facade = framework != nullptr ? framework->get_facade() : nullptr;
        // The end of a fitter netlist releases the facade of the preparation (which named the project)
        // and leaves the framework without one.
        if (framework != nullptr && m_facade == nullptr && *framework->get_project() != '\0')
            return "no report folder: deleting the fitter netlist (delete_fitter_netlist or a refused "
                   "create_fitter_netlist) released the report preparation; call kcu_report_framework "
                   "-prepare again";
        if (m_facade == nullptr || m_facade->get_flow_report() == nullptr ||
            m_facade->get_flow_report()->get_current_folder() == nullptr)
            return "no report folder: call kcu_report_framework -prepare first";
        KHD_ROOT& root = KHD_ROOT::get();
        if (!root.ensure_initialized())
            return "no project is open: call project_open first";
        m_loaded_here = !root.has_design("") || !root.get_design("")->get_db_utils().is_loaded();
        if (m_loaded_here) {
            if (root.has_design(""))
                root.destroy_design("");
            KHD_DESIGN* design = root.create_design("");
            if (!design->get_db_utils().load_design(*snapshot, KHD_DATABASE_UTILS::LOAD_TYPE::NORMAL,
                                                    KHD_DATABASE_UTILS::LOAD_SETTING())) {
                design->get_db_utils().unload_design();
                root.destroy_design("");
                m_loaded_here = false;
                return "cannot load the design at snapshot " + snapshot_name;
            }
        }
        m_design = root.get_design("");
        m_previous_section = m_facade->get_hdb_section();
        // The compile's settings, made from the revision's settings as the compiler executable makes its
        // own: they hold what the settings file says now (the flat block keeps those of its snapshot).
        if (m_previous_section == nullptr)
            m_settings = HDB_CAP_ASSIGNMENT_MAKER::create_namespace_from_acf("", ACF_FILE_CATEGORY_ALL);
        m_flat = m_previous_section != nullptr ? m_previous_section
                 : m_settings != nullptr       ? m_settings.get()
                                               : &m_design->get_flat().get_hdb();
        CDB_CHIP_DB_ENTRY* chip = &m_design->get_flat().get_chip_db();
        m_facade->set_hdb_section(m_flat, 0);
        if (CDB_CMP_ENTRY::get_db_entries_no_update(m_flat) == nullptr) {
            m_lent = new CDB_DB_ENTRIES(m_flat);
            m_lent->set_chip_db_entry(chip);
            CDB_CMP_ENTRY::set_db_entries(m_flat, m_lent);
        }
        m_chip = CDB_CMP_ENTRY::get_db_entries_no_update(m_flat)->get_chip_db_entry();
        if (m_chip == nullptr)
            m_chip = &m_design->get_flat().get_chip_db();
        // The facade carries the chip's part, as the fitter's load gives it one.
        m_previous_part = m_facade->get_part_enum();
        m_previous_family = m_facade->get_internal_family();
        m_facade->set_device_from_chip_entry(m_chip);
        const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        if (device == nullptr || device->get_basic_info()->get_part_enum() != m_chip->get_part_enum())
            DMGR_UTILITY::create_device(m_chip->get_part_enum());
        return "";
    }

    ~BOUND_DESIGN() {
        if (m_lent != nullptr) {
            m_lent->set_chip_db_entry(nullptr);
            CDB_CMP_ENTRY::set_db_entries(m_flat, nullptr);
        }
        if (m_design != nullptr) {
            m_facade->set_hdb_section(m_previous_section, 0);
            m_facade->set_part(m_previous_part);
            if (m_previous_part == DEV_PART_INVALID || m_previous_part == DEV_PART_GENERIC)
                m_facade->set_family(m_previous_family);
        }
        if (m_loaded_here) {
            m_design->get_db_utils().unload_design();
            KHD_ROOT::get().destroy_design("");
        }
    }

    CMP_FACADE* facade() const { return m_facade; }
    HDB_NAMESPACE* settings() const { return m_flat; }

  private:
    CMP_FACADE* m_facade = nullptr;
    KHD_DESIGN* m_design = nullptr;
    bool m_loaded_here = false;
    HDB_NAMESPACE* m_previous_section = nullptr;
    std::unique_ptr<HDB_NAMESPACE> m_settings;
    HDB_NAMESPACE* m_flat = nullptr;
    CDB_DB_ENTRIES* m_lent = nullptr;
    CDB_CHIP_DB_ENTRY* m_chip = nullptr;
    DEV_PART_ENUM m_previous_part = DEV_PART_INVALID;
    DEV_FAMILY_ENUM m_previous_family = DEV_FAMILY_INVALID;
};

// A SOF as PGMIO_ASSEMBLER_SCRIBE::read_pof reads it, with what it read owned.
struct READ_SOF {
    explicit READ_SOF(const std::string& path)
        : read(PGMIO_ASSEMBLER_SCRIBE::read_pof(path, image, sensitivity, pr_mask, region_mask, part)) {}
    ~READ_SOF() {
        delete image;
        delete sensitivity;
        delete pr_mask;
        delete region_mask;
    }
    READ_SOF(const READ_SOF&) = delete;
    READ_SOF& operator=(const READ_SOF&) = delete;

    PGMIO_BITFIELD* image = nullptr;
    PGMIO_SENSITIVITY_MAP* sensitivity = nullptr;
    PGMIO_PR_MASK* pr_mask = nullptr;
    PGMIO_REGION_MASK* region_mask = nullptr;
    std::string part;
    const bool read;
};

// The host's accessor: it records the devices the assemblies were for and answers configuration bits
// from the CRAM image of a SOF it read (bit a is bit a % 8 of byte a / 8; none beyond the image).
class HOST_KASM_ACCESSOR : public KASM_ACCESSOR_PROXY {
  public:
    void select_device(DEV_DEVICE_ENUM base_device, DEV_PART_ENUM part) override {
        m_selected.emplace_back(base_device, part);
    }
    const std::vector<std::pair<DEV_DEVICE_ENUM, DEV_PART_ENUM>>& selected() const { return m_selected; }
    bool get_bit_value(unsigned flat_address, unsigned&) override {
        const size_t byte = flat_address / 8;
        return byte < m_cram.size() && ((m_cram[byte] >> (flat_address % 8)) & 1) != 0;
    }
    // The CRAM columns of the current device.
    unsigned get_row_length(unsigned) override {
        const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        const int columns =
            device != nullptr ? device->get_basic_info()->get_int_data(DEV_BASIC_INFO_INT_CRAM_COLS) : 0;
        return columns > 0 ? static_cast<unsigned>(columns) : 0;
    }
    // Takes the CRAM image of the first SOF of the folder (by name); false when there is none to read.
    bool read_sof_of(const std::string& folder) {
        std::vector<std::string> sofs;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".sof")
                sofs.push_back(entry.path().string());
        std::sort(sofs.begin(), sofs.end());
        if (sofs.empty())
            return false;
        const READ_SOF sof(sofs.front());
        if (!sof.read)
            return false;
        m_cram = sof.image != nullptr ? sof.image->cram : std::vector<uint8_t>();
        return true;
    }

  private:
    std::vector<std::pair<DEV_DEVICE_ENUM, DEV_PART_ENUM>> m_selected;
    std::vector<uint8_t> m_cram;
};

// asm_assemble_design ?-snapshot S? ?-mask M?: loads design "" at S (default "final") unless it is
// loaded, binds the framework's facade to the compile's settings with the design's chip entry, runs
// the assembler and returns its result line, the files it wrote and the tables it filed in the
// facade's current report folder.
int cmd_assemble_design(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    std::string snapshot_name = "final";
    uint32_t mask = 0;
    for (int i = 1; i < objc; ++i) {
        const std::string word = Tcl_GetString(objv[i]);
        const std::string option = word.size() > 1 && word[0] == '-'
                                       ? host_match(word.substr(1), {"snapshot", "mask"}).value_or("")
                                       : "";
        if (option.empty() || i + 1 == objc)
            return fail(interp, "bad option \"" + word + "\": usage: " + k_usage);
        const std::string value = Tcl_GetString(objv[++i]);
        if (option == "snapshot") {
            snapshot_name = value;
        } else if (const std::optional<uint32_t> parsed = mask_of(value)) {
            mask = *parsed;
        } else {
            return fail(interp, "bad value \"" + value + "\" of -mask: usage: " + k_usage);
        }
    }
    BOUND_DESIGN bound;
    if (const std::string refusal = bound.bind(snapshot_name); !refusal.empty())
        return fail(interp, refusal);
    CMP_FACADE* facade = bound.facade();
    KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance();
    // The flow report follows the bound settings: the flat block's gets its folder as the synthesis
    // executable prepares its own.
    if (facade->get_flow_report() == nullptr || facade->get_flow_report()->get_current_folder() == nullptr)
        kcu_prep_report_folder(framework);
    RDB_FOLDER_OBJECT* folder = facade->get_flow_report()->get_current_folder();
    const size_t objects_before = static_cast<size_t>(std::distance(folder->begin(), folder->end()));
    bool out_flag = false;
    set_and_get_asm_kasm_accessor(new HOST_KASM_ACCESSOR(), true);
    const size_t posted_before = msg_posted_messages().size();
    const int result = asm_assemble(facade, mask, out_flag, FIO_PATH());
    const std::string file_errors = file_errors_since(posted_before);

    std::ostringstream out;
    out << "asm_assemble result: " << result << "\n";
    size_t index = 0;
    size_t written = 0;
    for (const RDB_OBJECT* object : *folder) {
        if (index++ < objects_before || object->get_creator_module() != "ASM")
            continue;
        if (const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(object)) {
            if (table->get_name() == RDB_ASSEMBLER_FILES_TABLE_NAME)
                for (size_t row = 1; row < table->get_number_of_rows(); ++row, ++written)
                    out << "written: " << table->get_cell_string(row, 0) << "\n";
            print_table(out, *table);
        }
    }
    // The run's value is kept in the text; a file that could not be written, or a run that wrote no SOF, is
    // an error a script can catch, unless the INI asked for no assembly.
    if (!file_errors.empty())
        return fail(interp, out.str() + file_errors);
    if (written == 0 && cfg_is_on("skip_asm"))
        return host_set_printed_result(interp,
                                       out.str() + "no SOF: the assembly was skipped (INI skip_asm)\n");
    if (written == 0)
        return fail(interp, out.str() + (result < 0 ? "no SOF: the part gets no programming file"
                                                    : "no SOF: the assembly failed (see the errors above)"));
    return host_set_printed_result(interp, out.str());
}

// asm_dump_re_network ?-snapshot S? WORD...: binds the design as asm_assemble_design does (default
// "final"), with the name manager and the facade registry, has bitforge dump the routing-element
// network with the words and returns the dump files of the project output folder.
int cmd_dump_re_network(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    std::string snapshot_name = "final";
    int first = 1;
    if (objc >= 3 && std::string(Tcl_GetString(objv[1])) == "-snapshot") {
        snapshot_name = Tcl_GetString(objv[2]);
        first = 3;
    }
    std::vector<std::string> words;
    for (int i = first; i < objc; ++i)
        words.emplace_back(Tcl_GetString(objv[i]));
    if (words.size() < 2)
        return fail(interp, "usage: asm_dump_re_network ?-snapshot S? BITS FORMAT ?HANDLE?");
    // The dumper keeps the first design's networks and databases for the process, and the design is
    // unloaded after each dump.
    static bool dumped = false;
    if (dumped)
        return fail(interp, "the routing dumper serves the first design of a process: start a new shell");
    BOUND_DESIGN bound;
    if (const std::string refusal = bound.bind(snapshot_name); !refusal.empty())
        return fail(interp, refusal);
    const bool name_manager_here = !HDB_NAME_MGR::is_initialized();
    HDB_NAMESPACE* previous_cap = name_manager_here ? nullptr : HDB_NAME_MGR::get_open_cap_inst();
    if (name_manager_here)
        HDB_NAME_MGR::init(bound.settings());
    else
        HDB_NAME_MGR::open_cap_inst(bound.settings());
    KCU_FACADE_UTIL* registry = KCU_FACADE_UTIL::get_instance();
    CMP_FACADE* previous = registry->get_facade();
    registry->set_facade(bound.facade());
    std::vector<const char*> list;
    for (const std::string& word : words)
        list.push_back(word.c_str());
    auto* accessor = new HOST_KASM_ACCESSOR();
    accessor->read_sof_of(gen_get_project_output_directory());
    set_and_get_asm_kasm_accessor(accessor, true);
    dumped = true;
    // Only the dumps this call wrote are listed: the new or changed ones in the folder it writes (the
    // project's without an output folder).
    const std::string folder = gen_get_project_output_directory().empty()
                                   ? bound.facade()->get_project_path().fullpath()
                                   : gen_get_project_output_directory();
    std::map<std::string, std::filesystem::file_time_type> before;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error))
            before[entry.path().filename().string()] = entry.last_write_time(error);
    const size_t posted_before = msg_posted_messages().size();
    asm_dump_re_network(&list);
    const std::string file_errors = file_errors_since(posted_before);
    registry->set_facade(previous);
    if (name_manager_here)
        HDB_NAME_MGR::uninit();
    else
        HDB_NAME_MGR::open_cap_inst(previous_cap);
    if (!file_errors.empty())
        return fail(interp, file_errors);
    std::ostringstream out;
    std::vector<std::string> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const auto was = before.find(name);
        if (entry.path().extension() == ".asmre" && entry.is_regular_file(error) &&
            !entry.is_symlink(error) && (was == before.end() || was->second != entry.last_write_time(error)))
            dumps.push_back(name);
    }
    std::sort(dumps.begin(), dumps.end());
    for (const std::string& dump : dumps)
        out << "dump file: " << dump << "\n";
    return host_set_printed_result(interp, out.str());
}

// The packed debug files of the SOF; no value when it does not read as a SOF.
std::optional<std::string> sof_debug_files(const std::string& path) {
    const READ_SOF sof(path);
    if (sof.read && sof.image != nullptr)
        return sof.image->debug_files;
    return std::nullopt;
}

// The names of the packed debug files a SOF carries.
std::vector<std::string> sof_packet_names(const std::string& sof) {
    std::vector<std::string> names;
    const std::optional<std::string> debug_files = sof_debug_files(sof);
    if (!debug_files)
        return names;
    const std::string& packed = *debug_files;
    auto little = [&](size_t at, size_t bytes) {
        uint32_t value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value |= static_cast<uint32_t>(static_cast<uint8_t>(packed[at + i])) << (8 * i);
        return value;
    };
    for (size_t at = 0; at + 16 <= packed.size();) {
        const uint32_t name_length = little(at + 6, 2);
        const uint32_t payload_length = little(at + 12, 4);
        if (name_length == 0 || at + 16 + name_length > packed.size())
            break;
        names.emplace_back(packed.c_str() + at + 16);
        at += 16 + name_length + payload_length;
    }
    return names;
}

// Whether the part's device has what SOF processing loads: its assembler data and die placement data.
// The device made to look is current afterwards only when the part has them; otherwise the device that
// was current is made again.
bool has_assembler_data(DEV_PART_ENUM part) {
    const DEV_DEVICE* previous = DMGR_UTILITY::get_current_device();
    const DEV_PART_ENUM previous_part =
        previous != nullptr ? previous->get_basic_info()->get_part_enum() : DEV_PART_INVALID;
    DMGR_UTILITY::destroy_device();
    DEV_DEVICE* device = DMGR_UTILITY::create_device(part) ? DMGR_UTILITY::get_current_device() : nullptr;
    DEV_ASM_INFO* asm_info = device != nullptr ? device->get_asm_info() : nullptr;
    auto* die_info = device != nullptr ? dynamic_cast<DYGR_DIE_INFO*>(device->get_die_info()) : nullptr;
    const bool complete = asm_info != nullptr && asm_info->load_data_from_pdb(device->get_basic_info()) &&
                          asm_info->get_asmdb_die() != nullptr && die_info != nullptr &&
                          die_info->load_data(DEV_DIE_INFO_TYPE_PLACE, "");
    if (!complete) {
        DMGR_UTILITY::destroy_device();
        if (previous_part != DEV_PART_INVALID)
            DMGR_UTILITY::create_device(previous_part);
    }
    return complete;
}

// Why the SOF cannot take bit settings: "" when it reads whole, holds image data, carries no mask records
// (they cannot be written again) and names a catalogue part with assembler data.
std::string sof_refusal(const std::string& path) {
    const READ_SOF sof(path);
    if (!sof.read)
        return "cannot read " + path + ": no readable SOF";
    const char* mask = sof.sensitivity != nullptr   ? "a sensitivity map"
                       : sof.pr_mask != nullptr     ? "a PR mask"
                       : sof.region_mask != nullptr ? "a region mask"
                                                    : nullptr;
    const std::string& part = sof.part;
    const std::string cannot = "cannot apply bit settings to " + path + ": ";
    if (sof.image == nullptr || sof.image->cram.empty())
        return cannot + "it holds no image data";
    if (mask != nullptr)
        return cannot + "it carries " + mask;
    if (part.empty())
        return cannot + "it names no part";
    const DEV_PART_ENUM part_enum = dstr_get_dev_part_enum_by_string(part);
    if (part_enum == DEV_PART_INVALID)
        return cannot + "its part \"" + part + "\" is not in the device catalogue";
    if (!has_assembler_data(part_enum))
        return cannot + "the device of its part \"" + part + "\" has no assembler data";
    return "";
}

// asm_process_sof SOF XML ?-write?: applies the XML file's bit settings to the SOF (written again with
// -write) and returns the names of the debug files the SOF carries. A SOF or an XML file the bit settings
// cannot be applied with is refused, the SOF left as it was.
int cmd_process_sof(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const bool write = objc == 4 && std::string(Tcl_GetString(objv[3])) == "-write";
    if (objc != 3 && !write)
        return fail(interp, "usage: asm_process_sof SOF XML ?-write?");
    const std::string sof = Tcl_GetString(objv[1]);
    // What would stop the processing with an internal error is refused before any work.
    if (const std::string refusal = sof_refusal(sof); !refusal.empty())
        return fail(interp, refusal);
    if (const std::string refusal = asm_process_sof(FIO_PATH(sof), FIO_PATH(Tcl_GetString(objv[2])), write);
        !refusal.empty())
        return fail(interp, refusal);
    std::ostringstream out;
    for (const std::string& name : sof_packet_names(sof))
        out << "packet: " << name << "\n";
    return host_set_printed_result(interp, out.str());
}

constexpr const char* k_no_chip = "no configuration-bit chip: load a design first";

// Chip 0 of the current configuration-bit manager; null when there is none.
DBCM_CHIP* current_dbcm_chip() {
    DBCM_DB_MANAGER* manager = DBCM_DB_MANAGER::get_instance();
    return manager != nullptr ? manager->get_chip(0) : nullptr;
}

// asm_vsections: one line per section of chip 0 of the current configuration-bit manager, in order.
int cmd_vsections(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const*) {
    if (objc != 1)
        return fail(interp, "usage: asm_vsections");
    const DBCM_CHIP* chip = current_dbcm_chip();
    if (chip == nullptr)
        return fail(interp, k_no_chip);
    std::ostringstream out;
    if (chip->get_vsections() != nullptr)
        for (const DBCM_VSECTION& section : chip->get_vsections()->list())
            out << section.name << " section: " << section.first << " " << section.second << " "
                << section.bytes.size() << " bytes\n";
    return host_set_printed_result(interp, out.str());
}

// asm_options_summary: the scheme, pin-mux entries, features, sectors and CvP capability of the last stored
// "OPTIONS" of chip 0, and the PR POF IDs of its last "PR_OPTIONS" when it has one.
int cmd_options_summary(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const*) {
    if (objc != 1)
        return fail(interp, "usage: asm_options_summary");
    const DBCM_CHIP* chip = current_dbcm_chip();
    if (chip == nullptr)
        return fail(interp, k_no_chip);
    const DBCM_VSECTION* section =
        chip->get_vsections() != nullptr ? chip->get_vsections()->find_last("OPTIONS") : nullptr;
    PB::OPTIONS options;
    if (section == nullptr || !options.ParseFromString(section->bytes))
        return fail(interp, "no readable \"OPTIONS\" section");
    int hssi = 0;
    int core = 0;
    for (const PB::OPTIONS_SECTOR& sector : options.sectors())
        ++(sector.type() == PB::SECTOR_HSSI ? hssi : core);
    std::ostringstream out;
    out << "options: scheme " << options.device().configuration_scheme() << ", "
        << options.device().sdm().pinmux_size() << " pin-mux entries, " << options.features_size()
        << " features, " << hssi << " HSSI sectors, " << core << " core sectors, cvp_capable "
        << (options.device().cvp_capable() ? 1 : 0) << "\n";
    // The PR POF IDs of the last stored "PR_OPTIONS", index and value as the PR option text shows them.
    const DBCM_VSECTION* pr = chip->get_vsections()->find_last("PR_OPTIONS");
    PB::OPTIONS pr_options;
    if (pr != nullptr && pr_options.ParseFromString(pr->bytes)) {
        out << "PR_OPTIONS ids:";
        for (const PB::OPTIONS_PRPOF_ID& id : pr_options.prpof_id()) {
            char index[16];
            std::snprintf(index, sizeof index, " 0x%08x:", id.rid());
            out << index << pgmio_to_upper_hex(id.hash());
        }
        out << "\n";
    }
    return host_set_printed_result(interp, out.str());
}

int register_commands(Tcl_Interp* interp) {
    host_create_command(interp, "asm_vsections", cmd_vsections, HOST_NESTED_OK);
    host_create_command(interp, "asm_options_summary", cmd_options_summary, HOST_NESTED_OK);
    // Both bind the project's device and a design loaded in normal mode (a flat load has no names, a
    // light one not the whole design), or load their own. The assembly goes on with the design after the
    // device's script, which it evaluates.
    constexpr unsigned binds_design =
        HOST_NEEDS::CHANGES_DESIGN | HOST_NEEDS::NO_LIGHT_OR_FLAT_LOAD | HOST_NEED_NO_BRIDGE_DEVICE;
    host_create_command(interp, "asm_assemble_design", cmd_assemble_design,
                        binds_design | HOST_NEED_DATABASE | HOST_USES_DESIGN);
    host_create_command(interp, "asm_dump_re_network", cmd_dump_re_network, binds_design);
    host_create_command(interp, "asm_process_sof", cmd_process_sof, HOST_NEEDS::NOTHING);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_group(register_commands);

}  // namespace host_cmd_asm
