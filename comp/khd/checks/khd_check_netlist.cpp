// Rules over the partitions' atom netlists: linkage and partition data, boundary-port connections and
// atoms shared across partitions.
#include "checks/khd_check_netlist.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "kcl_vepi.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_check_design_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_database_utils_sys.h"
#include "khd_debug_sys.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "khd_unit_test_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_cut.h"
#include "store_hdb.h"
#include "store_u2b2_cdb.h"

namespace {

// An atom basic type the consistency rule leaves out.
constexpr int k_basic_type_skipped_by_consistency = 197;

// Turns a missing netlist into a null pointer by asking has_netlist() before get_netlist(), so
// callers can test a pointer.
const CDB_ATOM_NETLIST* state_netlist(const KHD_PARTITION& partition) {
    const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
    return state.has_netlist() ? &state.get_netlist() : nullptr;
}

// Overload for a partition that may be modified; check_for_dangling_ports needs it because the
// hierarchy walk takes a non-const netlist.
CDB_ATOM_NETLIST* state_netlist(KHD_PARTITION& partition) {
    KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
    return state.has_netlist() ? &state.get_netlist() : nullptr;
}

std::string hpath_of(const HDB_INSTANCE_NAME* name) {
    return name != nullptr ? name->get_short_hpath(HDB_HPATH_FORMAT_0) : std::string();
}

// The netlist's instance path, "|" for none.
std::string netlist_display_name(const CDB_ATOM_NETLIST* netlist) {
    // Two cases end up as "|": no netlist at all, and a netlist whose instance name is null or has
    // an empty path.
    const std::string name = netlist != nullptr ? hpath_of(netlist->get_instance_name()) : std::string();
    return name.empty() ? "|" : name;
}

// A netlist without a parent blackbox is at the top and gives "|". Otherwise the name is that of
// the netlist containing the blackbox, not of the blackbox itself. The netlist passed in must not
// be null.
std::string parent_display_name(const CDB_ATOM_NETLIST* netlist) {
    const CDB_ATOM_BLACKBOX* node = netlist->get_parent_blackbox();
    return node != nullptr ? netlist_display_name(node->get_parent_netlist()) : "|";
}

std::string blackbox_port_name(const CDB_ATOM_BLACKBOX* box, int index) {
    const CDB_ATOM_BLACKBOX_PORT* port = box->get_port_by_index(index);
    return port != nullptr ? port->get_name() : std::string();
}

std::string unit_name_of(const CDB_ATOM_NODE* atom) {
    const HDB_INSTANCE_NAME* name = atom->get_instance_name();
    return name != nullptr ? name->get_unit_name_str() : std::string();
}

// Name of a term for debug lines: its port type and literal index.
std::string term_text(int port_type, int literal) {
    // Port type 3 with literal index 0 gives "port_type_3[0]".
    return "port_type_" + std::to_string(port_type) + "[" + std::to_string(literal) + "]";
}

}  // namespace

namespace KHD_CHECK_DESIGN {

// Checks the partition links in both directions: upward, each partition with a parent must hang
// from a blackbox inside the parent's netlist, and downward, each blackbox must have a child
// netlist. A design whose top partition has no netlist passes.
bool check_netlists_linked_properly(const KHD_DESIGN& design) {
    if (state_netlist(design.get_top_partition()) == nullptr)
        return true;

    bool linked = true;
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        const KHD_PARTITION* parent = partition.get_parent();
        if (parent == nullptr)
            continue;
        const CDB_ATOM_BLACKBOX* node =
            partition.get_state(KHD_PARTITION::s_unspecified).get_netlist().get_parent_blackbox();
        // A blackbox alone isn't enough: it must sit in the netlist of this partition's parent,
        // which is tested by address.
        if (node == nullptr ||
            node->get_parent_netlist() != &parent->get_state(KHD_PARTITION::s_unspecified).get_netlist()) {
            khd_debug_printf(2, "!!! Partition %s netlist was not linked properly to a blackbox!",
                             partition.get_partition_name().c_str());
            linked = false;
            break;
        }
    }

    // Kept apart from linked so that the downward check runs even after the upward one failed.
    // Each direction logs its first fault only.
    bool boxes_linked = true;
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        for (const CDB_ATOM_NODE* atom :
             partition.get_state(KHD_PARTITION::s_unspecified).get_netlist().blackboxes()) {
            const auto* box = dynamic_cast<const CDB_ATOM_BLACKBOX*>(atom);
            KHD_ASSERT(box);
            if (box->get_child_netlist() == nullptr) {
                khd_debug_printf(2, "!!! Blackbox %s not linked properly to a sub-netlist!",
                                 hpath_of(box->get_instance_name()).c_str());
                boxes_linked = false;
                break;
            }
        }
        if (!boxes_linked)
            break;
    }
    return linked && boxes_linked;
}

// An empty netlist is what marks a partition without ports; a partition that has no netlist is
// skipped. The first hit ends the walk with false, even when it was posted as a warning.
bool check_for_partitions_without_ports(const KHD_DESIGN& design, bool as_warning) {
    for (const KHD_PARTITION& partition : design.get_top_partition().tree()) {
        const CDB_ATOM_NETLIST* netlist = state_netlist(partition);
        if (netlist == nullptr || !netlist->empty())
            continue;
        const std::string instance = hpath_of(partition.get_instance_name());
        khd_debug_printf(2, "Partition \"%s\" associated with instance \"%s\" does not have any ports.",
                         partition.get_partition_name().c_str(), instance.c_str());
        khd_post_error_or_warning(khd_msg_partition_without_ports(partition.get_partition_name(), instance),
                                  as_warning);
        return false;
    }
    return true;
}

bool check_no_tied_off_port_iterms(const KHD_DESIGN& design, bool /*report_only*/) {
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        const CDB_ATOM_NETLIST& netlist = partition.get_state(KHD_PARTITION::s_unspecified).get_netlist();
        for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::LOCAL)) {
            // Only terms that sit on a partition boundary matter here, which are those of
            // blackboxes and boundary ports.
            if (!atom->is_blackbox() && !atom->is_boundary_port())
                continue;
            for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
                const CDB_ATOM_ITERM* term = *it;
                // Connected but without a source means the term is tied to a constant and not
                // driven by an atom. That raises an internal error, so the function has no path
                // that returns false.
                if (term->is_connected() && term->get_source() == nullptr)
                    KHD_INTERNAL_ERROR(
                        "An iterm on the blackbox or boundary port has been left set to GND or "
                        "VCC and is not driven by an atom.");
            }
        }
    }
    return true;
}

