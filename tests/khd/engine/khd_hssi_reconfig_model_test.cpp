/*
 * Checks how an engine copies the settings files that atoms refer to into a model on the root
 * partition, and how it rewrites the atoms' references to the stored names. The fixture builds a
 * design, puts an engine on it and writes two files that share a name but differ in text. A test
 * adds atoms with chosen references, creates the empty model, populates it, then reads back atoms,
 * model and messages. Create has to come before populate, since the files go into the model that
 * create adds. The last test calls the path resolution on its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "khd_database_utils_sys.h"
#include "khd_state_details_sys.h"
#include "khd_utils_design.h"
#include "khd_utils_sys.h"
#include "store_cdb_atom.h"
#include "store_kcd.h"
#include "testkit.h"

namespace khd_hssi_reconfig_model_test {

// One id serves both severities, so the tests find the message by id and tell error from warning
// by its type.
const unsigned k_cannot_add_file = 19436;

// Matches the whole text, not a part of it, among the lines printed since the last clear.
bool has_debug_line(const std::string& text) {
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "KHD" && line.text == text)
            return true;
    return false;
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    // The parent is created first because an ofstream does not create directories and would write
    // nothing. The stream is a temporary, so the file is flushed and closed when the statement
    // ends, before the engine can read it.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The root partition's netlist with transceiver atoms whose settings references are given.
class HSSI_RECONFIG_MODEL_TEST : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        build();
        // The engine is built over *m_design, so the design has to be there by now.
        m_engine = std::make_unique<KHD_DATABASE_UTILS>(*m_design);
        write_text(std::filesystem::current_path() / "ip" / "xcvr_a.mif", "settings a");
        // Same file name, other directory, other text: this is what forces a second stored name in
        // the populate test.
        write_text(std::filesystem::current_path() / "other" / "xcvr_a.mif", "settings of another a");
        // Cleared last, so that lines printed while the fixture is set up cannot satisfy a later
        // has_debug_line.
        msg_clear_debug_lines();
    }
    void TearDown() override {
        // The engine was built over the design, so it goes before the base class takes its own
        // things down.
        m_engine.reset();
        KHD_UTILS_DESIGN::TearDown();
    }

    // One atom per reference; nullptr leaves the atom without one.
    std::vector<CDB_ATOM_NODE*> add_atoms(const std::vector<const char*>& references) {
        std::vector<CDB_ATOM_NODE*> atoms;
        for (const char* reference : references) {
            CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(static_cast<CDB_ATOM_TYPE>(9), false);
            m_root->get_netlist().add_node(atom, false);
            // nullptr and "" are different cases: the first makes no set call at all, the second
            // stores an empty string.
            if (reference != nullptr) {
                EXPECT_TRUE(
                    cga_current_interface()->set_string_data(atom, CGA_STRING_RECONFIG_SETTINGS, reference));
            }
            atoms.push_back(atom);
        }
        return atoms;
    }
    static std::string reference_of(const CDB_ATOM_NODE* atom) {
        std::string value;
        // The result is ignored and value starts out empty, so an atom without a reference and one
        // with an empty reference both read as "".
        cga_current_interface()->get_string_data(atom, CGA_STRING_RECONFIG_SETTINGS, value);
        return value;
    }
    KHD_SOURCE_DATABASE_MODEL* model() {
        return m_root->get_state(KHD_PARTITION::s_unspecified)
            .get_typed_model<KHD_SOURCE_DATABASE_MODEL>(
                KHD_SOURCE_DATABASE_MODEL::s_hssi_dynamic_reconfig_model_name);
    }

    std::unique_ptr<KHD_DATABASE_UTILS> m_engine;
};

TEST_F(HSSI_RECONFIG_MODEL_TEST, CreateAddsAnEmptyModelAtThePartitionStatePath) {
    EXPECT_TRUE(m_engine->create_dynamic_reconfig_model_for_partition(*m_root));
    EXPECT_TRUE(has_debug_line("Creating a HSSI Dynamic Reconfiguration Source Database for partition \"" +
                               m_root->get_partition_name() + "\""));
    KHD_SOURCE_DATABASE_MODEL* created = model();
    // The expected path is the state's own path with just the model part set, so the test does not
    // depend on how the rest of the path is spelled.
    KDB_PATH want = m_root->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->get_path();
    want.set_model("hssi_dynamic_reconfig");
    EXPECT_EQ(created->get_path().as_string(), want.as_string());
    EXPECT_TRUE(created->get_files().empty());

    // Both calls refuse a netlist that is not modifiable. The error text is the failed condition
    // itself, which is why the two expected strings differ.
    m_root->get_netlist().set_modifiable(false);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_engine->create_dynamic_reconfig_model_for_partition(*m_root)),
              "partition.get_netlist().is_modifiable()");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_engine->populate_dynamic_reconfig_model_for_partition(*m_root)),
              "netlist.is_modifiable()");
    // Put back so that the fixture is torn down with a modifiable netlist.
    m_root->get_netlist().set_modifiable(true);
}

TEST_F(HSSI_RECONFIG_MODEL_TEST, PopulateStoresEveryFileAndPointsTheAtomsAtTheCopies) {
    const std::string absolute = (std::filesystem::current_path() / "other" / "xcvr_a.mif").string();
    // Of the six references three name a file: the first and the last name the same one, the
    // absolute path names its namesake. The other three name none and must come through unchanged
    // and without a message.
    const std::vector<CDB_ATOM_NODE*> atoms =
        add_atoms({"ip/xcvr_a.mif", nullptr, "{}", "", absolute.c_str(), "ip/xcvr_a.mif"});
    ASSERT_TRUE(m_engine->create_dynamic_reconfig_model_for_partition(*m_root));
    // Declared after the create call, so that the count below covers populate alone.
    TK_MESSAGES messages;

    EXPECT_TRUE(m_engine->populate_dynamic_reconfig_model_for_partition(*m_root));

    EXPECT_EQ(messages.size(), 0u);
    // Same name, different text: stored apart; the same file twice: stored once.
    const std::vector<std::string> want = {"xcvr_a.mif", "", "{}", "", "xcvr_a_1.mif", "xcvr_a.mif"};
    // Traced by index: 0 takes the free name xcvr_a.mif, 4 finds it taken by other text and gets
    // xcvr_a_1.mif, and 5 resolves to the file of 0 and shares its stored name.
    for (size_t i = 0; i < atoms.size(); ++i)
        EXPECT_EQ(reference_of(atoms[i]), want[i]) << i;
    // The map goes from stored name to file text, so this also proves that the contents were
    // copied and not just the names.
    EXPECT_EQ(model()->get_files(),
              (std::map<std::string, std::string>{{"xcvr_a.mif", "settings a"},
                                                  {"xcvr_a_1.mif", "settings of another a"}}));
    const std::string resolved = (std::filesystem::current_path() / "ip" / "xcvr_a.mif").string();
    EXPECT_TRUE(has_debug_line("get_resolved_hssi_reconfig_settings_file_path converted ip/xcvr_a.mif to " +
                               resolved));
    EXPECT_TRUE(has_debug_line("Added " + resolved + " as xcvr_a.mif"));
}

TEST_F(HSSI_RECONFIG_MODEL_TEST, AMissingFileStopsThePopulationWithAnError) {
    // The missing file stands between two good ones, so the test can tell what happens before the
    // failure from what happens after it.
    const std::vector<CDB_ATOM_NODE*> atoms =
        add_atoms({"ip/xcvr_a.mif", "ip/missing.mif", "other/xcvr_a.mif"});
    ASSERT_TRUE(m_engine->create_dynamic_reconfig_model_for_partition(*m_root));
    TK_MESSAGES messages;

    EXPECT_FALSE(m_engine->populate_dynamic_reconfig_model_for_partition(*m_root));

    const std::vector<MSG_RECORD> posted = messages.with_id(k_cannot_add_file);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].type, MSG_POST_TYPE_ERROR);
    // The message quotes the reference as the atom has it, not a resolved path.
    EXPECT_EQ(posted[0].text,
              "Unable to create project database files because the source file \"ip/missing.mif\" cannot be "
              "located.");
    // The atom before keeps its new reference and its file; the one after is not visited.
    EXPECT_EQ(reference_of(atoms[0]), "xcvr_a.mif");
    EXPECT_EQ(reference_of(atoms[1]), "ip/missing.mif");
    EXPECT_EQ(reference_of(atoms[2]), "other/xcvr_a.mif");
    // Nothing is rolled back: the file stored for the first atom stays in the model although
    // populate returned false.
    EXPECT_EQ(model()->get_files().size(), 1u);
}

// Runs in a process of its own: the switch is read once per process.
TEST_F(HSSI_RECONFIG_MODEL_TEST, AMissingFileIsAWarningUnderItsIniSwitchAndStillFails) {
    cfg_set_on("khd_src_db_model_error_to_warning");
    add_atoms({"ip/missing.mif"});
    ASSERT_TRUE(m_engine->create_dynamic_reconfig_model_for_partition(*m_root));
    TK_MESSAGES messages;

    // The switch changes the message type only. Callers still get false.
    EXPECT_FALSE(m_engine->populate_dynamic_reconfig_model_for_partition(*m_root));

    const std::vector<MSG_RECORD> posted = messages.with_id(k_cannot_add_file);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].type, MSG_POST_TYPE_WARNING);
}

TEST_F(HSSI_RECONFIG_MODEL_TEST, SettingsReferencesResolveToExistingFilesOnly) {
    const std::filesystem::path here = std::filesystem::current_path();
    struct CASE {
        std::string reference;
        std::optional<std::string> want;
    };
    // Relative references resolve against the current directory and come back absolute, with "."
    // and ".." folded away. An absolute one comes back as it is. "ip" exists but is a directory,
    // so existence alone is not enough, and an empty reference gives no path either.
    const CASE cases[] = {
        {"ip/xcvr_a.mif", (here / "ip" / "xcvr_a.mif").string()},
        {"./ip/../ip/xcvr_a.mif", (here / "ip" / "xcvr_a.mif").string()},
        {(here / "other" / "xcvr_a.mif").string(), (here / "other" / "xcvr_a.mif").string()},
        {"ip/missing.mif", std::nullopt},
        {"ip", std::nullopt},
        {"", std::nullopt},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(get_resolved_hssi_reconfig_settings_file_path(c.reference), c.want) << c.reference;
}

}  // namespace khd_hssi_reconfig_model_test
