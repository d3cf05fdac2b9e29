// The compiled-in tie-off tables: their rows and bit settings, and what each node type gets from them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "fabric/bsgi_tie_off.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "testkit.h"

namespace bsgi_mz_tie_off_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// "port[i]=SETTING" of every port the tables touched ("+sep" when marked for a net of its own), in node
// order; untouched ports are left out.
std::string touched_of(const BSG_NODE* node) {
    // Builds the text the tests compare, such as "frzlogic[0]=GND+sep". The port order is the
    // order in which the node's ports were added, so an expected string depends on how the helper
    // that made the node added them.
    std::string text;
    for (const BSG_PORT* port : node->get_ports()) {
        // The mark for a net of its own is a property kept apart from the connection type, so it
        // is read separately and appended as a suffix.
        const bool marked = port->get_properties().has_int_key("needs_separate_net");
        // CONNECTED is also what a port reports when no table has changed it, whether or not it
        // has a net. A port that is still CONNECTED but carries the mark is printed, so a stray
        // mark cannot go unnoticed.
        if (port->get_connection_type() == BSG_PORT::CONNECTED && !marked)
            continue;
        text += text.empty() ? "" : " ";
        text += port->get_name();
        // A port without bus indices prints its bare name, with no brackets.
        for (int index : port->get_bus_indices())
            text += "[" + std::to_string(index) + "]";
        text += "=" + bsg_tie_off_setting_text(port->get_connection_type()) + (marked ? "+sep" : "");
    }
    return text;
}

// Makes nodes that carry the ports the tables look for, then runs the manager on them. Both node
// helpers set the type as given, since the type decides which tables apply, and the last character
// of the name matters for the bit settings.
class BsgiMzTieOff : public BSGI_BRIDGE_FIXTURE {
  protected:
    // A node with one port [0] for each name of every port table, and the tile buses.
    static BSG_NODE* table_node(BSG_NETLIST& netlist, const std::string& name, const std::string& type) {
        BSG_NODE* node = netlist.create_node_if_needed(name).node;
        node->set_node_type(type);
        // Names recur across tables (frzlogic) and inside one table (clk0regscan). The set gives
        // each name a single port, placed where the name first appears, which is why frzlogic
        // comes before nfrzdrv and shfrw in the expected strings.
        std::set<std::string> seen;
        for (const BSGI_PORT_TIE_OFF_TABLE& table : bsgi_port_tie_off_tables())
            for (int row = 0; row < table.num_rows; ++row)
                if (seen.insert(table.rows[row].port_name).second)
                    node->add_port(new BSG_PORT(node, table.rows[row].port_name, BSG_END_POINT::INPUT, {0}));
        return node;
    }
    // Adds eleven buses of twelve one-bit ports, then four single ports, 136 in all. Indices 0 to
    // 11 cover the highest bit the settings reach. The order of the bus names fixes the order of
    // the long expected strings below.
    static BSG_NODE* tile_node(BSG_NETLIST& netlist, const std::string& name, const std::string& type) {
        BSG_NODE* node = netlist.create_node_if_needed(name).node;
        node->set_node_type(type);
        for (const char* bus :
             {"upndn_t", "upndn_b", "enser_top", "clkin_top", "other_enser", "enser_m", "enser_buf_top",
              "enser_buf_bot", "clkin_bottom", "last_tile", "s166_39_0__iooct_enser__enser"})
            for (int i = 0; i < 12; ++i)
                node->add_port(new BSG_PORT(node, bus, BSG_END_POINT::INPUT, {i}));
        for (const char* port : {"frzlogic", "frzreg", "nfrzdrv", "csren"})
            node->add_port(new BSG_PORT(node, port, BSG_END_POINT::INPUT, {0}));
        return node;
    }
    // Runs a fresh manager, but the recipe belongs to the caller and is handed on from call to
    // call, so a test can check at its end that none of its nodes recorded an operation.
    static std::string apply(BSG_NODE* node, BSG_RECIPE& recipe) {
        BSGI_MZ_TIE_OFF_MANAGER().apply_tie_offs(node, &recipe);
        return touched_of(node);
    }
};

// One port table as the Part lists it: runs of rows with one setting and flag.
struct TABLE_RUN {
    // Kept as text so that it compares directly with what bsg_tie_off_setting_text returns for a
    // real row.
    const char* setting;
    // The opposite sense of the row's shared_net field: true here stands for shared_net == 0
    // there.
    bool separate;
    std::vector<const char*> names;
};
// Flattens the runs into one line per name, such as "frzlogic GND separate", keeping order and
// repeats. Two runs with the same setting and flag stay apart when other rows lie between them,
// because the comparison is sensitive to order.
std::vector<std::string> rows_of(const std::vector<TABLE_RUN>& runs) {
    std::vector<std::string> rows;
    for (const TABLE_RUN& run : runs)
        for (const char* name : run.names)
            rows.push_back(std::string(name) + " " + run.setting + (run.separate ? " separate" : " shared"));
    return rows;
}
// Renders a compiled-in table in the same form as the overload above, so the two can be compared
// as plain vectors and a mismatch shows readable rows. The setting has to be cast back to the enum
// before it can be turned into text.
std::vector<std::string> rows_of(const BSGI_PORT_TIE_OFF_TABLE& table) {
    std::vector<std::string> rows;
    for (int row = 0; row < table.num_rows; ++row)
        rows.push_back(
            std::string(table.rows[row].port_name) + " " +
            bsg_tie_off_setting_text(static_cast<BSG_PORT::CONNECTION_TYPE>(table.rows[row].setting)) +
            (table.rows[row].shared_net == 0 ? " separate" : " shared"));
    return rows;
}

}  // namespace bsgi_mz_tie_off_test

