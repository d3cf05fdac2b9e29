// Settings library: settings variables by number, the settings manager with the open project's
// revision and its assignments, and the revision read/write lock.
//
// Stand-in model:
// - Settings variables: one data table (store_acf_variables.cpp) gives every variable the system
//   uses its number, name, value type, default and scope. Names compare ignoring case. A variable
//   of enumeration type takes the texts of the enumeration-value table (ACF_ENUM_VALUE_ENUM).
// - The settings manager (ACF_MANAGER, one per process, which is also the manager of the active
//   revision, ACF_REVISION_MANAGER) opens one project at a time from its folder: the project file
//   "<project>.kpf" (lines NAME = "value": KHD_MODE = "on", PROJECT_REVISION = "name" once per
//   revision, in order) and the revision's settings file "<revision>.ksf". The settings file is a
//   Tcl script read in a safe child interpreter in which every command is hidden or removed except
//   set_global_assignment and set_instance_assignment (-name NAME VALUE, -to TARGET, -from SOURCE,
//   -entity ENTITY, -section_id SECTION, -library LIBRARY). Any failure (no project file, no
//   revision, unknown revision, missing settings file, an unknown command, a syntax error, an
//   unknown assignment name or an illegal value) opens nothing, posts the error and returns a
//   failure status; the error names the file and, for settings files, the line.
// - Assignments are kept in file order. Setting an assignment whose variable, entity, target, source
//   and section equal an existing one replaces that one's value in place; for a list variable (trait
//   4) the value must be equal too, so each distinct value is kept, in the order set. A global assignment has
//   neither target nor source; an instance assignment has a target.
// - Queries (ACF_MGR_INPUT_PARAMETERS) match on every field set in them: the variable (by type or by
//   name), the target and the source exactly, the section; an entity set in the query matches
//   assignments of that entity and those that name none.
// - The read and write locks are counters (taken by the host thread; guarded by a mutex). Opening and
//   closing a project fires no notification here: the project layer (sysrt_pjc.h) does that.
// - The top-level entity is the value of TOP_LEVEL_ENTITY_NAME, else the revision's name. The project
//   family is the FAMILY assignment (or the command-line override); the part the DEVICE assignment.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devstore_dev.h"

enum ACF_VARIABLE_TYPE_ENUM : int {
    ACF_VARIABLE_TYPE_INVALID = 0,
    ACF_VARIABLE_TYPE_IP_FILE = 82,
    ACF_VARIABLE_TYPE_SDC_FILE = 83,
    ACF_VARIABLE_TYPE_SDC_ENTITY_FILE = 84,
    ACF_VARIABLE_TYPE_TCL_ENTITY_FILE = 85,
    ACF_VARIABLE_TYPE_SDC_ENTITY_SCRIPT_FILE = 86,
    ACF_VARIABLE_TYPE_IP_COMPONENT = 109,
    ACF_VARIABLE_TYPE_REVISION_TYPE = 178,
    ACF_VARIABLE_TYPE_FAMILY = 380,
    ACF_VARIABLE_TYPE_INI_VARS = 385,
    ACF_VARIABLE_TYPE_TOP_LEVEL_ENTITY_NAME = 386,
    ACF_VARIABLE_TYPE_DEVICE = 698,
    ACF_VARIABLE_TYPE_CLOCK_REGION = 1142,
    ACF_VARIABLE_TYPE_ASSEMBLER_OPTIONS_KEYWORD = 1302,
    ACF_VARIABLE_TYPE_ASSEMBLER_OPTIONS_FILE = 1372,
    ACF_VARIABLE_TYPE_ENABLE_PR_POF_ID = 1400,
    ACF_VARIABLE_TYPE_PLACE_REGION = 1620,
    ACF_VARIABLE_TYPE_ROUTE_REGION = 1621,
    ACF_VARIABLE_TYPE_RESERVE_PLACE_REGION = 1622,
    ACF_VARIABLE_TYPE_CORE_ONLY_PLACE_REGION = 1624,
    ACF_VARIABLE_TYPE_NUM_PARALLEL_PROCESSORS = 148,
    ACF_VARIABLE_TYPE_MESSAGE_DISABLE = 150,
    ACF_VARIABLE_TYPE_PRINT_DEBUG_MSG_AND_EXIT = 1160,
    ACF_VARIABLE_TYPE_MAX_IGNORED_ASGN_MSG = 1158,
    ACF_VARIABLE_TYPE_PARTITION = 1798,
    ACF_VARIABLE_TYPE_KDB_FILE_PARTITION = 1800,
    ACF_VARIABLE_TYPE_ENTITY_REBINDING = 1802,
    ACF_VARIABLE_TYPE_PRESERVE = 1805,
    ACF_VARIABLE_TYPE_KDB_PATH = 1806,
    ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION = 1809,
    ACF_VARIABLE_TYPE_RESERVED_CORE = 1810,
    ACF_VARIABLE_TYPE_PARTITION_COLOR = 1813,
    ACF_VARIABLE_TYPE_EMPTY = 1814,
    // Former names, kept while callers move to the names above.
    ACF_VARIABLE_INVALID = ACF_VARIABLE_TYPE_INVALID,
    ACF_PARTITION_PARTIAL_RECONFIGURATION = ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION,
    ACF_PARTITION_ROOT_PARTITION_REUSE = ACF_VARIABLE_TYPE_RESERVED_CORE,
};