// Looks through the flattened hierarchy below the top netlist and stops at the first hit.
// Blackboxes and boundary ports are left out, so their lack of a location doesn't count.
bool has_unplaced_atoms(const KHD_DESIGN& design) {
    const CDB_ATOM_NETLIST& netlist =
        design.get_top_partition().get_state(KHD_PARTITION::s_unspecified).get_netlist();
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::FLATTEN)) {
        if (atom->get_location_index() == CDB_ATOM_UNPLACED && !atom->is_blackbox() &&
            !atom->is_boundary_port())
            return true;
    }
    return false;
}

// Applies only to the FINALIZED snapshot, with a chip whose family has the HSLP trait; all else
// passes. The first partition with a null vector ends the check, and if both are null, the tile
// settings are the ones named.
bool check_for_hslp_settings(const KHD_DESIGN& design, const CDB_CHIP_DB_ENTRY* chip, KHD_SNAPSHOT snapshot) {
    if (snapshot != KHD_SNAPSHOT::FINALIZED || chip == nullptr)
        return true;
    if (!DEV_FAMILY_MANAGER().test_trait_of(chip->get_base_family_enum(), DEV_FAMILY_TRAIT_HAS_HSLP_TILES))
        return true;
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        const CDB_ROUTING_MODEL& routing = partition.get_state(KHD_PARTITION::s_unspecified).get_routing();
        // A stored snapshot can lack either vector: the rule fails with the vector named.
        const char* missing = routing.get_tile_settings() == nullptr ? "Tile settings"
                              : routing.get_tile_usage() == nullptr  ? "Tile usage"
                                                                     : nullptr;
        if (missing != nullptr) {
            const std::string hpath = hpath_of(partition.get_instance_name());
            auto* error = new MSG_E;
            error->fill_args("%1!s! vector is null for partition: %2!s!", missing,
                             hpath.empty() ? partition.get_partition_name() : hpath);
            // The second argument is false, so this finding is posted as an error; the rule offers
            // its callers no warning mode.
            khd_post_error_or_warning(error, false);
            return false;
        }
    }
    return true;
}

// For each bidirectional boundary port, the logic that drives it and the logic it feeds must lie
// on the same side of a partition boundary: both in a child partition or both outside one. The
// first port that breaks this ends the check with false, also when it is posted as a warning.
bool check_no_split_partition_bidirs(KHD_DESIGN& design, bool as_warning) {
    const CDB_ATOM_NETLIST* netlist = state_netlist(design.get_top_partition());
    if (netlist == nullptr) {
        khd_debug_printf(2, "No netlist available; exiting check_no_split_partition_bidirs");
        return true;
    }
    const auto is_bidir_port = [](const CDB_ATOM_NODE* node) {
        return node->is_boundary_port() && static_cast<const CDB_ATOM_BOUNDARY_PORT*>(node)->is_bidir();
    };
    for (const CDB_ATOM_NODE* node : netlist->cnodes(CDB_TRAVERSE::EVERY_NODE)) {
        if (!is_bidir_port(node))
            continue;
        const CDB_ATOM_OTERM* oterm = node->get_single_oterm(false);
        const CDB_ATOM_ITERM* iterm = node->get_single_iterm(false);
        const std::string path = hpath_of(node->get_instance_name());
        if (oterm == nullptr)
            KHD_INTERNAL_ERROR("The boundary port '%s' does not have an oterm", path.c_str());
        if (iterm == nullptr)
            KHD_INTERNAL_ERROR("The boundary port '%s' does not have an iterm", path.c_str());
        // A port used in one direction only can't be split, so both a fan-out and a connected
        // input are needed before the sides are compared.
        if (!oterm->has_fanout(CDB_TRAVERSE::FLATTEN) || !iterm->is_connected())
            continue;
        const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::LOCAL);
        if (source == nullptr)
            continue;
        // A local source that belongs to a blackbox means the driver comes from inside a child
        // partition.
        const bool driven_from_below = source->get_atom()->is_blackbox();
        bool feeds_below = false;
        for (auto it = oterm->begin_iterm_fanout(CDB_TRAVERSE::LOCAL);
             it != oterm->end_iterm_fanout() && !feeds_below; ++it) {
            // Only a fan-out that enters a child through another bidirectional port counts as
            // feeding below; a plain input port of the child doesn't. One such sink is enough and
            // ends the loop.
            if (!(*it)->get_atom()->is_blackbox())
                continue;
            const CDB_ATOM_OTERM* inside = cdb_hier_get_equivalent_oterm(*it);
            feeds_below = inside != nullptr && is_bidir_port(inside->get_atom());
        }
        // If a child partition drives the port but its fan-out reaches only local atoms, this is
        // true != false and the port is reported. Two equal values mean the logic wasn't split.
        if (driven_from_below != feeds_below) {
            khd_post_error_or_warning(khd_msg_bidir_logic_straddles_partition_boundary(path), as_warning);
            return false;
        }
    }
    return true;
}

}  // namespace KHD_CHECK_DESIGN

// Recognised by the unit name starting with "emif_port_". Comparing rfind from position 0 with 0
// is a prefix test that doesn't search the rest of the name.
bool khd_is_emif_port(const CDB_ATOM_NODE* atom) {
    return atom->is_boundary_port() && unit_name_of(atom).rfind("emif_port_", 0) == 0;
}

bool any_partition_has_multiple_states(const KHD_DESIGN& design) {
    for (const KHD_PARTITION& partition : design.get_partitions())
        if (partition.get_num_states() >= 2)
            return true;
    return false;
}

