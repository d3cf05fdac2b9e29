// The delay chains of the current device, their column titles, cells and setting texts, the delay
// chain table and the pad-to-core fan-out table.
#include <memory>

#include "atom_cga.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core_cfg_ini.h"
#include "core_mem.h"
#include "devstore_dmgr.h"
#include "pins/rpt_delay_chains.h"
#include "pins/rpt_pin_texts.h"
#include "rpt_assert.h"
#include "store_rdb.h"

namespace {

// Asserts when there is no current device or no basic info, so get_delay_chain_attributes and
// rpt_get_delay_chain_types may only run with a current device.
// rpt_device_has_delay_chain_attributes makes the same lookup but answers false instead.
const DEV_BASIC_INFO* checked_basic_info() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RPT_ASSERT_TEXT(device != nullptr, "device != 0");
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    RPT_ASSERT_TEXT(basic_info != nullptr, "basic_info != 0");
    return basic_info;
}

// A trait number the basic info does not know counts as not set; the validity test has to come
// first so that get_bool_data is only asked for valid numbers.
bool trait(const DEV_BASIC_INFO* basic_info, int n) {
    return basic_info->is_valid_bool_enum(n) && basic_info->get_bool_data(n);
}

// The chains listed for one trait each, in column order.
struct TRAIT_CHAINS {
    // Boolean number looked up with trait(). When it is set, the whole attribute list below is
    // appended: trait 82 brings both 146 and 147.
    int trait;
    std::vector<unsigned> attributes;
};

// The order of the entries is the order of the columns, not of the numbers: trait 133 stands
// between 80 and 81. get_delay_chain_attributes puts these after the chains of trait 29.
const std::vector<TRAIT_CHAINS>& attribute_chains_after_29() {
    static const std::vector<TRAIT_CHAINS> k_chains = {{34, {14}},   {35, {16}},  {37, {17}},
                                                       {38, {18}},   {39, {19}},  {80, {144}},
                                                       {133, {300}}, {81, {145}}, {82, {146, 147}}};
    return k_chains;
}

// Follows the chains of trait 158 in the column list. Moving an entry moves its title and its
// cells together, because both are built from the same list.
const std::vector<TRAIT_CHAINS>& attribute_chains_after_158() {
    static const std::vector<TRAIT_CHAINS> k_chains = {
        {159, {430}}, {160, {431}}, {161, {448}}, {162, {449}}, {83, {148}},  {84, {149}},
        {134, {304}}, {85, {150}},  {86, {151}},  {87, {152}},  {135, {305}}, {88, {153}},
        {136, {301}}, {131, {298}}, {132, {299}}, {137, {303}}, {89, {154}},  {90, {155}},
        {91, {156}},  {138, {302}}, {92, {157}},  {93, {158}}};
    return k_chains;
}

// The one chain type that fills two columns. add_delay_chain_titles tests the literal 8 for it, so
// the two must change together.
constexpr int k_pad_to_core_type = 8;

// The first bit found decides, so an atom with both the bidirectional and the input bit set reads
// as bidirectional.
std::string pin_type_text(const CDB_ATOM_NODE* atom) {
    if (atom->test_bit(CDB_ATOM_BIT_BIDIR_PIN))
        return RDB_BIDIR_PIN;
    if (atom->test_bit(CDB_ATOM_BIT_INPUT_PIN))
        return RDB_INPUT_PIN;
    if (atom->test_bit(CDB_ATOM_BIT_OUTPUT_PIN))
        return RDB_OUTPUT_PIN;
    return "Unknown";
}

// Fills the two leading columns, in the order in which the title functions push RDB_TBLE_HDR_NAME
// and RDB_TBLE_HDR_PIN_TYPE.
void add_name_and_pin_type(const CDB_ATOM_NODE* atom, std::vector<std::string>& row) {
    row.push_back(CUT_RPT_UTILITY::get_atom_name(atom));
    row.push_back(pin_type_text(atom));
}

// For these families collect_delay_chain returns the table with its title row alone, before it
// walks the netlist.
bool is_title_only_family(DEV_FAMILY_ENUM user_family) {
    return user_family == 41 || user_family == 43 || user_family == 45;
}

