// The abstract compile facade and the process-wide holder of the current one.
//
// Stand-in model: CMP_FACADE declares the facade's operations in slot order (all pure but the
// destructor); constructing one makes it the holder's current facade, destroying one empties the
// holder whichever facade it held. The non-virtual forwarders below the slots keep older names
// working without touching the slot order; the skip-pin-out-file flag is the one datum of the base
// (false until set).
#pragma once

#include <cstdint>
#include <string>

#include "core_fio.h"
#include "devstore_dev.h"
#include "store_acf.h"

class CDB_CHIP_DB_ENTRY;
class HDB_NAMESPACE;
class HDB_INSTANCE_NAME;
class RDB_REPORT;

// Callers work against this interface and reach the implementation through virtual calls. The
// declaration order of the virtual functions is part of the contract: adding, removing or moving
// one shifts the slots after it for code built against the old order.
class CMP_FACADE {
  public:
    CMP_FACADE();
    // The holder knows a facade by its address, so an object cannot be copied or assigned.
    CMP_FACADE(const CMP_FACADE&) = delete;
    CMP_FACADE& operator=(const CMP_FACADE&) = delete;

    // The destructor is the first virtual function and so heads the slot order. It is virtual so
    // that deleting through a base pointer also runs the implementation's cleanup.
    virtual ~CMP_FACADE();
    virtual bool set_project_info(const char* name, const char* project, const char* database_directory,
                                  const char* revision, const char* version, const char* mode) = 0;
    // These four getters return references, so an implementation must keep the strings as lasting
    // objects; get_design_base_name returns by value and may build its text on the fly.
    virtual const std::string& get_name() const = 0;
    virtual const std::string& get_revision_name() const = 0;
    virtual const std::string& get_version_name() const = 0;
    virtual const std::string& get_database_directory() const = 0;
    virtual void set_client_data(uint64_t data) = 0;
    virtual std::string get_design_base_name() const = 0;
    virtual FIO_PATH get_project_path() const = 0;

    virtual bool set_first_device(CDB_CHIP_DB_ENTRY* chip_entry, bool verbose, const char* test_key,
                                  bool* device_not_recognized, bool* family_not_recognized,
                                  std::string* device_text, std::string* family_text) = 0;
    virtual void set_family(DEV_FAMILY_ENUM family) = 0;
    virtual void set_device_from_chip_entry(const CDB_CHIP_DB_ENTRY* chip_entry) = 0;
    virtual DEV_FAMILY_ENUM get_base_family_enum() const = 0;
    virtual DEV_FAMILY_ENUM get_internal_family() const = 0;
    virtual DEV_PART_ENUM get_part_enum() const = 0;
    virtual void set_part(DEV_PART_ENUM part) = 0;
    virtual void set_hdb_section(HDB_NAMESPACE* section, int value) = 0;

    virtual HDB_NAMESPACE* get_hdb_section() = 0;
    // The const and non-const overloads take separate slots and both must be implemented. Both
    // give a mutable section, so a const facade does not protect the section's contents.
    virtual HDB_NAMESPACE* get_hdb_section() const = 0;
    virtual bool uninit_hdb_section() = 0;
    virtual bool clean_up_and_release_databases(bool flag) = 0;

    virtual ACF_VARIABLE_TYPE_ENUM get_programming_mode_variable() const = 0;
    virtual ACF_VARIABLE_TYPE_ENUM get_device_io_standard_variable() const = 0;
    virtual ACF_VARIABLE_TYPE_ENUM get_user_jtag_code_variable() const = 0;
    virtual ACF_VARIABLE_TYPE_ENUM get_eprom_jtag_code_variable() const = 0;
    virtual ACF_VARIABLE_TYPE_ENUM get_tech_mapper_variable() const = 0;
    virtual ACF_VARIABLE_TYPE_ENUM get_optimization_technique_variable() const = 0;
    virtual uint16_t get_tech_mapper_value(const HDB_INSTANCE_NAME* iname) const = 0;
    virtual uint16_t get_optimization_technique_value(const HDB_INSTANCE_NAME* iname) const = 0;
    virtual ACF_VARIABLE_TYPE_ENUM get_jtag_bst_support_variable() const = 0;

    virtual void begin_compile_stage(const std::string& stage) = 0;
    virtual void end_compile_stage(const std::string& stage, bool success) = 0;
    virtual RDB_REPORT* get_current_rdb_report() = 0;
    virtual RDB_REPORT* get_current_rdb_flow_report() = 0;
    // The name is taken by value, unlike the other string parameters here; an override must repeat
    // that exactly to match the slot.
    virtual bool write_all_reports(std::string name, bool free_after) = 0;
    // Although it takes and returns nothing, this operation holds a slot: every concrete facade
    // must define it, and removing it would shift all that follow.
    virtual void reserved_operation() = 0;
    virtual void set_progress(int percent) = 0;

    virtual void set_aux_flag_1(bool on) = 0;
    virtual bool get_aux_flag_1() const = 0;
    virtual void set_prefit_flow(bool on) = 0;
    virtual bool is_prefit_flow() const = 0;
    virtual void set_progress_range(int low, int high) = 0;
    virtual void set_kis_current_partition(const std::string& name) = 0;
    virtual std::string get_kis_current_partition() const = 0;
    virtual void set_action_pt_instance(HDB_NAMESPACE* section) = 0;
    virtual HDB_NAMESPACE* get_action_pt_instance() = 0;
    // Reads what set_client_data stores, though the two stand far apart in the slot order.
    virtual uint64_t get_client_data() const = 0;
    // The getter precedes the setter here, the reverse of the first flag's pair, so the two pairs
    // cannot be treated alike when matching slots.
    virtual bool get_aux_flag_2() const = 0;
    virtual void set_aux_flag_2(bool on) = 0;
    virtual std::string get_current_stage_name() const = 0;

    // Former names.
    DEV_PART_ENUM get_part() const { return get_part_enum(); }
    // Forwarders like this are not virtual and take no slot, yet the call inside still dispatches
    // to the implementation. To change the behaviour, override the slot and not the forwarder.
    DEV_FAMILY_ENUM get_base_family() const { return get_base_family_enum(); }
    RDB_REPORT* get_flow_report() { return get_current_rdb_flow_report(); }
    void set_do_prefit_flow(bool on) { set_prefit_flow(on); }
    bool get_do_prefit_flow() const { return is_prefit_flow(); }

    // This flag lives in the base and is read without a virtual call, so an implementation has
    // nothing to provide for it.
    bool get_skip_pin_out_file() const { return m_skip_pin_out_file; }
    void set_skip_pin_out_file(bool on) { m_skip_pin_out_file = on; }

  private:
    bool m_skip_pin_out_file = false;
};

// The holder of the current facade (not owned).
class KCU_FACADE_UTIL {
  public:
    static KCU_FACADE_UTIL* get_instance();
    // Replaces the pointer without deleting the previous facade, whose lifetime stays with its
    // owner; passing null empties the holder.
    void set_facade(CMP_FACADE* facade) { m_facade = facade; }
    // Gives null before a facade has been constructed and after one has been destroyed, so callers
    // must be ready for that.
    CMP_FACADE* get_facade() const { return m_facade; }

  private:
    // The private constructor leaves get_instance as the way for outside code to obtain the
    // holder.
    KCU_FACADE_UTIL() = default;
    CMP_FACADE* m_facade = nullptr;
};
