// Transceiver clusters from the atoms' node traits, and the driver query of the transceiver tables.
#include <array>
#include <atomic>
#include <map>
#include <string>
#include <utility>

#include "core_msg.h"
#include "store_cut.h"

namespace {

// Live goes down again in destroy while created only grows; both count across all netlists, and
// atomics keep concurrent updates whole.
std::atomic<int> g_live_utils{0};
std::atomic<int> g_created_utils{0};

// The node trait that names an atom's cluster of each kind.
const std::array<std::string, CUT_HSSI_NETLIST_UTIL::MAX_CLUSTER_KIND>& cluster_traits() {
    // Built on the first call and reused, since create asks for a name per atom and kind; kind 3
    // gives hssi_cluster_3.
    static const auto traits = [] {
        std::array<std::string, CUT_HSSI_NETLIST_UTIL::MAX_CLUSTER_KIND> names;
        for (int kind = 0; kind < CUT_HSSI_NETLIST_UTIL::MAX_CLUSTER_KIND; ++kind)
            names[static_cast<size_t>(kind)] = "hssi_cluster_" + std::to_string(kind);
        return names;
    }();
    return traits;
}

}  // namespace

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_driver_atom_oterm(const CDB_ATOM_NODE* atom,
                                                             DEV_ELEMENT_ENUM element, int out_port,
                                                             CDB_TRAVERSE traversal) {
    if (atom == nullptr)
        return nullptr;
    for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
        const CDB_ATOM_OTERM* source = (*it)->get_source(traversal);
        // Port and element must match on the same driver; inputs are tried in order and the first
        // match wins.
        if (source != nullptr && source->get_port_type() == out_port &&
            source->get_atom()->get_element() == element)
            return source->get_atom();
    }
    return nullptr;
}

CDB_ATOM_NODE* CUT_HSSI_CLUSTER::find_atom(DEV_ELEMENT_ENUM element) const {
    for (CDB_ATOM_NODE* atom : m_atoms)
        if (atom->get_element() == element)
            return atom;
    return nullptr;
}

const CUT_HSSI_CLUSTER* CUT_HSSI_CLUSTER::find_ancestor(HINF_CLUSTER_TYPE_ENUM kind) const {
    if (m_atoms.empty() || kind == m_kind)
        return nullptr;
    // The first atom stands for the whole cluster: the answer is the cluster of the other kind
    // that this atom belongs to, even if other members belong elsewhere.
    return m_util->find_cluster(kind, m_atoms.front());
}

// Groups the atoms in one walk of the flattened netlist. The caller owns the result and releases
// it with destroy, which also keeps the live count right.
CUT_HSSI_NETLIST_UTIL* CUT_HSSI_NETLIST_UTIL::create(const CDB_ATOM_NETLIST* netlist, DEV_FAMILY_ENUM,
                                                     DEV_FAMILY_ENUM) {
    if (netlist == nullptr)
        return nullptr;
    auto* util = new CUT_HSSI_NETLIST_UTIL;
    ++g_live_utils;
    ++g_created_utils;
    // Kind is part of the key, so the same name under two kinds makes two clusters.
    std::map<std::pair<int, std::string>, CUT_HSSI_CLUSTER*> by_name;
    for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list(); ++it) {
        CDB_ATOM_NODE* atom = *it;
        for (int kind = 0; kind < MAX_CLUSTER_KIND; ++kind) {
            const std::string* name = atom->find_trait(cluster_traits()[static_cast<size_t>(kind)]);
            if (name == nullptr)
                continue;
            // A reference into the map: a new key starts as null, and the assignment below stores
            // the new cluster for later atoms.
            CUT_HSSI_CLUSTER*& cluster = by_name[{kind, *name}];
            if (cluster == nullptr) {
                // Each cluster is allocated on its own, so the raw pointers in by_name and
                // m_by_atom stay valid as m_clusters grows.
                cluster = util->m_clusters
                              .emplace_back(std::make_unique<CUT_HSSI_CLUSTER>(
                                  static_cast<HINF_CLUSTER_TYPE_ENUM>(kind), *name))
                              .get();
                // find_ancestor searches through this back pointer, so it can be called only while
                // the utility lives.
                cluster->m_util = util;
            }
            cluster->m_atoms.push_back(atom);
            util->m_by_atom[atom].push_back(cluster);
        }
    }
    return util;
}

void CUT_HSSI_NETLIST_UTIL::destroy(CUT_HSSI_NETLIST_UTIL* util) {
    // delete accepts null, but the count must not drop for it.
    if (util != nullptr)
        --g_live_utils;
    delete util;
}

const CUT_HSSI_CLUSTER* CUT_HSSI_NETLIST_UTIL::find_cluster(HINF_CLUSTER_TYPE_ENUM kind,
                                                            const CDB_ATOM_NODE* atom) const {
    const auto it = m_by_atom.find(atom);
    if (it != m_by_atom.end())
        for (const CUT_HSSI_CLUSTER* cluster : it->second)
            if (cluster->get_kind() == kind)
                return cluster;
    return nullptr;
}

void CUT_HSSI_NETLIST_UTIL::dump_debug(const std::string& tag) const {
    msg_local_vdebug("CUT", 2, "%s: %zu transceiver clusters", tag.c_str(), m_clusters.size());
    for (const auto& cluster : m_clusters)
        msg_local_vdebug("CUT", 2, "%s: cluster %d %s, %zu atoms", tag.c_str(),
                         static_cast<int>(cluster->get_kind()), cluster->get_name().c_str(),
                         cluster->get_atoms().size());
}

int CUT_HSSI_NETLIST_UTIL::get_live_count() {
    return g_live_utils;
}

int CUT_HSSI_NETLIST_UTIL::get_created_count() {
    return g_created_utils;
}
