// Compiler utility library: helpers over the atom netlist shared by the back end's components.
//
// Stand-in model:
// - A logic cell is a combinational LUT atom (basic type 202). Its function is the 64-bit LUT mask of
//   its combinational output term (DB_PORT_COMBOUT, else its first valid output term).
// - The wire-LUT input term of a logic cell, the input its signal passes through, is its only LUT data
//   input (port types DB_PORT_DATAA + 0..5 or DB_PORT_LUT_DATA0 + 0..7) that has a driver; a cell with
//   none or several of them,
//   or an atom that is no logic cell, has none.
// - Only fabric atoms (logic cells, registers, RAM and DSP blocks) can be placed in the core; pads,
//   PLLs, clock buffers and atoms of no basic type belong to the periphery. Black boxes and boundary
//   ports are hierarchical: they stand for a child netlist and its ports.
// - The names an atom carries are its instance name and the instance names of its output terms,
//   with the groups those names belong to.
// - A RAM block's slices are named below the logical memory they implement: the logical name of a
//   RAM block's data output (port types DB_PORT_A_DATA_OUT, DB_PORT_B_DATA_OUT) is the parent of the
//   atom's instance name, none when that parent is the root of the namespace or the atom is no RAM
//   block; the slice index is the term's literal index. A LUT RAM's slices are named the same way.
//   A slice's logical depth, width and initialisation file are the atom's parameters (atom_cga.h).
// - Counts for the synthesis reports:
//   - An atom counts as one element: the element of its location when it has one (element not 0,
//     placed or not), else the element of its kind: logic cells 7, LUT RAMs 648, RAM blocks by block
//     type (0: 261, 2: 263, else 262), DSP blocks 264 (1329 with mode flag 5, floating point), PLLs 49
//     (compensated 193), pins 1650, LVDS transmitters 66 and receivers 65 (SERDES channels by DPA mode:
//     0 transmitter, 1, 3 and 4 receiver), transceiver PMAs 3378 and the other transceiver blocks but
//     reference-clock dividers 3375; registers count as none.
//   - Memory bits: per RAM block (LUT RAM) the logical depth x width of its slice, summed and capped at
//     the largest int. DLLs, UFM blocks and SERDES transmitter / receiver FIFOs: atoms counted as
//     elements 441, 566, 1121 and 1122. DSP MAC elements: two per DSP block. User pins: every pin in
//     synthesis, else pins that are no virtual pins and have a connection.
//   - CUT_RPT_ATOM_STATS: LUTs by their connected LUT data inputs, registers, I/O registers (those
//     packed into pins, see CUT_ATOM_IO), LAB registers (the others), LUT RAMs by depth class
//     ceil(log2(depth)) within 1..6. ALEs: one per logic cell; logic modules: atoms counted as 643.
//   - Elements offered are those of the current device (devstore_dmgr).
//   - Logic utilisation (ALE and LAB counts, ALM usage) as the classes below state; the location
//     source flags, the clustering difficulty, the virtual-I/O switch and the LUT size are settable.
//   - Entity utilisation: the table "<folder name> Resource Utilization by Entity" (with
//     " for Partition \"<partition>\"" for a preserved partition) of the facade's netlist, heads
//     "Compilation Hierarchy Node", "Atoms", "Full Hierarchy Name": the row "|" with every named atom,
//     then one row per top-level instance holding atoms, by name. Added to the folder given (a folder
//     that refuses it loses nothing: the table is freed); no table without named atoms. Every call is
//     recorded with its arguments.
//   - Preserved assignments: heads "Assignment Name", "Value", "From", "To"; one row per assignment
//     of the namespace's sections (its ring: its own sections, then its components' with their
//     instance and entity assignments), in ring order.
//   - I/O utilities (CUT_ATOM_IO objects) exist for the base families 15, 28, 44, 48, 50 and 70; a pin
//     is excluded from the pin tables when it is a virtual pin (bit 41). A pin's settings are atom
//     attributes (atom_cga) of the pin, for an I/O pad of its output buffer where one exists:
//     booleans CUT_ATOM_IO::ATTR_BUS_HOLD, ATTR_WEAK_PULL_UP, ATTR_OPEN_DRAIN, integers
//     ATTR_CURRENT_STRENGTH, ATTR_DUTY_CYCLE, ATTR_DUTY_CYCLE_DELAY, ATTR_PIN_MODE (1 admitted to the
//     pin tables although excluded, 2 reserved) and the enumerated on-chip termination 19; a register
//     powers up high with ATTR_POWER_UP_HIGH. The input register is the register the pin (its input
//     buffer) drives on its data input, the output and output-enable registers those that drive the
//     pin's (its output buffer's) data and enable inputs. The companion pin is the pin placed on the
//     partner pad (pad integer 6) of the pin's pad. An input buffer never reports its flag; there are
//     no pseudo-differential outputs.
//   - Delay chains of a pin: a chain of type t applies when the pin has a delay-chain setting of type
//     t (store_cdb_atom), chain 0: for type 8 (pad-to-core) on its output of port type 9, for other
//     types without a term; the pin has two chains of type 8 when chain 1 is set there too. A chain of
//     attribute a applies when the pin carries the unsigned attribute a (atom_cga); its setting text is
//     the value in decimal. User families 28, 48, 50 and 70 have two pad-to-core delay chains, others
//     one.
//   - Path queries (CUT_ATOM_UTIL) follow one connection: an output port to the first fan-out on an
//     input port, or an input port back to its driver's output; a driver atom "of an element" is one
//     whose location element is that element.
//   - User I/O bank names: bank n is "<n+1>A", but bank 2 is "3C".
//   - A router-created wire is a logic cell whose node flag byte has 0x10; a clock buffer uses clock
//     select when its clock-select input (port type 72) is connected; it is a PLL's clock feedback
//     when its output drives a PLL.
//   - Recorded only: the atom dumper (it writes one line per atom, "<id> <hierarchy path>", of the
//     chip entry's netlist or of the netlist given to the file it is given) and the SEU panels (each
//     call recorded; no panel).
//   - One walk over the netlist serves all counts: while a CUT_ATOM_COUNTER that counted a netlist is
//     alive, the CUT_RPT_UTILITY counts of that netlist are answered from its walk (the netlist must
//     not change meanwhile); otherwise each count walks the netlist itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core_fio.h"
#include "core_ktl.h"
#include "devstore_dev.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"

class CMP_FACADE;
class DEV_DEVICE;
class HDB_NAMESPACE;
class RDB_FOLDER_OBJECT;
class RDB_OBJECT;
class RDB_TABLE_OBJECT;

class CUT_LCELL_UTIL {
  public:
    enum : uint8_t { ROUTER_CREATED_WIRE_FLAG = 0x10 };
    static bool atom_is_router_created_wire(const CDB_ATOM_NODE* atom);
    // A wire LUT: a logic cell (no LUT RAM) whose one driven LUT input passes through unchanged (mask
    // of the input's position, see CDB_LUTMASK::imask).
    static bool atom_is_wire_lut(const CDB_ATOM_NODE* atom);
    static CDB_ATOM_ITERM* get_wire_lut_iterm(const CDB_ATOM_NODE* atom);
    // 0 for an atom without output terms.
    static uint64_t get_lutmask(const CDB_ATOM_NODE* atom);
    // The mask of the typed view's cell; 0 for a view that is not valid.
    static uint64_t get_lutmask(const CDB_ATOM_LCELL_VIEW& view);
    // The inputs of the family's largest LUT: 7 for base families 15 and 44, else 8 (a test may set
    // another answer; 0 restores the family's).
    static int max_lut_inputs(DEV_FAMILY_ENUM base_family);
    static void set_max_lut_inputs_for_test(int inputs);
    // For an input driven by a router-created wire, the wire's own input; else the input itself.
    static CDB_ATOM_ITERM* get_iterm_from_non_router_created_wire(CDB_ATOM_ITERM* iterm);
};

