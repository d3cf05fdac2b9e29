// The synthesis reports: settings, statistics and partition panels, and the printers, on a design of
// the empty name whose report folder is the synthesis executable's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cmp_kexe.h"
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dmgr.h"
#include "kcu_framework_sys.h"
#include "kcu_kis_utility_sys.h"
#include "kcu_report_sys.h"
#include "kcu_synth_netlist.h"
#include "kcu_table_rows.h"
#include "kcu_utility_sys.h"
#include "khd_database_model_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "khd_test_sys.h"
#include "store_acf.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_hdb.h"
#include "store_rdb.h"
#include "testkit.h"

namespace kcu_kis_utility_test {

using kcu_table_rows::ROWS;
using kcu_table_rows::rows_of;

// The part of the fake fitter environment; one test also uses it to make a device current.
constexpr int k_part = 1;
constexpr auto k_alm_part = static_cast<DEV_PART_ENUM>(12);        // its device lacks element 252
constexpr auto k_macrocell_part = static_cast<DEV_PART_ENUM>(14);  // its device offers element 252
// The default parameter panel reads the section of this type; without it there is no panel.
constexpr auto k_parameter_section = static_cast<ACF_SECTION_TYPE_ENUM>(11);
// Set to ON in the flat namespace, this reaches the entity utilisation report as its option.
constexpr auto k_option_627 = static_cast<ACF_VARIABLE_TYPE_ENUM>(627);
// Titles start with this because SetUp makes the synthesis executable the current one.
const std::string k_app = "Analysis & Synthesis";

// The title is taken as it is, trailing blank included: app("INI Access Statistics ") ends in a
// blank, as the panel's own name does.
std::string app(const std::string& title) {
    return k_app + " " + title;
}

// Keeps the folder's order, so that comparing the result checks positions as well as presence.
std::vector<std::string> names_in(const RDB_FOLDER_OBJECT* folder) {
    std::vector<std::string> names;
    for (const RDB_OBJECT* object : *folder)
        names.push_back(object->get_name());
    return names;
}

// Null if there is no object of this name and also if the object is not a folder.
RDB_FOLDER_OBJECT* folder_in(const RDB_FOLDER_OBJECT* folder, const std::string& name) {
    return dynamic_cast<RDB_FOLDER_OBJECT*>(folder->find_object(name));
}

// Gives each test a project "syn" on disk, a fake fitter environment turned into the synthesis
// executable, and an empty report folder. Tests add panels or settings, call a builder or printer
// and look at results() or main_folder(). TearDown undoes the state shared by the whole process,
// such as the device, the open project and the working directory, which would otherwise reach the
// next test.
class KcuKisReport : public ::testing::Test {
  protected:
    void SetUp() override {
        m_old = std::filesystem::current_path();
        // Process id and test name keep runs that go on side by side out of each other's files.
        m_dir = std::filesystem::temp_directory_path() /
                ("kcu_kis_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier run with the same process id would bring its old files
        // along.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
        // The settings panels read the project's settings.
        std::ofstream(m_dir / "syn.kpf") << "PROJECT_REVISION = \"syn\"\n";
        // The revision has a settings file without any assignment, so each setting a test sees is
        // one it made itself.
        std::ofstream(m_dir / "syn.ksf") << "";
        ACF_MANAGER::get_acf_manager()->open_project(m_dir.string(), "syn", "syn");
        m_facade = kcu_create_khd_fake_fitter_environment(k_part, "syn", false);
        ASSERT_NE(m_facade, nullptr);
        m_framework = kcu_get_fake_fitter_framework();
        // Has to come before the folder is prepared, so that the folder and the titles are those
        // of synthesis and not of the fitter.
        m_framework->setup_exe_info(FSTR_EXECUTABLE_MAP);
        kcu_prep_report_folder(m_framework);
        ASSERT_NE(results(), nullptr);
        // Many tests compare the complete list of names, which works only from an empty folder.
        results()->clear();  // the preparation's messages
        // The calls are recorded outside the fixture; one test counts them and expects exactly its
        // own two.
        CUT_RPT_UTILITY::clear_entity_utilization_calls();
    }
    void TearDown() override {
        // The netlist was built on the facade's chip entry and the flat namespace, so it goes
        // before the environment that holds them.
        m_netlist.reset();
        RDB_REPORT::free_all_reports();
        kcu_destroy_khd_fake_fitter_environment();
        KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
        DMGR_UTILITY::destroy_device();
        ACF_MANAGER::get_acf_manager()->close_project();
        // TearDown also runs when an assertion in SetUp failed, and the framework may then still
        // be null. The executable goes back to the fitter, which is what the next fake environment
        // starts from.
        if (m_framework != nullptr)
            m_framework->setup_exe_info(FSTR_EXECUTABLE_FIT);
        // Leave the directory before it is removed.
        std::filesystem::current_path(m_old);
        std::filesystem::remove_all(m_dir);
    }

    RDB_REPORT* report() { return m_facade->get_current_rdb_report(); }
    // Asks for the current folder at each call. Comparing the result before and after a printer
    // therefore shows whether a printer that switched folders switched back.
    RDB_FOLDER_OBJECT* results() { return report() ? report()->get_current_folder() : nullptr; }
    // The main folder of the flow report, a different report from the one results() belongs to.
    // Messages, the flow log and preserved assignments of partitions are looked for here.
    RDB_FOLDER_OBJECT* main_folder() { return m_facade->get_current_rdb_flow_report()->get_main_folder(); }
    KHD_DESIGN& design() { return *KHD_ROOT::get().get_design(""); }
    // Settings and parameter sections that the panels are to show are put into this namespace.
    HDB_NAMESPACE& flat() { return design().get_flat().get_hdb(); }
    // A partition "core" below the root partition.
    KHD_PARTITION* add_core() {
        // The instance is "u_core", but the tests address the partition as "core", the name in its
        // VLNV.
        KHD_PARTITION& root = design().get_top_partition();
        HDB_INSTANCE_NAME* name = KHD_TEST::create_name(&root.get_hdb(), "u_core", "", "", nullptr);
        return KHD_TEST::create_partition(design(), name, KDB_VLNV("_compiler", "syn", "core", "1.0"), root);
    }
    // A netlist of two registers for the facade's chip entry.
    void give_registers() {
        // Kept in the fixture because the panels are built after this method has returned.
        m_netlist = std::make_unique<kcu_synth_netlist::SYNTH_NETLIST>(kcu_get_chip_entry(m_facade), &flat());
        m_netlist->reg();
        m_netlist->reg();
    }
    // The tables have no rows; only their names and their order matter to the tests that use them.
    void add_panels(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            results()->add_object_to_list(rdb_create_table(name));
    }
    // Takes the section type from the section itself, so the assignment fits whichever section is
    // passed. No source or target is set.
    void add_global(HDB_SECTION* section, ACF_VARIABLE_TYPE_ENUM variable, const std::string& value) {
        HDB_CREATE_ASGN_INFO info;
        info.section_type = section->get_section_type();
        info.variable = variable;
        info.value = value;
        section->create_assignment(info);
    }

    // The working directory to return to in TearDown.
    std::filesystem::path m_old;
    std::filesystem::path m_dir;
    CMP_FACADE* m_facade = nullptr;
    // Comes from the fake environment and is not freed here.
    KCU_FRAMEWORK* m_framework = nullptr;
    std::unique_ptr<kcu_synth_netlist::SYNTH_NETLIST> m_netlist;
};

// ---- settings, statistics and partition panels ----

TEST_F(KcuKisReport, SettingsFolderGoesOnTopAndASecondCallReplacesItsPanel) {
    // A panel that is there already shows that the settings folder is put in front and not
    // appended.
    results()->add_object_to_list(rdb_create_table("Earlier"));
    kcu_kis_add_settings_panel(m_framework, {ACF_FILE_CATEGORY_ALL}, {ACF::REPORT_TYPES::END_OF_LIST});
    EXPECT_EQ(names_in(results()), (std::vector<std::string>{"Settings", "Earlier"}));
    RDB_FOLDER_OBJECT* settings = folder_in(results(), "Settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->get_creator_module(), "MAP");
    ASSERT_EQ(names_in(settings), (std::vector<std::string>{app("Settings")}));
    const RDB_OBJECT* first = *settings->begin();
    EXPECT_EQ(first->get_creator_module(), "MAP");

    // "Other" now stands before the settings panel. After the second call the settings panel is
    // first again and still single: the old one was removed and the new one put on top, in the
    // same folder object.
    settings->add_object_to_list_top(rdb_create_table("Other"));
    kcu_kis_add_settings_panel(m_framework, {ACF_FILE_CATEGORY_ALL}, {ACF::REPORT_TYPES::END_OF_LIST});
    EXPECT_EQ(folder_in(results(), "Settings"), settings);
    EXPECT_EQ(names_in(results()), (std::vector<std::string>{"Settings", "Earlier"}));
    EXPECT_EQ(names_in(settings), (std::vector<std::string>{app("Settings"), "Other"}));
}

// The builder returns null in three situations: no section, a section without assignments, and
// assignments that all carry flag 5. A table with nothing but heads is never handed out in them.
TEST_F(KcuKisReport, DefaultParametersLeaveOutFlaggedAssignmentsAndNeedARow) {
    EXPECT_EQ(kcu_kis_create_default_parameter_settings_panel(m_facade, "P"), nullptr);  // no section
    HDB_SECTION* section = flat().create_section(k_parameter_section, "");
    EXPECT_EQ(kcu_kis_create_default_parameter_settings_panel(m_facade, "P"), nullptr);  // no assignment
    add_global(section, static_cast<ACF_VARIABLE_TYPE_ENUM>(386), "top_a");
    add_global(section, static_cast<ACF_VARIABLE_TYPE_ENUM>(380), "hidden");
    for (const auto& assignment : section->assignments())
        assignment->set_flag(5);
    EXPECT_EQ(kcu_kis_create_default_parameter_settings_panel(m_facade, "P"), nullptr);  // none shown

    // Only the first assignment, 386, is shown again; 380 keeps its flag. With 698, added without
    // the flag, that makes the heads and two rows.
    section->assignments().front()->set_flag(5, false);
    add_global(section, static_cast<ACF_VARIABLE_TYPE_ENUM>(698), "dev");
    // The table is in no folder, so the test has to free it.
    std::unique_ptr<RDB_TABLE_OBJECT> table(kcu_kis_create_default_parameter_settings_panel(m_facade, "P"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_name(), "P");
    EXPECT_EQ(rows_of(table.get()),
              (ROWS{{"Name", "Setting"},
                    {acf_get_variable_user_name(static_cast<ACF_VARIABLE_TYPE_ENUM>(386)), "top_a"},
                    {acf_get_variable_user_name(static_cast<ACF_VARIABLE_TYPE_ENUM>(698)), "dev"}}));
}

TEST_F(KcuKisReport, IniStatisticsAreNamedForThePartitionOrEndInABlank) {
    // Asking for a switch counts as an access, so the statistics have at least one option to list.
    cfg_is_on("kcu_kis_test_switch", false);
    const struct {
        std::string partition;
        std::string name;
    } cases[] = {
        {"", app("INI Access Statistics ")},
        {"core", app("INI Access Statistics for Partition \"core\"")},
    };
    for (const auto& c : cases) {
        kcu_kis_add_ini_stats_panel(m_framework, c.partition);
        const RDB_OBJECT* table = results()->find_object(c.name);
        ASSERT_NE(table, nullptr) << c.name;
        EXPECT_EQ(table->get_creator_module(), "MAP");
        const ROWS rows = rows_of(table);
        // Heads, the control line and at least one option. The number is a lower bound because
        // other code may have asked for switches too.
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"Option", "Accesses"}));
        EXPECT_EQ(rows[1], (std::vector<std::string>{
                               "Control with cfg_max_to_report and cfg_min_accessed_to_report", "--"}));
    }
    // A second call replaces the table of its name.
    kcu_kis_add_ini_stats_panel(m_framework, "core");
    // Three calls were made with two different names, so a count of two shows that the last call
    // replaced its table.
    EXPECT_EQ(names_in(results()).size(), 2u);
}

// The synthesis panels remove a device they had to create, while the imported report leaves its
// device current. Code that runs after either one meets a different state.
TEST_F(KcuKisReport, PartitionPanelsFreeTheTypicalDeviceTheyMadeTheImportedReportKeepsIt) {
    KHD_PARTITION* core = add_core();
    const DEV_FAMILY_ENUM family = m_facade->get_internal_family();
    const struct {
        const char* builder;
        bool device_kept;
    } cases[] = {{"partition", false}, {"imported", true}};
    for (const auto& c : cases) {
        // Without a current device at the start, any device found afterwards was made by the
        // builder.
        DMGR_UTILITY::destroy_device();
        if (std::string(c.builder) == "partition")
            kcu_kis_add_partition_synthesis_panels(m_framework, "core");
        else
            kcu_kis_add_imported_partition_report(m_framework, core);
        const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        ASSERT_EQ(device != nullptr, c.device_kept) << c.builder;
        if (device != nullptr) {
            EXPECT_EQ(device->get_basic_info()->get_family_enum(), family);
            EXPECT_EQ(device->get_basic_info()->get_string_data(0), "Typical");
        }
    }
    // A device that was current stays current.
    ASSERT_TRUE(DMGR_UTILITY::create_device(static_cast<DEV_PART_ENUM>(k_part)));
    // The same pointer must come back; an equal device created anew would not do.
    const DEV_DEVICE* current = DMGR_UTILITY::get_current_device();
    kcu_kis_add_partition_synthesis_panels(m_framework, "core");
    EXPECT_EQ(DMGR_UTILITY::get_current_device(), current);
}

TEST_F(KcuKisReport, EntityUtilisationGetsTheFolderThePartitionAndSetting627) {
    KHD_PARTITION* core = add_core();
    // The section type is passed by address, so it needs a variable.
    ACF_SECTION_TYPE_ENUM type = ACF_SECTION_TYPE_GLOBAL;
    ASSERT_TRUE(hdb_set_assignment(&flat(), &type, k_option_627, "ON", ""));
    kcu_kis_add_partition_synthesis_panels(m_framework, "core");
    kcu_kis_add_imported_partition_report(m_framework, core);
    const auto calls = CUT_RPT_UTILITY::get_entity_utilization_calls();
    // Checked before the two elements are read. The calls are recorded in order: synthesis panels
    // first, imported report second.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].folder, results());
    // The synthesis panels pass an empty partition name although they were called for "core"; the
    // imported report passes "core" and marks it as preserved.
    EXPECT_EQ(calls[0].partition, "");
    EXPECT_FALSE(calls[0].preserved);
    EXPECT_TRUE(calls[0].flag);
    EXPECT_TRUE(calls[0].option);
    EXPECT_EQ(calls[1].folder, results());
    EXPECT_EQ(calls[1].partition, "core");
    EXPECT_TRUE(calls[1].preserved);
    EXPECT_TRUE(calls[1].option);
}

TEST_F(KcuKisReport, OptimisationResultsFolderOnlyWithoutElement252) {
    // Gives the register statistics something to count.
    give_registers();
    const std::string optimisation = k_app + " Optimization Results";
    const struct {
        DEV_PART_ENUM part;
        bool folder;
    } cases[] = {{k_alm_part, true}, {k_macrocell_part, false}};
    for (const auto& c : cases) {
        // Removes the folder of the round before, so that the second case cannot find the first
        // one's.
        results()->remove_object_from_list(optimisation);
        ASSERT_TRUE(DMGR_UTILITY::create_device(c.part));
        // Checks the premise first: should the device data change, the test fails here and not
        // with a puzzling folder result.
        ASSERT_EQ(DMGR_UTILITY::get_current_device()->get_basic_info()->get_element_by_enum(
                      static_cast<DEV_ELEMENT_ENUM>(252)) == nullptr,
                  c.folder);
        kcu_kis_add_partition_synthesis_panels(m_framework, "root_partition");
        RDB_FOLDER_OBJECT* folder = folder_in(results(), optimisation);
        ASSERT_EQ(folder != nullptr, c.folder) << c.part;
        if (folder != nullptr) {
            EXPECT_EQ(folder->get_creator_module(), "MAP");
            // The register statistics stay; the general information, empty without debug panels, goes.
            EXPECT_EQ(names_in(folder), (std::vector<std::string>{"Register Statistics"}));
        }
    }
}

// The folder is created before it is known whether there is anything to show, so an empty
// namespace leaves an empty folder. The second call fills that same folder, which is why the
// pointer fetched earlier can still be used.
TEST_F(KcuKisReport, PreservedAssignmentsFolderIsMadeEvenWithoutATable) {
    HDB_NAMESPACE* empty = KHD_TEST::create_namespace("empty");
    kcu_kis_add_preserved_assignmen_panel(m_framework, empty, "core");
    RDB_FOLDER_OBJECT* folder = folder_in(results(), "Preserved Assignments");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->empty());

