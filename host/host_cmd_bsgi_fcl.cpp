// The host's FCL checks and dumps of bitbridge: one command per export, named after it, whose words are
// the export's list. An internal error of the bridge ends the process, so each command refuses a wrong
// count, a missing bridge project and a file that does not open before it calls the export.
#include <sys/stat.h>
#include <tcl.h>

#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "bsgi_debug_exports_sys.h"
#include "host_commands.h"

namespace host_cmd_bsgi {

// Defined with the bridge's commands.
int finish(Tcl_Interp* interp, int code, const std::string& text);
int fail(Tcl_Interp* interp, const std::string& text);
int usage(Tcl_Interp* interp, const std::string& text);
std::string no_project();

}  // namespace host_cmd_bsgi

namespace host_cmd_bsgi_fcl {

using host_cmd_bsgi::fail;
using host_cmd_bsgi::finish;
using host_cmd_bsgi::usage;

struct FCL_COMMAND {
    const char* name;
    const char* arguments;  // of the usage text
    int min_words;
    int max_words;  // -1: no limit
    bool file_first;
    void (*list_export)(const std::list<const char*>*);
    void (*path_export)(const char*);
};

const FCL_COMMAND k_commands[] = {
    {"bsgi_check_ports_on_single_block", "file block", 2, 2, true, bsgi_check_ports_on_single_block, nullptr},
    {"bsgi_dump_connectivities_on_single_block", "file block", 2, 2, true,
     bsgi_dump_connectivities_on_single_block, nullptr},
    {"bsgi_dump_fcl_ports_on_single_block", "file block", 2, 2, true, bsgi_dump_fcl_ports_on_single_block,
     nullptr},
    {"bsgi_dump_single_port_connectivity", "file block port", 3, 3, true, bsgi_dump_single_port_connectivity,
     nullptr},
};

// Whether the path names a regular file that opens for reading.
bool opens(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::ifstream in(path);
    return in.is_open();
}

// Whether the single-port dump can split the port text: a port name before any "[", and after the
// name's "[" an index that is not only "]" characters.
bool splits(const std::string& port_text) {
    const size_t name = port_text.find_first_not_of('[');
    if (name == std::string::npos)
        return false;
    const size_t open = port_text.find('[', name);
    if (open == std::string::npos)
        return true;
    const size_t bus = port_text.find_first_not_of('[', open);
    if (bus == std::string::npos)
        return true;
    const std::string bus_text = port_text.substr(bus, port_text.find('[', bus) - bus);
    return bus_text.find_first_not_of(']') != std::string::npos;
}

int run(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const FCL_COMMAND& command = *static_cast<const FCL_COMMAND*>(data);
    const int words = objc - 1;
    if (words < command.min_words || (command.max_words >= 0 && words > command.max_words))
        return usage(interp, std::string(command.name) + " " + command.arguments);
    std::vector<std::string> texts;
    for (int i = 1; i < objc; ++i)
        texts.emplace_back(Tcl_GetString(objv[i]));
    if (texts.size() == 3 && std::string(command.name) == "bsgi_dump_single_port_connectivity" &&
        !splits(texts[2]))
        return usage(interp,
                     std::string(command.name) + " " + command.arguments + " (port: name or name[index])");
    if (const std::string refusal = host_cmd_bsgi::no_project(); !refusal.empty())
        return fail(interp, refusal);
    if (command.file_first && !opens(texts[0]))
        return fail(interp, "Can not open file " + texts[0]);
    if (command.path_export != nullptr) {
        command.path_export(texts[0].c_str());
    } else {
        std::list<const char*> list;
        for (const std::string& text : texts)
            list.push_back(text.c_str());
        command.list_export(&list);
    }
    return finish(interp, TCL_OK, "");
}

int register_fcl_commands(Tcl_Interp* interp) {
    for (const FCL_COMMAND& command : k_commands)
        Tcl_CreateObjCommand(interp, command.name, run, const_cast<FCL_COMMAND*>(&command), nullptr);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_fcl_group(register_fcl_commands);

}  // namespace host_cmd_bsgi_fcl
