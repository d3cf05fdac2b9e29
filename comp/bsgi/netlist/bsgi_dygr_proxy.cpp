/*
 * Connects the GIDs of blocks and routing elements on the current die with block and port names
 * from the DBCM data, and traces CRF connections through the routing graph. The placement proxy
 * leads from a block's location to its GID, and a cached port map for each block pairs its port
 * names with GIDs. Instance ports are built from a GID, a text or a handle and find their GID
 * again through these maps. The tracers start from such a port. Die information and the DBCM chip
 * must be in place before a port map is built.
 */
#include "netlist/bsgi_dygr_proxy.h"

#include <algorithm>
#include <string_view>
#include <tuple>

#include "bsgi_assert.h"
#include "cmp_bsg.h"
#include "devstore_dbcm.h"
#include "devstore_ihc.h"
#include "fabric/bsgi_dbcm_importer.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_icd_block_instance.h"
#include "netlist/bsgi_port_text.h"
#include "store_cdb_atom.h"

namespace {

// Fetched anew on every call, so the answer follows whichever die is current. Both steps are
// asserted, which lets the callers here use the result without a null check.
const DYGR_DIE_INFO* get_dygr_die_info() {
    const DEV_DIE_INFO* die_info = bsgi_get_current_die_info();
    BSGI_ASSERT(die_info);
    const DYGR_DIE_INFO* dygr_die_info = die_info->get_dygr_die_info();
    BSGI_ASSERT(dygr_die_info);
    return dygr_die_info;
}

const DYGR_ROUTE_INFO* get_route_info() {
    return bsgi_dygr_get_route_info();
}

BSGI_DYGR_PLACEMENT_PROXY* placement_proxy() {
    return BSGI_DEV_PROXY::get_instance().get_placement_proxy();
}

BSGI_DYGR_ROUTE_PROXY* route_proxy() {
    return BSGI_DEV_PROXY::get_instance().get_route_proxy();
}

BSGI_RE_PORTMAP_CACHE* portmap_cache() {
    return BSGI_DEV_PROXY::get_instance().get_re_portmap_cache();
}

}  // namespace

// ---- the die ----

const DYGR_ROUTE_INFO* bsgi_dygr_get_route_info() {
    const DYGR_ROUTE_INFO* route_info = get_dygr_die_info()->get_route_info();
    BSGI_ASSERT(route_info);
    return route_info;
}

const DYGR_PLACE_INFO* bsgi_dygr_get_place_info() {
    const DYGR_PLACE_INFO* place_info = get_dygr_die_info()->get_place_info();
    BSGI_ASSERT(place_info);
    return place_info;
}

// ---- placement proxy ----

BSGI_DYGR_PLACEMENT_PROXY::BSGI_DYGR_PLACEMENT_PROXY() {
    const DYGR_PLACE_INFO* place_info = bsgi_dygr_get_place_info();
    for (const DYGR_PLACE_SITE& place_block : place_info->sites()) {
        // Excluded sites get no entry, so looking up such a location later does not find a GID
        // from this table.
        if (place_block.get_exclusion() != nullptr)
            continue;
        // The last field is 0 for every site. get_gid_of_intent builds its key with the same 0,
        // and the two must stay alike for look-ups to hit.
        const BSGI_PLACE_BLOCK_COORDINATE place_block_coordinate{place_block.x, place_block.y, place_block.z,
                                                                 0};
        // The key leaves out the block type, so two sites of different types at one x, y, z would
        // trip this.
        BSGI_ASSERT(m_coord_gid_map.find(place_block_coordinate) == m_coord_gid_map.end());
        const unsigned gid =
            place_info->get_gid(place_block.type, place_block.x, place_block.y, place_block.z);
        BSGI_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
        m_coord_gid_map.emplace(place_block_coordinate, gid);
    }
}

// Goes from the name to its symbol, to the intent instance, and from there to the GID at that
// location. A name without an intent instance, or a missing device, gives 0. The -1 in the last
// field of the fallback key keeps it apart from the keys of real locations, which have 0 there.
unsigned BSGI_DYGR_PLACEMENT_PROXY::get_gid_by_name(const std::string& name) {
    const BCM_SCOPED_SYMBOL symbol = dbcm_symbol(name);
    const DBCM_DEVICE* device = BSGI_DBCM_PROXY::get_instance().get_device();
    const DBCM_INTENT_INSTANCE* intent = device != nullptr ? device->get_intent_instance(symbol) : nullptr;
    if (intent != nullptr)
        return get_gid_of_intent(*intent);
    // A name the device does not place answers from the location of no block.
    return m_coord_gid_map.try_emplace(BSGI_PLACE_BLOCK_COORDINATE{-1, -1, -1, -1}, 0u).first->second;
}

