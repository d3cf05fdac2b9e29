// Counts of the fitter's resource usage summary over the netlist and the current device.
#include <algorithm>
#include <set>
#include <string>

#include "atom_cga.h"
#include "devstore_dmgr.h"
#include "store_cut.h"
#include "store_cut_internal.h"
#include "store_rdb.h"

namespace {

// Gives null when no device is current, so callers have to test the result before they use it.
const DEV_PAD_INFO* current_pads() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    return device != nullptr ? device->get_pad_info() : nullptr;
}

}  // namespace

// Tries the most specific name first: a package pin name for a placed pin, otherwise the element
// symbol joined to the location index. With no descriptor for element 7 and index 1234 the result
// is "7_X1234".
std::string CUT_RPT_UTILITY::get_atom_location_name(const CDB_ATOM_NODE* atom, bool, bool) {
    if (atom == nullptr || !atom->is_placed())
        return RDB_UNASSIGNED;
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device != nullptr && atom->is_pin()) {
        const DEV_PAD* pad = device->get_pad_info()->get_pad_by_global_id(atom->get_location_index());
        // A missing pad becomes -1, which fails the next test and lets the atom fall through to
        // the general name instead of failing.
        const int pin = pad != nullptr ? pad->get_int_data(1) : -1;
        if (pin >= 0 && device->get_pkg_info()->is_valid_pin_string_enum(pin, 0))
            return device->get_pkg_info()->get_pin_string_data(pin, 0);
    }
    const DEV_ELEMENT_DESC* desc = device != nullptr
                                       ? device->get_basic_info()->get_element_by_enum(
                                             static_cast<DEV_ELEMENT_ENUM>(atom->get_location_element()))
                                       : nullptr;
    const std::string symbol =
        desc != nullptr ? desc->get_symbol() : std::to_string(atom->get_location_element());
    return symbol + "_X" + std::to_string(atom->get_location_index());
}

int CUT_RPT_UTILITY::get_user_pins_available() {
    const DEV_PAD_INFO* pads = current_pads();
    int count = 0;
    // The null test sits in the loop condition, so a missing device simply yields a count of zero.
    for (int i = 0; pads != nullptr && i < pads->get_number_of_pads(); ++i)
        if (pads->get_pad(i)->get_bool_data(0))
            ++count;
    return count;
}

int CUT_RPT_UTILITY::get_ram_bits_available() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr)
        return 0;
    // The sum is kept in 64 bits because an element count times the bits per element can exceed an
    // int.
    int64_t bits = 0;
    for (int number : {261, 262, 263}) {
        const auto e = static_cast<DEV_ELEMENT_ENUM>(number);
        const DEV_ELEMENT_DESC* desc = device->get_basic_info()->get_element_by_enum(e);
        // An element the device does not describe, or one that lacks integer value 6, adds
        // nothing.
        if (desc != nullptr && desc->is_valid_int_enum(6))
            bits += int64_t{device->get_basic_info()->get_element_count(e)} * desc->get_int_data(6);
    }
    // Clamps instead of wrapping: a total of 3000000000 is returned as 2147483647.
    return static_cast<int>(std::min<int64_t>(bits, 0x7fffffff));
}

// Needs at least one sink, so an atom that drives nothing gives false. The first sink that is not
// a DSP ends the walk with false, whatever was seen before it.
bool cut_dsp_feeds_only_dsp_blocks(const CDB_ATOM_NODE* atom) {
    bool feeds = false;
    for (auto out = atom->begin_oterm(); out != atom->end_oterm(); ++out)
        for (CDB_ATOM_ITERM* in = (*out)->get_first_fanout(CDB_TRAVERSE::FLATTEN); in != nullptr;
             in = in->get_next_fanout(CDB_TRAVERSE::FLATTEN)) {
            if (!in->get_atom()->is_dsp())
                return false;
            feeds = true;
        }
    return feeds;
}

int CUT_RPT_UTILITY::count_num_bonded_banks() {
    return static_cast<int>(cut_bonded_io_banks(current_pads()).size());
}

bool CUT_RPT_UTILITY::atom_is_iopll(const CDB_ATOM_NODE* atom) {
    return atom != nullptr && atom->is_iopll();
}

// The atom_is_iopll call must come first, since it also rejects null before the type is read.
bool CUT_RPT_UTILITY::atom_is_io_bank_iopll(const CDB_ATOM_NODE* atom) {
    return atom_is_iopll(atom) && atom->get_atom_type() == CDB_ATOM_TYPE_IOPLL_COMPENSATED;
}

// Together with atom_is_io_bank_iopll this splits the atoms accepted by atom_is_iopll into two
// disjoint groups. A null atom belongs to neither.
bool CUT_RPT_UTILITY::atom_is_fabric_iopll(const CDB_ATOM_NODE* atom) {
    return atom_is_iopll(atom) && atom->get_atom_type() != CDB_ATOM_TYPE_IOPLL_COMPENSATED;
}

// Counts atoms mapped to element 7, the same element get_logic_elements_available asks for. Change
// both together, or used and available no longer describe the same resource.
int CUT_RPT_UTILITY::get_logic_elements_used(const CDB_ATOM_NETLIST* netlist) {
    int count = 0;
    cut_for_each_atom(netlist, [&](const CDB_ATOM_NODE* atom) {
        if (CUT_ATOM_COUNTER::element_of(atom) == static_cast<DEV_ELEMENT_ENUM>(7))
            ++count;
    });
    return count;
}

int CUT_RPT_UTILITY::get_logic_elements_available() {
    return get_dev_elements_available(static_cast<DEV_ELEMENT_ENUM>(7));
}

// The mode is a bit position within the flags, not a mask. The atom kind is checked before the
// parameter is requested.
bool CUT_ATOM_UTIL::is_cdr_pll_atom_in_BTI_mode(const CDB_ATOM_NODE* atom, int mode) {
    if (atom == nullptr || !atom->is_hssi_cdr_pll())
        return false;
    CGA_FLAGS flags;
    cga_current_interface()->get_parameter(atom, CGA_PARAM_MODE_FLAGS, flags);
    return flags.test(mode);
}
