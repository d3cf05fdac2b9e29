/*
 * Gathers the helpers a KCU executable uses to set up and check a compile. Path helpers turn
 * project and revision text into folders, a database path and the report file; later ones check
 * families, devices and netlists, write settings, and build throwaway fitter environments. Most
 * work goes through the facade: its HDB section leads to the database entries, and those to the
 * chip entry. Much state is process-wide, such as the current directory, the current device, the
 * HDB name manager and the entry registry, so the order of calls matters, and each fake
 * environment has its own matching destroy function.
 */
#include "kcu_utility_sys.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <locale>
#include <memory>
#include <vector>

#include "cmp_kexe.h"
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "kcu_assert.h"
#include "kcu_facade_impl.h"
#include "kcu_framework_sys.h"
#include "kcu_msg.h"
#include "khd_database_model_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "khd_test_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "sysrt_pjc.h"
#include "tools_tset.h"

namespace {

// Assignments of this variable type hold the partition names already in use;
// kcu_sanitise_partition_name compares its candidates with their values.
constexpr auto k_partition_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(1798);
constexpr auto k_tool_settings_section = static_cast<ACF_SECTION_TYPE_ENUM>(7);
// Applies to the cleaned name before a numeric suffix is added, so a name made unique can be
// longer than this.
constexpr size_t k_partition_name_limit = 40;

// Takes ownership of the message, which must come from new. Unlike kcu_post_and_delete, it leaves
// the message's report as it is and drops the result of the post.
void post_and_delete_message(MSG_POST* message) {
    message->post();
    delete message;
}

// A path text made absolute against the current directory, or simplified when it already is.
FIO_PATH absolute_path(const std::string& text) {
    FIO_PATH path(text);
    if (path.is_absolute())
        path.become_simplified();
    else
        path.become_absolute("");
    return path;
}

// Guarantees a trailing slash because callers append folder names directly: "/work/a" becomes
// "/work/a/", and "/work/a/" stays unchanged.
std::string with_separator(std::string directory) {
    if (directory.empty() || directory.back() != '/')
        directory += '/';
    return directory;
}

// Compares the formal verification tool chosen in the settings with one tool number. A namespace
// without the tool settings section counts as having no tool, so the answer is false and TSET_UTIL
// is not built. Since one stored number is compared, at most one of the three public wrappers is
// true for the same namespace.
bool formal_tool_is(const HDB_NAMESPACE* cap, int tool) {
    KCU_ASSERT(cap != nullptr);
    if (cap->find_section(k_tool_settings_section, "") == nullptr)
        return false;
    const TSET_UTIL util(cap);
    return util.get_tool(TSET_EDA_CATEGORY_FORMAL_VERIFICATION)->tool_enum == tool;
}

}  // namespace

// ---- project, revision and database paths ----

std::string kcu_get_design_name(const char* path) {
    // Returns the bare name part of a path, or an empty string on failure. A null path or one
    // without a name fails silently, whereas an illegal character or a missing directory posts a
    // message first. Callers therefore need only test for empty and need not report the problem
    // again.
    std::string drive, directory, name;
    FIO_FILE_SYSTEM::splitpath(path ? path : "", &drive, &directory, &name, nullptr);
    if (name.empty())
        return {};
    std::string characters;
    if (PJC_PROJECT::contains_illegal_characters(name, &characters)) {
        post_and_delete_message(kcu_msg_invalid_character(characters));
        return {};
    }
    // Only the directory part is tested for existence, not the file itself. A path with no
    // directory gives an empty text here and skips the test, so a plain name such as "top" passes.
    const std::string rebuilt = FIO_FILE_SYSTEM::makepath(drive, directory, "", "");
    if (!rebuilt.empty() && !FIO_FILE_SYSTEM::exists(rebuilt)) {
        post_and_delete_message(kcu_msg_invalid_directory(rebuilt));
        return {};
    }
    return name;
}

