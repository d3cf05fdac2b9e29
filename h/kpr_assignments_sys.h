// Partition kinds: partial-reconfiguration (PR) and root-partition-reuse partitions, together called
// recompilable partitions. The kind is read from two boolean settings on a partition's root instance.
#pragma once

#include <string>

class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;

namespace KPR::ASSIGNMENTS {

bool is_root_recompilable_partition(const HDB_INSTANCE_NAME& root_name);
bool expects_wireluts_in_child_partition(const HDB_NAMESPACE& ns);
bool expects_wireluts_in_parent_partition(const HDB_NAMESPACE& ns);
// "Partial Reconfiguration" or "Root Partition Reuse"; only for recompilable partitions.
std::string get_recompilable_partition_type(const HDB_NAMESPACE& ns);
// The nearest recompilable namespace at or above ns, or null.
const HDB_NAMESPACE* get_root_recompilable_partition(const HDB_NAMESPACE& ns);
bool is_in_recompilable_partition(const HDB_NAMESPACE& ns);
// Whether some descendant (not ns itself) is recompilable.
bool has_recompilable_sub_partitions(const HDB_NAMESPACE& ns);
// Whether some descendant (not ns itself) is a PR partition, also below root-reuse partitions.
bool is_mask_generation_required(const HDB_NAMESPACE& ns);

}  // namespace KPR::ASSIGNMENTS
