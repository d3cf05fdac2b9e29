#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "iofloor_pcc.h"
#include "placer_fdrgn.h"
#include "placer_ffv.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_hdb.h"
#include "store_u2b2_cdb.h"
#include "testkit.h"
#include "timing_tdb.h"

namespace fdrgn_fit_test {

constexpr uint64_t k_and = 0x8888888888888888ull;

DEV_ELEMENT_ENUM T(int type) {
    return static_cast<DEV_ELEMENT_ENUM>(type);
}

// A top netlist (clock pin and buffer, a data pin, a register, an output pin and the black box of a
// lower partition) and the lower one (a LUT and a register between two ports), each with names.
struct TWO_PARTITIONS {
    std::unique_ptr<HDB_NAMESPACE> ns = HDB_NAMESPACE::create("lib", "top");
    CDB_ATOM_NETLIST top, child;
    CDB_ATOM_NODE *clk_pin, *clk_buf, *din, *reg, *dout, *lut, *child_reg;
    CDB_ATOM_BLACKBOX* box;

    CDB_ATOM_NODE* add(CDB_ATOM_NETLIST& netlist, CDB_ATOM_NODE* atom, const std::string& name) {
        netlist.add_node(atom);
        atom->set_instance_name(ns->get_root()->create_child(name));
        return atom;
    }
    CDB_ATOM_NODE* add(CDB_ATOM_NETLIST& netlist, CDB_ATOM_TYPE type, const std::string& name) {
        return add(netlist, CDB_ATOM_FACTORY::create_node(type), name);
    }

    TWO_PARTITIONS() {
        clk_pin = add(top, CDB_ATOM_TYPE_IO_PAD, "clk");
        clk_buf = add(top, CDB_ATOM_TYPE_CLKBUF, "clk~buf");
        din = add(top, CDB_ATOM_TYPE_IO_PAD, "din");
        reg = add(top, CDB_ATOM_TYPE_FF, "reg");
        dout = add(top, CDB_ATOM_TYPE_IO_PAD, "dout");
        box = static_cast<CDB_ATOM_BLACKBOX*>(add(top, CDB_ATOM_TYPE_BLACKBOX, "u_pr"));
        box->add_port("clk", CDB_PORT_INPUT);
        box->add_port("a", CDB_PORT_INPUT);
        box->add_port("y", CDB_PORT_OUTPUT);
        box->set_child_netlist(&child);
        auto* p_clk = static_cast<CDB_ATOM_BOUNDARY_PORT*>(
            add(child, CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, 0), "u_pr|clk"));
        auto* p_a = static_cast<CDB_ATOM_BOUNDARY_PORT*>(
            add(child, CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, 1), "u_pr|a"));
        auto* p_y = static_cast<CDB_ATOM_BOUNDARY_PORT*>(
            add(child, CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_OUTPUT, 2), "u_pr|y"));
        lut = add(child, CDB_ATOM_TYPE_LCELL_COMB, "u_pr|f");
        child_reg = add(child, CDB_ATOM_TYPE_FF, "u_pr|q");

        CDB_ATOM_OTERM* clock = clk_buf->get_output_term(0);
        cdb_connect(clk_pin->get_output_term(0), clk_buf->get_input_term(0));
        cdb_connect(clock, reg->get_input_term_by_type(DB_PORT_CLK));
        reg->get_input_term_by_type(DB_PORT_CLK)->set_global(true);
        cdb_connect(clock, box->get_iterm_of_port(0));
        box->get_iterm_of_port(0)->set_global(true);
        cdb_connect(din->get_output_term(0), reg->get_input_term_by_type(DB_PORT_DATA_IN));
        cdb_connect(reg->get_output_term(0), box->get_iterm_of_port(1));
        cdb_connect(box->get_oterm_of_port(2), dout->get_input_term_by_type(DB_PORT_DATA_IN));

        cdb_connect(p_clk->get_data_oterm(), child_reg->get_input_term_by_type(DB_PORT_CLK));
        child_reg->get_input_term_by_type(DB_PORT_CLK)->set_global(true);
        cdb_connect(p_a->get_data_oterm(), lut->get_input_term(0));
        cdb_connect(lut->get_output_term(0), child_reg->get_input_term_by_type(DB_PORT_DATA_IN));
        lut->get_output_term(0)->set_lutmask(k_and);
        cdb_connect(child_reg->get_output_term(0), p_y->get_data_iterm());
    }
    ~TWO_PARTITIONS() { box->set_child_netlist(nullptr); }

    std::vector<CDB_ATOM_NODE*> leaves() const { return {clk_pin, clk_buf, din, reg, dout, lut, child_reg}; }
};

// The sample device's die, loaded.
class FdrgnFit : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(DMGR_UTILITY::create_device(dstr_get_dev_part_enum_by_string("VT6_PART1")));
        DYGR_DIE_INFO& d = die();
        ASSERT_TRUE(d.load_data(DEV_DIE_INFO_TYPE_PLACE));
        ASSERT_TRUE(d.load_data(DEV_DIE_INFO_TYPE_ROUTE));
    }
    void TearDown() override { DMGR_UTILITY::destroy_device(); }
    static DYGR_DIE_INFO& die() {
        return *DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    }
    static const DYGR_PLACE_SITE& site_of(const CDB_ATOM_NODE* atom) {
        return die().get_place_info()->sites().at(atom->get_location_index());
    }
};

