// designhub's debug switches and the names of its debug files.
#pragma once

#include <string>

#include "khd_snapshot_sys.h"
#include "store_kdb.h"

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class KHD_DESIGN;
class KHD_PARTITION;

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

}  // namespace KHD_DEBUG

// "khd_debug.<first>.<second>.<snapshot>-<load|commit>.<extension>", in the current directory.
std::string khd_debug_file_name(const std::string& first, const std::string& second,
                                const KHD_SNAPSHOT& snapshot, bool is_load, const std::string& extension);
// The same for a partition: its VLNV library, then the pattern with its first "%s" replaced by the
// VLNV name.
std::string khd_partition_debug_file_name(const KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot,
                                          bool is_load, const std::string& extension,
                                          const std::string& pattern);
