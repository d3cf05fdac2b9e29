// A fitter report test: compileutil's fake fitter environment on a design of the design model (its flat
// chip entry on the facade, the part's device current with its die data loaded) in a folder of the
// test's own, and a results folder for the report manager.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kcu_utility_sys.h"
#include "khd_database_model_utils_sys.h"
#include "khd_partition_sys.h"
#include "khd_test_sys.h"
#include "store_cdb_atom.h"
#include "store_hdb.h"
#include "store_rdb.h"

namespace kv_test_support {

// The rows as "cell | cell | ..." lines.
inline std::vector<std::string> rows_of(const RDB_TABLE_OBJECT& table) {
    std::vector<std::string> lines;
    for (size_t r = 0; r < table.get_number_of_rows(); ++r) {
        std::string line;
        for (size_t c = 0; c < table.get_row(r).size(); ++c)
            line += (c > 0 ? " | " : "") + table.get_cell_string(r, c);
        lines.push_back(line);
    }
    return lines;
}

// A new atom of the type in the netlist, and its first output term.
inline CDB_ATOM_NODE* rpt_add_atom(CDB_ATOM_NETLIST& netlist, CDB_ATOM_TYPE type) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type);
    netlist.add_node(atom);
    return atom;
}

inline CDB_ATOM_OTERM* rpt_first_output(const CDB_ATOM_NODE* atom) {
    return atom->get_output_term(0);
}

// A child partition "u_<name>" of the design's library; a reconfigurable one carries
// PARTIAL_RECONFIGURATION at its instance and at its root.
inline KHD_PARTITION& add_child_partition(KHD_DESIGN& design, KHD_PARTITION& parent,
                                          const std::string& library, const std::string& name, bool pr) {
    HDB_INSTANCE_NAME* instance = parent.get_hdb().get_root()->create_child(name);
    KHD_PARTITION* partition = KHD_TEST::create_partition(
        design, instance, KDB_VLNV("_compiler", library, "u_" + name, "1.0"), parent);
    if (pr) {
        parent.get_hdb().set_option(*instance, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
        partition->get_hdb().set_option(*partition->get_hdb().get_root(),
                                        ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
    }
    return *partition;
}

class RPT_REPORT_FIXTURE : public ::testing::Test {
  protected:
    // MORVALEST5_F1932BC2, family 50; part 2 is BK_MINIDEV_45_PART1 of family 48.
    explicit RPT_REPORT_FIXTURE(int part = 1) : m_part(part) {}

    void SetUp() override {
        m_old_dir = std::filesystem::current_path();
        m_dir = std::filesystem::temp_directory_path() /
                ("rpt_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
        m_facade = kcu_create_khd_fake_fitter_environment(m_part, "rpt", false);
        ASSERT_NE(m_facade, nullptr);
        m_results = std::make_unique<RDB_FOLDER_OBJECT>("Fitter");
    }

    void TearDown() override {
        m_results.reset();
        kcu_destroy_khd_fake_fitter_environment();
        KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
        std::filesystem::current_path(m_old_dir);
        std::filesystem::remove_all(m_dir);
    }

    int m_part;
    CMP_FACADE* m_facade = nullptr;
    std::unique_ptr<RDB_FOLDER_OBJECT> m_results;
    std::filesystem::path m_old_dir;
    std::filesystem::path m_dir;
};

}  // namespace kv_test_support
