// The device catalogue shared by the device libraries' sources (not installed).
#pragma once

#include <array>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "devstore_dev.h"
#include "devstore_dygr.h"

class UDM_DB;

// A data file error: the file and the entry it concerns.
class DEV_DATA_ERROR : public std::runtime_error {
  public:
    explicit DEV_DATA_ERROR(const std::string& text) : std::runtime_error(text) {}
};

struct DEV_CATALOGUE {
    std::vector<DEV_FAMILY_INFO> families;   // ascending
    std::vector<DEV_DEVICE_INFO> devices;    // ascending
    std::vector<DEV_PART_INFO> parts;        // ascending
    std::vector<DEV_ELEMENT_DESC> elements;  // file order
    std::map<int, size_t> element_index;     // number -> position in elements
    std::vector<DEV_LOCATION_DESC> locations;
    int max_element = 0;
    // Descriptions of the elements a device lists with a count: integer datum 1 is that count.
    std::map<std::pair<int, int>, DEV_ELEMENT_DESC> device_elements;  // (device, element)

    // Reads every catalogue file of the folder; throws DEV_DATA_ERROR.
    explicit DEV_CATALOGUE(const std::string& directory);
    // No families, devices, parts or elements.
    DEV_CATALOGUE() = default;

    const DEV_FAMILY_INFO* find_family(int family) const;
    const DEV_DEVICE_INFO* find_device(int device) const;
    const DEV_PART_INFO* find_part(int part) const;
    const DEV_ELEMENT_DESC* find_element(int element) const;
    const DEV_ELEMENT_DESC* find_device_element(int device, int element) const;
    const DEV_LOCATION_DESC* find_location(int location) const;

    // The device entry's "pads" and "pins"; throws DEV_DATA_ERROR.
    static void read_pads(const nlohmann::json& entry, DEV_DEVICE_INFO& info, const std::string& file,
                          size_t index);
    // The device entry's "power_supplies" and "default_voltage"; throws DEV_DATA_ERROR.
    static void read_power_supplies(const nlohmann::json& entry, DEV_DEVICE_INFO& info,
                                    const std::string& file, size_t index);
    // One "io_standards" list of a device entry or a pad.
    static std::vector<DEV_IO_STANDARD_DESC> read_io_standards(const nlohmann::json& owner,
                                                               const std::string& file, size_t index);
};

// The process-wide catalogue, read on first use; a folder whose catalogue cannot be read gives an empty
// one, and dev_data_error says why.
const DEV_CATALOGUE& dev_catalogue();

// Reads a JSON file of the data folder; throws DEV_DATA_ERROR naming the file.
nlohmann::json dev_read_json_file(const std::string& path);

// "file: entry N (what): reason"
[[noreturn]] void dev_entry_error(const std::string& file, size_t entry, const std::string& what,
                                  const std::string& reason);

// The lowest-level accessors of a JSON entry, turning type errors into DEV_DATA_ERROR.
template <class T>
T dev_json_get(const nlohmann::json& entry, const char* key, const std::string& file, size_t index) {
    auto it = entry.find(key);
    if (it == entry.end())
        dev_entry_error(file, index, "", std::string("missing \"") + key + "\"");
    try {
        return it->get<T>();
    } catch (const nlohmann::json::exception&) {
        dev_entry_error(file, index, "", std::string("\"") + key + "\" has the wrong type");
    }
}

template <class T>
T dev_json_get_or(const nlohmann::json& entry, const char* key, T fallback, const std::string& file,
                  size_t index) {
    if (!entry.contains(key))
        return fallback;
    return dev_json_get<T>(entry, key, file, index);
}

// A data file read section by section: "file: section entry N (what): reason" errors and typed reads.
struct DEV_SECTION_READER {
    std::string file;

