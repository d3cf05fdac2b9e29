/*
 * Sorts IP library names into display categories by prefix and builds the archive filter that
 * leaves the metadata model out. Both tables are constants; a lookup first tries the exemptions
 * and then walks the categories in order, and the filter is built from a model name whose regex
 * characters are escaped first.
 */
#include "khd_startup_tables.h"

#include <algorithm>
#include <cstring>

namespace {

const std::vector<KHD_IP_CATEGORY> g_khd_ip_categories = {
    {{"mervan_xcvr_native", "mervan_xcvr_atx_pll", "mervan_xcvr_cdr_pll", "mervan_xcvr_fpll"},
     "HSSI Transceiver"},
    {{"mervan_emif_"}, "External Memory interface"},
    {{"mervan_lvds_"}, "LVDS"},
    {{"mervan_sendara_"}, "Sendara"},
    {{"mervan_hbm_"}, "High Bandwidth Memory (HBM2)"},
    {{"mervan_lumetra10_hps"}, "Hard Processor System (HPS)"},
};

// Overlaps the "mervan_emif_" prefix, which is why exemptions are tested before categories.
const std::vector<std::string> g_khd_ip_exemptions = {"mervan_emif_tg_wbl_"};

bool begins_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string regex_escape(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size() * 2);
    for (char c : text) {
        // A null character would match the list's own terminator, so it is excluded.
        if (c != '\0' && std::strchr("\\^$.|?*+()[]{}", c) != nullptr)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

const std::vector<KHD_IP_CATEGORY>& khd_ip_categories() {
    return g_khd_ip_categories;
}

const std::vector<std::string>& khd_ip_exemptions() {
    return g_khd_ip_exemptions;
}

bool khd_ip_category_matches(const KHD_IP_CATEGORY& row, const std::string& library) {
    return std::any_of(row.prefixes.begin(), row.prefixes.end(),
                       [&](const std::string& prefix) { return begins_with(library, prefix); });
}

bool khd_ip_library_is_exempt(const std::string& library) {
    return std::any_of(g_khd_ip_exemptions.begin(), g_khd_ip_exemptions.end(),
                       [&](const std::string& prefix) { return begins_with(library, prefix); });
}

// The first matching row wins; the pointer refers into the constant table, so the caller does not
// own it.
const KHD_IP_CATEGORY* khd_find_ip_category(const std::string& library) {
    if (khd_ip_library_is_exempt(library))
        return nullptr;
    for (const KHD_IP_CATEGORY& row : g_khd_ip_categories)
        if (khd_ip_category_matches(row, library))
            return &row;
    return nullptr;
}

std::string khd_build_restoration_path_filter(const std::string& metadata_model_name) {
    // Escaped so that a model name is matched as written and "." is not a wildcard.
    const std::string name = regex_escape(metadata_model_name);
    // For the name "m", "a/b/c/d/e/f/m.model" is rejected and "a/b/m.model" passes.
    return "(?!"
           "([^/]+/){6}"
           "(" +
           name + "\\.model|" + "\\.temp/" + name +
           "/)"
           ").*";
}
