/*
 * Checks how the clock region of each clock entering a child partition is recorded on the
 * partition's clock input and later compared. A test creates a driver with clock(), lays its net
 * with route(), feeds partitions from it with partition() and then calls run(). While a partition
 * is modifiable, run() stores the region as a trait; after preserve() it keeps the stored value
 * and posts a warning if the current region differs. The last tests cover the early exits and the
 * conditions that stop the work.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "atom_atmx.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_database_utils_sys.h"
#include "khd_state_details_sys.h"
#include "khd_utils_design.h"
#include "model/khd_design_utils_impl.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "testkit.h"

namespace khd_preserved_clock_regions_test {

constexpr unsigned DIFFERENT_PRESERVED_CLOCK_REGION = 20808;
// The region is built from elements of the first type alone. The second type serves as a
// counterexample: its element is part of the nets but must not widen any region.
constexpr auto DEEPEST_SCLK = static_cast<DEV_ELEMENT_ENUM>(659);
constexpr auto SCLK_MUX = static_cast<DEV_ELEMENT_ENUM>(3301);

// The root drives the clock input "clk" of child partitions through one driver per clock; inside a
// partition the input reaches a register's clock, global or not. The flat block's routing carries
// each clock's net over routing elements of a die built for the test.
class KhdPreservedClockRegions : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        // The die data is installed into the current device, so the device has to exist first.
        m_device = std::make_unique<KHD_TEST_DEVICE_CREATOR>(3);
        DYGR_DIE_BUILDER die(12, 12);
        // The last two arguments are the x and y that show up in the region texts, and the names
        // of the members repeat them.
        m_sclk_2_3 = die.add_routing_element(DEEPEST_SCLK, 2, 3);
        m_sclk_5_1 = die.add_routing_element(DEEPEST_SCLK, 5, 1);
        m_sclk_8_7 = die.add_routing_element(DEEPEST_SCLK, 8, 7);
        m_mux = die.add_routing_element(SCLK_MUX, 9, 9);
        die.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
        build();
        // Routes start from ports of drivers in the root netlist, so the netlist is attached
        // before a test adds any route.
        routing().attach_atom_netlist(&m_root->get_netlist(), CDB_TRAVERSE::FLATTEN);
    }
    void TearDown() override {
        // The design was built on the device, so it is taken down first and the device released
        // last.
        KHD_UTILS_DESIGN::TearDown();
        m_device.reset();
    }

    const DYGR_ROUTE_INFO* rt_info() const {
        return DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info();
    }
    CDB_RE_ROUTING& routing() { return *m_design->get_flat().get_chip_db().get_routing(); }

    // A clock driver in the root netlist.
    CDB_ATOM_OTERM* clock(const std::string& name) {
        CDB_ATOM_NODE* buffer = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_CLKBUF);
        KHD_TEST::add_new_atom(&m_root->get_netlist(), buffer,
                               m_root->get_hdb().get_root()->create_child(name));
        return buffer->add_oterm(DB_PORT_CLKBUF_OUT);
    }
    // The driver's net over the routing elements.
    void route(CDB_ATOM_OTERM* driver, std::initializer_list<unsigned> gids) {
        // Each element becomes the child of the previous one, so the list forms a chain starting
        // at the driver's port. An empty list would leave just the root element.
        int parent = routing().add_root(routing().port_word(*driver));
        for (unsigned gid : gids)
            parent = routing().add_child(parent, cdb_re_word_of_gid(gid));
    }
    // A child partition with clock input "clk" fed by the driver; returns the input's atom inside.
    CDB_ATOM_NODE* partition(const std::string& name, CDB_ATOM_OTERM* driver, bool global) {
        // The partition is called by its plain name, but its instance gets the prefix "u_"; the
        // warnings name the instance, for example "u_a".
        KHD_PARTITION& part = child(*m_root, name, "u_" + name);
        CDB_ATOM_NETLIST& inside = part.get_netlist();
        auto* bb = dynamic_cast<CDB_ATOM_BLACKBOX*>(inside.get_parent_blackbox());
        // The port number ties the two sides together: the driver connects to this port of the
        // black box outside, and the boundary port inside is created with the same number.
        const int port = bb->add_port("clk", CDB_PORT_INPUT);
        cdb_connect(driver, bb->get_iterm_of_port(port));
        CDB_ATOM_BOUNDARY_PORT* input = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, port);
        KHD_TEST::add_new_atom(&inside, input, part.get_hdb().get_root()->create_child("clk"));
        CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
        KHD_TEST::add_new_atom(&inside, reg, part.get_hdb().get_root()->create_child("r"));
        CDB_ATOM_ITERM* clk = reg->add_iterm(DB_PORT_CLK);
        cdb_connect(input->get_data_oterm(), clk);
        // This flag decides whether the input has a region at all. With false, a modifiable
        // partition gets no trait and a preserved one compares as "N/A".
        clk->set_global(global);
        m_inputs[name] = input;
        return input;
    }
    KHD_PARTITION& part(const std::string& name) { return m_design->get_partition(std::string(name)); }
    // The trait on the input's atom in the partition's netlist.
    std::optional<std::string> stored(const std::string& name) {
        const std::string* value = m_inputs.at(name)->find_trait("PRESERVED_CLOCK_REGION");
        // Keeps two cases apart: nullopt means no trait was stored, while an empty string is a
        // stored region without any extent.
        return value ? std::optional<std::string>(*value) : std::nullopt;
    }
    // A region recorded by an earlier compile.
    void record(const std::string& name, const std::string& region) {
        m_inputs.at(name)->set_trait("PRESERVED_CLOCK_REGION", region);
    }
    // A netlist that may not be modified is what makes a partition count as preserved.
    void preserve(const std::string& name) { part(name).get_netlist().set_modifiable(false); }
    void run() { KHD_UTILS::record_or_compare_clock_regions(*m_design, &routing(), rt_info()); }
    // The regions are passed with spaces, as the message shows them, while the trait stores the
    // same values joined by underscores.
    static std::string warning(const std::string& partition, const std::string& was, const std::string& now) {
        return "The clock input \"clk\" to the preserved partition \"" + partition +
               "\" was compiled with the clock region \"" + was +
               "\", which is different than the current clock region \"" + now +
               "\". This may cause timing closure problems.";
    }

    std::unique_ptr<KHD_TEST_DEVICE_CREATOR> m_device;
    unsigned m_sclk_2_3 = 0, m_sclk_5_1 = 0, m_sclk_8_7 = 0, m_mux = 0;
    std::map<std::string, CDB_ATOM_NODE*> m_inputs;
};

TEST_F(KhdPreservedClockRegions, FirstCompileRecordsTheRegionLaterOnesCompare) {
    CDB_ATOM_OTERM* clk = clock("clk_buf");
    route(clk, {m_mux, m_sclk_2_3, m_sclk_5_1});
    partition("a", clk, true);

    TK_MESSAGES messages;
    run();
    // The region is the bounding box of the deepest elements: (2,3) and (5,1) give the lower
    // corner X2 Y1 and the upper corner X5 Y3. The mux at (9,9) does not count.
    EXPECT_EQ(stored("a"), "X2_Y1_X5_Y3");
    EXPECT_EQ(messages.size(), 0u);

    // Unchanged: no warning. Preserved and routed wider: the recorded region stays and is compared.
    preserve("a");
    run();
    EXPECT_EQ(messages.size(), 0u);
    // Adds the element at (8,7) directly below the driver, beside the existing chain. The box
    // grows from X2 Y1 X5 Y3 to X2 Y1 X8 Y7, so the upper corner alone changes.
    routing().add_child(routing().find_element_for_oterm(clk), cdb_re_word_of_gid(m_sclk_8_7));
    run();
    // A preserved partition keeps its old trait, so the difference is not lost by being
    // overwritten.
    EXPECT_EQ(stored("a"), "X2_Y1_X5_Y3");
    const auto posted = messages.with_id(DIFFERENT_PRESERVED_CLOCK_REGION);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(posted[0].text, warning("u_a", "X2 Y1 X5 Y3", "X2 Y1 X8 Y7"));
}

// The commit drops the atom-traits models and writes the netlist: the trait recorded by the first
// compile comes back with the netlist a later process reads, which is then compared.
TEST_F(KhdPreservedClockRegions, TheRecordedRegionTravelsWithTheCommittedNetlist) {
    CDB_ATOM_OTERM* clk = clock("clk_buf");
    route(clk, {m_mux, m_sclk_2_3, m_sclk_5_1});
    CDB_ATOM_NODE* input = partition("a", clk, true);
    run();
    KDB_STATE& state = *part("a").get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    // Without these models the trait can reach the file only through the netlist itself.
    state.clear_models_by_filter(ATMX_ATOM_TRAITS_MODEL::s_model_type_string);

    std::stringstream file;
    cdb_write_atom_netlist(part("a").get_netlist(), file, "netlist.katm");
    std::unique_ptr<CDB_ATOM_NETLIST> read = cdb_read_atom_netlist(file, "netlist.katm");
    // The atom keeps its id through writing and reading, so the original's id finds its
    // counterpart in the new netlist.
    const CDB_ATOM_NODE* read_input = read->get_atom_by_id(input->get_id());
    ASSERT_NE(read_input, nullptr);
    ASSERT_NE(read_input->find_trait("PRESERVED_CLOCK_REGION"), nullptr);
    EXPECT_EQ(*read_input->find_trait("PRESERVED_CLOCK_REGION"), "X2_Y1_X5_Y3");

    // The later compile: the partition preserved, its clock routed wider.
    TK_MESSAGES messages;
    preserve("a");
    routing().add_child(routing().find_element_for_oterm(clk), cdb_re_word_of_gid(m_sclk_8_7));
    // This run works on the design's own netlist, not on the copy just read. The warning needs a
    // recorded region, so it also shows that the trait outlived the cleared models there.
    run();
    ASSERT_EQ(messages.with_id(DIFFERENT_PRESERVED_CLOCK_REGION).size(), 1u);
}

TEST_F(KhdPreservedClockRegions, EachPartitionOfOneDriverGetsItsOwnAnswer) {
    CDB_ATOM_OTERM* clk = clock("clk_buf");
    // A single element gives a box whose corners coincide, hence X2_Y3_X2_Y3.
    route(clk, {m_sclk_2_3});
    partition("a", clk, true);
    partition("b", clk, false);
    partition("c", clk, true);

    run();
    EXPECT_EQ(stored("a"), "X2_Y3_X2_Y3");
    EXPECT_EQ(stored("b"), std::nullopt);
    EXPECT_EQ(stored("c"), "X2_Y3_X2_Y3");

    // b was compiled when its clock reached a global input; now it does not: "N/A", whatever a and c
    // (fed by the same driver) answer.
    record("b", "X2_Y3_X2_Y3");
    preserve("b");
    TK_MESSAGES messages;
    run();
    const auto posted = messages.with_id(DIFFERENT_PRESERVED_CLOCK_REGION);
    // Partitions a and c are still modifiable, so they are recorded again without a comparison and
    // b alone can warn. An answer cached per driver instead of per input would give b the region
    // of a and no warning.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].text, warning("u_b", "X2 Y3 X2 Y3", "N/A"));
}

TEST_F(KhdPreservedClockRegions, ANetWithoutDeepestSpineClocksHasTheEmptyRegion) {
    CDB_ATOM_OTERM* clk = clock("clk_buf");
    route(clk, {m_mux});
    partition("a", clk, true);
    // This driver has no entry in the routing at all, unlike the first, whose net exists but holds
    // only a mux. Both must end with a stored empty region, not with a missing trait.
    CDB_ATOM_OTERM* unrouted = clock("clk_unrouted");
    partition("u", unrouted, true);
    run();
    EXPECT_EQ(stored("a"), "");
    EXPECT_EQ(stored("u"), "");

    preserve("a");
    // The first deepest element turns the empty region into X5 Y1 X5 Y1. An empty recorded value
    // still counts as recorded, so the change is reported.
    routing().add_child(routing().find_element_for_oterm(clk), cdb_re_word_of_gid(m_sclk_5_1));
    TK_MESSAGES messages;
    run();
    ASSERT_EQ(messages.count(DIFFERENT_PRESERVED_CLOCK_REGION), 1u);
    EXPECT_EQ(messages.all()[0].text, warning("u_a", "", "X5 Y1 X5 Y1"));
}

TEST_F(KhdPreservedClockRegions, SuppressedHiddenAndUnchangedGiveNoWarning) {
    CDB_ATOM_OTERM* clk = clock("clk_buf");
    route(clk, {m_sclk_8_7});
    partition("a", clk, true);
    partition("h", clk, true);
    KHD_PARTITION& hidden = part("h");
    // Set on the root of the partition's own namespace; it keeps h from warning although its
    // region differs just as that of a does.
    hidden.get_hdb().set_option(*hidden.get_hdb().get_root(), ACF_VARIABLE_TYPE_PARTITION_COLOR, "on");
    record("a", "X0_Y0_X0_Y0");
    record("h", "X0_Y0_X0_Y0");
    preserve("a");
    preserve("h");
    // With the message disabled, the mismatch in a must produce nothing. Enabling it again below
    // proves that the mismatch was there all along.
    MSG_INDEX::get_default_index()->set_enabled(DIFFERENT_PRESERVED_CLOCK_REGION, 0);
    TK_MESSAGES messages;
    run();
    EXPECT_EQ(messages.size(), 0u);
    MSG_INDEX::get_default_index()->set_enabled(DIFFERENT_PRESERVED_CLOCK_REGION, 1);
    run();
    // Counts messages of every kind, so a warning for h would make this 2.
    EXPECT_EQ(messages.size(), 1u);
    // Giving no warning does not mean updating: h is preserved, so its recorded region stays.
    EXPECT_EQ(stored("h"), "X0_Y0_X0_Y0");
}

TEST_F(KhdPreservedClockRegions, NothingBeforeRoutedOrWithoutAChipDatabase) {
    CDB_ATOM_OTERM* clk = clock("clk_buf");
    route(clk, {m_sclk_2_3});
    partition("a", clk, true);
    // Guards the premise of the test: the snapshot must still lie before ROUTED, or the next call
    // would be allowed to record.
    ASSERT_LT(m_design->get_db_utils().get_current_snapshot(), KHD_SNAPSHOT(KHD_SNAPSHOT::ROUTED));
    KHD_UTILS::process_preserved_clock_regions(*m_design);
    EXPECT_EQ(stored("a"), std::nullopt);

    // The snapshot has not moved, yet the call now fails instead of returning quietly, so the
    // routing information is required before the snapshot is considered.
    DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->unload_data(
        DEV_DIE_INFO_TYPE_ROUTE);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_UTILS::process_preserved_clock_regions(*m_design)), "rt_info");
}

TEST_F(KhdPreservedClockRegions, APartitionWithoutBlackBoxStops) {
    CDB_ATOM_OTERM* clk = clock("clk_buf");
    partition("a", clk, true);
    auto* bb = part("a").get_netlist().get_parent_blackbox();
    // Cuts the link between black box and netlist. The outer side of the clock input can then no
    // longer be found, which must stop the run and not skip the partition.
    bb->set_child_netlist(nullptr);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(run()), "bb");
}
// Leaves out the device and the die of the other fixture, so code that reaches for either has
// nothing to work with.
class KhdClockRegionsWithoutChip : public KHD_UTILS_DESIGN {};

TEST_F(KhdClockRegionsWithoutChip, AFlatBlockWithoutChipDatabaseIsLeftAlone) {
    start_loaded();
    ASSERT_FALSE(m_design->get_flat().has_chip_db());
    // No device either: nothing is asked of it.
    ASSERT_EQ(DMGR_UTILITY::get_current_device(), nullptr);
    // There is no expectation after the call: returning without an internal error is the result
    // being tested.
    KHD_UTILS::process_preserved_clock_regions(*m_design);
}

}  // namespace khd_preserved_clock_regions_test
