// Partition, HDB and synthesis-gate statistics of a design, and the merged routing dump.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include <filesystem>
#include <sstream>

#include "atom_cga.h"
#include "core_ktl.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "exchange/khd_debug_stats.h"
#include "khd_debug_sys.h"
#include "khd_netlist_design.h"
#include "khd_test_sys.h"
#include "store_cdb_re.h"
#include "store_cdb_sgate.h"
#include "store_cut.h"
#include "store_u2b2_cdb.h"

namespace khd_debug_stats_test {

// Extends the design fixture with helpers that fill a partition with atoms of a chosen type or
// with a port of a given fanout, and that turn JSON arrays into strings so that the tests can
// compare complete report lines.
class KhdDebugStats : public KHD_NETLIST_DESIGN {
  protected:
    // The atom joins the partition's netlist without connections; its name object comes from the
    // same partition through name_in.
    static CDB_ATOM_NODE* add_atom(KHD_PARTITION& partition, CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type);
        KHD_TEST::add_new_atom(&partition.get_netlist(), atom, name_in(partition, name));
        return atom;
    }
    // An input port of the child driving `fanouts` logic cells inside it.
    PORT input_with_fanouts(KHD_PARTITION& child, const std::string& name, int fanouts) {
        PORT port = add_port(child, name, CDB_PORT_INPUT);
        // The port name is part of the sink names, so two ports in one partition, such as wide and
        // narrow, get separate cells: wide_sink0 and narrow_sink0.
        for (int i = 0; i < fanouts; ++i)
            cdb_connect(port.boundary->get_single_oterm(false),
                        in_of(add_lut(child, name + "_sink" + std::to_string(i))));
        return port;
    }
    static std::vector<std::string> lines_of(const QJsonArray& array) {
        std::vector<std::string> lines;
        // A value that is not a string becomes an empty line instead of being dropped, so
        // positions and sizes still agree with the array.
        for (const QJsonValue& value : array)
            lines.push_back(value.toString().toStdString());
        return lines;
    }
    // Compares whole lines, including their padding; a text that is merely part of a line does not
    // count.
    static bool has_line(const std::vector<std::string>& lines, const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
};

TEST_F(KhdDebugStats, PartitionCountsByKindSumsAndPreservedPartitions) {
    build_tree();
    add_lut(*m_a, "l1");
    add_atom(*m_a, CDB_ATOM_TYPE_FF, "r1");
    add_atom(*m_a, CDB_ATOM_TYPE_RAM_BLOCK, "m1");
    add_atom(*m_b, CDB_ATOM_TYPE_DSP, "d1");
    add_atom(*m_b, CDB_ATOM_TYPE_IO_PAD, "p1");
    // u_a: an input port feeding nothing and an output port fed by nothing, both unconnected outside.
    add_port(*m_a, "i_dangling", CDB_PORT_INPUT);
    add_port(*m_a, "o_dangling", CDB_PORT_OUTPUT);
    // The root has no parent: its input port without an outer source is not dangling at its input.
    add_boundary_port(*m_root, "root_in", CDB_PORT_INPUT, 0);
    // Making the netlist unmodifiable is what moves u_c into the _preserved totals, where its one
    // LUT is counted below.
    m_c->get_netlist().set_modifiable(false);
    add_lut(*m_c, "c1");
    // A partition that has no netlist must still get an entry in the statistics, with zero counts,
    // and a line in the report.
    KHD_PARTITION* no_netlist = add("x", "u_x");
    ASSERT_FALSE(no_netlist->get_state(KHD_PARTITION::s_unspecified).has_netlist());

    KHD_PARTITION_STATS stats = khd_collect_partition_stats(*m_design);
    KHD_PARTITION_COUNTERS& a = stats.at("u_a");
    // These are l1, r1 and m1. Black boxes and boundary ports have counters of their own and are
    // not part of this sum.
    EXPECT_EQ(a["all"], 3);
    EXPECT_EQ(a["comb"], 1);
    EXPECT_EQ(a["ff"], 1);
    EXPECT_EQ(a["ram"], 1);
    EXPECT_EQ(a["box"], 1);  // u_b's black box
    EXPECT_EQ(a["bp"], 2);
    // Both ports of u_a are open on their outer and their inner side, so each of them raises one
    // input-side and one output-side counter.
    EXPECT_EQ(a["in_bp_dangling_input"], 1);
    EXPECT_EQ(a["in_bp_dangling_output"], 1);
    EXPECT_EQ(a["out_bp_dangling_input"], 1);
    EXPECT_EQ(a["out_bp_dangling_output"], 1);
    EXPECT_EQ(stats.at("u_b")["dsp"], 1);
    // The IO pad has no counter of its own kind and lands in other, next to the DSP block in the
    // same partition.
    EXPECT_EQ(stats.at("u_b")["other"], 1);
    KHD_PARTITION_COUNTERS& root = stats.at(m_root->get_partition_name());
    EXPECT_EQ(root["in_bp_dangling_input"], 0);
    EXPECT_EQ(root["in_bp_dangling_output"], 1);
    EXPECT_EQ(stats.at("u_x")["all"], 0);
    // Three atoms in u_a, two in u_b and one in u_c make 6; the preserved atom is part of the
    // design total too.
    EXPECT_EQ(stats.at("_all")["all"], 6);
    EXPECT_EQ(stats.at("_preserved")["all"], 1);  // u_c only
    // The dangling counters are not added up into _all: u_a alone has 1 here, yet the total stays
    // 0. The design line below shows the same, with 3 BP but In:0 and Out:0.
    EXPECT_EQ(stats.at("_all")["in_bp_dangling_input"], 0);

    msg_clear_debug_lines();
    KHD_DEBUG::dump_design_partition_stat(*m_design);
    const std::vector<std::string> lines = debug_lines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "FIT Dumping design stats..");
    EXPECT_EQ(lines[2],
              "    Design:                    6 nodes  [2 LUT, 1 FF, 1 RAM, 1 DSP, 1 Other] & [3 BP "
              "(In:0,Out:0) (Input Port dangling 0:0 Output Port dangling 0:0), 3 BOX]");
    // rfind with position 0 tests for a prefix, which leaves the rest of the line unchecked. The
    // percentage is 1 preserved node of 6, rounded to 16.7.
    EXPECT_EQ(lines[3].rfind("    Preserved:                 1 nodes (16.7% of design)  [1 LUT", 0), 0u)
        << lines[3];
    // u_x is labelled preserved because it has no netlist to modify, but it adds nothing to the
    // preserved total of 1. This line has a space before the percent sign, unlike the summary
    // line, and the exact comparison depends on it.
    EXPECT_TRUE(has_line(lines,
                         "    Partition u_x                  (preserved) :    0 nodes (0.0 % of design)  [0 "
                         "LUT, 0 FF, 0 RAM, 0 DSP, 0 Other] & [0 BP (In:0,Out:0) (Input Port dangling 0:0 "
                         "Output Port dangling 0:0), 0 BOX]"));
    EXPECT_EQ(lines.back(), "========================================");
}

