// The INI variables that settings values imply.
#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_verno.h"
#include "kcu_assert.h"
#include "kcu_implied_settings.h"
#include "store_hdb.h"

namespace {

// The enumerator value is the index into the three-element list arrays: SW rows go to lists[0],
// INT rows to lists[1] and TXT rows to lists[2]. It also fixes the order in which rows are
// applied, switches first and texts last. A new kind needs wider arrays in add, build_lists and
// kcu_process_implied_ini_settings, and its own case in set_ini.
enum INI_KIND : uint8_t { SW, INT, TXT };

// When a row is in force: always; while route-emulation flow is not disabled; for base family 50;
// once per timing-first optimisation mode (for every family, for families other than 50, for family
// 28); on release-branch builds.
enum INI_CONDITION : uint8_t {
    // The condition only decides whether a row is put on a list. Even an ALWAYS row takes effect
    // only if its variable has the row's text and the INI variable has no value yet.
    ALWAYS,
    // This state comes from an INI variable, not from the settings section or the family, so it
    // can differ between two runs for the same family.
    EMULATION_FLOW,
    FAMILY_50,
    // This and the next two are mode rows, repeated for each entry of k_timing_first_modes. A
    // further mode condition needs a place in the inner test of build_lists, or its rows never
    // reach a list, and in is_mode_row, so that such a row can start the expansion.
    MODE_NOT_FAMILY_50,
    MODE_ANY_FAMILY,
    MODE_FAMILY_28,
    // Independent of the family. The two rows that use it both turn u2b2_run_post_fit_checks off,
    // one for variable 1176 and one for variable 332.
    RELEASE_BRANCH,
};

// When settings variable `variable` has the text `value` (mode rows: the mode's user text), INI
// variable `ini_name` takes the switch or integer `number` or the text `text`.
struct INI_ROW {
    // Picks the list the row is put on and tells set_ini whether to read number or text.
    INI_KIND kind;
    INI_CONDITION condition;
    // A plain number, so that the table can be written with literals; add casts it to
    // ACF_VARIABLE_TYPE_ENUM.
    int variable;
    // Null in mode rows, where build_lists supplies the mode's text instead. Other rows need a
    // non-null text, because it is converted to std::string, which must not be built from a null
    // pointer.
    const char* value;
    // A name may appear in several rows, even with opposite values. The rows are not merged: the
    // first one that matches in list order sets the name, and later ones find it set and are
    // skipped. Moving a row can therefore change the result.
    const char* ini_name;
    // For SW rows 0 means off and anything else on; for INT rows it is the value itself. TXT rows
    // hold a 0 that is not read.
    int number;
    // Read for TXT rows only, and null in the others. Numbers such as "1.07" are kept as text so
    // that they are passed on exactly as written.
    const char* text;
};

// Base rows by kind, then the conditional groups in the order they are appended.
constexpr INI_ROW k_ini_rows[] = {
    {SW, ALWAYS, 1176, "ON", "kis_ignore_outdated_ips", 1, nullptr},
    {SW, ALWAYS, 1176, "ON", "kis_skip_dump_netlist_for_rtlv", 1, nullptr},
    {SW, ALWAYS, 1176, "ON", "fitter_rams_make_lutram_look_bad", 1, nullptr},
    {SW, ALWAYS, 1176, "ON", "apl_set_omp_threads_to_apl_threads", 1, nullptr},
    {SW, ALWAYS, 1176, "ON", "vpr_anneal_clustering", 0, nullptr},
    {SW, ALWAYS, 1176, "ON", "apl_dp", 0, nullptr},
    {SW, ALWAYS, 842, "AGGRESSIVE", "fit_allow_non_arith_leim_sharing", 1, nullptr},
    {SW, ALWAYS, 842, "HIGH", "lsc_start_with_aggressive_packing", 1, nullptr},
    {SW, ALWAYS, 842, "HIGH", "lsc_disable_feasibility_check", 1, nullptr},
    {SW, ALWAYS, 1176, "ON", "rtm_disable_racad_timing", 1, nullptr},
    {SW, ALWAYS, 1176, "ON", "vpr_run_prog_clk_skew_optimization", 0, nullptr},
    {SW, ALWAYS, 1176, "ON", "fdrgn_finalize_create_sta_reports", 1, nullptr},
    {SW, ALWAYS, 1177, "ON", "vpr_placement_effort_targets_all_edges", 1, nullptr},
    {SW, ALWAYS, 334, "ON", "sutil_disable_ssc", 1, nullptr},
    {SW, ALWAYS, 334, "ON", "sutil_ssc_protect_synchronizers", 0, nullptr},
    {SW, ALWAYS, 334, "ON", "kis_ignore_outdated_ips", 1, nullptr},
    {SW, ALWAYS, 334, "ON", "kis_skip_dump_netlist_for_rtlv", 1, nullptr},
    {SW, ALWAYS, 334, "ON", "apl_ble_use_place_subsystem_global_placer", 0, nullptr},
    {SW, ALWAYS, 334, "ON", "ble_place_enable_timing", 0, nullptr},
    {SW, ALWAYS, 334, "ON", "cbe_place_enable_timing", 0, nullptr},
    {SW, ALWAYS, 334, "ON", "apl_set_omp_threads_to_apl_threads", 1, nullptr},
    {SW, ALWAYS, 334, "ON", "apl_dp", 0, nullptr},
    {SW, ALWAYS, 334, "ON", "apl_lsc_detect_edge_labs", 1, nullptr},
    {SW, ALWAYS, 334, "ON", "lsc_dont_mix_locked_edge_lab_with_global_datain_blocks", 1, nullptr},
    {SW, ALWAYS, 334, "ON", "vpr_run_prog_clk_skew_optimization", 0, nullptr},
    {SW, ALWAYS, 334, "ON", "dap_lock_rams_in_quenching", 1, nullptr},
    {SW, ALWAYS, 334, "ON", "dap_lock_dsps_in_quenching", 1, nullptr},
    {SW, ALWAYS, 334, "ON", "rtm_disable_racad_timing", 1, nullptr},
    {SW, ALWAYS, 334, "ON", "flow_skip_retime_stage", 1, nullptr},
    {SW, ALWAYS, 334, "ON", "vpr_route_hold_free_base_router", 1, nullptr},
    {SW, ALWAYS, 334, "ON", "fdrgn_finalize_spar_flow", 0, nullptr},
    {SW, ALWAYS, 333, "ON", "u2b2_bk_lutram_set_emulation_attribute", 1, nullptr},
    {SW, ALWAYS, 333, "ON", "disable_rowclk0_routing", 1, nullptr},
    {SW, ALWAYS, 333, "ON", "legality_check_for_asic_prototype", 1, nullptr},
    {SW, ALWAYS, 333, "ON", "bsyn_regpack", 0, nullptr},
    {SW, ALWAYS, 333, "ON", "fsac_ff_enable_ram_register_packing", 0, nullptr},
    {SW, ALWAYS, 333, "ON", "fsac_ff_enable_mac_register_packing", 0, nullptr},
    {SW, ALWAYS, 333, "ON", "fitter_rams_make_lutram_look_bad", 1, nullptr},
    {SW, ALWAYS, 333, "ON", "cclk_disable_highest_sclk", 1, nullptr},
    {SW, ALWAYS, 333, "ON", "lchip_readback_clock_on_rowclk0", 1, nullptr},
    {SW, ALWAYS, 333, "ON", "route_vepi_force_vepi_to_leim", 1, nullptr},
    {SW, ALWAYS, 333, "ON", "vpr_limit_parcel_num_to_thread_num", 1, nullptr},
    {SW, ALWAYS, 333, "ON", "fdrgn_disable_optimal_borrow", 1, nullptr},
    {SW, ALWAYS, 333, "ON", "sta_use_dynamic_borrowing", 1, nullptr},
    {SW, ALWAYS, 333, "ON", "vpr_unload_before_post_route", 1, nullptr},
    {SW, ALWAYS, 337, "ON", "u2b2_bk_lutram_set_emulation_attribute", 1, nullptr},
    {SW, ALWAYS, 337, "ON", "disable_rowclk0_routing", 1, nullptr},
    {SW, ALWAYS, 337, "ON", "legality_check_for_asic_prototype", 1, nullptr},
    {SW, ALWAYS, 337, "ON", "bsyn_regpack", 0, nullptr},
    {SW, ALWAYS, 337, "ON", "fsac_ff_enable_ram_register_packing", 0, nullptr},
    {SW, ALWAYS, 337, "ON", "fsac_ff_enable_mac_register_packing", 0, nullptr},
    {SW, ALWAYS, 337, "ON", "fitter_rams_make_lutram_look_bad", 1, nullptr},
    {SW, ALWAYS, 337, "ON", "cclk_disable_highest_sclk", 1, nullptr},
    {SW, ALWAYS, 337, "ON", "lchip_readback_clock_on_rowclk0", 1, nullptr},
    {SW, ALWAYS, 337, "ON", "route_vepi_force_vepi_to_leim", 1, nullptr},
    {SW, ALWAYS, 337, "ON", "fdrgn_disable_optimal_borrow", 1, nullptr},
    {SW, ALWAYS, 337, "ON", "sta_use_dynamic_borrowing", 1, nullptr},
    {SW, ALWAYS, 337, "ON", "vpr_unload_before_post_route", 1, nullptr},
    {SW, ALWAYS, 339, "QOR", "bsyn_no_op", 1, nullptr},
    {SW, ALWAYS, 339, "QOR", "apl_disable_timing", 1, nullptr},
    {SW, ALWAYS, 339, "QOR", "disable_dap_ble_ta_at_end_of_temperature", 1, nullptr},
    {SW, ALWAYS, 339, "QOR", "disable_dap_ble_other_ta", 1, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "apl_disable_timing", 1, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "ble_place_enable_timing", 0, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "bsyn_no_op", 1, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "bsyn_post_route_vepi", 0, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "bsyn_post_route_in_finalize", 0, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "bsyn_regpack", 0, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "bsyn_run_post_ble", 0, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "bsyn_run_post_quench", 0, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "bsyn_run_post_route", 0, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "bsyn_run_pre_apl", 0, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "cbe_place_enable_timing", 0, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "dap_ble_disable_alm_optimization", 1, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "dap_cbe_routability_moves_only", 1, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "dap_lock_dsps_in_quenching", 1, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "dap_lock_rams_in_quenching", 1, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "dap_no_timing_moves", 1, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "early_retiming_in_plan", 0, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "fdrgn_disable_optimal_borrow", 1, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "fdrgn_enable_all_prefit_ops", 0, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "fdrgn_enable_regpack", 0, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "fdrgn_finalize_create_sta_reports", 0, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "fdrgn_finalize_spar_flow", 1, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "fdrgn_perform_vt_ram_power_opt", 0, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "fit_finalize_runs_parasitics_hold_fixing", 0, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "flow_skip_retime_stage", 1, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "fsac_ff_regpack_skip_timing_analysis", 1, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "lsc_disable_timing", 1, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "korvane_advanced_congestion_optimization", 1, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "rtm_disable_racad_timing", 1, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "skip_dap_ble_placement", 1, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "vpr_route_hold_free_base_router", 1, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "vpr_use_timing_tamer", 0, nullptr},
    {SW, ALWAYS, 339, "Hold Only", "vpr_use_wirelength_place_dap", 1, nullptr},
    {SW, ALWAYS, 1178, "OPTIMIZED EFFORT", "apl_dp", 1, nullptr},
    {SW, ALWAYS, 1178, "OPTIMIZE FOR HIGH UTILIZATION", "lsc_process_lutram_region_first", 1, nullptr},
    {INT, ALWAYS, 1177, "ON", "lblk_num_lab_lines", 48, nullptr},
    {INT, ALWAYS, 1177, "ON", "vpr_cl_input_overuse_threshold", 25, nullptr},
    {INT, ALWAYS, 1178, "HIGH EFFORT", "apl_effort_multiplier", 120, nullptr},
    {INT, ALWAYS, 1178, "HIGH EFFORT", "apl_ble_timing_wt_update_frequency", 2, nullptr},
    {INT, ALWAYS, 1178, "HIGH EFFORT", "apl_cbe_timing_wt_update_frequency", 2, nullptr},
    {INT, ALWAYS, 1178, "HIGH EFFORT", "apl_sr_barrier", 50, nullptr},
    {INT, ALWAYS, 1178, "HIGH EFFORT", "apl_timing_min_crit_weight", 40, nullptr},
    {INT, ALWAYS, 1178, "HIGH EFFORT", "apl_timing_weight_norm", 300, nullptr},
    {INT, ALWAYS, 1178, "HIGH EFFORT", "lsc_timing_gain_weight", 150, nullptr},
    {INT, ALWAYS, 1178, "HIGH EFFORT", "lsc_timing_change_penalty", 100, nullptr},
    {INT, ALWAYS, 1178, "HIGH EFFORT", "lsc_path_based_weight_factor", 75000, nullptr},
    {INT, ALWAYS, 1178, "MAXIMUM EFFORT", "apl_effort_multiplier", 140, nullptr},
    {INT, ALWAYS, 1178, "MAXIMUM EFFORT", "apl_ble_timing_wt_update_frequency", 2, nullptr},
    {INT, ALWAYS, 1178, "MAXIMUM EFFORT", "apl_cbe_timing_wt_update_frequency", 2, nullptr},
    {INT, ALWAYS, 1178, "MAXIMUM EFFORT", "apl_sr_barrier", 50, nullptr},
    {INT, ALWAYS, 1178, "MAXIMUM EFFORT", "apl_timing_min_crit_weight", 50, nullptr},
    {INT, ALWAYS, 1178, "MAXIMUM EFFORT", "apl_timing_weight_norm", 350, nullptr},
    {INT, ALWAYS, 1178, "MAXIMUM EFFORT", "lsc_timing_gain_weight", 200, nullptr},
    {INT, ALWAYS, 1178, "MAXIMUM EFFORT", "lsc_timing_change_penalty", 120, nullptr},
    {INT, ALWAYS, 1178, "MAXIMUM EFFORT", "lsc_path_based_weight_factor", 90000, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_max_net_fanout_threshold", 50, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_iter1_distance_threshold", 3, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_iter2_distance_threshold", 4, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_iter3_distance_threshold", 6, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_iter4_distance_threshold", 6, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_iter5_distance_threshold", 8, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_distance_threshold", 8, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_cluster_max_spread", 600, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_iter1_cluster_max_spread", 300, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_iter2_cluster_max_spread", 400, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_iter3_cluster_max_spread", 600, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_iter4_cluster_max_spread", 600, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_inclusion_incr_factor", 200, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_bfc_area_limit_for_new_edges", 20, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_bfc_max_new_edges_per_node", 80, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_net_sharing_weight", 20000, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_timing_gain_weight", 10, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_hpwl_gain_weight", 80, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_hpwl_penalty_weight", 170, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_timing_change_penalty", 20, nullptr},
    {INT, ALWAYS, 841, "ON", "lsc_path_based_weight_factor", 20000, nullptr},
    {INT, ALWAYS, 333, "ON", "lblk_max_global_non_clock_non_aclear", 2, nullptr},
    {INT, ALWAYS, 337, "ON", "lblk_max_global_non_clock_non_aclear", 2, nullptr},
    {INT, ALWAYS, 842, "HIGH", "lsc_total_available_lab_ratio", 100000, nullptr},
    {INT, ALWAYS, 842, "AGGRESSIVE", "lsc_total_available_lab_ratio", 100000, nullptr},
    {INT, ALWAYS, 842, "AGGRESSIVE", "lsc_min_number_of_runs", 9, nullptr},
    {INT, ALWAYS, 339, "QOR", "apl_effort_multiplier", 50, nullptr},
    {INT, ALWAYS, 339, "Hold Only", "apl_ble_effort_multiplier", 70, nullptr},
    {INT, ALWAYS, 339, "Hold Only", "apl_cbe_effort_multiplier", 100, nullptr},
    {INT, ALWAYS, 339, "Hold Only", "apl_effort_multiplier", 10, nullptr},
    {INT, ALWAYS, 821, "EXTRA EFFORT", "lsc_min_number_of_runs", 9, nullptr},
    {TXT, ALWAYS, 1177, "ON", "gr_pres_fac_base", 0, "1.07"},
    {TXT, ALWAYS, 1177, "ON", "gr_target_maximum_utilization", 0, "1.00"},
    {TXT, ALWAYS, 339, "Hold Only", "vpr_pres_fac_mult", 0, "100.0"},
    {SW, EMULATION_FLOW, 334, "ON", "apl_grid_spread_use_aggr_ovg_redn", 1, nullptr},
    {SW, EMULATION_FLOW, 334, "ON", "apl_ble_disable_optimize_clock_nets", 1, nullptr},
    {SW, EMULATION_FLOW, 334, "ON", "apl_do_early_congestion_bloating", 1, nullptr},
    {SW, EMULATION_FLOW, 334, "ON", "apl_do_aggressive_bloating", 1, nullptr},
    {SW, EMULATION_FLOW, 334, "ON", "apl_lsc_emulation_flow", 1, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "apl_cbe_max_bloat_factor", 40, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "apl_lab_pin_normalizing_factor", 60, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "apl_spread_sigma_factor", 130, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "apl_spread_util_water_level", 97, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "apl_layer_spread_levels", 4, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "apl_global_net_weight", 10, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "apl_num_non_optimized_globals", 10, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "apl_high_fanout_threshold", 100, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "apl_ble_high_fanout_scaling_factor", 50, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "apl_cbe_high_fanout_scaling_factor", 10, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "apl_global_weight_enhancement", 20, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "apl_total_cong_threshold", 2, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "apl_cong_wire_bloating_weight", 250, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "apl_lab_low_util_goal", 50, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "apl_cbe_linearize_timing_weights", 500, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "apl_cbe_timing_wt_update_frequency", 7, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "lsc_max_net_fanout_threshold", 50, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "lsc_bfc_area_limit_for_new_edges", 12, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "lsc_bfc_max_new_edges_per_node", 30, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "lsc_net_sharing_weight", 20000, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "lsc_timing_gain_weight", 5, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "lsc_hpwl_gain_weight", 80, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "lsc_hpwl_penalty_weight", 170, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "lsc_timing_change_penalty", 10, nullptr},
    {INT, EMULATION_FLOW, 334, "ON", "lsc_path_based_weight_factor", 20000, nullptr},
    {TXT, EMULATION_FLOW, 334, "ON", "apl_low_temp_hc_ar", 0, "0.0"},
    {TXT, EMULATION_FLOW, 334, "ON", "vpr_maximum_heap_ops_for_routing", 0, "6e+10"},
    {SW, FAMILY_50, 1176, "ON", "vpr_mco_fast_and_slow_cold_models", 0, nullptr},
    {SW, FAMILY_50, 1176, "ON", "disable_pda_during_routing", 1, nullptr},
    {SW, FAMILY_50, 1176, "ON", "vpr_guardband_multiplier_router_slack_allocation_stage", 1, nullptr},
    {SW, FAMILY_50, 1176, "ON", "vpr_guardband_multiplier_router_stage", 1, nullptr},
    {SW, FAMILY_50, 1176, "ON", "vpr_disable_global_router", 1, nullptr},
    {INT, FAMILY_50, 1176, "ON", "vpr_sp_clk_abs_gband_mult", 4, nullptr},
    {INT, FAMILY_50, 1176, "ON", "vpr_route_timing_tamer_max_num_convergences", 1, nullptr},
    {TXT, FAMILY_50, 1176, "ON", "vpr_sp_clk_frac_gband_mult", 0, "1.5"},
    {TXT, FAMILY_50, 1176, "ON", "vpr_sp_max_cross_clock_abs_gband_mult_float", 0, "1.5"},
    {INT, MODE_NOT_FAMILY_50, 324, nullptr, "dap_temperatures_between_timing_analyses", 2, nullptr},
    {TXT, MODE_NOT_FAMILY_50, 324, nullptr, "vpr_cbe_placement_inner_num_mult", 0, "1.2"},
    {SW, MODE_ANY_FAMILY, 324, nullptr, "vpr_dap_high_effort_delay_budgets", 1, nullptr},
    {INT, MODE_FAMILY_28, 324, nullptr, "lsc_routing_vepi_distance_threshold", 10, nullptr},
    {SW, RELEASE_BRANCH, 1176, "ON", "u2b2_run_post_fit_checks", 0, nullptr},
    {SW, RELEASE_BRANCH, 332, "ON", "u2b2_run_post_fit_checks", 0, nullptr},
};

// Values of variable 324. They are the same four modes that receive the performance rows in the
// mode table of kcu_implied_settings.cpp, so a mode added to one place may need adding to the
// other.
constexpr int k_timing_first_modes[] = {32, 33, 34, 35};

// A row that is in force, paired with the text its variable must have. One mode row yields four of
// these, one per mode, which differ only in value.
struct INI_SETTING {
    ACF_VARIABLE_TYPE_ENUM variable;
    // An owned copy, since the text of a mode row is a temporary string built inside the loop in
    // build_lists.
    std::string value;
    // Points into k_ini_rows, which has static storage, so it stays valid however the lists grow
    // or move.
    const INI_ROW* row;
};

// Mode rows need a separate path because their value is null and their text depends on the mode.
// ALWAYS, EMULATION_FLOW, FAMILY_50 and RELEASE_BRANCH rows give false.
bool is_mode_row(const INI_ROW& row) {
    return row.condition == MODE_NOT_FAMILY_50 || row.condition == MODE_ANY_FAMILY ||
           row.condition == MODE_FAMILY_28;
}

// The parameter is a reference to an array of exactly three vectors, so passing an array of
// another size does not compile.
void add(std::vector<INI_SETTING> (&lists)[3], const INI_ROW& row, std::string value) {
    // Appending keeps the table order within each kind, and that order settles which row wins when
    // two rows name the same INI variable.
    lists[row.kind].push_back({static_cast<ACF_VARIABLE_TYPE_ENUM>(row.variable), std::move(value), &row});
}

// The switch, integer and text lists in force for the family.
void build_lists(DEV_FAMILY_ENUM family, std::vector<INI_SETTING> (&lists)[3]) {
    // The INI variable is a disable switch, hence the negation. It is read once, before any row is
    // applied, so all EMULATION_FLOW rows are judged by the same answer.
    const bool emulation_flow = !cfg_is_on("disable_route_emulation_flow", false);
    const bool release = ver_is_release_branch();
    // The first mode row met expands all mode rows, and this flag makes the later ones do nothing.
    // For family 28 the four mode rows give 16 settings over the four modes; without the flag each
    // of the four would repeat the expansion, giving 64.
    bool modes_done = false;
    for (const INI_ROW& row : k_ini_rows) {
        // The expansion happens at the place of the first mode row, so the mode settings come
        // after the FAMILY_50 rows and before the RELEASE_BRANCH rows in each list.
        if (is_mode_row(row)) {
            if (modes_done)
                continue;
            modes_done = true;
            // Modes form the outer loop and rows the inner one, which keeps the settings of one
            // mode together. Family 28 gets 4 switches, 8 integers and 4 texts in total, while
            // family 50 gets only the 4 switches.
            for (int mode : k_timing_first_modes) {
                // The option is later compared as a string, so the mode number has to be turned
                // into the user text, for example 32 into whatever name the user sees for it.
                const std::string text = acf_enum_type_to_user_string(static_cast<ACF_ENUM_VALUE_ENUM>(mode));
                // Scans the whole table again from the start. It also meets the row that began the
                // expansion, which is why the outer loop does not add that row itself.
                for (const INI_ROW& r : k_ini_rows) {
                    if ((r.condition == MODE_NOT_FAMILY_50 && family != 50) ||
                        r.condition == MODE_ANY_FAMILY || (r.condition == MODE_FAMILY_28 && family == 28))
                        add(lists, r, text);
                }
            }
            continue;
        }
        // Mode rows have already left the loop, so row.value is non-null here. A row whose
        // condition fails is dropped silently; with family 28, for example, none of the FAMILY_50
        // rows reach a list, whatever variable 1176 holds.
        if (row.condition == ALWAYS || (row.condition == EMULATION_FLOW && emulation_flow) ||
            (row.condition == FAMILY_50 && family == 50) || (row.condition == RELEASE_BRANCH && release))
            add(lists, row, row.value);
    }
}

// Writes one row through the setter that fits its kind. It does not check for an existing value,
// so the caller must have made sure that the name is still unset.
void set_ini(const INI_ROW& row) {
    switch (row.kind) {
        case SW:
            // Any non-zero number turns the switch on. The row for vpr_anneal_clustering has 0 and
            // takes the other branch.
            if (row.number != 0) {
                cfg_set_on(row.ini_name);
                msg_local_vdebug("KCU", 2, "Setting INI %s to on", row.ini_name);
            } else {
                // Off is written explicitly, which is not the same as leaving the variable unset:
                // it replaces the default that a reader of the INI variable would otherwise use.
                cfg_set_off(row.ini_name);
                msg_local_vdebug("KCU", 2, "Setting INI %s to off", row.ini_name);
            }
            break;
        case INT:
            // An example is variable 1177 being ON, which leads to lblk_num_lab_lines being set to
            // 48.
            msg_local_vdebug("KCU", 2, "Setting INI %s to %d", row.ini_name, row.number);
            cfg_set_int_value(row.ini_name, row.number);
            break;
        case TXT:
            // The text goes to the setter unchanged, so "6e+10" is stored in that form and not as
            // a converted number.
            msg_local_vdebug("KCU", 2, "Setting INI %s to %s", row.ini_name, row.text);
            cfg_set_value(row.ini_name, row.text);
            break;
    }
}

}  // namespace

