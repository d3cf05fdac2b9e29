// The FCL connection checks: one connection, bidirectional end points, the fan-list comparisons with the
// device graph and the feedthrough crossings.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "fabric/bsgi_fcl_processor.h"
#include "testkit.h"

namespace bsgi_fcl_check_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;
using V = std::vector<std::string>;

// Records the connections handed to check_connection on the output and answers true for the listed
// destinations (sources for fan-in lists).
class SPY_PROCESSOR : public BSGI_FCL_PROCESSOR {
  public:
    using BSGI_FCL_PROCESSOR::BSGI_FCL_PROCESSOR;
    // The override lets the fan-list comparisons run without a device: compare_fanout and
    // compare_fanin call it for the elements they leave to a single-connection check, and the
    // answer comes from a list the test sets instead of from the die.
    bool check_connection(const BSGI_FCL_NODE* source, const BSGI_FCL_NODE* dest) override {
        // The line goes out before the answer is known, so failing connections leave a trace too
        // and the tests can compare the exact sequence of calls, mixed with the messages the
        // processor writes to the same stream.
        out() << "[check " << source->to_string() << " " << dest->to_string() << "]\n";
        // One rule serves both directions because either end may match. With "b:y[0]" listed,
        // a:x[0] to b:y[0] is true and a:x[0] to c:w[0] is false; listing "a:x[0]" instead would
        // make both true.
        for (const std::string& text : m_true_for)
            if (text == dest->to_string() || text == source->to_string())
                return true;
        // A connection with neither end listed fails, so a table row has to name each connection
        // it wants confirmed.
        return false;
    }
    // Holds whole node texts including the index, such as "b:y[0]" even where the file wrote b:y.
    // Set it before the comparison is called.
    V m_true_for;
};

// A model loaded from a text; its output holds what the checks wrote after loading.
template <class PROCESSOR = BSGI_FCL_PROCESSOR>
struct CHECK_MODEL {
    // Declared before the processor because members are constructed in declaration order and the
    // processor is built on this stream; on destruction the stream also goes last.
    std::ostringstream out;
    PROCESSOR processor{out};
    // The fan lists handed out, alive as long as the fixture.
    std::deque<BSGI_FCL_FAN_VECTOR> lists;
    // Reads the model from a string in the same form as a file, one connection per line: a leading
    // word, the source, then its destinations.
    explicit CHECK_MODEL(const std::string& text) {
        std::istringstream in(text);
        processor.process_file_stream(in);
        // Drops whatever loading wrote, so that each later comparison of the output sees the text
        // of the checks alone.
        out.str("");
    }
    // The model's node of the block under the port key.
    const BSGI_FCL_NODE& port(const std::string& block, const std::string& key) const {
        const BSGI_FCL_BLOCK* b = processor.get_block(block);
        EXPECT_NE(b, nullptr) << block;
        // The key is the port name directly followed by its first index: x0 for a:x, d1 for d[1],
        // i0.00 for i0.0 without a written index. The null test keeps a missing block a reported
        // failure here instead of a call through a null pointer.
        const BSGI_FCL_NODE* node = b != nullptr ? b->get_port(key) : nullptr;
        EXPECT_NE(node, nullptr) << block << " " << key;
        return *node;
    }
    // The node's fan list as the model holds it now; null when empty.
    const BSGI_FCL_FAN_VECTOR* fanouts(const BSGI_FCL_NODE& node) {
        // The list is fetched from the block on each call, so a call made after a check shows the
        // order that check left behind. The sort test at the end of these checks depends on this.
        return kept(processor.get_block(node.get_block_name())->get_fanouts(node));
    }
    const BSGI_FCL_FAN_VECTOR* fanins(const BSGI_FCL_NODE& node) {
        return kept(processor.get_block(node.get_block_name())->get_fanins(node));
    }
    // Turns a list into the pointer the comparisons take. An empty list becomes null, the form in
    // which they are told that the file has no list for the node.
    const BSGI_FCL_FAN_VECTOR* kept(BSGI_FCL_FAN_VECTOR list) {
        if (list.empty())
            return nullptr;
        // Adding at the end of a deque leaves references to its earlier elements valid, so
        // pointers handed out before stay usable. A vector could move its elements when it grows
        // and break them.
        return &lists.emplace_back(std::move(list));
    }
};

// The end points of an FCL line's texts ("a:x b:y[2]{dir=bi}").
BSGI_FCL_FAN_VECTOR nodes_of(const std::string& texts) {
    // The parser needs a stream to be constructed, but nothing is read from this one: the text
    // goes in through parse_line.
    std::istringstream in;
    BSGI_FCL_PARSER parser(in);
    BSGI_FCL_CONNECTION connection;
    BSGI_FCL_FAN_VECTOR nodes;
    // An empty text means no end points and returns here, so the parser never gets a line
    // consisting of the leading word alone.
    if (texts.empty())
        return nodes;
    // The leading "w " gives the texts the shape of a file line. The end points come back in the
    // order written, so at(0) of "a:x b:y" is the source and at(1) the destination.
    parser.parse_line("w " + texts, connection);
    // The nodes are copied out because the connection that holds them ends with this function.
    for (const auto& node : connection)
        nodes.push_back(*node);
    return nodes;
}

// A device fan map of port texts ("b:y[0]") and their edge kinds.
BSGI_FCL_DEVICE_FAN_MAP fan_map(const std::vector<std::pair<std::string, DYGR_GRAPH_TYPE>>& ports) {
    BSGI_FCL_DEVICE_FAN_MAP map;
    // Setting the same port again does not add a second entry; the later edge kind stays. For
    // p:a[0] on FCD, p:a[1] on FCD and p:a[0] on CRF the comparison reports two ports, p:a[0] with
    // the CRF kind.
    for (const auto& [text, type] : ports)
        map.set(std::make_unique<BSGI_ICD_INSTANCE_PORT>(text), type);
    return map;
}

// Null gives an empty vector, matching the way an empty fan list is handed out, so a caller can
// compare the result without testing the pointer first.
V texts_of(const BSGI_FCL_FAN_VECTOR* nodes) {
    V result;
    if (nodes != nullptr)
        for (const BSGI_FCL_NODE& node : *nodes)
            result.push_back(node.to_string());
    return result;
}

