/*
 * Keeps the process's current Tcl interpreter and builds command registration, package set-up and
 * script evaluation around it. Installing an interpreter also hands it the static packages and
 * wraps its "load"; this must come before atcl_register_command or atcl_tcl_eval, which fail
 * without one, while functions taking an interpreter work on the one given. Nested permits form a
 * chain through the live permit objects, and just the innermost is consulted. Helpers that run a
 * command for its status or number can put the caller's earlier result back.
 */
#include "core_atcl.h"
#include "core_atcl_permit.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core_fio.h"
#include "core_gen.h"

namespace {
std::atomic<Tcl_Interp*> g_interp{nullptr};
std::atomic<bool> g_dynamically_loading{false};

Tcl_Command create_plain_command(Tcl_Interp* interp, const char* name, Tcl_ObjCmdProc* proc,
                                 ClientData data) {
    // No delete procedure is passed, so nothing frees data when the command goes; its owner must
    // keep it alive as long as the command.
    return Tcl_CreateObjCommand(interp, name, proc, data, nullptr);
}
std::atomic<ATCL_COMMAND_CREATOR> g_command_creator{create_plain_command};

// The original "load" of an interpreter, run with the load flag on.
struct WATCHED_LOAD {
    Tcl_CmdInfo original;
};

int watched_load(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const WATCHED_LOAD* load = static_cast<const WATCHED_LOAD*>(data);
    // The earlier flag is put back rather than cleared, so a load run from inside another load
    // leaves the outer one still marked.
    const bool outer = gen_is_atcl_load();
    gen_set_atcl_load(true);
    const int rc = load->original.objProc(load->original.objClientData, interp, objc, objv);
    gen_set_atcl_load(outer);
    return rc;
}

void delete_watched_load(ClientData data) {
    delete static_cast<WATCHED_LOAD*>(data);
}
}  // namespace

void atcl_watch_load_command(Tcl_Interp* interp) {
    Tcl_CmdInfo info;
    // The test against watched_load keeps a second call from wrapping the wrapper.
    if (interp == nullptr || Tcl_GetCommandInfo(interp, "load", &info) == 0 || info.objProc == watched_load ||
        info.objProc == nullptr)
        return;
    // The copy of the command's info is needed because creating "load" again replaces the
    // original; Tcl frees the copy through delete_watched_load when the wrapper is deleted.
    auto* load = new WATCHED_LOAD{info};
    Tcl_CreateObjCommand(interp, "load", watched_load, load, delete_watched_load);
}

Tcl_Interp* atcl_get_interpreter() {
    return g_interp.load();
}
void atcl_set_interpreter(Tcl_Interp* interp) {
    g_interp.store(interp);
    if (interp != nullptr) {
        atcl_apply_static_packages(interp);
        atcl_watch_load_command(interp);
    }
}
bool atcl_is_dynamically_loading() {
    return g_dynamically_loading.load();
}
void atcl_set_dynamically_loading(bool on) {
    g_dynamically_loading.store(on);
}

bool atcl_begin_package_setup(Tcl_Interp* interp, const char* package, const char*) {
    if (interp == nullptr)
        return false;
    // Creating a namespace that exists gives null, so the lookup lets a repeated set-up succeed.
    return Tcl_CreateNamespace(interp, package, nullptr, nullptr) != nullptr ||
           Tcl_FindNamespace(interp, package, nullptr, 0) != nullptr;
}

bool atcl_end_package_setup(Tcl_Interp* interp, const char* package, const char* version) {
    return interp != nullptr && Tcl_PkgProvide(interp, package, version) == TCL_OK;
}

bool atcl_package_exists(Tcl_Interp* interp, const char* package) {
    // Asks just for a package already provided; unlike Tcl_PkgRequire in atcl_require_tcl_package,
    // it does not try to load one.
    return interp != nullptr && Tcl_PkgPresent(interp, package, nullptr, 0) != nullptr;
}

