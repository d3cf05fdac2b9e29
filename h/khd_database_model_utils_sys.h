// Rules for the flat block's configuration-bit data, and the process-wide configuration-bit objects
// of a loaded design.
#pragma once

#include <cstdint>

#include "khd_snapshot_sys.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY;
class CDB_RE_PRESSLACK_CONTAINER;
class CDB_ROUTING_MODEL;
class HDB_NAMESPACE;
class KDB_PATH;
class KHD_DESIGN;
class KHD_STATE;
class KHD_PARTITION;
class U2B2_MAPPING_MODEL;

namespace KHD_DATABASE_MODEL_UTILS {

// Whether the configuration-bit data is loaded and saved with the flat block at the snapshot: never up
// to "synthesized", always from "fastforward" on, in between as INI
// khd_enable_intermediate_snapshot_bcm_load_and_save says.
bool khd_will_load_and_save_dbcm_configurations(const KHD_SNAPSHOT& snapshot);

// Whether an intermediate snapshot ("planned" to "retimed") has to rebuild the data because it is
// not stored with it.
bool does_flat_dbcm_data_need_to_be_rebuilt(const KHD_SNAPSHOT& snapshot);

// Whether the flat block's stored configuration model ("config") must be there.
enum class FLAT_BCM : int { MUST_EXIST = 0, DOES_NOT_HAVE_TO_EXIST = 1 };

// Creates the configuration-bit bundle with an empty base port-map database, the port-map
// configuration manager and the power-down database of the current device, and makes the manager of
// the flat block's "config" model current (a new model and manager, with a chip of the recorded part,
// when the flat block has none). False only when the model had to exist and did not; everything is
// created all the same. A second call without flat_unload_bcm in between is an internal error.
bool flat_load_bcm(KHD_DESIGN& design, FLAT_BCM mode);

// Frees what flat_load_bcm created (the design's manager, held by its "config" model, included; a
// manager the process owns stays) and stops any manager being current; harmless without a load.
void flat_unload_bcm();

// Whether any model of the state is read-only (false for a state without models).
bool khd_is_state_read_only(const KHD_STATE& state);

// Where a clone partition's region lies against its master's: x' = x_offset + x (x_offset - x when
// flipped), y' = y_offset + y.
struct KHD_CLONE_OFFSET {
    bool flip = false;
    int32_t y_offset = 0;
    int32_t x_offset = 0;
};

// INI khd_reuse_kdb_for_clone_partition (default off), read once per process.
bool reuse_kdb_for_clone_partition();
// The process's clone table, keyed by the partition object: sets (or replaces) its entry.
void set_clone_offset(const KHD_PARTITION& partition, int32_t x_offset, int32_t y_offset, bool flip);
void clear_clone_offsets();
// The routing-graph element a clone's element moves to under the relocation that the routing merge
// set for the partition being merged: the element of the same kind and index at the moved (x, y).
// Unchanged when both offsets are 0. Bit 31 of the id is kept as given. An element that is not in the
// graph, or one with no counterpart at the moved location, is an internal error.
uint32_t relocate_clone_re_id(uint32_t re_id);
// Moves the base port-map database onto the flat chip entry's atom netlist (not at "final", and only
// with routing-graph die data). Always true; no configuration-bit bundle or base database is an
// internal error once there is a device (or in unit-test mode).
bool relocate_base_port_map(KHD_DESIGN& design, const KHD_SNAPSHOT& snapshot);

// Merges the partition's port maps into the configuration-bit bundle's base database; the first
// partition's are copied into an empty base. dump writes the base database before and after as gzip
// files. No bundle or base database is an internal error.
void merge_u2b2_port_map(KHD_PARTITION& partition, U2B2_MAPPING_MODEL& model, const KHD_SNAPSHOT& snapshot,
                         bool dump);

// Prepares a committed partition's names for storage: post-fitting name flags on every atom, output
// and RAM logical name of the netlist; INI khd_transient_options (read once) also destroys the
// namespace's options. Nothing in unit-test mode.
void commit_models(HDB_NAMESPACE& hdb, CDB_ATOM_NETLIST& netlist);
// The flag pass of commit_models (flags are only ORed in, so a second pass changes nothing).
void mark_post_fitting_names(CDB_ATOM_NETLIST& netlist);
// Flags the logical RAM name of a RAM block's data output as post-fitting.
void mark_ram_logical_name(const CDB_ATOM_OTERM& oterm);

// From "planned" on: a new routing model for the partition's state holding its share of the flat
// routing (tiles and slacks too when routed); a read-only partition keeps its model, and when routed
// its recomputed routing must equal the stored one: otherwise both are dumped, an error is posted and the
// answer is false.
bool split_routing_into_models(KHD_PARTITION& partition, const KDB_PATH& path, const KHD_SNAPSHOT& snapshot,
                               CDB_CHIP_DB_ENTRY* chip_db, bool routed);
// Records which HS/LP tiles the partition's routing and placed atoms use, with the chip's setting of
// each (families with trait 146 only).
void split_hslp_tiles(CDB_ROUTING_MODEL* model, const KHD_PARTITION* partition,
                      const CDB_ATOM_NETLIST* netlist, const CDB_CHIP_DB_ENTRY* chip_db,
                      const KHD_SNAPSHOT& snapshot);
// Copies the chip's preserved router slacks whose key is a routing-graph node of the model's routing
// joined to a routing-graph parent.
void split_preserved_routing_slacks(CDB_ROUTING_MODEL* model, const CDB_RE_PRESSLACK_CONTAINER& slacks);

}  // namespace KHD_DATABASE_MODEL_UTILS
