// Processor library: the machine's processor counts and the process's processor manager.
//
// Stand-in model: the counts come from the environment variable KSTUB_CPU ("<cores>/<threads>", each
// a decimal number; a missing or unreadable side is not found) or, without it, from the standard
// library's hardware concurrency for both. Tests may set the counts directly. The processor manager
// keeps the cores and threads it was initialised with; its statistics allow the threads and start
// with one processor used and significantly used.
#pragma once

#include <string>
#include <vector>

class GEN_MACHINE_INFO {
  public:
    // The counts; success tells whether the machine could tell.
    static int get_logical_cpu_count(bool* success);
    static int get_core_cpu_count(bool* success);
    // Test override: negative values stand for "not found"; reset_counts goes back to the machine.
    static void set_counts(int cores, int threads);
    static void reset_counts();
    // The operating system's name, version and the hardware name (uname); "" when unknown.
    static std::string get_os_name();
    static std::string get_os_version();
    static std::string get_hw_name();
};

class PUT_PROCESSOR_MANAGER {
  public:
    struct STATS {
        int max_procs_allowed = 0;
        int max_procs_used = 0;
        int max_procs_significantly_used = 0;
    };

    static void initialize(int cores, int threads);
    static bool is_initialized();
    static int get_num_cores();
    static int get_max_threads();
    // The maximum thread count, at most the limit; the limits asked are recorded in order.
    static int get_max_threads(int limit);
    static std::vector<int> get_thread_limits_asked();
    static STATS get_stats();
    // Engines report what they used (each at least 1).
    static void set_used(int used, int significantly_used);
    // Back to the uninitialised manager (tests).
    static void reset();
};
