// The FCL check and dump exports: their argument lists and file opening, the texts of the dumps, the
// whole-file, single-block, block-type, single-port and port-list checks over FCL files the tests write.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

#include "bsgi_bridge_fixture.h"
#include "bsgi_debug_exports_sys.h"
#include "fabric/bsgi_fcl_processor.h"
#include "testkit.h"

namespace bsgi_fcl_exports_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;
using V = std::vector<std::string>;

// What a call printed on standard output, the internal error that stopped it and the export's refusal (""
// for none).
struct RUN {
    // Text printed before an internal error is kept here too, so a test can tell how far the call
    // got before it stopped.
    std::string out;
    std::string error;
    // Filled in by run_list and run_path, because run does not see what the call returns. It stays
    // "" for an export that returns no string and for a call stopped by an internal error.
    std::string refusal;
};
// Runs the call with standard output captured. An internal error becomes a value in the result, so
// a test can compare it with the expected condition and go on.
inline RUN run(const std::function<void()>& call) {
    RUN result;
    // GoogleTest holds one capture of standard output at a time, so a call passed in here must not
    // itself use run.
    testing::internal::CaptureStdout();
    try {
        call();
    } catch (const TK_INTERNAL_ERROR& e) {
        // The condition is the text of the check that failed, such as "path != NULL". The tests
        // compare it letter by letter, spacing included.
        result.error = e.condition();
    }
    // Ending the capture after the handler, not inside the try block, gives the output back on
    // both paths and leaves standard output restored for the next run.
    result.out = testing::internal::GetCapturedStdout();
    return result;
}

// An FCL file of the text in the test's temporary folder, removed with the object.
class FCL_FILE {
  public:
    // The process id keeps test processes that run side by side from sharing a file. Within one
    // process the name alone tells files apart, so two objects alive together need different
    // names. Loops may reuse a name because each object is gone before the next is made.
    FCL_FILE(const std::string& name, const std::string& text)
        : m_path((std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".fcl"))
                     .string()) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file. An export called right after the constructor therefore reads the whole text.
        std::ofstream(m_path) << text;
    }
    ~FCL_FILE() { std::filesystem::remove(m_path); }
    // The reference is good for as long as the object lives. Tests that keep it in a variable also
    // keep the FCL_FILE in the same scope.
    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

// The export called with the words as its list.
template <class RESULT>
inline RUN run_list(RESULT (*fn)(const std::list<const char*>*), const V& words) {
    // Declared outside the lambda because run builds its own result. If the export throws, the
    // assignment does not happen and the refusal stays "".
    std::string refusal;
    RUN result = run([&] {
        // The list holds borrowed pointers into words, which outlives the call, so no text is
        // copied. A null entry cannot be made this way; tests that need one build their list by
        // hand.
        std::list<const char*> list;
        for (const std::string& word : words)
            list.push_back(word.c_str());
        // Chosen at compile time, so the same helper also takes exports whose result is not a
        // string. For those the result is dropped and only the output and the error are reported.
        if constexpr (std::is_same_v<RESULT, std::string>)
            refusal = fn(&list);
        else
            fn(&list);
    });
    result.refusal = refusal;
    return result;
}
// The counterpart of run_list for the whole-file check, which takes a bare path instead of a list
// of words.
inline RUN run_path(const std::string& path) {
    std::string refusal;
    RUN result = run([&] { refusal = bsgi_check_connectivities(path.c_str()); });
    result.refusal = refusal;
    return result;
}

