// The host's FCL checks and dumps of bitbridge: one command per export, named after it, whose words are
// the export's list. An internal error of the bridge ends the process, so each command refuses a wrong
// count, a missing bridge project and a file that does not open before it calls the export; the export's
// refusal of the file's content (the file, its line and the reason) is the command's error.
#include <sys/stat.h>
#include <tcl.h>

#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "bsgi_debug_exports_sys.h"
#include "core_fio.h"
#include "host_cmd_bsgi.h"
#include "host_commands.h"
#include "host_preconditions.h"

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
    // The file exports return their refusal, "" when they checked the file.
    std::string (*list_export)(const std::list<const char*>*);
    std::string (*path_export)(const char*);
    void (*device_export)(const std::list<const char*>*);
};

const FCL_COMMAND k_commands[] = {
    {"bsgi_check_connectivities", "file", 1, 1, true, nullptr, bsgi_check_connectivities, nullptr},
    {"bsgi_check_single_port_connectivity", "file block port", 3, 3, true,
     bsgi_check_single_port_connectivity, nullptr, nullptr},
    {"bsgi_check_single_block_connectivity", "file block", 2, 2, true, bsgi_check_single_block_connectivity,
     nullptr, nullptr},
    {"bsgi_check_block_type_connectivity", "file ?block ...?", 1, -1, true,
     bsgi_check_block_type_connectivity, nullptr, nullptr},
    {"bsgi_check_ports_on_single_block", "file block", 2, 2, true, bsgi_check_ports_on_single_block, nullptr,
     nullptr},
    {"bsgi_dump_connectivities_on_single_block", "file block", 2, 2, true,
     bsgi_dump_connectivities_on_single_block, nullptr, nullptr},
    {"bsgi_dump_dygr_fcd_port_connectivity", "block port", 2, 2, false, nullptr, nullptr,
     bsgi_dump_dygr_fcd_port_connectivity},
    {"bsgi_dump_fcl_ports_on_single_block", "file block", 2, 2, true, bsgi_dump_fcl_ports_on_single_block,
     nullptr, nullptr},
    {"bsgi_dump_single_port_connectivity", "file block port", 3, 3, true, bsgi_dump_single_port_connectivity,
     nullptr, nullptr},
};

// Whether the path names a regular file that opens for reading.
bool opens(const std::string& path) {
    return fio_input_refusal(path).empty();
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

int refused_or_ok(Tcl_Interp* interp, const std::string& refusal) {
    return refusal.empty() ? finish(interp, TCL_OK, "") : fail(interp, refusal);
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
    if (command.path_export != nullptr)
        return refused_or_ok(interp, command.path_export(texts[0].c_str()));
    std::list<const char*> list;
    for (const std::string& text : texts)
        list.push_back(text.c_str());
    if (command.device_export != nullptr) {
        command.device_export(&list);
        return finish(interp, TCL_OK, "");
    }
    return refused_or_ok(interp, command.list_export(&list));
}

int register_fcl_commands(Tcl_Interp* interp) {
    for (const FCL_COMMAND& command : k_commands)
        host_create_command(interp, command.name, run, HOST_NEEDS::NOTHING,
                            const_cast<FCL_COMMAND*>(&command));
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_fcl_group(register_fcl_commands);

}  // namespace host_cmd_bsgi_fcl
