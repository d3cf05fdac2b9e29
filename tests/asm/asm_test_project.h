// An assembler test: compileutil's fake fitter environment on a design of the design model (part 3,
// VT6_PART1 of family 28, unless the test names another), its device current, a flow report with a
// current folder for the assembler's tables, and a folder of the test's own for the files it writes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "asm_entries_sys.h"
#include "cmp_asmcc.h"
#include "core_msg.h"
#include "rpt_report_fixture.h"
#include "store_cdb_mgr.h"
#include "store_rdb.h"

namespace asm_test_project {

// The host's accessor as a test sees it: the devices selected, in order.
class RECORDING_ACCESSOR : public KASM_ACCESSOR_PROXY {
  public:
    void select_device(DEV_DEVICE_ENUM base_device, DEV_PART_ENUM part) override {
        selected.emplace_back(base_device, part);
    }
    std::vector<std::pair<DEV_DEVICE_ENUM, DEV_PART_ENUM>> selected;
};

class ASM_PROJECT_TEST : public kv_test_support::RPT_REPORT_FIXTURE {
  protected:
    explicit ASM_PROJECT_TEST(int part = 3) : RPT_REPORT_FIXTURE(part) {}

    // With the accessor the host installs before every assembly.
    void SetUp() override {
        RPT_REPORT_FIXTURE::SetUp();
        ASM_MODEL::reset();
        SetUp_report();
        m_accessor = new RECORDING_ACCESSOR();
        set_and_get_asm_kasm_accessor(m_accessor, true);
    }

    // A flow report with its main folder current, for the facade's settings.
    void SetUp_report() {
        auto* report = new RDB_REPORT("flow");
        report->set_current_folder(report->get_main_folder());
        RDB_REPORT::add_report(m_facade->get_hdb_section()->get_name(), RDB_REPORT_TYPE(1), report);
    }

    void TearDown() override {
        set_and_get_asm_kasm_accessor(nullptr, true);
        ASM_MODEL::reset();
        RDB_REPORT::free_all_reports();
        RPT_REPORT_FIXTURE::TearDown();
    }

    CDB_CHIP_DB_ENTRY* chip() {
        return CDB_CMP_ENTRY::get_db_entries_no_update(m_facade->get_hdb_section())->get_chip_db_entry();
    }

    RDB_FOLDER_OBJECT* report_folder() { return m_facade->get_flow_report()->get_current_folder(); }

    // Writes the file (folders made) and returns its full path.
    std::string write(const std::filesystem::path& path, const std::string& text) {
        const std::filesystem::path full = path.is_absolute() ? path : m_dir / path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full) << text;
        return full.string();
    }

    static std::string options_text(const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<asm_options>\n" + body + "</asm_options>\n";
    }

    RECORDING_ACCESSOR* m_accessor = nullptr;  // owned by the accessor slot
};

// The texts of the assembler's debug lines (tag "ASM") written so far, in order.
inline std::vector<std::string> asm_debug_texts() {
    std::vector<std::string> texts;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "ASM")
            texts.push_back(line.text);
    return texts;
}

inline bool has_asm_debug(const std::string& text) {
    const std::vector<std::string> texts = asm_debug_texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace asm_test_project
