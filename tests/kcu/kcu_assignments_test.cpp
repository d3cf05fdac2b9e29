/*
 * Checks how assignments are split from text, cleaned, applied as implied settings and stored,
 * down to the refusal to write a settings file. Most tests build a small project from lines of
 * settings text, call one function, and then compare its return code with the stored value and the
 * messages posted. Cases in a table share one project where they are applied in turn, so the order
 * of rows can matter. Invalid input is expected to stop with an internal error whose text is the
 * failed condition.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kcu_test_project.h"
#include "kcu_utility_sys.h"
#include "testkit.h"

namespace kcu_assignments_test {

using kcu_test_project::global_line;
using kcu_test_project::KCU_TEST_PROJECT;

// Variables are addressed by number. The split test ties two of them to their names: FAMILY must
// come back as 380 and DEVICE as 698.
constexpr auto k_family = static_cast<ACF_VARIABLE_TYPE_ENUM>(380);
constexpr auto k_device = static_cast<ACF_VARIABLE_TYPE_ENUM>(698);
constexpr auto k_clock_frequency = static_cast<ACF_VARIABLE_TYPE_ENUM>(1170);
constexpr auto k_configuration_checks = static_cast<ACF_VARIABLE_TYPE_ENUM>(1171);
constexpr auto k_extended_reporting = static_cast<ACF_VARIABLE_TYPE_ENUM>(1120);
constexpr auto k_never_implied = static_cast<ACF_VARIABLE_TYPE_ENUM>(1048);  // trait 66
constexpr auto k_family_48_only = static_cast<ACF_VARIABLE_TYPE_ENUM>(1049);
constexpr auto k_unset = ACF_VARIABLE_TYPE_INVALID;

// The result is true only for a known name with a non-empty value, but the outputs are filled as
// soon as an equals sign is found. "DEVICE=a=b" gives "a=b", because later signs belong to the
// value, and "FAMILY=" fails yet still returns the variable and an empty value. Blanks around the
// value are kept.
TEST(KcuSplitAssignment, SplitsAtTheFirstEqualsSign) {
    struct CASE {
        const char* text;
        bool result;
        ACF_VARIABLE_TYPE_ENUM variable;  // k_unset: left as it was
        const char* value;                // null: left as it was
    };
    const CASE cases[] = {
        {"FAMILY=Zedra Korvane", true, k_family, "Zedra Korvane"},
        {"DEVICE=a=b", true, k_device, "a=b"},
        {"FAMILY= x ", true, k_family, " x "},
        {"FAMILY=", false, k_family, ""},
        {"=x", false, acf_user_name_to_variable_type(""), "x"},
        {"=", false, acf_user_name_to_variable_type(""), ""},
        {"FAMILY", false, k_unset, nullptr},
        {"", false, k_unset, nullptr},
    };
    for (const CASE& c : cases) {
        // Both outputs start with marker values, so a row without an equals sign can show that
        // neither was touched.
        ACF_VARIABLE_TYPE_ENUM variable = k_unset;
        std::string value = "untouched";
        EXPECT_EQ(kcu_split_acf_assignment(c.text, &variable, &value), c.result) << c.text;
        EXPECT_EQ(variable, c.variable) << c.text;
        EXPECT_EQ(value, c.value ? c.value : "untouched") << c.text;
    }
    // A null text is simply refused, and either output may be null when the caller wants only the
    // verdict.
    EXPECT_FALSE(kcu_split_acf_assignment(nullptr, nullptr, nullptr));
    EXPECT_TRUE(kcu_split_acf_assignment("FAMILY=x", nullptr, nullptr));
}

// Builds one settings line; ("a", "u_a", "top") gives "set_instance_assignment -name PARTITION a
// -to u_a -entity top". An empty entity drops the -entity part, and nothing is quoted, so the
// arguments must not contain blanks.
std::string partition_line(const std::string& value, const std::string& target, const std::string& entity) {
    std::string line = "set_instance_assignment -name PARTITION " + value + " -to " + target;
    if (!entity.empty())
        line += " -entity " + entity;
    return line + "\n";
}

TEST(KcuSanitisePartitionName, CleansTheNameAndCountsPastTakenNamesOfTheTopEntity) {
    // Names count as taken only when their assignment belongs to chip_top. The entries for "other"
    // and the one without an entity are there to be ignored.
    KCU_TEST_PROJECT project(
        global_line("TOP_LEVEL_ENTITY_NAME", "chip_top") + partition_line("pst_block", "u_a", "chip_top") +
        partition_line("pst_block_1", "u_b", "chip_top") + partition_line("pst_block_2", "u_c", "other") +
        partition_line("p__", "u_d", "") + partition_line("x_y", "u_e", "chip_top"));
    const ACF_MANAGER& manager = *ACF_MANAGER::get_acf_manager();
    struct CASE {
        std::string name;
        std::string result;
    };
    // A character that cannot start a name becomes "p" and other unsuitable ones become "_", so
    // "1st-block" turns into "pst_block" and "!!!" into "p__". Names are cut to 40 characters: 41
    // letters and a dash lose the last letter and the dash, while 39 letters and two dashes keep
    // one underscore. A taken name then gets the first free number from 1 on.
    const CASE cases[] = {
        {"1st-block", "pst_block_2"},  // pst_block and _1 taken; _2 only by another entity
        {"x.y", "x_y_1"},
        {"!!!", "p__"},  // taken only by an assignment without entity
        {"ok", "ok"},
        {std::string(41, 'a') + "-", std::string(40, 'a')},
        {std::string(39, 'b') + "--", std::string(39, 'b') + "_"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(kcu_sanitise_partition_name(manager, c.name), c.result) << c.name;
    // The lookup must not leave the manager read-locked.
    EXPECT_FALSE(manager.is_read_locked());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_sanitise_partition_name(manager, "")), "!name.empty()");
}

TEST(KcuSanitisePartitionName, WithoutATopEntitySettingTheRevisionIsTheTopEntity) {
    // The revision is "top", so "a" is taken by the top entity. "a_1" is used only without an
    // entity and by chip_top, so it is still free.
    KCU_TEST_PROJECT project(partition_line("a", "u_a", "top") + partition_line("a_1", "u_b", "") +
                             partition_line("a_1", "u_c", "chip_top"));
    EXPECT_EQ(kcu_sanitise_partition_name(*ACF_MANAGER::get_acf_manager(), "a"), "a_1");
}

// Builds a setting with the default status unless the caller asks for a forced one.
KCU_IMPLIED_SETTING row(ACF_VARIABLE_TYPE_ENUM variable, const char* value,
                        KCU_IMPLIED_SETTING_STATE status = KCU_IMPLIED_SETTING_DEFAULT_STATE) {
    KCU_IMPLIED_SETTING setting;
    setting.variable = variable;
    setting.value = value;
    setting.status = status;
    return setting;
}

TEST(KcuImpliedSetting, EqualValuesUserValuesAndForcedRows) {
    KCU_TEST_PROJECT project(
        global_line("FAMILY", "Zedra Korvane") + global_line("CONFIGURATION_CLOCK_FREQUENCY", "1.5") +
        global_line("ENABLE_CONFIGURATION_CHECKS", "ON") + global_line("EXTENDED_REPORTING", "OFF"));
    KCU_FACADE_IMPL* facade = project.facade();
    // The device is set before any implied setting is applied, with a test key that keeps the
    // default-device message quiet.
    ASSERT_TRUE(
        facade->set_first_device(project.chip(), false, "UTST_NO_MSG", nullptr, nullptr, nullptr, nullptr));
    struct CASE {
        KCU_IMPLIED_SETTING setting;
        int result;
        const char* value_after;
    };
    // The rows run in order on one project. Equal values leave the stored text alone: "1.50"
    // matches "1.5" as a number and "On" matches "ON" without regard to case, even for a forced
    // row. A differing default row yields to the user's OFF, and a forced one later replaces it.
    // Two variables stay empty even when forced, so a forced status does not override whether a
    // setting applies at all.
    const CASE cases[] = {
        {row(k_clock_frequency, "1.50"), KCU_SETTING_UNCHANGED, "1.5"},
        {row(k_clock_frequency, "1.50", KCU_IMPLIED_SETTING_FORCED_STATE), KCU_SETTING_UNCHANGED, "1.5"},
        {row(k_configuration_checks, "On"), KCU_SETTING_UNCHANGED, "ON"},
        {row(k_extended_reporting, "ON"), KCU_SETTING_USER_VALUE_KEPT, "OFF"},
        {row(k_never_implied, "ON", KCU_IMPLIED_SETTING_FORCED_STATE), KCU_SETTING_UNCHANGED, ""},
        {row(k_family_48_only, "HIGH", KCU_IMPLIED_SETTING_FORCED_STATE), KCU_SETTING_UNCHANGED, ""},
        {row(k_extended_reporting, "ON", KCU_IMPLIED_SETTING_FORCED_STATE), KCU_SETTING_APPLIED, "ON"},
        {row(k_clock_frequency, "2", KCU_IMPLIED_SETTING_FORCED_STATE), KCU_SETTING_APPLIED, "2"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(apply_implied_setting(facade, c.setting), c.result)
            << c.setting.variable << " " << c.setting.value;
        EXPECT_EQ(project.value_of(c.setting.variable), c.value_after) << c.setting.variable;
    }
    // The option written by the forced row carries flag 16.
    const HDB_OPTION* applied = HDB_OPTION::get_option(project.cap(), k_extended_reporting, false, 0);
    ASSERT_NE(applied, nullptr);
    EXPECT_TRUE(applied->get_assignment()->test_flag(16));

    // Only an assignment with flag 9 gives way to a default row.
    EXPECT_EQ(apply_implied_setting(facade, row(k_configuration_checks, "OFF")), KCU_SETTING_USER_VALUE_KEPT);
    // The same OFF row was refused just before; setting flag 9 is the only change, so it alone
    // makes the second attempt succeed.
    HDB_OPTION::get_option(project.cap(), k_configuration_checks, false, 0)->get_assignment()->set_flag(9);
    EXPECT_EQ(apply_implied_setting(facade, row(k_configuration_checks, "OFF")), KCU_SETTING_APPLIED);
    EXPECT_EQ(project.value_of(k_configuration_checks), "OFF");

    // Every status but the two valid ones stops, in the full 32 bits of the field.
    for (const uint32_t status : {2u, 3u, 255u, 256u, 0x80000000u}) {
        EXPECT_EQ(
            TK_INTERNAL_ERROR_OF(apply_implied_setting(
                facade, row(k_configuration_checks, "ON", static_cast<KCU_IMPLIED_SETTING_STATE>(status)))),
            "status != KCU_IMPLIED_SETTING_INVALID_STATE")
            << status;
        // The stored value is still OFF, so the status is checked before anything is written.
        EXPECT_EQ(project.value_of(k_configuration_checks), "OFF") << status;
    }
    // With a narrower field 256 would shrink to 0 and pass as a valid status.
    static_assert(sizeof(KCU_IMPLIED_SETTING_STATE) == 4);
}

TEST(KcuSetAssignment, DeviceAssignmentsSelectThePart) {
    {
        // A family without an automatic part: AUTO leaves the generic part.
        KCU_TEST_PROJECT project(global_line("FAMILY", "Zedra Brae"), "AUTO");
        // Collects messages only from here on, after the project has been opened.
        TK_MESSAGES messages;
        EXPECT_TRUE(kcu_set_assignment(project.facade(), k_device, "auto"));
        EXPECT_EQ(project.chip()->get_part_enum(), DEV_PART_GENERIC);
        EXPECT_EQ(project.facade()->get_part_enum(), DEV_PART_GENERIC);
        EXPECT_EQ(messages.size(), 0u);
    }
    {
        KCU_TEST_PROJECT project(global_line("FAMILY", "Zedra Korvane"), "PLX7205M31C2S2QRT");
        TK_MESSAGES messages;
        EXPECT_TRUE(kcu_set_assignment(project.facade(), k_device, "PLX7205M31C2S2QRT"));
        // The part number is read from the chip entry, so the assignment has to reach the chip and
        // not only the settings.
        EXPECT_EQ(project.chip()->get_part_enum(), static_cast<DEV_PART_ENUM>(5));
        EXPECT_EQ(messages.size(), 0u);

        // An illegal device returns false and posts one error, and the chip keeps part 5 from the
        // assignment before.
        EXPECT_FALSE(kcu_set_assignment(project.facade(), k_device, "PLX9999"));
        ASSERT_EQ(messages.count(20011), 1u);
        EXPECT_EQ(messages.with_id(20011)[0].type, MSG_POST_TYPE_ERROR);
        EXPECT_EQ(messages.with_id(20011)[0].text,
                  "Can't make assignment DEVICE -- device \"PLX9999\" is illegal");
        EXPECT_EQ(project.chip()->get_part_enum(), static_cast<DEV_PART_ENUM>(5));
    }
}

// A refused family returns false and posts an error, but the text is not rolled back, so the
// setting then reads "Zedra Nowhere". A valid family can still be assigned afterwards, while a
// null value stops with an internal error.
TEST(KcuSetAssignment, RefusedFamilyStaysStored) {
    KCU_TEST_PROJECT project(global_line("FAMILY", "Zedra Korvane"));
    TK_MESSAGES messages;
    EXPECT_FALSE(kcu_set_assignment(project.facade(), k_family, "Zedra Nowhere"));
    EXPECT_EQ(messages.count(20004), 1u);
    EXPECT_EQ(project.value_of(k_family), "Zedra Nowhere");
    EXPECT_TRUE(kcu_set_assignment(project.facade(), k_family, "Zedra Brae"));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_set_assignment(project.facade(), k_family, nullptr)),
              "value != nullptr");
}

TEST(KcuSettingsFileWrite, RefusedWithAWarningAndNothingWritten) {
    TK_MESSAGES messages;
    // True here means that the write was refused, and the warning is the only trace. The null
    // first argument shows that the refusal does not need it.
    EXPECT_TRUE(kcu_refuse_settings_file_write(nullptr, "/nowhere"));
    ASSERT_EQ(messages.count(17863), 1u);
    EXPECT_EQ(messages.with_id(17863)[0].type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_create_child_partition_set(nullptr, nullptr)),
              "kcu_create_child_partition_set is not provided");
}

}  // namespace kcu_assignments_test
