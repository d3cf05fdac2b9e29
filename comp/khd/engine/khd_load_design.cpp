// Loading a whole design at a snapshot: the flat block, its device, the partition tree and the
// chip-wide results merged back from the partitions.
#include <cctype>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include <tbb/task_group.h>

#include "checks/khd_check_netlist.h"
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dev.h"
#include "devstore_dstr.h"
#include "iofloor_fpp.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_check_design_sys.h"
#include "khd_database_model_utils_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_debug_sys.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_ksf_reader_sys.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_idb.h"
#include "store_kdb.h"
#include "store_u2b2_cdb.h"

namespace {

// Ignores case, so "auto" and "Auto" match. Equal lengths are established first, which keeps the
// index into k_auto in range; the cast matters because toupper is undefined for negative char
// values.
bool is_auto_device(const std::string& name) {
    static const std::string k_auto = "AUTO";
    if (name.size() != k_auto.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != k_auto[i])
            return false;
    return true;
}

// Returns a reference, so the fallback for a chip without a device is a static string that
// outlives the call. A namespace with no chip at all is an internal error.
const std::string& flat_device_name(const HDB_NAMESPACE& ns) {
    static const std::string k_none;
    const HDB_CHIP* chip = ns.get_chip();
    if (chip == nullptr)
        KHD_INTERNAL_ERROR("flat_chip != nullptr");
    return chip->get_device() != nullptr ? chip->get_device()->get_name() : k_none;
}

// A stored model of the flat block or a partition that could not be read (its error is posted) fails
// the load: a design built without it is not the stored one.
bool every_stored_model_read(KHD_DESIGN& design, const std::string& snapshot_name) {
    bool read = design.get_flat().get_kdb_state()->get_unreadable_models().empty();
    // Once one model is known to be unreadable, the remaining partitions are no longer queried; a
    // single message covers them all.
    for (KHD_PARTITION& partition : design.get_partitions())
        read = read && partition.get_state(KHD_PARTITION::s_unspecified)
                           .get_kdb_state()
                           ->get_unreadable_models()
                           .empty();
    if (!read)
        khd_post_error_or_warning(khd_msg_cannot_load_database(snapshot_name), false);
    return read;
}

// Holds the database for reading while a load reads it: no other process writes meanwhile.
class KDB_READ_HOLD {
  public:
    explicit KDB_READ_HOLD(KDB_SERVICE* service) : m_service(service) {
        // Without a service nothing is locked and the load may proceed; refused() reports just the
        // case where a service exists but denied the lock.
        m_held = m_service != nullptr && m_service->lock_for_reading();
    }
    ~KDB_READ_HOLD() {
        if (m_held)
            m_service->unlock_for_reading();
    }
    // A copy would release the same lock a second time in its destructor.
    KDB_READ_HOLD(const KDB_READ_HOLD&) = delete;
    KDB_READ_HOLD& operator=(const KDB_READ_HOLD&) = delete;
    bool refused() const { return m_service != nullptr && !m_held; }

  private:
    KDB_SERVICE* m_service;
    bool m_held = false;
};

}  // namespace

