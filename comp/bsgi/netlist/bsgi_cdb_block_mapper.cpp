#include "netlist/bsgi_cdb_block_mapper.h"

#include <memory>

#include "bsgi_assert.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "devstore_dbcm.h"
#include "devstore_dygr.h"
#include "fabric/bsgi_dbcm_importer.h"
#include "kcl_vepi.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_dygr_proxy.h"
#include "netlist/bsgi_u2b2_portmap.h"
#include "store_cdb_atom.h"
#include "store_u2b2_cdb.h"

namespace {

BSGI_FLOW_TRACKER& tracker() {
    return BSGI_FLOW_TRACKER::get_instance();
}

}  // namespace

CDB_ATOM_NODE* BSGI_ATOM_ID_ATOM_NODE_MAP::get_atom(int32_t id) const {
    auto it = m_id_node_map.find(id);
    BSGI_ASSERT(it != m_id_node_map.end());
    return it->second;
}

BSGI_UID_ATOM_MAP::BSGI_UID_ATOM_MAP() {
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    CDB_ATOM_NETLIST* atom_netlist = proxy->get_atom_netlist();
    BSGI_ASSERT(atom_netlist != NULL);
    DEV_DIE_INFO* die_info = bsgi_get_current_die_info();
    BSGI_ASSERT(die_info);
    const DYGR_DIE_INFO* dygr_die_info = die_info->get_dygr_die_info();
    BSGI_ASSERT(dygr_die_info);
    const DYGR_PLACE_INFO* place = dygr_die_info->get_place_info();
    const VEPI::UTIL vepi(BSGI_DEV_PROXY::get_instance().get_dev_device());
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        m_atoms.add(static_cast<int32_t>(atom->get_id()), atom);
        if (atom->is_boundary_port() || proxy->is_virtual_pin(atom) || !atom->is_placed())
            continue;
        const uint32_t location = atom->get_location_index();
        const DYGR_PLACE_SITE* place_block = place != nullptr ? place->get_place_block(location) : nullptr;
        // A vepi register sits in a block only at a block's own site; routers and the blocks the die
        // excludes hold none.
        if ((vepi.get_vepi_loc_type(location) == 0 && place_block == nullptr) ||
            dygr_die_info->is_router_id(location) ||
            (place_block != nullptr && place_block->get_exclusion() != nullptr))
            continue;
        BSGI_ICD_BLOCK_INSTANCE block(atom);
        if (block.get_name().empty())
            continue;
        m_blocks.insert_or_assign(static_cast<int32_t>(atom->get_id()), block);
    }
    for (const auto& [id, block] : m_blocks)
        m_block_atoms[block.get_name()].push_back(id);
}

BSGI_UID_ATOM_MAP::~BSGI_UID_ATOM_MAP() = default;

std::vector<int32_t> BSGI_UID_ATOM_MAP::get_atom_ids(const BSGI_ICD_BLOCK_INSTANCE& block) const {
    auto it = m_block_atoms.find(block.get_name());
    return it != m_block_atoms.end() ? it->second : std::vector<int32_t>();
}

void BSGI_UID_ATOM_MAP::get_blocks(BSGI_BLOCK_SET& blocks) const {
    blocks.clear();
    for (const auto& [id, block] : m_blocks)
        blocks.insert(block);
}

void BSGI_UID_ATOM_MAP::annotate_block_node(BSG_NODE* node, const BSGI_ICD_BLOCK_INSTANCE& block) const {
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    const BSGI_ATOM_NAME_PROXY* names = proxy->get_atom_name_proxy();
    for (int32_t id : get_atom_ids(block)) {
        const CDB_ATOM_NODE* atom = m_atoms.get_atom(id);
        std::string value = names->get_atom_type_name(atom) + " " + names->get_atom_name(atom);
        const std::string location = proxy->get_user_location_string(atom);
        if (!location.empty())
            value += " " + location;
        node->get_properties().set_string("atom_" + std::to_string(id), value);
    }
}

BSGI_CDB_BLOCK_MAPPER* BSGI_CDB_BLOCK_MAPPER::s_instance = nullptr;

BSGI_CDB_BLOCK_MAPPER::BSGI_CDB_BLOCK_MAPPER() {
    auto atom_map = std::make_unique<BSGI_UID_ATOM_MAP>();
    BSGI_ASSERT(s_instance == NULL);
    s_instance = this;
    m_uid_atom_map = atom_map.release();
    for (const BSGI_ICD_BLOCK_INSTANCE& block : tracker().get_enabled_block_set()) {
        m_blocks.insert(block);
        if (!block.is_valid_dbcm_block())
            m_block_name_index.insert(block.get_name());
    }
}

BSGI_CDB_BLOCK_MAPPER::~BSGI_CDB_BLOCK_MAPPER() {
    BSGI_ASSERT(s_instance != NULL);
    s_instance = nullptr;
    delete m_uid_atom_map;
}

