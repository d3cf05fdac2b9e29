// The assembler's project for the scripting layer: the part and device names, the configuration-bit
// chip, the partition sets, the route information, the JTAG user code, the debug data, the design hash
// and the POF ids, with the hashes the scripting layer hands back for the SDM option data.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "asm_isld_sys.h"
#include "cmp_asm2.h"
#include "devstore_dev.h"

class CMP_FACADE;
class CDB_CHIP_DB_ENTRY;
class ASM_OPTION2;
class ASM_SLD_PROCESSOR;

class ASM_MY_PROJECT : public ASM2_IPROJECT {
  public:
    ASM_MY_PROJECT(CMP_FACADE* cmp, const DEV_DEVICE* dev_device, const DEV_PART_MANAGER* part_manager,
                   CDB_CHIP_DB_ENTRY* chip, int initial_index, ASM_OPTION2* option_builder);
    ~ASM_MY_PROJECT() override;
    ASM_MY_PROJECT(const ASM_MY_PROJECT&) = delete;
    ASM_MY_PROJECT& operator=(const ASM_MY_PROJECT&) = delete;

    const char* get_part_name() const override { return m_part_name.c_str(); }
    DBCM_CHIP* get_dbcm_chip() const override { return m_dbcm_chip; }
    DBCM_DEVICE* get_dbcm_device() const override { return m_dbcm_device; }
    const ASM2_IPARTITIONS* get_pr_partitions() const override;
    const ASM2_IPARTITIONS* get_ed_partitions() const override;
    void device_specific_tcl() override;
    KGL::FOREST<int, int>* get_crf_re_network() const override { return m_crf_re_network; }
    ASM2_IROUTE_INFO* get_route_info() const override { return m_route_info.get(); }
    int get_route_info_first() const override { return m_route_info->get_routing_element_count(); }
    int get_route_info_second() const override { return m_route_info->get_placement_site_count(); }
    const char* get_sof_path() const override { return m_sof_path.c_str(); }
    uint32_t get_jtag_user_code() const override { return m_jtag_user_code; }
    bool get_setting_1319() const override { return m_setting_1319; }
    void set_cvp_hash(const char* hash) override;
    void set_io_hash(const char* hash) override;
    std::unique_ptr<ASM2_SDM_OPTION_LIST> get_sdm_option_list() const override;
    void set_hpio_hash(const char* hash) override;
    const ASM2_SLD_DATA* get_sld_data() const override { return &m_sld_data; }
    int32_t get_pof_id() const override { return m_pof_id; }
    void set_pof_id(int32_t pof_id) override { m_pof_id = pof_id; }
    const std::string& get_design_hash() const override { return m_design_hash; }
    int32_t get_initial_index() const override { return m_initial_index; }
    uint32_t get_pr_pof_id() const override { return m_pr_pof_id; }
    bool has_mailbox_abort_feature() const override;
    bool get_setting_1432() const override { return m_setting_1432; }

    // The project-wide PR POF id, set while the PR partition set is made.
    void set_pr_pof_id(uint32_t pr_pof_id) { m_pr_pof_id = pr_pof_id; }
    ASM_OPTION2* get_option_builder() const { return m_option_builder; }
    // The files the PR partition set wrote, full paths in the order written.
    const std::vector<std::string>& get_pr_file_list() const { return m_pr_file_list; }
    const std::string& get_device_name() const { return m_device_name; }

    // The debug-data provider the debug tag context writes into while the project is made.
    class MY_SLD : public ASM_ISLD {
      public:
        explicit MY_SLD(ASM_MY_PROJECT* project) : m_project(project) {}
        void set_debug_data(uint32_t length, const char* bytes) override;
        uint32_t get_jtag_user_code() override { return m_project->m_jtag_user_code; }
        void set_pfl_present(uint8_t present) override { m_project->m_sld_data.pfl = present; }
        void set_quad_pfl_present(uint8_t present) override { m_project->m_sld_data.quad_pfl = present; }
        void set_sfl_present(uint8_t present) override { m_project->m_sld_data.sfl = present; }
        void set_sfl_version(int version) override;
        void set_crc_data(uint32_t length, const char* bytes) override;

      private:
        ASM_MY_PROJECT* m_project;
    };

  private:
    // The partition set of the region set of the kind (0 PR, 1 error detection).
    std::unique_ptr<ASM2_IPARTITIONS> create_partition_set(const DBCM_REGIONS& regions, int kind,
                                                           ASM_SLD_PROCESSOR* sld_processor);
    void set_design_hash(DEV_FAMILY_ENUM family);

    std::string m_part_name;
    std::string m_device_name;
    std::string m_sof_path;
    CMP_FACADE* m_cmp;
    DBCM_CHIP* m_dbcm_chip = nullptr;
    DBCM_DEVICE* m_dbcm_device = nullptr;
    KGL::FOREST<int, int>* m_crf_re_network = nullptr;
    std::unique_ptr<ASM2_IROUTE_INFO> m_route_info;
    std::unique_ptr<ASM2_IPARTITIONS> m_pr_partitions;
    std::vector<std::string> m_pr_file_list;
    std::unique_ptr<ASM2_IPARTITIONS> m_ed_partitions;
    uint32_t m_jtag_user_code = 0xFFFFFFFFu;
    bool m_setting_1319 = false;
    ASM_OPTION2* m_option_builder;
    std::string m_crc_data;
    std::string m_debug_data;
    ASM2_SLD_DATA m_sld_data;
    int32_t m_pof_id = 0;
    std::string m_design_hash;
    int32_t m_initial_index;
    uint32_t m_pr_pof_id = 0xFFFFFFFFu;
    bool m_setting_1432 = false;
};

// What a partition set is made for, for one cmp_asm2_create_ipartitions call.
struct ASM2_PROJECT_REVISION_INFO : public ASM2_IPROJECT_REVISION_INFO {
    ASM2_PROJECT_REVISION_INFO(std::string output_directory, std::string file_name,
                               std::vector<PR_REGION_RECORD> region_records)
        : m_output_directory(std::move(output_directory)),
          m_file_name(std::move(file_name)),
          m_region_records(std::move(region_records)) {}
    ~ASM2_PROJECT_REVISION_INFO() override;
    const char* get_output_directory() const override { return m_output_directory.c_str(); }
    const char* get_file_name() const override { return m_file_name.c_str(); }
    const PR_REGION_RECORD& get_region(size_t index) const override;
    std::vector<std::string>& get_file_list() override { return *m_file_list; }

    std::string m_output_directory;
    std::string m_file_name;
    std::vector<PR_REGION_RECORD> m_region_records;
    std::unique_ptr<std::vector<std::string>> m_file_list = std::make_unique<std::vector<std::string>>();
};
