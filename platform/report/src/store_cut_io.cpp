// The I/O utilities' per-pin queries, the path queries over atoms, atom assignments and user bank names.
#include <algorithm>
#include <set>

#include "atom_cga.h"
#include "devstore_dmgr.h"
#include "store_acf.h"
#include "store_cut.h"
#include "store_hdb.h"

namespace {

// True needs an atom, a successful read and a true value; a null atom or a failed read gives
// false, so the callers below pass on null results unchecked.
bool bool_attribute(const CDB_ATOM_NODE* atom, int attribute) {
    bool value = false;
    return atom != nullptr && cga_current_interface()->get_atom_attribute(atom, attribute, value) && value;
}

int int_attribute(const CDB_ATOM_NODE* atom, int attribute, int none) {
    int value = none;
    if (atom != nullptr)
        cga_current_interface()->get_atom_attribute(atom, attribute, value);
    return value;
}

// Where a pin's settings sit: an I/O pad's output buffer when it has one, else the pin.
const CDB_ATOM_NODE* settings_atom(const CDB_ATOM_NODE* pin) {
    // A null pin comes back as null, because get_output_buffer rejects it; the attribute helpers
    // then give their defaults.
    const CDB_ATOM_NODE* obuf = CUT_ATOM_IO::get_output_buffer(pin, nullptr);
    return obuf != nullptr ? obuf : pin;
}

const CDB_ATOM_ITERM* input_of(const CDB_ATOM_NODE* atom, int port) {
    return atom != nullptr ? atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port)) : nullptr;
}

// The register driving the input, null when another atom or nothing drives it.
const CDB_ATOM_NODE* driving_register(const CDB_ATOM_ITERM* iterm) {
    // Looks one step back only: a register behind other logic does not count.
    const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
    return source != nullptr && source->get_atom()->is_register() ? source->get_atom() : nullptr;
}

// The register the output drives on its data input.
CDB_ATOM_NODE* driven_register(const CDB_ATOM_OTERM* oterm) {
    if (oterm == nullptr)
        return nullptr;
    // The port test keeps out registers that the signal reaches on another input, such as a clock
    // or an enable; the first match in fanout order is returned.
    for (CDB_ATOM_ITERM* sink : oterm->fanout(CDB_TRAVERSE::FLATTEN))
        if (sink->get_atom()->is_register() && sink->get_port_type() == DB_PORT_DATA_IN)
            return sink->get_atom();
    return nullptr;
}

// A pin's data and enable inputs: those of an I/O pad's output buffer, else the pin's own.
const CDB_ATOM_ITERM* data_input(const CDB_ATOM_NODE* pin) {
    const CDB_ATOM_NODE* obuf = CUT_ATOM_IO::get_output_buffer(pin, nullptr);
    // The data input has a different port number on each kind of atom: 9 on the output buffer, 20
    // on the pin itself.
    return obuf != nullptr ? input_of(obuf, 9) : input_of(pin, 20);
}

const CDB_ATOM_ITERM* enable_input(const CDB_ATOM_NODE* pin) {
    return input_of(settings_atom(pin), 22);
}

const CDB_ATOM_NODE* input_register(const CDB_ATOM_NODE* pin) {
    if (pin == nullptr)
        return nullptr;
    // An I/O pad reaches its register through the input buffer; a missing buffer travels on as
    // null and ends as null. Any other pin is searched over all of its outputs.
    if (pin->is_io_pad())
        return CUT_ATOM_IO::get_in_reg_from_ibuf(CUT_ATOM_IO::get_input_buffer(pin, nullptr));
    for (auto it = pin->begin_oterm(); it != pin->end_oterm(); ++it)
        if (CDB_ATOM_NODE* reg = driven_register(*it))
            return reg;
    return nullptr;
}

}  // namespace

// ---- the I/O utility ----

bool CUT_ATOM_IO::is_pin_mode(const CDB_ATOM_NODE* pin, int mode) const {
    // A null pin reads as 0 and so matches mode 0.
    return int_attribute(pin, ATTR_PIN_MODE, 0) == mode;
}

