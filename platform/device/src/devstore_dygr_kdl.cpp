#include "devstore_dygr_kdl.h"

namespace {

std::shared_ptr<DYGR_KDL::EMULATOR>& installed_emulator() {
    static std::shared_ptr<DYGR_KDL::EMULATOR> emulator;
    return emulator;
}

std::shared_ptr<DYGR_KDL_TRANSLATOR>& installed_translator() {
    static std::shared_ptr<DYGR_KDL_TRANSLATOR> translator;
    return translator;
}

}  // namespace

namespace DYGR_KDL {

bool EDGE_API::update_edge(EM_GID from, EM_GID to) {
    if (!from.valid() || !to.valid() || m_emulator->find_edge(from.value, to.value) == nullptr)
        return false;
    m_edge = {from.value, to.value};
    return true;
}

std::string EDGE_API::get_uid() const {
    const EMULATOR::EDGE* edge = m_emulator->find_edge(m_edge.first, m_edge.second);
    return edge != nullptr ? edge->uid : std::string();
}

EM_HIER_NODE EDGE_API::get_mux_input() const {
    const EMULATOR::EDGE* edge = m_emulator->find_edge(m_edge.first, m_edge.second);
    return edge != nullptr ? edge->input : EM_HIER_NODE{};
}

EM_HIER_NODE EDGE_API::get_mux_output() const {
    const EMULATOR::EDGE* edge = m_emulator->find_edge(m_edge.first, m_edge.second);
    return edge != nullptr ? edge->output : EM_HIER_NODE{};
}

EM_HIER_NODE NODE_API::get_mapped_port(EM_HIER_NODE node, int) const {
    return node.valid() && m_emulator->find_node(node.value) != nullptr ? node : EM_HIER_NODE{};
}

std::pair<std::string, std::string> NODE_API::get_inst_port_pair(EM_HIER_NODE node) const {
    const auto* names = m_emulator->find_node(node.value);
    return names != nullptr ? *names : std::pair<std::string, std::string>{};
}

std::shared_ptr<EMULATOR> EMULATOR::obtain(const DEV_DEVICE*, bool) {
    return installed_emulator();
}

void EMULATOR::install_for_test(std::shared_ptr<EMULATOR> emulator) {
    installed_emulator() = std::move(emulator);
}

EM_GID EMULATOR::get_emulator_gid(unsigned gid, bool) const {
    auto it = m_gids.find(gid);
    return it != m_gids.end() ? EM_GID{it->second} : EM_GID{};
}

EDGE_API* EMULATOR::get_edge_api(EM_GID, EM_GID) const {
    return new EDGE_API(this);
}

const EMULATOR::EDGE* EMULATOR::find_edge(long long from, long long to) const {
    auto it = m_edges.find({from, to});
    return it != m_edges.end() ? &it->second : nullptr;
}

const std::pair<std::string, std::string>* EMULATOR::find_node(long long node) const {
    auto it = m_nodes.find(node);
    return it != m_nodes.end() ? &it->second : nullptr;
}

}  // namespace DYGR_KDL

std::shared_ptr<DYGR_KDL_TRANSLATOR> DYGR_KDL_TRANSLATOR::obtain_translator(const DEV_DEVICE*) {
    return installed_translator();
}

void DYGR_KDL_TRANSLATOR::install_for_test(std::shared_ptr<DYGR_KDL_TRANSLATOR> translator) {
    installed_translator() = std::move(translator);
}

long long DYGR_KDL_TRANSLATOR::convert_dev_global_id_to_kdl_gid(unsigned gid) const {
    auto it = m_gids.find(gid);
    return it != m_gids.end() ? it->second : -1;
}

const DYGR_KDL_TRANSLATOR::EDGE* DYGR_KDL_TRANSLATOR::find_edge(long long from, long long to) const {
    auto it = m_edges.find({from, to});
    return it != m_edges.end() ? &it->second : nullptr;
}
