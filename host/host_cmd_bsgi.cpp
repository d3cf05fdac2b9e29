// The host's side of bitbridge: the bridge's project and device loading and its import into netlists
// of the bitstream generator the host keeps by name. An internal error of the bridge ends the process,
// so every command checks what the user typed, and the state the bridge needs, before it calls it.
#include <tcl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bsgi_asm_bits_sys.h"
#include "bsgi_block_mapper_sys.h"
#include "bsgi_borrowed_bit_nets_sys.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_dbcm_proxy_sys.h"
#include "bsgi_debug_exports_sys.h"
#include "bsgi_flow_tracker_sys.h"
#include "bsgi_flows_sys.h"
#include "bsgi_import_sys.h"
#include "bsgi_netlist_simplifier_sys.h"
#include "bsgi_routing_processor_sys.h"
#include "bsgi_tie_off_rules_sys.h"
#include "cmp_bsg.h"
#include "core_fio.h"
#include "devstore_dbcm.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "host_cmd_bsgi.h"
#include "host_commands.h"
#include "host_preconditions.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_pdb.h"
#include "store_u2b2_cdb.h"

namespace host_cmd_bsgi {

// The netlists by name, the design the bridge was first bound to and the manager current then.
struct BRIDGE_STATE {
    std::map<std::string, std::unique_ptr<BSG_NETLIST>> netlists;
    const KHD_DESIGN* bound_design = nullptr;
    const DBCM_DB_MANAGER* bound_manager = nullptr;
};

BRIDGE_STATE& state() {
    static BRIDGE_STATE s;
    return s;
}

// Standard output flushed, then the result.
int finish(Tcl_Interp* interp, int code, const std::string& text = "") {
    std::cout.flush();
    std::fflush(stdout);
    if (!text.empty())
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return code;
}

int fail(Tcl_Interp* interp, const std::string& text) {
    return finish(interp, TCL_ERROR, text);
}

int usage(Tcl_Interp* interp, const std::string& text) {
    return fail(interp, "usage: " + text);
}

// The loaded design "", or null.
KHD_DESIGN* loaded_design() {
    KHD_ROOT& root = KHD_ROOT::get();
    if (!root.ensure_initialized() || !root.has_design(""))
        return nullptr;
    KHD_DESIGN* design = root.get_design("");
    return design->get_db_utils().is_loaded() ? design : nullptr;
}

// The refusal when the design the bridge was bound to is gone; "" while it serves.
std::string stale_bridge() {
    const BRIDGE_STATE& s = state();
    if (s.bound_design == nullptr)
        return "";
    if (loaded_design() != s.bound_design ||
        (s.bound_manager != nullptr && !DBCM_DB_MANAGER::is_alive(s.bound_manager)))
        return "the bridge serves the first design of a process: start a new shell";
    return "";
}

BSG_NETLIST* netlist_of(const std::string& name) {
    auto it = state().netlists.find(name);
    return it == state().netlists.end() ? nullptr : it->second.get();
}

// bsgi_init_project: the compiler proxy over the loaded design, its chip's part made current first.
int cmd_init_project(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return usage(interp, "bsgi_init_project");
    if (const std::string stale = stale_bridge(); !stale.empty())
        return fail(interp, stale);
    KHD_DESIGN* design = loaded_design();
    if (design == nullptr || !design->get_flat().has_chip_db() ||
        !design->get_top_partition().get_state(KHD_PARTITION::s_unspecified).has_hdb())
        return fail(interp, "no design loaded: call khd_design_load first");
    if (BSGI_COMPILER_PROXY::s_instance != nullptr)
        return fail(interp, "the bridge's project is open: call bsgi_unload_project first");
    if (const std::string why = dev_data_error(); !why.empty())
        return fail(interp, "the device data cannot be read: " + why);
    CDB_CHIP_DB_ENTRY* chip = &design->get_flat().get_chip_db();
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr || device->get_basic_info()->get_part_enum() != chip->get_part_enum())
        if (!DMGR_UTILITY::create_device(chip->get_part_enum()))
            return fail(interp, "the design's part is not in the device catalogue");
    // The bridge reaches the chip entry through the top partition's namespace while it is made.
    const HDB_NAMESPACE* top = &design->get_top_partition().get_hdb();
    CDB_DB_ENTRIES* lent = nullptr;
    if (CDB_CMP_ENTRY::get_db_entries_no_update(top) == nullptr) {
        lent = new CDB_DB_ENTRIES(const_cast<HDB_NAMESPACE*>(top));
        lent->set_chip_db_entry(chip);
        CDB_CMP_ENTRY::set_db_entries(top, lent);
    } else if (CDB_CMP_ENTRY::get_db_entries_no_update(top)->get_chip_db_entry() == nullptr) {
        return fail(interp, "no design loaded: call khd_design_load first");
    }
    bsgi_init_project();
    if (lent != nullptr) {
        lent->set_chip_db_entry(nullptr);
        CDB_CMP_ENTRY::set_db_entries(top, nullptr);
    }
    state().bound_design = design;
    state().bound_manager = DBCM_DB_MANAGER::get_instance();
    return finish(interp, TCL_OK);
}

