// The assembly proper of one run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devstore_dev.h"
#include "sdm/asm_option2.h"

class CMP_FACADE;
class CDB_CHIP_DB_ENTRY;
class HDB_NAMESPACE;
class DBCM_DB_MANAGER;
class DBCM_CHIP;
class ASM_OPTIONS;

// The run core: decides whether the part gets a SOF, builds the assembler's project, has the scripting layer
// make, assemble and write the SOF, lists the receipt and the partition sets' files for the report and turns
// the partially masked SOFs into raw binary files. Returns the SOF index, or -1 when no SOF is produced.
int assemble_dev_device(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip, ASM_OPTIONS* options,
                        ASM_OPTION2* option_builder, uint32_t support_mask, DEV_FAMILY_ENUM base_family,
                        DEV_FAMILY_ENUM internal_family, const DEV_PART_MANAGER* part_manager);

// The PMSF path of a partition set's file line "<description> ; <path>": the text from two characters past
// the line's last ';' to its end, when that text is longer than ".pmsf" and ends in it (with case); "" for
// any other line.
std::string asm_pmsf_path_of_file_line(std::string_view line);
// Whether the path names a partially masked SOF: longer than ".pmsf" and ending in it (with case).
bool asm_is_pmsf_path(std::string_view path);

// Whether an LVDS output of an I/O tile takes its data from the I/O register of a pin used as GPIO.
bool is_lvds_ioreg_gpio_selected(const DBCM_CHIP* dbcm_chip);

// The programming-file flags (bit 0 setting 1304, bit 1 partial-reconfiguration RBF files) and the user
// names of the legacy programming-file settings that are on; false: the run writes no further files.
bool collect_programming_file_options(const CDB_CHIP_DB_ENTRY* chip, CMP_FACADE* cmp, uint32_t& flags,
                                      std::vector<std::string>& legacy_settings);

// Whether the part may get a real SOF (debug lines, and the benchmark error and advance-information warning
// when it may not).
bool check_asm_support(CMP_FACADE* cmp, const DEV_PART_MANAGER* part_manager, DEV_PART_ENUM part,
                       uint32_t support_mask);
