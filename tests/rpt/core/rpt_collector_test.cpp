// The collector: what it gathers at construction, the die data it loads and unloads, device data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "atom_cga.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "rpt_report_fixture.h"
#include "testkit.h"

namespace rpt_collector_test {

using kv_test_support::RPT_REPORT_FIXTURE;

// Returns the device's live record, not a snapshot. Tests use it to set what is loaded before a
// collector exists and to read what is left after the collector is gone.
DYGR_DIE_INFO* current_die() {
    return DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
}

class RptCollector : public RPT_REPORT_FIXTURE {};

// Part 2's device keeps its routing data loaded by itself (basic-info boolean 25).
class RptCollectorKeptRouting : public RPT_REPORT_FIXTURE {
  protected:
    RptCollectorKeptRouting() : RPT_REPORT_FIXTURE(2) {}
};

TEST_F(RptCollector, GathersTheChipEntryNetlistFamiliesAndIoUtilityOfTheFacadesNamespace) {
    RPT_DEVICE_INFO info;
    // Taken before the collector exists, so the checks below compare with a baseline and do not
    // depend on how many I/O utilities other code keeps alive.
    const int live = CUT_ATOM_IO::get_live_count();
    {
        RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::BBIC);
        EXPECT_EQ(collector.get_namespace(), m_facade->get_hdb_section());
        ASSERT_NE(collector.get_chip(), nullptr);
        EXPECT_EQ(collector.get_atom_netlist(), collector.get_chip()->get_atom_netlist());
        EXPECT_EQ(collector.get_device(), DMGR_UTILITY::get_current_device());
        EXPECT_EQ(collector.get_user_family(), 50);
        EXPECT_EQ(collector.get_base_family(), 50);
        EXPECT_EQ(collector.get_part(), 1);
        ASSERT_NE(collector.get_io_util(), nullptr);
        EXPECT_EQ(collector.get_io_util()->get_base_family(), 50);
        // Exactly one I/O utility is created for the collector. The inner block then ends the
        // collector, and the count must be back at the baseline, which ties the utility's lifetime
        // to the collector's.
        EXPECT_EQ(CUT_ATOM_IO::get_live_count(), live + 1);
        EXPECT_TRUE(collector.use_new_pin_delays());
        EXPECT_EQ(collector.get_device_info(), &info);
        EXPECT_EQ(collector.get_report_mode(), CUT_RPT_REPORT_MODE::BBIC);
        EXPECT_TRUE(collector.get_memory_list().empty());
    }
    EXPECT_EQ(CUT_ATOM_IO::get_live_count(), live);
}

TEST_F(RptCollector, WithoutANamespaceThereIsNoChipEntryAndTheFamiliesAreZero) {
    HDB_NAMESPACE* section = m_facade->get_hdb_section();
    // The collector takes its namespace from the facade at construction, so the section has to be
    // cleared before the collector is built. The old pointer is kept to be put back at the end.
    m_facade->set_hdb_section(nullptr, 0);
    RPT_DEVICE_INFO info;
    {
        RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
        EXPECT_EQ(collector.get_chip(), nullptr);
        EXPECT_EQ(collector.get_atom_netlist(), nullptr);
        EXPECT_EQ(collector.get_base_family(), 0);
        EXPECT_EQ(collector.get_user_family(), 0);
        EXPECT_EQ(collector.get_part(), 0);
        // False here although there is no routing either: the answer is true only for a chip entry
        // that exists and lacks routing, so callers cannot use it to detect a missing entry.
        EXPECT_FALSE(collector.has_no_routing_information());
        EXPECT_EQ(collector.get_io_util(), nullptr);
    }
    m_facade->set_hdb_section(section, 0);
}

