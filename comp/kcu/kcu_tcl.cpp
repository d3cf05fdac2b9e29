// The Tcl package "::korvane::kcu" and its command kcu_report_framework, which prepares and commits
// the report of a flow that has no compiler executable of its own.
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

#include "cmp_kexe.h"
#include "core_atcl.h"
#include "core_fio.h"
#include "core_fstr.h"
#include "devstore_dstr.h"
#include "kcu_assert.h"
#include "kcu_framework_sys.h"
#include "kcu_report_sys.h"
#include "kcu_tcl_sys.h"
#include "kcu_utility_sys.h"
#include "store_acf.h"
#include "store_rdb.h"

namespace {

constexpr const char* k_package = "::korvane::kcu";
constexpr const char* k_version = "1.0";
constexpr auto k_family_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(380);

const ATCL_CALLBACK k_commands[] = {{"kcu_report_framework", kcu_report_framework}};

int tcl_error(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return TCL_ERROR;
}

std::string family_setting(const ACF_MANAGER& acf_mgr) {
    ACF_MGR_INPUT_PARAMETERS query;
    query.set_variable_type(k_family_variable);
    const ACF_ASSIGNMENT* assignment = acf_mgr.get_global_assignment_ptr(query);
    return assignment ? assignment->get_value() : std::string();
}

// The facade is made only once the family is accepted: a refused preparation leaves the framework,
// its facade and the report as they were.
int prepare(Tcl_Interp* interp, ACF_MANAGER& acf_mgr, FSTR_FLOW_ENUM flow) {
    KCU_TCL_FRAMEWORK* framework = KCU_TCL_FRAMEWORK::get();
    KCU_ASSERT(framework != NULL);
    std::optional<std::string> family;
    const bool took_lock = !acf_mgr.is_read_locked() && acf_mgr.read_lock(true);
    if (acf_mgr.is_read_locked()) {
        family = family_setting(acf_mgr);
        if (took_lock)
            acf_mgr.read_unlock();
        if (!dstr_exists_dev_family_enum_by_string(*family) || !kcu_check_family_support(family->c_str()))
            return tcl_error(interp, "ERROR: Family name \"" + *family + "\" is illegal.");
    }
    // The compile's project folder is the open project's, wherever the shell stands (the facade keeps
    // the name alone).
    framework->set_project(kcu_get_open_project_in_folder(acf_mgr).c_str());
    framework->set_cap(acf_mgr.get_active_revision_name().c_str());
    framework->setup_exe_info(flow);
    // The open project's name and revision are legal; a create_facade that fails has posted why.
    if (!framework->create_facade())
        return tcl_error(interp, "ERROR: Cannot prepare the report of revision \"" +
                                     acf_mgr.get_active_revision_name() + "\".");
    if (family) {
        CMP_FACADE* facade = framework->get_facade();
        KCU_ASSERT(facade != 0);
        facade->set_family(dstr_get_dev_family_enum_by_string(*family));
    }
    kcu_prep_report_folder(framework);
    return TCL_OK;
}

// The flow report's folder of the framework's application made current; null when the report has none.
RDB_FOLDER_OBJECT* current_app_folder(RDB_REPORT& flow_report, const KCU_TCL_FRAMEWORK& framework) {
    if (auto* app_folder = dynamic_cast<RDB_FOLDER_OBJECT*>(
            flow_report.get_main_folder()->find_object(framework.get_app_name())))
        flow_report.set_current_folder(app_folder);
    return flow_report.get_current_folder();
}

// Whether the summary has its places: the application's folder of the flow report, and the current
// folder of the report the facade collects the application's panels in (the flow report, or with
// linked reports the application's own).
bool summary_places(KCU_TCL_FRAMEWORK& framework, const RDB_FOLDER_OBJECT* app_folder) {
    RDB_REPORT* report = framework.get_facade()->get_current_rdb_report();
    return app_folder != nullptr && report != nullptr && report->get_current_folder() != nullptr;
}

// Without a prepared flow report of the open revision (no -prepare yet, a refused one, or one of a
// project closed since) there is nothing to commit.
int commit(Tcl_Interp* interp, bool status, ACF_MANAGER& acf_mgr, FSTR_FLOW_ENUM flow) {
    KCU_TCL_FRAMEWORK* framework = KCU_TCL_FRAMEWORK::get();
    if (framework->get_facade() == nullptr)
        return TCL_OK;
    const std::string revision = acf_mgr.get_active_revision_name();
    RDB_REPORT* flow_report = RDB_REPORT::get_report(revision, RDB_REPORT_TYPE(1));
    if (flow_report == nullptr)
        return TCL_OK;
    RDB_FOLDER_OBJECT* current_folder = current_app_folder(*flow_report, *framework);
    // A fitter stage run since the preparation took the reports over (the flow report without the
    // application's folder, the application's linked report gone or without its folder): the report
    // is prepared again.
    if (!summary_places(*framework, current_folder)) {
        if (prepare(interp, acf_mgr, flow) != TCL_OK)
            return TCL_ERROR;
        flow_report = RDB_REPORT::get_report(revision, RDB_REPORT_TYPE(1));
        current_folder = flow_report != nullptr ? current_app_folder(*flow_report, *framework) : nullptr;
    }
    if (!summary_places(*framework, current_folder))
        return tcl_error(interp, "ERROR: The report of revision \"" + revision + "\" has no " +
                                     framework->get_app_name() +
                                     " folder to commit. Run \"kcu_report_framework -prepare\" first.");
    kcu_add_common_summary(framework, status, nullptr);
    kcu_output_report_to_file(framework, kexe_get_command_line(), false, true);
    flow_report->set_current_folder(current_folder->get_parent());
    return TCL_OK;
}

}  // namespace