using namespace bsgi_mz_tie_off_test;

// The tables' row counts in order, doubled rows kept, and every table row by row.
TEST_F(BsgiMzTieOff, ThePortTablesRowByRow) {
    // Twenty-five tables. The counts are written out by hand and checked against both the real
    // tables and the expected rows below, so a row left out of either side shows up as a wrong
    // number.
    const std::vector<std::pair<std::string, int>> counts = {
        {"LAB-50", 54},      {"LAB", 49},         {"MLAB-50", 53}, {"MLAB", 55},    {"DSP", 12},
        {"M20K", 3},         {"IO48", 4},         {"DCM-IO", 31},  {"HSSI", 32},    {"RT-LAB", 3},
        {"RT-M20K-DSPR", 3}, {"RT-MPTOL-CRC", 3}, {"RT-HIOR", 3},  {"RT-MPTPR", 4}, {"RT-MPTOL", 2},
        {"RT-MPTOR", 2},     {"RT-DSPL", 2},      {"RT-HIOL", 5},  {"TAP-CS", 3},   {"TS-BASE", 5},
        {"TS-BASE-RED", 5},  {"HSEAM", 1},        {"VSEAM", 1},    {"CLKSW-Z", 1},  {"CLKSW-F", 1}};
    // The vector keeps the order of the tables for the comparison with the counts; the map, which
    // sorts by name, serves to look up a table's rows.
    std::vector<std::pair<std::string, int>> tables;
    std::map<std::string, std::vector<std::string>> rows;
    for (const BSGI_PORT_TIE_OFF_TABLE& table : bsgi_port_tie_off_tables()) {
        tables.push_back({table.name, table.num_rows});
        rows[table.name] = rows_of(table);
    }
    EXPECT_EQ(tables, counts);

    // Every table as the Part lists it; tables listed together share their rows.
    std::map<std::string, std::vector<std::string>> part;
    // Stores the same rows under each of the given names, for tables with equal contents. The
    // names are copied into strings during the call, so the pointers in the runs need to live no
    // longer than that.
    const auto put = [&part](std::initializer_list<const char*> names, const std::vector<TABLE_RUN>& runs) {
        for (const char* name : names)
            part[name] = rows_of(runs);
    };
    // 28 + 1 + 2 + 1 + 3 + 11 + 8 = 54 rows. clk0regscan stands twice in the GND run and has to
    // stay doubled, or the count would be 53.
    put({"LAB-50"},
        {{"VCC", false, {"labclka",  "labclkb", "labclkc", "labclkd", "leima",   "leimb",   "leimdc0_",
                         "leimdc1_", "leime0_", "leime1_", "leimf0_", "leimf1_", "lsima",   "lsimb",
                         "lsimc",    "lsimd",   "lsime",   "lsimf",   "clkmx",   "lsim[0]", "lsim[1]",
                         "lsim[2]",  "lsim[3]", "lsim[4]", "lsim[5]", "lsim[6]", "lsim[7]", "labnccin"}},
         {"GND", false, {"labatscin"}},
         {"GND", true, {"frzlogic", "frzreg"}},
         {"VCC", true, {"nfrzdrv"}},
         {"GND", true, {"tverify", "tverify_opbii", "tverify_opbit"}},
         {"GND",
          false,
          {"clk0regscan", "regscan", "regscanclken", "regscanin_l", "regscanin_r", "t_regscan", "clk0regscan",
           "regscanout0_h", "b_regscanout0", "t_dftunload", "t_regscan_ce"}},
         {"VCC", false, {"vcchg_la", "vccl_la", "leimc0", "leimc1", "leimd0", "leimd1", "leime", "leimf"}}});
    // Compared with LAB-50, this list has no labclk and no tverify rows, uses the s_ names for the
    // three freeze ports, and adds s_dl_clear and t_pre_config: 54 - 4 - 3 + 2 = 49.
    put({"LAB"},
        {{"VCC", false, {"leima",   "leimb",   "leimdc0_", "leimdc1_", "leime0_", "leime1_",
                         "leimf0_", "leimf1_", "lsima",    "lsimb",    "lsimc",   "lsimd",
                         "lsime",   "lsimf",   "clkmx",    "lsim[0]",  "lsim[1]", "lsim[2]",
                         "lsim[3]", "lsim[4]", "lsim[5]",  "lsim[6]",  "lsim[7]", "labnccin"}},
         {"GND", false, {"labatscin"}},
         {"GND", true, {"s_frzlogic", "s_frzreg"}},
         {"VCC", true, {"s_nfrzdrv"}},
         {"GND",
          false,
          {"clk0regscan", "regscan", "regscanclken", "regscanin_l", "regscanin_r", "t_regscan", "clk0regscan",
           "regscanout0_h", "b_regscanout0", "t_dftunload", "t_regscan_ce", "s_dl_clear", "t_pre_config"}},
         {"VCC", false, {"vcchg_la", "vccl_la", "leimc0", "leimc1", "leimd0", "leimd1", "leime", "leimf"}}});
    // The row clock buffers are listed both as rowclk_buf0 and as rowclk_buf[0], which are
    // different port names to the table. The leimc0 to leimf names stand in the first run here,
    // not in the last as in LAB, so the runs cannot be copied from there.
    put({"MLAB"},
        {{"VCC", false, {"leima",         "leimb",         "leimc0",        "leimc1",        "leimd0",
                         "leimd1",        "leime",         "leimf",         "lsim",          "lsima",
                         "lsimb",         "lsimc",         "lsimd",         "lsime",         "lsimf",
                         "lsimg",         "lsimh",         "lsim[0]",       "lsim[1]",       "lsim[2]",
                         "lsim[3]",       "lsim[4]",       "lsim[5]",       "lsim[6]",       "lsim[7]",
                         "rowclk_buf0",   "rowclk_buf1",   "rowclk_buf2",   "rowclk_buf3",   "rowclk_buf4",
                         "rowclk_buf5",   "rowclk_buf[0]", "rowclk_buf[1]", "rowclk_buf[2]", "rowclk_buf[3]",
                         "rowclk_buf[4]", "rowclk_buf[5]", "labnccin"}},
         {"GND", false, {"labatscin"}},
         {"GND", true, {"s_frzlogic", "s_frzreg"}},
         {"VCC", true, {"s_nfrzdrv"}},
         {"GND",
          false,
          {"clk0regscan", "regscan", "regscanclken", "regscanin_l", "regscanin_r", "t_regscan", "clk0regscan",
           "b_regscanout0", "t_dftunload", "s_dl_clear", "t_pre_config"}},
         {"VCC", false, {"vcchg_la", "vccl_la"}}});
    // The cascade and chain inputs are set to UNKNOWN_X, not to a supply level, and are listed
    // with and without the underscore before "in". labclk between the two groups keeps them as
    // separate runs.
    put({"DSP"}, {{"VCC", false, {"leim", "leimr", "clkmx"}},
                  {"UNKNOWN_X", false, {"cascade_in", "chain_in", "redcascade_in", "redchain_in"}},
                  {"VCC", false, {"labclk"}},
                  {"UNKNOWN_X", false, {"cascadein", "chainin", "redcascadein", "redchainin"}}});
    put({"M20K"}, {{"VCC", false, {"leim", "leiml", "clkmx"}}});
    put({"IO48"},
        {{"GND", true, {"frzlogic", "frzreg"}}, {"VCC", true, {"nfrzdrv"}}, {"VCC", false, {"csren"}}});
    // Six channels with two ports each give 12 names per level; frzlogic makes 13 GND rows and the
    // four nfrz names make 16 VCC rows. With the last two shared rows that is 31.
    put({"DCM-IO"},
        {{"GND",
          true,
          {"ch0_pcs_chnl_hip_frzreg", "ch0_pld_chnl_hip_frzreg", "ch1_pcs_chnl_hip_frzreg",
           "ch1_pld_chnl_hip_frzreg", "ch2_pcs_chnl_hip_frzreg", "ch2_pld_chnl_hip_frzreg",
           "ch3_pcs_chnl_hip_frzreg", "ch3_pld_chnl_hip_frzreg", "ch4_pcs_chnl_hip_frzreg",
           "ch4_pld_chnl_hip_frzreg", "ch5_pcs_chnl_hip_frzreg", "ch5_pld_chnl_hip_frzreg", "frzlogic"}},
         {"VCC",
          true,
          {"nfrzdrv", "nfrzdrv__tfthru", "nfrzlogic", "nfrzlogic__tfthru", "ch0_pcs_chnl_hip_nfrzdrv",
           "ch0_pld_chnl_hip_nfrzdrv", "ch1_pcs_chnl_hip_nfrzdrv", "ch1_pld_chnl_hip_nfrzdrv",
           "ch2_pcs_chnl_hip_nfrzdrv", "ch2_pld_chnl_hip_nfrzdrv", "ch3_pcs_chnl_hip_nfrzdrv",
           "ch3_pld_chnl_hip_nfrzdrv", "ch4_pcs_chnl_hip_nfrzdrv", "ch4_pld_chnl_hip_nfrzdrv",
           "ch5_pcs_chnl_hip_nfrzdrv", "ch5_pld_chnl_hip_nfrzdrv"}},
         {"VCC", false, {"csr_en"}},
         {"GND", false, {"tregscanclk0_t"}}});
    put({"RT-LAB", "RT-M20K-DSPR", "RT-MPTOL-CRC"},
        {{"VCC", true, {"nfrzdrv"}}, {"GND", true, {"shfrw", "frzlogic"}}});
    put({"RT-HIOR"}, {{"VCC", true, {"nfrzdrv", "t_nrpi_freeze"}}, {"GND", true, {"frzlogic"}}});
    put({"RT-MPTPR"}, {{"VCC", true, {"nfrzdrv"}},
                       {"GND", true, {"mpt_hps_local_ctrl_0", "mpt_hps_local_ctrl_1", "frzlogic"}}});
    put({"RT-MPTOL", "RT-MPTOR", "RT-DSPL"}, {{"VCC", true, {"nfrzdrv"}}, {"GND", true, {"frzlogic"}}});
    // Three runs although two have the same setting and flag: the freeze inputs come after the GND
    // rows, and merging them with nfrzdrv would change the row order.
    put({"RT-HIOL"}, {{"VCC", true, {"nfrzdrv"}},
                      {"GND", true, {"shfrw", "frzlogic"}},
                      {"VCC", true, {"t_nrpi_freeze", "b_nrpi_freeze"}}});
    put({"TAP-CS"}, {{"GND", true, {"s6__emulation_sclk", "s6__rscan_sclk", "s8__shfrw"}}});
    put({"TS-BASE", "TS-BASE-RED"},
        {{"VCC", true, {"s4__nfrzdrv"}},
         {"GND", true, {"s4__frzreg", "s4__frzlogic", "s5__rscan_rowclk", "s5__emulation_rowclk"}}});
    put({"HSEAM"}, {{"VCC", true, {"s2__clr_n"}}});
    put({"VSEAM", "CLKSW-Z", "CLKSW-F"}, {{"VCC", true, {"s4__clr_n"}}});
    // MLAB-50 is LAB-50 without its regscanout0_h row, 54 - 1 = 53. It is edited as a copy, so
    // LAB-50 must already be filled in and stays unchanged.
    std::vector<std::string> mlab_50 = part["LAB-50"];
    std::erase(mlab_50, "regscanout0_h GND shared");
    part["MLAB-50"] = mlab_50;
    // Four ports for each of six channels give 24 names, the port in the outer loop and the
    // channel in the inner one. The other runs add 1 + 1 + 4 + 1 + 1, which makes 32.
    std::vector<const char*> hssi_vcc;
    std::vector<std::string> channel_names;
    for (const char* port :
         {"pld_partial_reconfig", "pld_pma_nrpi_freeze", "pld_scan_mode_n", "pld_scan_shift_n"})
        for (int ch = 0; ch < 6; ++ch)
            channel_names.push_back("ch" + std::to_string(ch) + "_" + port);
    // The pointers are taken in a second loop, after channel_names has its final size. Taken while
    // it was still growing, they could dangle once the vector moved its strings. channel_names
    // must also outlive the call that reads them.
    for (const std::string& name : channel_names)
        hssi_vcc.push_back(name.c_str());
    put({"HSSI"},
        {{"VCC", false, hssi_vcc},
         {"GND", true, {"pcs_frzreg_in_bot"}},
         {"VCC", true, {"pcs_nfrzdrv_in_bot"}},
         {"VCC",
          false,
          {"pcs_plniotri_in_bot", "pcs_usermode_in_bot", "iocsr_rdy_dly_in_bot", "iocsr_rdy_in_bot"}},
         {"VCC", true, {"pcs_npor_in_bot"}},
         {"GND", false, {"csrin"}}});
    // Checked before the loop because part[name] would insert an empty entry for a missing table
    // and so change the size.
    ASSERT_EQ(part.size(), counts.size());
    for (const auto& [name, count] : counts) {
        // Tests the hand-written list against the hand-written count, so a slip in this test is
        // told apart from a change in the real table, which the next check catches.
        EXPECT_EQ(part[name].size(), static_cast<size_t>(count)) << name;
        EXPECT_EQ(rows[name], part[name]) << name;
    }
}

