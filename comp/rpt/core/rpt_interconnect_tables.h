// The routing usage summary's counts.
#pragma once

#include <cstdint>
#include <vector>

#include "core_ktl.h"
#include "devstore_dygr.h"
#include "store_cdb_re.h"
#include "store_cut.h"

class RDB_TABLE_OBJECT;

// Usage counts by device element (a 16-bit element value); a missing element reads as 0.
class RPT_ELEMENT_USAGE_MAP {
  public:
    RPT_ELEMENT_USAGE_MAP() : m_counts(UINT16_MAX + 1, 0) {}
    uint32_t& operator[](uint16_t element) { return m_counts[element]; }
    uint32_t get(uint16_t element) const { return m_counts[element]; }

  private:
    std::vector<uint32_t> m_counts;
};

// A tracked connection: a driving element feeding a driven element.
struct RPT_TRACKED_CONNECTION {
    uint16_t driver;
    uint16_t driven;
};

// Counts the routing-graph nodes of the routing by element, and the tracked connections between a
// node and its (stitched) parent.
void rpt_count_routing_usage(RPT_ELEMENT_USAGE_MAP& usage, std::vector<uint32_t>& tracked_counts,
                             const std::vector<RPT_TRACKED_CONNECTION>& tracked_specifications,
                             const CDB_RE_ROUTING& routing, const DYGR_ROUTE_INFO* route_info);
// Recounts the row of element 347 from the netlist and the placement sites; no row, no change.
void rpt_update_feeder_usage_row(RDB_TABLE_OBJECT* table, DEV_DEVICE* device, CDB_ATOM_NETLIST* atom_netlist);
