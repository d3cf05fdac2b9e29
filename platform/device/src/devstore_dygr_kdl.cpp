/*
 * Answers lookups about routing edges and nodes of a device from in-memory tables, through two
 * separate paths. On the first, EMULATOR::obtain hands out an installed emulator or builds one by
 * joining the device's entry in devices.json with the element names of its loaded routing data.
 * EDGE_API and NODE_API then read that emulator's tables, and an edge has to be selected with
 * update_edge before its uid and mux nodes can be read. On the second, DYGR_KDL_TRANSLATOR exists
 * only when one has been installed, and KDL_TABLES presents its edges through the KDL interfaces,
 * again as a find followed by getters. A failed lookup generally shows up as null, an empty value
 * or -1.
 */
#include "devstore_dygr_kdl.h"

#include <nlohmann/json.hpp>

#include "core_msg.h"
#include "devstore_catalogue.h"
#include "devstore_dygr.h"

namespace {

// Returning a reference lets the same slot serve obtain, which reads it, and install_for_test,
// which overwrites it. The static is constructed on first use, so it does not depend on
// initialization order between source files.
std::shared_ptr<DYGR_KDL::EMULATOR>& installed_emulator() {
    static std::shared_ptr<DYGR_KDL::EMULATOR> emulator;
    return emulator;
}

std::shared_ptr<DYGR_KDL_TRANSLATOR>& installed_translator() {
    static std::shared_ptr<DYGR_KDL_TRANSLATOR> translator;
    return translator;
}

}  // namespace

