/*
 * Tests how the PR option object gathers identifiers for reconfigurable partitions and turns them
 * into option messages. Its constructor reads the partition tree and the settings into a table of
 * index and value bytes per partition name, so a test sets up partitions, values and settings
 * first and builds the object afterwards. From that table the tests follow the data through
 * collection below a partition, sorting into the message, the device security fields and finally
 * the "PR_OPTIONS" section of a chip. Some tests write the table directly to reach index
 * combinations that a real tree would not easily give. The last test runs the whole path through
 * the option builder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asm_option2_fixture.h"
#include "asm_test_project.h"
#include "core_fio.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "kcu_utility_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "kpr_utils_sys.h"
#include "sdm/asm_option2.h"
#include "sdm/asm_option2_pr.h"
#include "store_hdb.h"
#include "testkit.h"

namespace asm_option2_pr_test {

using asm_test_project::ASM_PROJECT_TEST;

using asm_option2_fixture::any_debug_starts;
using asm_option2_fixture::has_debug;
using asm_option2_fixture::var;

// The first id is expected once per reconfigurable partition without a value, the second once per
// object built while setting 1400 is "OFF".
constexpr unsigned MISSING_PRPOF_ID = 20318, PR_POF_ID_DISABLED = 21985;

// PR POF values: 8 hex digits, 4 bytes.
const std::string k_value_1 = "1111A1A1";
const std::string k_value_2 = "2222B2B2";

// Turns two hex digits at a time into one byte, so "1111A1A1" becomes the four bytes 11 11 A1 A1.
// A last odd digit would become a byte of its own, and a pair that does not start with a hex digit
// makes std::stoi throw.
std::string bytes_of(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The PR option object with its identifier table open to the test.
struct PR_UNDER_TEST : ASM_OPTION2_PR {
    using ASM_OPTION2_PR::m_pr_pof_ids;
};

// Keeps the order of the message, so comparing the result with a list checks the sorting as well
// as the content.
std::vector<uint32_t> rids_of(const PB::OPTIONS& options) {
    std::vector<uint32_t> rids;
    for (const PB::OPTIONS_PRPOF_ID& id : options.prpof_id())
        rids.push_back(id.rid());
    return rids;
}

// Gives a test a project with a design and its top partition, plus helpers that add partitions,
// values and settings. The pointers are not owned here; they are taken afresh from the root in
// SetUp.
class AsmOption2Pr : public ASM_PROJECT_TEST {
  protected:
    // The base SetUp has to come first because the design is looked up afterwards. Debug lines are
    // cleared last, so a line left by the setup cannot satisfy a later debug check.
    void SetUp() override {
        ASM_PROJECT_TEST::SetUp();
        m_design = KHD_ROOT::get().get_design("");
        m_top = &m_design->get_top_partition();
        msg_clear_debug_lines();
    }

    // A child partition; a PR one carries PARTIAL_RECONFIGURATION at its root.
    KHD_PARTITION& child(KHD_PARTITION& parent, const std::string& name, bool pr = true) {
        return kv_test_support::add_child_partition(*m_design, parent, "asm", name, pr);
    }
    // The PR POF value the reconfigurable partitions directly below the partition (or below the top for
    // null) take.
    void set_value_below(KHD_PARTITION* parent, const std::string& hex) {
        // The value is stored at the root of the parent, under variable 1174, not in the
        // partitions that use it. Siblings below one parent therefore share it: a value set for
        // null serves both a and b under the top, while x under a needs a value set on a.
        HDB_NAMESPACE& ns = parent != nullptr ? parent->get_hdb() : m_top->get_hdb();
        ns.set_option(*ns.get_root(), var(1174), hex);
    }
    void set(int variable, const std::string& text) {
        // A failed ASSERT leaves just this helper; the calling test runs on with the failure
        // recorded.
        ASSERT_TRUE(kcu_set_assignment(m_facade, var(variable), text.c_str())) << variable << " " << text;
    }
    // A global assignment of the flat block made without the settings store's value check.
    void set_on_flat(int variable, const std::string& text) {
        HDB_CAP_ASSIGNMENT_MAKER maker(&m_design->get_flat().get_hdb(), true);
        ASSERT_NE(maker.make(HDB_RAW_ASSIGNMENT_DATA(var(variable), text, ""), true, nullptr), nullptr)
            << variable;
    }
    static DBCM_CHIP* dbcm_chip() { return DBCM_DB_MANAGER::get_or_create_instance()->get_chip(0); }

    KHD_DESIGN* m_design = nullptr;
    KHD_PARTITION* m_top = nullptr;
};

// ---- texts ----

TEST(AsmOption2PrTexts, EntryAndHexTexts) {
    struct CASE {
        uint32_t rid;
        std::string hash;
        const char* text;
    };
    // The rid is printed as eight lower-case hex digits with leading zeros and the hash in upper
    // case, so 26 with bytes AB 01 gives 0x0000001a:AB01. Hashes with a zero byte need the
    // explicit length, since a plain literal would end at that byte.
    const CASE cases[] = {
        {26, std::string("\xAB\x01", 2), "0x0000001a:AB01"},
        {0, "", "0x00000000:"},
        {0xFFFFFFFF, std::string("\x00\x0f\xf0", 3), "0xffffffff:000FF0"},
        {0x01200000, "Z", "0x01200000:5A"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(pr_pof_id_entry_text(c.rid, c.hash), c.text) << c.text;
    EXPECT_EQ(to_upper_hex(""), "");
    EXPECT_EQ(to_upper_hex(std::string("\x00\x09\xab\xff", 4)), "0009ABFF");

    // The same cases go through the message form: entries keep their order and are joined by one
    // space, and an entry with an empty hash still keeps its place as "0x00000000:".
    PB::OPTIONS options;
    EXPECT_EQ(ASM_OPTION2_PR::pr_pof_id_text(options), "");
    for (const CASE& c : cases) {
        PB::OPTIONS_PRPOF_ID* id = options.add_prpof_id();
        id->set_rid(c.rid);
        id->set_hash(c.hash);
    }
    EXPECT_EQ(ASM_OPTION2_PR::pr_pof_id_text(options),
              "0x0000001a:AB01 0x00000000: 0xffffffff:000FF0 0x01200000:5A");
}

// ---- construction ----

TEST_F(AsmOption2Pr, PartitionsWithoutValueAreWarnedOnceEachAndLeftOut) {
    KHD_PARTITION& a = child(*m_top, "a");
    KHD_PARTITION& b = child(*m_top, "b");
    // The collector has to exist before the object is built, because the warnings come from the
    // constructor.
    TK_MESSAGES messages;
    ASM_OPTION2_PR pr;
    ASSERT_EQ(messages.size(), 2U);
    EXPECT_EQ(messages.all()[0].id, MISSING_PRPOF_ID);
    EXPECT_EQ(messages.all()[0].text, "Missing PR POF ID for partition " + a.get_partition_name());
    EXPECT_EQ(messages.all()[1].text, "Missing PR POF ID for partition " + b.get_partition_name());
    EXPECT_TRUE(pr.get_pr_pof_ids().empty());
    // With a completely empty table the call succeeds and adds nothing, for the top as well as for
    // a reconfigurable partition. This differs from a table with some entries, where a missing one
    // makes the step fail.
    for (const KHD_PARTITION* partition : {m_top, &a}) {
        PB::OPTIONS options;
        EXPECT_TRUE(pr.add_pr_pof_ids(&options, *partition));
        EXPECT_EQ(options.prpof_id_size(), 0);
    }
    EXPECT_TRUE(pr.get_enable_pr_pof_id());
    EXPECT_FALSE(pr.get_pr_security());
}

TEST_F(AsmOption2Pr, EntriesHoldIndexAndValueBytes) {
    KHD_PARTITION& a = child(*m_top, "a");
    KHD_PARTITION& x = child(a, "x");
    set_value_below(nullptr, k_value_1);
    set_value_below(&a, k_value_2);
    TK_MESSAGES messages;
    ASM_OPTION2_PR pr;
    EXPECT_EQ(messages.size(), 0U);
    const auto& ids = pr.get_pr_pof_ids();
    ASSERT_EQ(ids.size(), 2U);
    // The index shows the nesting: a has 0x01000000, and x below it keeps that part and adds
    // 0x00100000. The values differ because a takes its value from the top and x takes its from a.
    EXPECT_EQ(ids.at(a.get_partition_name()).index, 0x01000000U);
    EXPECT_EQ(ids.at(a.get_partition_name()).value, bytes_of(k_value_1));
    EXPECT_EQ(ids.at(x.get_partition_name()).index, 0x01100000U);
    EXPECT_EQ(ids.at(x.get_partition_name()).value, bytes_of(k_value_2));
}

TEST_F(AsmOption2Pr, PrPofIdsOffWarnsAndNeverFailsThePartitionsOptions) {
    KHD_PARTITION& a = child(*m_top, "a");
    KHD_PARTITION& x = child(a, "x");  // no value below a: every collection reaches x and fails
    set_value_below(nullptr, k_value_1);
    struct CASE {
        const char* setting;  // 1400, null for absent
        bool enabled;
    };
    // The absent case must run first: a setting made in one pass stays for the next, and nothing
    // here removes it.
    for (const CASE c : {CASE{nullptr, true}, CASE{"OFF", false}, CASE{"ON", true}}) {
        const std::string label = c.setting != nullptr ? c.setting : "absent";
        if (c.setting != nullptr)
            set(1400, c.setting);
        TK_MESSAGES messages;
        ASM_OPTION2_PR pr;
        EXPECT_EQ(messages.count(PR_POF_ID_DISABLED), c.enabled ? 0U : 1U) << label;
        if (!c.enabled) {
            EXPECT_EQ(messages.with_id(PR_POF_ID_DISABLED)[0].text,
                      "ENABLE_PR_POF_ID is set to 'OFF'. Bitstream verification will be disabled.");
        }
        // The missing value of x is reported even when identifiers are off, since the table is
        // built regardless of the switch.
        EXPECT_EQ(messages.count(MISSING_PRPOF_ID), 1U) << label;
        EXPECT_EQ(pr.get_enable_pr_pof_id(), c.enabled) << label;
        // Each of the three partitions meets the gap at x: the top by descending through a, a by
        // looking below itself, and x by its own entry.
        for (const KHD_PARTITION* partition : {m_top, &a, &x}) {
            PB::OPTIONS options;
            const bool ok = pr.fill_partition_options(&options, *partition);
            EXPECT_EQ(options.device().enable_pr_pof_id(), c.enabled) << label;
            // The switch is written in both states, so "OFF" appears in the message as an explicit
            // false and not as an unset field.
            EXPECT_TRUE(options.device().has_enable_pr_pof_id()) << label;
            EXPECT_EQ(ok, !c.enabled) << label << " " << partition->get_partition_name();
        }
    }
}

// What the assembler takes from regionkit: the value of the PR parent in byte form, the stored design hash
// of the partition or of its PR parent, and its internal errors under tag "KPR".
TEST_F(AsmOption2Pr, RegionkitAnswersTheAssemblerReliesOn) {
    KHD_PARTITION& a = child(*m_top, "a");
    KHD_PARTITION& plain = child(a, "p", false);
    const HDB_NAMESPACE& ns = a.get_hdb();
    // Without a stored value the answer is an empty string, not an error. The second argument
    // selects the form: true gives the decoded bytes, false the hex text as stored.
    EXPECT_EQ(KPR::UTILS::get_pr_pof_value_data(ns, true), "");
    set_value_below(nullptr, k_value_1);
    msg_clear_debug_lines();
    EXPECT_EQ(KPR::UTILS::get_pr_pof_value_data(ns, true), bytes_of(k_value_1));
    EXPECT_TRUE(any_debug_starts("Retrieving PR POF ID value '" + k_value_1 + "' from partition '"));
    EXPECT_EQ(KPR::UTILS::get_pr_pof_value_data(ns, false), k_value_1);
    // A namespace without a parent has no place below a reconfigurable one, and its index is 0.
    ASSERT_EQ(m_design->get_flat().get_hdb().parent(), nullptr);
    EXPECT_EQ(KPR::UTILS::get_pr_pof_index(m_design->get_flat().get_hdb()), 0U);

    // Wrapping both queries as functions lets one try block check them. Reaching the line after
    // the query means nothing was thrown, which is recorded as a failure.
    for (const auto& query :
         {std::function<void()>([&] { KPR::UTILS::get_pr_pof_value(plain.get_hdb()); }),
          std::function<void()>([&] { KPR::UTILS::get_pr_pof_value_data(plain.get_hdb(), true); })}) {
        try {
            query();
            ADD_FAILURE() << "no internal error";
        } catch (const TK_INTERNAL_ERROR& e) {
            EXPECT_EQ(e.condition(), "KPR::ASSIGNMENTS::is_root_recompilable_partition(*ns.get_root())");
            EXPECT_EQ(e.tag(), "KPR");
        }
    }

    // Each text is 64 hex digits, so 32 bytes once decoded. Two different digits show which
    // partition the hash was taken from.
    const std::string own = std::string(64, 'C'), ignored = std::string(64, 'D');
    a.get_hdb().set_option(*a.get_hdb().get_root(), var(1175), own);
    plain.get_hdb().set_option(*plain.get_hdb().get_root(), var(1175),
                               ignored);  // not a PR partition: a's is taken
    msg_clear_debug_lines();
    EXPECT_EQ(KPR::UTILS::get_design_hash(plain.get_hdb()), bytes_of(own));
    EXPECT_TRUE(any_debug_starts("A DESIGN_HASH of: " + own + " was recovered from HDB at "));
    EXPECT_EQ(KPR::UTILS::get_design_hash(ns), bytes_of(own));
}

// ---- identifiers of a partition ----

TEST_F(AsmOption2Pr, APrPartitionBelowAPlainChildOfTheTopIsNotCollectedForTheTop) {
    KHD_PARTITION& plain = child(*m_top, "p", false);
    KHD_PARTITION& q = child(plain, "q");
    // The value set at the top reaches q although a plain partition lies between them, so q gets a
    // table entry. Collection for the top looks at its direct children and does not pass through
    // the plain one, which is why q is in the table but not in the top's message.
    set_value_below(nullptr, k_value_1);
    ASM_OPTION2_PR pr;
    ASSERT_EQ(pr.get_pr_pof_ids().size(), 1U);
    PB::OPTIONS top;
    EXPECT_TRUE(pr.add_pr_pof_ids(&top, *m_top));
    EXPECT_EQ(top.prpof_id_size(), 0);
    PB::OPTIONS own;
    EXPECT_TRUE(pr.add_pr_pof_ids(&own, q));
    EXPECT_EQ(rids_of(own), std::vector<uint32_t>{0x01000000});
    // The plain partition is neither reconfigurable nor the top, so asking for its identifiers
    // breaks the precondition and raises an internal error, whose condition text is compared.
    PB::OPTIONS options;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(pr.add_pr_pof_ids(&options, plain)),
              "partition.is_pr_partition() || partition.is_top()");
}

TEST_F(AsmOption2Pr, IdentifiersAreSortedByIndexWhateverTheTreeOrder) {
    // b is created before a, yet a has index 0x01000000 and b 0x02000000. A list in creation order
    // would put b first, so the expected order proves the sort.
    KHD_PARTITION& b = child(*m_top, "b");
    KHD_PARTITION& a = child(*m_top, "a");
    child(a, "x");
    set_value_below(nullptr, k_value_1);
    set_value_below(&a, k_value_2);
    ASM_OPTION2_PR pr;
    PB::OPTIONS top;
    EXPECT_TRUE(pr.add_pr_pof_ids(&top, *m_top));
    EXPECT_EQ(rids_of(top), (std::vector<uint32_t>{0x01000000, 0x01100000, 0x02000000}));
    // The second record is that of x, whose value comes from a, so the sort moves index and hash
    // together.
    EXPECT_EQ(top.prpof_id(1).hash(), bytes_of(k_value_2));
    PB::OPTIONS own;
    EXPECT_TRUE(pr.add_pr_pof_ids(&own, a));
    // A partition's own message holds its entry and those below it; the sibling b is left out.
    EXPECT_EQ(rids_of(own), (std::vector<uint32_t>{0x01000000, 0x01100000}));
    PB::OPTIONS leaf;
    EXPECT_TRUE(pr.add_pr_pof_ids(&leaf, b));
    EXPECT_EQ(rids_of(leaf), std::vector<uint32_t>{0x02000000});
}

TEST_F(AsmOption2Pr, EqualIndexesAreOrderedByValueBytes) {
    KHD_PARTITION& a = child(*m_top, "a");
    KHD_PARTITION& b = child(*m_top, "b");
    KHD_PARTITION& c = child(*m_top, "c");
    PR_UNDER_TEST pr;
    // Index 3 comes first although its byte FF is the largest, since the value matters just
    // between equal indexes. There bytes compare as unsigned: 01 02 goes before 80, while a signed
    // comparison would read 80 as -128 and reverse them.
    pr.m_pr_pof_ids[a.get_partition_name()] = {7, std::string("\x80", 1)};
    pr.m_pr_pof_ids[b.get_partition_name()] = {7, std::string("\x01\x02", 2)};
    pr.m_pr_pof_ids[c.get_partition_name()] = {3, std::string("\xff", 1)};
    PB::OPTIONS top;
    EXPECT_TRUE(pr.add_pr_pof_ids(&top, *m_top));
    EXPECT_EQ(ASM_OPTION2_PR::pr_pof_id_text(top), "0x00000003:FF 0x00000007:0102 0x00000007:80");
}

// Each reconfigurable child of the top overwrites the answer: the last one decides. A child without an
// entry counts like index 0 and throws nothing.
TEST_F(AsmOption2Pr, TheLastReconfigurableChildDecidesTheCollection) {
    KHD_PARTITION& a = child(*m_top, "a");
    KHD_PARTITION& b = child(*m_top, "b");
    KHD_PARTITION& plain = child(*m_top, "z", false);
    // Stands for no table entry at all, which is not the same as index 0: an entry with index 0 is
    // still listed, a missing one is not.
    constexpr int MISSING = -1;
    struct CASE {
        int a_index, b_index;
        bool ok;
        size_t ids;
    };
    // For {0, 5} a fails but b follows and succeeds, so the result is true with two entries. For
    // {5, 0} the order is reversed and the result is false, still with two. With both missing the
    // list is empty, because the entry of the plain partition z is not collected.
    const CASE cases[] = {
        {0, 5, true, 2},
        {5, 0, false, 2},
        {5, 6, true, 2},
        {0, 0, false, 2},
        {MISSING, 5, true, 1},
        {5, MISSING, false, 1},
        {MISSING, MISSING, false, 0},
    };
    for (const CASE& c : cases) {
        const std::string label = std::to_string(c.a_index) + " " + std::to_string(c.b_index);
        PR_UNDER_TEST pr;
        pr.m_pr_pof_ids[plain.get_partition_name()] = {9, "p"};  // keeps the table non-empty
        if (c.a_index != MISSING)
            pr.m_pr_pof_ids[a.get_partition_name()] = {static_cast<uint32_t>(c.a_index), "a"};
        if (c.b_index != MISSING)
            pr.m_pr_pof_ids[b.get_partition_name()] = {static_cast<uint32_t>(c.b_index), "b"};
        std::vector<PR_POF_ID_ENTRY> list;
        bool ok = false;
        EXPECT_NO_THROW(ok = pr.collect_child_pr_pof_ids(&list, *m_top)) << label;
        EXPECT_EQ(ok, c.ok) << label;
        EXPECT_EQ(list.size(), c.ids) << label;
    }
}

TEST_F(AsmOption2Pr, IndexZeroIsKeptButNotDescendedInto) {
    KHD_PARTITION& a = child(*m_top, "a");
    KHD_PARTITION& x = child(a, "x");
    PR_UNDER_TEST pr;
    pr.m_pr_pof_ids[a.get_partition_name()] = {0, "a"};
    // This entry has a valid index, yet rid 4 appears in neither message: the zero at a ends the
    // descent before x is reached.
    pr.m_pr_pof_ids[x.get_partition_name()] = {4, "x"};
    PB::OPTIONS own;
    EXPECT_FALSE(pr.add_pr_pof_ids(&own, a));
    EXPECT_EQ(rids_of(own), std::vector<uint32_t>{0});
    PB::OPTIONS top;
    EXPECT_FALSE(pr.add_pr_pof_ids(&top, *m_top));
    EXPECT_EQ(rids_of(top), std::vector<uint32_t>{0});
}

// A reconfigurable partition whose value is missing (warned at construction) while others have one: its
// own options and those of its PR parent fail without an exception.
TEST_F(AsmOption2Pr, AMissingEntryFailsThatStepWithoutAnException) {
    KHD_PARTITION& a = child(*m_top, "a");
    KHD_PARTITION& x = child(a, "x");  // nothing below a has a value
    set_value_below(nullptr, k_value_1);
    TK_MESSAGES messages;
    ASM_OPTION2_PR pr;
    EXPECT_EQ(messages.count(MISSING_PRPOF_ID), 1U);
    ASSERT_EQ(pr.get_pr_pof_ids().size(), 1U);

    struct CASE {
        const KHD_PARTITION* partition;
        std::vector<uint32_t> rids;
    };
    // x has no entry of its own, so its list stays empty. For a, its own entry is added before the
    // step below it fails at x, so the message keeps that one record despite the false result.
    const CASE cases[] = {{&x, {}}, {&a, {0x01000000}}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.partition->get_partition_name());
        PB::OPTIONS options;
        // Starting from true means the false expected below has to come from the call itself.
        bool ok = true;
        EXPECT_NO_THROW(ok = pr.add_pr_pof_ids(&options, *c.partition));
        EXPECT_FALSE(ok);
        EXPECT_EQ(rids_of(options), c.rids);
        PB::OPTIONS filled;
        EXPECT_FALSE(pr.fill_partition_options(&filled, *c.partition));
        // On failure the returned bytes are empty, but the text is still overwritten with the
        // entries gathered so far. The start value would show up if it were left alone.
        std::string text = "unchanged";
        EXPECT_EQ(pr.get_partition_options(*c.partition, &text), "");
        EXPECT_EQ(text, c.rids.empty() ? "" : pr_pof_id_entry_text(0x01000000, bytes_of(k_value_1)));
    }
    std::vector<PR_POF_ID_ENTRY> list;
    EXPECT_FALSE(pr.collect_child_pr_pof_ids(&list, a));
    EXPECT_TRUE(list.empty());
}

// ---- security settings ----

TEST_F(AsmOption2Pr, OnlyReconfigurablePartitionsCarryTheSecuritySettings) {
    KHD_PARTITION& a = child(*m_top, "a");
    set_value_below(nullptr, k_value_1);
    const std::string key = write("keys/pr.kky", std::string(48, '\x33'));
    set(1399, key);
    set(1406, "5");
    set(1407, "ON");
    set_on_flat(1182, "ON");  // the settings store lists 1182 as a text and has no 1435: encryption stays off
    struct CASE {
        const char* key_select;  // 1405, null for absent
        PB::OPTIONS_SDM_ENCRYPTION_KEY_SELECT expected;
    };
    // Settings stay from pass to pass, so the absent case comes first to show the default. "BBRAM"
    // comes after "PUF" to show that the explicit value replaces an earlier one.
    const CASE cases[] = {{nullptr, PB::KEY_SELECT_BBRAM},
                          {"EFUSES", PB::KEY_SELECT_EFUSES},
                          {"PUF", PB::KEY_SELECT_PUF},
                          {"BBRAM", PB::KEY_SELECT_BBRAM}};
    for (const CASE& c : cases) {
        const std::string label = c.key_select != nullptr ? c.key_select : "absent";
        if (c.key_select != nullptr)
            set(1405, c.key_select);
        ASM_OPTION2_PR pr;
        EXPECT_TRUE(pr.get_pr_security()) << label;
        // Clearing here removes the key file line of the previous pass, which would otherwise
        // break the check that the top reads no key.
        msg_clear_debug_lines();
        PB::OPTIONS top;
        EXPECT_TRUE(pr.fill_partition_options(&top, *m_top)) << label;
        EXPECT_FALSE(any_debug_starts("OPTION_PR_KKY")) << label;
        PB::OPTIONS expected_top;
        // The expected message has just the switch and the identifier record. Comparing serialized
        // bytes catches a stray security field without naming it; the record is copied from the
        // result, so its content is not tested here.
        expected_top.mutable_device()->set_enable_pr_pof_id(true);
        *expected_top.add_prpof_id() = top.prpof_id(0);
        EXPECT_EQ(top.SerializeAsString(), expected_top.SerializeAsString()) << label;

        PB::OPTIONS own;
        EXPECT_TRUE(pr.fill_partition_options(&own, a)) << label;
        EXPECT_TRUE(any_debug_starts("OPTION_PR_KKY: read " + key + " with bytesize : 48")) << label;
        const PB::OPTIONS_DEVICE& device = own.device();
        EXPECT_TRUE(device.pr_security()) << label;
        EXPECT_EQ(device.design_kky(), std::string(48, '\x33')) << label;
        EXPECT_TRUE(device.sdm().has_encryption()) << label;
        EXPECT_FALSE(device.sdm().encryption()) << label;
        EXPECT_EQ(device.sdm().encryption_key_select(), c.expected) << label;
        EXPECT_EQ(device.sdm().encryption_update_ratio(), 5U) << label;
        EXPECT_TRUE(device.sdm().cnoc_scrambling()) << label;
        EXPECT_TRUE(device.enable_pr_pof_id()) << label;
        EXPECT_EQ(own.prpof_id_size(), 1) << label;
    }
}

// Settings of the fitter-settings section alone are the option builder's, not the PR option data's.
TEST_F(AsmOption2Pr, ReconfigurablePartitionsWithoutSettingsGetTheDefaults) {
    KHD_PARTITION& a = child(*m_top, "a");
    ASSERT_TRUE(hdb_set_assignment_in_section(&m_design->get_flat().get_hdb(),
                                              ACF_SECTION_TYPE_FITTER_SETTINGS, var(1406), "7", "", ""));
    DEV_PART_MANAGER parts;
    // The builder finds the 7 in the fitter-settings section, which proves that the assignment
    // exists. The ratio of 0 further down then shows that the PR object does not look there.
    EXPECT_EQ(ASM_OPTION2(m_facade, chip(), &parts).get_int_setting(var(1406), 0), 7U);
    ASM_OPTION2_PR pr;
    PB::OPTIONS own;
    EXPECT_TRUE(pr.fill_partition_options(&own, a));
    const PB::OPTIONS_DEVICE& device = own.device();
    // Flags and the ratio are written even at their defaults, so the has_ checks hold. The key is
    // the exception: without a path its field stays unset.
    EXPECT_TRUE(device.has_pr_security());
    EXPECT_FALSE(device.pr_security());
    EXPECT_FALSE(device.has_design_kky());
    EXPECT_FALSE(device.sdm().encryption());
    EXPECT_EQ(device.sdm().encryption_key_select(), PB::KEY_SELECT_BBRAM);
    EXPECT_TRUE(device.sdm().has_encryption_update_ratio());
    EXPECT_EQ(device.sdm().encryption_update_ratio(), 0U);
    EXPECT_FALSE(device.sdm().cnoc_scrambling());
}

// The PR reader tests no existence first: a missing or unreadable key file is the missing-key-file error with
// its path, counted, and the partition's record gets no key.
TEST_F(AsmOption2Pr, TheKeyFileOfAReconfigurablePartitionIsReadWithoutAnExistenceTest) {
    KHD_PARTITION& a = child(*m_top, "a");
    const std::string missing = (m_dir / "keys/none.kky").string();
    const std::string large = write("keys/large.kky", std::string(48, '\x33'));
    // The shift binds before the bitwise or, giving 4294967296 + 64 bytes. Cut to 32 bits that
    // size would read as 64 and slip under the limit of 65536, so the test needs the full size to
    // be compared.
    ASSERT_EQ(::truncate(large.c_str(), off_t{1} << 32 | 64), 0);  // sparse: 4 GiB + 64 bytes
    for (const std::string& path : {missing, large}) {
        SCOPED_TRACE(path);
        // The error count is shared state that outlives a pass, so it is reset for each path to
        // make the expected 1 exact.
        sdm_option_error_count = 0;
        set(1399, path);
        ASM_OPTION2_PR pr;
        PB::OPTIONS options;
        TK_MESSAGES messages;
        pr.fill_partition_options(&options, a);
        ASSERT_EQ(messages.count(20588), 1U);
        EXPECT_NE(messages.with_id(20588)[0].text.find("\"" + path + "\""), std::string::npos);
        EXPECT_EQ(sdm_option_error_count, 1);
        EXPECT_FALSE(options.device().has_design_kky());
    }
    // The debug lines are not cleared in the loop, so the reasons for both files can be checked
    // together here.
    EXPECT_TRUE(has_debug("Failed in reading KKY status"));
    EXPECT_TRUE(has_debug("KKY file is larger than 65536 bytes"));
}

// ---- the section ----

TEST_F(AsmOption2Pr, TheTopsOptionsAreStoredAsPrOptions) {
    child(*m_top, "a");
    set_value_below(nullptr, k_value_1);
    ASM_OPTION2_PR pr;
    DBCM_CHIP* chip = dbcm_chip();
    // A chip must have its section table before options are written; without one the call raises
    // an internal error.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(pr.write_pr_options(chip, nullptr)), "vsections");

    // An existing section with numbers 1 and 10 lets the test see how the new one is numbered: it
    // keeps the 1 and takes 11, the next number after 10.
    chip->create_vsections()->add("OPTIONS", 1, 10, "o", true);
    std::string text;
    EXPECT_TRUE(pr.write_pr_options(chip, &text));
    EXPECT_EQ(text, pr_pof_id_entry_text(0x01000000, bytes_of(k_value_1)));
    const auto& sections = chip->get_vsections()->list();
    ASSERT_EQ(sections.size(), 2U);
    const DBCM_VSECTION& stored = sections[1];
    EXPECT_EQ(stored.name, "PR_OPTIONS");
    EXPECT_EQ(stored.first, 1);
    EXPECT_EQ(stored.second, 11);
    EXPECT_TRUE(stored.flag);
    // The section holds exactly the bytes that the partition query returns for the top; that query
    // also accepts null when no text is wanted.
    EXPECT_EQ(stored.bytes, pr.get_partition_options(*m_top, nullptr));
    PB::OPTIONS options;
    ASSERT_TRUE(options.ParseFromString(stored.bytes));
    EXPECT_EQ(rids_of(options), std::vector<uint32_t>{0x01000000});
    EXPECT_FALSE(options.device().has_sdm());
}

// Missing data fails only while identifiers are enabled; with them disabled the message still holds the
// switch, so something is stored.
TEST_F(AsmOption2Pr, MissingDataFailsOnlyWhileIdentifiersAreEnabled) {
    KHD_PARTITION& a = child(*m_top, "a");
    for (const char* enable : {"ON", "OFF"}) {
        set(1400, enable);
        PR_UNDER_TEST pr;
        pr.m_pr_pof_ids[a.get_partition_name()] = {0, "a"};  // the top's collection fails
        DBCM_CHIP* chip = dbcm_chip();
        chip->create_vsections();
        msg_clear_debug_lines();
        std::string text;
        const bool on = std::string(enable) == "ON";
        EXPECT_EQ(pr.write_pr_options(chip, &text), !on) << enable;
        // The text is filled in even when writing fails: index 0 and the value "a", whose byte is
        // 61 in hex.
        EXPECT_EQ(text, "0x00000000:61") << enable;
        EXPECT_EQ(has_debug("Missing PR options data"), on) << enable;
        EXPECT_EQ(chip->get_vsections()->find_last("PR_OPTIONS") != nullptr, !on) << enable;
    }
}

// The builder stores "PR_OPTIONS" after "OPTIONS" on a chip with PR regions; its failure fails the build.
TEST_F(AsmOption2Pr, TheOptionBuilderWritesThePrOptions) {
    KHD_PARTITION& a = child(*m_top, "a");
    set_value_below(nullptr, k_value_1);
    chip()->set_part_enum(static_cast<DEV_PART_ENUM>(8));
    chip()->set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(48));
    DEV_PART_MANAGER parts;
    {
        ASM_OPTION2 without_regions(m_facade, chip(), &parts);
        EXPECT_EQ(without_regions.get_pr_option_data(), nullptr);
    }
    // The regions must exist before the builder is constructed, since the PR data is expected
    // right after construction.
    dbcm_chip()->create_regions(0);
    {
        ASM_OPTION2 builder(m_facade, chip(), &parts);
        ASSERT_NE(builder.get_pr_option_data(), nullptr);
        EXPECT_TRUE(builder.build_option_data());
        std::vector<std::string> names;
        for (const DBCM_VSECTION& section : dbcm_chip()->get_vsections()->list())
            names.push_back(section.name);
        EXPECT_EQ(names, (std::vector<std::string>{"OPTIONS", "PR_OPTIONS"}));
        EXPECT_TRUE(builder.load_options_vsection());
        EXPECT_EQ(builder.get_options().prpof_id_size(), 0);  // "OPTIONS" is what is read back
    }
    child(a, "x");  // no value below a
    // A new builder is needed because the identifier table is filled at construction. With x added
    // and no value below a, the top's collection fails, and that failure reaches the result of the
    // build.
    ASM_OPTION2 failing(m_facade, chip(), &parts);
    EXPECT_FALSE(failing.build_option_data());
}

}  // namespace asm_option2_pr_test