bool atcl_register_command(const char* name, Tcl_ObjCmdProc* proc, ClientData data) {
    Tcl_Interp* interp = atcl_get_interpreter();
    return interp != nullptr && g_command_creator.load()(interp, name, proc, data) != nullptr;
}

void atcl_set_command_creator(ATCL_COMMAND_CREATOR creator) {
    // Null is mapped here so that atcl_register_command can call the stored pointer without a
    // check.
    g_command_creator.store(creator != nullptr ? creator : create_plain_command);
}

namespace {
ATCL_NESTED_PERMIT*& innermost_permit() {
    static ATCL_NESTED_PERMIT* permit = nullptr;
    return permit;
}
}  // namespace

ATCL_NESTED_PERMIT::ATCL_NESTED_PERMIT(Tcl_ObjCmdProc* proc, const char* word)
    : m_proc(proc), m_word(word), m_outer(innermost_permit()) {
    // Permits must end in reverse order of creation, as local objects do, since the destructor
    // makes m_outer the innermost again. The word is kept as a pointer and must outlive the
    // object.
    innermost_permit() = this;
}

ATCL_NESTED_PERMIT::~ATCL_NESTED_PERMIT() {
    innermost_permit() = m_outer;
}

bool ATCL_NESTED_PERMIT::take(Tcl_ObjCmdProc* proc, int objc, Tcl_Obj* const objv[]) {
    ATCL_NESTED_PERMIT* permit = innermost_permit();
    // A taken inner permit hides an untaken outer one until it is destroyed.
    if (permit == nullptr || permit->m_taken || permit->m_proc != proc)
        return false;
    // Without a word any call of the procedure matches. Otherwise the search starts at 1, past the
    // command's own name, and a call lacking the word leaves the permit untaken.
    bool has_word = permit->m_word == nullptr;
    for (int i = 1; i < objc && !has_word; ++i)
        has_word = std::strcmp(Tcl_GetString(objv[i]), permit->m_word) == 0;
    if (!has_word)
        return false;
    permit->m_taken = true;
    return true;
}

int atcl_tcl_eval(const std::string& script, std::string* result) {
    Tcl_Interp* interp = atcl_get_interpreter();
    if (interp == nullptr)
        return TCL_ERROR;
    int rc = Tcl_EvalEx(interp, script.c_str(), static_cast<int>(script.size()), TCL_EVAL_GLOBAL);
    // On an error this is Tcl's message; without an interpreter the string is left untouched.
    if (result)
        *result = Tcl_GetStringResult(interp);
    return rc;
}

