// The input, output and bidirectional pin tables, and the input table's termination texts. Each
// table is a sequence of columns (title, condition, cell) evaluated once per table.
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>

#include "atom_astr.h"
#include "atom_cga.h"
#include "core/rpt_collector.h"
#include "core_cfg_ini.h"
#include "core_mem.h"
#include "devstore_dstr.h"
#include "pins/rpt_pin_helpers.h"
#include "pins/rpt_pin_texts.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "store_rdb.h"
#include "timing_sin.h"

namespace {

// Chooses the columns: BIDIR takes most of the input group and of the output group, and a few
// columns belong to one kind alone.
enum class PIN_TABLE { INPUT, OUTPUT, BIDIR };

// One column group: its titles and the cells it appends for a pin.
struct PIN_COLUMN {
    // The number of titles must equal the number of cells the function below appends. Titles and
    // rows are joined group by group, so a mismatch would shift every later column.
    std::vector<std::string> titles;
    // Appends to the row instead of returning a text, because one group may fill several columns,
    // as the location and output enable groups do.
    std::function<void(const CDB_ATOM_NODE*, std::vector<std::string>&)> cells;
};

using CELL = std::function<std::string(const CDB_ATOM_NODE*)>;

// Wraps a function that returns one text as a group of one column. The closure owns its copy of
// the cell function.
PIN_COLUMN column(const std::string& title, CELL cell) {
    return {{title}, [cell = std::move(cell)](const CDB_ATOM_NODE* atom, std::vector<std::string>& row) {
                row.push_back(cell(atom));
            }};
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF, which a plain char can hold.
std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The user string of the atom's enumerated attribute; false when the attribute is not set.
template <class E>
bool enum_user_string(const CDB_ATOM_NODE* atom, int attribute, std::string& text) {
    KTL_ENUM_TYPE<E> holder;
    // When the attribute is not set, text keeps what the caller put there, so a default can be
    // passed in through the same variable.
    if (!cga_current_interface()->get_atom_attribute(atom, attribute, holder))
        return false;
    return astr_get_enum_data_user_string(attribute, holder.get_int_value(), text);
}

// These types have no enumerators. The fixed int underlying type lets them hold any int value,
// which is all that is needed to type the attribute holder.
enum CDB_PM_LVPECL_TERM_TRISTATE_ENUM : int {};
enum CDB_VE3IOPADS_PECL_WRAPPER_ENABLE_TERMINATION_ENUM : int {};
enum CDB_PM_RX_TERM_SEL_ENUM : int {};
enum CDB_PM_VE_RX_TERM_SEL_ENUM : int {};
enum CDB_PM_VE2_RX_TERM_SEL_ENUM : int {};
enum CDB_PM_VE_LVPECL_TERM_TRISTATE_ENUM : int {};
enum CDB_PM_VE2_LVPECL_TERM_TRISTATE_ENUM : int {};

// Translates three raw attribute texts for the report: "r_ext0" becomes "Tristate", while "r_r1"
// and "r_r2" take the user strings of values 33 and 36. Any other text passes through unchanged.
std::string mapped_termination(const std::string& text) {
    if (text == "r_ext0")
        return "Tristate";
    if (text == "r_r1")
        return dstr_get_user_string(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(33));
    if (text == "r_r2")
        return dstr_get_user_string(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(36));
    return text;
}

// One refinement source: the receiver element, its attribute, whether its text is mapped.
struct TERMINATION_SOURCE {
    int element;
    int attribute;
    // When false, the attribute's text goes into the report as it was read, without
    // mapped_termination.
    bool mapped;
};

// The first source whose receiver the buffer drives on the port and whose attribute is set.
bool refine_termination(const CDB_ATOM_NODE* buffer, int port,
                        std::initializer_list<TERMINATION_SOURCE> sources, std::string& text) {
    // The order of the sources is their priority. A source with no driven receiver, or whose
    // receiver lacks the attribute, is passed over, and text is written only on success, so a
    // complete miss leaves the caller's text as it was.
    for (const TERMINATION_SOURCE& source : sources) {
        const CDB_ATOM_NODE* driven = CUT_ATOM_UTIL::get_atom_via_driver_atom_iterm(
            buffer, 114, static_cast<DEV_ELEMENT_ENUM>(source.element), port, CDB_TRAVERSE::FLATTEN);
        if (driven == nullptr)
            continue;
        std::string found;
        // The text is read into a local first, so a failed source cannot disturb the result. One
        // enum type serves all sources, as only its int value is used.
        if (!enum_user_string<CDB_PM_RX_TERM_SEL_ENUM>(driven, source.attribute, found))
            continue;
        text = source.mapped ? mapped_termination(found) : found;
        return true;
    }
    return false;
}

// The atom whose output drives the atom's input of the port; the three internal errors of a missing
// step.
const CDB_ATOM_NODE* driver_of(const CDB_ATOM_NODE* atom, int port) {
    // Walks from the input terminal to its source terminal and on to the atom that owns it. Each
    // step is asserted, so callers use the result without a null check; use this only where the
    // connection must exist.
    const CDB_ATOM_ITERM* clk_divider_iterm =
        atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port));
    RPT_ASSERT(clk_divider_iterm != NULL);
    const CDB_ATOM_OTERM* clk_divider_oterm = clk_divider_iterm->get_source(CDB_TRAVERSE::FLATTEN);
    RPT_ASSERT(clk_divider_oterm != NULL);
    const CDB_ATOM_NODE* pin_atom = clk_divider_oterm->get_atom();
    RPT_ASSERT(pin_atom != NULL);
    return pin_atom;
}

