/*
 * Fills the options message of a chip from the design's settings and the chip database, and stores
 * it serialized in the chip's "OPTIONS" section. A build loads the stored message, drops the parts
 * it describes anew, runs the option steps one after another on the shared message, then saves and
 * checks it. The order of the steps matters, because later ones read what earlier ones wrote: the
 * scheme, the clock, the blacklisted sectors, the HPS mode. User mistakes are mostly posted and
 * counted in one global counter that turns the build's result false, while broken preconditions
 * raise internal errors or asserts.
 */
#include "sdm/asm_option2.h"

#include <google/protobuf/text_format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <limits>
#include <sstream>

#include "asm_assert.h"
#include "asm_util.h"
#include "cmp_kcu_facade.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "core_ksym.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "sdm/asm_option_texts.h"
#include "store_cdb_mgr.h"
#include "store_cut_dev.h"
#include "store_hdb.h"

// Shared by the class and the free functions here, so the key file reader can count errors without
// the builder object. A build sets it to 0 first and fails when it ends above 0. It is a plain
// int, so builds running at the same time would mix their counts.
int sdm_option_error_count = 0;

namespace {

// Settings are addressed by number throughout, and neither this cast nor the one below checks it:
// a mistyped number compiles and reads a different setting.
ACF_VARIABLE_TYPE_ENUM var(int number) {
    return static_cast<ACF_VARIABLE_TYPE_ENUM>(number);
}
ACF_ENUM_VALUE_ENUM value(int number) {
    return static_cast<ACF_ENUM_VALUE_ENUM>(number);
}

// Condition text shown by the assert and by the internal errors that test the same two part
// values; it is not evaluated, so it has to be kept in step with those tests by hand.
constexpr const char* k_part_is_real =
    "(dev_part_enum != DEV_PART_INVALID) && (dev_part_enum != DEV_PART_GENERIC)";
constexpr const char* k_dump_file = "asm_option_data_dump.txt";

// The transceiver tile steps' preconditions: a real part, the current device with its basic
// information, the chip's configuration-bit device.
void check_hssi_inputs(DEV_PART_ENUM dev_part_enum, const DBCM_CHIP* dbcm_chip) {
    // The chip pointer is dereferenced below without a test of its own; the constructor of the
    // inputs has already asserted it.
    ASM_ASSERT_TEXT(dev_part_enum != DEV_PART_INVALID && dev_part_enum != DEV_PART_GENERIC, k_part_is_real);
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    ASM_ASSERT(device != NULL);
    ASM_ASSERT(device->get_basic_info() != NULL);
    ASM_ASSERT(dbcm_chip->get_device() != NULL);
}
// The file beside the program that holds the access key and code of the locked VID bypass switch.
constexpr const char* k_access_file = "asm_sdm_access.txt";
// The internal errors raised for this switch spell the name out again inside their string
// literals, so a rename has to reach those texts too.
constexpr const char* k_vid_bypass = "bypass_vid_when_pmbus_mode_master_all_slave_address_3f";

// Asks has_design before fetching the design, and gives null when no design is loaded under the
// empty name. The inputs' constructor asserts the result, so a design must be present before a
// builder is made.
HDB_NAMESPACE* flat_cap_of_design() {
    KHD_ROOT& root = KHD_ROOT::get();
    return root.has_design("") ? &root.get_design("")->get_flat().get_hdb() : nullptr;
}

// The single option of the variable in the namespace, else in its fitter-settings section; null when neither
// has one.
template <int KIND>
const HDB_DERIVED_OPTION<KIND>* setting_option(HDB_NAMESPACE* flat, ACF_VARIABLE_TYPE_ENUM variable) {
    // The namespace wins over the fitter-settings section, which is searched only when the
    // namespace has no such option. KIND picks the option's value type: the getters below use 1
    // for booleans, 2 for strings, 3 for signed and 5 for unsigned integers, and 6 for
    // enumerations.
    if (const auto* option = HDB_DERIVED_OPTION<KIND>::get_single_option(flat, variable, true))
        return option;
    const HDB_SECTION* section = flat->find_section(ACF_SECTION_TYPE_FITTER_SETTINGS, "");
    return section != nullptr ? HDB_DERIVED_OPTION<KIND>::get_single_option(section, variable, true)
                              : nullptr;
}

// Pin functions taken from assignments, in the order they are applied; the first three only on parts with
// part trait 32.
struct PIN_FUNCTION {
    int variable;
    const char* function;
};
// The same three settings are read again when VID is decided, under the same part trait 32, so a
// change of number here must be made there as well.
constexpr PIN_FUNCTION k_pwrmgt_pins[] = {{728, "PWRMGT_SCL"}, {729, "PWRMGT_SDA"}, {730, "PWRMGT_ALERT"}};
// The order shows when two settings name one pin: with 727 and 731 both on pin 5, CONF_DONE takes
// it first, then INIT_DONE is reported as the conflict and replaces it.
constexpr PIN_FUNCTION k_pin_functions[] = {
    {727, "CONF_DONE"},
    {731, "INIT_DONE"},
    {732, "CVP_DONE"},
    {733, "SEU_ERROR"},
    {734, "nHPS_COLD_RESET"},
    {735, "nHPS_WARM_RESET"},
    {738, "CATTRIP"},
    {739, "nCATTRIP"},
    {746, "DATA_UNLOCK"},
    {743, "PCIE_CALIB_START"},
    {745, "LOADFACTORY"},
    {741, "TAMPERDETECTION"},
    {742, "TAMPERZEROIZATIONSTATUS"},
};

// Fixed pins of the configuration schemes.
struct FIXED_PIN {
    // An index into the pin mux list, not checked when it is assigned, so entries must stay below
    // M_SMD_PINMUX.
    int pin;
    const char* function;
};
// These three pins appear with the same functions in the longer list below. A scheme places one
// list or the other, since placing both would report conflicts on pins 2, 4 and 5.
constexpr FIXED_PIN k_as_x4_pins[] = {{2, "AS_CLK"}, {4, "AS_DATA0"}, {5, "AS_nCSO0"}};
constexpr FIXED_PIN k_as_x4_multi_pins[] = {{7, "AS_nCSO2"}, {8, "AS_nCSO3"}, {9, "AS_nCSO1"},
                                            {1, "AS_DATA1"}, {3, "AS_DATA2"}, {6, "AS_DATA3"},
                                            {2, "AS_CLK"},   {4, "AS_DATA0"}, {5, "AS_nCSO0"}};
// Pin 15 is free in both active serial lists, so this cannot clash with them. It is AVSTx8_DATA6
// in the x8 list, which is why it is placed for schemes 174 and 175 only.
constexpr FIXED_PIN k_as_reset_pin = {15, "AS_RESET"};
constexpr FIXED_PIN k_avst_x8_pins[] = {{1, "AVSTx8_DATA2"},  {2, "AVSTx8_DATA0"},  {3, "AVSTx8_DATA3"},
                                        {4, "AVSTx8_DATA1"},  {6, "AVSTx8_DATA4"},  {8, "AVSTx8_READY"},
                                        {10, "AVSTx8_DATA7"}, {11, "AVSTx8_VALID"}, {13, "AVSTx8_DATA5"},
                                        {14, "AVSTx8_CLK"},   {15, "AVSTx8_DATA6"}};
// The ready pin of the x8 list on its own, for the wider schemes 179 and 180 on one device family.
constexpr FIXED_PIN k_avst_ready_pin = {8, "AVSTx8_READY"};

// Active serial clock setting values and their frequencies.
struct CLOCK {
    int value;
    uint32_t hz;
};
// Values 299 and 309 both give 25 MHz. The value used when the setting is absent, 303, gives 100
// MHz. Rows need no particular order, as the search compares each value until one matches.
constexpr CLOCK k_active_serial_clocks[] = {
    {299, 25000000},  {309, 25000000},  {300, 50000000},  {301, 71500000},  {302, 80000000},
    {303, 100000000}, {304, 108000000}, {305, 125000000}, {306, 133000000}, {307, 166000000},
    {308, 166600000}, {310, 38000000},  {311, 58000000},  {312, 77000000},  {313, 115000000},
};

// Required features in the order they are appended.
struct FEATURE {
    uint32_t id;
    const char* name;
};
// Positions in the table below and in the array of wanted features, so both lists must keep the
// same order. A position is not the stored id: ENCRYPTION is position 1 but has id 2, and
// USER_RESET is position 4 with id 6.
enum FEATURE_INDEX {
    SOF_TRACKING,
    ENCRYPTION,
    ENCRYPTION_UPDATE,
    MAILBOX_ABORT,
    USER_RESET,
    PAGE_PAYLOAD,
    ALIAS,
    L10
};
// Ids and names go into the stored message exactly as written here, so correcting a spelling
// changes the saved bytes. has_mailbox_abort_feature searches for id 3 by number and must follow
// any change to that row.
constexpr FEATURE k_features[] = {
    {0, "SOF FEATURE TRACKING"}, {2, "Encryption"},
    {4, "Encryption Update"},    {3, "MailBox Abort"},
    {6, "User Reset Release"},   {5, "Power Management Page Command Payload"},
    {7, "Use Alais Level One"},  {8, "Enable L10 Attestation Commands"},
};

// The slave device types of the settings values.
constexpr std::pair<int, PB::OPTIONS_POWER_MANAGEMENT_SLAVE_DEVICE_TYPE> k_slave_device_types[] = {
    {445, PB::SLAVE_DEVICE_TYPE_3}, {446, PB::SLAVE_DEVICE_TYPE_6}, {447, PB::SLAVE_DEVICE_TYPE_7},
    {448, PB::SLAVE_DEVICE_OTHER},  {449, PB::SLAVE_DEVICE_TYPE_1}, {450, PB::SLAVE_DEVICE_NONE},
};

// Whether a pin assignment names a pin (ends in a digit).
bool names_a_pin(const std::string& text) {
    // A looser test than the one made when the pin is assigned, which also refuses numbers beyond
    // the pin list and texts that name no SDM_IO pin. Such texts pass here, but they have been
    // counted as errors by then.
    return asm_scan_sdm_pin_text(text).ends_in_digit;
}

MSG_REPORT* default_report() {
    return msg_get_default_report();
}

}  // namespace

// A linear search that gives 0 for a value outside the table. Callers see the same 0 when a listed
// clock is refused for the device.
uint32_t asm_active_serial_clock_hz_of(int setting_value) {
    for (const CLOCK& clock : k_active_serial_clocks)
        if (clock.value == setting_value)
            return clock.hz;
    return 0;
}

// ---- inputs ----

ASM_RUN_INPUTS::ASM_RUN_INPUTS(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip, const DEV_PART_MANAGER* part_manager)
    : m_cmp(cmp), m_chip(chip), m_part_manager(part_manager) {
    ASM_ASSERT(m_cmp != NULL);
    ASM_ASSERT(m_chip != NULL);
    ASM_ASSERT(m_part_manager != NULL);
    m_flat_cap = flat_cap_of_design();
    ASM_ASSERT(m_flat_cap != NULL);
    DBCM_DB_MANAGER* dbcm_db_manager = DBCM_DB_MANAGER::get_or_create_instance();
    ASM_ASSERT(dbcm_db_manager != NULL);
    // Work is done on chip 0 of the database manager, which is created here if it does not exist
    // yet.
    m_dbcm_chip = dbcm_db_manager->get_chip(0);
    ASM_ASSERT(m_dbcm_chip != NULL);
}

// ---- the builder ----

ASM_OPTION2::ASM_OPTION2(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip, const DEV_PART_MANAGER* part_manager)
    : m_inputs(cmp, chip, part_manager) {
    // The existence of this object doubles as the flag for a design with regions: the build writes
    // the PR options only when it is there, and the security step then ties authentication to the
    // PR POF ID.
    if (m_inputs.m_dbcm_chip->get_regions(0) != nullptr)
        m_pr_option_data = std::make_unique<ASM_OPTION2_PR>();
    // Both switches are read once here and keep their value for the life of the builder; the other
    // configuration switches are looked up when a step needs them.
    m_dump_option_data = cfg_is_on("sdm_dump_option_data");
    m_force_all_vessa_na = cfg_is_on("internal_force_all_vessa_na");
}

ASM_OPTION2::~ASM_OPTION2() = default;

