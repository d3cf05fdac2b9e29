/*
 * Tests the rules for partial reconfiguration and reserved-core partitions, from the text of the
 * project settings to the messages posted. Small functions write settings lines, discover() loads
 * them and finds the partitions, and a test then calls one rule directly with a log open. Some
 * rules look at the loaded partitions rather than at the settings, so further helpers put a names
 * model or a netlist into a partition's state; that has to happen after discover(). Loops over
 * cases reset the helper at the end of a round, since each round loads another design.
 */
#include <gtest/gtest.h>

#include <utility>

#include "devstore_dstr.h"
#include "khd_check_design_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_design_fixture.h"
#include "khd_partition_kinds_sys.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "testkit.h"

namespace khd_check_pr_rules_test {

// These functions each return complete settings lines ending in a newline, so a design is
// described by adding their results together.
std::string partition(const std::string& path, const std::string& name) {
    return "set_instance_assignment -name PARTITION " + name + " -to \"" + path + "\"\n";
}
std::string instance(const std::string& variable, const std::string& path, const std::string& value = "on") {
    return "set_instance_assignment -name " + variable + " " + value + " -to \"" + path + "\"\n";
}
// The value is quoted here, unlike in instance(), so that it may contain a space, as "Zedra Brae"
// does.
std::string global(const std::string& variable, const std::string& value) {
    return "set_global_assignment -name " + variable + " \"" + value + "\"\n";
}
std::string pr_partition(const std::string& path, const std::string& name) {
    return partition(path, name) + instance("PARTIAL_RECONFIGURATION", path);
}
std::string cots_partition(const std::string& path, const std::string& name) {
    return partition(path, name) + instance("RESERVED_CORE", path);
}

// Base for the rule tests: loads settings, looks up partitions and supplies what the loaded top
// partition knows of its children.
class KhdPrRules : public KHD_DESIGN_FIXTURE {
  protected:
    // Loads the settings before the partitions are discovered from them. The ASSERT leaves only
    // this function, so after a failure the calling test still goes on.
    void discover(const std::string& settings) {
        start_loaded(settings);
        ASSERT_TRUE(m_design->discover_partitions(flat()));
    }
    // Returns null when no partition has that name. Most callers dereference the result at once,
    // so the name has to be in the settings given to discover().
    KHD_PARTITION* partition_named(const std::string& name) {
        for (KHD_PARTITION& p : m_design->get_partitions())
            if (p.get_partition_name() == name)
                return &p;
        return nullptr;
    }
    // The top partition's settings namespace, with a child namespace per path below it whose root
    // carries the variable on: what the loaded top partition sees of PR partitions below it.
    void give_top_names(const std::vector<std::pair<std::string, ACF_VARIABLE_TYPE_ENUM>>& children) {
        // Builds a "names" model under the top partition's own path at the synthesized snapshot,
        // adds a child namespace for each listed path, and puts the model into the unspecified
        // state. It replaces nothing in the flat settings, so a test can make the two disagree on
        // purpose.
        KHD_PARTITION& top = m_design->get_top_partition();
        KDB_PATH path(top.get_vlnv());
        path.set_snapshot("synthesized");
        path.set_model("names");
        HDB_MODEL* model = KHD_TEST::create_names_model(path);
        HDB_NAMESPACE* ns = model->get_namespace();
        for (const auto& [child, variable] : children) {
            HDB_NAMESPACE* sub = ns->create_child_namespace(ns->create_instance_name_from_path(child));
            sub->set_option(*sub->get_root(), variable, "on");
        }
        top.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->put_model(model);
    }
    // Keeps the order of posting and any duplicates, so a comparison with a list checks both.
    static std::vector<unsigned> ids(const std::vector<MSG_RECORD>& records) {
        std::vector<unsigned> result;
        for (const MSG_RECORD& record : records)
            result.push_back(record.id);
        return result;
    }
};

constexpr auto k_pr = ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION;
constexpr auto k_cots = ACF_VARIABLE_TYPE_RESERVED_CORE;
// The two families give different results for the same settings. PR_SYNTHESIS, for example, is
// refused before synthesis on the first and accepted on the second.
constexpr auto k_unified_family = static_cast<DEV_FAMILY_ENUM>(48);
constexpr auto k_split_family = static_cast<DEV_FAMILY_ENUM>(28);

// With only a reserved-core partition both rules return true whatever the revision type is. When a
// type is set, each of the two calls adds one warning 19716, hence the pair in the expected list.
TEST_F(KhdPrRules, ReservedCoreAloneSkipsBothRevisionRulesAndWarnsOnlyWhenATypeIsSet) {
    for (const char* type : {"", "PR_SYNTHESIS"}) {
        SCOPED_TRACE(type);
        discover(cots_partition("r", "u_r") + (*type ? global("REVISION_TYPE", type) : ""));
        give_top_names({{"r", k_cots}});
        TK_MESSAGES log;
        EXPECT_TRUE(KHD_CHECK_DESIGN::run_pr_revision_type_checks_before_syn(*m_design, k_unified_family));
        EXPECT_TRUE(KHD_CHECK_DESIGN::run_pr_revision_type_checks_before_fit(*m_design));
        EXPECT_EQ(ids(log.all()), *type ? (std::vector<unsigned>{19716, 19716}) : std::vector<unsigned>{});
        if (*type) {
            EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_WARNING);
        }
        m_helper.reset();
    }
}

