/*
 * Estimates how many memory blocks of three kinds a netlist needs. Setting up an estimator walks
 * the netlist and sorts its unplaced RAM atoms into three counts, which are then read back as they
 * stand, so set-up has to come first. The estimate for one logical memory is separate and comes
 * from the slice's size. One static record, shared by every estimator, can force the set-up result
 * or the answer for a named memory, and it also tallies constructions.
 */
#include "cmp_rutil.h"

#include "store_cdb_atom.h"
#include "store_cut.h"

#include <array>
#include <map>

namespace {

struct RUTIL_SCRIPT {
    std::map<std::string, std::array<int, 3>> counts;
    int set_up_outcome = 0;
    int constructed = 0;
};

RUTIL_SCRIPT& rutil_script() {
    static RUTIL_SCRIPT script;
    return script;
}

}  // namespace

RUTIL_RAM_ESTIMATOR::RUTIL_RAM_ESTIMATOR(const DEV_BASIC_INFO* basic_info, const CDB_ATOM_NETLIST* netlist,
                                         const std::string& revision, bool flag)
    : m_basic_info(basic_info), m_netlist(netlist), m_revision(revision), m_flag(flag) {
    ++rutil_script().constructed;
}

bool RUTIL_RAM_ESTIMATOR::works_on_this_family(DEV_FAMILY_ENUM family) {
    const DEV_FAMILY_MANAGER families;
    return family != DEV_FAMILY_GENERIC && families.is_valid(family) && families.has_new_ddb_support(family);
}

bool RUTIL_RAM_ESTIMATOR::set_up_rutil_estimator() {
    // The null checks come first, so a scripted outcome of 2 can't make an estimator without a
    // netlist or device info succeed.
    if (m_netlist == nullptr || m_basic_info == nullptr || rutil_script().set_up_outcome == 1)
        return false;
    // Succeeds without walking the netlist, so m_counts and m_initialized keep whatever they held
    // before.
    if (rutil_script().set_up_outcome == 2)
        return true;
    m_counts[0] = m_counts[1] = m_counts[2] = 0;
    for (auto it = m_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != m_netlist->end_node_list();
         ++it) {
        const CDB_ATOM_NODE* atom = *it;
        if (!atom->is_ram() || atom->is_placed())
            continue;
        const int type = CUT_RAM_UTIL::get_block_type(atom);
        // Type 0 goes to slot 0 and type 2 to slot 2; any other value, including an undecided one,
        // lands in slot 1.
        ++m_counts[type == 0 ? 0 : type == 2 ? 2 : 1];
    }
    m_initialized = true;
    return true;
}

void RUTIL_RAM_ESTIMATOR::get_memory_block_counts(int& a, int& b, int& c) const {
    a = m_counts[0];
    b = m_counts[1];
    c = m_counts[2];
}

void RUTIL_RAM_ESTIMATOR::get_eab_count(const CDB_RAM_SLICE_INFO& slice, int& a, int& b, int& c) const {
    const auto it = rutil_script().counts.find(slice.get_logical_name_str());
    if (it != rutil_script().counts.end()) {
        a = it->second[0];
        b = it->second[1];
        c = it->second[2];
        return;
    }
    // Rounds up to blocks of 20480 bits: 1024 x 32 is 32768 bits, and (32768 + 20479) / 20480
    // gives 2. The product is taken in 64 bits so that large memories don't wrap.
    const uint64_t bits = uint64_t{slice.get_logical_depth()} * slice.get_logical_width();
    a = 0;
    b = static_cast<int>((bits + 20479) / 20480);
    c = 0;
}

void RUTIL_RAM_ESTIMATOR::set_eab_count_for_test(const std::string& logical_name, int a, int b, int c) {
    rutil_script().counts[logical_name] = {a, b, c};
}

void RUTIL_RAM_ESTIMATOR::set_up_outcome_for_test(int outcome) {
    rutil_script().set_up_outcome = outcome;
}

// The construction tally isn't reset here, so tests compare it with an earlier reading.
void RUTIL_RAM_ESTIMATOR::clear_scripted_answers() {
    rutil_script().counts.clear();
    rutil_script().set_up_outcome = 0;
}

int RUTIL_RAM_ESTIMATOR::get_constructed_count() {
    return rutil_script().constructed;
}
