// The process-wide unit-test flag that the design model consults.
#pragma once

class KHD_UNIT_TEST {
  public:
    // Sets the flag; nothing clears it again.
    static void set_unit_test_mode();
    static bool unit_test();
};
