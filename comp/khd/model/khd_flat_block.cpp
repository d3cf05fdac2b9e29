// Loading and saving the design's flat block, and exporting it next to an exported design.
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dev.h"
#include "devstore_dstr.h"
#include "khd_assert.h"
#include "khd_cli_impl.h"
#include "khd_concurrent_analysis_sys.h"
#include "khd_constraints_sys.h"
#include "khd_database_model_utils_sys.h"
#include "khd_design_impl.h"
#include "khd_kdb_pdb_model_sys.h"
#include "khd_msg.h"
#include "khd_partition_kinds_sys.h"
#include "khd_root_sys.h"
#include "khd_sdc_dir_model_utils_sys.h"
#include "khd_utils_sys.h"
#include "store_acf.h"
#include "store_cdb_constraints.h"
#include "store_hdb.h"
#include "store_idb.h"
#include "store_rdb.h"

namespace {

constexpr DEV_FAMILY_ENUM k_default_family = static_cast<DEV_FAMILY_ENUM>(50);
const char* const k_config_model = "config";

// Takes over the message, so callers must pass one allocated with new and not touch it afterwards.
void khd_post_and_delete(MSG_POST* message) {
    message->post();
    delete message;
}

}  // namespace

KDB_PATH KHD_DESIGN::get_flat_block_full_path(const std::string& snapshot_name) {
    KDB_SERVICE* kdb = KHD_ROOT::get().get_kdb_service();
    KHD_ASSERT(kdb);
    KDB_PATH path(kdb->get_flat_block_vlnv(KHD_ROOT::get().get_revision_name()));
    path.set_snapshot(snapshot_name);
    kdb->complete_path(path, 5);
    return path;
}

// The state taken is the requested snapshot's, else the first later one that may be reused.
bool KHD_DESIGN_IMPL::find_stored_flat_state(const std::string& snapshot_name, KDB_PATH& path) {
    KDB_SERVICE* kdb = get_kdb_service();
    path = get_flat_block_full_path(snapshot_name);
    const KHD_SNAPSHOT requested = khd_snapshot_from_string(snapshot_name);
    // Earlier snapshots are never considered. If index 3 is requested, a state at 3 is taken as it
    // is; if there is none, a state at 4 needs its reuse flag set, else 5 is tried. Each pass
    // overwrites path, so callers can rely on it only when the result is true.
    for (int index = requested.get_index(); index <= KHD_SNAPSHOT::FINALIZED; ++index) {
        const KHD_SNAPSHOT snapshot(static_cast<KHD_SNAPSHOT::ENUM>(index));
        path.set_snapshot(snapshot.to_string());
        // Cleared on each pass so that an iteration belonging to the previous snapshot is not
        // carried into this one's path.
        path.set_iteration_str("");
        kdb->complete_path(path, 5);
        if (!kdb->state_exists(path))
            continue;
        // This copy serves only to read the reuse flag; load_stored_flat_block loads the state
        // that is kept.
        KDB_BASIC_STATE scratch(path);
        scratch.load(kdb, path, true, nullptr);
        if (index == requested.get_index() || scratch.get_reuse())
            return true;
        // Reached when a finalized state exists but is not reusable and an earlier snapshot was
        // requested. A request for SYNTHESIZED or a later snapshot gets a second, more specific
        // message; an unknown name or an earlier one gets just the general message.
        if (index == KHD_SNAPSHOT::FINALIZED) {
            khd_post_and_delete(khd_msg_existing_compiled_db_not_for_recompile());
            const std::optional<KHD_SNAPSHOT> known = khd_parse_snapshot_name(snapshot_name);
            if (known && *known > KHD_SNAPSHOT::SYNTHESIZED)
                khd_post_and_delete(khd_msg_earlier_fitter_stage_db_required(snapshot_name));
            else if (known && *known == KHD_SNAPSHOT::SYNTHESIZED)
                khd_post_and_delete(khd_msg_synthesized_db_required(snapshot_name));
        }
    }
    return false;
}

