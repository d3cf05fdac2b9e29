// The resource usage summary (panel 4): one walk over the atom netlist for every per-atom count, then
// the table's sections in their fixed order.
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core/rpt_usage_summary.h"
#include "core_cfg_ini.h"
#include "devstore_dev.h"
#include "kcl_vepi.h"
#include "khd_design_utils_sys.h"
#include "khd_root_sys.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_ktk.h"

namespace {

constexpr const char* rpt_unit_path = "comp/rpt/rpt_collector_summary_sections";

enum : int {
    ELEMENT_LOGIC_ELEMENT = 7,
    ELEMENT_LAB = 226,
    ELEMENT_REGISTER = 252,
    ELEMENT_HCELL_MACRO = 594,
};
enum : int { BASIC_INT_ALMS_PER_LAB = 24, BASIC_INT_REGISTERS_PER_ALM = 34 };
enum : int { DEVICE_TRAIT_LATCHES = 56 };

DEV_ELEMENT_ENUM element(int number) {
    return static_cast<DEV_ELEMENT_ENUM>(number);
}

int basic_int(const DEV_BASIC_INFO* info, int key) {
    int value = 0;
    return info->get_int_data(key, value) ? value : 0;
}

bool is_logic_cell(const CDB_ATOM_NODE* atom) {
    return atom->is_lcell() || atom->is_register();
}

void add_row(RDB_TABLE_OBJECT* table, RDB_TABLE_ROW* row) {
    if (row != nullptr)
        table->add_row(row);
}

RDB_TABLE_ROW* new_plain_number_row(const std::string& label, int64_t value) {
    return rpt_new_two_cell_row(label, std::to_string(value));
}

RDB_TABLE_ROW* new_count_row(const std::string& label, int value) {
    return rpt_new_count_row(label, value, 10);
}

// Capacities of an ALM-based device.
struct ALM_CAPACITY {
    int labs = 0;
    int alms = 0;
    int registers = 0;
    int half_registers = 0;
};

ALM_CAPACITY alm_capacity_of(const DEV_BASIC_INFO* info) {
    ALM_CAPACITY capacity;
    capacity.labs = CUT_RPT_UTILITY::get_dev_elements_available(element(ELEMENT_LAB));
    capacity.alms = capacity.labs * basic_int(info, BASIC_INT_ALMS_PER_LAB);
    capacity.registers = capacity.alms * basic_int(info, BASIC_INT_REGISTERS_PER_ALM);
    capacity.half_registers = capacity.registers / 2;
    return capacity;
}

// Whether the design model holds the design of the empty name without BBIC partitions.
bool design_without_bbic_partitions() {
    KHD_ROOT& root = KHD_ROOT::get();
    if (!root.has_design(""))
        return false;
    const KHD_DESIGN* design = root.get_design("");
    return design != nullptr && !KHD_UTILS::has_bbic_partitions(*design);
}

}  // namespace

std::string rpt_summary_label(int level, const std::string& text) {
    std::string label;
    for (int i = 0; i < level; ++i)
        label += RDB_TAB;
    return label + RDB_INDENT + text;
}

int rpt_get_non_global_fanout(const CDB_ATOM_OTERM* oterm, int& all) {
    int count = 0;
    bool seen = false;
    bool global = false;
    for (CDB_ATOM_ITERM* iterm = oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN); iterm != nullptr;
         iterm = iterm->get_next_fanout(CDB_TRAVERSE::FLATTEN)) {
        const CDB_ATOM_NODE* dst_node = iterm->get_atom();
        RPT_ASSERT(dst_node != 0);
        if (CUT_LCELL_UTIL::atom_is_router_created_wire(dst_node)) {
            for (auto out = dst_node->begin_oterm(); out != dst_node->end_oterm(); ++out)
                count += rpt_get_non_global_fanout(*out, all);
            seen = true;
        } else if (dst_node->is_clkbuf()) {
            ++all;
            if (CUT_CLKBUF_UTIL::does_clkbuf_use_clkselect(dst_node)) {
                ++count;
                seen = true;
                global = global || iterm->is_global();
            }
        } else {
            ++all;
            ++count;
            seen = true;
            global = global || iterm->is_global();
        }
    }
    return !seen || global ? 0 : count;
}

