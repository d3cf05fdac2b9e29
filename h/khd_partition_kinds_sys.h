// Which partitions of a design belong to a partial-reconfiguration kind: recompilable (PR),
// reserved-core (COTS) and hierarchical (holding a recompilable partition). Lists are in ascending
// partition id; nothing is cached.
#pragma once

#include <vector>

class KHD_DESIGN;
class KHD_PARTITION;

namespace KHD_DESIGN_UTILS {

std::vector<KHD_PARTITION*> get_pr_partitions(KHD_DESIGN& design);
std::vector<const KHD_PARTITION*> get_pr_partitions(const KHD_DESIGN& design);
std::vector<KHD_PARTITION*> get_cots_partitions(KHD_DESIGN& design);
std::vector<const KHD_PARTITION*> get_cots_partitions(const KHD_DESIGN& design);
std::vector<KHD_PARTITION*> get_hpr_partitions(KHD_DESIGN& design);
std::vector<const KHD_PARTITION*> get_hpr_partitions(const KHD_DESIGN& design);

bool has_pr_partition(const KHD_DESIGN& design);
bool has_cots_partition(const KHD_DESIGN& design);
bool has_hierarchical_pr_partition(const KHD_DESIGN& design);

}  // namespace KHD_DESIGN_UTILS
