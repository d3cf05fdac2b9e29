// The routing importer: the routed connections of every atom, as create-net operations between ports of
// block and atom nodes, appended to a recipe; the trace that walks the routing-element forests from the
// GIDs driving the atoms' outputs.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core_kgl.h"
#include "core_ktl.h"
#include "devstore_dygr.h"

class BSG_END_POINT;
class BSG_NETLIST;
class BSG_PORT;
class BSG_RECIPE;
class BSGI_RE_GID_PORT_MAP;
class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

// One edge of the routing, from a source GID (DEV_ILLEGAL_GLOBAL_ID for none) to a destination GID. With
// the routing check on and a source, the routing processor's current edge moves to it.
class BSGI_ROUTING_RE_INFO {
  public:
    BSGI_ROUTING_RE_INFO(uint32_t src_gid, uint32_t dest_gid, bool check_routing);
    virtual ~BSGI_ROUTING_RE_INFO() = default;

    bool m_is_top_level = false;
    bool m_is_routing = false;
    // "<routing uid>:<port>" of the routing block's mux inputs and outputs for the edge.
    std::vector<std::string> m_input_ports;
    std::vector<std::string> m_output_ports;
    uint32_t m_src_gid;
    uint32_t m_dest_gid;
    bool m_is_enabled = false;
    bool m_is_enabled_routing = false;
    std::string m_routing_uid;
    bool m_check_routing;
};

class BSGI_ROUTING_IMPORTER {
  public:
    using ROOT_INDEX = KTL_HASH_LITE<uint32_t, int>;
    // Node id -> graph type of the trees rooted at one GID.
    using ROOT_MAP = std::map<int, DYGR_GRAPH_TYPE>;

    // Registers the process's routing-element port map of the design's terms while it lives and
    // indexes the roots of the CRF, BLC and FCD forests.
    BSGI_ROUTING_IMPORTER(BSG_NETLIST* netlist, BSG_RECIPE* recipe);
    virtual ~BSGI_ROUTING_IMPORTER();
    BSGI_ROUTING_IMPORTER(const BSGI_ROUTING_IMPORTER&) = delete;
    BSGI_ROUTING_IMPORTER& operator=(const BSGI_ROUTING_IMPORTER&) = delete;

    void run();

    // ---- end points (null when there is none) ----
    BSG_PORT* lookup_port(const std::string& port_text) const;
    BSG_PORT* lookup_end_point(uint32_t gid) const;
    // The term's atom is imported first; a port found is disconnected in the recipe at once.
    BSG_PORT* get_iterm_end_point(const CDB_ATOM_ITERM* iterm);
    BSG_PORT* get_oterm_end_point(const CDB_ATOM_OTERM* oterm);
    // One entry per input term recorded on the GID, null entries kept.
    std::vector<BSG_PORT*> get_iterm_end_points_at_gid(uint32_t gid);
    BSG_PORT* get_oterm_end_point_at_gid(uint32_t gid);

    // ---- one create-net operation [source, destination]; a missing end point is an internal error ----
    void create_net(const std::string& src_port, const std::string& dest_port);
    void create_net(const std::string& src_port, BSG_END_POINT* dest);
    void create_net(uint32_t src_gid, const std::string& dest_port);
    void create_net(uint32_t src_gid, uint32_t dest_gid);
    void create_net(uint32_t src_gid, BSG_END_POINT* dest);
    void create_net(BSG_END_POINT* src, BSG_END_POINT* dest);

    const KGL::FOREST<int, int>& get_forest(DYGR_GRAPH_TYPE type) const;

    // ---- the trace ----
    // Traces the trees rooted at the GID in ascending node id; a GID whose trace is already under way
    // on the current path is left (a debug line), so hand-overs from leaves back to it end.
    void trace_from_gid(uint32_t gid, BSG_PORT* prev);
    ROOT_MAP find_roots(uint32_t gid) const;
    // The tree below the node, with its account on standard output.
    void trace(DYGR_GRAPH_TYPE type, int node_id, BSG_PORT* prev);
    void connect_from_enabled_top_level(const BSGI_ROUTING_RE_INFO& parent, const BSGI_ROUTING_RE_INFO& node,
                                        BSG_PORT*& prev, bool node_is_leaf);
    void connect_to_enabled_top_level(const BSGI_ROUTING_RE_INFO& parent, const BSGI_ROUTING_RE_INFO& node,
                                      BSG_PORT*& prev, bool parent_is_root);
    void connect_disabled_top_level(const BSGI_ROUTING_RE_INFO& parent, const BSGI_ROUTING_RE_INFO& node,
                                    BSG_PORT*& prev, bool parent_is_root, bool node_is_leaf);
    void connect_routing_to_routing(const BSGI_ROUTING_RE_INFO& parent, const BSGI_ROUTING_RE_INFO& node,
                                    BSG_PORT*& prev);
    static std::string select_port_text(const BSGI_ROUTING_RE_INFO& parent, const BSGI_ROUTING_RE_INFO& node);
    // The port texts the routing processor gives for the edge's hierarchical nodes, those without end
    // point left out.
    std::vector<std::string> get_edge_hops(uint32_t src_gid, uint32_t dest_gid) const;

  protected:
    // ---- the steps of run and of the constructor ----
    void import_all_atoms();
    void index_roots(DYGR_GRAPH_TYPE type);
    void index_virtual_pin_ports(const CDB_ATOM_NETLIST* atoms);
    void convert_bp_to_virtual_io(const CDB_ATOM_NETLIST* atoms);
    void import_atom_routing(CDB_ATOM_NODE* atom);
    // A chain of GIDs from an undriven input upstream, ended by DEV_ILLEGAL_GLOBAL_ID.
    void connect_fanin_chain(const std::vector<uint32_t>& re_gids);

  private:
    struct TRACE_FRAME;
    // The edge into the node (steps of one trace call before its children): its account and nets.
    void trace_edge_of_node(TRACE_FRAME& frame, uint32_t gid, const std::string& node_text);
    // The trace of a GID starts unless it is on the current path: pushes its frame.
    void begin_trace_from_gid(std::vector<TRACE_FRAME>& stack, uint32_t gid, BSG_PORT* prev);
    void run_trace(std::vector<TRACE_FRAME>& stack);
    // Internal error unless the id is a valid node id of the forest.
    static void check_node_id(const KGL::FOREST<int, int>& network, int id);
    static uint32_t gid_of(const KGL::FOREST<int, int>& network, int id);
    // The text a create-net message gives for a GID that has no end point.
    static std::string gid_text(uint32_t gid);
    void add_create_net(BSG_END_POINT* src, BSG_END_POINT* dest);

    BSG_NETLIST* m_netlist;
    BSG_RECIPE* m_recipe;
    BSGI_RE_GID_PORT_MAP* m_re_gid_port_map;
    ROOT_INDEX* m_crf_roots;
    ROOT_INDEX* m_blc_roots;
    ROOT_INDEX* m_fcd_roots;
    const DYGR_ROUTE_INFO* m_route_info = nullptr;
    std::map<uint32_t, BSG_PORT*> m_virtual_pin_ports;
    // GIDs whose trace_from_gid is on the current path.
    std::set<uint32_t> m_gids_on_path;
};
