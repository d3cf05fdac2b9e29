// bitforge's routing-information dumper: the interface of the process's one dumper and the call that
// gives it.
#pragma once

#include "core_fio.h"

class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;

class ASM_IASMRE_DUMPER {
  public:
    virtual ~ASM_IASMRE_DUMPER();
    // The file lies in the directory (when its full path is not empty) and is named after the design
    // path; writes the directory and the resulting path on standard output.
    virtual void set_output_location(const FIO_PATH& design_path, const FIO_PATH& directory) = 0;
    // Bits mode 0 none, 1 by flat address, 2 by row and column; format 0 software coordinates, 1 IC
    // design, 2 IC design schematic (1 and 2 only on devices with the MCFS-to-MCFD datum).
    virtual void set_mode(int bits_mode, int format) = 0;
    // Writes the header and the body for the netlist.
    virtual void dump(CDB_ATOM_NETLIST* netlist) = 0;
    // The value of a configuration bit, asked of the host's assembler accessor.
    virtual bool get_bit_value(unsigned flat_address, unsigned& device_handle) = 0;

  protected:
    ASM_IASMRE_DUMPER() = default;
    ASM_IASMRE_DUMPER(const ASM_IASMRE_DUMPER&) = default;
    ASM_IASMRE_DUMPER& operator=(const ASM_IASMRE_DUMPER&) = default;
};

// The process's dumper, built by the first call from its chip entry and device handle; later calls
// return it and ignore their arguments.
ASM_IASMRE_DUMPER& get_dumper_instance(CDB_CHIP_DB_ENTRY* chip, int& device_handle);
