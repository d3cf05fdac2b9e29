// The FCL model: loading with its progress texts, blocks, ports and fan lists, and the name decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "fabric/bsgi_fcl_processor.h"
#include "testkit.h"

namespace bsgi_fcl_processor_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// A model loaded from a text, with what it wrote.
struct LOADED {
    // Members are built in declaration order, so the stream has to stand before the processor that
    // is constructed on it; swapping the two would hand the processor a stream that does not exist
    // yet.
    std::ostringstream out;
    BSGI_FCL_PROCESSOR processor{out};
    // The input stream dies with this constructor, so whatever a test reads afterwards comes from
    // the model itself. A refused text throws out of the constructor, which is why the refusal
    // test builds its processor by hand instead.
    explicit LOADED(const std::string& text) {
        std::istringstream in(text);
        processor.process_file_stream(in);
    }
};

// Turns a fan list into display texts so that a test can compare order, repeats and spelling in
// one check. The display form shows an index only where one was written: "c:z" stays "c:z" and
// "c:z[0]" keeps its bracket, while to_string() writes "[0]" for both.
std::vector<std::string> texts(const BSGI_FCL_FAN_VECTOR& nodes) {
    std::vector<std::string> result;
    for (const BSGI_FCL_NODE& node : nodes)
        result.push_back(node.to_display_string());
    return result;
}

BSGI_FCL_NODE node(const std::string& block, const std::string& port, int index = 0, bool has_bus = false) {
    return BSGI_FCL_NODE(block, port, {index}, -1, NORMAL, false, has_bus);
}

// Every block, port and fan list of the model in its walk order, each node with its line:
// "block key=node@line out[node@line ...] in[...]".
std::vector<std::string> model_of(const BSGI_FCL_PROCESSOR& p) {
    // Each entry brings its own leading space, so a filled list reads "out[ c:z@1]" and an empty
    // one "out[]"; expected texts must be spelled that way. The {bi} mark is written for list
    // entries but not for the port entry in front of the equals sign.
    const auto list = [](const BSGI_FCL_FAN_VECTOR& nodes) {
        std::string text;
        for (const BSGI_FCL_NODE& n : nodes)
            text +=
                " " + n.to_display_string() + (n.is_inout() ? "{bi}" : "") + "@" + std::to_string(n.line());
        return text;
    };
    std::vector<std::string> lines;
    for (const auto& [name, block] : p.blocks())
        for (const auto& [key, entry] : block->ports()) {
            // The key comes from the map being walked, so the lookup is expected to find its port
            // and the pointer is used without a check. The node found is then the one by which
            // both fan lists are asked.
            const BSGI_FCL_NODE& port = *block->get_port(key);
            lines.push_back(name + " " + key + "=" + port.to_display_string() + "@" +
                            std::to_string(port.line()) + " out[" + list(block->get_fanouts(port)) + "] in[" +
                            list(block->get_fanins(port)) + "]");
        }
    return lines;
}

// Route queries over a die built by the test.
class BsgiFclDevice : public BSGI_BRIDGE_FIXTURE {};

}  // namespace bsgi_fcl_processor_test

using bsgi_fcl_processor_test::BsgiFclDevice;
using bsgi_fcl_processor_test::LOADED;
using bsgi_fcl_processor_test::model_of;
using bsgi_fcl_processor_test::node;
using bsgi_fcl_processor_test::texts;
using V = std::vector<std::string>;

TEST(BsgiFclModel, AnEmptyOrCommentOnlyFileWritesOneLineAndLeavesNoBlock) {
    // The second text ends in a comment without a newline, so the end of input has to close a line
    // as well. With no connection read, the four further progress lines that the next test expects
    // are not written.
    for (const char* text : {"", "# one\n#\n# three"}) {
        LOADED loaded(text);
        EXPECT_EQ(loaded.out.str(), "process file_Stream successfully\n") << text;
        EXPECT_TRUE(loaded.processor.blocks().empty());
        EXPECT_EQ(loaded.processor.get_block("a"), nullptr);
    }
}

