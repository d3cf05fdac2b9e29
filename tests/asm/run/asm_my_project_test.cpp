/*
 * Checks how an ASM_MY_PROJECT takes its state from the chip, the device, the settings and the
 * flow, and what it later hands to option builder, debug data, Tcl script and written SOF. Much of
 * that state is read during construction, so a test first arranges settings, hashes or regions and
 * then calls make(); a change made afterwards needs a new project. The fixture shares process-wide
 * state with the code under test, such as the flow's design hash, the output directory and the
 * collected debug lines, and resets it around each test. Outcomes are read from getters, from
 * debug lines and from captured messages.
 */
#include <gtest/gtest.h>
#include <tcl.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "asm_entries_sys.h"
#include "asm_pr_test_design.h"
#include "asm_test_project.h"
#include "cmp_asm2.h"
#include "cmp_kcu_facade.h"
#include "core_atcl.h"
#include "core_gen.h"
#include "core_msg.h"
#include "core_put.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "kcu_utility_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "progout_pgmio.h"
#include "run/asm_my_project.h"
#include "sdm/asm_option2.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "sysrt_flow.h"
#include "testkit.h"

namespace asm_my_project_test {

using asm_test_project::asm_debug_texts;
using asm_test_project::ASM_PROJECT_TEST;
using asm_test_project::has_asm_debug;

constexpr int k_morvalest = 1;      // family 50
constexpr int k_advance_info = 63;  // part trait 4 (advance information), device of VT6_PART1

// Lets a test name an assignment by its bare number, as in var(1175), where the facade and the
// namespace options expect the enum.
ACF_VARIABLE_TYPE_ENUM var(int number) {
    return static_cast<ACF_VARIABLE_TYPE_ENUM>(number);
}

// The debug lines that start with the text, in order.
std::vector<std::string> debug_starting(const std::string& start) {
    std::vector<std::string> found;
    // rfind with position 0 can match at the very start and nowhere else, so a line indented by
    // two spaces is left out even when the same text follows the indent.
    for (const std::string& text : asm_debug_texts())
        if (text.rfind(start, 0) == 0)
            found.push_back(text);
    return found;
}

// Builds the string one byte at a time, so a zero value counts as a byte and does not end the
// text. Each int is narrowed to one char, so values belong in 0 to 255.
std::string bytes_of(std::initializer_list<int> values) {
    std::string bytes;
    for (const int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

class AsmMyProject : public ASM_PROJECT_TEST {
  protected:
    // The base runs first because m_dir is used right after it. The debug lines are cleared last,
    // so that a test does not find lines logged during the set-up itself.
    void SetUp() override {
        ASM_PROJECT_TEST::SetUp();
        gen_set_project_output_directory(m_dir.string());
        flow_clear_design_hash();
        msg_clear_debug_lines();
    }
    // Undoes this fixture's global settings before the base takes down its own, so that the next
    // test starts without a flow hash, Tcl path or output directory from this one.
    void TearDown() override {
        flow_clear_design_hash();
        gen_set_tcl_internal_fullpath("");
        gen_set_project_output_directory("");
        ASM_PROJECT_TEST::TearDown();
    }
    // The assertion inside ends this helper but not the calling test; the variable number and text
    // in the failure message tell which setting was refused.
    void set(int variable, const std::string& text) {
        ASSERT_TRUE(kcu_set_assignment(m_facade, var(variable), text.c_str())) << variable << " " << text;
    }
    const DEV_DEVICE* device() { return DMGR_UTILITY::get_current_device(); }
    // Builds a project from the fixture's facade, part manager and chip. A null device stands for
    // the current one, and a null builder gives a project without an option builder. The -1 is the
    // initial index that get_initial_index() returns.
    std::unique_ptr<ASM_MY_PROJECT> make(const DEV_DEVICE* dev_device = nullptr,
                                         ASM_OPTION2* builder = nullptr) {
        return std::make_unique<ASM_MY_PROJECT>(m_facade, dev_device != nullptr ? dev_device : device(),
                                                &m_parts, chip(), -1, builder);
    }
    DBCM_CHIP* dbcm_chip() { return DBCM_DB_MANAGER::get_or_create_instance()->get_chip(0); }
    // Stores the design hash of the top partition (hexadecimal text).
    void store_design_hash(const std::string& hex) {
        // Where the top partition's hash is looked up: the namespace or the one above it.
        for (HDB_NAMESPACE* ns = &KHD_ROOT::get().get_design("")->get_top_partition().get_hdb();
             ns != nullptr; ns = ns->parent())
            ns->set_option(*ns->get_root(), var(1175), hex);
    }

    // Passed by address to the projects and to the option builder. As a fixture member it outlives
    // the projects that a test body holds in local variables.
    DEV_PART_MANAGER m_parts;
};

TEST_F(AsmMyProject, ConstructionPreparesTheChipSelectsTheDeviceAndNamesTheFiles) {
    DBCM_DB_MANAGER* manager = DBCM_DB_MANAGER::get_or_create_instance();
    // The manager and the thread-limit record outlive a single test, so the counts are taken
    // beforehand and the checks below look at the growth alone.
    const int loads = manager->get_asm_data_loads();
    const size_t limits = PUT_PROCESSOR_MANAGER::get_thread_limits_asked().size();
    // The loaded design's bundle is put back afterwards (its unload frees the port-map database).
    DBCM_BUNDLE* loaded = DBCM_BUNDLE_SINGLETON::get_bundle();
    ASSERT_NE(loaded, nullptr);
    // Chip and port-map database are fetched while the loaded bundle still exists, because
    // destroy_instance() ends it and both are needed to build the replacement.
    U2B2_PORT_MAP_DB* port_map_db = loaded->get_base_port_map_db();
    DBCM_CHIP* loaded_chip = loaded->get_chip();
    DBCM_BUNDLE_SINGLETON::destroy_instance();
    const auto project = make();
    // A bundle over the chip, without netlist and port-map database, made only when none exists.
    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->get_chip(), dbcm_chip());
    EXPECT_EQ(bundle->get_atom_netlist(), nullptr);
    EXPECT_EQ(bundle->get_base_port_map_db(), nullptr);
    // A second construction must find the first one's bundle and keep it, hence the comparison of
    // pointers and not of contents.
    const auto second = make();
    EXPECT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle(), bundle);
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(loaded_chip, nullptr, port_map_db));
    // Two projects were made, so each per-construction effect is expected twice: the assembler
    // data loads and the thread-limit requests both grow by 2.
    EXPECT_EQ(manager->get_asm_data_loads(), loads + 2);
    const std::vector<int> asked = PUT_PROCESSOR_MANAGER::get_thread_limits_asked();
    ASSERT_EQ(asked.size(), limits + 2);
    // The request is the largest value a signed 32-bit int can hold. The copying of borrowed bits
    // is then given the manager's resulting maximum, not this number.
    EXPECT_EQ(asked.back(), 2147483647);
    EXPECT_EQ(dbcm_chip()->get_borrowed_bit_copies().back(), PUT_PROCESSOR_MANAGER::get_max_threads());
    EXPECT_TRUE(has_asm_debug("Copying borrowed bits to lent bits"));

