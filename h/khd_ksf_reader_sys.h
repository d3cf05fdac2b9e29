// Re-reading the settings file's assignments into the design's hierarchy namespaces, and the rules
// that say which assignments a tool re-reads at a snapshot.
#pragma once

#include <map>
#include <string>

#include "khd_snapshot_sys.h"
#include "store_acf.h"

class HDB_NAMESPACE;

// The running tool and the snapshot being processed, built once per re-read.
class KHD_REREAD_CONTEXT {
  public:
    KHD_REREAD_CONTEXT(const std::string& tool_name, KHD_SNAPSHOT snapshot)
        : tool_name(tool_name), snapshot(snapshot) {}

    // Whether assignments of the variable are deleted and created again in this context.
    bool is_rereadable(ACF_VARIABLE_TYPE_ENUM variable) const;

    std::string tool_name;  // the executable's base name, e.g. "korvane_fit"
    KHD_SNAPSHOT snapshot;
};

// Whether the running tool may create an assignment of the variable again.
bool khd_may_recreate_for_tool(ACF_VARIABLE_TYPE_ENUM variable, const KHD_REREAD_CONTEXT& context);
// Whether the variable's smart action contains the word, letter case ignored.
bool khd_smart_action_mentions(ACF_VARIABLE_TYPE_ENUM variable, const char* word);
// The smart action that stands for each snapshot (none for source and live).
const std::map<int, std::string>& khd_snapshot_smart_actions();
// The smart action of the snapshot; "" when it has none.
std::string khd_snapshot_smart_action(KHD_SNAPSHOT snapshot);

// Deletes the re-readable instance assignments of every writable partition, creates them again from
// the settings, refreshes the partitions' entity constraint files and the flat block's smart-action
// digests. False when the settings name entities the design lacks (nothing changed) or the
// constraint-file refresh failed.
bool khd_reread_instance_asgns_from_ksf(const std::string& tool_name, KHD_SNAPSHOT snapshot,
                                        HDB_NAMESPACE& top_namespace);
// Replaces the flat block's global assignments that came from the settings file.
void khd_reread_global_asgns_from_ksf(HDB_NAMESPACE& flat_namespace);
