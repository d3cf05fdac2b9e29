// Atom netlist library: atoms, their input and output terms, black boxes with child netlists and
// boundary ports, the node and fan-out walks, atom ids, and the netlist model.
//
// Stand-in model:
// - An atom (CDB_ATOM_NODE) has an id (32 bits), an atom type (CDB_ATOM_TYPE, the key of its
//   definition: which ports and bits it has), a basic type (CDB_ATOM_BASIC_TYPE, also called its node
//   type: 2 black box, 221 boundary port, 202 combinational LUT, 4 global clock buffer, ...), an
//   instance name, a location (element, and an unsigned index where all bits set means not placed),
//   string data by kind (read and written through atom_cga; not kept in netlist files),
//   64 flag bits each with a legal mark (55 = PR wire LUT; 41 = virtual pin; 4/5/6 = input/output/
//   bidirectional pin; 1 = output registered in the cell; 2 = multiplier; 10/11 = WYSIWYG cell, kept
//   by synthesis as written or as instantiated; 50 = an inverting wire LUT counts as a wire), a flag
//   word whose low byte is the node flag byte (0x08 user-inserted, 0x02 synthesis-protected), a
//   physical implementation (392 for registers unless set; not kept in netlist files), and slots of
//   input and output terms in port order.
// - Logic cells are the combinational LUT atoms (atom types 9 and 45, which are also the types with a
//   typed LUT view). A LUT input's position in the mask is its port type minus the first input type of
//   its group (0..5 from DB_PORT_DATAA, 0..7 from DB_PORT_LUT_DATA0); its polarity is positive unless
//   its term 0 carries the negative-polarity mark.
// - Transceiver atoms have basic type 250; their atom type tells the kind (120..126).
//   "Atom type 2" (black box) and "type 221" (boundary port) are basic types: test get_node_type.
// - An input term has a port type (DB_INPUT_PORT_TYPE), a literal index within that type, a source
//   output term in the same netlist (or none), marks (connected, global, inverted, tied to VCC/GND)
//   and its link in the source's fan-out list. An output term has a port type, a literal index, its
//   fan-out list (input terms, in connection order), a registered mark, a 64-bit LUT mask and an
//   optional instance name.
// - A netlist owns its atoms in node-list order. A black box (basic type 2) stands for a lower
//   partition: it has a child netlist (not owned) and ports by index; its terms carry their port
//   index. A boundary port (basic type 221) stands in the child netlist for port i of the black box
//   that holds the netlist: input ports have a data output term (port type 3), output ports a data
//   input term (port type 20), bidirectional ports both. cdb_hier_get_equivalent_iterm/oterm pair a
//   black-box term with the boundary port of the same index.
// - Traversals: LOCAL (0) this netlist only; FLATTEN (1) enters the child netlist of every black box
//   whose child netlist is not empty (the black box itself is then not visited) and visits boundary
//   ports only in the netlist the walk started in; EVERY_NODE (2) visits every atom and, depth first
//   after each black box, the atoms of its child netlist. A fan-out walk with FLATTEN replaces an
//   input term that has an equivalent output term with a non-empty fan-out by that fan-out; a source
//   with FLATTEN follows equivalent terms back to the driving leaf atom.
// - Ids: atoms made by the factory take CDB_ATOM_NODE::s_next_id and advance it; atoms read from a
//   netlist file keep the ids they were written with until the netlist is re-indexed.
// - Instance names of atoms read from a file are kept as paths below the netlist's namespace root
//   until the netlist is given its namespace (set_namespace), which finds or creates them.
// - Delay chains: an atom keeps a setting per delay-chain type (2..10; 8 the pad-to-core chain), output
//   term (or none) and chain index (0 or 1); a setting never set reads 0 (off). An input term uses at
//   most one delay chain, of type 8, with its chain index and setting. Both live in the atom's string
//   data (kinds from 0x01000000, above atom_cga's) and so travel with the netlist file.
// - The netlist model file (CDB_ATOM_KDB_MODEL, written by atom_atmx's handler) is a compact binary
//   layout of fixed-size records, described in store_cdb_atom.cpp.
// Reading one netlist shares nothing with other reads but the locked term space (see
// CDB_ATOM_TERM_SPACE) and a locked cache of released bulk storage, so two threads may read models at
// once.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core_ktl.h"
#include "store_hdb.h"
#include "store_kdb.h"

class CDB_ATOM_NODE;
class CDB_ATOM_NETLIST;
class CDB_ATOM_BLACKBOX;
class CDB_ATOM_BOUNDARY_PORT;
class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY;
enum DEV_ELEMENT_ENUM : int;
enum DEV_FAMILY_ENUM : int;

using CDB_ATOM_ID = uint32_t;
constexpr CDB_ATOM_ID CDB_ATOM_ILLEGAL_ID = 0xffffffffu;
constexpr uint32_t CDB_ATOM_UNPLACED = 0xffffffffu;  // location index of an atom that is not placed

enum class CDB_TRAVERSE : int { LOCAL = 0, FLATTEN = 1, EVERY_NODE = 2 };

enum CDB_ATOM_BASIC_TYPE : uint16_t {
    CDB_ATOM_BASIC_TYPE_NONE = 0,
    CDB_ATOM_BASIC_TYPE_BLACKBOX = 2,
    CDB_ATOM_BASIC_TYPE_CLKBUF = 4,  // global clock buffer
    CDB_ATOM_BASIC_TYPE_IO = 11,     // I/O pad with its pin
    CDB_ATOM_BASIC_TYPE_LCELL_COMB = 202,
    CDB_ATOM_BASIC_TYPE_REGISTER = 203,
    CDB_ATOM_BASIC_TYPE_RAM = 210,
    CDB_ATOM_BASIC_TYPE_DSP = 215,
    CDB_ATOM_BASIC_TYPE_BOUNDARY_PORT = 221,
    CDB_ATOM_BASIC_TYPE_PLL = 230,
    CDB_ATOM_BASIC_TYPE_OCT = 240,                // on-chip termination block
    CDB_ATOM_BASIC_TYPE_TERMINATION_LOGIC = 241,  // on-chip termination calibration logic
    CDB_ATOM_BASIC_TYPE_HSSI = 250,               // transceiver blocks
    CDB_ATOM_BASIC_TYPE_UNVM = 242,               // user flash memory
};

enum CDB_ATOM_TYPE : uint16_t {
    CDB_ATOM_TYPE_NONE = 0,
    CDB_ATOM_TYPE_BLACKBOX = 1,
    CDB_ATOM_TYPE_CLKBUF = 4,
    CDB_ATOM_TYPE_LCELL_COMB = 9,
    CDB_ATOM_TYPE_FF = 13,
    CDB_ATOM_TYPE_IO_PAD = 20,
    CDB_ATOM_TYPE_RAM_BLOCK = 30,
    CDB_ATOM_TYPE_DSP = 40,
    CDB_ATOM_TYPE_LCELL_COMB_EXT = 45,
    CDB_ATOM_TYPE_OCT = 60,
    CDB_ATOM_TYPE_TERMINATION_LOGIC = 61,
    CDB_ATOM_TYPE_IOPLL = 95,
    CDB_ATOM_TYPE_HSSI_RX_PCS = 120,
    CDB_ATOM_TYPE_HSSI_RX_PCS_DIRECT = 121,
    CDB_ATOM_TYPE_HSSI_RX_PMA = 122,
    CDB_ATOM_TYPE_HSSI_TX_PCS = 123,
    CDB_ATOM_TYPE_HSSI_TX_PCS_DIRECT = 124,
    CDB_ATOM_TYPE_HSSI_TX_PMA = 125,
    CDB_ATOM_TYPE_HSSI_REFCLK_DIVIDER = 126,
    CDB_ATOM_TYPE_HSSI_CDR_PLL = 127,  // transceiver PLL of a receiver channel
    CDB_ATOM_TYPE_UNVM = 131,
    CDB_ATOM_TYPE_BOUNDARY_PORT = 221,
    CDB_ATOM_TYPE_IOPLL_COMPENSATED = 248,
    CDB_ATOM_TYPE_FRACTIONAL_PLL = 289,  // a fabric or transceiver-clock fractional PLL
    CDB_ATOM_TYPE_GENERAL_PLL = 372,     // a general-purpose PLL
};