    [[noreturn]] void fail(const std::string& section, size_t entry, const std::string& what,
                           const std::string& reason) const {
        std::string text = file + ": " + section + " entry " + std::to_string(entry);
        if (!what.empty())
            text += " (" + what + ")";
        throw DEV_DATA_ERROR(text + ": " + reason);
    }
    [[noreturn]] void fail(const std::string& section, size_t entry, const std::string& reason) const {
        fail(section, entry, "", reason);
    }

    template <class T>
    T get(const nlohmann::json& e, const char* key, const std::string& section, size_t i) const {
        auto it = e.find(key);
        if (it == e.end())
            fail(section, i, std::string("missing \"") + key + "\"");
        try {
            return it->get<T>();
        } catch (const nlohmann::json::exception&) {
            fail(section, i, std::string("\"") + key + "\" has the wrong type");
        }
    }

    template <class T>
    T get_or(const nlohmann::json& e, const char* key, T fallback, const std::string& section,
             size_t i) const {
        return e.contains(key) ? get<T>(e, key, section, i) : fallback;
    }

    // The document's array under key (a missing key: empty).
    const nlohmann::json& list(const nlohmann::json& doc, const char* key) const {
        static const nlohmann::json empty = nlohmann::json::array();
        if (!doc.contains(key))
            return empty;
        if (!doc[key].is_array())
            throw DEV_DATA_ERROR(file + ": \"" + key + "\" must be an array");
        return doc[key];
    }
};

// Reads the die file "die_<name>.json" of the folder against the catalogue's element table; throws
// DEV_DATA_ERROR.
void dygr_check_die_file(const std::string& directory, const std::string& die,
                         const DEV_CATALOGUE& catalogue);

// ---- the device model file (unidev.cpp) ----

// Reads the die file "die_<name>.json" of the folder into the die (its placement and routing data,
// not marked loaded); throws DEV_DATA_ERROR.
void dygr_read_die_file(const std::string& directory, const std::string& die, const DEV_CATALOGUE& catalogue,
                        DYGR_DIE_INFO& into);
// The die's placement and routing data as read, loaded or not; null before any was read.
const DYGR_PLACE_INFO* dygr_read_place_data(const DYGR_DIE_INFO& die);
const DYGR_ROUTE_INFO* dygr_read_route_data(const DYGR_DIE_INFO& die);

// A configuration-bit block of a device's chips: attributes (name, category bit, width) and child blocks.
struct UDM_CHIP_BLOCK_DATA {
    std::string name;
    struct ATTRIBUTE {
        std::string name;
        unsigned category;
        int bits;
    };
    std::vector<ATTRIBUTE> attributes;
    std::vector<UDM_CHIP_BLOCK_DATA> children;
};

// What a device model file gives: the device model, and the configuration-bit blocks and instance
// parameters every chip of the device starts with.
struct UDM_DEVICE_MODEL_DATA {
    std::shared_ptr<UDM_DB> db;
    std::vector<UDM_CHIP_BLOCK_DATA> blocks;
    // (instance uid, parameter, value), in file order.
    std::vector<std::array<std::string, 3>> parameters;
};

// The device model file of a device in a folder: "udm_<device name>.json".
std::string udm_model_file_path(const std::string& directory, const std::string& device_name);
// Reads the device's model file of the folder against the die (sites and routing elements by
// location); no file: an empty result (null database). Throws DEV_DATA_ERROR naming the file and the
// entry.
UDM_DEVICE_MODEL_DATA udm_read_device_model(const std::string& directory, const DEV_DEVICE_INFO& device,
                                            const DYGR_DIE_INFO& die);
// The same against the device's die file in the folder.
UDM_DEVICE_MODEL_DATA udm_read_device_model(const std::string& directory, const DEV_DEVICE_INFO& device,
                                            const DEV_CATALOGUE& catalogue);
// Gives the device the model of its data file (none without one); a malformed file is an internal
// error naming the file and the entry.
void udm_set_device_model(DEV_DEVICE& device);
