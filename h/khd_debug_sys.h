// designhub's debug switches and the names of its debug files.
#pragma once

#include <iosfwd>
#include <string>

#include "devstore_dev.h"
#include "khd_snapshot_sys.h"
#include "store_kdb.h"

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY;
class HDB_NAMESPACE;
class KHD_DESIGN;
class KHD_PARTITION;

namespace KGL {
template <class K, class V>
class FOREST;
}

namespace KHD_DEBUG {

// INI khd_debug and khd_debug_high (default off), each read once per process.
bool minimal_debug_enabled();
bool full_debug_enabled();

// Names for messages and debug lines; each out text is replaced.
// The short hierarchy path of the atom's instance name.
void get_display_name_for_atom(const CDB_ATOM_NODE* atom, std::string& name);
// The unit name of the terminal's instance name.
void get_display_name_for_oterm(const CDB_ATOM_OTERM* oterm, std::string& name);
// The hierarchy path of the partition enclosing the atom's netlist ("|" for the root).
void get_partition_display_name_for_atom(const KHD_DESIGN& design, const CDB_ATOM_NODE* atom,
                                         std::string& name);
// The driver's names, and those of its first sink and the sink's source (all three empty when the
// terminal drives nothing).
void get_debug_info_on_oterm(const KHD_DESIGN& design, const CDB_ATOM_OTERM* oterm, std::string& driver_name,
                             std::string& driver_partition, std::string& sink_name,
                             std::string& sink_partition, std::string& sink_source_name);

// Debug lines (level 2): the path's state at the snapshot, then its predecessor at every snapshot.
void output_partition_tree_predecessors_for_debugging(const char* stage, const char* snapshot, KDB_PATH path);

// Debug files in the current directory, named by khd_debug_file_name; is_load picks "load" or
// "commit". The flat block's and a partition's namespace as gzip-compressed JSON ("hdb.gz"; nothing
// for a partition without namespace).
void dump_flat_hdb(const KHD_DESIGN& design, const KHD_SNAPSHOT& snapshot, bool is_load);
void dump_hdb(const KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot, bool is_load);
// The partition's atoms, one line each ("atm"; nothing without netlist), written only when the
// current device has die information; the device's placement and routing data are loaded for it and
// those this call loaded are unloaded again.
void dump_netlist(KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot, CDB_CHIP_DB_ENTRY* chip_db,
                  DEV_FAMILY_ENUM family, HDB_NAMESPACE* hdb, bool is_load);
// The preserved router slacks of the partition's routing ("prs"; nothing without routing).
void dump_preserved_slacks(const KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot, bool is_load);
// The three routing-element networks ("crf", "blc", "fcd"; only when write_networks) and the network
// stitched from them across partitions, as compressed files named by the service, snapshot and tag.
// Routing data this call loads is unloaded again.
void dump_merged_re_networks(const KHD_DESIGN& design, const KHD_SNAPSHOT& snapshot, const std::string& tag,
                             const KGL::FOREST<int, int>* crf, const KGL::FOREST<int, int>* blc,
                             const KGL::FOREST<int, int>* fcd, bool write_networks);
// Debug lines: per partition a header and the size of each of its port maps, or that it has none.
void dump_u2b2_stat(const KHD_DESIGN& design);
// Debug lines: the partition and name counts of the design, then the statistics of the flat block's
// namespace and of each partition's.
void dump_design_hdb_stat(const KHD_DESIGN& design, const std::string& title);
// The HDB and synthesis-gate statistics as one indented JSON document on the stream (keys "_stage",
// "HDB stat", "CDB_SGATE stat across all partitions"); also their debug lines.
void dump_design_stat(std::ostream& out, const KHD_DESIGN& design, const std::string& stage);
// Debug lines: atom counts by kind for the design, its preserved part and every partition; then, under
// INI fit2_dump_dangling_port_info, the boundary ports without fanin or fanout.
void dump_design_partition_stat(const KHD_DESIGN& design);

}  // namespace KHD_DEBUG

// The assignment regression test of the design's namespaces; nothing outside the regression-test
// mode.
void khd_run_assignment_regtest(KHD_DESIGN& design);

// "khd_debug.<first>.<second>.<snapshot>-<load|commit>.<extension>", in the current directory.
std::string khd_debug_file_name(const std::string& first, const std::string& second,
                                const KHD_SNAPSHOT& snapshot, bool is_load, const std::string& extension);
// The same for a partition: its VLNV library, then the pattern with its first "%s" replaced by the
// VLNV name.
std::string khd_partition_debug_file_name(const KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot,
                                          bool is_load, const std::string& extension,
                                          const std::string& pattern);
