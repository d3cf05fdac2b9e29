/*
 * Brings the design database's assignments back in line with the settings file, in two separate
 * re-reads. The instance re-read handles assignments with a target, source or entity: it checks
 * entity names, takes the re-readable assignments out of the partition namespaces, makes them
 * again from the ACF manager's list, rebuilds the SDC models and then refreshes smart action
 * digests. The global re-read does the same for assignments without any of these, and also drops,
 * remakes and reorders SDC source files. Both depend on deletion running before creation. In the
 * instance re-read, one tool and snapshot context decides which variables may be deleted and made
 * again, so both halves apply the same rules.
 */
#include "constraints/khd_ksf_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <locale>
#include <tuple>
#include <vector>

#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_fstr.h"
#include "core_gen.h"
#include "devstore_dstr.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_check_design_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_database_utils_sys.h"
#include "khd_debug_sys.h"
#include "khd_design_impl.h"
#include "khd_design_sys.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_sdc_dir_model_utils_sys.h"
#include "khd_state_sys.h"

namespace {

ACF_VARIABLE_TYPE_ENUM variable(int number) {
    return static_cast<ACF_VARIABLE_TYPE_ENUM>(number);
}

// This table refuses a variable at whatever stage it is asked about, but it is consulted after the
// korvane_syn shortcut and the tool and snapshot exceptions, so those two still win.
const std::set<ACF_VARIABLE_TYPE_ENUM>& khd_never_rereadable_variables() {
    static const std::set<ACF_VARIABLE_TYPE_ENUM> table = {variable(314), variable(315), variable(316)};
    return table;
}

struct KHD_TOOL_AT_SNAPSHOT {
    const char* tool;
    KHD_SNAPSHOT_BASE::ENUM snapshot;
};

// Tool and snapshot must both match for an entry to count. Variable 1085 is accepted here for
// korvane_sta at FINALIZED; with another tool or at another stage the entry is passed over and the
// general rules decide.
const std::map<ACF_VARIABLE_TYPE_ENUM, KHD_TOOL_AT_SNAPSHOT>& khd_tool_snapshot_rereadable_variables() {
    static const std::map<ACF_VARIABLE_TYPE_ENUM, KHD_TOOL_AT_SNAPSHOT> table = {
        {variable(1168), {"korvane_fit", KHD_SNAPSHOT_BASE::PLANNED}},
        {variable(1169), {"korvane_fit", KHD_SNAPSHOT_BASE::PLANNED}},
        {variable(1085), {"korvane_sta", KHD_SNAPSHOT_BASE::FINALIZED}},
    };
    return table;
}

const std::set<ACF_VARIABLE_TYPE_ENUM>& khd_always_rereadable_variables() {
    static const std::set<ACF_VARIABLE_TYPE_ENUM> table = {variable(84), variable(85), variable(86),
                                                           variable(187), variable(188)};
    return table;
}

// Keyed by snapshot index. A stage without an entry, such as EARLY_PLACED or RETIMED, has no
// fitter word, so the fitter rule in is_rereadable does not apply there.
const std::map<int, const char*>& khd_fitter_stage_words() {
    static const std::map<int, const char*> table = {
        {KHD_SNAPSHOT_BASE::PLANNED, "fit"},
        {KHD_SNAPSHOT_BASE::PLACED, "fit_place"},
        {KHD_SNAPSHOT_BASE::ROUTED, "fit_route"},
        {KHD_SNAPSHOT_BASE::FASTFORWARD, "fit_fast_forward"},
        {KHD_SNAPSHOT_BASE::FINALIZED, "fit_finalize"},
    };
    return table;
}

// Final-snapshot tools and the word their variables' smart actions mention.
struct KHD_FINAL_TOOL_WORD {
    const char* tool;
    const char* word;
};
// Consulted at the FINALIZED snapshot only. A tool gets a match here just for its own word, so
// korvane_pow does not accept a variable because its action mentions "asm".
constexpr KHD_FINAL_TOOL_WORD k_final_tool_words[] = {
    {"korvane_pow", "power"},
    {"korvane_sta", "tan"},
    {"korvane_asm", "asm"},
};

bool tool_is_exe(const std::string& tool_name, FSTR_EXECUTABLE_ENUM exe) {
    return tool_name == fstr_get_exe_name(exe);
}

constexpr auto EXE_SHELL = static_cast<FSTR_EXECUTABLE_ENUM>(60);
constexpr auto EXE_TIMING = static_cast<FSTR_EXECUTABLE_ENUM>(50);
constexpr auto EXE_SYNTHESIS = static_cast<FSTR_EXECUTABLE_ENUM>(29);

constexpr ACF_VARIABLE_TYPE_ENUM k_strict_entity_check = static_cast<ACF_VARIABLE_TYPE_ENUM>(193);
constexpr int k_flag_not_rereadable = 12;
constexpr uint32_t k_processing_flag_mask = 4;

const char* text_or_empty(const char* text) {
    return text ? text : "";
}

std::string snapshot_name(KHD_SNAPSHOT snapshot) {
    return snapshot.to_string();
}

// The cap of the ignored-assignment listing, kept between passes.
int g_ignored_assignment_cap = 0;

}  // namespace

// Re-readable variables by tool and stage.

