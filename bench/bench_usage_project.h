// The resource usage summaries' benchmark project: a fresh folder <temporary directory>/<name>.<pid>
// holding project "top" of family "Zedra Korvane", its settings namespace with a chip entry, a compile
// facade on it and KVS_ALM1_F484 as the current device. All of it goes with the object.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "devstore_dmgr.h"
#include "kcu_utility_sys.h"
#include "store_acf.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"

class BENCH_USAGE_PROJECT {
  public:
    explicit BENCH_USAGE_PROJECT(const std::string& name)
        : m_dir(std::filesystem::temp_directory_path() / (name + "." + std::to_string(getpid()))),
          m_cwd(std::filesystem::current_path().string()) {
        std::filesystem::create_directories(m_dir);
        std::ofstream(m_dir / "top.kpf") << "PROJECT_REVISION = \"top\"\n";
        std::ofstream(m_dir / "top.ksf") << "set_global_assignment -name FAMILY \"Zedra Korvane\"\n";
        ACF_MANAGER::get_acf_manager()->open_project(m_dir.string(), "top", "top");
        m_ns = HDB_CAP_ASSIGNMENT_MAKER::create_namespace_from_acf("", ACF_FILE_CATEGORY_ALL);
        m_chip = new CDB_CHIP_DB_ENTRY;
        auto* entries = new CDB_DB_ENTRIES(m_ns.get());
        entries->set_chip_db_entry(m_chip);
        CDB_CMP_ENTRY::set_db_entries(m_ns.get(), entries);
        m_facade.reset(kcu_create_facade((m_dir / "top.kpf").c_str(), (m_dir / "db").c_str(), "top"));
        m_facade->set_hdb_section(m_ns.get(), 0);
        DMGR_UTILITY::create_device(static_cast<DEV_PART_ENUM>(12));
    }
    ~BENCH_USAGE_PROJECT() {
        DMGR_UTILITY::destroy_device();
        m_facade.reset();
        CDB_CMP_ENTRY::free_all_db_entries();
        m_ns.reset();
        ACF_MANAGER::get_acf_manager()->close_project();
        std::filesystem::current_path(m_cwd);
        std::filesystem::remove_all(m_dir);
    }
    BENCH_USAGE_PROJECT(const BENCH_USAGE_PROJECT&) = delete;
    BENCH_USAGE_PROJECT& operator=(const BENCH_USAGE_PROJECT&) = delete;

    CMP_FACADE* facade() const { return m_facade.get(); }
    CDB_CHIP_DB_ENTRY* chip() const { return m_chip; }
    HDB_NAMESPACE* ns() const { return m_ns.get(); }

  private:
    std::filesystem::path m_dir;
    std::string m_cwd;
    std::unique_ptr<HDB_NAMESPACE> m_ns;
    CDB_CHIP_DB_ENTRY* m_chip = nullptr;  // owned by the namespace's entries
    std::unique_ptr<CMP_FACADE> m_facade;
};