// Value types of the variables; the numbers are those of the typed option views of store_hdb.
enum ACF_VALUE_TYPE_ENUM : int {
    ACF_VALUE_TYPE_BOOLEAN = 1,
    ACF_VALUE_TYPE_STRING = 2,
    ACF_VALUE_TYPE_INTEGER = 3,
    ACF_VALUE_TYPE_DOUBLE = 4,
    ACF_VALUE_TYPE_UNSIGNED = 5,
    ACF_VALUE_TYPE_ENUMERATION = 6,
};

// Values of enumeration variables, by number (the texts are in the enumeration-value table).
enum ACF_ENUM_VALUE_ENUM : int {
    ACF_ENUM_VALUE_INVALID = 0,
    ACF_ENUM_VALUE_PR_BASE = 4,
    ACF_ENUM_VALUE_PR_SYNTHESIS = 5,
    ACF_ENUM_VALUE_PR_IMPL = 6,
};

// Where an assignment lives: 25 the namespace itself (global), 36 an instance, 37 an entity; the
// others are sub-sections of a namespace with the empty name.
enum ACF_SECTION_TYPE_ENUM : int {
    ACF_SECTION_TYPE_INVALID = 0,
    ACF_SECTION_TYPE_DEFAULT_SETTINGS = 6,
    ACF_SECTION_TYPE_ANALYSIS_SETTINGS = 12,
    ACF_SECTION_TYPE_FITTER_SETTINGS = 21,
    ACF_SECTION_TYPE_DEVICE = 24,
    ACF_SECTION_TYPE_GLOBAL = 25,
    ACF_SECTION_TYPE_INSTANCE = 36,
    ACF_SECTION_TYPE_ENTITY = 37,
    ACF_SECTION_TYPE_SDC_FILES = 38,
};

// The settings-file name of a section type ("FITTER_SETTINGS"), "" for an unknown one; and back, case
// ignored (ACF_SECTION_TYPE_INVALID for an unknown name).
const char* acf_get_section_name(ACF_SECTION_TYPE_ENUM type);
ACF_SECTION_TYPE_ENUM acf_string_to_section_type(const std::string& name);

// Assignment arguments: 10 the library of a file (-library LIBRARY); 13 and 14 on/off switches of
// entity-bound constraint files (-shared, -read_once), stored as "on".
enum ACF_ARGUMENT_TYPE_ENUM : int {
    ACF_ARGUMENT_TYPE_LIBRARY = 10,
    ACF_ARGUMENT_TYPE_SHARED = 13,
    ACF_ARGUMENT_TYPE_READ_ONCE = 14,
};

