/*
 * Counts compiler and fitter initialisation calls in two separate process-wide counters that start
 * at zero.
 */
#include "sysrt_uc2.h"

namespace {
int g_init_calls = 0;
}

void uc2_compiler_call_init_data() {
    ++g_init_calls;
}

int uc2_compiler_call_init_count() {
    return g_init_calls;
}

namespace {
int g_fitter_init_calls = 0;
}

void uc2_fitter_call_init_data() {
    ++g_fitter_init_calls;
}

int uc2_fitter_call_init_count() {
    return g_fitter_init_calls;
}