// The 43 settings in load order, then the LVDS-tile and IO-tile arrays made of them.
TEST_F(BsgiMzTieOff, TheBitSettings) {
    struct EXPECTED {
        const char* port;
        int location, initial_bit, last_bit;
        unsigned value;
        bool override;
    };
    // Filled in load order, since the comparison goes by index: 12 + 8 + 8 + 8 + 7 = 43.
    std::vector<EXPECTED> expected;
    for (int location = 0; location <= 11; ++location)
        expected.push_back({"s166_39_0__iooct_enser__enser", location, 0, 0, 0, false});
    // At location k the lowest k + 1 bits of upndn_t are set and the lowest k bits of upndn_b.
    // Location 2 has 7 and 3, so bits 0 to 2 and bits 0 to 1 are VCC and the rest up to bit 11 are
    // GND.
    const unsigned upndn_t[] = {1, 3, 7, 15, 31, 63, 127, 255};
    const unsigned upndn_b[] = {0, 1, 3, 7, 15, 31, 63, 127};
    for (int location = 0; location <= 7; ++location)
        expected.push_back({"upndn_t", location, 0, 11, upndn_t[location], false});
    for (int location = 0; location <= 7; ++location)
        expected.push_back({"upndn_b", location, 0, 11, upndn_b[location], false});
    // The settings made for an end location, 7 or 0. The two with override set, other_enser and
    // enser_m, are the ones that end up in the recipe and not on the port. last_tile is 1 at
    // location 0 and 0 at the seven locations added next.
    for (const EXPECTED& e : std::vector<EXPECTED>{{"enser_top", 7, 0, 0, 0, false},
                                                   {"clkin_top", 7, 0, 0, 0, false},
                                                   {"other_enser", 7, 7, 10, 0, true},
                                                   {"enser_m", 7, 8, 11, 0, true},
                                                   {"enser_buf_top", 7, 8, 11, 0, false},
                                                   {"enser_buf_bot", 0, 8, 11, 0, false},
                                                   {"clkin_bottom", 0, 0, 0, 0, false},
                                                   {"last_tile", 0, 0, 0, 1, false}})
        expected.push_back(e);
    for (int location = 1; location <= 7; ++location)
        expected.push_back({"last_tile", location, 0, 0, 0, false});

    const std::vector<const BSGI_TIE_OFF_SETTING*>& settings = bsgi_tie_off_single_settings();
    // These sizes are asserted, not just expected, because the loop below indexes both vectors.
    ASSERT_EQ(settings.size(), 43u);
    ASSERT_EQ(expected.size(), 43u);
    for (size_t k = 0; k < expected.size(); ++k) {
        const BSGI_TIE_OFF_SETTING& s = *settings[k];
        const EXPECTED& e = expected[k];
        EXPECT_STREQ(s.m_port_name, e.port) << k;
        EXPECT_EQ(s.m_location, e.location) << k;
        EXPECT_EQ(s.m_initial_bit, e.initial_bit) << k;
        EXPECT_EQ(s.m_last_bit, e.last_bit) << k;
        EXPECT_EQ(s.m_value, e.value) << k;
        EXPECT_EQ(s.m_override, e.override) << k;
        EXPECT_EQ(s.m_shared_net, 1) << k;
        std::vector<BSG_PORT::CONNECTION_TYPE> bits;
        // Entry i belongs to port bit m_initial_bit + i, so bit 0 of the value goes to the first
        // bit of the range, not to bit 0 of the port. For other_enser, entry 0 is port bit 7 and
        // entry 3 is port bit 10.
        for (int i = 0; i <= e.last_bit - e.initial_bit; ++i)
            bits.push_back((e.value >> i & 1) != 0 ? BSG_PORT::VCC : BSG_PORT::GND);
        EXPECT_EQ(s.m_bsg_connection_settings, bits) << k;
    }
    // The 43 settings split at index 12: the first twelve form the LVDS-tile array and the
    // remaining 31 the IO-tile array, both in load order.
    ASSERT_EQ(bsgi_lvds_tile_tie_off_settings().size(), 12u);
    ASSERT_EQ(bsgi_io_tile_tie_off_settings().size(), 31u);
    for (size_t k = 0; k < 43; ++k) {
        const BSGI_TIE_OFF_SETTING& copy =
            k < 12 ? bsgi_lvds_tile_tie_off_settings()[k] : bsgi_io_tile_tie_off_settings()[k - 12];
        // Unlike EXPECT_STREQ above, this compares the pointers, so the array entry must hold the
        // very same name pointer as the single setting.
        EXPECT_EQ(copy.m_port_name, settings[k]->m_port_name);
        EXPECT_EQ(copy.m_location, settings[k]->m_location);
        EXPECT_EQ(copy.m_bsg_connection_settings, settings[k]->m_bsg_connection_settings);
    }

    // Bits repeat every 32 indices; a range ending below its start by more than one is refused.
    BSGI_TIE_OFF_SETTING wide(0, 0, 33, "w", 1, 1, false);
    wide.init_connection_settings();
    ASSERT_EQ(wide.m_bsg_connection_settings.size(), 34u);
    EXPECT_EQ(wide.m_bsg_connection_settings[32], BSG_PORT::VCC);
    EXPECT_EQ(wide.m_bsg_connection_settings[33], BSG_PORT::GND);
    // The range 5 to 3 has a computed length of 3 - 5 + 1 = -1, which no vector size can equal. A
    // last bit just one below the first gives length 0, matching an empty vector, and passes.
    BSGI_TIE_OFF_SETTING backwards(0, 5, 3, "w", 1, 1, false);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(backwards.init_connection_settings()),
              "(int)m_bsg_connection_settings.size() == (m_last_bit-m_initial_bit +1)");
}

