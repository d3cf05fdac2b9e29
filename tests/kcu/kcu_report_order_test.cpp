/*
 * Checks the order that panels take in a report folder after sorting by name. Listed panels move
 * to the front or the back, and panels on no list stay between them in their old order. Each test
 * fills a folder out of order, sorts it in place and compares the full list of names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kcu_report_project.h"
#include "kcu_report_sys.h"
#include "store_rdb.h"
#include "testkit.h"

namespace kcu_report_order_test {

using kcu_report_project::add_panels;
using kcu_report_project::names_in;
using NAMES = std::vector<std::string>;

// The further partition panels are sorted without regard to letter case, so PARTITION a comes
// before Partition b although it was added later. Partition Status and Partition for Top-Level
// have fixed places ahead of them.
TEST(KcuReportOrder, AnalysisAndSynthesisSortsItsPartitionPanelsAfterTheDependents) {
    RDB_FOLDER_OBJECT folder("Analysis & Synthesis");
    add_panels(folder,
               {"Analysis & Synthesis Messages", "Partition b", "Other", "Partition for Top-Level",
                "PARTITION a", "Partition Dependent Files", "Settings", "Analysis & Synthesis Summary",
                "Analysis & Synthesis INI Usage", "LPM Parameter Settings", "Partition Status"});
    kcu_reorder_report_panels(&folder);
    EXPECT_EQ(names_in(folder), (NAMES{"Analysis & Synthesis Summary", "Settings", "Partition Status",
                                       "Partition for Top-Level", "Partition Dependent Files", "PARTITION a",
                                       "Partition b", "LPM Parameter Settings", "Other",
                                       "Analysis & Synthesis INI Usage", "Analysis & Synthesis Messages"}));
}

// Here Partition b is an ordinary unlisted panel and stays in the middle, while Partition for
// Top-Level still moves to the front.
TEST(KcuReportOrder, OtherFoldersLeaveFurtherPartitionPanelsInPlace) {
    RDB_FOLDER_OBJECT folder("Fitter");
    add_panels(folder, {"Partition b", "Fitter Messages", "Partition for Top-Level", "Fitter Summary"});
    kcu_reorder_report_panels(&folder);
    EXPECT_EQ(names_in(folder),
              (NAMES{"Fitter Summary", "Partition for Top-Level", "Partition b", "Fitter Messages"}));
}

// Sorting the outer folder sorts the folders within it too, down to Inner two levels below.
TEST(KcuReportOrder, SubFoldersFirstAndTheOptimisationFolderByItsOwnLists) {
    RDB_FOLDER_OBJECT folder("Analysis & Synthesis");
    auto* results = new RDB_FOLDER_OBJECT("Analysis & Synthesis Optimization Results");
    // Reordered once under its own name (its Summary panel first), then by its own lists.
    add_panels(*results, {"Multiplexer Statistics", "Analysis & Synthesis Optimization Results Summary",
                          "Analysis & Synthesis Netlist Optimizations", "Register Statistics", "Other"});
    auto* inner = new RDB_FOLDER_OBJECT("Inner");
    add_panels(*inner, {"Inner Messages", "Inner Summary"});
    results->add_object_to_list(inner);
    folder.add_object_to_list(results);
    add_panels(folder, {"Analysis & Synthesis Messages", "Analysis & Synthesis Summary"});

    kcu_reorder_report_panels(&folder);
    EXPECT_EQ(names_in(folder),
              (NAMES{"Analysis & Synthesis Summary", "Analysis & Synthesis Optimization Results",
                     "Analysis & Synthesis Messages"}));
    // The folder's own lists have the last word: Register Statistics and Netlist Optimizations go
    // to the front and Multiplexer Statistics to the back, which leaves the Summary panel in the
    // middle.
    EXPECT_EQ(names_in(*results), (NAMES{"Register Statistics", "Analysis & Synthesis Netlist Optimizations",
                                         "Analysis & Synthesis Optimization Results Summary", "Other",
                                         "Inner", "Multiplexer Statistics"}));
    EXPECT_EQ(names_in(*inner), (NAMES{"Inner Summary", "Inner Messages"}));
}

TEST(KcuReportOrder, EmptyFolderAndNullFolder) {
    RDB_FOLDER_OBJECT folder("Fitter");
    kcu_reorder_report_panels(&folder);
    EXPECT_TRUE(folder.empty());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_reorder_report_panels(nullptr)), "results_folder != NULL");
}

}  // namespace kcu_report_order_test
