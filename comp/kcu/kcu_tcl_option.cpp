// Running a Tcl option given to a compiler executable against its project, and the message set-up of
// a Tcl run.
#include <algorithm>
#include <cctype>
#include <locale>
#include <string>

#include "cmp_kexe.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_fstr.h"
#include "core_gen.h"
#include "core_verno.h"
#include "kcu_assert.h"
#include "kcu_framework_sys.h"
#include "kcu_msg.h"
#include "kcu_report_sys.h"
#include "kcu_tcl_sys.h"
#include "kcu_utility_sys.h"
#include "khd_root_sys.h"
#include "store_kdb.h"
#include "sysrt_pjc.h"

namespace {

constexpr auto k_family_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(380);

// The executables for which databases written by another build are refused, in test order.
constexpr FSTR_EXECUTABLE_ENUM k_build_checked_executables[] = {
    static_cast<FSTR_EXECUTABLE_ENUM>(39), static_cast<FSTR_EXECUTABLE_ENUM>(60),
    static_cast<FSTR_EXECUTABLE_ENUM>(29), static_cast<FSTR_EXECUTABLE_ENUM>(50),
    static_cast<FSTR_EXECUTABLE_ENUM>(45)};

// Works on its own copy. The default-constructed locale is the program's global one at the time of
// the call.
std::string upper(std::string text) {
    const std::locale locale;
    for (char& c : text)
        c = std::toupper(c, locale);
    return text;
}

// The first database entry whose name differs from the revision only in letter case; "" for none.
std::string conflicting_revision(const FIO_PATH& project_path, const std::string& revision) {
    // The entries come from the default vendor's directory below GEN_KDB_DIR_NAME in the project's
    // directory. With revision "top", an entry named "TOP" is returned as the conflict, while
    // "top" itself is the revision's own and is skipped.
    FIO_PATH vendor_directory(project_path.directory());
    vendor_directory.cd(GEN_KDB_DIR_NAME).cd(KDB_SERVICE::get_default_vendor_name());
    const std::string wanted = upper(revision);
    for (const std::string& entry : FIO_FILE_SYSTEM::list(vendor_directory)) {
        const FIO_PATH path = FIO_PATH(vendor_directory).cd(entry);
        const std::string name = path.filename().empty() ? path.tail() : path.filename();
        if (name != revision && upper(name) == wanted)
            return name;
    }
    return {};
}

// Identifies the program by the file name of the running executable, so a renamed binary is not
// recognised and its databases go unchecked.
bool running_build_checked_executable() {
    const std::string running = FIO_PATH(gen_get_executable_fullpath()).filename();
    for (FSTR_EXECUTABLE_ENUM e : k_build_checked_executables)
        if (running == fstr_get_exe_name(e))
            return true;
    return false;
}

bool open_project(const KCU_FRAMEWORK& framework, const FIO_PATH& project_path, const std::string& revision) {
    // PJC calls report success as 0. A project that cannot be opened is created and then opened,
    // so a first run on a new project takes three calls.
    if (PJC_PROJECT::open(project_path.fullpath(), revision) != 0) {
        if (PJC_PROJECT::create(project_path.fullpath(), revision) != 0 ||
            PJC_PROJECT::open(project_path.fullpath(), revision) != 0)
            return false;
    }
    kexe_apply_ini_vars();
    // A successful return code is not taken as enough: the caller dereferences the current project
    // right after this function returns true.
    if (PJC_PROJECT::get_current_project() == nullptr) {
        KCU_DEBUG("Failed to open project: %s (revision: %s)", project_path.fullpath().c_str(),
                  revision.c_str());
        kcu_post_and_delete(kcu_msg_project_does_not_exist(framework.get_project()));
        return false;
    }
    return true;
}

}  // namespace