// Variable traits with a name of their own: 3 the value names a source file; 4 each distinct value is
// an assignment of its own (a list); 67 any tool may create the assignment again; 68 the assignment
// belongs to the partition above its target.
enum ACF_VARIABLE_TRAIT_TYPE : int {
    ACF_VARIABLE_TRAIT_TYPE_SOURCE_FILE = 3,
    ACF_VARIABLE_TRAIT_TYPE_LIST = 4,
    ACF_VARIABLE_TRAIT_TYPE_RECREATE_IN_ANY_TOOL = 67,
    ACF_VARIABLE_TRAIT_TYPE_OWNED_BY_UPPER_PARTITION = 68,
};

// Categories of settings; 24 stands for every category (and ends category lists).
enum ACF_FILE_CATEGORY_ENUM : uint8_t { ACF_FILE_CATEGORY_GENERAL = 0, ACF_FILE_CATEGORY_ALL = 24 };

// The settings reports a variable may belong in (variable traits 10, 11 and 12); 3 ends a list.
namespace ACF::REPORT_TYPES {
enum TYPE : int { FITTER = 0, SYNTHESIS = 1, EDA_NETLIST_WRITER = 2, END_OF_LIST = 3 };
}  // namespace ACF::REPORT_TYPES

enum ACF_VARIABLE_SCOPE : unsigned { ACF_SCOPE_GLOBAL = 1, ACF_SCOPE_INSTANCE = 2, ACF_SCOPE_ANY = 3 };

struct ACF_VARIABLE_INFO {
    ACF_VARIABLE_TYPE_ENUM type;
    const char* name;
    ACF_VALUE_TYPE_ENUM value_type;
    const char* default_value;  // "" when the variable has no default
    unsigned scope;             // ACF_VARIABLE_SCOPE bits
};