TEST_F(RptCollector, AChipEntryWithoutRoutingHasNoRoutingInformationUnlessPrefit) {
    // Precondition of the test: the fixture's chip entry must lack routing, or the change from
    // true to false below would not come from the prefit flag.
    ASSERT_FALSE(CDB_CMP_ENTRY::get_chip_db_entry(m_facade->get_hdb_section())->has_routing_information());
    RPT_DEVICE_INFO info;
    // Each check builds its own temporary collector, so the prefit flag is already in place when
    // the second one is constructed.
    EXPECT_TRUE(RPT_COLLECTOR(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT).has_no_routing_information());
    m_facade->set_prefit_flow(true);
    EXPECT_FALSE(RPT_COLLECTOR(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT).has_no_routing_information());
    m_facade->set_prefit_flow(false);
}

TEST_F(RptCollector, ANullFacadeOrDeviceInfoIsAnInternalError) {
    RPT_DEVICE_INFO info;
    // The macro yields the text of the condition that failed. Comparing that text tells the two
    // checks apart, which a plain "an error occurred" test could not do.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(RPT_COLLECTOR(nullptr, &info, CUT_RPT_REPORT_MODE::DEFAULT)),
              "m_facade != NULL");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(RPT_COLLECTOR(m_facade, nullptr, CUT_RPT_REPORT_MODE::DEFAULT)),
              "m_device_info != 0");
}

TEST_F(RptCollector, TheInitialNetlistDumpIsNamedAfterTheRevision) {
    RPT_DEVICE_INFO info;
    // The dump list is reached through static calls and is not tied to one collector, so it is
    // emptied first to make the counts below belong to this test.
    CUT_ATOM_DUMPER::clear_dumps();
    // A temporary that dies at the end of the statement: no method is called on it, so a dump can
    // only come from building or ending the collector. This first run, with the setting not yet
    // turned on, is the control.
    RPT_COLLECTOR(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
    EXPECT_TRUE(CUT_ATOM_DUMPER::get_dumps().empty());
    TK_INI_SCOPE ini;
    ini.set_on("rpt_dump_initial_netlist");
    RPT_COLLECTOR(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
    const std::vector<CUT_ATOM_DUMPER::DUMP> dumps = CUT_ATOM_DUMPER::get_dumps();
    // Stops the test on a wrong count, since the lines below index dumps[0]. There, rfind with
    // position 0 can match only at the start of the name, so a result of 0 means the name begins
    // with the prefix.
    ASSERT_EQ(dumps.size(), 1u);
    // Written to a new file beside it, then renamed over it.
    EXPECT_EQ(dumps[0].file_name.rfind(".rpt.rpt_dump.", 0), 0u) << dumps[0].file_name;
    // The name handed to the dumper is gone while the final name exists, which together show a
    // rename and not a copy.
    EXPECT_FALSE(std::filesystem::exists(m_dir / dumps[0].file_name));
    EXPECT_TRUE(dumps[0].flag);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "rpt.rpt_dump"));
}

// The stages build on each other: both kinds loaded, both unloaded, a collector that is never
// asked to load, then a failing load. Each stage starts from the die state the one before it left,
// so they cannot be reordered freely.
TEST_F(RptCollector, LoadsMissingDieDataAndUnloadsOnlyWhatItLoaded) {
    DYGR_DIE_INFO* die = current_die();
    RPT_DEVICE_INFO info;
    {
        // Both loaded already: nothing loaded, nothing unloaded.
        RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
        collector.ensure_route_and_place_loaded();
        EXPECT_FALSE(collector.routing_loaded_here());
        EXPECT_FALSE(collector.placement_loaded_here());
    }
    // Still loaded after the collector's end, because the data was there before the collector
    // asked for it.
    EXPECT_TRUE(die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    EXPECT_TRUE(die->is_loaded(DEV_DIE_INFO_TYPE_PLACE));
    die->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
    die->unload_data(DEV_DIE_INFO_TYPE_PLACE);
    {
        RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
        collector.ensure_route_and_place_loaded();
        EXPECT_TRUE(die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE));
        EXPECT_TRUE(die->is_loaded(DEV_DIE_INFO_TYPE_PLACE));
    }
    // This time the collector did the loading itself, so its end takes both kinds away again.
    EXPECT_FALSE(die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    EXPECT_FALSE(die->is_loaded(DEV_DIE_INFO_TYPE_PLACE));
    {
        // A collector that loaded nothing leaves the die as it was.
        RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
    }
    EXPECT_FALSE(die->is_loaded(DEV_DIE_INFO_TYPE_PLACE));
    // Works only because placement is unloaded at this point; data that is already there would
    // need no load and could not fail. The load leaves the data missing, and the collector's check
    // after it reports that.
    die->set_load_failure(DEV_DIE_INFO_TYPE_PLACE, true);
    {
        RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(collector.ensure_route_and_place_loaded()),
                  "die_info->is_data_loaded( DEV_DIE_INFO_TYPE_PLACE )");
    }
    // The switch sits on the device's die, not on the collector, so it has to be cleared by hand
    // for later loads to work.
    die->set_load_failure(DEV_DIE_INFO_TYPE_PLACE, false);
}

