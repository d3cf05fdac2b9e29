// The per-PLL blocks of the PLL and counter summary: the properties, reference-clock sources and
// output counters of I/O PLLs and CMU fPLLs as (label, value) rows.
#include "core/rpt_collector.h"
#include "core/rpt_table_kit.h"
#include "core_gen.h"
#include "tables/rpt_pll_readers.h"

namespace {

// A text buffer that starts with this value shows N/A in its cell when the reader it is passed to
// leaves the text alone.
constexpr const char* k_na = "N/A";

// Headings and separators also go through here with an empty value, so that each row keeps both
// cells.
void add_row(RDB_TABLE_OBJECT* table, const std::string& label, const std::string& value) {
    table->add_row(rpt_new_two_cell_row(label, value));
}

// This cast and the two after it do no range check. An attribute number put in the wrong slot
// still compiles and is simply handed on as a number of that kind.
CGA_TIME_DATA_ENUM time_attribute(unsigned number) {
    return static_cast<CGA_TIME_DATA_ENUM>(number);
}
CGA_INT_DATA_ENUM int_attribute(unsigned number) {
    return static_cast<CGA_INT_DATA_ENUM>(number);
}
CGA_BOOL_DATA_ENUM bool_attribute(unsigned number) {
    return static_cast<CGA_BOOL_DATA_ENUM>(number);
}

// The counter attributes of an I/O PLL of type 95, by counter.
const RPT_PLL_COUNTER_ATTRIBUTES k_iopll_95_counters[] = {
    {34, 438, 43, 927, 926, 464, 465, 467, 466}, {35, 439, 44, 917, 916, 448, 449, 451, 450},
    {36, 440, 45, 923, 922, 460, 461, 463, 462}, {37, 441, 46, 919, 918, 452, 453, 455, 454},
    {38, 442, 47, 934, 933, 476, 477, 479, 478}, {39, 443, 48, 943, 942, 483, 484, 486, 485},
    {40, 444, 49, 931, 930, 472, 473, 475, 474}, {41, 445, 50, 929, 928, 468, 469, 471, 470},
    {42, 446, 51, 921, 920, 456, 457, 459, 458},
};

// The reference-clock source rows shared by every block: the clock inputs 0 to 3, the core reference
// clock and the cascade input, named by the reader given.
template <class SOURCE_NAME>
void add_input_source_rows(const CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table, SOURCE_NAME source_name) {
    std::string text;
    // The four clock inputs share one input number and differ only by index: for i = 2 the reader
    // gets 3156 with index 2 and the row is labelled CLKIN(2).
    for (int i = 0; i < 4; ++i) {
        source_name(atom, 3156, i, text);
        add_row(table, "            -- CLKIN(" + gen_itoa(i, 10) + ") source", text);
    }
    // The last two inputs have a number of their own and are read at index 0 only.
    source_name(atom, 9284, 0, text);
    add_row(table, "            -- CORE_REFCLK source", text);
    source_name(atom, 9295, 0, text);
    add_row(table, "            -- PLL_CASCADE_IN source", text);
}

// The readers of a counter group's rows; a null odd-divider reader leaves its row out.
struct RPT_COUNTER_READERS {
    // Its result is used twice: as the frequency row and as part of the test for whether the
    // counter is in use.
    void (*frequency)(const CDB_ATOM_NODE*, CGA_TIME_DATA_ENUM, std::string&);
    void (*integer)(const CDB_ATOM_NODE*, CGA_INT_DATA_ENUM, std::string&);  // duty cycle, PRST values
    void (*phase_shift)(const CDB_ATOM_NODE*, CGA_TIME_DATA_ENUM, std::string&);
    void (*odd_divider)(const CDB_ATOM_NODE*, CGA_BOOL_DATA_ENUM, std::string&);
    // Takes the whole attribute set rather than single numbers, because the PLL kinds combine
    // bypass, high count and low count in different ways.
    void (*c_counter)(const CDB_ATOM_NODE*, const RPT_PLL_COUNTER_ATTRIBUTES&, std::string&);
    // When true, the group ends with the delay chain rows of the counter.
    bool delay_chains;
};

// The order of the initialisers must follow the members of the struct. The lambda captures
// nothing, which is what lets it convert to the plain function pointer.
const RPT_COUNTER_READERS k_iopll_readers = {
    rpt_get_iopll_time_attribute_text,
    rpt_get_iopll_int_attribute_text,
    rpt_get_iopll_time_attribute_text,
    rpt_get_iopll_bool_attribute_text,
    [](const CDB_ATOM_NODE* atom, const RPT_PLL_COUNTER_ATTRIBUTES& a, std::string& text) {
        // Bypass is read as a boolean attribute here, together with the two counts. The count that
        // the reader returns is dropped, since only the text is needed for a row.
        rpt_get_iopll_counter_text(atom, bool_attribute(a.bypass), int_attribute(a.high_count),
                                   int_attribute(a.low_count), text);
    },
    false};
// Used for I/O PLLs shown in the fabric PLL block. It has a separate phase shift reader, and it is
// the only set here that turns the delay chain rows on.
const RPT_COUNTER_READERS k_pll_readers = {
    rpt_get_pll_time_attribute_text,
    rpt_get_pll_int_attribute_text,
    rpt_get_pll_phase_shift_text,
    rpt_get_pll_bool_attribute_text,
    [](const CDB_ATOM_NODE* atom, const RPT_PLL_COUNTER_ATTRIBUTES& a, std::string& text) {
        // This reader takes the bypass attribute as a plain int, which leaves room for the -1 that
        // the CMU fPLL set passes.
        rpt_get_pll_c_counter_text(atom, static_cast<int>(a.bypass), int_attribute(a.high_count),
                                   int_attribute(a.low_count), text);
    },
    true};
// A CMU fPLL's C counter is its division alone (no bypass).
const RPT_COUNTER_READERS k_cmu_fpll_readers = {
    rpt_get_pll_time_attribute_text,
    rpt_get_pll_int_attribute_text,
    rpt_get_pll_phase_shift_text,
    nullptr,
    [](const CDB_ATOM_NODE* atom, const RPT_PLL_COUNTER_ATTRIBUTES& a, std::string& text) {
        // The -1 stands in place of a bypass attribute. The single division attribute goes in as
        // both the high and the low count, so for counter 2 of an fPLL both arguments are 617.
        rpt_get_pll_c_counter_text(atom, -1, int_attribute(a.high_count), int_attribute(a.high_count), text);
    },
    false};

// The rows of one output counter, when it is in use.
void add_counter_group(const CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table,
                       const RPT_PLL_COUNTER_ATTRIBUTES& a, uint16_t counter,
                       const RPT_COUNTER_READERS& read) {
    // The counter number selects the output terminal, while the attribute set selects the values.
    // The caller must pass the two as a matching pair.
    const CDB_ATOM_OTERM* oterm = rpt_pll_counter_oterm(atom, counter);
    std::string frequency = k_na;
    read.frequency(atom, time_attribute(a.frequency), frequency);
    // The test comes before the first row is added, so an unused counter leaves no heading behind.
    // It needs the frequency text, which is why that is read ahead of everything else.
    if (!rpt_pll_counter_in_use(oterm, frequency))
        return;
    // One buffer serves all the remaining rows. Each reader must run directly before the row that
    // shows its text.
    std::string text = k_na;
    add_row(table, "    -- PLL Output Counter " + gen_itoa(counter, 10), "");
    add_row(table, "            -- Output Clock Frequency", frequency);
    read.integer(atom, int_attribute(a.duty_cycle), text);
    add_row(table, "            -- Duty Cycle", text);
    read.phase_shift(atom, time_attribute(a.phase_shift), text);
    add_row(table, "            -- Phase Shift", text);
    // The CMU fPLL set has no reader here, so calling without this test would go through a null
    // pointer.
    if (read.odd_divider != nullptr) {
        read.odd_divider(atom, bool_attribute(a.odd_divider_even_duty), text);
        add_row(table, "            -- C Counter Odd Divider Even Duty Enable", text);
    }
    read.c_counter(atom, a, text);
    add_row(table, "            -- C Counter", text);
    read.integer(atom, int_attribute(a.ph_mux_prst), text);
    add_row(table, "            -- C Counter PH Mux PRST", text);
    read.integer(atom, int_attribute(a.prst), text);
    add_row(table, "            -- C Counter PRST", text);
    // The delay chain rows come last and are added by the function that also fills the PLL delay
    // chain table, so a change there shows in both tables.
    if (!read.delay_chains)
        return;
    rpt_add_pll_counter_delay_chain_settings(atom, table, counter);
}

}  // namespace

