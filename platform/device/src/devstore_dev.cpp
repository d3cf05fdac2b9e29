/*
 * Loads the device catalogue from JSON files in a data directory and answers lookups on it.
 * Families, elements, devices and parts are read in that order, because parts are checked against
 * families and devices. The catalogue is built once, on first use, and shared by the whole
 * process; if loading fails, an empty one takes its place and dev_data_error() gives the reason.
 * The manager classes look records up by number and return a neutral value for unknown ones.
 * DEV_DEVICE and its helper objects keep pointers into the catalogue, so those records must stay
 * where they are.
 */
#include "devstore_dev.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "core_fio.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_catalogue.h"
#include "devstore_dygr.h"

namespace {

// Reads the optional "traits" list in ascending order. The trait tests of the managers use
// std::binary_search, which gives wrong answers on an unsorted list, so every record with traits
// has to be filled through here.
std::vector<int> sorted_traits(const nlohmann::json& entry, const std::string& file, size_t index) {
    std::vector<int> traits = dev_json_get_or<std::vector<int>>(entry, "traits", {}, file, index);
    std::sort(traits.begin(), traits.end());
    return traits;
}

// Refuses any top-level value other than an array, so the callers can index the document by entry
// number without checking its shape again.
nlohmann::json read_array(const std::string& directory, const char* name) {
    std::string file = directory + "/" + name;
    nlohmann::json doc = dev_read_json_file(file);
    if (!doc.is_array())
        throw DEV_DATA_ERROR(file + ": expected an array of entries");
    return doc;
}

// Puts the items in ascending key order, the order find_sorted depends on, and rejects duplicates.
// After sorting, equal keys are neighbours, so one pass over adjacent pairs is enough: 3, 1, 3
// becomes 1, 3, 3 and the last pair throws. Lists of zero or one item pass.
template <class T, class KEY>
void sort_and_check_unique(std::vector<T>& items, KEY key, const std::string& file) {
    std::sort(items.begin(), items.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
    for (size_t i = 1; i < items.size(); ++i)
        if (key(items[i - 1]) == key(items[i]))
            throw DEV_DATA_ERROR(file + ": number " + std::to_string(key(items[i])) + " is used twice");
}

// Binary search by number; the list must already have gone through sort_and_check_unique with the
// same key. The returned pointer refers to the vector's own element, so it is valid only while the
// vector is not changed.
template <class T, class KEY>
const T* find_sorted(const std::vector<T>& items, int number, KEY key) {
    auto it = std::lower_bound(items.begin(), items.end(), number,
                               [&](const T& item, int v) { return key(item) < v; });
    // lower_bound yields the first item that is not less than the number, which need not be equal
    // to it. With keys 10, 20, 30 a search for 15 stops at 20, and the comparison turns that into
    // nullptr.
    return it != items.end() && key(*it) == number ? &*it : nullptr;
}

}  // namespace

// Reads and parses one whole file. An unreadable file and malformed JSON both end in
// DEV_DATA_ERROR with the path at the front of the message.
nlohmann::json dev_read_json_file(const std::string& path) {
    std::string text;
    if (!fio_read_file(path, text))
        throw DEV_DATA_ERROR(path + ": cannot be read");
    // Parser exceptions are translated because dev_catalogue() and dev_check_data_directory()
    // catch DEV_DATA_ERROR and nothing else; an exception of the JSON library would pass straight
    // through them.
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw DEV_DATA_ERROR(path + ": not valid JSON: " + e.what());
    }
}

// Does not return: it always throws. Callers depend on this to stop before a bad record is stored.
// The entry number is the zero-based position in the file's array, and an empty "what" drops the
// part in brackets.
void dev_entry_error(const std::string& file, size_t entry, const std::string& what,
                     const std::string& reason) {
    std::string text = file + ": entry " + std::to_string(entry);
    if (!what.empty())
        text += " (" + what + ")";
    throw DEV_DATA_ERROR(text + ": " + reason);
}

// The "asm" object of a device entry.
static void read_asm_data(const nlohmann::json& entry, DEV_ASM_DATA& data, const std::string& file,
                          size_t index) {
    // Without an "asm" object the present flag is not set, and DEV_ASM_INFO::load_data_from_pdb
    // later reports that there is nothing to load.
    if (!entry.contains("asm"))
        return;
    const nlohmann::json& a = entry["asm"];
    data.present = true;
    data.rba_version = dev_json_get_or<std::string>(a, "rba", "", file, index);
    data.bvp_version = dev_json_get_or<std::string>(a, "bvp", "", file, index);
    data.cram_rows = dev_json_get_or<int>(a, "cram_rows", 0, file, index);
    data.cff_bits = dev_json_get_or<int>(a, "cff_bits", 0, file, index);
    data.unvm_bits = dev_json_get_or<int>(a, "unvm_bits", 0, file, index);
    data.option_reg_bits = dev_json_get_or<int>(a, "option_reg_bits", 0, file, index);
    // A block must give its type, while version and icd fall back to empty text. The braces fill
    // the struct by position, so their order has to follow the order of its fields.
    for (const nlohmann::json& b : dev_json_get_or<std::vector<nlohmann::json>>(a, "blocks", {}, file, index))
        data.blocks.push_back({dev_json_get<int>(b, "type", file, index),
                               dev_json_get_or<std::string>(b, "version", "", file, index),
                               dev_json_get_or<std::string>(b, "icd", "", file, index)});
    // Also filled by position. Only the type is required; size and bits default to 1 and the
    // remaining numbers to 0, so a group that gives just a type describes one item of one bit.
    for (const nlohmann::json& g : dev_json_get_or<std::vector<nlohmann::json>>(a, "groups", {}, file, index))
        data.groups.push_back(
            {dev_json_get<int>(g, "type", file, index), dev_json_get_or<int>(g, "index", 0, file, index),
             dev_json_get_or<int>(g, "block", 0, file, index),
             dev_json_get_or<int>(g, "size", 1, file, index), dev_json_get_or<int>(g, "bits", 1, file, index),
             dev_json_get_or<int32_t>(g, "base", 0, file, index),
             dev_json_get_or<int>(g, "bcm", 0, file, index)});
}

// Serves two owners: a single pad, and the device entry as a whole, whose list becomes the default
// descriptions in DEV_PAD_INFO. A missing "io_standards" gives an empty list.
std::vector<DEV_IO_STANDARD_DESC> DEV_CATALOGUE::read_io_standards(const nlohmann::json& owner,
                                                                   const std::string& file, size_t index) {
    std::vector<DEV_IO_STANDARD_DESC> descs;
    for (const nlohmann::json& d :
         dev_json_get_or<std::vector<nlohmann::json>>(owner, "io_standards", {}, file, index)) {
        DEV_IO_STANDARD_DESC desc;
        desc.m_standard = static_cast<DEV_IO_STANDARD_ENUM>(dev_json_get<int>(d, "standard", file, index));
        // JSON object keys are always text, so numeric keys are stored as decimal strings and
        // converted with atoi, here and in the other keyed maps of this loader: "12" becomes key
        // 12.
        for (const auto& [key, value] :
             dev_json_get_or<std::map<std::string, int>>(d, "ints", {}, file, index))
            desc.m_ints[std::atoi(key.c_str())] = value;
        // This list holds only the keys that are set, so a key left out is simply absent from the
        // map instead of being stored as false.
        for (int key : dev_json_get_or<std::vector<int>>(d, "ints_2d", {}, file, index))
            desc.m_ints_2d[key] = true;
        for (const auto& [key, value] :
             dev_json_get_or<std::map<std::string, std::vector<double>>>(d, "currents", {}, file, index)) {
            // The length is checked before value[0] and value[1] are read. The order matters: the
            // first number is returned by get_real_vcc_current and the second by
            // get_real_gnd_current, under the same strength key.
            if (value.size() != 2)
                throw DEV_DATA_ERROR(file + ": entry " + std::to_string(index) +
                                     ": currents take a VCC and a GND value");
            desc.m_currents[std::atoi(key.c_str())] = {value[0], value[1]};
        }
        descs.push_back(std::move(desc));
    }
    return descs;
}