unsigned BSGI_DYGR_PLACEMENT_PROXY::get_gid_of_intent(const DBCM_INTENT_INSTANCE& intent) {
    const BSGI_PLACE_BLOCK_COORDINATE location{intent.get_x(), intent.get_y(), intent.get_z(), 0};
    // A location not yet in the map is added with GID 0 and found again next time. Because of this
    // insertion the method cannot be const.
    return m_coord_gid_map.try_emplace(location, 0u).first->second;
}

namespace {

// The place block of a block GID after the checks every intent-instance query makes; null when the GID
// names no place block.
const DYGR_PLACE_SITE* checked_place_block(unsigned gid) {
    // The GID must belong to a block. An illegal GID or a router's GID is a caller's mistake and
    // asserts, while a GID without a place block is an ordinary null.
    BSGI_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
    const DYGR_DIE_INFO* dygr_die_info = get_dygr_die_info();
    BSGI_ASSERT(!(dygr_die_info->is_router_id(gid)));
    const DYGR_PLACE_INFO* place_info = dygr_die_info->get_place_info();
    BSGI_ASSERT(place_info);
    return place_info->get_place_block(gid);
}

}  // namespace

const DBCM_INTENT_INSTANCE* BSGI_DYGR_PLACEMENT_PROXY::get_intent_instance(unsigned gid) const {
    const DYGR_PLACE_SITE* place_block = checked_place_block(gid);
    const DBCM_DEVICE* device = BSGI_DBCM_PROXY::get_instance().get_device();
    // The device is checked as well as the block, so callers see a missing device and an unplaced
    // GID as the same null.
    if (place_block == nullptr || device == nullptr)
        return nullptr;
    return device->get_intent_instance(place_block->x, place_block->y, place_block->z);
}

// Makes the same checks as get_intent_instance but answers yes or no, so a router's GID asserts
// here too.
bool BSGI_DYGR_PLACEMENT_PROXY::has_intent_instance(unsigned gid) const {
    const DYGR_PLACE_SITE* place_block = checked_place_block(gid);
    const DBCM_DEVICE* device = BSGI_DBCM_PROXY::get_instance().get_device();
    return place_block != nullptr && device != nullptr &&
           device->instance_exists(place_block->x, place_block->y, place_block->z);
}

// A block without an intent instance has an empty name, and the block and port classes below carry
// that empty name on.
std::string bsgi_dygr_get_block_name(const BSGI_DYGR_PLACEMENT_PROXY* proxy, unsigned gid) {
    const DBCM_INTENT_INSTANCE* intent = proxy->get_intent_instance(gid);
    return intent != nullptr ? intent->get_name().str() : std::string();
}

// ---- route proxy ----

unsigned BSGI_DYGR_ROUTE_PROXY::get_block_gid(unsigned re_gid) const {
    // Only a top-level BLC port can be led back to a block this way; callers test for it first or
    // accept the assertion.
    BSGI_ASSERT(get_route_info()->is_top_level_blc_port(re_gid));
    const DYGR_DIE_INFO* dygr_die_info = get_dygr_die_info();
    const DYGR_ROUTE_INFO* route_info = dygr_die_info->get_route_info();
    const DYGR_ROUTE_ELEMENT* re = route_info->get_route_element(re_gid);
    BSGI_ASSERT(re != NULL);
    const int x = re->get_x();
    const int y = re->get_y();
    const int z = re->get_z();
    const int index = re->get_index();
    const DEV_ELEMENT_ENUM element = re->get_element_enum();
    DEV_ELEMENT_ENUM block_type = DEV_ELEMENT_INVALID;
    std::string port_name;
    // The port's element and index determine which type of block it sits on. That type, together
    // with the port's own x, y, z, identifies the block. The port name is filled by the same call
    // but not needed here.
    const bool success = route_info->get_blc_port_info(element, index, &block_type, &port_name);
    BSGI_ASSERT(success);
    const DYGR_PLACE_INFO* place_info = dygr_die_info->get_place_info();
    BSGI_ASSERT(place_info);
    return place_info->get_gid(block_type, x, y, z);
}

// Answers with a marker text instead of asserting, because get_port_name puts the result into its
// error message and has to get that far for a GID that is no port.
std::string bsgi_dygr_get_blc_port_name(const BSGI_DYGR_ROUTE_PROXY*, unsigned re_gid) {
    const DYGR_ROUTE_INFO* route_info = get_route_info();
    const DYGR_ROUTE_ELEMENT* re = route_info->get_route_element(re_gid);
    DEV_ELEMENT_ENUM block_type = DEV_ELEMENT_INVALID;
    std::string port_name;
    if (re == nullptr ||
        !route_info->get_blc_port_info(re->get_element_enum(), re->get_index(), &block_type, &port_name))
        return "(NOT_A_BLC_PORT)";
    return port_name;
}

