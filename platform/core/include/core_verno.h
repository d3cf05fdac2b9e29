// Version library: the version of the running software.
//
// Stand-in model: the software is version 1.0.0; the text with the minor version ("1.0") is also the
// version of the blocks the design database names by default. The build is not a release-branch
// build unless a test or the host says so (ver_set_release_branch).
#pragma once

#include <string>

std::string ver_get_full_version();        // "1.0.0"
std::string ver_get_version_with_minor();  // "1.0"

// Whether the running software is a release-branch build.
bool ver_is_release_branch();
void ver_set_release_branch(bool release_branch);