// Adds behind what the list already holds and keeps the order of the chains; a trait that is not
// set leaves no gap.
void append_chains(const DEV_BASIC_INFO* basic_info, const std::vector<TRAIT_CHAINS>& chains,
                   std::vector<unsigned>& attributes) {
    for (const TRAIT_CHAINS& c : chains)
        if (trait(basic_info, c.trait))
            attributes.insert(attributes.end(), c.attributes.begin(), c.attributes.end());
}

}  // namespace

// Builds the column list of an attribute-based device. It runs once for the titles and again for
// each pin's row, so the device, its traits and the setting below must not change in between or
// cells would slip under wrong titles. With only traits 28, 29 and 34 set and item 3 of the device
// information unset, the list is 12, 15, 14.
void RPT_COLLECTOR::get_delay_chain_attributes(std::vector<unsigned>& attributes) const {
    const DEV_BASIC_INFO* basic_info = checked_basic_info();
    if (trait(basic_info, 28)) {
        attributes.push_back(12);
        // Attribute 13 needs item 3 of the device information as well as trait 28; without device
        // information only 12 is listed.
        if (m_device_info != nullptr && m_device_info->is_set(3))
            attributes.push_back(13);
    }
    if (trait(basic_info, 29)) {
        // Trait 119 replaces the single attribute 15 by the pair 294 and 296; it is consulted only
        // when trait 29 is set.
        if (trait(basic_info, 119)) {
            attributes.push_back(294);
            attributes.push_back(296);
        } else {
            attributes.push_back(15);
        }
    }
    append_chains(basic_info, attribute_chains_after_29(), attributes);
    if (trait(basic_info, 158)) {
        attributes.push_back(446);
        // The trait alone brings 446; its partner 447 is a column only when this setting is on
        // too.
        if (cfg_is_on("ENABLE_DUAL_PAD_TO_CORE_DELAY_CHAIN", false))
            attributes.push_back(447);
    }
    append_chains(basic_info, attribute_chains_after_158(), attributes);
}

// The type-based counterpart of get_delay_chain_attributes. The result follows the order of the
// traits, not of the types: traits 28 and 29 give 8, 6.
void rpt_get_delay_chain_types(std::vector<int>& types) {
    const DEV_BASIC_INFO* basic_info = checked_basic_info();
    static const int k_types[][2] = {{28, 8}, {29, 6}, {30, 7}, {31, 4}, {32, 3},
                                     {33, 2}, {34, 5}, {35, 9}, {36, 10}};
    for (const auto& [t, type] : k_types)
        if (trait(basic_info, t))
            types.push_back(type);
}

// Trait 51 decides between attribute columns and type columns. Titles and rows both ask here,
// which keeps them on the same numbering.
bool rpt_device_has_delay_chain_attributes() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_BASIC_INFO* basic_info = device != nullptr ? device->get_basic_info() : nullptr;
    return basic_info != nullptr && trait(basic_info, 51);
}

