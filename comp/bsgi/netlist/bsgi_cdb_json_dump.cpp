// The JSON dump of the atoms of blocks through the compiler utility's subgraph export.
#include "netlist/bsgi_cdb_json_dump.h"

#include <filesystem>
#include <sstream>
#include <unordered_set>

#include "bsgi_assert.h"
#include "bsgi_compiler_proxy_sys.h"
#include "core_fio.h"
#include "store_cut_subgraph.h"

void bsgi_dump_block_atoms_to_json(const BSGI_UID_ATOM_MAP& atom_map, const BSGI_BLOCK_SET& blocks,
                                   bool extend, const std::string& file_name) {
    // The extend flag's driver blocks join with the per-block dumps; the blocks given are dumped here.
    (void)extend;
    std::unordered_set<int> atoms;
    for (const BSGI_ICD_BLOCK_INSTANCE& block : blocks)
        for (int32_t id : atom_map.get_atom_ids(block)) {
            atom_map.get_atom(id);  // every id of a block names an atom of the map
            atoms.insert(id);
        }
    const CDB_ATOM_NETLIST* netlist = BSGI_COMPILER_PROXY::get_instance()->get_atom_netlist();
    BSGI_ASSERT(netlist != NULL);
    const json::Object document = CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT::filter_and_export_subgraph(
        atoms, atoms, *netlist, CDB_TRAVERSE::FLATTEN);
    std::ostringstream text;
    json::Writer::Write(document, text);
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(file_name, error);
    const std::string full_path = error ? file_name : path.string();
    if (!FIO_FILE_SYSTEM::write_replacing(full_path, text.str()))
        bsgi_debug_printf(1, "Could not write %s", full_path.c_str());
}
