/*
 * Works out which device blocks a placed design uses. The mapper starts from the blocks the flow
 * tracker enables, adds the blocks that hold atoms and belong to a flow, and then follows either
 * connected atom ports or the routing networks to further blocks. These passes share the mapped
 * set, the block name index and the atom-to-block map, and the atom pass has to run first because
 * the port passes start from the atoms of mapped blocks. Callers who want a reason instead of an
 * internal error go through bsgi_map_used_blocks, which checks the preconditions before it makes
 * the mapper. The dumps at the end print the atom-to-block map and the routing forests without a
 * mapper.
 */
#include "netlist/bsgi_cdb_block_mapper.h"

#include <algorithm>
#include <iostream>
#include <unordered_set>

#include "bsgi_assert.h"
#include "bsgi_block_mapper_sys.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_debug_exports_sys.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "core_cfg_ini.h"
#include "core_kgl.h"
#include "devstore_dbcm.h"
#include "devstore_dygr.h"
#include "fabric/bsgi_dbcm_importer.h"
#include "fabric/bsgi_routing_processor.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_dygr_proxy.h"
#include "netlist/bsgi_re_network_proxy.h"
#include "netlist/bsgi_u2b2_portmap.h"
#include "store_cdb_atom.h"
#include "store_cut_dev.h"
#include "store_u2b2_cdb.h"

namespace {

// The element kind bsgi_cdb_trace_single_fanin_chain looks for: a chain counts once it has passed
// through this kind and come out at an element of another kind.
constexpr DEV_ELEMENT_ENUM k_chain_element = static_cast<DEV_ELEMENT_ENUM>(266);
// A reached block of this type that is in no flow is passed over, without keeping the port's other
// blocks from being added.
constexpr const char* k_filler_type = "cc_dcm_io_filler_1lab";

BSGI_FLOW_TRACKER& tracker() {
    return BSGI_FLOW_TRACKER::get_instance();
}

const U2B2_PORT_MAP_DB* port_map_db() {
    return BSGI_U2B_PORTMAP_SINGLETON::get_instance().get_port_map_db();
}

// The DBCM port handles of the logical port's routing (type 1) entries, in the database's order.
std::vector<DBCM_PORT_HANDLE> routing_handles(const U2B2_PORT_MAP_DB* db, const U2B2_LOGICAL_PORT& port) {
    const U2B2_PORT_MAP_CONTAINER container(db, BSGI_DBCM_PROXY::get_instance().get_device());
    return container.get(port, U2B2_PORT_MAP_TYPE_ROUTING);
}

// Calls visit with every node of the forest in depth-first pre-order. The walk follows the forest's links
// and takes at most as many steps as the forest has slots, so damaged links cannot keep it going.
template <class VISIT>
void walk_forest(const KGL::FOREST<int, int>& forest, VISIT visit) {
    int steps = forest.size();
    int node = forest.get_first_root();
    while (forest.is_valid(node) && steps-- > 0) {
        visit(node);
        if (forest.is_valid(forest.get_first_child(node))) {
            node = forest.get_first_child(node);
            continue;
        }
        // Climbs out of finished subtrees to the nearest node with a next sibling. With roots A
        // (children B, C) and D the visits are A, B, C, D: C has no sibling, so the walk climbs to
        // A and goes on to D. Climbing past the last root makes the node invalid, which ends the
        // outer loop.
        while (forest.is_valid(node) && !forest.is_valid(forest.get_next_sibling(node)))
            node = forest.get_parent(node);
        if (forest.is_valid(node))
            node = forest.get_next_sibling(node);
    }
}

// A node's index is just its slot in the forest; the routing element it stands for comes from its
// value, so the two must not be mixed up when calling the route info.
unsigned gid_of_node(const KGL::FOREST<int, int>& forest, int node) {
    return DYGR_ROUTE_INFO::get_global_id(0, static_cast<unsigned>(forest.get_value(node)));
}

}  // namespace

// ---- atoms by id ----

BSGI_ATOM_ID_ATOM_NODE_MAP::BSGI_ATOM_ID_ATOM_NODE_MAP() {
    fill(BSGI_COMPILER_PROXY::get_instance()->get_atom_netlist());
}

BSGI_ATOM_ID_ATOM_NODE_MAP::BSGI_ATOM_ID_ATOM_NODE_MAP(const CDB_ATOM_NETLIST* atom_netlist) {
    fill(atom_netlist);
}

void BSGI_ATOM_ID_ATOM_NODE_MAP::fill(const CDB_ATOM_NETLIST* atom_netlist) {
    BSGI_ASSERT(atom_netlist != NULL);
    // Should an id occur twice, the later atom in the traversal replaces the earlier one.
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN))
        m_id_node_map.insert_or_assign(static_cast<int32_t>(atom->get_id()), atom);
}