// Runs the whole build and returns false when the PR options cannot be written, when the
// consistency check fails, or when a step counted an error. Steps that meet a user's mistake
// usually carry on, so one run can report several problems.
bool ASM_OPTION2::build_option_data() {
    // The counter is global and would otherwise carry the errors of an earlier build into this
    // result.
    sdm_option_error_count = 0;
    // The result is ignored on purpose of flow: without a stored section the steps simply fill the
    // message as it stands.
    load_options_vsection();
    // The tiles and the required features are described anew by every build: those of a stored section give
    // way, so that a chip can be assembled again.
    m_options.clear_features();
    // Only transceiver sectors are erased; core sector records, with their blacklist and priority
    // flags, survive from the stored section. A transceiver record left behind would make
    // add_hssi_sector stop with its duplicate error.
    google::protobuf::RepeatedPtrField<PB::OPTIONS_SECTOR>* sectors = m_options.mutable_sectors();
    sectors->erase(
        std::remove_if(sectors->begin(), sectors->end(),
                       [](const PB::OPTIONS_SECTOR& sector) { return sector.type() == PB::SECTOR_HSSI; }),
        sectors->end());
    // Erasing moves the remaining sectors to new positions, so an index made before it could lead
    // to the wrong record.
    m_sector_records.reset();
    // Filled by set_device_options and handed on to set_sdm_pinmux, which raises an internal error
    // for a value it does not list.
    ACF_ENUM_VALUE_ENUM scheme = ACF_ENUM_VALUE_INVALID;
    set_device_options(&scheme);
    PB::OPTIONS_DEVICE* device = m_options.mutable_device();
    PB::OPTIONS_SDM* sdm = device->mutable_sdm();
    if (sdm == nullptr)
        ASM_INTERNAL_ERROR("DBCM options: sdm is null");
    sdm->set_ed_crc_divisor(0);
    // Needs the scheme from set_device_options, and must come before anything that relies on pin
    // functions being settled.
    set_sdm_pinmux(sdm, scheme);
    set_power_management_options(sdm);
    set_seu_options(sdm);
    // Blacklisting comes before the priorities, because a sector marked as blacklisted is passed
    // over when priorities are set.
    blacklist_core_sectors();
    set_sector_seu_priority_from_partitions();
    add_hssi_options();
    // Must precede the security step, which reads the HPS debug access mode to decide whether the
    // HPS debug fuse may stay set.
    set_hps_options();
    add_security_options();
    device->set_use_alias_level_one(get_bool_setting(var(1436), false));
    device->set_enable_l10_attestation_commands(get_bool_setting(var(1437), false));
    // Comes after the other option steps because it derives the feature list from their results:
    // encryption and its ratio, page commands, and the two switches set just above.
    add_required_features(sdm);
    // Saved before the checks below, so a false result does not mean that the stored section is
    // unchanged.
    save_options_vsection();
    bool result;
    // A failed write of the PR options settles the result, and the consistency check with its
    // messages is then skipped.
    if (m_pr_option_data != nullptr && !m_pr_option_data->write_pr_options(m_inputs.m_dbcm_chip, nullptr))
        result = false;
    else
        result = check_option_consistency();
    // Counted errors override a good result from the two checks above.
    if (sdm_option_error_count > 0) {
        asm_debug_print(2, "SDM option processing failed");
        result = false;
    }
    return result;
}

// Fills the device-wide fields and passes the scheme setting back through the pointer, so the pin
// mux step works from the value read here.
void ASM_OPTION2::set_device_options(ACF_ENUM_VALUE_ENUM* scheme) {
    PB::OPTIONS_DEVICE* device = m_options.mutable_device();
    device->set_configuration_scheme(get_configuration_scheme(scheme));
    // An absent setting counts as 194 and gives 25 MHz, and an unlisted value gives 0. Zero
    // matters later: the security step lets the forced internal clock fuse stand only with 0, and
    // the consistency check exempts 0 from its frequency detection error.
    switch (static_cast<int>(get_enum_setting(var(769), value(194)))) {
        case 194:
            device->set_device_init_clock_hz(25000000);
            break;
        case 195:
            device->set_device_init_clock_hz(100000000);
            break;
        case 196:
            device->set_device_init_clock_hz(125000000);
            break;
        default:
            device->set_device_init_clock_hz(0);
            break;
    }
    device->set_active_serial_clock_hz(get_active_serial_clock_hz());
    // Written as constants in each build, so values from a stored section do not live on.
    device->set_test_burnin_mode(false);
    device->set_test_burnin_argument0(0);
    device->set_test_burnin_argument1(0);
    device->set_enable_no_vepi_initialization_flow(get_bool_setting(var(409), false));
    // Either of the two settings is enough to turn the field on.
    device->set_asic_prototyping(get_bool_setting(var(333), false) || get_bool_setting(var(337), false));
    device->set_jtag_user_code(asm_jtag_user_code_of_text(get_string_setting(var(1313))));
    // With the switch off the field is left untouched. The consistency check tests whether the
    // field is present, so in a message that never had it the frequency detection error cannot
    // arise.
    if (cfg_is_on("run_config_cpu_from_int_osc", true))
        device->set_run_config_cpu_from_int_osc(get_bool_setting(var(1431), false));
}

// ---- settings ----

bool ASM_OPTION2::get_bool_setting(ACF_VARIABLE_TYPE_ENUM variable, bool default_value) const {
    // The default applies only when neither the namespace nor the section has the option; an
    // option explicitly set to false beats a default of true.
    const auto* option = setting_option<1>(m_inputs.m_flat_cap, variable);
    return option != nullptr ? option->get_value() : default_value;
}

ACF_ENUM_VALUE_ENUM ASM_OPTION2::get_enum_setting(ACF_VARIABLE_TYPE_ENUM variable,
                                                  ACF_ENUM_VALUE_ENUM default_value) const {
    const auto* option = setting_option<6>(m_inputs.m_flat_cap, variable);
    return option != nullptr ? option->get_enum_value() : default_value;
}

// Reads the unsigned kind of option. Settings that may be negative, such as the temperature
// bounds, go through get_signed_setting, which looks up another kind.
unsigned ASM_OPTION2::get_int_setting(ACF_VARIABLE_TYPE_ENUM variable, unsigned default_value) const {
    const auto* option = setting_option<5>(m_inputs.m_flat_cap, variable);
    return option != nullptr ? option->get_value() : default_value;
}

std::string ASM_OPTION2::get_string_setting(ACF_VARIABLE_TYPE_ENUM variable) const {
    // An absent setting and one set to an empty text both come back as an empty string, so callers
    // cannot tell them apart.
    const auto* option = setting_option<2>(m_inputs.m_flat_cap, variable);
    return option != nullptr ? option->get_string_value() : std::string();
}

// Part traits and device traits are separate enumerations: number 32 here and number 60 in
// device_has_trait are unrelated scales. The device version first resolves the part to its device.
bool ASM_OPTION2::part_has_trait(int trait) const {
    return m_inputs.m_part_manager->test_part_trait_of(m_inputs.m_chip->get_part_enum(),
                                                       static_cast<DEV_PART_TRAIT_ENUM>(trait));
}

bool ASM_OPTION2::device_has_trait(int trait) const {
    const DEV_DEVICE_ENUM device = m_inputs.m_part_manager->get_device_of(m_inputs.m_chip->get_part_enum());
    return m_inputs.m_part_manager->test_device_trait_of(device, static_cast<DEV_DEVICE_TRAIT_ENUM>(trait));
}

// ---- the stored section ----

bool ASM_OPTION2::load_options_vsection() {
    const DBCM_VSECTIONS* vsections = m_inputs.m_dbcm_chip->get_vsections();
    if (vsections == nullptr) {
        asm_debug_print(2, "ACID_SDM cannot load vsection");
        return false;
    }
    bool found = false;
    // The loop does not stop at the first match, so of several sections with this name the last
    // one decides the content.
    for (const DBCM_VSECTION& section : vsections->list()) {
        if (section.name != "OPTIONS")
            continue;
        m_options.Clear();
        // The index holds positions within the old message, which the line above has just emptied.
        m_sector_records.reset();
        // Bytes that do not parse leave what was read of them.
        (void)m_options.ParseFromString(section.bytes);
        found = true;
    }
    return found;
}

void ASM_OPTION2::save_options_vsection() {
    std::string bytes;
    m_options.SerializeToString(&bytes);
    // Works on the section list meant for writing, not on the one load_options_vsection reads.
    DBCM_VSECTIONS* vsections = asm_vsections_to_write(m_inputs.m_dbcm_chip, "ACID_SDM");
    vsections->add("OPTIONS", 1, 10, std::move(bytes), true);
    // The dump is made from the message itself, because the serialized bytes have been moved into
    // the section by now.
    if (m_dump_option_data) {
        // A dump that cannot be written is left out.
        const FIO_PATH file = FIO_PATH(gen_get_project_output_directory()).joined(k_dump_file);
        (void)FIO_FILE_SYSTEM::write_replacing(file.fullpath(), dump_text(m_options));
    }
}

// Prints the message as text with the design key replaced by its length: a key of 96 bytes appears
// as "<96 bytes, not shown>".
std::string ASM_OPTION2::dump_text(const PB::OPTIONS& options) {
    // Works on a copy, so the message of the caller keeps its real key bytes.
    PB::OPTIONS shown(options);
    if (shown.has_device() && shown.device().has_design_kky())
        shown.mutable_device()->set_design_kky("<" + std::to_string(options.device().design_kky().size()) +
                                               " bytes, not shown>");
    std::string text;
    google::protobuf::TextFormat::PrintToString(shown, &text);
    return text;
}

// Loads the stored section, lets the callback change the device part, and saves the whole message
// again. Loading first drops changes in memory that were not saved, provided a section exists. The
// result is true in each case, and a null line means that no debug line is printed.
bool ASM_OPTION2::add_hash_into_dbcm(const char* begin_line, const char* end_line,
                                     const std::function<void(PB::OPTIONS_DEVICE*)>& set) {
    if (begin_line != nullptr)
        asm_debug_print(2, "%s", begin_line);
    // If nothing is stored, the change is applied to the message as it stands and a section is
    // still written.
    load_options_vsection();
    set(m_options.mutable_device());
    save_options_vsection();
    if (end_line != nullptr)
        asm_debug_print(2, "%s", end_line);
    return true;
}

// The value is passed as a C string, so it ends at the first zero byte and must not be null. The
// same holds for the two functions below.
bool ASM_OPTION2::add_cvp_hash_into_dbcm(const char* hash) {
    return add_hash_into_dbcm("    CVP_HASH:add_cvp_hash_into_dbcm begin ....",
                              "    CVP_HASH:add_cvp_hash_into_dbcm end",
                              [&](PB::OPTIONS_DEVICE* device) { device->set_cvp_hash(hash); });
}

bool ASM_OPTION2::add_io_hash_into_dbcm(const char* hash) {
    return add_hash_into_dbcm("  IO_HASH:add_io_hash_into_dbcm begin ....",
                              "  IO_HASH:add_io_hash_into_dbcm end",
                              [&](PB::OPTIONS_DEVICE* device) { device->set_io_hash(hash); });
}

bool ASM_OPTION2::add_hpio_hash_into_dbcm(const char* hash) {
    return add_hash_into_dbcm(nullptr, nullptr,
                              [&](PB::OPTIONS_DEVICE* device) { device->set_hpio_hash(hash); });
}

// Reads the finished message without changing it. The first test only warns; the second makes the
// result false, and does so directly, without raising the error counter.
bool ASM_OPTION2::check_option_consistency() {
    bool result = true;
    const PB::OPTIONS_DEVICE& device = m_options.device();
    // The presence tests keep a field that was never written from counting as its default value.
    if (device.has_hps() && device.has_design_kky() && device.hps().has_hps_dap_split_mode() &&
        device.hps().hps_dap_split_mode() != PB::HPS_DAP_DISABLED) {
        asm_debug_print(2, "Critical warning: design has KKY set and HPS_DAP is not DISABLED");
        asm_post_message(asm_msg_asm_signed_with_hps_dap(), default_report());
    }
    const PB::OPTIONS_ANTI_TAMPER anti_tamper = device.anti_tamper();
    // With a 25 MHz clock, the CPU switch written as false and frequency detection on, this
    // reports an error. A clock of 0, or an absent switch field, passes.
    if (device.has_device_init_clock_hz() && device.has_run_config_cpu_from_int_osc() &&
        anti_tamper.has_enable_frequency_detection() && anti_tamper.enable_frequency_detection() &&
        device.device_init_clock_hz() != 0 && !device.run_config_cpu_from_int_osc()) {
        asm_debug_print(2,
                        "Error: Clock frequency is not zero, configuration CPU is not run from the internal "
                        "oscillator and frequency tamper detection is enabled");
        asm_post_message(asm_msg_asm_option2_osc_clk_1_and_freq_detect_not_allowed(), nullptr);
        result = false;
    }
    return result;
}

// ---- configuration scheme, clocks, SDM pin mux ----

PB::OPTIONS_DEVICE_CONFIGURATION_SCHEME ASM_OPTION2::get_configuration_scheme(ACF_ENUM_VALUE_ENUM* kept) {
    // Two values leave this method: the scheme stored in the message, and through the pointer the
    // raw setting for the pin mux step. They can disagree, since an unlisted setting is stored as
    // active serial x4 here but stops set_sdm_pinmux with an internal error.
    const ACF_VARIABLE_TYPE_ENUM scheme_variable = var(725);
    // Devices without trait 60 are free to choose among the schemes, with 174 used when nothing is
    // set. The others are handled below the block.
    if (!device_has_trait(60)) {
        *kept = get_enum_setting(scheme_variable, value(174));
        switch (static_cast<int>(*kept)) {
            case 175:
                return PB::SCHEME_ACTIVE_SERIAL_X4_MULTI;
            case 178:
                return PB::SCHEME_AVST_X8;
            case 179:
                return PB::SCHEME_AVST_X16;
            case 180:
                return PB::SCHEME_AVST_X32;
            default:
                return PB::SCHEME_ACTIVE_SERIAL_X4;
        }
    }
    // A device that accepts one scheme only.
    *kept = get_enum_setting(scheme_variable, value(178));
    // Searches the settings files themselves, because the value read above looks the same whether
    // it was written by the user or is the default. An explicit other value gets the unsupported
    // message; a missing assignment is announced and treated as 178.
    if (is_assignment_in_settings_files("LUMETRAV_CONFIGURATION_SCHEME")) {
        if (*kept != 178)
            asm_post_message(asm_msg_asm_unsupported_configuration_scheme(
                                 acf_variable_enum_to_ui_string(scheme_variable, *kept), ""),
                             nullptr);
    } else {
        *kept = value(178);
        asm_post_message(asm_msg_asm_w_unsupported_configuration_scheme(
                             acf_variable_enum_to_ui_string(scheme_variable, value(178))),
                         nullptr);
    }
    return PB::SCHEME_AVST_X8;
}

