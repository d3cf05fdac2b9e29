/*
 * Stores sets of models as directories on disk, with one state file per iteration naming the
 * models and their files, and loads them back into memory. A path is resolved to an iteration
 * first; reading then goes from state file to headers to handler, while writing stages files in a
 * temporary directory, renames them into place and replaces the state file last. Writes to the
 * service's own folder need its write lock. Stamps of state files, held by the service and by
 * loaded states, tell this service's writes from those of others, so that a stale state can be
 * refused.
 */
#include "store_kdb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "core_cfg_ini.h"
#include "core_msg.h"
#include "core_verno.h"
#include "store_kdb_lock.h"

namespace {

// An iteration can be read only when it holds this file. valid_file_name refuses the name for
// model files, so a handler cannot overwrite the state.
const char* const k_state_file = "state.kdbs";
const char* const k_state_kind = "kdb-state";
// valid_component refuses names with this prefix, so a leftover temporary entry is not taken for a
// component, a model or a model file.
const char* const k_tmp_prefix = ".kdb_tmp.";

// The part of the format after the last slash is the message name; %1!s! and %2!s! take the two
// arguments of post_as.
struct KDB_MESSAGE {
    KDB_MSG_ID id;
    const char* format;  // "text/NAME"
};
constexpr KDB_MESSAGE k_messages[] = {
    {EKDB_NO_MODEL_HANDLER,
     "No model handler is registered for model type \"%1!s!\" of model \"%2!s!\"/EKDB_NO_MODEL_HANDLER"},
    {EKDB_MODEL_NOT_LOADED,
     "Cannot load model \"%1!s!\" from design database file \"%2!s!\"/EKDB_MODEL_NOT_LOADED"},
    {EKDB_MODEL_NOT_SAVED,
     "Cannot save model \"%1!s!\" to design database file \"%2!s!\"/EKDB_MODEL_NOT_SAVED"},
    {EKDB_INVALID_PATH, "\"%1!s!\" is not a valid design database path/EKDB_INVALID_PATH"},
    {EKDB_CANNOT_CREATE_FOLDER, "Cannot create design database folder \"%1!s!\"/EKDB_CANNOT_CREATE_FOLDER"},
    {EKDB_STATE_NOT_SAVED, "Cannot save design database state \"%1!s!\"/EKDB_STATE_NOT_SAVED"},
    {EKDB_PROJECT_IN_USE, "the project is in use by process %1!s!/EKDB_PROJECT_IN_USE"},
    {EKDB_SNAPSHOT_CHANGED,
     "Design database snapshot \"%1!s!\" changed since it was loaded: load it again to "
     "%2!s!/EKDB_SNAPSHOT_CHANGED"},
    {EKDB_SNAPSHOT_DELETED,
     "Design database snapshot \"%1!s!\" is missing: it was deleted after it was loaded, so it cannot "
     "%2!s!/EKDB_SNAPSHOT_DELETED"},
    {EKDB_LOCK_NOT_OPENED, "Cannot open the design database lock file \"%1!s!\": %2!s!/EKDB_LOCK_NOT_OPENED"},
    {EKDB_WORKING_FOLDER_REFUSED,
     "The working folder \"%1!s!\" cannot be used: %2!s!/EKDB_WORKING_FOLDER_REFUSED"},
    {EKDB_JOURNAL_KEPT,
     "Design database changes recorded in \"%1!s!\" were not rolled back (%2!s!): the saved copies of the "
     "folders they replaced are kept there/EKDB_JOURNAL_KEPT"},
};

// MESSAGE decides the kind of message: post uses MSG_E, kdb_post_journal_kept uses MSG_W. An id
// without a row in k_messages posts nothing, so a new id needs a row there.
template <typename MESSAGE>
void post_as(KDB_MSG_ID id, const std::string& arg1, const std::string& arg2) {
    for (const auto& m : k_messages)
        if (m.id == id) {
            MESSAGE msg;
            msg.set_id(id);
            msg.fill_args(m.format, arg1, arg2);
            msg.post();
            return;
        }
}

void post(KDB_MSG_ID id, const std::string& arg1, const std::string& arg2 = {}) {
    post_as<MSG_E>(id, arg1, arg2);
}

// Passes on the error the exception carries; an exception without one is reported as an internal
// error instead.
void post(const KORVANE_EXCEPTION& e) {
    if (const KORVANE_ERROR* error = e.get_error())
        error->msg_post(false, nullptr);
    else
        MSG_INTERNAL_ERROR::report("m_error", "KDB", __FILE__, __LINE__);
}

// Guards names that become part of a file path. Without the tests for "..", slashes and NUL, a
// joined path could lead out of its parent folder or be cut short in a C call.
bool valid_component(const std::string& s) {
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
           s.find('\0') == std::string::npos && s.rfind(k_tmp_prefix, 0) != 0;
}

// Fewer than 10 digits means at most 999999999, which fits a 32-bit int, so std::stoi cannot
// overflow on an accepted text. Signs and blanks are refused.
bool is_number(const std::string& s) {
    return !s.empty() && s.size() < 10 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A file name a state file may list: a plain name inside the state directory.
bool valid_file_name(const std::string& s) {
    return valid_component(s) && s != k_state_file;
}

// <folder>/<components 0..last>; "" when one of them cannot be a directory name.
std::string dir_of(const std::string& folder, const KDB_PATH& path, int last) {
    // Nothing is looked up on disk, so the directory may not exist. With last = ITERATION the
    // iteration must be a number as well: "3" passes, while "x3" or an empty one gives "", which
    // callers treat as an invalid path.
    FIO_PATH dir(folder);
    for (int c = 0; c <= last; ++c) {
        const std::string& part = path.get(c);
        if (!valid_component(part) || (c == KDB_PATH::ITERATION && !is_number(part)))
            return {};
        dir.cd(part);
    }
    return dir.fullpath();
}

// Leaves the iteration out of the check, because the resolve methods fill in a missing one
// afterwards.
bool snapshot_valid(const KDB_PATH& path) {
    for (int c = 0; c <= KDB_PATH::SNAPSHOT; ++c)
        if (!valid_component(path.get(c)))
            return false;
    return true;
}

// Iterations of a snapshot directory, ascending; with_state: only those holding a state file.
std::vector<int> iterations_in(const std::string& snapshot_dir, bool with_state) {
    // With directories 1, 2 and 10, of which only 1 and 2 hold a state file, with_state gives {1,
    // 2}, otherwise {1, 2, 10}. Callers take back() as the newest and must test for an empty
    // result first.
    std::vector<int> out;
    for (const auto& name : FIO_FILE_SYSTEM::list(snapshot_dir)) {
        if (!is_number(name))
            continue;
        FIO_PATH dir = FIO_PATH(snapshot_dir).joined(name);
        if (!FIO_FILE_SYSTEM::is_directory(dir))
            continue;
        if (with_state && !FIO_FILE_SYSTEM::is_regular_file(dir.joined(k_state_file)))
            continue;
        out.push_back(std::stoi(name));
    }
    // Sorted as numbers: as text, "10" would come before "2" and back() would not be the highest
    // iteration.
    std::sort(out.begin(), out.end());
    return out;
}

// Model "net" with extension "bin" gives "net.bin".
std::string model_file_name(const std::string& model, const std::string& extension) {
    return extension.empty() ? model : model + "." + extension;
}

// Identity of a file: inode, size and modification time ("" when it does not exist).
std::string file_stamp(const std::string& file) {
    // The text has the form inode/size/seconds.nanoseconds and is only tested for equality. A
    // state file is replaced by renaming a new file over it, so the replacement has another inode
    // than its forerunner even when size and time agree.
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return {};
    return std::to_string(status.st_ino) + "/" + std::to_string(status.st_size) + "/" +
           std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
}

// Renames a complete file into place, its contents made durable first.
bool put_in_place(const FIO_PATH& from, const FIO_PATH& to) {
    // The sync has to come first: after a crash, a file renamed before its data was on disk could
    // stand under the final name with content missing.
    return kdb_sync(from.fullpath()) && FIO_FILE_SYSTEM::rename(from, to);
}

// Makes the entries of a state directory durable, and those of its parents up to the database folder.
void sync_up_to(const std::string& folder, const std::string& dir) {
    // For folder "/db" and dir "/db/a/b" this syncs "/db/a/b", "/db/a" and finally "/db". The
    // parents matter because a directory made for this write is itself a new entry in its parent.
    for (std::string d = dir; d.size() > folder.size() && d.compare(0, folder.size(), folder) == 0;) {
        kdb_sync(d);
        const size_t slash = d.rfind('/');
        if (slash == std::string::npos)
            break;
        d.resize(slash);
    }
    kdb_sync(folder);
}

// A temporary directory inside a directory, removed (with what is left in it) on scope exit.
class TEMP_DIR {
  public:
    // Lying inside the target directory keeps the later renames on one file system. A failure to
    // create the directory shows in ok().
    explicit TEMP_DIR(const std::string& parent) {
        m_path = kdb_temporary_in(parent);
        m_ok = FIO_FILE_SYSTEM::create(m_path);
    }
    ~TEMP_DIR() { FIO_FILE_SYSTEM::remove_recursively(m_path); }
    // A copy would remove the same directory a second time, the first time while the other object
    // still uses it.
    TEMP_DIR(const TEMP_DIR&) = delete;
    TEMP_DIR& operator=(const TEMP_DIR&) = delete;
    bool ok() const { return m_ok; }
    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
    bool m_ok = false;
};

// Holds the function that runs between staging and renaming, with the mutex that guards its
// replacement.
struct HOOK {
    std::mutex mutex;
    KDB_COMMIT_HOOK hook;
};
HOOK& commit_hook() {
    static HOOK h;
    return h;
}
void run_commit_hook(const std::string& temporary, const std::string& target) {
    KDB_COMMIT_HOOK hook;
    {
        // Copied under the mutex and called after it is let go, so a hook that itself calls
        // kdb_set_commit_hook does not block on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(commit_hook().mutex);
        hook = commit_hook().hook;
    }
    if (hook)
        hook(temporary, target);
}

std::unique_ptr<KDB_SERVICE>& default_service() {
    static std::unique_ptr<KDB_SERVICE> service;
    return service;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// identities and paths

std::string KDB_VLNV::to_path_string() const {
    return vendor + "/" + library + "/" + name + "/" + version;
}

// Compares vendor, library, name and version in turn as plain text, so version "10" sorts before
// "9".
bool KDB_VLNV::operator<(const KDB_VLNV& o) const {
    return std::tie(vendor, library, name, version) < std::tie(o.vendor, o.library, o.name, o.version);
}

// A text without a slash is a bare name and sets NAME only. Otherwise the pieces fill the
// components from the first on: "v/l/n" sets vendor, library and name and leaves the rest empty.
// Empty pieces are kept, and text beyond the last component is dropped.
KDB_PATH::KDB_PATH(const std::string& text) {
    if (text.find('/') == std::string::npos) {
        m_parts[NAME] = text;
        return;
    }
    size_t start = 0;
    for (int c = 0; c < NUM_COMPONENTS; ++c) {
        size_t end = text.find('/', start);
        m_parts[c] = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

// An index out of range gives a shared empty string, so it reads like a component that is not set.
const std::string& KDB_PATH::get(int component) const {
    static const std::string none;
    return component >= 0 && component < NUM_COMPONENTS ? m_parts[component] : none;
}

void KDB_PATH::set(int component, const std::string& text) {
    if (component >= 0 && component < NUM_COMPONENTS)
        m_parts[component] = text;
}

KDB_VLNV KDB_PATH::get_vlnv() const {
    return KDB_VLNV(m_parts[VENDOR], m_parts[LIBRARY], m_parts[NAME], m_parts[VERSION]);
}

void KDB_PATH::set_vlnv(const KDB_VLNV& vlnv) {
    m_parts[VENDOR] = vlnv.vendor;
    m_parts[LIBRARY] = vlnv.library;
    m_parts[NAME] = vlnv.name;
    m_parts[VERSION] = vlnv.version;
}

// 0 stands for no iteration, whether the text is empty or not a number. set_iteration mirrors this
// by clearing the component for 0 or less.
int KDB_PATH::get_iteration() const {
    return is_number(m_parts[ITERATION]) ? std::stoi(m_parts[ITERATION]) : 0;
}

void KDB_PATH::set_iteration(int iteration) {
    m_parts[ITERATION] = iteration > 0 ? std::to_string(iteration) : std::string();
}

// Empty components at the end are cut, those in the middle keep their slash: vendor "v" and name
// "n" alone give "v//n", which the constructor reads back into the same components.
std::string KDB_PATH::as_string() const {
    int last = NUM_COMPONENTS - 1;
    while (last >= 0 && m_parts[last].empty())
        --last;
    std::string text;
    for (int c = 0; c <= last; ++c)
        text += (c ? "/" : "") + m_parts[c];
    return text;
}

bool KDB_PATH::is_empty() const {
    return std::all_of(m_parts.begin(), m_parts.end(), [](const std::string& p) { return p.empty(); });
}

// The model is not asked for: a path is complete once it names one iteration.
bool KDB_PATH::is_path_complete() const {
    for (int c = 0; c <= ITERATION; ++c)
        if (m_parts[c].empty())
            return false;
    return true;
}

// Drops the model, which leaves the path of the whole stored state. Methods that accept a model
// path do this before they resolve the iteration.
KDB_PATH KDB_PATH::state_path() const {
    KDB_PATH p(*this);
    p.set_model({});
    return p;
}

// ---------------------------------------------------------------------------------------------------
// models, files, handlers

KDB_MODEL::~KDB_MODEL() = default;

// Joins components up to the first empty one, so a path without an iteration ends at the snapshot
// directory. The model file name is added only when a model is named.
KDB_FILE::KDB_FILE(const std::string& folder, const KDB_PATH& path, const std::string& extension) {
    FIO_PATH file(folder);
    for (int c = 0; c <= KDB_PATH::ITERATION && !path.get(c).empty(); ++c)
        file.cd(path.get(c));
    if (!path.get_model().empty())
        file.cd(model_file_name(path.get_model(), extension));
    m_file = file;
}

bool KDB_FILE::exists() const {
    return FIO_FILE_SYSTEM::exists(m_file);
}

KDB_MODEL_HANDLER::~KDB_MODEL_HANDLER() = default;
bool KDB_MODEL_HANDLER::has_bak_support() const {
    return false;
}
std::string KDB_MODEL_HANDLER::get_bak_suffix() const {
    return {};
}
bool KDB_MODEL_HANDLER::adopt_existing_file(const KDB_PATH&, const KDB_FILE&) const {
    return false;
}

// ---------------------------------------------------------------------------------------------------
// stored states

struct KDB_SERVICE::STORED_STATE {
    // These defaults are also what a state without a state file starts from: read_state_file
    // returns 1 without touching its output, and store_models goes on with the fresh object.
    int validity = 1;
    bool imported = false;
    bool compatible = false;
    bool emptied = false;
    bool sdc_preserved = false;
    bool internal = false;
    bool reuse = false;
    KDB_PATH predecessor;
    std::string version;
    // Goes with version: store_models fills in both when the version is empty.
    int version_index = -1;
    std::vector<KDB_MODEL_HEADER> headers;

    // Copies all but the headers, which store_models merges from what was really written.
    void take_flags(const KDB_STATE& s) {
        validity = s.get_validity();
        imported = s.get_imported();
        compatible = s.get_compatible();
        emptied = s.get_emptied();
        sdc_preserved = s.get_sdc_preserved();
        internal = s.get_internal();
        reuse = s.get_reuse();
        predecessor = s.get_predecessor();
        version = s.get_version();
        version_index = s.get_version_index();
    }
    // The pointer refers into headers and becomes invalid when that vector grows or is assigned.
    const KDB_MODEL_HEADER* find(const std::string& name) const {
        for (const auto& h : headers)
            if (h.get_name() == name)
                return &h;
        return nullptr;
    }
};

// Returns 0 when out was filled, 1 when the path leads to no state file, and -1 when the file is
// there but could not be read. Callers must keep the last two apart, as writers go on after 1 and
// stop at -1. not_compatible is set to true for a format version error and otherwise left alone,
// so the caller has to initialise it.
int KDB_SERVICE::read_state_file(const std::string& folder, const KDB_PATH& path, STORED_STATE& out,
                                 bool post_errors, bool* not_compatible) const {
    std::string dir = dir_of(folder, path, KDB_PATH::ITERATION);
    if (dir.empty())
        return 1;
    std::string file = FIO_PATH(dir).joined(k_state_file).fullpath();
    if (!FIO_FILE_SYSTEM::exists(file))
        return 1;
    try {
        std::string text = pdb_read_frame(file, k_state_kind, KDB_STATE_FORMAT_VERSION);
        // Filled locally and moved to out at the end, so a failure halfway leaves the caller's
        // object as it was.
        STORED_STATE st;
        try {
            auto j = nlohmann::json::parse(text);
            st.validity = j.at("validity").get<int>();
            st.imported = j.at("imported").get<bool>();
            st.compatible = j.at("compatible").get<bool>();
            st.emptied = j.at("emptied").get<bool>();
            st.sdc_preserved = j.at("sdc_preserved").get<bool>();
            st.internal = j.at("internal").get<bool>();
            st.reuse = j.at("reuse").get<bool>();
            st.predecessor = KDB_PATH(j.at("predecessor").get<std::string>());
            st.version = j.at("version").get<std::string>();
            st.version_index = j.at("version_index").get<int>();
            for (const auto& m : j.at("models")) {
                KDB_PATH model_path = path.state_path();
                model_path.set_model(m.at("name").get<std::string>());
                KDB_MODEL_HEADER h(model_path, m.at("type").get<std::string>());
                int trait = m.at("trait").get<int>();
                auto files = m.at("files").get<std::vector<std::string>>();
                // The range check has to come before the cast to the enum. Names and files are
                // checked because they are joined to directories later, and a second entry of the
                // same name is refused because find would return only the first.
                if (!valid_component(h.get_name()) || trait < 0 || trait > KDB_MODEL_TRAIT_TEMPORARY ||
                    files.empty() || !std::all_of(files.begin(), files.end(), valid_file_name) ||
                    st.find(h.get_name()) != nullptr)
                    PDB_SEGMENT(std::string(), file).raise_corrupt("an invalid model entry");
                h.set_trait(static_cast<KDB_MODEL_TRAIT>(trait));
                h.set_bak(m.at("bak").get<bool>());
                h.set_files(std::move(files));
                st.headers.push_back(std::move(h));
            }
        } catch (const nlohmann::json::exception&) {
            // A parse error, a missing key or a wrong JSON type ends in the same corrupt-file
            // error as a bad model entry.
            PDB_SEGMENT(std::string(), file).raise_corrupt("unreadable state content");
        }
        out = std::move(st);
        return 0;
    } catch (const KORVANE_EXCEPTION& e) {
        if (post_errors)
            post(e);
        if (not_compatible != nullptr && e.get_error() != nullptr &&
            e.get_error()->is<PDB_FORMAT_VERSION_ERRC>())
            *not_compatible = true;
        return -1;
    }
}

// Writes the whole content beside the old file and renames it over, so a reader does not meet a
// half-written state. Creates the iteration directory when needed. If writing or renaming fails,
// the temporary file is removed and the earlier state file stays in place.
bool KDB_SERVICE::write_state_file(const std::string& folder, const KDB_PATH& path, const STORED_STATE& st) {
    std::string dir = dir_of(folder, path, KDB_PATH::ITERATION);
    if (dir.empty() || !FIO_FILE_SYSTEM::create(dir))
        return false;
    nlohmann::json j;
    j["validity"] = st.validity;
    j["imported"] = st.imported;
    j["compatible"] = st.compatible;
    j["emptied"] = st.emptied;
    j["sdc_preserved"] = st.sdc_preserved;
    j["internal"] = st.internal;
    j["reuse"] = st.reuse;
    j["predecessor"] = st.predecessor.as_string();
    j["version"] = st.version;
    j["version_index"] = st.version_index;
    j["models"] = nlohmann::json::array();
    for (const auto& h : st.headers)
        j["models"].push_back({{"name", h.get_name()},
                               {"type", h.get_type()},
                               {"trait", static_cast<int>(h.get_trait())},
                               {"bak", h.is_bak()},
                               {"files", h.get_files()}});
    std::string file = FIO_PATH(dir).joined(k_state_file).fullpath();
    // The process id in the name keeps two processes writing the same state from sharing one
    // temporary file.
    std::string temporary =
        FIO_PATH(dir)
            .joined(std::string(k_tmp_prefix) + std::to_string(::getpid()) + "." + k_state_file)
            .fullpath();
    try {
        pdb_write_frame(temporary, k_state_kind, KDB_STATE_FORMAT_VERSION, j.dump(1));
    } catch (const KORVANE_EXCEPTION& e) {
        post(e);
        FIO_FILE_SYSTEM::remove_if_exists(temporary);
        return false;
    }
    if (!put_in_place(temporary, file)) {
        FIO_FILE_SYSTEM::remove_if_exists(temporary);
        return false;
    }
    // The directory holds the new entry only after the rename, so directories are synced last.
    sync_up_to(folder, dir);
    // Stamps are tracked for the service's own folder alone, so an export to another folder does
    // not disturb them.
    if (folder == m_folder)
        note_own_write(dir, file_stamp(file), false);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// the service

KDB_SERVICE::KDB_SERVICE(std::string name, const std::string& folder)
    : m_name(std::move(name)), m_folder(folder), m_journal(std::make_unique<KDB_UNDO_JOURNAL>(folder)) {}

// The roll back comes first, while the write lock may still be held, because it changes folders.
// Read holds are given back one by one, as lock_for_reading counted them. The handlers belong to
// the service and go last.
KDB_SERVICE::~KDB_SERVICE() {
    undo_roll_back();
    release_write_lock();
    for (; m_read_holds > 0; --m_read_holds)
        kdb_lock_release(m_folder, false);
    for (auto* h : m_handlers)
        delete h;
}

std::string KDB_SERVICE::get_default_vendor_name() {
    return "_compiler";
}

std::string KDB_SERVICE::get_import_library_name() const {
    return "_import_" + m_name;
}

std::string KDB_SERVICE::get_default_version() {
    return "1.0";
}

size_t KDB_SERVICE::get_max_block_name_length() {
    return 128;
}

// Takes ownership of the handler, also in the duplicate case, where it deletes it; the type name
// is copied before that because the message still needs it. Both vectors grow together, so one
// index gives a handler and its model types.
bool KDB_SERVICE::register_handler(KDB_MODEL_HANDLER* handler, const std::vector<std::string>& model_types) {
    if (handler == nullptr)
        return false;
    if (get_handler(handler->name_of_handled_type()) != nullptr) {
        std::string type = handler->name_of_handled_type();
        delete handler;
        MSG_INTERNAL_ERROR::report_varg("KDB", __FILE__, __LINE__,
                                        "Model type \"%s\" already has a registered handler", type.c_str());
    }
    m_handlers.push_back(handler);
    m_handler_types.push_back(model_types);
    return true;
}

bool KDB_SERVICE::model_type_has_registered_handler(const std::string& type) const {
    return get_handler(type) != nullptr;
}

// The handler stays owned by the service. nullptr means that models of this type can be neither
// read nor written.
KDB_MODEL_HANDLER* KDB_SERVICE::get_handler(const std::string& type) const {
    for (auto* h : m_handlers)
        if (h->name_of_handled_type() == type)
            return h;
    return nullptr;
}

std::vector<std::string> KDB_SERVICE::get_handler_model_types(const std::string& type) const {
    for (size_t i = 0; i < m_handlers.size(); ++i)
        if (m_handlers[i]->name_of_handled_type() == type)
            return m_handler_types[i];
    return {};
}

// With library "top", the name "alu" gives "_compiler/top/alu/1.0" and an empty name gives
// "_compiler/top/top/1.0".
KDB_VLNV KDB_SERVICE::get_vlnv(const std::string& name) const {
    return KDB_VLNV(get_default_vendor_name(), m_library, name.empty() ? m_library : name,
                    get_default_version());
}

// A revision takes the place of the library: "r1" gives "_compiler/r1/_flat/1.0".
KDB_VLNV KDB_SERVICE::get_flat_block_vlnv(const std::string& revision) const {
    return KDB_VLNV(get_default_vendor_name(), revision.empty() ? m_library : revision, "_flat",
                    get_default_version());
}

KDB_PATH KDB_SERVICE::get_path(const std::string& model_name) const {
    KDB_PATH path(get_vlnv({}));
    path.set_model(model_name);
    return path;
}

// mode is the index of the last component wanted; with mode 1 only vendor and library are filled
// and checked. Vendor to version get defaults and a missing iteration becomes the newest one with
// a state file, but a missing snapshot has no default and makes the result false. The path keeps
// what was filled in even then.
bool KDB_SERVICE::complete_path(KDB_PATH& path, int mode) const {
    const std::string defaults[4] = {get_default_vendor_name(), m_library, m_library, get_default_version()};
    for (int c = 0; c <= std::min(mode, 3); ++c)
        if (path.get(c).empty())
            path.set(c, defaults[c]);
    if (mode >= KDB_PATH::ITERATION && path.get_iteration_str().empty() && snapshot_valid(path)) {
        std::vector<int> its = iterations_in(dir_of(m_folder, path, KDB_PATH::SNAPSHOT), true);
        if (!its.empty())
            path.set_iteration(its.back());
    }
    for (int c = 0; c <= std::min(mode, static_cast<int>(KDB_PATH::ITERATION)); ++c)
        if (path.get(c).empty())
            return false;
    return true;
}

// Counts directories without a state file too, so a number whose write was broken off is not
// reused: with states in 1 and 2 and a bare directory 3 the answer is 4. The number is kept in
// m_handed_out for resolve_for_write. No directory is made here, so a second call before a write
// creates one gives the same number.
int KDB_SERVICE::get_next_iteration(const KDB_PATH& path) {
    int next = 1;
    if (snapshot_valid(path)) {
        std::vector<int> its = iterations_in(dir_of(m_folder, path, KDB_PATH::SNAPSHOT), false);
        if (!its.empty())
            next = its.back() + 1;
    }
    // The key leaves iteration and model empty, so that paths into one snapshot share one entry.
    KDB_PATH key(path.get_vlnv());
    key.set_snapshot(path.get_snapshot());
    std::lock_guard<std::mutex> lock(m_iteration_mutex);
    for (auto& entry : m_handed_out)
        if (entry.first == key) {
            entry.second = next;
            return next;
        }
    m_handed_out.emplace_back(key, next);
    return next;
}

// Fills in the newest stored iteration when none is given, then makes sure the state file is
// there. An iteration given by the caller is not exchanged for a newer one. The path is changed in
// place, so callers pass a copy.
bool KDB_SERVICE::resolve_for_read(KDB_PATH& path) const {
    if (!snapshot_valid(path))
        return false;
    if (path.get_iteration_str().empty()) {
        std::vector<int> its = iterations_in(dir_of(m_folder, path, KDB_PATH::SNAPSHOT), true);
        if (its.empty())
            return false;
        path.set_iteration(its.back());
    }
    std::string dir = dir_of(m_folder, path, KDB_PATH::ITERATION);
    return !dir.empty() && FIO_FILE_SYSTEM::is_regular_file(FIO_PATH(dir).joined(k_state_file));
}

// Picks the iteration in this order: the one in the path, the one last handed out by
// get_next_iteration, the newest stored one, and 1 for an empty snapshot. So after
// get_next_iteration gave 4, models saved without an iteration go to 4. Nothing is created on
// disk.
bool KDB_SERVICE::resolve_for_write(KDB_PATH& path) {
    if (!snapshot_valid(path))
        return false;
    if (path.get_iteration_str().empty()) {
        KDB_PATH key(path.get_vlnv());
        key.set_snapshot(path.get_snapshot());
        int iteration = 0;
        {
            std::lock_guard<std::mutex> lock(m_iteration_mutex);
            for (const auto& entry : m_handed_out)
                if (entry.first == key)
                    iteration = entry.second;
        }
        if (iteration == 0) {
            std::vector<int> its = iterations_in(dir_of(m_folder, path, KDB_PATH::SNAPSHOT), true);
            iteration = its.empty() ? 1 : its.back();
        }
        path.set_iteration(iteration);
    }
    return !dir_of(m_folder, path, KDB_PATH::ITERATION).empty();
}

std::vector<KDB_PATH> KDB_SERVICE::list_paths(const KDB_PATH& below, int /*flags*/, int level) const {
    std::vector<KDB_PATH> out;
    level = std::clamp(level, 0, KDB_PATH::NUM_COMPONENTS - 1);
    // Only the unbroken run of components at the front narrows the walk. For "v/l" it is 2; with
    // an empty vendor it is 0, and components set further on are not used as a filter.
    int fixed = 0;
    while (fixed < KDB_PATH::NUM_COMPONENTS && !below.get(fixed).empty())
        ++fixed;
    KDB_PATH start;
    for (int c = 0; c < fixed; ++c)
        start.set(c, below.get(c));

    // Depth-first over the directories; depth d means components 0..d-1 are set.
    std::function<void(const KDB_PATH&, int)> walk = [&](const KDB_PATH& p, int depth) {
        if (depth > level) {
            out.push_back(p);
            return;
        }
        // Models have no directory of their own, so their names come from the state file. A state
        // that cannot be read drops out of the listing without a message.
        if (depth == KDB_PATH::MODEL) {
            STORED_STATE st;
            if (read_state_file(m_folder, p, st, false) != 0)
                return;
            for (const auto& h : st.headers)
                if (p.get_model().empty() || p.get_model() == h.get_name())
                    walk(h.get_path(), depth + 1);
            return;
        }
        if (depth < fixed) {  // a given component: it must exist
            std::string dir = dir_of(m_folder, p, depth);
            if (dir.empty() || !FIO_FILE_SYSTEM::is_directory(dir) ||
                (depth == KDB_PATH::ITERATION &&
                 !FIO_FILE_SYSTEM::is_regular_file(FIO_PATH(dir).joined(k_state_file))))
                return;
            walk(p, depth + 1);
            return;
        }
        std::string parent = depth == 0 ? m_folder : dir_of(m_folder, p, depth - 1);
        if (parent.empty())
            return;
        if (depth == KDB_PATH::ITERATION) {
            for (int it : iterations_in(parent, true)) {
                KDB_PATH q(p);
                q.set_iteration(it);
                walk(q, depth + 1);
            }
            return;
        }
        for (const auto& name : FIO_FILE_SYSTEM::list(parent)) {
            // Names with a leading dot, such as the lock file and temporary entries, are not part
            // of the database tree.
            if (!valid_component(name) || name[0] == '.' ||
                !FIO_FILE_SYSTEM::is_directory(FIO_PATH(parent).joined(name)))
                continue;
            KDB_PATH q(p);
            q.set(depth, name);
            walk(q, depth + 1);
        }
    };
    if (fixed > 0 || FIO_FILE_SYSTEM::is_directory(m_folder))
        walk(start, 0);
    // Cut to the level (a fixed prefix longer than the level is cut as well).
    for (auto& p : out)
        for (int c = level + 1; c < KDB_PATH::NUM_COMPONENTS; ++c)
            p.set(c, {});
    // std::unique drops only equal neighbours, which suits the depth-first order, where paths with
    // the same beginning follow each other.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool KDB_SERVICE::state_exists(const KDB_PATH& path) const {
    KDB_PATH p = path.state_path();
    return resolve_for_read(p);
}

// -1 means that no stored state was found.
int KDB_SERVICE::get_iteration(const KDB_PATH& path) const {
    KDB_PATH p = path.state_path();
    if (!resolve_for_read(p))
        return -1;
    return p.get_iteration();
}

// Follows the predecessor links, starting with the path itself, until a state belongs to the
// wanted snapshot. If "c" stands on "b" and "b" on "a", asking from "c" for "a" reads the state
// files of "c" and "b" and returns the path of "a" with its iteration. An empty result means that
// the chain ended, could not be read or ran in a circle.
KDB_PATH KDB_SERVICE::get_predecessor(const KDB_PATH& path, const std::string& snapshot) const {
    KDB_PATH p = path.state_path();
    std::vector<KDB_PATH> seen;  // a cycle of predecessors ends the walk
    while (resolve_for_read(p) && std::find(seen.begin(), seen.end(), p) == seen.end()) {
        if (p.get_snapshot() == snapshot)
            return p;
        STORED_STATE st;
        if (read_state_file(m_folder, p, st, false) != 0)
            break;
        seen.push_back(p);
        // Without a predecessor this is an empty path, which resolve_for_read refuses, and so the
        // loop ends.
        p = st.predecessor.state_path();
    }
    return KDB_PATH();
}

// Goes by the state file and not by the model's own file. Without a model name it tells whether
// the state lists at least one model.
bool KDB_SERVICE::model_exists(const KDB_PATH& path) const {
    KDB_PATH p = path.state_path();
    STORED_STATE st;
    if (!resolve_for_read(p) || read_state_file(m_folder, p, st, false) != 0)
        return false;
    return path.get_model().empty() ? !st.headers.empty() : st.find(path.get_model()) != nullptr;
}

// A missing and an unreadable state both give an empty list, without a message.
std::vector<KDB_MODEL_HEADER> KDB_SERVICE::list_model_headers(const KDB_PATH& path) const {
    KDB_PATH p = path.state_path();
    STORED_STATE st;
    if (!resolve_for_read(p) || read_state_file(m_folder, p, st, false) != 0)
        return {};
    return st.headers;
}

// A missing model comes back as a header with a path but no type, which find_model and
// get_transient_model test with has_type().
KDB_MODEL_HEADER KDB_SERVICE::get_model_header(const KDB_PATH& path) const {
    for (const auto& h : list_model_headers(path))
        if (h.get_name() == path.get_model())
            return h;
    KDB_MODEL_HEADER none;
    none.set_path(path);
    return none;
}

// The directory need not exist. Without a stored state the result still leads to the given
// iteration, or to the snapshot if none was given.
FIO_PATH KDB_SERVICE::get_state_directory(const KDB_PATH& path) const {
    KDB_PATH p = path.state_path();
    if (!resolve_for_read(p))
        return FIO_PATH(
            dir_of(m_folder, p, p.get_iteration_str().empty() ? KDB_PATH::SNAPSHOT : KDB_PATH::ITERATION));
    return FIO_PATH(dir_of(m_folder, p, KDB_PATH::ITERATION));
}

// Returns a new model that the caller owns, or nullptr, with a message unless post_errors is
// false. The file name is built from the model name and the handler's extension, not taken from
// the header's file list.
KDB_MODEL* KDB_SERVICE::read_model(const KDB_MODEL_HEADER& header, bool post_errors) const {
    KDB_MODEL_HANDLER* handler = get_handler(header.get_type());
    if (handler == nullptr) {
        if (post_errors)
            post(EKDB_NO_MODEL_HANDLER, header.get_type(), header.get_name());
        return nullptr;
    }
    KDB_FILE file(m_folder, header.get_path(), handler->get_type_extension());
    KDB_MODEL* model = nullptr;
    try {
        model = handler->read_model_from_file(header.get_path(), file);
    } catch (const KORVANE_EXCEPTION& e) {
        if (post_errors)
            post(e);
        return nullptr;
    }
    if (model == nullptr) {
        if (post_errors)
            post(EKDB_MODEL_NOT_LOADED, header.get_name(), file.fullpath());
        return nullptr;
    }
    // The stored header wins over what the handler set, as path, trait, bak mark and file list are
    // known from the state file. Only a type the handler chose itself is kept.
    KDB_MODEL_HEADER& h = model->get_header();
    h.set_path(header.get_path());
    if (!h.has_type())
        h.set_type(header.get_type());
    h.set_trait(header.get_trait());
    h.set_bak(header.is_bak());
    h.set_files(header.get_files());
    return model;
}

// Works in two phases: each model is first written into its own slot of a temporary directory and
// checked, then the files are renamed into the iteration directory. If the third of five handlers
// fails, the stored files are still as they were. written gets a header for each model moved;
// putting these into the state file is left to store_models.
bool KDB_SERVICE::write_models(const std::string& folder, const KDB_PATH& state_path,
                               const std::vector<KDB_MODEL*>& models, bool bak,
                               std::vector<KDB_MODEL_HEADER>& written, std::ostream* log) {
    std::string dir = dir_of(folder, state_path, KDB_PATH::ITERATION);
    if (dir.empty()) {
        post(EKDB_INVALID_PATH, state_path.as_string());
        return false;
    }
    // No models is no error: store_models then still writes the state file, for instance to save
    // flags alone.
    if (models.empty())
        return true;
    if (!FIO_FILE_SYSTEM::create(dir)) {
        post(EKDB_CANNOT_CREATE_FOLDER, dir);
        return false;
    }
    TEMP_DIR temp(dir);
    if (!temp.ok()) {
        post(EKDB_CANNOT_CREATE_FOLDER, temp.path());
        return false;
    }
    std::vector<std::vector<std::string>> files(models.size());
    for (size_t i = 0; i < models.size(); ++i) {
        KDB_MODEL* model = models[i];
        const std::string& name = model->get_name();
        KDB_PATH target = state_path;
        target.set_model(name);
        if (!valid_component(name)) {
            post(EKDB_INVALID_PATH, target.as_string());
            return false;
        }
        KDB_MODEL_HANDLER* handler = get_handler(model->get_type());
        if (handler == nullptr) {
            post(EKDB_NO_MODEL_HANDLER, model->get_type(), name);
            return false;
        }
        // A slot per model keeps their files apart, and its listing tells which files the handler
        // really produced. That list ends up in the state file.
        FIO_PATH slot = FIO_PATH(temp.path()).joined(std::to_string(i));
        std::string main_file = model_file_name(name, handler->get_type_extension());
        std::string final_file = FIO_PATH(dir).joined(main_file).fullpath();
        bool ok = false;
        try {
            ok = FIO_FILE_SYSTEM::create(slot) &&
                 handler->write_model_to_file(model, KDB_FILE(slot.joined(main_file)), false);
        } catch (const KORVANE_EXCEPTION& e) {
            post(e);
            ok = false;
        }
        if (ok) {
            files[i] = FIO_FILE_SYSTEM::list(slot);
            // A handler must leave at least one file, and only regular files with permitted names.
            // A subdirectory or a file named like the state file fails the save here, before
            // anything is renamed.
            ok =
                !files[i].empty() && std::all_of(files[i].begin(), files[i].end(), [&](const std::string& f) {
                    return valid_file_name(f) && FIO_FILE_SYSTEM::is_regular_file(slot.joined(f));
                });
        }
        if (!ok) {
            post(EKDB_MODEL_NOT_SAVED, name, final_file);
            return false;
        }
    }
    // At this point the files of all models are complete and none is in place yet.
    run_commit_hook(temp.path(), dir);
    for (size_t i = 0; i < models.size(); ++i) {
        FIO_PATH slot = FIO_PATH(temp.path()).joined(std::to_string(i));
        for (const auto& f : files[i]) {
            std::string final_file = FIO_PATH(dir).joined(f).fullpath();
            if (!put_in_place(slot.joined(f), final_file)) {
                post(EKDB_MODEL_NOT_SAVED, models[i]->get_name(), final_file);
                return false;
            }
            if (log != nullptr)
                *log << final_file << "\n";
        }
        KDB_PATH target = state_path;
        target.set_model(models[i]->get_name());
        KDB_MODEL_HEADER h(target, models[i]->get_type());
        h.set_trait(models[i]->get_header().get_trait());
        h.set_bak(bak || models[i]->get_header().is_bak());
        h.set_files(files[i]);
        written.push_back(std::move(h));
    }
    return true;
}

// Merges models into the state at state_path in a fixed order: lock, read the old state, put the
// model files in place, replace the state file, remove files no longer listed. Models stored under
// other names stay listed. flags is null when a single model is saved, which keeps the stored
// flags. Only the service's own folder is locked.
bool KDB_SERVICE::store_models(const std::string& folder, const KDB_PATH& state_path,
                               const std::vector<KDB_MODEL*>& models, bool bak, const KDB_STATE* flags,
                               std::ostream* log) {
    if (folder == m_folder && !lock_for_writing())
        return false;
    STORED_STATE st;
    if (read_state_file(folder, state_path, st, true) < 0)
        return false;  // a damaged state file is not overwritten
    std::vector<KDB_MODEL_HEADER> written;
    if (!write_models(folder, state_path, models, bak, written, log))
        return false;
    std::string dir = dir_of(folder, state_path, KDB_PATH::ITERATION);
    std::vector<std::string> dropped;  // files of a previous version no longer written
    for (auto& h : written) {
        // A model already listed is replaced at its position, a new one is added at the end, so a
        // name stays unique in the state.
        auto old = std::find_if(st.headers.begin(), st.headers.end(),
                                [&](const KDB_MODEL_HEADER& o) { return o.get_name() == h.get_name(); });
        if (old == st.headers.end()) {
            st.headers.push_back(h);
            continue;
        }
        // If "net" had the files net.a and net.b and now has only net.a, net.b is put down for
        // removal.
        for (const auto& f : old->get_files())
            if (std::find(h.get_files().begin(), h.get_files().end(), f) == h.get_files().end())
                dropped.push_back(f);
        *old = h;
    }
    if (flags != nullptr)
        st.take_flags(*flags);
    // Has to follow take_flags, which may bring in an empty version. A version already recorded is
    // kept.
    if (st.version.empty()) {  // written by the running software
        st.version = ver_get_full_version();
        st.version_index = ver_get_current_version_index_number();
    }
    if (bak)
        st.compatible = true;
    if (!write_state_file(folder, state_path, st)) {
        post(EKDB_STATE_NOT_SAVED, state_path.as_string());
        return false;
    }
    // Only once the state no longer names them: a state never lists a file that is gone.
    for (const auto& f : dropped)
        FIO_FILE_SYSTEM::remove_if_exists(FIO_PATH(dir).joined(f));
    if (log != nullptr)
        *log << FIO_PATH(dir).joined(k_state_file).fullpath() << "\n";
    return true;
}

// An empty result means that the path is invalid or the state file is missing; post_source_refusal
// reads it as deleted.
std::string KDB_SERVICE::state_stamp(const KDB_PATH& path) const {
    const std::string dir = dir_of(m_folder, path, KDB_PATH::ITERATION);
    return dir.empty() ? std::string() : file_stamp(FIO_PATH(dir).joined(k_state_file).fullpath());
}

// Also accepts what this service itself wrote last: a state loaded at stamp A still passes after
// this service wrote B, but not once another process has put C there.
bool KDB_SERVICE::stored_state_unchanged(const KDB_PATH& path, const std::string& stamp) const {
    const std::string now = state_stamp(path);
    if (now == stamp)
        return true;
    const std::string dir = dir_of(m_folder, path, KDB_PATH::ITERATION);
    std::lock_guard<std::mutex> lock(m_stamp_mutex);
    return std::any_of(m_written_stamps.begin(), m_written_stamps.end(),
                       [&](const auto& entry) { return entry.first == dir && entry.second == now; });
}

// Starts to track a load. loaded stays fixed and, together with dir, is the key the state keeps;
// known follows this service's own writes. Loading the same unchanged state twice needs only one
// entry.
void KDB_SERVICE::note_loaded_state(const std::string& dir, const std::string& stamp) {
    std::lock_guard<std::mutex> lock(m_stamp_mutex);
    const bool noted = std::any_of(m_loaded_states.begin(), m_loaded_states.end(),
                                   [&](const LOADED_STATE& e) { return e.dir == dir && e.loaded == stamp; });
    if (!noted)
        m_loaded_states.push_back({dir, stamp, stamp, false});
}

// Marks entries whose file no longer has the stamp this service knows. The mark stays set, because
// a later write by this service brings known up to date and would otherwise hide the foreign
// change in between.
void KDB_SERVICE::compare_loaded_states() {
    std::lock_guard<std::mutex> lock(m_stamp_mutex);
    for (LOADED_STATE& e : m_loaded_states)
        e.changed = e.changed || file_stamp(FIO_PATH(e.dir).joined(k_state_file).fullpath()) != e.known;
}

// Both parts of the key must match, so an entry for the same directory loaded at another stamp
// stays.
void KDB_SERVICE::forget_loaded_state(const KDB_PATH& source, const std::string& stamp) {
    const std::string dir = dir_of(m_folder, source, KDB_PATH::ITERATION);
    std::lock_guard<std::mutex> lock(m_stamp_mutex);
    std::erase_if(m_loaded_states, [&](const LOADED_STATE& e) { return e.dir == dir && e.loaded == stamp; });
}

// Moves known on, so that a write or removal by this service does not count as a foreign change.
// While foreign writes are going on nothing is moved, and the comparison in end_foreign_writes
// then marks the entries concerned.
void KDB_SERVICE::note_own_write(const std::string& dir, const std::string& stamp, bool removed) {
    std::lock_guard<std::mutex> lock(m_stamp_mutex);
    if (m_foreign_writes > 0)
        return;
    // Keeps one stamp per directory, that of the last write. A removal leaves this list alone, so
    // a state loaded earlier no longer passes stored_state_unchanged: its model files are gone.
    if (!removed) {
        auto it = std::find_if(m_written_stamps.begin(), m_written_stamps.end(),
                               [&](const auto& entry) { return entry.first == dir; });
        if (it == m_written_stamps.end())
            it = m_written_stamps.emplace(m_written_stamps.end(), dir, std::string());
        it->second = stamp;
    }
    // A removed directory may be a whole snapshot or block, hence the prefix test. The added slash
    // matters: removing ".../s/1" must not touch the entry of ".../s/10". The stamp is empty for a
    // removal, which is what file_stamp gives for a missing file.
    for (LOADED_STATE& e : m_loaded_states)
        if (e.dir == dir || (removed && e.dir.starts_with(dir + "/")))
            e.known = stamp;
}

// The counter allows nested calls, and each needs its end_foreign_writes; above 0, note_own_write
// records nothing.
void KDB_SERVICE::begin_foreign_writes() {
    std::lock_guard<std::mutex> lock(m_stamp_mutex);
    ++m_foreign_writes;
}

void KDB_SERVICE::end_foreign_writes() {
    {
        // The inner scope lets go of the mutex, which compare_loaded_states takes again and which
        // is not recursive.
        std::lock_guard<std::mutex> lock(m_stamp_mutex);
        --m_foreign_writes;
    }
    compare_loaded_states();
}

// Stricter than stored_state_unchanged: a foreign change counts even after this service has
// written over it. A load that is not tracked is judged by its stamp alone.
bool KDB_SERVICE::loaded_state_unchanged(const KDB_PATH& source, const std::string& stamp) const {
    const std::string dir = dir_of(m_folder, source, KDB_PATH::ITERATION);
    const std::string now = state_stamp(source);
    std::lock_guard<std::mutex> lock(m_stamp_mutex);
    const auto it = std::find_if(m_loaded_states.begin(), m_loaded_states.end(),
                                 [&](const LOADED_STATE& e) { return e.dir == dir && e.loaded == stamp; });
    if (it == m_loaded_states.end())
        return now == stamp;
    // The write lock keeps out only the processes that take it: what differs is another's change.
    return !it->changed && now == it->known;
}

// Reads everything before it touches the state, so a failure leaves the state as it was. With lazy
// only the headers are taken, and KDB_STATE::get_model reads a model when it is first asked for.
// Otherwise one unreadable model fails the whole load, and those read so far are deleted.
bool KDB_SERVICE::load_state(KDB_STATE& state, const KDB_PATH& path, bool lazy, bool* not_compatible) {
    KDB_PATH p = path.state_path();
    STORED_STATE st;
    if (!resolve_for_read(p))
        return false;
    // Taken before the read: a change meanwhile shows at the first later read.
    std::string stamp = state_stamp(p);
    if (read_state_file(m_folder, p, st, true, not_compatible) != 0)
        return false;
    std::list<KDB_MODEL*> loaded;
    if (!lazy) {
        for (const auto& h : st.headers) {
            KDB_MODEL* model = read_model(h);
            if (model == nullptr) {
                for (auto* m : loaded)
                    delete m;
                return false;
            }
            loaded.push_back(model);
        }
    }
    // Locked only now, so the state stays usable while the files are read. Pointers to its old
    // models become invalid here.
    std::lock_guard<std::recursive_mutex> lock(state.m_mutex);
    for (auto* m : state.m_models)
        delete m;
    state.m_models = std::move(loaded);
    state.m_service = this;
    state.m_path = p;
    // Comes before the stamp is moved into the state, since service and state must hold the same
    // key.
    note_loaded_state(dir_of(m_folder, p, KDB_PATH::ITERATION), stamp);
    state.m_source = p;
    state.m_stamp = std::move(stamp);
    state.m_saved.clear();
    state.m_stored = st.headers;
    state.m_unreadable.clear();
    state.m_predecessor = st.predecessor;
    state.m_validity = st.validity;
    state.m_imported = st.imported;
    state.m_compatible = st.compatible;
    state.m_emptied = st.emptied;
    state.m_sdc_preserved = st.sdc_preserved;
    state.m_internal = st.internal;
    state.m_reuse = st.reuse;
    state.m_version = st.version;
    state.m_version_index = st.version_index;
    return true;
}

// Writes the models held in memory together with the state's flags. A stored model that was not
// read yet is not written, and other models the target already lists are kept by store_models. The
// models get their new path only after success.
bool KDB_SERVICE::save_state(KDB_STATE& state, const KDB_PATH& path, std::ostream* log) {
    KDB_PATH p = path.state_path();
    if (!resolve_for_write(p)) {
        post(EKDB_INVALID_PATH, path.as_string());
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(state.m_mutex);
    if (!state.m_unreadable.empty()) {  // the damaged model would be carried into the new state
        KDB_PATH model = state.m_source;
        model.set_model(state.m_unreadable.front());
        post(EKDB_MODEL_NOT_SAVED, state.m_unreadable.front(), model.as_string());
        post(EKDB_STATE_NOT_SAVED, p.as_string());
        return false;
    }
    std::vector<KDB_MODEL*> models(state.m_models.begin(), state.m_models.end());
    if (!store_models(m_folder, p, models, false, &state, log))
        return false;
    for (auto* m : models) {
        KDB_PATH mp = p;
        mp.set_model(m->get_name());
        m->set_path(mp);
    }
    // What the state saved belongs to what it stands on, as what it was loaded from does.
    if (state.m_service == this) {
        // The save gave the file a new stamp, so it is tracked like a load and source_unchanged
        // checks it later. A second save to the same path replaces the stamp instead of adding an
        // entry.
        const std::string stamp = state_stamp(p);
        note_loaded_state(dir_of(m_folder, p, KDB_PATH::ITERATION), stamp);
        const auto saved = std::find_if(state.m_saved.begin(), state.m_saved.end(),
                                        [&](const auto& entry) { return entry.first == p; });
        if (saved != state.m_saved.end())
            saved->second = stamp;
        else
            state.m_saved.emplace_back(p, stamp);
    }
    return true;
}

// The new model belongs to the caller and is not saved yet. nullptr means that there is no handler
// or that the handler made nothing.
KDB_MODEL* KDB_SERVICE::create_model(const std::string& type, const KDB_PATH& path,
                                     KDB_MODEL_TRAIT trait) const {
    KDB_MODEL_HANDLER* handler = get_handler(type);
    if (handler == nullptr)
        return nullptr;
    KDB_MODEL* model = handler->create_new_model(path);
    if (model != nullptr) {
        if (!model->get_header().has_type())
            model->get_header().set_type(type);
        model->get_header().set_trait(trait);
    }
    return model;
}

// Reads a fresh copy at each call, which the caller owns; find_model is the variant that keeps its
// result.
KDB_MODEL* KDB_SERVICE::load_model(const KDB_PATH& path) const {
    KDB_PATH p = path.state_path();
    STORED_STATE st;
    if (path.get_model().empty() || !resolve_for_read(p) || read_state_file(m_folder, p, st, true) != 0)
        return nullptr;
    const KDB_MODEL_HEADER* h = st.find(path.get_model());
    return h != nullptr ? read_model(*h) : nullptr;
}

// Returns a model the service keeps in m_found_models. The pointer is good until a later call for
// the same path finds another file time or size, or the unpacked folder gone, and destroys the old
// model. A directory model is also unpacked into <model>.files in the state directory.
KDB_MODEL* KDB_SERVICE::find_model(const KDB_PATH& path) {
    KDB_PATH resolved = path.state_path();
    if (path.get_model().empty() || !resolve_for_read(resolved))
        return nullptr;
    resolved.set_model(path.get_model());
    const KDB_MODEL_HEADER header = get_model_header(resolved);
    const KDB_MODEL_HANDLER* handler = header.has_type() ? get_handler(header.get_type()) : nullptr;
    if (handler == nullptr)
        return nullptr;
    // The stored file's time and size tell whether a model found before is still the stored one.
    const KDB_FILE file(m_folder, header.get_path(), handler->get_type_extension());
    std::error_code ec;
    // The error_code overloads do not throw on a missing file; the key then holds their error
    // values and the load below decides.
    const auto time = std::filesystem::last_write_time(file.fullpath(), ec).time_since_epoch().count();
    const auto size = std::filesystem::file_size(file.fullpath(), ec);
    const std::string key = resolved.as_string() + "@" + std::to_string(time) + "/" + std::to_string(size);
    const FIO_PATH folder = get_state_directory(resolved).joined(path.get_model() + ".files");
    for (auto it = m_found_models.begin(); it != m_found_models.end(); ++it) {
        // Keys have the form path@time/size. The comparison includes the "@", so "net" does not
        // match an entry of "net2".
        if (it->first.compare(0, resolved.as_string().size() + 1, resolved.as_string() + "@") != 0)
            continue;
        // Only a directory model depends on its folder; if that is gone, the model is loaded and
        // unpacked again.
        const bool unpacked = dynamic_cast<KDB_DIRECTORY_MODEL*>(it->second.get()) == nullptr ||
                              FIO_FILE_SYSTEM::is_directory(folder);
        if (it->first == key && unpacked)
            return it->second.get();
        // A path has at most one entry, so the search can stop here; the erase has made the
        // iterator invalid as well.
        m_found_models.erase(it);
        break;
    }
    std::unique_ptr<KDB_MODEL> model(load_model(resolved));
    if (model == nullptr)
        return nullptr;
    if (auto* directory = dynamic_cast<KDB_DIRECTORY_MODEL*>(model.get())) {
        // Emptied first, so that files of an earlier unpacking do not mix with the new ones.
        FIO_FILE_SYSTEM::remove_recursively(folder);
        if (!FIO_FILE_SYSTEM::create(folder) || !directory->extract_to(folder))
            return nullptr;
        directory->set_fio_path(folder);
    }
    m_found_models.emplace_back(key, std::move(model));
    return m_found_models.back().second.get();
}

// Null flags keep the stored ones, and the entries of other models in the state stay as they are.
bool KDB_SERVICE::save_model(KDB_MODEL& model) {
    KDB_PATH p = model.get_path().state_path();
    if (model.get_name().empty() || !resolve_for_write(p)) {
        post(EKDB_INVALID_PATH, model.get_path().as_string());
        return false;
    }
    return store_models(m_folder, p, {&model}, false, nullptr, nullptr);
}

// The iteration is worked out from the service's own database even though the files go to folder.
// With bak the written state is also marked compatible.
bool KDB_SERVICE::write_model_to_directory(KDB_MODEL& model, const std::string& folder, bool bak) {
    KDB_PATH p = model.get_path().state_path();
    if (model.get_name().empty() || !resolve_for_write(p)) {
        post(EKDB_INVALID_PATH, model.get_path().as_string());
        return false;
    }
    return store_models(folder, p, {&model}, bak, nullptr, nullptr);
}

// kind 0 copies one model, under a new name if the target path has one; kind 2 copies all models
// of the state; other values are refused. Flags are not copied: the target keeps its own, or the
// defaults when it had no state file.
bool KDB_SERVICE::copy(const KDB_PATH& from, const KDB_PATH& to, int kind) {
    if ((kind != 0 && kind != 2) || !lock_for_writing())
        return false;
    KDB_PATH source = from.state_path();
    KDB_PATH target = to.state_path();
    STORED_STATE from_state;
    if ((kind == 0 && from.get_model().empty()) || !resolve_for_read(source) ||
        read_state_file(m_folder, source, from_state, true) != 0 || !resolve_for_write(target))
        return false;
    // A copy onto itself has nothing to do. The same state with another model name is a real copy
    // and goes on.
    if (source == target && (kind == 2 || to.get_model().empty() || to.get_model() == from.get_model()))
        return true;
    std::vector<KDB_MODEL_HEADER> copied;
    for (const auto& h : from_state.headers) {
        if (kind == 0 && h.get_name() != from.get_model())
            continue;
        KDB_MODEL_HEADER c = h;
        std::string name = kind == 0 && !to.get_model().empty() ? to.get_model() : h.get_name();
        if (!valid_component(name))
            return false;
        KDB_PATH cp = target;
        cp.set_model(name);
        c.set_path(cp);
        std::vector<std::string> renamed;
        // Copying "net" to "core" turns "net.bin" into "core.bin", while "aux.dat" keeps its name.
        // With kind 2 the name stays and so do the files.
        for (const auto& f : h.get_files())  // files named after the model follow a new name
            renamed.push_back(f.rfind(h.get_name(), 0) == 0 ? name + f.substr(h.get_name().size()) : f);
        if (!std::all_of(renamed.begin(), renamed.end(), valid_file_name))
            return false;
        c.set_files(renamed);
        copied.push_back(std::move(c));
    }
    if (kind == 0 && copied.empty())
        return false;

    STORED_STATE to_state;
    // Read before a file is moved, so an unreadable target state stops the copy while its files
    // are untouched.
    if (read_state_file(m_folder, target, to_state, true) < 0)
        return false;
    std::string from_dir = dir_of(m_folder, source, KDB_PATH::ITERATION);
    std::string to_dir = dir_of(m_folder, target, KDB_PATH::ITERATION);
    if (!FIO_FILE_SYSTEM::create(to_dir)) {
        post(EKDB_CANNOT_CREATE_FOLDER, to_dir);
        return false;
    }
    {
        TEMP_DIR temp(to_dir);
        size_t k = 0;
        for (const auto& h : from_state.headers) {
            if (kind == 0 && h.get_name() != from.get_model())
                continue;
            // copied was filled through the same filter in the same order, so k runs in step with
            // the headers that pass here.
            const auto& c = copied[k++];
            for (size_t i = 0; i < h.get_files().size(); ++i)
                if (!FIO_FILE_SYSTEM::copy(FIO_PATH(from_dir).joined(h.get_files()[i]),
                                           FIO_PATH(temp.path()).joined(c.get_files()[i])))
                    return false;
        }
        run_commit_hook(temp.path(), to_dir);
        for (const auto& c : copied)
            for (const auto& f : c.get_files())
                if (!put_in_place(FIO_PATH(temp.path()).joined(f), FIO_PATH(to_dir).joined(f)))
                    return false;
    }
    for (auto& c : copied) {
        auto old = std::find_if(to_state.headers.begin(), to_state.headers.end(),
                                [&](const KDB_MODEL_HEADER& o) { return o.get_name() == c.get_name(); });
        if (old != to_state.headers.end())
            *old = c;
        else
            to_state.headers.push_back(c);
    }
    return write_state_file(m_folder, target, to_state);
}

// Marks live in memory, in this service only. A path is entered once however often it is marked,
// so one release takes the mark off.
void KDB_SERVICE::mark_read_only(const KDB_PATH& path) {
    if (!is_marked_read_only(path))
        m_read_only_marks.push_back(path);
}

void KDB_SERVICE::release_read_only(const KDB_PATH& path) {
    m_read_only_marks.erase(std::remove(m_read_only_marks.begin(), m_read_only_marks.end(), path),
                            m_read_only_marks.end());
}

bool KDB_SERVICE::is_marked_read_only(const KDB_PATH& path) const {
    return std::find(m_read_only_marks.begin(), m_read_only_marks.end(), path) != m_read_only_marks.end();
}

std::vector<KDB_PATH> KDB_SERVICE::get_read_only_marks() const {
    return m_read_only_marks;
}

// Each success adds a hold that unlock_for_reading or the destructor gives back.
bool KDB_SERVICE::lock_for_reading() {
    if (!take_folder_lock(false, true, true))
        return false;
    ++m_read_holds;
    return true;
}

// Does nothing without a hold, so an extra call cannot release more than was taken.
void KDB_SERVICE::unlock_for_reading() {
    if (m_read_holds == 0)
        return;
    --m_read_holds;
    kdb_lock_release(m_folder, false);
}

// Meant to be called ahead of each write: once gained, the lock is kept and further calls only
// check it. Calls are not counted, so a single release_write_lock ends it.
bool KDB_SERVICE::lock_for_writing() {
    if (m_write_held) {
        // Each write under the lock: the lock file is still the one locked, or nothing is written.
        const std::string why = kdb_lock_refusal(m_folder);
        if (!why.empty())
            post(EKDB_LOCK_NOT_OPENED, FIO_PATH(m_folder).joined(".kdb_lock").fullpath(), why);
        return why.empty();
    }
    // One refusal (posted) ends the waits until the writer lets go: a later write asks once more without
    // waiting and is refused naming the holder again.
    m_write_held = take_folder_lock(true, !m_write_refused, true);
    m_write_refused = !m_write_held;
    // Others may have written until this moment, so the loaded states are compared when the lock
    // is gained.
    if (m_write_held)
        compare_loaded_states();
    return m_write_held;
}

// The default is 10 seconds; a negative setting becomes 0, which means no waiting.
int kdb_lock_wait_seconds() {
    return std::max(0, cfg_get_int_value("kdb_lock_wait_seconds", 10));
}

// Only gains the lock; callers keep track of it themselves. A refusal names either a lock file
// that cannot be opened or the holding process, "unknown" when its id is 0. posted = false keeps
// the refusal silent.
bool KDB_SERVICE::take_folder_lock(bool write, bool wait, bool posted) {
    const KDB_LOCK_ANSWER answer = kdb_lock_acquire(m_folder, write, wait ? kdb_lock_wait_seconds() : 0);
    if (answer.held || !posted)
        return answer.held;
    if (!answer.unopenable.empty())
        post(EKDB_LOCK_NOT_OPENED, FIO_PATH(m_folder).joined(".kdb_lock").fullpath(), answer.unopenable);
    else
        post(EKDB_PROJECT_IN_USE,
             answer.holder != 0 ? std::to_string(answer.holder) : std::string("unknown"));
    return false;
}

// The refusal is forgotten even when no lock is held, so the next lock_for_writing may wait again.
void KDB_SERVICE::release_write_lock() {
    m_write_refused = false;
    if (!m_write_held)
        return;
    m_write_held = false;
    kdb_lock_release(m_folder, true);
}

bool KDB_SERVICE::holds_write_lock() const {
    return m_write_held;
}

// Without the lock the journal is not touched and the result is false.
bool KDB_SERVICE::undo_record_created(const std::string& folder) {
    return lock_for_writing() && m_journal->record_created(folder);
}

// A folder that does not exist needs neither lock nor journal entry and counts as success.
bool KDB_SERVICE::undo_set_aside(const std::string& folder, bool keep_copy) {
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec))
        return true;
    return lock_for_writing() && m_journal->set_aside(folder, keep_copy);
}

// Neither this nor undo_roll_back releases the write lock; that is left to release_write_lock.
void KDB_SERVICE::undo_commit() {
    m_journal->commit();
}

void KDB_SERVICE::undo_roll_back() {
    m_journal->roll_back();
}

// With a model name it takes that model out of its state, otherwise it removes the directory of an
// iteration, a snapshot or a block. Something that is not there counts as success unless
// report_missing is set.
bool KDB_SERVICE::delete_path(const KDB_PATH& path, bool report_missing) {
    if (!lock_for_writing())
        return false;
    if (!path.get_model().empty()) {
        KDB_PATH p = path.state_path();
        STORED_STATE st;
        if (!resolve_for_read(p))
            return !report_missing && snapshot_valid(p);
        int read = read_state_file(m_folder, p, st, true);
        if (read < 0)
            return false;
        auto h = std::find_if(st.headers.begin(), st.headers.end(),
                              [&](const KDB_MODEL_HEADER& o) { return o.get_name() == path.get_model(); });
        if (read == 1 || h == st.headers.end())
            return !report_missing;
        std::string dir = dir_of(m_folder, p, KDB_PATH::ITERATION);
        KDB_MODEL_HEADER gone = *h;
        st.headers.erase(h);
        // The state file is replaced first, so it does not list files that are already removed. If
        // that fails, the model files stay.
        if (!write_state_file(m_folder, p, st))
            return false;
        for (const auto& f : gone.get_files())
            FIO_FILE_SYSTEM::remove_if_exists(FIO_PATH(dir).joined(f));
        return true;
    }
    // The deepest component given decides: "v/l/n/1.0/s/2" removes iteration 2, "v/l/n/1.0/s" the
    // snapshot with its iterations, and "v/l/n/1.0" the block with its snapshots.
    int last = !path.get_iteration_str().empty() ? KDB_PATH::ITERATION
               : !path.get_snapshot().empty()    ? KDB_PATH::SNAPSHOT
                                                 : KDB_PATH::VERSION;
    std::string dir = dir_of(m_folder, path, last);
    if (dir.empty())
        return false;  // also refuses a path that does not name a whole block
    if (!FIO_FILE_SYSTEM::exists(dir))
        return !report_missing;
    if (!kdb_remove_folder(dir))
        return false;
    // The empty stamp tells the tracking that state files missing below dir were removed by this
    // service.
    note_own_write(dir, std::string(), true);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// states

KDB_STATE::~KDB_STATE() {
    // The state owns the models in m_models; take_model is the way to get one out alive.
    for (auto* m : m_models)
        delete m;
}

// Looks in three places in turn: models in memory, headers of the stored state and, with create, a
// new model, for which name also serves as the type. The result stays owned by the state. A stored
// model that cannot be read gives nullptr even with create, so it is not replaced by an empty one.
KDB_MODEL* KDB_STATE::get_model(const std::string& name, bool create) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto* m : m_models)
        if (m->get_name() == name)
            return m;
    if (m_service == nullptr)
        return nullptr;
    for (const auto& h : m_stored)
        if (h.get_name() == name) {
            // Another process may have replaced the snapshot since the load: its files are not these.
            const bool unchanged = m_stamp.empty() || m_service->stored_state_unchanged(m_source, m_stamp);
            if (!unchanged)
                post_source_refusal(m_source, "read model \"" + name + "\"");
            KDB_MODEL* model = unchanged ? m_service->read_model(h) : nullptr;
            if (model != nullptr)
                m_models.push_back(model);
            else if (std::find(m_unreadable.begin(), m_unreadable.end(), name) == m_unreadable.end())
                m_unreadable.push_back(name);
            return model;
        }
    if (!create || !m_service->model_type_has_registered_handler(name))
        return nullptr;
    KDB_PATH path = m_path;
    path.set_model(name);
    KDB_MODEL* model = m_service->create_model(name, path);
    if (model != nullptr)
        m_models.push_back(model);
    return model;
}

// Checks what the state was loaded from and then each path it was saved to; the first mismatch is
// posted, with action completing the sentence. A state without a service has nothing to compare
// and passes.
bool KDB_STATE::source_unchanged(const std::string& action) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_service == nullptr)
        return true;
    if (!m_source.is_empty() && !m_service->loaded_state_unchanged(m_source, m_stamp)) {
        post_source_refusal(m_source, action);
        return false;
    }
    for (const auto& [path, stamp] : m_saved)
        if (!m_service->loaded_state_unchanged(path, stamp)) {
            post_source_refusal(path, action);
            return false;
        }
    return true;
}

// The source and its stamp stay in the state, while the saved paths are dropped. A source no
// longer tracked is afterwards compared by its stamp alone.
void KDB_STATE::forget_stamps() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_service == nullptr)
        return;
    if (!m_source.is_empty())
        m_service->forget_loaded_state(m_source, m_stamp);
    for (const auto& [path, stamp] : m_saved)
        m_service->forget_loaded_state(path, stamp);
    m_saved.clear();
}

