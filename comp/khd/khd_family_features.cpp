// Family features of the design model and the device databases of the current device.
#include <set>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "khd_assert.h"
#include "khd_design_utils_sys.h"

namespace KHD_UTILS {

bool unified_hd_flow_is_enabled(DEV_FAMILY_ENUM family) {
    if (cfg_is_on("khd_enable_unified_hd_flow", false))
        return true;
    return DEV_FAMILY_MANAGER().test_trait_of(family, DEV_FAMILY_TRAIT_UNIFIED_HD_FLOW);
}

void load_place_and_route_ddb(bool* loaded) {
    GEN_PROFILER profiler("KHD", "load_place_and_route_ddb", "Databases");
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    KHD_ASSERT(device);
    DYGR_DIE_INFO* die_info = device->get_die_info()->get_dygr_die_info();
    bool place_loaded = die_info->is_loaded(DEV_DIE_INFO_TYPE_PLACE);
    bool route_loaded = die_info->is_loaded(DEV_DIE_INFO_TYPE_ROUTE);
    if (!place_loaded) {
        msg_local_vdebug("KHD", 3, "Loading DEV_DIE_INFO_TYPE_PLACE");
        place_loaded = die_info->load_data(DEV_DIE_INFO_TYPE_PLACE, "");
        if (!place_loaded && loaded == nullptr)
            MSG_INTERNAL_ERROR::report("Failed to load placement device database", "KHD", __FILE__, __LINE__);
    }
    if (!route_loaded) {
        msg_local_vdebug("KHD", 3, "Loading DEV_DIE_INFO_TYPE_ROUTE");
        route_loaded = die_info->load_data(DEV_DIE_INFO_TYPE_ROUTE, "");
        if (!route_loaded && loaded == nullptr)
            MSG_INTERNAL_ERROR::report("Failed to load routing device database", "KHD", __FILE__, __LINE__);
    }
    if (loaded != nullptr)
        *loaded = place_loaded && route_loaded;
}

}  // namespace KHD_UTILS
