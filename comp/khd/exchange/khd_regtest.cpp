// The assignment regression test: after a settings re-read, records the selected assignments of every
// partition namespace and of the flat block as sorted lines in the regression-test value store.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core_cfg_ini.h"
#include "core_osi.h"
#include "core_tst.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_debug_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "store_kdb.h"

namespace {

// The path is relative, so both the existence check for a forced run and the open look in the
// process's current directory.
constexpr const char* k_rin_file = "assignments.rin";
constexpr const char* k_tst_section = "General Section";
// One section and key serve two purposes: a run first reads them as its on/off switch, then writes
// its result lines under the same pair.
constexpr const char* k_tst_key = "TST_KHD_ASSIGNMENTS";

// The variables "assignments.rin" selects; filled once per process by the first run that finds them
// all empty.
struct KHD_REGTEST_LISTS {
    // A global entry needs its section as well as its variable, because the flat block is asked
    // for exactly that pair when the "Global:" lines are built.
    std::vector<std::pair<ACF_SECTION_TYPE_ENUM, ACF_VARIABLE_TYPE_ENUM>> globals;
    std::vector<ACF_VARIABLE_TYPE_ENUM> instances;
    // Kept apart from the instances only by keyword; selects treats both lists alike.
    std::vector<ACF_VARIABLE_TYPE_ENUM> multi_instances;

