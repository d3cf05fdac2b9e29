// Tcl options of the executables: their script type, running them in the current interpreter, and
// the INI variables of a project opened for them.
#include <list>
#include <string>

#include "cmp_kexe.h"
#include "core_atcl.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "sysrt_pjc.h"

KEXE_SCRIPT_TYPE kexe_get_script_type(const char* option) {
    const std::string text = option ? option : "";
    const std::string suffix = ".tcl";
    if (text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        return KEXE_SCRIPT_TYPE_PROJECT_SCRIPT;
    return KEXE_SCRIPT_TYPE_COMMAND;
}

int kexe_evaluate_tcl_command(const std::string& command) {
    Tcl_Interp* interp = atcl_ensure_interpreter();
    if (interp == nullptr)
        return TCL_ERROR;
    return Tcl_EvalEx(interp, command.c_str(), static_cast<int>(command.size()), TCL_EVAL_GLOBAL);
}

bool kexe_run_tcl_option(KEXE_FRAMEWORK* /*framework*/, const char* option,
                         const std::list<std::string>* arguments, bool /*flag*/) {
    Tcl_Interp* interp = atcl_ensure_interpreter();
    if (interp == nullptr || option == nullptr)
        return false;
    Tcl_Obj* argv = Tcl_NewListObj(0, nullptr);
    if (arguments != nullptr)
        for (const std::string& a : *arguments)
            Tcl_ListObjAppendElement(interp, argv, Tcl_NewStringObj(a.c_str(), static_cast<int>(a.size())));
    Tcl_SetVar2Ex(interp, "::argv", nullptr, argv, TCL_GLOBAL_ONLY);
    // Read once through the input routine: a FIFO is never waited on.
    if (kexe_get_script_type(option) == KEXE_SCRIPT_TYPE_PROJECT_SCRIPT)
        return atcl_eval_file(interp, option) == TCL_OK;
    return atcl_tcl_eval(option) == TCL_OK;
}

void kexe_apply_ini_vars() {
    if (const PJC_PROJECT* project = PJC_PROJECT::get_current_project())
        cfg_read_project_ini_file(project->get_directory(), false);
}
