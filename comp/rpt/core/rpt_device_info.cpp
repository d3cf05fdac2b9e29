/*
 * Fills the 36-byte feature record that tells the report, by device family, which features are on.
 * The constructor sets a neutral state; set_for_families then applies the byte list of the user
 * family and afterwards overwrites the bytes that depend on the base family, so the later step
 * wins where both write a byte. The functions at the end are separate from the record: they step
 * from device to die to routing graph to placement data and return null at the first missing link.
 */
#include "core/rpt_device_info.h"

#include <cstring>
#include <vector>

#include "core_cfg_ini.h"
#include "devstore_dygr.h"

namespace {

// The bytes each class of user family writes; the others keep their values. Two values stand for the
// INI switches read on each call.
constexpr int MEMORY_INI = -1;
constexpr int SKEW_INI = -2;

struct BYTE_SETTING {
    int byte;
    int value;
};

const std::vector<BYTE_SETTING> k_families_15_and_50 = {
    {0, MEMORY_INI}, {1, 1},  {5, 1},  {31, 1}, {32, 1},       {33, 1}, {34, 1}, {22, 0},
    {23, 0},         {29, 1}, {30, 0}, {20, 1}, {2, SKEW_INI}, {28, 1}, {3, 0}};
// The same settings as for families 15 and 50 except byte 29, which is not listed here and so
// keeps its value.
const std::vector<BYTE_SETTING> k_family_48 = {{0, MEMORY_INI}, {1, 1},        {5, 1},  {31, 1}, {32, 1},
                                               {33, 1},         {34, 1},       {22, 0}, {23, 0}, {30, 0},
                                               {20, 1},         {2, SKEW_INI}, {28, 1}, {3, 0}};
const std::vector<BYTE_SETTING> k_family_28 = {{0, 0},  {1, 1},  {2, 0},  {3, 1},  {4, 0},
                                               {5, 1},  {20, 0}, {22, 0}, {23, 0}, {28, 1},
                                               {30, 1}, {31, 0}, {32, 1}, {33, 1}, {34, 0}};
// Byte 1 is not listed, so on a fresh record it stays 0 from the constructor.
const std::vector<BYTE_SETTING> k_other_families = {{0, 0},  {2, 0},  {3, 1},  {4, 0},  {5, 0},
                                                    {20, 0}, {22, 0}, {23, 0}, {28, 1}, {30, 1},
                                                    {31, 0}, {32, 0}, {33, 0}, {34, 0}};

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
    // Zeroing comes first: it would wipe the integer and byte 30, and the family lists rely on it
    // for bytes they leave out.
    std::memset(m_bytes, 0, sizeof m_bytes);
    set_int(3);
    m_bytes[30] = 1;
}

int32_t RPT_DEVICE_INFO::get_int() const {
    int32_t value;
    // The integer lies inside a byte array, so it is copied rather than read through a cast
    // pointer, which would break the aliasing rules.
    std::memcpy(&value, m_bytes + INT_OFFSET, sizeof value);
    return value;
}

void RPT_DEVICE_INFO::set_int(int32_t value) {
    std::memcpy(m_bytes + INT_OFFSET, &value, sizeof value);
}

// Both ends are included: 16 to 19 writes four bytes.
void RPT_DEVICE_INFO::set_flags(int first, int last, uint8_t value) {
    for (int i = first; i <= last; ++i)
        m_bytes[i] = value;
}

void RPT_DEVICE_INFO::set_for_user_family(DEV_FAMILY_ENUM user_family) {
    const int family = static_cast<int>(user_family);
    const std::vector<BYTE_SETTING>& settings = family == 15 || family == 50 ? k_families_15_and_50
                                                : family == 48               ? k_family_48
                                                : family == 28               ? k_family_28
                                                                             : k_other_families;
    const bool memory_content = cfg_is_on("enable_display_memory_content_report_for_MZ_BK", false);
    const bool skew_compensation = cfg_is_on("enable_display_package_skew_compensation_reporting", true);
    for (const BYTE_SETTING& setting : settings) {
        int value = setting.value;
        if (value == MEMORY_INI)
            value = memory_content ? 1 : 0;
        else if (value == SKEW_INI)
            value = skew_compensation ? 1 : 0;
        m_bytes[setting.byte] = static_cast<uint8_t>(value);
    }
}

void RPT_DEVICE_INFO::set_for_families(DEV_FAMILY_ENUM user_family, DEV_FAMILY_ENUM base_family) {
    set_for_user_family(user_family);
    if (is_report_base_family(base_family)) {
        m_bytes[35] = 1;
        // Must follow the user family's list: the list of family 28 writes 0 to this byte, and the
        // base family turns it back to 1.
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

DYGR_DIE_INFO* rpt_get_dygr_die_info(DEV_DEVICE* device) {
    DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    return die != nullptr ? die->get_dygr_die_info() : nullptr;
}

const DYGR_DIE_INFO* rpt_get_dygr_die_info(const DEV_DEVICE* device) {
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    return die != nullptr ? die->get_dygr_die_info() : nullptr;
}

const DYGR_PLACE_INFO* rpt_get_place_info(const DEV_DEVICE* device) {
    const DYGR_DIE_INFO* dygr = rpt_get_dygr_die_info(device);
    return dygr != nullptr ? dygr->get_place_info() : nullptr;
}
