// Command tables, package set-up without an interpreter argument, static packages declared before
// the interpreter exists, and the argument parser of the commands.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core_atcl.h"

namespace {

// A package declared while there is no interpreter, kept until atcl_apply_static_packages hands it
// to Tcl. The name is copied, so the caller's buffer may go away.
struct STATIC_PACKAGE {
    std::string name;
    Tcl_PackageInitProc* init;
    Tcl_PackageInitProc* safe_init;
};

// The mutex guards the other fields. It is not recursive, so the functions below release it before
// they call into Tcl, whose init procedures may come back here.
struct ATCL_STATE {
    std::mutex mutex;
    std::vector<STATIC_PACKAGE> pending;
    std::vector<std::string> declared;
    std::string package;
    std::string version;
    bool unloading = false;
    std::map<std::string, std::vector<std::string>> commands;  // registered during each package's set-up
};

// Built on the first call, so static initialisers in other files can declare packages in any
// order.
ATCL_STATE& state() {
    static ATCL_STATE s;
    return s;
}

}  // namespace

void atcl_static_package(const char* name, Tcl_PackageInitProc* init, Tcl_PackageInitProc* safe_init) {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().declared.push_back(name);
    }
    // Declared for every interpreter (not as loaded into the current one), so that "load {} name"
    // runs the init procedure.
    if (atcl_get_interpreter() != nullptr) {
        Tcl_StaticPackage(nullptr, name, init, safe_init);
        return;
    }
    std::lock_guard<std::mutex> lock(state().mutex);
    state().pending.push_back({name, init, safe_init});
}

std::vector<std::string> atcl_static_package_declarations() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().declared;
}

// The waiting list is swapped out under the lock, so a second call finds nothing to declare twice.
// The interpreter is not needed, because Tcl_StaticPackage with a null one records the package for
// the whole process.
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
    // Tcl wants this before the first interpreter is created; it prepares the library itself,
    // including its encodings.
    Tcl_FindExecutable(nullptr);
    Tcl_Interp* interp = Tcl_CreateInterp();
    atcl_set_interpreter(interp);
    return interp;
}

// Opens a set-up: names that atcl_register_callbacks registers from here until
// atcl_end_package_setup are filed under this package. When unloading, the result only tells
// whether there is an interpreter.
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

// Takes the package name out of the state, which closes the set-up whatever the outcome. An
// unload, or a call with no set-up open, has nothing to finish and succeeds.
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

// Goes through the whole table even after a failure; false means that at least one command is
// missing, not that none was registered.
bool atcl_register_callbacks(const ATCL_CALLBACK* table, size_t count) {
    bool all = true;
    std::vector<std::string> registered;
    for (size_t i = 0; i < count; ++i)
        if (atcl_register_command(table[i].name, table[i].proc))
            registered.push_back(table[i].name);
        else
            all = false;
    std::lock_guard<std::mutex> lock(state().mutex);
    // Outside a set-up there is no package to file the names under, so atcl_unregister_package
    // will not delete those commands by name.
    if (!state().package.empty()) {
        std::vector<std::string>& names = state().commands[state().package];
        names.insert(names.end(), registered.begin(), registered.end());
    }
    return all;
}

bool atcl_unregister_package(Tcl_Interp* interp, const char* package) {
    if (interp == nullptr)
        return false;
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // Taking the list also empties the package's record, so a second call has no names left to
        // delete and a later set-up starts afresh.
        names.swap(state().commands[package]);
    }
    for (const std::string& name : names)
        Tcl_DeleteCommand(interp, name.c_str());
    if (Tcl_Namespace* ns = Tcl_FindNamespace(interp, package, nullptr, 0))
        Tcl_DeleteNamespace(ns);
    // Without this Tcl would still count the package as present, and a later package require would
    // not load it again.
    const std::string script = std::string("package forget ") + package;
    return Tcl_Eval(interp, script.c_str()) == TCL_OK;
}

// ---- arguments ----