// The table entry of a variable; null for a number the table does not have.
const ACF_VARIABLE_INFO* acf_get_variable_info(ACF_VARIABLE_TYPE_ENUM type);
const std::vector<ACF_VARIABLE_INFO>& acf_variable_table();
// The variable's name as written in settings files; "" for an unknown variable.
const char* acf_get_variable_user_name(ACF_VARIABLE_TYPE_ENUM type);
std::string acf_variable_type_to_string(ACF_VARIABLE_TYPE_ENUM type);
// The variable that names source files of the file type: 47 SDC_FILE, 191 IP_FILE;
// ACF_VARIABLE_TYPE_INVALID for other types. The flag is accepted for callers that pass one.
ACF_VARIABLE_TYPE_ENUM acf_fio_file_type_to_var_type(int file_type, bool flag);
// ACF_VARIABLE_TYPE_INVALID for a name the table does not have.
ACF_VARIABLE_TYPE_ENUM acf_string_to_variable_type(const std::string& name);
ACF_VALUE_TYPE_ENUM acf_get_value_type(ACF_VARIABLE_TYPE_ENUM type);
// The default value text for the family (a few variables have family defaults of their own);
// empty when the variable has none.
std::string acf_get_variable_default_value(ACF_VARIABLE_TYPE_ENUM type, DEV_FAMILY_ENUM family);
// Whether the variable applies to the family: every variable of the table does, except those listed
// for some families only (PHYSICAL_SYNTHESIS_EFFORT and AUTO_RESOURCE_SHARING: family 48).
bool acf_variable_includes_family(ACF_VARIABLE_TYPE_ENUM type, DEV_FAMILY_ENUM family);
// Settings traits of a variable (a table of the variables that have each trait).
bool acf_test_variable_trait_of(ACF_VARIABLE_TYPE_ENUM type, int trait);
// The smart action (the compile stage whose result the variable affects, e.g. "FIT_PLACE") of the
// variable; null for a variable without one.
const char* acf_get_variable_cmp_smart_action_string(ACF_VARIABLE_TYPE_ENUM type);
ACF_VARIABLE_TYPE_ENUM acf_user_name_to_variable_type(const std::string& name);
// The variables of a family's programming mode, device I/O standard, user and EPROM JTAG codes,
// technology mapper, optimisation technique and JTAG boundary-scan support (1040 to 1046) for every
// real family; ACF_VARIABLE_TYPE_INVALID for family 0 and the generic family.
ACF_VARIABLE_TYPE_ENUM acf_get_programming_mode_variable(DEV_FAMILY_ENUM family);
ACF_VARIABLE_TYPE_ENUM acf_get_device_io_standard_variable(DEV_FAMILY_ENUM family);
ACF_VARIABLE_TYPE_ENUM acf_get_user_jtag_code_variable(DEV_FAMILY_ENUM family);
ACF_VARIABLE_TYPE_ENUM acf_get_eprom_jtag_code_variable(DEV_FAMILY_ENUM family);
ACF_VARIABLE_TYPE_ENUM acf_get_tech_mapper_variable(DEV_FAMILY_ENUM family);
ACF_VARIABLE_TYPE_ENUM acf_get_optimization_technique_variable(DEV_FAMILY_ENUM family);
ACF_VARIABLE_TYPE_ENUM acf_get_jtag_bst_support_variable(DEV_FAMILY_ENUM family);
// Enumeration values: text to number (ACF_ENUM_VALUE_INVALID when unknown) and back ("" when unknown).
// Each value has a settings-file text and a user text; both name it, in any case. The values of
// an on/off variable are OFF (1) and ON (2).
ACF_ENUM_VALUE_ENUM acf_string_to_enum_value(ACF_VARIABLE_TYPE_ENUM type, const std::string& text);
std::string acf_enum_type_to_string(ACF_ENUM_VALUE_ENUM value);
std::string acf_enum_type_to_user_string(ACF_ENUM_VALUE_ENUM value);
// The user text of the variable's value; "" when the variable has no such value.
std::string acf_variable_enum_to_ui_string(ACF_VARIABLE_TYPE_ENUM type, ACF_ENUM_VALUE_ENUM value);
// The value of the variable named by the text (settings-file or user text, ignoring case with the flag).
ACF_ENUM_VALUE_ENUM acf_variable_ui_string_to_enum(ACF_VARIABLE_TYPE_ENUM type, const std::string& text,
                                                   bool ignore_case);
// The variable's values in its order, debug values included; the flag and the family change nothing
// here (values do not vary by family).
std::vector<ACF_ENUM_VALUE_ENUM> acf_get_variable_enum_value_types(ACF_VARIABLE_TYPE_ENUM type, bool flag,
                                                                   DEV_FAMILY_ENUM family);
// Whether the value is a debug value of the variable (not offered to users).
bool acf_is_value_debug(ACF_VARIABLE_TYPE_ENUM type, ACF_ENUM_VALUE_ENUM value);
// A value text as users see it: the settings-file text of an enumeration or on/off value becomes its
// user text ("ON" gives "On"); any other text is kept.
std::string acf_string_to_user_friendly(const std::string& text);
// The name shown in the user interface; the user name for variables without one of their own.
std::string acf_get_variable_ui_name_string(ACF_VARIABLE_TYPE_ENUM type);
// The variable's file category (0 unless the table says otherwise).
ACF_FILE_CATEGORY_ENUM acf_get_file_category(ACF_VARIABLE_TYPE_ENUM type);
// The section type assignments of the variable are made in: the global section (25) unless the
// variable lives only in sub-sections of one type (SYNTHESIS_OPTIMIZATION_TECHNIQUE and two others:
// 12); such a variable is allowed only in that section type, every other known variable anywhere.
ACF_SECTION_TYPE_ENUM acf_get_variable_home_section_type(ACF_VARIABLE_TYPE_ENUM type);
bool acf_is_variable_allowed_in_section_type(ACF_VARIABLE_TYPE_ENUM type, ACF_SECTION_TYPE_ENUM section_type);
// The default as report windows show it; null when the variable has none of its own.
const char* acf_get_report_window_default(ACF_VARIABLE_TYPE_ENUM type, bool flag1, bool flag2,
                                          DEV_FAMILY_ENUM family);
