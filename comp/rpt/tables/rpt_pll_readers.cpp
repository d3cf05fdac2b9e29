// The PLL parameter readers of fabric and transceiver-clock PLLs, the required reads and text forms
// the I/O PLL readers share, and the input-terminal test.
#include "tables/rpt_pll_readers.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "atom_astr.h"
#include "core_gen.h"
#include "core_mem.h"
#include "kcl_pll.h"
#include "rpt_assert.h"
#include "store_cut.h"
#include "store_hdb.h"

namespace {

// Turns configuration attributes of PLL atoms into table cell texts. A typical reader picks the
// attribute by the atom's kind, fetches it through one of the rpt_require_ helpers and formats the
// result as a time, a number, a word or a count of delay steps. The helpers query the current CGA
// interface and share one failure path: an absent required attribute ends in an internal error
// that quotes the read, so no default value reaches a table. Kind tests come before the reads,
// because asking an atom for an attribute of the other kind would raise that error. The functions
// keep no state between calls.
constexpr const char* k_na = "N/A";
// Key under which the bandwidth reader looks up the option on the instance name when the atom
// carries no bandwidth attribute.
constexpr ACF_VARIABLE_TYPE_ENUM k_bandwidth_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(669);

// The parts of one quoted read; rpt_pll_read_text joins them into the call text shown in the
// internal error.
struct RPT_PLL_READ_TEXT {
    const char* read;
    const char* attribute;
    const char* variable;
};
// Built from the same .def list as the enum RPT_PLL_READ, so the row order equals the enumerator
// order and the enum value serves as index. The macro turns read and variable into strings itself
// but takes attribute as it stands, so an entry must supply attribute as a C string expression.
const RPT_PLL_READ_TEXT k_read_texts[] = {
#define RPT_PLL_READ(name, read, attribute, variable) {#read, attribute, #variable},
#include "tables/rpt_pll_reads.def"
#undef RPT_PLL_READ
};

// The require helpers depend on this not returning: they place it right before returning their
// local value. The reported line number is the one in here, the same for each failure, so the
// quoted read and the unit path are what tell failures apart.
[[noreturn]] void read_failed(RPT_PLL_READ read, const char* unit_path) {
    MSG_INTERNAL_ERROR::report(rpt_pll_read_text(read).c_str(), "RPT", unit_path, __LINE__);
}

// The gate of the readers that serve both kinds. Once it has passed, "not an I/O PLL" means a CMU
// fPLL, which later code uses to choose between the two attribute sets with one test.
bool is_pll_kind(const CDB_ATOM_NODE* atom) {
    return atom->is_iopll() || atom->is_cmu_fpll();
}

// The read yields a plain int, so nothing checks that E belongs to the attribute; the caller must
// name the enum type that matches, or the translator looks the number up in the wrong set of
// names.
template <class E>
std::string translated_enum_text(const CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM attribute, RPT_PLL_READ read,
                                 const char* unit_path) {
    return ktl_get_translator<E>()->get_string(rpt_require_enum(atom, attribute, read, unit_path));
}

// The source of reference-clock input 0 or 1: an I/O PLL's, else that of an fPLL with reference-clock
// selection.
void refclk_input_source_text(const CDB_ATOM_NODE* atom, int input, std::string& text) {
    using R = RPT_PLL_READ;
    RPT_ASSERT(atom != NULL);
    // The I/O PLL test comes first and decides alone; an fPLL without reference-clock selection
    // falls through to "N/A" with no read. Any input other than 0 is taken as input 1.
    if (atom->is_iopll())
        text = input == 0 ? translated_enum_text<CDB_IOPLL_PLL_CLKIN_0_SRC_ENUM>(
                                atom, CGA_ENUM_IOPLL_PLL_CLKIN_0_SRC, R::IOPLL_PLL_CLKIN_0, rpt_unit_path)
                          : translated_enum_text<CDB_IOPLL_PLL_CLKIN_1_SRC_ENUM>(
                                atom, CGA_ENUM_IOPLL_PLL_CLKIN_1_SRC, R::IOPLL_PLL_CLKIN_1, rpt_unit_path);
    else if (atom->has_fpll_refclk_select())
        text = input == 0 ? translated_enum_text<CDB_CMU_FPLL_PLL_CLKIN_0_SRC_ENUM>(
                                atom, CGA_ENUM_CMU_FPLL_PLL_CLKIN_0_SRC, R::CMU_PLL_CLKIN_0, rpt_unit_path)
                          : translated_enum_text<CDB_CMU_FPLL_PLL_CLKIN_1_SRC_ENUM>(
                                atom, CGA_ENUM_CMU_FPLL_PLL_CLKIN_1_SRC, R::CMU_PLL_CLKIN_1, rpt_unit_path);
    else
        text = k_na;
}

}  // namespace

