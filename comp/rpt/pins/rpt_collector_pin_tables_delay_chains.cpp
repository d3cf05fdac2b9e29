// The delay chains of the current device, their column titles and setting texts.
#include "atom_cga.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core_cfg_ini.h"
#include "devstore_dmgr.h"
#include "pins/rpt_delay_chains.h"
#include "rpt_assert.h"
#include "store_rdb.h"

namespace {

// Works out which delay chains the current device has and produces their column titles and cell
// texts. Two numbering schemes exist side by side: with basic-info bool 51 set, chains are
// attribute numbers gathered by get_delay_chain_attributes; otherwise they are small type numbers
// from rpt_get_delay_chain_types. add_delay_chain_titles picks the scheme and turns the numbers
// into titles in the order they were gathered, so the order of the tables and pushes below is the
// column order.
constexpr const char* rpt_unit_path = "comp/rpt/pins/rpt_collector_pin_tables_delay_chains.cpp";

// Both pointers are asserted here because callers pass the result straight to trait, which
// dereferences it. Code that has to cope without a device does its own null test instead.
const DEV_BASIC_INFO* checked_basic_info() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RPT_ASSERT_TEXT(device != nullptr, "device != 0");
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    RPT_ASSERT_TEXT(basic_info != nullptr, "basic_info != 0");
    return basic_info;
}

// Validity is tested first, so a trait the device does not define counts as absent and its value
// is not read.
bool trait(const DEV_BASIC_INFO* basic_info, int n) {
    return basic_info->is_valid_bool_enum(n) && basic_info->get_bool_data(n);
}

// The chains listed for one trait each, in column order.
struct TRAIT_CHAINS {
    int trait;
    // Usually one number; a trait that brings several columns lists them together, as 82 does with
    // 146 and 147.
    std::vector<unsigned> attributes;
};

// These columns come between the chains of trait 29 and those of trait 158. The order is
// deliberately not numeric: 80 stands before 133, and 133 before 81, so sorting the list would
// move columns.
const std::vector<TRAIT_CHAINS>& attribute_chains_after_29() {
    static const std::vector<TRAIT_CHAINS> k_chains = {{34, {14}},   {35, {16}},  {37, {17}},
                                                       {38, {18}},   {39, {19}},  {80, {144}},
                                                       {133, {300}}, {81, {145}}, {82, {146, 147}}};
    return k_chains;
}

// The columns that follow trait 158's chains. Here too the position in the list counts, not the
// number: trait 134 (attribute 304) sits between 84 and 85, so its column falls between those of
// 149 and 150.
const std::vector<TRAIT_CHAINS>& attribute_chains_after_158() {
    static const std::vector<TRAIT_CHAINS> k_chains = {
        {159, {430}}, {160, {431}}, {161, {448}}, {162, {449}}, {83, {148}},  {84, {149}},
        {134, {304}}, {85, {150}},  {86, {151}},  {87, {152}},  {135, {305}}, {88, {153}},
        {136, {301}}, {131, {298}}, {132, {299}}, {137, {303}}, {89, {154}},  {90, {155}},
        {91, {156}},  {138, {302}}, {92, {157}},  {93, {158}}};
    return k_chains;
}

// Adds to the end and keeps what the vector already holds, so the caller can mix these tables with
// chains it pushes by hand.
void append_chains(const DEV_BASIC_INFO* basic_info, const std::vector<TRAIT_CHAINS>& chains,
                   std::vector<unsigned>& attributes) {
    for (const TRAIT_CHAINS& c : chains)
        if (trait(basic_info, c.trait))
            attributes.insert(attributes.end(), c.attributes.begin(), c.attributes.end());
}

}  // namespace

// Gathers the attributes in column order, appending without clearing. A device with traits 28, 29
// and 34, but neither 119 nor device-info flag 3, yields 12, 15, 14.
void RPT_COLLECTOR::get_delay_chain_attributes(std::vector<unsigned>& attributes) const {
    const DEV_BASIC_INFO* basic_info = checked_basic_info();
    if (trait(basic_info, 28)) {
        attributes.push_back(12);
        // The second pad-to-core chain needs trait 28 and flag 3 together; without device info
        // only attribute 12 is listed.
        if (m_device_info != nullptr && m_device_info->is_set(3))
            attributes.push_back(13);
    }
    if (trait(basic_info, 29)) {
        // Trait 119 replaces the single chain 15 with the pair 294 and 296, so the three are not
        // listed together by this branch.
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
        // Attribute 447 stays out unless the setting is switched on, even on a device with trait
        // 158.
        if (cfg_is_on("ENABLE_DUAL_PAD_TO_CORE_DELAY_CHAIN", false))
            attributes.push_back(447);
    }
    append_chains(basic_info, attribute_chains_after_158(), attributes);
}

