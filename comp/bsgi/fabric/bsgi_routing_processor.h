// Single edges of the device's routing graph: whether an edge is a programmable connection of a routing
// block, and which block and mux ports it uses.
#pragma once

#include <memory>
#include <string>
#include <vector>

class DYGR_KDL_TRANSLATOR;
namespace DYGR_KDL {
class EMULATOR;
class EDGE_API;
class NODE_API;
}  // namespace DYGR_KDL
namespace KDL {
class ITRANSLATE;
class IDESIGN_MODEL;
class IROUTING_MODEL;
}  // namespace KDL

// The process's processor, made on first use and never freed by the bridge. It asks the current
// device's description layer (KDL mode) or its routing emulator (emulator mode); a device without
// emulator leaves it in neither mode, where every edge query is an internal error ("m_edge_api").
// connect moves the current edge; get_uid and the mux lists describe it.
class BSGI_ROUTING_PROCESSOR {
  public:
    static BSGI_ROUTING_PROCESSOR* get_instance();
    BSGI_ROUTING_PROCESSOR();
    virtual ~BSGI_ROUTING_PROCESSOR();
    BSGI_ROUTING_PROCESSOR(const BSGI_ROUTING_PROCESSOR&) = delete;
    BSGI_ROUTING_PROCESSOR& operator=(const BSGI_ROUTING_PROCESSOR&) = delete;

    // Whether the edge between the two routing gids is a programmable connection; it becomes current.
    bool connect(unsigned src, unsigned dest);
    // The UID of the routing block of the current edge.
    std::string get_uid();
    std::vector<std::string> get_mux_inputs();
    std::vector<std::string> get_mux_outputs();
    // The hierarchical nodes the edge passes, each "<instance>:<port>" (emulator mode).
    std::vector<std::string> trace_edge(unsigned src, unsigned dest);
    // "<node uid>:<port part of the gid's port path>" (emulator mode).
    std::string get_port_path_uid(unsigned gid);

    // Whether the processor is in KDL or emulator mode (a device without emulator leaves it in neither).
    bool answers_edges() const { return m_translate != nullptr || m_edge_api != nullptr; }

    static BSGI_ROUTING_PROCESSOR* s_instance;

  private:
    // Internal error "m_edge_api" unless the processor is in emulator mode.
    void require_edge_api() const;
    bool is_kdl_mode() const { return m_translate != nullptr; }
    // The names of the design model's ports of the routing model's list (none: empty).
    std::vector<std::string> kdl_port_names(const std::vector<int>* ids) const;

    KDL::ITRANSLATE* m_translate = nullptr;
    KDL::IDESIGN_MODEL* m_kdl_design = nullptr;
    KDL::IROUTING_MODEL* m_kdl_routing = nullptr;
    std::shared_ptr<DYGR_KDL_TRANSLATOR> m_kdl_translator;
    std::shared_ptr<DYGR_KDL::EMULATOR> m_emulator;
    DYGR_KDL::NODE_API* m_node_api = nullptr;
    DYGR_KDL::EDGE_API* m_edge_api = nullptr;
};