unsigned bsgi_dygr_get_block_port_gid(const BSGI_DYGR_ROUTE_PROXY*, unsigned block_gid,
                                      const std::string& port_name, BLC_PORT_TYPE type) {
    const DYGR_ROUTE_INFO* route_info = get_route_info();
    unsigned gid = route_info->get_block_icd_port_gid(block_gid, port_name, type);
    // The given type is tried first, then the three types in this order until one answers. For an
    // output port asked for as an input, the input and bidirectional look-ups fail, input is tried
    // once more, and output finds it. If none answers, the illegal GID is returned.
    for (BLC_PORT_TYPE other : {BLC_PORT_TYPE_BIDIR, BLC_PORT_TYPE_INPUT, BLC_PORT_TYPE_OUTPUT}) {
        if (gid != DEV_ILLEGAL_GLOBAL_ID)
            break;
        gid = route_info->get_block_icd_port_gid(block_gid, port_name, other);
    }
    return gid;
}

void bsgi_dygr_get_fanin_gids(const BSGI_DYGR_ROUTE_PROXY*, unsigned gid, std::vector<uint32_t>& fanins) {
    // Cleared before the check, so an illegal GID gives an empty list and not the previous
    // contents.
    fanins.clear();
    if (gid == DEV_ILLEGAL_GLOBAL_ID)
        return;
    const DYGR_ROUTE_INFO* route_info = get_route_info();
    fanins.assign(route_info->begin_fanin_gids(gid), route_info->end_fanin_gids(gid));
}

void bsgi_dygr_get_fanout_gids(const BSGI_DYGR_ROUTE_PROXY*, unsigned gid, std::vector<uint32_t>& fanouts) {
    fanouts.clear();
    if (gid == DEV_ILLEGAL_GLOBAL_ID)
        return;
    // The GIDs are copied into the caller's vector, which can be reused from call to call without
    // holding on to the graph's own storage.
    const DYGR_ROUTE_INFO* route_info = get_route_info();
    fanouts.assign(route_info->begin_fanout_gids(gid), route_info->end_fanout_gids(gid));
}

void bsgi_dygr_filter_fanin_by_graph_type(const BSGI_DYGR_ROUTE_PROXY*, unsigned gid,
                                          const std::vector<uint32_t>& fanins, DYGR_GRAPH_TYPE type,
                                          std::vector<uint32_t>& filtered) {
    // Cleared before the input is read, so the filtered vector must not be the same object as the
    // fanins.
    filtered.clear();
    const DYGR_ROUTE_INFO* route_info = get_route_info();
    // An edge is named by its driving end first. For a fanin that is the neighbour, followed by
    // gid.
    for (uint32_t fanin : fanins)
        if (route_info->get_top_level_graph_from_edge(fanin, gid, static_cast<DEV_ELEMENT_ENUM>(0)) == type)
            filtered.push_back(fanin);
}

void bsgi_dygr_filter_fanout_by_graph_type(const BSGI_DYGR_ROUTE_PROXY*, unsigned gid,
                                           const std::vector<uint32_t>& fanouts, DYGR_GRAPH_TYPE type,
                                           std::vector<uint32_t>& filtered) {
    filtered.clear();
    const DYGR_ROUTE_INFO* route_info = get_route_info();
    // Here gid is the driving end, so the two arguments are the other way round than for fanins.
    for (uint32_t fanout : fanouts)
        if (route_info->get_top_level_graph_from_edge(gid, fanout, static_cast<DEV_ELEMENT_ENUM>(0)) == type)
            filtered.push_back(fanout);
}

namespace {

void block_ports_with_fanin(const BSGI_DYGR_ROUTE_PROXY*, const std::string& block_name, DYGR_GRAPH_TYPE type,
                            std::vector<uint32_t>& ports) {
    ports.clear();
    // A block name the CDB block mapper has in its index gets an empty list, without building a
    // port map.
    if (BSGI_CDB_BLOCK_MAPPER::get_instance()->in_block_name_index(block_name))
        return;
    ports = portmap_cache()
                ->get_port_map(placement_proxy()->get_gid_by_name(block_name))
                .get_ports_with_fanin(type);
}

}  // namespace

void bsgi_dygr_get_block_ports_with_crf_fanin(const BSGI_DYGR_ROUTE_PROXY* proxy,
                                              const std::string& block_name, std::vector<uint32_t>& ports) {
    // CRF and FCD are the two graph types get_ports_with_fanin accepts; another type would assert
    // there.
    block_ports_with_fanin(proxy, block_name, DYGR_SUBGRAPH_CRF, ports);
}

void bsgi_dygr_get_block_ports_with_fcd_fanin(const BSGI_DYGR_ROUTE_PROXY* proxy,
                                              const std::string& block_name, std::vector<uint32_t>& ports) {
    block_ports_with_fanin(proxy, block_name, DYGR_SUBGRAPH_FCD, ports);
}

// ---- port maps ----

