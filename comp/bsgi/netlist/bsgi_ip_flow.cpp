/*
 * Turns the blocks of a design into netlist content, or dumps their atoms as JSON. The block
 * mapper supplies the blocks and their atoms, the block importer creates and finds the nodes, and
 * each step records its operations in recipes that end up in the netlist's recipe list. Mapping
 * has to be completed first, because every later step walks the mapper's blocks, and nodes have to
 * exist before port maps are generated for them. The plain and the routing run share these steps
 * but differ in the mapping call, the atom step and the extra routing connections.
 */
#include "netlist/bsgi_ip_flow.h"

#include <algorithm>
#include <ctime>
#include <iostream>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bsgi_assert.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_flow_tracker_sys.h"
#include "bsgi_flows_sys.h"
#include "cmp_bsg.h"
#include "fabric/bsgi_dbcm_importer.h"
#include "fabric/bsgi_routing_fcl_importer.h"
#include "fabric/bsgi_routing_importer.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_cdb_json_dump.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_u2b2_portmap.h"
#include "store_u2b2_cdb.h"

namespace {

// Writes the recipe's text and hands the recipe to the netlist's recipe list.
void add_recipe(BSG_NETLIST* netlist, std::unique_ptr<BSG_RECIPE> recipe, bool write) {
    if (write)
        std::cout << recipe->to_string();
    // release() empties the pointer, so the text has to be written before this.
    netlist->get_recipes().add_recipe(recipe.release());
}

void name_netlist(BSG_NETLIST* netlist) {
    netlist->set_design_name(BSGI_COMPILER_PROXY::get_instance()->get_design_name());
    netlist->set_device_name(BSGI_DEV_PROXY::get_instance().get_device_name());
}

}  // namespace

// Nothing is mapped yet: each run or extract method completes the mapping itself. The three
// objects are owned here and freed in the destructor.
BSGI_IP_FLOW_MANAGER::BSGI_IP_FLOW_MANAGER() {
    m_block_mapper = new BSGI_CDB_BLOCK_MAPPER();
    m_block_importer = new BSGI_DBCM_ICD_BLOCK_IMPORTER();
    m_logical_physical_map = new BSGI_LOGICAL_PHYSICAL_MAP();
}

BSGI_IP_FLOW_MANAGER::~BSGI_IP_FLOW_MANAGER() {
    delete m_block_mapper;
    m_block_mapper = nullptr;
    delete m_block_importer;
    m_block_importer = nullptr;
    delete m_logical_physical_map;
    m_logical_physical_map = nullptr;
}

// Each block gets a recipe of its own. The nodes made here are the ones
// generate_block_port_map_recipe later looks up and asserts.
void BSGI_IP_FLOW_MANAGER::import_block_nodes(BSG_NETLIST* netlist) {
    for (const BSGI_ICD_BLOCK_INSTANCE& block : m_block_mapper->get_blocks()) {
        std::cout << "BLOCK_IMPORT: " << block.get_name() << "\n";
        auto recipe = std::make_unique<BSG_RECIPE>();
        BSG_NODE* dest_node = m_block_importer->create_block_node(block, netlist, recipe.get());
        BSGI_ASSERT(dest_node);
        add_recipe(netlist, std::move(recipe), true);
    }
}

// The step is a pointer to a generator method, which lets the plain and the routing run share this
// loop.
void BSGI_IP_FLOW_MANAGER::import_port_maps(BSG_NETLIST* netlist, BSGI_ATOM_PORT_MAP_STEP step) {
    for (const BSGI_ICD_BLOCK_INSTANCE& block : m_block_mapper->get_blocks()) {
        std::cout << "process block " << block.get_name() << "\n";
        auto recipe = std::make_unique<BSG_RECIPE>();
        generate_block_port_map_recipe(recipe.get(), block, netlist, step);
        // No writing here: generate_block_port_map_recipe has printed the text already, and it
        // would appear twice.
        add_recipe(netlist, std::move(recipe), false);
    }
}

void BSGI_IP_FLOW_MANAGER::import_routing(BSG_NETLIST* netlist) {
    auto recipe = std::make_unique<BSG_RECIPE>();
    {
        // The importer's routing-element port map is released with it, so a later routing flow of
        // the process registers its own.
        BSGI_ROUTING_IMPORTER importer(netlist, recipe.get());
        importer.run();
    }
    // The recipe is declared outside the importer's scope because the importer fills it through a
    // pointer and it is still needed afterwards.
    add_recipe(netlist, std::move(recipe), true);
}

void BSGI_IP_FLOW_MANAGER::run_flows(BSG_NETLIST* netlist) {
    m_block_mapper->complete_mapping();
    import_block_nodes(netlist);
    import_port_maps(netlist, &BSGI_U2B2_PORTMAP_RECIPE_GEN::generate_atom);
    m_block_importer->import_fcd_connections(netlist);
}

// Routing is imported between the nodes and the port maps. The borrowed bits come last, in one
// further recipe per block, so a block contributes three recipes in this run.
void BSGI_IP_FLOW_MANAGER::run_flows_routing(BSG_NETLIST* netlist) {
    m_block_mapper->complete_mapping_routing();
    import_block_nodes(netlist);
    import_routing(netlist);
    import_port_maps(netlist, &BSGI_U2B2_PORTMAP_RECIPE_GEN::generate_atom_routing);
    m_block_importer->import_fcd_connections_routing(netlist);
    for (const BSGI_ICD_BLOCK_INSTANCE& block : m_block_mapper->get_blocks()) {
        auto recipe = std::make_unique<BSG_RECIPE>();
        bsgi_routing_connect_block_borrowed_bits(netlist, recipe.get(), block);
        add_recipe(netlist, std::move(recipe), true);
    }
}