    ACF_SECTION_TYPE_ENUM type = ACF_SECTION_TYPE_GLOBAL;
    ASSERT_TRUE(hdb_set_assignment(empty, &type, static_cast<ACF_VARIABLE_TYPE_ENUM>(386), "top_a", ""));
    kcu_kis_add_preserved_assignmen_panel(m_framework, empty, "core");
    ASSERT_EQ(names_in(folder), (std::vector<std::string>{"Partition \"core\""}));
    const RDB_OBJECT* table = *folder->begin();
    EXPECT_EQ(table->get_creator_module(), "MAP");
    // The heads and the one assignment.
    EXPECT_EQ(rows_of(table).size(), 2u);
    delete empty;
}

// A panel the folder refuses (one of its name is there) is freed: the leak check sees no loss.
TEST_F(KcuKisReport, RefusedPanelsAreFreed) {
    HDB_NAMESPACE* ns = KHD_TEST::create_namespace("preserved");
    ACF_SECTION_TYPE_ENUM type = ACF_SECTION_TYPE_GLOBAL;
    ASSERT_TRUE(hdb_set_assignment(ns, &type, static_cast<ACF_VARIABLE_TYPE_ENUM>(386), "top_a", ""));
    kcu_kis_add_preserved_assignmen_panel(m_framework, ns, "core");
    RDB_FOLDER_OBJECT* folder = folder_in(results(), "Preserved Assignments");
    ASSERT_NE(folder, nullptr);
    // This panel is not replaced as the settings and summary panels are: the first one stays,
    // which the pointer comparison proves where equal names could not.
    const RDB_OBJECT* first = folder->find_object("Partition \"core\"");
    kcu_kis_add_preserved_assignmen_panel(m_framework, ns, "core");
    EXPECT_EQ(folder->size(), 1u);
    EXPECT_EQ(folder->find_object("Partition \"core\""), first);
    delete ns;
}

