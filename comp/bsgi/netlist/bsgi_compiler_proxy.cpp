#include "netlist/bsgi_compiler_proxy.h"

#include "cmp_bsg.h"
#include "netlist/bsgi_u2b2_portmap.h"

#include "bsgi_assert.h"
#include "core_mem.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_hdb.h"
#include "store_wys.h"

namespace {

constexpr int k_compile_status_bcm_data = 4;
constexpr int k_atom_bit_virtual_pin = 41;
constexpr auto k_trait_pintable_optional = static_cast<DEV_DEVICE_TRAIT_ENUM>(41);
constexpr auto k_trait_udm_based_device = static_cast<DEV_DEVICE_TRAIT_ENUM>(44);

// The settings namespace of the top partition of the compile's design.
const HDB_NAMESPACE* top_namespace() {
    const KHD_PARTITION& top = KHD_ROOT::get().get_design("")->get_top_partition();
    const bool has_namespace = top.get_state(KHD_PARTITION::s_unspecified).has_hdb();
    const HDB_NAMESPACE* cap_inst = has_namespace ? &top.get_hdb() : nullptr;
    BSGI_ASSERT(cap_inst != NULL);
    return cap_inst;
}

// The current device with its basic information.
const DEV_DEVICE* current_device() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    BSGI_ASSERT(device != NULL);
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    BSGI_ASSERT(basic_info != NULL);
    return device;
}
}  // namespace

// ---- the base classes ----

BSGI_ATOM_NAME_PROXY::~BSGI_ATOM_NAME_PROXY() = default;

std::string BSGI_ATOM_NAME_PROXY::get_atom_type_name(const CDB_ATOM_NODE* atom) const {
    return WYS_INFO::get_wysiwyg_string_name(atom->get_atom_type(),
                                             BSGI_COMPILER_PROXY::get_instance()->get_internal_family_enum());
}

BSGI_COMPILER_PROXY* BSGI_COMPILER_PROXY::s_instance = nullptr;

BSGI_COMPILER_PROXY::BSGI_COMPILER_PROXY() {
    BSGI_ASSERT(s_instance == NULL);
    s_instance = this;
}

BSGI_COMPILER_PROXY::~BSGI_COMPILER_PROXY() {
    BSGI_ASSERT(s_instance != NULL);
    s_instance = nullptr;
}

BSGI_COMPILER_PROXY* BSGI_COMPILER_PROXY::get_instance() {
    BSGI_ASSERT(s_instance != NULL);
    return s_instance;
}

std::string BSGI_COMPILER_PROXY::get_user_location_string(const CDB_ATOM_NODE*) {
    return std::string();
}

CDB_ATOM_NETLIST* BSGI_COMPILER_PROXY::get_atom_netlist() {
    return nullptr;
}

const KGL::FOREST<int, int>& BSGI_COMPILER_PROXY::get_re_network(DYGR_GRAPH_TYPE) {
    BSGI_INTERNAL_ERROR("not implemented");
}

bool BSGI_COMPILER_PROXY::is_pintable_optional() const {
    return no();
}
bool BSGI_COMPILER_PROXY::is_udm_based_device() const {
    return no();
}
bool BSGI_COMPILER_PROXY::is_virtual_pin(const CDB_ATOM_NODE*) {
    return no();
}
bool BSGI_COMPILER_PROXY::bcm_data_available() {
    return no();
}
bool BSGI_COMPILER_PROXY::is_korvane_generated_pin(const CDB_ATOM_NODE*) {
    return no();
}

// ---- the name proxy ----

std::string BSGI_ATOM_HDB_NAME_PROXY::get_atom_name(const CDB_ATOM_NODE* atom) const {
    return atom->get_string_hpath();
}

std::string BSGI_ATOM_HDB_NAME_PROXY::get_pin_name(const CDB_ATOM_NODE* atom) const {
    const HDB_INSTANCE_NAME* name = atom->get_instance_name();
    const std::string path = name != nullptr ? name->get_short_hpath(HDB_HPATH_FORMAT_0) : std::string();
    // A name the compiler made for the pin: the user's own.
    if (path.find('~') != std::string::npos)
        return CUT_ATOM_IO::get_user_pin_name(atom);
    return path;
}

