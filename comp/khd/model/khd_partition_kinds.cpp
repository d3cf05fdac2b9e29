/*
 * Selects a design's partitions by kind, where a kind is one of three yes-or-no queries of
 * KHD_PARTITION. Each getter hands its query to one shared filter, which walks the design's
 * partitions and keeps their order. The results are pointers to the design's own partitions, so
 * they must not be used after a partition is deleted. The has_ functions build the full list and
 * test whether it is empty.
 */
#include "khd_design_sys.h"
#include "khd_partition_kinds_sys.h"

namespace KHD_DESIGN_UTILS {

namespace {

// One body serves const and non-const designs. PARTITION appears only in the return type and
// cannot be deduced, so callers name both arguments. Calling through the member pointer still
// dispatches virtually, so the implementation's override runs.
template <class DESIGN, class PARTITION>
std::vector<PARTITION*> partitions_of_kind(DESIGN& design, bool (KHD_PARTITION::*is_kind)() const) {
    std::vector<PARTITION*> result;
    for (PARTITION& partition : design.get_partitions())
        if ((partition.*is_kind)())
            result.push_back(&partition);
    return result;
}

}  // namespace

std::vector<KHD_PARTITION*> get_pr_partitions(KHD_DESIGN& design) {
    return partitions_of_kind<KHD_DESIGN, KHD_PARTITION>(design, &KHD_PARTITION::is_root_recompilable);
}
std::vector<const KHD_PARTITION*> get_pr_partitions(const KHD_DESIGN& design) {
    return partitions_of_kind<const KHD_DESIGN, const KHD_PARTITION>(design,
                                                                     &KHD_PARTITION::is_root_recompilable);
}
std::vector<KHD_PARTITION*> get_cots_partitions(KHD_DESIGN& design) {
    return partitions_of_kind<KHD_DESIGN, KHD_PARTITION>(design, &KHD_PARTITION::is_reserved_core);
}
std::vector<const KHD_PARTITION*> get_cots_partitions(const KHD_DESIGN& design) {
    return partitions_of_kind<const KHD_DESIGN, const KHD_PARTITION>(design,
                                                                     &KHD_PARTITION::is_reserved_core);
}
std::vector<KHD_PARTITION*> get_hpr_partitions(KHD_DESIGN& design) {
    return partitions_of_kind<KHD_DESIGN, KHD_PARTITION>(design, &KHD_PARTITION::is_hierarchical_pr);
}
std::vector<const KHD_PARTITION*> get_hpr_partitions(const KHD_DESIGN& design) {
    return partitions_of_kind<const KHD_DESIGN, const KHD_PARTITION>(design,
                                                                     &KHD_PARTITION::is_hierarchical_pr);
}

bool has_pr_partition(const KHD_DESIGN& design) {
    return !get_pr_partitions(design).empty();
}
bool has_cots_partition(const KHD_DESIGN& design) {
    return !get_cots_partitions(design).empty();
}
bool has_hierarchical_pr_partition(const KHD_DESIGN& design) {
    return !get_hpr_partitions(design).empty();
}

}  // namespace KHD_DESIGN_UTILS
