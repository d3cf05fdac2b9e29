// PLL library: the frequency range of a PLL's bandwidth preset and the value of its counters.
//
// Stand-in model (fixed formulas): a range starts at 5 x (preset + 1) and, with an M counter value
// m of 1 or more, ends 5 x m above that start in MHz (unit code 2); without a valid M value (m below 1)
// the range is start to 2 x start with unit code 7 (no unit). The PLL kind code and the selector of
// pll_get_freq_range_for_bandwidth_type do not change the range. A counter is 1 when bypassed, else
// its high plus its low count.
#pragma once

#include <cstdint>

// 0 automatic, 1 low, 2 medium, 3 high.
enum PLL_BANDWIDTH_PRESET_ENUM : int {
    PLL_BANDWIDTH_PRESET_AUTO = 0,
    PLL_BANDWIDTH_PRESET_LOW = 1,
    PLL_BANDWIDTH_PRESET_MEDIUM = 2,
    PLL_BANDWIDTH_PRESET_HIGH = 3,
};

// Unit codes: 0 Hz, 1 KHz, 2 MHz, 3 GHz.
struct PLL_FREQUENCY_RANGE_TYPE {
    uint64_t low = 0;
    uint64_t high = 0;
    int32_t unit = 0;
};

void pll_get_freq_range_for_bandwidth_type(PLL_BANDWIDTH_PRESET_ENUM preset, int pll_kind, int m,
                                           int selector, PLL_FREQUENCY_RANGE_TYPE* range);
void iopll_get_freq_range_for_bandwidth_type(PLL_BANDWIDTH_PRESET_ENUM preset, int m,
                                             PLL_FREQUENCY_RANGE_TYPE* range);
int32_t iopll_get_counter_value(int32_t high, int32_t low, bool bypass);
