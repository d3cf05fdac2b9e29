/*
 * Opens a project by reading its project file and the settings file of one revision, then keeps,
 * edits and queries the resulting assignments. ACF_MANAGER::open_project checks the files,
 * ACF_KSF_READER runs the settings file in a restricted Tcl interpreter and collects
 * ACF_ASSIGNMENT objects, and install_revision takes over the finished list, so a failed open
 * leaves the held assignments as they were. Queries walk that list in order and filter it through
 * matches(). Methods that change the list raise m_changes, which tells get_smart_action_digest
 * when its cached hash is stale. The locks are taken by callers, not by the queries.
 */
#include "store_acf.h"
#include "core_fio.h"

#include <tcl.h>

#include <strings.h>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <string_view>

#include "core_atcl.h"
#include "core_msg.h"
#include "devstore_dstr.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned k_msg_project_open_failed = 125041;

// NAME = "value", blanks allowed around the parts.
bool parse_kpf_line(const std::string& line, std::string* key, std::string* value) {
    // PROJECT_REVISION = "top" gives the key PROJECT_REVISION and the value top. The key is made
    // of letters, digits and underscores, and both outputs are written only when the whole line
    // fits.
    size_t i = line.find_first_not_of(" \t");
    size_t key_end = i;
    while (key_end < line.size() &&
           (std::isalnum(static_cast<unsigned char>(line[key_end])) || line[key_end] == '_'))
        ++key_end;
    // On a blank line i and key_end are both npos, so this test returns before line[i] is read.
    if (key_end == i || std::isdigit(static_cast<unsigned char>(line[i])))
        return false;
    size_t eq = line.find_first_not_of(" \t", key_end);
    if (eq == std::string::npos || line[eq] != '=')
        return false;
    size_t open = line.find_first_not_of(" \t", eq + 1);
    if (open == std::string::npos || line[open] != '"')
        return false;
    size_t close = line.find('"', open + 1);
    // The first quote after the opening one ends the value, so a value cannot hold a quote, and
    // only blanks may follow it. An empty value passes here.
    if (close == std::string::npos || line.find_first_not_of(" \t", close + 1) != std::string::npos)
        return false;
    *key = line.substr(i, key_end - i);
    *value = line.substr(open + 1, close - open - 1);
    return true;
}

std::string read_text(const std::string& path, bool* ok) {
    std::string text;
    *ok = fio_read_file(path, text);
    return text;
}

}  // namespace

// Reads a settings file: each command is parsed by Tcl's parser and evaluated in a safe child
// interpreter whose only commands are the two assignment commands.
struct ACF_KSF_READER {
    // Callers fill the reader by aggregate initialisation, so the order of the fields from path to
    // command_text matters to them.
    std::string path;
    std::vector<std::unique_ptr<ACF_ASSIGNMENT>> assignments;
    std::string error;
    // line and command_text describe the command being evaluated: evaluate() sets them before Tcl
    // calls back into assignment(), which copies them into the new object.
    int line = 0;
    std::string command_text;

    // On failure error holds the message, and assignments may already hold the commands that came
    // before the bad one.
    bool read() {
        std::error_code code;
        if (std::filesystem::is_directory(path, code)) {
            error = "Cannot read settings file \"" + path + "\": it is a folder.";
            return false;
        }
        bool ok = false;
        std::string text = read_text(path, &ok);
        if (!ok) {
            error = "Cannot read settings file \"" + path + "\".";
            return false;
        }
        // An editor's UTF-8 byte-order mark is no part of the first command.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);
        static std::once_flag tcl_ready;
        // Tcl's library setup is process-wide, so it runs once, before this reader creates its
        // first interpreter.
        std::call_once(tcl_ready, [] {
            if (atcl_get_interpreter() == nullptr)  // a host has set Tcl up already
                Tcl_FindExecutable(nullptr);
        });
        Tcl_Interp* master = Tcl_CreateInterp();
        // The 1 asks for Tcl's own reduced command set, which restrict() then cuts down further.
        Tcl_Interp* child = Tcl_CreateSlave(master, "ksf", 1);
        // The order matters: no line of the settings file runs unless restrict() has succeeded.
        bool result = child != nullptr&& restrict(child) && evaluate(child, text);
        if (child == nullptr)
            error = "Cannot create the interpreter for settings file \"" + path + "\".";
        // Deleting the master deletes the child too; error texts have been copied out of it by
        // now.
        Tcl_DeleteInterp(master);
        return result;
    }

