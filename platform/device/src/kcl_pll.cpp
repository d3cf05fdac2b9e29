/*
 * Derives a frequency range from a bandwidth preset and m, and a counter's total from its high and
 * low counts.
 */
#include "kcl_pll.h"

void iopll_get_freq_range_for_bandwidth_type(PLL_BANDWIDTH_PRESET_ENUM preset, int m,
                                             PLL_FREQUENCY_RANGE_TYPE* range) {
    if (range == nullptr)
        return;
    // A negative preset counts as 0, so low is at least 5. Preset 2 with m 4 gives low 15 and high
    // 35.
    const int64_t step = preset < 0 ? 0 : static_cast<int64_t>(preset);
    range->low = static_cast<uint64_t>(5 * (step + 1));
    if (m >= 1) {
        range->high = range->low + 5 * static_cast<uint64_t>(m);
        range->unit = 2;
    } else {
        range->high = 2 * range->low;
        range->unit = 7;
    }
}

void pll_get_freq_range_for_bandwidth_type(PLL_BANDWIDTH_PRESET_ENUM preset, int, int m, int,
                                           PLL_FREQUENCY_RANGE_TYPE* range) {
    iopll_get_freq_range_for_bandwidth_type(preset, m, range);
}

int32_t iopll_get_counter_value(int32_t high, int32_t low, bool bypass) {
    // Adding in 64 bits keeps two large counts from overflowing during the addition.
    return bypass ? 1 : static_cast<int32_t>(static_cast<int64_t>(high) + low);
}
