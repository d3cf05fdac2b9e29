// The debug exports: atom JSON files of named and random blocks, the used UIDs, the port-map dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <set>
#include <sstream>
#include <string>

#include "bsgi_bridge_fixture.h"
#include "bsgi_debug_exports_sys.h"
#include "bsgi_flow_tracker_sys.h"
#include "netlist/bsgi_ip_flow.h"
#include "store_cut_subgraph.h"
#include "testkit.h"

namespace bsgi_debug_exports_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// Registers a and b in LAB_X0_Y0_N0 and logic cell c in LAB_X0_Y1_N0, with configuration-bit data and
// the LAB type listed; the bridge's project open.
class BsgiDebugExports : public BSGI_BRIDGE_FIXTURE {
  protected:
    // The base fixture is set up first because the atoms are added to the netlist it provides. The
    // project is opened last, once the atoms, the configuration flag and the flow are in place.
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        a = add_atom(CDB_ATOM_TYPE_FF, "top|a");
        a->set_location(0, site(0, 0, 0));
        b = add_atom(CDB_ATOM_TYPE_FF, "top|b");
        b->set_location(0, site(0, 0, 0));
        c = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "top|c");
        c->set_location(0, site(0, 1, 0));
        set_bcm_data(true);
        // The tracker is a process-wide instance, so flows left by an earlier test would still be
        // listed; it is emptied before la_lab is added and emptied again in TearDown.
        BSGI_FLOW_TRACKER::get_instance().reset();
        BSGI_FLOW_TRACKER::get_instance().add_flow("la_lab");
        bsgi_init_project();
        // Tests count debug lines from here, so whatever the set-up itself logged is dropped.
        msg_clear_debug_lines();
    }
    void TearDown() override {
        BSGI_FLOW_TRACKER::get_instance().reset();
        BSGI_BRIDGE_FIXTURE::TearDown();
    }

    // The atom ids of a JSON file.
    static std::set<int> atoms_of(const std::string& file) {
        // Ids go into a set, so a comparison is about which atoms were written and not about their
        // order in the file.
        std::ifstream in(file);
        const json::Object document = json::Object::parse(in);
        std::set<int> ids;
        for (const auto& atom : document.at("atoms"))
            ids.insert(atom.at("id").get<int>());
        return ids;
    }
    // Looks only at the top level of the working folder and returns bare file names. Tests that
    // expect an exact set remove the files of the previous step first.
    static std::set<std::string> json_files() {
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            if (entry.path().extension() == ".json")
                files.insert(entry.path().filename().string());
        return files;
    }
    // Each comparison yields 0 or 1 and is added to the count. Only lines logged since the last
    // msg_clear_debug_lines are seen, and the whole text must match.
    static int invalid_name_lines(const std::string& name) {
        int count = 0;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            count += line.tag == "BSGI" && line.level == 2 &&
                     line.text == "You have specified an invalid instance name: " + name;
        return count;
    }
    std::set<int> ids(std::initializer_list<const CDB_ATOM_NODE*> atoms) const {
        std::set<int> result;
        for (const CDB_ATOM_NODE* atom : atoms)
            result.insert(atom->get_id());
        return result;
    }

    CDB_ATOM_NODE* a = nullptr;
    CDB_ATOM_NODE* b = nullptr;
    CDB_ATOM_NODE* c = nullptr;
};
// The empty subclass gives the port-map test a suite name of its own while keeping the same set-up
// and tear-down.
class BsgiDebugExportsPortMap : public BsgiDebugExports {};

}  // namespace bsgi_debug_exports_test

using bsgi_debug_exports_test::BsgiDebugExports;
using bsgi_debug_exports_test::BsgiDebugExportsPortMap;

