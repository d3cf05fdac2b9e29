/*
 * Checks two rules that depend on a fixed floorplan: certain parts get a predefined region on the
 * root of the top partition, and a clock element shared within a PR region is refused from the
 * routed snapshot on. design_on builds the partitioned design, top_option reads back what the
 * engine wrote, and install_splitter_data supplies a small die with nested regions for the second
 * rule. The region manager and the current device are shared by the whole process, so the teardown
 * destroys both before the base fixture's own.
 */
#include <gtest/gtest.h>

#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "khd_design_fixture.h"
#include "khd_floorplan_sys.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "kpr_interface_sys.h"
#include "store_cdb_mgr.h"
#include "testkit.h"

namespace khd_fixed_floorplan_test {

// The option that a PLACE_REGION assignment sets. The floorplan writes it together with
// k_region_switch, which must then read "ON".
constexpr auto k_region = static_cast<ACF_VARIABLE_TYPE_ENUM>(1620);
constexpr auto k_region_switch = static_cast<ACF_VARIABLE_TYPE_ENUM>(1624);

// Makes "p" a partition and marks it for partial reconfiguration. Both lines are needed, since
// without a PR partition the clock rule allows every gid.
const std::string k_pr_settings =
    "set_instance_assignment -name PARTITION u_p -to \"p\"\n"
    "set_instance_assignment -name PARTIAL_RECONFIGURATION on -to \"p\"\n";

class KhdFixedFloorplan : public KHD_DESIGN_FIXTURE {
  protected:
    void TearDown() override {
        LREGION::MANAGER::get().destroy();
        DMGR_UTILITY::destroy_device();
        KHD_DESIGN_FIXTURE::TearDown();
    }
    // The design of the empty name with its partitions, its flat block holding a chip of the part.
    void design_on(const std::string& part, const std::string& settings = "") {
        start_loaded(settings);
        ASSERT_TRUE(m_design->discover_partitions(flat()));
        // The top partition's own settings namespace, where the floorplan is written.
        KHD_TEST::set_root_partition_model(*m_design, KHD_TEST::create_hdb_model(vlnv("root_partition")));
        if (part.empty())
            return;
        // Every part gets family 28 here, so the rows of the table differ only in the part, which
        // is what the floorplan is chosen by.
        CDB_CHIP_KDB_MODEL* chip =
            KHD_TEST::create_chip_db_model(vlnv("_flat"), static_cast<DEV_FAMILY_ENUM>(28));
        chip->get_chip_db()->set_part_enum(dstr_get_dev_part_enum_by_string(part));
        m_design->get_flat().get_kdb_state()->put_model(chip);
    }
    // An option on the root of the top partition's settings namespace.
    const HDB_OPTION* top_option(ACF_VARIABLE_TYPE_ENUM variable) {
        // Looks only at the root of the top partition's own namespace. An assignment that came in
        // through the design's settings is not found here, so null means that the floorplan code
        // has written nothing.
        KHD_PARTITION& top = m_design->get_top_partition();
        return HDB_OPTION::get_option(top.get_state(KHD_PARTITION::s_unspecified).get_hdb().get_root(),
                                      variable, true, 4);
    }