namespace KHD_CHECK_DESIGN {

// Handles one input term on a boundary, either of an output boundary port, which leads up to the
// parent, or of a blackbox, which leads down into the child. Without an equivalent term on the
// other side it is counted as unmapped and the result is false. A mapped term returns true, even
// if nothing uses it.
bool report_ignored_boundary_ports(CDB_ATOM_ITERM* iterm, bool is_boundary_port, bool is_top_netlist,
                                   const std::string& netlist_name, const std::string& parent_name,
                                   int* mapped, int* unmapped, int* /*undriven*/, int* ignored,
                                   bool verbose) {
    const CDB_ATOM_NODE* atom = iterm->get_atom();
    std::string term_name = hpath_of(atom->get_instance_name());
    std::string port_name;
    if (is_boundary_port) {
        // The top netlist has no parent to map to, and a port that isn't an output has no upward
        // path to test here.
        if (is_top_netlist || !atom->is_output())
            return true;
        port_name = unit_name_of(atom);
    } else {
        const auto* box = static_cast<const CDB_ATOM_BLACKBOX*>(atom);
        port_name = blackbox_port_name(box, box->get_index(iterm));
        term_name += "|" + port_name;
    }

    const CDB_ATOM_OTERM* equivalent = cdb_hier_get_equivalent_oterm(iterm);
    if (equivalent == nullptr) {
        ++*unmapped;
        if (is_boundary_port) {
            khd_post_message(khd_msg_output_ignored_by_parent_partition(netlist_name, port_name, parent_name),
                             nullptr);
        } else {
            const auto* box = static_cast<const CDB_ATOM_BLACKBOX*>(atom);
            khd_post_message(khd_msg_input_ignored_by_block(netlist_name, port_name,
                                                            netlist_display_name(box->get_child_netlist())),
                             nullptr);
        }
        return false;
    }

    ++*mapped;
    // The term exists on the other side but has no local fan-out there. This is only counted, and
    // logged in verbose mode; it doesn't fail the check.
    if (equivalent->get_first_fanout(CDB_TRAVERSE::LOCAL) == nullptr) {
        ++*ignored;
        if (verbose)
            khd_debug_printf(2, "%s %s is mapped but is ignored; flattened traversals will ignore",
                             is_boundary_port ? "Output boundary port" : "Blackbox input", term_name.c_str());
    }
    if (verbose) {
        const CDB_ATOM_NODE* other = equivalent->get_atom();
        khd_debug_printf(2, "   Mapped iterm %s",
                         term_text(iterm->get_port_type(), iterm->get_literal_index()).c_str());
        khd_debug_printf(2, "      to %s %s|%s on netlist \"%s\" (equiv_oterm name: %s)",
                         other->get_atom_basic_type_debug_string().c_str(),
                         hpath_of(other->get_instance_name()).c_str(),
                         term_text(equivalent->get_port_type(), equivalent->get_literal_index()).c_str(),
                         netlist_display_name(other->get_parent_netlist()).c_str(),
                         hpath_of(equivalent->get_instance_name()).c_str());
    }
    return true;
}

// Counterpart of report_ignored_boundary_ports for output terms: an input boundary port must be
// driven from the parent, and a blackbox output from inside the child. Failure has two forms: no
// equivalent term (unmapped), or an equivalent term that isn't connected (undriven).
bool report_undriven_boundary_ports(CDB_ATOM_OTERM* oterm, bool is_boundary_port, bool is_top_netlist,
                                    const std::string& netlist_name, const std::string& parent_name,
                                    int* mapped, int* unmapped, int* undriven, int* /*ignored*/,
                                    bool downgrade, bool verbose, KHD_SNAPSHOT snapshot) {
    const CDB_ATOM_NODE* atom = oterm->get_atom();
    if (is_boundary_port) {
        if (!atom->is_input() || is_top_netlist)
            return true;
        if (static_cast<const CDB_ATOM_BOUNDARY_PORT*>(atom)->is_bidir()) {
            if (verbose)
                khd_debug_printf(2, "Skipping dangling input checks for bidir BP %s",
                                 hpath_of(oterm->get_instance_name()).c_str());
            return true;
        }
    }

    const bool early = snapshot <= KHD_SNAPSHOT::PLANNED;
    const CDB_ATOM_ITERM* equivalent = cdb_hier_get_equivalent_iterm(oterm);
    // An EMIF port counts as mapped even without an equivalent term, which is why the verbose
    // branch tests the pointer again before using it.
    if (khd_is_emif_port(atom) || (equivalent != nullptr && equivalent->is_connected())) {
        ++*mapped;
        if (verbose && equivalent != nullptr) {
            const CDB_ATOM_NODE* other = equivalent->get_atom();
            khd_debug_printf(2, "   Mapped oterm %s (%s) on netlist \"%s\"",
                             term_text(oterm->get_port_type(), oterm->get_literal_index()).c_str(),
                             hpath_of(oterm->get_instance_name()).c_str(), netlist_name.c_str());
            khd_debug_printf(2, "      to equiv_iterm %s %s|%s on netlist \"%s\"",
                             other->get_atom_basic_type_debug_string().c_str(),
                             hpath_of(other->get_instance_name()).c_str(),
                             term_text(equivalent->get_port_type(), equivalent->get_literal_index()).c_str(),
                             netlist_display_name(other->get_parent_netlist()).c_str());
        }
        return true;
    }

    // Up to the PLANNED snapshot an undriven term is posted as a warning whatever the caller asked
    // for. An unmapped term gets no such relief and follows downgrade alone.
    bool message_downgrade = downgrade;
    if (equivalent != nullptr) {
        ++*undriven;
        message_downgrade = downgrade || early;
    } else {
        ++*unmapped;
    }
    if (is_boundary_port) {
        khd_post_error_or_warning(khd_msg_failure_to_drive_input_from_parent_partition(
                                      netlist_name, unit_name_of(atom), parent_name),
                                  message_downgrade);
    } else {
        const auto* box = static_cast<const CDB_ATOM_BLACKBOX*>(atom);
        khd_post_error_or_warning(khd_msg_failure_to_drive_output_from_block(
                                      netlist_name, blackbox_port_name(box, box->get_index(oterm)),
                                      netlist_display_name(box->get_child_netlist())),
                                  message_downgrade);
    }
    // Reached only for a finding. It is forgiven if the term is merely undriven and the snapshot
    // is early; otherwise the result is false, even when downgrade made the message a warning.
    // check_for_dangling_ports turns that false into a pass.
    return equivalent != nullptr && early;
}

}  // namespace KHD_CHECK_DESIGN

