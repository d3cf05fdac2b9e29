/*
 * Pins how bsgi_parse_port_text splits a port text into a name and bus indices, and how
 * bsgi_read_int reads a number. The parser returns its results through two reference arguments, so
 * the tests seed these with old values to see what is replaced and what is kept. Malformed texts
 * are recognised by the condition text of the internal error they raise.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "netlist/bsgi_port_text.h"
#include "testkit.h"

TEST(BsgiPortText, NamesAndBusIndices) {
    const struct {
        const char* text;
        const char* name;
        std::vector<int> indices;
    } cases[] = {
        {"datain[3]", "datain", {3}},
        {"data[2][5]", "data", {2, 5}},
        {"clk", "clk", {0}},
        {"q(n)", "q_n_", {0}},
        {"pad[2](n)", "pad_n_", {2}},
        {"m[1][12]", "m", {1, 12}},
        {"d[7x]", "d", {7}},
        {"d[]", "d", {0}},
        {"d[-4]", "d", {-4}},
        {"q[2147483647]", "q", {INT_MAX}},
        {"q[-2147483648]", "q", {INT_MIN}},
        {"q[99999999999]", "q", {INT_MAX}},
        {"q[-99999999999]", "q", {INT_MIN}},
        {"q[1][99999999999999999999999]", "q", {1, INT_MAX}},
        {"dataa", "dataa", {0}},
        {"q[3]", "q", {3}},
        {"pad(n)", "pad_n_", {0}},
        {"a[1]b", "a", {1}},
        {"(n)", "_n_", {0}},
        {"x[2][3](n)", "x_n_", {2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string name = "old";
        std::vector<int> indices;
        bsgi_parse_port_text(c.text, name, indices);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(indices, c.indices);
        // The same text after a block name, read from the position after the colon.
        const std::string text = std::string("LAB_X1_Y2_N0:") + c.text;
        // A fresh vector is needed because bracketed indices are appended; name can be reused
        // because it is overwritten. The second call starts at offset 13, just behind the colon at
        // 12.
        std::vector<int> from_colon;
        bsgi_parse_port_text(text, text.find(':') + 1, name, from_colon);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(from_colon, c.indices);
    }
}

TEST(BsgiPortText, IndicesAppendAndTheNameIsReplaced) {
    std::string name = "old";
    std::vector<int> indices{9};
    bsgi_parse_port_text("a[1][2]", name, indices);
    EXPECT_EQ(name, "a");
    EXPECT_EQ(indices, (std::vector<int>{9, 1, 2}));
    // A text without brackets does not append its default index: {9, 1, 2} becomes {0}, not {9, 1,
    // 2, 0}.
    bsgi_parse_port_text("b", name, indices);
    EXPECT_EQ(name, "b");
    EXPECT_EQ(indices, std::vector<int>{0});
}

TEST(BsgiPortText, MalformedTextsAreInternalErrors) {
    std::string name;
    std::vector<int> indices;
    // The (n) marker has to close the text. p(n)(n) below does end in one, but its first marker
    // already breaks the condition.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_parse_port_text("q(n)x", name, indices)),
              "negative_pin_start == tmp.size() - 3");
    // Closing brackets are counted, not pairs, so one index with two stray brackets fails just
    // like three indices.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_parse_port_text("a[1]]]", name, indices)),
              "no_of_closing_brackets <= 2");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_parse_port_text("a[1][2][3]", name, indices)),
              "no_of_closing_brackets <= 2");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_parse_port_text("x(n)y", name, indices)),
              "negative_pin_start == tmp.size() - 3");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_parse_port_text("p(n)(n)", name, indices)),
              "negative_pin_start == tmp.size() - 3");
}

TEST(BsgiPortText, NumbersReadAsAtoiReadsThem) {
    // Reading stops at the first character that cannot continue the number, a text with no leading
    // number gives 0, and values beyond int are clamped.
    const struct {
        const char* text;
        int value;
    } cases[] = {{"12", 12},
                 {"  +7]", 7},
                 {"-0", 0},
                 {"x1", 0},
                 {"", 0},
                 {"2147483647", INT_MAX},
                 {"2147483648", INT_MAX},
                 {"-2147483649", INT_MIN},
                 {"007]", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bsgi_read_int(c.text), c.value);
    }
}