int rpt_get_register_count_of_atom(const CDB_ATOM_NODE* atom) {
    RPT_ASSERT(atom != NULL);
    if (atom->test_bit(CDB_ATOM_BIT_VIRTUAL_PIN))
        return 0;
    if (atom->is_io_pad())
        return CUT_ATOM_IO::get_number_of_io_registers(atom);
    return (atom->is_lcell() && atom->has_registered_oterm()) || atom->is_register() ? 1 : 0;
}

void RPT_COLLECTOR::walk_for_usage_summary(RPT_USAGE_SUMMARY_COUNTS& counts, bool estimated_clocks) const {
    for (const CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        RPT_ASSERT(atom != NULL);
        const bool wire = CUT_LCELL_UTIL::atom_is_router_created_wire(atom);
        if (!wire) {
            int destinations = 0;
            for (auto out = atom->begin_oterm(); out != atom->end_oterm(); ++out) {
                int all = 0;
                const int non_global = rpt_get_non_global_fanout(*out, all);
                destinations += all;
                if (non_global > 0 && non_global > counts.highest_non_global_fanout)
                    counts.highest_non_global_fanout = non_global;
                if (clkbuf_output_feeds_global(*out))
                    ++counts.global_signals;
            }
            if (destinations > counts.max_fanout) {
                counts.max_fanout = destinations;
                counts.max_fanout_atom = atom;
            }
        }
        ++counts.atoms;
        counts.total_fanout += static_cast<int64_t>(atom->get_number_of_fanout_nodes(CDB_TRAVERSE::FLATTEN));
        if (atom->is_io_pad())
            counts.io_registers += CUT_ATOM_IO::get_number_of_io_registers(atom);
        if (!wire && !CUT_CLKBUF_UTIL::is_pll_clock_feedback_clkbuf(atom))
            count_used_clock_regions(m_dev_device, atom, counts.clock_regions[0], counts.clock_regions[1],
                                     counts.clock_regions[2], counts.clock_regions[3],
                                     counts.clock_regions[4], estimated_clocks);
        if (atom->is_user_inserted())
            ++counts.user_inserted_cells;
        if (atom->bit_is_legal(CDB_ATOM_BIT_MULTIPLIER)) {
            counts.bit2_seen = true;
            if (atom->test_bit(CDB_ATOM_BIT_MULTIPLIER))
                ++counts.multiplier_mode_cells;
        }
        counts.registers += rpt_get_register_count_of_atom(atom);
        if (is_logic_cell(atom) && atom->test_bit(CDB_ATOM_BIT_VIRTUAL_PIN))
            ++counts.virtual_pins;
    }
}

const char* rpt_packing_difficulty_text(int difficulty) {
    switch (difficulty) {
        case 0:
            return RDB_LU_PACKING_DIFFICULTY_LOW;
        case 1:
            return RDB_LU_PACKING_DIFFICULTY_MEDIUM;
        case 3:
            return RDB_NOT_APPLICABLE;
        default:
            return RDB_LU_PACKING_DIFFICULTY_HIGH;
    }
}

void RPT_COLLECTOR::add_packing_difficulty_row(RDB_TABLE_OBJECT* table, int difficulty) const {
    table->add_row(rpt_new_two_cell_row(RDB_LU_PACKING_DIFFICULTY, rpt_packing_difficulty_text(difficulty)));
    table->add_row(rpt_new_blank_row());
}