BSGI_DBCM_RE_GID_PORT_MAP::BSGI_DBCM_RE_GID_PORT_MAP(unsigned block_gid)
    : m_route_proxy(route_proxy()),
      m_block_gid(block_gid),
      m_block_name(bsgi_dygr_get_block_name(placement_proxy(), block_gid)) {
    // The map is filled from the ports of the chip's instance, found by the block's name, while
    // the GIDs come from the routing graph. Both maps stay as built here, so a later change on
    // either side does not reach them.
    const DBCM_CHIP* chip = BSGI_DBCM_PROXY::get_instance().get_chip();
    const DBCM_INSTANCE* instance = chip->get_instance(BCM_SCOPED_SYMBOL(dbcm_symbol(m_block_name)));
    // A block the chip has no instance of lists no ports.
    if (instance == nullptr)
        return;
    const IHC_BLOCK& ihc_block = instance->get_ihc_block();
    // The port classes run up to and including the last one, whereas the ids within a class stop
    // before the end id. The class number is also passed on as the BLC port type.
    for (int type = IHC_BLOCK::FIRST_PORT_CLASS; type <= IHC_BLOCK::LAST_PORT_CLASS; ++type) {
        for (int id = ihc_block.begin_port_id(type); id != ihc_block.end_port_id(type); ++id) {
            const IHC_PORT* port = ihc_block.get_port_from_id(id);
            const std::string& name = port->get_name();
            const unsigned gid = bsgi_dygr_get_block_port_gid(m_route_proxy, block_gid, name,
                                                              static_cast<BLC_PORT_TYPE>(type));
            // A port without a GID is recorded by name alone. If two names lead to the same GID,
            // both can be looked up, but the GID answers with the later one.
            if (gid != DEV_ILLEGAL_GLOBAL_ID)
                m_gid_port_name_map[gid] = name;
            m_port_name_gid_map[name] = gid;
        }
    }
}

// A name that is not listed and a listed port without a GID give the same illegal GID.
unsigned BSGI_DBCM_RE_GID_PORT_MAP::lookup_gid(const std::string& port_name) const {
    auto it = m_port_name_gid_map.find(port_name);
    return it != m_port_name_gid_map.end() ? it->second : DEV_ILLEGAL_GLOBAL_ID;
}

// A GID outside the map is an internal error and does not return. The text is assembled with care
// for odd GIDs: building a block instance from a router's GID would trip the assertion in
// checked_place_block before the message was out.
std::string BSGI_DBCM_RE_GID_PORT_MAP::get_port_name(unsigned gid) const {
    auto it = m_gid_port_name_map.find(gid);
    if (it != m_gid_port_name_map.end())
        return it->second;
    // A router names no block.
    const std::string uid = get_dygr_die_info()->is_router_id(gid) ? BSGI_ICD_BLOCK_INSTANCE().get_name()
                                                                   : BSGI_ICD_BLOCK_INSTANCE(gid).get_name();
    const std::string text = "gid:" + std::to_string(gid) + " " + get_route_info()->gid_to_string(gid) +
                             " BLC:" + bsgi_dygr_get_blc_port_name(m_route_proxy, gid) + " uid:" + uid +
                             " is not in the ihc port list.  Your IHC port list is out of "
                             "sync with the BLC port list!";
    BSGI_INTERNAL_ERROR(text.c_str());
}

const std::vector<uint32_t>& BSGI_DBCM_RE_GID_PORT_MAP::get_ports_with_fanin(DYGR_GRAPH_TYPE type) const {
    // The choice falls to the FCD list for anything that is not CRF; the assertion after it
    // rejects the remaining types.
    FANIN_PORTS& ports = type == DYGR_SUBGRAPH_CRF ? m_crf_fanin_ports : m_fcd_fanin_ports;
    BSGI_ASSERT(type == DYGR_SUBGRAPH_CRF || type == DYGR_SUBGRAPH_FCD);
    // The flag marks the search as done, not the size of the list, since a block may well have no
    // such ports. The search thus runs at most once for each type, and the reference stays valid
    // as long as the map.
    if (ports.found)
        return ports.gids;
    const DYGR_ROUTE_INFO* route_info = get_route_info();
    for (const auto& entry : m_gid_port_name_map) {
        const unsigned gid = entry.first;
        for (auto fanin = route_info->begin_fanin_gids(gid); fanin != route_info->end_fanin_gids(gid);
             ++fanin)
            if (route_info->get_top_level_graph_from_edge(*fanin, gid, static_cast<DEV_ELEMENT_ENUM>(0)) ==
                type) {
                ports.gids.push_back(gid);
                // One matching fanin is enough; leaving the loop keeps a port from being listed
                // once for every matching fanin.
                break;
            }
    }
    ports.found = true;
    return ports.gids;
}

// Lists GIDs of the ports that have one. For three ports, one of them without a GID and the others
// with different ones, this gives two entries and get_all_port_names three.
void BSGI_DBCM_RE_GID_PORT_MAP::get_all_gids(std::vector<uint32_t>& gids) const {
    gids.clear();
    gids.reserve(m_gid_port_name_map.size());
    for (const auto& entry : m_gid_port_name_map)
        gids.push_back(entry.first);
}

