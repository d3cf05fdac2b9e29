// Operating-system interface: files opened by path.
//
// Stand-in model: a file opened for writing (a mode beginning with 'w') is created as a new temporary
// file beside the path (no link at the path is followed) and only osi_fclose puts it in place, by a
// rename over the path once every write succeeded; a failed write leaves what was at the path and no
// temporary file. Other modes open the path as fopen does.
#pragma once

#include <cstdio>

// The open file, or null (errno set) when it cannot be opened.
FILE* osi_fopen(const char* path, const char* mode);
// Closes a file of osi_fopen (a file written is renamed into place); 0, or EOF when a write, the close
// or the rename failed.
int osi_fclose(FILE* file);
