/*
 * Checks the security and anti-tamper options that ASM_OPTION2 builds: key file, authentication,
 * encryption, fuses, key select across revisions and tamper limits. A test writes settings by
 * number, makes a builder, calls add_security_options or add_anti_tamper_options, then compares
 * message fields, posted message ids, debug lines and sdm_option_error_count. That count is shared
 * by all builders, and the last test shows a raised count together with a failed build. Settings
 * outlive a builder within a test, so loops write their values anew or order their cases to suit,
 * and those that check the count for errors set it to zero before each run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asm_option2_fixture.h"
#include "asm_test_project.h"
#include "core_fio.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "kcu_utility_sys.h"
#include "sdm/asm_option2.h"
#include "store_acf.h"
#include "testkit.h"

namespace asm_option2_security_test {

using asm_option2_fixture::any_debug_starts;
using asm_option2_fixture::has_debug;
using asm_option2_fixture::var;

// Keeps the order of posting, so comparing the whole list also catches messages that are missing,
// repeated or out of order.
std::vector<unsigned> ids_of(const TK_MESSAGES& messages) {
    std::vector<unsigned> ids;
    for (const MSG_RECORD& record : messages.all())
        ids.push_back(record.id);
    return ids;
}

constexpr int k_vt6 = 3;      // family 28, without part trait 48
constexpr int k_as_part = 8;  // part trait 48

class AsmOption2Security : public asm_option2_fixture::ASM_OPTION2_TEST {
  protected:
    // The count is not part of a builder and would carry over from an earlier test, so each test
    // starts it at zero.
    void SetUp() override {
        ASM_OPTION2_TEST::SetUp();
        sdm_option_error_count = 0;
    }
    // Called without arguments it gives the part and family for which a key file and encryption
    // are accepted together, so the other tests meet no capability errors.
    std::unique_ptr<ASM_OPTION2> make(int part = k_as_part, int family = 48) {
        return make_for(part, family);
    }
    // A key file of the given size, named by setting 1399; its full path.
    std::string key_file(size_t size) {
        // The same file is written on each call, so a later call also undoes a change of size made
        // to it.
        const std::string path = write("keys/design.kky", std::string(size, '\x5a'));
        set(1399, path);
        // Messages and debug lines quote the path in this form, so the tests compare with it and
        // not with the path as written.
        return FIO_PATH(path).fullpath();
    }
    // A project of two revisions "a" and "b" with the given settings files (null: no file).
    void two_revisions(const char* a, const char* b) {
        // Null is treated differently for the two revisions: a still gets an empty settings file,
        // while b gets none. An older b.ksf is not removed here, so a caller that runs this in a
        // loop has to do that.
        write("acf/p.kpf", "PROJECT_REVISION = \"a\"\nPROJECT_REVISION = \"b\"\n");
        write("acf/a.ksf", a != nullptr ? a : "");
        if (b != nullptr)
            write("acf/b.ksf", b);
        // Revision a is the current one. A failed ASSERT leaves this helper but not the test that
        // called it, and the flag below then stays unset.
        ASSERT_EQ(ACF_MANAGER::get_acf_manager()->open_project((m_dir / "acf").string(), "p", "a"),
                  ACF_MANAGER::LEGAL);
        m_opened_project = true;
    }
    // Returns a reference into the builder's message, so the builder must live as long as the
    // result is used.
    static const PB::OPTIONS_FUSE& fuse(const ASM_OPTION2& option) {
        return option.get_options().device().sdm().fuse();
    }
    static const PB::OPTIONS_ANTI_TAMPER& tamper(const ASM_OPTION2& option) {
        return option.get_options().device().anti_tamper();
    }
};

// ---- key file and authentication ----

TEST_F(AsmOption2Security, AKeyFileOfAtLeast48BytesIsTakenWhole) {
    // 48 is the smallest size accepted; 100 shows that the bytes behind the first 48 are kept too
    // and not cut off.
    for (size_t size : {48U, 100U}) {
        const std::string path = key_file(size);
        auto option = make();
        TK_MESSAGES messages;
        msg_clear_debug_lines();
        option->add_security_options();
        EXPECT_EQ(option->get_options().device().design_kky(), std::string(size, '\x5a'));
        EXPECT_TRUE(
            any_debug_starts("OPTION_KKY: read " + path + " with bytesize : " + std::to_string(size)));
        EXPECT_EQ(messages.size(), 0U);
        EXPECT_EQ(sdm_option_error_count, 0);
    }
}

// A key file the reader cannot take whole is the user's error: the missing-key-file error with its path,
// counted, no key and no authentication; the reason is a debug line.
TEST_F(AsmOption2Security, AKeyFileThatIsNoRegularFileOrOfAnotherSizeIsRefused) {
    // make receives the path of a valid key file, changes that file or creates something beside
    // it, and returns the path that setting 1399 is to name.
    struct CASE {
        const char* label;
        std::function<std::string(const std::string&)> make;  // the path named, from the key file's
        const char* reason;
    };
    // Opening a fifo for reading normally waits for a writer, and /dev/zero never ends, so both
    // must be refused by their kind and not by reading them. 47 and 64 * 1024 + 1 each miss a
    // limit by one byte. The last size is 4294967360, whose low 32 bits are 64: cut down to an int
    // it would look like an acceptable key file.
    const CASE cases[] = {
        {"folder",
         [](const std::string& path) {
             std::filesystem::create_directories(path + ".d");
             return path + ".d";
         },
         "KKY file is not good"},
        {"fifo",
         [](const std::string& path) {
             EXPECT_EQ(::mkfifo((path + ".fifo").c_str(), 0600), 0);
             return path + ".fifo";
         },
         "KKY file is not good"},
        {"device", [](const std::string&) { return std::string("/dev/zero"); }, "KKY file is not good"},
        {"47 bytes",
         [](const std::string& path) {
             std::filesystem::resize_file(path, 47);
             return path;
         },
         "Incorrect formated KKY file - must have at least 48 Bytes"},
        {"above 64 KiB",
         [](const std::string& path) {
             std::filesystem::resize_file(path, 64 * 1024 + 1);
             return path;
         },
         "KKY file is larger than 65536 bytes"},
        {"beyond the int range",
         [](const std::string& path) {
             std::filesystem::resize_file(path, std::uintmax_t{1} << 32 | 64);  // sparse
             return path;
         },
         "KKY file is larger than 65536 bytes"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.label);
        sdm_option_error_count = 0;
        // key_file writes the full 65536 bytes again, which undoes the resizing of the case
        // before, and names that file in setting 1399. The setting is then written once more with
        // the path this case returns.
        const std::string named = FIO_PATH(c.make(key_file(64 * 1024))).fullpath();
        set(1399, named);
        auto option = make();
        TK_MESSAGES messages;
        option->add_security_options();
        // The user sees the same message as for a missing file, whatever the reason; the debug
        // line checked below is what tells the cases apart.
        ASSERT_EQ(ids_of(messages), std::vector<unsigned>{20588});
        EXPECT_EQ(messages.all()[0].text,
                  "The specified file \"" + named +
                      "\" for programming bitstream authentication cannot be located.");
        EXPECT_TRUE(has_debug(c.reason));
        EXPECT_EQ(sdm_option_error_count, 1);
        EXPECT_FALSE(option->get_options().device().has_design_kky());
    }
    // The largest key file taken.
    sdm_option_error_count = 0;
    // Exactly the upper limit, one byte less than the refused size above. The call also points
    // setting 1399 back at a regular file.
    key_file(64 * 1024);
    auto option = make();
    option->add_security_options();
    EXPECT_EQ(option->get_options().device().design_kky().size(), 64U * 1024);
    EXPECT_EQ(sdm_option_error_count, 0);
}

TEST_F(AsmOption2Security, AMissingKeyFileIsAUserErrorNamingItsFullPath) {
    // The path is built by hand because key_file would create the file. It has to come back
    // unchanged in both the debug line and the message.
    const std::string path = (m_dir / "keys/none.kky").string();
    set(1399, path);
    auto option = make();
    TK_MESSAGES messages;
    option->add_security_options();
    EXPECT_TRUE(has_debug("Failed to find Global KKY file " + path));
    ASSERT_EQ(ids_of(messages), std::vector<unsigned>{20588});
    EXPECT_EQ(messages.all()[0].text, "The specified file \"" + path +
                                          "\" for programming bitstream authentication cannot be located.");
    EXPECT_EQ(sdm_option_error_count, 1);
    EXPECT_FALSE(option->get_options().device().has_design_kky());
}

TEST_F(AsmOption2Security, AuthenticationAndEncryptionByPartAndFamily) {
    // ids holds the expected messages in posting order, and kky tells whether the key ends up in
    // the message, which differs from key when the key file is refused.
    struct CASE {
        int part;
        int family;
        bool key;
        bool encryption;
        bool ini_on;  // asm_enable_pelorn_security_support
        std::vector<unsigned> ids;
        bool kky;
    };
    // Cases without a key file first: setting 1399 stays once set.
    const CASE cases[] = {
        {k_as_part, 48, false, true, false, {20589}, false},
        {k_vt6, 48, false, true, false, {20459, 20589}, false},
        {k_as_part, 48, false, false, false, {}, false},
        {k_as_part, 28, true, false, false, {21671}, false},
        {k_as_part, 28, true, true, false, {21671, 20589}, false},
        {k_as_part, 28, true, true, true, {}, true},
        {k_as_part, 48, true, true, false, {}, true},
    };
    // 20589 stands for encryption without an accepted key, and the part without trait 48 adds
    // 20459 before it. On family 28 a key brings 21671 unless the INI variable is on. As the key
    // is then not taken, turning encryption on as well brings both 21671 and 20589, even though a
    // key file exists.
    for (const CASE& c : cases) {
        if (c.key)
            key_file(48);
        set(1404, c.encryption ? "ON" : "OFF");
        TK_INI_SCOPE ini;
        ini.set("asm_enable_pelorn_security_support", c.ini_on ? "on" : "off");
        auto option = make(c.part, c.family);
        TK_MESSAGES messages;
        msg_clear_debug_lines();
        sdm_option_error_count = 0;
        option->add_security_options();
        const std::string label = std::to_string(c.part) + "/" + std::to_string(c.family) + " key " +
                                  std::to_string(c.key) + " encryption " + std::to_string(c.encryption);
        EXPECT_EQ(ids_of(messages), c.ids) << label;
        // Each message in this table is counted as an error, so the count must equal the number of
        // expected ids.
        EXPECT_EQ(sdm_option_error_count, static_cast<int>(c.ids.size())) << label;
        EXPECT_EQ(option->get_options().device().has_design_kky(), c.kky) << label;
        // The encryption field follows setting 1404 even in the cases that end in an error; a
        // refused key does not switch it off.
        EXPECT_EQ(option->get_options().device().sdm().encryption(), c.encryption) << label;
        // Both debug lines are checked for absence as well as presence. The first needs family 28
        // together with the INI variable; the second depends on the part alone, whatever the
        // family.
        EXPECT_EQ(has_debug("SDM_OPTION: pelorn authentication capable because of INI variable"),
                  c.family == 28 && c.ini_on)
            << label;
        EXPECT_EQ(has_debug("SDM_OPTION: encryption capable because of AS device"), c.part == k_as_part)
            << label;
    }
}

TEST_F(AsmOption2Security, APartialReconfigurationDesignWithAKeyNeedsPrPofIds) {
    // The key file is a valid one, so the sole message to be expected is the one about the PR POF
    // ids. The regions created on the chip are what make the design a partial reconfiguration one.
    key_file(48);
    DBCM_DB_MANAGER::get_or_create_instance()->get_chip(0)->create_regions(0);
    for (const char* pr_pof_id : {"OFF", "ON"}) {
        set(1400, pr_pof_id);
        auto option = make();
        TK_MESSAGES messages;
        msg_clear_debug_lines();
        sdm_option_error_count = 0;
        option->add_security_options();
        const bool off = std::string(pr_pof_id) == "OFF";
        EXPECT_EQ(ids_of(messages), off ? std::vector<unsigned>{20393} : std::vector<unsigned>{})
            << pr_pof_id;
        EXPECT_EQ(has_debug("Error: SOF_OPTION: PR POF ID must be enabled to allow authentication feature"),
                  off);
        // The setting is passed on as it is: with OFF the builder reports the conflict but does
        // not turn the field on by itself.
        EXPECT_EQ(option->get_options().device().enable_pr_pof_id(), !off);
    }
}

TEST_F(AsmOption2Security, SdmFieldsFromTheSettings) {
    // The defaults have to be read first, since the settings written further down stay in force
    // for each builder made after them.
    auto plain = make();
    plain->add_security_options();
    // Refers into the message of plain, which is why the second builder gets a variable of its own
    // and does not replace the first.
    const PB::OPTIONS_SDM& defaults = plain->get_options().device().sdm();
    EXPECT_EQ(defaults.rsu_max_retry_count(), 1U);
    EXPECT_EQ(defaults.encryption_key_select(), PB::KEY_SELECT_BBRAM);
    EXPECT_EQ(defaults.encryption_update_ratio(), 0U);
    EXPECT_FALSE(defaults.cnoc_scrambling());
    EXPECT_TRUE(plain->get_options().device().enable_pr_pof_id());

    set(1409, "3");
    set(1405, "PUF");
    set(1406, "31");
    set(1407, "ON");
    auto option = make();
    option->add_security_options();
    const PB::OPTIONS_SDM& sdm = option->get_options().device().sdm();
    EXPECT_EQ(sdm.rsu_max_retry_count(), 3U);
    EXPECT_EQ(sdm.encryption_key_select(), PB::KEY_SELECT_PUF);
    EXPECT_EQ(sdm.encryption_update_ratio(), 31U);
    EXPECT_TRUE(sdm.cnoc_scrambling());
}

// ---- fuses and their cross-checks ----

TEST_F(AsmOption2Security, FuseValues) {
    const std::pair<int, PB::OPTIONS_FUSE_ENUM_VALUE> values[] = {{2, PB::FUSE_SET_1},
                                                                  {3, PB::FUSE_NOT_SET},
                                                                  {478, PB::FUSE_SET_2},
                                                                  {479, PB::FUSE_SET_3},
                                                                  {7, PB::FUSE_NOT_SET}};
    // 2, 478 and 479 each have a fuse value of their own. 7 gives the same result as 3, so a
    // number without a mapping leaves the fuse unset and raises no error.
    for (const auto& [setting, fuse_value] : values)
        EXPECT_EQ(ASM_OPTION2::fuse_value_of(setting), fuse_value) << setting;
}

TEST_F(AsmOption2Security, EachFuseSettingReachesItsField) {
    using GET = PB::OPTIONS_FUSE_ENUM_VALUE (PB::OPTIONS_FUSE::*)() const;
    // The getter is held as a pointer to a member function, so one loop can read the field that
    // belongs to each setting.
    struct CASE {
        int variable;
        GET get;
        std::vector<unsigned> ids;  // the cross-check a lone fuse meets on a fresh builder (key select BBRAM)
    };
    const CASE cases[] = {
        {1410, &PB::OPTIONS_FUSE::disable_jtag, {}},
        {1411, &PB::OPTIONS_FUSE::force_sdm_clock_to_int_osc, {}},
        {1412, &PB::OPTIONS_FUSE::force_encryption_key_update, {20818}},
        {1413, &PB::OPTIONS_FUSE::disable_virtual_efuses, {}},
        {1414, &PB::OPTIONS_FUSE::lock_security_efuses, {}},
        {1415, &PB::OPTIONS_FUSE::disable_hps_debug, {}},
        {1416, &PB::OPTIONS_FUSE::disable_encryption_key_in_efuses, {}},
        {1417, &PB::OPTIONS_FUSE::disable_encryption_key_in_bbram, {20815}},
        {1418, &PB::OPTIONS_FUSE::disable_puf_wrapped_encryption_key, {}},
    };
    for (const CASE& c : cases) {
        // Clears what the previous case left behind, so that exactly one fuse is on when the
        // builder runs.
        for (const CASE& other : cases)
            set(other.variable, "OFF");
        set(c.variable, "ON STICKY");
        auto option = make();
        TK_MESSAGES messages;
        sdm_option_error_count = 0;
        option->add_security_options();
        EXPECT_EQ(ids_of(messages), c.ids) << c.variable;
        EXPECT_EQ(sdm_option_error_count, static_cast<int>(c.ids.size())) << c.variable;
        for (const CASE& other : cases) {
            // A fuse that fails its cross-check is reset, not just reported. 1417, for example,
            // disables the key in BBRAM while BBRAM is selected: 20815 is posted and the field
            // reads FUSE_NOT_SET. Reading the other eight fields as well shows that a setting does
            // not reach a neighbour's field.
            const bool kept = other.variable == c.variable && c.ids.empty();
            EXPECT_EQ((fuse(*option).*other.get)(), kept ? PB::FUSE_SET_3 : PB::FUSE_NOT_SET)
                << c.variable << " " << other.variable;
        }
    }
}

TEST_F(AsmOption2Security, FusesThatContradictTheDeviceAreReset) {
    using GET = PB::OPTIONS_FUSE_ENUM_VALUE (PB::OPTIONS_FUSE::*)() const;
    // prepare fills in the device fields a fuse is checked against. It is a plain function
    // pointer, so the lambdas in the table must not capture anything.
    struct CASE {
        int variable;
        const char* key_select;
        void (*prepare)(PB::OPTIONS_DEVICE*);
        GET get;
        unsigned id;  // 0: kept
        const char* debug;
    };
    auto nothing = [](PB::OPTIONS_DEVICE*) {};
    // Some rows come in pairs that differ in just the other side of the conflict: 1415 is reset
    // with the HPS pins and kept with the split mode disabled, 1417 is reset with BBRAM selected
    // and kept with EFUSES. 1412 fails because the update ratio, which this test does not set, is
    // 0.
    const CASE cases[] = {
        {1411, "BBRAM", [](PB::OPTIONS_DEVICE* d) { d->set_device_init_clock_hz(25000000); },
         &PB::OPTIONS_FUSE::force_sdm_clock_to_int_osc, 20812,
         "Error: SOF_OPTION: FORCE_SDM_CLOCK_TO_INT_OSC is set but config clock source is not Int Osc"},
        {1415, "BBRAM",
         [](PB::OPTIONS_DEVICE* d) { d->mutable_hps()->set_hps_dap_split_mode(PB::HPS_DAP_HPS_PINS); },
         &PB::OPTIONS_FUSE::disable_hps_debug, 20813,
         "Error: SOF_OPTION: DISABLE_HPS_DEBUG secu option is HPS DAP is enabled"},
        {1415, "BBRAM",
         [](PB::OPTIONS_DEVICE* d) { d->mutable_hps()->set_hps_dap_split_mode(PB::HPS_DAP_DISABLED); },
         &PB::OPTIONS_FUSE::disable_hps_debug, 0, nullptr},
        {1417, "BBRAM", nothing, &PB::OPTIONS_FUSE::disable_encryption_key_in_bbram, 20815,
         "Error: SOF_OPTION: key_select is BBRAM and security option has disabled it"},
        {1417, "EFUSES", nothing, &PB::OPTIONS_FUSE::disable_encryption_key_in_bbram, 0, nullptr},
        {1416, "EFUSES", nothing, &PB::OPTIONS_FUSE::disable_encryption_key_in_efuses, 20814,
         "Error: SOF_OPTION: key_select is eFuses and security option has disabled it"},
        {1418, "PUF", nothing, &PB::OPTIONS_FUSE::disable_puf_wrapped_encryption_key, 20975,
         "Error: SOF_OPTION: key_select is PUF and security option has disabled it"},
        {1412, "BBRAM", nothing, &PB::OPTIONS_FUSE::force_encryption_key_update, 20818,
         "Error: SOF_OPTION: key_update ratio is 0 and security option has forced it"},
    };
    for (const CASE& c : cases) {
        set(1405, c.key_select);
        for (int variable = 1410; variable <= 1418; ++variable)
            set(variable, variable == c.variable ? "ON" : "OFF");
        auto option = make();
        // Must come between making the builder and running it: the values go straight into this
        // builder's message, and the cross-checks read them from there.
        c.prepare(option->mutable_options()->mutable_device());
        TK_MESSAGES messages;
        msg_clear_debug_lines();
        sdm_option_error_count = 0;
        option->add_security_options();
        EXPECT_EQ(ids_of(messages), c.id != 0 ? std::vector<unsigned>{c.id} : std::vector<unsigned>{})
            << c.variable;
        EXPECT_EQ(sdm_option_error_count, c.id != 0 ? 1 : 0) << c.variable;
        // A kept fuse reads FUSE_SET_1 because the setting is a plain ON here; ON STICKY in the
        // test above gives FUSE_SET_3.
        EXPECT_EQ((fuse(*option).*c.get)(), c.id != 0 ? PB::FUSE_NOT_SET : PB::FUSE_SET_1) << c.variable;
        if (c.debug != nullptr) {
            EXPECT_TRUE(has_debug(c.debug)) << c.debug;
        }
    }
}

// ---- key select across revisions ----

TEST_F(AsmOption2Security, KeySelectAcrossRevisions) {
    const std::string efuses =
        "set_global_assignment -name PROGRAMMING_BITSTREAM_ENCRYPTION_KEY_SELECT EFUSES\n";
    const std::string puf = "set_global_assignment -name PROGRAMMING_BITSTREAM_ENCRYPTION_KEY_SELECT PUF\n";
    // An assignment that has nothing to do with the key select. It makes a revision's file
    // non-empty without naming a key storage, and such a revision counts as differing from one
    // that names EFUSES.
    const std::string other = "set_global_assignment -name USE_ALIAS_LEVEL_ONE ON\n";
    struct CASE {
        std::string a;
        std::string b;
        bool second_exists;
        bool error;
    };
    // An error needs two revisions that really disagree. The order of lines within a file does not
    // matter, as the case with both orders shows, and a revision whose settings file does not
    // exist is no reason for an error.
    const CASE cases[] = {
        {other, efuses, true, true}, {efuses, other, true, true},
        {efuses, puf, true, true},   {efuses, efuses, true, false},
        {other, other, true, false}, {other + efuses, efuses + other, true, false},
        {efuses, "", true, false},  // no assignments: the previous revision's value stays
        {efuses, "", false, false},
    };
    for (const CASE& c : cases) {
        // The null pointer, unlike an empty text, means that no file is written for b.
        two_revisions(c.a.c_str(), c.second_exists ? c.b.c_str() : nullptr);
        auto option = make();
        TK_MESSAGES messages;
        sdm_option_error_count = 0;
        option->add_security_options();
        EXPECT_EQ(messages.count(22209), c.error ? 1U : 0U) << c.a << "|" << c.b;
        // The count is tested again because a failed EXPECT does not end the test, and element 0
        // of an empty list must not be read.
        if (c.error && messages.count(22209) == 1U) {
            EXPECT_EQ(messages.with_id(22209)[0].text,
                      "Encryption key storage location is not consistent across all revisions.");
        }
        EXPECT_EQ(sdm_option_error_count, c.error ? 1 : 0) << c.a << "|" << c.b;
        // Reading the revisions must leave no write lock behind on the shared manager.
        EXPECT_FALSE(ACF_MANAGER::get_acf_manager()->is_write_locked());
        // Closed here and not left to the end of the test, since the next case opens the project
        // anew. The flag is cleared to match.
        ACF_MANAGER::get_acf_manager()->close_project();
        m_opened_project = false;
        // Without this, a case that has no file for b would still find the one of the case before.
        // In the last case there is nothing to remove, which std::filesystem::remove reports by
        // returning false and not by throwing.
        std::filesystem::remove(m_dir / "acf/b.ksf");
    }
}

TEST_F(AsmOption2Security, ARefusedLockSkipsTheRevisionAndReleasesNobodysLock) {
    // The two revisions disagree, so 22209 would be posted if both were read. Its absence is what
    // shows that a revision was skipped.
    two_revisions("set_global_assignment -name PROGRAMMING_BITSTREAM_ENCRYPTION_KEY_SELECT EFUSES\n",
                  "set_global_assignment -name PROGRAMMING_BITSTREAM_ENCRYPTION_KEY_SELECT PUF\n");
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    // The test itself holds the lock before further requests are made to fail. A builder that
    // unlocked after a refused request would release this one, and the check after the run would
    // find the manager unlocked.
    ASSERT_TRUE(acf->write_lock(true));
    acf->set_write_lock_refused(true);
    auto option = make();
    TK_MESSAGES messages;
    option->add_security_options();
    EXPECT_EQ(messages.count(22209), 0U);
    EXPECT_TRUE(acf->is_write_locked());
    // The manager is shared, so both the refusal and the test's own lock are taken back before the
    // test ends.
    acf->set_write_lock_refused(false);
    acf->write_unlock(true);
}

// ---- anti-tamper ----

TEST_F(AsmOption2Security, AntiTamperValues) {
    // The four numbers are what must stand in the message after the run, including the fallback
    // used when a setting is rejected.
    struct CASE {
        std::vector<std::pair<int, std::string>> settings;
        uint32_t frequency;
        int32_t upper;
        int32_t lower;
        uint32_t voltage;
        unsigned id;  // 0: none
        std::string text;
        std::string debug;
    };
    // Frequency and temperature are checked only while their switch (1419, 1420) is on: 42 percent
    // or an upper bound of 200 passes unchanged without it. With it, 42 falls back to 35 and 200
    // to 127, each with an error, while a frequency of 0 becomes 35 silently. Bounds in the wrong
    // order, 10 and 20, are reported but both kept. The voltage needs no switch: 255 is accepted,
    // 300 is reported and becomes 0.
    const CASE cases[] = {
        {{}, 35, 127, -128, 0, 0, "", ""},
        {{{1423, "42"}}, 42, 127, -128, 0, 0, "", ""},
        {{{1419, "ON"}, {1423, "42"}},
         35,
         127,
         -128,
         0,
         20840,
         "An illegal value 42 is specified for frequency tamper detection.",
         "SDM_OPTION: ANTI_TAMPER - frequency range detection is set to an illegal percentage:42. The valid "
         "range "
         "is 35,40,45 and 50%"},
        {{{1419, "ON"}, {1423, "0"}}, 35, 127, -128, 0, 0, "", ""},
        {{{1419, "ON"}, {1423, "50"}}, 50, 127, -128, 0, 0, "", ""},
        {{{1428, "300"}},
         35,
         127,
         -128,
         0,
         20840,
         "An illegal value 300 is specified for voltage tamper detection.",
         ""},
        {{{1428, "255"}}, 35, 127, -128, 255, 0, "", ""},
        {{{1420, "ON"}, {1424, "10"}, {1425, "20"}},
         35,
         10,
         20,
         0,
         21737,
         "Temperature upper bound value 10 must not be lower than lower bound value 20.",
         "SDM_OPTION: ANTI_TAMPER - temperature tamper upper_bound 10 lower than lower_bound 20"},
        {{{1424, "10"}, {1425, "20"}}, 35, 10, 20, 0, 0, "", ""},
        {{{1420, "ON"}, {1424, "200"}},
         35,
         127,
         -128,
         0,
         20840,
         "An illegal value 200 is specified for temperature upper bound tamper detection.",
         "SDM_OPTION: ANTI_TAMPER - temperature tamper upper_bound 200 exceeds the limit 127"},
        {{{1424, "200"}}, 35, 200, -128, 0, 0, "", ""},
    };
    for (const CASE& c : cases) {
        const std::pair<int, const char*> defaults[] = {{1419, "OFF"}, {1420, "OFF"},  {1423, "35"},
                                                        {1424, "127"}, {1425, "-128"}, {1428, "0"}};
        // The first case runs before anything is set, so it checks the builder's real defaults and
        // not the values written here. Comparing addresses works because c refers to the array
        // element itself.
        if (&c != &cases[0])
            for (const auto& [variable, text] : defaults)
                set(variable, text);
        for (const auto& [variable, text] : c.settings)
            set(variable, text);
        auto option = make();
        TK_MESSAGES messages;
        msg_clear_debug_lines();
        sdm_option_error_count = 0;
        option->add_anti_tamper_options();
        const std::string label = c.settings.empty() ? "defaults" : c.settings.back().second;
        const PB::OPTIONS_ANTI_TAMPER& t = tamper(*option);
        EXPECT_EQ(t.frequency_range_detection_in_percentage(), c.frequency) << label;
        EXPECT_EQ(t.temperature_detection_upper_value(), c.upper) << label;
        EXPECT_EQ(t.temperature_detection_lower_value(), c.lower) << label;
        EXPECT_EQ(t.voltage_range_detection_in_percentage(), c.voltage) << label;
        EXPECT_EQ(ids_of(messages), c.id != 0 ? std::vector<unsigned>{c.id} : std::vector<unsigned>{})
            << label;
        EXPECT_EQ(sdm_option_error_count, c.id != 0 ? 1 : 0) << label;
        // The id comparison above does not stop the test when it fails, so the size is checked
        // before the first message is read.
        if (c.id != 0 && messages.size() == 1U) {
            EXPECT_EQ(messages.all()[0].text, c.text) << label;
        }
        // An empty text means that no debug line is looked for, as in the case of the voltage of
        // 300.
        if (!c.debug.empty()) {
            EXPECT_TRUE(has_debug(c.debug)) << c.debug;
        }
    }
}

TEST_F(AsmOption2Security, AntiTamperSwitchesAndResponse) {
    set(1422, "NOTIFY, LOCK AND CLEAR");
    for (int variable : {1419, 1420, 1426, 1427, 645})
        set(variable, "ON");
    auto option = make();
    option->add_anti_tamper_options();
    const PB::OPTIONS_ANTI_TAMPER& t = tamper(*option);
    EXPECT_EQ(t.response(), PB::TAMPER_RESPONSE_4);
    EXPECT_TRUE(t.enable_frequency_detection());
    EXPECT_TRUE(t.enable_temperature_detection());
    EXPECT_TRUE(t.enable_vccl_voltage_detection());
    EXPECT_TRUE(t.enable_vccl_sdm_voltage_detection());
    EXPECT_TRUE(t.enable_fpga_tamper_detection());
    // Setting 1422 is still in force here, but add_anti_tamper_options was not called on this
    // builder: the response is written by that call and not when the builder is made.
    EXPECT_EQ(make()->get_options().device().anti_tamper().response(), PB::TAMPER_RESPONSE_NONE);
}

// ---- the build ----

TEST_F(AsmOption2Security, ASecurityErrorFailsTheBuild) {
    // The same project builds without error first, so the failure below can be put down to the
    // voltage setting alone.
    EXPECT_TRUE(make()->build_option_data());
    set(1428, "300");
    auto option = make();
    TK_MESSAGES messages;
    EXPECT_FALSE(option->build_option_data());
    EXPECT_EQ(messages.count(20840), 1U);
    // Exactly one error: the successful build before it added nothing to the count that SetUp
    // started at zero.
    EXPECT_EQ(sdm_option_error_count, 1);
}

}  // namespace asm_option2_security_test
