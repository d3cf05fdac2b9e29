/*
 * Runs the netlist checks of the design: links between partitions and black boxes, partitions with
 * an empty netlist, port terms tied to a constant, and tile vectors in the routing models of final
 * snapshots. Each kind reports in its own way. Linkage faults go to debug lines, empty netlists
 * and absent tile vectors become posted messages, and tied-off terms raise an internal error. The
 * tests start from a correct tree, plant one or two faults and look at the matching output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "checks/khd_check_netlist.h"
#include "khd_netlist_design.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"

namespace khd_netlist_linkage_test {

constexpr unsigned PARTITION_WITHOUT_PORTS = 20050;

class KhdNetlistLinkage : public KHD_NETLIST_DESIGN {
  protected:
    // Looks for a whole line, not for a part of one.
    static bool has_line(const std::string& text) {
        const std::vector<std::string> lines = debug_lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
};

TEST_F(KhdNetlistLinkage, ATopWithoutNetlistPasses) {
    start();
    // The flat block and the root get models that hold no netlist, so the linkage check has
    // nothing to follow.
    KHD_TEST::set_flat_block_model(*m_design, KHD_TEST::create_hdb_model(vlnv("_flat")));
    KHD_PARTITION* root =
        KHD_TEST::set_root_partition_model(*m_design, KHD_TEST::create_hdb_model(vlnv("root_partition")));
    // Guards the premise: if the root had a netlist, the pass below would say nothing about this
    // case.
    ASSERT_FALSE(root->get_state(KHD_PARTITION::s_unspecified).has_netlist());
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_netlists_linked_properly(*m_design));
}

TEST_F(KhdNetlistLinkage, ALinkedTreePasses) {
    build_tree();
    msg_clear_debug_lines();
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_netlists_linked_properly(*m_design));
    // A tree that passes writes no debug lines, which lets the failing tests compare the full
    // output.
    EXPECT_TRUE(debug_lines().empty());
}

TEST_F(KhdNetlistLinkage, AChildBelowAnotherPartitionsNetlistFailsAndTheBlackBoxPassStillRuns) {
    build_tree();
    // b's netlist now hangs below a box in c instead of below its parent a.
    auto* moved = dynamic_cast<CDB_ATOM_BLACKBOX*>(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX));
    KHD_TEST::add_new_atom(&m_c->get_netlist(), moved, name_in(*m_c, "moved"));
    // In the partition tree b is still a child of a, but its netlist now hangs from a box in c.
    // The first pass finds that mismatch.
    moved->set_child_netlist(&m_b->get_netlist());
    // And a box without a child netlist in the root.
    auto* orphan = dynamic_cast<CDB_ATOM_BLACKBOX*>(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX));
    KHD_TEST::add_new_atom(&m_root->get_netlist(), orphan, name_in(*m_root, "orphan"));

    msg_clear_debug_lines();
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_netlists_linked_properly(*m_design));
    EXPECT_TRUE(has_line("!!! Partition u_b netlist was not linked properly to a blackbox!"));
    EXPECT_TRUE(has_line("!!! Blackbox orphan not linked properly to a sub-netlist!"));
    // One line from each pass, so the failure of the first does not stop the second. The box
    // "moved" has a child netlist and is not reported.
    EXPECT_EQ(debug_lines().size(), 2u);
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(KhdNetlistLinkage, OnlyTheBlackBoxPassCanFail) {
    build_tree();
    auto* orphan = dynamic_cast<CDB_ATOM_BLACKBOX*>(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX));
    KHD_TEST::add_new_atom(&m_a->get_netlist(), orphan, name_in(*m_a, "orphan"));
    msg_clear_debug_lines();
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_netlists_linked_properly(*m_design));
    // The box is named by its full path, hence "a|" here, whereas a box in the root has no prefix.
    EXPECT_EQ(debug_lines(),
              std::vector<std::string>{"!!! Blackbox a|orphan not linked properly to a sub-netlist!"});
}

TEST_F(KhdNetlistLinkage, TheFirstEmptyNetlistInPreOrderIsReportedOnce) {
    build_tree();  // b and c are empty; b comes first
    TK_MESSAGES log;
    // The walk takes the root, a, b and then c, and returns at the first empty netlist, so c stays
    // unmentioned until b is filled.
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_for_partitions_without_ports(*m_design, false));
    ASSERT_EQ(ids_of(log.all()), std::vector<unsigned>{PARTITION_WITHOUT_PORTS});
    EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(
        log.all()[0].text,
        "The \"u_b\" partition is assigned to an entity that does not have any ports.  Verify that the "
        "entity "
        "associated with the \"a|b\" instance defines at least one port before recompiling the design.");

    // As a warning the rule still fails; once b has logic, c is next.
    add_lut(*m_b, "logic");
    // Removes the record for b, so that log.all()[0] below is the one for c.
    log.clear();
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_for_partitions_without_ports(*m_design, true));
    ASSERT_EQ(ids_of(log.all()), std::vector<unsigned>{PARTITION_WITHOUT_PORTS});
    EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_WARNING);
    EXPECT_NE(log.all()[0].text.find("\"u_c\""), std::string::npos);
}

TEST_F(KhdNetlistLinkage, TheRootCountsAsAPartitionWithoutPorts) {
    // This tree has no child partitions, so the root is the only one that can be reported.
    build();
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_for_partitions_without_ports(*m_design, false));
    ASSERT_EQ(log.count(PARTITION_WITHOUT_PORTS), 1u);
    EXPECT_NE(log.all()[0].text.find("\"" + m_root->get_partition_name() + "\""), std::string::npos);

    // One logic cell is enough to satisfy the rule, even though it adds no port: what counts is
    // that the netlist is no longer empty.
    add_lut(*m_root, "logic");
    log.clear();
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_for_partitions_without_ports(*m_design, false));
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(KhdNetlistLinkage, ATiedOffPortTermIsAnInternalError) {
    build_tree();
    const PORT driven = add_port(*m_a, "driven", CDB_PORT_INPUT);
    // The box of a sits in the netlist of the root, so the cell that drives its input is created
    // there too.
    cdb_connect(out_of(add_lut(*m_root, "drv")), driven.box_iterm());
    add_port(*m_a, "open", CDB_PORT_INPUT);  // unconnected: not tied off
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_no_tied_off_port_iterms(*m_design, false));

    const PORT tied = add_port(*m_c, "tied", CDB_PORT_INPUT);
    // Unlike "open" above, this term has a constant value and no driving atom, and that is what
    // the rule rejects.
    tied.box_iterm()->tie_to_vcc();
    // Raised as an internal error even though the call asks for errors and not warnings; nothing
    // here is read from the message log.
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(KHD_CHECK_DESIGN::check_no_tied_off_port_iterms(*m_design, false)),
        "An iterm on the blackbox or boundary port has been left set to GND or VCC and is not driven by an "
        "atom.");
}

TEST_F(KhdNetlistLinkage, ATiedOffTermOfABoundaryPortIsAnInternalError) {
    build_tree();
    const PORT out = add_port(*m_b, "result", CDB_PORT_OUTPUT);
    // The previous test tied a term on the outside, at the black box. This one ties the term
    // inside b, on the boundary port, so both sides of a port are covered.
    out.boundary->get_data_iterm()->tie_to_gnd();
    EXPECT_FALSE(
        TK_INTERNAL_ERROR_OF(KHD_CHECK_DESIGN::check_no_tied_off_port_iterms(*m_design, false)).empty());
}

class KhdHslpSettings : public KHD_NETLIST_DESIGN {
  protected:
    // Stores a routing model for the partition in which each tile vector is either present but
    // empty or absent. The check asks only whether the vectors exist, so empty ones will do.
    void give_routing(KHD_PARTITION& partition, bool settings, bool usage) {
        KDB_PATH path(partition.get_vlnv());
        path.set_model("routing");
        auto* routing = new CDB_ROUTING_MODEL(path);
        if (settings)
            routing->set_tile_settings(std::make_unique<std::vector<CDB_PWR_TILE_SETTING_ENUM>>());
        if (usage)
            routing->set_tile_usage(std::make_unique<std::vector<bool>>());
        // A second call for the same partition has to take the place of the first model; the test
        // of absent vectors relies on that to change b from row to row.
        partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->put_model(routing);
    }
    CDB_CHIP_DB_ENTRY m_chip;
};

TEST_F(KhdHslpSettings, CheckedOnlyAtFinalInFamiliesWithHslpTiles) {
    build_tree();
    // No routing models at all: nothing is asked outside "final" and trait 146.
    m_chip.set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(48));
    // Each of the three calls fails one condition: the snapshot is not FINALIZED, there is no chip
    // entry, or the family is 50 instead of 48. The rule must return before it looks for routing
    // models, because none exist yet.
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_for_hslp_settings(*m_design, &m_chip, KHD_SNAPSHOT::ROUTED));
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_for_hslp_settings(*m_design, nullptr, KHD_SNAPSHOT::FINALIZED));
    m_chip.set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(50));
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_for_hslp_settings(*m_design, &m_chip, KHD_SNAPSHOT::FINALIZED));

    m_chip.set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(48));
    // With the conditions met, the partitions are examined, so all four need a model with both
    // vectors.
    for (KHD_PARTITION* partition : {m_root, m_a, m_b, m_c})
        give_routing(*partition, true, true);
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_for_hslp_settings(*m_design, &m_chip, KHD_SNAPSHOT::FINALIZED));
}

// A stored snapshot can lack a tile vector: the rule fails with an error naming the vector and the
// partition, and the process goes on.
TEST_F(KhdHslpSettings, MissingTileVectorIsAPostedError) {
    build_tree();
    m_chip.set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(48));
    for (KHD_PARTITION* partition : {m_root, m_a, m_b, m_c})
        give_routing(*partition, true, true);
    // The settings vector is tested before the usage vector, and the rule stops at the first one
    // that is absent. The third row lacks both and therefore yields just the settings message.
    const struct {
        bool settings, usage;
        const char* text;
    } cases[] = {
        {false, true, "Tile settings vector is null for partition: a|b"},
        {true, false, "Tile usage vector is null for partition: a|b"},
        {false, false, "Tile settings vector is null for partition: a|b"},
    };
    for (const auto& c : cases) {
        // Only b changes. The root, a and c keep both vectors, so the message has to name "a|b".
        give_routing(*m_b, c.settings, c.usage);
        TK_MESSAGES log;
        EXPECT_FALSE(KHD_CHECK_DESIGN::check_for_hslp_settings(*m_design, &m_chip, KHD_SNAPSHOT::FINALIZED));
        // An ASSERT, since the lines below read the first record. The text is printed on failure
        // because the rows have no name.
        ASSERT_EQ(log.size(), 1u) << c.text;
        EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_ERROR);
        EXPECT_EQ(log.all()[0].text, c.text);
    }
}

}  // namespace khd_netlist_linkage_test
