/*
 * Checks how the wire LUTs on the boundary of a partial reconfiguration partition are found,
 * recognised and verified. Each test builds its own small netlist, in which a partition is a black
 * box in the parent and a netlist with boundary ports in the child, and queries it from one side
 * or both. Tests edit the netlist step by step, so later expectations depend on the earlier edits.
 */
#include <gtest/gtest.h>

#include "kpr_checks_sys.h"
#include "kpr_pr_netlists.h"
#include "kpr_utils_sys.h"
#include "kpr_wireluts_sys.h"
#include "testkit.h"

using namespace KPR;

namespace kpr_wireluts_test {

constexpr unsigned MISSING_WIRELUT = 20836;

// A fitted PR partition u below the top:
//   top:  drv (LUT) -> u.d;  u.q -> sink (DSP);  ck (clock buffer) -> u.ck
//   u:    d -> wl_in -> logic -> wl_out -> q;  ck -> reg.clk
struct FITTED : KPR_PR_NETLISTS {
    // Members initialise in declaration order, so the partition must come before the ports and
    // atoms placed in it. The port order matters too: d, q and ck become port indexes 0, 1 and 2
    // on the black box, and the constructor and tests use these numbers.
    KPR_TEST_PARTITION u = add_partition(top_partition, "u");
    CDB_ATOM_BOUNDARY_PORT* d = add_port(u, "d", CDB_PORT_INPUT);
    CDB_ATOM_BOUNDARY_PORT* q = add_port(u, "q", CDB_PORT_OUTPUT);
    CDB_ATOM_BOUNDARY_PORT* ck = add_port(u, "ck", CDB_PORT_INPUT);
    CDB_ATOM_NODE* drv = add_lut(top_partition, "drv");
    CDB_ATOM_NODE* sink = add(top_partition, CDB_ATOM_TYPE_DSP, "sink");
    CDB_ATOM_NODE* clkbuf = add(top_partition, CDB_ATOM_TYPE_CLKBUF, "ck");
    CDB_ATOM_NODE* wl_in = add_wirelut(u, "wl_in");
    CDB_ATOM_NODE* logic = add_lut(u, "logic");
    CDB_ATOM_NODE* wl_out = add_wirelut(u, "wl_out");
    CDB_ATOM_NODE* reg = add(u, CDB_ATOM_TYPE_FF, "reg");

    FITTED() {
        // The first three connections wire the parent side through the box's terminals, the others
        // the inside of u. Both halves are needed because lookups start from either side.
        connect(out(drv), u.box->get_iterm_of_port(0));
        connect(u.box->get_oterm_of_port(1), in(sink));
        connect(out(clkbuf), u.box->get_iterm_of_port(2));
        connect(d, wl_in);
        connect(wl_in, logic);
        connect(logic, wl_out);
        connect(wl_out, q);
        connect(out(ck), reg->get_input_term_by_type(DB_PORT_CLK));
    }
};

TEST(KprWireluts, ExpectedAtEachPortOnTheChildSide) {
    FITTED f;
    // The second argument picks the side to search: false looks inside the partition, true in the
    // parent. Seen from inside, the annotated atom is the boundary port, and the annotated port is
    // the matching terminal on the black box.
    WIRELUTS::WIRELUT_INFO in(*f.d, false);
    EXPECT_TRUE(in.is_wirelut_expected());
    EXPECT_EQ(&in.get_wirelut(), f.wl_in);
    EXPECT_EQ(&in.get_annotated_atom(), f.d);
    EXPECT_TRUE(in.is_annotated_port_an_iterm());
    EXPECT_EQ(in.get_annotated_port().get_iterm(), f.u.box->get_iterm_of_port(0));

    WIRELUTS::WIRELUT_INFO out(*f.q, false);
    EXPECT_EQ(&out.get_wirelut(), f.wl_out);
    EXPECT_EQ(&out.get_annotated_atom(), f.q);
    EXPECT_FALSE(out.is_annotated_port_an_iterm());
    EXPECT_EQ(out.get_annotated_port().get_oterm(), f.u.box->get_oterm_of_port(1));

    WIRELUTS::WIRELUT_INFO copy = out;  // member-wise
    copy = in;
    EXPECT_EQ(&copy.get_wirelut(), f.wl_in);

    // The parent side of the boundary: the parent's LUT driving the port, the black box annotated.
    WIRELUTS::WIRELUT_INFO in_parent(*f.d, true);
    // The roles swap on this side: the box is the annotated atom and the port's own data output
    // terminal inside u is the annotated port. That is why the iterm test turns false although d
    // is an input.
    EXPECT_EQ(&in_parent.get_wirelut(), f.drv);
    EXPECT_EQ(&in_parent.get_annotated_atom(), f.u.box);
    EXPECT_FALSE(in_parent.is_annotated_port_an_iterm());
    EXPECT_EQ(in_parent.get_annotated_port().get_oterm(), f.d->get_data_oterm());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(WIRELUTS::WIRELUT_INFO(*f.q, true)),
              "Output PR BP u|q is missing its wirelut_candidate");  // the parent feeds a DSP
}