// Walks one netlist and, through its blackboxes, everything below it, checking the terms on each
// partition boundary. The three counters are added to and never reset, so the first caller must
// set them to zero. A netlist without an instance name passes at once and its children aren't
// visited.
bool check_hierarchical_connections(CDB_ATOM_NETLIST* netlist, int* unmapped, int* undriven, int* ignored,
                                    bool downgrade, KHD_SNAPSHOT snapshot) {
    if (netlist->get_instance_name() == nullptr)
        return true;
    if (cfg_is_on("cdb_limit_to_local_traversal", false)) {
        khd_debug_printf(2, "Skipping dangling port check because cdb_limit_to_local_traversal INI is on.");
        return true;
    }
    const bool verbose = KHD_DEBUG::full_debug_enabled();
    // Ports of the top netlist have nothing above them to connect to, so the loop leaves them out.
    const bool is_top = netlist->get_parent_blackbox() == nullptr;
    const std::string netlist_name = netlist_display_name(netlist);
    const std::string parent_name = parent_display_name(netlist);
    int local_unmapped = 0;
    int local_undriven = 0;
    int local_ignored = 0;

    bool result = true;
    // Results are joined with &=, which evaluates every call, so one bad port doesn't hide the
    // findings on later ports or in child netlists.
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::LOCAL)) {
        const bool is_boundary_port = atom->is_boundary_port();
        if (!is_boundary_port && !atom->is_blackbox())
            continue;
        if (is_boundary_port && is_top)
            continue;
        if (is_boundary_port && khd_is_emif_port(atom)) {
            if (verbose)
                khd_debug_printf(2, "Skipping dangling port check for EMIF port \"%s\"",
                                 atom->get_string_hpath().c_str());
            continue;
        }
        if (verbose)
            khd_debug_printf(
                2, "Mappings for %s %s on netlist \"%s\":", is_boundary_port ? "boundary port" : "blackbox",
                hpath_of(atom->get_instance_name()).c_str(), netlist_name.c_str());
        int mapped = 0;
        for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it)
            result &= KHD_CHECK_DESIGN::report_ignored_boundary_ports(
                *it, is_boundary_port, is_top, netlist_name, parent_name, &mapped, &local_unmapped,
                &local_undriven, &local_ignored, verbose);
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
            result &= KHD_CHECK_DESIGN::report_undriven_boundary_ports(
                *it, is_boundary_port, is_top, netlist_name, parent_name, &mapped, &local_unmapped,
                &local_undriven, &local_ignored, downgrade, verbose, snapshot);
        if (is_boundary_port) {
            const int num_mappings_for_atom = mapped;
            // A boundary port may have at most one mapping for each of its two directions, so more
            // than two means the links are inconsistent.
            KHD_ASSERT(num_mappings_for_atom <= 2);
            if (num_mappings_for_atom == 0)
                ++local_unmapped;
        } else if (CDB_ATOM_NETLIST* child = static_cast<CDB_ATOM_BLACKBOX*>(atom)->get_child_netlist()) {
            // The child adds to this level's local counters, which are then added to the caller's.
            // If a child finds 2 undriven ports, they pass through each level once, and the
            // summary printed at the top covers the whole tree.
            result &= check_hierarchical_connections(child, &local_unmapped, &local_undriven, &local_ignored,
                                                     downgrade, snapshot);
        }
    }
    if (is_top)
        khd_debug_printf(
            2,
            "check_hierarchical_connections found %d unmapped (excluding IO/VIOs), %d undriven and %d "
            "ignored ports",
            local_unmapped, local_undriven, local_ignored);
    *unmapped += local_unmapped;
    *undriven += local_undriven;
    *ignored += local_ignored;
    return result;
}

namespace KHD_CHECK_DESIGN {

// Runs only for snapshots after PLACED, and passes at once when the KDB state is marked
// compatible, no bundle is loaded or the skip setting is on. Otherwise it looks for atom outputs
// that leave their partition without a routing port map.
bool check_database_consistency(KHD_DESIGN& design, KHD_SNAPSHOT snapshot) {
    if (snapshot <= KHD_SNAPSHOT::PLACED || cfg_is_on("skip_khd_database_consistency_check", false))
        return true;
    KHD_STATE& state = design.get_top_partition().get_state(KHD_PARTITION::s_unspecified);
    const CDB_ATOM_NETLIST& netlist = state.get_netlist();
    if (state.get_kdb_state() != nullptr && state.get_kdb_state()->get_compatible())
        return true;
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr)
        return true;
    const U2B2_PORT_MAP_DB* port_map_db = bundle->get_base_port_map_db();
    KHD_ASSERT(port_map_db);

    bool result = true;
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::FLATTEN)) {
        // Blackboxes and boundary ports only pass a signal through; the rule is about the atoms
        // that drive it.
        if (atom->is_blackbox() || atom->is_boundary_port() ||
            static_cast<int>(atom->get_node_type()) == k_basic_type_skipped_by_consistency)
            continue;
        // The loop condition ends the walk at the first unrouted output, and the break below
        // carries that out of the atom loop, so at most one failing connection is reported per
        // run.
        for (auto it = atom->begin_oterm(); it != atom->end_oterm() && result; ++it) {
            const CDB_ATOM_NODE* destination = nullptr;
            // Outputs whose local sinks are all ordinary atoms don't touch a partition boundary
            // and skip the costlier check.
            if (find_hierarchical_destination(*it, &destination))
                result = check_partition_outputs_are_routed(design, *it, destination, *port_map_db);
        }
        if (!result)
            break;
    }
    return result;
}

