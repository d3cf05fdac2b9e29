// The rule-file tie-off manager: the rule file format, the mode, the rules folder and its files, and the
// rules applied to block nodes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "core_msg.h"
#include "fabric/bsgi_tie_off.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "testkit.h"

namespace bsgi_tie_off_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// A manager of the mode that reads no folder, its steps open.
class OPEN_TIE_OFF_MANAGER : public BSGI_TIE_OFF_MANAGER {
  public:
    explicit OPEN_TIE_OFF_MANAGER(bool use_mz_tables = false) : BSGI_TIE_OFF_MANAGER(use_mz_tables) {}
    using BSGI_TIE_OFF_MANAGER::apply_port_rule;
    using BSGI_TIE_OFF_MANAGER::apply_vector_rule;
    using BSGI_TIE_OFF_MANAGER::get_rules_folder;
    using BSGI_TIE_OFF_MANAGER::load_rule_files;
    using BSGI_TIE_OFF_MANAGER::merge_rule;
    using BSGI_TIE_OFF_MANAGER::parse_rule_file;

    void parse(const std::string& text, const std::string& file_name = "rules.pb.txt") {
        std::istringstream is(text);
        parse_rule_file(is, file_name);
    }
};

using RULE = BSGI::TIE_OFFS_TIE_OFF_RULE;
using PORT_RULE = BSGI::TIE_OFFS_TIE_OFF_RULE_TIE_OFF_PORT;
using VECTOR_RULE = BSGI::TIE_OFFS_TIE_OFF_RULE_TIE_OFF_VECTOR;

PORT_RULE port_rule(const std::string& name, RULE::VALUE value, bool separate_net = false,
                    bool override = false) {
    PORT_RULE rule;
    rule.set_port_name(name);
    rule.set_value(value);
    rule.set_separate_net(separate_net);
    rule.set_override(override);
    return rule;
}

VECTOR_RULE vector_rule(const std::string& name, int location, int initial_bit, int last_bit, uint32_t value,
                        bool separate_net = false, bool override = false) {
    VECTOR_RULE rule;
    rule.set_port_name(name);
    rule.set_location(location);
    rule.set_initial_bit(initial_bit);
    rule.set_last_bit(last_bit);
    rule.set_value(value);
    rule.set_separate_net(separate_net);
    rule.set_override(override);
    return rule;
}

// "port" and "port[i]" texts of a node's ports with their settings: "-" connected, "U" unconnected, else
// the tie-off text, "+sep" for a port marked for a net of its own.
std::string settings_of(const BSG_NODE* node) {
    std::string text;
    for (const BSG_PORT* port : node->get_ports()) {
        text += text.empty() ? "" : " ";
        text += port->get_name();
        for (int index : port->get_bus_indices())
            text += "[" + std::to_string(index) + "]";
        const BSG_PORT::CONNECTION_TYPE type = port->get_connection_type();
        text += "=" + (type == BSG_PORT::CONNECTED     ? std::string("-")
                       : type == BSG_PORT::UNCONNECTED ? std::string("U")
                                                       : bsg_tie_off_setting_text(type));
        if (port->get_properties().has_int_key("needs_separate_net"))
            text += "+sep";
    }
    return text;
}

std::vector<std::string> debug_texts() {
    std::vector<std::string> texts;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "BSGI" && line.level == 2)
            texts.push_back(line.text);
    return texts;
}

class BsgiTieOff : public BSGI_BRIDGE_FIXTURE {
  protected:
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        m_folder = std::filesystem::temp_directory_path() /
                   ("bsgi_tie_off_test." + std::to_string(::getpid()) + "." +
                    testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        msg_clear_debug_lines();
    }
    void TearDown() override {
        std::filesystem::remove_all(m_folder);
        BSGI_BRIDGE_FIXTURE::TearDown();
    }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(m_folder / name) << text;
    }

    // A node of the netlist with the ports (name, bus indices), all inputs.
    static BSG_NODE* add_node(BSG_NETLIST& netlist, const std::string& name, const std::string& type,
                              const std::vector<std::pair<std::string, std::vector<int>>>& ports) {
        BSG_NODE* node = netlist.create_node_if_needed(name).node;
        node->set_node_type(type);
        for (const auto& [port_name, indices] : ports)
            node->add_port(new BSG_PORT(node, port_name, BSG_END_POINT::INPUT, indices));
        return node;
    }
    static std::vector<std::pair<std::string, std::vector<int>>> bus(const std::string& name, int first,
                                                                     int last) {
        std::vector<std::pair<std::string, std::vector<int>>> ports;
        for (int i = first; i <= last; ++i)
            ports.push_back({name, {i}});
        return ports;
    }

    std::filesystem::path m_folder;
};

const char* const k_example =
    "tie_off_rule { block_type: 'la_lab' tie_off_port { port_name: 'labclka' value: VCC } tie_off_vector { "
    "port_name: 'upndn_b' location: 2 initial_bit: 0 last_bit: 3 value: 5 } }";

}  // namespace bsgi_tie_off_test