TEST_F(BsgiDebugExports, NamedBlocksIntoOneFileOnceEachAndNoFileForNoBlock) {
    // The two names fail differently: the first is no block name at all, the second has the form
    // of a LAB name but no atom is placed there. Both are reported with the same line.
    const std::list<const char*> none{"NO_SUCH_BLOCK", "LAB_X2_Y0_N0"};
    bsgi_extract_cdb_atoms_to_json(&none, false, "none.json");
    EXPECT_FALSE(std::filesystem::exists("none.json"));
    EXPECT_EQ(invalid_name_lines("NO_SUCH_BLOCK"), 1);
    EXPECT_EQ(invalid_name_lines("LAB_X2_Y0_N0"), 1);

    // Without this the line logged for NO_SUCH_BLOCK above would be counted again and the next
    // count would be 2.
    msg_clear_debug_lines();
    // The unknown name stands between two mentions of a good one: it is reported once, and it does
    // not keep the good block from being written.
    const std::list<const char*> twice{"LAB_X0_Y0_N0", "NO_SUCH_BLOCK", "LAB_X0_Y0_N0"};
    bsgi_extract_cdb_atoms_to_json(&twice, false, "lab.json");
    EXPECT_EQ(atoms_of("lab.json"), ids({a, b}));
    EXPECT_EQ(invalid_name_lines("NO_SUCH_BLOCK"), 1);
    EXPECT_EQ(invalid_name_lines("LAB_X0_Y0_N0"), 0);

    // The flag is true here, but the two blocks already hold a, b and c, so the expected ids are
    // the same as without it.
    const std::list<const char*> both{"LAB_X0_Y1_N0", "LAB_X0_Y0_N0"};
    bsgi_extract_cdb_atoms_to_json(&both, true, "both.json");
    EXPECT_EQ(atoms_of(std::filesystem::absolute("both.json").string()), ids({a, b, c}));
}

TEST_F(BsgiDebugExports, WithoutConfigurationDataTheNamedDumpDoesNothingAndTheRandomOneStops) {
    // Reverses the flag set in SetUp. The named dump returns before it looks at its names, which
    // is why even NO_SUCH_BLOCK produces no line; the random dump raises an internal error
    // carrying the failed condition.
    set_bcm_data(false);
    const std::list<const char*> names{"LAB_X0_Y0_N0", "NO_SUCH_BLOCK"};
    bsgi_extract_cdb_atoms_to_json(&names, false, "lab.json");
    EXPECT_TRUE(json_files().empty());
    EXPECT_EQ(invalid_name_lines("NO_SUCH_BLOCK"), 0);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_extract_random_cdb_atoms_to_json(1, false)),
              "BSGI_COMPILER_PROXY::get_instance()->bcm_data_available()");
    EXPECT_TRUE(json_files().empty());
}

TEST_F(BsgiDebugExports, RandomBlocksOneFileEach) {
    bsgi_extract_random_cdb_atoms_to_json(0, false);
    EXPECT_TRUE(json_files().empty());

    bsgi_extract_random_cdb_atoms_to_json(1, false);
    const std::set<std::string> one = json_files();
    ASSERT_EQ(one.size(), 1u);
    const std::string chosen = *one.begin();
    // Which block is drawn is not known, so the expected ids follow from the file name: a and b
    // for LAB_X0_Y0_N0.json, otherwise only c.
    EXPECT_EQ(atoms_of(chosen), chosen == "LAB_X0_Y0_N0.json" ? ids({a, b}) : ids({c}));
    std::filesystem::remove(chosen);

    // Two blocks hold atoms, so 2 asks for exactly all of them and 5 asks for more than exist;
    // both must give the same two files.
    for (unsigned count : {2u, 5u}) {
        bsgi_extract_random_cdb_atoms_to_json(count, false);
        EXPECT_EQ(json_files(), (std::set<std::string>{"LAB_X0_Y0_N0.json", "LAB_X0_Y1_N0.json"}));
        EXPECT_EQ(atoms_of("LAB_X0_Y0_N0.json"), ids({a, b}));
        EXPECT_EQ(atoms_of("LAB_X0_Y1_N0.json"), ids({c}));
        for (const std::string& file : json_files())
            std::filesystem::remove(file);
    }
}

