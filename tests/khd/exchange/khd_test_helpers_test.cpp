/*
 * Checks the helpers that tests build on: writing project files, comparing streams, making
 * namespaces, netlists and atoms, and setting up a mock design database. Misuse is tested through
 * TK_INTERNAL_ERROR_OF, which yields the text of the internal error raised by the wrapped
 * statement. The design tests either call start(), which writes the project, runs set_up and
 * creates the design, or take those steps by hand where a state in between matters. Environment
 * variables, the current directory and the unit-test flags belong to the whole process, so a test
 * that changes them can affect what runs after it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "devstore_dmgr.h"
#include "khd_design_fixture.h"
#include "khd_routing_splitter_sys.h"
#include "khd_unit_test_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "testkit.h"

namespace khd_test_helpers_test {

class KhdTestBuilders : public KHD_TEST_PROJECT {};
class KhdDesignTestHelper : public KHD_DESIGN_FIXTURE {};

// Sets environment variables for its lifetime.
class ENV_SCOPE {
  public:
    // The name is noted before the variable is set, so the destructor finds it. Setting a name
    // again overwrites its value and lists the name twice, which does no harm because unsetting an
    // absent variable succeeds.
    void set(const std::string& name, const std::string& value) {
        m_names.push_back(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    // Removes the variables instead of putting earlier values back: one that was set before the
    // scope began is gone after it.
    ~ENV_SCOPE() {
        for (const std::string& name : m_names)
            unsetenv(name.c_str());
    }

  private:
    std::vector<std::string> m_names;
};

TEST_F(KhdTestBuilders, ProjectFilesAreWrittenAsTheSettingsManagerReadsThem) {
    // The first string of each pair becomes a PROJECT_REVISION line, in list order.
    ASSERT_TRUE(KHD_TEST::create_kpf("p", {{"a", ""}, {"b", ""}}));
    EXPECT_EQ(KHD_TEST::read_file("p.kpf"),
              "KHD_MODE = \"on\"\n\nPROJECT_REVISION = \"a\"\nPROJECT_REVISION = \"b\"\n");
    // An empty revision list makes the call fail, yet the project file has been written by then,
    // so a false result does not mean an untouched folder.
    EXPECT_FALSE(KHD_TEST::create_project_and_revision_files("q", {}));
    EXPECT_TRUE(std::filesystem::exists("q.kpf"));
    // q.kpf exists from the failed call above, and create_file refuses to replace a file.
    EXPECT_FALSE(KHD_TEST::create_file("q.kpf", "other"));

    // The text goes in without a final line end and is read back with one: 12 characters in, 13
    // out.
    ASSERT_TRUE(KHD_TEST::create_file("two_lines.txt", "first\nsecond"));
    EXPECT_EQ(KHD_TEST::read_file("two_lines.txt"), "first\nsecond\n");
    EXPECT_EQ(KHD_TEST::read_file("missing.txt"), "");

    // The project text names the project's folder, which holds the project file of the same name.
    std::filesystem::create_directories("proj");
    // The helper writes into the current directory, so the files land in proj.
    ASSERT_TRUE(FIO_FILE_SYSTEM::change_current_directory("proj"));
    ASSERT_TRUE(KHD_TEST::create_project_and_revision_files("proj", {{"top", ""}}));
    // Opening takes the folder name proj relative to the current directory, so the test must step
    // back out first.
    ASSERT_TRUE(FIO_FILE_SYSTEM::change_current_directory(m_folder.string()));
    EXPECT_TRUE(KHD_TEST::open_project_and_revision("proj", "top"));
    EXPECT_EQ(KHD_ROOT::get().get_revision_name(), "top");
    EXPECT_TRUE(KHD_TEST::close_project_and_revision());
    EXPECT_FALSE(ACF_MANAGER::get_acf_manager()->is_project_open());
    // Removal, like creation, works on the current directory. It comes after the project is
    // closed.
    ASSERT_TRUE(FIO_FILE_SYSTEM::change_current_directory("proj"));
    EXPECT_TRUE(KHD_TEST::remove_project_and_revision_files("proj", {{"top", ""}}));
    EXPECT_FALSE(std::filesystem::exists("proj.kpf"));
}

TEST_F(KhdTestBuilders, StreamsCompareWithAndWithoutWhitespace) {
    // Without its blank and line end this text is "abc", so the first comparison passes and the
    // exact one fails. The same stream serves three comparisons, so a helper must not leave it
    // drained for the next.
    std::istringstream stream("a b\nc");
    EXPECT_TRUE(KHD_TEST::verify_stream(stream, "abc"));
    EXPECT_FALSE(KHD_TEST::verify_streambuf(stream, "abc"));
    EXPECT_TRUE(KHD_TEST::verify_streambuf(stream, "a b\nc"));
}

TEST_F(KhdTestBuilders, DirectoryNamesMayNotClimbOut) {
    std::filesystem::create_directories("keep/inner");
    // The error text is the broken condition itself, so rewording the check in the helper changes
    // this string.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_TEST::delete_directory("keep/inner")),
              "name.find('/') == std::string::npos");
    // A plain name that merely begins with two dots is refused too, since the check looks for ".."
    // at any position.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_TEST::delete_directory("..keep")),
              "name.find(\"..\") == std::string::npos");
    // Both refusals came before anything was removed; the accepted name below then goes with its
    // contents.
    EXPECT_TRUE(std::filesystem::exists("keep/inner"));
    KHD_TEST::delete_directory("keep");
    EXPECT_FALSE(std::filesystem::exists("keep"));
}

TEST_F(KhdTestBuilders, IncludedFamiliesFollowTheBuildVariables) {
    // Fatal on failure, because the lines below index the table up to 2.
    ASSERT_EQ(KHD_TEST::families.size(), 3u);
    EXPECT_EQ(KHD_TEST::families[0].code_name, "morvalest");
    EXPECT_NE(KHD_TEST::families[2].part, DEV_PART_INVALID);
    ENV_SCOPE env;
    env.set("BUILD_INCLUDES_morvalest", "0");
    env.set("BUILD_INCLUDES_brisko", "1");
    env.set("BUILD_INCLUDES_tervalunde", "1");
    // The first family is switched off and two are on, so the search has to stop at index 1, the
    // earlier of the two, and the device is that entry's part.
    EXPECT_EQ(KHD_TEST::find_included_family(), 48);
    EXPECT_EQ(KHD_TEST::find_included_device(), KHD_TEST::families[1].part);
    env.set("BUILD_INCLUDES_brisko", "0");
    env.set("BUILD_INCLUDES_tervalunde", "0");
    // With no family left the lookup ends in an internal error, not in a special return value.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_TEST::find_included_family()),
              "There are no recognized device families in the current build.");
    // A value outside the recognized families is reported by its number.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_TEST::build_includes_family(static_cast<DEV_FAMILY_ENUM>(7))),
              "Family \"7\" is not a recognized device family.");
}

TEST_F(KhdTestBuilders, OneTestDeviceAtATime) {
    {
        // The inner block ends the creator's life before the last check, since its destructor is
        // what clears the current device.
        KHD_TEST_DEVICE_CREATOR device;
        ASSERT_NE(DMGR_UTILITY::get_current_device(), nullptr);
        // A second creator is refused while the first lives. The macro argument is a whole
        // declaration, so the constructor runs inside the check.
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_TEST_DEVICE_CREATOR second), "Device has already been created!");
    }
    EXPECT_EQ(DMGR_UTILITY::get_current_device(), nullptr);
}

TEST_F(KhdTestBuilders, HierarchyAssignmentsStayInsideOneNamespace) {
    std::unique_ptr<HDB_NAMESPACE> first(KHD_TEST::create_namespace("first"));
    std::unique_ptr<HDB_NAMESPACE> second(KHD_TEST::create_namespace("second"));
    HDB_INSTANCE_NAME* a = KHD_TEST::create_name(first.get(), "a", "", "", nullptr);
    HDB_INSTANCE_NAME* b = KHD_TEST::create_name(second.get(), "b", "", "", nullptr);
    // The root of "first" gets a source component with an INSTANCE section before the assignments
    // are tried; the calls below ask for that section type.
    HDB_SOURCE_COMPONENT* component = first->create_source_component("first");
    first->get_root()->set_source_component(component);
    KHD_TEST::create_section(component, ACF_SECTION_TYPE_INSTANCE, "");
    // With a name at both ends, here from two namespaces, the builder stops with an internal
    // error. A null second name gives an assignment on a alone, which can be found again through
    // a.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_TEST::create_hdb_instance_assignment(
                  ACF_VARIABLE_TYPE_PARTITION, "u_a", ACF_SECTION_TYPE_INSTANCE, a, b)),
              "So, we are supporting P2P assignments now?");
    HDB_OPTION* option = KHD_TEST::create_hdb_instance_assignment(ACF_VARIABLE_TYPE_PARTITION, "u_a",
                                                                  ACF_SECTION_TYPE_INSTANCE, a, nullptr);
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(HDB_OPTION::get_option(a, ACF_VARIABLE_TYPE_PARTITION, false, 0), option);
}

// The builder puts the atom into the netlist under the name and completes it; an atom the netlist
// merely took is not completed.
TEST_F(KhdTestBuilders, NewAtomsAreNamedAndCompleted) {
    // Declared before the model so that it is destroyed after it: the atom refers to a name that
    // lives in this namespace.
    std::unique_ptr<HDB_NAMESPACE> names(KHD_TEST::create_namespace("n"));
    HDB_INSTANCE_NAME* name = KHD_TEST::create_name(names.get(), "r", "", "", nullptr);
    std::unique_ptr<CDB_ATOM_KDB_MODEL> model(
        KHD_TEST::create_netlist_model(KHD_TEST::create_path("lib", "blk")));
    CDB_ATOM_NETLIST* netlist = model->get_atom_netlist();
    ASSERT_TRUE(netlist->empty());
    CDB_ATOM_NODE* added = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
    KHD_TEST::add_new_atom(netlist, added, name);
    CDB_ATOM_NODE* taken = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
    netlist->add_node(taken, false);
    // Local nodes keep the order of insertion, whichever way they were added.
    ASSERT_EQ(netlist->local_nodes(), (std::vector<CDB_ATOM_NODE*>{added, taken}));
    EXPECT_EQ(added->get_parent_netlist(), netlist);
    EXPECT_EQ(added->get_instance_name(), name);
    EXPECT_EQ(netlist->get_atom(name), added);
    EXPECT_TRUE(added->creation_finished());
    EXPECT_FALSE(taken->creation_finished());
}

TEST(KhdUnitTest, TheFlagStaysOnOnceSet) {
    // Holds only while nothing earlier in the process has switched the flag on; the test itself
    // leaves it on.
    EXPECT_FALSE(KHD_UNIT_TEST::unit_test());
    KHD_UNIT_TEST::set_unit_test_mode();
    EXPECT_TRUE(KHD_UNIT_TEST::unit_test());
}

TEST(KhdRoutingSplitter, WithoutRouteInformationGidsEndingIn999AreDeepestSpineClocks) {
    // The top bit is dropped before the decimal ending is looked at. Taken whole, 0x80000000 |
    // 1999 is 2147485647 and ends in 647; without the bit it is 1999 and ends in 999. The next
    // case shows that the bit is not required.
    EXPECT_TRUE(KHD_ROUTING_SPLITTER::is_deepest_preserved_sclk(nullptr, 0x80000000u | 1999));
    EXPECT_TRUE(KHD_ROUTING_SPLITTER::is_deepest_preserved_sclk(nullptr, 999));
    EXPECT_FALSE(KHD_ROUTING_SPLITTER::is_deepest_preserved_sclk(nullptr, 0x80000000u | 998));
}

TEST_F(KhdDesignTestHelper, SetUpNeedsUnitTestModeOfTheGeneralLibrary) {
    write_project();
    gen_set_utst_mode(false);
    // A local helper, so m_helper stays empty and the fixture's tear-down has no half-finished
    // set-up to deal with.
    KHD_DESIGN_FIXTURE_HELPER helper(project_dir(), "proj", "top");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(helper.set_up()), "gen_is_utst_mode()");
    // The mode is checked before set_up turns this flag on, so a refused set-up leaves it off.
    EXPECT_FALSE(KHD_UNIT_TEST::unit_test());
    // Puts the mode back for later tests in the process. The checks above are EXPECT, so a failed
    // one still lets control reach this line.
    gen_set_utst_mode(true);
}

TEST_F(KhdDesignTestHelper, SetUpReplacesAnOldDatabaseWithTheMockModels) {
    write_project();
    // The leftover has to be in the database folder before set_up runs, or its absence afterwards
    // would prove nothing.
    std::filesystem::create_directories(m_folder / "kdb" / "stale");
    // Done by hand instead of by start(), which would also create the design; the tear-down below
    // is to run without one.
    m_helper = std::make_unique<KHD_DESIGN_FIXTURE_HELPER>(project_dir(), "proj", "top");
    m_helper->set_up();
    EXPECT_TRUE(KHD_UNIT_TEST::unit_test());
    EXPECT_FALSE(std::filesystem::exists(m_folder / "kdb" / "stale"));
    KDB_SERVICE* service = m_helper->service();
    ASSERT_EQ(service, KHD_ROOT::get().get_kdb_service());
    KDB_PATH flat(service->get_flat_block_vlnv("top"));
    flat.set_snapshot("synthesized");
    flat.set_model("names");
    EXPECT_TRUE(service->model_exists(flat));
    // The copy keeps snapshot and model and changes only the block name, so this path leads to the
    // root partition's names; changing the model then leads to its netlist.
    KDB_PATH root = flat;
    root.set_name("root_partition");
    EXPECT_TRUE(service->model_exists(root));
    root.set_model("netlist");
    EXPECT_TRUE(service->model_exists(root));

    // Without a design of the empty name, tear-down only resets the root and closes the project.
    m_helper->tear_down();
    EXPECT_EQ(KHD_ROOT::get().get_kdb_service(), nullptr);
    EXPECT_FALSE(ACF_MANAGER::get_acf_manager()->is_project_open());
    EXPECT_TRUE(KHD_UNIT_TEST::unit_test());
}

// The root partition's names hang below the flat block by a linker of their own, not by the flat
// namespace's linker; relinking goes through it.
TEST_F(KhdDesignTestHelper, DesignModelsLinkTheRootPartitionWithANewLinker) {
    start();
    KHD_PARTITION* root = KHD_TEST::create_design_models(
        *m_design, KDB_VLNV("_compiler", "top", "any", "1.0"), KHD_SNAPSHOT::SYNTHESIZED);
    HDB_NAMESPACE& flat_namespace = m_design->get_flat().get_hdb();
    HDB_INSTANCE_NAME* root_root = root->get_hdb().get_root();
    EXPECT_EQ(root_root->get_link_parent(), flat_namespace.get_root());
    HDB_MODEL_LINKER* linker = root->get_hdb().get_model_linker();
    EXPECT_NE(linker, flat_namespace.get_model_linker());
    // The linker holds the one link between the two roots. Undoing and redoing it succeeds, which
    // shows that the link is this linker's, and leaves the design as it was built.
    EXPECT_EQ(linker->size(), 1u);
    EXPECT_TRUE(linker->unlink(flat_namespace.get_root(), root_root));
    EXPECT_TRUE(linker->link(flat_namespace.get_root(), root_root));
}

TEST_F(KhdDesignTestHelper, DesignModelsGiveARootPartitionWithItsOwnSettingsAndNetlist) {
    start();
    const KDB_VLNV vlnv("_compiler", "top", "any", "1.0");
    KHD_PARTITION* root = KHD_TEST::create_design_models(*m_design, vlnv, KHD_SNAPSHOT::FINALIZED);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, &m_design->get_top_partition());
    EXPECT_EQ(root->get_partition_name(), "root_partition");
    EXPECT_TRUE(root->has_netlist());
    // The factory hands out the root partition's own netlist, the same object by address.
    EXPECT_EQ(khd_root_netlist_factory(), &root->get_netlist());
    // The name in the given vlnv, "any", does not become the flat block's name.
    EXPECT_EQ(m_design->get_flat_block_vlnv().name, "_flat");
    // FINALIZED appears as "final" in the paths, and the root's state carries the same snapshot as
    // the flat block.
    const KDB_PATH& flat_path = m_design->get_flat().get_kdb_state()->get_path();
    EXPECT_EQ(flat_path.get_snapshot(), "final");
    EXPECT_EQ(flat_path.get_iteration(), 1);
    const KDB_PATH& root_path = root->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->get_path();
    EXPECT_EQ(root_path.get_snapshot(), "final");
    EXPECT_EQ(root_path.get_name(), "root_partition");
    EXPECT_EQ(m_design->get_flat().get_chip_db().get_user_family_enum(), 50);

    // Both namespaces come from the service set up for building names: a type database, a short-name
    // database shared by the chip "top", the root's own entity with its section "my_top".
    for (HDB_NAMESPACE* names : {&m_design->get_flat().get_hdb(), &root->get_hdb()}) {
        // Tells in a failure message which namespace was being checked, as both rounds run the
        // same lines.
        SCOPED_TRACE(names->get_name());
        EXPECT_TRUE(names->has_type_db());
        const HDB_SHORT_NAME_DB* short_names = names->get_short_name_db();
        ASSERT_NE(short_names, nullptr);
        EXPECT_EQ(short_names->get_namespace(), names);
        const HDB_CHIP* chip = names->find_chip("top");
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->get_chip_type(), 1);
        EXPECT_EQ(chip->get_short_name_db(), short_names);
        const HDB_SOURCE_COMPONENT* entity = names->get_root()->get_source_component();
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->get_name(), names->get_root()->get_name());
        EXPECT_NE(entity->find_section(ACF_SECTION_TYPE_ENTITY, "my_top"), nullptr);
    }
    // A model made directly has neither database.
    std::unique_ptr<HDB_MODEL> direct(KHD_TEST::create_hdb_model(KHD_TEST::create_path("lib", "blk")));
    EXPECT_FALSE(direct->get_namespace()->has_type_db());
    EXPECT_EQ(direct->get_namespace()->get_short_name_db(), nullptr);

    // A child partition brings its settings, its netlist and its black box in the parent's netlist.
    HDB_INSTANCE_NAME* name = KHD_TEST::create_name(&root->get_hdb(), "u1", "", "", nullptr);
    // The instance name must exist in the parent's namespace first; the box in the parent's
    // netlist then refers to that same name.
    KHD_PARTITION* child =
        KHD_TEST::create_partition(*m_design, name, KDB_VLNV("_compiler", "top", "u1", "1.0"), *root);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->get_parent(), root);
    EXPECT_TRUE(child->has_hdb());
    // Fatal on failure, because front() below needs a node. The single node is the child's black
    // box.
    ASSERT_EQ(root->get_netlist().size(CDB_TRAVERSE::LOCAL), 1u);
    const CDB_ATOM_NODE* box = root->get_netlist().local_nodes().front();
    EXPECT_EQ(box->get_instance_name(), name);
    EXPECT_TRUE(box->creation_finished());
    // A null argument is accepted here, and the caller owns the model that comes back.
    std::unique_ptr<KDB_IP_XACT_MODEL> meta(KHD_DESIGN_TEST_HELPER::create_new_ip_xact_model(nullptr));
    EXPECT_EQ(meta->get_name(), "meta");
}

}  // namespace khd_test_helpers_test