TEST(BsgiFclModel, BlocksPortsAndFanListsOfTwoLines) {
    // The first end point of a line drives the others. Two lines give a connectivity size of 2,
    // while the last progress line counts the blocks a, b, c and d, hence 4.
    LOADED loaded("w1 a:x b:y c:z\nw2 a:x d:y\n");
    EXPECT_EQ(loaded.out.str(),
              "process file_Stream successfully\n"
              "connectivity is correct\n"
              "size of the connectivity 2\n"
              "end of processor\n"
              "Size of m_blocks map in processor is 4\n");
    const BSGI_FCL_PROCESSOR& p = loaded.processor;
    ASSERT_EQ(p.blocks().size(), 4u);
    const BSGI_FCL_BLOCK* a = p.get_block("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->get_name(), "a");
    ASSERT_EQ(a->ports().size(), 1u);
    // The port entry is the first line's end point, its line with it; asked twice, the same node.
    const BSGI_FCL_NODE* ax = a->get_port("x0");
    // A port key is the port name followed by its index, with 0 standing in when the file wrote
    // none. So "a:x" is found under "x0", and the bare name "x" finds nothing.
    ASSERT_NE(ax, nullptr);
    EXPECT_TRUE(*ax == node("a", "x"));
    EXPECT_EQ(ax->line(), 1u);
    EXPECT_EQ(a->get_port("x0"), ax);
    EXPECT_EQ(a->get_port("x"), nullptr);
    EXPECT_EQ(texts(a->get_fanouts(node("a", "x"))), (V{"b:y", "c:z", "d:y"}));
    EXPECT_TRUE(a->get_fanins(node("a", "x")).empty());
    const BSGI_FCL_BLOCK* d = p.get_block("d");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(texts(d->get_fanins(node("d", "y"))), (V{"a:x"}));
    EXPECT_TRUE(d->get_fanouts(node("d", "y")).empty());
    EXPECT_EQ(texts(p.get_block("b")->get_fanins(node("b", "y"))), (V{"a:x"}));
    EXPECT_EQ(p.get_block("e"), nullptr);
}

TEST(BsgiFclModel, RepeatsSingleEndPointsAndSharedPortKeys) {
    LOADED repeated("w a:x b:y\nw a:x b:y\n");
    // A repeated connection is kept, not merged: two equal lines give two entries on the driving
    // side and two on the driven side.
    EXPECT_EQ(texts(repeated.processor.get_block("a")->get_fanouts(node("a", "x"))), (V{"b:y", "b:y"}));
    EXPECT_EQ(texts(repeated.processor.get_block("b")->get_fanins(node("b", "y"))), (V{"a:x", "a:x"}));

    // A line with a single end point connects nothing but still counts as one connectivity and
    // creates its block and port. The written index 3 makes the key "x3", and both fan lists exist
    // with size 0.
    LOADED single("w a:x[3]\n");
    EXPECT_EQ(single.out.str(),
              "process file_Stream successfully\nconnectivity is correct\nsize of the connectivity 1\n"
              "end of processor\nSize of m_blocks map in processor is 1\n");
    const BSGI_FCL_BLOCK* a = single.processor.get_block("a");
    ASSERT_NE(a->find_port("x3"), nullptr);
    EXPECT_EQ(a->find_port("x3")->fanouts.size, 0u);
    EXPECT_EQ(a->find_port("x3")->fanins.size, 0u);

    // a1 index 1 and a index 11 share the key a11: the first holds the port entry, both fill its lists.
    LOADED shared("w k:a1[1] m:p\nw k:a[11] m:q\nw n:r k:a[11]\n");
    const BSGI_FCL_BLOCK* k = shared.processor.get_block("k");
    ASSERT_EQ(k->ports().size(), 1u);
    ASSERT_NE(k->get_port("a11"), nullptr);
    EXPECT_TRUE(*k->get_port("a11") == node("k", "a1", 1));
    // Lists are reached by key, so either spelling will do. The fan-outs are asked as a[11]
    // although the first was entered from a1[1], and the fan-ins are asked as a1[1] although the
    // line wrote a[11].
    EXPECT_EQ(texts(k->get_fanouts(node("k", "a", 11))), (V{"m:p", "m:q"}));
    EXPECT_EQ(texts(k->get_fanins(node("k", "a1", 1))), (V{"n:r"}));
}

TEST(BsgiFclModel, ALoadJoinsPortsTheModelHeldBefore) {
    // Ports added before the load hold their keys; the loaded end points under those keys, written either
    // way, append to the same lists in line order.
    std::ostringstream out;
    BSGI_FCL_PROCESSOR p(out);
    const BSGI_FCL_NODE held = node("k", "a1", 1, true);
    const BSGI_FCL_NODE source = node("n", "r");
    // Both ports go in before the connection because add_connection() looks up the two blocks and
    // stops when one is missing.
    p.add_port(&held);
    p.add_port(&source);
    p.add_connection(&source, &held);
    std::istringstream in("w k:a[11] m:p\nw k:a1[1] m:q\nw k:a[11] m:s\nw n:r k:a[11]\nw k:b m:t\n");
    p.process_file_stream(in);
    const BSGI_FCL_BLOCK* k = p.get_block("k");
    ASSERT_EQ(k->ports().size(), 2u);
    EXPECT_EQ(k->get_port("a11")->line(), 0u);
    EXPECT_EQ(texts(k->get_fanouts(node("k", "a", 11))), (V{"m:p", "m:q", "m:s"}));
    // One n:r comes from the add_connection() call and the other from the fourth loaded line, so
    // loading appends to a list that was already filled.
    EXPECT_EQ(texts(k->get_fanins(node("k", "a1", 1))), (V{"n:r", "n:r"}));
    // The same destination port appears in two spellings because each fan entry is stored as its
    // own connection wrote it, not replaced by the node that holds the key.
    EXPECT_EQ(texts(p.get_block("n")->get_fanouts(source)), (V{"k:a1[1]", "k:a[11]"}));
    EXPECT_EQ(texts(k->get_fanouts(node("k", "b"))), (V{"m:t"}));
}

TEST(BsgiFclModel, ALoadReadsOnFromWhereTheStreamStands) {
    std::istringstream in("w z:q\nw a:x b:y\n");
    std::string first;
    // Takes the first line off the stream before the processor sees it, so block z must not turn
    // up in the model.
    std::getline(in, first);
    std::ostringstream out;
    BSGI_FCL_PROCESSOR p(out);
    p.process_file_stream(in);
    EXPECT_EQ(p.get_block("z"), nullptr);
    ASSERT_NE(p.get_block("a"), nullptr);
    EXPECT_EQ(texts(p.get_block("a")->get_fanouts(node("a", "x"))), (V{"b:y"}));
    EXPECT_EQ(p.get_block("b")->get_fanins(node("b", "y"))[0].line(), 1u);
}

TEST(BsgiFclModel, FanEntriesKeepTheirOwnLineAndAttributes) {
    // The same end point in two fan-outs, a bidirectional source and destination, a port used by many lines.
    std::string text = "w a:x{dir=bi} c:z b:y{dir=bi}\nw b:y c:z\ntieoff 1 a:x c:z[0]\n";
    for (int k = 0; k < 40; ++k)
        text += "w m:p[" + std::to_string(k % 3) + "] a:x\n";
    LOADED loaded(text);
    const V model = model_of(loaded.processor);
    // Finds a model line by its beginning; rfind with position 0 matches at the start or not at
    // all. Callers include the equals sign so that a key like "p1" cannot match a longer one such
    // as "p10". The "none" answer makes a missing port show up as a readable mismatch.
    const auto line_of = [&](const std::string& start) {
        for (const std::string& line : model)
            if (line.rfind(start, 0) == 0)
                return line;
        return std::string("none");
    };
    std::string a_fanins;
    for (int k = 0; k < 40; ++k)
        a_fanins += " m:p[" + std::to_string(k % 3) + "]@" + std::to_string(k + 4);
    // The first end point holds the key; each fan entry is its own line's, with its own flags.
    EXPECT_EQ(line_of("a x0="), "a x0=a:x@1 out[ c:z@1 b:y{bi}@1 c:z[0]@3] in[" + a_fanins + "]");
    EXPECT_EQ(line_of("b y0="), "b y0=b:y@1 out[ c:z@2] in[ a:x{bi}@1]");
    EXPECT_EQ(line_of("c z0="), "c z0=c:z@1 out[] in[ a:x{bi}@1 b:y@2 a:x@3]");
    EXPECT_EQ(line_of("m p1="),
              "m p1=m:p[1]@5 out[ a:x@5 a:x@8 a:x@11 a:x@14 a:x@17 a:x@20 a:x@23 a:x@26 "
              "a:x@29 a:x@32 a:x@35 a:x@38 a:x@41] in[]");
    // The tie-off line's source carries its value and type into the fan-in copy.
    const BSGI_FCL_FAN_VECTOR c_fanins = loaded.processor.get_block("c")->get_fanins(node("c", "z"));
    ASSERT_EQ(c_fanins.size(), 3u);
    EXPECT_EQ(c_fanins[2].get_tie_off(), 1);
    EXPECT_EQ(c_fanins[2].get_port_type(), TIEOFF);
    EXPECT_EQ(c_fanins[0].get_tie_off(), -1);
    EXPECT_TRUE(c_fanins[0].is_inout());
}

TEST(BsgiFclModel, LoadingEntersWhatAddingLineByLineWould) {
    // Lines over a few blocks in a scrambled order, with repeated end points, shared keys, self loops and a
    // destination met before its block's other ports: the loaded model and one built with add_port and
    // add_connection line by line walk alike, fan list for fan list.
    std::string text;
    uint32_t seed = 7;
    // A small generator with a fixed seed, so a failure can be repeated. Unsigned arithmetic wraps
    // by definition, and the upper half of the seed is used because the low bits of such a
    // generator repeat quickly. The result lies in 0 to bound - 1.
    const auto next = [&](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    for (int n = 0; n < 400; ++n) {
        text += n % 50 == 0 ? "# group\n" : "";
        text += "w" + std::to_string(n);
        const uint32_t ends = 1 + next(4);
        for (uint32_t k = 0; k < ends; ++k) {
            // The index is drawn into a variable because the text needs it twice. A draw of 11 is
            // written as port p1 with index 1, key "p11"; the others are written as p with their
            // index. Both models read this one text, so the order in which the remaining draws are
            // made does not affect the comparison.
            const uint32_t index = next(12);
            text += " b" + std::to_string(next(9)) + ":p" +
                    (index == 11 ? "1[1]" : "[" + std::to_string(index) + "]") +
                    (next(5) == 0 ? "{dir=bi}" : "");
        }
        text += "\n";
    }
    LOADED loaded(text);
    std::ostringstream out;
    BSGI_FCL_PROCESSOR built(out);
    std::istringstream in(text);
    BSGI_FCL_CONNECTION_LIST connections;
    BSGI_FCL_PARSER(in).parse(connections);
    for (const BSGI_FCL_CONNECTION& connection : connections) {
        // The source is added once before the loop, so a line with one end point still leaves its
        // port. Each destination is added before it is connected, since add_connection() stops on
        // a missing block. This order also decides which end point is first to claim a key, and
        // the comparison below would show a change in it.
        built.add_port(connection[0].get());
        for (size_t k = 1; k < connection.size(); ++k) {
            built.add_port(connection[k].get());
            built.add_connection(connection[0].get(), connection[k].get());
        }
    }
    const V model = model_of(loaded.processor);
    EXPECT_EQ(model, model_of(built));
    // Guards against two models that agree because both are nearly empty. Nine blocks with twelve
    // possible keys each allow at most 108 ports.
    EXPECT_GT(model.size(), 40u);
    // The end point count takes in repeats: it is the sum of the line lengths, not the number of
    // distinct ports.
    EXPECT_EQ(loaded.processor.end_point_count(), [&] {
        size_t count = 0;
        for (const BSGI_FCL_CONNECTION& connection : connections)
            count += connection.size();
        return count;
    }());
}

TEST(BsgiFclModel, NamesThatCollideUnderASimpleHashStayApart) {
    // Block and port names made of pairs that add alike under h * 17 + byte.
    const char* const pairs[] = {"cu", "dd", "eS", "fB", "g1"};
    std::string text;
    V blocks;
    for (const char* a : pairs)
        for (const char* b : pairs) {
            // The name is pushed before the text is built because the destination is the first
            // block, and on the first pass that is this very name. Block "cudd" gives the line "w
            // cudd:cudd cucu:ddcu": its port is named like the block and the destination port has
            // the pairs swapped.
            blocks.push_back(std::string(a) + b);
            text += "w " + blocks.back() + ":" + a + b + " " + blocks.front() + ":" + b + a + "\n";
        }
    LOADED loaded(text);
    ASSERT_EQ(loaded.processor.blocks().size(), blocks.size());
    for (const std::string& name : blocks) {
        const BSGI_FCL_BLOCK* block = loaded.processor.get_block(name);
        ASSERT_NE(block, nullptr) << name;
        // The text wrote no index, so the key is the name with 0 behind it. Checking the block
        // name of the node found shows that the entry belongs to this block and not to a colliding
        // one.
        ASSERT_NE(block->get_port(name + "0"), nullptr) << name;
        EXPECT_EQ(block->get_port(name + "0")->get_block_name(), name);
        EXPECT_EQ(texts(block->get_fanouts(*block->get_port(name + "0"))),
                  (V{"cucu:" + name.substr(2) + name.substr(0, 2)}));
    }
    // The first block holds all 25 reversed names as ports of its own (its first line a loop), one fan-in
    // each.
    EXPECT_EQ(loaded.processor.get_block("cucu")->ports().size(), 25u);
    for (const auto& [key, port] : loaded.processor.get_block("cucu")->ports())
        EXPECT_EQ(port.fanins.size, 1u) << key;
}

TEST(BsgiFclModel, ARefusedLineLeavesTheModelEmpty) {
    std::ostringstream out;
    BSGI_FCL_PROCESSOR p(out);
    // Two well-formed lines come before the bad one, so a load that entered lines as it read them
    // would leave blocks behind. The checks below want no block, no counted end point and not even
    // a progress line.
    std::istringstream bad("w a:x b:y\nw c:z d:w\nw e:{{\n");
    try {
        p.process_file_stream(bad);
        // Reached when the load returns normally; without it a processor that accepted the bad
        // line would pass this part of the test unnoticed.
        ADD_FAILURE() << "no refusal";
    } catch (const BSGI_FCL_REFUSAL& e) {
        EXPECT_EQ(e.line(), 3u);
    }
    EXPECT_TRUE(p.blocks().empty());
    EXPECT_EQ(p.get_block("a"), nullptr);
    EXPECT_EQ(p.end_point_count(), 0u);
    EXPECT_EQ(out.str(), "");
    // The same processor loads a good file afterwards as a fresh one does.
    std::istringstream good("w a:x b:y\n");
    p.process_file_stream(good);
    EXPECT_EQ(model_of(p), model_of(LOADED("w a:x b:y\n").processor));
}

TEST(BsgiFclModel, NullEndPointsAndMissingBlocksStop) {
    std::ostringstream out;
    BSGI_FCL_PROCESSOR p(out);
    const BSGI_FCL_NODE a = node("a", "x");
    const BSGI_FCL_NODE b = node("b", "y");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(p.add_port(nullptr)), "port!=NULL");
    // Neither block exists yet and the source is the one reported. Once a has been added, the same
    // call gets past the source and stops at the destination.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(p.add_connection(&a, &b)), "source_block!= NULL");
    p.add_port(&a);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(p.add_connection(&a, &b)), "dest_block!=NULL");
    // Block b is still missing here, yet the null source is what gets reported, so the null check
    // comes before the block lookup. The expected texts are the failed conditions letter for
    // letter, spacing included.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(p.add_connection(nullptr, &b)), "source_port!=NULL");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(p.add_connection(&a, nullptr)), "dest_port!=NULL");
    try {
        p.add_port(nullptr);
    } catch (const TK_INTERNAL_ERROR& e) {
        EXPECT_EQ(e.tag(), "BSGI");
        EXPECT_EQ(e.file(), "comp/bsgi/fabric/bsgi_fcl_processor");
    }
}

