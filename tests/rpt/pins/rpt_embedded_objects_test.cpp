// The messages panel of a stage and the DSP panels the report utility builds.
#include <gtest/gtest.h>

#include "atom_cga.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "khd_design_sys.h"
#include "khd_root_sys.h"
#include "khd_test_sys.h"
#include "rpt_manager_sys.h"
#include "rpt_report_fixture.h"

namespace rpt_embedded_objects_test {

using kv_test_support::RPT_REPORT_FIXTURE;

class RptEmbeddedObjects : public RPT_REPORT_FIXTURE {
  protected:
    void SetUp() override {
        // The base comes first because the collector is built from the facade.
        RPT_REPORT_FIXTURE::SetUp();
        m_collector = std::make_unique<RPT_COLLECTOR>(m_facade, &m_info, CUT_RPT_REPORT_MODE::DEFAULT);
    }
    void TearDown() override {
        // The collector goes before the base takes down the design it was built on.
        m_collector.reset();
        RPT_REPORT_FIXTURE::TearDown();
    }
    // "<revision>.fit" and what follows.
    std::string file(const std::string& rest) const { return m_facade->get_revision_name() + ".fit" + rest; }
    // Puts a DSP atom into the top partition's netlist under a new child of the hierarchy root.
    // The name given here is what the detail panels show. Mode flag 5 makes the atom floating
    // point, which decides the detail panel it appears in.
    void add_dsp(bool floating_point, const std::string& name) {
        KHD_PARTITION& top = KHD_ROOT::get().get_design("")->get_top_partition();
        CDB_ATOM_NODE* dsp = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_DSP);
        KHD_TEST::add_new_atom(&top.get_netlist(), dsp, top.get_hdb().get_root()->create_child(name));
        if (floating_point) {
            CGA_FLAGS flags;
            flags.set(5);
            cga_current_interface()->set_parameter(dsp, CGA_PARAM_MODE_FLAGS, flags);
        }
    }

    // Declared before the collector, which is given its address, so that it is destroyed after it.
    RPT_DEVICE_INFO m_info;
    std::unique_ptr<RPT_COLLECTOR> m_collector;
};

TEST_F(RptEmbeddedObjects, MessagesOfAStageNameTheStagesHeaderAndMessageFiles) {
    struct CASE {
        const char* folder;  // null: none
        const char* title;
        const char* word;
    };
    // The title drops the last word "Stage" and all that follows, then adds "Messages": "Place
    // Stage and Stage Two" keeps its first "Stage" and becomes "Place Stage and Messages". "Stag"
    // and "Route" have nothing to drop. The file word is the same remainder with underscores for
    // spaces and the first letter of each word in lower case, so "Fit ReTime" gives ".fit_reTime"
    // with its inner capital kept.
    const CASE cases[] = {
        {"Plan Stage", "Plan Messages", ".plan"},
        {"Early Place Stage", "Early Place Messages", ".early_place"},
        {"Place Stage and Stage Two", "Place Stage and Messages", ".place_stage_and"},
        {"Route", "Route Messages", ".route"},
        {"Stag", "Stag Messages", ".stag"},
        {"Fit ReTime Stage", "Fit ReTime Messages", ".fit_reTime"},
        {nullptr, "Messages", ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.folder != nullptr ? c.folder : "no folder");
        std::unique_ptr<RDB_FOLDER_OBJECT> folder(c.folder != nullptr ? new RDB_FOLDER_OBJECT(c.folder)
                                                                      : nullptr);
        // The folder serves for its name here; the object is not filed into it, so the test has to
        // free it.
        std::unique_ptr<RDB_EMBEDDED_OBJECT> object(m_collector->collect_messages(folder.get()));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->get_name(), c.title);
        EXPECT_EQ(object->get_embedded_type(), 5);
        // "Plan Stage" gives "<revision>.fit.plan.header.rpt.json" for the header and
        // "<revision>.fit.plan.rpt.json" for the messages. Without a folder the word is empty and
        // the names run straight on from ".fit".
        EXPECT_EQ(object->get_info_str(), file(std::string(c.word) + ".header.rpt.json"));
        EXPECT_EQ(object->get_message_files(),
                  std::vector<std::string>{file(std::string(c.word) + ".rpt.json")});
    }
}

TEST_F(RptEmbeddedObjects, TheManagerFilesTheMessagesIntoTheCallersFolder) {
    RDB_FOLDER_OBJECT* stage = rdb_get_folder_by_name(m_results.get(), "Plan Stage", true);
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    manager.collect_report_panel(RPT_PANEL_MESSAGES, true, stage);
    // The search starts at the stage, so a panel filed at the top of the results would not be
    // found. Its name comes from the same folder: "Plan Stage" gives "Plan Messages".
    RDB_OBJECT* filed = stage->find_object("Plan Messages");
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(filed->get_creator_module(), "FIT");
}

TEST_F(RptEmbeddedObjects, DspPanelsAreTheUtilitysOwnNullIncluded) {
    // With no DSP in the netlist all three calls return null instead of an empty table, so callers
    // must check before they use the result.
    EXPECT_EQ(m_collector->collect_dsp_block_summary(), nullptr);
    EXPECT_EQ(m_collector->collect_dsp_block_detail(), nullptr);
    EXPECT_EQ(m_collector->collect_fp_dsp_block_detail(), nullptr);
    // One DSP of each kind, so that each detail panel has something to show and a mix-up between
    // them would be noticed.
    add_dsp(false, "mac");
    add_dsp(true, "fp");
    // A collector counts the netlist it finds at construction.
    m_collector = std::make_unique<RPT_COLLECTOR>(m_facade, &m_info, CUT_RPT_REPORT_MODE::DEFAULT);
    std::unique_ptr<RDB_OBJECT> summary(m_collector->collect_dsp_block_summary());
    // The same panel built by the utility directly, after the atoms were added, serves as the
    // reference, so no device counts are written into the test.
    std::unique_ptr<RDB_OBJECT> expected(
        CUT_RPT_UTILITY(m_facade).collect_dsp_block_summary("Fitter", false));
    ASSERT_NE(summary, nullptr);
    auto* table = dynamic_cast<RDB_TABLE_OBJECT*>(summary.get());
    auto* expected_table = dynamic_cast<RDB_TABLE_OBJECT*>(expected.get());
    ASSERT_NE(table, nullptr);
    ASSERT_NE(expected_table, nullptr);
    EXPECT_EQ(table->get_name(), "Fitter DSP Block Usage Summary");
    // Must stop the test on a mismatch, since the loop below uses one row count to index both
    // tables.
    ASSERT_EQ(table->get_number_of_rows(), expected_table->get_number_of_rows());
    // False: the counts stand against the device's offer.
    for (size_t row = 0; row < table->get_number_of_rows(); ++row)
        EXPECT_EQ(table->get_cell_string(row, 1), expected_table->get_cell_string(row, 1));
    std::unique_ptr<RDB_OBJECT> detail(m_collector->collect_dsp_block_detail());
    std::unique_ptr<RDB_OBJECT> fp(m_collector->collect_fp_dsp_block_detail());
    ASSERT_NE(detail, nullptr);
    ASSERT_NE(fp, nullptr);
    // Two rows are the titles and "mac". The floating-point DSP is left out here and stands in the
    // first row after the titles of its own panel.
    EXPECT_EQ(dynamic_cast<RDB_TABLE_OBJECT*>(detail.get())->get_number_of_rows(), 2u);
    EXPECT_EQ(dynamic_cast<RDB_TABLE_OBJECT*>(fp.get())->get_cell_string(1, 0), "fp");
}

}  // namespace rpt_embedded_objects_test
