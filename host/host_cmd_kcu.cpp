// The host's side of compileutil's Tcl package: "package require ::korvane::kcu" loads the statically
// declared package Kcu; and where the report files of the package's command go.
#include <tcl.h>

#include <filesystem>
#include <string>

#include "core_gen.h"
#include "host_commands.h"
#include "host_preconditions.h"
#include "kcu_tcl_sys.h"

namespace host_cmd_kcu {

// report_output_directory ?dir?: the folder report files are written to; with dir (an existing folder, or
// empty for the default), set first.
int cmd_report_output_directory(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc > 2) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("usage: report_output_directory ?dir?", -1));
        return TCL_ERROR;
    }
    if (objc == 2) {
        const std::string folder = Tcl_GetString(objv[1]);
        std::error_code error;
        if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
            const std::string text =
                "ERROR: The report output directory \"" + folder + "\" is not an existing folder.";
            Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
            return TCL_ERROR;
        }
        gen_set_project_output_directory(folder.c_str());
    }
    const std::string directory = gen_get_project_output_directory();
    Tcl_SetObjResult(interp, Tcl_NewStringObj(directory.c_str(), static_cast<int>(directory.size())));
    return TCL_OK;
}

int register_commands(Tcl_Interp* interp) {
    host_create_command(interp, "report_output_directory", cmd_report_output_directory, HOST_NESTED_OK);
    // Named here so that the shell links compileutil even where unused libraries are dropped.
    Tcl_StaticPackage(nullptr, "Kcu", Kcu_Init, nullptr);
    // The package's command refuses a missing project itself, after its options.
    host_set_command_needs(kcu_report_framework, HOST_NEEDS::CHANGES_SESSION);
    return Tcl_Eval(interp, "package ifneeded ::korvane::kcu 1.0 {load {} Kcu}");
}

const HOST_COMMAND_GROUP k_group(register_commands);

}  // namespace host_cmd_kcu
