// fitdriver's debug lines: the debug channel and the memory-debug channel, tag "FIT2", and the notice
// of a known shortcut written the first time its branch runs.
#pragma once

#include <atomic>

void fit2_debug_print(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void fit2_mem_debug_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The four-line notice at level 2, written only when once is still clear (then set).
void fit2_hack_warning(std::atomic<bool>& once, const char* file, int line, unsigned tracking_case,
                       const char* description);