// With no atoms the share of preserved nodes would be zero divided by zero; the report has to
// print 0.0% instead of a NaN.
TEST_F(KhdDebugStats, EmptyDesignPrintsZeroPercent) {
    build();
    msg_clear_debug_lines();
    KHD_DEBUG::dump_design_partition_stat(*m_design);
    const std::vector<std::string> lines = debug_lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3].rfind("    Preserved:                 0 nodes (0.0% of design)  [0 LUT", 0), 0u)
        << lines[3];
}

TEST_F(KhdDebugStats, HighFanoutInputsAboveOneHundredLocalFanouts) {
    build_tree();
    // The two ports sit on either side of the limit: 101 sinks are reported and 100 are not, so
    // the comparison is strictly greater than 100.
    input_with_fanouts(*m_a, "wide", 101);
    input_with_fanouts(*m_a, "narrow", 100);
    // The message comes from the collecting call, not from the dump, so the log is cleared before
    // it.
    msg_clear_debug_lines();
    KHD_PARTITION_STATS stats = khd_collect_partition_stats(*m_design);
    EXPECT_EQ(stats.at("u_a")["high_fanout_net"], 1);
    // Comparing the complete log also proves that narrow produced no message.
    EXPECT_EQ(debug_lines(),
              std::vector<std::string>{".. Port (a|wide) has high number (101) of local fanouts"});
}

