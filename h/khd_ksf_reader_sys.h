// Re-reading the settings file's assignments into the design's hierarchy namespaces.
#pragma once

#include <string>

#include "khd_snapshot_sys.h"

class HDB_NAMESPACE;

// Deletes the re-readable instance assignments of every writable partition, creates them again from
// the settings, refreshes the partitions' entity constraint files and the flat block's smart-action
// digests. False when the settings name entities the design lacks (nothing changed) or the
// constraint-file refresh failed.
bool khd_reread_instance_asgns_from_ksf(const std::string& tool_name, KHD_SNAPSHOT snapshot,
                                        HDB_NAMESPACE& top_namespace);
// Replaces the flat block's global assignments that came from the settings file.
void khd_reread_global_asgns_from_ksf(HDB_NAMESPACE& flat_namespace);
