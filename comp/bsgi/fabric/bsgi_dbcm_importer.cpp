#include "fabric/bsgi_dbcm_importer.h"

#include <iostream>
#include <memory>

#include "bsgi_assert.h"
#include "bsgi_dbcm_proxy_sys.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "core_cfg_ini.h"
#include "devstore_dbcm.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_port_text.h"

namespace {
constexpr const char* k_io_block_prefix = "io48tilelvds_";
}  // namespace

BSGI_DBCM_PROXY& BSGI_DBCM_PROXY::get_instance() {
    static BSGI_DBCM_PROXY s_proxy;
    return s_proxy;
}

BSGI_DBCM_PROXY::BSGI_DBCM_PROXY() {
    m_dbcm_db_manager = DBCM_DB_MANAGER::get_or_create_instance();
    BSGI_ASSERT(m_dbcm_db_manager);
    const auto part = static_cast<DEV_PART_ENUM>(BSGI_DEV_PROXY::get_instance().get_part_enum());
    m_dbcm_chip = m_dbcm_db_manager->read_or_create_chip(part);
    BSGI_ASSERT(m_dbcm_chip);
    m_dbcm_db_manager->load_asm_data();
    bsgi_debug_printf(2, "Copying borrowed bits to lent bits");
    DBCM_CHIP* first_chip = m_dbcm_db_manager->get_chip(0);
    BSGI_ASSERT(first_chip);
    first_chip->copy_borrowed_bits_to_lent_bits(2);
}

void bsgi_check_dbcm_manager(const DBCM_DB_MANAGER* manager) {
    if (!DBCM_DB_MANAGER::is_alive(manager))
        BSGI_INTERNAL_ERROR("DBCM manager of the bridge was released");
}

void BSGI_DBCM_PROXY::check_manager() const {
    bsgi_check_dbcm_manager(m_dbcm_db_manager);
}

DBCM_CHIP* BSGI_DBCM_PROXY::get_chip() const {
    check_manager();
    return m_dbcm_chip;
}

DBCM_DEVICE* BSGI_DBCM_PROXY::get_device() const {
    return get_chip()->get_device();
}

void BSGI_DBCM_PROXY::get_block_types(std::set<std::string>& types) const {
    const DBCM_DEVICE* device = get_device();
    if (device == nullptr)
        return;
    const DBCM_TREE& tree = device->get_tree();
    for (DBCM_TREE::NODE child : tree.get_children(DBCM_TREE::ROOT)) {
        const BCM_SCOPED_SYMBOL symbol = tree.get_type(child);  // a foreign symbol is an internal error
        const std::string type(symbol.get().str());
        if (cfg_is_on("skip_io_blocks", false) && type.rfind(k_io_block_prefix, 0) == 0)
            continue;
        types.insert(type);
    }
}

void bsgi_get_dbcm_block_types(std::set<std::string>& types) {
    BSGI_DBCM_PROXY::get_instance().get_block_types(types);
}

BSGI_DBCM_ICD_BLOCK_IMPORTER::BSGI_DBCM_ICD_BLOCK_IMPORTER() = default;
BSGI_DBCM_ICD_BLOCK_IMPORTER::~BSGI_DBCM_ICD_BLOCK_IMPORTER() = default;

BSG_NODE* BSGI_DBCM_ICD_BLOCK_IMPORTER::create_block_node(const BSGI_ICD_BLOCK_INSTANCE& block,
                                                          BSG_NETLIST* netlist, BSG_RECIPE* recipe) {
    BSGI_ASSERT(m_uid_bsg_node_map.find(block) == m_uid_bsg_node_map.end());
    BSGI_ASSERT(netlist->lookup_node(block.get_uid()) == NULL);
    const std::string type = block.get_block_type();
    const std::string flow = BSGI_FLOW_TRACKER::get_instance().get_flow_type(type);
    const char* wrapper = flow == "bcm" ? "_sw_wrapper" : flow == "bits" ? "_bit_wrapper" : nullptr;
    if (wrapper == nullptr) {
        const std::string text = "BSG_NODE with node type " + type + " has unsupported flow type " + flow;
        BSGI_INTERNAL_ERROR(text.c_str());
    }
    BSG_NODE* node = netlist->create_node_if_needed(block.get_uid()).node;
    node->set_node_type(type);
    m_uid_bsg_node_map.emplace(block, node);
    import_ports(node, block);
    recipe->add_operation(BSG_CHANGE_NODE_TYPE_OP(node, type + wrapper));
    return node;
}

void BSGI_DBCM_ICD_BLOCK_IMPORTER::import_ports(BSG_NODE* node, const BSGI_ICD_BLOCK_INSTANCE& block) {
    const DBCM_DEVICE* device = BSGI_DBCM_PROXY::get_instance().get_device();
    if (device == nullptr)
        return;
    if (!m_ports_indexed) {
        m_ports_indexed = true;
        for (DBCM_PORT_HANDLE port{0}; !device->get_port_name(port).empty(); ++port.index)
            m_instance_ports[std::string(device->get_port_instance(port).str())].push_back(port.index);
    }
    auto it = m_instance_ports.find(block.get_name());
    if (it == m_instance_ports.end())
        return;
    for (int index : it->second) {
        std::string name;
        std::vector<int> bus_indices;
        bsgi_parse_port_text(device->get_port_name(DBCM_PORT_HANDLE{index}), name, bus_indices);
        if (node->lookup_port(name, bus_indices) == nullptr)
            node->add_port(new BSG_PORT(node, name, BSG_END_POINT::INOUT, bus_indices, BSG_PORT::CONNECTED));
    }
}

BSG_NODE* BSGI_DBCM_ICD_BLOCK_IMPORTER::lookup_block_node(const BSGI_ICD_BLOCK_INSTANCE& block) const {
    auto it = m_uid_bsg_node_map.find(block);
    return it != m_uid_bsg_node_map.end() ? it->second : nullptr;
}

void BSGI_DBCM_ICD_BLOCK_IMPORTER::import_fcd_connections(BSG_NETLIST* netlist) {
    for (const auto& [block, node] : m_uid_bsg_node_map) {
        std::cout << "FCD_IMPORT: " << block.get_name() << "\n";
        auto recipe = std::make_unique<BSG_RECIPE>();
        std::cout << recipe->to_string();
        netlist->get_recipes().add_recipe(recipe.release());
    }
}

void BSGI_DBCM_ICD_BLOCK_IMPORTER::import_fcd_connections_routing(BSG_NETLIST* netlist) {
    import_fcd_connections(netlist);
}
