// Operating-system interface: files opened by path.
//
// Stand-in model: a file opened for writing (a mode beginning with 'w') is an FIO_OUTPUT_FILE (a path
// it refuses does not open, errno saying why: EISDIR, ELOOP, ENXIO, EACCES, ...) and only osi_fclose puts
// it in place once every write succeeded; a failed write leaves what was at the path and no temporary
// file. Appending ('a') is an appending FIO_OUTPUT_FILE: a file not closed whole is cut back. Reading
// ('r') is an FIO_INPUT_FILE (a FIFO, folder or device refused, never waited on). A mode with '+' is
// refused (EINVAL).
#pragma once

#include <cstdio>

// The open file, or null (errno set) when it cannot be opened.
FILE* osi_fopen(const char* path, const char* mode);
// Closes a file of osi_fopen (a file written is renamed into place); 0, or EOF when a write, the close
// or the rename failed.
int osi_fclose(FILE* file);
