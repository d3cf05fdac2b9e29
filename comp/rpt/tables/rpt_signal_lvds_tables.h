// The signal and LVDS tables' free functions: the control signals table's netlist queries, the
// non-global fan-out count, the LVDS cell texts and clock tracing, the package pin trace delays and the
// package-skew cells.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/rpt_wire_walks.h"
#include "devstore_dev.h"

class BIG_TIME;
class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class U2B2_PORT_MAP_DB;
class DEV_PAD;
class DEV_PKG_INFO;
class HDB_INSTANCE_NAME;

// (physical fan-out, fan-out) of the output's non-global terminals, through router-created wires.
std::pair<int, int> rpt_count_non_global_fanout(const CDB_ATOM_OTERM* oterm,
                                                const U2B2_PORT_MAP_DB* port_map_db);

// ---- package pin trace delays, in ps ----
// The pad's "TRACE_D" of the package's parasitic data, truncated; 0 when the data has none.
int rpt_get_pad_trace_delay_from_new_db(const DEV_PAD* pad, const DEV_PKG_INFO* pkg_info);
// The pin's delay (null package: the current device's): its last named pad's parasitic delay with
// the new-pin-delay flag and parasitic data, else the pin's integer datum 9; CDB_ILLEGAL_TSM_DELAY when
// there is none.
int rpt_get_pin_trace_delay(int pin_id, const DEV_PKG_INFO* pkg_info, bool new_pin_delays);
// The largest delay over the package's pins; 0 when none has one.
int rpt_get_max_pin_trace_delay(const DEV_PKG_INFO* pkg_info, bool new_pin_delays);

// ---- LVDS channel cells and clock tracing ----
// Whether the SERDES channel's DPA mode (the family's attribute; -1 without one) is the family's value.
bool rpt_lvds_serdes_mode_is(const CDB_ATOM_NODE* atom, DEV_FAMILY_ENUM base_family, int value_tervalunde,
                             int value_other);
// The pin behind a receiver's data input / the last pin its transmitter's data output reaches; "--"
// without one.
std::string rpt_get_lvds_rx_positive_pin_text(const CDB_ATOM_NODE* atom);
std::string rpt_get_lvds_tx_positive_pin_text(const CDB_ATOM_NODE* atom);
// The data rate ("<MHz> Mbps") and the name of the PLL that clocks the channel; "--" without one.
std::string rpt_get_lvds_iopll_data_rate_text(const CDB_ATOM_NODE* atom, DEV_FAMILY_ENUM base_family);
std::string rpt_get_lvds_pll_name_text(const CDB_ATOM_NODE* atom, DEV_FAMILY_ENUM base_family);
// The I/O PLL output that feeds a clock tree (through neighbouring trees) or a PHY clock; null without.
CDB_ATOM_OTERM* rpt_trace_lvds_clock_tree_to_iopll(const CDB_ATOM_NODE* atom, DEV_FAMILY_ENUM base_family);
CDB_ATOM_OTERM* rpt_trace_phyclk_to_iopll(const CDB_ATOM_NODE* atom);
// The I/O PLL driving the SERDES channel's DPA clock input; null without.
CDB_ATOM_NODE* rpt_get_dpa_clock_iopll(const CDB_ATOM_NODE* atom);
// The pin behind the input's driver, an input buffer replaced by its pad; null when the input is
// missing, unconnected or tied, or its driver is no pin.
const CDB_ATOM_NODE* rpt_lvds_pin_driving(const CDB_ATOM_ITERM* iterm);
// The last pin the output reaches in fan-out order, output buffers replaced by their pads; null without.
const CDB_ATOM_NODE* rpt_lvds_last_pin_driven(const CDB_ATOM_OTERM* oterm);

// ---- package-skew compensation ----
// The pin cell of a receiver (its data input 20, else 3377, else 7) / a transmitter (output 114, else 3,
// else 4631); a found pin's location index goes to the output.
std::string rpt_get_package_skew_rx_pin_text(const CDB_ATOM_NODE* atom, uint32_t& location);
std::string rpt_get_package_skew_tx_pin_text(const CDB_ATOM_NODE* atom, uint32_t& location);
// The cells of a group summary: the reduction (largest - smallest offset 1) - (largest - smallest offset
// 2) followed by the unit.
std::vector<std::string> rpt_new_package_skew_summary_cells(int max_offset1, int min_offset1, int max_offset2,
                                                            int min_offset2, const std::string& unit);
// Whether the clock buffer's source PLL period, counted twice, exceeds 840 ps.
bool rpt_clkbuf_period_exceeds_limit(const CDB_ATOM_NODE* clkbuf);
// The rate text of the general PLL driving the buffer's input 35 or 71, its VCO period in the time.
std::string rpt_get_lvds_data_rate_text(const CDB_ATOM_NODE* atom, BIG_TIME& time);
// The number of parts in the current device's migration chain (the part itself included); 0 without one.
int rpt_get_migration_part_count();

// ---- the control signals table's netlist queries ----
HDB_INSTANCE_NAME* rpt_get_signal_name(const CDB_ATOM_OTERM* oterm);
std::string rpt_get_signal_location(const CDB_ATOM_OTERM* oterm);
void rpt_collect_fanout_iterms(std::vector<CDB_ATOM_ITERM*>* iterms, const CDB_ATOM_OTERM* oterm,
                               RPT_VISITED_ATOMS* visited_nodes);
unsigned rpt_count_fanout_atoms(const CDB_ATOM_OTERM* oterm, RPT_VISITED_ATOMS* visited_nodes);
