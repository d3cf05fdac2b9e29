// fitreport's report manager: builds the fitter report's panels by number over the compile facade and
// files each into its folder of the report database.
#pragma once

#include <cstdint>
#include <string>

#include "cmp_kcu_facade.h"
#include "store_cut.h"
#include "store_rdb.h"

// The fitter report's panels (value 63 names none).
enum RPT_COLLECTOR_PANEL_ENUM : int {
    RPT_PANEL_INVALID = 0,
    RPT_PANEL_POWER_SIMULATION_FILES_READ = 1,
    RPT_PANEL_PINOUT_FILE = 2,
    RPT_PANEL_NONSOCKET_PIN_MAPPING = 3,
    RPT_PANEL_RESOURCE_USAGE_SUMMARY_ALM_BASED = 4,
    RPT_PANEL_REGION_CONSTRAINTS = 5,
    RPT_PANEL_BASTIDE_REGION_SUMMARY_ALM_BASED = 6,
    RPT_PANEL_PARTIAL_RECONFIGURATION_SUMMARY_ALM_BASED = 7,
    RPT_PANEL_PARTITION_SUMMARY_ALM_BASED = 8,
    RPT_PANEL_INPUT_PINS = 9,
    RPT_PANEL_OUTPUT_PINS = 10,
    RPT_PANEL_BIDIR_PINS = 11,
    RPT_PANEL_IO_BANK_USAGE = 12,
    RPT_PANEL_ALL_PACKAGE_PINS = 13,
    RPT_PANEL_MIGRATION_DEVICES = 14,
    RPT_PANEL_PLL_SUMMARY = 15,
    RPT_PANEL_PLL_USAGE = 16,
    RPT_PANEL_DLL_SUMMARY = 17,
    RPT_PANEL_DQS_SUMMARY = 18,
    RPT_PANEL_DQ_SUMMARY = 19,
    RPT_PANEL_LVDS_RECEIVER = 20,
    RPT_PANEL_DPA_LVDS_RECEIVER = 21,
    RPT_PANEL_LVDS_TRANSMITTER = 22,
    RPT_PANEL_LVDS_PACKAGE_SKEW_COMPENSATION_RX = 23,
    RPT_PANEL_LVDS_PACKAGE_SKEW_COMPENSATION_TX = 24,
    RPT_PANEL_CLK_DELAY_CTRL = 25,
    RPT_PANEL_IO_STANDARDS = 26,
    RPT_PANEL_TCO_LOAD = 27,
    RPT_PANEL_IO_ASSIGNMENT_WARNINGS = 28,
    RPT_PANEL_IO_VCC = 29,
    RPT_PANEL_IO_GND = 30,
    RPT_PANEL_IO_VCC_GROUP = 31,
    RPT_PANEL_IO_GND_GROUP = 32,
    RPT_PANEL_DEDICATED_INPUTS_IO = 33,
    RPT_PANEL_IO_RULES_SUMMARY = 34,
    RPT_PANEL_IO_RULES = 35,
    RPT_PANEL_IO_RULES_MATRIX = 36,
    RPT_PANEL_MRVMEMPHY_SUMMARY = 37,
    RPT_PANEL_MZ_TVL_RX = 38,
    RPT_PANEL_MZ_TVL_TX = 39,
    RPT_PANEL_VE3_XCVR = 40,
    RPT_PANEL_MZ_TX_PLL = 41,
    RPT_PANEL_PLL_AND_COUNTER_SUMMARY = 42,
    RPT_PANEL_ENTITY_UTILIZATION_POST_FIT_ALM_BASED = 43,
    RPT_PANEL_DELAY_CHAIN = 44,
    RPT_PANEL_PLL_DELAY_CHAIN = 45,
    RPT_PANEL_PAD_TO_CORE_FANOUT = 46,
    RPT_PANEL_CONTROL_SIGNALS = 47,
    RPT_PANEL_FITTER_DUPLICATION_SUMMARY = 48,
    RPT_PANEL_GLOBAL_AND_OTHER_FAST_SIGNALS = 49,
    RPT_PANEL_NON_GLOBAL_HIGH_FAN_OUT_SIGNALS = 50,
    RPT_PANEL_PERIPHERY_TO_CORE_TRANSFER_OPTIMIZATION = 51,
    RPT_PANEL_LOGICAL_MEMORIES = 52,
    RPT_PANEL_PHYSICAL_MEMORIES = 53,
    RPT_PANEL_MEMORY_CONTENT = 54,
    RPT_PANEL_INT_DSP_REGPACK_SUMMARY = 55,
    RPT_PANEL_INT_DSP_REGPACK_DETAILS = 56,
    RPT_PANEL_DSP_BLOCK_SUMMARY = 57,
    RPT_PANEL_DSP_BLOCK_DETAIL = 58,
    RPT_PANEL_FP_DSP_BLOCK_DETAIL = 59,
    RPT_PANEL_ROUTING_USAGE_SUMMARY = 60,
    RPT_PANEL_SEU_INPUTS = 61,
    RPT_PANEL_SEU_SUMMARY = 62,
    RPT_PANEL_DEVICE_OPTIONS = 64,
    RPT_PANEL_OPERATING_SETTINGS_AND_CONDITIONS = 65,
    RPT_PANEL_RECONFIG_SUMMARY = 66,
    RPT_PANEL_HSLP_SUMMARY = 67,
    RPT_PANEL_PRESERVED_ASSIGNMENTS = 68,
    RPT_PANEL_MESSAGES = 69,
    RPT_PANEL_DANGLING_PR_BOUNDARY_PORTS = 70,
    RPT_PANEL_PR_POF_ID_SUMMARY = 71,
};

