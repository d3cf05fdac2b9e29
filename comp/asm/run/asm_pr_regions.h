// The records of the partial-reconfiguration (PR) regions, filled before the PR partition set is made:
// the project's PR POF id, per region its POF id entries or its partition's PR option data, its skip
// flag and the base revision's MSF and SOF files that a preserved region is verified against. Region 0
// is the static region; the others belong to the PR partitions named by the block at the end of their
// mask names. The record itself (PR_REGION_RECORD) is the scripting layer's (cmp_asm2.h), which reads
// the records through the revision info.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asm_isld_sys.h"
#include "cmp_asm2.h"

class ASM_MY_PROJECT;
class ASM_SLD_PROCESSOR;
class DBCM_REGIONS;

// The debug-data target of one region: what it is given becomes the record's debug data.
class PR_REGION_DEBUG_SINK : public ASM_ISLD_DEBUG {
  public:
    explicit PR_REGION_DEBUG_SINK(PR_REGION_RECORD* record) : m_record(record) {}
    void set_debug_data(uint32_t length, const char* bytes) override;

  private:
    PR_REGION_RECORD* m_record;
};

// The project's PR POF id and, per region from 1, the POF id entry or the partition's PR option data.
void set_pr_pof_ids(ASM_MY_PROJECT& project, const DBCM_REGIONS& regions,
                    std::vector<PR_REGION_RECORD>& records, ASM_SLD_PROCESSOR& sld_processor);
// The skip flags, then (unless region 0 is fresh) the base files of the static part and of each region.
void fill_region_records(const DBCM_REGIONS& regions, std::vector<PR_REGION_RECORD>& records);
// The base files of one region; a fresh region without its own base MSF takes one named after its
// parent's.
void set_region_base_files(const std::string& mask_name, PR_REGION_RECORD& record, bool preserved);

// The block at the end of the mask name ("x.y.<block>").
std::string get_pr_block_name(const std::string& mask_name);
// The block's entry of the base-MSF list; "" when it has none (an error posted when asked to).
std::string get_pr_base_msf(const std::string& block_name, bool report_missing);
// The block's base SOF (or the global one); "" with an error posted when there is none.
std::string get_pr_base_sof(const std::string& block_name);
// The base MSF of the nearest reconfigurable partition above the block (or of the top partition);
// "" when that partition's netlist is being compiled again.
std::string get_parent_pr_base_msf(const std::string& block_name);
// "pmsf" when PMSF files are asked for, else "msf".
std::string get_pr_file_extension();
// The top partition's PR POF id; 0xFFFFFFFF when it has none or its text is not eight hex digits after
// an optional "0x" (an error naming the partition is posted).
uint32_t read_pr_pof_id();
bool is_output_suppressed(const std::string& block_name);
bool is_reserved_core_block(const std::string& block_name);
// Whether the user asked to skip the block's verification (the warning is posted when so).
bool skip_base_check(const std::string& block_name);
// Whether the design uses hierarchical PR.
bool has_hpr_option();