class CUT_ATOM_UTIL {
  public:
    // False for a null atom.
    static bool can_be_in_core(const CDB_ATOM_NODE* atom);
    static bool is_hierarchical(const CDB_ATOM_NODE* atom);
    // A placed register that shares the location (element and index) of the logic cell driving its
    // data input.
    static bool is_coplaced_reg(const CDB_ATOM_NODE* atom);
    // A logic cell used only as a register: its LUT passes its one driven data input through and its
    // only output with a fan-out is registered. The out-arguments (each may be null) get that input and
    // that output, or null.
    static bool is_simple_register(const CDB_ATOM_NODE* atom, CDB_ATOM_ITERM** data, CDB_ATOM_OTERM** out);
    // A transceiver CDR PLL whose mode flags (atom parameter 0) have the mode's flag set.
    static bool is_cdr_pll_atom_in_BTI_mode(const CDB_ATOM_NODE* atom, int mode);
    // The control usage of an input term, by port type: clocks (7, 35, 36, 71) 0 "Clock", 21 1 "Clock
    // enable", 22 2 "Async. clear", 23 3 "Sync. clear", 24 4 "Sync. load", 25 5 "Write enable", 26 6
    // "Read enable"; any other input, and a null term, 13 (not listed) with the empty text.
    static int get_signal_usage_enum(const CDB_ATOM_ITERM* iterm);
    static std::string get_signal_usage(const CDB_ATOM_ITERM* iterm);
    // A register the retimer took over (it needs no placement): a register with boolean datum 1201 true.
    static bool is_vepi_marked_reg(const CDB_ATOM_NODE* atom);

    // ---- path queries (see the top); a filter, when given, must accept the atom found ----
    using FILTER = bool (*)(const CDB_ATOM_NODE*);
    // The first atom the output of out_port drives on its input of in_port.
    static CDB_ATOM_NODE* get_atom_via_atom_oterm_iterm(const CDB_ATOM_NODE* atom, int out_port, int in_port,
                                                        FILTER filter, CDB_TRAVERSE traversal);
    // The atom whose output of out_port drives the atom's input of in_port (literal index).
    static CDB_ATOM_NODE* get_atom_via_atom_iterm_oterm(const CDB_ATOM_NODE* atom, int in_port, int out_port,
                                                        int index, bool flag, FILTER filter,
                                                        CDB_TRAVERSE traversal);
    // The atom driving the input through an output of out_port.
    static CDB_ATOM_NODE* get_atom_via_iterm_oterm(const CDB_ATOM_ITERM* iterm, int out_port,
                                                   CDB_TRAVERSE traversal);
    static CDB_ATOM_ITERM* get_input_term_by_type(const CDB_ATOM_NODE* atom, int port);
    // The atom driving the input.
    static CDB_ATOM_NODE* get_atom_via_iterm(const CDB_ATOM_ITERM* iterm, CDB_TRAVERSE traversal);
    // The first atom of the element that the output of out_port drives on its input of in_port.
    static CDB_ATOM_NODE* get_atom_via_driver_atom_iterm(const CDB_ATOM_NODE* atom, int out_port,
                                                         DEV_ELEMENT_ENUM element, int in_port,
                                                         CDB_TRAVERSE traversal);
    // The atom of the element whose output of out_port drives one of the atom's inputs; null without.
    static CDB_ATOM_NODE* get_atom_via_driver_atom_oterm(const CDB_ATOM_NODE* atom, DEV_ELEMENT_ENUM element,
                                                         int out_port, CDB_TRAVERSE traversal);
    // The atoms the atom's output of out_port (literal index) drives, in fan-out order, each once.
    static std::vector<CDB_ATOM_NODE*> get_atoms_via_atom_oterm(const CDB_ATOM_NODE* atom, int out_port,
                                                                int index, FILTER filter,
                                                                CDB_TRAVERSE traversal);
    // The first atom the output drives on its input of in_port.
    static CDB_ATOM_NODE* get_atom_via_oterm_iterm(const CDB_ATOM_OTERM* oterm, int in_port, FILTER filter,
                                                   CDB_TRAVERSE traversal);
};

// ---- transceiver clusters ----
// Stand-in model: an atom belongs to the cluster of kind k named by its node trait "hssi_cluster_<k>"
// (k 0..31); a cluster's atoms are in the order of the netlist walk (FLATTEN). A cluster's ancestor
// of a kind is the cluster of that kind that holds the cluster's first atom.
enum HINF_CLUSTER_TYPE_ENUM : int {};

class CUT_HSSI_CLUSTER {
  public:
    CUT_HSSI_CLUSTER(HINF_CLUSTER_TYPE_ENUM kind, std::string name) : m_kind(kind), m_name(std::move(name)) {}
    HINF_CLUSTER_TYPE_ENUM get_kind() const { return m_kind; }
    const std::string& get_name() const { return m_name; }
    const std::vector<CDB_ATOM_NODE*>& get_atoms() const { return m_atoms; }
    // The cluster's first atom of the element; null without.
    CDB_ATOM_NODE* find_atom(DEV_ELEMENT_ENUM element) const;
    // The enclosing cluster of the kind; null without.
    const CUT_HSSI_CLUSTER* find_ancestor(HINF_CLUSTER_TYPE_ENUM kind) const;

  private:
    friend class CUT_HSSI_NETLIST_UTIL;
    HINF_CLUSTER_TYPE_ENUM m_kind;
    std::string m_name;
    std::vector<CDB_ATOM_NODE*> m_atoms;
    const class CUT_HSSI_NETLIST_UTIL* m_util = nullptr;
};

class CUT_HSSI_NETLIST_UTIL {
  public:
    static constexpr int MAX_CLUSTER_KIND = 32;
    // The clusters of the netlist; null for a null netlist.
    static CUT_HSSI_NETLIST_UTIL* create(const CDB_ATOM_NETLIST* netlist, DEV_FAMILY_ENUM base_family,
                                         DEV_FAMILY_ENUM user_family);
    static void destroy(CUT_HSSI_NETLIST_UTIL* util);
    // The cluster of the kind that holds the atom; null without.
    const CUT_HSSI_CLUSTER* find_cluster(HINF_CLUSTER_TYPE_ENUM kind, const CDB_ATOM_NODE* atom) const;
    // One debug line (tag "CUT") per cluster, headed by the tag text.
    void dump_debug(const std::string& tag) const;
    // How many utilities exist, and how many were ever made (tests).
    static int get_live_count();
    static int get_created_count();

  private:
    CUT_HSSI_NETLIST_UTIL() = default;
    std::vector<std::unique_ptr<CUT_HSSI_CLUSTER>> m_clusters;
    // The clusters that hold each atom, one per kind at most.
    std::unordered_map<const CDB_ATOM_NODE*, std::vector<const CUT_HSSI_CLUSTER*>> m_by_atom;
};

class HDB_OPTION;

// Assignments of atoms: the options on the atom's instance name.
class CUT_ACF_ASSIGNMENT_UTIL {
  public:
    // The option of the variable on the atom's instance name; null without one.
    static const HDB_OPTION* get_option_from_acf(const CDB_ATOM_NODE* atom, int variable);
    // The value type of the option's variable (ACF_VALUE_TYPE_ENUM; 2 text).
    static int get_option_value_type(const HDB_OPTION* option);
};

class DEV_PAD_INFO;

class CUT_DEV_RESOURCE_UTIL {
  public:
    // The user's name of the I/O bank (see the top); false, the text untouched, for a negative bank.
    static bool get_user_io_bank_name(const DEV_PAD_INFO* pad_info, int bank, std::string& name);
    // Flags (by DEV_VOLTAGE_ENUM value) the voltages a configuration device may use in the programming
    // mode: 1.8 V in every mode, 3.0 V and 3.3 V as well in mode 1; false, nothing flagged, for a list
    // too short to hold them. The pad information is not read.
    static bool find_configuration_device_support_voltage(int programming_mode, std::vector<bool>& flags,
                                                          const DEV_PAD_INFO* pad_info);
};
enum CUT_ATOM_CTRL_PORT_ENUM : int { CUT_ATOM_CTRL_PORT_NOT_LISTED = 13 };
class MEM_SEGMENT;

