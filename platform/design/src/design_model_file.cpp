/*
 * Saves a name-to-text table as one archive frame holding a counted run of string pairs, and reads
 * it back in the same order.
 */
#include "design_model_file.h"

#include "store_pdb.h"

namespace {
constexpr unsigned k_text_table_format = 1;
}

void dsn_write_text_table(const std::string& file, const std::string& kind, const DSN_TEXT_TABLE& table) {
    PDB_SEGMENT segment;
    segment.begin_collection(table.size());
    for (const auto& [name, text] : table) {
        segment.write_string(name);
        segment.write_string(text);
    }
    segment.end_collection();
    pdb_write_frame(file, kind, k_text_table_format, segment.data());
}

DSN_TEXT_TABLE dsn_read_text_table(const std::string& file, const std::string& kind) {
    PDB_SEGMENT segment(pdb_read_frame(file, kind, k_text_table_format), file);
    DSN_TEXT_TABLE table;
    const uint64_t count = segment.read_collection_begin(2 * sizeof(uint64_t));
    for (uint64_t i = 0; i < count; ++i) {
        // The name is read in its own statement because in table[a] = b the right side is
        // evaluated first, which would swap name and text.
        std::string name = segment.read_string();
        table[name] = segment.read_string();
    }
    segment.read_collection_end();
    // Leftover bytes mean the count and the contents disagree.
    if (segment.remaining() != 0)
        segment.raise_corrupt("unread bytes after the table");
    return table;
}
