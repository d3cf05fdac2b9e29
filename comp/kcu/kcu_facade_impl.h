// The one implementation of the compile facade: project, revision and settings section; device,
// part and family selection; compile stages, progress and the run's reports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cmp_kcu_facade.h"
#include "store_cdb_mgr.h"

// Only a pointer to this type is held and returned below, so the declaration is enough and users
// of the facade need not include its full header.
class FLOW_STATUS_DB;

// Simple state is answered inline from the members, while device selection, database release,
// stages and reports are defined out of line. The object is handed around as a CMP_FACADE and
// deleted through that base, so the destructor has to stay an override of a virtual one.
class KCU_FACADE_IMPL : public CMP_FACADE {
  public:
    KCU_FACADE_IMPL(const char* project, const char* database_path, const char* revision,
                    const char* short_app_name);
    ~KCU_FACADE_IMPL() override;

    bool set_project_info(const char* name, const char* project, const char* database_directory,
                          const char* revision, const char* version, const char* mode) override;
    // This getter and the three below return references to the members themselves. They end with
    // the facade, so a caller that outlives it must take a copy.
    const std::string& get_name() const override { return m_name; }
    const std::string& get_revision_name() const override { return m_revision_name; }
    const std::string& get_version_name() const override { return m_version_name; }
    const std::string& get_database_directory() const override { return m_database_directory; }
    // The number is stored and handed back by get_client_data unchanged. If a caller packs a
    // pointer into it, ownership stays with that caller.
    void set_client_data(uint64_t data) override { m_client_data = data; }
    // Returned by value, unlike the names above, so the result stays usable after the facade is
    // deleted.
    std::string get_design_base_name() const override { return m_design_base_name; }
    FIO_PATH get_project_path() const override { return m_project_path; }

    bool set_first_device(CDB_CHIP_DB_ENTRY* chip_entry, bool verbose, const char* test_key,
                          bool* device_not_recognized, bool* family_not_recognized, std::string* device_text,
                          std::string* family_text) override;
    void set_family(DEV_FAMILY_ENUM family) override;
    void set_device_from_chip_entry(const CDB_CHIP_DB_ENTRY* chip_entry) override;
    DEV_FAMILY_ENUM get_base_family_enum() const override { return m_base_family_enum; }
    DEV_FAMILY_ENUM get_internal_family() const override;
    DEV_PART_ENUM get_part_enum() const override { return m_part_enum; }
    void set_part(DEV_PART_ENUM part) override;
    void set_hdb_section(HDB_NAMESPACE* section, int value) override;

    HDB_NAMESPACE* get_hdb_section() override { return m_hdb_section; }
    // The const overload gives out the same writable pointer as the other one. A const facade
    // therefore protects the pointer but not the contents of the section.
    HDB_NAMESPACE* get_hdb_section() const override { return m_hdb_section; }
    bool uninit_hdb_section() override;
    bool clean_up_and_release_databases(bool flag) override;

    ACF_VARIABLE_TYPE_ENUM get_programming_mode_variable() const override;
    ACF_VARIABLE_TYPE_ENUM get_device_io_standard_variable() const override;
    ACF_VARIABLE_TYPE_ENUM get_user_jtag_code_variable() const override;
    ACF_VARIABLE_TYPE_ENUM get_eprom_jtag_code_variable() const override;
    ACF_VARIABLE_TYPE_ENUM get_tech_mapper_variable() const override;
    ACF_VARIABLE_TYPE_ENUM get_optimization_technique_variable() const override;
    uint16_t get_tech_mapper_value(const HDB_INSTANCE_NAME* iname) const override;
    uint16_t get_optimization_technique_value(const HDB_INSTANCE_NAME* iname) const override;
    ACF_VARIABLE_TYPE_ENUM get_jtag_bst_support_variable() const override;

    void begin_compile_stage(const std::string& stage) override;
    void end_compile_stage(const std::string& stage, bool success) override;
    RDB_REPORT* get_current_rdb_report() override;
    RDB_REPORT* get_current_rdb_flow_report() override;
    bool write_all_reports(std::string name, bool free_after) override;
    // The body is empty, so a call changes no state.
    void reserved_operation() override {}
    void set_progress(int percent) override;

