// The logical memory table: RAM property texts, the records of logical RAMs gathered from RAM-block,
// LUT RAM and HRAM slices, and the table built from them.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "cmp_rutil.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_tst.h"
#include "devstore_dloc.h"
#include "devstore_dygr.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_idb.h"
#include "store_rdb.h"
#include "tables/rpt_memory_tables.h"

namespace {

constexpr int k_port_a = 0;
constexpr int k_port_b = 1;

// RAM mode flags.
constexpr int k_flag_rom = 1;
constexpr int k_flag_mif = 2;
constexpr int k_flag_simple_dual_port = 3;
constexpr int k_flag_single_port = 4;
constexpr int k_flag_output_registered = 9;
constexpr int k_flag_input_registered = 11;
constexpr int k_flag_true_dual_port = 30;
constexpr int k_flag_quad_port = 31;
constexpr int k_flag_rdw_old_data = 56;
constexpr int k_flag_rdw_new_data = 77;
constexpr int k_flag_rdw_new_data_nbe = 78;
constexpr int k_flag_ecc = 82;

// Output uses.
constexpr int k_use_porta_data = DB_PORT_A_DATA_OUT;
constexpr int k_use_portb_data = DB_PORT_B_DATA_OUT;
constexpr int k_use_ram_other = 11;
constexpr int k_use_ram_other_2 = 513;
constexpr int k_use_lutram_data = DB_PORT_LUTRAM_DATA_OUT;
// The outputs the fan-out check follows through a wire LUT and a register.
constexpr DB_OUTPUT_PORT_TYPE k_wire_lut_output = DB_PORT_COMBOUT;
constexpr DB_OUTPUT_PORT_TYPE k_register_output = DB_PORT_REGOUT;

constexpr int k_atom_type_without_width_ratio = 11;
constexpr int k_element_259 = 259;
constexpr int k_element_648 = 648;
constexpr int k_family_5 = 5;

// LUT RAM mode bits (first word of the 89-bit vector).
constexpr uint32_t k_lutram_rom = 0x2;
constexpr uint32_t k_lutram_mif = 0x4;
constexpr uint32_t k_lutram_simple_dual_port = 0x8;
constexpr uint32_t k_lutram_single_port = 0x10;
constexpr uint32_t k_lutram_portb_output_registered = 0x200;
constexpr uint32_t k_lutram_portb_input_registered = 0x800;
constexpr uint32_t k_iname_auto_block_flag = 0x4000;

constexpr const char* k_memory_table_footer =
    "Note: Fitter may spread logical memories into multiple blocks to improve timing. The actual required "
    "RAM blocks can be found in the Fitter Resource Usage section.";

const char* const k_lutram_conversion_failure_texts[] = {
    "ACF Disabled",
    "Unsupported Depth",
    "Unsupported Port Usage",
    "Grounded Input Enables",
    "Read Enable Used",
    "Power Up Condition Mismatches",
    "Latch Type Behaviour",
    "Unsupported Mode",
    "Mixed Width",
    "Address Too Wide",
    "Byte Enable Too Wide",
    "Unregistered Data Out With Clear",
    "Clock Enable Usage on Port B",
    "Unsupported Mixed Feed Through Setting in Auto MLAB Conversion",
    "Single Port Clear on Unregistered Data Out",
    "Single Port Clock Enable Usage",
    "Single Port Feed Through Old Data",
    "Single Port Feed Through New Data with Unregistered Data Out",
    "Single Port Feed Through New Data with Clock 1",
    "Block Type Set to Block RAM",
    "Write Address with Clear",
    "Write Address Stall Used",
    "Read Address Using Clock 1 on Port B",
    "Clock 0 Not Global",
    "Port A Data In Tied Off",
    "ECC Used",
    "Size Too Big",
    "Clock Enable 0 is connected",
};

// The library's copies of the texts the memory tables compare and print.
const char* const g_rpt_unassigned = RDB_UNASSIGNED;
const char* const g_rpt_lutram_name = RDB_RAM_LUTRAM_NAME;

// The logical RAM rows and the LUT RAM names met, kept for the library's life and empty at load.
RPT_RAM_ROW_MAP g_rpt_logical_ram_rows;
std::set<std::string> g_rpt_lutram_names_seen;

bool mode_is(const CDB_ATOM_NODE* atom, int port, int flag) {
    return CUT_RAM_UTIL::ram_mode_is(atom, port, flag);
}

bool is_unplaced(const std::string& location) {
    return location == g_rpt_unassigned;
}

// A width ratio whose width is 0 counts as 1, as does a divisor of 0.
uint32_t ratio(uint32_t numerator, uint32_t denominator) {
    return denominator == 0 ? 1 : numerator / denominator;
}
uint32_t nonzero(uint32_t divisor) {
    return divisor == 0 ? 1 : divisor;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& t : texts)
        if (t == text)
            return true;
    return false;
}

// Lengthens the vector to the width when it is shorter (new bits clear) and sets the bit; a bit beyond
// the vector is the vector's out-of-range error.
void widen_and_set(KTL_BOOL_VECTOR& bits, uint32_t width, uint32_t bit) {
    if (bits.size() < width)
        bits.resize(width);
    bits.set_bit(bit);
}

// The device's elements among 261, 262, 263, 259 and 648, by RPT_RAM_ROW count index.
struct RAM_ELEMENTS {
    bool present[RPT_RAM_ROW::COUNTS] = {};
    explicit RAM_ELEMENTS(const DEV_DEVICE* device) {
        static const int numbers[RPT_RAM_ROW::COUNTS] = {261, 262, 263, k_element_259, k_element_648};
        const DEV_BASIC_INFO* basic = device != nullptr ? device->get_basic_info() : nullptr;
        for (int i = 0; i < RPT_RAM_ROW::COUNTS; ++i)
            present[i] = basic != nullptr && basic->get_element_by_enum(rpt_element(numbers[i])) != nullptr;
    }
};

bool shows_dcd_mode(const DEV_DEVICE* device) {
    const DEV_BASIC_INFO* basic = device != nullptr ? device->get_basic_info() : nullptr;
    if (basic == nullptr)
        return false;
    return (basic->is_valid_bool_enum(122) && basic->get_bool_data(122)) ||
           (tst_is_regtest_mode() && basic->is_valid_bool_enum(123) && basic->get_bool_data(123));
}

bool shows_lutram_conversion_failure_reason() {
    return cfg_is_on("rpt_include_lutram_conversion_failure_reason", true);
}

std::string yes_no(bool value) {
    return value ? RDB_YES : RDB_NO;
}

}  // namespace

// ---- the row map ----

RPT_RAM_ROW_MAP& rpt_logical_ram_rows() {
    return g_rpt_logical_ram_rows;
}