// The id must belong to the netlist this map was filled from; an unknown id is asserted, not
// answered with null. Callers in the mapper pass ids taken from the atom-to-block map.
CDB_ATOM_NODE* BSGI_ATOM_ID_ATOM_NODE_MAP::get_atom_node(int32_t id) const {
    auto it = m_id_node_map.find(id);
    BSGI_ASSERT(it != m_id_node_map.end());
    return it->second;
}

// ---- atoms by block ----

BSGI_UID_ATOM_MAP::BSGI_UID_ATOM_MAP() {
    build_atom_id_uid_map();
}

BSGI_UID_ATOM_MAP::~BSGI_UID_ATOM_MAP() = default;

// Builds three linked tables: m_blocks holds each block once, m_atom_id_block maps an atom id to
// an index in it, and m_block_atom_ids maps a block's UID to its sorted atom ids. For example,
// atoms 7 and 3 placed at one location of the first block both get index 0, and that block's list
// becomes 3, 7.
void BSGI_UID_ATOM_MAP::build_atom_id_uid_map() {
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    const CDB_ATOM_NETLIST* atom_netlist = proxy->get_atom_netlist();
    BSGI_ASSERT(atom_netlist != NULL);
    // Fetched at the first atom that needs it, so a netlist of nothing but boundary ports and
    // virtual pins does not require die information.
    const DYGR_DIE_INFO* dygr_die_info = nullptr;
    // The atoms of one block share its location: its UID is looked up once. A location without block
    // maps to no index.
    constexpr uint32_t k_no_block = UINT32_MAX;
    std::unordered_map<unsigned, uint32_t> block_at;
    // Two locations can lead to the same UID; the second then reuses the first one's index, and
    // m_blocks gets no duplicate.
    std::unordered_map<std::string, uint32_t> block_index;
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        // bsgi_unplaced_atom_refusal passes over the same two kinds. Keep the conditions alike, or
        // an unplaced atom could get past that check and fail in the block lookup below.
        if (atom->is_boundary_port() || proxy->is_virtual_pin(atom))
            continue;
        const unsigned location = atom->get_location_index();
        if (dygr_die_info == nullptr) {
            const DEV_DIE_INFO* die_info = bsgi_get_current_die_info();
            BSGI_ASSERT(die_info);
            dygr_die_info = die_info->get_dygr_die_info();
            BSGI_ASSERT(dygr_die_info);
        }
        // Atoms at these locations get no entry, so asking get_uid for one of them later ends in
        // an internal error.
        if ((CUT_DEV_VEPI_UTIL::is_vepi_gid(dygr_die_info, location) &&
             !CUT_DEV_VEPI_UTIL::is_vepi_lab_gid(dygr_die_info, location)) ||
            dygr_die_info->is_router_id(location))
            continue;
        auto at = block_at.find(location);
        if (at == block_at.end()) {
            BSGI_ICD_BLOCK_INSTANCE block(atom);  // an unplaced atom is an internal error
            uint32_t index = k_no_block;
            if (!block.get_uid().empty()) {
                // The size of m_blocks before the push is the index the new block will have. The
                // UID is copied into the key here, before the block is moved away.
                const auto [known, fresh] =
                    block_index.try_emplace(block.get_uid(), static_cast<uint32_t>(m_blocks.size()));
                if (fresh)
                    m_blocks.push_back(std::move(block));
                index = known->second;
            }
            // A location without block is remembered too, so its other atoms do not repeat the
            // lookup.
            at = block_at.emplace(location, index).first;
        }
        if (at->second != k_no_block)
            m_atom_id_block.insert_or_assign(static_cast<int32_t>(atom->get_id()), at->second);
    }
    for (const auto& [id, index] : m_atom_id_block)
        m_block_atom_ids[m_blocks[index].get_uid()].push_back(id);
    // Sorting makes the id lists independent of the order in which the atom table is iterated.
    for (auto& [uid, ids] : m_block_atom_ids)
        std::sort(ids.begin(), ids.end());
}

// A block that holds no atoms gives an empty list, not an error: enabled blocks and blocks found
// by routing may well have none.
std::vector<int32_t> BSGI_UID_ATOM_MAP::get_atom_ids(const BSGI_ICD_BLOCK_INSTANCE& block) const {
    auto it = m_block_atom_ids.find(block.get_uid());
    return it != m_block_atom_ids.end() ? it->second : std::vector<int32_t>();
}

// Replaces the caller's set with the blocks that hold at least one atom, each rebuilt from its UID
// alone.
void BSGI_UID_ATOM_MAP::get_blocks(BSGI_BLOCK_SET& blocks) const {
    blocks.clear();
    for (const auto& [uid, ids] : m_block_atom_ids)
        blocks.emplace(uid);
}

