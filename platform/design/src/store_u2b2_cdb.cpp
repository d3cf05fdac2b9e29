#include "store_u2b2_cdb.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>

#include <string>
#include <vector>

#include "devstore_dbcm.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_pdb.h"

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

// Model file: both port-map types (count, then atom id, port, physical port per entry), then the
// location map (count, then atom id and the four ints per entry).
constexpr unsigned k_mapping_model_format = 2;

void write_mapping_model(const U2B2_MAPPING_MODEL& model, const std::string& file) {
    PDB_SEGMENT segment;
    const U2B2_PORT_MAP_DB& db = model.get_port_map_db();
    for (int type = 0; type < 2; ++type) {
        segment.begin_collection(db.entries(type).size());
        for (const auto& [key, port] : db.entries(type)) {
            segment.write<int32_t>(key.first);
            segment.write_string(key.second);
            segment.write_string(port);
        }
        segment.end_collection();
    }
    segment.begin_collection(model.get_location_map().size());
    for (const auto& [id, c] : model.get_location_map()) {
        segment.write<int32_t>(id);
        for (int32_t v : {c.x, c.y, c.z, c.layer})
            segment.write<int32_t>(v);
    }
    segment.end_collection();
    pdb_write_frame(file, U2B2_MAPPING_MODEL::s_model_type_string, k_mapping_model_format, segment.data());
}

void read_mapping_model(U2B2_MAPPING_MODEL& model, const std::string& file) {
    PDB_SEGMENT segment(pdb_read_frame(file, U2B2_MAPPING_MODEL::s_model_type_string, k_mapping_model_format),
                        file);
    U2B2_PORT_MAP_DB& db = model.get_port_map_db();
    for (int type = 0; type < 2; ++type) {
        const uint64_t count = segment.read_collection_begin(sizeof(int32_t) + 2 * sizeof(uint64_t));
        for (uint64_t i = 0; i < count; ++i) {
            const int32_t id = segment.read<int32_t>();
            std::string port = segment.read_string();
            db.set(type, {id, std::move(port)}, segment.read_string());
        }
        segment.read_collection_end();
    }
    const uint64_t count = segment.read_collection_begin(5 * sizeof(int32_t));
    for (uint64_t i = 0; i < count; ++i) {
        const int32_t id = segment.read<int32_t>();
        U2B2_COORD c;
        c.x = segment.read<int32_t>();
        c.y = segment.read<int32_t>();
        c.z = segment.read<int32_t>();
        c.layer = segment.read<int32_t>();
        model.get_location_map()[id] = c;
    }
    segment.read_collection_end();
    if (segment.remaining() != 0)
        segment.raise_corrupt("unread bytes after the location map");
}

}  // namespace

struct U2B2_CFG_DB_MANAGER::LOCATIONS {
    mutable std::mutex mutex;
    std::vector<U2B2_COORD> by_id;
    std::vector<bool> set;
};

U2B2_CFG_DB_MANAGER::U2B2_CFG_DB_MANAGER(bool flag)
    : m_flag(flag), m_locations(std::make_shared<LOCATIONS>()) {}

void U2B2_CFG_DB_MANAGER::set_atom_netlist_size(size_t size) {
    std::lock_guard<std::mutex> lock(m_locations->mutex);
    m_locations->by_id.resize(size);
    m_locations->set.resize(size, false);
}

size_t U2B2_CFG_DB_MANAGER::get_atom_netlist_size() const {
    std::lock_guard<std::mutex> lock(m_locations->mutex);
    return m_locations->by_id.size();
}

bool U2B2_CFG_DB_MANAGER::set_location(int atom_id, const U2B2_COORD& location) {
    std::lock_guard<std::mutex> lock(m_locations->mutex);
    if (atom_id < 0 || static_cast<size_t>(atom_id) >= m_locations->by_id.size())
        return false;
    m_locations->by_id[atom_id] = location;
    m_locations->set[atom_id] = true;
    return true;
}

U2B2_COORD U2B2_CFG_DB_MANAGER::get_location(int atom_id, bool) const {
    std::lock_guard<std::mutex> lock(m_locations->mutex);
    if (atom_id < 0 || static_cast<size_t>(atom_id) >= m_locations->by_id.size())
        return U2B2_COORD();
    return m_locations->by_id[atom_id];
}

size_t U2B2_CFG_DB_MANAGER::num_locations() const {
    std::lock_guard<std::mutex> lock(m_locations->mutex);
    size_t n = 0;
    for (bool set : m_locations->set)
        n += set ? 1 : 0;
    return n;
}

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
    auto model = std::make_unique<U2B2_MAPPING_MODEL>(path);
    read_mapping_model(*model, file.fullpath());
    return model.release();
}