// bsgi_unload_project: deletes the compiler proxy.
int cmd_unload_project(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return usage(interp, "bsgi_unload_project");
    if (BSGI_COMPILER_PROXY::s_instance == nullptr)
        return fail(interp, "no bridge project: call bsgi_init_project first");
    bsgi_unload_project();
    return finish(interp, TCL_OK);
}

// bsgi_load_device PART: makes the part current with its configuration-bit chip.
int cmd_load_device(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2)
        return usage(interp, "bsgi_load_device part");
    if (const std::string stale = stale_bridge(); !stale.empty())
        return fail(interp, stale);
    if (const std::string why = dev_data_error(); !why.empty())
        return fail(interp, "the device data cannot be read: " + why);
    const std::string part = Tcl_GetString(objv[1]);
    const DEV_PART_ENUM part_enum = dstr_get_dev_part_enum_by_string(part);
    if (!dstr_is_valid_dev_part_enum(part_enum))
        return fail(interp, "unknown part " + part);
    // The open project's atoms are placed on its own part: another would leave them without pads.
    const DEV_DEVICE* current = DMGR_UTILITY::get_current_device();
    if (BSGI_COMPILER_PROXY::s_instance != nullptr &&
        (current == nullptr || current->get_basic_info()->get_part_enum() != part_enum))
        return fail(interp, "the bridge's project is open: call bsgi_unload_project first");
    bsgi_load_device(part.c_str());
    const DBCM_DB_MANAGER* manager = DBCM_DB_MANAGER::get_instance();
    if (manager != nullptr)
        std::cout << "chips of " << manager->get_name() << ": " << manager->get_num_chips() << "\n";
    return finish(interp, TCL_OK);
}

// The refusal when the bridge has no project; "" when it has one.
std::string no_project() {
    if (const std::string stale = stale_bridge(); !stale.empty())
        return stale;
    return BSGI_COMPILER_PROXY::s_instance == nullptr ? "no bridge project: call bsgi_init_project first"
                                                      : "";
}

size_t trees_of(const KGL::FOREST<int, int>& forest) {
    size_t trees = 0;
    for (int root = forest.get_first_root(); forest.is_valid(root); root = forest.get_next_sibling(root))
        ++trees;
    return trees;
}

// bsgi_proxy_info: the design, device, families, networks and configuration-bit data the bridge sees.
int cmd_proxy_info(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return usage(interp, "bsgi_proxy_info");
    if (const std::string refusal = no_project(); !refusal.empty())
        return fail(interp, refusal);
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    std::cout << "bsgi design " << proxy->get_design_name() << " device "
              << (device != nullptr ? dstr_get_debug_string(device->get_basic_info()->get_device_enum())
                                    : "(none)")
              << " families " << proxy->get_base_family_enum() << "/" << proxy->get_internal_family_enum()
              << "\n";
    std::cout << "bsgi networks BLC " << trees_of(proxy->get_re_network(DYGR_SUBGRAPH_BLC)) << " CRF "
              << trees_of(proxy->get_re_network(DYGR_SUBGRAPH_CRF)) << " FCD "
              << trees_of(proxy->get_re_network(DYGR_SUBGRAPH_FCD)) << "\n";
    std::cout << "bsgi bcm data " << (proxy->bcm_data_available() ? 1 : 0) << "\n";
    return finish(interp, TCL_OK);
}

// bsgi_netlist_new NAME: a new empty netlist (one of the name made before is replaced).
int cmd_netlist_new(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2)
        return usage(interp, "bsgi_netlist_new name");
    state().netlists[Tcl_GetString(objv[1])] = std::make_unique<BSG_NETLIST>();
    return finish(interp, TCL_OK);
}