// ---- the I/O atoms of the pin tables ----
// An I/O pad (atom type 20) implements a pin with separate buffer atoms: its input buffer (atom type
// 21) takes the pad's output on input port 10 and drives the core from output port 114; its output
// buffer (atom type 22) takes the data on input port 9, the output enable on port 22 and the
// termination control on port 392, and drives the pad's data input from output port 3. A plain pin
// (atom type 23) carries its settings itself: data input port 20, output enable port 22, output 0.
// Receivers of differential inputs come in two kinds (atom types 25 and 26) fed on input port 17037
// (the second kind on 22546), both with a clock input 71; a DQS enable (atom type 24) passes a strobe
// from input 0 to output 0; an output phase alignment (atom type 27) drives output 3 from input 20;
// an output delay chain (atom type 28) passes input 20 to output 3.
constexpr auto CDB_ATOM_BASIC_TYPE_PIN = static_cast<CDB_ATOM_BASIC_TYPE>(10);
constexpr auto CDB_ATOM_BASIC_TYPE_GENERIC = static_cast<CDB_ATOM_BASIC_TYPE>(1);
constexpr auto CDB_ATOM_BASIC_TYPE_IO_IBUF = static_cast<CDB_ATOM_BASIC_TYPE>(12);
constexpr auto CDB_ATOM_BASIC_TYPE_IO_OBUF = static_cast<CDB_ATOM_BASIC_TYPE>(13);
constexpr auto CDB_ATOM_BASIC_TYPE_DQS_ENABLE = static_cast<CDB_ATOM_BASIC_TYPE>(14);
constexpr auto CDB_ATOM_BASIC_TYPE_RX_RECEIVER = static_cast<CDB_ATOM_BASIC_TYPE>(15);
constexpr auto CDB_ATOM_BASIC_TYPE_OUTPUT_ALIGNMENT = static_cast<CDB_ATOM_BASIC_TYPE>(16);
constexpr auto CDB_ATOM_BASIC_TYPE_DELAY_CHAIN = static_cast<CDB_ATOM_BASIC_TYPE>(17);
constexpr auto CDB_ATOM_TYPE_IO_IBUF = static_cast<CDB_ATOM_TYPE>(21);
constexpr auto CDB_ATOM_TYPE_IO_OBUF = static_cast<CDB_ATOM_TYPE>(22);
constexpr auto CDB_ATOM_TYPE_PIN = static_cast<CDB_ATOM_TYPE>(23);
constexpr auto CDB_ATOM_TYPE_DQS_ENABLE = static_cast<CDB_ATOM_TYPE>(24);
constexpr auto CDB_ATOM_TYPE_RX_RECEIVER = static_cast<CDB_ATOM_TYPE>(25);
constexpr auto CDB_ATOM_TYPE_RX_RECEIVER_DIFF = static_cast<CDB_ATOM_TYPE>(26);
constexpr auto CDB_ATOM_TYPE_OUTPUT_ALIGNMENT = static_cast<CDB_ATOM_TYPE>(27);
constexpr auto CDB_ATOM_TYPE_DELAY_CHAIN = static_cast<CDB_ATOM_TYPE>(28);

// ---- clock delay controls and transceiver kinds by node type ----
// A clock delay control (atom type 1803, node type 171) delays a clock from its input 7 to output 0.
// Transceiver blocks named by node type (106 CMU fractional PLL, 114 and 129 transmit PLLs, 117 and
// 132 receiver blocks, 123 and 135 transmitter blocks, 183 transceiver block) are atom types 2000 +
// their node type, with one input 0 and one output 0. The ATX PLL (atom type 1801) and the CMU
// fractional PLL (1802) are transceiver atoms of node type 250. A transceiver atom's element is its
// location element.
constexpr auto CDB_ATOM_BASIC_TYPE_CLK_DELAY_CTRL = static_cast<CDB_ATOM_BASIC_TYPE>(171);
constexpr auto CDB_ATOM_TYPE_CLK_DELAY_CTRL = static_cast<CDB_ATOM_TYPE>(1803);
constexpr auto CDB_ATOM_TYPE_HSSI_ATX_PLL = static_cast<CDB_ATOM_TYPE>(1801);
constexpr auto CDB_ATOM_TYPE_HSSI_CMU_FPLL = static_cast<CDB_ATOM_TYPE>(1802);
constexpr int CDB_ATOM_TYPE_HSSI_NODE_TYPE_BASE = 2000;
constexpr int CDB_ATOM_HSSI_NODE_TYPES[] = {106, 114, 117, 123, 129, 132, 135, 183};
// ---- LVDS SERDES channels, their clock distribution and the old-style LVDS channels ----
// A SERDES channel with dynamic phase alignment (atom type 1851), the LVDS clock trees of two families
// (atom types 373 and 257) and the I/O PHY clock (atom type 92) carry no standard ports: their port
// types depend on the family, so their builders add the terms they use. A general-purpose PLL (atom
// type 372) is also an I/O PLL. The old-style LVDS receiver (1852, data input 20), transmitter (1853,
// data output 3) and the transmitter's successor (1854) keep their ports likewise.
constexpr auto CDB_ATOM_TYPE_IO_SERDES_DPA = static_cast<CDB_ATOM_TYPE>(1851);
constexpr auto CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM = static_cast<CDB_ATOM_TYPE>(373);
constexpr auto CDB_ATOM_BRISKO_LVDS_CLOCK_TREE_ENUM = static_cast<CDB_ATOM_TYPE>(257);
constexpr auto CDB_ATOM_TERVALUNDE_IO48_PHYCLK_ENUM = static_cast<CDB_ATOM_TYPE>(92);
constexpr auto CDB_ATOM_TYPE_LVDS_RX = static_cast<CDB_ATOM_TYPE>(1852);
constexpr auto CDB_ATOM_TYPE_LVDS_TX = static_cast<CDB_ATOM_TYPE>(1853);
constexpr auto CDB_ATOM_TYPE_LVDS_TX_SUCCESSOR = static_cast<CDB_ATOM_TYPE>(1854);
constexpr auto CDB_ATOM_BASIC_TYPE_IO_SERDES_DPA = static_cast<CDB_ATOM_BASIC_TYPE>(176);
constexpr auto CDB_ATOM_BASIC_TYPE_LVDS_CLOCK = static_cast<CDB_ATOM_BASIC_TYPE>(177);
constexpr auto CDB_ATOM_BASIC_TYPE_LVDS_CHANNEL = static_cast<CDB_ATOM_BASIC_TYPE>(179);

// The register primitive every family's registers are made of (atom type 14, basic type 203).
constexpr auto CDB_ATOM_TYPE_FF_PRIMITIVE = static_cast<CDB_ATOM_TYPE>(14);
// The atom type of the family's primitive of the basic atom type; basic type 31 is the register
// primitive (CDB_ATOM_TYPE_FF_PRIMITIVE in every family); CDB_ATOM_TYPE_NONE for other basic types.
CDB_ATOM_TYPE cdb_get_atom_type(DEV_FAMILY_ENUM family, int basic_type, bool flag);

// The atom type of a transceiver block of the node type.
constexpr CDB_ATOM_TYPE cdb_hssi_atom_type_of_node_type(int node_type) {
    return static_cast<CDB_ATOM_TYPE>(CDB_ATOM_TYPE_HSSI_NODE_TYPE_BASE + node_type);
}

enum CDB_ATOM_BITS_ENUM : int {
    CDB_ATOM_BIT_REGISTERED = 1,
    CDB_ATOM_BIT_MULTIPLIER = 2,
    CDB_ATOM_BIT_INPUT_PIN = 4,
    CDB_ATOM_BIT_OUTPUT_PIN = 5,
    CDB_ATOM_BIT_BIDIR_PIN = 6,
    CDB_ATOM_BIT_WYSIWYG = 10,
    // A pin whose input, output or output-enable register sits in the periphery.
    CDB_ATOM_BIT_PERIPHERY_INPUT_REGISTER = 13,
    CDB_ATOM_BIT_PERIPHERY_OUTPUT_REGISTER = 14,
    CDB_ATOM_BIT_PERIPHERY_OE_REGISTER = 15,
    CDB_ATOM_BIT_WYSIWYG_INSTANCE = 11,
    CDB_ATOM_BIT_VIRTUAL_PIN = 41,
    CDB_ATOM_BIT_INVERTED_WIRE = 50,
    CDB_ATOM_BIT_PR_WIRE_LUT = 55,
    CDB_ATOM_BIT_COUNT = 64,
};

// Port types are plain numbers from 0 to CDB_ATOM_MAX_PORT_TYPE; the ones the platform itself relies
// on are named.
constexpr int CDB_ATOM_MAX_PORT_TYPE = 0xffff;
enum DB_INPUT_PORT_TYPE : int {
    DB_PORT_DATAA = 0,  // LUT inputs DB_PORT_DATAA + 0..5
    DB_PORT_CLK = 7,
    DB_PORT_DATA_IN = 8,     // register D, RAM data, pad output data
    DB_PORT_LUT_DATA0 = 12,  // inputs of the eight-input LUTs, DB_PORT_LUT_DATA0 + 0..7
    DB_PORT_BOUNDARY_DATA_IN = 20,
    DB_PORT_ENA = 21,  // register and RAM control inputs: clock enable, clears, load, write/read enable
    DB_PORT_ACLR = 22,
    DB_PORT_SCLR = 23,
    DB_PORT_SLOAD = 24,
    DB_PORT_WE = 25,
    DB_PORT_RE = 26,
    DB_PORT_RAM_CLK0 = 35,  // the two clocks of a RAM block
    DB_PORT_RAM_CLK1 = 36,
    DB_PORT_CLKBUF_IN = 71,
};
enum DB_OUTPUT_PORT_TYPE : int {
    DB_PORT_COMBOUT = 0,
    DB_PORT_REGOUT = 1,
    DB_PORT_BOUNDARY_DATA_OUT = 3,
    DB_PORT_LUTRAM_DATA_OUT = 3,  // a LUT RAM's data output
    DB_PORT_CLKBUF_OUT = 22,
    DB_PORT_A_DATA_OUT = 41,
    DB_PORT_B_DATA_OUT = 42,
};

// The timing delay that stands for none (0x80000001).
constexpr int CDB_ILLEGAL_TSM_DELAY = -2147483647;

// A bit of a memory's content: 0 cleared, 1 set.
enum CDB_CAM_DATA_ENUM : uint8_t { CDB_CAM_DATA_0 = 0, CDB_CAM_DATA_1 = 1 };

