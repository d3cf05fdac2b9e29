// The check chains run at fixed points of the compile flow: after the partitions of a normal load are
// in memory, after synthesis, and around a fitter stage's commit.
#include "checks/khd_check_database_state.h"
#include "checks/khd_check_netlist.h"
#include "checks/khd_check_post_synthesis.h"
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_check_design_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_route_check_sys.h"
#include "khd_state_sys.h"
#include "khd_unit_test_sys.h"
#include "store_cdb_mgr.h"

namespace {

bool skip_check_design() {
    static const bool skip = cfg_is_on("khd_skip_check_design", false);
    return skip;
}

// Step 29: every PR partition is visited so that each bad one gets its messages.
bool all_pr_partitions_have_valid_options(KHD_DESIGN& design, DEV_FAMILY_ENUM family) {
    bool ok = true;
    for (const KHD_PARTITION* partition : KHD_DESIGN_UTILS::get_pr_partitions(design))
        ok = KHD_CHECK_DESIGN::has_valid_partition_options_for_pr(partition, family, false) && ok;
    return ok;
}

}  // namespace

bool KHD_DATABASE_UTILS::IMPL::check_design(const KHD_SNAPSHOT& snapshot, bool as_warning) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::IMPL::check_design", "Databases");
    if (skip_check_design()) {
        khd_debug_printf(2, "!!KHD_SKIP_CHECK_DESIGN: all checks skipped!");
        return true;
    }
    KHD_DESIGN& design = m_khd_design;
    const bool unit_test = KHD_UNIT_TEST::unit_test();
    if (!unit_test && !KHD_CHECK_DESIGN::check_netlists_linked_properly(design))
        MSG_INTERNAL_ERROR::report("Netlists not linked properly!", "KHD", khd_unit_path, __LINE__);

    KHD_STATE& flat = design.get_flat();
    CDB_CHIP_DB_ENTRY* chip = flat.has_chip_db() ? &flat.get_chip_db() : nullptr;

    // Steps 6 and 7 are one gate; without a chip entry there is no base family for the feature rule.
    if (cfg_is_on("khd_check_disabled_feature_for_vt", false) && chip != nullptr &&
        !KHD_CHECK_DESIGN::check_disabled_feature_for_vt(design, chip->get_base_family_enum()))
        return false;
    if (chip != nullptr && !unit_test && !KHD_CHECK_DESIGN::check_project_enables_pr_pof_id(design, false))
        return false;
    for (const KHD_PARTITION& partition : design.get_partitions())
        if (!KHD_CHECK_DESIGN::check_device_of_partition_snapshot(design, partition))
            return false;

    bool ok =
        KHD_CHECK_DESIGN::check_for_prohibited_recompile_of_imported_final(design, snapshot, as_warning) &&
        KHD_CHECK_DESIGN::check_for_wire_loopback(design.get_top_partition(), as_warning) &&
        KHD_CHECK_DESIGN::check_preserved_partition_not_postfit_tapped(design, as_warning) &&
        check_for_bad_preserve_or_kdb_file_partition_directives(snapshot, as_warning) &&
        (!cfg_is_on("khd_inherit_preservation", true) ||
         KHD_CHECK_DESIGN::check_for_preserved_snapshot_order(design, snapshot, as_warning)) &&
        KHD_CHECK_DESIGN::check_for_bad_region_assignments(design, as_warning) &&
        check_for_dangling_ports(design, chip, snapshot, as_warning) &&
        KHD_CHECK_DESIGN::check_for_valid_pr_partitions(design, as_warning) &&
        KHD_CHECK_DESIGN::check_no_reserved_core_and_pr_partition(design) &&
        KHD_CHECK_DESIGN::check_pr_reserved_core_periphery_ip(design, as_warning) &&
        KHD_CHECK_DESIGN::check_pr_device_support(design, chip, as_warning);
    if (!ok)
        return false;
    KHD_CHECK_DESIGN::check_for_multiple_pr_partitions(snapshot, design);
    KHD_CHECK_DESIGN::check_power_up_level_in_pr_partitions(design);
    ok = KHD_CHECK_DESIGN::check_partition_names_are_valid(design, as_warning) &&
         check_for_atom_location_conflicts(design, as_warning) &&
         KHD_CHECK_DESIGN::check_for_partitions_without_ports(design, as_warning) &&
         KHD_CHECK_DESIGN::check_oct_things_are_in_same_partition(design, as_warning) &&
         KHD_CHECK_DESIGN::check_for_exclusive_pr_or_cots_partitions(design);
    if (!ok)
        return false;
    KHD_CHECK_DESIGN::check_hdb_cache_models_are_white_listed(design);
    ok = KHD_CHECK_DESIGN::check_no_split_partition_bidirs(design, as_warning) &&
         all_pr_partitions_have_valid_options(design, m_user_family) &&
         KHD_CHECK_DESIGN::check_preserve_pr_in_pr_base(design);
    if (!ok)
        return false;
    KHD_CHECK_DESIGN::check_for_dangling_pr_input_ports(design);
    return true;
}