TEST_F(KhdDebugStats, DanglingPortReportOnlyUnderItsSwitch) {
    build_tree();
    add_port(*m_a, "i_dangling", CDB_PORT_INPUT);
    PORT out = add_port(*m_a, "o_fed", CDB_PORT_OUTPUT);
    // Feeds the output port from inside u_a while its outer side stays open, so the report may
    // complain about missing fanout but not about missing fanin.
    cdb_connect(out_of(add_lut(*m_a, "drv")), out.boundary->get_single_iterm(false));
    msg_clear_debug_lines();
    KHD_DEBUG::dump_design_partition_stat(*m_design);
    EXPECT_FALSE(has_line(debug_lines(), "FIT Dumping dangling ports information:"));

    // The first dump in this test ran with the switch unset, so the setting has to be looked up
    // again on each dump; a value cached by the first call would fail the checks below.
    TK_INI_SCOPE ini{{"fit2_dump_dangling_port_info", "on"}};
    msg_clear_debug_lines();
    KHD_DEBUG::dump_design_partition_stat(*m_design);
    const std::vector<std::string> lines = debug_lines();
    EXPECT_TRUE(has_line(lines, "FIT Dumping dangling ports information:"));
    EXPECT_TRUE(has_line(lines, " Partition a"));
    EXPECT_TRUE(has_line(lines, "... input port (a|i_dangling) has no fanin and fanout."));
    EXPECT_TRUE(has_line(lines, "... output port (a|o_fed) has no fanout."));
}

TEST_F(KhdDebugStats, MostRepeatedSelectionKeepsTheLastSortingTextsOnTies) {
    using KHD_DEBUG::select_most_repeated;
    struct CASE {
        std::map<std::string, uint64_t> table;
        size_t slots;
        std::vector<std::pair<std::string, uint64_t>> expected;
    };
    // The expected order fits a row of slots filled in key order, where a later text with an equal
    // count replaces the first smallest one. With seven counts of 2 and five slots, a to e fill
    // the row, f replaces a and g replaces b, giving f, g, c, d, e. In the last case f takes the
    // slot of b, while g with count 0 is too small to enter. With fewer texts than slots the
    // result is simply ordered by falling count.
    const CASE cases[] = {
        {{}, 5, {}},
        {{{"a", 1}, {"b", 3}}, 5, {{"b", 3}, {"a", 1}}},
        {{{"a", 2}, {"b", 2}, {"c", 2}, {"d", 2}, {"e", 2}, {"f", 2}, {"g", 2}},
         5,
         {{"f", 2}, {"g", 2}, {"c", 2}, {"d", 2}, {"e", 2}}},
        {{{"a", 9}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1}, {"f", 1}, {"g", 0}},
         5,
         {{"a", 9}, {"f", 1}, {"c", 1}, {"d", 1}, {"e", 1}}},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(select_most_repeated(c.table, c.slots), c.expected);
}

TEST_F(KhdDebugStats, HdbStatisticsFillTheObjectWithDebugMsgOffAndPrintInOrder) {
    build();
    HDB_NAMESPACE& ns = m_root->get_hdb();
    HDB_INSTANCE_NAME* root = ns.get_root();
    // 25 entities exceed the 20 lines of the top list, so the test can tell the capped list from
    // the uncapped count in the summary.
    for (int i = 0; i < 25; ++i) {
        HDB_INSTANCE_NAME* name = root->create_child("e" + std::to_string(i));
        name->set_source_component(ns.create_source_component("ent" + std::to_string(i)));
    }
    HDB_INSTANCE_NAME* group = root->create_child("grp");
    HDB_INSTANCE_NAME* member = root->create_child("grp_member");
    // Two names get a group: grp_member belongs to grp, and other belongs to zzz. Just the first
    // has a source location, hence 2 members and 1 with a location. The repeated amount of 3
    // agrees with the three letters of grp that begin grp_member; other shares no such text with
    // zzz.
    member->set_group(group);
    member->set_source_location("top.v:3");
    root->create_child("other")->set_group(group->create_child("zzz"));

    msg_clear_debug_lines();
    const QJsonObject object = KHD_DEBUG::dump_design_hdb_stat_to_json(*m_design, "after test");
    const std::vector<std::string> names = lines_of(object["HDB_INSTANCE_NAME"].toArray());
    EXPECT_TRUE(has_line(names, " -   # Group name repeated amount ... : 3"));
    EXPECT_TRUE(has_line(names, " - # Number of group member name: 2"));
    EXPECT_TRUE(has_line(names, " -   # Number of group member names with locations: 1"));
    const QJsonObject entities = object["HDB_ENTITY"].toObject();
    EXPECT_EQ(entities["Top 20 most-instantiated entities"].toArray().size(), 20);
    EXPECT_TRUE(has_line(lines_of(entities["Summary"].toArray()), "- # Entities: 25"));
    const std::vector<std::string> options = lines_of(object["HDB_OPTION"].toArray());
    EXPECT_TRUE(has_line(options, " - # max_number_target_options: 0"));
    EXPECT_EQ(object["Stats for ALL partitions combined"].toArray().at(0).toString().toStdString(),
              " - # of partitions: 1");

    // With debug_msg off the sections print nothing: the heading, the combined block, the flat block
    // and the one partition's block follow each other.
    std::vector<std::string> headings;
    // Keeps the block headings and ignores the figures between them, so the comparison below
    // checks which blocks appear and in which order.
    for (const std::string& line : debug_lines())
        if (line.rfind("HDB stat", 0) == 0 || line.rfind("HDB STAT", 0) == 0)
            headings.push_back(line);
    EXPECT_EQ(headings, (std::vector<std::string>{
                            "HDB STATS ... (after test)",
                            "HDB stat of ALL partitions combined (root_partition if pre-uniquify :/)",
                            "HDB stat of (flat block)", "HDB stat of partition () entity(_flat)"}));

    // Same design with the switch on: the entity section now reaches the log as well. The log is
    // cleared first so that lines from the earlier dump cannot satisfy the checks.
    TK_INI_SCOPE ini{{"debug_msg", "on"}};
    msg_clear_debug_lines();
    KHD_DEBUG::dump_design_hdb_stat(*m_design, "again");
    EXPECT_TRUE(has_line(debug_lines(), "HDB Entity Stats ..."));
    EXPECT_TRUE(has_line(debug_lines(), "HDB \"Top 20 most-instantiated entities:\""));
}

