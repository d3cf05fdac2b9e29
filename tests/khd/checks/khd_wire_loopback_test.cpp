/*
 * Exercises four design checks on small netlists wired by hand: loops of plain wire through
 * partitions, atoms placed at the same location, on-chip termination atoms split between netlists,
 * and ports that directly drive Veltra registers. The tests join terms, run a check, and compare
 * its result with the ids, types and texts of the posted messages. A port has two sides: its
 * boundary belongs to the netlist inside the partition, its box to the black box in the parent, so
 * a path through a partition is joined in both. In three of the checks a final flag of true turns
 * errors into warnings, but the result stays false.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "checks/khd_check_netlist.h"
#include "devstore_dmgr.h"
#include "kcl_vepi.h"
#include "khd_check_design_sys.h"
#include "khd_netlist_design.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"

namespace khd_wire_loopback_test {

constexpr unsigned WIRE_LOOPBACK = 19537;
constexpr unsigned ATOM_CONFLICT = 18855;

class KhdWireLoopback : public KHD_NETLIST_DESIGN {
  protected:
    // a passes its input "i" straight to its output "o".
    void feed_through_a() {
        m_in = add_port(*m_a, "i", CDB_PORT_INPUT);
        m_out = add_port(*m_a, "o", CDB_PORT_OUTPUT);
        // Inside the partition the directions are reversed: the input port is a source and offers
        // an output term, while the output port is a sink and offers an input term.
        cdb_connect(m_in.boundary->get_data_oterm(), m_out.boundary->get_data_iterm());
    }
    // Set by feed_through_a or by the test itself. The box side of both ports is joined later, in
    // the parent.
    PORT m_in;
    PORT m_out;
};

TEST_F(KhdWireLoopback, AnOutputFedBackToTheInputOfItsPartitionIsALoop) {
    build_tree();
    feed_through_a();
    // Closes the ring in the root: a|i reaches a|o inside a, and a|o returns to a|i outside it,
    // with no atom but the ports on the way.
    cdb_connect(m_out.box_oterm(), m_in.box_iterm());
    // Earlier debug output would spoil the exact count of two lines expected below.
    msg_clear_debug_lines();
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_for_wire_loopback(*m_root, false));
    // An assertion rather than an expectation, because the next lines index the first record.
    ASSERT_EQ(ids_of(log.all()), std::vector<unsigned>{WIRE_LOOPBACK});
    EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(
        log.all()[0].text,
        "The output port 'a|o' of partition 'a' connects to the input port 'a|i', and passes through the "
        "partition with no logic in the path. This creates a loop with no logic and is not valid.");
    const std::vector<std::string> lines = debug_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "A wireloop is detected going through these ports in this order:");
    EXPECT_EQ(lines[1], " .. atom: a|i");

    log.clear();
    // The same loop as a warning: the severity changes, the result does not.
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_for_wire_loopback(*m_root, true));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_WARNING);
}

// The root's output port, first in the walk, reads the loop through a's black box rather than from a
// port: only the trace is printed for it, and the walk goes on to a's output port, whose source is a's
// input port.
TEST_F(KhdWireLoopback, ALoopWhoseSourceIsNoBoundaryPortOnlyPrintsTheTrace) {
    // Plain build() leaves a uncreated, so the root's output port can be added before a and come
    // first in the walk.
    build();
    CDB_ATOM_BOUNDARY_PORT* top_out = add_boundary_port(*m_root, "top_o", CDB_PORT_OUTPUT, 0);
    m_a = &child(*m_root, "a", "u_a");
    feed_through_a();
    cdb_connect(m_out.box_oterm(), m_in.box_iterm());
    // The output of a's box now feeds two sinks, so top_o hangs off the ring without being a part
    // of it.
    cdb_connect(m_out.box_oterm(), top_out->get_data_iterm());
    msg_clear_debug_lines();
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_for_wire_loopback(*m_root, false));
    ASSERT_EQ(ids_of(log.all()), std::vector<unsigned>{WIRE_LOOPBACK});
    EXPECT_EQ(
        log.all()[0].text.rfind("The output port 'a|o' of partition 'a' connects to the input port 'a|i'", 0),
        0u)
        << log.all()[0].text;
    const std::vector<std::string> lines = debug_lines();
    // Two traces stand against one error: the first comes from top_o, the second from a|o, which
    // also posts the message.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "A wireloop is detected going through these ports in this order:"),
              2);
}

TEST_F(KhdWireLoopback, AChainEndingAtAnAtomPasses) {
    build_tree();
    feed_through_a();
    // Gives the wire a real source. Followed backwards from "use", the path runs a|o, a|i, "drv"
    // and ends there.
    cdb_connect(out_of(add_lut(*m_root, "drv")), m_in.box_iterm());
    cdb_connect(m_out.box_oterm(), in_of(add_lut(*m_root, "use")));
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_for_wire_loopback(*m_root, false));
    EXPECT_EQ(log.size(), 0u);
    // Despite the function's name, true is the result for a path that ends at an atom without
    // coming back round.
    EXPECT_TRUE(KHD_CHECK_DESIGN::find_wire_loop_through_ports(m_out.boundary->get_data_iterm()));
}

TEST_F(KhdWireLoopback, ALoopThroughLogicIsNoWireLoop) {
    build_tree();
    m_in = add_port(*m_a, "i", CDB_PORT_INPUT);
    m_out = add_port(*m_a, "o", CDB_PORT_OUTPUT);
    // The outer connection is the same as in the loop test. Only this cell between the two ports
    // breaks the wire, so the ring that remains runs through logic and is accepted.
    CDB_ATOM_NODE* logic = add_lut(*m_a, "logic");
    cdb_connect(m_in.boundary->get_data_oterm(), in_of(logic));
    cdb_connect(out_of(logic), m_out.boundary->get_data_iterm());
    cdb_connect(m_out.box_oterm(), m_in.box_iterm());
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_for_wire_loopback(*m_root, false));
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(KhdWireLoopback, AnOutputPortWithoutConnectedTermIsAnInternalError) {
    build_tree();
    add_port(*m_a, "o", CDB_PORT_OUTPUT);
    // The boundary term of "o" was never joined to anything. The check takes a connected term as a
    // precondition for an output port and stops with an internal error that names the term, rather
    // than posting a message.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_CHECK_DESIGN::check_for_wire_loopback(*m_root, false)),
              "output_bp_iterm");
}

TEST_F(KhdWireLoopback, APartitionWithoutNetlistPasses) {
    start();
    // The design is put together from bare database models instead of build_tree, so the root
    // partition has no netlist to walk and the check has to pass without one.
    KHD_TEST::set_flat_block_model(*m_design, KHD_TEST::create_hdb_model(vlnv("_flat")));
    KHD_PARTITION* root =
        KHD_TEST::set_root_partition_model(*m_design, KHD_TEST::create_hdb_model(vlnv("root_partition")));
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_for_wire_loopback(*root, false));
}

class KhdLocationConflicts : public KHD_NETLIST_DESIGN {
  protected:
    void SetUp() override {
        KHD_NETLIST_DESIGN::SetUp();
        // Asserted, since the location tests need a device. It is created after the base fixture
        // is ready and destroyed before the base is torn down.
        ASSERT_TRUE(DMGR_UTILITY::create_typical_device(static_cast<DEV_FAMILY_ENUM>(48)));
    }
    void TearDown() override {
        DMGR_UTILITY::destroy_device();
        KHD_NETLIST_DESIGN::TearDown();
    }
    // Adds a cell at a chosen element and index. Callers pass element 0 or the index
    // CDB_ATOM_UNPLACED for cells that should not count as placed.
    CDB_ATOM_NODE* placed(KHD_PARTITION& partition, const std::string& name, int element, uint32_t index) {
        CDB_ATOM_NODE* atom = add_lut(partition, name);
        atom->set_location(element, index);
        return atom;
    }
    // Builds the message only up to "same location, ". Callers match it with rfind(text, 0), which
    // returns 0 exactly when the message begins with the text, so the remainder is not compared.
    static std::string conflict_start(const std::string& first, const std::string& second,
                                      const std::string& p1, const std::string& p2) {
        return "Atom location conflict. Nodes \"" + first + "\" and \"" + second + "\" from partitions \"" +
               p1 + "\" and \"" + p2 + "\" are placed in the same location, ";
    }
};

TEST_F(KhdLocationConflicts, EveryLaterAtomAtAnIndexConflictsWithTheFirst) {
    build_tree();
    // Marks the snapshot as complete. Without this the check returns true before looking at a
    // single atom, and the tests that expect a conflict would fail.
    m_root->get_hdb().set_completion(true);
    placed(*m_root, "x", 3, 17);
    placed(*m_a, "y", 5, 17);  // another element, same index: still a conflict
    placed(*m_c, "z", 3, 17);
    placed(*m_c, "free", 3, 18);
    // Element 0 keeps this cell out of the comparison, although its index 17 is the contested one.
    placed(*m_b, "no_element", 0, 17);
    placed(*m_b, "unplaced", 0, CDB_ATOM_UNPLACED);
    TK_MESSAGES log;
    EXPECT_FALSE(check_for_atom_location_conflicts(*m_design, false));
    // Three cells count at index 17: a|y, c|z and x. The first one met, a|y, is the partner in
    // both conflicts, so three cells give two messages and c|z is not paired with x.
    ASSERT_EQ(ids_of(log.all()), (std::vector<unsigned>{ATOM_CONFLICT, ATOM_CONFLICT}));
    // The walk enters the child netlists at their black boxes, before the root's own cell.
    EXPECT_EQ(log.all()[0].text.rfind(conflict_start("a|y", "c|z", "a", "c"), 0), 0u) << log.all()[0].text;
    EXPECT_EQ(log.all()[1].text.rfind(conflict_start("a|y", "x", "a", "|"), 0), 0u) << log.all()[1].text;
    EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_ERROR);

    log.clear();
    EXPECT_FALSE(check_for_atom_location_conflicts(*m_design, true));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.all()[1].type, MSG_POST_TYPE_WARNING);
}

TEST_F(KhdLocationConflicts, ACoPlacedRegisterSharesTheLocationOfItsLogicCell) {
    build_tree();
    m_root->get_hdb().set_completion(true);
    CDB_ATOM_NODE* lut = placed(*m_a, "lut", 3, 40);
    CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
    KHD_TEST::add_new_atom(&m_a->get_netlist(), reg, name_in(*m_a, "reg"));
    reg->set_location(3, 40);
    // The cell's output feeds the register's data input and both sit at element 3, index 40. This
    // connection is what makes the shared location legal.
    cdb_connect(out_of(lut), reg->get_input_term_by_type(DB_PORT_DATA_IN));
    TK_MESSAGES log;
    EXPECT_TRUE(check_for_atom_location_conflicts(*m_design, false));
    EXPECT_EQ(log.size(), 0u);

    // Fed by another cell the register is an ordinary atom at that location.
    cdb_connect(out_of(placed(*m_a, "other", 3, 41)), reg->get_input_term_by_type(DB_PORT_DATA_IN));
    // The cell "other" sits at index 41 and takes no part in the conflict. What changed is the
    // source of the register's data, so "lut" and "reg" at index 40 now clash.
    EXPECT_FALSE(check_for_atom_location_conflicts(*m_design, false));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.all()[0].text.rfind(conflict_start("a|lut", "a|reg", "a", "a"), 0), 0u)
        << log.all()[0].text;
}

// Indexes far beyond the netlist's size (up to the last one below "unplaced") are compared as well as small
// ones; each later atom is reported against the first at its index, in walk order.
TEST_F(KhdLocationConflicts, IndexesOfAnySizeAreCompared) {
    // The largest index that still counts as a placement, since the next value marks an unplaced
    // atom.
    constexpr uint32_t far = CDB_ATOM_UNPLACED - 1;
    const struct {
        std::vector<uint32_t> indexes;  // atoms s0, s1, ... of partition a, in order
        // Pairs of atom numbers, first holder and later atom, in the order of the messages. In the
        // second row s0 is first at the far index and s1 at 3, so s3 pairs with s0, s4 with s1,
        // and s5 with s0 again, not with s3.
        std::vector<std::pair<int, int>> conflicts;
    } cases[] = {
        {{17, 18, 100000, far}, {}},
        {{far, 3, 100000, far, 3, far}, {{0, 3}, {1, 4}, {0, 5}}},
        {{5, 70000, 6, 70000}, {{1, 3}}},
        {{5, 6, 5}, {{0, 2}}},
    };
    build_tree();
    m_root->get_hdb().set_completion(true);
    // The six atoms are created once, unplaced, and moved for each row, which keeps their names
    // and walk order the same throughout.
    std::vector<CDB_ATOM_NODE*> atoms;
    for (int i = 0; i < 6; ++i)
        atoms.push_back(placed(*m_a, "s" + std::to_string(i), 0, CDB_ATOM_UNPLACED));
    for (const auto& c : cases) {
        // Rows differ in length, so atoms beyond the row's list are unplaced. Otherwise a location
        // left from the row before, such as s5 at the far index, could add a conflict.
        for (size_t i = 0; i < atoms.size(); ++i)
            if (i < c.indexes.size())
                atoms[i]->set_location(3, c.indexes[i]);
            else
                atoms[i]->unplace();
        TK_MESSAGES log;
        EXPECT_EQ(check_for_atom_location_conflicts(*m_design, false), c.conflicts.empty());
        ASSERT_EQ(log.size(), c.conflicts.size());
        for (size_t i = 0; i < c.conflicts.size(); ++i) {
            const std::string first = "a|s" + std::to_string(c.conflicts[i].first);
            const std::string second = "a|s" + std::to_string(c.conflicts[i].second);
            EXPECT_EQ(log.all()[i].text.rfind(conflict_start(first, second, "a", "a"), 0), 0u)
                << log.all()[i].text;
        }
    }
}

TEST_F(KhdLocationConflicts, AnUnsuccessfulSnapshotIsNotChecked) {
    build_tree();
    placed(*m_root, "x", 3, 17);
    placed(*m_a, "y", 3, 17);
    msg_clear_debug_lines();
    TK_MESSAGES log;
    // The two atoms do share index 17, so true here means that the check was skipped, not that the
    // placement is free of conflicts. The debug line is the only sign of it.
    EXPECT_TRUE(check_for_atom_location_conflicts(*m_design, false));
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(debug_lines(), std::vector<std::string>{
                                 "Skipping check_for_atom_location_conflicts for unsuccessful snapshot."});
}

class KhdOctPartitions : public KHD_NETLIST_DESIGN {
  protected:
    CDB_ATOM_NODE* add(KHD_PARTITION& partition, CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type);
        KHD_TEST::add_new_atom(&partition.get_netlist(), atom, name_in(partition, name));
        return atom;
    }
};

TEST_F(KhdOctPartitions, AllTerminationAtomsInOneNetlistPass) {
    build_tree();
    add(*m_b, CDB_ATOM_TYPE_OCT, "oct");
    add(*m_b, CDB_ATOM_TYPE_TERMINATION_LOGIC, "cal");
    // An ordinary cell in another netlist does not matter; just the two termination atoms in b
    // have to be together.
    add(*m_root, CDB_ATOM_TYPE_LCELL_COMB, "plain");
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_oct_things_are_in_same_partition(*m_design, false));
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(KhdOctPartitions, TerminationAtomsInTwoNetlistsAreListedSortedByPath) {
    build_tree();
    add(*m_root, CDB_ATOM_TYPE_OCT, "oct_top");
    add(*m_a, CDB_ATOM_TYPE_TERMINATION_LOGIC, "cal");
    // The atoms are added as oct_top, a|cal, a|b_oct, which is not the order of their paths, so
    // the expected list a|b_oct, a|cal, oct_top can only come from sorting.
    add(*m_a, CDB_ATOM_TYPE_OCT, "b_oct");
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_oct_things_are_in_same_partition(*m_design, false));
    ASSERT_EQ(ids_of(log.all()), std::vector<unsigned>{19312});
    const MSG_RECORD posted = log.all()[0];
    EXPECT_EQ(posted.type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(posted.text, "The following On-Chip Termination blocks are not in the same partition.");
    ASSERT_EQ(posted.subs.size(), 3u);
    EXPECT_EQ(posted.subs[0].id, 19313u);
    EXPECT_EQ(posted.subs[0].text, "On-Chip Termination node \"a|b_oct\" is in partition \"a\".");
    EXPECT_EQ(posted.subs[1].text, "On-Chip Termination node \"a|cal\" is in partition \"a\".");
    EXPECT_EQ(posted.subs[2].text, "On-Chip Termination node \"oct_top\" is in partition \"|\".");

    log.clear();
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_oct_things_are_in_same_partition(*m_design, true));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_WARNING);

    TK_INI_SCOPE ini;
    // With this switch on, the same split design passes without a message, even though the call
    // asks for errors.
    ini.set_on("khd_skip_oct_partition_check");
    log.clear();
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_oct_things_are_in_same_partition(*m_design, false));
    EXPECT_EQ(log.size(), 0u);
}

class KhdVepiRegisters : public KHD_NETLIST_DESIGN {
  protected:
    void build_family(int family) {
        build_tree();
        // The family is kept in the flat chip database, which check() hands to the rule, so a test
        // can change it later without building the design again.
        m_design->get_flat().get_chip_db().set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(family));
    }
    // A register whose data arrives on a port-type-20 term, at the location (even: a veltra register).
    CDB_ATOM_ITERM* veltra_input(KHD_PARTITION& partition, const std::string& name, uint32_t location) {
        CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
        KHD_TEST::add_new_atom(&partition.get_netlist(), reg, name_in(partition, name));
        reg->set_location(1, location);
        return reg->add_iterm(DB_PORT_BOUNDARY_DATA_IN);
    }
    // The default snapshot is the one at which the rule is expected to find something. With ROUTED
    // the same connections pass silently.
    bool check(KHD_SNAPSHOT snapshot = KHD_SNAPSHOT::FINALIZED) {
        return KHD_CHECK_DESIGN::check_for_no_vepi_reg_connections(
            *m_design, &m_design->get_flat().get_chip_db(), snapshot, false);
    }
};

TEST_F(KhdVepiRegisters, PortsDrivingVeltraRegistersDirectly) {
    build_family(48);
    const PORT in = add_port(*m_c, "i", CDB_PORT_INPUT);
    cdb_connect(in.boundary->get_data_oterm(), veltra_input(*m_c, "r_in", 4));
    const PORT out = add_port(*m_c, "o", CDB_PORT_OUTPUT);
    // An output port drives outwards, so its register lies in the root and is joined to the box
    // side. The message still names c, the partition that owns the port.
    cdb_connect(out.box_oterm(), veltra_input(*m_root, "r_out", 6));
    const PORT odd = add_port(*m_c, "odd", CDB_PORT_INPUT);
    // Location 7 is odd, so this is no Veltra register and the port "odd" must not appear among
    // the messages.
    cdb_connect(odd.boundary->get_data_oterm(), veltra_input(*m_c, "r_odd", 7));
    CDB_ATOM_BOUNDARY_PORT* top_out = add_boundary_port(*m_root, "top_o", CDB_PORT_OUTPUT, 0);
    // The root's own output port is driven by a cell and drives no register itself, so it adds no
    // message.
    cdb_connect(out_of(add_lut(*m_root, "drv")), top_out->get_data_iterm());

    TK_MESSAGES log;
    EXPECT_TRUE(check(KHD_SNAPSHOT::ROUTED));
    EXPECT_EQ(log.size(), 0u);
    EXPECT_FALSE(check());
    ASSERT_EQ(ids_of(log.all()), (std::vector<unsigned>{20227, 20226}));
    EXPECT_EQ(
        log.all()[0].text,
        "Zedra Korvane Crest software has encountered an unexpected error. Partition \"c\" contains an input "
        "port, \"i\" that is driving a Veltra-Register.");
    EXPECT_EQ(log.all()[1].text,
              "Zedra Korvane Crest software has encountered an unexpected error. Partition \"c\" contains an "
              "output port, \"o\" that is driving a Veltra-Register.");
}

TEST_F(KhdVepiRegisters, ThePostCommitChainEndsWithTheRuleUnlessSwitchedOff) {
    // Turns off the chain's routing check for the whole test. The routing models added below are
    // only shells without routes.
    TK_INI_SCOPE ini{{"khd_cdb_re_routing_check", "off"}};
    build_family(48);
    const PORT in = add_port(*m_c, "i", CDB_PORT_INPUT);
    cdb_connect(in.boundary->get_data_oterm(), veltra_input(*m_c, "r_in", 4));
    // Gives the port a driver in the parent as well, since the chain runs more than the register
    // rule on this netlist.
    cdb_connect(out_of(add_lut(*m_root, "drv")), in.box_iterm());
    for (KHD_PARTITION* p : {m_root, m_a, m_b, m_c}) {
        KDB_PATH path(p->get_vlnv());
        path.set_model("routing");
        auto* model = new CDB_ROUTING_MODEL(path);
        // The tile settings and tile usage are present but empty, not left unset.
        model->set_tile_settings(std::make_unique<std::vector<CDB_PWR_TILE_SETTING_ENUM>>());
        model->set_tile_usage(std::make_unique<std::vector<bool>>());
        p->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->put_model(model);
    }
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::fit_post_commit_design_check(*m_design, KHD_SNAPSHOT::FINALIZED));
    EXPECT_EQ(ids_of(log.all()), std::vector<unsigned>{20227});
    log.clear();
    // The design is unchanged, so passing with this switch off shows that the one message above
    // came from the register rule and that nothing else in the chain objected.
    ini.set_off("check_for_no_vepi_reg_connections");
    EXPECT_TRUE(KHD_CHECK_DESIGN::fit_post_commit_design_check(*m_design, KHD_SNAPSHOT::FINALIZED));
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(KhdVepiRegisters, OnlyFamily48AndTheFirstFailingPartition) {
    // Family 50 comes first: both a and c hold a port that drives an even location, and still
    // nothing is reported.
    build_family(50);
    const PORT a_in = add_port(*m_a, "i", CDB_PORT_INPUT);
    cdb_connect(a_in.boundary->get_data_oterm(), veltra_input(*m_a, "r", 2));
    const PORT c_in = add_port(*m_c, "i", CDB_PORT_INPUT);
    cdb_connect(c_in.boundary->get_data_oterm(), veltra_input(*m_c, "r", 2));
    TK_MESSAGES log;
    EXPECT_TRUE(check());
    EXPECT_EQ(log.size(), 0u);

    // Changing only the family makes the same netlists fail. Both partitions are at fault, yet one
    // message is expected, since the check stops at the first failing partition.
    m_design->get_flat().get_chip_db().set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(48));
    EXPECT_FALSE(check());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log.all()[0].text.find("Partition \"a\""), std::string::npos);

    // A hidden partition is skipped while the switch is on (its default).
    m_a->get_hdb().set_option(*m_a->get_hdb().get_root(), static_cast<ACF_VARIABLE_TYPE_ENUM>(1813), "on");
    log.clear();
    // With a skipped, the check goes on to c, whose fault was there before but stayed unreported
    // behind a's.
    EXPECT_FALSE(check());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log.all()[0].text.find("Partition \"c\""), std::string::npos);
}

TEST_F(KhdVepiRegisters, OnlyTheDirectFanoutCounts) {
    build_family(48);
    // a's input reaches b's register through b's port: only b's port drives it directly.
    const PORT in = add_port(*m_a, "i", CDB_PORT_INPUT);
    const PORT deeper = add_port(*m_b, "j", CDB_PORT_INPUT);
    // Inside a the input port ends at the black box of b, not at a register, which is why a's port
    // is not blamed for what lies deeper.
    cdb_connect(in.boundary->get_data_oterm(), deeper.box_iterm());
    cdb_connect(deeper.boundary->get_data_oterm(), veltra_input(*m_b, "r", 8));
    TK_MESSAGES log;
    EXPECT_FALSE(check());
    ASSERT_EQ(ids_of(log.all()), std::vector<unsigned>{20227});
    EXPECT_NE(log.all()[0].text.find("Partition \"a|b\" contains an input port, \"j\""), std::string::npos)
        << log.all()[0].text;
    // A null term counts as driving nothing: the helper answers false instead of failing.
    EXPECT_FALSE(fanout_drives_vepi_register(VEPI::UTIL(), nullptr));
}

}  // namespace khd_wire_loopback_test
