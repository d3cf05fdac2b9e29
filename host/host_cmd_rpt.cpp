// The host's side of fitreport: collect fitter report panels of the loaded design into the compile
// facade's current report folder and show the folder tree.
#include <tcl.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host_commands.h"
#include "kcu_framework_sys.h"
#include "khd_design_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "rpt_manager_sys.h"

namespace host_cmd_rpt {

constexpr const char* k_usage =
    "rpt_collect_panels ?-success 0|1? ?-mode default|bbic? ?-folder PATH? PANEL...";

int fail(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return TCL_ERROR;
}

struct COLLECT_OPTIONS {
    bool success = true;
    CUT_RPT_REPORT_MODE mode = CUT_RPT_REPORT_MODE::DEFAULT;
    std::string folder;
    std::vector<RPT_COLLECTOR_PANEL_ENUM> panels;
};

// The option of the word (exact or a unique prefix); "" when none.
std::string option_of(const std::string& word) {
    std::string found;
    for (const char* name : {"success", "mode", "folder"}) {
        const std::string option = name;
        if (option == word)
            return option;
        if (!word.empty() && option.compare(0, word.size(), word) == 0) {
            if (!found.empty())
                return "";
            found = option;
        }
    }
    return found;
}

bool parse_panel(const std::string& word, RPT_COLLECTOR_PANEL_ENUM* panel) {
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || value < 0 || value > 1000)
        return false;
    *panel = static_cast<RPT_COLLECTOR_PANEL_ENUM>(value);
    return true;
}

bool parse(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], COLLECT_OPTIONS& options) {
    for (int i = 1; i < objc; ++i) {
        const std::string word = Tcl_GetString(objv[i]);
        if (word.size() > 1 && word[0] == '-') {
            const std::string option = option_of(word.substr(1));
            if (option.empty() || i + 1 == objc) {
                fail(interp, "bad option \"" + word + "\": usage: " + k_usage);
                return false;
            }
            const std::string value = Tcl_GetString(objv[++i]);
            if (option == "success" && (value == "0" || value == "1")) {
                options.success = value == "1";
            } else if (option == "mode" && (value == "default" || value == "bbic")) {
                options.mode = value == "bbic" ? CUT_RPT_REPORT_MODE::BBIC : CUT_RPT_REPORT_MODE::DEFAULT;
            } else if (option == "folder" && !value.empty()) {
                options.folder = value;
            } else {
                fail(interp, "bad value \"" + value + "\" of -" + option + ": usage: " + k_usage);
                return false;
            }
        } else {
            RPT_COLLECTOR_PANEL_ENUM panel;
            if (!parse_panel(word, &panel)) {
                fail(interp, "bad panel \"" + word + "\": usage: " + k_usage);
                return false;
            }
            options.panels.push_back(panel);
        }
    }
    if (options.panels.empty()) {
        fail(interp, std::string("usage: ") + k_usage);
        return false;
    }
    return true;
}

void print_tree(std::ostream& out, const RDB_FOLDER_OBJECT& folder, const std::string& indent) {
    for (const RDB_OBJECT* object : folder) {
        if (const auto* child = dynamic_cast<const RDB_FOLDER_OBJECT*>(object)) {
            out << indent << child->get_name() << "/\n";
            print_tree(out, *child, indent + "  ");
            continue;
        }
        out << indent << object->get_name() << "\n";
        if (const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(object)) {
            for (size_t row = 0; row < table->get_number_of_rows(); ++row) {
                std::string line;
                for (size_t column = 0; column < table->get_row(row).size(); ++column)
                    line += (column == 0 ? "" : " | ") + table->get_cell_string(row, column);
                out << indent << "  " << line << "\n";
            }
        }
        if (const auto* memory = dynamic_cast<const RDB_MEMORY_OBJECT*>(object))
            for (const std::string& line : memory->get_lines())
                out << indent << "  " << line << "\n";
        if (const auto* embedded = dynamic_cast<const RDB_EMBEDDED_OBJECT*>(object)) {
            out << indent << "  " << embedded->get_info_str() << "\n";
            for (const std::string& file : embedded->get_message_files())
                out << indent << "  " << file << "\n";
        }
        if (!object->get_footer().empty())
            out << indent << "  " << object->get_footer() << "\n";
    }
}

// The folder at the "||" path below the results folder, made where missing; "." is the results folder.
RDB_FOLDER_OBJECT* folder_at(RDB_FOLDER_OBJECT* results, const std::string& path) {
    if (path == ".")
        return results;
    RDB_FOLDER_OBJECT* folder = results;
    size_t start = 0;
    while (folder != nullptr && start <= path.size()) {
        const size_t end = path.find("||", start);
        const std::string name =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        folder = rdb_get_folder_by_name(folder, name, true);
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return folder;
}

// rpt_collect_panels ?-success 0|1? ?-mode default|bbic? ?-folder PATH? PANEL...: binds the compile
// facade to the loaded design's flat block, collects the panels in order into the facade's current
// report folder (or the folder at PATH below it, "." the report folder itself) and returns that
// folder's tree.
int cmd_collect_panels(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    COLLECT_OPTIONS options;
    if (!parse(interp, objc, objv, options))
        return TCL_ERROR;
    KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance();
    CMP_FACADE* facade = framework != nullptr ? framework->get_facade() : nullptr;
    if (facade == nullptr || facade->get_current_rdb_report() == nullptr ||
        facade->get_current_rdb_report()->get_current_folder() == nullptr)
        return fail(interp, "no report folder: call kcu_report_framework -prepare first");
    if (!KHD_ROOT::get().has_design(""))
        return fail(interp, "no design is loaded: call khd_design_load first");
    RDB_FOLDER_OBJECT* results = facade->get_current_rdb_report()->get_current_folder();
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    facade->set_hdb_section(&design->get_flat().get_hdb(), 0);
    // The facade stands for the loaded design's part, as the compiler's device set-up leaves it.
    const DEV_PART_ENUM part = design->get_flat().get_chip_db().get_part_enum();
    if (facade->get_part() != part && part > DEV_PART_INVALID && part < DEV_PART_GENERIC)
        facade->set_part(part);
    RDB_FOLDER_OBJECT* folder = options.folder.empty() ? nullptr : folder_at(results, options.folder);
    if (!options.folder.empty() && folder == nullptr)
        return fail(interp, "\"" + options.folder + "\" is not a folder of the report");
    {
        RPT_MANAGER manager(facade, results, options.mode);
        for (RPT_COLLECTOR_PANEL_ENUM panel : options.panels)
            manager.collect_report_panel(panel, options.success, folder);
    }
    std::ostringstream out;
    out << results->get_name() << "/\n";
    print_tree(out, *results, "  ");
    return host_set_printed_result(interp, out.str());
}

int register_commands(Tcl_Interp* interp) {
    Tcl_CreateObjCommand(interp, "rpt_collect_panels", cmd_collect_panels, nullptr, nullptr);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_group(register_commands);

}  // namespace host_cmd_rpt