// ---- required reads and text forms

std::string rpt_pll_read_text(RPT_PLL_READ read) {
    // Needs no range check for a named enumerator, since each one has its row. A new read is added
    // in the .def file, which extends the enum and this table together.
    const RPT_PLL_READ_TEXT& t = k_read_texts[static_cast<int>(read)];
    return std::string("cga_current_interface()->") + t.read + "(atom, " + t.attribute + ", &" + t.variable +
           ")";
}

// Pattern of the require helpers: the interface fills the local and reports success, and a failure
// leaves through read_failed. A false result is therefore a value the atom really holds, not a
// missing attribute.
bool rpt_require_bool(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM attribute, RPT_PLL_READ read,
                      const char* unit_path) {
    bool value = false;
    if (!cga_current_interface()->get_bool_data(atom, attribute, value))
        read_failed(read, unit_path);
    return value;
}

int32_t rpt_require_int(const CDB_ATOM_NODE* atom, CGA_INT_DATA_ENUM attribute, RPT_PLL_READ read,
                        const char* unit_path) {
    int32_t value = 0;
    if (!cga_current_interface()->get_int_data(atom, attribute, value))
        read_failed(read, unit_path);
    return value;
}

BIG_TIME rpt_require_time(const CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM attribute, RPT_PLL_READ read,
                          const char* unit_path) {
    BIG_TIME value;
    if (!cga_current_interface()->get_time_data(atom, attribute, value))
        read_failed(read, unit_path);
    return value;
}

// For attributes whose name is put together at run time, such as those numbered by counter. The
// error quotes the text stored for the read, not the name passed in, so the counter number does
// not come from the name in the message.
BIG_TIME rpt_require_named_time(const CDB_ATOM_NODE* atom, const std::string& name, RPT_PLL_READ read,
                                const char* unit_path) {
    BIG_TIME value;
    if (!cga_current_interface()->get_time_data(atom, CGA_PARAM_SYMBOL(name), value))
        read_failed(read, unit_path);
    return value;
}

int rpt_require_enum(const CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM attribute, RPT_PLL_READ read,
                     const char* unit_path) {
    int value = 0;
    if (!cga_current_interface()->get_enum_value(atom, attribute, value))
        read_failed(read, unit_path);
    return value;
}

// The order of reads must be bypass, high, low, as each entry is quoted for its own attribute. All
// three are read even for a bypassed counter, so a missing count is an internal error there too.
// With high 3 and low 2 the value is 5, or 1 when bypassed.
int32_t rpt_require_counter_value(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM bypass,
                                  CGA_INT_DATA_ENUM high, CGA_INT_DATA_ENUM low,
                                  const RPT_PLL_READ (&reads)[3], const char* unit_path) {
    const bool bypassed = rpt_require_bool(atom, bypass, reads[0], unit_path);
    const int32_t high_value = rpt_require_int(atom, high, reads[1], unit_path);
    const int32_t low_value = rpt_require_int(atom, low, reads[2], unit_path);
    return iopll_get_counter_value(high_value, low_value, bypassed);
}

std::string rpt_pll_time_text(const BIG_TIME& time) {
    // The unit comes from the value itself, so nothing is converted, and the precision is the
    // largest that this unit allows.
    const BIG_TIME_UNIT_ENUM unit = time.get_time_unit();
    return time.to_string(unit, BIG_TIME::get_max_precision_for(unit), true);
}

