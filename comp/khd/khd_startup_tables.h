// designhub's fixed start-up tables: the IP categories, the IP libraries exempt from the
// periphery-in-root rule, and the archive filter that keeps the metadata model out of a restore.
#pragma once

#include <string>
#include <vector>

struct KHD_IP_CATEGORY {
    std::vector<std::string> prefixes;  // IP library-name prefixes
    std::string category;
};

// The IP categories, in the order the design checks walk them.
const std::vector<KHD_IP_CATEGORY>& khd_ip_categories();
// Library-name prefixes of IP that may sit outside the root partition.
const std::vector<std::string>& khd_ip_exemptions();

// A library belongs to a prefix when its name begins with it; a row matches when any prefix does.
bool khd_ip_category_matches(const KHD_IP_CATEGORY& row, const std::string& library);
bool khd_ip_library_is_exempt(const std::string& library);
// The first row matching a library that is not exempt; null when none does.
const KHD_IP_CATEGORY* khd_find_ip_category(const std::string& library);

// The regular expression matching every archive path except, six components down, the metadata
// model's file ("<name>.model...") and its work directory (".temp/<name>/..."). The model name and
// the dots are literal.
std::string khd_build_restoration_path_filter(const std::string& metadata_model_name);
