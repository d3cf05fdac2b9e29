// Family features of the design model and the device databases of the current device.
#include <set>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "khd_assert.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_partition_kinds_sys.h"
#include "khd_state_sys.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"

namespace {

// The GUI variants are asked for without a design and the plain ones below with one;
// is_early_feature_enabled reports an internal error on a mismatch.
bool is_gui_feature(KHD_UTILS::EARLY_FEATURE feature) {
    return feature == KHD_UTILS::EARLY_FEATURE_IPRI_GUI || feature == KHD_UTILS::EARLY_FEATURE_ITC_GUI ||
           feature == KHD_UTILS::EARLY_FEATURE_ITC_EXT_GUI;
}

bool is_design_feature(KHD_UTILS::EARLY_FEATURE feature) {
    return feature == KHD_UTILS::EARLY_FEATURE_IPRI || feature == KHD_UTILS::EARLY_FEATURE_ITC ||
           feature == KHD_UTILS::EARLY_FEATURE_ITC_EXT;
}

// The one family whose early features can be switched on by ini variables or by the design's
// partitions even when its device traits say no.
constexpr DEV_FAMILY_ENUM k_tervalunde = static_cast<DEV_FAMILY_ENUM>(28);

}  // namespace

namespace KHD_UTILS {

// The chip database decides first, then the FAMILY assignment in the HDB. With neither, or when
// the assignment's text names no known family, the result is DEV_FAMILY_NONE, which
// is_early_feature_enabled treats as an internal error.
DEV_FAMILY_ENUM get_family(const KHD_DESIGN& design) {
    const KHD_STATE& flat = design.get_flat();
    if (flat.has_chip_db())
        return flat.get_chip_db().get_base_family_enum();
    if (flat.has_hdb()) {
        const auto* family =
            HDB_DERIVED_OPTION<2>::get_single_option(flat.get_hdb(), ACF_VARIABLE_TYPE_FAMILY, true);
        if (family != nullptr && dstr_exists_dev_family_enum_by_string(family->get_value()))
            return dstr_get_dev_family_enum_by_string(family->get_value());
    }
    return DEV_FAMILY_NONE;
}

// The generic family gets false before the arguments are checked. For family 28 without trait A
// and with vt_enable_ipri off, IPRI is true only if the design has a PR or COTS partition, while
// IPRI_GUI is true regardless.
bool is_early_feature_enabled(EARLY_FEATURE feature, DEV_FAMILY_ENUM family, const KHD_DESIGN* design) {
    if (family == DEV_FAMILY_GENERIC)
        return false;
    if (is_gui_feature(feature) && design != nullptr)
        MSG_INTERNAL_ERROR::report("The design should not be used in GUI-related flows.", "KHD",
                                   khd_unit_path, __LINE__);
    if (is_design_feature(feature) && design == nullptr)
        MSG_INTERNAL_ERROR::report("The design must be provided for non-GUI features.", "KHD", khd_unit_path,
                                   __LINE__);

    // A family outside this set is an internal error and not a plain false, so a new family has to
    // be added here before its traits count.
    static const std::set<int> supported_families = {50, 15, 48, 28, 23, 51};
    if (supported_families.count(family) == 0) {
        if (family == DEV_FAMILY_NONE)
            MSG_INTERNAL_ERROR::report("Invalid Family", "KHD", khd_unit_path, __LINE__);
        KHD_INTERNAL_ERROR("Unknown family - %s", dstr_get_debug_string(family).c_str());
    }

    const DEV_FAMILY_MANAGER family_manager;
    const bool trait_a = family_manager.test_trait_of(family, DEV_FAMILY_TRAIT_EARLY_FEATURE_A);
    const bool trait_b = family_manager.test_trait_of(family, DEV_FAMILY_TRAIT_EARLY_FEATURE_B);
    bool flag_p = false;
    bool flag_t = false;
    if (family == k_tervalunde) {
        // IPRI alone looks into the design, which the check above demands for it. GUI features
        // come with a null design and must stay out of this branch.
        if (feature == EARLY_FEATURE_IPRI)
            flag_p = cfg_is_on("vt_enable_ipri", false) || KHD_DESIGN_UTILS::has_pr_partition(*design) ||
                     KHD_DESIGN_UTILS::has_cots_partition(*design);
        flag_t = cfg_is_on("vt_enable_itc", false);
    }

    switch (feature) {
        case EARLY_FEATURE_IPRI:
            return trait_a || flag_p;
        case EARLY_FEATURE_IPRI_GUI:
            return trait_a || family == k_tervalunde;
        case EARLY_FEATURE_ITC:
        case EARLY_FEATURE_ITC_GUI:
        case EARLY_FEATURE_ITC_EXT:
        case EARLY_FEATURE_ITC_EXT_GUI:
            return trait_b || flag_t;
    }
    MSG_INTERNAL_ERROR::report("family and/or feature not tested in is_early_feature_enabled", "KHD",
                               khd_unit_path, __LINE__);
}

// The ini variable can only switch the flow on; when it is off, the family's trait decides.
bool unified_hd_flow_is_enabled(DEV_FAMILY_ENUM family) {
    if (cfg_is_on("khd_enable_unified_hd_flow", false))
        return true;
    return DEV_FAMILY_MANAGER().test_trait_of(family, DEV_FAMILY_TRAIT_UNIFIED_HD_FLOW);
}

// With a null pointer a failed load is an internal error. Otherwise the failure is handed back
// through *loaded, and routing is still tried after placement has failed. A database that is
// already present is not loaded again.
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
            MSG_INTERNAL_ERROR::report("Failed to load placement device database", "KHD", khd_unit_path,
                                       __LINE__);
    }
    if (!route_loaded) {
        msg_local_vdebug("KHD", 3, "Loading DEV_DIE_INFO_TYPE_ROUTE");
        route_loaded = die_info->load_data(DEV_DIE_INFO_TYPE_ROUTE, "");
        if (!route_loaded && loaded == nullptr)
            MSG_INTERNAL_ERROR::report("Failed to load routing device database", "KHD", khd_unit_path,
                                       __LINE__);
    }
    if (loaded != nullptr)
        *loaded = place_loaded && route_loaded;
}

}  // namespace KHD_UTILS