// The lines of a text.
inline V lines_of(const std::string& text) {
    // A newline at the end of the text adds no empty last line, and a last line without one is
    // still returned. Empty text gives no lines, so back() and front() need a check first. A
    // carriage return stays part of its line.
    V lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
// Compares whole lines, so a text that merely occurs inside a longer line does not count as found.
inline bool has_line(const std::string& text, const std::string& line) {
    const V lines = lines_of(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The loading texts of a file of c connections over b blocks.
inline std::string loading(int connections, int blocks) {
    // A connection is one source with all its destinations, not one pair. The line "w blk:data x:a
    // y:b[2]" counts as 1 connection over the 3 blocks blk, x and y, hence loading(1, 3) in the
    // dump tests.
    return "process file_Stream successfully\nconnectivity is correct\nsize of the connectivity " +
           std::to_string(connections) + "\nend of processor\nSize of m_blocks map in processor is " +
           std::to_string(blocks) + "\n";
}

// The one-line file of the dump examples.
const char* const k_dump_file = "w blk:data x:a y:b[2]\n";

// The checks over the small die; the device-data proxy's port maps are made once, so each runs in a
// process of its own.
class BsgiFclPortsCheck : public BSGI_BRIDGE_FIXTURE {};

}  // namespace bsgi_fcl_exports_test

using bsgi_fcl_exports_test::BsgiFclPortsCheck;
using bsgi_fcl_exports_test::FCL_FILE;
using bsgi_fcl_exports_test::has_line;
using bsgi_fcl_exports_test::k_dump_file;
using bsgi_fcl_exports_test::lines_of;
using bsgi_fcl_exports_test::loading;
using bsgi_fcl_exports_test::run;
using bsgi_fcl_exports_test::RUN;
using bsgi_fcl_exports_test::run_list;
using bsgi_fcl_exports_test::run_path;
using bsgi_fcl_exports_test::V;

// Checks that the two list getters return their entries in the same order as a walk over the maps
// behind them, then checks the node ordering on hand-made nodes.
TEST(BsgiFclListings, BlocksAndPortsInTheirMapsWalkOrder) {
    std::ostringstream out;
    BSGI_FCL_PROCESSOR p(out);
    std::istringstream in("w a:x b:y c:z\nw a:x[1] d:y\nw a:x b:y\n");
    p.process_file_stream(in);
    const std::vector<BSGI_FCL_BLOCK*> blocks = p.get_all_blocks();
    ASSERT_EQ(blocks.size(), p.blocks().size());
    V names;
    // The expected names come from the map itself, so the test does not depend on which order the
    // map happens to have.
    for (const auto& [name, block] : p.blocks())
        names.push_back(name);
    for (size_t k = 0; k < blocks.size(); ++k)
        EXPECT_EQ(blocks[k]->get_name(), names[k]);
    const std::vector<const BSGI_FCL_NODE*> ports = p.get_block("a")->get_ports();
    ASSERT_EQ(ports.size(), 2u);
    size_t k = 0;
    for (const auto& [key, port] : p.get_block("a")->ports())
        EXPECT_EQ(ports[k++], p.get_block("a")->get_port(key)) << key;
    // The registered nodes are the first lines' own end points.
    V registered;
    for (const BSGI_FCL_NODE* port : ports)
        registered.push_back(port->to_display_string() + "@" + std::to_string(port->line()));
    // Sorted because this check is about which nodes are registered; their order was compared with
    // the map just above.
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(registered, (V{"a:x@1", "a:x[1]@2"}));
    // A processor that has read nothing gives an empty list.
    EXPECT_TRUE(BSGI_FCL_PROCESSOR().get_all_blocks().empty());

    // Four nodes that differ pairwise in the block, the port or the index, so that each part of
    // the ordering decides at least one place.
    const BSGI_FCL_NODE a("x", "a", {0}, -1, NORMAL, false, false),
        b("x", "b", {0}, -1, NORMAL, false, false), a1("x", "a", {1}, -1, NORMAL, false, true),
        ya("y", "a", {0}, -1, NORMAL, false, false);
    std::vector<const BSGI_FCL_NODE*> sorted = {&a, &ya, &b, &a1};
    // The expected order puts the greater index first, so x:a[1] leads. Among the nodes of index
    // 0, the name after the colon comes next, b before a, and then the name before it, y before x.
    std::sort(sorted.begin(), sorted.end(), bsgi_fcl_node_ptr_before);
    V order;
    for (const BSGI_FCL_NODE* node : sorted)
        order.push_back(node->to_string());
    EXPECT_EQ(order, (V{"x:a[1]", "x:b[0]", "y:a[0]", "x:a[0]"}));
}

// The key and the split read the same kind of text but differ on odd input. For "x[]" the key is
// "x", while the split stops with an internal error.
TEST(BsgiFclListings, PortKeysOfTheSinglePortTexts) {
    // A key is the name followed directly by the index text, and "0" stands in when there is no
    // bracket, so "x" gives "x0". The index is not read as a number: "p[03]" gives "p03", a
    // different key from the "p3" of "p[3]". Of "p[1][2]" only the first index counts.
    const struct {
        const char* text;
        const char* key;
    } keys[] = {{"x[2]", "x2"}, {"x", "x0"},  {"p[03]", "p03"},  {"x[]", "x"},
                {"p[3", "p3"},  {"[4]", "4"}, {"p[1][2]", "p1"}, {"", "0"}};
    for (const auto& k : keys)
        EXPECT_EQ(BSGI_FCL_PROCESSOR::single_port_key(k.text), k.key) << k.text;

    const BSGI_FCL_PROCESSOR p;
    // Runs of brackets act as one separator and leading ones are skipped. In "[[d[2" the name is d
    // and the index 2; in "d[]2]" the bracket right after the opening one is skipped, so the index
    // is again 2. Leading zeros stay, as in "03".
    const struct {
        const char* text;
        const char* name;
        const char* index;
    } splits[] = {{"data", "data", "0"}, {"data[3]", "data", "3"}, {"data[03]", "data", "03"},
                  {"[[d[2", "d", "2"},   {"d[2]]x", "d", "2"},     {"d[]2]", "d", "2"}};
    for (const auto& s : splits) {
        std::string name, index;
        p.split_single_port_text(s.text, name, index);
        EXPECT_EQ(name, s.name) << s.text;
        EXPECT_EQ(index, s.index) << s.text;
    }
    // Two ways to fail: no name left once the opening brackets are skipped, as in "[" or "", and a
    // bracket with nothing but closing brackets after it, as in "x[]" or "x[]]". A text with no
    // bracket at all is not a failure; its index is "0".
    const struct {
        const char* text;
        const char* condition;
    } failures[] = {{"[", "m_open_bracket_tokenizer.get_token(port_name_state, port_name)"},
                    {"", "m_open_bracket_tokenizer.get_token(port_name_state, port_name)"},
                    {"x[]", "m_close_bracket_tokenizer.get_token(bus_state, bus_index_str)"},
                    {"x[]]", "m_close_bracket_tokenizer.get_token(bus_state, bus_index_str)"}};
    for (const auto& f : failures) {
        std::string name, index;
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(p.split_single_port_text(f.text, name, index)), f.condition) << f.text;
    }
}

// Compares the complete output, so the order of the parts is fixed too: the two names, the loading
// texts, then fan-out and fan-in.
TEST(BsgiFclDumps, SinglePortFanOutsAndFanIns) {
    const FCL_FILE file("single_port", k_dump_file);
    // These two lines come before the loading texts, since this dump prints its names before it
    // reads the file.
    const std::string names = "Block name is blk\nPort name is data\n";
    // One file gives both directions: blk:data is a source with fan-out 2, while x:a and y:b[2]
    // are destinations with fan-in 1. The text b[02] finds no port because its key is b02, whereas
    // the file registered b2.
    const struct {
        V words;
        std::string out;
    } cases[] = {
        {{file.path(), "blk", "data"},
         names + loading(1, 3) +
             "No of fanout of block blk port data is 2\nx:a[0]\ny:b[2]\nNo fanin for block blk port data\n"},
        {{file.path(), "x", "a"},
         "Block name is x\nPort name is a\n" + loading(1, 3) +
             "No fanout for block x port a\nNo of fanin of block xport a is 1\nblk:data[0]\n"},
        {{file.path(), "y", "b[2]"},
         "Block name is y\nPort name is b[2]\n" + loading(1, 3) +
             "No fanout for block y port b\nNo of fanin of block yport b is 1\nblk:data[0]\n"},
        {{file.path(), "zz", "data"},
         "Block name is zz\nPort name is data\n" + loading(1, 3) + "No such block in fcl file\n"},
        {{file.path(), "y", "b[02]"},
         "Block name is y\nPort name is b[02]\n" + loading(1, 3) + "No such port on block\n"},
        {{file.path(), "blk", "nothing"},
         "Block name is blk\nPort name is nothing\n" + loading(1, 3) + "No such port on block\n"},
    };
    for (const auto& c : cases) {
        const RUN r = run_list(bsgi_dump_single_port_connectivity, c.words);
        EXPECT_EQ(r.error, "") << c.words[1];
        EXPECT_EQ(r.out, c.out) << c.words[1];
        // Only an unknown block is refused. An unknown port is reported in the output alone and
        // the refusal stays empty.
        EXPECT_EQ(r.refusal, c.words[1] == "zz" ? file.path() + ": no block zz in the file" : "");
    }
    // A fan-in whose first index is -1 is written without brackets.
    const FCL_FILE negative("single_port_negative", "w s:q[-1] blk:data\n");
    // Here blk:data is the destination, so the line to look for is in the fan-in part of the dump.
    const RUN r = run_list(bsgi_dump_single_port_connectivity, {negative.path(), "blk", "data"});
    EXPECT_TRUE(has_line(r.out, "No of fanin of block blkport data is 1")) << r.out;
    EXPECT_TRUE(has_line(r.out, "s:q")) << r.out;
}

// In this dump the end points follow each other without line ends, so "x:a[0]y:b[2]" and the
// fan-in text share one line. The full comparison pins that format.
TEST(BsgiFclDumps, BlockConnectivitiesRunTogether) {
    const FCL_FILE file("block_dump", k_dump_file);
    RUN r = run_list(bsgi_dump_connectivities_on_single_block, {file.path(), "blk"});
    EXPECT_EQ(r.error, "");
    // The block name comes after the loading texts here, unlike in the single-port dump. The port
    // is written with its index, data[0], although the file gives none.
    EXPECT_EQ(r.out, loading(1, 3) +
                         "Block name is blk\nNo of fanout of block blk port data[0] is 2\n"
                         "x:a[0]y:b[2]No fanin for block blk port data[0]\n");
    r = run_list(bsgi_dump_connectivities_on_single_block, {file.path(), "y"});
    EXPECT_EQ(r.out,
              loading(1, 3) +
                  "Block name is y\nNo fanout for block y port b[2]\nNo of fanin of block y port b[2] is "
                  "1\nblk:data[0]");
    // The name and the message are still printed for an unknown block, and the refusal is returned
    // in addition to them.
    r = run_list(bsgi_dump_connectivities_on_single_block, {file.path(), "zz"});
    EXPECT_EQ(r.out, loading(1, 3) + "Block name is zz\nNo such block zz in fcl file\n");
    EXPECT_EQ(r.refusal, file.path() + ": no block zz in the file");
}

// Covers the attributes a port can show: an index, a tie-off value with its type, the
// bidirectional flag and the type PIN.
TEST(BsgiFclDumps, PortsOfABlockWithTheirAttributes) {
    // Three lines over the blocks blk, x, y and PIN, hence loading(3, 4); the tieoff line counts
    // as a connection like the others. Block y gets one port from each line: b, t and io.
    const FCL_FILE file("ports_dump",
                        std::string(k_dump_file) + "tieoff 7 y:t[4] x:c\nw y:io{dir=bi} PIN:p\n");
    RUN r = run_list(bsgi_dump_fcl_ports_on_single_block, {file.path(), "y"});
    EXPECT_EQ(r.error, "");
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix. The message shows the whole output if it fails.
    ASSERT_EQ(r.out.rfind("inside fcl ports dumper\n" + loading(3, 4) + "block name is y\n", 0), 0u) << r.out;
    const V lines = lines_of(r.out);
    EXPECT_TRUE(has_line(r.out, "size of ports on this block is 3"));
    EXPECT_TRUE(has_line(r.out, "On block y, there are following FCL ports"));
    // Each line is looked for on its own, so the order of the ports is left open. The tie-off
    // value 7 shows up only on t, the port named on the tieoff line; the others show -1.
    for (const char* line : {"port name b, bus index is 2, tie_off is -1,port type is NORMAL, is INOUT: 0",
                             "port name t, bus index is 4, tie_off is 7,port type is TIEOFF, is INOUT: 0",
                             "port name io, bus index is 0, tie_off is -1,port type is NORMAL, is INOUT: 1"})
        EXPECT_TRUE(has_line(r.out, line)) << line;
    // One opening line, five loading lines, the block name, the size, the heading and three ports
    // make 12. The count shows that nothing else was printed, which the single searches cannot.
    EXPECT_EQ(lines.size(), 12u);
    // The port p stands on the same line as y:io yet has the type PIN, while io is NORMAL. The
    // type therefore belongs to the end point, not to the line.
    r = run_list(bsgi_dump_fcl_ports_on_single_block, {file.path(), "PIN"});
    EXPECT_TRUE(has_line(r.out, "port name p, bus index is 0, tie_off is -1,port type is PIN, is INOUT: 0"))
        << r.out;

    // The example's block y alone; more words are not read.
    const FCL_FILE example("ports_dump_example", k_dump_file);
    r = run_list(bsgi_dump_fcl_ports_on_single_block, {example.path(), "y", "ignored"});
    EXPECT_EQ(r.out, "inside fcl ports dumper\n" + loading(1, 3) +
                         "block name is y\nsize of ports on this block is 1\n"
                         "On block y, there are following FCL ports\n"
                         "port name b, bus index is 2, tie_off is -1,port type is NORMAL, is INOUT: 0\n");
    r = run_list(bsgi_dump_fcl_ports_on_single_block, {example.path(), "zz"});
    // The output ends after the block name, so neither a size nor a heading is printed for an
    // unknown block.
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.refusal, example.path() + ": no block zz in the file");
    EXPECT_EQ(r.out, "inside fcl ports dumper\n" + loading(1, 3) + "block name is zz\n");
}

