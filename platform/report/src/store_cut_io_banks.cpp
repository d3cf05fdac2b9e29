// The I/O utilities' bank queries over the current device's pads, and level-shifter data of I/O pads.
#include <cstdlib>

#include "atom_cga.h"
#include "devstore_dmgr.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_cut_internal.h"

namespace {

const DEV_PAD_INFO* current_pad_info() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    return device != nullptr ? device->get_pad_info() : nullptr;
}

// A key the pad doesn't carry reads as false, because validity is tested before the value is
// fetched.
bool pad_bool(const DEV_PAD* pad, int key) {
    return pad->is_valid_bool_enum(key) && pad->get_bool_data(key);
}

}  // namespace

// Collects the bank numbers in a set, so a bank with many pads appears once. A null pad table
// gives an empty set, since the loop condition tests the pointer before asking for the pad count.
std::set<int> cut_bonded_io_banks(const DEV_PAD_INFO* pads) {
    std::set<int> banks;
    for (int i = 0; pads != nullptr && i < pads->get_number_of_pads(); ++i) {
        const DEV_PAD* pad = pads->get_pad(i);
        // Integer key 2 holds the bank and must be valid before it is read below. Flags 159 and
        // 161 each rule the pad out, while a pad lacking those flags still counts.
        if (pad->is_valid_int_enum(1) && pad->is_valid_int_enum(2) && !pad_bool(pad, 159) &&
            !pad_bool(pad, 161))
            banks.insert(pad->get_int_data(2));
    }
    return banks;
}

// Writes all entries from 0 to num_banks - 1, so the caller's array needs at least that many.
// Without a current device they all become false.
void CUT_ATOM_IO::find_io_banks_bonded(bool* bonded, int num_banks) const {
    const std::set<int> banks = cut_bonded_io_banks(current_pad_info());
    for (int bank = 0; bank < num_banks; ++bank)
        bonded[bank] = banks.count(bank) != 0;
}

bool CUT_ATOM_IO::is_transceiver_bank(int bank) const {
    const DEV_PAD_INFO* pads = current_pad_info();
    for (int i = 0; pads != nullptr && i < pads->get_number_of_pads(); ++i) {
        const DEV_PAD* pad = pads->get_pad(i);
        // One pad of the bank with flag 74 or 75 set is enough to decide.
        if (pad->is_valid_int_enum(2) && pad->get_int_data(2) == bank &&
            (pad_bool(pad, 74) || pad_bool(pad, 75)))
            return true;
    }
    return false;
}

DEV_VOLTAGE_ENUM CUT_ATOM_IO::get_vccio_voltage_at_io_bank(int bank, const DEV_PKG_INFO*,
                                                           const HDB_NAMESPACE* ns) const {
    const CDB_CHIP_DB_ENTRY* chip = ns != nullptr ? CDB_CMP_ENTRY::get_chip_db_entry(ns) : nullptr;
    return chip != nullptr ? chip->get_dev_voltage_at_iobank(bank) : DEV_VOLTAGE_INVALID;
}

namespace {
bool is_pad_with(const CDB_ATOM_NODE* atom, int attribute) {
    // Stays false unless the attribute lookup both succeeds and delivers true.
    bool value = false;
    return atom != nullptr && atom->is_io_pad() &&
           cga_current_interface()->get_atom_attribute(atom, attribute, value) && value;
}
}  // namespace

bool CUT_ATOM_IO::is_levelshifter_data(const CDB_ATOM_NODE* atom) {
    return is_pad_with(atom, ATTR_LEVEL_SHIFTER);
}

bool CUT_ATOM_IO::is_programming_io_atom(const CDB_ATOM_NODE* atom) {
    return is_pad_with(atom, ATTR_PROGRAMMING_IO);
}

bool CUT_ATOM_IO::is_uib_pad(const CDB_ATOM_NODE* atom) {
    return is_pad_with(atom, ATTR_UIB_PAD);
}

DEV_IO_STANDARD_ENUM CUT_ATOM_IO::get_atom_io_std_using_cga(const CDB_ATOM_NODE* atom) {
    std::string value;
    // The parameter holds the enumerator's number as decimal text, so "12" gives the enumerator of
    // value 12.
    if (atom == nullptr || !cga_current_interface()->get_parameter(atom, CGA_PARAM_IO_STANDARD, value))
        return DEV_IO_STANDARD_NONE;
    return static_cast<DEV_IO_STANDARD_ENUM>(std::atoi(value.c_str()));
}