// Fills the pad and package records of one device. Pads come first, then pins, and only then the
// pin-to-pad lists, which need both. Package values, nets, parasitics, I/O standards and rules
// follow and do not depend on one another.
void DEV_CATALOGUE::read_pads(const nlohmann::json& entry, DEV_DEVICE_INFO& info, const std::string& file,
                              size_t index) {
    const auto pads = dev_json_get_or<std::vector<nlohmann::json>>(entry, "pads", {}, file, index);
    for (const nlohmann::json& p : pads) {
        DEV_PAD pad;
        pad.m_gid = dev_json_get<unsigned>(p, "gid", file, index);
        for (const auto& [key, value] :
             dev_json_get_or<std::map<std::string, bool>>(p, "bools", {}, file, index))
            pad.m_bools[std::atoi(key.c_str())] = value;
        for (const auto& [key, value] :
             dev_json_get_or<std::map<std::string, int>>(p, "ints", {}, file, index))
            pad.m_ints[std::atoi(key.c_str())] = value;
        for (const auto& [key, value] :
             dev_json_get_or<std::map<std::string, std::string>>(p, "strings", {}, file, index))
            pad.m_strings[std::atoi(key.c_str())] = value;
        pad.m_io_standards = read_io_standards(p, file, index);
        // A pad's id is its position in m_pads, because get_pad() uses the id as an index. Id and
        // map entry are therefore both taken from the pad count before the push_back; the first
        // pad gets 0.
        pad.m_id = info.pads.get_number_of_pads();
        // emplace does not overwrite, so a false result means the global id is already taken by an
        // earlier pad of this device.
        if (!info.pads.m_by_gid.emplace(pad.m_gid, info.pads.get_number_of_pads()).second)
            dev_entry_error(file, index, info.name, "two pads at global id " + std::to_string(pad.m_gid));
        info.pads.m_pads.push_back(std::move(pad));
    }
    const auto pins = dev_json_get_or<std::vector<nlohmann::json>>(entry, "pins", {}, file, index);
    for (const nlohmann::json& p : pins) {
        std::map<int, bool> bools;
        for (const auto& [key, value] :
             dev_json_get_or<std::map<std::string, bool>>(p, "bools", {}, file, index))
            bools[std::atoi(key.c_str())] = value;
        // Four vectors run in parallel, one each for the bools, strings, ints and integer lists of
        // a pin. Each pin pushes exactly one map to each of them, even an empty one, so that one
        // pin number indexes them all.
        info.package.m_pins.push_back(std::move(bools));
        std::map<int, std::string> strings;
        for (const auto& [key, value] :
             dev_json_get_or<std::map<std::string, std::string>>(p, "strings", {}, file, index))
            strings[std::atoi(key.c_str())] = value;
        info.package.m_pin_strings.push_back(std::move(strings));
        std::map<int, int> ints;
        for (const auto& [key, value] :
             dev_json_get_or<std::map<std::string, int>>(p, "ints", {}, file, index))
            ints[std::atoi(key.c_str())] = value;
        info.package.m_pin_ints.push_back(std::move(ints));
        std::map<int, std::vector<int>> vec_ints;
        for (const auto& [key, value] :
             dev_json_get_or<std::map<std::string, std::vector<int>>>(p, "vec_ints", {}, file, index))
            vec_ints[std::atoi(key.c_str())] = value;
        info.package.m_pin_vec_ints.push_back(std::move(vec_ints));
    }
    // Reverses the pad-to-pin relation. Each pad names its pin under integer key 1, and the pad's
    // id is added to that pin's list; if pads 4 and 9 both name pin 2, the list of pin 2 becomes
    // 4, 9. Pins without pads keep an empty list.
    info.package.m_pin_pads.assign(info.package.m_pins.size(), {});
    for (const DEV_PAD& pad : info.pads.m_pads) {
        const int pin = pad.get_int_data(1);
        // get_int_data gives -1 for a missing key, so both the key and the range are tested before
        // the value is used as an index. Pads that name no pin of this package are left out of the
        // lists.
        if (pad.is_valid_int_enum(1) && pin >= 0 && pin < info.package.get_number_of_pins())
            info.package.m_pin_pads[static_cast<size_t>(pin)].push_back(pad.get_id());
    }
    for (const auto& [key, value] :
         dev_json_get_or<std::map<std::string, bool>>(entry, "pkg_bools", {}, file, index))
        info.package.m_bools[std::atoi(key.c_str())] = value;
    for (const auto& [key, value] :
         dev_json_get_or<std::map<std::string, int>>(entry, "pkg_ints", {}, file, index))
        info.package.m_ints[std::atoi(key.c_str())] = value;
    info.package.m_nets =
        dev_json_get_or<std::map<std::string, std::vector<std::string>>>(entry, "nets", {}, file, index);
    info.package.m_parasitic.values = dev_json_get_or<std::map<std::string, std::map<std::string, double>>>(
        entry, "parasitic", {}, file, index);
    // The same reader is used on the device entry itself; these descriptions apply to the device,
    // while each pad keeps its own list from above.
    info.pads.m_io_standards = read_io_standards(entry, file, index);
    for (const auto& [key, value] :
         dev_json_get_or<std::map<std::string, bool>>(entry, "pad_info_bools", {}, file, index))
        info.pads.m_bools[std::atoi(key.c_str())] = value;
    for (const auto& [key, value] :
         dev_json_get_or<std::map<std::string, int>>(entry, "pad_info_ints", {}, file, index))
        info.pads.m_ints[std::atoi(key.c_str())] = value;
    const auto rules = dev_json_get_or<std::vector<nlohmann::json>>(entry, "io_rules", {}, file, index);
    for (const nlohmann::json& r : rules) {
        DEV_IO_RULE rule;
        rule.m_rule = static_cast<DEV_IO_RULE_ENUM>(dev_json_get<int>(r, "rule", file, index));
        for (const auto& [key, value] :
             dev_json_get_or<std::map<std::string, int>>(r, "ints", {}, file, index))
            rule.m_ints[std::atoi(key.c_str())] = value;
        for (const auto& [key, value] :
             dev_json_get_or<std::map<std::string, std::string>>(r, "strings", {}, file, index))
            rule.m_strings[std::atoi(key.c_str())] = value;
        info.pads.m_io_rules.push_back(std::move(rule));
    }
}

// The default voltage is read before the early return, so it is set even for a device that lists
// no power supplies.
void DEV_CATALOGUE::read_power_supplies(const nlohmann::json& entry, DEV_DEVICE_INFO& info,
                                        const std::string& file, size_t index) {
    info.default_voltage =
        static_cast<DEV_VOLTAGE_ENUM>(dev_json_get_or<int>(entry, "default_voltage", 0, file, index));
    if (!entry.contains("power_supplies"))
        return;
    // Set as soon as the key exists, so an empty "power_supplies" list still counts as
    // initialized, unlike a missing one.
    info.power_supplies.m_initialized = true;
    for (const nlohmann::json& p :
         dev_json_get_or<std::vector<nlohmann::json>>(entry, "power_supplies", {}, file, index)) {
        DEV_POWER_SUPPLY_DESC desc;
        for (const auto& [key, value] :
             dev_json_get_or<std::map<std::string, bool>>(p, "bools", {}, file, index))
            desc.m_bools[std::atoi(key.c_str())] = value;
        // Position in this list is the region number used by DEV_VOLTAGE_INFO::get_voltage: with
        // 900, 1100 region 1 has 1100 mV.
        desc.m_region_mv = dev_json_get_or<std::vector<int>>(p, "mv", {}, file, index);
        // Assignment through the supply number means that a later entry for the same supply
        // replaces the earlier one.
        info.power_supplies.m_supplies[dev_json_get<int>(p, "supply", file, index)] = std::move(desc);
    }
}

