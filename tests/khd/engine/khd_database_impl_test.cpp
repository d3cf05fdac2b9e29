/*
 * Checks which stored snapshot a design, its flat block and its partitions are loaded from,
 * together with the debug output, preserve validation and tree queries around that choice. Tests
 * that need disk content write it with store() through the helper's service, then ask the static
 * queries or a locally built IMPL object. For partitions the answer combines the compile stage,
 * the preserve values, the settings, the disk and the parent's choice, which has to be recorded in
 * the design before the child is asked. Command line values, file states and regression mode live
 * outside the fixture, so they must be put back between tests.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "core_tst.h"
#include "khd_check_design_sys.h"
#include "khd_cli_impl.h"
#include "khd_concurrent_analysis_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_debug_sys.h"
#include "khd_partition_sys.h"
#include "khd_utils_design.h"
#include "store_fstatus.h"
#include "testkit.h"

namespace khd_database_impl_test {

using S = KHD_SNAPSHOT;

// Ids compared with those of posted messages. Some table cases leave the text out, and there the
// id is the whole check on which message came.
constexpr unsigned INVALID_PRESERVE_SNAPSHOT = 16167;
constexpr unsigned INSTANCE_PATH_FOR_PRESERVE = 19276;
constexpr unsigned PRESERVE_IGNORED = 16140;
constexpr unsigned NOT_PRESERVED = 19475;
constexpr unsigned PARENT_LATER = 18107;

// Adds disk states and preserve values to the base fixture. Each test calls build() or
// build_tree() itself, because the settings text and the partition tree differ between tests.
class KhdDatabaseImpl : public KHD_UTILS_DESIGN {
  protected:
    // Resets run here as well as in the tests because a failed ASSERT leaves a test early, before
    // its own cleanup lines, and regression mode would then leak into the next test. The base
    // TearDown comes last.
    void TearDown() override {
        KHD_CLI_IMPL::get_instance().clear();
        FSTATUS::reset();
        tst_set_regtest_mode(false);
        KHD_UTILS_DESIGN::TearDown();
    }
    KDB_SERVICE& service() { return *m_helper->service(); }
    KDB_VLNV flat_vlnv() { return service().get_flat_block_vlnv("top"); }
    // A state of the block at the snapshot holding one HDB model of the name.
    void store(const KDB_VLNV& block, const std::string& snapshot, int validity, bool imported = false,
               const std::string& model = "names") {
        // One path object carries block, snapshot and model, so the state, the model made for it
        // and the saved file agree on where they belong. The validity passed in decides success:
        // the flat block test counts 0 as successful and 1 as not.
        KDB_PATH path(block);
        path.set_snapshot(snapshot);
        path.set_model(model);
        KDB_BASIC_STATE state;
        state.set_path(path.state_path());
        state.put_model(KHD_TEST::create_names_model(path));
        state.set_validity(validity);
        state.set_imported(imported);
        // ASSERT returns from this helper alone. After a failed save the calling test carries on
        // without the snapshot, so read the first reported failure before later ones.
        ASSERT_TRUE(state.save(&service(), path.state_path()));
    }
    // Replaces earlier values rather than adding to them. An empty list therefore means that no
    // preserve value is given.
    static void preserve(const std::vector<std::string>& values) {
        KHD_CLI_IMPL::get_instance().clear();
        for (const std::string& value : values)
            KHD_CLI_IMPL::get_instance().add("preserve", value);
    }
};

}  // namespace khd_database_impl_test
using namespace khd_database_impl_test;

TEST_F(KhdDatabaseImpl, FreshEngineStateAndLoadTypes) {
    build();
    EXPECT_FALSE(m_design->get_db_utils().is_loaded());
    EXPECT_EQ(m_design->get_db_utils().get_current_snapshot(), S(S::NONE));

    KHD_DATABASE_UTILS::IMPL impl(*m_design);
    using LT = KHD_DATABASE_UTILS::LOAD_TYPE;
    EXPECT_EQ(KHD_DATABASE_UTILS::IMPL::get_load_type_description(LT::NORMAL), "Normal mode load");
    EXPECT_EQ(KHD_DATABASE_UTILS::IMPL::get_load_type_description(LT::LIGHT), "Light load (Typically GUI)");
    EXPECT_EQ(KHD_DATABASE_UTILS::IMPL::get_load_type_description(LT::GUI_FLAT_ONLY), "Flat block load");
    // Neither value matches a load type, so the lookup must throw instead of returning some text.
    for (int value : {3, -1}) {
        EXPECT_THROW(KHD_DATABASE_UTILS::IMPL::get_load_type_description(static_cast<LT>(value)),
                     std::out_of_range);
        // A lock that succeeds shows the exception did not leave the mutex held. Unlocking makes
        // it free again for the second value.
        ASSERT_TRUE(impl.m_mutex.try_lock());
        impl.m_mutex.unlock();
    }
    EXPECT_EQ(impl.m_user_family, 0);
    // The joined condition is false just when all three flags are false, so one check covers them.
    EXPECT_FALSE(impl.m_side_effects_allowed || impl.m_checks_as_warnings || impl.m_lregion_initialized);
    EXPECT_EQ(impl.m_model_linker != nullptr, true);
    // A partition name that was never asked about gives an empty string in both lookups, not an
    // error.
    EXPECT_EQ(impl.get_preservation_level("blk"), "");
    EXPECT_EQ(impl.get_partition_kdb_file("blk"), "");
}

// Debug messages off: the switches are not even read, so both modes stay off.
TEST_F(KhdDatabaseImpl, DebugModesStayOffWhileDebugMessagesAreOff) {
    build();
    TK_INI_SCOPE ini{{"khd_debug", "on"}, {"khd_debug_high", "on"}};
    // Cleared after build() so that the lines counted below can come from the IMPL constructor
    // alone.
    msg_clear_debug_lines();
    KHD_DATABASE_UTILS::IMPL impl(*m_design);
    EXPECT_FALSE(impl.m_minimal_debug);
    EXPECT_FALSE(impl.m_full_debug);
    EXPECT_TRUE(msg_debug_lines().empty());
}

// The switches are read once per process: each run in a fresh one.
TEST_F(KhdDatabaseImpl, FullDebugModeForcesTheMinimalOneWhenDebugMessagesAreOn) {
    // In this style the child process runs the test binary again from its start, instead of
    // continuing from a fork that would inherit switches already read by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Expectations failing in the child would not reach the parent, so all checks are folded into
    // the exit code, 0 for success. Just khd_debug_high is turned on, yet m_minimal_debug must be
    // set too, while KHD_DEBUG::minimal_debug_enabled() stays false: the forcing happens inside
    // the IMPL object. The final full_debug_enabled() is asked after the switch went off again and
    // must still be true, since the value first read is kept.
    EXPECT_EXIT(
        {
            build();
            cfg_set_on("khd_debug_high");
            MSG_D::set_debug_level("KHD", 2);
            msg_clear_debug_lines();
            KHD_DATABASE_UTILS::IMPL impl(*m_design);
            const auto lines = msg_debug_lines();
            const bool ok = impl.m_minimal_debug && impl.m_full_debug &&
                            !KHD_DEBUG::minimal_debug_enabled() && lines.size() == 2 &&
                            lines[0].text == "KHD minimal debug mode is ON" &&
                            lines[1].text == "KHD full debug mode is ON";
            cfg_set_off("khd_debug_high");
            _exit(ok && KHD_DEBUG::full_debug_enabled() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(KhdDatabaseImpl, DebugFileNames) {
    build();
    KHD_PARTITION& blk = child(*m_root, "u_blk", "blk");
    // The parts are joined by dots as top, block, snapshot and extension. The flag adds "-load" to
    // the snapshot when true and "-commit" when false.
    EXPECT_EQ(khd_debug_file_name("top", "__flat__", S::PLACED, true, "hdb"),
              "khd_debug.top.__flat__.placed-load.hdb");
    EXPECT_EQ(khd_debug_file_name("a", "b", S::ALL, false, "x"), "khd_debug.a.b._all-commit.x");
    // The pattern's %s takes the partition name "blk", not the instance name "u_blk".
    EXPECT_EQ(khd_partition_debug_file_name(blk, S::ROUTED, false, "rte", "error-input-%s"),
              "khd_debug.top.error-input-blk.routed-commit.rte");
    // Without a %s the pattern is used as it stands, so the partition does not show in the file
    // name and two partitions would share it.
    EXPECT_EQ(khd_partition_debug_file_name(blk, S::ROUTED, true, "rte", "plain"),
              "khd_debug.top.plain.routed-load.rte");
}

// Flat block on disk: synthesized (valid), planned (invalid), fastforward, a "namesX" model at placed and a
// refused path at routed.
TEST_F(KhdDatabaseImpl, SnapshotsOfTheFlatBlockOnDisk) {
    build();
    store(flat_vlnv(), "synthesized", 0);
    store(flat_vlnv(), "planned", 1);
    store(flat_vlnv(), "fastforward", 0);
    store(flat_vlnv(), "placed", 0, false, "namesX");
    store(flat_vlnv(), "routed", 0);
    KDB_PATH refused(flat_vlnv());
    refused.set_snapshot("routed");
    // Set after the save, so the routed state does exist and is passed over because of its read
    // state.
    FSTATUS::set_read_state(refused, 1);

    // Planned is the latest although it was stored as invalid; asking for a successful one steps
    // back to synthesized. The fastforward, placed and routed states do not count in either query.
    EXPECT_EQ(KHD_DATABASE_UTILS::get_latest_snapshot(), S(S::PLANNED));
    EXPECT_EQ(KHD_DATABASE_UTILS::get_latest_successful_snapshot(), S(S::SYNTHESIZED));
    EXPECT_EQ(KHD_DATABASE_UTILS::get_available_snapshots(false), (std::set<S>{S::SYNTHESIZED, S::PLANNED}));
    // Passing true drops the invalid snapshots, which removes planned from the pair.
    EXPECT_EQ(KHD_DATABASE_UTILS::get_available_snapshots(true), (std::set<S>{S::SYNTHESIZED}));
    EXPECT_TRUE(KHD_DATABASE_UTILS::is_successful_compiled_snapshot(S::SYNTHESIZED));
    EXPECT_FALSE(KHD_DATABASE_UTILS::is_successful_compiled_snapshot(S::PLANNED));
    // A snapshot that was never stored answers false, the same as one that failed.
    EXPECT_FALSE(KHD_DATABASE_UTILS::is_successful_compiled_snapshot(S::FINALIZED));

    // Clearing first ties the single expected line to the query for NONE, apart from anything the
    // queries above wrote.
    msg_clear_debug_lines();
    EXPECT_FALSE(KHD_DATABASE_UTILS::is_successful_compiled_snapshot(S::NONE));
    const auto lines = msg_debug_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "is_successful_compiled_snapshot(none) = 0: Snapshot is KHD_SNAPSHOT::NONE.");
}

// From "final" down to the minimum, never "fastforward"; imported_only passes over the others.
TEST_F(KhdDatabaseImpl, LatestSnapshotOfOneBlock) {
    build();
    const KDB_VLNV block = vlnv("blk");
    store(block, "placed", 0, true);
    store(block, "fastforward", 0, true);
    store(block, "retimed", 0, false);
    KHD_DATABASE_UTILS::IMPL impl(*m_design);
    const KDB_PATH path(block);
    // The minimum is inclusive: retimed itself is found when the search goes down to retimed.
    EXPECT_EQ(impl.get_latest_snapshot(path, S::RETIMED, false), S(S::RETIMED));
    // Retimed is not imported, fastforward is never considered, and placed lies below the minimum,
    // so nothing is left.
    EXPECT_EQ(impl.get_latest_snapshot(path, S::RETIMED, true), std::nullopt);
    EXPECT_EQ(impl.get_latest_snapshot(path, S::FINALIZED, false), std::nullopt);
    // With the lower minimum the search passes the retimed state, which is not imported, and goes
    // on to the imported placed one.
    EXPECT_EQ(impl.get_latest_snapshot(path, S::SYNTHESIZED, true), S(S::PLACED));
    // ALL is no usable minimum: the result is empty even though the block has snapshots on disk.
    EXPECT_EQ(impl.get_latest_snapshot(path, S::ALL, false), std::nullopt);
    // The same impl object found no final above. Finding it now shows that an earlier empty answer
    // is not kept and the disk is looked at again.
    store(block, "final", 0, true);
    EXPECT_EQ(impl.get_latest_snapshot(path, S::FINALIZED, true), S(S::FINALIZED));
}

TEST_F(KhdDatabaseImpl, PreserveSnapshotValidation) {
    struct CASE {
        const char* text;
        bool only_synth_or_final;
        std::optional<S> result;
    };
    // Letter case does not matter, but the spelling does: the enumerator FINALIZED is written
    // "final", and "finalized" is refused. With the switch on, synthesized and final pass; off,
    // placed and live pass as well, while empty text fails both ways.
    const CASE cases[] = {
        {"final", true, S::FINALIZED},
        {"FINAL", true, S::FINALIZED},
        {"Synthesized", true, S::SYNTHESIZED},
        {"placed", true, std::nullopt},
        {"placed", false, S::PLACED},
        {"wysiwyg", false, std::nullopt},
        {"live", false, S::LIVE},
        {"finalized", false, std::nullopt},
        {"", true, std::nullopt},
        {"", false, std::nullopt},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.only_synth_or_final ? " on" : " off"));
        TK_INI_SCOPE ini{{"khd_only_allow_synth_or_final_snapshot_for_preserve_and_export",
                          c.only_synth_or_final ? "on" : "off"}};
        // A fresh name for each case, validation_0 to validation_9, keeps a pair already reported
        // from silencing a later one, as "placed" and the empty text each appear twice.
        const std::string partition = "validation_" + std::to_string(n++);
        TK_MESSAGES messages;
        // Round 0 asks for an error and round 1 for a warning. The result must be the same in
        // both, and the one message posted is an error because round 0 comes first.
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(KHD_CHECK_DESIGN::validate_preserve_snapshot(partition, c.text, round == 1), c.result);
        if (c.result) {
            EXPECT_EQ(messages.size(), 0u);
            continue;
        }
        const auto posted = messages.all();
        ASSERT_EQ(posted.size(), 1u);  // once per pair, so the second (as a warning) shows nothing
        EXPECT_EQ(posted[0].id, INVALID_PRESERVE_SNAPSHOT);
        EXPECT_EQ(posted[0].type, MSG_POST_TYPE_ERROR);
        EXPECT_EQ(posted[0].text, "Invalid preservation snapshot \"" + std::string(c.text) +
                                      "\" specified for partition \"" + partition + "\".");
    }
    // A new partition name gives a pair not yet reported, so the warning form becomes visible
    // here. No scope sets the switch at this point, and "placed" is refused as it is with the
    // switch on.
    TK_MESSAGES messages;
    EXPECT_EQ(KHD_CHECK_DESIGN::validate_preserve_snapshot("validation_other", "placed", true), std::nullopt);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.all()[0].type, MSG_POST_TYPE_WARNING);
}

// Root partition with blk (synthesized and final on disk), imp (an imported final), asg (final on disk,
// PRESERVE final in the settings) and plain (no PARTITION assignment).
TEST_F(KhdDatabaseImpl, SnapshotToLoadPerPartition) {
    // The assignment names the instance u_asg, whereas the command line values in the table go by
    // partition name.
    build("set_instance_assignment -name PRESERVE final -to u_asg\n");
    KHD_PARTITION& blk = child(*m_root, "u_blk", "blk");
    KHD_PARTITION& imp = child(*m_root, "u_imp", "imp");
    KHD_PARTITION& asg = child(*m_root, "u_asg", "asg");
    // Created directly in the design instead of through child(), which leaves it without the
    // PARTITION assignment.
    KHD_PARTITION& plain =
        *m_design->create_partition(m_root->get_hdb().get_root()->create_child("u_plain"), vlnv("plain"));
    // Routed is stored for none of the partitions, so the cases that preserve blk at routed meet a
    // missing snapshot.
    store(vlnv("blk"), "synthesized", 0);
    store(vlnv("blk"), "final", 0);
    store(vlnv("imp"), "final", 0, true);
    store(vlnv("asg"), "final", 0);

    struct MESSAGE {
        unsigned id;
        const char* text;  // null: not compared
    };
    struct CASE {
        const char* what;
        KHD_PARTITION* partition;
        // {{}} stands for one call without preserve values, not for no call at all.
        std::vector<std::vector<std::string>> calls;  // the preserve values of each call
        // stage is what the call asks for; parent is recorded for the root beforehand.
        S stage, parent;
        std::vector<std::pair<std::string, std::string>> ini;
        bool regtest;
        const char* kdb_file_option;  // KDB_FILE_PARTITION on the partition's instance
        bool ok;
        S result;
        // Expected even for a refused load: "preserved below its parent" fails yet keeps
        // "synthesized", while the other failing cases leave the level empty.
        const char* level;
        const char* kdb_file;
        std::vector<MESSAGE> messages;  // over all calls
    };
    // A valid preserve value on disk wins when it is not earlier than the stage: stage synthesized
    // with blk@final gives final. An earlier value, or one missing on disk, gives a message and
    // falls back to the stage with an empty level. Without a value, a parent at final lifts blk
    // from synthesized to final, unless inheriting is off. The imported final is taken at stage
    // synthesized, but at source it needs the file option too. A partition without the assignment
    // gets source whatever the stage.
    const std::vector<CASE> cases = {
        {"preserved at final",
         &blk,
         {{"other@synthesized", "blk@final"}},
         S::SYNTHESIZED,
         S::SYNTHESIZED,
         {},
         false,
         nullptr,
         true,
         S::FINALIZED,
         "final",
         "",
         {}},
        {"named by instance path",
         &blk,
         {{"u_blk@final"}},
         S::SYNTHESIZED,
         S::SYNTHESIZED,
         {},
         false,
         nullptr,
         false,
         S::NONE,
         "",
         "",
         {{INSTANCE_PATH_FOR_PRESERVE,
           "Command-line option --preserve only accepts partition name. Use the "
           "partition name for your hierarchical instance \"u_blk\". "}}},
        {"named by instance path in a regression test",
         &blk,
         {{"u_blk@final"}},
         S::SYNTHESIZED,
         S::SYNTHESIZED,
         {},
         true,
         nullptr,
         true,
         S::FINALIZED,
         "final",
         "",
         {}},
        {"refused snapshot",
         &blk,
         {{"blk@placed"}, {"blk@placed"}},
         S::SYNTHESIZED,
         S::SYNTHESIZED,
         {},
         false,
         nullptr,
         false,
         S::NONE,
         "",
         "",
         {{INVALID_PRESERVE_SNAPSHOT,
           "Invalid preservation snapshot \"placed\" specified for partition \"blk\"."}}},
        {"no snapshot part, then two",
         &blk,
         {{"blk"}, {"blk@final@x"}},
         S::SYNTHESIZED,
         S::SYNTHESIZED,
         {},
         false,
         nullptr,
         false,
         S::NONE,
         "",
         "",
         {{INVALID_PRESERVE_SNAPSHOT,
           "Invalid preservation snapshot \"blk\" specified for partition \"blk\"."},
          {INVALID_PRESERVE_SNAPSHOT,
           "Invalid preservation snapshot \"blk@final@x\" specified for partition \"blk\"."}}},
        {"earlier than the stage",
         &blk,
         {{"blk@synthesized"}},
         S::FINALIZED,
         S::FINALIZED,
         {},
         false,
         nullptr,
         true,
         S::FINALIZED,
         "",
         "",
         {{PRESERVE_IGNORED,
           "The specified snapshot to be preserved for partition \"u_blk\" is ignored because "
           "the snapshot is earlier than the current compilation stage."}}},
        {"not on disk at source",
         &blk,
         {{"blk@routed"}},
         S::SOURCE,
         S::SOURCE,
         {{"khd_only_allow_synth_or_final_snapshot_for_preserve_and_export", "off"}},
         false,
         nullptr,
         true,
         S::SOURCE,
         "",
         "",
         {{NOT_PRESERVED,
           "Partition 'blk' has the preservation level set to 'routed' which does not exist. "
           "Partition 'blk' will be compiled from 'Not Set'."}}},
        {"not on disk at a stage",
         &blk,
         {{"blk@routed"}},
         S::PLACED,
         S::PLACED,
         {{"khd_only_allow_synth_or_final_snapshot_for_preserve_and_export", "off"}},
         false,
         nullptr,
         true,
         S::PLACED,
         "",
         "",
         {{NOT_PRESERVED, nullptr}}},
        {"imported final at source",
         &imp,
         {{}},
         S::SOURCE,
         S::SOURCE,
         {},
         false,
         nullptr,
         true,
         S::SOURCE,
         "",
         "",
         {}},
        {"imported final at source with its file",
         &imp,
         {{}},
         S::SOURCE,
         S::SOURCE,
         {},
         false,
         "imp.kdb",
         true,
         S::FINALIZED,
         "final",
         "imp.kdb",
         {}},
        {"imported final at a stage",
         &imp,
         {{}},
         S::SYNTHESIZED,
         S::SYNTHESIZED,
         {},
         false,
         nullptr,
         true,
         S::FINALIZED,
         "final",
         "",
         {}},
        {"inherits the parent's",
         &blk,
         {{}},
         S::SYNTHESIZED,
         S::FINALIZED,
         {},
         false,
         nullptr,
         true,
         S::FINALIZED,
         "final",
         "",
         {}},
        {"inherits nothing with the switch off",
         &blk,
         {{}},
         S::SYNTHESIZED,
         S::FINALIZED,
         {{"khd_inherit_preservation", "off"}},
         false,
         nullptr,
         true,
         S::SYNTHESIZED,
         "",
         "",
         {}},
        {"preserved below its parent",
         &blk,
         {{"blk@synthesized"}},
         S::SYNTHESIZED,
         S::FINALIZED,
         {},
         false,
         nullptr,
         false,
         S::NONE,
         "synthesized",
         "",
         {{PARENT_LATER, nullptr}}},
        {"PRESERVE assignment",
         &asg,
         {{}},
         S::SYNTHESIZED,
         S::SYNTHESIZED,
         {},
         false,
         nullptr,
         true,
         S::FINALIZED,
         "final",
         "",
         {}},
        {"not a user partition",
         &plain,
         {{"plain@final"}},
         S::FINALIZED,
         S::FINALIZED,
         {},
         false,
         nullptr,
         true,
         S::SOURCE,
         "",
         "",
         {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one pass of the loop, so a case's switches do not reach the next case.
        TK_INI_SCOPE ini;
        for (const auto& [name, value] : c.ini)
            ini.set(name, value);
        tst_set_regtest_mode(c.regtest);
        HDB_INSTANCE_NAME& instance = *c.partition->get_instance_name();
        if (c.kdb_file_option != nullptr)
            instance.get_namespace()->set_option(instance, ACF_VARIABLE_TYPE_KDB_FILE_PARTITION,
                                                 c.kdb_file_option);
        // All cases share one design, and a snapshot recorded by an earlier case would be returned
        // as it is instead of being worked out anew.
        for (KHD_PARTITION* p : {&blk, &imp, &asg, &plain})
            m_design->record_first_snapshot(*p, S::NONE);
        // Stands in for a call on the root, without which asking for a child raises an internal
        // error.
        m_design->record_first_snapshot(*m_root, c.parent);

        // Levels and file names are kept in this object, so each case starts with a new one, while
        // the calls within a case share it.
        KHD_DATABASE_UTILS::IMPL impl(*m_design);
        TK_MESSAGES messages;
        for (const auto& values : c.calls) {
            preserve(values);
            S snapshot = S::NONE;
            EXPECT_EQ(impl.get_snapshot_to_load(*c.partition, c.stage, snapshot), c.ok);
            // After a refused call the output value is not looked at; the recorded snapshot below
            // is checked instead.
            if (c.ok) {
                EXPECT_EQ(snapshot, c.result);
            }
        }
        // Refused cases expect NONE here, so a failed call records nothing and a second call is
        // judged afresh. Accepted cases must record exactly what they returned.
        EXPECT_EQ(m_design->get_first_snapshot(*c.partition), c.result);
        const std::string name = c.partition->get_partition_name();
        EXPECT_EQ(impl.get_preservation_level(name), c.level);
        EXPECT_EQ(impl.get_partition_kdb_file(name), c.kdb_file);
        const auto posted = messages.all();
        // Stops the test on a differing count, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(posted.size(), c.messages.size());
        for (size_t i = 0; i < posted.size(); ++i) {
            EXPECT_EQ(posted[i].id, c.messages[i].id);
            if (c.messages[i].text != nullptr) {
                EXPECT_EQ(posted[i].text, c.messages[i].text);
            }
        }
        // The case after the one with "imp.kdb" uses the same instance and expects no file, so the
        // option has to go.
        if (c.kdb_file_option != nullptr)
            instance.get_namespace()->remove_option(instance, ACF_VARIABLE_TYPE_KDB_FILE_PARTITION);
        tst_set_regtest_mode(false);
    }
}

TEST_F(KhdDatabaseImpl, TheFirstChoiceHoldsAndAChildWaitsForItsParent) {
    build();
    KHD_PARTITION& blk = child(*m_root, "u_blk", "blk");
    store(vlnv("blk"), "final", 0);
    KHD_DATABASE_UTILS& db_utils = m_design->get_db_utils();
    // Nothing is recorded for the root yet, so asking for its child is an internal error rather
    // than a false return.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF({
                  S snapshot;
                  db_utils.get_snapshot_to_load(blk, S::SYNTHESIZED, snapshot);
              }),
              "get_snapshot_to_load(parent) must be called before get_snapshot_to_load(child)");

    S snapshot = S::NONE;
    // With no preserve values the root simply gets the stage, and its recorded choice now allows
    // the call for blk.
    ASSERT_TRUE(db_utils.get_snapshot_to_load(*m_root, S::SYNTHESIZED, snapshot));
    EXPECT_EQ(snapshot, S(S::SYNTHESIZED));
    preserve({"blk@final"});
    ASSERT_TRUE(db_utils.get_snapshot_to_load(blk, S::SYNTHESIZED, snapshot));
    EXPECT_EQ(snapshot, S(S::FINALIZED));
    // The new value comes too late: blk already has final recorded, and that is returned.
    // Synthesized was not stored for blk either, yet no message is posted.
    preserve({"blk@synthesized"});
    TK_MESSAGES messages;
    ASSERT_TRUE(db_utils.get_snapshot_to_load(blk, S::SYNTHESIZED, snapshot));
    EXPECT_EQ(snapshot, S(S::FINALIZED));
    EXPECT_EQ(messages.size(), 0u);
}

TEST_F(KhdDatabaseImpl, EmptiedDescendants) {
    build_tree();
    EXPECT_FALSE(KHD_DATABASE_UTILS::partition_has_any_empty_descendant(m_root));
    // Marks one partition as emptied. The answers below turn true for the partitions above it,
    // m_root and m_a, but not for m_b itself, as a partition does not count as its own descendant,
    // nor for m_c.
    m_b->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->set_emptied(true);
    EXPECT_TRUE(KHD_DATABASE_UTILS::partition_has_any_empty_descendant(m_root));
    EXPECT_TRUE(KHD_DATABASE_UTILS::partition_has_any_empty_descendant(m_a));
    EXPECT_FALSE(KHD_DATABASE_UTILS::partition_has_any_empty_descendant(m_b));
    EXPECT_FALSE(KHD_DATABASE_UTILS::partition_has_any_empty_descendant(m_c));
}

TEST_F(KhdDatabaseImpl, GuiNoticePathsOfADesignFlatBlockFirst) {
    build_tree();
    const auto paths = KHD_CONCURRENT_ANALYSIS::get_paths_from_design(*m_design);
    // The comparison depends on order: the flat block's path first, then the partitions in the
    // order in which the design lists them.
    std::vector<KDB_PATH> expected{m_design->get_flat().get_kdb_state()->get_path()};
    for (const KHD_PARTITION& partition : m_design->get_partitions())
        expected.push_back(partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->get_path());
    EXPECT_EQ(paths, expected);
    // The expected list is built from the design itself and would also match if partitions were
    // absent from it. The count pins it to the flat block plus four partitions.
    EXPECT_EQ(paths.size(), 5u);
}