const char* rpt_on_off_text(bool value) {
    return value ? "On" : "Off";
}

std::string rpt_pll_delay_steps_text(const BIG_TIME& sum) {
    // Delays are picoseconds; the raw value is taken as 32 bits.
    const auto raw = static_cast<int32_t>(sum.get_time_value());
    // One step is 50 ps and the integer division drops the rest: 125 ps gives 2 steps and -125 ps
    // gives -2. Negative counts are possible because the PLL delay chain subtracts the feedback
    // delays.
    return gen_itoa(raw / 50, 10);
}

std::string rpt_pll_frequency_range_text(uint64_t low, uint64_t high, int32_t unit) {
    static const char* const k_units[] = {"Hz", "KHz", "MHz", "GHz"};
    // The range test guards the array index; a unit code outside 0 to 3 prints "Unknown". For
    // example, 600, 1300 and code 2 give "600 to 1300 MHz".
    const char* word = unit >= 0 && unit < 4 ? k_units[unit] : "Unknown";
    // Two 64-bit numbers take at most 20 digits each, so the longest text is far below this size
    // and is not cut.
    char text[512];
    std::snprintf(text, sizeof text, "%" PRIu64 " to %" PRIu64 " %s", low, high, word);
    return text;
}

std::string rpt_pll_delay_chain_steps_text(const CDB_ATOM_NODE* atom, bool cmu_fpll, const char* unit_path) {
    using R = RPT_PLL_READ;
    // The delays are summed as times and turned into steps once at the end, so the remainder is
    // dropped a single time: 75 ps plus 75 ps gives 3 steps, where converting each first would
    // give 1 + 1 = 2. Just the chosen branch is evaluated, so cmu_fpll must match the atom, or
    // attributes of the other kind are requested and the read fails.
    const BIG_TIME sum =
        cmu_fpll
            ? rpt_require_time(atom, CGA_TIME_CMU_FPLL_REF_BUF_DLY, R::CMU_REF_BUF, unit_path) +
                  rpt_require_time(atom, CGA_TIME_CMU_FPLL_N_CNT_COARSE_DLY, R::CMU_N_COARSE, unit_path) +
                  rpt_require_time(atom, CGA_TIME_CMU_FPLL_N_CNT_FINE_DLY, R::CMU_N_FINE, unit_path) -
                  rpt_require_time(atom, CGA_TIME_CMU_FPLL_CMP_BUF_DLY, R::CMU_CMP_BUF, unit_path) -
                  rpt_require_time(atom, CGA_TIME_CMU_FPLL_M_CNT_COARSE_DLY, R::CMU_M_COARSE, unit_path) -
                  rpt_require_time(atom, CGA_TIME_CMU_FPLL_M_CNT_FINE_DLY, R::CMU_M_FINE, unit_path)
            : rpt_require_time(atom, CGA_TIME_IOPLL_REF_BUF_DLY, R::IOPLL_REF_BUF, unit_path) +
                  rpt_require_time(atom, CGA_TIME_IOPLL_N_CNT_COARSE_DLY, R::IOPLL_N_COARSE, unit_path) +
                  rpt_require_time(atom, CGA_TIME_IOPLL_N_CNT_FINE_DLY, R::IOPLL_N_FINE, unit_path) -
                  rpt_require_time(atom, CGA_TIME_IOPLL_CMP_BUF_DLY, R::IOPLL_CMP_BUF, unit_path) -
                  rpt_require_time(atom, CGA_TIME_IOPLL_M_CNT_COARSE_DLY, R::IOPLL_M_COARSE, unit_path) -
                  rpt_require_time(atom, CGA_TIME_IOPLL_M_CNT_FINE_DLY, R::IOPLL_M_FINE, unit_path);
    return rpt_pll_delay_steps_text(sum);
}