// The atom must have a block. Boundary ports, virtual pins and atoms at skipped locations have
// none and cause the internal error.
std::string BSGI_UID_ATOM_MAP::get_uid(int32_t atom_id) const {
    auto it = m_atom_id_block.find(atom_id);
    if (it == m_atom_id_block.end())
        BSGI_INTERNAL_ERROR("m_atom_id_uid_map.find(atom_id) != m_atom_id_uid_map.end()");
    return m_blocks[it->second].get_uid();
}

// Writes one property per atom of the block, such as "atom_12" with the text "<type> <name>
// <location>" for id 12; without a user location the text ends after the name. Since the id is
// part of the key, atoms of equal name do not overwrite each other.
void BSGI_UID_ATOM_MAP::annotate_block_node(BSG_NODE* node, const BSGI_ICD_BLOCK_INSTANCE& block) const {
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    const BSGI_ATOM_NAME_PROXY* names = proxy->get_atom_name_proxy();
    for (int32_t id : get_atom_ids(block)) {
        const CDB_ATOM_NODE* atom = m_atom_node_map.get_atom_node(id);
        std::string value = names->get_atom_type_name(atom) + " " + names->get_atom_name(atom);
        const std::string location = proxy->get_user_location_string(atom);
        if (!location.empty())
            value += " " + location;
        node->get_properties().set_string("atom_" + std::to_string(id), value);
    }
}

// ---- the mapper ----

BSGI_CDB_BLOCK_MAPPER* BSGI_CDB_BLOCK_MAPPER::s_instance = nullptr;

BSGI_CDB_BLOCK_MAPPER::BSGI_CDB_BLOCK_MAPPER() : m_block_name_index(8) {
    m_block_name_index.max_load_factor(1.0f);
    BSGI_ASSERT(s_instance == NULL);
    // Registered before the block types are checked. If that check ends the construction, the
    // destructor does not run, which is why initialize_mapped_blocks has to clear the pointer
    // itself.
    s_instance = this;
    initialize_mapped_blocks();
}

BSGI_CDB_BLOCK_MAPPER::~BSGI_CDB_BLOCK_MAPPER() {
    BSGI_ASSERT(s_instance != NULL);
    s_instance = nullptr;
}

// Asserts that a mapper is alive. Code that merely wants to know whether there is one reads
// s_instance, as mapping_refusal does.
BSGI_CDB_BLOCK_MAPPER* BSGI_CDB_BLOCK_MAPPER::get_instance() {
    BSGI_ASSERT(s_instance != NULL);
    return s_instance;
}

void BSGI_CDB_BLOCK_MAPPER::initialize_mapped_blocks() {
    // With this option on, a flow type unknown to DBCM costs a warning and the construction goes
    // on; with it off, the first such type is an internal error. bsgi_flow_refusal reads the same
    // option with the same default, and the two have to agree.
    const bool skip_invalid_blocks = cfg_is_on("bsgi_skip_invalid_blocks", false);
    const std::set<std::string> flows = tracker().get_all_flows();
    std::set<std::string> dbcm_types;
    BSGI_DBCM_PROXY::get_instance().get_block_types(dbcm_types);
    for (const std::string& type : flows) {
        if (dbcm_types.count(type) != 0)
            continue;
        if (!skip_invalid_blocks) {
            // Ends the construction: the mapper is not left registered.
            s_instance = nullptr;
            MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__,
                                            "%s is not a valid block type in DBCM", type.c_str());
        }
        bsgi_debug_printf(2, "WARNING: Skipping unknown block %s", type.c_str());
    }
    const std::set<BSGI_ICD_BLOCK_INSTANCE>& enabled = tracker().get_enabled_block_set();
    // Enabled blocks are mapped without a further check; those that fail is_valid_dbcm_block are
    // also entered in the name index by UID.
    m_mapped_blocks.insert(enabled.begin(), enabled.end());
    for (const BSGI_ICD_BLOCK_INSTANCE& block : enabled)
        if (!block.is_valid_dbcm_block())
            m_block_name_index.insert(block.get_uid());
}

bool BSGI_CDB_BLOCK_MAPPER::in_block_name_index(std::string name) const {
    return m_block_name_index.count(name) != 0;
}

bool BSGI_CDB_BLOCK_MAPPER::is_mapped_block(const BSGI_ICD_BLOCK_INSTANCE& block) const {
    return m_mapped_blocks.count(block) != 0;
}

// True for an empty set.
bool BSGI_CDB_BLOCK_MAPPER::contains_all_blocks(const BSGI_BLOCK_SET& blocks) const {
    for (const BSGI_ICD_BLOCK_INSTANCE& block : blocks)
        if (!is_mapped_block(block))
            return false;
    return true;
}

