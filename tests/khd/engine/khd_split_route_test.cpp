/*
 * Exercises the split of the flat chip routing into one routing model per partition, and the check
 * that compares the pieces with the flat routing. The fixture gives the flat routing one small net
 * per partition; a test then changes the flat or a stored routing, marks partitions read-only
 * where it needs them, and runs the split or the check. Results show up as replaced or kept
 * models, posted messages, debug lines and dump files. Damage meant for the check has to be done
 * after the split, because splitting a writable partition replaces its model and would undo it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_database_model_utils_sys.h"
#include "khd_partition_sys.h"
#include "khd_route_check_sys.h"
#include "khd_routing_splitter_sys.h"
#include "khd_state_sys.h"
#include "khd_test_sys.h"
#include "khd_utils_design.h"
#include "khd_utils_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_kdb.h"
#include "testkit.h"

namespace khd_split_route_test {

const DEV_ELEMENT_ENUM k_route_wire = static_cast<DEV_ELEMENT_ENUM>(290);
// The wire gids used below stay under this number (33 is the highest), except for the 5000000 that
// is meant to lie outside the device.
constexpr int k_num_wires = 40;

// Compares the whole text rather than a part of it, so the expected counts depend on exact
// wording, including the leading tab of the GID lines.
size_t count_debug_lines(const std::string& text) {
    const std::vector<MSG_DEBUG_LINE> lines = msg_debug_lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const MSG_DEBUG_LINE& line) {
        return line.tag == "KHD" && line.text == text;
    }));
}
// Searches the current working directory, not its subdirectories. Directory iteration has no
// defined order, so the names are sorted; tests can then index the result or compare it with a
// sorted list. No match gives an empty vector.
std::vector<std::string> files_starting_with(const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
CDB_RE_NODE_WORD gid_word(uint32_t id) {
    return cdb_re_word_of_gid(id);
}

// Design root { a { b }, c } on a die of k_num_wires routing wires; each partition has a register
// and a routing model, and the flat chip routing holds a net into each register.
class SPLIT_ROUTE_TEST : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        m_device = std::make_unique<KHD_TEST_DEVICE_CREATOR>(3);
        DYGR_DIE_BUILDER die(10, 10);
        // The wires fill the die row by row from the bottom: wire 29 lands in column 9, row 2, and
        // the 40 wires take up rows 0 to 3.
        for (int i = 0; i < k_num_wires; ++i)
            die.add_routing_element(k_route_wire, i % 10, i / 10);
        die.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
        build_tree();
        // The gids run on through the partitions in the order of all(): the root's net uses 1 and
        // 2, a's 3 and 4, b's 5 and 6, c's 7 and 8. The id lists expected by the tests rest on
        // this numbering.
        int next_gid = 1;
        for (KHD_PARTITION* p : all()) {
            KDB_PATH path(p->get_vlnv());
            path.set_snapshot("placed");
            path.set_iteration(1);
            // The state takes the path before the model name is set, so kdb(p).get_path(), which
            // split() passes on, names the snapshot, while the model's own path also names
            // "routing".
            kdb(*p).set_path(path);
            path.set_model("routing");
            kdb(*p).put_model(new CDB_ROUTING_MODEL(path));
            CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
            KHD_TEST::add_new_atom(&p->get_netlist(), reg, iname(p->get_partition_name() + "_reg"));
            // The index matches all(): m_regs[0] is the root's register, m_regs[1] a's, m_regs[2]
            // b's and m_regs[3] c's.
            m_regs.push_back(reg);
            // Net: gid -> gid -> the register's data input.
            const int root = flat().add_root(gid_word(next_gid++));
            const int mid = flat().add_child(root, gid_word(next_gid++));
            flat().add_child(mid, flat().port_word(*reg->get_input_term_by_type(DB_PORT_DATA_IN)));
        }
        // Done last, so that lines logged while the design is built do not enter the counts.
        msg_clear_debug_lines();
    }
    // The design is torn down while the test device still exists; the device goes last.
    void TearDown() override {
        KHD_UTILS_DESIGN::TearDown();
        m_device.reset();
    }

    // This order fixes both the gid numbering and the indices of m_regs, so a change here shifts
    // the expected values in the tests.
    std::vector<KHD_PARTITION*> all() { return {m_root, m_a, m_b, m_c}; }
    static KDB_STATE& kdb(KHD_PARTITION& p) {
        return *p.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    }
    CDB_RE_ROUTING& flat() { return *m_design->get_flat().get_chip_db().get_routing(); }
    // Looks the model up on each call. A split may put a new model in its place, so a reference
    // taken before a split must not be used after it.
    static CDB_RE_ROUTING& routing_of(KHD_PARTITION& p) { return *p.get_routing().get_routing(); }
    // The last argument turns true from ROUTED on. With it, a read-only partition's stored routing
    // is compared with what the flat routing gives, and a difference makes the split return false.
    bool split(KHD_PARTITION& p, KHD_SNAPSHOT snapshot) {
        return KHD_DATABASE_MODEL_UTILS::split_routing_into_models(p, kdb(p).get_path(), snapshot,
                                                                   &m_design->get_flat().get_chip_db(),
                                                                   snapshot >= KHD_SNAPSHOT::ROUTED);
    }
    // Drops the results of the single splits; the tests that use it judge the models or the later
    // check instead.
    void split_all(KHD_SNAPSHOT snapshot) {
        for (KHD_PARTITION* p : all())
            split(*p, snapshot);
    }
    // Gives the wire gids in ascending order and leaves out the ports: a net of two wires and a
    // register input yields two ids. Duplicates are kept, so a net held twice shows up as repeated
    // ids.
    static std::vector<uint32_t> ids_of(const CDB_RE_ROUTING& routing) {
        std::vector<uint32_t> ids;
        for (int e : routing.elements(true))
            ids.push_back(cdb_re_gid_of(routing.node(e)));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    void make_read_only(KHD_PARTITION& p) { KHD_UTILS::set_read_only_status(kdb(p), true); }

    std::unique_ptr<KHD_TEST_DEVICE_CREATOR> m_device;
    std::vector<CDB_ATOM_NODE*> m_regs;
};

// ---- the split ----

TEST_F(SPLIT_ROUTE_TEST, AWritablePartitionGetsANewRoutingModelWithItsNets) {
    const std::vector<CDB_POWER_SUPPLY_VOLTAGE> voltages = {{1, 800}, {2, 1200}};
    m_design->get_flat().get_chip_db().set_power_supply_voltages(voltages);
    // The slack sits on gid 1, a wire of the root's net, so a's new model is expected to have
    // none.
    m_design->get_flat().get_chip_db().get_preserved_router_slacks().add(
        {static_cast<uint32_t>(gid_word(1)), 5, 6});
    // Empties the stored routing of a, so that the 3 and 4 found later can only have come from the
    // flat routing.
    routing_of(*m_a).clear();
    m_a->get_routing().set_dangling_wires({30, 31});
    // Kept for its address alone; the split replaces this model, so it must not be read
    // afterwards.
    const CDB_ROUTING_MODEL* before = &m_a->get_routing();

    split_all(KHD_SNAPSHOT::PLANNED);

    const CDB_ROUTING_MODEL& model = m_a->get_routing();
    EXPECT_NE(&model, before);
    EXPECT_EQ(model.get_path().get_model(), "routing");
    EXPECT_EQ(model.get_path().get_snapshot(), "placed");
    // Its nets, and the dangling wires the flat routing has (none here).
    EXPECT_EQ(ids_of(*model.get_routing()), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(model.get_tile_settings(), nullptr);
    EXPECT_EQ(model.get_tile_usage(), nullptr);
    EXPECT_EQ(model.get_preserved_slacks().size(), 0u);
    // The dangling wires are carried over from the replaced model. They stay out of the id list
    // above because the flat routing has no nodes 30 and 31.
    EXPECT_EQ(model.get_dangling_wires(), (std::vector<int>{30, 31}));
    EXPECT_EQ(model.get_atom_netlist(), &m_a->get_netlist());
    // The supply voltages go to the root's model and not to a's, which is why the "Saved" line is
    // expected once for the four splits.
    EXPECT_TRUE(model.get_power_supply_voltages().empty());
    for (int type : {0, 1, 2})
        EXPECT_NE(model.get_network(type), nullptr) << type;
    EXPECT_EQ(m_root->get_routing().get_power_supply_voltages(), voltages);
    EXPECT_EQ(ids_of(*m_root->get_routing().get_routing()), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(count_debug_lines("Saved power_supply_voltages: 2"), 1u);
    // The count of 3 is made up of wires 3 and 4 plus the register's input port, which ids_of()
    // leaves out.
    EXPECT_EQ(count_debug_lines("Split CDB_RE_ROUTING_MODEL for partition " + m_a->get_partition_name() +
                                " contains routing=3 (blc=0, crf=0, fcd=0) tiles=0 voltages=0"),
              1u);
}

TEST_F(SPLIT_ROUTE_TEST, NothingIsSplitBeforePlanned) {
    const CDB_ROUTING_MODEL* before = &m_c->get_routing();
    split(*m_c, KHD_SNAPSHOT::SYNTHESIZED);
    EXPECT_EQ(&m_c->get_routing(), before);
    // From PLANNED on the split needs a chip database; a null one raises the internal error
    // "chip_db".
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_DATABASE_MODEL_UTILS::split_routing_into_models(
                  *m_c, kdb(*m_c).get_path(), KHD_SNAPSHOT::PLANNED, nullptr, false)),
              "chip_db");
}

TEST_F(SPLIT_ROUTE_TEST, ReadOnlyPartitionsKeepTheirRoutingModel) {
    // The stored routing of b equals what the flat routing gives it.
    const std::unique_ptr<CDB_RE_ROUTING> fresh(KHD_ROUTING_SPLITTER::get_routing_for_partition(m_b));
    // Copied in before b is marked read-only. The comparison at ROUTED then finds no difference,
    // so nothing is dumped.
    routing_of(*m_b) = *fresh;
    make_read_only(*m_b);
    // c holds a second state and a routing that differs.
    routing_of(*m_c).clear();
    // Wire 30 is not in c's flat net (7 and 8), so a comparison would find a difference and dump
    // it. The second state below is what sets c apart from the failing case in the next test.
    routing_of(*m_c).add_root(gid_word(30));
    make_read_only(*m_c);
    m_c->create_state(KHD_PARTITION::BBIC);
    m_c->set_current_state_enum(KHD_PARTITION::DEFAULT);
    const CDB_ROUTING_MODEL* b_model = &m_b->get_routing();
    const CDB_ROUTING_MODEL* c_model = &m_c->get_routing();

    split(*m_b, KHD_SNAPSHOT::ROUTED);
    split(*m_c, KHD_SNAPSHOT::ROUTED);

    EXPECT_EQ(&m_b->get_routing(), b_model);
    EXPECT_EQ(ids_of(routing_of(*m_b)), (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(&m_c->get_routing(), c_model);
    EXPECT_EQ(ids_of(routing_of(*m_c)), (std::vector<uint32_t>{30}));
    EXPECT_TRUE(files_starting_with("khd_debug").empty());
}

TEST_F(SPLIT_ROUTE_TEST, APreservedRoutingThatChangedIsDumpedAndFails) {
    const CDB_ROUTING_MODEL* b_model = &m_b->get_routing();
    routing_of(*m_b).clear();
    // The stored routing now holds wire 5 alone, while the flat routing gives b wires 5 and 6 and
    // the register's input.
    routing_of(*m_b).add_root(gid_word(5));
    make_read_only(*m_b);

    // Below "routed" the preserved routing is not compared.
    split(*m_b, KHD_SNAPSHOT::PLACED);
    EXPECT_TRUE(files_starting_with("khd_debug").empty());

    // Set up after the PLACED split, so the one message counted below belongs to the ROUTED split.
    TK_MESSAGES messages;
    EXPECT_FALSE(split(*m_b, KHD_SNAPSHOT::ROUTED));
    const std::vector<MSG_RECORD> posted = messages.all();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, 20858u);
    EXPECT_EQ(posted[0].type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(posted[0].text,
              "The routing of preserved partition \"" + m_b->get_partition_name() +
                  "\" at the routed snapshot differs from its stored routing. The partition is "
                  "not committed.");
    // A failed comparison leaves the stored model in place.
    EXPECT_EQ(&m_b->get_routing(), b_model);
    const std::vector<std::string> dumps = files_starting_with("khd_debug");
    // One dump for each side of the comparison. The names are sorted, so "error-input-" comes
    // before "error-output-".
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_NE(dumps[0].find("error-input-"), std::string::npos) << dumps[0];
    EXPECT_NE(dumps[1].find("error-output-"), std::string::npos) << dumps[1];
    EXPECT_NE(dumps[0].find(".routed-commit.routing"), std::string::npos) << dumps[0];
}

// A net from a's register into c's is stored by both partitions, each piece with a's driver. The flat
// routing a load merges from the pieces (c's first, so that its ports come in another order) holds the
// net twice: split again, the read-only a equals its stored routing, and the writable c gets the net once.
TEST_F(SPLIT_ROUTE_TEST, TheSplitOfAnUnchangedMergedDesignEqualsTheStoredPieces) {
    // Builds the crossing net: a's register output drives wire 20, which forks into 21, leading to
    // c's register, and 22, which ends without a port. Both partitions store the whole net, so 20,
    // 21 and 22 appear in both id lists.
    const int driver = flat().add_root(flat().port_word(*m_regs[1]->get_output_term_by_type(DB_PORT_REGOUT)));
    const int wire = flat().add_child(driver, gid_word(20));
    flat().add_child(flat().add_child(wire, gid_word(21)),
                     flat().port_word(*m_regs[3]->get_input_term_by_type(DB_PORT_DATA_IN)));
    flat().add_child(wire, gid_word(22));
    std::unique_ptr<CDB_RE_ROUTING> stored_a(KHD_ROUTING_SPLITTER::get_routing_for_partition(m_a));
    std::unique_ptr<CDB_RE_ROUTING> stored_c(KHD_ROUTING_SPLITTER::get_routing_for_partition(m_c));
    ASSERT_EQ(ids_of(*stored_a), (std::vector<uint32_t>{3, 4, 20, 21, 22}));
    ASSERT_EQ(ids_of(*stored_c), (std::vector<uint32_t>{7, 8, 20, 21, 22}));
    // These are copies, so stored_a and stored_c remain usable for the merge and for the
    // comparison at the end.
    routing_of(*m_a) = *stored_a;
    routing_of(*m_c) = *stored_c;
    flat().clear();
    // The identity function keeps the gids as they are. Since the pieces of a and c both hold the
    // crossing net, the merged flat routing has wires 20, 21 and 22 twice.
    for (CDB_RE_ROUTING* piece : {stored_c.get(), stored_a.get(), &routing_of(*m_root), &routing_of(*m_b)})
        ASSERT_TRUE(flat().merge_partition(*piece, [](uint32_t id) { return id; }));
    make_read_only(*m_a);
    const CDB_ROUTING_MODEL* a_model = &m_a->get_routing();

    TK_MESSAGES messages;
    EXPECT_TRUE(split(*m_a, KHD_SNAPSHOT::FINALIZED));
    EXPECT_EQ(messages.size(), 0u);
    EXPECT_TRUE(files_starting_with("khd_debug").empty());
    EXPECT_EQ(&m_a->get_routing(), a_model);

    EXPECT_TRUE(split(*m_c, KHD_SNAPSHOT::PLANNED));
    const CDB_RE_ROUTING& c_routing = routing_of(*m_c);
    // ids_of() keeps duplicates, so this fails if c takes both copies of the net. Ports are
    // missing from the ids, hence the separate comparison of the root counts.
    EXPECT_EQ(ids_of(c_routing), ids_of(*stored_c));
    EXPECT_EQ(c_routing.net_roots().size(), stored_c->net_roots().size());
}

// ---- the validation ----

TEST_F(SPLIT_ROUTE_TEST, SplitRoutingsThatCoverTheFlatRoutingPass) {
    // The check reads the models that the split has just filled, so the split has to come first.
    split_all(KHD_SNAPSHOT::ROUTED);
    KHD_ROUTE_CHECK::validate_split_route(*m_design, KHD_SNAPSHOT::ROUTED);
    EXPECT_EQ(
        count_debug_lines("KHD_ROUTE_CHECK::validate_split_route of split cdb re routing at snapshot routed"),
        1u);
    EXPECT_EQ(count_debug_lines("Compare split routing vs flat routing"), 1u);
    EXPECT_TRUE(files_starting_with("flat_route").empty());
}

TEST_F(SPLIT_ROUTE_TEST, MultiStateDesignsAreValidatedAtFinalOnly) {
    split_all(KHD_SNAPSHOT::ROUTED);
    m_c->create_state(KHD_PARTITION::BBIC);
    m_c->set_current_state_enum(KHD_PARTITION::DEFAULT);
    routing_of(*m_c).clear();  // would fail if validated
    KHD_ROUTE_CHECK::validate_split_route(*m_design, KHD_SNAPSHOT::PLACED);
    EXPECT_EQ(count_debug_lines("validate_split_route cannot be run."), 1u);

    // flat_vs_split fails when a piece holds a node that the flat routing lacks, split_vs_flat
    // when the flat routing holds a node that no piece has. Emptying c loses wires 7 and 8 and
    // adds nothing, so just the second one fails.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_ROUTE_CHECK::validate_split_route(*m_design, KHD_SNAPSHOT::FINALIZED)),
              "validate_split_route check failed (see debug messages for more info):\n            "
              "\tsnapshot:final\n"
              "\tflat_vs_split:PASSED\n\tsplit_vs_flat:FAILED\n");

    // The setting switches the check off even at final. c is still empty, so a check that ran
    // would raise the error again.
    TK_INI_SCOPE ini({{"khd_cdb_re_routing_check", "off"}});
    KHD_ROUTE_CHECK::validate_split_route(*m_design, KHD_SNAPSHOT::FINALIZED);
    EXPECT_EQ(count_debug_lines("validate_split_route cannot be run."), 2u);
}

TEST_F(SPLIT_ROUTE_TEST, ADroppedNodeIsReportedDumpedAndFails) {
    split_all(KHD_SNAPSHOT::ROUTED);
    // c loses its first node, a gains one the flat routing does not have.
    CDB_RE_ROUTING& c = routing_of(*m_c);
    // Removing the root takes the net below it along, so both 7 and 8 are reported as missing, not
    // 7 alone.
    c.remove(c.first_root());
    // Wire 33 fails the other direction, so both results read FAILED.
    routing_of(*m_a).add_root(gid_word(33));

    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_ROUTE_CHECK::validate_split_route(*m_design, KHD_SNAPSHOT::ROUTED)),
              "validate_split_route check failed (see debug messages for more info):\n            "
              "\tsnapshot:routed\n"
              "\tflat_vs_split:FAILED\n\tsplit_vs_flat:FAILED\n");
    EXPECT_EQ(count_debug_lines("\tGID: " + std::to_string(static_cast<uint32_t>(gid_word(33)))), 1u);
    EXPECT_EQ(count_debug_lines("\tGID: " + std::to_string(static_cast<uint32_t>(gid_word(7)))), 1u);
    EXPECT_EQ(count_debug_lines("\tGID: " + std::to_string(static_cast<uint32_t>(gid_word(8)))), 1u);
    std::vector<std::string> expected = {"flat_route.routed.rt"};
    EXPECT_EQ(files_starting_with("flat_route"), expected);
    std::vector<std::string> split_files;
    for (KHD_PARTITION* p : all())
        split_files.push_back("split_route." + p->get_partition_name() + ".routed.rt");
    // Brought into the order that files_starting_with() returns, since the partition names need
    // not be sorted in the order of all().
    std::sort(split_files.begin(), split_files.end());
    EXPECT_EQ(files_starting_with("split_route"), split_files);
    EXPECT_EQ(count_debug_lines("Dump flat routing in file flat_route.routed.rt"), 1u);
}

TEST_F(SPLIT_ROUTE_TEST, InStubModeOnlyMissingStubsFail) {
    split_all(KHD_SNAPSHOT::PLACED);
    // With a read-only partition and a snapshot below routed, the check runs in stub mode.
    make_read_only(*m_c);
    // A stub in the root's routing: a's black-box output -> node 20 -> the root's register.
    CDB_ATOM_BLACKBOX* box = nullptr;
    // The root's netlist has black boxes for its child partitions; the one for a is recognised by
    // its child netlist.
    for (CDB_ATOM_BLACKBOX* b : m_root->get_netlist().blackboxes())
        if (b->get_child_netlist() == &m_a->get_netlist())
            box = b;
    ASSERT_NE(box, nullptr);
    const int port = box->add_port("o", CDB_PORT_OUTPUT);
    CDB_RE_ROUTING& root = routing_of(*m_root);
    // The netlist is attached before port_word() is asked for the port just added to the box.
    root.attach_atom_netlist(&m_root->get_netlist(), CDB_TRAVERSE::LOCAL);
    const int from_box = root.add_root(root.port_word(*box->get_oterm_of_port(port)));
    const int stub = root.add_child(from_box, gid_word(20));
    root.add_child(stub, root.port_word(*m_regs[0]->get_input_term_by_type(DB_PORT_DATA_IN)));
    // Any other node the flat routing lacks passes in stub mode.
    routing_of(*m_a).add_root(gid_word(21));

    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_ROUTE_CHECK::validate_split_route(*m_design, KHD_SNAPSHOT::PLACED)),
              "validate_split_route check failed (see debug messages for more info):\n            "
              "\tsnapshot:placed\n"
              "\tflat_vs_split:FAILED\n\tsplit_vs_flat:PASSED\n");
    EXPECT_EQ(count_debug_lines("calculate_cross_partition_stub has size 1"), 1u);
    EXPECT_EQ(count_debug_lines("\tGID: " + std::to_string(static_cast<uint32_t>(gid_word(20)))), 1u);
    EXPECT_EQ(count_debug_lines("\tGID: " + std::to_string(static_cast<uint32_t>(gid_word(21)))), 0u);

    // Without the stub, stub mode lets the other node pass.
    root.remove(from_box);
    msg_clear_debug_lines();
    KHD_ROUTE_CHECK::validate_split_route(*m_design, KHD_SNAPSHOT::PLACED);
    EXPECT_EQ(count_debug_lines("calculate_cross_partition_stub has size 0"), 1u);
    // From "routed" on there is no stub mode.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_ROUTE_CHECK::validate_split_route(*m_design, KHD_SNAPSHOT::ROUTED)),
              "validate_split_route check failed (see debug messages for more info):\n            "
              "\tsnapshot:routed\n"
              "\tflat_vs_split:FAILED\n\tsplit_vs_flat:PASSED\n");
}

TEST_F(SPLIT_ROUTE_TEST, IdentifiersBeyondTheDeviceCountAsMissing) {
    split_all(KHD_SNAPSHOT::ROUTED);
    // Far beyond the device's 40 wires. The node is put into both the flat routing and c's piece,
    // so a plain comparison would find it on both sides.
    const uint32_t foreign = 5000000;
    flat().add_root(gid_word(foreign));
    routing_of(*m_c).add_root(gid_word(foreign));
    make_read_only(*m_c);

    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_ROUTE_CHECK::validate_split_route(*m_design, KHD_SNAPSHOT::PLACED)),
              "validate_split_route check failed (see debug messages for more info):\n            "
              "\tsnapshot:placed\n"
              "\tflat_vs_split:FAILED\n\tsplit_vs_flat:FAILED\n");
    // Counted twice, once per direction. Stub mode does not excuse it either, although the
    // snapshot is placed and c is read-only.
    EXPECT_EQ(count_debug_lines("\tGID: " + std::to_string(static_cast<uint32_t>(gid_word(foreign)))), 2u);
}

}  // namespace khd_split_route_test