// One project setup with the results of both stages. The stages are judged separately, because the
// same settings may fail one and pass the other.
struct REVISION_CASE {
    const char* name;
    std::string settings;  // beside the PR partition u_p (when with_pr)
    bool with_pr;
    DEV_FAMILY_ENUM family;
    // An empty string stands for no switch; the loop tests its first character before setting
    // anything.
    const char* ini;  // switched on for the case
    bool syn_result;
    std::vector<unsigned> syn_ids;
    bool fit_result;
    std::vector<unsigned> fit_ids;
};

TEST_F(KhdPrRules, RevisionTypeRulesBeforeSynthesisAndBeforeFitting) {
    const std::string root_kdb = instance("KDB_FILE_PARTITION", "|", "root.kdb");
    // An id next to a true result is a message that does not stop the flow, as in the first row,
    // where 18887 is posted and the rule passes. "Impl without root file" fails before synthesis
    // with 19798 but passes before fitting, while "impl without PR" does the reverse with 18886.
    const REVISION_CASE cases[] = {
        {"base without PR",
         global("REVISION_TYPE", "PR_BASE"),
         false,
         k_unified_family,
         "",
         true,
         {18887},
         true,
         {}},
        {"base with PR", global("REVISION_TYPE", "PR_BASE"), true, k_unified_family, "", true, {}, true, {}},
        {"impl, flow off, root file",
         global("REVISION_TYPE", "PR_IMPL") + root_kdb,
         true,
         k_split_family,
         "",
         false,
         {18853},
         true,
         {}},
        {"impl without root file",
         global("REVISION_TYPE", "PR_IMPL"),
         true,
         k_unified_family,
         "",
         false,
         {19798},
         true,
         {}},
        {"impl with root file",
         global("REVISION_TYPE", "PR_IMPL") + root_kdb,
         true,
         k_unified_family,
         "",
         true,
         {},
         true,
         {}},
        {"impl without PR",
         global("REVISION_TYPE", "PR_IMPL") + root_kdb,
         false,
         k_unified_family,
         "",
         true,
         {},
         false,
         {18886}},
        {"synthesis, unified flow",
         global("REVISION_TYPE", "PR_SYNTHESIS"),
         true,
         k_unified_family,
         "",
         false,
         {19877},
         false,
         {18849}},
        {"synthesis allowed",
         global("REVISION_TYPE", "PR_SYNTHESIS"),
         true,
         k_unified_family,
         "allow_syn_revision_in_simplified_pr",
         true,
         {},
         false,
         {18849}},
        {"synthesis, flow off",
         global("REVISION_TYPE", "PR_SYNTHESIS"),
         true,
         k_split_family,
         "",
         true,
         {},
         false,
         {18849}},
        {"no type with PR", "", true, k_unified_family, "", false, {18885}, false, {18885}},
        {"no type, skipped",
         "",
         true,
         k_unified_family,
         "khd_skip_pr_revision_type_check",
         true,
         {},
         true,
         {}},
    };
    for (const REVISION_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TK_INI_SCOPE ini;
        if (*c.ini)
            ini.set_on(c.ini);
        // Without PR, a PR partition below the top still asks for masks: only the kind on the flat
        // block's instance is left off.
        discover(partition("p", "u_p") + (c.with_pr ? instance("PARTIAL_RECONFIGURATION", "p") : "") +
                 c.settings);
        // Given in every round, including those without PR on the instance, so the two sources
        // disagree there by design.
        give_top_names({{"p", k_pr}});
        TK_MESSAGES log;
        EXPECT_EQ(KHD_CHECK_DESIGN::run_pr_revision_type_checks_before_syn(*m_design, c.family),
                  c.syn_result);
        EXPECT_EQ(ids(log.all()), c.syn_ids);
        // Separates the stages, so that fit_ids does not have to repeat what the first rule
        // posted.
        log.clear();
        EXPECT_EQ(KHD_CHECK_DESIGN::run_pr_revision_type_checks_before_fit(*m_design), c.fit_result);
        EXPECT_EQ(ids(log.all()), c.fit_ids);
        m_helper.reset();
    }
}

