// The routing-information dumper: writes the routing-element network of a chip entry into an "asmre"
// file, one line per routing element.
#pragma once

#include <string>

#include "core_fio.h"

class CDB_CHIP_DB_ENTRY;
class CDB_ATOM_NETLIST;

class ASM_IASMRE_DUMPER {
  public:
    ASM_IASMRE_DUMPER(CDB_CHIP_DB_ENTRY* chip, int device_handle)
        : m_chip(chip), m_device_handle(device_handle) {}

    // Keeps the design path; a non-empty directory receives the design path's file name.
    void set_output_paths(const FIO_PATH& design_path, const FIO_PATH& dump_directory);
    // Bit mode 0 routing only, 1 with bits, 2 with 2-D bits; file kind 0 "asmre", 1 "mcfd.asmre", 2
    // "sch.asmre" (kinds 1 and 2 only on devices with assembler data, else the kind stays).
    void set_dump_mode(int bit_mode, int file_kind);
    void dump_netlist(CDB_ATOM_NETLIST* netlist);

    CDB_CHIP_DB_ENTRY* get_chip() const { return m_chip; }
    int get_device_handle() const { return m_device_handle; }
    int get_bit_mode() const { return m_bit_mode; }
    int get_file_kind() const { return m_file_kind; }
    // The dump file: the output path with the file kind's extension.
    FIO_PATH get_dump_path() const;

  private:
    CDB_CHIP_DB_ENTRY* m_chip;
    int m_device_handle;
    FIO_PATH m_design_path;
    FIO_PATH m_output_path;
    int m_bit_mode = 0;
    int m_file_kind = 0;
};

// The process-wide dumper, built by the first call from its chip entry and device handle.
ASM_IASMRE_DUMPER* get_dumper_instance(CDB_CHIP_DB_ENTRY* chip, int& device_handle);
