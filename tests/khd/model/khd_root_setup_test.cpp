// The root's set-up from the project: the database folder and its limit, the family check, the
// project opened by the root itself, and the designs left at unload.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core_fio.h"
#include "core_gen.h"
#include "core_msg.h"
#include "khd_cli_impl.h"
#include "khd_test_project.h"
#include "model/khd_root_impl.h"
#include "store_acf.h"
#include "store_kdb.h"
#include "sysrt_pjc.h"
#include "testkit.h"

namespace khd_root_setup_test {

constexpr unsigned k_path_too_long = 18537;
constexpr unsigned k_unsupported_family = 17965;

class KhdRootSetUp : public KHD_TEST_PROJECT {
  protected:
    void TearDown() override {
        ACF_MANAGER::get_acf_manager()->close_project(false);
        ACF_MANAGER::get_acf_manager()->set_command_line_family_override("");
        KHD_ROOT::get().reset();
        KHD_TEST_PROJECT::TearDown();
    }

    static ACF_MANAGER& acf() { return *ACF_MANAGER::get_acf_manager(); }

    void open_project() {
        ASSERT_EQ(acf().open_project(m_folder.string(), "proj", "top"), ACF_MANAGER::LEGAL);
    }

    // Opens the project, initialises the root and closes the project again; the root's result.
    bool initialize_from_project() {
        EXPECT_EQ(acf().open_project(m_folder.string(), "proj", "top"), ACF_MANAGER::LEGAL);
        const bool initialized = KHD_ROOT::get().initialize("", "", "", "");
        acf().close_project(false);
        return initialized;
    }

    std::string service_folder() const {
        KDB_SERVICE* service = KHD_ROOT::get().get_kdb_service();
        return service == nullptr ? "(no service)" : service->get_root_directory();
    }

    // An absolute folder below the test folder whose text has exactly the length.
    std::string folder_of_length(size_t length) const {
        std::string folder = m_folder.string() + "/kdb_";
        while (folder.size() < length)
            folder += (folder.size() - m_folder.string().size()) % 100 == 0 ? '/' : 'x';
        // A named folder is made only where its parent is.
        std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
        return folder;
    }
};

bool debug_line_written(const std::string& text) {
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.text == text)
            return true;
    return false;
}

// Sets an environment variable for its lifetime.
class ENV_SCOPE {
  public:
    ENV_SCOPE(const char* name, const char* value) : m_name(name) { setenv(name, value, 1); }
    ~ENV_SCOPE() { unsetenv(m_name); }
    ENV_SCOPE(const ENV_SCOPE&) = delete;
    ENV_SCOPE& operator=(const ENV_SCOPE&) = delete;

  private:
    const char* m_name;
};

// A negative limit cannot switch the check off: the default limit of 512 stays.
TEST_F(KhdRootSetUp, FolderLengthLimitFromTheIniAndItsDefault) {
    write_project();
    struct CASE {
        const char* path_limit;  // null: unset
        size_t length;
        bool accepted;
        int limit_reported;
    } cases[] = {{nullptr, 513, false, 512}, {"-1", 512, true, 0},  {"-1", 513, false, 512},
                 {"-600", 600, false, 512},  {"600", 600, true, 0}, {"600", 601, false, 600}};
    for (const CASE& c : cases) {
        const std::string label =
            std::string(c.path_limit ? c.path_limit : "unset") + "/" + std::to_string(c.length);
        KHD_ROOT::get().reset();
        TK_INI_SCOPE ini;
        if (c.path_limit != nullptr)
            ini.set("path_limit", c.path_limit);
        const std::string folder = folder_of_length(c.length);
        KHD_CLI::get().add("kdb_path", folder);
        TK_MESSAGES messages;
        EXPECT_EQ(initialize_from_project(), c.accepted) << label;
        EXPECT_EQ(KHD_ROOT::get().get_kdb_service() != nullptr, c.accepted) << label;
        if (c.accepted) {
            EXPECT_EQ(messages.count(k_path_too_long), 0u) << label;
            continue;
        }
        ASSERT_EQ(messages.count(k_path_too_long), 1u) << label;
        EXPECT_NE(messages.with_id(k_path_too_long)
                      .front()
                      .text.find(" has " + std::to_string(folder.size()) + " characters, but only " +
                                 std::to_string(c.limit_reported) + " characters are allowed"),
                  std::string::npos)
            << label;
    }
}

