/*
 * Checks the boundary ports of recompilable partitions by walking the atom netlist on both sides
 * of the boundary. Walks forward look for a sink that uses a signal, and walks back look for a
 * real source or a constant LUT. The port checks combine the two: a port is a violation when one
 * side is live while the other is dangling or constant. They expect wireluts to be in place
 * already and raise an internal error when the atom next to the port is not one. Visited sets
 * local to each walk keep loops from running forever.
 */
#include "kpr_checks_sys.h"

#include <unordered_set>
#include <vector>

#include "core_msg.h"
#include "kpr_assignments_sys.h"
#include "kpr_boundary.h"
#include "kpr_msg.h"
#include "kpr_utils_sys.h"
#include "kpr_wireluts_sys.h"
#include "store_cut.h"

namespace {

// The pointer belongs to the caller's buffer and holds only until that buffer is used again, so
// one buffer can serve just one path per trace call.
const char* hpath_c(const CDB_ATOM_NODE& atom, std::string& buffer) {
    buffer = atom.get_hpath();
    return buffer.c_str();
}

CDB_ATOM_OTERM* first_valid_oterm(const CDB_ATOM_NODE& atom) {
    auto it = atom.begin_oterm();
    return it != atom.end_oterm() ? *it : nullptr;
}

CDB_ATOM_ITERM* first_valid_iterm(const CDB_ATOM_NODE& atom) {
    auto it = atom.begin_iterm();
    return it != atom.end_iterm() ? *it : nullptr;
}

// An output term nothing real uses, looking across partition boundaries. Terms already on the walk
// count as dangling, so a loop made only of boundary crossings ends.
bool is_dangling_oterm(const CDB_ATOM_OTERM* oterm, std::unordered_set<const CDB_ATOM_OTERM*>& on_walk) {
    // Terms are never taken off the set. That is sound because a term found to be in use ends the
    // whole walk with false, so one met again is either still being walked or already known to
    // dangle.
    if (!on_walk.insert(oterm).second)
        return true;
    for (const CDB_ATOM_ITERM* fanout : oterm->cfanout(CDB_TRAVERSE::LOCAL)) {
        const CDB_ATOM_NODE* atom = fanout->get_atom();
        if (!atom->is_hierarchical())
            return false;
        // A signal entering another recompilable partition counts as used, without looking at what
        // happens inside it.
        if (atom->is_blackbox() && atom->get_instance_name() != nullptr &&
            KPR::ASSIGNMENTS::is_root_recompilable_partition(*atom->get_instance_name()))
            return false;
        if (const CDB_ATOM_OTERM* across = cdb_hier_get_equivalent_oterm(fanout)) {
            if (!is_dangling_oterm(across, on_walk))
                return false;
        } else if (atom->get_parent_netlist() == nullptr ||
                   atom->get_parent_netlist()->get_parent_blackbox() == nullptr) {
            // With no term across and no enclosing black box, the signal leaves through the
            // outermost level, which counts as a use. If there is an enclosing black box but no
            // equivalent term, this fan-out uses nothing and the loop goes on.
            return false;
        }
    }
    return true;
}

bool is_dangling_oterm(const CDB_ATOM_OTERM* oterm) {
    std::unordered_set<const CDB_ATOM_OTERM*> on_walk;
    return is_dangling_oterm(oterm, on_walk);
}

// Looks at the side that receives the signal: inside the partition for an input, in the parent for
// an output. A port without a term on that side is not reported as dangling.
bool is_dangling_pr_port(const CDB_ATOM_BOUNDARY_PORT& port) {
    if (port.is_input()) {
        const CDB_ATOM_OTERM* oterm = first_valid_oterm(port);
        return oterm != nullptr && is_dangling_oterm(oterm);
    }
    const CDB_ATOM_OTERM* parent_side = cdb_hier_get_equivalent_oterm(port.get_data_iterm());
    return parent_side != nullptr && is_dangling_oterm(parent_side);
}

// Walks back along first inputs: false at a sink, true at a constant LUT, an atom without inputs or
// drivers, or an atom met again (a loop of LUTs reaches no sink).
bool has_dangling_fanin(const CDB_ATOM_NODE* atom) {
    std::string path;
    KPR::trace(3, "\tChecking if atom %s has a dangling fanin.", hpath_c(*atom, path));
    std::unordered_set<const CDB_ATOM_NODE*> visited;
    while (atom != nullptr) {
        if (!visited.insert(atom).second)
            return true;
        // The sink test comes before the input lookup, so a register that drives the signal ends
        // the walk as a live source and its own inputs are not examined.
        if (KPR::BOUNDARY::is_sink_atom(*atom))
            return false;
        if (KPR::BOUNDARY::is_constant_lut(*atom, false))
            return true;
        const CDB_ATOM_ITERM* iterm = first_valid_iterm(*atom);
        if (iterm == nullptr)
            return true;
        const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::LOCAL);
        atom = source != nullptr ? source->get_atom() : nullptr;
    }
    return true;
}

}  // namespace