TEST_F(KhdDebugStats, ThreeEntitiesGiveThreeTopLines) {
    build();
    HDB_NAMESPACE& ns = m_root->get_hdb();
    // The instance with i == 2 takes the other branch of the name choice and is expected among
    // those without an entity, leaving ent0 and ent1 as the two real ones. The top list still has
    // three lines, well below its limit of 20.
    for (int i = 0; i < 3; ++i)
        ns.get_root()
            ->create_child("n" + std::to_string(i))
            ->set_source_component(ns.create_source_component(i == 2 ? "" : "ent" + std::to_string(i)));
    const QJsonObject entities = KHD_DEBUG::dump_hdb_entity_stat_for_design(*m_design);
    EXPECT_EQ(entities["Top 20 most-instantiated entities"].toArray().size(), 3);
    const std::vector<std::string> summary = lines_of(entities["Summary"].toArray());
    EXPECT_TRUE(has_line(summary, "- # Instances with no entity: 1"));
    EXPECT_TRUE(has_line(summary, "- # Instances to those entities: 2"));
}

TEST_F(KhdDebugStats, DesignStatDocumentWithSgateNetlists) {
    build_tree();
    // First pass, before any sgate model exists: the section must be present with four zero lines
    // rather than be left out.
    std::ostringstream empty;
    KHD_DEBUG::dump_design_stat(empty, *m_design, "no sgate");
    const QJsonObject none = QJsonDocument::fromJson(QByteArray::fromStdString(empty.str())).object();
    EXPECT_EQ(none["_stage"].toString().toStdString(), "no sgate");
    EXPECT_EQ(lines_of(none["CDB_SGATE stat across all partitions"].toArray()),
              (std::vector<std::string>{"- Num of sgate nodes: 0", "- Num of sgate iterms: 0",
                                        "- Num of sgate oterms: 0", "- Num of sgate unique node types: 0"}));
    EXPECT_TRUE(none["HDB stat"].toObject().contains("HDB_ASSIGNMENT"));

    // u_a: 120 types, type tN having N+1 nodes; u_b's model has another type and is skipped.
    KDB_STATE* a_state = m_a->get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    // This is a copy of the state's path; setting its model part leaves the state's own path as it
    // was.
    KDB_PATH a_path = a_state->get_path();
    a_path.set(KDB_PATH::MODEL, "sgate_netlist");
    auto* sgate = new CDB_SGATE_KDB_MODEL(a_path);
    a_state->put_model(sgate);
    // Runs on across the types, so node names and ids stay unique, and ends as the node total: 1 +
    // 2 + ... + 120 = 7260. With inputs A and B per node the input terminals come to 14520.
    uint32_t id = 0;
    for (int type = 0; type < 120; ++type)
        for (int n = 0; n <= type; ++n, ++id)
            sgate->get_sgate_netlist()->create_node("g" + std::to_string(id), id, {"A", "B"}, {"Y"},
                                                    "t" + std::to_string(1000 + type));
    KDB_STATE* b_state = m_b->get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    KDB_PATH path = b_state->get_path();
    path.set(KDB_PATH::MODEL, "sgate_netlist");
    // This model is stored under the same name, sgate_netlist, as the one in u_a, so a lookup by
    // name alone would find it; its type has to be checked before its netlist is read.
    b_state->put_model(new CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL(path));

    std::ostringstream text;
    KHD_DEBUG::dump_design_stat(text, *m_design, "after synthesis");
    const std::string json = text.str();
    // The key order is checked in the raw text because a parsed QJsonObject keeps its keys sorted
    // and would no longer show how the document was written.
    EXPECT_LT(json.find("\"CDB_SGATE stat across all partitions\""), json.find("\"HDB stat\""));
    EXPECT_LT(json.find("\"HDB stat\""), json.find("\"_stage\""));
    const QJsonObject document = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    const std::vector<std::string> lines =
        lines_of(document["CDB_SGATE stat across all partitions"].toArray());
    // Four summary lines and the 100 most frequent types. Counts fall from 120 for t1119, so the
    // hundredth is 21 for t1020, and the 20 types with 1 to 20 nodes are cut off.
    ASSERT_EQ(lines.size(), 104u);
    EXPECT_EQ(lines[0], "- Num of sgate nodes: " + std::to_string(id));
    EXPECT_EQ(lines[1], "- Num of sgate iterms: " + std::to_string(2 * id));
    EXPECT_EQ(lines[3], "- Num of sgate unique node types: 120");
    EXPECT_EQ(lines[4], "   - repeated node type count: 120 | t1119");
    EXPECT_EQ(lines.back(), "   - repeated node type count: 21 | t1020");
}

