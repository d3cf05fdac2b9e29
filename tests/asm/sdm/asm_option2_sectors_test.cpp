/*
 * Checks how ASM_OPTION2 gives sectors SEU priority and writes the SEU switches. The scan tests
 * place instances at locations, put them in named sectors of the device and pass a region text to
 * a fresh builder; the scan goes from location to instance to sector name, and the numbers in that
 * name, not the location, identify the record it marks. Results are read from two sides, the
 * options message and the shared debug lines, so a test that compares several runs clears those
 * lines in between. The partition tests reach the same scan through settings on partition
 * instances, and finally through the whole build.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asm_option2_fixture.h"
#include "asm_option2_sector_fixture.h"
#include "asm_test_project.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "khd_partition_sys.h"
#include "run/asm_pr_test_design.h"
#include "sdm/asm_option2.h"
#include "store_hdb.h"
#include "testkit.h"

namespace asm_option2_sectors_test {

using asm_option2_fixture::any_debug_contains;
using asm_option2_fixture::has_debug;
using asm_option2_fixture::var;
using asm_pr_test_design::add_block_partition;
using asm_pr_test_design::top_partition;
using asm_test_project::asm_debug_texts;

// The text looked for in the debug output, with its two leading spaces and its spelling as they
// stand; a change of the builder's wording has to be made here too.
constexpr const char* k_invalid_region =
    "  Error: SECTOR_SEU: invalid placement region for priority seu - assigment ignored";

// x and y are the location at which the scan met the sector, which need not match the numbers in
// its name: core_20_0 is expected with (x2, y1).
std::string set_line(const std::string& sector, int x, int y) {
    return "  SECTOR_SEU: sector: " + sector + " is set with SEU priority by region (x" + std::to_string(x) +
           ", y" + std::to_string(y) + ")";
}

// Lines of the region scan that name a sector, in order.
std::vector<std::string> sector_lines() {
    // rfind with position 0 is a prefix test. The two spellings differ on purpose: "sector" begins
    // the line of a sector that was set, "Sector" that of a blacklisted one. The "region decoded"
    // line has the same indent but matches none of the prefixes, so it stays out of the list.
    std::vector<std::string> lines;
    for (const std::string& line : asm_debug_texts())
        if (line.rfind("  SECTOR_SEU: sector", 0) == 0 || line.rfind("  SECTOR_SEU: Sector", 0) == 0 ||
            line.rfind("  Error: SECTOR_SEU: incorrect", 0) == 0)
            lines.push_back(line);
    return lines;
}

// Adds a known layout of instances and sectors to the sector fixture, and a flat view of the core
// records that can be compared with a literal list.
class AsmOption2Sectors : public asm_option2_sector_fixture::ASM_OPTION2_SECTOR_TEST {
  protected:
    // Intent instances at every (x, y) of 0..4 x 0..3, each in its own sector core_<x>_<y>, except (2, 1)
    // and (2, 2), which share core_20_0.
    void grid() {
        for (int x = 0; x <= 4; ++x)
            for (int y = 0; y <= 3; ++y)
                intent("i_" + std::to_string(x) + "_" + std::to_string(y), x, y);
        // Column 2, rows 1 and 2 are skipped because their instances go to the shared sector
        // below. The 20 instances thus end up in 18 sectors of one instance and one sector of two.
        for (int x = 0; x <= 4; ++x)
            for (int y = 0; y <= 3; ++y)
                if (x != 2 || (y != 1 && y != 2)) {
                    const std::string at = std::to_string(x) + "_" + std::to_string(y);
                    device()->add_sector("blk", "core_" + at, {"i_" + at});
                }
        // The name fits neither location of its two instances, so a record of {20, 0} can come
        // from the name alone. A scan that recorded the location would give {2, 1} instead.
        device()->add_sector("blk", "core_20_0", {"i_2_1", "i_2_2"});
    }
    // Gives {x0, x1, priority} for each core record, in the order sectors_of returns them. The
    // priority becomes 1 or 0 so that a whole record fits in a vector of unsigned and the lists
    // compare with ==.
    static std::vector<std::vector<unsigned>> priority_records(const ASM_OPTION2& option) {
        std::vector<std::vector<unsigned>> list;
        for (const PB::OPTIONS_SECTOR& sector : sectors_of(option, PB::SECTOR_CORE))
            list.push_back({sector.x0(), sector.x1(), sector.seu_priority() ? 1U : 0U});
        return list;
    }
};

// ---- the region scan ----

TEST_F(AsmOption2Sectors, ARegionVisitsItsLocationsColumnByColumnAndSetsEachCoreSectorOnce) {
    grid();
    auto option = make();
    // The region holds six locations, visited in the order (1,1), (1,2), (2,1), (2,2), (3,1),
    // (3,2). At (2,2) the scan meets core_20_0 again, already set from (2,1), so five lines and
    // five records come out.
    option->set_sector_seu_priority_for_region("X1 Y1 X3 Y2");
    EXPECT_TRUE(has_debug("SECTOR_SEU: region=X1 Y1 X3 Y2"));
    EXPECT_TRUE(has_debug("  SECTOR_SEU: region decoded: X1=1 Y1=1 X2=3 Y2=2"));
    EXPECT_EQ(sector_lines(),
              (std::vector<std::string>{set_line("core_1_1", 1, 1), set_line("core_1_2", 1, 2),
                                        set_line("core_20_0", 2, 1), set_line("core_3_1", 3, 1),
                                        set_line("core_3_2", 3, 2)}));
    EXPECT_EQ(priority_records(*option),
              (std::vector<std::vector<unsigned>>{{1, 1, 1}, {1, 2, 1}, {20, 0, 1}, {3, 1, 1}, {3, 2, 1}}));
    // A second region over the same sectors finds the records and sets nothing again.
    msg_clear_debug_lines();
    option->set_sector_seu_priority_for_region("X1 Y1 X1 Y1");
    // Empty counts as proof because the debug lines were cleared before the second scan; without
    // that, the five lines of the first would still be found.
    EXPECT_TRUE(sector_lines().empty());
    EXPECT_EQ(option->get_options().sectors_size(), 5);
}

TEST_F(AsmOption2Sectors, AMalformedRegionIsIgnoredWithItsDebugLine) {
    grid();
    // In turn: the fourth coordinate is missing, the letters are lower case, the text is empty,
    // the letters come in the wrong order, and the spaces between the coordinates are missing.
    for (const char* region : {"X1 Y1 X3", "x1 y1 x3 y2", "", "Y1 X1 Y2 X3", "X1Y1X3Y2"}) {
        msg_clear_debug_lines();
        auto option = make();
        option->set_sector_seu_priority_for_region(region);
        EXPECT_TRUE(has_debug(k_invalid_region)) << region;
        // The missing "decoded" line shows that the text is refused before a scan begins, not that
        // a scan ran and found nothing.
        EXPECT_FALSE(any_debug_contains("region decoded")) << region;
        EXPECT_EQ(option->get_options().sectors_size(), 0) << region;
    }
}

TEST_F(AsmOption2Sectors, TheScanStopsAt4095AndStartsAt0) {
    intent("far_a", 4094, 4095);
    intent("far_b", 4095, 4095);
    intent("near", 0, 0);
    // One column past the last one scanned. It has a sector of its own, so a scan that ran on to
    // 4096 would show up as an extra core_1_3 line in the first case.
    intent("beyond", 4096, 4095);
    device()->add_sector("blk", "core_1_1", {"far_a"});
    device()->add_sector("blk", "core_1_2", {"far_b"});
    device()->add_sector("blk", "core_1_3", {"beyond"});
    device()->add_sector("blk", "core_0_0", {"near"});
    struct CASE {
        const char* region;
        std::vector<std::string> lines;
    };
    // The first upper bounds lie above the int range and at its maximum, yet the scan ends at
    // 4095; the second region's lower bounds are negative, down to the int minimum, and the scan
    // begins at 0. A region that starts beyond 4095, and one whose second corner lies before its
    // first, give no sector line.
    const CASE cases[] = {
        {"X4094 Y4095 X99999999999 Y2147483647",
         {set_line("core_1_1", 4094, 4095), set_line("core_1_2", 4095, 4095)}},
        {"X-2147483648 Y-5 X0 Y0", {set_line("core_0_0", 0, 0)}},
        {"X5000 Y0 X6000 Y10", {}},
        {"X3 Y3 X1 Y1", {}},
    };
    for (const CASE& c : cases) {
        msg_clear_debug_lines();
        auto option = make();
        option->set_sector_seu_priority_for_region(c.region);
        EXPECT_EQ(sector_lines(), c.lines) << c.region;
    }
}

TEST_F(AsmOption2Sectors, SectorNamesInARegionAreReadUpToTheirSecondSeparator) {
    const std::string long_prefix(100, 'c');
    // a and b are the x0 and x1 expected in the record. The prefix is compared without regard to
    // case and may go on after "core", and a second part that is empty or no number reads as 0.
    // Other prefixes are passed over silently, while a name with too few parts is reported. The
    // name with the 100 letter prefix is reported too, although that prefix does not begin with
    // "core".
    const struct {
        std::string sector;
        std::string line;  // "" nothing
        int a;
        int b;
    } cases[] = {
        {"Core_5_6", set_line("Core_5_6", 0, 0), 5, 6},
        {"COREX_7_x", set_line("COREX_7_x", 0, 0), 7, 0},
        {"core_8_", set_line("core_8_", 0, 0), 8, 0},
        {"HSSI_1_0", "", 0, 0},
        {"cor_1_1", "", 0, 0},
        {"corex", "  Error: SECTOR_SEU: incorrect format or data for sector instance:corex. expect core_n_n",
         0, 0},
        {"CORE_7",
         "  Error: SECTOR_SEU: incorrect format or data for sector instance:CORE_7. expect core_n_n", 0, 0},
        {long_prefix + "_1_2",
         "  Error: SECTOR_SEU: incorrect format or data for sector instance:" + long_prefix +
             "_1_2. expect core_n_n",
         0, 0},
    };
    for (const auto& c : cases) {
        // The same instance at (0, 0) is put into a differently named sector on each pass, so each
        // name starts on a chip of its own.
        fresh_chip("sector_names");
        intent("only", 0, 0);
        device()->add_sector("blk", c.sector, {"only"});
        msg_clear_debug_lines();
        auto option = make();
        option->set_sector_seu_priority_for_region("X0 Y0 X0 Y0");
        // An empty expected line stands for no lines at all, not for a list holding one empty
        // string.
        EXPECT_EQ(sector_lines(),
                  c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line})
            << c.sector;
        // The expected line also decides about the record: a "set" line goes with exactly one
        // record, while a skipped or misformed name must leave the message without any. The ASSERT
        // below keeps sectors(0) from being read when the list is empty.
        const bool recorded = c.line.rfind("  SECTOR_SEU: sector", 0) == 0;
        ASSERT_EQ(option->get_options().sectors_size(), recorded ? 1 : 0) << c.sector;
        if (recorded) {
            EXPECT_EQ(option->get_options().sectors(0).x0(), static_cast<uint32_t>(c.a)) << c.sector;
            EXPECT_EQ(option->get_options().sectors(0).x1(), static_cast<uint32_t>(c.b)) << c.sector;
        }
    }
}

TEST_F(AsmOption2Sectors, ABlacklistedSectorInARegionGetsNoPriority) {
    grid();
    auto option = make();
    // Type 0 is the core type. The record has to exist before the scan, which then finds it by the
    // numbers of core_1_1 and sees the mark. It therefore has index 0, and the record the scan
    // adds for core_1_2 has index 1.
    option->find_or_add_sector(0, 1, 1)->set_blacklisted(true);
    option->set_sector_seu_priority_for_region("X1 Y1 X1 Y2");
    EXPECT_EQ(sector_lines(),
              (std::vector<std::string>{
                  "  SECTOR_SEU: Sector core_1_1 is blacklisted, SEU priority will not be set",
                  set_line("core_1_2", 1, 2)}));
    // Asks for presence, not value: the field must stay unwritten, which a stored false would not
    // satisfy.
    EXPECT_FALSE(option->get_options().sectors(0).has_seu_priority());
    EXPECT_TRUE(option->get_options().sectors(1).seu_priority());
}

TEST_F(AsmOption2Sectors, ARegionOfOneLocationWithoutInstanceAddsNothing) {
    grid();
    auto option = make();
    // Well formed, but outside the grid, which ends at (4, 3). A location without an instance is
    // passed over without an error line.
    option->set_sector_seu_priority_for_region("X9 Y9 X9 Y9");
    EXPECT_TRUE(sector_lines().empty());
    EXPECT_EQ(option->get_options().sectors_size(), 0);
}

// ---- records and scanners ----

TEST_F(AsmOption2Sectors, ARecordIsFoundByTypeAndPositionAndAddedOnce) {
    auto option = make();
    PB::OPTIONS_SECTOR* core = option->find_or_add_sector(0, 3, 4);
    EXPECT_EQ(core->type(), PB::SECTOR_CORE);
    EXPECT_EQ(option->find_or_add_sector(0, 3, 4), core);
    PB::OPTIONS_SECTOR* tile = option->find_or_add_sector(1, 3, 4);
    // Swapping the two numbers gives another identity, so this lookup adds a record. The three are
    // (0, 3, 4), (1, 3, 4) and (0, 4, 3); the repeated lookup of the first added none.
    EXPECT_NE(tile, option->find_or_add_sector(0, 4, 3));
    EXPECT_EQ(option->get_options().sectors_size(), 3);
    // Records already in the message (a stored section) are found, the first of an identity.
    option->mutable_options()->clear_sectors();
    // The type is left unset here, and the lookup with type 0 below still has to find the record.
    // The pointers taken before the clear no longer stand for live records.
    PB::OPTIONS_SECTOR* stored = option->mutable_options()->add_sectors();
    stored->set_x0(7);
    stored->set_x1(8);
    // A repeated message field keeps its elements at fixed addresses while it grows, so stored
    // remains valid when the second record is added. The two are equal, which lets the pointer
    // comparison below tell which one was found.
    option->mutable_options()->add_sectors()->CopyFrom(*stored);
    EXPECT_EQ(option->find_or_add_sector(0, 7, 8), option->mutable_options()->mutable_sectors(0));
    EXPECT_EQ(option->get_options().sectors_size(), 2);
}

TEST_F(AsmOption2Sectors, RegionCoordinatesAndSectorNamesAreScanned) {
    int out = -7;
    // The result is the index just behind the digits, here the space at 3, and serves as the start
    // of the next call. The last coordinate ends at 15, the length of the text.
    EXPECT_EQ(ASM_OPTION2::decode_region_coordinate("X10 Y20 X30 Y40", "X", 0, &out), 3);
    EXPECT_EQ(out, 10);
    EXPECT_EQ(ASM_OPTION2::decode_region_coordinate("X10 Y20 X30 Y40", "Y", 3, &out), 7);
    EXPECT_EQ(out, 20);
    EXPECT_EQ(ASM_OPTION2::decode_region_coordinate("X10 Y20 X30 Y40", "Y", 11, &out), 15);
    EXPECT_EQ(out, 40);
    out = -7;
    // Fails in three ways: the start 8 lies behind the end of the 7 characters, the letter does
    // not occur, or the start is the -1 of an earlier failure. The last lets calls be chained and
    // checked once at the end. The output keeps its -7 in each case.
    EXPECT_EQ(ASM_OPTION2::decode_region_coordinate("X10 Y20", "X", 8, &out), -1);
    EXPECT_EQ(ASM_OPTION2::decode_region_coordinate("X10 Y20", "Z", 0, &out), -1);
    EXPECT_EQ(ASM_OPTION2::decode_region_coordinate("X10", "X", -1, &out), -1);
    EXPECT_EQ(out, -7);
    std::string prefix;
    int x0 = 0;
    int x1 = 0;
    // A run of separators counts as one, so the empty parts between them are not taken as numbers.
    // The prefix keeps its case.
    EXPECT_TRUE(ASM_OPTION2::parse_sector_name("CORE__3___4", &prefix, &x0, &x1));
    EXPECT_EQ(prefix, "CORE");
    EXPECT_EQ(x0, 3);
    EXPECT_EQ(x1, 4);
    EXPECT_FALSE(ASM_OPTION2::parse_sector_name("CORE_3", &prefix, &x0, &x1));
}

// ---- SEU switches ----

TEST_F(AsmOption2Sectors, SeuSwitchesAreWrittenAndCrossCheckedWithoutFailingTheBuild) {
    struct CASE {
        std::vector<std::pair<int, const char*>> settings;
        bool enable, correction, injection;
        uint32_t interval;
        std::vector<unsigned> ids;
        const char* debug;
    };
    // With detection (1091) off, each of the other switches brings its own message; with it on,
    // the second case brings none. The pin number is read from the text behind SDM_IO: 99999999999
    // is held at 2147483647, and a bare SDM_IO counts as no pin.
    const CASE cases[] = {
        {{}, false, false, false, 10000, {}, nullptr},
        {{{1091, "on"}, {803, "on"}, {802, "250"}, {1092, "on"}, {733, "SDM_IO9"}},
         true,
         true,
         true,
         250,
         {},
         nullptr},
        {{{733, "SDM_IO9"}},
         false,
         false,
         false,
         10000,
         {19761},
         "Error: SEU_ERROR output is assgined to SDM_IO9 but SEU error detection is not enabled"},
        {{{733, "SDM_IO99999999999"}},
         false,
         false,
         false,
         10000,
         {19761},
         "Error: SEU_ERROR output is assgined to SDM_IO2147483647 but SEU error detection is not enabled"},
        {{{733, "SDM_IO"}}, false, false, false, 10000, {}, nullptr},
        {{{803, "on"}},
         false,
         true,
         false,
         10000,
         {19763},
         "Warning: Error correction is enabled but SEU error detection is not enabled"},
        {{{1092, "on"}},
         false,
         false,
         true,
         10000,
         {19762},
         "Warning: fault injection is allowed but SEU error detection is not enabled"},
    };
    {
        // Nothing set: the interval's own default.
        auto option = make();
        // The loop below writes 10000 into setting 802 before each case, so this block is where
        // the interval is read while still unset.
        PB::OPTIONS_SDM sdm;
        option->set_seu_options(&sdm);
        EXPECT_EQ(sdm.seu_min_interval(), 10000U);
    }
    int index = 0;
    for (const CASE& c : cases) {
        // Each case starts from the defaults.
        for (const auto& [variable, text] : std::vector<std::pair<int, const char*>>{
                 {1091, "off"}, {803, "off"}, {802, "10000"}, {1092, "off"}, {733, "none"}})
            set(variable, text);
        // Applied after the defaults, so that the values of the case win over them.
        for (const auto& [variable, text] : c.settings)
            set(variable, text);
        msg_clear_debug_lines();
        TK_MESSAGES messages;
        auto option = make();
        PB::OPTIONS_SDM sdm;
        option->set_seu_options(&sdm);
        EXPECT_EQ(sdm.seu_enable(), c.enable) << index;
        EXPECT_EQ(sdm.seu_auto_correction_enable(), c.correction) << index;
        EXPECT_EQ(sdm.seu_fault_injection(), c.injection) << index;
        EXPECT_EQ(sdm.seu_min_interval(), c.interval) << index;
        std::vector<unsigned> ids;
        for (const MSG_RECORD& record : messages.all())
            ids.push_back(record.id);
        EXPECT_EQ(ids, c.ids) << index;
        if (c.debug != nullptr) {
            EXPECT_TRUE(has_debug(c.debug)) << index;
        }
        // 19761 is posted as an error and still leaves the count at 0: these cross-checks tell the
        // user something but do not count as failed options.
        EXPECT_EQ(sdm_option_error_count, 0) << index;
        ++index;
    }
}

TEST_F(AsmOption2Sectors, TheSeuMessagesCarryTheirTexts) {
    set(733, "SDM_IO9");
    set(803, "on");
    set(1092, "on");
    TK_MESSAGES messages;
    auto option = make();
    PB::OPTIONS_SDM sdm;
    option->set_seu_options(&sdm);
    // The checks run in a fixed order: monitored pin, correction, fault injection. ASSERT stops
    // the test on another count, since the lines below index the list.
    ASSERT_EQ(messages.size(), 3U);
    EXPECT_EQ(messages.all()[0].type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(messages.all()[0].text,
              "The SEU_ERROR output status is monitored but SEU error detection is not enabled");
    EXPECT_EQ(messages.all()[1].text,
              "The SEU internal scrubbing is enabled but SEU error detection is not enabled");
    EXPECT_EQ(messages.all()[2].type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(messages.all()[2].text,
              "The SEU fault injection is allowed but SEU error detection is not enabled");
}

// ---- partitions with SEU priority ----

class AsmOption2SectorPartitions : public AsmOption2Sectors {
  protected:
    // Puts the setting on the partition's own instance, so that partitions in one test can hold
    // different values of the same variable.
    static void set_on_instance(KHD_PARTITION& partition, int variable, const std::string& text) {
        HDB_INSTANCE_NAME* instance = partition.get_instance_name();
        instance->get_namespace()->set_option(*instance, var(variable), text);
    }
};

TEST_F(AsmOption2SectorPartitions, PartitionsAskingForPriorityHaveTheirRegionScanned) {
    grid();
    // The four partitions cover the combinations of request (1403) and region (1620): both,
    // request alone, request off with a region, and a region without a request.
    KHD_PARTITION& pr = add_block_partition(top_partition(), "u_core|u_pr", "pr", true);
    KHD_PARTITION& plain = add_block_partition(top_partition(), "u_core|u_plain", "plain", false);
    KHD_PARTITION& off = add_block_partition(top_partition(), "u_core|u_off", "off", false);
    KHD_PARTITION& quiet = add_block_partition(top_partition(), "u_core|u_quiet", "quiet", false);
    set_on_instance(pr, 1403, "on");
    set_on_instance(pr, 1620, "X1 Y1 X1 Y2");
    set_on_instance(plain, 1403, "on");
    set_on_instance(off, 1403, "off");
    set_on_instance(off, 1620, "X3 Y1 X3 Y1");
    set_on_instance(quiet, 1620, "X4 Y1 X4 Y1");
    auto option = make();
    option->set_sector_seu_priority_from_partitions();
    // The prefix has no leading spaces, which keeps the indented lines of the scan itself out of
    // this list.
    std::vector<std::string> partition_lines;
    for (const std::string& line : asm_debug_texts())
        if (line.rfind("SECTOR_SEU: ", 0) == 0)
            partition_lines.push_back(line);
    // Only the partitions whose request is on are named, and the one without a region is named but
    // starts no scan. The request was set as "on" and is printed as ON.
    EXPECT_EQ(
        partition_lines,
        (std::vector<std::string>{
            "SECTOR_SEU: Partion hname=|u_core|u_pr, pname=pr, acf_value=ON with region asgn=X1 Y1 X1 Y2",
            "SECTOR_SEU: region=X1 Y1 X1 Y2",
            "SECTOR_SEU: Partion hname=|u_core|u_plain, pname=plain, acf_value=ON without region asgn",
        }));
    // Both records come from the region of pr. Scanning the regions of the other two would have
    // added {3, 1, 1} and {4, 1, 1}.
    EXPECT_EQ(priority_records(*option), (std::vector<std::vector<unsigned>>{{1, 1, 1}, {1, 2, 1}}));
}

TEST_F(AsmOption2SectorPartitions, TheBuildWritesTheSeuSwitchesAndThePrioritySectors) {
    grid();
    KHD_PARTITION& pr = add_block_partition(top_partition(), "u_core|u_pr", "pr", true);
    set_on_instance(pr, 1403, "on");
    set_on_instance(pr, 1620, "X3 Y2 X3 Y2");
    set(1091, "on");
    auto option = make();
    option->build_option_data();
    EXPECT_TRUE(option->get_options().device().sdm().seu_enable());
    const std::vector<PB::OPTIONS_SECTOR> core = sectors_of(*option, PB::SECTOR_CORE);
    ASSERT_EQ(core.size(), 1U);
    EXPECT_EQ(core[0].x0(), 3U);
    EXPECT_EQ(core[0].x1(), 2U);
    EXPECT_TRUE(core[0].seu_priority());
    // The HSSI records come from the build itself, as the region adds just core_3_2. Counting them
    // here gives the number the second build is held to: six again, not twelve.
    EXPECT_EQ(sectors_of(*option, PB::SECTOR_HSSI).size(), 6U);
    // Assembled again, the chip's stored tiles give way to the new ones; the core sector is found again.
    auto again = make();
    EXPECT_TRUE(again->build_option_data());
    EXPECT_EQ(sectors_of(*again, PB::SECTOR_HSSI).size(), 6U);
    EXPECT_EQ(sectors_of(*again, PB::SECTOR_CORE).size(), 1U);
}

}  // namespace asm_option2_sectors_test
