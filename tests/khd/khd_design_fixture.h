// A design of the empty name on a test project: the fixture's mock database at "synthesized" with the
// project's settings, the design created by the root and its flat block loaded from that database.
#pragma once

#include <memory>
#include <string>

#include "khd_design_sys.h"
#include "khd_root_sys.h"
#include "khd_test_project.h"
#include "khd_test_sys.h"
#include "store_hdb.h"

class KHD_DESIGN_FIXTURE_HELPER : public KHD_DESIGN_TEST_HELPER {
  public:
    using KHD_DESIGN_TEST_HELPER::KHD_DESIGN_TEST_HELPER;
    void set_design(KHD_DESIGN* design) { m_design = design; }
    KDB_SERVICE* service() const { return m_kdb_service; }
};

class KHD_DESIGN_FIXTURE : public KHD_TEST_PROJECT {
  protected:
    // Writes the project with the settings lines, sets the fixture up and creates the design.
    // HELPER: the set-up (KHD_PLAIN_MODE_HELPER leaves designhub's unit-test mode off).
    template <class HELPER = KHD_DESIGN_FIXTURE_HELPER>
    void start(const std::string& settings = "") {
        write_project(settings);
        m_helper = std::make_unique<HELPER>(project_dir(), "proj", "top");
        m_helper->set_up();
        m_design = KHD_ROOT::get().create_design("");
        m_helper->set_design(m_design);
    }
    // start, then the flat block loaded at "synthesized".
    void start_loaded(const std::string& settings = "") {
        start(settings);
        ASSERT_TRUE(m_design->load_flat_block("synthesized", false));
    }

    void TearDown() override {
        m_helper.reset();
        KHD_TEST_PROJECT::TearDown();
    }

    HDB_NAMESPACE& flat() { return m_design->get_flat().get_hdb(); }
    // The flat block's instance at the path, created when missing.
    HDB_INSTANCE_NAME* iname(const std::string& path) { return flat().create_instance_name_from_path(path); }
    KDB_VLNV vlnv(const std::string& name) const { return KDB_VLNV("_compiler", "top", name, "1.0"); }
    KHD_PARTITION* add(const std::string& path, const std::string& name) {
        return m_design->create_partition(iname(path), vlnv(name));
    }
    // The names of a partition's children, first to last.
    static std::string children_of(const KHD_PARTITION& partition) {
        std::string names;
        for (const KHD_PARTITION& child : partition.children())
            names += (names.empty() ? "" : " ") + child.get_partition_name();
        return names;
    }

    std::unique_ptr<KHD_DESIGN_FIXTURE_HELPER> m_helper;
    KHD_DESIGN* m_design = nullptr;
};
