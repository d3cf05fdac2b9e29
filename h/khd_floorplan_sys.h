// Fixed floorplans of particular devices, and the rule for shared vepi clock elements owned by
// reconfigurable regions.
#pragma once

class KHD_DESIGN;

namespace KHD_UTILS {

// Gives the compile's design (the design of the empty name) the fixed floorplan of its device when
// the device has one and the user has set none: a floorplan-region assignment on the root "|", with a
// warning. INI khd_skip_pgd_floorplan turns it off.
void apply_pgd_floorplan();

// Whether the routing element may be used by the design: a shared vepi clock element owned by a
// reconfigurable region only until the top partition has been routed.
bool allowed_to_use_vepi_gid(KHD_DESIGN& design, unsigned gid);

}  // namespace KHD_UTILS