// Builds the catalogue from one directory and throws DEV_DATA_ERROR at the first problem, so a
// constructed object has passed every check below. Each of the four files must exist.
DEV_CATALOGUE::DEV_CATALOGUE(const std::string& directory) {
    std::string file = directory + "/families.json";
    nlohmann::json doc = read_array(directory, "families.json");
    for (size_t i = 0; i < doc.size(); ++i) {
        const auto& e = doc[i];
        DEV_FAMILY_INFO info;
        info.family = static_cast<DEV_FAMILY_ENUM>(dev_json_get<int>(e, "id", file, i));
        info.name = dev_json_get<std::string>(e, "name", file, i);
        // The fallbacks refer to fields read just before: a family without "code" uses its name,
        // and one without "base" is its own base family. The id and the name must therefore be
        // read first.
        info.debug_name = dev_json_get_or<std::string>(e, "code", info.name, file, i);
        info.base_family =
            static_cast<DEV_FAMILY_ENUM>(dev_json_get_or<int>(e, "base", info.family, file, i));
        info.traits = sorted_traits(e, file, i);
        info.auto_default_part = dev_json_get_or<int>(e, "auto_part", DEV_PART_INVALID, file, i);
        info.new_ddb = dev_json_get_or<bool>(e, "new_ddb", true, file, i);
        if (info.family <= 0)
            dev_entry_error(file, i, info.name, "family numbers start at 1");
        families.push_back(std::move(info));
    }
    // Until this has run, find_family must not be used. The part checks at the end of the
    // constructor rely on it.
    sort_and_check_unique(
        families, [](const DEV_FAMILY_INFO& f) { return int(f.family); }, file);

    file = directory + "/elements.json";
    nlohmann::json edoc = dev_read_json_file(file);
    // This file is an object, not an array like the others, so its shape is checked here before
    // "elements" is indexed.
    if (!edoc.is_object() || !edoc.contains("elements") || !edoc["elements"].is_array())
        throw DEV_DATA_ERROR(file + ": expected an object with an array \"elements\"");
    const auto& elist = edoc["elements"];
    for (size_t i = 0; i < elist.size(); ++i) {
        const auto& e = elist[i];
        DEV_ELEMENT_DESC desc;
        int number = dev_json_get<int>(e, "id", file, i);
        if (number <= 0)
            dev_entry_error(file, i, "", "element numbers start at 1");
        desc.m_element = static_cast<DEV_ELEMENT_ENUM>(number);
        desc.m_symbol = dev_json_get<std::string>(e, "symbol", file, i);
        desc.m_user_name = dev_json_get_or<std::string>(e, "name", desc.m_symbol, file, i);
        desc.m_router = dev_json_get_or<bool>(e, "router", false, file, i);
        desc.m_resource = dev_json_get_or<bool>(e, "resource", false, file, i);
        // String 0 is stored only when the file gives a name, although m_user_name always has a
        // value. A reader of get_string_data(0) can thus tell a missing name, which comes back
        // empty, from the symbol used as a fallback.
        if (e.contains("name"))
            desc.m_strings[0] = desc.m_user_name;
        if (e.contains("marketing"))
            desc.m_strings[2] = dev_json_get<std::string>(e, "marketing", file, i);
        for (const auto& [key, value] : dev_json_get_or<std::map<std::string, int>>(e, "ints", {}, file, i))
            desc.m_ints[std::atoi(key.c_str())] = value;
        for (const auto& [key, value] : dev_json_get_or<std::map<std::string, bool>>(e, "bools", {}, file, i))
            desc.m_bools[std::atoi(key.c_str())] = value;
        for (int location : dev_json_get_or<std::vector<int>>(e, "location_enums", {}, file, i))
            desc.m_location_enums.push_back(static_cast<DEV_LOCATION_ENUM>(location));
        // Elements are not sorted but keep the order of the file; element_index maps a number to
        // its position. The position is the size before the push_back, so both steps have to stay
        // together and in this order.
        if (!element_index.emplace(number, elements.size()).second)
            dev_entry_error(file, i, desc.m_symbol, "element number used twice");
        max_element = std::max(max_element, number);
        elements.push_back(std::move(desc));
    }
    // The locations are optional. They are neither sorted nor checked for duplicates;
    // find_location scans them in file order and takes the first match.
    if (edoc.contains("locations")) {
        const auto& llist = edoc["locations"];
        for (size_t i = 0; i < llist.size(); ++i) {
            DEV_LOCATION_DESC loc;
            loc.m_location = static_cast<DEV_LOCATION_ENUM>(dev_json_get<int>(llist[i], "id", file, i));
            for (const auto& [key, value] :
                 dev_json_get_or<std::map<std::string, int>>(llist[i], "ints", {}, file, i))
                loc.m_ints[std::atoi(key.c_str())] = value;
            for (const auto& [key, value] :
                 dev_json_get_or<std::map<std::string, std::string>>(llist[i], "strings", {}, file, i))
                loc.m_strings[std::atoi(key.c_str())] = value;
            loc.m_debug = dev_json_get_or<std::string>(llist[i], "debug", "", file, i);
            locations.push_back(std::move(loc));
        }
    }

    // Devices must be complete and sorted before parts.json is read, since each part is checked
    // with find_device.
    file = directory + "/devices.json";
    doc = read_array(directory, "devices.json");
    // Counts are collected for all devices first and turned into element descriptions after the
    // loop, when "resources" can override "element_counts".
    std::map<std::pair<int, int>, int>
        element_counts;  // (device, element): "element_counts", "resources" first
    for (size_t i = 0; i < doc.size(); ++i) {
        const auto& e = doc[i];
        DEV_DEVICE_INFO info;
        info.device = static_cast<DEV_DEVICE_ENUM>(dev_json_get<int>(e, "id", file, i));
        info.name = dev_json_get<std::string>(e, "name", file, i);
        info.die = dev_json_get<std::string>(e, "die", file, i);
        info.traits = sorted_traits(e, file, i);
        for (const auto& [key, value] : dev_json_get_or<std::map<std::string, int>>(e, "ints", {}, file, i))
            info.ints[std::atoi(key.c_str())] = value;
        for (const auto& [key, value] : dev_json_get_or<std::map<std::string, bool>>(e, "bools", {}, file, i))
            info.bools[std::atoi(key.c_str())] = value;
        info.hps_cpu_cores = dev_json_get_or<int>(e, "hps_cores", 0, file, i);
        // Keys are stored in lower case, so a lookup has to use the lower-case form as well.
        for (const auto& [key, value] :
             dev_json_get_or<std::map<std::string, std::string>>(e, "vessa_types", {}, file, i))
            info.vessa_types[gen_tolower(key)] = value;
        info.base_device = static_cast<DEV_DEVICE_ENUM>(dev_json_get_or<int>(e, "base_device", 0, file, i));
        // Keeps a missing "resources" apart from an empty one. When it is missing, no resource
        // element is hidden from the device; when it is present but empty, every resource element
        // is. DEV_BASIC_INFO::get_element_by_enum makes that choice.
        info.lists_resources = e.contains("resources");
        for (const auto& [key, value] :
             dev_json_get_or<std::map<std::string, int>>(e, "resources", {}, file, i))
            info.resources[std::atoi(key.c_str())] = value;
        read_pads(e, info, file, i);
        read_asm_data(e, info.asm_data, file, i);
        read_power_supplies(e, info, file, i);
        for (const auto& [key, value] :
             dev_json_get_or<std::map<std::string, int>>(e, "element_counts", {}, file, i))
            element_counts[{int(info.device), std::atoi(key.c_str())}] = value;
        if (info.device <= DEV_DEVICE_INVALID)
            dev_entry_error(file, i, info.name, "device numbers start at 1");
        devices.push_back(std::move(info));
    }
    // Rejects repeated device numbers, and thereby also counts from two entries that would have
    // met under the same device key in element_counts.
    sort_and_check_unique(
        devices, [](const DEV_DEVICE_INFO& d) { return int(d.device); }, file);
    // Plain assignment lets a resource count win over an element count: if element 7 has 100 under
    // "element_counts" and 80 under "resources", 80 remains.
    for (const DEV_DEVICE_INFO& d : devices)
        for (const auto& [number, count] : d.resources)
            element_counts[{int(d.device), number}] = count;
    // Gives each device its own copy of an element description with the total count replaced,
    // leaving the shared description as it is. Counts for element numbers that elements.json does
    // not define are dropped.
    for (const auto& [key, count] : element_counts)
        if (const DEV_ELEMENT_DESC* desc = find_element(key.second); desc != nullptr) {
            DEV_ELEMENT_DESC copy = *desc;
            copy.m_ints[DEV_ELEMENT_DESC_INT_TOTAL_COUNT] = count;
            device_elements.emplace(key, std::move(copy));
        }

    file = directory + "/parts.json";
    doc = read_array(directory, "parts.json");
    for (size_t i = 0; i < doc.size(); ++i) {
        const auto& e = doc[i];
        DEV_PART_INFO info;
        info.part = static_cast<DEV_PART_ENUM>(dev_json_get<int>(e, "id", file, i));
        info.name = dev_json_get<std::string>(e, "name", file, i);
        info.family = static_cast<DEV_FAMILY_ENUM>(dev_json_get<int>(e, "family", file, i));
        info.device = static_cast<DEV_DEVICE_ENUM>(dev_json_get<int>(e, "device", file, i));
        info.traits = sorted_traits(e, file, i);
        info.variant = dev_json_get_or<int>(e, "variant", 0, file, i);
        info.migration = dev_json_get_or<std::vector<std::string>>(e, "migration", {}, file, i);
        info.nonsocket_migration = dev_json_get_or<bool>(e, "nonsocket_migration", false, file, i);
        info.migration_data = dev_json_get_or<bool>(e, "migration_data", true, file, i);
        info.pin_map = dev_json_get_or<std::map<std::string, std::map<std::string, std::string>>>(
            e, "pin_map", {}, file, i);
        info.jtag_ids = dev_json_get_or<std::vector<std::string>>(e, "jtag_ids", {}, file, i);
        info.die_type = dev_json_get_or<int>(e, "die_type", 0, file, i);
        info.pof_id = dev_json_get_or<int>(e, "pof_id", 0, file, i);
        // Both bounds are excluded: DEV_PART_INVALID is what lookups return for an unknown part,
        // and a real part with that number could not be told from a failure.
        if (info.part <= DEV_PART_INVALID || info.part >= DEV_PART_GENERIC)
            dev_entry_error(file, i, info.name,
                            "part numbers lie strictly between DEV_PART_INVALID and DEV_PART_GENERIC");
        // These two checks guarantee that every part in the catalogue has a family and a device
        // record. DEV_MIGRATION_INFO dereferences the result of find_device for catalogue parts on
        // the strength of this.
        if (find_family(info.family) == nullptr)
            dev_entry_error(file, i, info.name, "unknown family " + std::to_string(info.family));
        if (find_device(info.device) == nullptr)
            dev_entry_error(file, i, info.name, "unknown device " + std::to_string(info.device));
        parts.push_back(std::move(info));
    }
    sort_and_check_unique(
        parts, [](const DEV_PART_INFO& p) { return int(p.part); }, file);
    // Names must be unique too, because parts are also found by name, both from user text and from
    // the migration lists.
    std::set<std::string> names;
    for (const DEV_PART_INFO& p : parts)
        if (!names.insert(p.name).second)
            throw DEV_DATA_ERROR(file + ": part name \"" + p.name + "\" is used twice");
}