// PRESERVE alone is allowed, but not together with a partition file. EMPTY counts when it is on
// the instance in the flat namespace; an EMPTY that only the project settings hold does not.
TEST_F(KhdPrRules, PartitionOptionsRejectPreserveWithAFileAndEmptyOnTheInstance) {
    struct CASE {
        const char* name;
        std::string settings;
        bool on_instance_empty;
        bool valid;
    };
    const CASE cases[] = {
        {"preserve alone", instance("PRESERVE", "p", "final"), false, true},
        {"preserve and file",
         instance("PRESERVE", "p", "final") + instance("KDB_FILE_PARTITION", "p", "p.kdb"), false, false},
        {"empty on the instance", "", true, false},
        {"empty only in the settings", "", false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is recognised by its name, so renaming it in the table without changing this
        // line would drop its special setup.
        const bool settings_empty = std::string(c.name) == "empty only in the settings";
        discover(pr_partition("p", "u_p") + c.settings + (settings_empty ? instance("EMPTY", "p") : ""));
        if (c.on_instance_empty)
            flat().set_option(*iname("p"), ACF_VARIABLE_TYPE_EMPTY, "on");
        // Loading the settings has put EMPTY on the instance as well. Taking it off there leaves
        // only the project assignment, which is what the case is about.
        if (settings_empty)
            flat().remove_option(*iname("p"), ACF_VARIABLE_TYPE_EMPTY);
        TK_MESSAGES log;
        EXPECT_EQ(KHD_CHECK_DESIGN::has_valid_partition_options_for_pr(partition_named("u_p"),
                                                                       k_unified_family, false),
                  c.valid);
        if (c.valid) {
            EXPECT_EQ(log.size(), 0u);
        } else {
            ASSERT_EQ(ids(log.all()), std::vector<unsigned>{19500});
            EXPECT_EQ(
                log.all()[0].text,
                "The partition \"" + partition_named("u_p")->get_hpath() +
                    "\" has both \"Partial Reconfiguration\" and other hierarchical flow options (\"Empty\", "
                    "\"Preserve\") . The combination of the Partial Reconfiguration flow and other "
                    "hierarchical design flows is not allowed.");
        }
        m_helper.reset();
    }
}

// The last argument of true turns the message into a warning, but the result is still false. A
// reserved core is called "Core Reuse" in the text, and a null partition is a broken precondition
// that ends in an internal error.
TEST_F(KhdPrRules, PartitionOptionsOfAReservedCoreNameCoreReuseAndANullPartitionIsAnInternalError) {
    discover(cots_partition("r", "u_r"));
    flat().set_option(*iname("r"), ACF_VARIABLE_TYPE_EMPTY, "on");
    TK_MESSAGES log;
    EXPECT_FALSE(
        KHD_CHECK_DESIGN::has_valid_partition_options_for_pr(partition_named("u_r"), k_unified_family, true));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_WARNING);
    EXPECT_NE(log.all()[0].text.find("\"Core Reuse\""), std::string::npos);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_CHECK_DESIGN::has_valid_partition_options_for_pr(nullptr, k_unified_family, false)),
              "partition != nullptr");
}

// The first call passes silently, so the one id in the log belongs to the second call, made after
// PR was set on the flat root.
TEST_F(KhdPrRules, TheRootPartitionMustNotBeRecompilable) {
    discover(pr_partition("p", "u_p"));
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_root_partition_is_not_pr(*m_design));
    flat().set_option(*flat().get_root(), k_pr, "on");
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_root_partition_is_not_pr(*m_design));
    EXPECT_EQ(ids(log.all()), std::vector<unsigned>{21627});
}

// Of the five partitions only u_b and u_r are reported. u_c is not reached because its parent u_a
// has a rebinding, and u_f has a partition file. The rule returns true throughout, as these are
// warnings.
TEST_F(KhdPrRules, EntityRebindingWalkWarnsPerPartitionAndSkipsPartitionsBelowARebinding) {
    discover(global("REVISION_TYPE", "PR_IMPL") + partition("a", "u_a") + pr_partition("a|c", "u_c") +
             pr_partition("b", "u_b") + cots_partition("r", "u_r") + pr_partition("f", "u_f") +
             instance("KDB_FILE_PARTITION", "f", "f.kdb"));
    // u_a is a plain partition above a PR one: its rebinding keeps the walk out of u_c. It is set on the
    // instance only, so that no project assignment asks the target check for a partition state.
    flat().set_option(*iname("a"), ACF_VARIABLE_TYPE_ENTITY_REBINDING, "ent_a");
    TK_MESSAGES log;
    EXPECT_TRUE(
        KHD_CHECK_DESIGN::require_entity_rebinding_for_pr_and_periphery_reuse(*m_design, k_unified_family));
    std::vector<std::string> texts;
    for (const MSG_RECORD& r : log.with_id(19881))
        texts.push_back(r.text);
    // u_r appears twice: once because it has neither a rebinding nor a file, and once as a
    // periphery reuse partition, for which the text names a rebinding alone.
    EXPECT_EQ(texts,
              (std::vector<std::string>{
                  "\"Partial reconfiguration\" partition \"u_b\" does not have \"an ENTITY_REBINDING or a "
                  "KDB_FILE_PARTITION\" assignment.",
                  "\"Partial reconfiguration\" partition \"u_r\" does not have \"an ENTITY_REBINDING or a "
                  "KDB_FILE_PARTITION\" assignment.",
                  "\"Periphery reuse\" partition \"u_r\" does not have \"an ENTITY_REBINDING\" assignment.",
              }));
    // On the split family the same design gives none of these warnings, and the skip switch
    // silences the unified family too.
    log.clear();
    EXPECT_TRUE(
        KHD_CHECK_DESIGN::require_entity_rebinding_for_pr_and_periphery_reuse(*m_design, k_split_family));
    EXPECT_EQ(log.count(19881), 0u);
    TK_INI_SCOPE ini;
    ini.set_on("khd_skip_entity_rebinding_check");
    EXPECT_TRUE(
        KHD_CHECK_DESIGN::require_entity_rebinding_for_pr_and_periphery_reuse(*m_design, k_unified_family));
    EXPECT_EQ(log.size(), 0u);
}

}  // namespace khd_check_pr_rules_test