using namespace bsgi_tie_off_test;

// The format's example, an empty file, two rules of one type, numbers for values, defaults and comments.
TEST_F(BsgiTieOff, RuleFilesReadAsTheirText) {
    OPEN_TIE_OFF_MANAGER manager;
    manager.parse(k_example);
    ASSERT_EQ(manager.get_rules().size(), 1u);
    const RULE* rule = manager.find_rule("la_lab");
    ASSERT_NE(rule, nullptr);
    EXPECT_FALSE(rule->is_peripheral());
    ASSERT_EQ(rule->tie_off_port_size(), 1);
    EXPECT_EQ(rule->tie_off_port(0).port_name(), "labclka");
    EXPECT_EQ(rule->tie_off_port(0).value(), RULE::VCC);
    EXPECT_FALSE(rule->tie_off_port(0).separate_net());
    EXPECT_FALSE(rule->tie_off_port(0).override());
    ASSERT_EQ(rule->tie_off_vector_size(), 1);
    const VECTOR_RULE& vector = rule->tie_off_vector(0);
    EXPECT_EQ(vector.port_name(), "upndn_b");
    EXPECT_EQ(vector.location(), 2);
    EXPECT_EQ(vector.initial_bit(), 0);
    EXPECT_EQ(vector.last_bit(), 3);
    EXPECT_EQ(vector.value(), 5u);
    EXPECT_FALSE(vector.separate_net());
    EXPECT_FALSE(vector.override());
    EXPECT_EQ(manager.find_rule("LA_LAB"), nullptr);

    OPEN_TIE_OFF_MANAGER empty;
    empty.parse("");
    empty.parse("# nothing but a comment\n");
    EXPECT_TRUE(empty.get_rules().empty());

    // Two rules of one type in one file: one rule, the second's entries after the first's.
    OPEN_TIE_OFF_MANAGER twice;
    twice.parse(
        "# LAB rules\n"
        "tie_off_rule { block_type: \"la_lab\" is_peripheral: true\n"
        "  tie_off_port { port_name: \"a\" value: 3 separate_net: true override: true } # HI_Z by number\n"
        "}\n"
        "tie_off_rule { block_type: 'la_lab' is_peripheral: false tie_off_port { port_name: 'b' value: "
        "UNKNOWN_X }"
        "  tie_off_vector { port_name: 'v' location: 0 initial_bit: 1 last_bit: 0 value: 0 } }\n");
    ASSERT_EQ(twice.get_rules().size(), 1u);
    const RULE& merged = *twice.find_rule("la_lab");
    EXPECT_TRUE(merged.is_peripheral());
    ASSERT_EQ(merged.tie_off_port_size(), 2);
    EXPECT_EQ(merged.tie_off_port(0).value(), RULE::HI_Z);
    EXPECT_TRUE(merged.tie_off_port(0).separate_net());
    EXPECT_TRUE(merged.tie_off_port(0).override());
    EXPECT_EQ(merged.tie_off_port(1).port_name(), "b");
    EXPECT_EQ(merged.tie_off_port(1).value(), RULE::UNKNOWN_X);
    EXPECT_EQ(merged.tie_off_vector_size(), 1);

    // Rules of two types stay apart; a later file adds to a stored type.
    twice.parse(
        "tie_off_rule { block_type: 'la_mlab' } tie_off_rule { block_type: 'la_lab' tie_off_port { "
        "port_name: 'c' value: GND } }");
    EXPECT_EQ(twice.get_rules().size(), 2u);
    EXPECT_EQ(twice.find_rule("la_lab")->tie_off_port(2).port_name(), "c");
    EXPECT_EQ(twice.find_rule("la_mlab")->tie_off_port_size(), 0);

    RULE other;
    other.set_block_type("la_mlab");
    RULE stored = *twice.find_rule("la_lab");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(twice.merge_rule(&stored, other)),
              "dst_rule->block_type().compare(src_rule.block_type()) == 0");
}

