#include <gtest/gtest.h>

#include "kpr_checks_sys.h"
#include "kpr_pr_netlists.h"
#include "kpr_utils_sys.h"
#include "testkit.h"

using namespace KPR;

namespace kpr_checks_test {

using PORTS = std::vector<const CDB_ATOM_BOUNDARY_PORT*>;
constexpr uint64_t VCC = ~uint64_t{0};

// A fitted PR partition u with an input port d and an output port q, each with its wire LUT:
//   top:  from_parent -> u.d;  u.q -> to_parent
//   u:    d -> wl_in -> inner_load;  inner_source -> wl_out -> q
// Registers and DSP blocks are chosen per test; the defaults make a clean, registered boundary.
struct BOUNDARY : KPR_PR_NETLISTS {
    KPR_TEST_PARTITION u = add_partition(top_partition, "u");
    CDB_ATOM_BOUNDARY_PORT* d = add_port(u, "d", CDB_PORT_INPUT);
    CDB_ATOM_BOUNDARY_PORT* q = add_port(u, "q", CDB_PORT_OUTPUT);
    CDB_ATOM_NODE* wl_in = add_wirelut(u, "wl_in");
    CDB_ATOM_NODE* wl_out = add_wirelut(u, "wl_out");
    CDB_ATOM_NODE* from_parent = nullptr;
    CDB_ATOM_NODE* to_parent = nullptr;
    CDB_ATOM_NODE* inner_load = nullptr;
    CDB_ATOM_NODE* inner_source = nullptr;

    explicit BOUNDARY(CDB_ATOM_TYPE parent_driver = CDB_ATOM_TYPE_FF,
                      CDB_ATOM_TYPE parent_load = CDB_ATOM_TYPE_FF,
                      CDB_ATOM_TYPE child_load = CDB_ATOM_TYPE_FF,
                      CDB_ATOM_TYPE child_source = CDB_ATOM_TYPE_FF) {
        from_parent = add(top_partition, parent_driver, "from_parent");
        to_parent = add(top_partition, parent_load, "to_parent");
        inner_load = add(u, child_load, "inner_load");
        inner_source = add(u, child_source, "inner_source");
        for (CDB_ATOM_NODE* atom : {from_parent, to_parent, inner_load, inner_source})
            if (atom->is_lcell_comb())
                out(atom)->set_lutmask(k_dataa_mask);
        connect(out(from_parent), u.box->get_iterm_of_port(0));
        connect(u.box->get_oterm_of_port(1), in(to_parent));
        connect(d, wl_in);
        connect(wl_in, inner_load);
        connect(inner_source, wl_out);
        connect(wl_out, q);
        // Every path ends in a DSP block, a sink.
        for (auto [netlist_part, atom] : {std::pair{top_partition, to_parent}, std::pair{u, inner_load}}) {
            CDB_ATOM_NODE* dsp =
                add(netlist_part, CDB_ATOM_TYPE_DSP, atom->get_instance_name()->get_name() + "_dsp");
            connect(atom, dsp);
        }
    }

