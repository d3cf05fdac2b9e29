// bitbridge's borrowed-bit nets: per base device, the ports of blocks whose configuration bits a
// neighbouring block holds, each wired to the lending block's port; archived as device data.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core_ksym.h"
#include "store_pdb.h"

// A vector's allocator that leaves the values it makes without an initialiser as they are: the table's
// index vectors are sized for a read that writes every value.
template <class T>
struct BSGI_UNZEROED_ALLOCATOR : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = BSGI_UNZEROED_ALLOCATOR<U>;
    };
    BSGI_UNZEROED_ALLOCATOR() = default;
    template <class U>
    BSGI_UNZEROED_ALLOCATOR(const BSGI_UNZEROED_ALLOCATOR<U>&)
    noexcept {}
    template <class U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... ARGS>
    void construct(U* place, ARGS&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<ARGS>(args)...);
    }
};
using BSGI_INDEX_VECTOR = std::vector<uint64_t, BSGI_UNZEROED_ALLOCATOR<uint64_t>>;

// The table: block UIDs, port texts and the nets between them by index. Net i is element i of the four
// index vectors. A frozen table (written, or loaded) accepts no additions.
class BSGI_BORROWED_BIT_NETS : public PDB_VIRTUAL_OBJECT {
  public:
    // The class id of the table in archives.
    static constexpr uint32_t CLASS_ID = 74847072;

    BSGI_BORROWED_BIT_NETS() = default;
    BSGI_BORROWED_BIT_NETS(const BSGI_BORROWED_BIT_NETS& other);
    BSGI_BORROWED_BIT_NETS(BSGI_BORROWED_BIT_NETS&& other) noexcept;
    BSGI_BORROWED_BIT_NETS& operator=(const BSGI_BORROWED_BIT_NETS& other);
    BSGI_BORROWED_BIT_NETS& operator=(BSGI_BORROWED_BIT_NETS&& other) noexcept;
    ~BSGI_BORROWED_BIT_NETS() override;

    void serialize(PDB_SEGMENT& segment) override;
    const PDB_THUNK_INFO* pdb_thunk_info() const override;
    void* pdb_this_ptr() override;

    uint64_t get_num_uids() const { return m_uids.size(); }
    uint64_t get_num_ports() const { return m_ports.size(); }
    uint64_t get_num_nets() const { return m_lenders.size(); }
    // Entries by index; an index at or beyond the size throws std::out_of_range.
    KSYM get_uid(uint64_t index) const { return m_uids.at(index); }
    std::string get_port(uint64_t index) const { return m_ports.at(index); }
    uint64_t get_borrower(uint64_t net) const { return m_borrowers.at(net); }
    uint64_t get_borrower_port(uint64_t net) const { return m_borrower_ports.at(net); }
    uint64_t get_lender(uint64_t net) const { return m_lenders.at(net); }
    uint64_t get_lender_port(uint64_t net) const { return m_lender_ports.at(net); }
    bool is_frozen() const { return m_frozen; }
    // Whether the four index vectors have one length and every index names a symbol or port.
    bool has_consistent_nets() const;

    // Additions; internal errors on a frozen table and for indices beyond the symbols or ports.
    void add_uid(KSYM uid);
    void add_port(const std::string& port);
    void add_net(uint64_t borrower_idx, uint64_t borrower_port_idx, uint64_t lender_idx,
                 uint64_t lender_port_idx);

    // Freezes the table and writes it as the archive's one pointer record; a write failure is an
    // internal error after the archive's message.
    void write_to_file(const std::string& filename);
    // A new frozen table read from the file (the caller owns it), or null when it cannot be read or its
    // nets are not consistent.
    static BSGI_BORROWED_BIT_NETS* load_from_file(const std::string& filename);

    // Reads or writes the table (the segment's direction).
    void operator<<(PDB_SEGMENT_TEMPLATE<PDB_DDB_SEG_BASE>& segment);

    static const PDB_THUNK_INFO* pdb_thunk() { return s_thunk; }
    // Built when the library is loaded, destroyed when it is unloaded.
    static PDB_THUNK_INFO* s_thunk;

  private:
    std::vector<KSYM> m_uids;
    std::vector<std::string> m_ports;
    BSGI_INDEX_VECTOR m_borrowers;
    BSGI_INDEX_VECTOR m_borrower_ports;
    BSGI_INDEX_VECTOR m_lenders;
    BSGI_INDEX_VECTOR m_lender_ports;
    bool m_frozen = false;
    // Set by a read that found the nets consistent; additions keep them so.
    bool m_known_consistent = false;
};

// The process-wide device data of the bridge.
class BSGI_DEV_DATA_SINGLETON {
  public:
    // The installed table, null while none was created or set.
    static BSGI_BORROWED_BIT_NETS* get_borrowed_bit_nets() { return s_bb_nets; }
    // An empty table; internal error when one is installed.
    static void create_borrowed_bit_nets();
    // Deletes the installed table; internal error when none is.
    static void destroy_borrowed_bit_nets();
    // Installs the table, taking ownership; internal error when one is installed.
    static void set_borrowed_bit_nets(BSGI_BORROWED_BIT_NETS* nets);

    static BSGI_BORROWED_BIT_NETS* s_bb_nets;
};
