/*
 * Keeps one process-wide list of trait names, in registration order with duplicates, behind a
 * single mutex.
 */
#include "netif_dtrait.h"

#include <mutex>
#include <vector>

namespace {

struct DTRAIT_TABLE {
    std::mutex mutex;
    std::vector<std::string> traits;
};

DTRAIT_TABLE& trait_table() {
    static DTRAIT_TABLE table;
    return table;
}

}  // namespace

void DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::register_trait(const std::string& name) {
    std::lock_guard<std::mutex> lock(trait_table().mutex);
    trait_table().traits.push_back(name);
}

void DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::debug_dump(std::ostream& out,
                                                     const std::function<bool(const std::string&)>& filter) {
    // The filter runs while the mutex is held, so it must not call register_trait or debug_dump.
    // The printed count covers all traits, not just those that pass.
    std::lock_guard<std::mutex> lock(trait_table().mutex);
    out << "design traits: " << trait_table().traits.size() << "\n";
    for (const std::string& trait : trait_table().traits)
        if (!filter || filter(trait))
            out << trait << "\n";
}
