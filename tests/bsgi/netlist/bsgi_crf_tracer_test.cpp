// The CRF source and destination tracers over the small die.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bsgi_bridge_fixture.h"
#include "netlist/bsgi_dygr_proxy.h"
#include "netlist/bsgi_icd_block_instance.h"
#include "testkit.h"

namespace bsgi_crf_tracer_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// The device proxy is made once per process: each test runs in a process of its own.
class BsgiCrfTracers : public BSGI_BRIDGE_FIXTURE {};
// Holds the test that counts a warning written once per process; its first count would be 0 if an
// earlier test had already caused the warning.
class BsgiCrfTracersWarning : public BSGI_BRIDGE_FIXTURE {};

// Takes "block:port" text such as LAB_X0_Y0_N0:i0.0. A port name without a GID, like nowire, still
// gives an object, and a tracer built from it starts empty.
BSGI_ICD_INSTANCE_PORT port_of(const std::string& text) {
    return BSGI_ICD_INSTANCE_PORT(text);
}

// Counts the lines kept since the last msg_clear_debug_lines. Only the start of the text is
// compared, as the block and the GID that follow it vary; rfind with position 0 can match nowhere
// else.
int count_stop_warnings() {
    int count = 0;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "BSGI" && line.level == 2 &&
            line.text.rfind("Stopping DYGR CRF tracing at block ", 0) == 0)
            ++count;
    return count;
}

}  // namespace bsgi_crf_tracer_test

using bsgi_crf_tracer_test::BsgiCrfTracers;
using bsgi_crf_tracer_test::BsgiCrfTracersWarning;
using bsgi_crf_tracer_test::count_stop_warnings;
using bsgi_crf_tracer_test::port_of;

