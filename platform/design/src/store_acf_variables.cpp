// The settings-variable table and the enumeration-value table.
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "store_acf.h"

// Also read by HDB_OPTION::get_unsigned_value, so that a value the check accepts reads as checked.
bool acf_unsigned_value(const std::string& text, uint32_t* value) {
    // No sign, no blank and no octal reading: a leading 0 is a decimal digit.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // The size test above needs more than two characters, so a bare "0x" is not taken as
    // hexadecimal. It stays whole here and is refused in the loop, because x is no decimal digit.
    const std::string digits = hex ? text.substr(2) : text;
    // Ten digits are enough for the largest 32-bit value in decimal, 4294967295. The limit also
    // keeps the sum below small: ten hexadecimal digits make at most 40 bits. It counts leading
    // zeros, so 00000000001 with its eleven digits is refused although its value is 1.
    if (digits.empty() || digits.size() > 10)
        return false;
    // The sum is wider than the result, so a number just past 32 bits is still held exactly and
    // the range test after the loop sees its true size instead of a wrapped one.
    uint64_t result = 0;
    for (const char c : digits) {
        // Letters count as digits only after a 0x prefix. The text 1f therefore fails at f, while
        // 0x1f and 0x1F both read as 31.
        const int digit = c >= '0' && c <= '9'          ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1;
        // A sign, a blank, a decimal point or a second x ends the reading here, wherever it
        // stands, so "+5", "5 " and "1.0" are all refused as a whole and no leading part of them
        // is used.
        if (digit < 0)
            return false;
        // For 0x1F the sum goes from 0 to 1 and then to 1 * 16 + 15 = 31. For 010 it goes 0, 1,
        // 10, because the base stays ten without the prefix.
        result = result * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    }
    // Ten digits can still be too large: 4294967296 passes the length test and is stopped here, as
    // is 0x100000000, which has nine digits after its prefix.
    if (result > UINT32_MAX)
        return false;
    *value = static_cast<uint32_t>(result);
    // The caller's variable is written just before this return and on no other path, so after a
    // false result it holds whatever it held before. The pointer is not tested and must point to a
    // real variable.
    return true;
}

