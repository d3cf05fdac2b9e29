// The assembly proper and the objects of one run: the assembler's project for the scripting layer,
// and the hard-processor hand-off data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asm_isld_sys.h"
#include "cmp_asm2.h"
#include "devstore_dev.h"
#include "sdm/asm_option2.h"

class CMP_FACADE;
class CDB_CHIP_DB_ENTRY;
class HDB_NAMESPACE;
class DBCM_DB_MANAGER;
class DBCM_CHIP;
class ASM_OPTIONS;

// The hard processor's hand-off data, active only on devices with HPS processor cores.
class ASM_HPS_HANDOFF_DATA {
  public:
    virtual ~ASM_HPS_HANDOFF_DATA();
    ASM_HPS_HANDOFF_DATA(const ASM_HPS_HANDOFF_DATA&) = delete;
    ASM_HPS_HANDOFF_DATA& operator=(const ASM_HPS_HANDOFF_DATA&) = delete;

    void process();
    bool is_active() const { return m_active; }

  protected:
    ASM_HPS_HANDOFF_DATA(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip, uint32_t support_mask,
                         const DEV_PART_MANAGER* part_manager, const char* generation);

  private:
    ASM_RUN_INPUTS m_inputs;
    uint32_t m_support_mask;
    const char* m_generation;
    bool m_dump = false;
    int m_num_cores = 0;
    bool m_active = false;
    std::string m_handoff;  // the hand-off message
};

class VT_ASM_HPS_HANDOFF_DATA : public ASM_HPS_HANDOFF_DATA {
  public:
    VT_ASM_HPS_HANDOFF_DATA(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip, uint32_t support_mask,
                            const DEV_PART_MANAGER* part_manager)
        : ASM_HPS_HANDOFF_DATA(cmp, chip, support_mask, part_manager, "VT") {}
};

class BK_ASM_HPS_HANDOFF_DATA : public ASM_HPS_HANDOFF_DATA {
  public:
    BK_ASM_HPS_HANDOFF_DATA(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip, uint32_t support_mask,
                            const DEV_PART_MANAGER* part_manager)
        : ASM_HPS_HANDOFF_DATA(cmp, chip, support_mask, part_manager, "BK") {}
};

// The assembler's view of the design and device for the scripting layer.
class ASM_MY_PROJECT : public ASM2_IPROJECT {
  public:
    ASM_MY_PROJECT(CMP_FACADE* cmp, const DEV_DEVICE* device, CDB_CHIP_DB_ENTRY* chip);
    ~ASM_MY_PROJECT() override;

    const char* get_part_name() const override { return m_part_name.c_str(); }
    const char* get_sof_path() const override { return m_sof_path.c_str(); }
    uint32_t get_jtag_user_code() const override { return m_jtag_user_code; }
    const std::string& get_design_hash() const override { return m_design_hash; }
    const std::string* get_packed_debug_files() const override {
        return m_has_packed_debug_files ? &m_packed_debug_files : nullptr;
    }

    // The debug-data provider the scripting layer and the debug-file packing write into.
    class MY_SLD : public ASM_ISLD {
      public:
        explicit MY_SLD(ASM_MY_PROJECT* project) : m_project(project) {}
        void set_debug_data(uint32_t length, const char* bytes) override;
        void set_packed_debug_files(uint32_t length, const char* bytes) override;
        uint32_t get_jtag_user_code() override { return m_project->m_jtag_user_code; }
        void set_pfl_present(uint8_t present) override { m_project->m_pfl = present; }
        void set_quad_pfl_present(uint8_t present) override { m_project->m_quad_pfl = present; }
        void set_sfl_present(uint8_t present) override { m_project->m_sfl = present; }
        void set_sfl_version(int version) override;
        void set_crc_data(uint32_t length, const char* bytes) override;

      private:
        ASM_MY_PROJECT* m_project;
    };
    MY_SLD* get_sld() { return &m_sld; }
    // The partial-reconfiguration partitions, one per reconfigurable partition of the design (their
    // partially masked SOFs written), or the shared empty set.
    const ASM2_IPARTITIONS& get_pr_partitions() const {
        return m_pr_partitions != nullptr ? *m_pr_partitions : cmp_asm2_get_empty_partitions();
    }

  private:
    std::string m_part_name;
    std::string m_sof_path;
    CMP_FACADE* m_cmp;
    uint32_t m_jtag_user_code = 0xFFFFFFFFu;
    std::string m_design_hash;
    std::string m_packed_debug_files;
    bool m_has_packed_debug_files = false;
    std::string m_debug_data;
    std::string m_crc_data;
    uint8_t m_pfl = 0;
    uint8_t m_quad_pfl = 0;
    uint8_t m_sfl = 0;
    uint8_t m_sfl_version = 0;
    MY_SLD m_sld{this};
    std::unique_ptr<ASM2_IPARTITIONS> m_pr_partitions;
};

// The assembly proper: the SOF, the receipt, partial-reconfiguration partition and writer lines, the raw
// binary files of partially masked SOFs and the report tables. Returns the SOF index, or -1 when the part may
// have no SOF.
int asm_bcm_device(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip, ASM_OPTIONS* options,
                   ASM_OPTION2* sdm_option_data, uint32_t support_mask, DEV_FAMILY_ENUM base_family,
                   DEV_FAMILY_ENUM user_family, const DEV_PART_MANAGER* part_manager);

// The PMSF path of a partition set's file line "<description> ; <path>": the text from two characters past
// the line's last ';' to its end, when that text is longer than ".pmsf" and ends in it (with case); "" for
// any other line.
std::string asm_pmsf_path_of_file_line(std::string_view line);

// Whether an LVDS output of an I/O tile takes its data from the I/O register of a pin used as GPIO.
bool is_lvds_ioreg_gpio_selected(const DBCM_CHIP* dbcm_chip);

// The programming-file flags (bit 0 setting 1304, bit 1 partial-reconfiguration RBF files) and the user
// names of the legacy programming-file settings that are on; false: the run writes no further files.
bool collect_programming_file_options(const CDB_CHIP_DB_ENTRY* chip, CMP_FACADE* cmp, uint32_t& flags,
                                      std::vector<std::string>& legacy_settings);