// Types whose tables need no fan-in default, by base family.
TEST_F(BsgiMzTieOff, PortTablesByTypeAndFamily) {
    BSG_NETLIST netlist;
    BSG_RECIPE recipe;
    // The base family is chosen before the nodes are handled, because it decides which table a
    // type gets: cc_ts_base_bf gets none under 50 but the five TS-BASE rows under 28.
    use_base_family(50);
    EXPECT_EQ(apply(table_node(netlist, "TS_0", "cc_ts_base_bf"), recipe), "");
    const std::string lab_50 = apply(table_node(netlist, "LAB_50", "la_lab"), recipe);
    EXPECT_NE(lab_50.find("labclka[0]=VCC"), std::string::npos);
    EXPECT_NE(lab_50.find("frzlogic[0]=GND+sep"), std::string::npos);
    // The search for "frzlogic[0]=GND+sep" would also succeed inside "s_frzlogic[0]=GND+sep", so
    // this check is what shows that the LAB-50 names were used and not those of LAB.
    EXPECT_EQ(lab_50.find("s_frzlogic"), std::string::npos);
    // labclkd is a row of MLAB-50 and not of MLAB, so finding it proves which of the two tables
    // was taken.
    EXPECT_NE(apply(table_node(netlist, "MLAB_50", "cw_ml_mlab"), recipe).find("labclkd[0]=VCC"),
              std::string::npos);
    EXPECT_EQ(apply(table_node(netlist, "RT_1", "rt_lab_base"), recipe),
              "frzlogic[0]=GND+sep nfrzdrv[0]=VCC+sep shfrw[0]=GND+sep");

    use_base_family(28);
    EXPECT_EQ(
        apply(table_node(netlist, "TS_1", "cc_ts_base_bf"), recipe),
        "s4__nfrzdrv[0]=VCC+sep s4__frzreg[0]=GND+sep s4__frzlogic[0]=GND+sep s5__rscan_rowclk[0]=GND+sep "
        "s5__emulation_rowclk[0]=GND+sep");
    BSG_NODE* lab = table_node(netlist, "LAB_1", "la_lab");
    // Gives one port a net before the tables run. A port table leaves such a port alone, while a
    // bit setting ties it off all the same, as the next test shows.
    lab->lookup_port("leima", {0})->connect_net("n");
    const std::string lab_other = apply(lab, recipe);
    EXPECT_EQ(lab_other.find("labclka"), std::string::npos);
    EXPECT_EQ(lab_other.find("leima["), std::string::npos);
    EXPECT_NE(lab_other.find("s_frzlogic[0]=GND+sep"), std::string::npos);
    // 49 rows: the doubled clk0regscan counted once, the connected leima left alone.
    size_t touched = 0;
    // 49 rows less the repeated clk0regscan and the connected leima leave 47 ports.
    for (const BSG_PORT* port : lab->get_ports())
        touched += port->get_connection_type() != BSG_PORT::CONNECTED;
    EXPECT_EQ(touched, 47u);
    EXPECT_EQ(lab->lookup_port("leima", {0})->get_connection_type(), BSG_PORT::CONNECTED);
    EXPECT_FALSE(lab->lookup_port("leima", {0})->get_properties().has_int_key("needs_separate_net"));
    EXPECT_NE(apply(table_node(netlist, "DSP_2", "ds_dsp"), recipe).find("cascade_in[0]=UNKNOWN_X"),
              std::string::npos);
    // Port tables write straight to the ports and record nothing, and none of the types used so
    // far gets the fan-in default, which would have added operations.
    EXPECT_TRUE(recipe.get_operations().empty());

    // A port table row marking an already marked port.
    const BSGI_PORT_TIE_OFF row{"frzlogic", BSG_PORT::GND, 0};
    // The type does not matter here, since apply_port_tie_offs is handed its rows directly. The
    // first call sets the mark; the second finds it already there and stops, so a row with
    // shared_net 0 can be applied just once to a port.
    BSG_NODE* twice = table_node(netlist, "TWICE_0", "x");
    BSGI_MZ_TIE_OFF_MANAGER manager;
    manager.apply_port_tie_offs(twice, &row, 1);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(manager.apply_port_tie_offs(twice, &row, 1)),
              "!props.has_int_key(\"needs_separate_net\")");
    // A row may set a port to VCC, GND, UNKNOWN_X or HI_Z, and UNCONNECTED is refused. The row
    // asks for a shared net, so the mark left by the call above plays no part in this error.
    const BSGI_PORT_TIE_OFF bad{"frzlogic", BSG_PORT::UNCONNECTED, 1};
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(manager.apply_port_tie_offs(twice, &bad, 1)),
              "tie_off.setting == BSG_PORT::VCC || tie_off.setting == BSG_PORT::GND || tie_off.setting == "
              "BSG_PORT::UNKNOWN_X || tie_off.setting == BSG_PORT::HI_Z");
}

