// The PLL parameter readers: the configuration attributes of PLL atoms as the cell texts of the PLL
// tables. The rpt_get_pll_ readers pick the I/O PLL or the CMU fPLL attribute by the atom's kind (an
// I/O PLL first) and write "N/A" where neither applies; the rpt_get_iopll_ readers read the I/O PLL
// attribute they are given. A required attribute that the atom lacks is an internal error quoting the
// failed read.
#pragma once

#include <cstdint>
#include <string>

#include "atom_cga.h"
#include "core_big.h"
#include "store_cdb_atom.h"

// ---- the required reads and the text forms both reader families share ----
enum class RPT_PLL_READ : int {
#define RPT_PLL_READ(name, read, attribute, variable) name,
#include "tables/rpt_pll_reads.def"
#undef RPT_PLL_READ
};
// "cga_current_interface()-><read>(atom, <attribute>, &<variable>)" of the read.
std::string rpt_pll_read_text(RPT_PLL_READ read);
// The reads: the value, or the internal error of the read (tag "RPT", the unit given).
bool rpt_require_bool(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM attribute, RPT_PLL_READ read,
                      const char* unit_path);
int32_t rpt_require_int(const CDB_ATOM_NODE* atom, CGA_INT_DATA_ENUM attribute, RPT_PLL_READ read,
                        const char* unit_path);
BIG_TIME rpt_require_time(const CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM attribute, RPT_PLL_READ read,
                          const char* unit_path);
BIG_TIME rpt_require_named_time(const CDB_ATOM_NODE* atom, const std::string& name, RPT_PLL_READ read,
                                const char* unit_path);
int rpt_require_enum(const CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM attribute, RPT_PLL_READ read,
                     const char* unit_path);
// The counter value (1 when bypassed, else high + low) of the three required reads.
int32_t rpt_require_counter_value(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM bypass,
                                  CGA_INT_DATA_ENUM high, CGA_INT_DATA_ENUM low,
                                  const RPT_PLL_READ (&reads)[3], const char* unit_path);
// Text forms: a time in its own unit at its largest precision; "On"/"Off"; delay steps (the raw time
// cut to 32 bits, divided by 50 toward zero); a frequency range "<low> to <high> <unit word>".
std::string rpt_pll_time_text(const BIG_TIME& time);
const char* rpt_on_off_text(bool value);
std::string rpt_pll_delay_steps_text(const BIG_TIME& sum);
std::string rpt_pll_frequency_range_text(uint64_t low, uint64_t high, int32_t unit);
// The six PLL delays (reference buffer + N coarse + N fine - compensation buffer - M coarse - M fine)
// of an I/O PLL (or, with cmu_fpll, of a CMU fPLL) as delay steps.
std::string rpt_pll_delay_chain_steps_text(const CDB_ATOM_NODE* atom, bool cmu_fpll, const char* unit_path);
// The short hierarchical name of the atom driving the input, "N/A" when anything on the way is
// missing; the caller has checked the atom's kind.
std::string rpt_pll_input_source_text(const CDB_ATOM_NODE* atom, int port_type, int index);

// ---- PLL parameter readers (fabric and transceiver-clock PLLs) ----
void rpt_get_pll_location_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_pll_bandwidth_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_pll_auto_bandwidth_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_pll_bandwidth_range_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_pll_reference_clock_frequency_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_pll_vco_frequency_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_pll_time_attribute_text(const CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM attribute,
                                     std::string& text);
void rpt_get_pll_phase_shift_text(const CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM attribute, std::string& text);
void rpt_get_pll_int_attribute_text(const CDB_ATOM_NODE* atom, CGA_INT_DATA_ENUM attribute,
                                    std::string& text);
void rpt_get_pll_bool_attribute_text(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM attribute,
                                     std::string& text);
void rpt_get_pll_operation_mode_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_pll_enable_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_pll_m_counter_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_pll_n_counter_text(const CDB_ATOM_NODE* atom, std::string& text);
// bypass may be -1 (not read for a CMU fPLL, which shows the high count alone).
void rpt_get_pll_c_counter_text(const CDB_ATOM_NODE* atom, int bypass, CGA_INT_DATA_ENUM high,
                                CGA_INT_DATA_ENUM low, std::string& text);
void rpt_get_pll_l_counter_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_pll_fractional_division_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_pll_delay_chain_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_pll_c_counter_delay_chain_text(const CDB_ATOM_NODE* atom, int counter_num, std::string& text);
bool rpt_pll_counter_uses_lvds_delay_chain(const CDB_ATOM_NODE* atom, int counter_num);
void rpt_get_pll_lvds_delay_chain_text(const CDB_ATOM_NODE* atom, int counter_num, std::string& text);
void rpt_get_pll_refclk_input0_source_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_pll_refclk_input1_source_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_pll_input_source_name(const CDB_ATOM_NODE* atom, int port_type, int index, std::string& text);
// The user text of the value (else its debug text); "N/A" and false without the attribute.
bool rpt_get_enum_attribute_text(const CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM attribute, std::string& text);

// ---- I/O PLL parameter readers ----
void rpt_get_iopll_type_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_iopll_bandwidth_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_iopll_bandwidth_range_text(const CDB_ATOM_NODE* atom, std::string& text, int32_t m);
void rpt_get_iopll_time_attribute_text(const CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM attribute,
                                       std::string& text);
void rpt_get_iopll_int_attribute_text(const CDB_ATOM_NODE* atom, CGA_INT_DATA_ENUM attribute,
                                      std::string& text);
void rpt_get_iopll_bool_attribute_text(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM attribute,
                                       std::string& text);
// Returns the counter value it writes.
int32_t rpt_get_iopll_counter_text(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM bypass,
                                   CGA_INT_DATA_ENUM high, CGA_INT_DATA_ENUM low, std::string& text);
void rpt_get_iopll_operation_mode_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_iopll_compensated_outclk_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_iopll_delay_chain_text(const CDB_ATOM_NODE* atom, std::string& text);
void rpt_get_iopll_clkin_source_text(const CDB_ATOM_NODE* atom, int input, std::string& text);
void rpt_get_iopll_pll_clkin_source_text(const CDB_ATOM_NODE* atom, int input, std::string& text);
void rpt_get_iopll_input_source_name(const CDB_ATOM_NODE* atom, int port_type, int index, std::string& text);

// ---- the PLL tables' counters ----
// The attributes of one output counter.
struct RPT_PLL_COUNTER_ATTRIBUTES {
    unsigned frequency, duty_cycle, phase_shift, odd_divider_even_duty, bypass, high_count, low_count,
        ph_mux_prst, prst;
};
// The second I/O PLL attribute set, of counter n (0..8).
RPT_PLL_COUNTER_ATTRIBUTES rpt_iopll_counter_attributes(unsigned n);
// A counter is in use when its output terminal exists and either has a fan-out or its output frequency
// text does not begin with the number 0 (-1 when it begins with no number).
bool rpt_pll_counter_in_use(const CDB_ATOM_OTERM* oterm, const std::string& frequency_text);
// The output terminal of counter n (port type 4541, index n), null when there is none.
CDB_ATOM_OTERM* rpt_pll_counter_oterm(const CDB_ATOM_NODE* atom, unsigned n);
// The counter's rows "C Counter Delay Chain Setting" and, where the counter drives the LVDS delay chain,
// "LVDS Delay Chain Setting".
class RDB_TABLE_OBJECT;
void rpt_add_pll_counter_delay_chain_settings(const CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table,
                                              unsigned counter);
// The PLL's name: the short hierarchical path of its instance name.
std::string rpt_pll_name(const CDB_ATOM_NODE* atom);
