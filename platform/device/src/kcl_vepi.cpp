/*
 * Tests a family against two accepted numbers and looks up a location's partner. The lookup
 * answers 0 when there is one and -1 otherwise, also when device, die or routing data is absent.
 */
#include "kcl_vepi.h"

#include "devstore_dygr.h"

bool VEPI::is_vepi_family(DEV_FAMILY_ENUM family) {
    return static_cast<int>(family) == 28 || static_cast<int>(family) == 48;
}

int VEPI::UTIL::get_vepi_loc_type(uint32_t location_index) const {
    const DEV_DIE_INFO* die = m_device != nullptr ? m_device->get_die_info() : nullptr;
    const DYGR_DIE_INFO* dygr = die != nullptr ? die->get_dygr_die_info() : nullptr;
    const DYGR_ROUTE_INFO* route = dygr != nullptr ? dygr->get_route_info() : nullptr;
    return route != nullptr && route->get_vepi_partner(location_index) != DEV_ILLEGAL_GLOBAL_ID ? 0 : -1;
}