// Short names for the edge kinds, to keep the rows of the case tables readable.
constexpr DYGR_GRAPH_TYPE FCD = DYGR_SUBGRAPH_FCD;
constexpr DYGR_GRAPH_TYPE CRF = DYGR_SUBGRAPH_CRF;

// The small die with the edges the checks look at: LAB_X1_Y0_N0 o0.0 -FCD-> LAB_X0_Y1_N0 i0.0, and a
// feedthrough element (kind 270 at column 1, row 0, the GID of "xx_yy_r0_c1:io_datain[0]") fed by
// LAB_X0_Y0_N0 o0.0 and feeding LAB_X0_Y1_N0 o0.0, both over CRF.
class BsgiFclChecks : public BSGI_BRIDGE_FIXTURE {
  protected:
    SMALL_DIE install_check_die() {
        // The hook must be set before install_small_die is called, since the extra element and
        // edges have to be in the builder by then. In die.port the numbers 0, 1 and 2 stand for
        // LAB_X0_Y0_N0, LAB_X0_Y1_N0 and LAB_X1_Y0_N0.
        m_small_die_extra = [](DYGR_DIE_BUILDER& b, SMALL_DIE& die) {
            b.add_fanout(die.port(2, "o0.0"), die.port(1, "i0.0"), DYGR_SUBGRAPH_FCD);
            const unsigned io = b.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(270), 1, 0);
            b.add_fanout(die.port(0, "o0.0"), io, DYGR_SUBGRAPH_CRF);
            b.add_fanout(io, die.port(1, "o0.0"), DYGR_SUBGRAPH_CRF);
        };
        return install_small_die();
    }
};

// "{h}" in the text replaced by the GID.
std::string with_gid(std::string text, unsigned gid) {
    // Only the first placeholder is replaced, which is enough for messages naming one GID; a text
    // without it comes back unchanged. The 3 below is the length of "{h}".
    const size_t at = text.find("{h}");
    if (at != std::string::npos)
        text.replace(at, 3, std::to_string(gid));
    return text;
}

TEST(BsgiFclCheckModel, BidirConnectionsOfDevicePortsThroughTheFile) {
    // Four groups of relations: a bidirectional source, a bidirectional destination, a
    // bidirectional destination with a plain sibling, and a plain pair. The last one shows that
    // being connected is not enough when neither end is bidirectional.
    CHECK_MODEL<> loaded("w a:x{dir=bi} b:y\nw c:z d:w{dir=bi}\nw e:s f:t{dir=bi} g:u\nw h:p k:q\n");
    const struct {
        const char* node;  // "block key"
        const char* device_port;
        bool result;
        bool direct;
    } cases[] = {
        {"a x0", "zz:y[0]", false, false},  // no such block in the file
        {"a x0", "b:q[0]", false, false},   // no such port
        {"a x0", "b:y[1]", false, false},   // the key holds the first index
        {"h p0", "k:q[0]", false, false},   // related, neither end bidirectional
        {"a x0", "d:w[0]", false, false},   // bidirectional, unrelated
        {"a x0", "b:y[0]", true, true},     // the node drives the port
        {"c z0", "d:w[0]", true, true},     // the port is the bidirectional end
        {"b y0", "a:x[0]", true, false},    // the port drives the node
        {"f t0", "g:u[0]", true, false},    // a common driver
        {"g u0", "f:t[0]", true, false},
    };
    for (const auto& c : cases) {
        std::istringstream words(c.node);
        std::string block, key;
        words >> block >> key;
        const BSGI_FCL_NODE& node = loaded.port(block, key);
        const BSGI_ICD_INSTANCE_PORT port(c.device_port);
        // The direct flag is set, never cleared.
        for (const bool flag_before : {false, true}) {
            // Each run starts from a fresh flag with a known value, because the call changes it
            // through the reference.
            bool direct = flag_before;
            EXPECT_EQ(loaded.processor.find_bidir_connection(&node, &port, direct), c.result)
                << c.node << " " << c.device_port;
            // For b:y against a:x the result is true but the relation runs backwards, so the flag
            // keeps its earlier value: false stays false and true stays true. For a:x against b:y
            // it ends true either way.
            EXPECT_EQ(direct, flag_before || c.direct) << c.node << " " << c.device_port;
        }
    }
    // The lookup reports through its result and flag alone; even unknown blocks and ports write no
    // message.
    EXPECT_EQ(loaded.out.str(), "");
}

TEST(BsgiFclCheckModel, CommonPortsCompareWholeTexts) {
    // No file is loaded, as the answer depends on the two arguments only.
    const BSGI_FCL_PROCESSOR p;
    const struct {
        std::vector<std::pair<std::string, DYGR_GRAPH_TYPE>> device;
        const char* nodes;
        bool common;
    } cases[] = {
        {{}, "b:y", false},
        {{{"b:y[0]", FCD}}, "", false},
        {{{"b:y[0]", FCD}, {"c:z[1]", CRF}}, "a:x c:z[1]", true},
        {{{"b:y[0]", FCD}}, "b:y", true},  // the node's text has the index the file left out
        {{{"b:y[0]", FCD}}, "B:y[0] b:Y[0] b:y[1] bb:y[0]", false},
        {{{"b:y[0][1]", FCD}}, "b:y[0]", false},
    };
    // One equal pair is enough, wherever it stands in the two lists. The row with four near misses
    // differs from b:y[0] in the block's case, the port's case, the index or the block name, and
    // none of them counts.
    for (const auto& c : cases)
        EXPECT_EQ(p.has_common_port(fan_map(c.device), nodes_of(c.nodes)), c.common) << c.nodes;
}