std::string rpt_pll_input_source_text(const CDB_ATOM_NODE* atom, int port_type, int index) {
    const auto type = static_cast<DB_INPUT_PORT_TYPE>(port_type);
    // Asks for the port type before fetching a terminal of it. After that each link, from input
    // terminal to driving terminal to atom to name, is tested before the next is followed, so an
    // unconnected input ends as "N/A".
    if (!atom->has_input_port_type(type))
        return k_na;
    const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(type, index);
    const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
    const CDB_ATOM_NODE* source_atom = source != nullptr ? source->get_atom() : nullptr;
    const HDB_INSTANCE_NAME* name = source_atom != nullptr ? source_atom->get_instance_name() : nullptr;
    return name != nullptr ? name->get_short_hpath(HDB_HPATH_FORMAT_0) : k_na;
}

// ---- PLL parameter readers

void rpt_get_pll_location_text(const CDB_ATOM_NODE* atom, std::string& text) {
    text = CUT_RPT_UTILITY::get_atom_location_name(atom, false, false);
}

void rpt_get_pll_auto_bandwidth_text(const CDB_ATOM_NODE* atom, std::string& text) {
    // An atom that answers to both kinds counts as an I/O PLL and gets plain "Auto". The function
    // does not test for a PLL at all, so other atoms also get "Auto"; the bandwidth reader calls
    // it after its own kind test.
    text = !atom->is_iopll() && atom->is_cmu_fpll() ? "Auto (Medium)" : "Auto";
}

// Looks in two places in order: the atom's own attribute, then the option on its instance name. An
// attribute that is present wins, even if an option is set as well.
void rpt_get_pll_bandwidth_text(const CDB_ATOM_NODE* atom, std::string& text) {
    if (!is_pll_kind(atom)) {
        text = k_na;
        return;
    }
    // The tolerant read is used here, since a missing attribute must lead on to the option and not
    // to an internal error.
    if (rpt_get_enum_attribute_text(atom, CGA_ENUM_PLL_BANDWIDTH_SELECT, text))
        return;
    const HDB_INSTANCE_NAME* name = atom->get_instance_name();
    const HDB_DERIVED_OPTION<6, 0>* option =
        name != nullptr ? HDB_DERIVED_OPTION<6, 0>::get_single_option(name, k_bandwidth_variable, true)
                        : nullptr;
    if (option != nullptr) {
        // The option holds its own numbering, not that of the attribute, so it is mapped here by
        // hand; a value without a case shows "N/A" instead of failing.
        switch (static_cast<int>(option->get_value())) {
            case 49:
                rpt_get_pll_auto_bandwidth_text(atom, text);
                return;
            case 82:
                text = "High";
                return;
            case 83:
                text = "Low";
                return;
            case 107:
                text = "Medium";
                return;
            default:
                text = k_na;
                return;
        }
    }
    // Reached when neither attribute nor option exists. The read that has already failed is
    // repeated in its required form, purely to raise the internal error that quotes it.
    rpt_require_enum(atom, CGA_ENUM_PLL_BANDWIDTH_SELECT, RPT_PLL_READ::BANDWIDTH_SELECT, rpt_unit_path);
}

void rpt_get_pll_bandwidth_range_text(const CDB_ATOM_NODE* atom, std::string& text) {
    // Set first so that both early returns leave a valid cell text.
    text = k_na;
    if (!is_pll_kind(atom))
        return;
    const int kind_code = atom->is_iopll() ? 6 : 0;
    // Stays -1 if the call below does not set a divider; its outcome is not tested, and m is
    // handed on as it is.
    int m = -1;
    CUT_FFPLL_INFO::get_fractional_pll_m_divider(atom, &m);
    const int preset =
        rpt_require_enum(atom, CGA_ENUM_PLL_BANDWIDTH_SELECT, RPT_PLL_READ::BANDWIDTH_SELECT, rpt_unit_path);
    // Checked before the cast to the preset enum: a value outside 0 to 3 has no range to look up
    // and keeps "N/A". A missing attribute is different and has already ended in the internal
    // error.
    if (preset < 0 || preset > 3)
        return;
    PLL_FREQUENCY_RANGE_TYPE range;
    pll_get_freq_range_for_bandwidth_type(static_cast<PLL_BANDWIDTH_PRESET_ENUM>(preset), kind_code, m, 3,
                                          &range);
    text = rpt_pll_frequency_range_text(range.low, range.high, range.unit);
}