// Writes one block: a heading with the PLL name, its properties, the clock sources, the counters
// in use and an empty closing row. The rows appear in the order of the calls, and the indentation
// in the labels is what shows the nesting.
void RPT_COLLECTOR::add_iopll_usage_rows(CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table) {
    std::string text = k_na;
    add_row(table, rpt_pll_name(atom), "");
    rpt_get_pll_location_text(atom, text);
    add_row(table, "    -- IOPLL Location", text);
    rpt_get_iopll_type_text(atom, text);
    add_row(table, "    -- IOPLL Type", text);
    rpt_get_iopll_bandwidth_text(atom, text);
    add_row(table, "    -- IOPLL Bandwidth", text);
    std::string m_counter;
    // The M counter is read well before its own row because the bandwidth range reader needs the
    // number returned. The text is kept in a buffer of its own, so that the reads in between do
    // not overwrite it.
    const int32_t m = rpt_get_iopll_counter_text(atom, bool_attribute(939), int_attribute(480),
                                                 int_attribute(481), m_counter);
    rpt_get_iopll_bandwidth_range_text(atom, text, m);
    add_row(table, "        -- IOPLL Bandwidth Range", text);
    rpt_get_iopll_time_attribute_text(atom, time_attribute(31), text);
    add_row(table, "    -- IOPLL Reference Clock Frequency", text);
    rpt_get_iopll_time_attribute_text(atom, time_attribute(32), text);
    add_row(table, "    -- IOPLL VCO Frequency", text);
    rpt_get_iopll_operation_mode_text(atom, text);
    add_row(table, "    -- IOPLL Operation Mode", text);
    add_row(table, "    -- M Counter", m_counter);
    // The N counter is needed only as text, so the result is dropped and the shared buffer is
    // enough.
    rpt_get_iopll_counter_text(atom, bool_attribute(911), int_attribute(436), int_attribute(437), text);
    add_row(table, "    -- N Counter", text);
    add_row(table, "    -- PLL Refclk Select", "");
    rpt_get_iopll_clkin_source_text(atom, 0, text);
    add_row(table, "            -- PLL Reference Clock Input 0 source", text);
    rpt_get_iopll_clkin_source_text(atom, 1, text);
    add_row(table, "            -- PLL Reference Clock Input 1 source", text);
    // The source reader is passed as a function, so the same row layout also serves the fabric PLL
    // block with another reader.
    add_input_source_rows(atom, table, rpt_get_iopll_input_source_name);
    // The position in the attribute table is the counter number: counter 3 uses the fourth entry,
    // whose frequency attribute is 37. Reordering the entries would put values under the wrong
    // counter.
    for (uint16_t counter = 0; counter < 9; ++counter)
        add_pll_output_counter_rows(atom, table, k_iopll_95_counters[counter], counter);
    // The empty row separates this block from the next PLL in the table.
    add_row(table, "", "");
}