std::set<std::string>& rpt_lutram_names_seen() {
    return g_rpt_lutram_names_seen;
}

RPT_LOGICAL_RAM_ROWS_SCOPE::~RPT_LOGICAL_RAM_ROWS_SCOPE() {
    rpt_logical_ram_rows().clear();
    rpt_lutram_names_seen().clear();
}

namespace {

RPT_RAM_ROW* find_row(const std::string& name) {
    RPT_RAM_ROW_MAP& rows = rpt_logical_ram_rows();
    const auto it = rows.find(name);
    return it != rows.end() ? it->second.get() : nullptr;
}

RPT_RAM_ROW* store_row(std::unique_ptr<RPT_RAM_ROW> row) {
    RPT_RAM_ROW* stored = row.get();
    rpt_logical_ram_rows()[row->name] = std::move(row);
    return stored;
}

}  // namespace

// ---- RAM property texts ----

std::string rpt_get_ram_block_type_text(const CDB_ATOM_NODE* atom) {
    switch (CUT_RAM_UTIL::get_block_type(atom)) {
        case 0:
            return rpt_get_element_name(rpt_element(261));
        case 1:
            return rpt_get_element_name(rpt_element(262));
        case 2:
            return rpt_get_element_name(rpt_element(263));
        case CDB_RAM_BLOCK_TYPE_AUTO:
            return RDB_RAM_BLKTYPE_AUTO;
        default:
            RPT_INTERNAL_ERROR("CUT_RAM_UTIL::get_block_type(atom) == CDB_RAM_BLOCK_TYPE_AUTO");
    }
}

std::string rpt_get_ram_mode_text(const CDB_ATOM_NODE* atom) {
    if (mode_is(atom, k_port_a, k_flag_simple_dual_port))
        return RDB_RAM_MODE_SIMPLE_DUAL_PORT;
    if (mode_is(atom, k_port_a, k_flag_true_dual_port))
        return RDB_RAM_MODE_TRUE_DUAL_PORT;
    if (mode_is(atom, k_port_a, k_flag_rom))
        return RDB_RAM_MODE_ROM;
    if (mode_is(atom, k_port_a, k_flag_single_port))
        return RDB_RAM_MODE_SINGLE_PORT;
    if (mode_is(atom, k_port_a, k_flag_quad_port))
        return RDB_RAM_MODE_QUAD_PORT;
    return "I don't know";
}

std::string rpt_get_ram_clock_mode_text(const CDB_ATOM_NODE* atom) {
    const CDB_ATOM_OTERM* sources[2] = {};
    int count = 0;
    const DB_INPUT_PORT_TYPE clocks[2] = {DB_PORT_RAM_CLK0, DB_PORT_RAM_CLK1};
    for (int i = 0; i < 2; ++i) {
        const CDB_ATOM_ITERM* clock = atom->get_input_term_by_type(clocks[i], 0);
        if (clock != nullptr && clock->is_connected())
            sources[i] = clock->get_source(CDB_TRAVERSE::FLATTEN);
        if (sources[i] != nullptr)
            ++count;
    }
    if (count == 2 && sources[0] == sources[1])
        count = 1;
    if (count == 0)
        return "No clocks.";
    return count == 1 ? RDB_RAM_CLOCK_MODE_SINGLE_CLOCK : RDB_RAM_CLOCK_MODE_DUAL_CLOCK;
}

std::string rpt_get_mixed_port_rdw_text(const CDB_ATOM_NODE* atom) {
    switch (CUT_RAM_UTIL::get_mixed_port_feed_through_mode(atom)) {
        case 0:
            return "Old data";
        case 1:
            return "New data";
        case 2:
        case 3:
            return "Don't care";
        default:
            return "";
    }
}

std::string rpt_get_port_rdw_text(const CDB_ATOM_NODE* atom, int port) {
    if (mode_is(atom, port, k_flag_rdw_old_data))
        return "Old data";
    if (mode_is(atom, port, k_flag_rdw_new_data_nbe))
        return "New data with NBE Read";
    if (mode_is(atom, port, k_flag_rdw_new_data))
        return "New data";
    return "Don't care";
}

std::string rpt_get_lutram_conversion_failure_text(unsigned reason) {
    const size_t count =
        sizeof k_lutram_conversion_failure_texts / sizeof k_lutram_conversion_failure_texts[0];
    return reason < count ? k_lutram_conversion_failure_texts[reason] : "Unknown";
}

std::string rpt_uint_to_text(uint64_t number) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, number);
    return text;
}

// ---- block RAM slices ----

int32_t rpt_get_ram_bits_used(const CDB_ATOM_NODE* atom, const CDB_ATOM_OTERM* oterm) {
    const bool porta = oterm->is_used_as(DB_PORT_A_DATA_OUT);
    const bool portb = oterm->is_used_as(DB_PORT_B_DATA_OUT);
    if (!porta && !portb)
        return 0;
    if (atom->is_lutram()) {
        RPT_ASSERT_TEXT(!porta, "oterm->is_used_as(DB_PORT_B_DATA_OUT)");
        return CUT_RPT_UTILITY::get_ram_bits_used_in_atom(atom, oterm);
    }
    if (mode_is(atom, k_port_a, k_flag_rom) || mode_is(atom, k_port_a, k_flag_single_port))
        return porta ? CUT_RPT_UTILITY::get_ram_bits_used_in_atom(atom, oterm) : 0;
    if (mode_is(atom, k_port_a, k_flag_simple_dual_port) || mode_is(atom, k_port_a, k_flag_true_dual_port))
        return portb ? CUT_RPT_UTILITY::get_ram_bits_used_in_atom(atom, oterm) : 0;
    return 0;
}

