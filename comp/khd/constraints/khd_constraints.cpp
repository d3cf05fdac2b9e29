/*
 * Converts constraint targets between live netlist pointers and a storable form of partition
 * symbol, node id and port index, for both atom and sgate netlists. Serializing visitors turn
 * pointers into that form, and regenerating visitors find the pointers again through a table keyed
 * by partition and id. After a load, process_constraints_after_load first checks that the stored
 * targets resolve, then regenerates them, assigns the result to the global constraints manager,
 * dumps it as text and leaves an empty payload in the model. That order matters: regenerating an
 * unresolved target is an internal error, and the dump reads the manager, not the model.
 */
#include "khd_constraints_sys.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>

#include "core_fio.h"
#include "devstore_dsym.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_utils_impl.h"
#include "khd_design_sys.h"
#include "khd_kdb_pdb_model_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_sgate.h"
#include "store_hdb.h"
#include "store_kdb.h"

namespace KHD_CONSTRAINTS_TOOLS {

namespace {

// Builds the partition name as a symbol in the design namespace. Serializing and the sgate lookup
// table both take their key from here, so a change to how it is formed must reach both directions
// or stored targets stop matching.
KSYM partition_symbol(const KHD_PARTITION& partition) {
    return KSYM::use(KSYM::use_namespace(DESIGN_NS::s_name), partition.get_partition_name());
}

// The partition's gate netlist when it has an "sgate_netlist" model of that type; else null.
const CDB_SGATE_NETLIST* sgate_netlist_of(const KHD_PARTITION& partition) {
    // A partition without this model is normal and gives null, which callers use to skip it. A
    // model that is present but has no netlist is an internal error instead.
    const KDB_MODEL* model = partition.get_model(CDB_SGATE_KDB_MODEL::s_model_type_string);
    if (model == nullptr || model->get_type() != CDB_SGATE_KDB_MODEL::s_model_type_string)
        return nullptr;
    const auto* sgate_model = dynamic_cast<const CDB_SGATE_KDB_MODEL*>(model);
    KHD_ASSERT(sgate_model);
    const CDB_SGATE_NETLIST* netlist = sgate_model->get_sgate_netlist();
    if (netlist == nullptr)
        MSG_INTERNAL_ERROR::report("netlist", "KHD", khd_unit_path, __LINE__);
    return netlist;
}

}  // namespace

// Turns the caller's unordered list into a table sorted by node address, so that look_up can use a
// binary search. The sort is stable and std::unique keeps the first of each equal run, so a node
// listed twice keeps the entry that was added first. For example, (B,1), (A,2), (B,3) with A at
// the lower address becomes (A,2), (B,1).
template <class NODE, class ITERM, class OTERM>
SERIALIZING_VISITOR<NODE, ITERM, OTERM>::SERIALIZING_VISITOR(TABLE node_to_partition_and_id)
    : m_node_to_partition_and_id(std::move(node_to_partition_and_id)) {
    const auto by_node = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(m_node_to_partition_and_id.begin(), m_node_to_partition_and_id.end(), by_node);
    const auto same_node = [](const auto& a, const auto& b) { return a.first == b.first; };
    m_node_to_partition_and_id.erase(
        std::unique(m_node_to_partition_and_id.begin(), m_node_to_partition_and_id.end(), same_node),
        m_node_to_partition_and_id.end());
}

template <class NODE, class ITERM, class OTERM>
const std::pair<KSYM, uint32_t>& SERIALIZING_VISITOR<NODE, ITERM, OTERM>::look_up(const NODE* node) const {
    // lower_bound gives the first entry whose address is not below the wanted one. For an absent
    // node that is the end or some other node's entry, so both have to be ruled out before the
    // entry is used.
    const auto itr =
        std::lower_bound(m_node_to_partition_and_id.begin(), m_node_to_partition_and_id.end(), node,
                         [](const auto& entry, const NODE* wanted) { return entry.first < wanted; });
    if (itr == m_node_to_partition_and_id.end() || itr->first != node)
        MSG_INTERNAL_ERROR::report("itr!=node_to_partition_and_id.end()", "KHD", khd_unit_path, __LINE__);
    return itr->second;
}

template <class NODE, class ITERM, class OTERM>
CDB_CONSTRAINT_SERIALIZED SERIALIZING_VISITOR<NODE, ITERM, OTERM>::operator()(const NODE* node) const {
    const auto& [partition, id] = look_up(node);
    return CDB_CONSTRAINT_SOBJ::NODE{partition, id};
}

namespace {

// The owner overloads hide that atom terminals offer get_atom while sgate terminals offer
// get_node, so one template body serves both families. They must be declared above the templates
// that call them, where unqualified lookup can see them.
const CDB_ATOM_NODE* owner(const CDB_ATOM_ITERM* iterm) {
    return iterm->get_atom();
}
const CDB_ATOM_NODE* owner(const CDB_ATOM_OTERM* oterm) {
    return oterm->get_atom();
}
const CDB_SGATE_NODE* owner(const CDB_SGATE_ITERM* iterm) {
    return iterm->get_node();
}
const CDB_SGATE_NODE* owner(const CDB_SGATE_OTERM* oterm) {
    return oterm->get_node();
}

}  // namespace

// A terminal has no table entry of its own. It is stored as its owning node's partition and id
// plus its port index, which the regenerating visitor uses to pick the same terminal from the
// node.
template <class NODE, class ITERM, class OTERM>
CDB_CONSTRAINT_SERIALIZED SERIALIZING_VISITOR<NODE, ITERM, OTERM>::operator()(const ITERM* iterm) const {
    const auto& [partition, id] = look_up(owner(iterm));
    return CDB_CONSTRAINT_SOBJ::IPORT{partition, id, static_cast<uint32_t>(iterm->get_port_index())};
}

template <class NODE, class ITERM, class OTERM>
CDB_CONSTRAINT_SERIALIZED SERIALIZING_VISITOR<NODE, ITERM, OTERM>::operator()(const OTERM* oterm) const {
    const auto& [partition, id] = look_up(owner(oterm));
    return CDB_CONSTRAINT_SOBJ::OPORT{partition, id, static_cast<uint32_t>(oterm->get_port_index())};
}

namespace {

// The text goes through a fixed buffer: snprintf cuts it at 511 characters plus the terminator, so
// a very long partition name shortens the message and does not overrun the buffer.
std::string missing_node_text(KSYM partition, uint32_t id) {
    char text[512];
    std::snprintf(text, sizeof text, "Cannot find node (partition %s, id %d in netlist?", partition.cname(),
                  static_cast<int>(id));
    return text;
}

std::string missing_port_text(const char* kind, uint32_t port, KSYM partition, uint32_t id) {
    char text[512];
    std::snprintf(text, sizeof text, "Cannot find %s port %u of node (partition %s, id %d) in netlist?", kind,
                  static_cast<unsigned>(port), partition.cname(), static_cast<int>(id));
    return text;
}

}  // namespace

// The quiet lookup: a missing key gives null and reports nothing. why_unresolved relies on this to
// probe targets, while look_up adds the internal error for callers that need the node to exist.
template <class NODE, class ITERM, class OTERM>
const NODE* REGENERATING_VISITOR<NODE, ITERM, OTERM>::find(KSYM_SCOPED_SYMBOL<DESIGN_NS> partition,
                                                           uint32_t id) const {
    const auto itr = m_partition_and_id_to_node.find(KHD_PARTITION_AND_ID(partition, id));
    return itr != m_partition_and_id_to_node.end() ? itr->second : nullptr;
}

template <class NODE, class ITERM, class OTERM>
const NODE* REGENERATING_VISITOR<NODE, ITERM, OTERM>::look_up(KSYM_SCOPED_SYMBOL<DESIGN_NS> partition,
                                                              uint32_t id) const {
    const NODE* node = find(partition, id);
    // The finished text is passed as an argument to "%s" and not as the format itself, because it
    // contains a partition name in which a percent sign would otherwise be read as a conversion.
    if (node == nullptr)
        MSG_INTERNAL_ERROR::report_varg("KHD", khd_unit_path, __LINE__, "%s",
                                        missing_node_text(partition, id).c_str());
    return node;
}

namespace {

// The terminal at the port index; null beyond the node's terminals.
const CDB_ATOM_ITERM* iterm_at(const CDB_ATOM_NODE* node, uint32_t port) {
    return node->get_input_term(static_cast<int>(port));
}
const CDB_ATOM_OTERM* oterm_at(const CDB_ATOM_NODE* node, uint32_t port) {
    return node->get_output_term(static_cast<int>(port));
}
// An sgate node's port is compared with its terminal count before it is fetched, since the index
// comes from stored data. With 4 input terminals, port 3 gives the last one and port 4 gives null.
const CDB_SGATE_ITERM* iterm_at(const CDB_SGATE_NODE* node, uint32_t port) {
    return port < node->get_num_iterms() ? node->get_iterm(port) : nullptr;
}
const CDB_SGATE_OTERM* oterm_at(const CDB_SGATE_NODE* node, uint32_t port) {
    return port < node->get_num_oterms() ? node->get_oterm(port) : nullptr;
}

}  // namespace

template <class NODE, class ITERM, class OTERM>
CDB_CONSTRAINT_TARGET REGENERATING_VISITOR<NODE, ITERM, OTERM>::operator()(
    const CDB_CONSTRAINT_SOBJ::NODE& node) const {
    return look_up(node.partition, node.id);
}

// Regenerates in two steps, first the node from partition and id, then its terminal from the port
// index. Neither step tolerates a miss, so stored data that may not fit the netlist should go
// through why_unresolved first.
template <class NODE, class ITERM, class OTERM>
CDB_CONSTRAINT_TARGET REGENERATING_VISITOR<NODE, ITERM, OTERM>::operator()(
    const CDB_CONSTRAINT_SOBJ::IPORT& iport) const {
    const ITERM* iterm = iterm_at(look_up(iport.partition, iport.id), iport.port);
    KHD_ASSERT(iterm);
    return iterm;
}

template <class NODE, class ITERM, class OTERM>
CDB_CONSTRAINT_TARGET REGENERATING_VISITOR<NODE, ITERM, OTERM>::operator()(
    const CDB_CONSTRAINT_SOBJ::OPORT& oport) const {
    const OTERM* oterm = oterm_at(look_up(oport.partition, oport.id), oport.port);
    KHD_ASSERT(oterm);
    return oterm;
}

// Dry run of the regenerating operators: it follows the same node and port lookups but returns a
// text where they would raise an error. An empty string means the object resolves. The node is
// tested before the port, as there is no terminal to look for without its node.
template <class NODE, class ITERM, class OTERM>
std::string REGENERATING_VISITOR<NODE, ITERM, OTERM>::why_unresolved(
    const CDB_CONSTRAINT_SERIALIZED& object) const {
    if (const auto* node = boost::get<CDB_CONSTRAINT_SOBJ::NODE>(&object))
        return find(node->partition, node->id) != nullptr ? std::string()
                                                          : missing_node_text(node->partition, node->id);
    if (const auto* iport = boost::get<CDB_CONSTRAINT_SOBJ::IPORT>(&object)) {
        const NODE* owner = find(iport->partition, iport->id);
        if (owner == nullptr)
            return missing_node_text(iport->partition, iport->id);
        return iterm_at(owner, iport->port) != nullptr
                   ? std::string()
                   : missing_port_text("input", iport->port, iport->partition, iport->id);
    }
    if (const auto* oport = boost::get<CDB_CONSTRAINT_SOBJ::OPORT>(&object)) {
        const NODE* owner = find(oport->partition, oport->id);
        if (owner == nullptr)
            return missing_node_text(oport->partition, oport->id);
        return oterm_at(owner, oport->port) != nullptr
                   ? std::string()
                   : missing_port_text("output", oport->port, oport->partition, oport->id);
    }
    // Alternatives other than the three above, such as a clock, refer to no node or port and so
    // count as resolved.
    return {};
}

// The template members are defined in this source file, so other sources can link only against the
// instantiations listed here. A further node family needs its own two lines, placed below the
// member definitions, because an explicit instantiation covers just the members already defined at
// that point.
template class SERIALIZING_VISITOR<CDB_ATOM_NODE, CDB_ATOM_ITERM, CDB_ATOM_OTERM>;
template class SERIALIZING_VISITOR<CDB_SGATE_NODE, CDB_SGATE_ITERM, CDB_SGATE_OTERM>;
template class REGENERATING_VISITOR<CDB_ATOM_NODE, CDB_ATOM_ITERM, CDB_ATOM_OTERM>;
template class REGENERATING_VISITOR<CDB_SGATE_NODE, CDB_SGATE_ITERM, CDB_SGATE_OTERM>;

namespace {

// Serialises atom targets by the partition whose netlist holds the atom: an atom knows its netlist,
// so only the partitions' netlists are tabled, not every atom. A netlist listed twice keeps its first
// partition.
// With a failure text given, a target that cannot be serialised is told there (the first one) instead
// of the internal error, and stands as an empty node.
class ATOM_NETLIST_SERIALIZING_VISITOR : public boost::static_visitor<CDB_CONSTRAINT_SERIALIZED> {
  public:
    using TABLE = std::unordered_map<const CDB_ATOM_NETLIST*, KSYM_SCOPED_SYMBOL<DESIGN_NS>>;
    // The visitor does not own the failure string, which must outlive it. Pass an empty string:
    // fail leaves a non-empty one untouched, so a text left in it from before would hide the new
    // failure.
    explicit ATOM_NETLIST_SERIALIZING_VISITOR(TABLE netlist_to_partition, std::string* failure = nullptr)
        : m_netlist_to_partition(std::move(netlist_to_partition)), m_failure(failure) {}

