// Wire-LUT queries and boundary-port lists of recompilable partitions.
#include "kpr_utils_sys.h"

#include <unordered_set>

#include "core_msg.h"
#include "kpr_assignments_sys.h"
#include "kpr_boundary.h"
#include "kpr_checks_sys.h"
#include "kpr_msg.h"
#include "kpr_wireluts_sys.h"
#include "store_cut.h"

namespace {

// Each caller passes its own __LINE__, so the report points at the failed check and not at this
// helper. As it never returns, the code after a check may use the pointer without testing it
// again.
[[noreturn]] void internal_error(const char* condition, int line) {
    MSG_INTERNAL_ERROR::report(condition, "KPR", KV_UNIT_PATH, line);
}

// An atom without output terms gives null here; single_fanout_atom and is_unregistered_fanout
// handle that case themselves.
CDB_ATOM_OTERM* first_valid_oterm(const CDB_ATOM_NODE& atom) {
    auto it = atom.begin_oterm();
    return it != atom.end_oterm() ? *it : nullptr;
}

CDB_ATOM_ITERM* first_valid_iterm(const CDB_ATOM_NODE& atom) {
    auto it = atom.begin_iterm();
    return it != atom.end_iterm() ? *it : nullptr;
}

// The atom of the only fan-out of the term, or null when it has none or several.
const CDB_ATOM_NODE* single_fanout_atom(const CDB_ATOM_OTERM* oterm, CDB_TRAVERSE traversal) {
    // Exactly one fan-out is required because has_no_pre_existing_wirelut takes the result as its
    // wire LUT candidate: with two readers neither could be singled out, so the answer is null,
    // the same as for no reader.
    if (oterm == nullptr || !oterm->has_fanout_exactly(1, traversal))
        return nullptr;
    return oterm->get_first_fanout(traversal)->get_atom();
}

// Null passes through: a null term and a term without a source both give null, so a lookup result
// can be handed in unchecked.
const CDB_ATOM_NODE* source_atom(const CDB_ATOM_ITERM* iterm, CDB_TRAVERSE traversal) {
    const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(traversal) : nullptr;
    return source != nullptr ? source->get_atom() : nullptr;
}

// Precondition shared by the three port-list queries at the end: the netlist needs a namespace
// whose root is a recompilable partition. The namespace is tested first because the second check
// dereferences it.
void require_recompilable_netlist(const CDB_ATOM_NETLIST& netlist) {
    const HDB_NAMESPACE* nspace = netlist.get_namespace();
    if (nspace == nullptr)
        internal_error("nspace != nullptr", __LINE__);
    if (!KPR::ASSIGNMENTS::is_root_recompilable_partition(*nspace->get_root()))
        internal_error("KPR::ASSIGNMENTS::is_root_recompilable_partition(*nspace->get_root())", __LINE__);
}

// Unregistered boundary ports

bool is_lut_atom(const CDB_ATOM_NODE& atom) {
    // An atom may have no instance name; the empty text then keeps a null pointer from reaching
    // the %s.
    KPR::trace(4, "\t\tAtom basic type of %s is %s",
               atom.get_instance_name() ? atom.get_instance_name()->get_hierarchy_path().c_str() : "",
               atom.get_atom_basic_type_debug_string().c_str());
    return atom.is_lcell_comb();
}

// Combinational at the boundary: a LUT, a black box or another boundary port.
bool is_combinational_at_boundary(const CDB_ATOM_NODE& atom) {
    return is_lut_atom(atom) || atom.is_blackbox() || atom.is_boundary_port();
}

[[noreturn]] void not_a_pr_wirelut(const CDB_ATOM_NODE& atom, int line) {
    MSG_INTERNAL_ERROR::report_varg(
        "KPR", KV_UNIT_PATH, line,
        "Atom [ %s ] is not a PR wirelut but we assumed it should be. Please run the "
        "check on post-fit snapshots.",
        atom.get_hpath().c_str());
}

// Either direction will do, since is_unregistered_fanin arrives here from an output port and
// is_unregistered_fanout from an input port.
bool is_pr_wirelut(const CDB_ATOM_NODE& atom) {
    return KPR::WIRELUTS::is_pr_input_wirelut(&atom) || KPR::WIRELUTS::is_pr_output_wirelut(&atom);
}

// Judges the atom that drives a boundary. With through_wirelut the given atom must be the PR wire
// LUT, and the atom in front of it is judged instead: the wire LUT is itself a LUT and would make
// every port look unregistered. For a chain of register, wire LUT and output port the register is
// judged, and the result is false.
bool is_unregistered_fanin(const CDB_ATOM_OTERM* oterm, bool through_wirelut) {
    if (oterm == nullptr)
        internal_error("oterm != nullptr", __LINE__);
    const CDB_ATOM_NODE* atom = oterm->get_atom();
    if (atom == nullptr)
        internal_error("atom != nullptr", __LINE__);
    KPR::trace(4, "\tChecking atom %s as a fanin", atom->get_hpath().c_str());
    if (through_wirelut) {
        if (!is_pr_wirelut(*atom))
            not_a_pr_wirelut(*atom, __LINE__);
        const CDB_ATOM_ITERM* wirelut_iterm = CUT_LCELL_UTIL::get_wire_lut_iterm(atom);
        // A wire LUT whose input or driver can't be found leaves nothing to judge, so this side
        // does not count as unregistered; only the trace records it.
        if (wirelut_iterm == nullptr) {
            KPR::trace(4, "\tWirelut's iterm is null when checking fanin of %s", atom->get_hpath().c_str());
            return false;
        }
        const CDB_ATOM_OTERM* driver = wirelut_iterm->get_source(CDB_TRAVERSE::LOCAL);
        if (driver == nullptr) {
            KPR::trace(4, "\tCannot find the fanin oterm of wirelut %s", atom->get_hpath().c_str());
            return false;
        }
        const CDB_ATOM_NODE* prev_atom = driver->get_atom();
        if (prev_atom == nullptr)
            internal_error("prev_atom != nullptr", __LINE__);
        atom = prev_atom;
    }
    return is_combinational_at_boundary(*atom);
}

// Counterpart of is_unregistered_fanin for the reading side. With through_wirelut the atom must be
// a PR wire LUT, and the atoms it feeds are judged in its place.
bool is_unregistered_fanout(const CDB_ATOM_ITERM* iterm, bool through_wirelut) {
    if (iterm == nullptr)
        internal_error("iterm != nullptr", __LINE__);
    const CDB_ATOM_NODE* atom = iterm->get_atom();
    if (atom == nullptr)
        internal_error("atom != nullptr", __LINE__);
    KPR::trace(4, "\tChecking atom %s as a fanout", atom->get_hpath().c_str());
    if (!through_wirelut)
        return is_combinational_at_boundary(*atom);
    if (!is_pr_wirelut(*atom))
        not_a_pr_wirelut(*atom, __LINE__);
    const CDB_ATOM_OTERM* oterm = first_valid_oterm(*atom);
    if (oterm == nullptr) {
        KPR::trace(4, "\tCannot find oterm of wirelut %s", atom->get_hpath().c_str());
        return false;
    }
    // One combinational reader is enough, even if the others are registers. Passing false judges
    // these readers directly, so the recursion goes just one level deep.
    for (const CDB_ATOM_ITERM* fanout : oterm->cfanout(CDB_TRAVERSE::LOCAL))
        if (is_unregistered_fanout(fanout, false))
            return true;
    return false;
}

// Crosses to the parent side of the port and follows the flattened source, so a constant is also
// found behind further levels of hierarchy. A port with no parent-side term or no driver counts as
// not constant.
bool is_input_port_driven_by_constant(const CDB_ATOM_BOUNDARY_PORT* port) {
    if (port == nullptr)
        internal_error("bp != nullptr", __LINE__);
    KPR::trace(4, "\tChecking if port %s is driven by constant", port->get_hpath().c_str());
    const CDB_ATOM_OTERM* port_oterm = port->get_data_oterm();
    if (port_oterm == nullptr)
        internal_error("port_oterm != nullptr", __LINE__);
    const CDB_ATOM_ITERM* parent_side = cdb_hier_get_equivalent_iterm(port_oterm);
    if (parent_side == nullptr)
        return false;
    if (const CDB_ATOM_OTERM* driver = parent_side->get_source(CDB_TRAVERSE::FLATTEN)) {
        if (driver->get_atom() == nullptr)
            internal_error("atom != nullptr", __LINE__);
        return KPR::BOUNDARY::is_constant_lut(*driver->get_atom(), false);
    }
    KPR::trace(4, "Cannot find fanin of input port %s", port->get_string_hpath().c_str());
    return false;
}

// Reports an input port when the logic on either side of it is combinational. Building
// WIRELUT_INFO comes first: it raises an internal error if the expected wire LUT is missing, and
// it says that none is expected when the source is global, which ends the check.
bool is_unregistered_input_port(const CDB_ATOM_BOUNDARY_PORT& port) {
    KPR::trace(3, "%s", "");
    KPR::trace(3, "Checking if input boundary port %s is unregistered ...", port.get_hpath().c_str());
    if (!KPR::WIRELUTS::WIRELUT_INFO(port, false).is_wirelut_expected())
        return false;
    const CDB_ATOM_OTERM* port_oterm = port.get_data_oterm();
    if (port_oterm == nullptr)
        internal_error("port_oterm != nullptr", __LINE__);
    const CDB_ATOM_ITERM* parent_side = cdb_hier_get_equivalent_iterm(port_oterm);
    // These cases settle the answer before either side is looked at, so a constant or global input
    // is not reported even if it feeds a LUT inside the partition.
    if (parent_side == nullptr || parent_side->is_global() || is_input_port_driven_by_constant(&port))
        return false;
    // The wire LUT sits inside the partition, so the outside driver is judged directly, while the
    // fan-outs inside are judged through the wire LUT.
    if (const CDB_ATOM_OTERM* driver = parent_side->get_source(CDB_TRAVERSE::LOCAL))
        if (is_unregistered_fanin(driver, false))
            return true;
    for (const CDB_ATOM_ITERM* fanout : port_oterm->cfanout(CDB_TRAVERSE::LOCAL))
        if (is_unregistered_fanout(fanout, true))
            return true;
    return false;
}

// Mirror image of the input check: the inside driver is the wire LUT and is looked through, and
// the readers in the parent are judged directly.
bool is_unregistered_output_port(const CDB_ATOM_BOUNDARY_PORT& port) {
    KPR::trace(3, "%s", "");
    KPR::trace(3, "Checking if output boundary port %s is unregistered ...", port.get_hpath().c_str());
    const CDB_ATOM_ITERM* port_iterm = port.get_data_iterm();
    if (port_iterm == nullptr)
        internal_error("port_iterm != nullptr", __LINE__);
    const CDB_ATOM_OTERM* wirelut_driver = port_iterm->get_source(CDB_TRAVERSE::LOCAL);
    const CDB_ATOM_OTERM* parent_side = cdb_hier_get_equivalent_oterm(port_iterm);
    // Tested before the missing parent side, so a port that is unconnected outside is still
    // reported for combinational logic inside.
    if (wirelut_driver != nullptr && is_unregistered_fanin(wirelut_driver, true))
        return true;
    if (parent_side == nullptr)
        return false;
    for (const CDB_ATOM_ITERM* fanout : parent_side->cfanout(CDB_TRAVERSE::LOCAL))
        if (is_unregistered_fanout(fanout, false))
            return true;
    return false;
}

}  // namespace