namespace {

bool uses_width_ratios(const CDB_ATOM_NODE* atom) {
    return atom->get_atom_type() != k_atom_type_without_width_ratio && !mode_is(atom, k_port_a, k_flag_rom);
}

std::unique_ptr<RPT_RAM_ROW> new_block_ram_row(const CDB_ATOM_NODE* atom, const RPT_BLOCK_RAM_TEXTS& texts,
                                               const RPT_BLOCK_RAM_GEOMETRY& geometry) {
    auto row = std::make_unique<RPT_RAM_ROW>();
    row->name = texts.name;
    row->type = texts.type;
    row->mode = texts.mode;
    row->clock_mode = texts.clock_mode;
    row->mif = texts.mif;
    row->dcd_mode = texts.dcd_mode;
    row->mixed_port_rdw_mode = texts.mixed_port_rdw_mode;
    row->porta_rdw_mode = texts.porta_rdw_mode;
    row->portb_rdw_mode = texts.portb_rdw_mode;
    row->ecc_mode = texts.ecc_mode;
    row->ecc_pipeline_reg = texts.ecc_pipeline_reg;
    row->lutram_conversion_failure_reason = texts.lutram_conversion_failure_reason;
    row->locations.push_back(texts.location);
    row->n_porta_depth = geometry.porta_depth;
    row->n_porta_width = geometry.porta_width;
    row->n_portb_depth = geometry.portb_depth;
    row->n_portb_width = geometry.portb_width;
    row->n_size = geometry.size;
    row->n_implementation_bits = geometry.implementation_bits;
    row->is_porta_reg_input = geometry.porta_reg_input;
    row->is_porta_reg_output = geometry.porta_reg_output;
    row->is_portb_reg_input = geometry.portb_reg_input;
    row->is_portb_reg_output = geometry.portb_reg_output;
    if (!geometry.has_slice_info)
        return row;
    row->n_porta_first_address = geometry.porta_first_address;
    row->n_porta_last_address = geometry.porta_last_address;
    row->n_portb_first_address = geometry.portb_first_address;
    row->n_portb_last_address = geometry.portb_last_address;
    const uint32_t da = CUT_RAM_UTIL::get_data_width(atom, k_port_a);
    const uint32_t db = CUT_RAM_UTIL::get_data_width(atom, k_port_b);
    const uint32_t la = CUT_RAM_UTIL::get_logical_width(atom, k_port_a);
    const uint32_t lb = CUT_RAM_UTIL::get_logical_width(atom, k_port_b);
    uint32_t divisor = 1;
    if (geometry.porta_width > 0) {
        if (uses_width_ratios(atom) && db > da)
            divisor = nonzero(ratio(ratio(lb, la), ratio(db, da)));
        row->n_implementation_porta_width.resize(static_cast<size_t>(geometry.porta_width));
        row->n_implementation_porta_width.set_bit(geometry.porta_bit / divisor);
    }
    if (geometry.portb_width > 0) {
        if (uses_width_ratios(atom) && da > db)
            divisor = nonzero(ratio(ratio(la, lb), ratio(da, db)));
        row->n_implementation_portb_width.resize(static_cast<size_t>(geometry.portb_width));
        row->n_implementation_portb_width.set_bit(geometry.portb_bit / divisor);
    }
    return row;
}

int count_index_of_block_type(int block_type) {
    switch (block_type) {
        case 0:
            return RPT_RAM_ROW::COUNT_261;
        case 1:
            return RPT_RAM_ROW::COUNT_262;
        case 2:
            return RPT_RAM_ROW::COUNT_263;
        default:
            return RPT_RAM_ROW::COUNT_259;
    }
}

}  // namespace

void rpt_add_block_ram_row(const CDB_ATOM_NODE* atom, const RPT_BLOCK_RAM_TEXTS& texts,
                           const RPT_BLOCK_RAM_GEOMETRY& geometry, int block_count, int block_type) {
    std::unique_ptr<RPT_RAM_ROW> row = new_block_ram_row(atom, texts, geometry);
    row->n_block_counts[count_index_of_block_type(block_type)] = block_count;
    store_row(std::move(row));
}

void rpt_add_estimated_block_ram_row(const CDB_ATOM_NODE* atom, const RPT_BLOCK_RAM_TEXTS& texts,
                                     const RPT_BLOCK_RAM_GEOMETRY& geometry, int count_a, int count_b,
                                     int count_c) {
    std::unique_ptr<RPT_RAM_ROW> row = new_block_ram_row(atom, texts, geometry);
    row->n_block_counts[RPT_RAM_ROW::COUNT_261] = count_a;
    row->n_block_counts[RPT_RAM_ROW::COUNT_262] = count_b;
    row->n_block_counts[RPT_RAM_ROW::COUNT_263] = count_c;
    store_row(std::move(row));
}

bool rpt_merge_block_ram_slice(const CDB_ATOM_NODE* atom, const std::string& name,
                               const std::string& location, int use, uint32_t depth, uint32_t width,
                               const CDB_RAM_SLICE_INFO& slice, bool has_slice_info) {
    const uint32_t da = CUT_RAM_UTIL::get_data_width(atom, k_port_a);
    const uint32_t db = CUT_RAM_UTIL::get_data_width(atom, k_port_b);
    const uint32_t la = CUT_RAM_UTIL::get_logical_width(atom, k_port_a);
    const uint32_t lb = CUT_RAM_UTIL::get_logical_width(atom, k_port_b);
    uint32_t data_ratio = 1;
    uint32_t logical_ratio = 1;
    if (uses_width_ratios(atom)) {
        if (db < da) {
            data_ratio = ratio(da, db);
            logical_ratio = ratio(la, lb);
        } else if (da < db) {
            data_ratio = ratio(db, da);
            logical_ratio = ratio(lb, la);
        }
    }
    RPT_RAM_ROW* row = find_row(name);
    if (row == nullptr)
        return false;
    if (!contains(row->locations, location)) {
        row->locations.push_back(location);
        switch (atom->get_location_element()) {
            case 261:
                ++row->n_block_counts[RPT_RAM_ROW::COUNT_261];
                break;
            case 262:
            case 25:
                ++row->n_block_counts[RPT_RAM_ROW::COUNT_262];
                break;
            case 263:
                ++row->n_block_counts[RPT_RAM_ROW::COUNT_263];
                break;
            case 202:
                ++row->n_block_counts[RPT_RAM_ROW::COUNT_259];
                break;
            default:
                break;
        }
    }
    if (use == k_use_porta_data && row->n_porta_depth == 0 && row->n_porta_width == 0) {
        row->n_porta_depth = static_cast<int32_t>(depth);
        row->n_porta_width = static_cast<int32_t>(width);
    } else if (use == k_use_portb_data && row->n_portb_depth == 0 && row->n_portb_width == 0) {
        row->n_portb_depth = static_cast<int32_t>(depth);
        row->n_portb_width = static_cast<int32_t>(width);
    } else if (use == k_use_ram_other && is_unplaced(location)) {
        ++row->n_block_counts[RPT_RAM_ROW::COUNT_259];
    }
    if (!has_slice_info || (use != k_use_porta_data && use != k_use_portb_data))
        return true;
    const uint32_t divided = nonzero(ratio(logical_ratio, data_ratio));
    if (use == k_use_porta_data) {
        row->n_porta_first_address = std::min(row->n_porta_first_address, slice.get_first_address());
        row->n_porta_last_address = std::max(row->n_porta_last_address, slice.get_last_address());
        const uint32_t divisor = uses_width_ratios(atom) && da < db ? divided : 1;
        widen_and_set(row->n_implementation_porta_width, width, slice.get_bit_number() / divisor);
    } else {
        row->n_portb_first_address = std::min(row->n_portb_first_address, slice.get_first_address());
        row->n_portb_last_address = std::max(row->n_portb_last_address, slice.get_last_address());
        const uint32_t divisor =
            atom->get_atom_type() != k_atom_type_without_width_ratio && db < da ? divided : 1;
        widen_and_set(row->n_implementation_portb_width, width, slice.get_bit_number() / divisor);
    }
    return true;
}

