// Logical-memory and DSP block summaries, and element display names.
#include "kcu_ram_utility.h"

#include <cinttypes>
#include <cstdio>

#include "atom_cga.h"
#include "cmp_kcu_facade.h"
#include "core_gen.h"
#include "devstore_dmgr.h"
#include "devstore_dsym.h"
#include "kcu_assert.h"
#include "kcu_utility_sys.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_rdb.h"

namespace {

constexpr DB_OUTPUT_PORT_TYPE k_port_a_out = static_cast<DB_OUTPUT_PORT_TYPE>(41);
constexpr DB_OUTPUT_PORT_TYPE k_port_b_out = static_cast<DB_OUTPUT_PORT_TYPE>(42);
constexpr DB_OUTPUT_PORT_TYPE k_boundary_out = static_cast<DB_OUTPUT_PORT_TYPE>(3);
constexpr DB_OUTPUT_PORT_TYPE k_memory_out = static_cast<DB_OUTPUT_PORT_TYPE>(11);
constexpr int k_mode_has_mif = 2;
constexpr DEV_ELEMENT_ENUM k_memory_type_element = static_cast<DEV_ELEMENT_ENUM>(259);

std::string partition_suffix(const std::string& partition) {
    return partition.empty() ? std::string() : " for Partition \"" + partition + "\"";
}

std::string port_cell(uint32_t value) {
    return std::to_string(value);
}

// Returns a borrowed pointer that the map still owns, or null if the name is not there yet.
// Callers use it to choose between completing an entry and adding one.
KCU_LOGICAL_MEMORY_INFO* find_memory(KCU_LOGICAL_MEMORY_MAP& memories, const std::string& name) {
    auto it = memories.find(name);
    return it == memories.end() ? nullptr : it->second.get();
}

// The key is copied first because moving info into the new entry takes its name along. Callers
// look the name up beforehand, so an existing entry is not meant to reach this point.
void add_memory(KCU_LOGICAL_MEMORY_MAP& memories, KCU_LOGICAL_MEMORY_INFO info) {
    const std::string key = info.name;
    memories.emplace(key, std::make_unique<KCU_LOGICAL_MEMORY_INFO>(std::move(info)));
}

CGA_FLAGS lutram_flags(CDB_ATOM_NODE* atom) {
    CGA_FLAGS flags;
    cga_current_interface()->get_parameter(atom, CGA_PARAM_MODE_FLAGS, flags);
    return flags;
}

}  // namespace

// Works in two passes, because several atoms can belong to one logical memory: the netlist walk
// merges atoms into a map by name, then each map entry becomes one row. Without a netlist the
// returned table holds only its header row.
RDB_OBJECT* kcu_collect_logical_memories(CMP_FACADE* facade, DEV_DEVICE* dev_device,
                                         const std::string& prefix, const std::string& partition) {
    GEN_PROFILE_BINS::open_with_tag("kcu_collect_logical_memories", "Reports", "KCU", 2147483647);
    KCU_DEBUG("Begin Logical RAM info collection in synthesis");
    const DEV_FAMILY_ENUM family = facade->get_internal_family();
    KCU_ASSERT(dev_device != NULL);
    const DEV_BASIC_INFO* basic_info = dev_device->get_basic_info();
    // The type column is left out when the device describes element 259. The same flag governs the
    // header and every row, so the cells stay under their headings.
    const bool type_column =
        basic_info == nullptr || basic_info->get_element_by_enum(k_memory_type_element) == nullptr;

    RDB_TABLE_OBJECT* table_object =
        rdb_create_table(prefix + " " + RDB_MEMORY_TABLE_NAME + partition_suffix(partition));
    KCU_ASSERT(table_object != NULL);
    std::vector<std::string> heads = {RDB_TBLE_HDR_NAME};
    if (type_column)
        heads.push_back(RDB_TBLE_HDR_TYPE);
    heads.insert(heads.end(),
                 {RDB_TBLE_HDR_MODE, RDB_TBLE_HDR_PORTA_DEPTH, RDB_TBLE_HDR_PORTA_WIDTH,
                  RDB_TBLE_HDR_PORTB_DEPTH, RDB_TBLE_HDR_PORTB_WIDTH, RDB_TBLE_HDR_SIZE, RDB_TBLE_HDR_MIF});
    table_object->add_row(rdb_create_row(heads));

    if (CDB_ATOM_NETLIST* netlist = kcu_require_chip_entry(facade, kcu_unit_path).get_atom_netlist()) {
        KCU_LOGICAL_MEMORY_MAP memories;
        for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list(); ++it)
            if ((*it)->is_ram() || (*it)->is_lutram())
                kcu_add_logical_memory_atom(memories, *it, family);
        for (const auto& [name, info] : memories) {
            std::vector<std::string> row = {info->name};
            if (type_column)
                row.push_back(info->type);
            row.push_back(info->mode);
            // A width of zero marks an absent port, and then both of its cells show RDB_NONE,
            // whatever the depth. A memory with port A 1024 by 8 and no port B gives "1024", "8"
            // and two RDB_NONE cells.
            for (auto [depth, width] : {std::pair(info->porta_depth, info->porta_width),
                                        std::pair(info->portb_depth, info->portb_width)}) {
                row.push_back(width != 0 ? port_cell(depth) : std::string(RDB_NONE));
                row.push_back(width != 0 ? port_cell(width) : std::string(RDB_NONE));
            }
            // The largest 64-bit value has 20 digits, so 32 bytes leave room for it and the
            // terminator.
            char size[32];
            std::snprintf(size, sizeof size, "%" PRIu64, info->size);
            row.emplace_back(size);
            row.push_back(info->mif);
            table_object->add_row(rdb_create_row(row));
        }
    }
    KCU_DEBUG("Completed Logical RAM info collection in synthesis");
    GEN_PROFILE_BINS::close("kcu_collect_logical_memories");
    return table_object;
}

