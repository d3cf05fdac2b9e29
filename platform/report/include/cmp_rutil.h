// Resource utility: the RAM estimator, which tells how many RAM blocks of each size a netlist whose
// memories are not yet placed will take.
//
// Stand-in model: the estimator works on every family with device data of the new device database; set
// up, it counts the netlist's unplaced RAM blocks by their block type (0: the first size, 2: the third,
// any other the second). The revision name and the flag are kept, not used. Per slice it estimates the
// blocks of the three sizes its logical memory takes: the counts scripted for the logical memory's
// name when a test or the host set some, else depth x width over the second size's 20480 bits,
// rounded up, in the second size. The set-up's outcome can be scripted too.
#pragma once

#include <string>

#include "devstore_dev.h"

class CDB_ATOM_NETLIST;
class CDB_RAM_SLICE_INFO;

class RUTIL_RAM_ESTIMATOR {
  public:
    RUTIL_RAM_ESTIMATOR(const DEV_BASIC_INFO* basic_info, const CDB_ATOM_NETLIST* netlist,
                        const std::string& revision, bool flag);
    static bool works_on_this_family(DEV_FAMILY_ENUM family);
    // Counts the blocks; false when there is no netlist or device information.
    bool set_up_rutil_estimator();
    bool is_initialized() const { return m_initialized; }
    void get_memory_block_counts(int& a, int& b, int& c) const;
    void get_eab_count(const CDB_RAM_SLICE_INFO& slice, int& a, int& b, int& c) const;

    // Scripted answers (process-wide): counts by logical memory name; the set-up's outcome (0 as
    // modelled, 1 fails, 2 succeeds without initialising); the estimators made so far.
    static void set_eab_count_for_test(const std::string& logical_name, int a, int b, int c);
    static void set_up_outcome_for_test(int outcome);
    static void clear_scripted_answers();
    static int get_constructed_count();

  private:
    const DEV_BASIC_INFO* m_basic_info;
    const CDB_ATOM_NETLIST* m_netlist;
    std::string m_revision;
    bool m_flag;
    bool m_initialized = false;
    int m_counts[3] = {};
};
