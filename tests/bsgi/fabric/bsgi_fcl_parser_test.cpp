// The FCL reader: tokenizers, end-point records and the line grammar, with its stops.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "fabric/bsgi_fcl_parser.h"
#include "testkit.h"

namespace bsgi_fcl_parser_test {

// "block|port|indices|tie-off|type|inout|has-bus" of a node.
std::string fields(const BSGI_FCL_NODE& node) {
    // Each index is followed by its own comma, so {1, 2} reads "1,2,". The has-bus flag is part of
    // the text although node equality ignores it; the line number is left out, so nodes from
    // different lines can give equal texts.
    std::string text = node.get_block_name() + "|" + node.get_port_name() + "|";
    for (int32_t index : node.get_bus_indices())
        text += std::to_string(index) + ",";
    return text + "|" + std::to_string(node.get_tie_off()) + "|" +
           bsgi_fcl_port_type_name(node.get_port_type()) + "|" + (node.is_inout() ? "bi" : "-") + "|" +
           (node.has_bus() ? "bus" : "-");
}

// Every connection of the text, one line of fields per connection with its nodes joined by " ; ".
std::vector<std::string> read(const std::string& text) {
    std::istringstream in(text);
    BSGI_FCL_CONNECTION_LIST connections;
    // A refusal thrown by the parser is not caught here: it leaves through the calling test and
    // fails it.
    BSGI_FCL_PARSER(in).parse(connections);
    std::vector<std::string> result;
    for (const BSGI_FCL_CONNECTION& connection : connections) {
        std::string line;
        // A connection holds its nodes by unique_ptr, so the loop must take them by reference; a
        // copy would not compile.
        for (const auto& node : connection)
            line += (line.empty() ? "" : " ; ") + fields(*node);
        result.push_back(line);
    }
    return result;
}

// Drains the tokenizer through the state overload until it returns false. The token starts as
// "unchanged", so a failing call that cleared or overwrote it shows up in the check after the
// loop, even when the text yields no token at all.
std::vector<std::string> tokens(const BSGI_FCL_TOKENIZER& tokenizer, const std::string& text, bool skip) {
    BSGI_FCL_TOKENIZER_STATE state(text, skip);
    std::vector<std::string> result;
    std::string token = "unchanged";
    while (tokenizer.get_token(state, token))
        result.push_back(token);
    EXPECT_EQ(token, result.empty() ? "unchanged" : result.back()) << "a failed call leaves the token";
    return result;
}

}  // namespace bsgi_fcl_parser_test

using bsgi_fcl_parser_test::fields;
using bsgi_fcl_parser_test::read;
using bsgi_fcl_parser_test::tokens;
using V = std::vector<std::string>;

// Covers the delimiter set and the two skip modes. Byte zero splits although no set here lists it,
// and bytes from 128 up do not split even when listed.
TEST(BsgiFclTokenizer, OneDelimiterPerTokenByteZeroAlwaysHighBytesNever) {
    const BSGI_FCL_TOKENIZER colon(":");
    EXPECT_EQ(tokens(colon, "::a::b:", true), (V{"a", "b"}));
    // Without skipping, exactly one delimiter is consumed after a token: a run yields empty tokens.
    EXPECT_EQ(tokens(colon, "a::b", false), (V{"a", "", "b"}));
    EXPECT_EQ(tokens(colon, "", true), V{});
    // The length 3 is needed: built from the bare literal, the string would stop at the zero byte
    // and hold only "a".
    EXPECT_EQ(tokens(colon, std::string("a\0b", 3), true), (V{"a", "b"}));
    const BSGI_FCL_TOKENIZER high("\x80\xff:");
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(high.is_delimiter(static_cast<unsigned char>(byte)), byte == 0 || byte == ':') << byte;
    EXPECT_EQ(tokens(high, "\x80\xff:x", true), (V{"\x80\xff", "x"}));
    const BSGI_FCL_TOKENIZER blanks(" \t\n");
    // Carriage return is not among these delimiters, so it stays on the last token. Dropping it at
    // a line's end is left to the parser.
    EXPECT_EQ(tokens(blanks, " \tw1\t a:x  b:y\r", true), (V{"w1", "a:x", "b:y\r"}));
}

