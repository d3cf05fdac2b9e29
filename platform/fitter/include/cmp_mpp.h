// Periphery planner (MPP): started on a facade before the fitter engines run, and the operating
// conditions and timing information it loads for an already planned netlist.
//
// Stand-in model: start answers true and posts nothing unless a test set another answer or errors to
// post during the start (each posted as an error of ID 0 with the given text). Every start and every
// load of the operating conditions is counted.
#pragma once

#include <string>
#include <vector>

class CDB_CHIP_DB_ENTRY;
class CMP_FACADE;

class MPP_ROOT {
  public:
    MPP_ROOT() = default;
    MPP_ROOT(const MPP_ROOT&) = delete;
    MPP_ROOT& operator=(const MPP_ROOT&) = delete;

    bool start(CMP_FACADE* facade, bool flag);

    static void set_start_result(bool result, std::vector<std::string> errors_to_post = {});
    static int get_start_count();
};

void mpp_set_operating_conditions_and_load_timing_info(CMP_FACADE* facade, CDB_CHIP_DB_ENTRY* chip_entry,
                                                       bool flag);
int mpp_get_operating_conditions_load_count();
// Forgets the counts and restores start's answer (tests).
void mpp_reset();