// NAME ?-routing? of the import commands: the design's atoms into the netlist and, for the listed flows,
// then the flows of the tracked blocks (block nodes are made once per netlist, so it must be empty).
int run_import(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], const char* text, bool listed_flows) {
    if (objc != 2 && objc != 3)
        return usage(interp, text);
    const bool routing = objc == 3;
    if (routing && std::string(Tcl_GetString(objv[2])) != "-routing")
        return usage(interp, text);
    const std::string name = Tcl_GetString(objv[1]);
    BSG_NETLIST* netlist = netlist_of(name);
    if (netlist == nullptr)
        return fail(interp, "no netlist " + name);
    if (const std::string refusal = no_project(); !refusal.empty())
        return fail(interp, refusal);
    if (BSGI_COMPILER_PROXY::get_instance()->get_atom_netlist() == nullptr)
        return fail(interp, "no design loaded: call khd_design_load first");
    // An atom imported twice would find its node and keep it, but add its pin again.
    if (!listed_flows && (!netlist->get_nodes().empty() || !netlist->get_pins().empty()))
        return fail(interp, "netlist " + name + " is not empty");
    if (listed_flows &&
        (!netlist->get_nodes().empty() || !netlist->get_pins().empty() || netlist->get_recipes().size() != 0))
        return fail(interp, "netlist " + name + " is not empty: bsgi_netlist_new " + name + " first");
    if (const std::string refusal = bsgi_pin_pad_refusal(); !refusal.empty())
        return fail(interp, refusal);
    if (listed_flows && BSGI_COMPILER_PROXY::get_instance()->bcm_data_available())
        if (const std::string refusal = bsgi_flow_refusal(); !refusal.empty())
            return fail(interp, refusal);
    if (listed_flows)
        if (const std::string refusal = bsgi_tie_off_rules_refusal(); !refusal.empty())
            return fail(interp, refusal);
    if (routing)
        bsgi_import_atom_netlist_routing(netlist);
    else
        bsgi_import_atom_netlist(netlist);
    if (listed_flows) {
        if (routing)
            bsgi_run_listed_flows_routing(netlist);
        else
            bsgi_run_listed_flows(netlist);
    }
    return finish(interp, TCL_OK);
}

// bsgi_import NAME ?-routing?: the design's atoms into the netlist.
int cmd_import(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return run_import(interp, objc, objv, "bsgi_import name ?-routing?", false);
}

// bsgi_netlist_info NAME: its counts.
int cmd_netlist_info(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2)
        return usage(interp, "bsgi_netlist_info name");
    const std::string name = Tcl_GetString(objv[1]);
    const BSG_NETLIST* netlist = netlist_of(name);
    if (netlist == nullptr)
        return fail(interp, "no netlist " + name);
    std::cout << "netlist " << name << ": " << netlist->get_nodes().size() << " nodes, "
              << netlist->get_pins().size() << " pins, " << netlist->get_num_nets() << " nets, "
              << netlist->get_recipes().size() << " recipes\n";
    return finish(interp, TCL_OK);
}

// The refusal when a flow of the type is tracked already.
std::string tracked_refusal(const std::string& type) {
    return "flow " + type + " is already tracked: bsgi_flow_reset first";
}

// The refusal for the first type of the list that is tracked already or listed twice; "" when none.
std::string first_tracked(const std::vector<std::string>& types) {
    std::set<std::string> tracked = BSGI_FLOW_TRACKER::get_instance().get_all_flows();
    for (const std::string& type : types)
        if (!tracked.insert(type).second)
            return tracked_refusal(type);
    return "";
}

// bsgi_flow_add TEXT ?TEXT...?: block types to import, or "instance:<block>" for single blocks.
int cmd_flow_add(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc < 2)
        return usage(interp, "bsgi_flow_add text ?text ...?");
    std::vector<std::string> texts;
    std::vector<std::string> types;
    for (int i = 1; i < objc; ++i) {
        texts.emplace_back(Tcl_GetString(objv[i]));
        if (texts.back().rfind("instance:", 0) != 0)
            types.push_back(texts.back());
    }
    if (const std::string refusal = first_tracked(types); !refusal.empty())
        return fail(interp, refusal);
    for (const std::string& text : texts)
        BSGI_FLOW_TRACKER::get_instance().add_flow(text);
    return finish(interp, TCL_OK);
}

// bsgi_flow_defaults: every supported block type of the device's configuration bits.
int cmd_flow_defaults(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return usage(interp, "bsgi_flow_defaults");
    if (const std::string refusal = no_project(); !refusal.empty())
        return fail(interp, refusal);
    if (const std::string refusal = first_tracked(bsgi_flow_default_types()); !refusal.empty())
        return fail(interp, refusal);
    BSGI_FLOW_TRACKER::get_instance().add_all_default_flows();
    return finish(interp, TCL_OK);
}