void RPT_COLLECTOR::add_alm_rows(RDB_TABLE_OBJECT* table, const CUT_RPT_LOGIC_UTILIZATION& utilization,
                                 int alm_capacity) const {
    RPT_ASSERT_TEXT(table != nullptr, "table_object");
    const bool vepi = VEPI::is_vepi_family(m_base_device_family);
    const bool bbic = get_report_mode() == CUT_RPT_REPORT_MODE::BBIC;
    const CUT_RPT_LOGIC_UTILIZATION::COUNTS& c = utilization.get_counts();
    const int alms_used = bbic ? c.alms_final : c.alms_needed;
    const std::string tab = RDB_TAB;
    const std::string tab2 = tab + RDB_TAB;
    add_row(table, new_usage_row(RDB_LOGIC_UTILIZATION_ALM, alms_used, alm_capacity, true, false));
    add_row(table, new_count_row(RDB_LU_ALM_NEEDED, alms_used));
    add_row(table,
            new_usage_row(tab + RDB_LU_ALM_FINAL + RDB_LU_ALM_EQN, c.alms_final, alm_capacity, true, false));
    add_row(table, new_count_row(tab2 + (vepi ? RDB_LU_ALM_LUT_REG_CIRCUITRY : RDB_LU_ALM_LUT_FF),
                                 c.alms_lut_reg[0] + c.alms_lut_reg[1]));
    add_row(table, new_count_row(tab2 + RDB_LU_ALM_LUT, c.alms_lut_only[0] + c.alms_lut_only[1]));
    add_row(table, new_count_row(tab2 + (vepi ? RDB_LU_ALM_REG_CIRCUITRY : RDB_LU_ALM_FF), c.alms_reg_only));
    add_row(table, new_count_row(tab2 + RDB_LU_ALM_MEM + " " + RDB_LU_ALMS_MEM_NOTE, c.alms_memory));
    const std::string recoverable = tab + RDB_LU_ALM_RECOVERABLE;
    const std::string unavailable = tab + RDB_LU_ALM_UNAVAILABLE + RDB_LU_ALM_EQN;
    const std::string causes[] = {tab2 + RDB_LU_ALM_UNAVAILABLE_LOCATION_CONSTRAINED_LOGIC,
                                  tab2 + RDB_LU_ALM_UNAVAILABLE_LAB_WIDE_SIGNALS,
                                  tab2 + RDB_LU_ALM_UNAVAILABLE_LAB_INPUT_LIMITS};
    const int cause_counts[] = {c.unavailable_location_constrained, c.unavailable_lab_wide_signals,
                                c.unavailable_lab_input_limits};
    const bool show_virtual_ios = !CUT_RPT_ATOM_STATS::should_virtual_ios_be_ignored_for_all_reporting();
    const std::string virtual_ios = tab2 + RDB_LU_ALM_UNAVAILABLE_VIRTUAL_IOS;
    if (bbic) {
        for (const std::string& label : {recoverable, unavailable}) {
            table->add_row(rpt_new_two_cell_row(label, RDB_NOT_APPLICABLE));
            table->add_row(rpt_new_two_cell_row(tab2 + RDB_BBIC_REPORT_SECTION_NOT_SHOWN, " "));
        }
        for (const std::string& label : causes)
            table->add_row(rpt_new_two_cell_row(label, RDB_NOT_APPLICABLE));
        if (show_virtual_ios)
            table->add_row(rpt_new_two_cell_row(virtual_ios, RDB_NOT_APPLICABLE));
    } else {
        add_row(table, new_usage_row(recoverable, c.alms_recoverable, alm_capacity, true, false));
        add_row(table, new_usage_row(unavailable, c.alms_unavailable, alm_capacity, true, false));
        for (int i = 0; i < 3; ++i)
            add_row(table, new_count_row(causes[i], cause_counts[i]));
        if (show_virtual_ios)
            add_row(table, new_count_row(virtual_ios, utilization.get_unavailable_ales_virtual_ios()));
    }
    table->add_row(rpt_new_blank_row());
}

void RPT_COLLECTOR::get_lab_usage(const CUT_RPT_ALE_COUNT& ale_count, std::string& label, int& count) const {
    count = ale_count.get_logic_lab_count() + ale_count.get_memory_lab_count();
    label = std::string(RDB_TOTAL) + " " + rpt_get_element_name(element(ELEMENT_LAB)) + "s";
    if (m_base_device_family != 70)
        label += RDB_LU_PARTIAL_OR_COMPLETE;
}

void RPT_COLLECTOR::add_lab_logic_and_memory_rows(RDB_TABLE_OBJECT* table, const CUT_RPT_ALE_COUNT& ale_count,
                                                  const RPT_USAGE_RECORD& lab_record, bool estimate) const {
    int logic = ale_count.get_logic_lab_count();
    const int memory = ale_count.get_memory_lab_count();
    const int excess = logic + memory - lab_record.available;
    if (excess > 0 && !estimate && excess < logic)
        logic -= excess;
    const std::string labs = rpt_get_element_name(element(ELEMENT_LAB)) + "s";
    add_row(table, new_count_row(rpt_summary_label(1, std::string(RDB_LOGIC) + " " + labs), logic));
    add_row(table, new_count_row(rpt_summary_label(
                                     1, std::string(RDB_MEMORY) + " " + labs + " " + RDB_LU_LABS_MEM_NOTE),
                                 memory));
}

