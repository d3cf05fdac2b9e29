// Transceiver clusters from the atoms' node traits, and the driver query of the transceiver tables.
#include <atomic>

#include "core_msg.h"
#include "store_cut.h"

namespace {

std::atomic<int> g_live_utils{0};

std::string cluster_trait(int kind) {
    return "hssi_cluster_" + std::to_string(kind);
}

}  // namespace

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_driver_atom_oterm(const CDB_ATOM_NODE* atom,
                                                             DEV_ELEMENT_ENUM element, int out_port,
                                                             CDB_TRAVERSE traversal) {
    if (atom == nullptr)
        return nullptr;
    for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
        const CDB_ATOM_OTERM* source = (*it)->get_source(traversal);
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
    return m_util->find_cluster(kind, m_atoms.front());
}

CUT_HSSI_NETLIST_UTIL* CUT_HSSI_NETLIST_UTIL::create(const CDB_ATOM_NETLIST* netlist, DEV_FAMILY_ENUM,
                                                     DEV_FAMILY_ENUM) {
    if (netlist == nullptr)
        return nullptr;
    auto* util = new CUT_HSSI_NETLIST_UTIL;
    ++g_live_utils;
    for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list(); ++it) {
        CDB_ATOM_NODE* atom = *it;
        for (int kind = 0; kind < MAX_CLUSTER_KIND; ++kind) {
            const std::string* name = atom->find_trait(cluster_trait(kind));
            if (name == nullptr)
                continue;
            CUT_HSSI_CLUSTER* cluster = nullptr;
            for (const auto& known : util->m_clusters)
                if (known->get_kind() == kind && known->get_name() == *name)
                    cluster = known.get();
            if (cluster == nullptr) {
                cluster = util->m_clusters
                              .emplace_back(std::make_unique<CUT_HSSI_CLUSTER>(
                                  static_cast<HINF_CLUSTER_TYPE_ENUM>(kind), *name))
                              .get();
                cluster->m_util = util;
            }
            cluster->m_atoms.push_back(atom);
        }
    }
    return util;
}

void CUT_HSSI_NETLIST_UTIL::destroy(CUT_HSSI_NETLIST_UTIL* util) {
    if (util != nullptr)
        --g_live_utils;
    delete util;
}

const CUT_HSSI_CLUSTER* CUT_HSSI_NETLIST_UTIL::find_cluster(HINF_CLUSTER_TYPE_ENUM kind,
                                                            const CDB_ATOM_NODE* atom) const {
    for (const auto& cluster : m_clusters)
        if (cluster->get_kind() == kind)
            for (const CDB_ATOM_NODE* member : cluster->get_atoms())
                if (member == atom)
                    return cluster.get();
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
