// Vepi library: which device families have vepi registers in their routing, and where a device has
// vepi register locations.
//
// Stand-in model: the vepi families are the two Korvane families, DEV_FAMILY 28 and 48. A location
// (an atom's location index, read as a gid of the die's routing graph) is a vepi register location
// (type 0) when its routing element has a vepi partner; any other location, and every location of a
// device whose routing data is not loaded, has type -1. A UTIL without a device knows no location.
#pragma once

#include <cstdint>

#include "devstore_dev.h"

namespace VEPI {

bool is_vepi_family(DEV_FAMILY_ENUM family);

class UTIL {
  public:
    UTIL() = default;
    explicit UTIL(const DEV_DEVICE* device) : m_device(device) {}
    // 0 for a vepi register location, -1 otherwise.
    int get_vepi_loc_type(uint32_t location_index) const;

  private:
    const DEV_DEVICE* m_device = nullptr;
};

}  // namespace VEPI