// Appends one type for each trait present, in the order of the table rather than of the type
// numbers: traits 28, 31 and 34 give 8, 4, 5.
void rpt_get_delay_chain_types(std::vector<int>& types) {
    const DEV_BASIC_INFO* basic_info = checked_basic_info();
    static const int k_types[][2] = {{28, 8}, {29, 6}, {30, 7}, {31, 4}, {32, 3},
                                     {33, 2}, {34, 5}, {35, 9}, {36, 10}};
    for (const auto& [t, type] : k_types)
        if (trait(basic_info, t))
            types.push_back(type);
}

// Answers false when there is no device or basic info instead of asserting, so it can be asked
// before either is known to exist.
bool rpt_device_has_delay_chain_attributes() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_BASIC_INFO* basic_info = device != nullptr ? device->get_basic_info() : nullptr;
    return basic_info != nullptr && trait(basic_info, 51);
}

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
        // Attributes without a title of their own, such as 294, 300 or 446, show the name of their
        // enum value, so a newly listed attribute still gets a heading.
        default:
            return ktl_get_translator<CGA_UINT_DATA_ENUM>()->get_name(static_cast<int>(attribute));
    }
}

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
        // Covers only the first of the two pad-to-core titles; add_delay_chain_titles handles type
        // 8 itself to add both.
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

std::string rpt_get_delay_chain_setting_text(int setting) {
    static const char* const k_texts[] = {"OFF", "ON", "SMALL", "MEDIUM", "Default"};
    // The range test comes before the indexing, and its bound of 5 has to follow the length of the
    // array: 2 gives "SMALL", while -1 and 5 give "Illegal".
    return setting >= 0 && setting < 5 ? k_texts[setting] : "Illegal";
}

// Index 1 gives 13 in the plain numbering, and 147 or 447 in the alternative one.
int rpt_get_pad_to_core_delay_chain_attribute(int index, bool alternative) {
    if (index != 0 && index != 1)
        return -1;
    if (!alternative)
        return 12 + index;
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_BASIC_INFO* basic_info = device != nullptr ? device->get_basic_info() : nullptr;
    // Only the validity of bool 158 counts, unlike in trait: a device that defines it as false
    // still uses the numbers from 446. Without a device the base is 146.
    const bool alt_numbering = basic_info != nullptr && basic_info->is_valid_bool_enum(158);
    return (alt_numbering ? 446 : 146) + index;
}

void RPT_COLLECTOR::add_delay_chain_titles(std::vector<std::string>& titles,
                                           DEV_FAMILY_ENUM user_family) const {
    // Families without this support take their titles from rpt_add_old_ddb_delay_chain_titles.
    const bool have_dev_support = DEV_FAMILY_MANAGER().has_new_ddb_support(user_family);
    RPT_ASSERT(have_dev_support);
    if (rpt_device_has_delay_chain_attributes()) {
        std::vector<unsigned> attributes;
        get_delay_chain_attributes(attributes);
        // Leaving before the name and pin-type titles keeps the vector untouched when there is no
        // chain to show, rather than giving a table of those two columns alone.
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
        // Type 8 is one entry but two columns, so types 8 and 6 make five titles with name and pin
        // type. Cells set under these titles need the same split.
        if (type == 8) {
            titles.push_back(RDB_TBLE_HDR_DELAY_CHAIN_PAD_TO_CORE_0);
            titles.push_back(RDB_TBLE_HDR_DELAY_CHAIN_PAD_TO_CORE_1);
        } else {
            titles.push_back(rpt_get_delay_chain_title_ce_series(type));
        }
    }
}

// Name and pin type are added for every family here, even when no chain column follows.
void rpt_add_old_ddb_delay_chain_titles(std::vector<std::string>& titles, DEV_FAMILY_ENUM user_family) {
    titles.push_back(RDB_TBLE_HDR_NAME);
    titles.push_back(RDB_TBLE_HDR_PIN_TYPE);
    if (user_family == 42 || user_family == 44)
        titles.push_back(RDB_TBLE_HDR_DELAY_CHAIN_PAD_TO_INPUT_REG);
}