// Each text fails its whole file, named without folder, and enters nothing; vectors over more than 65,536
// indices together are refused like a syntax error.
TEST_F(BsgiTieOff, ABadRuleFileFailsWhole) {
    const std::string port = "tie_off_port { port_name: 'p' value: VCC }";
    const std::string complete = "tie_off_rule { block_type: 'ok' " + port + " } ";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"vector without location",
         complete +
             "tie_off_rule { block_type: 'x' tie_off_vector { port_name: 'v' initial_bit: 0 last_bit: 1 "
             "value: 1 } }"},
        {"vector without value",
         "tie_off_rule { block_type: 'x' tie_off_vector { port_name: 'v' location: 1 initial_bit: 0 "
         "last_bit: 1 "
         "} }"},
        {"rule without block type", "tie_off_rule { " + port + " }"},
        {"port without value", "tie_off_rule { block_type: 'x' tie_off_port { port_name: 'p' } }"},
        {"unknown field", "tie_off_rule { block_type: 'x' colour: 1 }"},
        {"unknown value name", "tie_off_rule { block_type: 'x' tie_off_port { port_name: 'p' value: VDD } }"},
        {"value 5", "tie_off_rule { block_type: 'x' tie_off_port { port_name: 'p' value: 5 } }"},
        {"block type twice", "tie_off_rule { block_type: 'x' block_type: 'y' }"},
        {"syntax", "tie_off_rule { block_type: 'x' "},
        {"negative value",
         "tie_off_rule { block_type: 'x' tie_off_vector { port_name: 'v' location: 1 "
         "initial_bit: 0 last_bit: 1 value: -1 } }"},
        {"65,537 indices",
         "tie_off_rule { block_type: 'x' tie_off_vector { port_name: 'v' location: 1 "
         "initial_bit: 0 last_bit: 65536 value: 1 } }"},
        {"every index",
         "tie_off_rule { block_type: 'x' tie_off_vector { port_name: 'v' location: 1 "
         "initial_bit: -2147483648 last_bit: 2147483647 value: 1 } }"},
        {"one long vector after good ones",
         complete +
             "tie_off_rule { block_type: 'x' tie_off_vector { port_name: 'v' location: 1 initial_bit: 5 "
             "last_bit: 65541 value: 1 } }"},
        {"two vectors of two rules over 65,536 together",
         "tie_off_rule { block_type: 'x' tie_off_vector { port_name: 'v' location: 1 initial_bit: 0 "
         "last_bit: 40000 value: 1 } } tie_off_rule { block_type: 'y' tie_off_vector { port_name: 'v' "
         "location: 1 initial_bit: 0 last_bit: 25535 value: 1 } }"},
        {"200 vectors of 65,536 indices",
         [] {
             std::string text = "tie_off_rule { block_type: 'la_lab' ";
             for (int i = 0; i < 200; ++i)
                 text +=
                     "tie_off_vector { port_name: 'nosuch' location: 1 initial_bit: 0 last_bit: 65535 "
                     "value: 5 } ";
             return text + "}";
         }()},
    };
    for (const auto& c : cases) {
        OPEN_TIE_OFF_MANAGER manager;
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(manager.parse(c.text, "bad.pb.txt")),
                  "Failed to parse the tie_off_rules file bad.pb.txt!")
            << c.what;
        EXPECT_TRUE(manager.get_rules().empty()) << c.what;
    }
    // The largest ranges of a file, one ending at the largest index, and one whose end is below its start.
    OPEN_TIE_OFF_MANAGER manager;
    manager.parse(
        "tie_off_rule { block_type: 'x' tie_off_vector { port_name: 'v' location: 1 initial_bit: 2 "
        "last_bit: 65536 value: 1 } tie_off_vector { port_name: 'v' location: 1 initial_bit: 2147483647 "
        "last_bit: 2147483647 value: 1 } tie_off_vector { port_name: 'v' location: 1 initial_bit: "
        "2147483647 last_bit: -2147483648 value: 1 } }");
    EXPECT_EQ(manager.find_rule("x")->tie_off_vector_size(), 3);
}

// The switch on forces the tables, off the rule files, unset lets the base family decide (50 the
// tables, any other the rule files): the sample part's folder holds two files, family 50 has no folder.
TEST_F(BsgiTieOff, TheModeByTheSwitchAndTheBaseFamily) {
    const struct {
        const char* value;  // "" unset
        int family;
        bool mz;
        const char* error;
    } cases[] = {
        {"on", 50, true, ""},
        {"on", 28, true, ""},
        {"off", 50, false, "Device not_shipped folder doesn't exist!"},
        {"off", 28, false, ""},
        {"", 50, true, ""},
        {"", 28, false, ""},
        {"off", 999, false, "Device not_shipped folder doesn't exist!"},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.value) + " " + std::to_string(c.family);
        TK_INI_SCOPE ini;
        if (*c.value != '\0')
            ini.set("bsgi_use_mz_tie_off_manager", c.value);
        else
            ASSERT_FALSE(cfg_is_set("bsgi_use_mz_tie_off_manager"));
        use_base_family(c.family);
        if (*c.error != '\0') {
            EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_TIE_OFF_MANAGER()), c.error) << label;
            continue;
        }
        BSGI_TIE_OFF_MANAGER manager;
        EXPECT_EQ(manager.uses_mz_tables(), c.mz) << label;
        EXPECT_EQ(manager.get_rules().size(), c.mz ? 0u : 2u) << label;
    }

    // The sample part's two files, in name order: the first's ports and vectors, then the second's.
    use_base_family(28);
    OPEN_TIE_OFF_MANAGER open;
    const std::string folder = open.get_rules_folder();
    EXPECT_EQ(folder, dev_data_directory() + "/not_shipped/devinfo/tervalunde/bcm_sim_tie_offs/vt6/");
    BSGI_TIE_OFF_MANAGER manager;
    const RULE& lab = *manager.find_rule("la_lab");
    EXPECT_TRUE(lab.is_peripheral());
    std::vector<std::string> names;
    for (const PORT_RULE& rule : lab.tie_off_port())
        names.push_back(rule.port_name());
    for (const VECTOR_RULE& rule : lab.tie_off_vector())
        names.push_back(rule.port_name());
    EXPECT_EQ(names, (std::vector<std::string>{"labclka", "s_frzlogic", "regscan", "s_nfrzdrv", "upndn_b",
                                               "upndn_t"}));
    EXPECT_EQ(lab.tie_off_vector(0).location(), 0);
    EXPECT_NE(manager.find_rule("la_mlab"), nullptr);
}