// Works out the database folder for a project path and, on the way, records the project folder
// through gen_set_project_dir_path. With the legacy setting off, the result is the project folder
// plus GEN_DB_DIR_NAME; otherwise it is the KDB folder, taken from the service if there is one. An
// empty result means that a temporary service could not be started.
std::string kcu_get_project_db_path(const char* project_path) {
    const std::string remembered = FIO_FILE_SYSTEM::get_current_directory();
    std::string drive, directory;
    FIO_FILE_SYSTEM::splitpath(project_path ? project_path : "", &drive, &directory, nullptr, nullptr);
    std::string rebuilt = FIO_FILE_SYSTEM::makepath(drive, directory, "", "");
    // A path without a directory part means the current directory, and "." lets the step below
    // enter it like any other folder.
    if (rebuilt.empty())
        rebuilt = ".";
    // The canonical form is read back from inside the directory; a directory that cannot be entered
    // is made absolute and simplified instead, so nothing lands in the caller's folder.
    std::string canonical;
    if (FIO_FILE_SYSTEM::change_current_directory(rebuilt)) {
        canonical = FIO_FILE_SYSTEM::get_current_directory();
        // The current directory belongs to the whole process, so it is put back at once. The
        // revision path further down is made absolute against it and would otherwise resolve
        // inside the project folder.
        FIO_FILE_SYSTEM::change_current_directory(remembered);
    } else {
        canonical = absolute_path(rebuilt).fullpath();
    }
    const std::string project_dir = with_separator(canonical);
    gen_set_project_dir_path(project_dir);
    std::string result = project_dir + GEN_DB_DIR_NAME + "/";

    if (!cfg_is_on("khd_set_legacy_db_path_to_kdb", true))
        return result;

    KDB_SERVICE* service = kdb_get_default_service();
    // Declared outside the block below so that the service lives until the function returns;
    // service may point to it and is still asked for its path near the end.
    std::unique_ptr<KDB_SERVICE> temporary;
    if (service == nullptr) {
        KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance();
        KCU_ASSERT(framework != nullptr);
        const std::string cap = framework->get_cap();
        // The temporary service creates its folder: a project folder that does not exist is not made
        // here, and a revision that names no design (its message posted) asks no service.
        if (!cap.empty() && FIO_FILE_SYSTEM::exists(project_dir)) {
            const std::string revision = kcu_get_design_name(absolute_path(cap).fullpath().c_str());
            if (!revision.empty()) {
                temporary = kdb_start_service("kcu_init", project_dir, true);
                if (temporary == nullptr)
                    return {};
                temporary->set_default_library(revision);
                service = temporary.get();
            }
        }
    }
    // This is the answer when no service is at hand: GEN_KDB_DIR_NAME under the project folder.
    // With a service, the directory of the file built from this path and the service's own path
    // replaces it.
    FIO_PATH path(project_dir);
    path.cd(GEN_KDB_DIR_NAME);
    if (service != nullptr) {
        const KDB_FILE file(path.fullpath(), service->get_path(""));
        path = FIO_PATH(file.get_directory());
        KCU_DEBUG("Setting project_db to: %s", path.fullpath().c_str());
    }
    return path.fullpath();
}

// Builds the facade and registers it with KCU_FACADE_UTIL, so other code can reach it without
// being handed the returned pointer. The application name comes from the framework and is empty
// when there is no framework yet. Null project and revision texts are replaced only for the debug
// lines; the constructor receives them as given.
CMP_FACADE* kcu_create_facade(const char* project, const char* database_directory, const char* revision) {
    KCU_DEBUG("KCU_UTILITY => Creating facade");
    KCU_DEBUG("     Project  = %s", project ? project : "");
    KCU_DEBUG("     Cap inst = %s", revision ? revision : "");
    const KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance();
    CMP_FACADE* facade = new KCU_FACADE_IMPL(project, database_directory, revision,
                                             framework ? framework->get_short_app_name() : "");
    KCU_ASSERT(facade != nullptr);
    KCU_FACADE_UTIL::get_instance()->set_facade(facade);
    facade->set_progress(0);
    return facade;
}

// Follows facade, HDB section, database entries and chip entry, and returns null where a link
// after the facade is missing. The facade itself must not be null. Use kcu_require_chip_entry
// where a missing chip is an error.
CDB_CHIP_DB_ENTRY* kcu_get_chip_entry(CMP_FACADE* facade) {
    KCU_ASSERT(facade != nullptr);
    HDB_NAMESPACE* cap = facade->get_hdb_section();
    if (cap == nullptr)
        return nullptr;
    CDB_DB_ENTRIES* entries = CDB_CMP_ENTRY::get_db_entries(cap);
    return entries ? entries->get_chip_db_entry() : nullptr;
}

