/*
 * Answers per-part queries by going from part to device in two lookups, so an unknown part and a
 * missing device end the same way. VESSA types have a second source, a process-wide override table
 * that is consulted before the catalogue data.
 */
#include "devstore_dev.h"

#include <map>
#include <string>
#include <utility>

#include "core_gen.h"

int DEV_PART_MANAGER::get_device_resource_count_of(DEV_PART_ENUM part, DEV_RESOURCE_ENUM resource) const {
    const DEV_PART_INFO* info = find(part);
    const DEV_DEVICE_INFO* device = info != nullptr ? find_device(info->device) : nullptr;
    if (device == nullptr || resource != DEV_RESOURCE_CPU_CORE)
        return -1;
    // Any negative core count is folded into -1, the same answer as for an unknown part or another
    // resource; 0 stays a real count.
    return device->hps_cpu_cores < 0 ? -1 : device->hps_cpu_cores;
}

namespace {

std::map<std::pair<int, std::string>, std::string>& vessa_type_overrides() {
    static std::map<std::pair<int, std::string>, std::string> overrides;
    return overrides;
}

}  // namespace

std::string DEV_PART_MANAGER::get_vessa_type(DEV_PART_ENUM part, const std::string& name) const {
    const std::string position = gen_tolower(name);
    // Overrides come first, so one also works for a part that find does not know. Both writer and
    // reader pass the name through gen_tolower, which keeps the keys matching.
    auto override_it = vessa_type_overrides().find({static_cast<int>(part), position});
    if (override_it != vessa_type_overrides().end())
        return override_it->second;
    const DEV_PART_INFO* info = find(part);
    const DEV_DEVICE_INFO* device = info != nullptr ? find_device(info->device) : nullptr;
    if (device == nullptr)
        return std::string();
    auto it = device->vessa_types.find(position);
    return it != device->vessa_types.end() ? it->second : std::string();
}

void DEV_PART_MANAGER::set_vessa_type_for_test(DEV_PART_ENUM part, const std::string& name,
                                               const std::string& type) {
    vessa_type_overrides()[{static_cast<int>(part), gen_tolower(name)}] = type;
}

void DEV_PART_MANAGER::clear_vessa_types_for_test() {
    vessa_type_overrides().clear();
}
