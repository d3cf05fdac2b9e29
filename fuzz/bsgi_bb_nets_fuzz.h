// The modes of the borrowed-bit nets fuzz target, shared with its replay test: the first byte picks what the
// rest feeds. 'a': the bytes of a borrowed-bit nets file's record, written as a table file and loaded; a
// table read back must be frozen and archive again to the same bytes. 'z': eight bytes of a declared size
// (little-endian), then the stored bytes of a compressed record, written as a table file and loaded; no
// more memory is taken than the stored bytes can inflate to, and a table read back must be frozen. 'p': a
// port text through the port-text parser; 'i': an instance-port text through its constructor; 'b': the bytes
// of a table, read as its archive form without the loader's checks, indexed by a borrowed-bit processor: a
// table is kept only when every index names an entry of its list, and each borrower's pairs then name blocks
// and ports of the table. An internal error reaches the caller as whatever its internal-error handler raises.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core_msg.h"
#include "fabric/bsgi_routing_fcl_importer.h"
#include "netlist/bsgi_dev_data.h"
#include "netlist/bsgi_icd_block_instance.h"
#include "netlist/bsgi_port_text.h"
#include "store_pdb.h"

namespace bsgi_bb_nets_fuzz {

// The record bytes as the table file "<folder>/bb_nets".
inline void write_record(const std::string& file, const std::string& record) {
    PDB_ARCHIVE archive(file);
    pdb_write_ptr<std::string>(
        archive, "", PDB_DDB_SEG_BASE::extension(),
        [](PDB_SEGMENT& segment, const std::string& raw) { segment.write_bytes(raw.data(), raw.size()); },
        &record, 0, 7, 0);
    archive.close();
}

// The stored bytes as the table file's pointer record, compressed (zlib) with the declared size.
inline void write_compressed_record(const std::string& file, uint64_t declared, const std::string& stored) {
    PDB_SEGMENT segment;
    segment.begin_collection(1);
    segment.write_string("ptr");
    segment.write<int32_t>(0);
    segment.write<int32_t>(7);
    segment.write<int32_t>(1);
    segment.write<uint64_t>(declared);
    segment.write_string(stored);
    segment.end_collection();
    pdb_write_frame(file + "." + PDB_DDB_SEG_BASE::extension(), "pdb-segment", 1, segment.data());
}

inline std::string archive_of(BSGI_BORROWED_BIT_NETS& table) {
    PDB_SEGMENT_TEMPLATE<PDB_DDB_SEG_BASE> segment;
    table << segment;
    return segment.data();
}

// A table the loader keeps is frozen and its nets name its symbols and ports.
inline bool loaded_table_holds(const BSGI_BORROWED_BIT_NETS& table) {
    if (!table.is_frozen())
        return false;
    for (uint64_t net = 0; net < table.get_num_nets(); ++net)
        if (table.get_borrower(net) >= table.get_num_uids() ||
            table.get_lender(net) >= table.get_num_uids() ||
            table.get_borrower_port(net) >= table.get_num_ports() ||
            table.get_lender_port(net) >= table.get_num_ports())
            return false;
    return true;
}

inline bool archive_holds(const std::string& record, const std::string& folder) {
    const std::string file = folder + "/bb_nets";
    write_record(file, record);
    std::unique_ptr<BSGI_BORROWED_BIT_NETS> table(BSGI_BORROWED_BIT_NETS::load_from_file(file));
    return table == nullptr || (loaded_table_holds(*table) && archive_of(*table) == record);
}

inline bool compressed_holds(const std::string& bytes, const std::string& folder) {
    if (bytes.size() < sizeof(uint64_t))
        return true;
    uint64_t declared = 0;
    std::memcpy(&declared, bytes.data(), sizeof declared);
    const std::string file = folder + "/bb_nets";
    write_compressed_record(file, declared, bytes.substr(sizeof declared));
    std::unique_ptr<BSGI_BORROWED_BIT_NETS> table(BSGI_BORROWED_BIT_NETS::load_from_file(file));
    return table == nullptr || loaded_table_holds(*table);
}

inline bool port_text_holds(const std::string& text) {
    std::string name = "old";
    std::vector<int> indices;
    bsgi_parse_port_text(text, name, indices);
    // The negative-pin mark, which the parser accepts only at the end, becomes "_n_" after the name.
    const bool negative = text.find("(n)") != std::string::npos;
    const std::string unmarked = negative ? text.substr(0, text.size() - 3) : text;
    const size_t bracket = unmarked.find('[');
    if (name != unmarked.substr(0, bracket) + (negative ? "_n_" : ""))
        return false;
    if (bracket == std::string::npos)
        return indices == std::vector<int>{0};
    return !indices.empty() && indices.size() <= 2;
}

inline bool instance_port_holds(const std::string& text) {
    const BSGI_ICD_INSTANCE_PORT port(text);
    const std::string block = text.substr(0, text.find(':'));
    return port.get_block_name() == block &&
           port.to_string().compare(0, block.size() + 1, block + ":") == 0 && !port.get_bus_indices().empty();
}

inline bool borrow_maps_hold(const std::string& bytes) {
    auto table = std::make_unique<BSGI_BORROWED_BIT_NETS>();
    try {
        PDB_SEGMENT_TEMPLATE<PDB_DDB_SEG_BASE> segment(PDB_SEGMENT(bytes, "fuzz"));
        *table << segment;
    } catch (const KORVANE_EXCEPTION&) {
        return true;  // bytes the archive form refuses
    }
    const bool consistent = table->has_consistent_nets();
    std::vector<std::string> uids;
    for (uint64_t i = 0; i < table->get_num_uids(); ++i)
        uids.push_back(table->get_uid(i).str());
    const BSGI_ROUTING_FCL_PROCESSOR processor(table.release(), "fuzz");
    if (processor.has_bb_nets() != consistent)
        return false;
    for (const std::string& uid : uids)
        for (const auto& [borrow, lend] : processor.get_borrowed_port_pairs(uid)) {
            const size_t colon = lend.find(':');
            if (borrow.compare(0, uid.size() + 1, uid + ":") != 0 || colon == std::string::npos ||
                std::find(uids.begin(), uids.end(), lend.substr(0, colon)) == uids.end())
                return false;
        }
    return true;
}

inline bool run_one(std::string_view bytes, const std::string& folder) {
    if (bytes.empty())
        return true;
    const std::string text(bytes.substr(1));
    // The logs of a long run stay small.
    msg_clear_debug_lines();
    msg_clear_posted_messages();
    switch (bytes[0]) {
        case 'a':
            return archive_holds(text, folder);
        case 'z':
            return compressed_holds(text, folder);
        case 'p':
            return port_text_holds(text);
        case 'i':
            return instance_port_holds(text);
        case 'b':
            return borrow_maps_hold(text);
        default:
            return true;
    }
}

}  // namespace bsgi_bb_nets_fuzz
