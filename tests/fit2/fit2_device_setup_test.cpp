/*
 * Checks the steps that prepare device, assignments and netlist before fitting, each called on its
 * own through the fixture's expert. Most tests change one input, such as the chip's recorded part,
 * a switch or a recompile answer, and then read the result, the posted messages, the debug lines
 * or a call counter. The chip, the design and the expert are shared within a test, and many
 * counters and logs belong to singletons. Tests therefore reset them or compare with an earlier
 * reading, and some put the chip's values back at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cmp_mpp.h"
#include "cmp_rapid.h"
#include "core_cfg_ini.h"
#include "devstore_dev.h"
#include "devstore_dstr.h"
#include "fit2_fitter_fixture.h"
#include "khd_partition_sys.h"
#include "store_acf.h"
#include "store_cdb_atom.h"
#include "store_cut.h"
#include "store_hdb.h"
#include "store_logdb.h"
#include "store_u2b2_cdb.h"
#include "testkit.h"
#include "timing_tdb.h"

namespace fit2_device_setup_test {

using fit2_fitter_fixture::FIT2_FITTER_FIXTURE;
using SS = KHD_SNAPSHOT;

class Fit2DeviceSetup : public FIT2_FITTER_FIXTURE {
  protected:
    // The value of the variable's option on the facade's settings section; "" without one.
    std::string assignment(int variable) const {
        // The section's option is looked up by its variable number. An option that is absent and
        // one with an empty value both read as "", so callers cannot tell them apart.
        const HDB_OPTION* option = HDB_OPTION::get_option(
            m_facade->get_hdb_section(), static_cast<ACF_VARIABLE_TYPE_ENUM>(variable), false, 0);
        return option != nullptr ? option->get_value_str() : "";
    }
    // Changes the recorded name only. The part enum is a separate record, which a test sets with
    // set_part_enum() where the two have to agree.
    void set_chip_device_name(const std::string& name) { m_chip->get_chip()->get_device()->set_name(name); }
    HDB_NAMESPACE& top_hdb() { return m_design->get_top_partition().get_hdb(); }
};

TEST_F(Fit2DeviceSetup, FamilyAndPartChecksPostTheirOwnMessage) {
    struct ROW {
        int family;
        const char* part;
        bool all_families;
        unsigned id;  // 0: accepted
        // Null where only the message ID is compared.
        const char* text;
    };
    // Each row breaks one thing: a good part with a refused family, or the supported family 28
    // with a refused part. Family 50 appears twice to show that the switch alone turns refusal
    // into acceptance, and the three spellings of AUTO show that case does not matter.
    const ROW rows[] = {
        {0, "VT6_PART1", false, 11787, "Family \"\" is illegal"},
        {72, "VT6_PART1", false, 11787, "Family \"Generic\" is illegal"},
        {50, "VT6_PART1", false, 11788,
         "Interactive use of the Korvane Fitter (korvane_fit) is not supported using the device family Zedra "
         "Pelorn"},
        {50, "VT6_PART1", true, 0, ""},
        {28, "AUTO", false, 11785,
         "Use of the AUTO device part is not supported for family Zedra Korvane. Ensure a valid device part "
         "is "
         "selected before running the Fitter."},
        {28, "Auto", false, 11785, nullptr},
        {28, "auto", false, 11785, nullptr},
        {28, "NO_SUCH_PART", false, 11778, "Device part \"NO_SUCH_PART\" is illegal"},
        {28, "PLX7316M31E3S2QRU", false, 11789, nullptr},
        {28, "VT6_PART1", false, 0, ""},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(std::to_string(row.family) + " " + row.part);
        // Created for each row, so the switch turned on for one row is off again in the next.
        TK_INI_SCOPE ini;
        if (row.all_families)
            ini.set_on("fit2_all_family_tcl_fitter_support");
        m_expert->set_family(row.family);
        TK_MESSAGES messages;
        EXPECT_EQ(m_expert->check_family_and_device(row.part), row.id == 0);
        // An accepted part must also be silent, so the message count is checked before the row
        // ends.
        if (row.id == 0) {
            EXPECT_EQ(messages.size(), 0u);
            continue;
        }
        // Exactly one message is allowed, so a refused family or part must not set off a second
        // complaint.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages.all()[0].id, row.id);
        EXPECT_EQ(messages.all()[0].type, MSG_POST_TYPE_ERROR);
        if (row.text != nullptr) {
            EXPECT_EQ(messages.all()[0].text, row.text);
        }
    }
}

TEST_F(Fit2DeviceSetup, AnUnsupportedPartNamesItsDevice) {
    m_expert->set_family(28);
    TK_MESSAGES messages;
    EXPECT_FALSE(m_expert->check_family_and_device("PLX7316M31E3S2QRU"));
    ASSERT_EQ(messages.count(11789), 1u);
    // The expected name is looked up from the part, which keeps the device's display name out of
    // the test.
    const std::string device = dstr_get_user_string(
        DEV_PART_MANAGER().get_device_of(dstr_get_dev_part_enum_by_string("PLX7316M31E3S2QRU")));
    EXPECT_EQ(messages.with_id(11789)[0].text, "The device \"" + device +
                                                   "\" is not valid as not all the required device files are "
                                                   "installed");
}

TEST_F(Fit2DeviceSetup, AnEmptyRequestChecksThePartTheChipRecords) {
    set_chip_device_name("NO_SUCH_PART");
    TK_MESSAGES messages;
    // With an empty request the chip's name takes its place, and the expert keeps that name
    // although the check then fails.
    EXPECT_FALSE(m_expert->process_requested_part(""));
    EXPECT_EQ(m_expert->part_name(), "NO_SUCH_PART");
    EXPECT_EQ(m_expert->family(), 28);
    ASSERT_EQ(messages.count(11778), 1u);
    EXPECT_EQ(messages.with_id(11778)[0].text, "Device part \"NO_SUCH_PART\" is illegal");
    // A requested part is checked instead of the chip's.
    messages.clear();
    EXPECT_TRUE(m_expert->process_requested_part("VT6_PART1"));
    EXPECT_EQ(messages.size(), 0u);
}

TEST_F(Fit2DeviceSetup, TheFacadeDeviceMustAgreeWithTheDesign) {
    struct ROW {
        DEV_PART_ENUM entry_part;
        int entry_family;
        int design_family;
        const char* part;
        unsigned id;
        const char* text;
    };
    const DEV_PART_ENUM vt6 = dstr_get_dev_part_enum_by_string("VT6_PART1");
    // The first two rows fail on the recorded part although the families agree. Family 28 against
    // 48 is a mismatch, reported as 11783 without a part and as 11782 with one. A design family of
    // 0 or a recorded family of 72 turns the comparison off, so those rows pass.
    const ROW rows[] = {
        {DEV_PART_GENERIC, 28, 28, "", 11785, nullptr},
        {DEV_PART_INVALID, 28, 28, "VT6_PART1", 11778, "Device part \"VT6_PART1\" is illegal"},
        {vt6, 28, 48, "", 11783,
         "Analysis and Synthesis (korvane_map) must be run using device family Zedra Korvane before running "
         "the "
         "Fitter (korvane_fit)"},
        {vt6, 28, 48, "VT6_PART1", 11782,
         "Analysis and Synthesis (korvane_map) must be run using device family Zedra Korvane before running "
         "the "
         "Fitter (korvane_fit) with device part VT6_PART1"},
        {vt6, 28, 0, "", 0, nullptr},
        {vt6, 72, 48, "", 0, nullptr},
        {vt6, 28, 28, "VT6_PART1", 0, nullptr},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(std::to_string(row.entry_family) + "/" + std::to_string(row.design_family) + " " +
                     row.part);
        // The values are written for every row, because chip and expert keep what the row before
        // left in them.
        m_chip->set_part_enum(row.entry_part);
        m_chip->set_user_family_enum(static_cast<DEV_FAMILY_ENUM>(row.entry_family));
        m_expert->set_family(row.design_family);
        TK_MESSAGES messages;
        EXPECT_EQ(m_expert->check_assignments_and_database_consistency(row.part), row.id == 0);
        EXPECT_EQ(messages.size(), row.id == 0 ? 0u : 1u);
        if (row.id != 0) {
            EXPECT_EQ(messages.count(row.id), 1u);
        }
        if (row.text != nullptr) {
            EXPECT_EQ(messages.with_id(row.id).at(0).text, row.text);
        }
    }
    // Put back explicitly, so the chip ends with a valid part and family whichever row comes last.
    m_chip->set_part_enum(vt6);
    m_chip->set_user_family_enum(static_cast<DEV_FAMILY_ENUM>(28));
}

TEST_F(Fit2DeviceSetup, SetDeviceWritesOnlyAGivenPart) {
    // Option 698 is where the part name is written. The old value is kept for comparison, since
    // set-up may already have filled it.
    const std::string before = assignment(698);
    EXPECT_TRUE(m_expert->set_device(""));
    EXPECT_EQ(assignment(698), before);
    EXPECT_TRUE(has_debug_line("Setting device \"\""));
    // Even when no part is written, the part used for timing has to match the chip's own.
    EXPECT_EQ(m_chip->get_part_enum_for_timing(), m_chip->get_part_enum());

    EXPECT_TRUE(m_expert->set_device("VT6_PART1"));
    EXPECT_EQ(assignment(698), "VT6_PART1");
}

TEST_F(Fit2DeviceSetup, SetDeviceRefusesANameThatIsNoPartButLetsAutoThrough) {
    // An empty request falls back to this name, which is how the bad part reaches the check.
    set_chip_device_name("bogus");
    TK_MESSAGES messages;
    // Lines from set-up are dropped, so that facade_asked() sees only what this test causes.
    msg_clear_debug_lines();
    EXPECT_FALSE(m_expert->set_device(""));
    ASSERT_EQ(messages.count(11778), 1u);
    EXPECT_EQ(messages.with_id(11778)[0].text, "Device part \"bogus\" is illegal");
    // The facade call is recognised by its debug line. Only the start is compared, because the
    // arguments follow the parenthesis.
    auto facade_asked = []() {
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.text.rfind("** KCU_FACADE_IMPL::set_first_device(", 0) == 0)
                return true;
        return false;
    };
    EXPECT_FALSE(facade_asked());
    // "auto" in any case is no part, yet the facade is asked to choose the device.
    set_chip_device_name("auto");
    // The return value does not matter here. The log needs no clearing either, since the check
    // above found no such line in it.
    m_expert->set_device("");
    EXPECT_TRUE(facade_asked());
}

TEST_F(Fit2DeviceSetup, SeedIsWrittenInDecimal) {
    // 4294967295 is the largest 32-bit unsigned value; formatted as a signed number it would come
    // out as -1.
    for (unsigned seed : {0u, 7u, 4294967295u}) {
        EXPECT_TRUE(m_expert->set_seed(seed));
        EXPECT_EQ(assignment(843), std::to_string(seed));
    }
    EXPECT_TRUE(has_debug_line("Setting seed (KDB) \"0\""));
}

TEST_F(Fit2DeviceSetup, LogDatabaseStartsFromTheMappingOne) {
    std::filesystem::create_directories("db");
    std::ofstream("db/fit.map.psl") << "map";
    // The old content differs from the mapping file's, so reading "map" later shows that the file
    // was replaced and not merely left in place.
    std::ofstream("db/fit.cmp.psl") << "stale";
    const int loads = LOGDB_DATABASE::get_load_count();
    EXPECT_TRUE(m_expert->load_logdb());
    EXPECT_EQ(LOGDB_DATABASE::get_load_count(), loads + 1);
    ASSERT_NE(LOGDB_DATABASE::get_database(), nullptr);
    EXPECT_EQ(LOGDB_DATABASE::get_database()->get_type(), LOGDB_DB_TYPE_CMP);
    std::ifstream cmp("db/fit.cmp.psl");
    std::string text;
    cmp >> text;
    EXPECT_EQ(text, "map");
    // Unloaded before the directory is removed, so the second load starts without a database in
    // memory.
    LOGDB_DATABASE::unload_database();
    // Without the files the load still succeeds.
    std::filesystem::remove_all("db");
    EXPECT_TRUE(m_expert->load_logdb());
    LOGDB_DATABASE::unload_database();
}

TEST_F(Fit2DeviceSetup, PeripheryPlannerRunsUnlessTheNetlistWasPlanned) {
    // The planner path needs this manager to exist, and its call counter shows whether device
    // information was fetched.
    U2B2_CFG_DB_MANAGER* cfg_db = U2B2_CFG_DB_MANAGER::create_instance(false);
    // The fake environment's netlist was initialised by the planner: only the timing information loads.
    ASSERT_TRUE(m_chip->netlist_initialized_by_mpp());
    EXPECT_TRUE(m_expert->run_mpp_and_load_ddb());
    // No planner start but one load of the operating conditions: this is the short path for a
    // netlist that is already planned.
    EXPECT_EQ(MPP_ROOT::get_start_count(), 0);
    EXPECT_EQ(mpp_get_operating_conditions_load_count(), 1);

    m_chip->set_netlist_initialized_by_mpp(false);
    // The count is compared with this reading, so earlier calls do not matter.
    const int infos = cfg_db->get_device_info_calls();
    EXPECT_TRUE(m_expert->run_mpp_and_load_ddb());
    EXPECT_EQ(MPP_ROOT::get_start_count(), 1);
    EXPECT_EQ(cfg_db->get_device_info_calls(), infos + 1);

    MPP_ROOT::set_start_result(false);
    // A false result from the planner is passed on, and the run ends before the device information
    // is fetched.
    EXPECT_FALSE(m_expert->run_mpp_and_load_ddb());
    // A start that answers true but posted errors failed too.
    MPP_ROOT::set_start_result(true, {"planner failed"});
    TK_MESSAGES messages;
    EXPECT_FALSE(m_expert->run_mpp_and_load_ddb());
    EXPECT_EQ(messages.size(), 1u);
    // Neither failed run has raised the count, so device information is fetched only after a
    // planner run without errors.
    EXPECT_EQ(cfg_db->get_device_info_calls(), infos + 1);

    MPP_ROOT::set_start_result(true);
    // From here on cfg_db points to a destroyed object and must not be used. The planner succeeds
    // again, so the run gets as far as the missing manager.
    U2B2_CFG_DB_MANAGER::destroy_instance();
    TK_INTERNAL_ERROR_TRAP trap;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_expert->run_mpp_and_load_ddb()), "cfg_db");
    m_chip->set_netlist_initialized_by_mpp(true);
}

TEST_F(Fit2DeviceSetup, InitialNetlistChecks) {
    EXPECT_TRUE(m_expert->perform_initial_netlist_legality_check());
    // The list is compared in order: atom names are checked before output term names.
    EXPECT_EQ(cut_get_name_checks(),
              (std::vector<std::string>{"check_duplicate_atom_names", "check_duplicate_oterm_names"}));
    EXPECT_EQ(cut_get_legality_check_count(), 1);
    EXPECT_TRUE(has_debug_line("All checks passed."));

    // The record of name checks grows with every call, so it is emptied before its first entry is
    // read below.
    cut_clear_name_checks();
    {
        TK_INI_SCOPE ini({{"test_duplicate_names", "on"}, {"fit2_initial_netlist_legality_check", "off"}});
        EXPECT_TRUE(m_expert->perform_initial_netlist_legality_check());
        // The duplicates are made before the name checks run, so that those checks have something
        // to find. The legality count stays at 1 because its switch is off.
        EXPECT_EQ(cut_get_name_checks().at(0), "create_duplicate_atom_names");
        EXPECT_EQ(cut_get_legality_check_count(), 1);
    }
    cut_set_legality_check_result(false);
    EXPECT_FALSE(m_expert->perform_initial_netlist_legality_check());
    EXPECT_EQ(cut_get_legality_check_count(), 1);
    // With BBIC active the legality check is skipped.
    fdrgn_set_bbic_active(true);
    // The legality result is still set to false, so a true answer shows that the check did not
    // run.
    EXPECT_TRUE(m_expert->perform_initial_netlist_legality_check());
    EXPECT_EQ(cut_get_legality_check_count(), 1);
    EXPECT_TRUE(has_debug_line("Skipping fit2_initial_netlist_legality_check because BBIC is active!"));
}

TEST_F(Fit2DeviceSetup, InitialNetlistDumpOnlyOnRequest) {
    // The record of dumps is static, so it is emptied before the test relies on finding none.
    CUT_ATOM_DUMPER::clear_dumps();
    EXPECT_TRUE(m_expert->perform_initial_netlist_legality_check());
    EXPECT_TRUE(CUT_ATOM_DUMPER::get_dumps().empty());
    TK_INI_SCOPE ini({{"fit2_dump_initial_netlist", "on"}});
    EXPECT_TRUE(m_expert->perform_initial_netlist_legality_check());
    ASSERT_EQ(CUT_ATOM_DUMPER::get_dumps().size(), 1u);
    EXPECT_EQ(CUT_ATOM_DUMPER::get_dumps()[0].file_name, "fit2_initial_netlist.dump");
    EXPECT_TRUE(CUT_ATOM_DUMPER::get_dumps()[0].flag);
}

TEST_F(Fit2DeviceSetup, TimingNetlistIsDeletedUnlessARecompileReusesIt) {
    struct ROW {
        const char* what;
        SS::ENUM output;
        bool requested;
        bool bsyn_use_tdb;
        bool deleted;
    };
    // Only the two plain rows delete the stored timing netlist. A retimed or final output keeps
    // it, and so does the bsyn setting, with or without a requested recompile; in the last row
    // there are no atoms to preserve and none to add.
    const ROW rows[] = {
        {"plain place", SS::PLACED, false, false, true},
        {"plain route", SS::ROUTED, false, false, true},
        {"retimed without a recompile", SS::RETIMED, false, false, false},
        {"final, one partition", SS::FINALIZED, true, false, false},
        {"bsyn netlist without a recompile", SS::PLACED, false, true, false},
        {"bsyn netlist, empty top netlist", SS::PLACED, true, true, false},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.what);
        RAPID_RECOMPILE_QUERIES queries;
        // A fresh set of answers replaces the previous row's as a whole, so fields a row does not
        // set fall back to their defaults.
        queries.requested_for_any_partition = row.requested;
        queries.place_fixup_bsyn_use_tdb_netlist = row.bsyn_use_tdb;
        rapid_set_recompile_queries(queries);
        // Brings the deletion counter back to zero, so the expected 1 or 0 belongs to this row
        // alone.
        TDB_MANAGER::get()->reset_record();
        EXPECT_TRUE(m_expert->initialize_tdb(row.output));
        EXPECT_TRUE(TDB_MANAGER::get()->is_khd_enabled());
        EXPECT_EQ(TDB_MANAGER::get()->get_disk_deletions(), row.deleted ? 1 : 0);
    }
    // Comes from the last row, whose request makes the atoms be counted while the top netlist is
    // still empty.
    EXPECT_TRUE(
        has_debug_line("RR FLATTEN hybrid_netlist has 0 nodes from previous netlist and 0 new nodes"));
}

TEST_F(Fit2DeviceSetup, GlobalRouteNeverDeletesTheTimingNetlist) {
    // The stages are set in flow order up to global routing. The output snapshot is PLACED, as in
    // the plain place row that does delete, so the stage makes the difference.
    ASSERT_TRUE(FIT2_ENV::s_instance->set_stage(nullptr, FIT2_ENV::PLAN));
    ASSERT_TRUE(FIT2_ENV::s_instance->set_stage(nullptr, FIT2_ENV::PLACE));
    ASSERT_TRUE(FIT2_ENV::s_instance->set_stage(nullptr, FIT2_ENV::GLOBAL_ROUTE));
    EXPECT_TRUE(m_expert->initialize_tdb(SS::PLACED));
    EXPECT_EQ(TDB_MANAGER::get()->get_disk_deletions(), 0);
}

TEST_F(Fit2DeviceSetup, HybridNetlistCountsPreservedAndNewAtoms) {
    CDB_ATOM_NETLIST& top = m_design->get_top_partition().get_netlist();
    std::vector<CDB_ATOM_NODE*> atoms;
    // Three atoms in the top partition give the totals below, where preserved and new atoms always
    // add up to 3.
    for (int i = 0; i < 3; ++i) {
        atoms.push_back(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB));
        top.add_node(atoms.back());
    }
    RAPID_RECOMPILE_QUERIES queries;
    queries.requested_for_any_partition = true;
    queries.place_fixup_bsyn_use_tdb_netlist = true;
    struct ROW {
        // Upper limit on the number of "DISENGAGE node" lines printed; it does not affect the
        // counts or the deletion.
        int limit;
        int hinted;  // atoms with a hint from the previous fit
        size_t disengage_lines;
        bool deleted;
        const char* counts;
    };
    // With 1 of 3 atoms hinted, 2 are new: a limit of 20 prints both, 1 prints one and 0 prints
    // none. The timing netlist is deleted only for such a mixture. With all 3 hinted, or none, it
    // is kept.
    const ROW rows[] = {
        {20, 1, 2, true, "RR FLATTEN hybrid_netlist has 1 nodes from previous netlist and 2 new nodes"},
        {1, 1, 1, true, "RR FLATTEN hybrid_netlist has 1 nodes from previous netlist and 2 new nodes"},
        {0, 1, 0, true, "RR FLATTEN hybrid_netlist has 1 nodes from previous netlist and 2 new nodes"},
        {20, 3, 0, false, "RR FLATTEN hybrid_netlist has 3 nodes from previous netlist and 0 new nodes"},
        {20, 0, 3, false, "RR FLATTEN hybrid_netlist has 0 nodes from previous netlist and 3 new nodes"},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.counts + std::string(" limit ") + std::to_string(row.limit));
        rapid_set_recompile_queries(queries);
        RAPID_RECOMPILE_PLACER_HINT hint;
        hint.set_from_pfit_netlist(true);
        for (int i = 0; i < row.hinted; ++i)
            rapid_set_placer_hint(atoms[i], hint);
        TK_INI_SCOPE ini({{"fit2_rr_hybrid_debug", std::to_string(row.limit)}});
        TDB_MANAGER::get()->reset_record();
        // Lines of the previous row would add to the count and could satisfy the check for the
        // totals, so they are dropped first.
        msg_clear_debug_lines();
        EXPECT_TRUE(m_expert->initialize_tdb(SS::PLACED));
        EXPECT_EQ(count_debug_lines_starting("DISENGAGE node "), row.disengage_lines);
        EXPECT_TRUE(has_debug_line(row.counts));
        EXPECT_EQ(TDB_MANAGER::get()->get_disk_deletions(), row.deleted ? 1 : 0);
        // Hints are fetched once per partition and not once per atom.
        EXPECT_EQ(rapid_get_placer_hint_lookups().size(), m_design->get_num_partitions());
    }
    // In a place-fixup recompile every atom must come from the previous fit.
    rapid_set_recompile_queries(queries);
    rapid_set_recompile_flows(true, false, false);
    TK_INTERNAL_ERROR_TRAP trap;
    // The last row hinted no atom, so 3 nodes stand against 0 preserved ones and the check stops
    // the run.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_expert->initialize_tdb(SS::PLACED)), "num_nodes == num_preserved");
}

TEST_F(Fit2DeviceSetup, DesignTraitDumpOnlyUnderItsSwitch) {
    m_expert->dump_all_dtraits("fit_load");
    // The argument becomes the end of the file name, and the file is written to the current
    // directory.
    EXPECT_FALSE(std::filesystem::exists("dtrait_dump_at_fit_load"));
    TK_INI_SCOPE ini({{"dump_all_dtraits", "on"}});
    m_expert->dump_all_dtraits("fit_load");
    std::ifstream dump("dtrait_dump_at_fit_load");
    std::string first;
    std::getline(dump, first);
    // Only the start is compared, because the rest of the line depends on the traits the design
    // has.
    EXPECT_EQ(first.rfind("design traits: ", 0), 0u);
}

TEST_F(Fit2DeviceSetup, ApplyAssignmentsInitialisesWildcardsWithoutAReread) {
    // Set-up may already have initialised the wildcards, so the count is compared with this
    // reading.
    const int inits = top_hdb().get_wildcarded_assignment_inits();
    EXPECT_TRUE(m_expert->apply_assignments(false, "", SS::PLACED));
    EXPECT_EQ(top_hdb().get_wildcarded_assignment_inits(), inits + 1);
}

TEST_F(Fit2DeviceSetup, FixedFloorplanOnlyForThePlanStage) {
    // PLX7205M31C3S2QRT has a fixed floorplan.
    set_chip_device_name("PLX7205M31C3S2QRT");
    // Name and part enum are separate records, so both are set to the same part to keep the device
    // consistent.
    m_chip->set_part_enum(dstr_get_dev_part_enum_by_string("PLX7205M31C3S2QRT"));
    // Returns a count, so that a floorplan found twice would be noticed as well.
    auto floorplan_lines = []() {
        size_t count = 0;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            count += line.text.rfind("Found PGD floorplan for current device", 0) == 0 ? 1 : 0;
        return count;
    };
    EXPECT_TRUE(m_expert->apply_assignments(false, "", SS::PLACED));
    EXPECT_EQ(floorplan_lines(), 0u);
    EXPECT_TRUE(m_expert->apply_assignments(false, "", SS::PLANNED));
    // The log is not cleared in between, so this 1 covers both calls and belongs to the PLANNED
    // one.
    EXPECT_EQ(floorplan_lines(), 1u);
}

TEST_F(Fit2DeviceSetup, FinalizeSwitchesTheCachesOnAndRereadsTheReportSwitches) {
    EXPECT_TRUE(m_expert->finalize_assignments(false, "", SS::PLACED));
    // The traits are compared in order, as the list of those for which wildcard processing was
    // switched on.
    EXPECT_EQ(top_hdb().get_wildcard_processing_traits(), (std::vector<int>{20, 23}));
    ASSERT_NE(m_chip->get_atom_netlist()->get_namespace(), nullptr);
    EXPECT_TRUE(m_chip->get_atom_netlist()->get_namespace()->is_assignment_resolution_cache_enabled());
    EXPECT_FALSE(m_expert->skip_reports());

    // A failing check stops the steps, yet the report switches are read again.
    m_chip->set_user_family_enum(DEV_FAMILY_NONE);
    // Emptied first, so that the list can show whether the failed run reached the step that fills
    // it.
    top_hdb().disable_wildcard_processing();
    TK_INI_SCOPE ini({{"fit2_skip_fitter_reports", "on"}});
    TK_MESSAGES messages;
    EXPECT_FALSE(m_expert->finalize_assignments(false, "", SS::PLACED));
    EXPECT_EQ(messages.count(11787), 1u);
    EXPECT_TRUE(top_hdb().get_wildcard_processing_traits().empty());
    // The flag changed from false to true although the run failed, so the switches are read on the
    // failing path too.
    EXPECT_TRUE(m_expert->skip_reports());
    // Family 28 is put back, so the chip does not leave the test without a family.
    m_chip->set_user_family_enum(static_cast<DEV_FAMILY_ENUM>(28));
}

TEST_F(Fit2DeviceSetup, UserPinOptionsMoveOnceToTheirAtom) {
    CDB_ATOM_NETLIST& top = m_design->get_top_partition().get_netlist();
    HDB_NAMESPACE& ns = top_hdb();
    HDB_INSTANCE_NAME* pin = ns.create_instance_name("pin", "", "", ns.get_root());
    HDB_INSTANCE_NAME* pad = ns.create_instance_name("pad", "", "", ns.get_root());
    CDB_ATOM_NODE* io = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IO_PAD);
    // The atom carries the name "pad" while "pin" is only its user pin, so options set on "pin"
    // have to move to "pad" to apply to the atom.
    io->set_instance_name(pad);
    top.add_node(io);
    CUT_ATOM_IO::set_user_pin_iname(io, pin);

    HDB_CREATE_ASGN_INFO info;
    info.section_type = ACF_SECTION_TYPE_INSTANCE;
    info.variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(187);
    info.value = "pin comment";
    // This assignment gets an option on both names and the next one only on the pin, so one option
    // is a duplicate and the other has to be moved.
    HDB_ASSIGNMENT* shared = ns.create_assignment(info);
    info.variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(188);
    info.value = "pin label";
    HDB_ASSIGNMENT* own = ns.create_assignment(info);
    shared->create_option(pin);
    shared->create_option(pad);
    own->create_option(pin);

    m_expert->move_user_pin_options();
    // The pad keeps its own option for the shared assignment in first place and gains the pin's
    // second one behind it. The shared assignment is not added again, which is why only one move
    // is logged.
    ASSERT_EQ(pad->options().size(), 2u);
    EXPECT_EQ(pad->options()[0]->get_assignment(), shared);
    EXPECT_EQ(pad->options()[1]->get_assignment(), own);
    EXPECT_EQ(count_debug_lines_starting("Moving option from "), 1u);
    // A second move finds nothing new.
    m_expert->move_user_pin_options();
    // Both assignments are now present on the pad, so repeating the move adds nothing.
    EXPECT_EQ(pad->options().size(), 2u);
    // The link is cleared so that the atom no longer points to the pin name when the fixture is
    // taken down.
    CUT_ATOM_IO::set_user_pin_iname(io, nullptr);
}

}  // namespace fit2_device_setup_test