// Binds the database, reads the flat block, then the partition tree, runs the checks and finally
// merges partition results into the flat block. A normal load does all of this; GUI_FLAT_ONLY
// stops after the device name check, and other types skip device data, constraints and merging.
// Most steps hang on ok, so the first failure suppresses those after it.
bool KHD_DATABASE_UTILS::load_design(KHD_SNAPSHOT snapshot, LOAD_TYPE load_type,
                                     const LOAD_SETTING& settings) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::load_design", "Databases");
    IMPL& impl = *m_impl;
    // Only unload_design clears the flag, after it has released what a normal load bound: a later
    // light call on a loaded design must not make the unload keep those singletons.
    if (load_type == LOAD_TYPE::NORMAL)
        impl.m_side_effects_allowed = true;
    khd_debug_printf(2, "KHD_DATABASE_UTILS::load_design - %s",
                     IMPL::get_load_type_description(load_type).c_str());

    // The lock is tried, not awaited: a nested call on the same thread would otherwise block on a
    // mutex it already holds. Failure to get it is reported as an internal error.
    std::unique_lock<std::mutex> lock(impl.m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        KHD_INTERNAL_ERROR("load design called from within load design");
    // The requested snapshot is not compared with the loaded one. Asking for a different snapshot
    // also returns true and leaves the design as it is; unload_design must come first.
    if (impl.m_loaded) {
        khd_debug_printf(2, "KHD design database has been loaded. To reload unload_design first.");
        return true;
    }
    if (impl.refuse_after_unload("load the design"))
        return false;
    impl.m_checks_as_warnings = settings.checks_as_warnings;
    if (snapshot == KHD_SNAPSHOT::NONE)
        return false;
    // Lives until the function returns, so each exit below releases the lock without code of its
    // own.
    const KDB_READ_HOLD read_hold(impl.m_kdb_service);
    if (read_hold.refused())
        return false;

    const std::string snapshot_name = snapshot.to_string();
    khd_debug_printf(2, "Loading design from snapshot %s", snapshot_name.c_str());
    const double start = gen_get_sec_wallclock();
    khd_post_message(khd_msg_loading_database(snapshot_name), nullptr);
    // An unload deleted the linker; the partition namespaces are linked through a new one.
    if (impl.m_model_linker == nullptr)
        impl.m_model_linker = hdb_create_model_linker();

    KHD_DESIGN& design = impl.m_khd_design;
    KHD_STATE& flat = design.get_flat();
    // These process-wide holders are pointed at this design's service and flat state before
    // load_flat_block runs.
    IDB_DATABASE::get_instance().set_kdb_service_and_state(impl.m_kdb_service, flat.get_kdb_state());
    FPP_PLACEMENT_STATE_MODEL_HANDLER::set_kdb_service(impl.m_kdb_service);
    FPP_PLACEMENT_STATE_MODEL_HANDLER::set_kdb_state(flat.get_kdb_state());

    // Without readable device data no family or part is known, and no device can be made for the design.
    if (const std::string why = dev_data_error(); !why.empty()) {
        khd_post_error_or_warning(khd_msg_cannot_load_database(snapshot_name), false);
        khd_post_message(khd_msg_string_message("The device data cannot be read: " + why), nullptr);
        return false;
    }
    if (!design.load_flat_block(snapshot_name, false)) {
        khd_debug_printf(2, "Failed to load flat block");
        return false;
    }
    // Done before the device name is taken from the same namespace, so the part check below sees
    // the assignments as re-read.
    if (settings.reread_global_assignments) {
        khd_reread_global_asgns_from_ksf(flat.get_hdb());
        khd_debug_printf(2, "Re-reading globals");
    }
    if (impl.m_minimal_debug)
        KHD_DEBUG::dump_flat_hdb(design, snapshot, true);

    const std::string& device = flat_device_name(flat.get_hdb());
    // AUTO in any case names no concrete part and so bypasses the part lookup; other names must be
    // known to the device data.
    if (!is_auto_device(device) && !dstr_exists_dev_part_enum_by_string(device)) {
        khd_post_error_or_warning(khd_msg_part_not_valid(device), false);
        return false;
    }

    // The flat block alone is enough for this type: it counts as loaded with no device data, no
    // partition tree and no design checks.
    if (load_type == LOAD_TYPE::GUI_FLAT_ONLY) {
        impl.m_loaded = true;
        impl.m_current_snapshot = snapshot;
        impl.m_loaded_snapshot = snapshot;
        impl.m_load_type = load_type;
        khd_post_message(khd_msg_loaded_database(snapshot_name, gen_format_elapsed_sec(start)), nullptr);
        return true;
    }

    const bool normal = load_type == LOAD_TYPE::NORMAL;
    if (normal && !impl.load_device_data(snapshot))
        return false;

    bool ok = impl.load_partition_tree(design.get_top_partition(), snapshot, load_type, !normal, false);

    if (ok && cfg_is_on("khd_kis_disable_preserve_sdc", false)) {
        for (KHD_PARTITION& partition : design.get_partitions())
            partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->set_sdc_preserved(false);
        khd_debug_printf(
            2,
            "preserve_sdc disabled for via INI khd_disable_preserve_sdc. WARNING: This option is "
            "sticky - will propagate to subsequent snapshots");
    }

    // The stored targets name atoms of every partition: after a failed tree load some of them were
    // never read, so the constraints keep their serialised form and the load fails with its own error.
    if (normal && ok) {
        // Kept in its own variable so that the stored models are still checked, and their error
        // posted, when some targets were not found.
        const bool targets_found = impl.process_constraints_after_load(snapshot);
        ok = every_stored_model_read(design, snapshot_name) && targets_found;
    }
    if (normal && ok)
        impl.check_namespace_pointers();

    if (KHD_DATABASE_MODEL_UTILS::reuse_kdb_for_clone_partition())
        ok = ok && process_clone_partitions();

    if (normal && ok) {
        const bool checked = impl.check_design(snapshot, impl.m_checks_as_warnings);
        // With checks as warnings the outcome is dropped and ok keeps its value, so a failed
        // design check does not stop the load.
        if (!impl.m_checks_as_warnings)
            ok = checked;
    }

    // These three also apply to loads that are not normal. Each runs only if everything before it
    // succeeded.
    ok = ok && KHD_CHECK_DESIGN::check_for_base_assignment_changes(design);
    ok = ok && KHD_CHECK_DESIGN::check_for_pr_support(design);
    ok = ok && initialize_lregion();

    if (ok) {
        const std::string& flat_device = flat_device_name(flat.get_hdb());
        for (KHD_PARTITION& partition : design.get_partitions()) {
            HDB_NAMESPACE& ns = partition.get_hdb();
            // Writable partitions take over the flat block's device. Read-only ones are left alone
            // and must already name the same device, or the comparison below raises the internal
            // error.
            if (!hdb_namespace_is_readonly(&ns) && ns.get_chip() != nullptr)
                ns.get_chip()->set_device(flat_device);
            const HDB_CHIP* chip = ns.get_chip();
            const std::string cur_device =
                chip != nullptr && chip->get_device() != nullptr ? chip->get_device()->get_name() : "";
            if (cur_device != flat_device)
                KHD_INTERNAL_ERROR("cur_device == flat_device");
        }
        // Names the flat block already has are skipped, so two partitions that both list rom.mif
        // produce one flat entry, made from the first.
        for (KHD_PARTITION& partition : design.get_partitions())
            KHD_UTILS::copy_mif_hex_file_asgns_to_flat(flat.get_hdb(), partition.get_hdb());
    }

    // A failed normal load leaves here, before anything is merged. Other types carry on to the
    // common exit further down, where ok is tested again.
    if (normal) {
        if (!ok)
            return false;
        impl.set_current_snapshot(snapshot, false, settings.keep_stale_snapshots);
        // Partition results are merged only for snapshots later than WYSIWYG; at WYSIWYG or
        // earlier the flat block is kept as read.
        if (snapshot > KHD_SNAPSHOT::WYSIWYG)
            ok = impl.merge_split_results(snapshot);
        if (KHD_DATABASE_MODEL_UTILS::reuse_kdb_for_clone_partition()) {
            // The base port map is relocated after the merge, and only if that succeeded. The
            // clone offsets are cleared in either case, so they do not linger after a failed
            // merge.
            if (snapshot > KHD_SNAPSHOT::WYSIWYG)
                ok = ok && KHD_DATABASE_MODEL_UTILS::relocate_base_port_map(design, snapshot);
            KHD_DATABASE_MODEL_UTILS::clear_clone_offsets();
        }
    }

    if (ok) {
        KHD_DEBUG::output_partition_tree_predecessors_for_debugging(
            "khd_database_load", snapshot_name.c_str(), KDB_PATH(design.get_flat_block_vlnv()));
        if (cfg_is_on("hdb_dump_stat", false))
            KHD_DEBUG::dump_design_hdb_stat(design, "after load_design");
        if (cfg_is_on("u2b2_dump_stat", false))
            KHD_DEBUG::dump_u2b2_stat(design);
        // The root of the top partition serves as the common starting point for restoring the
        // links of every partition.
        HDB_INSTANCE_NAME* root = design.get_top_partition().get_hdb().get_root();
        for (KHD_PARTITION& partition : design.get_partitions())
            partition.get_hdb().restore_p2p_source_link(root, false);
    }

    if (normal)
        ok = ok && KHD_CHECK_DESIGN::check_database_consistency(design, snapshot);
    // Asked again because steps since the first check, such as the port map merge, also fetch
    // models. For loads that are not normal this is the only such check.
    ok = ok && every_stored_model_read(design, snapshot_name);
    if (!ok)
        return false;
    // Set last, so a load that failed earlier does not make the next call return at the m_loaded
    // test as if the design were there.
    impl.m_loaded = true;
    impl.m_current_snapshot = snapshot;
    impl.m_loaded_snapshot = snapshot;
    impl.m_load_type = load_type;
    khd_post_message(khd_msg_loaded_database(snapshot_name, gen_format_elapsed_sec(start)), nullptr);
    return true;
}