    CDB_CONSTRAINT_SERIALIZED operator()(const CDB_ATOM_NODE* node) const {
        return CDB_CONSTRAINT_SOBJ::NODE{partition_of(node), node->get_id()};
    }
    // The partition comes from the owning atom's netlist and the id from the atom itself, so a
    // terminal needs no table entry.
    CDB_CONSTRAINT_SERIALIZED operator()(const CDB_ATOM_ITERM* iterm) const {
        const CDB_ATOM_NODE* node = owner(iterm);
        return CDB_CONSTRAINT_SOBJ::IPORT{partition_of(node), node->get_id(),
                                          static_cast<uint32_t>(iterm->get_port_index())};
    }
    CDB_CONSTRAINT_SERIALIZED operator()(const CDB_ATOM_OTERM* oterm) const {
        const CDB_ATOM_NODE* node = owner(oterm);
        return CDB_CONSTRAINT_SOBJ::OPORT{partition_of(node), node->get_id(),
                                          static_cast<uint32_t>(oterm->get_port_index())};
    }
    // A clock is not part of a partition's netlist, so its pointer passes through unchanged and
    // needs no partition lookup.
    CDB_CONSTRAINT_SERIALIZED operator()(const CDB_CONSTRAINTS_CLK* clock) const { return clock; }
    // Overload resolution prefers the non-template overloads above for atoms, atom terminals and
    // clocks, so this template catches the remaining target types, such as sgate nodes.
    template <class OTHER>
    CDB_CONSTRAINT_SERIALIZED operator()(const OTHER* other) const {
        // With no place for a failure text, the target goes to the general atom visitor. Its table
        // is left empty because a target that is not an atom could have no entry there.
        if (m_failure == nullptr)
            return ATOM_SERIALIZING_VISITOR({})(other);
        fail(std::string("A constraint target of type ") + typeid(const OTHER*).name() +
             " is not an atom target");
        return CDB_CONSTRAINT_SOBJ::NODE{};
    }