void rpt_get_pll_reference_clock_frequency_text(const CDB_ATOM_NODE* atom, std::string& text) {
    text = is_pll_kind(atom)
               ? rpt_pll_time_text(rpt_require_time(atom, CGA_TIME_REFERENCE_CLOCK_FREQUENCY,
                                                    RPT_PLL_READ::REFERENCE_CLOCK_FREQUENCY, rpt_unit_path))
               : k_na;
}

void rpt_get_pll_vco_frequency_text(const CDB_ATOM_NODE* atom, std::string& text) {
    // For an atom that is no PLL the text is not touched, so the caller's earlier content remains;
    // set it before the call.
    if (is_pll_kind(atom))
        text = rpt_pll_time_text(
            rpt_require_time(atom, CGA_TIME_VCO_FREQUENCY, RPT_PLL_READ::VCO_FREQUENCY, rpt_unit_path));
}

void rpt_get_pll_time_attribute_text(const CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM attribute,
                                     std::string& text) {
    // Like the VCO reader, this leaves text unchanged for other atoms. The error quotes the
    // generic time read, so it does not tell which attribute the caller passed.
    if (is_pll_kind(atom))
        text =
            rpt_pll_time_text(rpt_require_time(atom, attribute, RPT_PLL_READ::TIME_ATTRIBUTE, rpt_unit_path));
}

// Differs from the general time reader in two ways: other atoms get "N/A", and a failure is quoted
// as a phase shift read.
void rpt_get_pll_phase_shift_text(const CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM attribute,
                                  std::string& text) {
    text =
        is_pll_kind(atom)
            ? rpt_pll_time_text(rpt_require_time(atom, attribute, RPT_PLL_READ::PHASE_SHIFT, rpt_unit_path))
            : k_na;
}

void rpt_get_pll_int_attribute_text(const CDB_ATOM_NODE* atom, CGA_INT_DATA_ENUM attribute,
                                    std::string& text) {
    text = is_pll_kind(atom)
               ? gen_itoa(rpt_require_int(atom, attribute, RPT_PLL_READ::INT_ATTRIBUTE, rpt_unit_path), 10)
               : k_na;
}

void rpt_get_pll_bool_attribute_text(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM attribute,
                                     std::string& text) {
    // Here a CMU fPLL gets "N/A" too, without a read, unlike in the time and integer readers.
    text =
        atom->is_iopll()
            ? rpt_on_off_text(rpt_require_bool(atom, attribute, RPT_PLL_READ::BOOL_ATTRIBUTE, rpt_unit_path))
            : k_na;
}

void rpt_get_pll_operation_mode_text(const CDB_ATOM_NODE* atom, std::string& text) {
    text = is_pll_kind(atom)
               ? translated_enum_text<CDB_PLL_COMPENSATION_MODE_ENUM>(
                     atom, CGA_ENUM_PLL_COMPENSATION_MODE, RPT_PLL_READ::COMPENSATION_MODE, rpt_unit_path)
               : k_na;
}

void rpt_get_pll_enable_text(const CDB_ATOM_NODE* atom, std::string& text) {
    if (atom->is_iopll())
        text = rpt_on_off_text(
            rpt_require_bool(atom, CGA_BOOL_IOPLL_ENABLE, RPT_PLL_READ::IOPLL_ENABLE, rpt_unit_path));
    else if (atom->is_cmu_fpll())
        text = rpt_on_off_text(
            rpt_require_bool(atom, CGA_BOOL_CMU_FPLL_ENABLE, RPT_PLL_READ::CMU_FPLL_ENABLE, rpt_unit_path));
    else
        text = k_na;
}

