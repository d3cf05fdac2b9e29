// Test support of fitdriver's tests: a project "top" on disk whose settings name a family, opened
// through the project layer (which sets the design model up with its design-database service), the
// current directory put back and everything removed afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kcu_framework_sys.h"
#include "khd_root_sys.h"
#include "store_rdb.h"
#include "sysrt_pjc.h"

namespace fit2_test_project {

class FIT2_TEST_PROJECT {
  public:
    explicit FIT2_TEST_PROJECT(const std::string& family = "Zedra Korvane") {
        m_cwd = std::filesystem::current_path();
        m_dir = std::filesystem::temp_directory_path() /
                ("fit2_project_" + std::to_string(::getpid()) + "_" + std::to_string(++s_count));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::ofstream(m_dir / "top.kpf") << "PROJECT_REVISION = \"top\"\n";
        std::ofstream(m_dir / "top.ksf") << "set_global_assignment -name FAMILY \"" << family << "\"\n";
        PJC_PROJECT::open((m_dir / "top.kpf").string(), "top");
    }
    ~FIT2_TEST_PROJECT() {
        if (KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance())
            framework->set_facade(nullptr);
        RDB_REPORT::free_all_reports();
        PJC_PROJECT::close();
        KHD_ROOT::get().reset();
        std::filesystem::current_path(m_cwd);
        std::filesystem::remove_all(m_dir);
    }
    FIT2_TEST_PROJECT(const FIT2_TEST_PROJECT&) = delete;
    FIT2_TEST_PROJECT& operator=(const FIT2_TEST_PROJECT&) = delete;

    const std::filesystem::path& dir() const { return m_dir; }

  private:
    static inline int s_count = 0;
    std::filesystem::path m_cwd;
    std::filesystem::path m_dir;
};

}  // namespace fit2_test_project