// Shares header texts with the type numbering where both name the same column: attribute 14 and
// type 5 give one title, as do 15 and 6, and 16 and 9.
std::string rpt_get_delay_chain_title_t_series(unsigned attribute) {
    switch (attribute) {
        case 12:
            return RDB_TBLE_HDR_DELAY_CHAIN_PAD_TO_CORE_0;
        case 13:
            return RDB_TBLE_HDR_DELAY_CHAIN_PAD_TO_CORE_1;
        case 14:
            return RDB_TBLE_HDR_DELAY_CHAIN_TCO;
        case 15:
            return RDB_TBLE_HDR_DELAY_CHAIN_PAD_TO_INPUT_REG;
        case 16:
            return RDB_TBLE_HDR_DELAY_CHAIN_TCOE;
        case 17:
            return RDB_TBLE_HDR_DELAY_CHAIN_DQS_LOCAL_CLOCK;
        case 18:
            return RDB_TBLE_HDR_DELAY_CHAIN_NDQS_LOCAL_CLOCK;
        case 19:
            return RDB_TBLE_HDR_DELAY_CHAIN_DQSOUT;
        case 144:
            return RDB_TBLE_HDR_DELAY_CHAIN_T1;
        case 145:
            return RDB_TBLE_HDR_DELAY_CHAIN_T2;
        case 146:
            return RDB_TBLE_HDR_DELAY_CHAIN_T3_0;
        case 147:
            return RDB_TBLE_HDR_DELAY_CHAIN_T3_1;
        case 148:
            return RDB_TBLE_HDR_DELAY_CHAIN_T4;
        case 149:
            return RDB_TBLE_HDR_DELAY_CHAIN_T7;
        case 150:
            return RDB_TBLE_HDR_DELAY_CHAIN_T8_0;
        case 151:
            return RDB_TBLE_HDR_DELAY_CHAIN_T8_1;
        case 152:
            return RDB_TBLE_HDR_DELAY_CHAIN_T9;
        case 153:
            return RDB_TBLE_HDR_DELAY_CHAIN_T10;
        case 154:
            return RDB_TBLE_HDR_DELAY_CHAIN_T9_OCT;
        case 155:
            return RDB_TBLE_HDR_DELAY_CHAIN_T10_OCT;
        case 156:
            return RDB_TBLE_HDR_DELAY_CHAIN_T11;
        case 157:
            return RDB_TBLE_HDR_DELAY_CHAIN_T11_0;
        case 158:
            return RDB_TBLE_HDR_DELAY_CHAIN_T11_1;
        case 298:
            return RDB_TBLE_HDR_DELAY_CHAIN_T9_OE;
        case 299:
            return RDB_TBLE_HDR_DELAY_CHAIN_T10_OE;
        default:
            // Reached by attributes without a header text of their own, among them 294, 296, 300
            // to 305 and 446, which the column list can contain; the title is then the enum name
            // from the translator.
            return ktl_get_translator<CGA_UINT_DATA_ENUM>()->get_name(static_cast<int>(attribute));
    }
}

// Type 8 yields only the first of its two titles here, so add_delay_chain_titles handles that type
// itself. An unknown type gives RDB_NONE.
std::string rpt_get_delay_chain_title_ce_series(int type) {
    switch (type) {
        case 2:
            return RDB_TBLE_HDR_DELAY_CHAIN_CE_TO_INPUT_REG;
        case 3:
            return RDB_TBLE_HDR_DELAY_CHAIN_CE_TO_OUTPUT_REG;
        case 4:
            return RDB_TBLE_HDR_DELAY_CHAIN_CE_TO_OE_REG;
        case 5:
            return RDB_TBLE_HDR_DELAY_CHAIN_TCO;
        case 6:
            return RDB_TBLE_HDR_DELAY_CHAIN_PAD_TO_INPUT_REG;
        case 7:
            return RDB_TBLE_HDR_DELAY_CHAIN_CORE_TO_OUTPUT_REG;
        case 8:
            return RDB_TBLE_HDR_DELAY_CHAIN_PAD_TO_CORE_0;
        case 9:
            return RDB_TBLE_HDR_DELAY_CHAIN_TCOE;
        case 10:
            return RDB_TBLE_HDR_DELAY_CHAIN_FALLINGEDGE_OE;
        default:
            return RDB_NONE;
    }
}

// The setting is the index of its text: 0 gives "OFF", 4 gives "Default". Negative values and
// values from 5 up give "Illegal" instead of reading outside the array, so the bound must follow
// the array's length.
std::string rpt_get_delay_chain_setting_text(int setting) {
    static const char* const k_texts[] = {"OFF", "ON", "SMALL", "MEDIUM", "Default"};
    return setting >= 0 && setting < 5 ? k_texts[setting] : "Illegal";
}

// Only chains 0 and 1 have an attribute; any other index gives -1, which callers must not pass on
// as an attribute. Chain 1 is 13 in the plain numbering, and 147 or 447 in the alternative one.
int rpt_get_pad_to_core_delay_chain_attribute(int index, bool alternative) {
    if (index != 0 && index != 1)
        return -1;
    if (!alternative)
        return 12 + index;
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_BASIC_INFO* basic_info = device != nullptr ? device->get_basic_info() : nullptr;
    // Picks the base of the alternative pair: 446 when boolean 158 is a valid number for the
    // device, else 146, which is also the answer without a device or basic info.
    const bool alt_numbering = basic_info != nullptr && basic_info->is_valid_bool_enum(158);
    return (alt_numbering ? 446 : 146) + index;
}