// The view overload keeps its place in a caller's position instead of a state object. It must give
// the same tokens as the state overload with skipping on, which serves as the reference here.
TEST(BsgiFclTokenizer, ViewsGiveTheSkippingTokensOverTheText) {
    const BSGI_FCL_TOKENIZER colon(":"), blanks(" \t\n");
    const std::string texts[] = {"::a::b:",           "", ":", "a", std::string("a\0b", 3), "\x80\xff:x",
                                 " \tw1\t a:x  b:y\r"};
    // The list holds pointers, so the two tokenizers are used in place rather than copied into it.
    for (const BSGI_FCL_TOKENIZER* tokenizer : {&colon, &blanks})
        for (const std::string& text : texts) {
            V viewed;
            size_t position = 0;
            std::string_view token = "unchanged";
            while (tokenizer->get_token(text, position, token)) {
                EXPECT_GE(token.data(), text.data());  // a view into the text
                // The view is turned into an owned string here, so that the list can be compared
                // with the one from tokens().
                viewed.emplace_back(token);
            }
            // The position ends at the text's size even when delimiters trail: for "::a::b:" it is
            // 7, past the last colon.
            EXPECT_EQ(position, text.size());
            EXPECT_EQ(viewed, tokens(*tokenizer, text, true)) << text;
        }
}

TEST(BsgiFclNode, TextsEqualityAndPortTypes) {
    // The constructor takes block, port, indices, tie-off, type, inout and has-bus, the same order
    // in which fields() prints them.
    const BSGI_FCL_NODE bare("a", "x", {0}, -1, NORMAL, false, false);
    EXPECT_EQ(bare.to_string(), "a:x[0]");
    // With has-bus unset the display text hides the index, while to_string() still writes the
    // default [0].
    EXPECT_EQ(bare.to_display_string(), "a:x");
    EXPECT_EQ(bare.get_indexed_name(), "x[0]");
    // The key is the port name with the index directly after it, without brackets; a negative
    // index keeps its sign, as in "d-5" below.
    EXPECT_EQ(bare.get_port_key(), "x0");
    const BSGI_FCL_NODE indexed("a", "x", {3}, -1, NORMAL, false, true);
    EXPECT_EQ(indexed.to_display_string(), "a:x[3]");
    EXPECT_EQ(BSGI_FCL_NODE("b", "d", {1, 2}, -1, NORMAL, false, true).to_string(), "b:d[1][2]");
    EXPECT_EQ(BSGI_FCL_NODE("b", "d", {-5}, -1, NORMAL, false, true).get_port_key(), "d-5");

    // The has-bus flag is the only field equality ignores.
    EXPECT_TRUE(bare == BSGI_FCL_NODE("a", "x", {0}, -1, NORMAL, false, true));
    // Each entry differs from bare in exactly one field, so a comparison that skipped that field
    // would fail on its own row. {0, 0} differs only in the number of indices, and a tie-off of 0
    // is distinct from -1.
    const BSGI_FCL_NODE others[] = {
        {"b", "x", {0}, -1, NORMAL, false, false}, {"a", "y", {0}, -1, NORMAL, false, false},
        {"a", "x", {1}, -1, NORMAL, false, false}, {"a", "x", {0, 0}, -1, NORMAL, false, false},
        {"a", "x", {0}, 0, NORMAL, false, false},  {"a", "x", {0}, -1, PIN, false, false},
        {"a", "x", {0}, -1, NORMAL, true, false},
    };
    for (const BSGI_FCL_NODE& other : others)
        EXPECT_FALSE(bare == other) << fields(other);

    // Copies are compared through fields() rather than ==, because == would not notice a lost
    // has-bus flag.
    BSGI_FCL_NODE copy = indexed;
    EXPECT_EQ(fields(copy), fields(indexed));
    copy = BSGI_FCL_NODE(bare);
    EXPECT_EQ(fields(copy), fields(bare));

    // The match is exact and case-sensitive: "PIN" in capitals and "tieoff" in small letters. Any
    // other text tried here, even "PIN " with a blank, gives NORMAL.
    EXPECT_EQ(BSGI_FCL_NODE::port_type_of("PIN"), PIN);
    EXPECT_EQ(BSGI_FCL_NODE::port_type_of("tieoff"), TIEOFF);
    for (const char* text : {"pin", "Tieoff", "PIN ", "", "blk"})
        EXPECT_EQ(BSGI_FCL_NODE::port_type_of(text), NORMAL) << text;
    EXPECT_STREQ(bsgi_fcl_port_type_name(NORMAL), "NORMAL");
    EXPECT_STREQ(bsgi_fcl_port_type_name(PIN), "PIN");
    EXPECT_STREQ(bsgi_fcl_port_type_name(TIEOFF), "TIEOFF");
}