std::string BSGI_ATOM_HDB_NAME_PROXY::get_oterm_name(const CDB_ATOM_OTERM* oterm) const {
    return oterm->get_string_hpath();
}

// ---- the implementation ----

BSGI_COMPILER_PROXY_IMPL::BSGI_COMPILER_PROXY_IMPL(CDB_CHIP_DB_ENTRY* chip) : m_chip(chip) {
    m_atom_io = CUT_ATOM_IO::create_util(MEM_MANAGER::get_default_segment(),
                                         get_instance()->get_base_family_enum(), false);
    const DEV_DEVICE* device = current_device();
    const DEV_DEVICE_ENUM device_enum = device->get_basic_info()->get_device_enum();
    const DEV_PART_MANAGER part_manager;
    m_pintable_optional = part_manager.test_device_trait_of(device_enum, k_trait_pintable_optional);
    m_udm_based_device = part_manager.test_device_trait_of(device_enum, k_trait_udm_based_device);
}

BSGI_COMPILER_PROXY_IMPL::~BSGI_COMPILER_PROXY_IMPL() {
    delete m_atom_io;
    m_chip = nullptr;
}

DEV_FAMILY_ENUM BSGI_COMPILER_PROXY_IMPL::get_internal_family_enum() {
    return m_chip->get_internal_family_view()->get_internal_family_enum();
}

DEV_FAMILY_ENUM BSGI_COMPILER_PROXY_IMPL::get_base_family_enum() {
    return m_chip->get_base_family_enum();
}

std::string BSGI_COMPILER_PROXY_IMPL::get_design_name() {
    const HDB_CHIP* hdb_chip = m_chip->get_chip();
    BSGI_ASSERT(hdb_chip != NULL);
    return hdb_chip->get_name();
}

CDB_ATOM_NETLIST* BSGI_COMPILER_PROXY_IMPL::get_atom_netlist() {
    return m_chip->get_atom_netlist();
}

const KGL::FOREST<int, int>& BSGI_COMPILER_PROXY_IMPL::get_re_network(DYGR_GRAPH_TYPE type) {
    BSGI_ASSERT(m_chip);
    switch (type) {
        case DYGR_SUBGRAPH_BLC:
            return *m_chip->get_blc_re_network();
        case DYGR_SUBGRAPH_CRF:
            return *m_chip->get_crf_re_network();
        case DYGR_SUBGRAPH_FCD:
            return *m_chip->get_fcd_re_network();
    }
    BSGI_INTERNAL_ERROR("unexpected DYGR_GRAPH_TYPE!");
}

bool BSGI_COMPILER_PROXY_IMPL::is_virtual_pin(const CDB_ATOM_NODE* atom) {
    return atom->bit_is_legal(k_atom_bit_virtual_pin) && atom->test_bit(k_atom_bit_virtual_pin);
}

bool BSGI_COMPILER_PROXY_IMPL::bcm_data_available() {
    return top_namespace()->test_compile_status(k_compile_status_bcm_data);
}

std::string BSGI_COMPILER_PROXY_IMPL::get_user_location_string(const CDB_ATOM_NODE* atom) {
    if (!bcm_data_available())
        return std::string();
    const DEV_DIE_INFO* m_die_info = current_device()->get_die_info();
    BSGI_ASSERT(m_die_info != NULL);
    return m_die_info->location_index_to_string(atom->get_location_index());
}

bool BSGI_COMPILER_PROXY_IMPL::is_korvane_generated_pin(const CDB_ATOM_NODE* atom) {
    if (!atom->is_io_pad())
        return false;
    if (CUT_ATOM_IO::is_programming_io_atom(atom))
        return true;
    BSGI_ASSERT(m_atom_io != NULL);
    if (!m_atom_io->is_user_io_pin(atom))
        return false;
    return m_name_proxy.get_pin_name(atom).find("remove_from_fit_file_pin") != std::string::npos;
}

// ---- project and device loading ----