// Adds nothing at all, not even the name and pin type titles, when the chosen list is empty.
// Otherwise the titles must match the cells of add_delay_chain_row one for one.
void RPT_COLLECTOR::add_delay_chain_titles(std::vector<std::string>& titles,
                                           DEV_FAMILY_ENUM user_family) const {
    const bool have_dev_support = DEV_FAMILY_MANAGER().has_new_ddb_support(user_family);
    RPT_ASSERT(have_dev_support);
    if (rpt_device_has_delay_chain_attributes()) {
        std::vector<unsigned> attributes;
        get_delay_chain_attributes(attributes);
        if (attributes.empty())
            return;
        titles.push_back(RDB_TBLE_HDR_NAME);
        titles.push_back(RDB_TBLE_HDR_PIN_TYPE);
        for (unsigned attribute : attributes)
            titles.push_back(rpt_get_delay_chain_title_t_series(attribute));
        return;
    }
    std::vector<int> types;
    rpt_get_delay_chain_types(types);
    if (types.empty())
        return;
    titles.push_back(RDB_TBLE_HDR_NAME);
    titles.push_back(RDB_TBLE_HDR_PIN_TYPE);
    for (int type : types) {
        // Two titles for one type: the types 8 and 6 give five titles in all, namely name, pin
        // type, the two pad-to-core chains and the pad-to-input-register chain.
        if (type == 8) {
            titles.push_back(RDB_TBLE_HDR_DELAY_CHAIN_PAD_TO_CORE_0);
            titles.push_back(RDB_TBLE_HDR_DELAY_CHAIN_PAD_TO_CORE_1);
        } else {
            titles.push_back(rpt_get_delay_chain_title_ce_series(type));
        }
    }
}

// The third title exists for families 42 and 44 only; rpt_add_old_ddb_delay_chain_row tests the
// same two families and has to stay in step.
void rpt_add_old_ddb_delay_chain_titles(std::vector<std::string>& titles, DEV_FAMILY_ENUM user_family) {
    titles.push_back(RDB_TBLE_HDR_NAME);
    titles.push_back(RDB_TBLE_HDR_PIN_TYPE);
    if (user_family == 42 || user_family == 44)
        titles.push_back(RDB_TBLE_HDR_DELAY_CHAIN_PAD_TO_INPUT_REG);
}

// Appends to the row, which the caller must hand in empty. With neither attributes nor types the
// row stays empty, and collect_delay_chain takes that as a sign to skip the pin.
void RPT_COLLECTOR::add_delay_chain_row(const CUT_ATOM_IO* cut_io, const CDB_ATOM_NODE* atom,
                                        std::vector<std::string>& row) const {
    RPT_ASSERT(cut_io != NULL);
    std::vector<unsigned> attributes;
    get_delay_chain_attributes(attributes);
    std::vector<int> types;
    rpt_get_delay_chain_types(types);
    if (!attributes.empty() || !types.empty())
        add_name_and_pin_type(atom, row);
    if (rpt_device_has_delay_chain_attributes()) {
        // An unused attribute still gets a cell, RDB_NONE, so that the cells after it stay under
        // their titles.
        for (unsigned attribute : attributes)
            row.push_back(cut_io->is_delay_chain_attribute_used(atom, attribute)
                              ? cut_io->get_delay_chain_attribute_setting_text(atom, attribute)
                              : std::string(RDB_NONE));
        return;
    }
    for (int type : types) {
        // An unused type fills its place too, and type 8 fills both of its columns.
        if (!cut_io->is_delay_chain_type_used(atom, type)) {
            row.push_back(RDB_NONE);
            if (type == k_pad_to_core_type)
                row.push_back(RDB_NONE);
        } else if (type == k_pad_to_core_type) {
            // The pad-to-core setting is read for a particular output terminal, with the last
            // argument choosing chain 0 or 1; the other types below pass no terminal and read
            // chain 0.
            const CDB_ATOM_OTERM* oterm = CUT_ATOM_IO::get_delay_chain_oterm(atom, type);
            RPT_ASSERT(oterm != 0);
            row.push_back(rpt_get_delay_chain_setting_text(atom->get_delay_chain_setting(type, oterm, 0)));
            // With a single chain the second column shows RDB_NONE and chain 1 is not queried.
            row.push_back(
                cut_io->get_number_of_delay_chains(atom, type) == 1
                    ? std::string(RDB_NONE)
                    : rpt_get_delay_chain_setting_text(atom->get_delay_chain_setting(type, oterm, 1)));
        } else {
            row.push_back(rpt_get_delay_chain_setting_text(atom->get_delay_chain_setting(type, nullptr, 0)));
        }
    }
}

