// The delay chains of the current device (by configuration attribute or by delay-chain type), their
// column titles and setting texts.
#pragma once

#include <string>
#include <vector>

#include "devstore_dev.h"
#include "store_cdb_atom.h"

// The delay-chain types of the current device in column order (8 is the pad-to-core chain).
void rpt_get_delay_chain_types(std::vector<int>& types);
// Whether the current device describes its delay chains by attribute (basic-info bool 51).
bool rpt_device_has_delay_chain_attributes();
std::string rpt_get_delay_chain_title_t_series(unsigned attribute);
std::string rpt_get_delay_chain_title_ce_series(int type);
// "OFF", "ON", "SMALL", "MEDIUM", "Default"; "Illegal" for any other setting.
std::string rpt_get_delay_chain_setting_text(int setting);
// The attribute of pad-to-core chain 0 or 1; the alternative numbering by basic-info bool 158's
// validity; -1 for another index.
int rpt_get_pad_to_core_delay_chain_attribute(int index, bool alternative);
// The title cells of a device without new device data.
void rpt_add_old_ddb_delay_chain_titles(std::vector<std::string>& titles, DEV_FAMILY_ENUM user_family);
// The name and pin-type cells and, for user families 42 and 44, the pad-to-input-register setting.
void rpt_add_old_ddb_delay_chain_row(const CDB_ATOM_NODE* atom, std::vector<std::string>& row,
                                     DEV_FAMILY_ENUM user_family);
// The atom's unsigned attribute of the number, read for the user family; 0 when it has none.
int rpt_get_delay_chain_attribute_value(const CDB_ATOM_NODE* atom, int attribute,
                                        DEV_FAMILY_ENUM user_family);
