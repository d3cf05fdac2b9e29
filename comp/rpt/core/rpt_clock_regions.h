// Clock regions of the current device's die and the regions atoms lie in. lclk regions are the
// region type 1 (type 6 when the die has no type 1), fclk regions type 2, pclk regions type 8.
#pragma once

#include "devstore_dev.h"
#include "store_cdb_atom.h"

// The number of regions of the type; 0 without die or clock-region data.
int rpt_get_clock_region_count(int type);
// One-based; 0 when no lclk region holds the atom.
int rpt_find_lclk_region_of_atom(const CDB_ATOM_NODE* atom, const DEV_DEVICE* device);
// Zero-based; 0 also when no region holds the atom or point.
int rpt_find_fclk_region_of_atom(const CDB_ATOM_NODE* atom);
int rpt_find_fclk_region_of_location(int x, int y);
int rpt_find_pclk_region_of_atom(const CDB_ATOM_NODE* atom, const DEV_DEVICE* device);
// The fclk region elements (element 338) the die offers.
int rpt_count_fclk_region_elements();
// The element 559 locations whose attribute of kind 1 is the value; without placement data, what the
// device offers of the fallback element.
int rpt_count_element_locations_with_property(int value, DEV_ELEMENT_ENUM fallback);