namespace khd_check_pr_rules_test {

// Collects the texts of the sub-messages attached to one message, in their order.
std::vector<std::string> sub_texts(const MSG_RECORD& record) {
    std::vector<std::string> texts;
    for (const MSG_RECORD& sub : record.subs)
        texts.push_back(sub.text);
    return texts;
}

// u_b lies inside u_a and both are PR, so the design is hierarchical. The sub-messages name the
// partitions that have a PR partition below them, here the top and u_a, not u_b itself.
TEST_F(KhdPrRules, HierarchicalPrNeedsFamilyTrait41OrTheSwitch) {
    const std::string design = pr_partition("a", "u_a") + pr_partition("a|b", "u_b");
    discover(design + global("FAMILY", "Zedra Brae"));
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_for_pr_support(*m_design));
    ASSERT_EQ(ids(log.all()), std::vector<unsigned>{18776});
    EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(sub_texts(log.all()[0]),
              (std::vector<std::string>{"Partition \"" + m_design->get_top_partition().get_hpath() +
                                            "\" is a hierarchical partial reconfiguration partition.",
                                        "Partition \"" + partition_named("u_a")->get_hpath() +
                                            "\" is a hierarchical partial reconfiguration partition."}));
    log.clear();
    {
        TK_INI_SCOPE ini;
        // The switch makes the rule pass on the family that was refused a moment ago.
        ini.set_on("khd_enable_hpr");
        EXPECT_TRUE(KHD_CHECK_DESIGN::check_hpr_support(*m_design));
    }
    m_helper.reset();
    // The same partitions pass without the switch on this family. The log has been empty since the
    // clear() above, so the final size check covers all three passing calls.
    discover(design + global("FAMILY", "Zedra Korvane"));
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_hpr_support(*m_design));
    m_helper.reset();
    discover(partition("a", "u_a") + global("FAMILY", "Zedra Brae"));
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_hpr_support(*m_design)) << "no PR partition";
    EXPECT_EQ(log.size(), 0u);
}

// The first entry is off and is ignored, p is a real partition, and q is the first bad one. The
// rule stops there, so "s" does not appear. The flag makes the message a warning while the result
// stays false.
TEST_F(KhdPrRules, LoadTimePrAssignmentsStopAtTheFirstBadOneAndIgnoreOffOnes) {
    discover(instance("PARTIAL_RECONFIGURATION", "nowhere|deep", "off") + pr_partition("p", "u_p") +
             instance("PARTIAL_RECONFIGURATION", "q") + instance("RESERVED_CORE", "s"));
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_for_valid_pr_partitions(*m_design, true));
    ASSERT_EQ(ids(log.all()), std::vector<unsigned>{18078});
    EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_WARNING);
    EXPECT_NE(log.all()[0].text.find("\"q\""), std::string::npos);

    // The post-synthesis twin checks off assignments too and reports every offender.
    log.clear();
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_pr_partitions_are_valid(*m_design));
    std::vector<std::string> texts;
    // The texts are cut just before the closing quote of the instance name, which is why the
    // expected strings end without one.
    for (const MSG_RECORD& record : log.with_id(18078))
        texts.push_back(record.text.substr(0, record.text.find("\" specified")));
    EXPECT_EQ(texts, (std::vector<std::string>{"The instance hierarchy \"nowhere|deep",
                                               "The instance hierarchy \"q", "The instance hierarchy \"s"}));
    EXPECT_EQ(log.size(), 3u);
}

// Among these cases only three PR siblings give the warning. Two siblings, nested partitions, or a
// reserved core in place of the third sibling stay silent. The rule returns true even when it
// warns.
TEST_F(KhdPrRules, MultiplePrWarningAtTheSynthesizedSnapshotOnly) {
    struct CASE {
        const char* name;
        std::string settings;
        bool warned;
    };
    const CASE cases[] = {
        {"3 PR against 1", pr_partition("a", "u_a") + pr_partition("b", "u_b") + pr_partition("c", "u_c"),
         true},
        {"2 against 1", pr_partition("a", "u_a") + pr_partition("b", "u_b"), false},
        {"2 against 2", pr_partition("a", "u_a") + pr_partition("a|b", "u_b"), false},
        {"1 against 2", partition("a", "u_a") + pr_partition("a|b", "u_b"), false},
        {"3 against 1 with a reserved core",
         pr_partition("a", "u_a") + pr_partition("b", "u_b") + cots_partition("c", "u_c"), false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        discover(c.settings);
        TK_MESSAGES log;
        // The same design is first checked at PLANNED, where nothing may be posted, so the log
        // needs no clearing before the second call.
        EXPECT_TRUE(KHD_CHECK_DESIGN::check_for_multiple_pr_partitions(KHD_SNAPSHOT::PLANNED, *m_design));
        EXPECT_EQ(log.size(), 0u);
        EXPECT_TRUE(KHD_CHECK_DESIGN::check_for_multiple_pr_partitions(KHD_SNAPSHOT::SYNTHESIZED, *m_design));
        EXPECT_EQ(ids(log.all()), c.warned ? std::vector<unsigned>{19270} : std::vector<unsigned>{});
        if (c.warned) {
            EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_WARNING);
        }
        m_helper.reset();
    }
}