    PORTS dangling() const { return CHECKS::get_dangling_pr_ports(*u.netlist); }
    PORTS dangling_for_drc() const { return UTILS::get_dangling_pr_input_ports_for_drc(*u.netlist); }
    PORTS constant_driven() const { return UTILS::get_constant_driven_pr_output_ports(*u.netlist); }
    PORTS unregistered() const { return UTILS::get_unregistered_pr_boundary_ports(*u.netlist); }
};

TEST(KprBoundaryChecks, CleanBoundaryReportsNothing) {
    BOUNDARY b;
    TK_MESSAGES messages;
    EXPECT_EQ(b.dangling(), PORTS{});
    EXPECT_EQ(b.dangling_for_drc(), PORTS{});
    EXPECT_EQ(b.constant_driven(), PORTS{});
    EXPECT_EQ(b.unregistered(), PORTS{});
    EXPECT_EQ(messages.size(), 0u);  // the checks only list
}

TEST(KprBoundaryChecks, DanglingPorts) {
    BOUNDARY b;
    cdb_disconnect(b.wl_in->get_input_term(0));  // d leads nowhere
    EXPECT_EQ(b.dangling(), PORTS{b.d});
    cdb_disconnect(b.to_parent->get_input_term(0));  // nothing in the parent uses q
    EXPECT_EQ(b.dangling(), (PORTS{b.d, b.q}));

    // A parent-side use through another partition: followed into a plain one, never into a PR one.
    KPR_TEST_PARTITION plain = b.add_partition(b.top_partition, "plain", ACF_VARIABLE_TYPE_INVALID);
    b.add_port(plain, "x", CDB_PORT_INPUT);
    cdb_connect(b.u.box->get_oterm_of_port(1), plain.box->get_iterm_of_port(0));
    EXPECT_EQ(b.dangling(), (PORTS{b.d, b.q}));  // x leads nowhere in plain
    KPR_TEST_PARTITION pr = b.add_partition(b.top_partition, "pr");
    b.add_port(pr, "x", CDB_PORT_INPUT);
    cdb_connect(b.u.box->get_oterm_of_port(1), pr.box->get_iterm_of_port(0));
    EXPECT_EQ(b.dangling(), PORTS{b.d});

    // Without a netlist above it the output port has no parent-side term.
    b.u.box->set_child_netlist(nullptr);
    EXPECT_EQ(b.dangling(), PORTS{b.d});
}

TEST(KprBoundaryChecks, DanglingInputForDesignRuleCheck) {
    // The wire LUT leads nowhere while the parent drives the port from a DSP block (a sink).
    BOUNDARY b(CDB_ATOM_TYPE_DSP);
    cdb_disconnect(b.inner_load->get_input_term(0));
    EXPECT_EQ(b.dangling_for_drc(), PORTS{b.d});

    // Fed from a constant chain, or undriven, the port is not a violation.
    BOUNDARY constant(CDB_ATOM_TYPE_LCELL_COMB);
    cdb_disconnect(constant.inner_load->get_input_term(0));
    constant.from_parent->get_output_term(0)->set_lutmask(VCC);
    EXPECT_EQ(constant.dangling_for_drc(), PORTS{});
    cdb_disconnect(constant.u.box->get_iterm_of_port(0));
    EXPECT_EQ(constant.dangling_for_drc(), PORTS{});
}

TEST(KprBoundaryChecks, LoopOfLutsBehindADanglingInputEnds) {
    // The parent drives the port from a loop of two LUTs that reaches neither a sink nor a constant.
    BOUNDARY b(CDB_ATOM_TYPE_LCELL_COMB);
    cdb_disconnect(b.inner_load->get_input_term(0));
    CDB_ATOM_NODE* other = b.add_lut(b.top_partition, "other");
    KPR_PR_NETLISTS::connect(b.from_parent, other);
    KPR_PR_NETLISTS::connect(other, b.from_parent);
    EXPECT_FALSE(CHECKS::is_dangling_pr_input_port_for_drc(b.d));
}

TEST(KprBoundaryChecks, ConstantDrivenOutput) {
    BOUNDARY b(CDB_ATOM_TYPE_FF, CDB_ATOM_TYPE_FF, CDB_ATOM_TYPE_FF, CDB_ATOM_TYPE_LCELL_COMB);
    EXPECT_EQ(b.constant_driven(), PORTS{});  // fed by a LUT that is not constant
    b.inner_source->get_output_term(0)->set_lutmask(VCC);
    EXPECT_EQ(b.constant_driven(), PORTS{b.q});  // the parent uses it: to_parent reaches a DSP
    b.inner_source->get_output_term(0)->set_lutmask(0);
    EXPECT_EQ(b.constant_driven(), PORTS{b.q});

    CDB_ATOM_NODE* dsp = b.to_parent->get_output_term(0)->get_first_fanout()->get_atom();
    cdb_disconnect(dsp->get_input_term(0));  // the parent's use now leads nowhere
    EXPECT_EQ(b.constant_driven(), PORTS{});
}

TEST(KprBoundaryChecks, UnregisteredPorts) {
    struct CASE {
        const char* what;
        CDB_ATOM_TYPE parent_driver, parent_load, child_load, child_source;
        bool d_listed, q_listed;
    };
    const auto FF = CDB_ATOM_TYPE_FF, LUT = CDB_ATOM_TYPE_LCELL_COMB;
    const CASE cases[] = {
        {"registered on both sides", FF, FF, FF, FF, false, false},
        {"parent feeds d from a LUT", LUT, FF, FF, FF, true, false},
        {"wire LUT of d feeds a LUT", FF, FF, LUT, FF, true, false},
        {"wire LUT of q fed by a LUT", FF, FF, FF, LUT, false, true},
        {"parent uses q in a LUT", FF, LUT, FF, FF, false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        BOUNDARY b(c.parent_driver, c.parent_load, c.child_load, c.child_source);
        PORTS expected;
        if (c.d_listed)
            expected.push_back(b.d);
        if (c.q_listed)
            expected.push_back(b.q);
        EXPECT_EQ(b.unregistered(), expected);
    }

    // A constant-driven or global input is never unregistered, whatever follows it.
    BOUNDARY constant(LUT, FF, LUT, FF);
    constant.from_parent->get_output_term(0)->set_lutmask(VCC);
    EXPECT_EQ(constant.unregistered(), PORTS{});
    BOUNDARY global(LUT, FF, LUT, FF);
    global.u.box->get_iterm_of_port(0)->set_global(true);
    EXPECT_EQ(global.unregistered(), PORTS{});
}

TEST(KprBoundaryChecks, OnlyForRecompilablePartitionsAfterFitting) {
    BOUNDARY b;
    KPR_TEST_PARTITION plain = b.add_partition(b.top_partition, "plain", ACF_VARIABLE_TYPE_INVALID);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(CHECKS::get_dangling_pr_ports(*plain.netlist)),
              "ASSIGNMENTS::is_root_recompilable_partition(*nspace->get_root())");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(UTILS::get_unregistered_pr_boundary_ports(*plain.netlist)),
              "KPR::ASSIGNMENTS::is_root_recompilable_partition(*nspace->get_root())");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(CHECKS::is_constant_driven_pr_output_port(b.d)),
              "bp != nullptr && bp->is_output()");

    b.wl_in->set_bit(CDB_ATOM_BIT_PR_WIRE_LUT, false);  // a netlist before fitting
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(CHECKS::is_dangling_pr_input_port_for_drc(b.d)),
        "Atom [ u|wl_in ] is not a PR wirelut but we assumed it should be. Please run the check on post-fit "
        "snapshots.");
}

}  // namespace kpr_checks_test
