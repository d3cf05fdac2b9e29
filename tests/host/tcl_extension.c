/* A compiled Tcl extension as a user would write one, loaded by the host tests with `load`: one object
 * command and one string command, and a probe of which procedure a command runs.
 *
 *   kvext::objcmd ?arg ...?        answers "obj" and its argument count
 *   kvext::strcmd ?arg ...?        answers "str" and its argument count
 *   kvext::procedure NAME          the address of the procedure the command runs (its object procedure,
 *                                  or its string procedure when it has no object one of its own) and
 *                                  the file of the library or program that holds it, as a list
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <tcl.h>

static int obj_command(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    (void)data;
    (void)objv;
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("obj %d", objc - 1));
    return TCL_OK;
}

static int string_command(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]) {
    (void)data;
    (void)argv;
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("str %d", argc - 1));
    return TCL_OK;
}

static int procedure_command(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    Tcl_CmdInfo info;
    void* procedure;
    Dl_info where;
    char address[32];
    Tcl_Obj* answer;
    (void)data;
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "name");
        return TCL_ERROR;
    }
    if (!Tcl_GetCommandInfo(interp, Tcl_GetString(objv[1]), &info)) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("no command \"%s\"", Tcl_GetString(objv[1])));
        return TCL_ERROR;
    }
    procedure = info.isNativeObjectProc ? (void*)info.objProc : (void*)info.proc;
    snprintf(address, sizeof address, "%p", procedure);
    answer = Tcl_NewListObj(0, NULL);
    Tcl_ListObjAppendElement(interp, answer, Tcl_NewStringObj(address, -1));
    Tcl_ListObjAppendElement(
        interp, answer,
        Tcl_NewStringObj(dladdr(procedure, &where) != 0 && where.dli_fname != NULL ? where.dli_fname : "",
                         -1));
    Tcl_SetObjResult(interp, answer);
    return TCL_OK;
}

int Kvext_Init(Tcl_Interp* interp) {
    if (Tcl_CreateNamespace(interp, "::kvext", NULL, NULL) == NULL)
        return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "::kvext::objcmd", obj_command, NULL, NULL);
    Tcl_CreateCommand(interp, "::kvext::strcmd", string_command, NULL, NULL);
    Tcl_CreateObjCommand(interp, "::kvext::procedure", procedure_command, NULL, NULL);
    return Tcl_PkgProvide(interp, "kvext", "1.0");
}
