// The rules over the partitions' atom netlists: linkage of partition netlists below black boxes,
// partitions without ports, tied-off port terms, HSLP settings, boundary-port connections, routing
// of partition outputs, wire loops through ports, location conflicts, on-chip termination and ports
// driving veltra registers.
#pragma once

#include <string>
#include <vector>

#include "khd_snapshot_sys.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY;
class KHD_DESIGN;
class KHD_PARTITION;
class U2B2_PORT_MAP_DB;

namespace VEPI {
class UTIL;
}

namespace KHD_CHECK_DESIGN {

// Every partition netlist hangs below a black box of its parent's netlist and every black box has a
// child netlist; debug lines only.
bool check_netlists_linked_properly(const KHD_DESIGN& design);
// The first partition of the top partition's tree (pre-order) with an empty netlist fails.
bool check_for_partitions_without_ports(const KHD_DESIGN& design, bool as_warning);
// A connected input term of a black box or boundary port without a driver is an internal error.
bool check_no_tied_off_port_iterms(const KHD_DESIGN& design, bool report_only);
// At "final" in families with HSLP tiles every partition's routing carries its tile vectors; the first
// missing one is posted as an error and fails the rule.
bool check_for_hslp_settings(const KHD_DESIGN& design, const CDB_CHIP_DB_ENTRY* chip, KHD_SNAPSHOT snapshot);

// Boundary-port connections, one term at a time; the counters are the caller's.
bool report_ignored_boundary_ports(CDB_ATOM_ITERM* iterm, bool is_boundary_port, bool is_top_netlist,
                                   const std::string& netlist_name, const std::string& parent_name,
                                   int* mapped, int* unmapped, int* undriven, int* ignored, bool verbose);
bool report_undriven_boundary_ports(CDB_ATOM_OTERM* oterm, bool is_boundary_port, bool is_top_netlist,
                                    const std::string& netlist_name, const std::string& parent_name,
                                    int* mapped, int* unmapped, int* undriven, int* ignored, bool downgrade,
                                    bool verbose, KHD_SNAPSHOT snapshot);
// After "placed": every partition output that reaches another partition has routing or agreeing
// timing port maps.
bool check_database_consistency(KHD_DESIGN& design, KHD_SNAPSHOT snapshot);
bool check_partition_outputs_are_routed(const KHD_DESIGN& design, const CDB_ATOM_OTERM* oterm,
                                        const CDB_ATOM_NODE* destination,
                                        const U2B2_PORT_MAP_DB& port_map_db);

// No partition output port is fed through ports alone by a partition input port.
bool check_for_wire_loopback(const KHD_PARTITION& partition, bool as_warning);
// False when the chain of sources and port equivalents from the term comes back to a term it passed.
bool find_wire_loop_through_ports(const CDB_ATOM_ITERM* iterm);
// All on-chip-termination atoms lie in one netlist.
bool check_oct_things_are_in_same_partition(const KHD_DESIGN& design, bool as_warning);
// No boundary port drives a veltra register directly (family 48 at "final").
bool check_for_no_vepi_reg_connections(const KHD_DESIGN& design, const CDB_CHIP_DB_ENTRY* chip,
                                       KHD_SNAPSHOT snapshot, bool as_warning);
bool check_each_partition_for_no_vepi_reg_connections(const KHD_PARTITION* partition, bool as_warning);

}  // namespace KHD_CHECK_DESIGN

// Boundary-port connections below the netlist, recursively; adds its counts to the caller's.
bool check_hierarchical_connections(CDB_ATOM_NETLIST* netlist, int* unmapped, int* undriven, int* ignored,
                                    bool downgrade, KHD_SNAPSHOT snapshot);
// The last black box or boundary port in the term's direct fan-out.
bool find_hierarchical_destination(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_NODE** destination);
// Ports of external-memory interfaces: boundary ports named "emif_port_...".
bool khd_is_emif_port(const CDB_ATOM_NODE* atom);
void print_wire_loop_ports(const std::vector<const CDB_ATOM_OTERM*>& oterms);
// No two placed atoms share a location index.
bool check_for_atom_location_conflicts(const KHD_DESIGN& design, bool as_warning);
bool fanout_drives_vepi_register(const VEPI::UTIL& util, const CDB_ATOM_OTERM* oterm);
// Whether some partition holds more than one state.
bool any_partition_has_multiple_states(const KHD_DESIGN& design);
