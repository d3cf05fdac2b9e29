/*
 * Checks what making a snapshot current does to the loaded states and to the snapshots on disk.
 * Recompiled blocks move to the new snapshot and lose their stale ones, while preserved blocks
 * stay put and turn read-only. The fixture first stores the blocks at the snapshots listed in
 * k_stored_snapshots and points the loaded states at them; the tests then switch snapshots and
 * compare what is left on disk with a set written as "all but the deleted ones". Further tests
 * cover deletion by itself, imports found through predecessors, the condition for a repeated
 * commit, and the settings that change copying or deleting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "core_msg.h"
#include "khd_cli_impl.h"
#include "khd_database_utils_impl.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "khd_test_sys.h"
#include "khd_utils_design.h"
#include "khd_utils_sys.h"
#include "store_idb.h"
#include "store_u2b2_cdb.h"
#include "testkit.h"

namespace khd_current_snapshot_test {

using S = KHD_SNAPSHOT;

// Every snapshot a block may hold on disk, "synthesized" to "final".
const std::vector<S> k_stored_snapshots = {S::SYNTHESIZED, S::PLANNED, S::EARLY_PLACED, S::PLACED,
                                           S::ROUTED,      S::RETIMED, S::FASTFORWARD,  S::FINALIZED};

// The design at "synthesized" (flat block and every block stored at every snapshot): root, a { b }, c
// loaded at "synthesized" except a, which is preserved at "final".
class KhdCurrentSnapshot : public KHD_UTILS_DESIGN {
  protected:
    KDB_SERVICE& service() { return *m_helper->service(); }
    // Gives the loaded state itself, which can be changed even through a const partition. The
    // partition must have a state.
    KDB_STATE& state_of(const KHD_PARTITION& partition) {
        return *partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    }
    KDB_STATE& flat_state() { return *m_design->get_flat().get_kdb_state(); }
    KDB_VLNV flat_vlnv() { return m_design->get_flat_block_vlnv(); }
    KHD_DATABASE_UTILS& db_utils() { return m_design->get_db_utils(); }

    // A state of the block at the snapshot holding a names model (and an IDB model when asked).
    KDB_PATH store(const KDB_VLNV& block, const std::string& snapshot, bool with_idb = false) {
        KDB_PATH path(block);
        path.set_snapshot(snapshot);
        path.set_iteration(1);
        // A model's path is the state's path plus the model name, so both have to agree on
        // snapshot and iteration.
        KDB_PATH names = path;
        names.set_model("names");
        // A throwaway state: only what is saved to disk outlives this function, and the
        // partition's loaded state is not touched.
        KDB_BASIC_STATE state;
        state.set_path(path);
        state.put_model(KHD_TEST::create_names_model(names));
        if (with_idb) {
            KDB_PATH idb = path;
            idb.set_model(IDB_MODEL::s_model_type_string);
            state.put_model(service().create_model(IDB_MODEL::s_model_type_string, idb));
        }
        state.set_validity(0);
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return nothing.
        EXPECT_TRUE(state.save(&service(), path));
        return path;
    }
    // The snapshots of the block still on disk, from "synthesized" to "final".
    std::set<S> on_disk(const KDB_VLNV& block) {
        std::set<S> snapshots;
        for (S snapshot : k_stored_snapshots) {
            // No iteration is set, so the question is whether the snapshot exists at all and not
            // whether it is the iteration written by store().
            KDB_PATH path(block);
            path.set_snapshot(snapshot.to_string());
            if (service().state_exists(path))
                snapshots.insert(snapshot);
        }
        return snapshots;
    }
    // Turns a set of deletions into the set expected on disk: all_but({}) is all eight snapshots,
    // and all_but({S::FASTFORWARD}) is the other seven.
    static std::set<S> all_but(const std::set<S>& deleted) {
        std::set<S> kept;
        for (S snapshot : k_stored_snapshots)
            if (deleted.count(snapshot) == 0)
                kept.insert(snapshot);
        return kept;
    }
    std::vector<KDB_VLNV> blocks() {
        return {flat_vlnv(), m_root->get_vlnv(), m_a->get_vlnv(), m_b->get_vlnv(), m_c->get_vlnv()};
    }

    void build_stored() {
        build_tree();
        // Five blocks at eight snapshots make 40 stored states. Only the flat block's states get
        // an IDB model.
        for (const KDB_VLNV& block : blocks())
            for (S snapshot : k_stored_snapshots)
                store(block, snapshot.to_string(), block == flat_vlnv());
        KDB_PATH flat_path(flat_vlnv());
        flat_path.set_snapshot("synthesized");
        flat_path.set_iteration(1);
        flat_state().set_path(flat_path);
        for (KHD_PARTITION* partition : {m_root, m_a, m_b, m_c}) {
            // a is the odd one out: loaded and first recorded at "final", it lies beyond the
            // snapshots the tests switch to and so counts as preserved.
            const S first = partition == m_a ? S::FINALIZED : S::SYNTHESIZED;
            KDB_PATH path(partition->get_vlnv());
            path.set_snapshot(first.to_string());
            path.set_iteration(1);
            state_of(*partition).set_path(path);
            // Recorded together with the path, so that the design's record and the loaded state
            // name the same snapshot.
            m_design->record_first_snapshot(*partition, first);
        }
    }
    void check_eco(bool forced) {
        build_stored();
        TK_INI_SCOPE ini;
        if (forced)
            ini.set_on("khd_force_eco_mode");
        // Starts from read-only states, so that finding them writable at the end proves the switch
        // was made by the call and was not there before.
        for (const KHD_PARTITION* partition : {m_root, m_a, m_b, m_c})
            KHD_UTILS::set_read_only_status(state_of(*partition), true);
        // Copies, because the paths are compared with the state's own paths after the call.
        const KDB_PATH flat_path = flat_state().get_path();
        const KDB_PATH b_path = state_of(*m_b).get_path();

        // ECO mode comes from one source at a time: from the argument when not forced, and from
        // the setting alone when forced.
        db_utils().set_current_snapshot(S::PLACED, !forced, false);

        EXPECT_EQ(flat_state().get_path(), flat_path);
        EXPECT_EQ(state_of(*m_b).get_path(), b_path);
        for (const KDB_VLNV& block : blocks())
            EXPECT_EQ(on_disk(block), all_but({})) << block.name;
        for (const KHD_PARTITION* partition : {m_root, m_a, m_b, m_c})
            EXPECT_TRUE(writable(*partition)) << partition->get_partition_name();
        // The current snapshot advances although no state has moved and nothing was deleted.
        EXPECT_EQ(db_utils().get_current_snapshot(), S(S::PLACED));
    }
    void check_keep_stale_snapshots(bool keep) {
        build_stored();
        db_utils().set_current_snapshot(S::PLANNED, false, keep);
        // Everything from "planned" on. Taking these away leaves just "synthesized", to which the
        // new "planned" is added.
        const std::set<S> stale = {S::PLANNED, S::EARLY_PLACED, S::PLACED,   S::ROUTED,
                                   S::RETIMED, S::FASTFORWARD,  S::FINALIZED};
        // A deleted "planned" is written again by the copy into the new iteration.
        std::set<S> kept = all_but(stale);
        kept.insert(S::PLANNED);
        EXPECT_EQ(on_disk(flat_vlnv()), keep ? all_but({}) : kept);
        EXPECT_EQ(on_disk(m_b->get_vlnv()), keep ? all_but({}) : kept);

        KDB_PATH idb = flat_state().get_path();
        ASSERT_EQ(idb.get_snapshot(), "planned");
        idb.set_model(IDB_MODEL::s_model_type_string);
        // The IDB model reaches the new iteration either way.
        EXPECT_TRUE(service().model_exists(idb));
        KDB_PATH names = idb;
        names.set_model("names");
        // Other models are copied only when the stale snapshots were deleted; "names" stands for
        // them here.
        EXPECT_EQ(service().model_exists(names), !keep);
    }
    bool read_only(const KHD_PARTITION& partition) {
        const std::list<KDB_MODEL*>& models = state_of(partition).get_models();
        // With no models the loop below would call the state read-only without having looked at
        // anything.
        EXPECT_FALSE(models.empty());
        for (const KDB_MODEL* model : models)
            if (!model->is_read_only())
                return false;
        return true;
    }
    // Not the opposite of read_only: a state with mixed models fails both, and a state without
    // models passes as writable.
    bool writable(const KHD_PARTITION& partition) {
        for (const KDB_MODEL* model : state_of(partition).get_models())
            if (model->is_read_only())
                return false;
        return true;
    }
};

}  // namespace khd_current_snapshot_test
using namespace khd_current_snapshot_test;

TEST_F(KhdCurrentSnapshot, ANewSnapshotMovesTheRecompiledBlocksAndDeletesTheirStaleSnapshots) {
    build_stored();
    // Copies of the old paths, needed later because the loaded states move and should name these
    // as their predecessors.
    const KDB_PATH old_flat = flat_state().get_path();
    const KDB_PATH old_b = state_of(*m_b).get_path();
    const KDB_PATH old_a = state_of(*m_a).get_path();
    // Both marks are put on b beforehand so that the test can see the move take them off again.
    state_of(*m_b).set_imported(true);
    state_of(*m_b).get_models().front()->get_header().set_bak(true);

    msg_clear_debug_lines();
    db_utils().set_current_snapshot(S::PLACED, false, false);

    EXPECT_EQ(db_utils().get_current_snapshot(), S(S::PLACED));
    std::vector<std::string> printed;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.text.rfind("Setting ", 0) == 0)
            printed.push_back(line.text);
    // One line per partition, parents first, with the root shown as an empty name. Only a is
    // switched on, since it is kept from "final"; its child b is still writable, so the flag does
    // not pass from parent to child.
    EXPECT_EQ(printed,
              (std::vector<std::string>{
                  "Setting current ss to placed, against base snapshot of synthesized (ECO mode is off); "
                  "new snapshot on",
                  "Setting partition read-only flag to off: \"\"",
                  "Setting partition read-only flag to on: \"a\"",
                  "Setting partition read-only flag to off: \"a|b\"",
                  "Setting partition read-only flag to off: \"c\"",
              }));
    // Rewritten blocks lose "placed" to "final" ("fastforward" too); "placed" is the new iteration.
    const std::set<S> rewritten = all_but({S::ROUTED, S::RETIMED, S::FASTFORWARD, S::FINALIZED});
    for (const KDB_VLNV& block : {flat_vlnv(), m_root->get_vlnv(), m_b->get_vlnv(), m_c->get_vlnv()})
        EXPECT_EQ(on_disk(block), rewritten) << block.name;
    // The preserved block keeps all of its snapshots, including those from "placed" on.
    EXPECT_EQ(on_disk(m_a->get_vlnv()), all_but({}));

    const KDB_PATH& new_flat = flat_state().get_path();
    EXPECT_EQ(new_flat.get_vlnv(), flat_vlnv());
    EXPECT_EQ(new_flat.get_snapshot(), "placed");
    // Only a valid iteration is required; the exact number is left to the database.
    EXPECT_GE(new_flat.get_iteration(), 1);
    EXPECT_EQ(flat_state().get_predecessor(), old_flat);
    // The IDB database has to follow the flat block, or it would go on working with a state or
    // service that is no longer the current one.
    EXPECT_EQ(IDB_DATABASE::get_instance().get_kdb_state(), &flat_state());
    EXPECT_EQ(IDB_DATABASE::get_instance().get_kdb_service(), &service());

    const KDB_PATH& new_b = state_of(*m_b).get_path();
    EXPECT_EQ(new_b.get_vlnv(), m_b->get_vlnv());
    EXPECT_EQ(new_b.get_snapshot(), "placed");
    EXPECT_EQ(state_of(*m_b).get_predecessor(), old_b);
    // A recompiled block is no longer an imported one.
    EXPECT_FALSE(state_of(*m_b).get_imported());
    EXPECT_FALSE(state_of(*m_b).get_models().front()->get_header().is_bak());
    EXPECT_TRUE(writable(*m_b));
    EXPECT_TRUE(writable(*m_root));
    EXPECT_TRUE(writable(*m_c));

    EXPECT_EQ(state_of(*m_a).get_path(), old_a);
    EXPECT_TRUE(read_only(*m_a));

    // The same snapshot again is not new: nothing moves or is deleted, every partition read-only.
    store(m_b->get_vlnv(), "routed");
    // Taken after "routed" was stored for b again. That snapshot is the bait: a second call that
    // treated "placed" as new would delete it.
    const KDB_PATH placed_b = state_of(*m_b).get_path();
    db_utils().set_current_snapshot(S::PLACED, false, false);
    EXPECT_EQ(state_of(*m_b).get_path(), placed_b);
    EXPECT_EQ(flat_state().get_path(), new_flat);
    EXPECT_EQ(on_disk(m_b->get_vlnv()).count(S::ROUTED), 1u);
    // Root, b and c were writable after the first call, so this one has actively closed them.
    for (const KHD_PARTITION* partition : {m_root, m_a, m_b, m_c})
        EXPECT_TRUE(read_only(*partition)) << partition->get_partition_name();
}

TEST_F(KhdCurrentSnapshot, TheLoadedSnapshotMadeCurrentLeavesEveryPartitionReadOnly) {
    build_stored();
    const KDB_PATH flat_path = flat_state().get_path();
    // The flat block is already at "synthesized", so this is not a new snapshot, even though the
    // call is the first one.
    db_utils().set_current_snapshot(S::SYNTHESIZED, false, false);
    EXPECT_EQ(flat_state().get_path(), flat_path);
    for (const KDB_VLNV& block : blocks())
        EXPECT_EQ(on_disk(block), all_but({})) << block.name;
    for (const KHD_PARTITION* partition : {m_root, m_a, m_b, m_c})
        EXPECT_TRUE(read_only(*partition)) << partition->get_partition_name();
    EXPECT_EQ(db_utils().get_current_snapshot(), S(S::SYNTHESIZED));
}

TEST_F(KhdCurrentSnapshot, EcoModeMovesAndDeletesNothingAndLeavesEveryPartitionWritable) {
    check_eco(false);
}

TEST_F(KhdCurrentSnapshot, ForcedEcoModeActsAsEcoMode) {
    check_eco(true);
}

TEST_F(KhdCurrentSnapshot, StaleSnapshotsAreDeletedAndTheOldStateFullyCopied) {
    check_keep_stale_snapshots(false);
}

TEST_F(KhdCurrentSnapshot, KeptStaleSnapshotsAreNotDeletedAndOnlyTheIdbModelIsCopied) {
    check_keep_stale_snapshots(true);
}

TEST_F(KhdCurrentSnapshot, StaleSnapshotsOfEachSnapshotMadeCurrent) {
    // One row per snapshot made current, with the set that has to disappear from disk.
    struct CASE {
        S snapshot;
        std::set<S> deleted;
    };
    // The rule is not simply "this one and all later ones". Up to "routed" it is, but "retimed"
    // spares "fastforward", "fastforward" removes only itself and leaves "final", and the last two
    // rows remove nothing.
    const std::vector<CASE> cases = {
        {S::SYNTHESIZED,
         {S::SYNTHESIZED, S::PLANNED, S::EARLY_PLACED, S::PLACED, S::ROUTED, S::RETIMED, S::FASTFORWARD,
          S::FINALIZED}},
        {S::PLACED, {S::PLACED, S::ROUTED, S::RETIMED, S::FASTFORWARD, S::FINALIZED}},
        {S::ROUTED, {S::ROUTED, S::RETIMED, S::FASTFORWARD, S::FINALIZED}},
        {S::RETIMED, {S::RETIMED, S::FINALIZED}},
        {S::FASTFORWARD, {S::FASTFORWARD}},
        {S::FINALIZED, {S::FINALIZED}},
        {S::ALL, {}},
        {S::LIVE, {}},
    };
    build_tree();
    const KDB_VLNV block = m_c->get_vlnv();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.snapshot.to_string());
        // Stored again in each round, because the round before has deleted some of them.
        for (S snapshot : k_stored_snapshots)
            store(block, snapshot.to_string());
        msg_clear_debug_lines();
        // The path holds only the block; the snapshots to delete are worked out from the second
        // argument.
        db_utils().invalidate_stale_snapshots(KDB_PATH(block), c.snapshot);
        EXPECT_EQ(on_disk(block), all_but(c.deleted));
        // Each deleted snapshot is announced to the GUI and printed.
        std::set<std::string> printed;
        size_t notices = 0;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines()) {
            if (line.text.rfind("Delete snapshot ", 0) == 0)
                printed.insert(line.text);
            // Counted one by one, while the printed lines go into a set. A notice sent twice for
            // the same snapshot would therefore show up here.
            if (line.text.find("is letting the GUI know that") != std::string::npos)
                ++notices;
        }
        std::set<std::string> expected;
        for (S snapshot : c.deleted) {
            KDB_PATH path(block);
            // Without an iteration, as the printed path names the snapshot as a whole.
            path.set_snapshot(snapshot.to_string());
            expected.insert("Delete snapshot " + path.as_string());
        }
        EXPECT_EQ(printed, expected);
        EXPECT_EQ(notices, c.deleted.size());
    }

    for (S snapshot : k_stored_snapshots)
        store(block, snapshot.to_string());
    // The singular form deletes exactly the snapshot it is given and works out no others.
    db_utils().invalidate_stale_snapshot(KDB_PATH(block), S::FASTFORWARD);
    EXPECT_EQ(on_disk(block), all_but({S::FASTFORWARD}));

    KDB_PATH with_iteration(block);
    with_iteration.set_iteration(1);
    // The deletion applies to whole snapshots of a block, so a path narrowed down to an iteration
    // or a model is refused.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(db_utils().invalidate_stale_snapshots(with_iteration, S::PLACED)),
              "vlnv.get_iteration_str().empty()");
    KDB_PATH with_model(block);
    with_model.set_model("names");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(db_utils().invalidate_stale_snapshots(with_model, S::PLACED)),
              "vlnv.get_model().empty()");
}

TEST_F(KhdCurrentSnapshot, ImportedThroughThePredecessorChain) {
    build_tree();
    const KDB_VLNV block = m_b->get_vlnv();
    // Stores the snapshot, then loads it into a temporary state to add the import flag and the
    // predecessor. Since the iteration is always 1, saving the same snapshot again replaces the
    // earlier one, which the steps below use to rewire the chain.
    auto save = [&](const std::string& snapshot, bool imported, const KDB_PATH& predecessor) {
        KDB_PATH path = store(block, snapshot);
        KDB_BASIC_STATE state;
        EXPECT_TRUE(service().load_state(state, path, false, nullptr));
        state.set_imported(imported);
        state.set_predecessor(predecessor);
        EXPECT_TRUE(state.save(&service(), path));
        return path;
    };
    KDB_STATE& state = state_of(*m_b);

    // The partition's state <- planned <- synthesized (imported).
    const KDB_PATH synthesized = save("synthesized", true, KDB_PATH());
    const KDB_PATH planned = save("planned", false, synthesized);
    state.set_predecessor(planned);
    // Neither the partition's state nor "planned" is imported; the flag is found two steps back.
    EXPECT_TRUE(KHD_DATABASE_UTILS::partition_was_imported(*m_b));

    save("synthesized", false, KDB_PATH());
    EXPECT_FALSE(KHD_DATABASE_UTILS::partition_was_imported(*m_b));
    state.set_imported(true);
    // The partition's own flag is enough, whatever its predecessors say.
    EXPECT_TRUE(KHD_DATABASE_UTILS::partition_was_imported(*m_b));
    state.set_imported(false);

    // A predecessor that is not stored ends the chain.
    KDB_PATH missing(block);
    missing.set_snapshot("routed");
    // An iteration that this test does not store. The search stops there and answers false without
    // an error.
    missing.set_iteration(7);
    state.set_predecessor(missing);
    EXPECT_FALSE(KHD_DATABASE_UTILS::partition_was_imported(*m_b));

    // synthesized <- planned <- synthesized ...
    save("synthesized", false, planned);
    // "planned" was saved with "synthesized" as its predecessor and still has it, so the two now
    // point at each other and the search would not end by itself.
    state.set_predecessor(planned);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_DATABASE_UTILS::partition_was_imported(*m_b)),
              "Loop detected in predecessor list!");
}

// Three conditions have to hold together: imported, read-only and no port-map model. The test
// starts with all three and then breaks them one at a time.
TEST_F(KhdCurrentSnapshot, AnImportedReadOnlyPartitionWithoutPortMapsIsCommittedAgain) {
    build_tree();
    KHD_DATABASE_UTILS::IMPL impl(*m_design);
    KDB_STATE& state = state_of(*m_b);
    state.set_imported(true);
    KHD_UTILS::set_read_only_status(state, true);
    EXPECT_TRUE(impl.needs_port_map_recommit(*m_b));

    state.set_imported(false);
    EXPECT_FALSE(impl.needs_port_map_recommit(*m_b));
    state.set_imported(true);
    // Imported is switched back on first, so that the missing read-only flag is the sole reason
    // for the answer.
    KHD_UTILS::set_read_only_status(state, false);
    EXPECT_FALSE(impl.needs_port_map_recommit(*m_b));

    KHD_UTILS::set_read_only_status(state, true);
    KDB_PATH path = state.get_path();
    path.set_model(U2B2_MAPPING_MODEL::s_model_type_string);
    // Both flags are in place again; the model added here is what makes another commit
    // unnecessary.
    state.put_model(new U2B2_MAPPING_MODEL(path));
    EXPECT_FALSE(impl.needs_port_map_recommit(*m_b));
}

TEST_F(KhdCurrentSnapshot, TheItcFlowCheckPassesARecompiledPartitionWithoutPreservation) {
    build_stored();
    TK_INI_SCOPE ini{{"kis_enable_itc_flow_check", "on"}};
    db_utils().set_current_snapshot(S::PLACED, false, false);
    EXPECT_EQ(state_of(*m_b).get_path().get_snapshot(), "placed");
}

TEST_F(KhdCurrentSnapshot, TheItcFlowCheckRefusesARecompiledPartitionPreservedLater) {
    build_stored();
    TK_INI_SCOPE ini{{"kis_enable_itc_flow_check", "on"}};
    // b is loaded at "synthesized" and so counts as recompiled, while it is also to be preserved
    // at "final". As "final" does not come before "placed", the condition fails.
    KHD_CLI_IMPL::get_instance().add("preserve", m_b->get_partition_name() + "@final");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(db_utils().set_current_snapshot(S::PLACED, false, false)),
              "preserved_check && (preserve_snapshot < next_snapshot)");
    // The command line object is a singleton, so the entry would otherwise stay for later tests.
    KHD_CLI_IMPL::get_instance().clear();
}

TEST_F(KhdCurrentSnapshot, SkippedCachedCopiesLeaveTheNewIterationsEmptyButForTheIdbModel) {
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skipped" : "copied");
        // The first round builds the design. The second goes back to "synthesized", so that
        // "planned" counts as new once more; ECO mode is used for the way back because it moves
        // and deletes nothing.
        if (m_design == nullptr)
            build_stored();
        else
            db_utils().set_current_snapshot(S::SYNTHESIZED, true, false);
        // b's loaded state also holds a directory model.
        const std::string folder = project_dir() + "/ip_files";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/f.txt") << "x\n";
        KDB_PATH old_b = store(m_b->get_vlnv(), "synthesized");
        // Loaded again from disk in order to add the directory model next to the models already
        // stored there.
        KDB_BASIC_STATE stored;
        ASSERT_TRUE(service().load_state(stored, old_b, false, nullptr));
        KDB_PATH directory_path = old_b;
        directory_path.set_model("ip_dir");
        auto* directory = new KDB_DIRECTORY_MODEL(directory_path);
        directory->set_fio_path(FIO_PATH(folder));
        stored.put_model(directory);
        ASSERT_TRUE(stored.save(&service(), old_b));
        // In the second round the loaded states still point at "planned" from the first, so both
        // paths are put back to the states to copy from.
        state_of(*m_b).set_path(old_b);
        KDB_PATH old_flat(flat_vlnv());
        old_flat.set_snapshot("synthesized");
        old_flat.set_iteration(1);
        flat_state().set_path(old_flat);

        TK_INI_SCOPE ini;
        if (skip)
            ini.set_on("khd_skip_cached_model_copy");
        db_utils().set_current_snapshot(S::PLANNED, false, false);

        KDB_PATH flat_model = flat_state().get_path();
        ASSERT_EQ(flat_model.get_snapshot(), "planned");
        for (const char* model : {"idb", "names"}) {
            flat_model.set_model(model);
            // When copying, both models exist in the new iteration; when skipping, only "idb"
            // does. The name is read back from the path to compare strings and not pointers.
            EXPECT_EQ(service().model_exists(flat_model), !skip || flat_model.get_model() == "idb") << model;
        }
        KDB_PATH b_model = state_of(*m_b).get_path();
        ASSERT_EQ(b_model.get_snapshot(), "planned");
        for (const char* model : {"names", "ip_dir"}) {
            b_model.set_model(model);
            // Partitions have no exception like the IDB model: with the setting on, neither model
            // is copied.
            EXPECT_EQ(service().model_exists(b_model), !skip) << model;
        }
    }
}

TEST_F(KhdCurrentSnapshot, AFlatBlockWithoutSnapshot) {
    build_stored();
    // An empty path means that the flat block has no snapshot to start from.
    flat_state().set_path(KDB_PATH());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(db_utils().set_current_snapshot(S::PLANNED, false, false)),
              "!flat_snapshot.empty()");

    // Before "planned" it is a new snapshot without predecessor: the stale ones go, nothing is copied.
    db_utils().set_current_snapshot(S::SYNTHESIZED, false, false);
    EXPECT_EQ(flat_state().get_path().get_snapshot(), "synthesized");
    EXPECT_TRUE(flat_state().get_predecessor().is_empty());
    // Making "synthesized" current deletes all eight stored snapshots, and without a predecessor
    // nothing is copied into the new iteration, so nothing of the block remains on disk.
    EXPECT_TRUE(on_disk(flat_vlnv()).empty());
}

// Run in a process of its own: the switch is read once per process.
TEST_F(KhdCurrentSnapshot, SwitchedOffInvalidationDeletesNothingAndTellsNoOne) {
    // Set before anything else, as the first reading of the switch is the one that counts.
    TK_INI_SCOPE ini{{"khd_disable_invalidate_stale_snapshots", "on"}};
    build_stored();
    msg_clear_debug_lines();
    db_utils().invalidate_stale_snapshots(KDB_PATH(m_c->get_vlnv()), S::PLACED);
    db_utils().invalidate_stale_snapshot(KDB_PATH(m_c->get_vlnv()), S::FINALIZED);
    db_utils().set_current_snapshot(S::PLACED, false, false);
    // Only the deletion is switched off; the recompiled block still moves to the new snapshot.
    EXPECT_EQ(state_of(*m_c).get_path().get_snapshot(), "placed");
    for (const KDB_VLNV& block : blocks())
        EXPECT_EQ(on_disk(block), all_but({})) << block.name;
    // Neither deletion lines nor notices may appear, whether from the two direct calls or from the
    // change of snapshot.
    for (const MSG_DEBUG_LINE& line : msg_debug_lines()) {
        EXPECT_EQ(line.text.find("Delete snapshot"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("no longer valid"), std::string::npos) << line.text;
    }
}