const DEV_FAMILY_INFO* DEV_CATALOGUE::find_family(int family) const {
    return find_sorted(families, family, [](const DEV_FAMILY_INFO& f) { return int(f.family); });
}
const DEV_DEVICE_INFO* DEV_CATALOGUE::find_device(int device) const {
    return find_sorted(devices, device, [](const DEV_DEVICE_INFO& d) { return int(d.device); });
}
const DEV_PART_INFO* DEV_CATALOGUE::find_part(int part) const {
    return find_sorted(parts, part, [](const DEV_PART_INFO& p) { return int(p.part); });
}
// Goes through element_index, since the elements are in file order and not sorted by number. This
// is the shared description; the one with a device's own count comes from find_device_element.
const DEV_ELEMENT_DESC* DEV_CATALOGUE::find_element(int element) const {
    auto it = element_index.find(element);
    return it == element_index.end() ? nullptr : &elements[it->second];
}
// Returns nullptr when the device gives no count for the element, even if the element itself
// exists. Callers then decide between the shared description and a count of 0.
const DEV_ELEMENT_DESC* DEV_CATALOGUE::find_device_element(int device, int element) const {
    auto it = device_elements.find({device, element});
    return it == device_elements.end() ? nullptr : &it->second;
}
const DEV_LOCATION_DESC* DEV_CATALOGUE::find_location(int location) const {
    for (const DEV_LOCATION_DESC& l : locations)
        if (l.get_location_enum() == location)
            return &l;
    return nullptr;
}

namespace {

// Why the catalogue read on first use is empty; "" when it was read.
std::string& catalogue_error() {
    static std::string error;
    return error;
}

}  // namespace

// The initializer runs once, even when several threads arrive together, as the language guarantees
// for local statics. The object is never deleted, so pointers to its records stay valid to the end
// of the process. Later changes of the data directory do not reload it.
const DEV_CATALOGUE& dev_catalogue() {
    static const DEV_CATALOGUE* catalogue = [] {
        try {
            return new DEV_CATALOGUE(dev_data_directory());
        } catch (const DEV_DATA_ERROR& e) {
            catalogue_error() = e.what();
            // After a failure the callers still get a usable object: its lists are empty, the find
            // functions return nullptr, and the managers give their neutral values.
            return new DEV_CATALOGUE();
        }
    }();
    return *catalogue;
}

// Returns an empty string when the data is good. An error from loading the shared catalogue takes
// precedence and is reported from then on; otherwise the directory that is current now is examined
// in full.
std::string dev_data_error() {
    // Called for its side effect: the catalogue has to be loaded, or have failed, before
    // catalogue_error() says anything.
    dev_catalogue();
    if (!catalogue_error().empty())
        return catalogue_error();
    // The folder can change with the environment: each one is checked once.
    static std::mutex mutex;
    static std::map<std::string, std::string> checked;
    const std::string directory = dev_data_directory();
    // The lock is held during the check itself, so a second thread asking about the same directory
    // waits for the stored answer instead of repeating the work.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = checked.find(directory);
    if (it == checked.end())
        it = checked.emplace(directory, dev_check_data_directory(directory)).first;
    return it->second;
}

// The environment is read at each call, so a change is seen by the next caller. A variable that is
// set but empty counts as not set, and the built-in directory is used.
std::string dev_data_directory() {
    if (const char* dir = std::getenv("KORVANE_DEVICE_DATA"); dir != nullptr && *dir != '\0')
        return dir;
    return KV_DEVICE_DATA_DIR;
}

// A full check that goes beyond loading: it builds a temporary catalogue, then examines the die
// file and the device model of every device. It returns the text of the first problem, or an empty
// string. Exceptions other than DEV_DATA_ERROR are passed on to the caller.
std::string dev_check_data_directory(const std::string& directory) {
    try {
        DEV_CATALOGUE catalogue(directory);
        // Several devices can share a die; the set makes sure that each die file is checked once.
        std::set<std::string> dies;
        for (const DEV_DEVICE_INFO& d : catalogue.devices)
            dies.insert(d.die);
        for (const std::string& die : dies)
            dygr_check_die_file(directory, die, catalogue);
        for (const DEV_DEVICE_INFO& d : catalogue.devices)
            udm_read_device_model(directory, d, catalogue);
    } catch (const DEV_DATA_ERROR& e) {
        return e.what();
    }
    return {};
}

// Managers.

bool DEV_FAMILY_MANAGER::test_trait_of(DEV_FAMILY_ENUM family, DEV_FAMILY_TRAIT_ENUM trait) const {
    const DEV_FAMILY_INFO* info = find(family);
    return info != nullptr &&
           std::binary_search(info->traits.begin(), info->traits.end(), static_cast<int>(trait));
}

bool DEV_FAMILY_MANAGER::is_valid(DEV_FAMILY_ENUM family) const {
    return find(family) != nullptr;
}

DEV_FAMILY_ENUM DEV_FAMILY_MANAGER::get_base_family_enum(DEV_FAMILY_ENUM family) const {
    const DEV_FAMILY_INFO* info = find(family);
    return info ? info->base_family : DEV_FAMILY_NONE;
}

// The path is written in either case, so an unknown family clears what the caller had in it. With
// the directory "/data" and the code "abc" the result is "/data/devinfo/abc/", trailing slash
// included.
void DEV_FAMILY_MANAGER::get_ddb_fullpath_of(DEV_FAMILY_ENUM family, std::string& path) const {
    const DEV_FAMILY_INFO* info = find(family);
    path = info != nullptr ? dev_data_directory() + "/devinfo/" + info->debug_name + "/" : std::string();
}

DEV_PART_ENUM DEV_FAMILY_MANAGER::get_auto_default_part_of(DEV_FAMILY_ENUM family) const {
    const DEV_FAMILY_INFO* info = find(family);
    return info ? static_cast<DEV_PART_ENUM>(info->auto_default_part) : DEV_PART_INVALID;
}