// Files of a folder in name order; other names ignored; a file that does not parse or cannot be opened
// stops the load.
TEST_F(BsgiTieOff, TheRuleFilesOfAFolder) {
    const std::string folder = m_folder.string();
    write("notes.txt", "not a rule file");
    write("rules.pb.txt.bak", "tie_off_rule {");
    OPEN_TIE_OFF_MANAGER none;
    none.load_rule_files(folder);
    EXPECT_TRUE(none.get_rules().empty());

    write("b.pb.txt",
          "tie_off_rule { block_type: 'la_lab' is_peripheral: false tie_off_port { port_name: 'b1' "
          "value: GND } tie_off_vector { port_name: 'bv' location: 1 initial_bit: 0 last_bit: 0 "
          "value: 1 } }");
    write("a.pb.txt",
          "tie_off_rule { block_type: 'la_lab' is_peripheral: true tie_off_port { port_name: 'a1' "
          "value: VCC } tie_off_vector { port_name: 'av' location: 1 initial_bit: 0 last_bit: 0 "
          "value: 1 } }");
    OPEN_TIE_OFF_MANAGER two;
    two.load_rule_files(folder);
    const RULE& lab = *two.find_rule("la_lab");
    EXPECT_TRUE(lab.is_peripheral());
    ASSERT_EQ(lab.tie_off_port_size(), 2);
    EXPECT_EQ(lab.tie_off_port(0).port_name(), "a1");
    EXPECT_EQ(lab.tie_off_port(1).port_name(), "b1");
    ASSERT_EQ(lab.tie_off_vector_size(), 2);
    EXPECT_EQ(lab.tie_off_vector(0).port_name(), "av");
    EXPECT_EQ(lab.tie_off_vector(1).port_name(), "bv");

    write("bad.pb.txt", "tie_off_rule { block_type: 'x' tie_off_port { port_name: 'p' value: 5 } }");
    OPEN_TIE_OFF_MANAGER bad;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bad.load_rule_files(folder)),
              "Failed to parse the tie_off_rules file bad.pb.txt!");
    std::filesystem::remove(m_folder / "bad.pb.txt");

    std::filesystem::create_symlink(m_folder / "gone", m_folder / "c.pb.txt");
    OPEN_TIE_OFF_MANAGER unopened;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(unopened.load_rule_files(folder)), "!is.fail()");
    std::filesystem::remove(m_folder / "c.pb.txt");

    // Only regular files of a sane size are read.
    std::filesystem::create_directory(m_folder / "d.pb.txt");
    OPEN_TIE_OFF_MANAGER directory;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(directory.load_rule_files(folder)),
              "the tie-off rule file " + folder + "/d.pb.txt is not a regular file");
    std::filesystem::remove(m_folder / "d.pb.txt");
    write("e.pb.txt", "");
    std::filesystem::resize_file(m_folder / "e.pb.txt", BSGI_TIE_OFF_MANAGER::k_max_file_bytes + 1);
    OPEN_TIE_OFF_MANAGER large;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(large.load_rule_files(folder)),
              "the tie-off rule file " + folder + "/e.pb.txt is larger than 8388608 bytes");

    OPEN_TIE_OFF_MANAGER missing;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(missing.load_rule_files(folder + "/none")),
              "Device not_shipped folder doesn't exist!");
}