TEST_F(KcuKisReport, PartitionSummaryReplacesItsPanel) {
    add_core();
    kcu_kis_add_partition_summary_panel(m_framework);
    // The second call must leave one panel and not two.
    kcu_kis_add_partition_summary_panel(m_framework);
    EXPECT_EQ(names_in(results()), (std::vector<std::string>{app("Partition Summary")}));
    const ROWS rows = rows_of(results()->find_object(app("Partition Summary")));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][0], "Partition Name");
}

// ---- printers ----

TEST_F(KcuKisReport, PartitionPrintersWithFalsePutOnlyTheMessagesIntoTheParentFolder) {
    // Both printers have the same signature and must behave alike when given false.
    for (void (*printer)(bool) :
         {kcu_kis_print_korvane_syn_report, kcu_kis_print_korvane_precompiled_partition_syn_report}) {
        // Otherwise the messages written by the first printer would satisfy the check for the
        // second.
        main_folder()->remove_object_from_list(app("Messages"));
        RDB_FOLDER_OBJECT* before = results();
        printer(false);
        // The folder that was current is current again and has received nothing; the messages went
        // to the main folder of the flow report.
        EXPECT_EQ(results(), before);
        EXPECT_TRUE(results()->empty());
        EXPECT_NE(main_folder()->find_object(app("Messages")), nullptr);
    }
}

