// The debug exports of the flows and the port maps.
#pragma once

#include "bsgi_debug_exports_sys.h"

// The file the port-map dump writes, in the working directory.
inline constexpr const char* BSGI_U2B2_PORT_MAP_FILE = "u2b2_top_level_port_map.txt";