// Appends the cells that match rpt_add_old_ddb_delay_chain_titles: two for most families, three
// for 42 and 44.
void rpt_add_old_ddb_delay_chain_row(const CDB_ATOM_NODE* atom, std::vector<std::string>& row,
                                     DEV_FAMILY_ENUM user_family) {
    add_name_and_pin_type(atom, row);
    if (user_family != 42 && user_family != 44)
        return;
    // An atom without an output terminal of type 3 falls back to setting 1 below and so shows
    // "ON".
    const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(3));
    row.push_back(
        rpt_get_delay_chain_setting_text(oterm != nullptr ? atom->get_delay_chain_setting(6, oterm, 0) : 1));
}

// The interface is set up for the family before it is queried. The value starts at 0, so 0 is the
// result when the query writes nothing.
int rpt_get_delay_chain_attribute_value(const CDB_ATOM_NODE* atom, int attribute,
                                        DEV_FAMILY_ENUM user_family) {
    cga_init_for(user_family);
    unsigned value = 0;
    cga_current_interface()->get_uint_data(atom, static_cast<CGA_UINT_DATA_ENUM>(attribute), value);
    return static_cast<int>(value);
}

// Makes the title row, then one row for each pin that qualifies, in netlist order. The table is
// held by a unique_ptr while it is filled and released to the caller, who owns it.
RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_delay_chain() {
    const bool have_dev_support = DEV_FAMILY_MANAGER().has_new_ddb_support(m_user_device_family);
    // Stays null when no I/O utility is available for the base family; the rows are then built
    // without it.
    std::unique_ptr<CUT_ATOM_IO> cut_io;
    if (CUT_ATOM_IO::is_available(m_base_device_family))
        cut_io.reset(
            CUT_ATOM_IO::create_util(MEM_MANAGER::get_default_segment(), m_base_device_family, true));
    std::unique_ptr<RDB_TABLE_OBJECT> table_object(rpt_new_table_object(RDB_DELAY_CHAIN_TABLE_NAME));
    RPT_ASSERT(table_object != NULL);
    std::vector<std::string> row;
    if (have_dev_support)
        add_delay_chain_titles(row, m_user_device_family);
    else
        rpt_add_old_ddb_delay_chain_titles(row, m_user_device_family);
    table_object->add_row(rpt_new_string_row(row));
    // One vector serves the titles and then each pin. The row functions only append, so it has to
    // be emptied before each use.
    row.clear();
    if (is_title_only_family(m_user_device_family) || m_atom_netlist == nullptr)
        return table_object.release();
    for (auto it = m_atom_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN);
         it != m_atom_netlist->end_node_list(); ++it) {
        const CDB_ATOM_NODE* cur_atom = *it;
        RPT_ASSERT(cur_atom != 0);
        if (!cur_atom->is_pin())
            continue;
        if (have_dev_support && cut_io != nullptr) {
            // Pins that are not reportable, and pins in pin mode 2, get no row.
            if (!rpt_is_reportable_pin(cur_atom, cut_io.get()) || cut_io->is_pin_mode(cur_atom, 2))
                continue;
            add_delay_chain_row(cut_io.get(), cur_atom, row);
            // Without this test a device that lists no chains would get a blank row for each pin.
            if (row.empty())
                continue;
        } else {
            rpt_add_old_ddb_delay_chain_row(cur_atom, row, m_user_device_family);
        }
        table_object->add_row(rpt_new_string_row(row));
        row.clear();
    }
    return table_object.release();
}