  private:
    KSYM_SCOPED_SYMBOL<DESIGN_NS> partition_of(const CDB_ATOM_NODE* node) const {
        const auto itr = m_netlist_to_partition.find(node->get_parent_netlist());
        if (itr != m_netlist_to_partition.end())
            return itr->second;
        if (m_failure == nullptr)
            MSG_INTERNAL_ERROR::report("itr!=node_to_partition_and_id.end()", "KHD", khd_unit_path, __LINE__);
        // The empty symbol returned next replaces just the partition. The calling operator still
        // fills in the atom's id, and the port for a terminal, so the placeholder is recognisable
        // by its partition alone.
        fail("A constraint names atom " + std::to_string(node->get_id()) +
             ", which no partition's netlist holds");
        return {};
    }
    void fail(const std::string& why) const {
        if (m_failure->empty())
            *m_failure = why;
    }
    TABLE m_netlist_to_partition;
    // Null selects internal errors, non-null selects collecting the text. The const operators can
    // write through it since only the pointer is const, and copies of the visitor share the same
    // string.
    std::string* m_failure;
};

}  // namespace

namespace {

// This netlist's own atoms only: a child partition's atoms carry the child's symbol.
ATOM_NETLIST_SERIALIZING_VISITOR::TABLE partition_netlists(const KHD_DESIGN& design) {
    ATOM_NETLIST_SERIALIZING_VISITOR::TABLE netlist_to_partition;
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        // Each partition must have a netlist in this state; a partition without one is an internal
        // error and is not skipped, unlike a partition without an sgate model. The table is keyed
        // by the netlist's address, which is later compared with the atom's parent netlist, so it
        // holds just while the design keeps these netlists in place.
        const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
        if (!state.has_netlist())
            MSG_INTERNAL_ERROR::report("netlist", "KHD", khd_unit_path, __LINE__);
        netlist_to_partition.emplace(&state.get_netlist(), partition_symbol(partition));
    }
    return netlist_to_partition;
}

// Builds the reverse table, from partition and id to node. Node ids are looked up together with
// the partition symbol, so the same id in two partitions gives two entries: (p1,7) and (p2,7) stay
// apart. For a repeated key, emplace keeps the first node.
SGATE_REGENERATING_VISITOR::TABLE sgate_nodes(const KHD_DESIGN& design) {
    SGATE_REGENERATING_VISITOR::TABLE partition_and_id_to_node;
    for (const KHD_PARTITION& partition : design.get_partitions())
        if (const CDB_SGATE_NETLIST* netlist = sgate_netlist_of(partition)) {
            const KSYM_SCOPED_SYMBOL<DESIGN_NS> symbol(partition_symbol(partition));
            for (const CDB_SGATE_NODE* node : netlist->nodes())
                partition_and_id_to_node.emplace(KHD_PARTITION_AND_ID(symbol, node->get_id()), node);
        }
    return partition_and_id_to_node;
}

// Walks the stored options in the order of the constraint ids and stops at the first object the
// visitor cannot resolve. It changes nothing, so a caller can still turn the load down with the
// constraints as they were.
template <class VISITOR>
std::string first_unresolved(const CDB_CONSTRAINTS& constraints, const VISITOR& visitor) {
    for (int id : constraints.get_ids())
        for (const auto& option : constraints.get(id).serialized_options)
            for (const CDB_CONSTRAINT_SERIALIZED& object : option.second)
                if (std::string why = visitor.why_unresolved(object); !why.empty())
                    return why;
    return {};
}

}  // namespace