// Before a flow makes its manager, the device's rule files are checked: the refusal names the folder or
// the file, and the line where there is one. Good files and the compiled tables give none.
TEST_F(BsgiTieOff, TheDevicesRuleFilesAreCheckedBeforeAFlowReadsThem) {
    use_base_family(28);
    const char* kept = std::getenv("KORVANE_DEVICE_DATA");
    const std::string kept_data = kept != nullptr ? kept : "";
    const std::filesystem::path data = m_folder / "data";
    const std::string rules = (data / "not_shipped/devinfo/tervalunde/bcm_sim_tie_offs/vt6").string();
    ::setenv("KORVANE_DEVICE_DATA", data.c_str(), 1);
    EXPECT_EQ(BSGI_TIE_OFF_MANAGER::rule_files_refusal(),
              "the device's tie-off rules folder " + rules + "/ does not exist");
    std::filesystem::create_directories(rules);
    const auto put = [&rules](const std::string& name, const std::string& text) {
        std::ofstream(rules + "/" + name) << text;
    };
    put("a.pb.txt", "tie_off_rule { block_type: 'la_lab' tie_off_port { port_name: 'p' value: VCC } }\n");
    EXPECT_EQ(BSGI_TIE_OFF_MANAGER::rule_files_refusal(), "");

    const std::string file = "the tie-off rule file " + rules + "/b.pb.txt ";
    const std::string vector =
        "tie_off_vector { port_name: 'v' location: 1 initial_bit: 0 last_bit: 39999 value: 1 }";
    const struct {
        const char* what;
        std::function<void()> make;
        std::string refusal;  // only its beginning when it ends in a space: the parser's own text follows
    } cases[] = {
        {"syntax", [&] { put("b.pb.txt", "tie_off_rule {\n  block_type: 'x'\n  colour: 1\n}\n"); },
         file + "does not parse: line 3: "},
        {"required field", [&] { put("b.pb.txt", "tie_off_rule {\n}\n"); }, file + "does not parse: "},
        {"indices together",
         [&] { put("b.pb.txt", "tie_off_rule { block_type: 'x'\n" + vector + "\n" + vector + "\n}\n"); },
         file + "names more than 65536 bus indices in its vectors: line 3"},
        // Two settings of one port merge, the later winning: a copied file, a vector over a port rule's
        // name, overlapping vectors of which one marks a net of its own.
        {"copied file", [&] { std::filesystem::copy_file(rules + "/a.pb.txt", rules + "/b.pb.txt"); }, ""},
        {"vector over a port rule",
         [&] {
             put("b.pb.txt",
                 "tie_off_rule { block_type: 'la_lab' tie_off_vector { port_name: 'p' location: 3 "
                 "initial_bit: 5 last_bit: 5 value: 1 } }\n");
         },
         ""},
        {"overlapping vectors",
         [&] {
             put("b.pb.txt",
                 "tie_off_rule { block_type: 'x' tie_off_vector { port_name: 'q' location: 1 initial_bit: 0 "
                 "last_bit: 3 value: 1 }\n tie_off_vector { port_name: 'q' location: 1 initial_bit: 2 "
                 "last_bit: 9 value: 1 separate_net: true } }\n");
         },
         ""},
        // A port two rules mark for a net of its own: in one file, or in two.
        {"a net of its own twice in a file",
         [&] {
             put("b.pb.txt",
                 "tie_off_rule { block_type: 'x' tie_off_vector { port_name: 'q' location: 1 initial_bit: 0 "
                 "last_bit: 3 value: 1 separate_net: true }\n tie_off_vector { port_name: 'q' location: 1 "
                 "initial_bit: 7 last_bit: 9 value: 1 separate_net: true } }\ntie_off_rule { block_type: "
                 "'x' tie_off_vector { port_name: 'q' location: 1 initial_bit: 2 last_bit: 2 value: 1 "
                 "separate_net: true } }\n");
         },
         "the tie-off rule file " + rules +
             "/b.pb.txt marks port q[2] of block type x for a net of its own twice"},
        {"a net of its own in two files",
         [&] {
             const std::string rule =
                 "tie_off_rule { block_type: 'la_lab' tie_off_port { port_name: 'r' value: GND separate_net: "
                 "true } }\n";
             put("b.pb.txt", rule);
             put("c.pb.txt", rule);
         },
         "the tie-off rule files " + rules + "/b.pb.txt and " + rules +
             "/c.pb.txt both mark port r of block type la_lab for a net of its own"},
        {"directory", [&] { std::filesystem::create_directory(rules + "/b.pb.txt"); },
         file + "is not a regular file"},
        {"link to a device", [&] { std::filesystem::create_symlink("/dev/zero", rules + "/b.pb.txt"); },
         file + "is not a regular file"},
        {"large",
         [&] {
             put("b.pb.txt", "");
             std::filesystem::resize_file(rules + "/b.pb.txt", BSGI_TIE_OFF_MANAGER::k_max_file_bytes + 1);
         },
         file + "is larger than 8388608 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const std::string refusal = BSGI_TIE_OFF_MANAGER::rule_files_refusal();
        if (!c.refusal.empty() && c.refusal.back() == ' ') {
            EXPECT_EQ(refusal.substr(0, c.refusal.size()), c.refusal);
            EXPECT_GT(refusal.size(), c.refusal.size());
        } else {
            EXPECT_EQ(refusal, c.refusal);
        }
        {
            TK_INI_SCOPE ini;
            ini.set("bsgi_use_mz_tie_off_manager", "on");
            EXPECT_EQ(BSGI_TIE_OFF_MANAGER::rule_files_refusal(), "");
        }
        std::filesystem::remove_all(rules + "/b.pb.txt");
        std::filesystem::remove_all(rules + "/c.pb.txt");
    }
    // Rules of one port on other locations, other indices or another block type tie off different ports.
    put("b.pb.txt",
        "tie_off_rule { block_type: 'x' tie_off_port { port_name: 'p' value: GND } tie_off_vector { "
        "port_name: "
        "'q' location: 1 initial_bit: 0 last_bit: 3 value: 1 } tie_off_vector { port_name: 'q' location: 2 "
        "initial_bit: 0 last_bit: 3 value: 1 } tie_off_vector { port_name: 'q' location: 1 initial_bit: 4 "
        "last_bit: 4 value: 1 } tie_off_vector { port_name: 'q' location: 1 initial_bit: 9 last_bit: 2 "
        "value: 1 "
        "} }\n");
    EXPECT_EQ(BSGI_TIE_OFF_MANAGER::rule_files_refusal(), "");
    if (kept != nullptr)
        ::setenv("KORVANE_DEVICE_DATA", kept_data.c_str(), 1);
    else
        ::unsetenv("KORVANE_DEVICE_DATA");
}

// A port rule sets every unconnected port of its name; a value beyond the four and a second mark for a
// separate net are internal errors; a missing port is a warning.
TEST_F(BsgiTieOff, PortRulesSetTheUnconnectedPortsOfTheirName) {
    BSG_NETLIST netlist;
    BSG_NODE* node =
        add_node(netlist, "LAB_X1_Y2_N3", "la_lab", {{"p", {0}}, {"p", {1}}, {"p", {2}}, {"q", {}}});
    node->lookup_port("p", {1})->connect_net("n1");
    OPEN_TIE_OFF_MANAGER manager;
    manager.apply_port_rule(node, port_rule("p", RULE::GND, true, true));
    EXPECT_EQ(settings_of(node), "p[0]=GND+sep p[1]=- p[2]=GND+sep q=-");
    const struct {
        RULE::VALUE value;
        const char* text;
    } values[] = {
        {RULE::VCC, "q=VCC"}, {RULE::GND, "q=GND"}, {RULE::HI_Z, "q=HI_Z"}, {RULE::UNKNOWN_X, "q=UNKNOWN_X"}};
    for (const auto& v : values) {
        manager.apply_port_rule(node, port_rule("q", v.value));
        EXPECT_EQ(settings_of(node).substr(settings_of(node).rfind(' ') + 1), v.text);
    }
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(manager.apply_port_rule(node, port_rule("p", RULE::VCC, true))),
              "!props.has_int_key(\"needs_separate_net\")");

    msg_clear_debug_lines();
    manager.apply_port_rule(node, port_rule("nope", RULE::VCC));
    EXPECT_EQ(debug_texts(), std::vector<std::string>{"WARNING: Couldn't find port nope in node la_lab!"});
}