TEST_F(FdrgnFit, PlacesEachLeafOnAFreeSiteOfItsTypeInsideOrOutsideRegions) {
    TWO_PARTITIONS d;
    const FDRGN_FIT_BOX region{2, 0, 5, 3};
    // An atom placed before keeps its site, which no other atom takes.
    const unsigned taken = die().get_place_info()->gids(T(1650)).front();
    d.din->set_location(1650, taken);
    std::string error;
    EXPECT_EQ(fdrgn_fit_place({{&d.top, std::nullopt}, {&d.child, region}}, die(), nullptr, error), 6)
        << error;

    EXPECT_EQ(d.din->get_location_index(), taken);
    std::set<uint32_t> locations;
    for (const CDB_ATOM_NODE* atom : d.leaves()) {
        ASSERT_TRUE(atom->is_placed()) << atom->get_hpath();
        EXPECT_TRUE(locations.insert(atom->get_location_index()).second) << atom->get_hpath();
        EXPECT_EQ(site_of(atom).type, atom->get_location_element()) << atom->get_hpath();
        const bool in_region = region.contains(site_of(atom).x, site_of(atom).y);
        EXPECT_EQ(in_region, atom->get_parent_netlist() == &d.child) << atom->get_hpath();
    }
    EXPECT_EQ(d.clk_pin->get_location_element(), 1650);
    EXPECT_EQ(d.clk_buf->get_location_element(), 1651);
    EXPECT_EQ(d.reg->get_location_element(), 644);
    EXPECT_FALSE(d.box->is_placed());
    for (const CDB_ATOM_NODE* port : d.child.boundary_ports())
        EXPECT_FALSE(port->is_placed());

    // Everything placed: a second run places nothing and moves nothing.
    const uint32_t lut_site = d.lut->get_location_index();
    EXPECT_EQ(fdrgn_fit_place({{&d.top, std::nullopt}, {&d.child, region}}, die(), nullptr, error), 0);
    EXPECT_EQ(d.lut->get_location_index(), lut_site);
}

TEST_F(FdrgnFit, PlacementWithoutAFreeSitePlacesNothing) {
    DYGR_DIE_BUILDER b(2, 1);
    b.add_site(T(644), 0, 0);
    b.add_site(T(644), 1, 0);
    b.add_blacklisted_location(1);
    b.install(die());
    DYGR_BLACKLISTING_LOADER::setup_blacklisting(&die());
    TWO_PARTITIONS d;
    std::string error;
    // The LUT takes the one free site, the register finds none: the LUT is left unplaced as well.
    EXPECT_EQ(fdrgn_fit_place({{&d.child, std::nullopt}}, die(), die().get_blacklisting(), error), -1);
    EXPECT_EQ(error, "no free site for u_pr|q (" + d.child_reg->get_atom_basic_type_debug_string() + ")");
    EXPECT_FALSE(d.lut->is_placed());
    EXPECT_FALSE(d.child_reg->is_placed());
}

TEST_F(FdrgnFit, RoutesEveryNetAcrossPartitionsOverTheGraph) {
    TWO_PARTITIONS d;
    std::string error;
    ASSERT_EQ(fdrgn_fit_place({{&d.top, std::nullopt}, {&d.child, FDRGN_FIT_BOX{2, 0, 5, 3}}}, die(), nullptr,
                              error),
              7);
    CDB_CHIP_DB_ENTRY chip;
    // clk -> buffer, clock, din -> reg, reg -> lut (through the black box), lut -> q, q -> dout.
    EXPECT_EQ(fdrgn_fit_route({&d.top, &d.child}, die(), nullptr, chip, error), 6) << error;

    CDB_RE_ROUTING& routing = *chip.get_routing();
    routing.attach_atom_netlist(&d.top, CDB_TRAVERSE::FLATTEN);
    const DYGR_ROUTE_INFO& graph = *die().get_route_info();
    auto gid_of = [&](int e) { return DYGR_ROUTE_INFO::get_global_id(cdb_re_gid_of(routing.node(e))); };
    auto gid_type = [&](int e) { return graph.get_route_element(gid_of(e))->get_element_enum(); };
    for (const CDB_ATOM_NODE* atom : d.leaves())
        for (auto t = atom->begin_iterm(); t != atom->end_iterm(); ++t) {
            const CDB_ATOM_ITERM* sink = *t;
            if (sink->get_source(CDB_TRAVERSE::FLATTEN) == nullptr)
                continue;
            const std::vector<int> ends = routing.find_elements_for_iterm(sink);
            ASSERT_EQ(ends.size(), 1u) << atom->get_hpath();
            // Up from the sink: wires that feed each other in the graph, then the driver's port.
            int e = routing.element(ends[0]).parent;
            int last_wire = -1;
            while (cdb_re_is_gid_word(routing.node(e))) {
                EXPECT_EQ(gid_type(e) == 282, last_wire < 0) << atom->get_hpath();
                if (last_wire >= 0) {
                    const auto& fanout = graph.fanout(gid_of(e));
                    EXPECT_NE(std::find(fanout.begin(), fanout.end(), gid_of(last_wire)), fanout.end());
                }
                last_wire = e;
                e = routing.element(e).parent;
            }
            EXPECT_EQ(routing.element(e).parent, -1);
            EXPECT_EQ(routing.port_oterm(routing.node(e)), sink->get_source(CDB_TRAVERSE::FLATTEN));
            // A data net starts at the driver's LAB expansion bus or at the vertical wire of its column.
            const DYGR_ROUTE_ELEMENT* first = graph.get_route_element(gid_of(last_wire));
            if (sink->is_global()) {
                EXPECT_EQ(first->get_element_enum(), 271) << atom->get_hpath();
            } else {
                const CDB_ATOM_NODE* driver = sink->get_source(CDB_TRAVERSE::FLATTEN)->get_atom();
                EXPECT_TRUE(first->get_element_enum() == 45 || first->get_element_enum() == 284)
                    << atom->get_hpath();
                EXPECT_EQ(first->get_x(), site_of(driver).x) << atom->get_hpath();
            }
        }
    EXPECT_FALSE(chip.get_blc_re_network()->empty());
    EXPECT_FALSE(chip.get_crf_re_network()->empty());

    // Routed nets are not routed again.
    const size_t elements = routing.num_used();
    EXPECT_EQ(fdrgn_fit_route({&d.top, &d.child}, die(), nullptr, chip, error), 0);
    EXPECT_EQ(chip.get_routing()->num_used(), elements);
}