bool CUT_ATOM_IO::has_bus_hold(const CDB_ATOM_NODE* pin) const {
    return bool_attribute(settings_atom(pin), ATTR_BUS_HOLD);
}

bool CUT_ATOM_IO::has_weak_pull_up(const CDB_ATOM_NODE* pin) const {
    return bool_attribute(settings_atom(pin), ATTR_WEAK_PULL_UP);
}

DEV_CURRENT_STRENGTH_ENUM CUT_ATOM_IO::get_current_strength(const CDB_ATOM_NODE* pin) const {
    return static_cast<DEV_CURRENT_STRENGTH_ENUM>(
        int_attribute(settings_atom(pin), ATTR_CURRENT_STRENGTH, 0));
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM CUT_ATOM_IO::get_on_chip_termination(const CDB_ATOM_NODE* pin) const {
    return static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(
        int_attribute(settings_atom(pin), ATTR_ON_CHIP_TERMINATION, DEV_OCT_OFF));
}

DEV_OUTPUT_DUTY_CYCLE_ENUM CUT_ATOM_IO::get_output_duty_cycle(const CDB_ATOM_NODE* pin) const {
    return static_cast<DEV_OUTPUT_DUTY_CYCLE_ENUM>(int_attribute(settings_atom(pin), ATTR_DUTY_CYCLE, 0));
}

int CUT_ATOM_IO::get_duty_cycle_delay(const CDB_ATOM_NODE* pin) const {
    return int_attribute(settings_atom(pin), ATTR_DUTY_CYCLE_DELAY, 0);
}

bool CUT_ATOM_IO::has_input_register(const CDB_ATOM_NODE* pin) const {
    return input_register(pin) != nullptr;
}

bool CUT_ATOM_IO::has_output_register(const CDB_ATOM_NODE* pin) const {
    return driving_register(data_input(pin)) != nullptr;
}

bool CUT_ATOM_IO::has_oe_register(const CDB_ATOM_NODE* pin) const {
    return driving_register(enable_input(pin)) != nullptr;
}

bool CUT_ATOM_IO::is_input_register_power_up_high(const CDB_ATOM_NODE* pin) const {
    // False covers two cases, no input register and one that does not power up high;
    // has_input_register tells them apart.
    return bool_attribute(input_register(pin), ATTR_POWER_UP_HIGH);
}

bool CUT_ATOM_IO::is_output_register_power_up_high(const CDB_ATOM_NODE* pin) const {
    return bool_attribute(driving_register(data_input(pin)), ATTR_POWER_UP_HIGH);
}

// Goes from the pin's location to its pad, from there to the partner pad, and then back to the
// placed pin that sits on it.
CDB_ATOM_NODE* CUT_ATOM_IO::get_companion_pin(const CDB_ATOM_NODE* pin) const {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (pin == nullptr || !pin->is_placed() || device == nullptr || pin->get_parent_netlist() == nullptr)
        return nullptr;
    const DEV_PAD_INFO* pads = device->get_pad_info();
    const DEV_PAD* pad = pads->get_pad_by_global_id(pin->get_location_index());
    // Integer 6 is read only once it is known to be valid. It is a pad number for get_pad, not a
    // global id, so the search below compares the partner's get_global_id.
    const DEV_PAD* partner =
        pad != nullptr && pad->is_valid_int_enum(6) ? pads->get_pad(pad->get_int_data(6)) : nullptr;
    if (partner == nullptr)
        return nullptr;
    // Only the parent netlist's local nodes are searched; the pin itself is ruled out so that it
    // is never its own companion.
    for (CDB_ATOM_NODE* other : pin->get_parent_netlist()->local_nodes())
        if (other != pin && other->is_pin() && other->is_placed() &&
            other->get_location_index() == partner->get_global_id())
            return other;
    return nullptr;
}

void CUT_ATOM_IO::collect_all_inames_for_io_assignments_reading(const CDB_ATOM_NODE* pin,
                                                                std::vector<HDB_INSTANCE_NAME*>& names, bool,
                                                                bool, bool) const {
    if (pin == nullptr)
        return;
    std::set<const HDB_INSTANCE_NAME*> seen;
    const auto add = [&](HDB_INSTANCE_NAME* name) {
        // insert reports true only for a new pointer, which removes repeats but keeps first-seen
        // order; names are compared by pointer, not by text.
        if (name != nullptr && seen.insert(name).second)
            names.push_back(name);
    };
    // The casts give the braced list one element type, which it needs to compile. The order is
    // pin, input buffer, output buffer, and either buffer may be null.
    for (const CDB_ATOM_NODE* atom : {pin, static_cast<const CDB_ATOM_NODE*>(get_input_buffer(pin, nullptr)),
                                      static_cast<const CDB_ATOM_NODE*>(get_output_buffer(pin, nullptr))}) {
        if (atom == nullptr)
            continue;
        add(atom->get_instance_name());
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
            add((*it)->get_instance_name());
    }
}

CDB_ATOM_NODE* CUT_ATOM_IO::get_input_buffer(const CDB_ATOM_NODE* pad, bool* flag) {
    // Cleared before any return so that the caller never reads a stale value.
    if (flag != nullptr)
        *flag = false;
    if (pad == nullptr || !pad->is_io_pad())
        return nullptr;
    // The pad drives its input buffer, so the buffer is found among the sinks of the pad's
    // outputs.
    for (auto it = pad->begin_oterm(); it != pad->end_oterm(); ++it)
        for (CDB_ATOM_ITERM* sink : (*it)->fanout(CDB_TRAVERSE::FLATTEN))
            if (sink->get_atom()->is_io_ibuf())
                return sink->get_atom();
    return nullptr;
}

CDB_ATOM_NODE* CUT_ATOM_IO::get_output_buffer(const CDB_ATOM_NODE* pad, bool* flag) {
    if (flag != nullptr)
        *flag = false;
    if (pad == nullptr || !pad->is_io_pad())
        return nullptr;
    // Here the buffer drives the pad, the reverse of the input side. An input has one source, so
    // one look decides and no fanout scan is needed.
    const CDB_ATOM_ITERM* data = pad->get_input_term_by_type(DB_PORT_DATA_IN);
    const CDB_ATOM_OTERM* source = data != nullptr ? data->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
    return source != nullptr && source->get_atom()->is_io_obuf() ? source->get_atom() : nullptr;
}

CDB_ATOM_NODE* CUT_ATOM_IO::get_pad_from_buffer(const CDB_ATOM_NODE* buffer, bool flag) {
    const CDB_TRAVERSE traversal = flag ? CDB_TRAVERSE::FLATTEN : CDB_TRAVERSE::LOCAL;
    if (buffer != nullptr && buffer->is_io_ibuf()) {
        // The pad drives an input buffer, so this branch goes back from input port 10 to the
        // source; an output buffer drives the pad, so the other branch goes through its fanout.
        const CDB_ATOM_ITERM* in = buffer->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(10));
        const CDB_ATOM_OTERM* source = in != nullptr ? in->get_source(traversal) : nullptr;
        return source != nullptr && source->get_atom()->is_io_pad() ? source->get_atom() : nullptr;
    }
    if (buffer != nullptr && buffer->is_io_obuf()) {
        const CDB_ATOM_OTERM* out = buffer->get_output_term_by_type(DB_PORT_BOUNDARY_DATA_OUT);
        if (out != nullptr)
            for (CDB_ATOM_ITERM* sink : out->fanout(traversal))
                if (sink->get_atom()->is_io_pad())
                    return sink->get_atom();
    }
    return nullptr;
}

