// The I/O PLL parameter readers: the attributes of the I/O PLLs of the PLL tables as cell texts.
#include "atom_astr.h"
#include "core_gen.h"
#include "kcl_pll.h"
#include "rpt_assert.h"
#include "tables/rpt_pll_readers.h"

namespace {

// Turns the attributes of an I/O PLL atom into the texts of report cells. The attribute readers
// fetch a value through a rpt_require_ helper, passing a tag for the read and rpt_unit_path, then
// convert the number, enum or flag and write it to the caller's string. This N/A text stands in
// where the atom type, the input or the mode has nothing to show. The functions keep no state of
// their own and depend on no order of calls.
constexpr const char* k_na = "N/A";

// The translator text of a clock-input source of input 0 or 1; "N/A" for other inputs.
void clkin_source_text(const CDB_ATOM_NODE* atom, int input, CGA_ENUM_DATA_ENUM input0, RPT_PLL_READ read0,
                       CGA_ENUM_DATA_ENUM input1, RPT_PLL_READ read1, std::string& text) {
    // The two inputs have separate enum types, so each needs its own translator and its own
    // attribute.
    if (input == 0)
        text = ktl_get_translator<CDB_IOPLL_PLL_CLKIN_0_SRC_ENUM>()->get_string(
            rpt_require_enum(atom, input0, read0, rpt_unit_path));
    else if (input == 1)
        text = ktl_get_translator<CDB_IOPLL_PLL_CLKIN_1_SRC_ENUM>()->get_string(
            rpt_require_enum(atom, input1, read1, rpt_unit_path));
    else
        text = k_na;
}

}  // namespace

// Only the value 2 reads as fabric-feeding; every other value of the attribute reads as an I/O
// bank PLL.
void rpt_get_iopll_type_text(const CDB_ATOM_NODE* atom, std::string& text) {
    text = rpt_require_enum(atom, CGA_ENUM_IOPLL_TYPE, RPT_PLL_READ::IOPLL_TYPE, rpt_unit_path) == 2
               ? "Fabric-Feeding"
               : "I/O Bank";
}

void rpt_get_iopll_bandwidth_text(const CDB_ATOM_NODE* atom, std::string& text) {
    static const char* const k_modes[] = {"Low", "Medium", "High"};
    const int mode =
        rpt_require_enum(atom, CGA_ENUM_IOPLL_BW_MODE, RPT_PLL_READ::IOPLL_BW_MODE, rpt_unit_path);
    // The bounds guard the array index: a mode of -1 or 3 gives N/A.
    text = mode >= 0 && mode < 3 ? k_modes[mode] : k_na;
}

// Maps the bandwidth mode to a preset and looks up the frequency range that this preset has for
// the given m.
void rpt_get_iopll_bandwidth_range_text(const CDB_ATOM_NODE* atom, std::string& text, int32_t m) {
    text = k_na;
    const int mode =
        rpt_require_enum(atom, CGA_ENUM_IOPLL_BW_MODE, RPT_PLL_READ::IOPLL_BW_MODE, rpt_unit_path);
    // The presets lie one above the modes: Low 0 becomes 1, Medium 1 becomes 2 and High 2 becomes
    // 3. Any other mode becomes preset 0 and is still looked up, where
    // rpt_get_iopll_bandwidth_text would show N/A.
    const auto preset = static_cast<PLL_BANDWIDTH_PRESET_ENUM>(mode >= 0 && mode < 3 ? mode + 1 : 0);
    PLL_FREQUENCY_RANGE_TYPE range;
    iopll_get_freq_range_for_bandwidth_type(preset, m, &range);
    text = rpt_pll_frequency_range_text(range.low, range.high, range.unit);
}

// The caller chooses the attribute, but the read tag is the same for all of them, so the tag alone
// does not tell which time was read.
void rpt_get_iopll_time_attribute_text(const CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM attribute,
                                       std::string& text) {
    text = rpt_pll_time_text(
        rpt_require_time(atom, attribute, RPT_PLL_READ::IOPLL_TIME_ATTRIBUTE, rpt_unit_path));
}

