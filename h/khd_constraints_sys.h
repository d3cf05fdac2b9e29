// Constraint targets turned into storable objects (partition symbol and node id) before a
// constraints database is saved, and back into netlist objects after a design is loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core_ksym.h"
#include "store_cdb_constraints.h"

class KHD_DESIGN;

using KHD_PARTITION_AND_ID = std::pair<KSYM_SCOPED_SYMBOL<DESIGN_NS>, uint32_t>;
struct KHD_PARTITION_AND_ID_HASH {
    size_t operator()(const KHD_PARTITION_AND_ID& key) const noexcept {
        return std::hash<uint64_t>()(uint64_t{key.first.get().get_id()} << 32 | key.second);
    }
};
// (partition symbol, atom id) -> the loaded atom.
using KHD_ATOM_TARGET_MAP =
    std::unordered_map<KHD_PARTITION_AND_ID, const CDB_ATOM_NODE*, KHD_PARTITION_AND_ID_HASH>;

namespace KHD_CONSTRAINTS_TOOLS {

// Atom targets (snapshots from "synthesized" on): nodes found in the partitions' atom netlists.
void translate_atom_targets_for_serialization(CDB_CONSTRAINTS& constraints, const KHD_DESIGN& design);
// Synthesis-gate targets (earlier snapshots): nodes found in the partitions' "sgate_netlist" models.
void translate_sgate_targets_for_serialization(CDB_CONSTRAINTS& constraints, const KHD_DESIGN& design);
void regenerate_atom_targets_from_serialization(CDB_CONSTRAINTS& constraints,
                                                const KHD_ATOM_TARGET_MAP& nodes);
void regenerate_sgate_targets_from_serialization(CDB_CONSTRAINTS& constraints, const KHD_DESIGN& design);
// Why the serialised targets cannot all be given their nodes back: the first whose partition and id
// name no node of the netlists ("Cannot find node (partition P, id N in netlist?") or whose port index
// names no terminal of that node; empty when every target is found. Checked before regenerating.
std::string unresolved_atom_target(const CDB_CONSTRAINTS& constraints, const KHD_ATOM_TARGET_MAP& nodes);
std::string unresolved_sgate_target(const CDB_CONSTRAINTS& constraints, const KHD_DESIGN& design);
// Atom targets serialised as a commit at an atom snapshot writes them; instead of the internal error
// of translate_atom_targets_for_serialization, why a target cannot be (a node of no partition's
// netlist, a target of the synthesis-gate family). Empty when all were serialised.
std::string translate_atom_targets_checked(CDB_CONSTRAINTS& constraints, const KHD_DESIGN& design);

// The process-wide constraints as text, two lines per constraint; sgate_names names synthesis-gate
// targets, else atom targets.
void dump_constraints_as_sdc(std::ostream& out, bool sgate_names);

// Target -> serialised object; a node not in the table or a target of the other family is an internal
// error.
template <class NODE, class ITERM, class OTERM>
class SERIALIZING_VISITOR : public boost::static_visitor<CDB_CONSTRAINT_SERIALIZED> {
  public:
    // (node, (partition symbol, id)) in any order; the visitor sorts it by node. A node listed twice
    // keeps its first entry.
    using TABLE = std::vector<std::pair<const NODE*, std::pair<KSYM, uint32_t>>>;
    explicit SERIALIZING_VISITOR(TABLE node_to_partition_and_id);

    CDB_CONSTRAINT_SERIALIZED operator()(const NODE* node) const;
    CDB_CONSTRAINT_SERIALIZED operator()(const ITERM* iterm) const;
    CDB_CONSTRAINT_SERIALIZED operator()(const OTERM* oterm) const;
    CDB_CONSTRAINT_SERIALIZED operator()(const CDB_CONSTRAINTS_CLK* clock) const { return clock; }
    template <class OTHER>
    CDB_CONSTRAINT_SERIALIZED operator()(const OTHER* other) const;

  private:
    const std::pair<KSYM, uint32_t>& look_up(const NODE* node) const;
    TABLE m_node_to_partition_and_id;
};

// Serialised object -> target in the netlists the table was built from.
template <class NODE, class ITERM, class OTERM>
class REGENERATING_VISITOR : public boost::static_visitor<CDB_CONSTRAINT_TARGET> {
  public:
    using TABLE = std::unordered_map<KHD_PARTITION_AND_ID, const NODE*, KHD_PARTITION_AND_ID_HASH>;
    // The table is read, never copied or changed; it must outlive the visitor.
    explicit REGENERATING_VISITOR(const TABLE& partition_and_id_to_node)
        : m_partition_and_id_to_node(partition_and_id_to_node) {}

    CDB_CONSTRAINT_TARGET operator()(const CDB_CONSTRAINT_SOBJ::NODE& node) const;
    CDB_CONSTRAINT_TARGET operator()(const CDB_CONSTRAINT_SOBJ::IPORT& iport) const;
    CDB_CONSTRAINT_TARGET operator()(const CDB_CONSTRAINT_SOBJ::OPORT& oport) const;
    CDB_CONSTRAINT_TARGET operator()(const CDB_CONSTRAINTS_CLK* clock) const { return clock; }

    // Empty when the object's node (and terminal) is in the table, else why not.
    std::string why_unresolved(const CDB_CONSTRAINT_SERIALIZED& object) const;

  private:
    const NODE* find(KSYM_SCOPED_SYMBOL<DESIGN_NS> partition, uint32_t id) const;
    const NODE* look_up(KSYM_SCOPED_SYMBOL<DESIGN_NS> partition, uint32_t id) const;
    const TABLE& m_partition_and_id_to_node;
};

template <class NODE, class ITERM, class OTERM>
template <class OTHER>
CDB_CONSTRAINT_SERIALIZED SERIALIZING_VISITOR<NODE, ITERM, OTERM>::operator()(const OTHER*) const {
    MSG_INTERNAL_ERROR::report_varg("KHD", "h/khd_constraints_sys", __LINE__,
                                    "Unsupported type (%s) in this land.", typeid(const OTHER*).name());
}

using ATOM_SERIALIZING_VISITOR = SERIALIZING_VISITOR<CDB_ATOM_NODE, CDB_ATOM_ITERM, CDB_ATOM_OTERM>;
using SGATE_SERIALIZING_VISITOR = SERIALIZING_VISITOR<CDB_SGATE_NODE, CDB_SGATE_ITERM, CDB_SGATE_OTERM>;
using ATOM_REGENERATING_VISITOR = REGENERATING_VISITOR<CDB_ATOM_NODE, CDB_ATOM_ITERM, CDB_ATOM_OTERM>;
using SGATE_REGENERATING_VISITOR = REGENERATING_VISITOR<CDB_SGATE_NODE, CDB_SGATE_ITERM, CDB_SGATE_OTERM>;

}  // namespace KHD_CONSTRAINTS_TOOLS