// Forces each stored model to be read through get_model. Types without a registered handler are
// skipped and do not count as failures. The loop goes on after a failure, so the others are still
// attempted, and one message is posted at the end. A state without a service has nothing to read
// and succeeds.
bool KHD_DATABASE_UTILS::IMPL::read_stored_models(KDB_STATE& state, KHD_SNAPSHOT snapshot) {
    KDB_SERVICE* service = state.get_service();
    if (service == nullptr)
        return true;
    bool read = true;
    // The headers are copied: reading a model leaves them alone, but the loop must not depend on it.
    for (const KDB_MODEL_HEADER& header : std::vector<KDB_MODEL_HEADER>(state.get_stored_headers()))
        if (service->model_type_has_registered_handler(header.get_type()) &&
            state.get_model(header.get_name(), false) == nullptr)
            read = false;
    if (!read) {
        khd_debug_printf(2, "A stored model of %s could not be read", state.get_path().as_string().c_str());
        khd_post_message(khd_msg_cannot_load_database(snapshot.to_string()), nullptr);
    }
    return read;
}

// Prepares what the partition tree load relies on: the chip entry, the user family, the device
// databases and the BCM. The order matters, since the chip entry must refer to its chip before it
// is handed to try_load_ddb.
bool KHD_DATABASE_UTILS::IMPL::load_device_data(KHD_SNAPSHOT snapshot) {
    KHD_STATE& flat = m_khd_design.get_flat();
    const std::string snapshot_name = snapshot.to_string();
    if (!flat.has_chip_db()) {
        khd_debug_printf(2, "Couldn't load chip db from flat block in %s snapshot", snapshot_name.c_str());
        // The error depends on the stage: a missing chip database from FINALIZED onwards gets the
        // general load error, an earlier snapshot the intermediate one.
        if (snapshot >= KHD_SNAPSHOT::FINALIZED)
            khd_post_error_or_warning(khd_msg_cannot_load_database(snapshot_name), false);
        else
            khd_post_error_or_warning(khd_msg_cannot_load_intermediate_database(snapshot_name), false);
        return false;
    }
    CDB_CHIP_DB_ENTRY* chip = &flat.get_chip_db();
    // The stored entry keeps only its chip's name: it refers to the flat namespace's chip again, whose
    // device names the part.
    if (chip->get_chip() == nullptr)
        chip->set_chip(flat.get_hdb().get_chip());
    set_user_family_from_chip_db();
    // load_design sets this flag for a normal load before calling here, so finding it unset means
    // that this was reached by some other path.
    if (!m_side_effects_allowed)
        KHD_INTERNAL_ERROR("side_effects == LOAD_SIDE_EFFECTS::ALLOWED");
    try_load_ddb(chip);

    const bool bak = flat.get_kdb_state()->get_compatible();
    if (bak)
        KHD_UTILS::load_place_and_route_ddb();
    using KHD_DATABASE_MODEL_UTILS::FLAT_BCM;
    // The BCM must exist only if this snapshot is one that stores it and the compatible flag is
    // off; its absence is then a user-visible error. In all other cases it is optional, so a false
    // result can only be an internal error.
    if (KHD_DATABASE_MODEL_UTILS::khd_will_load_and_save_dbcm_configurations(snapshot) && !bak) {
        khd_debug_printf(2, "Loading DBCM because the snapshot is %s and BAK is off", snapshot_name.c_str());
        if (!KHD_DATABASE_MODEL_UTILS::flat_load_bcm(m_khd_design, FLAT_BCM::MUST_EXIST)) {
            khd_debug_printf(2, "Failed DBCM load - issuing error and exiting");
            khd_post_error_or_warning(khd_msg_cannot_load_database(snapshot_name), false);
            return false;
        }
    } else if (!KHD_DATABASE_MODEL_UTILS::flat_load_bcm(m_khd_design, FLAT_BCM::DOES_NOT_HAVE_TO_EXIST)) {
        KHD_INTERNAL_ERROR(
            "KHD_DATABASE_MODEL_UTILS::flat_load_bcm( m_impl->m_khd_design, "
            "KHD_DATABASE_MODEL_UTILS::FLAT_BCM::DOES_NOT_HAVE_TO_EXIST)");
    }
    return true;
}

