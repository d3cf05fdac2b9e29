#include <algorithm>
#include <utility>
#include <vector>

#include "core_cfg_ini.h"
#include "khd_check_design.h"
#include "khd_check_design_sys.h"
#include "khd_msg.h"

namespace {

// (partition, snapshot) pairs whose invalid preservation was posted; kept for the process.
std::vector<std::pair<std::string, std::string>>& reported_preserve_pairs() {
    static std::vector<std::pair<std::string, std::string>> pairs;
    return pairs;
}

bool is_preservable(KHD_SNAPSHOT snapshot) {
    if (cfg_is_on("khd_only_allow_synth_or_final_snapshot_for_preserve_and_export", true))
        return snapshot == KHD_SNAPSHOT::SYNTHESIZED || snapshot == KHD_SNAPSHOT::FINALIZED;
    return snapshot >= KHD_SNAPSHOT::SYNTHESIZED;
}

}  // namespace

namespace KHD_CHECK_DESIGN {

std::optional<KHD_SNAPSHOT> validate_preserve_snapshot(const std::string& partition,
                                                       const std::string& snapshot, bool as_warning) {
    // A directive without a snapshot part is refused like any other name, not handed to the parser.
    const std::optional<KHD_SNAPSHOT> parsed =
        snapshot.empty() ? std::nullopt : khd_parse_snapshot_name(snapshot);
    khd_debug_printf(2, "... Found PRESERVE assignment of %s at snapshot %s", partition.c_str(),
                     snapshot.c_str());
    if (parsed && is_preservable(*parsed))
        return parsed;
    auto& reported = reported_preserve_pairs();
    std::pair<std::string, std::string> pair(partition, snapshot);
    if (std::find(reported.begin(), reported.end(), pair) == reported.end()) {
        khd_post_error_or_warning(khd_msg_invalid_preserve_snapshot(partition, snapshot), as_warning);
        reported.push_back(std::move(pair));
    }
    return std::nullopt;
}

}  // namespace KHD_CHECK_DESIGN