namespace {

void set_error(Tcl_Interp* interp, const std::string& text) {
    if (interp != nullptr)
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
}

// Words follow the order of the definition. Square brackets mark optional arguments, angle
// brackets positional ones and values, so an optional flag x reads [-x].
std::string usage_of(const ATCL_CMD_DEFINITION& definition) {
    std::string usage = std::string("Usage: ") + definition.command_name;
    for (const ATCL_ARG_DEFINITION& arg : definition.arguments) {
        std::string word = arg.positional ? std::string("<") + definition.value_to_name(arg.value) + ">"
                                          : std::string("-") + definition.value_to_name(arg.value);
        if (arg.kind == ATCL_ARG_VALUE && !arg.positional)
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

ATCL_ARGS::~ATCL_ARGS() {
    clear();
}

// Gives back the references taken in parse and empties the lists, so calling it again releases
// nothing twice.
void ATCL_ARGS::clear() {
    for (auto& [value, object] : m_objects)
        Tcl_DecrRefCount(object);
    for (Tcl_Obj* object : m_positional)
        Tcl_DecrRefCount(object);
    m_values.clear();
    m_objects.clear();
    m_positional.clear();
    m_answered = false;
}

int ATCL_ARGS::process_tcl_command_arguments(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[],
                                             const ATCL_CMD_DEFINITION& definition) {
    return parse(interp, objc, objv, definition);
}

// TCL_OK alone does not mean that the command should run: handled is true when the call was
// answered with the usage text.
int ATCL_ARGS::process_tcl_command_arguments(ATCL_CMD* cmd, bool* handled, int objc, Tcl_Obj* const objv[]) {
    const int rc = parse(atcl_get_interpreter(), objc, objv, cmd->get_definition());
    if (handled != nullptr)
        *handled = m_answered;
    return rc;
}

// Starts from an empty state, then walks the words once. A failure returns at the first bad word
// and leaves what was read so far in place until the next clear.
int ATCL_ARGS::parse(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[],
                     const ATCL_CMD_DEFINITION& definition) {
    clear();
    std::vector<const ATCL_ARG_DEFINITION*> positional;
    for (const ATCL_ARG_DEFINITION& arg : definition.arguments)
        if (arg.positional)
            positional.push_back(&arg);
    // Each stored object holds a reference of its own, so it outlives objv; clear drops it.
    const auto keep = [](Tcl_Obj* object) {
        Tcl_IncrRefCount(object);
        return object;
    };
    for (int i = 1; i < objc; ++i) {
        const std::string word = Tcl_GetString(objv[i]);
        // A lone "-" counts as positional, while "-5" has two characters and is looked up as an
        // option.
        if (word.size() < 2 || word[0] != '-') {
            if (m_positional.size() >= positional.size()) {
                set_error(interp, "ERROR: Unexpected argument: " + word + ".");
                return TCL_ERROR;
            }
            // The number of positionals stored so far is the index of the next one, so the first
            // such word goes to positional[0].
            m_values[positional[m_positional.size()]->value] = word;
            m_positional.push_back(keep(objv[i]));
            continue;
        }
        const int value = definition.name_to_value(word.c_str() + 1);
        // Help ends the parse at once, so later words are not looked at and missing required
        // arguments are not reported.
        if (value >= ATCL_ARG_HELP_SHORT && value <= ATCL_ARG_HELP_LONG) {
            m_answered = true;
            set_error(interp, usage_of(definition));
            return TCL_OK;
        }
        const ATCL_ARG_DEFINITION* found = nullptr;
        for (const ATCL_ARG_DEFINITION& arg : definition.arguments)
            if (arg.value == value && !arg.positional)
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
            // The next word is taken whatever it looks like, so "-x -y" gives option x the value
            // "-y".
            ++i;
            text = Tcl_GetString(objv[i]);
            // A repeated option keeps its last value; the reference to the earlier object has to
            // be dropped or it would leak.
            auto old = m_objects.find(value);
            if (old != m_objects.end())
                Tcl_DecrRefCount(old->second);
            m_objects[value] = keep(objv[i]);
        }
        // A flag is stored with empty text, which is enough for option_exists and the required
        // check.
        m_values[value] = text;
    }
    for (const ATCL_ARG_DEFINITION& arg : definition.arguments)
        if (arg.required && m_values.count(arg.value) == 0) {
            set_error(interp, std::string(arg.positional ? "ERROR: Missing required argument: "
                                                         : "ERROR: Missing required option: -") +
                                  definition.value_to_name(arg.value) + ".");
            return TCL_ERROR;
        }
    if (interp != nullptr)
        Tcl_ResetResult(interp);
    return TCL_OK;
}

bool ATCL_ARGS::option_exists(int value) const {
    return m_values.count(value) != 0;
}

// Gives "" both for an absent option and for a flag; option_exists tells them apart.
std::string ATCL_ARGS::get_option_value(int value) const {
    auto it = m_values.find(value);
    return it == m_values.end() ? std::string() : it->second;
}

// Null for flags and positionals, which have no entry in m_objects. The text belongs to the stored
// object, so it must not be used after the next parse or clear.
const char* ATCL_ARGS::get_one_arg_option(int value) const {
    auto it = m_objects.find(value);
    return it == m_objects.end() ? nullptr : Tcl_GetString(it->second);
}

// Borrowed: a caller that keeps the object for longer than this one must take its own reference.
Tcl_Obj* ATCL_ARGS::get_tcl_obj_one_arg_option(int value) const {
    auto it = m_objects.find(value);
    return it == m_objects.end() ? nullptr : it->second;
}

Tcl_Obj* ATCL_ARGS::get_tcl_obj_one_arg_pos_option(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_positional.size() ? m_positional[index] : nullptr;
}
