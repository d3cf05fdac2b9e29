/*
 * Tests the rule that the wire LUTs of a reconfigurable partition's boundary ports must not lie in
 * the place regions of reconfigurable partitions below it. The fixture lays out a small die, pr()
 * creates partitions with their options and region boxes, and port() records a location text on
 * the black box in the parent. The check then combines the three. The region manager and the port
 * metadata are shared instances, so they are set up and destroyed around each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_check_design.h"
#include "khd_utils_design.h"
#include "legal_lregion.h"
#include "store_a2c.h"
#include "store_cdb_atom.h"
#include "testkit.h"

namespace khd_wirelut_rules_test {

constexpr auto k_lab = static_cast<DEV_ELEMENT_ENUM>(226);
using BOX = LREGION::BOX;

// A 12 x 12 die with one site at every location; PR partitions with place regions; boundary ports
// whose wire-LUT locations are recorded on the black-box terms of their parents.
class KhdWirelut : public KHD_UTILS_DESIGN {
  protected:
    // The order matters: the die is installed on the current device, so the device comes first,
    // and the region manager is emptied before the root region "|" is created, because pr() hangs
    // its regions below that one.
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        m_device = std::make_unique<KHD_TEST_DEVICE_CREATOR>(3);
        DYGR_DIE_BUILDER die(12, 12);
        for (int x = 0; x < 12; ++x)
            for (int y = 0; y < 12; ++y)
                die.add_site(k_lab, x, y);
        die.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
        build();
        LREGION::MANAGER::get().destroy();
        LREGION::MANAGER::get().create_region("|", LREGION::INVALID_ID, false);
        A2C_INTERFACE::create_instance();
    }
    void TearDown() override {
        LREGION::MANAGER::get().destroy();
        A2C_INTERFACE::destroy_instance();
        KHD_UTILS_DESIGN::TearDown();
        m_device.reset();
    }
    // A PR partition with a place region made of the boxes.
    KHD_PARTITION& pr(KHD_PARTITION& parent, const std::string& name, std::vector<BOX> boxes) {
        KHD_PARTITION& p = child(parent, name, "u_" + name);
        HDB_INSTANCE_NAME* instance = p.get_instance_name();
        // The option is set twice, on the instance name in the parent's namespace and on the root
        // name of the partition's own database.
        instance->get_namespace()->set_option(*instance, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
        HDB_INSTANCE_NAME* root = p.get_hdb().get_root();
        p.get_hdb().set_option(*root, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
        // The tests depend on this option being present, not on its value: the ports are judged by
        // the boxes stored in the region manager below.
        p.get_hdb().set_option(*root, ACF_VARIABLE_TYPE_PLACE_REGION, "0 0 0 0");
        LREGION::MANAGER& manager = LREGION::MANAGER::get();
        // The region goes directly below the root region even when the partition is nested. The
        // nesting is known only from the partition tree.
        const int id = manager.create_region(p.get_hpath(), manager.get_root_region_id(), true);
        manager.get_region_for_update(id).members.push_back(instance);
        manager.get_region_for_update(id).boxes[POLYGON_TYPE_PLACEMENT] = std::move(boxes);
        return p;
    }
    // An input (or output) boundary port of the partition whose wire LUT is recorded by the text.
    static void port(KHD_PARTITION& p, const std::string& name, const std::string& location,
                     bool input = true) {
        auto* bb = dynamic_cast<CDB_ATOM_BLACKBOX*>(p.get_netlist().get_parent_blackbox());
        const int index = bb->add_port(name, input ? CDB_PORT_INPUT : CDB_PORT_OUTPUT);
        // The boundary port takes the index of the black-box port just added, which ties the two
        // sides together.
        CDB_ATOM_BOUNDARY_PORT* boundary =
            CDB_ATOM_FACTORY::create_boundary_port(input ? CDB_PORT_INPUT : CDB_PORT_OUTPUT, index);
        KHD_TEST::add_new_atom(&p.get_netlist(), boundary, p.get_hdb().get_root()->create_child(name));
        // The metadata is keyed by the term on the parent's side: the input term for an input
        // port, the output term for an output port.
        const A2C_INTERFACE::PORT_KEY key = input ? A2C_INTERFACE::key_of(bb->get_iterm_of_port(index))
                                                  : A2C_INTERFACE::key_of(bb->get_oterm_of_port(index));
        A2C_INTERFACE::get_instance()->set_port_metadata(key, KSYM::use(4, "WIRELUT_LOCATION"), location);
    }
    // Flattens a message and its sub-messages into lines of id and text, headline first, so one
    // comparison covers ids, wording and order.
    static std::vector<std::string> texts(const MSG_RECORD& record) {
        std::vector<std::string> result{std::to_string(record.id) + " " + record.text};
        for (const MSG_RECORD& sub : record.subs)
            result.push_back(std::to_string(sub.id) + " " + sub.text);
        return result;
    }
    // With both flags false, findings are errors and a child without a place region is an internal
    // error.
    bool check() {
        return KHD_CHECK_DESIGN::check_hpr_wirelut_overlap_with_child_regions(*m_design, false, false);
    }

    std::unique_ptr<KHD_TEST_DEVICE_CREATOR> m_device;
};

std::string detail(const std::string& port, int x, int y, const std::string& parent,
                   const std::string& child) {
    return "22259 The boundary port '" + port + "' located at (" + std::to_string(x) + ", " +
           std::to_string(y) + ") of the parent Partial Reconfiguration (PR) region '" + parent +
           "' is incorrectly placed inside the child Partial Reconfiguration (PR) region '" + child + "'.";
}

TEST_F(KhdWirelut, PortsInsideChildAndGrandchildRegionsAreReportedForTheFirstFaultyParentOnly) {
    KHD_PARTITION& a = pr(*m_root, "a", {BOX(0, 0, 11, 11)});
    KHD_PARTITION& b = pr(a, "b", {BOX(2, 2, 4, 4), BOX(4, 0, 5, 5)});
    KHD_PARTITION& g = pr(b, "g", {BOX(8, 8, 9, 9)});
    port(a, "edge", "X4_Y3_N0");         // x on the high x of the first box and inside the second
    port(a, "deep", "X9_Y9_N0", false);  // in the grandchild's region
    port(a, "outside", "X7_Y7_N0");      // only in a's own region
    port(a, "rejected", "X3_Y3_N9");     // names no site
    port(a, "garbage", "somewhere");
    KHD_PARTITION& c = pr(*m_root, "c", {BOX(10, 0, 11, 1)});
    pr(c, "h", {BOX(10, 0, 10, 0)});
    // This port lies in h's one-location box, so c breaks the rule too. No message about it is
    // expected, because the check ends with a, the first faulty parent.
    port(c, "late", "X10_Y0_N0");

    TK_MESSAGES log;
    EXPECT_FALSE(check());
    const std::vector<MSG_RECORD> all = log.all();
    ASSERT_EQ(all.size(), 1u);
    const std::string parent = a.get_hpath();
    const std::string child_b = b.get_instance_name()->get_short_hpath();
    const std::string child_g = g.get_instance_name()->get_short_hpath();
    // The port "edge" at (4, 3) is listed twice because two boxes of b contain it: 2 to 4 by 2 to
    // 4, and 4 to 5 by 0 to 5, edges included. The port "deep" at (9, 9) matches the box 8 to 9 by
    // 8 to 9 of g. The port at (7, 7) is in no child box, and the last two name no usable site, so
    // they add no line.
    EXPECT_EQ(
        texts(all[0]),
        (std::vector<std::string>{
            "19464 Boundary port(s) of the parent Partial Reconfiguration (PR) region '" + parent +
                "' is incorrectly placed inside the child Partial Reconfiguration (PR) region(s). This "
                "placement is invalid because the child PR region is reconfigurable.",
            detail("edge", 4, 3, parent, child_b), detail("edge", 4, 3, parent, child_b),
            detail("deep", 9, 9, parent, child_g),
            "22260 A new floorplan should be designed in the partial reconfiguration base compile to place "
            "the boundary port(s) outside all child partial reconfiguration regions in all "
            "implementations."}));
    EXPECT_EQ(all[0].type, MSG_POST_TYPE_ERROR);
}

TEST_F(KhdWirelut, WithoutPrPartitionsNothingIsRead) {
    KHD_PARTITION& a = child(*m_root, "a", "u_a");
    port(a, "p", "X1_Y1_N0");
    // Takes away the placement data that a lookup of the port's site would need. The check still
    // passes, so it must finish before reading any when no partition is reconfigurable.
    DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->unload_data(
        DEV_DIE_INFO_TYPE_PLACE);
    TK_MESSAGES log;
    EXPECT_TRUE(check());
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(KhdWirelut, AChildWithoutPlaceRegionStopsTheRuleUnlessSkipped) {
    KHD_PARTITION& a = pr(*m_root, "a", {BOX(0, 0, 11, 11)});
    KHD_PARTITION& b = pr(a, "b", {BOX(1, 1, 1, 1)});
    // Only the option is removed. The region and its box stay in the manager, yet the partition
    // counts as having no place region.
    b.get_hdb().remove_option(*b.get_hdb().get_root(), ACF_VARIABLE_TYPE_PLACE_REGION);
    port(a, "p", "X1_Y1_N0");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(check()), "skip_missing_place_regions");
    TK_MESSAGES log;
    // The port at (1, 1) is inside b's box, but skipping leaves b out altogether, so there is no
    // finding either.
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_hpr_wirelut_overlap_with_child_regions(*m_design, true, true));
    EXPECT_EQ(log.size(), 0u);
}

}  // namespace khd_wirelut_rules_test
