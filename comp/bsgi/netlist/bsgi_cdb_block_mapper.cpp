#include "netlist/bsgi_cdb_block_mapper.h"

#include "bsgi_assert.h"

CDB_ATOM_NODE* BSGI_ATOM_ID_ATOM_NODE_MAP::get_atom(int32_t id) const {
    auto it = m_id_node_map.find(id);
    BSGI_ASSERT(it != m_id_node_map.end());
    return it->second;
}

BSGI_CDB_BLOCK_MAPPER* BSGI_CDB_BLOCK_MAPPER::s_instance = nullptr;

BSGI_CDB_BLOCK_MAPPER::BSGI_CDB_BLOCK_MAPPER() {
    BSGI_ASSERT(s_instance == NULL);
    s_instance = this;
}

BSGI_CDB_BLOCK_MAPPER::~BSGI_CDB_BLOCK_MAPPER() {
    BSGI_ASSERT(s_instance != NULL);
    s_instance = nullptr;
    delete m_uid_atom_map;
}

BSGI_CDB_BLOCK_MAPPER* BSGI_CDB_BLOCK_MAPPER::get_instance() {
    BSGI_ASSERT(s_instance != NULL);
    return s_instance;
}

BSGI_UID_ATOM_MAP::~BSGI_UID_ATOM_MAP() = default;

bool BSGI_CDB_BLOCK_MAPPER::in_block_name_index(std::string name) const {
    return m_block_name_index.count(name) != 0;
}

bool BSGI_CDB_BLOCK_MAPPER::is_mapped_block(const BSGI_ICD_BLOCK_INSTANCE& block) const {
    return m_blocks.count(block) != 0;
}