// Instance names must point back to their owning namespace, which is checked unconditionally. The
// option pointer check is on by default and can be turned off by INI.
void KHD_DATABASE_UTILS::IMPL::check_namespace_pointers() {
    if (!KHD_CHECK_DESIGN::check_inames_back_pointer_to_namespace(m_khd_design))
        KHD_INTERNAL_ERROR(
            "There is at least one HDB_INSTANCE_NAME that is not pointing back to its owning HDB_NAMESPACE.");
    if (!cfg_is_on("khd_check_dirty_hdb_option_pointer", true))
        return;
    // Every namespace is checked so that the debug lines name all foreign options.
    bool clean = check_no_dirty_hdb_option_pointers(m_khd_design.get_flat().get_hdb(), nullptr);
    // The call stands to the left of && so that short-circuiting cannot skip it once clean is
    // false.
    for (const KHD_PARTITION& partition : m_khd_design.get_partitions())
        clean = check_no_dirty_hdb_option_pointers(partition.get_hdb(), &partition) && clean;
    if (!clean)
        KHD_INTERNAL_ERROR("no_dirty_hdb_option_pointer");
}

// Runs the two merges side by side. Only the half on the calling thread writes ok, and it is read
// after the wait, so it needs no lock. The lambdas capture locals by reference, which holds
// because the wait ends before they go out of scope.
bool KHD_DATABASE_UTILS::IMPL::merge_split_results(KHD_SNAPSHOT snapshot) {
    KHD_DESIGN& design = m_khd_design;
    bool ok = true;
    // Port maps on a task, routing and tiles on this thread. The group carries an exception of
    // either side to the wait, which throws it again; the caller's lock guard then frees the mutex.
    tbb::task_group_context context;
    tbb::task_group group(context);
    group.run([&] {
        // With dumps one partition after the other, else all at once.
        std::vector<const U2B2_PORT_MAP_DB*> sources;
        for (KHD_PARTITION& partition : design.get_partitions()) {
            KDB_MODEL* model = partition.get_state(KHD_PARTITION::s_unspecified)
                                   .get_kdb_state()
                                   ->get_model(U2B2_MAPPING_MODEL::s_model_type_string);
            // A partition without a port map model, or with a model of another type under that
            // name, is passed over. After this test the cast is expected to succeed, hence the
            // assertion.
            if (model == nullptr || model->get_type() != U2B2_MAPPING_MODEL::s_model_type_string)
                continue;
            auto* port_maps = dynamic_cast<U2B2_MAPPING_MODEL*>(model);
            KHD_ASSERT(port_maps);
            if (m_full_debug)
                KHD_DATABASE_MODEL_UTILS::merge_u2b2_port_map(partition, *port_maps, snapshot, true);
            else
                sources.push_back(&port_maps->get_port_map_db());
        }
        // With full debug each partition was already merged in the loop and this list is empty;
        // otherwise it holds pointers into the partitions' models, which must stay loaded until
        // the merge returns.
        KHD_DATABASE_MODEL_UTILS::merge_u2b2_port_maps(sources);
    });
    group.run_and_wait([&] {
        // The tile merge follows the network merge on the same thread and is skipped if that
        // failed.
        ok = KHD_DATABASE_UTILS::merge_re_networks(design, snapshot, m_full_debug);
        if (ok)
            KHD_DATABASE_UTILS::merge_all_hslp_tile_info(design, snapshot);
    });
    return ok;
}