void translate_atom_targets_for_serialization(CDB_CONSTRAINTS& constraints, const KHD_DESIGN& design) {
    msg_local_vdebug("KHD", 3, "Translating atom targets of %zu constraints for serialization",
                     constraints.size());
    constraints.translate_targets(ATOM_NETLIST_SERIALIZING_VISITOR(partition_netlists(design)));
}

// Returns the first failure, or an empty string when the visitor met none. The visitor does not
// stop the translation at a failure, so after a non-empty result the constraints may hold
// placeholders and should not be stored.
std::string translate_atom_targets_checked(CDB_CONSTRAINTS& constraints, const KHD_DESIGN& design) {
    std::string failure;
    constraints.translate_targets(ATOM_NETLIST_SERIALIZING_VISITOR(partition_netlists(design), &failure));
    return failure;
}

std::string unresolved_atom_target(const CDB_CONSTRAINTS& constraints, const KHD_ATOM_TARGET_MAP& nodes) {
    return first_unresolved(constraints, ATOM_REGENERATING_VISITOR(nodes));
}

// Run this before regenerate_sgate_targets_from_serialization, which builds the same table but
// treats a miss as an internal error.
std::string unresolved_sgate_target(const CDB_CONSTRAINTS& constraints, const KHD_DESIGN& design) {
    const SGATE_REGENERATING_VISITOR::TABLE nodes = sgate_nodes(design);
    return first_unresolved(constraints, SGATE_REGENERATING_VISITOR(nodes));
}