// The column sequence of one table; conditions are evaluated here, once.
class PIN_TABLE_BUILDER {
  public:
    PIN_TABLE_BUILDER(RPT_COLLECTOR& collector, PIN_TABLE kind, const CUT_ATOM_IO* io,
                      const DEV_PAD_INFO* pad_info, const RPT_TERMINATION_MAP* termination_map)
        : m_collector(collector), m_kind(kind), m_io(io), m_pad_info(pad_info), m_map(termination_map) {}

    std::vector<PIN_COLUMN> columns() const;

  private:
    bool trait(int n) const { return m_collector.get_device_bool(n); }
    // A flag that is not valid counts as true: the column disappears only when the device data
    // explicitly holds false.
    bool slew() const { return !m_pad_info->is_valid_bool_enum(5) || m_pad_info->get_bool_data(5); }
    std::string slew_title() const {
        // The title depends on the device data, so code that looks for this column by name must
        // allow for both titles.
        return rpt_io_standards_have_2d_int_data(m_pad_info, 11) ? RDB_TBLHDR_SLEW_RATE
                                                                 : RDB_TBLHDR_SLOW_SLEW_RATE;
    }
    // This asks about the user family, while the conditions on base_family in columns() use the
    // base family; the two can differ.
    bool variable_includes_family(int variable) const {
        return acf_variable_includes_family(static_cast<ACF_VARIABLE_TYPE_ENUM>(variable),
                                            m_collector.get_user_family());
    }
    std::string location_assigned_by(const CDB_ATOM_NODE* atom) const;

    RPT_COLLECTOR& m_collector;
    PIN_TABLE m_kind;
    const CUT_ATOM_IO* m_io;
    const DEV_PAD_INFO* m_pad_info;
    const RPT_TERMINATION_MAP* m_map;
};

// Tells whether the user or the fitter chose the location. The user's choice may be recorded under
// the pin's own name or under the name of its output terminal 0, so both are searched. With
// neither present the answer is the fitter.
std::string PIN_TABLE_BUILDER::location_assigned_by(const CDB_ATOM_NODE* atom) const {
    const HDB_INSTANCE_NAME* atom_iname = atom->get_instance_name();
    RPT_ASSERT(atom_iname != 0);
    const CDB_ATOM_OTERM* prf_oterm = atom->get_output_term(0);
    RPT_ASSERT(prf_oterm != 0);
    const HDB_INSTANCE_NAME* prf_oterm_iname = prf_oterm->get_instance_name();
    RPT_ASSERT(prf_oterm_iname != 0);
    const bool user = HDB_LOCATION_OPTION::get_option(atom_iname, true) != nullptr ||
                      HDB_LOCATION_OPTION::get_option(prf_oterm_iname, true) != nullptr;
    return user ? RDB_USER : RDB_FITTER;
}

