// The engine state behind a design's KHD_DATABASE_UTILS.
#pragma once

#include <mutex>

#include "khd_database_utils_sys.h"
#include "store_hdb.h"
#include "store_kdb.h"

struct KHD_DATABASE_UTILS::IMPL {
    explicit IMPL(KHD_DESIGN& design);
    ~IMPL();
    IMPL(const IMPL&) = delete;
    IMPL& operator=(const IMPL&) = delete;

    KDB_SERVICE* m_kdb_service = nullptr;
    HDB_MODEL_LINKER* m_model_linker = nullptr;  // owned
    KHD_DESIGN& m_khd_design;
    KHD_SNAPSHOT m_current_snapshot = KHD_SNAPSHOT::NONE;
    bool m_loaded = false;
    std::mutex m_mutex;
};