// The family message is posted only for a family without the design-database trait, and only when
// the switch or the environment asks; initialisation goes on either way.
TEST_F(KhdRootSetUp, UnsupportedFamilyIsReportedOnlyWhenAsked) {
    struct CASE {
        const char* family;
        bool ini_switch;
        bool environment;
        bool reported;
    } cases[] = {{"Zedra Aster", false, false, false},
                 {"Zedra Aster", true, false, true},
                 {"Zedra Aster", false, true, true},
                 {"Zedra Pelorn", true, true, false}};
    for (const CASE& c : cases) {
        const std::string label =
            std::string(c.family) + (c.ini_switch ? " ini" : "") + (c.environment ? " env" : "");
        m_family = c.family;
        write_project();
        KHD_ROOT::get().reset();
        TK_INI_SCOPE ini({{"KHD_ERROR_ON_UNSUPPORTED_FAMILY", c.ini_switch ? "on" : "off"}});
        std::unique_ptr<ENV_SCOPE> environment;
        if (c.environment)
            environment = std::make_unique<ENV_SCOPE>("KHD_ERROR_ON_UNSUPPORTED_FAMILY", "");
        TK_MESSAGES messages;
        EXPECT_TRUE(initialize_from_project()) << label;
        EXPECT_NE(KHD_ROOT::get().get_kdb_service(), nullptr) << label;
        ASSERT_EQ(messages.count(k_unsupported_family), c.reported ? 1u : 0u) << label;
        if (c.reported) {
            EXPECT_EQ(messages.with_id(k_unsupported_family).front().text,
                      "This family is not supported by the Korvane Crest Summit Edition software.");
        }
    }
}

// The folder named by the command line wins over the one of the settings; without either it is the
// project's own; a relative folder is taken from the current directory.
TEST_F(KhdRootSetUp, DatabaseFolderFromTheCommandLineOrTheSettings) {
    write_project("set_global_assignment -name KDB_PATH \"from_settings\"\n");
    EXPECT_TRUE(initialize_from_project());
    EXPECT_EQ(service_folder(), m_folder.string() + "/from_settings");

    KHD_ROOT::get().reset();
    KHD_CLI::get().add("kdb_path", "from_option");
    EXPECT_TRUE(initialize_from_project());
    EXPECT_EQ(service_folder(), m_folder.string() + "/from_option");

    KHD_ROOT::get().reset();
    KHD_CLI::get().add("kdb_path", "first");
    KHD_CLI::get().add("kdb_path", "second");
    open_project();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_ROOT::get().initialize("", "", "", "")),
              "Multiple --kdb_path given and only one is expected!");
    EXPECT_EQ(KHD_ROOT::get().get_kdb_service(), nullptr);
}

// The legacy database folder lies inside the design database unless the switch asks for the old one.
TEST_F(KhdRootSetUp, LegacyDatabaseFolderFollowsItsSwitch) {
    write_project();
    EXPECT_TRUE(initialize_from_project());
    KDB_SERVICE* service = KHD_ROOT::get().get_kdb_service();
    ASSERT_NE(service, nullptr);
    FIO_PATH inside(m_folder.string());
    inside = inside.joined(GEN_KDB_DIR_NAME).joined(service->get_path("").as_string());
    EXPECT_EQ(gen_get_db_dir_path(), inside.fullpath());
    EXPECT_TRUE(debug_line_written("Setting legacy db folder to " + inside.fullpath()));

    KHD_ROOT::get().reset();
    TK_INI_SCOPE ini({{"khd_set_legacy_db_path_to_kdb", "off"}});
    EXPECT_TRUE(initialize_from_project());
    EXPECT_EQ(gen_get_db_dir_path(), FIO_PATH(m_folder.string()).joined(GEN_DB_DIR_NAME).fullpath());
}