// Follows the same layout as the block above but has no type row, adds the compensated output
// clock and enable rows, and takes its attributes from named constants and a lookup by counter
// instead of the local table.
void RPT_COLLECTOR::add_compensated_iopll_usage_rows(CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table) {
    std::string text = k_na;
    add_row(table, rpt_pll_name(atom), "");
    rpt_get_pll_location_text(atom, text);
    add_row(table, "    -- IOPLL Location", text);
    rpt_get_iopll_bandwidth_text(atom, text);
    add_row(table, "    -- IOPLL Bandwidth", text);
    std::string m_counter;
    // Read early for the same reason as in the block above: the bandwidth range depends on the M
    // value, although the M row comes later.
    const int32_t m =
        rpt_get_iopll_counter_text(atom, CGA_BOOL_IOPLL_M_CNT_BYPASS_EN, CGA_INT_IOPLL_M_CNT_HI_DIV,
                                   CGA_INT_IOPLL_M_CNT_LO_DIV, m_counter);
    rpt_get_iopll_bandwidth_range_text(atom, text, m);
    add_row(table, "        -- IOPLL Bandwidth Range", text);
    rpt_get_iopll_time_attribute_text(atom, CGA_TIME_REFERENCE_CLOCK_FREQUENCY, text);
    add_row(table, "    -- IOPLL Reference Clock Frequency", text);
    rpt_get_iopll_time_attribute_text(atom, CGA_TIME_VCO_FREQUENCY, text);
    add_row(table, "    -- IOPLL VCO Frequency", text);
    rpt_get_iopll_operation_mode_text(atom, text);
    add_row(table, "    -- IOPLL Operation Mode", text);
    rpt_get_iopll_compensated_outclk_text(atom, text);
    add_row(table, "    -- IOPLL Compensated Outclk", text);
    rpt_get_iopll_bool_attribute_text(atom, CGA_BOOL_IOPLL_ENABLE, text);
    add_row(table, "    -- IOPLL Enable", text);
    add_row(table, "    -- M Counter", m_counter);
    rpt_get_iopll_counter_text(atom, CGA_BOOL_IOPLL_N_CNT_BYPASS_EN, CGA_INT_IOPLL_N_CNT_HI_DIV,
                               CGA_INT_IOPLL_N_CNT_LO_DIV, text);
    add_row(table, "    -- N Counter", text);
    add_row(table, "    -- PLL Refclk Select", "");
    // The two reference clock inputs use a different reader from the one in the block above. The
    // remaining clock sources share theirs.
    rpt_get_iopll_pll_clkin_source_text(atom, 0, text);
    add_row(table, "            -- PLL Reference Clock Input 0 source", text);
    rpt_get_iopll_pll_clkin_source_text(atom, 1, text);
    add_row(table, "            -- PLL Reference Clock Input 1 source", text);
    add_input_source_rows(atom, table, rpt_get_iopll_input_source_name);
    for (uint16_t counter = 0; counter < 9; ++counter)
        add_pll_output_counter_rows(atom, table, rpt_iopll_counter_attributes(counter), counter);
    add_row(table, "", "");
}