    const DEV_PART_ENUM part = device()->get_basic_info()->get_part_enum();
    const DEV_DEVICE_ENUM base = m_parts.get_base_device_of(device()->get_basic_info()->get_device_enum());
    // The accessor is given the base device of the current device together with the current part
    // itself. The pair appears twice, once for each project.
    EXPECT_EQ(m_accessor->selected,
              (std::vector<std::pair<DEV_DEVICE_ENUM, DEV_PART_ENUM>>{{base, part}, {base, part}}));
    EXPECT_STREQ(project->get_part_name(), "vt6_part1");
    EXPECT_EQ(project->get_device_name(), "vt6");
    EXPECT_EQ(std::string(project->get_sof_path()), (m_dir / "rpt.sof").string());
    EXPECT_EQ(project->get_dbcm_chip(), dbcm_chip());
    EXPECT_EQ(project->get_dbcm_device(), dbcm_chip()->get_device());
    EXPECT_EQ(project->get_crf_re_network(), chip()->get_crf_re_network());
    ASSERT_NE(project->get_route_info(), nullptr);
    EXPECT_EQ(project->get_route_info()->get_family_name(), "tervalunde");
    // The two route-info numbers are counts taken from the route info: routing elements first,
    // placement sites second.
    EXPECT_EQ(project->get_route_info_first(), project->get_route_info()->get_routing_element_count());
    EXPECT_EQ(project->get_route_info_second(), project->get_route_info()->get_placement_site_count());
    EXPECT_EQ(project->get_initial_index(), -1);
    EXPECT_EQ(project->get_pof_id(), 0);
    project->set_pof_id(8);
    EXPECT_EQ(project->get_pof_id(), 8);
    // Unlike the POF id, which starts at 0, the PR POF id starts with all 32 bits set.
    EXPECT_EQ(project->get_pr_pof_id(), 0xFFFFFFFFu);
    EXPECT_FALSE(project->get_setting_1319());
    EXPECT_TRUE(project->get_setting_1432());  // on unless set off
}