// The order of the add calls is the order of the columns in the table. Conditions are settled here
// once, while the cell functions run later for each pin, so a title and its cells are either both
// present or both absent.
std::vector<PIN_COLUMN> PIN_TABLE_BUILDER::columns() const {
    const bool input = m_kind == PIN_TABLE::INPUT;
    const bool output = m_kind == PIN_TABLE::OUTPUT;
    const bool bidir = m_kind == PIN_TABLE::BIDIR;
    const DEV_DEVICE* device = m_collector.get_device();
    const DEV_FAMILY_ENUM base_family = m_collector.get_base_family();
    const CUT_ATOM_IO* io = m_io;
    const DEV_PAD_INFO* pad_info = m_pad_info;
    RPT_COLLECTOR& collector = m_collector;
    std::vector<PIN_COLUMN> cols;
    // A false condition drops the column. The arguments are evaluated before the call all the
    // same, so slew_title(), for example, is computed even when slew() is false.
    const auto add = [&cols](bool condition, const std::string& title, CELL cell) {
        if (condition)
            cols.push_back(column(title, std::move(cell)));
    };

    add(true, RDB_TBLHDR_PIN_NAME, [](const CDB_ATOM_NODE* a) { return CUT_RPT_UTILITY::get_atom_name(a); });
    add(true, RDB_TBLHDR_PIN_ID,
        [](const CDB_ATOM_NODE* a) { return CUT_RPT_UTILITY::get_atom_location_name(a, false, false); });
    add(true, RDB_BANK_ID, [pad_info](const CDB_ATOM_NODE* a) { return rpt_get_io_bank_text(pad_info, a); });
    // The order of the two tests matters: has_migration_pin_ids() asserts that migration devices
    // are selected, which has_migration_devices() establishes first.
    add(collector.has_migration_devices() && collector.has_migration_pin_ids(), RDB_TBLHDR_MIGRATION_PIN_ID,
        [&collector](const CDB_ATOM_NODE* a) { return collector.get_migration_pin_id_text(a); });
    PIN_COLUMN location;
    // This call fills the titles and returns their count, which the cells below must match for
    // each pin.
    const int location_count = rpt_add_location_titles(collector.get_atom_netlist(), location.titles, io);
    // The count is captured by value and handed back for each row. The assertion catches a row
    // with, say, two location cells under three titles, which would move all later cells one
    // column to the left.
    location.cells = [location_count](const CDB_ATOM_NODE* a, std::vector<std::string>& row) {
        const int col_created = location_count;
        const int col_added = rpt_add_location_cells(a, row, col_created);
        RPT_ASSERT(col_created == col_added);
    };
    if (location_count != 0)
        cols.push_back(std::move(location));

    if (input || bidir) {
        add(true, RDB_TBLHDR_COMBINATIONAL_FANOUT, rpt_get_combinational_fanout_text);
        add(true, RDB_TBLHDR_REGISTERED_FANOUT, rpt_get_registered_fanout_text);
        add(true, RDB_TBLHDR_GLOBAL, [&collector](const CDB_ATOM_NODE* a) {
            // A pad read from a netlist without its input buffer answers for itself.
            const CDB_ATOM_NODE* buffer = a;
            // If the pad has no input buffer, buffer still points to the pad itself, so the
            // question is put to the pad.
            if (a->is_io_pad())
                if (const CDB_ATOM_NODE* io_ibuf_atom = CUT_ATOM_IO::get_input_buffer(a, nullptr))
                    buffer = io_ibuf_atom;
            return collector.get_global_yes_no(buffer);
        });
        add(trait(11), RDB_TBLHDR_INPUT_REG, [base_family, io](const CDB_ATOM_NODE* a) {
            return rpt_get_input_register_text(a, base_family, io);
        });
    }
    if (output || bidir) {
        add(true, RDB_TBLHDR_OUTPUT_REG,
            [io](const CDB_ATOM_NODE* a) { return rpt_get_output_register_text(a, io); });
        add(trait(18), RDB_TBLHDR_OE_REG,
            [io](const CDB_ATOM_NODE* a) { return rpt_get_oe_register_text(a, io); });
    }
    add(trait(12), RDB_TBLHDR_POWERS_UP,
        [io](const CDB_ATOM_NODE* a) { return rpt_get_power_up_text(a, io); });
    // Output and bidirectional tables show the slew rate here; the input table adds the same
    // column near its end.
    if (output || bidir)
        add(slew(), slew_title(), rpt_get_slew_rate_text);
    add(trait(14), RDB_TBLHDR_PCI_IO, rpt_get_pci_io_text);
    if (output || bidir)
        add(true, RDB_OPEN_DRAIN, rpt_get_open_drain_text);
    add(output, "TRI Primitive", rpt_get_tri_primitive_text);
    add(trait(15), RDB_BUS_HOLD, [io](const CDB_ATOM_NODE* a) { return rpt_get_bus_hold_text(a, io); });
    add(trait(16), RDB_WEAK_PULL_UP,
        [io](const CDB_ATOM_NODE* a) { return rpt_get_weak_pull_up_text(a, io); });
    add(trait(10), RDB_TBLHDR_TURBO_BIT, rpt_get_turbo_bit_text);
    add(true, RDB_IO_STANDARD, rpt_get_pin_io_standard_name);
    if (output || bidir)
        add(trait(20), RDB_CURRENT_STRENGTH,
            [io](const CDB_ATOM_NODE* a) { return rpt_get_current_strength_text(a, io); });

    const bool alt_buffer = base_family == 50;
    // Defined once because all three kinds of table may use it; each add receives its own copy.
    // The family test is already settled in alt_buffer and is not repeated for each pin.
    const CELL control_block = [alt_buffer](const CDB_ATOM_NODE* a) {
        return rpt_get_termination_control_block_text(a, alt_buffer);
    };
    if (input) {
        const RPT_TERMINATION_MAP* map = m_map;
        // The input table is the one kind that consults the termination map, so its cell can show
        // assignments and receiver settings that the plain termination text does not cover.
        add(trait(17) && rpt_has_termination_column(device, 15), RDB_TBLHDR_OCT_IMPEDANCE_MATCHING,
            [&collector, map, io](const CDB_ATOM_NODE* a) {
                return rpt_get_input_termination_cell(collector, a, *map, io);
            });
        add(trait(17) && rpt_io_element_has_termination_blocks(device), RDB_TERMINATION_CONTROL_BLOCK,
            control_block);
    } else if (output) {
        add(trait(17) && rpt_has_termination_column(device, 16), RDB_TBLHDR_OCT_IMPEDANCE_MATCHING,
            [io](const CDB_ATOM_NODE* a) { return rpt_get_termination_text(a, io, false); });
        add(trait(17) && rpt_io_element_has_termination_blocks(device), RDB_TERMINATION_CONTROL_BLOCK,
            control_block);
    } else if (trait(17)) {
        // With termination blocks, a bidirectional pin can have separate input and output
        // termination columns plus the control block. Without them it gets a single column, read
        // with the same false flag that the output table uses.
        if (rpt_io_element_has_termination_blocks(device)) {
            add(rpt_has_termination_column(device, 15), RDB_INPUT_TERMINATION,
                [io](const CDB_ATOM_NODE* a) { return rpt_get_termination_text(a, io, true); });
            add(rpt_has_termination_column(device, 16), RDB_OUTPUT_TERMINATION,
                [io](const CDB_ATOM_NODE* a) { return rpt_get_termination_text(a, io, false); });
            add(true, RDB_TERMINATION_CONTROL_BLOCK, control_block);
        } else {
            add(true, RDB_TBLHDR_OCT_IMPEDANCE_MATCHING,
                [io](const CDB_ATOM_NODE* a) { return rpt_get_termination_text(a, io, false); });
        }
    }

    if (output || bidir) {
        add(trait(21), RDB_TBLHDR_IO_BYPASS_OUT, rpt_get_io_bypass_out_text);
        add(rpt_io_standards_have_2d_int_data(pad_info, 17), RDB_TBLE_HDR_OUTPUT_BUFFER_PRE_EMPHASIS,
            rpt_get_pre_emphasis_text);
        // The differential voltage column is limited to the output table, unlike the pre-emphasis
        // column above it, which bidirectional pins get too.
        add(output && rpt_io_standards_have_2d_int_data(pad_info, 18),
            RDB_TBLE_HDR_OUTPUT_BUFFER_DIFFERENTIAL_VOLTAGE, rpt_get_differential_voltage_text);
        add(variable_includes_family(1089), RDB_OUTPUT_BUFFER_DUTY_CYCLE_DELAY,
            [io](const CDB_ATOM_NODE* a) { return rpt_get_duty_cycle_delay_text(a, io); });
        // The configuration switch can force this column for a family that the variable does not
        // include. It is consulted only when the family test has failed.
        add(variable_includes_family(988) || cfg_is_on("enable_output_duty_cycle_control_report", false),
            RDB_OUTPUT_BUFFER_DUTY_CYCLE_CONTROL,
            [io](const CDB_ATOM_NODE* a) { return rpt_get_duty_cycle_control_text(a, io); });
    }
    add(true, RDB_TBLHDR_LOCATION_ASSIGNED_BY,
        [this](const CDB_ATOM_NODE* a) { return location_assigned_by(a); });
    if (input) {
        add(slew(), slew_title(), rpt_get_slew_rate_text);
    } else {
        // The load column is left out when advanced I/O analysis is enabled.
        add(!SIN_VALUE_UTILS::is_advanced_io_analysis_enabled(0, false, false, DEV_FAMILY_NONE),
            RDB_TBLE_HDR_LOAD, rpt_get_output_load_text);
        // Source and group come from a single query, so they form one group with two titles and
        // not two columns that would each repeat the call. They are pushed in title order, and "-"
        // is their starting text.
        cols.push_back({{RDB_TBLHDR_OUTPUT_ENABLE_SOURCE, RDB_TBLHDR_OUTPUT_ENABLE_GROUP},
                        [&collector](const CDB_ATOM_NODE* a, std::vector<std::string>& row) {
                            std::string source = "-";
                            std::string group = "-";
                            collector.get_output_enable_source_and_group(a, source, group);
                            row.push_back(source);
                            row.push_back(group);
                        }});
    }
    return cols;
}

}  // namespace

