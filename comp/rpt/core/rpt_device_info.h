// The report's feature bytes chosen by device family: bytes 0..23 and 28..35 are flags, bytes 24..27
// one integer. The report manager owns the record; collectors read single bytes of it. And the die data
// of a device.
#pragma once

#include <cstdint>

#include "devstore_dev.h"

// The device element of a number the report reads.
constexpr DEV_ELEMENT_ENUM rpt_element(int number) {
    return static_cast<DEV_ELEMENT_ENUM>(number);
}

struct RPT_DEVICE_INFO {
    enum : int { SIZE = 36, INT_OFFSET = 24 };
    // Flag numbers the report reads.
    enum FLAG : int {
        MEMORY_CONTENT = 0,
        TRANSCEIVER_TABLES = 1,
        PACKAGE_SKEW_COMPENSATION = 2,
        DELAY_CHAIN_LISTS = 3,
        LOGICAL_MEMORY_TABLE = 4,
        PLL_AND_COUNTER_SUMMARY = 5,
        PLL_REPORT = 5,
        HRAM = 4,  // base family 15, 28, 48 or 50
        LVDS = 19,
        DPA = 20,
        LVDS_TITLES = 19,
        DPA_LVDS_TITLES = 20,
        INPUT_TERMINATION_MAP = 28,
        RESOURCE_USAGE_LOGIC = 35,
    };

    // Zero-filled, then the integer 3 and flag 30.
    RPT_DEVICE_INFO();

    void set_for_user_family(DEV_FAMILY_ENUM user_family);
    void set_for_families(DEV_FAMILY_ENUM user_family, DEV_FAMILY_ENUM base_family);

    uint8_t get_byte(int index) const { return m_bytes[index]; }
    bool is_set(int flag) const { return m_bytes[flag] != 0; }
    int32_t get_int() const;

  private:
    void set_flags(int first, int last, uint8_t value);
    void set_int(int32_t value);

    uint8_t m_bytes[SIZE];
};

static_assert(sizeof(RPT_DEVICE_INFO) == RPT_DEVICE_INFO::SIZE);

class DYGR_DIE_INFO;
class DYGR_PLACE_INFO;
// The routing-graph information of the device's die; null without a device or die.
DYGR_DIE_INFO* rpt_get_dygr_die_info(DEV_DEVICE* device);
const DYGR_DIE_INFO* rpt_get_dygr_die_info(const DEV_DEVICE* device);
// Its placement information; null as above or while the placement data is not loaded.
const DYGR_PLACE_INFO* rpt_get_place_info(const DEV_DEVICE* device);