// A routed director run maps the partition outputs the routing carries (the lower partition's
// register driving the output pin through the black box) to the first wire of their net; nets inside
// a partition and nets driven from the top get no routing map, and an unrouted run maps nothing.
TEST_F(FdrgnFit, RoutedDirectorMapsThePartitionOutputsTheRoutingCarries) {
    TWO_PARTITIONS d;
    std::string error;
    ASSERT_EQ(fdrgn_fit_place({{&d.top, std::nullopt}, {&d.child, std::nullopt}}, die(), nullptr, error), 7);
    CDB_CHIP_DB_ENTRY chip;
    chip.set_atom_netlist(&d.top);
    ASSERT_EQ(fdrgn_fit_route({&d.top, &d.child}, die(), nullptr, chip, error), 6) << error;
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(nullptr, nullptr, nullptr));
    U2B2_PORT_MAP_DB db;
    DBCM_BUNDLE_SINGLETON::get_bundle()->set_base_port_map_db(&db);

    for (const bool routed : {false, true}) {
        U2B2_DIRECTOR_ARGS args = U2B2_DIRECTOR_ARGS::get_default_args();
        args.routed = routed;
        EXPECT_TRUE(U2B2_DIRECTOR(&chip, args).work());
        EXPECT_EQ(db.size(U2B2_PORT_MAP_TYPE_TIMING), 0U);
        EXPECT_EQ(db.size(U2B2_PORT_MAP_TYPE_ROUTING), routed ? 1U : 0U) << routed;
    }
    const CDB_ATOM_OTERM* output = d.child_reg->get_output_term(0);
    const CDB_RE_ROUTING& routing = *chip.get_routing();
    const int first_wire = routing.element(routing.find_element_for_oterm(output)).first_child;
    const DYGR_ROUTE_ELEMENT* wire = die().get_route_info()->get_route_element(
        DYGR_ROUTE_INFO::get_global_id(cdb_re_gid_of(routing.node(first_wire))));
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(db.get(U2B2_LOGICAL_PORT_FACTORY::create(output), U2B2_PORT_MAP_TYPE_ROUTING),
              std::vector<std::string>{wire->get_name()});

    DBCM_BUNDLE_SINGLETON::get_bundle()->set_base_port_map_db(nullptr);
    DBCM_BUNDLE_SINGLETON::destroy_instance();
    chip.set_atom_netlist(nullptr);
}

TEST_F(FdrgnFit, RoutingAnUnplacedSinkLeavesTheChipAsItWas) {
    TWO_PARTITIONS d;
    std::string error;
    ASSERT_EQ(fdrgn_fit_place({{&d.top, std::nullopt}, {&d.child, std::nullopt}}, die(), nullptr, error), 7);
    d.lut->unplace();
    CDB_CHIP_DB_ENTRY chip;
    EXPECT_EQ(fdrgn_fit_route({&d.top, &d.child}, die(), nullptr, chip, error), -1);
    EXPECT_EQ(error, "net reg -> u_pr|f: the sink is not placed");
    EXPECT_TRUE(chip.get_routing()->empty());
    EXPECT_TRUE(chip.get_blc_re_network()->empty());
    EXPECT_TRUE(chip.get_crf_re_network()->empty());
}

TEST_F(FdrgnFit, RoutingPassesOverBlackListedWires) {
    // Two wires reach the sink's LAB input; the first one is black-listed.
    DYGR_DIE_BUILDER b(2, 1);
    b.add_site(T(644), 0, 0);
    b.add_site(T(644), 1, 0);
    const unsigned lab = b.add_routing_element(T(282), 1, 0);
    const unsigned first = b.add_routing_element(T(283), 0, 0, "A", 4, DEV_DIRECTION_RIGHT);
    const unsigned second = b.add_routing_element(T(283), 0, 0, "B", 4, DEV_DIRECTION_RIGHT);
    b.add_fanout(first, lab);
    b.add_fanout(second, lab);
    b.add_blacklisted_gid(first);
    b.install(die());
    DYGR_BLACKLISTING_LOADER::setup_blacklisting(&die());
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* from = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* to = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    netlist.add_node(from);
    netlist.add_node(to);
    cdb_connect(from->get_output_term(0), to->get_input_term(0));
    std::string error;
    ASSERT_EQ(fdrgn_fit_place({{&netlist, std::nullopt}}, die(), nullptr, error), 2);
    for (const DYGR_BLACKLISTING* blacklist :
         {static_cast<const DYGR_BLACKLISTING*>(nullptr), die().get_blacklisting()}) {
        CDB_CHIP_DB_ENTRY chip;
        ASSERT_EQ(fdrgn_fit_route({&netlist}, die(), blacklist, chip, error), 1) << error;
        const CDB_RE_ROUTING& routing = *chip.get_routing();
        const int wire = routing.element(routing.element(routing.first_root()).first_child).node;
        EXPECT_EQ(DYGR_ROUTE_INFO::get_global_id(cdb_re_gid_of(wire)), blacklist != nullptr ? second : first);
    }
}

TEST_F(FdrgnFit, PlacementPassesOverTilesNoRouterReaches) {
    // The LAB input wire of tile 0 is fed only by a black-listed wire; tile 1's by a free one.
    DYGR_DIE_BUILDER b(2, 1);
    b.add_site(T(644), 0, 0);
    b.add_site(T(644), 1, 0);
    const unsigned lab0 = b.add_routing_element(T(282), 0, 0);
    const unsigned lab1 = b.add_routing_element(T(282), 1, 0);
    const unsigned blocked = b.add_routing_element(T(283), 0, 0, "A", 4, DEV_DIRECTION_RIGHT);
    const unsigned free_wire = b.add_routing_element(T(283), 1, 0, "B", 4, DEV_DIRECTION_RIGHT);
    b.add_fanout(blocked, lab0);
    b.add_fanout(free_wire, lab1);
    b.add_blacklisted_gid(blocked);
    b.install(die());
    DYGR_BLACKLISTING_LOADER::setup_blacklisting(&die());
    for (const DYGR_BLACKLISTING* blacklist :
         {static_cast<const DYGR_BLACKLISTING*>(nullptr), die().get_blacklisting()}) {
        CDB_ATOM_NETLIST netlist;
        CDB_ATOM_NODE* lut = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        netlist.add_node(lut);
        std::string error;
        ASSERT_EQ(fdrgn_fit_place({{&netlist, std::nullopt}}, die(), blacklist, error), 1) << error;
        EXPECT_EQ(site_of(lut).x, blacklist != nullptr ? 1 : 0);
    }
}

