// The device-graph debug dumps over the small die: the connectivity walk from one port and the per-port
// report of blocks.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "bsgi_debug_exports_sys.h"
#include "fabric/bsgi_fcd_importer.h"
#include "testkit.h"

namespace bsgi_dygr_debug_dump_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;
using bsgi_bridge_fixture::internal_error_of;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The small die with, as FCD edges, a ring LAB_X0_Y1_N0:o0.0 -> LAB_X0_Y0_N0:d[0] -> LAB_X1_Y0_N0:d ->
// LAB_X0_Y1_N0:o0.0 (its first edge is the die's own) and two fan-outs of LAB_X1_Y0_N0:o0.0, to
// LAB_X0_Y0_N0:io and LAB_X0_Y1_N0:i0.0, besides a CRF fan-out to crf_wire2.
class BsgiDygrDebugDump : public BSGI_BRIDGE_FIXTURE {
  protected:
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        // Block indices follow the die: 0 is LAB_X0_Y0_N0, 1 is LAB_X0_Y1_N0 and 2 is
        // LAB_X1_Y0_N0. The hook must be set before install_small_die, which builds the die with
        // these extra edges.
        m_small_die_extra = [](DYGR_DIE_BUILDER& builder, SMALL_DIE& die) {
            builder.add_fanout(die.port(0, "d[0]"), die.port(2, "d"), DYGR_SUBGRAPH_FCD);
            builder.add_fanout(die.port(2, "d"), die.port(1, "o0.0"), DYGR_SUBGRAPH_FCD);
            builder.add_fanout(die.port(2, "o0.0"), die.port(0, "io"), DYGR_SUBGRAPH_FCD);
            builder.add_fanout(die.port(2, "o0.0"), die.port(1, "i0.0"), DYGR_SUBGRAPH_FCD);
            builder.add_fanout(die.port(2, "o0.0"), die.crf_wire2, DYGR_SUBGRAPH_CRF);
        };
        m_die = install_small_die();
    }
    SMALL_DIE m_die;
};

// Returns what the call writes to stdout. The call must not throw, or the capture would stay open,
// and it must not capture by itself, since gtest allows one stdout capture at a time.
template <class CALL>
std::string printed(CALL call) {
    CaptureStdout();
    call();
    return GetCapturedStdout();
}

}  // namespace bsgi_dygr_debug_dump_test

using bsgi_dygr_debug_dump_test::BsgiDygrDebugDump;
using bsgi_dygr_debug_dump_test::printed;

