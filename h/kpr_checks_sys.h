// Checks of recompilable partitions' netlists: wire LUTs kept in preserved netlists, and boundary
// ports that lead nowhere or carry a constant.
#pragma once

#include <functional>
#include <vector>

class CDB_ATOM_NETLIST;
class CDB_ATOM_BOUNDARY_PORT;

namespace KPR::CHECKS {

// False, with a message per netlist, when a preserved recompilable netlist lacks a wire LUT.
bool verify_wireluts_inserted_properly_for_pr_cots_fusa(
    const std::vector<std::reference_wrapper<const CDB_ATOM_NETLIST>>& netlists);

// The boundary ports of a recompilable partition's netlist that lead nowhere, in netlist order.
std::vector<const CDB_ATOM_BOUNDARY_PORT*> get_dangling_pr_ports(const CDB_ATOM_NETLIST& netlist);
// An input port whose wire LUT leads nowhere while the parent drives it with real logic (fitted
// netlists).
bool is_dangling_pr_input_port_for_drc(const CDB_ATOM_BOUNDARY_PORT* port);
// An output port driven by a constant LUT whose value some parent-side logic uses (fitted netlists).
bool is_constant_driven_pr_output_port(const CDB_ATOM_BOUNDARY_PORT* port);

}  // namespace KPR::CHECKS