// The order matters: ports are followed from the atoms of mapped blocks, so the flow blocks that
// hold atoms must be in the set before the second step.
void BSGI_CDB_BLOCK_MAPPER::complete_mapping() {
    add_flow_blocks_of_atoms();
    add_blocks_reached_from_connected_ports();
}

// The last two steps ask the routing processor about graph edges, so it has to be able to answer
// them; mapping_refusal checks this beforehand when the routing flow is wanted.
void BSGI_CDB_BLOCK_MAPPER::complete_mapping_routing() {
    add_flow_blocks_of_atoms();
    add_blocks_of_tied_input_chains();
    add_blocks_of_routing_networks();
}

void BSGI_CDB_BLOCK_MAPPER::add_flow_blocks_of_atoms() {
    BSGI_BLOCK_SET blocks;
    m_uid_atom_map.get_blocks(blocks);
    // A block that holds atoms but is neither enabled nor in a flow stays unmapped.
    for (const BSGI_ICD_BLOCK_INSTANCE& block : blocks)
        if (!is_mapped_block(block) && tracker().is_block_uid_in_flow_list(block))
            m_mapped_blocks.insert(block);
}

void BSGI_CDB_BLOCK_MAPPER::add_blocks_reached_from_connected_ports() {
    const U2B2_PORT_MAP_CONTAINER port_maps(port_map_db(), BSGI_DBCM_PROXY::get_instance().get_device());
    // One pass is enough: a block added below is in a flow, and if it held atoms
    // add_flow_blocks_of_atoms would have mapped it already, so it has no atom ports left to
    // follow.
    const BSGI_BLOCK_SET blocks = m_mapped_blocks;  // blocks added now are not visited in this pass
    for (const BSGI_ICD_BLOCK_INSTANCE& block : blocks)
        for (int32_t id : m_uid_atom_map.get_atom_ids(block))
            add_blocks_reached_from_atom(port_maps, m_uid_atom_map.get_atom_node(id));
}

void BSGI_CDB_BLOCK_MAPPER::add_blocks_reached_from_atom(const U2B2_PORT_MAP_CONTAINER& port_maps,
                                                         const CDB_ATOM_NODE* atom) {
    if (atom->is_io_pad())
        return;
    // A connected input without a source is passed over here; the routing flow deals with such
    // inputs in add_tied_input_chain_blocks_of_atom.
    for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it)
        if ((*it)->is_connected() && (*it)->get_source() != nullptr)
            add_blocks_reached_from_logical_port(port_maps, U2B2_LOGICAL_PORT_FACTORY::create(*it));
    // An output without fan-out drives nothing, so its routing adds no blocks.
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
        if ((*it)->has_fanout(CDB_TRAVERSE::FLATTEN))
            add_blocks_reached_from_logical_port(port_maps, U2B2_LOGICAL_PORT_FACTORY::create(*it));
}

// The port's blocks join the mapped ones unless one of them is neither mapped nor in a flow (a filler
// block is left out instead): then the port adds nothing.
void BSGI_CDB_BLOCK_MAPPER::add_blocks_reached_from_logical_port(const U2B2_PORT_MAP_CONTAINER& port_maps,
                                                                 const U2B2_LOGICAL_PORT& port) {
    const std::vector<DBCM_PORT_HANDLE> handles = port_maps.get(port, U2B2_PORT_MAP_TYPE_ROUTING);
    // The blocks of all handles are checked before the first insertion, so a port is taken whole
    // or not at all. If one handle reaches A, which is in a flow, and another reaches B, which is
    // neither mapped nor in a flow, A is not added either. If B is a filler, A is added and B left
    // out.
    for (DBCM_PORT_HANDLE handle : handles)
        for (REACHED_BLOCK& reached : blocks_reached_from_handle(handle))
            if (!reached.in_flow_list && !reached.filler && !is_mapped(reached))
                return;
    for (DBCM_PORT_HANDLE handle : handles)
        for (REACHED_BLOCK& reached : blocks_reached_from_handle(handle))
            if (reached.in_flow_list && !is_mapped(reached)) {
                m_mapped_blocks.insert(reached.block);
                reached.seen_mapped = true;
            }
}

// Just the positive answer is kept. The mapper's passes insert into the mapped set without
// removing from it, so "mapped" stays true, while "not mapped" can change with the next port.
bool BSGI_CDB_BLOCK_MAPPER::is_mapped(REACHED_BLOCK& reached) const {
    if (!reached.seen_mapped)
        reached.seen_mapped = is_mapped_block(reached.block);
    return reached.seen_mapped;
}

