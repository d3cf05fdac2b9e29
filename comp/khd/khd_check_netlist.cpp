/*
 * Searches the top partition's netlist, through its whole hierarchy, for an atom that still has no
 * location, and stops at the first one.
 */
#include "core_msg.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_check_design_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "store_cdb_atom.h"

namespace KHD_CHECK_DESIGN {

bool has_unplaced_atoms(const KHD_DESIGN& design) {
    const CDB_ATOM_NETLIST& netlist =
        design.get_top_partition().get_state(KHD_PARTITION::s_unspecified).get_netlist();
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::FLATTEN)) {
        // Blackboxes and boundary ports may stay unplaced, so a netlist of only these, or an empty
        // one, gives false.
        if (atom->get_location_index() == CDB_ATOM_UNPLACED && !atom->is_blackbox() &&
            !atom->is_boundary_port())
            return true;
    }
    return false;
}

}  // namespace KHD_CHECK_DESIGN