    void set_aux_flag_1(bool on) override { m_aux_flag_1 = on; }
    bool get_aux_flag_1() const override { return m_aux_flag_1; }
    void set_prefit_flow(bool on) override { m_prefit_flow = on; }
    bool is_prefit_flow() const override { return m_prefit_flow; }
    void set_progress_range(int low, int high) override;
    // Only records the text. No check is made here that a partition of that name exists.
    void set_kis_current_partition(const std::string& name) override { m_current_partition = name; }
    std::string get_kis_current_partition() const override { return m_current_partition; }
    // There is no separate pointer for the action point: this name and set_hdb_section set the
    // same section, here with 0 as the section value. get_action_pt_instance in turn returns
    // whatever get_hdb_section holds.
    void set_action_pt_instance(HDB_NAMESPACE* section) override { set_hdb_section(section, 0); }
    HDB_NAMESPACE* get_action_pt_instance() override { return get_hdb_section(); }
    uint64_t get_client_data() const override { return m_client_data; }
    bool get_aux_flag_2() const override { return m_aux_flag_2; }
    void set_aux_flag_2(bool on) override { m_aux_flag_2 = on; }
    std::string get_current_stage_name() const override { return m_current_stage; }

    // The unique_ptr member keeps ownership, so callers must not delete the result. It is null
    // while no view is held, and it goes stale when the view is replaced.
    CDB_CHIP_DB_ENTRY_INTERNAL_FAMILY_VIEW* get_internal_family_view() const {
        return m_internal_family_view.get();
    }
    CDB_CHIP_DB_ENTRY_EXTERNAL_FAMILY_VIEW* get_external_family_view() const {
        return m_external_family_view.get();
    }

    // Read by tests: the flow-status database (null when the module has none), the progress state.
    FLOW_STATUS_DB* get_flow_status_db() const { return m_flow_status_db; }
    int get_last_percent() const { return m_last_percent; }
    int get_progress_low() const { return m_progress_low; }
    int get_progress_high() const { return m_progress_high; }
    int get_section_value() const { return m_section_value; }

  private:
    bool part_is_installed_and_supported(DEV_PART_ENUM part) const;
    void apply_part(DEV_PART_ENUM part, CDB_CHIP_DB_ENTRY* chip_entry, const char* test_key);
    void set_all_families(DEV_FAMILY_ENUM family, DEV_FAMILY_ENUM base, CDB_CHIP_DB_ENTRY* chip_entry);
    // Returns a reference, so whatever it picks has to outlive the call: a member or a static,
    // never a local string.
    const std::string& revision_for_reports() const;

    std::string m_name = "UNKNOWN";
    std::string m_revision_name;
    std::string m_version_name = "V1";
    std::string m_database_directory;
    std::string m_design_base_name;
    FIO_PATH m_project_path;
    uint64_t m_client_data = 0;
    // A bare pointer: destroying the members does not release the section, so any release has to
    // be an explicit step.
    HDB_NAMESPACE* m_hdb_section = nullptr;
    int m_section_value = 21;
    DEV_FAMILY_ENUM m_base_family_enum = DEV_FAMILY_GENERIC;
    DEV_PART_ENUM m_part_enum = DEV_PART_GENERIC;
    // The outer pair and the working pair below start with the same bounds, 5 to 100. Only the
    // working pair is visible through get_progress_low and get_progress_high.
    int m_outer_progress_low = 5;
    int m_outer_progress_high = 100;
    int m_progress_low = 5;
    int m_progress_high = 100;
    // The initial 0 lies below the default lower bound of 5, so it cannot be mistaken for a
    // percentage inside the default range.
    int m_last_percent = 0;
    std::string m_progress_bar_name;
    bool m_aux_flag_2 = false;
    bool m_prefit_flow = false;
    bool m_aux_flag_1 = false;
    // Holds the address and not a copy, so the text it points to must live as long as the facade.
    const char* m_short_app_name;
    // Members are destroyed in reverse order of declaration, so the external view goes before this
    // one. Keep that in mind before swapping the two.
    std::unique_ptr<CDB_CHIP_DB_ENTRY_INTERNAL_FAMILY_VIEW> m_internal_family_view;
    std::unique_ptr<CDB_CHIP_DB_ENTRY_EXTERNAL_FAMILY_VIEW> m_external_family_view;
    FLOW_STATUS_DB* m_flow_status_db = nullptr;
    std::string m_run_name = "run1";
    std::string m_current_partition;
    std::string m_current_stage;
};

// Status lines for the GUI (written only in an IPC mode).
void kcu_write_progress_line(int percent, const std::string& progress_bar_name);
void kcu_write_refresh_line();
// A text as a JSON string body: '"', '\' and control characters escaped, other bytes as they are.
std::string kcu_json_escape(const std::string& text);
