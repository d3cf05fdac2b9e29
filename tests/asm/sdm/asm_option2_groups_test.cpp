/*
 * Checks the option data that the builder derives from settings: configuration scheme and pins,
 * clocks, power management, HPS options and required features. A test writes settings variables by
 * number, makes a builder for a part and family, runs build_option_data or the method of one
 * group, and compares records, messages and debug lines. Settings stay in the project until the
 * test ends, so a value set for one builder also holds for those that follow. The error counter is
 * shared between tests, and those that expect it to rise zero it first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asm_option2_fixture.h"
#include "asm_test_project.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "kcu_utility_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "sdm/asm_option2.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "testkit.h"

namespace asm_option2_groups_test {

using asm_option2_fixture::any_debug_contains;
using asm_option2_fixture::has_debug;
using asm_option2_fixture::var;

// Parts of the catalogue with the traits the option groups read.
constexpr int k_vt6 = 3;        // family 28, part trait none of 32's VID, device without 58, 60, 62
// The tests use this part where VID, the one-scheme device or the 166 MHz clock matters.
constexpr int k_vt8_sdm = 810;  // family 28, part trait 32; device traits 58, 60, 62
constexpr int k_plx5 = 811;     // family 28; device trait 62, built on VT5_BASE
// Used with family 48, whose HPS memory records have another form than those of family 28.
constexpr int k_bk1 = 812;      // family 48, part trait 32

class AsmOption2Groups : public asm_option2_fixture::ASM_OPTION2_TEST {
  protected:
    // Part and family are written to the one chip entry that every builder of the test receives.
    // Making a second builder therefore also changes the entry handed to the first, so finish with
    // one before making the next for another part.
    std::unique_ptr<ASM_OPTION2> make(int part = k_vt6, int family = 28) { return make_for(part, family); }
    // Appends the line to the settings file of the open project's first revision (a project of the test's
    // own is opened when none is).
    void write_ksf(const std::string& line) {
        ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
        if (!acf->is_project_open()) {
            // Both files are written before open_project, which is given their folder and the
            // project name p.
            write("acf/p.kpf", "PROJECT_REVISION = \"p\"\n");
            write("acf/p.ksf", "");
            ASSERT_EQ(acf->open_project((m_dir / "acf").string(), "p", ""), ACF_MANAGER::LEGAL);
            // Tells TearDown to close this project; without it the project would stay open for the
            // next test.
            m_opened_project = true;
        }
        std::vector<std::string> revisions;
        acf->get_list_of_revisions_for_project(&revisions);
        ASSERT_FALSE(revisions.empty());
        // The settings file lies beside the project file and is named after the revision, p.ksf
        // for the project opened above.
        const FIO_PATH ksf =
            FIO_PATH(FIO_PATH(acf->get_project_full_path()).directory()).joined(revisions[0] + ".ksf");
        // Append mode keeps the lines of earlier calls. The temporary stream closes at the end of
        // the statement, so the line is in the file before a builder looks for it.
        std::ofstream(ksf.fullpath(), std::ios::app) << line << "\n";
    }
    // Needs a filled pin mux, so call it only after build_option_data or init_sdm_pinmux; pins run
    // from 0 to 16.
    static std::string usage(const ASM_OPTION2& option, int pin) {
        return option.get_options().device().sdm().pinmux(pin).usage();
    }
    // Lists the functions in pin order, so that one comparison checks both the number of entries
    // and each entry.
    static std::vector<std::string> usages(const ASM_OPTION2& option) {
        std::vector<std::string> list;
        for (const auto& entry : option.get_options().device().sdm().pinmux())
            list.push_back(entry.usage());
        return list;
    }
    const PB::OPTIONS_POWER_MANAGEMENT& pm(const ASM_OPTION2& option) {
        return option.get_options().device().sdm().power_management();
    }
};

// ---- configuration scheme and SDM pin mux ----

TEST_F(AsmOption2Groups, PinAssignments) {
    struct CASE {
        const char* text;
        bool result;
        int pin;  // -1: nothing placed
        unsigned error;
        const char* message;
    };
    // The number is read from the digits at the end of the text. Pins run from 0 to 16, so 17 is
    // the first one refused, and a number too long for an int is clamped to 2147483647 before it
    // is reported. A text that does not end in a digit, such as SDM_IO1X, places nothing and gives
    // no message.
    const CASE cases[] = {
        {"SDM_IO16", true, 16, 0, nullptr},
        {"SDM_IO17", false, -1, 22207, "The configuration pin assignment CONF_DONE has invalid value 17."},
        {"SDM_IO1X", false, -1, 0, nullptr},
        {"SDM_IO12345678901234567890", false, -1, 22207,
         "The configuration pin assignment CONF_DONE has invalid value 2147483647."},
        {"", false, -1, 0, nullptr},
        // A text ending in a digit that names no SDM pin is the user's typo.
        {"PIN7", false, -1, 22207, "The configuration pin assignment CONF_DONE has invalid value 7."},
        {"sdm_io7", false, -1, 22207, "The configuration pin assignment CONF_DONE has invalid value 7."},
    };
    for (const CASE& c : cases) {
        set(727, c.text);
        auto option = make();
        TK_MESSAGES messages;
        // Cleared for each case, so the line with the pin count found below was written by this
        // case and not by an earlier one.
        msg_clear_debug_lines();
        PB::OPTIONS_SDM sdm;
        // Fills the 17 entries with NA first; assign_sdm_pin_from_setting then writes into one of
        // them.
        option->init_sdm_pinmux(&sdm);
        sdm_option_error_count = 0;
        EXPECT_EQ(option->assign_sdm_pin_from_setting(var(727), "CONF_DONE", &sdm), c.result) << c.text;
        EXPECT_TRUE(has_debug("The number of sdm pins retrieved are 17"));
        // With c.pin at -1 no index matches, so every pin has to read NA after a refused
        // assignment.
        for (int pin = 0; pin < 17; ++pin)
            EXPECT_EQ(sdm.pinmux(pin).usage(), pin == c.pin ? "CONF_DONE" : "NA") << c.text << " " << pin;
        EXPECT_EQ(messages.size(), c.error != 0 ? 1U : 0U) << c.text;
        EXPECT_EQ(sdm_option_error_count, c.error != 0 ? 1 : 0) << c.text;
        // The size is tested again because the EXPECT above lets the test go on, and reading the
        // first message needs one to be there.
        if (c.error != 0 && messages.size() == 1U) {
            EXPECT_EQ(messages.all()[0].id, c.error);
            EXPECT_EQ(messages.all()[0].text, c.message);
        }
    }
}

TEST_F(AsmOption2Groups, ConfDoneOnTheActiveSerialChipSelectConflicts) {
    set(727, "SDM_IO5");
    // The default scheme is active serial, which puts AS_nCSO0 on pin 5, the pin that CONF_DONE
    // asks for here.
    auto option = make();
    TK_MESSAGES messages;
    EXPECT_FALSE(option->build_option_data());
    ASSERT_EQ(messages.count(19989), 1U);
    EXPECT_EQ(messages.with_id(19989)[0].text,
              "SDM_IO 5 has conflicting assignments of CONF_DONE and AS_nCSO0");
    // The function of the scheme keeps the pin; the user's assignment is reported and dropped, and
    // the build returns false.
    EXPECT_EQ(usage(*option, 5), "AS_nCSO0");
    EXPECT_TRUE(has_debug("SDM IO 5  has conflicting values of \"CONF_DONE\" and \"AS_nCSO0\""));
}

TEST_F(AsmOption2Groups, AStoredPinMuxIsResetBeforeThePinsArePlaced) {
    auto option = make();
    PB::OPTIONS_SDM* sdm = option->mutable_options()->mutable_device()->mutable_sdm();
    for (int pin = 0; pin < 17; ++pin)
        sdm->add_pinmux()->set_usage("OLD");
    // Seventeen stored entries are overwritten in place and not added to, so the list keeps its
    // length.
    EXPECT_FALSE(option->init_sdm_pinmux(sdm));
    EXPECT_EQ(usages(*option), std::vector<std::string>(17, "NA"));
    // An eighteenth entry breaks the rule that the mux has exactly M_SMD_PINMUX entries, and
    // init_sdm_pinmux stops instead of trimming the list.
    sdm->add_pinmux()->set_usage("OLD");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(option->init_sdm_pinmux(sdm)), "sdm->pinmux_size() == M_SMD_PINMUX");
}

TEST_F(AsmOption2Groups, FixedPinsOfTheSchemes) {
    struct CASE {
        int part;
        int family;
        const char* scheme;  // "" leaves the default
        int configuration_scheme;
        std::vector<std::pair<int, std::string>> pins;
    };
    // The row with the empty scheme has to come first: it sets nothing, and the scheme of any
    // other row stays in the project for the rows after it. AS_RESET on pin 15 appears for the
    // part with device trait 62. With AVST x16 and x32, family 48 places AVSTx8_READY on pin 8,
    // while family 28 places nothing.
    const std::vector<CASE> cases = {
        {k_vt6, 28, "", 0, {{2, "AS_CLK"}, {4, "AS_DATA0"}, {5, "AS_nCSO0"}}},
        {k_plx5,
         28,
         "ACTIVE SERIAL X4",
         0,
         {{2, "AS_CLK"}, {4, "AS_DATA0"}, {5, "AS_nCSO0"}, {15, "AS_RESET"}}},
        {k_plx5,
         28,
         "ACTIVE SERIAL X4 MULTI",
         5,
         {{1, "AS_DATA1"},
          {2, "AS_CLK"},
          {3, "AS_DATA2"},
          {4, "AS_DATA0"},
          {5, "AS_nCSO0"},
          {6, "AS_DATA3"},
          {7, "AS_nCSO2"},
          {8, "AS_nCSO3"},
          {9, "AS_nCSO1"},
          {15, "AS_RESET"}}},
        {k_vt6, 28, "AVST X16", 3, {}},
        {k_vt6, 28, "AVST X32", 4, {}},
        {k_vt6, 48, "AVST X32", 4, {{8, "AVSTx8_READY"}}},
        {k_vt6, 48, "AVST X16", 3, {{8, "AVSTx8_READY"}}},
    };
    for (const CASE& c : cases) {
        if (*c.scheme != '\0')
            set(725, c.scheme);
        auto option = make(c.part, c.family);
        // The return value is left out on purpose of the check; only the pins and the scheme
        // number are compared.
        option->build_option_data();
        // Starts from 17 times NA and overlays the listed pins, so a function on a pin the row
        // does not list also fails the comparison.
        std::vector<std::string> expected(17, "NA");
        for (const auto& [pin, function] : c.pins)
            expected[pin] = function;
        EXPECT_EQ(usages(*option), expected) << c.part << " " << c.scheme << " " << c.family;
        EXPECT_EQ(option->get_options().device().configuration_scheme(), c.configuration_scheme) << c.scheme;
    }
}

TEST_F(AsmOption2Groups, AOneSchemeDeviceWithoutAnAssignmentTakesAvstX8) {
    auto option = make(k_vt8_sdm);
    TK_MESSAGES messages;
    // With no assignment the fallback scheme decides the pins too, here 14 and 8. The next test
    // shows the other case, where an assigned scheme keeps its pins although the scheme field is
    // replaced.
    option->build_option_data();
    ASSERT_EQ(messages.count(22302), 1U);
    EXPECT_EQ(messages.with_id(22302)[0].text,
              "The configuration scheme is not set, it will be set to Avalon Streaming x8 for this device. ");
    EXPECT_EQ(option->get_options().device().configuration_scheme(), PB::SCHEME_AVST_X8);
    EXPECT_EQ(usage(*option, 14), "AVSTx8_CLK");
    EXPECT_EQ(usage(*option, 8), "AVSTx8_READY");
}

TEST_F(AsmOption2Groups, AOneSchemeDeviceWithAnotherAssignedSchemeIsReportedAndBuilds) {
    set(725, "ACTIVE SERIAL X4");
    // The value goes into the project and also into the revision's settings file, where
    // is_assignment_in_settings_files finds it.
    write_ksf("set_global_assignment -name LUMETRAV_CONFIGURATION_SCHEME \"ACTIVE SERIAL X4\"");
    // The VID warnings of the part are not what this looks at.
    TK_INI_SCOPE ini{{"force_vid_off", "on"}};
    auto option = make(k_vt8_sdm);
    TK_MESSAGES messages;
    // An unsupported scheme is reported but does not fail the build; the scheme field is written
    // as AVST x8 all the same.
    EXPECT_TRUE(option->build_option_data());
    ASSERT_EQ(messages.count(22258), 1U);
    EXPECT_EQ(messages.with_id(22258)[0].text,
              "The configuration scheme Active Serial x4 is not supported for this device .");
    EXPECT_EQ(option->get_options().device().configuration_scheme(), PB::SCHEME_AVST_X8);
    // The pins of the assigned scheme, with trait 62's reset pin.
    EXPECT_EQ(usage(*option, 5), "AS_nCSO0");
    EXPECT_EQ(usage(*option, 15), "AS_RESET");
}

TEST_F(AsmOption2Groups, ARefusedSettingsLockSkipsTheRevisionAndReleasesNothing) {
    write_ksf("set_global_assignment -name LUMETRAV_CONFIGURATION_SCHEME \"AVST X8\"");
    auto option = make(k_vt8_sdm);
    EXPECT_TRUE(option->is_assignment_in_settings_files("LUMETRAV_CONFIGURATION_SCHEME"));
    EXPECT_FALSE(option->is_assignment_in_settings_files("USE_CONF_DONE"));  // category 0
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    // The test takes the lock itself before refusal is switched on. That way the check below can
    // tell whether a refused call releases a lock it never obtained.
    ASSERT_TRUE(acf->write_lock(true));
    acf->set_write_lock_refused(true);
    // The same name was found a few lines above. With the lock refused the revision is not
    // searched, so the answer turns to false.
    EXPECT_FALSE(option->is_assignment_in_settings_files("LUMETRAV_CONFIGURATION_SCHEME"));
    EXPECT_TRUE(acf->is_write_locked());
    // Refusal ends before the test gives back its own lock.
    acf->set_write_lock_refused(false);
    acf->write_unlock(true);
}

TEST_F(AsmOption2Groups, ActiveSerialClocks) {
    // The numbers do not follow the frequencies: 299 and 309 both mean 25 MHz, and 310 starts
    // again at 38 MHz. The last row lies just outside both ends, 298 below and 314 above, and
    // yields 0.
    const std::pair<int, uint32_t> table[] = {
        {299, 25000000},  {309, 25000000},  {300, 50000000},  {301, 71500000},  {302, 80000000},
        {303, 100000000}, {304, 108000000}, {305, 125000000}, {306, 133000000}, {307, 166000000},
        {308, 166600000}, {310, 38000000},  {311, 58000000},  {312, 77000000},  {313, 115000000},
        {298, 0},         {314, 0},
    };
    for (const auto& [setting, hz] : table)
        EXPECT_EQ(asm_active_serial_clock_hz_of(setting), hz) << setting;
}

// The settings texts of the active serial clock name the frequency the option data writes for them (those
// of the initialization clock: DeviceFieldsFromTheSettings).
TEST_F(AsmOption2Groups, EachClockTextNamesTheFrequencyWritten) {
    // Goes from the settings text through variable 1101 to hertz, where the table before starts at
    // the numeric value. A text tied to the wrong value would pass there and fail here.
    const std::pair<const char*, uint32_t> active_serial[] = {
        {"FREQ_25MHZ", 25000000},     {"FREQ_50MHZ", 50000000},   {"FREQ_71_5MHZ", 71500000},
        {"FREQ_80MHZ", 80000000},     {"FREQ_100MHZ", 100000000}, {"FREQ_108MHZ", 108000000},
        {"FREQ_125MHZ", 125000000},   {"FREQ_133MHZ", 133000000}, {"FREQ_166MHZ", 166000000},
        {"FREQ_166_6MHZ", 166600000}, {"FREQ_38MHZ", 38000000},   {"FREQ_58MHZ", 58000000},
        {"FREQ_77MHZ", 77000000},     {"FREQ_115MHZ", 115000000}};
    for (const auto& [text, hz] : active_serial) {
        set(1101, text);
        // This part has device trait 58; with k_vt6 on family 28 the FREQ_166MHZ row would come
        // back as 0.
        EXPECT_EQ(make(k_vt8_sdm, 28)->get_active_serial_clock_hz(), hz) << text;
    }
}

TEST_F(AsmOption2Groups, The166MhzClockNeedsDeviceTrait58OnFamily28) {
    set(1101, "FREQ_166MHZ");  // value 307
    TK_MESSAGES messages;
    EXPECT_EQ(make(k_vt6, 28)->get_active_serial_clock_hz(), 0U);
    ASSERT_EQ(messages.count(22288), 1U);
    EXPECT_EQ(messages.with_id(22288)[0].text,
              "The clock source AS_FREQ_166MHZ is not supported for this device .");
    // Emptied so that the size check after the next two calls proves that neither supported
    // combination gives a message.
    messages.clear();
    EXPECT_EQ(make(k_vt8_sdm, 28)->get_active_serial_clock_hz(), 166000000U);
    // Family 48 accepts the clock without trait 58, on the same part that was refused on family
    // 28.
    EXPECT_EQ(make(k_vt6, 48)->get_active_serial_clock_hz(), 166000000U);
    EXPECT_EQ(messages.size(), 0U);
    EXPECT_EQ(make(k_vt6, 28)->get_active_serial_clock_hz(), 0U);
    // The refused clock gives 0 Hz and a message, but it is not counted as an option error, even
    // after two refusals.
    EXPECT_EQ(sdm_option_error_count, 0);
}

TEST_F(AsmOption2Groups, DeviceFieldsFromTheSettings) {
    set(1431, "ON");
    {
        // The switch wins over setting 1431, which is ON. The field is then left unset rather than
        // written as false, hence the check with has_. The switch ends with this block, so the
        // last builder of the test writes the field again.
        TK_INI_SCOPE ini{{"run_config_cpu_from_int_osc", "off"}};
        auto without = make();
        without->build_option_data();
        EXPECT_FALSE(without->get_options().device().has_run_config_cpu_from_int_osc());
    }
    // The internal oscillator is written as 0 Hz, since the field gives the frequency of an
    // outside clock only.
    const std::pair<const char*, uint32_t> clocks[] = {{"OSC_CLK_1_25MHZ", 25000000},
                                                       {"OSC_CLK_1_100MHZ", 100000000},
                                                       {"OSC_CLK_1_125MHZ", 125000000},
                                                       {"INTERNAL OSCILLATOR", 0}};
    for (const auto& [text, hz] : clocks) {
        set(769, text);
        auto option = make();
        option->build_option_data();
        EXPECT_EQ(option->get_options().device().device_init_clock_hz(), hz) << text;
    }
    // The code is read as hexadecimal with or without 0x, so 1F is 16 + 15 = 31, and an empty text
    // gives 0. The nine digits of 123456789 need more than 32 bits and are clamped to 4294967295.
    const std::pair<const char*, uint32_t> codes[] = {
        {"0x1f", 31}, {"1F", 31}, {"", 0}, {"123456789", 4294967295U}};
    for (const auto& [text, code] : codes) {
        set(1313, text);
        auto option = make();
        option->build_option_data();
        EXPECT_EQ(option->get_options().device().jtag_user_code(), code) << text;
    }
    set(337, "ON");
    set(409, "ON");
    set(1431, "ON");
    auto option = make();
    option->build_option_data();
    const PB::OPTIONS_DEVICE& device = option->get_options().device();
    EXPECT_TRUE(device.asic_prototyping());
    EXPECT_TRUE(device.enable_no_vepi_initialization_flow());
    EXPECT_TRUE(device.run_config_cpu_from_int_osc());
    EXPECT_FALSE(device.test_burnin_mode());
}

TEST_F(AsmOption2Groups, PowerManagementPinsOnlyOnPartsWithTrait32) {
    set(728, "SDM_IO0");
    set(729, "SDM_IO1");
    // Pins 0 and 1 are assigned, yet this part lacks trait 32, so the assignments are ignored and
    // pin 0 stays NA.
    auto plain = make(k_vt6);
    plain->build_option_data();
    EXPECT_EQ(usage(*plain, 0), "NA");
    // Made before the scheme and the new SDA pin are set, and still builds with them: settings are
    // read when build_option_data runs, not when the builder is made.
    auto vid = make(k_vt8_sdm);
    set(725, "AVST X8");
    write_ksf("set_global_assignment -name LUMETRAV_CONFIGURATION_SCHEME \"AVST X8\"");
    set(729, "SDM_IO12");
    vid->build_option_data();
    EXPECT_EQ(usage(*vid, 0), "PWRMGT_SCL");
    EXPECT_EQ(usage(*vid, 12), "PWRMGT_SDA");
}

// ---- power management ----

TEST_F(AsmOption2Groups, AVidPartWithoutSettingsInMasterModeIsWarnedOnce) {
    auto option = make(k_vt8_sdm);
    // A record of its own is enough here, because set_power_management_options writes to the one
    // it is given and needs no pin mux filled beforehand.
    PB::OPTIONS_SDM sdm;
    TK_MESSAGES messages;
    // Missing settings only switch VID off; the call still succeeds.
    EXPECT_TRUE(option->set_power_management_options(&sdm));
    ASSERT_EQ(messages.count(19238), 1U);
    std::vector<std::string> subs;
    // Holds the record by value, so the loop over its sub-messages does not depend on a temporary.
    const MSG_RECORD warning = messages.with_id(19238)[0];
    for (const MSG_RECORD& sub : warning.subs)
        subs.push_back(sub.text);
    // All gaps are gathered under one warning, in a fixed order: the pins first, then the address.
    EXPECT_EQ(subs, (std::vector<std::string>{"Missing required setting \"SDM PWRMGT SCL output\"",
                                              "Missing required setting \"SDM PWRMGT SDA output\"",
                                              "Missing required setting \"PMBus device 0 slave address\""}));
    EXPECT_FALSE(sdm.power_management().vid_enable());
    // INCOMPLETE marks a part that has VID but lacks settings; a part without VID gets OFF
    // instead.
    EXPECT_EQ(sdm.power_management().vid_mode(), PB::VID_MODE_INCOMPLETE);
    EXPECT_TRUE(has_debug("SDM_OPTION: VID disable because missing SDM PWRMGT SCL output"));
    // Eight address entries are written even though no address was set.
    EXPECT_EQ(sdm.power_management().slave_address_size(), 8);
}

TEST_F(AsmOption2Groups, AVidPartInSlaveModeMissesTheAlertPinUnlessForcedOff) {
    set(726, "PMBUS SLAVE");
    // Each pass has its own switch scope and builder, so the value of the first pass does not
    // reach the second.
    for (const bool alert_off : {false, true}) {
        TK_INI_SCOPE ini{{"force_pwrmgt_alert_pin_off", alert_off ? "on" : "off"}};
        auto option = make(k_vt8_sdm);
        PB::OPTIONS_SDM sdm;
        TK_MESSAGES messages;
        option->set_power_management_options(&sdm);
        ASSERT_EQ(messages.count(19238), 1U);
        std::vector<std::string> subs;
        const MSG_RECORD warning = messages.with_id(19238)[0];
        for (const MSG_RECORD& sub : warning.subs)
            subs.push_back(sub.text);
        // Built in the order of the warning: the alert pin stands between the SDA pin and the
        // address. Slave mode asks for the device's own address where master mode asks for that of
        // PMBus device 0.
        std::vector<std::string> expected = {"Missing required setting \"SDM PWRMGT SCL output\"",
                                             "Missing required setting \"SDM PWRMGT SDA output\""};
        if (!alert_off)
            expected.push_back("Missing required setting \"SDM PWRMGT Alert output\"");
        expected.push_back("Missing required setting \"Device address in PMBus slave mode\"");
        EXPECT_EQ(subs, expected);
        EXPECT_EQ(sdm.power_management().mode(), PB::PMBUS_SLAVE);
    }
}

TEST_F(AsmOption2Groups, ANonVidPartHasNoVidAndNoWarning) {
    auto option = make(k_vt6);
    PB::OPTIONS_SDM sdm;
    TK_MESSAGES messages;
    option->set_power_management_options(&sdm);
    EXPECT_FALSE(sdm.power_management().vid_enable());
    EXPECT_EQ(sdm.power_management().vid_mode(), PB::VID_MODE_OFF);
    EXPECT_EQ(messages.size(), 0U);
}

TEST_F(AsmOption2Groups, PayloadMarginAndTableVersionWarnings) {
    set(1434, "300");
    set(1350, "12");
    set(1324, "2");
    auto option = make(k_vt6);
    PB::OPTIONS_SDM sdm;
    TK_MESSAGES messages;
    option->set_power_management_options(&sdm);
    ASSERT_EQ(messages.count(21836), 1U);
    EXPECT_EQ(messages.with_id(21836)[0].text, "PAGE command payload value 300 is out of range 0 - 255.");
    // 300 is clamped to 255, the top of the range. The clamp comes before the check of
    // page_command_enable, which is why the second debug line names 255 and not 300.
    EXPECT_EQ(sdm.power_management().page_command_payload(), 255U);
    EXPECT_TRUE(has_debug("SDM_OPTION: Warning: page_command_payload:300 is out of the range 0 - 255"));
    EXPECT_TRUE(has_debug(
        "SDM_OPTION: Warning: page_command_payload:255 will be ignored when page_command_enable is false"));
    ASSERT_EQ(messages.count(20961), 1U);
    // The margin of 12 draws warning 20961 but is stored unchanged, unlike the payload.
    EXPECT_EQ(sdm.power_management().vout_reading_err_margin(), 12U);
    ASSERT_EQ(messages.count(22185), 1U);
    EXPECT_EQ(messages.with_id(22185)[0].text,
              "The assignment PWRMGT_TABLE_VERSION should not be modified. Remove the assignment from the "
              "KSF file. ");
    // All three are warnings, so none of them counts as an option error.
    EXPECT_EQ(sdm_option_error_count, 0);
}

TEST_F(AsmOption2Groups, SlaveDeviceTypes) {
    // OTHER and RESERVED both give 0, so the number alone does not tell them apart; only RESERVED
    // also writes the debug line.
    const std::pair<const char*, int> table[] = {{"REGULATOR A", 3}, {"REGULATOR B", 6}, {"REGULATOR C", 7},
                                                 {"OTHER", 0},       {"REGULATOR D", 1}, {"NONE", 255},
                                                 {"RESERVED", 0}};
    for (const auto& [text, type] : table) {
        set(1329, text);
        msg_clear_debug_lines();
        EXPECT_EQ(make()->get_pwrmgt_slave_device_type(), type) << text;
        // Compared both ways: the line must appear for RESERVED and must be absent for the other
        // texts. That is why the debug lines are cleared in each pass.
        EXPECT_EQ(has_debug("DM_OPTION: Error: Unsupported PWRMGT_SLAVE_DEVICE_TYPE enum: 456"),
                  std::string(text) == "RESERVED");
    }
}

TEST_F(AsmOption2Groups, SlaveAddressesGoToTheSlotOfTheirNameOrAreAppended) {
    set(1331, "0x10");
    set(1333, "7fffffffff");
    auto option = make();
    PB::OPTIONS_POWER_MANAGEMENT pm;
    option->set_pwrmgt_slave_address(var(1331), &pm);
    EXPECT_TRUE(has_debug("PWRMGT_SLAVE_ADDRESS PWRMGT_SLAVE_DEVICE0_ADDRESS = 0x10 l= 16 slave_index = 0"));
    // Variable 1333 belongs to slot 2, but the list has one entry, so the address lands at index
    // 1. The value exceeds 31 bits and is clamped to 2147483647. Addresses therefore have to be
    // written in ascending slot order to end up in their own slots.
    option->set_pwrmgt_slave_address(var(1333), &pm);  // slot 2 past the end: appended
    ASSERT_EQ(pm.slave_address_size(), 2);
    EXPECT_EQ(pm.slave_address(1).slave_address(), 2147483647U);
    // Slot 1 now exists and holds the address of 1333, which is replaced. Variable 1332 is not
    // set, so its address reads as 0.
    option->set_pwrmgt_slave_address(var(1332), &pm);  // slot 1: overwritten
    ASSERT_EQ(pm.slave_address_size(), 2);
    EXPECT_EQ(pm.slave_address(1).slave_address(), 0U);
    // Slot 12 is far past the end, yet only one entry is added, at index 2; the gap is not filled.
    ASM_OPTION2::put_slave_address(12, 5, &pm);
    ASSERT_EQ(pm.slave_address_size(), 3);
    EXPECT_EQ(pm.slave_address(2).slave_address(), 5U);
}

TEST_F(AsmOption2Groups, ToIntReadsALeadingNumber) {
    // Leading blanks and a sign are accepted and reading stops at the first other character, so "
    // -7x" gives -7. Values beyond 32 bits are clamped at both ends. A text without a number gives
    // 0, the same as an empty one, so callers cannot tell it from a real 0.
    const std::pair<const char*, int32_t> table[] = {{"", 0},
                                                     {"12", 12},
                                                     {"  -7x", -7},
                                                     {"abc", 0},
                                                     {"99999999999", 2147483647},
                                                     {"-99999999999", INT32_MIN}};
    for (const auto& [text, number] : table)
        EXPECT_EQ(ASM_OPTION2::to_int(text), number) << text;
}

TEST_F(AsmOption2Groups, AnEmptyCoefficientDisablesVidInDirectMasterMode) {
    set(728, "SDM_IO0");
    set(729, "SDM_IO1");
    set(1331, "0x10");
    set(1339, "DIRECT FORMAT");
    // Both pins and the first address are set, so the coefficient m is the one thing still missing
    // and the warning has a single sub-message.
    auto option = make(k_vt8_sdm);
    PB::OPTIONS_SDM sdm;
    TK_MESSAGES messages;
    option->set_power_management_options(&sdm);
    // An unset m reads as 0, so the value alone does not show that it is missing; the warning
    // does.
    EXPECT_EQ(sdm.power_management().direct_format().m(), 0);
    EXPECT_FALSE(sdm.power_management().vid_enable());
    ASSERT_EQ(messages.count(19238), 1U);
    ASSERT_EQ(messages.with_id(19238)[0].subs.size(), 1U);
    EXPECT_EQ(messages.with_id(19238)[0].subs[0].text,
              "Missing required setting \"Direct format coefficient m\"");
    set(1340, "3");
    // The earlier settings still hold, so adding m = 3 completes the set and VID turns on.
    auto complete = make(k_vt8_sdm);
    PB::OPTIONS_SDM on;
    complete->set_power_management_options(&on);
    EXPECT_TRUE(on.power_management().vid_enable());
    EXPECT_EQ(on.power_management().vid_mode(), PB::VID_MODE_ON);
}

TEST_F(AsmOption2Groups, ForcingVidOffWinsOverForcingItOn) {
    TK_INI_SCOPE ini{{"force_vid_on", "on"}, {"force_vid_off", "on"}};
    auto option = make(k_vt8_sdm);
    PB::OPTIONS_SDM sdm;
    option->set_power_management_options(&sdm);
    EXPECT_FALSE(sdm.power_management().vid_enable());
    // The mode is OFF and not INCOMPLETE, although the required settings are missing here as well.
    EXPECT_EQ(sdm.power_management().vid_mode(), PB::VID_MODE_OFF);
}

// The key and code of the locked bypass switch, from the file beside the program.
std::pair<std::string, std::string> access_key_and_code() {
    // Lines with other prefixes are skipped, and the last line of each kind wins. A file that
    // cannot be opened yields two empty strings; the caller's length checks then stop the test.
    std::ifstream in(gen_get_module_path() + "asm_sdm_access.txt");
    std::string line, key, code;
    while (std::getline(in, line)) {
        if (line.rfind("key ", 0) == 0)
            key = line.substr(4);
        else if (line.rfind("code ", 0) == 0)
            code = line.substr(5);
    }
    return {key, code};
}

TEST_F(AsmOption2Groups, SevenMasterAddresses3FNeedTheUnlockedBypassSwitch) {
    const auto [key, code] = access_key_and_code();
    // Checked before use: the rest of the test needs a real key and code, and the search for them
    // at the end would match any text if they were empty.
    ASSERT_EQ(key.size(), 10U);
    ASSERT_EQ(code.size(), 10U);
    // These are the seven addresses of the rule. It applies only when all seven are 3F.
    for (int variable = 1331; variable <= 1337; ++variable)
        set(variable, "3F");
    TK_MESSAGES messages;
    {
        // Without the switch the addresses are the user's error.
        auto option = make();
        PB::OPTIONS_SDM sdm;
        sdm_option_error_count = 0;
        option->set_power_management_options(&sdm);
        EXPECT_TRUE(
            has_debug("SDM_OPTION: A illegal VID use senario is entered without appropriate permission"));
        ASSERT_EQ(messages.count(20922), 1U);
        EXPECT_EQ(messages.with_id(20922)[0].text,
                  "The value 3F of the seven PMBus slave addresses in master mode is not valid.");
        // Counted as an option error, while the misuse of the switch below is an internal error.
        EXPECT_EQ(sdm_option_error_count, 1);
        EXPECT_FALSE(sdm.power_management().vid_enable());
        messages.clear();
    }
    // Stays in force to the end of the test; the key and code are added to this same scope later
    // on.
    TK_INI_SCOPE ini{{"bypass_vid_when_pmbus_mode_master_all_slave_address_3f", "on"}};
    {
        // The switch is on but no key is set, so the call stops before it looks the other way on
        // the addresses.
        auto option = make();
        PB::OPTIONS_SDM sdm;
        EXPECT_EQ(
            TK_INTERNAL_ERROR_OF(option->set_power_management_options(&sdm)),
            "INI variable bypass_vid_when_pmbus_mode_master_all_slave_address_3f is used without permisson");
        // A code with one character too many gives the same text as no code at all, so the message
        // does not reveal which part was wrong.
        ini.set(key, code + "x");
        EXPECT_EQ(
            TK_INTERNAL_ERROR_OF(option->set_power_management_options(&sdm)),
            "INI variable bypass_vid_when_pmbus_mode_master_all_slave_address_3f is used without permisson");
    }
    ini.set(key, code);
    {
        // With the right code the seven addresses are accepted and VID stays on, where the first
        // pass turned it off.
        auto option = make();
        PB::OPTIONS_SDM sdm;
        option->set_power_management_options(&sdm);
        EXPECT_TRUE(sdm.power_management().vid_enable());
        EXPECT_EQ(sdm.power_management().vid_mode(), PB::VID_MODE_ON);
    }
    set(1337, "3E");
    {
        // The last address is now 3E, so the seven are no longer all 3F. The switch does not fit
        // the settings, and even the right code ends in an internal error.
        auto option = make();
        PB::OPTIONS_SDM sdm;
        EXPECT_EQ(
            TK_INTERNAL_ERROR_OF(option->set_power_management_options(&sdm)),
            "SDM_OPTION: INI:bypass_vid_when_pmbus_mode_master_all_slave_address_3f is used in incorrect "
            "scenario");
    }
    // Neither the key nor the code shows anywhere.
    EXPECT_FALSE(any_debug_contains(code));
    // The test does not clear the debug lines itself, so the search covers all the passes above,
    // including the one with the wrong code.
    EXPECT_FALSE(any_debug_contains(key));
    for (const MSG_RECORD& record : messages.all()) {
        EXPECT_EQ(record.text.find(code), std::string::npos);
        EXPECT_EQ(record.text.find(key), std::string::npos);
    }
}

// ---- HPS options and required features ----

TEST_F(AsmOption2Groups, WithoutHpsTextsTheHpsRecordIsOff) {
    auto option = make();
    option->build_option_data();
    const PB::OPTIONS_HPS& hps = option->get_options().device().hps();
    EXPECT_FALSE(hps.hps_present());
    EXPECT_EQ(hps.hps_ddr_mode(), 0);
    EXPECT_EQ(hps.hps_ddr_data_rate(), 0);
    EXPECT_FALSE(hps.hps_ddr_present());
    // Cold is the watchdog action when no text names one.
    EXPECT_EQ(hps.hps_wachdog_expiration(), PB::WATCHDOG_COLD);
    EXPECT_TRUE(option->get_hps_sdm_ddr_records().empty());
    // This entry leads the list even when no feature was asked for, with id 0.
    EXPECT_EQ(option->get_options().features(0).name(), "SOF FEATURE TRACKING");
    EXPECT_EQ(option->get_options().features(0).id(), 0U);
}

TEST_F(AsmOption2Groups, EmifTexts) {
    struct CASE {
        const char* text;
        int mode;
        int rate;
        const char* debug;
    };
    // Width and ECC together make up the mode: x32 with ECC gives 8. ECC without a MODE word gives
    // 0, and so does an unknown width, which also leaves a debug line.
    const CASE cases[] = {
        {"MODE x32 ECC on RATE 1", 8, 1, nullptr},
        {"ECC on", 0, 0, nullptr},
        {"MODE x128", 0, 0, "HPS_OPTION: Warning - Unexpected DDR width found from EMIF: x128"},
    };
    for (const CASE& c : cases) {
        set(181, c.text);
        msg_clear_debug_lines();
        const auto [mode, rate] = make()->get_hps_emif_mode();
        EXPECT_EQ(mode, c.mode) << c.text;
        EXPECT_EQ(rate, c.rate) << c.text;
        if (c.debug != nullptr) {
            EXPECT_TRUE(has_debug(c.debug)) << c.text;
        }
    }
}

TEST_F(AsmOption2Groups, TheWatchdogWordOfTheHpsText) {
    set(180, "SDM WACH C_RSU");
    auto option = make();
    option->set_hps_options();
    // The word after WACH selects the action, here C_RSU for cold with RSU. The text also marks
    // the HPS as present.
    EXPECT_EQ(option->get_options().device().hps().hps_wachdog_expiration(), PB::WATCHDOG_COLD_WITH_RSU);
    EXPECT_TRUE(option->get_options().device().hps().hps_present());
    set(180, "SDM WACH HOT");
    TK_MESSAGES messages;
    sdm_option_error_count = 0;
    // HOT is not an accepted word, so it is reported and counted as an option error.
    make()->set_hps_options();
    ASSERT_EQ(messages.count(20922), 1U);
    EXPECT_EQ(messages.with_id(20922)[0].text, "The value HOT of HPS option WACH is not valid.");
    EXPECT_EQ(sdm_option_error_count, 1);
    EXPECT_TRUE(has_debug("Illegal HPS value for Option WACH"));
}

// Which pins the HPS debug port takes: each value its own mode.
TEST_F(AsmOption2Groups, TheHpsDebugPortModeOfEachSetting) {
    const std::pair<const char*, PB::OPTIONS_HPS_HPS_DAP> modes[] = {{"HPS PINS", PB::HPS_DAP_HPS_PINS},
                                                                     {"SDM PINS", PB::HPS_DAP_SDM_PINS},
                                                                     {"DISABLED", PB::HPS_DAP_DISABLED}};
    // No HPS text is set in this test, so the debug port mode does not depend on one.
    for (const auto& [text, mode] : modes) {
        set(1402, text);
        auto option = make();
        option->set_hps_options();
        EXPECT_EQ(option->get_options().device().hps().hps_dap_split_mode(), mode) << text;
    }
}

TEST_F(AsmOption2Groups, RequiredFeaturesFromTheGpioRecords) {
    struct CASE {
        std::vector<std::pair<bool, std::string>> gpio;
        std::string mailbox;
        std::vector<std::string> features;
    };
    // What follows the prefix is copied to mailbox_feature as it stands. The feature is added only
    // if abort is a whole entry between semicolons, which is why xabort is copied but adds
    // nothing. A record that is not enabled is ignored, even with a known text.
    const std::vector<CASE> cases = {
        {{{true, "mailbox feature: reset;abort;"}},
         "reset;abort;",
         {"SOF FEATURE TRACKING", "MailBox Abort"}},
        {{{true, "mailbox feature: xabort;"}}, "xabort;", {"SOF FEATURE TRACKING"}},
        {{{true, "mailbox feature: "}}, "", {"SOF FEATURE TRACKING"}},
        {{{true, "USER_RESET_RELEASE"}}, "", {"SOF FEATURE TRACKING", "User Reset Release"}},
        {{{false, "USER_RESET_RELEASE"}}, "", {"SOF FEATURE TRACKING"}},
    };
    for (const CASE& c : cases) {
        auto option = make();
        // Points into the builder's own options, so the GPIO records and the feature list read
        // below belong to the same object.
        PB::OPTIONS_SDM* sdm = option->mutable_options()->mutable_device()->mutable_sdm();
        for (const auto& [enabled, text] : c.gpio) {
            PB::OPTIONS_GPIO* gpio = sdm->add_gpio();
            gpio->set_enabled(enabled);
            gpio->set_usage(text);
        }
        option->add_required_features(sdm);
        EXPECT_EQ(sdm->mailbox_feature(), c.mailbox);
        std::vector<std::string> names;
        for (const auto& feature : option->get_options().features())
            names.push_back(feature.name());
        EXPECT_EQ(names, c.features) << c.mailbox;
        // Agrees with the list above: true for the one case that adds MailBox Abort.
        EXPECT_EQ(option->has_mailbox_abort_feature(), c.mailbox == "reset;abort;");
    }
}

TEST_F(AsmOption2Groups, FeaturesInTheirOrder) {
    set(1436, "ON");
    set(1437, "ON");
    set(1349, "ON");
    set(1406, "3");
    // Brings in the Encryption entry by a switch; the settings above bring in others.
    TK_INI_SCOPE ini{{"asm_force_sof_encryption_feature", "on"}};
    auto option = make();
    option->build_option_data();
    std::vector<std::pair<uint32_t, std::string>> features;
    for (const auto& feature : option->get_options().features())
        features.emplace_back(feature.id(), feature.name());
    // Entries are ordered by id, and the ids have gaps (0, 2, 4, 5, 7, 8), so an id is not the
    // position in the list.
    EXPECT_EQ(features,
              (std::vector<std::pair<uint32_t, std::string>>{{0, "SOF FEATURE TRACKING"},
                                                             {2, "Encryption"},
                                                             {4, "Encryption Update"},
                                                             {5, "Power Management Page Command Payload"},
                                                             {7, "Use Alais Level One"},
                                                             {8, "Enable L10 Attestation Commands"}}));
    EXPECT_TRUE(has_debug("SDM_OPTION: add required_features"));
    EXPECT_TRUE(has_debug("   SDM_OPTION: added Encryption"));
}

TEST_F(AsmOption2Groups, APartitionsHpsTextLongerThanOneCharacterWinsOverTheFlatOne) {
    std::vector<HDB_NAMESPACE*> partitions;
    // Taken by reference, so the stored pointers refer to the databases of the design and not to
    // copies that end with the loop.
    for (KHD_PARTITION& partition : KHD_ROOT::get().get_design("")->get_partitions())
        partitions.push_back(&partition.get_hdb());
    ASSERT_FALSE(partitions.empty());
    // The last partition must not be the flat one, otherwise the texts written to it below would
    // replace the flat text instead of competing with it.
    ASSERT_NE(partitions.back(), &KHD_ROOT::get().get_design("")->get_flat().get_hdb());
    // Makes a new builder on each call, so every answer reflects the texts stored at that moment.
    auto text = [&] { return make()->get_hps_option_text(var(180)); };
    set(180, "X");
    EXPECT_EQ(text(), "X");  // the flat text, whatever its length
    EXPECT_TRUE(has_debug("ACID_HPS: HPS_ISW_DATA -> X "));
    ACF_SECTION_TYPE_ENUM type = ACF_SECTION_TYPE_INVALID;
    ASSERT_TRUE(hdb_set_assignment(partitions.back(), &type, var(180), "Y", ""));
    EXPECT_EQ(text(), "X");  // a one-character partition text is skipped
    // Nine characters are more than one, so the partition's text now wins over the flat X.
    ASSERT_TRUE(hdb_set_assignment_in_section(partitions.back(), ACF_SECTION_TYPE_FITTER_SETTINGS, var(180),
                                              "SDM DDR 1", "", ""));
    EXPECT_EQ(text(), "SDM DDR 1");
}

TEST_F(AsmOption2Groups, HpsMemoryRecordsOfTheBaseDevice) {
    set(180, "SDM DDR 1");
    set(181, "MODE x64");
    // VT6 ("vt6"): a 3 and, for x64, b 2.
    EXPECT_EQ(make(k_vt6, 28)->get_hps_sdm_ddr_records(),
              (std::vector<std::pair<int32_t, int32_t>>{{65539, -1}, {65538, -1}}));
    // PLX5_SDM is built on VT5_BASE: a 2, b 1.
    EXPECT_EQ(make(k_plx5, 28)->get_hps_sdm_ddr_records(),
              (std::vector<std::pair<int32_t, int32_t>>{{65538, -1}, {65537, -1}}));
    // The first number of a pair is 65536 plus a small number: 65541 is 65536 + 5 and 65540 is
    // 65536 + 4. The second is -1 on family 28.
    EXPECT_EQ(make(k_vt8_sdm, 28)->get_hps_sdm_ddr_records(),
              (std::vector<std::pair<int32_t, int32_t>>{{65541, -1}, {65540, -1}}));
    set(181, "MODE x32 ECC on");
    // Family 48 gives a single pair that starts with 0. With ECC on, x32 gives 2 here and x64
    // gives 3 below.
    EXPECT_EQ(make(k_bk1, 48)->get_hps_sdm_ddr_records(), (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
    set(181, "MODE x64 ECC on");
    EXPECT_EQ(make(k_bk1, 48)->get_hps_sdm_ddr_records(), (std::vector<std::pair<int32_t, int32_t>>{{0, 3}}));
    set(181, "MODE x16");
    // x16 keeps only the first record, 65536 + 2; the second one, seen above for x64, is dropped.
    EXPECT_EQ(make(k_plx5, 28)->get_hps_sdm_ddr_records(),
              (std::vector<std::pair<int32_t, int32_t>>{{65538, -1}}));
    set(180, "SDM DDR 0");
    // The memory text still says x16, but DDR 0 alone empties the list.
    EXPECT_TRUE(make(k_vt8_sdm, 28)->get_hps_sdm_ddr_records().empty());
    EXPECT_TRUE(make(k_vt6, 15)->get_hps_sdm_ddr_records().empty());
}

}  // namespace asm_option2_groups_test