class CUT_UTIL {
  public:
    // ORs the flag bits into every name the atom carries (see above).
    static void add_flag_to_all_atom_names(CDB_ATOM_NODE* atom, uint32_t flag);
    // The name checks of a netlist: recorded (cut_get_name_checks), no finding.
    static void create_duplicate_atom_names(CMP_FACADE* facade, CDB_ATOM_NETLIST* netlist);
    static bool check_duplicate_atom_names(const CDB_ATOM_NETLIST* netlist);
    static bool check_duplicate_oterm_names(const CDB_ATOM_NETLIST* netlist);
    // "Passive Serial", "Active Serial", "Avalon-ST", "JTAG"; "" for other modes.
    static std::string get_user_string(CDB_MGR_PROGRAMMING_MODE_ENUM mode);
    // A DQS atom: the stand-in netlist's DQS enable atoms (type 24) are its DQS strobes.
    static bool is_dqs(const CDB_ATOM_NODE* atom) { return atom != nullptr && atom->is_dqs_enable(); }

    // A utility object for the family, charging its memory to the segment (null: the default one).
    CUT_UTIL() = default;
    CUT_UTIL(DEV_FAMILY_ENUM family, MEM_SEGMENT* segment) : m_family(family), m_segment(segment) {}
    DEV_FAMILY_ENUM get_family() const { return m_family; }
    MEM_SEGMENT* get_segment() const { return m_segment; }

  private:
    DEV_FAMILY_ENUM m_family{};
    MEM_SEGMENT* m_segment = nullptr;
};

// A parameter of an atom as synthesis wrote it: a name, a value type and the value (an integer for
// INTEGER, the text for the other types; type 4 is the Boolean type, written as "0" or "1"). Stand-in
// model: an atom's parameter list is kept in order, in its node trait "cut_parameters" (so it travels
// with the netlist file); a trait text that does not decode gives the parameters before the fault.
class CUT_ATOM_PARAMETER {
  public:
    enum VALUE_TYPE : int { INTEGER = 1, STRING = 2, HEX_STRING = 3, BOOLEAN = 4, BIT_VECTOR = 5, ENUM = 6 };
    CUT_ATOM_PARAMETER() = default;
    CUT_ATOM_PARAMETER(std::string name, VALUE_TYPE type, int int_value, std::string string_value)
        : m_name(std::move(name)), m_type(type), m_int(int_value), m_string(std::move(string_value)) {}
    const std::string& get_name() const { return m_name; }
    VALUE_TYPE get_type() const { return m_type; }
    int get_int_value() const { return m_int; }
    const std::string& get_string_value() const { return m_string; }

  private:
    std::string m_name;
    VALUE_TYPE m_type = INTEGER;
    int m_int = 0;
    std::string m_string;
};

class CUT_PARAMETER_UTIL {
  public:
    explicit CUT_PARAMETER_UTIL(CUT_UTIL& util) : m_util(util) {}
    // The atom's parameters in order, appended to params; the two flags are accepted.
    void get_parameter_list(const CDB_ATOM_NODE* atom, std::vector<CUT_ATOM_PARAMETER>& params, bool flag1,
                            bool flag2) const;
    // Replaces the atom's parameter list (writers of netlists and tests).
    static void set_parameter_list(CDB_ATOM_NODE* atom, const std::vector<CUT_ATOM_PARAMETER>& params);

  private:
    [[maybe_unused]] CUT_UTIL& m_util;
};

class CDB_RAM_SLICE_INFO {
  public:
    CDB_RAM_SLICE_INFO() = default;
    CDB_RAM_SLICE_INFO(HDB_INSTANCE_NAME* logical_name, int slice)
        : m_logical_name(logical_name), m_slice(slice) {}
    // The logical memory the slice belongs to; null when none.
    HDB_INSTANCE_NAME* get_logical_name() const { return m_logical_name; }
    // Its short hierarchy path; "" when none.
    std::string get_logical_name_str() const;
    int get_slice_index() const { return m_slice; }
    uint32_t get_logical_depth() const { return m_depth; }
    uint32_t get_logical_width() const { return m_width; }
    const std::string& get_mif_filename() const { return m_mif; }
    void set_logical_size(uint32_t depth, uint32_t width) {
        m_depth = depth;
        m_width = width;
    }
    void set_mif_filename(const std::string& mif) { m_mif = mif; }
    // The logical data bit the slice implements and its address range.
    uint32_t get_bit_number() const { return m_bit; }
    int get_first_address() const { return m_first_address; }
    int get_last_address() const { return m_last_address; }
    void set_bit_and_addresses(uint32_t bit, int first, int last) {
        m_bit = bit;
        m_first_address = first;
        m_last_address = last;
    }

  private:
    HDB_INSTANCE_NAME* m_logical_name = nullptr;
    int m_slice = -1;
    uint32_t m_depth = 0;
    uint32_t m_width = 0;
    std::string m_mif;
    uint32_t m_bit = 0;
    int m_first_address = 0;
    int m_last_address = 0;
};

enum CDB_RAM_BLOCK_TYPE : int { CDB_RAM_BLOCK_TYPE_AUTO = 3 };

class CUT_RAM_UTIL {
  public:
    // The slice of the RAM block's data output; empty for other atoms and terms.
    static CDB_RAM_SLICE_INFO get_slice_info(const CDB_ATOM_NODE* atom, const CDB_ATOM_OTERM* oterm);
    // Whether the family's memories have slice information: every family but none and the generic one.
    static bool family_uses_cut_ram_util(DEV_FAMILY_ENUM family);
    // Scripted answers (process-wide) of family_uses_cut_ram_util for single families; cleared by
    // clear_scripted_answers.
    static void set_family_uses_cut_ram_util_for_test(DEV_FAMILY_ENUM family, bool uses);
    static void clear_scripted_answers();
    // The memory atom's mode flag on port 0 (A) or 1 (B): port B reads its own flags when the atom
    // has them (parameter 6), else both ports read the atom's flags (parameter 0).
    static bool ram_mode_is(const CDB_ATOM_NODE* atom, int port, int flag);
    // 0..2, or CDB_RAM_BLOCK_TYPE_AUTO when the atom names none.
    static int get_block_type(const CDB_ATOM_NODE* atom);
    // ---- per-port modes, widths and the ECC stage (parameters 6..12 of atom_cga.h) ----
    // The mixed-port read-during-write mode (CDB_RAM_FEED_THROUGH_MODE_ENUM); 2 (don't care) when
    // the atom names none.
    static int get_mixed_port_feed_through_mode(const CDB_ATOM_NODE* atom);
    // The block type of the element the RAM sits on (261: 0, 262 or 25: 1, 263: 2), else
    // CDB_RAM_BLOCK_TYPE_AUTO.
    static int get_target_block_type(const CDB_ATOM_NODE* atom);
    // 0 (enabled) or 1 (disabled, also when the atom names none).
    static int get_ecc_pipeline_stage_enabled(const CDB_ATOM_NODE* atom);
    // Data and logical widths of port 0 (A) or 1 (B); 0 when the atom names none.
    static unsigned get_data_width(const CDB_ATOM_NODE* atom, int port);
    static unsigned get_logical_width(const CDB_ATOM_NODE* atom, int port);
    // ---- the logical memory and the initial contents (parameters 132..135 of atom_cga.h) ----
    // The logical memory the RAM block implements (the parent of its name, as for its slices); null
    // for other atoms and for blocks without one.
    static HDB_INSTANCE_NAME* get_logical_name(const CDB_ATOM_NODE* atom);
    // The block's content, bit-major for its content-view port; empty without one.
    static KTL_BOOL_VECTOR get_content(const CDB_ATOM_NODE* atom);
    // The port the content is laid out for: 1 (B) or 0 (A).
    static int get_content_view(const CDB_ATOM_NODE* atom);
    // The port's first address (0) and last address.
    static int get_first_address(const CDB_ATOM_NODE* atom, int port);
    static int get_last_address(const CDB_ATOM_NODE* atom, int port);
};

