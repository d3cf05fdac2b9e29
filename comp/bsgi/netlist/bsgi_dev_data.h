// The bridge's device data: the borrowed-bit nets table, its archive form and the process-wide holder.
#pragma once

#include "bsgi_borrowed_bit_nets_sys.h"