// Includes the names whose GID is illegal, so the result cannot be paired by position with
// get_all_gids.
void BSGI_DBCM_RE_GID_PORT_MAP::get_all_port_names(std::vector<std::string>& names) const {
    names.clear();
    names.reserve(m_port_name_gid_map.size());
    for (const auto& entry : m_port_name_gid_map)
        names.push_back(entry.first);
}

// The cache owns the maps; references handed out by get_port_map end here.
BSGI_RE_PORTMAP_CACHE::~BSGI_RE_PORTMAP_CACHE() {
    for (auto& entry : m_block_gid_portmap_map)
        delete entry.second;
}

const BSGI_DBCM_RE_GID_PORT_MAP& BSGI_RE_PORTMAP_CACHE::get_port_map(unsigned block_gid) {
    // The maps came from the bridge's configuration-bit data: its manager must still be there.
    BSGI_DBCM_PROXY::get_instance().get_chip();
    auto it = m_block_gid_portmap_map.find(block_gid);
    // Built on first use. Each map is an object of its own on the heap, so a reference already
    // handed out is not disturbed when more blocks are added.
    if (it == m_block_gid_portmap_map.end())
        it = m_block_gid_portmap_map.emplace(block_gid, new BSGI_DBCM_RE_GID_PORT_MAP(block_gid)).first;
    if (it->second == nullptr)
        BSGI_INTERNAL_ERROR("m_block_gid_portmap_map[block_gid]");
    return *it->second;
}

const BSGI_DBCM_RE_GID_PORT_MAP& BSGI_RE_PORTMAP_CACHE::get_port_map_by_name(const std::string& block_name) {
    return get_port_map(placement_proxy()->get_gid_by_name(block_name));
}

// The GID must be a top-level BLC port, as get_block_gid asserts it.
bool bsgi_dygr_is_dbcm_port_gid(unsigned re_gid) {
    BSGI_ASSERT(re_gid != DEV_ILLEGAL_GLOBAL_ID);
    const unsigned block_gid = route_proxy()->get_block_gid(re_gid);
    BSGI_ASSERT(block_gid != DEV_ILLEGAL_GLOBAL_ID);
    // Checked before the port map is asked for, so a block without an intent instance gives false
    // and has no map built for it.
    if (placement_proxy()->has_intent_instance(block_gid))
        return portmap_cache()->get_port_map(block_gid).has_gid(re_gid);
    // The warning appears once in the life of the process, for the first such block; later blocks
    // return false silently.
    static bool s_warned = false;
    if (!s_warned) {
        s_warned = true;
        const std::string text =
            "The block '" + bsgi_get_current_die_info()->location_index_to_string(block_gid) +
            "' with GID '" + std::to_string(block_gid) + "' is missing DBCM intent instance!" +
            "The missing DBCM intent instance might cause bcm_sim failures!";
        bsgi_debug_printf(2, "%s", text.c_str());
    }
    return false;
}

std::string bsgi_dygr_get_port_map_name(const BSGI_ICD_INSTANCE_PORT& port) {
    // The port is turned into its GID and back into the name the map lists. The result can differ
    // from to_string: a port "clk" with index 0 may be listed simply as "clk".
    return portmap_cache()->get_port_map_by_name(port.get_block_name()).get_port_name(port.get_re_gid());
}

// ---- block instances and instance ports ----

BSGI_ICD_BLOCK_INSTANCE::BSGI_ICD_BLOCK_INSTANCE(unsigned gid) {
    // Accepts the GID of a block or of one of its ports; a port's GID is first replaced by its
    // block's.
    if (get_route_info()->is_top_level_blc_port(gid))
        gid = route_proxy()->get_block_gid(gid);
    m_uid = bsgi_dygr_get_block_name(placement_proxy(), gid);
}

BSGI_ICD_BLOCK_INSTANCE::BSGI_ICD_BLOCK_INSTANCE(const CDB_ATOM_NODE* atom) {
    // An atom's location index is used directly as a block GID, so unlike in the constructor above
    // no port is converted.
    const unsigned gid = atom->get_location_index();
    BSGI_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
    m_uid = bsgi_dygr_get_block_name(placement_proxy(), gid);
}

BSGI_ICD_INSTANCE_PORT::BSGI_ICD_INSTANCE_PORT(uint32_t re_gid) {
    BSGI_ASSERT(re_gid != DEV_ILLEGAL_GLOBAL_ID);
    // A GID that is no top-level BLC port is taken to be the block itself.
    const unsigned block_gid =
        get_route_info()->is_top_level_blc_port(re_gid) ? route_proxy()->get_block_gid(re_gid) : re_gid;
    BSGI_DYGR_PLACEMENT_PROXY* placement = placement_proxy();
    // The intent instance found by place gives the name and the port map's block without a look-up by name.
    const DBCM_INTENT_INSTANCE* intent = placement->get_intent_instance(block_gid);
    if (intent != nullptr)
        m_block_name = intent->get_name().str();
    const unsigned map_gid =
        intent != nullptr ? placement->get_gid_of_intent(*intent) : placement->get_gid_by_name(m_block_name);
    // The listed name, index included, is split into the port name and bus indices. A GID the
    // block's map does not list ends in the internal error of get_port_name.
    bsgi_parse_port_text(portmap_cache()->get_port_map(map_gid).get_port_name(re_gid), m_port_name,
                         m_bus_indices);
}