// Separates two kinds of bad call. A wrong count, a null or an unsplittable port text is an
// internal error; a file that cannot be read comes back as a refusal with no error.
TEST(BsgiFclExportArguments, ListsPathsAndFilesAreCheckedBeforeUse) {
    const FCL_FILE file("arguments", k_dump_file);
    const std::string& f = file.path();
    // A path next to a file that does exist, so only the file itself is absent and not its folder.
    const std::string missing = f + ".missing";
    using EXPORT = std::string (*)(const std::list<const char*>*);
    // Counts on either side of the allowed one are tried: the block dump takes exactly two words,
    // the single-port dump exactly three, and the ports exports two or more.
    const struct {
        const char* what;
        EXPORT fn;
        V words;
        std::string condition;
    } cases[] = {
        {"block dump, three",
         bsgi_dump_connectivities_on_single_block,
         {f, "blk", "x"},
         "value_list->size() ==2"},
        {"block dump, one", bsgi_dump_connectivities_on_single_block, {f}, "value_list->size() ==2"},
        {"port dump, two", bsgi_dump_single_port_connectivity, {f, "blk"}, "value_list->size() == 3"},
        {"port dump, four",
         bsgi_dump_single_port_connectivity,
         {f, "blk", "data", "x"},
         "value_list->size() == 3"},
        {"port dump, \"[\"",
         bsgi_dump_single_port_connectivity,
         {f, "blk", "["},
         "m_open_bracket_tokenizer.get_token(port_name_state, port_name)"},
        {"port dump, \"x[]\"",
         bsgi_dump_single_port_connectivity,
         {f, "blk", "x[]"},
         "m_close_bracket_tokenizer.get_token(bus_state, bus_index_str)"},
        {"ports dump, one", bsgi_dump_fcl_ports_on_single_block, {f}, "value_list->size() >= 2"},
        {"ports dump, none", bsgi_dump_fcl_ports_on_single_block, {}, "value_list->size() >= 2"},
        {"ports check, one", bsgi_check_ports_on_single_block, {f}, "value_list->size() >= 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run_list(c.fn, c.words).error, c.condition) << c.what;
    // A file that cannot be read is the user's: refused with the reason, no internal error.
    for (const auto& [fn, words] :
         std::vector<std::pair<EXPORT, V>>{{bsgi_dump_connectivities_on_single_block, {missing, "blk"}},
                                           {bsgi_dump_single_port_connectivity, {missing, "blk", "data"}},
                                           {bsgi_dump_fcl_ports_on_single_block, {missing, "blk"}},
                                           {bsgi_check_ports_on_single_block, {missing, "blk"}}}) {
        // The refusal is the path, a colon and the reason, with the same wording for all four
        // exports.
        const RUN r = run_list(fn, words);
        EXPECT_EQ(r.error, "") << words.size();
        EXPECT_EQ(r.refusal, missing + ": cannot read it: it does not exist") << words.size();
    }

    // Null lists and entries.
    for (EXPORT fn : {bsgi_dump_connectivities_on_single_block, bsgi_dump_single_port_connectivity,
                      bsgi_dump_fcl_ports_on_single_block, bsgi_check_ports_on_single_block}) {
        EXPECT_EQ(run([fn] { fn(nullptr); }).error, "value_list != NULL");
        // Three entries, the count the single-port dump demands. With any other count the size
        // check would stop the call before the null entry is looked at.
        const std::list<const char*> with_null = {f.c_str(), nullptr, "data"};
        // The same for the other three exports, which accept two entries.
        const std::list<const char*> two_with_null = {f.c_str(), nullptr};
        const RUN r =
            run([&] { fn(fn == bsgi_dump_single_port_connectivity ? &with_null : &two_with_null); });
        EXPECT_EQ(r.error, "value_list entry != NULL");
        // Empty output shows that the entries are checked before any name is printed.
        EXPECT_EQ(r.out, "");
    }
    // The port dump's count is checked before anything is written; the names before the port text's split.
    RUN r = run_list(bsgi_dump_single_port_connectivity, {f, "blk"});
    EXPECT_EQ(r.out, "");
    // Both the file and the port text are bad. The error is the split's and there is no refusal
    // for the file, so the text is split before the file is opened.
    r = run_list(bsgi_dump_single_port_connectivity, {missing, "blk", "["});
    EXPECT_EQ(r.error, "m_open_bracket_tokenizer.get_token(port_name_state, port_name)");
    EXPECT_EQ(r.out, "Block name is blk\nPort name is [\n");
}

// Compares the findings in their order, since the check lists them in the walk order of the ports
// and not sorted by name.
TEST_F(BsgiFclPortsCheck, FclPortListsAgainstTheDevicesPortLists) {
    // The device model has to be in place before the checks below, which look up each block's
    // device ports.
    install_small_die();
    // LAB_X1_Y0_N0's device ports: o0.0[0], i0.0[0], d[0] in the port order.
    const struct {
        const char* what;
        // A port written without an index equals index 0, so "d" and "d[0]" both match the
        // device's d[0]. An extra port is printed as the file writes it, a missing one with its
        // index.
        std::string text;
        std::string block;
        // "size equal" compares only the counts. In the second case both sides have three ports,
        // yet io is extra and i0.0[0] is missing, so equal sizes do not mean a match.
        V findings;  // after "block name is", up to the verdict
        bool match;
    } cases[] = {
        {"the same ports",
         "w LAB_X1_Y0_N0:o0.0 LAB_X1_Y0_N0:i0.0 LAB_X1_Y0_N0:d[0]\n",
         "LAB_X1_Y0_N0",
         {"size equal"},
         true},
        {"one extra, one missing",
         "w LAB_X1_Y0_N0:o0.0 LAB_X1_Y0_N0:io LAB_X1_Y0_N0:d\n",
         "LAB_X1_Y0_N0",
         {"size equal", "FCL file has extra port LAB_X1_Y0_N0:io",
          "FCL file missing port LAB_X1_Y0_N0:i0.0[0]"},
         false},
        {"more FCL ports",
         "w LAB_X1_Y0_N0:o0.0 LAB_X1_Y0_N0:i0.0 LAB_X1_Y0_N0:d x:y\nw LAB_X1_Y0_N0:c[0] LAB_X1_Y0_N0:b\n",
         "LAB_X1_Y0_N0",
         {"size not matching", "FCL file has extra port LAB_X1_Y0_N0:c[0]",
          "FCL file has extra port LAB_X1_Y0_N0:b"},
         false},
        {"a greater index first",
         "w LAB_X1_Y0_N0:x[1] LAB_X1_Y0_N0:d\n",
         "LAB_X1_Y0_N0",
         {"size not matching", "FCL file has extra port LAB_X1_Y0_N0:x[1]",
          "FCL file missing port LAB_X1_Y0_N0:o0.0[0]", "FCL file missing port LAB_X1_Y0_N0:i0.0[0]"},
         false},
        {"not modelled",
         "w LAB_X9_Y9_N0:a x:y\n",
         "LAB_X9_Y9_N0",
         {"No such block LAB_X9_Y9_N0 in Korvane"},
         false},
        {"not in the file", "w a:b x:y\n", "LAB_X1_Y0_N0", {"No such block in fcl file"}, false},
        // LAB_X0_Y0_N0 lists the IHC port nowire, which has no routing element: not a device port.
        {"an IHC port without routing element",
         "w LAB_X0_Y0_N0:o0.0 LAB_X0_Y0_N0:i0.0 LAB_X0_Y0_N0:nowire\n",
         "LAB_X0_Y0_N0",
         {"size not matching", "FCL file missing port LAB_X0_Y0_N0:d[1]",
          "FCL file missing port LAB_X0_Y0_N0:x[0]", "FCL file has extra port LAB_X0_Y0_N0:nowire",
          "FCL file missing port LAB_X0_Y0_N0:io[0]", "FCL file missing port LAB_X0_Y0_N0:d[0]"},
         false},
    };
    for (const auto& c : cases) {
        const FCL_FILE file("ports_check", c.text);
        const RUN r = run_list(bsgi_check_ports_on_single_block, {file.path(), c.block});
        EXPECT_EQ(r.error, "") << c.what;
        // Not const, because the findings are cut out of it by iterator.
        V lines = lines_of(r.out);
        ASSERT_GE(lines.size(), 2u) << c.what;
        EXPECT_EQ(lines.front(), "Block name is " + c.block) << c.what;
        // The export prints the name twice: with a capital B before the file is read, and in small
        // letters after it. Searching for the second one skips the loading texts.
        const auto from = std::find(lines.begin(), lines.end(), "block name is " + c.block);
        ASSERT_NE(from, lines.end()) << c.what;
        V findings(from + 1, lines.end());
        // A match adds one verdict line at the end. It is checked and taken off, so the rest can
        // be compared with the table. In the other cases it stays in, so an unexpected verdict
        // makes the comparison fail.
        if (c.match) {
            ASSERT_FALSE(findings.empty());
            EXPECT_EQ(findings.back(), "FCL and FCD data match for Block " + c.block) << c.what;
            findings.pop_back();
        }
        EXPECT_EQ(findings, c.findings) << c.what;
    }
    // The type comes from the device and not from a file: these processors have read none, and the
    // block the die does not have gives "unknown".
    EXPECT_EQ(BSGI_FCL_PROCESSOR().get_block_type_text("LAB_X1_Y0_N0"), "la_lab");
    EXPECT_EQ(BSGI_FCL_PROCESSOR().get_block_type_text("LAB_X0_Y0_N0"), "la_lab");
    EXPECT_EQ(BSGI_FCL_PROCESSOR().get_block_type_text("LAB_X9_Y9_N0"), "unknown");
}

namespace bsgi_fcl_exports_test {

// These three add nothing to the fixture. They give the TEST_F cases below their own suite names.
class BsgiFclWholeFileCheck : public BSGI_BRIDGE_FIXTURE {};
class BsgiFclHioCheck : public BSGI_BRIDGE_FIXTURE {};
class BsgiFclBlockChecks : public BSGI_BRIDGE_FIXTURE {};

// The lines after the loading texts.
inline V after_loading(const std::string& out) {
    V lines = lines_of(out);
    // The size of the block map is the last loading line, so what follows it is the check's own
    // output. Without that line all lines are returned, so a load that stopped early shows up in a
    // comparison and is not taken for an empty report.
    const auto end = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("Size of m_blocks map", 0) == 0;
    });
    return end == lines.end() ? lines : V(end + 1, lines.end());
}

}  // namespace bsgi_fcl_exports_test