namespace KPR::BOUNDARY {

bool is_sink_atom(const CDB_ATOM_NODE& atom) {
    const int type = atom.get_node_type();
    // The answer concerns this atom alone. The trace text says dangling for a non-sink, but
    // whether a sink follows further on is for the graph walk to find out.
    const bool sink = type == 29 || type == 31 || type == 215 || type == 224 || atom.is_blackbox();
    std::string path;
    KPR::trace(4,
               sink ? "\t\tAtom %s is not dangling with type %s." : "\t\tAtom %s is dangling with type %s.",
               hpath_c(atom, path), atom.get_atom_basic_type_debug_string().c_str());
    return sink;
}

bool is_constant_lut(const CDB_ATOM_NODE& atom, bool trace_every_outcome) {
    bool vcc = false, gnd = false;
    if (atom.is_lcell_comb()) {
        CDB_LUTMASK mask;
        // The mask is read as that of a 6-input function, 64 entries, whatever number of inputs
        // the atom uses. Atoms that are not LUTs skip this and are never constant.
        mask.set_value(6, CUT_LCELL_UTIL::get_lutmask(&atom));
        vcc = mask.is_vcc();
        gnd = mask.is_gnd();
    }
    std::string path;
    if (trace_every_outcome)
        KPR::trace(4,
                   vcc   ? "\t\tatom %s is VCC"
                   : gnd ? "\t\tatom %s is GND"
                         : "\t\tatom %s is neither GND nor VCC",
                   hpath_c(atom, path));
    else if (vcc || gnd)
        KPR::trace(4, "\t\tatom %s is VCC/GND", hpath_c(atom, path));
    return vcc || gnd;
}

// Depth-first walk with an explicit stack, so long chains of atoms do not deepen the call stack.
// The start atom is tested too: if it is a sink itself, the answer is false at once. An atom
// without fan-outs that is no sink gives true.
bool is_start_of_dangling_atom_graph(const CDB_ATOM_NODE& start) {
    std::vector<const CDB_ATOM_NODE*> stack{&start};
    std::unordered_set<const CDB_ATOM_NODE*> visited;
    std::string path;
    while (!stack.empty()) {
        const CDB_ATOM_NODE* atom = stack.back();
        stack.pop_back();
        KPR::trace(4, "\tChecking atom %s", hpath_c(*atom, path));
        if (!visited.insert(atom).second) {
            KPR::trace(4, "\t\tAtom %s was already visited", hpath_c(*atom, path));
            continue;
        }
        if (is_sink_atom(*atom))
            return false;
        // Atoms are marked when popped, not when pushed, so one can be on the stack twice. If an
        // atom feeds two inputs of the same LUT, that LUT is pushed twice and the second pop is
        // dropped by the visited test above.
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
            for (const CDB_ATOM_ITERM* fanout : (*it)->cfanout(CDB_TRAVERSE::LOCAL))
                if (!visited.count(fanout->get_atom()))
                    stack.push_back(fanout->get_atom());
    }
    return true;
}

}  // namespace KPR::BOUNDARY

namespace KPR::CHECKS {

// Checks the netlists for which no insertion is requested, where the wireluts have to exist
// already. One port without its wirelut fails the netlist and posts one message. The remaining
// netlists are still checked, so a single run reports each failing partition once.
bool verify_wireluts_inserted_properly_for_pr_cots_fusa(
    const std::vector<std::reference_wrapper<const CDB_ATOM_NETLIST>>& netlists) {
    bool all_ok = true;
    for (const CDB_ATOM_NETLIST& netlist : netlists) {
        boost::optional<UTILS::INSERT_WIRELUT_REQ> request =
            UTILS::get_insert_wl_in_parent_partition(netlist);
        // No request means that there is nothing to verify, and a required insertion means that
        // the wireluts are still to come.
        if (!request || request->insert_required)
            continue;
        for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::LOCAL)) {
            if (!atom->is_boundary_port())
                continue;
            const auto* port = static_cast<const CDB_ATOM_BOUNDARY_PORT*>(atom);
            // Ports with a global source are exempt from the wirelut requirement.
            if (UTILS::has_global_source(port) ||
                !UTILS::has_no_pre_existing_wirelut(port, request->in_parent_partition))
                continue;
            KPR::post(KPR::msg_preserved_pr_cots_fusa_partition_missing_wirelut(
                ASSIGNMENTS::get_recompilable_partition_type(*netlist.get_namespace()),
                netlist.get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_0)));
            all_ok = false;
            break;
        }
    }
    return all_ok;
}