// The unsigned parameter of the atom (atom_cga.h); 0 when it has none. The flag is accepted.
unsigned cut_cga_get_uint_data(const CDB_ATOM_NODE* atom, int attribute, bool flag);

class CUT_LUTRAM_UTIL {
  public:
    // The slice of a LUT RAM's output; empty for other atoms.
    static CDB_RAM_SLICE_INFO get_slice_info(const CDB_ATOM_NODE* atom, const CDB_ATOM_OTERM* oterm);
};

class CUT_MAC_UTIL {
  public:
    // Whether the family's multiplier blocks count in 18-bit elements (9-bit ones for families 7, 18).
    static bool mac_block_uses_18_bit_elements(DEV_FAMILY_ENUM base_family);
};

class CUT_CLKBUF_UTIL {
  public:
    enum : int { CLKSELECT_PORT = 72 };
    // A clock buffer that only buffers: it does not use clock select.
    static bool is_pure_clkbuf(const CDB_ATOM_NODE* atom);
    static bool does_clkbuf_use_clkselect(const CDB_ATOM_NODE* clkbuf);
    // A clock buffer whose output drives a PLL: the PLL's clock feedback.
    static bool is_pll_clock_feedback_clkbuf(const CDB_ATOM_NODE* clkbuf);
};

class CUT_PLL_UTIL {
  public:
    // The period in ps of the PLL's VCO frequency (time attribute 78); 0 without one. Any corner gives
    // the nominal period.
    static int get_nominal_vco_period(const CDB_ATOM_NODE* pll, int corner);
};

class MEM_SEGMENT;

class CUT_ATOM_IO {
  public:
    virtual ~CUT_ATOM_IO();
    // Whether the pin stays out of the pin tables.
    virtual bool is_excluded_pin(const CDB_ATOM_NODE* pin) const;
    // ---- per-pin queries (see the top) ----
    // Pin mode 1: admitted to the pin tables although excluded; 2: reserved.
    virtual bool is_pin_mode(const CDB_ATOM_NODE* pin, int mode) const;
    virtual bool has_bus_hold(const CDB_ATOM_NODE* pin) const;
    virtual bool has_weak_pull_up(const CDB_ATOM_NODE* pin) const;
    virtual DEV_CURRENT_STRENGTH_ENUM get_current_strength(const CDB_ATOM_NODE* pin) const;
    virtual DEV_OCT_IMPEDANCE_MATCHING_ENUM get_on_chip_termination(const CDB_ATOM_NODE* pin) const;
    virtual DEV_OUTPUT_DUTY_CYCLE_ENUM get_output_duty_cycle(const CDB_ATOM_NODE* pin) const;
    virtual int get_duty_cycle_delay(const CDB_ATOM_NODE* pin) const;
    virtual bool has_input_register(const CDB_ATOM_NODE* pin) const;
    virtual bool has_output_register(const CDB_ATOM_NODE* pin) const;
    virtual bool has_oe_register(const CDB_ATOM_NODE* pin) const;
    virtual bool is_input_register_power_up_high(const CDB_ATOM_NODE* pin) const;
    virtual bool is_output_register_power_up_high(const CDB_ATOM_NODE* pin) const;
    // The pin on the partner pad of the pin's pad; null without one.
    virtual CDB_ATOM_NODE* get_companion_pin(const CDB_ATOM_NODE* pin) const;
    // The instance names I/O assignments of the pin may sit on: the pin's, its output term's and
    // those of its buffers and their output terms, each once, in that order.
    virtual void collect_all_inames_for_io_assignments_reading(const CDB_ATOM_NODE* pin,
                                                               std::vector<HDB_INSTANCE_NAME*>& names,
                                                               bool flag1, bool flag2, bool flag3) const;
    DEV_FAMILY_ENUM get_base_family() const { return m_family; }

    // ---- delay chains (see the top) ----
    // Whether the chain of the attribute (a CGA_UINT_DATA_ENUM number) applies to the pin; its setting.
    virtual bool is_delay_chain_attribute_used(const CDB_ATOM_NODE* pin, unsigned attribute) const;
    virtual std::string get_delay_chain_attribute_setting_text(const CDB_ATOM_NODE* pin,
                                                               unsigned attribute) const;
    // Whether a chain of the type applies to the pin; how many of the type it has (0, 1 or 2).
    virtual bool is_delay_chain_type_used(const CDB_ATOM_NODE* pin, int type) const;
    virtual int get_number_of_delay_chains(const CDB_ATOM_NODE* pin, int type) const;
    // The output term a chain of the type sits on: port type 9 for type 8, none for the others.
    static CDB_ATOM_OTERM* get_delay_chain_oterm(const CDB_ATOM_NODE* pin, int type);
    // The number of pad-to-core delay chains (type 8) of the user family.
    static int get_max_pad_to_core_delay_chains(DEV_FAMILY_ENUM user_family);

    enum ATTRIBUTE : int {
        ATTR_ON_CHIP_TERMINATION = 19,
        ATTR_BUS_HOLD = 9001,
        ATTR_WEAK_PULL_UP = 9002,
        ATTR_OPEN_DRAIN = 9003,
        ATTR_POWER_UP_HIGH = 9004,
        ATTR_CURRENT_STRENGTH = 9005,
        ATTR_DUTY_CYCLE = 9006,
        ATTR_DUTY_CYCLE_DELAY = 9007,
        ATTR_PIN_MODE = 9008,
    };
    // The input buffer an I/O pad drives / the output buffer that drives it; null for other atoms.
    // The flag (may be null) is cleared.
    static CDB_ATOM_NODE* get_input_buffer(const CDB_ATOM_NODE* pad, bool* flag);
    static CDB_ATOM_NODE* get_output_buffer(const CDB_ATOM_NODE* pad, bool* flag);
    // The I/O pad of an input buffer (the pad driving its input 10) or of an output buffer (the pad its
    // output 3 drives); null for other atoms or without a pad. The flag looks across hierarchy
    // boundaries.
    static CDB_ATOM_NODE* get_pad_from_buffer(const CDB_ATOM_NODE* buffer, bool flag);
    // A SERDES channel's data width in decimal (its integer attribute CGA_INT_IO_SERDES_DATA_WIDTH);
    // "--" without one.
    static std::string get_lvds_data_width_as_str(const CDB_ATOM_NODE* atom, DEV_FAMILY_ENUM base_family);
    // The register the input buffer drives on its data input; null without one.
    static CDB_ATOM_NODE* get_in_reg_from_ibuf(const CDB_ATOM_NODE* ibuf);
    // Always null (no pseudo-differential outputs); the flag (may be null) is cleared.
    static CDB_ATOM_NODE* get_pseudo_diff_output_from_obuf(const CDB_ATOM_NODE* obuf, bool* flag);
    // The open-drain setting of the atom (an I/O pad's: of its output buffer).
    static bool get_open_drain(const CDB_ATOM_NODE* atom);
    // Series terminations 2..5, parallel ones 6..9.
    static bool is_series_oct(int value) { return value >= 2 && value <= 5; }
    static bool is_parallel_oct(int value) { return value >= 6 && value <= 9; }