void rpt_gather_block_ram_slices(CDB_ATOM_NODE* atom, std::string location, DEV_FAMILY_ENUM user_family,
                                 RUTIL_RAM_ESTIMATOR* estimator) {
    const bool ram_util = CUT_RAM_UTIL::family_uses_cut_ram_util(user_family);
    const bool unplaced = is_unplaced(location);
    RPT_BLOCK_RAM_TEXTS texts;
    texts.mif = "None";
    texts.location = location;
    texts.dcd_mode = "n/a";
    texts.mixed_port_rdw_mode = texts.porta_rdw_mode = texts.portb_rdw_mode = "n/a";
    texts.lutram_conversion_failure_reason = "Yes";
    texts.ecc_mode = "Off";
    texts.ecc_pipeline_reg = "No";
    RPT_BLOCK_RAM_GEOMETRY flags;
    if (ram_util) {
        flags.porta_reg_input = mode_is(atom, k_port_a, k_flag_input_registered);
        flags.portb_reg_input = mode_is(atom, k_port_b, k_flag_input_registered);
        flags.porta_reg_output = mode_is(atom, k_port_a, k_flag_output_registered);
        flags.portb_reg_output = mode_is(atom, k_port_b, k_flag_output_registered);
        texts.mixed_port_rdw_mode = rpt_get_mixed_port_rdw_text(atom);
        texts.porta_rdw_mode = rpt_get_port_rdw_text(atom, k_port_a);
        texts.portb_rdw_mode = rpt_get_port_rdw_text(atom, k_port_b);
        if (mode_is(atom, k_port_a, k_flag_ecc) || mode_is(atom, k_port_b, k_flag_ecc))
            texts.ecc_mode = "On";
        if (CUT_RAM_UTIL::get_ecc_pipeline_stage_enabled(atom) == 0)
            texts.ecc_pipeline_reg = "Yes";
        int reason = 0;
        if (IDB_DATABASE::instance_exists() &&
            IDB_DATABASE::get_instance().get_data<int>(atom->get_instance_name(), IDB_FIELD{0, 4}, reason))
            texts.lutram_conversion_failure_reason =
                "No - " + rpt_get_lutram_conversion_failure_text(static_cast<unsigned>(reason));
    }
    const bool estimates = estimator != nullptr && RUTIL_RAM_ESTIMATOR::works_on_this_family(user_family);
    bool porta_handled = false;
    bool portb_handled = false;
    CDB_RAM_SLICE_INFO slice;
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
        CDB_ATOM_OTERM* oterm = *it;
        if (cdb_is_connected(oterm, CDB_TRAVERSE::FLATTEN)) {
            const bool porta = oterm->is_used_as(DB_PORT_A_DATA_OUT);
            const bool portb = !porta && oterm->is_used_as(DB_PORT_B_DATA_OUT);
            if (porta || portb) {
                RPT_ASSERT_TEXT(porta || ram_util, "Unrecognized ram");
                const int port = porta ? k_port_a : k_port_b;
                const int use = porta ? k_use_porta_data : k_use_portb_data;
                uint32_t depth = 0;
                uint32_t width = 0;
                if (ram_util) {
                    slice = CUT_RAM_UTIL::get_slice_info(atom, oterm);
                    if (mode_is(atom, port, k_flag_mif))
                        texts.mif = slice.get_mif_filename();
                    texts.name = slice.get_logical_name_str();
                    depth = slice.get_logical_depth();
                    width = slice.get_logical_width();
                }
                if (!rpt_merge_block_ram_slice(atom, texts.name, location, use, depth, width, slice,
                                               ram_util)) {
                    if (ram_util) {
                        texts.type = rpt_get_ram_block_type_text(atom);
                        texts.mode = rpt_get_ram_mode_text(atom);
                        texts.clock_mode = rpt_get_ram_clock_mode_text(atom);
                    }
                    RPT_BLOCK_RAM_GEOMETRY geometry = flags;
                    geometry.has_slice_info = ram_util;
                    geometry.size = uint64_t{depth} * width;
                    (porta ? geometry.porta_depth : geometry.portb_depth) = static_cast<int32_t>(depth);
                    (porta ? geometry.porta_width : geometry.portb_width) = static_cast<int32_t>(width);
                    (porta ? geometry.porta_first_address : geometry.portb_first_address) =
                        slice.get_first_address();
                    (porta ? geometry.porta_last_address : geometry.portb_last_address) =
                        slice.get_last_address();
                    (porta ? geometry.porta_bit : geometry.portb_bit) = slice.get_bit_number();
                    if (estimates && unplaced) {
                        int counts[3] = {};
                        if (estimator->is_initialized())
                            estimator->get_eab_count(slice, counts[0], counts[1], counts[2]);
                        rpt_add_estimated_block_ram_row(atom, texts, geometry, counts[0], counts[1],
                                                        counts[2]);
                    } else if (RUTIL_RAM_ESTIMATOR::works_on_this_family(user_family) && unplaced) {
                        rpt_add_estimated_block_ram_row(atom, texts, geometry, 0, 0, 0);
                    } else {
                        const int block_type = !unplaced && ram_util
                                                   ? CUT_RAM_UTIL::get_target_block_type(atom)
                                                   : CDB_RAM_BLOCK_TYPE_AUTO;
                        rpt_add_block_ram_row(atom, texts, geometry, 1, block_type);
                    }
                }
                (porta ? porta_handled : portb_handled) = true;
            } else if (oterm->is_used_as(static_cast<DB_OUTPUT_PORT_TYPE>(k_use_ram_other)) ||
                       oterm->is_used_as(static_cast<DB_OUTPUT_PORT_TYPE>(k_use_ram_other_2))) {
                const int use = oterm->is_used_as(static_cast<DB_OUTPUT_PORT_TYPE>(k_use_ram_other))
                                    ? k_use_ram_other
                                    : k_use_ram_other_2;
                if (!rpt_merge_block_ram_slice(atom, texts.name, location, use, 0, 0, slice, false))
                    rpt_add_block_ram_row(atom, texts, flags, 1, CDB_RAM_BLOCK_TYPE_AUTO);
            }
            if (RPT_RAM_ROW* row = find_row(texts.name)) {
                row->n_implementation_bits += rpt_get_ram_bits_used(atom, oterm);
                if (row->dcd_mode != "n/a")
                    row->dcd_mode = "Mixed";
            }
        } else if (oterm->get_port_type() == DB_PORT_A_DATA_OUT &&
                   mode_is(atom, k_port_b, k_flag_simple_dual_port) && !porta_handled) {
            slice = CUT_RAM_UTIL::get_slice_info(atom, oterm);
            texts.name = slice.get_logical_name_str();
            rpt_merge_block_ram_slice(atom, texts.name, location, k_use_porta_data, slice.get_logical_depth(),
                                      slice.get_logical_width(), slice, ram_util);
            porta_handled = true;
        } else if (oterm->get_port_type() == DB_PORT_B_DATA_OUT &&
                   (mode_is(atom, k_port_a, k_flag_true_dual_port) ||
                    mode_is(atom, k_port_a, k_flag_quad_port)) &&
                   !portb_handled) {
            slice = CUT_RAM_UTIL::get_slice_info(atom, oterm);
            texts.name = slice.get_logical_name_str();
            rpt_merge_block_ram_slice(atom, texts.name, location, k_use_portb_data, slice.get_logical_depth(),
                                      slice.get_logical_width(), slice, ram_util);
            portb_handled = true;
        }
    }
}