// ---- the emulator of a catalogue device's data ----
namespace {

using nlohmann::json;

const json* device_entry(int device_enum, const std::string& file) {
    // Parsed once per process: the file passed on the first successful call decides the content,
    // and later calls reuse it. If reading throws, the static stays uninitialized and the next
    // call tries again. The returned entry points into this object, so it stays valid after the
    // function returns.
    static const json devices = dev_read_json_file(file);
    if (!devices.is_array())
        throw DEV_DATA_ERROR(file + ": not a list of devices");
    // The first entry with a matching id wins. An entry without an id counts as -1.
    for (const json& entry : devices)
        if (entry.is_object() && entry.value("id", -1) == device_enum)
            return &entry;
    return nullptr;
}

std::vector<std::string> text_list(const json& edge, const char* key, const std::string& file, size_t index) {
    return dev_json_get_or<std::vector<std::string>>(edge, key, {}, file, index);
}

// The emulator of the device's "emulator" data over its loaded routing data; null without one.
std::shared_ptr<DYGR_KDL::EMULATOR> emulator_of_device_data(const DEV_DEVICE* device) {
    if (device == nullptr)
        return nullptr;
    const std::string file = dev_data_directory() + "/devices.json";
    try {
        const json* entry = device_entry(static_cast<int>(device->get_basic_info()->get_device_enum()), file);
        if (entry == nullptr || !entry->contains("emulator"))
            return nullptr;
        const json& data = (*entry)["emulator"];
        if (!data.is_object())
            dev_entry_error(file, 0, "emulator", "not an object");
        const DEV_DIE_INFO* die = device->get_die_info();
        const DYGR_ROUTE_INFO* route = die != nullptr ? die->get_dygr_die_info()->get_route_info() : nullptr;
        if (route == nullptr)
            return nullptr;
        // Maps each element name to the routing gid made from its index in the route's element
        // list. emplace keeps the first index if a name occurs twice.
        std::map<std::string, unsigned> gids;
        for (size_t k = 0; k < route->elements().size(); ++k)
            gids.emplace(route->elements()[k].get_name(), DYGR_ROUTE_INFO::get_global_id(static_cast<unsigned>(k)));
        auto emulator = std::make_shared<DYGR_KDL::EMULATOR>(dev_json_get_or<int>(data, "mode", 1, file, 0));
        // The routing gid of an element name, its emulator gid made known; false for a name the die lacks.
        const auto gid_of = [&](const std::string& name, unsigned& gid) {
            auto it = gids.find(name);
            if (it == gids.end())
                return false;
            gid = it->second;
            // Registration happens as a side effect of the name lookup, so an element becomes
            // known even if the edge that mentions it is later skipped because its other end is
            // missing.
            emulator->add_gid(gid, DYGR_ROUTE_INFO::get_node_id(gid));
            return true;
        };
        long long next_node = 0;
        std::map<std::string, long long> nodes;
        // Gives each distinct text one node number, counted from 0 in order of first appearance,
        // so edges naming the same port share a node. The text splits at its first colon: "a:b:c"
        // is stored as "a" and "b:c", while "a" gets an empty second part.
        const auto node_of = [&](const std::string& text) {
            auto [it, made] = nodes.emplace(text, next_node);
            if (made) {
                const size_t colon = text.find(':');
                emulator->add_node(next_node++, text.substr(0, colon),
                                   colon == std::string::npos ? std::string() : text.substr(colon + 1));
            }
            return EM_HIER_NODE{it->second};
        };
        const json edges = dev_json_get_or<json>(data, "edges", json::array(), file, 0);
        size_t known = 0;
        for (size_t k = 0; k < edges.size(); ++k) {
            const json& e = edges[k];
            unsigned from = 0, to = 0;
            // The two lookups run in order and stop at the first failure, so an unknown "from"
            // means "to" is neither read nor registered. Such an edge is dropped silently and the
            // loop goes on.
            if (!gid_of(dev_json_get<std::string>(e, "from", file, k), from) ||
                !gid_of(dev_json_get<std::string>(e, "to", file, k), to))
                continue;
            ++known;
            const long long a = DYGR_ROUTE_INFO::get_node_id(from), b = DYGR_ROUTE_INFO::get_node_id(to);
            DYGR_KDL::EMULATOR::EDGE edge{dev_json_get<std::string>(e, "uid", file, k), {}, {}};
            const std::vector<std::string> inputs = text_list(e, "inputs", file, k);
            const std::vector<std::string> outputs = text_list(e, "outputs", file, k);
            // Only the first input is kept; further ones are ignored and get no node number from
            // this edge.
            if (!inputs.empty())
                edge.input = node_of(inputs.front());
            if (!outputs.empty()) {
                std::vector<EM_HIER_NODE> mapped;
                for (const std::string& text : outputs)
                    mapped.push_back(node_of(text));
                // The first output stands for the whole group, and the full list is filed under
                // its number. With outputs numbered 4 and 5, edge.output is 4 and get_mapped_ports
                // on node 4 finds both 4 and 5.
                edge.output = mapped.front();
                emulator->add_mapped_ports(edge.output.value, mapped);
            }
            std::vector<EM_HIER_NODE> hops;
            for (const std::string& text : text_list(e, "hops", file, k))
                hops.push_back(node_of(text));
            emulator->add_hops(a, b, std::move(hops));
            emulator->add_edge(a, b, std::move(edge));
        }
        // Without a single edge whose two ends exist on this die, the result is null, just as for
        // a device with no emulator data.
        if (known == 0)
            return nullptr;
        const json list = dev_json_get_or<json>(data, "nodes", json::array(), file, 0);
        for (size_t k = 0; k < list.size(); ++k) {
            unsigned gid = 0;
            if (!gid_of(dev_json_get<std::string>(list[k], "element", file, k), gid))
                continue;
            // The uid is keyed by the emulator's node id but the port path by the routing gid.
            // get_uid and get_port_path take their arguments accordingly, so the two keys must not
            // be swapped.
            emulator->set_node_uid(DYGR_ROUTE_INFO::get_node_id(gid), dev_json_get<std::string>(list[k], "uid", file, k));
            emulator->set_port_path(gid, dev_json_get<std::string>(list[k], "port_path", file, k));
        }
        return emulator;
    } catch (const DEV_DATA_ERROR& e) {
        MSG_INTERNAL_ERROR::report_varg("DEV", __FILE__, __LINE__, "Device data file %s", e.what());
    } catch (const nlohmann::json::exception& e) {
        MSG_INTERNAL_ERROR::report_varg("DEV", __FILE__, __LINE__, "Device data file %s: %s", file.c_str(), e.what());
    }
}

}  // namespace
// ---- end of the emulator of a catalogue device's data ----