// Vector rules by the name's last digit, bit by bit of the value (repeating every 32 indices), connected
// ports included, with override as connected-port operations.
TEST_F(BsgiTieOff, VectorRulesByTheNamesLastDigit) {
    OPEN_TIE_OFF_MANAGER manager;
    BSG_RECIPE recipe;
    BSG_NETLIST netlist;
    const auto ports = bus("v", 0, 7);
    BSG_NODE* blk_3 = add_node(netlist, "blk_3", "t", ports);
    BSG_NODE* blk_13 = add_node(netlist, "blk_13", "t", ports);
    BSG_NODE* blk_4 = add_node(netlist, "blk_4", "t", ports);
    BSG_NODE* blk_10 = add_node(netlist, "blk_10", "t", ports);
    for (BSG_NODE* node : {blk_3, blk_13, blk_4, blk_10}) {
        manager.apply_vector_rule(node, vector_rule("v", 3, 4, 7, 5), &recipe);
        manager.apply_vector_rule(node, vector_rule("v", 10, 0, 0, 1), &recipe);
    }
    const std::string untouched = "v[0]=- v[1]=- v[2]=- v[3]=- v[4]=- v[5]=- v[6]=- v[7]=-";
    const std::string set = "v[0]=- v[1]=- v[2]=- v[3]=- v[4]=VCC v[5]=GND v[6]=VCC v[7]=GND";
    EXPECT_EQ(settings_of(blk_3), set);
    EXPECT_EQ(settings_of(blk_13), set);
    EXPECT_EQ(settings_of(blk_4), untouched);
    EXPECT_EQ(settings_of(blk_10), untouched);
    EXPECT_TRUE(recipe.get_operations().empty());

    // Bit 32 of a range is bit 0 again; a connected port is set too.
    BSG_NODE* wide = add_node(netlist, "wide_0", "t", bus("w", 0, 33));
    wide->lookup_port("w", {32})->connect_net("n");
    manager.apply_vector_rule(wide, vector_rule("w", 0, 0, 33, 0x80000001u, true), &recipe);
    for (const auto& [index, text] : std::vector<std::pair<int, std::string>>{
             {0, "VCC"}, {1, "GND"}, {31, "VCC"}, {32, "VCC"}, {33, "GND"}}) {
        const BSG_PORT* port = wide->lookup_port("w", {index});
        EXPECT_EQ(bsg_tie_off_setting_text(port->get_connection_type()), text) << index;
        EXPECT_TRUE(port->get_properties().has_int_key("needs_separate_net")) << index;
    }

    // Override: connected-port operations, the settings left alone, whether the port is connected or not.
    BSG_NODE* over = add_node(netlist, "over_2", "t", bus("o", 0, 1));
    over->lookup_port("o", {0})->connect_net("m");
    manager.apply_vector_rule(over, vector_rule("o", 2, 0, 1, 1, false, true), &recipe);
    EXPECT_EQ(settings_of(over), "o[0]=- o[1]=-");
    EXPECT_EQ(
        recipe.to_string(),
        "BSG_TIE_OFF_CONNECTED_PORT_OP over_2:o[0] VCC\nBSG_TIE_OFF_CONNECTED_PORT_OP over_2:o[1] GND\n");

    // Missing indices are passed, with one warning per vector; a range ending at the largest index ends; a
    // range whose end is below its start does nothing.
    msg_clear_debug_lines();
    manager.apply_vector_rule(over, vector_rule("o", 2, 1, 2, 0), &recipe);
    manager.apply_vector_rule(over, vector_rule("o", 2, 2147483646, 2147483647, 0), &recipe);
    manager.apply_vector_rule(over, vector_rule("o", 2, 1, 0, 0), &recipe);
    manager.apply_vector_rule(over, vector_rule("nosuch", 2, 0, 65535, 5), &recipe);
    EXPECT_EQ(debug_texts(),
              (std::vector<std::string>{
                  "WARNING: Couldn't find port o with index 2 in node t!",
                  "WARNING: Couldn't find port o with index 2147483646 and 1 more in node t!",
                  "WARNING: Couldn't find port nosuch with index 0 and 65535 more in node t!"}));
    EXPECT_EQ(settings_of(over), "o[0]=- o[1]=GND");

    // A second mark for a separate net, and a node without name.
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(manager.apply_vector_rule(wide, vector_rule("w", 0, 0, 0, 1, true), &recipe)),
        "!props.has_int_key(\"needs_separate_net\")");
    BSG_NODE* unnamed = add_node(netlist, "", "t", bus("v", 0, 0));
    EXPECT_THROW(manager.apply_vector_rule(unnamed, vector_rule("v", 0, 0, 0, 1), &recipe),
                 std::out_of_range);
}