    // Hides every global command and removes every namespaced one, then adds the assignment commands.
    bool restrict(Tcl_Interp* child) {
        // Walks the namespaces breadth first from :: and collects each command's full name.
        // Trimming the colons turns :: into the pattern ::* and ::tcl into ::tcl::*. It has to run
        // before anything is hidden, since it needs set, while, info and others itself.
        static const char* k_list_commands =
            "set ::_ksf_all {}\n"
            "set ::_ksf_queue [list ::]\n"
            "while {[llength $::_ksf_queue]} {\n"
            "  set ::_ksf_ns [lindex $::_ksf_queue 0]\n"
            "  set ::_ksf_queue [lrange $::_ksf_queue 1 end]\n"
            "  foreach ::_ksf_c [info commands [string trimright $::_ksf_ns :]::*] {lappend ::_ksf_all "
            "$::_ksf_c}\n"
            "  foreach ::_ksf_c [namespace children $::_ksf_ns] {lappend ::_ksf_queue $::_ksf_c}\n"
            "}\n"
            "set ::_ksf_result $::_ksf_all\n"
            "unset ::_ksf_all ::_ksf_queue ::_ksf_ns ::_ksf_c\n"
            "set ::_ksf_result";
        if (Tcl_Eval(child, k_list_commands) != TCL_OK) {
            error = "Cannot prepare the interpreter for settings file \"" + path + "\".";
            return false;
        }
        // The copy with its own reference keeps the names alive when later calls replace the
        // interpreter's result.
        Tcl_Obj* list = Tcl_DuplicateObj(Tcl_GetObjResult(child));
        Tcl_IncrRefCount(list);
        Tcl_UnsetVar(child, "::_ksf_result", TCL_GLOBAL_ONLY);
        int count = 0;
        Tcl_Obj** names = nullptr;
        Tcl_ListObjGetElements(nullptr, list, &count, &names);
        std::vector<std::string> global, qualified;
        for (int i = 0; i < count; ++i) {
            std::string name = Tcl_GetString(names[i]);
            // ::set becomes set and counts as global; ::tcl::mathfunc::abs keeps its inner colons
            // and counts as qualified.
            std::string local = name.rfind("::", 0) == 0 ? name.substr(2) : name;
            (local.find("::") == std::string::npos ? global : qualified).push_back(local);
        }
        Tcl_DecrRefCount(list);
        // Tcl can hide only commands of the global namespace, so the namespaced ones are deleted.
        for (const std::string& name : qualified)
            Tcl_DeleteCommand(child, ("::" + name).c_str());
        for (const std::string& name : global)
            if (Tcl_HideCommand(child, name.c_str(), name.c_str()) != TCL_OK)
                Tcl_DeleteCommand(child, name.c_str());
        // Added after the sweep, which would otherwise hide them too. this is passed as client
        // data, so the reader must outlive the child; read() deletes the interpreter before it
        // returns.
        Tcl_CreateObjCommand(child, "set_global_assignment", &ACF_KSF_READER::set_global, this, nullptr);
        Tcl_CreateObjCommand(child, "set_instance_assignment", &ACF_KSF_READER::set_instance, this, nullptr);
        return true;
    }

