// The debug exports of the flows and the port maps.
#pragma once

#include "bsgi_debug_exports_sys.h"