// A LUT at (x, y) of the sample's die, on the logic site there.
CDB_ATOM_NODE* lut_at(CDB_ATOM_NETLIST& netlist, int x, int y) {
    const DYGR_PLACE_INFO& place =
        *DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
    CDB_ATOM_NODE* lut = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    netlist.add_node(lut);
    for (unsigned site : place.get_location_indexes(x, y))
        if (place.sites().at(site).type == T(644) || place.sites().at(site).type == T(645))
            lut->set_location(place.sites().at(site).type, site);
    return lut;
}

// A data net into a neighbouring LAB (west, east, south or north; not diagonal) takes a direct link
// from the LEB of the driver's location (LEB -> LAB line -> LAB input, the line driven where the LEB
// is); any other starts at the vertical wire of the driver's column and runs along a horizontal wire of
// the sink's row.
TEST_F(FdrgnFit, DataNetsTakeDirectLinksToNeighboursAndLongWiresElsewhere) {
    struct CASE {
        int x, y;
        std::vector<int> wires;  // element types from the driver's side
    } cases[] = {
        {2, 1, {45, 279, 282}},  {0, 1, {45, 279, 282}},  {1, 2, {45, 279, 282}},  {1, 0, {45, 279, 282}},
        {1, 1, {284, 283, 282}}, {4, 1, {284, 283, 282}}, {6, 4, {284, 283, 282}}, {2, 2, {284, 283, 282}},
    };
    const DYGR_ROUTE_INFO& graph = *die().get_route_info();
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        CDB_ATOM_NETLIST netlist;
        CDB_ATOM_NODE* from = lut_at(netlist, 1, 1);
        CDB_ATOM_NODE* to = lut_at(netlist, c.x, c.y);
        ASSERT_TRUE(from->is_placed() && to->is_placed());
        cdb_connect(from->get_output_term(0), to->get_input_term(0));
        CDB_CHIP_DB_ENTRY chip;
        std::string error;
        ASSERT_EQ(fdrgn_fit_route({&netlist}, die(), nullptr, chip, error), 1) << error;
        const CDB_RE_ROUTING& routing = *chip.get_routing();
        std::vector<int> types;
        std::vector<const DYGR_ROUTE_ELEMENT*> wires;
        for (int e = routing.element(routing.first_root()).first_child; cdb_re_is_gid_word(routing.node(e));
             e = routing.element(e).first_child) {
            wires.push_back(
                graph.get_route_element(DYGR_ROUTE_INFO::get_global_id(cdb_re_gid_of(routing.node(e)))));
            types.push_back(wires.back()->get_element_enum());
        }
        EXPECT_EQ(types, c.wires);
        ASSERT_EQ(wires.size(), c.wires.size());
        EXPECT_EQ(std::make_pair(wires.back()->get_x(), wires.back()->get_y()), std::make_pair(c.x, c.y));
        if (types[0] == 45) {
            for (const DYGR_ROUTE_ELEMENT* wire : {wires[0], wires[1]})
                EXPECT_EQ(std::make_pair(wire->get_x(), wire->get_y()), std::make_pair(1, 1));
        } else {
            EXPECT_EQ(wires[0]->get_x(), 1);    // the driver's column
            EXPECT_EQ(wires[1]->get_y(), c.y);  // the sink's row
        }
    }
}

// Sinks of one LAB share its input wire, yet each is reached from its own net's start: in one run, a
// LUT at (6, 4) takes data from drivers in columns 1 and 4 and a global input from a third driver, and
// the drivers' neighbours take direct links while the far driver's sink in that same neighbour tile
// comes down its own column.
TEST_F(FdrgnFit, SinksOfOneTileAreReachedFromTheirOwnNetsStart) {
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* west = lut_at(netlist, 1, 1);
    CDB_ATOM_NODE* east = lut_at(netlist, 4, 1);
    CDB_ATOM_NODE* clock = lut_at(netlist, 2, 2);
    CDB_ATOM_NODE* far = lut_at(netlist, 6, 4);
    CDB_ATOM_NODE* near = lut_at(netlist, 2, 1);
    cdb_connect(west->get_output_term(0), far->get_input_term(0));
    cdb_connect(east->get_output_term(0), far->get_input_term(1));
    cdb_connect(clock->get_output_term(0), far->get_input_term(2));
    far->get_input_term(2)->set_global(true);
    cdb_connect(west->get_output_term(0), near->get_input_term(0));
    cdb_connect(east->get_output_term(0), near->get_input_term(1));
    CDB_CHIP_DB_ENTRY chip;
    std::string error;
    ASSERT_EQ(fdrgn_fit_route({&netlist}, die(), nullptr, chip, error), 3) << error;

    CDB_RE_ROUTING& routing = *chip.get_routing();
    routing.attach_atom_netlist(&netlist, CDB_TRAVERSE::FLATTEN);
    const DYGR_ROUTE_INFO& graph = *die().get_route_info();
    struct CASE {
        CDB_ATOM_NODE* sink;
        int input;
        int first_type, first_x;  // the first wire from the driver's side
    } cases[] = {
        {far, 0, 284, 1}, {far, 1, 284, 4}, {far, 2, 271, 0}, {near, 0, 45, 1}, {near, 1, 284, 4},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(site_of(c.sink).x) + "," + std::to_string(c.input));
        const std::vector<int> ends = routing.find_elements_for_iterm(c.sink->get_input_term(c.input));
        ASSERT_EQ(ends.size(), 1u);
        std::vector<const DYGR_ROUTE_ELEMENT*> wires;
        for (int e = routing.element(ends[0]).parent; cdb_re_is_gid_word(routing.node(e));
             e = routing.element(e).parent)
            wires.insert(wires.begin(), graph.get_route_element(
                                            DYGR_ROUTE_INFO::get_global_id(cdb_re_gid_of(routing.node(e)))));
        ASSERT_FALSE(wires.empty());
        EXPECT_EQ(wires.front()->get_element_enum(), c.first_type);
        EXPECT_EQ(wires.front()->get_x(), c.first_x);
        EXPECT_EQ(std::make_pair(wires.back()->get_x(), wires.back()->get_y()),
                  std::make_pair(site_of(c.sink).x, site_of(c.sink).y));
    }
}