// ---- LUT RAM and HRAM slices ----

namespace {

enum class RPT_LUTRAM_KIND { LUTRAM, HRAM };

// Whether the output at the fan-out terminal reaches logic: through wire LUTs (each met once; one met
// again ends the check as dangling) to a register with a fan-out, or to any other atom.
bool output_counts(const CDB_ATOM_ITERM* fanout, const CDB_ATOM_NODE* lutram, RPT_LUTRAM_KIND kind) {
    RPT_VISITED_ATOMS wire_luts;
    const CDB_ATOM_NODE* node = fanout != nullptr ? fanout->get_atom() : nullptr;
    bool counts = false;
    while (node != nullptr) {
        if (CUT_LCELL_UTIL::atom_is_wire_lut(node) && !node->is_register()) {
            if (!wire_luts.insert(node))
                break;
            const CDB_ATOM_OTERM* out = node->get_output_term_by_type(k_wire_lut_output, 0);
            const CDB_ATOM_ITERM* next = out != nullptr && out->has_fanout(CDB_TRAVERSE::FLATTEN)
                                             ? out->get_first_fanout(CDB_TRAVERSE::FLATTEN)
                                             : nullptr;
            node = next != nullptr ? next->get_atom() : nullptr;
            continue;
        }
        if (node->is_register()) {
            const CDB_ATOM_OTERM* out = node->get_output_term_by_type(k_register_output, 0);
            counts = out != nullptr && out->has_fanout(CDB_TRAVERSE::FLATTEN);
        } else {
            counts = true;
        }
        break;
    }
    if (!counts) {
        const HDB_INSTANCE_NAME* iname = lutram->get_instance_name();
        const std::string path = iname != nullptr ? iname->get_hierarchy_path() : std::string();
        if (kind == RPT_LUTRAM_KIND::LUTRAM)
            rpt_debug_printf(2, "Lutram %s not counted due to dangling output.", path.c_str());
        else
            rpt_debug_printf(2, "HRAM %s oterm not counted due to dangling output.", path.c_str());
    }
    return counts;
}

uint32_t lutram_mode_bits(const CDB_ATOM_NODE* atom) {
    KTL_BOOL_VECTOR bits;
    cga_current_interface()->get_bitvec_data(atom, CGA_PARAM_MODE_FLAGS, bits);
    return bits.get_word(0);
}

std::string lutram_type_text(const CDB_ATOM_NODE* atom) {
    const HDB_INSTANCE_NAME* iname = atom->get_instance_name();
    return iname != nullptr && iname->get_flag().test_flag(k_iname_auto_block_flag) ? RDB_RAM_BLKTYPE_AUTO
                                                                                    : g_rpt_lutram_name;
}

std::string lutram_mode_text(uint32_t bits) {
    if ((bits & k_lutram_simple_dual_port) != 0)
        return RDB_RAM_MODE_SIMPLE_DUAL_PORT;
    if ((bits & k_lutram_rom) != 0)
        return RDB_RAM_MODE_ROM;
    if ((bits & k_lutram_single_port) != 0)
        return RDB_RAM_MODE_SINGLE_PORT;
    return RDB_RAM_MODE_SIMPLE_DUAL_PORT;
}

void add_lutram_location(RPT_RAM_ROW& row, const std::string& location_text) {
    row.lutram_locations.push_back(location_text);
    row.n_block_counts[RPT_RAM_ROW::COUNT_648] = static_cast<int32_t>(row.lutram_locations.size());
    row.locations.push_back(location_text);
}

}  // namespace

bool rpt_merge_lutram_slice(const CDB_ATOM_NODE* atom, const std::string& name, const std::string& location,
                            const std::string& location_text, int use, uint32_t depth, uint32_t width) {
    RPT_RAM_ROW* row = find_row(name);
    if (row == nullptr)
        return false;
    if (!contains(row->locations, location)) {
        const int on = atom->get_location_element();
        if ((on == 645 || on == 226) && atom->get_element_type() == k_element_648) {
            if (!contains(row->lutram_locations, location_text))
                add_lutram_location(*row, location_text);
        } else {
            row->locations.push_back(location);
        }
    }
    if (use == k_use_lutram_data && atom->is_lutram()) {
        if (row->n_porta_depth == 0 && row->n_porta_width == 0) {
            row->n_porta_depth = static_cast<int32_t>(depth);
            row->n_porta_width = static_cast<int32_t>(width);
        }
        if (row->n_portb_depth == 0 && row->n_portb_width == 0) {
            row->n_portb_depth = static_cast<int32_t>(depth);
            row->n_portb_width = static_cast<int32_t>(width);
        }
        const int first = static_cast<int>(cut_cga_get_uint_data(atom, CGA_PARAM_SLICE_FIRST_ADDRESS, false));
        const int last = static_cast<int>(cut_cga_get_uint_data(atom, CGA_PARAM_SLICE_LAST_ADDRESS, false));
        row->n_porta_first_address = std::min(row->n_porta_first_address, first);
        row->n_portb_first_address = std::min(row->n_portb_first_address, first);
        row->n_porta_last_address = std::max(row->n_porta_last_address, last);
        row->n_portb_last_address = std::max(row->n_portb_last_address, last);
        const uint32_t bit = cut_cga_get_uint_data(atom, CGA_PARAM_SLICE_BIT, false);
        widen_and_set(row->n_implementation_porta_width, width, bit);
        widen_and_set(row->n_implementation_portb_width, width, bit);
    }
    return true;
}

