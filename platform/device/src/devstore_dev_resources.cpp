#include "devstore_dev.h"

int DEV_PART_MANAGER::get_device_resource_count_of(DEV_PART_ENUM part, DEV_RESOURCE_ENUM resource) const {
    const DEV_PART_INFO* info = find(part);
    const DEV_DEVICE_INFO* device = info != nullptr ? find_device(info->device) : nullptr;
    if (device == nullptr || resource != DEV_RESOURCE_CPU_CORE)
        return -1;
    return device->hps_cpu_cores < 0 ? -1 : device->hps_cpu_cores;
}
