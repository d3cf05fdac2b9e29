/*
 * Checks the assembler's messages from registration to posting, together with its debug lines and
 * debug-data interfaces. Two tables written by hand serve as the reference: one of registered IDs
 * with their types, one of factory calls with the message each must build. The tests compare the
 * running program with these tables, then follow single messages through suppression and posting.
 * The default message index and the list of debug lines are shared by the whole process, so tests
 * that change or count them reset or clear them. A new message needs a row in both tables, and the
 * two counts must be raised with it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asm_isld_sys.h"
#include "asm_util.h"
#include "core_mem.h"
#include "core_msg.h"
#include "testkit.h"

namespace asm_util_test {

// The registration list, written out independently: ID and post type (0 error, 1 info, 2 warning).
const std::vector<std::pair<unsigned, int>> k_registered = {
    {115008, 0}, {115009, 2}, {115010, 2}, {115011, 1}, {115012, 2}, {115013, 0}, {115014, 1}, {18636, 2},
    {115018, 0}, {115019, 2}, {115020, 1}, {115021, 1}, {115022, 2}, {115023, 0}, {115024, 0}, {115025, 0},
    {115026, 2}, {115027, 2}, {115028, 0}, {115029, 2}, {115030, 1}, {115031, 1}, {115033, 0}, {115034, 1},
    {115035, 2}, {10927, 2},  {12914, 2},  {13195, 2},  {14563, 2},  {14564, 2},  {16254, 0},  {16255, 0},
    {16256, 0},  {16257, 0},  {18542, 0},  {18543, 0},  {18573, 2},  {19088, 2},  {19238, 2},  {19239, 2},
    {19761, 0},  {19762, 2},  {19763, 2},  {19989, 0},  {20318, 2},  {20376, 1},  {20393, 0},  {20444, 2},
    {20459, 0},  {20536, 2},  {20553, 1},  {20588, 0},  {20589, 0},  {20812, 0},  {20813, 0},  {20814, 0},
    {20815, 0},  {20975, 0},  {20818, 0},  {20834, 0},  {20835, 1},  {20840, 0},  {20922, 0},  {20961, 2},
    {21654, 0},  {21737, 0},  {21836, 2},  {21985, 2},  {22083, 2},  {22085, 2},  {22124, 0},  {22140, 0},
    {22183, 0},  {22185, 2},  {22207, 0},  {22209, 0},  {22258, 0},  {22268, 2},  {22288, 0},  {22302, 2},
    {21671, 0},
};

// Nothing in the test triggers the registration: the IDs must already be there from loading the
// program.
TEST(AsmStartup, LoadingRegistersTheEightyOneIdsInOrder) {
    // Guards the list above against a lost or doubled row: ten lines of eight pairs and one last
    // pair make 81.
    ASSERT_EQ(k_registered.size(), 81U);
    std::vector<std::pair<unsigned, int>> found;
    // Other modules may register IDs as well, so the assembler's block is recognized by its first
    // ID, 115008. If no block starts with it, found stays empty and the comparison fails; if two
    // did, they would be joined and fail too.
    for (const auto& registration : msg_id_registrations())
        if (!registration.empty() && registration.front().first == 115008)
            for (const auto& [id, type] : registration)
                found.emplace_back(id, static_cast<int>(type));
    // Vectors compare element by element, so a changed order fails even when the same IDs and
    // types are present.
    EXPECT_EQ(found, k_registered);
    // The lookup by ID is a second view of the same registrations, tried here with an error, an
    // info and a warning. at throws for an unknown ID, which fails the test instead of adding an
    // entry.
    const auto ids = msg_registered_ids();
    EXPECT_EQ(ids.at(115013), MSG_POST_TYPE_ERROR);
    EXPECT_EQ(ids.at(20376), MSG_POST_TYPE_INFO);
    EXPECT_EQ(ids.at(22302), MSG_POST_TYPE_WARNING);
    EXPECT_EQ(ids.at(115008), MSG_POST_TYPE_ERROR);  // carried by no message of bitforge
    const auto tags = mem_registered_tags();
    // Exactly one, so a missing tag and a tag registered twice both fail.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "ASM"), 1);
}

// A factory row written out independently: the call with sample inserts, kind, ID, level (-1 none),
// the text with the inserts in place, and the message name.
struct FACTORY_ROW {
    // Holds a call and not a finished message, so a message exists only once the test makes it and
    // can own it. Rows can then be copied freely with no question of who deletes what. It also
    // lets a message be built under the index settings in force at that moment.
    std::function<MSG_POST*()> make;
    int type;
    unsigned id;
    int level;
    // Compared character by character, so double spaces and a space at the end are part of the
    // expected text.
    std::string text;
    std::string name;
};

// The two advance-information messages start with this text and differ in their last sentence. The
// space at the end separates the two parts. The device name D1 is already written in, so both
// calls must pass "D1".
const std::string k_preliminary =
    "Compilation Report contains advance information. Specifications for device D1 are subject to change. "
    "Contact Zedra for information on availability. ";

// Returns one row for each factory under test. The lambdas capture nothing and return new
// messages, so building the list allocates none. Long texts are split into adjacent literals,
// which the compiler joins without adding anything: a space between two parts must stand inside
// one of the literals.
std::vector<FACTORY_ROW> factory_rows() {
    return {
        {[] { return asm_msg_asm_advance_info("D1"); }, 2, 18636, 1,
         k_preliminary + "No programming file will be generated.", "WASM_ASM_ADVANCE_INFO"},
        {[] { return asm_msg_asm_pr_advance_info("D1"); }, 2, 19088, 1,
         k_preliminary + "No partial reconfiguration programming files will be generated.",
         "WASM_ASM_PR_ADVANCE_INFO"},
        {[] { return asm_msg_asm_benchmark_compile(); }, 0, 115018, 0,
         "Design was synthesized in a benchmarking mode. No programming file will be generated.",
         "EASM_ASM_BENCHMARK_COMPILE"},
        {[] { return asm_msg_asm_pgm_file_gen_not_supported("A, B"); }, 2, 20536, 0,
         "Programming file generation feature has been removed from the compilation flow and the "
         "corresponding "
         "legacy settings in the Zedra Korvane Crest Setting File (.ksf) have been ignored: A, B. Use "
         "Pyrelix or "
         "Marquen tool to generate a programming file.",
         "WASM_ASM_PGM_FILE_GEN_NOT_SUPPORTED"},
        {[] { return asm_msg_asm_report_hash("CVP", "abc"); }, 1, 20553, 0, "Using CVP Hash abc",
         "IASM_ASM_REPORT_HASH"},
        {[] { return asm_msg_asm_assignments_file_error("f.xml", 7, "bad element", 12); }, 0, 115013, 0,
         "Assembler Options File \"f.xml\", line 7, column 12: bad element",
         "EASM_ASM_ASSIGNMENTS_FILE_ERROR"},
        {[] { return asm_msg_asm_fail_to_open_file("/o/jtag_id"); }, 0, 22183, 0,
         "Error: Failed to open file /o/jtag_id", "EASM_ASM_FAIL_TO_OPEN_FILE"},
        {[] { return asm_msg_sld_embedded_file_error("x.sld"); }, 2, 12914, 0,
         "The file, x.sld, is not embedded into sof file as expected.  Some tools, such as Tesmor, may not "
         "function "
         "fully.",
         "WASM_SLD_EMBEDDED_FILE_ERROR"},
        {[] { return asm_msg_asm_missing_prpof_id("p"); }, 2, 20318, 1, "Missing PR POF ID for partition p",
         "WASM_ASM_MISSING_PRPOF_ID"},
        {[] { return asm_msg_asm_pr_pof_id_disabled(); }, 2, 21985, 0,
         "ENABLE_PR_POF_ID is set to 'OFF'. Bitstream verification will be disabled.",
         "WASM_ASM_PR_POF_ID_DISABLED"},
        {[] { return asm_msg_asm_pr_rbf_not_generated_with_encryption(); }, 2, 22085, 0,
         "Skipped partial reconfiguration raw binary file (.rbf) generation due to partial reconfiguration "
         "bitstream "
         "encryption is enabled.",
         "WASM_ASM_PR_RBF_NOT_GENERATED_WITH_ENCRYPTION"},
        {[] { return asm_msg_asm_pr_rbf_not_generated_with_kky(); }, 2, 22083, 0,
         "Skipped partial reconfiguration raw binary file (.rbf) generation due to Korvane key file is "
         "specified.",
         "WASM_ASM_PR_RBF_NOT_GENERATED_WITH_KKY"},
        {[] { return asm_msg_asm_pr_missing_base_msf_assignment("p"); }, 0, 18542, 0,
         "The base revision MSF file must be specified for preserved partial reconfiguration partition p",
         "EASM_ASM_PR_MISSING_BASE_MSF_ASSIGNMENT"},
        {[] { return asm_msg_asm_pr_missing_base_sof_assignment("l"); }, 0, 18543, 0,
         "The base revision SOF file must be specified for preserved logic l in partial reconfiguration "
         "design",
         "EASM_ASM_PR_MISSING_BASE_SOF_ASSIGNMENT"},
        {[] { return asm_msg_asm_pr_skip_base_check("p"); }, 2, 18573, 1,
         "Partial reconfiguration region verification will be skipped for p partition by user request",
         "WASM_ASM_PR_SKIP_BASE_CHECK"},
        {[] { return asm_msg_asm_pr_smsf_is_required_for_bitsream_generation(); }, 1, 20376, 0,
         "This design has enabled bitstream verification. To generate programming file from partially-masked "
         "SRAM "
         "Object (.pmsf) file for a PR region use the Korvane Programmer, and include the region "
         "verification "
         "(.smsf) file from base compile.",
         "IASM_ASM_PR_SMSF_IS_REQUIRED_FOR_BITSREAM_GENERATION"},
        {[] { return asm_msg_asm_authentication_not_supported(); }, 0, 21671, 0,
         "The bitstream authentication is not supported on the current device.",
         "EASM_ASM_AUTHENTICATION_NOT_SUPPORTED"},
        {[] { return asm_msg_asm_enable_pr_pof_id_is_required_for_authentication(); }, 0, 20393, 0,
         "The design has enabled authentication. It must also have ENABLE_PR_POF_ID option ON.",
         "EASM_ASM_ENABLE_PR_POF_ID_IS_REQUIRED_FOR_AUTHENTICATION"},
        {[] { return asm_msg_asm_encryption_not_supported(); }, 0, 20459, 0,
         "The bitstream encryption is not supported on current device", "EASM_ASM_ENCRYPTION_NOT_SUPPORTED"},
        {[] { return asm_msg_asm_option2_encryption_key_sel(); }, 0, 22209, 0,
         "Encryption key storage location is not consistent across all revisions.",
         "EASM_ASM_OPTION2_ENCRYPTION_KEY_SEL"},
        {[] { return asm_msg_asm_option2_encryption_without_authentication(); }, 0, 20589, 0,
         "This design has enabled programming bitstream encryption. You must also enable authentication by "
         "specifying a valid KKY file",
         "EASM_ASM_OPTION2_ENCRYPTION_WITHOUT_AUTHENTICATION"},
        {[] { return asm_msg_asm_option2_missing_kky_file("/k.kky"); }, 0, 20588, 0,
         "The specified file \"/k.kky\" for programming bitstream authentication cannot be located.",
         "EASM_ASM_OPTION2_MISSING_KKY_FILE"},
        {[] { return asm_msg_asm_option2_invalid_disable_encryption_key_in_bbram(); }, 0, 20815, 0,
         "When you disable Battery Backup RAM for encryption key storage, you must specify the eFuses or PUF "
         "option "
         "for the Encryption Key Select.",
         "EASM_ASM_OPTION2_INVALID_DISABLE_ENCRYPTION_KEY_IN_BBRAM"},
        {[] { return asm_msg_asm_option2_invalid_disable_encryption_key_in_efuses(); }, 0, 20814, 0,
         "When you disable eFuses for encryption storage, you must specify Battery Backup RAM or PUF option "
         "for the "
         "Encryption Key Select.",
         "EASM_ASM_OPTION2_INVALID_DISABLE_ENCRYPTION_KEY_IN_EFUSES"},
        {[] { return asm_msg_asm_option2_invalid_disable_puf_wrapped_encryption_key(); }, 0, 20975, 0,
         "When you disable PUF wrapped encryption key, you must specify the Battery Backup RAM or eFuses "
         "option for "
         "the Encryption Key Select.",
         "EASM_ASM_OPTION2_INVALID_DISABLE_PUF_WRAPPED_ENCRYPTION_KEY"},
        {[] { return asm_msg_asm_option2_invalid_force_encryption_key_update(); }, 0, 20818, 0,
         "When you force encryption key update, you must specify the Encryption Update Ratio.",
         "EASM_ASM_OPTION2_INVALID_FORCE_ENCRYPTION_KEY_UPDATE"},
        {[] { return asm_msg_asm_option2_invalid_force_sdm_clock_to_int_osc(); }, 0, 20812, 0,
         "To force an SDM clock to the Internal Oscillator, you must specify the Internal Oscillator as "
         "configuration clock source",
         "EASM_ASM_OPTION2_INVALID_FORCE_SDM_CLOCK_TO_INT_OSC"},
        {[] { return asm_msg_asm_option2_invalid_disable_hps_debug(); }, 0, 20813, 0,
         "To disable HPS debug, you must disable the HPS debug access port (DAP).",
         "EASM_ASM_OPTION2_INVALID_DISABLE_HPS_DEBUG"},
        {[] { return asm_msg_asm_signed_with_hps_dap(); }, 2, 20444, 1,
         "This design is signed, and the HPS Debug Access Port (DAP) has been enabled. No integrity claim "
         "could be "
         "made with HPS DAP enabled. After usage, this generated bitstream should be properly disposed and "
         "preferably, its signing key should be cancelled to guarantee no open access for the silicon. The "
         "options "
         "to enable HPS DAP will have different behavior in future releases.",
         "WASM_ASM_SIGNED_WITH_HPS_DAP"},
        {[] { return asm_msg_asm_option2_cvp_enable(); }, 2, 22268, 0,
         "Configuration via Protocol (CvP) will not be enabled due to incorrect CvP-related KSF settings.",
         "WASM_ASM_OPTION2_CVP_ENABLE"},
        {[] { return asm_msg_asm_option2_design_is_cvp_ready(); }, 1, 20835, 0, "Design is ready for CvP.",
         "IASM_ASM_OPTION2_DESIGN_IS_CVP_READY"},
        {[] { return asm_msg_asm_option2_design_not_cvp_capable(); }, 0, 20834, 0,
         "When you enable the CvP setting, you must make sure design is CvP capable.",
         "EASM_ASM_OPTION2_DESIGN_NOT_CVP_CAPABLE"},
        {[] { return asm_msg_asm_cvp_invalid_error("There are more than one CVP enabled tiles."); }, 0, 22140,
         0, "Invalid CVP Error: There are more than one CVP enabled tiles.", "EASM_ASM_CVP_INVALID_ERROR"},
        {[] { return asm_msg_asm_option2_invalid_cvp_attributes_combination_value(); }, 0, 22124, 0,
         "CVP must not be enabled on a non CVP supported tile slot.",
         "EASM_ASM_OPTION2_INVALID_CVP_ATTRIBUTES_COMBINATION_VALUE"},
        {[] { return asm_msg_asm_option2_invalid_page_command_payload_value(300); }, 2, 21836, 0,
         "PAGE command payload value 300 is out of range 0 - 255.",
         "WASM_ASM_OPTION2_INVALID_PAGE_COMMAND_PAYLOAD_VALUE"},
        {[] { return asm_msg_asm_option2_invalid_vout_reading_err_margin(9); }, 2, 20961, 0,
         "The value 9 specified in the PWRMGT_ADV_VOUT_READING_ERR_MARGIN assignment. The recommended value "
         "range "
         "is between 0 and 8",
         "WASM_ASM_OPTION2_INVALID_VOUT_READING_ERR_MARGIN"},
        {[] { return asm_msg_asm_option2_restricted_ksf("PWRMGT_TABLE_VERSION"); }, 2, 22185, 0,
         "The assignment PWRMGT_TABLE_VERSION should not be modified. Remove the assignment from the KSF "
         "file. ",
         "WASM_ASM_OPTION2_RESTRICTED_KSF"},
        {[] { return asm_msg_asm_vid_incomplete_pwmgt_setting(); }, 2, 19238, 1,
         "Incomplete power management settings for a VID device. As a result, the tool may not generate "
         "device "
         "bitstream.",
         "WASM_ASM_VID_INCOMPLETE_PWMGT_SETTING"},
        {[] { return asm_msg_asm_vid_missing_pwmgt_setting("SDM PWRMGT SCL output"); }, 2, 19239, 1,
         "Missing required setting \"SDM PWRMGT SCL output\"", "WASM_ASM_VID_MISSING_PWMGT_SETTING"},
        {[] { return asm_msg_asm_option2_invalid_tamper_bound_value(10, 20); }, 0, 21737, 0,
         "Temperature upper bound value 10 must not be lower than lower bound value 20.",
         "EASM_ASM_OPTION2_INVALID_TAMPER_BOUND_VALUE"},
        {[] { return asm_msg_asm_option2_invalid_tamper_value(33, "frequency"); }, 0, 20840, 0,
         "An illegal value 33 is specified for frequency tamper detection.",
         "EASM_ASM_OPTION2_INVALID_TAMPER_VALUE"},
        {[] { return asm_msg_asm_option2_osc_clk_1_and_freq_detect_not_allowed(); }, 0, 21654, 0,
         "Cannot enable frequency tamper detection if OSC_CLK_1 is used as the configuration CPU clock "
         "source. ",
         "EASM_ASM_OPTION2_OSC_CLK_1_AND_FREQ_DETECT_NOT_ALLOWED"},
        {[] { return asm_msg_asm_sdm_io_duplicate_usage_error(3, "A", "B"); }, 0, 19989, 0,
         "SDM_IO 3 has conflicting assignments of A and B", "EASM_ASM_SDM_IO_DUPLICATE_USAGE_ERROR"},
        {[] { return asm_msg_asm_illegal_user_value("HPS option WACH", "HOT"); }, 0, 20922, 0,
         "The value HOT of HPS option WACH is not valid.", "EASM_ASM_ILLEGAL_USER_VALUE"},
        {[] { return asm_msg_asm_sdm_io_illegal_value_error("CONF_DONE", 17); }, 0, 22207, 0,
         "The configuration pin assignment CONF_DONE has invalid value 17.",
         "EASM_ASM_SDM_IO_ILLEGAL_VALUE_ERROR"},
        {[] { return asm_msg_asm_seu_missing_error_detection_enable_for_status(); }, 0, 19761, 0,
         "The SEU_ERROR output status is monitored but SEU error detection is not enabled",
         "EASM_ASM_SEU_MISSING_ERROR_DETECTION_ENABLE_FOR_STATUS"},
        {[] { return asm_msg_asm_seu_missing_error_detection_enable_for_scrubbing(); }, 2, 19763, 0,
         "The SEU internal scrubbing is enabled but SEU error detection is not enabled",
         "WASM_ASM_SEU_MISSING_ERROR_DETECTION_ENABLE_FOR_SCRUBBING"},
        {[] { return asm_msg_asm_seu_missing_error_detection_enable_for_fault_injection(); }, 2, 19762, 0,
         "The SEU fault injection is allowed but SEU error detection is not enabled",
         "WASM_ASM_SEU_MISSING_ERROR_DETECTION_ENABLE_FOR_FAULT_INJECTION"},
        {[] { return asm_msg_asm_unsupported_clock_source("OSC", "D1"); }, 0, 22288, 0,
         "The clock source OSC is not supported for this device D1.", "EASM_ASM_UNSUPPORTED_CLOCK_SOURCE"},
        {[] { return asm_msg_asm_unsupported_configuration_scheme("AS x4", "D1"); }, 0, 22258, 0,
         "The configuration scheme AS x4 is not supported for this device D1.",
         "EASM_ASM_UNSUPPORTED_CONFIGURATION_SCHEME"},
        {[] { return asm_msg_asm_w_unsupported_configuration_scheme("AS x4"); }, 2, 22302, 0,
         "The configuration scheme is not set, it will be set to AS x4 for this device. ",
         "WASM_ASM_W_UNSUPPORTED_CONFIGURATION_SCHEME"},
    };
}

// Builds each message without posting it and compares its fields with the row. The type is checked
// twice, against the row and against the registration, so a factory cannot drift from the type its
// ID was registered with.
TEST(AsmMessages, EveryFactoryBuildsItsMessage) {
    const auto rows = factory_rows();
    // Catches a row dropped by mistake. The 51 rows cover fewer than the 81 registered IDs, so 30
    // IDs are registered here without a factory row.
    EXPECT_EQ(rows.size(), 51U);
    const auto ids = msg_registered_ids();
    for (const FACTORY_ROW& row : rows) {
        // Puts the message name into each failure, since the checks in the loop look the same for
        // every row.
        SCOPED_TRACE(row.name);
        // The message is never posted here, so the test owns it and deletes it through the
        // MSG_POST base at the end of each turn.
        std::unique_ptr<MSG_POST> message(row.make());
        EXPECT_EQ(message->get_type(), row.type);
        EXPECT_EQ(message->get_id(), row.id);
        // A row with -1 expects 0 here, the same as a row with level 0.
        EXPECT_EQ(message->get_severity_level(), row.level < 0 ? 0 : row.level);
        EXPECT_EQ(message->get_text(), row.text);
        EXPECT_EQ(message->get_name(), row.name);
        // A fresh message belongs to no report; the report is passed in later, as the second
        // argument of asm_post_message.
        EXPECT_EQ(message->get_report(), nullptr);
        // at throws if the ID was never registered, so a factory with an unregistered ID fails as
        // well.
        EXPECT_EQ(ids.at(row.id), row.type);
    }
}

// Disabling an ID makes its factory return a null message, not a null pointer, so callers can use
// and post the result without a check. Errors are exempt: they are built in full even when their
// ID is disabled.
TEST(AsmMessages, SuppressedWarningsAndInfosAreNullMessages) {
    MSG_INDEX* index = MSG_INDEX::get_default_index();
    // One ID of each kind: 22302 is a warning, 20376 an info and 19989 an error.
    for (unsigned id : {22302u, 20376u, 19989u})
        index->set_enabled(id, 0);
    // The choice between a real and a null message is made when the factory runs. The three
    // messages must therefore be built after the IDs are disabled and before the index is reset.
    std::unique_ptr<MSG_W> warning(asm_msg_asm_w_unsupported_configuration_scheme("x"));
    std::unique_ptr<MSG_I> info(asm_msg_asm_pr_smsf_is_required_for_bitsream_generation());
    std::unique_ptr<MSG_E> error(asm_msg_asm_sdm_io_duplicate_usage_error(1, "a", "b"));
    // The default index is shared, so it is put back before the checks. The messages already built
    // stay as they are: the warning and the info are still null afterwards.
    index->reset();
    EXPECT_TRUE(warning->is_null());
    // Warnings have a null class of their own, derived from MSG_W, so the factory keeps its return
    // type.
    EXPECT_TRUE(dynamic_cast<MSG_W_NULL*>(warning.get()) != nullptr);
    EXPECT_TRUE(info->is_null());
    // A null message does not carry the ID it stands for: 0 here, not 20376.
    EXPECT_EQ(info->get_id(), 0U);
    EXPECT_FALSE(error->is_null());
    // Made after the factory calls, so that it covers the post below, which must add nothing.
    TK_MESSAGES posted;
    // release gives up ownership, because asm_post_message takes the message over; keeping the
    // unique_ptr would delete it twice. False reports that nothing was posted.
    EXPECT_FALSE(asm_post_message(warning.release(), nullptr));
    EXPECT_EQ(posted.size(), 0U);
}

TEST(AsmMessages, PostingSetsTheReportPostsAndDeletes) {
    TK_MESSAGES posted;
    // The new message goes straight into the call, which posts and deletes it, so the test keeps
    // no pointer to it. The later checks read the text and type from the record in posted, not
    // from the message.
    EXPECT_TRUE(asm_post_message(asm_msg_asm_cvp_invalid_error("two tiles"), nullptr));
    // An ASSERT, because the next lines index the first match and there must be one.
    ASSERT_EQ(posted.count(22140), 1U);
    EXPECT_EQ(posted.with_id(22140)[0].text, "Invalid CVP Error: two tiles");
    EXPECT_EQ(posted.with_id(22140)[0].type, MSG_POST_TYPE_ERROR);
}

TEST(AsmMessages, DebugLinesCarryTheAssemblerTag) {
    // Earlier tests may have left lines in the shared list, and the count of one below would then
    // fail.
    msg_clear_debug_lines();
    // The caller gives a level and a printf-style format but no tag; the tag "ASM" is added on the
    // way. Here %d takes the 1, which gives "Not Implemented Yet 1".
    EXPECT_TRUE(asm_debug_print(2, "Not Implemented Yet %d", 1));
    const auto lines = msg_debug_lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].tag, "ASM");
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].text, "Not Implemented Yet 1");
}

// The debug-data interfaces: deleting through either base frees the implementation.
class SLD_SINK : public ASM_ISLD {
  public:
    // The object cannot be asked anything once it is deleted, so it counts its destruction in an
    // int of the caller's.
    explicit SLD_SINK(int* deleted) : m_deleted(deleted) {}
    // Adds one for each run, so a count of 0 means the destructor was skipped and 2 that it ran
    // twice.
    ~SLD_SINK() override { ++*m_deleted; }
    // Copies exactly length bytes: it does not look for a closing null, and nulls within the data
    // are kept. The caller may reuse its buffer afterwards.
    void set_debug_data(uint32_t length, const char* bytes) override { packed.assign(bytes, length); }
    // This and the setters below have empty or fixed bodies: the test uses just set_debug_data and
    // the destructor, and the overrides let the class be created.
    uint32_t get_jtag_user_code() override { return 0; }
    void set_pfl_present(uint8_t) override {}
    void set_quad_pfl_present(uint8_t) override {}
    void set_sfl_present(uint8_t) override {}
    void set_sfl_version(int) override {}
    void set_crc_data(uint32_t, const char*) override {}
    std::string packed;

  private:
    // Borrowed, not owned; the int must outlive the object, since the destructor writes to it.
    int* m_deleted;
};

// The object is created and filled through ASM_ISLD but deleted through ASM_ISLD_DEBUG, the path
// on which a missing virtual destructor would show.
TEST(AsmDebugData, DeletingThroughABaseFreesTheImplementation) {
    int deleted = 0;
    ASM_ISLD* sink = new SLD_SINK(&deleted);
    // The length is shorter than the text: 3 of the 6 characters count, so "abc" is kept.
    sink->set_debug_data(3, "abcdef");
    // The cast back is valid because the object was created as an SLD_SINK. It has to come before
    // the delete, as packed is gone after it.
    EXPECT_EQ(static_cast<SLD_SINK*>(sink)->packed, "abc");
    // The delete reaches the SLD_SINK destructor because the destructor of this base is virtual.
    // Without that, deleting a derived object through the base would be undefined behavior, so the
    // interface must keep it virtual.
    delete static_cast<ASM_ISLD_DEBUG*>(sink);
    // The int lives in the test, so it can still be read after the object is gone.
    EXPECT_EQ(deleted, 1);
}

}  // namespace asm_util_test