TEST(BsgiFclModel, KeyHashAndMapGrowth) {
    const BSGI_FCL_KEY_HASH hash;
    // Names of pairs that add alike under h * 17 + byte ("cu", "dd", "eS", "fB", "g1") hash apart, and a
    // map of them spreads over its buckets.
    const char* const pairs[] = {"cu", "dd", "eS", "fB", "g1"};
    std::vector<std::string> names;
    for (const char* a : pairs)
        for (const char* b : pairs)
            for (const char* c : pairs)
                names.push_back(std::string(a) + b + c);
    std::vector<size_t> hashes;
    for (const std::string& name : names)
        hashes.push_back(hash(name));
    // std::unique drops equal neighbours only, so the hashes are sorted first. If it returns the
    // end, nothing was dropped and the 125 hashes are all different.
    std::sort(hashes.begin(), hashes.end());
    EXPECT_EQ(std::unique(hashes.begin(), hashes.end()), hashes.end());
    BSGI_FCL_MAP<int> spread;
    for (const std::string& name : names)
        spread[name] = 0;
    // Under a hash that gave these names one value, a single bucket would hold all 125 entries and
    // each lookup would walk them. The bound of 8 leaves room for chance collisions.
    size_t longest = 0;
    for (size_t b = 0; b < spread.bucket_count(); ++b)
        longest = std::max(longest, spread.bucket_size(b));
    EXPECT_LE(longest, 8u);
    // Two separately made hash objects must agree on a name, so the hash cannot carry a seed of
    // its own per object.
    EXPECT_EQ(hash("abc"), BSGI_FCL_KEY_HASH()("abc"));
    BSGI_FCL_MAP<int> map;
    EXPECT_GE(map.bucket_count(), 8u);
    EXPECT_FLOAT_EQ(map.max_load_factor(), 1.0f);
}