void translate_sgate_targets_for_serialization(CDB_CONSTRAINTS& constraints, const KHD_DESIGN& design) {
    msg_local_vdebug("KHD", 3, "Translating sgate targets of %zu constraints for serialization",
                     constraints.size());
    // Unlike atoms, which are tabled by netlist, sgate nodes are listed one by one with their
    // partition and id. The order of filling does not matter for lookups, because the visitor's
    // constructor sorts the list.
    SGATE_SERIALIZING_VISITOR::TABLE node_to_partition_and_id;
    for (const KHD_PARTITION& partition : design.get_partitions())
        if (const CDB_SGATE_NETLIST* netlist = sgate_netlist_of(partition)) {
            const KSYM symbol = partition_symbol(partition);
            for (const CDB_SGATE_NODE* node : netlist->nodes())
                node_to_partition_and_id.emplace_back(node, std::make_pair(symbol, node->get_id()));
        }
    constraints.translate_targets(SGATE_SERIALIZING_VISITOR(std::move(node_to_partition_and_id)));
}

void regenerate_atom_targets_from_serialization(CDB_CONSTRAINTS& constraints,
                                                const KHD_ATOM_TARGET_MAP& nodes) {
    constraints.regenerate_targets(ATOM_REGENERATING_VISITOR(nodes));
}

