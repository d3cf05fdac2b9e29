// A logical memory's initial contents.
#include "rpt_logical_memory_sys.h"

#include "rpt_assert.h"
#include "store_hdb.h"

namespace {}  // namespace

RPT_LOGICAL_MEMORY::RPT_LOGICAL_MEMORY(HDB_INSTANCE_NAME* logical_iname)
    : m_logical_iname(logical_iname), m_logical_iname_id(HDB_NAME_MGR::get_iname_id(logical_iname)) {}

RPT_LOGICAL_MEMORY::~RPT_LOGICAL_MEMORY() {
    if (m_data == nullptr)
        return;
    for (uint32_t address = 0; address < m_depth && address < m_data->size(); ++address) {
        delete (*m_data)[address];
        (*m_data)[address] = nullptr;
    }
    delete m_data;
    m_data = nullptr;
}

void RPT_LOGICAL_MEMORY::allocate_memory_content(unsigned width, unsigned depth) {
    if (m_data == nullptr) {
        m_data_width = width;
        m_depth = depth;
        m_data = new std::vector<CELLS*>(depth, nullptr);
        RPT_ASSERT(m_data != 0);
    } else if (depth != m_depth || width != m_data_width) {
        RPT_INTERNAL_ERROR("Logical memory map is messed up!");
    }
    for (unsigned d = 0; d < depth; ++d) {
        if (m_data->at(d) == nullptr)
            m_data->at(d) = new CELLS(width, CDB_CAM_DATA_0);
        RPT_ASSERT(m_data->at(d) != 0);
    }
}

CDB_CAM_DATA_ENUM RPT_LOGICAL_MEMORY::get_value_at(unsigned address, unsigned bit_number) const {
    RPT_ASSERT(m_data != 0);
    RPT_ASSERT(address < m_depth);
    RPT_ASSERT(bit_number < m_data_width);
    RPT_ASSERT(m_data->at(address) != 0);
    return m_data->at(address)->at(bit_number);
}

void RPT_LOGICAL_MEMORY::set_value_at(unsigned address, unsigned bit_number, CDB_CAM_DATA_ENUM value) {
    RPT_ASSERT(m_data != 0);
    RPT_ASSERT(address < m_depth);
    RPT_ASSERT(bit_number < m_data_width);
    RPT_ASSERT(m_data->at(address) != 0);
    m_data->at(address)->at(bit_number) = value;
}

HDB_INSTANCE_NAME* RPT_LOGICAL_MEMORY::get_logical_iname() {
    if (m_logical_iname == nullptr)
        m_logical_iname = HDB_NAME_MGR::get_iname(m_logical_iname_id);
    return m_logical_iname;
}

std::string RPT_LOGICAL_MEMORY::get_logical_name() {
    const HDB_INSTANCE_NAME* name = get_logical_iname();
    return name != nullptr ? name->get_hierarchy_path() : "NO_NAME";
}