TEST(BsgiFclModel, PortTextsSplitIntoBlockAndPortKey) {
    const BSGI_FCL_PROCESSOR p;
    const struct {
        const char* text;
        const char* block;
        const char* key;
    } cases[] = {
        {"blk:data[4]", "blk", "data4"}, {"blk:data", "blk", "data0"}, {"blk:p[03]", "blk", "p03"},
        {"blk:p[2][5]", "blk", "p2"},    {"::blk::p", "blk", "p0"},    {"blk:p[x]", "blk", "px"},
    };
    for (const auto& c : cases) {
        // Both strings start with old content to show that the split replaces it and does not
        // append.
        std::string block = "old", key = "old";
        p.split_port_text(c.text, block, key);
        EXPECT_EQ(block, c.block) << c.text;
        EXPECT_EQ(key, c.key) << c.text;
    }
    const struct {
        const char* text;
        const char* condition;
    } failures[] = {
        {":::", "m_colon_tokenizer.get_token(source_state, block_uid)"},
        {"", "m_colon_tokenizer.get_token(source_state, block_uid)"},
        {"blk", "m_colon_tokenizer.get_token(source_state, port_full_name)"},
        {"blk:", "m_colon_tokenizer.get_token(source_state, port_full_name)"},
        {"blk:[[", "m_open_bracket_tokenizer.get_token(port_state, port_name)"},
        {"blk:p[]", "m_close_bracket_tokenizer.get_token(bus_state, bus_index_str)"},
    };
    for (const auto& f : failures) {
        std::string block, key;
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(p.split_port_text(f.text, block, key)), f.condition) << f.text;
    }
    EXPECT_TRUE(BSGI_FCL_PROCESSOR::is_feedthrough_block("x_tr_red_y"));
    EXPECT_TRUE(BSGI_FCL_PROCESSOR::is_feedthrough_block("tr_red"));
    // The match is on the letters "tr_red" in lower case anywhere in the name, so upper case and a
    // shortened form both fail.
    EXPECT_FALSE(BSGI_FCL_PROCESSOR::is_feedthrough_block("x_TR_RED_y"));
    EXPECT_FALSE(BSGI_FCL_PROCESSOR::is_feedthrough_block("x_tr_re"));
}