    static bool is_available(DEV_FAMILY_ENUM base_family);
    // A new utility for the base family (the caller deletes it); null where none is available. The
    // memory segment is not used.
    static CUT_ATOM_IO* create_util(MEM_SEGMENT* segment, DEV_FAMILY_ENUM base_family, bool flag);
    // Utilities alive now (tests).
    static int get_live_count();

    // The registers packed into a pin: those whose data input its output drives, and the register
    // that drives its data input when that register drives nothing else; 0 for other atoms.
    static int get_number_of_io_registers(const CDB_ATOM_NODE* atom);
    // The instance name of the user's pin an I/O atom implements: the one set for the atom, else the
    // atom's own instance name.
    static HDB_INSTANCE_NAME* get_user_pin_iname(const CDB_ATOM_NODE* atom);
    static void set_user_pin_iname(const CDB_ATOM_NODE* atom, HDB_INSTANCE_NAME* name);
    // The user's pin name of an I/O atom: the short path (format 0) of get_user_pin_iname; "" without
    // one.
    static std::string get_user_pin_name(const CDB_ATOM_NODE* atom);
    // The pin test: an I/O pad implementing a user's pin (one with a user pin instance name).
    virtual bool is_user_io_pin(const CDB_ATOM_NODE* atom) const;
    // Programming I/O and UIB micro-bump pads: I/O pads with the boolean attribute ATTR_PROGRAMMING_IO /
    // ATTR_UIB_PAD.
    static constexpr int ATTR_PROGRAMMING_IO = 9102;
    static constexpr int ATTR_UIB_PAD = 9103;
    static bool is_programming_io_atom(const CDB_ATOM_NODE* atom);
    static bool is_uib_pad(const CDB_ATOM_NODE* atom);

    // ---- I/O banks of the current device's pads (pad integer 2 the bank, 1 the package pin) ----
    // Sets bonded[b] for each bank 0 .. num_banks - 1 holding a pad bonded to a package pin that is no
    // special-function pad (pad boolean 159 or 161); clears the others.
    virtual void find_io_banks_bonded(bool* bonded, int num_banks) const;
    // A bank holding a transceiver pad (pad boolean 74 or 75).
    virtual bool is_transceiver_bank(int bank) const;
    // The bank's voltage in the namespace's chip entry (CDB_CHIP_DB_ENTRY::get_dev_voltage_at_iobank);
    // DEV_VOLTAGE_INVALID without a chip entry. The package is not read.
    virtual DEV_VOLTAGE_ENUM get_vccio_voltage_at_io_bank(int bank, const DEV_PKG_INFO* pkg_info,
                                                          const HDB_NAMESPACE* ns) const;
    // Level-shifter data: an I/O pad with the boolean attribute ATTR_LEVEL_SHIFTER;
    // its standard is the pin's I/O standard parameter (atom_cga.h), DEV_IO_STANDARD_NONE without one.
    static constexpr int ATTR_LEVEL_SHIFTER = 9101;
    static bool is_levelshifter_data(const CDB_ATOM_NODE* atom);
    static DEV_IO_STANDARD_ENUM get_atom_io_std_using_cga(const CDB_ATOM_NODE* atom);

  protected:
    explicit CUT_ATOM_IO(DEV_FAMILY_ENUM family) : m_family(family) {}

  private:
    DEV_FAMILY_ENUM m_family;
};

// The counts of one walk over a netlist.
struct CUT_NETLIST_COUNTS {
    std::vector<int> elements;  // by element number
    int pins = 0;
    int connected_pins = 0;
    int64_t ram_bits = 0;
    int ram_blocks = 0;
    int64_t lutram_bits = 0;
    int lutram_blocks = 0;
    int rx_pma = 0;
    int tx_pma = 0;
    int dsp_blocks = 0;
    int placed_ram_blocks[3] = {};  // by location element 261, 262, 263
    int recoverable_dsp_blocks = 0;
};

class CUT_ATOM_COUNTER {
  public:
    CUT_ATOM_COUNTER() = default;
    ~CUT_ATOM_COUNTER();
    CUT_ATOM_COUNTER(const CUT_ATOM_COUNTER&) = delete;
    CUT_ATOM_COUNTER& operator=(const CUT_ATOM_COUNTER&) = delete;

    void count_used_resources(const CDB_ATOM_NETLIST* netlist);
    // The same counts fed by a caller's own walk of the netlist (its hierarchical node order): begin,
    // add every atom the walk gives, finish.
    void begin_count(const CDB_ATOM_NETLIST* netlist);
    void add_atom(const CDB_ATOM_NODE* atom);
    // Adds the counts of another counter fed part of the same walk (before finish).
    void add_counts(const CUT_ATOM_COUNTER& part);
    void finish_count();
    int get_count_of(DEV_ELEMENT_ENUM element) const;
    // The element an atom counts as; DEV_ELEMENT_INVALID for none.
    static DEV_ELEMENT_ENUM element_of(const CDB_ATOM_NODE* atom);

  private:
    const CDB_ATOM_NETLIST* m_netlist = nullptr;
    CUT_NETLIST_COUNTS m_counts;
};

enum CUT_RPT_MODE : int { CUT_RPT_MODE_DEFAULT = 0 };
// The fitter report's mode: BBIC empties the tables that designs with BBIC partitions do not show.
enum class CUT_RPT_REPORT_MODE : int { DEFAULT = 0, BBIC = 1 };

class CUT_RPT_UTILITY {
  public:
    struct ENTITY_UTILIZATION_CALL {
        RDB_FOLDER_OBJECT* folder;
        std::string partition;  // "" for none
        bool preserved;
        bool flag;    // the synthesis table's flag (true for the preserved one)
        bool option;  // the settings value handed over
    };
    struct SUMMARY_UPDATE {
        RDB_FOLDER_OBJECT* flow_folder;
        int summary_type;
        const CMP_FACADE* facade;
        const CDB_ATOM_NETLIST* netlist;
        int processing_status;
        CUT_RPT_MODE mode;
    };
    // The flow summary's device rows: recorded only (the calls in order).
    static void update_summary(RDB_FOLDER_OBJECT* flow_folder, int summary_type, const CMP_FACADE* facade,
                               const CDB_ATOM_NETLIST* netlist, int processing_status, CUT_RPT_MODE mode);
    static std::vector<SUMMARY_UPDATE> get_summary_updates();
    static void clear_summary_updates();
    // The summaries of a finished compile stage: recorded only (cut_get_summaries_updates).
    void update_summaries(RDB_FOLDER_OBJECT* flow_folder, RDB_FOLDER_OBJECT* exe_folder, int summary_type,
                          int processing_status, CUT_RPT_REPORT_MODE mode);

    CUT_RPT_UTILITY() = default;
    explicit CUT_RPT_UTILITY(CMP_FACADE* facade) : m_facade(facade) {}
    // The table "<prefix> DSP Block Usage Summary" of the facade's netlist: the fixed and floating
    // point DSP blocks used, each against the device's offer unless the flag (a typical device) is
    // set; null when the netlist has no DSP block.
    RDB_OBJECT* collect_dsp_block_summary(const std::string& prefix, bool flag);

    // The entity utilisation tables (see the top); the partition may be null.
    void create_synthesis_entity_utilization_table(RDB_FOLDER_OBJECT* folder, const char* partition,
                                                   bool flag, bool option);
    void create_preserved_synthesis_entity_utilization_table(RDB_FOLDER_OBJECT* folder,
                                                             const std::string& partition, bool option);
    static std::vector<ENTITY_UTILIZATION_CALL> get_entity_utilization_calls();
    static void clear_entity_utilization_calls();

