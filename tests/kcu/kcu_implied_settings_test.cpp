/*
 * Checks the tables of implied settings, the maps and messages derived from them, and the steps
 * that apply them to a project. The expected tables are short texts; parse() turns them, and
 * rows_of() the real lists, into the same row text, so the two can be compared directly. The
 * expansion tests reuse the parsed tables to know which value each variable should end with. They
 * build an IMPLIED_PROJECT, run one step or the whole expansion, then look at the settings, the
 * posted messages and the debug lines. Throughout, a default row yields to a value the user gave,
 * while a forced row replaces it.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kcu_implied_settings.h"
#include "kcu_test_project.h"
#include "testkit.h"

namespace kcu_implied_settings_test {

using kcu_test_project::global_line;
using kcu_test_project::KCU_TEST_PROJECT;

// The tables and tests use plain numbers. The cast checks nothing, which lets a test pass a key
// that no table holds.
ACF_VARIABLE_TYPE_ENUM var(int n) {
    return static_cast<ACF_VARIABLE_TYPE_ENUM>(n);
}
// Also used for the values of the rapid exploration setting, such as 3 and 48, not just for
// optimization modes.
ACF_ENUM_VALUE_ENUM mode(int n) {
    return static_cast<ACF_ENUM_VALUE_ENUM>(n);
}

// The expected rows of each table, written out by hand: `[12]` marks section type 12, `!` a
// forced row; every other row is of section 25 and default status.
const std::map<int, const char*> k_table_a = {
    {31, ""},
    {32,
     R"(979 "STANDARD FIT"; 693 "ON"; 694 "ON"; 683 "MAXIMUM"; 1086 "ON"; 330 "ON"; 331 "ON"; 1190 "ON"; 325 "ON"; 326 "ON"; 1193 "100"; 1194 "100")"},
    {33,
     R"(979 "STANDARD FIT"; 693 "ON"; 694 "ON"; 683 "MAXIMUM"; 1086 "ON"; 330 "ON"; 331 "ON"; 1178 "MAXIMUM EFFORT"; 1190 "ON"; 325 "ON"; 326 "ON"; 1193 "100"; 1194 "100")"},
    {34,
     R"([12] 433 "SPEED"; [12] 340 "OFF"; 979 "STANDARD FIT"; 693 "ON"; 694 "ON"; 683 "MAXIMUM"; 1086 "ON"; 330 "ON"; 331 "ON"; 1190 "ON"; 325 "ON"; 326 "ON"; 1193 "100"; 1194 "100")"},
    {35,
     R"([12] 433 "SPEED"; [12] 340 "OFF"; 979 "STANDARD FIT"; 693 "ON"; 694 "ON"; 683 "MAXIMUM"; 1086 "ON"; 330 "ON"; 331 "ON"; 1178 "MAXIMUM EFFORT"; 1190 "ON"; 325 "ON"; 326 "ON"; 1193 "100"; 1194 "100")"},
    {36, R"(840 "ALWAYS")"},
    {37, R"(841 "ON")"},
    {38, R"(1186 "OFF")"},
    {39, R"(840 "ALWAYS")"},
    {40, R"(840 "ALWAYS")"},
    {41, R"(550 "EXTRA EFFORT"; 821 "EXTRA EFFORT"; 828 "ALWAYS")"},
    {42, R"([12] 433 "AREA"; 1149 "HIGH")"},
    {43,
     R"(!623 "OFF"; !625 "OFF"; !544 "OFF"; !695 ""; !685 "0.25"; !683 "MINIMUM"; !818 "FORCE ALL USED TILES TO HIGH SPEED"; !1186 "OFF"; !1176 "ON")"},
    {44,
     R"(623 "OFF"; 625 "OFF"; 544 "OFF"; 695 ""; 685 "0.25"; 683 "MINIMUM"; 818 "FORCE ALL USED TILES TO HIGH SPEED"; 1186 "OFF"; 1176 "ON")"},
};
// Keys 333 and 337 carry the same six rows, so when both switches are on the second finds nothing
// left to set.
const std::map<int, const char*> k_table_b = {
    {332, ""},
    {333, R"(1181 "ON"; 336 "ON"; 335 "ON"; 329 "OFF"; 482 "OFF"; 828 "OFF")"},
    {337, R"(1181 "ON"; 336 "ON"; 335 "ON"; 329 "OFF"; 482 "OFF"; 828 "OFF")"},
    {334, R"(693 "OFF"; 623 "OFF"; 625 "OFF"; 544 "OFF"; 1186 "OFF"; 1181 "ON"; 329 "OFF")"},
};
// The two lists are not mirror images: the one for on has no row for 1215 or 1216, so these stay
// unset when the switch is on.
const char* const k_table_c_off =
    R"(1215 "AUTO"; 1216 "AUTO"; 1214 "-1"; 1223 "AUTO"; 1224 "AUTO"; 1222 "0")";
const char* const k_table_c_on = R"(1223 "REMOVE"; 1224 "REMOVE"; 1222 "-1"; 1214 "-1")";
// In flow 48 the rows of 623 and 625 come first and are the only default ones. A test below starts
// its loop at the third row because of this, so keep them in front. In flow 47 the same two rows
// are forced.
const std::map<int, const char*> k_table_d = {
    {3, ""},
    {47, R"(!623 "OFF"; !625 "OFF"; !544 "OFF"; !1181 "OFF"; !685 "0.25")"},
    {48,
     R"(623 "OFF"; 625 "OFF"; !544 "OFF"; !329 "OFF"; !312 "30"; !1161 "OFF"; !695 "OFF"; !692 "OFF"; !691 "OFF"; !1183 "OFF"; !824 "OFF"; !693 "OFF"; !918 "OFF"; !1186 "OFF"; !827 "OFF"; !685 "0.1"; !1181 "OFF"; !839 "NEVER"; !841 "OFF"; !686 "0.25"; !683 "MINIMUM"; !840 "Always"; !694 "OFF"; !1190 "OFF"; !311 "30")"},
};
// The rows of 327 and 328 also turn 329 off, which is a key here itself. Going through the keys in
// ascending order lets the rows of 329 follow in the same pass.
const std::map<int, const char*> k_table_e = {
    {327, R"(![12] 412 "OFF"; !329 "OFF")"},
    {328, R"(!982 "OFF"; !329 "OFF")"},
    {329, R"(!329 "OFF")"},
};

// A row as text: "[section] variable=value/status".
std::string row_text(int section, int variable, const std::string& value, int status) {
    // For example "[25] 683=MAXIMUM/0" for a default row and "[12] 412=OFF/1" for a forced one.
    // Tests below cut the variable and the value out of this text again, so they depend on its
    // punctuation.
    std::ostringstream out;
    out << "[" << section << "] " << variable << "=" << value << "/" << status;
    return out.str();
}

// Reads the short form of the tables above: `[12] 433 "SPEED"` gives "[12] 433=SPEED/0" and `!685
// "0.25"` gives "[25] 685=0.25/1". An empty text gives no rows. Items are split at each semicolon,
// so a value must not contain one.
std::vector<std::string> parse(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ';')) {
        size_t i = item.find_first_not_of(' ');
        // Skips a blank item, such as the one a semicolon followed by a space at the end would
        // leave.
        if (i == std::string::npos)
            continue;
        int status = 0;
        int section = 25;
        // The forced mark has to come before the section mark, as in `![12] 412 "OFF"`; the other
        // way round, it would end up in the number.
        if (item[i] == '!') {
            status = 1;
            ++i;
        }
        if (item.compare(i, 4, "[12]") == 0) {
            section = 12;
            // Steps over the four characters of the mark and the space after it.
            i += 5;
        }
        const size_t quote = item.find('"', i);
        // The number ends one character before the quote, because of the space between them. In
        // `979 "STANDARD FIT"` the quote is at 4, so three characters are taken.
        const int variable = std::stoi(item.substr(i, quote - i - 1));
        // Runs from the first quote to the last. For `695 ""` these are at 4 and 5, which gives
        // length 0 and so an empty value, not a missing row.
        const std::string value = item.substr(quote + 1, item.rfind('"') - quote - 1);
        rows.push_back(row_text(section, variable, value, status));
    }
    return rows;
}

// Keeps the order of the list, so comparing the vectors also checks the order of the rows.
std::vector<std::string> rows_of(const KCU_IMPLIED_SETTING_LIST& list) {
    std::vector<std::string> rows;
    for (const KCU_IMPLIED_SETTING& row : list)
        rows.push_back(row_text(row.section_type, row.variable, row.value, row.status));
    return rows;
}

TEST(KcuImpliedSettingTables, EveryTableHoldsItsExpectedRowsInOrder) {
    // Row counts given separately from the texts, so a row lost from both a table and its expected
    // text would still show up.
    const std::map<int, size_t> sizes = {{32, 12}, {33, 13}, {34, 14}, {35, 15}, {43, 9}, {44, 9}};
    for (const auto& [key, text] : k_table_a) {
        EXPECT_EQ(rows_of(kcu_get_optimization_mode_settings(mode(key))), parse(text)) << "mode " << key;
        if (sizes.count(key)) {
            EXPECT_EQ(kcu_get_optimization_mode_settings(mode(key)).size(), sizes.at(key)) << "mode " << key;
        }
    }
    for (const auto& [key, text] : k_table_b)
        EXPECT_EQ(rows_of(kcu_get_asic_emulation_settings(var(key))), parse(text)) << "switch " << key;
    EXPECT_EQ(rows_of(kcu_get_auto_remove_settings(false)), parse(k_table_c_off));
    EXPECT_EQ(rows_of(kcu_get_auto_remove_settings(true)), parse(k_table_c_on));
    for (const auto& [key, text] : k_table_d)
        EXPECT_EQ(rows_of(kcu_get_rapid_exploration_settings(mode(key))), parse(text)) << "flow " << key;
    EXPECT_EQ(kcu_get_rapid_exploration_settings(mode(48)).size(), 25u);
    const auto& off = kcu_get_off_assignment_settings();
    // Has to stop the test on a mismatch: the loop below advances the iterator once per expected
    // key and would run past the end of a shorter table.
    ASSERT_EQ(off.size(), k_table_e.size());
    // Both tables are walked in step, so the real one must also yield its keys in ascending order.
    auto it = off.begin();
    for (const auto& [key, text] : k_table_e) {
        EXPECT_EQ(it->first, key);
        EXPECT_EQ(rows_of(it->second), parse(text)) << "switch " << key << " off";
        ++it;
    }
    // The same object on every call.
    EXPECT_EQ(&kcu_get_optimization_mode_settings(mode(32)), &kcu_get_optimization_mode_settings(mode(32)));
}

// The modes run from 31 to 44, so 30 and 45 are the nearest keys on either side. Switch 335 lies
// between the valid keys 334 and 337, so a plain range check would wrongly accept it.
TEST(KcuImpliedSettingTables, KeysOutsideATableStopWithTheirInternalError) {
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_get_optimization_mode_settings(mode(30))),
              "Unknown optimization mode");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_get_optimization_mode_settings(mode(45))),
              "Unknown optimization mode");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_get_implied_defaults_for_optimization_mode(mode(0))),
              "Unknown optimization mode");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_get_asic_emulation_settings(var(335))), "Unknown ASIC emulation mode");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_get_rapid_exploration_settings(mode(4))),
              "Unknown rapid_design_exploration_option");
}

TEST(KcuImpliedDefaults, MapsEachVariableOfTheModeLessThoseNeverImplied) {
    // The counts below rest on this trait. If it changed, the test stops here and not at a
    // puzzling count.
    ASSERT_TRUE(acf_test_variable_trait_of(var(1194), 66));  // the store's never-implied variable
    EXPECT_TRUE(kcu_get_implied_defaults_for_optimization_mode(mode(31))->empty());
    const std::map<ACF_VARIABLE_TYPE_ENUM, std::string> routability = {{var(840), "ALWAYS"}};
    for (int m : {36, 39, 40})
        EXPECT_EQ(*kcu_get_implied_defaults_for_optimization_mode(mode(m)), routability) << m;

    // The rows of both section types go into one map keyed by the variable alone, which is why 433
    // and 340 are found next to 1178.
    const auto mode35 = kcu_get_implied_defaults_for_optimization_mode(mode(35));
    EXPECT_EQ(mode35->size(), 14u);  // 15 rows, one of a never-implied variable
    EXPECT_EQ(mode35->count(var(1194)), 0u);
    EXPECT_EQ(mode35->at(var(433)), "SPEED");
    EXPECT_EQ(mode35->at(var(340)), "OFF");
    EXPECT_EQ(mode35->at(var(1178)), "MAXIMUM EFFORT");

    // Copied out of the returned pointer, which lasts only for this statement. Modes 43 and 44
    // give equal maps although the rows of one are forced and those of the other default, as the
    // map carries no status.
    auto mode43 = *kcu_get_implied_defaults_for_optimization_mode(mode(43));
    EXPECT_EQ(*kcu_get_implied_defaults_for_optimization_mode(mode(44)), mode43);
    EXPECT_EQ(mode43.size(), 9u);
    // The empty value is an entry of its own; at() would throw if the variable had been left out.
    EXPECT_EQ(mode43.at(var(695)), "");
    // A new map on every call.
    EXPECT_NE(kcu_get_implied_defaults_for_optimization_mode(mode(43)).get(),
              kcu_get_implied_defaults_for_optimization_mode(mode(43)).get());
}

// The expected set is built from the tables above, leaving out the modes the store marks as debug.
// Being a map, it holds a variable once however many modes touch it: 840 is a row of modes 36, 39
// and 40.
TEST(KcuImpliedDefaults, AffectedVariablesOfEverySelectableModeOnceWithTheValueOne) {
    const auto affected = kcu_get_sub_settings_affected_by_optimization_modes();
    std::map<int, int> expected;
    for (const auto& [m, text] : k_table_a) {
        if (acf_is_value_debug(var(324), mode(m)))
            continue;
        // Skips "] " to reach the number; stoi then stops at the equals sign, so "[25]
        // 683=MAXIMUM/0" gives 683.
        for (const std::string& row : parse(text))
            expected[std::stoi(row.substr(row.find(']') + 2))] = 1;
    }
    // Copied to plain integer keys so that it can be compared with the expected map.
    std::map<int, int> got;
    for (const auto& [variable, value] : *affected)
        got[variable] = value;
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got.count(1194), 1u);  // never implied, yet touched by modes 32 to 35
    EXPECT_EQ(got.count(433), 1u);   // a row of section type 12
    // The store's debug mode 37 is the only one to imply 841.
    ASSERT_TRUE(acf_is_value_debug(var(324), mode(37)));
    EXPECT_EQ(got.count(841), 0u);
}

TEST(KcuModeDescription, PrioritisedAspectAndCostOfTheNineDescribedModes) {
    struct CASE {
        int mode;
        const char* aspect;
        const char* cost;
    };
    const CASE cases[] = {
        {42, "logic area", "reduced timing performance"},
        {40, "dynamic power", "increased compilation time"},
        {41, "dynamic power", "reduced timing performance and increased compilation time"},
        {36, "routing utilization", "increased compilation time"},
        {32, "timing performance", "increased compilation time"},
        {33, "timing performance", "increased compilation time"},
        {34, "timing performance", "increased logic area and compilation time"},
        {35, "timing performance", "increased logic area and compilation time"},
        {43, "reduced compilation time", "reduced timing performance"},
    };
    for (const CASE& c : cases) {
        // New for each mode, so the count of one below covers this mode alone.
        TK_MESSAGES messages;
        MSG_I* message = kcu_make_optimization_mode_description(mode(c.mode));
        // Stops the test before the pointer is used, as the function returns null for modes
        // without a description.
        ASSERT_NE(message, nullptr) << c.mode;
        message->post();
        // The caller owns the message, and posting it does not release it.
        delete message;
        ASSERT_EQ(messages.count(16303), 1u);
        EXPECT_EQ(messages.with_id(16303)[0].text,
                  acf_enum_type_to_user_string(mode(c.mode)) + " optimization mode selected -- " + c.aspect +
                      " will be prioritized at the potential cost of " + c.cost)
            << c.mode;
    }
    // Mode 44 has no description although it implies the same values as mode 43, which has one.
    for (int m : {31, 37, 38, 39, 44})
        EXPECT_EQ(kcu_make_optimization_mode_description(mode(m)), nullptr) << m;
}

// ---- the expansion on a project ----

// A project whose settings are the lines, with the analysis sub-section present.
struct IMPLIED_PROJECT {
    // The rows of section type 12 are stored in this section, where section_value_of() reads them
    // back. The debug lines are cleared last, so that the tests see only those of the steps they
    // run.
    explicit IMPLIED_PROJECT(const std::string& lines) : project(lines) {
        project.cap()->create_section(ACF_SECTION_TYPE_ANALYSIS_SETTINGS, "");
        msg_clear_debug_lines();
    }
    // Only a run that reaches the INI step logs such lines. The names are known from nowhere else,
    // so a test must not clear the debug lines after that step if its INI variables are to be
    // unset.
    ~IMPLIED_PROJECT() {
        for (const MSG_DEBUG_LINE& line : msg_debug_lines()) {
            const std::string prefix = "Setting INI ";
            if (line.text.compare(0, prefix.size(), prefix) == 0)
                cfg_unset(line.text.substr(prefix.size(), line.text.find(" to ") - prefix.size()));
        }
    }
    std::string value_of(int variable) const { return project.value_of(var(variable)); }
    // Looks in the analysis section instead of the global settings. A missing option and one with
    // an empty value both come back as an empty text.
    std::string section_value_of(int variable) const {
        const HDB_SECTION* section = project.cap()->find_section(ACF_SECTION_TYPE_ANALYSIS_SETTINGS, "");
        const HDB_OPTION* option = HDB_OPTION::get_option(section, var(variable), false, 0);
        return option ? option->get_value_str() : std::string();
    }
    // Matches the text anywhere in a line, so a test can look for a whole heading or just for the
    // "  Set " that marks a row being applied.
    std::vector<std::string> debug_lines_with(const std::string& text) const {
        std::vector<std::string> lines;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.tag == "KCU" && line.text.find(text) != std::string::npos)
                lines.push_back(line.text);
        return lines;
    }
    KCU_TEST_PROJECT project;
};

std::string mode_line(int m) {
    return global_line("OPTIMIZATION_MODE", acf_enum_type_to_string(mode(m)));
}

// Mode 32 has a default row that sets 683 to MAXIMUM. The user's NORMAL stays, and the description
// gains a sub-message naming the setting and the default it departs from. 979, which the user did
// not give, takes the value of its row.
TEST(KcuImpliedAssignments, ModeDefaultsKeepTheUsersValueAndSayWhich) {
    IMPLIED_PROJECT p(mode_line(32) + global_line("FITTER_EFFORT_LEVEL", "NORMAL"));
    TK_MESSAGES messages;
    EXPECT_TRUE(kcu_process_optimization_mode_settings(p.project.facade(), false));
    EXPECT_EQ(p.value_of(683), "NORMAL");
    EXPECT_EQ(p.value_of(979), "STANDARD FIT");
    ASSERT_EQ(messages.size(), 1u);
    const MSG_RECORD description = messages.all()[0];
    EXPECT_EQ(description.id, 16303u);
    EXPECT_EQ(description.text,
              "High performance effort optimization mode selected -- timing performance will be "
              "prioritized at the potential cost of increased compilation time");
    ASSERT_EQ(description.subs.size(), 1u);
    EXPECT_EQ(description.subs[0].id, 16304u);
    EXPECT_EQ(
        description.subs[0].text,
        "Mode behavior is affected by advanced setting Fitter Effort (default for this mode is Maximum)");
    // The debug heading uses the stored name in capitals, whereas the message above uses the user
    // text of the same mode.
    EXPECT_EQ(p.debug_lines_with("Processing implied settings for optimization mode").size(), 1u);
    EXPECT_EQ(p.debug_lines_with("Processing implied settings for optimization mode")[0],
              "Processing implied settings for optimization mode HIGH PERFORMANCE EFFORT:");
}

// The same user value as in the test before, but mode 43 forces its rows: NORMAL becomes MINIMUM.
// As the user's value no longer has an effect, there is nothing for a sub-message to report.
TEST(KcuImpliedAssignments, ForcedModeRowsReplaceTheUsersValueWithoutSubMessages) {
    IMPLIED_PROJECT p(mode_line(43) + global_line("FITTER_EFFORT_LEVEL", "NORMAL"));
    TK_MESSAGES messages;
    EXPECT_TRUE(kcu_process_optimization_mode_settings(p.project.facade(), false));
    EXPECT_EQ(p.value_of(683), "MINIMUM");
    EXPECT_EQ(p.value_of(695), "");
    EXPECT_EQ(p.value_of(1176), "ON");
    ASSERT_EQ(messages.count(16303), 1u);
    EXPECT_TRUE(messages.with_id(16303)[0].subs.empty());
}

TEST(KcuImpliedAssignments, ModesWithoutDescriptionAndQuietRunsPostNothing) {
    {
        // The single row of mode 37 is a default one for 841, which the user has already set.
        // Nothing is changed, so the step returns false, and no message is posted for a mode
        // without a description.
        IMPLIED_PROJECT p(mode_line(37) + global_line("DENSE_PACKING", "OFF"));
        TK_MESSAGES messages;
        EXPECT_FALSE(kcu_process_optimization_mode_settings(p.project.facade(), false));
        EXPECT_EQ(p.value_of(841), "OFF");
        EXPECT_EQ(messages.size(), 0u);
    }
    {
        // Mode 31 has no rows, so the result is false, yet the heading is still logged.
        IMPLIED_PROJECT p(mode_line(31));
        TK_MESSAGES messages;
        EXPECT_FALSE(kcu_process_optimization_mode_settings(p.project.facade(), false));
        EXPECT_EQ(messages.size(), 0u);
        EXPECT_EQ(p.debug_lines_with("Processing implied settings for optimization mode BALANCED:").size(),
                  1u);
    }
    {
        // Filled by the quiet run and kept outside its scope, so that project and its messages are
        // gone before the loud run starts. Both runs must give the same values and differ only in
        // what they post.
        std::map<int, std::string> quiet_values;
        {
            IMPLIED_PROJECT quiet(mode_line(34) + global_line("FITTER_EFFORT_LEVEL", "NORMAL"));
            TK_MESSAGES messages;
            EXPECT_TRUE(kcu_process_optimization_mode_settings(quiet.project.facade(), true));
            EXPECT_EQ(messages.size(), 0u);
            for (int v : {683, 979, 693, 1193})
                quiet_values[v] = quiet.value_of(v);
            EXPECT_EQ(quiet.section_value_of(433), "SPEED");
            EXPECT_EQ(quiet.section_value_of(340), "OFF");
        }
        IMPLIED_PROJECT loud(mode_line(34) + global_line("FITTER_EFFORT_LEVEL", "NORMAL"));
        TK_MESSAGES messages;
        EXPECT_TRUE(kcu_process_optimization_mode_settings(loud.project.facade(), false));
        EXPECT_EQ(messages.count(16303), 1u);
        for (const auto& [v, value] : quiet_values)
            EXPECT_EQ(loud.value_of(v), value) << v;
    }
    {
        // Without a mode setting the step does not even log a heading, in contrast to mode 31
        // above.
        IMPLIED_PROJECT p("");
        msg_clear_debug_lines();
        EXPECT_FALSE(kcu_process_optimization_mode_settings(p.project.facade(), false));
        EXPECT_TRUE(p.debug_lines_with("Processing").empty());
    }
}

// The user sets four of the variables against the flow. The two timing switches have default rows
// and stay ON; the effort level and dense packing have forced rows and give way, to MINIMUM and
// OFF.
TEST(KcuImpliedAssignments, RapidExplorationKeepsTheUsersTimingSwitchesAndForcesTheRest) {
    {
        IMPLIED_PROJECT p(global_line("RAPID_DESIGN_EXPLORATION", "HOLD ONLY") +
                          global_line("TIMING_DRIVEN_SYNTHESIS", "ON") +
                          global_line("TIMING_DRIVEN_PACKING", "ON") +
                          global_line("FITTER_EFFORT_LEVEL", "MAXIMUM") + global_line("DENSE_PACKING", "ON"));
        EXPECT_TRUE(kcu_process_rapid_exploration_settings(p.project.facade()));
        EXPECT_EQ(p.value_of(623), "ON");
        EXPECT_EQ(p.value_of(625), "ON");
        const std::vector<std::string> rows = parse(k_table_d.at(48));
        // Starts behind the two default rows, whose variables keep the user's values checked
        // above.
        for (size_t i = 2; i < rows.size(); ++i) {
            const int variable = std::stoi(rows[i].substr(rows[i].find(']') + 2));
            // Takes what lies between the equals sign and the last slash: in "[25] 685=0.1/1"
            // these are at 8 and 12, which leaves the three characters "0.1".
            const std::string value =
                rows[i].substr(rows[i].find('=') + 1, rows[i].rfind('/') - rows[i].find('=') - 1);
            EXPECT_EQ(p.value_of(variable), value) << variable;
        }
        EXPECT_EQ(
            p.debug_lines_with("Processing implied settings for rapid design exploration flow HOLD ONLY:")
                .size(),
            1u);
    }
    // The standard flow changes nothing and logs no heading either.
    IMPLIED_PROJECT standard(global_line("RAPID_DESIGN_EXPLORATION", "STANDARD"));
    EXPECT_FALSE(kcu_process_rapid_exploration_settings(standard.project.facade()));
    EXPECT_TRUE(standard.debug_lines_with("rapid design exploration").empty());
}

// The same two settings are run on two families. On 28 the switch that is off does not count, so
// its rows are not applied and the user's ON for 329 stays; on 48 the forced row replaces it.
TEST(KcuImpliedAssignments, SwitchesOffApplyOnlyForFamiliesTheyCover) {
    {
        IMPLIED_PROJECT p(global_line("AUTO_RESOURCE_SHARING", "OFF") +
                          global_line("AUTO_REGISTER_DUPLICATION", "ON"));
        p.project.facade()->set_family(static_cast<DEV_FAMILY_ENUM>(28));
        // Confirms that the store really leaves family 28 out for this variable, without which the
        // checks below would prove nothing.
        ASSERT_FALSE(acf_variable_includes_family(var(327), static_cast<DEV_FAMILY_ENUM>(28)));
        EXPECT_FALSE(kcu_process_off_assignment_settings(p.project.facade()));
        EXPECT_EQ(p.value_of(329), "ON");
        EXPECT_EQ(p.section_value_of(412), "");
        EXPECT_TRUE(p.debug_lines_with("Processing implied settings for assignment").empty());
    }
    {
        IMPLIED_PROJECT p(global_line("AUTO_RESOURCE_SHARING", "OFF") +
                          global_line("AUTO_REGISTER_DUPLICATION", "ON"));
        p.project.facade()->set_family(static_cast<DEV_FAMILY_ENUM>(48));
        EXPECT_TRUE(kcu_process_off_assignment_settings(p.project.facade()));
        EXPECT_EQ(p.value_of(329), "OFF");
        EXPECT_EQ(p.section_value_of(412), "OFF");
        // 329 is off by then, so its own rows follow.
        EXPECT_EQ(p.debug_lines_with("Processing implied settings for assignment"),
                  (std::vector<std::string>{
                      "Processing implied settings for assignment AUTO_RESOURCE_SHARING OFF",
                      "Processing implied settings for assignment AUTO_REGISTER_DUPLICATION OFF"}));
    }
}

// A project without the switch is treated as if it were off and still gets rows, so the step
// returns true. With the switch on, 1222 becomes -1 instead of 0, and 1215 stays empty because
// that list has no row for it.
TEST(KcuImpliedAssignments, AutoRemoveGroupFollowsItsSwitchOffWhenMissing) {
    {
        IMPLIED_PROJECT none("");
        EXPECT_TRUE(kcu_process_auto_remove_settings(none.project.facade()));
        EXPECT_EQ(none.value_of(1215), "AUTO");
        EXPECT_EQ(none.value_of(1222), "0");
    }
    IMPLIED_PROJECT on(global_line("AUTO_REMOVE", "ON"));
    EXPECT_TRUE(kcu_process_auto_remove_settings(on.project.facade()));
    EXPECT_EQ(on.value_of(1223), "REMOVE");
    EXPECT_EQ(on.value_of(1222), "-1");
    EXPECT_EQ(on.value_of(1215), "");
}

// The return value tells whether a row changed something, not whether a switch is on: the first
// run gives true, the second false with the same settings.
TEST(KcuImpliedAssignments, TwoEmulationSwitchesOnApplyTheSameRowsOnce) {
    IMPLIED_PROJECT p(global_line("ASIC_PROTOTYPE_MODE", "ON") +
                      global_line("ASIC_PROTOTYPE_MODE_MULTI_FPGA", "ON"));
    msg_clear_debug_lines();
    EXPECT_TRUE(kcu_process_asic_emulation_settings(p.project.facade()));
    for (const std::string& row : parse(k_table_b.at(333))) {
        const int variable = std::stoi(row.substr(row.find(']') + 2));
        const std::string value = row.substr(row.find('=') + 1, row.rfind('/') - row.find('=') - 1);
        EXPECT_EQ(p.value_of(variable), value) << variable;
    }
    // Six rows set by the first switch, none by the second.
    EXPECT_EQ(p.debug_lines_with("  Set ").size(), 6u);
    // Cleared between the runs, so that the six lines of the first are not counted for the second.
    msg_clear_debug_lines();
    EXPECT_FALSE(kcu_process_asic_emulation_settings(p.project.facade()));
    EXPECT_TRUE(p.debug_lines_with("  Set ").empty());
}

// The project names only a mode and a switch. The multiplier of 140 is therefore reached only if
// the INI step runs after the mode's rows have been written.
TEST(KcuImpliedAssignments, TheWholeExpansionOrsItsStepsAndEndsWithTheIniStep) {
    IMPLIED_PROJECT p(mode_line(33) + global_line("AUTO_REMOVE", "ON"));
    TK_MESSAGES messages;
    EXPECT_TRUE(kcu_process_implied_assignments(p.project.facade(), false));
    EXPECT_EQ(p.value_of(1178), "MAXIMUM EFFORT");
    EXPECT_EQ(cfg_get_value("apl_effort_multiplier"), "140");
    EXPECT_EQ(messages.count(16303), 1u);
    // A second run finds everything in place.
    messages.clear();
    // False for the whole means false for each step, as the results are combined with or. Running
    // the expansion again on a finished project must not report a change.
    EXPECT_FALSE(kcu_process_implied_assignments(p.project.facade(), false));
}

}  // namespace kcu_implied_settings_test
