// compileutil's logical-memory records.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "devstore_dev.h"
#include "kcu_ram_utility_sys.h"

class CDB_ATOM_NODE;

// One logical memory of the synthesised netlist.
struct KCU_LOGICAL_MEMORY_INFO {
    std::string name;
    std::string type;
    std::string mode;
    std::string mif;
    uint32_t porta_depth = 0;
    uint32_t porta_width = 0;
    uint32_t portb_depth = 0;
    uint32_t portb_width = 0;
    // depth x width of the slice that made the record; 64 bits, as a 65536 x 65536 memory exceeds 32.
    uint64_t size = 0;
};

// By name, byte-wise.
using KCU_LOGICAL_MEMORY_MAP = std::map<std::string, std::unique_ptr<KCU_LOGICAL_MEMORY_INFO>>;

void kcu_add_logical_memory_atom(KCU_LOGICAL_MEMORY_MAP& memories, CDB_ATOM_NODE* atom,
                                 DEV_FAMILY_ENUM family);
std::string kcu_get_ram_block_type_name(CDB_ATOM_NODE* atom);
std::string kcu_get_ram_mode_name(CDB_ATOM_NODE* atom);
std::string kcu_get_lutram_mif_name(CDB_ATOM_NODE* atom);
std::string kcu_get_lutram_mode_name(CDB_ATOM_NODE* atom);