// Looks the port up by block name and indexed name, so it works for ports built from a text or
// handle as well as from a GID. The index list must hold at least one entry.
unsigned BSGI_ICD_INSTANCE_PORT::get_re_gid() const {
    const std::string key = get_indexed_name();
    const BSGI_DBCM_RE_GID_PORT_MAP& port_map =
        portmap_cache()->get_port_map(placement_proxy()->get_gid_by_name(m_block_name));
    const unsigned gid = port_map.lookup_gid(key);
    // Single-bit ports may be listed without an index. With "clk" and index 0 the first look-up is
    // for "clk[0]" and the second for "clk"; a port with index 3 gets no second try.
    if (gid == DEV_ILLEGAL_GLOBAL_ID && m_bus_indices[0] == 0)
        return port_map.lookup_gid(m_port_name);
    return gid;
}

// The type is empty both without a device and for a name the device does not know.
std::string BSGI_ICD_BLOCK_INSTANCE::get_block_type() const {
    const DBCM_DEVICE* device = BSGI_DBCM_PROXY::get_instance().get_device();
    const DBCM_INTENT_INSTANCE* instance =
        device != nullptr ? device->get_intent_instance(dbcm_symbol(m_uid)) : nullptr;
    return instance != nullptr ? instance->get_type().str() : std::string();
}

bool BSGI_ICD_BLOCK_INSTANCE::exists_in_dbcm() const {
    const DBCM_DEVICE* device = BSGI_DBCM_PROXY::get_instance().get_device();
    return device != nullptr && device->instance_exists(dbcm_symbol(m_uid));
}

bool BSGI_ICD_BLOCK_INSTANCE::is_valid_dbcm_block() const {
    const KSYM name = dbcm_symbol(m_uid);
    // A name with no symbol is turned away before the device is queried.
    if (!name)
        return false;
    const DBCM_DEVICE* device = BSGI_DBCM_PROXY::get_instance().get_device();
    // Stricter than exists_in_dbcm: the instance must also be flagged in the device.
    return device != nullptr && device->instance_exists(name) && device->is_flagged_instance(name);
}

BSGI_ICD_INSTANCE_PORT::BSGI_ICD_INSTANCE_PORT(const std::string& text) {
    // Splits at the first colon, so a block name cannot contain one. "blk:d[3]" has it at position
    // 3, giving block "blk" and parsing the port from position 4.
    const size_t colon_pos = text.find(':');
    BSGI_ASSERT(colon_pos != std::string::npos);
    m_block_name = text.substr(0, colon_pos);
    bsgi_parse_port_text(text, colon_pos + 1, m_port_name, m_bus_indices);
}

BSGI_ICD_INSTANCE_PORT::BSGI_ICD_INSTANCE_PORT(uint64_t dbcm_port_handle) {
    const DBCM_DEVICE* device = BSGI_DBCM_PROXY::get_instance().get_device();
    BSGI_ASSERT(device);
    // Handles past the device's int range name no port.
    const DBCM_PORT_HANDLE port{
        dbcm_port_handle <= static_cast<uint64_t>(INT32_MAX) ? static_cast<int>(dbcm_port_handle) : -1};
    const std::string port_text = device->get_port_name(port);
    const DBCM_TREE::NODE index = device->get_port_tree_index(port);
    // An index of -1 means the port has no node in the tree; the block name then stays empty.
    if (index != -1)
        m_block_name = device->get_tree().get_path(index);
    m_port_name.clear();
    bsgi_parse_port_text(port_text, m_port_name, m_bus_indices);
}

// This spelling is the key for port map look-ups and must match the names listed there. Port "d"
// with index 3 gives "d[3]", and with 3 and 1 gives "d[3][1]"; further indices are not written.
std::string BSGI_ICD_INSTANCE_PORT::get_indexed_name() const {
    std::string text = m_port_name + "[" + std::to_string(m_bus_indices[0]) + "]";
    if (m_bus_indices.size() > 1)
        text += "[" + std::to_string(m_bus_indices[1]) + "]";
    return text;
}

// The text can be given back to the constructor that takes one. The index is always spelled out,
// so a port with index 0 comes out as "blk:d[0]".
std::string BSGI_ICD_INSTANCE_PORT::to_string() const {
    return m_block_name + ":" + get_indexed_name();
}

// Null when the netlist has no such block; otherwise the answer of the node's own look-up.
BSG_PORT* BSGI_ICD_INSTANCE_PORT::lookup_bsg_port(const BSG_NETLIST* netlist) const {
    const BSG_NODE* node = netlist->lookup_node(m_block_name);
    if (node == nullptr)
        return nullptr;
    return node->lookup_port(m_port_name, m_bus_indices);
}