// Decides whether an output that reaches a boundary port may lack a routing port map. It may if
// each sink in another partition has a timing entry that agrees with the driver's. One sink that
// doesn't agree makes the result false; without one, at most a message is posted and the result is
// true.
bool check_partition_outputs_are_routed(const KHD_DESIGN& design, const CDB_ATOM_OTERM* oterm,
                                        const CDB_ATOM_NODE* destination,
                                        const U2B2_PORT_MAP_DB& port_map_db) {
    const CDB_ATOM_NODE* hierarchical_node = destination;
    KHD_ASSERT(hierarchical_node);
    const CDB_ATOM_NODE* driver = oterm->get_atom();
    const CDB_ATOM_NETLIST* netlist = driver->get_parent_netlist();
    const HDB_INSTANCE_NAME* partition_iname = netlist->get_instance_name();
    KHD_ASSERT(partition_iname);
    const bool quiet = design.get_partition(partition_iname).has_derived_option_1813();

    const U2B2_PORT_MAP_DB::KEY oterm_port = U2B2_LOGICAL_PORT_FACTORY::create(oterm);
    // Four cases need no further look: the output has a routing entry, the destination isn't a
    // boundary port, the driver is in the top netlist, which has no parent to leave for, or the
    // port is an EMIF port.
    if (!port_map_db.get(oterm_port, U2B2_PORT_MAP_TYPE_ROUTING).empty() ||
        !destination->is_boundary_port() || netlist->get_parent_blackbox() == nullptr ||
        khd_is_emif_port(destination))
        return true;

    bool unrouted = false;
    // The flattened fan-out goes through the hierarchy to the final sinks. Those in the driver's
    // own netlist are skipped because their connection doesn't leave the partition.
    for (const CDB_ATOM_ITERM* leaf : oterm->cfanout(CDB_TRAVERSE::FLATTEN)) {
        if (leaf->get_atom()->get_parent_netlist() == netlist)
            continue;
        khd_debug_printf(2, "Unrouted connection to atom node %d",
                         static_cast<int>(leaf->get_atom()->get_id()));
        khd_debug_printf(2, "Driving atom was %d", static_cast<int>(driver->get_id()));
        const std::vector<std::string> oterm_timing_tlps =
            port_map_db.get(oterm_port, U2B2_PORT_MAP_TYPE_TIMING);
        const std::vector<std::string> iterm_timing_tlps =
            port_map_db.get(U2B2_LOGICAL_PORT_FACTORY::create(leaf), U2B2_PORT_MAP_TYPE_TIMING);
        // Without a timing entry on both ends there is nothing to compare, so the connection
        // counts as unrouted. The loop continues so that every crossing sink gets its debug lines.
        if (oterm_timing_tlps.empty() || iterm_timing_tlps.empty()) {
            unrouted = true;
            continue;
        }
        // front() below is taken as the one entry of each list, so both must hold exactly one.
        KHD_ASSERT(std::distance(oterm_timing_tlps.begin(), oterm_timing_tlps.end()) == 1 &&
                   std::distance(iterm_timing_tlps.begin(), iterm_timing_tlps.end()) == 1);
        const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
        KHD_ASSERT(bundle);
        const DBCM_DEVICE* device = bundle->get_device();
        KHD_ASSERT(device);
        const DBCM_TLP_RECORD oterm_record = device->lookup_timing_tlp(oterm_timing_tlps.front());
        const DBCM_TLP_RECORD iterm_record = device->lookup_timing_tlp(iterm_timing_tlps.front());
        khd_debug_printf(2, "iterm and oterm top level instance offset comparison: %d vs %d",
                         iterm_record.second, oterm_record.second);
        // Only the first members decide. Two records with equal first and different second members
        // are accepted, and the second members go no further than the debug line.
        if (iterm_record.first != oterm_record.first)
            unrouted = true;
    }

    std::string driver_name;
    std::string driver_partition;
    std::string sink_name;
    std::string sink_partition;
    std::string sink_source_name;
    // Fills the name strings by reference. They are needed on both paths below, so this runs
    // before the verdict is looked at.
    KHD_DEBUG::get_debug_info_on_oterm(design, oterm, driver_name, driver_partition, sink_name,
                                       sink_partition, sink_source_name);
    if (unrouted) {
        khd_debug_printf(2, "Destination %d is hierarchical and driven by an oterm with no portmap",
                         static_cast<int>(destination->get_id()));
        khd_post_message(khd_msg_connected_partition_output_not_routed(
                             driver_partition, driver_name, sink_name, sink_partition, sink_source_name),
                         nullptr);
        return false;
    }
    // Silences only the message for an accepted connection; an unrouted one has already been
    // reported above, whatever this flag says.
    if (!quiet) {
        if (!sink_partition.empty())
            khd_post_message(khd_msg_partition_output_not_routed_with_extra_info(
                                 driver_partition, driver_name, sink_partition, sink_source_name),
                             nullptr);
        else
            khd_post_message(khd_msg_partition_output_not_routed(driver_partition, driver_name), nullptr);
    }
    return true;
}

}  // namespace KHD_CHECK_DESIGN

// Tells whether an output has a connected local sink on a blackbox or boundary port. With several
// such sinks the last one in fan-out order is kept, since the walk doesn't stop at the first.
// Without one, *destination is left as it was, so read it only when the result is true.
bool find_hierarchical_destination(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_NODE** destination) {
    bool found = false;
    // Runs for every output term of the design: the fan-out is walked in place, not copied.
    for (auto it = oterm->begin_iterm_fanout(CDB_TRAVERSE::LOCAL); it != oterm->end_iterm_fanout(); ++it) {
        const CDB_ATOM_ITERM* sink = *it;
        const CDB_ATOM_NODE* atom = sink->get_atom();
        if (sink->is_connected() && (atom->is_blackbox() || atom->is_boundary_port())) {
            *destination = atom;
            found = true;
        }
    }
    return found;
}

// Entry point for check_hierarchical_connections, starting at the top netlist with zeroed
// counters. It passes without walking when there is no chip or top netlist, or when a partition
// holds two or more states.
bool KHD_DATABASE_UTILS::IMPL::check_for_dangling_ports(KHD_DESIGN& design, const CDB_CHIP_DB_ENTRY* chip,
                                                        KHD_SNAPSHOT snapshot, bool as_warning) {
    CDB_ATOM_NETLIST* top = state_netlist(design.get_top_partition());
    if (chip == nullptr || top == nullptr)
        return true;
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::IMPL::check_for_dangling_ports", "Databases");
    const bool downgrade = cfg_is_on("khd_disable_dangling_port_checks", false) || as_warning;
    if (any_partition_has_multiple_states(design))
        return true;
    int unmapped = 0;
    int undriven = 0;
    int ignored = 0;
    const bool result =
        check_hierarchical_connections(top, &unmapped, &undriven, &ignored, downgrade, snapshot);
    // The walk returns false for a finding even if it was posted as a warning, so the downgrade
    // has to be applied to the result here as well.
    if (!result && downgrade) {
        khd_debug_printf(2, "check_for_dangling_ports failed, but we're suppressing errors");
        return true;
    }
    return result;
}

