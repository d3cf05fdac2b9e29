// Test support of the report tests: the test project with a fitter framework whose facade is bound
// to the project's settings namespace, report files written into the project folder, and helpers to
// read report folders and tables.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core_gen.h"
#include "kcu_report_sys.h"
#include "kcu_test_project.h"
#include "store_rdb.h"

namespace kcu_report_project {

// Sets up process-wide state in its constructor and clears it in its destructor, so two objects
// must not be alive at the same time.
class REPORT_PROJECT {
  public:
    explicit REPORT_PROJECT(const std::string& ksf_lines = "") : m_project(ksf_lines) {
        // Reports are held for the whole process, so those of an earlier test have to go before
        // this project makes its own.
        RDB_REPORT::free_all_reports();
        m_framework.set_project((m_project.dir() / "top").c_str());
        m_framework.set_cap("top");
        // The facade has to exist before the next line binds it to the settings namespace.
        m_framework.create_facade();
        m_framework.get_facade()->set_hdb_section(m_project.cap(), 0);
        gen_set_project_output_directory(m_project.dir().string());
    }
    ~REPORT_PROJECT() {
        RDB_REPORT::free_all_reports();
        m_framework.set_facade(nullptr);
        gen_set_project_output_directory("");
    }
    // A copy's destructor would free the reports and clear the output directory while the other
    // object still uses them.
    REPORT_PROJECT(const REPORT_PROJECT&) = delete;
    REPORT_PROJECT& operator=(const REPORT_PROJECT&) = delete;

    kcu_test_project::FIT_FRAMEWORK& framework() { return m_framework; }
    CMP_FACADE* facade() { return m_framework.get_facade(); }
    const std::filesystem::path& dir() const { return m_project.dir(); }
    kcu_test_project::KCU_TEST_PROJECT& project() { return m_project; }
    // Both folders are looked up on every call, so after a further preparation a new call gives
    // the current folder, where a kept pointer may be stale.
    RDB_FOLDER_OBJECT* flow_folder() { return kcu_get_flow_report_folder(&m_framework); }
    RDB_FOLDER_OBJECT* exe_folder() { return kcu_get_exe_report_folder(&m_framework); }
    bool has_file(const std::string& name) const { return std::filesystem::exists(m_project.dir() / name); }
    // A file that cannot be opened reads as an empty string, so has_file is the way to check that
    // it exists.
    std::string read_file(const std::string& name) const {
        std::ifstream in(m_project.dir() / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    kcu_test_project::KCU_TEST_PROJECT m_project;
    kcu_test_project::FIT_FRAMEWORK m_framework;
};

inline std::vector<std::string> names_in(const RDB_FOLDER_OBJECT& folder) {
    std::vector<std::string> names;
    for (const RDB_OBJECT* object : folder)
        names.push_back(object->get_name());
    return names;
}

using TABLE_ROWS = std::vector<std::vector<std::string>>;

// Each row keeps its own width, so a row of two cells compares as two cells and is not filled up
// to the width of the head row.
inline TABLE_ROWS rows_in(const RDB_TABLE_OBJECT& table) {
    TABLE_ROWS rows;
    for (size_t r = 0; r < table.get_number_of_rows(); ++r) {
        rows.emplace_back();
        for (size_t c = 0; c < table.get_row(r).size(); ++c)
            rows.back().push_back(table.get_cell_string(r, c));
    }
    return rows;
}

// A folder holding panels of the given names (tables), in order.
inline void add_panels(RDB_FOLDER_OBJECT& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        folder.add_object_to_list(rdb_create_table(name));
}

}  // namespace kcu_report_project
