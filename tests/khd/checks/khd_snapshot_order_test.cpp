/*
 * Tests design checks that read the snapshots at which partitions are preserved, their interface
 * descriptions, or both. Each test builds one tree (root with children a and c, and b below a),
 * sets its state, runs one check and compares the verdict and the posted messages. The rows of a
 * table share that tree, so what one row sets stays until a later row sets it again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/khd_check_database_state.h"
#include "core_fstr.h"
#include "core_gen.h"
#include "khd_partition_sys.h"
#include "khd_utils_design.h"
#include "store_hdb.h"
#include "testkit.h"

namespace khd_snapshot_order_test {

using S = KHD_SNAPSHOT;
constexpr int E = MSG_POST_TYPE_ERROR;
constexpr int W = MSG_POST_TYPE_WARNING;
constexpr auto k_interface = static_cast<ACF_VARIABLE_TYPE_ENUM>(1900);

class KhdSnapshotOrder : public KHD_UTILS_DESIGN {
  protected:
    // The executable and the command line do not belong to the fixture's design, so a value left
    // by one test would reach the next one in the same process.
    void TearDown() override {
        fstr_set_module_enum(FSTR_EXECUTABLE_SH);
        gen_set_command_line("");
        KHD_UTILS_DESIGN::TearDown();
    }
    // First snapshots of root, a, b (below a) and c.
    void first(S root, S a, S b, S c) {
        m_design->record_first_snapshot(*m_root, root);
        m_design->record_first_snapshot(*m_a, a);
        m_design->record_first_snapshot(*m_b, b);
        m_design->record_first_snapshot(*m_c, c);
    }
    void imported(bool on) { m_design->get_flat().get_kdb_state()->set_imported(on); }
    static void describe(KHD_PARTITION& partition, const std::string& json) {
        HDB_INSTANCE_NAME* iname = partition.get_instance_name();
        iname->get_namespace()->set_option(*iname, k_interface, json);
    }
    static void tap(KHD_PARTITION& partition) {
        describe(partition, R"({"types": ["clock", "post_fit_tap"]})");
    }
    // Reduces the messages to id and type, in posting order. The type has to be kept because the
    // same id is posted as an error or as a warning.
    static std::vector<std::pair<unsigned, int>> posted(const TK_MESSAGES& messages) {
        std::vector<std::pair<unsigned, int>> result;
        for (const MSG_RECORD& record : messages.all())
            result.emplace_back(record.id, record.type);
        return result;
    }
};

}  // namespace khd_snapshot_order_test
using namespace khd_snapshot_order_test;

TEST_F(KhdSnapshotOrder, ImportedFinalDesignIsNotRecompiled) {
    build_tree();
    struct CASE {
        const char* what;
        bool imported;
        S b_first;
        S snapshot;
        bool as_warning;
        bool ok;
        std::vector<std::pair<unsigned, int>> posted;
    };
    // The first row fails, and each later row changes one input of it. With b at SYNTHESIZED in
    // place of FINALIZED nothing is posted, so one partition that is not final is enough to pass.
    // Four final partitions give one message, not four.
    const CASE cases[] = {
        {"all final", true, S::FINALIZED, S::SYNTHESIZED, false, false, {{20634, E}}},
        {"all final, as a warning: passes", true, S::FINALIZED, S::SYNTHESIZED, true, true, {{20634, W}}},
        {"one partition from synthesized", true, S::SYNTHESIZED, S::SYNTHESIZED, false, true, {}},
        {"another snapshot under check", true, S::FINALIZED, S::PLACED, false, true, {}},
        {"not imported", false, S::FINALIZED, S::SYNTHESIZED, false, true, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        imported(c.imported);
        first(S::FINALIZED, S::FINALIZED, c.b_first, S::FINALIZED);
        TK_MESSAGES messages;
        EXPECT_EQ(KHD_CHECK_DESIGN::check_for_prohibited_recompile_of_imported_final(*m_design, c.snapshot,
                                                                                     c.as_warning),
                  c.ok);
        EXPECT_EQ(posted(messages), c.posted);
    }
}

// Own process: the switch is read once.
TEST_F(KhdSnapshotOrder, SuppressedFlowErrorIsAWarningAndPasses) {
    // Set before anything can read the switch, since the first value read stays for the process.
    TK_INI_SCOPE ini{{"khd_suppress_flow_error_to_warning", "on"}};
    build_tree();
    imported(true);
    first(S::FINALIZED, S::FINALIZED, S::FINALIZED, S::FINALIZED);
    TK_MESSAGES messages;
    // The last argument asks for an error, so the warning and the true result come from the switch
    // alone.
    EXPECT_TRUE(
        KHD_CHECK_DESIGN::check_for_prohibited_recompile_of_imported_final(*m_design, S::SYNTHESIZED, false));
    EXPECT_EQ(posted(messages), (std::vector<std::pair<unsigned, int>>{{20634, W}}));
}

TEST_F(KhdSnapshotOrder, PostFitTapsOfPreservedPartitionsByExecutable) {
    build_tree();
    tap(*m_a);
    tap(*m_b);
    tap(*m_c);
    struct CASE {
        const char* what;
        int executable;
        const char* command_line;
        S a, b, c;
        bool ok;
        std::vector<std::string> paths;  // of the 19742 errors, in order
    };
    // The first two rows pass with all three tapped partitions later than SYNTHESIZED, because of
    // the executable or the recompile command line. The third and fourth rows differ only in the
    // executable: FINALIZED passes in the fitter but not in 63. In the last row b is exactly at
    // SYNTHESIZED, which is not later, so only a and c are reported. In the order a, a|b, c a
    // partition's child comes before its sibling.
    const std::vector<CASE> cases = {
        {"not a fitter", FSTR_EXECUTABLE_STA, "", S::PLACED, S::PLACED, S::PLACED, true, {}},
        {"a fitter recompile",
         FSTR_EXECUTABLE_FIT,
         "korvane_fit --recompile top",
         S::PLACED,
         S::PLACED,
         S::PLACED,
         true,
         {}},
        {"the fitter with everything at final",
         FSTR_EXECUTABLE_FIT,
         "",
         S::FINALIZED,
         S::FINALIZED,
         S::FINALIZED,
         true,
         {}},
        {"executable 63 with everything at final",
         63,
         "",
         S::FINALIZED,
         S::FINALIZED,
         S::FINALIZED,
         false,
         {"a", "a|b", "c"}},
        {"the fitter: two later than synthesized",
         FSTR_EXECUTABLE_FIT,
         "korvane_fit top",
         S::PLACED,
         S::SYNTHESIZED,
         S::ROUTED,
         false,
         {"a", "c"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        fstr_set_module_enum(static_cast<FSTR_EXECUTABLE_ENUM>(c.executable));
        gen_set_command_line(c.command_line);
        first(S::FINALIZED, c.a, c.b, c.c);
        TK_MESSAGES messages;
        EXPECT_EQ(KHD_CHECK_DESIGN::check_preserved_partition_not_postfit_tapped(*m_design, false), c.ok);
        std::vector<std::string> paths;
        for (const MSG_RECORD& record : messages.with_id(19742))
            paths.push_back(record.text);
        // Has to stop the test on a difference, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(paths.size(), c.paths.size());
        for (size_t i = 0; i < paths.size(); ++i)
            EXPECT_EQ(paths[i], "Partition \"" + c.paths[i] +
                                    "\" cannot be preserved a snapshot later than \"synthesized\" because it "
                                    "contains Post-Fit Vantascope connections.");
        EXPECT_EQ(messages.size(), c.paths.size());
    }
}

TEST_F(KhdSnapshotOrder, OnePartitionsInterfaceDescription) {
    build_tree();
    struct CASE {
        const char* what;
        const char* json;  // null: no description
        bool ok;
    };
    // The last text contains the word post_fit_tap but is not JSON, and it passes: the check needs
    // the types list, not a match anywhere in the text.
    const CASE cases[] = {
        {"no description", nullptr, true},
        {"other types", R"({"types": ["conduit", "clock"]})", true},
        {"a tap after other types", R"({"types": ["reset", "post_fit_tap"]})", false},
        {"not a description", "post_fit_tap", true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // A description stays on c from row to row, so the row without one has to come first.
        if (c.json != nullptr)
            describe(*m_c, c.json);
        TK_MESSAGES messages;
        // Asking for a warning changes only the message type. A tapped partition still gives
        // false, unlike the recompile check, which passes when it warns.
        EXPECT_EQ(KHD_CHECK_DESIGN::check_partition_not_postfit_tapped(*m_c, true), c.ok);
        const std::vector<std::pair<unsigned, int>> expected =
            c.ok ? std::vector<std::pair<unsigned, int>>()
                 : std::vector<std::pair<unsigned, int>>{{19742, W}};
        EXPECT_EQ(posted(messages), expected);
    }
}

TEST_F(KhdSnapshotOrder, ParentLaterThanChildReportsOnePair) {
    build_tree();
    struct CASE {
        const char* what;
        S root, a, b, c;
        bool pr_c;
        bool ok;
        const char* text;
    };
    // In the second row root (placed) is later than c (synthesized), and a (finalized) is later
    // than b (synthesized). Breadth first meets root and c first, and only that pair is reported.
    // The third row has the same snapshots but leaves c out, so a and b are reported instead.
    // Equal snapshots, as for root and a in the last row, are in order.
    const CASE cases[] = {
        {"parents at or before their children", S::SYNTHESIZED, S::SYNTHESIZED, S::FINALIZED, S::PLACED,
         false, true, nullptr},
        {"two offending pairs, the first one breadth first", S::PLACED, S::FINALIZED, S::SYNTHESIZED,
         S::SYNTHESIZED, false, false,
         "Partition \"|\" is preserved at snapshot \"placed\", however child partition \"c\" is preserved at "
         "earlier "
         "snapshot \"synthesized\". Modify your design so that child partitions contain preservation "
         "directives "
         "later than their parent partitions."},
        {"a root-recompilable child is not compared; its children are", S::PLACED, S::FINALIZED,
         S::SYNTHESIZED, S::SYNTHESIZED, true, false, nullptr},
        {"a root-recompilable child alone", S::PLACED, S::PLACED, S::PLACED, S::SYNTHESIZED, true, true,
         nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing turns this option off again, so the rows that set it come last in the table.
        if (c.pr_c)
            m_c->get_instance_name()->get_namespace()->set_option(
                *m_c->get_instance_name(), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
        first(c.root, c.a, c.b, c.c);
        TK_MESSAGES messages;
        EXPECT_EQ(KHD_CHECK_DESIGN::check_for_preserved_snapshot_order(*m_design, S::SYNTHESIZED, false),
                  c.ok);
        EXPECT_EQ(messages.size(), c.ok ? 0u : 1u);
        if (c.text != nullptr) {
            ASSERT_EQ(messages.count(18107), 1u);
            EXPECT_EQ(messages.all()[0].text, c.text);
        } else if (!c.ok) {
            ASSERT_EQ(messages.count(18107), 1u);
            EXPECT_NE(messages.all()[0].text.find("\"a|b\""), std::string::npos) << messages.all()[0].text;
        }
    }
}
