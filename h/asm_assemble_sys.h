// The assembler's entry: one assembly run of a fitted design.
#pragma once

#include <cstdint>

#include "core_fio.h"

class CMP_FACADE;

// Registers the compile's context with the bit encoder, reads the assembler assignments file, runs
// the family's pre-checks, hand-off and SDM option steps and the assembly proper. Returns the SOF
// index (0 or more), -1 when the device may have no SOF, 0 when skipped or when the SDM option
// processing failed. The out flag is false on every return; the path is not read.
int asm_assemble(CMP_FACADE* cmp, uint32_t support_mask, bool& out_flag, const FIO_PATH& path);