void bsgi_init_project() {
    const HDB_NAMESPACE* cap_inst = top_namespace();
    CDB_DB_ENTRIES* db_entries = CDB_CMP_ENTRY::get_db_entries_no_update(cap_inst);
    BSGI_ASSERT(db_entries != NULL);
    CDB_CHIP_DB_ENTRY* chip = db_entries->get_chip_db_entry();
    BSGI_ASSERT(chip != NULL);
    new BSGI_COMPILER_PROXY_IMPL(chip);  // s_instance owns it
}

void bsgi_unload_project() {
    delete BSGI_COMPILER_PROXY::get_instance();
}

void bsgi_load_device(const char* part_name) {
    const DEV_PART_ENUM part = dstr_get_dev_part_enum_by_string(part_name);
    BSGI_ASSERT(dstr_is_valid_dev_part_enum(part));
    if (const DEV_DEVICE* current = DMGR_UTILITY::get_current_device();
        current != nullptr && current->get_basic_info()->get_part_enum() == part)
        return;
    const bool success = DMGR_UTILITY::create_device(part);
    BSGI_ASSERT(success == true);
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    BSGI_ASSERT(device != NULL);
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    BSGI_ASSERT(basic_info != NULL);
    DEV_DIE_INFO* die_info = device->get_die_info();
    BSGI_ASSERT(die_info != NULL);
    const DYGR_DIE_INFO* dygr_die_info = die_info->get_dygr_die_info();
    BSGI_ASSERT(dygr_die_info != NULL);
    DBCM_CHIP* chip = DBCM_DB_MANAGER::create_instance("korvane_bsg_instance")->create_chip(part);
    BSGI_ASSERT(chip);
}

DEV_DIE_INFO* bsgi_get_current_die_info() {
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    BSGI_ASSERT(device != NULL);
    DEV_DIE_INFO* die_info = device->get_die_info();
    BSGI_ASSERT(die_info != NULL);
    return die_info;
}

// ---- the device proxy ----

BSGI_DEV_PROXY& BSGI_DEV_PROXY::get_instance() {
    static bool init = false;
    BSGI_ASSERT(!init);
    init = true;
    static BSGI_DEV_PROXY s_proxy;
    init = false;
    return s_proxy;
}

BSGI_DEV_PROXY::BSGI_DEV_PROXY() {
    m_dev_device = DMGR_UTILITY::get_current_device();
    BSGI_ASSERT(m_dev_device != NULL);
    DEV_DIE_INFO* die_info = m_dev_device->get_die_info();
    BSGI_ASSERT(die_info != NULL);
    DYGR_DIE_INFO* dygr_die_info = die_info->get_dygr_die_info();
    BSGI_ASSERT(dygr_die_info != NULL);
    for (int type : {4, 2, 1})
        dygr_die_info->set_up_graph_type(type, "");
    m_placement_proxy = new BSGI_DYGR_PLACEMENT_PROXY;
    m_route_proxy = new BSGI_DYGR_ROUTE_PROXY;
    m_re_portmap_cache = new BSGI_RE_PORTMAP_CACHE;
}

BSGI_DEV_PROXY::~BSGI_DEV_PROXY() {
    delete m_re_portmap_cache;
    delete m_route_proxy;
    delete m_placement_proxy;
}

std::string BSGI_DEV_PROXY::get_device_name() const {
    const DEV_BASIC_INFO* basic_info = m_dev_device->get_basic_info();
    BSGI_ASSERT(basic_info != NULL);
    return dstr_get_debug_string(basic_info->get_device_enum());
}

int BSGI_DEV_PROXY::get_part_enum() const {
    BSGI_ASSERT(m_dev_device != NULL);
    const DEV_BASIC_INFO* basic_info = m_dev_device->get_basic_info();
    BSGI_ASSERT(basic_info != NULL);
    return basic_info->get_part_enum();
}

const DEV_PAD* BSGI_DEV_PROXY::get_pad_of_atom(const CDB_ATOM_NODE* atom) const {
    BSGI_ASSERT(atom->is_io_pad());
    const unsigned gid = atom->get_location_index();
    BSGI_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
    BSGI_ASSERT(m_dev_device != NULL);
    const DEV_PAD_INFO* pad_info = m_dev_device->get_pad_info();
    BSGI_ASSERT(pad_info != NULL);
    return pad_info->get_pad_by_global_id(gid);
}