using bsgi_fcl_exports_test::after_loading;
using bsgi_fcl_exports_test::BsgiFclBlockChecks;
using bsgi_fcl_exports_test::BsgiFclHioCheck;
using bsgi_fcl_exports_test::BsgiFclWholeFileCheck;

// A file without end points, a file that is not there and a null path end in three different ways:
// a refusal after the first loading line, a refusal with no output, and an internal error.
TEST(BsgiFclWholeFile, CommentsOnlyMissingFilesAndNullPaths) {
    const FCL_FILE comments("comments_only", "# one\n# two\n");
    RUN r = run_path(comments.path());
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.refusal, comments.path() + ": no end point in the file");
    // Reading the stream succeeds, so its line is printed. The refusal comes before any of the
    // later loading lines.
    EXPECT_EQ(r.out, "process file_Stream successfully\n");
    const std::string missing = comments.path() + ".missing";
    r = run_path(missing);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.refusal, missing + ": cannot read it: it does not exist");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(run([] { bsgi_check_connectivities(nullptr); }).error, "path != NULL");
}

// Each line of the file holds something the device lacks, except the third, whose ports agree with
// the device and must print nothing.
TEST_F(BsgiFclWholeFileCheck, BlocksPortsAndConnectionsTheDeviceLacks) {
    install_small_die();
    const FCL_FILE file("whole_file",
                        "# the small die's LABs\n"
                        "w zz_unknown_r1_c1:q LAB_X0_Y0_N0:nothing\n"
                        "w LAB_X0_Y0_N0:missing LAB_X0_Y0_N0:x LAB_X9_Y9_N0:z\n"
                        "w LAB_X0_Y1_N0:o0.0 LAB_X0_Y0_N0:d[0]\n"
                        "w iort_hio_x3:p LAB_X1_Y0_N0:o0.0\n");
    const RUN r = run([&] { bsgi_check_connectivities(file.path().c_str()); });
    EXPECT_EQ(r.error, "");
    // Four connections over six blocks: the comment line counts for neither, and LAB_X0_Y0_N0 is
    // counted once although three lines name it.
    ASSERT_EQ(r.out.rfind(loading(4, 6), 0), 0u) << r.out;
    V lines = after_loading(r.out);
    // The missing source's warning, then its connections in file order.
    const auto missing =
        std::find(lines.begin(), lines.end(),
                  "WARNING: Port LAB_X0_Y0_N0:missing[0] not in Korvane and the number of fanout is 2");
    ASSERT_NE(missing, lines.end()) << r.out;
    // The lines at offsets 1 and 2 are read next, so at least three must remain from the warning
    // onwards. The assertion ends the test before an access past the end.
    ASSERT_GE(lines.end() - missing, 3);
    EXPECT_EQ(missing[1],
              "MISTAKE: Ports LAB_X0_Y0_N0:missing -> LAB_X0_Y0_N0:x Src port missing from KORVANE, dest in "
              "Korvane, but is unconnected");
    EXPECT_EQ(missing[2], "WARNING: Block LAB_X9_Y9_N0 Dest block not modeled in KORVANE");
    // Sorted only after the order around the missing source was checked, as sorting moves the
    // lines that the iterator points at. From here on only the set of lines and their number
    // matter, not the order in which blocks are walked.
    std::sort(lines.begin(), lines.end());
    // Known ports that agree with the device print nothing; an unmodelled block one line, also when the
    // hio check would decode its name, which only a block named "...rt_hio..." gets.
    V expected = {
        "WARNING: Block zz_unknown_r1_c1{unknown} is not in KORVANE and the number of ports on it is 1",
        "WARNING: Port LAB_X0_Y0_N0:nothing[0] not in Korvane and the number of fanout is 0",
        "WARNING: Port LAB_X0_Y0_N0:missing[0] not in Korvane and the number of fanout is 2",
        "MISTAKE: Ports LAB_X0_Y0_N0:missing -> LAB_X0_Y0_N0:x Src port missing from KORVANE, dest in "
        "Korvane, but is "
        "unconnected",
        "WARNING: Block LAB_X9_Y9_N0 Dest block not modeled in KORVANE",
        "WARNING: Block LAB_X9_Y9_N0{unknown} is not in KORVANE and the number of ports on it is 1",
        "WARNING: Port iort_hio_x3:p is not in Korvane",
    };
    // Sorted the same way as the output, so the table above can be written in the order that is
    // easiest to read.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected) << r.out;
}

