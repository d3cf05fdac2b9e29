// The host's side of fitreport: collect fitter report panels of the loaded design into the compile
// facade's current report folder and show the folder tree. Until the fitter leaves its early global-signal
// objects in the results folder, stand-in copies are put there before the global signals are collected.
#include <tcl.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fit2_env_sys.h"
#include "host_commands.h"
#include "host_preconditions.h"
#include "kcu_framework_sys.h"
#include "khd_design_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "rpt_manager_sys.h"
#include "store_cdb_atom.h"
#include "store_cut.h"
#include "store_rdb.h"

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

// The panel numbers taken: a number without a panel of its own (0, 63, 72) collects nothing.
constexpr long k_first_panel = RPT_PANEL_INVALID;
constexpr long k_last_panel = RPT_PANEL_PR_POF_ID_SUMMARY + 1;

bool parse_panel(const std::string& word, RPT_COLLECTOR_PANEL_ENUM* panel) {
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || value < k_first_panel || value > k_last_panel)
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
                fail(interp, "bad panel \"" + word + "\" (a panel is a number from " +
                                 std::to_string(k_first_panel) + " to " + std::to_string(k_last_panel) +
                                 "): usage: " + k_usage);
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
        if (const auto* text = dynamic_cast<const RDB_TEXT_OBJECT*>(object))
            out << indent << "  " << text->get_text() << "\n";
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

// ---- stand-ins of the fitter's early global-signal objects ----
constexpr const char* k_global_signal_visualization = "Global Signal Visualization";

// A global signal: an output term of a leaf atom with a global fan-out terminal.
struct GLOBAL_SIGNAL {
    const CDB_ATOM_NODE* source;
    size_t fanout;
};

std::vector<GLOBAL_SIGNAL> global_signals(const CDB_ATOM_NETLIST& netlist) {
    std::vector<GLOBAL_SIGNAL> signals;
    for (auto it = netlist.begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist.end_node_list(); ++it) {
        const CDB_ATOM_NODE* atom = *it;
        if (atom->is_hierarchical())
            continue;
        for (auto term = atom->begin_oterm(); term != atom->end_oterm(); ++term) {
            const std::vector<const CDB_ATOM_ITERM*> fanout = (*term)->cfanout(CDB_TRAVERSE::FLATTEN);
            for (const CDB_ATOM_ITERM* iterm : fanout)
                if (iterm->is_global()) {
                    signals.push_back({atom, fanout.size()});
                    break;
                }
        }
    }
    return signals;
}

// The early global-signal detail table: per signal a record of key and value rows (name, source location,
// fan-out, signal and promotion type, clock region, and the global buffer of a clock buffer's signal),
// each ended by a row of empty key.
RDB_TABLE_OBJECT* detail_table_of(const std::vector<GLOBAL_SIGNAL>& signals) {
    RDB_TABLE_OBJECT* table = rdb_create_table(RDB_GLOBAL_SIGNAL_DETAIL_TABLE_NAME);
    const auto add = [table](const std::string& key, const std::string& value) {
        table->add_row(
            new RDB_TABLE_ROW{new RDB_TABLE_STRING_ELEMENT(key), new RDB_TABLE_STRING_ELEMENT(value)});
    };
    for (const GLOBAL_SIGNAL& signal : signals) {
        const std::string name = CUT_RPT_UTILITY::get_atom_name(signal.source);
        const bool clock = signal.source->is_clkbuf();
        add(RDB_REC_NAME_HDR, name);
        add(RDB_DTL_ROW_SOURCE_LOC, CUT_RPT_UTILITY::get_atom_location_name(signal.source, false, false));
        add(RDB_DTL_ROW_FANOUT, std::to_string(signal.fanout));
        add(RDB_DTL_ROW_GLOBAL_SIG_TYPE, clock ? "Global Clock" : "Global Reset");
        add(RDB_DTL_ROW_PROMOTION_TYPE, RDB_VAL_AUTO);
        add(RDB_DTL_ROW_CLK_REGION, "Global Clock");
        if (clock)
            add(RDB_DTL_ROW_GLOBAL_BUF, name);
        add("", "");
    }
    return table;
}

// The visualization's JSON document: the signals' names and fan-outs.
std::string visualization_of(const std::vector<GLOBAL_SIGNAL>& signals) {
    std::string json = "{\"global_signals\": [";
    for (size_t i = 0; i < signals.size(); ++i) {
        std::string name;
        for (char c : CUT_RPT_UTILITY::get_atom_name(signals[i].source)) {
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                name += escaped;
                continue;
            }
            if (c == '"' || c == '\\')
                name += '\\';
            name += c;
        }
        json += std::string(i == 0 ? "" : ", ") + "{\"name\": \"" + name +
                "\", \"fanout\": " + std::to_string(signals[i].fanout) + "}";
    }
    return json + "]}";
}