bool DEV_FAMILY_MANAGER::has_new_ddb_support(DEV_FAMILY_ENUM family) const {
    const DEV_FAMILY_INFO* info = find(family);
    return info != nullptr && info->new_ddb;
}

const std::vector<DEV_FAMILY_INFO>& DEV_FAMILY_MANAGER::families() const {
    return dev_catalogue().families;
}

const DEV_FAMILY_INFO* DEV_FAMILY_MANAGER::find(DEV_FAMILY_ENUM family) const {
    return dev_catalogue().find_family(family);
}

bool DEV_PART_MANAGER::test_part_trait_of(DEV_PART_ENUM part, DEV_PART_TRAIT_ENUM trait) const {
    const DEV_PART_INFO* info = find(part);
    return info != nullptr &&
           std::binary_search(info->traits.begin(), info->traits.end(), static_cast<int>(trait));
}

bool DEV_PART_MANAGER::test_device_trait_of(DEV_DEVICE_ENUM device, DEV_DEVICE_TRAIT_ENUM trait) const {
    const DEV_DEVICE_INFO* info = find_device(device);
    return info != nullptr &&
           std::binary_search(info->traits.begin(), info->traits.end(), static_cast<int>(trait));
}

DEV_DEVICE_ENUM DEV_PART_MANAGER::get_device_of(DEV_PART_ENUM part) const {
    const DEV_PART_INFO* info = find(part);
    return info ? info->device : DEV_DEVICE_INVALID;
}

// A device without a base, and also a device number that is not in the catalogue, comes back
// unchanged, so the result can be used without a further test.
DEV_DEVICE_ENUM DEV_PART_MANAGER::get_base_device_of(DEV_DEVICE_ENUM device) const {
    const DEV_DEVICE_INFO* info = find_device(device);
    return info != nullptr && info->base_device != DEV_DEVICE_INVALID ? info->base_device : device;
}

DEV_FAMILY_ENUM DEV_PART_MANAGER::get_family_of(DEV_PART_ENUM part) const {
    const DEV_PART_INFO* info = find(part);
    return info ? info->family : DEV_FAMILY_NONE;
}

int DEV_PART_MANAGER::get_pof_id_of(DEV_PART_ENUM part) const {
    const DEV_PART_INFO* info = find(part);
    return info ? info->pof_id : 0;
}

// A part counts as installed when the catalogue knows it; the text argument has no influence.
bool DEV_PART_MANAGER::device_is_installed(DEV_PART_ENUM part, const std::string&) const {
    return find(part) != nullptr;
}

const std::vector<DEV_PART_INFO>& DEV_PART_MANAGER::parts() const {
    return dev_catalogue().parts;
}

const DEV_PART_INFO* DEV_PART_MANAGER::find(DEV_PART_ENUM part) const {
    return dev_catalogue().find_part(part);
}

const DEV_DEVICE_INFO* DEV_PART_MANAGER::find_device(DEV_DEVICE_ENUM device) const {
    return dev_catalogue().find_device(device);
}

// Device records.

bool DEV_PAD::get_bool_data(int key) const {
    auto it = m_bools.find(key);
    return it != m_bools.end() && it->second;
}

// Missing keys give -1, which looks the same as a stored -1; is_valid_int_enum tells the two
// apart, as read_pads does for the pin number.
int DEV_PAD::get_int_data(int key) const {
    auto it = m_ints.find(key);
    return it == m_ints.end() ? -1 : it->second;
}

std::string DEV_PAD::get_string_data(int key) const {
    auto it = m_strings.find(key);
    return it == m_strings.end() ? std::string() : it->second;
}

// Scoped change of a pad's data: the constructor saves copies of the three maps and the destructor
// puts them back. The pad must not be null and must outlive this object. It belongs to a shared
// record, so other users see the changed values in the meantime.
DEV_PAD_DATA_OVERRIDE::DEV_PAD_DATA_OVERRIDE(const DEV_PAD* pad)
    : m_pad(const_cast<DEV_PAD*>(pad)),
      m_bools(pad->m_bools),
      m_ints(pad->m_ints),
      m_strings(pad->m_strings) {}

// Whatever was changed in the three maps is discarded, including added keys. When two overrides
// cover one pad, the later one must end first, or the pad is left with the values that the later
// one saved.
DEV_PAD_DATA_OVERRIDE::~DEV_PAD_DATA_OVERRIDE() {
    m_pad->m_bools = std::move(m_bools);
    m_pad->m_ints = std::move(m_ints);
    m_pad->m_strings = std::move(m_strings);
}

int DEV_IO_RULE::get_int_data(int key) const {
    auto it = m_ints.find(key);
    return it == m_ints.end() ? -1 : it->second;
}

std::string DEV_IO_RULE::get_string_data(int key) const {
    auto it = m_strings.find(key);
    return it == m_strings.end() ? std::string() : it->second;
}

// The pointers lead into m_io_rules and are valid as long as that vector is unchanged; the caller
// does not own them.
std::vector<const DEV_IO_RULE*> DEV_PAD_INFO::get_io_rules() const {
    std::vector<const DEV_IO_RULE*> rules;
    rules.reserve(m_io_rules.size());
    for (const DEV_IO_RULE& rule : m_io_rules)
        rules.push_back(&rule);
    return rules;
}

const DEV_PAD* DEV_PAD_INFO::get_pad(int pad_id) const {
    return pad_id >= 0 && pad_id < get_number_of_pads() ? &m_pads[static_cast<size_t>(pad_id)] : nullptr;
}

// An unknown global id becomes -1, which get_pad rejects through its range check, so the result is
// nullptr without a separate test.
const DEV_PAD* DEV_PAD_INFO::get_pad_by_global_id(unsigned gid) const {
    return get_pad(get_pad_id_by_global_id(gid));
}

int DEV_PAD_INFO::get_pad_id_by_global_id(unsigned gid) const {
    auto it = m_by_gid.find(gid);
    return it == m_by_gid.end() ? -1 : it->second;
}

bool DEV_PKG_INFO::is_valid_pin_bool_enum(int pin, int key) const {
    return pin >= 0 && pin < get_number_of_pins() && m_pins[static_cast<size_t>(pin)].count(key) != 0;
}

// The validity test covers the pin range as well as the key, so at() cannot throw. A false result
// can mean a stored false, a missing key or a bad pin number.
bool DEV_PKG_INFO::get_pin_bool_data(int pin, int key) const {
    if (!is_valid_pin_bool_enum(pin, key))
        return false;
    return m_pins[static_cast<size_t>(pin)].at(key);
}

int DEV_PART_MANAGER::get_family_variant_of(DEV_PART_ENUM part) const {
    const DEV_PART_INFO* info = find(part);
    return info ? info->variant : 0;
}

bool DEV_PART_MANAGER::exists_part_enum_by_string(const std::string& name) const {
    return get_part_enum_by_string(name) != DEV_PART_INVALID;
}

// Ignores case and walks the parts in ascending number order. Unknown names give DEV_PART_INVALID,
// which no catalogue part may have as its number.
DEV_PART_ENUM DEV_PART_MANAGER::get_part_enum_by_string(const std::string& name) const {
    for (const DEV_PART_INFO& info : parts())
        if (strcasecmp(info.name.c_str(), name.c_str()) == 0)
            return info.part;
    return DEV_PART_INVALID;
}

// Gives 4 when every other part in the list is named in this part's own migration list, and 0 as
// soon as one is not. Only that direction is examined, not whether the others name this part. An
// empty list, or one holding just the part itself, gives 4 if the part is known.
int DEV_PART_MANAGER::get_migration_status(DEV_PART_ENUM part,
                                           const std::vector<DEV_PART_ENUM>& parts) const {
    const DEV_PART_INFO* info = find(part);
    if (info == nullptr)
        return 0;
    for (DEV_PART_ENUM other : parts) {
        if (other == part)
            continue;
        const DEV_PART_INFO* other_info = find(other);
        bool listed = false;
        for (const std::string& name : info->migration)
            listed =
                listed || (other_info != nullptr && strcasecmp(name.c_str(), other_info->name.c_str()) == 0);
        if (!listed)
            return 0;
    }
    return 4;
}

int DEV_IO_STANDARD_DESC::get_int_data(int key) const {
    auto it = m_ints.find(key);
    return it == m_ints.end() ? -1 : it->second;
}