// Gives the frequency for the setting, such as 100000000 for the default 303, and 0 for a value
// outside the table.
uint32_t ASM_OPTION2::get_active_serial_clock_hz() {
    const int setting = get_enum_setting(var(1101), value(303));
    // The 166 MHz value is accepted on base family 28 only when the device has trait 58. Otherwise
    // it is reported and 0 is stored as the frequency.
    if (setting == 307 && m_inputs.m_chip->get_base_family_enum() == static_cast<DEV_FAMILY_ENUM>(28) &&
        !device_has_trait(58)) {
        asm_post_message(asm_msg_asm_unsupported_clock_source("AS_FREQ_166MHZ", ""), nullptr);
        return 0;
    }
    return asm_active_serial_clock_hz_of(setting);
}

// Opens the ".ksf" file of each revision beside the project and hands its assignments to the
// visitor, which stops the walk by returning false. The visitor runs while the write lock is held,
// and an exception from it would leave the lock taken, since the unlock is a plain call.
void ASM_OPTION2::for_each_revision_settings_file(
    const std::function<bool(const std::vector<std::unique_ptr<ACF_ASSIGNMENT>>&, bool read)>& visit) const {
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    std::vector<std::string> revisions;
    acf->get_list_of_revisions_for_project(&revisions);
    const std::string directory = FIO_PATH(acf->get_project_full_path()).directory();
    for (const std::string& revision : revisions) {
        const FIO_PATH file = FIO_PATH(directory).joined(revision + ".ksf");
        // The file is tested before the lock is tried, so a skipped revision leaves no lock
        // behind. Missing files and refused locks are passed over without a message.
        if (!FIO_FILE_SYSTEM::exists(file) || !acf->write_lock(true))
            continue;
        std::vector<std::unique_ptr<ACF_ASSIGNMENT>> assignments;
        std::string error;
        // A failed read does not end the walk: the visitor is called all the same and learns of it
        // through its second argument.
        const bool read = ACF_MANAGER::read_assignment_setting_file(file.fullpath(), &assignments, &error);
        // The answer is kept until the lock has been released; returning straight from here would
        // leave it held.
        const bool go_on = visit(assignments, read);
        acf->write_unlock(true);
        if (!go_on)
            return;
    }
}

// True when any revision of the project has the assignment, not just the current one. Only file
// categories 5 and 9 count, and the name must match exactly.
bool ASM_OPTION2::is_assignment_in_settings_files(const std::string& name) const {
    bool found = false;
    for_each_revision_settings_file(
        [&](const std::vector<std::unique_ptr<ACF_ASSIGNMENT>>& assignments, bool) {
            for (const auto& assignment : assignments) {
                const int category = assignment->get_file_category();
                if ((category == 5 || category == 9) && assignment->get_variable_string() == name)
                    found = true;
            }
            return true;
        });
    return found;
}

// Leaves the list with M_SMD_PINMUX entries marked "NA", which assign_sdm_pin relies on both for
// its index and as the sign of a free pin. Returns true when the list was created and false when a
// stored one was wiped.
bool ASM_OPTION2::init_sdm_pinmux(PB::OPTIONS_SDM* sdm) {
    if (sdm->pinmux_size() > 0) {
        // A list of another length would make pin numbers point at the wrong entries, or past the
        // end.
        ASM_ASSERT(sdm->pinmux_size() == M_SMD_PINMUX);
        for (PB::OPTIONS_SDM_IO_PINMUX& entry : *sdm->mutable_pinmux())
            entry.set_usage("NA");
        return false;
    }
    for (int pin = 0; pin < M_SMD_PINMUX; ++pin)
        sdm->add_pinmux()->set_usage("NA");
    return true;
}

// Pins from the user's settings go in first and the scheme's fixed pins after them, so a clash is
// reported while the fixed pin is placed. With scheme 174 and CONF_DONE set to pin 4, the conflict
// appears when AS_DATA0 is placed.
void ASM_OPTION2::set_sdm_pinmux(PB::OPTIONS_SDM* sdm, ACF_ENUM_VALUE_ENUM scheme) {
    init_sdm_pinmux(sdm);
    const DEV_PART_ENUM dev_part_enum = m_inputs.m_chip->get_part_enum();
    if (dev_part_enum == DEV_PART_INVALID || dev_part_enum == DEV_PART_GENERIC)
        ASM_INTERNAL_ERROR(k_part_is_real);
    // On parts without trait 32 these three settings are not looked at, so even a wrong pin text
    // in them raises no error.
    if (part_has_trait(32))
        for (const PIN_FUNCTION& pin : k_pwrmgt_pins)
            assign_sdm_pin_from_setting(var(pin.variable), pin.function, sdm);
    for (const PIN_FUNCTION& pin : k_pin_functions)
        assign_sdm_pin_from_setting(var(pin.variable), pin.function, sdm);
    // Takes a begin and end pointer so that whole tables and the two single pins can share it; the
    // single ones pass their address and the address plus one.
    auto place = [&](const FIXED_PIN* begin, const FIXED_PIN* end) {
        for (const FIXED_PIN* pin = begin; pin != end; ++pin)
            assign_sdm_pin(pin->pin, pin->function, sdm);
    };
    switch (static_cast<int>(scheme)) {
        case 174:
            place(std::begin(k_as_x4_pins), std::end(k_as_x4_pins));
            break;
        case 175:
            place(std::begin(k_as_x4_multi_pins), std::end(k_as_x4_multi_pins));
            break;
        case 178:
            place(std::begin(k_avst_x8_pins), std::end(k_avst_x8_pins));
            break;
        case 179:
        case 180:
            // For these two schemes only base family 48 gets a fixed pin in the list, the ready
            // pin; other families get none here.
            if (m_inputs.m_chip->get_base_family_enum() == static_cast<DEV_FAMILY_ENUM>(48))
                place(&k_avst_ready_pin, &k_avst_ready_pin + 1);
            break;
        default:
            ASM_INTERNAL_ERROR("Unsupported CONFIGURATION_SCHEME");
    }
    // Placed after the scheme's own pins, when both the scheme and device trait 62 call for it. A
    // user pin already on 15 is reported as a conflict.
    if ((scheme == 174 || scheme == 175) && device_has_trait(62))
        place(&k_as_reset_pin, &k_as_reset_pin + 1);
}

// Returns true only when the pin was assigned. A text that does not end in a digit gives false
// without an error, which covers a setting nobody made, while a bad number or a foreign pin name
// is counted and posted.
bool ASM_OPTION2::assign_sdm_pin_from_setting(ACF_VARIABLE_TYPE_ENUM variable, const char* function,
                                              PB::OPTIONS_SDM* sdm) {
    const std::string sdm_use_pin = get_string_setting(variable);
    const ASM_SDM_PIN_TEXT pin = asm_scan_sdm_pin_text(sdm_use_pin);
    asm_debug_print(2, "The number of sdm pins retrieved are %d", m_inputs.m_chip->get_num_of_sdm_io());
    // This is the upper bound check for the list access, as assign_sdm_pin indexes with the number
    // unchecked.
    if (pin.number > M_SMD_PINMUX - 1) {
        asm_post_message(asm_msg_asm_sdm_io_illegal_value_error(function, static_cast<uint32_t>(pin.number)),
                         nullptr);
        ++sdm_option_error_count;
        return false;
    }
    if (!pin.ends_in_digit)
        return false;
    // A pin that is no SDM_IO pin is the user's typo.
    if (!pin.names_sdm_io) {
        asm_post_message(asm_msg_asm_sdm_io_illegal_value_error(function, static_cast<uint32_t>(pin.number)),
                         nullptr);
        ++sdm_option_error_count;
        return false;
    }
    assign_sdm_pin(pin.number, function, sdm);
    return true;
}

// Expects init_sdm_pinmux to have run and a pin number within the list.
void ASM_OPTION2::assign_sdm_pin(int pin, const char* function, PB::OPTIONS_SDM* sdm) {
    PB::OPTIONS_SDM_IO_PINMUX* entry = sdm->mutable_pinmux(pin);
    // Anything but "NA" is a conflict, even the same function a second time. The error is counted,
    // but the new function is still written below, so the last one assigned is what the entry
    // shows.
    if (entry->usage() != "NA") {
        asm_debug_print(2, "SDM IO %d  has conflicting values of \"%s\" and \"%s\"", pin,
                        entry->usage().c_str(), function);
        ++sdm_option_error_count;
        asm_post_message(
            asm_msg_asm_sdm_io_duplicate_usage_error(static_cast<uint32_t>(pin), entry->usage(), function),
            default_report());
    }
    entry->set_usage(function);
}

// ---- power management ----

int32_t ASM_OPTION2::to_int(const std::string& text) {
    return asm_to_int(text);
}

// An absent setting counts as 448 and gives the "other" type. An unlisted value gives the same
// type, and differs only by a debug line.
PB::OPTIONS_POWER_MANAGEMENT_SLAVE_DEVICE_TYPE ASM_OPTION2::get_pwrmgt_slave_device_type() {
    const int setting = get_enum_setting(var(1329), value(448));
    for (const auto& [setting_value, type] : k_slave_device_types)
        if (setting_value == setting)
            return type;
    asm_debug_print(2, "DM_OPTION: Error: Unsupported PWRMGT_SLAVE_DEVICE_TYPE enum: %d", setting);
    return PB::SLAVE_DEVICE_OTHER;
}

// Overwrites an existing slot, or appends when the slot lies beyond the list. An appended entry
// lands at the end whatever its number: slot 3 on a list of two ends up at index 2. Addresses must
// therefore be written in rising order without gaps.
void ASM_OPTION2::put_slave_address(uint32_t slot, uint32_t address, PB::OPTIONS_POWER_MANAGEMENT* pm) {
    if (slot < static_cast<uint32_t>(pm->slave_address_size()))
        pm->mutable_slave_address(static_cast<int>(slot))->set_slave_address(address);
    else
        pm->add_slave_address()->set_slave_address(address);
}

void ASM_OPTION2::set_pwrmgt_slave_address(ACF_VARIABLE_TYPE_ENUM variable,
                                           PB::OPTIONS_POWER_MANAGEMENT* pm) {
    const std::string name = acf_variable_type_to_string(variable);
    // Setting 1330 always means slot 0; for the rest the slot is derived from the variable's name.
    const uint32_t slot = variable == 1330 ? 0 : asm_slave_address_slot_of_name(name);
    const std::string text = get_string_setting(variable);
    const uint32_t address = asm_slave_address_of_text(text);
    put_slave_address(slot, address, pm);
    asm_debug_print(2, "PWRMGT_SLAVE_ADDRESS %s = %s l= %d slave_index = %d", name.c_str(), text.c_str(),
                    static_cast<int>(address), static_cast<int>(slot));
}

// Tells whether the bypass switch may be used: the file names a configuration key and the code
// that key must hold. If the file cannot be opened, no word is read and the answer is false.
bool ASM_OPTION2::vid_bypass_unlocked() {
    mervan_ifstream in;
    in.open(gen_get_module_path() + k_access_file);
    std::string key;
    std::string code;
    std::string line;
    // Lines "key <name>" and "code <code>"; "#" starts a comment line. A file missing either leaves the
    // switch locked.
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        std::string text;
        // Blank lines, comment lines and lines with a single word are passed over. Words after the
        // second are ignored, and a repeated line replaces the earlier value.
        if (!(words >> word) || word[0] == '#' || !(words >> text))
            continue;
        if (word == "key")
            key = text;
        else if (word == "code")
            code = text;
    }
    return !key.empty() && !code.empty() && cfg_get_value(key) == code;
}

