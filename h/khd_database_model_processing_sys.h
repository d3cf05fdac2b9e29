// The processing of a partition's stored models while the partition tree is loaded (HDB cap, chip
// entry, A2C data, routing, port maps and atom locations), and the port-map split of the commit.
#pragma once

#include <memory>

#include "core_ktl.h"
#include "khd_snapshot_sys.h"

class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;
class HDB_NAMESPACE;
class KDB_PATH;
class KDB_SERVICE;
class KDB_STATE;
class KHD_PARTITION;
class KHD_STATE;
class U2B2_MAPPING_MODEL;

// Old atom id (as stored) -> new atom id (after the netlist's re-index).
using KHD_ATOM_ID_MAP = KTL_HASH_LITE<int, int>;

namespace KHD_DATABASE_MODEL_UTILS {

// Root partition only, after its namespace is loaded: with full, the name manager is rebound to the
// root's namespace and the cap's INI options (385, then 845) are applied; the symbol namespace
// "DESIGN" is made when missing. A null cap is an internal error.
void process_hdb_cap(HDB_NAMESPACE& root_hdb, HDB_NAMESPACE* hdb_cap, bool full);

// Root partition only: the chip entry takes the netlist and its next id; with register_entry the
// entry is registered for the cap (and becomes the configuration-bit bundle's netlist).
void set_chip_entry(CDB_ATOM_NETLIST& netlist, CDB_CHIP_DB_ENTRY& entry, HDB_NAMESPACE* hdb_cap,
                    bool register_entry);

// Reads the BAK A2C file ("a2c.cdbx" in the state directory) of a compatible state at a fit snapshot
// whose "a2c" header has a type, unless INI khd_skip_bak_a2c_read (read once per process). False only
// when that read was attempted and failed (file missing or damaged). normal and debug are not used.
bool process_a2c(KHD_PARTITION& partition, const KHD_ATOM_ID_MAP& atom_id_map, const KHD_SNAPSHOT& snapshot,
                 bool normal = true, bool debug = false);

// From "planned" on: binds the partition's routing model to its netlist, remaps the routing's atom ids
// and empties its networks (those are kept without a routing-element routing); a BAK model's
// networks are sorted when all three exist. Missing routing is an internal error. flat and normal
// are not used.
void process_routing_model(KHD_PARTITION& partition, const KHD_ATOM_ID_MAP& atom_id_map,
                           const KHD_STATE& flat, const KHD_SNAPSHOT& snapshot, bool normal);

// Remaps the partition's stored port maps and atom locations to the new atom ids and hands the
// locations to the configuration manager (with load_singletons). Runs on a task beside
// process_routing_model of the same partition.
void process_u2b2_maps(KHD_PARTITION& partition, const KHD_ATOM_ID_MAP& atom_id_map,
                       const KHD_SNAPSHOT& snapshot, bool load_singletons, KHD_STATE& flat, bool debug);
void process_u2b2_port_map(KHD_PARTITION& partition, U2B2_MAPPING_MODEL& model,
                           const KHD_ATOM_ID_MAP& atom_id_map, const KHD_SNAPSHOT& snapshot,
                           bool load_singletons, bool debug);
void process_u2b2_loc_map(KHD_PARTITION& partition, U2B2_MAPPING_MODEL& model,
                          const KHD_ATOM_ID_MAP& atom_id_map, const KHD_SNAPSHOT& snapshot,
                          bool load_singletons, HDB_NAMESPACE& flat_hdb, bool debug);

// Commit: a new mapping model for the partition at the path (model component set) with the base
// port-map database's entries of the netlist's atoms and the configuration manager's locations of
// its atoms; none without a configuration-bit bundle.
std::unique_ptr<U2B2_MAPPING_MODEL> split_u2b2_maps(KHD_PARTITION& partition, const CDB_ATOM_NETLIST& netlist,
                                                    const KDB_PATH& path, const KHD_SNAPSHOT& snapshot,
                                                    bool debug);
void split_u2b2_port_map(U2B2_MAPPING_MODEL& model, KHD_PARTITION& partition, const CDB_ATOM_NETLIST& netlist,
                         const KHD_SNAPSHOT& snapshot, bool debug);
// Nothing in unit-test mode.
void split_u2b2_loc_map(U2B2_MAPPING_MODEL& model, const KHD_PARTITION& partition,
                        const CDB_ATOM_NETLIST& netlist);

// Loads the state's included directory models (type "directory", trait 1) listed under its path. A
// null service is an internal error.
void load_included_directory_models(KDB_STATE& state, KDB_SERVICE* kdb_service);

}  // namespace KHD_DATABASE_MODEL_UTILS