// Merges one atom into the map, output by output. The first output seen for a name creates the
// entry with its type, mode, MIF and size; later ones only fill in port dimensions that are still
// zero. For example, port A of 1024 by 8 creates an entry of size 8192, and a following port B of
// 512 by 16 sets that port but leaves the size at 8192.
void kcu_add_logical_memory_atom(KCU_LOGICAL_MEMORY_MAP& memories, CDB_ATOM_NODE* atom,
                                 DEV_FAMILY_ENUM family) {
    // These live outside the loop on purpose: an output that sets none of them itself uses the
    // values left by earlier outputs of the same atom.
    std::string name, type, mode, mif = "None";
    const bool slices = CUT_RAM_UTIL::family_uses_cut_ram_util(family);
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
        CDB_ATOM_OTERM* output = *it;
        uint32_t depth = 0, width = 0;
        if (output->is_used_as(k_port_a_out)) {
            if (slices) {
                const CDB_RAM_SLICE_INFO slice = CUT_RAM_UTIL::get_slice_info(atom, output);
                if (CUT_RAM_UTIL::ram_mode_is(atom, 0, k_mode_has_mif))
                    mif = slice.get_mif_filename();
                name = slice.get_logical_name_str();
                depth = slice.get_logical_depth();
                width = slice.get_logical_width();
            }
            if (KCU_LOGICAL_MEMORY_INFO* info = find_memory(memories, name)) {
                // Dimensions are set once, so when many atoms make up one memory, the first one to
                // report port A decides what is shown.
                if (info->porta_depth == 0 && info->porta_width == 0) {
                    info->porta_depth = depth;
                    info->porta_width = width;
                }
                continue;
            }
            if (slices) {
                type = kcu_get_ram_block_type_name(atom);
                mode = kcu_get_ram_mode_name(atom);
            }
            // The depth is widened before multiplying, since 65536 by 65536 would wrap to 0 in 32
            // bits. The values follow the field order: port A depth and width, port B depth and
            // width, then size.
            add_memory(memories, {name, type, mode, mif, depth, width, 0, 0, uint64_t{depth} * width});
        } else if (output->is_used_as(k_port_b_out) &&
                   (atom->is_ram() ||
                    (atom->is_lutram() && output->get_first_fanout(CDB_TRAVERSE::FLATTEN)))) {
            if (slices) {
                const CDB_RAM_SLICE_INFO slice = atom->is_ram()
                                                     ? CUT_RAM_UTIL::get_slice_info(atom, output)
                                                     : CUT_LUTRAM_UTIL::get_slice_info(atom, output);
                name = slice.get_logical_name_str();
                depth = slice.get_logical_depth();
                width = slice.get_logical_width();
            }
            if (KCU_LOGICAL_MEMORY_INFO* info = find_memory(memories, name)) {
                if (info->portb_depth == 0 && info->portb_width == 0) {
                    info->portb_depth = depth;
                    info->portb_width = width;
                }
                continue;
            }
            // For a RAM atom port A stays zero, so a later port A output can still fill it in. A
            // LUTRAM gets its port B dimensions for port A as well, because both are reported from
            // this one output.
            uint32_t porta_depth = 0, porta_width = 0;
            if (slices && atom->is_ram()) {
                type = kcu_get_ram_block_type_name(atom);
                mode = kcu_get_ram_mode_name(atom);
            } else if (slices) {
                type = RDB_RAM_LUTRAM_NAME;
                mif = kcu_get_lutram_mif_name(atom);
                mode = kcu_get_lutram_mode_name(atom);
                porta_depth = depth;
                porta_width = width;
            }
            add_memory(memories, {name, type, mode, mif, porta_depth, porta_width, depth, width,
                                  uint64_t{depth} * width});
        } else if (!output->is_used_as(k_boundary_out) && output->is_used_as(k_memory_out)) {
            // Records a memory that has no entry yet with zero dimensions, so it still gets a row.
            // An existing entry is left untouched.
            if (find_memory(memories, name) == nullptr)
                add_memory(memories, {name, type, mode, mif, 0, 0, 0, 0, 0});
        }
    }
}

