/*
 * Checks that a report written to the database folder comes back the same once nothing is
 * registered, that reports already in memory win over stored ones, and that a bad or absent store
 * gives no report. The tests share a fixture with a temporary folder and an empty report registry.
 * The usual path builds the sample revision report, writes it, empties the registry to stand in
 * for a second process, then loads through a concurrent access lock. The registry and the database
 * folder setting are process-wide, so the order of rendering, writing, freeing and locking
 * matters.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core_gen.h"
#include "store_rdb.h"

namespace store_rdb_store_test {

namespace fs = std::filesystem;

// A project database folder of its own, the report registry empty; both undone at the end.
class RdbStoredReport : public ::testing::Test {
  protected:
    // The process id keeps test processes that run side by side apart, while tests in one process
    // share the path, so leftovers are removed before the folder is made.
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("rdb_store_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_saved_dir = gen_get_db_dir_full_name();
        gen_set_db_dir_full_name(m_dir.string());
        RDB_REPORT::free_all_reports();
    }
    void TearDown() override {
        RDB_REPORT::free_all_reports();
        gen_set_db_dir_full_name(m_saved_dir);
        fs::remove_all(m_dir);
    }
    // The text report and its JSON twin of the folder.
    std::string rendered(RDB_FOLDER_OBJECT* folder) const {
        RDB_REPORT_GEN gen(folder, "Report");
        for (RDB_OBJECT* object : *folder)
            gen.add_toc_entry(object);
        const fs::path file = m_dir / "rendered.rpt";
        // A non-fatal check is used because the fatal kind returns without a value, which cannot
        // compile in a function that returns a string.
        EXPECT_TRUE(gen.write_report_files(FIO_PATH(file.string()), true));
        std::string text;
        // The JSON path is the full text path with ".json" added, so rendered.rpt is paired with
        // rendered.rpt.json. Each call uses these same two paths, which is why callers compare the
        // returned strings and not the files.
        for (const fs::path& path : {file, fs::path(file.string() + ".json")}) {
            std::ifstream in(path);
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return text;
    }
    // Another process: nothing registered; its lock reads what was written.
    static RDB_REPORT* load_in_a_new_process() {
        RDB_REPORT::free_all_reports();
        RDB_CONCURRENT_ACCESS access;
        access.lock("top", RDB_REPORT_TYPE(1));
        // The access object ends on return while the callers go on using the report, so the report
        // must not depend on the lock's lifetime.
        return access.load() ? access.get_report() : nullptr;
    }

    fs::path m_dir;
    std::string m_saved_dir;
};

// A revision report with an object of every kind and a linked fitter report with a stage folder.
RDB_REPORT* make_revision_report() {
    auto* report = new RDB_REPORT("top");
    RDB_FOLDER_OBJECT* main = report->get_main_folder();
    main->add_object_to_list(new RDB_LEGAL_OBJECT("notice"));
    auto* text = new RDB_TEXT_OBJECT("doc", "{\"a\": 1}");
    text->set_is_json(true);
    text->set_footer("text footer");
    main->add_object_to_list(text);
    // Made without any text. After a load its text pointer must still be null, which is not the
    // same as an empty string.
    main->add_object_to_list(new RDB_TEXT_OBJECT("empty text"));
    auto* embedded = new RDB_EMBEDDED_OBJECT("messages", 5);
    embedded->set_info_str("top.msg");
    embedded->add_message_file("plan.msg");
    main->add_object_to_list(embedded);
    auto* table = new RDB_TABLE_OBJECT("Table");
    // The headings take row 0, so the row of cells added next is row 1, the one coloured below.
    table->add_row(rdb_create_row({"Name", "Count", "Where", "Hidden"}));
    auto* row =
        new RDB_TABLE_ROW{new RDB_TABLE_INAME_ELEMENT("u_core", "|u_core"), new RDB_TABLE_INT_ELEMENT(42),
                          new RDB_TABLE_LOCATION_SCHEMA_ELEMENT("top.v", "top.v:12"),
                          new RDB_TABLE_STRING_ELEMENT("a text longer than sixteen bytes")};
    (*row)[1]->set_foreground(RDB_COLOR_HIGHLIGHT);
    table->add_row(row);
    table->add_row(rdb_create_empty_row());
    table->set_row_color(1, RDB_COLOR_HIGHLIGHT);
    // Columns count from zero, so this hides the one headed "Hidden".
    table->hide_column(3);
    table->set_header("above the table");
    table->set_creator_module("FIT2");
    table->set_visible(false);
    auto* summary = rdb_create_summary_object("Flow Summary");
    summary->set_data("Revision Name", "top");
    auto* tcl = rdb_create_rdb_tcl_table("Actions");
    tcl->add_row(rdb_create_row({"Node"}));
    tcl->add_cmd_template(
        rdb_create_rdb_tcl_table_cmd_template("Locate", "tip", "status", "locate %COL_0%", 0, 1));
    tcl->set_option(6);
    // Two words of three cells. Setting cell 2 of word 1 marks the very last cell, so a load that
    // cut the contents short would show up.
    auto* memory = new RDB_MEMORY_OBJECT("ram", "ram contents", 2, 3, 1, nullptr);
    memory->set_value_at(1, 2, 1);
    auto* folder = new RDB_FOLDER_OBJECT("Tables");
    // The list type is spelled out because the four pointers have different types, and a plain
    // braced list would give the loop no common type.
    for (RDB_OBJECT* object : std::initializer_list<RDB_OBJECT*>{table, summary, tcl, memory})
        folder->add_object_to_list(object);
    main->add_object_to_list(folder);

    auto* link = static_cast<RDB_LINK_RPT_OBJECT*>(rdb_get_link_rpt_obj_by_name(main, "Fitter", true));
    RDB_REPORT* fitter = rdb_create_link_report(link, "top", "fitter");
    link->set_rev_name_and_rpt_type("top", "fitter", false);
    link->set_link_rpt(fitter);
    auto* stage = new RDB_FOLDER_OBJECT("Plan Stage");
    stage->m_stage_mark = 1;
    stage->add_object_to_list(new RDB_TEXT_OBJECT("plan", "planned"));
    fitter->get_main_folder()->add_object_to_list(stage);
    // Only the revision report is registered by hand. The tests find the fitter report under "top"
    // and "fitter" as a result of the link calls above.
    RDB_REPORT::add_report("top", RDB_REPORT_TYPE(1), report);
    return report;
}

TEST_F(RdbStoredReport, ALaterProcessReadsTheRevisionReportAndItsLinkedReportsAsWritten) {
    RDB_REPORT* written = make_revision_report();
    // Both reports are rendered before the load, which empties the registry they are held in. The
    // comparison then needs just these strings.
    const std::string revision_text = rendered(written->get_main_folder());
    const std::string fitter_text =
        rendered(RDB_REPORT::get_report("top", std::string("fitter"))->get_main_folder());
    ASSERT_TRUE(RDB_REPORT::write_report("top", RDB_REPORT_TYPE(1)));

    RDB_REPORT* read = load_in_a_new_process();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(rendered(read->get_main_folder()), revision_text);
    RDB_REPORT* fitter = RDB_REPORT::get_report("top", std::string("fitter"));
    ASSERT_NE(fitter, nullptr);
    EXPECT_EQ(rendered(fitter->get_main_folder()), fitter_text);
    auto* link = dynamic_cast<RDB_LINK_RPT_OBJECT*>(read->get_main_folder()->find_object("Fitter"));
    ASSERT_NE(link, nullptr);
    // The link must lead to the very object in the registry, not to a second copy with equal
    // contents.
    EXPECT_EQ(link->get_link_rpt(), fitter);
    auto* stage = dynamic_cast<RDB_FOLDER_OBJECT*>(fitter->get_main_folder()->find_object("Plan Stage"));
    ASSERT_NE(stage, nullptr);
    // From here on single fields are checked directly, since rendered text need not show a
    // difference in them.
    EXPECT_EQ(stage->m_stage_mark, 1);
    auto* table =
        dynamic_cast<RDB_TABLE_OBJECT*>(read->get_main_folder()->find_object_by_path("Tables||Table"));
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->is_column_hidden(3));
    EXPECT_EQ(table->get_row_color(1), RDB_COLOR_HIGHLIGHT);
    EXPECT_EQ(table->get_element(1, 1)->get_foreground(), RDB_COLOR_HIGHLIGHT);
    EXPECT_FALSE(table->is_visible());
    EXPECT_EQ(table->get_creator_module(), "FIT2");
    auto* tcl =
        dynamic_cast<RDB_TCL_TABLE_OBJECT*>(read->get_main_folder()->find_object_by_path("Tables||Actions"));
    ASSERT_NE(tcl, nullptr);
    ASSERT_EQ(tcl->get_cmd_templates().size(), 1u);
    // The column placeholder must come back unexpanded.
    EXPECT_EQ(tcl->get_cmd_templates()[0]->command, "locate %COL_0%");
    EXPECT_EQ(tcl->get_options(), 6u);
    auto* empty = dynamic_cast<RDB_TEXT_OBJECT*>(read->get_main_folder()->find_object("empty text"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->get_text_ptr(), nullptr);
}

TEST_F(RdbStoredReport, WhatTheProcessHoldsStaysAndTheStoredReportFillsInTheRest) {
    make_revision_report();
    ASSERT_TRUE(RDB_REPORT::write_report("top", RDB_REPORT_TYPE(1)));
    RDB_REPORT::free_all_reports();
    // This process's own skeleton and fitter report, made before its lock reads the stored one.
    auto* own = new RDB_REPORT("top");
    // The stored report also has a "doc", so the two compete and this one must win. "Tables" and
    // the "Fitter" link are absent here and can come only from the store.
    own->get_main_folder()->add_object_to_list(new RDB_TEXT_OBJECT("doc", "this process"));
    RDB_REPORT::add_report("top", RDB_REPORT_TYPE(1), own);
    auto* own_fitter = new RDB_REPORT("Fitter");
    RDB_REPORT::add_report("top", std::string("fitter"), own_fitter);

    RDB_CONCURRENT_ACCESS access;
    access.lock("top", RDB_REPORT_TYPE(1));
    ASSERT_TRUE(access.load());
    EXPECT_EQ(access.get_report(), own);
    EXPECT_EQ(RDB_REPORT::get_report("top", std::string("fitter")), own_fitter);
    auto* doc = dynamic_cast<RDB_TEXT_OBJECT*>(own->get_main_folder()->find_object("doc"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->get_text(), "this process");
    EXPECT_NE(own->get_main_folder()->find_object("Tables"), nullptr);
    auto* link = dynamic_cast<RDB_LINK_RPT_OBJECT*>(own->get_main_folder()->find_object("Fitter"));
    ASSERT_NE(link, nullptr);
    // The link came from the store, yet it must be joined to the fitter report this process
    // already had.
    EXPECT_EQ(link->get_link_rpt(), own_fitter);
}

TEST_F(RdbStoredReport, ADamagedOrMissingStoreReadsNothing) {
    // Runs first, while the folder is still empty, to cover the missing store.
    EXPECT_EQ(load_in_a_new_process(), nullptr);
    // Each text is meant to fail for one reason. The memory case claims 4,000,000,000 words of
    // 4,000,000,000 cells beside an empty cell string, so a reader that allocated by the stated
    // size would ask for 1.6e19 cells.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"not JSON", "{"},
        {"another format", R"({"format": 2, "revision": {}, "linked": {}})"},
        {"unknown kind",
         R"({"format": 1, "linked": {}, "revision": {"name": "top", "main": {"name": "top", "type": 1, "kind": "x"}}})"},
        {"memory larger than its cells",
         R"({"format": 1, "linked": {}, "revision": {"name": "top", "main": {"name": "top", "type": 1,
             "kind": "folder", "children": [{"name": "m", "type": 8, "kind": "memory", "description": "",
             "depth": 4000000000, "width": 4000000000, "address_width": 1, "cells": ""}]}}})"},
        {"a main object that is no folder",
         R"({"format": 1, "linked": {}, "revision": {"name": "top", "main": {"name": "top", "type": 2,
             "kind": "text", "text": ""}}})"},
        {"bad row colour",
         R"({"format": 1, "linked": {}, "revision": {"name": "top", "main": {"name": "top", "type": 1,
             "kind": "folder", "children": [{"name": "t", "type": 4, "kind": "table", "rows": [[]],
             "row_colors": {"x": 4}}]}}})"},
    };
    for (const auto& c : cases) {
        // The temporary stream is destroyed at the end of the statement, so the file is flushed
        // and closed before the load, and opening it again replaces the previous case.
        std::ofstream(m_dir / "top.rdb.json") << c.text;
        EXPECT_EQ(load_in_a_new_process(), nullptr) << c.name;
    }
    // Folders nested deeper than reports nest are refused without being walked.
    std::string deep = R"({"name": "f", "type": 1, "kind": "folder", "children": []})";
    // Wraps the innermost folder 200 times, giving 201 nested folders. The JSON stays well formed,
    // so depth is what sets this text apart.
    for (int i = 0; i < 200; ++i)
        deep = R"({"name": "f", "type": 1, "kind": "folder", "children": [)" + deep + "]}";
    std::ofstream(m_dir / "top.rdb.json")
        << R"({"format": 1, "linked": {}, "revision": {"name": "top", "main": )" << deep << "}}";
    EXPECT_EQ(load_in_a_new_process(), nullptr);
}

TEST_F(RdbStoredReport, NothingIsKeptWithoutADatabaseFolderOrWhenWritesFail) {
    make_revision_report();
    rdb_set_write_report_failure(true);
    EXPECT_FALSE(RDB_REPORT::write_report("top", RDB_REPORT_TYPE(1)));
    // The switch outlasts the call, so it is turned off before anything else is written. The check
    // above is non-fatal, so this line is reached even when it fails.
    rdb_set_write_report_failure(false);
    EXPECT_EQ(load_in_a_new_process(), nullptr);

    // Built again because the load above emptied the registry.
    make_revision_report();
    gen_set_db_dir_full_name("");
    EXPECT_TRUE(RDB_REPORT::write_report("top", RDB_REPORT_TYPE(1)));
    // The folder is put back before loading, so that the load looks where a stored file would have
    // been.
    gen_set_db_dir_full_name(m_dir.string());
    EXPECT_EQ(load_in_a_new_process(), nullptr);
    EXPECT_FALSE(fs::exists(m_dir / "top.rdb.json"));
}

}  // namespace store_rdb_store_test