// Serves both I/O PLLs and CMU fPLLs. The kind of the atom decides on the L counter and fractional
// division rows and on which group of output counters is written.
void RPT_COLLECTOR::add_fabric_pll_usage_rows(CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table) {
    std::string text = k_na;
    add_row(table, rpt_pll_name(atom), "");
    rpt_get_pll_location_text(atom, text);
    add_row(table, "    -- PLL Location", text);
    rpt_get_pll_bandwidth_text(atom, text);
    add_row(table, "    -- PLL Bandwidth", text);
    rpt_get_pll_bandwidth_range_text(atom, text);
    add_row(table, "        -- PLL Bandwidth Range", text);
    rpt_get_pll_reference_clock_frequency_text(atom, text);
    add_row(table, "    -- Reference Clock Frequency", text);
    // Puts N/A back, so that the VCO reader does not start from the reference clock text of the
    // row before.
    text = k_na;
    rpt_get_pll_vco_frequency_text(atom, text);
    add_row(table, "    -- PLL VCO Frequency", text);
    rpt_get_pll_operation_mode_text(atom, text);
    add_row(table, "    -- PLL Operation Mode", text);
    rpt_get_pll_enable_text(atom, text);
    add_row(table, "    -- PLL Enable", text);
    rpt_get_pll_m_counter_text(atom, text);
    add_row(table, "    -- M Counter", text);
    rpt_get_pll_n_counter_text(atom, text);
    add_row(table, "    -- N Counter", text);
    rpt_get_pll_delay_chain_text(atom, text);
    add_row(table, "    -- Delay Chain Setting", text);
    // Only a CMU fPLL gets these two rows. For another atom they are left out rather than shown as
    // N/A.
    if (atom->is_cmu_fpll()) {
        rpt_get_pll_fractional_division_text(atom, text);
        add_row(table, "    -- PLL Fractional Division", text);
        rpt_get_pll_l_counter_text(atom, text);
        add_row(table, "    -- L Counter", text);
    }
    add_row(table, "    -- PLL Refclk Select", "");
    rpt_get_pll_refclk_input0_source_text(atom, text);
    add_row(table, "            -- PLL Reference Clock Input 0 source", text);
    rpt_get_pll_refclk_input1_source_text(atom, text);
    add_row(table, "            -- PLL Reference Clock Input 1 source", text);
    add_input_source_rows(atom, table, rpt_get_pll_input_source_name);
    // This loop and the next both run for each atom, but the functions they call test the kind of
    // PLL themselves. An I/O PLL gets rows only from this one, a CMU fPLL only from the next.
    for (uint16_t counter = 0; counter < 9; ++counter)
        add_pll_output_counter_rows_with_delay_chain(atom, table, rpt_iopll_counter_attributes(counter),
                                                     counter);
    // The attribute numbers are computed from the counter. The first three go up by one per
    // counter and the last three by three, as those are interleaved: counter 2 gives 76, 521, 81
    // and then 617, 618, 619.
    for (uint16_t counter = 0; counter < 4; ++counter)
        add_cmu_fpll_output_counter_rows(atom, table, 74u + counter, 519u + counter, 79u + counter,
                                         611u + 3u * counter, 612u + 3u * counter, 613u + 3u * counter,
                                         counter);
    add_row(table, "", "");
}

