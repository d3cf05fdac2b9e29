// The attribute-category table: line trimming and splitting, the file named by the INI switch and
// the device database's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core_msg.h"
#include "devstore_dmgr.h"
#include "rpt_report_fixture.h"
#include "store_constra.h"
#include "tables/rpt_periphery_tables.h"
#include "testkit.h"

namespace rpt_attr_cat_table_test {

using STRINGS = std::vector<std::string>;

// The tests go from the two text helpers up to the loader that uses a table file or the device
// database. A table maps an element and parameter pair to a category, taken from the third, fourth
// and twelfth comma-separated fields of a line. The loader tests write files into the fixture's
// folder, select them through the INI switch or the database folder, and compare the whole map.
// Both settings have to be in place before the load is called.
TEST(RptAttrCatText, TrimRemovesControlBytesAndBlanksAtBothEndsOnly) {
    EXPECT_EQ(rpt_trim_line(std::string("\t a, b \r\n\0", 10)), "a, b");
    EXPECT_EQ(rpt_trim_line(" \r\t "), "");
    EXPECT_EQ(rpt_trim_line("x"), "x");
}

TEST(RptAttrCatText, SplitKeepsEmptyPiecesUnlessAskedNotTo) {
    // Three commas make four pieces, the last one empty; dropping the empty ones leaves two.
    EXPECT_EQ(rpt_split_string("a,,b,", ",", false), (STRINGS{"a", "", "b", ""}));
    EXPECT_EQ(rpt_split_string("a,,b,", ",", true), (STRINGS{"a", "b"}));
    // Empty text gives one empty piece, not an empty list.
    EXPECT_EQ(rpt_split_string("", ",", false), (STRINGS{""}));
    // Each character of the second argument separates on its own; it is not matched as a whole
    // string.
    EXPECT_EQ(rpt_split_string("a;b,c", ",;", false), (STRINGS{"a", "b", "c"}));
}

class RptAttrCatTable : public kv_test_support::RPT_REPORT_FIXTURE {
  protected:
    // The database folder is set through a static call and so outlives the test object. It is
    // reset here because later tests, such as the one on the default settings, load without
    // setting it.
    void TearDown() override {
        CONSTRA::set_device_database_folder("");
        RPT_REPORT_FIXTURE::TearDown();
    }
    static void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the loader opens the file.
        std::ofstream(file) << text;
    }
    static std::string line(const std::string& element, const std::string& parameter,
                            const std::string& category) {
        // Gives exactly twelve fields. An empty category leaves a comma at the end, which still
        // counts as an empty twelfth field.
        return "f1,f2," + element + "," + parameter + ",f5,f6,f7,f8,f9,f10,f11," + category;
    }
    // The table read from the file with the text.
    RPT_ATTR_CAT_TABLE from_file(const std::string& text) {
        write(m_dir / "cat.csv", text);
        // The scope object has to live until the load on the next line has returned.
        TK_INI_SCOPE ini{{"bcm_attr_table_fpath", (m_dir / "cat.csv").string()}};
        return rpt_load_attr_cat_tables();
    }
};

