// bitbridge's tie-off rule files: the device's hand-edited rules, checked before a flow reads them.
#pragma once

#include <string>

// Why the flows cannot load the current device's tie-off rule files: the folder missing, or a file that
// is not a regular file of a sane size, does not parse, or whose vectors name too many bus indices; the
// text names the folder or the file, and the line where there is one. "" when they can, or when the
// compiled tables are used. Needs the bridge's project.
std::string bsgi_tie_off_rules_refusal();