TEST_F(RptCollectorKeptRouting, RoutingIsNeitherLoadedNorUnloadedPlacementStill) {
    DYGR_DIE_INFO* die = current_die();
    // Both kinds are removed so that the collector has a reason to load each of them; only then
    // does the missing routing load mean something.
    die->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
    die->unload_data(DEV_DIE_INFO_TYPE_PLACE);
    RPT_DEVICE_INFO info;
    {
        RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
        EXPECT_TRUE(collector.get_device_bool(25));
        collector.ensure_route_and_place_loaded();
        EXPECT_FALSE(die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE));
        EXPECT_TRUE(die->is_loaded(DEV_DIE_INFO_TYPE_PLACE));
        EXPECT_TRUE(collector.placement_loaded_here());
        // Routing is loaded by the test while the collector is alive. The collector did not load
        // it, so it must still be there after the block, while placement goes.
        die->load_data(DEV_DIE_INFO_TYPE_ROUTE);
    }
    EXPECT_TRUE(die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    EXPECT_FALSE(die->is_loaded(DEV_DIE_INFO_TYPE_PLACE));
    // Routing is already back from the load above, so this leaves the die with both kinds loaded.
    die->load_data(DEV_DIE_INFO_TYPE_PLACE);
}

TEST_F(RptCollectorKeptRouting, DeviceBooleansAreFalseWhenTheDeviceHasNone) {
    RPT_DEVICE_INFO info;
    RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
    // An index that is set next to one that is not, so a lookup with a constant answer would fail
    // one of the two checks.
    EXPECT_TRUE(collector.get_device_bool(13));
    EXPECT_FALSE(collector.get_device_bool(14));
    EXPECT_EQ(collector.get_user_family(), 48);
}

TEST_F(RptCollector, ElementNamesPreferTheDisplayName) {
    EXPECT_EQ(rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(262)), "RAM block");
    EXPECT_EQ(rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(226)), "LAB");
    // A number with no known element gives a fixed placeholder text instead of an empty name or an
    // internal error.
    EXPECT_EQ(rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(999999)), "<name not available>");
}

TEST_F(RptCollector, PinIoStandardsComeFromTheConfigurationAttribute) {
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* pin = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IO_PAD);
    CDB_ATOM_NODE* lut = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    netlist.add_node(pin);
    netlist.add_node(lut);
    // The standard is stored as text: "4" has to come back as the enumerator for LVDS and, through
    // the name function, as "LVDS".
    ASSERT_TRUE(cga_current_interface()->set_parameter(pin, CGA_PARAM_IO_STANDARD, "4"));
    EXPECT_EQ(rpt_get_pin_io_standard(pin), DEV_IO_STANDARD_LVDS);
    EXPECT_EQ(rpt_get_pin_io_standard_name(pin), "LVDS");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_pin_io_standard(lut)), "atom->is_pin()");
    // The text names the null condition and not the pin condition, so the pointer is checked
    // before it is used.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_pin_io_standard_name(nullptr)), "atom != NULL");
}

}  // namespace rpt_collector_test