namespace DYGR_KDL {

// Selects the edge that the getters below report on. On failure the earlier selection stays in
// place, so check the result before reading anything.
bool EDGE_API::update_edge(EM_GID from, EM_GID to) {
    if (!from.valid() || !to.valid() || m_emulator->find_edge(from.value, to.value) == nullptr)
        return false;
    m_edge = {from.value, to.value};
    return true;
}

// The selection is held as a pair of gids and looked up afresh in each getter; a pair with no edge
// yields an empty value.
std::string EDGE_API::get_uid() const {
    const EMULATOR::EDGE* edge = m_emulator->find_edge(m_edge.first, m_edge.second);
    return edge != nullptr ? edge->uid : std::string();
}

EM_HIER_NODE EDGE_API::get_mux_input() const {
    const EMULATOR::EDGE* edge = m_emulator->find_edge(m_edge.first, m_edge.second);
    return edge != nullptr ? edge->input : EM_HIER_NODE{};
}

EM_HIER_NODE EDGE_API::get_mux_output() const {
    const EMULATOR::EDGE* edge = m_emulator->find_edge(m_edge.first, m_edge.second);
    return edge != nullptr ? edge->output : EM_HIER_NODE{};
}

// A node known to the emulator maps to itself and any other gives a default node; the port map
// type plays no part.
EM_HIER_NODE NODE_API::get_mapped_port(EM_HIER_NODE node, int) const {
    return node.valid() && m_emulator->find_node(node.value) != nullptr ? node : EM_HIER_NODE{};
}

std::pair<std::string, std::string> NODE_API::get_inst_port_pair(EM_HIER_NODE node) const {
    const auto* names = m_emulator->find_node(node.value);
    return names != nullptr ? *names : std::pair<std::string, std::string>{};
}

// An installed emulator takes precedence whatever the device is. Otherwise every call builds a new
// emulator, so callers that need it repeatedly should hold on to the pointer.
std::shared_ptr<EMULATOR> EMULATOR::obtain(const DEV_DEVICE* device, bool) {
    if (installed_emulator() != nullptr)
        return installed_emulator();
    return emulator_of_device_data(device);
}

// Installing null empties the slot, and obtain goes back to the device data.
void EMULATOR::install_for_test(std::shared_ptr<EMULATOR> emulator) {
    installed_emulator() = std::move(emulator);
}

EM_GID EMULATOR::get_emulator_gid(unsigned gid, bool) const {
    auto it = m_gids.find(gid);
    return it != m_gids.end() ? EM_GID{it->second} : EM_GID{};
}

// Both gids are ignored, so the caller still has to call update_edge. Each call allocates a new
// object that is not kept here: the caller owns it, and the emulator must outlive it.
EDGE_API* EMULATOR::get_edge_api(EM_GID, EM_GID) const {
    return new EDGE_API(this);
}

// The result points into the emulator's own table, so it must not be used after the emulator is
// gone.
const EMULATOR::EDGE* EMULATOR::find_edge(long long from, long long to) const {
    auto it = m_edges.find({from, to});
    return it != m_edges.end() ? &it->second : nullptr;
}

const std::pair<std::string, std::string>* EMULATOR::find_node(long long node) const {
    auto it = m_nodes.find(node);
    return it != m_nodes.end() ? &it->second : nullptr;
}

// Takes routing gids, unlike update_edge, and translates them itself. It works independently of
// the selected edge.
std::vector<EM_HIER_NODE> EDGE_API::trace_edge(unsigned from, unsigned to) const {
    const EM_GID a = m_emulator->get_emulator_gid(from, true);
    const EM_GID b = m_emulator->get_emulator_gid(to, true);
    const std::vector<EM_HIER_NODE>* hops = m_emulator->find_hops(a.value, b.value);
    return hops != nullptr ? *hops : std::vector<EM_HIER_NODE>{};
}

std::vector<EM_HIER_NODE> NODE_API::get_mapped_ports(EM_HIER_NODE node, int port_map_type) const {
    // A recorded group is returned whole, but only for the node it was filed under. Any other
    // known node yields just itself, and an unknown one yields an empty list.
    if (const std::vector<EM_HIER_NODE>* ports = m_emulator->find_mapped_ports(node.value))
        return *ports;
    const EM_HIER_NODE mapped = get_mapped_port(node, port_map_type);
    return mapped.valid() ? std::vector<EM_HIER_NODE>{mapped} : std::vector<EM_HIER_NODE>{};
}

std::string NODE_API::get_uid(EM_GID gid) const {
    const std::string* uid = m_emulator->find_node_uid(gid.value);
    return uid != nullptr ? *uid : std::string();
}

std::string EMULATOR::get_port_path(unsigned gid, bool) const {
    auto it = m_port_paths.find(gid);
    return it != m_port_paths.end() ? it->second : std::string();
}

const std::vector<EM_HIER_NODE>* EMULATOR::find_mapped_ports(long long node) const {
    auto it = m_mapped.find(node);
    return it != m_mapped.end() ? &it->second : nullptr;
}

const std::vector<EM_HIER_NODE>* EMULATOR::find_hops(long long from, long long to) const {
    auto it = m_hops.find({from, to});
    return it != m_hops.end() ? &it->second : nullptr;
}

const std::string* EMULATOR::find_node_uid(long long emulator_gid) const {
    auto it = m_uids.find(emulator_gid);
    return it != m_uids.end() ? &it->second : nullptr;
}

}  // namespace DYGR_KDL

