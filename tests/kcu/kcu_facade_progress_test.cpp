#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cmp_kexe.h"
#include "core_fstr.h"
#include "kcu_facade_impl.h"
#include "testkit.h"

namespace kcu_facade_progress_test {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class KcuProgress : public ::testing::Test {
  protected:
    void SetUp() override {
        fstr_set_module_file_name("korvane_map_test");  // no flow-status database
        kexe_set_ipc_mode(true, false);
        kexe_set_ipc_progress_bar_name("");
        facade = std::make_unique<KCU_FACADE_IMPL>("top.kpf", "db", "top", "fit");
    }
    void TearDown() override {
        facade.reset();
        kexe_set_ipc_mode(false, false);
        kexe_set_ipc_progress_bar_name("");
    }
    std::vector<std::string> run(const std::function<void()>& body) {
        ::testing::internal::CaptureStdout();
        body();
        return lines_of(::testing::internal::GetCapturedStdout());
    }
    std::unique_ptr<KCU_FACADE_IMPL> facade;
};

TEST_F(KcuProgress, PercentsOfTheFullRangeClimbAndNeverShowHundred) {
    const std::vector<std::string> lines = run([&] {
        for (int p : {0, 1, 50, 100, 30})
            facade->set_progress(p);
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"report_status 5", "report_status 6", "report_status 53",
                                               "report_status 99"}));
    EXPECT_EQ(facade->get_last_percent(), 99);
}

TEST_F(KcuProgress, SubRangeScalesIntoTheOuterRange) {
    facade->set_progress_range(20, 40);
    EXPECT_EQ(facade->get_progress_low(), 24);
    EXPECT_EQ(facade->get_progress_high(), 43);
    const auto lines = run([&] { facade->set_progress(50); });
    EXPECT_EQ(lines, std::vector<std::string>{"report_status 34"});
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(facade->set_progress_range(50, 40)),
              "(high <= 100) && (low >= 0) && (high >= low)");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(facade->set_progress_range(0, 101)),
              "(high <= 100) && (low >= 0) && (high >= low)");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(facade->set_progress(101)), "percent >= 0 && percent <= 100");
}

TEST_F(KcuProgress, ClientDataBit25KeepsProgressSilent) {
    facade->set_client_data(uint64_t{1} << 25);
    const auto lines = run([&] { facade->set_progress(50); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(facade->get_last_percent(), 53);
}

TEST_F(KcuProgress, SuccessfulStageEndWritesExactLines) {
    facade->begin_compile_stage("place");
    auto lines = run([&] {
        facade->set_progress(0);
        facade->end_compile_stage("place", true);
    });
    EXPECT_EQ(lines,
              (std::vector<std::string>{"report_status 5 -progress_bar \"place\"",
                                        "report_status 100 -progress_bar \"place\"", "refresh_report"}));
    EXPECT_EQ(facade->get_current_stage_name(), "");

    kexe_set_ipc_mode(false, true);
    facade->begin_compile_stage("route");
    lines = run([&] { facade->end_compile_stage("route", true); });
    EXPECT_EQ(lines, std::vector<std::string>{
                         "{\"object_type\":\"report_status\",\"percent\":100, \"progress_bar\": \"route\"}"});

    facade->begin_compile_stage("retime");
    lines = run([&] { facade->end_compile_stage("retime", false); });
    EXPECT_TRUE(lines.empty());
}

TEST_F(KcuProgress, JsonLinesWithoutANameAndRefresh) {
    kexe_set_ipc_mode(false, true);
    const auto lines = run([&] {
        facade->set_progress(0);
        kcu_write_refresh_line();
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"{\"object_type\":\"report_status\", \"percent\":5}",
                                               "{\"object_type\":\"refresh_report\"}"}));
}

TEST_F(KcuProgress, NamesWithQuotesBackslashesAndControlsParseBackFromJson) {
    kexe_set_ipc_mode(false, true);
    const std::string names[] = {"pl\"ace", "a\\b", "tab\there", "new\nline", "gr\xc3\xbc\xc3\x9f"};
    for (const std::string& name : names) {
        const auto lines = run([&] { kcu_write_progress_line(42, name); });
        ASSERT_EQ(lines.size(), 1u) << name;
        const nlohmann::json parsed = nlohmann::json::parse(lines[0]);
        EXPECT_EQ(parsed["progress_bar"].get<std::string>(), name);
        EXPECT_EQ(parsed["percent"].get<int>(), 42);
    }
    // Text lines stay as they are.
    kexe_set_ipc_mode(true, false);
    const auto lines = run([&] { kcu_write_progress_line(7, "pl\"ace"); });
    EXPECT_EQ(lines, std::vector<std::string>{"report_status 7 -progress_bar \"pl\"ace\""});
}

TEST_F(KcuProgress, StageErrorsNameBothStagesOrNull) {
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(facade->end_compile_stage("place", false)),
              "Attempting to end compile stage \"place\" when compile stage is \"null\"");
    facade->begin_compile_stage("place");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(facade->begin_compile_stage("route")),
              "Attempting to start compile stage \"route\" when \"place\" is still in progress");
}

TEST_F(KcuProgress, DesignBaseNameOfTheProjectText) {
    struct CASE {
        const char* project;
        const char* base;
    };
    for (const CASE& c : {CASE{"dir/sub/top.kpf", "top"}, CASE{"top", "top"}, CASE{"a.b/top", "top"}}) {
        KCU_FACADE_IMPL f(c.project, "db", "rev", "fit");
        EXPECT_EQ(f.get_design_base_name(), c.base) << c.project;
        EXPECT_EQ(f.get_database_directory(), std::string("db/") + c.base + ".kdbd");
        EXPECT_EQ(f.get_flow_status_db(), nullptr);
    }
}

}  // namespace kcu_facade_progress_test
