/*
 * Drives the single shared root of the design model through its life: set-up from an open project,
 * start of the database service, registration of designs, and the reset that clears it all. The
 * root, the settings manager and the command-line values outlive a test, so what one test sets
 * must be undone before the next. Opening a project through PJC_PROJECT notifies the root, which
 * starts itself; opening it through ACF_MANAGER alone only makes the settings available, and the
 * test then calls initialize. Options such as kdb_path have to be added after a reset and before
 * that set-up. Two tests need no project file and use debug_initialize with a revision and a path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom_atmx.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "iofloor_fpp.h"
#include "khd_cli_impl.h"
#include "khd_root_sys.h"
#include "khd_test_project.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_cdb_sgate.h"
#include "store_hdb.h"
#include "store_idb.h"
#include "store_kcd.h"
#include "store_kdb.h"
#include "store_rdb.h"
#include "store_u2b2_cdb.h"
#include "sysrt_pjc.h"
#include "testkit.h"

namespace khd_root_test {

class KhdRoot : public KHD_TEST_PROJECT {
  protected:
    void TearDown() override {
        // The project is closed first, while the root can still answer the close notification. The
        // explicit reset then covers tests that initialised the root without PJC_PROJECT, and the
        // base class cleans up last.
        PJC_PROJECT::close();
        KHD_ROOT::get().reset();
        KHD_TEST_PROJECT::TearDown();
    }

    // An absolute folder below the test folder whose text has exactly the length.
    std::string folder_of_length(size_t length) const {
        // The length must be at least that of the test folder plus the five characters added here;
        // for a smaller one the loop does not run and the result is longer than asked.
        std::string folder = m_folder.string() + "/kdb_";
        // A slash goes in at every offset from the test folder that is a multiple of 100. The text
        // starts at offset 5, so offsets 5 to 99 get 'x', offset 100 gets '/', then 200 and so on.
        // No component exceeds 99 characters, which keeps a path of 513 characters within the
        // usual file name limit.
        while (folder.size() < length)
            folder += (folder.size() - m_folder.string().size()) % 100 == 0 ? '/' : 'x';
        // A named folder is made only where its parent is.
        std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
        return folder;
    }
};

TEST_F(KhdRoot, ProjectOpenStartsTheServiceWithTheHandlersInOrderAndCloseResets) {
    write_project();
    ASSERT_EQ(PJC_PROJECT::open(m_folder.string() + "/proj.kpf", "top"), 0);

    KHD_ROOT& root = KHD_ROOT::get();
    KDB_SERVICE* service = root.get_kdb_service();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service, kdb_get_default_service());
    EXPECT_EQ(service->get_default_library(), "top");
    EXPECT_EQ(service->get_root_directory(), m_folder.string() + "/kdb");
    EXPECT_EQ(root.get_revision_name(), "top");

    // This type comes first in the list and is also the dependency that the other types share, so
    // it is kept for both checks.
    const std::string names = HDB_MODEL::s_model_type_string;
    // The order matters, as the vectors are compared element by element: a handler stands after
    // the ones it depends on, for example the atom traits after the atoms.
    const std::vector<std::string> expected_types = {
        names,
        KDB_IP_XACT_MODEL::s_model_type_string,
        CDB_CHIP_KDB_MODEL::s_model_type_string,
        DBCM_MODEL::s_model_type_string,
        DBCM_CHIPX_MODEL::s_model_type_string,
        DBCM_DEVICE_MODEL::s_model_type_string,
        FPP_PLACEMENT_STATE_MODEL::s_model_type_string,
        CDB_ATOM_KDB_MODEL::s_model_type_string,
        ATMX_ATOM_TRAITS_MODEL::s_model_type_string,
        U2B2_MAPPING_MODEL::s_model_type_string,
        CDB_ROUTING_MODEL::s_model_type_string,
        RDB_MODEL::s_model_type_string,
        KDB_DIRECTORY_MODEL::s_model_type_string,
        IDB_MODEL::s_model_type_string,
        CDB_SGATE_KDB_MODEL::s_model_type_string,
        KHD_SDC_DATABASE_MODEL::s_model_type_string,
        KHD_SOURCE_DATABASE_MODEL::s_model_type_string,
        CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::s_model_type_string,
        CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::s_model_type_string,
        "constraints"};
    std::vector<std::string> types;
    for (KDB_MODEL_HANDLER* handler : service->get_handlers())
        types.push_back(handler->name_of_handled_type());
    EXPECT_EQ(types, expected_types);
    for (const std::string& type : expected_types) {
        // The rule is a single dependency on the first type. That type itself has none, and the
        // atom traits have two, with the atoms named before the shared one.
        std::vector<std::string> dependencies = {names};
        if (type == names)
            dependencies.clear();
        if (type == ATMX_ATOM_TRAITS_MODEL::s_model_type_string)
            dependencies = {CDB_ATOM_KDB_MODEL::s_model_type_string, names};
        EXPECT_EQ(service->get_handler_model_types(type), dependencies) << type;
    }

    // A design and an option are left behind on purpose, so that the close has something to clear
    // in both places.
    root.create_design("");
    KHD_CLI::get().add("preserve", "u1:synthesized");
    PJC_PROJECT::close();
    EXPECT_FALSE(root.has_design(""));
    EXPECT_EQ(root.get_kdb_service(), nullptr);
    EXPECT_EQ(kdb_get_default_service(), nullptr);
    EXPECT_TRUE(KHD_CLI_IMPL::get_instance().get_values("preserve").empty());
    // The reset empties the root in place and does not replace it, so a reference taken before the
    // close stays valid.
    EXPECT_EQ(&root, &KHD_ROOT::get());
}

TEST_F(KhdRoot, QueuedOpenWithoutAProjectRecordIsIgnored) {
    write_project();
    // With the settings open, an initialisation could succeed; the missing service at the end
    // therefore shows that the notifications were ignored, not that they failed for want of a
    // project. One carries no record at all, the other a record whose pointer is null.
    ASSERT_EQ(ACF_MANAGER::get_acf_manager()->open_project(m_folder.string(), "proj", "top"),
              ACF_MANAGER::LEGAL);
    EXPECT_EQ(ntfq_broadcast("NTFQ_MSG_NOTIFY_PROJECT_OPEN", 0, true), 0);
    NTFQ_PROJECT_RECORD empty_record{1, nullptr};
    EXPECT_EQ(ntfq_broadcast("NTFQ_MSG_NOTIFY_PROJECT_OPEN", reinterpret_cast<uint64_t>(&empty_record), true),
              0);
    EXPECT_EQ(KHD_ROOT::get().get_kdb_service(), nullptr);
    ACF_MANAGER::get_acf_manager()->close_project(false);
}

TEST_F(KhdRoot, InitializeWithoutAnOpenProjectFailsAndLaterSucceeds) {
    write_project();
    KHD_ROOT& root = KHD_ROOT::get();
    EXPECT_FALSE(root.initialize("", "", "", ""));
    // A failed initialisation is not remembered as done, so ensure_initialized fails too and
    // create_design stops on its own check.
    EXPECT_FALSE(root.ensure_initialized());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(root.create_design("")), "is_initialized");
    ASSERT_EQ(ACF_MANAGER::get_acf_manager()->open_project(m_folder.string(), "proj", "top"),
              ACF_MANAGER::LEGAL);
    // No explicit initialize is needed here: ensure_initialized sets the root up from the project
    // that is now open.
    EXPECT_TRUE(root.ensure_initialized());
    EXPECT_NE(root.get_kdb_service(), nullptr);
    // The same revision and path again: nothing new is started.
    KDB_SERVICE* service = root.get_kdb_service();
    EXPECT_TRUE(root.initialize("", "", "", ""));
    EXPECT_EQ(root.get_kdb_service(), service);
    // Handlers registered a second time on the same service would raise this count above 20.
    EXPECT_EQ(service->get_handlers().size(), 20u);
    ACF_MANAGER::get_acf_manager()->close_project(false);
}

// A database folder of exactly the limit is taken; one character more is refused with its message and
// leaves the root initialised without a service.
TEST_F(KhdRoot, DatabaseFolderLengthLimit) {
    write_project();
    for (size_t length : {size_t(512), size_t(513)}) {
        KHD_ROOT& root = KHD_ROOT::get();
        // The reset comes before the new option: a root still set up would keep the first folder,
        // and two kdb_path values at once are an internal error.
        root.reset();
        const std::string folder = folder_of_length(length);
        ASSERT_EQ(folder.size(), length);
        KHD_CLI::get().add("kdb_path", folder);
        ASSERT_EQ(ACF_MANAGER::get_acf_manager()->open_project(m_folder.string(), "proj", "top"),
                  ACF_MANAGER::LEGAL);
        TK_MESSAGES messages;
        const bool initialized = root.initialize("", "", "", "");
        // Closed before the checks, so that neither the continue nor a failed assertion leaves the
        // settings open for the next round. The service does not need them any more.
        ACF_MANAGER::get_acf_manager()->close_project(false);
        if (length == 512) {
            EXPECT_TRUE(initialized);
            ASSERT_NE(root.get_kdb_service(), nullptr);
            EXPECT_EQ(root.get_kdb_service()->get_root_directory(), folder);
            EXPECT_EQ(messages.count(18537), 0u);
            continue;
        }
        EXPECT_FALSE(initialized);
        EXPECT_EQ(root.get_kdb_service(), nullptr);
        // The refusal shows only in the result of initialize; the root still counts as
        // initialised, and a later ensure_initialized does not report the failure again.
        EXPECT_TRUE(root.ensure_initialized());
        // An assertion, because front() below needs at least one message.
        ASSERT_EQ(messages.count(18537), 1u);
        const MSG_RECORD message = messages.with_id(18537).front();
        EXPECT_EQ(message.type, MSG_POST_TYPE_ERROR);
        EXPECT_EQ(
            message.text,
            "Zedra Korvane Crest attempted to access a project in a directory path that could cause database "
            "files to exceed the maximum file length for the operating system. To resolve this issue, move "
            "the project to a directory closer to a root drive. The following path to the project's /kdb "
            "directory has 513 characters, but only 512 characters are allowed: \"" +
                folder + "\".");
        // Designs can be created without a database service, since creation asks only that the
        // root is initialised.
        KHD_DESIGN* design = root.create_design("");
        ASSERT_NE(design, nullptr);
        root.destroy_design("");
    }
}

TEST_F(KhdRoot, ReinitialisingWithAnotherRevisionOrPathIsAnInternalError) {
    KHD_ROOT& root = KHD_ROOT::get();
    const std::string path = project_dir();
    ASSERT_TRUE(root.debug_initialize("rev_a", path));
    // The same revision and path again is accepted; a difference in either is refused until a
    // reset.
    EXPECT_TRUE(root.debug_initialize("rev_a", path));
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(root.debug_initialize("rev_b", path)),
        "KHD was previously initialized with revision rev_a, but is now being reinitialized with revision "
        "rev_b");
    // The revision is the first one again, so the path is the only difference and the message
    // names it.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(root.debug_initialize("rev_a", path + "other/")),
              "KHD was previously initialized with path " + path +
                  ", but is now being reinitialized with path " + path + "other/");
    root.reset();
    EXPECT_TRUE(root.debug_initialize("rev_b", path));
    EXPECT_EQ(root.get_revision_name(), "rev_b");
}

TEST_F(KhdRoot, ForcedOnRootResetsOnInitializeUnlessADesignExists) {
    write_project();
    KHD_ROOT& root = KHD_ROOT::get();
    // Without arguments the root gets a placeholder revision. The real initialisation below may
    // replace it with "top", where a changed revision would otherwise be an internal error.
    ASSERT_TRUE(root.debug_initialize());
    EXPECT_EQ(root.get_revision_name(), "<debug>");
    ASSERT_EQ(ACF_MANAGER::get_acf_manager()->open_project(m_folder.string(), "proj", "top"),
              ACF_MANAGER::LEGAL);
    EXPECT_TRUE(root.initialize("", "", "", ""));
    EXPECT_EQ(root.get_revision_name(), "top");

    root.reset();
    // Revision and path are given this time, so what stops the next initialize is the design: the
    // reset would take it away from whoever holds it.
    ASSERT_TRUE(root.debug_initialize("top", project_dir()));
    root.create_design("");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(root.initialize("", "", "", "")),
              "Can't reinitialize after creating a design");
    ACF_MANAGER::get_acf_manager()->close_project(false);
}

TEST_F(KhdRoot, DesignNamesAreUniqueAndKnown) {
    KHD_ROOT& root = KHD_ROOT::get();
    ASSERT_TRUE(root.debug_initialize("top", project_dir()));
    // The factory looks up the design with the empty name, which is an ordinary key here and must
    // be created before use.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(khd_root_netlist_factory()), "Unknown design \"\"");
    EXPECT_FALSE(root.has_design(""));
    KHD_DESIGN* design = root.create_design("");
    EXPECT_TRUE(root.has_design(""));
    EXPECT_EQ(root.get_design(""), design);
    // A second creation under a name in use fails and does not hand back the existing design.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(root.create_design("")), "Design \"\" already exists!");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(root.get_design("other")), "Unknown design \"other\"");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(root.destroy_design("other")), "Unknown design \"other\"");
    root.destroy_design("");
    EXPECT_FALSE(root.has_design(""));
    root.destroy_design("");  // an unknown empty name is ignored
}

TEST_F(KhdRoot, StoicSwitchSilencesTwoMessages) {
    write_project();
    // Set before initialize, because that call reads the switch and suppresses the messages.
    TK_INI_SCOPE ini({{"khd_stoic", "on"}});
    ASSERT_EQ(ACF_MANAGER::get_acf_manager()->open_project(m_folder.string(), "proj", "top"),
              ACF_MANAGER::LEGAL);
    EXPECT_TRUE(KHD_ROOT::get().initialize("", "", "", ""));
    EXPECT_TRUE(MSG_INDEX::get_default_index()->is_suppressed(17863));
    EXPECT_TRUE(MSG_INDEX::get_default_index()->is_suppressed(16579));
    // The suppression sits in the shared message index and not in the root, so resetting the root
    // is not relied on to lift it; later tests could otherwise miss these messages.
    MSG_INDEX::get_default_index()->reset();
    ACF_MANAGER::get_acf_manager()->close_project(false);
}

}  // namespace khd_root_test