// Without require_on an assignment merely has to exist, so "off" passes; with it the value has to
// be on, so "off" fails. No assignment fails either way.
TEST_F(KhdPrRules, RegionAssignmentMustExistAndSomeMustBeOn) {
    struct CASE {
        const char* value;  // nullptr: no assignment
        bool require_on;
        bool passes;
    };
    const CASE cases[] = {{"on", false, true},  {"on", true, true},      {"off", false, true},
                          {"off", true, false}, {nullptr, false, false}, {nullptr, true, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.value ? c.value : "missing") + (c.require_on ? " required on" : ""));
        discover(pr_partition("p", "u_p") +
                 (c.value ? instance("RESERVE_PLACE_REGION", "p", c.value) : std::string()));
        TK_MESSAGES log;
        // The case's flag is passed twice, once to require the value on and once to choose warning
        // over error. The table therefore does not cover the two settings separately.
        EXPECT_EQ(
            KHD_CHECK_DESIGN::check_pr_cots_partitions_have_bsr(
                c.require_on, *partition_named("u_p"), ACF_VARIABLE_TYPE_RESERVE_PLACE_REGION, c.require_on),
            c.passes);
        if (c.passes) {
            EXPECT_EQ(log.size(), 0u);
        } else {
            ASSERT_EQ(ids(log.all()), std::vector<unsigned>{20586});
            EXPECT_EQ(log.all()[0].type, c.require_on ? MSG_POST_TYPE_WARNING : MSG_POST_TYPE_ERROR);
            EXPECT_EQ(log.all()[0].text,
                      "The Partial Reconfiguration partition \"u_p\" does not have "
                      "RESERVE_PLACE_REGION assigned to it, or the assignment is turned off.");
        }
        m_helper.reset();
    }
}

// u_p has its place, route and reserve regions but CORE_ONLY_PLACE_REGION is off, which makes one
// message. u_r has only the core-only region, which makes three. The plain partition u_n is not
// checked.
TEST_F(KhdPrRules, EveryMissingRegionAssignmentOfEveryRecompilablePartitionIsReported) {
    discover(pr_partition("p", "u_p") + cots_partition("r", "u_r") + partition("n", "u_n") +
             instance("PLACE_REGION", "p", "X1_Y1_X2_Y2") + instance("ROUTE_REGION", "p", "X1_Y1_X2_Y2") +
             instance("RESERVE_PLACE_REGION", "p") + instance("CORE_ONLY_PLACE_REGION", "p", "off") +
             instance("CORE_ONLY_PLACE_REGION", "r"));
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_assignment_legality(*m_design, false));
    std::vector<std::string> texts;
    // Joins id and the start of the text, so that one comparison covers which region is reported,
    // for which partition and in which order.
    for (const MSG_RECORD& record : log.all())
        texts.push_back(std::to_string(record.id) + " " +
                        record.text.substr(0, record.text.find(" assigned")));
    EXPECT_EQ(texts,
              (std::vector<std::string>{
                  "20586 The Partial Reconfiguration partition \"u_p\" does not have CORE_ONLY_PLACE_REGION",
                  "20586 The Reserved Core partition \"u_r\" does not have PLACE_REGION",
                  "20586 The Reserved Core partition \"u_r\" does not have ROUTE_REGION",
                  "20586 The Reserved Core partition \"u_r\" does not have RESERVE_PLACE_REGION",
              }));
    TK_INI_SCOPE ini;
    ini.set_on("khd_skip_pr_region_check");
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_assignment_legality(*m_design, false));
}

// By default the mix is accepted, so the switch has to be turned off explicitly for the rule to
// act. A single partition with both kinds counts as mixed too, while an assignment of
// RESERVED_CORE that is off does not.
TEST_F(KhdPrRules, MixedPrAndReservedCorePartitionsFailOnlyWithTheSkipSwitchOff) {
    const std::string mixed = pr_partition("p", "u_p") + cots_partition("r", "u_r");
    const std::string both = pr_partition("p", "u_p") + instance("RESERVED_CORE", "p");
    const std::string off =
        pr_partition("p", "u_p") + partition("r", "u_r") + instance("RESERVED_CORE", "r", "off");
    discover(mixed);
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_for_exclusive_pr_or_cots_partitions(*m_design)) << "default INI";
    EXPECT_EQ(log.size(), 0u);
    TK_INI_SCOPE ini;
    ini.set_off("khd_skip_mixed_pr_cots_check");
    for (const auto& [settings, passes] :
         {std::pair{mixed, false}, std::pair{both, false}, std::pair{off, true}}) {
        // Comes first in the loop because a design is already loaded, from the check with default
        // settings or from the round before.
        m_helper.reset();
        discover(settings);
        log.clear();
        EXPECT_EQ(KHD_CHECK_DESIGN::check_for_exclusive_pr_or_cots_partitions(*m_design), passes) << settings;
        EXPECT_EQ(m_design->get_db_utils().check_for_exclusive_pr_or_cots_partitions(), passes) << settings;
        // The rule is called twice, directly and through the database utilities, and each failing
        // call posts 19533 once. That makes two entries.
        const std::vector<unsigned> expected =
            passes ? std::vector<unsigned>{} : std::vector<unsigned>{19533, 19533};
        EXPECT_EQ(ids(log.all()), expected);
        if (!passes) {
            EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_ERROR);
        }
    }
}

}  // namespace khd_check_pr_rules_test

