// The I/O bank usage table's per-bank rules: the VREF voltage a bank records and its VCCIO cell.
#pragma once

#include <string>
#include <vector>

#include "devstore_dev.h"

// Voltage 1 stands for no known voltage in this table (0 is DEV_VOLTAGE_INVALID).
constexpr int RPT_IO_BANK_NO_VOLTAGE = 1;

// Records a reference voltage for the bank: nothing for RPT_IO_BANK_NO_VOLTAGE; a bank outside the
// list is an internal error; the bank's first voltage stays, a differing later one is an internal error.
void rpt_record_io_bank_vref_voltage(std::vector<int>& vref_voltages, int bank, int voltage);

// The VCCIO cell of a bank row: RDB_NONE for DEV_VOLTAGE_INVALID; the voltage's text when the bank's
// voltages are shown; otherwise, for bank "3C" without a known voltage, the level shifter's supply.
std::string rpt_get_io_bank_vccio_text(int vccio, bool show, int level_shifter_standard,
                                       const std::string& bank_name);