// Null entries are skipped. A term with its own instance name is printed by that, and one without
// by the path of its atom.
void print_wire_loop_ports(const std::vector<const CDB_ATOM_OTERM*>& oterms) {
    for (const CDB_ATOM_OTERM* oterm : oterms) {
        if (oterm == nullptr)
            continue;
        if (oterm->get_instance_name() != nullptr)
            khd_debug_printf(2, " .. oterm: %s", hpath_of(oterm->get_instance_name()).c_str());
        else
            khd_debug_printf(2, " .. atom: %s", oterm->get_atom()->get_string_hpath().c_str());
    }
}

namespace KHD_CHECK_DESIGN {

// Returns true when there is no loop. From the given input it steps to the local source, then
// across the partition boundary to the equivalent input of that source, and repeats. The chain
// ends without a loop when either step finds nothing. With A -> B -> A, the second step meets A in
// the visited set and the result is false.
bool find_wire_loop_through_ports(const CDB_ATOM_ITERM* iterm) {
    // Holds the starting term from the outset, so a chain that leads straight back to it is caught
    // on its first step. Each round adds a new term or returns, so the walk must end.
    std::unordered_set<const CDB_ATOM_ITERM*> visited{iterm};
    std::vector<const CDB_ATOM_OTERM*> passed;
    for (const CDB_ATOM_ITERM* current = iterm;;) {
        const CDB_ATOM_OTERM* source = current->get_source(CDB_TRAVERSE::LOCAL);
        if (source == nullptr)
            return true;
        const CDB_ATOM_ITERM* next = cdb_hier_get_equivalent_iterm(source);
        if (visited.count(next) != 0) {
            khd_debug_printf(2, "A wireloop is detected going through these ports in this order:");
            print_wire_loop_ports(passed);
            return false;
        }
        visited.insert(next);
        passed.push_back(source);
        // Tested after the visited lookup, which is harmless: null isn't in the set before this
        // point, and the function returns as soon as it has been put in.
        if (next == nullptr)
            return true;
        current = next;
    }
}

// Examines every output boundary port reached from this partition's netlist and stops at the first
// loop. The result is false for a loop even if it is posted as a warning; a partition without a
// netlist passes.
bool check_for_wire_loopback(const KHD_PARTITION& partition, bool as_warning) {
    const CDB_ATOM_NETLIST* netlist = state_netlist(partition);
    if (netlist == nullptr)
        return true;
    for (const CDB_ATOM_NODE* atom : netlist->cnodes(CDB_TRAVERSE::EVERY_NODE)) {
        if (!atom->is_boundary_port() || !static_cast<const CDB_ATOM_BOUNDARY_PORT*>(atom)->is_output())
            continue;
        const CDB_ATOM_ITERM* output_bp_iterm = atom->get_single_iterm(true);
        KHD_ASSERT(output_bp_iterm);
        const bool no_loop = find_wire_loop_through_ports(output_bp_iterm);
        const CDB_ATOM_OTERM* source = output_bp_iterm->get_source(CDB_TRAVERSE::LOCAL);
        // A loop on the chain isn't enough for a report: the output must also be fed directly by
        // another boundary port in its own netlist, whose name the message needs.
        if (!no_loop && source != nullptr && source->get_atom()->is_boundary_port()) {
            khd_post_error_or_warning(
                khd_msg_partition_has_wire_loopback(hpath_of(atom->get_instance_name()),
                                                    hpath_of(atom->get_parent_netlist()->get_instance_name()),
                                                    hpath_of(source->get_atom()->get_instance_name())),
                as_warning);
            return false;
        }
    }
    return true;
}

}  // namespace KHD_CHECK_DESIGN

namespace {

// The atom's instance name must belong to a partition of the design.
std::string partition_text(const KHD_DESIGN& design, const CDB_ATOM_NODE* atom) {
    return design.get_partition(atom->get_instance_name()).get_hpath();
}

// The die's name of a placement site: its column, row and slot.
std::string location_name(const DEV_DIE_INFO* die_info, uint32_t index) {
    const DYGR_DIE_INFO* die = die_info->get_dygr_die_info();
    const DYGR_PLACE_INFO* place = die != nullptr ? die->get_place_info() : nullptr;
    // The index is checked against the number of sites before use. A site at x 12, y 3, z 5 reads
    // "X12_Y3_N5"; without place data or with an index out of range the text is the bare index,
    // such as "location index 4096".
    if (place != nullptr && index < place->size()) {
        const DYGR_PLACE_SITE& site = place->sites()[index];
        return "X" + std::to_string(site.x) + "_Y" + std::to_string(site.y) + "_N" + std::to_string(site.z);
    }
    return "location index " + std::to_string(index);
}

// An atom that holds its location alone: placed on an element, not a register sharing its logic cell's.
bool holds_location(const CDB_ATOM_NODE* atom) {
    // Location element 0 means not placed. Registers that share a cell are left out because their
    // location rightly equals that of another atom and would be taken for a conflict.
    return atom->get_location_element() != 0 && !CUT_ATOM_UTIL::is_coplaced_reg(atom);
}

// Keeps the order of the flattened walk. Positions in this vector serve later as the tie-breaker
// for which atom counts as first at a location.
std::vector<const CDB_ATOM_NODE*> placed_atoms(const CDB_ATOM_NETLIST& netlist) {
    std::vector<const CDB_ATOM_NODE*> placed;
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::FLATTEN))
        if (holds_location(atom))
            placed.push_back(atom);
    return placed;
}

// NONE is the only final answer. CONFLICT and SPARSE both send the caller on to the sort-based
// search, one to list the pairs and the other because the bitmap gave no verdict.
enum class LOCATION_SCAN { NONE, CONFLICT, SPARSE };