int atcl_eval_file(Tcl_Interp* interp, const std::string& path, std::string* refusal) {
    std::string bytes;
    std::string why;
    if (!fio_read_file(path, bytes, &why)) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("couldn't read file \"%s\": %s", path.c_str(), why.c_str()));
        if (refusal != nullptr)
            *refusal = why;
        return TCL_ERROR;
    }
    // As Tcl reads a script: the system encoding, up to a ^Z.
    if (const size_t end = bytes.find('\x1a'); end != std::string::npos)
        bytes.resize(end);
    Tcl_DString text;
    Tcl_ExternalToUtfDString(nullptr, bytes.data(), static_cast<int>(bytes.size()), &text);
    // With two words "info script" reads the current script name, with three it sets it. New
    // objects start with no references, so each word is held during the call. The returned object
    // belongs to the interpreter and lasts only until its result changes unless the caller holds
    // it.
    const auto info_script = [interp](Tcl_Obj* name) {
        Tcl_Obj* words[] = {Tcl_NewStringObj("::info", -1), Tcl_NewStringObj("script", -1), name};
        const int count = name != nullptr ? 3 : 2;
        for (int i = 0; i < count; ++i)
            Tcl_IncrRefCount(words[i]);
        Tcl_EvalObjv(interp, count, words, TCL_EVAL_GLOBAL);
        for (int i = 0; i < count; ++i)
            Tcl_DecrRefCount(words[i]);
        return Tcl_GetObjResult(interp);
    };
    Tcl_Obj* previous = info_script(nullptr);
    Tcl_IncrRefCount(previous);
    info_script(Tcl_NewStringObj(path.c_str(), static_cast<int>(path.size())));
    // Setting the script name leaves the path as the result; clear it before the script runs.
    Tcl_ResetResult(interp);
    int code = Tcl_EvalEx(interp, Tcl_DStringValue(&text), Tcl_DStringLength(&text), 0);
    Tcl_DStringFree(&text);
    if (code == TCL_RETURN) {
        // A "return" ends the file: one level of it is taken here.
        Tcl_Obj* options = Tcl_GetReturnOptions(interp, code);
        Tcl_IncrRefCount(options);
        Tcl_Obj* key = Tcl_NewStringObj("-level", -1);
        Tcl_IncrRefCount(key);
        Tcl_Obj* level = nullptr;
        int levels = 1;
        if (Tcl_DictObjGet(nullptr, options, key, &level) == TCL_OK && level != nullptr)
            Tcl_GetIntFromObj(nullptr, level, &levels);
        // A plain "return" has level 1, which becomes 0, so Tcl_SetReturnOptions gives the
        // return's own code, normally TCL_OK. "return -level 2" becomes 1 and stays TCL_RETURN for
        // the caller.
        Tcl_DictObjPut(nullptr, options, key, Tcl_NewIntObj(std::max(0, levels - 1)));
        code = Tcl_SetReturnOptions(interp, options);
        Tcl_DecrRefCount(key);
        Tcl_DecrRefCount(options);
    } else if (code == TCL_ERROR) {
        Tcl_AppendObjToErrorInfo(
            interp, Tcl_ObjPrintf("\n    (file \"%s\" line %d)", path.c_str(), Tcl_GetErrorLine(interp)));
    }
    // Putting the script name back runs a command that overwrites the result and error details, so
    // they are saved first; restoring them also gives back code.
    const Tcl_InterpState state = Tcl_SaveInterpState(interp, code);
    info_script(previous);
    Tcl_DecrRefCount(previous);
    return Tcl_RestoreInterpState(interp, state);
}

void atcl_error_msg_impl(Tcl_Interp* interp, const char* text) {
    if (interp != nullptr)
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text ? text : "", -1));
}

bool atcl_require_tcl_package(Tcl_Interp* interp, const char* package) {
    return interp != nullptr && Tcl_PkgRequire(interp, package, nullptr, 0) != nullptr;
}

int atcl_run_internal_tcl_cmd_get_int_result(Tcl_Interp* interp, const char* command, int default_value) {
    if (interp == nullptr)
        return default_value;
    // The reference keeps the earlier result alive while the command replaces it. A command giving
    // "7" returns 7, one giving "abc" returns default_value, and the earlier result comes back in
    // both cases.
    Tcl_Obj* saved = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(saved);
    int value = default_value;
    if (Tcl_EvalEx(interp, command, -1, TCL_EVAL_GLOBAL) != TCL_OK ||
        Tcl_GetIntFromObj(nullptr, Tcl_GetObjResult(interp), &value) != TCL_OK)
        value = default_value;
    Tcl_SetObjResult(interp, saved);
    Tcl_DecrRefCount(saved);
    return value;
}

int atcl_run_internal_tcl_cmd(Tcl_Interp* interp, const char* command, bool restore_result) {
    if (interp == nullptr)
        return TCL_ERROR;
    Tcl_Obj* saved = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(saved);
    const int status = Tcl_EvalEx(interp, command, -1, TCL_EVAL_GLOBAL);
    // Restoring also drops the message of a failed command; the status still tells of the failure.
    if (restore_result)
        Tcl_SetObjResult(interp, saved);
    Tcl_DecrRefCount(saved);
    return status;
}

namespace {
std::atomic<bool> g_ipc_sh_mode{false};
}  // namespace

bool atcl_is_ipc_sh_mode() {
    return g_ipc_sh_mode;
}

void atcl_set_ipc_sh_mode(bool on) {
    g_ipc_sh_mode = on;
}