std::string CUT_ATOM_IO::get_lvds_data_width_as_str(const CDB_ATOM_NODE* atom, DEV_FAMILY_ENUM) {
    int width = 0;
    // The dashes mean no atom or a failed read, so a text of 0 is a width that was really read.
    return atom != nullptr &&
                   cga_current_interface()->get_atom_attribute(atom, CGA_INT_IO_SERDES_DATA_WIDTH, width)
               ? std::to_string(width)
               : "--";
}

CDB_ATOM_NODE* CUT_ATOM_IO::get_in_reg_from_ibuf(const CDB_ATOM_NODE* ibuf) {
    // Only output port 114 of the buffer is followed; driven_register accepts a null terminal, so
    // none is checked for here.
    return ibuf != nullptr
               ? driven_register(ibuf->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(114)))
               : nullptr;
}

CDB_ATOM_NODE* CUT_ATOM_IO::get_pseudo_diff_output_from_obuf(const CDB_ATOM_NODE*, bool* flag) {
    if (flag != nullptr)
        *flag = false;
    return nullptr;
}

bool CUT_ATOM_IO::get_open_drain(const CDB_ATOM_NODE* atom) {
    return bool_attribute(settings_atom(atom), ATTR_OPEN_DRAIN);
}

// ---- clock buffers and wires ----

