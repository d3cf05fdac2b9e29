/*
 * Tests the position index, the ID value and the design hash that are read for PR partitions from
 * a partition tree built in memory. The index packs a partition's place at each level into 32 bits
 * and falls back to 0 when a count or depth limit is exceeded. The value and the hash are stored
 * as hexadecimal text, which may sit on a PR partition further up the tree, and are converted to a
 * number or to raw bytes. Bad user settings are expected to post messages, while misuse by the
 * caller is expected to raise internal errors.
 */
#include <gtest/gtest.h>

#include "kpr_utils_sys.h"
#include "store_hdb.h"
#include "testkit.h"

using namespace KPR::UTILS;

namespace kpr_pof_id_test {

constexpr auto PR = ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION;
// Partitions of this kind take part in the index just as PR ones do; see a_y and its child deep
// below.
constexpr auto REUSE = ACF_VARIABLE_TYPE_RESERVED_CORE;
constexpr auto PLAIN = ACF_VARIABLE_TYPE_INVALID;
constexpr auto POF_ID_VALUE = static_cast<ACF_VARIABLE_TYPE_ENUM>(1174);
constexpr auto DESIGN_HASH = static_cast<ACF_VARIABLE_TYPE_ENUM>(1175);

constexpr unsigned TOTAL_EXCEEDED = 21857, SIBLINGS_EXCEEDED = 20863, DEPTH_EXCEEDED = 20864,
                   MALFORMED = 20865;

// Only top is held by an owning pointer; add() hands out bare pointers that the tests use while
// the DESIGN lives and never delete.
struct DESIGN {
    std::unique_ptr<HDB_NAMESPACE> top = HDB_NAMESPACE::create("rev", "top");

