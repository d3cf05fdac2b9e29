// Rules for the flat block's configuration-bit data.
#pragma once

#include "khd_snapshot_sys.h"

namespace KHD_DATABASE_MODEL_UTILS {

// Whether the configuration-bit data is loaded and saved with the flat block at the snapshot: never up
// to "synthesized", always from "fastforward" on, in between as INI
// khd_enable_intermediate_snapshot_bcm_load_and_save says.
bool khd_will_load_and_save_dbcm_configurations(const KHD_SNAPSHOT& snapshot);

// Whether an intermediate snapshot ("planned" to "retimed") has to rebuild the data because it is
// not stored with it.
bool does_flat_dbcm_data_need_to_be_rebuilt(const KHD_SNAPSHOT& snapshot);

}  // namespace KHD_DATABASE_MODEL_UTILS