TEST(KprWireluts, GlobalInputsExpectNoneOutputsAlways) {
    FITTED f;
    // ck comes from a clock buffer, so construction succeeds without a LUT. Callers must ask
    // is_wirelut_expected() first: the other four getters raise an internal error on such an
    // object.
    WIRELUTS::WIRELUT_INFO clock(*f.ck, false);
    EXPECT_FALSE(clock.is_wirelut_expected());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(clock.get_wirelut()), "m_wirelut");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(clock.get_annotated_atom()), "m_annotated_atom");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(clock.get_annotated_port()), "m_wirelut_expected");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(clock.is_annotated_port_an_iterm()), "m_wirelut_expected");

    // Makes q's source global. On an input port that would lift the need for a wire LUT; the last
    // check shows that an output still expects one.
    f.wl_out->get_input_term(0)->set_global(true);
    f.q->get_data_iterm()->set_global(true);
    EXPECT_TRUE(UTILS::has_global_source(f.q));
    EXPECT_TRUE(WIRELUTS::WIRELUT_INFO(*f.q, false).is_wirelut_expected());
}

TEST(KprWireluts, MalformedBoundaries) {
    FITTED f;
    CDB_ATOM_NODE* extra = f.add_lut(f.u, "extra");
    KPR_PR_NETLISTS::connect(f.d, extra);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(WIRELUTS::WIRELUT_INFO(*f.d, false)),
              "oterm_to_wl && !oterm_to_wl->has_fanout_greater_than(1, CDB_TRAVERSE::LOCAL)");
    // Both LUT loads come off first, or the fan-out assertion would fire again. The register is
    // then the only load, which gives the other failure: a single load that is no LUT.
    cdb_disconnect(f.wl_in->get_input_term(0));
    cdb_disconnect(extra->get_input_term(0));
    KPR_PR_NETLISTS::connect(f.d, f.reg);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(WIRELUTS::WIRELUT_INFO(*f.d, false)),
              "Non-global input PR BP u|d is missing its wirelut_candidate");

    CDB_ATOM_BOUNDARY_PORT* io = f.add_port(f.u, "io", CDB_PORT_BIDIR);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(WIRELUTS::WIRELUT_INFO(*io, false)),
              "Bidir BP u|io not allowed in PR partition");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(UTILS::has_global_source(nullptr)), "bp != nullptr");
}

TEST(KprWireluts, Recognisers) {
    FITTED f;
    msg_clear_debug_lines();
    EXPECT_TRUE(WIRELUTS::is_pr_input_wirelut(f.wl_in));
    EXPECT_FALSE(WIRELUTS::is_pr_output_wirelut(f.wl_in));
    EXPECT_TRUE(WIRELUTS::is_pr_output_wirelut(f.wl_out));
    EXPECT_FALSE(WIRELUTS::is_pr_input_wirelut(f.wl_out));
    EXPECT_FALSE(WIRELUTS::is_pr_input_wirelut(f.logic));  // not marked: no trace either
    std::vector<std::string> traces;
    // Five queries leave two lines: a trace is written when a recogniser answers true, and the
    // three false answers stay silent.
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        traces.push_back(line.text);
    EXPECT_EQ(traces, (std::vector<std::string>{"Node u|wl_in is an input wirelut",
                                                "Node u|wl_out is an output wirelut"}));

    // Two driven data inputs: no wire-LUT input term, so the first input term stands in.
    KPR_PR_NETLISTS::connect(f.logic, f.wl_in, 1);
    msg_clear_debug_lines();
    EXPECT_TRUE(WIRELUTS::is_pr_input_wirelut(f.wl_in));
    EXPECT_EQ(msg_debug_lines()[0].text,
              "Cannot find wirelut iterm of node u|wl_in, just pick the first iterm it has.");
}