// The walk over a file of known ports prints, port by port, what check_port_fanout prints for the port:
// one fan-out that agrees with the device's and others that differ in a copy, an extra or a wrong
// destination, a bidirectional end, or a list where the device has an edge.
TEST_F(BsgiFclWholeFileCheck, KnownPortsReportAsTheirFanoutCheck) {
    // Must come before the loop, as both the export and the direct calls of check_port_fanout
    // consult the device.
    install_small_die();
    // The first entry is the one that agrees with the device and is used again at the end. The
    // others change one thing each, so a difference points at a single rule.
    const char* const cases[] = {
        "w LAB_X0_Y1_N0:o0.0 LAB_X0_Y0_N0:d[0]\n",
        "w LAB_X0_Y1_N0:o0.0 LAB_X0_Y0_N0:d[0] LAB_X0_Y0_N0:d[0]\n",
        "w LAB_X0_Y1_N0:o0.0 LAB_X0_Y0_N0:d[0] LAB_X0_Y0_N0:i0.0\n",
        "w LAB_X0_Y1_N0:o0.0 LAB_X0_Y0_N0:d[1]\n",
        "w LAB_X0_Y1_N0:o0.0 LAB_X0_Y0_N0:d[0]{dir=bi}\n",
        "w LAB_X0_Y1_N0:o0.0{dir=bi} LAB_X0_Y0_N0:d[0]\n",
        "w LAB_X0_Y0_N0:i0.0 LAB_X0_Y1_N0:o0.0\n",
    };
    for (const char* text : cases) {
        const FCL_FILE file("known_ports", text);
        const RUN r = run([&] { bsgi_check_connectivities(file.path().c_str()); });
        EXPECT_EQ(r.error, "") << text;
        std::ostringstream out;
        // A second processor reads the same text and writes into a string, which gives the
        // expected lines without writing them out by hand.
        BSGI_FCL_PROCESSOR model(out);
        std::istringstream in(text);
        model.process_file_stream(in);
        // Drops the loading texts, so that only what check_port_fanout prints is left to compare
        // with the export's lines after loading.
        out.str("");
        // Blocks and then ports in the getters' order, which the export must follow too because
        // the lines are compared unsorted.
        for (const BSGI_FCL_BLOCK* block : model.get_all_blocks())
            for (const BSGI_FCL_NODE* node : block->get_ports())
                model.check_port_fanout(*node);
        EXPECT_EQ(after_loading(r.out), lines_of(out.str())) << text;
    }
    // The agreeing file prints nothing after loading.
    const FCL_FILE agrees("agrees", cases[0]);
    // The loop would also pass if both sides printed the same needless line. This shows that
    // agreement is silent.
    EXPECT_EQ(after_loading(run([&] { bsgi_check_connectivities(agrees.path().c_str()); }).out), V{});
}