void rpt_gather_lutram_slices(CDB_ATOM_NODE* atom, std::string location, const DEV_DEVICE* device) {
    RPT_ASSERT(atom != 0 && atom->is_lutram());
    std::string name;
    std::string mif = "None";
    const std::string location_text = rpt_get_lutram_location_text(atom, location, device);
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
        const CDB_ATOM_OTERM* oterm = *it;
        const CDB_ATOM_ITERM* first = oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN);
        if (oterm->is_used_as(static_cast<DB_OUTPUT_PORT_TYPE>(k_use_lutram_data)) && first != nullptr &&
            output_counts(first, atom, RPT_LUTRAM_KIND::LUTRAM)) {
            const uint32_t bits = lutram_mode_bits(atom);
            if ((bits & k_lutram_mif) != 0)
                cga_current_interface()->get_parameter(atom, CGA_PARAM_INIT_FILE, mif);
            unsigned name_id = 0;
            cga_current_interface()->get_uint_data(atom, CGA_PARAM_LOGICAL_RAM_NAME_ID, name_id);
            if (const HDB_INSTANCE_NAME* logical = HDB_NAME_MGR::get_iname(name_id))
                name = logical->get_short_hpath(HDB_HPATH_FORMAT_0);
            const bool lutram_slice_seen = !rpt_lutram_names_seen().insert(name).second;
            const uint32_t depth = cut_cga_get_uint_data(atom, CGA_PARAM_LUTRAM_DEPTH, false);
            const uint32_t width = cut_cga_get_uint_data(atom, CGA_PARAM_LUTRAM_WIDTH, false);
            if (!rpt_merge_lutram_slice(atom, name, location, location_text, k_use_lutram_data, depth,
                                        width)) {
                RPT_ASSERT(lutram_slice_seen == false);
                auto row = std::make_unique<RPT_RAM_ROW>();
                row->type = lutram_type_text(atom);
                row->mode = lutram_mode_text(bits);
                row->name = name;
                row->mif = mif;
                row->clock_mode = RDB_NONE;
                row->n_porta_depth = row->n_portb_depth = static_cast<int32_t>(depth);
                row->n_porta_width = row->n_portb_width = static_cast<int32_t>(width);
                row->n_size = uint64_t{depth} * width;
                row->mixed_port_rdw_mode = rpt_get_mixed_port_rdw_text(atom);
                row->locations.push_back(location_text);
                row->lutram_locations.push_back(location_text);
                row->n_block_counts[RPT_RAM_ROW::COUNT_648] = 1;
                row->is_porta_reg_input = row->is_portb_reg_input = true;
                row->n_porta_first_address = row->n_portb_first_address =
                    static_cast<int32_t>(cut_cga_get_uint_data(atom, CGA_PARAM_SLICE_FIRST_ADDRESS, false));
                row->n_porta_last_address = row->n_portb_last_address =
                    static_cast<int32_t>(cut_cga_get_uint_data(atom, CGA_PARAM_SLICE_LAST_ADDRESS, false));
                if (width > 0) {
                    const uint32_t bit = cut_cga_get_uint_data(atom, CGA_PARAM_SLICE_BIT, false);
                    row->n_implementation_porta_width.resize(width);
                    row->n_implementation_portb_width.resize(width);
                    row->n_implementation_porta_width.set_bit(bit);
                    row->n_implementation_portb_width.set_bit(bit);
                }
                store_row(std::move(row));
            }
        }
        if (RPT_RAM_ROW* row = find_row(name))
            row->n_implementation_bits += rpt_get_ram_bits_used(atom, oterm);
    }
}

void rpt_gather_hram_slices(CDB_ATOM_NODE* atom, std::string location, const DEV_DEVICE* device) {
    RPT_ASSERT(atom != 0 && atom->is_lutram());
    const std::string type = lutram_type_text(atom);
    const std::string location_text = rpt_get_lutram_location_text(atom, location, device);
    const uint32_t bits = lutram_mode_bits(atom);
    const std::string mode = lutram_mode_text(bits);
    const bool portb_input_registered = (bits & k_lutram_portb_input_registered) != 0;
    const bool portb_output_registered = (bits & k_lutram_portb_output_registered) != 0;
    const std::string clock_mode = rpt_get_ram_clock_mode_text(atom);
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
        const CDB_ATOM_OTERM* oterm = *it;
        const CDB_ATOM_ITERM* first = oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN);
        if (!oterm->is_used_as(DB_PORT_B_DATA_OUT) || first == nullptr)
            continue;
        bool counts = portb_output_registered;
        for (const CDB_ATOM_ITERM* fanout = first; !counts && fanout != nullptr;
             fanout = fanout->get_next_fanout(CDB_TRAVERSE::FLATTEN))
            counts = output_counts(fanout, atom, RPT_LUTRAM_KIND::HRAM);
        if (!counts)
            continue;
        const CDB_RAM_SLICE_INFO slice = CUT_LUTRAM_UTIL::get_slice_info(atom, oterm);
        const std::string name = slice.get_logical_name_str();
        RPT_RAM_ROW* row = find_row(name);
        const bool created = row == nullptr;
        if (created) {
            auto new_row = std::make_unique<RPT_RAM_ROW>();
            new_row->name = name;
            new_row->mode = mode;
            new_row->clock_mode = clock_mode;
            new_row->type = type;
            new_row->locations.push_back(location_text);
            new_row->lutram_locations.push_back(location_text);
            new_row->is_porta_reg_input = true;
            new_row->is_portb_reg_input = portb_input_registered;
            new_row->is_portb_reg_output = portb_output_registered;
            new_row->mif = "None";
            new_row->n_block_counts[RPT_RAM_ROW::COUNT_648] = 1;
            new_row->mixed_port_rdw_mode = rpt_get_mixed_port_rdw_text(atom);
            row = store_row(std::move(new_row));
        }
        const uint32_t depth = slice.get_logical_depth();
        const uint32_t width = slice.get_logical_width();
        const int first_address = slice.get_first_address();
        const int last_address = slice.get_last_address();
        if (created || row->lutram_locations.empty()) {
            if (row->n_porta_depth == 0)
                row->n_porta_depth = static_cast<int32_t>(depth);
            if (row->n_porta_width == 0)
                row->n_porta_width = static_cast<int32_t>(width);
            if (row->n_portb_depth == 0)
                row->n_portb_depth = static_cast<int32_t>(depth);
            if (row->n_portb_width == 0)
                row->n_portb_width = static_cast<int32_t>(width);
            if (row->n_size == 0)
                row->n_size = uint64_t{depth} * width;
            if (row->n_porta_last_address == 0) {
                row->n_porta_first_address = first_address;
                row->n_porta_last_address = last_address;
            }
            if (row->n_portb_last_address == 0) {
                row->n_portb_first_address = first_address;
                row->n_portb_last_address = last_address;
            }
            const std::string& mif = slice.get_mif_filename();
            if (created && !mif.empty() && gen_stricmp(mif.c_str(), "unused") != 0 &&
                gen_stricmp(mif.c_str(), "none") != 0)
                row->mif = mif;
        }
        if (!contains(row->locations, location) && !contains(row->lutram_locations, location_text))
            add_lutram_location(*row, location_text);
        row->n_porta_first_address = std::min(row->n_porta_first_address, first_address);
        row->n_portb_first_address = std::min(row->n_portb_first_address, first_address);
        row->n_porta_last_address = std::max(row->n_porta_last_address, last_address);
        row->n_portb_last_address = std::max(row->n_portb_last_address, last_address);
        if (row->n_implementation_porta_width.size() < width)
            row->n_implementation_porta_width.resize(width);
        if (row->n_implementation_portb_width.size() < width)
            row->n_implementation_portb_width.resize(width);
        const uint32_t bit_number = slice.get_bit_number();
        RPT_ASSERT_TEXT(bit_number < row->n_implementation_porta_width.size(),
                        "bit_number < curr_ram_row->n_implementation_porta_width.size()");
        RPT_ASSERT_TEXT(bit_number < row->n_implementation_portb_width.size(),
                        "bit_number < curr_ram_row->n_implementation_portb_width.size()");
        row->n_implementation_porta_width.set_bit(bit_number);
        row->n_implementation_portb_width.set_bit(bit_number);
        row->n_implementation_bits += int64_t{last_address} - first_address + 1;
    }
}