// The namespace must exist and its root must be a recompilable partition; otherwise an internal
// error is raised. The result keeps netlist order and is empty when no port dangles.
std::vector<const CDB_ATOM_BOUNDARY_PORT*> get_dangling_pr_ports(const CDB_ATOM_NETLIST& netlist) {
    const HDB_NAMESPACE* nspace = netlist.get_namespace();
    if (nspace == nullptr)
        MSG_INTERNAL_ERROR::report("nspace != nullptr", "KPR", KV_UNIT_PATH, __LINE__);
    if (!ASSIGNMENTS::is_root_recompilable_partition(*nspace->get_root()))
        MSG_INTERNAL_ERROR::report("ASSIGNMENTS::is_root_recompilable_partition(*nspace->get_root())", "KPR",
                                   KV_UNIT_PATH, __LINE__);
    return BOUNDARY::boundary_ports_where(
        netlist, [](const CDB_ATOM_BOUNDARY_PORT& port) { return is_dangling_pr_port(port); });
}

// True means a violation: the parent drives the input with a live signal, but nothing inside the
// partition uses it. The inside is walked first, from the input wirelut forward, and only if it
// dangles is the driver in the parent walked backward. A port whose two sides both dangle is not a
// violation.
bool is_dangling_pr_input_port_for_drc(const CDB_ATOM_BOUNDARY_PORT* port) {
    if (!(port != nullptr && port->is_input()))
        MSG_INTERNAL_ERROR::report("bp != nullptr && bp->is_input()", "KPR", KV_UNIT_PATH, __LINE__);
    const std::string path = port->get_hpath();
    KPR::trace(3, "%s", "");
    KPR::trace(3, "Checking if input boundary port %s is dangling ...", path.c_str());

    WIRELUTS::WIRELUT_INFO info(*port, false);
    if (!info.is_wirelut_expected()) {
        KPR::trace(3, "\tPort %s is a Clock input, skip the checking", path.c_str());
        return false;
    }
    const CDB_ATOM_OTERM* bp_oterm = port->get_data_oterm();
    if (bp_oterm == nullptr)
        MSG_INTERNAL_ERROR::report("bp_oterm != nullptr", "KPR", KV_UNIT_PATH, __LINE__);
    // With exactly one fan-out, the first one taken below exists and is the only candidate for the
    // input wirelut.
    if (!bp_oterm->has_fanout_exactly(1, CDB_TRAVERSE::LOCAL))
        MSG_INTERNAL_ERROR::report_varg(
            "KPR", KV_UNIT_PATH, __LINE__,
            "Input port %s should only connect to a single fanout which is the input "
            "wirelut.",
            path.c_str());
    const CDB_ATOM_NODE* wirelut = bp_oterm->get_first_fanout(CDB_TRAVERSE::LOCAL)->get_atom();
    if (!WIRELUTS::is_pr_input_wirelut(wirelut))
        MSG_INTERNAL_ERROR::report_varg(
            "KPR", KV_UNIT_PATH, __LINE__,
            "Atom [ %s ] is not a PR wirelut but we assumed it should be. Please run the "
            "check on post-fit snapshots.",
            wirelut->get_hpath().c_str());

    if (!BOUNDARY::is_start_of_dangling_atom_graph(*wirelut)) {
        KPR::trace(3, "\tis_start_of_dangling_atom_graph returns false");
        return false;
    }
    KPR::trace(3, "\tis_start_of_dangling_atom_graph returns true");

    // Crosses to the parent's side of the port. A port without a counterpart there, without a
    // driver, or fed by a global signal is not reported.
    const CDB_ATOM_ITERM* parent_side = cdb_hier_get_equivalent_iterm(bp_oterm);
    if (parent_side == nullptr || parent_side->is_global())
        return false;
    const CDB_ATOM_OTERM* driver = parent_side->get_source(CDB_TRAVERSE::LOCAL);
    if (driver == nullptr || has_dangling_fanin(driver->get_atom()))
        return false;
    KPR::trace(3, "\t\tAtom %s has a non-dangling fanin - found a violation.",
               driver->get_atom()->get_hpath().c_str());
    return true;
}