    // Lines are counted on from the last offset asked for, so reading a file stays linear.
    size_t counted_to = 0;
    int counted_lines = 1;
    int line_of(const std::string& text, size_t offset) {
        offset = std::min(offset, text.size());
        // An offset behind the last one forces a recount from the start of the text.
        if (offset < counted_to) {
            counted_to = 0;
            counted_lines = 1;
        }
        counted_lines +=
            static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted_to),
                                        text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
        counted_to = offset;
        return counted_lines;
    }

    // Handles one command at a time, so that each assignment can keep its own text and line
    // number. It stops at the first error.
    bool evaluate(Tcl_Interp* child, const std::string& text) {
        const char* begin = text.c_str();
        const char* p = begin;
        const char* end = begin + text.size();
        while (p < end) {
            Tcl_Parse parse;
            if (Tcl_ParseCommand(child, p, static_cast<int>(end - p), 0, &parse) != TCL_OK) {
                const char* at = parse.term >= p && parse.term <= end ? parse.term : p;
                return fail(line_of(text, static_cast<size_t>(at - begin)), Tcl_GetStringResult(child));
            }
            const char* next = parse.commandStart + parse.commandSize;
            // A stretch with only blanks or comments parses to zero words and is stepped over.
            if (parse.numWords > 0) {
                line = line_of(text, static_cast<size_t>(parse.commandStart - begin));
                command_text.assign(parse.commandStart, static_cast<size_t>(parse.commandSize));
                // commandSize includes the terminator, so a closing newline or semicolon is cut
                // from the stored text.
                while (!command_text.empty() && (command_text.back() == '\n' || command_text.back() == ';' ||
                                                 command_text.back() == ' ' || command_text.back() == '\r'))
                    command_text.pop_back();
                int status = Tcl_EvalEx(child, parse.commandStart, parse.commandSize, TCL_EVAL_GLOBAL);
                if (status != TCL_OK) {
                    // A successful parse may own memory, so this early exit has to free it as
                    // well.
                    Tcl_FreeParse(&parse);
                    return fail(line, Tcl_GetStringResult(child));
                }
            }
            Tcl_FreeParse(&parse);
            if (next <= p)
                break;
            p = next;
        }
        return true;
    }

    bool fail(int at_line, const std::string& message) {
        error = "Error in settings file \"" + path + "\", line " + std::to_string(at_line) + ": " + message;
        return false;
    }

    static int set_global(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
        return static_cast<ACF_KSF_READER*>(data)->assignment(interp, objc, objv, false);
    }
    static int set_instance(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
        return static_cast<ACF_KSF_READER*>(data)->assignment(interp, objc, objv, true);
    }

    static int tcl_error(Tcl_Interp* interp, const std::string& text) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
        return TCL_ERROR;
    }

    // Serves both commands; instance decides whether -to and -from are known. The new object joins
    // assignments only after all checks, so a failing command leaves none behind.
    int assignment(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], bool instance) {
        const std::string command = Tcl_GetString(objv[0]);
        auto a = std::make_unique<ACF_ASSIGNMENT>();
        bool has_name = false, has_value = false;
        for (int i = 1; i < objc; ++i) {
            std::string word = Tcl_GetString(objv[i]);
            // Steps i onto the option's value, so that word is taken as it is even if it starts
            // with a dash.
            auto option_value = [&](std::string* out) {
                if (i + 1 >= objc)
                    return false;
                *out = Tcl_GetString(objv[++i]);
                return true;
            };
            std::string library;
            if (word == "-name") {
                if (!option_value(&a->m_variable_string))
                    return tcl_error(interp, command + ": option -name needs a value");
                has_name = true;
            } else if (word == "-to" && instance) {
                if (!option_value(&a->m_to))
                    return tcl_error(interp, command + ": option -to needs a value");
            } else if (word == "-from" && instance) {
                if (!option_value(&a->m_from))
                    return tcl_error(interp, command + ": option -from needs a value");
            } else if (word == "-entity") {
                if (!option_value(&a->m_entity))
                    return tcl_error(interp, command + ": option -entity needs a value");
            } else if (word == "-section_id") {
                if (!option_value(&a->m_section_id))
                    return tcl_error(interp, command + ": option -section_id needs a value");
            } else if (word == "-library") {
                if (!option_value(&library))
                    return tcl_error(interp, command + ": option -library needs a value");
                a->m_arguments[ACF_ARGUMENT_TYPE_LIBRARY] = library;
            } else if (word == "-shared") {
                a->m_arguments[ACF_ARGUMENT_TYPE_SHARED] = "on";
            } else if (word == "-read_once") {
                a->m_arguments[ACF_ARGUMENT_TYPE_READ_ONCE] = "on";
            } else if (!word.empty() && word[0] == '-' && !has_value) {
                // Reached by -to and -from in a global assignment too. The value may stand before,
                // between or after the options.
                return tcl_error(interp, command + ": unknown option \"" + word + "\"");
            } else if (!has_value) {
                a->m_value = word;
                has_value = true;
            } else {
                return tcl_error(interp, command + ": unexpected argument \"" + word + "\"");
            }
        }
        // Flags are used instead of testing for empty text, because an empty word counts as a
        // given value here.
        if (!has_name || !has_value)
            return tcl_error(interp, "usage: " + command + " -name NAME VALUE" +
                                         (instance ? " -to TARGET" : "") +
                                         " ?-entity ENTITY? ?-section_id SECTION?");
        if (instance && a->m_to.empty())
            return tcl_error(interp, command + ": option -to is required");
        a->m_type = acf_string_to_variable_type(a->m_variable_string);
        if (a->m_type == ACF_VARIABLE_TYPE_INVALID)
            return tcl_error(interp, "unknown assignment name \"" + a->m_variable_string + "\"");
        if (!acf_is_legal_value(a->m_type, a->m_value))
            return tcl_error(interp, "illegal value \"" + a->m_value + "\" for assignment \"" +
                                         a->m_variable_string + "\"");
        a->m_file_command = command_text;
        a->m_line = line;
        // Appending keeps file order, and first-match queries return the earliest fitting entry.
        assignments.push_back(std::move(a));
        return TCL_OK;
    }
};

// Assignments.

const std::string& ACF_ASSIGNMENT::get_value(bool) const {
    return m_value;
}

std::string ACF_ASSIGNMENT::get_argument_value(ACF_ARGUMENT_TYPE_ENUM argument) const {
    auto it = m_arguments.find(argument);
    return it == m_arguments.end() ? std::string() : it->second;
}

// Booleans are compared by truth, so another spelling of the same state counts as the default;
// other types need identical text. A variable without a default never counts.
bool ACF_ASSIGNMENT::is_default_value() const {
    std::string def = acf_get_variable_default_value(m_type, DEV_FAMILY_NONE);
    if (acf_get_value_type(m_type) == ACF_VALUE_TYPE_BOOLEAN && !def.empty())
        return acf_value_is_true(def) == acf_value_is_true(m_value);
    return !def.empty() && def == m_value;
}

