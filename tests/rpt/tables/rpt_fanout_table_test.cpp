// The non-global high fan-out signals table: which signals give rows and in what order, global
// terminals, router-created wires (chains, cycles), the physical fan-out column and the INI limits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "devstore_dbcm.h"
#include "rpt_tables_fixture.h"
#include "store_u2b2_cdb.h"
#include "tables/rpt_signal_lvds_tables.h"
#include "testkit.h"

namespace rpt_fanout_table_test {

using rpt_tables_fixture::rows_of;

// Fixture for the fan-out table. The port map bundle is held by a singleton that outlives a single
// test, so it is dropped both before and after each one; a test that wants the physical column
// installs its own with map_ports.
class RptFanoutTable : public rpt_tables_fixture::RPT_TABLES_FIXTURE {
  public:
    explicit RptFanoutTable(int part = 1) : RPT_TABLES_FIXTURE(part) {}

    void SetUp() override {
        RPT_TABLES_FIXTURE::SetUp();
        // A bundle left in place could bring in a third column. Dropping it here makes two columns
        // the starting point.
        drop_bundle();
    }
    void TearDown() override {
        // The bundle points to m_port_map, a member of this fixture, so it has to go while the
        // fixture still exists.
        drop_bundle();
        RPT_TABLES_FIXTURE::TearDown();
    }
    // The bundle leaves with the port map its loader gave it (the test's own one stays).
    void drop_bundle() {
        // The loader's map is reached through the bundle and must be deleted before the bundle is
        // destroyed. The fixture's own map is a member and not a heap object, so deleting it would
        // be an error, which the comparison prevents.
        DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
        if (bundle != nullptr && bundle->get_base_port_map_db() != &m_port_map)
            delete bundle->get_base_port_map_db();
        DBCM_BUNDLE_SINGLETON::destroy_instance();
    }

    CDB_ATOM_NODE* source(const std::string& name) { return add(CDB_ATOM_TYPE_LCELL_COMB, name); }
    CDB_ATOM_NODE* wire(const std::string& name) {
        CDB_ATOM_NODE* atom = add(CDB_ATOM_TYPE_LCELL_COMB, name);
        atom->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
        return atom;
    }
    // Connects the driver to count new registers' data inputs; the terminals made.
    std::vector<CDB_ATOM_ITERM*> sinks(CDB_ATOM_NODE* driver, int count, bool global = false) {
        std::vector<CDB_ATOM_ITERM*> terms;
        for (int i = 0; i < count; ++i) {
            // The running number keeps register names distinct even when a test calls sinks twice
            // on one driver, as the test with mixed terminals does.
            CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, driver->get_instance_name()->get_short_hpath() + "_r" +
                                                           std::to_string(m_sink_count++));
            CDB_ATOM_ITERM* term = in(reg, DB_PORT_DATA_IN);
            cdb_connect(out(driver), term);
            // The flag belongs to the single terminal, so one driver can have global and
            // non-global sinks side by side.
            term->set_global(global);
            terms.push_back(term);
        }
        return terms;
    }
    // Uses the wire's data input, which one call takes up. A second driver of the same wire needs
    // another port, such as the enable input in the cycle test.
    void connect(CDB_ATOM_NODE* driver, CDB_ATOM_NODE* wire_atom) {
        cdb_connect(out(driver), in(wire_atom, DB_PORT_DATA_IN));
    }
    std::unique_ptr<RDB_TABLE_OBJECT> table() {
        // The collector hands back a raw pointer, and the caller takes ownership of it here.
        return std::unique_ptr<RDB_TABLE_OBJECT>(
            with_collector([](RPT_COLLECTOR& c) { return c.collect_non_global_high_fan_out_signals(); }));
    }
    // Installs a bundle whose port map maps the terminals, in order, onto the physical ports.
    void map_ports(const std::vector<CDB_ATOM_ITERM*>& terms, const std::vector<std::string>& ports) {
        // The loop runs over the terminals, so ports must have at least as many entries; extra
        // ones would be ignored. Call this after the connections are made, as the terminals come
        // from sinks.
        for (size_t i = 0; i < terms.size(); ++i)
            m_port_map.set(U2B2_PORT_MAP_TYPE_ROUTING, U2B2_LOGICAL_PORT_FACTORY::create(terms[i]), ports[i]);
        DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(nullptr, nullptr, &m_port_map));
    }

    int m_sink_count = 0;
    // The bundle keeps a pointer to this map, so the map has to outlive it.
    U2B2_PORT_MAP_DB m_port_map;
};