void rpt_get_iopll_int_attribute_text(const CDB_ATOM_NODE* atom, CGA_INT_DATA_ENUM attribute,
                                      std::string& text) {
    text = gen_itoa(rpt_require_int(atom, attribute, RPT_PLL_READ::INT_ATTRIBUTE, rpt_unit_path), 10);
}

void rpt_get_iopll_bool_attribute_text(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM attribute,
                                       std::string& text) {
    text = rpt_on_off_text(rpt_require_bool(atom, attribute, RPT_PLL_READ::BOOL_ATTRIBUTE, rpt_unit_path));
}

// Builds one counter value from its bypass, high and low attributes, and returns it as a number
// too, so that a caller can calculate with it without parsing the text.
int32_t rpt_get_iopll_counter_text(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM bypass,
                                   CGA_INT_DATA_ENUM high, CGA_INT_DATA_ENUM low, std::string& text) {
    text = k_na;
    const int32_t value = rpt_require_counter_value(
        atom, bypass, high, low, {RPT_PLL_READ::C_BYPASS, RPT_PLL_READ::C_HIGH, RPT_PLL_READ::C_LOW},
        rpt_unit_path);
    text = gen_itoa(value, 10);
    return value;
}

void rpt_get_iopll_operation_mode_text(const CDB_ATOM_NODE* atom, std::string& text) {
    text = ktl_get_translator<CDB_IOPLL_FEEDBACK_ENUM>()->get_string(
        rpt_require_enum(atom, CGA_ENUM_IOPLL_FEEDBACK, RPT_PLL_READ::IOPLL_FEEDBACK, rpt_unit_path));
}

void rpt_get_iopll_compensated_outclk_text(const CDB_ATOM_NODE* atom, std::string& text) {
    text = gen_itoa(rpt_require_int(atom, CGA_INT_IOPLL_CLOCK_TO_COMPENSATE,
                                    RPT_PLL_READ::IOPLL_CLOCK_TO_COMPENSATE, rpt_unit_path),
                    10);
}

// Only the compensated atom type has its delay chain read. The atom is dereferenced without an
// assertion, so it must not be null.
void rpt_get_iopll_delay_chain_text(const CDB_ATOM_NODE* atom, std::string& text) {
    text = atom->get_atom_type() == CDB_ATOM_TYPE_IOPLL_COMPENSATED
               ? rpt_pll_delay_chain_steps_text(atom, false, rpt_unit_path)
               : k_na;
}

// Serves the plain I/O PLL type, while rpt_get_iopll_pll_clkin_source_text serves the compensated
// type, so for any one atom at least one of the two gives N/A.
void rpt_get_iopll_clkin_source_text(const CDB_ATOM_NODE* atom, int input, std::string& text) {
    RPT_ASSERT(atom != NULL);
    // The type is tested before the required read, so that read is not made on an atom of another
    // type.
    if (atom->get_atom_type() != CDB_ATOM_TYPE_IOPLL) {
        text = k_na;
        return;
    }
    clkin_source_text(atom, input, CGA_ENUM_IOPLL_CLKIN_0_SRC, RPT_PLL_READ::IOPLL_CLKIN_0,
                      CGA_ENUM_IOPLL_CLKIN_1_SRC, RPT_PLL_READ::IOPLL_CLKIN_1, text);
}

void rpt_get_iopll_pll_clkin_source_text(const CDB_ATOM_NODE* atom, int input, std::string& text) {
    RPT_ASSERT(atom != NULL);
    if (atom->get_atom_type() != CDB_ATOM_TYPE_IOPLL_COMPENSATED) {
        text = k_na;
        return;
    }
    // The attributes differ from those of the plain type, but the values go through the same two
    // translators.
    clkin_source_text(atom, input, CGA_ENUM_IOPLL_PLL_CLKIN_0_SRC, RPT_PLL_READ::IOPLL_PLL_CLKIN_0,
                      CGA_ENUM_IOPLL_PLL_CLKIN_1_SRC, RPT_PLL_READ::IOPLL_PLL_CLKIN_1, text);
}

void rpt_get_iopll_input_source_name(const CDB_ATOM_NODE* atom, int port_type, int index, std::string& text) {
    RPT_ASSERT(atom != NULL);
    text = rpt_pll_input_source_text(atom, port_type, index);
}
