// Builders of test projects, designs, partitions, models and assignments, and the design test
// fixture with its device creator. For tests only: most failures are internal errors.
#pragma once

#include <istream>
#include <map>
#include <string>
#include <vector>

#include "devstore_dev.h"
#include "khd_snapshot_sys.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "store_kdb.h"

class ACF_MANAGER;
class CDB_ATOM_KDB_MODEL;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_CHIP_KDB_MODEL;
class HDB_MODEL;
class KHD_DESIGN;
class KHD_PARTITION;
class KHD_ROOT;

class KHD_TEST {
  public:
    struct REVISION_INFO {
        std::string name;
        std::string text;  // the whole settings file
    };
    struct FAMILY_INFO {
        int family;
        std::string code_name;
        int part;
    };
    // 0 asks for the top-level entity, anything else for none.
    enum NEEDS_ENTITY : int { NEEDS_ENTITY_YES = 0, NEEDS_ENTITY_NO = 1 };

    // The device families tests choose from, in order of preference.
    static const std::vector<FAMILY_INFO> families;

    // ---- files and projects ----
    // False when the path exists or cannot be written.
    static bool create_file(const std::string& path, const std::string& text);
    // Every line followed by a line feed; "" when the file cannot be read.
    static std::string read_file(const std::string& path);
    // Removes a directory below the current one; the name may not climb out of it.
    static void delete_directory(const std::string& name);
    static bool create_kpf(const std::string& project, const std::vector<REVISION_INFO>& revisions);
    static bool create_ksf(const std::string& revision, const std::string& text);
    static bool create_project_and_revision_files(const std::string& project,
                                                  const std::vector<REVISION_INFO>& revisions);
    static bool remove_project_and_revision_files(const std::string& project,
                                                  const std::vector<REVISION_INFO>& revisions);
    static std::string get_full_project_path(const std::string& project);
    static void open_project(const std::string& name);
    static void close_project();
    // Opens (or finds open) the project and debug-initialises the root.
    static bool open_project_and_revision(const std::string& project, const std::string& revision);
    static bool close_project_and_revision();
    // The stream's characters, whitespace skipped, against the expected text without whitespace.
    static bool verify_stream(std::istream& stream, std::string expected);
    // Every character of the stream's buffer against the expected text.
    static bool verify_streambuf(std::istream& stream, const std::string& expected);

    // ---- device families (environment BUILD_INCLUDES_<code name>=0 excludes one) ----
    static bool build_includes_family(DEV_FAMILY_ENUM family);
    static DEV_FAMILY_ENUM find_included_family();
    static int find_included_device();

    // ---- designs, partitions and models ----
    // A design of the caller's, not registered with the root.
    static KHD_DESIGN* create_design(HDB_MODEL* flat_model);
    static KHD_DESIGN* create_design(HDB_MODEL* flat_model, HDB_MODEL* root_model);
    static void set_flat_block_model(KHD_DESIGN& design, HDB_MODEL* model);
    static KHD_PARTITION* set_root_partition_model(KHD_DESIGN& design, HDB_MODEL* model);
    static KHD_PARTITION* create_top_partition(KHD_DESIGN& design, const KDB_VLNV& vlnv);
    // A partition at the name with its settings, netlist and black box in the parent's netlist.
    static KHD_PARTITION* create_partition(KHD_DESIGN& design, HDB_INSTANCE_NAME* name, const KDB_VLNV& vlnv,
                                           KHD_PARTITION& parent);
    // Flat block and root partition with their models at the snapshot; returns the root partition.
    static KHD_PARTITION* create_design_models(KHD_DESIGN& design, const KDB_VLNV& vlnv,
                                               KHD_SNAPSHOT snapshot);
    static HDB_MODEL* create_hdb_model(const KDB_VLNV& vlnv);
    static HDB_MODEL* create_hdb_model(const KDB_PATH& path);
    static HDB_MODEL* create_names_model(const KDB_PATH& path);
    static CDB_ATOM_KDB_MODEL* create_netlist_model(const KDB_PATH& path);
    static CDB_ATOM_KDB_MODEL* create_cdb_atom_model(const KHD_PARTITION* partition, const KDB_VLNV& vlnv);
    static CDB_CHIP_KDB_MODEL* create_chip_db_model(const KDB_VLNV& vlnv, DEV_FAMILY_ENUM family);
    static KDB_PATH create_path(const std::string& library, const std::string& name);
    static void add_new_atom(CDB_ATOM_NETLIST* netlist, CDB_ATOM_NODE* atom, HDB_INSTANCE_NAME* name);