// Bit settings by the node name's last digit: a connected port is set too; override records operations.
TEST_F(BsgiMzTieOff, BitSettingsByTheNamesLastDigit) {
    BSG_NETLIST netlist;
    BSG_RECIPE recipe;
    BSGI_MZ_TIE_OFF_MANAGER manager;
    BSG_NODE* tile = tile_node(netlist, "IO_7", "io_48_lvds_tile");
    // This port has a net, yet it is expected as GND below.
    tile->lookup_port("enser_top", {0})->connect_net("n");
    // The whole IO-tile array is offered, and apply_setting itself skips the entries whose
    // location is not the 7 at the end of the node's name.
    for (const BSGI_TIE_OFF_SETTING& setting : bsgi_io_tile_tie_off_settings())
        manager.apply_setting(tile, setting, &recipe);
    // 255 for upndn_t gives VCC on bits 0 to 7, and 127 for upndn_b gives VCC on bits 0 to 6.
    // other_enser and enser_m are missing because their override settings leave the port itself as
    // it was.
    EXPECT_EQ(
        touched_of(tile),
        "upndn_t[0]=VCC upndn_t[1]=VCC upndn_t[2]=VCC upndn_t[3]=VCC upndn_t[4]=VCC upndn_t[5]=VCC "
        "upndn_t[6]=VCC upndn_t[7]=VCC upndn_t[8]=GND upndn_t[9]=GND upndn_t[10]=GND upndn_t[11]=GND "
        "upndn_b[0]=VCC upndn_b[1]=VCC upndn_b[2]=VCC upndn_b[3]=VCC upndn_b[4]=VCC upndn_b[5]=VCC "
        "upndn_b[6]=VCC upndn_b[7]=GND upndn_b[8]=GND upndn_b[9]=GND upndn_b[10]=GND upndn_b[11]=GND "
        "enser_top[0]=GND clkin_top[0]=GND enser_buf_top[8]=GND enser_buf_top[9]=GND enser_buf_top[10]=GND "
        "enser_buf_top[11]=GND last_tile[0]=GND");
    // One operation per bit, for bits 7 to 10 of other_enser and bits 8 to 11 of enser_m.
    EXPECT_EQ(recipe.to_string(),
              "BSG_TIE_OFF_CONNECTED_PORT_OP IO_7:other_enser[7] GND\n"
              "BSG_TIE_OFF_CONNECTED_PORT_OP IO_7:other_enser[8] GND\n"
              "BSG_TIE_OFF_CONNECTED_PORT_OP IO_7:other_enser[9] GND\n"
              "BSG_TIE_OFF_CONNECTED_PORT_OP IO_7:other_enser[10] GND\n"
              "BSG_TIE_OFF_CONNECTED_PORT_OP IO_7:enser_m[8] GND\n"
              "BSG_TIE_OFF_CONNECTED_PORT_OP IO_7:enser_m[9] GND\n"
              "BSG_TIE_OFF_CONNECTED_PORT_OP IO_7:enser_m[10] GND\n"
              "BSG_TIE_OFF_CONNECTED_PORT_OP IO_7:enser_m[11] GND\n");

    // A recipe of its own, since the first one already holds eight operations and this node must
    // add none: the override settings exist at location 7, not at 5.
    BSG_RECIPE five_recipe;
    BSG_NODE* five = tile_node(netlist, "IO_X1_Y1_N5", "io_48_lvds_tile");
    for (const BSGI_TIE_OFF_SETTING& setting : bsgi_io_tile_tie_off_settings())
        manager.apply_setting(five, setting, &five_recipe);
    // Location 5 has the values 63 and 31, so VCC ends at bit 5 of upndn_t and at bit 4 of
    // upndn_b. Of the other buses, just last_tile has a setting for this location.
    EXPECT_EQ(touched_of(five),
              "upndn_t[0]=VCC upndn_t[1]=VCC upndn_t[2]=VCC upndn_t[3]=VCC upndn_t[4]=VCC upndn_t[5]=VCC "
              "upndn_t[6]=GND upndn_t[7]=GND upndn_t[8]=GND upndn_t[9]=GND upndn_t[10]=GND upndn_t[11]=GND "
              "upndn_b[0]=VCC upndn_b[1]=VCC upndn_b[2]=VCC upndn_b[3]=VCC upndn_b[4]=VCC upndn_b[5]=GND "
              "upndn_b[6]=GND upndn_b[7]=GND upndn_b[8]=GND upndn_b[9]=GND upndn_b[10]=GND upndn_b[11]=GND "
              "last_tile[0]=GND");
    EXPECT_TRUE(five_recipe.get_operations().empty());

    // Separate nets for a setting that asks, and the range errors of a node without name or a port
    // without index.
    BSGI_TIE_OFF_SETTING separate(5, 0, 0, "last_tile", 1, 0, false);
    separate.init_connection_settings();
    manager.apply_setting(five, separate, &five_recipe);
    // last_tile is the last touched port in node order, so the text after the final space is its
    // entry.
    EXPECT_EQ(touched_of(five).substr(touched_of(five).rfind(' ') + 1), "last_tile[0]=VCC+sep");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(manager.apply_setting(five, separate, &five_recipe)),
              "!props.has_int_key(\"needs_separate_net\")");
    // With an empty name there is no last character to take the location from.
    BSG_NODE* unnamed = tile_node(netlist, "", "io_48_lvds_tile");
    EXPECT_THROW(manager.apply_setting(unnamed, separate, &five_recipe), std::out_of_range);
    BSG_NODE* plain = netlist.create_node_if_needed("PLAIN_5").node;
    // The name ends in 5, so the location fits and the work goes on to the ports. The exception
    // comes even though this port is not called last_tile, so an index is needed whatever the
    // port's name is.
    plain->add_port(new BSG_PORT(plain, "plain", BSG_END_POINT::INPUT, {}));
    EXPECT_THROW(manager.apply_setting(plain, separate, &five_recipe), std::out_of_range);
}

