// The non-socket pin mapping table on parts of the device KVS_BANK1 (pins A1, A2, A3, B1, B2, D1, E1,
// C1 on pads, then VREFB1A, VREFB2A3C, VCCPD1A, VCCPD2A4A, VCCCLKIN4A and GND without pads, GND with
// a second text "GND_PLANE"): KVS_BANK1_N64 migrates off its socket to KVS_BANK2_F64 (A1, A2, VREFB1A;
// A3 taken as A2) and KVS_PIO1_F64 (A1..C2, D1; E1 taken as C2, GND as D1); KVS_BANK1_S64 lists only
// itself; KVS_BANK1_M64 migrates on its socket; KVS_BANK1_F64 does not migrate.
#include <gtest/gtest.h>

#include "core/rpt_panel_table.h"
#include "devstore_dmgr.h"
#include "pins/rpt_pinout_builder.h"
#include "rpt_pin_fixture.h"

namespace rpt_nonsocket_pin_mapping_test {

using rpt_pin_fixture::PIN_FIXTURE;
using ROW = std::vector<std::string>;

template <int PART>
class MAPPING_FIXTURE : public PIN_FIXTURE {
  protected:
    MAPPING_FIXTURE() : PIN_FIXTURE(PART) {}
    std::unique_ptr<RDB_TABLE_OBJECT> mapping() {
        return table(&RPT_COLLECTOR::collect_nonsocket_pin_mapping);
    }
    std::vector<ROW> rows() {
        const std::unique_ptr<RDB_TABLE_OBJECT> t = mapping();
        EXPECT_NE(t, nullptr);
        EXPECT_EQ(t->get_name(), RDB_NONSOCKET_PIN_MAPPING_TABLE_NAME);
        return rpt_pin_fixture::rows_of(*t);
    }
    // The pin-out builder's usage text of the pad, as the table asks it.
    std::string unused_pad_usage(int pin, int pad) {
        return with_collector([&](RPT_COLLECTOR& collector) {
            RPT_DEVICE_INFO info;
            info.set_for_families(m_facade->get_internal_family(), m_facade->get_base_family());
            RPT_PINOUT_BUILDER builder(&collector, &info, m_facade);
            const std::unique_ptr<RDB_TABLE_OBJECT> pin_table(builder.get_table());
            return builder.get_unused_pad_usage(
                static_cast<unsigned>(pin), DMGR_UTILITY::get_current_device()->get_pad_info()->get_pad(pad));
        });
    }
};

using RptNonsocketPinMapping = MAPPING_FIXTURE<465>;
using RptNonsocketPinMappingSelfOnly = MAPPING_FIXTURE<466>;
using RptNonsocketPinMappingSameSocket = MAPPING_FIXTURE<467>;
using RptNonsocketPinMappingNoMigration = MAPPING_FIXTURE<461>;

const ROW k_titles = {RDB_TBLHDR_PIN_NAME, RDB_TBLHDR_PIN_ID, RDB_TBLHDR_MIGRATION_PIN_ID};

TEST_F(RptNonsocketPinMapping, EveryMappedPinOncePerOtherPartInPinThenPartOrder) {
    const CDB_ATOM_NODE* a1 = add_pad("a1", CDB_ATOM_BIT_INPUT_PIN, 0, false);
    add_pad("nowhere", CDB_ATOM_BIT_INPUT_PIN, -1, false);  // unplaced: no pad's signal
    const std::string signal = CUT_RPT_UTILITY::get_atom_name(a1);
    const std::string gnd_plus = "GND+";
    const std::string reserved =
        RPT_PINOUT_BUILDER::get_reserved_mode_text(chip()->get_unused_pins_reserved_mode());
    const std::string undetermined =
        "Unable to determine AUXILIARY_FUNCTION_NAME or STRING_TYPE_NAME for this pin.";
    const std::string transceiver = unused_pad_usage(5, 5);
    const std::vector<ROW> expected = {
        k_titles,
        // A pin mapped by both other parts: two rows.
        {signal, "A1", "A1"},
        {signal, "A1", "A1"},
        {gnd_plus, "A2", "A2"},
        {gnd_plus, "A2", "A2"},
        {reserved, "A3", "A2"},  // a reference-capable pad, renamed on KVS_BANK2_F64
        {gnd_plus, "B1", "B1"},
        {"GND*", "B2", "B2"},  // configuration-only
        {transceiver, "D1", "D1"},
        {undetermined, "E1", "C2"},
        {undetermined, "C1", "C1"},
        // Pins without pads: their second text, or nothing.
        {"", "VREFB1A", "VREFB1A"},
        {"GND_PLANE", "GND", "D1"},
    };
    EXPECT_EQ(rows(), expected);
}

TEST_F(RptNonsocketPinMapping, IsThePanelOfItsValue) {
    const RPT_PANEL_ROW* row = rpt_find_panel_row(RPT_PANEL_NONSOCKET_PIN_MAPPING);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->collect, nullptr);
    const std::unique_ptr<RDB_OBJECT> panel(
        with_collector([&](RPT_COLLECTOR& collector) { return (collector.*(row->collect))(); }));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->get_name(), RDB_NONSOCKET_PIN_MAPPING_TABLE_NAME);
}

TEST_F(RptNonsocketPinMappingSelfOnly, AChainOfThePartAloneGivesTheTitleRowOnly) {
    ASSERT_NE(DMGR_UTILITY::get_current_device()->get_migration_info(), nullptr);
    EXPECT_EQ(rows(), std::vector<ROW>{k_titles});
}

TEST_F(RptNonsocketPinMappingSameSocket, MigrationOnTheSocketGivesAnEmptyTable) {
    ASSERT_NE(DMGR_UTILITY::get_current_device()->get_migration_info(), nullptr);
    EXPECT_TRUE(rows().empty());
}

TEST_F(RptNonsocketPinMappingNoMigration, NoMigrationInformationGivesAnEmptyTable) {
    ASSERT_EQ(DMGR_UTILITY::get_current_device()->get_migration_info(), nullptr);
    EXPECT_TRUE(rows().empty());
}

}  // namespace rpt_nonsocket_pin_mapping_test