BSGI_CDB_BLOCK_MAPPER* BSGI_CDB_BLOCK_MAPPER::get_instance() {
    BSGI_ASSERT(s_instance != NULL);
    return s_instance;
}

bool BSGI_CDB_BLOCK_MAPPER::in_block_name_index(std::string name) const {
    return m_block_name_index.count(name) != 0;
}

bool BSGI_CDB_BLOCK_MAPPER::is_mapped_block(const BSGI_ICD_BLOCK_INSTANCE& block) const {
    return m_blocks.count(block) != 0;
}

bool BSGI_CDB_BLOCK_MAPPER::contains_all_blocks(const BSGI_BLOCK_SET& blocks) const {
    for (const BSGI_ICD_BLOCK_INSTANCE& block : blocks)
        if (!is_mapped_block(block))
            return false;
    return true;
}

void BSGI_CDB_BLOCK_MAPPER::add_flow_blocks_of_atoms() {
    BSGI_BLOCK_SET blocks;
    m_uid_atom_map->get_blocks(blocks);
    for (const BSGI_ICD_BLOCK_INSTANCE& block : blocks)
        if (!is_mapped_block(block) && tracker().is_block_uid_in_flow_list(block))
            m_blocks.insert(block);
}

void BSGI_CDB_BLOCK_MAPPER::map_atoms_of_blocks() const {
    for (const BSGI_ICD_BLOCK_INSTANCE& block : m_blocks)
        for (int32_t id : m_uid_atom_map->get_atom_ids(block))
            m_uid_atom_map->get_atom(id);
}

void BSGI_CDB_BLOCK_MAPPER::add_routing_block(const BSGI_ICD_BLOCK_INSTANCE& block) {
    if (block.is_null() || block.get_name().empty() || is_mapped_block(block) ||
        !tracker().is_block_uid_in_flow_list(block))
        return;
    m_blocks.insert(block);
    m_block_name_index.insert(block.get_name());
}

void BSGI_CDB_BLOCK_MAPPER::add_flow_blocks_of_port_maps() {
    const DBCM_DEVICE* device = BSGI_DBCM_PROXY::get_instance().get_device();
    if (device == nullptr)
        return;
    const U2B2_PORT_MAP_CONTAINER maps(BSGI_U2B_PORTMAP_SINGLETON::get_instance().get_port_map_db(), device);
    BSGI_BLOCK_SET reached;
    auto add_reached = [&](const U2B2_LOGICAL_PORT& port) {
        for (DBCM_PORT_HANDLE handle : maps.get(port, U2B2_PORT_MAP_TYPE_ROUTING))
            reached.insert(BSGI_ICD_BLOCK_INSTANCE(std::string(device->get_port_instance(handle).str())));
    };
    for (const BSGI_ICD_BLOCK_INSTANCE& block : m_blocks) {
        for (int32_t id : m_uid_atom_map->get_atom_ids(block)) {
            const CDB_ATOM_NODE* atom = m_uid_atom_map->get_atom(id);
            if (atom->is_io_pad())
                continue;
            for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it)
                if ((*it)->is_connected())
                    add_reached(U2B2_LOGICAL_PORT_FACTORY::create(*it));
            for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
                add_reached(U2B2_LOGICAL_PORT_FACTORY::create(*it));
        }
    }
    for (const BSGI_ICD_BLOCK_INSTANCE& block : reached)
        add_routing_block(block);
}

void BSGI_CDB_BLOCK_MAPPER::add_flow_blocks_of_networks() {
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    const DYGR_ROUTE_INFO* route = bsgi_dygr_get_route_info();
    if (route == nullptr)
        return;
    for (DYGR_GRAPH_TYPE type : {DYGR_SUBGRAPH_CRF, DYGR_SUBGRAPH_FCD}) {
        const KGL::FOREST<int, int>& forest = proxy->get_re_network(type);
        BSGI_BLOCK_SET reached;
        std::vector<int> stack;
        for (int root = forest.get_first_root(); forest.is_valid(root); root = forest.get_next_sibling(root))
            stack.push_back(root);
        while (!stack.empty()) {
            const int node = stack.back();
            stack.pop_back();
            const unsigned gid = static_cast<unsigned>(forest.get_value(node));
            if (route->is_top_level_blc_port(gid))
                reached.insert(BSGI_ICD_BLOCK_INSTANCE(gid));
            for (int child = forest.get_first_child(node); forest.is_valid(child);
                 child = forest.get_next_sibling(child))
                stack.push_back(child);
        }
        for (const BSGI_ICD_BLOCK_INSTANCE& block : reached)
            add_routing_block(block);
    }
}

void BSGI_CDB_BLOCK_MAPPER::complete_mapping() {
    add_flow_blocks_of_atoms();
    map_atoms_of_blocks();
}

void BSGI_CDB_BLOCK_MAPPER::complete_mapping_routing() {
    add_flow_blocks_of_atoms();
    add_flow_blocks_of_port_maps();
    add_flow_blocks_of_networks();
    map_atoms_of_blocks();
}