TEST_F(KhdDebugStats, MergedNetworksWriteTheStitchedFileAndUnloadOnlyWhatTheyLoaded) {
    build();
    // crf holds root 7 with child 8 and blc a lone root 3. fcd stays empty, which is different
    // from the null pointer passed later.
    KGL::FOREST<int, int> crf, blc, fcd;
    crf.add_child(crf.add_root(7), 8);
    blc.add_root(3);
    const std::string prefix =
        "khd_debug." + m_design->get_kdb_service()->get_name() + ".__merged__.placed.t";
    const std::string stitched = prefix + "-stitched-routing.gz";
    // The files go to the working directory. Leftovers from an earlier run would satisfy the
    // existence checks, so they are removed first.
    for (const char* kind : {"crf", "blc", "fcd"})
        std::filesystem::remove(prefix + "-" + kind + "-routing.gz");
    std::filesystem::remove(stitched);

    ASSERT_TRUE(DMGR_UTILITY::create_device(dstr_get_dev_part_enum_by_string("VT6_PART1")));
    DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    U2B2_PORT_MAP_DB port_maps;
    DBCM_CHIP chip(dstr_get_dev_part_enum_by_string("VT6_PART1"));
    // The bundle is given the addresses of the local chip and port map, so the singleton has to be
    // destroyed before this test returns.
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(&chip, nullptr, &port_maps));

    // Without write_networks only the stitched network is written; routing loaded here is unloaded.
    msg_clear_debug_lines();
    KHD_DEBUG::dump_merged_re_networks(*m_design, KHD_SNAPSHOT::PLACED, "t", &crf, &blc, &fcd, false);
    EXPECT_TRUE(std::filesystem::exists(stitched));
    EXPECT_FALSE(std::filesystem::exists(prefix + "-crf-routing.gz"));
    // The dump had to load the routing data for itself, as the message shows, and must put the die
    // back into the state it was found in.
    EXPECT_FALSE(die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    EXPECT_TRUE(has_line(debug_lines(), "Loading route info so we can dump stitched routing"));

    // Routing loaded before stays loaded; a null network writes no file.
    ASSERT_TRUE(die->load_data(DEV_DIE_INFO_TYPE_ROUTE));
    msg_clear_debug_lines();
    KHD_DEBUG::dump_merged_re_networks(*m_design, KHD_SNAPSHOT::PLACED, "t", &crf, &blc, nullptr, true);
    EXPECT_TRUE(die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    EXPECT_FALSE(has_line(debug_lines(), "Loading route info so we can dump stitched routing"));
    EXPECT_TRUE(std::filesystem::exists(prefix + "-crf-routing.gz"));
    EXPECT_TRUE(std::filesystem::exists(prefix + "-blc-routing.gz"));
    EXPECT_FALSE(std::filesystem::exists(prefix + "-fcd-routing.gz"));
    KTL_ZIFSTREAM in;
    ASSERT_TRUE(in.open(stitched));
    std::string text;
    ASSERT_TRUE(in.read_all(text));
    // Node 7 is a root of crf, so the stitched file gives it -1 as parent.
    EXPECT_NE(text.find(" 7 -1 parent=-1"), std::string::npos) << text;

    // Takes the preconditions away one after the other: first the port map with the device still
    // present, then the bundle and the device. In both cases the dump has to report the reason in
    // the log.
    DBCM_BUNDLE_SINGLETON::get_bundle()->set_base_port_map_db(nullptr);
    msg_clear_debug_lines();
    KHD_DEBUG::dump_merged_re_networks(*m_design, KHD_SNAPSHOT::PLACED, "t", &crf, &blc, &fcd, false);
    EXPECT_TRUE(has_line(debug_lines(), "Can't dump stitched routing - port map not loaded"));
    DBCM_BUNDLE_SINGLETON::destroy_instance();
    // The die pointer was obtained from this device and is not used from here on.
    DMGR_UTILITY::destroy_device();
    msg_clear_debug_lines();
    KHD_DEBUG::dump_merged_re_networks(*m_design, KHD_SNAPSHOT::PLACED, "t", &crf, &blc, &fcd, false);
    EXPECT_TRUE(has_line(debug_lines(), "Can't dump stitched routing - device database not loaded"));
}

TEST_F(KhdDebugStats, NetlistDumpGoesToTheAtmWriterOrUnderItsSwitchToTheSimpleDumper) {
    build_tree();
    const CDB_ATOM_NODE* lut = add_lut(*m_a, "f0");
    ASSERT_TRUE(DMGR_UTILITY::create_device(dstr_get_dev_part_enum_by_string("VT6_PART1")));
    CDB_CHIP_DB_ENTRY* chip = &m_design->get_flat().get_chip_db();
    const auto family = static_cast<DEV_FAMILY_ENUM>(15);
    // Built with the same arguments as the dump below uses, so the test follows the naming scheme
    // without spelling it out.
    const std::string file =
        khd_partition_debug_file_name(*m_a, KHD_SNAPSHOT::SYNTHESIZED, true, "atm", "%s");
    // Both writers record their calls outside the test object, so records of earlier tests must go
    // before the counts are checked.
    cga_clear_atm_file_calls();
    CUT_ATOM_DUMPER::clear_dumps();

    KHD_DEBUG::dump_netlist(*m_a, KHD_SNAPSHOT::SYNTHESIZED, chip, family, &m_a->get_hdb(), true);
    const std::vector<CGA_ATM_FILE_CALL> calls = cga_atm_file_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file_name, file);
    EXPECT_FALSE(calls[0].has_hierarchies);
    EXPECT_EQ(calls[0].chip, chip);
    EXPECT_EQ(calls[0].family, family);
    EXPECT_EQ(calls[0].names, &m_a->get_hdb());
    EXPECT_EQ(calls[0].netlist, &m_a->get_netlist());
    // The use and content numbers appear again in the first line of the written file, together
    // with the family, which is checked further down.
    EXPECT_EQ(calls[0].use, 5);
    EXPECT_EQ(calls[0].content, 8);
    EXPECT_TRUE(calls[0].first_flag);
    EXPECT_FALSE(calls[0].second_flag);
    EXPECT_TRUE(CUT_ATOM_DUMPER::get_dumps().empty());
    const std::string atm = KHD_TEST::read_file(file);
    EXPECT_EQ(atm.rfind("atm use 5 content 8 family 15 chip 1 names ", 0), 0u) << atm;
    // The leading newline ties the id to the start of a line; without it, id 12 would also be
    // found inside 112.
    EXPECT_NE(atm.find("\n" + std::to_string(lut->get_id()) + " " + std::to_string(lut->get_node_type()) +
                       " " + lut->get_hpath() + " "),
              std::string::npos)
        << atm;

    {
        TK_INI_SCOPE ini({{"khd_dump_netlists_simple", "on"}});
        // The file of the first dump is removed, so what is read below must come from the simple
        // dumper.
        std::filesystem::remove(file);
        KHD_DEBUG::dump_netlist(*m_a, KHD_SNAPSHOT::SYNTHESIZED, chip, family, &m_a->get_hdb(), true);
        const std::vector<CUT_ATOM_DUMPER::DUMP> dumps = CUT_ATOM_DUMPER::get_dumps();
        ASSERT_EQ(dumps.size(), 1u);
        EXPECT_EQ(dumps[0].file_name, file);
        EXPECT_TRUE(dumps[0].flag);
        // The record was not cleared after the first dump, so a count that is still 1 shows that
        // the ATM writer was not called again.
        EXPECT_EQ(cga_atm_file_calls().size(), 1u);
        const std::string simple = KHD_TEST::read_file(file);
        EXPECT_EQ(simple.find("atm use"), std::string::npos) << simple;
        EXPECT_NE(simple.find(std::to_string(lut->get_id()) + " "), std::string::npos) << simple;
    }
    std::filesystem::remove(file);
    DMGR_UTILITY::destroy_device();
}

