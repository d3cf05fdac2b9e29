// designhub's fixed start-up tables: the IP categories, the IP libraries exempt from the
// periphery-in-root rule, and the archive filter that keeps the metadata model out of a restore.
#pragma once

#include <string>
#include <vector>

namespace KHD_CHECK_DESIGN {

struct IP_CATEGORY {
    std::vector<std::string> library_prefixes;
    std::string name;  // display name, inserted into the messages
};

// The IP categories, in the order the design checks walk them.
extern const std::vector<IP_CATEGORY> ip_categories;
// Library-name prefixes of IP that is never counted as periphery IP.
extern const std::vector<std::string> exempt_ip_libraries;

}  // namespace KHD_CHECK_DESIGN

// A library belongs to a prefix when its name begins with it; a row matches when any prefix does.
bool khd_ip_category_matches(const KHD_CHECK_DESIGN::IP_CATEGORY& row, const std::string& library);
bool khd_ip_library_is_exempt(const std::string& library);
// The first row matching a library that is not exempt; null when none does.
const KHD_CHECK_DESIGN::IP_CATEGORY* khd_find_ip_category(const std::string& library);

// The regular expression matching every archive path except, six components down, the metadata
// model's stored file ("<name>.<stored_extension>...") and its work directory (".temp/<name>/...").
// The model name, the extension and the dots are literal.
std::string khd_build_restoration_path_filter(const std::string& metadata_model_name,
                                              const std::string& stored_extension);