// Needs a service, which the callers have tested. An empty stamp means the state file is gone and
// selects the message for a deleted snapshot.
void KDB_STATE::post_source_refusal(const KDB_PATH& path, const std::string& action) const {
    const bool deleted = m_service->state_stamp(path).empty();
    post(deleted ? EKDB_SNAPSHOT_DELETED : EKDB_SNAPSHOT_CHANGED, path.as_string(), action);
}

std::vector<std::string> KDB_STATE::get_unreadable_models() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_unreadable;
}

// The const form looks only in memory and reads nothing from disk.
const KDB_MODEL* KDB_STATE::get_model(const std::string& name) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto* m : m_models)
        if (m->get_name() == name)
            return m;
    return nullptr;
}

// Leaves the state as it is: no message, and no entry in m_models or m_unreadable. The caller owns
// the result. nullptr can also mean that the model is in memory already, where the const get_model
// finds it.
std::unique_ptr<KDB_MODEL> KDB_STATE::read_stored_model_quietly(const std::string& name) const {
    const KDB_MODEL_HEADER* header = nullptr;
    {
        // The lock ends with this block, so a slow read of the file does not hold up other users
        // of the state.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_service == nullptr)
            return nullptr;
        for (auto* m : m_models)
            if (m->get_name() == name)
                return nullptr;
        for (const auto& h : m_stored)
            if (h.get_name() == name) {
                header = &h;
                break;
            }
    }
    // The stored headers change only when the state is loaded or saved, which the caller does not
    // do meanwhile.
    if (header == nullptr || (!m_stamp.empty() && !m_service->stored_state_unchanged(m_source, m_stamp)))
        return nullptr;
    return std::unique_ptr<KDB_MODEL>(m_service->read_model(*header, false));
}