TEST_F(BsgiDygrDebugDump, ConnectivityWalksAndPortReportsOverTheSmallDie) {
    struct CASE {
        const char* port;
        std::string walk;
    };
    // The walk goes depth first and prints an edge before it looks whether the far node was
    // visited. The ring shows it: three edges, each met from both ends, give six EDGE lines but
    // only three NODE lines. CRF edges count for the label of a node but are not followed, which
    // is why LAB_X0_Y0_N0:i0.0 prints a single line and the edge to crf_wire2 does not appear.
    const CASE walks[] = {
        {"LAB_X0_Y0_N0:x[0]", "NODE: LAB_X0_Y0_N0:x[0]\n"},
        {"LAB_X0_Y0_N0:i0.0", "NODE: CRF LAB_X0_Y0_N0:i0.0[0]\n"},
        // The ring: every node once, every edge back to a visited node still printed.
        {"LAB_X0_Y1_N0:o0.0",
         "NODE: FCD LAB_X0_Y1_N0:o0.0[0]\n"
         "EDGE: FCD LAB_X0_Y1_N0:o0.0[0] <--> LAB_X0_Y0_N0:d[0]\n"
         "NODE: FCD LAB_X0_Y0_N0:d[0]\n"
         "EDGE: FCD LAB_X0_Y0_N0:d[0] <--> LAB_X1_Y0_N0:d[0]\n"
         "NODE: FCD LAB_X1_Y0_N0:d[0]\n"
         "EDGE: FCD LAB_X1_Y0_N0:d[0] <--> LAB_X0_Y1_N0:o0.0[0]\n"
         "EDGE: FCD LAB_X1_Y0_N0:d[0] <--> LAB_X0_Y0_N0:d[0]\n"
         "EDGE: FCD LAB_X0_Y0_N0:d[0] <--> LAB_X0_Y1_N0:o0.0[0]\n"
         "EDGE: FCD LAB_X0_Y1_N0:o0.0[0] <--> LAB_X1_Y0_N0:d[0]\n"},
        // Through a BLC wire to another block's port, which is walked as a node again.
        {"LAB_X0_Y0_N0:o0.0",
         "NODE: BLC LAB_X0_Y0_N0:o0.0[0]\n"
         "EDGE: BLC LAB_X0_Y0_N0:o0.0[0] <--> (BLC)blc_wire\n"
         "BLC NODE: (BLC)blc_wire\n"
         "EDGE: BLC (BLC)blc_wire <--> LAB_X1_Y0_N0:i0.0[0]\n"
         "NODE: BLC LAB_X1_Y0_N0:i0.0[0]\n"
         "EDGE: BLC LAB_X1_Y0_N0:i0.0[0] <--> (BLC)blc_wire\n"
         "EDGE: BLC (BLC)blc_wire <--> LAB_X0_Y0_N0:o0.0[0]\n"},
        // FCD neighbours before BLC ones; fan-outs before fan-ins.
        {"LAB_X1_Y0_N0:o0.0",
         "NODE: FCD CRF LAB_X1_Y0_N0:o0.0[0]\n"
         "EDGE: FCD LAB_X1_Y0_N0:o0.0[0] <--> LAB_X0_Y0_N0:io[0]\n"
         "NODE: FCD LAB_X0_Y0_N0:io[0]\n"
         "EDGE: FCD LAB_X0_Y0_N0:io[0] <--> LAB_X1_Y0_N0:o0.0[0]\n"
         "EDGE: FCD LAB_X1_Y0_N0:o0.0[0] <--> LAB_X0_Y1_N0:i0.0[0]\n"
         "NODE: FCD LAB_X0_Y1_N0:i0.0[0]\n"
         "EDGE: FCD LAB_X0_Y1_N0:i0.0[0] <--> LAB_X1_Y0_N0:o0.0[0]\n"},
    };
    for (const CASE& c : walks) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(printed([&] { bsgi_dump_dygr_connectivity(c.port); }), c.walk);
    }
    {
        SCOPED_TRACE("the walks share their visited set");
        // A dump object keeps its visited set over several calls, so a second walk on the same
        // object skips what the first one reached.
        BSGI_DYGR_DEBUG_DUMP dump;
        // rfind with position 0 can match only at the start, so this is a prefix test; the rest of
        // the walk is left open.
        EXPECT_EQ(printed([&] { dump.dump_blc_node(m_die.blc_wire); }).rfind("BLC NODE: (BLC)blc_wire\n", 0),
                  0u);
        // The wire itself and the two ports on it, LAB_X0_Y0_N0:o0.0 and LAB_X1_Y0_N0:i0.0.
        EXPECT_EQ(dump.m_visited.size(), 3u);
        // This port was reached through blc_wire just before, so not even its NODE line is printed
        // again.
        EXPECT_EQ(printed([&] { dump.dump_node(m_die.port(2, "i0.0")); }), "");
    }

    const std::string p = "DYGR_DUMP: ";
    const std::list<const char*> lab0_and_lab2 = {"LAB_X0_Y0_N0", "LAB_X1_Y0_N0"};
    // The totals on the second line of a port are the sums over the graphs: d[1] has 3 fan-ins, 1
    // FCD and 2 CRF, and o0.0 of the second block has 3 fan-outs, 2 FCD and 1 CRF. A graph gets a
    // line only when its count is not zero, fan-ins come before fan-outs, and only FCD lines name
    // the neighbours.
    EXPECT_EQ(printed([&] { bsgi_dump_dygr_fcd_block_info(&lab0_and_lab2); }),
              p + "found INPUT d[0]\n" + p + "d[0] num_fanout=1 num_fanin=1\n" + p +
                  "d[0] num_fcd_fanin=1 (LAB_X0_Y1_N0:o0.0[0])\n" + p +
                  "d[0] num_fcd_fanout=1 (LAB_X1_Y0_N0:d[0])\n" +
                  // Fan-ins of two graphs; an FCD fan-in that is no block port by its element's name.
                  p + "found INPUT d[1]\n" + p + "d[1] num_fanout=0 num_fanin=3\n" + p +
                  "d[1] num_fcd_fanin=1 ((BLC)fcd_wire)\n" + p + "d[1] num_crf_fanin=2\n" + p +
                  "found INPUT i0.0\n" + p + "i0.0 num_fanout=0 num_fanin=1\n" + p +
                  "i0.0 num_crf_fanin=1\n" + p + "found INPUT io\n" + p + "io num_fanout=0 num_fanin=1\n" +
                  p + "io num_fcd_fanin=1 (LAB_X1_Y0_N0:o0.0[0])\n" +
                  // A listed name without routing element.
                  p + "top level port not found nowire\n" + p + "found INPUT o0.0\n" + p +
                  "o0.0 num_fanout=1 num_fanin=0\n" + p + "o0.0 num_blc_fanout=1\n" +
                  // No edge at all: the two first lines only.
                  p + "found INPUT x\n" + p + "x num_fanout=0 num_fanin=0\n" +
                  // The second block.
                  p + "found INPUT d\n" + p + "d num_fanout=1 num_fanin=1\n" + p +
                  "d num_fcd_fanin=1 (LAB_X0_Y0_N0:d[0])\n" + p +
                  "d num_fcd_fanout=1 (LAB_X0_Y1_N0:o0.0[0])\n" + p + "found INPUT i0.0\n" + p +
                  "i0.0 num_fanout=0 num_fanin=1\n" + p + "i0.0 num_blc_fanin=1\n" + p +
                  "found INPUT o0.0\n" + p + "o0.0 num_fanout=3 num_fanin=0\n" + p +
                  "o0.0 num_fcd_fanout=2 (LAB_X0_Y0_N0:io[0] LAB_X0_Y1_N0:i0.0[0])\n" + p +
                  "o0.0 num_crf_fanout=1\n");
    // An empty list is valid and prints nothing, unlike a null list, which is an internal error.
    const std::list<const char*> none;
    EXPECT_EQ(printed([&] { bsgi_dump_dygr_fcd_block_info(&none); }), "");
    {
        SCOPED_TRACE("the port type as the caller gives it; the text as it stands");
        BSGI_FCD_DEBUG_DUMP dump;
        // The text is only printed, while the GID selects the port. The block prefix therefore
        // shows up in each line here, though the block report prints a plain x.
        EXPECT_EQ(printed([&] { dump.dump_port(m_die.port(0, "x"), "LAB_X0_Y0_N0:x", BLC_PORT_TYPE_BIDIR); }),
                  p + "found BIDIR LAB_X0_Y0_N0:x\n" + p + "LAB_X0_Y0_N0:x num_fanout=0 num_fanin=0\n");
        // With the illegal GID there is nothing to count, so the report stops after one line and
        // the port type does not appear in it.
        EXPECT_EQ(printed([&] { dump.dump_port(DEV_ILLEGAL_GLOBAL_ID, "q", BLC_PORT_TYPE_OUTPUT); }),
                  p + "top level port not found q\n");
    }
}