// Whether two atoms of the flattened walk hold one location index, marking indexes in a bitmap; SPARSE
// when an index lies beyond 64 bits per atom, where the bitmap would outgrow the netlist.
LOCATION_SCAN scan_locations(const CDB_ATOM_NETLIST& netlist, size_t atoms) {
    // The limit has a floor of 65536 indexes: 1000 atoms would give 64000 and get the floor, while
    // 10000 atoms give 640000, or at most 10001 words of bitmap.
    const uint64_t limit = std::max<uint64_t>(uint64_t{64} * atoms, uint64_t{1} << 16);
    std::vector<uint64_t> taken;
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::FLATTEN)) {
        if (!holds_location(atom))
            continue;
        const uint32_t index = atom->get_location_index();
        const size_t word = index >> 6;
        if (word >= taken.size()) {
            // Checked only when the bitmap would have to grow. An index that falls within the
            // words already there can be marked at no extra cost.
            if (index >= limit)
                return LOCATION_SCAN::SPARSE;
            // Grows to the needed word or to double the size, whichever is larger, capped by the
            // limit. With an empty bitmap, index 130 falls in word 2, so three words are
            // allocated. The cap still leaves room for any index below the limit.
            taken.resize(std::min<size_t>(limit / 64 + 1, std::max(word + 1, taken.size() * 2)));
        }
        // The low six bits select the bit within the word: 130 & 63 is 2. The one must be 64 bits
        // wide because the shift can reach 63.
        const uint64_t bit = uint64_t{1} << (index & 63);
        if ((taken[word] & bit) != 0)
            return LOCATION_SCAN::CONFLICT;
        taken[word] |= bit;
    }
    return LOCATION_SCAN::NONE;
}

}  // namespace

namespace KHD_CHECK_DESIGN {

// All OCT blocks and termination logic found under the top netlist must share one parent netlist.
// None or a single one passes. A violation posts one message that lists them all and returns
// false, also when as_warning makes it a warning.
bool check_oct_things_are_in_same_partition(const KHD_DESIGN& design, bool as_warning) {
    if (cfg_is_on("khd_skip_oct_partition_check", false))
        return true;
    const CDB_ATOM_NETLIST* top = state_netlist(design.get_top_partition());
    if (top == nullptr)
        return true;
    std::vector<const CDB_ATOM_NODE*> oct_atoms;
    for (auto it = top->begin_node_list(CDB_TRAVERSE::FLATTEN); it != top->end_node_list(); ++it)
        if ((*it)->is_oct_block() || (*it)->is_oct_termination_logic())
            oct_atoms.push_back(*it);
    bool same = true;
    // Comparing neighbours is enough, since equality carries along the list: if every pair agrees,
    // all of them have the same parent.
    for (size_t i = 1; i < oct_atoms.size(); ++i)
        same &= oct_atoms[i]->get_parent_netlist() == oct_atoms[i - 1]->get_parent_netlist();
    if (same)
        return true;

    MSG_E* message = khd_msg_oct_nodes_in_diff_partitions();
    if (as_warning)
        message->set_type(MSG_POST_TYPE_WARNING);
    std::vector<std::pair<std::string, const CDB_ATOM_NODE*>> sorted;
    for (const CDB_ATOM_NODE* atom : oct_atoms)
        sorted.emplace_back(hpath_of(atom->get_instance_name()), atom);
    // Sorted by path so that the list in the message doesn't depend on the order of the netlist
    // walk; atoms with equal paths keep their walk order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [path, atom] : sorted)
        message->add_msg(khd_msg_oct_block_name_and_partition(path, partition_text(design, atom)));
    khd_post_message(message, nullptr);
    return false;
}

// Applies only to the FINALIZED snapshot of a design whose family has number 48, and only with a
// chip. The walk stops after the first partition that fails.
bool check_for_no_vepi_reg_connections(const KHD_DESIGN& design, const CDB_CHIP_DB_ENTRY* chip,
                                       KHD_SNAPSHOT snapshot, bool as_warning) {
    if (chip == nullptr || static_cast<int>(KHD_UTILS::get_family(design)) != 48 ||
        snapshot != KHD_SNAPSHOT::FINALIZED)
        return true;
    const bool allow_at_vsc = cfg_is_on("khd_allow_vepi_at_vsc_partition", true);
    bool result = true;
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        if (allow_at_vsc && partition.has_derived_option_1813())
            continue;
        if (!result)
            break;
        result = check_each_partition_for_no_vepi_reg_connections(&partition, as_warning);
    }
    return result;
}

// Looks at both sides of a partition's ports: what its inputs drive inside, and what its outputs
// drive in the parent. All ports are reported before returning, and any finding gives false,
// downgraded or not.
bool check_each_partition_for_no_vepi_reg_connections(const KHD_PARTITION* partition, bool as_warning) {
    const KHD_STATE& state = partition->get_state(KHD_PARTITION::s_unspecified);
    // A compatible KDB state turns the errors into warnings even if the caller didn't ask for it.
    const bool downgrade =
        as_warning || (state.get_kdb_state() != nullptr && state.get_kdb_state()->get_compatible());
    const CDB_ATOM_NETLIST& netlist = state.get_netlist();
    const CDB_ATOM_BLACKBOX* node = netlist.get_parent_blackbox();
    const std::string text = netlist_display_name(&netlist);

    std::unique_ptr<VEPI::UTIL> util;
    // Unit tests have no current device to ask, so the utility is built without one;
    // fanout_drives_vepi_register then doesn't query it either.
    if (KHD_UNIT_TEST::unit_test()) {
        util = std::make_unique<VEPI::UTIL>();
    } else {
        const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        KHD_ASSERT(device);
        util = std::make_unique<VEPI::UTIL>(device);
    }

    bool result = true;
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::LOCAL)) {
        if (!atom->is_boundary_port())
            continue;
        if (atom->is_input() &&
            fanout_drives_vepi_register(*util, atom->get_output_term_by_type(DB_PORT_BOUNDARY_DATA_OUT, 0))) {
            khd_post_error_or_warning(khd_msg_port_drives_veltra_reg_in_child(text, unit_name_of(atom)),
                                      downgrade);
            result = false;
        }
        // Without a parent blackbox there is no outside to look at. The output's data input is
        // followed to its equivalent term in the parent, and that term's fan-out is tested.
        if (atom->is_output() && node != nullptr) {
            const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(DB_PORT_BOUNDARY_DATA_IN, 0);
            const CDB_ATOM_OTERM* outside = iterm != nullptr ? cdb_hier_get_equivalent_oterm(iterm) : nullptr;
            if (fanout_drives_vepi_register(*util, outside)) {
                khd_post_error_or_warning(khd_msg_port_drives_veltra_reg_in_parent(text, unit_name_of(atom)),
                                          downgrade);
                result = false;
            }
        }
    }
    return result;
}

}  // namespace KHD_CHECK_DESIGN