// Whether the text is a legal value of the variable (booleans: on/off/true/false/1/0; integers,
// unsigned and doubles: their numbers; enumerations: their texts; strings: anything).
bool acf_is_legal_value(ACF_VARIABLE_TYPE_ENUM type, const std::string& text);
// The boolean reading of a value text (on, true, 1, yes in any case).
bool acf_value_is_true(const std::string& text);

class HDB_NAMESPACE;
class HDB_INSTANCE_NAME;

// The instance names the hierarchy's assignment maker (store_hdb) resolved an assignment's target and
// source to below a namespace's root, at that namespace's names change count.
struct ACF_RESOLVED_NAMES {
    const HDB_NAMESPACE* names = nullptr;
    uint64_t change_count = 0;
    HDB_INSTANCE_NAME* target = nullptr;
    HDB_INSTANCE_NAME* source = nullptr;
};

class ACF_ASSIGNMENT {
  public:
    ACF_VARIABLE_TYPE_ENUM get_type() const { return m_type; }
    // The variable's name as written where the assignment was made.
    const std::string& get_variable_string() const { return m_variable_string; }
    // The value; the flag asks for the unmodified text as written (the same text here).
    const std::string& get_value(bool unmodified = false) const;
    const std::string& get_unmodified_value() const { return m_value; }
    const std::string& get_unmodified_value(bool) const { return m_value; }
    // Null when the assignment names no entity, target or source.
    const char* get_entity_name() const { return m_entity.empty() ? nullptr : m_entity.c_str(); }
    const char* get_target() const { return m_to.empty() ? nullptr : m_to.c_str(); }
    const char* get_source() const { return m_from.empty() ? nullptr : m_from.c_str(); }
    const std::string& get_section_id() const { return m_section_id; }
    bool is_global() const { return m_to.empty() && m_from.empty(); }
    bool does_argument_exist(ACF_ARGUMENT_TYPE_ENUM argument) const {
        return m_arguments.count(argument) != 0;
    }
    std::string get_argument_value(ACF_ARGUMENT_TYPE_ENUM argument) const;
    const std::map<ACF_ARGUMENT_TYPE_ENUM, std::string>& arguments() const { return m_arguments; }
    bool is_default_value() const;
    bool test_trait_of(int trait) const { return acf_test_variable_trait_of(m_type, trait); }
    // The file category of its variable.
    ACF_FILE_CATEGORY_ENUM get_file_category() const { return acf_get_file_category(m_type); }
    // The Tcl command that sets the assignment; the second text is for a revision name (unused).
    bool get_variable_tcl_set_command(std::string* text, const char* revision) const;
    // The command as it was read from the settings file; false when the assignment was not read
    // from one.
    bool get_variable_original_tcl_command_from_file(std::string* text) const;
    // The line of the settings file it was read from; 0 when it was not read from one.
    int get_line() const { return m_line; }
    // Set by the hierarchy's assignment maker, kept for its next pass (and the re-read's checks).
    const ACF_RESOLVED_NAMES& get_resolved_names() const { return m_resolved; }
    void set_resolved_names(const ACF_RESOLVED_NAMES& names) const { m_resolved = names; }

