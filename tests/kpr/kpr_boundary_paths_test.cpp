// Boundary-port queries on nets that loop through partition boundaries, and the unregistered-port
// check on ports whose neighbours are missing, black boxes or other ports.
#include <gtest/gtest.h>

#include "kpr_checks_sys.h"
#include "kpr_pr_netlists.h"
#include "kpr_utils_sys.h"
#include "testkit.h"

namespace kpr_boundary_paths_test {

using PORTS = std::vector<const CDB_ATOM_BOUNDARY_PORT*>;

bool has_debug_line(const std::string& text) {
    for (const auto& line : msg_debug_lines())
        if (line.text == text)
            return true;
    return false;
}

// A PR partition u whose input a feeds its output y straight through; the top closes the loop from
// u.y back to u.a, so the net has no driver anywhere.
struct FEED_THROUGH_LOOP : KPR_PR_NETLISTS {
    KPR_TEST_PARTITION u = add_partition(top_partition, "u");
    CDB_ATOM_BOUNDARY_PORT* a = add_port(u, "a", CDB_PORT_INPUT);
    CDB_ATOM_BOUNDARY_PORT* y = add_port(u, "y", CDB_PORT_OUTPUT);

    FEED_THROUGH_LOOP() {
        connect(a->get_data_oterm(), y->get_data_iterm());
        connect(u.box->get_oterm_of_port(1), u.box->get_iterm_of_port(0));
    }
};

TEST(KprBoundaryLoops, GlobalSourceSearchEndsOnALoopOfBoundaryCrossings) {
    FEED_THROUGH_LOOP f;
    // Followed across the boundaries, the net comes back to where it started: no driver.
    EXPECT_EQ(f.u.box->get_iterm_of_port(0)->get_source(CDB_TRAVERSE::FLATTEN), nullptr);
    EXPECT_EQ(f.y->get_data_iterm()->get_source(CDB_TRAVERSE::FLATTEN), nullptr);
    EXPECT_FALSE(KPR::UTILS::has_global_source(f.a));
    // A global term on the loop is found before the climb meets a term again.
    f.y->get_data_iterm()->set_global(true);
    EXPECT_TRUE(KPR::UTILS::has_global_source(f.a));
    // The dangling check stops at the PR partition's own black box.
    EXPECT_EQ(KPR::CHECKS::get_dangling_pr_ports(*f.u.netlist), PORTS{});
}

TEST(KprBoundaryLoops, DanglingSearchEndsOnALoopThroughAPlainPartition) {
    // u.y feeds a plain partition m whose input i passes straight to its output o. The netlist of m
    // stands under two black boxes; the second feeds its own input, so the walk from u's ports through
    // m comes back to a term it is on.
    KPR_PR_NETLISTS nets;
    KPR_TEST_PARTITION u = nets.add_partition(nets.top_partition, "u");
    CDB_ATOM_BOUNDARY_PORT* a = nets.add_port(u, "a", CDB_PORT_INPUT);
    CDB_ATOM_BOUNDARY_PORT* y = nets.add_port(u, "y", CDB_PORT_OUTPUT);
    KPR_PR_NETLISTS::connect(a->get_data_oterm(), y->get_data_iterm());
    KPR_TEST_PARTITION m = nets.add_partition(nets.top_partition, "m", ACF_VARIABLE_TYPE_INVALID);
    CDB_ATOM_BOUNDARY_PORT* i = nets.add_port(m, "i", CDB_PORT_INPUT);
    CDB_ATOM_BOUNDARY_PORT* o = nets.add_port(m, "o", CDB_PORT_OUTPUT);
    KPR_PR_NETLISTS::connect(i->get_data_oterm(), o->get_data_iterm());
    auto* again = static_cast<CDB_ATOM_BLACKBOX*>(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX));
    nets.top.add_node(again);
    again->set_instance_name(nets.top_partition.ns->get_root()->create_child("m_again"));
    again->add_port("i", CDB_PORT_INPUT);
    again->add_port("o", CDB_PORT_OUTPUT);
    again->set_child_netlist(m.netlist);
    KPR_PR_NETLISTS::connect(u.box->get_oterm_of_port(1), m.box->get_iterm_of_port(0));
    KPR_PR_NETLISTS::connect(again->get_oterm_of_port(1), again->get_iterm_of_port(0));

    // Nothing real ever uses what a and y carry.
    EXPECT_EQ(KPR::CHECKS::get_dangling_pr_ports(*u.netlist), (PORTS{a, y}));
    // A real sink on the loop makes both used.
    CDB_ATOM_NODE* sink = nets.add(nets.top_partition, CDB_ATOM_TYPE_FF, "sink");
    KPR_PR_NETLISTS::connect(again->get_oterm_of_port(1), sink->get_input_term_by_type(DB_PORT_DATA_IN));
    EXPECT_EQ(KPR::CHECKS::get_dangling_pr_ports(*u.netlist), PORTS{});
}

// A fitted PR partition u: input d through its wire LUT to register r; r through the output wire LUT
// to q; the top drives d and takes q.
struct FITTED : KPR_PR_NETLISTS {
    KPR_TEST_PARTITION u = add_partition(top_partition, "u");
    CDB_ATOM_BOUNDARY_PORT* d = add_port(u, "d", CDB_PORT_INPUT);
    CDB_ATOM_BOUNDARY_PORT* q = add_port(u, "q", CDB_PORT_OUTPUT);
    CDB_ATOM_NODE* wl_in = add_wirelut(u, "wl_in");
    CDB_ATOM_NODE* r = add(u, CDB_ATOM_TYPE_FF, "r");
    CDB_ATOM_NODE* wl_out = add_wirelut(u, "wl_out");
    CDB_ATOM_NODE* top_reg = add(top_partition, CDB_ATOM_TYPE_FF, "top_reg");
    CDB_ATOM_NODE* top_sink = add(top_partition, CDB_ATOM_TYPE_FF, "top_sink");