// Writes the power management fields, then decides on VID from the values just written. It returns
// true in each case that reaches the end; problems show in messages, the VID mode and the error
// counter.
bool ASM_OPTION2::set_power_management_options(PB::OPTIONS_SDM* sdm) {
    PB::OPTIONS_POWER_MANAGEMENT* pm = sdm->mutable_power_management();
    // Another table version is reported, but version 1 is written regardless.
    if (get_int_setting(var(1324), 1) != 1)
        asm_post_message(asm_msg_asm_option2_restricted_ksf("PWRMGT_TABLE_VERSION"), nullptr);
    pm->set_version(1);
    // Only value 182 selects slave mode; an absent or any other value means master. The mode
    // decides which address setting fills slot 0 and which settings VID requires.
    const bool slave_mode = get_enum_setting(var(726), value(181)) == 182;
    pm->set_mode(slave_mode ? PB::PMBUS_SLAVE : PB::PMBUS_MASTER);
    pm->set_voltage_stable_delay_millis(get_int_setting(var(1325), 10));
    pm->set_fpga_release_delay_millis(get_int_setting(var(1326), 10));
    pm->set_initial_delay_millis(get_int_setting(var(1327), 0));
    pm->set_bus_speed_mode_khz(get_enum_setting(var(1328), value(443)) == 444 ? PB::BUS_SPEED_400_KHZ
                                                                              : PB::BUS_SPEED_100_KHZ);
    pm->set_slave_device_type(get_pwrmgt_slave_device_type());
    // Slot 0 comes from 1330 in slave mode and from 1331 in master mode; the loop then adds the
    // addresses of the seven settings 1332 to 1338. Slot 0 must be written first, because later
    // addresses may be appended.
    set_pwrmgt_slave_address(var(slave_mode ? 1330 : 1331), pm);
    for (int variable = 1332; variable <= 1338; ++variable)
        set_pwrmgt_slave_address(var(variable), pm);
    PB::OPTIONS_POWER_MANAGEMENT_DIRECT_FORMAT* direct = pm->mutable_direct_format();
    direct->set_m(to_int(get_string_setting(var(1340))));
    direct->set_b(to_int(get_string_setting(var(1341))));
    direct->set_r(to_int(get_string_setting(var(1342))));
    // An absent setting counts as 451 and, like an unlisted value, selects the automatic format,
    // for which VID requires no coefficient.
    switch (static_cast<int>(get_enum_setting(var(1339), value(451)))) {
        case 452:
            pm->set_vout_format(PB::VOUT_FORMAT_DIRECT);
            break;
        case 453:
            pm->set_vout_format(PB::VOUT_FORMAT_LINEAR);
            break;
        default:
            pm->set_vout_format(PB::VOUT_FORMAT_AUTO);
            break;
    }
    pm->set_linear_format_n(to_int(get_string_setting(var(1343))));
    pm->set_voltage_unit(get_enum_setting(var(1344), value(455)) == 454 ? PB::VOLTAGE_UNIT_MILLIVOLTS
                                                                        : PB::VOLTAGE_UNIT_VOLTS);
    // Allowed values are 0 to 255. A value such as 300 is reported and replaced by 255, which is
    // also what an absent setting gives.
    uint32_t payload = get_int_setting(var(1434), 255);
    if (payload > 255) {
        asm_debug_print(2, "SDM_OPTION: Warning: page_command_payload:%d is out of the range 0 - 255",
                        static_cast<int>(payload));
        asm_post_message(asm_msg_asm_option2_invalid_page_command_payload_value(payload), nullptr);
        payload = 255;
    }
    pm->set_page_command_payload(payload);
    // add_required_features reads this flag later and appends the page command feature when it is
    // on.
    pm->set_page_command_enable(get_bool_setting(var(1349), false));
    if (!pm->page_command_enable())
        asm_debug_print(
            2,
            "SDM_OPTION: Warning: page_command_payload:%d will be ignored when page_command_enable is false",
            static_cast<int>(payload));
    const uint32_t margin = get_int_setting(var(1350), 8);
    if (margin > 8) {
        asm_debug_print(
            2, "SDM_OPTION: Warning: vout_reading_err_margin:%d out of range. The valid range is 0-8",
            static_cast<int>(margin));
        asm_post_message(asm_msg_asm_option2_invalid_vout_reading_err_margin(margin), default_report());
    }
    pm->set_vout_reading_err_margin(margin);

    const DEV_PART_ENUM dev_part_enum = m_inputs.m_chip->get_part_enum();
    if (dev_part_enum == DEV_PART_INVALID || dev_part_enum == DEV_PART_GENERIC)
        ASM_INTERNAL_ERROR(k_part_is_real);

    // The VID decision.
    bool vid_enable = false;
    PB::OPTIONS_POWER_MANAGEMENT_VID_MODE vid_mode = PB::VID_MODE_OFF;
    // On parts with trait 32 VID starts as on, and each missing setting turns it to incomplete.
    // Other parts start as off and none of the settings below are tested for them.
    if (part_has_trait(32)) {
        vid_enable = true;
        vid_mode = PB::VID_MODE_ON;
        // Created by the first missing setting and shared by the later ones, so the user gets one
        // message listing them together. It stays null, and nothing is posted, when the settings
        // are complete.
        MSG_W* warning = nullptr;
        auto missing = [&](const char* description, const char* debug_line) {
            vid_enable = false;
            vid_mode = PB::VID_MODE_INCOMPLETE;
            asm_debug_print(2, "%s", debug_line);
            if (warning == nullptr)
                warning = asm_msg_asm_vid_incomplete_pwmgt_setting();
            warning->add_msg(asm_msg_asm_vid_missing_pwmgt_setting(description));
        };
        if (!names_a_pin(get_string_setting(var(728))))
            missing("SDM PWRMGT SCL output", "SDM_OPTION: VID disable because missing SDM PWRMGT SCL output");
        if (!names_a_pin(get_string_setting(var(729))))
            missing("SDM PWRMGT SDA output", "SDM_OPTION: VID disable because missing SDM PWRMGT SDA output");
        // The alert pin is required in slave mode only, and the configuration switch lifts even
        // that.
        if (slave_mode && !cfg_is_on("force_pwrmgt_alert_pin_off") &&
            !names_a_pin(get_string_setting(var(730))))
            missing("SDM PWRMGT Alert output",
                    "SDM_OPTION: VID disable because missing SDM PWRMGT Alert output");
        // Address 0 counts as not set. The size is tested first so that an empty list is not
        // indexed.
        if (pm->slave_address_size() == 0 || pm->slave_address(0).slave_address() == 0)
            missing(slave_mode ? "Device address in PMBus slave mode" : "PMBus device 0 slave address",
                    "SDM_OPTION: VID disable because slave address 0 is set with invalid value - 0");
        // In master mode the chosen format decides which number must not be 0: m for the direct
        // format, n for the linear one. Slave mode and the automatic format need neither.
        if (!slave_mode && pm->vout_format() == PB::VOUT_FORMAT_DIRECT && direct->m() == 0)
            missing(
                "Direct format coefficient m",
                "SDM_OPTION: VID disable because coefficient M is set with invalid value - 0 in PMBus Master "
                "and direct vout format");
        if (!slave_mode && pm->vout_format() == PB::VOUT_FORMAT_LINEAR && pm->linear_format_n() == 0)
            missing("Linear format n",
                    "SDM_OPTION: VID disable because linear format N is set with invalid value - 0 in PMBus "
                    "Master "
                    "and LINEAR format");
        if (warning != nullptr)
            asm_post_message(warning, default_report());
    }
    // True only in master mode when slots 0 to 6 all hold 0x3F; a single other address among them
    // makes it false. The size test comes first, because the loop indexes without a check.
    bool all_3f = !slave_mode && pm->slave_address_size() >= 7;
    for (int slot = 0; all_3f && slot < 7; ++slot)
        all_3f = pm->slave_address(slot).slave_address() == 0x3F;
    // With the switch on, a locked switch or addresses other than 0x3F end in an internal error;
    // otherwise VID is turned on even if settings were found missing. With the switch off, the
    // all-0x3F pattern is an error charged to the user.
    if (cfg_is_on(k_vid_bypass)) {
        asm_debug_print(2, "SDM_OPTION: INI variable %s is used ...", k_vid_bypass);
        if (!vid_bypass_unlocked()) {
            asm_debug_print(2, "SDM_OPTION: INI variable %s is used without permisson", k_vid_bypass);
            ASM_INTERNAL_ERROR(
                "INI variable bypass_vid_when_pmbus_mode_master_all_slave_address_3f is used without "
                "permisson");
        }
        if (all_3f) {
            asm_debug_print(2,
                            "SDM_OPTION: vid_enable is set on ON because of INI:%s and all requirements met",
                            k_vid_bypass);
            vid_enable = true;
            vid_mode = PB::VID_MODE_ON;
        } else {
            asm_debug_print(2, "SDM_OPTION: INI:%s is ignored because use scenario requirement not met",
                            k_vid_bypass);
            ASM_INTERNAL_ERROR(
                "SDM_OPTION: INI:bypass_vid_when_pmbus_mode_master_all_slave_address_3f is used in incorrect "
                "scenario");
        }
    } else if (all_3f) {
        asm_debug_print(2, "SDM_OPTION: A illegal VID use senario is entered without appropriate permission");
        ++sdm_option_error_count;
        asm_post_message(
            asm_msg_asm_illegal_user_value("the seven PMBus slave addresses in master mode", "3F"), nullptr);
    }
    // These two switches come after the decision above and override it. The one that turns VID off
    // is tested last, so it wins when both are set.
    if (cfg_is_on("force_vid_on")) {
        vid_enable = true;
        vid_mode = PB::VID_MODE_ON;
    }
    if (cfg_is_on("force_vid_off")) {
        vid_enable = false;
        vid_mode = PB::VID_MODE_OFF;
    }
    // The two fields are written once, after the overrides, so the message holds only the final
    // decision.
    pm->set_vid_enable(vid_enable);
    pm->set_vid_mode(vid_mode);
    return true;
}

// ---- HPS options and required features ----

std::string ASM_OPTION2::get_hps_option_text(ACF_VARIABLE_TYPE_ENUM variable) {
    // Looks first at the options generated in each partition and takes the flat namespace only if
    // no partition gave a usable text. The fitter-settings section is not consulted, unlike in the
    // ordinary getters.
    std::string result;
    bool found = false;
    KHD_ROOT& root = KHD_ROOT::get();
    if (root.has_design(""))
        for (KHD_PARTITION& partition : root.get_design("")->get_partitions()) {
            std::vector<HDB_OPTION*> options;
            partition.get_hdb().get_all_generated_options(variable, &options, false);
            // Only a text of more than one character counts, so a one-character value does not
            // block the fallback. The loops run to the end, and with several usable texts the last
            // one is returned.
            for (const HDB_OPTION* option : options)
                if (option->get_value_str().size() > 1) {
                    result = option->get_value_str();
                    found = true;
                }
        }
    if (!found) {
        const auto* option = HDB_DERIVED_OPTION<2>::get_single_option(m_inputs.m_flat_cap, variable, true);
        if (option != nullptr)
            result = option->get_string_value();
    }
    const char* name = acf_get_variable_user_name(variable);
    asm_debug_print(2, "ACID_HPS: %s -> %s ", name != nullptr ? name : "", result.c_str());
    return result;
}

// Returns the DDR mode first and the data rate second. The scanner only collects its debug lines,
// so they are printed here.
std::pair<int, int> ASM_OPTION2::get_hps_emif_mode() {
    const ASM_EMIF_MODE mode = asm_scan_emif_text(get_hps_option_text(var(181)));
    for (const std::string& line : mode.debug_lines)
        asm_debug_print(2, "%s", line.c_str());
    return {mode.ddr_mode, mode.data_rate};
}

// Fills the HPS part from plain settings and from the generated HPS text. It reads the text once
// and then scans it, so the presence, DDR and watchdog fields agree with each other.
void ASM_OPTION2::set_hps_options() {
    PB::OPTIONS_HPS* hps = m_options.mutable_device()->mutable_hps();
    hps->set_config_order(get_enum_setting(var(1401), value(471)) == 470 ? PB::HPS_FIRST : PB::FPGA_FIRST);
    // An absent or unlisted setting gives the disabled mode, the one value that lets the HPS debug
    // fuse stand in the security step.
    switch (static_cast<int>(get_enum_setting(var(1402), value(472)))) {
        case 473:
            hps->set_hps_dap_split_mode(PB::HPS_DAP_HPS_PINS);
            break;
        case 474:
            hps->set_hps_dap_split_mode(PB::HPS_DAP_SDM_PINS);
            break;
        default:
            hps->set_hps_dap_split_mode(PB::HPS_DAP_DISABLED);
            break;
    }
    hps->set_allow_hps_debug_wo_certificate(get_bool_setting(var(1408), false));
    const std::string hps_text = get_hps_option_text(var(180));
    hps->set_hps_present(!hps_text.empty() || cfg_is_on("force_hps_option_on"));
    const auto [ddr_mode, data_rate] = get_hps_emif_mode();
    // The scanner's numbers are cast without a check, here and for the data rate, so they must
    // match the numbering of the message's enumerations.
    hps->set_hps_ddr_mode(static_cast<PB::OPTIONS_HPS_HPS_DDR_MODE_OPTIONS>(ddr_mode));
    hps->set_hps_ddr_data_rate(static_cast<PB::OPTIONS_HPS_HPS_DDR_OPERATING_MODE>(data_rate));
    // Stays at its defaults when there is no HPS text, and those defaults are then what the DDR
    // and watchdog fields receive.
    ASM_HPS_TEXT triples;
    if (!hps_text.empty()) {
        triples = asm_scan_hps_text(hps_text);
        // An illegal watchdog word is the user's mistake: it is counted, so the build fails, and
        // the offending word is shown in the message.
        if (triples.watchdog_illegal) {
            asm_debug_print(2, "Illegal HPS value for Option WACH");
            ++sdm_option_error_count;
            asm_post_message(asm_msg_asm_illegal_user_value("HPS option WACH",
                                                            asm_shown_value(triples.illegal_watchdog_word)),
                             nullptr);
        }
    }
    hps->set_hps_ddr_present(triples.ddr_present || cfg_is_on("force_hps_ddr_option_on"));
    // The configuration switch replaces whatever watchdog action the HPS text asked for.
    hps->set_hps_wachdog_expiration(cfg_is_on("force_hps_wachdog_cold_with_rsu_reset")
                                        ? PB::WATCHDOG_COLD_WITH_RSU
                                        : static_cast<PB::OPTIONS_HPS_WATCHDOG_RESET>(triples.watchdog));
    hps->set_hps_warm_reset_pin_mode(get_enum_setting(var(736), value(183)) == 183 ? PB::RESET_PIN_DEFAULT
                                                                                   : PB::RESET_PIN_OTHER);
    hps->set_hps_cold_reset_pin_mode(get_enum_setting(var(737), value(183)) == 183 ? PB::RESET_PIN_DEFAULT
                                                                                   : PB::RESET_PIN_OTHER);
}