namespace {

// The three scope aliases fill the last column of k_variables. The functions below carry that
// column along without testing it, so a caller that must keep to a variable's scope has to read it
// from the row.
constexpr unsigned G = ACF_SCOPE_GLOBAL;
constexpr unsigned I = ACF_SCOPE_INSTANCE;
constexpr unsigned A = ACF_SCOPE_ANY;
// A variable of this type also takes the OFF and ON rows of k_enum_values, through value_of, with
// the values 1 and 2. Giving a variable this type is therefore enough to make the enumeration
// look-ups work for it.
constexpr auto BOOL = ACF_VALUE_TYPE_BOOLEAN;
// Text values are not checked: acf_is_legal_value accepts anything for them, the empty string
// included. A variable that needs a check has to be given another type.
constexpr auto TEXT = ACF_VALUE_TYPE_STRING;
// Signed decimal numbers within the range of int, so defaults such as -1 and -128 are legal here
// but would not be under the unsigned type.
constexpr auto INT = ACF_VALUE_TYPE_INTEGER;
constexpr auto DBL = ACF_VALUE_TYPE_DOUBLE;
// Read by acf_unsigned_value, which makes this the one number type that takes a 0x prefix for
// whole numbers and takes no sign.
constexpr auto UINT = ACF_VALUE_TYPE_UNSIGNED;
// A variable of this type needs rows of its own in k_enum_values. Without them
// acf_string_to_enum_value finds nothing and acf_is_legal_value refuses whatever is assigned.
constexpr auto ENUM = ACF_VALUE_TYPE_ENUMERATION;

// Turns a plain number into a variable type with no check that k_variables has such a row. A
// mistyped number in one of the side tables below raises no error; its entry merely never applies
// to the variable that was meant.
ACF_VARIABLE_TYPE_ENUM v(int n) {
    return static_cast<ACF_VARIABLE_TYPE_ENUM>(n);
}

// Number, name as written in settings files, value type, default, scope. Ascending by number.
const std::vector<ACF_VARIABLE_INFO> k_variables = {
    {v(79), "VERILOG_FILE", TEXT, "", G},
    {v(80), "VHDL_FILE", TEXT, "", G},
    {v(81), "SYSTEMVERILOG_FILE", TEXT, "", G},
    {v(82), "IP_FILE", TEXT, "", G},
    {v(83), "SDC_FILE", TEXT, "", G},
    {v(84), "SDC_ENTITY_FILE", TEXT, "", G},
    {v(85), "TCL_ENTITY_FILE", TEXT, "", G},
    {v(86), "SDC_ENTITY_SCRIPT_FILE", TEXT, "", G},
    {v(88), "MISC_FILE", TEXT, "", G},
    {v(91), "SOURCE_TCL_SCRIPT_FILE", TEXT, "", G},
    {v(109), "IP_COMPONENT", TEXT, "", I},
    {v(146), "USER_LIBRARIES", TEXT, "", G},
    {v(148), "NUM_PARALLEL_PROCESSORS", TEXT, "", G},
    {v(150), "MESSAGE_DISABLE", TEXT, "", G},
    {v(155), "PROJECT_IDENTIFIER", TEXT, "", G},
    {v(178), "REVISION_TYPE", ENUM, "", G},
    {v(180), "HPS_ISW_DATA", TEXT, "", A},
    {v(181), "HPS_EMIF_DATA", TEXT, "", A},
    {v(182), "EXPORT_PARTITION_SNAPSHOT_SYNTHESIZED", TEXT, "", I},
    {v(183), "EXPORT_PARTITION_SNAPSHOT_FINAL", TEXT, "", I},
    {v(187), "INSTANCE_COMMENT", TEXT, "", I},
    {v(188), "INSTANCE_LABEL", TEXT, "", I},
    {v(193), "STRICT_ENTITY_NAME_CHECK", BOOL, "OFF", G},
    {v(311), "ROUTER_TIMEOUT_MINUTES", INT, "0", G},
    {v(312), "PLACER_TIMEOUT_MINUTES", INT, "0", G},
    {v(314), "PRESERVED_NODE_NAME", TEXT, "", I},
    {v(315), "PRESERVED_NODE_ID", TEXT, "", I},
    {v(316), "PRESERVED_NODE_LOCATION", TEXT, "", I},
    {v(317), "REPORT_PACKAGE_TRACE_DELAY", BOOL, "OFF", A},
    {v(324), "OPTIMIZATION_MODE", ENUM, "", G},
    {v(325), "OPTIMIZE_HOLD_TIMING", BOOL, "OFF", G},
    {v(326), "OPTIMIZE_MULTI_CORNER_TIMING", BOOL, "OFF", G},
    {v(327), "AUTO_RESOURCE_SHARING", BOOL, "ON", G},
    {v(328), "AUTO_SHIFT_REGISTER_RECOGNITION", BOOL, "ON", G},
    {v(329), "AUTO_REGISTER_DUPLICATION", BOOL, "ON", G},
    {v(330), "PHYSICAL_SYNTHESIS_COMBO_LOGIC", BOOL, "OFF", G},
    {v(331), "PHYSICAL_SYNTHESIS_REGISTER_RETIMING", BOOL, "OFF", G},
    {v(332), "ASIC_PROTOTYPE_CHECKS", BOOL, "OFF", G},
    {v(333), "ASIC_PROTOTYPE_MODE", BOOL, "OFF", G},
    {v(334), "ASIC_EMULATION_FAST_FLOW", BOOL, "OFF", G},
    {v(335), "KEEP_RAM_REGISTERS", BOOL, "OFF", G},
    {v(336), "KEEP_DSP_REGISTERS", BOOL, "OFF", G},
    {v(337), "ASIC_PROTOTYPE_MODE_MULTI_FPGA", BOOL, "OFF", G},
    {v(339), "RAPID_DESIGN_EXPLORATION", ENUM, "STANDARD", G},
    {v(340), "REMOVE_DUPLICATE_REGISTERS", BOOL, "ON", A},
    {v(356), "SEARCH_PATH", TEXT, "", G},
    {v(357), "SEARCH_PATH_LIST", TEXT, "", G},
    {v(374), "OUTPUT_PIN_LOAD", INT, "0", A},
    {v(380), "FAMILY", TEXT, "", G},
    {v(385), "INI_VARS", TEXT, "", G},
    {v(386), "TOP_LEVEL_ENTITY_NAME", TEXT, "", G},
    {v(409), "ENABLE_NO_VEPI_INITIALIZATION_FLOW", BOOL, "OFF", G},
    {v(412), "REMOVE_REDUNDANT_LOGIC_CELLS", BOOL, "OFF", A},
    {v(421), "POWER_UP_LEVEL", TEXT, "", I},
    {v(433), "SYNTHESIS_OPTIMIZATION_TECHNIQUE", ENUM, "BALANCED", A},
    {v(473), "EDA_SIMULATION_TOOL", TEXT, "", G},
    {v(474), "EDA_TIMING_ANALYSIS_TOOL", TEXT, "", G},
    {v(475), "EDA_BOARD_DESIGN_TOOL", TEXT, "", G},
    {v(476), "EDA_SIGNAL_INTEGRITY_TOOL", TEXT, "", G},
    {v(482), "AUTO_GLOBAL_CLOCK_PROMOTION", BOOL, "ON", G},
    {v(544), "AUTO_DELAY_CHAIN_OPTIMIZATION", BOOL, "ON", G},
    {v(550), "ROUTER_EFFORT_LEVEL", ENUM, "NORMAL", G},
    {v(569), "NUMBER_OF_INVERTED_REGISTERS_REPORTED", INT, "100", G},
    {v(603), "HIERARCHICAL_PR", BOOL, "OFF", A},
    {v(621), "ENABLE_DEVICE_SPECIFIC_TCL_SCRIPT", BOOL, "OFF", G},
    {v(623), "TIMING_DRIVEN_SYNTHESIS", BOOL, "ON", G},
    {v(625), "TIMING_DRIVEN_PACKING", BOOL, "ON", G},
    {v(627), "ENTITY_UTILIZATION_REPORT", BOOL, "OFF", G},
    {v(645), "ENABLE_FPGA_TAMPER_DETECTION", BOOL, "OFF", G},
    {v(669), "PLL_BANDWIDTH_PRESET", ENUM, "AUTO", I},
    {v(683), "FITTER_EFFORT_LEVEL", ENUM, "NORMAL", G},
    {v(685), "PLACEMENT_EFFORT_MULTIPLIER", DBL, "1.0", G},
    {v(686), "ROUTER_EFFORT_MULTIPLIER", DBL, "1.0", G},
    {v(691), "ROUTER_CLOCKING_OPTIMIZATION", BOOL, "ON", G},
    {v(692), "ROUTER_HOLD_OPTIMIZATION", BOOL, "ON", G},
    {v(693), "PERIPHERY_TO_CORE_OPTIMIZATION", BOOL, "OFF", G},
    {v(694), "ADVANCED_RETIMING", BOOL, "OFF", G},
    {v(695), "SEED_SWEEP_LIST", TEXT, "", G},
    {v(698), "DEVICE", TEXT, "AUTO", G},
    {v(710), "DEFAULT_IO_STANDARD_K44", TEXT, "", G},
    {v(715), "DEFAULT_IO_STANDARD_K70", TEXT, "", G},
    {v(718), "ENABLE_NCEO_OUTPUT", BOOL, "OFF", G},
    {v(719), "RESERVE_NCEO_AFTER_CONFIGURATION", TEXT, "", G},
    {v(720), "NCEO_PIN_RESERVATION", TEXT, "", G},
    {v(724), "CVP_MODE", ENUM, "OFF", G},
    {v(725), "LUMETRAV_CONFIGURATION_SCHEME", ENUM, "ACTIVE SERIAL X4", G},
    {v(726), "PWRMGT_BUS_MODE", ENUM, "PMBUS MASTER", G},
    {v(727), "USE_CONF_DONE", TEXT, "", G},
    {v(728), "POWER_MANAGEMENT_MODE", TEXT, "", G},
    {v(729), "VOLTAGE_REGULATOR_MODE", TEXT, "", G},
    {v(730), "USE_PWRMGT_ALERT", TEXT, "", G},
    {v(731), "USE_INIT_DONE", TEXT, "", G},
    {v(732), "USE_CVP_CONFDONE", TEXT, "", G},
    {v(733), "USE_SEU_ERROR", TEXT, "", G},
    {v(734), "USE_HPS_COLD_RESET", TEXT, "", G},
    {v(735), "USE_HPS_WARM_RESET", TEXT, "", G},
    {v(736), "HPS_WARM_RESET_PIN_MODE", ENUM, "DEFAULT", G},
    {v(737), "HPS_COLD_RESET_PIN_MODE", ENUM, "DEFAULT", G},
    {v(738), "USE_CATTRIP", TEXT, "", G},
    {v(739), "USE_NCATTRIP", TEXT, "", G},
    {v(741), "USE_TAMPER_DETECTION", TEXT, "", G},
    {v(742), "USE_TAMPER_ZEROIZATION_STATUS", TEXT, "", G},
    {v(743), "USE_PCIE_CALIB_START", TEXT, "", G},
    {v(745), "USE_LOAD_FACTORY", TEXT, "", G},
    {v(746), "USE_DATA_UNLOCK", TEXT, "", G},
    {v(757), "CONFIGURATION_SCHEME", TEXT, "", G},
    {v(769), "CONFIGURATION_INITIALIZATION_CLOCK", ENUM, "INTERNAL OSCILLATOR", G},
    {v(770), "ENABLE_VREFA_PIN", BOOL, "OFF", G},
    {v(771), "ENABLE_VREFB_PIN", BOOL, "OFF", G},
    {v(774), "ENABLE_DEVICE_WIDE_RESET", BOOL, "OFF", G},
    {v(775), "ENABLE_DEVICE_WIDE_OE", BOOL, "OFF", G},
    {v(776), "RESERVE_ALL_UNUSED_PINS", TEXT, "", G},
    {v(777), "ENABLE_INIT_DONE_OUTPUT", BOOL, "OFF", G},
    {v(778), "INIT_DONE_OPEN_DRAIN", BOOL, "ON", G},
    {v(779), "RESERVE_NWS_NRS_NCS_CS_AFTER_CONFIGURATION", TEXT, "", G},
    {v(780), "RESERVE_RDYNBUSY_AFTER_CONFIGURATION", TEXT, "", G},
    {v(781), "RESERVE_DATA31_THROUGH_DATA16_AFTER_CONFIGURATION", TEXT, "", G},
    {v(782), "RESERVE_DATA15_THROUGH_DATA8_AFTER_CONFIGURATION", TEXT, "", G},
    {v(783), "RESERVE_DATA7_THROUGH_DATA1_AFTER_CONFIGURATION", TEXT, "", G},
    {v(784), "RESERVE_DATA0_AFTER_CONFIGURATION", TEXT, "", G},
    {v(785), "RESERVE_SDO_AFTER_CONFIGURATION", TEXT, "", G},
    {v(786), "RESERVE_DATA1_AFTER_CONFIGURATION", TEXT, "", G},
    {v(787), "RESERVE_DATA7_THROUGH_DATA2_AFTER_CONFIGURATION", TEXT, "", G},
    {v(788), "RESERVE_DATA7_THROUGH_DATA5_AFTER_CONFIGURATION", TEXT, "", G},
    {v(789), "RESERVE_FLASH_NCE_AFTER_CONFIGURATION", TEXT, "", G},
    {v(790), "RESERVE_OTHER_AP_PINS_AFTER_CONFIGURATION", TEXT, "", G},
    {v(791), "RESERVE_DCLK_AFTER_CONFIGURATION", TEXT, "", G},
    {v(792), "ENABLE_CONFIGURATION_PINS", BOOL, "ON", G},
    {v(793), "ENABLE_JTAG_PIN_SHARING", BOOL, "OFF", G},
    {v(794), "ENABLE_NCE_PIN", BOOL, "OFF", G},
    {v(795), "ENABLE_BOOT_SEL_PIN", BOOL, "OFF", G},
    {v(800), "ENABLE_CRC_ERROR_PIN", BOOL, "OFF", G},
    {v(801), "CRC_ERROR_CHECK_DIVISOR", INT, "1", G},
    {v(802), "SEU_SCRUB_MINIMUM_INTERVAL", UINT, "10000", G},
    {v(803), "ENABLE_INTERNAL_SCRUBBING", BOOL, "OFF", G},
    {v(806), "ENABLE_CVP_CONFDONE", BOOL, "OFF", G},
    {v(807), "CVP_CONFDONE_OPEN_DRAIN", BOOL, "ON", G},
    {v(818), "TILE_POWER_MODE", ENUM, "AUTO", G},
    {v(821), "PACKING_EFFORT_LEVEL", ENUM, "NORMAL", G},
    {v(824), "ROUTER_TIMING_OPTIMIZATION", BOOL, "ON", G},
    {v(827), "PLACEMENT_DETAILED_OPTIMIZATION", BOOL, "ON", G},
    {v(828), "POWER_OPTIMIZATION_DURING_FITTING", ENUM, "NORMAL", G},
    {v(839), "REGISTER_PACKING_POLICY", ENUM, "AUTO", G},
    {v(840), "ROUTABILITY_DRIVEN_PLACEMENT", ENUM, "AUTO", G},
    {v(841), "DENSE_PACKING", BOOL, "OFF", G},
    {v(842), "PACKING_AGGRESSIVENESS", ENUM, "NORMAL", G},
    {v(843), "SEED", UINT, "1", G},
    {v(845), "TOOL_INI_VARS", TEXT, "", G},
    {v(870), "OUTPUT_ENABLE_GROUP", INT, "-1", I},
    {v(918), "REGISTER_DUPLICATION_FOR_FANOUT", BOOL, "ON", G},
    {v(979), "FIT_MODE", ENUM, "AUTO FIT", G},
    {v(982), "AUTO_SHIFT_REGISTER_REPLACEMENT", BOOL, "ON", G},
    {v(988), "OUTPUT_DUTY_CYCLE_CONTROL", TEXT, "", I},
    {v(1040), "PROGRAMMING_MODE", TEXT, "", G},
    {v(1041), "DEVICE_IO_STANDARD", TEXT, "", G},
    {v(1042), "USER_JTAG_CODE", TEXT, "", G},
    {v(1043), "EPROM_JTAG_CODE", TEXT, "", G},
    {v(1044), "TECHNOLOGY_MAPPER", INT, "84", A},
    {v(1045), "OPTIMIZATION_TECHNIQUE", INT, "51", A},
    {v(1046), "JTAG_BST_SUPPORT", BOOL, "OFF", G},
    {v(1048), "ADVANCED_PHYSICAL_OPTIMIZATION", BOOL, "OFF", G},
    {v(1049), "PHYSICAL_SYNTHESIS_EFFORT", TEXT, "NORMAL", G},
    {v(1050), "EDA_FORMAL_VERIFICATION_TOOL", TEXT, "", G},
    {v(1082), "CONFIGURATION_VCCIO_LEVEL", TEXT, "AUTO", G},
    {v(1083), "FORCE_CONFIGURATION_VCCIO", BOOL, "OFF", G},
    {v(1085), "TIMING_ANALYZER_NODE_TAG", TEXT, "", I},
    {v(1086), "FITTER_AGGRESSIVE_ROUTABILITY", BOOL, "OFF", G},
    {v(1089), "OUTPUT_DUTY_CYCLE_DELAY", INT, "0", I},
    {v(1090), "CRC_ERROR_OPEN_DRAIN", BOOL, "ON", G},
    {v(1091), "ENABLE_SEU_ERROR_DETECTION", BOOL, "OFF", G},
    {v(1092), "ALLOW_SEU_FAULT_INJECTION", BOOL, "OFF", G},
    {v(1101), "ACTIVE_SERIAL_CLOCK", ENUM, "FREQ_100MHZ", G},
    {v(1116), "NCEO_OPEN_DRAIN", BOOL, "ON", G},
    {v(1117), "ENABLE_ED_CRC_CHECK", BOOL, "OFF", G},
    {v(1118), "ENABLE_PR_PINS", BOOL, "OFF", G},
    {v(1120), "EXTENDED_REPORTING", BOOL, "OFF", G},
    {v(1121), "PR_PINS_OPEN_DRAIN", BOOL, "OFF", G},
    {v(1124), "ENABLE_TRI_STATE_SPI_PINS", BOOL, "OFF", G},
    {v(1138), "GROUND_UNUSED_TEMPERATURE_DIODE", BOOL, "OFF", G},
    {v(1142), "CLOCK_REGION", TEXT, "", I},
    {v(1149), "PLACEMENT_AREA_EFFORT", ENUM, "NORMAL", G},
    {v(1158), "MAX_IGNORED_ASGN_MSG", INT, "10", G},
    {v(1160), "PRINT_DEBUG_MSG_AND_EXIT", TEXT, "", G},
    {v(1161), "FITTER_POST_ROUTE_OPTIMIZATION", BOOL, "ON", G},
    {v(1166), "PINSCOPE_PROBE", TEXT, "", I},
    {v(1167), "MEMORY_INIT_FILE", TEXT, "", I},
    {v(1168), "PLAN_LOCATION", TEXT, "", I},
    {v(1169), "PLAN_REGION", TEXT, "", I},
    {v(1170), "CONFIGURATION_CLOCK_FREQUENCY", DBL, "0", G},
    {v(1171), "ENABLE_CONFIGURATION_CHECKS", BOOL, "OFF", G},
    {v(1174), "PR_POF_ID", TEXT, "", I},
    {v(1175), "DESIGN_HASH", TEXT, "", I},
    {v(1176), "FAST_COMPILE_FLOW", BOOL, "OFF", G},
    {v(1177), "ROUTABILITY_FIRST_FLOW", BOOL, "OFF", G},
    {v(1178), "PLACEMENT_EFFORT_MODE", ENUM, "NORMAL EFFORT", G},
    {v(1181), "GLOBAL_SIGNAL_BALANCING", BOOL, "OFF", G},
    {v(1182), "BASE_REVISION_SETTING", TEXT, "", G},
    {v(1183), "FINAL_PLACEMENT_OPTIMIZATION", BOOL, "ON", G},
    {v(1186), "NETLIST_PRE_PLACEMENT_OPTIMIZATION", BOOL, "ON", G},
    {v(1190), "HOLD_FIXING_EXTRA_EFFORT", BOOL, "OFF", G},
    {v(1192), "PHYSICAL_RAM_RPT_MAX_ROW", INT, "500", G},
    {v(1193), "TIMING_OPTIMIZATION_PERCENT", INT, "50", G},
    {v(1194), "ROUTING_OPTIMIZATION_PERCENT", INT, "50", G},
    {v(1214), "AUTO_REMOVE_MAX_FANOUT", INT, "-1", G},
    {v(1215), "AUTO_REMOVE_UNUSED_RAMS", ENUM, "AUTO", G},
    {v(1216), "AUTO_REMOVE_UNUSED_DSPS", ENUM, "AUTO", G},
    {v(1221), "AUTO_REMOVE", BOOL, "OFF", G},
    {v(1222), "AUTO_REMOVE_THRESHOLD", INT, "0", G},
    {v(1223), "AUTO_REMOVE_UNUSED_IOS", ENUM, "AUTO", G},
    {v(1224), "AUTO_REMOVE_UNUSED_PLLS", ENUM, "AUTO", G},
    {v(1302), "ASSEMBLER_OPTIONS_KEYWORD", TEXT, "", G},
    {v(1304), "ENABLE_RBF_BITSTREAM_COMPRESSION", BOOL, "OFF", G},
    {v(1313), "SDM_JTAG_USER_CODE", TEXT, "", G},
    {v(1319), "USE_CHECKSUM_AS_USERCODE", BOOL, "OFF", G},
    {v(1320), "AUTO_RESTART_CONFIGURATION", BOOL, "OFF", G},
    {v(1321), "GENERATE_JAM_FILE", BOOL, "OFF", G},
    {v(1324), "PWRMGT_TABLE_VERSION", UINT, "1", G},
    {v(1325), "PWRMGT_VOLTAGE_STABLE_DELAY", UINT, "10", G},
    {v(1326), "PWRMGT_FPGA_RELEASE_DELAY", UINT, "10", G},
    {v(1327), "PWRMGT_INITIAL_DELAY", UINT, "0", G},
    {v(1328), "PWRMGT_BUS_SPEED_MODE", ENUM, "100 KHZ", G},
    {v(1329), "PWRMGT_SLAVE_DEVICE_TYPE", ENUM, "OTHER", G},
    {v(1330), "PWRMGT_DEVICE_ADDRESS_IN_PMBUS_SLAVE_MODE", TEXT, "", G},
    {v(1331), "PWRMGT_SLAVE_DEVICE0_ADDRESS", TEXT, "", G},
    {v(1332), "PWRMGT_SLAVE_DEVICE1_ADDRESS", TEXT, "", G},
    {v(1333), "PWRMGT_SLAVE_DEVICE2_ADDRESS", TEXT, "", G},
    {v(1334), "PWRMGT_SLAVE_DEVICE3_ADDRESS", TEXT, "", G},
    {v(1335), "PWRMGT_SLAVE_DEVICE4_ADDRESS", TEXT, "", G},
    {v(1336), "PWRMGT_SLAVE_DEVICE5_ADDRESS", TEXT, "", G},
    {v(1337), "PWRMGT_SLAVE_DEVICE6_ADDRESS", TEXT, "", G},
    {v(1338), "PWRMGT_SLAVE_DEVICE7_ADDRESS", TEXT, "", G},
    {v(1339), "PWRMGT_VOUT_FORMAT", ENUM, "AUTO DISCOVERY", G},
    {v(1340), "PWRMGT_DIRECT_FORMAT_COEFFICIENT_M", TEXT, "", G},
    {v(1341), "PWRMGT_DIRECT_FORMAT_COEFFICIENT_B", TEXT, "", G},
    {v(1342), "PWRMGT_DIRECT_FORMAT_COEFFICIENT_R", TEXT, "", G},
    {v(1343), "PWRMGT_LINEAR_FORMAT_N", TEXT, "", G},
    {v(1344), "PWRMGT_TRANSLATED_VOLTAGE_VALUE_UNIT", ENUM, "VOLTS", G},
    {v(1349), "PWRMGT_PAGE_COMMAND_ENABLE", BOOL, "OFF", G},
    {v(1350), "PWRMGT_ADV_VOUT_READING_ERR_MARGIN", UINT, "8", G},
    {v(1365), "GENERATE_TTF_FILE", BOOL, "OFF", G},
    {v(1366), "GENERATE_RBF_FILE", BOOL, "OFF", G},
    {v(1367), "GENERATE_PR_RBF_FILE", BOOL, "OFF", G},
    {v(1368), "GENERATE_HEX_FILE", BOOL, "OFF", G},
    {v(1372), "ASSEMBLER_OPTIONS_FILE", TEXT, "", G},
    {v(1394), "PR_BASE_SOF", TEXT, "", G},
    {v(1395), "PR_BASE_MSF", TEXT, "", G},
    {v(1396), "PR_SKIP_BASE_CHECK", TEXT, "", G},
    {v(1397), "GENERATE_PMSF_FILES", BOOL, "OFF", G},
    {v(1398), "GENERATE_PARTITION_OUTPUT_FILES", BOOL, "ON", A},
    {v(1399), "PROGRAMMING_BITSTREAM_AUTHENTICATION_KEY_FILE", TEXT, "", G},
    {v(1400), "ENABLE_PR_POF_ID", BOOL, "OFF", G},
    {v(1401), "HPS_INITIALIZATION", ENUM, "AFTER INIT_DONE", G},
    {v(1402), "HPS_DAP_SPLIT_MODE", ENUM, "DISABLED", G},
    {v(1403), "SEU_PRIORITY_SECTORS", BOOL, "OFF", A},
    {v(1404), "PROGRAMMING_BITSTREAM_ENCRYPTION", BOOL, "OFF", G},
    {v(1405), "PROGRAMMING_BITSTREAM_ENCRYPTION_KEY_SELECT", ENUM, "BBRAM", G},
    {v(1406), "PROGRAMMING_BITSTREAM_ENCRYPTION_UPDATE_RATIO", UINT, "0", G},
    {v(1407), "PROGRAMMING_BITSTREAM_ENCRYPTION_CNOC_SCRAMBLING", BOOL, "OFF", G},
    {v(1408), "HPS_DAP_NO_CERTIFICATE", BOOL, "OFF", G},
    {v(1409), "RSU_MAX_RETRY_COUNT", UINT, "1", G},
    {v(1410), "SECU_OPTION_DISABLE_JTAG", ENUM, "OFF", G},
    {v(1411), "SECU_OPTION_FORCE_SDM_CLOCK_TO_INT_OSC", ENUM, "OFF", G},
    {v(1412), "SECU_OPTION_FORCE_ENCRYPTION_KEY_UPDATE", ENUM, "OFF", G},
    {v(1413), "SECU_OPTION_DISABLE_VIRTUAL_EFUSES", ENUM, "OFF", G},
    {v(1414), "SECU_OPTION_LOCK_SECURITY_EFUSES", ENUM, "OFF", G},
    {v(1415), "SECU_OPTION_DISABLE_HPS_DEBUG", ENUM, "OFF", G},
    {v(1416), "SECU_OPTION_DISABLE_ENCRYPTION_KEY_IN_EFUSES", ENUM, "OFF", G},
    {v(1417), "SECU_OPTION_DISABLE_ENCRYPTION_KEY_IN_BBRAM", ENUM, "OFF", G},
    {v(1418), "SECU_OPTION_DISABLE_PUF_WRAPPED_ENCRYPTION_KEY", ENUM, "OFF", G},
    {v(1419), "ENABLE_FREQUENCY_TAMPER_DETECTION", BOOL, "OFF", G},
    {v(1420), "ENABLE_TEMPERATURE_TAMPER_DETECTION", BOOL, "OFF", G},
    {v(1422), "ANTI_TAMPER_RESPONSE", ENUM, "NO RESPONSE", G},
    {v(1423), "FREQUENCY_TAMPER_DETECTION_RANGE", UINT, "35", G},
    {v(1424), "TEMPERATURE_TAMPER_UPPER_BOUND", INT, "127", G},
    {v(1425), "TEMPERATURE_TAMPER_LOWER_BOUND", INT, "-128", G},
    {v(1426), "ENABLE_VCCL_VOLTAGE_TAMPER_DETECTION", BOOL, "OFF", G},
    {v(1427), "ENABLE_VCCL_SDM_VOLTAGE_TAMPER_DETECTION", BOOL, "OFF", G},
    {v(1428), "VOLTAGE_TAMPER_DETECTION_RANGE", UINT, "0", G},
    {v(1431), "RUN_CONFIG_CPU_FROM_INT_OSC", BOOL, "OFF", G},
    {v(1432), "ENABLE_CONFIGURATION_STATUS_CHECK", BOOL, "ON", G},
    {v(1434), "PWRMGT_PAGE_COMMAND_PAYLOAD", UINT, "255", G},
    {v(1435), "PR_BITSTREAM_ENCRYPTION", BOOL, "OFF", G},
    {v(1436), "USE_ALIAS_LEVEL_ONE", BOOL, "OFF", G},
    {v(1437), "ENABLE_L10_ATTESTATION_COMMANDS", BOOL, "OFF", G},
    {v(1521), "GENERATE_JBC_FILE", BOOL, "OFF", G},
    {v(1522), "GENERATE_SVF_FILE", BOOL, "OFF", G},
    {v(1523), "GENERATE_ISC_FILE", BOOL, "OFF", G},
    {v(1524), "GENERATE_COMPRESSED_JBC_FILE", BOOL, "OFF", G},
    {v(1586), "REGION_ASSIGNMENT", TEXT, "", I},
    {v(1620), "PLACE_REGION", TEXT, "", I},
    {v(1621), "ROUTE_REGION", TEXT, "", I},
    {v(1622), "RESERVE_PLACE_REGION", BOOL, "OFF", I},
    {v(1624), "CORE_ONLY_PLACE_REGION", BOOL, "OFF", I},
    {v(1798), "PARTITION", TEXT, "", I},
    {v(1800), "KDB_FILE_PARTITION", TEXT, "", I},
    {v(1802), "ENTITY_REBINDING", TEXT, "", I},
    {v(1805), "PRESERVE", TEXT, "", I},
    {v(1806), "KDB_PATH", TEXT, "", G},
    {v(1809), "PARTIAL_RECONFIGURATION", BOOL, "OFF", I},
    {v(1810), "RESERVED_CORE", BOOL, "OFF", I},
    {v(1813), "PARTITION_HIDDEN", BOOL, "OFF", I},
    {v(1814), "EMPTY", BOOL, "OFF", I},
    {v(1900), "INTERFACE_DESCRIPTION", TEXT, "", I},
    {v(2039), "INPUT_TERMINATION", TEXT, "", I},
    {v(2040), "LOCATION", TEXT, "", I},
};

// Settings traits by variable: 1 its values compare case-sensitively; 10, 11 and 12 the variable belongs in
// the fitter's, synthesis' and EDA netlist writer's settings reports; 63 it is never listed among the
// non-default settings; 66 it is never set by implied settings; 3 its value names a source file; 67
// any tool may create its assignments again; 68 its assignments belong to the partition above the target
// (the floorplan's region assignments: the region boxes and the region's reserve and core-only switches);
// 4 every distinct value is an assignment of its own (lists of "block=value" entries).
const std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, int>> k_traits = {
    {v(324), 10},  {v(339), 10},  {v(380), 10},  {v(386), 10},  {v(683), 10},  {v(685), 10},  {v(686), 10},
    {v(693), 10},  {v(694), 10},  {v(695), 10},  {v(818), 10},  {v(821), 10},  {v(828), 10},  {v(839), 10},
    {v(840), 10},  {v(841), 10},  {v(842), 10},  {v(979), 10},  {v(1086), 10}, {v(1149), 10}, {v(1176), 10},
    {v(1177), 10}, {v(1178), 10}, {v(1186), 10}, {v(1190), 10}, {v(1193), 10}, {v(1194), 10}, {v(329), 10},
    {v(327), 10},  {v(473), 10},  {v(474), 10},  {v(475), 10},  {v(476), 10},  {v(324), 11},  {v(380), 11},
    {v(386), 11},  {v(433), 11},  {v(340), 11},  {v(412), 11},  {v(327), 11},  {v(328), 11},  {v(329), 11},
    {v(1176), 11}, {v(473), 12},  {v(474), 12},  {v(475), 12},  {v(476), 12},  {v(380), 12},  {v(385), 63},
    {v(845), 63},  {v(1048), 66}, {v(1194), 66}, {v(1182), 1},  {v(1620), 68}, {v(1621), 68}, {v(1622), 68},
    {v(1624), 68}, {v(79), 3},    {v(80), 3},    {v(81), 3},    {v(82), 3},    {v(83), 3},    {v(88), 3},
    {v(91), 3},    {v(84), 67},   {v(85), 67},   {v(86), 67},   {v(187), 67},  {v(188), 67},  {v(1166), 67},
    {v(1394), 4},  {v(1395), 4},  {v(1396), 4},
};

// Smart actions by variable (every other variable has none).
const std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, const char*>> k_smart_actions = {
    {v(84), "SOURCE"},     {v(85), "SOURCE"},     {v(86), "SOURCE"},      {v(109), "SOURCE"},
    {v(314), "FIT_PLACE"}, {v(315), "FIT_PLACE"}, {v(316), "FIT_PLACE"},  {v(374), "POWER"},
    {v(421), "SOURCE"},    {v(474), "TAN"},       {v(728), "POWER"},      {v(870), "FIT_ROUTE"},
    {v(1040), "ASM"},      {v(1142), "FIT_PLAN"}, {v(1166), "PINSCOPE"},  {v(1167), "MIF"},
    {v(1174), "ASM"},      {v(1175), "ASM"},      {v(1586), "FIT_PLACE"}, {v(1620), "FIT_PLAN"},
    {v(1621), "FIT_PLAN"}, {v(1622), "FIT_PLAN"}, {v(1624), "FIT_PLAN"},  {v(1798), "SOURCE"},
    {v(1805), "SOURCE"},   {v(1900), "SOURCE"},
};

// Variables that apply to some families only (every other variable applies to all).
const std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, DEV_FAMILY_ENUM>> k_family_coverage = {
    {v(1049), static_cast<DEV_FAMILY_ENUM>(48)},
    {v(327), static_cast<DEV_FAMILY_ENUM>(48)},
    // Device options: CRC error detection by pin (800) or by check (1117), the VREF pins and the
    // auto-restart option of base family 44, and the active-parallel reservations.
    {v(800), static_cast<DEV_FAMILY_ENUM>(28)},
    {v(800), static_cast<DEV_FAMILY_ENUM>(44)},
    {v(800), static_cast<DEV_FAMILY_ENUM>(48)},
    {v(1117), static_cast<DEV_FAMILY_ENUM>(15)},
    {v(1117), static_cast<DEV_FAMILY_ENUM>(50)},
    {v(770), static_cast<DEV_FAMILY_ENUM>(44)},
    {v(771), static_cast<DEV_FAMILY_ENUM>(44)},
    {v(1320), static_cast<DEV_FAMILY_ENUM>(44)},
    {v(788), static_cast<DEV_FAMILY_ENUM>(15)},
    {v(788), static_cast<DEV_FAMILY_ENUM>(28)},
    {v(789), static_cast<DEV_FAMILY_ENUM>(15)},
    {v(789), static_cast<DEV_FAMILY_ENUM>(28)},
    {v(790), static_cast<DEV_FAMILY_ENUM>(15)},
    {v(790), static_cast<DEV_FAMILY_ENUM>(28)},
    // Output duty-cycle settings of the pin tables.
    {v(988), static_cast<DEV_FAMILY_ENUM>(70)},
    {v(1089), static_cast<DEV_FAMILY_ENUM>(70)},
};

// File categories (every other variable is of category 0): 1 synthesis, 2 fitter, 13 EDA tools, 15
// source files, 16 scripts.
const std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, int>> k_file_categories = {
    {v(725), 5},  {v(79), 15},  {v(80), 15},  {v(81), 15},  {v(91), 16},  {v(327), 1},  {v(328), 1},
    {v(340), 1},  {v(412), 1},  {v(433), 1},  {v(473), 13}, {v(474), 13}, {v(475), 13}, {v(476), 13},
    {v(683), 2},  {v(685), 2},  {v(686), 2},  {v(693), 2},  {v(694), 2},  {v(818), 2},  {v(821), 2},
    {v(828), 2},  {v(839), 2},  {v(840), 2},  {v(841), 2},  {v(842), 2},  {v(979), 2},  {v(1086), 2},
    {v(1149), 2}, {v(1176), 2}, {v(1177), 2}, {v(1178), 2}, {v(1186), 2}, {v(1190), 2}, {v(1193), 2},
    {v(1194), 2}, {v(1405), 9},
};

// Variables that live in sub-sections of one type only (every other variable may be assigned in
// any section and lives in the namespace itself).
const std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, ACF_SECTION_TYPE_ENUM>> k_home_sections = {
    {v(340), ACF_SECTION_TYPE_ANALYSIS_SETTINGS},
    {v(412), ACF_SECTION_TYPE_ANALYSIS_SETTINGS},
    {v(433), ACF_SECTION_TYPE_ANALYSIS_SETTINGS},
};

// Defaults of some families that differ from the variable's own.
struct FAMILY_DEFAULT {
    // Together with the family this is the key of the row. The search takes the first row that
    // fits, so a second row for the same pair would have no effect.
    ACF_VARIABLE_TYPE_ENUM variable;
    // Compared for equality alone: a default given for one family is not passed on to related
    // families, which need rows of their own.
    DEV_FAMILY_ENUM family;
    // Written as in settings files, because it is returned in place of the variable's own default
    // and read the same way. For an enumeration it should be a text that k_enum_values lists, as
    // OPTIMIZED EFFORT is for variable 1178.
    const char* value;
};
// These rows are looked at before the default in k_variables. Variable 1178 is NORMAL EFFORT in
// general but OPTIMIZED EFFORT for family 50, and 1182 is empty in general but NONE for family 72.
const FAMILY_DEFAULT k_family_defaults[] = {
    {v(1178), static_cast<DEV_FAMILY_ENUM>(50), "OPTIMIZED EFFORT"},
    {v(1182), static_cast<DEV_FAMILY_ENUM>(72), "NONE"},
};

// Defaults as report windows show them.
const std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, const char*>> k_report_window_defaults = {
    {v(683), "Normal (balanced)"},
    {v(979), "Auto Fit (reduce effort after timing is met)"},
};

// User-interface names of variables that have one of their own.
const std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, const char*>> k_ui_names = {
    {v(324), "Optimization Mode"},
    {v(339), "Rapid Design Exploration"},
    {v(380), "Device Family"},
    {v(386), "Top-level Entity"},
    {v(683), "Fitter Effort"},
    {v(698), "Device"},
    {v(718), "Enable nCEO output"},
    {v(719), "Reserve nCEO pin after configuration"},
    {v(720), "nCEO pin"},
    {v(724), "Configuration via Protocol"},
    {v(757), "Configuration scheme"},
    {v(769), "Initialization clock source"},
    {v(770), "Enable VREFA pin"},
    {v(771), "Enable VREFB pin"},
    {v(774), "Enable device-wide reset (DEV_CLRn)"},
    {v(775), "Enable device-wide output enable (DEV_OE)"},
    {v(776), "Reserve all unused pins"},
    {v(777), "Enable INIT_DONE output"},
    {v(778), "INIT_DONE open drain"},
    {v(779), "nWS, nRS, nCS, CS"},
    {v(780), "RDYnBUSY"},
    {v(781), "Data[31..16]"},
    {v(782), "Data[15..8]"},
    {v(783), "Data[7..1]"},
    {v(784), "Data[0]"},
    {v(785), "SDO"},
    {v(786), "Data[1]/ASDO"},
    {v(787), "Data[7..2]"},
    {v(788), "Data[7..5]"},
    {v(789), "FLASH_nCE/nCSO"},
    {v(790), "Other Active Parallel pins"},
    {v(791), "DCLK"},
    {v(792), "Enable configuration pins"},
    {v(793), "Enable JTAG pin sharing"},
    {v(794), "Enable nCE pin"},
    {v(795), "Enable BOOT_SEL pin"},
    {v(800), "Enable error detection CRC_ERROR pin"},
    {v(801), "Error detection CRC clock divisor"},
    {v(803), "Enable internal scrubbing"},
    {v(806), "Enable CvP CONF_DONE"},
    {v(807), "CvP CONF_DONE open drain"},
    {v(840), "Routability-Driven Placement"},
    {v(979), "Fit Mode"},
    {v(1082), "Configuration Voltage Level"},
    {v(1083), "Force Configuration Voltage Level"},
    {v(1090), "CRC_ERROR open drain"},
    {v(1101), "Active Serial clock source"},
    {v(1116), "nCEO open drain"},
    {v(1117), "Enable error detection CRC"},
    {v(1118), "Enable partial reconfiguration pins"},
    {v(1121), "PR_DONE open drain"},
    {v(1124), "Tri-state SPI pins after configuration"},
    {v(1178), "Placement Effort"},
    {v(1194), "Routing Optimization Percentage"},
    {v(1320), "Auto-restart configuration after error"},
};

// One legal value of one variable, tying a number to its two spellings. The look-ups below go
// through these rows from the top and stop at the first fit, so the position of a row matters as
// well as its content.
struct ENUM_VALUE {
    // Zero makes the row apply to all on/off variables instead of one; value_of makes that
    // distinction, so code that reads the table should ask it and not compare this field directly.
    ACF_VARIABLE_TYPE_ENUM variable;
    // Unique within a variable but not across the table: 3 is STANDARD for 178 and 339 but OFF for
    // 724 and for 1410 to 1418. A number has its full meaning only together with its variable.
    ACF_ENUM_VALUE_ENUM value;
    // The spelling for settings files. Where several variables share a spelling, such as NORMAL or
    // AUTO, their rows also share the user text, and acf_string_to_user_friendly relies on that
    // because it is not told the variable.
    const char* text;
    // The spelling shown to users. It is accepted as input too, so within one variable it must not
    // equal the text of a different value, even when case is ignored.
    const char* user_text;
    // Information for the caller of acf_is_value_debug. It does not hide the value: a row with the
    // flag set is still listed, still converted and still legal. At present value 37 of variable
    // 324 has it.
    bool debug;
};

// Whether the value row belongs to the variable.
bool value_of(const ENUM_VALUE& e, ACF_VARIABLE_TYPE_ENUM type) {
    // The shared OFF and ON rows are written as v(0) and recognised here by
    // ACF_VARIABLE_TYPE_INVALID, so the two must stay the same number. An unknown type is reported
    // as a string by acf_get_value_type and therefore does not pick up these rows.
    if (e.variable == ACF_VARIABLE_TYPE_INVALID)
        return acf_get_value_type(type) == ACF_VALUE_TYPE_BOOLEAN;
    // The value type is not looked at for ordinary rows. That is how integer variable 374 can have
    // a row, 63, and be read as an enumeration, while acf_is_legal_value still checks it as a
    // number.
    return e.variable == type;
}

// Values of enumeration variables in each variable's order: number, settings-file text, user text,
// debug flag. Variable 0 stands for every on/off variable. Within a variable numbers name one text each.
const ENUM_VALUE k_enum_values[] = {
    {v(178), static_cast<ACF_ENUM_VALUE_ENUM>(3), "STANDARD", "Standard", false},
    {v(178), static_cast<ACF_ENUM_VALUE_ENUM>(4), "PR_BASE", "PR base", false},
    {v(178), static_cast<ACF_ENUM_VALUE_ENUM>(5), "PR_SYNTHESIS", "PR synthesis", false},
    {v(178), static_cast<ACF_ENUM_VALUE_ENUM>(6), "PR_IMPL", "PR implementation", false},
    {v(0), static_cast<ACF_ENUM_VALUE_ENUM>(1), "OFF", "Off", false},
    {v(0), static_cast<ACF_ENUM_VALUE_ENUM>(2), "ON", "On", false},
    {v(324), static_cast<ACF_ENUM_VALUE_ENUM>(31), "BALANCED", "Balanced", false},
    {v(324), static_cast<ACF_ENUM_VALUE_ENUM>(32), "HIGH PERFORMANCE EFFORT", "High performance effort",
     false},
    {v(324), static_cast<ACF_ENUM_VALUE_ENUM>(33), "HIGH PERFORMANCE WITH MAXIMUM PLACEMENT EFFORT",
     "High performance with maximum placement effort", false},
    {v(324), static_cast<ACF_ENUM_VALUE_ENUM>(34), "SUPERIOR PERFORMANCE", "Superior performance", false},
    {v(324), static_cast<ACF_ENUM_VALUE_ENUM>(35), "SUPERIOR PERFORMANCE WITH MAXIMUM PLACEMENT EFFORT",
     "Superior performance with maximum placement effort", false},
    {v(324), static_cast<ACF_ENUM_VALUE_ENUM>(36), "AGGRESSIVE ROUTABILITY", "Aggressive routability", false},
    {v(324), static_cast<ACF_ENUM_VALUE_ENUM>(37), "DENSE PACKING", "Dense packing", true},
    {v(324), static_cast<ACF_ENUM_VALUE_ENUM>(38), "NO NETLIST OPTIMIZATION", "No netlist optimization",
     false},
    {v(324), static_cast<ACF_ENUM_VALUE_ENUM>(39), "ROUTABILITY EFFORT", "Routability effort", false},
    {v(324), static_cast<ACF_ENUM_VALUE_ENUM>(40), "POWER EFFORT", "Power effort", false},
    {v(324), static_cast<ACF_ENUM_VALUE_ENUM>(41), "AGGRESSIVE POWER", "Aggressive power", false},
    {v(324), static_cast<ACF_ENUM_VALUE_ENUM>(42), "AGGRESSIVE AREA", "Aggressive area", false},
    {v(324), static_cast<ACF_ENUM_VALUE_ENUM>(43), "AGGRESSIVE COMPILE TIME", "Aggressive compile time",
     false},
    {v(324), static_cast<ACF_ENUM_VALUE_ENUM>(44), "FAST COMPILE TIME", "Fast compile time", false},
    {v(339), static_cast<ACF_ENUM_VALUE_ENUM>(3), "STANDARD", "Standard", false},
    {v(339), static_cast<ACF_ENUM_VALUE_ENUM>(47), "QOR", "QoR", false},
    {v(339), static_cast<ACF_ENUM_VALUE_ENUM>(48), "HOLD ONLY", "Hold Only", false},
    {v(433), static_cast<ACF_ENUM_VALUE_ENUM>(100), "SPEED", "Speed", false},
    {v(433), static_cast<ACF_ENUM_VALUE_ENUM>(101), "AREA", "Area", false},
    {v(433), static_cast<ACF_ENUM_VALUE_ENUM>(102), "BALANCED", "Balanced", false},
    {v(550), static_cast<ACF_ENUM_VALUE_ENUM>(103), "NORMAL", "Normal", false},
    {v(550), static_cast<ACF_ENUM_VALUE_ENUM>(104), "EXTRA EFFORT", "Extra effort", false},
    {v(683), static_cast<ACF_ENUM_VALUE_ENUM>(105), "MINIMUM", "Minimum", false},
    {v(683), static_cast<ACF_ENUM_VALUE_ENUM>(106), "NORMAL", "Normal", false},
    {v(683), static_cast<ACF_ENUM_VALUE_ENUM>(107), "MAXIMUM", "Maximum", false},
    {v(818), static_cast<ACF_ENUM_VALUE_ENUM>(108), "AUTO", "Auto", false},
    {v(818), static_cast<ACF_ENUM_VALUE_ENUM>(109), "FORCE ALL USED TILES TO HIGH SPEED",
     "Force all used tiles to high speed", false},
    {v(818), static_cast<ACF_ENUM_VALUE_ENUM>(110), "FORCE ALL TILES TO LOW POWER",
     "Force all tiles to low power", false},
    {v(821), static_cast<ACF_ENUM_VALUE_ENUM>(111), "NORMAL", "Normal", false},
    {v(821), static_cast<ACF_ENUM_VALUE_ENUM>(112), "EXTRA EFFORT", "Extra effort", false},
    {v(828), static_cast<ACF_ENUM_VALUE_ENUM>(113), "OFF", "Off", false},
    {v(828), static_cast<ACF_ENUM_VALUE_ENUM>(114), "NORMAL", "Normal", false},
    {v(828), static_cast<ACF_ENUM_VALUE_ENUM>(115), "ALWAYS", "Always", false},
    {v(839), static_cast<ACF_ENUM_VALUE_ENUM>(116), "AUTO", "Auto", false},
    {v(839), static_cast<ACF_ENUM_VALUE_ENUM>(117), "NEVER", "Never", false},
    {v(839), static_cast<ACF_ENUM_VALUE_ENUM>(118), "ALWAYS", "Always", false},
    {v(840), static_cast<ACF_ENUM_VALUE_ENUM>(119), "AUTO", "Auto", false},
    {v(840), static_cast<ACF_ENUM_VALUE_ENUM>(120), "NEVER", "Never", false},
    {v(840), static_cast<ACF_ENUM_VALUE_ENUM>(121), "ALWAYS", "Always", false},
    {v(842), static_cast<ACF_ENUM_VALUE_ENUM>(122), "NORMAL", "Normal", false},
    {v(842), static_cast<ACF_ENUM_VALUE_ENUM>(123), "HIGH", "High", false},
    {v(842), static_cast<ACF_ENUM_VALUE_ENUM>(124), "AGGRESSIVE", "Aggressive", false},
    {v(979), static_cast<ACF_ENUM_VALUE_ENUM>(125), "AUTO FIT", "Auto fit", false},
    {v(979), static_cast<ACF_ENUM_VALUE_ENUM>(126), "STANDARD FIT", "Standard fit", false},
    {v(979), static_cast<ACF_ENUM_VALUE_ENUM>(127), "FAST FIT", "Fast fit", false},
    {v(1149), static_cast<ACF_ENUM_VALUE_ENUM>(128), "NORMAL", "Normal", false},
    {v(1149), static_cast<ACF_ENUM_VALUE_ENUM>(129), "HIGH", "High", false},
    {v(1178), static_cast<ACF_ENUM_VALUE_ENUM>(130), "NORMAL EFFORT", "Normal effort", false},
    {v(1178), static_cast<ACF_ENUM_VALUE_ENUM>(131), "HIGH EFFORT", "High effort", false},
    {v(1178), static_cast<ACF_ENUM_VALUE_ENUM>(132), "MAXIMUM EFFORT", "Maximum effort", false},
    {v(1178), static_cast<ACF_ENUM_VALUE_ENUM>(133), "OPTIMIZED EFFORT", "Optimized effort", false},
    {v(1178), static_cast<ACF_ENUM_VALUE_ENUM>(134), "OPTIMIZE FOR HIGH UTILIZATION",
     "Optimize for high utilization", false},
    {v(1215), static_cast<ACF_ENUM_VALUE_ENUM>(135), "AUTO", "Auto", false},
    {v(1215), static_cast<ACF_ENUM_VALUE_ENUM>(136), "REMOVE", "Remove", false},
    {v(1215), static_cast<ACF_ENUM_VALUE_ENUM>(137), "KEEP", "Keep", false},
    {v(1216), static_cast<ACF_ENUM_VALUE_ENUM>(138), "AUTO", "Auto", false},
    {v(1216), static_cast<ACF_ENUM_VALUE_ENUM>(139), "REMOVE", "Remove", false},
    {v(1216), static_cast<ACF_ENUM_VALUE_ENUM>(140), "KEEP", "Keep", false},
    {v(1223), static_cast<ACF_ENUM_VALUE_ENUM>(141), "AUTO", "Auto", false},
    {v(1223), static_cast<ACF_ENUM_VALUE_ENUM>(142), "REMOVE", "Remove", false},
    {v(1223), static_cast<ACF_ENUM_VALUE_ENUM>(143), "KEEP", "Keep", false},
    {v(1224), static_cast<ACF_ENUM_VALUE_ENUM>(144), "AUTO", "Auto", false},
    {v(1224), static_cast<ACF_ENUM_VALUE_ENUM>(145), "REMOVE", "Remove", false},
    {v(1224), static_cast<ACF_ENUM_VALUE_ENUM>(146), "KEEP", "Keep", false},
    // The active serial clock: each text names the frequency the option data writes for its value; the
    // option data knows no frequency for 292 to 298 and writes 0.
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(292), "FREQ_10MHZ", "10 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(293), "FREQ_12_5MHZ", "12.5 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(294), "FREQ_15MHZ", "15 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(295), "FREQ_20MHZ", "20 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(296), "FREQ_24MHZ", "24 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(297), "FREQ_30MHZ", "30 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(298), "FREQ_40MHZ", "40 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(299), "FREQ_25MHZ", "25 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(300), "FREQ_50MHZ", "50 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(301), "FREQ_71_5MHZ", "71.5 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(302), "FREQ_80MHZ", "80 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(303), "FREQ_100MHZ", "100 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(304), "FREQ_108MHZ", "108 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(305), "FREQ_125MHZ", "125 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(306), "FREQ_133MHZ", "133 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(307), "FREQ_166MHZ", "166 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(308), "FREQ_166_6MHZ", "166.6 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(309), "FREQ_25MHZ_ALT", "25 MHz (alternate)", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(310), "FREQ_38MHZ", "38 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(311), "FREQ_58MHZ", "58 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(312), "FREQ_77MHZ", "77 MHz", false},
    {v(1101), static_cast<ACF_ENUM_VALUE_ENUM>(313), "FREQ_115MHZ", "115 MHz", false},
    // The initialization clock: 194 to 196 are the frequencies the option data writes; 191 to 193 give 0.
    {v(769), static_cast<ACF_ENUM_VALUE_ENUM>(191), "INTERNAL OSCILLATOR", "Internal Oscillator", false},
    {v(769), static_cast<ACF_ENUM_VALUE_ENUM>(192), "CLKUSR", "CLKUSR", false},
    {v(769), static_cast<ACF_ENUM_VALUE_ENUM>(193), "OSC_CLK_1_OTHER", "OSC_CLK_1 other", false},
    {v(769), static_cast<ACF_ENUM_VALUE_ENUM>(194), "OSC_CLK_1_25MHZ", "OSC_CLK_1 25 MHz", false},
    {v(769), static_cast<ACF_ENUM_VALUE_ENUM>(195), "OSC_CLK_1_100MHZ", "OSC_CLK_1 100 MHz", false},
    {v(769), static_cast<ACF_ENUM_VALUE_ENUM>(196), "OSC_CLK_1_125MHZ", "OSC_CLK_1 125 MHz", false},
    {v(724), static_cast<ACF_ENUM_VALUE_ENUM>(3), "OFF", "Off", false},
    {v(724), static_cast<ACF_ENUM_VALUE_ENUM>(168), "CORE_INITIALIZATION", "Core initialization", false},
    {v(724), static_cast<ACF_ENUM_VALUE_ENUM>(169), "CORE_UPDATE", "Core update", false},
    {v(724), static_cast<ACF_ENUM_VALUE_ENUM>(170), "CORE_INITIALIZATION_AND_UPDATE",
     "Core initialization and update", false},
    // The secure device manager's options.
    {v(725), static_cast<ACF_ENUM_VALUE_ENUM>(174), "ACTIVE SERIAL X4", "Active Serial x4", false},
    {v(725), static_cast<ACF_ENUM_VALUE_ENUM>(175), "ACTIVE SERIAL X4 MULTI", "Active Serial x4 multi-device",
     false},
    {v(725), static_cast<ACF_ENUM_VALUE_ENUM>(178), "AVST X8", "Avalon Streaming x8", false},
    {v(725), static_cast<ACF_ENUM_VALUE_ENUM>(179), "AVST X16", "Avalon Streaming x16", false},
    {v(725), static_cast<ACF_ENUM_VALUE_ENUM>(180), "AVST X32", "Avalon Streaming x32", false},
    {v(726), static_cast<ACF_ENUM_VALUE_ENUM>(181), "PMBUS MASTER", "PMBus Master", false},
    {v(726), static_cast<ACF_ENUM_VALUE_ENUM>(182), "PMBUS SLAVE", "PMBus Slave", false},
    {v(736), static_cast<ACF_ENUM_VALUE_ENUM>(183), "DEFAULT", "Default", false},
    {v(736), static_cast<ACF_ENUM_VALUE_ENUM>(184), "BIDIRECTIONAL", "Bidirectional", false},
    {v(737), static_cast<ACF_ENUM_VALUE_ENUM>(183), "DEFAULT", "Default", false},
    {v(737), static_cast<ACF_ENUM_VALUE_ENUM>(184), "BIDIRECTIONAL", "Bidirectional", false},
    {v(1328), static_cast<ACF_ENUM_VALUE_ENUM>(443), "100 KHZ", "100 kHz", false},
    {v(1328), static_cast<ACF_ENUM_VALUE_ENUM>(444), "400 KHZ", "400 kHz", false},
    {v(1329), static_cast<ACF_ENUM_VALUE_ENUM>(445), "REGULATOR A", "Regulator A", false},
    {v(1329), static_cast<ACF_ENUM_VALUE_ENUM>(446), "REGULATOR B", "Regulator B", false},
    {v(1329), static_cast<ACF_ENUM_VALUE_ENUM>(447), "REGULATOR C", "Regulator C", false},
    {v(1329), static_cast<ACF_ENUM_VALUE_ENUM>(448), "OTHER", "Other", false},
    {v(1329), static_cast<ACF_ENUM_VALUE_ENUM>(449), "REGULATOR D", "Regulator D", false},
    {v(1329), static_cast<ACF_ENUM_VALUE_ENUM>(450), "NONE", "None", false},
    {v(1329), static_cast<ACF_ENUM_VALUE_ENUM>(456), "RESERVED", "Reserved", false},
    {v(1339), static_cast<ACF_ENUM_VALUE_ENUM>(451), "AUTO DISCOVERY", "Auto discovery", false},
    {v(1339), static_cast<ACF_ENUM_VALUE_ENUM>(452), "DIRECT FORMAT", "Direct format", false},
    {v(1339), static_cast<ACF_ENUM_VALUE_ENUM>(453), "LINEAR FORMAT", "Linear format", false},
    {v(1344), static_cast<ACF_ENUM_VALUE_ENUM>(454), "MILLIVOLTS", "Millivolts", false},
    {v(1344), static_cast<ACF_ENUM_VALUE_ENUM>(455), "VOLTS", "Volts", false},
    {v(1401), static_cast<ACF_ENUM_VALUE_ENUM>(470), "HPS FIRST", "HPS first", false},
    {v(1401), static_cast<ACF_ENUM_VALUE_ENUM>(471), "AFTER INIT_DONE", "After INIT_DONE", false},
    {v(1402), static_cast<ACF_ENUM_VALUE_ENUM>(472), "DISABLED", "Disabled", false},
    {v(1402), static_cast<ACF_ENUM_VALUE_ENUM>(473), "HPS PINS", "HPS Pins", false},
    {v(1402), static_cast<ACF_ENUM_VALUE_ENUM>(474), "SDM PINS", "SDM Pins", false},
    {v(1405), static_cast<ACF_ENUM_VALUE_ENUM>(475), "BBRAM", "Battery backup RAM", false},
    {v(1405), static_cast<ACF_ENUM_VALUE_ENUM>(476), "EFUSES", "eFuses", false},
    {v(1405), static_cast<ACF_ENUM_VALUE_ENUM>(477), "PUF", "PUF", false},
    {v(1410), static_cast<ACF_ENUM_VALUE_ENUM>(2), "ON", "On", false},
    {v(1410), static_cast<ACF_ENUM_VALUE_ENUM>(3), "OFF", "Off", false},
    {v(1410), static_cast<ACF_ENUM_VALUE_ENUM>(478), "ON CHECKED", "On, checked", false},
    {v(1410), static_cast<ACF_ENUM_VALUE_ENUM>(479), "ON STICKY", "On, sticky", false},
    {v(1411), static_cast<ACF_ENUM_VALUE_ENUM>(2), "ON", "On", false},
    {v(1411), static_cast<ACF_ENUM_VALUE_ENUM>(3), "OFF", "Off", false},
    {v(1411), static_cast<ACF_ENUM_VALUE_ENUM>(478), "ON CHECKED", "On, checked", false},
    {v(1411), static_cast<ACF_ENUM_VALUE_ENUM>(479), "ON STICKY", "On, sticky", false},
    {v(1412), static_cast<ACF_ENUM_VALUE_ENUM>(2), "ON", "On", false},
    {v(1412), static_cast<ACF_ENUM_VALUE_ENUM>(3), "OFF", "Off", false},
    {v(1412), static_cast<ACF_ENUM_VALUE_ENUM>(478), "ON CHECKED", "On, checked", false},
    {v(1412), static_cast<ACF_ENUM_VALUE_ENUM>(479), "ON STICKY", "On, sticky", false},
    {v(1413), static_cast<ACF_ENUM_VALUE_ENUM>(2), "ON", "On", false},
    {v(1413), static_cast<ACF_ENUM_VALUE_ENUM>(3), "OFF", "Off", false},
    {v(1413), static_cast<ACF_ENUM_VALUE_ENUM>(478), "ON CHECKED", "On, checked", false},
    {v(1413), static_cast<ACF_ENUM_VALUE_ENUM>(479), "ON STICKY", "On, sticky", false},
    {v(1414), static_cast<ACF_ENUM_VALUE_ENUM>(2), "ON", "On", false},
    {v(1414), static_cast<ACF_ENUM_VALUE_ENUM>(3), "OFF", "Off", false},
    {v(1414), static_cast<ACF_ENUM_VALUE_ENUM>(478), "ON CHECKED", "On, checked", false},
    {v(1414), static_cast<ACF_ENUM_VALUE_ENUM>(479), "ON STICKY", "On, sticky", false},
    {v(1415), static_cast<ACF_ENUM_VALUE_ENUM>(2), "ON", "On", false},
    {v(1415), static_cast<ACF_ENUM_VALUE_ENUM>(3), "OFF", "Off", false},
    {v(1415), static_cast<ACF_ENUM_VALUE_ENUM>(478), "ON CHECKED", "On, checked", false},
    {v(1415), static_cast<ACF_ENUM_VALUE_ENUM>(479), "ON STICKY", "On, sticky", false},
    {v(1416), static_cast<ACF_ENUM_VALUE_ENUM>(2), "ON", "On", false},
    {v(1416), static_cast<ACF_ENUM_VALUE_ENUM>(3), "OFF", "Off", false},
    {v(1416), static_cast<ACF_ENUM_VALUE_ENUM>(478), "ON CHECKED", "On, checked", false},
    {v(1416), static_cast<ACF_ENUM_VALUE_ENUM>(479), "ON STICKY", "On, sticky", false},
    {v(1417), static_cast<ACF_ENUM_VALUE_ENUM>(2), "ON", "On", false},
    {v(1417), static_cast<ACF_ENUM_VALUE_ENUM>(3), "OFF", "Off", false},
    {v(1417), static_cast<ACF_ENUM_VALUE_ENUM>(478), "ON CHECKED", "On, checked", false},
    {v(1417), static_cast<ACF_ENUM_VALUE_ENUM>(479), "ON STICKY", "On, sticky", false},
    {v(1418), static_cast<ACF_ENUM_VALUE_ENUM>(2), "ON", "On", false},
    {v(1418), static_cast<ACF_ENUM_VALUE_ENUM>(3), "OFF", "Off", false},
    {v(1418), static_cast<ACF_ENUM_VALUE_ENUM>(478), "ON CHECKED", "On, checked", false},
    {v(1418), static_cast<ACF_ENUM_VALUE_ENUM>(479), "ON STICKY", "On, sticky", false},
    {v(1422), static_cast<ACF_ENUM_VALUE_ENUM>(52), "NO RESPONSE", "No response", false},
    {v(1422), static_cast<ACF_ENUM_VALUE_ENUM>(480), "NOTIFY", "Notify", false},
    {v(1422), static_cast<ACF_ENUM_VALUE_ENUM>(481), "NOTIFY AND LOCK", "Notify and lock", false},
    {v(1422), static_cast<ACF_ENUM_VALUE_ENUM>(482), "NOTIFY, LOCK AND CLEAR", "Notify, lock and clear",
     false},
    {v(1422), static_cast<ACF_ENUM_VALUE_ENUM>(483), "NOTIFY, LOCK AND ZEROIZE", "Notify, lock and zeroize",
     false},
    // Variable 374 read as an enumeration: the value that turns migration pin IDs on.
    {v(374), static_cast<ACF_ENUM_VALUE_ENUM>(63), "63", "63", false},
    // The PLL bandwidth preset; last, so that a look-up by value alone finds 683's MAXIMUM for 107.
    {v(669), static_cast<ACF_ENUM_VALUE_ENUM>(49), "AUTO", "Auto", false},
    {v(669), static_cast<ACF_ENUM_VALUE_ENUM>(82), "HIGH", "High", false},
    {v(669), static_cast<ACF_ENUM_VALUE_ENUM>(83), "LOW", "Low", false},
    {v(669), static_cast<ACF_ENUM_VALUE_ENUM>(107), "MEDIUM", "Medium", false},
};

// Compares whole texts without regard to case, so a name that is merely the start of another does
// not match: SEARCH_PATH is not taken for SEARCH_PATH_LIST. The second argument must not be null;
// the tables pass string literals.
bool same_text(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// Tells whether the whole text is one number of the given type. The value itself is thrown away,
// so a caller that needs it must parse again in the same way. A type other than double or unsigned
// is treated as a signed integer.
bool is_number(const std::string& text, ACF_VALUE_TYPE_ENUM type) {
    // This test has to come first. For an empty text strtod and strtoll leave the end pointer at
    // the start, which is already the terminating zero, and the final test would then accept it as
    // a complete number.
    if (text.empty())
        return false;
    // The C functions below need a zero-terminated string. The pointer stays valid through the
    // function because the text is not changed in the meantime.
    const char* begin = text.c_str();
    // Set by strtod or strtoll to the first character they did not use. If they find no number at
    // all it points back to the beginning, so a text like "abc" or a lone blank fails the last
    // test.
    char* end = nullptr;
    // The conversion functions set errno on a range error but do not clear it on success. Without
    // this line an ERANGE left by some earlier call would make a good number look bad.
    errno = 0;
    // Stays true for doubles, whose range is judged by errno alone: 1e999 overflows, sets ERANGE
    // and is refused.
    bool in_range = true;
    if (type == ACF_VALUE_TYPE_DOUBLE) {
        // Accepts what the C library accepts, so a leading blank, a sign and an exponent are fine:
        // "1.0", "-2" and "1e3" pass. The decimal point is the one of the current C locale.
        std::strtod(begin, &end);
    } else if (type == ACF_VALUE_TYPE_UNSIGNED) {
        // A throwaway target, needed because the reader has to store its result somewhere; here
        // the yes or no is what counts.
        uint32_t value = 0;
        // Returns at once, since this branch uses neither errno nor the end pointer. Sharing the
        // reader with the code that later fetches the value keeps check and use in step, which
        // strtoul would not: it accepts a minus sign and wraps the number round.
        return acf_unsigned_value(text, &value);
    } else {
        // Decimal, and within what an integer setting holds.
        const long long value = std::strtoll(begin, &end, 10);
        // Where long long is wider than int, 2147483648 parses without an error and is refused by
        // this comparison. A number too large even for long long comes back clamped with ERANGE
        // set, and the errno test catches that as well.
        in_range = value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
    }
    // All conditions are needed: errno for overflow in the conversion, the int range for signed
    // integers, and the end pointer for leftovers. For "12abc" the conversion gives 12 without any
    // error, but the pointer stops at a, so the text is refused.
    return errno == 0 && in_range && end != nullptr && *end == '\0';
}

}  // namespace

// Hands out the table itself, not a copy, in ascending order of number. The reference stays good
// until the program ends. The tables are filled during program start, so a static initialiser in
// another source file must not count on them being ready.
const std::vector<ACF_VARIABLE_INFO>& acf_variable_table() {
    return k_variables;
}

// The base of most functions below: it finds the row by binary search, or gives null for a number
// that has none. The pointer leads into the constant table, so callers may keep it and must not
// free it.
const ACF_VARIABLE_INFO* acf_get_variable_info(ACF_VARIABLE_TYPE_ENUM type) {
    // This search is correct only while the rows ascend by number. A row added out of order could
    // be missed here and yet be found by acf_string_to_variable_type, which walks through the
    // whole table.
    auto it = std::lower_bound(
        k_variables.begin(), k_variables.end(), type,
        [](const ACF_VARIABLE_INFO& info, ACF_VARIABLE_TYPE_ENUM t) { return info.type < t; });
    // The search gives the first row that is not below the wanted number, so equality has to be
    // checked. For 87 it lands on 88 and the answer is null. For a number above the last row it
    // gives the end, which must be tested before it is read.
    return it != k_variables.end() && it->type == type ? &*it : nullptr;
}

// Gives the name used in settings files, in spite of the word user; the display name comes from
// acf_get_variable_ui_name_string. The result is never null: an unknown number gives an empty
// string, so callers can print it without a test.
const char* acf_get_variable_user_name(ACF_VARIABLE_TYPE_ENUM type) {
    const ACF_VARIABLE_INFO* info = acf_get_variable_info(type);
    return info ? info->name : "";
}

// The reverse of acf_string_to_variable_type. An unknown number becomes an empty string, and since
// no row has an empty name, turning that back gives the invalid type again.
std::string acf_variable_type_to_string(ACF_VARIABLE_TYPE_ENUM type) {
    return acf_get_variable_user_name(type);
}

// Both numbers returned must stay rows of k_variables: 83 is SDC_FILE and 82 is IP_FILE. The
// second argument has no influence on the result.
ACF_VARIABLE_TYPE_ENUM acf_fio_file_type_to_var_type(int file_type, bool /*flag*/) {
    switch (file_type) {
        case 47:
            return v(83);
        case 191:
            return v(82);
        default:
            // Other file types have no variable here, so the caller has to test for the invalid
            // type before it creates an assignment from the result.
            return ACF_VARIABLE_TYPE_INVALID;
    }
}

// Walks the table in order, because it is sorted by number and not by name. Case is ignored, so
// sdc_file gives 83. The first match wins, which means that names must differ by more than case.
// An empty or unknown name gives the invalid type.
ACF_VARIABLE_TYPE_ENUM acf_string_to_variable_type(const std::string& name) {
    for (const ACF_VARIABLE_INFO& info : k_variables)
        if (same_text(name, info.name))
            return info.type;
    return ACF_VARIABLE_TYPE_INVALID;
}

// An unknown variable counts as a string, not as an error. A caller that must tell an unknown
// variable from a real text variable should use acf_get_variable_info and test for null.
ACF_VALUE_TYPE_ENUM acf_get_value_type(ACF_VARIABLE_TYPE_ENUM type) {
    const ACF_VARIABLE_INFO* info = acf_get_variable_info(type);
    return info ? info->value_type : ACF_VALUE_TYPE_STRING;
}

// Looks for a family default first and falls back to the general one. Whether the variable applies
// to the family at all is not examined here; acf_variable_includes_family answers that.
std::string acf_get_variable_default_value(ACF_VARIABLE_TYPE_ENUM type, DEV_FAMILY_ENUM family) {
    // This loop has to come before the general look-up, which would always succeed for a known
    // variable and so hide the family's own value. For 1178, family 50 gets its answer here, while
    // other families pass through to NORMAL EFFORT.
    for (const FAMILY_DEFAULT& d : k_family_defaults)
        if (d.variable == type && d.family == family)
            return d.value;
    const ACF_VARIABLE_INFO* info = acf_get_variable_info(type);
    // An empty result has two meanings: the variable is unknown, or it is known and has no
    // default, like TOP_LEVEL_ENTITY_NAME.
    return info ? info->default_value : "";
}

// Having no row in k_family_coverage means no restriction. Adding the first row for a variable
// therefore does not add a family to it but takes away all others, so the complete list of its
// families has to go in together.
bool acf_variable_includes_family(ACF_VARIABLE_TYPE_ENUM type, DEV_FAMILY_ENUM family) {
    // An unknown variable has no coverage rows either, so without this test it would fall through
    // to the end and be reported as valid for every family.
    if (acf_get_variable_info(type) == nullptr)
        return false;
    // Remembers that at least one row names the variable, which separates "restricted, but not to
    // this family" from "not restricted". Both end the loop without a match.
    bool limited = false;
    for (const auto& [variable, covered] : k_family_coverage) {
        if (variable != type)
            continue;
        limited = true;
        // One fitting row settles it. Variable 800 has rows for 28, 44 and 48: family 44 returns
        // here, whereas family 50 runs through all rows with the flag set and gets false.
        if (covered == family)
            return true;
    }
    // With no rows for the variable the flag is still false and the answer is true for whatever
    // family was passed, including the value for no family.
    return !limited;
}

// A variable may have several traits, one row each, so the search compares both parts and does not
// stop at the first row of the variable: 380 is listed with 10, 11 and 12. An unknown variable or
// trait gives false.
bool acf_test_variable_trait_of(ACF_VARIABLE_TYPE_ENUM type, int trait) {
    for (const auto& [variable, t] : k_traits)
        if (variable == type && t == trait)
            return true;
    return false;
}

// Gives null, not an empty string, when the variable has no smart action. Callers have to test for
// that before they compare the result or build a std::string from it.
const char* acf_get_variable_cmp_smart_action_string(ACF_VARIABLE_TYPE_ENUM type) {
    for (const auto& [variable, name] : k_smart_actions)
        if (variable == type)
            return name;
    return nullptr;
}

// Compares with the settings-file names, not with those in k_ui_names: "family" gives 380, but
// "Device Family", the display name of the same variable, gives the invalid type.
ACF_VARIABLE_TYPE_ENUM acf_user_name_to_variable_type(const std::string& name) {
    return acf_string_to_variable_type(name);
}

namespace {
// The family-specific variables exist for every real family; family 0 and the generic family have none.
ACF_VARIABLE_TYPE_ENUM family_variable(DEV_FAMILY_ENUM family, int number) {
    // The family decides only whether there is a variable; the number is the same for all real
    // families. Both comparisons exclude their limit, so this depends on the real families being
    // numbered between DEV_FAMILY_NONE and DEV_FAMILY_GENERIC.
    return family > DEV_FAMILY_NONE && family < DEV_FAMILY_GENERIC ? v(number) : ACF_VARIABLE_TYPE_INVALID;
}
}  // namespace

// Like the six functions after it, this one can return the invalid type, and a caller has to
// handle that before looking up a value. Two real families get the same variable, so settings of
// this kind are not kept apart by family.
ACF_VARIABLE_TYPE_ENUM acf_get_programming_mode_variable(DEV_FAMILY_ENUM family) {
    return family_variable(family, 1040);
}
ACF_VARIABLE_TYPE_ENUM acf_get_device_io_standard_variable(DEV_FAMILY_ENUM family) {
    return family_variable(family, 1041);
}
// Variable 1042 is of the text type, so the code is not checked for format when it is assigned;
// whoever reads it has to parse it and deal with an empty value, which is the default.
ACF_VARIABLE_TYPE_ENUM acf_get_user_jtag_code_variable(DEV_FAMILY_ENUM family) {
    return family_variable(family, 1042);
}
ACF_VARIABLE_TYPE_ENUM acf_get_eprom_jtag_code_variable(DEV_FAMILY_ENUM family) {
    return family_variable(family, 1043);
}
// Variable 1044 is an integer with default 84, not an enumeration. Its values are checked by
// is_number and have no rows in k_enum_values, so the text look-ups find nothing for it.
ACF_VARIABLE_TYPE_ENUM acf_get_tech_mapper_variable(DEV_FAMILY_ENUM family) {
    return family_variable(family, 1044);
}
// Variable 1045 is an integer with default 51 and is separate from 433,
// SYNTHESIS_OPTIMIZATION_TECHNIQUE, whose values are texts such as SPEED and AREA. Nothing here
// converts between the two.
ACF_VARIABLE_TYPE_ENUM acf_get_optimization_technique_variable(DEV_FAMILY_ENUM family) {
    return family_variable(family, 1045);
}
// Variable 1046 is an on/off variable, so its text can be tested with acf_value_is_true, and the
// shared OFF and ON rows apply to it.
ACF_VARIABLE_TYPE_ENUM acf_get_jtag_bst_support_variable(DEV_FAMILY_ENUM family) {
    return family_variable(family, 1046);
}

// Ignores case and, like the function it calls, accepts the user spelling as well as the
// settings-file one, so "AUTO FIT", "auto fit" and "Auto fit" all give 125 for variable 979.
ACF_ENUM_VALUE_ENUM acf_string_to_enum_value(ACF_VARIABLE_TYPE_ENUM type, const std::string& text) {
    return acf_variable_ui_string_to_enum(type, text, true);
}

// On/off variables find just the words ON and OFF here. The other spellings that
// acf_is_legal_value accepts, such as "true" or "1", have no row and give the invalid value;
// acf_value_is_true is the function that reads those.
ACF_ENUM_VALUE_ENUM acf_variable_ui_string_to_enum(ACF_VARIABLE_TYPE_ENUM type, const std::string& text,
                                                   bool ignore_case) {
    for (const ENUM_VALUE& e : k_enum_values) {
        // The variable has to be checked before the text, since many variables share a spelling:
        // NORMAL is 103 for 550, 106 for 683 and 114 for 828.
        if (!value_of(e, type))
            continue;
        // The condition selects one of two pairs of comparisons. With case respected, "Auto fit"
        // and "AUTO FIT" still match for variable 979, as the two stored spellings, but "auto fit"
        // does not.
        if (ignore_case ? same_text(text, e.text) || same_text(text, e.user_text)
                        : text == e.text || text == e.user_text)
            return e.value;
    }
    return ACF_ENUM_VALUE_INVALID;
}

// The variable is not known here, so for a number that several variables use the first row in the
// table decides: 3 gives Standard, from 178. When the variable is at hand,
// acf_variable_enum_to_ui_string gives the exact answer. Moving rows can change this result.
std::string acf_enum_type_to_user_string(ACF_ENUM_VALUE_ENUM value) {
    for (const ENUM_VALUE& e : k_enum_values)
        if (e.value == value)
            return e.user_text;
    return "";
}

// Both the variable and the number must fit, so 3 gives Off for 724 and Standard for 339. A number
// that the variable does not have gives an empty string, even if another variable has it.
std::string acf_variable_enum_to_ui_string(ACF_VARIABLE_TYPE_ENUM type, ACF_ENUM_VALUE_ENUM value) {
    for (const ENUM_VALUE& e : k_enum_values)
        if (value_of(e, type) && e.value == value)
            return e.user_text;
    return "";
}

// The unnamed flag and family are not used: the list is the same for all families and includes
// values marked as debug, which a caller can drop with acf_is_value_debug. The order is that of
// the table. An on/off variable gives 1 and 2, and a plain text variable an empty list.
std::vector<ACF_ENUM_VALUE_ENUM> acf_get_variable_enum_value_types(ACF_VARIABLE_TYPE_ENUM type, bool,
                                                                   DEV_FAMILY_ENUM) {
    std::vector<ACF_ENUM_VALUE_ENUM> values;
    for (const ENUM_VALUE& e : k_enum_values)
        if (value_of(e, type))
            values.push_back(e.value);
    return values;
}

// False means either an ordinary value or a number the variable does not have, so this cannot
// serve as a test that the value exists.
bool acf_is_value_debug(ACF_VARIABLE_TYPE_ENUM type, ACF_ENUM_VALUE_ENUM value) {
    for (const ENUM_VALUE& e : k_enum_values)
        if (value_of(e, type) && e.value == value)
            return e.debug;
    return false;
}

// Works without the variable and respects case, comparing settings-file spellings only. Text with
// no row comes back unchanged, so file names and numbers can be passed through as they are: "AUTO
// FIT" becomes "Auto fit", while "auto fit" stays as it is.
std::string acf_string_to_user_friendly(const std::string& text) {
    for (const ENUM_VALUE& e : k_enum_values)
        if (text == e.text)
            return e.user_text;
    return text;
}

// A variable without a display name falls back to its settings-file name: 380 gives Device Family,
// but 79 gives VERILOG_FILE. The result is empty only when the variable is unknown.
std::string acf_get_variable_ui_name_string(ACF_VARIABLE_TYPE_ENUM type) {
    for (const auto& [variable, name] : k_ui_names)
        if (variable == type)
            return name;
    return acf_get_variable_user_name(type);
}

// The first row for the variable wins, so a variable can belong to one category only, unlike the
// traits. An unknown variable is not told apart from a general one.
ACF_FILE_CATEGORY_ENUM acf_get_file_category(ACF_VARIABLE_TYPE_ENUM type) {
    for (const auto& [variable, category] : k_file_categories)
        if (variable == type)
            return static_cast<ACF_FILE_CATEGORY_ENUM>(category);
    return ACF_FILE_CATEGORY_GENERAL;
}

// The global type doubles as the answer for "no home of its own", and
// acf_is_variable_allowed_in_section_type reads it that way. A row naming the global type would
// therefore not tie a variable to the global section.
ACF_SECTION_TYPE_ENUM acf_get_variable_home_section_type(ACF_VARIABLE_TYPE_ENUM type) {
    for (const auto& [variable, section] : k_home_sections)
        if (variable == type)
            return section;
    return ACF_SECTION_TYPE_GLOBAL;
}

// Two cases: variable 433 is allowed in analysis settings and refused elsewhere, the global
// section included, while 380, which has no home row, is allowed in any section type.
bool acf_is_variable_allowed_in_section_type(ACF_VARIABLE_TYPE_ENUM type,
                                             ACF_SECTION_TYPE_ENUM section_type) {
    // Needed because the home look-up also answers global for an unknown number, which the last
    // line would take as permission for every section.
    if (acf_get_variable_info(type) == nullptr)
        return false;
    const ACF_SECTION_TYPE_ENUM home = acf_get_variable_home_section_type(type);
    return home == ACF_SECTION_TYPE_GLOBAL || home == section_type;
}

// Null means that there is no special wording, and the caller has to find the default another way.
// The two flags and the family have no influence. The wording is for display: "Normal (balanced)"
// is not a spelling of 683 in k_enum_values and cannot be read back as a value.
const char* acf_get_report_window_default(ACF_VARIABLE_TYPE_ENUM type, bool, bool, DEV_FAMILY_ENUM) {
    for (const auto& [variable, text] : k_report_window_defaults)
        if (variable == type)
            return text;
    return nullptr;
}

// Gives the settings-file spelling by number alone, with the same dependence on row order as
// acf_enum_type_to_user_string: 107 gives MAXIMUM, because the rows of 683 stand before those of
// 669. An unknown number gives an empty string.
std::string acf_enum_type_to_string(ACF_ENUM_VALUE_ENUM value) {
    for (const ENUM_VALUE& e : k_enum_values)
        if (e.value == value)
            return e.text;
    return "";
}

// Whatever is not one of these four words counts as false, including an empty text or a
// misspelling such as "onn". Code that must tell a real "off" from bad input has to call
// acf_is_legal_value first.
bool acf_value_is_true(const std::string& text) {
    return same_text(text, "on") || same_text(text, "true") || same_text(text, "1") || same_text(text, "yes");
}

// The check to make before a text is stored as a variable's value. It judges the form only: it
// does not look at the scope, the section or the family, which have functions or fields of their
// own. An empty text is legal for string variables alone.
bool acf_is_legal_value(ACF_VARIABLE_TYPE_ENUM type, const std::string& text) {
    const ACF_VARIABLE_INFO* info = acf_get_variable_info(type);
    // An unknown variable is refused outright. Asking acf_get_value_type instead would report it
    // as a string, and any text would then be accepted for it.
    if (info == nullptr)
        return false;
    switch (info->value_type) {
        case ACF_VALUE_TYPE_BOOLEAN:
            // The four words for false mirror those in acf_value_is_true. Together they make eight
            // legal spellings in any case, so a new word for true needs adding in that function
            // alone, and a new word for false here.
            return acf_value_is_true(text) || same_text(text, "off") || same_text(text, "false") ||
                   same_text(text, "0") || same_text(text, "no");
        case ACF_VALUE_TYPE_INTEGER:
        case ACF_VALUE_TYPE_UNSIGNED:
        case ACF_VALUE_TYPE_DOUBLE:
            // The type is passed on because the rules differ: "-1" is legal for an integer and a
            // double but not for an unsigned variable, "0x10" is legal as unsigned but not as an
            // integer, and "1.5" is legal as a double only.
            return is_number(text, info->value_type);
        case ACF_VALUE_TYPE_ENUMERATION:
            // Accepts what the conversion accepts, so the user spelling is legal in a setting as
            // well. The spelling is not normalised here, so code that reads the stored text later
            // should convert it with the same function and not compare strings.
            return acf_string_to_enum_value(type, text) != ACF_ENUM_VALUE_INVALID;
        case ACF_VALUE_TYPE_STRING:
            return true;
    }
    // Reached only if the row holds a type that the switch does not name, and such a value is
    // refused. As the switch has no default label, compilers can warn when a new value type is
    // added without a case.
    return false;
}