TEST(BsgiFclModel, DevicePortsAndNodesSortByIndexPortAndBlockDescending) {
    std::vector<BSGI_ICD_INSTANCE_PORT> ports;
    for (const char* text : {"a:p[0]", "a:p[2]", "a:p[1]", "a:q[1]", "b:p[1]", "a:p[1][7]", "a:pp[1]"})
        ports.emplace_back(text);
    // Pointers are gathered after the vector is complete, because emplace_back may move the ports
    // and leave earlier pointers dangling.
    std::vector<const BSGI_ICD_INSTANCE_PORT*> sorted;
    for (const auto& port : ports)
        sorted.push_back(&port);
    // The sort has to be stable: a:p[1] and a:p[1][7] compare equal, as the second index takes no
    // part, and std::sort could put them in either order.
    std::stable_sort(sorted.begin(), sorted.end(), BSGI_FCL_ICD_PORT_ORDER());
    V order;
    for (const auto* port : sorted)
        order.push_back(port->to_string());
    // Ports equal in the three keys keep their places (a:p[1], a:p[1][7]).
    EXPECT_EQ(order, (V{"a:p[2]", "a:q[1]", "a:pp[1]", "b:p[1]", "a:p[1]", "a:p[1][7]", "a:p[0]"}));
    // Neither of two equal ports may come before the other; a comparison that said yes both ways
    // would break the rule the standard sorts depend on.
    EXPECT_FALSE(bsgi_fcl_icd_port_before(&ports[2], &ports[5]));
    EXPECT_FALSE(bsgi_fcl_icd_port_before(&ports[5], &ports[2]));
    // Port names compare bytes as unsigned values.
    const BSGI_ICD_INSTANCE_PORT high("a:\xe9[0]"), low("a:z[0]");
    EXPECT_TRUE(bsgi_fcl_icd_port_before(&high, &low));

    std::vector<BSGI_FCL_NODE> nodes = {node("x", "a", 0), node("x", "a", 2), node("x", "a", 1),
                                        node("x", "b", 1), node("y", "a", 1)};
    std::sort(nodes.begin(), nodes.end(), bsgi_fcl_node_before);
    V node_order;
    for (const BSGI_FCL_NODE& n : nodes)
        node_order.push_back(n.to_string());
    EXPECT_EQ(node_order, (V{"x:a[2]", "x:b[1]", "y:a[1]", "x:a[1]", "x:a[0]"}));
    // ports[2] is a:p[1]. The answer is true for a node with the greater keys, index 2 or block b,
    // and false for an equal or smaller one. "After" thus means ascending order: such a node would
    // stand earlier in the descending lists above.
    EXPECT_TRUE(bsgi_fcl_node_after_icd_port(node("a", "p", 2), ports[2]));
    EXPECT_FALSE(bsgi_fcl_node_after_icd_port(node("a", "p", 1), ports[2]));
    EXPECT_FALSE(bsgi_fcl_node_after_icd_port(node("a", "p", 0), ports[2]));
    EXPECT_TRUE(bsgi_fcl_node_after_icd_port(node("b", "p", 1), ports[2]));
}

TEST(BsgiFclModel, RelationsOfEndPointsThroughTheirFanIns) {
    LOADED loaded("w a:x b:y\nw c:z p:q r:s\nw e:f r:s\n");
    const BSGI_FCL_PROCESSOR& p = loaded.processor;
    const BSGI_FCL_NODE ax = node("a", "x"), by = node("b", "y"), pq = node("p", "q"), rs = node("r", "s"),
                        ef = node("e", "f"), zz = node("zz", "x");
    const BSGI_FCL_NODE ax_bidir("a", "x", {0}, -1, NORMAL, true, false);
    // The driver itself when one drives the other, else a common driver from the fan lists.
    const auto text_of = [&](const BSGI_FCL_NODE& a, const BSGI_FCL_NODE& b) {
        // An empty result means that both blocks exist but nothing relates the end points. A block
        // that is not in the model is a different matter and stops with an internal error, as the
        // last two checks show.
        const std::optional<BSGI_FCL_NODE> relation = p.find_fcl_relation(a, b);
        return relation ? relation->to_string() : "none";
    };
    EXPECT_EQ(text_of(ax, by), "a:x[0]");
    EXPECT_EQ(text_of(by, ax), "a:x[0]");
    // The common driver is the fan-in entry: it carries its line.
    EXPECT_EQ(text_of(pq, rs), "c:z[0]");
    EXPECT_EQ(p.find_fcl_relation(pq, rs)->line(), 2u);
    // Sharing needs a driver on both sides: a:x has no fan-in at all. In the next check e:f drives
    // r:s but not p:q, so that pair has no relation either.
    EXPECT_EQ(text_of(ax, rs), "none");
    EXPECT_EQ(text_of(ef, pq), "none");
    // The in-out flag takes part: a bidirectional a:x is not the one that drives b:y.
    EXPECT_EQ(text_of(ax_bidir, by), "none");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(p.find_fcl_relation(zz, ax)), "src_block != NULL");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(p.find_fcl_relation(ax, zz)), "dest_block != NULL");
}