// The two kinds store the divider differently: an I/O PLL as high and low counts with a bypass
// flag, a CMU fPLL as one finished number. Both end as the plain divider in decimal.
void rpt_get_pll_m_counter_text(const CDB_ATOM_NODE* atom, std::string& text) {
    using R = RPT_PLL_READ;
    if (atom->is_iopll())
        text = gen_itoa(rpt_require_counter_value(atom, CGA_BOOL_IOPLL_M_CNT_BYPASS_EN,
                                                  CGA_INT_IOPLL_M_CNT_HI_DIV, CGA_INT_IOPLL_M_CNT_LO_DIV,
                                                  {R::M_BYPASS, R::M_HIGH, R::M_LOW}, rpt_unit_path),
                        10);
    else if (atom->is_cmu_fpll())
        text = gen_itoa(rpt_require_int(atom, CGA_INT_CMU_FPLL_M_CNT_DIV, R::CMU_M, rpt_unit_path), 10);
    else
        text = k_na;
}

void rpt_get_pll_n_counter_text(const CDB_ATOM_NODE* atom, std::string& text) {
    using R = RPT_PLL_READ;
    if (atom->is_iopll())
        text = gen_itoa(rpt_require_counter_value(atom, CGA_BOOL_IOPLL_N_CNT_BYPASS_EN,
                                                  CGA_INT_IOPLL_N_CNT_HI_DIV, CGA_INT_IOPLL_N_CNT_LO_DIV,
                                                  {R::N_BYPASS, R::N_HIGH, R::N_LOW}, rpt_unit_path),
                        10);
    else if (atom->is_cmu_fpll())
        text = gen_itoa(rpt_require_int(atom, CGA_INT_CMU_FPLL_N_CNT_DIV, R::CMU_N, rpt_unit_path), 10);
    else
        text = k_na;
}

void rpt_get_pll_c_counter_text(const CDB_ATOM_NODE* atom, int bypass, CGA_INT_DATA_ENUM high,
                                CGA_INT_DATA_ENUM low, std::string& text) {
    using R = RPT_PLL_READ;
    // bypass arrives as an int so that callers can pass -1 for a CMU fPLL; the cast is made just
    // in this branch, where a real attribute number is required.
    if (atom->is_iopll())
        text = gen_itoa(rpt_require_counter_value(atom, static_cast<CGA_BOOL_DATA_ENUM>(bypass), high, low,
                                                  {R::C_BYPASS, R::C_HIGH, R::C_LOW}, rpt_unit_path),
                        10);
    else if (atom->is_cmu_fpll())
        text = gen_itoa(rpt_require_int(atom, high, R::CMU_C, rpt_unit_path), 10);
    else
        text = k_na;
}

// The L counter is shown for CMU fPLLs alone; an I/O PLL gets "N/A" and no read is made.
void rpt_get_pll_l_counter_text(const CDB_ATOM_NODE* atom, std::string& text) {
    text =
        !atom->is_iopll() && atom->is_cmu_fpll()
            ? gen_itoa(rpt_require_int(atom, CGA_INT_CMU_FPLL_L_CNT_DIV, RPT_PLL_READ::CMU_L, rpt_unit_path),
                       10)
            : k_na;
}

void rpt_get_pll_fractional_division_text(const CDB_ATOM_NODE* atom, std::string& text) {
    text = k_na;
    if (atom->is_iopll() || !atom->is_cmu_fpll())
        return;
    // Just mode 1 uses the fraction. In other modes the cell is "0" and the fraction attribute is
    // not read, so it may be absent then.
    if (rpt_require_enum(atom, CGA_ENUM_CMU_FPLL_DSM_MODE, RPT_PLL_READ::DSM_MODE, rpt_unit_path) != 1) {
        text = "0";
        return;
    }
    KTL_BOOL_VECTOR bitvec_k(32);
    if (!cga_current_interface()->get_bitvec_data(atom, CGA_BITVEC_CMU_FPLL_FRACTIONAL_DIVISION, bitvec_k))
        read_failed(RPT_PLL_READ::FRACTIONAL_DIVISION, rpt_unit_path);
    // The length is capped at the vector's size, so a vector shorter than 32 bits is not read past
    // its end.
    const uint64_t k = bitvec_k.get_bits(0, std::min<size_t>(32, bitvec_k.size()));
    // The denominator is 2 to the power 32, written as a 64-bit constant because it does not fit
    // in 32 bits. A stored value of 1073741824 gives "1073741824 / 4294967296", a quarter.
    MEM_DETAIL::stl_raw_sprintf(text, "%" PRIu64 " / %" PRIu64, k, uint64_t{4294967296});
}

