// The fixed-connection import: the nets that the device's FCD graph makes between the ports of used
// blocks, and in the normal flow their reconciliation with the logical nets of the atom netlist.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "devstore_dygr.h"
#include "netlist/bsgi_icd_block_instance.h"

class BSG_NETLIST;
class BSG_PORT;
class BSG_RECIPE;
class BSGI_DBCM_ICD_BLOCK_IMPORTER;

class BSGI_FCD_IMPORTER {
  public:
    using END_POINTS = std::vector<BSG_PORT*>;

    BSGI_FCD_IMPORTER(BSGI_DBCM_ICD_BLOCK_IMPORTER* block_importer, BSG_NETLIST* netlist);
    virtual ~BSGI_FCD_IMPORTER() = default;
    BSGI_FCD_IMPORTER(const BSGI_FCD_IMPORTER&) = delete;
    BSGI_FCD_IMPORTER& operator=(const BSGI_FCD_IMPORTER&) = delete;

    // Normal flow: per port GID its filler nets, its fixed net, then the fabric bridges and the
    // rebuilt fixed nets of its logical nets.
    void import_block(BSG_RECIPE* recipe, const BSGI_ICD_BLOCK_INSTANCE& block);
    // Routing flow: the plain fixed nets only.
    void import_block_routing(BSG_RECIPE* recipe, const BSGI_ICD_BLOCK_INSTANCE& block);
    // The netlist's port of a configuration-bit port GID; null for any other GID or a port it lacks.
    BSG_PORT* lookup_end_point(uint32_t gid) const;

  private:
    void bridge_crf_connections(END_POINTS end_points, BSG_RECIPE* recipe);
    void rebuild_fcd_nets(END_POINTS end_points, BSG_RECIPE* recipe);
    void add_crf_direct_net(BSG_PORT* physical, BSG_PORT* boundary, BSG_PORT* end_point, BSG_RECIPE* recipe);
    void add_crf_bridge_net(BSG_PORT* dest_boundary, BSG_PORT* physical, BSG_PORT* src_boundary,
                            BSG_PORT* end_point, BSG_RECIPE* recipe, const END_POINTS& others);

    BSG_NETLIST* m_netlist;
    BSGI_DBCM_ICD_BLOCK_IMPORTER* m_block_importer;
};

// The device-graph debug dumps, on standard output. A walk from one port through its FCD and BLC
// neighbours, every GID printed once per walk; its stack is its own, so device-sized networks are walked
// without recursion.
class BSGI_DYGR_DEBUG_DUMP {
  public:
    BSGI_DYGR_DEBUG_DUMP() = default;
    virtual ~BSGI_DYGR_DEBUG_DUMP() = default;

    // A node: its FCD neighbours walked as nodes, then its BLC neighbours as BLC nodes.
    void dump_node(unsigned gid);
    // A BLC node: its BLC neighbours, top-level ports as nodes and the rest as BLC nodes.
    void dump_blc_node(unsigned gid);

    std::set<unsigned> m_visited;

  private:
    void walk(unsigned gid, bool as_node);
};

// Per port of a block: its fan counts, by graph, and the ports at the far end of its FCD edges.
class BSGI_FCD_DEBUG_DUMP {
  public:
    BSGI_FCD_DEBUG_DUMP() = default;
    virtual ~BSGI_FCD_DEBUG_DUMP() = default;

    // Every port name of the block's routing-element port map, ascending, as an input port.
    void dump_block(const char* uid);
    // One port; a GID of DEV_ILLEGAL_GLOBAL_ID prints that the port was not found.
    void dump_port(unsigned gid, const char* port_text, BLC_PORT_TYPE type);
};

// "EDGE: " with the graph of the edge between the two GIDs, in either direction; internal error when
// they share no edge of the three graphs.
void dygr_print_edge(unsigned a, unsigned b);
// The GID's fan-outs, then its fan-ins, over edges of the graph, in the routing graph's order; the output
// is cleared.
void collect_graph_neighbours(unsigned gid, DYGR_GRAPH_TYPE type, std::vector<uint32_t>& neighbours);
// "BLC ", "FCD ", "CRF " for each graph the GID has neighbours in, in that order.
std::string dygr_graph_label(unsigned gid);
// The instance-port text of a top-level BLC port, "(BLC)" and the element's name for any other GID.
std::string dygr_node_text(unsigned gid);
// The GIDs' node texts separated by one blank.
std::string dygr_port_list_text(const std::vector<uint32_t>& gids);
