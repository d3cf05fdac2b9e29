// Partitions of the test design named by their blocks, for the partial-reconfiguration regions whose
// mask names end in those blocks.
#pragma once

#include <string>

#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_test_sys.h"
#include "store_acf.h"
#include "store_hdb.h"

namespace asm_pr_test_design {

// A partition of the block at the instance path ("u_core|u_pr") below the parent's root; a
// reconfigurable one carries PARTIAL_RECONFIGURATION at its instance and at its root.
inline KHD_PARTITION& add_block_partition(KHD_PARTITION& parent, const std::string& path,
                                          const std::string& block, bool pr) {
    KHD_DESIGN& design = *KHD_ROOT::get().get_design("");
    HDB_INSTANCE_NAME* instance = parent.get_hdb().create_instance_name_from_path(path);
    KHD_PARTITION* partition =
        KHD_TEST::create_partition(design, instance, KDB_VLNV("_compiler", "asm", block, "1.0"), parent);
    if (pr) {
        parent.get_hdb().set_option(*instance, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
        partition->get_hdb().set_option(*partition->get_hdb().get_root(),
                                        ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
    }
    return *partition;
}

inline KHD_PARTITION& top_partition() {
    return KHD_ROOT::get().get_design("")->get_top_partition();
}

}  // namespace asm_pr_test_design