void RPT_COLLECTOR::add_combinational_alut_rows(RDB_TABLE_OBJECT* table,
                                                const CUT_RPT_ATOM_STATS& stats) const {
    add_row(table,
            new_count_row(std::string(RDB_LU_COMB_ALUT) + " " + RDB_LU_LUTS_LOGIC, stats.get_lut_count()));
    const int inputs_per_lut = CUT_LCELL_UTIL::max_lut_inputs(m_base_device_family);
    RPT_ASSERT(inputs_per_lut >= 7 && inputs_per_lut <= 8);
    if (inputs_per_lut == 8)
        add_row(table, new_count_row(rpt_summary_label(1, RDB_TOTAL_8LUTS), stats.get_nlut_count(8)));
    add_row(table, new_count_row(rpt_summary_label(1, RDB_TOTAL_7LUTS), stats.get_nlut_count(7)));
    add_row(table, new_count_row(rpt_summary_label(1, RDB_TOTAL_6LUTS), stats.get_nlut_count(6)));
    add_row(table, new_count_row(rpt_summary_label(1, RDB_TOTAL_5LUTS), stats.get_nlut_count(5)));
    add_row(table, new_count_row(rpt_summary_label(1, RDB_TOTAL_4LUTS), stats.get_nlut_count(4)));
    add_row(table, new_count_row(rpt_summary_label(1, RDB_TOTAL_LTE_3LUTS),
                                 stats.get_nlut_count(3) + stats.get_nlut_count(2) + stats.get_nlut_count(1) +
                                     stats.get_nlut_count(0)));
    if (design_without_bbic_partitions())
        add_row(table, new_count_row(std::string(RDB_LU_COMB_ALUT) + " " + RDB_LU_LUTS_WIRELUT,
                                     wire_lut_count(stats)));
}

void RPT_COLLECTOR::add_memory_alut_rows(RDB_TABLE_OBJECT* table, const CUT_RPT_ATOM_STATS& stats) const {
    if (stats.get_lutram_count() <= 0)
        return;
    const bool sixteen_deep = m_base_device_family == 61 || m_base_device_family == 9;
    add_row(table, new_count_row(RDB_LU_ALUT_MEM_BY_MODE, stats.get_lutram_count()));
    add_row(table,
            new_count_row(rpt_summary_label(1, RDB_LU_MEM_BY_MODE_64), stats.get_lutram_depth_count(6)));
    const int shallow = stats.get_lutram_depth_count(4) + stats.get_lutram_depth_count(3) +
                        stats.get_lutram_depth_count(2) + stats.get_lutram_depth_count(1);
    add_row(table, new_count_row(rpt_summary_label(1, RDB_LU_MEM_BY_MODE_32),
                                 stats.get_lutram_depth_count(5) + (sixteen_deep ? 0 : shallow)));
    if (sixteen_deep)
        add_row(table, new_count_row(rpt_summary_label(1, RDB_LU_MEM_BY_MODE_16), shallow));
    table->add_row(rpt_new_blank_row());
}