// A node's rule: a peripheral rule's fan-in default first (none here: no mapper is asked for a rule
// that is not peripheral), then the port rules, then the vector rules; later rules win on a port.
TEST_F(BsgiTieOff, ARulesPortsThenItsVectors) {
    OPEN_TIE_OFF_MANAGER manager;
    manager.parse(
        "tie_off_rule { block_type: 'la_lab' "
        "tie_off_vector { port_name: 'p' location: 0 initial_bit: 0 last_bit: 1 value: 1 override: true } "
        "tie_off_vector { port_name: 'p' location: 0 initial_bit: 1 last_bit: 1 value: 1 } "
        "tie_off_port { port_name: 'p' value: GND override: true } }");
    BSG_NETLIST netlist;
    BSG_NODE* node = add_node(netlist, "LAB_X9_Y9_N0", "la_lab", bus("p", 0, 1));
    node->lookup_port("p", {0})->connect_net("n");
    BSG_RECIPE recipe;
    manager.apply_tie_offs(node, &recipe);
    // The port rule skips the connected port and its override records nothing; the vectors come after it.
    EXPECT_EQ(settings_of(node), "p[0]=- p[1]=VCC");
    EXPECT_EQ(recipe.to_string(),
              "BSG_TIE_OFF_CONNECTED_PORT_OP LAB_X9_Y9_N0:p[0] VCC\n"
              "BSG_TIE_OFF_CONNECTED_PORT_OP LAB_X9_Y9_N0:p[1] GND\n");
}

// Two files that tie off one port of a block type: the rules merge, and the file read later wins.
TEST_F(BsgiTieOff, TwoFilesTyingOffOnePortMergeAndTheLaterWins) {
    write("a.pb.txt", "tie_off_rule { block_type: 'la_lab' tie_off_port { port_name: 'p' value: VCC } }");
    write("b.pb.txt",
          "tie_off_rule { block_type: 'la_lab' tie_off_port { port_name: 'p' value: GND separate_net: true } "
          "tie_off_vector { port_name: 'p' location: 0 initial_bit: 1 last_bit: 1 value: 1 } }");
    OPEN_TIE_OFF_MANAGER manager;
    manager.load_rule_files(m_folder.string());
    BSG_NETLIST netlist;
    BSG_NODE* node = add_node(netlist, "LAB_X9_Y9_N0", "la_lab", bus("p", 0, 1));
    BSG_RECIPE recipe;
    manager.apply_tie_offs(node, &recipe);
    EXPECT_EQ(settings_of(node), "p[0]=GND+sep p[1]=VCC+sep");
}

