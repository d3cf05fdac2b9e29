#include "store_cdb_constraints.h"

#include <memory>

CDB_CONSTRAINTS_T& CDB_CONSTRAINTS_MGR::get() {
    static CDB_CONSTRAINTS_T constraints;
    return constraints;
}

const std::string& CDB_CONSTRAINTS_MGR::get_model_name() {
    static const std::string name = "constraints";
    return name;
}

void PDB_SERIALIZER<CDB_CONSTRAINTS_DB>::write(PDB_SEGMENT& segment, const CDB_CONSTRAINTS_DB& db) {
    const auto& constraints = db.get_constraints().constraints();
    segment.begin_collection(constraints.size());
    for (const CDB_CONSTRAINT& c : constraints) {
        segment.write_string(c.command);
        segment.begin_collection(c.options.size());
        for (const auto& [name, value] : c.options) {
            segment.write_string(name);
            segment.write_string(value);
        }
        segment.end_collection();
    }
    segment.end_collection();
}

CDB_CONSTRAINTS_DB* PDB_SERIALIZER<CDB_CONSTRAINTS_DB>::read(PDB_SEGMENT& segment) {
    auto db = std::make_unique<CDB_CONSTRAINTS_DB>();
    uint64_t count = segment.read_collection_begin();
    for (uint64_t i = 0; i < count; ++i) {
        CDB_CONSTRAINT c;
        c.command = segment.read_string();
        uint64_t options = segment.read_collection_begin();
        for (uint64_t j = 0; j < options; ++j) {
            std::string name = segment.read_string();
            c.options.emplace_back(std::move(name), segment.read_string());
        }
        segment.read_collection_end();
        db->get_constraints().add(std::move(c));
    }
    segment.read_collection_end();
    return db.release();
}
