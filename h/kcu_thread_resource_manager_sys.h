// How many processor cores and hardware threads a compile may use, decided when a parallel phase
// begins and handed to the processor manager; and the report panel that shows it.
#pragma once

#include <optional>

class CMP_FACADE;
class RDB_FOLDER_OBJECT;
class RDB_REPORT;

class KCU_THREAD_RESOURCE_MANAGER {
  public:
    // From the command line: 0 none given, -1 all processors, n >= 1 that many.
    static void set_command_param_value(int value);
    static bool max_procs_limited_by_user();
    static int get_max_num_procs_supported();
    // False when a setting was invalid (the processor manager is then left as it was).
    static bool initialize(CMP_FACADE* facade, bool on_by_default);
    static void create_report_panel(RDB_FOLDER_OBJECT* folder);
    static void create_report_panel(RDB_REPORT* report);

    static int s_number_of_inits;

  private:
    static int s_command_param_value;
    static bool s_max_procs_limited_by_user;
    static bool s_on_by_default;
    static int s_last_count;
};

// The leading decimal integer of a processor-count text as atoi reads it ("4x" is 4, a text without
// one 0); none when it is past the range of int.
std::optional<int> kcu_read_processor_count(const char* text);
