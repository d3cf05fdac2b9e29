// The fixed-connection import: the nets that the device's FCD graph makes between the ports of used
// blocks, and in the normal flow their reconciliation with the logical nets of the atom netlist.
#pragma once

#include <cstdint>
#include <vector>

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