// Each call spoils one argument and keeps the others valid, so the reported condition can come
// from that argument alone.
TEST_F(AsmMyProject, WhatTheConstructionRequires) {
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(ASM_MY_PROJECT(m_facade, nullptr, &m_parts, chip(), -1, nullptr)),
              "dev_device != NULL");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(ASM_MY_PROJECT(nullptr, device(), &m_parts, chip(), -1, nullptr)),
              "cmp != NULL");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(ASM_MY_PROJECT(m_facade, device(), &m_parts, nullptr, -1, nullptr)),
              "chip != NULL");
    // A program that installed no accessor.
    set_and_get_asm_kasm_accessor(nullptr, true);
    // Written out as try and catch because the error's tag is checked as well as its condition.
    try {
        make();
        ADD_FAILURE() << "no internal error";
    } catch (const TK_INTERNAL_ERROR& e) {
        EXPECT_EQ(e.condition(), "kasm_accessor != NULL");
        EXPECT_EQ(e.tag(), "ASM");
    }
}

TEST_F(AsmMyProject, TheDesignHashIsTheStoredOneOrTheFlowsSecondValueFirst) {
    flow_set_design_hash(0x0102030405060708ULL, 0x1112131415161718ULL);
    // Each 64-bit value is laid out with its lowest byte first, and the second value comes before
    // the first. So 0x1112131415161718 gives 18 17 ... 11, and 0x0102030405060708 then gives 08 07
    // ... 01, 16 bytes in all.
    const std::string flow = bytes_of(
        {0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});
    const DEV_DEVICE family_50(static_cast<DEV_PART_ENUM>(k_morvalest));
    // A stored hash holds 32 bytes.
    const std::string stored_text = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
    // The binary form of the text above: i * 0x11 runs from 0x00 over 0x11 to 0xFF, and two rounds
    // of 16 give the 32 bytes.
    std::string stored_bytes;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 16; ++i)
            stored_bytes += static_cast<char>(i * 0x11);
    // A stored hash wins over the flow's, except on a family 50 device, where the flow's hash is
    // used even though one is stored.
    struct CASE {
        const char* name;
        const DEV_DEVICE* device;
        std::string stored;
        std::string hash;
    } cases[] = {
        {"stored", nullptr, stored_text, stored_bytes},
        {"none stored", nullptr, "", flow},
        {"family 50", &family_50, stored_text, flow},
        {"family 50 none stored", &family_50, "", flow},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored anew for each row before the project is made, so no row sees the hash of the row
        // before it.
        store_design_hash(c.stored);
        EXPECT_EQ(make(c.device)->get_design_hash(), c.hash);
    }
}