CDB_CHIP_DB_ENTRY& kcu_require_chip_entry(CMP_FACADE* facade, const char* unit) {
// The caller's unit is the one a failure names.
#define KCU_REQUIRE(condition)                                             \
    do {                                                                   \
        if (!(condition))                                                  \
            MSG_INTERNAL_ERROR::report(#condition, "KCU", unit, __LINE__); \
    } while (0)
    // The checks follow the chain in order because each pointer is used to fetch the next. The
    // failing condition's own text goes into the report, so "cap != NULL" and "db_entries != NULL"
    // tell which link was missing.
    KCU_REQUIRE(facade != NULL);
    HDB_NAMESPACE* cap = facade->get_hdb_section();
    KCU_REQUIRE(cap != NULL);
    CDB_DB_ENTRIES* db_entries = CDB_CMP_ENTRY::get_db_entries(cap);
    KCU_REQUIRE(db_entries != NULL);
    CDB_CHIP_DB_ENTRY* chip_entry = db_entries->get_chip_db_entry();
    KCU_REQUIRE(chip_entry != NULL);
    return *chip_entry;
#undef KCU_REQUIRE
}

// With no project folder the project name is returned alone, which leaves it relative to the
// current directory.
std::string kcu_get_open_project_in_folder(const ACF_MANAGER& acf_mgr) {
    const std::string& folder = acf_mgr.get_project_path();
    return folder.empty() ? acf_mgr.get_project_name()
                          : FIO_PATH(folder).joined(acf_mgr.get_project_name()).fullpath();
}

FIO_PATH kcu_get_project_path(const KCU_FRAMEWORK& framework) {
    return absolute_path(framework.get_project());
}

// Settles which revision to work on. When the framework has none, the project name is stored as
// the revision and returned without further checks. Otherwise the given revision is made absolute
// and reduced to its design name, and nullopt means that no usable name was found.
std::optional<std::string> kcu_resolve_revision_name(const std::string& project, KCU_FRAMEWORK& framework) {
    KCU_ASSERT(!project.empty());
    if (std::string(framework.get_cap()).empty()) {
        framework.set_cap(project.c_str());
        KCU_DEBUG("Revision defaulting to %s", project.c_str());
        return project;
    }
    std::string name = kcu_get_design_name(absolute_path(framework.get_cap()).fullpath().c_str());
    if (name.empty())
        return std::nullopt;
    return name;
}

// True means the directory exists afterwards, whether it was there already or has just been
// created. False covers both a revision without settings files and a failed creation.
bool kcu_make_report_directory(const std::string& directory, const std::string& project_dir,
                               const std::string& revision) {
    if (FIO_FILE_SYSTEM::exists(directory))
        return true;
    // A mistyped revision leaves no database folder behind: only a revision with a settings file is
    // given one.
    const FIO_PATH settings = FIO_PATH(project_dir).cd(revision);
    if (revision.empty() || !ACF_MANAGER::get_acf_manager()->check_for_revision_files(settings.fullpath()))
        return false;
    return FIO_FILE_SYSTEM::create(directory);
}

// Points the default message report at a file in the project database folder, named after the
// revision and the application. Nothing is changed when the database path comes back empty.
void kcu_set_up_report_file(const FIO_PATH& project, const std::string& revision,
                            const KCU_FRAMEWORK& framework) {
    const std::string directory = kcu_get_project_db_path(project.fullpath().c_str());
    if (directory.empty())
        return;
    if (!FIO_FILE_SYSTEM::exists(directory))
        FIO_FILE_SYSTEM::create(directory);
    const FIO_EXTENSION_TYPE type = cfg_is_on(static_cast<CFG_INI_VAR_ENUM>(18))
                                        ? FIO_EXTENSION_TYPE_REPORT_JSON
                                        : FIO_EXTENSION_TYPE_REPORT;
    const std::string file = FIO_FILE_SYSTEM::makepath(
        "", directory, revision, FIO_PATH::extension(framework.get_short_app_name(), type));
    const char* command_line = kexe_get_command_line();
    const bool parallel_child =
        command_line != nullptr && std::string(command_line).find("parallel_synthesis") != std::string::npos;
    // A child of a parallel synthesis run, recognised by its command line, leaves the report
    // output as it is if the file already exists. Without this it would point its own report at
    // the file in use. If the file does not exist yet, the child sets it up like any other
    // process.
    if (FIO_FILE_SYSTEM::exists(file) && parallel_child)
        return;
    KCU_DEBUG("Report file set to: %s", file.c_str());
    MSG_REPORT* report = msg_get_default_report();
    KCU_ASSERT(report != nullptr);
    report->set_output_file(file);
}

// ---- family, device and design checks ----

bool kcu_check_family_support(const char* family) {
    const std::string name = family ? family : "";
    const DEV_FAMILY_MANAGER families;
    DEV_FAMILY_ENUM f = DEV_FAMILY_NONE;
    bool trait5 = false, trait6 = false;
    if (dstr_exists_dev_family_enum_by_string(name)) {
        f = dstr_get_dev_family_enum_by_string(name);
        trait5 = families.test_trait_of(f, DEV_FAMILY_TRAIT_COMPILER_SUPPORT);
        trait6 = families.test_trait_of(f, DEV_FAMILY_TRAIT_ARCHIVED_SUPPORT);
        const bool trait9 = families.test_trait_of(f, DEV_FAMILY_TRAIT_INSTALLED);
        if (!trait5)
            KCU_DEBUG("Error: %s does not have compiler support.", name.c_str());
        if (!trait9)
            KCU_DEBUG("Error: %s is not installed.", name.c_str());
        if (trait5 && trait9)
            return true;
    }
    if (std::getenv("KORVANE_UNKAR_MODE") != nullptr) {
        kcu_post_and_delete(kcu_msg_unsupported_archived_family(name));
        if (trait5 || trait6)
            return true;
    }
    post_and_delete_message(kcu_msg_invalid_family(name));
    return false;
}

// Makes sure a device is current and returns true only if it created one here. False means that a
// device was already current or that the base family lacks the new database support. Without
// use_timing_part, a current device is kept whatever its part is.
bool kcu_require_ddb(CMP_FACADE* facade, bool use_timing_part) {
    KCU_ASSERT(facade != nullptr);
    bool place_loaded = false, route_loaded = false;
    if (use_timing_part) {
        if (DEV_DEVICE* device = DMGR_UTILITY::get_current_device()) {
            const DEV_BASIC_INFO* info = device->get_basic_info();
            KCU_ASSERT(info != nullptr);
            const CDB_CHIP_DB_ENTRY* chip = kcu_get_chip_entry(facade);
            KCU_ASSERT(chip != nullptr);
            // A current device for another part is replaced by one for the timing part. Its die
            // data goes with it, so what was loaded is noted before the device is destroyed and
            // loaded again into the new one. If only placement data was loaded, only placement
            // data comes back.
            if (chip->get_part_enum_for_timing() != info->get_part_enum()) {
                DEV_DIE_INFO* die = device->get_die_info();
                KCU_ASSERT(die != nullptr && die->get_dygr_die_info() != nullptr);
                place_loaded = die->get_dygr_die_info()->is_loaded(DEV_DIE_INFO_TYPE_PLACE);
                route_loaded = die->get_dygr_die_info()->is_loaded(DEV_DIE_INFO_TYPE_ROUTE);
                DMGR_UTILITY::destroy_device();
            }
        }
    }
    // Reached with a device still current when its part already matches the timing part or when
    // the timing part was not asked for; there is nothing to create then.
    if (DMGR_UTILITY::get_current_device() != nullptr)
        return false;
    const CDB_CHIP_DB_ENTRY* chip = kcu_get_chip_entry(facade);
    KCU_ASSERT(chip != nullptr);
    if (!DEV_FAMILY_MANAGER().has_new_ddb_support(chip->get_base_family_enum()))
        return false;
    const DEV_PART_ENUM part = use_timing_part ? chip->get_part_enum_for_timing() : chip->get_part_enum();
    KCU_ASSERT(part != DEV_PART_INVALID && part != DEV_PART_GENERIC);
    const bool created = DMGR_UTILITY::create_device(part);
    KCU_ASSERT(created);
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    KCU_ASSERT(device != nullptr && device->get_basic_info() != nullptr);
    DEV_DIE_INFO* die = device->get_die_info();
    KCU_ASSERT(die != nullptr && die->get_dygr_die_info() != nullptr);
    if (place_loaded)
        die->get_dygr_die_info()->load_data(DEV_DIE_INFO_TYPE_PLACE, "");
    if (route_loaded)
        die->get_dygr_die_info()->load_data(DEV_DIE_INFO_TYPE_ROUTE, "");
    return true;
}

// Looks through the flattened netlist for black boxes whose child netlist is missing or empty.
// Each one adds a submessage to a single parent message, which is posted once after the loop. A
// missing chip entry or netlist counts as resolved and returns true.
bool kcu_check_blackbox_resolved(CMP_FACADE* facade) {
    const CDB_CHIP_DB_ENTRY* chip = kcu_get_chip_entry(facade);
    std::unique_ptr<MSG_E> top(kcu_msg_blackbox_unresolved_top());
    bool result = true;
    if (chip != nullptr && chip->get_atom_netlist() != nullptr) {
        for (CDB_ATOM_NODE* atom : chip->get_atom_netlist()->nodes(CDB_TRAVERSE::FLATTEN)) {
            if (!atom->is_blackbox())
                continue;
            // The cast relies on the is_blackbox test just above; other kinds of atom must not get
            // this far.
            const CDB_ATOM_NETLIST* child = static_cast<const CDB_ATOM_BLACKBOX*>(atom)->get_child_netlist();
            if (child != nullptr && !child->empty())
                continue;
            result = false;
            const HDB_INSTANCE_NAME* iname = atom->get_instance_name();
            std::string name;
            if (iname == nullptr)
                name = "<no name>";
            else if (iname->get_parent() == nullptr && iname->get_short_hpath().empty())
                name = "<Top partition>";
            else
                name = iname->get_short_hpath();
            top->add_msg(kcu_msg_blackbox_unresolved_sub(name));
        }
    }
    // The parent message is created up front but posted only if something was added, so a fully
    // resolved netlist produces no output.
    if (top->get_num_submsg() > 0)
        top->post();
    return result;
}

bool kcu_conformal_formal_verification_is_on(const HDB_NAMESPACE* cap) {
    return formal_tool_is(cap, 1);
}

bool kcu_formality_formal_verification_is_on(const HDB_NAMESPACE* cap) {
    return formal_tool_is(cap, 2);
}

bool kcu_custom_formal_verification_is_on(const HDB_NAMESPACE* cap) {
    return formal_tool_is(cap, 3);
}

// Raises an internal error on purpose, for testing. It fires when the configuration variable is
// switched on, whatever the substate, or when its value names this substate, ignoring case.
void kcu_trigger_substate_ie(const char* substate) {
    const std::string name = substate ? substate : "";
    if (cfg_is_on("kexe_trigger_substate_ie", false) ||
        gen_stricmp(cfg_get_value("kexe_trigger_substate_ie").c_str(), name.c_str()) == 0)
        KCU_INTERNAL_ERROR(("Test Substate Internal Error before execute of " + name).c_str());
}

// ---- settings assignments ----

bool kcu_set_assignment(CMP_FACADE* facade, ACF_VARIABLE_TYPE_ENUM variable, const char* value) {
    KCU_ASSERT(value != nullptr);
    KCU_ASSERT(facade != nullptr);
    HDB_NAMESPACE* cap = facade->get_hdb_section();
    KCU_ASSERT(cap != nullptr);
    // Handed over by address, so the check that follows uses whatever section type the call leaves
    // here, with global as the starting value.
    ACF_SECTION_TYPE_ENUM section_type = ACF_SECTION_TYPE_GLOBAL;
    if (!hdb_set_assignment(cap, &section_type, variable, value, ""))
        return false;
    return kcu_check_new_assignment(facade, section_type, variable, value);
}

bool kcu_set_assignment_in_section(CMP_FACADE* facade, ACF_SECTION_TYPE_ENUM section_type,
                                   ACF_VARIABLE_TYPE_ENUM variable, const char* value,
                                   std::string section_name) {
    KCU_ASSERT(facade != nullptr);
    HDB_NAMESPACE* cap = facade->get_hdb_section();
    KCU_ASSERT(cap != nullptr);
    KCU_ASSERT(value != nullptr);
    if (!hdb_set_assignment_in_section(cap, section_type, variable, value, section_name, ""))
        return false;
    return kcu_check_new_assignment(facade, section_type, variable, value);
}

// Follows up an assignment that has just been stored. Only two cases need work: a family must be
// supported, and a device assignment in the device section must be carried over to the chip entry.
// Other assignments return true untouched.
bool kcu_check_new_assignment(CMP_FACADE* facade, ACF_SECTION_TYPE_ENUM section_type,
                              ACF_VARIABLE_TYPE_ENUM variable, const char* value) {
    const std::string text = value ? value : "";
    if (variable == ACF_VARIABLE_TYPE_FAMILY && !kcu_check_family_support(text.c_str()))
        return false;
    if (section_type != ACF_SECTION_TYPE_DEVICE || variable != ACF_VARIABLE_TYPE_DEVICE)
        return true;
    CDB_DB_ENTRIES* entries = CDB_CMP_ENTRY::get_db_entries(facade->get_hdb_section());
    CDB_CHIP_DB_ENTRY* chip = entries ? entries->get_chip_db_entry() : nullptr;
    // Without a chip entry there is nowhere to put the part, so the assignment is accepted as it
    // stands.
    if (chip == nullptr)
        return true;
    // Upper case is used only to recognise the automatic choice, so "auto" and "Auto" both select
    // the generic part. Real part names are looked up in the caller's spelling.
    std::string upper = text;
    for (char& c : upper)
        c = std::toupper(c, std::locale());
    // Stays false for an unknown part name as well as for a failed set_first_device, so both end
    // in the same message.
    bool ok = false;
    if (upper == "AUTO") {
        chip->set_part_enum(DEV_PART_GENERIC);
        ok = facade->set_first_device(chip, true, nullptr, nullptr, nullptr, nullptr, nullptr);
    } else if (dstr_exists_dev_part_enum_by_string(text)) {
        chip->set_part_enum(dstr_get_dev_part_enum_by_string(text));
        ok = facade->set_first_device(chip, true, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    if (ok)
        return true;
    kcu_post_and_delete(
        kcu_msg_could_not_set_part(acf_get_variable_user_name(ACF_VARIABLE_TYPE_DEVICE), text));
    return false;
}

// Splits at the first equals sign, so "A=b=c" gives the name "A" and the value "b=c". Either
// output pointer may be null. Once an equals sign is found the outputs are written even if the
// result is false: "A=" stores an empty value and returns false. Without an equals sign they are
// left alone.
bool kcu_split_acf_assignment(const char* text, ACF_VARIABLE_TYPE_ENUM* variable, std::string* value) {
    if (text == nullptr)
        return false;
    const std::string whole = text;
    const size_t equals = whole.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string name = whole.substr(0, equals);
    const std::string rest = whole.substr(equals + 1);
    if (variable != nullptr)
        *variable = acf_user_name_to_variable_type(name);
    if (value != nullptr)
        *value = rest;
    return !name.empty() && !rest.empty();
}

// Turns any non-empty text into a partition name not yet used for the top-level entity. The text
// is cut, cleaned and given a leading letter, then numbered if it is taken. For example, "1a-b"
// becomes "1a_b", then "pa_b", and "pa_b_1" if "pa_b" already exists.
std::string kcu_sanitise_partition_name(const ACF_MANAGER& manager, std::string name) {
    KCU_ASSERT(!name.empty());
    ACF_MANAGER* process_manager = ACF_MANAGER::get_acf_manager();
    KCU_ASSERT(process_manager != nullptr);
    // A lock is taken only when none is held, and the flag makes the end of the function release
    // only that one. A caller that already holds a read or write lock keeps it.
    const bool took_lock = !process_manager->is_read_locked() && !process_manager->is_write_locked();
    if (took_lock)
        process_manager->read_lock();
    KCU_ASSERT(process_manager->is_read_locked() || process_manager->is_write_locked());

    if (name.size() > k_partition_name_limit)
        name.resize(k_partition_name_limit);
    // The cast to unsigned char is required because isalnum and isalpha are undefined for negative
    // values other than EOF, which plain char can hold for non-ASCII bytes.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    // The first character is replaced, not preceded, so the length stays within the limit. An
    // underscore written by the loop above is replaced here as well.
    if (!std::isalpha(static_cast<unsigned char>(name[0])))
        name[0] = 'p';

    ACF_ASSIGNMENT_LIST all;
    manager.get_all_assignments(&all, false);
    const std::string top = manager.get_top_level_entity_name();
    std::vector<const ACF_ASSIGNMENT*> partitions;
    for (const ACF_ASSIGNMENT* assignment : all) {
        KCU_ASSERT(assignment != nullptr);
        if (assignment->get_type() != k_partition_variable)
            continue;
        const char* entity = assignment->get_entity_name();
        // Only partitions of the top-level entity can clash. An assignment without an entity
        // counts only when the manager has no top-level entity name either.
        if ((entity != nullptr && top == entity) || (entity == nullptr && top.empty()))
            partitions.push_back(assignment);
    }

    std::string candidate = name;
    // The number is added to the cleaned base name and not to the last candidate, giving "x",
    // "x_1", "x_2" and so on. The candidates all differ and the list is finite, so the search ends
    // after at most one try more than there are partitions.
    int counter = 0;
    for (;;) {
        bool taken = false;
        for (const ACF_ASSIGNMENT* assignment : partitions)
            if (assignment->get_value() == candidate) {
                taken = true;
                break;
            }
        if (!taken)
            break;
        KCU_ASSERT(counter < INT_MAX - 1);
        ++counter;
        candidate = name + "_" + std::to_string(counter);
    }
    if (took_lock)
        process_manager->read_unlock();
    return candidate;
}

void kcu_create_child_partition_set(HDB_INSTANCE_NAME*, KTL_HASH_SET_LITE<HDB_INSTANCE_NAME*>*) {
    KCU_INTERNAL_ERROR("kcu_create_child_partition_set is not provided");
}

// Applies a setting that follows from another choice and reports whether it was applied, was not
// needed, or gave way to an existing value. Settings that do not include the facade's base family
// are left unchanged. The status is examined only when the value would really change, so an
// invalid status goes unnoticed if the values already agree.
int apply_implied_setting(CMP_FACADE* facade, KCU_IMPLIED_SETTING setting) {
    HDB_NAMESPACE* section = facade->get_hdb_section();
    const HDB_OPTION_INTERFACE* target = section;
    if (setting.section_type != ACF_SECTION_TYPE_GLOBAL) {
        target = section->find_section(static_cast<ACF_SECTION_TYPE_ENUM>(setting.section_type), "");
        KCU_ASSERT(target != nullptr);
    }
    const HDB_OPTION* option = HDB_OPTION::get_option(target, setting.variable, true, 4);
    if (option == nullptr)
        KCU_DEBUG("No HDB option was found for %s", acf_get_variable_user_name(setting.variable));
    if (acf_test_variable_trait_of(setting.variable, 66) ||
        !acf_variable_includes_family(setting.variable, facade->get_base_family_enum()))
        return KCU_SETTING_UNCHANGED;
    if (option != nullptr) {
        const std::string& current = option->get_value_str();
        KCU_DEBUG("  Current value of %s is %s", acf_get_variable_user_name(option->get_variable()),
                  current.c_str());
        // A numeric value is compared as a number, so "2" equals "2.0" and no needless write
        // happens. Other text is compared without regard to case.
        const bool equal = KTL_REGEXP::exact_match_exists("-?[0-9]+\\.?[0-9]*", setting.value)
                               ? std::atof(setting.value.c_str()) == std::atof(current.c_str())
                               : gen_stricmp(setting.value.c_str(), current.c_str()) == 0;
        if (equal)
            return KCU_SETTING_UNCHANGED;
    }
    // A default must not replace an existing assignment unless that assignment carries flag 9. A
    // forced setting skips this test and overwrites whatever is there.
    if (setting.status == KCU_IMPLIED_SETTING_DEFAULT_STATE) {
        if (option != nullptr && !option->get_assignment()->test_flag(9))
            return KCU_SETTING_USER_VALUE_KEPT;
    } else if (setting.status != KCU_IMPLIED_SETTING_FORCED_STATE) {
        KCU_INTERNAL_ERROR("status != KCU_IMPLIED_SETTING_INVALID_STATE");
    }
    kcu_set_assignment(facade, setting.variable, setting.value.c_str());
    // Looked up again after the write because option may have been null until now, and the flag
    // has to go on the assignment that is now in effect.
    option = HDB_OPTION::get_option(target, setting.variable, true, 4);
    KCU_ASSERT(option != nullptr);
    option->get_assignment()->set_flag(16);
    KCU_DEBUG("  Set %s to %s", acf_get_variable_user_name(option->get_variable()), setting.value.c_str());
    return KCU_SETTING_APPLIED;
}

// Detaches the message from its report before posting, then deletes it and returns the result of
// the post. The caller gives up ownership and must not use the pointer again.
bool kcu_post_and_delete(MSG_POST* message) {
    message->set_report(nullptr);
    const bool posted = message->post();
    delete message;
    return posted;
}

// Ignores its arguments and refuses in all cases: it posts the message and returns true, which
// tells the caller that the write was turned down.
bool kcu_refuse_settings_file_write(const CMP_FACADE*, const std::string&) {
    kcu_post_and_delete(kcu_msg_khd_disallows_write_settings_files());
    return true;
}

// ---- fake fitter environments ----

namespace {

constexpr auto k_family_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(380);
constexpr auto k_top_level_entity_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(386);

// Facts about the current device that both fake environments copy into their chip entries. The
// device pointer is borrowed from the device manager, so it must not be deleted through this
// struct.
struct FAKE_DEVICE {
    DEV_DEVICE* device = nullptr;
    DEV_FAMILY_ENUM family = DEV_FAMILY_INVALID;
    DEV_FAMILY_ENUM base_family = DEV_FAMILY_INVALID;
    size_t num_tiles = 0;  // HS/LP tiles: one per routing-grid position
};

// Makes the part's device current with its placement and routing data loaded.
FAKE_DEVICE prepare_fake_device(DEV_PART_ENUM part) {
    if (!DMGR_UTILITY::create_device(part))
        KCU_INTERNAL_ERROR("Failed to create the device of the fake fitter environment");
    FAKE_DEVICE result;
    result.device = DMGR_UTILITY::get_current_device();
    KCU_ASSERT(result.device != nullptr && result.device->get_basic_info() != nullptr);
    DEV_DIE_INFO* die = result.device->get_die_info();
    KCU_ASSERT(die != nullptr);
    DYGR_DIE_INFO* dygr = die->get_dygr_die_info();
    KCU_ASSERT(dygr != nullptr);
    // Data is loaded only where it is missing. This has to come before the routing information is
    // read below, since the tile count is worked out from it.
    for (DEV_DIE_INFO_TYPE kind : {DEV_DIE_INFO_TYPE_PLACE, DEV_DIE_INFO_TYPE_ROUTE})
        if (!dygr->is_loaded(kind))
            dygr->load_data(kind, "");
    // A grid 3 wide and 4 high gives 12 tiles. Both sides are widened before the multiplication so
    // that a large grid cannot overflow the narrower type. Without routing information the count
    // stays 0.
    if (const DYGR_ROUTE_INFO* route = dygr->get_route_info())
        result.num_tiles = static_cast<size_t>(route->get_width()) * static_cast<size_t>(route->get_height());
    result.family = result.device->get_basic_info()->get_family_enum();
    result.base_family = DEV_FAMILY_MANAGER().get_base_family_enum(result.family);
    return result;
}

// The family and top-level entity every fake environment sets; their results are not consulted.
void set_fake_environment_assignments(CMP_FACADE* facade, DEV_FAMILY_ENUM family) {
    kcu_set_assignment(facade, k_family_variable, dstr_get_user_string(family).c_str());
    kcu_set_assignment(facade, k_top_level_entity_variable, "top");
}

}  // namespace

// One framework object serves both kinds of fake environment. It is built on the first call and
// lasts until the process exits, so the facade stored in it can be found again during teardown.
KCU_FAKE_FITTER_ENV_FRAMEWORK* kcu_get_fake_fitter_framework() {
    static KCU_FAKE_FITTER_ENV_FRAMEWORK framework;
    return &framework;
}

// Builds a minimal fitter environment in memory, with no project opened: a device, a dummy
// namespace, an empty netlist and a chip entry, tied together by a facade. A part whose device
// cannot be created raises an internal error at the start. Tear it down with
// kcu_destroy_fake_fitter_environment.
CMP_FACADE* kcu_create_fake_fitter_environment(const std::string& part_name) {
    const DEV_PART_ENUM part = dstr_get_dev_part_enum_by_string(part_name);
    const FAKE_DEVICE device = prepare_fake_device(part);
    KHD_ROOT::get().debug_initialize();

    // The dummy namespaces live until process exit: a facade or registration may still name one.
    static std::vector<std::unique_ptr<HDB_NAMESPACE>> dummy_namespaces;
    // The vector stores owning pointers, so ns remains valid when a later call makes the vector
    // grow.
    HDB_NAMESPACE* ns =
        dummy_namespaces.emplace_back(HDB_NAMESPACE::create("hdb_test_dummy_cap", "hdb_test_dummy_cap"))
            .get();
    // The name manager may still be bound to the namespace of an earlier environment, so it is
    // released before being bound to the new one.
    HDB_NAME_MGR::uninit();
    HDB_NAME_MGR::init(ns);

    auto* netlist = new CDB_ATOM_NETLIST();
    netlist->set_own_all_nodes(true);
    netlist->set_namespace(ns);
    auto* chip = new CDB_CHIP_DB_ENTRY(0);
    chip->set_atom_netlist(netlist);
    chip->set_user_family_enum(device.family);
    chip->set_base_family_enum(device.base_family);
    if (netlist->has_own_instance_name())
        KCU_INTERNAL_ERROR("The netlist of the fake fitter environment already has an instance name");
    netlist->set_instance_name(ns->create_instance_name("netlist", "", "", nullptr));
    chip->set_part_enum(part);
    chip->init_pwr_tile_setting_info_if_needed(device.num_tiles);

    HDB_CHIP* hdb_chip = ns->create_chip("fdi_build_chip", 4);
    KCU_ASSERT(hdb_chip != nullptr);
    chip->set_chip(hdb_chip);
    auto* entries = new CDB_DB_ENTRIES(ns);
    // The registry is what links the namespace to the chip entry: kcu_get_chip_entry finds the
    // chip only after the entries are registered and the chip is stored in them.
    CDB_CMP_ENTRY::set_db_entries(ns, entries);
    entries->set_chip_db_entry(chip);

    KCU_FAKE_FITTER_ENV_FRAMEWORK* framework = kcu_get_fake_fitter_framework();
    framework->setup_exe_info(FSTR_EXECUTABLE_FIT);
    CMP_FACADE* facade = kcu_create_facade("./fdi_build", ".", "fdi_build");
    framework->set_facade(facade);
    // The facade needs its HDB section before the assignments at the end, because
    // kcu_set_assignment asserts that there is one.
    facade->set_hdb_section(ns, 0);
    facade->set_device_from_chip_entry(chip);
    set_fake_environment_assignments(facade, device.family);
    return facade;
}

// Builds a fitter environment on a real KHD design, so the namespace, chip entry and netlist come
// from that design instead of being allocated here. The part is given by its enum number. Returns
// null if the project can be neither opened nor created. Tear it down with
// kcu_destroy_khd_fake_fitter_environment.
CMP_FACADE* kcu_create_khd_fake_fitter_environment(int part_number, const std::string& name,
                                                   bool open_project) {
    const auto part = static_cast<DEV_PART_ENUM>(part_number);
    const FAKE_DEVICE device = prepare_fake_device(part);
    KCU_FAKE_FITTER_ENV_FRAMEWORK* framework = kcu_get_fake_fitter_framework();
    framework->setup_exe_info(FSTR_EXECUTABLE_FIT);
    CMP_FACADE* facade = kcu_create_facade(("./" + name).c_str(), ".", name.c_str());
    framework->set_facade(facade);

    KHD_ROOT& root = KHD_ROOT::get();
    if (open_project) {
        // Zero means success for both calls. An existing project is opened; if that fails, a new
        // one is created and then opened, and the second open runs only after a successful
        // creation.
        if (PJC_PROJECT::open(name, "", true, true) != 0) {
            if (PJC_PROJECT::create(name, "", true) != 0 || PJC_PROJECT::open(name, "", true, true) != 0)
                return nullptr;
        }
    } else {
        root.debug_initialize(name, "./" + name);
    }
    KDB_SERVICE* service = root.get_kdb_service();
    KCU_ASSERT(service != nullptr);
    KHD_DESIGN* design = root.create_design("");
    KCU_ASSERT(design != nullptr);
    KHD_PARTITION* top =
        KHD_TEST::create_design_models(*design, service->get_vlnv(name), KHD_SNAPSHOT::FINALIZED);
    KCU_ASSERT(top != nullptr);

    HDB_NAMESPACE& flat_namespace = design->get_flat().get_hdb();
    HDB_NAME_MGR::uninit();
    HDB_NAME_MGR::init(&flat_namespace);

    CDB_CHIP_DB_ENTRY& chip = design->get_flat().get_chip_db();
    // The netlist is only lent: it still belongs to the root partition, which is why teardown sets
    // this pointer back to null.
    chip.set_atom_netlist(&top->get_netlist());
    chip.set_user_family_enum(device.family);
    chip.set_base_family_enum(device.base_family);
    // These flags present the design as already fitted, in line with the finalized snapshot
    // requested for its models above.
    chip.set_netlist_initialized_by_mpp(true);
    chip.set_netlist_good(true);
    chip.set_fit_successful(true);
    chip.set_fit_finished(true);
    chip.set_part_enum(part);
    chip.init_pwr_tile_setting_info_if_needed(device.num_tiles);
    facade->set_hdb_section(&flat_namespace, 0);
    facade->set_device_from_chip_entry(&chip);

    // The entries object is new, but the chip entry stored in it belongs to the design. Teardown
    // has to take the chip out again before the registry frees its entries.
    auto* entries = new CDB_DB_ENTRIES(&flat_namespace);
    CDB_CMP_ENTRY::set_db_entries(&flat_namespace, entries);
    entries->set_chip_db_entry(&chip);
    KCU_ASSERT(CDB_CMP_ENTRY::get_db_entries(&flat_namespace) == entries);
    KCU_ASSERT(chip.get_chip() != nullptr);

    const std::string part_name = dstr_get_user_string(part);
    // The part name goes to the device of the flat chip and to that of the root partition's chip,
    // so the two agree. Either device may be absent and is then skipped.
    if (HDB_DEVICE* hdb_device = chip.get_chip()->get_device())
        hdb_device->set_name(part_name);
    if (HDB_CHIP* root_chip = top->get_hdb().get_chip();
        root_chip != nullptr && root_chip->get_device() != nullptr)
        root_chip->get_device()->set_name(part_name);
    set_fake_environment_assignments(facade, device.family);
    KHD_DATABASE_MODEL_UTILS::flat_load_bcm(*design,
                                            KHD_DATABASE_MODEL_UTILS::FLAT_BCM::DOES_NOT_HAVE_TO_EXIST);
    return facade;
}

// Undoes the registrations of the plain environment: the database entries are freed and the name
// manager is unbound. The dummy namespace, the facade and the current device are left in place.
void kcu_destroy_fake_fitter_environment() {
    CDB_CMP_ENTRY::free_all_db_entries();
    HDB_NAME_MGR::uninit();
}

void kcu_destroy_khd_fake_fitter_environment() {
    // The flat chip entry belongs to the design: detach it before the registry frees its entries. The
    // root partition's netlist it was lent goes back to the partition.
    if (CMP_FACADE* facade = kcu_get_fake_fitter_framework()->get_facade())
        if (CDB_DB_ENTRIES* entries = CDB_CMP_ENTRY::get_db_entries(facade->get_hdb_section())) {
            if (CDB_CHIP_DB_ENTRY* chip = entries->get_chip_db_entry())
                chip->set_atom_netlist(nullptr);
            entries->set_chip_db_entry(nullptr);
        }
    // Freed while the design still exists, because the entries were built on the design's flat
    // namespace. The design is destroyed next, under the same empty name it was created with.
    CDB_CMP_ENTRY::free_all_db_entries();
    KHD_ROOT::get().destroy_design("");
    HDB_NAME_MGR::uninit();
}
