// The bridge's debug dumps as host commands named after its exports, each passing its words to the
// export. An internal error of the bridge ends the process, so each command first checks the word count
// and what the export will look up: the project, the routing graph, the named blocks and port texts.
#include <tcl.h>

#include <list>
#include <regex>
#include <string>
#include <vector>

#include "bsgi_block_mapper_sys.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_debug_exports_sys.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "host_cmd_bsgi.h"
#include "host_commands.h"
#include "host_preconditions.h"

namespace host_cmd_bsgi_dumps {

using host_cmd_bsgi::fail;
using host_cmd_bsgi::finish;
using host_cmd_bsgi::no_project;
using host_cmd_bsgi::usage;

// The refusal when the bridge cannot walk the device's routing graph now; "" when it can.
std::string no_routing_graph() {
    if (std::string refusal = no_project(); !refusal.empty())
        return refusal;
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const DYGR_DIE_INFO* dygr = die != nullptr ? die->get_dygr_die_info() : nullptr;
    if (dygr == nullptr || dygr->get_route_info() == nullptr || dygr->get_place_info() == nullptr)
        return "the device has no routing-graph die information";
    return "";
}

// The refusal for the first word that names no block of the configuration-bit device; "" when all do.
std::string unknown_block(const std::vector<std::string>& uids) {
    for (const std::string& uid : uids)
        if (!bsgi_is_device_block(uid.c_str()))
            return "no block " + uid + " in the device's configuration bits";
    return "";
}

std::vector<std::string> words_of(int objc, Tcl_Obj* const objv[]) {
    std::vector<std::string> words;
    for (int i = 1; i < objc; ++i)
        words.emplace_back(Tcl_GetString(objv[i]));
    return words;
}

// bsgi_dump_atom_block_mappings: every atom with its location and block.
int cmd_dump_atom_block_mappings(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return usage(interp, "bsgi_dump_atom_block_mappings");
    if (const std::string refusal = no_routing_graph(); !refusal.empty())
        return fail(interp, refusal);
    if (BSGI_COMPILER_PROXY::get_instance()->get_atom_netlist() == nullptr)
        return fail(interp, "the design has no atom netlist");
    // The blocks of an unplaced design cannot be mapped.
    std::vector<BSGI_USED_BLOCK> blocks;
    if (const std::string refusal = bsgi_map_used_blocks(false, blocks); !refusal.empty())
        return fail(interp, refusal);
    if (const std::string atom = bsgi_atom_without_block(); !atom.empty())
        return fail(interp, "atom " + atom + " sits in no block: the dump would stop there");
    bsgi_dump_atom_block_mappings();
    return finish(interp, TCL_OK, "");
}

// bsgi_dump_re_block_mappings: the top-level BLC ports of the FCD, BLC and CRF networks.
int cmd_dump_re_block_mappings(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return usage(interp, "bsgi_dump_re_block_mappings");
    if (const std::string refusal = no_routing_graph(); !refusal.empty())
        return fail(interp, refusal);
    bsgi_dump_re_block_mappings();
    return finish(interp, TCL_OK, "");
}

// bsgi_dump_crf_tie_offs UID: the block's CRF-fed ports and the CRF sources of its FCD inputs.
int cmd_dump_crf_tie_offs(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2)
        return usage(interp, "bsgi_dump_crf_tie_offs uid");
    const std::vector<std::string> words = words_of(objc, objv);
    if (const std::string refusal = no_routing_graph(); !refusal.empty())
        return fail(interp, refusal);
    if (const std::string refusal = unknown_block(words); !refusal.empty())
        return fail(interp, refusal);
    // The fan-in services read the block-name index of a mapper the dump makes when no flow runs.
    std::vector<BSGI_USED_BLOCK> blocks;
    if (const std::string refusal = bsgi_map_used_blocks(false, blocks); !refusal.empty())
        return fail(interp, refusal);
    bsgi_dump_crf_tie_offs(words[0].c_str());
    return finish(interp, TCL_OK, "");
}

// bsgi_dump_dygr_connectivity BLOCK:PORT[i][j]: the routing graph from the port through FCD and BLC edges.
int cmd_dump_dygr_connectivity(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const char* text = "bsgi_dump_dygr_connectivity block:port?[i]??[j]?";
    if (objc != 2)
        return usage(interp, text);
    const std::string port = Tcl_GetString(objv[1]);
    static const std::regex k_port_text(R"(([^:]+):[^:\[\]()]+(\[[0-9]{1,9}\]){0,2})");
    std::smatch match;
    if (!std::regex_match(port, match, k_port_text))
        return usage(interp, text);
    if (const std::string refusal = no_routing_graph(); !refusal.empty())
        return fail(interp, refusal);
    if (const std::string refusal = unknown_block({match[1].str()}); !refusal.empty())
        return fail(interp, refusal);
    if (!bsgi_is_device_port(port.c_str()))
        return fail(interp, "no port " + port + " on the device");
    bsgi_dump_dygr_connectivity(port.c_str());
    return finish(interp, TCL_OK, "");
}

// bsgi_dump_dygr_fcd_block_info UID ?UID ...?: the fan-in and fan-out of every port of the blocks.
int cmd_dump_dygr_fcd_block_info(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc < 2)
        return usage(interp, "bsgi_dump_dygr_fcd_block_info uid ?uid ...?");
    const std::vector<std::string> words = words_of(objc, objv);
    if (const std::string refusal = no_routing_graph(); !refusal.empty())
        return fail(interp, refusal);
    if (const std::string refusal = unknown_block(words); !refusal.empty())
        return fail(interp, refusal);
    std::list<const char*> uids;
    for (const std::string& word : words)
        uids.push_back(word.c_str());
    bsgi_dump_dygr_fcd_block_info(&uids);
    return finish(interp, TCL_OK, "");
}

int register_dump_commands(Tcl_Interp* interp) {
    host_create_command(interp, "bsgi_dump_atom_block_mappings", cmd_dump_atom_block_mappings,
                        HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_dump_re_block_mappings", cmd_dump_re_block_mappings,
                        HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_dump_crf_tie_offs", cmd_dump_crf_tie_offs, HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_dump_dygr_connectivity", cmd_dump_dygr_connectivity,
                        HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_dump_dygr_fcd_block_info", cmd_dump_dygr_fcd_block_info,
                        HOST_NEEDS::NOTHING);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_dump_group(register_dump_commands);

}  // namespace host_cmd_bsgi_dumps