// The fan-in default over the small die: LAB_X0_Y0_N0's i0.0 and d[1] have CRF fan-in; d[0] is fed over
// FCD from a block without CRF source, d[1] over FCD from a wire with CRF sources too.
class BsgiTieOffFanIn : public BsgiTieOff {
  protected:
    void SetUp() override {
        BsgiTieOff::SetUp();
        m_die = install_small_die();
        bsgi_init_project();
        BSGI_FLOW_TRACKER::get_instance().reset();
    }
    void TearDown() override {
        BSGI_FLOW_TRACKER::get_instance().reset();
        BsgiTieOff::TearDown();
    }
    BSG_NODE* lab0(BSG_NETLIST& netlist, const std::string& type) {
        BSG_NODE* node =
            add_node(netlist, "LAB_X0_Y0_N0", type, {{"i0.0", {0}}, {"d", {0}}, {"d", {1}}, {"o0.0", {0}}});
        node->lookup_port("o0.0", {0})->set_direction(BSG_END_POINT::OUTPUT);
        return node;
    }
    SMALL_DIE m_die;
};

TEST_F(BsgiTieOffFanIn, CrfFedInputsTiedToVccBeforeTheOverrides) {
    const std::string fan_in =
        "BSG_TIE_OFF_UNCONNECTED_PORT_OP LAB_X0_Y0_N0:i0.0[0] VCC\n"
        "BSG_TIE_OFF_UNCONNECTED_PORT_OP LAB_X0_Y0_N0:d[1] VCC\n"
        "BSG_TIE_OFF_UNCONNECTED_PORT_OP LAB_X0_Y0_N0:d[1] VCC\n";
    BSGI_CDB_BLOCK_MAPPER mapper;
    OPEN_TIE_OFF_MANAGER manager;
    {
        // No rule for the type (a folder without rule files): the default alone.
        BSG_NETLIST netlist;
        BSG_RECIPE recipe;
        manager.apply_tie_offs(lab0(netlist, "la_lab"), &recipe);
        EXPECT_EQ(recipe.to_string(), fan_in);
        BSG_RECIPE mz;
        BSGI_MZ_TIE_OFF_MANAGER().tie_off_crf_fan_in_ports(netlist.lookup_node("LAB_X0_Y0_N0"), &mz);
        EXPECT_EQ(mz.to_string(), fan_in);
    }
    manager.parse(
        "tie_off_rule { block_type: 'la_lab' is_peripheral: true tie_off_port { port_name: 'd' "
        "value: GND } tie_off_vector { port_name: 'd' location: 0 initial_bit: 0 last_bit: 0 "
        "value: 1 override: true } } "
        "tie_off_rule { block_type: 'la_mlab' tie_off_port { port_name: 'd' value: GND } }");
    {
        BSG_NETLIST netlist;
        BSG_RECIPE recipe;
        BSG_NODE* node = lab0(netlist, "la_lab");
        manager.apply_tie_offs(node, &recipe);
        EXPECT_EQ(recipe.to_string(), fan_in + "BSG_TIE_OFF_CONNECTED_PORT_OP LAB_X0_Y0_N0:d[0] VCC\n");
        EXPECT_EQ(settings_of(node), "i0.0[0]=- d[0]=GND d[1]=GND o0.0[0]=-");
    }
    {
        // A rule that is not peripheral: no fan-in default.
        BSG_NETLIST netlist;
        BSG_RECIPE recipe;
        manager.apply_tie_offs(lab0(netlist, "la_mlab"), &recipe);
        EXPECT_TRUE(recipe.get_operations().empty());
    }
    {
        // An output or a missing port where the routing graph has a CRF-fed input.
        BSG_NETLIST netlist;
        BSG_RECIPE recipe;
        BSG_NODE* node = lab0(netlist, "x");
        node->lookup_port("i0.0", {0})->set_direction(BSG_END_POINT::OUTPUT);
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(manager.tie_off_crf_fan_in_ports(node, &recipe)),
                  "port->get_direction() != BSG_END_POINT::OUTPUT");
        node->delete_port(node->lookup_port("i0.0", {0}));
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(manager.tie_off_crf_fan_in_ports(node, &recipe)), "port");
    }
}

TEST_F(BsgiTieOffFanIn, ABlockOfTheNameIndexGetsNoFanInDefault) {
    BSGI_FLOW_TRACKER::get_instance().add_flow("instance:LAB_X0_Y0_N0");
    BSGI_CDB_BLOCK_MAPPER mapper;
    ASSERT_TRUE(mapper.in_block_name_index("LAB_X0_Y0_N0"));
    BSG_NETLIST netlist;
    BSG_RECIPE recipe;
    OPEN_TIE_OFF_MANAGER manager;
    manager.apply_tie_offs(lab0(netlist, "la_lab"), &recipe);
    EXPECT_TRUE(recipe.get_operations().empty());
}