// A run that fails on a chip routed before leaves its routing and networks exactly as they were.
TEST_F(FdrgnFit, AFailedRunLeavesAnEarlierRoutingAsItWas) {
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* from = lut_at(netlist, 1, 1);
    cdb_connect(from->get_output_term(0), lut_at(netlist, 6, 4)->get_input_term(0));
    CDB_ATOM_ITERM* clocked = lut_at(netlist, 4, 1)->get_input_term(0);
    cdb_connect(lut_at(netlist, 2, 2)->get_output_term(0), clocked);
    clocked->set_global(true);
    CDB_CHIP_DB_ENTRY chip;
    std::string error;
    ASSERT_EQ(fdrgn_fit_route({&netlist}, die(), nullptr, chip, error), 2) << error;
    const CDB_RE_ROUTING routing = *chip.get_routing();
    const CDB_CHIP_DB_ENTRY::NETWORK blc = *chip.get_blc_re_network(), crf = *chip.get_crf_re_network();

    // A new net whose first sink is routed and whose second is not placed.
    CDB_ATOM_NODE* driver = lut_at(netlist, 2, 1);
    cdb_connect(driver->get_output_term(0), lut_at(netlist, 1, 2)->get_input_term(0));
    CDB_ATOM_NODE* unplaced = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    netlist.add_node(unplaced);
    cdb_connect(driver->get_output_term(0), unplaced->get_input_term(0));
    EXPECT_EQ(fdrgn_fit_route({&netlist}, die(), nullptr, chip, error), -1);
    EXPECT_EQ(error.rfind("net atom ", 0), 0u) << error;
    EXPECT_TRUE(*chip.get_routing() == routing);
    EXPECT_EQ(chip.get_routing()->ports(), routing.ports());
    EXPECT_TRUE(*chip.get_blc_re_network() == blc);
    EXPECT_TRUE(*chip.get_crf_re_network() == crf);
}

// A generated netlist on the sample's die: a clock pin and buffer clocking four registers, and a
// chain of LUTs each fed by the one before and by a register (the registers' nets fan out over many
// tiles), placed and routed.
struct GENERATED {
    static constexpr int k_luts = 20;
    std::unique_ptr<HDB_NAMESPACE> ns = HDB_NAMESPACE::create("lib", "top");
    CDB_ATOM_NETLIST netlist;
    std::vector<CDB_ATOM_NODE*> regs, luts;

    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type);
        netlist.add_node(atom);
        atom->set_instance_name(ns->get_root()->create_child(name));
        return atom;
    }
    GENERATED() {
        CDB_ATOM_NODE* pin = add(CDB_ATOM_TYPE_IO_PAD, "clk");
        CDB_ATOM_NODE* buffer = add(CDB_ATOM_TYPE_CLKBUF, "clk~buf");
        cdb_connect(pin->get_output_term(0), buffer->get_input_term(0));
        for (int i = 0; i < 4; ++i) {
            regs.push_back(add(CDB_ATOM_TYPE_FF, "r" + std::to_string(i)));
            cdb_connect(buffer->get_output_term(0), regs.back()->get_input_term_by_type(DB_PORT_CLK));
            regs.back()->get_input_term_by_type(DB_PORT_CLK)->set_global(true);
        }
        CDB_ATOM_OTERM* previous = regs[0]->get_output_term(0);
        for (int i = 0; i < k_luts; ++i) {
            luts.push_back(add(CDB_ATOM_TYPE_LCELL_COMB, "g" + std::to_string(i)));
            cdb_connect(previous, luts.back()->get_input_term(0));
            cdb_connect(regs[i % 4]->get_output_term(0), luts.back()->get_input_term(1));
            previous = luts.back()->get_output_term(0);
        }
        for (int i = 0; i < 4; ++i)
            cdb_connect(luts[5 * i + 4]->get_output_term(0),
                        regs[i]->get_input_term_by_type(DB_PORT_DATA_IN));
    }
};

// The routing as text, one net a line in table order: each element with its children in parentheses;
// a wire as type@x,y, a port as its atom's name.
std::string routing_text(const CDB_RE_ROUTING& routing, const DYGR_ROUTE_INFO& graph) {
    std::function<void(std::ostringstream&, int)> element = [&](std::ostringstream& out, int e) {
        const CDB_RE_NODE_WORD word = routing.node(e);
        if (cdb_re_is_gid_word(word)) {
            const DYGR_ROUTE_ELEMENT* wire =
                graph.get_route_element(DYGR_ROUTE_INFO::get_global_id(cdb_re_gid_of(word)));
            out << wire->get_element_enum() << "@" << wire->get_x() << "," << wire->get_y();
        } else {
            const int port = static_cast<int>(word);
            const CDB_ATOM_NODE* atom = routing.ports()[port].output ? routing.port_oterm(port)->get_atom()
                                                                     : routing.port_iterm(port)->get_atom();
            out << atom->get_hpath();
        }
        if (routing.element(e).first_child < 0)
            return;
        out << " (";
        for (int c = routing.element(e).first_child; c >= 0; c = routing.element(c).next_sibling) {
            element(out, c);
            if (routing.element(c).next_sibling >= 0)
                out << " ";
        }
        out << ")";
    };
    std::string text;
    for (int root : routing.net_roots()) {
        std::ostringstream out;
        element(out, root);
        text += out.str() + "\n";
    }
    return text;
}

