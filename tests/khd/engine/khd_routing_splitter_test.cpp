/*
 * Tests how a flat clock route is divided among the partitions of a design. A fixture wires a
 * clock from the root into child a; the tests draw a route tree for it with small ids and ask the
 * splitter which ids each partition gets. Where a call passes no route information, an id ending
 * in 999 stands for a preserved SCLK; one test installs device elements and checks the lookup by
 * element. Ownership of a clock that crosses a partition boundary is checked under both the old
 * and the new rules.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_partition_sys.h"
#include "khd_routing_splitter_sys.h"
#include "khd_state_sys.h"
#include "khd_test_sys.h"
#include "khd_utils_design.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "testkit.h"

namespace khd_routing_splitter_test {

// Counts exact matches under the KHD tag. Lines pile up until msg_clear_debug_lines() is called,
// so a test that checks messages in several steps has to clear in between.
size_t count_lines(const std::string& text) {
    const std::vector<MSG_DEBUG_LINE> lines = msg_debug_lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const MSG_DEBUG_LINE& line) {
        return line.tag == "KHD" && line.text == text;
    }));
}
CDB_RE_NODE_WORD word_of(uint32_t id) {
    return cdb_re_word_of_gid(id);
}
// Masks off the top bit of each word so that results can be compared with the plain ids given to
// route_clock.
std::set<uint32_t> ids_of(const KHD_ROUTING_SPLITTER::NODE_WORD_SET& words) {
    std::set<uint32_t> ids;
    for (uint32_t w : words)
        ids.insert(w & 0x7fffffffu);
    return ids;
}

TEST(KhdRoutingSplitterSclk, UnitTestIdentifiersEndingIn999ArePreservedSclks) {
    struct ROW {
        uint32_t id;
        bool sclk;
    };
    for (const ROW& row : {ROW{999, true}, ROW{1999, true}, ROW{2999, true}, ROW{998, false},
                           ROW{9990, false}, ROW{0, false}}) {
        // The id is accepted both as a node word and as a plain number. 1999 counts because its
        // last three digits are 999, while 9990 ends in 990 and does not.
        EXPECT_EQ(
            KHD_ROUTING_SPLITTER::is_deepest_preserved_sclk(nullptr, static_cast<unsigned>(word_of(row.id))),
            row.sclk)
            << row.id;
        EXPECT_EQ(KHD_ROUTING_SPLITTER::is_deepest_preserved_sclk(nullptr, row.id), row.sclk) << row.id;
    }
}

// Design root { a }: the root's clock buffer drives a register of its own and, through a's black box
// and boundary port, a register of a. The flat routing carries the clock net.
class ROUTING_SPLITTER_TEST : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        build();
        m_a = &child(*m_root, "a", "u_a");
        // front() is a's box because the root has no other child.
        CDB_ATOM_BLACKBOX* box = m_root->get_netlist().blackboxes().front();
        // The box and the boundary port get the same port number, which ties the clock input on
        // the root's side to the term that carries the clock on inside a.
        const int port = box->add_port("clk", CDB_PORT_INPUT);
        CDB_ATOM_BOUNDARY_PORT* boundary = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, port);
        KHD_TEST::add_new_atom(&m_a->get_netlist(), boundary, iname("a|clk"));
        m_boundary_clock = boundary->get_data_oterm();

        m_clkbuf = atom(*m_root, CDB_ATOM_TYPE_CLKBUF, "clkbuf");
        m_root_reg = atom(*m_root, CDB_ATOM_TYPE_FF, "root_reg");
        m_child_reg = atom(*m_a, CDB_ATOM_TYPE_FF, "a|reg");
        m_clock = m_clkbuf->get_output_term_by_type(DB_PORT_CLKBUF_OUT);
        // A fatal failure here ends SetUp, and googletest then skips the test body, so the tests
        // can use m_clock without a check.
        ASSERT_NE(m_clock, nullptr);
        m_root_clk = clock_input(m_root_reg);
        m_child_clk = clock_input(m_child_reg);
        // Two nets carry one clock: in the root, clkbuf drives root_reg and the box's input; in a,
        // the boundary port's data term drives a|reg. Code that follows the clock has to cross at
        // the port.
        cdb_connect(m_clock, m_root_clk);
        cdb_connect(m_clock, box->get_iterm_of_port(port));
        cdb_connect(boundary->get_data_oterm(), m_child_clk);
        flat().attach_atom_netlist(&m_root->get_netlist(), CDB_TRAVERSE::FLATTEN);
        msg_clear_debug_lines();
    }

    CDB_ATOM_NODE* atom(KHD_PARTITION& p, CDB_ATOM_TYPE type, const std::string& path) {
        CDB_ATOM_NODE* node = CDB_ATOM_FACTORY::create_node(type);
        KHD_TEST::add_new_atom(&p.get_netlist(), node, iname(path));
        return node;
    }
    // Returns the register's CLK input, added if it is not there yet, and marks it global. Tests
    // clear the flag to get a local sink, which changes both has_global_fanout and the paths
    // assigned into a child.
    static CDB_ATOM_ITERM* clock_input(CDB_ATOM_NODE* reg) {
        CDB_ATOM_ITERM* clk = reg->get_input_term_by_type(DB_PORT_CLK);
        if (clk == nullptr)
            clk = reg->add_iterm(DB_PORT_CLK);
        clk->set_global(true);
        return clk;
    }
    CDB_RE_ROUTING& flat() { return *m_design->get_flat().get_chip_db().get_routing(); }
    // The clock net: driver -> ids... (a chain) -> the register's clock input, branching off the root
    // at the first id for the root's register.
    void route_clock(const std::vector<uint32_t>& to_child) {
        // For {100, 1999, 102} the tree is m_clock, 100, 1999, 102, m_child_clk, with a second
        // branch m_clock, 500, m_root_clk. add_child returns the element on which the next one
        // hangs.
        const int root = flat().add_root(flat().port_word(*m_clock));
        int at = root;
        for (uint32_t id : to_child)
            at = flat().add_child(at, word_of(id));
        flat().add_child(at, flat().port_word(*m_child_clk));
        const int local = flat().add_child(root, word_of(500));
        flat().add_child(local, flat().port_word(*m_root_clk));
    }
    KHD_ROUTING_SPLITTER::NODE_WORD_SET assign(KHD_PARTITION& p) {
        KHD_ROUTING_SPLITTER::NODE_WORD_SET words;
        KHD_ROUTING_SPLITTER::assign_clock_path_gids(&flat(), p, nullptr, words);
        return words;
    }

    KHD_PARTITION* m_a = nullptr;
    CDB_ATOM_NODE* m_clkbuf = nullptr;
    CDB_ATOM_NODE* m_root_reg = nullptr;
    CDB_ATOM_NODE* m_child_reg = nullptr;
    // The clock on the root's side; m_boundary_clock is the same signal inside a. Messages about
    // a's own sinks name that one, messages about paths from the root into a name m_clock.
    CDB_ATOM_OTERM* m_clock = nullptr;
    CDB_ATOM_OTERM* m_boundary_clock = nullptr;
    CDB_ATOM_ITERM* m_root_clk = nullptr;
    CDB_ATOM_ITERM* m_child_clk = nullptr;
};

TEST_F(ROUTING_SPLITTER_TEST, WithoutPrPartitionsNoClockPathIsAssignedUnlessForced) {
    // 1999 is the meeting point: a's part runs from its register up to it and the root's part from
    // the driver down to it, so it lands in both sets, while 102 goes to a alone and 100 to the
    // root alone.
    route_clock({100, 1999, 102});
    EXPECT_TRUE(assign(*m_a).empty());
    EXPECT_EQ(count_lines("No PR partitions in design!"), 1u);

    TK_INI_SCOPE ini({{"khd_force_boundary_split", "on"}});
    msg_clear_debug_lines();
    // From a's clock sink up to and including the preserved SCLK.
    EXPECT_EQ(ids_of(assign(*m_a)), (std::set<uint32_t>{102, 1999}));
    EXPECT_EQ(count_lines("No PR partitions in design!"), 0u);
    EXPECT_EQ(
        count_lines("Assigned 2 routing gids for clock paths to partition " + m_a->get_partition_name()), 1u);
    // From the root's driver into a: from the SCLK up to the driver; the root's own sink up to the root.
    EXPECT_EQ(ids_of(assign(*m_root)), (std::set<uint32_t>{100, 1999, 500}));
}

TEST_F(ROUTING_SPLITTER_TEST, ClockRoutesWithoutPreservedSclk) {
    TK_INI_SCOPE ini({{"khd_force_boundary_split", "on"}, {"cdb_re_debug", "on"}});
    // None of these ids ends in 999, so no walk finds a preserved SCLK to stop at.
    route_clock({100, 101, 102});
    const std::string child_iterm =
        std::to_string(m_child_reg->get_id()) + " (" + m_child_reg->get_hpath() + ")";

    // A sink's route with no SCLK is assigned whole, up to the net's root.
    EXPECT_EQ(ids_of(assign(*m_a)), (std::set<uint32_t>{100, 101, 102}));
    EXPECT_EQ(count_lines("No SCLK found for iterm " + child_iterm + " from oterm " +
                          m_boundary_clock->get_string_hpath()),
              1u);

    // Into a child: a global sink's route without an SCLK gives nothing; the same route to a local sink
    // is taken whole.
    msg_clear_debug_lines();
    // Only the root's own branch is left: the chain 100, 101, 102 leads to a global sink in a and
    // is dropped for want of an SCLK.
    KHD_ROUTING_SPLITTER::NODE_WORD_SET root_words = assign(*m_root);
    EXPECT_EQ(ids_of(root_words), (std::set<uint32_t>{500}));
    EXPECT_EQ(count_lines("No SCLK found for path into child iterm " + child_iterm + " from oterm " +
                          m_clock->get_string_hpath()),
              1u);
    // A local sink in the child (the root's global sink keeps the fan-out global).
    m_child_clk->set_global(false);
    msg_clear_debug_lines();
    EXPECT_EQ(ids_of(assign(*m_root)), (std::set<uint32_t>{100, 101, 102, 500}));
    // The message prints the node word and not the bare id, hence word_of(101).
    EXPECT_EQ(count_lines("Local cross partition path to child gid: " +
                          std::to_string(static_cast<uint32_t>(word_of(101)))),
              1u);
}

TEST_F(ROUTING_SPLITTER_TEST, AClockEnteringThroughABoundaryAtomIsOwnedByTheChildUnderTheOldRules) {
    const auto owners = [&](bool rules) {
        std::set<std::string> names;
        for (const CDB_ATOM_NETLIST* n : KHD_ROUTING_SPLITTER::get_owners_for_clock_oterm(*m_clock, rules))
            names.insert(n == &m_root->get_netlist() ? "root" : n == &m_a->get_netlist() ? "a" : "?");
        return names;
    };
    // Under the old rules a is the sole owner even though the root has a sink of its own; the new
    // rules add the root as a second owner.
    EXPECT_EQ(owners(false), (std::set<std::string>{"a"}));
    EXPECT_EQ(owners(true), (std::set<std::string>{"root", "a"}));

    // Candidates: the root's own drivers, and for a the driver behind its boundary port.
    KHD_RE_ROUTING_SPLITTER::OTERM_SET owned;
    KHD_RE_ROUTING_SPLITTER::OTERM_SET candidates;
    KHD_RE_ROUTING_SPLITTER::get_owned_oterms_using_clock_ownership_rules(*m_a, owned, candidates, false);
    EXPECT_EQ(candidates.count(m_clock), 0u);
    // Emptied between calls so that an entry left from an earlier call cannot decide a later
    // check.
    owned.clear();
    candidates.clear();
    KHD_RE_ROUTING_SPLITTER::get_owned_oterms_using_clock_ownership_rules(*m_root, owned, candidates, false);
    EXPECT_EQ(candidates.count(m_clock), 1u);
    EXPECT_EQ(owned.count(m_clock), 0u);
    owned.clear();
    candidates.clear();
    KHD_RE_ROUTING_SPLITTER::get_owned_oterms_using_clock_ownership_rules(*m_root, owned, candidates, true);
    EXPECT_EQ(owned.count(m_clock), 1u);

    // The SCLKs of the clock tree go to the owner's set.
    route_clock({100, 1999, 102});
    KHD_ROUTING_SPLITTER::GID_SET others;
    KHD_ROUTING_SPLITTER::GID_SET own;
    // Only SCLKs are sorted, so 100, 102 and 500 appear in neither set. Under the old rules the
    // root does not own the clock and 1999 lands in others; under the new ones it moves to own.
    KHD_ROUTING_SPLITTER::classify_clock_tree_gids(*m_root, flat(), nullptr, others, own, false);
    EXPECT_EQ(own, KHD_ROUTING_SPLITTER::GID_SET{});
    EXPECT_EQ(others, KHD_ROUTING_SPLITTER::GID_SET{1999});
    others.clear();
    KHD_ROUTING_SPLITTER::classify_clock_tree_gids(*m_root, flat(), nullptr, others, own, true);
    EXPECT_EQ(own, KHD_ROUTING_SPLITTER::GID_SET{1999});
    EXPECT_TRUE(others.empty());
}

TEST_F(ROUTING_SPLITTER_TEST, APartitionsRoutingIsItsNetsAndItsClockPath) {
    TK_INI_SCOPE ini({{"khd_force_boundary_split", "on"}});
    route_clock({100, 1999, 102});
    // The caller owns the returned routing. It holds more than the {102, 1999} that
    // assign_clock_path_gids gives a for this tree: the whole net comes along, even 500 on the
    // root's branch.
    const std::unique_ptr<CDB_RE_ROUTING> routing(KHD_ROUTING_SPLITTER::get_routing_for_partition(m_a));
    ASSERT_NE(routing, nullptr);
    std::set<uint32_t> ids;
    for (int e : routing->elements(true))
        ids.insert(cdb_re_gid_of(routing->node(e)));
    // The net ends at a's register: a takes it whole.
    EXPECT_EQ(ids, (std::set<uint32_t>{100, 102, 500, 1999}));
    EXPECT_EQ(routing->get_atom_netlist(), &m_a->get_netlist());
}

TEST_F(ROUTING_SPLITTER_TEST, HasGlobalFanoutLooksAcrossTheHierarchy) {
    EXPECT_TRUE(KHD_ROUTING_SPLITTER::has_global_fanout(*m_clock));
    // Leaves m_child_clk as the only global sink, which is found only by crossing the black box
    // and the boundary port into a.
    m_root_clk->set_global(false);
    EXPECT_TRUE(KHD_ROUTING_SPLITTER::has_global_fanout(*m_clock));
    m_child_clk->set_global(false);
    EXPECT_FALSE(KHD_ROUTING_SPLITTER::has_global_fanout(*m_clock));
}

// ---- with the device's route information ----

TEST_F(ROUTING_SPLITTER_TEST, DeviceSclksByElementTypeAndLevel) {
    KHD_TEST_DEVICE_CREATOR device(3);
    DYGR_DIE_BUILDER die(4, 4);
    const unsigned deepest = die.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(659), 0, 0);
    const unsigned sclk = die.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(318), 1, 0);
    const unsigned wire = die.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(290), 2, 0);
    DYGR_DIE_INFO& dygr = *DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    die.install(dygr);
    // Fetched after install() so that it describes the three elements added above.
    const DYGR_ROUTE_INFO* rt_info = dygr.get_route_info();
    EXPECT_TRUE(KHD_ROUTING_SPLITTER::is_deepest_preserved_sclk(rt_info, deepest));
    EXPECT_FALSE(KHD_ROUTING_SPLITTER::is_deepest_preserved_sclk(rt_info, sclk));  // descriptor level 0
    EXPECT_FALSE(KHD_ROUTING_SPLITTER::is_deepest_preserved_sclk(rt_info, wire));
    // This id lies beyond the elements added, and the lookup ends in an internal error instead of
    // a plain false.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_ROUTING_SPLITTER::is_deepest_preserved_sclk(rt_info, wire + 100)),
              "re");
}

// Own process: the rule choice is made once, outside the unit-test mode from the current device's
// family (50: no new-style clock ownership).
TEST(KhdRoutingSplitterRules, OldRulesGiveAClockEnteringAChildToTheChildOnly) {
    // The device has to be current before the first question about the rules, since that answer is
    // kept for the rest of the process.
    KHD_TEST_DEVICE_CREATOR device(1);
    CDB_ATOM_NETLIST parent;
    CDB_ATOM_NETLIST child;
    auto* box = dynamic_cast<CDB_ATOM_BLACKBOX*>(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX));
    ASSERT_NE(box, nullptr);
    parent.add_node(box);
    // Links the box to the child, so that a walk reaching the box's input can go on behind the
    // boundary port of the same number.
    box->set_child_netlist(&child);
    const int port = box->add_port("clk", CDB_PORT_INPUT);
    CDB_ATOM_BOUNDARY_PORT* boundary = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, port);
    child.add_node(boundary);
    CDB_ATOM_NODE* clkbuf = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_CLKBUF);
    parent.add_node(clkbuf);
    CDB_ATOM_NODE* parent_reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
    parent.add_node(parent_reg);
    CDB_ATOM_NODE* child_reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
    child.add_node(child_reg);
    CDB_ATOM_OTERM* clock = clkbuf->get_output_term_by_type(DB_PORT_CLKBUF_OUT);
    CDB_ATOM_ITERM* parent_clk = parent_reg->add_iterm(DB_PORT_CLK);
    CDB_ATOM_ITERM* child_clk = child_reg->add_iterm(DB_PORT_CLK);
    parent_clk->set_global(true);
    child_clk->set_global(true);
    // The clock has a global sink on each side of the boundary, so the two rule sets give
    // different owners: the child alone, or both netlists.
    cdb_connect(clock, parent_clk);
    cdb_connect(clock, box->get_iterm_of_port(port));
    cdb_connect(boundary->get_data_oterm(), child_clk);

    EXPECT_FALSE(KHD_ROUTING_SPLITTER::use_new_sclk_ownership_rules());
    EXPECT_EQ(KHD_ROUTING_SPLITTER::get_owners_for_clock_oterm(*clock),
              KHD_ROUTING_SPLITTER::NETLIST_SET{&child});
    // Kept for the process.
    TK_INI_SCOPE ini({{"cdb_re_force_new_sclk_ownership_rules", "on"}});
    EXPECT_FALSE(KHD_ROUTING_SPLITTER::use_new_sclk_ownership_rules());
    // An explicit argument overrides the kept choice, so both owners come back although
    // use_new_sclk_ownership_rules() still says false.
    EXPECT_EQ(KHD_ROUTING_SPLITTER::get_owners_for_clock_oterm(*clock, true),
              (KHD_ROUTING_SPLITTER::NETLIST_SET{&parent, &child}));
}

}  // namespace khd_routing_splitter_test