TEST_F(KhdDebugStats, PreservedSlacksAndPortMapStatisticsComeFromTheirLibraries) {
    build_tree();
    // Without routing the partition has no slack file.
    const std::string load_file =
        khd_partition_debug_file_name(*m_a, KHD_SNAPSHOT::PLACED, true, "prs", "%s");
    const std::string commit_file =
        khd_partition_debug_file_name(*m_a, KHD_SNAPSHOT::PLACED, false, "prs", "%s");
    std::filesystem::remove(load_file);
    std::filesystem::remove(commit_file);
    KHD_DEBUG::dump_preserved_slacks(*m_a, KHD_SNAPSHOT::PLACED, true);
    EXPECT_FALSE(std::filesystem::exists(load_file));

    // The routing and mapping models are put into this state after the first dump, so the same
    // partition is tested without and with its data.
    KDB_STATE& state = *m_a->get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    KDB_PATH path(m_a->get_vlnv());
    path.set_model("routing");
    auto* routing = new CDB_ROUTING_MODEL(path);
    routing->get_preserved_slacks().add({5, -20, 100});
    routing->get_preserved_slacks().add({2, 30, 90});
    state.put_model(routing);
    KHD_DEBUG::dump_preserved_slacks(*m_a, KHD_SNAPSHOT::PLACED, false);
    EXPECT_NE(commit_file.find(".placed-commit.prs"), std::string::npos) << commit_file;
    // The header gives the number of slacks, and the entries keep the order in which they were
    // added: 5 comes before 2.
    EXPECT_EQ(KHD_TEST::read_file(commit_file), "preserved slacks 2\n5 -20 100\n2 30 90\n");
    std::filesystem::remove(commit_file);

    // The partition with a port map prints the database's own statistics; the others have none.
    path.set_model(U2B2_MAPPING_MODEL::s_model_type_string);
    auto* mapping = new U2B2_MAPPING_MODEL(path);
    // One entry of type 0 and two of type 1 give the 3 in the statistics. The last two share the
    // text o2.0 and differ in their number, 1 and 3, so they count separately.
    mapping->get_port_map_db().set(0, {1, "i1.0"}, "t0");
    mapping->get_port_map_db().set(1, {1, "o2.0"}, "r0");
    mapping->get_port_map_db().set(1, {3, "o2.0"}, "r1");
    state.put_model(mapping);
    msg_clear_debug_lines();
    KHD_DEBUG::dump_u2b2_stat(*m_design);
    std::vector<std::string> expected;
    // Expected lines are built by walking the design's own partition list, so the test does not
    // depend on the order in which build_tree creates them. The address comparison picks out the
    // one partition with a port map.
    for (const KHD_PARTITION& partition : m_design->get_partitions()) {
        expected.push_back("==== U2B2 Stats for partition \"" + partition.get_partition_name() + "\" ====");
        if (&partition != m_a) {
            expected.push_back("U2B2 is not available for this partition.");
            continue;
        }
        for (const char* line :
             {"u2b2 port map entries 3", "  timing (type 0) 1", "  routing (type 1) 2", "  relocations 0"})
            expected.push_back(line);
    }
    EXPECT_EQ(debug_lines(), expected);
}

}  // namespace khd_debug_stats_test