bool KHD_REREAD_CONTEXT::is_rereadable(ACF_VARIABLE_TYPE_ENUM v) const {
    // The order of the tests is the rule: the first one that applies decides, so moving a test
    // changes the outcome for variables that fit several. This tool accepts all variables, even
    // those of the never table.
    if (tool_name == "korvane_syn")
        return true;
    const auto& exceptions = khd_tool_snapshot_rereadable_variables();
    // A listed variable whose tool or snapshot differs is not refused here; it goes on to the
    // tests below.
    if (auto it = exceptions.find(v);
        it != exceptions.end() && tool_name == it->second.tool && snapshot.get_index() == it->second.snapshot)
        return true;
    if (khd_never_rereadable_variables().count(v) != 0)
        return false;
    if (khd_always_rereadable_variables().count(v) != 0)
        return true;
    // The word is searched for as a part of the action text. At PLANNED the word "fit" is found in
    // "FIT_ROUTE" as well as in "FIT_PLAN", while at ROUTED the word "fit_route" is not found in
    // "FIT_PLACE". The tool name plays no part in this test.
    const auto& words = khd_fitter_stage_words();
    if (auto it = words.find(snapshot.get_index());
        it != words.end() && khd_smart_action_mentions(v, it->second))
        return true;
    const bool final = snapshot.get_index() == KHD_SNAPSHOT_BASE::FINALIZED;
    if (final)
        for (const KHD_FINAL_TOOL_WORD& entry : k_final_tool_words)
            if (tool_name == entry.tool && khd_smart_action_mentions(v, entry.word))
                return true;
    // This word counts at any stage and for any tool, which is why it is tested before the
    // non-final stages are turned away.
    if (khd_smart_action_mentions(v, "pinscope"))
        return true;
    if (!final)
        return false;
    return tool_name == "korvane_cdb" && khd_smart_action_mentions(v, "mif");
}

// Only three tools are limited. For them a variable needs the RECREATE_IN_ANY_TOOL trait; for
// other tools the answer is true without looking at the variable.
bool khd_may_recreate_for_tool(ACF_VARIABLE_TYPE_ENUM v, const KHD_REREAD_CONTEXT& context) {
    const bool limited_tool = tool_is_exe(context.tool_name, EXE_SHELL) ||
                              tool_is_exe(context.tool_name, EXE_TIMING) ||
                              tool_is_exe(context.tool_name, EXE_SYNTHESIS);
    return !limited_tool || acf_test_variable_trait_of(v, ACF_VARIABLE_TRAIT_TYPE_RECREATE_IN_ANY_TOOL);
}

// Finds the word anywhere in the variable's smart action text, ignoring case. A variable without
// an action text, or a null word, gives false. An empty word matches any non-empty text, because
// the search then succeeds at its start.
bool khd_smart_action_mentions(ACF_VARIABLE_TYPE_ENUM v, const char* word) {
    const char* action = acf_get_variable_cmp_smart_action_string(v);
    if (action == nullptr || word == nullptr)
        return false;
    // Copied from the global locale once, so the comparison does not build a locale for each
    // character.
    const std::locale locale;
    auto upper = [&](char c) { return std::toupper(c, locale); };
    const std::string text(action), needle(word);
    return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                       [&](char a, char b) { return upper(a) == upper(b); }) != text.end();
}

// Several snapshots share one action: the four stages from ELABORATED to SYNTHESIZED map to
// SOURCE, and ALL, LEGACY and INVALID map to DONE. The names are used as keys when digests are
// stored, so changing one changes which digest is written.
const std::map<int, std::string>& khd_snapshot_smart_actions() {
    static const std::map<int, std::string> table = {
        {KHD_SNAPSHOT_BASE::NONE, "NONE"},
        {KHD_SNAPSHOT_BASE::ELABORATED, "SOURCE"},
        {KHD_SNAPSHOT_BASE::PARTITIONED, "SOURCE"},
        {KHD_SNAPSHOT_BASE::WYSIWYG, "SOURCE"},
        {KHD_SNAPSHOT_BASE::SYNTHESIZED, "SOURCE"},
        {KHD_SNAPSHOT_BASE::PLANNED, "FIT_PLAN"},
        {KHD_SNAPSHOT_BASE::EARLY_PLACED, "FIT_EARLY_PLACE"},
        {KHD_SNAPSHOT_BASE::PLACED, "FIT_PLACE"},
        {KHD_SNAPSHOT_BASE::ROUTED, "FIT_ROUTE"},
        {KHD_SNAPSHOT_BASE::RETIMED, "FIT_RETIMED"},
        {KHD_SNAPSHOT_BASE::FASTFORWARD, "FIT_FAST_FORWARD"},
        {KHD_SNAPSHOT_BASE::FINALIZED, "FIT_FINALIZE"},
        {KHD_SNAPSHOT_BASE::ALL, "DONE"},
        {KHD_SNAPSHOT_BASE::LEGACY, "DONE"},
        {KHD_SNAPSHOT_BASE::INVALID, "DONE"},
    };
    return table;
}

// An index missing from the table gives an empty string, which update_smart_action_digests takes
// to mean that the stage has no digest of its own to write.
std::string khd_snapshot_smart_action(KHD_SNAPSHOT snapshot) {
    const auto& table = khd_snapshot_smart_actions();
    auto it = table.find(snapshot.get_index());
    return it == table.end() ? std::string() : it->second;
}

// The instance re-read.

bool khd_is_partition_rereadable(const KHD_PARTITION& partition, const KHD_REREAD_CONTEXT& context) {
    return !(cfg_is_on("preserve_imported_assignments", true) &&
             KHD_DATABASE_UTILS::partition_was_imported(partition) &&
             !tool_is_exe(context.tool_name, EXE_SHELL));
}

// A null namespace counts as re-readable, and the null test must stay first because the read-only
// test is given the pointer. The shell and synthesis tools may re-read even a read-only namespace.
bool khd_is_namespace_rereadable(const HDB_NAMESPACE* ns, const KHD_REREAD_CONTEXT& context) {
    return !(ns != nullptr && hdb_namespace_is_readonly(ns) && !tool_is_exe(context.tool_name, EXE_SHELL) &&
             !tool_is_exe(context.tool_name, EXE_SYNTHESIS));
}