TEST(BsgiFclCheckModel, FeedthroughCrossingsFromTheIoSide) {
    // Crossing goes to the partner port with the same index: hioin to corein and on to its single
    // destination, hioout to coreout and hclkout to hioclkout, each back to its single driver. So
    // hioin[2] leads over corein[2] to core:d[2]. Index 5 has two destinations, and indexes 7 and
    // 8 have partners without a driver.
    CHECK_MODEL<> loaded(
        "w ft_tr_red_0:corein[2] core:d[2]\n"
        "w core:q[0] ft_tr_red_0:coreout[0]\n"
        "w ck:o ft_tr_red_0:hioclkout[1]\n"
        "w io:p ft_tr_red_0:hioin[2]\n"
        "w ft_tr_red_0:corein[5] core:a[5] core:b[5]\n"
        "w ft_tr_red_0:coreout[7] x:y\n"
        "w ft_tr_red_0:hioclkout[8] x:z\n");
    // Three outcomes are told apart: a crossed port gives the far end point's text, a port name
    // that is not handled gives an empty text and a line, and a handled port whose partner is
    // absent or ambiguous throws a refusal.
    const struct {
        const char* node;
        const char* result;     // or the refusal
        const char* condition;  // "" for none
        const char* out;
    } cases[] = {
        {"ft_tr_red_0:hioin[2]", "core:d[2]", "", ""},
        {"ft_tr_red_0:hioout[0]", "core:q[0]", "", ""},
        {"ft_tr_red_0:hclkout[1]", "ck:o[0]", "", ""},
        {"ft_tr_red_0:hioclkin[0]", "", "", "Port ft_tr_red_0:hioclkin[0]not handled\n"},
        {"ft_tr_red_0:HIOIN[2]", "", "", "Port ft_tr_red_0:HIOIN[2]not handled\n"},
        {"ft_tr_red_0:hioin_x[2]", "", "", "Port ft_tr_red_0:hioin_x[2]not handled\n"},
        {"ft_tr_red_0:corein[2]", "", "", "Port ft_tr_red_0:corein[2]not handled\n"},
        {"ft_tr_red_0:hioin[5]", "",
         "feedthrough port ft_tr_red_0:hioin[5]: its partner corein[5] drives 2 end points, not one", ""},
        {"ft_tr_red_0:hioin[3]", "",
         "feedthrough port ft_tr_red_0:hioin[3] has no partner corein[3] in the file", ""},
        {"ft_tr_red_0:hioout[7]", "",
         "feedthrough port ft_tr_red_0:hioout[7]: its partner coreout[7] is driven by 0 end points, not one",
         ""},
        {"ft_tr_red_0:hclkout[8]", "",
         "feedthrough port ft_tr_red_0:hclkout[8]: its partner hioclkout[8] is driven by 0 end points, not "
         "one",
         ""},
    };
    for (const auto& c : cases) {
        const BSGI_FCL_NODE node = nodes_of(c.node).at(0);
        // All rows share one model, so the output of the row before has to be cleared here.
        loaded.out.str("");
        if (*c.condition != '\0') {
            try {
                loaded.processor.cross_feedthrough(node);
                // Reached only when the call returns normally; without it a missing refusal would
                // pass unnoticed.
                ADD_FAILURE() << "no refusal of " << c.node;
            } catch (const BSGI_FCL_REFUSAL& e) {
                EXPECT_STREQ(e.what(), c.condition) << c.node;
            }
        } else {
            EXPECT_EQ(loaded.processor.cross_feedthrough(node), c.result) << c.node;
        }
        // Checked for refusals as well: the reason travels in the exception and nothing is written
        // to the output.
        EXPECT_EQ(loaded.out.str(), c.out) << c.node;
    }
    // The refusal names the line of the feedthrough element.
    try {
        // Built by hand to give the node a line number, the 12 at the end. The file has no
        // corein[3], so the crossing is refused and the refusal must carry the same 12.
        loaded.processor.cross_feedthrough(
            BSGI_FCL_NODE("ft_tr_red_0", "hioin", {3}, -1, NORMAL, false, true, 12));
        ADD_FAILURE() << "no refusal";
    } catch (const BSGI_FCL_REFUSAL& e) {
        EXPECT_EQ(e.line(), 12u);
    }
    // A block the model lacks is no end point of the file: the callers pass only those.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(loaded.processor.cross_feedthrough(nodes_of("zz_tr_red:hioin[0]").at(0))),
              "block != NULL");
}

TEST(BsgiFclCheckModel, FeedthroughNamesFromTheFirstCoreSideElement) {
    // Here the walk starts on the core side and ends at the io side: corein leads to the drivers
    // of hioin, coreout to the destinations of hioout, hioclkout to those of hclkout. Unlike a
    // crossing, several end points are allowed, so corein[3] gives both io:p[3] and io:q[3].
    CHECK_MODEL<> loaded(
        "w io:p[3] ft_tr_red_0:hioin[3]\n"
        "w io:q[3] ft_tr_red_0:hioin[3]\n"
        "w ft_tr_red_0:hioout[4] m:a m:b\n"
        "w ft_tr_red_0:hclkout[6] m:c[6]\n"
        "w ft_tr_red_0:hioin[7] m:d\n");
    const struct {
        const char* fans;
        V names;
    } cases[] = {
        {"x:data[0] ft_tr_red_0:corein[3]", {"io:p[3]", "io:q[3]"}},
        {"ft_tr_red_0:corein[3] ft_tr_red_0:coreout[4]", {"io:p[3]", "io:q[3]"}},  // the first one only
        {"ft_tr_red_0:coreout[9] ft_tr_red_0:coreout[4]", {"m:a[0]", "m:b[0]"}},   // no hioout9
        {"ft_tr_red_0:corein[7] ft_tr_red_0:hioclkout[6]", {"m:c[6]"}},            // hioin7 has no fan-in
        {"ft_tr_red_0:hioout[4] ft_tr_red_0:core_in[3] ft_tr_red_0:Corein[3]", {}},
        {"zz:data[0]", {}},
        {"", {}},
    };
    // An element whose partner yields nothing does not end the search. For coreout[9] there is no
    // hioout[9], so coreout[4] is tried and gives m:a[0] and m:b[0]; hioin[7] exists but only
    // drives, so the search goes on to hioclkout[6].
    for (const auto& c : cases)
        EXPECT_EQ(loaded.processor.get_feedthrough_names(nodes_of(c.fans)), c.names) << c.fans;
    // The port name decides first: x:a is passed over although the model has no block x, just as
    // zz:data[0] is above. Only corein on the unknown block zz makes the missing block an internal
    // error.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(loaded.processor.get_feedthrough_names(nodes_of("x:a zz:corein[0]"))),
              "feedthrough_block != NULL");
    EXPECT_EQ(loaded.out.str(), "");
}