bool U2B2_MAPPING_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    auto* typed = dynamic_cast<U2B2_MAPPING_MODEL*>(model);
    if (typed == nullptr)
        return false;
    write_mapping_model(*typed, file.fullpath());
    return true;
}

std::string U2B2_PORT_MAP_DB::get(int type, const KEY& key) const {
    const auto& map = m_maps.at(type);
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

std::vector<std::string> U2B2_PORT_MAP_DB::get(const KEY& port, U2B2_PORT_MAP_TYPE_ENUM type) const {
    const auto& map = m_maps.at(type);
    const auto it = map.find(port);
    return it == map.end() ? std::vector<std::string>() : std::vector<std::string>{it->second};
}

U2B2_PORT_MAP_DB::KEY U2B2_LOGICAL_PORT_FACTORY::create(const CDB_ATOM_ITERM* term) {
    return {static_cast<int>(term->get_atom()->get_id()),
            "i" + std::to_string(term->get_port_type()) + "." + std::to_string(term->get_literal_index())};
}

U2B2_PORT_MAP_DB::KEY U2B2_LOGICAL_PORT_FACTORY::create(const CDB_ATOM_OTERM* term) {
    return {static_cast<int>(term->get_atom()->get_id()),
            "o" + std::to_string(term->get_port_type()) + "." + std::to_string(term->get_literal_index())};
}

void U2B2_PORT_MAP_DB::merge(const U2B2_PORT_MAP_DB& source) {
    for (size_t type = 0; type < m_maps.size(); ++type)
        for (const auto& [key, port] : source.m_maps[type])
            m_maps[type][key] = port;
}

void U2B2_PORT_MAP_DB::reset() {
    for (auto& map : m_maps)
        map.clear();
}

void U2B2_PORT_MAP_DB::remap_atom_ids(const KTL_HASH_LITE<int, int>& atom_id_map, bool keep_unmapped) {
    if (atom_id_map.empty())
        return;
    for (auto& map : m_maps) {
        std::map<KEY, std::string> remapped;
        for (auto& [key, port] : map) {
            const int* id = atom_id_map.find(key.first);
            if (id == nullptr && !keep_unmapped)
                continue;
            remapped[{id != nullptr ? *id : key.first, key.second}] = std::move(port);
        }
        map.swap(remapped);
    }
}

void U2B2_PORT_MAP_DB::filter(const CDB_ATOM_NETLIST& netlist, U2B2_PORT_MAP_DB& target) const {
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::LOCAL)) {
        const int id = static_cast<int>(atom->get_id());
        for (size_t type = 0; type < m_maps.size(); ++type) {
            const auto& map = m_maps[type];
            for (auto it = map.lower_bound({id, std::string()}); it != map.end() && it->first.first == id;
                 ++it)
                target.m_maps[type][it->first] = it->second;
        }
    }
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

namespace {
std::atomic<int> g_checker_runs{0};
std::atomic<bool> g_checker_last_routed{false};
}  // namespace

bool U2B2_RE_NETWORK_CHECKER::work(bool routed) {
    ++g_checker_runs;
    g_checker_last_routed = routed;
    return m_chip != nullptr && m_chip->has_routing_information();
}

int U2B2_RE_NETWORK_CHECKER::get_num_runs() {
    return g_checker_runs;
}

bool U2B2_RE_NETWORK_CHECKER::last_run_was_routed() {
    return g_checker_last_routed;
}

void U2B2_RE_NETWORK_CHECKER::reset_runs() {
    g_checker_runs = 0;
    g_checker_last_routed = false;
}

// ---- timing utility ----

U2B2_TIMING_UTIL* U2B2_TIMING_UTIL::create_util(int base_family) {
    return new U2B2_TIMING_UTIL(base_family);
}

bool U2B2_TIMING_UTIL::is_wire_lut_register(const CDB_ATOM_NODE* atom) const {
    if (atom == nullptr || !atom->is_register())
        return false;
    for (auto in = atom->begin_iterm(); in != atom->end_iterm(); ++in) {
        if ((*in)->get_port_type() != DB_PORT_DATA_IN)
            continue;
        const CDB_ATOM_OTERM* source = (*in)->get_source(CDB_TRAVERSE::FLATTEN);
        return source != nullptr && source->get_atom()->is_lcell() &&
               (source->get_atom()->get_flag_byte() & 0x10) != 0;
    }
    return false;
}
