// The debug exports: atom JSON files of chosen or random blocks, the used UIDs, the port-map dump.
#include "netlist/bsgi_debug_exports.h"

#include <memory>
#include <sstream>

#include "bsgi_assert.h"
#include "core_fio.h"
#include "fabric/bsgi_dbcm_importer.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_ip_flow.h"
#include "netlist/bsgi_u2b2_portmap.h"
#include "store_u2b2_cdb.h"

bool bsgi_extract_cdb_atoms_to_json(const std::list<const char*>* names, bool extend, std::string file_name) {
    BSGI_BLOCK_SET blocks;
    if (names != nullptr)
        for (const char* name : *names)
            blocks.insert(BSGI_ICD_BLOCK_INSTANCE(std::string(name != nullptr ? name : "")));
    if (!BSGI_COMPILER_PROXY::get_instance()->bcm_data_available())
        return true;
    auto manager = std::make_unique<BSGI_IP_FLOW_MANAGER>();
    return manager->extract_atoms_to_json(blocks, extend, file_name);
}

bool bsgi_extract_random_cdb_atoms_to_json(unsigned count, bool extend) {
    BSGI_ASSERT(BSGI_COMPILER_PROXY::get_instance()->bcm_data_available());
    auto manager = std::make_unique<BSGI_IP_FLOW_MANAGER>();
    return manager->extract_random_atoms_to_json(count, extend);
}

std::set<std::string> bsgi_get_used_uids() {
    const BSGI_UID_ATOM_MAP atom_map;
    BSGI_BLOCK_SET blocks;
    atom_map.get_blocks(blocks);
    std::set<std::string> uids;
    for (const BSGI_ICD_BLOCK_INSTANCE& block : blocks)
        uids.insert(block.get_name());
    return uids;
}

void bsgi_dump_u2b2_port_mapping() {
    const U2B2_PORT_MAP_DB* port_maps = BSGI_U2B_PORTMAP_SINGLETON::get_instance().get_port_map_db();
    const DBCM_CHIP* chip = BSGI_DBCM_PROXY::get_instance().get_chip();
    std::ostringstream text;
    port_maps->debug_dump(text, U2B2_PORT_MAP_TYPE_ROUTING, chip);
    if (!FIO_FILE_SYSTEM::write_replacing(BSGI_U2B2_PORT_MAP_FILE, text.str()))
        bsgi_debug_printf(1, "Could not write %s", BSGI_U2B2_PORT_MAP_FILE);
}