    // ---- post-fit utilisation tables (fractional) ----
    // One row of a region or partition table: the atoms of its netlist when one is set, else the
    // atoms of the facade's netlist at or below one of its short paths ("|" is every atom).
    struct REGION_UTILIZATION_ARGS {
        std::string name;
        bool count = false;
        bool exclude = false;
        std::vector<std::string> short_hpaths;
        std::vector<HDB_INSTANCE_NAME*> instances;
        std::vector<KTL::BBOX<2, int>> rectangles;
        CDB_ATOM_NETLIST* netlist = nullptr;
        // Paths (format 0) and instances of the names, in order.
        void populate_from_hdb_instance_names(const std::vector<const HDB_INSTANCE_NAME*>& names);
    };
    struct REGION_TABLE_CALL {
        std::string title;
        std::vector<REGION_UTILIZATION_ARGS> rows;
        bool routing;
        bool flag;
        CUT_RPT_REPORT_MODE mode;
        bool pr_table;  // the partial-reconfiguration table, else the region one
    };
    // The entity table "Resource Utilization by Entity" of the netlist (see the top); null without a
    // netlist or named atoms.
    static RDB_OBJECT* collect_entity_utilization_table_fractional(const CDB_ATOM_NETLIST* netlist,
                                                                   const HDB_NAMESPACE* ns,
                                                                   DEV_FAMILY_ENUM family, bool routing,
                                                                   CUT_RPT_REPORT_MODE mode);
    // The table of the title: heads "Name", "Atoms" (and "Area", the cells the rectangles cover, with
    // the flag; and "Mark", "Counted" or "Excluded", when a row is marked), one row per argument.
    // Every call is recorded.
    RDB_OBJECT* collect_region_utilization_table_fractional(const std::string& title,
                                                            const std::vector<REGION_UTILIZATION_ARGS>& rows,
                                                            bool routing, bool flag,
                                                            CUT_RPT_REPORT_MODE mode);
    RDB_OBJECT* collect_partial_reconfiguration_utilization_table_fractional(
        const std::string& title, const std::vector<REGION_UTILIZATION_ARGS>& rows, bool routing, bool flag,
        CUT_RPT_REPORT_MODE mode);
    static std::vector<REGION_TABLE_CALL> get_region_table_calls();
    static void clear_region_table_calls();

    // "DSP Block Details": one row per DSP block of the facade's netlist (name, "Fixed Point"); null
    // without one. "Floating Point DSP Block Details" the same for floating-point blocks (mode flag 5).
    RDB_OBJECT* collect_dsp_block_detail();
    RDB_OBJECT* collect_fp_dsp_block_detail();

    static int get_user_pins_used(const CDB_ATOM_NETLIST* netlist);
    static int get_user_pins_used_synth(const CDB_ATOM_NETLIST* netlist);
    // The scratch text gets "<n> blocks", the blocks counted.
    static int get_ram_bits_used(const CDB_ATOM_NETLIST* netlist, const DEV_DEVICE* device, bool flag,
                                 std::string& scratch);
    static int get_lutram_bits_used(const CDB_ATOM_NETLIST* netlist, const DEV_DEVICE* device, bool flag,
                                    std::string& scratch);
    static int get_dlls_used(const CDB_ATOM_NETLIST* netlist);
    static int get_ufm_blocks_used(const CDB_ATOM_NETLIST* netlist);
    static int get_serdes_tx_fifos_used(const CDB_ATOM_NETLIST* netlist);
    static int get_serdes_rx_fifos_used(const CDB_ATOM_NETLIST* netlist);
    static int get_lv_rx_pma_used(const CDB_ATOM_NETLIST* netlist);
    static int get_lv_tx_pma_used(const CDB_ATOM_NETLIST* netlist);
    static int get_dsp_mac_elements_used(const CDB_ATOM_NETLIST* netlist);
    // Registers placed on vepi register locations of the current device (kcl_vepi).
    static int get_vepi_registers_used(const CDB_ATOM_NETLIST* netlist);
    // What the current device offers of the element; 0 without a current device.
    static int get_dev_elements_available(DEV_ELEMENT_ENUM element);
    // The transceiver channels of the element open to user designs: all the device offers.
    static int get_user_hssi_channels_available(DEV_ELEMENT_ENUM element);
    // The bits a memory atom's data output implements: the slice's logical width for a RAM block's or
    // LUT RAM's data output (port A or B), 0 for other terms.
    static int get_ram_bits_used_in_atom(const CDB_ATOM_NODE* atom, const CDB_ATOM_OTERM* oterm);
    // The atom's hierarchy path; "<atom id>" for an atom without a name.
    static std::string get_atom_name(const CDB_ATOM_NODE* atom);

    // ---- counts of the resource usage summary ----
    // The atom's location: the package pin's name (string 0) for a pin placed on a pad bonded to a pin
    // that has one, else "<element symbol>_X<location index>" for a placed atom, else the text of
    // RDB_UNASSIGNED (the flags are accepted).
    static std::string get_atom_location_name(const CDB_ATOM_NODE* atom, bool flag1, bool flag2);
    // User I/O pads of the current device: pads with pad boolean 0 set.
    static int get_user_pins_available();
    // Bits of the current device's RAM blocks: count x bits (element integer 6) of elements 261..263.
    static int get_ram_bits_available();
    // DSP blocks that feed only other DSP blocks: a dense packing merges each into its destination.
    static int get_recoverable_dsp_count_by_dense_merging(const CDB_ATOM_NETLIST* netlist);
    // Placed RAM blocks by the element of their location: 261 (a), 262 (b), 263 (c).
    static void get_memory_block_counts(const CDB_ATOM_NETLIST* netlist, const DEV_DEVICE* device, int* a,
                                        int* b, int* c);
    // The bonded I/O banks of the current device (as CUT_ATOM_IO::find_io_banks_bonded marks them).
    static int count_num_bonded_banks();
    // I/O PLLs: compensated ones sit in an I/O bank, the others feed the fabric.
    static bool atom_is_iopll(const CDB_ATOM_NODE* atom);
    static bool atom_is_io_bank_iopll(const CDB_ATOM_NODE* atom);
    static bool atom_is_fabric_iopll(const CDB_ATOM_NODE* atom);
    // Logic cells (element 7) of the netlist and of the current device.
    static int get_logic_elements_used(const CDB_ATOM_NETLIST* netlist);
    static int get_logic_elements_available();

  private:
    CMP_FACADE* m_facade = nullptr;
};

// The preserved-assignments table of a partition (see the top).
class CUT_RPT_ASSIGNMENT {
  public:
    static void set_table_header(RDB_TABLE_OBJECT* table);
    static void set_table_contents(RDB_TABLE_OBJECT* table, const HDB_NAMESPACE* ns);
};

class CUT_RPT_ATOM_STATS {
  public:
    CUT_RPT_ATOM_STATS(const CDB_ATOM_NETLIST* netlist, DEV_FAMILY_ENUM base_family);
    // No counts yet: a caller's own walk of the netlist (its hierarchical node order) feeds them, one
    // add_atom for every atom the walk gives.
    explicit CUT_RPT_ATOM_STATS(DEV_FAMILY_ENUM base_family);
    void add_atom(const CDB_ATOM_NODE* atom);
    // Adds the counts of statistics fed part of the same walk.
    void add_counts(const CUT_RPT_ATOM_STATS& part);
    // Whether virtual pins stay out of every report (settable; off by default).
    static bool should_virtual_ios_be_ignored_for_all_reporting();
    static void set_virtual_ios_ignored_for_all_reporting(bool ignored);
    int get_nlut_count(int inputs) const { return inputs >= 0 && inputs <= 8 ? m_nluts[inputs] : 0; }
    int get_lut_count() const { return m_luts; }
    int get_dff_count() const { return m_dffs; }
    int get_lab_dff_count() const { return m_dffs - m_io_dffs; }
    int get_io_dff_count() const { return m_io_dffs; }
    int get_lutram_count() const { return m_lutrams; }
    // Router-created wires among the logic cells.
    int get_wire_lut_count() const { return m_wire_luts; }
    // LAB registers the router duplicated (flag byte 0x10) and the design's own.
    int get_router_duplicated_lab_ff_count() const { return m_router_dffs; }
    int get_design_lab_ff_count() const { return get_lab_dff_count() - m_router_dffs; }
    // Depth classes 1..6.
    int get_lutram_depth_count(int depth_class) const {
        return depth_class >= 1 && depth_class <= 6 ? m_lutram_depths[depth_class] : 0;
    }

