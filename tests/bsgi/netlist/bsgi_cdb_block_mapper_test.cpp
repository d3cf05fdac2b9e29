#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bsgi_assert.h"
#include "bsgi_bridge_fixture.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "core_msg.h"
#include "devstore_dygr_kdl.h"
#include "fabric/bsgi_routing_processor.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "store_cdb_atom.h"
#include "testkit.h"

namespace bsgi_cdb_block_mapper_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// The placed design (din -> lc in LAB_X0_Y1_N0 -> r in LAB_X0_Y0_N0 -> dout) with the bridge's
// project open and an empty flow tracker.
class BsgiBlockMapper : public BSGI_BRIDGE_FIXTURE {
  protected:
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        d = add_placed_design();
        BSGI_FLOW_TRACKER::get_instance().reset();
    }
    void TearDown() override {
        BSGI_FLOW_TRACKER::get_instance().reset();
        delete BSGI_ROUTING_PROCESSOR::s_instance;
        DYGR_KDL::EMULATOR::install_for_test(nullptr);
        BSGI_BRIDGE_FIXTURE::TearDown();
    }
    static std::vector<std::string> names(const BSGI_BLOCK_SET& blocks) {
        std::vector<std::string> result;
        for (const BSGI_ICD_BLOCK_INSTANCE& block : blocks)
            result.push_back(block.get_name());
        return result;
    }
    static int32_t id(const CDB_ATOM_NODE* atom) { return static_cast<int32_t>(atom->get_id()); }
    static std::string lab_type() { return BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y0_N0").get_block_type(); }
    static bool has_debug_line(const std::string& text) {
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.tag == "BSGI" && line.level == 2 && line.text == text)
                return true;
        return false;
    }
    // The small die with the design's atoms on its LABs: r at (0,0,0), lc at (1,0,0), the pads on the
    // router element (no block).
    SMALL_DIE small_die_design() {
        SMALL_DIE die = install_small_die();
        d.reg->set_location(0, site(0, 0, 0));
        d.lc->set_location(0, site(1, 0, 0));
        d.din->set_location(0, die.router);
        d.dout->set_location(0, die.router);
        return die;
    }

    PLACED_DESIGN d;
};

// Chains of single fan-ins on a die of routing elements: kind 266, 283 (another kind) and elements whose
// description the die withholds.
class BsgiSingleFaninChain : public BSGI_BRIDGE_FIXTURE {};

}  // namespace bsgi_cdb_block_mapper_test

using bsgi_cdb_block_mapper_test::BsgiBlockMapper;
using bsgi_cdb_block_mapper_test::BsgiSingleFaninChain;

TEST(BsgiAtomIdAtomNodeMap, AtomsByIdAndAnUnknownIdIsAnInternalError) {
    std::unique_ptr<CDB_ATOM_NODE> first(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF));
    std::unique_ptr<CDB_ATOM_NODE> second(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF));
    const CDB_ATOM_NETLIST empty;
    BSGI_ATOM_ID_ATOM_NODE_MAP map(&empty);
    EXPECT_EQ(map.size(), 0u);
    map.add(7, first.get());
    map.add(-3, second.get());
    map.add(7, second.get());  // a later atom of the id replaces the earlier
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.get_atom_node(-3), second.get());
    EXPECT_EQ(map.get_atom_node(7), second.get());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(map.get_atom_node(8)), "it != m_id_node_map.end()");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_ATOM_ID_ATOM_NODE_MAP(static_cast<const CDB_ATOM_NETLIST*>(nullptr))),
              "atom_netlist != NULL");
}

TEST(BsgiCdbBlockMapper, TheAtomMapNeedsTheBridgesProject) {
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_UID_ATOM_MAP map), "s_instance != NULL");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_CDB_BLOCK_MAPPER::get_instance()), "s_instance != NULL");
}