bool KHD_DATABASE_UTILS::check_design(const KHD_SNAPSHOT& snapshot) {
    if (m_impl->refuse_after_unload("check the design"))
        return false;
    return m_impl->check_design(snapshot, false);
}

bool KHD_DATABASE_UTILS::check_inames_back_pointer_to_namespace() const {
    return KHD_CHECK_DESIGN::check_inames_back_pointer_to_namespace(m_impl->m_khd_design);
}

bool KHD_CHECK_DESIGN::syn_post_uniquify_design_check(KHD_DESIGN& design, DEV_FAMILY_ENUM family) {
    bool ok =
        (!cfg_is_on("khd_check_disabled_feature_for_vt", false) ||
         check_disabled_feature_for_vt(design, family)) &&
        check_no_reserved_core_and_pr_partition(design) &&
        KHD_UTILS::check_user_partitions_supported(design, family) &&
        run_pr_revision_type_checks_before_syn(design, family) &&
        require_entity_rebinding_for_pr_and_periphery_reuse(design, family) && check_for_pr_support(design) &&
        KHD_UTILS::check_root_kdb_file_partition_has_user_partition(design) &&
        check_pr_partitions_are_valid(design) && check_partition_type_against_imported_kdb(design, true);
    validate_assignments_owned_by_upper_partition(design);
    warn_if_pr_partition_firmware_count_exceeded(design, family);

    HDB_NAMESPACE* ns = &design.get_top_partition().get_state(KHD_PARTITION::s_unspecified).get_hdb();
    if (ok && cfg_is_on("khd_enable_ips_in_same_partition_check", false))
        ok = check_ip_things_are_in_same_partition(ns);
    if (!ok)
        return false;
    if (cfg_is_on("khd_disable_ips_in_root_partition_check", true) &&
        !check_ip_things_are_in_root_partition(ns))
        return false;
    if (!check_entity_rebind_correctly_applied(design))
        MSG_INTERNAL_ERROR::report("Entity rebind not correctly applied", "KHD", khd_unit_path, __LINE__);
    return check_preserve_pr_in_pr_base(design);
}

bool KHD_CHECK_DESIGN::fit_pre_commit_design_check(const KHD_DESIGN& design, KHD_SNAPSHOT snapshot) {
    KHD_DATABASE_UTILS::IMPL::check_snapshot_has_complete_routing(design, snapshot);
    // The black-list rule only reads the design.
    return check_no_blacklisted_gids(const_cast<KHD_DESIGN&>(design), snapshot);
}

bool KHD_CHECK_DESIGN::fit_post_commit_design_check(const KHD_DESIGN& design, KHD_SNAPSHOT snapshot) {
    const KHD_STATE& flat = design.get_flat();
    const CDB_CHIP_DB_ENTRY* chip = flat.has_chip_db() ? &flat.get_chip_db() : nullptr;
    KHD_ROUTE_CHECK::validate_split_route(design, snapshot);
    if (!check_for_hslp_settings(design, chip, snapshot))
        return false;
    check_no_tied_off_port_iterms(design, false);
    if (!cfg_is_on("check_for_no_vepi_reg_connections", true))
        return true;
    return check_for_no_vepi_reg_connections(design, chip, snapshot, false);
}

bool KHD_CHECK_DESIGN::fit_post_reread_assignments_checks(const KHD_DESIGN& design) {
    return check_route_region_splits_dsp_column(design);
}
