// Pieces of the partition model processing that the tests and the partition-tree load reach directly.
#pragma once

#include <string>

#include "khd_snapshot_sys.h"

class CDB_ATOM_NETLIST;
class KHD_PARTITION;
class U2B2_MAPPING_MODEL;

namespace KHD_DATABASE_MODEL_UTILS {

// The location map of the split: every atom of the netlist (its own atoms) except black boxes and
// boundary ports gets the configuration manager's location (none without a manager); existing
// entries are overwritten.
void fill_split_location_map(U2B2_MAPPING_MODEL& model, const CDB_ATOM_NETLIST& netlist);

// Why the partition's loaded state cannot be processed at the snapshot in a normal load: routing
// missing at a fit snapshot, port maps missing where the state must hold them, or port maps at an
// earlier snapshot (the state was stored under another snapshot's name). Empty when it can be.
std::string models_unfit_for_snapshot(KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot);
// The same rule for a state whose routing and port maps are given: those a commit is about to write.
std::string models_unfit_for_snapshot(KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot, bool routing,
                                      bool port_maps);
// Whether the partition's state holds a port-map model.
bool holds_port_maps(KHD_PARTITION& partition);
// Why the partition's netlist cannot stand at the snapshot: before "synthesized" a state holds its
// synthesis-gate netlist and no atom netlist, from it an atom netlist. Empty when it can.
std::string netlist_unfit_for_snapshot(KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot);

}  // namespace KHD_DATABASE_MODEL_UTILS
