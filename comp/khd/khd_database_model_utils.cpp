/*
 * Sets up and tears down the process-wide configuration-bit databases of a flat design, and makes
 * a chip entry's part the current device. A load creates the singletons, takes the flat state's
 * "config" model or builds a new one, and publishes that model's manager for other code to reach.
 * The unload undoes this and has to run before the next load, which asserts that the manager,
 * bundle and U2B2 singletons are absent. Two snapshot predicates decide whether the configurations
 * are loaded and saved or have to be rebuilt.
 */
#include "khd_database_model_utils_sys.h"

#include <string>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_utils_impl.h"
#include "khd_design_sys.h"
#include "khd_state_sys.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "store_u2b2_cdb.h"

namespace {

constexpr unsigned k_device_data_debug_level = 3;
const char* const k_config_model = "config";

}  // namespace

namespace KHD_DATABASE_MODEL_UTILS {

namespace {
bool is_intermediate(const KHD_SNAPSHOT& snapshot) {
    return snapshot >= KHD_SNAPSHOT::PLANNED && snapshot <= KHD_SNAPSHOT::RETIMED;
}
}  // namespace

// The INI switch matters only strictly between SYNTHESIZED and FASTFORWARD: SYNTHESIZED gives
// false and FASTFORWARD gives true whatever its setting.
bool khd_will_load_and_save_dbcm_configurations(const KHD_SNAPSHOT& snapshot) {
    if (snapshot <= KHD_SNAPSHOT::SYNTHESIZED)
        return false;
    if (snapshot >= KHD_SNAPSHOT::FASTFORWARD)
        return true;
    return cfg_is_on("khd_enable_intermediate_snapshot_bcm_load_and_save");
}

// True only for an intermediate snapshot whose configurations are not loaded and saved, so turning
// the INI switch on makes this false for every snapshot between the two thresholds.
bool does_flat_dbcm_data_need_to_be_rebuilt(const KHD_SNAPSHOT& snapshot) {
    return is_intermediate(snapshot) && !khd_will_load_and_save_dbcm_configurations(snapshot);
}

// A false result means only that MUST_EXIST was asked for and no model was stored. The singletons
// are set up in that case too, so flat_unload_bcm is still needed afterwards.
bool flat_load_bcm(KHD_DESIGN& design, FLAT_BCM mode) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::IMPL::flat_load_bcm", "Databases");
    bool result = true;
    KHD_ASSERT(!DBCM_DB_MANAGER::get_instance());
    KHD_ASSERT(!DBCM_BUNDLE_SINGLETON::get_bundle());
    KHD_ASSERT(!U2B2_CFG_DB_MANAGER::get_instance());