namespace khd_check_pr_rules_test {

// The family decides which trait counts. Part 8 fails on families 15 and 50, where the device
// trait is read, yet passes on 28, where the family trait is. Part 4 has the device trait but
// fails on family 51 for want of the family one.
TEST_F(KhdPrRules, DeviceRuleFollowsDeviceTrait32ForBaseFamilies15And50AndFamilyTrait40Otherwise) {
    struct CASE {
        int part;
        int base_family;
        bool supported;
        bool posts;
    };
    // Catalogue part 8 lies on a device without trait 32, parts 1 and 4 on devices with it; family 51 lacks
    // trait 40, families 15, 28 and 50 have it.
    const CASE cases[] = {
        {8, 15, false, true},  {1, 15, true, false},  {1, 50, true, false},     {8, 50, false, true},
        {8, 28, true, false},  {4, 51, false, true},  {4096, 28, false, false}, {4, 0, false, false},
        {4, 72, false, false}, {0, 28, false, false},
    };
    // One design serves all the rows, because what varies is the chip entry passed to the rule.
    discover(pr_partition("p", "u_p"));
    give_top_names({{"p", k_pr}});
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.part) + " on base family " + std::to_string(c.base_family));
        CDB_CHIP_DB_ENTRY chip;
        chip.set_part_enum(static_cast<DEV_PART_ENUM>(c.part));
        chip.set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(c.base_family));
        TK_MESSAGES log;
        EXPECT_EQ(KHD_CHECK_DESIGN::check_pr_device_support(*m_design, &chip, true), c.supported);
        ASSERT_EQ(log.size(), c.posts ? 1u : 0u);
        if (c.posts) {
            EXPECT_EQ(log.all()[0].id, 18615u);
            EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_WARNING);
            EXPECT_EQ(log.all()[0].text, "The current device (" + dstr_get_user_string(chip.get_part_enum()) +
                                             ") does not support partial reconfiguration.");
        }
    }
    // Without a chip entry the rule passes, even though the design has a PR partition.
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_pr_device_support(*m_design, nullptr, false));
}

// Part 8 on base family 15 is the pair refused in the previous table. It passes here because the
// only partition below the top is a reserved core.
TEST_F(KhdPrRules, DeviceRulePassesWithoutAPrPartitionBelowTheTop) {
    discover(cots_partition("r", "u_r"));
    give_top_names({{"r", k_cots}});
    CDB_CHIP_DB_ENTRY chip;
    chip.set_part_enum(static_cast<DEV_PART_ENUM>(8));
    chip.set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(15));
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_pr_device_support(*m_design, &chip, false));
    EXPECT_EQ(log.size(), 0u);
}

// Part 4 needs the POF id to be on, and an assignment that is off counts as none. Part 8 is exempt
// unless every_part is set. The outer loop shows that having a PR partition makes no difference.
TEST_F(KhdPrRules, PofIdMustBeOnForPartsWithTrait53WithOrWithoutPr) {
    struct CASE {
        int part;
        const char* pof_id;  // nullptr: no assignment
        bool every_part;
        bool passes;
    };
    const CASE cases[] = {
        {4, nullptr, false, false}, {4, "off", false, false},  {4, "on", false, true},
        {8, nullptr, false, true},  {8, nullptr, true, false}, {8, "on", true, true},
    };
    for (const bool with_pr : {false, true}) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::to_string(c.part) + (c.pof_id ? c.pof_id : " missing") +
                         (with_pr ? " PR" : ""));
            discover((with_pr ? pr_partition("p", "u_p") : std::string()) +
                     (c.pof_id ? global("ENABLE_PR_POF_ID", c.pof_id) : std::string()));
            // The rule finds the part through the flat state here, so the chip goes in as a model
            // and not as an argument. The part is set before the rule runs.
            CDB_CHIP_KDB_MODEL* chip =
                KHD_TEST::create_chip_db_model(vlnv("_flat"), static_cast<DEV_FAMILY_ENUM>(28));
            chip->get_chip_db()->set_part_enum(static_cast<DEV_PART_ENUM>(c.part));
            m_design->get_flat().get_kdb_state()->put_model(chip);
            TK_MESSAGES log;
            EXPECT_EQ(KHD_CHECK_DESIGN::check_project_enables_pr_pof_id(*m_design, c.every_part), c.passes);
            EXPECT_EQ(ids(log.all()), c.passes ? std::vector<unsigned>{} : std::vector<unsigned>{21862});
            m_helper.reset();
        }
    }
}

}  // namespace khd_check_pr_rules_test

