// The I/O standard table's rows and the per-pin texts and queries shared by the I/O standard, I/O power
// and ground, dedicated input and output load tables.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "devstore_dev.h"
#include "store_cdb_atom.h"
#include "store_cut.h"

class RPT_COLLECTOR;

// One row of the I/O standard table.
struct RPT_IO_STANDARD_ROW {
    int dedicated_input_pins = 0;
    int bank1_pins = 0;
    int bank2_pins = 0;
    int total_pins = 0;
    bool filled = false;
    std::string io_standard;
    std::string vref;
    RPT_IO_STANDARD_ROW();
};

// The rows of the table being built, in insertion order; emptied when a table starts.
extern std::vector<RPT_IO_STANDARD_ROW*> s_io_standard_row_vec;

// The row the pin belongs to; appended when none matches (only families 44 and 70 share rows).
RPT_IO_STANDARD_ROW* rpt_find_or_add_io_standard_row(const CDB_ATOM_NODE* atom, DEV_FAMILY_ENUM family,
                                                     const DEV_DEVICE* device);
// Fills the row's texts and counts the pin by its pad's bank, or as a dedicated input.
void rpt_count_pin_in_io_standard_row(const CDB_ATOM_NODE* atom, RPT_IO_STANDARD_ROW* row,
                                      const DEV_DEVICE* device, DEV_FAMILY_ENUM family);

// ---- the pin filter ----
// The I/O utility's pin-exclusion test; both must be given.
bool rpt_is_excluded_pin(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* cut_io);
// A placed pin the I/O utility does not exclude.
bool rpt_is_io_table_pin(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* cut_io);
// Calls the function for every atom of the netlist that is such a pin.
void rpt_for_each_io_table_pin(const CDB_ATOM_NETLIST* netlist, const CUT_ATOM_IO* cut_io,
                               const std::function<void(const CDB_ATOM_NODE*)>& function);
// The pad at the pin's location; null when there is none.
const DEV_PAD* rpt_find_pad_of_pin(const DEV_PAD_INFO* pad_info, const CDB_ATOM_NODE* atom);
// The pad information when it has the I/O VCC and GND group counts; null otherwise.
const DEV_PAD_INFO* rpt_get_pad_info_with_groups(const DEV_DEVICE* device);

// ---- per-pin texts ----
std::string rpt_get_pin_direction_text(const CDB_ATOM_NODE* atom);
std::string rpt_get_io_standard_text(const CDB_ATOM_NODE* atom);
// The VCCIO voltage of an output or bidirectional pin's pad for the standard; RDB_NONE otherwise.
std::string rpt_get_pin_vccio_text(const CDB_ATOM_NODE* atom, uint32_t location, const DEV_DEVICE* device,
                                   DEV_IO_STANDARD_ENUM standard);
// As rpt_get_pin_vccio_text, with the default standard's voltage in place of RDB_NONE.
std::string rpt_get_pin_vccio_text_with_default(const CDB_ATOM_NODE* atom, uint32_t location,
                                                const DEV_DEVICE* device, DEV_IO_STANDARD_ENUM standard);
// The default standard's VCCIO voltage text; "" when unknown.
std::string rpt_get_default_vccio_text(const DEV_PAD_INFO* pad_info);
// "-", RDB_VREFA, RDB_VREFB, else RDB_NO_SLACK_VAL.
std::string rpt_get_vref_name(int vref_group);
std::string rpt_get_pin_vref_name(const CDB_ATOM_NODE* atom);
// The VCC and GND currents in mA of an output or bidirectional pin at current strength 1; 0 otherwise.
int rpt_get_pin_vcc_current(const CDB_ATOM_NODE* atom, uint32_t location, const DEV_DEVICE* device,
                            DEV_IO_STANDARD_ENUM standard);
int rpt_get_pin_gnd_current(const CDB_ATOM_NODE* atom, uint32_t location, const DEV_DEVICE* device,
                            DEV_IO_STANDARD_ENUM standard);
std::string rpt_format_pin_current(int current);
// " used mA ", or used against maximum with its percentage.
std::string rpt_format_current(int used, int maximum);
// A group name of one or two letters; one-letter names carry a leading blank.
std::string rpt_format_bank_letters(int index);

// ---- I/O VCC and GND groups ----
// One supply or ground group; the row index is the group number.
struct RPT_IO_GROUP_ROW {
    int used_pins = 0;
    int pad_count = 0;
    int current_ma = 0;
    int max_current_ma = 0;
    int bank_id = -1;
};

// The groups of the last I/O VCC and I/O GND tables.
extern std::vector<RPT_IO_GROUP_ROW> s_iovcc_row_vec;
extern std::vector<RPT_IO_GROUP_ROW> s_iognd_row_vec;

// The pads, maximum current and (VCC) bank of each group, from the pads.
void rpt_fill_iovcc_group_capacity(const DEV_PAD_INFO* dev_pad_info);
void rpt_fill_iognd_group_capacity(const DEV_PAD_INFO* dev_pad_info);

// ---- the per-pin row of the group listings and the dedicated inputs table ----
using RPT_PIN_CURRENT_QUERY = int (*)(const CDB_ATOM_NODE*, uint32_t, const DEV_DEVICE*,
                                      DEV_IO_STANDARD_ENUM);
// Pin name, pin ID, the migration pin ID when the collector has them, type, VCCIO, standard, VREF, current;
// the cells take the pin's standard as given (rpt_get_pin_io_standard).
void rpt_add_io_pin_row_titles(const RPT_COLLECTOR& collector, std::vector<std::string>& titles);
void rpt_add_io_pin_row_cells(const RPT_COLLECTOR& collector, const CDB_ATOM_NODE* atom,
                              DEV_IO_STANDARD_ENUM standard, RPT_PIN_CURRENT_QUERY current,
                              std::vector<std::string>& row);

// ---- output pin loads ----
// The built-in default output load of the standard, pF; 0 for standards without one.
int rpt_get_default_tco_load_pf(DEV_IO_STANDARD_ENUM standard);
// The termination cell of the output pin load table; RDB_TCO_NOT_AVAILABLE for standards without one.
std::string rpt_get_tco_termination_text(DEV_IO_STANDARD_ENUM standard);
