// The assignment regression test: which assignments it records, in which form and order, and the
// "assignments.rin" files it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "core_tst.h"
#include "khd_debug_sys.h"
#include "khd_utils_design.h"
#include "store_acf.h"
#include "store_hdb.h"

namespace khd_regtest_test {

constexpr const char* k_section = "General Section";
constexpr const char* k_key = "TST_KHD_ASSIGNMENTS";
constexpr auto k_power_up = static_cast<ACF_VARIABLE_TYPE_ENUM>(421);  // POWER_UP_LEVEL
constexpr auto k_family = static_cast<ACF_VARIABLE_TYPE_ENUM>(380);

// A design a { b }, c in the current folder of the test, with "assignments.rin" written there.
class KhdRegtest : public KHD_UTILS_DESIGN {
  protected:
    // The design, then a folder of the test's own as the current one.
    void build_in_folder() {
        build_tree();
        m_old = std::filesystem::current_path();
        m_dir = std::filesystem::temp_directory_path() / ("khd_regtest_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
        tst_clear_values();
    }
    void TearDown() override {
        if (!m_old.empty())
            std::filesystem::current_path(m_old);
        std::filesystem::remove_all(m_dir);
        tst_clear_values();
        tst_set_regtest_mode(false);
        cfg_unset("khd_debug_reread_instance_assignments");
        KHD_UTILS_DESIGN::TearDown();
    }
    static void write_rin(const std::string& text) { std::ofstream(k_rin) << text; }
    static HDB_ASSIGNMENT* assign(HDB_SECTION& section, ACF_VARIABLE_TYPE_ENUM variable,
                                  const std::string& value, const std::string& to = "") {
        HDB_CREATE_ASGN_INFO info;
        info.section_type = section.get_section_type();
        info.variable = variable;
        info.value = value;
        info.to = to;
        return section.create_assignment(info);
    }
    static std::vector<std::string> recorded() { return tst_get_values(k_section, k_key); }

    static constexpr const char* k_rin = "assignments.rin";
    std::filesystem::path m_old;
    std::filesystem::path m_dir;
};

TEST_F(KhdRegtest, RunsOnlyInRegressionModeWithTheValueOnOrWhenForced) {
    build_in_folder();
    assign(m_a->get_hdb(), k_power_up, "HIGH");
    write_rin("instance: POWER_UP_LEVEL\n");
    struct ROW {
        bool regtest;
        const char* value;  // nullptr: unset
        bool forced;
        bool runs;
    };
    const ROW rows[] = {
        {false, "ON", false, false}, {true, nullptr, false, false}, {true, "off", false, false},
        {true, "on", false, true},   {false, nullptr, true, true},
    };
    for (const ROW& row : rows) {
        tst_clear_values();
        tst_set_regtest_mode(row.regtest);
        if (row.value != nullptr)
            tst_set_value(k_section, k_key, row.value);
        if (row.forced)
            cfg_set_on("khd_debug_reread_instance_assignments");
        else
            cfg_unset("khd_debug_reread_instance_assignments");
        khd_run_assignment_regtest(*m_design);
        const std::vector<std::string> values = recorded();
        const bool ran = std::find(values.begin(), values.end(), "Begin all assignments") != values.end();
        EXPECT_EQ(ran, row.runs) << row.regtest << " " << (row.value ? row.value : "unset") << " "
                                 << row.forced;
    }
}

TEST_F(KhdRegtest, RecordsSelectedAssignmentsOfEveryNamespaceSorted) {
    build_in_folder();
    // The same assignment in two partitions, in a sub-section, in a source component's sub-section and
    // twice in the flat block; an unselected one nowhere.
    assign(m_a->get_hdb(), k_power_up, "HIGH", "x");
    assign(m_c->get_hdb(), k_power_up, "HIGH", "x");
    assign(*m_b->get_hdb().create_section(ACF_SECTION_TYPE_FITTER_SETTINGS, ""), k_power_up, "LOW");
    HDB_SOURCE_COMPONENT* component = m_root->get_hdb().create_source_component("ent");
    assign(*component, k_power_up, "TOP");  // the component's own assignments are not collected
    assign(*component->create_section(ACF_SECTION_TYPE_ENTITY, "ent"), k_power_up, "LOW");
    assign(m_design->get_flat().get_hdb(), k_power_up, "LOW");
    assign(m_design->get_flat().get_hdb(), k_power_up, "LOW");
    assign(m_a->get_hdb(), k_family, "Zedra");
    HDB_ASSIGNMENT* full = assign(m_c->get_hdb(), k_power_up, "LOW", "y");
    full->set_parameter_str("WIDTH=8");
    full->set_argument(ACF_ARGUMENT_TYPE_LIBRARY, "work");
    write_rin("# comment\n-- comment\n// comment\n; comment\n\ninstance: POWER_UP_LEVEL\n");
    tst_set_regtest_mode(true);
    tst_set_value(k_section, k_key, "ON");

    khd_run_assignment_regtest(*m_design);
    const std::vector<std::string> expected = {
        "ON",
        "Begin names with assignments",
        "Begin all assignments",
        "FLAT - S:GLOBAL: POWER_UP_LEVEL = LOW    ",
        "FLAT - S:GLOBAL: POWER_UP_LEVEL = LOW    ",
        "P:root_partition - SC:ent - S:ENTITY: POWER_UP_LEVEL = LOW    ",
        "P:u_a - S:GLOBAL: POWER_UP_LEVEL = HIGH  target x  ",
        "P:u_b - S:FITTER_SETTINGS: POWER_UP_LEVEL = LOW    ",
        "P:u_c - S:GLOBAL: POWER_UP_LEVEL = HIGH  target x  ",
        "P:u_c - S:GLOBAL: POWER_UP_LEVEL = LOW  target y param WIDTH=8 library work",
    };
    EXPECT_EQ(recorded(), expected);
}

// The lists are read once per process: the next two tests run in processes of their own.
TEST_F(KhdRegtest, GlobalEntriesGiveTheFlatBlockValues) {
    build_in_folder();
    HDB_NAMESPACE& flat = m_design->get_flat().get_hdb();
    assign(flat, k_family, "Zedra Korvane")->create_option(&flat);
    // Only three words per line are split off: the fourth is ignored.
    write_rin("global: GLOBAL FAMILY extra\nglobal: FITTER_SETTINGS FAMILY\n");
    tst_set_regtest_mode(true);
    tst_set_value(k_section, k_key, "on");
    khd_run_assignment_regtest(*m_design);
    const std::vector<std::string> values = recorded();
    ASSERT_GE(values.size(), 4u);
    EXPECT_EQ(values[1], "Begin names with assignments");
    EXPECT_EQ(values[2], "Global: FAMILY = Zedra Korvane");
    EXPECT_EQ(values[3], "Begin all assignments");
}

// Each bad file fails on its first line, so the process-wide lists stay empty for the next row.
TEST_F(KhdRegtest, MalformedFilesStopTheRun) {
    build_in_folder();
    tst_set_regtest_mode(true);
    tst_set_value(k_section, k_key, "ON");
    for (const char* text :
         {"global: FITTER_SETTINGS\n", "instance: POWER_UP_LEVEL FAMILY\n",
          "global: NO_SECTION NO_VARIABLE\n", "multi_instance: NO_VARIABLE\n", "assignment: FAMILY\n"}) {
        write_rin(text);
        try {
            khd_run_assignment_regtest(*m_design);
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find("Error reading assignments.rin. See debug messages"),
                      std::string::npos)
                << text;
        }
    }
    std::filesystem::remove(k_rin);
    EXPECT_ANY_THROW(khd_run_assignment_regtest(*m_design));  // "Could not open"
}

}  // namespace khd_regtest_test
