// Version library: the version of the running software.
//
// Stand-in model: the software is version 1.0.0; the text with the minor version ("1.0") is also the
// version of the blocks the design database names by default.
#pragma once

#include <string>

std::string ver_get_full_version();        // "1.0.0"
std::string ver_get_version_with_minor();  // "1.0"
