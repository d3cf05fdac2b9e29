// The report manager's private steps, for the tests of its filing rule and folders.
#pragma once

#include <string>

#include "rpt_manager_sys.h"

class RPT_MANAGER_TEST_ACCESS {
  public:
    static void file(RPT_MANAGER& manager, RDB_OBJECT* object, RPT_COLLECTOR_PANEL_ENUM panel,
                     RDB_FOLDER_OBJECT* folder = nullptr) {
        manager.add_panel_to_report_unless_empty_table(object, panel, folder);
    }
    static RDB_FOLDER_OBJECT* folder_for_panel(RPT_MANAGER& manager, RPT_COLLECTOR_PANEL_ENUM panel) {
        return manager.get_folder_for_panel(panel, nullptr);
    }
    static RDB_FOLDER_OBJECT* folder_in_results_section(RPT_MANAGER& manager, const std::string& name,
                                                        const std::string& creator) {
        return manager.get_folder_in_results_section(name, creator);
    }
};

// A table of the name with the rows (each row the texts of its cells), the first being the title row.
inline RDB_TABLE_OBJECT* rpt_test_table(const std::string& name, int rows) {
    auto* table = rdb_create_table(name);
    for (int row = 0; row < rows; ++row)
        table->add_row(rdb_create_row({row == 0 ? "Name" : "cell " + std::to_string(row), "Value"}));
    return table;
}