// The first word names the connection and is dropped; "route" takes a further word as the name,
// and "tieoff" takes a value that goes to the first end point only. In "tieoff 2 PIN:p tieoff:q"
// the first node gets 2 and type TIEOFF in place of PIN, while the second is TIEOFF through its
// block name and keeps -1.
TEST(BsgiFclParser, LinesAndTheirEndPoints) {
    const std::string a = "a|x|0,|-1|NORMAL|-|-";
    const std::string b = "b|y|0,|-1|NORMAL|-|-";
    // Numbers are read leniently: "-7x" gives -7, "zz" gives 0, and values beyond 32 bits stop at
    // the int32_t limits. Of several bus indices only the first is kept, so x[2][5] gives 2. One
    // carriage return at a line's end is dropped; a second one, or one inside the line, stays in
    // the token.
    const struct {
        std::string line;
        V connections;
    } cases[] = {
        {"# w1 a:x b:y", {}},
        {"#", {}},
        {"#w1 a:x", {}},
        {"w1", {}},
        {"w1 a:x", {a}},
        {"w1 a:x b:y[2]", {a + " ; b|y|2,|-1|NORMAL|-|bus"}},
        {"route r7 a:x b:y", {a + " ; " + b}},
        {"routes a:x b:y", {a + " ; " + b}},
        {"Route a:x b:y", {a + " ; " + b}},
        {"tieoff 1 c:o a:x b:y", {"c|o|0,|1|TIEOFF|-|- ; " + a + " ; " + b}},
        {"tieoff zz c:o", {"c|o|0,|0|TIEOFF|-|-"}},
        {"tieoff -7x c:o", {"c|o|0,|-7|TIEOFF|-|-"}},
        {"tieoff 3", {}},
        {"tieoff 99999999999 c:o", {"c|o|0,|2147483647|TIEOFF|-|-"}},
        {"w1 PIN:p a:x", {"PIN|p|0,|-1|PIN|-|- ; " + a}},
        {"w1 tieoff:p a:x", {"tieoff|p|0,|-1|TIEOFF|-|- ; " + a}},
        {"tieoff 2 PIN:p tieoff:q", {"PIN|p|0,|2|TIEOFF|-|- ; tieoff|q|0,|-1|TIEOFF|-|-"}},
        {"w1 a:x{dir=bi}", {"a|x|0,|-1|NORMAL|bi|-"}},
        {"w1 a:x{out}", {a}},
        {"w1 a:x{in,dir=bi,x}", {"a|x|0,|-1|NORMAL|bi|-"}},
        {"w1 a:x{DIR=BI}", {a}},
        {"w1 a:x[1]{dir=bi}", {"a|x|1,|-1|NORMAL|bi|bus"}},
        {"w1 a::x", {a}},
        {"w1 :a:x", {a}},
        {"w1 a:x:y", {a}},
        {"w1 a:x[2][5]", {"a|x|2,|-1|NORMAL|-|bus"}},
        {"w1 a:x[-1]", {"a|x|-1,|-1|NORMAL|-|bus"}},
        {"w1 a:x[p]", {"a|x|0,|-1|NORMAL|-|bus"}},
        {"w1 a:x[99999999999]", {"a|x|2147483647,|-1|NORMAL|-|bus"}},
        {"w1 a:x[-99999999999]", {"a|x|-2147483648,|-1|NORMAL|-|bus"}},
        // Nine digits at most read as a plain index; brackets elsewhere go through the tokenizers.
        {"w1 a:x[123456789] b:y[1234567890]",
         {"a|x|123456789,|-1|NORMAL|-|bus ; b|y|1234567890,|-1|NORMAL|-|bus"}},
        {"w1 a[1]:x b:y[1]z c:z]",
         {"a[1]|x|0,|-1|NORMAL|-|- ; b|y|1,|-1|NORMAL|-|bus ; c|z]|0,|-1|NORMAL|-|-"}},
        {"w1 a:x b:y\r", {a + " ; " + b}},
        // Tokens split at blank, tab and NUL only: other white space ending a line (a second byte 13, a
        // vertical tab, a form feed) is part of the last token.
        {"w1 a:x b:y\r\r", {a + " ; b|y\r|0,|-1|NORMAL|-|-"}},
        {"w1 a:x b:y\v", {a + " ; b|y\v|0,|-1|NORMAL|-|-"}},
        {"w1 a:x b:y\f\r", {a + " ; b|y\f|0,|-1|NORMAL|-|-"}},
        {"w1 a:x b:y \t\r", {a + " ; " + b}},
        {"w1 a:x b:y\v\nw2 b:y\f\n", {a + " ; b|y\v|0,|-1|NORMAL|-|-", "b|y\f|0,|-1|NORMAL|-|-"}},
        {"w1 a:x b:y[2]\v", {a + " ; b|y|2,|-1|NORMAL|-|bus"}},
        {"w1 a:x\r b:y", {"a|x\r|0,|-1|NORMAL|-|- ; " + b}},
        {"", {}},
        {" \t ", {}},
        {"\r", {}},
        {std::string("\0\0\0", 3), {}},
        {"w1 a:x\n\nw2 b:y\n   \t \n", {a, b}},
        {"w1 a:x\r\n\r\nw2 b:y\r\n", {a, b}},
        {"w1 a:x b:y[2]\r", {a + " ; b|y|2,|-1|NORMAL|-|bus"}},
        {"w1 a:x b:y{dir=bi}\r", {a + " ; b|y|0,|-1|NORMAL|bi|-"}},
        {"\t w1\ta:x   b:y \t", {a + " ; " + b}},
        {std::string("w1 a:x\0b:y", 10), {a + " ; " + b}},
        {"w1 \xc3\xa9:x", {"\xc3\xa9|x|0,|-1|NORMAL|-|-"}},
    };
    // Each row gets a fresh stream, parser and list through read(), so no row depends on an
    // earlier one.
    for (const auto& c : cases)
        EXPECT_EQ(read(c.line), c.connections) << c.line;
}