// The comparisons' cases without a device: connections no device port confirms go to check_connection,
// recorded by the spy in the output.
TEST(BsgiFclCheckModel, FanOutComparisonCases) {
    // Node a:x has two plain destinations for matching by text. The lines around n:i add a
    // bidirectional driver, m:o, and a destination, k:j, so that device ports can be related to a
    // node without being in its list.
    const std::string file =
        "w a:x b:y c:w\n"
        "w m:o{dir=bi} n:i\n"
        "w n:i k:j\n"
        "w ft:hioin[0] p:q\n"
        "w s:t ft_tr_red_1:hioclkin[0]\n";
    // The rows fall into three groups: a list with device ports, no list, and a list without
    // device ports. A device port absent from the list makes the verdict false, and the remaining
    // elements are still checked so that the output is complete. Without device ports, the answers
    // of check_connection decide alone.
    const struct {
        const char* what;
        const char* node;  // "block key"
        bool with_list;
        std::vector<std::pair<std::string, DYGR_GRAPH_TYPE>> device;
        V true_for;
        bool verdict;
        const char* out;
    } cases[] = {
        {"no list, no device port", "p q0", false, {}, {}, true, ""},
        {"all matched", "a x0", true, {{"b:y[0]", FCD}, {"c:w[0]", CRF}}, {}, true, ""},
        {"a device port missing from the list, every unmatched element judged",
         "a x0",
         true,
         {{"b:z[0]", FCD}},
         {"b:y[0]", "c:w[0]"},
         false,
         "Mistake: FCL FCD mismatch file missing a:x -> b:z[0] with edge type DYGR_SUBGRAPH_FCD\n"
         "[check a:x[0] b:y[0]]\n[check a:x[0] c:w[0]]\n"},
        {"the same, the first unmatched element failing",
         "a x0",
         true,
         {{"b:z[0]", FCD}},
         {"c:w[0]"},
         false,
         "Mistake: FCL FCD mismatch file missing a:x -> b:z[0] with edge type DYGR_SUBGRAPH_FCD\n"
         "[check a:x[0] b:y[0]]\n[check a:x[0] c:w[0]]\n"},
        {"a missing device port alone makes the verdict false",
         "a x0",
         true,
         {{"b:y[0]", FCD}, {"c:w[0]", FCD}, {"z:z[0]", CRF}},
         {},
         false,
         "Mistake: FCL FCD mismatch file missing a:x -> z:z[0] with edge type DYGR_SUBGRAPH_CRF\n"},
        {"a related device port is no line but no match either",
         "n i0",
         true,
         {{"m:o[0]", FCD}, {"k:j[0]", FCD}},
         {},
         false,
         ""},
        {"no list: a line per device port without relation, a port on two edges once",
         "b y0",
         false,
         {{"p:a[0]", FCD}, {"p:a[1]", FCD}, {"p:a[0]", CRF}},
         {},
         false,
         "Mistake: FCL file missing b:y -> p:a[1] with edge type DYGR_SUBGRAPH_FCD\n"
         "Mistake: FCL file missing b:y -> p:a[0] with edge type DYGR_SUBGRAPH_CRF\n"},
        {"no list: an unrelated device port",
         "k j0",
         false,
         {{"n:i[0]", FCD}},
         {},
         false,
         "Mistake: FCL file missing k:j -> n:i[0] with edge type DYGR_SUBGRAPH_FCD\n"},
        {"no list: a related last device port after an unrelated one",
         "n i0",
         false,
         {{"q:z[0]", FCD}, {"m:o[0]", FCD}},
         {},
         false,
         "Mistake: FCL file missing n:i -> q:z[0] with edge type DYGR_SUBGRAPH_FCD\n"},
        {"no device port: every element checked, one failing",
         "a x0",
         true,
         {},
         {"b:y[0]"},
         false,
         "[check a:x[0] b:y[0]]\n[check a:x[0] c:w[0]]\n"},
        {"no device port: every element agreeing",
         "a x0",
         true,
         {},
         {"b:y[0]", "c:w[0]"},
         true,
         "[check a:x[0] b:y[0]]\n[check a:x[0] c:w[0]]\n"},
        // The verdict is true when the element comes: it is judged all the same.
        {"no device port: a feedthrough element that cannot be crossed",
         "s t0",
         true,
         {},
         {},
         false,
         "Port ft_tr_red_1:hioclkin[0]not handled\n[check s:t[0] ft_tr_red_1:hioclkin[0]]\n"},
    };
    for (const auto& c : cases) {
        // A new model for each row, because the spy's answers and the output belong to one row and
        // the checks may reorder the fan lists they work on.
        CHECK_MODEL<SPY_PROCESSOR> loaded(file);
        loaded.processor.m_true_for = c.true_for;
        std::istringstream words(c.node);
        std::string block, key;
        words >> block >> key;
        const BSGI_FCL_NODE& node = loaded.port(block, key);
        // Null stands for a node the file gives no fan-out. The rows for b:y and n:i without a
        // list leave it out on purpose, whatever the file holds for the node.
        const BSGI_FCL_FAN_VECTOR* list = c.with_list ? loaded.fanouts(node) : nullptr;
        if (c.with_list) {
            // Stops the test if a row expects a list but the file gives the node none; the
            // comparison would otherwise run the case without a list and test something else.
            ASSERT_NE(list, nullptr) << c.what;
        }
        EXPECT_EQ(loaded.processor.compare_fanout(list, fan_map(c.device), node), c.verdict) << c.what;
        // The whole text is compared, so the order counts too: the line for a missing device port
        // comes before the checks of the unmatched elements.
        EXPECT_EQ(loaded.out.str(), c.out) << c.what;
    }
}

