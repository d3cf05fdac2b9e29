#pragma once

#include <tcl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "khd_snapshot_sys.h"

class HDB_NAMESPACE;
class KHD_DESIGN;

// Registers the host's commands (hierarchy building, the partition report and the project commands)
// in the interpreter.
int host_register_commands(Tcl_Interp* interp);

// A group of host commands kept in a host_cmd_*.cpp file of its own: a static instance adds its
// registration function, which host_register_commands calls after the built-in commands.
struct HOST_COMMAND_GROUP {
    explicit HOST_COMMAND_GROUP(int (*register_fn)(Tcl_Interp*));
};

// Makes the hierarchy the partition report reads.
void host_set_hierarchy(std::unique_ptr<HDB_NAMESPACE> top);

// The one choice that is the text or starts with it; empty when none or several are.
std::optional<std::string> host_match(const std::string& text, const std::vector<std::string>& choices);

// The snapshot a compile writes ("source" to "final", any case) that the text names; otherwise empty,
// with the refusal naming the text and the names accepted as the interpreter's result.
std::optional<KHD_SNAPSHOT> host_snapshot(Tcl_Interp* interp, const std::string& text);

// The last error posted after the first `from` messages (the refusal of the step that failed, after what
// it called posted) with its sub-messages, for a refusal's text; empty when none was.
std::string host_error_since(size_t from);

// The compile's design, for a command whose row needs it open or loaded.
KHD_DESIGN& host_design();

// Sets the command's result to the printed text without its last line end; returns TCL_OK.
int host_set_printed_result(Tcl_Interp* interp, std::string text);