TEST(BsgiFclModel, SubgraphNamesAndNumbers) {
    const struct {
        int type;
        const char* name;
    } cases[] = {{0, "INVALID"},           {1, "DYGR_SUBGRAPH_BLC"}, {2, "DYGR_SUBGRAPH_CRF"},
                 {3, "DYGR_SUBGRAPH_FCD"}, {4, "INVALID"},           {-1, "INVALID"}};
    for (const auto& c : cases)
        EXPECT_EQ(BSGI_FCL_PROCESSOR::get_subgraph_name(c.type), c.name);
    EXPECT_EQ(BSGI_FCL_PROCESSOR::int_to_string(-1), "-1");
    // The smallest int has no positive counterpart, so a conversion that negated the value first
    // would overflow here.
    EXPECT_EQ(BSGI_FCL_PROCESSOR::int_to_string(INT_MIN), "-2147483648");
    EXPECT_EQ(BSGI_FCL_PROCESSOR::int_to_string(42), "42");
}

TEST(BsgiFclModel, FanMapEntriesOfEqualPortsMerge) {
    BSGI_FCL_DEVICE_FAN_MAP map;
    // The map takes over each port through its unique_ptr. The two q:b[1] ports are separate
    // objects, so they can merge only by value, not by address.
    map.set(std::make_unique<BSGI_ICD_INSTANCE_PORT>("p:a[0]"), DYGR_SUBGRAPH_FCD);
    map.set(std::make_unique<BSGI_ICD_INSTANCE_PORT>("q:b[1]"), DYGR_SUBGRAPH_FCD);
    map.set(std::make_unique<BSGI_ICD_INSTANCE_PORT>("q:b[1]"), DYGR_SUBGRAPH_CRF);
    V entries;
    for (const auto& [port, type] : map)
        entries.push_back(port->to_string() + " " + std::to_string(type));
    // The type set last wins, so q:b[1] ends with CRF, number 2, rather than FCD. The walk follows
    // the descending port order, which puts index 1 ahead of index 0.
    EXPECT_EQ(entries, (V{"q:b[1] 2", "p:a[0] 3"}));
}

TEST_F(BsgiFclDevice, RoutingElementGidsOfFeedthroughNames) {
    DYGR_DIE_BUILDER builder(5, 13);
    const DEV_ELEMENT_ENUM spine = static_cast<DEV_ELEMENT_ENUM>(911);
    // Three elements of one type share column 3 and row 12, and the port index picks among them in
    // the order they were added. The third is then moved to z 1, which is why index 2 finds
    // nothing below.
    const unsigned clk0 = builder.add_routing_element(spine, 3, 12);
    const unsigned clk1 = builder.add_routing_element(spine, 3, 12);
    const unsigned clk2 = builder.add_routing_element(spine, 3, 12);
    builder.set_routing_element_z(clk2, 1);
    const unsigned core = builder.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(281), 3, 12);
    const unsigned io = builder.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(270), 3, 12);
    // The die must be installed before the first query, since the processor looks its elements up
    // there.
    builder.install(current_die());
    const BSGI_FCL_PROCESSOR p;
    const auto gid = [&](const std::string& block, const std::string& port, int index) {
        return p.get_re_gid(BSGI_FCL_NODE(block, port, {index}, -1, NORMAL, false, index != 0));
    };
    const struct {
        const char* block;
        const char* port;
        int index;
        int32_t gid;
    } cases[] = {
        {"aa_bb_r12_c3", "xx_hio_clkout", 1, static_cast<int32_t>(clk1)},
        {"aa_bb_r12_c3", "xx_hio_clkout", 0, static_cast<int32_t>(clk0)},
        {"aa_bb_r12_xc3_more", "hio_clkout", 0, static_cast<int32_t>(clk0)},
        {"aa_bb_r12_c3", "xx_hio_clkout", 2, -1},  // at z 1
        {"aa_bb_r12_c3", "xx_hio_clkout", 3, -1},
        {"aa_bb_r12_c3", "hcoreoutdata_hio_clkout", 0, static_cast<int32_t>(core)},
        {"aa_bb_r12_c3", "io_datain", 0, static_cast<int32_t>(io)},
        {"aa_bb_r11_c3", "io_datain", 0, -1},
        {"aa_bb_x12_c3", "xx_hio_clkout", 1, -1},
        {"aa_bb_xr12_c3", "xx_hio_clkout", 1, -1},
        {"aa_bb_r12_c3", "xx_hio_clkout", 1, static_cast<int32_t>(clk1)},
        {"aa_bb_r12_x3", "xx_hio_clkout", 1, -1},
        {"aa_bb_r12_c3", "data", 0, -1},
        {"aa_bb_r99999999999_c3", "io_datain", 0, -1},
        {"aa_bb_r12_c-99999999999", "io_datain", 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gid(c.block, c.port, c.index), c.gid) << c.block << ":" << c.port << "[" << c.index << "]";
        // has_bus is false here even for index 1, and the result must still match, so this
        // decoding goes by the index itself and not by whether the file wrote one.
        EXPECT_EQ(p.decode_re_gid(BSGI_FCL_NODE(c.block, c.port, {c.index}, -1, NORMAL, false, false), false),
                  c.gid)
            << c.block;
    }
    // A name cut short of its row or column is refused with the end point's line; the lenient decoding
    // gives -1.
    const struct {
        const char* block;
        const char* reason;
    } failures[] = {
        {"aa_bb_r_c3", "block name aa_bb_r_c3 has no row number (<a>_<b>_r<row>_c<column>)"},
        {"aa_bb_r12_c", "block name aa_bb_r12_c has no column number (<a>_<b>_r<row>_c<column>)"},
        {"", "block name  has no row (<a>_<b>_r<row>_c<column>)"},
        {"__", "block name __ has no row (<a>_<b>_r<row>_c<column>)"},
        {"aa", "block name aa has no row (<a>_<b>_r<row>_c<column>)"},
        {"rt_hio", "block name rt_hio has no row (<a>_<b>_r<row>_c<column>)"},
        {"aa_bb_r12", "block name aa_bb_r12 has no column (<a>_<b>_r<row>_c<column>)"},
    };
    // A field that is present but has the wrong letter, like "x12" above, quietly gives -1; a
    // missing field or a letter without digits is refused. Empty fields do not count, so "__"
    // fails just as an empty name does.
    for (const auto& f : failures) {
        const BSGI_FCL_NODE node(f.block, "xx_hio_clkout", {0}, -1, NORMAL, false, false, 7);
        try {
            p.get_re_gid(node);
            ADD_FAILURE() << "no refusal of " << f.block;
        } catch (const BSGI_FCL_REFUSAL& e) {
            EXPECT_EQ(e.line(), 7u);
            EXPECT_STREQ(e.what(), f.reason);
        }
        EXPECT_EQ(p.decode_re_gid(node, false), -1) << f.block;
    }
}