TEST(BsgiFclCheckModel, FanInComparisonWithoutListOrDevicePorts) {
    // Node b:y gets three drivers, the last one a feedthrough port that is not handled, while a:x
    // has none and serves the cases without a list.
    CHECK_MODEL<SPY_PROCESSOR> loaded("w a:x b:y\nw c:z b:y\nw ft_tr_red_0:hioclkin[0] b:y\n");
    const BSGI_FCL_NODE& ax = loaded.port("a", "x0");
    const BSGI_FCL_NODE& by = loaded.port("b", "y0");
    // Nothing in the file and nothing in the device agree, so the verdict is true and no line is
    // written.
    EXPECT_TRUE(loaded.processor.compare_fanin(nullptr, fan_map({}), ax));
    EXPECT_EQ(loaded.out.str(), "");
    // In the device order: the larger first index first.
    EXPECT_FALSE(loaded.processor.compare_fanin(nullptr, fan_map({{"p:a[0]", CRF}, {"p:a[1]", FCD}}), ax));
    EXPECT_EQ(loaded.out.str(),
              "MISTAKE: FCL file missing p:a[1] -> a:x with edge type DYGR_SUBGRAPH_FCD\n"
              "MISTAKE: FCL file missing p:a[0] -> a:x with edge type DYGR_SUBGRAPH_CRF\n");
    // No device port: each fan-in is the source of a check, a feedthrough element that cannot be crossed
    // too, whatever the verdict by then; one failing check makes the verdict false.
    const struct {
        V true_for;
        bool verdict;
    } checks[] = {{{"a:x[0]", "c:z[0]", "ft_tr_red_0:hioclkin[0]"}, true},
                  {{"a:x[0]", "c:z[0]"}, false},
                  {{"c:z[0]", "ft_tr_red_0:hioclkin[0]"}, false}};
    // The expected output is the same for all three rows although their verdicts differ. In the
    // last row a:x fails at once, and c:z and the feedthrough port are still checked; only the
    // verdict remembers the failure.
    for (const auto& c : checks) {
        loaded.out.str("");
        loaded.processor.m_true_for = c.true_for;
        EXPECT_EQ(loaded.processor.compare_fanin(loaded.fanins(by), fan_map({}), by), c.verdict);
        EXPECT_EQ(loaded.out.str(),
                  "[check a:x[0] b:y[0]]\n[check c:z[0] b:y[0]]\nPort ft_tr_red_0:hioclkin[0]not handled\n"
                  "[check ft_tr_red_0:hioclkin[0] b:y[0]]\n");
    }
}

TEST_F(BsgiFclChecks, OneConnectionAgainstTheConfigurationBitsAndTheRoutingGraph) {
    const SMALL_DIE die = install_small_die();
    // These two lines hold the bidirectional relations that can rescue a connection the
    // configuration bits do not confirm: one with the source marked, one with the destination
    // marked.
    const std::string file =
        "w LAB_X0_Y1_N0:o0.0{dir=bi} LAB_X1_Y0_N0:i0.0\nw LAB_X0_Y0_N0:o0.0 LAB_X1_Y0_N0:d{dir=bi}\n";
    // A source block outside the device is reported before the destination is looked at, so zz:a
    // to yy:b names only zz. With both blocks present, the message depends on which port is
    // missing and on whether the other one is connected.
    const struct {
        const char* connection;
        bool result;
        const char* out;  // "{h}": the destination's GID
        unsigned h_lab = 0;
        const char* h_port = "";
    } cases[] = {
        {"zz:a LAB_X0_Y0_N0:i0.0", true, "WARNING: Block zz Source block not modeled in KORVANE\n"},
        {"zz:a yy:b", true, "WARNING: Block zz Source block not modeled in KORVANE\n"},
        {"LAB_X0_Y0_N0:nope yy:b", true, "WARNING: Block yy Dest block not modeled in KORVANE\n"},
        {"LAB_X0_Y0_N0:nope LAB_X0_Y1_N0:nope[2]", true,
         "WARNING: Ports LAB_X0_Y0_N0:nope -> LAB_X0_Y1_N0:nope[2] Both ports of this FCL connection are not "
         "in "
         "Korvane (blocks exist)\n"},
        {"LAB_X0_Y0_N0:nowire LAB_X0_Y0_N0:d[1]", true,
         "WARNING: Ports LAB_X0_Y0_N0:nowire -> LAB_X0_Y0_N0:d[1] Src port missing from KORVANE, dest in "
         "Korvane "
         "and connected to something else\n"},
        {"LAB_X0_Y0_N0:nope LAB_X0_Y1_N0:i0.0", false,
         "MISTAKE: Ports LAB_X0_Y0_N0:nope -> LAB_X0_Y1_N0:i0.0 Src port missing from KORVANE, dest in "
         "Korvane, but "
         "is unconnected\n"},
        {"LAB_X0_Y0_N0:i0.0 LAB_X0_Y1_N0:nope", true,
         "WARNING: Ports LAB_X0_Y0_N0:i0.0 -> LAB_X0_Y1_N0:nope Src port is connected in KORVANE, dest port "
         "missing "
         "from Korvane\n"},
        {"LAB_X1_Y0_N0:o0.0 LAB_X0_Y1_N0:nope", false,
         "MISTAKE: Ports LAB_X1_Y0_N0:o0.0 -> LAB_X0_Y1_N0:nope Src in KORVANE but unconnected, dest missing "
         "from "
         "Korvane\n"},
        // Both ports exist: the routing graph is not asked, a bidirectional relation of the file decides.
        {"LAB_X0_Y1_N0:o0.0 LAB_X0_Y0_N0:d[0]", false,
         "MISTAKE :LAB_X0_Y1_N0:o0.0 -> LAB_X0_Y0_N0:d[0]({h}) connection not in Korvane\n", 0, "d[0]"},
        {"LAB_X1_Y0_N0:o0.0 LAB_X0_Y1_N0:i0.0", false,
         "MISTAKE :LAB_X1_Y0_N0:o0.0 -> LAB_X0_Y1_N0:i0.0({h}) connection not in Korvane\n", 1, "i0.0"},
        {"LAB_X0_Y1_N0:o0.0{dir=bi} LAB_X1_Y0_N0:i0.0", true, ""},
        {"LAB_X0_Y0_N0:o0.0 LAB_X1_Y0_N0:d{dir=bi}", true, ""},
        {"LAB_X0_Y1_N0:o0.0{dir=bi} LAB_X1_Y0_N0:d", false,
         "MISTAKE :LAB_X0_Y1_N0:o0.0 -> LAB_X1_Y0_N0:d({h}) connection not in Korvane\n", 2, "d"},
    };
    for (const auto& c : cases) {
        CHECK_MODEL<> loaded(file);
        // The two end points are parsed apart from the model, so each row sets its own direction
        // marks. The last row marks o0.0 as bidirectional but pairs it with d, which the file
        // connects to another source, and fails.
        const BSGI_FCL_FAN_VECTOR nodes = nodes_of(c.connection);
        EXPECT_EQ(loaded.processor.check_connection(&nodes.at(0), &nodes.at(1)), c.result) << c.connection;
        // GIDs are handed out when the die is built, so the expected number is looked up here.
        // Rows without a port have no placeholder in their text and the 0 is never used.
        const unsigned h = *c.h_port != '\0' ? die.port(c.h_lab, c.h_port) : 0;
        EXPECT_EQ(loaded.out.str(), with_gid(c.out, h)) << c.connection;
    }
}