// ---- the input termination ----

RPT_TERMINATION_MAP rpt_build_termination_map(const RPT_COLLECTOR& collector, const CUT_ATOM_IO* io) {
    // The result is keyed by pin name, the same key that rpt_get_input_termination_cell looks up.
    // Each receiver that can be traced back to a pin gives an entry for that pin and one for its
    // companion, if it has one.
    RPT_TERMINATION_MAP map(61);
    std::string default_text = "unused";
    const DEV_FAMILY_ENUM user_family = collector.get_user_family();
    const DEV_FAMILY_ENUM base_family = collector.get_base_family();
    const CDB_ATOM_NETLIST* netlist = collector.get_atom_netlist();
    // An empty map is a valid answer: the input cell then falls back to the pin's ordinary
    // termination text.
    if (netlist == nullptr)
        return map;
    for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list(); ++it) {
        const CDB_ATOM_NODE* atom = *it;
        RPT_ASSERT(atom != NULL);
        if (!atom->is_rx_receiver() && !atom->is_rx_receiver_diff())
            continue;
        if (rpt_is_one_of(user_family, {15, 50}))
            enum_user_string<CDB_PM_LVPECL_TERM_TRISTATE_ENUM>(atom, 54052, default_text);
        // Differential receivers have their input on a different port, so the number is settled
        // for each atom before the family decides whether it applies.
        const int port_y = atom->is_rx_receiver_diff() ? 22546 : 17037;
        int port = -1;
        // User families in the first list use port_y when the base family is 15, 48 or 50, and
        // 3261 otherwise. For other user families the base family alone decides. User family 8 on
        // base family 48 gives port_y, user family 8 on base family 28 gives 3261, and a pair that
        // matches nothing leaves -1.
        if (rpt_is_one_of(user_family, {8, 9, 19, 61}))
            port = rpt_is_one_of(base_family, {15, 48, 50}) ? port_y : 3261;
        else if (rpt_is_one_of(base_family, {15, 48, 50}))
            port = port_y;
        else if (base_family == 28)
            port = 3261;
        const CDB_ATOM_NODE* pin_atom = nullptr;
        // With no port chosen the receiver is traced through its clock buffer input, where a
        // missing connection is an assertion and not a skipped receiver.
        if (port < 0) {
            pin_atom = driver_of(atom, DB_PORT_CLKBUF_IN);
        } else {
            // Here an absent or unconnected input is tolerated: the receiver is skipped and adds
            // no entry.
            const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port));
            const CDB_ATOM_OTERM* source =
                iterm != nullptr ? iterm->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
            if (source == nullptr)
                continue;
            pin_atom = source->get_atom();
            RPT_ASSERT(pin_atom != NULL);
            // The source may be an input buffer and not the pin. One more step back, through the
            // buffer's input, reaches the pin, whose name must be the key.
            if (pin_atom->is_io_ibuf())
                pin_atom = driver_of(pin_atom, 10);
        }
        const std::string name = CUT_RPT_UTILITY::get_atom_name(pin_atom);
        const HDB_OPTION* assignment = CUT_ACF_ASSIGNMENT_UTIL::get_option_from_acf(pin_atom, 2039);
        // Only an assignment whose value type is 2 is read as a string; with any other type, or no
        // assignment, the pin gets the default text.
        if (assignment != nullptr && CUT_ACF_ASSIGNMENT_UTIL::get_option_value_type(assignment) == 2) {
            const std::string value = assignment->get_string_value();
            KTL_ENUM_TYPE<CDB_VE3IOPADS_PECL_WRAPPER_ENABLE_TERMINATION_ENUM> enable;
            // The attribute is read only if the assignment contains "enable_term". Both must hold
            // for the pin to show "OFF": with the attribute at 0 or not set, the assigned text is
            // kept as it is.
            if (value.find("enable_term") != std::string::npos &&
                cga_current_interface()->get_atom_attribute(atom, 4864, enable) &&
                enable.get_int_value() != 0) {
                map[name] = "OFF";
                rpt_debug_printf(2, "%s's ksf assignment %s is ignored", name.c_str(), value.c_str());
            } else {
                map[name] = value;
            }
        } else {
            map[name] = default_text;
        }
        // The companion gets the default text even when the pin itself has an assignment, and the
        // write replaces an entry the companion may already have.
        const CDB_ATOM_NODE* companion = io != nullptr ? io->get_companion_pin(pin_atom) : nullptr;
        if (companion != nullptr)
            map[CUT_RPT_UTILITY::get_atom_name(companion)] = default_text;
    }
    return map;
}

