/*
 * Checks how per-partition routing and port maps are merged into the flat chip database. The
 * fixture builds a small device with known wires, gives the partitions their own routing and
 * installs a bundle holding the base port-map database. A test then fills partition models, calls
 * a merge and compares the chip or base contents and the debug log with what is expected. The
 * debug log, the clone offsets and the bundle are reached through static calls rather than through
 * the fixture, so they are reset between tests and, where needed, between the cases of one test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core_ktl.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_database_model_utils_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_debug_sys.h"
#include "khd_test_sys.h"
#include "khd_utils_design.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_u2b2_cdb.h"
#include "testkit.h"

namespace khd_load_merge_test {

const DEV_ELEMENT_ENUM k_wire = static_cast<DEV_ELEMENT_ENUM>(290);
// The log helpers compare whole lines, so these texts have to match the messages of the merge code
// exactly.
const char* const k_non_empty = "merge_partition started with non-empty chip routing!";
const char* const k_copy = "u2b2 copy instead of merge";

// Matches the complete text of a line with the KHD tag. A prefix or a substring does not count,
// which matters for the EXPECT_FALSE checks: a misspelt text would let them pass.
bool has_debug_line(const std::string& text) {
    const std::vector<MSG_DEBUG_LINE> lines = msg_debug_lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const MSG_DEBUG_LINE& line) { return line.tag == "KHD" && line.text == text; });
}
size_t count_debug_lines(const std::string& text) {
    const std::vector<MSG_DEBUG_LINE> lines = msg_debug_lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const MSG_DEBUG_LINE& line) {
        return line.tag == "KHD" && line.text == text;
    }));
}

// A failed open or read is reported as a test failure but does not stop the test. The caller then
// gets whatever was read, possibly an empty string.
std::string read_gzip(const std::string& path) {
    KTL_ZIFSTREAM in;
    std::string text;
    EXPECT_TRUE(in.open(path)) << path;
    EXPECT_TRUE(in.read_all(text)) << path;
    return text;
}

// Design root { a { b }, c } on a 60 x 30 die; every partition has a routing model, and the flat
// block a configuration-bit bundle with an empty base port-map database.
class LOAD_MERGE_TEST : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        m_device = std::make_unique<KHD_TEST_DEVICE_CREATOR>(3);
        DYGR_DIE_BUILDER die(60, 30);
        // Two wires per location, so that the index within a location is seen to be kept.
        for (auto [x, y] : {std::pair{3, 5}, {43, 15}, {37, 15}, {7, 7}, {8, 8}}) {
            // Both calls use the same wire type and location, so the two elements differ only in
            // their index there. The maps keep the returned ids, and tests name wires by place
            // instead of by number.
            m_first[{x, y}] = die.add_routing_element(k_wire, x, y);
            m_second[{x, y}] = die.add_routing_element(k_wire, x, y);
        }
        die.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
        build_tree();
        // From PLANNED on, a partition without a routing model is an error, so all four get one
        // even if a test leaves it empty.
        for (KHD_PARTITION* p : {m_root, m_a, m_b, m_c}) {
            KDB_PATH path(p->get_vlnv());
            path.set_model("routing");
            p->get_state(KHD_PARTITION::s_unspecified)
                .get_kdb_state()
                ->put_model(new CDB_ROUTING_MODEL(path));
        }
        // The base database starts empty, which is what sends the first port-map merge of a test
        // down the copy path.
        DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(nullptr, nullptr, new U2B2_PORT_MAP_DB()));
        // Drops whatever the setup logged, so that a test sees only lines from its own calls.
        msg_clear_debug_lines();
    }
    void TearDown() override {
        // Offsets are set through a static call and would otherwise carry over into the next test
        // of the same process.
        KHD_DATABASE_MODEL_UTILS::clear_clone_offsets();
        // The unload also handles the chip entry's netlist, so it runs before the base fixture is
        // torn down. Some tests have already destroyed the bundle by this point.
        KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
        KHD_UTILS_DESIGN::TearDown();
        m_device.reset();
    }

    // Uses at(), so asking for a location where SetUp placed no wire throws instead of returning a
    // made-up id.
    unsigned first(int x, int y) { return m_first.at({x, y}); }
    unsigned second(int x, int y) { return m_second.at({x, y}); }
    static CDB_RE_ROUTING& routing_of(KHD_PARTITION& p) { return *p.get_routing().get_routing(); }
    CDB_RE_ROUTING& chip_routing() { return *m_design->get_flat().get_chip_db().get_routing(); }
    // A net of one routing-graph node.
    static void add_gid_net(CDB_RE_ROUTING& routing, unsigned gid) {
        // Routing words hold node ids, not global ids, so the gid is converted here and gids_of()
        // converts it back.
        routing.add_root(cdb_re_word_of_gid(DYGR_ROUTE_INFO::get_node_id(gid)));
    }
    // The routing-graph nodes of the routing, as gids, ascending.
    static std::vector<unsigned> gids_of(const CDB_RE_ROUTING& routing) {
        std::vector<unsigned> gids;
        for (int e : routing.elements(true))
            gids.push_back(DYGR_ROUTE_INFO::get_global_id(cdb_re_gid_of(routing.node(e))));
        // Sorting makes the comparison independent of the order in which partitions were merged.
        // Duplicates are kept, so a wire merged twice would show up.
        std::sort(gids.begin(), gids.end());
        return gids;
    }
    static std::vector<unsigned> sorted(std::vector<unsigned> gids) {
        std::sort(gids.begin(), gids.end());
        return gids;
    }
    // Looks the database up on every call, because a merge can put another object in its place. It
    // needs a live bundle whose base pointer is not null.
    U2B2_PORT_MAP_DB& base_db() { return *DBCM_BUNDLE_SINGLETON::get_bundle()->get_base_port_map_db(); }
    // The partition's state holds the new model, and the returned pointer is only for filling it.
    // The path must carry the port-map model type, just as the routing models in SetUp carry
    // "routing".
    U2B2_MAPPING_MODEL* add_port_map_model(KHD_PARTITION& p) {
        KDB_PATH path(p.get_vlnv());
        path.set_model(U2B2_MAPPING_MODEL::s_model_type_string);
        auto* model = new U2B2_MAPPING_MODEL(path);
        p.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->put_model(model);
        return model;
    }

    std::unique_ptr<KHD_TEST_DEVICE_CREATOR> m_device;
    std::map<std::pair<int, int>, unsigned> m_first;
    std::map<std::pair<int, int>, unsigned> m_second;
};

// ---- routing merge ----

TEST_F(LOAD_MERGE_TEST, ChipRoutingIsRebuiltFromRoutedOnAndKeptBefore) {
    struct CASE {
        KHD_SNAPSHOT snapshot;
        bool old_net_kept;
    };
    // Before ROUTED the net already in the chip routing survives the merge. From ROUTED on it is
    // dropped and the result comes from the partitions alone.
    for (const CASE& c : {CASE{KHD_SNAPSHOT::SYNTHESIZED, true}, CASE{KHD_SNAPSHOT::PLANNED, true},
                          CASE{KHD_SNAPSHOT::ROUTED, false}, CASE{KHD_SNAPSHOT::FINALIZED, false}}) {
        SCOPED_TRACE(c.snapshot.to_string());
        // All cases share one fixture, so chip and partition routings are emptied first. Otherwise
        // the nets of the previous case would be counted again.
        chip_routing().clear();
        for (KHD_PARTITION* p : {m_root, m_a, m_b, m_c})
            routing_of(*p).clear();
        // Makes the chip routing non-empty, which triggers the warning in all four cases, whether
        // or not the net is kept.
        add_gid_net(chip_routing(), first(8, 8));
        add_gid_net(routing_of(*m_root), first(3, 5));
        add_gid_net(routing_of(*m_a), second(3, 5));
        add_gid_net(routing_of(*m_c), first(7, 7));
        msg_clear_debug_lines();

        EXPECT_TRUE(KHD_DATABASE_UTILS::merge_re_networks(*m_design, c.snapshot, false));

        // The root and a use different wires at the same location (3, 5), and both must survive.
        // Nothing is expected from b, whose routing is empty.
        std::vector<unsigned> want = {first(3, 5), second(3, 5), first(7, 7)};
        if (c.old_net_kept)
            want.push_back(first(8, 8));
        EXPECT_EQ(gids_of(chip_routing()), sorted(want));
        EXPECT_TRUE(has_debug_line(k_non_empty));
        // Equal counts mean that no unused slots are left after the merge.
        EXPECT_EQ(chip_routing().size(), chip_routing().num_used());
        EXPECT_TRUE(has_debug_line("After merge_partition chip_entry routing=" +
                                   std::to_string(chip_routing().num_used())));
        // Clone reuse is off: no relocation context is set up.
        EXPECT_FALSE(has_debug_line("merge_partition with offset: (0, 0) flip false"));
    }
}

// Missing routing is tolerated at SYNTHESIZED, where the partition is passed over without even its
// "Merging partition" line, but raises an internal error at PLANNED.
TEST_F(LOAD_MERGE_TEST, BeforePlannedPartitionsWithoutRoutingAreSkippedFromPlannedOnTheyAreAnError) {
    KDB_STATE* b_state = m_b->get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    // The local pointer takes over the model that is about to be removed from the state, so it is
    // freed once, when the test ends.
    std::unique_ptr<KDB_MODEL> b_routing(b_state->get_model("routing"));
    b_state->clear_models_by_filter("routing");
    add_gid_net(routing_of(*m_c), first(7, 7));

    EXPECT_TRUE(KHD_DATABASE_UTILS::merge_re_networks(*m_design, KHD_SNAPSHOT::SYNTHESIZED, false));
    EXPECT_EQ(gids_of(chip_routing()), std::vector<unsigned>{first(7, 7)});
    // The chip routing was empty before this first merge, so no warning is due.
    EXPECT_FALSE(has_debug_line(k_non_empty));
    EXPECT_FALSE(has_debug_line("Merging partition u_b"));
    EXPECT_TRUE(has_debug_line("Merging partition u_c"));

    EXPECT_FALSE(
        TK_INTERNAL_ERROR_OF(KHD_DATABASE_UTILS::merge_re_networks(*m_design, KHD_SNAPSHOT::PLANNED, false))
            .empty());
}

// The root merges, a fails, and c is never reached. What was merged up to then stays in the chip
// routing, which is still compressed before the call returns false.
TEST_F(LOAD_MERGE_TEST, AFailingMergeStopsTheLoopCompressesAndFails) {
    // The chip's netlist has none of the atoms, so a route to an atom port cannot be merged.
    // Owned here: the unload takes the chip entry's netlist away without deleting it.
    const auto netlist = std::make_unique<CDB_ATOM_NETLIST>();
    m_design->get_flat().get_chip_db().set_atom_netlist(netlist.get());
    add_gid_net(routing_of(*m_root), first(3, 5));
    CDB_RE_ROUTING& a = routing_of(*m_a);
    a.add_child(a.add_root(cdb_re_word_of_gid(DYGR_ROUTE_INFO::get_node_id(first(7, 7)))),
                a.port_word(CDB_RE_PORT{987654, false, 20, 0}));
    add_gid_net(routing_of(*m_c), first(8, 8));
    // Removing the first of two nodes leaves an unused slot in the chip routing. Without it, the
    // size check below could not tell whether compression ran after the failure.
    const int removed = chip_routing().add_root(cdb_re_word_of_gid(1));
    chip_routing().add_root(cdb_re_word_of_gid(2));
    chip_routing().remove(removed);

    EXPECT_FALSE(KHD_DATABASE_UTILS::merge_re_networks(*m_design, KHD_SNAPSHOT::PLANNED, true));

    // Node 2 was there before and is kept at PLANNED, and first(3, 5) comes from the root. Neither
    // a's wire at (7, 7) nor c's at (8, 8) appears.
    EXPECT_EQ(gids_of(chip_routing()), sorted({DYGR_ROUTE_INFO::get_global_id(2u), first(3, 5)}));
    EXPECT_EQ(chip_routing().size(), chip_routing().num_used());
    EXPECT_TRUE(has_debug_line("After merge_partition chip_entry routing=2"));
    // The initial dumps are written, the merged one is not.
    const std::string run = m_helper->service()->get_name();
    EXPECT_NE(read_gzip("khd_debug." + run + ".__flat__.planned.initial-routing.gz"), "");
    EXPECT_NE(read_gzip("khd_debug." + run + ".u_a.planned.initial-routing.gz"), "");
    EXPECT_FALSE(std::filesystem::exists("khd_debug." + run + ".__merged__.planned.merged-routing.gz"));
    // The local netlist is destroyed before TearDown runs, so the chip database must let go of it
    // here.
    m_design->get_flat().get_chip_db().set_atom_netlist(nullptr);
}

// ---- clone relocation ----

TEST_F(LOAD_MERGE_TEST, SwitchOffMergesClonesUnmoved) {
    EXPECT_FALSE(KHD_DATABASE_MODEL_UTILS::reuse_kdb_for_clone_partition());
    // The offset is recorded but must have no effect. If it were applied, the wire would end up at
    // (43, 15).
    KHD_DATABASE_MODEL_UTILS::set_clone_offset(*m_a, 40, 10, false);
    add_gid_net(routing_of(*m_a), second(3, 5));
    EXPECT_TRUE(KHD_DATABASE_UTILS::merge_re_networks(*m_design, KHD_SNAPSHOT::ROUTED, false));
    EXPECT_EQ(gids_of(chip_routing()), std::vector<unsigned>{second(3, 5)});
}

// Runs in a process of its own: the switch is read once per process.
TEST_F(LOAD_MERGE_TEST, ClonesAreMovedByTheirOffsets) {
    // Has to come before the first query of the switch, since the value read then is kept for the
    // rest of the process.
    cfg_set_on("khd_reuse_kdb_for_clone_partition");
    ASSERT_TRUE(KHD_DATABASE_MODEL_UTILS::reuse_kdb_for_clone_partition());
    struct CASE {
        bool has_entry;
        int x, y;
        bool flip;
        std::pair<int, int> want;
        const char* line;
    };
    // An offset is added to the location: (3, 5) with (40, 10) gives (43, 15). With flip, x is
    // mirrored first: 40 - 3 = 37 and 10 + 5 = 15. A zero offset leaves the wire in place even
    // with flip set, and a partition without an entry is treated as (0, 0) without flip.
    const CASE cases[] = {
        {true, 40, 10, false, {43, 15}, "merge_partition with offset: (40, 10) flip false"},
        {true, 40, 10, true, {37, 15}, "merge_partition with offset: (40, 10) flip true"},
        {true, 0, 0, true, {3, 5}, "merge_partition with offset: (0, 0) flip true"},
        {false, 40, 10, false, {3, 5}, "merge_partition with offset: (0, 0) flip false"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.line);
        // Needed for the last case, which would otherwise still find the entry of the case before
        // it.
        KHD_DATABASE_MODEL_UTILS::clear_clone_offsets();
        if (c.has_entry)
            KHD_DATABASE_MODEL_UTILS::set_clone_offset(*m_b, c.x, c.y, c.flip);
        routing_of(*m_b).clear();
        add_gid_net(routing_of(*m_b), second(3, 5));
        add_gid_net(routing_of(*m_c), first(3, 5));
        msg_clear_debug_lines();

        // The chip routing is not cleared between cases, because a merge at ROUTED discards its
        // earlier contents.
        EXPECT_TRUE(KHD_DATABASE_UTILS::merge_re_networks(*m_design, KHD_SNAPSHOT::ROUTED, false));

        // b's wire moves to the second wire at the new place; c has no entry and stays.
        EXPECT_EQ(gids_of(chip_routing()), sorted({second(c.want.first, c.want.second), first(3, 5)}));
        EXPECT_TRUE(has_debug_line(c.line));
        routing_of(*m_c).clear();
    }

    // A move that leaves the graph is refused.
    KHD_DATABASE_MODEL_UTILS::clear_clone_offsets();
    // b still holds its wire at (3, 5) from the last case. Moving it by (1, 1) leads to (4, 6),
    // where SetUp placed no wire, so the lookup yields an illegal id.
    KHD_DATABASE_MODEL_UTILS::set_clone_offset(*m_b, 1, 1, false);
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(KHD_DATABASE_UTILS::merge_re_networks(*m_design, KHD_SNAPSHOT::ROUTED, false)),
        "gid != DEV_ILLEGAL_GLOBAL_ID");
}

// ---- port maps ----

TEST_F(LOAD_MERGE_TEST, FirstPortMapIsCopiedLaterOnesAreMergedIntoTheBase) {
    U2B2_MAPPING_MODEL* root_model = add_port_map_model(*m_root);
    root_model->get_port_map_db().set(0, {1, "dataa"}, "LAB_X1_Y1_N0.A");
    root_model->get_port_map_db().set(1, {1, "combout"}, "LAB_X1_Y1_N0.O");
    U2B2_MAPPING_MODEL* a_model = add_port_map_model(*m_a);
    a_model->get_port_map_db().set(0, {1, "dataa"}, "LAB_X2_Y2_N0.A");
    a_model->get_port_map_db().set(0, {7, "datab"}, "LAB_X2_Y2_N0.B");
    // Kept only to compare addresses. It must not be dereferenced after the first merge, which
    // replaces the base.
    const U2B2_PORT_MAP_DB* first_base = &base_db();

    KHD_DATABASE_MODEL_UTILS::merge_u2b2_port_map(*m_root, *root_model, KHD_SNAPSHOT::ROUTED, false);
    EXPECT_TRUE(has_debug_line(k_copy));
    EXPECT_NE(&base_db(), first_base);
    // The base has to be a separate object, because the next merge writes into it and would
    // otherwise change the root partition's own model.
    EXPECT_NE(&base_db(), &root_model->get_port_map_db());
    EXPECT_EQ(base_db().get(1, {1, "combout"}), "LAB_X1_Y1_N0.O");

    msg_clear_debug_lines();
    KHD_DATABASE_MODEL_UTILS::merge_u2b2_port_map(*m_a, *a_model, KHD_SNAPSHOT::ROUTED, true);
    EXPECT_FALSE(has_debug_line(k_copy));
    // The port {1, "dataa"} exists on both sides, so a's value replaces the root's and only {7,
    // "datab"} is added, giving two entries rather than three. Map 1, where a has nothing, keeps
    // the root's entry.
    EXPECT_EQ(base_db().size(0), 2u);
    EXPECT_EQ(base_db().get(0, {1, "dataa"}), "LAB_X2_Y2_N0.A");
    EXPECT_EQ(base_db().get(0, {7, "datab"}), "LAB_X2_Y2_N0.B");
    EXPECT_EQ(base_db().get(1, {1, "combout"}), "LAB_X1_Y1_N0.O");
    // The partition's own database is left as it was.
    EXPECT_EQ(a_model->get_port_map_db().size(1), 0u);

    // The dumps show the base database before and after the merge.
    EXPECT_TRUE(has_debug_line("Dumping pre-merge portmaps for " + m_a->get_partition_name()));
    EXPECT_TRUE(has_debug_line("Dumping post-merge portmaps for " + m_a->get_partition_name()));
    // Asks the production helper for the file name, so the test follows its naming scheme. Only
    // the ".gz" ending is added here.
    auto file = [&](const char* extension, const char* pattern) {
        return read_gzip(khd_partition_debug_file_name(*m_a, KHD_SNAPSHOT::ROUTED, true, extension, pattern) +
                         ".gz");
    };
    // Taken before a was merged, so it still shows the value copied from the root.
    EXPECT_EQ(file("u2b2_port_map_timing", "FLAT-before-%s"),
              "u2b2 port map 0 part -1\n1 dataa LAB_X1_Y1_N0.A\n");
    EXPECT_EQ(file("u2b2_port_map_timing", "FLAT-after-%s"),
              "u2b2 port map 0 part -1\n1 dataa LAB_X2_Y2_N0.A\n7 datab LAB_X2_Y2_N0.B\n");
    EXPECT_EQ(file("u2b2_port_map_top_level", "FLAT-after-%s"),
              "u2b2 port map 1 part -1\n1 combout LAB_X1_Y1_N0.O\n");
}

// The returned text names the check that failed. The base is removed first while the bundle still
// exists, then the bundle itself, so each check is reached on its own.
TEST_F(LOAD_MERGE_TEST, PortMapMergeNeedsTheBundleAndItsBaseDatabase) {
    U2B2_MAPPING_MODEL* model = add_port_map_model(*m_a);
    // The database is deleted by hand and the pointer then cleared, so the bundle is not left
    // pointing at freed memory when it is destroyed below.
    delete DBCM_BUNDLE_SINGLETON::get_bundle()->get_base_port_map_db();
    DBCM_BUNDLE_SINGLETON::get_bundle()->set_base_port_map_db(nullptr);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_DATABASE_MODEL_UTILS::merge_u2b2_port_map(*m_a, *model, KHD_SNAPSHOT::ROUTED, false)),
              "base_db");
    DBCM_BUNDLE_SINGLETON::destroy_instance();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_DATABASE_MODEL_UTILS::merge_u2b2_port_map(*m_a, *model, KHD_SNAPSHOT::ROUTED, false)),
              "bundle");
}

TEST_F(LOAD_MERGE_TEST, BasePortMapIsRelocatedOntoTheFlatNetlistExceptAtFinal) {
    auto* netlist = new CDB_ATOM_NETLIST();
    m_design->get_flat().get_chip_db().set_atom_netlist(netlist);
    // At FINALIZED the call succeeds without touching the base, as the unchanged relocation count
    // shows.
    EXPECT_TRUE(KHD_DATABASE_MODEL_UTILS::relocate_base_port_map(*m_design, KHD_SNAPSHOT::FINALIZED));
    EXPECT_EQ(base_db().get_num_relocations(), 0u);
    EXPECT_TRUE(KHD_DATABASE_MODEL_UTILS::relocate_base_port_map(*m_design, KHD_SNAPSHOT::ROUTED));
    EXPECT_EQ(base_db().get_num_relocations(), 1u);
    EXPECT_EQ(base_db().get_relocated_netlist(), netlist);

    // The bundle checks apply at "final" too.
    delete &base_db();
    DBCM_BUNDLE_SINGLETON::get_bundle()->set_base_port_map_db(nullptr);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_DATABASE_MODEL_UTILS::relocate_base_port_map(*m_design, KHD_SNAPSHOT::FINALIZED)),
              "base_db");
    DBCM_BUNDLE_SINGLETON::destroy_instance();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_DATABASE_MODEL_UTILS::relocate_base_port_map(*m_design, KHD_SNAPSHOT::ROUTED)),
              "bundle");
    // Without a chip database there is nothing to relocate.
    KDB_STATE* flat_state = m_design->get_flat().get_kdb_state();
    // Takes ownership of the chip model before the state drops it, as with the routing model of b
    // above.
    std::unique_ptr<KDB_MODEL> chip_model(flat_state->get_model(CDB_CHIP_KDB_MODEL::s_model_type_string));
    flat_state->clear_models_by_filter(CDB_CHIP_KDB_MODEL::s_model_type_string);
    // The bundle is still gone, yet the same call that just failed on "bundle" now succeeds. The
    // chip database is therefore looked up before the bundle is checked.
    EXPECT_TRUE(KHD_DATABASE_MODEL_UTILS::relocate_base_port_map(*m_design, KHD_SNAPSHOT::ROUTED));
}

}  // namespace khd_load_merge_test
