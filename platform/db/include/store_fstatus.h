// File-status library: whether a stored design-database path may be read.
//
// Stand-in model: every path may be read (0) unless a test refused it with set_read_state.
#pragma once

#include "store_kdb.h"

class FSTATUS {
  public:
    // 0 when reads are allowed; the value a test set otherwise.
    static int are_reads_allowed(const KDB_PATH& path);
    // Test support: the answer for paths that start with the given path's text (0 removes it).
    static void set_read_state(const KDB_PATH& path, int state);
    static void reset();
};
