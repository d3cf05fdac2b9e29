// bitbridge's view of the device's configuration-bit database, for the host.
#pragma once

#include <set>
#include <string>

// Adds the device's DBCM block types to the set (INI skip_io_blocks applies).
void bsgi_get_dbcm_block_types(std::set<std::string>& types);