void rpt_get_pll_delay_chain_text(const CDB_ATOM_NODE* atom, std::string& text) {
    RPT_ASSERT(atom != NULL);
    // The kind test must stay in front: the negated I/O PLL test picks the CMU fPLL attributes,
    // which is right just for atoms that are one of the two kinds.
    text = is_pll_kind(atom) ? rpt_pll_delay_chain_steps_text(atom, !atom->is_iopll(), rpt_unit_path) : k_na;
}

void rpt_get_pll_c_counter_delay_chain_text(const CDB_ATOM_NODE* atom, int counter_num, std::string& text) {
    RPT_ASSERT(atom != NULL);
    if (!is_pll_kind(atom)) {
        text = k_na;
        return;
    }
    const bool iopll = atom->is_iopll();
    // Counter 2 of an I/O PLL gives "TIME_IOPLL_C_CNT_2_COARSE_DLY" and
    // "TIME_IOPLL_C_CNT_2_FINE_DLY". The counter number is not checked, so a number without such
    // attributes ends in the internal error.
    const std::string stem =
        std::string(iopll ? "TIME_IOPLL_C_CNT_" : "TIME_CMU_FPLL_C_CNT_") + gen_itoa(counter_num, 10);
    const BIG_TIME coarse = rpt_require_named_time(
        atom, stem + "_COARSE_DLY", iopll ? RPT_PLL_READ::IOPLL_C_COARSE : RPT_PLL_READ::CMU_C_COARSE,
        rpt_unit_path);
    const BIG_TIME fine =
        rpt_require_named_time(atom, stem + "_FINE_DLY",
                               iopll ? RPT_PLL_READ::IOPLL_C_FINE : RPT_PLL_READ::CMU_C_FINE, rpt_unit_path);
    text = rpt_pll_delay_steps_text(coarse + fine);
}

bool rpt_pll_counter_uses_lvds_delay_chain(const CDB_ATOM_NODE* atom, int counter_num) {
    RPT_ASSERT(atom != NULL);
    // LVDS delay attributes are asked for on I/O PLL counters 0 to 3. Other atoms and counters
    // return false before the required read, which could fail for them.
    if (!atom->is_iopll() || counter_num < 0 || counter_num > 3)
        return false;
    bool delay_chain_used = false;
    if (!cga_current_interface()->get_bool_data(
            atom, CGA_PARAM_SYMBOL("BOOL_IOPLL_PLL_DLY_" + gen_itoa(counter_num, 10) + "_ENABLE"),
            delay_chain_used))
        read_failed(RPT_PLL_READ::LVDS_ENABLE, rpt_unit_path);
    return delay_chain_used;
}

// Keeps the same kind and counter limits as rpt_pll_counter_uses_lvds_delay_chain but does not
// look at the enable flag. A caller that wants to show used chains alone must ask that function
// first.
void rpt_get_pll_lvds_delay_chain_text(const CDB_ATOM_NODE* atom, int counter_num, std::string& text) {
    RPT_ASSERT(atom != NULL);
    if (!atom->is_iopll() || counter_num < 0 || counter_num > 3) {
        text = k_na;
        return;
    }
    const std::string n = gen_itoa(counter_num, 10);
    // The counter number closes the name here, as in "TIME_IOPLL_PLL_COARSE_DLY_2", whereas the C
    // counter names carry it in the middle.
    const BIG_TIME coarse = rpt_require_named_time(atom, "TIME_IOPLL_PLL_COARSE_DLY_" + n,
                                                   RPT_PLL_READ::LVDS_COARSE, rpt_unit_path);
    const BIG_TIME fine =
        rpt_require_named_time(atom, "TIME_IOPLL_PLL_FINE_DLY_" + n, RPT_PLL_READ::LVDS_FINE, rpt_unit_path);
    // Coarse and fine are added before the division: 100 ps and 75 ps give 175 ps, so 3 steps.
    text = rpt_pll_delay_steps_text(coarse + fine);
}

