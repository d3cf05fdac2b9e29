// bitforge's further entries: processing an existing SOF with an assembler assignments file, the
// assembler database's block versions, the routing-element network dump and the host's accessor slot.
#pragma once

#include <string>
#include <vector>

#include "core_fio.h"
#include "devstore_dev.h"

class CMP_FACADE;
class CDB_CHIP_DB_ENTRY;

// The host's assembler accessor, held by bitforge for the readers of the slot.
class KASM_ACCESSOR_PROXY {
  public:
    virtual ~KASM_ACCESSOR_PROXY();
    // The device the next assembly is for: the base device and the part.
    virtual void select_device(DEV_DEVICE_ENUM base_device, DEV_PART_ENUM part) = 0;
    // The value of the configuration bit at the flat address of the device; false unless overridden.
    virtual bool get_bit_value(unsigned flat_address, unsigned& device_handle);
    // The length of a row of the device's bit array (its CRAM columns); 0 unless overridden.
    virtual unsigned get_row_length(unsigned device_handle);

  protected:
    KASM_ACCESSOR_PROXY() = default;
    KASM_ACCESSOR_PROXY(const KASM_ACCESSOR_PROXY&) = default;
    KASM_ACCESSOR_PROXY& operator=(const KASM_ACCESSOR_PROXY&) = default;
};

// Applies the bit settings of the XML file to the SOF's image; with the flag, writes the SOF again.
// Returns "" when it did so or the SOF cannot be read; otherwise why nothing was applied or written: the
// XML file gives no usable options (its loader posted why), its bit settings cannot be applied (the file
// and the reason), or the SOF could not be written (error posted).
std::string asm_process_sof(const FIO_PATH& sof_path, const FIO_PATH& xml_path, bool write_files);

// Appends "<version> <ICD block name>" for every block of the current device's assembler database
// that has an ICD block name ("NONE" for an empty version); gives the RBA and BVP version texts.
void asm_retrieve_rba_tag_data(std::vector<std::string>& lines, std::string& unused, std::string& rba_version,
                               std::string& bvp_version);

void asm_elaborate(const FIO_PATH& first, const FIO_PATH& second);

// The process-wide accessor slot: with set false returns what it holds; with set true deletes what it
// holds (unless it is the object given) and holds the object given, which it returns.
KASM_ACCESSOR_PROXY* set_and_get_asm_kasm_accessor(KASM_ACCESSOR_PROXY* accessor, bool set);

// Dumps the routing-element network of the current compile: words bit mode ("pre_asm",
// "pre_asm_with_bits", "pre_asm_with_2d_bits"), file kind ("mcfs", "mcfd", "sch") and an optional
// device handle.
void asm_dump_re_network(const std::vector<const char*>* str_list);

// The design file path: the facade's project path (or the project output directory) with the base
// name of the chip entry's HDB chip.
void asm_get_design_file_path(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip, FIO_PATH& path,
                              bool use_project_path);
