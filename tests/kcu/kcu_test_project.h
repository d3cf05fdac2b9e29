// Test support of compileutil's tests: a project "top" on disk with the given settings lines, opened,
// its revision's settings namespace built, a chip entry registered for it, and a compile facade bound
// to the namespace. The current directory is put back afterwards (the facade enters the project).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core_fstr.h"
#include "kcu_facade_impl.h"
#include "kcu_framework_sys.h"
#include "store_acf.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"

namespace kcu_test_project {

class KCU_TEST_PROJECT {
  public:
    explicit KCU_TEST_PROJECT(const std::string& ksf_lines, const std::string& device_name = "") {
        m_cwd = std::filesystem::current_path();
        m_dir = std::filesystem::temp_directory_path() /
                ("kcu_project_" + std::to_string(::getpid()) + "_" + std::to_string(++s_count));
        std::filesystem::create_directories(m_dir);
        std::ofstream(m_dir / "top.kpf") << "PROJECT_REVISION = \"top\"\n";
        std::ofstream(m_dir / "top.ksf") << ksf_lines;
        ACF_MANAGER::get_acf_manager()->open_project(m_dir.string(), "top", "top");
        m_namespace = HDB_CAP_ASSIGNMENT_MAKER::create_namespace_from_acf("", ACF_FILE_CATEGORY_ALL);
        m_chip = new CDB_CHIP_DB_ENTRY;
        m_chip->set_device_name(device_name);
        auto* entries = new CDB_DB_ENTRIES(m_namespace.get());
        entries->set_chip_db_entry(m_chip);
        CDB_CMP_ENTRY::set_db_entries(m_namespace.get(), entries);
        fstr_set_module_file_name("korvane_map_test");  // no flow-status database
        m_facade = std::make_unique<KCU_FACADE_IMPL>((m_dir / "top.kpf").c_str(), (m_dir / "db").c_str(),
                                                     "top", "fit");
        m_facade->set_hdb_section(m_namespace.get(), 0);
    }
    ~KCU_TEST_PROJECT() {
        m_facade.reset();
        CDB_CMP_ENTRY::free_all_db_entries();
        m_namespace.reset();
        ACF_MANAGER::get_acf_manager()->close_project();
        std::filesystem::current_path(m_cwd);
        std::filesystem::remove_all(m_dir);
    }
    KCU_TEST_PROJECT(const KCU_TEST_PROJECT&) = delete;
    KCU_TEST_PROJECT& operator=(const KCU_TEST_PROJECT&) = delete;

    const std::filesystem::path& dir() const { return m_dir; }
    HDB_NAMESPACE* cap() const { return m_namespace.get(); }
    CDB_CHIP_DB_ENTRY* chip() const { return m_chip; }
    KCU_FACADE_IMPL* facade() const { return m_facade.get(); }
    // The value of the variable's first global option in the namespace, "" when there is none.
    std::string value_of(ACF_VARIABLE_TYPE_ENUM variable) const {
        const HDB_OPTION* option = HDB_OPTION::get_option(m_namespace.get(), variable, false, 0);
        return option ? option->get_value_str() : std::string();
    }

  private:
    static inline int s_count = 0;
    std::filesystem::path m_cwd;
    std::filesystem::path m_dir;
    std::unique_ptr<HDB_NAMESPACE> m_namespace;
    CDB_CHIP_DB_ENTRY* m_chip = nullptr;
    std::unique_ptr<KCU_FACADE_IMPL> m_facade;
};

inline std::string global_line(const std::string& name, const std::string& value) {
    return "set_global_assignment -name " + name + " \"" + value + "\"\n";
}

// The framework of a fitter executable whose hooks succeed.
class FIT_FRAMEWORK : public KCU_PLAIN_FRAMEWORK {
  public:
    FIT_FRAMEWORK() : KCU_PLAIN_FRAMEWORK(FSTR_EXECUTABLE_FIT, true) {}
};

}  // namespace kcu_test_project