// This test separates the two re-reads: the global deletion takes assignments with neither a
// target nor a source, while the instance deletion wants at least one of them unless the
// assignment sits in a source component.
bool khd_assignment_has_target_or_source(const HDB_ASSIGNMENT& assignment) {
    return !assignment.get_target_str().empty() || !assignment.get_source_str().empty();
}

// Returns null when the path is not found, and callers then treat the target as writeable. For an
// assignment not owned by the upper partition, the namespace comes from the lower equivalent of
// the found name, so the same path can lead to a different namespace depending on that flag.
HDB_NAMESPACE* khd_find_target_namespace(HDB_NAMESPACE& ns, const std::string& path, bool owned_by_upper) {
    HDB_INSTANCE_NAME* name = ns.get_root()->find_in_descendants(path, false, HDB_SCOPE_LINKED);
    if (name == nullptr) {
        khd_debug_printf(4, "Assume namespace is writeable. hpath not found:  %s", path.c_str());
        return nullptr;
    }
    if (!owned_by_upper)
        name = hdb_get_lower_equivalent_name(name);
    return name->get_namespace();
}

namespace {

// Whether ns or a namespace below it (split off or linked) is read-only: only then can a target's
// namespace be.
bool has_readonly_namespace(const HDB_NAMESPACE& ns) {
    // The walk goes down through the children and stops at the first read-only namespace it meets.
    // A tree without one is walked completely, so callers that judge many assignments ask once and
    // keep the answer.
    if (hdb_namespace_is_readonly(&ns))
        return true;
    for (const HDB_NAMESPACE* child : ns.children())
        if (has_readonly_namespace(*child))
            return true;
    return false;
}

// Whether targets are worth looking up for their namespace: a read-only one is possible, or the
// lookup's debug line is shown.
bool target_namespaces_matter(const HDB_NAMESPACE& ns) {
    return has_readonly_namespace(ns) || KHD_DATABASE_UTILS::IMPL::khd_debug_level_enabled(4);
}

}  // namespace

namespace {

// A target that cannot be found yields false here, so an assignment with an unknown path is not
// protected from deletion by this test.
bool target_in_readonly_namespace(HDB_NAMESPACE& ns, const HDB_ASSIGNMENT& assignment) {
    const HDB_NAMESPACE* target =
        khd_find_target_namespace(ns, assignment.get_target_str(), assignment.is_owned_by_upper_partition());
    return target != nullptr && hdb_namespace_is_readonly(target);
}

// The context's rules by variable, each worked out once.
class VARIABLE_RULES {
  public:
    // Keeps a reference to the context, so the context must outlive this object. The cached
    // answers also hold just for that context; another tool or snapshot needs a new object.
    explicit VARIABLE_RULES(const KHD_REREAD_CONTEXT& context) : m_context(context) {}
    bool is_rereadable(ACF_VARIABLE_TYPE_ENUM v) { return (rules(v) & k_rereadable) != 0; }
    bool may_recreate(ACF_VARIABLE_TYPE_ENUM v) { return (rules(v) & k_may_recreate) != 0; }

  private:
    // The known bit makes a finished entry non-zero, so 0 can mean "not worked out yet". A
    // variable that fails both rules is stored as 1, one that is only re-readable as 3, and one
    // that passes both as 7.
    static constexpr uint8_t k_known = 1, k_rereadable = 2, k_may_recreate = 4;
    // Bounds the table at 16384 one-byte entries, whatever type numbers come in.
    static constexpr int k_cached = 1 << 14;
    uint8_t work_out(ACF_VARIABLE_TYPE_ENUM v) const {
        return k_known | (m_context.is_rereadable(v) ? k_rereadable : 0) |
               (khd_may_recreate_for_tool(v, m_context) ? k_may_recreate : 0);
    }
    uint8_t rules(ACF_VARIABLE_TYPE_ENUM v) {
        // Types outside the table's range are worked out anew at each call. The negative test also
        // guards the casts below, where a negative number would become a huge index.
        if (v < 0 || v >= k_cached)
            return work_out(v);
        // The table grows to the highest type seen so far. Asking first for type 193 makes 194
        // entries, all 0; a later request for 84 fits and grows nothing. Resizing keeps the
        // entries already worked out.
        if (static_cast<size_t>(v) >= m_rules.size())
            m_rules.resize(static_cast<size_t>(v) + 1, 0);
        if (m_rules[v] == 0)
            m_rules[v] = work_out(v);
        return m_rules[v];
    }
    const KHD_REREAD_CONTEXT& m_context;
    std::vector<uint8_t> m_rules;
};

// readonly_possible: whether a target's namespace can be read-only (target_namespaces_matter).
bool is_deletable(HDB_NAMESPACE& ns, const HDB_ASSIGNMENT& assignment, VARIABLE_RULES& rules,
                  bool in_source_component, bool readonly_possible) {
    // The tests run from cheap to dear: looking up the target's namespace comes late and is
    // skipped altogether when no read-only namespace is possible. An assignment whose target does
    // lie in a read-only namespace may be deleted only if the tool may make its variable again.
    return (khd_assignment_has_target_or_source(assignment) || in_source_component) &&
           hdb_assignment_is_from_ksf_or_kip(&assignment) && !assignment.test_flag(k_flag_not_rereadable) &&
           rules.is_rereadable(assignment.get_acf_type()) &&
           (!(readonly_possible && target_in_readonly_namespace(ns, assignment)) ||
            rules.may_recreate(assignment.get_acf_type()));
}

}  // namespace

