/*
 * Checks how clone partitions are recognised and their atoms moved, on a small die built for each
 * test. A partition whose placed atoms lie in its own place region acts as master; one whose atoms
 * still sit at a master's coordinates is a clone and is moved into its own region, by a plain
 * shift or mirrored when the zipper column lies between the two. Each test calls install first,
 * then adds partitions, then runs the relocation. Outcomes are read from the return value, the
 * atoms' location indexes and the debug lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_database_utils_sys.h"
#include "khd_utils_design.h"
#include "legal_lregion.h"
#include "store_cdb_atom.h"
#include "testkit.h"

namespace khd_clone_partitions_test {

constexpr int k_columns = 20;
constexpr int k_rows = 6;
constexpr int k_site_kind = 644;
constexpr auto k_wire = static_cast<DEV_ELEMENT_ENUM>(283);

// A 20 x 6 die with a site of kind 644 at every location (index x * 6 + y), wires at (2,1) and (6,1),
// and sector clock regions over the columns the test asks for.
class KhdClonePartitions : public KHD_UTILS_DESIGN {
  protected:
    // kinds: the sites of another kind than 644, by location.
    void install(const std::vector<std::pair<int, int>>& sectors,
                 const std::map<std::pair<int, int>, int>& kinds = {}) {
        // The die is installed into the current device further down, so the test device has to
        // exist first.
        m_device = std::make_unique<KHD_TEST_DEVICE_CREATOR>(3);
        DYGR_DIE_BUILDER die(k_columns, k_rows);
        for (int x = 0; x < k_columns; ++x)
            for (int y = 0; y < k_rows; ++y) {
                const auto kind = kinds.find({x, y});
                die.add_site(static_cast<DEV_ELEMENT_ENUM>(kind != kinds.end() ? kind->second : k_site_kind),
                             x, y);
            }
        m_wire_2_1 = die.add_routing_element(k_wire, 2, 1);
        m_wire_6_1 = die.add_routing_element(k_wire, 6, 1);
        // Each region covers columns low to high inclusive over the full height. Columns left out
        // of every region form the gap where the zipper is looked for: {0,8} and {11,19} leave 9
        // and 10 uncovered, and 10 is the one reported.
        for (auto [low, high] : sectors)
            die.add_clock_region(7, "sector", {low, 0}, {high, k_rows - 1});
        die.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
        build();
        // The root's first placed atom lies in the root region, so the root partition is a master.
        add_atom(*m_root, k_site_kind, site(0, 0));
        // Drops what building the design printed, so the checks see only lines from the run.
        msg_clear_debug_lines();
    }
    // The device goes last, after the region manager and the design that was built on it.
    void TearDown() override {
        LREGION::MANAGER::get().destroy();
        KHD_UTILS_DESIGN::TearDown();
        m_device.reset();
    }
    // Sites are numbered column by column: (6,1) gives 6 * 6 + 1 = 37.
    static unsigned site(int x, int y) { return static_cast<unsigned>(x * k_rows + y); }
    // A partition with a place region and registers at the sites given.
    KHD_PARTITION& partition(const std::string& name, const std::string& region,
                             const std::vector<std::pair<int, int>>& atoms) {
        // The region is the string "x1 y1 x2 y2". The atoms need not lie inside it; placing them
        // at another partition's sites is how a test makes a clone.
        KHD_PARTITION& p = child(*m_root, name, "u_" + name);
        HDB_INSTANCE_NAME* instance = p.get_instance_name();
        instance->get_namespace()->set_option(*instance, ACF_VARIABLE_TYPE_PLACE_REGION, region);
        for (auto [x, y] : atoms)
            add_atom(p, k_site_kind, site(x, y));
        return p;
    }
    // The counter gives each register its own name, r1, r2 and so on, across all partitions. The
    // location is a kind together with an index, since sites and wires are looked up by both.
    CDB_ATOM_NODE* add_atom(KHD_PARTITION& p, int kind, unsigned location) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
        KHD_TEST::add_new_atom(&p.get_netlist(), atom,
                               p.get_hdb().get_root()->create_child("r" + std::to_string(++m_atoms)));
        atom->set_location(kind, location);
        return atom;
    }
    // Follows netlist order, which the expected lists below rely on: they name the atoms in the
    // order they were added.
    static std::vector<unsigned> locations(const KHD_PARTITION& p) {
        std::vector<unsigned> result;
        for (const CDB_ATOM_NODE* atom : p.get_netlist().nodes(CDB_TRAVERSE::LOCAL))
            result.push_back(atom->get_location_index());
        return result;
    }
    static bool printed(const std::string& text) {
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.tag == "KHD" && line.text == text)
                return true;
        return false;
    }
    // Matches only the start of a line, so a test can rule out a zipper message whatever column it
    // would name.
    static bool printed_starting(const std::string& text) {
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.tag == "KHD" && line.text.rfind(text, 0) == 0)
                return true;
        return false;
    }
    // False as soon as one clone could not be fully relocated, even if the others were moved.
    bool run() { return m_design->get_db_utils().process_clone_partitions(); }

    std::unique_ptr<KHD_TEST_DEVICE_CREATOR> m_device;
    unsigned m_wire_2_1 = 0;
    unsigned m_wire_6_1 = 0;
    int m_atoms = 0;
};

TEST_F(KhdClonePartitions, MastersStayClonesMoveAndMismatchedClonesFail) {
    install({{0, 8}, {11, 19}});  // the zipper is column 10
    KHD_PARTITION& a = partition("a", "1 0 3 1", {{2, 0}, {3, 1}});
    // The shift is 5 - 1 = 4 columns, so (2,0) goes to (6,0) and (3,1) to (7,1). The wire at (2,1)
    // must land on the wire at (6,1), which is why install creates that pair.
    KHD_PARTITION& c = partition("c", "5 0 7 1", {{2, 0}, {3, 1}});  // one region right: dx 4
    add_atom(c, k_wire, m_wire_2_1);
    // Lies on the other side of column 10 from its master, so columns are reversed: 16 - 2 = 14
    // and 16 - 3 = 13, with rows unchanged.
    KHD_PARTITION& d = partition("d", "13 0 15 1", {{2, 0}, {3, 1}});  // mirrored across the zipper
    // Two columns wide against the master's three, so it is rejected as a whole and its atom stays
    // where it was.
    KHD_PARTITION& e = partition("e", "13 3 14 4", {{2, 1}});          // narrower than its master
    // Without a placed atom it is neither master nor clone, and it is left out of the summary's
    // count of three.
    KHD_PARTITION& f = partition("f", "17 3 18 4", {});
    const std::vector<unsigned> master_before = locations(a);
    const std::vector<unsigned> narrow_before = locations(e);

    EXPECT_FALSE(run());
    EXPECT_TRUE(printed("Device Check: zipper found at x= 10"));
    EXPECT_TRUE(printed("Partition Check: partition " + a.get_hpath() + " is master"));
    EXPECT_TRUE(printed("Partition Check: partition " + a.get_hpath() + " has direct offset 0 0"));
    EXPECT_EQ(locations(a), master_before);

    EXPECT_TRUE(printed("Partition Check: partition " + c.get_hpath() + " is clone"));
    EXPECT_EQ(locations(c), (std::vector<unsigned>{site(6, 0), site(7, 1), m_wire_6_1}));
    EXPECT_TRUE(printed("Partition Check: relocated 3 atoms in partition " + c.get_hpath() + "."));

    // x' = own x2 + master x1 - x = 15 + 1 - x
    EXPECT_EQ(locations(d), (std::vector<unsigned>{site(14, 0), site(13, 1)}));

    EXPECT_TRUE(printed("Partition Check: Error: partition " + e.get_hpath() +
                        " dimension does not match its master."));
    EXPECT_EQ(locations(e), narrow_before);
    EXPECT_TRUE(printed("Partition Check: partition " + f.get_hpath() + " has no placed atom"));
    // The five are three atoms of c and two of d. The rejected e still counts among the three
    // clones.
    EXPECT_TRUE(printed(
        "Partition Check: Summary: 5 atoms relocated in 3 clone partitions (1 clones not compatible)."));
}

// The same master and clone as d above, but with no gap in the clock regions: the atoms shift by
// 13 - 1 = 12 columns and keep their left-to-right order.
TEST_F(KhdClonePartitions, WithEveryColumnCoveredNothingIsMirrored) {
    install({{0, 19}});
    partition("a", "1 0 3 1", {{2, 0}});
    KHD_PARTITION& d = partition("d", "13 0 15 1", {{2, 0}, {3, 1}});
    EXPECT_TRUE(run());
    EXPECT_FALSE(printed_starting("Device Check: zipper found"));
    EXPECT_EQ(locations(d), (std::vector<unsigned>{site(14, 0), site(15, 1)}));
    EXPECT_TRUE(printed(
        "Partition Check: Summary: 2 atoms relocated in 1 clone partitions (0 clones not compatible)."));
}

TEST_F(KhdClonePartitions, AnAliasedSiteTakesTheAtomAndAForeignSiteIsAnIllegalPlacement) {
    // c's atoms land on (6,0), a site of kind 645, and on (7,1), a site of another kind.
    install({{0, 19}}, {{{6, 0}, 645}, {{7, 1}, 290}});
    partition("a", "1 0 3 1", {{2, 0}, {3, 1}});
    KHD_PARTITION& c = partition("c", "5 0 7 1", {{2, 0}, {3, 1}});
    EXPECT_FALSE(run());
    // The move is decided atom by atom: the first lands on the kind 645 site, while the second
    // finds kind 290 at (7,1) and keeps its old place at (3,1).
    EXPECT_EQ(locations(c), (std::vector<unsigned>{site(6, 0), site(3, 1)}));
    // The atom keeps kind 644 even though the site beneath it is of kind 645.
    EXPECT_EQ(c.get_netlist().nodes(CDB_TRAVERSE::LOCAL).begin().operator*()->get_location_element(),
              k_site_kind);
    EXPECT_TRUE(printed("Partition Check: relocated 1 atoms in partition " + c.get_hpath() + "."));
    EXPECT_TRUE(printed("Partition Check: Error: 1 atoms in partition " + c.get_hpath() +
                        " have illegal placement."));
    // The clone appears in both figures: one atom was moved, yet the partition counts as not
    // compatible because of the other.
    EXPECT_TRUE(printed(
        "Partition Check: Summary: 1 atoms relocated in 1 clone partitions (1 clones not compatible)."));
}

TEST_F(KhdClonePartitions, BrokenDevicesAndRegionsAreInternalErrors) {
    struct CASE {
        const char* what;
        std::function<void()> shape;
        std::string error;
    };
    // Each shape runs after install and adds one fault to an otherwise valid die. In the last two
    // the region spans columns 9 to 11, so 9 < 10 and 11 > 10 both hold and it straddles the
    // zipper.
    const std::vector<CASE> cases = {
        {"no routing data",
         [] {
             DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
             die->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
             die->set_load_failure(DEV_DIE_INFO_TYPE_ROUTE, true);
         },
         "place_info != 0 && route_info != 0"},
        {"a clone without master",
         [this] {
             partition("g", "13 3 14 4", {{19, 5}});
         },
         "0"},
        {"a master across the zipper",
         [this] {
             partition("a", "9 0 11 1", {{10, 0}});
             partition("c", "13 0 15 1", {{10, 0}});
         },
         "!(rgna.xmin () < m_zip_col && rgna.xmax () > m_zip_col)"},
        {"a clone across the zipper",
         [this] {
             partition("a", "1 0 3 1", {{2, 0}});
             partition("c", "9 0 11 1", {{2, 0}});
         },
         "!(rgnb.xmin () < m_zip_col && rgnb.xmax () > m_zip_col)"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        install({{0, 8}, {11, 19}});  // the zipper is column 10
        c.shape();
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(run()), c.error);
        // An internal error cuts the run short, so the fixture is rebuilt by hand for the next
        // case. The final SetUp leaves a valid one for the TearDown that the framework calls.
        TearDown();
        SetUp();
    }
}

}  // namespace khd_clone_partitions_test
