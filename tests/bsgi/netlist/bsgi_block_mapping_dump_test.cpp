// The block-mapping dumps: atoms with their blocks, and the top-level BLC ports of the routing-element
// forests, over the small die.
#include <gtest/gtest.h>

#include <string>

#include "bsgi_bridge_fixture.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_debug_exports_sys.h"
#include "bsgi_flow_tracker_sys.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_dygr_proxy.h"
#include "store_cdb_atom.h"
#include "testkit.h"

namespace bsgi_block_mapping_dump_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;
using bsgi_bridge_fixture::internal_error_of;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The small die with the project open.
class BsgiBlockMappingDump : public BSGI_BRIDGE_FIXTURE {
  protected:
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        // The tracker is one instance shared by the whole process, so flows that an earlier test
        // listed would otherwise still be there.
        BSGI_FLOW_TRACKER::get_instance().reset();
        m_die = install_small_die();
    }
    // Returns what the call writes to stdout. A call that throws would leave the capture open, and
    // gtest allows only one at a time, so calls expected to fail need another way.
    template <class CALL>
    static std::string printed(CALL call) {
        CaptureStdout();
        call();
        return GetCapturedStdout();
    }
    SMALL_DIE m_die;
};

std::string type_name(const CDB_ATOM_NODE* atom) {
    return BSGI_COMPILER_PROXY::get_instance()->get_atom_name_proxy()->get_atom_type_name(atom);
}

// Expected locations come from the same die info as the project's, so the test pins no location
// text.
std::string location_of(const CDB_ATOM_NODE* atom) {
    return bsgi_get_current_die_info()->location_index_to_string(atom->get_location_index());
}

std::string text_of(unsigned gid) {
    return bsgi_dygr_get_route_info()->gid_to_string(gid);
}

}  // namespace bsgi_block_mapping_dump_test

using bsgi_block_mapping_dump_test::BsgiBlockMappingDump;
using bsgi_block_mapping_dump_test::location_of;
using bsgi_block_mapping_dump_test::text_of;
using bsgi_block_mapping_dump_test::type_name;

TEST_F(BsgiBlockMappingDump, AtomsWithTheirBlocksUntilOneSitsInNone) {
    const PLACED_DESIGN d = add_placed_design();
    d.din->set_location(0, site(0, 1, 0));
    d.lc->set_location(0, site(1, 0, 0));
    d.reg->set_location(0, site(0, 0, 0));
    d.dout->set_location(0, site(0, 0, 0));
    bsgi_init_project();
    const std::string lab = BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y0_N0").get_block_type();
    ASSERT_FALSE(lab.empty());
    // One expected dump line. The column headed block_type holds the atom's type name; the type of
    // the block comes last, under uid_type.
    const auto line = [&](const CDB_ATOM_NODE* atom, const std::string& name, const std::string& location,
                          const std::string& uid) {
        return "ATOM: " + type_name(atom) + " " + name + " " + std::to_string(atom->get_id()) + " " +
               location + " " + uid + " " + lab + "\n";
    };
    const std::string header = "ATOM_HEADER block_type node_name atom_id location uid uid_type\n";
    // An empty location here would make the later case without configuration-bit data
    // indistinguishable from this one.
    ASSERT_FALSE(location_of(d.din).empty());
    // Lines are not grouped by block: LAB_X0_Y0_N0, shared by reg and dout, comes last.
    const std::string lines = line(d.din, "din", location_of(d.din), "LAB_X0_Y1_N0") +
                              line(d.lc, "top|lc", location_of(d.lc), "LAB_X1_Y0_N0") +
                              line(d.reg, "top|r", location_of(d.reg), "LAB_X0_Y0_N0") +
                              line(d.dout, "dout[1]", location_of(d.dout), "LAB_X0_Y0_N0");
    EXPECT_EQ(printed([] { bsgi_dump_atom_block_mappings(); }), header + lines);
    EXPECT_EQ(bsgi_atom_without_block(), "");
    {
        SCOPED_TRACE("without configuration-bit data the location is empty: two blanks side by side");
        set_bcm_data(false);
        // rfind with position 0 can match only at the start, so this checks that the first line
        // after the header is din's.
        EXPECT_EQ(printed([] { bsgi_dump_atom_block_mappings(); })
                      .substr(header.size())
                      .rfind("ATOM: " + type_name(d.din) + " din " + std::to_string(d.din->get_id()) +
                                 "  LAB_X0_Y1_N0 " + lab + "\n",
                             0),
                  0u);
        // The last dump below is compared with lines that carry locations again.
        set_bcm_data(true);
    }
    SCOPED_TRACE("a virtual pin stops the dump after the lines before it");
    CDB_ATOM_NODE* vp = add_atom(CDB_ATOM_TYPE_IO_PAD, "vp");
    // The pin gets a LAB site like the atoms before it, so it is the bit, not a missing site, that
    // leaves it without a block.
    vp->set_bit_legal(41, true);
    vp->set_bit(41);
    vp->set_location(0, site(0, 0, 0));
    // This atom has a site, yet no line of it may appear: the dump ends at vp instead of skipping
    // it.
    add_atom(CDB_ATOM_TYPE_LCELL_COMB, "after")->set_location(0, site(0, 0, 0));
    EXPECT_EQ(bsgi_atom_without_block(), "vp");
    // Captured by hand because both the error text and the lines printed before it are checked.
    testing::internal::CaptureStdout();
    EXPECT_EQ(bsgi_bridge_fixture::internal_error_of([] { bsgi_dump_atom_block_mappings(); }),
              "m_atom_id_uid_map.find(atom_id) != m_atom_id_uid_map.end()");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), header + lines);
}