// A null term drives nothing, so callers may pass a failed lookup straight in. Only local sinks
// are looked at, not those further down the hierarchy.
bool fanout_drives_vepi_register(const VEPI::UTIL& util, const CDB_ATOM_OTERM* oterm) {
    if (oterm == nullptr)
        return false;
    const bool unit_test = KHD_UNIT_TEST::unit_test();
    for (const CDB_ATOM_ITERM* sink : oterm->cfanout(CDB_TRAVERSE::LOCAL)) {
        if (sink->get_port_type() != DB_PORT_BOUNDARY_DATA_IN)
            continue;
        const uint32_t location = sink->get_atom()->get_location_index();
        // Location type 0 is the one that counts as a hit. In unit tests the location's parity
        // stands in for it: index 4 is a hit, index 5 isn't.
        if (unit_test ? location % 2 == 0 : util.get_vepi_loc_type(location) == 0)
            return true;
    }
    return false;
}

// Works in two stages: a bitmap scan that settles the usual case without building lists, then a
// sort that finds the conflicting pairs. The check passes for a design without a netlist or with
// an HDB that didn't complete successfully. Any conflict gives false, also when posted as a
// warning.
bool check_for_atom_location_conflicts(const KHD_DESIGN& design, bool as_warning) {
    // Being static, this is read on the first call only; a later change of the setting has no
    // effect in the same process. The same holds for the checkpoints setting below.
    static const bool skip = cfg_is_on("skip_location_conflicts_check", false);
    if (skip)
        return true;
    const KHD_PARTITION& top = design.get_top_partition();
    if (!top.get_state(KHD_PARTITION::s_unspecified).get_hdb().complete_successfully()) {
        khd_debug_printf(2, "Skipping check_for_atom_location_conflicts for unsuccessful snapshot.");
        return true;
    }
    static const bool checkpoints = cfg_is_on("rtm_atom_debug_enable_checkpoints", false);
    const CDB_ATOM_NETLIST* netlist = state_netlist(top);
    if (netlist == nullptr || checkpoints)
        return true;

    // Summed from the local nodes of each partition. The number only sizes the bitmap limit, so it
    // includes nodes that hold no location.
    size_t atoms = 0;
    for (const KHD_PARTITION& partition : design.get_partitions())
        if (const CDB_ATOM_NETLIST* own = state_netlist(partition))
            atoms += own->local_nodes().size();
    if (scan_locations(*netlist, atoms) == LOCATION_SCAN::NONE)
        return true;

    // Each later atom at a taken index against the first one there, in walk order.
    const std::vector<const CDB_ATOM_NODE*> placed = placed_atoms(*netlist);
    std::vector<uint64_t> by_index;
    by_index.reserve(placed.size());
    // Each key holds the location index in the upper 32 bits and the walk position in the lower
    // 32. Sorting plain integers thus groups atoms by location and keeps walk order within each
    // group. This needs fewer than 2^32 placed atoms.
    for (size_t i = 0; i < placed.size(); ++i)
        by_index.push_back(uint64_t{placed[i]->get_location_index()} << 32 | i);
    std::sort(by_index.begin(), by_index.end());
    std::vector<std::pair<uint32_t, uint32_t>> conflicts;  // (later, first) walk positions
    // first marks the start of the current location's group. If location 5 is held by walk
    // positions 2, 7 and 9, the pairs are (7, 2) and (9, 2): each later atom is set against the
    // first one, not against its neighbour. The casts to 32 bits drop the location and leave the
    // position.
    for (size_t i = 1, first = 0; i < by_index.size(); ++i) {
        if (by_index[i] >> 32 != by_index[first] >> 32)
            first = i;
        else
            conflicts.emplace_back(static_cast<uint32_t>(by_index[i]),
                                   static_cast<uint32_t>(by_index[first]));
    }
    // The pairs come out grouped by location. Sorting them by the later atom's position makes the
    // messages follow the order of the walk.
    std::sort(conflicts.begin(), conflicts.end());
    // Possible after a SPARSE scan, which stopped at a large index without having seen any
    // conflict.
    if (conflicts.empty())
        return true;
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    KHD_ASSERT(device);
    const DEV_DIE_INFO* die_info = device->get_die_info();
    KHD_ASSERT(die_info);
    for (const auto& [later, earlier] : conflicts) {
        const CDB_ATOM_NODE* first = placed[earlier];
        const CDB_ATOM_NODE* atom = placed[later];
        khd_post_error_or_warning(
            khd_msg_atom_conflict(first->get_string_hpath(), atom->get_string_hpath(),
                                  partition_text(design, first), partition_text(design, atom),
                                  location_name(die_info, atom->get_location_index())),
            as_warning);
    }
    return false;
}

bool KHD_DATABASE_UTILS::check_oct_things_are_in_same_partition(bool as_warning) const {
    return KHD_CHECK_DESIGN::check_oct_things_are_in_same_partition(m_impl->m_khd_design, as_warning);
}

bool KHD_DATABASE_UTILS::check_each_partition_for_no_vepi_reg_connections(const KHD_PARTITION* partition,
                                                                          bool as_warning) {
    return KHD_CHECK_DESIGN::check_each_partition_for_no_vepi_reg_connections(partition, as_warning);
}

// A flat state without a chip database passes a null chip, with which the rule succeeds without
// looking at any partition.
bool KHD_DATABASE_UTILS::check_for_hslp_settings(KHD_SNAPSHOT snapshot) const {
    KHD_DESIGN& design = m_impl->m_khd_design;
    const KHD_STATE& flat = design.get_flat();
    return KHD_CHECK_DESIGN::check_for_hslp_settings(
        design, flat.has_chip_db() ? &flat.get_chip_db() : nullptr, snapshot);
}
