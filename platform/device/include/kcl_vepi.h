// Vepi library: which device families have vepi registers in their routing.
//
// Stand-in model: the vepi families are the two Korvane families, DEV_FAMILY 28 and 48.
#pragma once

#include "devstore_dev.h"

namespace VEPI {

bool is_vepi_family(DEV_FAMILY_ENUM family);

}  // namespace VEPI
