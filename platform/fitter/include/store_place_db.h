// Placement database of the fitter engines.
//
// Stand-in model: holds nothing; each reset is counted.
#pragma once

class PLACE_DB {
  public:
    static void reset();
    static int get_reset_count();
};