    // Doubles as the "not read yet" test. A file holding nothing but blank and comment lines
    // leaves this true, so the next run reads it again.
    bool empty() const { return globals.empty() && instances.empty() && multi_instances.empty(); }
    // Tests the variable alone and ignores the section of a global entry. A variable listed only
    // after "global:" therefore also selects its assignments in every section that
    // collect_namespace visits, not just in the section named beside it.
    bool selects(ACF_VARIABLE_TYPE_ENUM variable) const {
        auto has = [variable](const std::vector<ACF_VARIABLE_TYPE_ENUM>& list) {
            return std::find(list.begin(), list.end(), variable) != list.end();
        };
        return has(instances) || has(multi_instances) ||
               std::any_of(globals.begin(), globals.end(),
                           [variable](const auto& entry) { return entry.second == variable; });
    }
};

// The function-local static is what makes the selection last for the whole process: every run gets
// the same object.
KHD_REGTEST_LISTS& regtest_lists() {
    static KHD_REGTEST_LISTS lists;
    return lists;
}

bool same_text_ignoring_case(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, so a char above 127 must
               // pass through unsigned char first.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// One line of the file: its first three white-space separated words.
std::vector<std::string> first_three_words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    // Stopping at three words means later text is not counted. "global: S V note" gives three
    // words and passes as two arguments, while "instance: V note" also gives three words but is
    // refused, since that keyword takes one argument.
    while (words.size() < 3 && in >> word)
        words.push_back(word);
    return words;
}

// Fills the lists line by line. The first bad line sets the failed flag, which ends the loop; the
// details go to the debug output and a single error is raised once the file has been closed.
void read_assignments_rin(KHD_REGTEST_LISTS& lists) {
    if (!lists.empty()) {
        khd_debug_printf(2, "Skip reading assignments");
        return;
    }
    FILE* file = osi_fopen(k_rin_file, "r");
    if (file == nullptr)
        KHD_INTERNAL_ERROR("Could not open %s", k_rin_file);
    khd_debug_printf(2, "Reading %s", k_rin_file);
    char chunk[80];
    int line_number = 0;
    bool failed = false;
    while (!failed && std::fgets(chunk, sizeof chunk, file) != nullptr) {
        ++line_number;
        const std::vector<std::string> words = first_three_words(chunk);
        // Blank lines and lines whose first word starts with one of these four characters are
        // skipped. The empty test must come first, because words[0] does not exist on a blank
        // line.
        if (words.empty() || std::string("#-/;").find(words[0][0]) != std::string::npos)
            continue;
        const std::string& keyword = words[0];
        // The keyword itself is not an argument: "global: S V" has three words and so two
        // arguments.
        const int arguments = static_cast<int>(words.size()) - 1;
        if (keyword == "global:") {
            if (arguments != 2) {
                khd_debug_printf(2, "Error reading %s:%d: Expected 2 arguments after \"global:\" but got %d",
                                 k_rin_file, line_number, arguments);
                failed = true;
                continue;
            }
            const ACF_SECTION_TYPE_ENUM section = acf_string_to_section_type(words[1]);
            const ACF_VARIABLE_TYPE_ENUM variable = acf_string_to_variable_type(words[2]);
            // An unknown section does not leave the loop body at once, so a line with both names
            // wrong reports both of them before it is given up.
            if (section == ACF_SECTION_TYPE_INVALID) {
                khd_debug_printf(2, "Error reading %s:%d: Don't understand section type %s", k_rin_file,
                                 line_number, words[1].c_str());
                failed = true;
            }
            if (variable == ACF_VARIABLE_TYPE_INVALID) {
                khd_debug_printf(2, "Error reading %s:%d: Don't understand variable type %s", k_rin_file,
                                 line_number, words[2].c_str());
                failed = true;
            }
            if (failed)
                continue;
            // Runs only when both names were understood, since the question makes sense only for
            // two valid types.
            if (!acf_is_variable_allowed_in_section_type(variable, section)) {
                khd_debug_printf(2, "Error reading %s:%d: Variable %s is not allowed to be in section %s",
                                 k_rin_file, line_number, words[2].c_str(), words[1].c_str());
                failed = true;
                continue;
            }
            lists.globals.emplace_back(section, variable);
            khd_debug_printf(2, "Added global assignment %s section %s", words[2].c_str(), words[1].c_str());
        } else if (keyword == "instance:" || keyword == "multi_instance:") {
            if (arguments != 1) {
                khd_debug_printf(2,
                                 "Error reading %s:%d: Expected 1 arguments after \"instance:\" but got %d",
                                 k_rin_file, line_number, arguments);
                failed = true;
                continue;
            }
            const ACF_VARIABLE_TYPE_ENUM variable = acf_string_to_variable_type(words[1]);
            if (variable == ACF_VARIABLE_TYPE_INVALID) {
                khd_debug_printf(2, "Error reading %s:%d: Don't understand variable type %s", k_rin_file,
                                 line_number, words[1].c_str());
                failed = true;
                continue;
            }
            // Both keywords share the argument check and the variable lookup above; only the list
            // that receives the variable differs.
            if (keyword == "instance:") {
                lists.instances.push_back(variable);
                khd_debug_printf(2, "Added instance assignment %s", words[1].c_str());
            } else {
                lists.multi_instances.push_back(variable);
                khd_debug_printf(2, "Added multi-valued instance assignment %s", words[1].c_str());
            }
        } else {
            khd_debug_printf(2,
                             "Error reading %s:%d. Expected to start with \"global:\" or \"instance:\" or "
                             "\"multi_instance:\".",
                             k_rin_file, line_number);
            failed = true;
        }
    }
    // Closed before the error is raised, so the handle is released on the failing path too.
    std::fclose(file);
    if (failed)
        KHD_INTERNAL_ERROR("Error reading %s. See debug messages for more info", k_rin_file);
}

// Gives the label and text joined by a space, or nothing at all when the text is empty, so an
// unset field leaves no bare label in the line.
std::string part(const char* label, const std::string& text) {
    return text.empty() ? std::string() : std::string(label) + " " + text;
}

// The spaces between the fields are written even when a field is empty. Name A with value 1 and no
// source, target, parameter or library gives "A = 1" followed by four spaces. These spaces are
// part of the recorded line, so tidying them changes the results.
std::string assignment_text(const HDB_ASSIGNMENT& assignment) {
    std::string library;
    assignment.get_argument_value(ACF_ARGUMENT_TYPE_LIBRARY, &library, nullptr);
    return assignment.get_name() + " = " + assignment.get_value_str() + " " +
           part("source", assignment.get_source_str()) + " " + part("target", assignment.get_target_str()) +
           " " + part("param", assignment.get_parameter_str()) + " " + part("library", library);
}

std::string section_prefix(const HDB_SECTION& section) {
    return std::string("S:") + acf_get_section_name(section.get_section_type()) + ": ";
}

// Adds one line per selected assignment. The multiset sorts the lines and keeps equal ones, so the
// output does not depend on the order of traversal, yet a duplicated assignment still shows up
// twice.
void collect_section(const HDB_SECTION& section, const std::string& prefix, const KHD_REGTEST_LISTS& lists,
                     std::multiset<std::string>& lines) {
    for (const auto& assignment : section.assignments())
        if (lists.selects(assignment->get_acf_type()))
            lines.insert(prefix + section_prefix(section) + assignment_text(*assignment));
}

// Visits three levels: the namespace, which is itself a section, then its own sections, then the
// sections of each source component. A component line reads like "P:cpu - SC:alu - S:...: NAME =
// VALUE", so the prefix tells where the assignment was found.
void collect_namespace(const HDB_NAMESPACE& ns, const std::string& prefix, const KHD_REGTEST_LISTS& lists,
                       std::multiset<std::string>& lines) {
    collect_section(ns, prefix, lists, lines);
    for (const HDB_SECTION* sub : ns.section_cols())
        collect_section(*sub, prefix, lists, lines);
    for (const HDB_SOURCE_COMPONENT* component : ns.get_source_components()) {
        const std::string component_prefix = prefix + "SC:" + component->get_component_name_str() + " - ";
        for (const HDB_SECTION* sub : component->section_cols())
            collect_section(*sub, component_prefix, lists, lines);
    }
}

}  // namespace