// The blocks a port reaches depend on the networks alone, and the ports of a block are shared by its
// atoms: each port is traced once.
std::vector<BSGI_CDB_BLOCK_MAPPER::REACHED_BLOCK>& BSGI_CDB_BLOCK_MAPPER::blocks_reached_from_handle(
    DBCM_PORT_HANDLE handle) {
    // A port that reaches no block keeps its empty entry, so it is not traced again either.
    const auto [at, fresh] = m_blocks_reached_from_handle.try_emplace(handle.index);
    if (fresh) {
        const BSGI_FCD_RE_NETWORK_TRACER tracer(BSGI_ICD_INSTANCE_PORT(static_cast<uint64_t>(handle.index)));
        at->second.reserve(tracer.m_blocks.size());
        for (const BSGI_ICD_BLOCK_INSTANCE& block : tracer.m_blocks) {
            REACHED_BLOCK& reached = at->second.emplace_back();
            reached.block = block;
            // The flow membership is settled at the first trace and reused for the mapper's
            // lifetime, so the flow list must not change while a mapper is in use.
            reached.in_flow_list = tracker().is_block_uid_in_flow_list(block);
            // A filler that is in a flow is not marked, and is added like any other block.
            reached.filler = !reached.in_flow_list && block.get_block_type() == k_filler_type;
        }
    }
    return at->second;
}

void BSGI_CDB_BLOCK_MAPPER::add_blocks_of_tied_input_chains() {
    const U2B2_PORT_MAP_DB* port_maps = port_map_db();
    const DEV_DIE_INFO* die_info = bsgi_get_current_die_info();
    // Collected apart because m_mapped_blocks is being iterated; the blocks found join it after
    // the loop.
    BSGI_BLOCK_SET found;
    for (const BSGI_ICD_BLOCK_INSTANCE& block : m_mapped_blocks) {
        for (int32_t id : m_uid_atom_map.get_atom_ids(block)) {
            const CDB_ATOM_NODE* atom = m_uid_atom_map.get_atom_node(id);
            if (!atom->is_io_pad())
                add_tied_input_chain_blocks_of_atom(found, port_maps, die_info, atom);
        }
    }
    // No flow-list check is made here, unlike for the blocks of network edges: each block the
    // routing processor named for a chain is mapped and indexed by name.
    for (const BSGI_ICD_BLOCK_INSTANCE& block : found) {
        m_mapped_blocks.insert(block);
        m_block_name_index.insert(block.get_uid());
    }
}

void BSGI_CDB_BLOCK_MAPPER::add_tied_input_chain_blocks_of_atom(BSGI_BLOCK_SET& found,
                                                                const U2B2_PORT_MAP_DB* port_maps,
                                                                const DEV_DIE_INFO* die_info,
                                                                const CDB_ATOM_NODE* atom) {
    for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
        // Keeps the inputs that are connected yet have no source even across hierarchy boundaries.
        if (!(*it)->is_connected() || (*it)->get_source(CDB_TRAVERSE::FLATTEN) != nullptr)
            continue;
        for (DBCM_PORT_HANDLE handle : routing_handles(port_maps, U2B2_LOGICAL_PORT_FACTORY::create(*it))) {
            const unsigned gid = BSGI_ICD_INSTANCE_PORT(static_cast<uint64_t>(handle.index)).get_re_gid();
            if (gid == DEV_ILLEGAL_GLOBAL_ID)
                continue;
            std::vector<int> chain;
            // A failed trace can leave a partial chain in the vector, so the result must be tested
            // before the elements are used.
            if (!bsgi_cdb_trace_single_fanin_chain(&chain, die_info, gid) || chain.size() <= 1)
                continue;
            BSGI_ROUTING_PROCESSOR* processor = BSGI_ROUTING_PROCESSOR::get_instance();
            // The chain runs from the input upstream, so each element is driven by the one after
            // it, and connect takes source before destination. A chain 10, 20, 30 asks for 20 to
            // 10, then for 30 to 20.
            for (size_t i = 0; i + 1 < chain.size(); ++i)
                if (processor->connect(static_cast<unsigned>(chain[i + 1]), static_cast<unsigned>(chain[i])))
                    found.insert(BSGI_ICD_BLOCK_INSTANCE(processor->get_uid()));
        }
    }
}

// The CRF network is used twice, for the block ports among its nodes and for the edges between
// them; the FCD network contributes its ports alone.
void BSGI_CDB_BLOCK_MAPPER::add_blocks_of_routing_networks() {
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    const KGL::FOREST<int, int>& crf = proxy->get_re_network(DYGR_SUBGRAPH_CRF);
    const KGL::FOREST<int, int>& fcd = proxy->get_re_network(DYGR_SUBGRAPH_FCD);
    add_flow_blocks_of_network_ports(crf);
    add_routing_blocks_of_network_edges(crf);
    add_flow_blocks_of_network_ports(fcd);
}

