/*
 * Answers questions about single routing edges through one of two back ends, picked once in the
 * constructor: the routing model when the emulator reports mode 0, or the emulator's edge and node
 * interfaces in its other modes. Callers reach it through the singleton. connect selects an edge
 * inside the chosen back end; get_uid and the mux lists take no edge argument and read what that
 * back end then holds, so connect must come first. bsgi_routing_connect packages this order and
 * reads the description only for a connected edge.
 */
#include "fabric/bsgi_routing_processor.h"

#include "bsgi_assert.h"
#include "bsgi_routing_processor_sys.h"
#include "devstore_dygr_kdl.h"
#include "netlist/bsgi_compiler_proxy.h"

BSGI_ROUTING_PROCESSOR* BSGI_ROUTING_PROCESSOR::s_instance = nullptr;

BSGI_ROUTING_PROCESSOR* BSGI_ROUTING_PROCESSOR::get_instance() {
    if (s_instance == nullptr)
        new BSGI_ROUTING_PROCESSOR();  // registers itself
    return s_instance;
}

BSGI_ROUTING_PROCESSOR::BSGI_ROUTING_PROCESSOR() {
    // A second processor is refused before it takes the device's interfaces.
    BSGI_ASSERT(s_instance == NULL);
    const DEV_DEVICE* device = BSGI_DEV_PROXY::get_instance().get_dev_device();
    BSGI_ASSERT(device);
    m_emulator = DYGR_KDL::EMULATOR::obtain(device, true);
    // The three model pointers of this branch come from the translator and are not deleted by the
    // destructor, while the two interfaces of the other branch are. Mixing the two kinds up would
    // leak or free twice.
    if (m_emulator != nullptr && m_emulator->get_mode() == 0) {
        m_kdl_translator = DYGR_KDL_TRANSLATOR::obtain_translator(device);
        BSGI_ASSERT(m_kdl_translator != nullptr);
        m_translate = m_kdl_translator->get_kdl_translator();
        m_kdl_design = m_translate->get_design_model();
        m_kdl_routing = m_translate->get_routing_model();
    } else if (m_emulator != nullptr) {
        m_edge_api = m_emulator->get_edge_api(EM_GID{}, EM_GID{});
        m_node_api = m_emulator->get_node_api();
    }
    // Registration comes last, so s_instance does not point at an object whose interfaces are
    // still being filled in.
    s_instance = this;
}

BSGI_ROUTING_PROCESSOR::~BSGI_ROUTING_PROCESSOR() {
    BSGI_ASSERT(s_instance != NULL);
    s_instance = nullptr;
    // The edge and node interfaces go before the emulator that handed them out. In KDL mode both
    // are null and the deletes do nothing.
    delete m_edge_api;
    delete m_node_api;
    m_kdl_translator.reset();
    m_emulator.reset();
}

void BSGI_ROUTING_PROCESSOR::require_edge_api() const {
    BSGI_ASSERT(m_edge_api);
}

bool BSGI_ROUTING_PROCESSOR::connect(unsigned src, unsigned dest) {
    if (is_kdl_mode()) {
        const UTIL::GID64 src_kdl_gid = m_kdl_translator->convert_dev_global_id_to_kdl_gid(src);
        BSGI_ASSERT(src_kdl_gid.is_valid());
        const UTIL::GID64 dest_kdl_gid = m_kdl_translator->convert_dev_global_id_to_kdl_gid(dest);
        BSGI_ASSERT(dest_kdl_gid.is_valid());
        // This call also leaves the edge selected in the routing model, which is what get_edge_uid
        // and the port lists describe afterwards.
        return m_kdl_routing->find_edge(src_kdl_gid, dest_kdl_gid, 0);
    }
    require_edge_api();
    return m_edge_api->update_edge(m_emulator->get_emulator_gid(src, true),
                                   m_emulator->get_emulator_gid(dest, true));
}

std::string BSGI_ROUTING_PROCESSOR::get_uid() {
    if (is_kdl_mode())
        return m_kdl_routing->get_edge_uid().get_name();
    require_edge_api();
    return m_edge_api->get_uid();
}

std::vector<std::string> BSGI_ROUTING_PROCESSOR::kdl_port_names(const std::vector<int>* ids) const {
    std::vector<std::string> names;
    if (ids == nullptr)
        return names;
    names.reserve(ids->size());
    for (int id : *ids)
        names.push_back(m_kdl_design->get_port_name(m_kdl_routing->get_port_id_kind(), id).get_name());
    return names;
}

std::vector<std::string> BSGI_ROUTING_PROCESSOR::get_mux_outputs() {
    if (is_kdl_mode())
        return kdl_port_names(m_kdl_routing->get_edge_output_ports());
    require_edge_api();
    std::vector<std::string> names;
    // One mux output can map to several ports, so this list can hold several names, while
    // get_mux_inputs asks for a single mapped port and returns one name at most.
    const EM_HIER_NODE output = m_edge_api->get_mux_output();
    if (!output.valid())
        return names;
    for (const EM_HIER_NODE& node : m_node_api->get_mapped_ports(output, 0))
        if (node.valid())
            names.push_back(m_node_api->get_inst_port_pair(node).second);
    return names;
}

std::vector<std::string> BSGI_ROUTING_PROCESSOR::get_mux_inputs() {
    if (is_kdl_mode())
        return kdl_port_names(m_kdl_routing->get_edge_input_ports());
    require_edge_api();
    const EM_HIER_NODE input = m_edge_api->get_mux_input();
    if (!input.valid())
        return {};
    const EM_HIER_NODE mapped = m_node_api->get_mapped_port(input, 0);
    if (!mapped.valid())
        return {};
    return {m_node_api->get_inst_port_pair(mapped).second};
}

std::vector<std::string> BSGI_ROUTING_PROCESSOR::trace_edge(unsigned src, unsigned dest) {
    require_edge_api();
    std::vector<std::string> texts;
    for (const EM_HIER_NODE& node : m_edge_api->trace_edge(src, dest)) {
        const auto [instance, port] = m_node_api->get_inst_port_pair(node);
        texts.push_back(instance + ":" + port);
    }
    return texts;
}

// Replaces the part of the port path before its first colon by the node's UID: with UID "U", the
// path "a:b:c" gives "U:b:c", and a path without colon, "p", gives "U:p".
std::string BSGI_ROUTING_PROCESSOR::get_port_path_uid(unsigned gid) {
    require_edge_api();
    const std::string uid = m_node_api->get_uid(m_emulator->get_emulator_gid(gid, true));
    const std::string path = m_emulator->get_port_path(gid, false);
    const size_t colon = path.find(':');
    return uid + ":" + (colon == std::string::npos ? path : path.substr(colon + 1));
}

bool bsgi_routing_processor_answers_edges() {
    return BSGI_ROUTING_PROCESSOR::get_instance()->answers_edges();
}

BSGI_ROUTING_CONNECTION bsgi_routing_connect(unsigned src, unsigned dest) {
    BSGI_ROUTING_PROCESSOR* processor = BSGI_ROUTING_PROCESSOR::get_instance();
    BSGI_ROUTING_CONNECTION connection;
    connection.connected = processor->connect(src, dest);
    if (connection.connected) {
        connection.uid = processor->get_uid();
        connection.outputs = processor->get_mux_outputs();
        connection.inputs = processor->get_mux_inputs();
    }
    return connection;
}
