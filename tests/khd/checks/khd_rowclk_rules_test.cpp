/*
 * Tests the row-clock rules: PR siblings may not share a row-clock region, and imported or
 * preserved partitions may not bring different clock sources into one. The base fixture installs a
 * small die whose regions are known by coordinates, so the position of a box or site decides
 * whether partitions clash. One derived fixture adds place regions and runs the splitter set-up
 * and the design commit, which fail when the sharing check fails. The other builds small netlists
 * in which a clock passes through a partition's port to a register. The region manager and A2C
 * interface are singletons, so each test clears them.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core_msg.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_check_design.h"
#include "khd_database_utils_sys.h"
#include "khd_utils_design.h"
#include "legal_lregion.h"
#include "store_a2c.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "testkit.h"

namespace khd_rowclk_rules_test {

constexpr auto k_var_pr = ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION;
// Family 28 makes the sharing check compare Route boxes and family 50 Bastide boxes. The rule for
// imported partitions is active for 48 and leaves 28 alone.
constexpr auto k_family_28 = static_cast<DEV_FAMILY_ENUM>(28);
constexpr auto k_family_48 = static_cast<DEV_FAMILY_ENUM>(48);
constexpr auto k_family_50 = static_cast<DEV_FAMILY_ENUM>(50);
constexpr auto k_lab = static_cast<DEV_ELEMENT_ENUM>(226);
constexpr auto k_wire = static_cast<DEV_ELEMENT_ENUM>(283);

using BOX = LREGION::BOX;

std::vector<unsigned> ids_of(const std::vector<MSG_RECORD>& records) {
    std::vector<unsigned> ids;
    for (const MSG_RECORD& record : records)
        ids.push_back(record.id);
    return ids;
}

// A 12 x 12 die with row-clock regions rc0 (0,0)-(5,5), rc1 (6,0)-(11,5) and rc2 (0,6)-(11,11), a site
// at (1,1) and (2,2) in rc0 and one at (7,1) in rc1, and two routing wires with a vepi pair and one
// without.
class KhdRowclk : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        // The order counts: the die is installed into the current device, so the device has to
        // exist first, and the design that chip() and m_root rely on is built after that.
        m_device = std::make_unique<KHD_TEST_DEVICE_CREATOR>(3);
        DYGR_DIE_BUILDER die(12, 12);
        die.add_clock_region(3, "rc0", {0, 0}, {5, 5});
        die.add_clock_region(3, "rc1", {6, 0}, {11, 5});
        die.add_clock_region(3, "rc2", {0, 6}, {11, 11});
        // Kind 7 covers the whole die, unlike the kind 3 regions above. If a check mixed the two
        // up, partitions in different row-clock regions would seem to share one.
        die.add_clock_region(7, "sector", {0, 0}, {11, 11});
        // Tests address the sites by the order in which they are added: 0 is (1,1), 1 is (2,2) and
        // 2 is (7,1).
        die.add_site(k_lab, 1, 1);
        die.add_site(k_lab, 2, 2);
        die.add_site(k_lab, 7, 1);
        m_vepi_a = die.add_routing_element(k_wire, 3, 3);
        m_vepi_b = die.add_routing_element(k_wire, 4, 4);
        m_plain = die.add_routing_element(k_wire, 5, 5);
        die.add_vepi_pair(m_vepi_a, m_vepi_b);
        die.install(die_info());
        build();
        // The region manager is a singleton, so records of an earlier test are dropped before the
        // new root region is made. region_of() hangs its records below that root.
        LREGION::MANAGER::get().destroy();
        m_root_region = LREGION::MANAGER::get().create_region("|", LREGION::INVALID_ID, false);
    }
    // The device is released last, so the design is taken down while the device still exists. The
    // A2C call also runs for tests that never created the interface.
    void TearDown() override {
        LREGION::MANAGER::get().destroy();
        A2C_INTERFACE::destroy_instance();
        KHD_UTILS_DESIGN::TearDown();
        m_device.reset();
    }
    static DYGR_DIE_INFO& die_info() {
        return *DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    }

    // A PR partition below the parent (its instance and its namespace root carry PARTIAL_RECONFIGURATION).
    KHD_PARTITION& pr_child(KHD_PARTITION& parent, const std::string& name) {
        KHD_PARTITION& p = child(parent, name, "u_" + name);
        HDB_INSTANCE_NAME* instance = p.get_instance_name();
        instance->get_namespace()->set_option(*instance, k_var_pr, "on");
        p.get_hdb().set_option(*p.get_hdb().get_root(), k_var_pr, "on");
        return p;
    }
    // The partition's region record with Bastide and route boxes.
    static LREGION::REGION& region_of(KHD_PARTITION& partition, std::vector<BOX> bastide,
                                      std::vector<BOX> route, bool is_pr = true) {
        LREGION::MANAGER& manager = LREGION::MANAGER::get();
        // Records are created directly under the root region even for a nested partition. What
        // ties a record to its partition is the path given here and the instance pushed into
        // members.
        const int id = manager.create_region(partition.get_hpath(), manager.get_root_region_id(), is_pr);
        LREGION::REGION& region = manager.get_region_for_update(id);
        region.members.push_back(partition.get_instance_name());
        region.boxes[POLYGON_TYPE_PLACEMENT] = std::move(bastide);
        region.boxes[POLYGON_TYPE_ROUTE] = std::move(route);
        // This refers to the manager's own record, so a test can still change its boxes or
        // is_secondary after the call.
        return region;
    }
    CDB_CHIP_DB_ENTRY& chip() { return m_design->get_flat().get_chip_db(); }

    std::unique_ptr<KHD_TEST_DEVICE_CREATOR> m_device;
    int m_root_region = LREGION::INVALID_ID;
    unsigned m_vepi_a = 0;
    unsigned m_vepi_b = 0;
    unsigned m_plain = 0;
};

// ---- PR siblings

TEST_F(KhdRowclk, ThreePrSiblingsInOneRowClockRegionGiveOneErrorWithEveryPair) {
    KHD_PARTITION& a = pr_child(*m_root, "a");
    KHD_PARTITION& c = pr_child(*m_root, "c");
    KHD_PARTITION& d = pr_child(*m_root, "d");
    // The route boxes share rc0, the Bastide boxes lie in different regions.
    region_of(a, {BOX(0, 0, 1, 1)}, {BOX(0, 0, 1, 1)});
    region_of(c, {BOX(6, 0, 7, 1)}, {BOX(2, 2, 3, 3)});
    // The route boxes do not overlap, but all three reach rc0; this one touches it at the single
    // tile (5,5). Sharing is judged by region, not by box. The Bastide boxes fall into rc0, rc1
    // and rc2, so family 50 finds nothing.
    region_of(d, {BOX(0, 6, 1, 7)}, {BOX(5, 5, 6, 6)});

    struct CASE {
        DEV_FAMILY_ENUM family;
        const char* kind;
    };
    for (const CASE& c_ : {CASE{k_family_28, "Route"}, CASE{k_family_50, "Bastide"}}) {
        SCOPED_TRACE(c_.kind);
        chip().set_base_family_enum(c_.family);
        TK_MESSAGES log;
        const bool ok = KHD_CHECK_DESIGN::check_for_pr_shared_rowclk_regions(*m_design, &chip());
        if (c_.family == k_family_50) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(log.size(), 0u);
            continue;
        }
        EXPECT_FALSE(ok);
        const std::vector<MSG_RECORD> all = log.all();
        ASSERT_EQ(ids_of(all), (std::vector<unsigned>{19446}));
        EXPECT_EQ(
            all[0].text,
            "There are Partial Reconfiguration or Reserved Core partitions that occupy the same Row Clock "
            "region. Adjust the Route regions of the following partitions such that they occupy "
            "non-overlapping Row Clock regions:");
        std::vector<std::string> subs;
        for (const MSG_RECORD& sub : all[0].subs)
            subs.push_back(sub.text);
        EXPECT_EQ(subs,
                  (std::vector<std::string>{"u_a and u_c incorrectly occupy the same Row Clock region.",
                                            "u_a and u_d incorrectly occupy the same Row Clock region.",
                                            "u_c and u_d incorrectly occupy the same Row Clock region."}));
    }
}

// b and e, both in rc0, are the one expected pair. The regions of f and g cover the whole die and
// would clash with a and c if they counted, and h has no region record at all.
TEST_F(KhdRowclk, OnlySiblingsAreComparedAtEveryLevelAndUncountedRecordsNeverConflict) {
    KHD_PARTITION& a = pr_child(*m_root, "a");
    KHD_PARTITION& b = pr_child(a, "b");
    KHD_PARTITION& e = pr_child(a, "e");
    KHD_PARTITION& c = pr_child(*m_root, "c");
    KHD_PARTITION& f = pr_child(*m_root, "f");
    KHD_PARTITION& g = pr_child(*m_root, "g");
    pr_child(*m_root, "h");  // no record
    chip().set_base_family_enum(k_family_50);
    region_of(a, {BOX(0, 0, 5, 5)}, {});
    region_of(b, {BOX(1, 1, 2, 2)}, {});  // inside its parent's row-clock region: never compared with it
    region_of(e, {BOX(3, 3, 3, 3)}, {});  // shares rc0 with its sibling b
    region_of(c, {BOX(6, 0, 6, 0)}, {});
    region_of(f, {BOX(0, 0, 11, 11)}, {}, false);               // not a PR region
    region_of(g, {BOX(0, 0, 11, 11)}, {}).is_secondary = true;  // not counted
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_for_pr_shared_rowclk_regions(*m_design, &chip()));
    const std::vector<MSG_RECORD> all = log.all();
    ASSERT_EQ(ids_of(all), (std::vector<unsigned>{19446}));
    ASSERT_EQ(all[0].subs.size(), 1u);
    EXPECT_EQ(all[0].subs[0].text, "u_b and u_e incorrectly occupy the same Row Clock region.");
}

// The Bastide boxes lie in rc0 and rc2, and the Route boxes share rc0. An error therefore shows
// that the Route kind was picked from the family of the design's own chip, although nullptr is
// passed for the entry.
TEST_F(KhdRowclk, WithoutAChipEntryTheDesignFamilyChoosesTheRegionKind) {
    KHD_PARTITION& a = pr_child(*m_root, "a");
    KHD_PARTITION& c = pr_child(*m_root, "c");
    region_of(a, {BOX(0, 0, 0, 0)}, {BOX(0, 0, 0, 0)});
    region_of(c, {BOX(6, 6, 6, 6)}, {BOX(1, 1, 1, 1)});
    chip().set_base_family_enum(k_family_28);
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_for_pr_shared_rowclk_regions(*m_design, nullptr));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log.all()[0].text.find("Adjust the Route regions"), std::string::npos);
}

TEST_F(KhdRowclk, BrokenDeviceDataAndRegionsOffTheGridAreInternalErrors) {
    KHD_PARTITION& a = pr_child(*m_root, "a");
    // The grid runs from 0 to 11 in both directions, so the edge at x = 12 is one column too far.
    // The second box keeps x within 11 and goes to y = 12 to reach the other condition.
    LREGION::REGION& region = region_of(a, {BOX(10, 10, 12, 11)}, {});
    chip().set_base_family_enum(k_family_50);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_CHECK_DESIGN::check_for_pr_shared_rowclk_regions(*m_design, &chip())),
              "pt.x() >= 0 && pt.x() < nx");
    region.boxes[POLYGON_TYPE_PLACEMENT] = {BOX(10, 10, 11, 12)};
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_CHECK_DESIGN::check_for_pr_shared_rowclk_regions(*m_design, &chip())),
              "pt.y() >= 0 && pt.y() < ny");

    DYGR_DIE_BUILDER overlapping(12, 12);
    overlapping.add_clock_region(3, "rc0", {0, 0}, {5, 5});
    // Both regions contain tile (5,5), so the second one finds it already taken. The partition
    // still has its off-grid box from above, yet this error is the one raised, so the map is
    // filled before the boxes are read.
    overlapping.add_clock_region(3, "rc1", {5, 5}, {11, 11});
    overlapping.install(die_info());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_CHECK_DESIGN::check_for_pr_shared_rowclk_regions(*m_design, &chip())),
              "rowclk_region_map[x][y] < 0");
}

// ---- the splitter set-up

// PR partitions with place regions (PLACE_REGION on their namespace roots) and region records.
class KhdSplitterData : public KhdRowclk {
  protected:
    // The same box serves as Bastide and Route, so these tests do not depend on which kind the
    // family compares. The place region is a fixed text and does not follow the box.
    KHD_PARTITION& placed_pr_child(KHD_PARTITION& parent, const std::string& name, BOX box) {
        KHD_PARTITION& p = pr_child(parent, name);
        p.get_hdb().set_option(*p.get_hdb().get_root(), ACF_VARIABLE_TYPE_PLACE_REGION, "0 0 0 0");
        region_of(p, {box}, {box});
        return p;
    }
    bool set_up() { return KHD_UTILS::initialize_splitter_data(*m_design); }
    bool has_splitter_data() const { return m_design->get_pr_interface().get_splitter_data() != nullptr; }
};

// b is a PR partition without a place region and acts as a tripwire: while a and c share rc0, the
// set-up must return false before it reaches b.
TEST_F(KhdSplitterData, TheRegionChecksRunInOrderAndTheFirstFailureStopsTheSetUp) {
    chip().set_user_family_enum(k_family_48);
    chip().set_base_family_enum(k_family_48);
    KHD_PARTITION& a = placed_pr_child(*m_root, "a", BOX(0, 0, 1, 1));
    pr_child(a, "b");  // no place region: the wire-LUT check stops the process when it reaches it
    placed_pr_child(*m_root, "c", BOX(2, 2, 2, 2));
    TK_MESSAGES log;
    EXPECT_FALSE(set_up());
    EXPECT_EQ(ids_of(log.all()), (std::vector<unsigned>{19446}));
    EXPECT_FALSE(has_splitter_data());

    // Moves c to (7,7) in rc2, for both kinds of box. The sharing check now passes, so the set-up
    // gets as far as b and stops with the internal error.
    LREGION::MANAGER::get()
        .get_region_for_update(
            LREGION::MANAGER::get()
                .get_region_iter(*m_design->get_partition(std::string("c")).get_instance_name(), false)
                ->id)
        .boxes = {std::vector<BOX>{BOX(7, 7, 7, 7)}, std::vector<BOX>{BOX(7, 7, 7, 7)}};
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(set_up()), "skip_missing_place_regions");
}

TEST_F(KhdSplitterData, ACommitWhoseSplitterDataCannotBeBuiltFailsUnannouncedAndStillNotifies) {
    chip().set_user_family_enum(k_family_48);
    chip().set_base_family_enum(k_family_48);
    placed_pr_child(*m_root, "a", BOX(0, 0, 1, 1));
    placed_pr_child(*m_root, "c", BOX(2, 2, 2, 2));  // the same row-clock region as a
    // The notice counted below is read from the debug lines, so the KHD level is raised before the
    // commit. It is reset before the expectations, which keeps it from leaking into other tests.
    MSG_D::set_debug_level("KHD", 3);
    msg_clear_debug_lines();
    TK_MESSAGES log;
    const bool committed = m_design->get_db_utils().commit_design(true);
    size_t notices = 0;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        notices += line.text.rfind("KHD_UTILS::tell_gui_that_a_snapshot_is_valid ", 0) == 0 ? 1 : 0;
    MSG_D::reset_debug_levels();
    EXPECT_FALSE(committed);
    // The set-up's error only: the partition tree and the flat block were not written, and no
    // success is posted.
    EXPECT_EQ(ids_of(log.all()), (std::vector<unsigned>{19446}));
    EXPECT_FALSE(has_splitter_data());
    EXPECT_EQ(notices, 1u);
}

// The base family stays at 28 while the user family goes from 28 to 50 and back, so the user
// family decides. a lies in rc0 and c in rc2, which keeps the sharing check from failing the
// set-up.
TEST_F(KhdSplitterData, SplitterDataOnlyWithARootRegionAFamilyThatNeedsItAndAPrPartition) {
    chip().set_base_family_enum(k_family_28);
    chip().set_user_family_enum(k_family_28);
    EXPECT_TRUE(set_up());
    EXPECT_FALSE(has_splitter_data());  // no PR partition

    placed_pr_child(*m_root, "a", BOX(0, 0, 1, 1));
    placed_pr_child(*m_root, "c", BOX(7, 7, 8, 8));
    chip().set_user_family_enum(k_family_50);
    EXPECT_TRUE(set_up());
    EXPECT_FALSE(has_splitter_data());  // the family needs none

    chip().set_user_family_enum(k_family_28);
    EXPECT_TRUE(set_up());
    EXPECT_TRUE(has_splitter_data());
}

// ---- imported and preserved partitions

// The root drives clocks into child partitions; inside, a register at a site takes the clock on a
// global input mapped to a "rowclk" symbol.
class KhdImportedRowclk : public KhdRowclk {
  protected:
    void SetUp() override {
        KhdRowclk::SetUp();
        chip().set_base_family_enum(k_family_48);
        A2C_INTERFACE::create_instance();
    }
    // A clock source of the root netlist.
    CDB_ATOM_OTERM* source(const std::string& name, KHD_PARTITION* owner = nullptr) {
        // Without an owner the buffer goes into the root netlist. The clock of a partition nested
        // in another is created in the enclosing partition's netlist instead, because its port is
        // driven from there.
        KHD_PARTITION& in = owner != nullptr ? *owner : *m_root;
        CDB_ATOM_NODE* buffer = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_CLKBUF);
        KHD_TEST::add_new_atom(&in.get_netlist(), buffer, in.get_hdb().get_root()->create_child(name));
        return buffer->add_oterm(DB_PORT_CLKBUF_OUT);
    }
    // A register of the root netlist at a routing location, fed by the driver on its input of port type
    // 20: a vepi register when the location has a vepi partner.
    CDB_ATOM_NODE* repeater(const std::string& name, unsigned gid, CDB_ATOM_OTERM* driver) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
        KHD_TEST::add_new_atom(&m_root->get_netlist(), atom,
                               m_root->get_hdb().get_root()->create_child(name));
        // A null driver leaves this input open, so that a loop can be closed later, once the
        // register that drives it exists.
        CDB_ATOM_ITERM* in = atom->add_iterm(DB_PORT_BOUNDARY_DATA_IN);
        if (driver != nullptr)
            cdb_connect(driver, in);
        atom->add_oterm(DB_PORT_REGOUT);
        atom->set_location(k_wire, gid);
        return atom;
    }
    // A read-only partition whose register at the site takes the driver's clock through port "clk".
    KHD_PARTITION& partition(const std::string& name, KHD_PARTITION& parent, CDB_ATOM_OTERM* driver,
                             unsigned site, const std::string& symbol = "rowclk0") {
        KHD_PARTITION& part = child(parent, name, "u_" + name);
        CDB_ATOM_NETLIST& inside = part.get_netlist();
        auto* bb = dynamic_cast<CDB_ATOM_BLACKBOX*>(inside.get_parent_blackbox());
        // One port index ties the two sides together: outside, the driver connects to the black
        // box input of this port; inside, a boundary port with the same index feeds the register's
        // clock pin.
        const int port = bb->add_port("clk", CDB_PORT_INPUT);
        if (driver != nullptr)
            cdb_connect(driver, bb->get_iterm_of_port(port));
        CDB_ATOM_BOUNDARY_PORT* input = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, port);
        KHD_TEST::add_new_atom(&inside, input, part.get_hdb().get_root()->create_child("clk"));
        CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
        KHD_TEST::add_new_atom(&inside, reg, part.get_hdb().get_root()->create_child("r"));
        reg->set_location(k_lab, site);
        CDB_ATOM_ITERM* clk = reg->add_iterm(DB_PORT_CLK);
        cdb_connect(input->get_data_oterm(), clk);
        clk->set_global(true);
        // The rule recognises a row clock by the symbol mapped to the clock pin: the default
        // "rowclk0" counts, while "global0" in a test below does not.
        A2C_INTERFACE::get_instance()->add_atom_mapping(A2C_INTERFACE::key_of(clk), KSYM::use(4, symbol));
        return part;
    }
    // Every partition but the root and the writable ones is read-only while the rule runs.
    bool check(bool as_warning = false) {
        // The rule skips modifiable netlists, so partitions are locked just for the call. The
        // second loop unlocks them again because tests go on adding partitions and connections
        // between calls.
        for (KHD_PARTITION& p : m_design->get_partitions())
            p.get_netlist().set_modifiable(&p == m_root || m_writable.count(&p) != 0);
        const bool ok = KHD_CHECK_DESIGN::check_for_imported_rowclk_overlap(*m_design, as_warning);
        for (KHD_PARTITION& p : m_design->get_partitions())
            p.get_netlist().set_modifiable(true);
        return ok;
    }
    std::set<const KHD_PARTITION*> m_writable;
    std::vector<std::string> named(const TK_MESSAGES& log) {
        std::vector<std::string> texts;
        for (const MSG_RECORD& record : log.all())
            texts.push_back(record.text);
        return texts;
    }
    static std::string conflict(const std::string& names) {
        return "The following imported or preserved partitions have conflicting Row Clock usage: " + names +
               ". Use Bastide regions to constrain all preserved partitions to non-overlapping Row Clock "
               "Regions.";
    }
};

// a and c share clk in rc0, which is allowed. d brings clk2 into the same region, and the error
// then names a and c as well, not one partition per source. e lies in rc1 and f has a global
// symbol, so neither is named.
TEST_F(KhdImportedRowclk, OneSourcePassesTwoSourcesNameBothPartitions) {
    CDB_ATOM_OTERM* clk = source("clk");
    partition("a", *m_root, clk, 0);
    partition("c", *m_root, clk, 1);
    {
        TK_MESSAGES log;
        EXPECT_TRUE(check());
        EXPECT_EQ(log.size(), 0u);
    }
    partition("d", *m_root, source("clk2"), 1);
    partition("e", *m_root, source("clk3"), 2);  // another row-clock region
    partition("f", *m_root, source("clk4"), 0, "global0");
    TK_MESSAGES log;
    EXPECT_FALSE(check());
    EXPECT_EQ(named(log), (std::vector<std::string>{conflict("u_a, u_c, u_d")}));
    EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_ERROR);
    TK_MESSAGES warned;
    // Asking for a warning changes the type of the message but not the result, which stays false.
    EXPECT_FALSE(check(true));
    EXPECT_EQ(warned.all()[0].type, MSG_POST_TYPE_WARNING);
}

TEST_F(KhdImportedRowclk, ModifiableNetlistsAndOtherFamiliesAreNotLookedAt) {
    partition("a", *m_root, source("clk"), 0);
    // a and c bring different clocks into rc0 and would clash, but c is kept writable, which
    // leaves a as the one read-only user.
    m_writable.insert(&partition("c", *m_root, source("clk2"), 1));
    EXPECT_TRUE(check());

    // d is read-only and does clash with a, so the passes below need another reason: first family
    // 28, tried with the place data unloaded, then family 48 with no A2C interface, the place data
    // still being unloaded.
    partition("d", *m_root, source("clk3"), 1);
    chip().set_base_family_enum(k_family_28);
    die_info().unload_data(DEV_DIE_INFO_TYPE_PLACE);
    EXPECT_TRUE(check());
    chip().set_base_family_enum(k_family_48);
    A2C_INTERFACE::destroy_instance();
    EXPECT_TRUE(check());
}

// The clock runs from clk through v1 to v2. a is fed by v1 and c by v2, but both are followed back
// through the vepi registers to clk, so they count as one source.
TEST_F(KhdImportedRowclk, ASourceBehindVepiRegistersCountsAsTheOneInFront) {
    CDB_ATOM_OTERM* clk = source("clk");
    CDB_ATOM_NODE* first = repeater("v1", m_vepi_a, clk);
    CDB_ATOM_NODE* second = repeater("v2", m_vepi_b, first->get_output_term_by_type(DB_PORT_REGOUT));
    partition("a", *m_root, first->get_output_term_by_type(DB_PORT_REGOUT), 0);
    partition("c", *m_root, second->get_output_term_by_type(DB_PORT_REGOUT), 1);
    EXPECT_TRUE(check());

    // A plain register in front is a source of its own.
    CDB_ATOM_NODE* plain = repeater("p", m_plain, clk);
    // p is fed by clk as well, but its location has no vepi partner. The walk back stops at p, and
    // rc0 now has two sources.
    partition("d", *m_root, plain->get_output_term_by_type(DB_PORT_REGOUT), 1);
    TK_MESSAGES log;
    EXPECT_FALSE(check());
    EXPECT_EQ(named(log), (std::vector<std::string>{conflict("u_a, u_c, u_d")}));
}

TEST_F(KhdImportedRowclk, AVepiLoopEndsAtItsLastNewDriver) {
    CDB_ATOM_NODE* first = repeater("v1", m_vepi_a, nullptr);
    CDB_ATOM_NODE* second = repeater("v2", m_vepi_b, first->get_output_term_by_type(DB_PORT_REGOUT));
    // Closes the loop between v1 and v2. Walking back from v1 meets v2 and then v1 again, so it
    // ends at v2; starting from v2 it ends at v1. The ends differ, which counts as two sources.
    cdb_connect(second->get_output_term_by_type(DB_PORT_REGOUT),
                first->get_input_term_by_type(DB_PORT_BOUNDARY_DATA_IN));
    partition("a", *m_root, first->get_output_term_by_type(DB_PORT_REGOUT), 0);
    partition("c", *m_root, second->get_output_term_by_type(DB_PORT_REGOUT), 1);
    TK_MESSAGES log;
    EXPECT_FALSE(check());  // a ends at v2, c at v1
    EXPECT_EQ(named(log), (std::vector<std::string>{conflict("u_a, u_c")}));
}

// Four different clocks meet in rc0, from a, b, c and z. b and c are hidden inside a, so both are
// reported as u_a, and the name is listed once.
TEST_F(KhdImportedRowclk, AnInvisiblePartitionIsNamedByItsVisibleAncestorOnce) {
    KHD_PARTITION& a = partition("a", *m_root, source("clk"), 0);
    KHD_PARTITION& b = partition("b", a, source("clk2", &a), 1);
    KHD_PARTITION& c = partition("c", a, source("clk3", &a), 1);
    for (KHD_PARTITION* hidden : {&b, &c})
        hidden->get_hdb().set_option(*hidden->get_hdb().get_root(), static_cast<ACF_VARIABLE_TYPE_ENUM>(1813),
                                     "on");
    ASSERT_FALSE(b.is_user_visible());
    partition("z", *m_root, source("clk4"), 0);
    TK_MESSAGES log;
    EXPECT_FALSE(check());
    EXPECT_EQ(named(log), (std::vector<std::string>{conflict("u_a, u_z")}));
}

}  // namespace khd_rowclk_rules_test