// Block types 0 to 2 correspond to elements 261 to 263, whose names come from the current device,
// so the same atom type can read differently on another device. A type outside 0 to 3 is an
// internal error.
std::string kcu_get_ram_block_type_name(CDB_ATOM_NODE* atom) {
    switch (CUT_RAM_UTIL::get_block_type(atom)) {
        case 0:
            return kcu_get_marketing_name(static_cast<DEV_ELEMENT_ENUM>(261));
        case 1:
            return kcu_get_marketing_name(static_cast<DEV_ELEMENT_ENUM>(262));
        case 2:
            return kcu_get_marketing_name(static_cast<DEV_ELEMENT_ENUM>(263));
        case 3:
            return RDB_RAM_BLKTYPE_AUTO;
        default:
            KCU_INTERNAL_ERROR("CUT_RAM_UTIL::get_block_type(atom) == CDB_RAM_BLOCK_TYPE_AUTO");
    }
}

std::string kcu_get_ram_mode_name(CDB_ATOM_NODE* atom) {
    // The order matters, as the first mode that matches wins. The table stores the addresses of
    // the name pointers, so the text is read at each call and not when the table is built.
    static const std::pair<int, const char* const*> modes[] = {
        {3, &RDB_RAM_MODE_SIMPLE_DUAL_PORT}, {30, &RDB_RAM_MODE_TRUE_DUAL_PORT}, {1, &RDB_RAM_MODE_ROM},
        {4, &RDB_RAM_MODE_SINGLE_PORT},      {31, &RDB_RAM_MODE_QUAD_PORT},
    };
    for (const auto& [flag, text] : modes)
        if (CUT_RAM_UTIL::ram_mode_is(atom, 0, flag))
            return *text;
    return "Unknown";
}

// The file parameter is read only when flag 2 is set. Otherwise the answer is "None", the same
// text a RAM without a MIF gets.
std::string kcu_get_lutram_mif_name(CDB_ATOM_NODE* atom) {
    if (!lutram_flags(atom).test(2))
        return "None";
    std::string mif;
    cga_current_interface()->get_parameter(atom, CGA_PARAM_INIT_FILE, mif);
    return mif;
}

// Flags are tested in the order 3, 1, 4, and the first one set decides: with both 1 and 4 set the
// result is ROM. With none set the result is the same as for flag 3.
std::string kcu_get_lutram_mode_name(CDB_ATOM_NODE* atom) {
    const CGA_FLAGS flags = lutram_flags(atom);
    if (flags.test(3))
        return RDB_RAM_MODE_SIMPLE_DUAL_PORT;
    if (flags.test(1))
        return RDB_RAM_MODE_ROM;
    if (flags.test(4))
        return RDB_RAM_MODE_SINGLE_PORT;
    return RDB_RAM_MODE_SIMPLE_DUAL_PORT;
}

RDB_OBJECT* kcu_collect_dsp_block_summary(CMP_FACADE* facade, bool flag, const std::string& prefix,
                                          const std::string& partition) {
    auto utility = std::make_unique<CUT_RPT_UTILITY>(facade);
    RDB_OBJECT* object = utility->collect_dsp_block_summary(prefix, flag);
    // The partition is added to the finished object's name, because the summary call takes only
    // the prefix. A null object is passed on to the caller unchanged.
    if (!partition.empty() && object != nullptr)
        object->set_name(object->get_name() + partition_suffix(partition));
    return object;
}

// Prefers string 2 of the element's description, then string 0, then a placeholder. An element the
// device does not describe falls back to its symbol name. Without a current device or its basic
// info the result is empty, not the placeholder.
std::string kcu_get_marketing_name(DEV_ELEMENT_ENUM element) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_BASIC_INFO* basic_info = device != nullptr ? device->get_basic_info() : nullptr;
    if (basic_info == nullptr)
        return {};
    if (const DEV_ELEMENT_DESC* desc = basic_info->get_element_by_enum(element)) {
        if (desc->is_valid_string_enum(2))
            return desc->get_string_data(2);
        if (desc->is_valid_string_enum(0))
            return desc->get_string_data(0);
        return "<name not available>";
    }
    const std::string symbol = dsym_enum_to_ksym(element).cname();
    return symbol.empty() ? "<name not available>" : symbol;
}