void rpt_get_pll_refclk_input0_source_text(const CDB_ATOM_NODE* atom, std::string& text) {
    refclk_input_source_text(atom, 0, text);
}

void rpt_get_pll_refclk_input1_source_text(const CDB_ATOM_NODE* atom, std::string& text) {
    refclk_input_source_text(atom, 1, text);
}

void rpt_get_pll_input_source_name(const CDB_ATOM_NODE* atom, int port_type, int index, std::string& text) {
    RPT_ASSERT(atom != NULL);
    // The kind test that rpt_pll_input_source_text leaves to its caller. An fPLL without
    // reference-clock selection gets "N/A" even if the port is connected.
    text = atom->is_iopll() || atom->has_fpll_refclk_select()
               ? rpt_pll_input_source_text(atom, port_type, index)
               : k_na;
}

// The one attribute reader here that tolerates a missing attribute: it returns false instead of
// raising an error, which the bandwidth reader needs for its fallback. The text is written in both
// cases.
bool rpt_get_enum_attribute_text(const CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM attribute, std::string& text) {
    int value = 0;
    if (!cga_current_interface()->get_enum_value(atom, attribute, value)) {
        text = k_na;
        return false;
    }
    // The debug text stands in when the value has no user text; the return value stays true, since
    // the attribute itself was read.
    if (!astr_get_enum_data_user_string(attribute, value, text))
        astr_get_enum_data_debug_string(attribute, value, text);
    return true;
}

// ---- the PLL tables' counters

RPT_PLL_COUNTER_ATTRIBUTES rpt_iopll_counter_attributes(unsigned n) {
    // The fields follow the order of the struct. The frequency and duty cycle numbers jump between
    // counters 3 and 4, hence the two bases; the others run on evenly. Counter 3 gives 77, 522,
    // 82, 1071, 1070, 568, 569, 571, 570 and counter 4 gives 118, 541, 83, 1073, 1072, 572, 573,
    // 575, 574. The last two fields are in descending order on purpose of the field order, so keep
    // 559 before 558.
    return {n <= 3 ? 74 + n : 114 + n,
            n <= 3 ? 519 + n : 537 + n,
            79 + n,
            1065 + 2 * n,
            1064 + 2 * n,
            556 + 4 * n,
            557 + 4 * n,
            559 + 4 * n,
            558 + 4 * n};
}

bool rpt_pll_counter_in_use(const CDB_ATOM_OTERM* oterm, const std::string& frequency_text) {
    int value = -1;
    // Reads the leading whole number. "N/A" or an empty text yields none and is set to -1, which
    // counts as not 0, so a counter with an unknown frequency is still treated as in use if its
    // terminal exists.
    if (std::sscanf(frequency_text.c_str(), "%d", &value) != 1)
        value = -1;
    // The terminal is tested first because the fan-out query needs it. With "0 MHz" the fan-out
    // alone decides; with "100 MHz" the counter is in use even without one.
    return oterm != nullptr && (oterm->has_fanout(CDB_TRAVERSE::FLATTEN) || value != 0);
}

CDB_ATOM_OTERM* rpt_pll_counter_oterm(const CDB_ATOM_NODE* atom, unsigned n) {
    return atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(4541), static_cast<int>(n));
}

std::string rpt_pll_name(const CDB_ATOM_NODE* atom) {
    const HDB_INSTANCE_NAME* name = atom->get_instance_name();
    // A PLL without an instance name gives an empty string here, not the "N/A" of the cell
    // readers, so callers can test for it with empty().
    return name != nullptr ? name->get_short_hpath(HDB_HPATH_FORMAT_0) : "";
}