void RPT_COLLECTOR::add_register_rows(RDB_TABLE_OBJECT* table, const CUT_RPT_ALE_COUNT& ale_count,
                                      const CUT_RPT_ATOM_STATS& stats, RPT_USAGE_RECORD& record,
                                      int register_capacity) const {
    const bool vepi = VEPI::is_vepi_family(m_base_device_family);
    const bool latches =
        DEV_PART_MANAGER().test_device_trait_of(m_dev_device->get_basic_info()->get_device_enum(),
                                                static_cast<DEV_DEVICE_TRAIT_ENUM>(DEVICE_TRAIT_LATCHES));
    const int half_capacity = register_capacity / 2;
    const int primary = ale_count.get_primary_register_count();
    const int secondary = ale_count.get_secondary_register_count();
    const int vepi_registers = vepi ? CUT_RPT_UTILITY::get_vepi_registers_used(m_atom_netlist) : 0;
    auto usage = [&](int level, const char* label, int used, int available) {
        record.label = rpt_summary_label(level, label);
        record.used = used;
        record.available = available;
        add_row(table, new_usage_row_from_record(record));
    };
    table->add_row(rpt_new_blank_row());
    add_row(table, new_count_row(RDB_LU_FF_LOGIC_REGISTERS,
                                 vepi ? primary + secondary + vepi_registers : stats.get_lab_dff_count()));
    table->add_row(rpt_new_two_cell_row(rpt_summary_label(1, RDB_LU_FF_BY_TYPE), " "));
    const int level = vepi ? 3 : 2;
    if (vepi)
        table->add_row(rpt_new_two_cell_row(rpt_summary_label(2, RDB_LU_FF_BY_TYPE_LAB_LOGIC), " "));
    usage(level, RDB_LU_FF_BY_TYPE_PRIM, primary, half_capacity);
    usage(level, RDB_LU_FF_BY_TYPE_SEC, secondary, half_capacity);
    if (vepi)
        add_row(table, new_count_row(rpt_summary_label(2, RDB_LU_FF_BY_TYPE_VEPI), vepi_registers));
    if (latches) {
        usage(2, RDB_LU_FF_LOGIC_FLIP_FLOPS, primary + secondary - ale_count.get_latch_count(),
              register_capacity);
        usage(2, RDB_LU_FF_LOGIC_LATCHES, ale_count.get_latch_count(), register_capacity);
    }
    if (!vepi) {
        table->add_row(rpt_new_two_cell_row(rpt_summary_label(1, RDB_LU_FF_BY_FUNCTION), " "));
        add_row(table, new_count_row(rpt_summary_label(2, RDB_LU_FF_BY_FUNCTION_DESIGN),
                                     stats.get_design_lab_ff_count()));
        add_row(table, new_count_row(rpt_summary_label(2, RDB_LU_FF_BY_FUNCTION_ROUTER),
                                     stats.get_router_duplicated_lab_ff_count()));
    }
    table->add_row(rpt_new_blank_row());
    if (vepi) {
        add_row(table, new_count_row(RDB_LU_CONTROL_CIRCUITRY_FOR_POWER,
                                     ale_count.get_control_circuitry_register_count()));
        table->add_row(rpt_new_blank_row());
    }
}

bool RPT_COLLECTOR::choose_atom_locations(CUT_RPT_ATOM_LOCATIONS& locations, bool& clustered) const {
    clustered = false;
    if (CUT_RPT_ATOM_LOCATIONS::did_placer_store_block_locations()) {
        rpt_debug_printf(2, "RPT: Using Real Placement Data for Reporting");
        locations.get_locations_from_placed_netlist();
        return false;
    }
    if (CUT_RPT_ATOM_LOCATIONS::did_clustering_store_block_locations()) {
        rpt_debug_printf(2, "RPT: Using Clustering Data for Reporting");
        locations.get_locations_from_clustered_netlist();
        clustered = true;
        return true;
    }
    rpt_debug_printf(2, "RPT: Using Prefit Fake Data for Reporting");
    locations.generate_fake_locations_for_estimation(true);
    return !m_no_routing_information;
}

int RPT_COLLECTOR::wire_lut_count(const CUT_RPT_ATOM_STATS& stats) const {
    return stats.get_wire_lut_count();
}

