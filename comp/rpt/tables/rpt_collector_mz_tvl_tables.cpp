// The transceiver parameter tables and the attribute-category table that picks and names their
// parameters.
#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/rpt_collector.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "devstore_dmgr.h"
#include "devstore_dsym.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_constra.h"
#include "tables/rpt_periphery_tables.h"

namespace {

// Builds two-column report tables of transceiver atoms, with a text table of attribute categories
// deciding which parameters appear and under what label. A collect method starts the table, loads
// the categories once and walks the flattened netlist; a selector gives each atom a cluster kind
// or passes it over. For a chosen atom the cluster is looked up, and a block of rows is added for
// its driver and each member. Each parameter is then matched by element and name against the
// categories, and a decision table turns the result, the pass and the debug switch into a row or
// nothing. One lazily made cluster utility is shared across the walk.
constexpr const char* k_attr_cat_folder = "attr_cat_tables";
constexpr size_t k_attr_cat_fields = 12;
// Zero-based columns of a comma-separated line. The highest one read is 11, so k_attr_cat_fields
// must stay at least 12 or the lookups in parse_attr_cat_line would run past the split fields.
enum : size_t { FIELD_ELEMENT = 2, FIELD_PARAMETER = 3, FIELD_CATEGORY = 11 };

// The cast keeps bytes from 0x80 up from comparing as negative where char is signed; without it
// they would count as blank and be trimmed away.
bool is_blank_byte(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// One line of a category source into the table (the first occurrence of a key stays).
void parse_attr_cat_line(const std::string& line, const std::string& source, int line_number,
                         RPT_ATTR_CAT_TABLE& table) {
    // Trimming also removes a carriage return left by CRLF line ends, which would otherwise stick
    // to the category when it is the last field and defeat the exact comparisons in classify.
    const std::string trimmed = rpt_trim_line(line);
    if (trimmed.empty())
        return;
    // Empty fields are kept so that column numbers stay fixed and a line ending in a comma still
    // yields an empty category, which classify tells apart from a missing one. Quotes have no
    // special meaning: each comma splits.
    const std::vector<std::string> fields = rpt_split_string(trimmed, ",", false);
    if (fields.size() < k_attr_cat_fields) {
        rpt_debug_printf(2, "Attribute category table %s line %d has fewer than %zu fields: skipped",
                         source.c_str(), line_number, k_attr_cat_fields);
        return;
    }
    // emplace leaves an existing key alone, so an earlier line or an earlier source wins over a
    // later one. Single fields are not trimmed, so a blank next to a comma becomes part of the
    // key.
    table.emplace(std::make_pair(fields[FIELD_ELEMENT], fields[FIELD_PARAMETER]), fields[FIELD_CATEGORY]);
}

// Lines and sources longer than any table's are cut short: a path may name an endless device.
constexpr size_t k_max_attr_cat_line_bytes = size_t{1} << 16;
// This is 67108864 bytes for one source, counted over all its lines; the line limit above is 65536
// bytes.
constexpr uint64_t k_max_attr_cat_source_bytes = uint64_t{1} << 26;

// The next line without its line feed, at most k_max_attr_cat_line_bytes of it (long tells whether
// more was skipped); false at the end of the source, as std::getline.
bool read_bounded_line(std::streambuf& in, std::string& line, bool& long_line, uint64_t& bytes) {
    line.clear();
    long_line = false;
    for (;;) {
        const int c = in.sbumpc();
        // A last line without a line feed is still delivered. An empty line in the middle returns
        // true through the line feed branch, so false here means that nothing was left.
        if (c == std::char_traits<char>::eof())
            return !line.empty() || long_line;
        // Line feeds and skipped bytes count too. A source of exactly the limit is read whole; one
        // byte more leaves the count above the limit, which the caller tests, and the line being
        // read is dropped.
        if (++bytes > k_max_attr_cat_source_bytes)
            return false;
        if (c == '\n')
            return true;
        // Surplus bytes are consumed but not stored, which bounds memory and lets the next call
        // start on the next line instead of in the middle of this one.
        if (line.size() < k_max_attr_cat_line_bytes)
            line.push_back(static_cast<char>(c));
        else
            long_line = true;
    }
}

// Feeds each complete line to parse_attr_cat_line and keeps the line number for messages, counting
// blank and overlong lines as well. Bytes come straight from the stream buffer, so the stream's
// own state flags are neither consulted nor updated.
void parse_attr_cat_stream(std::istream& in, const std::string& source, RPT_ATTR_CAT_TABLE& table) {
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr)
        return;
    std::string line;
    bool long_line = false;
    uint64_t bytes = 0;
    // The byte count lives outside the loop because the limit applies to the whole source;
    // read_bounded_line only adds to it.
    for (int line_number = 1; read_bounded_line(*buffer, line, long_line, bytes); ++line_number) {
        if (long_line)
            rpt_debug_printf(2, "Attribute category table %s line %d is longer than %zu bytes: skipped",
                             source.c_str(), line_number, k_max_attr_cat_line_bytes);
        else
            parse_attr_cat_line(line, source, line_number, table);
    }
    if (bytes > k_max_attr_cat_source_bytes)
        rpt_debug_printf(2,
                         "Attribute category table %s is longer than %" PRIu64 " bytes: the rest is not read",
                         source.c_str(), k_max_attr_cat_source_bytes);
}

// Reads every file listed in the category folder into the same table, so for a repeated key the
// file listed first wins. An exception ends the loading with a message, but entries added before
// it stay in the table and the report goes on.
void load_attr_cat_device_database(RPT_ATTR_CAT_TABLE& table) {
    try {
        const std::unique_ptr<CONSTRA::PROJECT_STORAGE> storage =
            CONSTRA::load_device_database_for_current_device();
        if (storage == nullptr)
            return;
        for (const std::string& entry : storage->list_files(k_attr_cat_folder)) {
            const std::unique_ptr<std::istream> in = storage->open_file(entry);
            parse_attr_cat_stream(*in, entry, table);
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
}

constexpr const char* k_debug_switch = "mz_tvl_rpt_debug";
constexpr int k_family_showing_hidden_params = 48;

// The first four are cast to DEV_ELEMENT_ENUM where they are used; the last two are the port
// arguments of the driver lookup.
enum : int {
    ELEMENT_RX_CHANNEL = 646,
    ELEMENT_TX_CHANNEL = 647,
    ELEMENT_NODE_117_DRIVER = 3453,
    ELEMENT_RX_DRIVER = 3492,
    DRIVER_PORT_FIRST = 16502,
    DRIVER_PORT_SECOND = 16504,
};

// Values for cluster_kind, which casts them to HINF_CLUSTER_TYPE_ENUM. All are positive, which
// leaves -1 free for the selectors to mean that an atom gets no rows.
enum : int {
    CLUSTER_CDR_PLL = 3,
    CLUSTER_ATX_PLL = 4,
    CLUSTER_FPLL = 5,
    CLUSTER_RX = 7,
    CLUSTER_TX = 8,
    CLUSTER_BANK = 11,
    CLUSTER_XCVR = 12
};

HINF_CLUSTER_TYPE_ENUM cluster_kind(int kind) {
    return static_cast<HINF_CLUSTER_TYPE_ENUM>(kind);
}

bool node_type_is(const CDB_ATOM_NODE* atom, int node_type) {
    return atom->get_node_type() == node_type;
}

// ---- the parameter decision ----
enum class RPT_PARAM_CATEGORY { MISSING, BASIC, PARAM, NONE, CUSTOM, EMPTY };
// The pass that a row applies to. EITHER occurs only in table rows; find_decision always asks for
// BASIC or ADVANCED.
enum class RPT_PARAM_PASS { EITHER, BASIC, ADVANCED };
enum class RPT_PARAM_CONDITION { ANY, DEBUG, NOT_DEBUG, NOT_DEBUG_FAMILY_48, NOT_DEBUG_OTHER_FAMILY };
enum class RPT_PARAM_LABEL { HIDDEN, NAME, CUSTOM_DEBUG, CUSTOM_TEXT, EMPTY_DEBUG };

// One row of the decision table: the first three fields are matched and the last two are the
// result. The suffix is appended without a test, so a row with nothing to add needs an empty
// string, not a null pointer.
struct RPT_PARAM_DECISION {
    RPT_PARAM_PASS pass;
    RPT_PARAM_CATEGORY category;
    RPT_PARAM_CONDITION condition;
    RPT_PARAM_LABEL label;
    const char* value_suffix;
};

// The first row that matches decides; no row matching hides the parameter.
const RPT_PARAM_DECISION k_param_decisions[] = {
    {RPT_PARAM_PASS::EITHER, RPT_PARAM_CATEGORY::MISSING, RPT_PARAM_CONDITION::ANY, RPT_PARAM_LABEL::HIDDEN,
     ""},
    {RPT_PARAM_PASS::BASIC, RPT_PARAM_CATEGORY::BASIC, RPT_PARAM_CONDITION::ANY, RPT_PARAM_LABEL::NAME, ""},
    {RPT_PARAM_PASS::ADVANCED, RPT_PARAM_CATEGORY::PARAM, RPT_PARAM_CONDITION::ANY, RPT_PARAM_LABEL::NAME,
     ""},
    {RPT_PARAM_PASS::ADVANCED, RPT_PARAM_CATEGORY::NONE, RPT_PARAM_CONDITION::DEBUG, RPT_PARAM_LABEL::NAME,
     " [NOT REPORTED]"},
    {RPT_PARAM_PASS::ADVANCED, RPT_PARAM_CATEGORY::NONE, RPT_PARAM_CONDITION::NOT_DEBUG_FAMILY_48,
     RPT_PARAM_LABEL::NAME, ""},
    {RPT_PARAM_PASS::ADVANCED, RPT_PARAM_CATEGORY::CUSTOM, RPT_PARAM_CONDITION::DEBUG,
     RPT_PARAM_LABEL::CUSTOM_DEBUG, ""},
    {RPT_PARAM_PASS::ADVANCED, RPT_PARAM_CATEGORY::CUSTOM, RPT_PARAM_CONDITION::NOT_DEBUG,
     RPT_PARAM_LABEL::CUSTOM_TEXT, ""},
    {RPT_PARAM_PASS::ADVANCED, RPT_PARAM_CATEGORY::EMPTY, RPT_PARAM_CONDITION::DEBUG,
     RPT_PARAM_LABEL::EMPTY_DEBUG, ""},
};

// Null means that the table has no entry for the parameter, while an empty string means an entry
// with a blank category; they lead to different rows. The tags match exactly and with case, so any
// other text, such as "<param>", counts as a custom name to print.
RPT_PARAM_CATEGORY classify(const std::string* text) {
    if (text == nullptr)
        return RPT_PARAM_CATEGORY::MISSING;
    if (*text == "<BASIC_PARAM>")
        return RPT_PARAM_CATEGORY::BASIC;
    if (*text == "<PARAM>")
        return RPT_PARAM_CATEGORY::PARAM;
    if (*text == "<NONE>")
        return RPT_PARAM_CATEGORY::NONE;
    return text->empty() ? RPT_PARAM_CATEGORY::EMPTY : RPT_PARAM_CATEGORY::CUSTOM;
}

// Without a current device or its basic information the answer is false for every family, so a row
// that depends on the family does not match.
bool current_family_is(int family) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    return device != nullptr && device->get_basic_info() != nullptr &&
           static_cast<int>(device->get_basic_info()->get_family_enum()) == family;
}

bool condition_holds(RPT_PARAM_CONDITION condition, bool debug) {
    switch (condition) {
        case RPT_PARAM_CONDITION::ANY:
            return true;
        case RPT_PARAM_CONDITION::DEBUG:
            return debug;
        case RPT_PARAM_CONDITION::NOT_DEBUG:
            return !debug;
        case RPT_PARAM_CONDITION::NOT_DEBUG_FAMILY_48:
            // The family is looked up only when debug is off, since the debug row for the same
            // category already covers the other case.
            return !debug && current_family_is(k_family_showing_hidden_params);
        case RPT_PARAM_CONDITION::NOT_DEBUG_OTHER_FAMILY:
            return !debug && !current_family_is(k_family_showing_hidden_params);
    }
    return false;
}

// Example: "<NONE>" in the advanced pass with debug on gives the name with a " [NOT REPORTED]"
// suffix on the value; with debug off it gives the plain name for family 48 and null for the
// others. In the basic pass it gives null whatever the switch says.
const RPT_PARAM_DECISION* find_decision(bool basic, RPT_PARAM_CATEGORY category, bool debug) {
    const RPT_PARAM_PASS pass = basic ? RPT_PARAM_PASS::BASIC : RPT_PARAM_PASS::ADVANCED;
    for (const RPT_PARAM_DECISION& row : k_param_decisions)
        if ((row.pass == RPT_PARAM_PASS::EITHER || row.pass == pass) && row.category == category &&
            condition_holds(row.condition, debug))
            return &row;
    return nullptr;
}

// The unsigned value of the leading binary digits; the largest value past 64 bits.
std::string binary_digits_to_decimal(const std::string& text) {
    // "101" goes through 1, 2 and 5 and gives "5"; "10x1" stops at the x and gives "2". Text that
    // is empty or starts with another character gives "0".
    uint64_t value = 0;
    for (char c : text) {
        if (c != '0' && c != '1')
            break;
        // Tested before the shift: a value above half the range has its top bit set and would lose
        // it. Leading zeros never trigger this, so long vectors of small values convert exactly.
        if (value > (UINT64_MAX >> 1))
            return std::to_string(UINT64_MAX);
        value = (value << 1) | static_cast<uint64_t>(c - '0');
    }
    return std::to_string(value);
}

std::string display_name(const CDB_ATOM_NODE* atom) {
    const HDB_INSTANCE_NAME* name = atom->get_instance_name();
    return name != nullptr ? name->get_short_hpath(HDB_HPATH_FORMAT_0) : std::string();
}

std::string location_text(const CDB_ATOM_NODE* atom) {
    return CUT_RPT_UTILITY::get_atom_location_name(atom, false, false);
}

// The cluster utility of one panel, made at its first use: the netlist does not change while the
// panel is built, and each utility walks the whole netlist.
class RPT_HSSI_UTIL_ONCE {
  public:
    // Keeps only a reference, so the collector must outlive this object.
    explicit RPT_HSSI_UTIL_ONCE(const RPT_COLLECTOR& collector) : m_collector(collector) {}
    ~RPT_HSSI_UTIL_ONCE() { CUT_HSSI_NETLIST_UTIL::destroy(m_util); }
    // A copy would hold the same pointer, and both destructors would destroy one utility.
    RPT_HSSI_UTIL_ONCE(const RPT_HSSI_UTIL_ONCE&) = delete;
    RPT_HSSI_UTIL_ONCE& operator=(const RPT_HSSI_UTIL_ONCE&) = delete;

    const CUT_HSSI_NETLIST_UTIL* get() {
        // A flag of its own, not a null test on m_util, so that a creation that returned null is
        // remembered and not tried again for each atom.
        if (!m_made) {
            m_util = CUT_HSSI_NETLIST_UTIL::create(
                m_collector.get_atom_netlist(), m_collector.get_base_family(), m_collector.get_user_family());
            m_made = true;
        }
        return m_util;
    }

  private:
    const RPT_COLLECTOR& m_collector;
    CUT_HSSI_NETLIST_UTIL* m_util = nullptr;
    bool m_made = false;
};

}  // namespace

// Cuts blanks at both ends only. Text that is all blank moves first up to last and gives an empty
// string, since both loops stop where the two meet.
std::string rpt_trim_line(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && is_blank_byte(text[first]))
        ++first;
    while (last > first && is_blank_byte(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Each character of delimiters splits by itself; the string is not matched as a whole. With
// skip_empty off, "a,,b" gives "a", "" and "b", "a," gives "a" and "", and empty text gives one
// empty piece, so the result then has at least one element.
std::vector<std::string> rpt_split_string(const std::string& text, const std::string& delimiters,
                                          bool skip_empty) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find_first_of(delimiters, start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!skip_empty || !piece.empty())
            pieces.push_back(std::move(piece));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

// A configured path replaces the device database completely: if its file can't be opened the table
// stays empty, with no fallback. An empty table makes each parameter's category MISSING, which
// hides all parameter rows but keeps the block, name and location rows.
RPT_ATTR_CAT_TABLE rpt_load_attr_cat_tables() {
    RPT_ATTR_CAT_TABLE table;
    const std::string path = cfg_get_value("bcm_attr_table_fpath");
    if (!path.empty()) {
        // Only a file: a device or a pipe could block or never end.
        std::error_code error;
        // A path that does not exist passes this test and is left for open() to turn down. The
        // error_code overloads report failures without throwing.
        if (std::filesystem::exists(path, error) && !std::filesystem::is_regular_file(path, error)) {
            rpt_debug_printf(2, "Attribute category table %s is not a regular file: not read", path.c_str());
            return table;
        }
        FIO_INPUT_FILE in(path);
        if (in.open())
            parse_attr_cat_stream(in.stream(), path, table);
        return table;
    }
    load_attr_cat_device_database(table);
    return table;
}

// ---- transceiver parameter tables ----

std::string rpt_get_transceiver_param_value(const CDB_ATOM_NODE* atom, const CDB_ATOM_DEFINITION_PARAM* param,
                                            const CGA_INTERFACE* cga) {
    // A null argument gives an empty value without the debug marks below, as nothing was asked of
    // the interface.
    std::string value;
    if (param == nullptr || atom == nullptr || cga == nullptr)
        return value;
    const bool read = cga->get_param_value(atom, param->get_type(), param->get_symbol(), value);
    // Only a value that was read is converted; other types keep the text the interface delivered.
    if (read && param->get_type() == CDB_ATOM_DEFINITION_PARAM::BIT_VECTOR)
        value = binary_digits_to_decimal(value);
    if (cfg_is_on(k_debug_switch, false)) {
        if (!read)
            value += " [UNABLE TO GET VALUE FROM CGA_IF]";
        else if (!param->is_valid())
            value += " [INVALID VALUE]";
    }
    return value;
}

// Fills value and label before the decision is made, so both are overwritten even when the result
// is false and the caller must then ignore them. atom and param must not be null, as both are used
// without a test.
bool rpt_get_transceiver_param_row(const CDB_ATOM_NODE* atom, const CGA_INTERFACE* cga,
                                   const CDB_ATOM_DEFINITION_PARAM* param,
                                   const RPT_ATTR_CAT_TABLE& categories, std::string& value,
                                   std::string& label, bool basic) {
    const int element = atom->get_element();
    // The element must be from 1 up to, but not including, the generic element before it is turned
    // into a symbol. Element 0 of an atom without a site is kept out earlier by
    // add_transceiver_block_rows.
    if (element < 1 || element >= dsym_get_generic_dev_element_enum())
        RPT_INTERNAL_ERROR(("Invalid element " + std::to_string(element)).c_str());
    std::string symbol = dsym_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(element));
    // Only the element symbol is lowered; the parameter name is looked up as it is. The element
    // column of a category source must therefore be in lower case to match. The unsigned char cast
    // keeps the argument in the range std::tolower accepts.
    for (char& c : symbol)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto found = categories.find({symbol, param->get_name()});
    const std::string* category = found != categories.end() ? &found->second : nullptr;
    label = "            -- ";
    value = rpt_get_transceiver_param_value(atom, param, cga);
    const RPT_PARAM_DECISION* decision =
        find_decision(basic, classify(category), cfg_is_on(k_debug_switch, false));
    if (decision == nullptr)
        return false;
    // The two labels that dereference category come only from rows of category CUSTOM, which
    // classify returns only for a non-null text. A new row using these labels must keep to that.
    switch (decision->label) {
        case RPT_PARAM_LABEL::HIDDEN:
            return false;
        case RPT_PARAM_LABEL::NAME:
            label += param->get_name();
            break;
        case RPT_PARAM_LABEL::CUSTOM_DEBUG:
            label += param->get_name() + " (" + *category + ")" + " [CUSTOM NAME]";
            break;
        case RPT_PARAM_LABEL::CUSTOM_TEXT:
            label += *category;
            break;
        case RPT_PARAM_LABEL::EMPTY_DEBUG:
            label += param->get_name() + " ()" + " [EMPTY NAME]";
            break;
    }
    value += decision->value_suffix;
    return true;
}

// Picks the driver element from the kind of atom, then follows its driving connection. Atoms of
// other kinds have no driver block and give null, as does an atom where neither port leads to such
// a driver.
const CDB_ATOM_NODE* rpt_find_transceiver_driver_atom(const CDB_ATOM_NODE* atom) {
    if (atom == nullptr)
        return nullptr;
    int element = 0;
    if (node_type_is(atom, 117))
        element = ELEMENT_NODE_117_DRIVER;
    else if (atom->is_hssi_rx_pma() || node_type_is(atom, 132))
        element = ELEMENT_RX_DRIVER;
    else
        return nullptr;
    // The order matters when both ports have a driver: 16502 is taken before 16504 is tried.
    for (int port : {DRIVER_PORT_FIRST, DRIVER_PORT_SECOND})
        if (const CDB_ATOM_NODE* driver = CUT_ATOM_UTIL::get_atom_via_driver_atom_oterm(
                atom, static_cast<DEV_ELEMENT_ENUM>(element), port, CDB_TRAVERSE::FLATTEN))
            return driver;
    return nullptr;
}

// Finds the atom that names the row group: element 646 in the cluster of a receiver atom, 647 in
// that of a transmitter atom. Null makes the caller use the atom's own name and leave out the
// channel location row.
const CDB_ATOM_NODE* rpt_find_transceiver_channel_atom(const CDB_ATOM_NODE* atom,
                                                       const CUT_HSSI_CLUSTER* cluster) {
    if (atom == nullptr || cluster == nullptr)
        return nullptr;
    if (atom->is_hssi_rx_pma())
        return cluster->find_atom(static_cast<DEV_ELEMENT_ENUM>(ELEMENT_RX_CHANNEL));
    if (atom->is_hssi_tx_pma())
        return cluster->find_atom(static_cast<DEV_ELEMENT_ENUM>(ELEMENT_TX_CHANNEL));
    return nullptr;
}

// Adds one block: a heading, name and location, then the parameters in two passes. Blocks for a
// driver and for cluster members are made the same way, so a change here shows in all the
// transceiver tables.
void RPT_COLLECTOR::add_transceiver_block_rows(const CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table,
                                               const RPT_ATTR_CAT_TABLE& categories) {
    table->add_row(rpt_new_two_cell_row("    -- " + rpt_get_element_name(atom->get_element()), ""));
    table->add_row(rpt_new_two_cell_row("        -- Basic Parameters", ""));
    table->add_row(rpt_new_two_cell_row("            -- Name", display_name(atom)));
    table->add_row(rpt_new_two_cell_row("            -- Location", location_text(atom)));
    // An atom not placed yet (a per-stage report before its site is chosen) has no element to look
    // its parameters' categories up by.
    if (!atom->is_placed() && atom->get_element() == 0)
        return;
    const CDB_ATOM_DEFINITION* definition =
        CDB_ATOM_DEFINITIONS::get_instance()->get_definition(atom->get_atom_type());
    const CDB_ATOM_DEFINITION_PARAMS* params =
        definition != nullptr ? definition->get_param_definitions() : nullptr;
    // Without parameter definitions the block ends after the location row, so it has no heading
    // for advanced parameters.
    if (params == nullptr)
        return;
    const CGA_INTERFACE* cga = cga_current_interface();
    // Every parameter is offered in both passes and the decision table shows it in one at most: a
    // "<BASIC_PARAM>" entry only in the first, the others only in the second. The basic heading
    // was added above, ahead of name and location, so only the advanced one is added here.
    for (const bool basic : {true, false}) {
        if (!basic)
            table->add_row(rpt_new_two_cell_row("        -- Advanced Parameters", ""));
        for (const CDB_ATOM_DEFINITION_PARAM& param : *params) {
            std::string value;
            std::string label;
            if (rpt_get_transceiver_param_row(atom, cga, &param, categories, value, label, basic))
                table->add_row(rpt_new_two_cell_row(label, value));
        }
    }
}

// Adds the row group of one atom: channel name and location if there is a channel, otherwise the
// atom's name, then the driver's block and the members' blocks. A null util adds nothing, whereas
// an atom without a cluster of this kind still adds the blank closing row.
void RPT_COLLECTOR::add_transceiver_cluster_rows(RDB_TABLE_OBJECT* table, const CDB_ATOM_NODE* atom,
                                                 HINF_CLUSTER_TYPE_ENUM kind,
                                                 const RPT_ATTR_CAT_TABLE& categories,
                                                 const CUT_HSSI_NETLIST_UTIL* util) {
    if (util == nullptr)
        return;
    const CUT_HSSI_CLUSTER* cluster = util->find_cluster(kind, atom);
    if (cfg_is_on(k_debug_switch, false))
        util->dump_debug("Transceiver report clusters");
    if (cluster != nullptr) {
        const CDB_ATOM_NODE* channel = rpt_find_transceiver_channel_atom(atom, cluster);
        const CDB_ATOM_NODE* driver = rpt_find_transceiver_driver_atom(atom);
        if (channel != nullptr) {
            table->add_row(rpt_new_two_cell_row(display_name(channel), ""));
            table->add_row(rpt_new_two_cell_row("    -- Channel Location", location_text(channel)));
        } else {
            table->add_row(rpt_new_two_cell_row(display_name(atom), ""));
        }
        if (driver != nullptr)
            add_transceiver_block_rows(driver, table, categories);
        for (const CDB_ATOM_NODE* member : cluster->get_atoms())
            add_transceiver_block_rows(member, table, categories);
    }
    table->add_row(rpt_new_two_cell_row("", ""));
}

namespace {

// The panel's table: the header row and the row group of every atom the selection gives a cluster
// kind (a negative kind passes the atom over).
template <class SELECT>
RDB_OBJECT* collect_transceiver_table(RPT_COLLECTOR& collector, const char* title, SELECT select_kind) {
    // Owned here until release() at the end hands the table to the caller, so an exception during
    // the walk still frees it.
    std::unique_ptr<RDB_TABLE_OBJECT> table(rpt_new_table_object(title));
    RPT_ASSERT_TEXT(table != nullptr, "table_object != nullptr");
    table->add_row(rpt_new_two_cell_row("Block Name", "Value"));
    const RPT_ATTR_CAT_TABLE categories = rpt_load_attr_cat_tables();
    const CDB_ATOM_NETLIST* netlist = collector.get_atom_netlist();
    // Declared outside the loop so that the selector and the row code share one utility. It is
    // created only when some atom needs it, and destroyed when the panel is done.
    RPT_HSSI_UTIL_ONCE util(collector);
    if (netlist != nullptr)
        for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list();
             ++it) {
            const CDB_ATOM_NODE* atom = *it;
            // The selector is called for each atom in the netlist, so it should settle most atoms
            // by cheap type tests before it touches util.
            const int kind = select_kind(atom, util);
            if (kind >= 0)
                collector.add_transceiver_cluster_rows(table.get(), atom, cluster_kind(kind), categories,
                                                       util.get());
        }
    return table.release();
}

}  // namespace

// Selects the same three kinds of atom that rpt_find_transceiver_driver_atom accepts, so each
// group here can have a driver block. Each selected atom gets its own group, even if two of them
// share a cluster.
RDB_OBJECT* RPT_COLLECTOR::collect_mz_tvl_rx() {
    return collect_transceiver_table(
        *this, RDB_LV_CDR_RX_TABLE_NAME, [](const CDB_ATOM_NODE* atom, RPT_HSSI_UTIL_ONCE&) {
            return atom->is_hssi_rx_pma() || node_type_is(atom, 132) || node_type_is(atom, 117) ? CLUSTER_RX
                                                                                                : -1;
        });
}

RDB_OBJECT* RPT_COLLECTOR::collect_mz_tvl_tx() {
    return collect_transceiver_table(
        *this, RDB_LV_CDR_TX_TABLE_NAME, [](const CDB_ATOM_NODE* atom, RPT_HSSI_UTIL_ONCE&) {
            return node_type_is(atom, 123) || node_type_is(atom, 135) || atom->is_hssi_tx_pma() ? CLUSTER_TX
                                                                                                : -1;
        });
}

RDB_OBJECT* RPT_COLLECTOR::collect_ve3_xcvr() {
    return collect_transceiver_table(*this, RDB_VE3_XCVR_NAME,
                                     [](const CDB_ATOM_NODE* atom, RPT_HSSI_UTIL_ONCE&) {
                                         return node_type_is(atom, 183) ? CLUSTER_XCVR : -1;
                                     });
}

// The tests run in order and the first that matches fixes the cluster kind. This is the one
// selector that uses the cluster utility, because a CDR PLL can't be judged by its type alone.
RDB_OBJECT* RPT_COLLECTOR::collect_mz_tx_pll() {
    return collect_transceiver_table(
        *this, RDB_LV_TVL_CMU_PLL_TABLE_NAME, [](const CDB_ATOM_NODE* atom, RPT_HSSI_UTIL_ONCE& util) {
            if (node_type_is(atom, 114) || node_type_is(atom, 129) || atom->is_atx_pll())
                return static_cast<int>(CLUSTER_ATX_PLL);
            if (atom->is_cdr_pll()) {
                // A CDR PLL of a receiver channel (in a channel cluster within a bank) is not listed.
                if (util.get() == nullptr)
                    return -1;
                // Both conditions must hold to leave the PLL out. With no cluster of kind 7, or
                // one without an ancestor of kind 11, it is listed as kind 3; a kind 7 cluster
                // under a kind 11 one gives -1.
                const CUT_HSSI_CLUSTER* channel = util.get()->find_cluster(cluster_kind(CLUSTER_RX), atom);
                return channel == nullptr || channel->find_ancestor(cluster_kind(CLUSTER_BANK)) == nullptr
                           ? static_cast<int>(CLUSTER_CDR_PLL)
                           : -1;
            }
            if (atom->is_cmu_fpll() || node_type_is(atom, 106))
                return static_cast<int>(CLUSTER_FPLL);
            return -1;
        });
}