TEST_F(BsgiBlockMapper, OneRegisteredMapperAtATime) {
    bsgi_init_project();
    {
        BSGI_CDB_BLOCK_MAPPER mapper;
        EXPECT_EQ(BSGI_CDB_BLOCK_MAPPER::get_instance(), &mapper);
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_CDB_BLOCK_MAPPER second), "s_instance == NULL");
        EXPECT_EQ(BSGI_CDB_BLOCK_MAPPER::get_instance(), &mapper);  // the refused one registered nothing
        EXPECT_TRUE(mapper.get_blocks().empty());
        ASSERT_NE(mapper.get_uid_atom_map(), nullptr);
    }
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_CDB_BLOCK_MAPPER::get_instance()), "s_instance != NULL");
    // A mapper made after the first one's destruction registers.
    auto again = std::make_unique<BSGI_CDB_BLOCK_MAPPER>();
    EXPECT_EQ(BSGI_CDB_BLOCK_MAPPER::get_instance(), again.get());
}

// Atoms sit in the block at their site; pads, virtual pins and unplaced atoms sit in none.
TEST_F(BsgiBlockMapper, AtomsByBlockInIdOrder) {
    CDB_ATOM_NODE* second = add_atom(CDB_ATOM_TYPE_FF, "top|r2");
    second->set_location(0, site(0, 0, 0));
    CDB_ATOM_NODE* virtual_pin = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "top|vp");
    virtual_pin->set_location(0, site(0, 0, 0));
    virtual_pin->set_bit_legal(41, true);
    virtual_pin->set_bit(41);
    bsgi_init_project();
    const BSGI_UID_ATOM_MAP map;
    EXPECT_EQ(map.get_atom_ids(BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y0_N0")),
              (std::vector<int32_t>{id(d.reg), id(second)}));
    EXPECT_EQ(map.get_atom_ids(BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y1_N0")), std::vector<int32_t>{id(d.lc)});
    EXPECT_TRUE(map.get_atom_ids(BSGI_ICD_BLOCK_INSTANCE("NO_SUCH_BLOCK")).empty());
    BSGI_BLOCK_SET blocks{BSGI_ICD_BLOCK_INSTANCE("stale")};
    map.get_blocks(blocks);
    EXPECT_EQ(names(blocks), (std::vector<std::string>{"LAB_X0_Y0_N0", "LAB_X0_Y1_N0"}));
    // Every atom of the design is known by its id, also those in no block.
    EXPECT_EQ(map.get_atom(id(virtual_pin)), virtual_pin);
    EXPECT_EQ(map.get_atom(id(d.din)), d.din);
    EXPECT_EQ(map.get_uid(id(second)), "LAB_X0_Y0_N0");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(map.get_uid(id(virtual_pin))),
              "m_atom_id_uid_map.find(atom_id) != m_atom_id_uid_map.end()");
    // The mapper needs a placed design: an unplaced atom reaching the block is an internal error.
    add_atom(CDB_ATOM_TYPE_FF, "top|unplaced");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_UID_ATOM_MAP again), "gid != DEV_ILLEGAL_GLOBAL_ID");
}

// Only virtual pins and boundary ports: no atom in a block; the mapped set is the enabled blocks.
TEST_F(BsgiBlockMapper, VirtualPinsAndBoundaryPortsSitInNoBlock) {
    for (CDB_ATOM_NODE* atom : {d.din, d.lc, d.reg, d.dout}) {
        atom->set_bit_legal(41, true);
        atom->set_bit(41);
    }
    CDB_ATOM_NODE* port = add_atom(CDB_ATOM_TYPE_BOUNDARY_PORT, "top|bp");
    port->set_location(0, site(0, 0, 0));
    BSGI_FLOW_TRACKER::get_instance().add_flow("instance:LAB_X0_Y1_N0");
    BSGI_FLOW_TRACKER::get_instance().add_flow(lab_type());
    bsgi_init_project();
    BSGI_CDB_BLOCK_MAPPER mapper;
    BSGI_BLOCK_SET blocks{BSGI_ICD_BLOCK_INSTANCE("stale")};
    mapper.get_uid_atom_map()->get_blocks(blocks);
    EXPECT_TRUE(blocks.empty());
    mapper.complete_mapping();
    EXPECT_EQ(names(mapper.get_mapped_blocks()), std::vector<std::string>{"LAB_X0_Y1_N0"});
}

