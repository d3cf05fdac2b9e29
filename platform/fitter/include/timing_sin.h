// Signal-integrity values of the timing library.
//
// Stand-in model: advanced I/O analysis is off unless a test switches it on. An output pin's load
// (pF) is -1, none given, unless a test sets one for the atom.
#pragma once

#include "devstore_dev.h"

class CDB_ATOM_NODE;

class SIN_VALUE_UTILS {
  public:
    // Whether advanced I/O timing analysis is on for the access method, flags and family.
    static bool is_advanced_io_analysis_enabled(int access_method, bool flag1, bool flag2,
                                                DEV_FAMILY_ENUM family);
    static void set_advanced_io_analysis_enabled(bool on);
    // The output load of the pin atom in pF; -1 when none is given.
    static int get_io_output_load(const CDB_ATOM_NODE* atom);
    static void set_io_output_load(const CDB_ATOM_NODE* atom, int load);
    static void clear_io_output_loads();
};
