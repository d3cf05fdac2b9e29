/*
 * Keeps the process-wide state of a compile run: names, project and revision, queued settings,
 * clocks and the one compile facade, which the framework owns. The option handlers at the end fill
 * that state through the current instance, so a framework must exist before the command line is
 * handled. create_facade then resolves the names, builds the facade and points the report at its
 * file, after which set_assignments applies the queued settings to it. release_databases needs the
 * facade to be present still, and deleting the framework deletes the facade too.
 */
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <list>

#include "core_gen.h"
#include "core_ksym.h"
#include "core_thr.h"
#include "devstore_dmgr.h"
#include "kcu_assert.h"
#include "kcu_framework_sys.h"
#include "kcu_msg.h"
#include "kcu_msg_suppression_lookup_sys.h"
#include "kcu_options_sys.h"
#include "kcu_report_sys.h"
#include "kcu_thread_resource_manager_sys.h"
#include "kcu_utility_sys.h"
#include "khd_cli_sys.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_rdb.h"
#include "sysrt_uc2.h"

namespace {

// Read at the end of set_assignments, where a non-empty value stops the run. It is cast from a raw
// number, so it must stay in step with the numbering of the enum.
constexpr auto k_debug_exit_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(1160);

// Loaded by name at construction, in this order.
const char* const k_device_resource_libraries[] = {"legal_lab",      "legal_lips",     "legal_lblk",
                                                   "store_u2b2_clk", "store_u2b2_dsp", "store_u2b2_ioss",
                                                   "store_u2b2_uib"};

// The closing null lets a reader walk the list without a count.
const char* const k_usages[] = {"<project name> [<options>]", nullptr};

// Does not own the object. The framework constructed last is the current one, and both the
// destructor and end_preparation put this back to null.
KCU_FRAMEWORK* g_instance = nullptr;

// Counts whole seconds of the system clock, so two readings within the same second differ by 0 and
// a change of the clock shifts the result.
int64_t wall_seconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

// Everything behind the framework's single m_data pointer. The four name fields start as empty
// text, so their getters return a valid string before the names are set, and they are bare
// pointers whose targets must outlive the framework.
struct KCU_FRAMEWORK_DATA {
    const char* exe_name = "";
    const char* app_name = "";
    const char* dbg_name = "";
    const char* short_app_name = "";
    CMP_FACADE* facade = nullptr;
    std::string project;
    // The revision text from --rev or --csf. While it is empty, create_facade falls back on the
    // project text.
    std::string cap;
    // Kept in the order given, duplicates included. Values are checked when they are read or
    // applied, not when they are added.
    std::list<KCU_ACF_SETTING> assignments;
    bool tcl_mode = false;
    bool grunt_mode = false;
    bool smart_recompile_enabled = false;
    bool read_ksf = false;
    bool write_ksf = false;
    std::string read_ksf_file;
    std::string write_ksf_directory;
    int64_t start_time = 0;
    GEN_PROCESS_STOPWATCH cpu_stopwatch{"none"};
};

// Both clocks start before the libraries are loaded, so load time counts as run time. The instance
// is published before the loading as well, so code that runs while a library loads can already
// find the framework.
KCU_FRAMEWORK::KCU_FRAMEWORK(FSTR_EXECUTABLE_ENUM e, bool skip_device_libraries)
    : m_data(new KCU_FRAMEWORK_DATA) {
    setup_exe_info(e);
    m_data->start_time = wall_seconds();
    m_data->cpu_stopwatch.start();
    g_instance = this;
    if (skip_device_libraries)
        return;
    // Both scopes last until the constructor returns, so each library below is loaded under them.
    // The inner one is undone first.
    KSYM_MODIFY_NAMESPACE_SCOPE outer(1);
    KSYM_MODIFY_NAMESPACE_SCOPE inner(10);
    // Libraries already present are skipped, so constructing another framework does not load them
    // again.
    for (const char* library : k_device_resource_libraries)
        if (!thr_drl_is_loaded(library))
            thr_drl_load(library);
}

KCU_FRAMEWORK::~KCU_FRAMEWORK() {
    // Cleared first, so code that runs while the facade is being destroyed finds no current
    // framework instead of one half torn down.
    g_instance = nullptr;
    delete m_data->facade;
    delete m_data;
}

KCU_FRAMEWORK* KCU_FRAMEWORK::get_kcu_instance() {
    return g_instance;
}

// The static object is built on the first call, and its base constructor makes it the current
// instance. The null test matters on later calls: after end_preparation the same object becomes
// current again, while a different framework that is current is left in place.
KCU_TCL_FRAMEWORK* KCU_TCL_FRAMEWORK::get() {
    static KCU_TCL_FRAMEWORK instance;
    if (g_instance == nullptr)
        g_instance = &instance;
    return &instance;
}

void KCU_TCL_FRAMEWORK::end_preparation() {
    // The cast gives null both when there is no current framework and when it is not the Tcl one,
    // so a second call, or a call in an ordinary executable, changes nothing. The object is static
    // and is not deleted; its project text and queued settings stay.
    auto* framework = dynamic_cast<KCU_TCL_FRAMEWORK*>(g_instance);
    if (framework == nullptr)
        return;
    framework->set_facade(nullptr);
    kcu_free_all_reports();
    g_instance = nullptr;
}

void KCU_FRAMEWORK::setup_exe_info(FSTR_EXECUTABLE_ENUM e) {
    // The two end markers of the enum are not real executables, so both are excluded before the
    // name lookups.
    KCU_ASSERT(e > FSTR_EXECUTABLE_INVALID && e < FSTR_EXECUTABLE_MAX);
    m_data->exe_name = fstr_get_exe_name(e);
    m_data->app_name = fstr_get_app_name(e);
    m_data->dbg_name = fstr_get_dbg_name(e);
    m_data->short_app_name = fstr_get_short_app_name(e);
}

// Overlays flow names on those of the executable. exe_name is never touched; a flow with the
// debug-name-only trait changes dbg_name alone, and any other flow leaves dbg_name as it was.
void KCU_FRAMEWORK::setup_exe_info(FSTR_FLOW_ENUM e) {
    KCU_ASSERT(e > FSTR_FLOW_INVALID && e < FSTR_FLOW_MAX);
    if (fstr_test_trait_of(e, FSTR_FLOW_TRAIT_DEBUG_NAME_ONLY)) {
        m_data->dbg_name = fstr_get_dbg_name(e);
        return;
    }
    m_data->app_name = fstr_get_app_name(e);
    const char* short_name = fstr_get_short_app_name(e);
    // The short name becomes part of the report file's extension, so a flow without one keeps the
    // name already set.
    if (short_name != nullptr && short_name[0] != '\0')
        m_data->short_app_name = short_name;
}

const char* KCU_FRAMEWORK::get_exe_name() const {
    return m_data->exe_name;
}
const char* KCU_FRAMEWORK::get_app_name() const {
    return m_data->app_name;
}
const char* KCU_FRAMEWORK::get_dbg_name() const {
    return m_data->dbg_name;
}
const char* KCU_FRAMEWORK::get_short_app_name() const {
    return m_data->short_app_name;
}
const char* const* KCU_FRAMEWORK::get_usages() const {
    return k_usages;
}

// Returns true while no project was stored before, which lets the caller notice a second file
// argument. The newer text is kept in either case: "a" then "b" returns true, then false, and
// leaves "b".
bool KCU_FRAMEWORK::process_file_argument(const char* text) {
    const bool was_empty = m_data->project.empty();
    m_data->project = text ? text : "";
    return was_empty;
}

bool KCU_FRAMEWORK::is_tcl_mode() const {
    return m_data->tcl_mode;
}
void KCU_FRAMEWORK::set_tcl_mode() {
    m_data->tcl_mode = true;
}
bool KCU_FRAMEWORK::is_grunt_mode() const {
    return m_data->grunt_mode;
}
void KCU_FRAMEWORK::set_grunt_mode() {
    m_data->grunt_mode = true;
}

void KCU_FRAMEWORK::initialize_usagecast() {
    uc2_compiler_call_init_data();
}

// Null is stored as empty text, because building a std::string from a null pointer is undefined.
void KCU_FRAMEWORK::set_project(const char* text) {
    m_data->project = text ? text : "";
}
// Points into the stored string, so the result goes stale once set_project, process_file_argument
// or create_facade changes the project.
const char* KCU_FRAMEWORK::get_project() const {
    return m_data->project.c_str();
}
void KCU_FRAMEWORK::set_cap(const char* text) {
    m_data->cap = text ? text : "";
}
const char* KCU_FRAMEWORK::get_cap() const {
    return m_data->cap.c_str();
}

void KCU_FRAMEWORK::set_smart_recompile_enabled(bool on) {
    m_data->smart_recompile_enabled = on;
}
bool KCU_FRAMEWORK::smart_recompile_is_enabled() const {
    return m_data->smart_recompile_enabled;
}

void KCU_FRAMEWORK::set_read_ksf(const char* ksf_fullpath) {
    // An empty path is a programming error at this level. The command-line handler turns it away
    // with a message before calling.
    KCU_ASSERT(::gen_strlen(ksf_fullpath) > 0);
    m_data->read_ksf = true;
    m_data->read_ksf_file = ksf_fullpath;
}
bool KCU_FRAMEWORK::is_read_ksf() const {
    return m_data->read_ksf;
}
const char* KCU_FRAMEWORK::get_read_ksf() const {
    return m_data->read_ksf_file.c_str();
}

void KCU_FRAMEWORK::set_write_ksf(const char* ksf_fullpath) {
    KCU_ASSERT(::gen_strlen(ksf_fullpath) > 0);
    m_data->write_ksf = true;
    // The text is kept as a directory, matching the option table, although the parameter is named
    // as a full path.
    m_data->write_ksf_directory = ksf_fullpath;
}
bool KCU_FRAMEWORK::is_write_ksf() const {
    return m_data->write_ksf;
}
const char* KCU_FRAMEWORK::get_write_ksf() const {
    return m_data->write_ksf_directory.c_str();
}

// The value goes to the thread manager's static state and not into m_data, so it is shared by the
// whole process. The range check is in handle_parallel, not here.
void KCU_FRAMEWORK::set_multithread_command_parameter(int value) {
    KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(value);
}

// Passes on whatever facade is set at this moment, which is null before create_facade has
// succeeded.
bool KCU_FRAMEWORK::parallel_begin() {
    return KCU_THREAD_RESOURCE_MANAGER::initialize(m_data->facade, parallel_publicly_supported());
}

int64_t KCU_FRAMEWORK::get_elapsed_time() const {
    return wall_seconds() - m_data->start_time;
}

double KCU_FRAMEWORK::get_elapsed_cpu_time() const {
    return m_data->cpu_stopwatch.get_elapsed_cpu_time();
}

bool KCU_FRAMEWORK::check_if_customer_release() const {
    return gen_debug_is_customer_build();
}

CMP_FACADE* KCU_FRAMEWORK::get_facade() const {
    return m_data->facade;
}

// Takes ownership of the new facade; null just drops the current one. The member is switched
// before the delete, so get_facade does not return the dying object during its destructor. Never
// pass the facade that is already set, since it would be deleted and then registered.
void KCU_FRAMEWORK::set_facade(CMP_FACADE* facade) {
    CMP_FACADE* old = m_data->facade;
    m_data->facade = facade;
    delete old;  // unregisters itself, so the registration follows
    KCU_FACADE_UTIL::get_instance()->set_facade(facade);
}

// Returns false, leaving the facade and project text as they were, when the project or the
// revision yields no design name or no database path comes back. With project "top" and no
// revision given, cap becomes "top" too, and that default stays even on failure.
bool KCU_FRAMEWORK::create_facade() {
    if (m_data->cap.empty()) {
        m_data->cap = m_data->project;
        KCU_DEBUG("Action point defaulting to %s", m_data->cap.c_str());
    }
    // The names are checked before the database path is made, so a project or revision that names
    // no design creates no folder.
    const std::string project_name = kcu_get_design_name(m_data->project.c_str());
    const std::string cap_name = kcu_get_design_name(m_data->cap.c_str());
    const std::string db_path = project_name.empty() || cap_name.empty()
                                    ? std::string()
                                    : kcu_get_project_db_path(m_data->project.c_str());
    bool made = false;
    if (!db_path.empty()) {
        // The database path was worked out from the project text as given, so the shorter design
        // name may replace that text only now.
        m_data->project = project_name;
        m_data->cap = cap_name;
        KCU_DEBUG("KCU_FRAMEWORK => Creating facade");
        KCU_DEBUG("     Project  = %s", m_data->project.c_str());
        KCU_DEBUG("     Cap inst = %s", m_data->cap.c_str());
        set_facade(kcu_create_facade(m_data->project.c_str(), db_path.c_str(), m_data->cap.c_str()));
        // Must follow set_facade, because the revision name in the report path is read from the
        // new facade.
        set_report_file(db_path);
        made = true;
    }
    // Done on both outcomes, so the suppression lookup is in place even when no facade was made.
    MSG_INDEX::get_default_index()->register_lookup_handler(KCU_MSG_SUPPRESSION_LOOKUP::get());
    return made;
}

// Needs a facade. The directory is prepared before the report is pointed into it. The extension is
// the short application name followed by the report extension, so "fit" and ".rpt" would give
// "fit.rpt" after the revision name.
void KCU_FRAMEWORK::set_report_file(const std::string& directory) {
    kcu_make_report_directory(directory, gen_get_project_dir_path(), m_data->facade->get_revision_name());
    const std::string extension = std::string(m_data->short_app_name) +
                                  FIO_EXTENSION_TYPE_INFO::get_extension_string(FIO_EXTENSION_TYPE_REPORT);
    const std::string path =
        FIO_FILE_SYSTEM::makepath("", directory, m_data->facade->get_revision_name(), extension);
    KCU_DEBUG("Report file set to: %s", path.c_str());
    MSG_REPORT* report = msg_get_default_report();
    KCU_ASSERT(report != NULL);
    report->set_output_file(path);
}

// The facade lets go of its databases before the device and the database entries are destroyed.
// The facade object itself stays, and its revision name is still needed at the end to find the
// report to free.
bool KCU_FRAMEWORK::release_databases() {
    CMP_FACADE* facade = m_data->facade;
    KCU_ASSERT(facade != NULL);
    facade->clean_up_and_release_databases(true);
    DMGR_UTILITY::destroy_device();
    CDB_CMP_ENTRY::free_all_db_entries();
    kcu_free_report(facade->get_revision_name(), RDB_REPORT_TYPE(1));
    return true;
}

bool KCU_FRAMEWORK::add_assignment(ACF_VARIABLE_TYPE_ENUM variable, const char* text) {
    m_data->assignments.emplace_back(variable, text);
    return true;
}

bool KCU_FRAMEWORK::has_assignments() const {
    return !m_data->assignments.empty();
}

// Returns the first legal value, so an illegal earlier entry does not hide a later good one. Of
// two legal entries for the same variable the earlier is returned, whereas set_assignments applies
// both in order.
std::optional<std::string> KCU_FRAMEWORK::get_assignment(ACF_VARIABLE_TYPE_ENUM variable) const {
    for (const KCU_ACF_SETTING& setting : m_data->assignments)
        if (setting.get_variable() == variable && HDB_OPTION::value_is_ok(variable, setting.get_value()))
            return setting.get_value();
    return std::nullopt;
}

// An illegal value is only warned about and does not make the result false. A setting that fails
// to apply does, but the remaining ones are still tried.
bool KCU_FRAMEWORK::set_assignments() const {
    bool result = true;
    for (const KCU_ACF_SETTING& setting : m_data->assignments) {
        if (HDB_OPTION::value_is_ok(setting.get_variable(), setting.get_value())) {
            // The call stands before "&& result" on purpose: the other way round, one failure
            // would short-circuit and skip the later settings.
            result =
                kcu_set_assignment(m_data->facade, setting.get_variable(), setting.get_value().c_str()) &&
                result;
        } else {
            MSG_W* warning = kcu_msg_acf_illegal_value(acf_get_variable_user_name(setting.get_variable()),
                                                       setting.get_value());
            warning->post();
            delete warning;
        }
    }
    if (!result)
        return false;
    // Without a facade there is no section to look the debug option up in, so the result is
    // returned as it stands.
    if (m_data->facade == nullptr)
        return result;
    // Looked up only after the settings were applied, so a value given with --set in this run can
    // take effect.
    const auto* option = HDB_DERIVED_OPTION<2>::get_single_option(m_data->facade->get_hdb_section(),
                                                                  k_debug_exit_variable, false);
    if (option != nullptr && !option->get_value_str().empty()) {
        std::cout << "PRINT_DEBUG_MSG_AND_EXIT set : " << option->get_value_str() << std::endl;
        // Here false is a requested stop and not an error; the caller sees the same value as for a
        // failed setting.
        return false;
    }
    return result;
}

// Nothing is written here: the request goes to kcu_refuse_settings_file_write and its answer is
// returned.
bool KCU_FRAMEWORK::write_assignments() const {
    return kcu_refuse_settings_file_write(m_data->facade, "");
}

bool KCU_FRAMEWORK::write_ksf() const {
    // The directory is meaningful only after set_write_ksf, so the caller must test is_write_ksf
    // first.
    KCU_ASSERT(this->is_write_ksf());
    return kcu_refuse_settings_file_write(m_data->facade, m_data->write_ksf_directory);
}

// ---- command-line option tables ----

namespace {

KCU_FRAMEWORK* current_framework() {
    KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance();
    KCU_ASSERT(framework != NULL);
    return framework;
}

// The settings-file and database-path options need a value: an empty or missing one is refused here
// with one line naming the option, so a command-line slip never reaches the framework.
bool has_value(const char* option, const char* argument) {
    if (argument != nullptr && argument[0] != '\0')
        return true;
    std::cerr << "Option --" << option << " requires a non-empty value." << std::endl;
    return false;
}

// Serves both --rev and --csf. Each call replaces the stored text, so the last one on the command
// line wins.
bool handle_revision(void*, const char* argument) {
    current_framework()->set_cap(argument ? argument : "");
    return true;
}

// Unlike kdb_path, a missing value is accepted and recorded as empty text.
bool handle_preserve(void*, const char* argument) {
    KHD_CLI::get().add("preserve", argument ? argument : "");
    return true;
}

bool handle_kdb_path(void*, const char* argument) {
    if (!has_value("kdb_path", argument))
        return false;
    KHD_CLI::get().add("kdb_path", argument);
    return true;
}

bool handle_set(void*, const char* argument) {
    const std::string text = argument ? argument : "";
    // Preset to invalid so that text which splits well but names no known variable is caught below
    // with its own message, separate from the one for a malformed setting.
    ACF_VARIABLE_TYPE_ENUM variable = ACF_VARIABLE_TYPE_INVALID;
    std::string value;
    if (!kcu_split_acf_assignment(text.c_str(), &variable, &value)) {
        std::cerr << "Illegal value for --set option.  Expects --set <assignment>=<setting>.  Got --set "
                  << text << "." << std::endl;
        return false;
    }
    if (variable == ACF_VARIABLE_TYPE_INVALID) {
        std::cerr << "Unknown assignment in setting: " << text << std::endl;
        return false;
    }
    current_framework()->add_assignment(variable, value.c_str());
    // The family is recorded twice: as a queued setting for the facade, and in KHD_CLI for code
    // that reads the command-line values.
    if (variable == ACF_VARIABLE_TYPE_FAMILY)
        KHD_CLI::get().add("family", value);
    return true;
}

bool handle_smart(void*, const char*) {
    current_framework()->set_smart_recompile_enabled(true);
    return true;
}

bool handle_read_ksf(void*, const char* argument) {
    if (!has_value("read_ksf", argument))
        return false;
    current_framework()->set_read_ksf(argument);
    return true;
}

bool handle_write_ksf(void*, const char* argument) {
    if (!has_value("write_ksf", argument))
        return false;
    current_framework()->set_write_ksf(argument);
    return true;
}

bool handle_parallel(void*, const char* argument) {
    // Without an argument -1 goes through unchanged, the same value that handle_parallel_auto
    // sets.
    int value = -1;
    if (argument != nullptr) {
        // Unreadable text becomes 0, so one test refuses it together with zero and negative
        // counts. "4" is passed on as 4, while "0" prints the message and returns false.
        value = kcu_read_processor_count(argument).value_or(0);
        if (value <= 0) {
            std::cerr << "--parallel=" << argument << ": not a processor count" << std::endl;
            return false;
        }
    }
    KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(value);
    return true;
}

bool handle_parallel_auto(void*, const char*) {
    KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(-1);
    return true;
}

constexpr const char* k_common_help = "kcu.options.hlp";
constexpr const char* k_ksf_help = "kcu_ksf.options.hlp";
constexpr const char* k_multithread_help = "kcu_multithread.options.hlp";

// The all-null last row ends the table, since kcu_get_common_options returns a bare pointer
// without a count. New rows go above it.
const KEXE_OPTION_DEFINITION k_common_options[] = {
    {0, "csf", nullptr, nullptr, "csf", 4, 1, handle_revision, "OLD_CSF_ID", k_common_help, nullptr, nullptr,
     nullptr},
    {0, "preserve", nullptr, nullptr, "value", 4, 1, handle_preserve, "PRESERVE", k_common_help, nullptr,
     nullptr, nullptr},
    {0, "kdb_path", nullptr, nullptr, "path", 3, 1, handle_kdb_path, "KDB_PATH", k_common_help, nullptr,
     nullptr, nullptr},
    {0, "set", nullptr, nullptr, "assignment=value", 4, 0, handle_set, "SET_ID", k_common_help, nullptr,
     nullptr, nullptr},
    {0, "smart", nullptr, nullptr, nullptr, 0, 1, handle_smart, "SMART_ID", k_common_help, nullptr, nullptr,
     nullptr},
    {'c', "rev", nullptr, nullptr, "revision name", 4, 0, handle_revision, "CSF_ID", k_common_help, nullptr,
     nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

const KEXE_OPTION_DEFINITION k_ksf_options[] = {
    {0, "read_ksf", nullptr, nullptr, "file", 4, 1, handle_read_ksf, "READ_KSF", k_ksf_help, nullptr, nullptr,
     nullptr},
    {0, "write_ksf", nullptr, nullptr, "directory", 4, 1, handle_write_ksf, "WRITE_KSF", k_ksf_help, nullptr,
     nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Two spellings with separate handlers: --parallel may carry a count, while -p has no long name
// and ignores its argument.
const KEXE_OPTION_DEFINITION k_multithread_options[] = {
    {0, "parallel", nullptr, nullptr, "num_processors", 3, 0, handle_parallel, "THREADS", k_multithread_help,
     nullptr, nullptr, nullptr},
    {'p', nullptr, nullptr, nullptr, nullptr, 1, 0, handle_parallel_auto, "PARALLEL_AUTO", k_multithread_help,
     nullptr, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// The table is constant static data, so the pointer stays valid for the whole run and must not be
// freed. The same holds for the two getters below.
const KEXE_OPTION_DEFINITION* kcu_get_common_options() {
    return k_common_options;
}

const KEXE_OPTION_DEFINITION* kcu_get_ksf_options() {
    return k_ksf_options;
}

const KEXE_OPTION_DEFINITION* kcu_get_multithread_options() {
    return k_multithread_options;
}