// A flow type the configuration-bit device lacks ends the construction, or with the switch on is skipped
// with a debug line.
TEST_F(BsgiBlockMapper, AFlowTypeTheDeviceLacks) {
    BSGI_FLOW_TRACKER::get_instance().add_flow("xx_none");
    bsgi_init_project();
    {
        TK_INI_SCOPE ini{{"bsgi_skip_invalid_blocks", "off"}};
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_CDB_BLOCK_MAPPER mapper),
                  "xx_none is not a valid block type in DBCM");
        EXPECT_EQ(BSGI_CDB_BLOCK_MAPPER::s_instance, nullptr);
    }
    TK_INI_SCOPE ini{{"bsgi_skip_invalid_blocks", "on"}};
    msg_clear_debug_lines();
    BSGI_CDB_BLOCK_MAPPER mapper;
    bool warned = false;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        warned |=
            line.tag == "BSGI" && line.level == 2 && line.text == "WARNING: Skipping unknown block xx_none";
    EXPECT_TRUE(warned);
}

// "atom_<id>": type name, blank, atom name, and with configuration-bit data a blank and the location.
TEST_F(BsgiBlockMapper, BlockNodesCarryTheirAtoms) {
    CDB_ATOM_NODE* second = add_atom(CDB_ATOM_TYPE_FF, "top|r2");
    second->set_location(0, site(0, 0, 0));
    bsgi_init_project();
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    const BSGI_ATOM_NAME_PROXY* atom_names = proxy->get_atom_name_proxy();
    const std::string type = atom_names->get_atom_type_name(d.reg);
    ASSERT_FALSE(type.empty());
    const std::string location = proxy->get_user_location_string(d.reg);
    ASSERT_FALSE(location.empty());
    const BSGI_UID_ATOM_MAP map;
    BSG_NETLIST netlist;
    BSG_NODE* node = netlist.create_node_if_needed("LAB_X0_Y0_N0").node;
    map.annotate_block_node(node, BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y0_N0"));
    const BSG_PROPERTY_SET& properties = node->get_properties();
    EXPECT_EQ(properties.get_string("atom_" + std::to_string(id(d.reg))), type + " top|r " + location);
    EXPECT_EQ(properties.get_string("atom_" + std::to_string(id(second))),
              type + " top|r2 " + proxy->get_user_location_string(second));
    EXPECT_FALSE(properties.has_string_key("atom_" + std::to_string(id(d.lc))));

    set_bcm_data(false);  // no location text
    BSG_NODE* other = netlist.create_node_if_needed("other").node;
    map.annotate_block_node(other, BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y0_N0"));
    EXPECT_EQ(other->get_properties().get_string("atom_" + std::to_string(id(d.reg))), type + " top|r");
}

// Enabled blocks are mapped from the start; blocks of listed types join when they hold atoms.
TEST_F(BsgiBlockMapper, ListedBlocksOfTheAtomsAndEnabledBlocks) {
    BSGI_FLOW_TRACKER& tracker = BSGI_FLOW_TRACKER::get_instance();
    tracker.add_flow("instance:LAB_X0_Y1_N0");
    tracker.add_flow("instance:NO_SUCH_BLOCK");
    bsgi_init_project();
    BSGI_CDB_BLOCK_MAPPER mapper;
    EXPECT_EQ(names(mapper.get_blocks()), (std::vector<std::string>{"LAB_X0_Y1_N0", "NO_SUCH_BLOCK"}));
    // An enabled block that is no valid (flagged) configuration-bit block is left to the fan-in
    // services.
    EXPECT_TRUE(mapper.in_block_name_index("NO_SUCH_BLOCK"));
    EXPECT_FALSE(mapper.in_block_name_index("LAB_X0_Y1_N0"));
    mapper.complete_mapping();
    EXPECT_EQ(names(mapper.get_blocks()), (std::vector<std::string>{"LAB_X0_Y1_N0", "NO_SUCH_BLOCK"}));

    tracker.add_flow(lab_type());
    mapper.complete_mapping();
    const std::vector<std::string> all{"LAB_X0_Y0_N0", "LAB_X0_Y1_N0", "NO_SUCH_BLOCK"};
    EXPECT_EQ(names(mapper.get_blocks()), all);
    // Reached from its atoms: mapped, not in the index, though no valid block.
    EXPECT_FALSE(BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y0_N0").is_valid_dbcm_block());
    EXPECT_FALSE(mapper.in_block_name_index("LAB_X0_Y0_N0"));
    mapper.complete_mapping();  // adds nothing
    EXPECT_EQ(names(mapper.get_blocks()), all);

    const struct {
        const char* what;
        BSGI_BLOCK_SET blocks;
        bool contained;
    } cases[] = {
        {"empty", {}, true},
        {"one", {BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y0_N0")}, true},
        {"all", {BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y1_N0"), BSGI_ICD_BLOCK_INSTANCE("NO_SUCH_BLOCK")}, true},
        {"one missing", {BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y1_N0"), BSGI_ICD_BLOCK_INSTANCE("LAB_X9")}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapper.contains_all_blocks(c.blocks), c.contained) << c.what;
    EXPECT_TRUE(mapper.is_mapped_block(BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y1_N0")));
    EXPECT_FALSE(mapper.is_mapped_block(BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y1")));
}

// Unlisted blocks stay out of both flows.
TEST_F(BsgiBlockMapper, NothingListedNothingMapped) {
    bsgi_init_project();
    BSGI_CDB_BLOCK_MAPPER mapper;
    mapper.complete_mapping_routing();
    EXPECT_TRUE(mapper.get_blocks().empty());
    EXPECT_FALSE(mapper.in_block_name_index("LAB_X0_Y0_N0"));
}

TEST_F(BsgiSingleFaninChain, ChainsOfSingleFanins) {
    const auto k266 = static_cast<DEV_ELEMENT_ENUM>(266), k283 = static_cast<DEV_ELEMENT_ENUM>(283),
               k1931 = static_cast<DEV_ELEMENT_ENUM>(1931);
    DYGR_DIE_BUILDER builder(4, 2);
    builder.add_site(k_lab, 0, 0);
    const auto element = [&](DEV_ELEMENT_ENUM type, const char* name) {
        return builder.add_routing_element(type, 0, 0, name);
    };
    const auto edge = [&](unsigned from, unsigned to) { builder.add_fanout(from, to, DYGR_SUBGRAPH_CRF); };
    // d1 <- a <- b <- x: a run of 266, then another kind.
    const unsigned d1 = element(k283, "d1"), a = element(k266, "a"), b = element(k266, "b"),
                   x = element(k283, "x");
    edge(a, d1), edge(b, a), edge(x, b);
    // d2 <- c <- {e, f}: the chain ends inside the run.
    const unsigned d2 = element(k283, "d2"), c = element(k266, "c"), e = element(k283, "e"),
                   f = element(k283, "f");
    edge(c, d2), edge(e, c), edge(f, c);
    // d3 <- u <- g <- v <- y: undescribed elements neither start nor end the run.
    const unsigned d3 = element(k283, "d3"), u = element(k1931, "u"), g = element(k266, "g"),
                   v = element(k1931, "v"), y = element(k283, "y");
    edge(u, d3), edge(g, u), edge(v, g), edge(y, v);
    // d4 <- z <- w: another kind before any 266.
    const unsigned d4 = element(k283, "d4"), z = element(k283, "z"), w = element(k283, "w");
    edge(z, d4), edge(w, z);
    // d5 <- r1 <- r2 <- r1: a ring of 266.
    const unsigned d5 = element(k283, "d5"), r1 = element(k266, "r1"), r2 = element(k266, "r2");
    edge(r1, d5), edge(r2, r1), edge(r1, r2);
    // d6 <- s1 <- s2 <- s1, s1 undescribed: a ring outside any run.
    const unsigned d6 = element(k283, "d6"), s1 = element(k1931, "s1"), s2 = element(k1931, "s2");
    edge(s1, d6), edge(s2, s1), edge(s1, s2);
    for (unsigned gid : {u, v, s1, s2})
        builder.withhold_element_description(gid);
    builder.install(current_die());
    const DEV_DIE_INFO* die_info = DMGR_UTILITY::get_current_device()->get_die_info();

    const auto ints = [](std::initializer_list<unsigned> gids) {
        std::vector<int> result;
        for (unsigned gid : gids)
            result.push_back(static_cast<int>(gid));
        return result;
    };
    const struct {
        const char* what;
        unsigned dest;
        bool result;
        std::vector<int> chain;
    } cases[] = {
        {"266 run, then another kind", d1, true, ints({d1, a, b, x})},
        {"ends inside the run", d2, false, ints({d2, c})},
        {"undescribed elements", d3, true, ints({d3, u, g, v, y})},
        {"no 266 first", d4, false, ints({d4, z, w})},
        {"a ring of 266", d5, false, ints({d5, r1, r2})},
        {"a ring of undescribed elements", d6, false, ints({d6, s1, s2})},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        std::vector<int> chain{42};
        EXPECT_EQ(bsgi_cdb_trace_single_fanin_chain(&chain, die_info, t.dest), t.result);
        EXPECT_EQ(chain, t.chain);
    }
    const char* arguments =
        "re_gids != nullptr && die_info != nullptr && dst_re_gid != DEV_ILLEGAL_GLOBAL_ID";
    std::vector<int> chain;
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(bsgi_cdb_trace_single_fanin_chain(&chain, die_info, DEV_ILLEGAL_GLOBAL_ID)),
        arguments);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_cdb_trace_single_fanin_chain(nullptr, die_info, d1)), arguments);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_cdb_trace_single_fanin_chain(&chain, nullptr, d1)), arguments);
}

// A port's FCD trace reaching an unlisted filler block adds every other reached block; reaching an
// unlisted block of another type adds nothing.
TEST_F(BsgiBlockMapper, BlocksReachedFromConnectedPorts) {
    const SMALL_DIE die = small_die_design();
    dbcm_chip()->get_device()->add_intent_instance("LAB_X2_Y0_N0", "cc_dcm_io_filler_1lab", 2, 0, 0);
    // r's output (o0.0 of LAB_X0_Y0_N0) feeds LAB_X0_Y1_N0's and the filler's i0.0 through FCD.
    set_re_networks({}, {{die.port(0, "o0.0"), {die.port(1, "i0.0"), die.port(3, "i0.0")}}}, {});
    const struct {
        const char* what;
        std::vector<std::string> flows;
        std::vector<std::string> mapped;
    } cases[] = {
        {"the filler left out", {lab_type()}, {"LAB_X0_Y0_N0", "LAB_X0_Y1_N0", "LAB_X1_Y0_N0"}},
        {"an unlisted LAB: nothing added", {"instance:LAB_X0_Y0_N0"}, {"LAB_X0_Y0_N0"}},
    };
    bsgi_init_project();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BSGI_FLOW_TRACKER::get_instance().reset();
        for (const std::string& flow : c.flows)
            BSGI_FLOW_TRACKER::get_instance().add_flow(flow);
        BSGI_CDB_BLOCK_MAPPER mapper;
        mapper.complete_mapping();
        EXPECT_EQ(names(mapper.get_mapped_blocks()), c.mapped);
        EXPECT_FALSE(mapper.in_block_name_index("LAB_X0_Y1_N0"));
    }
}

// The routing flow: the listed routing block of a programmable CRF edge joins the set and the index; a
// routing block without intent instance gives a warning; a forest node without GID is an internal error.
TEST_F(BsgiBlockMapper, RoutingBlocksOfProgrammableCrfEdges) {
    const SMALL_DIE die = small_die_design();
    DBCM_DEVICE* device = dbcm_chip()->get_device();
    device->edit_tree().add_node(DBCM_TREE::ROOT, "rt_lab_base", "rt_lab_base_0", "rt_lab_base_0");
    device->add_intent_instance("RT_X2_Y1_N0", "rt_lab_base", 2, 1, 0);
    auto emulator = std::make_shared<DYGR_KDL::EMULATOR>(1);
    emulator->add_gid(die.crf_wire, 1);
    emulator->add_gid(die.port(0, "i0.0"), 2);
    emulator->add_gid(die.crf_wire2, 3);
    emulator->add_gid(die.port(0, "d[1]"), 4);
    emulator->add_edge(1, 2, {"RT_X2_Y1_N0", EM_HIER_NODE{}, EM_HIER_NODE{}});
    emulator->add_edge(3, 4, {"RT_GONE_0", EM_HIER_NODE{}, EM_HIER_NODE{}});
    DYGR_KDL::EMULATOR::install_for_test(emulator);
    set_re_networks({}, {}, {{die.crf_wire, {die.port(0, "i0.0")}}, {die.crf_wire2, {die.port(0, "d[1]")}}});
    BSGI_FLOW_TRACKER::get_instance().add_flow(lab_type());
    BSGI_FLOW_TRACKER::get_instance().add_flow("rt_lab_base");
    bsgi_init_project();
    msg_clear_debug_lines();
    {
        BSGI_CDB_BLOCK_MAPPER mapper;
        mapper.complete_mapping_routing();
        EXPECT_EQ(names(mapper.get_mapped_blocks()),
                  (std::vector<std::string>{"LAB_X0_Y0_N0", "LAB_X1_Y0_N0", "RT_X2_Y1_N0"}));
        EXPECT_TRUE(mapper.in_block_name_index("RT_X2_Y1_N0"));
        EXPECT_FALSE(mapper.in_block_name_index("LAB_X0_Y0_N0"));  // reached through its CRF port only
        EXPECT_TRUE(has_debug_line("WARNING: Routing block RT_GONE_0 missing intent instance"));
    }
    KGL::FOREST<int, int>& crf = *m_chip->get_crf_re_network();
    crf.add_child(crf.get_first_root(), -1);
    {
        BSGI_CDB_BLOCK_MAPPER mapper;
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(mapper.complete_mapping_routing()),
                  "dest_gid != DEV_ILLEGAL_GLOBAL_ID");
    }
}

// A rerun starts from the blocks the last run mapped: a block the tracker lists only after the first run
// joins with its atoms, and the blocks its connected ports reach join with it; what the first run mapped
// stays, and a rerun with nothing newly listed adds nothing.
TEST_F(BsgiBlockMapper, ASecondRunAddsTheBlocksReachedFromTheNewOnes) {
    small_die_design();
    set_re_networks({}, {}, {});
    BSGI_FLOW_TRACKER& tracker = BSGI_FLOW_TRACKER::get_instance();
    tracker.add_flow("instance:LAB_X0_Y0_N0");
    bsgi_init_project();
    BSGI_CDB_BLOCK_MAPPER mapper;
    mapper.complete_mapping();
    EXPECT_EQ(names(mapper.get_mapped_blocks()), (std::vector<std::string>{"LAB_X0_Y0_N0"}));
    // lc sits in LAB_X1_Y0_N0; its data input maps to LAB_X0_Y1_N0's i0.0, a block without atoms.
    tracker.add_flow("instance:LAB_X1_Y0_N0");
    tracker.add_flow("instance:LAB_X0_Y1_N0");
    mapper.complete_mapping();
    const std::vector<std::string> all{"LAB_X0_Y0_N0", "LAB_X0_Y1_N0", "LAB_X1_Y0_N0"};
    EXPECT_EQ(names(mapper.get_mapped_blocks()), all);
    // Only the block enabled at construction, no flagged one, is in the index.
    for (const std::string& uid : all)
        EXPECT_EQ(mapper.in_block_name_index(uid), uid == "LAB_X0_Y0_N0") << uid;
    mapper.complete_mapping();
    EXPECT_EQ(names(mapper.get_mapped_blocks()), all);
}

// The routing flow: a constant input of a mapped block's atom whose port is fed by a run of kind 266
// from a programmable edge brings that edge's routing block into the set and the index; a chain ending
// inside the run brings nothing, and the normal flow follows no chain.
TEST_F(BsgiBlockMapper, RoutingBlocksOfTiedInputChains) {
    const auto k266 = static_cast<DEV_ELEMENT_ENUM>(266), k283 = static_cast<DEV_ELEMENT_ENUM>(283);
    // LAB_X0_Y0_N0's input x <- a <- b <- vcc; LAB_X1_Y0_N0's input d <- c <- {e, f}. The emulator's
    // programmable edges: vcc -> b (RT_TIE_0) and e -> c (RT_TIE_1).
    unsigned vcc = 0, a = 0, b = 0, c = 0, e = 0, x_port = 0, d_port = 0;
    m_small_die_extra = [&](DYGR_DIE_BUILDER& builder, SMALL_DIE& die) {
        x_port = die.ports[0][7];  // the input x
        d_port = die.ports[2][5];
        vcc = builder.add_routing_element(k283, 1, 1, "vcc");
        b = builder.add_routing_element(k266, 0, 1, "b");
        a = builder.add_routing_element(k266, 0, 1, "a");
        builder.add_fanout(vcc, b, DYGR_SUBGRAPH_CRF);
        builder.add_fanout(b, a, DYGR_SUBGRAPH_CRF);
        builder.add_fanout(a, x_port, DYGR_SUBGRAPH_CRF);
        c = builder.add_routing_element(k266, 1, 1, "c");
        e = builder.add_routing_element(k283, 2, 1, "e");
        const unsigned f = builder.add_routing_element(k283, 3, 1, "f");
        builder.add_fanout(e, c, DYGR_SUBGRAPH_CRF);
        builder.add_fanout(f, c, DYGR_SUBGRAPH_CRF);
        builder.add_fanout(c, d_port, DYGR_SUBGRAPH_CRF);
    };
    small_die_design();
    auto emulator = std::make_shared<DYGR_KDL::EMULATOR>(1);
    long long next = 1;
    for (unsigned gid : {vcc, b, a, x_port, e, c, d_port})
        emulator->add_gid(gid, next++);
    emulator->add_edge(1, 2, {"RT_TIE_0", EM_HIER_NODE{}, EM_HIER_NODE{}});
    emulator->add_edge(5, 6, {"RT_TIE_1", EM_HIER_NODE{}, EM_HIER_NODE{}});
    DYGR_KDL::EMULATOR::install_for_test(emulator);
    set_re_networks({}, {}, {});

    // r's clear and lc's datab are constant inputs whose routing maps name the chains' ports.
    DBCM_DEVICE* device = dbcm_chip()->get_device();
    const DBCM_TREE::NODE lab_node =
        device->get_port_tree_index(device->find_port(dbcm_symbol("LAB_X0_Y0_N0"), "i0.0"));
    const DBCM_TREE::NODE other_node =
        device->edit_tree().add_node(DBCM_TREE::ROOT, "la_lab", "LAB_X1_Y0_N0", "LAB_X1_Y0_N0");
    ASSERT_TRUE(device->add_port("LAB_X0_Y0_N0", "x", lab_node).is_valid());
    ASSERT_TRUE(device->add_port("LAB_X1_Y0_N0", "d", other_node).is_valid());
    CDB_ATOM_ITERM* clear = d.reg->add_iterm(DB_PORT_ACLR);
    clear->tie_to_vcc();
    map_routing(clear, "LAB_X0_Y0_N0.x");
    CDB_ATOM_ITERM* datab = d.lc->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(DB_PORT_DATAA + 1));
    ASSERT_NE(datab, nullptr);
    datab->tie_to_vcc();
    map_routing(datab, "LAB_X1_Y0_N0.d");
    BSGI_FLOW_TRACKER::get_instance().add_flow(lab_type());
    bsgi_init_project();
    {
        BSGI_CDB_BLOCK_MAPPER mapper;
        mapper.complete_mapping_routing();
        EXPECT_EQ(names(mapper.get_mapped_blocks()),
                  (std::vector<std::string>{"LAB_X0_Y0_N0", "LAB_X1_Y0_N0", "RT_TIE_0"}));
        EXPECT_TRUE(mapper.in_block_name_index("RT_TIE_0"));
        EXPECT_FALSE(mapper.in_block_name_index("RT_TIE_1"));
        EXPECT_FALSE(mapper.in_block_name_index("LAB_X0_Y0_N0"));
    }
    BSGI_CDB_BLOCK_MAPPER mapper;
    mapper.complete_mapping();
    EXPECT_FALSE(mapper.is_mapped_block(BSGI_ICD_BLOCK_INSTANCE("RT_TIE_0")));
    EXPECT_FALSE(mapper.in_block_name_index("RT_TIE_0"));
}
