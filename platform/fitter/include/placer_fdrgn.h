// The placer's floorplan-driven region engine: the BBIC state and the scope object under which the
// report code may read the engine's BBIC results.
//
// Stand-in model: BBIC is off unless a test switches it on; the scope objects alive and ever made are
// counted.
#pragma once

bool fdrgn_bbic_is_active();
void fdrgn_set_bbic_active(bool on);

class FDRGN_BBIC_REPORT {
  public:
    FDRGN_BBIC_REPORT();
    ~FDRGN_BBIC_REPORT();
    FDRGN_BBIC_REPORT(const FDRGN_BBIC_REPORT&) = delete;
    FDRGN_BBIC_REPORT& operator=(const FDRGN_BBIC_REPORT&) = delete;

    static int get_live_count();
    static int get_made_count();
};