// True when a constant LUT feeds the port's output wirelut and something in the parent uses the
// port. The path is followed backward from the port to the wirelut and on to the atom feeding it,
// and a gap anywhere along it is an internal error.
bool is_constant_driven_pr_output_port(const CDB_ATOM_BOUNDARY_PORT* port) {
    if (!(port != nullptr && port->is_output()))
        MSG_INTERNAL_ERROR::report("bp != nullptr && bp->is_output()", "KPR", KV_UNIT_PATH, __LINE__);
    const std::string path = port->get_hpath();
    KPR::trace(3, "%s", "");
    KPR::trace(3, "Checking if output boundary port %s is driven by constant ...", path.c_str());

    const CDB_ATOM_ITERM* bp_iterm = port->get_data_iterm();
    if (bp_iterm == nullptr)
        MSG_INTERNAL_ERROR::report("bp_iterm != nullptr", "KPR", KV_UNIT_PATH, __LINE__);
    const CDB_ATOM_OTERM* wirelut_oterm = bp_iterm->get_source(CDB_TRAVERSE::LOCAL);
    const CDB_ATOM_NODE* output_wirelut = wirelut_oterm ? wirelut_oterm->get_atom() : nullptr;
    if (output_wirelut == nullptr)
        MSG_INTERNAL_ERROR::report("output_wirelut != nullptr", "KPR", KV_UNIT_PATH, __LINE__);
    // May be null when the port has no counterpart in the parent; that is tolerated and leads to
    // false below.
    const CDB_ATOM_OTERM* parent_side = cdb_hier_get_equivalent_oterm(bp_iterm);

    const std::string wirelut_path = output_wirelut->get_hpath();
    if (!WIRELUTS::is_pr_output_wirelut(output_wirelut))
        MSG_INTERNAL_ERROR::report_varg(
            "KPR", KV_UNIT_PATH, __LINE__,
            "Atom [ %s ] is not a PR output wirelut but we assumed it should be. Please "
            "run the check on post-fit snapshots.",
            wirelut_path.c_str());
    const CDB_ATOM_ITERM* wirelut_iterm = CUT_LCELL_UTIL::get_wire_lut_iterm(output_wirelut);
    if (wirelut_iterm == nullptr)
        MSG_INTERNAL_ERROR::report_varg("KPR", KV_UNIT_PATH, __LINE__, "The iterm of wirelut %s is null.",
                                        wirelut_path.c_str());
    const CDB_ATOM_OTERM* fanin = wirelut_iterm->get_source(CDB_TRAVERSE::LOCAL);
    if (fanin == nullptr)
        MSG_INTERNAL_ERROR::report_varg("KPR", KV_UNIT_PATH, __LINE__, "The fanin of wirelut %s is null.",
                                        wirelut_path.c_str());
    const CDB_ATOM_NODE* feeding = fanin->get_atom();
    if (feeding == nullptr)
        MSG_INTERNAL_ERROR::report_varg("KPR", KV_UNIT_PATH, __LINE__,
                                        "Cannot find the atom driving wirelut %s.", wirelut_path.c_str());

    // The constant is tested on the atom behind the wirelut, since the wirelut itself only passes
    // its input on. One parent fan-out that reaches a sink is enough for a violation.
    if (BOUNDARY::is_constant_lut(*feeding, true) && parent_side != nullptr) {
        for (const CDB_ATOM_ITERM* fanout : parent_side->cfanout(CDB_TRAVERSE::LOCAL)) {
            const CDB_ATOM_NODE* fanout_atom = fanout->get_atom();
            if (fanout_atom == nullptr)
                MSG_INTERNAL_ERROR::report("fanout_atom != nullptr", "KPR", KV_UNIT_PATH, __LINE__);
            KPR::trace(4, "\tChecking if atom %s starts a dangling atom tree",
                       fanout_atom->get_hpath().c_str());
            if (!BOUNDARY::is_start_of_dangling_atom_graph(*fanout_atom)) {
                KPR::trace(2, "Found output port %s driven by constant", path.c_str());
                return true;
            }
        }
    }
    // Also reached when the feeding LUT is constant but no fan-out in the parent leads to a sink.
    KPR::trace(4, "Output port %s is not driven by constant", path.c_str());
    return false;
}

}  // namespace KPR::CHECKS