// The namespace walk comes first, so the path lookup is spared when its answer could only be false
// and its debug line would not be shown.
bool khd_target_in_readonly_namespace(HDB_NAMESPACE& ns, const HDB_ASSIGNMENT& assignment) {
    return target_namespaces_matter(ns) && target_in_readonly_namespace(ns, assignment);
}

// Meant for a single question: it builds a fresh rule cache and walks the namespaces at each call.
// Passes over many assignments use khd_delete_instance_assignments_in_section, which does both
// once per section.
bool khd_is_deletable_instance_assignment(HDB_NAMESPACE& ns, const HDB_ASSIGNMENT& assignment,
                                          const KHD_REREAD_CONTEXT& context, bool in_source_component) {
    VARIABLE_RULES rules(context);
    return is_deletable(ns, assignment, rules, in_source_component, target_namespaces_matter(ns));
}

// Takes the deletable assignments out of one section. With a list in retired they are only set
// aside, and the caller must later call destroy_retired_assignments on the listed sections; with
// null they are destroyed at once.
void khd_delete_instance_assignments_in_section(HDB_NAMESPACE& ns, HDB_SECTION& section,
                                                const KHD_REREAD_CONTEXT& context, bool in_source_component,
                                                KHD_RETIRED_SECTIONS* retired) {
    VARIABLE_RULES rules(context);
    const bool readonly_possible = target_namespaces_matter(ns);
    const bool lines = KHD_DATABASE_UTILS::IMPL::khd_debug_level_enabled(4);
    bool any = false;
    // Each assignment is judged and taken out in one visit: a deletion only empties its own slot.
    const std::vector<std::unique_ptr<HDB_ASSIGNMENT>>& assignments = section.assignments();
    for (size_t i = 0, count = assignments.size(); i < count; ++i) {
        HDB_ASSIGNMENT* assignment = assignments[i].get();
        if (!is_deletable(ns, *assignment, rules, in_source_component, readonly_possible))
            continue;
        any = true;
        // Per-assignment lines: their texts are made only when they can be shown.
        if (lines)
            khd_debug_printf(4, "Destroying assignment %s = '%s' on %s:%s",
                             acf_variable_type_to_string(assignment->get_acf_type()).c_str(),
                             assignment->get_value_str().c_str(),
                             assignment->get_section() ? assignment->get_section()->get_name().c_str() : "",
                             assignment->get_target_str().c_str());
        if (retired != nullptr)
            section.retire_assignment(assignment);
        else
            section.destroy_assignment(assignment);
    }
    // Added after the loop and only if something was retired, so one call lists its section at
    // most once and leaves out sections that have nothing to destroy later.
    if (retired != nullptr && any)
        retired->push_back(&section);
}

// The chip's own section, which may be absent, gives up only assignments with a target or source.
// Sections of source components pass true, so their assignments qualify without either.
void khd_delete_instance_assignments_in_namespace(HDB_NAMESPACE& ns, const KHD_REREAD_CONTEXT& context,
                                                  KHD_RETIRED_SECTIONS* retired) {
    if (HDB_CHIP* chip = ns.get_chip())
        khd_delete_instance_assignments_in_section(ns, *chip, context, false, retired);
    const HDB_SOURCE_COMPONENT_COL components = ns.get_source_components();
    for (HDB_SOURCE_COMPONENT* component : components)
        for (HDB_SECTION* section : component->section_cols())
            khd_delete_instance_assignments_in_section(ns, *section, context, true, retired);
}

void khd_delete_rereadable_instance_assignments(KHD_DESIGN& design, const KHD_REREAD_CONTEXT& context,
                                                KHD_RETIRED_SECTIONS* retired) {
    // Skipped partitions keep their assignments as they are. The partition test comes before the
    // namespace test because it needs no state to be fetched.
    for (KHD_PARTITION& partition : design.get_top_partition().tree()) {
        if (!khd_is_partition_rereadable(partition, context)) {
            khd_debug_printf(2, "Skipped delete instance assignment on not re-readable partition: %s",
                             partition.get_partition_name().c_str());
            continue;
        }
        HDB_NAMESPACE& ns = partition.get_state(KHD_PARTITION::s_unspecified).get_hdb();
        if (!khd_is_namespace_rereadable(&ns, context)) {
            khd_debug_printf(2, "Skipped delete instance assignment on not re-readable namespace: %s",
                             partition.get_partition_name().c_str());
            continue;
        }
        khd_delete_instance_assignments_in_namespace(ns, context, retired);
    }
}

