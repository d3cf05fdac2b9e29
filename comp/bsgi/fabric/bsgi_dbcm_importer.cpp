#include "fabric/bsgi_dbcm_importer.h"

#include "bsgi_assert.h"
#include "core_cfg_ini.h"
#include "core_put.h"
#include "devstore_dbcm.h"
#include "netlist/bsgi_compiler_proxy.h"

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
    m_dbcm_chip->copy_borrowed_bits_to_lent_bits(PUT_PROCESSOR_MANAGER::get_max_threads());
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
    types.clear();
    const DBCM_DEVICE* device = get_device();
    if (device == nullptr)
        return;
    const bool skip_io_blocks = cfg_is_on("skip_io_blocks", false);
    const DBCM_TREE& tree = device->get_tree();
    for (DBCM_TREE::NODE child : tree.get_children(DBCM_TREE::ROOT)) {
        const std::string type(tree.get_type(child).str());
        if (!(skip_io_blocks && type.rfind(k_io_block_prefix, 0) == 0))
            types.insert(type);
    }
}
