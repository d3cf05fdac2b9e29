// The bridge command groups' shared steps (host_cmd_bsgi.cpp): standard output flushed before a
// result, the usage and refusal results, and the refusal when the bridge has no project.
#pragma once

#include <tcl.h>

#include <string>

namespace host_cmd_bsgi {

// Standard output flushed, then the result when the text is not empty.
int finish(Tcl_Interp* interp, int code, const std::string& text);
int fail(Tcl_Interp* interp, const std::string& text);
int usage(Tcl_Interp* interp, const std::string& text);
// The refusal when the bridge has no project or serves a design that is gone; "" when it has one.
std::string no_project();

}  // namespace host_cmd_bsgi