std::string rpt_get_lutram_location_text(const CDB_ATOM_NODE* atom, std::string location,
                                         const DEV_DEVICE* device) {
    std::string result = g_rpt_unassigned;
    RPT_ASSERT_TEXT(atom != 0 && atom->is_lutram(), "atom!= 0 && atom->is_lutram()");
    const DEV_DEVICE* dev_device = device;
    RPT_ASSERT(dev_device != 0);
    const DEV_DIE_INFO* die_info = dev_device->get_die_info();
    RPT_ASSERT(die_info != 0);
    const DEV_BASIC_INFO* basic_info = dev_device->get_basic_info();
    RPT_ASSERT(basic_info != 0);
    const DYGR_DIE_INFO* dygr_die_info = die_info->get_dygr_die_info();
    const DYGR_PLACE_INFO* place_info = dygr_die_info != nullptr ? dygr_die_info->get_place_info() : nullptr;
    RPT_ASSERT(place_info != 0);
    const DLOC_TRANSLATOR* translator = dloc_get_translator(basic_info->get_part_enum());
    const uint32_t index = atom->get_location_index();
    if (index == CDB_ATOM_UNPLACED)
        return result;
    uint32_t site = 0;
    std::string text;
    if (die_info->get_site_of_kind(index, 5, site) && translator->location_to_string(site, text))
        return text;
    const uint16_t place_block = place_info->get_block_type(index);
    RPT_ASSERT(place_block != 0);
    if (place_block == 393 || place_block == 54)
        result = location;
    return result;
}

// ---- the logical memory table ----

void rpt_logical_memory_titles(std::vector<std::string>& titles, DEV_FAMILY_ENUM base_family,
                               const DEV_DEVICE* device) {
    const RAM_ELEMENTS elements(device);
    const bool ram_util = CUT_RAM_UTIL::family_uses_cut_ram_util(base_family);
    titles.push_back(RDB_TBLE_HDR_NAME);
    if (!elements.present[RPT_RAM_ROW::COUNT_259])
        titles.push_back(RDB_TBLE_HDR_TYPE);
    titles.push_back(RDB_TBLE_HDR_MODE);
    if (ram_util)
        titles.push_back(RDB_TBLE_HDR_CLOCK_MODE);
    for (const char* title :
         {RDB_TBLE_HDR_PORTA_DEPTH, RDB_TBLE_HDR_PORTA_WIDTH, RDB_TBLE_HDR_PORTB_DEPTH,
          RDB_TBLE_HDR_PORTB_WIDTH, RDB_TBLE_HDR_PORTA_IS_REG_INPUT, RDB_TBLE_HDR_PORTA_IS_REG_OUTPUT,
          RDB_TBLE_HDR_PORTB_IS_REG_INPUT, RDB_TBLE_HDR_PORTB_IS_REG_OUTPUT, RDB_TBLE_HDR_SIZE})
        titles.push_back(title);
    if (ram_util)
        for (const char* title : {RDB_TBLE_HDR_IMPL_PORTA_DEPTH, RDB_TBLE_HDR_IMPL_PORTA_WIDTH,
                                  RDB_TBLE_HDR_IMPL_PORTB_DEPTH, RDB_TBLE_HDR_IMPL_PORTB_WIDTH})
            titles.push_back(title);
    if (ram_util || base_family == k_family_5)
        titles.push_back(RDB_TBLE_HDR_IMPLEMENTATION_BITS);
    static const int block_elements[] = {261, 262, 263, k_element_259};
    for (int i = 0; i < 4; ++i)
        if (elements.present[i])
            titles.push_back(rpt_get_element_name(rpt_element(block_elements[i])) + "s");
    if (elements.present[RPT_RAM_ROW::COUNT_648])
        titles.push_back(std::string(g_rpt_lutram_name) + "s");
    titles.push_back(RDB_TBLE_HDR_MIF);
    titles.push_back(RDB_TBLE_HDR_LOCATION);
    if (shows_dcd_mode(device))
        titles.push_back(RDB_TBLE_HDR_DCD_MODE);
    if (ram_util)
        for (const char* title :
             {RDB_TBLE_HDR_MIXED_RDW_MODE, RDB_TBLE_HDR_PORTA_RDW_MODE, RDB_TBLE_HDR_PORTB_RDW_MODE,
              RDB_TBLE_HDR_ECC_MODE, RDB_TBLE_HDR_ECC_PIPELINE_REG})
            titles.push_back(title);
    if (shows_lutram_conversion_failure_reason())
        titles.push_back(RDB_TBLE_HDR_LUTRAM_CONVERSION_FAILURE_REASON);
}