// Reads a separate copy that the caller owns and the state does not keep. The header comes from
// the stored ones or else from the service's files at m_path, which also finds models saved after
// the load. A model of another type gives nullptr.
KDB_MODEL* KDB_STATE::get_transient_model(KDB_SERVICE* service, const std::string& name,
                                          const std::string& type, KDB_MODEL_TRAIT trait) {
    if (service == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    KDB_MODEL_HEADER header;
    bool found = false;
    for (const auto& h : m_stored)
        if (h.get_name() == name) {
            header = h;
            found = true;
        }
    if (!found) {
        header = service->get_model_header([&] {
            KDB_PATH p = m_path;
            p.set_model(name);
            return p;
        }());
        if (!header.has_type())
            return nullptr;
    }
    if (header.get_type() != type)
        return nullptr;
    KDB_MODEL* model = service->read_model(header);
    if (model != nullptr)
        model->get_header().set_trait(trait);
    return model;
}

// Hands the model over to the caller. Its stored header stays, so a later get_model can read it
// from disk again.
std::unique_ptr<KDB_MODEL> KDB_STATE::take_model(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto it = m_models.begin(); it != m_models.end(); ++it)
        if ((*it)->get_name() == name) {
            std::unique_ptr<KDB_MODEL> model(*it);
            m_models.erase(it);
            return model;
        }
    return nullptr;
}

