#include "devstore_dev.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core_msg.h"

namespace {

struct CATALOGUE {
    std::vector<DEV_FAMILY_INFO> families;

    CATALOGUE() {
        std::string file = dev_data_directory() + "/families.json";
        std::ifstream in(file);
        if (!in)
            fail(file, "cannot be read");
        nlohmann::json doc;
        try {
            doc = nlohmann::json::parse(in);
        } catch (const nlohmann::json::exception& e) {
            fail(file, e.what());
        }
        if (!doc.is_array())
            fail(file, "expected an array of families");
        for (size_t i = 0; i < doc.size(); ++i) {
            const auto& entry = doc[i];
            try {
                families.push_back({static_cast<DEV_FAMILY_ENUM>(entry.at("id").get<int>()),
                                    entry.at("name").get<std::string>(),
                                    entry.at("traits").get<std::vector<int>>()});
                std::sort(families.back().traits.begin(), families.back().traits.end());
            } catch (const nlohmann::json::exception& e) {
                fail(file, "entry " + std::to_string(i) + ": " + e.what());
            }
        }
        std::sort(families.begin(), families.end(), [](auto& a, auto& b) { return a.family < b.family; });
    }

    [[noreturn]] static void fail(const std::string& file, const std::string& what) {
        MSG_INTERNAL_ERROR::report_varg("DEV", __FILE__, __LINE__, "Device data file %s: %s", file.c_str(),
                                        what.c_str());
    }

    const DEV_FAMILY_INFO* find(DEV_FAMILY_ENUM family) const {
        auto it = std::lower_bound(families.begin(), families.end(), family,
                                   [](const DEV_FAMILY_INFO& f, DEV_FAMILY_ENUM v) { return f.family < v; });
        return it != families.end() && it->family == family ? &*it : nullptr;
    }
};

const CATALOGUE& catalogue() {
    static const CATALOGUE c;
    return c;
}

}  // namespace

std::string dev_data_directory() {
    if (const char* dir = std::getenv("KORVANE_DEVICE_DATA"); dir != nullptr && *dir != '\0')
        return dir;
    return KV_DEVICE_DATA_DIR;
}

bool DEV_FAMILY_MANAGER::test_trait_of(DEV_FAMILY_ENUM family, DEV_FAMILY_TRAIT_ENUM trait) const {
    const DEV_FAMILY_INFO* info = catalogue().find(family);
    return info != nullptr &&
           std::binary_search(info->traits.begin(), info->traits.end(), static_cast<int>(trait));
}

bool DEV_FAMILY_MANAGER::is_valid(DEV_FAMILY_ENUM family) const {
    return catalogue().find(family) != nullptr;
}

const std::vector<DEV_FAMILY_INFO>& DEV_FAMILY_MANAGER::families() const {
    return catalogue().families;
}
