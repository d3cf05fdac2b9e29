#include "netlist/bsgi_dygr_proxy.h"

#include <tuple>

#include "bsgi_assert.h"
#include "cmp_bsg.h"
#include "devstore_dbcm.h"
#include "fabric/bsgi_dbcm_importer.h"
#include "netlist/bsgi_icd_block_instance.h"
#include "netlist/bsgi_port_text.h"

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
    if (!name)
        return false;
    const DBCM_DEVICE* device = BSGI_DBCM_PROXY::get_instance().get_device();
    return device != nullptr && device->instance_exists(name) && device->is_flagged_instance(name);
}

BSGI_ICD_INSTANCE_PORT::BSGI_ICD_INSTANCE_PORT(const std::string& text) {
    const size_t colon_pos = text.find(':');
    BSGI_ASSERT(colon_pos != std::string::npos);
    m_block_name = text.substr(0, colon_pos);
    bsgi_parse_port_text(text.substr(colon_pos + 1), m_port_name, m_bus_indices);
}

BSGI_ICD_INSTANCE_PORT::BSGI_ICD_INSTANCE_PORT(uint64_t dbcm_port_handle) {
    const DBCM_DEVICE* device = BSGI_DBCM_PROXY::get_instance().get_device();
    BSGI_ASSERT(device);
    // Handles past the device's int range name no port.
    const DBCM_PORT_HANDLE port{
        dbcm_port_handle <= static_cast<uint64_t>(INT32_MAX) ? static_cast<int>(dbcm_port_handle) : -1};
    const std::string port_text = device->get_port_name(port);
    const DBCM_TREE::NODE index = device->get_port_tree_index(port);
    if (index != -1)
        m_block_name = device->get_tree().get_path(index);
    m_port_name.clear();
    bsgi_parse_port_text(port_text, m_port_name, m_bus_indices);
}

std::string BSGI_ICD_INSTANCE_PORT::get_indexed_name() const {
    std::string text = m_port_name + "[" + std::to_string(m_bus_indices[0]) + "]";
    if (m_bus_indices.size() > 1)
        text += "[" + std::to_string(m_bus_indices[1]) + "]";
    return text;
}

std::string BSGI_ICD_INSTANCE_PORT::to_string() const {
    return m_block_name + ":" + get_indexed_name();
}

BSG_PORT* BSGI_ICD_INSTANCE_PORT::lookup_bsg_port(const BSG_NETLIST* netlist) const {
    const BSG_NODE* node = netlist->lookup_node(m_block_name);
    if (node == nullptr)
        return nullptr;
    return node->lookup_port(m_port_name, std::vector<int>(m_bus_indices));
}

bool BSGI_ICD_INSTANCE_PORT::operator<(const BSGI_ICD_INSTANCE_PORT& other) const {
    return std::tie(m_bus_indices, m_port_name, m_block_name) <
           std::tie(other.m_bus_indices, other.m_port_name, other.m_block_name);
}