// Follows a feedthrough port through the file to the port at its far end and compares that with
// the end the device gives. One port agrees, two differ, and one is unknown to the device.
TEST_F(BsgiFclHioCheck, FeedthroughPortsAgainstTheirDeviceTraces) {
    unsigned core0 = 0, core1 = 0, io = 0;
    // The hook adds wires to the die while it is built, so it has to be set before
    // install_small_die is called.
    m_small_die_extra = [&](DYGR_DIE_BUILDER& b, SMALL_DIE& die) {
        core0 = b.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(281), 2, 1);
        core1 = b.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(281), 2, 1);
        io = b.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(270), 2, 1);
        // Both core elements lead to o0.0 of block 0, which the expected lines name LAB_X0_Y0_N0.
        // The file agrees with that for only one of them.
        b.add_fanout(core0, die.port(0, "o0.0"), DYGR_SUBGRAPH_CRF);
        b.add_fanout(core1, die.port(0, "o0.0"), DYGR_SUBGRAPH_CRF);
        // The opposite direction: i0.0 of block 2, LAB_X1_Y0_N0 in the expected line, drives the
        // io element.
        b.add_fanout(die.port(2, "i0.0"), io, DYGR_SUBGRAPH_CRF);
    };
    install_small_die();
    // Index 0 at corein pairs with index 0 at hioin, so hcoreoutdata ends at LAB_X0_Y1_N0:o0.0,
    // while the device says LAB_X0_Y0_N0:o0.0. Index 1 ends at LAB_X0_Y0_N0:o0.0 as in the device.
    // For io_datain the path runs back through coreout[0] and hioout[0] to LAB_X0_Y1_N0:i0.0,
    // where the device has LAB_X1_Y0_N0:i0.0.
    const FCL_FILE file("hio",
                        "w iort_hio_r1_c2:hcoreoutdata x_tr_red_0:corein[0]\n"
                        "w LAB_X0_Y1_N0:o0.0 x_tr_red_0:hioin[0]\n"
                        "w iort_hio_r1_c2:hcoreoutdata[1] x_tr_red_0:corein[1]\n"
                        "w LAB_X0_Y0_N0:o0.0 x_tr_red_0:hioin[1]\n"
                        "w x_tr_red_0:corein[1] core_x_r0_c0:q\n"
                        "w x_tr_red_0:coreout[0] iort_hio_r1_c2:io_datain\n"
                        "w x_tr_red_0:hioout[0] LAB_X0_Y1_N0:i0.0\n"
                        "w iort_hio_r1_c2:other LAB_X0_Y1_N0:i0.0\n");
    RUN r = run([&] { bsgi_check_connectivities(file.path().c_str()); });
    EXPECT_EQ(r.error, "");
    V lines = after_loading(r.out);
    // Only the presence of these lines is required; other lines and the order are left open.
    for (const char* line : {
             "iort_hio_r1_c2:hcoreoutdata -> LAB_X0_Y1_N0:o0.0[0] in FCL but -> LAB_X0_Y0_N0:o0.0[0]in "
             "Korvane",
             "LAB_X0_Y1_N0:i0.0[0] in FCL but LAB_X1_Y0_N0:i0.0[0] in Korvane  -> iort_hio_r1_c2:io_datain",
             "WARNING: Port iort_hio_r1_c2:other is not in Korvane",
         })
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << r.out;
    // The port whose trace is the file's end prints nothing.
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("hcoreoutdata[1]"), std::string::npos) << line;

    // An output without FCL fan-out, an input without fan-in, names cut short of their row or column: each
    // refused with the end point's line.
    const struct {
        const char* text;
        const char* reason;
    } failures[] = {
        {"w LAB_X0_Y1_N0:o0.0 iort_hio_r1_c2:hcoreoutdata\n",
         ", line 1: feedthrough port iort_hio_r1_c2:hcoreoutdata drives no end point in the file"},
        {"# io\nw iort_hio_r1_c2:io_datain LAB_X0_Y1_N0:i0.0\n",
         ", line 2: feedthrough port iort_hio_r1_c2:io_datain is driven by no end point in the file"},
        {"w LAB_X0_Y1_N0:o0.0 LAB_X0_Y0_N0:d[0]\nw rt_hio:hio_clkout LAB_X0_Y1_N0:i0.0\n",
         ", line 2: block name rt_hio has no row (<a>_<b>_r<row>_c<column>)"},
        {"w x:a rt_hio_r_c:hio_clkout\n",
         ", line 1: block name rt_hio_r_c has no row number (<a>_<b>_r<row>_c<column>)"},
    };
    for (const auto& f : failures) {
        const FCL_FILE failing("hio_failing", f.text);
        // Each text is a refusal and not an internal error, because the file's content is at fault
        // and not the call.
        const RUN failed = run_path(failing.path());
        EXPECT_EQ(failed.error, "") << f.text;
        EXPECT_EQ(failed.refusal, failing.path() + f.reason) << f.text;
    }
}