TEST(KprWireluts, GlobalSourceAcrossBoundaries) {
    // top: ck (clock buffer) -> a.ck -> b.ck;  pin -> a.g (global) -> b.g;  lut -> a.p -> b.p
    KPR_PR_NETLISTS n;
    KPR_TEST_PARTITION a = n.add_partition(n.top_partition, "a", ACF_VARIABLE_TYPE_INVALID);
    KPR_TEST_PARTITION b = n.add_partition(a, "b");
    CDB_ATOM_NODE* clkbuf = n.add(n.top_partition, CDB_ATOM_TYPE_CLKBUF, "ck");
    CDB_ATOM_NODE* pin = n.add(n.top_partition, CDB_ATOM_TYPE_IO_PAD, "pin");
    CDB_ATOM_NODE* lut = n.add_lut(n.top_partition, "lut");
    CDB_ATOM_NODE* sources[] = {clkbuf, pin, lut};
    std::vector<CDB_ATOM_BOUNDARY_PORT*> inner;
    // Builds three parallel chains. Port i on both boxes belongs to sources[i], so the ports must
    // be added in this order; inner keeps the port in b where each query starts.
    for (int i = 0; i < 3; ++i) {
        const std::string name = std::string("p") + char('0' + i);
        CDB_ATOM_BOUNDARY_PORT* outer = n.add_port(a, name, CDB_PORT_INPUT);
        inner.push_back(n.add_port(b, name, CDB_PORT_INPUT));
        cdb_connect(KPR_PR_NETLISTS::out(sources[i]), a.box->get_iterm_of_port(i));
        cdb_connect(outer->get_data_oterm(), b.box->get_iterm_of_port(i));
    }
    // Marks the terminal on a's box and not the pin, so the trace has to examine the terminals it
    // passes, not just the atom where it ends.
    a.box->get_iterm_of_port(1)->set_global(true);

    EXPECT_TRUE(UTILS::has_global_source(inner[0]));   // clock buffer, found with FLATTEN
    EXPECT_TRUE(UTILS::has_global_source(inner[1]));   // global term two levels up
    EXPECT_FALSE(UTILS::has_global_source(inner[2]));  // ends at an ordinary atom

    // A term whose partition has no netlist above it: no parent-side term.
    a.box->set_child_netlist(nullptr);
    EXPECT_FALSE(UTILS::has_global_source(inner[1]));
}

TEST(KprWireluts, PreExistingWireluts) {
    FITTED f;
    // Gives a LUT the two traits of an inserted wire LUT: the flag on its name and the name it was
    // made from. The flag with a wrong origin is not enough, as a case below shows.
    auto mark = [](CDB_ATOM_NODE* lut, const HDB_INSTANCE_NAME* from) {
        HDB_INSTANCE_NAME* name = lut->get_instance_name();
        name->add_flag(HDB_INSTANCE_NAME_FLAG::SYNTHESIZED);
        name->set_synthesized_from(from);
    };
    // The function answers in the negative: true means that no wire LUT was found, false that the
    // port already has one.
    EXPECT_TRUE(UTILS::has_no_pre_existing_wirelut(f.d, false));  // no flag on the LUT's name
    mark(f.wl_in, f.d->get_instance_name());
    mark(f.wl_out, f.q->get_instance_name());
    EXPECT_FALSE(UTILS::has_no_pre_existing_wirelut(f.d, false));
    EXPECT_FALSE(UTILS::has_no_pre_existing_wirelut(f.q, false));
    mark(f.wl_out, f.d->get_instance_name());  // made for another port
    EXPECT_TRUE(UTILS::has_no_pre_existing_wirelut(f.q, false));

    // wl_in keeps its flag and origin, but it no longer counts once the port also drives reg.
    KPR_PR_NETLISTS::connect(f.d, f.reg);  // a second fan-out
    EXPECT_TRUE(UTILS::has_no_pre_existing_wirelut(f.d, false));

    // On the parent side the origin is the black box.
    mark(f.drv, f.u.box->get_instance_name());
    // The second load on d inside u has no effect here, since this side looks at what drives the
    // box's input.
    EXPECT_FALSE(UTILS::has_no_pre_existing_wirelut(f.d, true));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(UTILS::has_no_pre_existing_wirelut(nullptr, false)),
              "boundary_port != nullptr");
}