// Takes ownership of the model and deletes a different one of the same name, so names stay unique
// in memory.
void KDB_STATE::put_model(KDB_MODEL* model) {
    if (model == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The test for the same pointer has to come first, or the name test below would delete the
    // very model being put.
    for (auto it = m_models.begin(); it != m_models.end(); ++it)
        if (*it == model)
            return;
    for (auto it = m_models.begin(); it != m_models.end(); ++it)
        if ((*it)->get_name() == model->get_name()) {
            delete *it;
            m_models.erase(it);
            break;
        }
    m_models.push_back(model);
}

// filter is compared with both name and type, so one call may clear several models. The result
// tells whether something matched.
bool KDB_STATE::clear_models_by_filter(const std::string& filter) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    bool any = false;
    for (auto it = m_models.begin(); it != m_models.end();) {
        if ((*it)->get_name() == filter || (*it)->get_type() == filter) {
            // With m_delete_when_cleared off the pointers are merely dropped, so the models must
            // have another owner.
            if (m_delete_when_cleared)
                delete *it;
            // erase gives the next position, so the iterator is not advanced again; that would
            // skip a model.
            it = m_models.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    return any;
}

// The stored headers stay, so get_model can read the models again.
void KDB_STATE::clear_models() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_delete_when_cleared)
        for (auto* m : m_models)
            delete m;
    m_models.clear();
}

