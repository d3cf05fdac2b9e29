// The package pins' board trace delays of the LVDS package-skew tables: per pad from the package's
// parasitic data ("TRACE_D"), else per pin from its integer datum; their maximum, and whether they differ.
#include <algorithm>
#include <string>
#include <vector>

#include "core/rpt_collector.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_cdb_atom.h"
#include "tables/rpt_signal_lvds_tables.h"

namespace {

// Finds the trace delay of a single pin and reduces the delays over all pins of a package. The
// parasitic data of the pin's pads is used when the package has such data and the caller asks for
// new delays; otherwise the pin's own integer datum is. CDB_ILLEGAL_TSM_DELAY marks a pin without
// a delay, and both the maximum and the difference check skip it. The migration part count at the
// end is independent of the delays.
constexpr int k_pad_name = 0;
constexpr int k_pad_pin_id = 1;
constexpr int k_pin_trace_delay = 9;

const DEV_PKG_INFO* current_package() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    return device != nullptr ? device->get_pkg_info() : nullptr;
}

}  // namespace

int rpt_get_pad_trace_delay_from_new_db(const DEV_PAD* pad, const DEV_PKG_INFO* pkg_info) {
    RPT_ASSERT_TEXT(pad != NULL, "pad!=NULL");
    const int pin_id = pad->get_int_data(k_pad_pin_id);
    const std::string pad_name = pad->get_string_data(k_pad_name);
    double value = 0.0;
    const bool found = pkg_info->get_parasitic_value("TRACE_D", value, pad_name, "", "");
    // The cast drops the fraction, so 12.9 becomes 12. The value is returned whether or not the
    // lookup succeeded; only the debug message tells the two cases apart.
    const int delay = static_cast<int>(value);
    if (found)
        rpt_debug_printf(2, "Used Trace delay value of %dps (for Pad: %s with id: %u) from new DB.", delay,
                         pad_name.c_str(), static_cast<unsigned>(pin_id));
    else
        rpt_debug_printf(
            2,
            "Trace delay (for Pad: %s with id: %u) could not be successfuly obtained from new DB. "
            "Set to default value of %dps.\n",
            pad_name.c_str(), static_cast<unsigned>(pin_id), delay);
    return delay;
}

// A null pkg_info means the current device's package. The pin id must not be the illegal one.
int rpt_get_pin_trace_delay(int pin_id, const DEV_PKG_INFO* pkg_info, bool new_pin_delays) {
    RPT_ASSERT(pin_id != DEV_ILLEGAL_PIN_ID);
    if (pkg_info == nullptr)
        pkg_info = current_package();
    RPT_ASSERT(pkg_info);
    if (pkg_info->get_parasitic() == nullptr || !new_pin_delays) {
        rpt_debug_printf(2, "Using old way of extracting pin delays.");
        return pkg_info->is_valid_pin_int_enum(pin_id, k_pin_trace_delay)
                   ? pkg_info->get_pin_int_data(pin_id, k_pin_trace_delay)
                   : CDB_ILLEGAL_TSM_DELAY;
    }
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_PAD_INFO* pad_info = device != nullptr ? device->get_pad_info() : nullptr;
    RPT_ASSERT(pad_info);
    // The illegal marker stays if the pin has no usable pad. With several usable pads the last one
    // decides: delays of 10, 14 and 12 give 12, and an unusable pad leaves the value as it was.
    int delay = CDB_ILLEGAL_TSM_DELAY;
    int usable_pads = 0;
    for (int pad_id : pkg_info->get_list_of_pad_ids(pin_id)) {
        const DEV_PAD* pad = pad_info->get_pad(pad_id);
        if (pad != nullptr && pad->is_valid_string_enum(k_pad_name)) {
            ++usable_pads;
            delay = rpt_get_pad_trace_delay_from_new_db(pad, pkg_info);
        } else {
            rpt_debug_printf(
                2,
                "Trace delay for pad to the corresponding pin with the id=%d could not be found. Set "
                "to default value of %dps.",
                pin_id, delay);
        }
    }
    if (usable_pads > 1)
        rpt_debug_printf(2, "%d valid pads for pin id: %u", usable_pads, static_cast<unsigned>(pin_id));
    return delay;
}

int rpt_get_max_pin_trace_delay(const DEV_PKG_INFO* pkg_info, bool new_pin_delays) {
    RPT_ASSERT(pkg_info);
    int max_delay = 0;  // 0 counts as not yet set
    for (int pin_id = 0; pin_id < pkg_info->get_number_of_pins(); ++pin_id) {
        const int delay = rpt_get_pin_trace_delay(pin_id, pkg_info, new_pin_delays);
        if (delay == CDB_ILLEGAL_TSM_DELAY)
            continue;
        // Taking the first delay as it is lets negative values through: -5 then -3 gives -3, where
        // a plain maximum from 0 would give 0. Without any legal delay the result is 0.
        max_delay = max_delay == 0 ? delay : std::max(max_delay, delay);
    }
    return max_delay;
}

bool RPT_COLLECTOR::has_distinct_pin_trace_delays() const {
    const DEV_PKG_INFO* pkg_info = current_package();
    RPT_ASSERT(pkg_info);
    // A separate flag is needed because 0 is a legal first delay: 0, illegal, 5 returns true.
    // Fewer than two legal delays return false.
    bool have_first = false;
    int first = 0;
    for (int pin_id = 0; pin_id < pkg_info->get_number_of_pins(); ++pin_id) {
        const int delay = rpt_get_pin_trace_delay(pin_id, pkg_info, m_new_pin_delays);
        if (delay == CDB_ILLEGAL_TSM_DELAY)
            continue;
        if (!have_first) {
            first = delay;
            have_first = true;
        } else if (delay != first) {
            return true;
        }
    }
    return false;
}

// Needs a current device. A result of 0 means no migration information or an empty chain.
int rpt_get_migration_part_count() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RPT_ASSERT(device != 0);
    // The device library gives a part without migration parts no migration information.
    const DEV_MIGRATION_INFO* mig_info = device->get_migration_info();
    return mig_info != nullptr ? static_cast<int>(mig_info->get_part_enum_list_in_migration_chain().size())
                               : 0;
}
