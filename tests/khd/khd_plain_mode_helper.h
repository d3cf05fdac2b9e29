// The design fixture's set-up without designhub's unit-test mode, for rules that unit-test mode
// switches off. Once a test of a process has entered unit-test mode it stays on: tests using this
// helper run in a process of their own.
#pragma once

#include <gtest/gtest.h>

#include "core_cfg_ini.h"
#include "core_fio.h"
#include "khd_design_fixture.h"
#include "store_acf.h"

class KHD_PLAIN_MODE_HELPER : public KHD_DESIGN_FIXTURE_HELPER {
  public:
    using KHD_DESIGN_FIXTURE_HELPER::KHD_DESIGN_FIXTURE_HELPER;
    void set_up() override {
        m_khd_root = &KHD_ROOT::get();
        m_khd_root->reset();
        hdb_set_simple_name_mode();
        cfg_set_on("khd_enable_flat");
        const FIO_PATH project_path(FIO_PATH(m_project_path).become_absolute("").fullpath() + "/");
        m_acf_manager = ACF_MANAGER::get_acf_manager();
        ASSERT_EQ(m_acf_manager->open_project(project_path.directory(), m_project_name, m_revision_name,
                                              false, true, true, false, false, false),
                  ACF_MANAGER::LEGAL);
        ASSERT_TRUE(m_khd_root->debug_initialize(m_revision_name, project_path.fullpath()));
        m_kdb_service = m_khd_root->get_kdb_service();
        commit_mock_databases(KHD_SNAPSHOT::SYNTHESIZED);
    }
};