// Given the project's folder, name and revision, the root opens the project for its set-up, hands the
// family override on and closes the project again; with a part missing it opens nothing.
TEST_F(KhdRootSetUp, InitializeOpensAndClosesTheProjectItself) {
    m_family = "Zedra Aster";
    write_project();
    KHD_ROOT& root = KHD_ROOT::get();
    TK_INI_SCOPE ini({{"KHD_ERROR_ON_UNSUPPORTED_FAMILY", "on"}});

    EXPECT_FALSE(root.initialize(m_folder.string(), "proj", "", "Zedra Pelorn"));
    EXPECT_FALSE(acf().is_project_open());
    EXPECT_EQ(acf().get_command_line_family_override(), "");

    EXPECT_FALSE(root.initialize(m_folder.string(), "proj", "no_such_revision", ""));
    EXPECT_TRUE(debug_line_written("Could not open project"));
    EXPECT_FALSE(acf().is_project_open());
    EXPECT_FALSE(root.ensure_initialized());

    TK_MESSAGES messages;
    msg_clear_debug_lines();
    EXPECT_TRUE(root.initialize(m_folder.string(), "proj", "top", "Zedra Pelorn"));
    EXPECT_TRUE(debug_line_written("Successfully opened project"));
    // The override made the project's family one with the design database.
    EXPECT_EQ(messages.count(k_unsupported_family), 0u);
    EXPECT_FALSE(acf().is_project_open());
    EXPECT_EQ(root.get_revision_name(), "top");
    EXPECT_EQ(service_folder(), m_folder.string() + "/kdb");

    // A project already open is used as it is and stays open.
    root.reset();
    open_project();
    EXPECT_TRUE(root.initialize(m_folder.string(), "proj", "top", ""));
    EXPECT_TRUE(acf().is_project_open());
}

// The host's project object gives the folder, name and revision the root opens the project with.
TEST_F(KhdRootSetUp, InitializeFromTheHostsProjectObject) {
    write_project();
    ASSERT_EQ(PJC_PROJECT::open(m_folder.string() + "/proj.kpf", "top"), 0);
    const PJC_PROJECT project = *PJC_PROJECT::get_current_project();
    PJC_PROJECT::close();
    ASSERT_FALSE(acf().is_project_open());
    ASSERT_EQ(KHD_ROOT::get().get_kdb_service(), nullptr);

    msg_clear_debug_lines();
    EXPECT_TRUE(KHD_ROOT::get().initialize(project));
    EXPECT_TRUE(
        debug_line_written("Initializing KHD with path:proj:rev = " + m_folder.string() + ":proj:top"));
    EXPECT_FALSE(acf().is_project_open());
    EXPECT_EQ(KHD_ROOT::get().get_revision_name(), "top");
    EXPECT_EQ(service_folder(), m_folder.string() + "/kdb");
}

// Unload destroys what the compile left registered, one design after the other in name order.
TEST_F(KhdRootSetUp, UnloadDestroysTheDesignsStillRegistered) {
    auto root = std::make_unique<KHD_ROOT_IMPL>();
    ASSERT_TRUE(root->debug_initialize("top", project_dir()));
    root->create_design("b");
    root->create_design("a");
    msg_clear_debug_lines();
    root.reset();
    std::vector<std::string> destroyed;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.text.rfind("Destroying design ", 0) == 0)
            destroyed.push_back(line.text);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"Destroying design a", "Destroying design b"}));
    EXPECT_FALSE(KHD_ROOT::get().has_design("a"));
}

}  // namespace khd_root_setup_test