// Sets the same values as the defaults of STORED_STATE. Takes no lock itself; clear calls it with
// the mutex held.
void KDB_STATE::reset_flags() {
    m_validity = 1;
    m_imported = m_compatible = m_emptied = m_sdc_preserved = m_internal = m_reuse = false;
    m_version.clear();
    m_version_index = -1;
}

// Deletes the models whatever m_delete_when_cleared says. m_service is kept, so get_model can
// still create models in the emptied state.
void KDB_STATE::clear() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto* m : m_models)
        delete m;
    m_models.clear();
    m_stored.clear();
    m_unreadable.clear();
    m_path = m_predecessor = m_source = KDB_PATH();
    m_stamp.clear();
    m_saved.clear();
    reset_flags();
}

bool KDB_STATE::load(KDB_SERVICE* service, const KDB_PATH& path, bool lazy, bool* not_compatible) {
    return service != nullptr && service->load_state(*this, path, lazy, not_compatible);
}

bool KDB_STATE::save(KDB_SERVICE* service, const KDB_PATH& path, std::ostream* log) {
    return service != nullptr && service->save_state(*this, path, log);
}

// Each stored model is first brought into memory through get_model, so the export holds them all;
// one that cannot be read ends it before a file is written. The models keep their own paths,
// unlike after save_state.
bool KDB_STATE::export_models(KDB_SERVICE* service, const KDB_PATH& path, const std::string& folder,
                              bool bak) {
    if (service == nullptr)
        return false;
    // Held to the end; get_model locks it again, which a recursive mutex permits.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    KDB_SERVICE* own = m_service;
    // get_model needs a service to read from, so a state without one borrows the caller's and gets
    // its own value back on both ways out of the loop.
    m_service = own != nullptr ? own : service;
    for (const auto& h : std::vector<KDB_MODEL_HEADER>(m_stored))
        if (get_model(h.get_name()) == nullptr) {
            m_service = own;
            return false;
        }
    m_service = own;
    KDB_PATH p = path.state_path();
    if (!service->resolve_for_write(p)) {
        post(EKDB_INVALID_PATH, path.as_string());
        return false;
    }
    std::vector<KDB_MODEL*> models(m_models.begin(), m_models.end());
    return service->store_models(folder, p, models, bak, this, nullptr);
}