// Appends to the feature list without looking for entries already there, so the caller has to
// clear it first, as the build does.
void ASM_OPTION2::add_required_features(PB::OPTIONS_SDM* sdm) {
    asm_debug_print(2, "SDM_OPTION: add required_features");
    std::vector<std::string> usages;
    // A GPIO counts only if it is enabled and has a usage text; the scanner then derives the
    // mailbox and reset features from those texts.
    for (const PB::OPTIONS_GPIO& gpio : sdm->gpio())
        if (gpio.has_enabled() && gpio.enabled() && gpio.has_usage())
            usages.push_back(gpio.usage());
    const ASM_GPIO_FEATURES gpio = asm_scan_gpio_usages(usages);
    sdm->set_mailbox_feature(gpio.mailbox_feature);
    const PB::OPTIONS_DEVICE& device = m_options.device();
    // One flag for each row of the feature table, all false at first and indexed by FEATURE_INDEX.
    std::array<bool, std::size(k_features)> wanted{};
    wanted[SOF_TRACKING] = true;
    // The configuration switch adds the feature to the list even when the design is not encrypted;
    // the encryption field itself is not changed by it.
    wanted[ENCRYPTION] =
        cfg_is_on("asm_force_sof_encryption_feature") || (sdm->has_encryption() && sdm->encryption());
    wanted[ENCRYPTION_UPDATE] = sdm->has_encryption_update_ratio() && sdm->encryption_update_ratio() > 0;
    wanted[MAILBOX_ABORT] = asm_mailbox_feature_has_abort(gpio.mailbox_feature);
    wanted[USER_RESET] = gpio.user_reset;
    wanted[PAGE_PAYLOAD] = sdm->power_management().page_command_enable();
    wanted[ALIAS] = device.has_use_alias_level_one() && device.use_alias_level_one();
    wanted[L10] = device.has_enable_l10_attestation_commands() && device.enable_l10_attestation_commands();
    // Walks the table in its own order, so the list does not depend on the order of the tests
    // above. A design with encryption on, ratio 0 and nothing else wanted gets ids 0 and 2.
    for (size_t index = 0; index < std::size(k_features); ++index) {
        if (!wanted[index])
            continue;
        PB::OPTIONS_REQUIRED_FEATURE* feature = m_options.add_features();
        feature->set_id(k_features[index].id);
        feature->set_name(k_features[index].name);
        if (index == ENCRYPTION)
            asm_debug_print(2, "   SDM_OPTION: added %s", k_features[index].name);
    }
}

// Answers from the feature list of the message in memory, so it is meaningful only after a build
// or after the section was loaded.
bool ASM_OPTION2::has_mailbox_abort_feature() const {
    return std::any_of(m_options.features().begin(), m_options.features().end(),
                       [](const PB::OPTIONS_REQUIRED_FEATURE& feature) { return feature.id() == 3; });
}

// Gives code and value pairs, or an empty list when the base device does not qualify, when there
// is no HPS text, or when the text requests no DDR. The texts are read again from the design, so
// no build has to come first.
std::vector<std::pair<int32_t, int32_t>> ASM_OPTION2::get_hps_sdm_ddr_records() {
    const DEV_FAMILY_ENUM family = m_inputs.m_chip->get_base_family_enum();
    const DEV_DEVICE_ENUM device = m_inputs.m_part_manager->get_base_device_of(
        m_inputs.m_part_manager->get_device_of(m_inputs.m_chip->get_part_enum()));
    // Lower-cased once here, as the same name goes to both the device check and the record lookup.
    const std::string base_device = gen_tolower(dstr_get_user_string(device));
    std::vector<std::pair<int32_t, int32_t>> records;
    if (!asm_check_hps_base_device(family, base_device))
        return records;
    const std::string hps_text = get_hps_option_text(var(180));
    if (hps_text.empty() || !asm_scan_hps_text(hps_text).ddr_requested)
        return records;
    for (const ASM_HPS_DDR_RECORD& record :
         asm_hps_sdm_ddr_records(family, base_device, get_hps_emif_mode().first))
        records.emplace_back(record.code, record.value);
    return records;
}

// ---- SEU switches and core sectors ----

namespace {

// Placement regions are scanned up to this bound in x and y.
constexpr int k_region_limit = 4096;
// The number is cast to the message's sector type when a record is added, and it is part of the
// key under which core records are found again.
constexpr int k_core_sector = 0;

const char* on_off(bool value) {
    return value ? "ON" : "OFF";
}

}  // namespace

// Writes the four switches and then looks for combinations that make no sense without error
// detection. These produce messages only: no value is corrected and no error is counted.
void ASM_OPTION2::set_seu_options(PB::OPTIONS_SDM* sdm) {
    sdm->set_seu_enable(get_bool_setting(var(1091), false));
    sdm->set_seu_auto_correction_enable(get_bool_setting(var(803), false));
    sdm->set_seu_min_interval(get_int_setting(var(802), 10000));
    sdm->set_seu_fault_injection(get_bool_setting(var(1092), false));
    // Setting 733 is the one that places SEU_ERROR in the pin mux, so the text is scanned again
    // here instead of searching the pin list.
    const ASM_SDM_PIN_TEXT pin = asm_scan_sdm_pin_text(get_string_setting(var(733)));
    if (pin.ends_in_digit && !sdm->seu_enable()) {
        asm_debug_print(
            2, "Error: SEU_ERROR output is assgined to SDM_IO%d but SEU error detection is not enabled",
            pin.number);
        asm_post_message(asm_msg_asm_seu_missing_error_detection_enable_for_status(), nullptr);
    }
    if (sdm->seu_auto_correction_enable() && !sdm->seu_enable()) {
        asm_debug_print(2, "Warning: Error correction is enabled but SEU error detection is not enabled");
        asm_post_message(asm_msg_asm_seu_missing_error_detection_enable_for_scrubbing(), nullptr);
    }
    if (sdm->seu_fault_injection() && !sdm->seu_enable()) {
        asm_debug_print(2, "Warning: fault injection is allowed but SEU error detection is not enabled");
        asm_post_message(asm_msg_asm_seu_missing_error_detection_enable_for_fault_injection(), nullptr);
    }
}

// Marks the core sectors that lie under fully blacklisted clock sectors. Each clock region is
// traced from a block inside it to its database instance and from there to the sector, whose name
// carries the coordinates.
void ASM_OPTION2::blacklist_core_sectors() {
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    ASM_ASSERT(device != NULL);
    DEV_DIE_INFO* die = device->get_die_info();
    DYGR_DIE_INFO* die_info = die != nullptr ? die->get_dygr_die_info() : nullptr;
    ASM_ASSERT(die_info != NULL);
    // Has to run before the blacklisting is fetched from the die information on the next line.
    DYGR_BLACKLISTING_LOADER::setup_blacklisting(die_info);
    const DYGR_BLACKLISTING* blacklisting = die_info->get_blacklisting();
    // No blacklisting, or none that covers a whole clock sector, leaves nothing to mark.
    if (blacklisting == nullptr || blacklisting->get_fully_blacklisted_clock_sectors().empty())
        return;
    const DYGR_PLACE_INFO* place = die_info->get_place_info();
    ASM_ASSERT(place != NULL);
    const DBCM_DEVICE* dbcm_device = m_inputs.m_dbcm_chip->get_device();
    const CUT_DEV_DYGR_DBCM_UTIL util(dbcm_device, die_info);
    for (const DYGR_CLOCK_REGION& region : blacklisting->get_fully_blacklisted_clock_sectors()) {
        const DYGR_POINT low = region.get_lower_left_corner();
        const DYGR_POINT high = region.get_upper_right_corner();
        // Looks for the first location that holds a block; finding one ends both loops. The upper
        // corner is excluded: from (10, 20) to (12, 22) the scan visits x 10 and 11 with y 20 and
        // 21.
        unsigned gid = DEV_ILLEGAL_GLOBAL_ID;
        for (int x = low.x; x < high.x && gid == DEV_ILLEGAL_GLOBAL_ID; ++x)
            for (int y = low.y; y < high.y && gid == DEV_ILLEGAL_GLOBAL_ID; ++y) {
                const std::vector<unsigned>& blocks = place->get_location_indexes(x, y);
                if (!blocks.empty())
                    gid = blocks.front();
            }
        // A region without any block cannot be traced to a sector and stops here.
        ASM_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
        const DBCM_INTENT_INSTANCE* instance =
            dbcm_device->get_intent_instance_of_id(util.get_top_level_dbcm_instance_id(gid));
        const DBCM_SECTOR* sector =
            instance != nullptr ? dbcm_device->get_sector_instance(instance->get_name()) : nullptr;
        ASM_ASSERT_TEXT(sector != nullptr, "ptr_");
        const std::string name = sector->get_name().str();
        std::string prefix;
        int x0 = 0;
        int x1 = 0;
        if (!parse_sector_name(name, &prefix, &x0, &x1)) {
            const std::string text = "Invalid sector name " + name;
            ASM_INTERNAL_ERROR(text.c_str());
        }
        // Sectors of other kinds are passed over. The prefix must be exactly "CORE" in capitals,
        // whereas the region scan for priorities ignores case.
        if (prefix == "CORE")
            find_or_add_sector(k_core_sector, x0, x1)->set_blacklisted(true);
    }
}

// Gives SEU priority to the sectors under each partition that has both the priority switch on and
// a placement region. A switch that is on without a region is only logged, and a switch that is
// off does nothing.
void ASM_OPTION2::set_sector_seu_priority_from_partitions() {
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    ASM_ASSERT(design != NULL);
    for (const KHD_PARTITION& partition : design->get_partitions()) {
        const HDB_INSTANCE_NAME* instance = partition.get_instance_name();
        // A partition without an instance name has nothing to look the two options up on.
        if (instance == nullptr)
            continue;
        const std::string path = instance->get_hpath_to_root();
        const std::string& name = partition.get_partition_name();
        const auto* priority = HDB_DERIVED_OPTION<1>::get_single_option(instance, var(1403), true);
        if (priority == nullptr)
            continue;
        const auto* region = HDB_DERIVED_OPTION<2>::get_single_option(instance, var(1620), true);
        if (region == nullptr) {
            asm_debug_print(2, "SECTOR_SEU: Partion hname=%s, pname=%s, acf_value=%s without region asgn",
                            path.c_str(), name.c_str(), on_off(priority->get_value()));
        } else if (priority->get_value()) {
            const std::string text = region->get_string_value();
            asm_debug_print(2, "SECTOR_SEU: Partion hname=%s, pname=%s, acf_value=%s with region asgn=%s",
                            path.c_str(), name.c_str(), on_off(true), text.c_str());
            set_sector_seu_priority_for_region(text);
        }
    }
}

// Visits each location of the region, finds the sector above it and marks that sector's record. A
// text that cannot be decoded is logged and leaves the records unchanged.
void asm_set_sector_seu_priority_for_region(const DBCM_DEVICE& device, const std::string& region,
                                            ASM_SECTOR_RECORDS* records) {
    asm_debug_print(2, "SECTOR_SEU: region=%s", region.c_str());
    ASM_REGION_CORNERS corners;
    if (!asm_decode_region(region, &corners)) {
        asm_debug_print(2,
                        "  Error: SECTOR_SEU: invalid placement region for priority seu - assigment ignored");
        return;
    }
    asm_debug_print(2, "  SECTOR_SEU: region decoded: X1=%d Y1=%d X2=%d Y2=%d", corners.x1, corners.y1,
                    corners.x2, corners.y2);
    // No location lies below 0: a negative corner starts the scan there, not billions of steps before.
    const int x_end = std::min(corners.x2, k_region_limit - 1);
    // Both corners belong to the region, unlike in the blacklist scan, hence the limit minus one.
    // A region from X -5, Y 0 to X 10, Y 5000 is scanned for x 0 to 10 and y 0 to 4095.
    const int y_end = std::min(corners.y2, k_region_limit - 1);
    for (int x = std::max(corners.x1, 0); x <= x_end; ++x) {
        for (int y = std::max(corners.y1, 0); y <= y_end; ++y) {
            // Locations without an instance, or whose instance has no sector, are ordinary gaps
            // and are skipped quietly.
            const DBCM_INTENT_INSTANCE* instance = device.get_intent_instance(x, y, 0);
            if (instance == nullptr)
                continue;
            const DBCM_SECTOR* sector = device.get_sector_instance(instance->get_name());
            if (sector == nullptr)
                continue;
            const std::string name = sector->get_name().str();
            ASM_CORE_SECTOR_NAME parsed;
            if (!asm_scan_core_sector_name(name, &parsed)) {
                asm_debug_print(
                    2,
                    "  Error: SECTOR_SEU: incorrect format or data for sector instance:%s. expect "
                    "core_n_n",
                    name.c_str());
                continue;
            }
            // The length is tested before the first four characters are taken. Case is ignored,
            // and a longer prefix that begins with "core" is accepted too.
            if (parsed.prefix.size() < 4 || gen_stricmp(parsed.prefix.substr(0, 4).c_str(), "CORE") != 0)
                continue;
            PB::OPTIONS_SECTOR* record = records->find_or_add(k_core_sector, parsed.a, parsed.b);
            // A record marked by blacklist_core_sectors keeps its state, which is why that step
            // must run first.
            if (record->has_blacklisted() && record->blacklisted()) {
                asm_debug_print(2, "  SECTOR_SEU: Sector %s is blacklisted, SEU priority will not be set",
                                name.c_str());
            } else if (!record->has_seu_priority()) {
                // Reached once per sector: neighbouring locations lead to the same record, and the
                // presence test above then keeps it from being set and logged again.
                record->set_seu_priority(true);
                asm_debug_print(2, "  SECTOR_SEU: sector: %s is set with SEU priority by region (x%d, y%d)",
                                name.c_str(), x, y);
            }
        }
    }
}

void ASM_OPTION2::set_sector_seu_priority_for_region(const std::string& region) {
    asm_set_sector_seu_priority_for_region(*m_inputs.m_dbcm_chip->get_device(), region, &m_sector_records);
}

int ASM_OPTION2::decode_region_coordinate(const std::string& text, const char* letter, int start, int* out) {
    // Only the first character of the letter argument is used; a null or empty one gives -1
    // without looking at the text.
    return letter != nullptr && letter[0] != '\0' ? asm_decode_region_coordinate(text, letter[0], start, out)
                                                  : -1;
}

PB::OPTIONS_SECTOR* ASM_OPTION2::find_or_add_sector(int type, int x0, int x1) {
    return m_sector_records.find_or_add(type, x0, x1);
}