// bsgi_flow_reset: forgets the tracked flows and enabled blocks.
int cmd_flow_reset(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return usage(interp, "bsgi_flow_reset");
    BSGI_FLOW_TRACKER::get_instance().reset();
    return finish(interp, TCL_OK);
}

// bsgi_run_flows NAME ?-routing?: the design's atoms into the empty netlist, then the listed flows.
int cmd_run_flows(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return run_import(interp, objc, objv, "bsgi_run_flows name ?-routing?", true);
}

// ---- simplifier, pin renaming, port use and configuration-bit segments ----

// The netlist's refusal for the simplifier: a virtual-pin node with more than one port on a net ends
// the run with an internal error. "" when none has.
std::string virtual_pin_refusal(const BSG_NETLIST& netlist) {
    for (const BSG_NODE* node : netlist.get_nodes()) {
        if (!node->get_properties().has_string_key("virtual_pin"))
            continue;
        const std::vector<BSG_PORT*> ports = node->get_ports();
        if (std::count_if(ports.begin(), ports.end(),
                          [](const BSG_PORT* p) { return p->get_net() != nullptr; }) > 1)
            return "virtual pin has multiple iterms/oterms: " + node->get_name();
    }
    return "";
}

// bsgi_optimize NAME: the netlist simplifier over the netlist.
int cmd_optimize(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2)
        return usage(interp, "bsgi_optimize name");
    const std::string name = Tcl_GetString(objv[1]);
    BSG_NETLIST* netlist = netlist_of(name);
    if (netlist == nullptr)
        return fail(interp, "no netlist " + name);
    if (const std::string refusal = virtual_pin_refusal(*netlist); !refusal.empty())
        return fail(interp, refusal);
    bsgi_optimize_bsg_netlist(netlist);
    return finish(interp, TCL_OK);
}

// bsgi_rename_pins NAME: every pin of the netlist to its ICD name.
int cmd_rename_pins(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2)
        return usage(interp, "bsgi_rename_pins name");
    const std::string name = Tcl_GetString(objv[1]);
    BSG_NETLIST* netlist = netlist_of(name);
    if (netlist == nullptr)
        return fail(interp, "no netlist " + name);
    bsgi_rename_pins_to_icd_names(netlist);
    return finish(interp, TCL_OK);
}

// bsgi_port_used NAME BLOCK PORT: whether the block's port is connected.
int cmd_port_used(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 4)
        return usage(interp, "bsgi_port_used name block port");
    const std::string name = Tcl_GetString(objv[1]);
    BSG_NETLIST* netlist = netlist_of(name);
    if (netlist == nullptr)
        return fail(interp, "no netlist " + name);
    const char* block = Tcl_GetString(objv[2]);
    const char* port = Tcl_GetString(objv[3]);
    const BSG_NODE* node = netlist->lookup_node(block);
    if (node == nullptr)
        return fail(interp, "Cannot find block in the netlist, please check the name!");
    if (node->lookup_full_port_string(port) == nullptr)
        return fail(interp, "Cannot find port on the block, please check the name!");
    const std::vector<const char*> texts = {block, port};
    const bool used = bsgi_single_port_is_used(&texts, netlist);
    std::cout << "port used: " << (used ? 1 : 0) << "\n";
    return finish(interp, TCL_OK);
}

// A number of at most nine decimal digits; false for any other text.
bool small_number(const std::string& text, int& value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoi(text);
    return true;
}

// bsgi_segment_bits BLOCK KIND SEGMENT: a segment of the block's assembled bits.
int cmd_segment_bits(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 4)
        return usage(interp, "bsgi_segment_bits block kind segment");
    const std::string block = Tcl_GetString(objv[1]);
    const std::string kind_text = Tcl_GetString(objv[2]);
    const std::string segment_text = Tcl_GetString(objv[3]);
    int kind = 0;
    int segment = 0;
    if (!small_number(kind_text, kind) || !small_number(segment_text, segment))
        return usage(interp, "bsgi_segment_bits block kind segment (kind and segment are numbers)");
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    const DBCM_CHIP* chip = bundle != nullptr ? bundle->get_chip() : nullptr;
    if (chip == nullptr)
        return fail(interp, "no configuration-bit chip: call bsgi_init_project first");
    const DBCM_INSTANCE* instance = chip->get_instance(dbcm_symbol(block));
    if (instance == nullptr)
        return fail(interp, "no configuration-bit instance " + block);
    if (const std::string refusal = bsgi_asm_bits_unavailable(); !refusal.empty())
        return fail(interp, refusal);
    std::string bits;
    const std::string label = "segment " + kind_text + "/" + segment_text + " of " + block;
    if (bsgi_get_segment_bits(*instance, kind, static_cast<size_t>(segment), bits))
        std::cout << label << ": " << bits << "\n";
    else
        std::cout << "no " << label << "\n";
    return finish(interp, TCL_OK);
}

