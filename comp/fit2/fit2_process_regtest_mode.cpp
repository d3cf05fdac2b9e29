// fit_process_regtest_mode: in regression-test mode, the values of one settings variable on the design,
// its atoms and their outputs, and the pins with peripheral registers, stored for the test.
#include "fit2_process_regtest_mode.h"

#include <algorithm>

#include "cmp_kcu_facade.h"
#include "core_atcl.h"
#include "core_mem.h"
#include "core_tst.h"
#include "fit2_assert.h"
#include "fit2_debug.h"
#include "fit2_env_sys.h"
#include "fit2_netlist_commands.h"
#include "fit2_tcl_args_auto.h"
#include "kcu_utility_sys.h"
#include "store_acf.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"

namespace {

// Reads request values from the test's value store and writes dump lines back under the same keys.
// The command handler checks the environment, the project and the mode, then passes the facade to
// the option listing and to the atom dump. The listing walks the flattened netlist in its own
// order, while the atom dump sorts the atoms by full name first and hands the one sorted vector to
// its three dumps. The listing's request value names a settings variable; the requests of the
// three dumps are switches. The listing and the atom dump test the mode again, as they can also be
// called directly.
const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");
constexpr const char* k_section = "General Section";
constexpr int k_option_flags = 4;
// The port types are cast from plain numbers, so they must be kept in step with DB_INPUT_PORT_TYPE
// by hand.
constexpr auto k_clear_port = static_cast<DB_INPUT_PORT_TYPE>(6);
constexpr auto k_preset_port = static_cast<DB_INPUT_PORT_TYPE>(27);
constexpr uint8_t k_active_attribute = 0x40;

// The value must be exactly "ON": a missing key, "on" and "1" all give false.
bool requested(const char* key) {
    std::string value;
    return regtest_get_general_value(key, value) && value == "ON";
}

// The facade's atom netlist, or null.
CDB_ATOM_NETLIST* facade_netlist(CMP_FACADE* facade) {
    CDB_CHIP_DB_ENTRY* chip = kcu_get_chip_entry(facade);
    return chip != nullptr ? chip->get_atom_netlist() : nullptr;
}

// The atom's full instance name.
std::string full_name(const CDB_ATOM_NODE* atom) {
    return atom->get_instance_name()->get_hierarchy_path();
}

// Whether the port of the type has a terminal carrying the attribute.
bool port_is_active(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type) {
    const CDB_ATOM_ITERM* term = atom->get_input_term_by_type(type);
    return term != nullptr && term->test_attribute(k_active_attribute);
}

// Both peripheral dumps share this body and differ only in the key, which is both the switch and
// the place the lines go. Lines are stored in the order of the vector, so the caller sorts it
// first to get output that does not follow netlist order.
void dump_peripheral_registers(const char* key, const std::vector<CDB_ATOM_NODE*>& atoms) {
    if (!requested(key))
        return;
    for (const CDB_ATOM_NODE* atom : atoms) {
        FIT2_ASSERT(atom != 0);
        // At least one of bits 13, 14 and 15 must be set on a pin. A pin with just bit 14 is
        // dumped; a non-pin atom with bit 14 is not.
        if (!atom->is_pin() || !(atom->test_bit(15) || atom->test_bit(14) || atom->test_bit(13)))
            continue;
        FIT2_ASSERT(atom->get_instance_name() != 0);
        // A pin a|b that powers up low and has an active clear port gives "Pin a|b has peripheral
        // register; power-up LOW; CLEAR".
        std::string line = "Pin " + full_name(atom) + " has peripheral register; power-up" +
                           (atom->is_power_up_high() ? " HIGH" : " LOW");
        if (port_is_active(atom, k_clear_port))
            line += "; CLEAR";
        if (port_is_active(atom, k_preset_port))
            line += "; PRESET";
        // The line is stored under the key that held the request, so the request has to be read
        // before the loop; a read inside it could meet a dump line instead of "ON".
        regtest_set_general_value(key, line);
    }
}

// Outside test mode the command succeeds and does nothing, but a missing environment or a closed
// project is an error in either mode. The environment test comes first because the later lookup of
// the facade relies on it.
int process_regtest_mode(Tcl_Interp* interp) {
    if (!FIT2_ENV::exists(interp))
        return TCL_ERROR;
    if (!fit2_project_is_open(interp))
        return TCL_ERROR;
    if (!tst_is_regtest_mode()) {
        fit2_debug_print(2, "Skipping regtest mode");
        return TCL_OK;
    }
    fit2_debug_print(2, "Preparing to run regtest mode");
    CMP_FACADE* facade = FIT2_ENV::get(interp)->get_facade();
    // An environment left at stage none by a refused first creation holds no design yet.
    if (facade == nullptr) {
        atcl_error_msg_impl(interp,
                            "ERROR: The fitter netlist holds no design: its creation was refused before it "
                            "loaded one. Run \"create_fitter_netlist\" with valid options to load it.");
        return TCL_ERROR;
    }
    regtest_list_options(facade);
    regtest_dump_atoms(facade);
    return TCL_OK;
}

}  // namespace