  private:
    friend class ACF_REVISION_MANAGER;
    friend struct ACF_KSF_READER;
    friend class ACF_SMART_ACTION_DIGEST;
    // Appends the set command's text.
    void append_tcl_set_command(std::string& out) const;
    // What the hierarchy's re-reads read of every assignment comes first.
    ACF_VARIABLE_TYPE_ENUM m_type = ACF_VARIABLE_TYPE_INVALID;
    mutable ACF_RESOLVED_NAMES m_resolved;
    std::string m_to;
    std::string m_from;
    std::string m_entity;
    std::string m_value;
    std::map<ACF_ARGUMENT_TYPE_ENUM, std::string> m_arguments;
    std::string m_variable_string;
    std::string m_section_id;
    std::string m_file_command;
    int m_line = 0;
};

using ACF_ASSIGNMENT_LIST = std::vector<ACF_ASSIGNMENT*>;
class ACF_SMART_ACTION_DIGEST;

// An assignment query, and the record from which an assignment is set.
class ACF_MGR_INPUT_PARAMETERS {
  public:
    void reset() { *this = ACF_MGR_INPUT_PARAMETERS(); }
    void set_variable_type(ACF_VARIABLE_TYPE_ENUM type) { m_type = type; }
    void set_variable_string(const std::string& name) { m_variable_string = name; }
    void set_value_string(const std::string& value) { m_value = value; }
    // The flag tells that the entity is to be matched (or stored) as given.
    void set_entity_name(const std::string& entity, bool use = true) {
        m_entity = entity;
        m_use_entity = use;
    }
    void set_to(const std::string& to) { m_to = to; }
    void set_from(const std::string& from) { m_from = from; }
    void set_section_id(const std::string& section) { m_section_id = section; }
    // False for an argument the settings library does not know (10, 13 and 14 are known).
    bool add_argument(ACF_ARGUMENT_TYPE_ENUM argument, const char* value);

    ACF_VARIABLE_TYPE_ENUM get_variable_type() const { return m_type; }
    const std::string& get_variable_string() const { return m_variable_string; }
    const std::string& get_value_string() const { return m_value; }
    const std::string& get_entity_name() const { return m_entity; }
    const std::string& get_to() const { return m_to; }
    const std::string& get_from() const { return m_from; }
    const std::string& get_section_id() const { return m_section_id; }

  private:
    friend class ACF_REVISION_MANAGER;
    ACF_VARIABLE_TYPE_ENUM m_type = ACF_VARIABLE_TYPE_INVALID;
    std::string m_variable_string;
    std::string m_value;
    std::string m_entity;
    bool m_use_entity = false;
    std::string m_to;
    std::string m_from;
    std::string m_section_id;
    std::map<ACF_ARGUMENT_TYPE_ENUM, std::string> m_arguments;
};

// The active revision: its assignments and its lock.
class ACF_REVISION_MANAGER {
  public:
    ACF_REVISION_MANAGER();
    virtual ~ACF_REVISION_MANAGER();
    ACF_REVISION_MANAGER(const ACF_REVISION_MANAGER&) = delete;
    ACF_REVISION_MANAGER& operator=(const ACF_REVISION_MANAGER&) = delete;

    // "" when no revision is active.
    const std::string& get_active_revision_name() const { return m_revision; }
    // The full path of the active revision's settings file; "" when none is active.
    const std::string& get_active_revision_path() const { return m_revision_path; }
    std::string get_top_level_entity_name() const;
    void set_command_line_family_override(const std::string& family) { m_family_override = family; }
    const std::string& get_command_line_family_override() const { return m_family_override; }

    // Locks: counters. Taking a lock succeeds unless tests refuse the write lock; the flag of read_lock
    // and write_lock asks to wait for the lock (there is nothing to wait for here), that of write_unlock
    // to flush (unused).
    bool read_lock(bool wait = true);
    void read_unlock();
    bool write_lock(bool wait = true);
    void write_unlock(bool flush = true);
    bool is_read_locked() const;
    bool is_write_locked() const;
    // Tests: every later write_lock is refused (false, nothing counted) while the flag is set.
    void set_write_lock_refused(bool refused) { m_write_lock_refused = refused; }

