// The panel table: one row per panel value, in value order.
#include "core/rpt_panel_table.h"

#include <iterator>

#include "core/rpt_collector.h"

namespace {

using F = RPT_PANEL_FOLDER;
using G = RPT_PANEL_GATE;
using B = RPT_PANEL_BUILD;

// The pointer has a name of its own because moved_name in a row is a pointer to a pointer: it
// takes the address of a const char* variable, while a string literal is an array whose address
// has another type. The other MOVED rows pass the address of an RDB_ name variable in the same
// way, so code reading the field must check it for null and then dereference it once to reach the
// text.
const char* const k_io_assignment_warnings = "I/O Assignment Warnings";

// A row's index must equal the numeric value of its panel, because rpt_find_panel_row indexes the
// array and does not compare the value field. The filler row at 63 keeps the rows after it in
// place: without it RPT_PANEL_DEVICE_OPTIONS would slide from 64 to 63 and each later lookup would
// return its neighbour. The five MOVED rows set moved_name, and of these just the two
// INT_DSP_REGPACK rows set a debug line, so both fields can be null. The name can be null too, as
// in the row of RPT_PANEL_DANGLING_PR_BOUNDARY_PORTS, which still has a build kind.
const RPT_PANEL_ROW k_rpt_panel_rows[] = {
    {RPT_PANEL_INVALID, "RPT_PANEL_INVALID", F::NONE, G::ALWAYS, B::NOTHING, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_POWER_SIMULATION_FILES_READ, "RPT_PANEL_POWER_SIMULATION_FILES_READ", F::IOS, G::ALWAYS, B::WATTLIB, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_PINOUT_FILE, "RPT_PANEL_PINOUT_FILE", F::IOS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_NONSOCKET_PIN_MAPPING, "RPT_PANEL_NONSOCKET_PIN_MAPPING", F::IOS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_RESOURCE_USAGE_SUMMARY_ALM_BASED, "RPT_PANEL_RESOURCE_USAGE_SUMMARY_ALM_BASED", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_REGION_CONSTRAINTS, "RPT_PANEL_REGION_CONSTRAINTS", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_BASTIDE_REGION_SUMMARY_ALM_BASED, "RPT_PANEL_BASTIDE_REGION_SUMMARY_ALM_BASED", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_PARTIAL_RECONFIGURATION_SUMMARY_ALM_BASED, "RPT_PANEL_PARTIAL_RECONFIGURATION_SUMMARY_ALM_BASED", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_PARTITION_SUMMARY_ALM_BASED, "RPT_PANEL_PARTITION_SUMMARY_ALM_BASED", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_INPUT_PINS, "RPT_PANEL_INPUT_PINS", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_OUTPUT_PINS, "RPT_PANEL_OUTPUT_PINS", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_BIDIR_PINS, "RPT_PANEL_BIDIR_PINS", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_IO_BANK_USAGE, "RPT_PANEL_IO_BANK_USAGE", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_ALL_PACKAGE_PINS, "RPT_PANEL_ALL_PACKAGE_PINS", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_MIGRATION_DEVICES, "RPT_PANEL_MIGRATION_DEVICES", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_PLL_SUMMARY, "RPT_PANEL_PLL_SUMMARY", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_PLL_USAGE, "RPT_PANEL_PLL_USAGE", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_DLL_SUMMARY, "RPT_PANEL_DLL_SUMMARY", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_DQS_SUMMARY, "RPT_PANEL_DQS_SUMMARY", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_DQ_SUMMARY, "RPT_PANEL_DQ_SUMMARY", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_LVDS_RECEIVER, "RPT_PANEL_LVDS_RECEIVER", F::FS, G::LVDS_SUMMARY, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_DPA_LVDS_RECEIVER, "RPT_PANEL_DPA_LVDS_RECEIVER", F::FS, G::LVDS_SUMMARY, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_LVDS_TRANSMITTER, "RPT_PANEL_LVDS_TRANSMITTER", F::FS, G::LVDS_SUMMARY, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_LVDS_PACKAGE_SKEW_COMPENSATION_RX, "RPT_PANEL_LVDS_PACKAGE_SKEW_COMPENSATION_RX", F::FS, G::LVDS_SUMMARY, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_LVDS_PACKAGE_SKEW_COMPENSATION_TX, "RPT_PANEL_LVDS_PACKAGE_SKEW_COMPENSATION_TX", F::FS, G::LVDS_SUMMARY, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_CLK_DELAY_CTRL, "RPT_PANEL_CLK_DELAY_CTRL", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_IO_STANDARDS, "RPT_PANEL_IO_STANDARDS", F::IOS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_TCO_LOAD, "RPT_PANEL_TCO_LOAD", F::FS, G::NO_ADVANCED_IO_ANALYSIS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_IO_ASSIGNMENT_WARNINGS, "RPT_PANEL_IO_ASSIGNMENT_WARNINGS", F::IOS, G::ALWAYS, B::MOVED, nullptr, nullptr, &k_io_assignment_warnings, nullptr},
    {RPT_PANEL_IO_VCC, "RPT_PANEL_IO_VCC", F::IOS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_IO_GND, "RPT_PANEL_IO_GND", F::IOS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_IO_VCC_GROUP, "RPT_PANEL_IO_VCC_GROUP", F::IOS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_IO_GND_GROUP, "RPT_PANEL_IO_GND_GROUP", F::IOS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_DEDICATED_INPUTS_IO, "RPT_PANEL_DEDICATED_INPUTS_IO", F::IOS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_IO_RULES_SUMMARY, "RPT_PANEL_IO_RULES_SUMMARY", F::IOR, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_IO_RULES, "RPT_PANEL_IO_RULES", F::IOR, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_IO_RULES_MATRIX, "RPT_PANEL_IO_RULES_MATRIX", F::IOR, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_MRVMEMPHY_SUMMARY, "RPT_PANEL_MRVMEMPHY_SUMMARY", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_MZ_TVL_RX, "RPT_PANEL_MZ_TVL_RX", F::TVL, G::SUCCESS_AND_TRANSCEIVER_TABLES, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_MZ_TVL_TX, "RPT_PANEL_MZ_TVL_TX", F::TVL, G::SUCCESS_AND_TRANSCEIVER_TABLES, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_VE3_XCVR, "RPT_PANEL_VE3_XCVR", F::TVL, G::SUCCESS_AND_TRANSCEIVER_TABLES, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_MZ_TX_PLL, "RPT_PANEL_MZ_TX_PLL", F::TVL, G::SUCCESS_AND_TRANSCEIVER_TABLES, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_PLL_AND_COUNTER_SUMMARY, "RPT_PANEL_PLL_AND_COUNTER_SUMMARY", F::FS, G::SUCCESS_AND_PLL_AND_COUNTER_SUMMARY, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_ENTITY_UTILIZATION_POST_FIT_ALM_BASED, "RPT_PANEL_ENTITY_UTILIZATION_POST_FIT_ALM_BASED", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_DELAY_CHAIN, "RPT_PANEL_DELAY_CHAIN", F::FS, G::DELAY_CHAINS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_PLL_DELAY_CHAIN, "RPT_PANEL_PLL_DELAY_CHAIN", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_PAD_TO_CORE_FANOUT, "RPT_PANEL_PAD_TO_CORE_FANOUT", F::FS, G::DELAY_CHAINS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_CONTROL_SIGNALS, "RPT_PANEL_CONTROL_SIGNALS", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_FITTER_DUPLICATION_SUMMARY, "RPT_PANEL_FITTER_DUPLICATION_SUMMARY", F::FS, G::ALWAYS, B::MOVED, nullptr, nullptr, &RDB_FITTER_DUPLICATION_TABLE_NAME, nullptr},
    {RPT_PANEL_GLOBAL_AND_OTHER_FAST_SIGNALS, "RPT_PANEL_GLOBAL_AND_OTHER_FAST_SIGNALS", F::FS, G::ALWAYS, B::GLOBAL_SIGNALS, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_NON_GLOBAL_HIGH_FAN_OUT_SIGNALS, "RPT_PANEL_NON_GLOBAL_HIGH_FAN_OUT_SIGNALS", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_PERIPHERY_TO_CORE_TRANSFER_OPTIMIZATION, "RPT_PANEL_PERIPHERY_TO_CORE_TRANSFER_OPTIMIZATION", F::FS, G::ALWAYS, B::MOVED, nullptr, nullptr, &RDB_P2C_OPTIMIZATION_TABLE_NAME, nullptr},
    {RPT_PANEL_LOGICAL_MEMORIES, "RPT_PANEL_LOGICAL_MEMORIES", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_PHYSICAL_MEMORIES, "RPT_PANEL_PHYSICAL_MEMORIES", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_MEMORY_CONTENT, "RPT_PANEL_MEMORY_CONTENT", F::MEM, G::MEMORY_CONTENT, B::MEMORY_CONTENT, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_INT_DSP_REGPACK_SUMMARY, "RPT_PANEL_INT_DSP_REGPACK_SUMMARY", F::FS, G::REGISTER_PACKING, B::MOVED, nullptr, nullptr, &RDB_TBLE_INT_DSP_REGPACK_SUMMARY, 
     "RPT_MANAGER::collect_report_panel() unable to find fixed point DSP register packing summary in results folder"},
    {RPT_PANEL_INT_DSP_REGPACK_DETAILS, "RPT_PANEL_INT_DSP_REGPACK_DETAILS", F::FS, G::REGISTER_PACKING, B::MOVED, nullptr, nullptr, &RDB_TBLE_INT_DSP_REGPACK_DETAILS, 
     "RPT_MANAGER::collect_report_panel() unable to find fixed point DSP register packing details in results folder"},
    {RPT_PANEL_DSP_BLOCK_SUMMARY, "RPT_PANEL_DSP_BLOCK_SUMMARY", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_DSP_BLOCK_DETAIL, "RPT_PANEL_DSP_BLOCK_DETAIL", F::FS, G::NO_REGISTER_PACKING, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_FP_DSP_BLOCK_DETAIL, "RPT_PANEL_FP_DSP_BLOCK_DETAIL", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_ROUTING_USAGE_SUMMARY, "RPT_PANEL_ROUTING_USAGE_SUMMARY", F::ROUT, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_SEU_INPUTS, "RPT_PANEL_SEU_INPUTS", F::FS, G::ALWAYS, B::SEU, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_SEU_SUMMARY, "RPT_PANEL_SEU_SUMMARY", F::FS, G::ALWAYS, B::SEU, nullptr, nullptr, nullptr, nullptr},
    {static_cast<RPT_COLLECTOR_PANEL_ENUM>(63), nullptr, F::NONE, G::ALWAYS, B::NOTHING, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_DEVICE_OPTIONS, "RPT_PANEL_DEVICE_OPTIONS", F::IOS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_OPERATING_SETTINGS_AND_CONDITIONS, "RPT_PANEL_OPERATING_SETTINGS_AND_CONDITIONS", F::IOS, G::OPERATING_CONDITIONS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_RECONFIG_SUMMARY, "RPT_PANEL_RECONFIG_SUMMARY", F::TVL, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_HSLP_SUMMARY, "RPT_PANEL_HSLP_SUMMARY", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_PRESERVED_ASSIGNMENTS, "RPT_PANEL_PRESERVED_ASSIGNMENTS", F::NONE, G::FOLDER_GIVEN, B::PRESERVED_ASSIGNMENTS, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_MESSAGES, "RPT_PANEL_MESSAGES", F::FS, G::ALWAYS, B::MESSAGES, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_DANGLING_PR_BOUNDARY_PORTS, nullptr, F::NONE, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
    {RPT_PANEL_PR_POF_ID_SUMMARY, "RPT_PANEL_PR_POF_ID_SUMMARY", F::FS, G::ALWAYS, B::COLLECTOR, nullptr, nullptr, nullptr, nullptr},
};

// The valid indexes are 0 to 71, filler row included, so a row added or dropped by accident stops
// the build here. The check counts rows and says nothing of their order: two swapped rows would
// still pass and each panel would get the other's folder and gate. When a panel is added, put its
// row at the index of its value first, then raise this number and the range given in the header.
static_assert(std::size(k_rpt_panel_rows) == 72);

}  // namespace

// Finds the row in constant time by using the panel value as the index, which works because the
// table is kept in value order. A null result means that the value has no row, whereas
// RPT_PANEL_INVALID is value 0 and does have one, with the build kind NOTHING. Callers that want
// to skip the invalid panel must therefore look at the build kind and not just test the pointer.
const RPT_PANEL_ROW* rpt_find_panel_row(RPT_COLLECTOR_PANEL_ENUM panel) {
    // The enum can hold a number that matches none of its names, for example after a cast, so the
    // test below works on a plain signed int, where a negative value shows as negative.
    const int value = static_cast<int>(panel);
    // The size is cast to int so that both sides of the comparison are signed. With 72 rows, 71
    // passes while 72 and -1 are refused before they can index outside the array. The value 63
    // lies inside the range and needs its own test, otherwise callers would receive the filler row
    // as if it were a panel. If 63 ever becomes a real panel, this test has to go together with
    // the filler row.
    if (value < 0 || value >= static_cast<int>(std::size(k_rpt_panel_rows)) || value == 63)
        return nullptr;
    // The pointer leads into the constant table, which lives as long as the program, so callers
    // may keep it but must not delete it. Two lookups of the same panel give the same address. A
    // row returned here can still have a null name, as happens for index 70.
    return &k_rpt_panel_rows[value];
}

// Goes through rpt_find_panel_row, so it accepts the same values and needs no range test of its
// own. The result is a string copy that the caller owns, independent of the table.
std::string rpt_panel_enum_name(RPT_COLLECTOR_PANEL_ENUM panel) {
    // This is null for 63 and for values outside the table, and must be tested before the name is
    // read.
    const RPT_PANEL_ROW* row = rpt_find_panel_row(panel);
    // Both tests are needed, in this order: the first guards the access to the row, the second
    // keeps a null name from reaching the std::string constructor, which must not be given a null
    // pointer. Index 70 passes the first test and fails the second; 63 and 72 already fail the
    // first. All three give an empty string, so an empty result does not tell a panel without a
    // name from a value without a row.
    return row != nullptr && row->name != nullptr ? row->name : "";
}