void regenerate_sgate_targets_from_serialization(CDB_CONSTRAINTS& constraints, const KHD_DESIGN& design) {
    const SGATE_REGENERATING_VISITOR::TABLE nodes = sgate_nodes(design);
    constraints.regenerate_targets(SGATE_REGENERATING_VISITOR(nodes));
}

// ---- The text dump.

namespace {

std::string node_name(const HDB_INSTANCE_NAME* name) {
    return name != nullptr ? name->get_short_hpath(HDB_HPATH_FORMAT_0) : std::string();
}

// The port's symbol, or "_IPORT[i]"/"_OPORT[i]" for a port of the last (unnamed) port type.
std::string port_name(const std::string& symbol, const char* unnamed, int index) {
    // The symbol of the highest enum value marks a port without a name of its own. It is looked up
    // once, on the first call. The caller's prefix already holds the opening bracket, so "_IPORT["
    // with index 2 gives "_IPORT[2]".
    static const std::string last = dsym_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(dsym_get_max_enum()));
    return symbol == last ? unnamed + std::to_string(index) + "]" : symbol;
}

// The symbol of an atom terminal's port type ("" for a type without a name).
std::string port_symbol(const CDB_ATOM_ITERM* iterm) {
    // The labels for DATAA to DATAF are offsets 0 to 5 from DB_PORT_DATAA, so this relies on those
    // six port types having consecutive values: offset 3 gives DATAD.
    switch (static_cast<int>(iterm->get_port_type())) {
        case DB_PORT_DATAA:
            return "DATAA";
        case DB_PORT_DATAA + 1:
            return "DATAB";
        case DB_PORT_DATAA + 2:
            return "DATAC";
        case DB_PORT_DATAA + 3:
            return "DATAD";
        case DB_PORT_DATAA + 4:
            return "DATAE";
        case DB_PORT_DATAA + 5:
            return "DATAF";
        case DB_PORT_CLK:
            return "CLK";
        case DB_PORT_DATA_IN:
            return "DATA_IN";
        case DB_PORT_BOUNDARY_DATA_IN:
            return "BOUNDARY_DATA_IN";
        case DB_PORT_CLKBUF_IN:
            return "CLKBUF_IN";
        default:
            return "";
    }
}

