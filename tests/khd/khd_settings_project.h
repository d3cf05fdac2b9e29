// A settings project of its own for designhub tests that read assignments.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "khd_design_utils_sys.h"
#include "store_acf.h"

namespace fs = std::filesystem;

// A project "p" in a fresh folder whose settings file holds the given Tcl lines.
class KHD_SETTINGS_PROJECT : public ::testing::Test {
  public:
    // One settings-file line: an instance assignment.
    static std::string instance(const std::string& name, const std::string& value,
                                const std::string& target) {
        // Braces keep a value or target with spaces as one Tcl word, and the newline lets calls be
        // concatenated: preserve("a") gives set_instance_assignment -name PRESERVE {final} -to
        // {a}.
        return "set_instance_assignment -name " + name + " {" + value + "} -to {" + target + "}\n";
    }
    static std::string preserve(const std::string& target, const std::string& snapshot = "final") {
        return instance("PRESERVE", snapshot, target);
    }

  protected:
    void TearDown() override {
        // The project is closed before its folder is deleted.
        ACF_MANAGER::get_acf_manager()->close_project();
        KHD_UTILS::reset_project_ip_files();
        for (const fs::path& dir : m_dirs)
            fs::remove_all(dir);
    }

    fs::path make_dir() {
        std::string pattern = (fs::temp_directory_path() / "khd_settings_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern holds the real folder name afterwards.
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_dirs.emplace_back(pattern);
        return m_dirs.back();
    }

    // May be called repeatedly in a test: each call closes the previous project and uses a new
    // folder, and the old ones stay until TearDown.
    fs::path open(const std::string& settings) {
        ACF_MANAGER::get_acf_manager()->close_project();
        fs::path dir = make_dir();
        // Both streams are temporaries, closed at the end of their statements, so the files are
        // complete before open_project reads them.
        std::ofstream(dir / "p.kpf") << "PROJECT_REVISION = \"p\"\n";
        std::ofstream(dir / "p.ksf") << settings;
        EXPECT_EQ(ACF_MANAGER::get_acf_manager()->open_project(dir.string(), "p", ""), ACF_MANAGER::LEGAL)
            << ACF_MANAGER::get_acf_manager()->get_last_error_message();
        return dir;
    }

  private:
    std::vector<fs::path> m_dirs;
};