TEST_F(BsgiBlockMappingDump, RoutingElementForestsByGraph) {
    using ROUTE = DYGR_ROUTE_INFO;
    // BLC: R -> {A -> B, C, a wire}, a removed child, and a second root; FCD: a wire; CRF: empty.
    KGL::FOREST<int, int>& blc = *m_chip->get_blc_re_network();
    blc.clear();
    const unsigned r = m_die.port(0, "i0.0"), a = m_die.port(0, "d[0]"), b = m_die.port(0, "d[1]"),
                   c = m_die.port(1, "o0.0"), r2 = m_die.port(2, "i0.0");
    // The forest stores node ids, while the expected text is made from whole gids. The value
    // returned is the forest's own index, which add_child and the subtree dump take.
    const int root = blc.add_root(static_cast<int>(ROUTE::get_node_id(r)));
    blc.add_child(blc.add_child(root, static_cast<int>(ROUTE::get_node_id(a))),
                  static_cast<int>(ROUTE::get_node_id(b)));
    // A removed node must be neither printed nor counted; counting it would make the BLC size 7.
    blc.remove(blc.add_child(root, static_cast<int>(ROUTE::get_node_id(m_die.port(2, "o0.0")))));
    blc.add_child(root, static_cast<int>(ROUTE::get_node_id(c)));
    blc.add_child(root, static_cast<int>(ROUTE::get_node_id(m_die.blc_wire)));
    blc.add_root(static_cast<int>(ROUTE::get_node_id(r2)));
    KGL::FOREST<int, int>& fcd = *m_chip->get_fcd_re_network();
    fcd.clear();
    // A wire adds to its forest's size but gives no RE_NODE line, having no block port.
    fcd.add_root(static_cast<int>(ROUTE::get_node_id(m_die.fcd_wire)));
    m_chip->get_crf_re_network()->clear();
    bsgi_init_project();
    const auto node = [](unsigned gid, const std::string& port) {
        return "RE_NODE: BLC " + text_of(gid) + " " + port + "\n";
    };
    // The six BLC nodes are r, a, b, c, the wire and r2, of which five are printed. A root comes
    // before its subtree, but below it a child comes before its parent: b, then a. A port name
    // without an index gets [0], so i0.0 becomes i0.0[0], while d[1] stays.
    EXPECT_EQ(printed([] { bsgi_dump_re_block_mappings(); }),
              "RE_NETWORK_HEADER graph_type gid location uid\n"
              "FCD size = 1\n"
              "BLC size = 6\n" +
                  node(r, "LAB_X0_Y0_N0:i0.0[0]") + node(b, "LAB_X0_Y0_N0:d[1]") +
                  node(a, "LAB_X0_Y0_N0:d[0]") + node(c, "LAB_X0_Y1_N0:o0.0[0]") +
                  node(r2, "LAB_X1_Y0_N0:i0.0[0]") + "CRF size = 0\n");
    // The subtree dump leaves out the node it starts from, so r has no line here.
    EXPECT_EQ(printed([&] { bsgi_dump_re_subtree(root, DYGR_SUBGRAPH_BLC); }),
              node(b, "LAB_X0_Y0_N0:d[1]") + node(a, "LAB_X0_Y0_N0:d[0]") + node(c, "LAB_X0_Y1_N0:o0.0[0]"));
    EXPECT_EQ(printed([&] { bsgi_dump_re_node(m_die.blc_wire, "BLC"); }), "");
    // Neither value names a graph, and the call must raise an error rather than return some text.
    for (int type : {0, 4})
        EXPECT_EQ(bsgi_bridge_fixture::internal_error_of(
                      [&] { bsgi_dygr_graph_type_name(static_cast<DYGR_GRAPH_TYPE>(type)); }),
                  "unexpected DYGR_GRAPH_TYPE");
}
