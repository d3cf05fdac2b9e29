#include "khd_database_model_utils_sys.h"

#include "core_cfg_ini.h"

namespace KHD_DATABASE_MODEL_UTILS {

namespace {
bool is_intermediate(const KHD_SNAPSHOT& snapshot) {
    return snapshot >= KHD_SNAPSHOT::PLANNED && snapshot <= KHD_SNAPSHOT::RETIMED;
}
}  // namespace

bool khd_will_load_and_save_dbcm_configurations(const KHD_SNAPSHOT& snapshot) {
    if (snapshot <= KHD_SNAPSHOT::SYNTHESIZED)
        return false;
    if (snapshot >= KHD_SNAPSHOT::FASTFORWARD)
        return true;
    return cfg_is_on("khd_enable_intermediate_snapshot_bcm_load_and_save");
}

bool does_flat_dbcm_data_need_to_be_rebuilt(const KHD_SNAPSHOT& snapshot) {
    return is_intermediate(snapshot) && !khd_will_load_and_save_dbcm_configurations(snapshot);
}

}  // namespace KHD_DATABASE_MODEL_UTILS
