// The design's handle on the design database engine, which loads it from and commits it to the
// design database.
#pragma once

#include <memory>
#include <string>

#include "khd_snapshot_sys.h"

class HDB_MODEL_LINKER;
class KHD_DESIGN;

class KHD_DATABASE_UTILS {
  public:
    struct IMPL;

    // The engine of the design; the root must hold a design-database service.
    explicit KHD_DATABASE_UTILS(KHD_DESIGN& design);
    ~KHD_DATABASE_UTILS();
    KHD_DATABASE_UTILS(const KHD_DATABASE_UTILS&) = delete;
    KHD_DATABASE_UTILS& operator=(const KHD_DATABASE_UTILS&) = delete;

    // Releases what a load bound for the design; does nothing while a load or unload runs.
    void unload_design();
    bool is_loaded() const;
    // The linker with which partition namespaces are linked below their parents; null after an unload.
    HDB_MODEL_LINKER* get_model_linker();
    KHD_SNAPSHOT get_current_snapshot();

    // Posts why a partition name is not acceptable (as warnings when asked) and answers whether it is.
    static bool valid_partition_name(const std::string& name, bool as_warning);

  private:
    std::unique_ptr<IMPL> m_impl;
};