TEST_F(AsmMyProject, TheJtagUserCodeIsReadAsHexadecimalWhenTheFamilyHasAVariable) {
    ASSERT_NE(m_facade->get_user_jtag_code_variable(), ACF_VARIABLE_TYPE_INVALID);
    // All ones is the code when nothing is set, and also the result for text that is not
    // hexadecimal, such as "zz" below.
    EXPECT_EQ(make()->get_jtag_user_code(), 0xFFFFFFFFu);  // no setting
    // The 0x prefix is optional. Cutting to 32 bits would turn "123456789" into 0x23456789 and
    // "100000000" into 0; both must give 0xFFFFFFFF instead.
    struct CASE {
        const char* text;
        uint32_t code;
    } cases[] = {{"1f", 0x1F},
                 {"0x1F", 0x1F},
                 {"DEADBEEF", 0xDEADBEEF},
                 {"zz", 0xFFFFFFFF},
                 // Beyond 32 bits it saturates as the option data's code does, never cut to its low digits.
                 {"123456789", 0xFFFFFFFF},
                 {"100000000", 0xFFFFFFFF}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        set(m_facade->get_user_jtag_code_variable(), c.text);
        EXPECT_EQ(make()->get_jtag_user_code(), c.code);
    }
    set(1319, "ON");
    EXPECT_TRUE(make()->get_setting_1319());
    set(1432, "OFF");
    EXPECT_FALSE(make()->get_setting_1432());
    // Without a user-JTAG-code variable neither the code nor 1319 is read.
    const DEV_FAMILY_ENUM family = m_facade->get_internal_family();
    // The generic family is in force just while the project is made. It is put back before the
    // checks, which works because the project keeps what it read during construction.
    m_facade->set_family(DEV_FAMILY_GENERIC);
    ASSERT_EQ(m_facade->get_user_jtag_code_variable(), ACF_VARIABLE_TYPE_INVALID);
    const auto project = make();
    m_facade->set_family(family);
    EXPECT_EQ(project->get_jtag_user_code(), 0xFFFFFFFFu);
    // Setting 1319 is still ON from above, so false here shows that it was not read, not that it
    // was off.
    EXPECT_FALSE(project->get_setting_1319());
}

TEST_F(AsmMyProject, TheDebugProviderStoresTextsFlagsAndVersions) {
    const auto project = make();
    ASM_MY_PROJECT::MY_SLD sld(project.get());
    // Fetched before the setters run: the provider writes into the project's own data, so the new
    // values must show through this same pointer.
    const ASM2_SLD_DATA* data = project->get_sld_data();
    sld.set_pfl_present(1);
    sld.set_sfl_present(2);
    sld.set_quad_pfl_present(3);
    sld.set_sfl_version(15);
    EXPECT_EQ(data->pfl, 1);
    EXPECT_EQ(data->sfl, 2);
    EXPECT_EQ(data->quad_pfl, 3);
    EXPECT_EQ(data->sfl_version, 15);
    EXPECT_EQ(sld.get_jtag_user_code(), project->get_jtag_user_code());
    // The explicit length keeps all four bytes; without it the string would end at the zero after
    // "c". The zero and the 0xFF show that the data is copied by size and not treated as text.
    const std::string crc("c\0r\xFF", 4);
    sld.set_crc_data(static_cast<uint32_t>(crc.size()), crc.data());
    ASSERT_NE(data->crc_data, nullptr);
    EXPECT_EQ(*data->crc_data, crc);
    sld.set_debug_data(3, "xyz");
    ASSERT_NE(data->debug_data, nullptr);
    EXPECT_EQ(*data->debug_data, "xyz");
    // 15 is the highest version accepted. 16 raises the internal error before anything is stored,
    // so the earlier 15 remains.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(sld.set_sfl_version(16)), "version < 16");
    EXPECT_EQ(data->sfl_version, 15);
}