std::string rpt_get_input_termination_cell(const RPT_COLLECTOR& collector, const CDB_ATOM_NODE* atom,
                                           const RPT_TERMINATION_MAP& map, const CUT_ATOM_IO* io) {
    // An entry in the map is final. Even an "OFF" found there is returned as it stands and is not
    // refined below.
    auto found = map.find(CUT_RPT_UTILITY::get_atom_name(atom));
    if (found != map.end())
        return found->second;
    std::string text = rpt_get_termination_text(atom, io, true);
    // Only a text equal to "off" in any letter case is worth refining, and only for an I/O pad in
    // these user families. "Off" goes on, while any other text is returned at once.
    if (lower(text) != "off" || !rpt_is_one_of(collector.get_user_family(), {15, 48, 50}) ||
        !atom->is_io_pad())
        return text;
    const CDB_ATOM_NODE* buffer = CUT_ATOM_IO::get_input_buffer(atom, nullptr);
    if (buffer == nullptr || !buffer->is_io_ibuf())
        return text;
    // Both calls always run and their results are ignored on purpose of order: a hit on port 17037
    // overwrites a hit on port 2897, and if neither finds a set attribute the text stays "off" as
    // it was.
    refine_termination(buffer, 2897, {{3374, 53881, false}, {3472, 4980, true}, {3457, 4582, true}}, text);
    refine_termination(buffer, 17037, {{3379, 54052, true}, {3477, 5138, true}, {3465, 4850, true}}, text);
    return text;
}