TEST_F(BsgiCrfTracers, SourceAndDestinationOverTheSmallDie) {
    // Must come before the tracers, which trace as they are constructed. The first argument of
    // die.port selects the block: 0 is LAB_X0_Y0_N0, 1 is LAB_X0_Y1_N0 and 2 is LAB_X1_Y0_N0.
    const SMALL_DIE die = install_small_die();
    using GIDS = std::set<unsigned>;
    using NAMES = std::set<std::string>;
    {
        SCOPED_TRACE("a direct CRF fan-in: the port itself, only the start block");
        const BSGI_DYGR_CRF_SRC_TRACER src(port_of("LAB_X0_Y0_N0:i0.0"));
        EXPECT_EQ(src.m_crf_port_gids, GIDS{die.port(0, "i0.0")});
        EXPECT_EQ(src.m_block_names, NAMES{"LAB_X0_Y0_N0"});
        ASSERT_EQ(src.m_blocks.size(), 1u);
        EXPECT_EQ(src.m_blocks.begin()->get_name(), "LAB_X0_Y0_N0");
        EXPECT_EQ(src.m_start_block.get_name(), "LAB_X0_Y0_N0");
        // "(NULL)" is the name of an unset block: the trace met no block other than its start.
        EXPECT_EQ(src.m_first_other_block.get_name(), "(NULL)");
        EXPECT_EQ(src.m_visited_port_gids, GIDS{die.port(0, "i0.0")});
        EXPECT_TRUE(src.m_visited_wire_gids.empty());
    }
    {
        SCOPED_TRACE("two CRF fan-ins and an FCD wire: the CRF port once, the wire visited once");
        BSGI_DYGR_CRF_SRC_TRACER src(port_of("LAB_X0_Y0_N0:d[1]"));
        EXPECT_EQ(src.m_crf_port_gids, GIDS{die.port(0, "d[1]")});
        EXPECT_EQ(src.m_visited_wire_gids, GIDS{die.fcd_wire});
        // The constructor has already put this port in the visited set, so the second call returns
        // with both sets unchanged.
        src.trace_port(die.port(0, "d[1]"));  // a port reached again adds nothing
        EXPECT_EQ(src.m_crf_port_gids, GIDS{die.port(0, "d[1]")});
        EXPECT_EQ(src.m_visited_port_gids, GIDS{die.port(0, "d[1]")});
    }
    {
        SCOPED_TRACE("an FCD fan-in from another block's port is followed");
        const BSGI_DYGR_CRF_SRC_TRACER src(port_of("LAB_X0_Y0_N0:d[0]"));
        EXPECT_TRUE(src.m_crf_port_gids.empty());
        // The trace goes from d[0] of block 0 back to block 1, whose name joins that of the start
        // block. No CRF fan-in is met on the way, hence the empty port set above.
        EXPECT_EQ(src.m_block_names, (NAMES{"LAB_X0_Y0_N0", "LAB_X0_Y1_N0"}));
        EXPECT_EQ(src.m_first_other_block.get_name(), "LAB_X0_Y1_N0");
    }
    {
        SCOPED_TRACE("backwards through a BLC wire");
        const BSGI_DYGR_CRF_SRC_TRACER src(port_of("LAB_X1_Y0_N0:i0.0"));
        // The path runs from i0.0 of block 2 over the BLC wire to o0.0 of block 0, and both end
        // ports count as visited.
        EXPECT_EQ(src.m_visited_port_gids, (GIDS{die.port(2, "i0.0"), die.port(0, "o0.0")}));
        EXPECT_EQ(src.m_visited_wire_gids, GIDS{die.blc_wire});
        EXPECT_EQ(src.m_first_other_block.get_name(), "LAB_X0_Y0_N0");
    }
    {
        SCOPED_TRACE("destination: a port's BLC fan-out wire, then the wire's BLC fan-out port");
        // The same connection as in the source trace before, walked forwards: o0.0 of block 0, the
        // BLC wire, then i0.0 of block 2.
        const BSGI_DYGR_CRF_DEST_TRACER dest(port_of("LAB_X0_Y0_N0:o0.0"));
        EXPECT_TRUE(dest.m_crf_port_gids.empty());
        EXPECT_EQ(dest.m_visited_wire_gids, GIDS{die.blc_wire});
        EXPECT_EQ(dest.m_block_names, (NAMES{"LAB_X0_Y0_N0", "LAB_X1_Y0_N0"}));
        EXPECT_EQ(dest.m_first_other_block.get_name(), "LAB_X1_Y0_N0");
    }
    {
        SCOPED_TRACE("destination: a port's FCD fan-out is followed");
        const BSGI_DYGR_CRF_DEST_TRACER dest(port_of("LAB_X0_Y1_N0:o0.0"));
        // The forward view of the FCD connection that the source tracer followed from d[0].
        EXPECT_EQ(dest.m_visited_port_gids, (GIDS{die.port(1, "o0.0"), die.port(0, "d[0]")}));
        EXPECT_EQ(dest.m_first_other_block.get_name(), "LAB_X0_Y0_N0");
    }
    {
        SCOPED_TRACE("destination: a wire follows BLC fan-outs only");
        // Since nowire has no GID, construction visits nothing and whatever is found below comes
        // from the trace_wire calls.
        BSGI_DYGR_CRF_DEST_TRACER dest(port_of("LAB_X0_Y0_N0:nowire"));
        for (unsigned wire : {die.crf_wire, die.fcd_wire})
            dest.trace_wire(wire);
        EXPECT_TRUE(dest.m_visited_port_gids.empty());
        EXPECT_TRUE(dest.m_block_names.empty());
        // The same tracer is used on purpose after the two fruitless wires: this one alone leads
        // on, to i0.0 of block 2.
        dest.trace_wire(die.blc_wire);
        EXPECT_EQ(dest.m_visited_port_gids, GIDS{die.port(2, "i0.0")});
        EXPECT_EQ(dest.m_first_other_block.get_name(), "LAB_X1_Y0_N0");
    }
    {
        SCOPED_TRACE("a start port without GID");
        const BSGI_DYGR_CRF_SRC_TRACER src(port_of("LAB_X0_Y0_N0:nowire"));
        const BSGI_DYGR_CRF_DEST_TRACER dest(port_of("LAB_X0_Y0_N0:nowire"));
        EXPECT_TRUE(src.m_crf_port_gids.empty() && src.m_blocks.empty() && src.m_block_names.empty());
        EXPECT_TRUE(dest.m_crf_port_gids.empty() && dest.m_blocks.empty() && dest.m_block_names.empty());
        EXPECT_EQ(src.m_first_other_block.get_name(), "(NULL)");
    }
    {
        SCOPED_TRACE("kept source traces: within a scope only, the innermost keeping");
        const unsigned gid = die.port(0, "d[0]");
        const auto outside = bsgi_crf_src_trace(gid);
        // Pointers are compared: outside a scope each request makes a new trace, even for the same
        // GID.
        EXPECT_NE(bsgi_crf_src_trace(gid), outside);
        {
            const BSGI_CRF_SRC_TRACE_SCOPE scope;
            const auto kept = bsgi_crf_src_trace(gid);
            EXPECT_EQ(bsgi_crf_src_trace(gid), kept);
            // Keeping changes which object is returned, not what the trace finds.
            EXPECT_EQ(kept->m_block_names, outside->m_block_names);
            EXPECT_EQ(kept->m_first_other_block.get_name(), "LAB_X0_Y1_N0");
            {
                const BSGI_CRF_SRC_TRACE_SCOPE inner;
                // The inner scope has a store of its own and does not look into the outer one, so
                // the GID is traced again.
                EXPECT_NE(bsgi_crf_src_trace(gid), kept);
            }
            // The end of the inner scope brings back the outer store with its trace still in it.
            EXPECT_EQ(bsgi_crf_src_trace(gid), kept);
        }
        EXPECT_NE(bsgi_crf_src_trace(gid), outside);
    }
    {
        SCOPED_TRACE("a wire trace started on a BLC port");
        BSGI_DYGR_CRF_SRC_TRACER src(port_of("LAB_X0_Y0_N0:nowire"));
        BSGI_DYGR_CRF_DEST_TRACER dest(port_of("LAB_X0_Y0_N0:nowire"));
        // Ports and wires are both plain unsigned GIDs, so the type system cannot tell them apart;
        // trace_wire checks for a BLC port itself, in both tracers.
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(src.trace_wire(die.port(0, "i0.0"))),
                  "!route_info->is_top_level_blc_port(gid)");
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(dest.trace_wire(die.port(0, "i0.0"))),
                  "!route_info->is_top_level_blc_port(gid)");
    }
}