TEST_F(KcuKisReport, PartitionPrintersNeedAKnownBlockName) {
    TK_INTERNAL_ERROR_TRAP trap;
    // No partition has been chosen yet, so the name is empty and the check for that comes first.
    // Once a name is set, an unknown one fails in the lookup instead, with the name in the
    // message.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_kis_print_korvane_syn_report(true)), "!partition_name.empty()");
    m_facade->set_kis_current_partition("x");
    for (void (*printer)(bool) :
         {kcu_kis_print_korvane_syn_report, kcu_kis_print_korvane_precompiled_partition_syn_report})
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(printer(true)), "Couldn't find partition with block name \"x\".");
}

TEST_F(KcuKisReport, SynthesisReportOfAPartitionAddsItsPanelsInEntityNameMode) {
    add_core();
    give_registers();
    cfg_is_on("kcu_kis_test_switch", false);
    m_facade->set_kis_current_partition("core");
    // A part without element 252, since only then is there an Optimization Results folder to look
    // for.
    ASSERT_TRUE(DMGR_UTILITY::create_device(k_alm_part));
    // The printer must leave the name mode as it found it. The test runs it once with the mode on
    // and once with it off, because a printer that simply switched the mode off at its end would
    // pass the second check alone.
    hdb_set_simple_name_mode();
    kcu_kis_print_korvane_syn_report(true);
    EXPECT_TRUE(hdb_is_simple_name_mode());
    const std::vector<std::string> names = names_in(results());
    EXPECT_NE(std::find(names.begin(), names.end(), app("INI Access Statistics for Partition \"core\"")),
              names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), k_app + " Optimization Results"), names.end());
    // With true the panels go into the partition's own folder, and the main folder gets no
    // messages.
    EXPECT_EQ(main_folder()->find_object(app("Messages")), nullptr);

    hdb_reset_simple_name_mode();
    kcu_kis_print_korvane_syn_report(true);
    EXPECT_FALSE(hdb_is_simple_name_mode());
}