// ---- the tables ----

namespace {

// Shared by the three pin tables. It settles the columns first, writes the title row from them,
// then adds a row for each matching pin and sorts. The kind chooses the columns and direction_bit
// chooses the pins, so the two arguments must describe the same direction.
RDB_TABLE_OBJECT* build_pin_table(RPT_COLLECTOR& collector, PIN_TABLE kind, const std::string& title,
                                  CDB_ATOM_BITS_ENUM direction_bit) {
    const DEV_DEVICE* device = collector.get_device();
    const DEV_PAD_INFO* pad_info = device != nullptr ? device->get_pad_info() : nullptr;
    // Every table checks it (the input table's first use of it went unchecked).
    RPT_ASSERT_TEXT(pad_info != nullptr, "pad_info!=0");
    std::unique_ptr<CUT_ATOM_IO> io(
        CUT_ATOM_IO::create_util(MEM_MANAGER::get_default_segment(), collector.get_base_family(), false));
    RPT_TERMINATION_MAP map;
    // The netlist walk behind the map is spent on the input table alone. The other kinds pass an
    // empty map, which their columns do not read.
    if (kind == PIN_TABLE::INPUT)
        map = rpt_build_termination_map(collector, io.get());
    std::unique_ptr<RDB_TABLE_OBJECT> table_object(rpt_new_table_object(title));
    RPT_ASSERT(table_object != NULL);
    const std::vector<PIN_COLUMN> columns =
        PIN_TABLE_BUILDER(collector, kind, io.get(), pad_info, &map).columns();
    // Titles are gathered from the same list, in the same order, as the cells of each row below,
    // which keeps both aligned whatever conditions dropped a column.
    std::vector<std::string> titles;
    for (const PIN_COLUMN& c : columns)
        titles.insert(titles.end(), c.titles.begin(), c.titles.end());
    table_object->add_row(rpt_new_string_row(titles));
    const CDB_ATOM_NETLIST* m_atom_netlist = collector.get_atom_netlist();
    RPT_ASSERT(m_atom_netlist != NULL);
    for (auto it = m_atom_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN);
         it != m_atom_netlist->end_node_list(); ++it) {
        const CDB_ATOM_NODE* atom = *it;
        RPT_ASSERT(atom != NULL);
        // An atom needs the pin type and the direction bit, and must also be either reportable or
        // in pin mode 1; the second test admits pins that the first one rejects.
        if (!atom->is_pin() || !(rpt_is_reportable_pin(atom, io.get()) || io->is_pin_mode(atom, 1)) ||
            !atom->test_bit(direction_bit))
            continue;
        std::vector<std::string> row;
        row.reserve(titles.size());
        for (const PIN_COLUMN& c : columns)
            c.cells(atom, row);
        table_object->add_row(rpt_new_string_row(row));
    }
    // The cell functions hold this raw pointer, so it may be freed only after the last row has
    // been built.
    io.reset();
    // Rows were added in netlist order; sorting by pin name gives the reader an order that does
    // not depend on that walk.
    RPT_COLLECTOR::sort_table_by_column(table_object.get(), RDB_TBLHDR_PIN_NAME);
    return table_object.release();
}

}  // namespace

// Returns a table that the caller owns, as do the output and bidirectional versions. Without
// matching pins it still holds its title row.
RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_input_pins() {
    return build_pin_table(*this, PIN_TABLE::INPUT, RDB_INPUT_PIN_TABLE_NAME, CDB_ATOM_BIT_INPUT_PIN);
}

RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_output_pins() {
    return build_pin_table(*this, PIN_TABLE::OUTPUT, RDB_OUTPUT_PIN_TABLE_NAME, CDB_ATOM_BIT_OUTPUT_PIN);
}

RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_bidir_pins() {
    return build_pin_table(*this, PIN_TABLE::BIDIR, RDB_BIDIR_PIN_TABLE_NAME, CDB_ATOM_BIT_BIDIR_PIN);
}
