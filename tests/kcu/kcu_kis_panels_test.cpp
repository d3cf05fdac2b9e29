/*
 * Checks the report panels of the synthesis step: the reading order of a folder, the two hierarchy
 * tables, the design units text and the table of source files. A test first puts instances, design
 * units or source files into the namespace of a REPORT_PROJECT, then calls one builder and
 * compares the whole result, since a builder shows what the namespace holds at the time of the
 * call. Tables are compared as rows of strings, with the heads, where a builder writes them, as
 * row 0. Debug lines, INI switches, the working directory and the settings manager's lock live
 * outside the fixtures, so tests that depend on them set or clear them first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kcu_kis_utility_sys.h"
#include "kcu_report_project.h"
#include "kcu_table_rows.h"
#include "kcu_test_project.h"
#include "store_hdb.h"
#include "store_rdb.h"
#include "testkit.h"

namespace kcu_kis_panels_test {

using kcu_report_project::add_panels;
using kcu_report_project::names_in;
using kcu_report_project::REPORT_PROJECT;
using kcu_table_rows::ROWS;
using NAMES = std::vector<std::string>;

// ---- panel order ----

TEST(KcuKisReorder, FoldersInReadingOrder) {
    // The panels are added in the order of the second member; the third is the complete order
    // expected afterwards.
    struct CASE {
        const char* folder;
        NAMES panels;
        NAMES expected;
    };
    // Summary and Messages are recognised by the folder's own name in front: in "Fitter", "Fitter
    // Summary" moves from last to first and "Fitter Messages" from second to last. A name without
    // a slot, such as "Other", lands between the leading and the trailing group.
    const CASE cases[] = {
        // Partition panels after the multiplexer statistics, sorted; the root partition's in its slot.
        {"analysis & synthesis",
         {"analysis & synthesis Messages", "Partition b", "Other", "Multiplexer Statistics",
          "Partition \"root_partition\"", "Partition a", "Register Statistics", "LPM Parameter Settings",
          "Partition Dependent Files", "analysis & synthesis Summary"},
         {"analysis & synthesis Summary", "Partition \"root_partition\"", "Partition Dependent Files",
          "Register Statistics", "Multiplexer Statistics", "Partition a", "Partition b",
          "LPM Parameter Settings", "Other", "analysis & synthesis Messages"}},
        // Elsewhere further partition panels stay among the others, in place.
        {"Fitter",
         {"Partition b", "Fitter Messages", "Partition a", "Fitter Summary"},
         {"Fitter Summary", "Partition b", "Partition a", "Fitter Messages"}},
        // Leading and trailing entries by the folder's own name; the summary leads though added last.
        {"F",
         {"F Messages", "F INI Access Statistics", "F INI Usage", "F Equations", "Estimated Delay Histogram",
          "Other", "F Netlist Optimizations", "TVL Migration Guide", "Settings", "F Source Files Read",
          "F Partition Summary", "Parallel Compilation", "F Summary"},
         {"F Summary", "Settings", "Parallel Compilation", "F Source Files Read", "F Partition Summary",
          "F Netlist Optimizations", "TVL Migration Guide", "Other", "Estimated Delay Histogram",
          "F Equations", "F INI Usage", "F INI Access Statistics", "F Messages"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.folder);
        RDB_FOLDER_OBJECT folder(c.folder);
        add_panels(folder, c.panels);
        kcu_kis_reorder_report_panels(&folder);
        // The full lists are compared, so a panel that got lost or doubled fails here just as a
        // misplaced one does.
        EXPECT_EQ(names_in(folder), c.expected);
    }
}

TEST(KcuKisReorder, SubFoldersFirstExceptTheTwoThatKeepTheirOrder) {
    RDB_FOLDER_OBJECT folder("Analysis & Synthesis");
    const NAMES unordered = {"x Messages", "x Summary"};
    // Each sub-folder holds its Messages before its Summary, the reverse of the reading order. A
    // folder that was skipped therefore still shows Messages first, and one that was reordered
    // shows Summary first.
    auto* assignments = new RDB_FOLDER_OBJECT("source ASSIGNMENTS");
    add_panels(*assignments, {"source ASSIGNMENTS Messages", "source ASSIGNMENTS Summary"});
    auto* parameters = new RDB_FOLDER_OBJECT("PARAMETER SETTINGS BY ENTITY INSTANCE");
    add_panels(*parameters, {"PARAMETER SETTINGS BY ENTITY INSTANCE Messages",
                             "PARAMETER SETTINGS BY ENTITY INSTANCE Summary"});
    auto* inner = new RDB_FOLDER_OBJECT("Inner");
    add_panels(*inner, {"Inner Messages", "Inner Summary"});
    folder.add_object_to_list(assignments);
    folder.add_object_to_list(parameters);
    folder.add_object_to_list(inner);
    // The check below expects the exact list of lines tagged KCU, so lines logged earlier have to
    // go.
    msg_clear_debug_lines();

    kcu_kis_reorder_report_panels(&folder);

    EXPECT_EQ(names_in(*assignments), (NAMES{"source ASSIGNMENTS Messages", "source ASSIGNMENTS Summary"}));
    EXPECT_EQ(names_in(*parameters), (NAMES{"PARAMETER SETTINGS BY ENTITY INSTANCE Messages",
                                            "PARAMETER SETTINGS BY ENTITY INSTANCE Summary"}));
    EXPECT_EQ(names_in(*inner), (NAMES{"Inner Summary", "Inner Messages"}));
    // Children before parents, each once.
    NAMES reordered;
    // The two folders that keep their order must not log a line either, so only "Inner" and the
    // outer folder may appear, the inner one first.
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "KCU")
            reordered.push_back(line.text);
    EXPECT_EQ(reordered,
              (NAMES{"Report folder to reorder: Inner", "Report folder to reorder: Analysis & Synthesis"}));
}

// An empty folder takes the same path as a full one: it logs its single line at level 2 and stays
// empty. A null folder stops at the check whose condition text is expected here.
TEST(KcuKisReorder, EmptyFolderIsStillReorderedAndNullIsAnInternalError) {
    RDB_FOLDER_OBJECT folder("Empty");
    msg_clear_debug_lines();
    kcu_kis_reorder_report_panels(&folder);
    EXPECT_TRUE(folder.empty());
    // Must hold before the next lines read element 0.
    ASSERT_EQ(msg_debug_lines().size(), 1u);
    EXPECT_EQ(msg_debug_lines()[0].text, "Report folder to reorder: Empty");
    EXPECT_EQ(msg_debug_lines()[0].level, 2);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_kis_reorder_report_panels(nullptr)), "results_folder != NULL");
}

// ---- hierarchy tables ----

// A report project whose facade is bound to the project's namespace (its root "top" of entity "top"
// in library "top").
class KcuKisHierarchy : public ::testing::Test {
  protected:
    // The folder has to be prepared before a builder runs, because panel() looks for the result in
    // the executable's folder.
    void SetUp() override {
        m_ns = m_project.project().cap();
        kcu_prep_report_folder(&m_project.framework());
    }

    // The library comes last here so that it can be left out; an instance without one shows "N/A"
    // in the library column.
    HDB_INSTANCE_NAME* add(const std::string& name, const std::string& entity, HDB_INSTANCE_NAME* parent,
                           const std::string& library = "") {
        return m_ns->create_instance_name(name, entity, library, parent);
    }
    // Titles of the two hierarchy tables carry the executable's name, so "All Pins" is looked up
    // as "Fitter All Pins". The design units panel has no such prefix and is fetched from the
    // folder directly.
    const RDB_OBJECT* panel(const std::string& title) {
        return m_project.exe_folder()->find_object("Fitter " + title);
    }

    REPORT_PROJECT m_project;
    // Belongs to the project; set in SetUp and not freed here.
    HDB_NAMESPACE* m_ns = nullptr;
};

// With nothing below the root, both builders give the same two rows, the heads and the root. The
// root's node name and full path are both "|", and its file and location columns stay empty
// because no design unit or location was set.
TEST_F(KcuKisHierarchy, RootAloneIsOneRowUnderTheHeads) {
    kcu_kis_create_entity_instances_panel(&m_project.framework());
    kcu_kis_create_all_pins_panel(&m_project.framework());
    for (const char* title : {"Entity Instances", "All Pins"}) {
        SCOPED_TRACE(title);
        const RDB_OBJECT* table = panel(title);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(kcu_table_rows::rows_of(table),
                  (ROWS{{RDB_COMPILATION_HIERARCHY_NODE, RDB_FULL_HIERARCHY_NAME, RDB_ENTITY_NAME,
                         RDB_LIBRARY_NAME, RDB_SYNTH_FILE_NAME, "Hierarchy Up File", "SLD Tappable"},
                        {"|", "|", "top", "top", "", "", "No"}}));
        // Hidden is the default; for the entity instances a switch changes it, as a later test
        // shows.
        EXPECT_FALSE(table->is_visible());
        EXPECT_EQ(table->get_creator_module(), m_project.framework().get_dbg_name());
    }
}

// Instances are added as b, a, a, while the rows must come as a, a, b with x directly under b.
// That tells sorting by name from order of creation, and depth first from level by level.
TEST_F(KcuKisHierarchy, ChildrenByUnitNameDepthFirstWithEntityFileAndLocation) {
    HDB_SOURCE_FILE* file = m_ns->create_source_file("rtl/b.v", 5, "/p", "work", "", 0);
    // The unit has both a file and a location: the file name fills the file column, and
    // "rtl/b.v:4" is attached to the entity cell.
    m_ns->create_design_unit("eb", "work", "Verilog HDL Module", 3, "rtl/b.v:4", file);
    // This unit has neither file nor location, so its instances get an empty file column and a
    // plain entity cell.
    m_ns->create_design_unit("ea", "", "VHDL Entity", 1, "", nullptr);
    HDB_INSTANCE_NAME* root = m_ns->get_root();
    HDB_INSTANCE_NAME* b = add("b", "eb", root, "work");
    b->set_source_location("top.v:12");
    b->add_flag(HDB_INSTANCE_NAME_FLAG::SLD_TAPPABLE);
    add("x", "ea", b);
    HDB_INSTANCE_NAME* a1 = add("a", "ea", root);
    // No design unit is named "missing". Its row leaves the location column empty although the
    // instance has "top.v:20", whereas the other "a", whose entity exists, shows "top.v:8".
    add("a", "missing", root)->set_source_location("top.v:20");
    a1->set_source_location("top.v:8");
    // The kind makes this instance a pin: it is left out of the entity table and is the one row
    // besides the root in the pins table.
    HDB_INSTANCE_NAME* pin = add("clk", "pin", root);
    pin->set_name_kind(HDB_INSTANCE_NAME::HDB_INCLUDE_INPUT_PINS);
    RDB_TABLE_OBJECT table("t");

    // Called directly on a bare table, so there are no heads and the root is row 0. The indent
    // grows by one blank per level: "|" for the root, two blanks before "|a|", three before "|x|".
    kcu_kis_add_entity_instance_rows(m_ns, root, &table);

    EXPECT_EQ(kcu_table_rows::rows_of(&table),
              (ROWS{{"|", "|", "top", "top", "", "", "No"},
                    // equal unit names keep their order; an entity not found has empty file columns
                    {"  |a|", "|a", "ea", "N/A", "", "top.v:8", "No"},
                    {"  |a|", "|a", "missing", "N/A", "", "", "No"},
                    {"  |b|", "|b", "eb", "work", "rtl/b.v", "top.v:12", "Yes"},
                    {"   |x|", "|b|x", "ea", "N/A", "", "", "No"}}));
    // Row 3 is b, after the root and the two rows named a.
    const RDB_TABLE_ROW& b_row = table.get_row(3);
    const auto* entity_cell = dynamic_cast<const RDB_TABLE_LOCATION_SCHEMA_ELEMENT*>(b_row[2]);
    ASSERT_NE(entity_cell, nullptr);
    EXPECT_EQ(entity_cell->get_location(), "rtl/b.v:4");
    EXPECT_EQ(dynamic_cast<const RDB_TABLE_LOCATION_SCHEMA_ELEMENT*>(table.get_row(1)[2]), nullptr)
        << "an entity without location is a plain cell";
    // The cell shows only the indented "  |b|" but carries the full path "|b".
    const auto* node_cell = dynamic_cast<const RDB_TABLE_INAME_ELEMENT*>(b_row[0]);
    ASSERT_NE(node_cell, nullptr);
    EXPECT_EQ(node_cell->get_hierarchy_path(), "|b");

    RDB_TABLE_OBJECT pins("p");
    kcu_kis_add_all_pins_rows(m_ns, root, &pins);
    EXPECT_EQ(kcu_table_rows::rows_of(&pins), (ROWS{{"|", "|", "top", "top", "", "", "No"},
                                                    {"  |clk|", "|clk", "pin", "N/A", "", "", "No"}}));
}

// With the naming switch on, the node column shows the path name given to the instance, "b~inst",
// instead of its plain name "b". The root has no such name and still shows "|".
TEST_F(KcuKisHierarchy, EntityInstanceNamingShowsPathsAndTheShowSwitchMakesVisible) {
    add("b", "eb", m_ns->get_root())->set_hpath_name(HDB_HPATH_FORMAT_0, "b~inst");
    // Both switches have to be on before the builder is called.
    TK_INI_SCOPE ini{{"khd_use_entity_inst_naming_in_reports", "on"},
                     {"kcu_kis_show_entity_instances_panel", "on"}};
    kcu_kis_create_entity_instances_panel(&m_project.framework());
    const RDB_OBJECT* table = panel("Entity Instances");
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->is_visible());
    const ROWS rows = kcu_table_rows::rows_of(table);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][0], "|") << "the top instance shows its full name";
    EXPECT_EQ(rows[1][1], "|");
    EXPECT_EQ(rows[2][0], "  |b~inst|");
}

TEST_F(KcuKisHierarchy, FailuresAreInternalErrors) {
    // An instance with an empty entity name cannot be given a row; the builder stops with an
    // internal error instead of writing a blank cell.
    add("c", "", m_ns->get_root());
    RDB_TABLE_OBJECT table("t");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_kis_add_entity_instance_rows(m_ns, m_ns->get_root(), &table)),
              "component_name != nullptr");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_kis_create_all_pins_panel(nullptr)),
              "framework != nullptr && framework->get_facade() != nullptr");
}

TEST_F(KcuKisHierarchy, APanelTheFolderRefusesIsFreed) {
    // A panel of the same name is there already: the new one is refused (and must not leak).
    m_project.exe_folder()->add_object_to_list(rdb_create_table("Fitter Entity Instances"));
    // The text "old" marks the panel that was there first, so the last check can tell it from a
    // new one.
    m_project.exe_folder()->add_object_to_list(new RDB_TEXT_OBJECT("Design Units", "old"));
    kcu_kis_create_entity_instances_panel(&m_project.framework());
    kcu_kis_add_design_units_panel(&m_project.framework());
    // The table put there by hand has no rows, whereas a built one has at least the heads and the
    // root. Zero rows therefore prove that the first table stayed.
    EXPECT_EQ(kcu_table_rows::rows_of(panel("Entity Instances")).size(), 0u);
    EXPECT_EQ(
        dynamic_cast<const RDB_TEXT_OBJECT*>(m_project.exe_folder()->find_object("Design Units"))->get_text(),
        "old");
}

TEST_F(KcuKisHierarchy, DesignUnitsPanelIsIndentedJsonAndHiddenUnlessSwitchedOn) {
    m_ns->create_design_unit("top", "work", "Verilog HDL Module", 3, "", nullptr);
    kcu_kis_add_design_units_panel(&m_project.framework());
    const auto* text =
        dynamic_cast<const RDB_TEXT_OBJECT*>(m_project.exe_folder()->find_object("Design Units"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->is_json());
    EXPECT_FALSE(text->is_visible());
    // The unit was created without file and location, and the expected text has no keys for them.
    // The number 3 passed at creation comes back as "type_enum".
    EXPECT_EQ(text->get_text(),
              "[\n    {\n        \"entity\": \"top\",\n        \"library\": \"work\",\n"
              "        \"type\": \"Verilog HDL Module\",\n        \"type_enum\": 3\n    }\n]");
    EXPECT_FALSE(std::filesystem::exists("entity_units.json")) << "no dump unless switched on";

    // The folder refuses a second panel of the same name, so the hidden one must go before the
    // switched-on run can add its own.
    m_project.exe_folder()->clear();
    TK_INI_SCOPE ini{{"kcu_kis_show_design_units", "on"}};
    kcu_kis_add_design_units_panel(&m_project.framework());
    EXPECT_TRUE(m_project.exe_folder()->find_object("Design Units")->is_visible());
}

// ---- Source Files Read ----

class KcuKisSourceFiles : public ::testing::Test {
  protected:
    // Two SDC files are named in the settings by default. Each gets a row of its own after the
    // source files unless the namespace already has a source file of that name, so a project
    // without source files gives three rows: heads, c.sdc and d.sdc.
    explicit KcuKisSourceFiles(const std::string& settings = kcu_test_project::global_line("SDC_ENTITY_FILE",
                                                                                           "c.sdc") +
                                                             kcu_test_project::global_line("SDC_ENTITY_FILE",
                                                                                           "d.sdc"))
        : m_project(settings) {}
    HDB_NAMESPACE& cap() { return *m_project.project().cap(); }
    // The builder returns the table without putting it into a folder, so the caller owns it.
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> build() {
        return std::unique_ptr<RDB_TCL_TABLE_OBJECT>(kcu_kis_create_source_files_read_panel(
            m_project.facade(), "Analysis & Synthesis Source Files Read"));
    }

    REPORT_PROJECT m_project;
};

TEST_F(KcuKisSourceFiles, FileKindTexts) {
    struct CASE {
        // Numbers of the flags set on the source file record.
        std::vector<int> flags;
        // Leaving the type unset differs from setting it to 0: with 0 the type is taken from the
        // file name, so "u.v" becomes a Verilog HDL File, while "ip.v", left unset, gets no
        // language.
        int fio_type;  // -1: the record's type
        int type;
        const char* name;
        std::string kind;
    };
    const std::string user = std::string(RDB_SYNTH_FILE_TYPE_USER) + " ";
    const std::string autofound = std::string(RDB_SYNTH_FILE_TYPE_AUTOFOUND) + " ";
    const std::string megafn = std::string(RDB_SYNTH_FILE_TYPE_MEGAFN) + " ";
    const std::string autogen = std::string(RDB_SYNTH_FILE_TYPE_AUTOGEN) + " ";
    const CASE cases[] = {
        {{}, -1, 0, "plain.txt", std::string(RDB_SYNTH_FILE_TYPE_OTHER) + " "},
        {{5, 9, 8}, -1, 0, "m.v", std::string(RDB_SYNTH_FILE_TYPE_ENCRYPTED) + " " + megafn},
        {{13}, -1, 0, "ip.v", std::string(RDB_SYNTH_FILE_TYPE_MERVANIP) + " File "},
        {{9, 16}, -1, 0, "w.v", user + RDB_SYNTH_FILE_TYPE_WIZGEN + " File "},
        {{9}, 0, 0, "u.v", user + "Verilog HDL File "},  // type from the name
        {{3}, 0, 0, "u.xyz", autofound + RDB_SYNTH_FILE_TYPE_UNSPECIFIED + " File "},
        {{3}, 47, 47, "k.sdc", autofound + "Synopsys Design Constraints File "},
        {{9}, 46, 46, "s.tcl", user + "File "},  // a type without description in the table
        {{12}, -1, 13, "h.hex", autogen + "File "},
        {{12, 9}, 5, 5, "g.v", autogen + megafn},
    };
    for (const CASE& c : cases) {
        HDB_SOURCE_FILE* file = cap().create_source_file(c.name, c.type, "", "", "", 0);
        for (int flag : c.flags)
            file->set_flag(flag);
        if (c.fio_type >= 0)
            file->set_fio_user_type(c.fio_type);
    }
    const std::unique_ptr<RDB_TCL_TABLE_OBJECT> table = build();
    const ROWS rows = kcu_table_rows::rows_of(table.get());
    // Ten cases give 13 rows. The rows keep the order of creation, so case i is found in row i +
    // 1.
    ASSERT_EQ(rows.size(), std::size(cases) + 3);  // heads, the cases, the two settings SDC files
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(rows[i + 1][1], cases[i].kind);
    }
}

TEST_F(KcuKisSourceFiles, RowsTemplateAndSettingsSdcFilesListedOnce) {
    HDB_SOURCE_FILE* v = cap().create_source_file("rtl/top.v", 5, "/p", "work", "", 0);
    v->set_md5_digest("0123abcd");
    // Files of type 149 and of type 153 get no row, as the expected table shows.
    cap().create_source_file("x.qxp", 149, "", "", "", 0);
    cap().create_source_file("y.bin", 153, "", "", "", 0);
    // Also named in the settings, but listed once, through its source file record: hence the path
    // "/p/c.sdc" and the trailing blank in its kind, which the row of d.sdc, coming from the
    // settings alone, does not have.
    cap().create_source_file("c.sdc", 47, "/p", "", "", 0)->set_flag(9);
    // The digest expected below is that of exactly these bytes, so a change of the text needs a
    // new digest. The temporary stream closes at the end of the statement, which puts the file on
    // disk before the table is built.
    std::ofstream(m_project.dir() / "d.sdc") << "create_clock -period 10 clk\n";
    // The setting names d.sdc without a directory, so it is found only from the project's
    // directory.
    std::filesystem::current_path(m_project.dir());

    const std::unique_ptr<RDB_TCL_TABLE_OBJECT> table = build();

    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_name(), "Analysis & Synthesis Source Files Read");
    EXPECT_EQ(table->get_type(), RDB_TCL_TABLE_TYPE);
    EXPECT_EQ(table->get_options() & 1u, 1u);
    EXPECT_EQ(
        kcu_table_rows::rows_of(table.get()),
        (ROWS{{RDB_SYNTH_USER_FILE_NAME, RDB_SYNTH_FILE_TYPE, RDB_SYNTH_ABSOLUTE_FILE_NAME, "Library", "MD5"},
              {"rtl/top.v", std::string(RDB_SYNTH_FILE_TYPE_OTHER) + " ", "/p/rtl/top.v", "work", "0123abcd"},
              {"c.sdc", std::string(RDB_SYNTH_FILE_TYPE_USER) + " Synopsys Design Constraints File ",
               "/p/c.sdc", "", ""},
              {"d.sdc", "User Synopsys Design Constraints File", "d.sdc", "",
               "e14b50766ba58d6143574bfe5654e899"}}));
    ASSERT_EQ(table->get_cmd_templates().size(), 1u);
    const RDB_TCL_TABLE_CMD_TEMPLATE& action = *table->get_cmd_templates()[0];
    EXPECT_EQ(action.label, "Open Source File");
    EXPECT_EQ(action.tool_tip, "Open Source File");
    EXPECT_EQ(action.status_text, "Open Source File");
    // Counted from zero, column 2 is the absolute file name, so moving the table's columns would
    // make the action open the wrong text.
    EXPECT_EQ(action.command, "kui_open_editor \"Text Editor\" -path \"%COL_2%\"");
    EXPECT_EQ(action.first, -1);
    EXPECT_EQ(action.second, -1);
    EXPECT_FALSE(ACF_MANAGER::get_acf_manager()->is_read_locked()) << "the lock it took is released";
}

// A lock held by the caller must survive the build, while the test above expects a lock taken by
// the builder itself to be released. The builder must therefore release only what it took.
TEST_F(KcuKisSourceFiles, AHeldLockIsKeptAndAMissingFileHasNoDigest) {
    ACF_MANAGER* manager = ACF_MANAGER::get_acf_manager();
    ASSERT_TRUE(manager->read_lock(true));
    const std::unique_ptr<RDB_TCL_TABLE_OBJECT> table = build();
    EXPECT_TRUE(manager->is_read_locked());
    manager->read_unlock();
    const ROWS rows = kcu_table_rows::rows_of(table.get());
    ASSERT_EQ(rows.size(), 3u);
    // No c.sdc was written, so the row is still there but its digest is empty.
    EXPECT_EQ(rows[1],
              (std::vector<std::string>{"c.sdc", "User Synopsys Design Constraints File", "c.sdc", "", ""}));
}

}  // namespace kcu_kis_panels_test