TEST_F(KcuKisReport, NoIniStatisticsInACustomerBuild) {
    add_core();
    cfg_is_on("kcu_kis_test_switch", false);
    m_facade->set_kis_current_partition("core");
    const std::string name = app("INI Access Statistics for Partition \"core\"");
    for (bool customer : {true, false}) {
        // Each round starts without the panel, so what is found was added by this round.
        results()->remove_object_from_list(name);
        gen_set_customer_build(customer);
        kcu_kis_print_korvane_syn_report(true);
        // The setting holds for the whole process, so it is reset before the check and not left to
        // a later step.
        gen_set_customer_build(false);
        EXPECT_EQ(results()->find_object(name) == nullptr, customer);
    }
}

TEST_F(KcuKisReport, PrecompiledPartitionReportFillsItsFolderAndTheParentsPreservedAssignments) {
    KHD_PARTITION* core = add_core();
    ACF_SECTION_TYPE_ENUM type = ACF_SECTION_TYPE_GLOBAL;
    // Set in the partition's own namespace and not in the flat one; this is what the preserved
    // assignments panel of "core" shows.
    ASSERT_TRUE(hdb_set_assignment(&core->get_hdb(), &type, static_cast<ACF_VARIABLE_TYPE_ENUM>(386),
                                   "core_top", ""));
    m_facade->set_kis_current_partition("core");
    RDB_FOLDER_OBJECT* before = results();
    kcu_kis_print_korvane_precompiled_partition_syn_report(true);
    // The printer works in two places: its panels go to the current folder, the preserved
    // assignments to the main folder of the flow report. Afterwards the current folder is the same
    // as before.
    EXPECT_EQ(results(), before);
    RDB_FOLDER_OBJECT* preserved = folder_in(main_folder(), "Preserved Assignments");
    ASSERT_NE(preserved, nullptr);
    EXPECT_EQ(names_in(preserved), (std::vector<std::string>{"Partition \"core\""}));
    EXPECT_EQ(folder_in(results(), "Preserved Assignments"), nullptr);
}