TEST(BsgiFclParser, AFileInOrderAppendedToTheList) {
    std::istringstream in("# header\nw1 a:x b:y\nw2\nroute r c:z\n#\nw3 d:p[1] a:x");
    BSGI_FCL_CONNECTION_LIST connections;
    // The list starts with one connection, to show that parse() appends and keeps what is already
    // there.
    connections.emplace_back();
    connections.back().push_back(
        std::make_unique<BSGI_FCL_NODE>("old", "p", std::vector<int32_t>{0}, -1, NORMAL, false, false));
    BSGI_FCL_PARSER(in).parse(connections);
    // One old connection plus three read: the comment lines and "w2", which has no end points, add
    // none. The check is fatal because the loop below indexes texts, which has four entries, by
    // the same count.
    ASSERT_EQ(connections.size(), 4u);
    const V texts = {"old:p[0]", "a:x[0] b:y[0]", "c:z[0]", "d:p[1] a:x[0]"};
    for (size_t k = 0; k < connections.size(); ++k) {
        std::string text;
        for (const auto& node : connections[k])
            text += (text.empty() ? "" : " ") + node->to_string();
        EXPECT_EQ(text, texts[k]);
    }

    // parse_line replaces the list it is given.
    std::istringstream none("");
    // parse_line() works on the text it is handed, so an empty stream is enough to build the
    // parser.
    BSGI_FCL_PARSER parser(none);
    BSGI_FCL_CONNECTION nodes;
    parser.parse_line("w a:x b:y", nodes);
    parser.parse_line("# c:z", nodes);
    EXPECT_TRUE(nodes.empty());
    // The stream has no lines, so this call must leave the four connections as they are.
    parser.parse(connections);
    EXPECT_EQ(connections.size(), 4u);

    // A failed stream reads as ended.
    std::istringstream failed("w1 a:x b:y\n");
    // The bit is set before parsing, so the text in the stream is not read and no refusal is
    // thrown.
    failed.setstate(std::ios::failbit);
    BSGI_FCL_CONNECTION_LIST after_failure;
    BSGI_FCL_PARSER(failed).parse(after_failure);
    EXPECT_TRUE(after_failure.empty());
}

