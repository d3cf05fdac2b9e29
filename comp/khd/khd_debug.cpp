#include "khd_debug_sys.h"

#include "core_cfg_ini.h"
#include "khd_partition_sys.h"

namespace KHD_DEBUG {

bool minimal_debug_enabled() {
    static const bool enabled = cfg_is_on("khd_debug", false);
    return enabled;
}

bool full_debug_enabled() {
    static const bool enabled = cfg_is_on("khd_debug_high", false);
    return enabled;
}

}  // namespace KHD_DEBUG

std::string khd_debug_file_name(const std::string& first, const std::string& second,
                                const KHD_SNAPSHOT& snapshot, bool is_load, const std::string& extension) {
    return "khd_debug." + first + "." + second + "." + snapshot.to_string() + "-" +
           (is_load ? "load" : "commit") + "." + extension;
}

std::string khd_partition_debug_file_name(const KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot,
                                          bool is_load, const std::string& extension,
                                          const std::string& pattern) {
    const KDB_VLNV& vlnv = partition.get_vlnv();
    std::string second = pattern;
    const size_t at = second.find("%s");
    if (at != std::string::npos)
        second.replace(at, 2, vlnv.name);
    return khd_debug_file_name(vlnv.library, second, snapshot, is_load, extension);
}
