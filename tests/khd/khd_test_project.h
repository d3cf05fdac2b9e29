// A project of its own for designhub tests: a fresh folder made current, project and revision files
// written through the test builders, the process in unit-test mode.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core_fio.h"
#include "core_gen.h"
#include "khd_test_sys.h"

class KHD_TEST_PROJECT : public ::testing::Test {
  protected:
    // The settings file of revision "top": the family (none when m_family is empty) and whatever a test
    // adds.
    void write_project(const std::string& settings = "") {
        const std::string text =
            (m_family.empty() ? "" : "set_global_assignment -name FAMILY \"" + m_family + "\"\n") + settings;
        ASSERT_TRUE(KHD_TEST::create_project_and_revision_files("proj", {{"top", text}}));
    }

    void SetUp() override {
        gen_set_utst_mode(true);
        m_previous = FIO_FILE_SYSTEM::get_current_directory();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder =
            std::filesystem::temp_directory_path() / (std::string("khd_") + std::to_string(::getpid()) + "_" +
                                                      info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        ASSERT_TRUE(FIO_FILE_SYSTEM::change_current_directory(m_folder.string()));
    }

    void TearDown() override {
        FIO_FILE_SYSTEM::change_current_directory(m_previous);
        std::filesystem::remove_all(m_folder);
    }

    // The project folder with a trailing "/" (the fixture's project path).
    std::string project_dir() const { return m_folder.string() + "/"; }

    std::string m_family = "Zedra Pelorn";
    std::filesystem::path m_folder;
    std::string m_previous;
};
