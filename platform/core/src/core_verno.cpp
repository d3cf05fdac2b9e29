#include "core_verno.h"

#include <atomic>

namespace {
std::atomic<bool> g_release_branch{false};
}  // namespace

std::string ver_get_full_version() {
    return "1.0.0";
}

std::string ver_get_version_with_minor() {
    return "1.0";
}

bool ver_is_release_branch() {
    return g_release_branch.load();
}

void ver_set_release_branch(bool release_branch) {
    g_release_branch.store(release_branch);
}