const std::string k_header2 = std::string(RDB_NAME) + " | " + RDB_FANOUT;
// The third column needs both a bundle with a port map and a family that supports it; part 2 shows
// two columns even with a bundle.
const std::string k_header3 = k_header2 + " | " + RDB_PHYSICAL_FANOUT;

TEST_F(RptFanoutTable, NoneAtTheMinimumGivesTheHeaderOnlyAndNothingIsFiled) {
    // One below the default minimum of 500; the next test shows that exactly 500 is listed.
    sinks(source("s"), 499);
    EXPECT_EQ(rows_of(*table()), std::vector<std::string>{k_header2});
    EXPECT_EQ(file_panel(RPT_PANEL_NON_GLOBAL_HIGH_FAN_OUT_SIGNALS, RDB_FANOUT_TABLE_NAME), nullptr);
}

TEST_F(RptFanoutTable, LargestFirstTiesByNameTextWhateverTheAllocationOrder) {
    sinks(source("mid"), 550);
    // The signals are created in neither fan-out nor name order, so the expected order can only
    // come from the sort. The one with 499 falls below the minimum.
    sinks(source("tie_b"), 500);  // allocated before tie_a
    sinks(source("tie_a"), 500);
    sinks(source("big"), 600);
    sinks(source("small"), 499);
    EXPECT_EQ(rows_of(*table()),
              (std::vector<std::string>{k_header2, "big | 600", "mid | 550", "tie_a | 500", "tie_b | 500"}));
    RDB_OBJECT* filed = file_panel(RPT_PANEL_NON_GLOBAL_HIGH_FAN_OUT_SIGNALS, RDB_FANOUT_TABLE_NAME);
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(filed->get_creator_module(), "FIT");
}

TEST_F(RptFanoutTable, GlobalTerminalsDoNotCount) {
    CDB_ATOM_NODE* all_global = source("all_global");
    sinks(all_global, 600, true);
    CDB_ATOM_NODE* mixed = source("mixed");
    sinks(mixed, 100, true);
    // The driver has 620 terminals in all and the row shows the 520 that are not global. The first
    // signal, with 600 global terminals, has nothing left to count and gives no row.
    sinks(mixed, 520);
    EXPECT_TRUE(out(mixed)->is_global());  // a global signal: its non-global terminals are listed
    EXPECT_EQ(rows_of(*table()), (std::vector<std::string>{k_header2, "mixed | 520"}));
}

TEST_F(RptFanoutTable, WiresAreLookedThroughAndNeverListed) {
    CDB_ATOM_NODE* s = source("s");
    CDB_ATOM_NODE* w = wire("w");
    connect(s, w);
    // The 600 registers behind the wire and the one driven directly add up to 601. The wire's own
    // input is not counted, nor does the wire get a row.
    sinks(w, 600);
    sinks(s, 1);
    // A cycle of wires behind a second signal: each wire entered once.
    CDB_ATOM_NODE* t = source("t");
    CDB_ATOM_NODE* w1 = wire("w1");
    CDB_ATOM_NODE* w2 = wire("w2");
    connect(t, w1);
    connect(w1, w2);
    // Closes the cycle through the enable input, because the data input of w1 is already driven by
    // t. The walk must end and still count the 500 registers once.
    cdb_connect(out(w2), in(w1, DB_PORT_ENA));
    sinks(w2, 500);
    EXPECT_EQ(rows_of(*table()), (std::vector<std::string>{k_header2, "s | 601", "t | 500"}));
}

TEST_F(RptFanoutTable, LongWireChainsNeedNoDeepRecursion) {
    CDB_ATOM_NODE* s = source("s");
    CDB_ATOM_NODE* previous = s;
    for (int i = 0; i < 20000; ++i) {
        CDB_ATOM_NODE* w = wire("w" + std::to_string(i));
        connect(previous, w);
        previous = w;
    }
    sinks(previous, 500);
    // The counting function is called directly. The pair holds the physical fan-out first and the
    // logical one second; without a port map the physical count is 0.
    EXPECT_EQ(rpt_count_non_global_fanout(out(s), nullptr), std::make_pair(0, 500));
}