  private:
    int m_nluts[9] = {};
    int m_luts = 0;
    int m_dffs = 0;
    int m_io_dffs = 0;
    int m_lutrams = 0;
    int m_lutram_depths[7] = {};
    int m_wire_luts = 0;
    int m_router_dffs = 0;
};

class CUT_RPT_ATOM_LOCATIONS {
  public:
    enum class SOURCE { NONE, PLACED, CLUSTERED, ESTIMATED };
    explicit CUT_RPT_ATOM_LOCATIONS(const CDB_ATOM_NETLIST* netlist) : m_netlist(netlist) {}
    // Which stage stored block locations in the netlist (settable; all off by default).
    static bool did_placer_store_block_locations();
    static bool did_clustering_store_block_locations();
    static bool did_clustering_store_block_locations_come_from_pre_checker();
    static void set_block_location_flags(bool placer, bool clustering, bool from_pre_checker);
    static void set_placer_stored_block_locations();
    void get_locations_from_placed_netlist() { m_source = SOURCE::PLACED; }
    void get_locations_from_clustered_netlist() { m_source = SOURCE::CLUSTERED; }
    SOURCE get_source() const { return m_source; }
    // Recorded: the atoms would get estimated locations (the stand-in places nothing).
    void generate_fake_locations_for_estimation(bool flag) {
        m_source = SOURCE::ESTIMATED;
        m_generated = true;
        m_flag = flag;
    }
    bool locations_generated() const { return m_generated; }
    const CDB_ATOM_NETLIST* get_netlist() const { return m_netlist; }

  private:
    const CDB_ATOM_NETLIST* m_netlist;
    SOURCE m_source = SOURCE::NONE;
    bool m_generated = false;
    bool m_flag = false;
};

class CUT_RPT_ALE_COUNT {
  public:
    void update_ale_counts_from_placement(const CDB_ATOM_NETLIST* netlist,
                                          const CUT_RPT_ATOM_LOCATIONS& locations,
                                          DEV_FAMILY_ENUM base_family, const HDB_NAMESPACE* ns);
    // The same counts fed by a caller's own walk of the netlist (its hierarchical node order): begin,
    // add every atom the walk gives, finish.
    void begin_count(const CDB_ATOM_NETLIST* netlist, const CUT_RPT_ATOM_LOCATIONS& locations,
                     DEV_FAMILY_ENUM base_family, const HDB_NAMESPACE* ns);
    void add_atom(const CDB_ATOM_NODE* atom);
    // Adds the counts of a count fed part of the same walk (before finish).
    void add_counts(const CUT_RPT_ALE_COUNT& part);
    void finish_count();
    int get_ale_count() const { return m_ales; }
    int get_logic_module_count() const { return m_logic_modules; }
    // LABs: logic cells two to an ALM, LUT RAMs one to an ALM, ALMs per LAB of the current device
    // (basic int 24, 10 without one), rounded up.
    int get_logic_lab_count() const { return m_logic_labs; }
    int get_memory_lab_count() const { return m_memory_labs; }
    int get_memory_ale_count() const { return m_lutrams; }
    // Registers: primary ones share the location of the logic cell that drives them, the others are
    // secondary; latches carry atom bit 55, control-circuitry registers atom bit 23.
    int get_primary_register_count() const { return m_primary; }
    int get_secondary_register_count() const { return m_secondary; }
    int get_control_circuitry_register_count() const { return m_control; }
    int get_latch_count() const { return m_latches; }

  private:
    int m_ales = 0;
    int m_logic_modules = 0;
    int m_lutrams = 0;
    int m_logic_labs = 0;
    int m_memory_labs = 0;
    int m_primary = 0;
    int m_secondary = 0;
    int m_control = 0;
    int m_latches = 0;
};

// Logic utilisation; count 0 is the number of ALEs.
class CUT_ALE_UTILIZATION_STATISTICS {
  public:
    int get_count(int index) const { return index >= 0 && index < 4 ? m_counts[index] : 0; }
    void set_count(int index, int value) {
        if (index >= 0 && index < 4)
            m_counts[index] = value;
    }

  private:
    int m_counts[4] = {};
};

// ALM usage from the ALE and register counts: logic cells pair with registers; two LUTs, two registers
// or one LUT with its register fill an ALM; a LUT RAM takes an ALM of its own. Nothing is recoverable
// or unavailable unless a test sets the counts.
class CUT_RPT_LOGIC_UTILIZATION {
  public:
    struct COUNTS {
        int alms_needed = 0;
        int alms_final = 0;
        int alms_lut_reg[2] = {};
        int alms_lut_only[2] = {};
        int alms_reg_only = 0;
        int alms_memory = 0;
        int alms_recoverable = 0;
        int alms_unavailable = 0;
        int unavailable_location_constrained = 0;
        int unavailable_lab_wide_signals = 0;
        int unavailable_lab_input_limits = 0;
        int unavailable_virtual_ios = 0;
        int power_adjustment = 0;
    };
    void collect_counts(const CUT_RPT_ALE_COUNT& ales, const CUT_ALE_UTILIZATION_STATISTICS& stats);
    const COUNTS& get_counts() const { return m_counts; }
    void set_counts(const COUNTS& counts) { m_counts = counts; }
    int get_unavailable_ales_virtual_ios() const { return m_counts.unavailable_virtual_ios; }
    // Counts every later collect_counts gives (tests); null restores the computed ones.
    static void set_counts_for_test(const COUNTS* counts);

  private:
    COUNTS m_counts;
};

class CUT_RPT_WHITESPACE {
  public:
    // The clustering difficulty of the netlist: 0 unless a test sets another (0 low .. 3 unknown).
    int get_clustering_difficulty_of_atoms(const CDB_ATOM_NETLIST* netlist) const;
    void set_clustering_difficulty(int difficulty) { m_difficulty = difficulty; }
    void get_logic_utilization_stats(const CDB_ATOM_NETLIST* netlist, const CUT_RPT_ATOM_STATS& stats,
                                     const CUT_RPT_ALE_COUNT& ales, bool flag1, bool flag2,
                                     CUT_ALE_UTILIZATION_STATISTICS& result);
    int get_call_count() const { return m_calls; }

  private:
    int m_calls = 0;
    int m_difficulty = 0;
};

// The process's whitespace tracker.
CUT_RPT_WHITESPACE& cut_rpt_whitespace_tracker();

class CDB_CHIP_DB_ENTRY;
class CDB_RE_ROUTING;
class FIO_PATH;

// Writes the chip entry's atom netlist (see the top); every dump is recorded.
class CUT_ATOM_DUMPER {
  public:
    explicit CUT_ATOM_DUMPER(CDB_CHIP_DB_ENTRY* chip) : m_chip(chip) {}
    // False when the file cannot be written or the entry has no netlist.
    bool dump_current_atom_netlist(const std::string& file_name, bool flag);
    // The netlist given, with or without a chip entry; false when the file cannot be written.
    bool dump_atom_netlist(const FIO_PATH& file, const CDB_ATOM_NETLIST* netlist, bool flag);
    struct DUMP {
        std::string file_name;
        bool flag;
    };
    static std::vector<DUMP> get_dumps();
    static void clear_dumps();

  private:
    CDB_CHIP_DB_ENTRY* m_chip;
};

// The SEU panels of devices without the design-model SEU flow: recorded only, no panel.
class CUT_RPT_SEU_PANEL {
  public:
    struct CALL {
        std::string panel;  // "inputs" or "summary"
        const CMP_FACADE* facade;
        bool success;
    };
    static RDB_OBJECT* create_panel_seu_input(CMP_FACADE* facade, bool success);
    static RDB_OBJECT* create_panel(CMP_FACADE* facade, bool success);
    static std::vector<CALL> get_calls();
    static void clear_calls();
};