void RPT_COLLECTOR::add_pll_output_counter_rows(CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table,
                                                const RPT_PLL_COUNTER_ATTRIBUTES& a, uint16_t counter) {
    // An atom that is not an I/O PLL gets no rows, so callers can loop over the counters without
    // testing first.
    if (atom->is_iopll())
        add_counter_group(atom, table, a, counter, k_iopll_readers);
}

void RPT_COLLECTOR::add_pll_output_counter_rows_with_delay_chain(CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table,
                                                                 const RPT_PLL_COUNTER_ATTRIBUTES& a,
                                                                 uint16_t counter) {
    // Differs from the function above only in the reader set, which brings in the delay chain
    // rows.
    if (atom->is_iopll())
        add_counter_group(atom, table, a, counter, k_pll_readers);
}

void RPT_COLLECTOR::add_cmu_fpll_output_counter_rows(CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table,
                                                     unsigned frequency_attribute, unsigned duty_cycle,
                                                     unsigned phase_shift, unsigned division,
                                                     unsigned ph_mux_prst, unsigned prst, uint16_t counter) {
    // The temporary attribute set is filled by position. The zeros take the slots for the odd
    // divider and the bypass, which the fPLL readers never look at, and the division fills both
    // count slots.
    if (atom->is_cmu_fpll())
        add_counter_group(
            atom, table,
            {frequency_attribute, duty_cycle, phase_shift, 0, 0, division, division, ph_mux_prst, prst},
            counter, k_cmu_fpll_readers);
}
