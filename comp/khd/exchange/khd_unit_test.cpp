/*
 * Keeps one process-wide flag that starts false and, once set, stays set.
 */
#include "khd_unit_test_sys.h"

namespace {
bool g_khd_unit_test = false;
}

void KHD_UNIT_TEST::set_unit_test_mode() {
    g_khd_unit_test = true;
}

bool KHD_UNIT_TEST::unit_test() {
    return g_khd_unit_test;
}