// There is no fallback to device data here: the result is null until a translator is installed.
std::shared_ptr<DYGR_KDL_TRANSLATOR> DYGR_KDL_TRANSLATOR::obtain_translator(const DEV_DEVICE*) {
    return installed_translator();
}

void DYGR_KDL_TRANSLATOR::install_for_test(std::shared_ptr<DYGR_KDL_TRANSLATOR> translator) {
    installed_translator() = std::move(translator);
}

long long DYGR_KDL_TRANSLATOR::convert_dev_global_id_to_kdl_gid(unsigned gid) const {
    auto it = m_gids.find(gid);
    return it != m_gids.end() ? it->second : -1;
}

const DYGR_KDL_TRANSLATOR::EDGE* DYGR_KDL_TRANSLATOR::find_edge(long long from, long long to) const {
    auto it = m_edges.find({from, to});
    return it != m_edges.end() ? &it->second : nullptr;
}

// ---- the description layer over the translator's tables ----
namespace {

// One object plays all three interface roles, so the edge found through the routing model and the
// port names read through the design model share the same id table. The edge getters describe the
// latest find_edge call, and each new call replaces what they return.
class KDL_TABLES : public KDL::ITRANSLATE, public KDL::IDESIGN_MODEL, public KDL::IROUTING_MODEL {
  public:
    explicit KDL_TABLES(const DYGR_KDL_TRANSLATOR* translator) : m_translator(translator) {}
    KDL::IDESIGN_MODEL* get_design_model() override { return this; }
    KDL::IROUTING_MODEL* get_routing_model() override { return this; }

    NS_SYMBOL::SYM get_port_name(int id_kind, int port_id) const override {
        // A port id is an index into m_port_names and is meaningful only with kind 0, the one
        // get_port_id_kind reports. Anything outside the range gives an empty symbol.
        if (id_kind != 0 || port_id < 0 || static_cast<size_t>(port_id) >= m_port_names.size())
            return NS_SYMBOL::SYM();
        return NS_SYMBOL::SYM(m_port_names[static_cast<size_t>(port_id)]);
    }
    bool find_edge(UTIL::GID64 from, UTIL::GID64 to, int) override {
        m_edge = from.is_valid() && to.is_valid()
                     ? m_translator->find_edge(static_cast<long long>(from.get_value()),
                                               static_cast<long long>(to.get_value()))
                     : nullptr;
        // Both lists are rebuilt even when no edge is found, so ports of the previous edge cannot
        // linger.
        m_inputs = ids_of(m_edge != nullptr ? m_edge->input_ports : std::vector<std::string>{});
        m_outputs = ids_of(m_edge != nullptr ? m_edge->output_ports : std::vector<std::string>{});
        return m_edge != nullptr;
    }
    NS_SYMBOL::SYM get_edge_uid() const override { return NS_SYMBOL::SYM(m_edge != nullptr ? m_edge->name : ""); }
    // Null covers both "no edge selected" and "edge without such ports". Otherwise the pointer
    // refers to a member that the next find_edge overwrites.
    const std::vector<int>* get_edge_output_ports() const override { return m_outputs.empty() ? nullptr : &m_outputs; }
    const std::vector<int>* get_edge_input_ports() const override { return m_inputs.empty() ? nullptr : &m_inputs; }
    int get_port_id_kind() const override { return 0; }

  private:
    std::vector<int> ids_of(const std::vector<std::string>& names) {
        std::vector<int> ids;
        for (const std::string& name : names) {
            // The candidate id is the current table size, which is exactly where push_back puts a
            // new name, so map and vector must grow together. Ids persist across edges: ports A, B
            // give 0, 1, and a later edge with B, C gives 1, 2.
            auto [it, made] = m_port_ids.emplace(name, static_cast<int>(m_port_names.size()));
            if (made)
                m_port_names.push_back(name);
            ids.push_back(it->second);
        }
        return ids;
    }
    // A plain pointer suffices because the translator owns this object through m_kdl; a shared
    // pointer back would form a cycle.
    const DYGR_KDL_TRANSLATOR* m_translator;
    const DYGR_KDL_TRANSLATOR::EDGE* m_edge = nullptr;
    std::vector<int> m_inputs;
    std::vector<int> m_outputs;
    std::map<std::string, int> m_port_ids;
    std::vector<std::string> m_port_names;
};

}  // namespace

KDL::ITRANSLATE* DYGR_KDL_TRANSLATOR::get_kdl_translator() {
    // Built on first request and then reused, so all users of one translator share its selected
    // edge and port ids. The returned pointer remains owned by the translator.
    if (m_kdl == nullptr)
        m_kdl = std::make_shared<KDL_TABLES>(this);
    return m_kdl.get();
}
// ---- end of the description layer ----