bool regtest_get_general_value(const std::string& key, std::string& value) {
    return tst_get_value(k_section, key, &value);
}

void regtest_set_general_value(const std::string& key, const std::string& value) {
    tst_set_value(k_section, key, value);
}

void regtest_list_options(CMP_FACADE* facade) {
    if (!tst_is_regtest_mode())
        return;
    std::string name;
    if (!regtest_get_general_value("CMP_LIST_OPTIONS", name) || name.empty())
        return;
    const ACF_VARIABLE_TYPE_ENUM type = acf_string_to_variable_type(name);
    fit2_debug_print(2, "Listing all options for %s", name.c_str());
    regtest_set_general_value("CMP_LIST_OPTIONS", name);
    // The facade is checked only once a listing is known to be wanted, so a null one passes when
    // the key is missing or empty.
    FIT2_ASSERT(facade != NULL);
    // The design's own value ends in " CAPI", so "ON" is stored as "ON CAPI". Without an option at
    // this level no line is stored, and the walk over the atoms still follows.
    if (const HDB_OPTION* option =
            HDB_OPTION::get_option(facade->get_hdb_section(), type, true, k_option_flags))
        regtest_set_general_value("CMP_LIST_OPTIONS", option->get_value_str() + " CAPI");
    const CDB_ATOM_NETLIST* netlist = facade_netlist(facade);
    if (netlist == nullptr)
        return;
    for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list(); ++it) {
        const CDB_ATOM_NODE* atom = *it;
        FIT2_ASSERT(atom != 0);
        // An atom without a name gets no line of its own, but its outputs are still looked at
        // below.
        if (const HDB_INSTANCE_NAME* name_of_atom = atom->get_instance_name())
            if (const HDB_OPTION* option = HDB_OPTION::get_option(name_of_atom, type, true, k_option_flags))
                regtest_set_general_value("CMP_LIST_OPTIONS", option->get_value_str() + " ATOM " +
                                                                  name_of_atom->get_hierarchy_path());
        for (auto term = atom->begin_oterm(); term != atom->end_oterm(); ++term) {
            const HDB_INSTANCE_NAME* term_name = (*term)->get_instance_name();
            if (term_name == nullptr)
                continue;
            if (const HDB_OPTION* option = HDB_OPTION::get_option(term_name, type, true, k_option_flags))
                regtest_set_general_value("CMP_LIST_OPTIONS", option->get_value_str() + " ATOM OTERM" +
                                                                  term_name->get_hierarchy_path());
        }
    }
}

// A strict comparison, as std::stable_sort requires: equal names give false both ways. Every atom
// that is compared must have an instance name.
bool regtest_atom_name_less(const CDB_ATOM_NODE* lhs, const CDB_ATOM_NODE* rhs) {
    FIT2_ASSERT(lhs != 0);
    FIT2_ASSERT(rhs != 0);
    FIT2_ASSERT(lhs->get_instance_name() != 0);
    FIT2_ASSERT(rhs->get_instance_name() != 0);
    return full_name(lhs) < full_name(rhs);
}

void regtest_dump_atoms(CMP_FACADE* facade) {
    if (!tst_is_regtest_mode())
        return;
    FIT2_ASSERT(facade != 0);
    const CDB_ATOM_NETLIST* netlist = facade_netlist(facade);
    if (netlist == nullptr)
        return;
    std::vector<CDB_ATOM_NODE*> atoms;
    for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list(); ++it)
        atoms.push_back(*it);
    // The sort is stable, so atoms with equal names keep their traversal order and the dump is
    // repeatable. The vector holds copies of the pointers, so the netlist's own order is
    // untouched.
    std::stable_sort(atoms.begin(), atoms.end(), regtest_atom_name_less);
    regtest_dump_periph_reg(atoms);
    regtest_dump_tdc_io(atoms);
    regtest_dump_notpush_fitter(atoms);
}

void regtest_dump_periph_reg(const std::vector<CDB_ATOM_NODE*>& atoms) {
    dump_peripheral_registers("CMP_PERIPH_REG", atoms);
}

// Uses the same filter and text as the CMP_PERIPH_REG dump; with both keys "ON" each line is
// stored once under each key.
void regtest_dump_tdc_io(const std::vector<CDB_ATOM_NODE*>& atoms) {
    dump_peripheral_registers("CMP_TDC_IO", atoms);
}

void regtest_dump_notpush_fitter(const std::vector<CDB_ATOM_NODE*>&) {
    if (requested("CMP_TEST_NOTPUSH_FITTER"))
        regtest_set_general_value("CMP_TEST_NOTPUSH_FITTER",
                                  "Atom\t\tClear\t\tPreset\t\tAload\t\tClk_Enable");
}

int fit2_tcl_fit_process_regtest_mode(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return fit2_handler_frame(fit2_process_fit_process_regtest_mode_args, objc, objv,
                              [interp](const ATCL_ARGS&) { return process_regtest_mode(interp); });
}
