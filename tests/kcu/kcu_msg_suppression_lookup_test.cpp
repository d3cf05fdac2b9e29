/*
 * Checks how a project's MESSAGE_DISABLE values turn message IDs off, by asking the lookup
 * directly and by looking at what the message factories then return. The first fixture writes a
 * small project to disk and opens it through the settings manager; the second gives the section
 * and the settings manager different values, so a test can tell which of them answered. The lookup
 * registration, the open project and the name manager's binding are process-wide, so whatever a
 * test sets up has to be undone before the next one runs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kcu_msg.h"
#include "kcu_msg_suppression_lookup_sys.h"
#include "kcu_test_project.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "testkit.h"

namespace kcu_msg_suppression_lookup_test {

namespace fs = std::filesystem;

// A project whose revision disables the given message IDs, with the lookup registered.
class KcuSuppressionProject : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process ID keeps test programs running at the same time in separate directories. The
        // directory is emptied first because an ID can come round again after an aborted run.
        m_dir = fs::temp_directory_path() / ("kv_kcu_suppress_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
        // closed before a test opens the project.
        std::ofstream(m_dir / "chip.kpf") << "PROJECT_REVISION = \"top\"\n";
        MSG_INDEX::get_default_index()->register_lookup_handler(KCU_MSG_SUPPRESSION_LOOKUP::get());
    }
    void TearDown() override {
        // The project is closed while its files still exist. This also runs after the test that
        // opens none.
        ACF_MANAGER::get_acf_manager()->close_project(false);
        MSG_INDEX::get_default_index()->unregister_lookup_handler(KCU_MSG_SUPPRESSION_LOOKUP::get());
        fs::remove_all(m_dir);
    }
    // Writes the values exactly as given, so tests can pass odd spellings. A failing ASSERT leaves
    // only this helper; the calling test carries on without its project.
    void open_with_disabled(const std::vector<std::string>& values) {
        std::ofstream ksf(m_dir / "top.ksf");
        for (const std::string& value : values)
            ksf << "set_global_assignment -name MESSAGE_DISABLE " << value << "\n";
        ksf.close();
        ASSERT_EQ(ACF_MANAGER::get_acf_manager()->open_project(m_dir.string(), "chip", "top"),
                  ACF_MANAGER::LEGAL);
    }

    fs::path m_dir;
};

TEST_F(KcuSuppressionProject, WithoutAnOpenProjectNothingIsSuppressed) {
    ASSERT_FALSE(ACF_MANAGER::get_acf_manager()->is_project_open());
    EXPECT_FALSE(KCU_MSG_SUPPRESSION_LOOKUP::get()->is_suppressed(20030));
    std::unique_ptr<MSG_I> info(kcu_msg_parallel_autodetect_multiple_processors(8, 8));
    EXPECT_FALSE(info->is_null());
}

TEST_F(KcuSuppressionProject, GlobalValuesAreComparedAsDecimalNumbers) {
    // The leading zero of 020030 must not select octal, which would give 8216. 20026 belongs to an
    // error: the lookup itself still answers true, and the exemption for errors shows only in what
    // the factories return.
    open_with_disabled({"020030", "19354", "20026", "11104x", "2003"});
    struct CASE {
        unsigned id;
        bool suppressed;
    };
    const CASE cases[] = {
        {20030, true},                                 // "020030"
        {19354, true}, {20026, true},  {11104, true},  // the leading digits count, as for any decimal read
        {2003, true},  {20031, false}, {20003, false}, {0, false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(KCU_MSG_SUPPRESSION_LOOKUP::get()->is_suppressed(c.id), c.suppressed) << c.id;
    // The revision lock is taken and given back.
    EXPECT_FALSE(ACF_MANAGER::get_acf_manager()->is_read_locked());
}

TEST_F(KcuSuppressionProject, SuppressedInfosAndWarningsAreNullErrorsAreNot) {
    open_with_disabled({"20030", "20031", "20026"});
    TK_MESSAGES log;
    // Whether a message is null is settled when it is built, so the settings have to be in place
    // before these calls.
    std::unique_ptr<MSG_I> info(kcu_msg_parallel_autodetect_multiple_processors(8, 8));
    std::unique_ptr<MSG_W> warning(kcu_msg_parallel_too_many_processors(32, 8));
    std::unique_ptr<MSG_E> error(kcu_msg_parallel_bad_acf("abc"));
    std::unique_ptr<MSG_I> other(kcu_msg_parallel_show_manual_num_procs(4));
    EXPECT_TRUE(info->is_null());
    EXPECT_TRUE(warning->is_null());
    EXPECT_FALSE(error->is_null());
    EXPECT_FALSE(other->is_null());
    EXPECT_FALSE(info->post());
    EXPECT_TRUE(error->post());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.all()[0].id, 20026u);
}

TEST_F(KcuSuppressionProject, AnUnregisteredLookupIsNotAsked) {
    open_with_disabled({"20030"});
    MSG_INDEX::get_default_index()->unregister_lookup_handler(KCU_MSG_SUPPRESSION_LOOKUP::get());
    EXPECT_FALSE(MSG_INDEX::get_default_index()->is_suppressed(20030));
    // Registering twice keeps one registration.
    MSG_INDEX::get_default_index()->register_lookup_handler(KCU_MSG_SUPPRESSION_LOOKUP::get());
    MSG_INDEX::get_default_index()->register_lookup_handler(KCU_MSG_SUPPRESSION_LOOKUP::get());
    EXPECT_TRUE(MSG_INDEX::get_default_index()->is_suppressed(20030));
    // One call is enough after two registrations. TearDown then unregisters a handler that is
    // already gone.
    MSG_INDEX::get_default_index()->unregister_lookup_handler(KCU_MSG_SUPPRESSION_LOOKUP::get());
    EXPECT_FALSE(MSG_INDEX::get_default_index()->has_lookup_handler(KCU_MSG_SUPPRESSION_LOOKUP::get()));
}

// The facade's section holds 20030; the settings manager disables 20031.
class KcuSuppressionSection : public ::testing::Test {
  protected:
    void SetUp() override {
        m_project = std::make_unique<kcu_test_project::KCU_TEST_PROJECT>(
            "set_global_assignment -name MESSAGE_DISABLE 20031\n");
        ACF_SECTION_TYPE_ENUM type{};
        ASSERT_TRUE(hdb_set_assignment(m_project->cap(), &type, static_cast<ACF_VARIABLE_TYPE_ENUM>(150),
                                       "020030", ""));
        // The assignment reached the settings manager too; its own value is put back there only.
        ACF_MGR_INPUT_PARAMETERS params;
        params.set_variable_type(static_cast<ACF_VARIABLE_TYPE_ENUM>(150));
        params.set_value_string("20031");
        ASSERT_NE(ACF_MANAGER::get_acf_manager()->set_assignment(params), nullptr);
        MSG_INDEX::get_default_index()->register_lookup_handler(KCU_MSG_SUPPRESSION_LOOKUP::get());
    }
    void TearDown() override {
        // The name manager may be bound to m_project->cap(), so it is released before the project
        // is destroyed. The call is also reached when the test never bound it.
        HDB_NAME_MGR::uninit();
        MSG_INDEX::get_default_index()->unregister_lookup_handler(KCU_MSG_SUPPRESSION_LOOKUP::get());
        m_project.reset();
    }

    std::unique_ptr<kcu_test_project::KCU_TEST_PROJECT> m_project;
};

TEST_F(KcuSuppressionSection, TheSectionDecidesOnceTheNameManagerIsBound) {
    HDB_NAME_MGR::init(m_project->cap());
    EXPECT_TRUE(KCU_MSG_SUPPRESSION_LOOKUP::get()->is_suppressed(20030));
    // The section answered, so the settings manager is not asked.
    EXPECT_FALSE(KCU_MSG_SUPPRESSION_LOOKUP::get()->is_suppressed(20031));
    TK_MESSAGES log;
    std::unique_ptr<MSG_I> info(kcu_msg_parallel_autodetect_multiple_processors(8, 8));
    EXPECT_TRUE(info->is_null());
    EXPECT_FALSE(info->post());
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(KcuSuppressionSection, WithoutTheNameManagerTheGlobalAssignmentsDecide) {
    // Guards against a binding left over from an earlier test, which would let the section answer
    // and swap the two results below.
    ASSERT_FALSE(HDB_NAME_MGR::is_initialized());
    EXPECT_FALSE(KCU_MSG_SUPPRESSION_LOOKUP::get()->is_suppressed(20030));
    EXPECT_TRUE(KCU_MSG_SUPPRESSION_LOOKUP::get()->is_suppressed(20031));
    std::unique_ptr<MSG_W> warning(kcu_msg_parallel_too_many_processors(32, 8));
    EXPECT_TRUE(warning->is_null());
}

}  // namespace kcu_msg_suppression_lookup_test