// Does the look-up straight from the text, without building an instance port. The views point into
// the text, so no copies of the block or bare port name are made.
BSG_PORT* BSGI_ICD_INSTANCE_PORT::lookup_bsg_port(const BSG_NETLIST* netlist, const std::string& text) {
    const size_t colon = text.find(':');
    BSGI_ASSERT(colon != std::string::npos);
    const BSG_NODE* node = netlist->lookup_node(std::string_view(text).substr(0, colon));
    if (node == nullptr)
        return nullptr;
    // A bare name (no bus index, no negative mark) names index 0 and is looked up in place.
    const std::string_view port_text = std::string_view(text).substr(colon + 1);
    if (std::none_of(port_text.begin(), port_text.end(), [](char c) { return c == '[' || c == '('; }))
        return node->lookup_port(port_text, {0});
    // Kept per thread so that repeated look-ups reuse the buffers instead of allocating. The
    // indices therefore still hold the last call's values and must be cleared before parsing.
    thread_local std::string port_name;
    thread_local std::vector<int> bus_indices;
    bus_indices.clear();
    bsgi_parse_port_text(text, colon + 1, port_name, bus_indices);
    return node->lookup_port(port_name, bus_indices);
}

bool BSGI_ICD_INSTANCE_PORT::operator<(const BSGI_ICD_INSTANCE_PORT& other) const {
    // Bus indices weigh most, then the port name, and the block last, so ports of one block are
    // not neighbours in a sorted set: "b:x[0]" comes before "a:a[1]".
    return std::tie(m_bus_indices, m_port_name, m_block_name) <
           std::tie(other.m_bus_indices, other.m_port_name, other.m_block_name);
}

// ---- CRF tracers ----

namespace {

// One walk of a tracer: the recursion of trace_port and trace_wire unrolled onto a stack. A GID is
// taken up when it is popped, so neighbours are followed one after another, each to its end, in the
// routing graph's order.
template <class TRACER>
void bsgi_crf_walk(TRACER& tracer, unsigned start_gid, bool start_as_wire, bool source) {
    const DYGR_ROUTE_INFO* route_info = get_route_info();
    const BSGI_DYGR_ROUTE_PROXY* proxy = route_proxy();
    const BSGI_DYGR_PLACEMENT_PROXY* placement = placement_proxy();
    // The flag makes a GID count as a wire without asking the graph. Without it, the GID's own
    // kind decides when it is popped.
    struct STEP {
        unsigned gid;
        bool as_wire;
    };
    std::vector<STEP> stack{{start_gid, start_as_wire}};
    std::vector<uint32_t> neighbours;
    std::vector<STEP> next;
    // Gives the graph of the edge between a GID and its neighbour with the driving end first: the
    // neighbour when walking to sources, the GID when walking to destinations.
    const auto graph_of = [&](unsigned gid, unsigned neighbour) {
        return source ? route_info->get_top_level_graph_from_edge(neighbour, gid,
                                                                  static_cast<DEV_ELEMENT_ENUM>(0))
                      : route_info->get_top_level_graph_from_edge(gid, neighbour,
                                                                  static_cast<DEV_ELEMENT_ENUM>(0));
    };
    while (!stack.empty()) {
        const STEP step = stack.back();
        stack.pop_back();
        const unsigned gid = step.gid;
        const bool is_port = route_info->is_top_level_blc_port(gid);
        next.clear();
        if (step.as_wire || !is_port) {
            // A wire: only its BLC edges are followed.
            if (!tracer.m_visited_wire_gids.insert(gid).second)
                continue;
            if (source)
                bsgi_dygr_get_fanin_gids(proxy, gid, neighbours);
            else
                bsgi_dygr_get_fanout_gids(proxy, gid, neighbours);
            for (uint32_t neighbour : neighbours)
                if (graph_of(gid, neighbour) == DYGR_SUBGRAPH_BLC)
                    next.push_back({neighbour, !route_info->is_top_level_blc_port(neighbour)});
        } else {
            // The port's block and its intent instance, found once for the check and the block's name.
            const DBCM_INTENT_INSTANCE* intent = placement->get_intent_instance(proxy->get_block_gid(gid));
            if (source) {
                // A source walk stops at a block without an intent instance, before the port is
                // marked or its block recorded. A destination walk goes on through such a block
                // under an empty name.
                if (intent == nullptr) {
                    static bool s_warned = false;
                    if (!s_warned) {
                        s_warned = true;
                        bsgi_debug_printf(
                            2, "Stopping DYGR CRF tracing at block %s (%u) due to missing DBCM information!",
                            bsgi_get_current_die_info()->location_index_to_string(gid).c_str(), gid);
                    }
                    continue;
                }
            }
            if (!tracer.m_visited_port_gids.insert(gid).second)
                continue;
            // Built from the name already at hand, which spares a second search by GID.
            const BSGI_ICD_BLOCK_INSTANCE block(intent != nullptr ? intent->get_name().str() : std::string());
            tracer.m_block_names.insert(block.get_name());
            tracer.m_blocks.insert(block);
            // Keeps the first block reached whose name differs from the start block's; later ones
            // leave it alone.
            if (tracer.m_first_other_block.is_null() && block.get_name() != tracer.m_start_block.get_name())
                tracer.m_first_other_block = block;
            if (source)
                bsgi_dygr_get_fanin_gids(proxy, gid, neighbours);
            else
                bsgi_dygr_get_fanout_gids(proxy, gid, neighbours);
            // A CRF edge records the port being visited, not the neighbour, and is not followed,
            // so the walk ends there. Neighbours over other edges are all followed, while a wire
            // follows BLC edges alone.
            for (uint32_t neighbour : neighbours) {
                if (graph_of(gid, neighbour) == DYGR_SUBGRAPH_CRF)
                    tracer.m_crf_port_gids.insert(gid);
                else
                    next.push_back({neighbour, false});
            }
        }
        // Pushed in reverse because the stack pops from the back. For neighbours 7 and 8 it
        // receives 8, then 7, so 7 is taken first and everything behind it is finished before 8.
        stack.insert(stack.end(), next.rbegin(), next.rend());
    }
}

}  // namespace

