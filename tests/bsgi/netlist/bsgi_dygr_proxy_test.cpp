/*
 * Checks the lookups between routing-element GIDs, block GIDs, block names and port names over a
 * small made-up die. Each test installs the die first and takes most expected GIDs from it by port
 * name. Plain route queries come first, then the placement proxy that ties block names to GIDs,
 * then the port maps that join a block's listed port names with its BLC ports, and last the
 * instance ports that rest on both. Refused calls are pinned by the text of their internal error.
 * Output vectors often hold junk before a call, because a query must replace the contents and not
 * append to them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "bsgi_flow_tracker_sys.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_dygr_proxy.h"
#include "netlist/bsgi_icd_block_instance.h"
#include "testkit.h"

namespace bsgi_dygr_proxy_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// Route queries over the small die; they read the die anew at every call.
class BsgiDygrRoute : public BSGI_BRIDGE_FIXTURE {};
// The device proxy's placement proxy and port-map cache are made once: one test per process.
class BsgiDygrPlacement : public BSGI_BRIDGE_FIXTURE {};
class BsgiDygrPortMaps : public BSGI_BRIDGE_FIXTURE {};
class BsgiIcdPortGids : public BSGI_BRIDGE_FIXTURE {};

// Takes its argument by value so that a braced list of expected GIDs can be sorted in place. It
// serves results that must come back ascending, without the test knowing which port of the die has
// the lower GID.
std::vector<uint32_t> sorted(std::vector<uint32_t> gids) {
    std::sort(gids.begin(), gids.end());
    return gids;
}

}  // namespace bsgi_dygr_proxy_test

using bsgi_dygr_proxy_test::BsgiDygrPlacement;
using bsgi_dygr_proxy_test::BsgiDygrPortMaps;
using bsgi_dygr_proxy_test::BsgiDygrRoute;
using bsgi_dygr_proxy_test::BsgiIcdPortGids;
using bsgi_dygr_proxy_test::sorted;

TEST_F(BsgiDygrRoute, BlcPortsTheirOwnersAndPortGidsByType) {
    const SMALL_DIE die = install_small_die();
    const BSGI_DYGR_ROUTE_PROXY route;
    for (unsigned lab = 0; lab < 4; ++lab)
        for (const auto& [name, type] : small_die_ports()) {
            SCOPED_TRACE(std::to_string(lab) + " " + name);
            const unsigned gid = die.port(lab, name);
            EXPECT_EQ(route.get_block_gid(gid), lab);
            EXPECT_EQ(bsgi_dygr_get_blc_port_name(&route, gid), name);
        }
    // None of these is a BLC port; 0 is the GID of a block. The name query answers with a marker
    // text, while the owner query stops with an internal error, so a caller unsure of a GID can
    // ask for the name but not for the block.
    for (unsigned gid : {die.crf_wire, die.router, DEV_ILLEGAL_GLOBAL_ID, 0u}) {
        EXPECT_EQ(bsgi_dygr_get_blc_port_name(&route, gid), "(NOT_A_BLC_PORT)") << gid;
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(route.get_block_gid(gid)),
                  "get_route_info()->is_top_level_blc_port(re_gid)");
    }

    // The given type answers first; then BIDIR, INPUT, OUTPUT.
    const std::vector<unsigned> lab0 = die.ports[0];
    // Name x stands twice in lab 0, at entries 6 and 7. Asked as INPUT it gives entry 7, and asked
    // as BIDIR entry 6. Asked as OUTPUT nothing matches the type, so the fallback runs and reaches
    // BIDIR, entry 6, before INPUT, entry 7.
    const struct {
        const char* name;
        BLC_PORT_TYPE type;
        unsigned gid;
    } cases[] = {
        {"x", BLC_PORT_TYPE_INPUT, lab0[7]},
        {"x", BLC_PORT_TYPE_BIDIR, lab0[6]},
        {"x", BLC_PORT_TYPE_OUTPUT, lab0[6]},
        {"io", BLC_PORT_TYPE_INPUT, die.port(0, "io")},
        {"o0.0", BLC_PORT_TYPE_INPUT, die.port(0, "o0.0")},
        {"i0.0", BLC_PORT_TYPE_OUTPUT, die.port(0, "i0.0")},
        {"nowire", BLC_PORT_TYPE_INPUT, DEV_ILLEGAL_GLOBAL_ID},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bsgi_dygr_get_block_port_gid(&route, 0, c.name, c.type), c.gid) << c.name << " " << c.type;
    EXPECT_EQ(bsgi_dygr_get_block_port_gid(&route, 2, "d", BLC_PORT_TYPE_INPUT), die.port(2, "d"));
    // No block with a port d has GID 99. The query reports that by the illegal GID and raises no
    // error.
    EXPECT_EQ(bsgi_dygr_get_block_port_gid(&route, 99, "d", BLC_PORT_TYPE_INPUT), DEV_ILLEGAL_GLOBAL_ID);
}

TEST_F(BsgiDygrRoute, FanInsAndFanOutsKeepTheGraphsOrder) {
    const SMALL_DIE die = install_small_die();
    const BSGI_DYGR_ROUTE_PROXY route;
    const unsigned d1 = die.port(0, "d[1]");
    std::vector<uint32_t> fanins{1, 2, 3};
    bsgi_dygr_get_fanin_gids(&route, d1, fanins);
    // Fan-ins come in the order of their elements.
    EXPECT_EQ(fanins, (std::vector<uint32_t>{die.crf_wire, die.crf_wire2, die.fcd_wire}));
    // The list is handed over in another order than the graph's, to show that the filter keeps the
    // order of its input: CRF leaves crf_wire2 before crf_wire, though the fan-in query gave them
    // the other way round.
    fanins = {die.crf_wire2, die.fcd_wire, die.crf_wire};
    std::vector<uint32_t> filtered{7};
    const struct {
        DYGR_GRAPH_TYPE type;
        std::vector<uint32_t> kept;
    } by_graph[] = {{DYGR_SUBGRAPH_CRF, {die.crf_wire2, die.crf_wire}},
                    {DYGR_SUBGRAPH_FCD, {die.fcd_wire}},
                    {DYGR_SUBGRAPH_BLC, {}}};
    for (const auto& g : by_graph) {
        bsgi_dygr_filter_fanin_by_graph_type(&route, d1, fanins, g.type, filtered);
        EXPECT_EQ(filtered, g.kept) << g.type;
    }
    // A listed GID that is no fan-in of the GID is no edge of any graph.
    bsgi_dygr_filter_fanin_by_graph_type(&route, d1, {die.crf_wire, die.blc_wire}, DYGR_SUBGRAPH_CRF,
                                         filtered);
    EXPECT_EQ(filtered, std::vector<uint32_t>{die.crf_wire});

    std::vector<uint32_t> fanouts{9};
    bsgi_dygr_get_fanout_gids(&route, die.crf_wire, fanouts);
    EXPECT_EQ(fanouts, (std::vector<uint32_t>{die.port(0, "i0.0"), d1}));
    bsgi_dygr_get_fanout_gids(&route, die.port(0, "o0.0"), fanouts);
    bsgi_dygr_filter_fanout_by_graph_type(&route, die.port(0, "o0.0"), fanouts, DYGR_SUBGRAPH_BLC, filtered);
    EXPECT_EQ(filtered, std::vector<uint32_t>{die.blc_wire});
    // The same fan-out list holds no CRF edge, so the call must also clear the blc_wire left in
    // the vector by the BLC filter.
    bsgi_dygr_filter_fanout_by_graph_type(&route, die.port(0, "o0.0"), fanouts, DYGR_SUBGRAPH_CRF, filtered);
    EXPECT_TRUE(filtered.empty());

    // DEV_ILLEGAL_GLOBAL_ID asks the routing graph nothing: without route data it still answers.
    current_die().unload_data(DEV_DIE_INFO_TYPE_ROUTE);
    bsgi_dygr_get_fanin_gids(&route, DEV_ILLEGAL_GLOBAL_ID, fanins);
    bsgi_dygr_get_fanout_gids(&route, DEV_ILLEGAL_GLOBAL_ID, fanouts);
    EXPECT_TRUE(fanins.empty());
    EXPECT_TRUE(fanouts.empty());
    // A real GID needs the graph, so the missing route data now stops the call. The unloading
    // comes last because the queries above would fail in the same way.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_dygr_get_fanin_gids(&route, d1, fanins)), "route_info");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_dygr_get_route_info()), "route_info");
    current_die().unload_data(DEV_DIE_INFO_TYPE_PLACE);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_dygr_get_place_info()), "place_info");
}

TEST_F(BsgiDygrPlacement, CoordinateMapIntentInstancesAndBlockNames) {
    const SMALL_DIE die = install_small_die();
    BSGI_DYGR_PLACEMENT_PROXY placement;
    // The answer 0 has two meanings: it is the GID of LAB_X0_Y0_N0 and also what a name without a
    // usable place block gets. The GID alone does not tell a caller whether the name was found.
    const struct {
        const char* name;
        unsigned gid;
    } names[] = {
        {"LAB_X0_Y0_N0", 0},  {"LAB_X0_Y1_N0", 1},
        {"LAB_X1_Y0_N0", 2},  {"LAB_X3_Y0_N0", 0},  // its place block is excluded
        {"LAB_X3_Y0_N0", 0},                        // and stays 0
        {"HSSI_X7_Y0_N0", 0},                       // no place block at its location
        {"NO_SUCH_BLOCK", 0}, {"", 0},
    };
    for (const auto& n : names)
        EXPECT_EQ(placement.get_gid_by_name(n.name), n.gid) << n.name;

    // The two directions are not inverse. Block 4 answers with the name LAB_X3_Y0_N0, yet that
    // name gives 0 above, because its place block is excluded from the lookup by name. The wire is
    // no block, but it is answered like block 3, with an empty name and no error.
    const struct {
        unsigned gid;
        const char* name;
        bool has;
    } blocks[] = {{0, "LAB_X0_Y0_N0", true}, {1, "LAB_X0_Y1_N0", true},
                  {2, "LAB_X1_Y0_N0", true}, {3, "", false},  // no intent instance at (2, 0, 0)
                  {4, "LAB_X3_Y0_N0", true}, {die.crf_wire, "", false}};
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.gid);
        EXPECT_EQ(placement.has_intent_instance(b.gid), b.has);
        EXPECT_EQ(placement.get_intent_instance(b.gid) != nullptr, b.has);
        EXPECT_EQ(bsgi_dygr_get_block_name(&placement, b.gid), b.name);
    }
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(placement.get_intent_instance(DEV_ILLEGAL_GLOBAL_ID)),
              "gid != DEV_ILLEGAL_GLOBAL_ID");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(placement.has_intent_instance(DEV_ILLEGAL_GLOBAL_ID)),
              "gid != DEV_ILLEGAL_GLOBAL_ID");
    // Unlike the wire, a router GID is refused, and by has_intent_instance as well, so that call
    // cannot be used to probe arbitrary GIDs.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(placement.get_intent_instance(die.router)),
              "!(dygr_die_info->is_router_id(gid))");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(placement.has_intent_instance(die.router)),
              "!(dygr_die_info->is_router_id(gid))");

    // Block instances of GIDs and atoms.
    EXPECT_EQ(BSGI_ICD_BLOCK_INSTANCE(2u).get_name(), "LAB_X1_Y0_N0");
    // A port's GID leads to the block that owns the port, so o0.0 of lab 1 names the block with
    // GID 1.
    EXPECT_EQ(BSGI_ICD_BLOCK_INSTANCE(die.port(1, "o0.0")).get_name(), "LAB_X0_Y1_N0");
    CDB_ATOM_NODE* atom = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "top|lc");
    atom->set_location(0, 1);
    EXPECT_EQ(BSGI_ICD_BLOCK_INSTANCE(static_cast<const CDB_ATOM_NODE*>(atom)).get_name(), "LAB_X0_Y1_N0");
    // Atoms are resolved through their location. One that was given none ends at the illegal GID,
    // which is refused with the same text as a direct call.
    CDB_ATOM_NODE* unplaced = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "top|free");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_ICD_BLOCK_INSTANCE(static_cast<const CDB_ATOM_NODE*>(unplaced))),
              "gid != DEV_ILLEGAL_GLOBAL_ID");

    // Two place blocks at one coordinate.
    DYGR_DIE_BUILDER twice(2, 2);
    twice.add_site(k_lab, 1, 1);
    twice.add_site(static_cast<DEV_ELEMENT_ENUM>(644), 1, 1);
    twice.install(current_die());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_DYGR_PLACEMENT_PROXY another),
              "m_coord_gid_map.find(place_block_coordinate) == m_coord_gid_map.end()");
    // GIDs follow the order of adding: 0 at (1, 1), then 1 and 2 at (0, 1). With 0 and 2 excluded,
    // GID 1 alone claims (0, 1), so the duplicate check stays quiet and the name resolves to 1.
    DYGR_DIE_BUILDER excluded(2, 2);
    excluded.add_site(k_lab, 1, 1);
    excluded.add_site(k_lab, 0, 1);
    excluded.add_site(static_cast<DEV_ELEMENT_ENUM>(644), 0, 1);  // a second block there, left out
    excluded.exclude_site(0);
    excluded.exclude_site(2);
    excluded.install(current_die());
    BSGI_DYGR_PLACEMENT_PROXY excluded_twin;
    EXPECT_EQ(excluded_twin.get_gid_by_name("LAB_X0_Y1_N0"), 1u);
}

TEST_F(BsgiDygrPortMaps, IhcListsJoinedWithBlcPorts) {
    const SMALL_DIE die = install_small_die();
    bsgi_init_project();
    BSGI_RE_PORTMAP_CACHE& cache = *BSGI_DEV_PROXY::get_instance().get_re_portmap_cache();
    const BSGI_DBCM_RE_GID_PORT_MAP& lab0 = cache.get_port_map(0);
    // A map is kept after the first request. Asking again, by GID or by name, gives the same
    // object, and the cache still counts one entry.
    EXPECT_EQ(&cache.get_port_map(0), &lab0);
    EXPECT_EQ(&cache.get_port_map_by_name("LAB_X0_Y0_N0"), &lab0);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(lab0.get_block_name(), "LAB_X0_Y0_N0");

    std::vector<std::string> names{"junk"};
    lab0.get_all_port_names(names);
    EXPECT_EQ(names, (std::vector<std::string>{"d[0]", "d[1]", "i0.0", "io", "nowire", "o0.0", "x"}));
    // Seven names but six GIDs: nowire is listed without a routing element, so it appears among
    // the names and is left out here. For x the map holds entry 7, the one found as INPUT, and not
    // entry 6.
    std::vector<uint32_t> gids{1};
    lab0.get_all_gids(gids);
    EXPECT_EQ(gids, sorted({die.port(0, "i0.0"), die.port(0, "d[0]"), die.port(0, "d[1]"), die.ports[0][7],
                            die.port(0, "io"), die.port(0, "o0.0")}));
    const struct {
        const char* name;
        unsigned gid;
    } lookups[] = {
        {"nowire", DEV_ILLEGAL_GLOBAL_ID}, {"absent", DEV_ILLEGAL_GLOBAL_ID}, {"x", die.ports[0][7]},
        {"io", die.port(0, "io")},         {"o0.0", die.port(0, "o0.0")},     {"d[1]", die.port(0, "d[1]")}};
    // A listed port without a wire and a name that is not listed both give the illegal GID, so
    // this lookup does not show whether a name is in the list.
    for (const auto& l : lookups)
        EXPECT_EQ(lab0.lookup_gid(l.name), l.gid) << l.name;
    EXPECT_EQ(lab0.get_port_name(die.port(0, "d[0]")), "d[0]");
    EXPECT_EQ(lab0.get_port_name(die.port(0, "io")), "io");

    // Another block's port, and a BLC port of the block that its list lacks.
    const unsigned other = die.port(1, "i0.0");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(lab0.get_port_name(other)),
              "gid:" + std::to_string(other) +
                  " LAB_RE X0Y1I0 BLC:i0.0 uid:LAB_X0_Y1_N0 is not in the ihc port list.  Your IHC port list "
                  "is out of sync with the BLC port list!");
    const unsigned unlisted = die.port(0, "d");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(lab0.get_port_name(unlisted)),
              "gid:" + std::to_string(unlisted) +
                  " LAB_RE X0Y0I5 BLC:d uid:LAB_X0_Y0_N0 is not in the ihc port list.  Your IHC port list is "
                  "out of sync with the BLC port list!");
    // The owner query fails on a wire, so the message has to do without an owner: it carries the
    // marker text as port name and an empty uid.
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(lab0.get_port_name(die.crf_wire)),
        "gid:" + std::to_string(die.crf_wire) +
            " crf_wire BLC:(NOT_A_BLC_PORT) uid: is not in the ihc port list.  Your IHC port list is out "
            "of sync with the BLC port list!");

    // A block the chip has no instance of lists nothing.
    std::vector<std::string> none{"junk"};
    cache.get_port_map(3).get_all_port_names(none);
    EXPECT_TRUE(none.empty());

    // Known DBCM ports; the block without intent instance is warned about once.
    msg_clear_debug_lines();
    EXPECT_TRUE(bsgi_dygr_is_dbcm_port_gid(die.port(0, "i0.0")));
    EXPECT_TRUE(bsgi_dygr_is_dbcm_port_gid(die.port(2, "d")));
    // Where get_port_name stops with an error on this unlisted port, the query answers false, so
    // it can be asked first.
    EXPECT_FALSE(bsgi_dygr_is_dbcm_port_gid(unlisted));
    EXPECT_FALSE(bsgi_dygr_is_dbcm_port_gid(die.port(3, "i0.0")));
    EXPECT_FALSE(bsgi_dygr_is_dbcm_port_gid(die.port(3, "o0.0")));
    std::vector<std::string> warnings;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "BSGI" && line.level == 2)
            warnings.push_back(line.text);
    EXPECT_EQ(warnings, std::vector<std::string>{"The block '" + current_die().location_index_to_string(3) +
                                                 "' with GID '3' is missing DBCM intent instance!The missing "
                                                 "DBCM intent instance might cause bcm_sim failures!"});
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_dygr_is_dbcm_port_gid(DEV_ILLEGAL_GLOBAL_ID)),
              "re_gid != DEV_ILLEGAL_GLOBAL_ID");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_dygr_is_dbcm_port_gid(die.crf_wire)),
              "get_route_info()->is_top_level_blc_port(re_gid)");

    // Ports with CRF and FCD fan-in, ascending.
    const BSGI_DYGR_ROUTE_PROXY* route = BSGI_DEV_PROXY::get_instance().get_route_proxy();
    std::vector<uint32_t> ports{1};
    {
        // The inner scope ends this mapper before the next one is made, so the two do not overlap.
        // Neither is passed to the queries.
        BSGI_CDB_BLOCK_MAPPER mapper;
        bsgi_dygr_get_block_ports_with_crf_fanin(route, "LAB_X0_Y0_N0", ports);
        // Port d[1] has both CRF and FCD wires as fan-ins, so it is in both results, while i0.0
        // shows up for CRF alone and d[0] for FCD alone.
        EXPECT_EQ(ports, sorted({die.port(0, "i0.0"), die.port(0, "d[1]")}));
        bsgi_dygr_get_block_ports_with_fcd_fanin(route, "LAB_X0_Y0_N0", ports);
        EXPECT_EQ(ports, sorted({die.port(0, "d[0]"), die.port(0, "d[1]")}));
        bsgi_dygr_get_block_ports_with_fcd_fanin(route, "LAB_X0_Y1_N0", ports);
        EXPECT_TRUE(ports.empty());
    }
    // A block of the mapper's name index (enabled, but no flagged configuration-bit instance) has none.
    BSGI_FLOW_TRACKER::get_instance().add_flow("instance:LAB_X0_Y0_N0");
    BSGI_CDB_BLOCK_MAPPER indexed;
    // Guards against a hollow pass: with the block outside the index, the empty results below
    // would say nothing about this case.
    ASSERT_TRUE(indexed.in_block_name_index("LAB_X0_Y0_N0"));
    ports.assign(1, 1);
    bsgi_dygr_get_block_ports_with_crf_fanin(route, "LAB_X0_Y0_N0", ports);
    EXPECT_TRUE(ports.empty());
    // The vector is already empty, so a stale entry is put back; otherwise a call that left it
    // untouched would pass too.
    ports.assign(1, 1);
    bsgi_dygr_get_block_ports_with_fcd_fanin(route, "LAB_X0_Y0_N0", ports);
    EXPECT_TRUE(ports.empty());
    BSGI_FLOW_TRACKER::get_instance().reset();
}

TEST_F(BsgiIcdPortGids, PortsOfRoutingElementsAndBack) {
    const SMALL_DIE die = install_small_die();
    const struct {
        unsigned gid;
        const char* text;
    } ports[] = {{die.port(0, "d[0]"), "LAB_X0_Y0_N0:d[0]"},
                 {die.port(0, "i0.0"), "LAB_X0_Y0_N0:i0.0[0]"},
                 {die.ports[0][7], "LAB_X0_Y0_N0:x[0]"},
                 {die.port(1, "o0.0"), "LAB_X0_Y1_N0:o0.0[0]"},
                 {die.port(2, "d"), "LAB_X1_Y0_N0:d[0]"}};
    // Lab 0 lists d[0] and lab 2 lists d, but both texts end in d[0]. The way back therefore
    // depends on which of the two names the block's map holds.
    for (const auto& p : ports) {
        SCOPED_TRACE(p.text);
        // The uint32_t argument picks the constructor for routing elements; a uint64_t is taken as
        // a port handle of the configuration-bit device.
        const BSGI_ICD_INSTANCE_PORT port(static_cast<uint32_t>(p.gid));
        EXPECT_EQ(port.to_string(), p.text);
        EXPECT_EQ(port.get_re_gid(), p.gid);
        EXPECT_EQ(BSGI_ICD_INSTANCE_PORT(std::string(p.text)).get_re_gid(), p.gid);
    }
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_ICD_INSTANCE_PORT port(DEV_ILLEGAL_GLOBAL_ID)),
              "re_gid != DEV_ILLEGAL_GLOBAL_ID");
    // This BLC port is missing from its block's list, so no port can be built. Searching backwards
    // from position 0 can match at the start alone, so a result of 0 means that the message begins
    // with "gid:".
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_ICD_INSTANCE_PORT port(static_cast<uint32_t>(die.port(1, "d[0]"))))
                  .rfind("gid:", 0),
              0u);

    // Index 0 falls back to the bare name; another index does not. A name the device does not place
    // answers from the map of block GID 0.
    const struct {
        const char* text;
        unsigned gid;
    } gids[] = {
        {"LAB_X1_Y0_N0:d[0]", die.port(2, "d")},        {"LAB_X1_Y0_N0:d", die.port(2, "d")},
        {"LAB_X1_Y0_N0:d[1]", DEV_ILLEGAL_GLOBAL_ID},   {"LAB_X0_Y0_N0:i0.0[1]", DEV_ILLEGAL_GLOBAL_ID},
        {"LAB_X0_Y0_N0:nowire", DEV_ILLEGAL_GLOBAL_ID}, {"NO_BLOCK:i0.0", die.port(0, "i0.0")}};
    // LAB_X1_Y0_N0 lists plain d, so d[0] is reached through the fallback, while d[1] ends at the
    // illegal GID. NO_BLOCK gets block GID 0 like other unknown names, so its answer is a port of
    // LAB_X0_Y0_N0.
    for (const auto& g : gids)
        EXPECT_EQ(BSGI_ICD_INSTANCE_PORT(std::string(g.text)).get_re_gid(), g.gid) << g.text;
    EXPECT_EQ(bsgi_dygr_get_port_map_name(BSGI_ICD_INSTANCE_PORT(std::string("LAB_X1_Y0_N0:d[0]"))), "d");
    EXPECT_EQ(bsgi_dygr_get_port_map_name(BSGI_ICD_INSTANCE_PORT(std::string("LAB_X0_Y0_N0:i0.0"))), "i0.0");
}