namespace khd_check_pr_rules_test {

// Netlists handed to partitions: each on a settings namespace of its own whose root carries the
// partition's kind, as the partition's loaded state has it.
class KhdPrNetlistRules : public KhdPrRules {
  protected:
    void TearDown() override {
        // The base class goes first: the netlists handed to the partitions hold plain pointers to
        // these namespaces, so the namespaces have to be the last to go.
        KhdPrRules::TearDown();
        m_namespaces.clear();
    }
    // Plain pointers for filling a netlist after it has been handed over. They own nothing and are
    // valid while the design and m_namespaces are.
    struct NETLIST_OF {
        HDB_NAMESPACE* ns;
        CDB_ATOM_NETLIST* netlist;
    };
    // Call it after discover(), with the name of a discovered partition. The kind is set on the
    // root of the new namespace, separately from what the settings say.
    NETLIST_OF give_netlist(const std::string& partition_name, ACF_VARIABLE_TYPE_ENUM kind) {
        KHD_PARTITION* partition = partition_named(partition_name);
        m_namespaces.push_back(HDB_NAMESPACE::create("top", partition_name));
        HDB_NAMESPACE* ns = m_namespaces.back().get();
        ns->set_option(*ns->get_root(), kind, "on");
        auto netlist = std::make_unique<CDB_ATOM_NETLIST>();
        netlist->set_namespace(ns);
        // Taken before the netlist is moved into its model, because the unique_ptr is empty
        // afterwards.
        CDB_ATOM_NETLIST* raw = netlist.get();
        KDB_PATH path(partition->get_vlnv());
        path.set_snapshot("synthesized");
        path.set_model("netlist");
        partition->get_state(KHD_PARTITION::s_unspecified)
            .get_kdb_state()
            ->put_model(new CDB_ATOM_KDB_MODEL(path, std::move(netlist)));
        return {ns, raw};
    }
    // Names the atom as a child of the namespace's root, so that its name belongs to the same
    // namespace as the netlist.
    static CDB_ATOM_NODE* add_atom(const NETLIST_OF& n, CDB_ATOM_NODE* atom, const std::string& name) {
        n.netlist->add_node(atom);
        atom->set_instance_name(n.ns->get_root()->create_child(name));
        return atom;
    }
    static void add_unused_input(const NETLIST_OF& n, const std::string& name) {
        // Uses the number of nodes already present as the port index, so ports added one after
        // another get different indices. Nothing is connected to the port, which is what makes it
        // dangling.
        const int index = static_cast<int>(n.netlist->local_nodes().size());
        add_atom(n, CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, index), name);
    }

    // Owns the namespaces that the netlists refer to. The vector may grow freely, since the
    // namespaces themselves stay where they are.
    std::vector<std::unique_ptr<HDB_NAMESPACE>> m_namespaces;
};

// There are 7 + 5 = 12 dangling inputs but only ten are listed, followed by an ellipsis, which
// makes 11 sub-messages.
TEST_F(KhdPrNetlistRules, TwelveDanglingInputsGiveOneWarningWithTenPortsAndAnEllipsis) {
    discover(pr_partition("a", "u_a") + pr_partition("b", "u_b") + partition("c", "u_c"));
    const NETLIST_OF a = give_netlist("u_a", k_pr);
    const NETLIST_OF b = give_netlist("u_b", k_pr);
    for (int i = 0; i < 7; ++i)
        add_unused_input(a, "in" + std::to_string(i));
    for (int i = 0; i < 5; ++i)
        add_unused_input(b, "in" + std::to_string(i));
    msg_clear_debug_lines();
    TK_MESSAGES log;
    KHD_CHECK_DESIGN::check_for_dangling_pr_input_ports(*m_design);
    ASSERT_EQ(ids(log.all()), std::vector<unsigned>{20727});
    const MSG_RECORD warning = log.all()[0];
    EXPECT_EQ(warning.type, MSG_POST_TYPE_WARNING);
    ASSERT_EQ(warning.subs.size(), 11u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(warning.subs[i].id, 20728u);
    EXPECT_EQ(warning.subs[0].text, "The input port in0 is dangling on partition u_a.");
    // The seven ports of u_a take places 0 to 6, so places 7 to 9 hold in0, in1 and in2 of u_b.
    EXPECT_EQ(warning.subs[9].text, "The input port in2 is dangling on partition u_b.");
    EXPECT_EQ(warning.subs[10].id, 20186u);
    EXPECT_EQ(warning.subs[10].text, "....");
    size_t dangling_lines = 0;
    // The debug output is not cut short: it has one line for each of the 12 ports. A line that
    // meets all three conditions adds 1 to the count.
    for (const auto& line : msg_debug_lines())
        dangling_lines += line.tag == "KHD" && line.level == 2 && line.text.rfind("Dangling port ", 0) == 0;
    EXPECT_EQ(dangling_lines, 12u);
}

// A PR partition with an empty netlist has no input to report, so even the enclosing warning must
// stay away.
TEST_F(KhdPrNetlistRules, NoDanglingInputNoWarning) {
    discover(pr_partition("a", "u_a"));
    give_netlist("u_a", k_pr);
    TK_MESSAGES log;
    KHD_CHECK_DESIGN::check_for_dangling_pr_input_ports(*m_design);
    EXPECT_EQ(log.size(), 0u);
}

// Both partitions get the same three registers, two with the option and one without. Only the two
// in the PR partition are reported, one warning each, and the rule still returns true.
TEST_F(KhdPrNetlistRules, PowerUpLevelWarnsPerRegisterOfPrPartitionsButNotOfReservedCores) {
    discover(pr_partition("a", "u_a") + cots_partition("r", "u_r"));
    const NETLIST_OF a = give_netlist("u_a", k_pr);
    const NETLIST_OF r = give_netlist("u_r", k_cots);
    for (const NETLIST_OF* n : {&a, &r}) {
        for (const char* name : {"reg1", "reg2", "plain"}) {
            CDB_ATOM_NODE* reg = add_atom(*n, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF), name);
            // Leaves "plain" without the option, to show that the warning depends on it and not on
            // being a register.
            if (std::string(name) != "plain")
                n->ns->set_option(*reg->get_instance_name(), static_cast<ACF_VARIABLE_TYPE_ENUM>(421),
                                  "HIGH");
        }
    }
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_power_up_level_in_pr_partitions(*m_design));
    std::vector<std::string> texts;
    for (const MSG_RECORD& record : log.with_id(19519))
        texts.push_back(record.text.substr(0, record.text.find(", is ignored")));
    const std::string in_a =
        "\", in reconfigurable partition \"" + partition_named("u_a")->get_hpath() + "\"";
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "The instance assignment \"POWER_UP_LEVEL\" on register \"reg1" + in_a,
                         "The instance assignment \"POWER_UP_LEVEL\" on register \"reg2" + in_a,
                     }));
    EXPECT_EQ(log.size(), 2u);
}

}  // namespace khd_check_pr_rules_test