// The strength is the key under "currents" in the data; a strength that is not listed gives 0.0,
// with no sign that it was missing.
double DEV_IO_STANDARD_DESC::get_real_vcc_current(int strength) const {
    auto it = m_currents.find(strength);
    return it == m_currents.end() ? 0.0 : it->second.first;
}

double DEV_IO_STANDARD_DESC::get_real_gnd_current(int strength) const {
    auto it = m_currents.find(strength);
    return it == m_currents.end() ? 0.0 : it->second.second;
}

// Looks only in this pad's own list. The device-wide description is found with
// DEV_PAD_INFO::get_default_desc_for_io_standard.
const DEV_IO_STANDARD_DESC* DEV_PAD::get_io_standard_desc_by_enum(DEV_IO_STANDARD_ENUM standard) const {
    for (const DEV_IO_STANDARD_DESC& desc : m_io_standards)
        if (desc.get_io_standard() == standard)
            return &desc;
    return nullptr;
}

std::vector<const DEV_IO_STANDARD_DESC*> DEV_PAD_INFO::get_io_standard_descs() const {
    std::vector<const DEV_IO_STANDARD_DESC*> descs;
    descs.reserve(m_io_standards.size());
    for (const DEV_IO_STANDARD_DESC& desc : m_io_standards)
        descs.push_back(&desc);
    return descs;
}

std::vector<DEV_IO_STANDARD_ENUM> DEV_PAD_INFO::get_io_standard_enums() const {
    std::vector<DEV_IO_STANDARD_ENUM> standards;
    for (const DEV_IO_STANDARD_DESC& desc : m_io_standards)
        standards.push_back(desc.get_io_standard());
    return standards;
}

const DEV_IO_STANDARD_DESC* DEV_PAD_INFO::get_default_desc_for_io_standard(
    DEV_IO_STANDARD_ENUM standard) const {
    for (const DEV_IO_STANDARD_DESC& desc : m_io_standards)
        if (desc.get_io_standard() == standard)
            return &desc;
    return nullptr;
}

bool DEV_PKG_INFO::is_valid_pin_string_enum(int pin, int key) const {
    return pin >= 0 && pin < static_cast<int>(m_pin_strings.size()) &&
           m_pin_strings[static_cast<size_t>(pin)].count(key) != 0;
}

std::string DEV_PKG_INFO::get_pin_string_data(int pin, int key) const {
    return is_valid_pin_string_enum(pin, key) ? m_pin_strings[static_cast<size_t>(pin)].at(key)
                                              : std::string();
}

bool DEV_PKG_INFO::is_valid_pin_int_enum(int pin, int key) const {
    return pin >= 0 && pin < static_cast<int>(m_pin_ints.size()) &&
           m_pin_ints[static_cast<size_t>(pin)].count(key) != 0;
}

int DEV_PKG_INFO::get_pin_int_data(int pin, int key) const {
    return is_valid_pin_int_enum(pin, key) ? m_pin_ints[static_cast<size_t>(pin)].at(key) : -1;
}

bool DEV_PKG_INFO::is_valid_pin_vec_int_enum(int pin, int key) const {
    return pin >= 0 && pin < static_cast<int>(m_pin_vec_ints.size()) &&
           m_pin_vec_ints[static_cast<size_t>(pin)].count(key) != 0;
}

std::vector<int> DEV_PKG_INFO::get_pin_vec_int_data(int pin, int key) const {
    return is_valid_pin_vec_int_enum(pin, key) ? m_pin_vec_ints[static_cast<size_t>(pin)].at(key)
                                               : std::vector<int>();
}

std::vector<int> DEV_PKG_INFO::get_list_of_pad_ids(int pin) const {
    if (pin < 0 || pin >= static_cast<int>(m_pin_pads.size()))
        return {};
    return m_pin_pads[static_cast<size_t>(pin)];
}

std::vector<std::string> DEV_PKG_INFO::get_list_of_pkg_net_names() const {
    std::vector<std::string> names;
    for (const auto& net : m_nets)
        names.push_back(net.first);
    return names;
}

// Nets carry one list of strings, reachable under key 0; any other key gives an empty list, just
// as an unknown net does.
std::vector<std::string> DEV_PKG_INFO::get_pkg_net_vec_string_data(const std::string& net, int key) const {
    auto it = m_nets.find(net);
    return key == 0 && it != m_nets.end() ? it->second : std::vector<std::string>();
}

const DEV_POWER_SUPPLY_DESC* DEV_POWER_SUPPLY_INFO::get_power_supply_desc(
    DEV_POWER_SUPPLY_ENUM supply) const {
    auto it = m_supplies.find(supply);
    return it != m_supplies.end() ? &it->second : nullptr;
}

// Millivolts for one region of a supply. It gives 0 when there is no supply information, the
// supply is not listed, or the region is outside its list.
int DEV_VOLTAGE_INFO::get_voltage(DEV_POWER_SUPPLY_ENUM supply, int region) const {
    const DEV_POWER_SUPPLY_DESC* desc = m_info != nullptr ? m_info->get_power_supply_desc(supply) : nullptr;
    if (desc == nullptr || region < 0 || region >= static_cast<int>(desc->m_region_mv.size()))
        return 0;
    return desc->m_region_mv[static_cast<size_t>(region)];
}

// Matches exact levels only, with no rounding: 1200 gives 42, while 1250 gives DEV_VOLTAGE_NONE.
// The table is not in ascending order, so it is scanned from the start.
DEV_VOLTAGE_ENUM DEV_VOLTAGE_INFO::voltage_mv_to_enum(int mv) {
    static const std::pair<int, int> k_levels[] = {{1200, 42}, {1500, 2}, {1800, 3},  {2500, 4}, {3000, 5},
                                                   {3300, 6},  {900, 30}, {1000, 34}, {1100, 35}};
    for (const auto& [level_mv, voltage] : k_levels)
        if (level_mv == mv)
            return static_cast<DEV_VOLTAGE_ENUM>(voltage);
    return DEV_VOLTAGE_NONE;
}

// Goes from part to device to voltage. An unknown part yields DEV_DEVICE_INVALID, and since device
// numbers must be above that, the second lookup returns nullptr and the result is
// DEV_VOLTAGE_NONE.
DEV_VOLTAGE_ENUM DEV_OPERATING_CONDITIONS::get_default_voltage(DEV_PART_ENUM part) {
    const DEV_PART_MANAGER parts;
    const DEV_DEVICE_INFO* device = parts.find_device(parts.get_device_of(part));
    return device != nullptr ? device->default_voltage : DEV_VOLTAGE_NONE;
}

// Requires that the device is in the catalogue. The result points into the shared catalogue and
// not into this object or the temporary manager, so the caller must not delete it.
const DEV_POWER_SUPPLY_INFO* DEV_DEVICE::get_power_supply_info() const {
    return &DEV_PART_MANAGER().find_device(m_basic.get_device_enum())->power_supplies;
}

// String 0 of a pin is its name here. The comparison respects case, and the first pin with the
// name wins.
int DEV_PKG_INFO::get_pin_id_by_string(const std::string& name) const {
    for (size_t pin = 0; pin < m_pin_strings.size(); ++pin) {
        auto it = m_pin_strings[pin].find(0);
        if (it != m_pin_strings[pin].end() && it->second == name)
            return static_cast<int>(pin);
    }
    return DEV_ILLEGAL_PIN_ID;
}

// Looks up the parameter first and the pad name within it. The value is written only when true is
// returned, so a caller's preset survives a miss. The last two names take no part in the search.
bool DEV_PKG_INFO::get_parasitic_value(const std::string& parameter, double& value,
                                       const std::string& pad_name, const std::string&,
                                       const std::string&) const {
    auto by_pad = m_parasitic.values.find(parameter);
    if (by_pad == m_parasitic.values.end())
        return false;
    auto found = by_pad->second.find(pad_name);
    if (found == by_pad->second.end())
        return false;
    value = found->second;
    return true;
}

std::string DEV_LOCATION_DESC::get_string_data(int kind) const {
    auto it = m_strings.find(kind);
    return it == m_strings.end() ? std::string() : it->second;
}

int DEV_LOCATION::operator[](DEV_LOCATION_ENUM e) const {
    auto it = m_coordinates.find(e);
    return it == m_coordinates.end() ? -1 : it->second;
}

