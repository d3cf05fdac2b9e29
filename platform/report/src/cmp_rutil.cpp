#include "cmp_rutil.h"

#include "store_cdb_atom.h"
#include "store_cut.h"

RUTIL_RAM_ESTIMATOR::RUTIL_RAM_ESTIMATOR(const DEV_BASIC_INFO* basic_info, const CDB_ATOM_NETLIST* netlist,
                                         const std::string& revision, bool flag)
    : m_basic_info(basic_info), m_netlist(netlist), m_revision(revision), m_flag(flag) {}

bool RUTIL_RAM_ESTIMATOR::works_on_this_family(DEV_FAMILY_ENUM family) {
    const DEV_FAMILY_MANAGER families;
    return family != DEV_FAMILY_GENERIC && families.is_valid(family) && families.has_new_ddb_support(family);
}

bool RUTIL_RAM_ESTIMATOR::set_up_rutil_estimator() {
    if (m_netlist == nullptr || m_basic_info == nullptr)
        return false;
    m_counts[0] = m_counts[1] = m_counts[2] = 0;
    for (auto it = m_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != m_netlist->end_node_list();
         ++it) {
        const CDB_ATOM_NODE* atom = *it;
        if (!atom->is_ram() || atom->is_placed())
            continue;
        const int type = CUT_RAM_UTIL::get_block_type(atom);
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