TEST_F(KcuKisReport, CommandLineGoesToTheFlowLogOnlyWhenThereIsOne) {
    // Reads the log afresh at each call. It must not be used once the log has been removed,
    // because the result of the lookup is used unchecked.
    const auto flow_log = [this]() {
        return static_cast<const RDB_TEXT_OBJECT*>(main_folder()->find_object("Flow Log"))->get_text();
    };
    // The first half depends on no command line being set; with one, the log would grow at once.
    ASSERT_EQ(kexe_get_command_line(), nullptr);
    const std::string before = flow_log();
    m_facade->set_kis_current_partition("root_partition");
    kcu_kis_print_korvane_precompiled_partition_syn_report(true);
    EXPECT_EQ(flow_log(), before);

    kexe_set_command_line("korvane_map syn");
    kcu_kis_print_korvane_precompiled_partition_syn_report(true);
    // The line is appended with its own line end, and the text already in the log stays in front.
    EXPECT_EQ(flow_log(), before + "korvane_map syn\n");

    // A flow report without a flow log is left as it is.
    main_folder()->remove_object_from_list("Flow Log");
    kcu_kis_append_command_line_to_flow_log(m_facade->get_current_rdb_flow_report(), "again");
    EXPECT_EQ(main_folder()->find_object("Flow Log"), nullptr);
}