// The generated netlist's routing on the sample's die.
constexpr const char* k_generated_routing =
    "clk (284@7,0 (283@4,0 (282@7,0 (clk~buf))))\n"
    "clk~buf (271@0,0 (3301@0,0 (911@0,0 (266@0,0 (282@0,0 (r0)))) 3301@0,1 (911@0,1 (266@0,1 (282@0,1 "
    "(r1)))) 3301@0,2 (911@0,2 (266@0,2 (282@0,2 (r2)))) 3301@0,3 (911@0,3 (266@0,3 (282@0,3 (r3))))))\n"
    "r0 (284@0,0 (283@0,4 (282@0,4 (g0 g0) 282@2,4 (g12)) 283@0,2 (282@1,2 (g4)) 283@0,0 (282@2,0 (g8)) "
    "283@4,2 (282@4,2 (g16))))\n"
    "r1 (284@0,0 (283@0,5 (282@0,5 (g1) 282@2,5 (g13)) 283@0,3 (282@1,3 (g5)) 283@0,1 (282@2,1 (g9)) 283@4,3 "
    "(282@4,3 (g17))))\n"
    "r2 (284@0,0 (283@0,0 (282@1,0 (g2)) 283@0,4 (282@1,4 (g6)) 283@0,2 (282@2,2 (g10)) 283@4,0 (282@4,0 "
    "(g14)) 283@4,4 (282@4,4 (g18))))\n"
    "r3 (284@0,0 (283@0,1 (282@1,1 (g3)) 283@0,5 (282@1,5 (g7)) 283@0,3 (282@2,3 (g11)) 283@4,1 (282@4,1 "
    "(g15)) 283@4,5 (282@4,5 (g19))))\n"
    "g0 (45@0,4 (279@0,4 (282@0,5 (g1))))\n"
    "g1 (284@0,0 (283@0,0 (282@1,0 (g2))))\n"
    "g2 (45@1,0 (279@1,0 (282@1,1 (g3))))\n"
    "g3 (45@1,1 (279@1,1 (282@1,2 (g4))))\n"
    "g4 (45@1,2 (279@1,2 (282@1,3 (g5))) 284@1,0 (283@0,0 (282@0,0 (r0))))\n"
    "g5 (45@1,3 (279@1,3 (282@1,4 (g6))))\n"
    "g6 (45@1,4 (279@1,4 (282@1,5 (g7))))\n"
    "g7 (284@1,0 (283@0,0 (282@2,0 (g8))))\n"
    "g8 (45@2,0 (279@2,0 (282@2,1 (g9))))\n"
    "g9 (45@2,1 (279@2,1 (282@2,2 (g10))) 284@2,0 (283@0,1 (282@0,1 (r1))))\n"
    "g10 (45@2,2 (279@2,2 (282@2,3 (g11))))\n"
    "g11 (45@2,3 (279@2,3 (282@2,4 (g12))))\n"
    "g12 (45@2,4 (279@2,4 (282@2,5 (g13))))\n"
    "g13 (284@2,0 (283@4,0 (282@4,0 (g14))))\n"
    "g14 (45@4,0 (279@4,0 (282@4,1 (g15))) 284@4,0 (283@0,2 (282@0,2 (r2))))\n"
    "g15 (45@4,1 (279@4,1 (282@4,2 (g16))))\n"
    "g16 (45@4,2 (279@4,2 (282@4,3 (g17))))\n"
    "g17 (45@4,3 (279@4,3 (282@4,4 (g18))))\n"
    "g18 (45@4,4 (279@4,4 (282@4,5 (g19))))\n"
    "g19 (284@4,0 (283@0,3 (282@0,3 (r3))))\n";

// The routing of the generated netlist, wire by wire: what the router makes of a design must not move
// when its inner workings change.
TEST_F(FdrgnFit, AGeneratedNetlistIsRoutedAsBefore) {
    GENERATED d;
    std::string error;
    ASSERT_EQ(fdrgn_fit_place({{&d.netlist, std::nullopt}}, die(), nullptr, error), 26) << error;
    CDB_CHIP_DB_ENTRY chip;
    ASSERT_EQ(fdrgn_fit_route({&d.netlist}, die(), nullptr, chip, error), 26) << error;
    CDB_RE_ROUTING& routing = *chip.get_routing();
    routing.attach_atom_netlist(&d.netlist, CDB_TRAVERSE::FLATTEN);
    EXPECT_EQ(routing_text(routing, *die().get_route_info()), k_generated_routing);
}

