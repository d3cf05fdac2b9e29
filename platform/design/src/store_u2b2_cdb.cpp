#include "store_u2b2_cdb.h"

#include <memory>
#include <mutex>
#include <ostream>

#include "design_model_file.h"
#include "devstore_dbcm.h"

namespace {

struct U2B2_PROCESS_OBJECTS {
    std::mutex mutex;
    std::unique_ptr<U2B2_CFG_DB_MANAGER> cfg_manager;
    std::unique_ptr<U2B2_PORT_MAP_INTERFACE> port_map_interface;
};

U2B2_PROCESS_OBJECTS& u2b2_process_objects() {
    static U2B2_PROCESS_OBJECTS objects;
    return objects;
}

}  // namespace

const std::string U2B2_MAPPING_MODEL::s_model_type_string = "u2b2_mapping";

std::string U2B2_MAPPING_MODEL_HANDLER::name_of_handled_type() const {
    return U2B2_MAPPING_MODEL::s_model_type_string;
}

std::string U2B2_MAPPING_MODEL_HANDLER::get_type_extension() const {
    return "u2b2";
}

KDB_MODEL* U2B2_MAPPING_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new U2B2_MAPPING_MODEL(path);
}

KDB_MODEL* U2B2_MAPPING_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path,
                                                            const KDB_FILE& file) const {
    return dsn_read_table_model<U2B2_MAPPING_MODEL, &U2B2_MAPPING_MODEL::get_mappings>(
        path, file, U2B2_MAPPING_MODEL::s_model_type_string);
}

bool U2B2_MAPPING_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    return dsn_write_table_model<U2B2_MAPPING_MODEL, &U2B2_MAPPING_MODEL::get_mappings>(
        model, file, U2B2_MAPPING_MODEL::s_model_type_string);
}

std::string U2B2_PORT_MAP_DB::get(int type, const KEY& key) const {
    const auto& map = m_maps.at(type);
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

void U2B2_PORT_MAP_DB::merge(const U2B2_PORT_MAP_DB& source) {
    for (size_t type = 0; type < m_maps.size(); ++type)
        for (const auto& [key, port] : source.m_maps[type])
            m_maps[type][key] = port;
}

void U2B2_PORT_MAP_DB::relocate_portmap(const CDB_ATOM_NETLIST* netlist) {
    m_relocated_onto = netlist;
    ++m_num_relocations;
}

void U2B2_PORT_MAP_DB::debug_dump(std::ostream& out, int type, const DBCM_CHIP* device) const {
    out << "u2b2 port map " << type << " part "
        << (device != nullptr ? static_cast<int>(device->get_part_enum()) : -1) << "\n";
    for (const auto& [key, port] : m_maps.at(type))
        out << key.first << " " << key.second << " " << port << "\n";
}

U2B2_CFG_DB_MANAGER* U2B2_CFG_DB_MANAGER::create_instance(bool flag) {
    U2B2_PROCESS_OBJECTS& objects = u2b2_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    if (!objects.cfg_manager)
        objects.cfg_manager.reset(new U2B2_CFG_DB_MANAGER(flag));
    return objects.cfg_manager.get();
}

U2B2_CFG_DB_MANAGER* U2B2_CFG_DB_MANAGER::get_instance() {
    U2B2_PROCESS_OBJECTS& objects = u2b2_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    return objects.cfg_manager.get();
}

void U2B2_CFG_DB_MANAGER::destroy_instance() {
    U2B2_PROCESS_OBJECTS& objects = u2b2_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    objects.cfg_manager.reset();
}

U2B2_PORT_MAP_INTERFACE* U2B2_PORT_MAP_INTERFACE::get_instance() {
    U2B2_PROCESS_OBJECTS& objects = u2b2_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    if (!objects.port_map_interface)
        objects.port_map_interface = std::make_unique<U2B2_PORT_MAP_INTERFACE>();
    return objects.port_map_interface.get();
}

bool U2B2_PORT_MAP_INTERFACE::exists() {
    U2B2_PROCESS_OBJECTS& objects = u2b2_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    return objects.port_map_interface != nullptr;
}

void U2B2_PORT_MAP_INTERFACE::destroy_instance() {
    U2B2_PROCESS_OBJECTS& objects = u2b2_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    objects.port_map_interface.reset();
}