TEST_F(RptFanoutTable, PhysicalFanoutCountsDistinctPortsPerWalkedTerminal) {
    CDB_ATOM_NODE* s = source("s");
    std::vector<CDB_ATOM_ITERM*> direct = sinks(s, 3);
    CDB_ATOM_NODE* w = wire("w");
    connect(s, w);
    std::vector<CDB_ATOM_ITERM*> behind = sinks(w, 2);
    std::vector<CDB_ATOM_ITERM*> all = direct;
    all.insert(all.end(), behind.begin(), behind.end());
    // Direct: P1, P1, P2 (2 distinct); behind the wire: P2, P3 (2 distinct, P2 again).
    map_ports(all, {"P1", "P1", "P2", "P2", "P3"});
    EXPECT_EQ(rpt_count_non_global_fanout(out(s), &m_port_map), std::make_pair(4, 5));
    EXPECT_EQ(rpt_count_non_global_fanout(out(s), nullptr), std::make_pair(0, 5));
}

// Both signals have fan-out 500. The ports cycle through A0 and A1 for a and through B0, B1 and B2
// for b, which gives 2 and 3 physical ports. The larger physical count goes first, so b stands
// before a against the order of names.
TEST_F(RptFanoutTable, WithThePortMapAThirdColumnOrdersTies) {
    std::vector<CDB_ATOM_ITERM*> a = sinks(source("a"), 500);
    std::vector<CDB_ATOM_ITERM*> b = sinks(source("b"), 500);
    std::vector<CDB_ATOM_ITERM*> terms = a;
    terms.insert(terms.end(), b.begin(), b.end());
    std::vector<std::string> ports;
    for (size_t i = 0; i < a.size(); ++i)
        ports.push_back("A" + std::to_string(i % 2));
    for (size_t i = 0; i < b.size(); ++i)
        ports.push_back("B" + std::to_string(i % 3));
    map_ports(terms, ports);
    EXPECT_EQ(rows_of(*table()), (std::vector<std::string>{k_header3, "b | 500 | 3", "a | 500 | 2"}));
}

class RptFanoutTableWithoutTrait : public RptFanoutTable {
  public:
    // Part 2 is used for a family that does not show the physical column.
    RptFanoutTableWithoutTrait() : RptFanoutTable(2) {}
};

TEST_F(RptFanoutTableWithoutTrait, TwoColumnsEvenWithABundle) {
    std::vector<CDB_ATOM_ITERM*> terms = sinks(source("a"), 500);
    map_ports(terms, std::vector<std::string>(terms.size(), "P"));
    EXPECT_EQ(rows_of(*table()), (std::vector<std::string>{k_header2, "a | 500"}));
}

// The INI values are read once per process: each of these runs alone.
TEST_F(RptFanoutTable, IniLimitZeroGivesTheHeaderOnly) {
    // The values must be set before the table is first built, since they are read at that point
    // and then kept. The minimum is lowered to 2 so that the signal with 5 sinks would qualify,
    // which leaves the row limit as the reason for the empty table.
    cfg_set_int_value("rpt_non_global_high_fanout_signals_max_rows", 0);
    cfg_set_int_value("rpt_non_global_high_fanout_signals_min_fanouts", 2);
    sinks(source("s"), 5);
    EXPECT_EQ(rows_of(*table()), std::vector<std::string>{k_header2});
}

TEST_F(RptFanoutTable, IniNegativeLimitCountsAs1000AndMinimumOneListsFanoutTwoUp) {
    cfg_set_int_value("rpt_non_global_high_fanout_signals_max_rows", -1);
    cfg_set_int_value("rpt_non_global_high_fanout_signals_min_fanouts", 1);
    sinks(source("single"), 1);
    // The loop makes 300 signals with fan-out 3 and 900 with fan-out 2. Of these 1200 the limit of
    // 1000 keeps all with 3 and 700 with 2, and the header makes 1001 rows. Names compare as text:
    // s99 is the last of s0 to s299, and s1000 is the first of s300 to s1199.
    for (int i = 0; i < 1200; ++i)
        sinks(source("s" + std::to_string(i)), i < 300 ? 3 : 2);
    const std::vector<std::string> rows = rows_of(*table());
    ASSERT_EQ(rows.size(), 1001u);
    EXPECT_EQ(rows[1], "s0 | 3");
    EXPECT_EQ(rows[300], "s99 | 3");  // names ascending as texts
    EXPECT_EQ(rows[301], "s1000 | 2");
    for (const std::string& row : rows)
        EXPECT_EQ(row.find("single"), std::string::npos);
}

TEST_F(RptFanoutTable, IniMinimumZeroStillNeedsTwo) {
    // A configured minimum below two does not let signals with a single sink into the table.
    cfg_set_int_value("rpt_non_global_high_fanout_signals_min_fanouts", 0);
    sinks(source("one"), 1);
    sinks(source("two"), 2);
    EXPECT_EQ(rows_of(*table()), (std::vector<std::string>{k_header2, "two | 2"}));
}

}  // namespace rpt_fanout_table_test