    // A child partition of parent; kind is PR, REUSE or PLAIN for a plain one.
    HDB_NAMESPACE* add(HDB_NAMESPACE* parent, const std::string& name, ACF_VARIABLE_TYPE_ENUM kind = PR) {
        // The node is created below the parent's root first, since the new namespace is made from
        // it. The kind is nothing more than an option set to "on" at the partition's root; a plain
        // partition has neither option.
        HDB_NAMESPACE* ns = parent->create_child_namespace(parent->get_root()->create_child(name));
        if (kind != PLAIN)
            set(ns, kind, "on");
        return ns;
    }
    // Setting the same variable again overwrites it, which the loops over malformed values depend
    // on.
    static void set(HDB_NAMESPACE* ns, ACF_VARIABLE_TYPE_ENUM variable, const std::string& value) {
        ns->set_option(*ns->get_root(), variable, value);
    }
};

std::string hex_of(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    // The unsigned type keeps the index in range: as a negative char, a byte such as 0xff would
    // shift to a negative index. The high half comes first, so 0x1a gives "1a".
    for (unsigned char c : bytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// 64 digits, hence 32 bytes. The second half is in upper case to show that both cases are read,
// while hex_of writes lower case only.
const std::string k_hash64 = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";

TEST(KprPofIndex, PositionsByPathAndLevel) {
    DESIGN d;
    TK_MESSAGES messages;
    // b is created before a, yet a gets position 1 and b position 2, because positions follow the
    // path and not the order of creation.
    HDB_NAMESPACE* b = d.add(d.top.get(), "b");
    HDB_NAMESPACE* a = d.add(d.top.get(), "a");
    HDB_NAMESPACE* plain = d.add(a, "plain", PLAIN);  // skipped, not counted
    HDB_NAMESPACE* a_z = d.add(a, "z");
    HDB_NAMESPACE* a_x = d.add(plain, "x");
    HDB_NAMESPACE* a_y = d.add(a, "y", REUSE);
    HDB_NAMESPACE* deep = d.add(a_y, "deep");

    // The top byte holds the position at the first level and each following hex digit that of one
    // level more, counted from 1. So deep, which is 1st under the top, 2nd under a and 1st under
    // a|y, has 0x01, 2, 1 and then zeros: 0x01210000. One byte and six digits make room for seven
    // levels, and a digit holds at most 15 siblings.
    EXPECT_EQ(get_pr_pof_index(*d.top), 0u);
    EXPECT_EQ(get_pr_pof_index(*a), 0x01000000u);
    EXPECT_EQ(get_pr_pof_index(*b), 0x02000000u);
    // Under a: a|plain|x, a|y, a|z in path order
    EXPECT_EQ(get_pr_pof_index(*a_x), 0x01100000u);
    EXPECT_EQ(get_pr_pof_index(*a_y), 0x01200000u);
    EXPECT_EQ(get_pr_pof_index(*a_z), 0x01300000u);
    EXPECT_EQ(get_pr_pof_index(*deep), 0x01210000u);
    EXPECT_EQ(messages.size(), 0u);

    std::vector<const HDB_NAMESPACE*> children;
    get_pr_children(*a, children);
    get_pr_children(*a, children);  // appends
    // The children come in tree order, not path order: plain is replaced by its own child x, then
    // follow z and y as created. The walk stops at each partition it lists, so deep is not
    // included.
    EXPECT_EQ(children, (std::vector<const HDB_NAMESPACE*>{a_x, a_z, a_y, a_x, a_z, a_y}));

    EXPECT_EQ(TK_INTERNAL_ERROR_OF(get_pr_pof_index(*plain)),
              "PR POF Indices are only valid for PR/COTS partitions.");
}

TEST(KprPofIndex, TopLevelLimits) {
    // 32 is the last count allowed and 33 the first one refused.
    for (int count : {32, 33}) {
        SCOPED_TRACE(count);
        DESIGN d;
        std::vector<HDB_NAMESPACE*> prs;
        // Starting at 100 keeps all names the same length, so path order matches creation order
        // and the last partition has position 32.
        for (int i = 0; i < count; ++i)
            prs.push_back(d.add(d.top.get(), "p" + std::to_string(100 + i)));
        TK_MESSAGES messages;
        uint32_t last = get_pr_pof_index(*prs.back());
        if (count == 32) {
            EXPECT_EQ(last, 32u << 24);
            EXPECT_EQ(messages.size(), 0u);
        } else {
            // Going over the limit gives 0, the same index as the top partition's, so only the
            // message tells the two apart.
            EXPECT_EQ(last, 0u);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages.all()[0].id, TOTAL_EXCEEDED);
            EXPECT_EQ(
                messages.all()[0].text,
                "There are \"33\" Partial Reconfiguration partitions in total. Bitstream verification does "
                "not support more than \"32\" Partial Reconfiguration partitions in a design.");
        }
    }
}

TEST(KprPofIndex, NestedSiblingAndDepthLimits) {
    DESIGN d;
    HDB_NAMESPACE* parent = d.add(d.top.get(), "u0");
    std::vector<HDB_NAMESPACE*> children;
    for (int i = 0; i < 16; ++i)
        children.push_back(d.add(parent, "c" + std::to_string(10 + i)));
    HDB_NAMESPACE* chain = d.add(d.top.get(), "l1");
    // Together with l1 this makes a chain eight levels deep, one more than the index can hold.
    for (int level = 2; level <= 8; ++level)
        chain = d.add(chain, "l" + std::to_string(level));

    TK_MESSAGES messages;
    // The limit hits all siblings alike: even the first child, whose own position 1 would fit,
    // gets 0.
    EXPECT_EQ(get_pr_pof_index(*children[0]), 0u);
    EXPECT_EQ(get_pr_pof_index(*parent), 0x02000000u);  // the parent itself is fine; "l1" < "u0"
    EXPECT_EQ(get_pr_pof_index(*chain), 0u);
    // Each of the seven partitions is the first at its level, so the byte is 0x01 and all six
    // digits are 1.
    EXPECT_EQ(get_pr_pof_index(*chain->parent()), 0x01111111u);  // depth 7
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages.all()[0].id, SIBLINGS_EXCEEDED);
    EXPECT_EQ(messages.all()[0].text,
              "There are \"16\" partial reconfiguration partitions under \"u0\". Bitstream verification does "
              "not support more than \"15\" partial reconfiguration partitions.");
    EXPECT_EQ(messages.all()[1].id, DEPTH_EXCEEDED);
    EXPECT_EQ(messages.all()[1].text,
              "There are \"8\" levels of partial reconfiguration partitions. Bitstream verification does not "
              "support more than \"7\" levels.");
}

TEST(KprPofIndex, SuppressedLimitMessages) {
    // The first two ways silence the messages; an explicit ON behaves like setting nothing.
    enum { INI_SWITCH, ENABLE_OFF, ENABLE_ON, NOTHING };
    for (int way : {INI_SWITCH, ENABLE_OFF, ENABLE_ON, NOTHING}) {
        SCOPED_TRACE(way);
        DESIGN d;
        std::vector<HDB_NAMESPACE*> prs;
        for (int i = 0; i < 33; ++i)
            prs.push_back(d.add(d.top.get(), "p" + std::to_string(100 + i)));
        // One design breaks all three limits: 33 partitions at the first level, 16 children under
        // the first of them, and a chain below the second that reaches level 8.
        HDB_NAMESPACE* nested = prs[0];
        for (int i = 0; i < 16; ++i)
            d.add(nested, "n" + std::to_string(10 + i));
        HDB_NAMESPACE* chain = prs[1];
        for (int level = 2; level <= 8; ++level)
            chain = d.add(chain, "l" + std::to_string(level));
        TK_INI_SCOPE ini;
        if (way == INI_SWITCH)
            ini.set_on("kpr_pr_pof_index_error_to_warning");
        if (way == ENABLE_OFF || way == ENABLE_ON)
            HDB_CAP_ASSIGNMENT_MAKER(d.top.get(), true)
                .make(HDB_RAW_ASSIGNMENT_DATA(ACF_VARIABLE_TYPE_ENABLE_PR_POF_ID,
                                              way == ENABLE_OFF ? "OFF" : "ON"),
                      true, nullptr);

        TK_MESSAGES messages;
        // The index is 0 whether or not the message is suppressed.
        EXPECT_EQ(get_pr_pof_index(*prs[5]), 0u);
        EXPECT_EQ(get_pr_pof_index(*nested->children()[0]), 0u);
        EXPECT_EQ(get_pr_pof_index(*chain), 0u);
        const bool quiet = way == INI_SWITCH || way == ENABLE_OFF;
        // Three queries give three messages, one for each id: a query for a nested partition
        // reports its own limit and does not repeat the one about the 33 above it.
        EXPECT_EQ(messages.size(), quiet ? 0u : 3u);
        for (unsigned id : {TOTAL_EXCEEDED, SIBLINGS_EXCEEDED, DEPTH_EXCEEDED})
            EXPECT_EQ(messages.count(id), quiet ? 0u : 1u) << id;
    }
}

TEST(KprPofValue, EightHexDigitsOfThePrParentOnEveryPath) {
    DESIGN d;
    HDB_NAMESPACE* a = d.add(d.top.get(), "a");
    HDB_NAMESPACE* plain = d.add(a, "plain", PLAIN);
    // The PR parent of inner is a, since the plain partition between them is passed over.
    HDB_NAMESPACE* inner = d.add(plain, "inner");

    // All ones stands for no value. The query looks at the parent of a, never at a itself.
    EXPECT_EQ(get_pr_pof_value(*a), 0xFFFFFFFFu);  // top has none
    EXPECT_EQ(get_pr_pof_value_data(*a, false), "");
    EXPECT_EQ(get_pr_pof_value_data(*a, true), "");

    // A malformed value is the user's: an error naming the PR parent, and no value on either path.
    struct CASE {
        std::string text;
        uint32_t value;
        const char* bytes;
    };
    // A valid ID is exactly eight hex digits in either case, with an optional 0x or 0X in front:
    // "0x1234ABC" has seven and "1234ABCDE" nine. A null bytes field marks a malformed value.
    const CASE cases[] = {
        {"0X1234ABCD", 0x1234ABCD, "1234abcd"},
        {"0x0000ffff", 0x0000FFFF, "0000ffff"},
        {"DEADBEEF", 0xDEADBEEF, "deadbeef"},
        {"0x1234ABC", 0xFFFFFFFF, nullptr},
        {"1234ABCDE", 0xFFFFFFFF, nullptr},
        {"0x1234ABCG", 0xFFFFFFFF, nullptr},
        {"0x", 0xFFFFFFFF, nullptr},
        {k_hash64, 0xFFFFFFFF, nullptr},  // the length of a design hash is not an ID's
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        DESIGN::set(a, POF_ID_VALUE, c.text);
        TK_MESSAGES messages;
        EXPECT_EQ(get_pr_pof_value(*inner), c.value);
        EXPECT_EQ(hex_of(get_pr_pof_value_data(*inner, true)), c.bytes ? c.bytes : "");
        // With false the stored text comes back unchecked, even when it is malformed, and no
        // message is posted.
        EXPECT_EQ(get_pr_pof_value_data(*inner, false), c.text);  // unchanged, prefix included
        if (c.bytes != nullptr) {
            EXPECT_EQ(messages.size(), 0u);
            continue;
        }
        // One message from the numeric query and one from the byte query.
        ASSERT_EQ(messages.count(MALFORMED), 2u);
        EXPECT_EQ(messages.all()[0].text, "The PR_POF_ID value \"" + c.text +
                                              "\" of partition \"a\" is not 8 hexadecimal digits. The value "
                                              "is ignored.");
    }

    DESIGN::set(a, POF_ID_VALUE, "1a2b3c4d");
    msg_clear_debug_lines();
    EXPECT_EQ(hex_of(get_pr_pof_value_data(*inner, true)), "1a2b3c4d");
    ASSERT_FALSE(msg_debug_lines().empty());
    EXPECT_EQ(msg_debug_lines()[0].text, "Retrieving PR POF ID value '1a2b3c4d' from partition 'a'");

    const char* not_recompilable = "KPR::ASSIGNMENTS::is_root_recompilable_partition(*ns.get_root())";
    // Unlike get_design_hash, these two refuse a partition that is itself plain instead of moving
    // up to its PR parent.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(get_pr_pof_value(*plain)), not_recompilable);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(get_pr_pof_value_data(*plain, false)), not_recompilable);
}

// The design's flat block is linked above the top partition: the top stays the PR parent and the holder
// of the design hash, and its index stays 0.
TEST(KprPofValue, TheTopPartitionBelowTheFlatBlockIsThePrParent) {
    std::unique_ptr<HDB_NAMESPACE> flat = HDB_NAMESPACE::create("rev", "top");
    DESIGN d;
    std::unique_ptr<HDB_MODEL_LINKER> linker(hdb_create_model_linker());
    ASSERT_TRUE(linker->link(flat->get_root(), d.top->get_root()));
    // After linking, the top partition has a parent of its own, so the lack of a parent cannot be
    // what identifies it.
    ASSERT_EQ(d.top->parent(), flat.get());
    HDB_NAMESPACE* a = d.add(d.top.get(), "a");
    DESIGN::set(d.top.get(), POF_ID_VALUE, "1a2b3c4d");
    DESIGN::set(d.top.get(), DESIGN_HASH, k_hash64);
    EXPECT_EQ(get_pr_pof_value(*a), 0x1A2B3C4Du);
    EXPECT_EQ(hex_of(get_pr_pof_value_data(*a, true)), "1a2b3c4d");
    EXPECT_EQ(get_pr_pof_index(*a), 0x01000000u);
    EXPECT_EQ(get_pr_pof_index(*d.top), 0u);
    EXPECT_EQ(get_design_hash(*d.top).size(), 32u);
    // The link is undone before the two trees are destroyed by their separate owners.
    EXPECT_TRUE(linker->unlink(flat->get_root(), d.top->get_root()));
}

TEST(KprDesignHash, ReadFromThePartitionOrItsPrParent) {
    DESIGN d;
    HDB_NAMESPACE* a = d.add(d.top.get(), "a");
    HDB_NAMESPACE* plain = d.add(a, "plain", PLAIN);

    msg_clear_debug_lines();
    // plain is accepted here, and the lookup moves up to a. A hash that is not set gives an empty
    // result and a debug line, not a user message.
    EXPECT_EQ(get_design_hash(*plain), "");
    ASSERT_EQ(msg_debug_lines().size(), 1u);
    EXPECT_EQ(msg_debug_lines()[0].text,
              "No DESIGN_HASH could be recovered from the HDB for the partition a|plain.");

    DESIGN::set(a, DESIGN_HASH, "");
    EXPECT_EQ(get_design_hash(*a), "");

    DESIGN::set(a, DESIGN_HASH, k_hash64);
    msg_clear_debug_lines();
    EXPECT_EQ(hex_of(get_design_hash(*plain)),
              "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    EXPECT_EQ(msg_debug_lines()[0].text, "A DESIGN_HASH of: " + k_hash64 + " was recovered from HDB at a");
    // 63 digits pass: 31 pairs plus the odd last digit still make 32 bytes.
    DESIGN::set(a, DESIGN_HASH, k_hash64.substr(0, 63));
    EXPECT_EQ(get_design_hash(*plain).size(), 32u);
}

TEST(KprDesignHash, AMalformedHashIsAnErrorNamingItsPartitionAndNoHash) {
    DESIGN d;
    HDB_NAMESPACE* a = d.add(d.top.get(), "a");
    // These give 31, 33 and 4 bytes, and then two texts of 64 characters that contain a non-digit.
    // Unlike an ID value, a hash may not start with 0x: the x is rejected.
    for (const std::string& text : {k_hash64.substr(0, 62), k_hash64 + "0", std::string("1a2b3c4d"),
                                    "0x" + k_hash64.substr(0, 62), k_hash64.substr(0, 63) + "g"}) {
        SCOPED_TRACE(text);
        DESIGN::set(a, DESIGN_HASH, text);
        TK_MESSAGES messages;
        EXPECT_EQ(get_design_hash(*a), "");
        ASSERT_EQ(messages.count(MALFORMED), 1u);
        EXPECT_EQ(messages.all()[0].text, "The DESIGN_HASH value \"" + text +
                                              "\" of partition \"a\" is not 64 hexadecimal digits. The "
                                              "value is ignored.");
    }
}

TEST(KprHexBytes, Conversion) {
    // The conversion accepts only results of 0 or 32 bytes and treats everything else as an
    // internal error. get_design_hash posts a user message for such text instead.
    EXPECT_EQ(convert_hex_string_to_byte_array(""), "");
    EXPECT_EQ(convert_hex_string_to_byte_array(k_hash64).size(), 32u);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(convert_hex_string_to_byte_array(k_hash64.substr(0, 62))),
              "bytes.empty() || bytes.length() == 32");
    // An odd final digit forms a byte of its own: 63 digits give 32 bytes, the last one 0x0f.
    const std::string odd = convert_hex_string_to_byte_array(k_hash64.substr(0, 63));
    EXPECT_EQ(odd.size(), 32u);
    EXPECT_EQ(hex_of(odd), "00112233445566778899aabbccddeeff00112233445566778899aabbccddee0f");
    // 65 digits make 32 full bytes plus one from the odd digit, 33 in all.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(convert_hex_string_to_byte_array(k_hash64 + "f")),
              "bytes.empty() || bytes.length() == 32");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(convert_hex_string_to_byte_array("7")),
              "bytes.empty() || bytes.length() == 32");
    // The length of 64 would be right here; it is the x of the prefix that fails the digit check.
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(convert_hex_string_to_byte_array("0x" + k_hash64.substr(0, 62))),
        "std::all_of(hex_chars.begin(), hex_chars.end(), [](unsigned char c){ return std::isxdigit(c); })");
}

}  // namespace kpr_pof_id_test