void ACF_ASSIGNMENT::append_tcl_set_command(std::string& out) const {
    auto word = [&out](const std::string& text) {
        // Words with blanks or Tcl special characters are braced, so Tcl does not split or
        // substitute them; empty text becomes {} so that it still counts as a word.
        const bool braces = text.empty() || text.find_first_of(" \t\n;$[]{}\"\\") != std::string::npos;
        if (braces)
            out += '{';
        out += text;
        if (braces)
            out += '}';
    };
    out += is_global() ? "set_global_assignment -name " : "set_instance_assignment -name ";
    word(m_variable_string.empty() ? acf_get_variable_user_name(m_type) : m_variable_string);
    out += ' ';
    word(m_value);
    // Empty fields are left out: an instance assignment with name N, value "a b" and target t
    // gives set_instance_assignment -name N {a b} -to t.
    for (const auto& [flag, text] : {std::pair<const char*, const std::string&>{" -to ", m_to},
                                     {" -from ", m_from},
                                     {" -entity ", m_entity},
                                     {" -section_id ", m_section_id}})
        if (!text.empty()) {
            out += flag;
            word(text);
        }
}

bool ACF_ASSIGNMENT::get_variable_tcl_set_command(std::string* text, const char*) const {
    if (text == nullptr)
        return false;
    std::string out;
    append_tcl_set_command(out);
    *text = std::move(out);
    return true;
}

bool ACF_ASSIGNMENT::get_variable_original_tcl_command_from_file(std::string* text) const {
    // Only the settings file reader stores this text, so an assignment made by set_assignment has
    // none. text may be null to ask whether it exists.
    if (m_file_command.empty())
        return false;
    if (text)
        *text = m_file_command;
    return true;
}

bool ACF_MGR_INPUT_PARAMETERS::add_argument(ACF_ARGUMENT_TYPE_ENUM argument, const char* value) {
    // Just these three arguments are accepted, and a null value is refused before it could reach
    // the string.
    if ((argument != ACF_ARGUMENT_TYPE_LIBRARY && argument != ACF_ARGUMENT_TYPE_SHARED &&
         argument != ACF_ARGUMENT_TYPE_READ_ONCE) ||
        value == nullptr)
        return false;
    m_arguments[argument] = value;
    return true;
}

// The revision manager.

ACF_REVISION_MANAGER::ACF_REVISION_MANAGER() = default;
ACF_REVISION_MANAGER::~ACF_REVISION_MANAGER() = default;

std::string ACF_REVISION_MANAGER::get_top_level_entity_name() const {
    for (const auto& a : m_assignments)
        if (a->m_type == ACF_VARIABLE_TYPE_TOP_LEVEL_ENTITY_NAME && a->is_global())
            return a->m_value;
    // Without a global top-level assignment the revision's name serves as the entity name.
    return m_revision;
}

bool ACF_REVISION_MANAGER::read_lock(bool) {
    std::lock_guard<std::mutex> lock(m_lock_mutex);
    // Locks are counted, not waited for; each successful read_lock needs one read_unlock.
    ++m_read_locks;
    return true;
}

void ACF_REVISION_MANAGER::read_unlock() {
    std::lock_guard<std::mutex> lock(m_lock_mutex);
    // A surplus unlock is ignored, so the count stays at zero or above.
    if (m_read_locks > 0)
        --m_read_locks;
}

bool ACF_REVISION_MANAGER::write_lock(bool) {
    std::lock_guard<std::mutex> lock(m_lock_mutex);
    // The one case in which a write lock is refused; otherwise holders are counted.
    if (m_write_lock_refused)
        return false;
    ++m_write_locks;
    return true;
}

void ACF_REVISION_MANAGER::write_unlock(bool) {
    std::lock_guard<std::mutex> lock(m_lock_mutex);
    if (m_write_locks > 0)
        --m_write_locks;
}

bool ACF_REVISION_MANAGER::is_read_locked() const {
    std::lock_guard<std::mutex> lock(m_lock_mutex);
    return m_read_locks > 0;
}

bool ACF_REVISION_MANAGER::is_write_locked() const {
    std::lock_guard<std::mutex> lock(m_lock_mutex);
    return m_write_locks > 0;
}

// Fields left empty in the query match anything, and a set type takes precedence over the variable
// name.
bool ACF_REVISION_MANAGER::matches(const ACF_ASSIGNMENT& a, const ACF_MGR_INPUT_PARAMETERS& q) {
    if (q.m_type != ACF_VARIABLE_TYPE_INVALID) {
        if (a.m_type != q.m_type)
            return false;
    } else if (!q.m_variable_string.empty() && acf_string_to_variable_type(q.m_variable_string) != a.m_type) {
        return false;
    }
    if (!q.m_to.empty() && a.m_to != q.m_to)
        return false;
    if (!q.m_from.empty() && a.m_from != q.m_from)
        return false;
    if (!q.m_section_id.empty() && a.m_section_id != q.m_section_id)
        return false;
    // An assignment without an entity fits any queried entity: a query for alu accepts alu and the
    // empty name, but not rom.
    if (q.m_use_entity && !q.m_entity.empty() && !a.m_entity.empty() && a.m_entity != q.m_entity)
        return false;
    return true;
}