namespace {

// The terminal whose fan-outs a pin's input reaches the core through; null when there is none.
const CDB_ATOM_OTERM* pad_to_core_source(const CDB_ATOM_NODE* atom, DEV_FAMILY_ENUM user_family) {
    // A pad reaches the core through its input buffer, so the buffer's output terminal 114 is the
    // source, not a terminal of the pad itself.
    if (atom->is_io_pad()) {
        const CDB_ATOM_NODE* ibuf = CUT_ATOM_IO::get_input_buffer(atom, nullptr);
        return ibuf != nullptr ? ibuf->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(114), 0)
                               : nullptr;
    }
    const auto dqs_port = static_cast<DB_OUTPUT_PORT_TYPE>(256);
    // Only in family 70 does a DQS pin start from port 256. The port's presence is tested before
    // is_dqs; other pins fall through to port 9, whose lookup may give null.
    if (user_family == 70 && atom->get_output_term_by_type(dqs_port) != nullptr && CUT_UTIL::is_dqs(atom))
        return atom->get_output_term_by_type(dqs_port, 0);
    return atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(9), 0);
}

}  // namespace

// Returns null, and so no table, unless device boolean 53 is set and the family has more than one
// pad-to-core chain. Otherwise each input pin with a source gets a heading row, followed by a row
// for each of its fan-outs that uses the chain. The caller owns the table.
RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_pad_to_core_fanout() {
    RPT_ASSERT(m_dev_device != 0);
    if (!get_device_bool(53) || CUT_ATOM_IO::get_max_pad_to_core_delay_chains(m_user_device_family) <= 1)
        return nullptr;
    // Decides how a setting is shown: as the number stored in a CGA attribute, or as a text such
    // as "ON" from the fan-out terminal.
    const bool attributes = get_device_bool(51);
    const bool dual_chain = get_device_bool(114);
    std::unique_ptr<CUT_ATOM_IO> cut_io(
        CUT_ATOM_IO::create_util(MEM_MANAGER::get_default_segment(), m_base_device_family, false));
    RPT_ASSERT(cut_io != 0);
    std::unique_ptr<RDB_TABLE_OBJECT> table_object(rpt_new_table_object(RDB_PAD_TO_CORE_FANOUT_TABLE_NAME));
    RPT_ASSERT(table_object != NULL);
    table_object->add_row(
        rpt_new_string_row({RDB_SOURCE_NAME_SLASH_FANOUT, RDB_PAD_TO_CORE_INDEX, RDB_SETTING}));
    if (m_atom_netlist == nullptr)
        return table_object.release();
    for (auto it = m_atom_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN);
         it != m_atom_netlist->end_node_list(); ++it) {
        const CDB_ATOM_NODE* cur_atom = *it;
        RPT_ASSERT(cur_atom != 0);
        if (!cur_atom->is_pin() || !cur_atom->is_input() || !rpt_is_reportable_pin(cur_atom, cut_io.get()))
            continue;
        const CDB_ATOM_OTERM* source = pad_to_core_source(cur_atom, m_user_device_family);
        if (source == nullptr)
            continue;
        // Added before the fan-outs are looked at, so a pin keeps this row even when none of them
        // uses the chain. The blanks fill the index and setting columns.
        table_object->add_row(rpt_new_string_row({cur_atom->get_hpath(), " ", " "}));
        for (auto fanout = source->begin_iterm_fanout(CDB_TRAVERSE::FLATTEN);
             fanout != source->end_iterm_fanout(); ++fanout) {
            const CDB_ATOM_ITERM* iterm = *fanout;
            if (!iterm->use_delay_chain(k_pad_to_core_type))
                continue;
            const int index = iterm->get_delay_chain_index(k_pad_to_core_type);
            std::string setting;
            // Only indexes 0 and 1 have an attribute number; any other index takes the text below,
            // which keeps -1 from reaching the attribute query.
            if (attributes && (index == 0 || index == 1)) {
                // Chain 1 reads 13 without the dual-chain flag, its alternative number with it.
                const int attribute = rpt_get_pad_to_core_delay_chain_attribute(index, dual_chain);
                // Read from the pin's atom, not from the fan-out's, so fan-outs of one pin on the
                // same chain show the same number.
                setting = std::to_string(
                    rpt_get_delay_chain_attribute_value(cur_atom, attribute, m_user_device_family));
            } else {
                setting = rpt_get_delay_chain_setting_text(iterm->get_delay_chain(k_pad_to_core_type));
            }
            table_object->add_row(rpt_new_string_row(
                {"     - " + iterm->get_atom()->get_hpath(), std::to_string(index), setting}));
        }
    }
    return table_object.release();
}