bool KHD_DESIGN_IMPL::load_stored_flat_block(const std::string& snapshot_name, KDB_PATH& path) {
    GEN_PROFILER profiler("KHD", "KHD_DESIGN_IMPL::load_flat_block", "Databases");
    if (!find_stored_flat_state(snapshot_name, path))
        return false;
    if (!m_flat_state.get_kdb_state()->load(get_kdb_service(), path, true, nullptr))
        return false;
    // Set only after the load has succeeded, because save_flat_block builds its path from it. The
    // snapshot in path may be later than the one requested.
    m_flat_block_vlnv = path.get_vlnv();
    return true;
}

bool KHD_DESIGN_IMPL::create_flat_block_from_settings(const std::string& snapshot_name, KDB_PATH& path) {
    msg_local_vdebug("KHD", 2, "Creating HDB model from ksf");
    const std::string& revision = KHD_ROOT::get().get_revision_name();
    const KDB_VLNV vlnv = get_kdb_service()->get_flat_block_vlnv(revision);
    HDB_MODEL* hdb_model =
        HDB_CAP_ASSIGNMENT_MAKER::create_hdb_from_acf(vlnv, snapshot_name, ACF_FILE_CATEGORY_ALL);
    if (hdb_model == nullptr) {
        khd_post_and_delete(khd_msg_cannot_load_ksf(revision));
        return false;
    }
    path = hdb_model->get_path();
    // With the model part blanked, path names the whole state and not just the HDB model;
    // load_flat_block later sets it on the KDB state.
    path.set_model("");
    {
        // The lock is held only while the digest is read from the ACF manager and handed to the
        // namespace.
        ACF_READ_LOCK_SCOPE read_lock;
        hdb_model->get_namespace()->set_all_smart_action_digest(
            ACF_MANAGER::get_acf_manager()->get_smart_action_digest());
    }
    KHD_ASSERT(hdb_model);
    m_flat_block_vlnv = hdb_model->get_path().get_vlnv();
    m_flat_state.get_kdb_state()->put_model(hdb_model);
    return true;
}

// Settles the family in the HDB before testing it: the command line beats the stored assignment,
// which beats the default. If FAMILY is unset and the command line gives two values, the default
// is written first, then replaced by the second value, and a message reports the surplus. Writing
// the choice back lets later readers of the HDB, such as get_family, see it.
bool KHD_DESIGN_IMPL::check_family() {
    HDB_NAMESPACE& ns = m_flat_state.get_hdb();
    ACF_SECTION_TYPE_ENUM section_type = ACF_SECTION_TYPE_GLOBAL;
    std::string family_text;
    if (const auto* option = HDB_DERIVED_OPTION<2>::get_single_option(ns, ACF_VARIABLE_TYPE_FAMILY, true)) {
        family_text = option->get_value();
    } else {
        family_text = dstr_get_user_string(k_default_family);
        hdb_set_assignment(&ns, &section_type, ACF_VARIABLE_TYPE_FAMILY, family_text, "");
    }
    const std::vector<std::string> families = KHD_CLI_IMPL::get_instance().get_values("family");
    if (!families.empty()) {
        family_text = families.back();
        if (families.size() > 1)
            khd_post_and_delete(khd_msg_more_than_one_famliy_on_cmd_line());
        hdb_set_assignment(&ns, &section_type, ACF_VARIABLE_TYPE_FAMILY, family_text, "");
    }
    const DEV_FAMILY_ENUM family = dstr_get_dev_family_enum_by_string(family_text);
    if (!dstr_is_valid_dev_family_enum(family) ||
        !DEV_FAMILY_MANAGER().test_trait_of(family, DEV_FAMILY_TRAIT_SUPPORTS_KHD)) {
        khd_post_and_delete(khd_msg_khd_forced_on_unsupported_family());
        return false;
    }
    return true;
}