TEST_F(BsgiDebugExports, ARandomDumpMapsTheDesignOnceForAllItsFilesAndTellsAFileNotWritten) {
    // The named dump maps the design each time it is called: the random dump does not call it per block.
    struct COUNTING_MANAGER : BSGI_IP_FLOW_MANAGER {
        int named = 0;
        bool extract_atoms_to_json(const std::set<BSGI_ICD_BLOCK_INSTANCE>& blocks, bool extend,
                                   const std::string& file_name) override {
            // Counts the call and then lets the base do the real work, so the override changes
            // nothing but the counter. Being virtual, it would also catch a call made from inside
            // the base class.
            ++named;
            return BSGI_IP_FLOW_MANAGER::extract_atoms_to_json(blocks, extend, file_name);
        }
    };
    {
        COUNTING_MANAGER manager;
        EXPECT_TRUE(manager.extract_random_atoms_to_json(5, false));
        EXPECT_EQ(manager.named, 0);
    }
    EXPECT_EQ(json_files(), (std::set<std::string>{"LAB_X0_Y0_N0.json", "LAB_X0_Y1_N0.json"}));
    EXPECT_EQ(atoms_of("LAB_X0_Y0_N0.json"), ids({a, b}));
    EXPECT_EQ(atoms_of("LAB_X0_Y1_N0.json"), ids({c}));

    // A folder in the place of one file: the other is written, the dump answers false.
    for (const std::string& file : json_files())
        std::filesystem::remove(file);
    // A directory under the output name makes opening that file for writing fail, while the other
    // block's file is unaffected.
    std::filesystem::create_directory("LAB_X0_Y0_N0.json");
    msg_clear_debug_lines();
    EXPECT_FALSE(bsgi_extract_random_cdb_atoms_to_json(5, false));
    EXPECT_EQ(atoms_of("LAB_X0_Y1_N0.json"), ids({c}));
    // One failed file gives one line, and the line holds the absolute path although the file was
    // named relative to the working folder.
    ASSERT_EQ(msg_debug_lines().size(), 1u);
    EXPECT_EQ(msg_debug_lines()[0].text,
              "Could not write " + std::filesystem::absolute("LAB_X0_Y0_N0.json").string());
    // The named dump reports the same failure through its result; the second call, with the same
    // block and a free name, shows that only the path was at fault.
    const std::list<const char*> names{"LAB_X0_Y0_N0"};
    EXPECT_FALSE(bsgi_extract_cdb_atoms_to_json(&names, false, "LAB_X0_Y0_N0.json"));
    EXPECT_TRUE(bsgi_extract_cdb_atoms_to_json(&names, false, "lab.json"));
    std::filesystem::remove("LAB_X0_Y0_N0.json");
}

TEST_F(BsgiDebugExports, UsedUidsAreTheBlocksHoldingAtoms) {
    const std::set<std::string> uids = bsgi_get_used_uids();
    EXPECT_EQ(uids, (std::set<std::string>{"LAB_X0_Y0_N0", "LAB_X0_Y1_N0"}));
    // Repeating the call must give the same set, so the first call may not use up or alter what it
    // reads.
    EXPECT_EQ(bsgi_get_used_uids(), uids);
    set_bcm_data(false);
    EXPECT_EQ(bsgi_get_used_uids(), uids) << "no configuration-data check";
}

TEST_F(BsgiDebugExportsPortMap, TheRoutingPortMapsInTheWorkingFolder) {
    add_placed_design();
    bsgi_dump_u2b2_port_mapping();
    std::ifstream in("u2b2_top_level_port_map.txt");
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    // The expected text comes from the port maps' own dump for the routing type and the current
    // chip, so the test pins which maps reach the file and not each line of their format.
    std::ostringstream expected;
    port_maps().debug_dump(expected, U2B2_PORT_MAP_TYPE_ROUTING, dbcm_chip());
    EXPECT_EQ(text.str(), expected.str());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // With the next check it keeps two equally empty dumps from passing.
    EXPECT_EQ(text.str().rfind("u2b2 port map 1 part ", 0), 0u);
    EXPECT_NE(text.str().find("LAB_X0_Y0_N0.i0.0"), std::string::npos);
}