TEST(BsgiFclParser, AMalformedLineIsRefusedWithItsNumber) {
    const struct {
        std::string text;
        uint32_t line;
        std::string reason;
    } cases[] = {
        {"route", 1, "\"route\" without its name"},
        {"w1 a:x\n\ntieoff  \t", 3, "\"tieoff\" without its value"},
        {"w1 :::", 1, "end point \":::\" has no block name"},
        {"# c\nw1 a", 2, "end point \"a\" has no port"},
        {"w1 a:", 1, "end point \"a:\" has no port"},
        {"w1 a:x #note", 1, "end point \"#note\" has no port"},
        {"w1 a:{{", 1, "end point \"a:{{\" has no port name"},
        {"w1 blk:[[", 1, "end point \"blk:[[\" has no port name"},
        {"w1 blk:p[]", 1, "end point \"blk:p[]\" has an empty bus index"},
        {"w1 blk:p[]]{dir=bi}", 1, "end point \"blk:p[]]{dir=bi}\" has an empty bus index"},
        {"w1 a:x\r\nw2 blk:p{}\r\n", 2, "end point \"blk:p{}\" has empty attributes"},
        {"w1 a:x b:y \v\t\r", 1, "end point \"\v\" has no port"},
        {"w1 " + std::string(4096, 'z'), 1, "end point \"" + std::string(80, 'z') + "...\" has no port"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        BSGI_FCL_CONNECTION_LIST connections;
        try {
            // Reaching the next statement means the line was accepted. That failure is recorded
            // without leaving the loop, so the remaining rows still run; an exception of another
            // type is not caught here and ends the test.
            BSGI_FCL_PARSER(in).parse(connections);
            ADD_FAILURE() << "no refusal of \"" << c.text << "\"";
        } catch (const BSGI_FCL_REFUSAL& e) {
            EXPECT_EQ(e.line(), c.line) << c.text;
            // The text is compared whole and has no line number in it; the number is available
            // through line() alone.
            EXPECT_EQ(std::string(e.what()), c.reason) << c.text;
        }
    }
}

TEST(BsgiFclParser, EndPointsCarryTheirLineNumber) {
    std::istringstream in("# header\n\nw1 a:x b:y\r\nroute r c:z\n");
    BSGI_FCL_CONNECTION_LIST connections;
    BSGI_FCL_PARSER(in).parse(connections);
    // This must be fatal, since the checks below index into both connections.
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(connections[0][0]->line(), 3u);
    EXPECT_EQ(connections[0][1]->line(), 3u);
    EXPECT_EQ(connections[1][0]->line(), 4u);
    // The line takes no part in equality.
    BSGI_FCL_NODE copy(*connections[0][0]);
    EXPECT_TRUE(copy == BSGI_FCL_NODE("a", "x", {0}, -1, NORMAL, false, false));
}
