// Device library: families with their traits (and, as the catalogue grows, parts and devices).
//
// Stand-in model: a data-driven catalogue read once per process from "families.json" in the device
// data folder (KORVANE_DEVICE_DATA in the environment, else the folder built in). Each family entry
// has a number, a name and a list of trait numbers. Managers are cheap values over that catalogue.
#pragma once

#include <string>
#include <vector>

enum DEV_FAMILY_ENUM : int { DEV_FAMILY_INVALID = -1 };

enum DEV_FAMILY_TRAIT_ENUM : int {
    DEV_FAMILY_TRAIT_SUPPORTS_KHD = 212,
    DEV_FAMILY_TRAIT_HAS_BRISKO_STYLE_CLOCKING = 220,
};

struct DEV_FAMILY_INFO {
    DEV_FAMILY_ENUM family;
    std::string name;
    std::vector<int> traits;
};

class DEV_FAMILY_MANAGER {
  public:
    bool test_trait_of(DEV_FAMILY_ENUM family, DEV_FAMILY_TRAIT_ENUM trait) const;
    bool is_valid(DEV_FAMILY_ENUM family) const;
    // Every family of the catalogue, in ascending number.
    const std::vector<DEV_FAMILY_INFO>& families() const;
};

// The folder the catalogue is read from.
std::string dev_data_directory();