    // Family-48 splitter data in which the vepi leaf L is shared, owned by region "a".
    unsigned install_splitter_data(KHD_DESIGN& design) {
        // A device of family 48 has to be current before the die is built, because the builder
        // installs its data into the current device's die.
        for (const DEV_PART_INFO& p : DEV_PART_MANAGER().parts())
            if (p.family == 48)
                DMGR_UTILITY::create_device(p.part);
        DYGR_DIE_BUILDER b(8, 4);
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 4; ++y)
                b.add_site(static_cast<DEV_ELEMENT_ENUM>(226), x, y);
        unsigned leaf = b.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(1929), 7, 0, "L");
        unsigned s1 = b.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(290), 7, 1, "S1");
        unsigned s2 = b.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(290), 7, 2, "S2");
        unsigned f1 = b.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(271), 0, 0, "F1");
        unsigned f2 = b.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(271), 2, 0, "F2");
        // The leaf L drives S1 and S2, and these are paired with F1 at (0, 0) and F2 at (2, 0).
        // The x positions of F1 and F2 decide which region owns the leaf.
        b.add_fanout(leaf, s1);
        b.add_fanout(leaf, s2);
        b.add_vepi_pair(f1, s1);
        b.add_vepi_pair(f2, s2);
        b.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
        LREGION::MANAGER& m = LREGION::MANAGER::get();
        // Starts from an empty region tree, so that regions left by an earlier call cannot take
        // part in the ownership.
        m.destroy();
        auto region = [&](const char* name, int parent, bool pr, LREGION::BOX box) {
            int id = m.create_region(name, parent, pr);
            // Placement and routing get the same box, so the owner does not depend on which of the
            // two is consulted.
            m.get_region_for_update(id).boxes[POLYGON_TYPE_PLACEMENT].push_back(box);
            m.get_region_for_update(id).boxes[POLYGON_TYPE_ROUTE].push_back(box);
            return id;
        };
        // The boxes are nested: "a1" covers x 0 to 1, "a" covers x 0 to 3 and the root the whole 8
        // x 4 die. F1 at x = 0 lies in "a1", but F2 at x = 2 lies only in "a" and the root, so the
        // smallest region holding both is "a".
        int root = region("|", -1, false, LREGION::BOX(0, 0, 7, 3));
        int a = region("a", root, true, LREGION::BOX(0, 0, 3, 3));
        region("a1", a, true, LREGION::BOX(0, 0, 1, 3));
        // Comes last because it takes the finished die and the finished region tree as input;
        // regions added afterwards would not be in the data.
        design.get_pr_interface().initialize_splitter_data(static_cast<DEV_FAMILY_ENUM>(48),
                                                           DMGR_UTILITY::get_current_device(), m, {});
        EXPECT_EQ(design.get_pr_interface().get_splitter_data()->get_shared_clock_region(leaf), a);
        return leaf;
    }
};

struct PGD_CASE {
    const char* part;
    const char* region;  // "" for none
};

class KhdPgdFloorplanTable : public KhdFixedFloorplan, public ::testing::WithParamInterface<PGD_CASE> {};

