// The regression-test dump mode: request values read from the test's value store and the dump lines
// written back into it, section "General Section".
#pragma once

#include <string>
#include <vector>

class CMP_FACADE;
class CDB_ATOM_NODE;

// The request value of the key; false when the key has none.
bool regtest_get_general_value(const std::string& key, std::string& value);
void regtest_set_general_value(const std::string& key, const std::string& value);

void regtest_list_options(CMP_FACADE* facade);
void regtest_dump_atoms(CMP_FACADE* facade);
void regtest_dump_periph_reg(const std::vector<CDB_ATOM_NODE*>& atoms);
void regtest_dump_tdc_io(const std::vector<CDB_ATOM_NODE*>& atoms);
void regtest_dump_notpush_fitter(const std::vector<CDB_ATOM_NODE*>& atoms);
// Byte order of the atoms' full instance names, a prefix first.
bool regtest_atom_name_less(const CDB_ATOM_NODE* lhs, const CDB_ATOM_NODE* rhs);
