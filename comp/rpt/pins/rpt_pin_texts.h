// The cells of the pin tables: the row predicate, the column tests, the electrical property, register,
// fan-out and power-up texts of one pin, its location columns and the input termination texts. Plain
// functions, shared with the other tables of pins.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "devstore_dev.h"
#include "store_cdb_atom.h"
#include "store_cut.h"

class RPT_COLLECTOR;

// ---- row predicate and column tests ----
// A pin the I/O utility does not exclude; both must be given.
bool rpt_is_reportable_pin(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* io);
// Whether some I/O standard descriptor of the pads has the two-dimensional datum.
bool rpt_io_standards_have_2d_int_data(const DEV_PAD_INFO* pad_info, int e);
// Boolean 5 of the device's I/O element (162): separate input, output and control-block columns.
bool rpt_io_element_has_termination_blocks(const DEV_DEVICE* device);
// Whether the input (e = 15) or output (e = 16) termination column is shown.
bool rpt_has_termination_column(const DEV_DEVICE* device, int e);

// ---- electrical property cells ----
std::string rpt_get_slew_rate_text(const CDB_ATOM_NODE* atom);
std::string rpt_get_pci_io_text(const CDB_ATOM_NODE* atom);
std::string rpt_get_open_drain_text(const CDB_ATOM_NODE* atom);
std::string rpt_get_tri_primitive_text(const CDB_ATOM_NODE* atom);
std::string rpt_get_bus_hold_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* io);
std::string rpt_get_weak_pull_up_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* io);
std::string rpt_get_turbo_bit_text(const CDB_ATOM_NODE* atom);
std::string rpt_get_current_strength_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* io);
std::string rpt_get_termination_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* io, bool input_side);
std::string rpt_get_termination_control_block_text(const CDB_ATOM_NODE* atom, bool alt_buffer);
std::string rpt_get_io_bypass_out_text(const CDB_ATOM_NODE* atom);
std::string rpt_get_pre_emphasis_text(const CDB_ATOM_NODE* atom);
std::string rpt_get_differential_voltage_text(const CDB_ATOM_NODE* atom);
std::string rpt_get_duty_cycle_delay_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* io);
std::string rpt_get_duty_cycle_control_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* io);
std::string rpt_get_output_load_text(const CDB_ATOM_NODE* atom);
std::string rpt_get_io_bank_text(const DEV_PAD_INFO* pad_info, const CDB_ATOM_NODE* atom);

// ---- fan-out, register and power-up cells ----
std::string rpt_get_combinational_fanout_text(const CDB_ATOM_NODE* atom);
std::string rpt_get_registered_fanout_text(const CDB_ATOM_NODE* atom);
std::string rpt_get_input_register_text(const CDB_ATOM_NODE* atom, DEV_FAMILY_ENUM base_family,
                                        const CUT_ATOM_IO* io);
std::string rpt_get_output_register_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* io);
std::string rpt_get_oe_register_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* io);
std::string rpt_get_power_up_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* io);

// ---- location columns ----
// Appends the titles of the location columns, decided by the first placed reportable pin; returns
// how many.
int rpt_add_location_titles(const CDB_ATOM_NETLIST* atom_netlist, std::vector<std::string>& titles,
                            const CUT_ATOM_IO* io);
// Appends the pin's count location cells; returns how many.
int rpt_add_location_cells(const CDB_ATOM_NODE* atom, std::vector<std::string>& row, int count);

// ---- input termination ----
using RPT_TERMINATION_MAP = std::unordered_map<std::string, std::string>;
// The termination texts of the pins that feed receivers, by pin name. Without an I/O utility the
// companion pins are not looked for.
RPT_TERMINATION_MAP rpt_build_termination_map(const RPT_COLLECTOR& collector, const CUT_ATOM_IO* io);
// The input table's termination cell of the pin.
std::string rpt_get_input_termination_cell(const RPT_COLLECTOR& collector, const CDB_ATOM_NODE* atom,
                                           const RPT_TERMINATION_MAP& map, const CUT_ATOM_IO* io);