TEST(KprWireluts, InsertionRequests) {
    KPR_PR_NETLISTS n;
    KPR_TEST_PARTITION plain = n.add_partition(n.top_partition, "plain", ACF_VARIABLE_TYPE_INVALID);
    KPR_TEST_PARTITION pr = n.add_partition(n.top_partition, "pr");
    EXPECT_FALSE(UTILS::get_insert_wl_in_parent_partition(n.top));
    EXPECT_FALSE(UTILS::get_insert_wl_in_parent_partition(*plain.netlist));
    auto request = UTILS::get_insert_wl_in_parent_partition(*pr.netlist);
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->insert_required);
    EXPECT_FALSE(request->in_parent_partition);
    // Locking the netlist turns the requirement off but keeps the request, so callers must read
    // insert_required and not just test whether a result came back.
    pr.netlist->set_modifiable(false);
    EXPECT_FALSE(UTILS::get_insert_wl_in_parent_partition(*pr.netlist)->insert_required);
}

TEST(KprWireluts, VerificationOfPreservedNetlists) {
    // Two preserved partitions whose wire LUTs were lost, one of each kind; a modifiable one missing
    // its wire LUT too (not checked); one preserved partition whose only input is a clock (exempt);
    // one with its wire LUTs.
    KPR_PR_NETLISTS n;
    struct PART {
        const char* name;
        ACF_VARIABLE_TYPE_ENUM kind;
        bool modifiable, clock_only, has_wirelut;
    };
    const PART parts[] = {
        {"pr_lost", ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, false, false, false},
        {"reuse_lost", ACF_VARIABLE_TYPE_RESERVED_CORE, false, false, false},
        {"pr_open", ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, true, false, false},
        {"pr_clock", ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, false, true, false},
        {"pr_kept", ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, false, false, true},
    };
    CDB_ATOM_NODE* clkbuf = n.add(n.top_partition, CDB_ATOM_TYPE_CLKBUF, "ck");
    CDB_ATOM_NODE* drv = n.add_lut(n.top_partition, "drv");
    // Holds references, so the netlists must outlive this vector. The top takes index 0 and the
    // rows of parts follow from index 1, which the erase further down relies on.
    std::vector<std::reference_wrapper<const CDB_ATOM_NETLIST>> netlists{n.top};
    for (const PART& part : parts) {
        KPR_TEST_PARTITION p = n.add_partition(n.top_partition, part.name, part.kind);
        CDB_ATOM_BOUNDARY_PORT* port = n.add_port(p, "d", CDB_PORT_INPUT);
        cdb_connect(KPR_PR_NETLISTS::out(part.clock_only ? clkbuf : drv), p.box->get_iterm_of_port(0));
        CDB_ATOM_NODE* lut = n.add_lut(p, "lut");
        KPR_PR_NETLISTS::connect(port, lut);
        // The LUT exists in all five partitions. It counts as a wire LUT through its flag and
        // origin, so a lost one is modelled as a LUT without them.
        if (part.has_wirelut) {
            lut->get_instance_name()->add_flag(HDB_INSTANCE_NAME_FLAG::SYNTHESIZED);
            lut->get_instance_name()->set_synthesized_from(port->get_instance_name());
        }
        p.netlist->set_modifiable(part.modifiable);
        netlists.emplace_back(*p.netlist);
    }

    TK_MESSAGES messages;
    EXPECT_FALSE(CHECKS::verify_wireluts_inserted_properly_for_pr_cots_fusa(netlists));
    // The two lost partitions give one message each, in vector order. The count is asserted
    // because the lines below index into the list.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages.all()[0].id, MISSING_WIRELUT);
    EXPECT_EQ(messages.all()[0].type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(
        messages.all()[0].text,
        "Preserved Partial Reconfiguration partition 'pr_lost' is missing one or more wire LUT(s). Ensure "
        "that "
        "the given partition is marked as a Partial Reconfiguration partition during initial compilation.");
    EXPECT_EQ(
        messages.all()[1].text,
        "Preserved Root Partition Reuse partition 'reuse_lost' is missing one or more wire LUT(s). Ensure "
        "that "
        "the given partition is marked as a Root Partition Reuse partition during initial compilation.");

    messages.clear();
    // Drops indexes 1 and 2, pr_lost and reuse_lost. The top, the modifiable partition, the
    // clock-only one and the marked one remain, and none of them may post a message.
    netlists.erase(netlists.begin() + 1, netlists.begin() + 3);
    EXPECT_TRUE(CHECKS::verify_wireluts_inserted_properly_for_pr_cots_fusa(netlists));
    EXPECT_EQ(messages.size(), 0u);
}

}  // namespace kpr_wireluts_test