// Returns the record for the type and coordinates, adding one when there is none. The returned
// pointer belongs to the message and must not be kept across clearing or erasing its sectors.
PB::OPTIONS_SECTOR* ASM_SECTOR_RECORDS::find_or_add(int type, int x0, int x1) {
    // Fewer sectors than were indexed means that the message was emptied or replaced. A change
    // that leaves the count as high goes unnoticed here, so code that erases or reloads sectors
    // has to call reset itself.
    if (m_indexed > m_options->sectors_size())
        reset();
    // Indexes what was appended since the last call, including records that other code added
    // straight to the message. emplace keeps an existing entry, so of two records with one key the
    // first is used.
    for (; m_indexed < m_options->sectors_size(); ++m_indexed) {
        const PB::OPTIONS_SECTOR& sector = m_options->sectors(m_indexed);
        m_index.emplace(KEY(static_cast<int>(sector.type()), sector.x0(), sector.x1()), m_indexed);
    }
    // The coordinates are cast to unsigned in the same way as when they are stored, so that the
    // keys built here and in the loop compare equal.
    const KEY key(type, static_cast<uint32_t>(x0), static_cast<uint32_t>(x1));
    if (auto it = m_index.find(key); it != m_index.end())
        return m_options->mutable_sectors(it->second);
    PB::OPTIONS_SECTOR* sector = m_options->add_sectors();
    sector->set_x0(static_cast<uint32_t>(x0));
    sector->set_x1(static_cast<uint32_t>(x1));
    sector->set_type(static_cast<PB::OPTIONS_SECTOR_TYPE>(type));
    // After the loop the count equals the size before the append, which is the position of the new
    // record. With 4 sectors the new one is entered at 4 and the count becomes 5.
    m_index.emplace(key, m_indexed++);
    return sector;
}

// Forgets the index only; the records in the message stay, and the next search indexes them again
// from position 0.
void ASM_SECTOR_RECORDS::reset() {
    m_index.clear();
    m_indexed = 0;
}

bool ASM_OPTION2::parse_sector_name(const std::string& name, std::string* prefix, int* x0, int* x1) {
    return asm_parse_sector_name(name, prefix, x0, x1);
}

// ---- transceiver tiles and CvP ----

namespace {

constexpr const char* k_cvp_tiles_text = "There are more than one CVP enabled tiles.";

bool symbol_is(const DBCM_INSTANCE& instance, KSYM attribute, const char* value) {
    return instance.get_symbol(attribute).str() == value;
}

// A template, so that it takes whichever message class the generated functions return. The flag is
// changed before posting, because the posting call receives the message as it is at that moment.
template <typename MESSAGE>
void post_unreported(MESSAGE* message) {
    message->set_report_flag(false);
    asm_post_message(message, nullptr);
}

// The hard-IP core of an older tile's instance; null without one.
const DBCM_INSTANCE* hip_core_of(const DBCM_INSTANCE& instance) {
    // Two layouts are tried. Once "xhip_block_1" exists the answer comes from inside it, even if
    // that is null; the "u_wrpcie_top" path is tried only when the block is absent.
    if (const DBCM_INSTANCE* block = instance.get_child_instance(dbcm_symbol("xhip_block_1"))) {
        if (const DBCM_INSTANCE* core = block->get_child_instance(dbcm_symbol("hdpe16_hip_core_inst")))
            return core;
        return block->get_child_instance(dbcm_symbol("phip2_core_inst"));
    }
    const DBCM_INSTANCE* top = instance.get_child_instance(dbcm_symbol("u_wrpcie_top"));
    return top != nullptr ? top->get_child_instance(dbcm_symbol("u_core16")) : nullptr;
}

}  // namespace

// Collects the tiles of the chip database, lays out the six tile positions of the part, merges the
// first into the second, and writes one sector per position. check_cvp reads the merged table, so
// it has to wait for all three steps.
void ASM_OPTION2::add_hssi_options() {
    populate_hssi_bcm_data();
    populate_hssi_option_data();
    amend_hssi_option_data();
    if (!m_options.has_device())
        ASM_INTERNAL_ERROR("DBCM options: device is null");
    PB::OPTIONS_DEVICE* device = m_options.mutable_device();
    if (!device->has_sdm())
        ASM_INTERNAL_ERROR("DBCM options: sdm is null");
    bool cvp = check_cvp();
    // The switch only changes the capability flag. An error that check_cvp counted remains
    // counted, and the build still fails.
    if (!cvp && cfg_is_on("force_cvp_on", false)) {
        cvp = true;
        asm_debug_print(2, "SDM_OPTION: Warning - cvp is forced on by INI variable force_cvp_on");
    }
    device->set_cvp_capable(cvp);
    for (const auto& [key, tile] : m_hssi_option_data)
        add_hssi_sector(tile.vessa_type, tile.m_is_active, tile.x0, tile.x1, tile.m_hip_enabled);
}

// Records whether each transceiver tile of the database is active and has its hard IP enabled,
// keyed by instance name. Odd sectors are logged and skipped, while names that cannot be read and
// missing attributes are internal errors.
void ASM_OPTION2::populate_hssi_bcm_data() {
    const DEV_PART_ENUM dev_part_enum = m_inputs.m_chip->get_part_enum();
    check_hssi_inputs(dev_part_enum, m_inputs.m_dbcm_chip);
    const DBCM_DEVICE* dbcm_device = m_inputs.m_dbcm_chip->get_device();
    KSYM_MODIFY_NAMESPACE_SCOPE scope(1);
    const KSYM is_active = dbcm_symbol("is_active");
    const KSYM is_cvp_capable = dbcm_symbol("is_cvp_capable");
    const KSYM is_cvp_enable = dbcm_symbol("is_cvp_enable");
    const KSYM func_mode = dbcm_symbol("func_mode");
    int cvp_tiles = 0;
    for (size_t index = 0; index < dbcm_device->get_num_sectors(); ++index) {
        const DBCM_SECTOR& sector = *dbcm_device->get_sector(index);
        const std::string name = sector.get_name().str();
        const std::string type = sector.get_type().str();
        if (m_dump_option_data)
            asm_debug_print(2, "SDM_OPTION: Sector_id=%d has type = %s and name = %s",
                            static_cast<int>(index), type.c_str(), name.c_str());
        ASM_SECTOR_WORDS words;
        // Applies to the name of each sector, not just transceiver ones, because the word that
        // tells them apart comes from this scan.
        if (!asm_scan_sector_words(name, &words)) {
            const std::string text = "Error: SDM_OPTION: incorrect format or data for sector:" + name +
                                     ".  expect HSSI_n_n or HSSI_n_n_znnnnx.";
            asm_debug_print(2, "%s", text.c_str());
            ASM_INTERNAL_ERROR(text.c_str());
        }
        if (words.word != "HSSI")
            continue;
        if (type.empty() || type[0] != 'z') {
            asm_debug_print(2, "Error: SDM_OPTION: HSSI sector:%s has incorrect type %s", name.c_str(),
                            type.c_str());
            continue;
        }
        // The first instance is taken below without another test, so an empty sector has to be
        // left out here.
        if (sector.size() == 0) {
            asm_debug_print(2, "Error: SDM_OPTION: HSSI sector:%s has no instance", name.c_str());
            continue;
        }
        // For a tile at 0 and 1 this gives "HSSI_0_1". If the part manager reports another type
        // for that position, the tile in the database is not available in the selected part.
        const std::string position = "HSSI_" + std::to_string(words.x0) + "_" + std::to_string(words.x1);
        if (m_inputs.m_part_manager->get_vessa_type(dev_part_enum, position) != type) {
            asm_debug_print(2, "SDM_OPTION:     HSSI sector: %s is not available in this device",
                            name.c_str());
            continue;
        }
        const KSYM instance_name = *sector.begin();
        const std::string instance_text = instance_name.str();
        const DBCM_INSTANCE* instance = m_inputs.m_dbcm_chip->get_instance(instance_name);
        const DBCM_INTENT_INSTANCE* intent = dbcm_device->get_intent_instance(instance_name);
        HSSI_OPTION_DATA record{words.x0, words.x1, type, false, false};
        // The activity flag is read without a fallback, so a tile lacking the instance, the intent
        // or the attribute is treated as a broken database.
        if (instance == nullptr || intent == nullptr || !intent->is_attribute_valid(is_active)) {
            const std::string text = "Error: SDM_OPTION: HSSI BCM INSTANCE " + instance_text +
                                     " does not have is_active attribute.";
            ASM_INTERNAL_ERROR(text.c_str());
        }
        record.m_is_active = symbol_is(*instance, is_active, "TRUE");
        // Tiles with an x1 other than 0 are never entered as hard-IP enabled, whatever their
        // attributes say.
        if (words.x1 != 0) {
            record.m_hip_enabled = false;
        } else if (intent->is_attribute_valid(is_cvp_capable)) {
            // Tiles with the capability attribute state CvP directly, and must then have the
            // enable attribute too. Tiles without it are judged by the function mode of their
            // hard-IP core in the branch further down.
            const bool capable = symbol_is(*instance, is_cvp_capable, "TRUE");
            ASM_ASSERT_TEXT(intent->is_attribute_valid(is_cvp_enable),
                            "intent->is_attribute_valid(is_cvp_enable)");
            const bool enable = symbol_is(*instance, is_cvp_enable, "TRUE");
            if (enable) {
                if (cvp_tiles == 0)
                    cvp_tiles = 1;
                else
                    post_unreported(asm_msg_asm_cvp_invalid_error(k_cvp_tiles_text));
            }
            // Enabled without being capable is contradictory and counts as an error, while the
            // record still follows the enable attribute.
            if (enable && !capable) {
                ++sdm_option_error_count;
                post_unreported(asm_msg_asm_option2_invalid_cvp_attributes_combination_value());
            }
            record.m_hip_enabled = enable;
        } else if (const DBCM_INSTANCE* core = hip_core_of(*instance)) {
            if (!core->has_parameter(func_mode)) {
                const std::string text =
                    "Error: SDM_OPTION: HIP CORE BCM INSTANCE: " + core->get_name().str() +
                    " does not have func_mode attribute.";
                ASM_INTERNAL_ERROR(text.c_str());
            }
            if (symbol_is(*core, func_mode, "ENABLE")) {
                // Among these older tiles only the one with x0 of 0 can be enabled for CvP;
                // another tile with an enabled core is logged and its flag stays false.
                if (words.x0 != 0) {
                    asm_debug_print(2,
                                    "SDM_OPTION:             Legacy tiles: Cvp_enable will be set to false");
                } else {
                    if (cvp_tiles > 0)
                        post_unreported(asm_msg_asm_cvp_invalid_error(k_cvp_tiles_text));
                    ++cvp_tiles;
                    record.m_hip_enabled = true;
                }
            }
        }
        // The instance name must be unique in the table. The record has been moved from at this
        // point and must not be used afterwards.
        if (!m_hssi_bcm_data.emplace(instance_text, std::move(record)).second) {
            const std::string text = "Error: SDM_OPTION: duplicate hssi_bcm_instance: " + instance_text;
            ASM_INTERNAL_ERROR(text.c_str());
        }
    }
    asm_debug_print(2, "SDM_OPTION: number of cvp_enabled tiles=%d", cvp_tiles);
}

// Lays out the positions "hssi_0_0" to "hssi_2_1", three values of x0 by two of x1, with both
// flags cleared. Where the part manager gives an empty type, the sector is later written as not
// present.
void ASM_OPTION2::populate_hssi_option_data() {
    const DEV_PART_ENUM dev_part_enum = m_inputs.m_chip->get_part_enum();
    check_hssi_inputs(dev_part_enum, m_inputs.m_dbcm_chip);
    for (int x1 = 0; x1 <= 1; ++x1)
        for (int x0 = 0; x0 <= 2; ++x0) {
            const std::string key = "hssi_" + std::to_string(x0) + "_" + std::to_string(x1);
            m_hssi_option_data[key] = HSSI_OPTION_DATA{
                x0, x1, m_inputs.m_part_manager->get_vessa_type(dev_part_enum, key), false, false};
        }
}

// Copies the flags of the database tiles to the positions whose key occurs inside the instance
// name. Several instances may match one position, but at most one may be active and at most one
// may have its hard IP enabled.
void ASM_OPTION2::amend_hssi_option_data() {
    for (auto& [key, tile] : m_hssi_option_data) {
        ASM_ASSERT_TEXT(!tile.m_is_active, "SDM_OPTION: option_data.m_is_active should not have been set");
        ASM_ASSERT_TEXT(!tile.m_hip_enabled,
                        "SDM_OPTION: option_data.m_hip_enabled should not have been set");
        for (const auto& [instance, bcm] : m_hssi_bcm_data) {
            if (instance.find(key) == std::string::npos)
                continue;
            // If the types agree, the coordinates taken from the sector name must agree with the
            // position as well; a mismatch means the database contradicts itself.
            if (gen_stricmp(tile.vessa_type.c_str(), bcm.vessa_type.c_str()) == 0 &&
                (tile.x0 != bcm.x0 || tile.x1 != bcm.x1))
                ASM_INTERNAL_ERROR("SDM_OPTION: corrupt DBCM database on HSSI");
            if (bcm.m_is_active) {
                if (tile.m_is_active) {
                    const std::string text = "Error: SDM_OPTION: duplicate set is_active true on: " + key +
                                             " with second bcm_instance: " + instance;
                    ASM_INTERNAL_ERROR(text.c_str());
                }
                tile.m_is_active = true;
            }
            if (bcm.m_hip_enabled) {
                if (tile.m_hip_enabled) {
                    const std::string text = "Error: SDM_OPTION: duplicate set hip_enabled true on: " + key +
                                             " with second bcm_instance: " + instance;
                    ASM_INTERNAL_ERROR(text.c_str());
                }
                tile.m_hip_enabled = true;
            }
        }
    }
    // Applied after the merge, so the configuration list wins over the database. Only the activity
    // flag is cleared and the CvP flag stays as it was.
    for (const auto& [x0, x1] : asm_scan_unpowered_hssi_list(cfg_get_value("unpowered_hssi_list"))) {
        const std::string key = "hssi_" + std::to_string(x0) + "_" + std::to_string(x1);
        auto it = m_hssi_option_data.find(key);
        // The list may name only the six positions laid out before; an entry such as 3 and 0 has
        // none and stops the build.
        if (it == m_hssi_option_data.end()) {
            const std::string text =
                "SDM_OPTION: Error: HSSI option data map corrupt - missing entry for " + key;
            ASM_INTERNAL_ERROR(text.c_str());
        }
        if (it->second.m_is_active) {
            it->second.m_is_active = false;
            asm_debug_print(2, "SDM_OPTION:        warning - INI unpowered an active %s", key.c_str());
        }
    }
}