void BSGI_CDB_BLOCK_MAPPER::add_flow_blocks_of_network_ports(const KGL::FOREST<int, int>& forest) {
    const DYGR_ROUTE_INFO* route = bsgi_dygr_get_route_info();
    walk_forest(forest, [&](int node) {
        const unsigned gid = gid_of_node(forest, node);
        // Nodes that are not top-level block ports are skipped before a block is built from their
        // id.
        if (!route->is_top_level_blc_port(gid))
            return;
        const BSGI_ICD_BLOCK_INSTANCE block(gid);
        if (tracker().is_block_uid_in_flow_list(block) && !is_mapped_block(block))
            m_mapped_blocks.insert(block);
    });
}

void BSGI_CDB_BLOCK_MAPPER::add_routing_blocks_of_network_edges(const KGL::FOREST<int, int>& forest) {
    walk_forest(forest, [&](int node) {
        // A root has no parent and so no incoming edge; every other node stands for the edge from
        // its parent, the source, to itself.
        const int parent = forest.get_parent(node);
        if (!forest.is_valid(parent))
            return;
        const unsigned dest_gid = gid_of_node(forest, node);
        BSGI_ASSERT(dest_gid != DEV_ILLEGAL_GLOBAL_ID);
        const unsigned src_gid = gid_of_node(forest, parent);
        BSGI_ASSERT(src_gid != DEV_ILLEGAL_GLOBAL_ID);
        BSGI_ROUTING_PROCESSOR* processor = BSGI_ROUTING_PROCESSOR::get_instance();
        if (!processor->connect(src_gid, dest_gid))
            return;
        // get_uid takes no edge as argument, so it has to be read after the connect it belongs to
        // and before the next one.
        const std::string uid = processor->get_uid();
        const BSGI_ICD_BLOCK_INSTANCE block(uid);
        // An edge whose block DBCM does not hold is dropped with a warning, and the walk goes on
        // with the other edges.
        if (!block.exists_in_dbcm()) {
            bsgi_debug_printf(2, "WARNING: Routing block %s missing intent instance", uid.c_str());
            return;
        }
        if (tracker().is_block_uid_in_flow_list(block) && !is_mapped_block(block)) {
            m_mapped_blocks.insert(block);
            m_block_name_index.insert(uid);
        }
    });
}

// ---- single fan-in chains ----

bool bsgi_cdb_trace_single_fanin_chain(std::vector<int>* re_gids, const DEV_DIE_INFO* die_info,
                                       unsigned dst_re_gid) {
    BSGI_ASSERT(re_gids != nullptr && die_info != nullptr && dst_re_gid != DEV_ILLEGAL_GLOBAL_ID);
    const DYGR_DIE_INFO* dygr_die_info = die_info->get_dygr_die_info();
    BSGI_ASSERT(dygr_die_info);
    // The list starts with the destination and grows upstream as long as there is exactly one
    // fan-in. Success means that k_chain_element was met and then an element of another kind,
    // which becomes the last entry. If 10 is fed by 20, 20 by 30 and 30 by 40, with 20 and 30 of
    // the chain kind and 40 of another, the result is 10, 20, 30, 40.
    re_gids->clear();
    re_gids->push_back(static_cast<int>(dst_re_gid));
    // Holds the destination from the start, so a ring that leads back to it is noticed as well: 10
    // fed by 20, fed by 10, stops at the second 10.
    std::unordered_set<unsigned> met{dst_re_gid};
    bool seen = false;
    std::vector<unsigned> fanin;
    dygr_die_info->get_fanin_gids(dst_re_gid, fanin);
    while (fanin.size() == 1) {
        const unsigned gid = fanin.front();
        if (!met.insert(gid).second)
            return false;  // a ring of single fan-ins
        re_gids->push_back(static_cast<int>(gid));
        // An element without a description stays in the list but neither starts nor ends the run
        // of chain elements.
        if (const DEV_ELEMENT_DESC* desc = dygr_die_info->get_element_desc(gid)) {
            if (desc->get_element_enum() == k_chain_element)
                seen = true;
            else if (seen)
                return true;
        }
        // The loop condition counts on this call replacing the previous fan-ins, not adding to
        // them.
        dygr_die_info->get_fanin_gids(gid, fanin);
    }
    // Reached when an element has no fan-in or several before the run of chain elements has ended;
    // having met the chain kind is not enough.
    return false;
}

// ---- the host's view ----

