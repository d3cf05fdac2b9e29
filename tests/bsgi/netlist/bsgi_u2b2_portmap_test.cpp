/*
 * Tests the links between database atoms, netlist nodes and physical ports: a two-way map keyed by
 * debug texts, an adapter that finds an atom's node by name and its ports by type and index, and
 * the accessor of the port map database. The map's instance lasts as long as one object's scope,
 * while the accessor is created on first use and then stays, so the order of steps matters. Failed
 * preconditions are recognised by the text of the internal error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "cmp_bsg.h"
#include "core_msg.h"
#include "khd_database_model_utils_sys.h"
#include "netlist/bsgi_u2b2_portmap.h"
#include "store_u2b2_cdb.h"
#include "testkit.h"

namespace bsgi_u2b2_portmap_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

class BsgiAtomNetlistAdapter : public BSGI_BRIDGE_FIXTURE {
  protected:
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        bsgi_init_project();
    }
    // A port of the node with the integer property.
    static BSG_PORT* add_port(BSG_NODE* node, const std::string& name, int index, const std::string& key,
                              int type) {
        // The direction is INPUT even when the key is meant for outputs; the lookups under test
        // match the property and the index, so it plays no part.
        auto* port = new BSG_PORT(node, name, BSG_END_POINT::INPUT, {index});
        port->get_properties().set_int(key, type);
        node->add_port(port);
        return port;
    }
    static std::string name_of(const CDB_ATOM_NODE* atom) {
        return BSGI_COMPILER_PROXY::get_instance()->get_atom_name_proxy()->get_atom_name(atom);
    }
};

// The process's database access; one test per process.
class BsgiU2bPortmapSingleton : public BSGI_BRIDGE_FIXTURE {};

// The log gathers messages of other tags and levels too, and it keeps old lines until a test
// clears it.
std::vector<std::string> hack_lines() {
    std::vector<std::string> lines;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "BSGI" && line.level == 2)
            lines.push_back(line.text);
    return lines;
}

}  // namespace bsgi_u2b2_portmap_test

using bsgi_u2b2_portmap_test::BsgiAtomNetlistAdapter;
using bsgi_u2b2_portmap_test::BsgiU2bPortmapSingleton;

TEST(BsgiLogicalPhysicalMap, FirstEntryOfATextStaysInBothMaps) {
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_LOGICAL_PHYSICAL_MAP::get_instance()), "s_instance != NULL");
    BSG_NETLIST netlist;
    BSG_NODE* atom = netlist.create_node_if_needed("a").node;
    BSG_NODE* block = netlist.create_node_if_needed("LAB_X0_Y0_N0").node;
    auto* atom_port = new BSG_PORT(atom, "d", BSG_END_POINT::INPUT, {0});
    auto* first = new BSG_PORT(block, "i0", BSG_END_POINT::INPUT, {0});
    // The name is the same but the index is 1, which gives this port a debug text, and so a map
    // key, of its own.
    auto* second = new BSG_PORT(block, "i0", BSG_END_POINT::INPUT, {1});
    auto* other_atom_port = new BSG_PORT(atom, "d", BSG_END_POINT::INPUT, {1});
    for (BSG_PORT* port : {atom_port, other_atom_port})
        atom->add_port(port);
    for (BSG_PORT* port : {first, second})
        block->add_port(port);
    {
        BSGI_LOGICAL_PHYSICAL_MAP map;
        EXPECT_EQ(BSGI_LOGICAL_PHYSICAL_MAP::get_instance(), &map);
        // The refused second object must leave the first one registered, which the next line
        // checks.
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_LOGICAL_PHYSICAL_MAP second_map), "s_instance==NULL");
        EXPECT_EQ(BSGI_LOGICAL_PHYSICAL_MAP::get_instance(), &map);
        map.add(atom_port, first);
        // Each direction is settled separately. This pair is ignored on the atom side, where
        // atom_port already leads to first, but stored on the block side, where second is new. The
        // next pair is the reverse: other_atom_port is new, while first keeps atom_port.
        map.add(atom_port, second);
        map.add(other_atom_port, first);
        EXPECT_EQ(map.lookup_bsg_port(atom_port->debug_str()), first);
        EXPECT_EQ(map.lookup_bsg_port(other_atom_port->debug_str()), first);
        EXPECT_EQ(map.lookup_physical_entry(first->debug_str()), atom_port);
        EXPECT_EQ(map.lookup_physical_entry(second->debug_str()), atom_port);
        // This lookup knows atom-side texts only, so a block-side text gives null and not an
        // error.
        EXPECT_EQ(map.lookup_bsg_port(first->debug_str()), nullptr);
        EXPECT_EQ(map.lookup_physical_entry("no such port"), nullptr);
    }
    // Leaving the scope destroyed the map and cleared the instance, so access fails again as it
    // did at the start.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_LOGICAL_PHYSICAL_MAP::get_instance()), "s_instance != NULL");
}

TEST_F(BsgiAtomNetlistAdapter, NodesAndPortsOfAtomsByTheirNames) {
    const PLACED_DESIGN d = add_placed_design();
    BSG_NETLIST netlist;
    BSG_NODE* reg_node = netlist.create_node_if_needed(name_of(d.reg)).node;
    // On a register, type 32 is looked up as type 0 with the term's own index, so index 2 selects
    // y. Port x has type 0 as well, but index 0.
    CDB_ATOM_ITERM* remapped = d.reg->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(32), 2);
    CDB_ATOM_ITERM* lc_remapped = d.lc->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(32), 0);
    // Ports in order: a type-0 port at another index, the type-0 port the remapped term finds, the
    // data input on index 0 under both keys.
    add_port(reg_node, "x", 0, "db_input_port_type", 0);
    BSG_PORT* type0 = add_port(reg_node, "y", 2, "db_input_port_type", 0);
    // Stands ahead of d with the same type and index, so a search that ignored the property key
    // would return this port instead.
    BSG_PORT* data_out_key = add_port(reg_node, "q", 0, "db_output_port_type", DB_PORT_DATA_IN);
    BSG_PORT* data_in = add_port(reg_node, "d", 0, "db_input_port_type", DB_PORT_DATA_IN);
    BSG_PORT* regout = add_port(reg_node, "r", 0, "db_output_port_type", DB_PORT_REGOUT);

    // The adapter sees later changes to the netlist: the node for d.lc is created after this point
    // and is still found at the end.
    const BSGI_ATOM_NETLIST_ADAPTER adapter(&netlist);
    EXPECT_EQ(adapter.get_atom_node(d.reg), reg_node);
    EXPECT_TRUE(adapter.has_atom_node(d.reg));
    EXPECT_FALSE(adapter.has_atom_node(d.lc));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(adapter.get_atom_node(d.lc)), "node");
    EXPECT_EQ(adapter.get_iterm_port(d.reg->get_input_term_by_type(DB_PORT_DATA_IN)), data_in);
    EXPECT_EQ(adapter.get_iterm_port(remapped), type0);
    EXPECT_EQ(adapter.get_oterm_port(d.reg->get_output_term_by_type(DB_PORT_REGOUT)), regout);
    EXPECT_EQ(BSGI_ATOM_NETLIST_ADAPTER::find_port(reg_node->get_ports(), DB_PORT_DATA_IN, {0},
                                                   "db_output_port_type"),
              data_out_key);
    // No port has this type at index 1, and find_port then raises an error rather than returning
    // null.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_ATOM_NETLIST_ADAPTER::find_port(
                  reg_node->get_ports(), DB_PORT_DATA_IN, {1}, "db_input_port_type")),
              "found_port");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(adapter.get_iterm_port(nullptr)), "iterm");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(adapter.get_oterm_port(nullptr)), "oterm");

    // Type 32 is remapped on registers alone.
    BSG_NODE* lc_node = netlist.create_node_if_needed(name_of(d.lc)).node;
    // This is the port a remap to type 0 would pick, so finding b instead shows that the term of a
    // non-register keeps type 32.
    add_port(lc_node, "a", 0, "db_input_port_type", 0);
    BSG_PORT* lc_32 = add_port(lc_node, "b", 0, "db_input_port_type", 32);
    EXPECT_EQ(adapter.get_iterm_port(lc_remapped), lc_32);
}

TEST_F(BsgiU2bPortmapSingleton, TheBundlesDatabaseWithTheHackNoticeOnce) {
    // The log has to be emptied before the first get_instance call, because that call prints the
    // notice.
    msg_clear_debug_lines();
    const BSGI_U2B_PORTMAP_SINGLETON& maps = BSGI_U2B_PORTMAP_SINGLETON::get_instance();
    EXPECT_EQ(&BSGI_U2B_PORTMAP_SINGLETON::get_instance(), &maps);
    EXPECT_EQ(maps.get_port_map_db(), &port_maps());
    EXPECT_NE(maps.get_port_map_db(), U2B2_PORT_MAP_DB::read_from_pdb());
    // get_instance ran twice by now, yet the notice appears once. Its lines are compared in full,
    // so a change to the wording has to be made here too.
    EXPECT_EQ(
        bsgi_u2b2_portmap_test::hack_lines(),
        (std::vector<std::string>{
            "****** HACK WARNING ******",
            "\tcomp/bsgi/netlist/bsgi_u2b2_portmap(593) contains a hack by maintainer and is tracked by "
            "case 190403",
            "\tDescription: Load a proper bundle and make people use it.",
            "**** END HACK WARNING ****",
        }));
    // The singleton outlives the design's manager, so it checks on access that the manager still
    // exists instead of handing out a dangling pointer. Nothing after this can use the database.
    KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();  // frees the design's manager
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(maps.get_port_map_db()), "DBCM manager of the bridge was released");
}

TEST(BsgiU2bPortmapSingletonPdb, TheProjectDatabasesWithoutBundleAndNoneIsAnInternalError) {
    ASSERT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);
    // Removes any project database left over in the process, so that the first attempt finds
    // neither source.
    U2B2_PORT_MAP_INTERFACE::destroy_instance();
    EXPECT_EQ(U2B2_PORT_MAP_DB::read_from_pdb(), nullptr);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_U2B_PORTMAP_SINGLETON::get_instance()), "m_port_map_db != NULL");
    U2B2_PORT_MAP_DB* db = &U2B2_PORT_MAP_INTERFACE::get_instance()->get_port_map_db();
    EXPECT_EQ(U2B2_PORT_MAP_DB::read_from_pdb(), db);
    msg_clear_debug_lines();
    // The failed attempt left no half-built instance behind, so this call tries again and
    // succeeds. The log was cleared in between, which shows that the notice is not repeated on the
    // second attempt.
    EXPECT_EQ(BSGI_U2B_PORTMAP_SINGLETON::get_instance().get_port_map_db(), db);
    EXPECT_TRUE(bsgi_u2b2_portmap_test::hack_lines().empty());  // printed at the first attempt
}