namespace khd_check_pr_rules_test {

// The limit of ten applies to the whole message, not to each partition. u_a comes first with its 7
// PLLs, which leaves room for 3 of the 8 pads in u_b.
TEST_F(KhdPrNetlistRules, PeripheryAtomsOfPrAndReservedCorePartitionsAreListedTenAtATime) {
    discover(pr_partition("b", "u_b") + cots_partition("a", "u_a") + partition("c", "u_c"));
    const NETLIST_OF b = give_netlist("u_b", k_pr);
    const NETLIST_OF a = give_netlist("u_a", k_cots);
    for (const NETLIST_OF* n : {&b, &a}) {
        // Core atoms and hierarchy never count.
        add_atom(*n, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF), "reg");
        add_atom(*n, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB), "lut");
        add_unused_input(*n, "port");
    }
    for (int i = 0; i < 8; ++i)
        add_atom(b, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IO_PAD), "pad" + std::to_string(i));
    for (int i = 0; i < 7; ++i)
        add_atom(a, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IOPLL), "pll" + std::to_string(i));
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_pr_reserved_core_periphery_ip(*m_design, false));
    ASSERT_EQ(ids(log.all()), std::vector<unsigned>{18549});
    const MSG_RECORD error = log.all()[0];
    EXPECT_EQ(error.type, MSG_POST_TYPE_ERROR);
    // The partitions are named in the design's order, u_a before u_b, although the settings
    // declare u_b first.
    const std::string names =
        "\"" + partition_named("u_a")->get_hpath() + "\", \"" + partition_named("u_b")->get_hpath() + "\"";
    EXPECT_EQ(
        error.text,
        "The following partial reconfiguration or Reserved Core partitions contain periphery IP: " + names +
            ". Modify your design to ensure that no partial reconfiguration or Reserved Core partitions "
            "contain periphery logic. Specifically, the periphery IP instances listed below cannot be in any "
            "partial reconfiguration or Reserved Core partitions (only the first 10 are shown):");
    // In the design's partition order, u_a first.
    std::vector<std::string> expected_subs;
    for (int i = 0; i < 7; ++i)
        expected_subs.push_back("pll" + std::to_string(i) + ".");
    for (int i = 0; i < 3; ++i)
        expected_subs.push_back("pad" + std::to_string(i) + ".");
    EXPECT_EQ(sub_texts(error), expected_subs);
    for (const MSG_RECORD& sub : error.subs)
        EXPECT_EQ(sub.id, 19739u);

    log.clear();
    // The flag changes the type of the message only: the rule still returns false.
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_pr_reserved_core_periphery_ip(*m_design, true));
    EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_WARNING);
}

// A register, a DSP and a boundary port are not periphery, so a PR partition holding just these
// passes silently.
TEST_F(KhdPrNetlistRules, CoreAndHierarchicalAtomsAreNoPeripheryIp) {
    discover(pr_partition("b", "u_b") + partition("c", "u_c"));
    const NETLIST_OF b = give_netlist("u_b", k_pr);
    add_atom(b, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF), "reg");
    add_atom(b, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_DSP), "dsp");
    add_unused_input(b, "port");
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_pr_reserved_core_periphery_ip(*m_design, false));
    EXPECT_EQ(log.size(), 0u);
}

}  // namespace khd_check_pr_rules_test

namespace khd_check_pr_rules_test {

TEST_F(KhdPrRules, AnOnAssignmentWhoseTargetIsNoInstanceCannotBeFound) {
    // Two PR assignments are on without a partition behind them. For "ghost" the instance is
    // renamed as well, so the lookup by path fails, whereas "q" can still be found.
    discover(pr_partition("p", "u_p") + instance("PARTIAL_RECONFIGURATION", "ghost") +
             instance("PARTIAL_RECONFIGURATION", "q"));
    // The instance the assignment was made on no longer answers to its path.
    iname("ghost")->set_hpath_name(HDB_HPATH_FORMAT_0, "renamed");
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_for_valid_pr_partitions(*m_design, false));
    // A target that cannot be found has its own id, 18552, in place of the 18078 for an instance
    // that is no partition. The rule stops there, so "q" is not reported in this call.
    ASSERT_EQ(ids(log.all()), std::vector<unsigned>{18552});
    EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(log.all()[0].text,
              "The instance hierarchy \"ghost\" specified in the PARTIAL_RECONFIGURATION assignment cannot "
              "be found. "
              "Specify a valid name that refers to an instance hierarchy.");
    // After synthesis an unknown target reads as no partition, and every offender is reported.
    log.clear();
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_pr_partitions_are_valid(*m_design));
    EXPECT_EQ(ids(log.all()), (std::vector<unsigned>{18078, 18078}));
}

}  // namespace khd_check_pr_rules_test