bool CUT_CLKBUF_UTIL::is_pure_clkbuf(const CDB_ATOM_NODE* atom) {
    return atom != nullptr && atom->is_clkbuf() && !does_clkbuf_use_clkselect(atom);
}

CDB_ATOM_ITERM* CUT_LCELL_UTIL::get_iterm_from_non_router_created_wire(CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
    // For a wire atom the terminal that feeds it is returned, so asking the result for its source
    // gives what drives the wire. One wire is stepped over per call, and a terminal without one
    // comes back unchanged.
    if (source != nullptr && CUT_LCELL_UTIL::atom_is_router_created_wire(source->get_atom())) {
        CDB_ATOM_ITERM* wire_input = CUT_LCELL_UTIL::get_wire_lut_iterm(source->get_atom());
        if (wire_input != nullptr)
            return wire_input;
    }
    return iterm;
}

// ---- path queries ----

namespace {
// The first atom the atom's output of out_port drives on its input of in_port that passes the test.
template <class TEST>
CDB_ATOM_NODE* first_sink_atom(const CDB_ATOM_NODE* atom, int out_port, int in_port, CDB_TRAVERSE traversal,
                               TEST test) {
    const CDB_ATOM_OTERM* out =
        atom != nullptr ? atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(out_port)) : nullptr;
    if (out == nullptr)
        return nullptr;
    // Port and test must hold for the same sink; a sink that passes just one is skipped and the
    // scan goes on.
    for (CDB_ATOM_ITERM* sink : out->fanout(traversal))
        if (sink->get_port_type() == in_port && test(sink->get_atom()))
            return sink->get_atom();
    return nullptr;
}
}  // namespace

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_atom_oterm_iterm(const CDB_ATOM_NODE* atom, int out_port,
                                                            int in_port, FILTER filter,
                                                            CDB_TRAVERSE traversal) {
    return first_sink_atom(atom, out_port, in_port, traversal,
                           [filter](const CDB_ATOM_NODE* sink) { return filter == nullptr || filter(sink); });
}

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_atom_iterm_oterm(const CDB_ATOM_NODE* atom, int in_port,
                                                            int out_port, int index, bool, FILTER filter,
                                                            CDB_TRAVERSE traversal) {
    const CDB_ATOM_ITERM* in =
        atom != nullptr ? atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(in_port), index)
                        : nullptr;
    // An input has at most one source, so a filter that rejects it ends the search with null;
    // nothing else is tried.
    CDB_ATOM_NODE* found = get_atom_via_iterm_oterm(in, out_port, traversal);
    return found != nullptr && (filter == nullptr || filter(found)) ? found : nullptr;
}

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_iterm_oterm(const CDB_ATOM_ITERM* iterm, int out_port,
                                                       CDB_TRAVERSE traversal) {
    const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(traversal) : nullptr;
    // The driver must also leave through out_port: asked for port 5, a source on port 4 gives
    // null. get_atom_via_iterm does the same step without the port test.
    return source != nullptr && source->get_port_type() == out_port ? source->get_atom() : nullptr;
}

