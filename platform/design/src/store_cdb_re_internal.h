// Binary form of routings and networks, shared by the routing and chip model files.
#pragma once

#include <memory>

#include "store_cdb_binary_io.h"
#include "store_cdb_re.h"

struct CDB_RE_IO {
    static void write_routing(CDB_BINARY_IO::WRITER& w, const CDB_RE_ROUTING& routing);
    static void read_routing(CDB_BINARY_IO::READER& r, CDB_RE_ROUTING& routing);
    static void write_network(CDB_BINARY_IO::WRITER& w, const KGL::FOREST<int, int>* network);
    // Null when none was written.
    static std::unique_ptr<KGL::FOREST<int, int>> read_network(CDB_BINARY_IO::READER& r);
    static void write_model(CDB_BINARY_IO::WRITER& w, const CDB_ROUTING_MODEL& model);
    static void read_model(CDB_BINARY_IO::READER& r, CDB_ROUTING_MODEL& model);
};