// ---- end of simplifier, pin renaming, port use and configuration-bit segments ----

int register_commands(Tcl_Interp* interp) {
    host_create_command(interp, "bsgi_init_project", cmd_init_project,
                        HOST_NEEDS::NO_LIGHT_OR_FLAT_LOAD | HOST_NEEDS::CHANGES_SESSION);
    host_create_command(interp, "bsgi_unload_project", cmd_unload_project, HOST_NEEDS::CHANGES_SESSION);
    host_create_command(interp, "bsgi_load_device", cmd_load_device, HOST_NEEDS::CHANGES_SESSION);
    host_create_command(interp, "bsgi_proxy_info", cmd_proxy_info, HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_netlist_new", cmd_netlist_new, HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_import", cmd_import, HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_netlist_info", cmd_netlist_info, HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_flow_add", cmd_flow_add, HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_flow_defaults", cmd_flow_defaults, HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_flow_reset", cmd_flow_reset, HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_run_flows", cmd_run_flows, HOST_NEED_BRIDGE_DESIGN_PLACED);
    host_create_command(interp, "bsgi_optimize", cmd_optimize, HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_rename_pins", cmd_rename_pins, HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_port_used", cmd_port_used, HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_segment_bits", cmd_segment_bits, HOST_NEEDS::NOTHING);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_group(register_commands);

// ---- debug exports and the borrowed-bit nets table ----

// bsgi_used_uids: "used uids: <n>", then the UIDs one a line.
int cmd_used_uids(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return usage(interp, "bsgi_used_uids");
    if (const std::string refusal = no_project(); !refusal.empty())
        return fail(interp, refusal);
    // The blocks of an unplaced design cannot be mapped.
    std::vector<BSGI_USED_BLOCK> blocks;
    if (const std::string refusal = bsgi_map_used_blocks(false, blocks); !refusal.empty())
        return fail(interp, refusal);
    const std::set<std::string> uids = bsgi_get_used_uids();
    std::cout << "used uids: " << uids.size() << "\n";
    for (const std::string& uid : uids)
        std::cout << uid << "\n";
    return finish(interp, TCL_OK);
}

// bsgi_dump_port_mapping: the routing port maps into "u2b2_top_level_port_map.txt" of the working folder.
int cmd_dump_port_mapping(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return usage(interp, "bsgi_dump_port_mapping");
    if (const std::string refusal = no_project(); !refusal.empty())
        return fail(interp, refusal);
    if (DBCM_DB_MANAGER::get_instance() == nullptr ||
        (DBCM_BUNDLE_SINGLETON::get_bundle() == nullptr && U2B2_PORT_MAP_DB::read_from_pdb() == nullptr))
        return fail(interp, "no port-map database: the design has no configuration-bit data");
    // The dump tells nothing of its file, so a target it would not write is refused first.
    if (const std::string refusal = fio_output_target_refusal(BSGI_U2B2_PORT_MAP_FILE); !refusal.empty())
        return fail(interp, "cannot write " +
                                FIO_PATH(BSGI_U2B2_PORT_MAP_FILE).become_absolute("").fullpath() + ": " +
                                refusal);
    bsgi_dump_u2b2_port_mapping();
    return finish(interp, TCL_OK);
}

// bsgi_extract_json ?-extend? FILE NAME...: the atoms of the named blocks into one JSON file.
int cmd_extract_json(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const char* text = "bsgi_extract_json ?-extend? file name ...";
    int first = 1;
    bool extend = false;
    if (objc > 1 && std::string(Tcl_GetString(objv[1])) == "-extend") {
        extend = true;
        first = 2;
    }
    if (objc < first + 2)
        return usage(interp, text);
    if (const std::string refusal = no_project(); !refusal.empty())
        return fail(interp, refusal);
    const std::string file = Tcl_GetString(objv[first]);
    if (file.empty())
        return usage(interp, text);
    std::list<const char*> names;
    for (int i = first + 1; i < objc; ++i)
        names.push_back(Tcl_GetString(objv[i]));
    if (const std::string refusal = bsgi_tie_off_rules_refusal(); !refusal.empty())
        return fail(interp, refusal);
    if (!bsgi_extract_cdb_atoms_to_json(&names, extend, file)) {
        const std::string why = fio_output_target_refusal(file);
        return fail(interp, "could not write " + file + (why.empty() ? "" : ": " + why));
    }
    return finish(interp, TCL_OK);
}

// Why the borrowed-bit nets archive of the file cannot be written; "" when it can. A write the archive
// cannot make ends the process, so the target is checked first.
std::string bb_nets_refusal(const std::string& file) {
    const std::string text = "cannot write the borrowed-bit nets file ";
    if (file.empty() || file.back() == '/')
        return text + file;
    const std::string target = file + "." + PDB_DDB_SEG_BASE::extension();
    const std::string refusal = fio_output_target_refusal(target);
    return refusal.empty() ? refusal : text + target + ": " + refusal;
}

// bsgi_bb_nets_roundtrip FILE: a table of two symbols, three ports and one net written to the file and
// read back.
int cmd_bb_nets_roundtrip(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2)
        return usage(interp, "bsgi_bb_nets_roundtrip file");
    const std::string file = Tcl_GetString(objv[1]);
    if (const std::string refusal = bb_nets_refusal(file); !refusal.empty())
        return fail(interp, refusal);
    BSGI_BORROWED_BIT_NETS table;
    table.add_uid(KSYM::use(0, "LAB_X0_Y0_N0"));
    table.add_uid(KSYM::use(0, "LAB_X0_Y1_N0"));
    table.add_port("bb_in[0]");
    table.add_port("bb_in[1]");
    table.add_port("bb_out[0]");
    table.add_net(0, 1, 1, 2);
    table.write_to_file(file);
    std::unique_ptr<BSGI_BORROWED_BIT_NETS> read(BSGI_BORROWED_BIT_NETS::load_from_file(file));
    if (read == nullptr)
        return fail(interp, "could not read the borrowed-bit nets file " + file);
    std::cout << "borrowed-bit nets: " << read->get_num_uids() << " uids, " << read->get_num_ports()
              << " ports, " << read->get_num_nets() << " nets\n";
    return finish(interp, TCL_OK);
}

int register_export_commands(Tcl_Interp* interp) {
    host_create_command(interp, "bsgi_used_uids", cmd_used_uids, HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_dump_port_mapping", cmd_dump_port_mapping, HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_extract_json", cmd_extract_json, HOST_NEED_BRIDGE_DESIGN_PLACED);
    host_create_command(interp, "bsgi_bb_nets_roundtrip", cmd_bb_nets_roundtrip, HOST_NEEDS::NOTHING);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_export_group(register_export_commands);

// ---- borrowed-bit nets file and the routing clean-up ----

// bsgi_bb_nets_write FILE ?{BORROWER BPORT LENDER LPORT} ...?: the process-wide table built from the
// entries (each block and port name added once) and written to the file.
int cmd_bb_nets_write(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const char* text = "bsgi_bb_nets_write file ?{borrower bport lender lport} ...?";
    if (objc < 2)
        return usage(interp, text);
    std::vector<std::vector<std::string>> entries;
    for (int i = 2; i < objc; ++i) {
        int count = 0;
        Tcl_Obj** words = nullptr;
        if (Tcl_ListObjGetElements(nullptr, objv[i], &count, &words) != TCL_OK || count != 4)
            return usage(interp, text);
        std::vector<std::string>& entry = entries.emplace_back();
        for (int w = 0; w < count; ++w) {
            entry.emplace_back(Tcl_GetString(words[w]));
            if (entry.back().empty())
                return usage(interp, text);
        }
    }
    const std::string file = Tcl_GetString(objv[1]);
    if (const std::string refusal = bb_nets_refusal(file); !refusal.empty())
        return fail(interp, refusal);
    if (BSGI_DEV_DATA_SINGLETON::get_borrowed_bit_nets() != nullptr)
        return fail(interp, "a borrowed-bit nets table is being built already");
    BSGI_DEV_DATA_SINGLETON::create_borrowed_bit_nets();
    BSGI_BORROWED_BIT_NETS* table = BSGI_DEV_DATA_SINGLETON::get_borrowed_bit_nets();
    std::map<std::string, uint64_t> uids;
    std::map<std::string, uint64_t> ports;
    const auto uid_index = [&](const std::string& name) {
        auto [it, added] = uids.emplace(name, uids.size());
        if (added)
            table->add_uid(KSYM::use(0, name));
        return it->second;
    };
    const auto port_index = [&](const std::string& name) {
        auto [it, added] = ports.emplace(name, ports.size());
        if (added)
            table->add_port(name);
        return it->second;
    };
    for (const std::vector<std::string>& entry : entries) {
        const uint64_t borrower = uid_index(entry[0]);
        const uint64_t borrower_port = port_index(entry[1]);
        const uint64_t lender = uid_index(entry[2]);
        const uint64_t lender_port = port_index(entry[3]);
        table->add_net(borrower, borrower_port, lender, lender_port);
    }
    table->write_to_file(file);
    const uint64_t nets = table->get_num_nets();
    BSGI_DEV_DATA_SINGLETON::destroy_borrowed_bit_nets();
    std::cout << "borrowed-bit nets written: " << nets << " nets\n";
    return finish(interp, TCL_OK);
}

// bsgi_routing_cleanup NAME: ports left connected without a net set unconnected.
int cmd_routing_cleanup(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2)
        return usage(interp, "bsgi_routing_cleanup name");
    const std::string name = Tcl_GetString(objv[1]);
    BSG_NETLIST* netlist = netlist_of(name);
    if (netlist == nullptr)
        return fail(interp, "no netlist " + name);
    size_t dangling = 0;
    for (const BSG_NODE* node : netlist->get_nodes())
        for (const BSG_PORT* port : node->get_ports())
            if (port->get_net() == nullptr && port->get_connection_type() == BSG_PORT::CONNECTED)
                ++dangling;
    bsgi_routing_cleanup_netlist(netlist);
    std::cout << "clean-up of " << name << ": " << dangling << " ports set unconnected\n";
    return finish(interp, TCL_OK);
}

int register_routing_commands(Tcl_Interp* interp) {
    host_create_command(interp, "bsgi_bb_nets_write", cmd_bb_nets_write, HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_routing_cleanup", cmd_routing_cleanup, HOST_NEEDS::NOTHING);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_routing_group(register_routing_commands);
// ---- flow forcing ----

// bsgi_flow_force_bits: block types without a tracked flow, and those tracked from now on, take "bits".
int cmd_flow_force_bits(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return usage(interp, "bsgi_flow_force_bits");
    BSGI_FLOW_TRACKER::get_instance().force_all_flows_to_bits();
    return finish(interp, TCL_OK);
}

int register_force_commands(Tcl_Interp* interp) {
    host_create_command(interp, "bsgi_flow_force_bits", cmd_flow_force_bits, HOST_NEEDS::NOTHING);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_force_group(register_force_commands);
// ---- the device's configuration-bit block types and routing edges ----

// bsgi_dbcm_block_types: "DBCM block types: <n>", then the names one a line.
int cmd_dbcm_block_types(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return usage(interp, "bsgi_dbcm_block_types");
    if (const std::string refusal = no_project(); !refusal.empty())
        return fail(interp, refusal);
    std::set<std::string> types;
    bsgi_get_dbcm_block_types(types);
    std::cout << "DBCM block types: " << types.size() << "\n";
    for (const std::string& type : types)
        std::cout << "  " << type << "\n";
    return finish(interp, TCL_OK);
}

// A routing gid typed as a decimal or "0x" number with the global-id bit; false for any other text.
bool parse_gid(const char* text, unsigned& gid) {
    if (text == nullptr || *text == '\0' || *text == '-' || *text == '+' || *text == ' ')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || value > 0xFFFFFFFFull || (value & 0x80000000ull) == 0 ||
        value == 0xFFFFFFFFull)
        return false;
    gid = static_cast<unsigned>(value);
    return true;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

// bsgi_routing_connect SRC DST: whether the edge is a programmable connection, and of which block.
int cmd_routing_connect(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const char* text = "bsgi_routing_connect src_gid dst_gid";
    unsigned src = 0, dst = 0;
    if (objc != 3 || !parse_gid(Tcl_GetString(objv[1]), src) || !parse_gid(Tcl_GetString(objv[2]), dst))
        return usage(interp, text);
    if (const std::string refusal = no_project(); !refusal.empty())
        return fail(interp, refusal);
    if (!bsgi_routing_processor_answers_edges())
        return fail(interp, "the device has no routing emulator: no edge can be asked about");
    const BSGI_ROUTING_CONNECTION c = bsgi_routing_connect(src, dst);
    std::cout << "connect " << src << " -> " << dst << ": " << (c.connected ? 1 : 0);
    if (c.connected)
        std::cout << " uid " << c.uid << " outputs {" << joined(c.outputs) << "} inputs {" << joined(c.inputs)
                  << "}";
    std::cout << "\n";
    return finish(interp, TCL_OK);
}

// bsgi_used_blocks ?-routing?: the blocks a mapper finds for the flow, one a line with its type, its atom
// count and " name-index" for the blocks the fan-in services leave out.
int cmd_used_blocks(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const char* text = "bsgi_used_blocks ?-routing?";
    bool routing = false;
    for (int i = 1; i < objc; ++i) {
        const std::string option = Tcl_GetString(objv[i]);
        if (routing || option.size() < 2 || std::string("-routing").rfind(option, 0) != 0)
            return usage(interp, text);
        routing = true;
    }
    if (const std::string stale = stale_bridge(); !stale.empty())
        return fail(interp, stale);
    if (BSGI_COMPILER_PROXY::s_instance == nullptr)
        return fail(interp, "no design bound: call bsgi_init_project first");
    std::vector<BSGI_USED_BLOCK> blocks;
    if (const std::string refusal = bsgi_map_used_blocks(routing, blocks); !refusal.empty())
        return fail(interp, refusal);
    std::cout << "used blocks (" << (routing ? "routing" : "normal") << "): " << blocks.size() << "\n";
    for (const BSGI_USED_BLOCK& block : blocks)
        std::cout << "  " << block.uid << " " << block.type << " atoms " << block.atoms
                  << (block.name_index ? " name-index" : "") << "\n";
    return finish(interp, TCL_OK);
}

int register_fabric_commands(Tcl_Interp* interp) {
    host_create_command(interp, "bsgi_dbcm_block_types", cmd_dbcm_block_types, HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_routing_connect", cmd_routing_connect, HOST_NEEDS::NOTHING);
    host_create_command(interp, "bsgi_used_blocks", cmd_used_blocks, HOST_NEEDS::NOTHING);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_fabric_group(register_fabric_commands);
// ---- netlist reports ----

// The option the word names exactly or as the unique prefix of one of the options; "" for none.
std::string report_option(const std::string& word) {
    static const char* const k_options[] = {"-node", "-pin", "-properties"};
    std::string found;
    for (const char* option : k_options) {
        if (word == option)
            return option;
        if (word.size() > 1 && std::string(option).compare(0, word.size(), word) == 0) {
            if (!found.empty())
                return "";
            found = option;
        }
    }
    return found;
}

// bsgi_netlist_report NAME ?-node N? ?-pin P? ?-properties?: the netlist's design, then the report text
// of each named node and pin in the order given, then the netlist's own properties.
int cmd_netlist_report(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const char* text = "bsgi_netlist_report name ?-node name? ?-pin name? ?-properties?";
    if (objc < 2)
        return usage(interp, text);
    const std::string name = Tcl_GetString(objv[1]);
    std::vector<std::pair<std::string, std::string>> items;  // option and its name
    bool properties = false;
    for (int i = 2; i < objc; ++i) {
        const std::string option = report_option(Tcl_GetString(objv[i]));
        if (option == "-properties") {
            properties = true;
        } else if (!option.empty() && i + 1 < objc) {
            items.emplace_back(option, Tcl_GetString(objv[++i]));
        } else {
            return usage(interp, text);
        }
    }
    BSG_NETLIST* netlist = netlist_of(name);
    if (netlist == nullptr)
        return fail(interp, "no netlist " + name);
    for (const auto& [option, item] : items) {
        if (option == "-node" && netlist->lookup_node(item) == nullptr)
            return fail(interp, "no node " + item);
        if (option == "-pin" && netlist->lookup_pin(item) == nullptr)
            return fail(interp, "no pin " + item);
    }
    std::cout << "netlist " << name << " design " << netlist->get_design_name() << "\n";
    for (const auto& [option, item] : items)
        std::cout << (option == "-node" ? netlist->lookup_node(item)->report_str()
                                        : netlist->lookup_pin(item)->report_str());
    if (properties)
        std::cout << "properties " << netlist->get_properties().convert_to_string() << "\n";
    return finish(interp, TCL_OK);
}

int register_report_commands(Tcl_Interp* interp) {
    host_create_command(interp, "bsgi_netlist_report", cmd_netlist_report, HOST_NEEDS::NOTHING);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_report_group(register_report_commands);

}  // namespace host_cmd_bsgi
