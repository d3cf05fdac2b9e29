// The location columns of the pin tables: one per coordinate of the pins' location element, and a
// debug column that spells the location out.
#include <cstdio>

#include "core/rpt_collector.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "pins/rpt_pin_texts.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_rdb.h"

namespace {

// Gives the pin tables one column per coordinate of a pin's location, plus an optional debug
// column. The work has two steps: rpt_add_location_titles settles the columns from the placed pins
// and returns their number, then rpt_add_location_cells takes that number for each row and fills
// up to it, which keeps rows and titles aligned. Both get the coordinates from the pin's location
// element through the lookup here, where null means the element is unknown.
const std::vector<DEV_LOCATION_ENUM>* location_enums_of(const DEV_BASIC_INFO* basic_info,
                                                        const CDB_ATOM_NODE* atom) {
    const DEV_ELEMENT_DESC* desc =
        basic_info->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(atom->get_location_element()));
    return desc != nullptr ? &desc->get_location_enums() : nullptr;
}

// Falls back to a text with the enum's number, such as "DEV_LOCATION_ENUM(7)", when the device has
// no description or no string 2 for it.
std::string location_title(const DEV_BASIC_INFO* basic_info, DEV_LOCATION_ENUM loc_enum) {
    const DEV_LOCATION_DESC* desc = basic_info->get_location_by_enum(loc_enum);
    if (desc != nullptr && desc->is_valid_string_enum(2))
        return desc->get_string_data(2);
    char text[64];
    std::snprintf(text, sizeof text, "DEV_LOCATION_ENUM(%d)", static_cast<int>(loc_enum));
    return text;
}

}  // namespace

// Returns the number of titles added, debug column included; this is the count to hand to
// rpt_add_location_cells. The first placed, reportable pin with coordinates sets the columns, and
// later pins are only checked against them.
int rpt_add_location_titles(const CDB_ATOM_NETLIST* atom_netlist, std::vector<std::string>& titles,
                            const CUT_ATOM_IO* io) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // Returning 0 also makes rpt_add_location_cells leave before its own assertions on the device.
    if (device == nullptr || device->get_die_info() == nullptr || device->get_basic_info() == nullptr)
        return 0;
    RPT_ASSERT(atom_netlist != NULL);
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    int col_created = 0;
    bool decided = false;
    for (auto it = atom_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != atom_netlist->end_node_list();
         ++it) {
        const CDB_ATOM_NODE* atom = *it;
        RPT_ASSERT(atom != NULL);
        // Unplaced pins have no location to derive columns from, so a netlist without placed pins
        // gets none.
        if (atom->get_location_index() == CDB_ATOM_UNPLACED || !rpt_is_reportable_pin(atom, io))
            continue;
        // Static, so the reference below stays valid when the lookup finds nothing; an unknown
        // element then acts like one without coordinates.
        static const std::vector<DEV_LOCATION_ENUM> k_none;
        const std::vector<DEV_LOCATION_ENUM>* found = location_enums_of(basic_info, atom);
        const std::vector<DEV_LOCATION_ENUM>& loc_enums = found != nullptr ? *found : k_none;
        if (!decided) {
            for (DEV_LOCATION_ENUM loc_enum : loc_enums) {
                RPT_ASSERT(loc_enum != DEV_LOCATION_INVALID);
                titles.push_back(location_title(basic_info, loc_enum));
                ++col_created;
            }
            // A pin without coordinates leaves the choice open, so the next one can still set the
            // columns.
            decided = col_created > 0;
        } else if (static_cast<int>(loc_enums.size()) > col_created) {
            // The titles are already fixed, so a pin with 4 coordinates after 3 columns were made
            // cannot be shown and ends in an internal error. Fewer coordinates are fine, as the
            // row is padded later.
            const CDB_ATOM_OTERM* oterm = atom->get_output_term(0);
            RPT_ASSERT(oterm != NULL);
            const HDB_INSTANCE_NAME* name = oterm->get_instance_name();
            rpt_debug_printf(2, "Created: (%d) columns, Found atom(%s) with requiring (%d) columns",
                             col_created,
                             name != nullptr ? name->get_short_hpath(HDB_HPATH_FORMAT_0).c_str() : "",
                             static_cast<int>(loc_enums.size()));
            RPT_INTERNAL_ERROR("loc_enums.size() <= col_created");
        }
    }
    // The debug column appears only beside real coordinate columns, and is counted so that rows
    // reserve a cell for it.
    if (col_created > 0 && rpt_pin_table_display_debug_location()) {
        titles.push_back(RDB_DEBUG_PIN_LOCATION);
        ++col_created;
    }
    return col_created;
}

int rpt_add_location_cells(const CDB_ATOM_NODE* atom, std::vector<std::string>& row, int count) {
    if (count == 0)
        return 0;
    RPT_ASSERT(atom != NULL);
    if (atom->get_location_index() == CDB_ATOM_UNPLACED) {
        // Fills the whole width, debug cell included, to keep an unplaced pin's row as long as the
        // others.
        row.insert(row.end(), static_cast<size_t>(count), RDB_NONE);
        return count;
    }
    const DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
    RPT_ASSERT(dev_device != NULL);
    const DEV_DIE_INFO* die_info = dev_device->get_die_info();
    RPT_ASSERT(die_info != NULL);
    const DEV_BASIC_INFO* basic_info = dev_device->get_basic_info();
    RPT_ASSERT(basic_info != NULL);
    const bool debug = rpt_pin_table_display_debug_location();
    const std::string text = die_info->location_index_to_string(atom->get_location_index());
    DEV_LOCATION location;
    die_info->string_to_location(text, location, true);
    static const std::vector<DEV_LOCATION_ENUM> k_none;
    const std::vector<DEV_LOCATION_ENUM>* found = location_enums_of(basic_info, atom);
    const std::vector<DEV_LOCATION_ENUM>& loc_enums = found != nullptr ? *found : k_none;
    int col_added = 0;
    for (DEV_LOCATION_ENUM loc_enum : loc_enums) {
        RPT_ASSERT(loc_enum != DEV_LOCATION_INVALID);
        // A coordinate the location lacks still takes its cell; skipping it would shift the
        // following ones under wrong titles.
        row.push_back(location.location_exists(loc_enum) ? std::to_string(location[loc_enum]) : RDB_NONE);
        ++col_added;
    }
    // The last column is kept for the debug cell. With a count of 4 and debug on, 3 cells are
    // plain, so a pin with 2 coordinates gets one RDB_NONE before the debug text.
    const int plain = debug ? count - 1 : count;
    for (; col_added < plain; ++col_added)
        row.push_back(RDB_NONE);
    // The display setting is read again here, so it has to be the same as when the titles were
    // made, or the row width would differ.
    if (debug) {
        std::string cell = RDB_NONE;
        if (!loc_enums.empty()) {
            // A separate location is parsed with the last argument false, leaving the one behind
            // the plain cells untouched.
            DEV_LOCATION debug_location;
            die_info->string_to_location(text, debug_location, false);
            cell = "GID(" + std::to_string(atom->get_location_index()) + ") = ";
            for (size_t i = 0; i < loc_enums.size(); ++i) {
                if (i > 0)
                    cell += "_";
                // Each coordinate adds its debug name and then its value, joined by underscores;
                // one missing from the location shows its name alone.
                cell += dstr_get_debug_string(loc_enums[i]);
                if (debug_location.location_exists(loc_enums[i]))
                    cell += std::to_string(debug_location[loc_enums[i]]);
            }
        }
        row.push_back(cell);
        ++col_added;
    }
    return col_added;
}
