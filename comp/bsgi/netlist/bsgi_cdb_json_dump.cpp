// The JSON dump of the atoms of blocks through the compiler utility's subgraph export.
#include "netlist/bsgi_cdb_json_dump.h"

#include <deque>
#include <filesystem>
#include <sstream>
#include <unordered_set>

#include "bsgi_assert.h"
#include "bsgi_compiler_proxy_sys.h"
#include "core_fio.h"
#include "devstore_dygr.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "store_cut_subgraph.h"

namespace {

// The LAB sites' element type, whose block the extension adds.
constexpr DEV_ELEMENT_ENUM k_lab_element = static_cast<DEV_ELEMENT_ENUM>(226);
// The input port type whose driver the extension follows.
constexpr DB_INPUT_PORT_TYPE k_extend_port_type = static_cast<DB_INPUT_PORT_TYPE>(2);

void queue_block_atoms(const BSGI_UID_ATOM_MAP& atom_map, const BSGI_ICD_BLOCK_INSTANCE& block,
                       std::deque<int32_t>& queue) {
    for (int32_t id : atom_map.get_atom_ids(block))
        queue.push_back(id);
}

// The extension of one collected atom: the LAB at the place of the driver of its type-2 input.
void extend_from(const CDB_ATOM_NODE* atom, const DEV_DIE_INFO* die_info, const BSGI_UID_ATOM_MAP& atom_map,
                 std::deque<int32_t>& queue) {
    if (!atom->is_lcell_comb() && !atom->is_register())
        return;
    const unsigned gid = atom->get_location_index();
    BSGI_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
    const DEV_LOCATION location = die_info->get_site_location(gid);
    if (!location.location_exists(DEV_LOCATION_SUB_LOCATION) || location[DEV_LOCATION_SUB_LOCATION] != 0)
        return;
    const CDB_ATOM_ITERM* input = atom->get_input_term_by_type(k_extend_port_type, 0);
    const CDB_ATOM_OTERM* source = input != nullptr ? input->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
    if (source == nullptr)
        return;
    const CDB_ATOM_NODE* node = source->get_atom();
    BSGI_ASSERT(node != nullptr);
    const DEV_LOCATION extend_location = die_info->get_site_location(node->get_location_index());
    BSGI_ASSERT(extend_location.location_exists(DEV_LOCATION_X) &&
                extend_location.location_exists(DEV_LOCATION_Y));
    const DYGR_DIE_INFO* dygr_die_info = die_info->get_dygr_die_info();
    const DYGR_PLACE_INFO* place_info = dygr_die_info != nullptr ? dygr_die_info->get_place_info() : nullptr;
    BSGI_ASSERT(place_info != NULL);
    const unsigned lab_gid = place_info->get_gid(k_lab_element, extend_location[DEV_LOCATION_X],
                                                 extend_location[DEV_LOCATION_Y], 0);
    // A driver at a place without LAB has no block to bring in.
    if (lab_gid == DEV_ILLEGAL_GLOBAL_ID)
        return;
    queue_block_atoms(atom_map, BSGI_ICD_BLOCK_INSTANCE(lab_gid), queue);
}

}  // namespace

bool bsgi_dump_block_atoms_to_json(const BSGI_UID_ATOM_MAP& atom_map, const BSGI_BLOCK_SET& blocks,
                                   bool extend, const std::string& file_name) {
    const CDB_ATOM_NETLIST* netlist = BSGI_COMPILER_PROXY::get_instance()->get_atom_netlist();
    BSGI_ASSERT(netlist != NULL);
    std::deque<int32_t> queue;
    for (const BSGI_ICD_BLOCK_INSTANCE& block : blocks)
        queue_block_atoms(atom_map, block, queue);
    std::unordered_set<int> atoms;
    if (!extend) {
        for (int32_t id : queue) {
            atom_map.get_atom(id);  // every id of a block names an atom of the map
            atoms.insert(id);
        }
    } else {
        const DEV_DIE_INFO* die_info = bsgi_get_current_die_info();
        while (!queue.empty()) {
            const int32_t id = queue.front();
            queue.pop_front();
            // An atom collected before was examined then: extending again could only go round a cycle.
            if (!atoms.insert(id).second)
                continue;
            extend_from(atom_map.get_atom(id), die_info, atom_map, queue);
        }
    }
    const std::unordered_set<int> copy = atoms;
    const json::Object document = CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT::filter_and_export_subgraph(
        atoms, copy, *netlist, CDB_TRAVERSE::LOCAL);
    std::ostringstream text;
    json::Writer::Write(document, text);
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(file_name, error);
    const std::string full_path = error ? file_name : path.string();
    if (FIO_FILE_SYSTEM::write_replacing(full_path, text.str()))
        return true;
    bsgi_debug_printf(1, "Could not write %s", full_path.c_str());
    return false;
}
