// designhub's design rule checks.
#pragma once

#include <optional>
#include <string>

#include "khd_snapshot_sys.h"

namespace KHD_CHECK_DESIGN {

// The snapshot a preservation directive names when it may be preserved at ("synthesized" or "final";
// "synthesized" or later with INI khd_only_allow_synth_or_final_snapshot_for_preserve_and_export
// off). Otherwise empty, after EKHD_INVALID_PRESERVE_SNAPSHOT was posted (as a warning when asked)
// the first time the pair was seen in the process; an empty snapshot text is such a failure too.
std::optional<KHD_SNAPSHOT> validate_preserve_snapshot(const std::string& partition,
                                                       const std::string& snapshot, bool as_warning);

}  // namespace KHD_CHECK_DESIGN