int RPT_COLLECTOR::add_alm_based_logic_rows(RDB_TABLE_OBJECT* table) const {
    RPT_ASSERT(m_device_info != NULL);
    const bool is_6ble = m_device_info->is_set(RPT_DEVICE_INFO::RESOURCE_USAGE_LOGIC);
    RPT_ASSERT(is_6ble);
    if (m_dev_device == nullptr)
        return -1;
    const DEV_BASIC_INFO* basic_info = m_dev_device->get_basic_info();
    RPT_ASSERT(basic_info != NULL);
    const ALM_CAPACITY capacity = alm_capacity_of(basic_info);

    CUT_RPT_ATOM_LOCATIONS locations(m_atom_netlist);
    bool clustered = false;
    const bool estimate = choose_atom_locations(locations, clustered);
    const CUT_RPT_ATOM_STATS stats(m_atom_netlist, m_base_device_family);
    CUT_RPT_ALE_COUNT ale_count;
    ale_count.update_ale_counts_from_placement(m_atom_netlist, locations, m_base_device_family, m_namespace);
    CUT_RPT_WHITESPACE& whitespace = cut_rpt_whitespace_tracker();
    const int difficulty = whitespace.get_clustering_difficulty_of_atoms(m_atom_netlist);
    const bool pre_checker =
        clustered && difficulty == 3 &&
        !CUT_RPT_ATOM_LOCATIONS::did_clustering_store_block_locations_come_from_pre_checker();
    CUT_ALE_UTILIZATION_STATISTICS statistics;
    whitespace.get_logic_utilization_stats(m_atom_netlist, stats, ale_count, pre_checker, false, statistics);
    CUT_RPT_LOGIC_UTILIZATION utilization;
    utilization.collect_counts(ale_count, statistics);
    if (m_facade != nullptr) {
        KTK_RR_STATE_MANAGER::store_logic_utilization_values_for_rapid_recompile(utilization);
        KTK_RR_STATE_MANAGER::load_logic_utilization_values_for_rapid_recompile(utilization);
    }
    if (utilization.get_counts().alms_needed > capacity.alms && !estimate) {
        CUT_RPT_LOGIC_UTILIZATION::COUNTS capped = utilization.get_counts();
        capped.alms_needed = capacity.alms;
        utilization.set_counts(capped);
    }
    add_alm_rows(table, utilization, capacity.alms);
    add_packing_difficulty_row(table, difficulty);

    RPT_USAGE_RECORD lab_record;
    lab_record.separate_percentage = true;
    std::string lab_label;
    int lab_count = 0;
    get_lab_usage(ale_count, lab_label, lab_count);
    set_usage(lab_record, lab_label, lab_count, element(ELEMENT_LAB), estimate);
    add_row(table, new_usage_row_from_record(lab_record));
    add_lab_logic_and_memory_rows(table, ale_count, lab_record, estimate);
    table->add_row(rpt_new_blank_row());

    add_combinational_alut_rows(table, stats);
    add_memory_alut_rows(table, stats);
    add_register_rows(table, ale_count, stats, lab_record, capacity.registers);

    if (cfg_is_on("logic_util_print_alms_adjustment_for_power", true)) {
        const CUT_RPT_LOGIC_UTILIZATION::COUNTS& c = utilization.get_counts();
        add_row(table, new_count_row(RDB_LU_ALMS_ADJUSTMENT_FOR_POWER,
                                     c.alms_memory + c.power_adjustment - c.alms_final));
        table->add_row(rpt_new_blank_row());
    }
    table->set_footer("");
    return stats.get_io_dff_count();
}

void RPT_COLLECTOR::add_usage_summary_logic_rows(RDB_TABLE_OBJECT* table, RPT_USAGE_SUMMARY_COUNTS& counts,
                                                 const CUT_ATOM_COUNTER& walk_counter) const {
    RPT_USAGE_RECORD record;
    record.separate_percentage = true;
    set_usage_from_counter_with_element_label(record, element(ELEMENT_REGISTER));
    add_row(table, new_usage_row_from_record(record));
    if (m_device_info->is_set(RPT_DEVICE_INFO::RESOURCE_USAGE_LOGIC)) {
        counts.io_registers = add_alm_based_logic_rows(table);
    } else if (m_base_device_family == 44) {
        add_row(table, new_usage_row(RDB_REGISTERS, counts.registers,
                                     CUT_RPT_UTILITY::get_dev_elements_available(element(ELEMENT_REGISTER)),
                                     true, false));
        RPT_ASSERT_TEXT(CUT_RPT_UTILITY::get_dev_elements_available(element(ELEMENT_LOGIC_ELEMENT)) == 0,
                        "CUT_RPT_UTILITY::get_dev_elements_available( DEV_ELEMENT_LE ) == 0");
    }
    if (counts.user_inserted_cells > 0) {
        const bool hcells = CUT_RPT_UTILITY::get_dev_elements_available(
                                static_cast<DEV_ELEMENT_ENUM>(ELEMENT_HCELL_MACRO)) > 0;
        add_row(table,
                new_plain_number_row(hcells ? RDB_USER_INSERTED_HCELL_MACROS : RDB_USER_INSERTED_LCELLS,
                                     counts.user_inserted_cells));
    }
    if (counts.bit2_seen) {
        const auto element = static_cast<DEV_ELEMENT_ENUM>(ELEMENT_LOGIC_ELEMENT);
        add_row(table,
                new_usage_row(rpt_get_element_name(element) + "s in multiplier mode",
                              counts.multiplier_mode_cells, walk_counter.get_count_of(element), true, false));
    }
    if (DEV_FAMILY_MANAGER().test_trait_of(m_user_device_family, static_cast<DEV_FAMILY_TRAIT_ENUM>(52)) &&
        !CUT_RPT_ATOM_STATS::should_virtual_ios_be_ignored_for_all_reporting())
        add_row(table, new_count_row(RDB_VIRTUAL_PINS, counts.virtual_pins));
}

