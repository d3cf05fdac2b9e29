// Signal-integrity values of the timing library.
//
// Stand-in model: advanced I/O analysis is off unless a test switches it on.
#pragma once

#include "devstore_dev.h"

class SIN_VALUE_UTILS {
  public:
    // Whether advanced I/O timing analysis is on for the access method, flags and family.
    static bool is_advanced_io_analysis_enabled(int access_method, bool flag1, bool flag2,
                                                DEV_FAMILY_ENUM family);
    static void set_advanced_io_analysis_enabled(bool on);
};