TEST_F(KcuKisReport, MessagesNeedTheReportsAndTheirFolders) {
    TK_INTERNAL_ERROR_TRAP trap;
    RDB_FOLDER_OBJECT* saved = results();
    // Takes the current folder away, so that the check for it fails while the report itself still
    // exists.
    report()->set_current_folder(nullptr);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_kis_add_messages(m_framework, false)),
              "facade->get_current_rdb_report()->get_current_folder()");
    // Put back at once, since results() would otherwise return null from here on.
    report()->set_current_folder(saved);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_kis_append_command_line_to_flow_log(nullptr, "x")),
              "report != 0 && cmd_line != 0");
}

// Both can be called without changing the list of panels in the report folder.
TEST_F(KcuKisReport, UsageReportEntryPointsDoNothing) {
    const std::vector<std::string> before = names_in(results());
    kcu_collect_source_file_info_for_uc2(m_facade);
    kcu_collect_settings_for_uc2(m_facade, &flat());
    EXPECT_EQ(names_in(results()), before);
}

// ---- steps that reorder the folder ----

TEST_F(KcuKisReport, SourceFilesStepReordersTheFolderInEveryMode) {
    HDB_SECTION* section = flat().create_section(k_parameter_section, "");
    add_global(section, static_cast<ACF_VARIABLE_TYPE_ENUM>(386), "top_a");
    // Without is_top the step only reorders. With it, the settings folder and the source files
    // panel are added, and the default parameters as well unless quick is set.
    const struct {
        bool is_top;
        bool quick;
        bool parameters;
        bool source_files;
    } cases[] = {{false, false, false, false}, {true, true, false, true}, {true, false, true, true}};
    for (const auto& c : cases) {
        results()->clear();
        // Messages stands first and Summary last, so the checks on the two ends hold only if the
        // folder was really reordered.
        add_panels({app("Messages"), "Unnamed", app("Summary")});
        kcu_kis_add_source_files_read_panels(m_framework, c.is_top, c.quick);
        const std::vector<std::string> names = names_in(results());
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), app("Summary")) << c.is_top << c.quick;
        EXPECT_EQ(names.back(), app("Messages")) << c.is_top << c.quick;
        EXPECT_EQ(results()->find_object(app("Source Files Read")) != nullptr, c.source_files);
        const RDB_FOLDER_OBJECT* settings = folder_in(results(), "Settings");
        EXPECT_EQ(settings != nullptr, c.is_top);
        // The first operand guards the lookup: without is_top there is no settings folder to
        // search.
        EXPECT_EQ(settings != nullptr && settings->find_object(app("Default Parameter Settings")) != nullptr,
                  c.parameters);
    }
}

