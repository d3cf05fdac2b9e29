// The bridge fixture's small die, free of GoogleTest so that fuzz targets build it too: LAB sites
// (element 226) at (0,0,0) LAB_X0_Y0_N0, (0,1,0) LAB_X0_Y1_N0, (1,0,0) LAB_X1_Y0_N0, (2,0,0) without
// intent instance and (3,0,0) excluded from the die's blocks (intent instance LAB_X3_Y0_N0), in location
// order 0..4. Every LAB has the BLC ports (element 282) of ports(), one routing element each. The chip's
// IHC port lists: LAB_X0_Y0_N0 type 1 i0.0, d[0], d[1], x, io, nowire (no such BLC port), type 2 o0.0,
// type 3 io; LAB_X0_Y1_N0 type 1 i0.0, type 2 o0.0; LAB_X1_Y0_N0 type 1 i0.0, d, type 2 o0.0. Edges:
// crf_wire -CRF-> port(0, i0.0); port(1, o0.0) -FCD-> port(0, d[0]); into port(0, d[1]) from crf_wire
// (CRF), fcd_wire (FCD) and crf_wire2 (CRF), in that order; port(0, o0.0) -BLC-> blc_wire -BLC-> port(2,
// i0.0). router is a router element (283).
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "devstore_dbcm.h"
#include "devstore_dygr.h"

namespace bsgi_small_die {

constexpr DEV_ELEMENT_ENUM k_lab = static_cast<DEV_ELEMENT_ENUM>(226);
constexpr DEV_ELEMENT_ENUM k_blc_port = static_cast<DEV_ELEMENT_ENUM>(282);
constexpr DEV_ELEMENT_ENUM k_wire = static_cast<DEV_ELEMENT_ENUM>(1931);
constexpr DEV_ELEMENT_ENUM k_router = static_cast<DEV_ELEMENT_ENUM>(283);

inline std::vector<std::pair<std::string, BLC_PORT_TYPE>> ports() {
    return {{"i0.0", BLC_PORT_TYPE_INPUT}, {"o0.0", BLC_PORT_TYPE_OUTPUT}, {"io", BLC_PORT_TYPE_BIDIR},
            {"d[0]", BLC_PORT_TYPE_INPUT}, {"d[1]", BLC_PORT_TYPE_INPUT},  {"d", BLC_PORT_TYPE_INPUT},
            {"x", BLC_PORT_TYPE_BIDIR},    {"x", BLC_PORT_TYPE_INPUT}};
}

struct SMALL_DIE {
    std::vector<std::vector<unsigned>> ports;  // [LAB location][port of ports()]
    unsigned crf_wire = 0, crf_wire2 = 0, fcd_wire = 0, blc_wire = 0, router = 0;
    // The gid of a LAB's port by name (the first of the name); DEV_ILLEGAL_GLOBAL_ID for another name.
    unsigned port(unsigned lab, const std::string& name) const {
        const auto names = bsgi_small_die::ports();
        for (size_t k = 0; k < names.size(); ++k)
            if (names[k].first == name)
                return ports[lab][k];
        return DEV_ILLEGAL_GLOBAL_ID;
    }
};

// Installs the small die as the die and its blocks in the chip; extra adds elements and edges first.
inline SMALL_DIE install(DYGR_DIE_INFO& die_info, DBCM_CHIP& chip,
                         const std::function<void(DYGR_DIE_BUILDER&, SMALL_DIE&)>& extra = nullptr) {
    SMALL_DIE die;
    DYGR_DIE_BUILDER builder(4, 2);
    builder.add_site(k_lab, 0, 0);
    builder.add_site(k_lab, 0, 1);
    builder.add_site(k_lab, 1, 0);
    builder.add_site(k_lab, 2, 0);
    builder.add_site(k_lab, 3, 0);
    builder.exclude_site(4);
    builder.add_blc_port_class(k_blc_port, k_lab, ports());
    for (unsigned lab = 0; lab < 5; ++lab)
        die.ports.push_back(builder.add_blc_ports(k_blc_port, lab));
    die.crf_wire = builder.add_routing_element(k_wire, 0, 0, "crf_wire");
    die.crf_wire2 = builder.add_routing_element(k_wire, 0, 0, "crf_wire2");
    die.fcd_wire = builder.add_routing_element(k_wire, 1, 0, "fcd_wire");
    die.blc_wire = builder.add_routing_element(k_wire, 1, 0, "blc_wire");
    die.router = builder.add_routing_element(k_router, 2, 1, "router");
    builder.add_fanout(die.crf_wire, die.port(0, "i0.0"), DYGR_SUBGRAPH_CRF);
    builder.add_fanout(die.port(1, "o0.0"), die.port(0, "d[0]"), DYGR_SUBGRAPH_FCD);
    builder.add_fanout(die.crf_wire, die.port(0, "d[1]"), DYGR_SUBGRAPH_CRF);
    builder.add_fanout(die.fcd_wire, die.port(0, "d[1]"), DYGR_SUBGRAPH_FCD);
    builder.add_fanout(die.crf_wire2, die.port(0, "d[1]"), DYGR_SUBGRAPH_CRF);
    builder.add_fanout(die.port(0, "o0.0"), die.blc_wire, DYGR_SUBGRAPH_BLC);
    builder.add_fanout(die.blc_wire, die.port(2, "i0.0"), DYGR_SUBGRAPH_BLC);
    if (extra)
        extra(builder, die);
    builder.install(die_info);

    DBCM_DEVICE* device = chip.get_device();
    device->add_intent_instance("LAB_X1_Y0_N0", "la_lab", 1, 0, 0);
    device->add_intent_instance("LAB_X3_Y0_N0", "la_lab", 3, 0, 0);
    const auto list_ports = [&chip](const std::string& instance, int type,
                                    std::initializer_list<const char*> names) {
        IHC_BLOCK& block = chip.get_impl()->add_instance(instance)->get_ihc_block();
        for (const char* name : names)
            block.add_port(type, name, type == 2 ? IHC_PORT::OUTPUT : IHC_PORT::INPUT);
    };
    list_ports("LAB_X0_Y0_N0", 1, {"i0.0", "d[0]", "d[1]", "x", "io", "nowire"});
    list_ports("LAB_X0_Y0_N0", 2, {"o0.0"});
    list_ports("LAB_X0_Y0_N0", 3, {"io"});
    list_ports("LAB_X0_Y1_N0", 1, {"i0.0"});
    list_ports("LAB_X0_Y1_N0", 2, {"o0.0"});
    list_ports("LAB_X1_Y0_N0", 1, {"i0.0", "d"});
    list_ports("LAB_X1_Y0_N0", 2, {"o0.0"});
    return die;
}

}  // namespace bsgi_small_die