namespace KPR::UTILS {

// WIRELUT_INFO relies on this to decide whether an input port gets a wire LUT. The search starts
// outside the partition for an input port and inside it for an output port.
bool has_global_source(const CDB_ATOM_BOUNDARY_PORT* port) {
    if (port == nullptr)
        internal_error("bp != nullptr", __LINE__);
    const CDB_ATOM_ITERM* term =
        port->is_input() ? cdb_hier_get_equivalent_iterm(port->get_data_oterm()) : port->get_data_iterm();
    if (term == nullptr)
        return false;
    // A clock buffer as the flattened driver settles the question, whether or not a term on the
    // way is marked global.
    const CDB_ATOM_NODE* flat_driver = source_atom(term, CDB_TRAVERSE::FLATTEN);
    if (flat_driver != nullptr && flat_driver->get_node_type() == CDB_ATOM_BASIC_TYPE_CLKBUF)
        return true;
    // Up and down through partition boundaries; a term met again ends the climb of a feed-through loop.
    std::unordered_set<const CDB_ATOM_ITERM*> seen;
    // Each round moves from a term to its local driver and, if that is hierarchical, across to the
    // equivalent term on the other side. An input fed by the input port of an enclosing partition
    // thus leads on to the term outside that one.
    while (!term->is_global() && seen.insert(term).second) {
        const CDB_ATOM_OTERM* driver = term->get_source(CDB_TRAVERSE::LOCAL);
        if (driver == nullptr || !driver->get_atom()->is_hierarchical())
            break;
        term = cdb_hier_get_equivalent_iterm(driver);
        if (term == nullptr)
            return false;
    }
    // True only if the climb stopped at a global term; after the break, or on meeting a term
    // again, the term has already been found not to be global.
    return term->is_global();
}

// Finds the atom standing where the wire LUT would be, on the side chosen by wirelut_in_parent,
// and the name such a LUT would be synthesized from. The result is false only if that atom carries
// a synthesized name derived from exactly this origin. An ordinary LUT in the same place, or one
// synthesized for another port, still gives true.
bool has_no_pre_existing_wirelut(const CDB_ATOM_BOUNDARY_PORT* port, bool wirelut_in_parent) {
    if (port == nullptr)
        internal_error("boundary_port != nullptr", __LINE__);
    const HDB_INSTANCE_NAME* origin = nullptr;
    const CDB_ATOM_NODE* candidate = nullptr;
    if (!wirelut_in_parent) {
        origin = port->get_instance_name();
        candidate = port->is_input() ? single_fanout_atom(first_valid_oterm(*port), CDB_TRAVERSE::FLATTEN)
                                     : source_atom(first_valid_iterm(*port), CDB_TRAVERSE::FLATTEN);
    } else if (port->is_input()) {
        const CDB_ATOM_ITERM* parent_side = cdb_hier_get_equivalent_iterm(first_valid_oterm(*port));
        // Without a parent-side term there is no place for the wire LUT: it is missing.
        if (parent_side == nullptr)
            return true;
        origin = parent_side->get_atom()->get_instance_name();
        candidate = source_atom(parent_side, CDB_TRAVERSE::FLATTEN);
    } else {
        const CDB_ATOM_OTERM* parent_side = cdb_hier_get_equivalent_oterm(first_valid_iterm(*port));
        if (parent_side == nullptr)
            return true;
        origin = parent_side->get_atom()->get_instance_name();
        candidate = single_fanout_atom(parent_side, CDB_TRAVERSE::FLATTEN);
    }
    // Caught before the comparison below, where a null origin could match a name with no origin of
    // its own.
    if (origin == nullptr)
        internal_error("synthesized_from_iname != nullptr", __LINE__);
    if (candidate == nullptr)
        return true;
    const HDB_INSTANCE_NAME* name = candidate->get_instance_name();
    if (name != nullptr && name->get_flag().test_flag(HDB_INSTANCE_NAME_FLAG::SYNTHESIZED))
        return name->get_synthesized_from() != origin;
    return true;
}

// No result means that neither side expects wire LUTs. A child partition that expects them but
// can't be modified gives {false, false} instead, so callers must tell an empty result from one
// with nothing to insert.
boost::optional<INSERT_WIRELUT_REQ> get_insert_wl_in_parent_partition(const CDB_ATOM_NETLIST& netlist) {
    const HDB_NAMESPACE* nspace = netlist.get_namespace();
    if (nspace == nullptr)
        internal_error("nspace != nullptr", __LINE__);
    const bool insert_wl_in_child_partition = ASSIGNMENTS::expects_wireluts_in_child_partition(*nspace);
    const bool insert_wl_in_parent_partition = ASSIGNMENTS::expects_wireluts_in_parent_partition(*nspace);
    if (!insert_wl_in_child_partition && !insert_wl_in_parent_partition)
        return boost::none;
    if (insert_wl_in_child_partition && insert_wl_in_parent_partition)
        internal_error("insert_wl_in_child_partition != insert_wl_in_parent_partition", __LINE__);
    // Here only the parent can be the expected side, and inserting there needs the black box that
    // stands for this netlist in the parent.
    if (!insert_wl_in_child_partition && netlist.get_parent_blackbox() == nullptr)
        internal_error("insert_wl_in_child_partition || netlist.get_parent_blackbox() != nullptr", __LINE__);
    return INSERT_WIRELUT_REQ{insert_wl_in_child_partition && netlist.is_modifiable(),
                              insert_wl_in_parent_partition};
}

std::vector<const CDB_ATOM_BOUNDARY_PORT*> get_dangling_pr_input_ports_for_drc(
    const CDB_ATOM_NETLIST& netlist) {
    require_recompilable_netlist(netlist);
    return BOUNDARY::boundary_ports_where(netlist, [](const CDB_ATOM_BOUNDARY_PORT& port) {
        return port.is_input() && CHECKS::is_dangling_pr_input_port_for_drc(&port);
    });
}

std::vector<const CDB_ATOM_BOUNDARY_PORT*> get_constant_driven_pr_output_ports(
    const CDB_ATOM_NETLIST& netlist) {
    require_recompilable_netlist(netlist);
    return BOUNDARY::boundary_ports_where(netlist, [](const CDB_ATOM_BOUNDARY_PORT& port) {
        return port.is_output() && CHECKS::is_constant_driven_pr_output_port(&port);
    });
}

std::vector<const CDB_ATOM_BOUNDARY_PORT*> get_unregistered_pr_boundary_ports(
    const CDB_ATOM_NETLIST& netlist) {
    require_recompilable_netlist(netlist);
    // A port that is both input and output takes the input path, where WIRELUT_INFO raises an
    // internal error for it.
    return BOUNDARY::boundary_ports_where(netlist, [](const CDB_ATOM_BOUNDARY_PORT& port) {
        return port.is_input() ? is_unregistered_input_port(port) : is_unregistered_output_port(port);
    });
}

}  // namespace KPR::UTILS
