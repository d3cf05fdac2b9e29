#include "core/rpt_device_info.h"

#include <cstring>

#include "core_cfg_ini.h"

namespace {

bool is_report_base_family(DEV_FAMILY_ENUM family) {
    switch (static_cast<int>(family)) {
        case 15:
        case 28:
        case 48:
        case 50:
            return true;
        default:
            return false;
    }
}

}  // namespace

RPT_DEVICE_INFO::RPT_DEVICE_INFO() {
    std::memset(m_bytes, 0, sizeof m_bytes);
    set_int(3);
    m_bytes[30] = 1;
}

int32_t RPT_DEVICE_INFO::get_int() const {
    int32_t value;
    std::memcpy(&value, m_bytes + INT_OFFSET, sizeof value);
    return value;
}

void RPT_DEVICE_INFO::set_int(int32_t value) {
    std::memcpy(m_bytes + INT_OFFSET, &value, sizeof value);
}

void RPT_DEVICE_INFO::set_flags(int first, int last, uint8_t value) {
    for (int i = first; i <= last; ++i)
        m_bytes[i] = value;
}

void RPT_DEVICE_INFO::set_for_user_family(DEV_FAMILY_ENUM user_family) {
    const bool memory_content = cfg_is_on("enable_display_memory_content_report_for_MZ_BK", false);
    const bool skew_compensation = cfg_is_on("enable_display_package_skew_compensation_reporting", true);
    const int family = static_cast<int>(user_family);
    if (family == 15 || family == 50 || family == 48) {
        m_bytes[0] = memory_content ? 1 : 0;
        m_bytes[1] = 1;
        m_bytes[5] = 1;
        set_flags(31, 34, 1);
        set_flags(22, 23, 0);
        if (family != 48)
            m_bytes[29] = 1;
        m_bytes[30] = 0;
        m_bytes[20] = 1;
        m_bytes[2] = skew_compensation ? 1 : 0;
        m_bytes[28] = 1;
        m_bytes[3] = 0;
    } else if (family == 28) {
        const uint8_t low[] = {0, 1, 0, 1, 0, 1};
        std::memcpy(m_bytes, low, sizeof low);
        m_bytes[20] = 0;
        set_flags(22, 23, 0);
        m_bytes[28] = 1;
        const uint8_t high[] = {1, 0, 1, 1, 0};
        std::memcpy(m_bytes + 30, high, sizeof high);
    } else {
        const uint8_t low[] = {0, m_bytes[1], 0, 1, 0, 0};
        std::memcpy(m_bytes, low, sizeof low);
        m_bytes[20] = 0;
        set_flags(22, 23, 0);
        m_bytes[28] = 1;
        const uint8_t high[] = {1, 0, 0, 0, 0};
        std::memcpy(m_bytes + 30, high, sizeof high);
    }
}

void RPT_DEVICE_INFO::set_for_families(DEV_FAMILY_ENUM user_family, DEV_FAMILY_ENUM base_family) {
    set_for_user_family(user_family);
    if (is_report_base_family(base_family)) {
        m_bytes[35] = 1;
        m_bytes[4] = 1;
        set_flags(16, 19, 1);
    } else {
        set_flags(16, 18, 1);
        m_bytes[19] = 0;
        m_bytes[35] = 0;
    }
    set_flags(6, 15, 1);
    set_int(3);
}
