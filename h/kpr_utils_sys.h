// Queries on recompilable partitions: where wire LUTs belong, boundary ports that are constant-driven,
// dangling or unregistered, the programming-file identifiers and the stored design hash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/optional.hpp>

class HDB_NAMESPACE;
class CDB_ATOM_NETLIST;
class CDB_ATOM_BOUNDARY_PORT;

namespace KPR::UTILS {

// Wire LUTs

struct INSERT_WIRELUT_REQ {
    bool insert_required;      // expected on the child side and the netlist is modifiable
    bool in_parent_partition;  // they belong on the parent side of the boundary
};

// Whether the port is fed by a global network (and so needs no wire LUT).
bool has_global_source(const CDB_ATOM_BOUNDARY_PORT* port);
// Whether the port lacks the wire LUT that an earlier compile should have left.
bool has_no_pre_existing_wirelut(const CDB_ATOM_BOUNDARY_PORT* port, bool wirelut_in_parent);
// No value when the netlist's partition expects no wire LUTs.
boost::optional<INSERT_WIRELUT_REQ> get_insert_wl_in_parent_partition(const CDB_ATOM_NETLIST& netlist);

// Boundary ports of a recompilable partition's fitted netlist, in netlist order

// Input ports whose wire LUT leads nowhere while the parent drives them with real logic.
std::vector<const CDB_ATOM_BOUNDARY_PORT*> get_dangling_pr_input_ports_for_drc(
    const CDB_ATOM_NETLIST& netlist);
// Output ports driven by a constant LUT whose value the parent uses.
std::vector<const CDB_ATOM_BOUNDARY_PORT*> get_constant_driven_pr_output_ports(
    const CDB_ATOM_NETLIST& netlist);
// Ports with combinational logic, a black box or another port next to the boundary on one side.
std::vector<const CDB_ATOM_BOUNDARY_PORT*> get_unregistered_pr_boundary_ports(
    const CDB_ATOM_NETLIST& netlist);

// Programming-file identifiers and design hash

// The partition's position in the tree of reconfigurable partitions; 0 for the top partition and
// whenever a limit of that tree is exceeded (the limit's message is posted unless suppressed).
uint32_t get_pr_pof_index(const HDB_NAMESPACE& ns);
// The ID value set on the partition's PR parent; 0xFFFFFFFF when not set or malformed (an error naming
// the PR parent is posted).
uint32_t get_pr_pof_value(const HDB_NAMESPACE& ns);
// The ID value text of the PR parent (empty when not set), or its 4 bytes (empty, with the error posted,
// when malformed).
std::string get_pr_pof_value_data(const HDB_NAMESPACE& ns, bool as_bytes);
// The 32 bytes of the stored design hash of the partition (or its PR parent), or "" (with an error
// posted when the setting is not 64 hex digits).
std::string get_design_hash(const HDB_NAMESPACE& ns);
// A PR POF ID text: eight hex digits after an optional "0x" in any letter case; none for any other text.
std::optional<uint32_t> pr_pof_id_of_text(std::string_view text);
// Its value, or 0xFFFFFFFF with an error naming the partition whose setting it is.
uint32_t pr_pof_value_of_text(std::string_view text, const std::string& partition);
// Appends the nearest recompilable descendants of ns, looking through plain partitions.
void get_pr_children(const HDB_NAMESPACE& ns, std::vector<const HDB_NAMESPACE*>& out);
// Hex digits, two per byte; the result is empty or 32 bytes.
std::string convert_hex_string_to_byte_array(const std::string& hex_chars);

}  // namespace KPR::UTILS
