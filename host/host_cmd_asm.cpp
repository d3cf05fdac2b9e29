// The host's side of bitforge: assemble the sample's fitted design with the compile facade of the
// process's framework and show what the assembler wrote and reported.
#include <tcl.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "asm_assemble_sys.h"
#include "devstore_dmgr.h"
#include "host_commands.h"
#include "kcu_framework_sys.h"
#include "kcu_report_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_root_sys.h"
#include "khd_snapshot_sys.h"
#include "khd_state_sys.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_rdb.h"

namespace host_cmd_asm {

constexpr const char* k_usage = "asm_assemble_design ?-snapshot S? ?-mask M?";

int fail(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return TCL_ERROR;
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
    const std::optional<KHD_SNAPSHOT> snapshot = khd_parse_snapshot_name(snapshot_name);
    if (!snapshot)
        return fail(interp, "unknown snapshot \"" + snapshot_name + "\"");
    KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance();
    CMP_FACADE* facade = framework != nullptr ? framework->get_facade() : nullptr;
    if (facade == nullptr || facade->get_flow_report() == nullptr ||
        facade->get_flow_report()->get_current_folder() == nullptr)
        return fail(interp, "no report folder: call kcu_report_framework -prepare first");
    KHD_ROOT& root = KHD_ROOT::get();
    if (!root.ensure_initialized())
        return fail(interp, "no project is open: call project_open first");

    const bool loaded_here = !root.has_design("") || !root.get_design("")->get_db_utils().is_loaded();
    if (loaded_here) {
        if (root.has_design(""))
            root.destroy_design("");
        KHD_DESIGN* design = root.create_design("");
        if (!design->get_db_utils().load_design(*snapshot, KHD_DATABASE_UTILS::LOAD_TYPE::NORMAL,
                                                KHD_DATABASE_UTILS::LOAD_SETTING())) {
            design->get_db_utils().unload_design();
            root.destroy_design("");
            return fail(interp, "cannot load the design at snapshot " + snapshot_name);
        }
    }
    KHD_DESIGN* design = root.get_design("");
    HDB_NAMESPACE* previous_section = facade->get_hdb_section();
    // The compile's settings, made from the revision's settings as the compiler executable makes its
    // own: they hold what the settings file says now (the flat block keeps those of its snapshot).
    std::unique_ptr<HDB_NAMESPACE> settings;
    if (previous_section == nullptr)
        settings = HDB_CAP_ASSIGNMENT_MAKER::create_namespace_from_acf("", ACF_FILE_CATEGORY_ALL);
    HDB_NAMESPACE* flat = previous_section != nullptr ? previous_section
                          : settings != nullptr       ? settings.get()
                                                      : &design->get_flat().get_hdb();
    CDB_CHIP_DB_ENTRY* chip = &design->get_flat().get_chip_db();
    facade->set_hdb_section(flat, 0);
    // Where the load registered no entries for the flat block, the design's chip entry is lent to the
    // registry for the run only.
    CDB_DB_ENTRIES* lent = nullptr;
    if (CDB_CMP_ENTRY::get_db_entries_no_update(flat) == nullptr) {
        lent = new CDB_DB_ENTRIES(flat);
        lent->set_chip_db_entry(chip);
        CDB_CMP_ENTRY::set_db_entries(flat, lent);
    }
    chip = CDB_CMP_ENTRY::get_db_entries_no_update(flat)->get_chip_db_entry();
    if (chip == nullptr)
        chip = &design->get_flat().get_chip_db();
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr || device->get_basic_info()->get_part_enum() != chip->get_part_enum())
        DMGR_UTILITY::create_device(chip->get_part_enum());

    // The flow report follows the bound settings: the flat block's gets its folder as the synthesis
    // executable prepares its own.
    if (facade->get_flow_report() == nullptr || facade->get_flow_report()->get_current_folder() == nullptr)
        kcu_prep_report_folder(framework);
    RDB_FOLDER_OBJECT* folder = facade->get_flow_report()->get_current_folder();
    const size_t objects_before = static_cast<size_t>(std::distance(folder->begin(), folder->end()));
    bool out_flag = false;
    const int result = asm_assemble(facade, mask, out_flag, FIO_PATH());

    std::ostringstream out;
    out << "asm_assemble result: " << result << "\n";
    size_t index = 0;
    for (const RDB_OBJECT* object : *folder) {
        if (index++ < objects_before || object->get_creator_module() != "ASM")
            continue;
        if (const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(object)) {
            if (table->get_name() == RDB_ASSEMBLER_FILES_TABLE_NAME)
                for (size_t row = 1; row < table->get_number_of_rows(); ++row)
                    out << "written: " << table->get_cell_string(row, 0) << "\n";
            print_table(out, *table);
        }
    }

    if (lent != nullptr) {
        lent->set_chip_db_entry(nullptr);
        CDB_CMP_ENTRY::set_db_entries(flat, nullptr);
    }
    facade->set_hdb_section(previous_section, 0);
    if (loaded_here) {
        design->get_db_utils().unload_design();
        root.destroy_design("");
    }
    return host_set_printed_result(interp, out.str());
}

int register_commands(Tcl_Interp* interp) {
    Tcl_CreateObjCommand(interp, "asm_assemble_design", cmd_assemble_design, nullptr, nullptr);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_group(register_commands);

}  // namespace host_cmd_asm