std::string port_symbol(const CDB_ATOM_OTERM* oterm) {
    switch (static_cast<int>(oterm->get_port_type())) {
        case DB_PORT_COMBOUT:
            return "COMBOUT";
        case DB_PORT_REGOUT:
            return "REGOUT";
        case DB_PORT_BOUNDARY_DATA_OUT:
            return "BOUNDARY_DATA_OUT";
        case DB_PORT_CLKBUF_OUT:
            return "CLKBUF_OUT";
        case DB_PORT_A_DATA_OUT:
            return "A_DATA_OUT";
        case DB_PORT_B_DATA_OUT:
            return "B_DATA_OUT";
        default:
            return "";
    }
}

// Gives the text for one dump target. A node prints its short path, while a terminal prints its
// port and a suffix but not its node, as in "DATAA#iterm". The flag fixes which netlist family is
// expected, and a target of the other family is an internal error; clocks are accepted with
// either.
class TARGET_NAMER : public boost::static_visitor<std::string> {
  public:
    explicit TARGET_NAMER(bool sgate_names) : m_sgate(sgate_names) {}

    std::string operator()(const CDB_SGATE_NODE* node) const {
        check(true, node);
        return node_name(node->get_instance_name());
    }
    std::string operator()(const CDB_SGATE_ITERM* iterm) const {
        check(true, iterm);
        return port_name(iterm->get_port_symbol(), "_IPORT[", static_cast<int>(iterm->get_port_index())) +
               "#iterm";
    }
    std::string operator()(const CDB_SGATE_OTERM* oterm) const {
        check(true, oterm);
        return port_name(oterm->get_port_symbol(), "_OPORT[", static_cast<int>(oterm->get_port_index())) +
               "#oterm";
    }
    std::string operator()(const CDB_ATOM_NODE* node) const {
        check(false, node);
        return node_name(node->get_instance_name());
    }
    std::string operator()(const CDB_ATOM_ITERM* iterm) const {
        check(false, iterm);
        return port_name(port_symbol(iterm), "_IPORT[", iterm->get_port_index()) + "#iterm";
    }
    std::string operator()(const CDB_ATOM_OTERM* oterm) const {
        check(false, oterm);
        return port_name(port_symbol(oterm), "_OPORT[", oterm->get_port_index()) + "#oterm";
    }
    std::string operator()(const CDB_CONSTRAINTS_CLK* clock) const { return clock->get_name() + "#clk"; }

  private:
    template <class T>
    void check(bool sgate_family, const T* target) const {
        // The reported type is that of the pointer, taken from the static type T, so the target
        // itself is not read.
        if (sgate_family != m_sgate)
            MSG_INTERNAL_ERROR::report_varg("KHD", khd_unit_path, __LINE__,
                                            "Unexpected constraint target type (%s) found.",
                                            typeid(target).name());
    }
    bool m_sgate;
};

}  // namespace

// Writes the manager's current constraints, so they must have been assigned and their targets
// regenerated before the call. The flag must match the family of those targets, or the namer
// raises an internal error.
void dump_constraints_as_sdc(std::ostream& out, bool sgate_names) {
    const CDB_CONSTRAINTS& constraints = CDB_CONSTRAINTS_MGR::get();
    const TARGET_NAMER namer(sgate_names);
    for (int id : constraints.get_ids()) {
        const CDB_CONSTRAINTS::CONSTRAINT& c = constraints.get(id);
        out << "### ";
        if (c.source_file && out.good())
            out << " " << *c.source_file;
        if (c.line && out.good())
            out << ": " << *c.line;
        out << std::endl;
        out << c.command << " ";
        // An option named period with value 10 prints as " [period] {  10 } ", and an option
        // without a value shows two dashes between the braces.
        for (const auto& [name, value] : c.value_options) {
            out << " [" << name << "] { ";
            if (value) {
                // The value is formatted in a stream of its own, so format flags set on the output
                // do not change it, and flags set while printing it do not leak into the rest of
                // the dump.
                std::ostringstream text;
                text << *value;
                out << " " << text.str();
            } else {
                out << "--";
            }
            out << " } ";
        }
        for (const auto& [name, targets] : c.target_options) {
            out << " [" << name << "] { ";
            for (const CDB_CONSTRAINT_TARGET& target : targets)
                out << boost::apply_visitor(namer, target) << " ";
            out << " }";
        }
        out << std::endl;
    }
}

}  // namespace KHD_CONSTRAINTS_TOOLS