    // ---- hierarchy namespaces, names, sections and assignments ----
    static HDB_NAMESPACE* create_namespace(const std::string& name);
    static HDB_INSTANCE_NAME* create_name(HDB_NAMESPACE* hdb, const std::string& name,
                                          const std::string& entity, const std::string& library,
                                          HDB_INSTANCE_NAME* parent);
    static HDB_SECTION* create_section(HDB_SOURCE_COMPONENT* component, ACF_SECTION_TYPE_ENUM type,
                                       const std::string& name);
    static HDB_CAP_ASSIGNMENT_MAKER* create_assignment_maker(
        HDB_NAMESPACE* hdb, HDB_CAP_ASSIGNMENT_MAKER::PROCESSING_FLAGS flags);
    static HDB_ASSIGNMENT* create_hdb_assignment(HDB_INSTANCE_NAME* name, const std::string* from,
                                                 const std::string* to, ACF_SECTION_TYPE_ENUM section_type,
                                                 ACF_VARIABLE_TYPE_ENUM type, const char* value,
                                                 HDB_SECTION* section);
    static HDB_ASSIGNMENT* create_hdb_assignment_in_section(ACF_VARIABLE_TYPE_ENUM type,
                                                            const std::string& value, HDB_SECTION* section,
                                                            const std::string& to, const std::string& from);
    static HDB_ASSIGNMENT* create_hdb_instance_assignment(ACF_VARIABLE_TYPE_ENUM type,
                                                          const std::string& value, HDB_SECTION* section,
                                                          const std::string& to, const std::string& from);
    static HDB_OPTION* create_hdb_instance_assignment(ACF_VARIABLE_TYPE_ENUM type, const std::string& value,
                                                      ACF_SECTION_TYPE_ENUM section_type,
                                                      HDB_INSTANCE_NAME* target, HDB_INSTANCE_NAME* source);
    static HDB_OPTION* create_hdb_global_assignment(HDB_NAMESPACE* hdb, HDB_INSTANCE_NAME* name,
                                                    ACF_VARIABLE_TYPE_ENUM type, std::string value);
    static void create_partition_assignment(HDB_INSTANCE_NAME* name, const std::string& partition_name);

    // ---- settings-manager assignments ----
    static ACF_ASSIGNMENT* create_acf_assignment(
        ACF_VARIABLE_TYPE_ENUM type, const std::string& variable, const std::string& value,
        const std::string& entity, const std::string& to, const std::string& from,
        const std::map<ACF_ARGUMENT_TYPE_ENUM, std::string>& arguments);
    static ACF_ASSIGNMENT* create_acf_instance_assignment(
        ACF_VARIABLE_TYPE_ENUM type, const std::string& value, const std::string& entity,
        const std::string& to, const std::string& from,
        const std::map<ACF_ARGUMENT_TYPE_ENUM, std::string>& arguments);
    static ACF_ASSIGNMENT* create_acf_global_assignment_no_lock(ACF_VARIABLE_TYPE_ENUM type,
                                                                std::string value, NEEDS_ENTITY needs_entity);
};

// Prepares a project with a fresh design database holding mock models at a snapshot.
class KHD_DESIGN_TEST_HELPER {
  public:
    KHD_DESIGN_TEST_HELPER(const std::string& project_path, const std::string& project_name,
                           const std::string& revision_name);
    virtual ~KHD_DESIGN_TEST_HELPER();
    KHD_DESIGN_TEST_HELPER(const KHD_DESIGN_TEST_HELPER&) = delete;
    KHD_DESIGN_TEST_HELPER& operator=(const KHD_DESIGN_TEST_HELPER&) = delete;

    // Resets and debug-initialises the root, opens the project and commits the mock models at
    // "synthesized".
    virtual void set_up();
    // As set_up, keeping the design database on disk as it is.
    void open();
    // The revision's settings model and a root partition with the same settings and an empty netlist.
    virtual void commit_mock_databases(KHD_SNAPSHOT snapshot);
    virtual void tear_down();
    void concrete_tear_down();

    void delete_models(const KDB_PATH& path);
    void delete_snapshot(const KDB_VLNV& vlnv, const std::string& snapshot_name);
    static KDB_IP_XACT_MODEL* create_new_ip_xact_model(KDB_IP_XACT_DESCRIPTION* description);

    KHD_PARTITION& get_partition(const std::string& hpath);
    const KHD_PARTITION& get_partition(const std::string& hpath) const;
    KHD_PARTITION& get_top_partition();
    const KHD_PARTITION& get_top_partition() const;

  protected:
    KHD_ROOT* m_khd_root = nullptr;
    KDB_SERVICE* m_kdb_service = nullptr;
    KHD_DESIGN* m_design = nullptr;  // set by derived fixtures; not owned
    std::string m_project_path;
    std::string m_project_name;
    std::string m_revision_name;
    ACF_MANAGER* m_acf_manager = nullptr;
};

// Gives the process a current device for the object's lifetime.
class KHD_TEST_DEVICE_CREATOR {
  public:
    explicit KHD_TEST_DEVICE_CREATOR(int part);
    // The part of the first family the build includes.
    KHD_TEST_DEVICE_CREATOR();
    ~KHD_TEST_DEVICE_CREATOR();
    KHD_TEST_DEVICE_CREATOR(const KHD_TEST_DEVICE_CREATOR&) = delete;
    KHD_TEST_DEVICE_CREATOR& operator=(const KHD_TEST_DEVICE_CREATOR&) = delete;
};