BSGI_DYGR_CRF_SRC_TRACER::BSGI_DYGR_CRF_SRC_TRACER(const BSGI_ICD_INSTANCE_PORT& port)
    : m_start_block(port.get_block_name()) {
    // The walk compares blocks with m_start_block, which therefore has to be set in the
    // initialiser list before this call.
    trace_port(port.get_re_gid());
}

void BSGI_DYGR_CRF_SRC_TRACER::trace_port(unsigned gid) {
    // Results add up over calls on one tracer: GIDs visited by an earlier trace are not walked
    // again.
    bsgi_crf_walk(*this, gid, false, true);
}

void BSGI_DYGR_CRF_SRC_TRACER::trace_wire(unsigned gid) {
    const DYGR_ROUTE_INFO* route_info = get_route_info();
    // A port started as a wire would have its edges outside BLC ignored and its block left out, so
    // ports are refused here.
    BSGI_ASSERT(!route_info->is_top_level_blc_port(gid));
    bsgi_crf_walk(*this, gid, true, true);
}

BSGI_DYGR_CRF_DEST_TRACER::BSGI_DYGR_CRF_DEST_TRACER(const BSGI_ICD_INSTANCE_PORT& port)
    : m_start_block(port.get_block_name()) {
    trace_port(port.get_re_gid());
}

void BSGI_DYGR_CRF_DEST_TRACER::trace_port(unsigned gid) {
    // The last argument selects fanouts instead of fanins; otherwise the walk is the one the
    // source tracer uses.
    bsgi_crf_walk(*this, gid, false, false);
}

void BSGI_DYGR_CRF_DEST_TRACER::trace_wire(unsigned gid) {
    const DYGR_ROUTE_INFO* route_info = get_route_info();
    BSGI_ASSERT(!route_info->is_top_level_blc_port(gid));
    bsgi_crf_walk(*this, gid, true, false);
}

namespace {
// The innermost open scope of this thread; null means traces are not kept.
thread_local BSGI_CRF_SRC_TRACE_SCOPE* t_crf_src_trace_scope = nullptr;
}  // namespace

// Scopes nest by remembering the one they replace. They must end in reverse order and on the
// thread that opened them, or the restored pointer would be wrong.
BSGI_CRF_SRC_TRACE_SCOPE::BSGI_CRF_SRC_TRACE_SCOPE() : m_outer(t_crf_src_trace_scope) {
    t_crf_src_trace_scope = this;
}

BSGI_CRF_SRC_TRACE_SCOPE::~BSGI_CRF_SRC_TRACE_SCOPE() {
    t_crf_src_trace_scope = m_outer;
}

// Within a scope, a GID is traced once and later calls share that result. The innermost scope
// alone is searched, so a trace kept by an outer one is computed again. The shared pointer lets a
// result outlive its scope.
std::shared_ptr<const BSGI_DYGR_CRF_SRC_TRACER> bsgi_crf_src_trace(uint32_t gid) {
    BSGI_CRF_SRC_TRACE_SCOPE* scope = t_crf_src_trace_scope;
    if (scope != nullptr) {
        auto kept = scope->m_traces.find(gid);
        if (kept != scope->m_traces.end())
            return kept->second;
    }
    // Without a scope every call walks the graph afresh. The trace is stored after it is complete,
    // so one that throws leaves nothing behind.
    auto trace = std::make_shared<const BSGI_DYGR_CRF_SRC_TRACER>(BSGI_ICD_INSTANCE_PORT(gid));
    if (scope != nullptr)
        scope->m_traces.emplace(gid, trace);
    return trace;
}
