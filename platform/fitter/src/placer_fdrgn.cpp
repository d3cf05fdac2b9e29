#include "placer_fdrgn.h"

#include <atomic>

namespace {
std::atomic<bool> g_bbic_active{false};
std::atomic<int> g_live{0};
std::atomic<int> g_made{0};
}  // namespace

bool fdrgn_bbic_is_active() {
    return g_bbic_active;
}

void fdrgn_set_bbic_active(bool on) {
    g_bbic_active = on;
}

FDRGN_BBIC_REPORT::FDRGN_BBIC_REPORT() {
    ++g_live;
    ++g_made;
}

FDRGN_BBIC_REPORT::~FDRGN_BBIC_REPORT() {
    --g_live;
}

int FDRGN_BBIC_REPORT::get_live_count() {
    return g_live;
}

int FDRGN_BBIC_REPORT::get_made_count() {
    return g_made;
}