// Returns true only when the setting asks for CvP and a tile supports it. Asking without such a
// tile is a counted error; a capable tile without the request just gets a message. More than one
// capable tile is logged here and does not change the answer.
bool ASM_OPTION2::check_cvp() {
    const auto tiles = std::count_if(m_hssi_option_data.begin(), m_hssi_option_data.end(),
                                     [](const auto& entry) { return entry.second.m_hip_enabled; });
    if (tiles > 1)
        asm_debug_print(2, "SDM_OPTION: Illegal error: There are more than 1 tile with cvp_enable attribute");
    const bool capable = tiles > 0;
    const bool enabled = static_cast<int>(get_enum_setting(var(724), value(3))) == 169;
    if (enabled && capable) {
        asm_post_message(asm_msg_asm_option2_design_is_cvp_ready(), nullptr);
        return true;
    }
    if (enabled) {
        ++sdm_option_error_count;
        asm_post_message(asm_msg_asm_option2_design_not_cvp_capable(), nullptr);
    } else if (capable) {
        post_unreported(asm_msg_asm_option2_cvp_enable());
    }
    return false;
}

// Appends one transceiver sector and stops on a record with the same type and coordinates. It adds
// to the message directly, and the sector index picks the record up at its next search.
void ASM_OPTION2::add_hssi_sector(const std::string& vessa_type, bool is_active, int x0, int x1,
                                  bool cvp_enable) {
    for (const PB::OPTIONS_SECTOR& sector : m_options.sectors())
        if (sector.type() == PB::SECTOR_HSSI && sector.vessa_type() == vessa_type &&
            sector.x0() == static_cast<uint32_t>(x0) && sector.x1() == static_cast<uint32_t>(x1)) {
            asm_debug_print(
                2, "Error: SDM_OPTION: Duplicate vessa instance with same type=%s and x0=%d and x1=%d",
                vessa_type.c_str(), x0, x1);
            ASM_INTERNAL_ERROR("Duplicate vessa instance with same type and x0 and x1");
        }
    PB::OPTIONS_SECTOR* sector = m_options.add_sectors();
    sector->set_x0(static_cast<uint32_t>(x0));
    sector->set_x1(static_cast<uint32_t>(x1));
    sector->set_type(PB::SECTOR_HSSI);
    sector->set_vessa_type(vessa_type);
    sector->set_vessa_presence(!vessa_type.empty());
    sector->set_vessa_state(is_active ? PB::VESSA_STATE_0 : PB::VESSA_STATE_1);
    // One switch marks the tiles alike, whatever their state or type.
    sector->set_vessa_compatibility(m_force_all_vessa_na ? PB::VESSA_COMPATIBILITY_1
                                                         : PB::VESSA_COMPATIBILITY_0);
    sector->set_cvp_enable(cvp_enable);
    asm_debug_print(2, "SDM_OPTION:   set HSSI x0=, x1 =%d,%d with unpower:%d, vessa_type:%s", x0, x1,
                    is_active ? 0 : 1, vessa_type.c_str());
}
// ---- security options ----

namespace {

// Fuse settings and their fields, in the order they are written.
struct FUSE {
    // Number of the setting; the value read for it is translated by fuse_value_of and stored
    // through the member pointer beside it, so adding a fuse takes only another row.
    int variable;
    void (PB::OPTIONS_FUSE::*set)(PB::OPTIONS_FUSE_ENUM_VALUE);
};
constexpr FUSE k_fuses[] = {
    {1410, &PB::OPTIONS_FUSE::set_disable_jtag},
    {1411, &PB::OPTIONS_FUSE::set_force_sdm_clock_to_int_osc},
    {1412, &PB::OPTIONS_FUSE::set_force_encryption_key_update},
    {1413, &PB::OPTIONS_FUSE::set_disable_virtual_efuses},
    {1414, &PB::OPTIONS_FUSE::set_lock_security_efuses},
    {1415, &PB::OPTIONS_FUSE::set_disable_hps_debug},
    {1416, &PB::OPTIONS_FUSE::set_disable_encryption_key_in_efuses},
    {1417, &PB::OPTIONS_FUSE::set_disable_encryption_key_in_bbram},
    {1418, &PB::OPTIONS_FUSE::set_disable_puf_wrapped_encryption_key},
};

}  // namespace

// Anything but 476 and 477 selects BBRAM, including the value used when the setting is absent.
PB::OPTIONS_SDM_ENCRYPTION_KEY_SELECT ASM_OPTION2::key_select_of(int setting) {
    switch (setting) {
        case 476:
            return PB::KEY_SELECT_EFUSES;
        case 477:
            return PB::KEY_SELECT_PUF;
        default:
            return PB::KEY_SELECT_BBRAM;
    }
}

// Unlisted values, among them the 3 used for an absent setting, mean that the fuse is not set. The
// checks in the security step compare with that value only and treat the three set values alike.
PB::OPTIONS_FUSE_ENUM_VALUE ASM_OPTION2::fuse_value_of(int setting) {
    switch (setting) {
        case 2:
            return PB::FUSE_SET_1;
        case 478:
            return PB::FUSE_SET_2;
        case 479:
            return PB::FUSE_SET_3;
        default:
            return PB::FUSE_NOT_SET;
    }
}

namespace {

// An absent setting arrives as 52, which is not listed and therefore means no response.
PB::OPTIONS_ANTI_TAMPER_RESPONSE_LEVEL response_level_of(int64_t setting) {
    switch (setting) {
        case 480:
            return PB::TAMPER_RESPONSE_2;
        case 481:
            return PB::TAMPER_RESPONSE_3;
        case 482:
            return PB::TAMPER_RESPONSE_4;
        case 483:
            return PB::TAMPER_RESPONSE_5;
        default:
            return PB::TAMPER_RESPONSE_NONE;
    }
}

// The fuse that must stay clear for a key select, with its message and debug line.
struct KEY_STORE_FUSE {
    // Each row belongs to one key select, so a single build can report at most one of them. The
    // getter and setter of a row must name the same field, or the check would clear a different
    // fuse than it tested.
    PB::OPTIONS_SDM_ENCRYPTION_KEY_SELECT key_select;
    PB::OPTIONS_FUSE_ENUM_VALUE (PB::OPTIONS_FUSE::*get)() const;
    void (PB::OPTIONS_FUSE::*set)(PB::OPTIONS_FUSE_ENUM_VALUE);
    // A function, not a message, so that a message is created only when its row fails.
    MSG_E* (*message)();
    const char* debug;
};
const KEY_STORE_FUSE k_key_store_fuses[] = {
    {PB::KEY_SELECT_EFUSES, &PB::OPTIONS_FUSE::disable_encryption_key_in_efuses,
     &PB::OPTIONS_FUSE::set_disable_encryption_key_in_efuses,
     asm_msg_asm_option2_invalid_disable_encryption_key_in_efuses,
     "Error: SOF_OPTION: key_select is eFuses and security option has disabled it"},
    {PB::KEY_SELECT_BBRAM, &PB::OPTIONS_FUSE::disable_encryption_key_in_bbram,
     &PB::OPTIONS_FUSE::set_disable_encryption_key_in_bbram,
     asm_msg_asm_option2_invalid_disable_encryption_key_in_bbram,
     "Error: SOF_OPTION: key_select is BBRAM and security option has disabled it"},
    {PB::KEY_SELECT_PUF, &PB::OPTIONS_FUSE::disable_puf_wrapped_encryption_key,
     &PB::OPTIONS_FUSE::set_disable_puf_wrapped_encryption_key,
     asm_msg_asm_option2_invalid_disable_puf_wrapped_encryption_key,
     "Error: SOF_OPTION: key_select is PUF and security option has disabled it"},
};

// Anti-tamper settings in the order they are written. A row with a label checks its value (after zero_as
// for 0 when that is not 0) and writes the replacement with an error when the check fails.
enum class SETTING_KIND { ENUMERATION, BOOLEAN, UNSIGNED, SIGNED };
// One row describes how a setting is read, checked and stored. Values travel as int64_t, which
// holds both the unsigned percentages and the negative bounds without change. The check sees the
// message as filled so far, so it can rely only on fields of earlier rows.
struct TAMPER_FIELD {
    int variable;
    SETTING_KIND kind;
    int64_t default_value;
    void (*write)(PB::OPTIONS_ANTI_TAMPER*, int64_t);
    const char* label = nullptr;
    bool (*valid)(const PB::OPTIONS_ANTI_TAMPER&, int64_t) = nullptr;
    int64_t replacement = 0;
    const char* debug = nullptr;
    int64_t zero_as = 0;
};
// Row order carries meaning: a detection switch must come before the values whose check reads it,
// and the upper temperature bound before the lower one, after which the two are compared.
const TAMPER_FIELD k_tamper_fields[] = {
    {1422, SETTING_KIND::ENUMERATION, 52,
     [](PB::OPTIONS_ANTI_TAMPER* t, int64_t v) { t->set_response(response_level_of(v)); }},
    {1419, SETTING_KIND::BOOLEAN, 0,
     [](PB::OPTIONS_ANTI_TAMPER* t, int64_t v) { t->set_enable_frequency_detection(v != 0); }},
    {1423, SETTING_KIND::UNSIGNED, 35,
     [](PB::OPTIONS_ANTI_TAMPER* t, int64_t v) {
         t->set_frequency_range_detection_in_percentage(static_cast<uint32_t>(v));
     },
     "frequency",
     [](const PB::OPTIONS_ANTI_TAMPER& t, int64_t v) {
         // The four percentages are enforced only while frequency detection is on. With it on, 42
         // is an error and becomes 35; with it off, 42 is stored as it is. A 0 has already been
         // turned into 35 without an error.
         return !t.enable_frequency_detection() || v == 35 || v == 40 || v == 45 || v == 50;
     },
     35,
     "SDM_OPTION: ANTI_TAMPER - frequency range detection is set to an illegal percentage:%d. The valid "
     "range is "
     "35,40,45 and 50%%",
     35},
    {1420, SETTING_KIND::BOOLEAN, 0,
     [](PB::OPTIONS_ANTI_TAMPER* t, int64_t v) { t->set_enable_temperature_detection(v != 0); }},
    {1424, SETTING_KIND::SIGNED, 127,
     [](PB::OPTIONS_ANTI_TAMPER* t, int64_t v) {
         t->set_temperature_detection_upper_value(static_cast<int32_t>(v));
     },
     "temperature upper bound",
     [](const PB::OPTIONS_ANTI_TAMPER& t, int64_t v) {
         // The bound is checked only while temperature detection is on, so an unused setting
         // cannot fail the build. The lower bound row does the same with -128.
         return !t.enable_temperature_detection() || v <= 127;
     },
     127, "SDM_OPTION: ANTI_TAMPER - temperature tamper upper_bound %d exceeds the limit 127"},
    {1425, SETTING_KIND::SIGNED, -128,
     [](PB::OPTIONS_ANTI_TAMPER* t, int64_t v) {
         t->set_temperature_detection_lower_value(static_cast<int32_t>(v));
     },
     "temperature lower bound",
     [](const PB::OPTIONS_ANTI_TAMPER& t, int64_t v) {
         return !t.enable_temperature_detection() || v >= -128;
     },
     -128, "SDM_OPTION: ANTI_TAMPER - temperature tamper lower_bound %d exceeds the limit -128"},
    {1426, SETTING_KIND::BOOLEAN, 0,
     [](PB::OPTIONS_ANTI_TAMPER* t, int64_t v) { t->set_enable_vccl_voltage_detection(v != 0); }},
    {1427, SETTING_KIND::BOOLEAN, 0,
     [](PB::OPTIONS_ANTI_TAMPER* t, int64_t v) { t->set_enable_vccl_sdm_voltage_detection(v != 0); }},
    {1428, SETTING_KIND::UNSIGNED, 0,
     [](PB::OPTIONS_ANTI_TAMPER* t, int64_t v) {
         // The check that follows applies whether or not a voltage detection is on. The value was
         // read as unsigned, so testing the upper limit is enough.
         t->set_voltage_range_detection_in_percentage(static_cast<uint32_t>(v));
     },
     "voltage", [](const PB::OPTIONS_ANTI_TAMPER&, int64_t v) { return v <= 255; }, 0,
     "SDM_OPTION: ANTI_TAMPER - voltage range detection is set to an illegal percentage:%d. The valid range "
     "is 0 "
     "to 255"},
    {645, SETTING_KIND::BOOLEAN, 0,
     [](PB::OPTIONS_ANTI_TAMPER* t, int64_t v) { t->set_enable_fpga_tamper_detection(v != 0); }},
};

// Key files are kilobytes; a larger file is refused before memory is taken for it.
constexpr int64_t k_max_kky_bytes = 64 * 1024;

constexpr const char* k_key_select_variable = "PROGRAMMING_BITSTREAM_ENCRYPTION_KEY_SELECT";
// Marks that no settings file has supplied a reference value yet.
constexpr const char* k_key_select_unread = "default";

}  // namespace

