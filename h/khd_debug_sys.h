// designhub's debug switches and the names of its debug files.
#pragma once

#include <string>

#include "khd_snapshot_sys.h"

class KHD_PARTITION;

namespace KHD_DEBUG {

// INI khd_debug and khd_debug_high (default off), each read once per process.
bool minimal_debug_enabled();
bool full_debug_enabled();

}  // namespace KHD_DEBUG

// "khd_debug.<first>.<second>.<snapshot>-<load|commit>.<extension>", in the current directory.
std::string khd_debug_file_name(const std::string& first, const std::string& second,
                                const KHD_SNAPSHOT& snapshot, bool is_load, const std::string& extension);
// The same for a partition: its VLNV library, then the pattern with its first "%s" replaced by the
// VLNV name.
std::string khd_partition_debug_file_name(const KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot,
                                          bool is_load, const std::string& extension,
                                          const std::string& pattern);