    U2B2_CFG_DB_MANAGER::create_instance(true);
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(nullptr, nullptr, nullptr));
    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    bundle->set_base_port_map_db(new U2B2_PORT_MAP_DB());

    KHD_STATE& flat = design.get_flat();
    KDB_STATE& flat_state = *flat.get_kdb_state();
    DBCM_MODEL* model = nullptr;
    if (KDB_MODEL* stored = flat_state.get_model(k_config_model)) {
        // Both the type text and the dynamic type must match. The internal error does not return,
        // so the static_cast below is reached only with a real DBCM_MODEL.
        if (stored->get_type() != DBCM_MODEL::s_model_type_string || !dynamic_cast<DBCM_MODEL*>(stored))
            KHD_INTERNAL_ERROR("config model existed but couldn't be cast to DBCM_MODEL");
        model = static_cast<DBCM_MODEL*>(stored);
    } else {
        // The missing model is recorded, not acted on: a new one is still built and put into the
        // flat state.
        if (mode == FLAT_BCM::MUST_EXIST)
            result = false;
        khd_debug_printf(k_device_data_debug_level, "DBCM not on disk but that's ok. Creating a new manager");
        KDB_PATH path(design.get_flat_block_vlnv());
        path.set(KDB_PATH::MODEL, k_config_model);
        model = new DBCM_MODEL(path, new DBCM_DB_MANAGER(path.get(KDB_PATH::LIBRARY)));
        flat_state.put_model(model);

        const HDB_NAMESPACE* cap = &flat.get_hdb();
        KHD_ASSERT(cap && cap->get_chip() && cap->get_chip()->get_device());
        const std::string& part_name = cap->get_chip()->get_device()->get_name();
        // The part name "AUTO" stands for no concrete part to look up, so no chip is created in
        // the new manager.
        if (part_name != "AUTO") {
            khd_debug_printf(k_device_data_debug_level, "Creating DBCM_CHIP with part %s", part_name.c_str());
            DBCM_CHIP* chip = model->get_manager()->create_chip(dstr_get_dev_part_enum_by_string(part_name));
            KHD_ASSERT(chip != nullptr);
        }
    }

    // The path depends on the current device, so the device has to be chosen before this call. A
    // powerdown database that does not load is skipped without failing the load.
    const std::string powerdown_path =
        DBCM_POWERDOWN_DB::get_ddb_filepath_for_device(DMGR_UTILITY::get_current_device());
    if (DBCM_POWERDOWN_DB* powerdown = DBCM_POWERDOWN_DB::load_pdb(powerdown_path))
        DBCM_POWERDOWN_DB::store_db_singleton(powerdown);

    // Publishing has to come before the lookup below, which asserts that the singleton is set.
    DBCM_DB_MANAGER::set_instance_for_khd(model->get_manager());
    DBCM_DB_MANAGER* dbcm_manager = DBCM_DB_MANAGER::get_instance();
    KHD_ASSERT(dbcm_manager);
    bundle->set_chip(dbcm_manager->get_chip(0));
    return result;
}

// Each singleton is tested or simply reset, so this can also run when no bundle was created.
void flat_unload_bcm() {
    if (DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle()) {
        // The manager and port map are deleted while the bundle can still be reached; the
        // published manager pointer is cleared further down so that it does not dangle.
        delete DBCM_DB_MANAGER::get_instance();
        delete bundle->get_base_port_map_db();
        bundle->set_base_port_map_db(nullptr);
        DBCM_BUNDLE_SINGLETON::destroy_instance();
    }
    DBCM_DB_MANAGER::set_instance_for_khd(nullptr);
    U2B2_PORT_MAP_INTERFACE::destroy_instance();
    if (U2B2_CFG_DB_MANAGER::get_instance())
        U2B2_CFG_DB_MANAGER::destroy_instance();
    if (DBCM_POWERDOWN_DB::obtain())
        DBCM_POWERDOWN_DB::destroy_db_singleton();
}

}  // namespace KHD_DATABASE_MODEL_UTILS

// A null entry or a part out of range ends quietly with a debug line, while failing to create the
// device for a valid part is an internal error.
void KHD_DATABASE_UTILS::IMPL::try_load_ddb(const CDB_CHIP_DB_ENTRY* cdb_chip_db) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::IMPL::try_load_ddb", "Databases");
    if (cdb_chip_db == nullptr) {
        khd_debug_printf(k_device_data_debug_level, "No cdb_chip_db; can't load DDB");
        return;
    }
    const DEV_PART_ENUM part = cdb_chip_db->get_part_enum();
    // The current device is kept when its part already matches, so repeated calls for one part
    // create it once.
    if (const DEV_DEVICE* current = DMGR_UTILITY::get_current_device();
        current != nullptr && current->get_basic_info()->get_part_enum() == part) {
        khd_debug_printf(k_device_data_debug_level, "DDB already loaded");
        return;
    }
    // Both bounds are exclusive: DEV_PART_INVALID and DEV_PART_GENERIC are themselves refused.
    if (!(part > DEV_PART_INVALID && part < DEV_PART_GENERIC)) {
        khd_debug_printf(k_device_data_debug_level, "Invalid device part name; can't load DDB");
        return;
    }
    const bool created_device = DMGR_UTILITY::create_device(part);
    KHD_ASSERT(created_device);
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    KHD_ASSERT(device);
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    KHD_ASSERT(basic_info);
}
