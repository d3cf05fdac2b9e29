/*
 * Exercises the pieces a report is made of: the registry that holds reports, the folder tree,
 * tables with their rows and cells, and memory objects. Reports are looked up by a name plus
 * either a report type or a string. Folders own their children and set their parent, which the
 * tests make visible by counting destructions and by holding refused objects in a unique_ptr. The
 * cell tests also compare addresses to see that freed blocks are reused, so the order of frees and
 * allocations in them matters.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core_mem.h"
#include "store_rdb.h"

namespace store_rdb_test {

// Keeps list order and repeated names, so one vector comparison checks both the contents and the
// order of a folder.
std::vector<std::string> child_names(const RDB_FOLDER_OBJECT& folder) {
    std::vector<std::string> names;
    for (const RDB_OBJECT* object : folder)
        names.push_back(object->get_name());
    return names;
}

// Counts destructions so that ownership can be seen.
class COUNTED_OBJECT : public RDB_OBJECT {
  public:
    COUNTED_OBJECT(const std::string& name, int* deaths) : RDB_OBJECT(name), m_deaths(deaths) {}
    ~COUNTED_OBJECT() override { ++*m_deaths; }

  private:
    // Not owned. The destructor writes through it, so the counter must be declared before whatever
    // holds the object.
    int* m_deaths;
};

TEST(RdbReports, AreFoundOnlyOnceRegisteredAndFreedByKey) {
    // The registry outlives a single test, so anything registered earlier in the process is
    // dropped first.
    RDB_REPORT::free_all_reports();
    const RDB_REPORT_TYPE flow(1);
    EXPECT_EQ(RDB_REPORT::get_report("top", flow), nullptr);

    auto* report = new RDB_REPORT("top");
    ASSERT_NE(report->get_main_folder(), nullptr);
    EXPECT_EQ(report->get_current_folder(), report->get_main_folder());
    RDB_REPORT::add_report("top", flow, report);
    EXPECT_EQ(RDB_REPORT::get_report("top", flow), report);
    // Three near misses, one for each part of the key: a second type argument, the case of the
    // name, and a string in place of the type.
    EXPECT_EQ(RDB_REPORT::get_report("top", RDB_REPORT_TYPE(1, 5)), nullptr);
    EXPECT_EQ(RDB_REPORT::get_report("Top", flow), nullptr);
    EXPECT_EQ(RDB_REPORT::get_report("top", std::string("fit")), nullptr);

    // The report's own name is "top.fit", but it is found under "top" and "fit", so the key comes
    // from the arguments of add_report.
    auto* linked = new RDB_REPORT("top.fit");
    RDB_REPORT::add_report("top", std::string("fit"), linked);
    EXPECT_EQ(RDB_REPORT::get_report("top", std::string("fit")), linked);

    RDB_REPORT::free_report("top", flow);
    EXPECT_EQ(RDB_REPORT::get_report("top", flow), nullptr);
    // Both reports share the name "top", and freeing the one held by type must leave the one held
    // by string.
    EXPECT_EQ(RDB_REPORT::get_report("top", std::string("fit")), linked);
    RDB_REPORT::free_all_reports();
    EXPECT_EQ(RDB_REPORT::get_report("top", std::string("fit")), nullptr);
}

TEST(RdbReports, MainFolderReplacementMovesTheCurrentFolderAndWritesAreCounted) {
    RDB_REPORT report("rev");
    RDB_FOLDER_OBJECT* exe = rdb_get_folder_by_name(report.get_main_folder(), "Fitter", true);
    report.set_current_folder(exe);
    EXPECT_EQ(report.get_current_folder(), exe);
    auto* main = new RDB_FOLDER_OBJECT("main");
    main->add_object_to_list(rdb_create_summary_object("Flow Summary"));
    report.add_main_folder(main);
    // The current folder was "Fitter" in the old tree, so replacing the main folder has to move it
    // to the new one.
    EXPECT_EQ(report.get_current_folder(), main);
    ASSERT_NE(report.find_flow_summary(), nullptr);

    // The count belongs to the process, so the test compares with the value before the call and
    // not with a fixed number.
    const int before = RDB_REPORT::get_write_all_reports_count();
    EXPECT_TRUE(RDB_REPORT::write_all_reports("fit"));
    EXPECT_EQ(RDB_REPORT::get_write_all_reports_count(), before + 1);
    EXPECT_EQ(RDB_REPORT::get_last_write_all_reports_name(), "fit");
    // One name and type must give one mutex every time. Two callers handed different mutexes for
    // the same report would not shut each other out.
    EXPECT_EQ(RDB_REPORT::get_interprocess_mutex("rev", RDB_REPORT_TYPE(1)),
              RDB_REPORT::get_interprocess_mutex("rev", RDB_REPORT_TYPE(1)));
    EXPECT_NE(RDB_REPORT::get_interprocess_mutex("rev", RDB_REPORT_TYPE(1)),
              RDB_REPORT::get_interprocess_mutex("other", RDB_REPORT_TYPE(1)));
}

TEST(RdbFolders, FindByExactNameAndByPath) {
    RDB_FOLDER_OBJECT root("root");
    RDB_FOLDER_OBJECT* fitter = rdb_get_folder_by_name(&root, "Fitter", true);
    RDB_FOLDER_OBJECT* place = rdb_get_folder_by_name(fitter, "Place Stage", true);
    place->add_object_to_list(rdb_create_table("Parallel Compilation"));
    fitter->add_object_to_list(rdb_create_table("Summary"));

    EXPECT_EQ(root.find_object("Fitter"), fitter);
    EXPECT_EQ(root.find_object("fitter"), nullptr);
    EXPECT_EQ(fitter->get_parent(), &root);
    // Each "||" goes one folder down, and the last name may be any kind of object.
    RDB_OBJECT* table = root.find_object_by_path("Fitter||Place Stage||Parallel Compilation");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_type(), RDB_TABLE_TYPE);
    EXPECT_EQ(table->get_parent(), place);
    EXPECT_EQ(root.find_object_by_path("Fitter"), fitter);

    // The paths fail in different ways: an unknown last name, an unknown folder, a step down
    // through a table, a single bar that does not separate, an empty path, and a trailing
    // separator with no name after it.
    const char* missing[] = {
        "Fitter||Nothing", "Nothing||Place Stage", "Fitter||Summary||x", "Fitter|Place Stage", "",
        "Fitter||"};
    for (const char* path : missing)
        EXPECT_EQ(root.find_object_by_path(path), nullptr) << path;

    EXPECT_TRUE(rdb_object_exists_in_folder(fitter, "Summary"));
    EXPECT_FALSE(rdb_object_exists_in_folder(nullptr, "Summary"));
    // An existing child that is not a folder is not given as one, nor replaced.
    EXPECT_EQ(rdb_get_folder_by_name(fitter, "Summary", true), nullptr);
    EXPECT_EQ(rdb_get_folder_by_name(fitter, "Route Stage", false), nullptr);
    // Still just "Place Stage" and "Summary", so neither of the two failed lookups added a folder.
    EXPECT_EQ(fitter->size(), 2u);
    EXPECT_EQ(rdb_get_folder_by_name(fitter, "Place Stage", false), place);
}

TEST(RdbFolders, OwnTheirChildrenAddingAtEitherEndAndDeletingOnRemoveAndClear) {
    // The count runs to 1 when "b" is removed, 2 when "a" is deleted by hand, 3 when the folder
    // dies with "c", and 5 when clear deletes "p" and "q".
    int deaths = 0;
    {
        RDB_FOLDER_OBJECT folder("f");
        folder.add_object_to_list(new COUNTED_OBJECT("b", &deaths));
        folder.add_object_to_list_top(new COUNTED_OBJECT("a", &deaths));
        folder.add_object_to_list(new COUNTED_OBJECT("c", &deaths));
        // A null child is ignored, as the three names below show.
        folder.add_object_to_list(nullptr);
        EXPECT_EQ(child_names(folder), (std::vector<std::string>{"a", "b", "c"}));

        EXPECT_TRUE(folder.remove_object_from_list("b"));
        EXPECT_EQ(deaths, 1);
        EXPECT_FALSE(folder.remove_object_from_list("b"));
        int outsider_deaths = 0;
        COUNTED_OBJECT outsider("x", &outsider_deaths);
        // Removing by pointer must leave an object that is not a child alone. This one lives on
        // the stack, so deleting it would be an error in itself.
        EXPECT_FALSE(folder.remove_object_from_list(&outsider));
        EXPECT_EQ(outsider_deaths, 0);
        EXPECT_EQ(deaths, 1);

        // Taken out in order, handed back; only those put back die with the folder.
        RDB_FOLDER_OBJECT::OBJECTS taken = folder.clear_and_transfer();
        ASSERT_EQ(taken.size(), 2u);
        EXPECT_TRUE(folder.empty());
        EXPECT_EQ(taken[0]->get_name(), "a");
        // Transferred objects lose their parent, and from here the caller has to delete them or
        // hand them back.
        EXPECT_EQ(taken[0]->get_parent(), nullptr);
        delete taken[0];
        // Putting "c" back returns its ownership to the folder, which deletes it at the end of the
        // block.
        folder.push_back(taken[1]);
        EXPECT_EQ(deaths, 2);
        EXPECT_EQ(child_names(folder), (std::vector<std::string>{"c"}));
    }
    EXPECT_EQ(deaths, 3);
    RDB_FOLDER_OBJECT folder("g");
    folder.add_object_to_list(new COUNTED_OBJECT("p", &deaths));
    folder.add_object_to_list(new COUNTED_OBJECT("q", &deaths));
    folder.clear();
    EXPECT_EQ(deaths, 5);
}

TEST(RdbFolders, CheckAndAddRefusesNullAndDuplicateNames) {
    RDB_FOLDER_OBJECT folder("f");
    RDB_TABLE_OBJECT* first = rdb_create_table("Summary");
    EXPECT_TRUE(rdb_check_and_add_object_to_folder(&folder, first));
    // A refused object stays with the caller, hence the unique_ptr. The accepted one above is a
    // raw pointer because the folder now owns it, and a second owner would delete it twice.
    std::unique_ptr<RDB_TABLE_OBJECT> second(rdb_create_table("Summary"));
    EXPECT_FALSE(rdb_check_and_add_object_to_folder(&folder, second.get()));
    EXPECT_EQ(second->get_parent(), nullptr);
    EXPECT_FALSE(rdb_check_and_add_object_to_folder(&folder, nullptr));
    EXPECT_FALSE(rdb_check_and_add_object_to_folder(nullptr, second.get()));
    EXPECT_EQ(folder.size(), 1u);
    EXPECT_EQ(folder.find_object("Summary"), first);
    // A unique table is refused where the name is taken.
    EXPECT_EQ(rdb_create_unique_table(&folder, "Summary"), nullptr);
    // Held in a unique_ptr, so the call must hand the table to the caller and not add it to the
    // folder.
    std::unique_ptr<RDB_TABLE_OBJECT> fresh(rdb_create_unique_table(&folder, "Settings"));
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(rdb_create_table(""), nullptr);
    EXPECT_EQ(rdb_create_summary_object(""), nullptr);
}

TEST(RdbFolders, ReorderPutsLeadingFirstTrailingLastOthersInTheirOldOrder) {
    struct CASE {
        std::vector<std::string> children, leading, trailing, expected;
    };
    // In the first case "Summary" and "Settings" go to the front in the order of the leading list,
    // "Messages" goes last, and m1, m2, m3 keep their order. Names with no matching child are
    // skipped. In the x, y, x case the leading mention takes one x and the trailing mention the
    // other, so the names read as before.
    const CASE cases[] = {
        {{"m1", "Messages", "Summary", "m2", "Settings", "m3"},
         {"Summary", "Settings"},
         {"Messages"},
         {"Summary", "Settings", "m1", "m2", "m3", "Messages"}},
        {{"a", "b"}, {"missing", "b"}, {"gone"}, {"b", "a"}},
        {{"a", "b", "c"}, {}, {"a"}, {"b", "c", "a"}},
        // A name in both lists leads; a repeated name moves one object per mention.
        {{"x", "y", "x"}, {"x"}, {"x"}, {"x", "y", "x"}},
        {{"x", "y", "z"}, {"z", "y", "x"}, {}, {"z", "y", "x"}},
        {{}, {"a"}, {"b"}, {}},
    };
    for (const CASE& c : cases) {
        RDB_FOLDER_OBJECT folder("f");
        for (const std::string& name : c.children)
            folder.add_object_to_list(new RDB_OBJECT(name));
        rdb_reorder_objects(&folder, c.leading, c.trailing);
        EXPECT_EQ(child_names(folder), c.expected);
        // Taking children out with clear_and_transfer clears their parent, so a reorder that works
        // that way has to set it again.
        for (const RDB_OBJECT* object : folder)
            EXPECT_EQ(object->get_parent(), &folder);
    }
}

TEST(RdbTables, RowsHeadsCellsAndHeader) {
    std::unique_ptr<RDB_TABLE_OBJECT> table(rdb_create_table(RDB_PARALLEL_COMPILATION));
    EXPECT_EQ(table->get_name(), "Parallel Compilation");
    table->add_row(rdb_create_row({"Processors", "Number"}));
    table->add_row(rdb_create_row({"Number detected on machine", "16"}));
    table->add_row(rdb_create_row({"Maximum allowed", "8", "extra"}));
    table->set_header("note");
    EXPECT_EQ(table->get_number_of_rows(), 3u);
    // Rows may differ in length, and the widest one counts: two, two and three cells give three
    // columns.
    EXPECT_EQ(table->get_number_of_columns(), 3u);
    EXPECT_EQ(table->find_col_index("Number"), 1);
    EXPECT_EQ(table->get_element(2, 1)->get_string(), "8");
    // Column 2 exists in the table but not in this row, which has two cells. A missing cell gives
    // null, as does a row past the end.
    EXPECT_EQ(table->get_element(1, 2), nullptr);
    EXPECT_EQ(table->get_element(9, 0), nullptr);
    EXPECT_TRUE(table->remove_row(1));
    EXPECT_FALSE(table->remove_row(5));
    // Removing row 1 moved the later row up from index 2 to 1.
    EXPECT_EQ(table->get_cell_string(1, 0), "Maximum allowed");
    table->clear_rows();
    EXPECT_EQ(table->get_number_of_rows(), 0u);
    // Clearing the rows leaves the header in place.
    EXPECT_EQ(table->get_header(), "note");
}

TEST(RdbTables, SummaryKeepsOneRowPerKeyInFirstSetOrder) {
    RDB_FOLDER_OBJECT folder("Fitter");
    RDB_FOLDER_OBJECT* sub = rdb_get_folder_by_name(&folder, "sub", true);
    sub->add_object_to_list(rdb_create_summary_object("Deep Summary"));
    folder.add_object_to_list(rdb_create_table("Plain"));
    // Without recursion the summary inside "sub" is not seen, and the plain table beside it does
    // not count as a summary.
    EXPECT_EQ(rdb_find_summary(&folder, false), nullptr);
    ASSERT_NE(rdb_find_summary(&folder, true), nullptr);
    EXPECT_EQ(rdb_find_summary(&folder, true)->get_name(), "Deep Summary");

    RDB_SUMMARY_TABLE_OBJECT* summary = rdb_create_summary_object("Fitter Summary");
    folder.add_object_to_list(summary);
    EXPECT_EQ(summary->get_type(), RDB_SUMMARY_TYPE);
    EXPECT_EQ(rdb_find_summary(&folder, false), summary);
    EXPECT_EQ(rdb_find_summary(&folder, true, "Deep Summary")->get_name(), "Deep Summary");
    rdb_set_summary_data(summary, "Fitter Status", "Successful");
    rdb_set_summary_data(summary, "Revision Name", "top");
    // Setting a key again changes its row in place, so the status keeps its first position in the
    // output below and shows "Failed".
    rdb_set_summary_data(summary, "Fitter Status", "Failed");
    // A null summary is accepted and ignored.
    rdb_set_summary_data(nullptr, "k", "v");
    std::string value;
    EXPECT_TRUE(summary->get_data("Fitter Status", &value));
    EXPECT_EQ(value, "Failed");
    EXPECT_FALSE(summary->get_data("Family", &value));
    std::ostringstream out;
    summary->output_data_strings(out, " : ");
    EXPECT_EQ(out.str(), "Fitter Status : Failed\nRevision Name : top\n");
}

TEST(RdbObjects, CarryCreatorVisibilityAndFooter) {
    RDB_TEXT_OBJECT text("Notes", "hello");
    EXPECT_EQ(text.get_type(), RDB_TEXT_TYPE);
    EXPECT_TRUE(text.is_visible());
    // The check just above saw true, so the later one proves that the setter took effect.
    text.set_visible(false);
    text.set_creator_module("korvane_fit");
    text.set_footer("end");
    text.set_name("Renamed");
    EXPECT_FALSE(text.is_visible());
    EXPECT_EQ(text.get_creator_module(), "korvane_fit");
    EXPECT_EQ(text.get_footer(), "end");
    EXPECT_EQ(text.get_name(), "Renamed");
    EXPECT_EQ(RDB_LEGAL_OBJECT("legal").get_type(), RDB_LEGAL_TYPE);
    EXPECT_FALSE(rdb_is_using_link_rpt());
}

TEST(RdbTables, TwoCellRowsTheLastRowRemovedAndCellsEditedInPlace) {
    RDB_TABLE_OBJECT table("t");
    table.add_row(rdb_create_row("label", "value"));
    table.add_row(rdb_create_row(std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(table.get_row(0).size(), 2u);
    EXPECT_EQ(table.get_cell_string(0, 1), "value");
    // A reference, not a copy: the cell pushed through it appears in the table, where the integer
    // reads as "-7".
    RDB_TABLE_ROW& row = table.get_row(0);
    row.push_back(new RDB_TABLE_INT_ELEMENT(-7));
    EXPECT_EQ(table.get_cell_string(0, 2), "-7");
    // Without an index the last row goes. The table has two rows, so the third call finds it empty
    // and returns false.
    EXPECT_TRUE(table.remove_row());
    EXPECT_EQ(table.get_number_of_rows(), 1u);
    EXPECT_EQ(table.get_cell_string(0, 0), "label");
    EXPECT_TRUE(table.remove_row());
    EXPECT_FALSE(table.remove_row());
}

// Cells of every kind made, some freed and made again, in an order that mixes their sizes: each cell
// keeps its own text, and a freed cell's block backs the next cell of its size.
TEST(RdbCells, FreedCellsBackTheNextCellsOfTheirSizeAndKeepTheirTexts) {
    const std::string long_text(40, 'x');  // kept outside the cell
    // The remainder of i by 4 picks the kind of cell, so neighbouring cells differ in kind and the
    // test can work out from an index alone what a cell holds.
    auto make = [&](int i) -> RDB_TABLE_ELEMENT* {
        const std::string n = std::to_string(i);
        switch (i % 4) {
            case 0:
                return new RDB_TABLE_INT_ELEMENT(i);
            case 1:
                return new RDB_TABLE_STRING_ELEMENT("s" + n);
            case 2:
                return new RDB_TABLE_INAME_ELEMENT("i" + n, long_text + n);
            default:
                return new RDB_TABLE_LOCATION_SCHEMA_ELEMENT(long_text + n, "f.v:" + n);
        }
    };
    // Must stay in step with make. For the third kind the expected text is the short name, since
    // the long hierarchy path is read through its own getter.
    auto text_of = [&](int i) {
        const std::string n = std::to_string(i);
        const std::string texts[] = {n, "s" + n, "i" + n, long_text + n};
        return texts[i % 4];
    };
    constexpr int k_cells = 4000;
    std::vector<std::unique_ptr<RDB_TABLE_ELEMENT>> cells;
    for (int i = 0; i < k_cells; ++i)
        cells.emplace_back(make(i));
    // A step of 3 over four kinds reaches every kind in turn: indexes 0, 3, 6 and 9 leave
    // remainders 0, 3, 2 and 1.
    for (int i = 0; i < k_cells; i += 3) {
        // Kept only as an address to compare; the cell is not read through it once freed.
        const RDB_TABLE_ELEMENT* freed = cells[i].get();
        // The old cell must be freed before the new one is made. A single reset with the new cell
        // would allocate first, and the block could not be reused.
        cells[i].reset();
        cells[i].reset(make(i));
        EXPECT_EQ(cells[i].get(), freed) << i;
    }
    for (int i = 0; i < k_cells; ++i) {
        ASSERT_EQ(cells[i]->get_string(), text_of(i)) << i;
        // Colours are set while later cells are still unchecked, so a colour written outside its
        // own cell could spoil a text that is read afterwards.
        cells[i]->set_foreground(RDB_COLOR_HIGHLIGHT);
    }
    auto* iname = dynamic_cast<RDB_TABLE_INAME_ELEMENT*>(cells[2].get());
    ASSERT_NE(iname, nullptr);
    EXPECT_EQ(iname->get_hierarchy_path(), long_text + "2");
    // Index 7 leaves remainder 3, so this is a location cell made with "f.v:7".
    EXPECT_EQ(dynamic_cast<RDB_TABLE_LOCATION_SCHEMA_ELEMENT*>(cells[7].get())->get_location(), "f.v:7");
    EXPECT_EQ(cells[k_cells - 1]->get_foreground(), RDB_COLOR_HIGHLIGHT);
}

// Texts up to 16 bytes stay in the cell, longer ones go to the heap; a text set again may move either way.
TEST(RdbCells, TextsOfEveryLengthAreKeptWhereverTheyMove) {
    // Sizes 0, 1, 16, 17 and 300 surround the limit: 16 is the longest text that stays in the cell
    // and 17 the shortest that leaves it. The nested loops try all 25 pairs, including a text
    // replaced by one of its own length.
    const std::string texts[] = {"", "a", std::string(16, 'b'), std::string(17, 'c'), std::string(300, 'd')};
    for (const std::string& first : texts)
        for (const std::string& second : texts) {
            RDB_TABLE_STRING_ELEMENT cell(first);
            ASSERT_EQ(cell.get_string(), first) << first.size();
            cell.set_string(second);
            EXPECT_EQ(cell.get_string(), second) << first.size() << " then " << second.size();
        }
}

// A cell made on one thread and freed on another is reused by the thread that freed it.
TEST(RdbCells, ACellFreedOnAnotherThreadBacksThatThreadsNextCell) {
    RDB_TABLE_ELEMENT* made = nullptr;
    // Joining at once ends the thread before the cell is touched, so the pointer is read without a
    // race and the cell has outlived the thread that made it.
    std::thread([&] { made = new RDB_TABLE_STRING_ELEMENT("made there"); }).join();
    EXPECT_EQ(made->get_string(), "made there");
    const RDB_TABLE_ELEMENT* block = made;
    delete made;
    // The same kind of cell is made again because a block is reused for cells of its own size.
    std::unique_ptr<RDB_TABLE_ELEMENT> next(new RDB_TABLE_STRING_ELEMENT("made here"));
    EXPECT_EQ(next.get(), block);
    EXPECT_EQ(next->get_string(), "made here");
}

#if defined(__SANITIZE_ADDRESS__)
// A freed cell waits poisoned for reuse: the sanitizer build reports it read after it was freed, as it
// would for the heap.
TEST(RdbCellsDeathTest, ACellReadAfterItIsFreedIsReported) {
    // The block runs in a child process, so the abort does not end the test run. The pattern is
    // the sanitizer's name for touching memory that the program itself poisoned, and printing the
    // text makes the read actually happen.
    EXPECT_DEATH(
        {
            std::vector<RDB_TABLE_ELEMENT*> cells{new RDB_TABLE_STRING_ELEMENT("gone")};
            delete cells[0];
            std::fprintf(stderr, "%s\n", cells[0]->get_string().c_str());
        },
        "use-after-poison");
}
#endif

TEST(RdbMemoryObjects, HoldTheirCellsAndAreWrittenOneWordALine) {
    RDB_MEMORY_OBJECT memory("ram", "ram contents", 2, 4, 1, MEM_MANAGER::get_default_segment());
    EXPECT_EQ(memory.get_type(), RDB_MEMORY_TYPE);
    EXPECT_TRUE(memory.set_value_at(1, 0, 1));
    EXPECT_TRUE(memory.set_value_at(1, 3, 1));
    // Addresses run from 0 to 1 and cells from 0 to 3, so 2 and 4 are the first values out of
    // range. They are refused and leave the contents unchanged.
    EXPECT_FALSE(memory.set_value_at(2, 0, 1));
    EXPECT_FALSE(memory.set_value_at(0, 4, 1));
    // Cells 0 and 3 of word 1 were set, which gives 1001 with cell 0 on the left.
    EXPECT_EQ(memory.get_lines(), (std::vector<std::string>{"0: 0000", "1: 1001"}));
    RDB_TABLE_OBJECT table("with footer");
    table.add_row(rdb_create_row("a", "b"));
    table.set_footer("the end");
    table.set_to_output_ascii_footer(true);
    // Made without a folder, so the report holds just the two entries added here. They are passed
    // by address and must live until the files are written.
    RDB_REPORT_GEN gen(nullptr, "Report");
    gen.add_toc_entry(&memory);
    gen.add_toc_entry(&table);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("rdb_memory_" + std::to_string(::getpid()) + ".rpt");
    ASSERT_TRUE(gen.write_report_files(FIO_PATH(file.string()), true));
    std::ifstream in(file);
    // The extra parentheses around the first argument keep the line from being parsed as a
    // function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("1: 1001\n"), std::string::npos);
    EXPECT_NE(text.find("the end\n"), std::string::npos);
    std::filesystem::remove(file);
    std::filesystem::remove(file.string() + ".json");
}

}  // namespace store_rdb_test