void RPT_COLLECTOR::add_usage_summary_fanout_rows(RDB_TABLE_OBJECT* table,
                                                  const RPT_USAGE_SUMMARY_COUNTS& counts) const {
    if (counts.total_fanout <= 0)
        return;
    add_row(table, new_plain_number_row(RDB_MAX_FANOUT, counts.max_fanout));
    if (counts.highest_non_global_fanout > 0)
        add_row(table, new_plain_number_row(RDB_HIGHEST_NONGLOBAL_FANOUT, counts.highest_non_global_fanout));
    add_row(table, new_plain_number_row(RDB_TOTAL_FANOUT, counts.total_fanout));
    char average[64];
    std::snprintf(average, sizeof average, "%.*f", 2, counts.average_fanout);
    add_row(table, rpt_new_two_cell_row(RDB_AVERAGE_FANOUT, average));
}

RDB_OBJECT* RPT_COLLECTOR::collect_resource_usage_summary_alm_based(bool flag) {
    ensure_route_and_place_loaded();
    // Every section reads the device; without one there is no summary.
    if (m_dev_device == nullptr)
        return nullptr;
    const DEV_BASIC_INFO* basic_info = m_dev_device->get_basic_info();
    RPT_ASSERT(basic_info != NULL);

    bool routing_trusted = false;
    if (m_cdb_chip != nullptr) {
        rpt_debug_printf(2, "status: %d m_cdb_chip->has_routing_information():%d\n", flag ? 1 : 0,
                         m_cdb_chip->has_routing_information() ? 1 : 0);
        routing_trusted = flag && m_cdb_chip->has_routing_information();
    }
    const bool estimated_clocks = m_no_routing_information || !routing_trusted;

    RDB_TABLE_OBJECT* table_object =
        rpt_new_table_object(std::string(RDB_FITTER) + " " + RDB_RESOURCE_USAGE_SUMMARY_NAME);
    RPT_ASSERT(table_object != NULL);
    table_object->add_row(rpt_new_string_row({RDB_RESOURCE, RDB_USAGE, RDB_PERCENTAGE}));

    RPT_ASSERT(m_atom_netlist != NULL);
    CUT_ATOM_COUNTER walk_counter;
    walk_counter.count_used_resources(m_atom_netlist);

    RPT_USAGE_SUMMARY_COUNTS counts;
    walk_for_usage_summary(counts, estimated_clocks);
    RPT_ASSERT_TEXT(DEV_FAMILY_MANAGER().has_new_ddb_support(m_user_device_family),
                    "fam_info.has_new_ddb_support(user_device)");
    if (counts.atoms > 0 && counts.max_fanout_atom != nullptr)
        counts.average_fanout = static_cast<double>(counts.total_fanout) / counts.atoms;

    add_usage_summary_logic_rows(table_object, counts, walk_counter);
    table_object->add_row(rpt_new_blank_row());
    table_object->add_row(rpt_new_blank_row());
    table_object->add_row(rpt_new_blank_row());
    add_usage_summary_fanout_rows(table_object, counts);
    return table_object;
}