TEST_F(RptAttrCatTable, FileLines) {
    struct CASE {
        const char* name;
        std::string text;
        RPT_ATTR_CAT_TABLE expected;
    };
    // The cases fix what counts as a field. Trimming works on the line, not on its fields, so "
    // elem_a" keeps its blank and is a different key from "elem_a". In the case of repeated keys,
    // "<PARAM>" stays and the later "<NONE>" is ignored, while the pair e and q is stored with an
    // empty category, not skipped.
    const CASE cases[] = {
        {"twelve fields",
         line("elem_a", "param_a", "Display Name") + "\n",
         {{{"elem_a", "param_a"}, "Display Name"}}},
        {"trailing CR and blanks, no final line feed",
         line("elem_a", "param_a", "Display Name") + "\r  ",
         {{{"elem_a", "param_a"}, "Display Name"}}},
        {"a blank after the second comma belongs to the field",
         "f1,f2, elem_a,param_a,5,6,7,8,9,10,11,<PARAM>\n",
         {{{" elem_a", "param_a"}, "<PARAM>"}}},
        {"first occurrence wins",
         line("e", "p", "<PARAM>") + "\n" + line("e", "p", "<NONE>") + "\n" + line("e", "q", "") + "\n",
         {{{"e", "p"}, "<PARAM>"}, {{"e", "q"}, ""}}},
        {"blank lines add nothing",
         "\n   \n\t\r\n" + line("e", "p", "<BASIC_PARAM>") + "\n\n",
         {{{"e", "p"}, "<BASIC_PARAM>"}}},
        {"fields past the twelfth are not read",
         line("e", "p", "<PARAM>") + ",extra,more\n",
         {{{"e", "p"}, "<PARAM>"}}},
        {"an eleven-field line is skipped",
         "f1,f2,e,p,5,6,7,8,9,10,11\n" + line("e", "q", "X"),
         {{{"e", "q"}, "X"}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(from_file(c.text), c.expected);
    }
}

TEST_F(RptAttrCatTable, ShortLineWritesADebugLineWithSourceAndLine) {
    msg_clear_debug_lines();
    from_file(line("e", "p", "X") + "\nf1,f2,e,q\n");
    const std::string expected = "Attribute category table " + (m_dir / "cat.csv").string() +
                                 " line 2 has fewer than 12 fields: skipped";
    bool found = false;
    // The list is searched because the load may write other debug lines too.
    for (const MSG_DEBUG_LINE& debug : msg_debug_lines())
        found |= debug.tag == "RPT" && debug.level == 2 && debug.text == expected;
    EXPECT_TRUE(found);
}

TEST_F(RptAttrCatTable, OnlyARegularFileIsReadAndOverlongLinesAreSkipped) {
    // Nothing ever writes to this pipe, so opening it for plain reading would block, and /dev/zero
    // would supply bytes without end. The kind of file therefore has to be settled before any
    // reading starts.
    const std::filesystem::path fifo = m_dir / "cat.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(m_dir / "folder");
    for (const std::string& path : {std::string("/dev/zero"), fifo.string(), (m_dir / "folder").string()}) {
        SCOPED_TRACE(path);
        TK_INI_SCOPE ini{{"bcm_attr_table_fpath", path}};
        msg_clear_debug_lines();
        EXPECT_TRUE(rpt_load_attr_cat_tables().empty());
        ASSERT_FALSE(msg_debug_lines().empty());
        EXPECT_EQ(msg_debug_lines().back().text,
                  "Attribute category table " + path + " is not a regular file: not read");
    }
    msg_clear_debug_lines();
    const std::string overlong = line("e", "q", std::string(70000, 'x'));
    EXPECT_EQ(from_file(line("e", "p", "X") + "\n" + overlong + "\n" + line("e", "r", "Y")),
              (RPT_ATTR_CAT_TABLE{{{"e", "p"}, "X"}, {{"e", "r"}, "Y"}}));
    ASSERT_FALSE(msg_debug_lines().empty());
    EXPECT_EQ(msg_debug_lines().back().text, "Attribute category table " + (m_dir / "cat.csv").string() +
                                                 " line 2 is longer than 65536 bytes: skipped");
}

TEST_F(RptAttrCatTable, MissingFileIsAnEmptyTableWithoutOutputAndTheDatabaseUnread) {
    // The database holds a usable entry, so an empty result shows that a named but missing file
    // does not fall back to it.
    write(m_dir / "db" / "attr_cat_tables" / "a.csv", line("e", "p", "X"));
    CONSTRA::set_device_database_folder((m_dir / "db").string());
    TK_INI_SCOPE ini{{"bcm_attr_table_fpath", (m_dir / "missing.csv").string()}};
    TK_MESSAGES messages;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(rpt_load_attr_cat_tables().empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(messages.size(), 0u);
}

TEST_F(RptAttrCatTable, DeviceDatabaseEntriesInListedOrderFirstWins) {
    // b.csv is written before a.csv, so the winning "first" comes from the listing order and not
    // from the order of creation. The file under "other" must add nothing.
    write(m_dir / "db" / "attr_cat_tables" / "b.csv", line("e", "p", "second") + "\n" + line("e", "r", "R"));
    write(m_dir / "db" / "attr_cat_tables" / "a.csv", line("e", "p", "first") + "\n\n" + line("e", "q", "Q"));
    write(m_dir / "db" / "other" / "c.csv", line("e", "s", "S"));
    CONSTRA::set_device_database_folder((m_dir / "db").string());
    const RPT_ATTR_CAT_TABLE expected = {{{"e", "p"}, "first"}, {{"e", "q"}, "Q"}, {{"e", "r"}, "R"}};
    EXPECT_EQ(rpt_load_attr_cat_tables(), expected);
}

TEST_F(RptAttrCatTable, NoStorageIsAnEmptyTable) {
    write(m_dir / "db" / "attr_cat_tables" / "a.csv", line("e", "p", "X"));
    CONSTRA::set_device_database_folder((m_dir / "db").string());
    // The part has to be read while the device still exists, because it is needed afterwards to
    // create the device again for the tests that follow.
    const DEV_PART_ENUM part = DMGR_UTILITY::get_current_device()->get_basic_info()->get_part_enum();
    DMGR_UTILITY::destroy_device();
    EXPECT_TRUE(rpt_load_attr_cat_tables().empty());
    ASSERT_TRUE(DMGR_UTILITY::create_device(part));
}

TEST_F(RptAttrCatTable, DefaultSettingsReadTheDeviceDataFolder) {
    // Only one known entry is checked, so other rows of the installed data can change without
    // breaking the test.
    const RPT_ATTR_CAT_TABLE table = rpt_load_attr_cat_tables();
    const auto it = table.find({"hssi_rx_channel", "rx_data_rate"});
    ASSERT_NE(it, table.end());
    EXPECT_EQ(it->second, "Data Rate");
}

TEST(RptDeviceDatabaseStorage, EntriesOutsideTheDatabaseCannotBeOpenedOrListed) {
    // Listing outside the root gives an empty list, while opening there throws, for relative and
    // absolute paths alike. A file that is merely missing inside the root throws the same
    // exception type.
    const CONSTRA::PROJECT_STORAGE storage(std::filesystem::temp_directory_path().string());
    EXPECT_TRUE(storage.list_files("../").empty());
    EXPECT_THROW(storage.open_file("../etc/passwd"), std::runtime_error);
    EXPECT_THROW(storage.open_file("/etc/passwd"), std::runtime_error);
    EXPECT_THROW(storage.open_file("attr_cat_tables/none.csv"), std::runtime_error);
}

}  // namespace rpt_attr_cat_table_test