// An empty snapshot name skips the stored databases and goes straight to the settings, so it needs
// create_from_settings. A false result does not undo earlier steps: models already put into the
// flat state stay there, as does m_flat_block_vlnv.
bool KHD_DESIGN_IMPL::load_flat_block(const std::string& snapshot_name, bool create_from_settings) {
    KDB_PATH path;
    if (snapshot_name.empty() || !load_stored_flat_block(snapshot_name, path)) {
        if (!create_from_settings) {
            khd_post_and_delete(khd_msg_cannot_load_database(snapshot_name));
            return false;
        }
        if (!create_flat_block_from_settings(snapshot_name, path))
            return false;
    }
    // A stored state can load without bringing an HDB, which the steps below depend on. The empty
    // name is ruled out because it takes the settings route, where an HDB model is put into the
    // state.
    if (!m_flat_state.has_hdb()) {
        KHD_ASSERT(!snapshot_name.empty());
        msg_local_vdebug(
            "KHD", 2,
            "Failed to load the flat block: could not load the HDB 'names' model for the '%s' snapshot.",
            snapshot_name.c_str());
        khd_post_and_delete(khd_msg_cannot_load_database(snapshot_name));
        return false;
    }
    // With this ini variable on, check_family does not run at all, so a default or command-line
    // family is not written to the HDB either.
    if (!cfg_is_on("kis_allow_all_families") && !check_family())
        return false;
    KHD_SDC_DIR_MODEL_UTILS::read_sdc_read_order(m_flat_state.get_hdb());
    create_root_partition();
    process_ini_vars();
    m_flat_state.get_kdb_state()->set_path(path);
    return true;
}

// Saves under the VLNV remembered from loading or creating the flat block, so one of those must
// have succeeded first. The snapshot name may differ from the one loaded.
bool KHD_DESIGN_IMPL::save_flat_block(const std::string& snapshot_name) {
    GEN_PROFILER profiler("KHD", "KHD_DESIGN_IMPL::save_flat_block", "Databases");
    const KHD_SNAPSHOT snapshot = khd_snapshot_from_string(snapshot_name);
    KDB_PATH path(m_flat_block_vlnv);
    path.set_snapshot(snapshot_name);
    KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_no_longer_valid(path, snapshot);

    KDB_STATE& flat_state = *m_flat_state.get_kdb_state();
    if (KDB_MODEL* model = flat_state.get_model(CDB_CONSTRAINTS_MGR::get_model_name())) {
        auto* constraints_model = model->get_type() == "constraints"
                                      ? dynamic_cast<KDB_PDB_MODEL<CDB_CONSTRAINTS_DB>*>(model)
                                      : nullptr;
        KHD_ASSERT(constraints_model);
        CDB_CONSTRAINTS_DB* db = constraints_model->get_payload();
        KHD_ASSERT(db);
        // The payload is filled from the manager first, since the translation below works on the
        // constraints held by db. Targets are translated as atoms from SYNTHESIZED on and as
        // sgates before it.
        db->set_constraints(CDB_CONSTRAINTS_MGR::get());
        if (snapshot >= KHD_SNAPSHOT::SYNTHESIZED)
            KHD_CONSTRAINTS_TOOLS::translate_atom_targets_for_serialization(db->get_constraints(), *this);
        else
            KHD_CONSTRAINTS_TOOLS::translate_sgate_targets_for_serialization(db->get_constraints(), *this);
    }
    flat_state.set_imported(false);

    KHD_ASSERT(!flat_state.models_are_owned_by_snapshot());
    KDB_MODEL* dbcm_config = nullptr;
    const bool config_taken_out =
        flat_state.get_model(k_config_model) != nullptr &&
        !KHD_DATABASE_MODEL_UTILS::khd_will_load_and_save_dbcm_configurations(snapshot);
    // The config model is left out of snapshots that do not store it. Its pointer is fetched
    // before the clear and used again after the save, so the clear must not destroy the model.
    if (config_taken_out) {
        dbcm_config = flat_state.get_model(k_config_model);
        KHD_ASSERT(flat_state.clear_models_by_filter("config"));
    }
    // The result is held back until the config model is in the state again, so a failed save
    // restores it too.
    const bool saved = flat_state.save(get_kdb_service(), path, nullptr);
    if (config_taken_out) {
        KHD_ASSERT(dbcm_config);
        flat_state.put_model(dbcm_config);
    }
    return saved;
}