TEST_F(BsgiCrfTracersWarning, ABlockWithoutIntentInstanceStopsTheSourceTracerOnce) {
    const SMALL_DIE die = install_small_die();
    msg_clear_debug_lines();
    const unsigned unplaced = die.ports[3][0];  // LAB site (2,0,0): no intent instance
    // The start port has no GID, so the tracer is empty until trace_port is called by hand.
    BSGI_DYGR_CRF_SRC_TRACER first(port_of("LAB_X0_Y0_N0:nowire"));
    first.trace_port(unplaced);
    // The stop comes before anything is recorded: not even the port itself is marked as visited.
    EXPECT_TRUE(first.m_visited_port_gids.empty() && first.m_blocks.empty() && first.m_crf_port_gids.empty());
    ASSERT_EQ(count_stop_warnings(), 1);
    std::string warning;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.text.rfind("Stopping DYGR CRF tracing at block ", 0) == 0)
            warning = line.text;
    // The line must end with the GID in parentheses and the reason. The block text in between is
    // left unchecked.
    const std::string tail = " (" + std::to_string(unplaced) + ") due to missing DBCM information!";
    // Guards the subtraction below: sizes are unsigned, and a warning shorter than the tail would
    // wrap to a huge position and make substr throw.
    ASSERT_GE(warning.size(), tail.size());
    EXPECT_EQ(warning.substr(warning.size() - tail.size()), tail);

    // A fresh tracer stops at the same port just as the first did, but silently: the memory of the
    // warning outlives a single tracer.
    BSGI_DYGR_CRF_SRC_TRACER second(port_of("LAB_X0_Y0_N0:nowire"));
    second.trace_port(unplaced);
    EXPECT_TRUE(second.m_block_names.empty());
    EXPECT_EQ(count_stop_warnings(), 1) << "the warning is written once per process";

    // The destination tracer has no such stop.
    const BSGI_DYGR_CRF_DEST_TRACER dest(port_of("LAB_X0_Y0_N0:nowire"));
    BSGI_DYGR_CRF_DEST_TRACER walker(port_of("LAB_X0_Y0_N0:nowire"));
    walker.trace_port(unplaced);
    // The port is recorded although its block has no intent instance, and the walk finds no
    // further port from it.
    EXPECT_EQ(walker.m_visited_port_gids.size(), 1u);
    // Visited sets belong to one tracer, so the walk above leaves this one empty.
    EXPECT_TRUE(dest.m_visited_port_gids.empty());
}