enum CDB_PORT_DIRECTION : uint8_t { CDB_PORT_INPUT = 1, CDB_PORT_OUTPUT = 2, CDB_PORT_BIDIR = 3 };

// ---------------------------------------------------------------------------------------------------
// Every term lives in one address range the process reserves (terms made one by one as well as the
// bulk storage of netlists read from files), so a link between terms is a 32-bit count of 8-byte
// units from the start of that range; 0 is no term.
class CDB_ATOM_TERM_SPACE {
  public:
    static uint32_t index_of(const void* term) {
        return term == nullptr ? 0u : static_cast<uint32_t>((static_cast<const char*>(term) - s_base) >> 3);
    }
    template <class T>
    static T* at(uint32_t index) {
        return index == 0 ? nullptr : reinterpret_cast<T*>(s_base + (uint64_t{index} << 3));
    }
    // Memory for one term (a multiple of 8 bytes, at most 64), and its return.
    static void* allocate(size_t bytes);
    static void release(void* term, size_t bytes) noexcept;
    // The start of the range, set before the first term is handed out.
    static char* s_base;
};

// A link to a term of type T held in 32 bits; reads and assigns like a pointer.
template <class T>
class CDB_ATOM_TERM_LINK {
  public:
    CDB_ATOM_TERM_LINK() = default;
    CDB_ATOM_TERM_LINK(T* term) : m_index(CDB_ATOM_TERM_SPACE::index_of(term)) {}  // NOLINT: a pointer
    CDB_ATOM_TERM_LINK& operator=(T* term) {
        m_index = CDB_ATOM_TERM_SPACE::index_of(term);
        return *this;
    }
    operator T*() const { return CDB_ATOM_TERM_SPACE::at<T>(m_index); }  // NOLINT: reads as a pointer
    T* operator->() const { return *this; }

  private:
    uint32_t m_index = 0;
};

class CDB_ATOM_ITERM {
  public:
    // Terms are made in the term space (see CDB_ATOM_TERM_SPACE).
    static void* operator new(size_t bytes) { return CDB_ATOM_TERM_SPACE::allocate(bytes); }
    static void* operator new(size_t, void* at) noexcept { return at; }
    static void operator delete(void* term, size_t bytes) noexcept {
        CDB_ATOM_TERM_SPACE::release(term, bytes);
    }
    CDB_ATOM_NODE* get_atom() const { return m_atom; }
    DB_INPUT_PORT_TYPE get_port_type() const { return static_cast<DB_INPUT_PORT_TYPE>(m_port_type); }
    // Position of the term among its atom's input terms.
    int get_port_index() const { return m_slot; }
    // Index within its port type (the bit of a bus).
    int get_literal_index() const { return m_literal; }