// Puts the stand-in objects the global signals are collected from into the results folder, unless there.
void add_global_signal_stand_ins(RDB_FOLDER_OBJECT* results, const CDB_ATOM_NETLIST& netlist) {
    const std::vector<GLOBAL_SIGNAL> signals = global_signals(netlist);
    if (results->find_object(RDB_GLOBAL_SIGNAL_DETAIL_TABLE_NAME) == nullptr)
        results->add_object_to_list(detail_table_of(signals));
    if (results->find_object(k_global_signal_visualization) == nullptr) {
        auto* visualization = new RDB_TEXT_OBJECT(k_global_signal_visualization, visualization_of(signals));
        visualization->set_is_json(true);
        results->add_object_to_list(visualization);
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

// The facade's binding as a command found it, put back when the command ends: the settings section (and
// with it the report the facade files into), the part and family, and that report's current folder.
class KEPT_FACADE_BINDING {
  public:
    explicit KEPT_FACADE_BINDING(CMP_FACADE* facade)
        : m_facade(facade),
          m_section(facade->get_hdb_section()),
          m_part(facade->get_part()),
          m_family(facade->get_internal_family()),
          m_report(facade->get_current_rdb_report()),
          m_folder(m_report->get_current_folder()) {}

    ~KEPT_FACADE_BINDING() {
        m_facade->set_hdb_section(m_section, 0);
        m_facade->set_part(m_part);
        if (m_part == DEV_PART_INVALID || m_part == DEV_PART_GENERIC)
            m_facade->set_family(m_family);
        if (m_facade->get_current_rdb_report() == m_report)
            m_report->set_current_folder(m_folder);
    }

    KEPT_FACADE_BINDING(const KEPT_FACADE_BINDING&) = delete;
    KEPT_FACADE_BINDING& operator=(const KEPT_FACADE_BINDING&) = delete;

  private:
    CMP_FACADE* m_facade;
    HDB_NAMESPACE* m_section;
    DEV_PART_ENUM m_part;
    DEV_FAMILY_ENUM m_family;
    RDB_REPORT* m_report;
    RDB_FOLDER_OBJECT* m_folder;
};

// rpt_collect_panels ?-success 0|1? ?-mode default|bbic? ?-folder PATH? PANEL...: binds the compile
// facade to the loaded design's flat block for the call, collects the panels in order into the facade's
// current report folder (or the folder at PATH below it, "." the report folder itself) and returns that
// folder's tree. Panel 49 takes the stand-in early global-signal objects.
int cmd_collect_panels(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    COLLECT_OPTIONS options;
    if (!parse(interp, objc, objv, options))
        return TCL_ERROR;
    KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance();
    CMP_FACADE* facade = framework != nullptr ? framework->get_facade() : nullptr;
    if (facade == nullptr || facade->get_current_rdb_report() == nullptr ||
        facade->get_current_rdb_report()->get_current_folder() == nullptr)
        return fail(interp,
                    framework != nullptr && FIT2_ENV::exists(nullptr)
                        ? "no report folder: the fitter netlist made a compile facade of its own, which "
                          "has none; call kcu_report_framework -prepare again"
                        : "no report folder: call kcu_report_framework -prepare first");
    RDB_FOLDER_OBJECT* results = facade->get_current_rdb_report()->get_current_folder();
    const KEPT_FACADE_BINDING kept(facade);
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    facade->set_hdb_section(&design->get_flat().get_hdb(), 0);
    // The facade stands for the loaded design's part, as the compiler's device set-up leaves it.
    const DEV_PART_ENUM part = design->get_flat().get_chip_db().get_part_enum();
    if (facade->get_part() != part && part > DEV_PART_INVALID && part < DEV_PART_GENERIC)
        facade->set_part(part);
    RDB_FOLDER_OBJECT* folder = options.folder.empty() ? nullptr : folder_at(results, options.folder);
    if (!options.folder.empty() && folder == nullptr)
        return fail(interp, "\"" + options.folder + "\" is not a folder of the report");
    for (RPT_COLLECTOR_PANEL_ENUM panel : options.panels)
        if (panel == RPT_PANEL_GLOBAL_AND_OTHER_FAST_SIGNALS)
            add_global_signal_stand_ins(results, design->get_top_partition().get_netlist());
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
    host_create_command(interp, "rpt_collect_panels", cmd_collect_panels, HOST_NEEDS::NORMAL_LOAD);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_group(register_commands);

}  // namespace host_cmd_rpt
