// Command tables, package set-up without an interpreter argument, static packages declared before
// the interpreter exists, and the argument parser of the commands.
#include <mutex>
#include <string>
#include <vector>

#include "core_atcl.h"

namespace {

struct STATIC_PACKAGE {
    std::string name;
    Tcl_PackageInitProc* init;
    Tcl_PackageInitProc* safe_init;
};

struct ATCL_STATE {
    std::mutex mutex;
    std::vector<STATIC_PACKAGE> pending;
    std::string package;
    std::string version;
    bool unloading = false;
};

ATCL_STATE& state() {
    static ATCL_STATE s;
    return s;
}

}  // namespace

void atcl_static_package(const char* name, Tcl_PackageInitProc* init, Tcl_PackageInitProc* safe_init) {
    // Declared for every interpreter (not as loaded into the current one), so that "load {} name"
    // runs the init procedure.
    if (atcl_get_interpreter() != nullptr) {
        Tcl_StaticPackage(nullptr, name, init, safe_init);
        return;
    }
    std::lock_guard<std::mutex> lock(state().mutex);
    state().pending.push_back({name, init, safe_init});
}

void atcl_apply_static_packages(Tcl_Interp* /*interp*/) {
    std::vector<STATIC_PACKAGE> pending;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        pending.swap(state().pending);
    }
    for (const STATIC_PACKAGE& p : pending)
        Tcl_StaticPackage(nullptr, p.name.c_str(), p.init, p.safe_init);
}

Tcl_Interp* atcl_ensure_interpreter() {
    if (Tcl_Interp* interp = atcl_get_interpreter())
        return interp;
    Tcl_FindExecutable(nullptr);
    Tcl_Interp* interp = Tcl_CreateInterp();
    atcl_set_interpreter(interp);
    return interp;
}

bool atcl_begin_package_setup(const char* package, const char* version, const char* /*library*/,
                              const char* /*prefix*/, bool unloading) {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().package = package ? package : "";
        state().version = version ? version : "";
        state().unloading = unloading;
    }
    if (unloading)
        return atcl_get_interpreter() != nullptr;
    return atcl_begin_package_setup(atcl_get_interpreter(), package, version);
}

bool atcl_end_package_setup() {
    std::string package, version;
    bool unloading;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        package = state().package;
        version = state().version;
        unloading = state().unloading;
        state().package.clear();
    }
    if (unloading || package.empty())
        return true;
    return atcl_end_package_setup(atcl_get_interpreter(), package.c_str(), version.c_str());
}

bool atcl_register_callbacks(const ATCL_CALLBACK* table, size_t count) {
    bool all = true;
    for (size_t i = 0; i < count; ++i)
        all = atcl_register_command(table[i].name, table[i].proc) && all;
    return all;
}

// ---- arguments ----

namespace {

void set_error(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
}

std::string usage_of(const ATCL_CMD_DEFINITION& definition) {
    std::string usage = std::string("Usage: ") + definition.command_name;
    for (const ATCL_ARG_DEFINITION& arg : definition.arguments) {
        std::string word = std::string("-") + definition.value_to_name(arg.value);
        if (arg.kind == ATCL_ARG_VALUE)
            word += " <value>";
        usage += arg.required ? " " + word : " [" + word + "]";
    }
    for (const auto& [a, b] : definition.pairs)
        usage += std::string("\n  -") + definition.value_to_name(a) + " | -" + definition.value_to_name(b);
    if (definition.help != nullptr && *definition.help != '\0')
        usage += std::string("\n") + definition.help;
    return usage;
}

}  // namespace

int ATCL_ARGS::process_tcl_command_arguments(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[],
                                             const ATCL_CMD_DEFINITION& definition) {
    m_values.clear();
    m_answered = false;
    for (int i = 1; i < objc; ++i) {
        const std::string word = Tcl_GetString(objv[i]);
        if (word.size() < 2 || word[0] != '-') {
            set_error(interp, "ERROR: Unexpected argument: " + word + ".");
            return TCL_ERROR;
        }
        const int value = definition.name_to_value(word.c_str() + 1);
        if (value >= ATCL_ARG_HELP_SHORT && value <= ATCL_ARG_HELP_LONG) {
            m_answered = true;
            set_error(interp, usage_of(definition));
            return TCL_OK;
        }
        const ATCL_ARG_DEFINITION* found = nullptr;
        for (const ATCL_ARG_DEFINITION& arg : definition.arguments)
            if (arg.value == value)
                found = &arg;
        if (found == nullptr) {
            set_error(interp, "ERROR: Unknown option: " + word + ".");
            return TCL_ERROR;
        }
        std::string text;
        if (found->kind == ATCL_ARG_VALUE) {
            if (i + 1 >= objc) {
                set_error(interp, std::string("ERROR: Option -") + definition.value_to_name(value) +
                                      " requires a value.");
                return TCL_ERROR;
            }
            text = Tcl_GetString(objv[++i]);
        }
        m_values[value] = text;
    }
    for (const ATCL_ARG_DEFINITION& arg : definition.arguments)
        if (arg.required && m_values.count(arg.value) == 0) {
            set_error(interp, std::string("ERROR: Missing required option: -") +
                                  definition.value_to_name(arg.value) + ".");
            return TCL_ERROR;
        }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

bool ATCL_ARGS::option_exists(int value) const {
    return m_values.count(value) != 0;
}

std::string ATCL_ARGS::get_option_value(int value) const {
    auto it = m_values.find(value);
    return it == m_values.end() ? std::string() : it->second;
}
