#include "core_verno.h"

std::string ver_get_full_version() {
    return "1.0.0";
}

std::string ver_get_version_with_minor() {
    return "1.0";
}