ACF_ASSIGNMENT* ACF_REVISION_MANAGER::set_assignment(const ACF_MGR_INPUT_PARAMETERS& params) {
    if (m_revision.empty())
        return nullptr;
    ACF_VARIABLE_TYPE_ENUM type = params.m_type != ACF_VARIABLE_TYPE_INVALID
                                      ? params.m_type
                                      : acf_string_to_variable_type(params.m_variable_string);
    // Unknown names and illegal values leave before anything changes, m_changes included.
    if (acf_get_variable_info(type) == nullptr || !acf_is_legal_value(type, params.m_value))
        return nullptr;
    std::string entity = params.m_use_entity ? params.m_entity : std::string();
    ++m_changes;
    // For a list variable the value is part of the identity: setting a.v and then b.v makes two
    // entries, while for another variable the second value replaces the first.
    const bool list = acf_test_variable_trait_of(type, ACF_VARIABLE_TRAIT_TYPE_LIST);
    for (auto& a : m_assignments)
        if (a->m_type == type && a->m_entity == entity && a->m_to == params.m_to &&
            a->m_from == params.m_from && a->m_section_id == params.m_section_id &&
            (!list || a->m_value == params.m_value)) {
            a->m_value = params.m_value;
            a->m_arguments = params.m_arguments;
            return a.get();
        }
    auto a = std::make_unique<ACF_ASSIGNMENT>();
    a->m_type = type;
    a->m_variable_string =
        params.m_variable_string.empty() ? acf_get_variable_user_name(type) : params.m_variable_string;
    a->m_value = params.m_value;
    a->m_entity = entity;
    a->m_to = params.m_to;
    a->m_from = params.m_from;
    a->m_section_id = params.m_section_id;
    a->m_arguments = params.m_arguments;
    m_assignments.push_back(std::move(a));
    // The manager owns the object. Its address survives growth of the vector, which holds
    // pointers, but not install_revision or clear_revision.
    return m_assignments.back().get();
}

ACF_ASSIGNMENT* ACF_REVISION_MANAGER::get_global_assignment_ptr(
    const ACF_MGR_INPUT_PARAMETERS& params) const {
    for (const auto& a : m_assignments)
        if (a->is_global() && matches(*a, params))
            return a.get();
    return nullptr;
}