// The types that also get the fan-in default, on the design's die (its blocks have no CRF-fed port here,
// the mapper answering for the fan-in services).
TEST_F(BsgiMzTieOff, TileTypesWithTheFanInDefault) {
    bsgi_init_project();
    BSGI_FLOW_TRACKER::get_instance().reset();
    // Not named again, but it has to stay alive while the nodes below are handled.
    BSGI_CDB_BLOCK_MAPPER mapper;
    BSG_NETLIST netlist;
    BSG_RECIPE recipe;
    // The port table ties the three freeze ports and csren, and the bit settings for location 0 do
    // the rest: value 1 for upndn_t, 0 for upndn_b and 1 for last_tile. The freeze ports come last
    // because tile_node adds them last.
    EXPECT_EQ(apply(tile_node(netlist, "IO_3V_0", "io_48_3v_tile"), recipe),
              "upndn_t[0]=VCC upndn_t[1]=GND upndn_t[2]=GND upndn_t[3]=GND upndn_t[4]=GND upndn_t[5]=GND "
              "upndn_t[6]=GND upndn_t[7]=GND upndn_t[8]=GND upndn_t[9]=GND upndn_t[10]=GND upndn_t[11]=GND "
              "upndn_b[0]=GND upndn_b[1]=GND upndn_b[2]=GND upndn_b[3]=GND upndn_b[4]=GND upndn_b[5]=GND "
              "upndn_b[6]=GND upndn_b[7]=GND upndn_b[8]=GND upndn_b[9]=GND upndn_b[10]=GND upndn_b[11]=GND "
              "enser_buf_bot[8]=GND enser_buf_bot[9]=GND enser_buf_bot[10]=GND enser_buf_bot[11]=GND "
              "clkin_bottom[0]=GND last_tile[0]=VCC frzlogic[0]=GND+sep frzreg[0]=GND+sep nfrzdrv[0]=VCC+sep "
              "csren[0]=VCC");
    EXPECT_EQ(apply(tile_node(netlist, "LVDS_3", "io48tilelvds_3"), recipe),
              "s166_39_0__iooct_enser__enser[0]=GND");
    // The 4 at the end of the type does not count: the location comes from the node's name, and X
    // matches no setting.
    EXPECT_EQ(apply(tile_node(netlist, "LVDS_X", "io48tilelvds_4"), recipe), "");
    // The last character alone counts: "_11" is location 1.
    EXPECT_EQ(apply(tile_node(netlist, "LVDS_11", "io48tilelvds_11"), recipe),
              "s166_39_0__iooct_enser__enser[0]=GND");
    // Position 0 means that the text starts with this entry, so no port from an earlier table was
    // touched.
    EXPECT_EQ(
        apply(table_node(netlist, "HSSI_0", "my_hssi_tile"), recipe).find("ch0_pld_partial_reconfig[0]=VCC"),
        0u);
    EXPECT_NE(
        apply(table_node(netlist, "DCM_0", "cc_dcm_io_b"), recipe).find("ch0_pcs_chnl_hip_frzreg[0]=GND+sep"),
        std::string::npos);
    // This type begins like the one above, yet it gets neither the DCM-IO rows nor any other.
    EXPECT_EQ(apply(table_node(netlist, "OTHER_0", "cc_dcm_io_filler_1lab"), recipe), "");
    EXPECT_TRUE(recipe.get_operations().empty());
}

