/*
 * Commits partition states to the database under a target snapshot, then checks which states
 * reached the store, which models they hold afterwards and which debug lines were printed. The
 * commit fixture builds a tree of four partitions, and its tests first give the states a path,
 * then commit the tree or a single partition. Failures and changes in the middle of a commit are
 * injected through a probe model whose handler runs a hook while writing. A second fixture covers
 * the routing-completeness report and the search for unplaced atoms, and a last test covers the
 * debug level switch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "atom_atmx.h"
#include "devstore_dbcm.h"
#include "khd_check_design_sys.h"
#include "khd_database_model_utils_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "khd_utils_design.h"
#include "khd_utils_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_kdb.h"
#include "store_u2b2_cdb.h"
#include "testkit.h"

namespace khd_commit_test {

// Used as a prefix by count_khd_lines, so it has to stay the very beginning of the printed line.
const char* const k_gui_notice_start = "KHD_UTILS::tell_gui_that_a_snapshot_is_no_longer_valid";

// Counts by prefix: rfind with position 0 can match only at the start of the line, so the text
// further inside a line does not count. Lines add up until msg_clear_debug_lines, so a test with
// two commits sees the lines of both.
size_t count_khd_lines(const std::string& text) {
    const std::vector<MSG_DEBUG_LINE> lines = msg_debug_lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const MSG_DEBUG_LINE& line) {
        return line.tag == "KHD" && line.text.rfind(text, 0) == 0;
    }));
}

// A model whose writing runs a hook (to change things in the middle of a commit).
class PROBE_MODEL : public KDB_MODEL {
  public:
    static const std::string s_type;
    explicit PROBE_MODEL(const KDB_PATH& path) : KDB_MODEL(path, s_type) {}
    // Runs before the file is written and before fail is looked at, so its effects stay even when
    // the write then fails. An empty function is skipped.
    std::function<void()> on_write;
    // Makes the handler report failure without creating the file.
    bool fail = false;
};
const std::string PROBE_MODEL::s_type = "khd_commit_probe";

class PROBE_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override { return PROBE_MODEL::s_type; }
    std::string get_type_extension() const override { return "probe"; }
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override { return new PROBE_MODEL(path); }
    // Ignores the file's content: a probe read back has no hook and does not fail, so only the
    // object a test created itself can disturb a commit.
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE&) const override {
        return new PROBE_MODEL(path);
    }
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const override {
        // A model of another type gives null here; it then gets the plain file and counts as
        // written.
        auto* probe = dynamic_cast<PROBE_MODEL*>(model);
        if (probe != nullptr && probe->on_write)
            probe->on_write();
        if (probe != nullptr && probe->fail)
            return false;
        // The stream is a temporary, so the file is closed at the end of this statement, before
        // success is returned.
        std::ofstream(file.fullpath()) << "probe";
        return true;
    }
};

// Design root { a { b }, c } whose partition states have paths at the snapshot of the test.
class COMMIT_TEST : public KHD_UTILS_DESIGN {
  protected:
    // The IMPL is built from *m_design, so it has to come after the tree. The debug lines are
    // cleared last, so that the counts in a test do not include what the setup printed.
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        build_tree();
        m_impl = std::make_unique<KHD_DATABASE_UTILS::IMPL>(*m_design);
        msg_clear_debug_lines();
    }
    // The IMPL goes first because it was built on the design that the base class tears down.
    void TearDown() override {
        m_impl.reset();
        KHD_UTILS_DESIGN::TearDown();
    }

    // Parents come before their children. The size, 4, also serves as the expected number of
    // dumps.
    std::vector<KHD_PARTITION*> all() { return {m_root, m_a, m_b, m_c}; }
    // Returns the loaded state itself and not a copy, so set_path, put_model and the flags set
    // through it are what the commit sees. The partition must have a state, as the pointer is not
    // checked.
    static KDB_STATE& kdb(KHD_PARTITION& p) {
        return *p.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    }
    // Every partition's state at the snapshot, iteration 1.
    void place_states_at(KHD_SNAPSHOT snapshot) {
        // Changes only the paths of the loaded states. Nothing is saved here, so a state found in
        // the store afterwards was put there by the commit.
        for (KHD_PARTITION* p : all()) {
            KDB_PATH path(p->get_vlnv());
            path.set_snapshot(snapshot.to_string());
            path.set_iteration(1);
            kdb(*p).set_path(path);
        }
    }
    // Asks for the path the state has at the moment of the call.
    bool stored(KHD_PARTITION& p) { return service().state_exists(kdb(p).get_path()); }
    KDB_SERVICE& service() { return *m_helper->service(); }
    // Compares types, while get_model looks a model up by its name; the two differ for a model
    // such as "scratch", whose name is not its type.
    bool has_model_of_type(KHD_PARTITION& p, const std::string& type) {
        for (const KDB_MODEL* model : kdb(p).get_models())
            if (model->get_type() == type)
                return true;
        return false;
    }

    std::unique_ptr<KHD_DATABASE_UTILS::IMPL> m_impl;
};

// Skipping is not a failure: the commit returns true although it writes nothing, because each
// partition is read-only and none is imported.
TEST_F(COMMIT_TEST, ReadOnlyPartitionsThatWereNotImportedAreNotWritten) {
    place_states_at(KHD_SNAPSHOT::PLACED);
    for (KHD_PARTITION* p : all())
        KHD_UTILS::set_read_only_status(kdb(*p), true);

    EXPECT_TRUE(m_impl->commit_partition_tree(KHD_SNAPSHOT::SYNTHESIZED));

    // The read-only flag has to survive as well; a commit that lifted it for a skipped partition
    // would leave the partition open to changes.
    for (KHD_PARTITION* p : all()) {
        EXPECT_FALSE(stored(*p)) << p->get_partition_name();
        EXPECT_TRUE(
            KHD_DATABASE_MODEL_UTILS::khd_is_state_read_only(p->get_state(KHD_PARTITION::s_unspecified)));
    }
    EXPECT_EQ(count_khd_lines(k_gui_notice_start), 0u);
    EXPECT_EQ(count_khd_lines("Save database:"), 0u);
    // The root is printed as "|". The prefix includes that name, so the lines of the other three
    // partitions are not counted.
    EXPECT_EQ(count_khd_lines("Partition | is read-only"), 1u);
}

// The states are saved at "synthesized" without port maps, routing models or base assignments, and
// the commit also clears temporary and atom-traits models on its way.
TEST_F(COMMIT_TEST, ACommitAtSynthesizedSavesStatesWithoutFittingModels) {
    place_states_at(KHD_SNAPSHOT::PLACED);
    // A temporary model stored earlier under the root's state, and atom-traits models in the root's
    // and the flat block's states.
    KDB_PATH temp_path = kdb(*m_root).get_path();
    temp_path.set_model("scratch");
    auto* scratch = new CDB_ROUTING_MODEL(temp_path);
    scratch->get_header().set_trait(KDB_MODEL_TRAIT_TEMPORARY);
    // Saved on its own first, so that the commit finds a stored copy to delete. Without it the
    // deletion would fail and print a different line, as
    // AFailedTempModelDeletionIsPrintedAndIgnored shows.
    ASSERT_TRUE(service().save_model(*scratch));
    ASSERT_TRUE(service().model_exists(temp_path));
    // The same object now also sits in the state, so the commit's save writes it to the store once
    // more.
    kdb(*m_root).put_model(scratch);
    KDB_PATH traits_path = kdb(*m_root).get_path();
    traits_path.set_model("traits");
    kdb(*m_root).put_model(new ATMX_ATOM_TRAITS_MODEL(traits_path));
    // A second object is needed because each state holds its own model. The root's path is reused,
    // as only the name "traits" matters for the lookup below.
    m_design->get_flat().get_kdb_state()->put_model(new ATMX_ATOM_TRAITS_MODEL(traits_path));

    EXPECT_TRUE(m_impl->commit_partition_tree(KHD_SNAPSHOT::SYNTHESIZED));

    // The stored copy was deleted before the state (which keeps the model) was saved again.
    EXPECT_EQ(count_khd_lines("Deleting temp model: " + temp_path.as_string()), 1u);
    // Called again by hand to remove the copy which the commit's own save has just written.
    m_design->get_db_utils().delete_temp_models(*m_root);
    EXPECT_FALSE(service().model_exists(temp_path));
    // The same pointer is expected: deleting temporary models touches the store, not the loaded
    // state.
    EXPECT_EQ(kdb(*m_root).get_model("scratch"), scratch);
    EXPECT_FALSE(has_model_of_type(*m_root, ATMX_ATOM_TRAITS_MODEL::s_model_type_string));
    // Taken out of the flat block's state and freed (a leak otherwise).
    EXPECT_EQ(m_design->get_flat().get_kdb_state()->get_model("traits"), nullptr);
    for (KHD_PARTITION* p : all()) {
        SCOPED_TRACE(p->get_partition_name());
        EXPECT_TRUE(stored(*p));
        EXPECT_FALSE(has_model_of_type(*p, U2B2_MAPPING_MODEL::s_model_type_string));
        // Looks for the name and not the type, because the root still holds "scratch", which is a
        // routing model too and would make a check by type fail.
        EXPECT_EQ(kdb(*p).get_model(CDB_ROUTING_MODEL::s_model_type_string), nullptr);
    }
    KDB_PATH base(m_root->get_vlnv());
    base.set_snapshot("synthesized");
    base.set_model("base_assignments");
    EXPECT_FALSE(service().model_exists(base));
    // One save for each of the root, a, b and c.
    EXPECT_EQ(count_khd_lines("Save database: ok"), 4u);
    // Parents first.
    std::vector<std::string> order;
    // Both conditions are needed: the prefix alone would also take in lines about read-only
    // partitions.
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.text.rfind("Partition ", 0) == 0 && line.text.find(" is writeable") != std::string::npos)
            order.push_back(line.text);
    // The walk goes depth first: b, the child of a, comes before c, the sibling of a.
    EXPECT_EQ(order, (std::vector<std::string>{"Partition | is writeable",
                                               "Partition " + m_a->get_hpath() + " is writeable",
                                               "Partition " + m_b->get_hpath() + " is writeable",
                                               "Partition " + m_c->get_hpath() + " is writeable"}));
}

TEST_F(COMMIT_TEST, FullDebugModeDumpsEachCommittedNamespace) {
    place_states_at(KHD_SNAPSHOT::PLACED);
    // Counts the dumps and removes them in one go, so each call reports only what was written
    // since the call before it.
    auto commit_dumps = [] {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path())) {
            const std::string name = entry.path().filename().string();
            if (name.find("synthesized-commit.hdb.gz") != std::string::npos) {
                ++count;
                std::filesystem::remove(entry.path());
            }
        }
        return count;
    };
    // Clears away dumps left in the folder by an earlier run; the count is dropped on purpose.
    commit_dumps();
    EXPECT_TRUE(m_impl->commit_partition_tree(KHD_SNAPSHOT::SYNTHESIZED));
    EXPECT_EQ(commit_dumps(), 0u);

    // The switch belongs to the IMPL, which the fixture creates anew for each test, so it needs no
    // resetting.
    m_impl->m_full_debug = true;
    EXPECT_TRUE(m_impl->commit_partition_tree(KHD_SNAPSHOT::SYNTHESIZED));
    // One dump per partition: 4 for this tree.
    EXPECT_EQ(commit_dumps(), all().size());
}

// Being imported is the exception to the read-only rule: such a partition is opened, given its
// port maps, saved and closed again.
TEST_F(COMMIT_TEST, AnImportedReadOnlyPartitionWithoutPortMapsIsWrittenWithThemAndStaysReadOnly) {
    place_states_at(KHD_SNAPSHOT::PLANNED);
    // Only the port-map database is supplied, and it is empty; the other two parts of the bundle
    // are null.
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(nullptr, nullptr, new U2B2_PORT_MAP_DB()));
    for (KHD_PARTITION* p : all())
        KHD_UTILS::set_read_only_status(kdb(*p), true);
    // Only c is both read-only and imported. The other three are read-only alone and have to be
    // skipped, which makes them the counterexample.
    kdb(*m_c).set_imported(true);

    // The result is kept in a variable so that the bundle can be unloaded directly after the
    // commit, ahead of all checks.
    const bool result = m_impl->commit_partition_tree(KHD_SNAPSHOT::PLANNED);
    KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();

    EXPECT_TRUE(result);
    EXPECT_TRUE(stored(*m_c));
    EXPECT_FALSE(stored(*m_root));
    EXPECT_FALSE(stored(*m_a));
    EXPECT_FALSE(stored(*m_b));
    EXPECT_TRUE(has_model_of_type(*m_c, U2B2_MAPPING_MODEL::s_model_type_string));
    EXPECT_FALSE(has_model_of_type(*m_b, U2B2_MAPPING_MODEL::s_model_type_string));
    // The flag is back on after the save, which the line "is set back to read-only" counted below
    // confirms.
    EXPECT_TRUE(
        KHD_DATABASE_MODEL_UTILS::khd_is_state_read_only(m_c->get_state(KHD_PARTITION::s_unspecified)));
    EXPECT_EQ(count_khd_lines("Split u2b2 is triggered for read_only partition"), 1u);
    EXPECT_EQ(count_khd_lines("Partition " + m_c->get_partition_name() + " is set back to read-only"), 1u);
    // A read-only partition that is rewritten makes its announced snapshot outdated, so the GUI is
    // told once, for c; the three skipped ones cause no notice.
    EXPECT_EQ(count_khd_lines(k_gui_notice_start), 1u);
    // A read-only partition gets no routing model.
    EXPECT_FALSE(has_model_of_type(*m_c, CDB_ROUTING_MODEL::s_model_type_string));
}

// Two conditions are tested together: the design has a partial reconfiguration partition in both
// commits, but the file appears only in the second one, at "planned".
TEST_F(COMMIT_TEST, BaseAssignmentsAreWrittenForTheWritableRootOfAPrDesignFromPlannedOn) {
    // Passed by address to the assignment call; its value is not used afterwards.
    ACF_SECTION_TYPE_ENUM section;
    ASSERT_TRUE(hdb_set_assignment(&m_root->get_hdb(), &section, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION,
                                   "on", m_a->get_instance_name()->get_short_hpath()));
    ASSERT_TRUE(KHD_DESIGN_UTILS::has_pr_partition(*m_design));
    KDB_PATH base(m_root->get_vlnv());
    // The snapshot is left open here and filled in before each lookup, so the same path serves
    // both commits.
    base.set_model("base_assignments");

    place_states_at(KHD_SNAPSHOT::SYNTHESIZED);
    EXPECT_TRUE(m_impl->commit_partition_tree(KHD_SNAPSHOT::SYNTHESIZED));
    base.set_snapshot("synthesized");
    EXPECT_FALSE(service().model_exists(base));

    place_states_at(KHD_SNAPSHOT::PLANNED);
    EXPECT_TRUE(m_impl->commit_partition_tree(KHD_SNAPSHOT::PLANNED));
    base.set_snapshot("planned");
    EXPECT_TRUE(service().model_exists(base));
    // The lines are not cleared between the two commits, so a count of 1 also proves that the
    // first commit did not write the file.
    EXPECT_EQ(count_khd_lines("KHD_DATABASE: Writing base_assignments.hdb into root_partition."), 1u);
    // The flat settings keep their own path.
    EXPECT_EQ(m_design->get_flat().get_kdb_state()->get_model("names")->get_path().get_model(), "names");
    // Every partition got its routing model.
    for (KHD_PARTITION* p : all())
        EXPECT_TRUE(has_model_of_type(*p, CDB_ROUTING_MODEL::s_model_type_string)) << p->get_partition_name();
}

// The failure of one partition is remembered in the result but does not stop the walk: even b, the
// child of the failing a, is saved.
TEST_F(COMMIT_TEST, AFailedSaveFailsTheTreeButEveryOtherPartitionIsCommitted) {
    place_states_at(KHD_SNAPSHOT::PLACED);
    ASSERT_TRUE(service().register_handler(new PROBE_HANDLER(), {}));
    KDB_PATH probe_path = kdb(*m_a).get_path();
    probe_path.set_model("probe");
    auto* probe = new PROBE_MODEL(probe_path);
    probe->fail = true;
    kdb(*m_a).put_model(probe);

    EXPECT_FALSE(m_impl->commit_partition_tree(KHD_SNAPSHOT::SYNTHESIZED));

    EXPECT_FALSE(stored(*m_a));
    EXPECT_TRUE(stored(*m_root));
    EXPECT_TRUE(stored(*m_b));
    EXPECT_TRUE(stored(*m_c));
    EXPECT_EQ(count_khd_lines("Save database: failed"), 1u);
    // The probe still fails, so committing a by itself fails again, while c by itself succeeds.
    // The result of a single commit depends on that partition alone.
    EXPECT_FALSE(m_impl->commit_partition(*m_a, KHD_SNAPSHOT::SYNTHESIZED));
    EXPECT_TRUE(m_impl->commit_partition(*m_c, KHD_SNAPSHOT::SYNTHESIZED));
}

// The state of a is changed while b is being written, that is, while the commit of the tree is
// under way.
TEST_F(COMMIT_TEST, APredecessorThatChangesDuringTheCommitIsAnInternalError) {
    place_states_at(KHD_SNAPSHOT::SYNTHESIZED);
    ASSERT_TRUE(service().register_handler(new PROBE_HANDLER(), {}));
    KDB_PATH before(m_a->get_vlnv());
    before.set_snapshot("elaborated");
    before.set_iteration(1);
    KDB_PATH after = before;
    // The two paths differ only in their iteration, 1 against 2, which is already enough to count
    // as a change.
    after.set_iteration(2);
    kdb(*m_a).set_predecessor(before);
    KDB_PATH probe_path = kdb(*m_b).get_path();
    probe_path.set_model("probe");
    auto* probe = new PROBE_MODEL(probe_path);
    // Captures by reference, so it must not run after this test body has ended; both commits below
    // happen within it.
    probe->on_write = [&] { kdb(*m_a).set_predecessor(after); };
    kdb(*m_b).put_model(probe);

    {
        // With the check off, the very same change goes through. The braces end the setting before
        // the second commit.
        TK_INI_SCOPE ini({{"check_kdb_state_is_unchanged", "off"}});
        EXPECT_TRUE(m_impl->commit_partition_tree(KHD_SNAPSHOT::SYNTHESIZED));
    }
    // The first commit left a at the second iteration. Without going back, the hook would set the
    // value already there and the check would see no change.
    kdb(*m_a).set_predecessor(before);
    // The blank at the end belongs to the message.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_impl->commit_partition_tree(KHD_SNAPSHOT::SYNTHESIZED)),
              "Check kdb state is changed from " + before.as_string() + " to " + after.as_string() + " ");
}

TEST_F(COMMIT_TEST, CommitNeedsTheFlatChipAndRefusesBackwardCompatibleStates) {
    place_states_at(KHD_SNAPSHOT::SYNTHESIZED);
    kdb(*m_c).set_compatible(true);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_impl->commit_partition(*m_c, KHD_SNAPSHOT::SYNTHESIZED)),
              "commit_partition should never be called for snapshot in backward-compatible format.");
    // The snapshot given is late enough and only c is marked compatible, so it is the
    // compatibility check that fires.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_impl->commit_partition_u2b2_model(*m_c, kdb(*m_c).get_path(),
                                                                       KHD_SNAPSHOT::PLANNED, true)),
              "!kdb.get_compatible()");
    // The comparison is strict: "synthesized" itself is refused, and the earliest snapshot
    // accepted is the one after it. b is used because it is not marked compatible.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_impl->commit_partition_u2b2_model(*m_b, kdb(*m_b).get_path(),
                                                                       KHD_SNAPSHOT::SYNTHESIZED, false)),
              "snapshot > KHD_SNAPSHOT::SYNTHESIZED");
    // Takes over the chip model before the state lets go of it, so that it is freed once, at the
    // end of the test. This relies on clear_models_by_filter not deleting what it removes.
    std::unique_ptr<KDB_MODEL> chip(m_design->get_flat().get_kdb_state()->get_model("chip"));
    ASSERT_TRUE(chip);
    m_design->get_flat().get_kdb_state()->clear_models_by_filter(CDB_CHIP_KDB_MODEL::s_model_type_string);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_impl->commit_partition_tree(KHD_SNAPSHOT::SYNTHESIZED)),
              "commit expects chip_db for commiting netlist");
}

TEST_F(COMMIT_TEST, AFailedTempModelDeletionIsPrintedAndIgnored) {
    place_states_at(KHD_SNAPSHOT::SYNTHESIZED);
    KDB_PATH never_stored = kdb(*m_c).get_path();
    never_stored.set_model("never_stored");
    // Marked temporary but never saved, so the deletion has nothing to find in the store.
    auto* temp = new CDB_ROUTING_MODEL(never_stored);
    temp->get_header().set_trait(KDB_MODEL_TRAIT_TEMPORARY);
    kdb(*m_c).put_model(temp);

    m_design->get_db_utils().delete_temp_models(*m_c);

    EXPECT_EQ(count_khd_lines("Failed to delete temp: " + never_stored.as_string()), 1u);
    // The model stays in the state after the failure, just as it does after a successful deletion.
    EXPECT_EQ(kdb(*m_c).get_model("never_stored"), temp);
}

// ---- the routing-completeness report ----

class COMPLETE_ROUTING_TEST : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        build();
        // The report is made only for a completed compile, so without this the tests would see no
        // lines at all.
        m_design->get_flat().get_hdb().set_completion(true);
        CDB_ATOM_NODE* placed = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        KHD_TEST::add_new_atom(&m_root->get_netlist(), placed, iname("placed"));
        // One atom with a location and one without: a single unplaced atom has to be enough to
        // make the routing incomplete.
        placed->set_location(1, 3);
        m_unplaced = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
        KHD_TEST::add_new_atom(&m_root->get_netlist(), m_unplaced, iname("unplaced"));
        msg_clear_debug_lines();
    }
    // The atom has been added to the root's netlist; this pointer only lets the tests place and
    // unplace it.
    CDB_ATOM_NODE* m_unplaced = nullptr;
};

TEST_F(COMPLETE_ROUTING_TEST, UnplacedAtomsMeanIncompleteRoutingAndAreAnErrorFromRoutedOn) {
    using IMPL = KHD_DATABASE_UTILS::IMPL;
    // Before placement, atoms without a location are normal, so nothing is reported.
    IMPL::check_snapshot_has_complete_routing(*m_design, KHD_SNAPSHOT::SYNTHESIZED);
    EXPECT_EQ(count_khd_lines("Snapshot"), 0u);

    IMPL::check_snapshot_has_complete_routing(*m_design, KHD_SNAPSHOT::PLACED);
    EXPECT_EQ(count_khd_lines("Snapshot has not completed routing"), 1u);

    // The same unplaced atom that gave a plain message at "placed" is an internal error at
    // "routed".
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(IMPL::check_snapshot_has_complete_routing(*m_design, KHD_SNAPSHOT::ROUTED)),
        "Post-routed snapshot with unplaced atoms!");

    // Placed: the routing checker decides.
    m_unplaced->set_location(1, 4);
    // The message from "placed" begins with "Snapshot has" too and would otherwise be counted
    // again.
    msg_clear_debug_lines();
    IMPL::check_snapshot_has_complete_routing(*m_design, KHD_SNAPSHOT::ROUTED);
    // The prefix fits either verdict; the line after it checks what the checker found.
    EXPECT_EQ(count_khd_lines("Snapshot has"), 1u);
    EXPECT_EQ(U2B2_RE_NETWORK_CHECKER::last_run_was_routed(), true);

    // An unsuccessful compile is not reported on.
    m_unplaced->unplace();
    // The atom is unplaced again and the snapshot is a late one, so the completion flag is what
    // keeps the report silent.
    m_design->get_flat().get_hdb().set_completion(false);
    msg_clear_debug_lines();
    IMPL::check_snapshot_has_complete_routing(*m_design, KHD_SNAPSHOT::FINALIZED);
    EXPECT_EQ(count_khd_lines("Snapshot"), 0u);
}

TEST_F(COMPLETE_ROUTING_TEST, UnplacedAtomsAreLeafAtomsWithoutALocation) {
    EXPECT_TRUE(KHD_CHECK_DESIGN::has_unplaced_atoms(*m_design));
    m_unplaced->set_location(1, 4);
    EXPECT_FALSE(KHD_CHECK_DESIGN::has_unplaced_atoms(*m_design));
    // Black boxes have no location of their own; the atoms of the child netlist count.
    KHD_PARTITION& a = child(*m_root, "a", "u_a");
    // Adding the child puts a block without a location into the root, yet the answer stays false.
    EXPECT_FALSE(KHD_CHECK_DESIGN::has_unplaced_atoms(*m_design));
    CDB_ATOM_NODE* inside = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
    KHD_TEST::add_new_atom(&a.get_netlist(), inside, iname("a|r"));
    // The search goes down into the child's netlist, where the new atom has no location.
    EXPECT_TRUE(KHD_CHECK_DESIGN::has_unplaced_atoms(*m_design));
}

TEST(KhdDebugLevel, EnabledOnlyWhenTheComponentShowsTheLevel) {
    // Levels are shared by the whole process, so the test resets them at both ends and does not
    // depend on its neighbours.
    MSG_D::reset_debug_levels();
    EXPECT_FALSE(KHD_DATABASE_UTILS::IMPL::khd_debug_level_enabled(1));
    // A level set for another component must not switch this one on.
    MSG_D::set_debug_level("KCU", 3);
    EXPECT_FALSE(KHD_DATABASE_UTILS::IMPL::khd_debug_level_enabled(1));
    MSG_D::set_debug_level("KHD", 2);
    // The limit is inclusive: with the level at 2, level 2 is enabled and level 3 is not.
    EXPECT_TRUE(KHD_DATABASE_UTILS::IMPL::khd_debug_level_enabled(2));
    EXPECT_FALSE(KHD_DATABASE_UTILS::IMPL::khd_debug_level_enabled(3));
    MSG_D::reset_debug_levels();
}

}  // namespace khd_commit_test