bool ACF_REVISION_MANAGER::get_global_int_value(const ACF_MGR_INPUT_PARAMETERS& params, int* value) const {
    std::string text;
    if (const ACF_ASSIGNMENT* a = get_global_assignment_ptr(params)) {
        text = a->m_value;
    } else {
        const ACF_VARIABLE_TYPE_ENUM type = params.m_type != ACF_VARIABLE_TYPE_INVALID
                                                ? params.m_type
                                                : acf_string_to_variable_type(params.m_variable_string);
        // The default is used only when no assignment fits; an assignment whose text is not an
        // integer makes the call fail.
        text = acf_get_variable_default_value(type, DEV_FAMILY_NONE);
    }
    try {
        size_t used = 0;
        // stoi throws on text without a number or beyond int, and stops at the first other
        // character: 12ns leaves used at 2, not 4, and is refused.
        const int number = std::stoi(text, &used);
        if (used != text.size())
            return false;
        *value = number;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

ACF_ASSIGNMENT* ACF_REVISION_MANAGER::get_instance_assignment_ptr(
    const ACF_MGR_INPUT_PARAMETERS& params) const {
    for (const auto& a : m_assignments)
        if (!a->m_to.empty() && matches(*a, params))
            return a.get();
    return nullptr;
}

bool ACF_REVISION_MANAGER::get_global_assignment_coll(const ACF_MGR_INPUT_PARAMETERS& params,
                                                      ACF_ASSIGNMENT_LIST* list) const {
    // list is appended to, so the return value compares sizes to tell whether this call added
    // anything.
    size_t before = list->size();
    for (const auto& a : m_assignments)
        if (a->is_global() && matches(*a, params))
            list->push_back(a.get());
    return list->size() > before;
}

bool ACF_REVISION_MANAGER::get_instance_assignment_coll(const ACF_MGR_INPUT_PARAMETERS& params,
                                                        ACF_ASSIGNMENT_LIST* list) const {
    size_t before = list->size();
    for (const auto& a : m_assignments)
        if (!a->m_to.empty() && matches(*a, params))
            list->push_back(a.get());
    return list->size() > before;
}

bool ACF_REVISION_MANAGER::get_assignment_coll(const ACF_MGR_INPUT_PARAMETERS* params,
                                               ACF_ASSIGNMENT_LIST* list, bool) const {
    size_t before = list->size();
    for (const auto& a : m_assignments)
        if (params == nullptr || matches(*a, *params))
            list->push_back(a.get());
    return list->size() > before;
}

// Takes data by value and moves it in; the old assignments are destroyed, so pointers to them end
// here.
void ACF_REVISION_MANAGER::install_revision(REVISION_DATA data) {
    ++m_changes;
    m_revision = std::move(data.revision);
    m_revision_path = std::move(data.revision_path);
    m_assignments = std::move(data.assignments);
}

void ACF_REVISION_MANAGER::clear_revision() {
    ++m_changes;
    m_revision.clear();
    m_revision_path.clear();
    m_assignments.clear();
    // The family override goes with the revision, so it has to be set again after closing.
    m_family_override.clear();
}

// The settings manager.

ACF_MANAGER* ACF_MANAGER::get_acf_manager() {
    static ACF_MANAGER manager;
    return &manager;
}

// Records and posts the error and passes status back, so callers can return the call itself.
ACF_MANAGER::STATUS ACF_MANAGER::fail(STATUS status, const std::string& text) {
    m_last_status = status;
    m_last_error = text;
    auto* message = new MSG_E;
    message->fill_args("%1!s!/EACF_PROJECT_OPEN_FAILED", text);
    message->set_id(k_msg_project_open_failed);
    message->post();
    delete message;
    return status;
}

// Each check returns through fail() before any project field changes; the members are set only
// once the settings file has been read in full.
ACF_MANAGER::STATUS ACF_MANAGER::open_project(const std::string& directory, const std::string& project,
                                              const std::string& revision, bool, bool, bool, bool, bool,
                                              bool) {
    if (m_open)
        return fail(PROJECT_ALREADY_OPEN, "Cannot open project \"" + project + "\": project \"" + m_project +
                                              "\" is already open.");
    // chip and chip.kpf name the same project.
    std::string name = project;
    if (fs::path(name).extension() == ".kpf")
        name = fs::path(name).stem().string();
    std::error_code ec;
    // An empty directory means the current one. The path is made absolute, so later changes of the
    // working directory do not affect it.
    fs::path dir =
        fs::absolute(directory.empty() ? fs::path(".") : fs::path(directory), ec).lexically_normal();
    std::string dir_text = dir.string();
    // Normalising /work/. leaves /work/, which becomes /work here; a lone / stays.
    while (dir_text.size() > 1 && dir_text.back() == '/')
        dir_text.pop_back();
    std::string kpf = (dir / (name + ".kpf")).string();

    bool ok = false;
    std::string text = read_text(kpf, &ok);
    if (!ok)
        return fail(PROJECT_FILE_MISSING, "Project file \"" + kpf + "\" does not exist or cannot be read.");
    std::vector<std::string> revisions;
    std::string khd_mode;
    std::istringstream lines(text);
    std::string line;
    // number counts skipped lines too, so messages point at the real line of the file.
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#')
            continue;
        std::string key, value;
        if (!parse_kpf_line(line, &key, &value))
            return fail(PROJECT_FILE_ERROR, "Error in project file \"" + kpf + "\", line " +
                                                std::to_string(number) + ": expected NAME = \"value\".");
        if (key == "PROJECT_REVISION") {
            if (value.empty())
                return fail(PROJECT_FILE_ERROR, "Error in project file \"" + kpf + "\", line " +
                                                    std::to_string(number) + ": empty revision name.");
            // File order is kept, since the first revision is the default.
            revisions.push_back(value);
        } else if (key == "KHD_MODE") {
            khd_mode = value;
        }
    }
    if (revisions.empty())
        return fail(NO_REVISION, "Project file \"" + kpf + "\" names no revision.");
    std::string active = revision.empty() ? revisions.front() : revision;
    // An explicitly requested revision has to be listed in the project file; its settings file
    // existing is not enough.
    if (std::find(revisions.begin(), revisions.end(), active) == revisions.end())
        return fail(UNKNOWN_REVISION,
                    "Revision \"" + active + "\" is not a revision of project file \"" + kpf + "\".");
    std::string ksf = (dir / (active + ".ksf")).string();
    if (!fs::exists(ksf, ec))
        return fail(SETTINGS_FILE_MISSING,
                    "Settings file \"" + ksf + "\" of revision \"" + active + "\" does not exist.");
    ACF_KSF_READER reader{ksf, {}, {}, 0, {}};
    if (!reader.read())
        return fail(SETTINGS_FILE_ERROR, reader.error);

    REVISION_DATA data{active, ksf, std::move(reader.assignments)};
    // The override is read before the new revision goes in and set again after it, so opening a
    // project keeps it.
    std::string override_family = get_command_line_family_override();
    install_revision(std::move(data));
    set_command_line_family_override(override_family);
    m_open = true;
    m_project = name;
    m_directory = dir_text;
    m_project_file = kpf;
    m_khd_mode = khd_mode;
    m_revisions = std::move(revisions);
    m_last_status = LEGAL;
    m_last_error.clear();
    return LEGAL;
}

void ACF_MANAGER::close_project(bool) {
    if (!m_open)
        return;
    clear_revision();
    m_open = false;
    m_project.clear();
    m_directory.clear();
    m_project_file.clear();
    m_khd_mode.clear();
    m_revisions.clear();
}

// Replaces the contents of list, unlike the assignment collectors, which append.
bool ACF_MANAGER::get_list_of_revisions_for_project(std::vector<std::string>* list) const {
    list->assign(m_revisions.begin(), m_revisions.end());
    return !list->empty();
}

bool ACF_MANAGER::check_for_revision_files(const std::string& revision_path) const {
    if (revision_path.empty())
        return false;
    std::error_code ec;
    fs::path path(revision_path);
    // The suffix is appended, not swapped: top.v2 becomes top.v2.ksf.
    if (path.extension() != ".ksf")
        path += ".ksf";
    return fs::is_regular_file(path, ec);
}

DEV_FAMILY_ENUM ACF_MANAGER::get_project_family_enum() const {
    std::string text = get_command_line_family_override();
    if (text.empty()) {
        ACF_MGR_INPUT_PARAMETERS q;
        q.set_variable_type(ACF_VARIABLE_TYPE_FAMILY);
        if (const ACF_ASSIGNMENT* a = get_global_assignment_ptr(q))
            text = a->get_value();
    }
    return text.empty() ? DEV_FAMILY_NONE : dstr_get_dev_family_enum_by_string(text);
}

DEV_PART_ENUM ACF_MANAGER::get_project_part_enum() const {
    ACF_MGR_INPUT_PARAMETERS q;
    q.set_variable_type(ACF_VARIABLE_TYPE_DEVICE);
    const ACF_ASSIGNMENT* a = get_global_assignment_ptr(q);
    // No DEVICE assignment gives DEV_PART_INVALID, while auto, in upper or lower case, gives
    // DEV_PART_GENERIC.
    if (a == nullptr)
        return DEV_PART_INVALID;
    if (strcasecmp(a->get_value().c_str(), "auto") == 0)
        return DEV_PART_GENERIC;
    return dstr_get_dev_part_enum_by_string(a->get_value());
}

bool ACF_MANAGER::read_assignment_setting_file(const std::string& path,
                                               std::vector<std::unique_ptr<ACF_ASSIGNMENT>>* list,
                                               std::string* error) {
    // Uses a reader of its own, so the open project is not touched. list grows only after a full
    // success, and the caller then owns the objects.
    ACF_KSF_READER reader{path, {}, {}, 0, {}};
    if (!reader.read()) {
        if (error)
            *error = reader.error;
        return false;
    }
    for (auto& a : reader.assignments)
        list->push_back(std::move(a));
    return true;
}

// Smart-action digests.

namespace {

// Passing an earlier result as hash continues it: b hashed on top of a equals ab hashed at once.
// Changing either constant changes the digests.
uint64_t fnv1a(std::string_view text, uint64_t hash = 1469598103934665603ull) {
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string hex16(uint64_t value) {
    static const char* const k_digits = "0123456789abcdef";
    std::string out(16, '0');
    // Fills from the right and keeps leading zeros: 0xab gives fourteen zeros and then ab.
    for (int i = 15; i >= 0; --i, value >>= 4)
        out[static_cast<size_t>(i)] = k_digits[value & 0xF];
    return out;
}

}  // namespace

ACF_SMART_ACTION_DIGEST::ACF_SMART_ACTION_DIGEST(const ACF_ASSIGNMENT_LIST& assignments) {
    // Every command in one text, hashed in sorted order, each followed by a line end.
    std::string text;
    // Offsets are kept rather than views, because text may move its buffer while it grows.
    std::vector<size_t> ends;
    ends.reserve(assignments.size());
    for (const ACF_ASSIGNMENT* a : assignments)
        if (a != nullptr) {
            a->append_tcl_set_command(text);
            ends.push_back(text.size());
        }
    // Sorted by the eight bytes after the texts' common start first (zeros past a text's end), the
    // rest of the texts only on a tie: the same order as comparing the texts.
    struct COMMAND {
        uint64_t key;
        std::string_view text;
    };
    std::vector<COMMAND> commands;
    commands.reserve(ends.size());
    size_t start = 0;
    for (size_t end : ends) {
        commands.push_back({0, std::string_view(text.data() + start, end - start)});
        start = end;
    }
    const std::string_view first = commands.empty() ? std::string_view() : commands.front().text;
    size_t common = first.size();
    // Shrinks common to the length of the prefix all texts share: abcX, abcY and abZ give 4, then
    // 3, then 2.
    for (const COMMAND& command : commands)
        common = static_cast<size_t>(std::mismatch(first.begin(),
                                                   first.begin() + std::min(common, command.text.size()),
                                                   command.text.begin())
                                         .first -
                                     first.begin());
    // The first byte lands in the highest position, so comparing keys compares bytes in order.
    // With common 2, abcd gives 0x6364000000000000.
    for (COMMAND& command : commands)
        for (size_t i = 0; i < 8; ++i)
            command.key = command.key << 8 | (common + i < command.text.size()
                                                  ? static_cast<unsigned char>(command.text[common + i])
                                                  : 0u);
    // Sorting makes the digest independent of the order in which assignments were added.
    std::sort(commands.begin(), commands.end(), [common](const COMMAND& a, const COMMAND& b) {
        if (a.key != b.key)
            return a.key < b.key;
        return a.text.substr(common) < b.text.substr(common);
    });
    uint64_t hash = fnv1a("");
    // The line end separates commands, so ab with c and a with bc hash different input.
    for (const COMMAND& command : commands)
        hash = fnv1a("\n", fnv1a(command.text, hash));
    m_all = hex16(hash);
}

ACF_SMART_ACTION_DIGEST ACF_REVISION_MANAGER::get_smart_action_digest() const {
    // Guards the cached digest. It is rebuilt only when m_changes has moved, so edits have to go
    // through the manager to be noticed.
    std::lock_guard<std::mutex> lock(m_digest_mutex);
    if (m_digest_changes != m_changes) {
        ACF_ASSIGNMENT_LIST all;
        get_assignment_coll(nullptr, &all, true);
        m_digest = ACF_SMART_ACTION_DIGEST(all).get_all_digest();
        m_digest_changes = m_changes;
    }
    ACF_SMART_ACTION_DIGEST digest;
    digest.m_all = m_digest;
    return digest;
}

std::string ACF_SMART_ACTION_DIGEST::get_digest(const std::string& smart_action) const {
    // Mixes the action's name into the hash of all assignments, so the result depends on the whole
    // set.
    return hex16(fnv1a(smart_action + ":" + m_all));
}

// The scoped read lock.

ACF_READ_LOCK_SCOPE::ACF_READ_LOCK_SCOPE(ACF_REVISION_MANAGER* manager) : m_manager(manager) {
    if (m_manager == nullptr)
        MSG_INTERNAL_ERROR::report("acf_manager != nullptr", "ACF", __FILE__, __LINE__);
    // A lock that is already held is reused, and m_took records whether the destructor has one to
    // release.
    if (!m_manager->is_read_locked() && !m_manager->is_write_locked())
        m_took = m_manager->read_lock(true);
    if (!m_manager->is_read_locked() && !m_manager->is_write_locked())
        MSG_INTERNAL_ERROR::report("Could not obtain the ACF_MANAGER's read_lock.", "ACF", __FILE__,
                                   __LINE__);
}

ACF_READ_LOCK_SCOPE::~ACF_READ_LOCK_SCOPE() {
    if (m_took)
        m_manager->read_unlock();
}

// Section type names.

namespace {

struct ACF_SECTION_NAME {
    ACF_SECTION_TYPE_ENUM type;
    const char* name;
};

// Names must be upper case, because the lookup converts only its input.
constexpr ACF_SECTION_NAME k_section_names[] = {
    {ACF_SECTION_TYPE_DEFAULT_SETTINGS, "DEFAULT_SETTINGS"},
    {ACF_SECTION_TYPE_ANALYSIS_SETTINGS, "ANALYSIS_SETTINGS"},
    {ACF_SECTION_TYPE_FITTER_SETTINGS, "FITTER_SETTINGS"},
    {ACF_SECTION_TYPE_DEVICE, "DEVICE"},
    {ACF_SECTION_TYPE_GLOBAL, "GLOBAL"},
    {ACF_SECTION_TYPE_INSTANCE, "INSTANCE"},
    {ACF_SECTION_TYPE_ENTITY, "ENTITY"},
    {ACF_SECTION_TYPE_SDC_FILES, "SDC_FILES"},
};

}  // namespace

const char* acf_get_section_name(ACF_SECTION_TYPE_ENUM type) {
    for (const ACF_SECTION_NAME& entry : k_section_names)
        if (entry.type == type)
            return entry.name;
    // An unlisted type gives an empty string, not null.
    return "";
}

ACF_SECTION_TYPE_ENUM acf_string_to_section_type(const std::string& name) {
    // Equal length is tested first, so std::equal cannot run past the end of entry.name. device
    // finds DEVICE, dev finds nothing.
    for (const ACF_SECTION_NAME& entry : k_section_names)
        if (name.size() == std::strlen(entry.name) &&
            std::equal(name.begin(), name.end(), entry.name,
                       [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }))
            return entry.type;
    return ACF_SECTION_TYPE_INVALID;
}
