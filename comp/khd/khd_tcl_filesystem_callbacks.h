// The Tcl records of the virtual filesystem and the procedures behind them.
#pragma once

#include <tcl.h>

// Tcl keeps the address of a registered filesystem or channel type, so the two records must stay
// in place for as long as Tcl can use them.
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
// The offset is a long, so where long has 32 bits no position beyond 2 GB can be passed.
int khd_tcl_channel_seek(ClientData instance, long offset, int seek_mode, int* error_code);