void RPT_COLLECTOR::add_logical_memory_row(std::vector<std::string>& cells, const RPT_RAM_ROW& row,
                                           const std::string& locations, DEV_FAMILY_ENUM base_family,
                                           const DEV_DEVICE* device) const {
    const RAM_ELEMENTS elements(device);
    cells.push_back(row.name);
    if (!elements.present[RPT_RAM_ROW::COUNT_259])
        cells.push_back(row.type);
    cells.push_back(row.mode);
    if (!row.clock_mode.empty())
        cells.push_back(row.clock_mode);
    auto port_pair = [&cells](int32_t width, const std::string& first, const std::string& second) {
        if (width == 0) {
            cells.push_back(RDB_NONE);
            cells.push_back(RDB_NONE);
        } else {
            cells.push_back(first);
            cells.push_back(second);
        }
    };
    port_pair(row.n_porta_width, rpt_uint_to_text(static_cast<uint32_t>(row.n_porta_depth)),
              rpt_uint_to_text(static_cast<uint32_t>(row.n_porta_width)));
    port_pair(row.n_portb_width, rpt_uint_to_text(static_cast<uint32_t>(row.n_portb_depth)),
              rpt_uint_to_text(static_cast<uint32_t>(row.n_portb_width)));
    cells.push_back(yes_no(row.is_porta_reg_input));
    cells.push_back(yes_no(row.is_porta_reg_output));
    port_pair(row.n_portb_width, yes_no(row.is_portb_reg_input), yes_no(row.is_portb_reg_output));
    cells.push_back(rpt_uint_to_text(row.n_size));
    // The implementation cells stand under their titles, whatever the family's device database.
    const bool ram_util = CUT_RAM_UTIL::family_uses_cut_ram_util(base_family);
    if (ram_util) {
        port_pair(row.n_porta_width,
                  rpt_uint_to_text(static_cast<uint64_t>(int64_t{row.n_porta_last_address} -
                                                         row.n_porta_first_address + 1)),
                  rpt_uint_to_text(row.n_implementation_porta_width.count()));
        port_pair(row.n_portb_width,
                  rpt_uint_to_text(static_cast<uint64_t>(int64_t{row.n_portb_last_address} -
                                                         row.n_portb_first_address + 1)),
                  rpt_uint_to_text(row.n_implementation_portb_width.count()));
    }
    if (ram_util || base_family == k_family_5)
        cells.push_back(rpt_uint_to_text(static_cast<uint64_t>(row.n_implementation_bits)));
    for (int i = 0; i < RPT_RAM_ROW::COUNTS; ++i)
        if (elements.present[i])
            cells.push_back(rpt_uint_to_text(static_cast<uint32_t>(row.n_block_counts[i])));
    cells.push_back(row.mif);
    cells.push_back(locations);
    if (shows_dcd_mode(device))
        cells.push_back(row.dcd_mode);
    if (ram_util)
        for (const std::string* text : {&row.mixed_port_rdw_mode, &row.porta_rdw_mode, &row.portb_rdw_mode,
                                        &row.ecc_mode, &row.ecc_pipeline_reg})
            cells.push_back(*text);
    if (shows_lutram_conversion_failure_reason())
        cells.push_back(row.lutram_conversion_failure_reason);
}

RDB_OBJECT* RPT_COLLECTOR::collect_logical_memories() {
    rpt_debug_printf(2, "Begin Logical RAM info collection");
    if (m_dev_device == nullptr || m_dev_device->get_basic_info() == nullptr)
        return nullptr;
    const DEV_BASIC_INFO* basic_info = m_dev_device->get_basic_info();
    // The records live for this collection only, also when an internal error unwinds it.
    RPT_LOGICAL_RAM_ROWS_SCOPE rows_scope;
    RDB_TABLE_OBJECT* table_object =
        rpt_new_table_object(std::string(RDB_FITTER) + " " + RDB_MEMORY_TABLE_NAME);
    RPT_ASSERT(table_object != NULL);
    std::unique_ptr<RDB_TABLE_OBJECT> table(table_object);
    std::vector<std::string> titles;
    rpt_logical_memory_titles(titles, m_base_device_family, m_dev_device);
    table->add_row(rpt_new_string_row(titles));

    if (m_atom_netlist != nullptr && RUTIL_RAM_ESTIMATOR::works_on_this_family(m_user_device_family)) {
        for (auto it = m_atom_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN);
             it != m_atom_netlist->end_node_list(); ++it) {
            const CDB_ATOM_NODE* atom = *it;
            if (!atom->is_ram() || !is_unplaced(CUT_RPT_UTILITY::get_atom_location_name(atom, false, false)))
                continue;
            bool ready = false;
            if (m_ram_estimator != nullptr) {
                ready = m_ram_estimator->is_initialized();
            } else {
                m_ram_estimator =
                    new RUTIL_RAM_ESTIMATOR(basic_info, m_atom_netlist, m_facade->get_revision_name(), false);
                RPT_ASSERT(m_ram_estimator != 0);
                ready = m_ram_estimator->set_up_rutil_estimator();
                RPT_ASSERT_TEXT(!ready || m_ram_estimator->is_initialized(),
                                "m_ram_estimator->is_initialized()");
            }
            if (ready)
                break;
        }
    }

    const time_t start = std::time(nullptr);
    const bool hram = m_device_info->is_set(RPT_DEVICE_INFO::HRAM);
    bool placement_ready = false;
    if (m_atom_netlist != nullptr) {
        for (auto it = m_atom_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN);
             it != m_atom_netlist->end_node_list(); ++it) {
            CDB_ATOM_NODE* atom = *it;
            if (atom->is_ram()) {
                rpt_gather_block_ram_slices(atom, CUT_RPT_UTILITY::get_atom_location_name(atom, false, true),
                                            m_user_device_family, m_ram_estimator);
                continue;
            }
            if (!atom->is_lutram())
                continue;
            // LUT RAM locations are read from the die's placement data.
            if (!placement_ready) {
                ensure_route_and_place_loaded();
                placement_ready = true;
            }
            if (!hram) {
                rpt_gather_lutram_slices(atom, CUT_RPT_UTILITY::get_atom_location_name(atom, false, false),
                                         m_dev_device);
            } else {
                static const bool skip_hram_report = cfg_is_on("rpt_skip_hram_report", false);
                if (!skip_hram_report)
                    rpt_gather_hram_slices(atom, CUT_RPT_UTILITY::get_atom_location_name(atom, false, false),
                                           m_dev_device);
            }
        }
    }
    rpt_debug_printf(2, "collect_logical_memories checkpoint #2 = %d",
                     static_cast<int>(std::time(nullptr) - start));

    for (const auto& [name, row] : rpt_logical_ram_rows()) {
        std::string joined;
        for (const std::string& location : row->locations)
            joined = joined.empty() ? location : joined + RDB_RAM_COMMA_SPACE + location;
        std::vector<std::string> cells;
        add_logical_memory_row(cells, *row, joined, m_base_device_family, m_dev_device);
        table->add_row(rpt_new_string_row(cells));
    }
    table->set_footer(k_memory_table_footer);
    rpt_debug_printf(2, "Completed Logical RAM info collection");
    return table.release();
}