// The panel's name; "" for 63, 70 and values outside 0..71.
std::string rpt_panel_enum_name(RPT_COLLECTOR_PANEL_ENUM panel);

struct RPT_DEVICE_INFO;
class RPT_COLLECTOR;

class RPT_MANAGER {
  public:
    // The facade must not be null; the results folder is where the fitter left its panels.
    RPT_MANAGER(CMP_FACADE* facade, RDB_FOLDER_OBJECT* results_folder, CUT_RPT_REPORT_MODE mode);
    ~RPT_MANAGER();
    RPT_MANAGER(const RPT_MANAGER&) = delete;
    RPT_MANAGER& operator=(const RPT_MANAGER&) = delete;

    // Builds the panel and files it; a null folder means the panel's own folder.
    void collect_report_panel(RPT_COLLECTOR_PANEL_ENUM panel, bool success, RDB_FOLDER_OBJECT* folder);
    // Refreshes the counts of the resource usage summary in the folder.
    void update_resource_usage_tables(RDB_FOLDER_OBJECT* folder);
    CUT_RPT_REPORT_MODE get_report_mode() const;

  private:
    friend class RPT_MANAGER_TEST_ACCESS;

    void add_panel_to_report_unless_empty_table(RDB_OBJECT* object, RPT_COLLECTOR_PANEL_ENUM panel,
                                                RDB_FOLDER_OBJECT* folder);
    bool is_bbic_exempt_table(RDB_TABLE_OBJECT* table, RPT_COLLECTOR_PANEL_ENUM panel) const;
    RDB_FOLDER_OBJECT* get_folder_for_panel(RPT_COLLECTOR_PANEL_ENUM panel, RDB_OBJECT* object);
    RDB_FOLDER_OBJECT* get_folder_in_fitter_section(const std::string& name);
    RDB_FOLDER_OBJECT* get_folder_in_results_section(const std::string& name, const std::string& creator);
    RDB_FOLDER_OBJECT* get_fitter_section();
    // The panel's collection without filing it; panels filed on the way go through the filing rule.
    RDB_OBJECT* build_panel(RPT_COLLECTOR_PANEL_ENUM panel, bool success, RDB_FOLDER_OBJECT* folder);
    // Takes the named object out of the results folder; null when it is not there.
    RDB_OBJECT* take_from_results_folder(const std::string& name);
    RDB_OBJECT* collect_wattlib_panel();
    RDB_OBJECT* collect_seu_panel(RPT_COLLECTOR_PANEL_ENUM panel, bool success);
    RDB_OBJECT* collect_global_signal_panels(bool success, RDB_FOLDER_OBJECT* folder);

    RPT_DEVICE_INFO* m_device_info = nullptr;
    RPT_COLLECTOR* m_collector = nullptr;
    CMP_FACADE* m_facade = nullptr;
    int64_t m_creation_time = 0;
    RDB_FOLDER_OBJECT* m_results_folder = nullptr;
    RDB_FOLDER_OBJECT* m_fitter_section = nullptr;
    bool m_register_packing = true;
};

// Empties the table and marks it as not shown for designs with BBIC partitions.
void rpt_clear_table_contents_and_annotate_as_unsupported_by_bbic(RDB_TABLE_OBJECT& table);