// Called once per ignored assignment with final false, then once with final true and null pointers
// to add the remainder line. With a cap of 10 and 13 ignored assignments, the first 10 are listed
// and the final call reports the other 3.
void khd_note_ignored_assignment(int& counter, MSG_POST& header, const ACF_ASSIGNMENT* assignment,
                                 const HDB_NAMESPACE* asgn_namespace, const std::string& what, bool final) {
    // A counter of 0 marks the start of a pass, so the cap is read again then and kept in the
    // global for the later calls. The caller must therefore start each pass with a fresh counter
    // and leave it alone in between.
    if (counter == 0) {
        ACF_MGR_INPUT_PARAMETERS params;
        params.set_variable_string("MAX_IGNORED_ASGN_MSG");
        ACF_MANAGER::get_acf_manager()->get_global_int_value(params, &g_ignored_assignment_cap);
    }
    const int cap = g_ignored_assignment_cap;
    if (final) {
        // The counter holds all ignored assignments, listed or not, so the excess is a plain
        // difference. Exactly as many as the cap gives no extra line.
        if (cap > 0 && counter > cap)
            header.add_msg(khd_msg_assignments_in_readonly_partition_eol(counter - cap));
        return;
    }
    KHD_ASSERT(assignment != nullptr);
    KHD_ASSERT(asgn_namespace != nullptr);
    // A cap of 0 or less sets no limit: every ignored assignment is listed.
    const int before = counter++;
    if (cap > 0 && before >= cap)
        return;
    std::string text = assignment->get_variable_string() + " " + assignment->get_unmodified_value(false);
    if (assignment->get_source() != nullptr)
        text += std::string(" -from ") + assignment->get_source();
    if (assignment->get_target() != nullptr)
        text += std::string(" -to ") + assignment->get_target();
    const HDB_INSTANCE_NAME* root = asgn_namespace->get_root();
    // The path of the namespace's root shows where the assignment belongs. A missing root or an
    // empty path is shown as a single bar.
    std::string where = root != nullptr ? root->get_short_hpath(HDB_HPATH_FORMAT_0) : std::string();
    if (where.empty())
        where = "|";
    header.add_msg(khd_msg_assignments_in_readonly_partition_lines(text, what, where));
}

namespace {

// The namespace of the target or source, as khd_find_target_namespace finds it: the names the
// assignment maker kept for the assignment stand for the lookup while top's names are unchanged.
HDB_NAMESPACE* namespace_of_path(HDB_NAMESPACE& top, const ACF_ASSIGNMENT& assignment, bool source,
                                 const std::string& path, bool upper) {
    const ACF_RESOLVED_NAMES& kept = assignment.get_resolved_names();
    // A kept name that is null does not mean "no namespace": control falls through to the search
    // by path. The upper flag matters only for that search.
    if (top.keeps_resolved(kept))
        if (const HDB_INSTANCE_NAME* name = source ? kept.source : kept.target)
            return name->get_namespace();
    return khd_find_target_namespace(top, path, upper);
}

// At position at of a pass over many assignments, asks the processor for the records read a few
// steps ahead: the assignment, then the names the last pass found for it. Always inlined: a function
// that only prefetches counts as free of effects, and its calls would be dropped.
[[gnu::always_inline]] inline void prefetch_settings_ahead(const ACF_ASSIGNMENT_LIST& all, size_t at) {
    // The bounds tests keep the look-ahead inside the list near its end. At position 0 this asks
    // for record 8 and for the names held by record 4, whose own record was asked for four steps
    // earlier except at the start of the pass, since reading its names touches that record.
    if (at + 8 < all.size()) {
        const char* record = reinterpret_cast<const char*>(all[at + 8]);
        for (size_t offset = 0; offset < sizeof(ACF_ASSIGNMENT); offset += 64)
            __builtin_prefetch(record + offset);
    }
    if (at + 4 < all.size())
        for (const HDB_INSTANCE_NAME* name :
             {all[at + 4]->get_resolved_names().target, all[at + 4]->get_resolved_names().source})
            if (name != nullptr)
                __builtin_prefetch(name);
}

// Whether an entity assignment made in the top namespace stays there (algorithm of the entity check).
bool entity_assignment_stays(HDB_NAMESPACE& top, const HDB_ASSIGNMENT& assignment) {
    // One instance whose target point lies in the top namespace is enough for the assignment to
    // stay. An entity without instances there gives false, and the caller then discards the
    // assignment.
    const std::string& target = assignment.get_target_str();
    for (HDB_INSTANCE_NAME* instance : top.get_entity_instances(assignment.get_entity_str())) {
        HDB_INSTANCE_NAME* point =
            target.empty() ? instance : instance->find_in_descendants(target, false, HDB_SCOPE_LINKED);
        // The first instance without the target settles the answer by whether the target's parent
        // exists; the remaining instances are not tried. For the target "a|b|c" the parent is
        // "a|b"; a target without a bar has the empty path as its parent.
        if (point == nullptr) {
            const size_t cut = target.rfind('|');
            const std::string parent = cut == std::string::npos ? std::string() : target.substr(0, cut);
            return instance->find_in_descendants(parent, false, HDB_SCOPE_LINKED) != nullptr;
        }
        if (!assignment.is_owned_by_upper_partition())
            point = hdb_get_lower_equivalent_name(point);
        if (point->get_namespace() == &top)
            return true;
    }
    return false;
}

}  // namespace

