/*
 * Tests the export of a design's flat block together with its stored reports, and the rule that
 * decides whether a partition can be exported. The fixture saves report models through the
 * design's database service, runs the export into a folder below the test folder, and compares the
 * returned file list. A second service opened on the exported folder then reads the reports back,
 * which shows that the content is right as well as the paths. The backup flag and one
 * configuration switch decide what goes along.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <memory>

#include "khd_design_fixture.h"
#include "khd_utils_sys.h"
#include "store_idb.h"
#include "store_kdb.h"
#include "store_rdb.h"
#include "testkit.h"

namespace khd_flat_block_export_test {

class KhdFlatBlockExport : public KHD_DESIGN_FIXTURE {
  protected:
    // A report model of the revision stored in the design database.
    void store_report(int type, const std::string& summary = "ok") {
        auto* report = new RDB_MODEL(RDB_REPORT::get_kdb_path("top", RDB_REPORT_TYPE(type, 0)));
        report->get_panels()["Summary"] = summary;
        ASSERT_TRUE(m_helper->service()->save_model(*report));
        // The model in memory is deleted once saved, so the export has to fetch the report from
        // the store.
        delete report;
    }
    // Returns the exported files in the order the export lists them, as paths relative to the test
    // folder; the extra 1 skips the separator after the folder name.
    std::list<std::string> exported(bool backup) {
        std::list<FIO_PATH> files;
        EXPECT_TRUE(KHD_UTILS::export_flat_block_and_reports(*m_design, (m_folder / "export").string(),
                                                             backup, files));
        std::list<std::string> texts;
        for (const FIO_PATH& file : files)
            texts.push_back(file.fullpath().substr(m_folder.string().size() + 1));
        return texts;
    }
};

// The flat block and the compilation report always go; the other report and the IDB model only
// without the backup flag and with switch 20 on.
TEST_F(KhdFlatBlockExport, WhatGoesWithTheExportedDesign) {
    start_loaded();
    store_report(1);
    store_report(14);
    KDB_PATH idb_path = m_design->get_flat().get_kdb_state()->get_path();
    idb_path.set_model(IDB_MODEL::s_model_type_string);
    auto* idb = new IDB_MODEL(idb_path);
    ASSERT_TRUE(m_helper->service()->save_model(*idb));
    // The IDB model is saved in the store and also put into the flat block's state; the test does
    // not delete it afterwards.
    m_design->get_flat().get_kdb_state()->put_model(idb);

    const std::string flat = "export/" + m_design->get_flat().get_kdb_state()->get_path().as_string();
    const std::string report_1 = "export/_compiler/top/top/1.0/_all";
    EXPECT_EQ(exported(true), (std::list<std::string>{flat, report_1}));
    // While the switch is off, dropping the backup flag adds nothing to the list.
    EXPECT_EQ(exported(false), (std::list<std::string>{flat, report_1}));
    TK_INI_SCOPE ini({{cfg_get_ini_var_name(CFG_INI_VAR_EXPORT_REPORT_MODELS_WITH_DESIGN), "on"}});
    // The switch alone is not enough either: a backup export still leaves out the second report
    // and the IDB model.
    EXPECT_EQ(exported(true), (std::list<std::string>{flat, report_1}));
    idb_path.set_model("");
    // The order is flat block, compilation report, other report, IDB model. Both reports are
    // listed under the same path text, so report_1 appears twice.
    EXPECT_EQ(exported(false),
              (std::list<std::string>{flat, report_1, report_1, "export/" + idb_path.as_string()}));
    EXPECT_TRUE(std::filesystem::exists(m_folder / "export" / "_compiler" / "top" / "_flat"));
}

// The two reports are told apart by what they hold; each carries the backup mark of its export.
TEST_F(KhdFlatBlockExport, EachReportGoesAsItselfWithTheBackupMark) {
    start_loaded();
    store_report(1, "compilation");
    store_report(14, "messages");
    TK_INI_SCOPE ini({{cfg_get_ini_var_name(CFG_INI_VAR_EXPORT_REPORT_MODELS_WITH_DESIGN), "on"}});
    auto debug_line_written = [](const std::string& text) {
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.text == text)
                return true;
        return false;
    };
    for (bool backup : {true, false}) {
        // Each export gets its own folder, so a report written by one run cannot be found by the
        // check of the other.
        const std::string directory = (m_folder / (backup ? "backup" : "export")).string();
        std::list<FIO_PATH> files;
        // Lines from the previous export would otherwise satisfy the checks of this one.
        msg_clear_debug_lines();
        ASSERT_TRUE(KHD_UTILS::export_flat_block_and_reports(*m_design, directory, backup, files));
        std::unique_ptr<KDB_SERVICE> reader = kdb_start_service("reader", directory, false);
        ASSERT_TRUE(reader);
        // The new service needs the handler for report models before it can load one.
        reader->register_handler(new RDB_MODEL_HANDLER(), {});
        for (int type : {1, 14}) {
            const KDB_PATH path = RDB_REPORT::get_kdb_path("top", RDB_REPORT_TYPE(type, 0));
            const std::string label = std::to_string(type) + (backup ? " backup" : "");
            // Type 1 is written in both runs and type 14 only without the backup flag, so three of
            // the four combinations must exist.
            const bool written = type == 1 || !backup;
            ASSERT_EQ(reader->model_exists(path), written) << label;
            EXPECT_EQ(debug_line_written((type == 1 ? "... Also exporting cmp report ("
                                                    : "... Also exporting report report (") +
                                         path.as_string() + ")"),
                      written)
                << label;
            // Nothing was stored for type 14 in the backup run, so there is no model to load.
            if (!written)
                continue;
            // The smart pointer owns the loaded model; the cast below only gives a typed view of
            // it.
            std::unique_ptr<KDB_MODEL> model(reader->load_model(path));
            auto* report = dynamic_cast<RDB_MODEL*>(model.get());
            ASSERT_NE(report, nullptr) << label;
            EXPECT_EQ(report->get_panels()["Summary"], type == 1 ? "compilation" : "messages") << label;
            EXPECT_EQ(report->get_header().is_bak(), backup) << label;
        }
    }
}

TEST_F(KhdFlatBlockExport, AMissingCompilationReportIsAnInternalError) {
    start_loaded();
    std::list<FIO_PATH> files;
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(KHD_UTILS::export_flat_block_and_reports(*m_design, "export", false, files)),
        "service.model_exists(rdb_path)");
    // The flat block is exported before the report is looked up, so its file is already in the
    // list when the error stops the call.
    EXPECT_EQ(files.size(), 1u);
}

TEST_F(KhdFlatBlockExport, TheRootIsExportableOnlyInADesignWithARecompilablePartition) {
    start_loaded("set_instance_assignment -name PARTITION u_a -to a\n");
    ASSERT_TRUE(m_design->discover_partitions(flat()));
    // Having a child partition does not make the root exportable; the child itself already is.
    EXPECT_FALSE(KHD_UTILS::partition_is_exportable(*m_design, m_design->get_top_partition()));
    EXPECT_TRUE(KHD_UTILS::partition_is_exportable(*m_design, m_design->get_partition(std::string("a"))));
    // Marking the child as partially reconfigurable changes the root's answer, with no new
    // discovery in between.
    flat().set_option(*iname("a"), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
    EXPECT_TRUE(KHD_UTILS::partition_is_exportable(*m_design, m_design->get_top_partition()));
}

}  // namespace khd_flat_block_export_test