// Runs in a fixed order: names are resolved, conflicts refused, the report file set up, the
// project opened if the script needs it, the option run, the reports written and the project
// closed. False means either a refusal on the way or a failed run; otherwise the result is that of
// kexe_run_tcl_option.
bool kcu_run_tcl_option(KCU_FRAMEWORK* framework, const char* option, const std::list<std::string>* arguments,
                        bool flag) {
    KCU_ASSERT(option != NULL && *option != '\0');
    KCU_ASSERT(framework != NULL);
    const FIO_PATH project_path = kcu_get_project_path(*framework);
    const std::string project_name = kcu_get_design_name(project_path.fullpath().c_str());
    if (project_name.empty())
        return false;
    const std::optional<std::string> revision = kcu_resolve_revision_name(project_name, *framework);
    if (!revision)
        return false;

    // On by default; the ini variable switches the check off. On a file system that ignores letter
    // case, names such as "top" and "TOP" would denote the same files.
    if (!cfg_is_on("kcu_allow_conflicting_revision_names", false)) {
        const std::string existing = conflicting_revision(project_path, *revision);
        if (!existing.empty()) {
            kcu_post_and_delete(kcu_msg_revision_name_conflict(*revision, existing));
            return false;
        }
    }
    if (running_build_checked_executable()) {
        const std::string version =
            pjc_has_databases_from_different_build(project_path.fullpath(), *revision);
        // An empty version means that no database from another build was found. Otherwise the
        // message sets that version beside the running one.
        if (!version.empty()) {
            kcu_post_and_delete(kcu_msg_database_build_conflict(version, ver_get_full_version()));
            return false;
        }
    }

    // Comes after the refusals, so a refused run returns without having touched the report file.
    kcu_set_up_report_file(project_path, *revision, *framework);
    bool opened_here = false;
    bool prepared = true;
    // KHD_ROOT is initialized only when no project is open yet. A missing family assignment is
    // passed on as an empty string.
    if (PJC_PROJECT::get_current_project() == nullptr) {
        const std::string family = framework->get_assignment(k_family_variable).value_or("");
        prepared = KHD_ROOT::get().initialize(project_path.directory(), project_name, *revision, family);
    }
    // Only a project script gets the project opened for it; other kinds of option run with
    // whatever state is already there. A failed initialization skips both the opening and the run.
    if (kexe_get_script_type(option) == KEXE_SCRIPT_TYPE_PROJECT_SCRIPT && prepared) {
        if (PJC_PROJECT::get_current_project() == nullptr &&
            !open_project(*framework, project_path, *revision))
            prepared = false;
        if (prepared) {
            // A project that was open before goes through the same checks and is closed as well.
            const PJC_PROJECT* project = PJC_PROJECT::get_current_project();
            KCU_ASSERT(project->get_active_revision() != NULL);
            // The names are compared without regard to case, since an open project may spell them
            // differently from the framework.
            KCU_ASSERT(gen_stricmp(project->get_name().c_str(), project_name.c_str()) == 0);
            KCU_ASSERT(gen_stricmp(project->get_active_revision()->get_name().c_str(), revision->c_str()) ==
                       0);
            opened_here = true;
        }
    }

    bool result = false;
    if (prepared) {
        framework->parallel_begin();
        result = kexe_run_tcl_option(framework, option, arguments, flag);
        // The report files are written whatever the run returned, and before the project is closed
        // below.
        kcu_write_report_files_for_tcl(framework, nullptr);
    }
    // After a failed open_project the flag is still false, so there is no close without an open
    // project.
    if (opened_here) {
        KCU_ASSERT(PJC_PROJECT::get_current_project() != NULL);
        PJC_PROJECT::close();
    }
    return result;
}

// Derives project and revision just as kcu_run_tcl_option does, but without its conflict checks
// and without opening anything. An empty project name ends it quietly, whereas a revision that
// cannot be resolved is treated as a programming error, so callers must have made sure of it.
void kcu_do_set_up_kmsg_for_tcl_mode(KCU_FRAMEWORK* framework) {
    KCU_ASSERT(framework != NULL);
    const FIO_PATH project_path = kcu_get_project_path(*framework);
    const std::string project_name = kcu_get_design_name(project_path.fullpath().c_str());
    if (project_name.empty())
        return;
    const std::optional<std::string> revision = kcu_resolve_revision_name(project_name, *framework);
    KCU_ASSERT(revision.has_value());
    kcu_set_up_report_file(project_path, *revision, *framework);
}
