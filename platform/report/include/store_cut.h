// Compiler utility library: helpers over the atom netlist shared by the back end's components.
//
// Stand-in model:
// - A logic cell is a combinational LUT atom (basic type 202). Its function is the 64-bit LUT mask of
//   its combinational output term (DB_PORT_COMBOUT, else its first valid output term).
// - The wire-LUT input term of a logic cell, the input its signal passes through, is its only LUT data
//   input (port types DB_PORT_DATAA + 0..5) that has a driver; a cell with none or several of them,
//   or an atom that is no logic cell, has none.
// - Only fabric atoms (logic cells, registers, RAM and DSP blocks) can be placed in the core; pads,
//   PLLs, clock buffers and atoms of no basic type belong to the periphery. Black boxes and boundary
//   ports are hierarchical: they stand for a child netlist and its ports.
// - The names an atom carries are its instance name and the instance names of its output terms,
//   with the groups those names belong to.
// - A RAM block's slices are named below the logical memory they implement: the logical name of a
//   RAM block's data output (port types DB_PORT_A_DATA_OUT, DB_PORT_B_DATA_OUT) is the parent of the
//   atom's instance name, none when that parent is the root of the namespace or the atom is no RAM
//   block; the slice index is the term's literal index.
#pragma once

#include <cstdint>

#include <vector>

#include "store_cdb_atom.h"

class CMP_FACADE;
class RDB_FOLDER_OBJECT;

class CUT_LCELL_UTIL {
  public:
    static CDB_ATOM_ITERM* get_wire_lut_iterm(const CDB_ATOM_NODE* atom);
    // 0 for an atom without output terms.
    static uint64_t get_lutmask(const CDB_ATOM_NODE* atom);
};

class CUT_ATOM_UTIL {
  public:
    // False for a null atom.
    static bool can_be_in_core(const CDB_ATOM_NODE* atom);
    static bool is_hierarchical(const CDB_ATOM_NODE* atom);
    // A placed register that shares the location (element and index) of the logic cell driving its
    // data input.
    static bool is_coplaced_reg(const CDB_ATOM_NODE* atom);
};

class CUT_UTIL {
  public:
    // ORs the flag bits into every name the atom carries (see above).
    static void add_flag_to_all_atom_names(CDB_ATOM_NODE* atom, uint32_t flag);
};

class CDB_RAM_SLICE_INFO {
  public:
    CDB_RAM_SLICE_INFO() = default;
    CDB_RAM_SLICE_INFO(HDB_INSTANCE_NAME* logical_name, int slice)
        : m_logical_name(logical_name), m_slice(slice) {}
    // The logical memory the slice belongs to; null when none.
    HDB_INSTANCE_NAME* get_logical_name() const { return m_logical_name; }
    int get_slice_index() const { return m_slice; }

  private:
    HDB_INSTANCE_NAME* m_logical_name = nullptr;
    int m_slice = -1;
};

class CUT_RAM_UTIL {
  public:
    // The slice of the RAM block's data output; empty for other atoms and terms.
    static CDB_RAM_SLICE_INFO get_slice_info(const CDB_ATOM_NODE* atom, const CDB_ATOM_OTERM* oterm);
};

enum CUT_RPT_MODE : int { CUT_RPT_MODE_DEFAULT = 0 };

class CUT_RPT_UTILITY {
  public:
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
};