    // The driving output term: LOCAL in this netlist; FLATTEN across black boxes and boundary ports
    // to the driving leaf atom (null when the chain ends at a port without a driver).
    CDB_ATOM_OTERM* get_source(CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const;
    // The next term in the source's fan-out (see CDB_ATOM_OTERM::get_first_fanout).
    CDB_ATOM_ITERM* get_next_fanout(CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const;

    bool is_connected() const { return (m_marks & MARK_CONNECTED) != 0; }
    bool is_global() const { return (m_marks & MARK_GLOBAL) != 0; }
    bool is_inverted() const { return (m_marks & MARK_INVERTED) != 0; }
    bool is_vcc_or_gnd() const { return (m_marks & (MARK_VCC | MARK_GND)) != 0; }
    bool is_gnd() const { return (m_marks & MARK_GND) != 0; }
    bool is_logical_vcc() const { return (m_marks & MARK_VCC) != 0; }
    bool is_logical_gnd() const { return is_gnd(); }
    bool is_used_as(DB_INPUT_PORT_TYPE type) const { return is_connected() && m_port_type == type; }
    bool has_negative_polarity() const { return (m_marks & MARK_NEGATIVE_POLARITY) != 0; }
    // The port usage as a symbol: its port type's debug name (store_dbs) in the "DB_PORT_USAGES" namespace.
    KSYM get_any_usage_as_symbol() const;

    void set_global(bool on) { set_mark(MARK_GLOBAL, on); }
    // The kind of global network a global input is on (CDB_ATOM_ITERM_GLOBAL_TYPE_ENUM; 0 none; kept in
    // memory only). Setting a kind other than 0 marks the term global.
    int get_global() const { return m_global_kind; }
    void set_global_kind(int kind) {
        m_global_kind = static_cast<uint8_t>(kind);
        if (kind != 0)
            set_mark(MARK_GLOBAL, true);
    }
    void set_inverted(bool on) { set_mark(MARK_INVERTED, on); }
    void set_negative_polarity(bool on) { set_mark(MARK_NEGATIVE_POLARITY, on); }
    // Ties the term to a constant (disconnecting any source); the term counts as connected.
    void tie_to_vcc();
    void tie_to_gnd();

    // Marks as stored in model files.
    enum : uint8_t {
        MARK_CONNECTED = 1,
        MARK_GLOBAL = 2,
        MARK_INVERTED = 4,
        MARK_VCC = 8,
        MARK_GND = 16,
        MARK_NEGATIVE_POLARITY = 32,
        MARK_ACTIVE_SIGNAL = 64,  // a control input in use on the atom (a clear or preset that acts)
    };
    uint8_t get_marks() const { return m_marks; }
    // Terminal attributes are the marks.
    bool test_attribute(uint8_t mask) const { return (m_marks & mask) != 0; }
    void set_attribute(uint8_t mask, bool on) { set_mark(mask, on); }

    // ---- the delay chain the term uses (type 8 only; see the top) ----
    bool use_delay_chain(int type) const;
    // The chain index and setting; -1 when the term uses no chain of the type.
    int get_delay_chain_index(int type) const;
    int get_delay_chain(int type) const;
    // False for another type or when the atom's netlist may not change.
    bool set_delay_chain(int type, int index, int setting);

  private:
    friend class CDB_ATOM_NODE;
    friend class CDB_ATOM_OTERM;
    friend class CDB_ATOM_NETLIST;
    friend struct CDB_ATOM_NETLIST_IO;
    friend class CDB_ATOM_BLACKBOX;
    friend void cdb_connect(CDB_ATOM_OTERM*, CDB_ATOM_ITERM*);
    friend void cdb_disconnect(CDB_ATOM_ITERM*);
    friend CDB_ATOM_OTERM* cdb_hier_get_equivalent_oterm(const CDB_ATOM_ITERM*);
    friend CDB_ATOM_ITERM* cdb_hier_get_equivalent_iterm(const CDB_ATOM_OTERM*);
    void set_mark(uint8_t mark, bool on) { m_marks = on ? (m_marks | mark) : (m_marks & ~mark); }
    // The chain index and setting of the type; index -1 for none.
    std::pair<int, int> delay_chain_of(int type) const;

    CDB_ATOM_NODE* m_atom = nullptr;
    CDB_ATOM_TERM_LINK<CDB_ATOM_OTERM> m_source;
    CDB_ATOM_TERM_LINK<CDB_ATOM_ITERM> m_next_fanout;
    uint16_t m_port_type = DB_PORT_DATAA;  // port types are 0..CDB_ATOM_MAX_PORT_TYPE
    uint16_t m_literal = 0;
    uint16_t m_slot = 0;
    uint8_t m_marks = 0;
    uint8_t m_global_kind = 0;
};

static_assert(sizeof(CDB_ATOM_ITERM) == 24);

class CDB_SYS_FANOUT_ITERATOR;

class CDB_ATOM_OTERM {
  public:
    // Terms are made in the term space (see CDB_ATOM_TERM_SPACE).
    static void* operator new(size_t bytes) { return CDB_ATOM_TERM_SPACE::allocate(bytes); }
    static void* operator new(size_t, void* at) noexcept { return at; }
    static void operator delete(void* term, size_t bytes) noexcept {
        CDB_ATOM_TERM_SPACE::release(term, bytes);
    }
    CDB_ATOM_NODE* get_atom() const { return m_atom; }
    DB_OUTPUT_PORT_TYPE get_port_type() const { return static_cast<DB_OUTPUT_PORT_TYPE>(m_port_type); }
    int get_port_index() const { return m_slot; }
    int get_literal_index() const { return m_literal; }

    // Fan-out in connection order. LOCAL: the input terms this term drives. FLATTEN: an input term
    // with an equivalent output term across a hierarchy boundary that has a fan-out is replaced by
    // that fan-out, to any depth. Walking on from a term climbs back out of the boundaries it was
    // reached through.
    CDB_ATOM_ITERM* get_first_fanout(CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const;
    bool has_fanout(CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const {
        return get_first_fanout(traversal) != nullptr;
    }
    size_t count_fanouts(CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const;
    int count_flatten_fanouts() const { return static_cast<int>(count_fanouts(CDB_TRAVERSE::FLATTEN)); }
    bool has_fanout_greater_than(size_t n, CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const;
    bool has_fanout_exactly(size_t n, CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const;
    // The distinct atoms of the fan-out: an atom driven on several inputs counts once.
    size_t get_number_of_fanout_nodes(CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const;
    std::vector<CDB_ATOM_ITERM*> fanout(CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const;
    std::vector<const CDB_ATOM_ITERM*> cfanout(CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const;
    CDB_SYS_FANOUT_ITERATOR begin_iterm_fanout(CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const;
    CDB_SYS_FANOUT_ITERATOR end_iterm_fanout() const;

    bool is_registered() const { return (m_marks & MARK_REGISTERED) != 0; }
    void set_registered(bool on) {
        m_marks = on ? (m_marks | MARK_REGISTERED) : (m_marks & ~MARK_REGISTERED);
    }
    // A register output that synthesis inverted (its register powers up and runs inverted).
    bool is_inverted_register() const { return (m_marks & MARK_INVERTED_REGISTER) != 0; }
    void set_inverted_register(bool on) {
        m_marks = on ? (m_marks | MARK_INVERTED_REGISTER) : (m_marks & ~MARK_INVERTED_REGISTER);
    }
    bool is_used_as(DB_OUTPUT_PORT_TYPE type) const { return m_port_type == type && has_fanout(); }
    uint64_t get_lutmask() const { return m_lutmask; }
    void set_lutmask(uint64_t mask) { m_lutmask = mask; }
    // Null while the name read from a file is not resolved (see CDB_ATOM_NETLIST::set_namespace).
    HDB_INSTANCE_NAME* get_instance_name() const { return (m_name_bits & 1u) != 0 ? nullptr : m_name; }
    void set_instance_name(HDB_INSTANCE_NAME* name) { m_name = name; }
    // The port usage the term is used as: its port type.
    DB_OUTPUT_PORT_TYPE get_any_usage_as() const { return get_port_type(); }
    // The same as a symbol: the port type's debug name (store_dbs) in the "DB_PORT_USAGES" namespace.
    KSYM get_any_usage_as_symbol() const;
    std::string get_string_hpath() const;
    // A signal on a global network: some input term of its fan-out (LOCAL) is marked global.
    bool is_global() const;

    enum : uint8_t { MARK_REGISTERED = 1, MARK_INVERTED_REGISTER = 2 };
    uint8_t get_marks() const { return m_marks; }

  private:
    friend class CDB_ATOM_NODE;
    friend class CDB_ATOM_ITERM;
    friend class CDB_ATOM_NETLIST;
    friend struct CDB_ATOM_NETLIST_IO;
    friend class CDB_ATOM_BLACKBOX;
    friend void cdb_connect(CDB_ATOM_OTERM*, CDB_ATOM_ITERM*);
    friend void cdb_disconnect(CDB_ATOM_ITERM*);
    friend CDB_ATOM_OTERM* cdb_hier_get_equivalent_oterm(const CDB_ATOM_ITERM*);
    friend CDB_ATOM_ITERM* cdb_hier_get_equivalent_iterm(const CDB_ATOM_OTERM*);

    CDB_ATOM_NODE* m_atom = nullptr;
    CDB_ATOM_TERM_LINK<CDB_ATOM_ITERM> m_first_fanout;
    CDB_ATOM_TERM_LINK<CDB_ATOM_ITERM> m_last_fanout;
    union {
        HDB_INSTANCE_NAME* m_name = nullptr;
        uintptr_t m_name_bits;  // odd: a name read from a file, not yet resolved
    };
    uint64_t m_lutmask = 0;
    uint16_t m_port_type = DB_PORT_COMBOUT;
    uint16_t m_literal = 0;
    uint16_t m_slot = 0;
    uint8_t m_marks = 0;
};
static_assert(sizeof(CDB_ATOM_OTERM) == 40);

// The fan-out walk of one output term that never leaves the term's own fan-out.
class CDB_SYS_FANOUT_ITERATOR {
  public:
    CDB_SYS_FANOUT_ITERATOR() = default;
    CDB_ATOM_ITERM* operator*() const { return m_current; }
    CDB_SYS_FANOUT_ITERATOR& operator++();
    bool operator==(const CDB_SYS_FANOUT_ITERATOR& other) const { return m_current == other.m_current; }
    // Makes the position a visitable term: descends (FLATTEN) while the term continues across a
    // hierarchy boundary into a non-empty fan-out.
    void settle();

  private:
    friend class CDB_ATOM_OTERM;
    CDB_ATOM_ITERM* m_current = nullptr;
    CDB_TRAVERSE m_traversal = CDB_TRAVERSE::LOCAL;
    std::vector<CDB_ATOM_ITERM*> m_entered;  // terms whose equivalent fan-out is being walked
};

// The term slots of one kind of an atom in port order, an empty slot reading null: an array of
// pointers, or (atoms read from a file) the terms themselves side by side, an empty slot being a term
// without an atom.
template <class T>
class CDB_ATOM_TERM_SLOTS {
  public:
    class iterator {
      public:
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using reference = T*;
        using pointer = void;
        using iterator_category = std::forward_iterator_tag;
        iterator() = default;
        iterator(const char* at, bool in_place) : m_at(at), m_in_place(in_place) {}
        T* operator*() const {
            if (!m_in_place)
                return *reinterpret_cast<T* const*>(m_at);
            T* term = const_cast<T*>(reinterpret_cast<const T*>(m_at));
            return term->get_atom() != nullptr ? term : nullptr;
        }
        iterator& operator++() {
            m_at += m_in_place ? sizeof(T) : sizeof(T*);
            return *this;
        }
        iterator operator++(int) {
            iterator previous = *this;
            ++*this;
            return previous;
        }
        bool operator==(const iterator& o) const { return m_at == o.m_at; }

      private:
        const char* m_at = nullptr;
        bool m_in_place = false;
    };
    CDB_ATOM_TERM_SLOTS(const void* data, size_t size, bool in_place)
        : m_data(static_cast<const char*>(data)), m_size(size), m_in_place(in_place) {}
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* operator[](size_t slot) const { return *iterator(at(slot), m_in_place); }
    iterator begin() const { return {m_data, m_in_place}; }
    iterator end() const { return {at(m_size), m_in_place}; }
    // Where the slots start: the terms themselves when in place, else their pointers.
    const void* data() const { return m_data; }

  private:
    const char* at(size_t slot) const { return m_data + slot * (m_in_place ? sizeof(T) : sizeof(T*)); }
    const char* m_data;
    size_t m_size;
    bool m_in_place;
};

// Iterator over the valid (non-empty) terms of one kind.
template <class T>
class CDB_ATOM_VALID_TERM_ITERATOR {
  public:
    using SLOT_ITERATOR = typename CDB_ATOM_TERM_SLOTS<T>::iterator;
    CDB_ATOM_VALID_TERM_ITERATOR(SLOT_ITERATOR at, SLOT_ITERATOR end) : m_at(at), m_end(end) { skip(); }
    T* operator*() const { return *m_at; }
    CDB_ATOM_VALID_TERM_ITERATOR& operator++() {
        ++m_at;
        skip();
        return *this;
    }
    bool operator==(const CDB_ATOM_VALID_TERM_ITERATOR& o) const { return m_at == o.m_at; }

  private:
    void skip() {
        while (m_at != m_end && *m_at == nullptr)
            ++m_at;
    }
    SLOT_ITERATOR m_at;
    SLOT_ITERATOR m_end;
};

// ---------------------------------------------------------------------------------------------------
class CDB_ATOM_NODE {
  public:
    // A new atom of the type with a fresh id (normally made through CDB_ATOM_FACTORY).
    explicit CDB_ATOM_NODE(CDB_ATOM_TYPE type);
    virtual ~CDB_ATOM_NODE();
    CDB_ATOM_NODE(const CDB_ATOM_NODE&) = delete;
    CDB_ATOM_NODE& operator=(const CDB_ATOM_NODE&) = delete;

    // The id the next new atom takes.
    static CDB_ATOM_ID s_next_id;
    static void reset_next_id();
    // Recorded once set: the loader restarts the id space and then owns it.
    static void forbid_id_manipulation();
    static bool id_manipulation_forbidden();

    CDB_ATOM_ID get_id() const { return m_id; }
    CDB_ATOM_TYPE get_atom_type() const { return m_atom_type; }
    CDB_ATOM_BASIC_TYPE get_node_type() const { return m_basic_type; }
    std::string get_atom_basic_type_debug_string() const;

    bool is_blackbox() const { return m_basic_type == CDB_ATOM_BASIC_TYPE_BLACKBOX; }
    bool is_boundary_port() const { return m_basic_type == CDB_ATOM_BASIC_TYPE_BOUNDARY_PORT; }
    bool is_hierarchical() const { return is_blackbox() || is_boundary_port(); }
    bool is_lcell_comb() const { return m_basic_type == CDB_ATOM_BASIC_TYPE_LCELL_COMB; }
    // A logic cell used as logic (a LUT RAM is a combinational atom used as memory).
    bool is_lcell() const { return is_lcell_comb() && !is_lutram(); }
    bool is_register() const { return m_basic_type == CDB_ATOM_BASIC_TYPE_REGISTER; }
    bool is_ram() const { return m_basic_type == CDB_ATOM_BASIC_TYPE_RAM; }
    bool is_dsp() const { return m_basic_type == CDB_ATOM_BASIC_TYPE_DSP; }
    bool is_clkbuf() const { return m_basic_type == CDB_ATOM_BASIC_TYPE_CLKBUF; }
    bool is_io_pad() const { return m_basic_type == CDB_ATOM_BASIC_TYPE_IO; }
    bool is_pin() const { return is_io_pad() || m_basic_type == CDB_ATOM_BASIC_TYPE_PIN; }
    bool is_iopll() const { return test_flag(FLAG_IOPLL); }
    // The two kinds of on-chip-termination atoms.
    bool is_oct_block() const { return m_basic_type == CDB_ATOM_BASIC_TYPE_OCT; }
    bool is_oct_termination_logic() const { return m_basic_type == CDB_ATOM_BASIC_TYPE_TERMINATION_LOGIC; }
    // Transceiver kinds; the PCS kinds have a standard and a direct form.
    bool is_hssi_refclk_divider() const { return m_atom_type == CDB_ATOM_TYPE_HSSI_REFCLK_DIVIDER; }
    bool is_hssi_rx_pcs() const { return m_atom_type == CDB_ATOM_TYPE_HSSI_RX_PCS; }
    bool is_hssi_rx_pcs_direct() const { return m_atom_type == CDB_ATOM_TYPE_HSSI_RX_PCS_DIRECT; }
    bool is_hssi_rx_pma() const { return m_atom_type == CDB_ATOM_TYPE_HSSI_RX_PMA; }
    bool is_hssi_tx_pcs() const { return m_atom_type == CDB_ATOM_TYPE_HSSI_TX_PCS; }
    bool is_hssi_tx_pcs_direct() const { return m_atom_type == CDB_ATOM_TYPE_HSSI_TX_PCS_DIRECT; }
    bool is_hssi_tx_pma() const { return m_atom_type == CDB_ATOM_TYPE_HSSI_TX_PMA; }
    bool is_hssi_cdr_pll() const { return m_atom_type == CDB_ATOM_TYPE_HSSI_CDR_PLL; }
    bool is_unvm() const { return m_atom_type == CDB_ATOM_TYPE_UNVM; }
    // Direction: boundary ports by their port, pins by their pin bits.
    virtual bool is_input() const;
    virtual bool is_output() const;

    // Null while the name read from a file is not resolved (see CDB_ATOM_NETLIST::set_namespace).
    HDB_INSTANCE_NAME* get_instance_name() const { return (m_name_bits & 1u) != 0 ? nullptr : m_name; }
    void set_instance_name(HDB_INSTANCE_NAME* name) { m_name = name; }
    // Short hierarchy path of the instance name, "" without one.
    std::string get_hpath() const;
    std::string get_string_hpath() const { return get_hpath(); }

    CDB_ATOM_NETLIST* get_parent_netlist() const { return m_parent; }
    CDB_CHIP_DB_ENTRY* get_chip_db_entry() const { return m_chip; }
    void set_chip_db_entry(CDB_CHIP_DB_ENTRY* chip) { m_chip = chip; }
    // The internal family of the atom's chip entry; without an entry, the current device's family;
    // DEV_FAMILY_NONE without either.
    DEV_FAMILY_ENUM get_device_family() const;

    uint32_t get_location_index() const { return m_location_index; }
    int get_location_element() const { return m_location_element; }
    bool is_placed() const { return m_location_index != CDB_ATOM_UNPLACED; }
    void set_location(int element, uint32_t index) {
        m_location_element = element;
        m_location_index = index;
    }
    void unplace() { set_location(0, CDB_ATOM_UNPLACED); }

    bool bit_is_legal(int bit) const { return bit >= 0 && bit < 64 && ((m_legal_bits >> bit) & 1u) != 0; }
    // An illegal bit is never set.
    bool test_bit(int bit) const { return bit_is_legal(bit) && ((m_bits >> bit) & 1u) != 0; }
    // Setting a bit that is not legal for the atom is an internal error.
    void set_bit(int bit, bool on = true);
    void set_bit_legal(int bit, bool legal);
    uint64_t get_legal_bits() const { return m_legal_bits; }
    uint64_t get_bits() const { return m_bits; }

    // The flag word (0x08 user-inserted, bit 16 and up walk marks, see clear_all_flags, ...).
    bool test_flag(uint32_t flag) const { return (m_flags & flag) != 0; }
    void set_flag(uint32_t flag) { m_flags |= flag; }
    void clear_flag(uint32_t flag) { m_flags &= ~flag; }
    uint32_t get_flags() const { return m_flags; }
    uint8_t get_flag_byte() const { return static_cast<uint8_t>(m_flags & 0xffu); }
    bool is_user_inserted() const { return test_flag(0x08); }
    // The element the atom itself is: 648 for a LUT RAM, 262 for a RAM block, 7 for a logic cell, 0
    // for other atoms (the element it sits on is its location element).
    int get_element_type() const;
    // A LUT RAM: a logic atom used as memory (flag 0x100).
    bool is_lutram() const { return test_flag(FLAG_LUTRAM); }
    void set_lutram(bool on) { on ? set_flag(FLAG_LUTRAM) : clear_flag(FLAG_LUTRAM); }
    // Whether the instance name is the atom's alone: it has one and shares it with no other atom (atoms
    // that share their name, such as the slices of one block, carry flag 0x200).
    bool is_instance_name_unique() const {
        return get_instance_name() != nullptr && !test_flag(FLAG_SHARED_NAME);
    }
    void set_instance_name_shared(bool on) { on ? set_flag(FLAG_SHARED_NAME) : clear_flag(FLAG_SHARED_NAME); }
    enum : uint32_t { FLAG_LUTRAM = 0x100, FLAG_SHARED_NAME = 0x200, FLAG_POWER_UP_HIGH = 0x400 };
    // ---- PLL kinds ----
    // Kinds of PLL atoms, kept in the flag word: I/O PLL (0x2000), transceiver-clock fractional PLL
    // (CMU fPLL, 0x4000), fPLL with reference-clock selection (0x8000). A new atom takes the kinds of
    // its type: 95, 248 and 372 an I/O PLL; 289 a CMU fPLL with reference-clock selection; the
    // transceiver CMU fPLL (1802) a CMU fPLL.
    enum : uint32_t { FLAG_IOPLL = 0x2000, FLAG_CMU_FPLL = 0x4000, FLAG_FPLL_REFCLK_SELECT = 0x8000 };
    bool is_cmu_fpll() const { return test_flag(FLAG_CMU_FPLL); }
    bool has_fpll_refclk_select() const { return test_flag(FLAG_FPLL_REFCLK_SELECT); }
    void set_pll_kinds(bool iopll, bool cmu_fpll, bool refclk_select) {
        clear_flag(FLAG_IOPLL | FLAG_CMU_FPLL | FLAG_FPLL_REFCLK_SELECT);
        set_flag((iopll ? FLAG_IOPLL : 0u) | (cmu_fpll ? FLAG_CMU_FPLL : 0u) |
                 (refclk_select ? FLAG_FPLL_REFCLK_SELECT : 0u));
    }
    // Whether the atom's register powers up high (flag 0x400).
    bool is_power_up_high() const { return test_flag(FLAG_POWER_UP_HIGH); }

    // Terms. iterms()/oterms() are the slots (empty ones null); begin/end walk the valid ones.
    CDB_ATOM_TERM_SLOTS<CDB_ATOM_ITERM> iterms() const {
        return {m_iterm_slots, m_n_iterms, (m_heap & TERMS_IN_PLACE) != 0};
    }
    CDB_ATOM_TERM_SLOTS<CDB_ATOM_OTERM> oterms() const {
        return {m_oterm_slots, m_n_oterms, (m_heap & TERMS_IN_PLACE) != 0};
    }
    CDB_ATOM_VALID_TERM_ITERATOR<CDB_ATOM_ITERM> begin_iterm() const {
        return {iterms().begin(), iterms().end()};
    }
    CDB_ATOM_VALID_TERM_ITERATOR<CDB_ATOM_ITERM> end_iterm() const {
        return {iterms().end(), iterms().end()};
    }
    CDB_ATOM_VALID_TERM_ITERATOR<CDB_ATOM_OTERM> begin_oterm() const {
        return {oterms().begin(), oterms().end()};
    }
    CDB_ATOM_VALID_TERM_ITERATOR<CDB_ATOM_OTERM> end_oterm() const {
        return {oterms().end(), oterms().end()};
    }
    CDB_ATOM_ITERM* get_input_term(int slot) const;
    CDB_ATOM_OTERM* get_output_term(int slot) const;
    CDB_ATOM_ITERM* get_input_term_by_type(DB_INPUT_PORT_TYPE type, int literal = 0) const;
    CDB_ATOM_OTERM* get_output_term_by_type(DB_OUTPUT_PORT_TYPE type, int literal = 0) const;
    bool has_input_port_type(DB_INPUT_PORT_TYPE type) const {
        return get_input_term_by_type(type) != nullptr;
    }
    // The only valid term, or null when there are none or several; connected_only counts only
    // connected input terms, or output terms with a fan-out.
    CDB_ATOM_ITERM* get_single_iterm(bool connected_only) const;
    CDB_ATOM_OTERM* get_single_oterm(bool connected_only) const;
    // Whether the atom has more than one valid output term; the first valid one (null without any).
    bool has_multiple_oterms() const;
    CDB_ATOM_OTERM* get_first_valid_oterm() const;
    // A generic atom (basic type CDB_ATOM_BASIC_TYPE_GENERIC) stands for logic not yet mapped to the
    // device; the compiler removes such atoms before routing.
    bool is_generic_atom() const { return m_basic_type == CDB_ATOM_BASIC_TYPE_GENERIC; }
    CDB_ATOM_ITERM* add_iterm(DB_INPUT_PORT_TYPE type, int literal = 0);
    CDB_ATOM_OTERM* add_oterm(DB_OUTPUT_PORT_TYPE type, int literal = 0);
    // Empties the slot (disconnecting the term first).
    void remove_iterm(CDB_ATOM_ITERM* term);
    void remove_oterm(CDB_ATOM_OTERM* term);

    bool has_fanin() const;
    bool has_fanout(CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const;
    size_t get_number_of_fanout(CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const;
    size_t get_number_of_fanout_nodes(CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const;
    bool has_registered_oterm() const;

    // Position of a LUT input type in the LUT mask; -1 for a type that is no LUT input.
    static int get_lut_position(DB_INPUT_PORT_TYPE type) {
        if (type >= DB_PORT_DATAA && type < DB_PORT_DATAA + 6)
            return type - DB_PORT_DATAA;
        if (type >= DB_PORT_LUT_DATA0 && type < DB_PORT_LUT_DATA0 + 8)
            return type - DB_PORT_LUT_DATA0;
        return -1;
    }
    // False when the input of that type (index 0) carries the negative-polarity mark.
    bool get_port_polarity(DB_INPUT_PORT_TYPE type) const {
        const CDB_ATOM_ITERM* term = get_input_term_by_type(type);
        return term == nullptr || !term->has_negative_polarity();
    }
    int get_physical_implementation() const { return m_phys_impl; }
    void set_physical_implementation(int impl) { m_phys_impl = static_cast<uint16_t>(impl); }
    // Whether the atom names a physical implementation (any value but 0).
    bool has_physical_implementation() const { return m_phys_impl != 0; }
    // The input term of the port named by the symbol (devstore_dsym's name of the input port type,
    // interned in namespace 8) and literal index; null for another symbol or a missing term.
    CDB_ATOM_ITERM* get_input_term(KSYM port_name, int literal) const;
    // Whether the atom's primitive leaves the output port type out of its netlist view; the stand-in's
    // atoms skip the types listed in their node trait "skipped_output_port_types" (decimal numbers,
    // each followed by one blank).
    bool skip_output_port_type(DB_OUTPUT_PORT_TYPE type) const;

    bool is_modifiable() const;
    // Internal error "is_modifiable()" when the atom's netlist may not change.
    void check_is_modifiable_or_die() const;

    // Text node traits by name (the trait library's traits of an atom), kept in the netlist file;
    // null when the atom has none of that name. Setting asks nothing: the caller checks modifiability.
    const std::string* find_trait(const std::string& name) const;
    void set_trait(const std::string& name, const std::string& value);

    // ---- I/O kinds (see the I/O atoms above) ----
    bool is_io_ibuf() const { return m_basic_type == CDB_ATOM_BASIC_TYPE_IO_IBUF; }
    bool is_io_obuf() const { return m_basic_type == CDB_ATOM_BASIC_TYPE_IO_OBUF; }
    bool is_dqs_enable() const { return m_basic_type == CDB_ATOM_BASIC_TYPE_DQS_ENABLE; }
    bool is_rx_receiver() const { return m_atom_type == CDB_ATOM_TYPE_RX_RECEIVER; }
    bool is_rx_receiver_diff() const { return m_atom_type == CDB_ATOM_TYPE_RX_RECEIVER_DIFF; }
    bool is_output_phase_alignment() const { return m_basic_type == CDB_ATOM_BASIC_TYPE_OUTPUT_ALIGNMENT; }
    bool is_output_delay_chain() const { return m_basic_type == CDB_ATOM_BASIC_TYPE_DELAY_CHAIN; }
    // Loads a pin's fan-out count leaves out: PLLs; delay chains where fed on port 20; atoms of the
    // typed kind (registers) by their type number (their physical implementation).
    bool is_fanout_excluded_kind() const { return is_iopll(); }
    bool is_port_20_fanout_excluded_kind() const { return is_output_delay_chain(); }
    bool is_typed_fanout_excluded_kind() const { return is_register(); }
    int get_type_number() const { return get_physical_implementation(); }
    // Pin settings kept as atom bits: 13 slow slew, 14 PCI I/O, 15 turbo.
    bool is_slow_slew() const { return test_bit(13); }
    bool is_pci_io_enabled() const { return test_bit(14); }
    bool is_turbo() const { return test_bit(15); }

    // ---- clock delay controls and transceiver kinds (see above) ----
    bool is_clk_delay_ctrl() const { return m_basic_type == CDB_ATOM_BASIC_TYPE_CLK_DELAY_CTRL; }
    bool is_atx_pll() const { return m_atom_type == CDB_ATOM_TYPE_HSSI_ATX_PLL; }
    bool is_cdr_pll() const { return is_hssi_cdr_pll(); }
    // ---- LVDS kinds (see above) ----
    bool is_io_serdes_dpa() const { return m_atom_type == CDB_ATOM_TYPE_IO_SERDES_DPA; }
    bool is_general_pll() const { return m_atom_type == CDB_ATOM_TYPE_GENERAL_PLL; }
    bool is_lvds_clock_tree() const {
        return m_atom_type == CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM ||
               m_atom_type == CDB_ATOM_BRISKO_LVDS_CLOCK_TREE_ENUM;
    }
    bool is_phyclk() const { return m_atom_type == CDB_ATOM_TERVALUNDE_IO48_PHYCLK_ENUM; }
    bool is_lvds_rx() const { return m_atom_type == CDB_ATOM_TYPE_LVDS_RX; }
    bool is_lvds_tx() const { return m_atom_type == CDB_ATOM_TYPE_LVDS_TX; }
    bool is_lvds_tx_successor() const { return m_atom_type == CDB_ATOM_TYPE_LVDS_TX_SUCCESSOR; }
    // The device element the atom is: its own element type, else the element it sits on.
    DEV_ELEMENT_ENUM get_element() const;
    // The output term that names the atom: its first valid output term, null without one.
    CDB_ATOM_OTERM* get_preferred_oterm() const;

    // ---- delay-chain settings (see the top); the output term is the atom's or null ----
    bool has_delay_chain_setting(int type, const CDB_ATOM_OTERM* oterm, int index) const;
    int get_delay_chain_setting(int type, const CDB_ATOM_OTERM* oterm, int index) const;
    // False for a type outside 0..15, an index other than 0 and 1, another atom's term, or when the
    // atom's netlist may not change.
    bool set_delay_chain_setting(int type, const CDB_ATOM_OTERM* oterm, int index, int setting);

    // The completion step of a new atom once its netlist holds it under its name (the test builders
    // take it); recorded only, nothing here depends on it.
    void finish_creation() { m_creation_finished = true; }
    bool creation_finished() const { return m_creation_finished; }

  protected:
    CDB_ATOM_NODE(CDB_ATOM_TYPE type, CDB_ATOM_BASIC_TYPE basic_type, CDB_ATOM_ID id);

  private:
    friend class CDB_ATOM_NETLIST;
    friend struct CDB_ATOM_NETLIST_IO;
    friend class CGA_INTERFACE;
    friend class CDB_ATOM_ITERM;
    const std::string* find_datum(int kind) const;
    bool set_datum(int kind, std::string value);
    template <class T>
    T* add_term(T**& slots, uint16_t& size, uint8_t heap_bit, T* term);
    // Whether the term lives in the netlist's bulk storage.
    bool is_bulk_term(const void* term) const;

    // String data and node traits, made on the first datum.
    struct DATA {
        std::unordered_map<int, std::string> strings;  // atom_cga's, by kind
        std::map<std::string, std::string> traits;     // node traits, by name
    };
    // What of the atom was made with new (the rest lives in its netlist's bulk storage); with
    // TERMS_IN_PLACE the slot fields point at the terms themselves, side by side in bulk storage.
    enum : uint8_t { HEAP_ATOM = 1, HEAP_ISLOTS = 2, HEAP_OSLOTS = 4, TERMS_IN_PLACE = 8 };
    // Turns terms in place into slot arrays (before a term is added).
    void make_term_slots();

    CDB_ATOM_ID m_id;
    CDB_ATOM_TYPE m_atom_type;
    CDB_ATOM_BASIC_TYPE m_basic_type;
    uint32_t m_location_index = CDB_ATOM_UNPLACED;
    int32_t m_location_element = 0;
    uint32_t m_flags = 0;
    mutable uint32_t m_scratch = 0;  // position while a netlist file is written
    uint64_t m_legal_bits = 0;
    uint64_t m_bits = 0;
    union {
        HDB_INSTANCE_NAME* m_name = nullptr;
        uintptr_t m_name_bits;  // odd: a name read from a file, not yet resolved
    };
    CDB_ATOM_NETLIST* m_parent = nullptr;
    CDB_CHIP_DB_ENTRY* m_chip = nullptr;
    // Slot arrays (made with new, sized by slot_capacity), or with TERMS_IN_PLACE the terms themselves.
    // Terms made with new are deleted with the atom; those in the netlist's bulk storage are not.
    CDB_ATOM_ITERM** m_iterm_slots = nullptr;
    CDB_ATOM_OTERM** m_oterm_slots = nullptr;
    uint16_t m_n_iterms = 0, m_n_oterms = 0;
    uint16_t m_phys_impl = 0;
    uint8_t m_heap = HEAP_ATOM;
    bool m_creation_finished = false;
    std::unique_ptr<DATA> m_data;
};

// A port of a black box.
class CDB_ATOM_BLACKBOX_PORT {
  public:
    CDB_ATOM_BLACKBOX_PORT(std::string name, CDB_PORT_DIRECTION direction)
        : m_name(std::move(name)), m_direction(direction) {}
    const std::string& get_name() const { return m_name; }
    CDB_PORT_DIRECTION get_direction() const { return m_direction; }

  private:
    std::string m_name;
    CDB_PORT_DIRECTION m_direction;
};

class CDB_ATOM_BLACKBOX : public CDB_ATOM_NODE {
  public:
    CDB_ATOM_BLACKBOX();

    // The netlist of the partition behind the box (not owned); setting it makes this box the
    // netlist's parent black box.
    CDB_ATOM_NETLIST* get_child_netlist() const { return m_child; }
    void set_child_netlist(CDB_ATOM_NETLIST* child);

    // A new port; input and bidirectional ports get an input term (port type 20), output and
    // bidirectional ports an output term (port type 3), both carrying the port index returned.
    int add_port(const std::string& name, CDB_PORT_DIRECTION direction);
    size_t get_num_ports() const { return m_ports.size(); }
    const CDB_ATOM_BLACKBOX_PORT* get_port_by_index(int index) const;
    // The port index of one of this box's terms, -1 for a term of another atom.
    int get_index(const CDB_ATOM_ITERM* term) const;
    int get_index(const CDB_ATOM_OTERM* term) const;
    CDB_ATOM_ITERM* get_iterm_of_port(int index) const;
    CDB_ATOM_OTERM* get_oterm_of_port(int index) const;

  private:
    friend class CDB_ATOM_NETLIST;
    friend struct CDB_ATOM_NETLIST_IO;
    explicit CDB_ATOM_BLACKBOX(CDB_ATOM_ID id);
    CDB_ATOM_NETLIST* m_child = nullptr;
    std::vector<CDB_ATOM_BLACKBOX_PORT> m_ports;
    std::vector<CDB_ATOM_ITERM*> m_port_iterms;
    std::vector<CDB_ATOM_OTERM*> m_port_oterms;
    std::vector<int32_t> m_iterm_ports, m_oterm_ports;  // port index by term slot, -1 none
};

class CDB_ATOM_BOUNDARY_PORT : public CDB_ATOM_NODE {
  public:
    // A boundary port for port index of the parent black box, with its data terms.
    CDB_ATOM_BOUNDARY_PORT(CDB_PORT_DIRECTION direction, int port_index);

    bool is_input() const override { return (m_direction & CDB_PORT_INPUT) != 0; }
    bool is_output() const override { return (m_direction & CDB_PORT_OUTPUT) != 0; }
    bool is_bidir() const { return m_direction == CDB_PORT_BIDIR; }
    CDB_PORT_DIRECTION get_direction() const { return m_direction; }
    int get_port_index() const { return m_port_index; }
    // Output term of port type 3 (input and bidirectional ports), input term of port type 20
    // (output and bidirectional ports).
    CDB_ATOM_OTERM* get_data_oterm() const { return get_output_term_by_type(DB_PORT_BOUNDARY_DATA_OUT); }
    CDB_ATOM_ITERM* get_data_iterm() const { return get_input_term_by_type(DB_PORT_BOUNDARY_DATA_IN); }

  private:
    friend struct CDB_ATOM_NETLIST_IO;
    CDB_ATOM_BOUNDARY_PORT(CDB_PORT_DIRECTION direction, int port_index, CDB_ATOM_ID id);
    CDB_PORT_DIRECTION m_direction;
    int m_port_index;
};

// The typed view of a logic cell of atom type 9 or 45 (for other atoms the view is not valid).
class CDB_ATOM_LCELL_VIEW {
  public:
    explicit CDB_ATOM_LCELL_VIEW(const CDB_ATOM_NODE* atom)
        : m_atom(atom != nullptr && (atom->get_atom_type() == CDB_ATOM_TYPE_LCELL_COMB ||
                                     atom->get_atom_type() == CDB_ATOM_TYPE_LCELL_COMB_EXT)
                     ? atom
                     : nullptr) {}
    bool is_valid() const { return m_atom != nullptr; }
    const CDB_ATOM_NODE* get_atom() const { return m_atom; }

  private:
    const CDB_ATOM_NODE* m_atom;
};

// A term of either kind with the flag telling which (the stand-in has only variant 0).
template <int VARIANT>
class CDB_ATOM_PORT_BASE {
  public:
    CDB_ATOM_PORT_BASE() = default;
    explicit CDB_ATOM_PORT_BASE(CDB_ATOM_ITERM* iterm) : m_iterm(iterm), m_is_iterm(true) {}
    explicit CDB_ATOM_PORT_BASE(CDB_ATOM_OTERM* oterm) : m_oterm(oterm) {}
    bool is_iterm() const { return m_is_iterm; }
    CDB_ATOM_ITERM* get_iterm() const { return m_iterm; }
    CDB_ATOM_OTERM* get_oterm() const { return m_oterm; }
    bool is_null() const { return m_iterm == nullptr && m_oterm == nullptr; }
    void clear() { *this = CDB_ATOM_PORT_BASE(); }

  private:
    CDB_ATOM_ITERM* m_iterm = nullptr;
    CDB_ATOM_OTERM* m_oterm = nullptr;
    bool m_is_iterm = false;
};

// A LUT function of up to six inputs as a truth table: bit i is the output for input values i.
class CDB_LUTMASK {
  public:
    // Keeps the 2^num_inputs bits of the mask that the inputs can select.
    void set_value(int num_inputs, uint64_t mask) {
        m_inputs = num_inputs < 0 ? 0 : (num_inputs > 6 ? 6 : num_inputs);
        m_mask = mask & used_bits();
    }
    int get_num_inputs() const { return m_inputs; }
    uint64_t get_value() const { return m_mask; }
    bool is_vcc() const { return m_mask == used_bits(); }
    bool is_gnd() const { return m_mask == 0; }

    static int max_num_inputs() { return 6; }
    // The function of num_inputs inputs that passes input position through (constant 0 for a position
    // outside the inputs).
    static CDB_LUTMASK imask(int num_inputs, int position) {
        CDB_LUTMASK result;
        result.set_value(num_inputs, 0);
        if (position < 0 || position >= result.m_inputs)
            return result;
        uint64_t mask = 0;
        for (unsigned i = 0; i < (1u << result.m_inputs); ++i)
            if ((i >> position) & 1u)
                mask |= uint64_t{1} << i;
        result.m_mask = mask;
        return result;
    }
    CDB_LUTMASK operator~() const {
        CDB_LUTMASK result = *this;
        result.m_mask = ~m_mask & used_bits();
        return result;
    }
    bool operator==(const CDB_LUTMASK& other) const {
        return m_inputs == other.m_inputs && m_mask == other.m_mask;
    }

  private:
    uint64_t used_bits() const {
        return m_inputs == 6 ? ~uint64_t{0} : (uint64_t{1} << (1u << m_inputs)) - 1;
    }
    int m_inputs = 0;
    uint64_t m_mask = 0;
};

// Connects source to sink (sink's old source, if any, is disconnected first); both atoms must be in
// the same netlist once they are in one.
void cdb_connect(CDB_ATOM_OTERM* source, CDB_ATOM_ITERM* sink);
void cdb_disconnect(CDB_ATOM_ITERM* sink);
// An input term: connected (has a source with the traversal, or tied). An output term: has a fan-out.
bool cdb_is_connected(const CDB_ATOM_ITERM* term, CDB_TRAVERSE traversal);
bool cdb_is_connected(const CDB_ATOM_OTERM* term, CDB_TRAVERSE traversal);
// The term on the other side of a partition boundary: a black box's input term <-> the data output
// term of the child's input port of the same index; a black box's output term <-> the data input term
// of the child's output port. Null for any other term or when the other side is missing.
CDB_ATOM_OTERM* cdb_hier_get_equivalent_oterm(const CDB_ATOM_ITERM* term);
CDB_ATOM_ITERM* cdb_hier_get_equivalent_iterm(const CDB_ATOM_OTERM* term);
// The driver of the term across hierarchy boundaries (get_source with FLATTEN).
CDB_ATOM_OTERM* cdb_hier_get_source_oterm(const CDB_ATOM_ITERM* term);

// ---------------------------------------------------------------------------------------------------
template <class NODE_PTR>
class CDB_SYS_ATOM_ITERATOR_T {
  public:
    CDB_SYS_ATOM_ITERATOR_T() = default;
    CDB_SYS_ATOM_ITERATOR_T(const CDB_ATOM_NETLIST* netlist, CDB_TRAVERSE traversal);
    NODE_PTR operator*() const;
    CDB_SYS_ATOM_ITERATOR_T& operator++();
    CDB_SYS_ATOM_ITERATOR_T post_increment() {
        CDB_SYS_ATOM_ITERATOR_T previous = *this;
        ++*this;
        return previous;
    }
    bool operator==(const CDB_SYS_ATOM_ITERATOR_T& other) const;

  private:
    struct LEVEL {
        const CDB_ATOM_NETLIST* netlist;
        size_t position;
    };
    void settle();
    std::vector<LEVEL> m_stack;  // empty at the end
    CDB_TRAVERSE m_traversal = CDB_TRAVERSE::LOCAL;
};
using CDB_SYS_ATOM_ITERATOR = CDB_SYS_ATOM_ITERATOR_T<CDB_ATOM_NODE*>;
using CDB_SYS_CONST_ATOM_ITERATOR = CDB_SYS_ATOM_ITERATOR_T<const CDB_ATOM_NODE*>;

template <class IT>
class CDB_ATOM_NODE_RANGE {
  public:
    CDB_ATOM_NODE_RANGE(IT begin, IT end) : m_begin(std::move(begin)), m_end(std::move(end)) {}
    IT begin() const { return m_begin; }
    IT end() const { return m_end; }

  private:
    IT m_begin, m_end;
};

class CDB_ATOM_NETLIST {
  public:
    CDB_ATOM_NETLIST();
    ~CDB_ATOM_NETLIST();
    CDB_ATOM_NETLIST(const CDB_ATOM_NETLIST&) = delete;
    CDB_ATOM_NETLIST& operator=(const CDB_ATOM_NETLIST&) = delete;

    // Takes the atom (made with new) into this netlist at the end of the node list. The flag is
    // accepted for callers that pass one; it does not change the outcome.
    void add_node(CDB_ATOM_NODE* atom, bool flag = false);
    // Takes the atom out (disconnecting its terms) and deletes it.
    void delete_node(CDB_ATOM_NODE* atom);

    CDB_ATOM_NODE_RANGE<CDB_SYS_ATOM_ITERATOR> nodes(CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const;
    CDB_ATOM_NODE_RANGE<CDB_SYS_CONST_ATOM_ITERATOR> cnodes(
        CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const;
    CDB_SYS_ATOM_ITERATOR begin_node_list(CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const {
        return {this, traversal};
    }
    CDB_SYS_ATOM_ITERATOR end_node_list() const { return {}; }
    // The own atoms in node-list order.
    const std::vector<CDB_ATOM_NODE*>& local_nodes() const { return m_nodes; }
    size_t size(CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const;
    bool empty() const { return m_nodes.empty(); }
    // The black boxes among the own atoms, in node-list order.
    std::vector<CDB_ATOM_BLACKBOX*> blackboxes() const;
    // The own boundary ports, in node-list order.
    std::vector<CDB_ATOM_BOUNDARY_PORT*> boundary_ports() const;
    CDB_ATOM_BOUNDARY_PORT* get_boundary_port_by_index(int index) const;

    CDB_ATOM_NODE* get_atom_by_id(CDB_ATOM_ID id) const;
    // The first atom of the walk whose instance name is iname.
    CDB_ATOM_NODE* get_atom(const HDB_INSTANCE_NAME* iname,
                            CDB_TRAVERSE traversal = CDB_TRAVERSE::LOCAL) const;

    // Gives every own atom, in node-list order, the id next_id and advances it; the callback hears
    // (old id, new id) of each.
    void reindex_ids(CDB_ATOM_ID& next_id, const std::function<void(CDB_ATOM_ID, CDB_ATOM_ID)>& renamed);
    // Checks the links of atoms and terms; a broken one is an internal error naming it. Level 0 checks
    // the netlist's own atoms.
    bool sanity_check(int level = 0) const;
    bool get_own_all_nodes() const;
    // The netlist owns every atom it lists; only true is accepted.
    void set_own_all_nodes(bool own);
    // Clears walk flag number flag (bit 1 << flag of the flag word; walk flags are 16 and up, above
    // the node flag byte and the LUT RAM bits) on every own atom.
    void clear_all_flags(uint32_t flag);
    // Gives every own atom the chip entry.
    void set_chip_db_entry(CDB_CHIP_DB_ENTRY* chip);

    bool is_modifiable() const { return m_modifiable; }
    void set_modifiable(bool modifiable) { m_modifiable = modifiable; }

    // Regions the compiler placed, by region type (0 the floorplan's): the instance key (the id of
    // the region's first member instance) and the rectangle, in the order added; not in model files.
    using COMPILER_PLACED_REGION = std::pair<int, KTL::BBOX<2, int>>;
    const std::vector<COMPILER_PLACED_REGION>& get_compiler_placed_regions(int type) const;
    void add_compiler_placed_region(int type, int key, const KTL::BBOX<2, int>& rectangle);

    // The settings namespace; setting it resolves the instance names read from a model file.
    HDB_NAMESPACE* get_namespace() const { return m_namespace; }
    void set_namespace(HDB_NAMESPACE* ns);
    // The netlist's own instance name once set, else the namespace's root instance.
    HDB_INSTANCE_NAME* get_instance_name() const;
    bool has_own_instance_name() const { return m_own_name != nullptr; }
    void set_instance_name(HDB_INSTANCE_NAME* name) { m_own_name = name; }
    // The black box that stands for this netlist in its parent's netlist, null at the top.
    CDB_ATOM_BLACKBOX* get_parent_blackbox() const { return m_parent_blackbox; }

    // Atom names read from a file and not yet resolved (paths below the namespace root, "" for the
    // root itself).
    bool has_unresolved_names() const { return m_pending != nullptr; }
    std::string get_unresolved_name(const CDB_ATOM_NODE* atom) const;
    std::string get_unresolved_name(const CDB_ATOM_OTERM* term) const;

  private:
    std::map<int, std::vector<COMPILER_PLACED_REGION>> m_compiler_placed_regions;
    friend class CDB_ATOM_NODE;
    friend class CDB_ATOM_BLACKBOX;
    friend class CDB_ATOM_BOUNDARY_PORT;
    friend struct CDB_ATOM_NETLIST_IO;
    template <class>
    friend class CDB_SYS_ATOM_ITERATOR_T;
    struct PENDING_NAMES;
    struct STORAGE;
    void note_boundary_port(CDB_ATOM_BOUNDARY_PORT* port);
    void invalidate_id_index();

    std::vector<CDB_ATOM_NODE*> m_nodes;
    std::vector<CDB_ATOM_BOUNDARY_PORT*> m_ports_by_index;
    HDB_NAMESPACE* m_namespace = nullptr;
    HDB_INSTANCE_NAME* m_own_name = nullptr;
    CDB_ATOM_BLACKBOX* m_parent_blackbox = nullptr;
    bool m_modifiable = true;
    std::unique_ptr<PENDING_NAMES> m_pending;
    std::unique_ptr<STORAGE> m_storage;  // bulk storage of atoms and terms read from a file
    struct ID_INDEX;
    mutable std::unique_ptr<ID_INDEX> m_id_index;
};

// Makes atoms of a type with their standard ports and legal bits.
class CDB_ATOM_FACTORY {
  public:
    // A new atom (caller owns it until a netlist takes it); the flag is accepted for callers that pass
    // one. Black boxes are CDB_ATOM_BLACKBOX, boundary ports CDB_ATOM_BOUNDARY_PORT (input, index 0).
    static CDB_ATOM_NODE* create_node(CDB_ATOM_TYPE type, bool flag = false);
    static CDB_ATOM_BOUNDARY_PORT* create_boundary_port(CDB_PORT_DIRECTION direction, int port_index);
    static CDB_ATOM_BASIC_TYPE basic_type_of(CDB_ATOM_TYPE type);
};

class CDB_ATOM_FACTORY_SINGLETON_POOL {
  public:
    // The pool's prototype atom of the physical implementation and atom type (made on first request,
    // kept for the process; null for a type the factory has no atoms of).
    static const CDB_ATOM_NODE* get_atom(int physical_implementation, CDB_ATOM_TYPE type);
    // Recorded: the pool of made atoms is released (the stand-in keeps no pool).
    static void release_singleton_pool();
    static int release_count();
};

// ---- netlist model files ----
// Writes the netlist to the stream / reads one back (a new netlist, no namespace yet). origin names
// the file in errors: a truncated or corrupted file, or one of a newer format version, raises a
// KORVANE_EXCEPTION of the archive categories (PDB_CORRUPT_ERRC, PDB_FORMAT_VERSION_ERRC) whose
// message names origin; nothing is returned half-built.
constexpr unsigned CDB_ATOM_NETLIST_FORMAT_VERSION = 2;
void cdb_write_atom_netlist(const CDB_ATOM_NETLIST& netlist, std::ostream& out, const std::string& origin);
std::unique_ptr<CDB_ATOM_NETLIST> cdb_read_atom_netlist(std::istream& in, const std::string& origin);
void cdb_write_atom_netlist_file(const CDB_ATOM_NETLIST& netlist, const std::string& filename);
std::unique_ptr<CDB_ATOM_NETLIST> cdb_read_atom_netlist_file(const std::string& filename);
// Structural equality of two netlists: atoms in order with ids, types, locations, bits, flags, names
// (resolved or not), terms, connections, black-box ports and boundary ports.
bool cdb_atom_netlists_equal(const CDB_ATOM_NETLIST& a, const CDB_ATOM_NETLIST& b, std::string* difference);

// The design-database model of a partition's netlist (model name "netlist"); owns its netlist.
class CDB_ATOM_KDB_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "netlist"

    // Over a new empty netlist, or over the given one (taken).
    explicit CDB_ATOM_KDB_MODEL(const KDB_PATH& path, std::unique_ptr<CDB_ATOM_NETLIST> netlist = nullptr);
    ~CDB_ATOM_KDB_MODEL() override;

    CDB_ATOM_NETLIST* get_atom_netlist() const { return m_netlist.get(); }
    void set_atom_netlist(std::unique_ptr<CDB_ATOM_NETLIST> netlist) { m_netlist = std::move(netlist); }
    std::unique_ptr<CDB_ATOM_NETLIST> release_atom_netlist() { return std::move(m_netlist); }

  private:
    std::unique_ptr<CDB_ATOM_NETLIST> m_netlist;
};
