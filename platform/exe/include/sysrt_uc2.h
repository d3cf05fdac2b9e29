// Usage-report library: the compiler's call data. Stand-in model: the calls are only counted.
#pragma once

void uc2_compiler_call_init_data();
int uc2_compiler_call_init_count();

void uc2_fitter_call_init_data();
int uc2_fitter_call_init_count();
