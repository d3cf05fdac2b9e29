/*
 * Keeps one block database per device for the process, each mapping a global id to a node type.
 * The registry mutex covers only finding, creating or replacing a database, not the reads and
 * writes inside it.
 */
#include "kcl_clk.h"

#include <map>
#include <mutex>
#include <unordered_map>

namespace CLK {

struct BLOCK_DB::STATE {
    std::unordered_map<unsigned, int> node_types;
};

BLOCK_DB::BLOCK_DB() : m_state(std::make_shared<STATE>()) {}

int BLOCK_DB::get_node_type(unsigned gid) const {
    auto it = m_state->node_types.find(gid);
    return it == m_state->node_types.end() ? NODE_TYPE_NONE : it->second;
}

void BLOCK_DB::set_node_type(unsigned gid, int type) {
    m_state->node_types[gid] = type;
}

namespace {

struct REGISTRY {
    std::mutex mutex;
    std::map<const DEV_DEVICE*, std::shared_ptr<BLOCK_DB>> by_device;
};

REGISTRY& registry() {
    static REGISTRY r;
    return r;
}

}  // namespace

std::shared_ptr<BLOCK_DB> obtain_block_db(const DEV_DEVICE* device, bool reload) {
    if (device == nullptr)
        return nullptr;
    REGISTRY& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The index operator inserts a null pointer for a new device, which the next test fills. Being
    // a reference, it lets a reload replace the registered entry, while holders of the earlier
    // pointer keep the old database.
    std::shared_ptr<BLOCK_DB>& db = r.by_device[device];
    if (db == nullptr || reload)
        db = std::make_shared<BLOCK_DB>();
    return db;
}

}  // namespace CLK