// Writes all requested blocks that the design holds into one file.
bool BSGI_IP_FLOW_MANAGER::extract_atoms_to_json(const std::set<BSGI_ICD_BLOCK_INSTANCE>& blocks, bool extend,
                                                 const std::string& file_name) {
    m_block_mapper->complete_mapping();
    return write_atoms_to_json(design_blocks(), blocks, extend, file_name);
}

// Writes one file per chosen block, named after it. With 10 blocks and a count of 3 the list is
// shuffled and cut to 3; with a count of 10 or more all are taken in the mapper's order. A count
// of 0 writes nothing and returns true.
bool BSGI_IP_FLOW_MANAGER::extract_random_atoms_to_json(unsigned count, bool extend) {
    m_block_mapper->complete_mapping();
    std::vector<BSGI_ICD_BLOCK_INSTANCE> chosen(m_block_mapper->get_blocks().begin(),
                                                m_block_mapper->get_blocks().end());
    if (count < chosen.size()) {
        // The seed has the resolution of std::time, usually one second, so runs started within the
        // same second can choose the same blocks.
        std::mt19937 generator(static_cast<std::mt19937::result_type>(std::time(nullptr)));
        std::shuffle(chosen.begin(), chosen.end(), generator);
        chosen.resize(count);
    }
    // One mapping and one atom map serve every file of the dump.
    const BSGI_BLOCK_SET in_design = design_blocks();
    bool written = true;
    // The call stands left of && so that a failed file does not keep the remaining ones from being
    // written; the result is still false once one has failed.
    for (const BSGI_ICD_BLOCK_INSTANCE& block : chosen)
        written = write_atoms_to_json(in_design, {block}, extend, block.get_name() + ".json") && written;
    return written;
}

// Uses an atom map built for this call, not the mapper's; only the filled set outlives the
// function.
BSGI_BLOCK_SET BSGI_IP_FLOW_MANAGER::design_blocks() {
    BSGI_BLOCK_SET blocks;
    const BSGI_UID_ATOM_MAP atom_map;
    atom_map.get_blocks(blocks);
    return blocks;
}

// Asked for A and X where only A is in the design, it reports X in a debug message and dumps A.
bool BSGI_IP_FLOW_MANAGER::write_atoms_to_json(const BSGI_BLOCK_SET& design_blocks,
                                               const std::set<BSGI_ICD_BLOCK_INSTANCE>& blocks, bool extend,
                                               const std::string& file_name) {
    BSGI_BLOCK_SET retained;
    for (const BSGI_ICD_BLOCK_INSTANCE& block : blocks) {
        if (design_blocks.count(block) != 0)
            retained.insert(block);
        else
            bsgi_debug_printf(2, "You have specified an invalid instance name: %s", block.get_name().c_str());
    }
    // When no block is retained the dump is not called, no file is written and the result is true.
    return retained.empty() ||
           bsgi_dump_block_atoms_to_json(*m_block_mapper->get_uid_atom_map(), retained, extend, file_name);
}

// Expects the block's node to exist already. Operations are gathered in a local recipe first, so
// that the printed text covers just this block even if the given recipe already holds some.
void BSGI_IP_FLOW_MANAGER::generate_block_port_map_recipe(BSG_RECIPE* recipe,
                                                          const BSGI_ICD_BLOCK_INSTANCE& block,
                                                          BSG_NETLIST* netlist,
                                                          BSGI_ATOM_PORT_MAP_STEP step) {
    (void)netlist;
    const BSGI_UID_ATOM_MAP* atoms = m_block_mapper->get_uid_atom_map();
    const std::vector<int32_t> ids = atoms->get_atom_ids(block);
    std::cout << "BLOCK_RECIPE_GEN: " << block.get_name() << " ";
    for (int32_t id : ids)
        std::cout << id << " ";
    std::cout << "\n";
    BSG_NODE* dest_node = m_block_importer->lookup_block_node(block);
    BSGI_ASSERT(dest_node);
    atoms->annotate_block_node(dest_node, block);
    BSG_RECIPE local;
    {
        // The generator is given a pointer to local, so its scope ends before local is printed and
        // moved from.
        BSGI_U2B2_PORTMAP_RECIPE_GEN generator(
            dest_node, &local,
            U2B2_TIMING_UTIL::create_util(BSGI_COMPILER_PROXY::get_instance()->get_chip_db_entry()));
        for (int32_t id : ids)
            (generator.*step)(atoms->get_atom(id));
    }
    std::cout << local.to_string();
    // The block's recipe is new: it takes the operations over instead of copying them.
    if (recipe->get_operations().empty())
        *recipe = std::move(local);
    else
        recipe->add_recipe(local);
}

void bsgi_run_listed_flows(BSG_NETLIST* netlist) {
    // Names are set before the data check, so the netlist carries them even when no flow can run.
    name_netlist(netlist);
    if (!BSGI_COMPILER_PROXY::get_instance()->bcm_data_available())
        return;
    BSGI_IP_FLOW_MANAGER manager;
    manager.run_flows(netlist);
}

void bsgi_run_listed_flows_routing(BSG_NETLIST* netlist) {
    // Set before the manager exists, so that the whole run sees routing mode; it stays set after
    // the return, also when there is no data.
    BSGI_FLOW_TRACKER::get_instance().set_routing_mode();
    name_netlist(netlist);
    if (!BSGI_COMPILER_PROXY::get_instance()->bcm_data_available())
        return;
    BSGI_IP_FLOW_MANAGER manager;
    manager.run_flows_routing(netlist);
}
