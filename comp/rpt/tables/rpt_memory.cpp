// A logical memory's initial contents.
#include "rpt_logical_memory_sys.h"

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