// The chip's HS/LP tiles after routing, for a family with such tiles: the tile a net enters over a
// router wire is high speed, the one it enters over a direct link and every other tile low power; tiles
// of placed atoms and routed wires are used; a constrained tile keeps its setting; a family without
// HS/LP tiles gets no tile settings.
TEST_F(FdrgnFit, RoutingSetsTheHighSpeedAndLowPowerTiles) {
    const DYGR_PLACE_INFO& place = *die().get_place_info();
    auto tile = [&](int x, int y) { return static_cast<size_t>(x * place.get_num_rows() + y); };
    for (const char* family : {"Zedra Korvane", "Zedra Aster"}) {
        SCOPED_TRACE(family);
        const bool hslp = std::string(family) == "Zedra Korvane";
        CDB_ATOM_NETLIST netlist;
        CDB_ATOM_NODE* from = lut_at(netlist, 1, 1);
        cdb_connect(from->get_output_term(0), lut_at(netlist, 2, 1)->get_input_term(0));
        cdb_connect(from->get_output_term(0), lut_at(netlist, 6, 4)->get_input_term(0));
        CDB_CHIP_DB_ENTRY chip;
        chip.set_base_family_enum(dstr_get_dev_family_enum_by_string(family));
        if (hslp) {
            chip.init_pwr_tile_setting_info_if_needed(die().get_num_tiles());
            chip.get_pwr_tile_setting_info().set_constrained(tile(7, 0));
        }
        std::string error;
        ASSERT_EQ(fdrgn_fit_route({&netlist}, die(), nullptr, chip, error), 1) << error;
        const CDB_PWR_TILE_SETTING_INFO& tiles = chip.get_pwr_tile_setting_info();
        if (!hslp) {
            EXPECT_TRUE(tiles.empty());
            continue;
        }
        ASSERT_EQ(tiles.size(), die().get_num_tiles());
        size_t high_speed = 0;
        for (size_t t = 0; t < tiles.size(); ++t)
            high_speed += tiles.get_setting(t) == CDB_PWR_TILE_SETTING_MAX_SETTING ? 1 : 0;
        EXPECT_EQ(high_speed, 2u);  // (6, 4) and the constrained (7, 0)
        EXPECT_EQ(tiles.get_setting(tile(6, 4)), CDB_PWR_TILE_SETTING_MAX_SETTING);
        EXPECT_EQ(tiles.get_setting(tile(7, 0)), CDB_PWR_TILE_SETTING_MAX_SETTING);
        EXPECT_EQ(tiles.get_setting(tile(2, 1)), CDB_PWR_TILE_SETTING_MIN_SETTING);
        EXPECT_EQ(tiles.get_setting(tile(1, 1)), CDB_PWR_TILE_SETTING_MIN_SETTING);
        // The atoms' tiles, the vertical wire's column x = 1 and the horizontal wire at (4..7, 4).
        for (auto [x, y] : {std::pair{1, 1}, {2, 1}, {6, 4}, {1, 5}, {1, 0}, {4, 4}, {7, 4}})
            EXPECT_TRUE(tiles.is_used(tile(x, y))) << x << "," << y;
        for (auto [x, y] : {std::pair{0, 0}, {3, 3}, {6, 3}})
            EXPECT_FALSE(tiles.is_used(tile(x, y))) << x << "," << y;
    }
}

TEST(SampleFitRegion, ParsesFourIntegers) {
    struct CASE {
        const char* text;
        std::optional<FDRGN_FIT_BOX> box;
    } cases[] = {
        {"2 0 5 3", FDRGN_FIT_BOX{2, 0, 5, 3}},
        {"5 3 2 0", FDRGN_FIT_BOX{2, 0, 5, 3}},
        {" 1 1 1 1 ", FDRGN_FIT_BOX{1, 1, 1, 1}},
        {"2 0 5", std::nullopt},
        {"2 0 5 3 4", std::nullopt},
        {"x0 y0 x1 y1", std::nullopt},
        {"", std::nullopt},
    };
    for (const CASE& c : cases) {
        std::optional<FDRGN_FIT_BOX> box = fdrgn_fit_parse_region(c.text);
        ASSERT_EQ(box.has_value(), c.box.has_value()) << c.text;
        if (box) {
            EXPECT_EQ(std::make_tuple(box->x1, box->y1, box->x2, box->y2),
                      std::make_tuple(c.box->x1, c.box->y1, c.box->x2, c.box->y2))
                << c.text;
        }
    }
}

// A run of the periphery places only I/O pads and clock buffers, leaving those without a site kind on
// the die; a run of the core places only the rest and fails where the core has no free site.
TEST_F(FdrgnFit, PeripheryAndCoreRunsPlaceTheirOwnAtomsOnly) {
    TWO_PARTITIONS d;
    std::string error;
    ASSERT_EQ(fdrgn_fit_place({{&d.top, std::nullopt}, {&d.child, std::nullopt}}, die(), nullptr, error,
                              FDRGN_FIT_ATOMS::PERIPHERY),
              4)
        << error;
    for (const CDB_ATOM_NODE* atom : d.leaves())
        EXPECT_EQ(atom->is_placed(), fdrgn_fit_is_periphery(*atom)) << atom->get_hpath();
    ASSERT_EQ(fdrgn_fit_place({{&d.top, std::nullopt}, {&d.child, std::nullopt}}, die(), nullptr, error,
                              FDRGN_FIT_ATOMS::CORE),
              3)
        << error;
    for (const CDB_ATOM_NODE* atom : d.leaves())
        EXPECT_TRUE(atom->is_placed()) << atom->get_hpath();

    // A die of logic sites only: the pins stay unplaced without a failure; the core takes its sites.
    DYGR_DIE_BUILDER b(3, 1);
    for (int x = 0; x < 3; ++x)
        b.add_site(T(644), x, 0);
    b.install(die());
    TWO_PARTITIONS e;
    EXPECT_EQ(fdrgn_fit_place({{&e.top, std::nullopt}, {&e.child, std::nullopt}}, die(), nullptr, error,
                              FDRGN_FIT_ATOMS::PERIPHERY),
              0);
    EXPECT_FALSE(e.clk_pin->is_placed());
    EXPECT_EQ(fdrgn_fit_place({{&e.top, std::nullopt}, {&e.child, std::nullopt}}, die(), nullptr, error,
                              FDRGN_FIT_ATOMS::CORE),
              3);
    // The whole design asks for the pads the die lacks.
    TWO_PARTITIONS f;
    EXPECT_EQ(fdrgn_fit_place({{&f.top, std::nullopt}}, die(), nullptr, error), -1);
    EXPECT_EQ(error.rfind("no free site for clk (", 0), 0U) << error;
}

