/*
 * Emits a level 3 debug message that names the library of the namespace passed in.
 */
#include "khd_sdc_dir_model_utils_sys.h"

#include "core_msg.h"
#include "store_hdb.h"

void KHD_SDC_DIR_MODEL_UTILS::read_sdc_read_order(HDB_NAMESPACE& name_space) {
    msg_local_vdebug("KHD", 3, "Reading the SDC read order of namespace %s",
                     name_space.get_library().c_str());
}