namespace {

// Why a mapper cannot be made and completed now; "" when it can.
std::string mapping_refusal(bool routing) {
    // The constructor asserts that no other mapper is registered, so this is tested first. The
    // further checks likewise turn conditions that would be assertions or internal errors during
    // mapping into a text for the caller.
    if (BSGI_CDB_BLOCK_MAPPER::s_instance != nullptr)
        return "a block mapper is alive: a flow is running";
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    const CDB_ATOM_NETLIST* atom_netlist = proxy->get_atom_netlist();
    if (atom_netlist == nullptr)
        return "the design has no atom netlist";
    const DEV_DIE_INFO* die_info = bsgi_get_current_die_info();
    const DYGR_DIE_INFO* dygr_die_info = die_info != nullptr ? die_info->get_dygr_die_info() : nullptr;
    if (dygr_die_info == nullptr)
        return "the device has no routing-graph die information";
    if (std::string refusal = bsgi_unplaced_atom_refusal(); !refusal.empty())
        return refusal;
    if (std::string refusal = bsgi_flow_refusal(); !refusal.empty())
        return refusal;
    if (routing && !BSGI_ROUTING_PROCESSOR::get_instance()->answers_edges())
        return "the device has no routing emulator: the routing flow's blocks cannot be mapped";
    return "";
}

}  // namespace

// Names the first unplaced atom. Without a proxy or a netlist there is nothing to object to and
// the text is empty; the missing netlist has its own message in mapping_refusal.
std::string bsgi_unplaced_atom_refusal() {
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::s_instance;
    const CDB_ATOM_NETLIST* atom_netlist = proxy != nullptr ? proxy->get_atom_netlist() : nullptr;
    if (atom_netlist == nullptr)
        return "";
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (atom->is_boundary_port() || proxy->is_virtual_pin(atom))
            continue;
        if (atom->get_location_index() == DEV_ILLEGAL_GLOBAL_ID)
            return "atom " + proxy->get_atom_name_proxy()->get_atom_name(atom) +
                   " is not placed: the blocks of an unplaced design cannot be mapped";
    }
    return "";
}

std::string bsgi_flow_refusal() {
    if (!cfg_is_on("bsgi_skip_invalid_blocks", false)) {
        std::set<std::string> dbcm_types;
        BSGI_DBCM_PROXY::get_instance().get_block_types(dbcm_types);
        for (const std::string& type : tracker().get_all_flows())
            if (dbcm_types.count(type) == 0)
                return type + " is not a valid block type in DBCM";
    }
    // A block enabled by name that the device does not know would become a node without type.
    const DBCM_DEVICE* device = BSGI_DBCM_PROXY::get_instance().get_device();
    // Applies even when invalid block types are skipped. Without a device the enabled blocks are
    // not checked.
    if (device != nullptr)
        for (const BSGI_ICD_BLOCK_INSTANCE& block : tracker().get_enabled_block_set())
            if (!device->instance_exists(dbcm_symbol(block.get_uid())))
                return "no block " + block.get_uid() + " in the device's configuration bits";
    return "";
}

// Returns the reason for a refusal and leaves blocks untouched, or returns "" and replaces their
// content.
std::string bsgi_map_used_blocks(bool routing, std::vector<BSGI_USED_BLOCK>& blocks) {
    if (std::string refusal = mapping_refusal(routing); !refusal.empty())
        return refusal;
    // The constructor registers the object as the single instance, so it has to be deleted before
    // returning; otherwise the next call would be refused because a mapper is alive.
    BSGI_CDB_BLOCK_MAPPER* mapper = new BSGI_CDB_BLOCK_MAPPER();
    if (routing)
        mapper->complete_mapping_routing();
    else
        mapper->complete_mapping();
    std::vector<BSGI_USED_BLOCK> used;
    for (const BSGI_ICD_BLOCK_INSTANCE& block : mapper->get_mapped_blocks())
        used.push_back({block.get_uid(), block.get_block_type(),
                        mapper->get_uid_atom_map()->get_atom_ids(block).size(),
                        mapper->in_block_name_index(block.get_uid())});
    delete mapper;
    blocks = std::move(used);
    return "";
}

// ---- block-mapping dumps ----

void bsgi_dump_atom_block_mappings() {
    const BSGI_UID_ATOM_MAP uid_map;
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    const BSGI_ATOM_NAME_PROXY* names = proxy->get_atom_name_proxy();
    std::cout << "ATOM_HEADER block_type node_name atom_id location uid uid_type\n";
    for (CDB_ATOM_NODE* atom : proxy->get_atom_netlist()->nodes(CDB_TRAVERSE::FLATTEN)) {
        // The lines before an atom without block stay visible when its internal error ends the process.
        std::cout.flush();
        const int32_t id = static_cast<int32_t>(atom->get_id());
        // Boundary ports and virtual pins are in this traversal but have no block, so they end the
        // dump as well. bsgi_atom_without_block tells beforehand whether that will happen.
        const std::string uid = uid_map.get_uid(id);
        std::cout << "ATOM: " << names->get_atom_type_name(atom) << " " << names->get_atom_name(atom) << " "
                  << id << " " << proxy->get_user_location_string(atom) << " " << uid << " "
                  << BSGI_ICD_BLOCK_INSTANCE(uid).get_block_type() << "\n";
    }
    std::cout.flush();
}

