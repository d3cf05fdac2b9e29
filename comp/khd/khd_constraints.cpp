#include "core_msg.h"
#include "khd_constraints_sys.h"
#include "store_cdb_constraints.h"

namespace KHD_CONSTRAINTS_TOOLS {

// The constraints store keeps its targets as texts, which are stored as they are.
void translate_atom_targets_for_serialization(CDB_CONSTRAINTS_DB& db, KHD_DESIGN&) {
    msg_local_vdebug("KHD", 3, "Translating atom targets of %zu constraints for serialization",
                     db.get_constraints().size());
}

void translate_sgate_targets_for_serialization(CDB_CONSTRAINTS_DB& db, KHD_DESIGN&) {
    msg_local_vdebug("KHD", 3, "Translating sgate targets of %zu constraints for serialization",
                     db.get_constraints().size());
}

}  // namespace KHD_CONSTRAINTS_TOOLS