// ---------------------------------------------------------------------------------------------------
// service start and the default service

std::unique_ptr<KDB_SERVICE> kdb_start_service(const std::string& name, const std::string& folder,
                                               bool create_folder) {
    if (folder.empty()) {
        post(EKDB_CANNOT_CREATE_FOLDER, folder);
        return nullptr;
    }
    // Made absolute, so the database does not move when the process changes its working directory.
    FIO_PATH root(folder);
    root.become_absolute("");
    if (create_folder && !FIO_FILE_SYSTEM::create(root)) {
        post(EKDB_CANNOT_CREATE_FOLDER, root.fullpath());
        return nullptr;
    }
    // If recovery is needed, the lock is asked for once, without waiting or message, and a refusal
    // does not stop the start. take_folder_lock leaves m_write_held unset, so the lock is released
    // directly.
    auto service = std::make_unique<KDB_SERVICE>(name, root.fullpath());
    // What writers that ended left behind is put right now, unless another process writes; a folder with
    // nothing to put right is not locked (no lock file is left in a folder that is no database).
    if (FIO_FILE_SYSTEM::is_directory(root) && kdb_folder_needs_recovery(root.fullpath()) &&
        service->take_folder_lock(true, false, false))
        kdb_lock_release(root.fullpath(), true);
    return service;
}

// Swaps, so the caller's pointer receives the former default service and decides how long that
// lives. An empty pointer leaves no default.
void kdb_set_default_service(std::unique_ptr<KDB_SERVICE>& service) {
    default_service().swap(service);
}

// The service stays owned by the default slot; nullptr while none is set.
KDB_SERVICE* kdb_get_default_service() {
    return default_service().get();
}

// An empty hook switches the call off, as run_commit_hook tests it first.
void kdb_set_commit_hook(KDB_COMMIT_HOOK hook) {
    std::lock_guard<std::mutex> lock(commit_hook().mutex);
    commit_hook().hook = std::move(hook);
}

void kdb_post_journal_kept(const std::string& dir, const std::string& why) {
    post_as<MSG_W>(EKDB_JOURNAL_KEPT, dir, why);
}

void kdb_post_working_folder_refused(const std::string& folder, const std::string& why) {
    post(EKDB_WORKING_FOLDER_REFUSED, folder, why);
}
