#include "netlist/bsgi_u2b2_portmap.h"

#include "bsgi_assert.h"
#include "cmp_bsg.h"
#include "devstore_dbcm.h"
#include "fabric/bsgi_dbcm_importer.h"
#include "store_u2b2_cdb.h"

namespace {

constexpr int k_hack_line = 593;
constexpr unsigned k_hack_case = 190403;

void print_hack_warning_once() {
    static bool s_printed = false;
    if (s_printed)
        return;
    s_printed = true;
    bsgi_debug_printf(2, "****** HACK WARNING ******");
    bsgi_debug_printf(2, "\t%s(%d) contains a hack by %s and is tracked by case %u", bsgi_unit_path,
                      k_hack_line, "maintainer", k_hack_case);
    bsgi_debug_printf(2, "\tDescription: %s.", "Load a proper bundle and make people use it");
    bsgi_debug_printf(2, "**** END HACK WARNING ****");
}

}  // namespace

BSGI_U2B_PORTMAP_SINGLETON& BSGI_U2B_PORTMAP_SINGLETON::get_instance() {
    static BSGI_U2B_PORTMAP_SINGLETON s_singleton;
    return s_singleton;
}

BSGI_U2B_PORTMAP_SINGLETON::BSGI_U2B_PORTMAP_SINGLETON() {
    print_hack_warning_once();
    if (DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle(); bundle != nullptr)
        m_port_map_db = bundle->get_base_port_map_db();
    if (m_port_map_db != nullptr)
        m_bundle_manager = DBCM_DB_MANAGER::get_instance();
    else
        m_port_map_db = U2B2_PORT_MAP_DB::read_from_pdb();
    BSGI_ASSERT(m_port_map_db != NULL);
}

U2B2_PORT_MAP_DB* BSGI_U2B_PORTMAP_SINGLETON::get_port_map_db() const {
    if (m_bundle_manager != nullptr)
        bsgi_check_dbcm_manager(m_bundle_manager);
    return m_port_map_db;
}

BSGI_LOGICAL_PHYSICAL_MAP* BSGI_LOGICAL_PHYSICAL_MAP::s_instance = nullptr;

BSGI_LOGICAL_PHYSICAL_MAP::BSGI_LOGICAL_PHYSICAL_MAP() {
    if (s_instance != nullptr)
        BSGI_INTERNAL_ERROR("s_instance==NULL");
    s_instance = this;
}

BSGI_LOGICAL_PHYSICAL_MAP::~BSGI_LOGICAL_PHYSICAL_MAP() {
    BSGI_ASSERT(s_instance != NULL);
    s_instance = nullptr;
}

BSGI_LOGICAL_PHYSICAL_MAP* BSGI_LOGICAL_PHYSICAL_MAP::get_instance() {
    BSGI_ASSERT(s_instance != NULL);
    return s_instance;
}

void BSGI_LOGICAL_PHYSICAL_MAP::add(const BSG_PORT* atom_port, BSG_PORT* block_port) {
    m_logical_physical.emplace(atom_port->debug_str(), block_port);
    m_physical_logical.emplace(block_port->debug_str(), atom_port);
}

BSG_PORT* BSGI_LOGICAL_PHYSICAL_MAP::lookup_bsg_port(const std::string& atom_port_text) const {
    auto it = m_logical_physical.find(atom_port_text);
    return it != m_logical_physical.end() ? it->second : nullptr;
}

const BSG_PORT* BSGI_LOGICAL_PHYSICAL_MAP::lookup_physical_entry(const std::string& block_port_text) const {
    auto it = m_physical_logical.find(block_port_text);
    return it != m_physical_logical.end() ? it->second : nullptr;
}