std::string bsgi_atom_without_block() {
    // Looks for the first atom on which bsgi_dump_atom_block_mappings would stop, in the same
    // traversal order; "" means that each atom has a block.
    const BSGI_UID_ATOM_MAP uid_map;
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    for (CDB_ATOM_NODE* atom : proxy->get_atom_netlist()->nodes(CDB_TRAVERSE::FLATTEN))
        if (!uid_map.has_uid(static_cast<int32_t>(atom->get_id())))
            return proxy->get_atom_name_proxy()->get_atom_name(atom);
    return "";
}

void bsgi_dump_re_block_mappings() {
    std::cout << "RE_NETWORK_HEADER graph_type gid location uid\n";
    for (DYGR_GRAPH_TYPE type : {DYGR_SUBGRAPH_FCD, DYGR_SUBGRAPH_BLC, DYGR_SUBGRAPH_CRF})
        bsgi_dump_re_network_block_mappings(type);
}

void bsgi_dump_re_network_block_mappings(DYGR_GRAPH_TYPE type) {
    const std::string name = bsgi_dygr_graph_type_name(type);
    const KGL::FOREST<int, int>& forest = BSGI_COMPILER_PROXY::get_instance()->get_re_network(type);
    const BSGI_RE_NETWORK_PROXY& networks = BSGI_RE_NETWORK_PROXY::get_instance();
    // The size printed counts the nodes in use, while the step limit below counts slots. Fewer
    // rows can follow than the size says, since bsgi_dump_re_node leaves out nodes that are not
    // block ports.
    std::cout << name << " size = " << forest.num_used() << "\n";
    // At most one step per slot: damaged sibling links cannot keep the walk going.
    int steps = forest.size();
    for (int root = forest.get_first_root(); forest.is_valid(root) && steps-- > 0;
         root = forest.get_next_sibling(root)) {
        // The root comes before its subtree, but within the subtree children come before their
        // parent. Root 1 with children 2 and 3, where 2 has child 4, is visited as 1, 4, 2, 3.
        bsgi_dump_re_node(networks.get_gid(type, root), name);
        bsgi_dump_re_subtree(root, type);
    }
}

// Post-order over the node's descendants with a stack of the child current at each level.
void bsgi_dump_re_subtree(int index, DYGR_GRAPH_TYPE type) {
    const std::string name = bsgi_dygr_graph_type_name(type);
    const KGL::FOREST<int, int>& forest = BSGI_COMPILER_PROXY::get_instance()->get_re_network(type);
    const BSGI_RE_NETWORK_PROXY& networks = BSGI_RE_NETWORK_PROXY::get_instance();
    // Starts below the given node, which the caller has handled itself. For a node without
    // children the single entry is invalid and is popped at once.
    std::vector<int> stack{forest.get_first_child(index)};
    // Every node is entered and printed once in a sound forest: damaged links end the walk.
    int steps = 2 * forest.size();
    // A leaf takes one step, an inner node two (going down and printing on the way back) and the
    // final pop one. As a non-empty subtree has at least one leaf, twice the number of slots is
    // enough for a sound forest.
    while (!stack.empty() && steps-- > 0) {
        const int child = stack.back();
        // The siblings at this level are used up: the entry now on top is their parent, which is
        // printed and then replaced by its own next sibling.
        if (!forest.is_valid(child)) {
            stack.pop_back();
            if (!stack.empty()) {
                bsgi_dump_re_node(networks.get_gid(type, stack.back()), name);
                stack.back() = forest.get_next_sibling(stack.back());
            }
            continue;
        }
        const int first_child = forest.get_first_child(child);
        if (forest.is_valid(first_child)) {
            stack.push_back(first_child);
            continue;
        }
        bsgi_dump_re_node(networks.get_gid(type, child), name);
        stack.back() = forest.get_next_sibling(child);
    }
}

void bsgi_dump_re_node(unsigned gid, const std::string& graph_name) {
    const DYGR_ROUTE_INFO* route_info = bsgi_dygr_get_route_info();
    if (!route_info->is_top_level_blc_port(gid))
        return;
    std::cout << "RE_NODE: " << graph_name << " " << route_info->gid_to_string(gid) << " "
              << BSGI_ICD_INSTANCE_PORT(gid).to_string() << "\n";
}

// Covers the three graph types the dumps use; a value outside them is an internal error, so a new
// type needs its case here before it can be dumped.
std::string bsgi_dygr_graph_type_name(DYGR_GRAPH_TYPE type) {
    switch (type) {
        case DYGR_SUBGRAPH_BLC:
            return "BLC";
        case DYGR_SUBGRAPH_CRF:
            return "CRF";
        case DYGR_SUBGRAPH_FCD:
            return "FCD";
    }
    BSGI_INTERNAL_ERROR("unexpected DYGR_GRAPH_TYPE");
}
