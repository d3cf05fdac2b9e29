/*
 * Publishes the current facade process-wide: construction registers it and destruction sets the
 * entry to null.
 */
#include "cmp_kcu_facade.h"

CMP_FACADE::CMP_FACADE() {
    KCU_FACADE_UTIL::get_instance()->set_facade(this);
}

CMP_FACADE::~CMP_FACADE() {
    KCU_FACADE_UTIL::get_instance()->set_facade(nullptr);
}

KCU_FACADE_UTIL* KCU_FACADE_UTIL::get_instance() {
    static KCU_FACADE_UTIL instance;
    return &instance;
}