// Both panels exist before the step runs. The pointers must stay the same, which shows that the
// new tables were turned away and the old ones not replaced.
TEST_F(KcuKisReport, RefusedDefaultParametersAreFreed) {
    add_global(flat().create_section(k_parameter_section, ""), static_cast<ACF_VARIABLE_TYPE_ENUM>(386), "x");
    // The last argument asks for the folder to be created, as there is none yet.
    RDB_FOLDER_OBJECT* settings = rdb_get_folder_by_name(results(), "Settings", true);
    RDB_TABLE_OBJECT* held = rdb_create_table(app("Default Parameter Settings"));
    settings->add_object_to_list(held);
    RDB_TABLE_OBJECT* files = rdb_create_table(app("Source Files Read"));
    results()->add_object_to_list(files);
    kcu_kis_add_source_files_read_panels(m_framework, true, false);
    EXPECT_EQ(settings->find_object(app("Default Parameter Settings")), held);
    EXPECT_EQ(settings->size(), 1u);
    EXPECT_EQ(results()->find_object(app("Source Files Read")), files);
}

TEST_F(KcuKisReport, QuickElaborationPrintsTheSameForTrueAndFalse) {
    std::vector<std::vector<std::string>> printed;
    for (bool flag : {true, false}) {
        // Both rounds must start alike, or panels left from the first would hide or cause a
        // difference.
        results()->clear();
        main_folder()->remove_object_from_list(app("Messages"));
        kcu_kis_print_quick_elaboration_report(flag);
        printed.push_back(names_in(results()));
    }
    EXPECT_EQ(printed[0], printed[1]);
    // Comparing the two rounds alone would also succeed if both had printed nothing, so the list
    // itself is checked too.
    EXPECT_EQ(printed[0], (std::vector<std::string>{"Settings", app("Source Files Read"), app("Messages")}));
}

TEST_F(KcuKisReport, FinalReportWithFalseStillReordersAndWritesTheFiles) {
    // Added in the wrong order on purpose: Summary has to move in front of INI Usage, and the
    // messages that the printer adds have to end up last.
    add_panels({app("INI Usage"), app("Summary")});
    kcu_kis_print_korvane_syn_final_report(false);
    EXPECT_EQ(names_in(results()),
              (std::vector<std::string>{app("Summary"), app("INI Usage"), app("Messages")}));
    // The files are named after the revision "syn" and written to the working directory, which
    // SetUp made m_dir.
    EXPECT_TRUE(std::filesystem::exists(m_dir / "syn.map.rpt"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "syn.flow.rpt"));
}

TEST_F(KcuKisReport, AnalysisAndElaborationReportWithItsPanels) {
    cfg_is_on("kcu_kis_test_switch", false);
    // The flag decides only about the design units panel; summary, messages and INI statistics are
    // expected in both rounds.
    for (bool flag : {false, true}) {
        results()->clear();
        kcu_kis_print_analysis_and_elaboration_report(flag);
        const std::vector<std::string> names = names_in(results());
        const bool has_units = std::find(names.begin(), names.end(), "Design Units") != names.end();
        EXPECT_EQ(has_units, flag);
        EXPECT_EQ(names.front(), app("Summary"));
        EXPECT_EQ(names.back(), app("Messages"));
        EXPECT_NE(std::find(names.begin(), names.end(), app("INI Access Statistics ")), names.end());
    }
}

}  // namespace kcu_kis_utility_test