namespace {

// Replaces the row's cell when the row has it.
void set_cell_if_present(RDB_TABLE_ROW& row, size_t column, const std::string& text) {
    if (column >= row.size())
        return;
    delete row[column];
    row[column] = new RDB_TABLE_STRING_ELEMENT(text);
}

struct RPT_REGISTER_ENTRY {
    const char* label;
    int count;
};

}  // namespace

void RPT_COLLECTOR::update_register_rows(RDB_TABLE_OBJECT* table) const {
    RPT_ASSERT(m_atom_netlist != nullptr);
    CUT_RPT_ATOM_LOCATIONS locations(m_atom_netlist);
    bool clustered = false;
    choose_atom_locations(locations, clustered);
    const CUT_RPT_ATOM_STATS stats(m_atom_netlist, m_base_device_family);
    const DEV_BASIC_INFO* basic_info = m_dev_device != nullptr ? m_dev_device->get_basic_info() : nullptr;
    RPT_ASSERT(basic_info != NULL);
    const int half_capacity = alm_capacity_of(basic_info).half_registers;
    CUT_RPT_ALE_COUNT ale_count;
    ale_count.update_ale_counts_from_placement(m_atom_netlist, locations, m_base_device_family, m_namespace);

    const int primary = ale_count.get_primary_register_count();
    const int secondary = ale_count.get_secondary_register_count();
    std::vector<RPT_REGISTER_ENTRY> entries;
    rpt_debug_printf(2, "Primary ff count: %d", primary);
    entries.push_back({RDB_LU_FF_BY_TYPE_PRIM, primary});
    rpt_debug_printf(2, "Secondary ff count: %d", secondary);
    entries.push_back({RDB_LU_FF_BY_TYPE_SEC, secondary});
    int total = stats.get_lab_dff_count();
    if (VEPI::is_vepi_family(m_base_device_family)) {
        const int control = ale_count.get_control_circuitry_register_count();
        const int vepi = CUT_RPT_UTILITY::get_vepi_registers_used(m_atom_netlist);
        rpt_debug_printf(2, "bypass ff count: %d", control);
        entries.push_back({RDB_LU_CONTROL_CIRCUITRY_FOR_POWER, control});
        rpt_debug_printf(2, "vepi ff count: %d", vepi);
        entries.push_back({RDB_LU_FF_BY_TYPE_VEPI, vepi});
        total = primary + secondary + vepi;
    }
    rpt_debug_printf(2, "total ff count: %d", total);
    entries.push_back({RDB_LU_FF_LOGIC_REGISTERS, total});

    for (RDB_TABLE_ROW* row : *table) {
        if (row->empty())
            continue;
        const std::string first = (*row)[0]->get_string();
        for (const RPT_REGISTER_ENTRY& entry : entries) {
            if (first.find(entry.label) == std::string::npos)
                continue;
            rpt_debug_printf(2, "Row matches %s", entry.label);
            rpt_debug_printf(2, "Setting count to %d", entry.count);
            if (entry.label == RDB_LU_FF_BY_TYPE_PRIM || entry.label == RDB_LU_FF_BY_TYPE_SEC) {
                auto [usage, percentage] = rpt_format_usage(entry.count, half_capacity);
                set_cell_if_present(*row, 1, usage);
                set_cell_if_present(*row, 2, percentage);
            } else {
                set_cell_if_present(*row, 1, rpt_format_with_separators(entry.count, 10));
            }
            break;
        }
    }
}

void RPT_COLLECTOR::update_wire_lut_rows(RDB_TABLE_OBJECT* table) const {
    RPT_ASSERT(m_atom_netlist != nullptr);
    if (!design_without_bbic_partitions())
        return;
    const int count = wire_lut_count(CUT_RPT_ATOM_STATS(m_atom_netlist, m_base_device_family));
    const std::string label = std::string(RDB_LU_COMB_ALUT) + " " + RDB_LU_LUTS_WIRELUT;
    for (RDB_TABLE_ROW* row : *table) {
        if (row->empty() || (*row)[0]->get_string().find(label) == std::string::npos)
            continue;
        rpt_debug_printf(2, "Row matches %s", label.c_str());
        rpt_debug_printf(2, "Setting count to %d", count);
        set_cell_if_present(*row, 1, std::to_string(count));
    }
}
