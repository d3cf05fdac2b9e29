/*
 * Counts resets in an atomic, so concurrent calls lose none.
 */
#include "store_place_db.h"

#include <atomic>

namespace {
std::atomic<int> g_resets{0};
}  // namespace

void PLACE_DB::reset() {
    ++g_resets;
}

int PLACE_DB::get_reset_count() {
    return g_resets;
}