// Takes one file through the three levels of check: a port, a block and a list of blocks. A single
// differing block is enough to turn the verdict of the whole list.
TEST_F(BsgiFclBlockChecks, SinglePortSingleBlockAndBlockTypeVerdicts) {
    install_small_die();
    // The first line agrees with the device. LAB_X0_Y0_N0 has the ports missing and p[3], which
    // the device lacks, so it is the one block that fails. Block zz is not modelled and serves as
    // a destination only.
    const FCL_FILE file("block_checks",
                        "w LAB_X0_Y1_N0:o0.0 LAB_X0_Y0_N0:d[0]\n"
                        "w LAB_X0_Y0_N0:missing LAB_X0_Y0_N0:x\n"
                        "w LAB_X1_Y0_N0:o0.0 zz:q\n"
                        "w LAB_X0_Y0_N0:p[3] zz:q\n");
    const std::string& f = file.path();
    const std::string load = loading(4, 4);

    // One port: the key of the port text as written, the verdict naming the text.
    const struct {
        // The text is turned into a key before the search: "o0.0" and "o0.0[0]" both give o0.00
        // and find the same port. The file's p[3] is registered as p3, so neither "p[03]" with p03
        // nor "p" with p0 finds it.
        const char* block;
        const char* port;
        std::string last;
    } ports[] = {
        {"LAB_X0_Y1_N0", "o0.0", "Port connectivity for LAB_X0_Y1_N0:o0.0 in fcl and fcd is same"},
        {"LAB_X0_Y1_N0", "o0.0[0]", "Port connectivity for LAB_X0_Y1_N0:o0.0[0] in fcl and fcd is same"},
        // A port the device lacks: its warning, its connection judged, and never "same".
        {"LAB_X0_Y0_N0", "p[3]", "Port connectivity for LAB_X0_Y0_N0:p[3] in fcl and fcd is different"},
        {"LAB_X0_Y0_N0", "p[03]", "Port LAB_X0_Y0_N0:p[03] not in FCL"},
        {"LAB_X0_Y0_N0", "p", "Port LAB_X0_Y0_N0:p not in FCL"},
    };
    for (const auto& p : ports) {
        const RUN r = run_list(bsgi_check_single_port_connectivity, {f, p.block, p.port});
        EXPECT_EQ(r.error, "") << p.port;
        // A port that is not in the file is a finding in the output, not a refusal; only an
        // unknown block is refused.
        EXPECT_EQ(r.refusal, "") << p.port;
        EXPECT_EQ(r.out.rfind(
                      std::string("Block name is ") + p.block + "\nPort name is " + p.port + "\n" + load, 0),
                  0u)
            << r.out;
        // back() on an empty vector is undefined, so the test stops here if nothing was printed.
        ASSERT_FALSE(lines_of(r.out).empty());
        EXPECT_EQ(lines_of(r.out).back(), p.last) << r.out;
    }
    RUN r = run_list(bsgi_check_single_port_connectivity, {f, "LAB_X0_Y0_N0", "p[3]"});
    EXPECT_EQ(after_loading(r.out),
              (V{"WARNING: Port LAB_X0_Y0_N0:p[3] not in Korvane and the number of fanout is 1",
                 "WARNING: Block zz Dest block not modeled in KORVANE",
                 "Port connectivity for LAB_X0_Y0_N0:p[3] in fcl and fcd is different"}));
    r = run_list(bsgi_check_single_port_connectivity, {f, "QQ", "p"});
    EXPECT_EQ(lines_of(r.out).back(), "Block QQ is not in FCL");
    EXPECT_EQ(r.refusal, f + ": no block QQ in the file");
    // One word too few and one too many. The empty output shows that the count is checked before
    // the names are printed.
    for (const V& words : {V{f, "LAB_X0_Y1_N0"}, V{f, "LAB_X0_Y1_N0", "o0.0", "x"}}) {
        const RUN r = run_list(bsgi_check_single_port_connectivity, words);
        EXPECT_EQ(r.error, "value_list->size() == 3");
        EXPECT_EQ(r.out, "");
    }

    // One block: the verdicts of the three blocks; the name is printed before the file is loaded.
    const struct {
        // LAB_X1_Y0_N0 counts as identical although its only connection leads to the unmodelled
        // block zz, so such a destination alone does not make a block differ.
        const char* block;
        const char* verdict;
    } blocks[] = {{"LAB_X0_Y1_N0", "FCL and FCD are identical"},
                  {"LAB_X0_Y0_N0", "FCL and FCD are not match to each other"},
                  {"LAB_X1_Y0_N0", "FCL and FCD are identical"}};
    for (const auto& b : blocks) {
        const RUN r = run_list(bsgi_check_single_block_connectivity, {f, b.block});
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.out.rfind(std::string("Block name is ") + b.block + "\n" + load, 0), 0u) << r.out;
        EXPECT_EQ(lines_of(r.out).back(), b.verdict) << r.out;
    }
    r = run_list(bsgi_check_single_block_connectivity, {f, "QQ"});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.refusal, f + ": no block QQ in the file");

    // Block types: every name checked after a failure, one verdict.
    r = run_list(bsgi_check_block_type_connectivity, {f, "LAB_X0_Y1_N0", "LAB_X0_Y0_N0", "LAB_X1_Y0_N0"});
    EXPECT_EQ(r.error, "");
    // The marker "Block uid is " is 13 characters long, so the rest of the line is the block name.
    // All three names must appear although the second block fails, which shows that the check does
    // not stop there.
    V names;
    for (const std::string& line : lines_of(r.out))
        if (line.rfind("Block uid is ", 0) == 0)
            names.push_back(line.substr(13));
    EXPECT_EQ(names, (V{"LAB_X0_Y1_N0", "LAB_X0_Y0_N0", "LAB_X1_Y0_N0"}));
    EXPECT_EQ(lines_of(r.out).back(), "FCL and FCD does not match");
    // The two blocks that are identical on their own, in another order than in the file, give the
    // positive verdict.
    r = run_list(bsgi_check_block_type_connectivity, {f, "LAB_X1_Y0_N0", "LAB_X0_Y1_N0"});
    EXPECT_EQ(lines_of(r.out).back(), "FCL and FCD are match");
    // With no block names there is nothing to differ, so the verdict is a match. One word, the
    // path, is the least the list may hold.
    r = run_list(bsgi_check_block_type_connectivity, {f});
    EXPECT_EQ(r.out, load + "FCL and FCD are match\n");
    // A name the file lacks is refused before any block is checked.
    r = run_list(bsgi_check_block_type_connectivity, {f, "LAB_X1_Y0_N0", "QQ"});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.refusal, f + ": no block QQ in the file");
    EXPECT_EQ(r.out, load);

    // The short lists and the device-graph dump.
    EXPECT_EQ(run_list(bsgi_check_single_block_connectivity, {f}).error, "value_list->size() >= 2");
    EXPECT_EQ(run_list(bsgi_check_block_type_connectivity, {}).error, "value_list->size() >= 1");
    EXPECT_EQ(run([] { bsgi_check_block_type_connectivity(nullptr); }).error, "value_list != NULL");
    EXPECT_EQ(run([] { bsgi_check_single_port_connectivity(nullptr); }).error, "value_list != NULL");
    // This dump takes a block and a port and no file, so two words are the full list.
    EXPECT_EQ(run_list(bsgi_dump_dygr_fcd_port_connectivity, {"LAB_X0_Y0_N0"}).error,
              "value_list->size() == 2");
    r = run_list(bsgi_dump_dygr_fcd_port_connectivity, {"zz", "a"});
    // The block name and "is" run together in the printed text, and the comparison keeps it so.
    EXPECT_EQ(r.out, "block name is zz\nport name is a\nBlock zzis not in KORVANE\n");
    r = run_list(bsgi_dump_dygr_fcd_port_connectivity, {"LAB_X0_Y0_N0", "d[1]"});
    EXPECT_EQ(r.error, "");
    // Only the start of the dump is compared; what follows the marker is left open.
    ASSERT_EQ(r.out.rfind("block name is LAB_X0_Y0_N0\nport name is d[1]\nDYGR_DUMP: ", 0), 0u) << r.out;
    // A block the device has with a port it lacks is reported in the dump's own output.
    r = run_list(bsgi_dump_dygr_fcd_port_connectivity, {"LAB_X0_Y0_N0", "none"});
    EXPECT_TRUE(has_line(r.out, "DYGR_DUMP: top level port not found none")) << r.out;
}