TEST_F(BsgiFclChecks, BidirFanOutsAgainstTheDeviceFans) {
    // The extra FCD edge from LAB_X1_Y0_N0:o0.0 to LAB_X0_Y1_N0:i0.0 is what lets the row with
    // that connection succeed.
    install_check_die();
    // A node outside the device, or one without fan-out in the file, returns true. Otherwise the
    // node's destinations and finally the node itself are the candidates; ports or blocks the
    // device lacks give a warning, and a candidate without a matching device connection gives a
    // Mistake line and makes the result false.
    const struct {
        const char* file;
        const char* node;  // "block key"
        bool result;
        const char* out;
    } cases[] = {
        {"w zz:a LAB_X0_Y0_N0:i0.0", "zz a0", true, "WARNING: zz:a = Block out of KORVANE\n"},
        {"w LAB_X0_Y0_N0:nope LAB_X0_Y0_N0:i0.0", "LAB_X0_Y0_N0 nope0", true,
         "WARNING: LAB_X0_Y0_N0:nope = out of KORVANE\n"},
        {"w LAB_X0_Y0_N0:i0.0 LAB_X0_Y1_N0:i0.0", "LAB_X0_Y1_N0 i0.00", true, ""},  // no fan-out
        // The destination fed by one of the list, the end point feeding one of it.
        {"w LAB_X1_Y0_N0:o0.0 LAB_X0_Y1_N0:i0.0", "LAB_X1_Y0_N0 o0.00", true, ""},
        // Every candidate examined, the end point itself last.
        {"w LAB_X1_Y0_N0:o0.0 zz:b LAB_X0_Y0_N0:nope LAB_X0_Y0_N0:i0.0", "LAB_X1_Y0_N0 o0.00", false,
         "WARNING: LAB_X1_Y0_N0:o0.0= in KORVANE -> zz:b = Block out of KORVNAE\n"
         "WARNING: LAB_X1_Y0_N0:o0.0 = in KORVANE -> LAB_X0_Y0_N0:nope = out of KORVANE\n"
         "Mistake: LAB_X1_Y0_N0:o0.0 -> LAB_X0_Y0_N0:i0.0 connection not in KORVANE (BIDIR)\n"
         "Mistake: LAB_X1_Y0_N0:o0.0 -> LAB_X1_Y0_N0:o0.0 connection not in KORVANE (BIDIR)\n"},
        // A bidirectional destination may pass through its fan-out; a plain one needs a fan-in.
        {"w LAB_X0_Y0_N0:d[0] LAB_X0_Y1_N0:o0.0{dir=bi}", "LAB_X0_Y0_N0 d0", false,
         "Mistake: LAB_X0_Y0_N0:d[0] -> LAB_X0_Y0_N0:d[0] connection not in KORVANE (BIDIR)\n"},
        {"w LAB_X0_Y0_N0:d[0] LAB_X0_Y1_N0:o0.0", "LAB_X0_Y0_N0 d0", false,
         "Mistake: LAB_X0_Y0_N0:d[0] -> LAB_X0_Y1_N0:o0.0 connection not in KORVANE (BIDIR)\n"
         "Mistake: LAB_X0_Y0_N0:d[0] -> LAB_X0_Y0_N0:d[0] connection not in KORVANE (BIDIR)\n"},
        {"w LAB_X0_Y1_N0:o0.0{dir=bi} LAB_X0_Y0_N0:d[0]", "LAB_X0_Y1_N0 o0.00", true, ""},
        // Repeated candidates each get their line; the in-out flag still tells copies apart.
        {"w LAB_X0_Y0_N0:d[0] LAB_X0_Y1_N0:o0.0 LAB_X0_Y1_N0:o0.0{dir=bi} LAB_X0_Y1_N0:o0.0 zz:b zz:b",
         "LAB_X0_Y0_N0 d0", false,
         "Mistake: LAB_X0_Y0_N0:d[0] -> LAB_X0_Y1_N0:o0.0 connection not in KORVANE (BIDIR)\n"
         "Mistake: LAB_X0_Y0_N0:d[0] -> LAB_X0_Y1_N0:o0.0 connection not in KORVANE (BIDIR)\n"
         "WARNING: LAB_X0_Y0_N0:d[0]= in KORVANE -> zz:b = Block out of KORVNAE\n"
         "WARNING: LAB_X0_Y0_N0:d[0]= in KORVANE -> zz:b = Block out of KORVNAE\n"
         "Mistake: LAB_X0_Y0_N0:d[0] -> LAB_X0_Y0_N0:d[0] connection not in KORVANE (BIDIR)\n"},
    };
    for (const auto& c : cases) {
        CHECK_MODEL<> loaded(c.file);
        std::istringstream words(c.node);
        std::string block, key;
        words >> block >> key;
        // The result and the text are both needed: a warning leaves the result true in the first
        // two rows, while a Mistake line goes with false.
        EXPECT_EQ(loaded.processor.check_bidir_fanout(loaded.port(block, key)), c.result) << c.file;
        EXPECT_EQ(loaded.out.str(), c.out) << c.file;
    }
}

