#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core_cfg_ini.h"
#include "core_put.h"
#include "kcu_thread_resource_manager_sys.h"
#include "store_acf.h"
#include "testkit.h"

namespace kcu_thread_resource_manager_test {

// A project "top" whose settings file holds the given lines, opened for the test's lifetime.
class OPEN_PROJECT {
  public:
    explicit OPEN_PROJECT(const std::string& ksf_lines) {
        m_dir = std::filesystem::temp_directory_path() /
                ("kcu_trm_" + std::to_string(::getpid()) + "_" + std::to_string(++s_count));
        std::filesystem::create_directories(m_dir);
        std::ofstream(m_dir / "top.kpf") << "PROJECT_REVISION = \"top\"\n";
        std::ofstream(m_dir / "top.ksf") << ksf_lines;
        ACF_MANAGER::get_acf_manager()->open_project(m_dir.string(), "top", "top");
    }
    ~OPEN_PROJECT() {
        ACF_MANAGER::get_acf_manager()->close_project();
        std::filesystem::remove_all(m_dir);
    }

  private:
    static inline int s_count = 0;
    std::filesystem::path m_dir;
};

std::string procs(const char* value) {
    return std::string("set_global_assignment -name NUM_PARALLEL_PROCESSORS ") + value + "\n";
}

class KcuProcessors : public ::testing::Test {
  protected:
    void SetUp() override {
        GEN_MACHINE_INFO::set_counts(8, 16);
        PUT_PROCESSOR_MANAGER::reset();
        KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(0);
        unsetenv("KORVANE_NUM_PARALLEL_PROCESSORS");
    }
    void TearDown() override {
        GEN_MACHINE_INFO::reset_counts();
        KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(0);
    }
};

// Runs first in its own process: the messages follow a change of the thread count.
TEST_F(KcuProcessors, NothingSetUsesEveryCoreOnceAndReportsOnce) {
    OPEN_PROJECT project("");
    TK_MESSAGES messages;
    ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_num_cores(), 8);
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(), 8);
    EXPECT_FALSE(KCU_THREAD_RESOURCE_MANAGER::max_procs_limited_by_user());
    auto all = messages.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, 19354u);
    EXPECT_EQ(all[1].id, 20030u);
    EXPECT_EQ(all[1].text, "Parallel compilation is enabled and will use 8 of the 8 processors detected");

    messages.clear();
    ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
    EXPECT_EQ(messages.count(20030), 0u);

    TK_INI_SCOPE ini{{"enable_korvane_veltrathreading", "on"}};
    ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(), 16);
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_num_cores(), 8);
    ASSERT_EQ(messages.count(11104), 1u);
    EXPECT_EQ(
        messages.with_id(11104)[0].text,
        "Parallel Compilation has detected 16 hardware threads are supported by 8 physical processor cores. "
        "Parallel compilation will use up to 16 threads.");
}

TEST_F(KcuProcessors, SettingThatIsNotACountIsRefused) {
    for (const char* value : {"0", "abc", "4x", "99999999999", "\"\""}) {
        OPEN_PROJECT project(procs(value));
        PUT_PROCESSOR_MANAGER::reset();
        TK_MESSAGES messages;
        EXPECT_FALSE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true)) << value;
        EXPECT_FALSE(PUT_PROCESSOR_MANAGER::is_initialized()) << value;
        ASSERT_EQ(messages.count(20026), 1u) << value;
        EXPECT_EQ(messages.with_id(20026)[0].type, MSG_POST_TYPE_ERROR);
    }
}

TEST_F(KcuProcessors, CommandLineWinsOverTheSetting) {
    OPEN_PROJECT project(procs("4"));
    KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(2);
    TK_MESSAGES messages;
    ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(), 2);
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_num_cores(), 2);
    EXPECT_TRUE(KCU_THREAD_RESOURCE_MANAGER::max_procs_limited_by_user());
    ASSERT_EQ(messages.count(20032), 1u);
    EXPECT_EQ(messages.with_id(20032)[0].text,
              "Parallel compilation is enabled and will use up to 2 processors");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(-2)), "value >= -1");
}

TEST_F(KcuProcessors, LowerCaseAllInTheEnvironmentIsNoKeyword) {
    OPEN_PROJECT project(procs("DEFAULT"));
    setenv("KORVANE_NUM_PARALLEL_PROCESSORS", "all", 1);
    TK_MESSAGES messages;
    ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
    unsetenv("KORVANE_NUM_PARALLEL_PROCESSORS");
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(), 8);
    EXPECT_EQ(messages.count(19354), 0u);  // the user gave a count
}

// Own process: the cap is read once at load.
TEST(KcuProcessorCap, CapLimitsAllProcessors) {
    GEN_MACHINE_INFO::set_counts(16, 16);
    ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, false));
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(),
              KCU_THREAD_RESOURCE_MANAGER::get_max_num_procs_supported());
    GEN_MACHINE_INFO::reset_counts();
}

}  // namespace kcu_thread_resource_manager_test