TEST_F(BsgiDygrDebugDump, NullArgumentsAndEdgesOfNoGraph) {
    struct CASE {
        const char* what;
        std::function<void()> call;
        const char* error;
    };
    // The list pointer is valid and its one element is null, so the call passes the check of the
    // list and stops at the check of the UID.
    const std::list<const char*> null_uid = {nullptr};
    // Declared before the cases because their lambdas hold it by reference.
    BSGI_FCD_DEBUG_DUMP fcd;
    // Each text is the condition or message of the check expected to stop the call. "d[0]" fails
    // for want of a colon, which separates the block from the port; crf_wire and x fail because no
    // graph has an edge between them.
    const CASE cases[] = {
        {"no port text", [] { bsgi_dump_dygr_connectivity(nullptr); }, "port_text != NULL"},
        {"no list", [] { bsgi_dump_dygr_fcd_block_info(nullptr); }, "value_list != NULL"},
        {"a null UID in the list", [&] { bsgi_dump_dygr_fcd_block_info(&null_uid); }, "uid != NULL"},
        {"a null UID", [&] { fcd.dump_block(nullptr); }, "uid != NULL"},
        {"a port without text", [&] { fcd.dump_port(m_die.port(0, "x"), nullptr, BLC_PORT_TYPE_INPUT); },
         "port_text != NULL"},
        {"a port text without block", [] { bsgi_dump_dygr_connectivity("d[0]"); },
         "colon_pos != std::string::npos"},
        {"two GIDs without an edge", [&] { dygr_print_edge(m_die.crf_wire, m_die.port(0, "x")); },
         "unexpected DYGR_GRAPH_TYPE"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The capture encloses internal_error_of, so it is closed even though the call inside
        // fails. The empty output shows that the checks come before any printing.
        testing::internal::CaptureStdout();
        EXPECT_EQ(bsgi_bridge_fixture::internal_error_of(c.call), c.error);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    SCOPED_TRACE("an edge met from its end is printed with its graph");
    // The edge runs from crf_wire to i0.0, but the arguments name its end first. It is still
    // found, and the text keeps the order of the arguments.
    EXPECT_EQ(printed([&] { dygr_print_edge(m_die.port(0, "i0.0"), m_die.crf_wire); }),
              "EDGE: CRF LAB_X0_Y0_N0:i0.0[0] <--> (BLC)crf_wire\n");
    // The leftover 1 must be gone afterwards: the function replaces the content of the vector and
    // does not append to it.
    std::vector<uint32_t> neighbours{1u};
    collect_graph_neighbours(m_die.port(0, "d[1]"), DYGR_SUBGRAPH_CRF, neighbours);
    // Of the three fan-ins of d[1], the FCD one is left out because only the CRF graph was asked
    // for.
    EXPECT_EQ(neighbours, (std::vector<uint32_t>{m_die.crf_wire, m_die.crf_wire2}));
    // Each graph name ends with a space, so the label can stand directly before the port name in a
    // NODE line; a port without edges gets an empty label.
    EXPECT_EQ(dygr_graph_label(m_die.port(0, "d[1]")), "FCD CRF ");
    EXPECT_EQ(dygr_graph_label(m_die.port(0, "o0.0")), "BLC ");
    // Without ports there are no brackets either, just an empty text.
    EXPECT_EQ(dygr_port_list_text({}), "");
}
