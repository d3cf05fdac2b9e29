// Rules for the flat block's configuration-bit data, and the process-wide configuration-bit objects
// of a loaded design.
#pragma once

#include "khd_snapshot_sys.h"

class KHD_DESIGN;

namespace KHD_DATABASE_MODEL_UTILS {

// Whether the configuration-bit data is loaded and saved with the flat block at the snapshot: never up
// to "synthesized", always from "fastforward" on, in between as INI
// khd_enable_intermediate_snapshot_bcm_load_and_save says.
bool khd_will_load_and_save_dbcm_configurations(const KHD_SNAPSHOT& snapshot);

// Whether an intermediate snapshot ("planned" to "retimed") has to rebuild the data because it is
// not stored with it.
bool does_flat_dbcm_data_need_to_be_rebuilt(const KHD_SNAPSHOT& snapshot);

// Whether the flat block's stored configuration model ("config") must be there.
enum class FLAT_BCM : int { MUST_EXIST = 0, DOES_NOT_HAVE_TO_EXIST = 1 };

// Creates the configuration-bit bundle with an empty base port-map database, the port-map
// configuration manager and the power-down database of the current device, and makes the manager of
// the flat block's "config" model current (a new model and manager, with a chip of the recorded part,
// when the flat block has none). False only when the model had to exist and did not; everything is
// created all the same. A second call without flat_unload_bcm in between is an internal error.
bool flat_load_bcm(KHD_DESIGN& design, FLAT_BCM mode);

// Frees what flat_load_bcm created (the current manager included); harmless without a load.
void flat_unload_bcm();

}  // namespace KHD_DATABASE_MODEL_UTILS