// Turns a site index into text such as "X3_Y7_N20" for x 3, y 7, z 20, the form that
// location_text_to_index reads back. An index past the last site, or a die without place
// information, gives empty text.
std::string DEV_DIE_INFO::location_index_to_string(unsigned location_index) const {
    const DYGR_DIE_INFO* die = get_dygr_die_info();
    const DYGR_PLACE_INFO* place = die != nullptr ? die->get_place_info() : nullptr;
    if (place == nullptr || location_index >= place->size())
        return "";
    const DYGR_PLACE_SITE& site = place->sites()[location_index];
    return "X" + std::to_string(site.x) + "_Y" + std::to_string(site.y) + "_N" + std::to_string(site.z);
}

DEV_LOCATION DEV_DIE_INFO::get_site_location(uint32_t location_index) const {
    DEV_LOCATION location;
    const DYGR_DIE_INFO* die = get_dygr_die_info();
    const DYGR_PLACE_INFO* place = die != nullptr ? die->get_place_info() : nullptr;
    if (place == nullptr || location_index >= place->size())
        return location;
    const DYGR_PLACE_SITE& site = place->sites()[location_index];
    location.set(DEV_LOCATION_X, site.x);
    location.set(DEV_LOCATION_Y, site.y);
    location.set(DEV_LOCATION_SUB_LOCATION, site.z);
    return location;
}

// Parses the text and then searches the sites at x, y for one with the same z. The index is
// written only on success.
bool DEV_DIE_INFO::location_text_to_index(const std::string& text, unsigned& location_index) const {
    int x = 0;
    int y = 0;
    int z = 0;
    int used = 0;
    // %n stores how many characters were consumed and is not counted in the result, so three
    // numbers give 3. Comparing it with the length rejects trailing text: "X3_Y7_N20" uses 9 of 9,
    // but "X3_Y7_N20a" uses 9 of 10.
    if (std::sscanf(text.c_str(), "X%d_Y%d_N%d%n", &x, &y, &z, &used) != 3 ||
        used != static_cast<int>(text.size()))
        return false;
    const DYGR_DIE_INFO* die = get_dygr_die_info();
    const DYGR_PLACE_INFO* place = die != nullptr ? die->get_place_info() : nullptr;
    if (place == nullptr)
        return false;
    for (unsigned index : place->get_location_indexes(x, y)) {
        if (place->sites()[index].z == z) {
            location_index = index;
            return true;
        }
    }
    return false;
}

bool DEV_DIE_INFO::string_to_location(const std::string& text, DEV_LOCATION& location, bool) const {
    unsigned index = 0;
    if (!location_text_to_index(text, index))
        return false;
    // The pointers need no test here, because location_text_to_index returns true only after
    // finding the place information and a valid index in it.
    const DYGR_PLACE_SITE& site = get_dygr_die_info()->get_place_info()->sites()[index];
    // Starting from a fresh object removes coordinates left from earlier use. On failure the
    // caller's location is not touched.
    location = DEV_LOCATION();
    location.set(static_cast<DEV_LOCATION_ENUM>(13), site.x);
    location.set(static_cast<DEV_LOCATION_ENUM>(14), site.y);
    location.set(static_cast<DEV_LOCATION_ENUM>(1), site.z);
    return true;
}

std::vector<std::string> DEV_PART_MANAGER::get_device_jtag_id(DEV_PART_ENUM part) const {
    const DEV_PART_INFO* info = find(part);
    return info ? info->jtag_ids : std::vector<std::string>();
}

// Created on the first call and kept, so later calls return the same object and its loaded state.
// The device owns it; the caller must not delete it. There is no lock around the creation, so
// first calls from several threads need outside ordering.
DEV_ASM_INFO* DEV_DEVICE::get_asm_info() {
    if (m_asm == nullptr)
        m_asm = std::make_unique<DEV_ASM_INFO>(
            &DEV_PART_MANAGER().find_device(m_basic.get_device_enum())->asm_data);
    return m_asm.get();
}

DEV_ASM_INFO::~DEV_ASM_INFO() = default;

// Reads no file: the data came in with the catalogue. The call only records whether the device had
// an "asm" object. The argument is tested for null and not used otherwise.
bool DEV_ASM_INFO::load_data_from_pdb(const DEV_BASIC_INFO* basic_info) {
    m_loaded = basic_info != nullptr && m_data != nullptr && m_data->present;
    return m_loaded;
}

const DEV_PAD_INFO* DEV_DEVICE::get_pad_info() const {
    return &DEV_PART_MANAGER().find_device(m_basic.get_device_enum())->pads;
}

const DEV_PKG_INFO* DEV_DEVICE::get_pkg_info() const {
    return &DEV_PART_MANAGER().find_device(m_basic.get_device_enum())->package;
}

// A missing key gives 0 here, not the -1 used by pads and pins, so that an element without a
// stored count reads as none.
int DEV_ELEMENT_DESC::get_int_data(int key) const {
    auto it = m_ints.find(key);
    return it == m_ints.end() ? 0 : it->second;
}

int DEV_LOCATION_DESC::get_int_data(int key) const {
    auto it = m_ints.find(key);
    return it == m_ints.end() ? 0 : it->second;
}

std::string DEV_ELEMENT_DESC::get_string_data(int kind) const {
    auto it = m_strings.find(kind);
    return it == m_strings.end() ? std::string() : it->second;
}

// An unknown part is accepted: the family becomes DEV_FAMILY_NONE, the device DEV_DEVICE_INVALID
// and m_info null. That is why the methods below test m_info before they use it.
DEV_BASIC_INFO::DEV_BASIC_INFO(DEV_PART_ENUM part) : m_part(part) {
    DEV_PART_MANAGER parts;
    m_family = parts.get_family_of(part);
    m_device = parts.get_device_of(part);
    m_info = dev_catalogue().find_device(m_device);
}

// Chooses between three answers: nullptr for an element the device does not have, the device's own
// copy with its count, or the shared description if the device gives no count.
const DEV_ELEMENT_DESC* DEV_BASIC_INFO::get_element_by_enum(DEV_ELEMENT_ENUM element) const {
    const DEV_ELEMENT_DESC* desc = dev_catalogue().find_element(element);
    // Only resource elements can be hidden, and only if the device has a "resources" list. If that
    // list names element 7 but not 8, and both are resources, 8 gives nullptr; a non-resource
    // element is unaffected.
    if (desc != nullptr && desc->is_resource() && m_info != nullptr && m_info->lists_resources &&
        m_info->resources.count(element) == 0)
        return nullptr;
    if (desc != nullptr && m_info != nullptr)
        if (const DEV_ELEMENT_DESC* own = dev_catalogue().find_device_element(m_info->device, element))
            return own;
    return desc;
}

// Runs every element through get_element_by_enum, so hidden resources are left out here too. The
// order is that of the elements file, not ascending by number.
std::vector<DEV_ELEMENT_ENUM> DEV_BASIC_INFO::get_element_enums() const {
    std::vector<DEV_ELEMENT_ENUM> result;
    for (const DEV_ELEMENT_DESC& e : dev_catalogue().elements)
        if (get_element_by_enum(e.get_element_enum()) != nullptr)
            result.push_back(e.get_element_enum());
    return result;
}

int DEV_BASIC_INFO::get_element_count(DEV_ELEMENT_ENUM element) const {
    if (m_info == nullptr)
        return 0;
    // The device's own count, listed as a resource or as an element count.
    const DEV_ELEMENT_DESC* own = dev_catalogue().find_device_element(m_info->device, element);
    // Both conditions are needed. A resource counted only under "element_counts" has its own
    // description, yet it is hidden if the device's "resources" list omits it, and then the count
    // is 0.
    return own != nullptr && get_element_by_enum(element) != nullptr
               ? own->get_int_data(DEV_ELEMENT_DESC_INT_TOTAL_COUNT)
               : 0;
}

bool DEV_BASIC_INFO::is_valid_bool_enum(int key) const {
    return m_info != nullptr && m_info->bools.count(key) != 0;
}

bool DEV_BASIC_INFO::get_bool_data(int key) const {
    if (m_info == nullptr)
        return false;
    auto it = m_info->bools.find(key);
    return it != m_info->bools.end() && it->second;
}

bool DEV_BASIC_INFO::get_int_data(int key, int& value) const {
    // Cleared before any test, so the caller has 0 after a failure. The one-argument form relies
    // on this when it ignores the returned flag.
    value = 0;
    if (m_info == nullptr)
        return false;
    auto it = m_info->ints.find(key);
    if (it == m_info->ints.end())
        return false;
    value = it->second;
    return true;
}