// ---- export ----

namespace {

// A model that is missing or cannot be loaded is an internal error, while a failed write returns
// false and adds nothing to files. path is a copy, so blanking its model part does not affect the
// caller; idb only selects the error text.
bool export_model(KDB_SERVICE& service, KDB_PATH path, const std::string& directory, bool backup,
                  std::list<FIO_PATH>& files, const char* debug_format, bool idb) {
    if (!service.model_exists(path))
        KHD_INTERNAL_ERROR("%s", idb ? "service.model_exists(idb_path)" : "service.model_exists(rdb_path)");
    msg_local_vdebug("KHD", 2, debug_format, path.as_string().c_str());
    std::unique_ptr<KDB_MODEL> model(service.load_model(path));
    if (!model)
        KHD_INTERNAL_ERROR("%s", idb ? "kdb_idb_model" : "kdb_rdb_model");
    model->get_header().set_bak(backup);
    if (!service.write_model_to_directory(*model, directory, backup))
        return false;
    path.set_model("");
    files.push_back(FIO_PATH(directory + "/" + path.as_string()));
    return true;
}

bool export_report_model(KDB_SERVICE& service, int report_type, const std::string& directory, bool backup,
                         std::list<FIO_PATH>& files) {
    const KDB_PATH path =
        RDB_REPORT::get_kdb_path(KHD_ROOT::get().get_revision_name(), RDB_REPORT_TYPE(report_type, 0));
    return export_model(
        service, path, directory, backup, files,
        report_type == 1 ? "... Also exporting cmp report (%s)" : "... Also exporting report report (%s)",
        false);
}

}  // namespace

namespace KHD_UTILS {

// Stops at the first failure, leaving in files the entries already added. The flat block is
// written through the absolute directory, but files records the directory as it was given.
bool export_flat_block_and_reports(KHD_DESIGN& design, const std::string& directory, bool backup,
                                   std::list<FIO_PATH>& files) {
    KDB_STATE& flat_state = *design.get_flat().get_kdb_state();
    KDB_SERVICE& service = *design.get_kdb_service();
    const KDB_PATH flat_path = flat_state.get_path();
    FIO_PATH full_directory(directory);
    full_directory.become_absolute("");
    if (!flat_state.export_models(&service, flat_path, full_directory.fullpath(), backup))
        return false;
    files.push_back(FIO_PATH(directory + "/" + flat_path.as_string()));

    bool result = export_report_model(service, 1, directory, backup, files);
    const bool switch_20 = cfg_is_on(CFG_INI_VAR_ENUM(20));
    // A backup holds only the flat block and the cmp report; this report and the IDB model below
    // also need ini switch 20.
    if (result && switch_20 && !backup)
        result = export_report_model(service, 14, directory, false, files);
    if (result && switch_20 && !backup) {
        for (KDB_MODEL* model : flat_state.get_models()) {
            if (model->get_type() != IDB_MODEL::s_model_type_string)
                continue;
            result = export_model(service, model->get_path(), directory, false, files,
                                  "... Also exporting report report (%s)", true);
            break;
        }
    }
    return result;
}

bool partition_is_exportable(KHD_DESIGN& design, const KHD_PARTITION& partition) {
    // Read once per process, so a later change of the ini variable has no effect.
    static const bool show_all = cfg_is_on("export_window_show_all_sub_partitions");
    if (show_all)
        return true;
    // A partition without a parent passes only if the design has a PR or COTS partition. In a
    // design with neither, a visible child is exportable and the root is not.
    return partition.is_user_visible() &&
           (KHD_DESIGN_UTILS::has_pr_partition(design) || KHD_DESIGN_UTILS::has_cots_partition(design) ||
            partition.has_parent());
}

}  // namespace KHD_UTILS