extern "C" int Kcu_Init(Tcl_Interp* /*interp*/) {
    kcu_kcu_register_tcl();
    return TCL_OK;
}

extern "C" int Kcu_Unload(Tcl_Interp* /*interp*/, int /*flags*/) {
    kcu_kcu_unregister_tcl();
    return TCL_OK;
}

int kcu_kcu_register_tcl() {
    atcl_begin_package_setup(k_package, k_version, nullptr, nullptr, false);
    atcl_register_callbacks(k_commands, std::size(k_commands));
    atcl_end_package_setup();
    Tcl_Interp* interp = atcl_get_interpreter();
    if (interp == nullptr)
        KCU_INTERNAL_ERROR("A Tcl interpreter must exist before registering ::korvane::kcu!");
    return Tcl_PkgProvideEx(interp, k_package, k_version, nullptr);
}

void kcu_kcu_unregister_tcl() {
    Tcl_Interp* interp = atcl_get_interpreter();
    if (interp == nullptr)
        KCU_INTERNAL_ERROR("A Tcl interpreter must exist before unregistering ::korvane::kcu!");
    atcl_begin_package_setup(k_package, k_version, "compileutil", "kcu_kcu", true);
    atcl_unregister_package(interp, k_package);
    atcl_end_package_setup();
    kcu_auto_argument_free_tables();
}

int kcu_report_framework(ClientData /*data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    const int parsed =
        args.process_tcl_command_arguments(interp, objc, objv, kcu_report_framework_definition());
    if (parsed != TCL_OK || args.is_answered())
        return parsed;

    ACF_MANAGER* acf_mgr = ACF_MANAGER::get_acf_manager();
    KCU_ASSERT(acf_mgr != NULL);
    if (!acf_mgr->is_project_open())
        return tcl_error(interp, "ERROR: You must open a project before you can use this command.");
    const std::string app_name = args.get_option_value(KCU_AUTO_ARGUMENT_APP_NAME);
    if (!fstr_exists_flow_enum_by_string(app_name))
        return tcl_error(interp, "ERROR: Application name does not exist: " + app_name +
                                     ". Specify a legal application name.");

    if (args.option_exists(KCU_AUTO_ARGUMENT_PREPARE))
        return prepare(interp, *acf_mgr, fstr_get_flow_enum_by_string(app_name));
    if (args.option_exists(KCU_AUTO_ARGUMENT_COMMIT))
        return commit(interp, args.option_exists(KCU_AUTO_ARGUMENT_STATUS), *acf_mgr,
                      fstr_get_flow_enum_by_string(app_name));
    return TCL_OK;
}