TEST_F(AsmMyProject, WithoutRegionSetsThePartitionGettersAnswerTheSharedEmptySet) {
    const auto project = make();
    // Compares addresses: the getter must return the one shared empty set, not null and not some
    // other set that happens to be empty. The region test below relies on this to tell whether a
    // set was made.
    EXPECT_EQ(project->get_pr_partitions(), &cmp_asm2_get_empty_partitions());
    EXPECT_EQ(project->get_ed_partitions(), &cmp_asm2_get_empty_partitions());
}

TEST_F(AsmMyProject, RegionSetsGivePartitionSetsUnlessThePartIsAdvanceInformation) {
    // A fresh static region and the region of the reconfigurable partition "pr", in ".pmsf" files.
    asm_pr_test_design::add_block_partition(asm_pr_test_design::top_partition(), "u_pr", "pr", true);
    set(1397, "ON");
    // Regions created under 0 end up in the PR partition set and those under 1 in the
    // error-detection set. Two calls with 0 add to the same group, as both regions appear in the
    // file lines at the end.
    dbcm_chip()->create_regions(0)->add_region("x.y.static", true);
    dbcm_chip()->create_regions(0)->add_region("x.y.pr", true);
    dbcm_chip()->create_regions(1)->add_region("x.y.core", false);
    const DEV_DEVICE advance(static_cast<DEV_PART_ENUM>(k_advance_info));
    const std::string advance_name = "vt6_advance_part1";
    // On an advance-information part the two sets are unlocked separately. The general switch
    // brings back the PR set but not the error-detection set, which needs its own switch.
    struct CASE {
        const char* name;
        const DEV_DEVICE* device;
        const char* ini;
        bool pr;
        bool ed;
    } cases[] = {
        {"ready part", nullptr, nullptr, true, true},
        {"advance information", &advance, nullptr, false, false},
        {"all advanced devices", &advance, "asm_enable_advanced_devices", true, false},
        {"advanced PR", &advance, "asm_enable_advanced_devices_partial_reconfiguration", true, false},
        {"advanced error detection", &advance, "asm_enable_advanced_devices_error_detection", false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that a switch ends with its row; otherwise the PR switch
        // would still be on in the error-detection row, which expects no PR set.
        TK_INI_SCOPE ini;
        if (c.ini != nullptr)
            ini.set_on(c.ini);
        msg_clear_debug_lines();
        TK_MESSAGES messages;
        const auto project = make(c.device);
        EXPECT_EQ(project->get_pr_partitions() != &cmp_asm2_get_empty_partitions(), c.pr);
        EXPECT_EQ(project->get_ed_partitions() != &cmp_asm2_get_empty_partitions(), c.ed);
        EXPECT_EQ(has_asm_debug("ASM will NOT generate pmsf files"), !c.pr);
        const std::vector<MSG_RECORD> warnings = messages.with_id(19088);
        // The warning follows the PR set alone: a missing error-detection set, as in the third and
        // fourth rows, brings no warning. The assertion also guards the access to warnings[0].
        ASSERT_EQ(warnings.size(), c.pr ? 0U : 1U);
        if (!c.pr) {
            EXPECT_EQ(warnings[0].text,
                      "Compilation Report contains advance information. Specifications for device " +
                          advance_name +
                          " are subject to change. Contact Zedra for information on availability. "
                          "No partial reconfiguration programming files will be generated.");
        }
    }
    // The files of a ready part: the PR set's partially masked SOFs, the error-detection set's map.
    const auto project = make();
    // The last part of the region name becomes both the label and the middle of the file name:
    // "x.y.static" gives "static" and rpt.static.pmsf.
    EXPECT_EQ(
        project->get_pr_partitions()->get_file_lines(),
        (std::vector<std::string>{"Partially masked SOF static ; " + (m_dir / "rpt.static.pmsf").string(),
                                  "Partially masked SOF pr ; " + (m_dir / "rpt.pr.pmsf").string()}));
    EXPECT_EQ(project->get_ed_partitions()->get_file_lines(),
              (std::vector<std::string>{"Sensitivity map core ; " + (m_dir / "rpt.core.smh").string()}));
}

TEST_F(AsmMyProject, TheRevisionInfoRefusesARegionPastTheLast) {
    // Two default records make 0 and 1 the valid indexes, so 1 is the last that succeeds and 2 the
    // first that throws.
    ASM2_PROJECT_REVISION_INFO info("/out", "rpt.pmsf", std::vector<PR_REGION_RECORD>(2));
    EXPECT_STREQ(info.get_output_directory(), "/out");
    EXPECT_STREQ(info.get_file_name(), "rpt.pmsf");
    EXPECT_TRUE(info.get_file_list().empty());
    EXPECT_FALSE(info.get_region(1).skip);
    try {
        info.get_region(2);
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        // The wording is part of the check: a range test done another way, such as through
        // std::vector::at, may throw the same type with another text and fail here.
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
}

TEST_F(AsmMyProject, TheHashesGoToTheOptionBuilderAndOnlyTheCvpHashIsReported) {
    // Without an option builder the setters still log their begin and end lines, but they report
    // no message, not even for the CVP hash.
    const auto bare = make();
    msg_clear_debug_lines();
    {
        TK_MESSAGES messages;
        bare->set_cvp_hash("abc");
        bare->set_io_hash("def");
        bare->set_hpio_hash("ghi");
        EXPECT_EQ(messages.size(), 0U);
    }
    // The whole list is compared, which also shows that set_hpio_hash logs nothing.
    EXPECT_EQ(asm_debug_texts(), (std::vector<std::string>{"CVP_HASH:ASM_MY_PROJECT::set_cvp_hash begin...",
                                                           "CVP_HASH:ASM_MY_PROJECT::set_cvp_hash end...",
                                                           "IO_HASH:ASM_MY_PROJECT::set_io_hash begin...",
                                                           "IO_HASH:ASM_MY_PROJECT::set_io_hash end..."}));
    EXPECT_TRUE(bare->get_sdm_option_list()->empty());
    EXPECT_FALSE(bare->has_mailbox_abort_feature());

    // Declared before the project that receives its address, so that it is destroyed after that
    // project.
    ASM_OPTION2 builder(m_facade, chip(), &m_parts);
    const auto project = make(nullptr, &builder);
    msg_clear_debug_lines();
    TK_MESSAGES messages;
    project->set_cvp_hash("abc");
    const std::vector<MSG_RECORD> reported = messages.with_id(20553);
    ASSERT_EQ(reported.size(), 1U);
    EXPECT_EQ(reported[0].type, MSG_POST_TYPE_INFO);
    EXPECT_EQ(reported[0].text, "Using CVP Hash abc");
    // The line about calling the option object is indented, so the prefix search passes over it
    // and it gets a check of its own below.
    EXPECT_EQ(debug_starting("CVP_HASH:"),
              (std::vector<std::string>{"CVP_HASH:ASM_MY_PROJECT::set_cvp_hash begin...",
                                        "CVP_HASH:ASM_MY_PROJECT::set_cvp_hash end..."}));
    EXPECT_TRUE(has_asm_debug("  CVP_HASH:ASM_MY_PROJECT::set_cvp_hash to call asm_option2 object"));
    // Drops the CVP report, so that the count below covers just the IO and HPIO hashes.
    messages.clear();
    project->set_io_hash("def");
    project->set_hpio_hash("ghi");
    EXPECT_EQ(messages.size(), 0U);
    EXPECT_TRUE(has_asm_debug("  IO_HASH:ASM_MY_PROJECT::set_io_hash to call asm_option2 object"));
    EXPECT_EQ(builder.get_options().device().cvp_hash(), "abc");
    EXPECT_EQ(builder.get_options().device().io_hash(), "def");
    EXPECT_EQ(builder.get_options().device().hpio_hash(), "ghi");
    EXPECT_EQ(project->has_mailbox_abort_feature(), builder.has_mailbox_abort_feature());
}

TEST_F(AsmMyProject, TheDeviceScriptRunsUnderItsSettingAndOnlyItsDebugLinesTellTheOutcome) {
    gen_set_tcl_internal_fullpath((m_dir / "tcl").string());
    // The script is looked for in the "kasm" directory below the Tcl path, under the device name,
    // here vt6.tcl.
    const std::string script = (m_dir / "tcl" / "kasm" / "vt6.tcl").string();
    const auto project = make();
    msg_clear_debug_lines();
    // With the setting off, not even the search for the file is logged.
    project->device_specific_tcl();  // setting 621 off
    EXPECT_TRUE(debug_starting("device_specific_tcl:").empty());
    set(621, "ON");
    // A failing script must not disturb the caller: it leaves a TCL_FAIL line without the error
    // text "boom", and no message is posted. An empty file counts as found but is reported
    // separately from an evaluated one.
    struct CASE {
        const char* name;
        const char* text;  // null: no file
        std::vector<std::string> lines;
    } cases[] = {
        {"evaluated",
         "set ::asm_my_project_test_ran 1",
         {"device_specific_tcl: Found " + script, "device_specific_tcl: TCL_OK "}},
        {"failing", "error boom", {"device_specific_tcl: Found " + script, "device_specific_tcl: TCL_FAIL "}},
        {"empty", "", {"device_specific_tcl: Found " + script, "device_specific_tcl: Empty tcl_value"}},
        {"missing", nullptr, {"device_specific_tcl: Not found " + script}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the script of the row before, without which the "missing" row would find the
        // empty one. Removing a file that is not there is no error.
        std::filesystem::remove(script);
        if (c.text != nullptr)
            write(script, c.text);
        msg_clear_debug_lines();
        TK_MESSAGES messages;
        project->device_specific_tcl();
        EXPECT_EQ(debug_starting("device_specific_tcl:"), c.lines);
        EXPECT_EQ(messages.size(), 0U);
    }
    // The log line alone does not prove evaluation; the variable does. It is read from the global
    // scope of the shared interpreter, where the first row's script set it.
    EXPECT_STREQ(Tcl_GetVar(atcl_get_interpreter(), "::asm_my_project_test_ran", TCL_GLOBAL_ONLY), "1");
}

TEST_F(AsmMyProject, ThePackedDebugFilesReachTheWrittenSofThroughTheDebugData) {
    const auto project = make();
    const ASM2_SLD_DATA* data = project->get_sld_data();
    // Nothing has been passed to the debug provider here, so the data must already have been
    // packed by the construction.
    ASSERT_NE(data->debug_data, nullptr);
    ASSERT_FALSE(data->debug_data->empty());
    // The first packet is the design hash's.
    EXPECT_NE(data->debug_data->find("design_hash.bin"), std::string::npos);
    ASM2_ISCRIPTING0* scripting = asm2_get_iscripting0();
    const int index = scripting->create_sof(project.get());
    ASSERT_GE(index, 0);
    ASSERT_TRUE(scripting->write_sof(index, project->get_sof_path()));
    PGMIO_BITFIELD* image = nullptr;
    PGMIO_SENSITIVITY_MAP* sensitivity = nullptr;
    PGMIO_PR_MASK* pr_mask = nullptr;
    PGMIO_REGION_MASK* region_mask = nullptr;
    std::string part;
    // Reads the file back, so the comparison covers the whole way through writer and reader and
    // not just the object in memory.
    ASSERT_TRUE(PGMIO_ASSEMBLER_SCRIBE::read_pof(project->get_sof_path(), image, sensitivity, pr_mask,
                                                 region_mask, part));
    // Compares the complete packed bytes, not just the first packet looked for above.
    EXPECT_EQ(image->debug_files, *data->debug_data);
    // The image made by the reader is the caller's to delete; the SOF index is given back
    // separately.
    delete image;
    scripting->release_sof(index);
}

}  // namespace asm_my_project_test
