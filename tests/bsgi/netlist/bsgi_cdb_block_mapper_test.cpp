#include <gtest/gtest.h>

#include <memory>

#include "bsgi_assert.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "store_cdb_atom.h"
#include "testkit.h"

TEST(BsgiCdbBlockMapper, OneRegisteredMapperAtATime) {
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_CDB_BLOCK_MAPPER::get_instance()), "s_instance != NULL");
    {
        BSGI_CDB_BLOCK_MAPPER mapper;
        EXPECT_EQ(BSGI_CDB_BLOCK_MAPPER::get_instance(), &mapper);
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_CDB_BLOCK_MAPPER second), "s_instance == NULL");
        EXPECT_EQ(BSGI_CDB_BLOCK_MAPPER::get_instance(), &mapper);  // the refused one registered nothing
        EXPECT_TRUE(mapper.get_blocks().empty());
        EXPECT_EQ(mapper.get_uid_atom_map(), nullptr);
    }
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_CDB_BLOCK_MAPPER::get_instance()), "s_instance != NULL");
    // A mapper made after the first one's destruction registers.
    auto again = std::make_unique<BSGI_CDB_BLOCK_MAPPER>();
    EXPECT_EQ(BSGI_CDB_BLOCK_MAPPER::get_instance(), again.get());
}

TEST(BsgiAtomIdAtomNodeMap, AtomsByIdAndAnUnknownIdIsAnInternalError) {
    std::unique_ptr<CDB_ATOM_NODE> first(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF));
    std::unique_ptr<CDB_ATOM_NODE> second(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF));
    BSGI_ATOM_ID_ATOM_NODE_MAP map;
    map.add(7, first.get());
    map.add(-3, second.get());
    map.add(7, second.get());  // a later atom of the id replaces the earlier
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.get_atom(-3), second.get());
    EXPECT_EQ(map.get_atom(7), second.get());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(map.get_atom(8)), "it != m_id_node_map.end()");
}