// Gathers all accepted sinks, where the other fanout queries stop at the first, and does not look
// at which input port they use.
std::vector<CDB_ATOM_NODE*> CUT_ATOM_UTIL::get_atoms_via_atom_oterm(const CDB_ATOM_NODE* atom, int out_port,
                                                                    int index, FILTER filter,
                                                                    CDB_TRAVERSE traversal) {
    std::vector<CDB_ATOM_NODE*> atoms;
    const CDB_ATOM_OTERM* out =
        atom != nullptr ? atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(out_port), index)
                        : nullptr;
    if (out == nullptr)
        return atoms;
    for (CDB_ATOM_ITERM* sink : out->fanout(traversal)) {
        CDB_ATOM_NODE* found = sink->get_atom();
        // An atom fed on two inputs appears twice in the fanout but goes in once; the linear
        // search keeps fanout order.
        if ((filter == nullptr || filter(found)) &&
            std::find(atoms.begin(), atoms.end(), found) == atoms.end())
            atoms.push_back(found);
    }
    return atoms;
}

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_oterm_iterm(const CDB_ATOM_OTERM* oterm, int in_port,
                                                       FILTER filter, CDB_TRAVERSE traversal) {
    if (oterm == nullptr)
        return nullptr;
    for (CDB_ATOM_ITERM* sink : oterm->fanout(traversal))
        if (sink->get_port_type() == in_port && (filter == nullptr || filter(sink->get_atom())))
            return sink->get_atom();
    return nullptr;
}

CDB_ATOM_ITERM* CUT_ATOM_UTIL::get_input_term_by_type(const CDB_ATOM_NODE* atom, int port) {
    return atom != nullptr ? atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port)) : nullptr;
}

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_iterm(const CDB_ATOM_ITERM* iterm, CDB_TRAVERSE traversal) {
    const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(traversal) : nullptr;
    return source != nullptr ? source->get_atom() : nullptr;
}

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_driver_atom_iterm(const CDB_ATOM_NODE* atom, int out_port,
                                                             DEV_ELEMENT_ENUM element, int in_port,
                                                             CDB_TRAVERSE traversal) {
    return first_sink_atom(atom, out_port, in_port, traversal, [element](const CDB_ATOM_NODE* sink) {
        // This compares get_location_element, while get_atom_via_driver_atom_oterm compares
        // get_element, so the two element arguments are not matched against the same property.
        return sink->get_location_element() == element;
    });
}

// ---- assignments and bank names ----

const HDB_OPTION* CUT_ACF_ASSIGNMENT_UTIL::get_option_from_acf(const CDB_ATOM_NODE* atom, int variable) {
    const HDB_INSTANCE_NAME* name = atom != nullptr ? atom->get_instance_name() : nullptr;
    // The name is the lookup key, so an atom without one gives null without a lookup.
    return name != nullptr
               ? HDB_OPTION::get_option(name, static_cast<ACF_VARIABLE_TYPE_ENUM>(variable), true, 0)
               : nullptr;
}

int CUT_ACF_ASSIGNMENT_UTIL::get_option_value_type(const HDB_OPTION* option) {
    // -1 stands for no option; otherwise the type follows from the option's variable, not from its
    // value.
    return option != nullptr ? static_cast<int>(acf_get_value_type(option->get_variable())) : -1;
}

bool CUT_DEV_RESOURCE_UTIL::get_user_io_bank_name(const DEV_PAD_INFO*, int bank, std::string& name) {
    if (bank < 0)
        return false;
    // Bank numbers count from 0 and names from 1; the suffix is C for bank 2 and A otherwise: 0
    // gives 1A, 2 gives 3C, 3 gives 4A.
    name = std::to_string(bank + 1) + (bank == 2 ? "C" : "A");
    return true;
}

bool CUT_DEV_RESOURCE_UTIL::find_configuration_device_support_voltage(int programming_mode,
                                                                      std::vector<bool>& flags,
                                                                      const DEV_PAD_INFO* /*pad_info*/) {
    // Index 6 is the highest one written, so at least 7 entries are needed; the test comes first
    // so that a short vector is left unchanged.
    if (flags.size() <= 6)
        return false;
    // Entries are set and never cleared, so earlier true values stay. Mode 1 sets 3, 5 and 6,
    // another mode just 3.
    flags[3] = true;
    if (programming_mode == 1)
        flags[5] = flags[6] = true;
    return true;
}