std::string bsgi_pin_pad_refusal() {
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    const CDB_ATOM_NETLIST* atom_netlist = proxy->get_atom_netlist();
    if (atom_netlist == nullptr || !proxy->bcm_data_available())
        return "";
    const DEV_DEVICE* device = BSGI_DEV_PROXY::get_instance().get_dev_device();
    const DEV_PAD_INFO* pad_info = device != nullptr ? device->get_pad_info() : nullptr;
    for (const CDB_ATOM_NODE* atom : atom_netlist->cnodes(CDB_TRAVERSE::FLATTEN)) {
        if (!atom->is_io_pad())
            continue;
        const std::string name = proxy->get_atom_name_proxy()->get_atom_name(atom);
        const unsigned gid = atom->get_location_index();
        if (gid == DEV_ILLEGAL_GLOBAL_ID)
            return "pin " + name + " is not placed: Could not get dev_pad for atom!";
        const bool has_pad = pad_info != nullptr && pad_info->get_pad_by_global_id(gid) != nullptr;
        if (!has_pad && !CUT_ATOM_IO::is_uib_pad(atom) && !proxy->is_pintable_optional())
            return "pin " + name + " sits where the device has no pad: Could not get dev_pad for atom!";
    }
    return "";
}

namespace {

std::string atom_node_name(const CDB_ATOM_NODE* atom) {
    return BSGI_COMPILER_PROXY::get_instance()->get_atom_name_proxy()->get_atom_name(atom);
}

// Register atoms list the input port type 32 under type 0.
constexpr int k_register_remapped_input_type = 32;

}  // namespace

BSG_NODE* BSGI_ATOM_NETLIST_ADAPTER::get_atom_node(const CDB_ATOM_NODE* atom) const {
    BSG_NODE* node = m_netlist->lookup_node(atom_node_name(atom));
    BSGI_ASSERT(node);
    return node;
}

bool BSGI_ATOM_NETLIST_ADAPTER::has_atom_node(const CDB_ATOM_NODE* atom) const {
    return m_netlist->lookup_node(atom_node_name(atom)) != nullptr;
}

BSG_PORT* BSGI_ATOM_NETLIST_ADAPTER::get_iterm_port(const CDB_ATOM_ITERM* iterm) const {
    BSGI_ASSERT(iterm);
    const CDB_ATOM_NODE* atom = iterm->get_atom();
    BSGI_ASSERT(atom);
    int port_type = iterm->get_port_type();
    if (port_type == k_register_remapped_input_type && atom->is_register())
        port_type = 0;
    static const std::string k_key = "db_input_port_type";
    return find_port(get_atom_node(atom)->get_ports(), port_type, {iterm->get_literal_index()}, k_key);
}

BSG_PORT* BSGI_ATOM_NETLIST_ADAPTER::get_oterm_port(const CDB_ATOM_OTERM* oterm) const {
    BSGI_ASSERT(oterm);
    const CDB_ATOM_NODE* atom = oterm->get_atom();
    BSGI_ASSERT(atom);
    static const std::string k_key = "db_output_port_type";
    return find_port(get_atom_node(atom)->get_ports(), oterm->get_port_type(), {oterm->get_literal_index()},
                     k_key);
}

BSG_PORT* BSGI_ATOM_NETLIST_ADAPTER::find_port(const std::vector<BSG_PORT*>& ports, int port_type,
                                               const std::vector<int>& bus_indices, const std::string& key) {
    BSG_PORT* found_port = nullptr;
    for (BSG_PORT* port : ports) {
        const BSG_PROPERTY_SET& properties = port->get_properties();
        // The bus index first: it costs no property look-up.
        if (port->get_bus_index() == bus_indices[0] && properties.has_int_key(key) &&
            properties.get_int(key) == port_type) {
            found_port = port;
            break;
        }
    }
    BSGI_ASSERT(found_port);
    return found_port;
}
