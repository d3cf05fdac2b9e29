#include "kcl_vepi.h"

bool VEPI::is_vepi_family(DEV_FAMILY_ENUM family) {
    return static_cast<int>(family) == 28 || static_cast<int>(family) == 48;
}