// The eight exports that read a file refuse the same slip alike, with the file and line, and take a file
// with blank lines and CR-LF ends as its lines without them.
TEST(BsgiFclExportRefusals, EveryFileExportRefusesTheSameSlipAlike) {
    const struct {
        const char* what;
        std::string text;
        std::string reason;  // after the path; "" for a file the export reads
    } files[] = {
        {"blank lines and CR-LF", "\r\nw1 blk:data x:a\r\n\r\n   \t \n", ""},
        {"empty", "", ": no end point in the file"},
        {"comments only", "# one\r\n\n#two\n", ": no end point in the file"},
        {"block name missing", "w1 x:a y:b\n", ": no block blk in the file"},
        {"no port", "w1 blk:data x:a\nw2 blk\n", ", line 2: end point \"blk\" has no port"},
        {"no block", "w1 blk:data ::\n", ", line 1: end point \"::\" has no block name"},
        {"braces", "\n\nw1 blk:{{\n", ", line 3: end point \"blk:{{\" has no port name"},
        {"brackets", "w1 blk:[[\n", ", line 1: end point \"blk:[[\" has no port name"},
        {"empty index", "w1 blk:p[]\n", ", line 1: end point \"blk:p[]\" has an empty bus index"},
        {"empty attributes", "w1 blk:p{}\n", ", line 1: end point \"blk:p{}\" has empty attributes"},
        {"route", "w1 blk:data\nroute\n", ", line 2: \"route\" without its name"},
    };
    using EXPORT = std::string (*)(const std::list<const char*>*);
    const struct {
        const char* name;
        EXPORT fn;
        // True for the exports that need a port as third word. With two words they would stop at
        // their count check and not reach the file.
        bool port;
    } exports[] = {
        {"single port", bsgi_check_single_port_connectivity, true},
        {"single block", bsgi_check_single_block_connectivity, false},
        {"block type", bsgi_check_block_type_connectivity, false},
        {"ports", bsgi_check_ports_on_single_block, false},
        {"block dump", bsgi_dump_connectivities_on_single_block, false},
        {"ports dump", bsgi_dump_fcl_ports_on_single_block, false},
        {"port dump", bsgi_dump_single_port_connectivity, true},
    };
    for (const auto& f : files) {
        const FCL_FILE file("alike", f.text);
        // The path goes in front of the reason only when there is one; for the readable file the
        // expected refusal is the empty string.
        const std::string expected = f.reason.empty() ? "" : file.path() + f.reason;
        // The whole-file check takes any block.
        if (f.what != std::string("block name missing")) {
            const RUN r = run_path(file.path());
            // The readable file is run through the whole-file check as well, but only the refused
            // texts have a result to compare here.
            if (!f.reason.empty()) {
                EXPECT_EQ(r.error, "") << f.what;
                EXPECT_EQ(r.refusal, expected) << f.what;
            }
        }
        // The device is not asked before the file is read: the block exports that read it are the ones
        // that run here without one.
        for (const auto& e : exports) {
            if (f.reason.empty() && e.fn != bsgi_dump_connectivities_on_single_block &&
                e.fn != bsgi_dump_fcl_ports_on_single_block && e.fn != bsgi_dump_single_port_connectivity)
                continue;
            // The block blk is in most of the texts. The one called "block name missing" leaves it
            // out on purpose, to reach the refusal for an unknown block.
            V words = {file.path(), "blk"};
            if (e.port)
                words.push_back("data");
            const RUN r = run_list(e.fn, words);
            EXPECT_EQ(r.error, "") << f.what << ", " << e.name;
            EXPECT_EQ(r.refusal, expected) << f.what << ", " << e.name;
        }
    }
    // The good file's lines hold no byte 13.
    const FCL_FILE crlf("alike_crlf", "w1 blk:data x:a\r\n");
    const RUN r = run_list(bsgi_dump_single_port_connectivity, {crlf.path(), "blk", "data"});
    // The comparison covers the whole line, so a carriage return left at the end of the
    // destination would make it fail.
    EXPECT_TRUE(has_line(r.out, "x:a[0]")) << r.out;
    // Searches the complete output, since a stray carriage return could also sit in a line that is
    // not compared.
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
}