TEST_F(BsgiFclChecks, PortFanListsAgainstTheDeviceGraph) {
    const SMALL_DIE die = install_check_die();
    // The messages contain the destination's GID, which depends on the die just built, so the
    // expected texts are put together at run time.
    const std::string d0_gid = std::to_string(die.port(0, "d[0]"));
    const std::string d1_gid = std::to_string(die.port(0, "d[1]"));
    const std::string i0_gid = std::to_string(die.port(0, "i0.0"));
    // Shared by the three rows with a repeated connection. Only one copy can be matched with the
    // device's single edge, so each of them expects exactly one such line.
    const std::string twice =
        "MISTAKE :LAB_X0_Y1_N0:o0.0 -> LAB_X0_Y0_N0:d[0](" + d0_gid + ") connection not in Korvane\n";
    // Selects what a row runs: the fan-out check, the fan-in comparison, or the check of both.
    enum OPERATION { FANOUT, FANIN, BOTH };
    const struct {
        const char* what;
        const char* file;
        const char* node;  // "block key"
        OPERATION operation;
        bool result;
        std::string out;
        const char* condition = "";
    } cases[] = {
        {"the device's FCD fan-out", "w LAB_X0_Y1_N0:o0.0 LAB_X0_Y0_N0:d[0]", "LAB_X0_Y1_N0 o0.00", FANOUT,
         true, ""},
        {"another destination", "w LAB_X0_Y1_N0:o0.0 LAB_X0_Y0_N0:d[1]", "LAB_X0_Y1_N0 o0.00", FANOUT, false,
         "Mistake: FCL FCD mismatch file missing LAB_X0_Y1_N0:o0.0 -> LAB_X0_Y0_N0:d[0] with edge type "
         "DYGR_SUBGRAPH_FCD\n"
         "MISTAKE :LAB_X0_Y1_N0:o0.0 -> LAB_X0_Y0_N0:d[1](" +
             d1_gid + ") connection not in Korvane\n"},
        // One mismatch makes the verdict false, whatever comes after it.
        {"a bidirectional driver whose own check fails",
         "w LAB_X0_Y1_N0:o0.0{dir=bi} LAB_X0_Y0_N0:d[0] LAB_X0_Y0_N0:i0.0", "LAB_X0_Y1_N0 o0.00", FANOUT,
         false, "Mistake: LAB_X0_Y1_N0:o0.0 -> LAB_X0_Y0_N0:i0.0 connection not in KORVANE (BIDIR)\n"},
        {"a confirmed feedthrough after a failed element",
         "w LAB_X0_Y0_N0:o0.0 LAB_X0_Y0_N0:i0.0 ft_tr_red_0:hioin[0]\n"
         "w ft_tr_red_0:corein[0] xx_yy_r0_c1:io_datain[0]",
         "LAB_X0_Y0_N0 o0.00", FANOUT, false,
         "MISTAKE :LAB_X0_Y0_N0:o0.0 -> LAB_X0_Y0_N0:i0.0(" + i0_gid + ") connection not in Korvane\n"},
        // An unconfirmed feedthrough element is judged also while the verdict holds.
        {"an unconfirmed feedthrough while the verdict holds",
         "w LAB_X0_Y1_N0:i0.0 ft_tr_red_0:hioin[0]\nw ft_tr_red_0:corein[0] xx_yy_r0_c1:io_datain[0]",
         "LAB_X0_Y1_N0 i0.00", FANOUT, true,
         "WARNING: Block ft_tr_red_0 Dest block not modeled in KORVANE\n"},
        {"a feedthrough port that is not crossed after a failed element",
         "w LAB_X1_Y0_N0:i0.0 LAB_X0_Y0_N0:i0.0 ft_tr_red_0:hioclkin[0]", "LAB_X1_Y0_N0 i0.00", FANOUT, false,
         "MISTAKE :LAB_X1_Y0_N0:i0.0 -> LAB_X0_Y0_N0:i0.0(" + i0_gid +
             ") connection not in Korvane\n"
             "Port ft_tr_red_0:hioclkin[0]not handled\n"
             "WARNING: Block ft_tr_red_0 Dest block not modeled in KORVANE\n"},
        // A connection the file lists twice: the first copy is the device's connection, the second is
        // checked on its own.
        {"a destination listed twice on its line", "w LAB_X0_Y1_N0:o0.0 LAB_X0_Y0_N0:d[0] LAB_X0_Y0_N0:d[0]",
         "LAB_X0_Y1_N0 o0.00", FANOUT, false, twice},
        {"a fan-out line listed twice",
         "w LAB_X0_Y1_N0:o0.0 LAB_X0_Y0_N0:d[0]\nw LAB_X0_Y1_N0:o0.0 LAB_X0_Y0_N0:d[0]", "LAB_X0_Y1_N0 o0.00",
         FANOUT, false, twice},
        {"a fan-in line listed twice",
         "w LAB_X0_Y1_N0:o0.0 LAB_X0_Y0_N0:d[0]\nw LAB_X0_Y1_N0:o0.0 LAB_X0_Y0_N0:d[0]", "LAB_X0_Y0_N0 d0",
         FANIN, false, twice},
        {"the device's fan-in", "w LAB_X0_Y1_N0:o0.0 LAB_X0_Y0_N0:d[0]", "LAB_X0_Y0_N0 d0", FANIN, true, ""},
        {"a device fan-in port missing from its block in the file", "w LAB_X0_Y1_N0:i0.0 LAB_X0_Y0_N0:d[0]",
         "LAB_X0_Y0_N0 d0", FANIN, false,
         "WARNING : Port LAB_X0_Y1_N0:o0.0[0] -> LAB_X0_Y0_N0:d[0] dest is not in FCL but in Korvane"
         "MISTAKE :LAB_X0_Y1_N0:i0.0 -> LAB_X0_Y0_N0:d[0](" +
             d0_gid + ") connection not in Korvane\n"},
        {"a device fan-in port in the file but not in the list",
         "w LAB_X0_Y1_N0:o0.0 LAB_X1_Y0_N0:d\nw LAB_X1_Y0_N0:o0.0 LAB_X0_Y0_N0:d[0]", "LAB_X0_Y0_N0 d0",
         FANIN, false,
         "Mistake: FCL file missing LAB_X0_Y1_N0:o0.0 -> LAB_X0_Y0_N0:d[0] with edge type DYGR_SUBGRAPH_FCD\n"
         "MISTAKE :LAB_X1_Y0_N0:o0.0 -> LAB_X0_Y0_N0:d[0](" +
             d0_gid + ") connection not in Korvane\n"},
        {"a bidirectional driver in the file", "w LAB_X0_Y1_N0:o0.0{dir=bi} LAB_X0_Y0_N0:d[0]",
         "LAB_X0_Y0_N0 d0", FANIN, true, ""},
        // A block the file lacks is reported as its port would be.
        {"a device fan-in block missing from the file", "w LAB_X1_Y0_N0:o0.0 LAB_X0_Y0_N0:d[0]",
         "LAB_X0_Y0_N0 d0", FANIN, false,
         "WARNING : Port LAB_X0_Y1_N0:o0.0[0] -> LAB_X0_Y0_N0:d[0] dest is not in FCL but in Korvane"
         "MISTAKE :LAB_X1_Y0_N0:o0.0 -> LAB_X0_Y0_N0:d[0](" +
             d0_gid + ") connection not in Korvane\n"},
        {"a confirmed feedthrough driver",
         "w ft_tr_red_0:hioout[0] LAB_X0_Y1_N0:o0.0\nw xx_yy_r0_c1:io_datain[0] ft_tr_red_0:coreout[0]",
         "LAB_X0_Y1_N0 o0.00", FANIN, true, ""},
        // The fan-out lines come first, also when the fan-out comparison fails.
        {"both lists", "w zz:q LAB_X0_Y1_N0:o0.0", "LAB_X0_Y1_N0 o0.00", BOTH, false,
         "Mistake: FCL file missing LAB_X0_Y1_N0:o0.0 -> LAB_X0_Y0_N0:d[0] with edge type DYGR_SUBGRAPH_FCD\n"
         "WARNING: Block zz Source block not modeled in KORVANE\n"},
        {"both lists agreeing", "w LAB_X1_Y0_N0:o0.0 LAB_X0_Y1_N0:i0.0", "LAB_X0_Y1_N0 i0.00", BOTH, true,
         ""},
    };
    for (const auto& c : cases) {
        CHECK_MODEL<> loaded(c.file);
        std::istringstream words(c.node);
        std::string block, key;
        words >> block >> key;
        const BSGI_FCL_NODE& node = loaded.port(block, key);
        BSGI_FCL_PROCESSOR& p = loaded.processor;
        // Wraps the three calls in one expression, so that the checks after it need not know which
        // operation the row selects.
        const auto run = [&] {
            switch (c.operation) {
                case FANOUT:
                    return p.check_port_fanout(node);
                case FANIN:
                    // The fan-in comparison takes the device side as an argument, so the node's
                    // GID is looked up first and the device's drivers of that GID are passed in
                    // with the file's list.
                    return p.compare_fanin(
                        loaded.fanins(node),
                        p.get_device_fanin_ports(static_cast<uint32_t>(p.get_port_re_gid(node))), node);
                case BOTH:
                    // Leaves the switch for the combined check below, so the lambda returns a
                    // value on each path.
                    break;
            }
            return p.check_port_connectivity(node);
        };
        if (*c.condition != '\0') {
            EXPECT_EQ(TK_INTERNAL_ERROR_OF(run()), c.condition) << c.what;
            continue;
        }
        EXPECT_EQ(run(), c.result) << c.what;
        EXPECT_EQ(loaded.out.str(), c.out) << c.what;
    }

    // The port checks sort the fan-out list in place: first index, then port name, then block name, all
    // descending; later checks see that order.
    CHECK_MODEL<> loaded(
        "w LAB_X0_Y1_N0:i0.0 b:y[0] a:x[2] a:y[2]\n"
        "w LAB_X0_Y0_N0:d[1] b:k[1] b:m[3] b:a[3] c:m[3] b:z[0] b:k[2] b:n[1] b:c[0] b:q[2] b:r[1]\n");
    const BSGI_FCL_NODE& node = loaded.port("LAB_X0_Y1_N0", "i0.00");
    // Blocks a and b are not in the device and bring warnings only, so the check succeeds while
    // still having to visit each element.
    EXPECT_TRUE(loaded.processor.check_port_fanout(node));
    // The file lists b:y[0], a:x[2], a:y[2]. Index 2 comes before 0 and, at equal index, y before
    // x, although block b would come first by name.
    EXPECT_EQ(texts_of(loaded.fanouts(node)), (V{"a:y[2]", "a:x[2]", "b:y[0]"}));
    // The two lines for block a come before the one for b: the elements were judged in the sorted
    // order, not in that of the file.
    EXPECT_EQ(loaded.out.str(),
              "WARNING: Block a Dest block not modeled in KORVANE\n"
              "WARNING: Block a Dest block not modeled in KORVANE\n"
              "WARNING: Block b Dest block not modeled in KORVANE\n");
    // Block b holds more port keys than its map's first buckets: neither the file's order nor a walk of
    // the hash map gives this one.
    const BSGI_FCL_NODE& d1 = loaded.port("LAB_X0_Y0_N0", "d1");
    EXPECT_TRUE(loaded.processor.check_port_connectivity(d1));
    // Guards the premise of this case: b has the nine keys k1, m3, a3, z0, k2, n1, c0, q2 and r1.
    // If the text above is shortened to eight or fewer, the case no longer shows what it is meant
    // to.
    EXPECT_GT(loaded.processor.get_block("b")->ports().size(), 8u);
    // Each sort key decides somewhere: index 3 puts the m and a ports first, c:m[3] precedes
    // b:m[3] by block name, and b:m[3] precedes b:a[3] by port name. Indexes 2, 1 and 0 follow in
    // the same way.
    EXPECT_EQ(texts_of(loaded.fanouts(d1)), (V{"c:m[3]", "b:m[3]", "b:a[3]", "b:q[2]", "b:k[2]", "b:r[1]",
                                               "b:n[1]", "b:k[1]", "b:z[0]", "b:c[0]"}));
}

}  // namespace bsgi_fcl_check_test
