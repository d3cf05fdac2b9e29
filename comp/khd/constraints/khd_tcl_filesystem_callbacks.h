// The Tcl records of the virtual filesystem and the procedures behind them.
#pragma once

#include <tcl.h>

#include "khd_check_design.h"
#include "khd_database_utils_impl.h"
#include "khd_debug_sys.h"

// Debug lines of the filesystem's operations: full debug at level 2.
inline bool khd_tcl_vfs_debug_enabled() {
    return KHD_DEBUG::full_debug_enabled() && KHD_DATABASE_UTILS::IMPL::khd_debug_level_enabled(2);
}

// The arguments are evaluated only when debugging is on, so they must not have side effects. The
// do-while makes the macro a single statement, usable under an unbraced if.
#define KHD_VFS_DEBUG(...)                    \
    do {                                      \
        if (khd_tcl_vfs_debug_enabled())      \
            khd_debug_printf(2, __VA_ARGS__); \
    } while (false)

// The addresses of these two records serve as identities: the manager registers and unregisters
// the filesystem by its address, and the mount proxy recognises virtual files by comparing a
// channel's type pointer with the channel record.
extern const Tcl_Filesystem khd_tcl_filesystem_v1;
extern const Tcl_ChannelType khd_tcl_channeltype_v1;

int khd_tcl_vfs_path_in_filesystem(Tcl_Obj* path, ClientData* client_data);
Tcl_Obj* khd_tcl_vfs_filesystem_separator(Tcl_Obj* path);
int khd_tcl_vfs_stat(Tcl_Obj* path, Tcl_StatBuf* buffer);
int khd_tcl_vfs_access(Tcl_Obj* path, int mode);
Tcl_Channel khd_tcl_vfs_open_file_channel(Tcl_Interp* interp, Tcl_Obj* path, int mode, int permissions);

int khd_tcl_channel_close(ClientData instance, Tcl_Interp* interp);
int khd_tcl_channel_input(ClientData instance, char* buffer, int to_read, int* error_code);
int khd_tcl_channel_output(ClientData instance, const char* buffer, int to_write, int* error_code);
int khd_tcl_channel_seek(ClientData instance, long offset, int seek_mode, int* error_code);