// The periphery beyond pads and clock buffers: each kind takes a site of its own element on the sample's
// die, in a run of the periphery as in a run of everything; a PCS and a PMA of a channel take the
// channel sites of their direction.
TEST_F(FdrgnFit, PeripheryKindsTakeTheSitesOfTheirElements) {
    const std::vector<std::pair<CDB_ATOM_TYPE, int>> kinds = {
        {CDB_ATOM_TYPE_IO_IBUF, 1652},
        {CDB_ATOM_TYPE_IO_OBUF, 1653},
        {CDB_ATOM_TYPE_IOPLL_COMPENSATED, 49},
        {CDB_ATOM_TYPE_CLK_DELAY_CTRL, 1654},
        {CDB_ATOM_TYPE_HSSI_RX_PCS, 646},
        {CDB_ATOM_TYPE_HSSI_RX_PMA, 646},
        {CDB_ATOM_TYPE_HSSI_TX_PCS, 647},
        {CDB_ATOM_TYPE_HSSI_TX_PMA, 647},
        {cdb_hssi_atom_type_of_node_type(183), 3378},
        {CDB_ATOM_TYPE_HSSI_ATX_PLL, 1381},
    };
    for (const FDRGN_FIT_ATOMS run : {FDRGN_FIT_ATOMS::PERIPHERY, FDRGN_FIT_ATOMS::ALL}) {
        TWO_PARTITIONS d;
        std::vector<CDB_ATOM_NODE*> atoms;
        for (const auto& [type, element] : kinds)
            atoms.push_back(d.add(d.top, type, "atom_" + std::to_string(atoms.size())));
        std::string error;
        ASSERT_GT(
            fdrgn_fit_place({{&d.top, std::nullopt}, {&d.child, std::nullopt}}, die(), nullptr, error, run),
            0)
            << error;
        for (size_t i = 0; i < kinds.size(); ++i) {
            SCOPED_TRACE(atoms[i]->get_hpath());
            EXPECT_TRUE(fdrgn_fit_is_periphery(*atoms[i]));
            ASSERT_TRUE(atoms[i]->is_placed());
            EXPECT_EQ(site_of(atoms[i]).type, T(kinds[i].second));
            EXPECT_EQ(atoms[i]->get_location_element(), kinds[i].second);
        }
    }
}

// The engine's operations: each recorded by name; without a started engine placement and routing
// post their error and answer false; a set answer replaces the work; placement, routing, retiming and
// finalisation leave the timing netlist at their snapshot, failed or not, which the timing-netlist
// write records.
TEST(FdrgnEngine, OperationsAreRecordedAndMoveTheTimingNetlist) {
    fdrgn_reset_operations();
    fdrgn_shutdown_fitter();
    TDB_MANAGER::get()->reset_record();
    msg_clear_posted_messages();
    EXPECT_FALSE(fdrgn_place());
    EXPECT_FALSE(fdrgn_route());
    const std::vector<MSG_RECORD> posted = msg_posted_messages();
    ASSERT_EQ(posted.size(), 2U);
    EXPECT_EQ(posted[0].text,
              "The fitter engine has no design: it was not started on a facade with a netlist");
    EXPECT_EQ(TDB_MANAGER::get()->get_current_snapshot(), "routed");
    EXPECT_EQ(PCC_PERIPH_FLOW::plan(), std::make_pair(false, false));
    EXPECT_TRUE(PCC_PERIPH_FLOW::all_periphery_atoms_are_placed());

    fdrgn_set_operation_result(FDRGN_OP_ROUTE, true);
    EXPECT_TRUE(fdrgn_route());
    EXPECT_TRUE(fdrgn_write_out_tdb_netlist(false, true));
    EXPECT_TRUE(fdrgn_retime());
    EXPECT_TRUE(fdrgn_write_out_tdb_netlist(false, false));
    fdrgn_set_operation_result(FDRGN_OP_FINALIZE, false);
    EXPECT_FALSE(fdrgn_finalize());
    EXPECT_EQ(TDB_MANAGER::get()->get_current_snapshot(), "final");
    EXPECT_EQ(fdrgn_get_tdb_writes(), (std::vector<std::string>{"routed", "retimed"}));
    EXPECT_EQ(fdrgn_get_operations(),
              (std::vector<std::string>{"place", "route", "route", "write_out_tdb_netlist", "retime",
                                        "write_out_tdb_netlist", "finalize"}));

    bool commit = true, more = true;
    fdrgn_set_fixup_iterations({{true, true}});
    EXPECT_TRUE(fdrgn_bsyn_post_route_fixup_iter(true, false, &commit, &more));
    EXPECT_TRUE(commit && more);
    EXPECT_TRUE(fdrgn_bsyn_post_route_fixup_iter(false, false, &commit, &more));
    EXPECT_FALSE(commit || more);

    pcc_set_results({std::nullopt, std::make_pair(true, false), false, std::nullopt});
    EXPECT_EQ(PCC_PERIPH_FLOW::plan(), std::make_pair(true, false));
    EXPECT_FALSE(PCC_PERIPH_FLOW::drafton_init());
    EXPECT_TRUE(PCC_PERIPH_FLOW::pre_plan_drafton_flow());
    EXPECT_EQ(pcc_get_calls(), (std::vector<std::string>{"plan", "drafton_init", "pre_plan_drafton_flow"}));
    pcc_set_results({});
    fdrgn_reset_operations();
    TDB_MANAGER::get()->reset_record();
}

TEST(FdrgnEngine, StageObjectsAreSingletonsRecordingTheirCalls) {
    ffv_clear_calls();
    EXPECT_EQ(FITTER::FFV::PLACE_STAGE::get_instance(), FITTER::FFV::PLACE_STAGE::get_instance());
    FITTER::FFV::PLAN_PERIPH_PLACE_STAGE::get_instance()->initialize();
    FITTER::FFV::PLAN_PERIPH_PLACE_STAGE::get_instance()->collect_post_periph_plan_hints(false);
    FITTER::FFV::ROUTE_STAGE::get_instance()->finalize(true);
    FITTER::FFV::FINALIZE_STAGE::get_instance()->finalize(false);
    EXPECT_EQ(ffv_get_calls(), (std::vector<std::string>{"plan initialize", "plan hints 0",
                                                         "route finalize 1", "finalize finalize 0"}));
    ffv_clear_calls();
}

}  // namespace fdrgn_fit_test