// Walks the ACF manager's list and makes each eligible instance assignment through the maker,
// after the old ones were taken out. Smart actions of the re-readable variables it meets are added
// to affected, which the caller uses to refresh digests.
void khd_create_instance_assignments(HDB_NAMESPACE& top, const KHD_REREAD_CONTEXT& context,
                                     std::set<std::string>& affected) {
    HDB_CAP_ASSIGNMENT_MAKER maker(&top, true);
    maker.set_processing_flag(1, true);
    maker.set_processing_flag(0, true);
    maker.set_processing_flag(2, true);
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    // Entity assignments are compared with the namespace of the design's top partition, which need
    // not be the one passed in; without a design, the passed one stands in.
    HDB_NAMESPACE* top_namespace =
        design ? &design->get_top_partition().get_state(KHD_PARTITION::s_unspecified).get_hdb() : &top;
    std::vector<HDB_ASSIGNMENT*> discard;
    // Guards against the maker returning the same assignment more than once, which would otherwise
    // be put on the discard list twice and destroyed twice. The vector beside it keeps the order
    // in which they were found.
    std::set<const HDB_ASSIGNMENT*> discarded;
    {
        ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
        // The inner block limits the read lock to the walk and the message; the expansion and the
        // discards below run after it is released.
        ACF_READ_LOCK_SCOPE lock(acf);
        MSG_POST* header = khd_msg_assignments_in_readonly_partition_header();
        int counter = 0;
        // Without a read-only namespace the maker finds each target's namespace itself.
        const bool find_namespaces =
            KHD_DATABASE_UTILS::IMPL::khd_debug_level_enabled(4) ||
            (!tool_is_exe(context.tool_name, EXE_SHELL) && !tool_is_exe(context.tool_name, EXE_SYNTHESIS) &&
             has_readonly_namespace(top));
        ACF_ASSIGNMENT_LIST all;
        acf->get_assignment_coll(nullptr, &all, true);
        VARIABLE_RULES rules(context);
        const bool lines = KHD_DATABASE_UTILS::IMPL::khd_debug_level_enabled(3);
        const char* last_action = nullptr;
        for (size_t i = 0, count = all.size(); i < count; ++i) {
            prefetch_settings_ahead(all, i);
            const ACF_ASSIGNMENT* a = all[i];
            const char* target = a->get_target();
            // An assignment without target, source and entity is a global one and is left to
            // khd_create_global_assignments.
            if (target == nullptr && a->get_source() == nullptr && a->get_entity_name() == nullptr)
                continue;
            if (!rules.is_rereadable(a->get_type()))
                continue;
            if (lines)
                khd_debug_printf(3, "Processing instance assignment -to %s %s  = %s", text_or_empty(target),
                                 acf_get_variable_user_name(a->get_type()), a->get_value(false).c_str());
            // The pointer comparison merely saves set insertions while neighbouring assignments
            // share an action; equal texts at different addresses are sorted out by the set. An
            // action is recorded before the tests below, so it counts as affected even if the
            // assignment is then skipped.
            if (const char* action = acf_get_variable_cmp_smart_action_string(a->get_type());
                action && *action && action != last_action) {
                affected.insert(action);
                last_action = action;
            }
            HDB_NAMESPACE* ns = nullptr;
            // For an entity assignment no lookup is done here, so ns is still null when the maker
            // gets it.
            if (a->get_entity_name() == nullptr && find_namespaces) {
                const std::string source = text_or_empty(a->get_source());
                const bool upper = a->test_trait_of(ACF_VARIABLE_TRAIT_TYPE_OWNED_BY_UPPER_PARTITION);
                bool skipped = false;
                for (const auto& [path, what, is_source] :
                     {std::tuple{std::string(text_or_empty(target)), "target", false},
                      std::tuple{source, "source", true}}) {
                    if (path.empty())
                        continue;
                    // The target is looked at before the source, and the first one found in a
                    // read-only namespace ends the loop, so an assignment with both in such places
                    // is counted and listed once, as a "target".
                    ns = namespace_of_path(top, *a, is_source, path, upper);
                    if (ns != nullptr && !khd_is_namespace_rereadable(ns, context)) {
                        khd_debug_printf(
                            2, "Skip processing assignment because %s belongs to readonly partition: %s",
                            what, path.c_str());
                        khd_note_ignored_assignment(counter, *header, a, ns, what, false);
                        skipped = true;
                        break;
                    }
                }
                if (skipped)
                    continue;
            }
            if (!rules.may_recreate(a->get_type())) {
                khd_debug_printf(2, "Assignment should not be re-read");
                continue;
            }
            // The namespace goes in by address and is read again after the call. For an entity
            // assignment it was null before, so only the maker can have set it to the top
            // namespace tested below.
            HDB_CAP_ASSIGNMENT_MAKER::RESULT made = maker.make(*a, true, &ns);
            HDB_ASSIGNMENT* const* assignment = std::get_if<HDB_ASSIGNMENT*>(&made);
            // Only entity assignments that ended up in the top namespace without belonging there
            // are discarded. They are gathered rather than destroyed here, so they still exist
            // during the expansion after the loop.
            if (assignment != nullptr && *assignment != nullptr && !(*assignment)->get_entity_str().empty() &&
                ns == top_namespace && !entity_assignment_stays(*top_namespace, **assignment) &&
                discarded.insert(*assignment).second)
                discard.push_back(*assignment);
        }
        // The header is posted only if something was ignored, after the final call has added the
        // remainder line. It is owned by this function and deleted in either case.
        if (counter > 0) {
            khd_note_ignored_assignment(counter, *header, nullptr, nullptr, "", true);
            header->set_report(msg_get_default_report());
            header->post();
        }
        delete header;
    }
    // Must run before the discards are destroyed, since it works on the entity and wildcard
    // assignments the loop has made. A discarded assignment that has no section by then is left
    // alone.
    maker.bulk_expand_entity_and_wildcard_assignments();
    for (HDB_ASSIGNMENT* assignment : discard)
        if (HDB_SECTION* section = assignment->get_section())
            section->destroy_assignment(assignment);
}

// Writes one text file per partition into the current directory, named from the tag and the
// partition: tag "before" and partition "core" give "before.core.txt". A file that cannot be
// opened is passed over without a message.
void khd_dump_partition_namespaces(const std::string& tag, const KHD_DESIGN& design) {
    for (const KHD_PARTITION& partition : design.get_top_partition().tree()) {
        const std::string name = tag + "." + partition.get_vlnv().name + ".txt";
        FIO_OUTPUT_FILE out(std::filesystem::absolute(name).string());
        if (out.open()) {
            khd_write_debug_dump(out.stream(), partition.get_state(KHD_PARTITION::s_unspecified).get_hdb());
            out.commit();
        }
    }
}

