// The atom JSON dump of blocks, with and without the extension along the drivers of logic-cell inputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "bsgi_bridge_fixture.h"
#include "bsgi_flow_tracker_sys.h"
#include "netlist/bsgi_cdb_json_dump.h"
#include "store_cut_subgraph.h"
#include "testkit.h"

namespace bsgi_cdb_json_dump_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// Logic cells lc1 in LAB_X0_Y1_N0 and lc0 in LAB_X0_Y0_N0, each driving the other's input of type 2, and
// register r beside lc0; the atom map made over them (one map per process: the device proxy keeps the
// die of its first use).
class BsgiCdbJsonDump : public BSGI_BRIDGE_FIXTURE {
  protected:
    static constexpr DB_INPUT_PORT_TYPE k_type2 = static_cast<DB_INPUT_PORT_TYPE>(2);

    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        lc1 = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "top|lc1");
        lc1->set_location(0, site(0, 1, 0));
        lc0 = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "top|lc0");
        lc0->set_location(0, site(0, 0, 0));
        r = add_atom(CDB_ATOM_TYPE_FF, "top|r");
        r->set_location(0, site(0, 0, 0));
        cdb_connect(lc0->get_output_term_by_type(DB_PORT_COMBOUT), lc1->get_input_term_by_type(k_type2));
        cdb_connect(lc1->get_output_term_by_type(DB_PORT_COMBOUT), lc0->get_input_term_by_type(k_type2));
        set_bcm_data(true);
        BSGI_FLOW_TRACKER::get_instance().reset();
        BSGI_FLOW_TRACKER::get_instance().add_flow("la_lab");
        bsgi_init_project();
    }
    void TearDown() override {
        BSGI_FLOW_TRACKER::get_instance().reset();
        BSGI_BRIDGE_FIXTURE::TearDown();
    }

    static std::set<int> atoms_of(const std::string& file) {
        std::ifstream in(file);
        const json::Object document = json::Object::parse(in);
        std::set<int> ids;
        for (const auto& atom : document.at("atoms"))
            ids.insert(atom.at("id").get<int>());
        return ids;
    }
    static std::set<int> ids(std::initializer_list<const CDB_ATOM_NODE*> atoms) {
        std::set<int> result;
        for (const CDB_ATOM_NODE* atom : atoms)
            result.insert(static_cast<int>(atom->get_id()));
        return result;
    }

    CDB_ATOM_NODE* lc1 = nullptr;
    CDB_ATOM_NODE* lc0 = nullptr;
    CDB_ATOM_NODE* r = nullptr;
};

}  // namespace bsgi_cdb_json_dump_test

using bsgi_cdb_json_dump_test::BsgiCdbJsonDump;

TEST_F(BsgiCdbJsonDump, CollectedAtomsWithAndWithoutTheExtension) {
    const BSGI_UID_ATOM_MAP atom_map;
    const BSGI_BLOCK_SET lab1{BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y1_N0")};
    const BSGI_BLOCK_SET lab0{BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y0_N0")};
    const BSGI_BLOCK_SET both{BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y0_N0"),
                              BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y1_N0")};

    bsgi_dump_block_atoms_to_json(atom_map, lab1, false, "plain.json");
    EXPECT_EQ(atoms_of("plain.json"), ids({lc1}));
    bsgi_dump_block_atoms_to_json(atom_map, lab0, false, "plain.json");
    EXPECT_EQ(atoms_of("plain.json"), ids({lc0, r}));

    // lc1's driver lc0 brings in its LAB; lc0's driver lc1 is collected already: the cycle ends.
    for (const BSGI_BLOCK_SET* blocks : {&lab1, &lab0, &both}) {
        bsgi_dump_block_atoms_to_json(atom_map, *blocks, true, "extended.json");
        EXPECT_EQ(atoms_of("extended.json"), ids({lc1, lc0, r})) << blocks->size();
    }

    // Off sub-location 0 a cell extends nothing.
    lc1->set_location(0, site(0, 1, 1));
    bsgi_dump_block_atoms_to_json(atom_map, lab1, true, "moved.json");
    EXPECT_EQ(atoms_of("moved.json"), ids({lc1}));
    lc1->set_location(0, site(0, 1, 0));

    // An unplaced cell, and a driver at a location index that names no site.
    lc0->set_location(0, CDB_ATOM_UNPLACED);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_dump_block_atoms_to_json(atom_map, lab0, true, "stop.json")),
              "gid != DEV_ILLEGAL_GLOBAL_ID");
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(bsgi_dump_block_atoms_to_json(atom_map, lab1, true, "stop.json")),
        "extend_location.location_exists(DEV_LOCATION_X) && extend_location.location_exists(DEV_LOCATION_Y)");
    EXPECT_FALSE(std::filesystem::exists("stop.json"));
    lc0->set_location(0, site(0, 0, 0));

    // A file that cannot be written leaves nothing and says so in a debug line naming it.
    TK_MESSAGES messages;
    msg_clear_debug_lines();
    EXPECT_TRUE(bsgi_dump_block_atoms_to_json(atom_map, lab1, false, "plain.json"));
    EXPECT_TRUE(msg_debug_lines().empty());
    EXPECT_FALSE(bsgi_dump_block_atoms_to_json(atom_map, lab1, true, "no_such_folder/lab.json"));
    EXPECT_FALSE(std::filesystem::exists("no_such_folder"));
    EXPECT_EQ(messages.size(), 0u);
    ASSERT_EQ(msg_debug_lines().size(), 1u);
    EXPECT_EQ(msg_debug_lines()[0].text,
              "Could not write " + (std::filesystem::current_path() / "no_such_folder/lab.json").string());
}

TEST_F(BsgiCdbJsonDump, AtomsInsideAPartitionAreDumped) {
    // A black box whose child netlist holds a logic cell in LAB_X0_Y1_N0 beside lc1.
    CDB_ATOM_BLACKBOX* box = static_cast<CDB_ATOM_BLACKBOX*>(add_atom(CDB_ATOM_TYPE_BLACKBOX, "top|u"));
    const std::unique_ptr<HDB_NAMESPACE> child_ns = HDB_NAMESPACE::create("u", "u");
    CDB_ATOM_NETLIST child;
    child.set_namespace(child_ns.get());
    CDB_ATOM_NODE* inner = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    child.add_node(inner);
    inner->set_instance_name(child_ns->get_root()->create_child("lc"));
    inner->set_location(0, site(0, 1, 0));
    box->set_child_netlist(&child);

    const BSGI_UID_ATOM_MAP atom_map;
    EXPECT_TRUE(bsgi_dump_block_atoms_to_json(atom_map, {BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y1_N0")}, false,
                                              "partition.json"));
    EXPECT_EQ(atoms_of("partition.json"), ids({lc1, inner}));
    box->set_child_netlist(nullptr);
}
