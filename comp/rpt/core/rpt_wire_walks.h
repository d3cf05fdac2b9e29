// Walks of a signal's fan-out through router-created wires: each wire atom entered once per walk, on a
// stack of the walk's own, so loops of wires end and long chains need no deep recursion.
#pragma once

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "store_cdb_atom.h"
#include "store_cut.h"

// A set of atoms, small and cleared without freeing: looked up in place while short, hashed beyond.
class RPT_VISITED_ATOMS {
  public:
    // False when the atom was in already.
    bool insert(const CDB_ATOM_NODE* atom);
    bool contains(const CDB_ATOM_NODE* atom) const;
    size_t size() const { return m_atoms.size(); }
    void clear() {
        m_atoms.clear();
        m_hashed.clear();
    }

  private:
    enum : size_t { k_short = 16 };
    std::vector<const CDB_ATOM_NODE*> m_atoms;
    std::unordered_set<const CDB_ATOM_NODE*> m_hashed;  // all atoms once there are more than k_short
};

// Calls visit(iterm) for each flattened fan-out term of the output in order; a term on a
// router-created wire not yet in wires is followed by the terms behind the wire's outputs, as a
// depth-first walk meets them. visit returns false to end the walk, which then returns false.
template <class VISIT>
bool rpt_walk_fanout_through_wires(const CDB_ATOM_OTERM* oterm, RPT_VISITED_ATOMS& wires, VISIT&& visit) {
    std::vector<CDB_ATOM_ITERM*> next_terms;  // of each output being walked, the innermost last
    if (CDB_ATOM_ITERM* first = oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN))
        next_terms.push_back(first);
    while (!next_terms.empty()) {
        CDB_ATOM_ITERM* iterm = next_terms.back();
        if (CDB_ATOM_ITERM* next = iterm->get_next_fanout(CDB_TRAVERSE::FLATTEN))
            next_terms.back() = next;
        else
            next_terms.pop_back();
        if (!visit(iterm))
            return false;
        const CDB_ATOM_NODE* atom = iterm->get_atom();
        if (atom == nullptr || !CUT_LCELL_UTIL::atom_is_router_created_wire(atom) || !wires.insert(atom))
            continue;
        const size_t inner = next_terms.size();
        for (auto out = atom->begin_oterm(); out != atom->end_oterm(); ++out)
            if (CDB_ATOM_ITERM* first = (*out)->get_first_fanout(CDB_TRAVERSE::FLATTEN))
                next_terms.push_back(first);
        std::reverse(next_terms.begin() + static_cast<std::ptrdiff_t>(inner), next_terms.end());
    }
    return true;
}