namespace {

void update_smart_action_digests(KHD_DESIGN& design, const KHD_REREAD_CONTEXT& context,
                                 const std::set<std::string>& affected) {
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    ACF_READ_LOCK_SCOPE lock(acf);
    const ACF_SMART_ACTION_DIGEST digest = acf->get_smart_action_digest();
    HDB_NAMESPACE& flat = design.get_flat().get_hdb();
    const std::string stage = khd_snapshot_smart_action(context.snapshot);
    // The current stage's digest is refreshed even if no assignment touched it. At PLACED the
    // stage is FIT_PLACE: if affected holds only SOURCE, both digests are written; if it holds
    // FIT_PLACE too, the loop below writes it and this step is skipped.
    if (!stage.empty() && affected.count(stage) == 0) {
        const std::string value = digest.get_digest(stage);
        flat.set_smart_action_digest(stage, value);
        khd_debug_printf(2, "update current snapshot digest: %s %s", stage.c_str(), value.c_str());
    }
    for (const std::string& action : affected) {
        const std::string value = digest.get_digest(action);
        flat.set_smart_action_digest(action, value);
        khd_debug_printf(2, "update affected smart action digest: %s %s", action.c_str(), value.c_str());
    }
}

}  // namespace

// Returns true without doing anything when the re-read is switched off, and false when the entity
// names fail their check or the SDC models cannot be rebuilt.
bool khd_reread_instance_asgns_from_ksf(const std::string& tool_name, KHD_SNAPSHOT snapshot,
                                        HDB_NAMESPACE& top_namespace) {
    if (!cfg_is_on("khd_reread_instance_assignments", true))
        return true;
    khd_debug_printf(2,
                     "Reading instance assignments from KSF in '%s' (stage '%s') to discover new settings.",
                     tool_name.c_str(), snapshot_name(snapshot).c_str());
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    KHD_ASSERT(design != nullptr);
    const HDB_OPTION* strict = HDB_OPTION::get_option(design->get_flat().get_hdb(), k_strict_entity_check,
                                                      true, k_processing_flag_mask);
    // A missing option counts as off. The check below receives the opposite of this value.
    const bool on = strict != nullptr && strict->get_bool_value();
    // Runs before anything is deleted, so a failed check leaves the assignments as they were.
    if (!KHD_CHECK_DESIGN::check_assignment_entity_name(*design, !on))
        return false;
    const bool dumps = cfg_is_on("khd_debug_reread_instance_assignments", false);
    if (dumps) {
        khd_dump_partition_namespaces("hdb_before_reread_instance_asgns", *design);
        khd_print_partition_namespaces(*design, std::cout);
    }
    // One context serves both the deletion and the creation. With different ones, an assignment
    // could be taken out under one set of rules and not made again under the other.
    const KHD_REREAD_CONTEXT context(tool_name, snapshot);
    // Deleted assignments are kept until the maker ran: most are made again just as they were.
    KHD_RETIRED_SECTIONS retired;
    khd_delete_rereadable_instance_assignments(*design, context, &retired);
    if (dumps)
        khd_dump_partition_namespaces("hdb_after_delete_all_instance_assignments", *design);
    std::set<std::string> affected;
    khd_create_instance_assignments(top_namespace, context, affected);
    // The sections are held by plain pointers, so they must stay alive from the deletion up to
    // this loop.
    for (HDB_SECTION* section : retired)
        section->destroy_retired_assignments();
    KHD_SDC_DIR_MODEL_UTILS::delete_sdc_entity_file_src_files();
    // The SDC files are rebuilt after the assignments are in place. The move to the models is
    // attempted only if the read order and sources were created; a failure in either step becomes
    // the return value.
    bool result = KHD_SDC_DIR_MODEL_UTILS::create_sdc_read_order_and_src();
    if (result)
        result = KHD_SDC_DIR_MODEL_UTILS::move_from_src_to_models();
    if (dumps)
        khd_dump_partition_namespaces("hdb_after_create_instance_assignments", *design);
    khd_debug_printf(
        2, "Done reading instance assignments from KSF in '%s' (stage '%s') to discover new settings.",
        tool_name.c_str(), snapshot_name(snapshot).c_str());
    khd_run_assignment_regtest(*design);
    // Digests are refreshed whether or not the SDC steps succeeded, since the assignments
    // themselves have been re-read by then.
    update_smart_action_digests(*design, context, affected);
    return result;
}

// The global re-read.

void khd_delete_global_assignments(HDB_NAMESPACE& ns) {
    for (HDB_SECTION* section : ns.ring()) {
        // Gathered first and destroyed afterwards, so the walk does not run over a collection that
        // is being changed.
        std::vector<HDB_ASSIGNMENT*> doomed;
        for (const auto& assignment : section->assignments())
            if (hdb_assignment_is_from_ksf_or_kip(assignment.get()) &&
                !khd_assignment_has_target_or_source(*assignment) &&
                assignment->get_acf_type() != ACF_VARIABLE_TYPE_FAMILY)
                doomed.push_back(assignment.get());
        for (HDB_ASSIGNMENT* assignment : doomed)
            section->destroy_assignment(assignment);
    }
}

namespace {

bool is_ksf_sdc_source_file(const HDB_SOURCE_FILE& file) {
    // Both flags matter: a file that is also marked as coming from an IP file does not count, so
    // it is neither deleted nor moved to the front.
    return file.get_type() == 47 && (file.get_flags() & HDB_SOURCE_FILE::FROM_SETTINGS_FILE) != 0 &&
           (file.get_flags() & HDB_SOURCE_FILE::FROM_IP_FILE) == 0;
}

}  // namespace