    // Sets an assignment of the active revision (replacing an equal one's value) and returns it;
    // null when no revision is active, the variable is unknown or the value illegal.
    ACF_ASSIGNMENT* set_assignment(const ACF_MGR_INPUT_PARAMETERS& params);
    // The global assignment (no target, no source) matching the query, or null.
    ACF_ASSIGNMENT* get_global_assignment_ptr(const ACF_MGR_INPUT_PARAMETERS& params) const;
    // The instance assignment matching the query (its target set), or null.
    ACF_ASSIGNMENT* get_instance_assignment_ptr(const ACF_MGR_INPUT_PARAMETERS& params) const;
    // Every global, respectively instance, assignment matching the query, in file order; the list is
    // filled (not emptied first); the result tells whether anything was added.
    bool get_global_assignment_coll(const ACF_MGR_INPUT_PARAMETERS& params, ACF_ASSIGNMENT_LIST* list) const;
    bool get_instance_assignment_coll(const ACF_MGR_INPUT_PARAMETERS& params,
                                      ACF_ASSIGNMENT_LIST* list) const;
    // Every assignment matching the query (all of them for a null query); the flag asks for the
    // revision's own assignments only (there are no others here).
    bool get_assignment_coll(const ACF_MGR_INPUT_PARAMETERS* params, ACF_ASSIGNMENT_LIST* list,
                             bool own) const;
    // The integer value of the global assignment matching the query, else the variable's default;
    // false (value untouched) when neither reads as an integer.
    bool get_global_int_value(const ACF_MGR_INPUT_PARAMETERS& params, int* value) const;

    // The smart-action digest of every assignment (the list get_assignment_coll gives for a null
    // query), kept until the assignments change.
    ACF_SMART_ACTION_DIGEST get_smart_action_digest() const;

  protected:
    struct REVISION_DATA {
        std::string revision;
        std::string revision_path;
        std::vector<std::unique_ptr<ACF_ASSIGNMENT>> assignments;
    };
    void install_revision(REVISION_DATA data);
    void clear_revision();
    const std::vector<std::unique_ptr<ACF_ASSIGNMENT>>& assignments() const { return m_assignments; }

  private:
    static bool matches(const ACF_ASSIGNMENT& a, const ACF_MGR_INPUT_PARAMETERS& q);

    std::string m_revision;
    std::string m_revision_path;
    std::string m_family_override;
    std::vector<std::unique_ptr<ACF_ASSIGNMENT>> m_assignments;
    mutable std::mutex m_lock_mutex;
    int m_read_locks = 0;
    int m_write_locks = 0;
    bool m_write_lock_refused = false;
    // Counts changes of the assignments; the digest is kept with the count it was made at.
    uint64_t m_changes = 0;
    mutable std::mutex m_digest_mutex;
    mutable uint64_t m_digest_changes = UINT64_MAX;
    mutable std::string m_digest;
};

class ACF_MANAGER : public ACF_REVISION_MANAGER {
  public:
    enum STATUS : int {
        LEGAL = 0,
        PROJECT_ALREADY_OPEN,
        PROJECT_FILE_MISSING,
        PROJECT_FILE_ERROR,
        NO_REVISION,
        UNKNOWN_REVISION,
        SETTINGS_FILE_MISSING,
        SETTINGS_FILE_ERROR,
    };

    // The process-wide settings manager (never null).
    static ACF_MANAGER* get_acf_manager();

    // Opens "<directory>/<project>.kpf" with the revision (the first one of the project file when
    // empty). The six option flags belong to the callers' contract and change nothing here.
    STATUS open_project(const std::string& directory, const std::string& project, const std::string& revision,
                        bool f1 = false, bool f2 = true, bool f3 = false, bool f4 = false, bool f5 = false,
                        bool f6 = false);
    // Closes the open project (nothing when none is open); the flag asks to write the settings back
    // (they are never written here).
    void close_project(bool write_settings = false);
    bool is_project_open() const { return m_open; }
    bool is_revision_information_unavailable() const { return !m_open; }
    // The error text of the last failed open (naming the file and, for settings files, the line).
    const std::string& get_last_error_message() const { return m_last_error; }
    STATUS get_last_error_status() const { return m_last_status; }
    // Selected warnings of later reads become errors (recorded only: counted).
    void promote_selected_warnings_to_errors() { ++m_promotions; }
    int get_promotion_count() const { return m_promotions; }

