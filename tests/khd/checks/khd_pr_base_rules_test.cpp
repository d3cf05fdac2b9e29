/*
 * Tests the design checks for a PR flow that builds on an earlier compile: where entity rebinding
 * may be set and whether it took effect, which partitions may come from a final snapshot, and
 * whether the global settings still match the recorded base. The first fixture marks partitions as
 * PR or imported; a later one adds a base settings model to the top partition and a device to the
 * flat block. State is prepared first, then the check runs under a message collector, and debug
 * lines are read as well where they matter. Tests that change a configuration switch do so in a
 * child process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "khd_check_design.h"
#include "khd_check_design_sys.h"
#include "khd_state_sys.h"
#include "khd_utils_design.h"
#include "store_kdb.h"
#include "testkit.h"

namespace khd_pr_base_rules_test {

constexpr unsigned INVALID_TARGET = 20292;
constexpr unsigned INVALID_REBINDING = 20324;
constexpr unsigned PRESERVE_PR_IN_BASE = 20799;

class KhdPrBaseRules : public KHD_UTILS_DESIGN {
  protected:
    // Sets the option in whichever namespace owns the instance, so the helper works for b, nested
    // in a, as well as for a directly under the root.
    void make_pr(KHD_PARTITION& partition) {
        partition.get_instance_name()->get_namespace()->set_option(
            *partition.get_instance_name(), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
    }
    static void set_imported(KHD_PARTITION& partition, bool imported = true) {
        partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->set_imported(imported);
    }
    static std::vector<std::string> texts(const std::vector<MSG_RECORD>& records) {
        std::vector<std::string> result;
        for (const MSG_RECORD& record : records)
            result.push_back(record.text);
        return result;
    }
    static std::string invalid_rebinding(const std::string& target) {
        return "Instance \"" + target +
               "\" cannot be set as Entity Re-binding. The Entity Re-binding assignment is only valid for "
               "instances "
               "that exist on Partial Reconfiguration or Reuse Core Partitions imported with the "
               "KDB_FILE_PARTITION assignment.";
    }
};

// The four targets fail for different reasons: plain has an instance but no partition, a is PR but
// its parent is not imported, a|b is itself imported but its parent is not, and c is not PR.
TEST_F(KhdPrBaseRules, RebindingTargetsMustBePrPartitionsBelowAnImportedParent) {
    build_tree(
        "set_instance_assignment -name ENTITY_REBINDING e_plain -to plain\n"
        "set_instance_assignment -name ENTITY_REBINDING e_a -to a\n"
        "set_instance_assignment -name ENTITY_REBINDING e_b -to \"a|b\"\n"
        "set_instance_assignment -name ENTITY_REBINDING e_c -to c\n");
    m_root->get_hdb().get_root()->create_child("plain");
    make_pr(*m_a);
    make_pr(*m_b);
    set_imported(*m_b);  // its parent a is not imported, and b itself is

    TK_MESSAGES messages;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_entity_rebinding_targets(*m_design));
    // The auto makes a copy, so posted[0].text can still be used in the second comparison after
    // messages.clear().
    auto posted = messages.all();
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].id, INVALID_TARGET);
    EXPECT_EQ(posted[0].type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(
        posted[0].text,
        "The instance hierarchy path \"plain\" specified by a \"ENTITY_REBINDING\" assignment does not match "
        "any partition in the design. Specify a valid partition hierarchy path for this assignment.");
    EXPECT_EQ(
        texts({posted.begin() + 1, posted.end()}),
        (std::vector<std::string>{invalid_rebinding("a"), invalid_rebinding("a|b"), invalid_rebinding("c")}));
    for (size_t i = 1; i < posted.size(); ++i)
        EXPECT_EQ(posted[i].id, INVALID_REBINDING);

    // A PR partition under an imported parent is accepted.
    set_imported(*m_root);
    messages.clear();
    // Importing the root frees a and nothing else. The parent of a|b is a, still not imported, and
    // c is still no PR partition, so three errors remain and the result stays false.
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_entity_rebinding_targets(*m_design));
    EXPECT_EQ(texts(messages.all()),
              (std::vector<std::string>{posted[0].text, invalid_rebinding("a|b"), invalid_rebinding("c")}));
}

TEST_F(KhdPrBaseRules, RebindingTargetsPassWithoutAssignmentsAndForAcceptedOnes) {
    build_tree("set_instance_assignment -name ENTITY_REBINDING e_a -to a\n");
    TK_MESSAGES messages;
    make_pr(*m_a);
    set_imported(*m_root);
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_entity_rebinding_targets(*m_design));
    EXPECT_EQ(messages.size(), 0u);
}

// Rebinding counts as applied when the instance's source component carries the assigned entity
// name with the same case: e_a passes, E_A fails.
TEST_F(KhdPrBaseRules, AppliedRebindingComparesTheEntityCaseSensitively) {
    build_tree("set_instance_assignment -name ENTITY_REBINDING e_a -to a\n");
    HDB_NAMESPACE& names = m_root->get_hdb();
    HDB_INSTANCE_NAME* a = m_a->get_instance_name();
    a->set_source_component(names.create_source_component("e_a"));
    TK_MESSAGES messages;
    msg_clear_debug_lines();
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_entity_rebind_correctly_applied(*m_design));

    a->set_source_component(names.create_source_component("E_A"));
    // Cleared between the two calls so that the lines counted below come from the failing call
    // alone. The failure shows in the debug lines and the return value, with no message posted.
    msg_clear_debug_lines();
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_entity_rebind_correctly_applied(*m_design));
    EXPECT_EQ(messages.size(), 0u);
    const auto lines = msg_debug_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "KHD_CHECK_DESIGN::check_entity_rebind_correctly_applied");
    EXPECT_EQ(
        lines[1].text,
        "KHD_CHECK_DESIGN found entity_rebind \"e_a\" assignment not applied to partition a (current entity "
        "= E_A)");
}

// Three cases in one tree: a is preserved at final, b at synthesized, which is not too late, and c
// has no PRESERVE but is imported with a final first snapshot.
TEST_F(KhdPrBaseRules, OnlyTheRootMayComeFromAFinalCompileInAPrDesign) {
    build_tree(
        "set_instance_assignment -name PRESERVE final -to a\n"
        "set_instance_assignment -name KDB_FILE_PARTITION a.kdb -to a\n"
        "set_instance_assignment -name PRESERVE synthesized -to \"a|b\"\n"
        "set_instance_assignment -name KDB_FILE_PARTITION c.kdb -to c\n");
    m_design->record_first_snapshot(*m_c, KHD_SNAPSHOT::FINALIZED);
    // a is preserved and imported at "final": reported once, as preserved.
    m_design->record_first_snapshot(*m_a, KHD_SNAPSHOT::FINALIZED);
    TK_MESSAGES messages;
    // No PR partition: nothing is looked at.
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_preserve_pr_in_pr_base(*m_design));
    EXPECT_EQ(messages.size(), 0u);

    // Making b a PR partition switches the rule on for a and c, which are not PR themselves.
    make_pr(*m_b);
    EXPECT_TRUE(KHD_CHECK_DESIGN::is_preserved_at_final(*m_a));
    EXPECT_FALSE(KHD_CHECK_DESIGN::is_preserved_at_final(*m_b));
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_preserve_pr_in_pr_base(*m_design));
    const auto posted = messages.with_id(PRESERVE_PR_IN_BASE);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(messages.size(), 2u);
    const std::string a_name = m_a->get_partition_name();
    const std::string c_name = m_c->get_partition_name();
    EXPECT_EQ(posted[0].text,
              "Cannot preserve partition \"" + a_name +
                  "\" with a snapshot later than Synthesized when the root partition is not imported "
                  "with a Final snapshot.");
    EXPECT_EQ(posted[1].text,
              "Cannot import partition \"" + c_name +
                  "\" with a snapshot later than Synthesized when the root partition is not imported "
                  "with a Final snapshot.");
}

class KhdPrBaseRootFinal : public KhdPrBaseRules {};

// Preserving a at final in a PR design is an error in the test above. A root that is itself at
// final, by PRESERVE in the first round or by import in the second, lifts it.
TEST_F(KhdPrBaseRootFinal, ARootPreservedOrImportedAtFinalLetsTheOthersBe) {
    for (const char* root_line : {"set_instance_assignment -name PRESERVE final -to \"|\"\n",
                                  "set_instance_assignment -name KDB_FILE_PARTITION root.kdb -to \"|\"\n"}) {
        SCOPED_TRACE(root_line);
        build_tree(std::string(root_line) + "set_instance_assignment -name PRESERVE final -to a\n");
        make_pr(*m_b);
        m_design->record_first_snapshot(*m_root, KHD_SNAPSHOT::FINALIZED);
        TK_MESSAGES messages;
        EXPECT_TRUE(KHD_CHECK_DESIGN::check_preserve_pr_in_pr_base(*m_design));
        EXPECT_EQ(messages.size(), 0u);
        // Rebuilds the fixture by hand so the second round starts from a fresh design. The extra
        // SetUp() pairs with the TearDown() that gtest runs after the test body; without it the
        // fixture would be torn down twice in a row.
        TearDown();
        SetUp();
    }
}

// ---- The base assignments of a PR implementation.

class KhdBaseAssignments : public KhdPrBaseRules {
  protected:
    // A "base_assignments" settings model on the top partition's state, its chip on the part.
    HDB_NAMESPACE* add_base(const std::string& part) {
        // The path name and the model name together are the place where the check looks for the
        // base; its error text spells it root_partition/base_assignments.hdb.
        KDB_PATH path(vlnv("root_partition"));
        path.set_model("base_assignments");
        HDB_MODEL* model = KHD_TEST::create_hdb_model(path);
        m_root->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->put_model(model);
        HDB_NAMESPACE* ns = model->get_namespace();
        ns->create_chip(part, 0)->set_device(part);
        // This is the model's own namespace, not a copy, so options that a test sets on it later
        // are what the check reads.
        return ns;
    }
    void set_flat_part(const std::string& part) {
        HDB_NAMESPACE& current = m_design->get_flat().get_hdb();
        // Reuses a chip that is already there, because one test calls this twice to change the
        // device. The chip then keeps the name it was created with and just its device changes.
        HDB_CHIP* chip = current.get_chip() != nullptr ? current.get_chip() : current.create_chip(part, 0);
        chip->set_device(part);
    }
    static std::string read(const char* file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// A missing base is accepted without PR, and also with PR while the root's first snapshot is
// synthesized. With PR and a finalized root it is an internal error. The steps add one condition
// at a time, so the last call shows that the final snapshot makes the difference.
TEST_F(KhdBaseAssignments, NoBaseModelPassesUnlessAPrDesignStartedAtFinal) {
    build_tree();
    TK_MESSAGES messages;
    EXPECT_EQ(KHD_CHECK_DESIGN::get_base_assignments_model(*m_design), nullptr);
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_for_base_assignment_changes(*m_design));
    make_pr(*m_b);
    m_design->record_first_snapshot(*m_root, KHD_SNAPSHOT::SYNTHESIZED);
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_for_base_assignment_changes(*m_design));
    EXPECT_EQ(messages.size(), 0u);

    m_design->record_first_snapshot(*m_root, KHD_SNAPSHOT::FINALIZED);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_CHECK_DESIGN::check_for_base_assignment_changes(*m_design)),
              "PR base assignments model (root_partition/base_assignments.hdb) missing!");
}

TEST_F(KhdBaseAssignments, TheBaseIsTheTopPartitionsSettingsModelOfThatName) {
    build_tree();
    HDB_NAMESPACE* base = add_base("P1");
    EXPECT_EQ(KHD_CHECK_DESIGN::get_base_assignments_namespace(*m_design), base);
    set_flat_part("P1");
    m_design->record_first_snapshot(*m_root, KHD_SNAPSHOT::FINALIZED);
    make_pr(*m_b);
    TK_MESSAGES messages;
    // Cleared first so that a line left by an earlier call cannot satisfy the search below, which
    // accepts the announcement at any position.
    msg_clear_debug_lines();
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_for_base_assignment_changes(*m_design));
    EXPECT_EQ(messages.size(), 0u);
    bool announced = false;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        announced = announced || line.text == "KHD_DATABASE: To perform base assignment check => 1";
    EXPECT_TRUE(announced);
}

TEST_F(KhdBaseAssignments, CriticalDifferencesFailAndImportantOnesWarn) {
    build_tree();
    HDB_NAMESPACE& current = m_design->get_flat().get_hdb();
    HDB_NAMESPACE* base = add_base("P1");
    const auto var = [](int v) { return static_cast<ACF_VARIABLE_TYPE_ENUM>(v); };
    // The expected return and the expected message are separate fields because a difference in an
    // important variable warns and still passes, as "a" against "b" does for 146.
    struct CASE {
        int variable;
        const char* current;  // nullptr: absent
        const char* base;
        bool passes;
        unsigned id;  // 0: nothing posted
    };
    // Variables the settings library knows: 386 critical, 146 important.
    const CASE cases[] = {
        {386, nullptr, nullptr, true, 0},   {386, "On", "ON", true, 0},
        {386, "On", "Off", false, 18500},   {386, "On", nullptr, false, 18500},
        {386, nullptr, "On", false, 18500}, {146, "a", "b", true, 18502},
        {146, "a", "A", true, 0},
    };
    // Values compare without regard to case, so On against ON and a against A post nothing. For
    // 386 a value present on one side only is a difference just like On against Off, while absent
    // on both sides is a match.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.variable);
        const HDB_OPTION* current_option = nullptr;
        const HDB_OPTION* base_option = nullptr;
        // The namespaces outlive the round, so the variable is removed on both sides first. The
        // option pointers are declared inside the loop for the same reason: one kept from an
        // earlier round could point to a removed option.
        current.remove_option(*current.get_root(), var(c.variable));
        base->remove_option(*base->get_root(), var(c.variable));
        if (c.current != nullptr) {
            current.set_option(*current.get_root(), var(c.variable), c.current);
            current_option = current.find_option(*current.get_root(), var(c.variable));
        }
        if (c.base != nullptr) {
            base->set_option(*base->get_root(), var(c.variable), c.base);
            base_option = base->find_option(*base->get_root(), var(c.variable));
        }
        TK_MESSAGES messages;
        EXPECT_EQ(KHD_CHECK_DESIGN::compare_global_assignment_with_base(
                      current_option, base_option, var(c.variable), c.variable == 146 ? 0 : 1),
                  c.passes);
        const auto posted = messages.all();
        ASSERT_EQ(posted.size(), c.id == 0 ? 0u : 1u);
        if (c.id != 0) {
            EXPECT_EQ(posted[0].id, c.id);
        }
    }
    // The whole table reads the namespaces' global options.
    for (HDB_NAMESPACE* ns : {&current, base}) {
        // These are assignments turned into options of the namespace, unlike the root-instance
        // options set in the loop. The fifth row left "On" for 386 on the base's root instance,
        // yet the message below quotes "Off", so the value comes from the assignment made here.
        HDB_CREATE_ASGN_INFO info;
        info.variable = var(386);
        info.value = ns == base ? "Off" : "On";
        ns->create_assignment(info)->create_option(ns);
    }
    TK_MESSAGES messages;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_global_assignments_match_base(&current, base));
    const auto posted = messages.with_id(18500);
    ASSERT_EQ(posted.size(), 1u);
    const std::string name = acf_get_variable_user_name(var(386));
    EXPECT_EQ(posted[0].text,
              "The " + name +
                  " assignment in the current design does not match the base design (assignment in "
                  "current design = \"On\", assignment in base design = \"Off\").");
}

// Device texts are matched without regard to case, so VT6_PART1 and vt6_part1 are one part. The
// error still quotes both texts as they were set, which is why the base appears there in lower
// case.
TEST_F(KhdBaseAssignments, DeviceTextsNamingOnePartPassAndDifferentPartsFail) {
    build_tree();
    HDB_NAMESPACE& current = m_design->get_flat().get_hdb();
    set_flat_part("VT6_PART1");
    HDB_NAMESPACE* base = add_base("vt6_part1");
    TK_MESSAGES messages;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_device_matches_base(&current, base));
    EXPECT_EQ(messages.size(), 0u);

    set_flat_part("PLX7205M31C3S2QRT");
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_device_matches_base(&current, base));
    const auto posted = messages.with_id(18501);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].text,
              "The current device (\"PLX7205M31C3S2QRT\") does not match the device used in the base design "
              "(\"vt6_part1\").");
    // The whole comparison fails with it.
    messages.clear();
    EXPECT_FALSE(KHD_CHECK_DESIGN::verify_global_assignments_against_base(&current, base));
    EXPECT_EQ(messages.count(18501), 1u);
}

// A PR partition, a finalized root and no base model give an internal error while the check is on.
// Here the call must return true and leave no debug line, which shows that it stops at the switch.
TEST_F(KhdBaseAssignments, SwitchedOffTheCheckReadsNoModel) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so the switched-off setting does not reach the other
    // tests. The child reports through its exit code, 0 when both conditions hold, and _exit()
    // ends it without running static destructors or atexit handlers.
    EXPECT_EXIT(
        {
            build_tree();
            cfg_set_off("khd_compare_global_assignments_for_pr");
            make_pr(*m_b);
            m_design->record_first_snapshot(*m_root, KHD_SNAPSHOT::FINALIZED);
            msg_clear_debug_lines();
            const bool ok = KHD_CHECK_DESIGN::check_for_base_assignment_changes(*m_design);
            _exit(ok && msg_debug_lines().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The base file is checked for layout: it ends in } with no newline after it, indents with tabs
// and has children before library. The current file is checked for content by parsing it back and
// comparing it with debug_dump(). No partition is made PR here, so the dump does not depend on
// one.
TEST_F(KhdBaseAssignments, TheDumpSwitchWritesBothNamespacesSortedWithTabs) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A file that was not written reads as empty text, which gives exit code 1. The tests for
    // empty text come first in the condition because back() must not be called on an empty string.
    EXPECT_EXIT(
        {
            build_tree();
            cfg_set_on("khd_dump_namespaces_for_pr_assignment_diff");
            add_base("P1");
            set_flat_part("P1");
            const bool ok = KHD_CHECK_DESIGN::check_for_base_assignment_changes(*m_design);
            const std::string base_text = read("khd_debug.base_namespace_for_pr_assignment_diff.json");
            const std::string current_text = read("khd_debug.current_namespace_for_pr_assignment_diff.json");
            const bool written =
                !base_text.empty() && !current_text.empty() && base_text.back() == '}' &&
                base_text.find("\n\t\"") != std::string::npos &&
                nlohmann::json::parse(current_text) == m_design->get_flat().get_hdb().debug_dump() &&
                base_text.find("\"children\"") < base_text.find("\"library\"");
            _exit(ok && written ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace khd_pr_base_rules_test
