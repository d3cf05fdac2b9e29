// fitreport's logical memories: the initial contents of one logical memory, cell by address and bit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "store_cdb_atom.h"

class RPT_LOGICAL_MEMORY {
  public:
    explicit RPT_LOGICAL_MEMORY(HDB_INSTANCE_NAME* logical_iname);
    ~RPT_LOGICAL_MEMORY();
    RPT_LOGICAL_MEMORY(const RPT_LOGICAL_MEMORY&) = delete;
    RPT_LOGICAL_MEMORY& operator=(const RPT_LOGICAL_MEMORY&) = delete;

    // Makes the cells of depth words of width bits (0) on the first call; a later call must name the
    // same geometry. Only the cells set to 1 take memory.
    void allocate_memory_content(unsigned width, unsigned depth);
    CDB_CAM_DATA_ENUM get_value_at(unsigned address, unsigned bit_number) const;
    void set_value_at(unsigned address, unsigned bit_number, CDB_CAM_DATA_ENUM value);
    // Calls f(address, bit) for every cell set to 1, in no particular order.
    template <class F>
    void for_each_set_cell(F f) const {
        if (m_data != nullptr)
            for (uint64_t cell : *m_data)
                f(static_cast<unsigned>(cell / m_data_width), static_cast<unsigned>(cell % m_data_width));
    }

    // The content bits of the blocks that hold the memory's slices: a block is counted once however
    // many of its slices follow one another.
    void add_block_content(const CDB_ATOM_NODE* block, uint64_t bits);
    uint64_t get_content_bits() const { return m_content_bits; }

    // The logical memory's name, looked up again by its id when it was not given; may be null.
    HDB_INSTANCE_NAME* get_logical_iname();
    // Its hierarchy path; "NO_NAME" without a name.
    std::string get_logical_name();

    unsigned get_address_width() const { return m_address_width; }
    void set_address_width(unsigned width) { m_address_width = width; }
    unsigned get_width() const { return m_data_width; }
    unsigned get_depth() const { return m_depth; }

  private:
    HDB_INSTANCE_NAME* m_logical_iname = nullptr;
    uint32_t m_logical_iname_id = 0;
    std::unique_ptr<std::unordered_set<uint64_t>> m_data;  // address * width + bit of each cell at 1
    uint32_t m_address_width = 0;
    uint32_t m_data_width = 0;
    uint32_t m_depth = 0;
    const CDB_ATOM_NODE* m_last_block = nullptr;
    uint64_t m_content_bits = 0;
};