void khd_delete_ksf_sdc_source_files(HDB_NAMESPACE& ns) {
    // The files are collected before any is destroyed, so no iterator is used across a change to
    // the namespace's file list.
    std::vector<HDB_SOURCE_FILE*> doomed;
    for (auto it = ns.begin_source_file(); it != ns.end_source_file(); ++it)
        if (is_ksf_sdc_source_file(**it))
            doomed.push_back(*it);
    for (HDB_SOURCE_FILE* file : doomed)
        ns.destroy_source_file(file);
}

// Puts the SDC files from the settings ahead of all other source files and keeps the order inside
// both groups. With settings files s1 and s2, the list x, s1, y, s2 becomes s1, s2, x, y.
void khd_reorder_ksf_sdc_source_files(HDB_NAMESPACE& ns) {
    std::vector<HDB_SOURCE_FILE*> order, rest;
    for (auto it = ns.begin_source_file(); it != ns.end_source_file(); ++it)
        (is_ksf_sdc_source_file(**it) ? order : rest).push_back(*it);
    order.insert(order.end(), rest.begin(), rest.end());
    ns.reorder_source_files(order);
}

// Replaces the value by the variable's default for the given family. If the family has no default,
// or the value already equals it, the assignment is not touched.
void khd_patch_default_value(HDB_ASSIGNMENT& assignment, DEV_FAMILY_ENUM family) {
    const std::string value = acf_get_variable_default_value(assignment.get_acf_type(), family);
    if (value.empty() || value == assignment.get_value_str())
        return;
    if (KHD_DEBUG::full_debug_enabled())
        khd_debug_printf(2, "Patching ACF assignment's default value for '%s' from '%s' to '%s'",
                         acf_variable_type_to_string(assignment.get_acf_type()).c_str(),
                         assignment.get_value_str().c_str(), value.c_str());
    assignment.set_value(value);
}

void khd_create_global_assignments(HDB_NAMESPACE& ns) {
    // The family must be known before anything is made, because default values depend on it. A
    // missing family assignment or an unknown family name is an internal error.
    const HDB_ASSIGNMENT* current_assignment = ns.find_assignment(ACF_VARIABLE_TYPE_FAMILY, "");
    if (current_assignment == nullptr)
        KHD_INTERNAL_ERROR("current_assignment");
    const std::string family_str = current_assignment->get_value_str();
    if (!dstr_exists_dev_family_enum_by_string(family_str.c_str()))
        KHD_INTERNAL_ERROR("dstr_exists_dev_family_enum_by_string(family_str.c_str())");
    const DEV_FAMILY_ENUM family = dstr_get_dev_family_enum_by_string(family_str);
    HDB_CAP_ASSIGNMENT_MAKER maker(&ns, false);
    maker.set_processing_flag(1, true);
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    ACF_READ_LOCK_SCOPE lock(acf);
    ACF_ASSIGNMENT_LIST all;
    acf->get_assignment_coll(nullptr, &all, true);
    for (const ACF_ASSIGNMENT* a : all) {
        const ACF_VARIABLE_TYPE_ENUM type = a->get_type();
        const bool source_file = acf_test_variable_trait_of(type, ACF_VARIABLE_TRAIT_TYPE_SOURCE_FILE);
        // Left out are instance and entity assignments, source file variables other than SDC
        // files, files the namespace already has, the family, and a device set to AUTO. Because
        // files already present are passed over, the old SDC files from the settings must be
        // deleted before this runs.
        if (a->get_target() != nullptr || a->get_source() != nullptr || a->get_entity_name() != nullptr ||
            (source_file && type != ACF_VARIABLE_TYPE_SDC_FILE) ||
            (source_file && ns.find_source_file(a->get_value(), nullptr, nullptr) != nullptr) ||
            type == ACF_VARIABLE_TYPE_FAMILY ||
            (type == ACF_VARIABLE_TYPE_DEVICE && gen_stricmp(a->get_value().c_str(), "AUTO") == 0))
            continue;
        HDB_CAP_ASSIGNMENT_MAKER::RESULT made = maker.make(*a, false, nullptr);
        // The maker's result need not hold an assignment, so both the kind and the pointer are
        // tested. Only values the settings mark as defaults are adjusted to the family; values set
        // explicitly stay as given.
        if (HDB_ASSIGNMENT** assignment = std::get_if<HDB_ASSIGNMENT*>(&made);
            assignment != nullptr && *assignment != nullptr && a->is_default_value())
            khd_patch_default_value(**assignment, family);
    }
}

// Refreshes the global settings of one namespace, or does nothing when switched off. With debug
// dumps on, its state is written to a file before and after.
void khd_reread_global_asgns_from_ksf(HDB_NAMESPACE& flat_namespace) {
    if (!cfg_is_on("khd_reread_global_assignments", true))
        return;
    khd_debug_printf(2, "Reading global assignments from KSF to discover new settings.");
    const bool dumps = cfg_is_on("khd_debug_reread_global_assignments", false);
    auto dump = [&](const char* name) {
        FIO_OUTPUT_FILE out(std::filesystem::absolute(name).string());
        if (out.open()) {
            khd_write_debug_dump(out.stream(), flat_namespace);
            out.commit();
        }
    };
    if (dumps)
        dump("hdb_before_reread_global_asgns_from_ksf.txt");
    // The order of these four steps matters: old assignments and SDC files go first so that
    // creation does not find the files and pass over them, and the reordering comes last because
    // it must see the newly made files.
    khd_delete_global_assignments(flat_namespace);
    khd_delete_ksf_sdc_source_files(flat_namespace);
    khd_create_global_assignments(flat_namespace);
    khd_reorder_ksf_sdc_source_files(flat_namespace);
    if (dumps)
        dump("hdb_after_reread_global_asgns_from_ksf.txt");
}