// Stores the file's bytes as the design key and returns true only when the whole file was read; a
// refusal leaves the device message untouched. The debug format must take a string and an int, and
// the failure format a string if the path is to be put in.
bool asm_read_kky_file(const FIO_PATH& path, const char* debug_format, const char* failure_format,
                       bool path_in_failure, PB::OPTIONS_DEVICE* device) {
    const std::string full = path.fullpath();
    std::string not_good = failure_format;
    if (path_in_failure) {
        // The path replaces the two characters of "%s", so format length plus path length plus one
        // always has room for the result and its end: 20 and 30 characters give 48, in a buffer of
        // 51.
        std::vector<char> text(not_good.size() + full.size() + 1);
        std::snprintf(text.data(), text.size(), failure_format, full.c_str());
        not_good = text.data();
    }
    // The negative start value tells the refusal below that there is no descriptor to close yet.
    int fd = -1;
    // The one way out for failures: it closes the descriptor if open, logs the reason, counts the
    // error, posts the message and gives false. Further checks should leave through it, or the
    // descriptor stays open.
    const auto refuse = [&](const std::string& reason) {
        if (fd >= 0)
            ::close(fd);
        asm_debug_print(2, "%s", reason.c_str());
        ++sdm_option_error_count;
        asm_post_message(asm_msg_asm_option2_missing_kky_file(full), nullptr);
        return false;
    };
    if (!FIO_FILE_SYSTEM::exists(FIO_PATH(full)))
        return refuse("Failed in reading KKY status");
    // Opened without blocking and checked on the descriptor, so that a FIFO or device never stalls the
    // read and the file read is the file checked.
    fd = ::open(full.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0)
        return refuse("Failed in reading KKY status");
    if (!S_ISREG(status.st_mode))
        return refuse(not_good);
    const int64_t size = status.st_size;
    // The format takes an int, so a size beyond its range is capped before the cast instead of
    // wrapping to a wrong number.
    asm_debug_print(2, debug_format, full.c_str(), static_cast<int>(std::min<int64_t>(size, INT32_MAX)));
    // Sizes from 48 up to and including 65536 bytes pass the two tests; 47 and 65537 do not. The
    // content itself is not examined.
    if (size < 48)
        return refuse("Incorrect formated KKY file - must have at least 48 Bytes");
    if (size > k_max_kky_bytes)
        return refuse("KKY file is larger than " + std::to_string(k_max_kky_bytes) + " bytes");
    std::string bytes(static_cast<size_t>(size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        // A read may deliver fewer bytes than asked, hence the loop. An interrupted call is
        // repeated, and an end of file or another error leaves the count short, which is refused
        // below. If the file grows meanwhile, only the size measured first is read.
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (done != bytes.size())
        return refuse(not_good);
    ::close(fd);
    device->set_design_kky(bytes);
    return true;
}

bool ASM_OPTION2::read_kky_file(const FIO_PATH& path) {
    return asm_read_kky_file(path, "OPTION_KKY: read %s with bytesize : %d\n", "KKY file is not good", false,
                             m_options.mutable_device());
}

// Looks up the signed kind of option, which the unsigned getter does not find. The temperature
// bounds use it, as one of them may be negative.
int ASM_OPTION2::get_signed_setting(ACF_VARIABLE_TYPE_ENUM variable, int default_value) const {
    const auto* option = setting_option<3>(m_inputs.m_flat_cap, variable);
    return option != nullptr ? option->get_value() : default_value;
}

// Handles the authentication key, encryption, fuses and tamper protection in that order, then
// clears fuses that contradict other options. It relies on the clock and the HPS mode being set by
// earlier steps.
void ASM_OPTION2::add_security_options() {
    PB::OPTIONS_DEVICE* device = m_options.mutable_device();
    PB::OPTIONS_SDM* sdm = device->mutable_sdm();
    bool authentication_capable = true;
    // Base family 28 supports authentication only with the configuration switch on; other families
    // count as capable.
    if (m_inputs.m_chip->get_base_family_enum() == static_cast<DEV_FAMILY_ENUM>(28)) {
        authentication_capable = cfg_is_on("asm_enable_pelorn_security_support");
        if (authentication_capable)
            asm_debug_print(2, "SDM_OPTION: pelorn authentication capable because of INI variable");
    }
    bool authentication = false;
    // Authentication is on only if a key file is named, exists, is allowed for the family and was
    // read completely. A named file that is missing or not allowed is a counted error, while no
    // setting at all just leaves authentication off.
    if (const auto* key_file =
            HDB_DERIVED_OPTION<2>::get_single_option(m_inputs.m_flat_cap, var(1399), true)) {
        const FIO_PATH path(key_file->get_value());
        if (FIO_FILE_SYSTEM::exists(path)) {
            if (authentication_capable) {
                authentication = read_kky_file(path);
            } else {
                ++sdm_option_error_count;
                asm_post_message(asm_msg_asm_authentication_not_supported(), nullptr);
            }
        } else {
            asm_debug_print(2, "Failed to find Global KKY file %s", path.fullpath().c_str());
            ++sdm_option_error_count;
            asm_post_message(asm_msg_asm_option2_missing_kky_file(path.fullpath()), nullptr);
        }
    }
    const auto* pr_pof_id = HDB_DERIVED_OPTION<1>::get_single_option(m_inputs.m_flat_cap, var(1400), true);
    // An absent setting means enabled, so only an explicit off can lead to the conflict tested
    // below.
    const bool enable_pr_pof_id = pr_pof_id != nullptr ? pr_pof_id->get_value() : true;
    device->set_enable_pr_pof_id(enable_pr_pof_id);
    sdm->set_rsu_max_retry_count(get_int_setting(var(1409), 1));
    // Applies only to designs with regions, the case in which the PR object exists.
    if (m_pr_option_data != nullptr && authentication && !enable_pr_pof_id) {
        ++sdm_option_error_count;
        asm_debug_print(2, "Error: SOF_OPTION: PR POF ID must be enabled to allow authentication feature");
        asm_post_message(asm_msg_asm_enable_pr_pof_id_is_required_for_authentication(), nullptr);
    }

    const auto* encryption_option =
        HDB_DERIVED_OPTION<1>::get_single_option(m_inputs.m_flat_cap, var(1404), true);
    const bool encryption = encryption_option != nullptr && encryption_option->get_value();
    const DEV_PART_ENUM dev_part_enum = m_inputs.m_chip->get_part_enum();
    if (dev_part_enum == DEV_PART_INVALID || dev_part_enum == DEV_PART_GENERIC)
        ASM_INTERNAL_ERROR(k_part_is_real);
    // Part trait 48 decides whether encryption is available. A part without it gets an error only
    // when the design actually asks for encryption.
    if (part_has_trait(48)) {
        asm_debug_print(2, "SDM_OPTION: encryption capable because of AS device");
    } else if (encryption) {
        ++sdm_option_error_count;
        asm_post_message(asm_msg_asm_encryption_not_supported(), nullptr);
    }
    sdm->set_encryption(encryption);
    check_key_select_consistency();

    sdm->set_encryption_key_select(key_select_of(static_cast<int>(get_enum_setting(var(1405), value(475)))));
    sdm->set_encryption_update_ratio(get_int_setting(var(1406), 0));
    sdm->set_cnoc_scrambling(get_bool_setting(var(1407), false));
    // The fuses are first taken from the settings as they are; the checks further down then reset
    // those that clash with the options written so far.
    PB::OPTIONS_FUSE* fuse = sdm->mutable_fuse();
    for (const FUSE& entry : k_fuses)
        (fuse->*entry.set)(fuse_value_of(static_cast<int>(get_enum_setting(var(entry.variable), value(3)))));
    add_anti_tamper_options();

    // Captures nothing, since the counter is global. Callers reset the offending fuse before the
    // call, so the saved message is free of the contradiction although the build fails.
    auto fail = [](const char* debug, MSG_E* message) {
        ++sdm_option_error_count;
        asm_debug_print(2, "%s", debug);
        asm_post_message(message, nullptr);
    };
    if (encryption && !authentication)
        fail("Error: SOF_OPTION: authentication must be enabled to do encryption",
             asm_msg_asm_option2_encryption_without_authentication());
    // With an initialization clock of 25 MHz, a fuse that forces the internal oscillator cannot be
    // honoured: it is reset and the error counted. Only a clock of 0 lets it stand.
    if (device->device_init_clock_hz() != 0 && fuse->force_sdm_clock_to_int_osc() != PB::FUSE_NOT_SET) {
        fuse->set_force_sdm_clock_to_int_osc(PB::FUSE_NOT_SET);
        fail("Error: SOF_OPTION: FORCE_SDM_CLOCK_TO_INT_OSC is set but config clock source is not Int Osc",
             asm_msg_asm_option2_invalid_force_sdm_clock_to_int_osc());
    }
    if (device->has_hps() && device->hps().hps_dap_split_mode() != PB::HPS_DAP_DISABLED &&
        fuse->disable_hps_debug() != PB::FUSE_NOT_SET) {
        fuse->set_disable_hps_debug(PB::FUSE_NOT_SET);
        fail("Error: SOF_OPTION: DISABLE_HPS_DEBUG secu option is HPS DAP is enabled",
             asm_msg_asm_option2_invalid_disable_hps_debug());
    }
    // Looks for a fuse that disables the very key store the design has selected. If eFuses are
    // selected and their key fuse is set, that fuse is reset; fuses for the other stores are left
    // alone.
    for (const KEY_STORE_FUSE& entry : k_key_store_fuses) {
        if (sdm->encryption_key_select() != entry.key_select || (fuse->*entry.get)() == PB::FUSE_NOT_SET)
            continue;
        (fuse->*entry.set)(PB::FUSE_NOT_SET);
        fail(entry.debug, entry.message());
    }
    // A ratio of 0 means no key updates, so forcing them would contradict it.
    if (sdm->encryption_update_ratio() == 0 && fuse->force_encryption_key_update() != PB::FUSE_NOT_SET) {
        fuse->set_force_encryption_key_update(PB::FUSE_NOT_SET);
        fail("Error: SOF_OPTION: key_update ratio is 0 and security option has forced it",
             asm_msg_asm_option2_invalid_force_encryption_key_update());
    }
}

// Demands the same key select in the settings files of all revisions. The first file that can be
// read gives the reference and later ones are compared with it; files that cannot be read take no
// part.
void ASM_OPTION2::check_key_select_consistency() {
    std::string reference = k_key_select_unread;
    std::string revision_value;
    for_each_revision_settings_file(
        [&](const std::vector<std::unique_ptr<ACF_ASSIGNMENT>>& assignments, bool read) {
            if (!read)
                return true;
            for (const auto& assignment : assignments) {
                // Cleared for each assignment, so a file whose assignments do not include the
                // variable compares as empty. It therefore differs from a revision that does set a
                // value.
                revision_value.clear();
                if (assignment->get_file_category() == 9 &&
                    assignment->get_variable_string() == k_key_select_variable) {
                    revision_value = assignment->get_value(false);
                    // The first matching assignment decides; later ones in the same file are not
                    // looked at.
                    break;
                }
            }
            if (reference == k_key_select_unread) {
                reference = revision_value;
                return true;
            }
            if (revision_value == reference)
                return true;
            ++sdm_option_error_count;
            asm_post_message(asm_msg_asm_option2_encryption_key_sel(), nullptr);
            // Ends the walk after the first difference, so the error is counted and posted once
            // however many revisions differ.
            return false;
        });
}

// Takes each row through the same steps: read by kind, replace a 0 where the row says so, check,
// fall back to the replacement with an error, and write. Because the replacement is written, later
// rows and their checks see an allowed value.
void ASM_OPTION2::add_anti_tamper_options() {
    PB::OPTIONS_ANTI_TAMPER* tamper = m_options.mutable_device()->mutable_anti_tamper();
    for (const TAMPER_FIELD& field : k_tamper_fields) {
        int64_t setting = 0;
        switch (field.kind) {
            case SETTING_KIND::ENUMERATION:
                setting = get_enum_setting(var(field.variable), value(static_cast<int>(field.default_value)));
                break;
            case SETTING_KIND::BOOLEAN:
                setting = get_bool_setting(var(field.variable), field.default_value != 0) ? 1 : 0;
                break;
            case SETTING_KIND::UNSIGNED:
                setting = get_int_setting(var(field.variable), static_cast<unsigned>(field.default_value));
                break;
            case SETTING_KIND::SIGNED:
                setting = get_signed_setting(var(field.variable), static_cast<int>(field.default_value));
                break;
        }
        // Happens before the check, so a 0 in such a row is taken as unset and causes no error.
        if (setting == 0 && field.zero_as != 0)
            setting = field.zero_as;
        if (field.valid != nullptr && !field.valid(*tamper, setting)) {
            ++sdm_option_error_count;
            asm_debug_print(2, field.debug, static_cast<int>(setting));
            asm_post_message(
                asm_msg_asm_option2_invalid_tamper_value(static_cast<uint32_t>(setting), field.label),
                nullptr);
            // The error is already counted, so this keeps an illegal value out of the message but
            // does not rescue the build.
            setting = field.replacement;
        }
        field.write(tamper, setting);
        // Made at the row of the lower bound, the first moment when both bounds are written. An
        // upper bound of 10 with a lower one of 20 is a counted error; equal bounds pass. Neither
        // value is changed.
        if (field.variable == 1425 && tamper->enable_temperature_detection() &&
            tamper->temperature_detection_upper_value() < tamper->temperature_detection_lower_value()) {
            const int upper = tamper->temperature_detection_upper_value();
            const int lower = tamper->temperature_detection_lower_value();
            ++sdm_option_error_count;
            asm_debug_print(
                2, "SDM_OPTION: ANTI_TAMPER - temperature tamper upper_bound %d lower than lower_bound %d",
                upper, lower);
            asm_post_message(asm_msg_asm_option2_invalid_tamper_bound_value(static_cast<uint32_t>(upper),
                                                                            static_cast<uint32_t>(lower)),
                             nullptr);
        }
    }
}