// Collects the rows in force, then handles switches, integers and texts in turn, setting each INI
// variable whose settings variable has the wanted text. kcu_process_implied_assignments calls it
// last, so a setting applied by an earlier step, such as 1176 ON from mode 44, can bring in rows
// here.
void kcu_process_implied_ini_settings(CMP_FACADE* facade) {
    // One list per INI_KIND, in enumerator order.
    std::vector<INI_SETTING> lists[3];
    // The lists depend only on the family, the emulation switch and the release check. The values
    // of the settings variables are not looked at until the loop below.
    build_lists(facade->get_base_family_enum(), lists);
    const HDB_NAMESPACE* section = facade->get_hdb_section();
    for (const std::vector<INI_SETTING>& list : lists) {
        // Consecutive rows of one variable share one lookup.
        const HDB_OPTION* option = nullptr;
        // This and the cached option are declared per list, so an option fetched for one kind is
        // not reused for the next, where the third argument of get_option may differ.
        ACF_VARIABLE_TYPE_ENUM looked_up = ACF_VARIABLE_TYPE_INVALID;
        // Forces a lookup for the first setting, so the result does not depend on
        // ACF_VARIABLE_TYPE_INVALID being different from every variable in the table.
        bool first = true;
        for (const INI_SETTING& setting : list) {
            // Only neighbouring rows share a lookup. The switch list starts with 1176, then 842,
            // then 1176 again, which costs three lookups. Grouping rows by variable would save
            // calls but would also change which row wins for a repeated name.
            if (first || setting.variable != looked_up) {
                // The third argument is true for text rows only. All settings of one list have the
                // same kind, so it is constant within a list and the cached option was always
                // fetched in the same way.
                option = HDB_OPTION::get_option(section, setting.variable, setting.row->kind == TXT, 4);
                looked_up = setting.variable;
                first = false;
            }
            // The null test must come first, because the second operand dereferences the option. A
            // variable without an option matches no row, not even one whose value might be its
            // default.
            if (option == nullptr ||
                gen_stricmp(option->get_string_value().c_str(), setting.value.c_str()) != 0)
                continue;
            // A value that is already there wins, whether it was given beforehand or set by an
            // earlier row. With 1176 ON and 339 at "Hold Only", fdrgn_finalize_create_sta_reports
            // is turned on by the 1176 row, and the later row that would turn it off is skipped.
            if (!cfg_get_value(setting.row->ini_name).empty())
                continue;
            // Reached only when the condition holds, the text matches and the name has no value.
            set_ini(*setting.row);
        }
    }
}
