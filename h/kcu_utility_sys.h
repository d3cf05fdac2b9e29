// compileutil's utility functions: project, revision and database paths; family, device and design
// checks; settings assignments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cmp_kcu_facade.h"
#include "core_fio.h"
#include "core_ktl.h"
#include "store_acf.h"

class CDB_CHIP_DB_ENTRY;
class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;
class KCU_FRAMEWORK;
class MSG_POST;

// ---- project, revision and database paths ----
std::string kcu_get_design_name(const char* path);
std::string kcu_get_project_db_path(const char* project_path);
// A new facade (the caller owns it), made current.
CMP_FACADE* kcu_create_facade(const char* project, const char* database_directory, const char* revision);
CDB_CHIP_DB_ENTRY* kcu_get_chip_entry(CMP_FACADE* facade);
// The facade's registered chip entry; a facade without settings section, database entries or chip
// entry is an internal error naming the caller's unit.
CDB_CHIP_DB_ENTRY& kcu_require_chip_entry(CMP_FACADE* facade, const char* unit);
FIO_PATH kcu_get_project_path(const KCU_FRAMEWORK& framework);
// The open project's name in its folder (the name alone without a folder): a framework's project that
// does not depend on where the shell stands.
std::string kcu_get_open_project_in_folder(const ACF_MANAGER& acf_mgr);
std::optional<std::string> kcu_resolve_revision_name(const std::string& project, KCU_FRAMEWORK& framework);
void kcu_set_up_report_file(const FIO_PATH& project, const std::string& revision,
                            const KCU_FRAMEWORK& framework);
// Creates the report directory when it is missing and the revision has its settings file in the
// project folder; whether the directory exists afterwards.
bool kcu_make_report_directory(const std::string& directory, const std::string& project_dir,
                               const std::string& revision);

// ---- family, device and design checks ----
bool kcu_check_family_support(const char* family);
// True when this call created the device.
bool kcu_require_ddb(CMP_FACADE* facade, bool use_timing_part);
bool kcu_check_blackbox_resolved(CMP_FACADE* facade);
bool kcu_conformal_formal_verification_is_on(const HDB_NAMESPACE* cap);
bool kcu_formality_formal_verification_is_on(const HDB_NAMESPACE* cap);
bool kcu_custom_formal_verification_is_on(const HDB_NAMESPACE* cap);
void kcu_trigger_substate_ie(const char* substate);

// ---- settings assignments ----
enum KCU_IMPLIED_SETTING_STATE : uint32_t {
    KCU_IMPLIED_SETTING_DEFAULT_STATE = 0,
    KCU_IMPLIED_SETTING_FORCED_STATE = 1,
    KCU_IMPLIED_SETTING_INVALID_STATE = 2,
};

// One implied assignment: section type (25: the facade's section itself), variable, value, status.
struct KCU_IMPLIED_SETTING {
    uint8_t section_type = 25;
    ACF_VARIABLE_TYPE_ENUM variable = ACF_VARIABLE_TYPE_INVALID;
    std::string value;
    KCU_IMPLIED_SETTING_STATE status = KCU_IMPLIED_SETTING_DEFAULT_STATE;
};

enum KCU_SETTING_RESULT : int {
    KCU_SETTING_UNCHANGED = 1,
    KCU_SETTING_USER_VALUE_KEPT = 2,
    KCU_SETTING_APPLIED = 3,
};

bool kcu_set_assignment(CMP_FACADE* facade, ACF_VARIABLE_TYPE_ENUM variable, const char* value);
bool kcu_set_assignment_in_section(CMP_FACADE* facade, ACF_SECTION_TYPE_ENUM section_type,
                                   ACF_VARIABLE_TYPE_ENUM variable, const char* value,
                                   std::string section_name);
bool kcu_check_new_assignment(CMP_FACADE* facade, ACF_SECTION_TYPE_ENUM section_type,
                              ACF_VARIABLE_TYPE_ENUM variable, const char* value);
bool kcu_split_acf_assignment(const char* text, ACF_VARIABLE_TYPE_ENUM* variable, std::string* value);
std::string kcu_sanitise_partition_name(const ACF_MANAGER& manager, std::string name);
// Not provided: any call is an internal error.
void kcu_create_child_partition_set(HDB_INSTANCE_NAME* root, KTL_HASH_SET_LITE<HDB_INSTANCE_NAME*>* set);
int apply_implied_setting(CMP_FACADE* facade, KCU_IMPLIED_SETTING setting);
// Posts the message with no report, deletes it; the result of posting.
bool kcu_post_and_delete(MSG_POST* message);
// Posts the warning that settings files are not written here; writes nothing; true.
bool kcu_refuse_settings_file_write(const CMP_FACADE* facade, const std::string& detail);

// ---- fake fitter environments (for test programs) ----
// A facade for the part in a dummy namespace: a chip entry with HDB chip "fdi_build_chip" and a netlist
// named "netlist", revision "fdi_build". The fake framework owns the facade.
CMP_FACADE* kcu_create_fake_fitter_environment(const std::string& part_name);
// A design with the empty name whose test models are at "final", its flat chip entry on a facade of
// revision name; with open_project, the project name is opened (created first when missing). Null
// when the project can be neither opened nor created.
CMP_FACADE* kcu_create_khd_fake_fitter_environment(int part, const std::string& name, bool open_project);
void kcu_destroy_fake_fitter_environment();
void kcu_destroy_khd_fake_fitter_environment();
