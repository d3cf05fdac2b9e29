// The migration devices table and the collector's migration queries, and the migration column of the
// pin tables.
#include <gtest/gtest.h>

#include "rpt_pin_fixture.h"

namespace rpt_migration_table_test {

using rpt_pin_fixture::cell;
using rpt_pin_fixture::PIN_FIXTURE;
using rpt_pin_fixture::row_of;

// Checks how migration targets, the same-frame flag and variable 374 decide what the collector
// reports. The fixture names the chip's own device, target() replaces both target settings at
// once, and ask() runs a query on a collector built for that call, so a change between two calls
// is seen by the next. Naming targets is enough for the devices table, while the pin column also
// needs the variable at 63 and the same frame.
class RptMigration : public PIN_FIXTURE {
  protected:
    void SetUp() override {
        PIN_FIXTURE::SetUp();
        chip()->set_device_name("KVS_PIO1_F64");
    }
    void target(const std::set<std::string>& names, bool sameframe = true) {
        chip()->set_dev_mig_targeted_device(names);
        chip()->set_dev_mig_base_pin_sameframe(sameframe);
    }
    template <class F>
    auto ask(F f) {
        return with_collector([&](RPT_COLLECTOR& c) { return f(c); });
    }
};

TEST_F(RptMigration, TheTableListsTheNamesInByteOrderAndNoneGivesNoTable) {
    EXPECT_EQ(table(&RPT_COLLECTOR::collect_migration_devices), nullptr);
    EXPECT_FALSE(ask([](RPT_COLLECTOR& c) { return c.has_migration_devices(); }));
    target({"abc", "ABD", "Abc"});
    std::unique_ptr<RDB_TABLE_OBJECT> t = table(&RPT_COLLECTOR::collect_migration_devices);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->get_name(), RDB_MIGRATION_DEVICES_TABLE_NAME);
    std::vector<std::string> cells;
    for (size_t r = 0; r < t->get_number_of_rows(); ++r)
        cells.push_back(t->get_cell_string(r, 0));
    // Upper case sorts before lower case in bytes: B (66) comes before b (98), so ABD precedes
    // Abc, and abc is last. Row 0 holds the title.
    EXPECT_EQ(cells, (std::vector<std::string>{RDB_TBLHDR_MIGRATION_DEVICES, "ABD", "Abc", "abc"}));
}

TEST_F(RptMigration, DevicesCountOnlyWithVariable374At63) {
    target({"KVS_PIO1_F96"});
    const auto has = [&]() { return ask([](RPT_COLLECTOR& c) { return c.has_migration_devices(); }); };
    // A section without the option: false.
    EXPECT_FALSE(has());
    // Kept so that it can be destroyed below; otherwise the assignments of 62 and 63 would stand
    // side by side on the section.
    HDB_ASSIGNMENT* other = assign(ns(), 374, "62");
    EXPECT_FALSE(has());
    EXPECT_NE(table(&RPT_COLLECTOR::collect_migration_devices), nullptr);
    ns()->destroy_assignment(other);
    assign(ns(), 374, "63");
    EXPECT_TRUE(has());
}

TEST_F(RptMigration, PinIdsNeedTheSameFrameAndEveryDeviceInTheMigrationList) {
    const auto ids = [&]() { return ask([](RPT_COLLECTOR& c) { return c.has_migration_pin_ids(); }); };
    target({"KVS_PIO1_F96"});
    EXPECT_TRUE(ids());
    target({"KVS_PIO1_F96"}, false);
    EXPECT_FALSE(ids());
    // The omitted argument sets the same-frame flag back to true, so the false here comes from the
    // second device.
    target({"KVS_PIO1_F96", "KVS_PAD1_F64"});
    EXPECT_FALSE(ids());
    target({"NO_SUCH_PART"});
    // A name that is no known part stops on an internal check instead of answering false.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(ids()), "part_mgr.exists_part_enum_by_string(*iter)");
}

TEST_F(RptMigration, PinIdTextOfPlacedPinsWithAMigrationString) {
    CDB_ATOM_NODE* placed = add_pad("placed", CDB_ATOM_BIT_INPUT_PIN, 0);
    CDB_ATOM_NODE* unplaced = add_pad("unplaced", CDB_ATOM_BIT_INPUT_PIN);
    CDB_ATOM_NODE* no_string = add_pad("no_string", CDB_ATOM_BIT_INPUT_PIN, 5);
    // Shares site 95 with the placed pad, so only its atom type can make its text differ.
    CDB_ATOM_NODE* logic = add(CDB_ATOM_TYPE_LCELL_COMB, "logic");
    logic->set_location(rpt_pin_fixture::k_pad_element, rpt_pin_fixture::k_first_pad_site);
    ask([&](RPT_COLLECTOR& c) {
        EXPECT_EQ(c.get_migration_pin_id_text(placed), "M_A1");
        EXPECT_EQ(c.get_migration_pin_id_text(unplaced), RDB_UNASSIGNED);
        EXPECT_EQ(c.get_migration_pin_id_text(no_string), RDB_UNASSIGNED);
        EXPECT_EQ(c.get_migration_pin_id_text(logic), RDB_UNASSIGNED);
        return 0;
    });
}

TEST_F(RptMigration, ThePinTablesShowTheColumnOnlyWhenBothTestsHold) {
    add_pad("placed", CDB_ATOM_BIT_INPUT_PIN, 0);
    target({"KVS_PIO1_F96"});
    EXPECT_EQ(cell(*table(&RPT_COLLECTOR::collect_input_pins), 1, "Migration Pin #"), "<no column>");
    assign(ns(), 374, "63");
    std::unique_ptr<RDB_TABLE_OBJECT> t = table(&RPT_COLLECTOR::collect_input_pins);
    // Index 3 puts the column right after Name, Pin # and I/O Bank.
    EXPECT_EQ(row_of(*t, 0)[3], "Migration Pin #");
    EXPECT_EQ(cell(*t, 1, "Migration Pin #"), "M_A1");
    // The assignment of 63 still stands, so the column goes away because of the frame alone.
    target({"KVS_PIO1_F96"}, false);
    EXPECT_EQ(cell(*table(&RPT_COLLECTOR::collect_input_pins), 1, "Migration Pin #"), "<no column>");
}

}  // namespace rpt_migration_table_test