namespace bsgi_fcl_processor_test {

// The device-data proxy's port maps are made once: one test per process.
class BsgiFclDeviceQueries : public BSGI_BRIDGE_FIXTURE {};

}  // namespace bsgi_fcl_processor_test

using bsgi_fcl_processor_test::BsgiFclDeviceQueries;

TEST_F(BsgiFclDeviceQueries, PortsFanMapsAndTracesOverTheSmallDie) {
    struct {
        unsigned fan, step, two, dead_end, cycle1, cycle2, into_cycle, not_re, diamond, left, right, join;
    } e{};
    // The hook has to be set before install_small_die(), because the GIDs it writes into e are
    // used by the checks below. It holds e by reference, so e must outlive the installation.
    m_small_die_extra = [&e](DYGR_DIE_BUILDER& b, SMALL_DIE& die) {
        for (unsigned* gid : {&e.fan, &e.step, &e.two, &e.dead_end, &e.cycle1, &e.cycle2, &e.into_cycle,
                              &e.not_re, &e.diamond, &e.left, &e.right, &e.join})
            *gid = b.add_routing_element(k_wire, 2, 1);
        b.add_fanout(e.fan, die.port(0, "d[0]"), DYGR_SUBGRAPH_FCD);
        b.add_fanout(e.fan, die.port(2, "d"), DYGR_SUBGRAPH_FCD);
        b.add_fanout(e.fan, die.port(0, "d[1]"), DYGR_SUBGRAPH_CRF);
        b.add_fanout(e.fan, die.crf_wire2, DYGR_SUBGRAPH_CRF);  // a wire: no device port
        b.add_fanout(e.fan, e.dead_end, DYGR_SUBGRAPH_BLC);
        b.add_fanout(e.step, die.port(0, "o0.0"), DYGR_SUBGRAPH_CRF);
        // e.two reaches a BLC fan-out through e.step but has e.dead_end as its second CRF fan-out.
        // The order of these two calls matters: the trace takes the result of the last one, -1.
        b.add_fanout(e.two, e.step, DYGR_SUBGRAPH_CRF);
        b.add_fanout(e.two, e.dead_end, DYGR_SUBGRAPH_CRF);
        b.add_fanout(e.cycle1, e.cycle2, DYGR_SUBGRAPH_CRF);
        b.add_fanout(e.cycle2, e.cycle1, DYGR_SUBGRAPH_CRF);
        b.add_fanout(e.into_cycle, e.cycle1, DYGR_SUBGRAPH_CRF);
        b.add_fanout(e.not_re, die.blc_wire, DYGR_SUBGRAPH_BLC);
        b.set_not_routing_element(e.not_re);
        // Two branches meet again in e.join. Tracing reaches that element twice without there
        // being a cycle, so a guard against cycles must not treat the second visit as one.
        b.add_fanout(e.diamond, e.left, DYGR_SUBGRAPH_CRF);
        b.add_fanout(e.diamond, e.right, DYGR_SUBGRAPH_CRF);
        b.add_fanout(e.left, e.join, DYGR_SUBGRAPH_CRF);
        b.add_fanout(e.right, e.join, DYGR_SUBGRAPH_CRF);
        b.add_fanout(e.join, die.port(0, "o0.0"), DYGR_SUBGRAPH_CRF);
    };
    const SMALL_DIE die = install_small_die();
    const BSGI_FCL_PROCESSOR p;

    // Port GIDs through the blocks' port maps: the indexed name only when the file gave an index.
    EXPECT_EQ(p.get_port_re_gid(node("LAB_X0_Y0_N0", "d", 0, true)),
              static_cast<int32_t>(die.port(0, "d[0]")));
    EXPECT_EQ(p.get_port_re_gid(node("LAB_X1_Y0_N0", "d")), static_cast<int32_t>(die.port(2, "d")));
    // This block knows the port as "d" without an index, so asking for "d[0]" misses. An unknown
    // port or block also gives -1 and raises no error, as the next two checks show.
    EXPECT_EQ(p.get_port_re_gid(node("LAB_X1_Y0_N0", "d", 0, true)), -1);
    EXPECT_EQ(p.get_port_re_gid(node("LAB_X0_Y0_N0", "nothing")), -1);
    EXPECT_EQ(p.get_port_re_gid(node("NO_SUCH_BLOCK", "d")), -1);

    const V names = p.get_device_port_names("LAB_X0_Y0_N0");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const char* name : {"d[0]", "d[1]", "i0.0", "o0.0"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // The result follows the order of the names asked for, not the sorted order of the block's own
    // list.
    const BSGI_FCL_DEVICE_PORTS by_name = p.get_device_ports({"i0.0", "d[1]"}, "LAB_X0_Y0_N0");
    ASSERT_EQ(by_name.size(), 2u);
    EXPECT_EQ(by_name[0]->to_string(), "LAB_X0_Y0_N0:i0.0[0]");
    EXPECT_EQ(by_name[1]->to_string(), "LAB_X0_Y0_N0:d[1]");

    // Wires and ports outside the blocks' port lists are left out.
    const BSGI_FCL_DEVICE_PORTS made = p.make_device_ports(
        {die.port(0, "i0.0"), die.port(0, "d"), die.crf_wire, die.router, die.port(1, "o0.0")});
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->to_string(), "LAB_X0_Y0_N0:i0.0[0]");
    EXPECT_EQ(made[1]->to_string(), "LAB_X0_Y1_N0:o0.0[0]");
    EXPECT_EQ(p.make_device_port(die.crf_wire), nullptr);
    EXPECT_EQ(p.make_device_port(DEV_ILLEGAL_GLOBAL_ID), nullptr);
    ASSERT_NE(p.make_device_port(die.port(0, "d[1]")), nullptr);

    const auto entries = [](const BSGI_FCL_DEVICE_FAN_MAP& map) {
        V result;
        for (const auto& [port, type] : map)
            result.push_back(port->to_string() + " " + std::to_string(type));
        return result;
    };
    // Of the five fan-outs the two wires drop out. d[1] leads by its index; the two d[0] ports
    // then order by block name descending, so LAB_X1 stands before LAB_X0.
    EXPECT_EQ(entries(p.get_device_fanout_ports(e.fan)),
              (V{"LAB_X0_Y0_N0:d[1] 2", "LAB_X1_Y0_N0:d[0] 3", "LAB_X0_Y0_N0:d[0] 3"}));
    EXPECT_EQ(entries(p.get_device_fanin_ports(die.port(0, "d[0]"))), (V{"LAB_X0_Y1_N0:o0.0[0] 3"}));
    EXPECT_EQ(entries(p.get_device_fanin_ports(die.port(0, "d[1]"))), V{});   // wires only
    EXPECT_EQ(entries(p.get_device_fanout_ports(die.port(0, "o0.0"))), V{});  // BLC only

    const struct {
        const char* what;
        int32_t trace;
        int32_t expected;
    } traces[] = {
        {"BLC fan-out on a routing element", p.trace_feedthrough_fanout(die.port(0, "o0.0")),
         static_cast<int32_t>(die.port(0, "o0.0"))},
        {"no fan-out", p.trace_feedthrough_fanout(e.dead_end), -1},
        {"one CRF step", p.trace_feedthrough_fanout(e.step), static_cast<int32_t>(die.port(0, "o0.0"))},
        {"the last CRF fan-out decides", p.trace_feedthrough_fanout(e.two), -1},
        {"a cycle", p.trace_feedthrough_fanout(e.cycle1), -1},
        {"into a cycle", p.trace_feedthrough_fanout(e.into_cycle), -1},
        {"BLC fan-out on no routing element", p.trace_feedthrough_fanout(e.not_re), -1},
        {"a diamond", p.trace_feedthrough_fanout(e.diamond), static_cast<int32_t>(die.port(0, "o0.0"))},
        {"none", p.trace_feedthrough_fanout(DEV_ILLEGAL_GLOBAL_ID), -1},
        {"BLC fan-in", p.trace_feedthrough_fanin(die.blc_wire), static_cast<int32_t>(die.blc_wire)},
        {"CRF fan-in back to a BLC fan-in", p.trace_feedthrough_fanin(e.step), -1},
        {"a cycle of fan-ins", p.trace_feedthrough_fanin(e.cycle2), -1},
    };
    for (const auto& t : traces)
        EXPECT_EQ(t.trace, t.expected) << t.what;

    EXPECT_TRUE(p.has_fanin_or_fanout(static_cast<int32_t>(die.crf_wire)));
    EXPECT_TRUE(p.has_fanin_or_fanout(static_cast<int32_t>(die.port(2, "i0.0"))));
    // The router has neither fan-in nor fan-out. The argument is signed so that the -1 of a failed
    // lookup can be passed straight in and answered with false.
    EXPECT_FALSE(p.has_fanin_or_fanout(static_cast<int32_t>(die.router)));
    EXPECT_FALSE(p.has_fanin_or_fanout(-1));

    EXPECT_TRUE(BSGI_FCL_PROCESSOR::is_block_modeled("LAB_X0_Y0_N0"));
    EXPECT_TRUE(BSGI_FCL_PROCESSOR::is_block_modeled("LAB_X1_Y0_N0"));
    EXPECT_FALSE(BSGI_FCL_PROCESSOR::is_block_modeled("LAB_X9_Y9_N0"));
    // Names a file brings are looked up, never kept: checking many new names leaves no symbol behind.
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(BSGI_FCL_PROCESSOR::is_block_modeled("NEW_BLOCK_" + std::to_string(i)));
    EXPECT_FALSE(dbcm_find_symbol("NEW_BLOCK_0"));
    EXPECT_FALSE(dbcm_find_symbol("NEW_BLOCK_999"));
    // The control for the two checks before it: a symbol that belongs to the die is found, so the
    // misses there are not a lookup that fails for any name.
    EXPECT_TRUE(dbcm_find_symbol("LAB_X0_Y0_N0"));
}