// ---- netlist checks, equation files and compile summaries ----
// The name checks run, in order: "create_duplicate_atom_names", "check_duplicate_atom_names",
// "check_duplicate_oterm_names"; cleared by cut_clear_name_checks.
std::vector<std::string> cut_get_name_checks();
void cut_clear_name_checks();
// The legality check of an atom netlist: the answer a test set (true at start); every call is counted
// with its message limit.
bool cut_legality_check_atom_netlist(DEV_FAMILY_ENUM family, int message_limit,
                                     const CDB_ATOM_NETLIST* netlist, bool* result, bool flag1, bool flag2);
void cut_set_legality_check_result(bool result);
int cut_get_legality_check_count();
// The DRC message limit of a settings namespace: 100.
int cut_get_drc_detail_message_limit_from_global_namespace(const HDB_NAMESPACE* ns);
// Writes the equation file "<revision>.fit.eqn" of the facade's netlist (one line per atom) in
// the current directory and gives its path; an empty path when it cannot be written.
FIO_PATH cut_write_equation_files(CMP_FACADE* facade, bool flag);
struct CUT_SUMMARIES_UPDATE {
    RDB_FOLDER_OBJECT* flow_folder;
    RDB_FOLDER_OBJECT* exe_folder;
    int summary_type;
    int processing_status;
    CUT_RPT_REPORT_MODE mode;
};
std::vector<CUT_SUMMARIES_UPDATE> cut_get_summaries_updates();
void cut_clear_summaries_updates();

// ---- partial-reconfiguration crosstalk statistics ----
// Stand-in model:
// - collect_pr_xtalk_data turns the routing of the current facade's chip entry into a forest of nets:
//   one tree per net (stitches joined) whose nodes hold (identifier, port field). A routing-graph
//   node holds its gid and the port field -1 (all ones); an atom port holds the atom's id and its port
//   type, an output's raised by dsym_get_max_enum() (devstore_dsym.h). The interesting wires are every
//   routing-graph node of the routing; the port atoms map each port node's identifier to its atom.
//   The design and netlist arguments are not read (the routing names its own atoms).
// - get_avoidance_pr_partitions takes partitions by identifier: the avoidance list is every PR
//   partition of the list but the driving one that has rectangles, in list order.
// - dump_pr_xtalk_info writes a small text file (below) and records the call.
class KHD_DESIGN;
class U2B2_PORT_MAP_INTERFACE;
using CUT_RPT_PR_XTALK_FOREST = KGL::FOREST<int, CDB_RE_STITCHED_NETWORK_NODE>;
using CUT_RPT_PR_XTALK_BOXES = std::vector<KTL::BBOX<2, int>>;

class CUT_RPT_PR_XTALK_NODE {
  public:
    explicit CUT_RPT_PR_XTALK_NODE(uint32_t victim) : m_victim(victim) {}
    uint32_t get_victim() const { return m_victim; }
    // (aggressor identifier, partition identifier)
    std::vector<std::pair<uint32_t, uint32_t>>& aggressors() { return m_aggressors; }
    const std::vector<std::pair<uint32_t, uint32_t>>& aggressors() const { return m_aggressors; }
    bool is_aggressed() const { return m_aggressed; }
    void set_aggressed() { m_aggressed = true; }

  private:
    uint32_t m_victim;
    std::vector<std::pair<uint32_t, uint32_t>> m_aggressors;
    bool m_aggressed = false;
};

class CUT_RPT_PR_XTALK_NET {
  public:
    explicit CUT_RPT_PR_XTALK_NET(const CDB_RE_STITCHED_NETWORK_NODE& root) : m_root(root) {}
    const CDB_RE_STITCHED_NETWORK_NODE& get_root() const { return m_root; }
    bool is_aggressed() const { return m_aggressed; }
    void set_aggressed() { m_aggressed = true; }
    std::vector<CUT_RPT_PR_XTALK_NODE>& nodes() { return m_nodes; }
    const std::vector<CUT_RPT_PR_XTALK_NODE>& nodes() const { return m_nodes; }
    uint32_t get_num_nodes() const { return m_num_nodes; }
    void add_node_count() { ++m_num_nodes; }
    // Distinct aggressor partitions, in the order met.
    std::vector<uint32_t>& partitions() { return m_partitions; }
    const std::vector<uint32_t>& partitions() const { return m_partitions; }

  private:
    CDB_RE_STITCHED_NETWORK_NODE m_root;
    bool m_aggressed = false;
    std::vector<CUT_RPT_PR_XTALK_NODE> m_nodes;
    uint32_t m_num_nodes = 0;
    std::vector<uint32_t> m_partitions;
};

class CUT_RPT_PR_XTALK_PARTITION {
  public:
    explicit CUT_RPT_PR_XTALK_PARTITION(int partition_id) : m_id(partition_id) {}
    int get_partition_id() const { return m_id; }
    std::vector<CUT_RPT_PR_XTALK_NET>& nets() { return m_nets; }
    const std::vector<CUT_RPT_PR_XTALK_NET>& nets() const { return m_nets; }

  private:
    int m_id;
    std::vector<CUT_RPT_PR_XTALK_NET> m_nets;
};

struct CUT_RPT_PR_XTALK_STATS {
    uint32_t aggressed_nodes = 0;
    uint32_t aggressed_nets = 0;
    uint32_t aggressed_nets_from_multiple_partitions = 0;
};

// The forest and the two maps are new objects the caller owns.
void collect_pr_xtalk_data(const KHD_DESIGN* design, const CDB_ATOM_NETLIST* top_netlist,
                           U2B2_PORT_MAP_INTERFACE* port_maps, CUT_RPT_PR_XTALK_FOREST*& forest,
                           KTL_HASH_LITE<unsigned, bool>*& interesting_wires,
                           KTL_HASH_LITE<unsigned, CDB_ATOM_NODE*>*& port_atoms);
std::vector<std::pair<int, CUT_RPT_PR_XTALK_BOXES>> get_avoidance_pr_partitions(
    int driving_partition_id, std::vector<int> pr_partition_ids,
    KTL_HASH_LITE<int, CUT_RPT_PR_XTALK_BOXES> pr_region_boxes);
// Writes "PR crosstalk statistics" and the lines "Aggressed nodes: N", "Aggressed nets: N",
// "Aggressed nets from multiple PR partitions: N", then per partition "Partition <id>: <nets> aggressed
// nets" and per net "  net <root identifier>: <nodes> aggressed nodes". False when the file cannot be
// written.
bool dump_pr_xtalk_info(const std::string& file_name, const KHD_DESIGN* design,
                        const CUT_RPT_PR_XTALK_STATS& stats,
                        const std::vector<CUT_RPT_PR_XTALK_PARTITION>& partitions,
                        const KTL_HASH_LITE<unsigned, CDB_ATOM_NODE*>& port_atoms);
struct CUT_PR_XTALK_DUMP_CALL {
    std::string file_name;
    CUT_RPT_PR_XTALK_STATS stats;
    size_t num_partitions;
};
std::vector<CUT_PR_XTALK_DUMP_CALL> cut_get_pr_xtalk_dump_calls();
void cut_clear_pr_xtalk_dump_calls();

// ---- fractional PLLs ----
// The M divider of a PLL atom: for a CMU fPLL its M counter division (integer attribute 625), for an
// I/O PLL its M counter (bypass 1044 ? 1 : high 549 + low 550); false (m untouched) for other atoms
// or when an attribute is missing.
class CUT_FFPLL_INFO {
  public:
    static bool get_fractional_pll_m_divider(const CDB_ATOM_NODE* atom, int* m);
};