bool DEV_BASIC_INFO::is_valid_int_enum(int key) const {
    return m_info != nullptr && m_info->ints.count(key) != 0;
}

int DEV_BASIC_INFO::get_int_data(int key) const {
    int value = 0;
    get_int_data(key, value);
    return value;
}

int DEV_BASIC_INFO::get_resource_count(DEV_RESOURCE_ENUM resource) const {
    if (m_info == nullptr)
        return 0;
    // Only the CPU core count is kept in the device record; other resources give 0.
    return resource == DEV_RESOURCE_CPU_CORE ? m_info->hps_cpu_cores : 0;
}

const DEV_LOCATION_DESC* DEV_BASIC_INFO::get_location_by_enum(DEV_LOCATION_ENUM location) const {
    return dev_catalogue().find_location(location);
}

namespace {
// Texts by part and kind, shared by all DEV_BASIC_INFO objects in the process. They persist until
// they are erased, and access is not locked.
std::map<std::pair<int, int>, std::string>& basic_test_strings() {
    static std::map<std::pair<int, int>, std::string> texts;
    return texts;
}
}  // namespace

std::string DEV_BASIC_INFO::get_string_data(int kind) const {
    // has_test_string has just confirmed the key, so at() finds it. A text set by a test takes
    // precedence over the ordinary answer below.
    if (has_test_string(kind))
        return basic_test_strings().at({m_part, kind});
    return is_valid_string_enum(kind) ? "Typical" : std::string();
}

// ---- basic-information texts set by tests ----
void DEV_BASIC_INFO::set_string_data_for_test(DEV_PART_ENUM part, int kind, const std::string& text) {
    // Empty text removes the entry, so an override cannot be used to make a text empty; the
    // ordinary answer returns instead.
    if (text.empty())
        basic_test_strings().erase({part, kind});
    else
        basic_test_strings()[{part, kind}] = text;
}

bool DEV_BASIC_INFO::has_test_string(int kind) const {
    // Kind 0 is excluded, so a text stored for it is never returned by get_string_data.
    return kind != 0 && basic_test_strings().count({m_part, kind}) != 0;
}
// ---- end of the basic-information texts set by tests ----

DEV_DIE_INFO::~DEV_DIE_INFO() = default;

// Succeeds only for kind 5 at a site whose type is 645, and then the site number is the location
// index itself. For anything else it returns false and leaves the output unchanged.
bool DEV_DIE_INFO::get_site_of_kind(uint32_t location_index, int kind, uint32_t& site) const {
    const DYGR_DIE_INFO* die = get_dygr_die_info();
    const DYGR_PLACE_INFO* place_info = die != nullptr ? die->get_place_info() : nullptr;
    if (kind != 5 || place_info == nullptr || location_index >= place_info->size() ||
        place_info->sites()[location_index].type != static_cast<DEV_ELEMENT_ENUM>(645))
        return false;
    site = location_index;
    return true;
}

// Sets up the basic information first, because the device number found there leads to the die and
// its name. The part must have a device in the catalogue.
DEV_DEVICE::DEV_DEVICE(DEV_PART_ENUM part, bool typical) : m_basic(part), m_die(nullptr) {
    m_basic.m_typical = typical;
    const DEV_DEVICE_INFO* device = DEV_PART_MANAGER().find_device(m_basic.get_device_enum());
    if (device == nullptr)
        MSG_INTERNAL_ERROR::report_varg("DEV", __FILE__, __LINE__, "Part %d has no device in the catalogue",
                                        static_cast<int>(part));
    // Owned through a raw pointer and released in the destructor; get_die_info hands it out
    // without passing on ownership.
    m_die = new DYGR_DIE_INFO(device->die);
    const DEV_PART_INFO* info = DEV_PART_MANAGER().find(part);
    // Parts marked with "migration_data" false get no migration object, so m_migration stays empty
    // for them.
    if (info != nullptr && info->migration_data)
        m_migration = std::make_unique<DEV_MIGRATION_INFO>(*info);
}

// Builds, for this part and each migration target, a table from this part's pins to the pins of
// the target. The three vectors grow together, so one index j selects part, package and pin map.
// Entry 0 is the part itself.
DEV_MIGRATION_INFO::DEV_MIGRATION_INFO(const DEV_PART_INFO& part) : m_nonsocket(part.nonsocket_migration) {
    DEV_PART_MANAGER manager;
    const DEV_PKG_INFO* own = &manager.find_device(part.device)->package;
    auto add = [&](const DEV_PART_INFO& other) {
        // A part named twice in the list, or one that lists itself, is entered once.
        if (std::find(m_parts.begin(), m_parts.end(), other.part) != m_parts.end())
            return;
        const DEV_PKG_INFO* package = &manager.find_device(other.device)->package;
        // pin_map is keyed by the target's name and holds only the pins whose names differ. Pins
        // without a rename are looked up under their own name.
        auto renames = part.pin_map.find(other.name);
        std::vector<int> pins(own->get_number_of_pins(), -1);
        for (int pin = 0; pin < own->get_number_of_pins(); ++pin) {
            std::string name = own->get_pin_string_data(pin, 0);
            if (renames != part.pin_map.end()) {
                auto renamed = renames->second.find(name);
                if (renamed != renames->second.end())
                    name = renamed->second;
            }
            // Pins are matched by name, not by number. If pin 5 is "A1" here and is renamed to
            // "B2" for the target, entry 5 holds the target's pin called "B2". A pin without a
            // name gets -1.
            pins[pin] = name.empty() ? -1 : package->get_pin_id_by_string(name);
        }
        m_parts.push_back(other.part);
        m_packages.push_back(package);
        m_pin_maps.push_back(std::move(pins));
    };
    // Must come before the loop, so that index 0 is this part.
    add(part);
    for (const std::string& name : part.migration) {
        const DEV_PART_INFO* other = manager.find(manager.get_part_enum_by_string(name));
        // Names that are not in the catalogue are skipped without an error, so the number of
        // entries can be smaller than the migration list.
        if (other != nullptr)
            add(*other);
    }
}

DEV_PART_ENUM DEV_MIGRATION_INFO::get_part_enum_of(int j) const {
    return j >= 0 && j < get_number_of_migratable_parts() ? m_parts[j] : DEV_PART_INVALID;
}

const DEV_PKG_INFO* DEV_MIGRATION_INFO::get_pkg_info_of(int j) const {
    return j >= 0 && j < get_number_of_migratable_parts() ? m_packages[j] : nullptr;
}

// Checks both indexes and gives -1 if either is out of range, the same value that stands for a pin
// without a name.
int DEV_MIGRATION_INFO::get_pin_mapping(int j, int pin) const {
    if (j < 0 || j >= get_number_of_migratable_parts() || pin < 0 ||
        pin >= static_cast<int>(m_pin_maps[j].size()))
        return -1;
    return m_pin_maps[j][pin];
}

DEV_DEVICE::~DEV_DEVICE() {
    delete m_die;
}

DEV_DIE_INFO* DEV_DEVICE::get_die_info() {
    return m_die;
}

const DEV_DIE_INFO* DEV_DEVICE::get_die_info() const {
    return m_die;
}

namespace {

// Die types set by tests, by part number, for the whole process. They stay in force until removed,
// and access is not locked.
std::map<int, int>& die_type_overrides() {
    static std::map<int, int> overrides;
    return overrides;
}

}  // namespace

int DEV_PART_MANAGER::get_device_die_type_of(DEV_PART_ENUM part, int /*location*/) const {
    // The override is consulted before the catalogue, so it works even for a part the catalogue
    // does not know. Without one, an unknown part gives 0.
    const auto it = die_type_overrides().find(static_cast<int>(part));
    if (it != die_type_overrides().end())
        return it->second;
    const DEV_PART_INFO* info = find(part);
    return info != nullptr ? info->die_type : 0;
}

// A negative type removes the override and brings back the catalogue value; 0 is an ordinary value
// and is stored.
void DEV_PART_MANAGER::set_device_die_type_for_test(DEV_PART_ENUM part, int die_type) {
    if (die_type < 0)
        die_type_overrides().erase(static_cast<int>(part));
    else
        die_type_overrides()[static_cast<int>(part)] = die_type;
}
