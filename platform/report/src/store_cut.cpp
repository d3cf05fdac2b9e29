/*
 * Answers questions about single atoms for the reports: which input a wire LUT passes on, where a
 * register sits relative to its driver, and which part of a logical memory a RAM output holds. The
 * functions work from the atom's terminals, placement and names, and read further attributes
 * through the current CGA interface. They keep no state of their own; the one that writes sets
 * flags on instance names.
 */
#include "store_cut.h"

#include "atom_cga.h"
#include "store_cut_internal.h"

// Finds the single LUT input that has a source. Null means either no such input or more than one,
// so callers can't tell these cases apart.
CDB_ATOM_ITERM* CUT_LCELL_UTIL::get_wire_lut_iterm(const CDB_ATOM_NODE* atom) {
    if (atom == nullptr || !atom->is_lcell_comb())
        return nullptr;
    CDB_ATOM_ITERM* found = nullptr;
    for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
        CDB_ATOM_ITERM* term = *it;
        if (CDB_ATOM_NODE::get_lut_position(term->get_port_type()) < 0 ||
            term->get_source(CDB_TRAVERSE::LOCAL) == nullptr)
            continue;
        // A second driven input means the cell does more than pass one signal on.
        if (found != nullptr)
            return nullptr;
        found = term;
    }
    return found;
}

uint64_t CUT_LCELL_UTIL::get_lutmask(const CDB_ATOM_NODE* atom) {
    if (atom == nullptr)
        return 0;
    // The combinational output's mask is preferred; without that output the first output's mask is
    // used, and 0 if there are no outputs. A result of 0 can therefore also be a real mask.
    if (const CDB_ATOM_OTERM* combout = atom->get_output_term_by_type(DB_PORT_COMBOUT))
        return combout->get_lutmask();
    auto it = atom->begin_oterm();
    return it != atom->end_oterm() ? (*it)->get_lutmask() : 0;
}

bool CUT_ATOM_UTIL::can_be_in_core(const CDB_ATOM_NODE* atom) {
    return atom != nullptr &&
           (atom->is_lcell_comb() || atom->is_register() || atom->is_ram() || atom->is_dsp());
}

bool CUT_ATOM_UTIL::is_hierarchical(const CDB_ATOM_NODE* atom) {
    return atom != nullptr && atom->is_hierarchical();
}

// True when the register's data input is driven by a combinational cell at the same location index
// and the same location element. An unplaced register is rejected first, as its location can't be
// compared.
bool CUT_ATOM_UTIL::is_coplaced_reg(const CDB_ATOM_NODE* atom) {
    if (atom == nullptr || !atom->is_register() || !atom->is_placed())
        return false;
    const CDB_ATOM_ITERM* data = atom->get_input_term_by_type(DB_PORT_DATA_IN);
    const CDB_ATOM_OTERM* source = data != nullptr ? data->get_source(CDB_TRAVERSE::LOCAL) : nullptr;
    const CDB_ATOM_NODE* driver = source != nullptr ? source->get_atom() : nullptr;
    return driver != nullptr && driver->is_lcell_comb() &&
           driver->get_location_index() == atom->get_location_index() &&
           driver->get_location_element() == atom->get_location_element();
}

namespace {

// The group is flagged along with the name, so a lookup through either one sees the flag.
void add_flag(HDB_INSTANCE_NAME* name, uint32_t flag) {
    if (name == nullptr)
        return;
    name->add_flag(flag);
    if (HDB_INSTANCE_NAME* group = name->get_group())
        group->add_flag(flag);
}

}  // namespace

void CUT_UTIL::add_flag_to_all_atom_names(CDB_ATOM_NODE* atom, uint32_t flag) {
    if (atom == nullptr)
        return;
    add_flag(atom->get_instance_name(), flag);
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
        add_flag((*it)->get_instance_name(), flag);
}

// An empty slice is returned for anything but a data output of port A or B that belongs to this
// very RAM atom.
CDB_RAM_SLICE_INFO CUT_RAM_UTIL::get_slice_info(const CDB_ATOM_NODE* atom, const CDB_ATOM_OTERM* oterm) {
    if (atom == nullptr || oterm == nullptr || !atom->is_ram() || oterm->get_atom() != atom)
        return {};
    const DB_OUTPUT_PORT_TYPE type = oterm->get_port_type();
    if (type != DB_PORT_A_DATA_OUT && type != DB_PORT_B_DATA_OUT)
        return {};
    const HDB_INSTANCE_NAME* name = atom->get_instance_name();
    HDB_INSTANCE_NAME* logical = name != nullptr ? name->get_parent() : nullptr;
    // The name's parent is taken as the logical memory only if it has a parent itself, which rules
    // out a RAM named directly under the root.
    if (logical == nullptr || logical->get_parent() == nullptr)
        return {};
    CDB_RAM_SLICE_INFO slice(logical, oterm->get_literal_index());
    // Has to run before the port B step, which reads back the bit number and first address set
    // here and replaces just the last address.
    cut_fill_slice_parameters(atom, slice);
    // A port B output's slice ends at port B's last address when the atom names one.
    unsigned portb_last = 0;
    if (type == DB_PORT_B_DATA_OUT &&
        cga_current_interface()->get_uint_data(atom, CGA_PARAM_PORT_B_LAST_ADDRESS, portb_last))
        slice.set_bit_and_addresses(slice.get_bit_number(), slice.get_first_address(),
                                    static_cast<int>(portb_last));
    return slice;
}

bool CUT_ATOM_UTIL::is_vepi_marked_reg(const CDB_ATOM_NODE* atom) {
    bool marked = false;
    return atom->is_register() &&
           cga_current_interface()->get_bool_data(atom, CGA_BOOL_VEPI_MARKED_REG, marked) && marked;
}