    FITTED() {
        connect(d, wl_in);
        connect(out(wl_in), r->get_input_term_by_type(DB_PORT_DATA_IN));
        connect(r, wl_out);
        connect(wl_out, q);
        connect(out(top_reg), u.box->get_iterm_of_port(0));
        connect(u.box->get_oterm_of_port(1), top_sink->get_input_term_by_type(DB_PORT_DATA_IN));
    }
    PORTS unregistered() const { return KPR::UTILS::get_unregistered_pr_boundary_ports(*u.netlist); }
};

TEST(KprUnregisteredPorts, OutputWithoutParentSideTermAndRegisteredDriverIsNotListed) {
    FITTED f;
    // A port the black box has no counterpart for, fed by a register through its wire LUT.
    CDB_ATOM_BOUNDARY_PORT* z = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_OUTPUT, 7);
    f.u.netlist->add_node(z);
    z->set_instance_name(f.u.ns->get_root()->create_child("z"));
    CDB_ATOM_NODE* wl_z = f.add_wirelut(f.u, "wl_z");
    KPR_PR_NETLISTS::connect(f.r, wl_z);
    KPR_PR_NETLISTS::connect(KPR_PR_NETLISTS::out(wl_z), z->get_data_iterm());
    EXPECT_EQ(f.unregistered(), PORTS{});
    // Fed by a LUT it is listed, parent side or not.
    CDB_ATOM_NODE* lut = f.add_lut(f.u, "lut");
    KPR_PR_NETLISTS::connect(f.r, lut);
    KPR_PR_NETLISTS::connect(lut, wl_z);
    EXPECT_EQ(f.unregistered(), PORTS{z});
}

TEST(KprUnregisteredPorts, OutputWireLutWithoutItsInputTermLooksOnlyAtTheParentSide) {
    // The wire LUT of q has no single connected input: none at all, or two.
    for (int connected : {0, 2}) {
        SCOPED_TRACE(connected);
        FITTED f;
        cdb_disconnect(KPR_PR_NETLISTS::in(f.wl_out));
        CDB_ATOM_NODE* lut = f.add_lut(f.u, "lut");
        KPR_PR_NETLISTS::connect(f.r, lut);
        if (connected == 2) {
            KPR_PR_NETLISTS::connect(lut, f.wl_out, 0);
            KPR_PR_NETLISTS::connect(lut, f.wl_out, 1);
        }
        msg_clear_debug_lines();
        EXPECT_EQ(f.unregistered(), PORTS{});  // the parent side takes q into a register
        EXPECT_TRUE(has_debug_line("\tWirelut's iterm is null when checking fanin of u|wl_out"));
        // A combinational atom on the parent side still lists the port.
        CDB_ATOM_NODE* parent_lut = f.add_lut(f.top_partition, "parent_lut");
        KPR_PR_NETLISTS::connect(f.u.box->get_oterm_of_port(1), KPR_PR_NETLISTS::in(parent_lut));
        EXPECT_EQ(f.unregistered(), PORTS{f.q});
    }
}

TEST(KprUnregisteredPorts, InputDrivenByABlackBoxOrAnotherPortIsListed) {
    {
        // Another partition's black box drives d in the top.
        FITTED f;
        KPR_TEST_PARTITION v = f.add_partition(f.top_partition, "v", ACF_VARIABLE_TYPE_INVALID);
        v.box->add_port("o", CDB_PORT_OUTPUT);
        KPR_PR_NETLISTS::connect(v.box->get_oterm_of_port(0), f.u.box->get_iterm_of_port(0));
        EXPECT_EQ(f.unregistered(), PORTS{f.d});
    }
    {
        // u lies in a plain partition m whose own input port drives u's d directly.
        KPR_PR_NETLISTS nets;
        KPR_TEST_PARTITION m = nets.add_partition(nets.top_partition, "m", ACF_VARIABLE_TYPE_INVALID);
        CDB_ATOM_BOUNDARY_PORT* mi = nets.add_port(m, "mi", CDB_PORT_INPUT);
        KPR_TEST_PARTITION u = nets.add_partition(m, "u");
        CDB_ATOM_BOUNDARY_PORT* d = nets.add_port(u, "d", CDB_PORT_INPUT);
        CDB_ATOM_NODE* wl_in = nets.add_wirelut(u, "wl_in");
        CDB_ATOM_NODE* r = nets.add(u, CDB_ATOM_TYPE_FF, "r");
        KPR_PR_NETLISTS::connect(d, wl_in);
        KPR_PR_NETLISTS::connect(KPR_PR_NETLISTS::out(wl_in), r->get_input_term_by_type(DB_PORT_DATA_IN));
        KPR_PR_NETLISTS::connect(mi->get_data_oterm(), u.box->get_iterm_of_port(0));
        CDB_ATOM_NODE* top_reg = nets.add(nets.top_partition, CDB_ATOM_TYPE_FF, "top_reg");
        KPR_PR_NETLISTS::connect(KPR_PR_NETLISTS::out(top_reg), m.box->get_iterm_of_port(0));
        EXPECT_EQ(KPR::UTILS::get_unregistered_pr_boundary_ports(*u.netlist), PORTS{d});
    }
}

}  // namespace kpr_boundary_paths_test
