// A logical memory's initial contents.
#include "rpt_logical_memory_sys.h"

#include "rpt_assert.h"
#include "store_hdb.h"

namespace {}  // namespace

// Holds one logical memory's contents as a set of the cells that are not 0, so absent cells read
// as 0. allocate_memory_content has to fix width and depth before cells are read or written.
// Content bits are totalled separately per block, and the instance name is looked up from its id
// when the pointer is null.
RPT_LOGICAL_MEMORY::RPT_LOGICAL_MEMORY(HDB_INSTANCE_NAME* logical_iname)
    : m_logical_iname(logical_iname), m_logical_iname_id(HDB_NAME_MGR::get_iname_id(logical_iname)) {}

RPT_LOGICAL_MEMORY::~RPT_LOGICAL_MEMORY() = default;

void RPT_LOGICAL_MEMORY::allocate_memory_content(unsigned width, unsigned depth) {
    if (m_data == nullptr) {
        m_data_width = width;
        m_depth = depth;
        // Later calls with the same shape keep the contents.
        m_data = std::make_unique<std::unordered_set<uint64_t>>();
    } else if (depth != m_depth || width != m_data_width) {
        RPT_INTERNAL_ERROR("Logical memory map is messed up!");
    }
}

CDB_CAM_DATA_ENUM RPT_LOGICAL_MEMORY::get_value_at(unsigned address, unsigned bit_number) const {
    RPT_ASSERT(m_data != 0);
    RPT_ASSERT(address < m_depth);
    RPT_ASSERT(bit_number < m_data_width);
    return m_data->count(uint64_t{address} * m_data_width + bit_number) != 0 ? CDB_CAM_DATA_1
                                                                             : CDB_CAM_DATA_0;
}

void RPT_LOGICAL_MEMORY::set_value_at(unsigned address, unsigned bit_number, CDB_CAM_DATA_ENUM value) {
    RPT_ASSERT(m_data != 0);
    RPT_ASSERT(address < m_depth);
    RPT_ASSERT(bit_number < m_data_width);
    // With width 8, address 3 and bit 2 give cell 26. Widening the address first keeps the product
    // from overflowing 32 bits.
    const uint64_t cell = uint64_t{address} * m_data_width + bit_number;
    if (value == CDB_CAM_DATA_0)
        m_data->erase(cell);
    else
        m_data->insert(cell);
}

void RPT_LOGICAL_MEMORY::add_block_content(const CDB_ATOM_NODE* block, uint64_t bits) {
    // Only consecutive repeats are recognised: A, A, B counts A once, but A, B, A counts it twice.
    if (block == m_last_block)
        return;
    m_last_block = block;
    m_content_bits += bits;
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
