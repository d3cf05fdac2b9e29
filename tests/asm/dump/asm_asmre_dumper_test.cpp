/*
 * Checks the text that ASM_ASMRE_DUMPER writes about a routed design: its header, its routing
 * records, its bit and edge annotations and its failures. Most tests build one small design with
 * build_routed_design(), change the one thing under test, and only then create a dumper, which
 * they run in full or query through a single lookup. Routing comes from two places that have to
 * agree: the forests of the chip entry give the tree shape, and the die's fanouts give the
 * subgraph label on a step. Expected records are built from the GIDs kept in the fixture's fields,
 * so the build must come before any expectation.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "asm_asmre_fixture.h"
#include "devstore_dstr.h"
#include "devstore_dsym.h"
#include "store_dbs.h"

namespace asm_asmre_dumper_test {

using asm_asmre_fixture::ASMRE_TEST;
using asm_asmre_fixture::k_bus;
using asm_asmre_fixture::k_lab;
using asm_asmre_fixture::k_lab_port;
using asm_asmre_fixture::k_wire;

// The name ends at the opening bracket, and -1 means there is no index at all. "abc[" keeps its
// bracket because nothing follows it, while "abc[x]" does split and gives 0. A number too big for
// an int is clamped to INT_MAX or INT_MIN instead of wrapping.
TEST(AsmAsmreLookups, IcNamesSplitAtTheirBracketsAndIndexesSaturate) {
    struct CASE {
        const char* raw;
        const char* name;
        int index;
    };
    const CASE cases[] = {
        {"abc[12]", "abc", 12},
        {"abc", "abc", -1},
        {"abc[99999999999]", "abc", INT_MAX},
        {"abc[-99999999999]", "abc", INT_MIN},
        {"abc[", "abc[", -1},
        {"abc[x]", "abc", 0},
        {"a]b[3", "a]b", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.raw);
        // The call needs no device or dumper object, which is why this is a plain TEST without the
        // fixture.
        const auto [name, index] = ASM_ASMRE_DUMPER::split_ic_name(c.raw);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(index, c.index);
    }
}

// The routed design: src at (0, 0) drives dst1 at (1, 0) and dst2 at (2, 0) through the CRF tree
// S -> W1 -> (W2 -> dst1's port, W3 -> dst2's port).
class AsmAsmre : public ASMRE_TEST {
  protected:
    // With a second block at dst1's place (z 1), its input port in in_b_second; with LAB outputs, the class
    // has the output port "o0.0" and src's LAB gives it in out_a.
    void build_routed_design(bool second_block_at_b = false, bool lab_outputs = false) {
        // The three sites of the routed design: a holds src, b holds dst1 and c holds dst2. The
        // GID returned here is used both to create block ports and to place atoms.
        const unsigned a = add_lab(0, 0);
        const unsigned b = add_lab(1, 0);
        const unsigned c = add_lab(2, 0);
        // A spare site with no block ports and no routing. Tests put atoms here when they need
        // outputs that cannot be found in a routing tree.
        site_d = add_lab(3, 0);
        std::vector<std::pair<std::string, BLC_PORT_TYPE>> ports = {{"i0.0", BLC_PORT_TYPE_INPUT},
                                                                    {"i40.0", BLC_PORT_TYPE_INPUT}};
        // Appended last, so that back() of the created ports is the output while front() stays
        // "i0.0".
        if (lab_outputs)
            ports.emplace_back("o0.0", BLC_PORT_TYPE_OUTPUT);
        m_builder->add_blc_port_class(k_lab_port, k_lab, ports);
        S = m_builder->add_routing_element(k_wire, 0, 0, "S");
        W1 = m_builder->add_routing_element(k_wire, 1, 0, "W1");
        W2 = m_builder->add_routing_element(k_wire, 2, 0, "W2");
        W3 = m_builder->add_routing_element(k_wire, 3, 0, "W3");
        // front() picks "i0.0", the first port of the class. The second input, "i40.0", is created
        // too but is not routed.
        in_b = m_builder->add_blc_ports(k_lab_port, b).front();
        in_c = m_builder->add_blc_ports(k_lab_port, c).front();
        // These fanouts describe the die, and the records take their subgraph names from them.
        // They do not route anything by themselves: the walk follows the forests filled further
        // down.
        m_builder->add_fanout(S, W1);
        m_builder->add_fanout(W1, W2);
        m_builder->add_fanout(W1, W3);
        m_builder->add_fanout(W2, in_b, DYGR_SUBGRAPH_BLC);
        m_builder->add_fanout(W3, in_c, DYGR_SUBGRAPH_BLC);
        // Ties COMBOUT 0 of the atom at site a directly to S. This is the direct GID that the
        // source lookup can find without a port map entry.
        m_builder->add_atom_port(a, DB_PORT_COMBOUT, 0, S);
        if (lab_outputs)
            out_a = m_builder->add_blc_ports(k_lab_port, a).back();
        // add_site() is called directly here, so the site number is taken from m_sites by hand and
        // the counter is moved on. Without the increment a later site would reuse the number.
        if (second_block_at_b) {
            m_builder->add_site(k_lab, 1, 0, 1);
            in_b_second = m_builder->add_blc_ports(k_lab_port, m_sites++).front();
        }
        install_die();
        // Node indexes follow the order of insertion: S 0, W1 1, W2 2, dst1's port 3, W3 4, dst2's
        // port 5. Other tests depend on these numbers, for example when they remove node 5 or
        // expect the next root at 6, so a change of order here breaks them.
        KGL::FOREST<int, int>& crf = *m_entry->get_crf_re_network();
        const int root = crf.add_root(node(S));
        const int w1 = crf.add_child(root, node(W1));
        crf.add_child(crf.add_child(w1, node(W2)), node(in_b));
        crf.add_child(crf.add_child(w1, node(W3)), node(in_c));
        src = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "src", a);
        dst1 = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "dst1", b);
        dst2 = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "dst2", c);
        cdb_connect(src->get_output_term(0), dst1->get_input_term(0));
        cdb_connect(src->get_output_term(0), dst2->get_input_term(0));
        // Maps the two inputs to the LABs at (1, 0) and (2, 0). The dumper compares the GIDs found
        // this way with the port it reaches in the tree, and can then write "dst1 : DATAA" at the
        // end of that branch.
        map_term(dst1->get_input_term(0), 1, 0);
        map_term(dst2->get_input_term(0), 2, 0);
    }
    // The forests store node ids as int, not GIDs, so a GID has to pass through here before it is
    // added to one of them.
    static int node(unsigned gid) { return static_cast<int>(DYGR_ROUTE_INFO::get_node_id(gid)); }
    std::string name(unsigned gid) { return die()->get_route_info()->gid_to_string(gid); }
    // The complete record of src. The number before a name is the depth below S. The second branch
    // starts at depth 2 again on a line of its own, because both branches leave W1, and the shared
    // steps up to W1 are not repeated.
    std::string routed_record() {
        return "src --> COMBOUT : S -> 1,W1 DYGR_SUBGRAPH_CRF -> 2,W2 DYGR_SUBGRAPH_CRF -> 3," + name(in_b) +
               " DYGR_SUBGRAPH_BLC dst1 : DATAA\n             -> 2,W3 DYGR_SUBGRAPH_CRF -> 3," + name(in_c) +
               " DYGR_SUBGRAPH_BLC dst2 : DATAA\n";
    }

    // Filled by build_routed_design() and meaningless before it. in_b_second and out_a stay 0
    // unless the matching argument was true.
    unsigned site_d = 0;
    unsigned S = 0, W1 = 0, W2 = 0, W3 = 0, in_b = 0, in_c = 0, in_b_second = 0, out_a = 0;
    CDB_ATOM_NODE* src = nullptr;
    CDB_ATOM_NODE* dst1 = nullptr;
    CDB_ATOM_NODE* dst2 = nullptr;
};

TEST_F(AsmAsmre, TheHeaderFollowsTheDeviceDataAndTheFormat) {
    build_routed_design();
    // The part of the header common to the cases. The version and the time are literal text, so
    // the check relies on the test environment giving fixed values for them.
    const std::string common =
        "-- 1.0.0\n-- Generated on Wed Dec 16 00:00:00 2026\n-- Design \"chip\"\n-- Device: " +
        dstr_get_user_string(m_part) + "\n";
    struct CASE {
        bool files;  // data 4 and 6
        bool mcfs;   // datum 8
        int format;
        std::string head;
        std::string tail;
        const char* extension;
    };
    // A format other than 0 counts only when datum 8 is set: format 2 without it still gives
    // software coordinates and ".asmre". In the row with datum 8 and format 0 the tail is empty,
    // so that comparison stops after the device line.
    const CASE cases[] = {
        {false, false, 0, "-- Based on SOFTWARE Coordinates\n", "\n", ".asmre"},
        {false, false, 2, "-- Based on SOFTWARE Coordinates\n", "\n", ".asmre"},
        {true, false, 0, "-- Based on SOFTWARE Coordinates\n", "-- MCF File: a.mcf\n-- RBA File: a.rba\n\n",
         ".asmre"},
        {false, true, 0, "-- Based on SOFTWARE Coordinates\n", "", ".asmre"},
        {false, true, 1, "-- Based on IC DESIGN Coordinates\n", "-- MCFS_TO_MCFD File: a.map\n",
         ".mcfd.asmre"},
        {false, true, 2, "-- Based on IC DESIGN *Schematic* Coordinates\n", "-- MCFS_TO_MCFD File: a.map\n",
         ".sch.asmre"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.mcfs) + " format " + std::to_string(c.format));
        // Written on each pass, with "" where the case has no file, because a string set for one
        // case would otherwise still be there in the next.
        DEV_BASIC_INFO::set_string_data_for_test(m_part, 4, c.files ? "a.mcf" : "");
        DEV_BASIC_INFO::set_string_data_for_test(m_part, 6, c.files ? "a.rba" : "");
        DEV_BASIC_INFO::set_string_data_for_test(m_part, 8, c.mcfs ? "a.map" : "");
        auto dumper = make_dumper();
        const std::string text = dump_text(*dumper, 0, c.format);
        // The extension is added to the path by the dump and depends on the coordinates really
        // used, so the three kinds of dump do not overwrite each other.
        EXPECT_EQ(dumper->get_dump_path().fullpath(), (m_dir / "chip").string() + c.extension);
        const std::string header = "-- Korvane Assembler Routing Information\n" + c.head + common + c.tail;
        // Compares just the start of the text; the records that follow are checked by other tests.
        EXPECT_EQ(text.substr(0, header.size()), header);
        // The ICNAME data this dumper loaded for the format is given back after the dump.
        if (c.mcfs && c.format != 0) {
            // The dumper still exists at this point, so it is the end of the dump that releases
            // the data and not the destructor.
            EXPECT_FALSE(die()->is_loaded(DEV_DIE_INFO_TYPE_ICNAME));
        }
    }
    // Bits mode 0 never loads the route assembler information, whatever the format.
    EXPECT_EQ(die()->get_route_asm_info()->get_num_loads(), 0);
}

TEST_F(AsmAsmre, OutputLocationPrintsTheDirectoryAndThePath) {
    build_routed_design();
    auto dumper = make_dumper();
    testing::internal::CaptureStdout();
    // The directory replaces the folder of the design path but keeps its last part: "/p/design"
    // becomes "design" inside m_dir. No extension is printed yet, since the format is not known
    // here.
    dumper->set_output_location(FIO_PATH("/p/design"), FIO_PATH(m_dir.string()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "asmre dump directory is " + m_dir.string() + "\n" + (m_dir / "design").string() + "\n");
    testing::internal::CaptureStdout();
    // With an empty directory the design path is kept whole, folder included.
    dumper->set_output_location(FIO_PATH("/p/design"), FIO_PATH(""));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "asmre dump directory is \n/p/design\n");
}

TEST_F(AsmAsmre, ARoutedOutputWalksItsBranchesToTheInputsTheyReach) {
    build_routed_design();
    auto dumper = make_dumper();
    EXPECT_EQ(body_of(dump_text(*dumper)), routed_record());
    // Bits mode 0 never loads the route assembler information.
    EXPECT_EQ(die()->get_route_asm_info()->get_num_loads(), 0);
    // No emulator is installed in this test. EdgeAnnotationsComeFromTheEmulator shows the opposite
    // result.
    EXPECT_FALSE(dumper->has_edge_information());
}

TEST_F(AsmAsmre, TwoDumpsInOneProcessGoToTheFirstFile) {
    build_routed_design();
    auto dumper = make_dumper();
    const std::string first = dump_text(*dumper);
    testing::internal::CaptureStdout();
    // Changes the path after the first dump has already opened its file. The new name reaches the
    // header text, but no file of that name appears.
    dumper->set_output_location(FIO_PATH((m_dir / "other").string()), FIO_PATH(""));
    testing::internal::GetCapturedStdout();
    dumper->set_mode(0, 0);
    dumper->dump(m_netlist.get());
    // Pushes the second dump out to the file, which is read back below while the dumper is still
    // alive.
    dumper->flush_stream();
    EXPECT_FALSE(std::filesystem::exists(m_dir / "other.asmre"));
    std::ifstream in((m_dir / "chip.asmre").string());
    std::stringstream both;
    both << in.rdbuf();
    // The second header names the new path; its text follows the first dump in the first file.
    std::string second = first;
    // The 6 is the length of "chip" with its two quotes. The rest of both dumps has to be
    // identical.
    second.replace(second.find("\"chip\""), 6, "\"other\"");
    EXPECT_EQ(both.str(), first + second);
}

TEST_F(AsmAsmre, BitAnnotationsByAddressAndByRowAndColumn) {
    build_routed_design();
    DYGR_ROUTE_ASM_INFO* bits = die()->get_route_asm_info();
    // Four addresses are given for the step S -> W1 but the expected text has just two, 1234 and
    // 7: the two huge values in the middle must be left out.
    bits->set_bit_group(S, W1, {1234, 0xFFFFFFFAu, 268435450u, 7});
    // Makes 1234 the one bit that reads as 1, so both bit values turn up in the annotation.
    accessor->set_bits = {1234};
    struct CASE {
        int mode;
        const char* annotation;
    };
    // Mode 1 prints the address and mode 2 prints row and column. The expected pairs fit rows of
    // 100 bits: 1234 is row 12, column 34, and 7 is row 0, column 7. The spacing differs between
    // the modes as well.
    const CASE cases[] = {{1, " (b: 1234:1) (b: 7:0)"}, {2, "(b: (12,34):1)(b: (0,7):0)"}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.mode);
        auto dumper = make_dumper();
        const std::string body = body_of(dump_text(*dumper, c.mode));
        // Cuts the record before the step to depth 2, so the bits of later steps do not matter to
        // this comparison.
        EXPECT_EQ(body.substr(0, body.find(" -> 2")),
                  std::string("src --> COMBOUT : S -> 1,W1 DYGR_SUBGRAPH_CRF") + c.annotation);
        // The default group of W1 -> W2: one bit at W1's index * 64.
        EXPECT_NE(body.find("-> 2,W2 DYGR_SUBGRAPH_CRF"), std::string::npos);
        // The cases write to the same path, so the file is removed to let the next dumper start
        // with a new one.
        std::filesystem::remove(dumper->get_dump_path().fullpath());
    }
    // Mode 2 needs the row length to split an address, so a length of zero is an internal error
    // and not a division by zero.
    accessor->row_length = 0;
    auto dumper = make_dumper();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(dump_text(*dumper, 2)), "row_length != 0");
}

TEST_F(AsmAsmre, BitQueriesNeedAnAccessorAndTheRouteAssemblerData) {
    build_routed_design();
    // Empties the slot filled in SetUp, so mode 1 has nobody to ask for bit values.
    set_and_get_asm_kasm_accessor(nullptr, true);
    auto dumper = make_dumper();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(dump_text(*dumper, 1)), "kasm_accessor != NULL");
    // The accessor is still missing, yet the error is now about the load: the route assembler data
    // is checked before the accessor.
    die()->get_route_asm_info()->set_load_failure(true);
    auto second = make_dumper();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(dump_text(*second, 1)), "Unable to load dygr_route_asm_info\n");
}

TEST_F(AsmAsmre, ALeafRootingAnotherNetworkContinuesOnTheSameLine) {
    build_routed_design();
    // W3's tree is cut at W3, which starts an FCD tree to dst2's port.
    KGL::FOREST<int, int>& crf = *m_entry->get_crf_re_network();
    // Node 5 is dst2's port, the last one added in build_routed_design(). W3 becomes a leaf of the
    // CRF forest.
    crf.remove(5);
    KGL::FOREST<int, int>& fcd = *m_entry->get_fcd_re_network();
    fcd.add_child(fcd.add_root(node(W3)), node(in_c));
    auto dumper = make_dumper();
    // The record does not change at all. The last step is still labelled DYGR_SUBGRAPH_BLC
    // although its edge now sits in the FCD forest, because the label comes from the die's fanout
    // and not from the forest being walked.
    EXPECT_EQ(body_of(dump_text(*dumper)), routed_record());
}

TEST_F(AsmAsmre, StitchedNetworksThatFormARingEnd) {
    build_routed_design();
    // FCD: in_b -> S, so the walk from S would come back to the CRF root S through dst1's port.
    KGL::FOREST<int, int>& fcd = *m_entry->get_fcd_re_network();
    // There is no die fanout from dst1's port to S, which is why the expected text labels this
    // step DYGR_FULL_GRAPH. The port is no longer a leaf either, so "dst1 : DATAA" is missing from
    // the line.
    fcd.add_child(fcd.add_root(node(in_b)), node(S));
    auto dumper = make_dumper();
    const std::string body = body_of(dump_text(*dumper));
    // The ring S -> W1 -> W2 -> in_b -> S ends when it reaches S again; in_b's own record is the FCD
    // tree's, which source S does not start.
    EXPECT_EQ(body.substr(0, body.find('\n')),
              "src --> COMBOUT : S -> 1,W1 DYGR_SUBGRAPH_CRF -> 2,W2 "
              "DYGR_SUBGRAPH_CRF -> 3," +
                  name(in_b) + " DYGR_SUBGRAPH_BLC -> 4,S DYGR_FULL_GRAPH");
}

TEST_F(AsmAsmre, ASourceRootingTreesInTwoNetworksWritesBoth) {
    build_routed_design();
    // The two extra roots move S to node 2 of this forest, away from its node 0 in the CRF forest.
    // Both trees of S are then written, the one with the lower node index first.
    KGL::FOREST<int, int>& blc = *m_entry->get_blc_re_network();
    blc.add_root(node(W2));  // node 0, before the CRF root's index 0: dropped
    blc.add_root(node(W3));
    blc.add_child(blc.add_root(node(S)), node(W1));  // S at BLC node 2
    auto dumper = make_dumper();
    const std::string body = body_of(dump_text(*dumper));
    // The second tree starts on a new line with a tab and without the source's name. Its step is
    // labelled CRF even though the tree is in the BLC forest, since that is the die's edge from S
    // to W1.
    const std::string second = "\t -> 1,W1 DYGR_SUBGRAPH_CRF";
    EXPECT_EQ(body.substr(0, routed_record().size() - 1),
              routed_record().substr(0, routed_record().size() - 1));
    EXPECT_NE(body.find("\n" + second), std::string::npos) << body;
}

TEST_F(AsmAsmre, RootMapsKeepTheLaterRootAndSetsOrderByNodeIndex) {
    build_routed_design();
    KGL::FOREST<int, int>& crf = *m_entry->get_crf_re_network();
    KGL::FOREST<int, int>& fcd = *m_entry->get_fcd_re_network();
    crf.add_root(node(W2));  // node 6
    const int later = crf.add_root(node(W2));
    // Three fillers take nodes 0 to 2, which puts W2 at node 3 here against node 7 in the CRF
    // forest. The FCD tree must therefore come first in the set, whatever the order in which the
    // networks are searched.
    for (int i = 0; i < 3; ++i)
        fcd.add_root(node(W1));
    const int fcd_w2 = fcd.add_root(node(W2));  // node 3
    auto dumper = make_dumper();
    // No dump runs in this test, so the root maps have to be built by hand before they are
    // queried. They are built after the last root is added because they would not contain it
    // otherwise.
    dumper->build_root_maps();
    // A fatal check, because the next line dereferences the result.
    ASSERT_NE(dumper->get_root_map(0).find(W2), nullptr);
    EXPECT_EQ(*dumper->get_root_map(0).find(W2), later);
    const ASM_ASMRE_DUMPER::NETWORK_SET set = dumper->networks_rooted_at(W2);
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set.begin()->first, fcd_w2);
    EXPECT_EQ(set.begin()->second, &fcd);
    EXPECT_EQ(std::next(set.begin())->second, &crf);
    // Equal indexes: the CRF tree wins.
    const ASM_ASMRE_DUMPER::NETWORK_SET same = dumper->networks_rooted_at(S);
    EXPECT_EQ(same.size(), 1u);
}

TEST_F(AsmAsmre, UnroutedOutputsNameTheirFirstFanoutAndCarriesEndPlain) {
    build_routed_design();
    // Both atoms go on the spare site, so neither of their connections has a routing tree.
    const unsigned d = site_d;
    CDB_ATOM_NODE* carry = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "carry", d);
    CDB_ATOM_OTERM* cout = carry->add_oterm(DB_PORT_COUT);
    cout->set_instance_name(carry->get_instance_name());
    CDB_ATOM_NODE* next = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "next", d);
    // COUT to CIN is a fixed connection that needs no routing, so its record ends after the input.
    // The COMBOUT connection below is just as unrouted but has to carry the "NO ROUTING" text.
    cdb_connect(cout, next->add_iterm(DB_PORT_CIN));
    cdb_connect(carry->get_output_term(0), next->get_input_term(1));
    auto dumper = make_dumper();
    const std::string body = body_of(dump_text(*dumper));
    EXPECT_NE(body.find("carry --> COMBOUT next : DATAB NO ROUTING BETWEEN TWO NODES<DEBUG>\n"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("carry --> COUT next : CIN\n"), std::string::npos) << body;
}

TEST_F(AsmAsmre, CarryConnectionsAreCoutToCinExactly) {
    build_routed_design();
    auto dumper = make_dumper();
    struct CASE {
        int out;
        int in;
        bool carry;
    };
    // Raw port numbers for the two ends. One matching end is not enough: 0 to 40 and 5 to 0 are
    // both refused.
    const CASE cases[] = {{5, 40, true}, {0, 40, false}, {5, 0, false}};
    for (const CASE& c : cases) {
        CDB_ATOM_NODE* a = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        CDB_ATOM_NODE* b = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        m_netlist->add_node(a);
        m_netlist->add_node(b);
        CDB_ATOM_OTERM* out = a->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(c.out), 1);
        CDB_ATOM_ITERM* in = b->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(c.in), 1);
        EXPECT_EQ(dumper->is_carry_connection(out, in), c.carry) << c.out << " " << c.in;
    }
    EXPECT_EQ(DBS_TRANSLATOR::get_debug_string_name(DB_PORT_COUT), "COUT");
    EXPECT_EQ(DBS_TRANSLATOR::get_debug_string_name(DB_PORT_CIN), "CIN");
}

TEST_F(AsmAsmre, AnInputMatchesItsEntryAndItsTimingValuesOnce) {
    build_routed_design();
    // dst1's input also has to reach dst2's LAB port: the timing list after "|".
    const U2B2_LOGICAL_PORT key = U2B2_LOGICAL_PORT_FACTORY::create(dst1->get_input_term(0));
    // Appends a timing list after "|" that names dst2's port first and dst1's own port again. The
    // expected result is dst1's port from the routing part, then dst2's port, with the repeated
    // one left out.
    m_port_maps.set(
        U2B2_PORT_MAP_TYPE_ROUTING, key,
        m_port_maps.get(U2B2_PORT_MAP_TYPE_ROUTING, key) + " | LAB_X2_Y0_N0.i0.0 LAB_X1_Y0_N0.i0.0");
    auto dumper = make_dumper();
    const ASM_ASMRE_DUMPER::GID_LIST gids = dumper->get_iterm_gids(dst1->get_input_term(0));
    EXPECT_EQ(gids, (ASM_ASMRE_DUMPER::GID_LIST{in_b, in_c}));
    // Two entries without a "|" both count as routing values, and an input may have at most one.
    // The same dumper sees the new value, so the map is read again on each lookup.
    m_port_maps.set(U2B2_PORT_MAP_TYPE_ROUTING, key, "LAB_X1_Y0_N0.i0.0 LAB_X2_Y0_N0.i0.0");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(dumper->get_iterm_gids(dst1->get_input_term(0))),
              "port_vector.empty() || std::next(port_vector.begin()) == port_vector.end()");
}

// Of the blocks at an instance's place that carry the port, the last one gives its GID.
TEST_F(AsmAsmre, TheLastBlockAtThePlaceWithThePortGivesItsGid) {
    build_routed_design(true);
    // If both ports had the same GID, the check below would pass whichever block was chosen.
    ASSERT_NE(in_b_second, in_b);
    auto dumper = make_dumper();
    EXPECT_EQ(dumper->get_iterm_gids(dst1->get_input_term(0)), ASM_ASMRE_DUMPER::GID_LIST{in_b_second});
}

TEST_F(AsmAsmre, AMappedOutputTakesItsBcmPortUnlessTheDirectGidRoots) {
    build_routed_design();
    map_term(src->get_output_term(0), 0, 0);  // the LAB at (0, 0) has no "o0.0" block port
    auto dumper = make_dumper();
    dumper->build_root_maps();
    // S does root a CRF tree, but on this part a single entry is resolved through the block port.
    // The missing port is an internal error and does not give an empty list.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(dumper->get_source_gids(src->get_output_term(0))),
              "re_gid != DEV_ILLEGAL_GLOBAL_ID");
    map_term(src->get_output_term(0), 1, 0);
    EXPECT_EQ(dumper->get_source_gids(src->get_output_term(0)).size(), 2u);
}

TEST_F(AsmAsmre, SoftwareNamesCarryTheIcElement) {
    // The extra elements and IC names are added before build_routed_design(), because that call
    // installs the die.
    const unsigned bus = m_builder->add_routing_element(k_bus, 6, 6, "B");
    const unsigned bad = m_builder->add_routing_element(k_bus, 6, 7, "X");
    m_builder->add_ic_element(k_wire, 0, k_wire, "abc[12]");
    m_builder->add_ic_element(k_lab_port, 0, k_lab_port, "pq[3]");
    m_builder->add_ic_element(k_bus, 0, dsym_get_generic_dev_element_enum(), "gen[4]");
    build_routed_design();
    auto dumper = make_dumper();
    dumper->set_mode(0, 0);
    // The IC name is added in parentheses after the software name, as type and name. An element
    // registered under the generic type shows DEV_ELEMENT_GENERIC, with a space on either side, in
    // place of its own type.
    EXPECT_EQ(dumper->get_element_name(S), "S (H4_RE:abc[12])");
    EXPECT_EQ(dumper->get_element_name(bus), "B ( DEV_ELEMENT_GENERIC :gen[4])");
    // A top-level BLC port names the instance of the block that owns it.
    EXPECT_EQ(dumper->get_element_name(in_b), name(in_b) + " (LAB_RE:lab_1_0:pq[3])");
    EXPECT_EQ(dumper->get_block_instance_name(dumper->get_top_level_blc_port_block_gid(in_c)), "lab_2_0");
    // S is a wire and has no owning block, so asking for one is an internal error. The same holds
    // for the name of an illegal block GID.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(dumper->get_top_level_blc_port_block_gid(S)),
              "m_dygr_route_info->is_top_level_blc_port(re_gid)");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(dumper->get_block_instance_name(DEV_ILLEGAL_GLOBAL_ID)),
              "block_gid != DEV_ILLEGAL_GLOBAL_ID");
    (void)bad;
}

TEST_F(AsmAsmre, IcDesignFormatsNamePadsAndSchematicsWithTheirPrefix) {
    build_routed_design();
    // Datum 8 has to be set for formats 1 and 2 to take effect; without it the dumper stays with
    // software coordinates.
    DEV_BASIC_INFO::set_string_data_for_test(m_part, 8, "a.map");
    const DEV_PAD* pad = DMGR_UTILITY::get_current_device()->get_pad_info()->get_pad(0);
    DEV_PAD_DATA_OVERRIDE override(pad);
    // Places pad 0 on W2. From then on W2 takes its name from the pad, without the "ICD_" prefix
    // that S gets.
    override.set_int(0, static_cast<int>(W2));
    override.set_string(DEV_PAD_STRING_IC_DESIGN_NAME, "PAD_ICD");
    auto dumper = make_dumper();
    struct CASE {
        int format;
        unsigned gid;
        std::string name;
    };
    const CASE cases[] = {
        {1, S, "ICD_S"},
        {2, S, "ICD_S"},
        {1, W2, "PAD_ICD"},
        {2, W2, "PAD_ICD"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.format);
        dumper->set_mode(0, c.format);
        // Must come before the name lookups, since a dump is not run here and the pads would not
        // be known.
        dumper->build_pad_map();
        EXPECT_EQ(dumper->get_element_name(c.gid), c.name);
    }
    // W2 is still in the pad map, so the lookup does not fall back to "ICD_W2": a pad without the
    // design name is an internal error.
    override.erase_string(DEV_PAD_STRING_IC_DESIGN_NAME);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(dumper->get_element_name(W2)),
              "dev_pad->is_valid_string_enum(DEV_PAD_STRING_IC_DESIGN_NAME)");
}

TEST_F(AsmAsmre, SchematicNamesFallBackToTheIcDesignName) {
    build_routed_design();
    DEV_BASIC_INFO::set_string_data_for_test(m_part, 8, "a.map");
    auto dumper = make_dumper();
    dumper->set_mode(0, 2);
    // The die's schematic names are empty unless set: the IC-design name stands without "SCH:".
    EXPECT_EQ(dumper->get_element_name(W1), "ICD_W1");
    dumper->set_mode(0, 1);
    EXPECT_EQ(dumper->get_element_name(W1), "ICD_W1");
}

TEST_F(AsmAsmre, PinsNameTheirPadAndOnlyTheirFirstFanout) {
    // These sites are added before the routed design so that they are part of the die it installs.
    const unsigned p = add_lab(4, 0);
    const unsigned q = add_lab(5, 0);
    const unsigned r = add_lab(6, 0);
    build_routed_design();
    auto pin = [&](const std::string& pin_name, unsigned site) {
        CDB_ATOM_NODE* atom = add_atom(CDB_ATOM_TYPE_PIN, pin_name, site);
        // Gives the pin a COMBOUT output when the new atom has none, because the connections below
        // use output term 0.
        if (atom->begin_oterm() == atom->end_oterm())
            atom->add_oterm(DB_PORT_COMBOUT)->set_instance_name(atom->get_instance_name());
        return atom;
    };
    CDB_ATOM_NODE* on_pad = pin("pin_a", p);
    CDB_ATOM_NODE* off_pad = pin("pin_b", q);
    CDB_ATOM_NODE* out_pin = pin("pin_c", r);
    cdb_connect(on_pad->get_output_term(0), dst1->get_input_term(1));
    cdb_connect(on_pad->get_output_term(0), dst2->get_input_term(1));
    cdb_connect(off_pad->get_output_term(0), dst1->get_input_term(2));
    cdb_connect(dst1->get_output_term(0), out_pin->add_iterm(DB_PORT_DATA_IN));
    const DEV_PAD_INFO* pads = DMGR_UTILITY::get_current_device()->get_pad_info();
    DEV_PAD_DATA_OVERRIDE first(pads->get_pad(0));
    // Pads 0 and 1 are placed on the sites of pin_a and pin_c. The site of pin_b gets no pad, and
    // its output must then be missing from the dump.
    first.set_int(0, static_cast<int>(p));
    first.set_string(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME, "IOCELL0");
    DEV_PAD_DATA_OVERRIDE second(pads->get_pad(1));
    second.set_int(0, static_cast<int>(r));
    second.set_string(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME, "IOCELL1");
    const std::string user_pin_0 = DMGR_UTILITY::get_current_device()->get_pkg_info()->get_pin_string_data(
        0, DEV_PIN_STRING_USER_PIN_NAME);
    const std::string user_pin_1 = DMGR_UTILITY::get_current_device()->get_pkg_info()->get_pin_string_data(
        1, DEV_PIN_STRING_USER_PIN_NAME);
    auto dumper = make_dumper();
    const std::string body = body_of(dump_text(*dumper));
    std::string expected = routed_record();
    // The 12 is the length of "dst1 : DATAA". dst1 drives pin_c, so the pad's cell name and user
    // pin name follow on the same line, right after the input that was reached.
    expected.insert(expected.find("dst1 : DATAA") + 12, " --> IOCELL1 : " + user_pin_1);
    EXPECT_EQ(body.substr(0, expected.size()), expected);
    EXPECT_NE(body.find("\nIOCELL0 : " + user_pin_0 + " --> dst1 : DATAB\n"), std::string::npos) << body;
    // pin_a also drives dst2, but a pin's record names its first fanout and stops there.
    EXPECT_EQ(body.find("dst2 : DATAB"), std::string::npos) << body;
    EXPECT_EQ(body.find("pin_b"), std::string::npos) << body;
    // A pin without a pad is skipped, but a pad without its cell name is an internal error.
    first.erase_string(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME);
    auto failing = make_dumper();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(dump_text(*failing)),
              "dev_pad->is_valid_string_enum(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME)");
}

TEST_F(AsmAsmre, VepiBlackBoxAndBoundaryAtomsFollowTheirRules) {
    const unsigned plain = m_builder->add_routing_element(k_wire, 7, 7, "VP");
    const unsigned plain_partner = m_builder->add_routing_element(k_wire, 7, 6, "VQ");
    const unsigned lab = m_builder->add_routing_element(k_lab_port, 7, 5, "VL");
    // Both elements have the same partner and differ in their type: the atom on the plain wire is
    // left out and the one on the LAB port is written.
    m_builder->add_vepi_pair(plain, plain_partner);
    m_builder->add_vepi_pair(lab, plain_partner);
    build_routed_design();
    struct CASE {
        const char* name;
        unsigned location;
        bool written;
    };
    const CASE cases[] = {
        {"vepi_plain", plain, false}, {"vepi_lab", lab, true}, {"unplaced", DEV_ILLEGAL_GLOBAL_ID, false}};
    int literal = 0;
    for (const CASE& c : cases) {
        CDB_ATOM_NODE* atom = add_atom(CDB_ATOM_TYPE_LCELL_COMB, c.name, 0);
        // Replaces the site given by add_atom() with the location under test. The illegal GID
        // stands for an atom that was not placed.
        atom->set_location(k_lab, c.location);
        // A new literal index for each atom gives it an input of its own on dst2.
        cdb_connect(atom->get_output_term(0), dst2->add_iterm(DB_PORT_LUT_DATA0, ++literal));
    }
    // A black box's child netlist is walked; a boundary port writes nothing of its own.
    CDB_ATOM_NETLIST& child = *m_children.emplace_back(std::make_unique<CDB_ATOM_NETLIST>());
    CDB_ATOM_NODE* inner = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "inner", site_d, &child);
    CDB_ATOM_NODE* inner_sink = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "inner_sink", site_d, &child);
    cdb_connect(inner->get_output_term(0), inner_sink->get_input_term(0));
    auto* box = static_cast<CDB_ATOM_BLACKBOX*>(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX));
    box->set_instance_name(m_ns->create_instance_name_from_path("box"));
    box->set_child_netlist(&child);
    m_netlist->add_node(box);
    CDB_ATOM_BOUNDARY_PORT* port = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, 0);
    port->set_instance_name(m_ns->create_instance_name_from_path("port"));
    // The port has a location, so its missing record cannot be put down to the rule for unplaced
    // atoms.
    port->set_location(k_lab, 0);
    m_netlist->add_node(port);
    cdb_connect(port->get_data_oterm(), dst1->get_input_term(3));
    auto dumper = make_dumper();
    const std::string body = body_of(dump_text(*dumper));
    for (const CASE& c : cases)
        EXPECT_EQ(body.find(std::string(c.name) + " --> COMBOUT dst2") != std::string::npos, c.written)
            << c.name;
    EXPECT_NE(body.find("inner --> COMBOUT inner_sink : DATAA NO ROUTING BETWEEN TWO NODES<DEBUG>\n"),
              std::string::npos)
        << body;
    EXPECT_EQ(body.find("port -->"), std::string::npos) << body;
}

TEST_F(AsmAsmre, ConstructionFailuresAreInternalErrorsAndAnUnwritableDumpIsPosted) {
    build_routed_design();
    DBCM_BUNDLE_SINGLETON::destroy_instance();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(ASM_ASMRE_DUMPER(m_entry.get(), 0)), "m_port_map_db != NULL");
    // Puts the bundle back, as the constructor checks for the port map before the cases below can
    // be reached.
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(m_dbcm_chip, nullptr, &m_port_maps));
    DEV_BASIC_INFO::set_string_data_for_test(m_part, 8, "a.map");
    // Format 1 with datum 8 set needs the ICNAME data, so a failed load stops set_mode() itself
    // and no dump is started.
    die()->set_load_failure(DEV_DIE_INFO_TYPE_ICNAME, true);
    auto dumper = make_dumper();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(dumper->set_mode(0, 1)), "Unable to load ICNAME device data");
    die()->set_load_failure(DEV_DIE_INFO_TYPE_ICNAME, false);
    testing::internal::CaptureStdout();
    // The folder does not exist, so the file cannot be opened. Setting the location does not
    // report this; the dump does, as a message and not as an internal error.
    dumper->set_output_location(FIO_PATH("chip"), FIO_PATH((m_dir / "missing").string()));
    testing::internal::GetCapturedStdout();
    dumper->set_mode(0, 0);
    {
        // A dump that cannot be written is the user's: posted with its path.
        TK_MESSAGES messages;
        dumper->dump(m_netlist.get());
        ASSERT_EQ(messages.count(22183), 1U);
        EXPECT_NE(messages.with_id(22183)[0].text.find((m_dir / "missing").string()), std::string::npos);
    }
    // A manager that was released is never read.
    auto* manager = new DBCM_DB_MANAGER("short");
    manager->create_chip(m_part);
    DBCM_DB_MANAGER::set_instance_for_khd(manager);
    // Built while the manager is installed, so this dumper depends on it. The manager is then
    // released and deleted, and the dump must notice that before it touches the chip.
    auto held = make_dumper();
    DBCM_DB_MANAGER::set_instance_for_khd(nullptr);
    delete manager;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(held->dump(m_netlist.get())), "dumper's DBCM manager was released");
    // A manager without chip 0.
    auto* empty = new DBCM_DB_MANAGER("empty");
    DBCM_DB_MANAGER::set_instance_for_khd(empty);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(ASM_ASMRE_DUMPER(m_entry.get(), 0)), "m_dbcm_chip!=NULL");
    DBCM_DB_MANAGER::set_instance_for_khd(nullptr);
    delete empty;
    DMGR_UTILITY::destroy_device();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(ASM_ASMRE_DUMPER(m_entry.get(), 0)), "m_die_info!=NULL");
    // Creates the device again, since the test has destroyed it and the teardown still follows.
    ASSERT_TRUE(DMGR_UTILITY::create_device(m_part));
}

TEST_F(AsmAsmre, EdgeAnnotationsComeFromTheEmulator) {
    build_routed_design();
    auto emulator = std::make_shared<DYGR_KDL::EMULATOR>(1);
    // The emulator has its own node numbers: S is 10 and W1 is 11. An edge is looked up by these
    // and not by GIDs.
    emulator->add_gid(S, 10);
    emulator->add_gid(W1, 11);
    emulator->add_edge(10, 11, {"e10_11", EM_HIER_NODE{5}, EM_HIER_NODE{6}});
    // Only node 5, the input side of the edge, gets a name. The expected text therefore has "input
    // = in3" and no output part, and the step to W2, which has no edge here, has no annotation.
    emulator->add_node(5, "mux", "in3");
    DYGR_KDL::EMULATOR::install_for_test(emulator);
    auto dumper = make_dumper();
    const std::string body = body_of(dump_text(*dumper));
    EXPECT_NE(body.find("-> 1,W1 DYGR_SUBGRAPH_CRF : e10_11 : input = in3 -> 2,"), std::string::npos) << body;
    EXPECT_TRUE(dumper->has_edge_information());
}

TEST_F(AsmAsmre, EdgeAnnotationsInKdlModeNameTheEdgeAndItsSinglePorts) {
    build_routed_design();
    // With 0 instead of 1 the emulator does not supply the edges itself; they come from the
    // translator installed below.
    DYGR_KDL::EMULATOR::install_for_test(std::make_shared<DYGR_KDL::EMULATOR>(0));
    auto translator = std::make_shared<DYGR_KDL_TRANSLATOR>();
    for (unsigned gid : {S, W1, W2, W3})
        translator->add_gid(gid, gid & 0xFFFF);
    translator->add_edge(S & 0xFFFF, W1 & 0xFFFF, {"S_W1", {"a"}, {"b"}});
    // A port is printed when its side has exactly one. S_W1 has one input and one output and shows
    // both, while W1_W2 has two inputs and no output and shows just its name.
    translator->add_edge(W1 & 0xFFFF, W2 & 0xFFFF, {"W1_W2", {"a", "c"}, {}});
    DYGR_KDL_TRANSLATOR::install_for_test(translator);
    auto dumper = make_dumper();
    const std::string body = body_of(dump_text(*dumper));
    EXPECT_NE(
        body.find("-> 1,W1 DYGR_SUBGRAPH_CRF : S_W1 : input = a : output = b -> 2,W2 DYGR_SUBGRAPH_CRF : "
                  "W1_W2 -> 3,"),
        std::string::npos)
        << body;
    // W1 -> W3 is not known to the translator, so the step is written as if there were no edge
    // data.
    EXPECT_NE(body.find("-> 2,W3 DYGR_SUBGRAPH_CRF -> 3,"), std::string::npos) << body;
}

class AsmAsmreFamily50 : public AsmAsmre {
  protected:
    // Set in the constructor because GoogleTest runs SetUp() after it, so the other part is
    // already chosen by then.
    AsmAsmreFamily50() { m_part = static_cast<DEV_PART_ENUM>(1); }
};

// One port-map entry of an output whose direct GID roots a tree: the direct GID stands for it on the
// families without edges, the BCM port's GID on the others.
TEST_F(AsmAsmre, OneEntryGivesTheBcmPortEvenWhenTheDirectGidRoots) {
    build_routed_design(false, true);
    map_term(src->get_output_term(0), 0, 0);
    auto dumper = make_dumper();
    dumper->build_root_maps();
    // S roots the CRF tree, but the result is the LAB's output port. The Family50 test below has
    // the same setup and gets S.
    EXPECT_EQ(dumper->get_source_gids(src->get_output_term(0)), ASM_ASMRE_DUMPER::GID_LIST{out_a});
}

TEST_F(AsmAsmreFamily50, OneEntryGivesTheDirectGidWhenItRoots) {
    build_routed_design(false, true);
    map_term(src->get_output_term(0), 0, 0);
    auto dumper = make_dumper();
    dumper->build_root_maps();
    EXPECT_EQ(dumper->get_source_gids(src->get_output_term(0)), ASM_ASMRE_DUMPER::GID_LIST{S});
}

TEST_F(AsmAsmreFamily50, NoEdgeAnnotations) {
    build_routed_design();
    auto emulator = std::make_shared<DYGR_KDL::EMULATOR>(1);
    emulator->add_gid(S, 10);
    emulator->add_gid(W1, 11);
    emulator->add_edge(10, 11, {"e10_11", EM_HIER_NODE{}, EM_HIER_NODE{}});
    DYGR_KDL::EMULATOR::install_for_test(emulator);
    auto dumper = make_dumper();
    // The emulator knows the edge from S to W1, as in EdgeAnnotationsComeFromTheEmulator, but on
    // this part the record must stay without annotations.
    EXPECT_EQ(body_of(dump_text(*dumper)), routed_record());
    EXPECT_FALSE(dumper->has_edge_information());
}

TEST_F(AsmAsmre, TheProcessDumperIsTheFirstOneBuilt) {
    build_routed_design();
    int first_handle = 3;
    testing::internal::CaptureStdout();
    ASM_IASMRE_DUMPER& first = get_dumper_instance(m_entry.get(), first_handle);
    CDB_CHIP_DB_ENTRY other;
    int other_handle = 9;
    // The second call passes another entry and handle 9, but gets the object made by the first
    // call, so the handle stays 3. An earlier call elsewhere in the same process would fix the
    // handle first and make the last check fail.
    ASM_IASMRE_DUMPER& second = get_dumper_instance(&other, other_handle);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(dynamic_cast<ASM_ASMRE_DUMPER&>(second).get_device_handle(), 3);
}

}  // namespace asm_asmre_dumper_test
