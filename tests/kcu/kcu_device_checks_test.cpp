/*
 * Checks how a project's family and device settings become the part held by the facade and the
 * chip entry, and what follows from that choice: family support, device database, unresolved
 * partitions and formal verification switches. Most tests open a project from settings text and
 * call one function, then compare both holders of the part with the messages posted. Environment
 * variables, ini values and the regression-test mode are state outside the project, so they are
 * set for a limited stretch and taken back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core_cfg_ini.h"
#include "core_tst.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "kcu_test_project.h"
#include "kcu_utility_sys.h"
#include "store_cdb_atom.h"
#include "testkit.h"

namespace kcu_device_checks_test {

using kcu_test_project::global_line;
using kcu_test_project::KCU_TEST_PROJECT;

constexpr auto k_family_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(380);
constexpr auto k_korvane = static_cast<DEV_FAMILY_ENUM>(28);
constexpr auto k_brae = static_cast<DEV_FAMILY_ENUM>(15);
// Just past the range 1 to 71 of families with a base family of their own; it is also what an
// unknown family leaves behind.
constexpr auto k_generic = static_cast<DEV_FAMILY_ENUM>(72);
constexpr auto k_korvane_auto_part = static_cast<DEV_PART_ENUM>(4);  // PLX7205M31C3S2QRT

// Sets KORVANE_UNKAR_MODE for its lifetime.
class UNKAR_MODE {
  public:
    UNKAR_MODE() { setenv("KORVANE_UNKAR_MODE", "1", 1); }
    // Removes the variable instead of restoring an earlier value, so two of these objects must not
    // overlap: the first to end would switch the mode off for the other.
    ~UNKAR_MODE() { unsetenv("KORVANE_UNKAR_MODE"); }
};

// Passes null for the four outputs, which set_first_device must accept. Tests that look at those
// outputs call it directly.
bool first_device(KCU_TEST_PROJECT& project, const char* test_key = nullptr) {
    return project.facade()->set_first_device(project.chip(), true, test_key, nullptr, nullptr, nullptr,
                                              nullptr);
}

// "auto" is recognised in any case and is replaced by part 4, which must show up alike in the
// facade, the chip entry and the device name. The info message names the default part.
TEST(KcuFirstDevice, AutoDeviceTakesTheFamilysDefaultPartAndSaysSoUnlessTheTestKeyIsQuiet) {
    for (const char* device : {"auto", "AUTO", "Auto"}) {
        KCU_TEST_PROJECT project(global_line("FAMILY", "Zedra Korvane"), device);
        TK_MESSAGES messages;
        ASSERT_TRUE(first_device(project)) << device;
        EXPECT_EQ(project.facade()->get_part_enum(), k_korvane_auto_part);
        EXPECT_EQ(project.chip()->get_part_enum(), k_korvane_auto_part);
        EXPECT_EQ(project.facade()->get_base_family_enum(), k_korvane);
        EXPECT_EQ(project.cap()->get_chip()->get_device()->get_name(), "PLX7205M31C3S2QRT");
        ASSERT_EQ(messages.count(20034), 1u) << device;
        EXPECT_EQ(messages.with_id(20034)[0].type, MSG_POST_TYPE_INFO);
        EXPECT_EQ(messages.with_id(20034)[0].text,
                  "Auto device selection is not supported for Zedra Korvane device family. The default "
                  "device, PLX7205M31C3S2QRT, is set.");
    }
    // A separate project with its own message list. The key silences only the message; the part is
    // chosen as before.
    KCU_TEST_PROJECT quiet(global_line("FAMILY", "Zedra Korvane"), "auto");
    TK_MESSAGES messages;
    ASSERT_TRUE(first_device(quiet, "UTST_NO_MSG"));
    EXPECT_EQ(quiet.facade()->get_part_enum(), k_korvane_auto_part);
    EXPECT_EQ(messages.count(20034), 0u);
}

// set_family sets both views; outside 1..71 the base family is the family itself. set_part of the
// generic part keeps the families; of a real part it takes the part's families. A chip entry with the
// generic part gives its external family.
TEST(KcuFacadeDevice, FamilyPartAndChipEntry) {
    KCU_TEST_PROJECT project("");
    KCU_FACADE_IMPL* facade = project.facade();
    // The order matters: the loop ends with k_brae, and the generic-part check below relies on
    // that family being in place.
    for (const DEV_FAMILY_ENUM family : {DEV_FAMILY_INVALID, k_generic, k_korvane, k_brae}) {
        facade->set_family(family);
        EXPECT_EQ(facade->get_internal_family(), family);
        EXPECT_EQ(facade->get_external_family_view()->get_external_family_enum(), family);
        EXPECT_EQ(facade->get_base_family_enum(), family);
    }
    facade->set_part(DEV_PART_GENERIC);
    EXPECT_EQ(facade->get_part_enum(), DEV_PART_GENERIC);
    EXPECT_EQ(facade->get_internal_family(), k_brae) << "the generic part keeps the families";
    // A real part replaces the k_brae family left from the loop with its own.
    facade->set_part(k_korvane_auto_part);
    EXPECT_EQ(facade->get_internal_family(), k_korvane);
    EXPECT_EQ(facade->get_base_family_enum(), k_korvane);

    project.chip()->set_part_enum(DEV_PART_GENERIC);
    // With the generic part there is no part to take a family from, so the external family set
    // here is the one that reaches the facade.
    project.chip()->get_external_family_view()->set_external_family_enum(k_brae);
    facade->set_device_from_chip_entry(project.chip());
    EXPECT_EQ(facade->get_part_enum(), DEV_PART_GENERIC);
    EXPECT_EQ(facade->get_internal_family(), k_brae);
    // The external family was last set to k_brae, so a k_korvane result can only come from the
    // part.
    project.chip()->set_part_enum(k_korvane_auto_part);
    facade->set_device_from_chip_entry(project.chip());
    EXPECT_EQ(facade->get_internal_family(), k_korvane) << "a real part's family wins";
}

// In regression-test mode a test key whose value is "ON" gets the applied part's listing traits.
TEST(KcuFacadeDevice, RegressionTestKeyTakesThePartsTraits) {
    // The expected text lists each trait followed by a blank, the last one included. A part
    // without traits turns the value into an empty string, which differs from leaving "ON" in
    // place.
    const std::pair<const char*, const char*> cases[] = {
        {"PLX7316M31E3S2QRZ", "NO_POF NOT_LISTED NO_PIN_OUT "},
        {"KVS_LC1_F256", "NOT_LISTED "},
        {"PLX7205M31C3S2QRT", ""}};
    for (const auto& [device, traits] : cases) {
        for (const bool regtest : {true, false}) {
            KCU_TEST_PROJECT project(global_line("FAMILY", "Zedra Korvane"), device);
            tst_set_regtest_mode(regtest);
            // Set again in each pass, because the call replaces the value when regression-test
            // mode is on.
            tst_set_value("General Section", "KCU_PART_TRAITS", "ON");
            ASSERT_TRUE(first_device(project, "KCU_PART_TRAITS")) << device;
            EXPECT_EQ(tst_get_value("General Section", "KCU_PART_TRAITS"), regtest ? traits : "ON")
                << device << (regtest ? " in" : " outside") << " regression-test mode";
            // The mode does not end with the project, so it is switched off for the tests that
            // follow.
            tst_set_regtest_mode(false);
        }
    }
}

// AUTO with a family that has no default part still succeeds. The family is taken over, both parts
// stay generic and nothing is posted.
TEST(KcuFirstDevice, FamilyWithoutAnAutomaticPartStaysGeneric) {
    KCU_TEST_PROJECT project(global_line("FAMILY", "Zedra Brae"), "AUTO");
    TK_MESSAGES messages;
    ASSERT_TRUE(first_device(project));
    EXPECT_EQ(project.facade()->get_part_enum(), DEV_PART_GENERIC);
    EXPECT_EQ(project.chip()->get_part_enum(), DEV_PART_GENERIC);
    EXPECT_EQ(project.facade()->get_base_family_enum(), k_brae);
    EXPECT_EQ(messages.size(), 0u);
}

// The setting says Pelorn but the part belongs to Korvane. The part wins: facade and chip both
// take family 28, a warning is posted, and the stored FAMILY text is rewritten so that settings
// and device agree again.
TEST(KcuFirstDevice, DeviceOfAnotherFamilyWinsAndRewritesTheFamilySetting) {
    KCU_TEST_PROJECT project(global_line("FAMILY", "Zedra Pelorn"), "PLX7316M31C2S2QRW");
    TK_MESSAGES messages;
    ASSERT_TRUE(first_device(project));
    EXPECT_EQ(project.facade()->get_part_enum(), static_cast<DEV_PART_ENUM>(7));
    EXPECT_EQ(project.facade()->get_base_family_enum(), k_korvane);
    EXPECT_EQ(project.chip()->get_base_family_enum(), k_korvane);
    EXPECT_EQ(project.chip()->get_internal_family_view()->get_internal_family_enum(), k_korvane);
    ASSERT_EQ(messages.count(20000), 1u);
    EXPECT_EQ(messages.with_id(20000)[0].type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(messages.with_id(20000)[0].text,
              "Overriding device family setting Zedra Pelorn -- part PLX7316M31C2S2QRW belongs to device "
              "family Zedra Korvane");
    EXPECT_EQ(project.value_of(k_family_variable), "Zedra Korvane");
}

TEST(KcuFirstDevice, UnknownFamilyOrUninstalledPartFails) {
    {
        KCU_TEST_PROJECT project(global_line("FAMILY", "Zedra Nowhere"), "AUTO");
        // Each flag starts with the opposite of what is expected, so the checks prove that the
        // call wrote both of them, the false one included.
        bool device_bad = true, family_bad = false;
        std::string device_text, family_text;
        EXPECT_FALSE(project.facade()->set_first_device(project.chip(), false, nullptr, &device_bad,
                                                        &family_bad, &device_text, &family_text));
        EXPECT_FALSE(device_bad);
        EXPECT_TRUE(family_bad);
        EXPECT_EQ(family_text, "Zedra Nowhere");
        // A failed lookup does not leave the families as they were: the facade and both views
        // checked on the chip now hold the generic family.
        EXPECT_EQ(project.facade()->get_base_family_enum(), k_generic);
        EXPECT_EQ(project.chip()->get_base_family_enum(), k_generic);
        EXPECT_EQ(project.chip()->get_external_family_view()->get_external_family_enum(), k_generic);
    }
    {
        // Part trait 16: not supported.
        KCU_TEST_PROJECT project(global_line("FAMILY", "Zedra Korvane"), "PLX7316M31E3S2QRU");
        bool device_bad = false;
        std::string device_text;
        // The family is fine here, so only the device outputs are requested; the other two may be
        // null.
        EXPECT_FALSE(project.facade()->set_first_device(project.chip(), false, nullptr, &device_bad, nullptr,
                                                        &device_text, nullptr));
        EXPECT_TRUE(device_bad);
        EXPECT_EQ(device_text, "PLX7316M31E3S2QRU");
    }
    {
        // Neither a part nor AUTO: the part stays, the call succeeds.
        KCU_TEST_PROJECT project(global_line("FAMILY", "Zedra Korvane"), "NOT_A_PART");
        // Part 3 is put in beforehand so that an unchanged part can be told from a newly chosen
        // one.
        project.facade()->set_part(static_cast<DEV_PART_ENUM>(3));
        EXPECT_TRUE(first_device(project));
        EXPECT_EQ(project.facade()->get_part_enum(), static_cast<DEV_PART_ENUM>(3));
    }
}

TEST(KcuFirstDevice, IniDeviceReplacesTheChipsDevice) {
    KCU_TEST_PROJECT project(global_line("FAMILY", "Zedra Korvane"), "AUTO");
    // The ini value is looked at before the chip's AUTO. Part 3 is therefore chosen outright, and
    // the message about the default device does not appear.
    TK_INI_SCOPE ini{{"kcu_set_device", "VT6_PART1"}};
    TK_MESSAGES messages;
    ASSERT_TRUE(first_device(project));
    EXPECT_EQ(project.facade()->get_part_enum(), static_cast<DEV_PART_ENUM>(3));
    EXPECT_EQ(messages.count(20034), 0u);
}

// Support is decided by the family and by whether the mode of UNKAR_MODE is on. Calyx fails with
// error 20004 without it and passes with warning 13177 with it. The mode does not rescue an
// unknown family, which gets the warning and then the error. Letter case in the family name makes
// no difference.
TEST(KcuFamilySupport, UnknownUnsupportedAndArchivedFamilies) {
    struct CASE {
        const char* family;
        bool unkar;
        bool result;
        std::vector<unsigned> ids;
    };
    const CASE cases[] = {
        {"Zedra Korvane", false, true, {}},       {"zedra korvane", true, true, {}},
        {"Zedra Nowhere", false, false, {20004}}, {"Zedra Nowhere", true, false, {13177, 20004}},
        {"Zedra Dune", false, false, {20004}},   // compiler support, not installed
        {"Zedra Calyx", false, false, {20004}},  // archived support only
        {"Zedra Calyx", true, true, {13177}},
    };
    for (const CASE& c : cases) {
        // Sets the mode only for rows that ask for it; the pointer goes out of scope at the end of
        // each pass, so the next row starts without it.
        std::unique_ptr<UNKAR_MODE> unkar(c.unkar ? new UNKAR_MODE : nullptr);
        TK_MESSAGES messages;
        msg_clear_debug_lines();
        EXPECT_EQ(kcu_check_family_support(c.family), c.result) << c.family << " " << c.unkar;
        std::vector<unsigned> ids;
        for (const MSG_RECORD& r : messages.all())
            ids.push_back(r.id);
        // Compares whole lists, so the order of the messages counts as well as their number.
        EXPECT_EQ(ids, c.ids) << c.family << " " << c.unkar;
        for (const MSG_RECORD& r : messages.all()) {
            EXPECT_EQ(r.type, r.id == 13177 ? MSG_POST_TYPE_WARNING : MSG_POST_TYPE_ERROR);
            // Every message must quote the family exactly as the caller spelled it.
            EXPECT_NE(r.text.find("\"" + std::string(c.family) + "\""), std::string::npos) << r.text;
        }
    }
    // Calyx already ran in the loop, so old lines are dropped to make sure the one found below
    // comes from this call.
    msg_clear_debug_lines();
    UNKAR_MODE unkar;
    ASSERT_TRUE(kcu_check_family_support("Zedra Calyx"));
    bool said = false;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        said = said || line.text == "Error: Zedra Calyx does not have compiler support.";
    // The family is accepted, yet a line beginning with "Error:" still goes to the debug output.
    EXPECT_TRUE(said);
}

// A netlist of black boxes: "a" and "b" stand for no netlist or an empty one; "c" for a netlist with
// an atom.
TEST(KcuBlackboxes, UnresolvedPartitionsPostOneErrorWithOneLinePerPartition) {
    // These netlists and the namespace are declared outside the inner block, so they outlive the
    // project and the boxes that point at them.
    std::unique_ptr<HDB_NAMESPACE> child_ns = HDB_NAMESPACE::create("c", "c");
    CDB_ATOM_NETLIST resolved;
    resolved.set_namespace(child_ns.get());
    // One node is enough to make this netlist count as resolved.
    resolved.add_node(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB));
    CDB_ATOM_NETLIST empty;
    {
        KCU_TEST_PROJECT project(global_line("FAMILY", "Zedra Korvane"));
        TK_MESSAGES messages;
        EXPECT_TRUE(kcu_check_blackbox_resolved(project.facade()));  // no netlist yet
        EXPECT_EQ(messages.size(), 0u);
        auto* top = new CDB_ATOM_NETLIST;
        top->set_namespace(project.cap());
        // From here on the chip entry holds the netlist; the test does not delete it.
        project.chip()->set_atom_netlist(top);
        std::vector<CDB_ATOM_BLACKBOX*> boxes;
        // The resolved box sits between the two unresolved ones, so the check must skip "c" and
        // carry on to "b" instead of stopping at the first good or bad box.
        for (const char* name : {"a", "c", "b"}) {
            auto* box =
                static_cast<CDB_ATOM_BLACKBOX*>(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX));
            top->add_node(box);
            box->set_instance_name(project.cap()->get_root()->create_child(name));
            boxes.push_back(box);
        }
        boxes[1]->set_child_netlist(&resolved);

        // Box "a" gets an empty netlist and "b" is left with none, so both ways of being
        // unresolved are covered.
        boxes[0]->set_child_netlist(&empty);
        EXPECT_FALSE(kcu_check_blackbox_resolved(project.facade()));
        ASSERT_EQ(messages.size(), 1u);
        const MSG_RECORD top_message = messages.all()[0];
        EXPECT_EQ(top_message.id, 20015u);
        EXPECT_EQ(top_message.type, MSG_POST_TYPE_ERROR);
        EXPECT_EQ(top_message.text, "Project contains unresolved partitions");
        // There is one error for the whole project, with a sub-message for "a" and one for "b" in
        // node order.
        ASSERT_EQ(top_message.subs.size(), 2u);
        EXPECT_EQ(top_message.subs[0].id, 20016u);
        EXPECT_EQ(top_message.subs[0].text, "Unresolved partition \"a\"");
        EXPECT_EQ(top_message.subs[1].text, "Unresolved partition \"b\"");
        // The child netlists are locals of this test, so the boxes let go of them before the
        // project is closed.
        for (CDB_ATOM_BLACKBOX* box : boxes)
            box->set_child_netlist(nullptr);
    }
}

// The return value tells whether a device was made: true for the first call and for the switch to
// another part, false when the current device already fits.
TEST(KcuRequireDdb, MakesTheChipsDeviceOnceAndSwitchesToTheTimingPartKeepingLoadedKinds) {
    KCU_TEST_PROJECT project(global_line("FAMILY", "Zedra Korvane"));
    project.chip()->set_base_family_enum(k_korvane);
    project.chip()->set_part_enum(static_cast<DEV_PART_ENUM>(4));
    // Starts with no current device, so the first call has to make one.
    DMGR_UTILITY::destroy_device();
    ASSERT_TRUE(kcu_require_ddb(project.facade(), false));
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->get_basic_info()->get_part_enum(), static_cast<DEV_PART_ENUM>(4));
    EXPECT_FALSE(kcu_require_ddb(project.facade(), false));
    EXPECT_FALSE(kcu_require_ddb(project.facade(), true));  // the timing part is the part
    // The same pointer proves that the two calls before did not rebuild the device.
    EXPECT_EQ(DMGR_UTILITY::get_current_device(), device);

    // Only the route data is loaded before the switch, so afterwards the new device can show that
    // it loads the same kinds and no more.
    ASSERT_TRUE(device->get_die_info()->get_dygr_die_info()->load_data(DEV_DIE_INFO_TYPE_ROUTE));
    // Until now no separate timing part was set, so asking for timing meant part 4. With part 5
    // set, the same request needs a different device.
    project.chip()->set_part_enum_for_timing(static_cast<DEV_PART_ENUM>(5));
    ASSERT_TRUE(kcu_require_ddb(project.facade(), true));
    // Read again because the switch put another device in place; the earlier pointer must not be
    // used any more.
    device = DMGR_UTILITY::get_current_device();
    EXPECT_EQ(device->get_basic_info()->get_part_enum(), static_cast<DEV_PART_ENUM>(5));
    const DYGR_DIE_INFO* die = device->get_die_info()->get_dygr_die_info();
    EXPECT_TRUE(die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    EXPECT_FALSE(die->is_loaded(DEV_DIE_INFO_TYPE_PLACE));

    // A family without the new device database makes none.
    DMGR_UTILITY::destroy_device();
    // Even with the current device gone, this family gets false and no device.
    project.chip()->set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(73));
    EXPECT_FALSE(kcu_require_ddb(project.facade(), false));
    EXPECT_EQ(DMGR_UTILITY::get_current_device(), nullptr);
}

TEST(KcuFormalVerification, TheToolOfTheToolSettingsSectionSwitchesOneOn) {
    KCU_TEST_PROJECT project("");
    HDB_NAMESPACE* cap = project.cap();
    // Asks all three functions afresh on each call, so a single comparison shows that no more than
    // one switch is on.
    auto switches = [cap] {
        return std::vector<bool>{kcu_conformal_formal_verification_is_on(cap),
                                 kcu_formality_formal_verification_is_on(cap),
                                 kcu_custom_formal_verification_is_on(cap)};
    };
    EXPECT_EQ(switches(), (std::vector<bool>{false, false, false}));  // no tool-settings section
    const auto tool_settings = static_cast<ACF_SECTION_TYPE_ENUM>(7);
    const auto formal_tool = static_cast<ACF_VARIABLE_TYPE_ENUM>(1050);
    // An unknown tool such as "Other" turns every switch off, including the one left on by the row
    // before.
    const struct {
        const char* tool;
        std::vector<bool> on;
    } cases[] = {{"Conformal", {true, false, false}},
                 {"Formality", {false, true, false}},
                 {"Custom", {false, false, true}},
                 {"Other", {false, false, false}}};
    for (const auto& c : cases) {
        // Every row writes to the same variable in the same section, so it replaces the tool of
        // the previous row.
        ASSERT_TRUE(hdb_set_assignment_in_section(cap, tool_settings, formal_tool, c.tool, "", ""));
        EXPECT_EQ(switches(), c.on) << c.tool;
    }
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_custom_formal_verification_is_on(nullptr)), "cap != nullptr");
}

TEST(KcuSubstateInternalError, TriggeredByTheSubstateNameInAnyCase) {
    // The ini value is "Place" and the call passes "place": the match ignores case, and the error
    // text repeats the caller's spelling.
    TK_INI_SCOPE ini{{"kexe_trigger_substate_ie", "Place"}};
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_trigger_substate_ie("place")),
              "Test Substate Internal Error before execute of place");
    // A substate that does not match returns normally, so the call needs no error check around it.
    kcu_trigger_substate_ie("route");
}

}  // namespace kcu_device_checks_test