// ---- The constraints of a normal load.

namespace {

// "_cdb_constraints_after_load_<n>" with the first n from 0 that names no file in the current directory.
std::string next_constraints_dump_name() {
    for (int counter = 0;; ++counter) {
        std::string name = "_cdb_constraints_after_load_" + std::to_string(counter);
        if (!FIO_FILE_SYSTEM::exists(FIO_PATH(name)))
            return name;
    }
}

}  // namespace

// Returns false only when a stored target does not resolve in the loaded netlist. That case is
// posted with its reason, and both the manager and the model's payload are left as they were.
bool KHD_DATABASE_UTILS::IMPL::process_constraints_after_load(KHD_SNAPSHOT snapshot) {
    KDB_MODEL* model =
        m_khd_design.get_flat().get_kdb_state()->get_model(CDB_CONSTRAINTS_MGR::get_model_name());
    // A design without a constraints model has nothing to process, which counts as success.
    if (model == nullptr)
        return true;
    khd_debug_printf(2, "Processing CDB_CONSTRAINTs after design_load...");
    // The type name is compared before the cast, and a mismatch gives null just as a failed cast
    // does, so both end in the one internal error below.
    auto* constraints_model = model->get_type() == CDB_CONSTRAINTS_MGR::get_model_name()
                                  ? dynamic_cast<KDB_PDB_MODEL<CDB_CONSTRAINTS_DB>*>(model)
                                  : nullptr;
    if (constraints_model == nullptr)
        KHD_INTERNAL_ERROR("constraints_model");
    CDB_CONSTRAINTS_DB* db = constraints_model->get_payload();
    if (db == nullptr)
        KHD_INTERNAL_ERROR("db");

    // Relies on the order of the snapshot enumerators: those before SYNTHESIZED have their targets
    // looked up among sgate nodes, SYNTHESIZED and later ones among atoms.
    const bool sgate = snapshot < KHD_SNAPSHOT::SYNTHESIZED;
    if (sgate) {
        // The check comes before regenerating so that a mismatch between stored constraints and
        // netlist ends as a refused load with a message, not as an internal error halfway through
        // the translation.
        if (const std::string why =
                KHD_CONSTRAINTS_TOOLS::unresolved_sgate_target(db->get_constraints(), m_khd_design);
            !why.empty()) {
            post_unloadable(snapshot, why);
            return false;
        }
        KHD_CONSTRAINTS_TOOLS::regenerate_sgate_targets_from_serialization(db->get_constraints(),
                                                                           m_khd_design);
    } else {
        // The atom targets come from the member map, not from a walk over the design. One local
        // table serves both the check and the regeneration, so what passed the check is found
        // again.
        const KHD_ATOM_TARGET_MAP nodes(m_atom_target_map.begin(), m_atom_target_map.end());
        if (const std::string why =
                KHD_CONSTRAINTS_TOOLS::unresolved_atom_target(db->get_constraints(), nodes);
            !why.empty()) {
            post_unloadable(snapshot, why);
            return false;
        }
        KHD_CONSTRAINTS_TOOLS::regenerate_atom_targets_from_serialization(db->get_constraints(), nodes);
    }
    // Must come after regeneration, so that the manager receives live pointers, and before the
    // dump, which reads the manager.
    CDB_CONSTRAINTS_MGR::get() = db->get_constraints();

    // A dump that cannot be written leaves the load as it is.
    FIO_OUTPUT_FILE dump(next_constraints_dump_name());
    if (dump.open()) {
        KHD_CONSTRAINTS_TOOLS::dump_constraints_as_sdc(dump.stream(), sgate);
        dump.commit();
    }

    // The constraints now live in the manager, so the model is left with an empty payload. This
    // comes last because db points to the old payload, and db must not be used after this line.
    constraints_model->set_payload(new CDB_CONSTRAINTS_DB());
    return true;
}
