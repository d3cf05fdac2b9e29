/*
 * Delivers named notifications to live target objects, in two parallel kinds whose handlers differ
 * in signature. Target constructors and destructors keep the lists in the registry current, and
 * names become numbers on first use. A broadcast looks up the number, copies the target list under
 * the lock, and then lets each target search its chain of notify maps with the lock released. Both
 * kinds draw their numbers from one table, so the same name has the same number in each.
 */
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core_ntf.h"
#include "core_ntfq.h"

namespace {

// One registry for both notification kinds: message names and live targets.
struct REGISTRY {
    std::mutex mutex;
    std::map<std::string, unsigned> names;
    std::vector<NTF_NOTIFY_TARGET*> ntf_targets;
    std::vector<NTFQ_NOTIFY_TARGET*> ntfq_targets;

    unsigned number(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        // Numbers start at 1 because 0 ends an entry table. The size is read before the insertion,
        // so the first name gets 1 and the second 2; for a known name emplace changes nothing and
        // the old number is returned.
        return names.emplace(name, static_cast<unsigned>(names.size() + 1)).first->second;
    }
};

REGISTRY& registry() {
    static REGISTRY r;
    return r;
}

// The root of each map chain holds only the terminating entry and has no base, so a search that
// reaches it finds nothing and stops.
const NTF_NOTIFY_MAP_ENTRY k_ntf_base_entries[] = {{0, nullptr}};
const NTF_NOTIFY_MAP k_ntf_base_map = {nullptr, k_ntf_base_entries};
const NTFQ_NOTIFY_MAP_ENTRY k_ntfq_base_entries[] = {{0, nullptr, -1}};
const NTFQ_NOTIFY_MAP k_ntfq_base_map = {nullptr, k_ntfq_base_entries};

// Returns a copy so that handlers run unlocked and may create or destroy targets. A target created
// meanwhile misses this broadcast, and one still to be called must stay alive until its turn.
template <class TARGETS>
TARGETS snapshot(TARGETS& targets) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    return targets;
}

}  // namespace

NTF_MESSAGE ntf_get_registered_message(const char* name) {
    return registry().number(name);
}
NTFQ_MESSAGE ntfq_get_message(const char* name) {
    return registry().number(name);
}

NTF_NOTIFY_TARGET::NTF_NOTIFY_TARGET() {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().ntf_targets.push_back(this);
}

NTF_NOTIFY_TARGET::~NTF_NOTIFY_TARGET() {
    std::lock_guard<std::mutex> lock(registry().mutex);
    std::erase(registry().ntf_targets, this);
}

const NTF_NOTIFY_MAP* NTF_NOTIFY_TARGET::get_base_notify_map() {
    return &k_ntf_base_map;
}
const NTF_NOTIFY_MAP* NTF_NOTIFY_TARGET::get_notify_map() const {
    return &k_ntf_base_map;
}

int NTF_NOTIFY_TARGET::on_ntf_notify(NTF_MESSAGE message, uint64_t data) {
    // Walks from the target's own map towards its bases, so a derived entry hides a base entry for
    // the same message. The first match with a handler ends the search, even if that handler
    // returns 0; an entry with a null handler is passed over.
    for (const NTF_NOTIFY_MAP* map = get_notify_map(); map != nullptr;
         map = map->base_map ? map->base_map() : nullptr) {
        for (const NTF_NOTIFY_MAP_ENTRY* e = map->entries; e->message != 0; ++e)
            if (e->message == message && e->handler)
                return (this->*(e->handler))(data);
    }
    return 0;
}

// Newest target first: a library registers its targets after the libraries it is built on, and lets go
// of what it holds from them before they reset it.
int ntf_broadcast(const char* name, uint64_t data) {
    NTF_MESSAGE message = ntf_get_registered_message(name);
    int handled = 0;
    const auto targets = snapshot(registry().ntf_targets);
    // Counts the targets that returned nonzero, not the sum of their results.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it)
        handled += (*it)->on_ntf_notify(message, data) != 0;
    return handled;
}

NTFQ_NOTIFY_TARGET::NTFQ_NOTIFY_TARGET() {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().ntfq_targets.push_back(this);
}

NTFQ_NOTIFY_TARGET::~NTFQ_NOTIFY_TARGET() {
    std::lock_guard<std::mutex> lock(registry().mutex);
    std::erase(registry().ntfq_targets, this);
}

const NTFQ_NOTIFY_MAP* NTFQ_NOTIFY_TARGET::get_base_notify_map() {
    return &k_ntfq_base_map;
}
const NTFQ_NOTIFY_MAP* NTFQ_NOTIFY_TARGET::get_notify_map() const {
    return &k_ntfq_base_map;
}

bool NTFQ_NOTIFY_TARGET::on_ntfq_notify(NTFQ_MESSAGE message, uint64_t data, bool flag) {
    for (const NTFQ_NOTIFY_MAP* map = get_notify_map(); map != nullptr;
         map = map->base_map ? map->base_map() : nullptr) {
        for (const NTFQ_NOTIFY_MAP_ENTRY* e = map->entries; e->message != 0; ++e)
            if (e->message == message && e->handler)
                return (this->*(e->handler))(data, flag);
    }
    return false;
}

int ntfq_broadcast(const char* name, uint64_t data, bool flag) {
    NTFQ_MESSAGE message = ntfq_get_message(name);
    int handled = 0;
    // Runs oldest target first, the opposite of ntf_broadcast. A true result adds 1.
    for (NTFQ_NOTIFY_TARGET* t : snapshot(registry().ntfq_targets))
        handled += t->on_ntfq_notify(message, data, flag);
    return handled;
}
