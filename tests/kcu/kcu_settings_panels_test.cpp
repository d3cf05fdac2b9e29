/*
 * Checks the settings report panels by building a project from setting lines, calling the panel
 * functions and comparing the resulting tables cell by cell. PANEL_PROJECT holds the project and
 * fixes the device family on its facade, and rows_of copies a table into plain strings so that
 * whole tables can be compared at once. Assignments that cannot be given as global lines are added
 * straight to the chip, an entity or a section before the panel is created. The later tests do the
 * same for the list of non-default settings, and then follow the INI text into the process-wide
 * INI layer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "kcu_framework_sys.h"
#include "kcu_settings_panels.h"
#include "kcu_test_project.h"
#include "store_hdb.h"
#include "testkit.h"

namespace kcu_settings_panels_test {

using kcu_test_project::global_line;
using kcu_test_project::KCU_TEST_PROJECT;

// Category 2 has to be in the list for FITTER_EFFORT_LEVEL to be reported, and category 5 without
// an earlier 4 brings in the device row even for an automatic device.
const std::vector<ACF_FILE_CATEGORY_ENUM> k_fitter_categories = {
    ACF_FILE_CATEGORY_ENUM(0),  ACF_FILE_CATEGORY_ENUM(3), ACF_FILE_CATEGORY_ENUM(5),
    ACF_FILE_CATEGORY_ENUM(2),  ACF_FILE_CATEGORY_ENUM(1), ACF_FILE_CATEGORY_ENUM(13),
    ACF_FILE_CATEGORY_ENUM(15), ACF_FILE_CATEGORY_ALL};
const std::vector<ACF::REPORT_TYPES::TYPE> k_fitter_reports = {ACF::REPORT_TYPES::FITTER,
                                                               ACF::REPORT_TYPES::END_OF_LIST};
// The family is set on the facade directly, so tests need no FAMILY line to get family-dependent
// filtering.
constexpr auto k_korvane = static_cast<DEV_FAMILY_ENUM>(28);

using ROWS = std::vector<std::vector<std::string>>;

// The width is read for each row because rows differ in length: the device row has two cells where
// setting rows have three. Comparing the result therefore checks the number of cells as well as
// their text.
ROWS rows_of(const RDB_TABLE_OBJECT& table) {
    ROWS rows;
    for (size_t r = 0; r < table.get_number_of_rows(); ++r) {
        std::vector<std::string> cells;
        for (size_t c = 0; c < table.get_row(r).size(); ++c)
            cells.push_back(table.get_cell_string(r, c));
        rows.push_back(cells);
    }
    return rows;
}

// The section type is taken from the section itself, so the same helper serves the chip, the
// namespace, entities and named sections. No target is set, which matters because the non-default
// list treats assignments with a target differently.
void add_assignment(HDB_SECTION* section, int variable, const std::string& value) {
    HDB_CREATE_ASGN_INFO info;
    info.section_type = section->get_section_type();
    info.variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(variable);
    info.value = value;
    section->create_assignment(info);
}

class PANEL_PROJECT {
  public:
    explicit PANEL_PROJECT(const std::string& lines) : m_project(lines) {
        m_project.facade()->set_family(k_korvane);
    }
    // The panel function returns a raw pointer that the caller has to free, hence the unique_ptr.
    // In rows_of(*p.panel()) the table lives until the end of the full expression, long enough for
    // its strings to be copied.
    std::unique_ptr<RDB_TABLE_OBJECT> panel(
        const std::vector<ACF_FILE_CATEGORY_ENUM>& categories = k_fitter_categories) {
        return std::unique_ptr<RDB_TABLE_OBJECT>(kcu_create_compiler_settings_panel(
            m_project.facade(), "Fitter Settings", categories, k_fitter_reports));
    }
    HDB_NAMESPACE* cap() const { return m_project.cap(); }
    KCU_TEST_PROJECT& project() { return m_project; }

  private:
    KCU_TEST_PROJECT m_project;
};

// The setting lines are deliberately in another order than the expected rows, so the order must
// come from the panel code. MESSAGE_DISABLE has a value but gets no row.
TEST(KcuCompilerSettingsPanel, RowsInOrderWithDefaultsLastAndDifferencesColoured) {
    PANEL_PROJECT p(global_line("FAST_COMPILE_FLOW", "off") + global_line("FAMILY", "Zedra Korvane") +
                    global_line("FITTER_EFFORT_LEVEL", "MAXIMUM") +
                    global_line("TOP_LEVEL_ENTITY_NAME", "top") + global_line("FIT_MODE", "AUTO FIT") +
                    global_line("DENSE_PACKING", "ON") + global_line("MESSAGE_DISABLE", "12345"));
    p.cap()->get_chip()->set_device("PLX7316M31C2S2QRW");
    const auto table = p.panel();
    const ROWS expected = {
        {"Option", "Setting", "Default Value"},
        {"Device", "PLX7316M31C2S2QRW"},
        {"Top-level Entity", "top", ""},
        {"Device Family", "Zedra Korvane", ""},
        {"Fitter Effort", "Maximum", "Normal (balanced)"},
        {"DENSE_PACKING", "On", "Off"},
        {"Fit Mode", "Auto Fit (reduce effort after timing is met)",
         "Auto Fit (reduce effort after timing is met)"},
        {"FAST_COMPILE_FLOW", "off", "Off"},
    };
    EXPECT_EQ(rows_of(*table), expected);
    // One entry per row, headings included. The device row has no default cell and stays plain,
    // and Fit Mode equals its default. The last row is coloured because "off" and "Off" differ in
    // case; an empty default, as for the top-level entity, also counts as different.
    const std::vector<int> colours = {0, 0, 1, 1, 1, 1, 0, 1};
    for (size_t r = 0; r < colours.size(); ++r)
        EXPECT_EQ(table->get_row_color(r), colours[r] ? RDB_COLOR_HIGHLIGHT : 0) << r;
}

// The namespace says MINIMUM and the chip says MAXIMUM for the same variable, 683. Only the chip's
// value appears, in a single row. The short category list also keeps the device row out.
TEST(KcuCompilerSettingsPanel, AChipsValueWinsAndEachVariableIsListedOnce) {
    PANEL_PROJECT p(global_line("FITTER_EFFORT_LEVEL", "MINIMUM"));
    add_assignment(p.cap()->get_chip(), 683, "MAXIMUM");
    const ROWS rows = rows_of(*p.panel({ACF_FILE_CATEGORY_ENUM(2), ACF_FILE_CATEGORY_ALL}));
    EXPECT_EQ(rows, (ROWS{{"Option", "Setting", "Default Value"},
                          {"Fitter Effort", "Maximum", "Normal (balanced)"}}));
}

// The cases fit one rule: whichever of categories 4 and 5 comes first before 24 decides. With 5
// first the row is shown for any device; with 4 first it is shown only when the device is not
// "auto" in any case. So {0, 4, 5, 24} with "auto" gives no row, while {0, 5, 4, 24} gives one.
TEST(KcuCompilerSettingsPanel, TheDeviceRowFollowsTheCategoryList) {
    struct CASE {
        std::vector<ACF_FILE_CATEGORY_ENUM> categories;
        std::string device;
        bool row;
    };
    using C = ACF_FILE_CATEGORY_ENUM;
    const CASE cases[] = {
        {k_fitter_categories, "AUTO", true},         {{C(0), C(4), C(5), C(24)}, "auto", false},
        {{C(0), C(4), C(24)}, "Auto", false},        {{C(0), C(4), C(24)}, "PLX7316M31C2S2QRW", true},
        {{C(0), C(5), C(4), C(24)}, "AUTO", true},   {{C(0), C(24), C(5)}, "AUTO", false},
        {{C(0), C(24)}, "PLX7316M31C2S2QRW", false},
    };
    for (const CASE& c : cases) {
        PANEL_PROJECT p("");
        p.cap()->get_chip()->set_device(c.device);
        const ROWS rows = rows_of(*p.panel(c.categories));
        // The project has no settings of its own, so the table is the headings plus, at most, the
        // device row.
        ASSERT_EQ(rows.size(), c.row ? 2u : 1u) << c.device;
        if (c.row) {
            EXPECT_EQ(rows[1], (std::vector<std::string>{"Device", c.device}));
        }
    }
}

TEST(KcuCompilerSettingsPanel, FiltersByReportFamilyToolAndCategory) {
    PANEL_PROJECT p(global_line("AUTO_RESOURCE_SHARING", "OFF") + global_line("EDA_SIMULATION_TOOL", "Sim") +
                    global_line("ROUTING_OPTIMIZATION_PERCENT", "10") +
                    global_line("FITTER_EFFORT_LEVEL", "MAXIMUM"));
    // Heads, the device row and 683 only. 327: not for family 28; 473: no simulation tool chosen;
    // 1194: never implied.
    EXPECT_EQ(rows_of(*p.panel()).size(), 3u);
    // A category list without category 2 leaves the fitter's effort out.
    EXPECT_EQ(rows_of(*p.panel({ACF_FILE_CATEGORY_ENUM(0), ACF_FILE_CATEGORY_ALL})).size(), 1u);
    // The synthesis report alone does not take fitter settings.
    const auto synthesis = std::unique_ptr<RDB_TABLE_OBJECT>(kcu_create_compiler_settings_panel(
        p.project().facade(), "x", k_fitter_categories, {ACF::REPORT_TYPES::SYNTHESIS}));
    // Headings and the device row remain: the device row does not depend on the report type, but
    // variable 683 does.
    EXPECT_EQ(synthesis->get_number_of_rows(), 2u);
    // Once a simulation tool is chosen the EDA setting is listed.
    HDB_SECTION* tools = p.cap()->create_section(static_cast<ACF_SECTION_TYPE_ENUM>(7), "");
    add_assignment(tools, 473, "Sim");
    EXPECT_EQ(rows_of(*p.panel()).size(), 4u);  // the namespace's row; the tool section's is taken
    // Both list arguments must be non-empty; an empty one is an internal error rather than an
    // empty result.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  kcu_create_compiler_settings_panel(p.project().facade(), "x", k_fitter_categories, {})),
              "!report_types.empty()");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_category_is_listed(ACF_FILE_CATEGORY_ENUM(0), {})),
              "!assignment_types.empty()");
}

// Category lists have two ends: the value 24, and a cap of 24 entries for lists that never contain
// it.
TEST(KcuCompilerSettingsPanel, CategoryListsEndAtTwentyFourOrAfterTwentyFourEntries) {
    using C = ACF_FILE_CATEGORY_ENUM;
    EXPECT_TRUE(kcu_category_is_listed(C(3), {C(1), C(3), C(24)}));
    EXPECT_FALSE(kcu_category_is_listed(C(3), {C(1), C(24), C(3)}));
    // Entries 0 to 23 are filled with category 1, so category 3 lands at index 24, the first
    // position that is no longer read.
    std::vector<C> long_list(24, C(1));
    long_list.push_back(C(3));
    EXPECT_FALSE(kcu_category_is_listed(C(3), long_list));
    // Index 23 is the last position read, so the same category is now found.
    long_list[23] = C(3);
    EXPECT_TRUE(kcu_category_is_listed(C(3), long_list));
}

// The hooks do nothing and those with a result report success, because the test needs only the
// names and the facade of a framework.
class SETTINGS_FRAMEWORK : public KCU_FRAMEWORK {
  public:
    explicit SETTINGS_FRAMEWORK(FSTR_EXECUTABLE_ENUM e) : KCU_FRAMEWORK(e, true) {}
    bool hook1() override { return true; }
    bool create_facade() override { return true; }
    bool hook2() override { return true; }
    bool hook3() override { return true; }
    void hook4() override {}
    void hook5() override {}
    bool release_databases() override { return true; }
};

TEST(KcuCompilerSettingsPanel, PlacedFirstInTheFolderOrItsSettingsFolderForSynthesis) {
    PANEL_PROJECT p(global_line("FITTER_EFFORT_LEVEL", "MAXIMUM"));
    for (FSTR_EXECUTABLE_ENUM e : {FSTR_EXECUTABLE_FIT, FSTR_EXECUTABLE_MAP}) {
        SETTINGS_FRAMEWORK framework(e);
        // The family belongs to the facade, not the namespace, so it must be set again on this new
        // one before a panel is made.
        auto* facade = new KCU_FACADE_IMPL((p.project().dir() / "top.kpf").c_str(),
                                           (p.project().dir() / "db").c_str(), "top", "x");
        facade->set_hdb_section(p.cap(), 0);
        facade->set_family(k_korvane);
        framework.set_facade(facade);
        const std::string name = std::string(framework.get_app_name()) + " Settings";
        RDB_FOLDER_OBJECT folder("exe");
        // Something must already be in the folder, or being placed first would prove nothing.
        folder.add_object_to_list(new RDB_TEXT_OBJECT("Summary", "text"));
        kcu_add_compiler_settings_panel(folder, &framework, k_fitter_categories, k_fitter_reports);
        // The repeated call must not add a second panel, which the size checks below confirm:
        // panel and Summary for the fitter, the panel alone in the Settings folder for synthesis.
        kcu_add_compiler_settings_panel(folder, &framework, k_fitter_categories, k_fitter_reports);
        const RDB_FOLDER_OBJECT* target = &folder;
        if (e == FSTR_EXECUTABLE_MAP) {
            ASSERT_EQ((*folder.begin())->get_name(), "Settings");
            target = dynamic_cast<const RDB_FOLDER_OBJECT*>(*folder.begin());
            ASSERT_NE(target, nullptr);
            EXPECT_EQ(target->get_creator_module(), framework.get_dbg_name());
            EXPECT_EQ(target->size(), 1u);
        } else {
            EXPECT_EQ(folder.size(), 2u);
        }
        const RDB_OBJECT* panel = *target->begin();
        EXPECT_EQ(panel->get_name(), name);
        EXPECT_EQ(panel->get_creator_module(), framework.get_dbg_name());
        // Headings, the device row and the fitter effort.
        EXPECT_EQ(dynamic_cast<const RDB_TABLE_OBJECT*>(panel)->get_number_of_rows(), 3u);
    }
}

// ---- non-default global settings ----

ROWS non_default_rows(PANEL_PROJECT& p) {
    // The function fills a table supplied by the caller and adds no heading row, so the rows start
    // with data.
    RDB_TABLE_OBJECT table("Non-Default Global Settings");
    kcu_create_non_default_global_settings_information(p.project().facade(), &table);
    return rows_of(table);
}

// The global "normal" matches its default regardless of case and is dropped, while the same value
// on sub_entity is kept. The columns are name, value, default, entity and section. FAMILY and
// INI_VARS are left out, as is variable 80 on the entity.
TEST(KcuNonDefaultSettings, GlobalDefaultsLeftOutEntitySettingsKeptSortedByName) {
    PANEL_PROJECT p(global_line("FITTER_EFFORT_LEVEL", "normal") + global_line("DENSE_PACKING", "ON") +
                    global_line("AUTO_RESOURCE_SHARING", "OFF") + global_line("FAMILY", "Zedra Korvane") +
                    global_line("INI_VARS", "a=1") + global_line("MESSAGE_DISABLE", "12345"));
    HDB_SOURCE_COMPONENT* sub = p.cap()->create_source_component("sub_entity");
    add_assignment(sub, 683, "NORMAL");
    add_assignment(sub, 80, "x.vhd");
    // Assignments on a primitive entity are not listed.
    HDB_SOURCE_COMPONENT* primitive = p.cap()->create_source_component("prim");
    primitive->set_primitive(true);
    add_assignment(primitive, 841, "ON");
    HDB_SECTION* named = sub->create_section(ACF_SECTION_TYPE_ANALYSIS_SETTINGS, "fast");
    add_assignment(named, 433, "SPEED");
    // An assignment with a target, here u1, is not listed either.
    HDB_CREATE_ASGN_INFO instance;
    instance.variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(841);
    instance.value = "ON";
    instance.to = "u1";
    sub->create_assignment(instance);
    add_assignment(p.cap(), 1186, "OFF");
    HDB_ASSIGNMENT* parameter = sub->create_assignment([] {
        HDB_CREATE_ASGN_INFO info;
        info.variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(1176);
        info.value = "ON";
        return info;
    }());
    // Marking the assignment as a parameter keeps it out of the list.
    parameter->set_parameter(true);

    const ROWS expected = {
        {"AUTO_RESOURCE_SHARING", "-- (Not supported for targeted family)", "On", "--", "--"},
        {"DENSE_PACKING", "On", "Off", "--", "--"},
        {"FITTER_EFFORT_LEVEL", "Normal", "Normal (balanced)", "sub_entity", "sub_entity"},
        {"MESSAGE_DISABLE", "12345", "--", "--", "--"},
        {"NETLIST_PRE_PLACEMENT_OPTIMIZATION", "Off", "On", "--", "--"},
        {"SYNTHESIS_OPTIMIZATION_TECHNIQUE", "Speed", "Balanced", "sub_entity", "fast"},
    };
    ROWS rows = non_default_rows(p);
    // This row does not come from the settings given here, so it is removed before comparing.
    std::erase_if(rows, [](const std::vector<std::string>& row) { return row[0] == "PROJECT_IDENTIFIER"; });
    EXPECT_EQ(rows, expected);
}

// DENSE_PACKING at ON would normally be listed, so an empty table shows that closing the project
// is what stops the output.
TEST(KcuNonDefaultSettings, NothingWhileTheRevisionIsClosed) {
    PANEL_PROJECT p(global_line("DENSE_PACKING", "ON"));
    ACF_MANAGER::get_acf_manager()->close_project();
    EXPECT_TRUE(non_default_rows(p).empty());
}

TEST(KcuIniVars, TheSettingsTextReachesTheIniLayer) {
    PANEL_PROJECT p(global_line("INI_VARS", "kcu26_settings_switch=on"));
    // Earlier tests may have left debug lines behind, and the final comparison expects exactly
    // two.
    msg_clear_debug_lines();
    kcu_process_ini_vars(p.cap(), ACF_VARIABLE_TYPE_INI_VARS);
    EXPECT_TRUE(cfg_is_on("kcu26_settings_switch"));
    // The INI layer outlives the project, so the switch is cleared to keep it from affecting other
    // tests.
    cfg_unset("kcu26_settings_switch");
    // Variable 845 has no value in this project, and the next call has no namespace at all. Each
    // leaves its own debug line, whereas the successful call above leaves none.
    kcu_process_ini_vars(p.cap(), static_cast<ACF_VARIABLE_TYPE_ENUM>(845));
    kcu_process_ini_vars(nullptr, ACF_VARIABLE_TYPE_INI_VARS);
    std::vector<std::string> lines;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        lines.push_back(line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"No korvane.ini variables to set from TOOL_INI_VARS in CSF",
                                               "No korvane.ini variables to set (cap_inst does not exist)"}));
}

}  // namespace kcu_settings_panels_test