// Decides whether to run, loads the selection, gathers lines from the partitions and the flat
// block into sorted sets, and writes only at the end. Everything is gathered before the first
// write, so an error while reading or collecting leaves no partial list under the key.
void khd_run_assignment_regtest(KHD_DESIGN& design) {
    // A forced run needs both the setting and the file. It then passes every later check:
    // regression mode, a missing switch value and a value other than "ON".
    const bool forced =
        cfg_is_on("khd_debug_reread_instance_assignments", false) && std::filesystem::exists(k_rin_file);
    if (!tst_is_regtest_mode() && !forced) {
        khd_debug_printf(2, "Skipping assignment regtest because it's not in regtest mode. Use -r");
        return;
    }
    std::string value;
    if (!tst_get_value(k_tst_section, k_tst_key, &value)) {
        if (!forced) {
            khd_debug_printf(2, "Skipping assignment regtest because TST_ASSIGNMENTS is not set in reg.rin.");
            return;
        }
    } else if (!same_text_ignoring_case(value, "ON") && !forced) {
        // A switch that is present but not "ON" ends the run without a message; "on" and "On" also
        // count as set.
        return;
    }
    khd_debug_printf(2, "Running assignment regtest");
    KHD_REGTEST_LISTS& lists = regtest_lists();
    read_assignments_rin(lists);

    std::multiset<std::string> all_lines;
    for (KHD_PARTITION& partition : design.get_top_partition().tree()) {
        const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
        // Partitions without a namespace in this state add no lines and are not an error.
        if (state.has_hdb())
            collect_namespace(state.get_hdb(), "P:" + partition.get_vlnv().name + " - ", lists, all_lines);
    }

    // dynamic_cast turns a null pointer into null, so a missing "names" model and a model of
    // another type both end in the error below.
    auto* flat_model = dynamic_cast<HDB_MODEL*>(design.get_flat().get_kdb_state()->get_model("names"));
    if (flat_model == nullptr)
        KHD_INTERNAL_ERROR("flat_names != nullptr");
    const HDB_NAMESPACE& flat_names = *flat_model->get_namespace();
    std::multiset<std::string> global_lines;
    for (const auto& [section_type, variable] : lists.globals) {
        // Global assignments sit on the namespace itself; every other section type has to be
        // looked up, and one the flat block does not have is skipped.
        const HDB_SECTION* section =
            section_type == ACF_SECTION_TYPE_GLOBAL ? &flat_names : flat_names.find_section(section_type, "");
        if (section == nullptr)
            continue;
        // An option without an assignment behind it gives no line. Global lines carry name and
        // value only, without source, target or library.
        if (const HDB_OPTION* option = HDB_OPTION::get_option(section, variable, true, 4))
            if (const HDB_ASSIGNMENT* assignment = option->get_assignment())
                global_lines.insert("Global: " + assignment->get_name() + " = " +
                                    assignment->get_value_str());
    }
    // Goes into the same set as the partition lines. "FLAT - " sorts before "P:", so the flat
    // block's lines come out first although they are gathered last.
    collect_namespace(flat_names, "FLAT - ", lists, all_lines);

    // All lines share one key, so the two "Begin" lines are what separates the globals from the
    // full list; they must be written just ahead of their groups.
    tst_set_value(k_tst_section, k_tst_key, "Begin names with assignments");
    for (const std::string& line : global_lines)
        tst_set_value(k_tst_section, k_tst_key, line);
    tst_set_value(k_tst_section, k_tst_key, "Begin all assignments");
    for (const std::string& line : all_lines)
        tst_set_value(k_tst_section, k_tst_key, line);
}