    const std::string& get_project_name() const { return m_project; }
    // The project folder and the project file's full path; "" when none is open.
    const std::string& get_project_path() const { return m_directory; }
    const std::string& get_project_full_path() const { return m_project_file; }
    // The revisions named by the project file, in order; the list is emptied first.
    bool get_list_of_revisions_for_project(std::vector<std::string>* list) const;
    // Whether the revision's settings file exists (the path with or without its ".ksf").
    bool check_for_revision_files(const std::string& revision_path) const;
    // The family of the FAMILY assignment or the command-line override; DEV_FAMILY_NONE when none.
    DEV_FAMILY_ENUM get_project_family_enum() const;
    // The part of the DEVICE assignment; DEV_PART_INVALID when none, DEV_PART_GENERIC for "AUTO".
    DEV_PART_ENUM get_project_part_enum() const;
    // The value text of the KHD_MODE line of the project file ("" when absent).
    const std::string& get_khd_mode() const { return m_khd_mode; }
    bool get_all_assignments(ACF_ASSIGNMENT_LIST* list, bool own = true) const {
        return get_assignment_coll(nullptr, list, own);
    }
    std::string get_assignment_default_value(ACF_VARIABLE_TYPE_ENUM type, DEV_FAMILY_ENUM family) const {
        return acf_get_variable_default_value(type, family);
    }

    // Reads a settings file into a list of assignments owned by the caller, without opening it;
    // false (with the error text) when the file cannot be read or holds an error.
    static bool read_assignment_setting_file(const std::string& path,
                                             std::vector<std::unique_ptr<ACF_ASSIGNMENT>>* list,
                                             std::string* error);

  private:
    ACF_MANAGER() = default;
    STATUS fail(STATUS status, const std::string& text);

    bool m_open = false;
    std::string m_project;
    std::string m_directory;
    std::string m_project_file;
    std::string m_khd_mode;
    std::vector<std::string> m_revisions;
    std::string m_last_error;
    STATUS m_last_status = LEGAL;
    int m_promotions = 0;
};

// Digests of a revision's assignments by smart action (the compiler stage whose result they affect);
// here every assignment affects every smart action, so a word's digest covers all assignments and
// the word. Digests are 16 hexadecimal digits (FNV-1a over the assignments' set commands).
class ACF_SMART_ACTION_DIGEST {
  public:
    explicit ACF_SMART_ACTION_DIGEST(const ACF_ASSIGNMENT_LIST& assignments);
    std::string get_digest(const std::string& smart_action) const;
    // The digest of the assignments alone.
    const std::string& get_all_digest() const { return m_all; }

  private:
    friend class ACF_REVISION_MANAGER;
    ACF_SMART_ACTION_DIGEST() = default;
    std::string m_all;
};

// Holds the manager's read lock for its lifetime when neither lock was held at construction; the
// manager must be locked afterwards (internal error otherwise). A null manager is an internal error.
class ACF_READ_LOCK_SCOPE {
  public:
    explicit ACF_READ_LOCK_SCOPE(ACF_REVISION_MANAGER* manager = ACF_MANAGER::get_acf_manager());
    ~ACF_READ_LOCK_SCOPE();
    ACF_READ_LOCK_SCOPE(const ACF_READ_LOCK_SCOPE&) = delete;
    ACF_READ_LOCK_SCOPE& operator=(const ACF_READ_LOCK_SCOPE&) = delete;
    bool took_lock() const { return m_took; }

  private:
    ACF_REVISION_MANAGER* m_manager;
    bool m_took = false;
};