// The fan-in default's place among the tables' steps: after the port table, before the bit settings.
TEST_F(BsgiMzTieOff, TheFanInDefaultAfterThePortTable) {
    // The small die goes in before the project is set up and the flow tracker reset, so that both
    // steps run with it in place.
    const SMALL_DIE die = install_small_die();
    bsgi_init_project();
    BSGI_FLOW_TRACKER::get_instance().reset();
    BSGI_CDB_BLOCK_MAPPER mapper;
    // The fan_in flag tells whether the type also gets the fan-in default. A type no table knows
    // still gets it, while rt_lab_base and la_lab do not. la_lab touches nothing because the LAB
    // table asks for s_frzlogic and its like, which this node lacks; the LAB-50 rows would have
    // tied frzlogic.
    const struct {
        const char* type;
        const char* touched;
        bool fan_in;
    } cases[] = {
        {"io_48_ddr_tile", "frzlogic[0]=GND+sep frzreg[0]=GND+sep nfrzdrv[0]=VCC+sep csren[0]=VCC", true},
        {"hssi_tile", "csrin[0]=GND", true},
        {"io48tilelvds_0", "s166_39_0__iooct_enser__enser[0]=GND", true},
        {"rt_lab_base", "frzlogic[0]=GND+sep nfrzdrv[0]=VCC+sep shfrw[0]=GND+sep", false},
        {"la_lab", "", false},
        {"no_such_type", "", true}};
    for (const auto& c : cases) {
        // A new netlist for each case gives a fresh node under the same name. A node kept from the
        // case before would still carry its separate-net marks, and marking a port twice is an
        // error.
        BSG_NETLIST netlist;
        BSG_NODE* node = netlist.create_node_if_needed("LAB_X0_Y0_N0").node;
        node->set_node_type(c.type);
        for (const char* port : {"frzlogic", "frzreg", "nfrzdrv", "csren", "csrin", "shfrw", "i0.0", "d",
                                 "s166_39_0__iooct_enser__enser"})
            node->add_port(new BSG_PORT(node, port, BSG_END_POINT::INPUT, {0}));
        // A second bit of d, at index 1; this is the bit of d that appears in the expected
        // operations.
        node->add_port(new BSG_PORT(node, "d", BSG_END_POINT::INPUT, {1}));
        BSG_RECIPE recipe;
        EXPECT_EQ(apply(node, recipe), c.touched) << c.type;
        // The same three operations are expected for each type that gets the default, whichever
        // table ran. d[1] is expected twice and in this order, since the recipe is compared as one
        // text.
        const std::string fan_in =
            "BSG_TIE_OFF_UNCONNECTED_PORT_OP LAB_X0_Y0_N0:i0.0[0] VCC\n"
            "BSG_TIE_OFF_UNCONNECTED_PORT_OP LAB_X0_Y0_N0:d[1] VCC\n"
            "BSG_TIE_OFF_UNCONNECTED_PORT_OP LAB_X0_Y0_N0:d[1] VCC\n";
        // The tables' own ties show on the ports and the fan-in default shows in the recipe, so
        // the two checks keep the steps apart.
        EXPECT_EQ(recipe.to_string(), c.fan_in ? fan_in : "") << c.type;
    }
    (void)die;
}