TEST_P(KhdPgdFloorplanTable, DevicesOfTheTableGetTheirRegionOnTheRoot) {
    const PGD_CASE& c = GetParam();
    design_on(c.part);
    TK_MESSAGES messages;
    KHD_UTILS::apply_pgd_floorplan();
    // A part outside the table must leave no trace, neither an option nor a message.
    if (*c.region == '\0') {
        EXPECT_EQ(top_option(k_region), nullptr);
        EXPECT_EQ(messages.size(), 0u);
        return;
    }
    ASSERT_NE(top_option(k_region), nullptr);
    EXPECT_EQ(top_option(k_region)->get_string_value(), c.region);
    ASSERT_NE(top_option(k_region_switch), nullptr);
    EXPECT_EQ(top_option(k_region_switch)->get_string_value(), "ON");
    // The user did not ask for this region, so exactly one warning has to name both the region and
    // the part.
    ASSERT_EQ(messages.count(20733), 1u);
    EXPECT_EQ(messages.with_id(20733)[0].type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(messages.with_id(20733)[0].text, std::string("Automatically applying the floorplan \"") +
                                                   c.region +
                                                   "\" to the whole design for selected device: " + c.part);
}

// A region may consist of several rectangles joined by semicolons and is compared as one string,
// so order and spacing count. The part name serves as test name, which works because it holds only
// letters, digits and underscores and occurs once.
INSTANTIATE_TEST_SUITE_P(
    Parts, KhdPgdFloorplanTable,
    ::testing::Values(PGD_CASE{"PLX7205M31C3S2QRT", "0 0 171 211"},
                      PGD_CASE{"PLX7205M31C2S2QRT", "0 0 171 211"},
                      PGD_CASE{"PLX7316M31C3S2QRW", "11 0 15 2;12 3 171 43;172 0 334 211"},
                      PGD_CASE{"PLX7316M31C2S2QRW", "11 0 15 2;12 3 171 43;172 0 334 211"},
                      PGD_CASE{"VT6_PART1", ""}),
    [](const ::testing::TestParamInfo<PGD_CASE>& info) { return std::string(info.param.part); });

TEST_F(KhdFixedFloorplan, ExistingFloorplanSkipSwitchAndMissingChipLeaveTheDesignAlone) {
    design_on("PLX7205M31C3S2QRT", "set_instance_assignment -name PLACE_REGION \"1 1 2 2\" -to \"|\"\n");
    TK_MESSAGES messages;
    const HDB_INSTANCE_NAME* top_name = m_design->get_top_partition().get_instance_name();
    // The user's region is visible through the instance name, while top_option stays null after
    // the call. Together this shows that the existing region was found and nothing was written
    // beside it.
    ASSERT_NE(HDB_OPTION::get_option(top_name, k_region, true, 4), nullptr);
    KHD_UTILS::apply_pgd_floorplan();
    EXPECT_EQ(HDB_OPTION::get_option(top_name, k_region, true, 4)->get_string_value(), "1 1 2 2");
    EXPECT_EQ(top_option(k_region), nullptr);
    EXPECT_EQ(top_option(k_region_switch), nullptr);
    EXPECT_EQ(messages.size(), 0u);
    // The design of the empty name has to go before design_on can build the next one under the
    // same name.
    KHD_ROOT::get().destroy_design("");
    m_helper.reset();

    design_on("PLX7205M31C3S2QRT");
    {
        // The switch holds only inside this block, so in the last case below it is the missing
        // part alone that stops the floorplan.
        TK_INI_SCOPE skip{{"khd_skip_pgd_floorplan", "on"}};
        KHD_UTILS::apply_pgd_floorplan();
        EXPECT_EQ(top_option(k_region), nullptr);
    }
    KHD_ROOT::get().destroy_design("");
    m_helper.reset();

    design_on("");
    KHD_UTILS::apply_pgd_floorplan();
    EXPECT_EQ(top_option(k_region), nullptr);
    EXPECT_EQ(messages.size(), 0u);
}

TEST_F(KhdFixedFloorplan, SharedClockElementIsRefusedFromRoutedOn) {
    // Set before design_on, so that the design is loaded with a family that needs splitter data.
    m_family = "Zedra Korvane E";
    design_on("", k_pr_settings);
    ASSERT_TRUE(KHD_DESIGN_UTILS::has_pr_partition(*m_design));
    unsigned leaf = install_splitter_data(*m_design);
    // A gid without a recorded owner. It stays allowed at the same snapshot at which the leaf is
    // refused, so the refusal depends on the owner and not on the snapshot alone.
    unsigned unowned = leaf + 1;
    EXPECT_TRUE(KHD_UTILS::allowed_to_use_vepi_gid(*m_design, leaf));  // nothing recorded yet
    EXPECT_TRUE(KHD_UTILS::allowed_to_use_vepi_gid(*m_design, unowned));
    const KHD_PARTITION& top = m_design->get_top_partition();
    // Placed is still too early for the rule; the leaf is refused at routed and stays refused at
    // finalized.
    m_design->record_first_snapshot(top, KHD_SNAPSHOT_BASE::PLACED);
    EXPECT_TRUE(KHD_UTILS::allowed_to_use_vepi_gid(*m_design, leaf));
    m_design->record_first_snapshot(top, KHD_SNAPSHOT_BASE::ROUTED);
    EXPECT_FALSE(KHD_UTILS::allowed_to_use_vepi_gid(*m_design, leaf));
    EXPECT_TRUE(KHD_UTILS::allowed_to_use_vepi_gid(*m_design, unowned));
    m_design->record_first_snapshot(top, KHD_SNAPSHOT_BASE::FINALIZED);
    EXPECT_FALSE(KHD_UTILS::allowed_to_use_vepi_gid(*m_design, leaf));
}

TEST_F(KhdFixedFloorplan, TheRuleReadsTheGivenDesignsSplitterData) {
    m_family = "Zedra Korvane E";
    design_on("", k_pr_settings);
    // Loaded and partitioned by hand, because design_on works only on the design of the empty
    // name. The splitter data goes to this design alone.
    KHD_DESIGN* other = KHD_ROOT::get().create_design("other");
    ASSERT_TRUE(other->load_flat_block("synthesized", false));
    ASSERT_TRUE(other->discover_partitions(other->get_flat().get_hdb()));
    unsigned leaf = install_splitter_data(*other);
    other->record_first_snapshot(other->get_top_partition(), KHD_SNAPSHOT_BASE::ROUTED);
    EXPECT_FALSE(KHD_UTILS::allowed_to_use_vepi_gid(*other, leaf));
    // The design of the empty name has no splitter data although its family needs it.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_UTILS::allowed_to_use_vepi_gid(*m_design, leaf)),
              "!KPR::SPLITTER_DATA::required_for_family(family)");
    KHD_ROOT::get().destroy_design("other");
}

TEST_F(KhdFixedFloorplan, DesignsWithoutPrPartitionsMayUseEveryGid) {
    m_family = "Zedra Korvane E";
    design_on("");
    EXPECT_FALSE(KHD_DESIGN_UTILS::has_pr_partition(*m_design));
    // No splitter data was installed although the family needs it, and still there is no internal
    // error. The check for PR partitions must therefore come before the splitter data is asked
    // for.
    EXPECT_TRUE(KHD_UTILS::allowed_to_use_vepi_gid(*m_design, 0x80000000u));
}

}  // namespace khd_fixed_floorplan_test
