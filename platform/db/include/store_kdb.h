// Design-database library: the service that stores snapshot states and their models on disk.
//
// Stand-in model.
// * Layout. Under the service's folder, one directory per path: <vendor>/<library>/<name>/<version>/
//   <snapshot>/<iteration>/. Each state directory holds the state file "state.kdbs" (validity,
//   predecessor, imported, compatible, emptied, SDC-preserved, internal, reuse, version text and
//   index, and the headers of the stored models: name, type, trait, BAK flag, files) and the files
//   of each model, written and read by the handler registered for the model's type. A model's main
//   file is "<model>.<type extension>" (just "<model>" when the extension is empty).
// * Writes. A model is written into a temporary directory ".kdb_tmp.<pid>.<n>" inside the state
//   directory and its files are renamed into place only when every model of the save succeeded; the
//   state file is written last (also through a temporary file and a rename). An interrupted save
//   therefore leaves the previous files whole. Stale temporaries are removed by
//   FIO_FILE_SYSTEM::remove_temp_files. A state written without a version text gets the running
//   software's version text and index; an export with bak marks the state compatible.
// * Formats. The state file is a frame of the archive layer (kind "kdb-state", format version
//   KDB_STATE_FORMAT_VERSION) holding JSON; model files carry the format of their handler (the
//   archive layer's frames for handlers built on it). A state file or model file that is truncated,
//   corrupted or written by a newer format version is refused: the error posted names the file,
//   nothing is half-loaded into the state, nothing on disk changes.
// * Paths. A KDB_PATH has seven components: 0 vendor, 1 library, 2 name, 3 version (the VLNV),
//   4 snapshot, 5 iteration, 6 model. Its text is the components joined by "/" up to the last
//   non-empty one (empty ones before it stay empty: "//blk" names block blk); a text without "/" is
//   a bare block name (component 2). A component that cannot be
//   a directory name ("", ".", "..", or holding "/" or NUL) makes the path not found; writes to it
//   are refused.
// * Iterations. The next iteration of a snapshot is the highest on disk plus one; completing a path
//   (mode 5) takes the newest iteration on disk. A write to a path without iteration lands in the
//   iteration last handed out by get_next_iteration for that block and snapshot in this process,
//   else in the newest on disk, else in 1, so a later completion finds it.
// * Defaults. Vendor "_compiler", version "1.0"; the library is the service's default library; the
//   flat block of a revision is named "_flat"; a block name defaults to the library.
// * Missing folder or unknown path: queries answer "not found" (false, empty lists, null models).
// * Threads. Loading models of one state from several threads is safe (the state locks); the
//   handler registry is filled on one thread before loads start.
// * Processes. The folder's file ".kdb_lock" carries open-file-description locks (held by the one
//   descriptor of the file a process keeps per folder, so that no other open and close of it lets go;
//   released by the kernel when the holder dies): byte 0 is held shared by readers and exclusively by
//   the writer, byte 1 is a gate a waiting writer closes so that new readers queue behind it, and each
//   holder also locks the byte 16 + its process id in its mode, where a waiter reads who holds it. The
//   lock, owner and journal files are opened without following a link or waiting and must be regular
//   files. The service's writes to its own folder take the write lock on their first call and keep it
//   until release_write_lock; a lock held by another process past the wait (INI
//   kdb_lock_wait_seconds, default 10) refuses the call with EKDB_PROJECT_IN_USE naming the holder, also
//   when a later write of the same hold asks again; a lock file that cannot be opened in a folder the
//   process may write, or that is no longer the file the path names once the lock is taken and before
//   each write under it (removed, replaced, the project moved), refuses it with EKDB_LOCK_NOT_OPENED and
//   the reason, and nothing is written. Holds nest within a process.
//   A loaded state knows whether the stored state it came from, and each it saved since, changed:
//   the service notes the state file's stamp at the load and at each write of its own, and counts any
//   other difference as another's change, also one made while it holds the lock. Writes made between
//   begin_foreign_writes and end_foreign_writes (an import) are not a loaded state's own.
// * Undo. A change of several folders (an import) records each folder it creates or moves aside in
//   an undo journal ".kdb_undo.<pid>.<n>" of the folder before it touches it, and keeps the journal's
//   owner file locked while the change runs; ending the change removes the journal, rolling back puts
//   the folders back. Whenever a process newly takes the write lock (and when a service starts), the
//   journals no live process owns are rolled back and stray temporaries ".kdb_tmp.*" removed. A
//   journal that cannot be read or rolled back whole stays with the saved copies and is reported with
//   the warning EKDB_JOURNAL_KEPT whenever recovery meets it.
// * Durability. Files and the folders that name them are synced before a commit counts as done; a
//   snapshot is deleted by renaming it away first, so that no reader sees part of it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core_fio.h"
#include "store_pdb.h"

class KDB_SERVICE;
class KDB_UNDO_JOURNAL;

constexpr unsigned KDB_STATE_FORMAT_VERSION = 1;

// Message IDs of the design-database library.
enum KDB_MSG_ID : unsigned {
    EKDB_NO_MODEL_HANDLER = 13521,
    EKDB_MODEL_NOT_LOADED = 13522,
    EKDB_MODEL_NOT_SAVED = 13523,
    EKDB_INVALID_PATH = 13524,
    EKDB_CANNOT_CREATE_FOLDER = 13525,
    EKDB_STATE_NOT_SAVED = 13526,
    EKDB_PROJECT_IN_USE = 13527,
    EKDB_LOCK_NOT_OPENED = 13528,
    EKDB_SNAPSHOT_CHANGED = 13529,
    EKDB_JOURNAL_KEPT = 13530,
    EKDB_SNAPSHOT_DELETED = 13531,
    EKDB_WORKING_FOLDER_REFUSED = 13532,
};

// ---- identities and paths ----
struct KDB_VLNV {
    std::string vendor;
    std::string library;
    std::string name;
    std::string version;

    KDB_VLNV() = default;
    KDB_VLNV(std::string v, std::string l, std::string n, std::string ver)
        : vendor(std::move(v)), library(std::move(l)), name(std::move(n)), version(std::move(ver)) {}

    std::string to_path_string() const;  // "vendor/library/name/version"
    bool is_complete() const {
        return !vendor.empty() && !library.empty() && !name.empty() && !version.empty();
    }
    bool operator==(const KDB_VLNV& o) const {
        return vendor == o.vendor && library == o.library && name == o.name && version == o.version;
    }
    bool operator!=(const KDB_VLNV& o) const { return !(*this == o); }
    bool operator<(const KDB_VLNV& o) const;
};

class KDB_PATH {
  public:
    enum COMPONENT : int {
        VENDOR = 0,
        LIBRARY = 1,
        NAME = 2,
        VERSION = 3,
        SNAPSHOT = 4,
        ITERATION = 5,
        MODEL = 6
    };
    static constexpr int NUM_COMPONENTS = 7;

    KDB_PATH() = default;
    explicit KDB_PATH(const KDB_VLNV& vlnv) { set_vlnv(vlnv); }
    // Parses the text form.
    explicit KDB_PATH(const std::string& text);

    const std::string& get(int component) const;
    void set(int component, const std::string& text);

    KDB_VLNV get_vlnv() const;
    void set_vlnv(const KDB_VLNV& vlnv);
    const std::string& get_name() const { return m_parts[NAME]; }
    void set_name(const std::string& name) { m_parts[NAME] = name; }
    const std::string& get_snapshot() const { return m_parts[SNAPSHOT]; }
    void set_snapshot(const std::string& snapshot) { m_parts[SNAPSHOT] = snapshot; }
    // The iteration as a number: 0 when there is none (or it is not a number).
    int get_iteration() const;
    const std::string& get_iteration_str() const { return m_parts[ITERATION]; }
    void set_iteration(int iteration);  // 0 or less clears it
    void set_iteration_str(const std::string& iteration) { m_parts[ITERATION] = iteration; }
    const std::string& get_model() const { return m_parts[MODEL]; }
    void set_model(const std::string& model) { m_parts[MODEL] = model; }

    std::string as_string() const;
    bool is_empty() const;
    // VLNV, snapshot and iteration all set (the path names one stored state; the model may be empty).
    bool is_path_complete() const;
    // The same path without its model component.
    KDB_PATH state_path() const;

    bool operator==(const KDB_PATH& o) const { return m_parts == o.m_parts; }
    bool operator!=(const KDB_PATH& o) const { return !(*this == o); }
    bool operator<(const KDB_PATH& o) const { return m_parts < o.m_parts; }

  private:
    std::array<std::string, NUM_COMPONENTS> m_parts;
};

// ---- models ----
enum KDB_MODEL_TRAIT : int {
    KDB_MODEL_TRAIT_NORMAL = 0,
    KDB_MODEL_TRAIT_INCLUDE = 1,    // an included directory model
    KDB_MODEL_TRAIT_CACHE = 2,      // a cache model (always writable)
    KDB_MODEL_TRAIT_TEMPORARY = 3,  // a temporary model
};

class KDB_MODEL_HEADER {
  public:
    KDB_MODEL_HEADER() = default;
    KDB_MODEL_HEADER(const KDB_PATH& path, std::string type) : m_path(path), m_type(std::move(type)) {}

    const std::string& get_name() const { return m_path.get_model(); }
    bool has_type() const { return !m_type.empty(); }
    const std::string& get_type() const { return m_type; }
    void set_type(const std::string& type) { m_type = type; }
    const KDB_PATH& get_path() const { return m_path; }
    void set_path(const KDB_PATH& path) { m_path = path; }
    KDB_MODEL_TRAIT get_trait() const { return m_trait; }
    void set_trait(KDB_MODEL_TRAIT trait) { m_trait = trait; }
    bool is_bak() const { return m_bak; }
    void set_bak(bool bak) { m_bak = bak; }
    // Files of the stored model, relative to its state directory (set by the service).
    const std::vector<std::string>& get_files() const { return m_files; }
    void set_files(std::vector<std::string> files) { m_files = std::move(files); }

  private:
    KDB_PATH m_path;
    std::string m_type;
    KDB_MODEL_TRAIT m_trait = KDB_MODEL_TRAIT_NORMAL;
    bool m_bak = false;
    std::vector<std::string> m_files;
};

// A model of a state: its header (type, path, trait, BAK flag) and a read-only mark. Model classes
// derive from it and add their payload.
class KDB_MODEL : public PDB_VIRTUAL_OBJECT_BASE {
  public:
    KDB_MODEL() = default;
    KDB_MODEL(const KDB_PATH& path, const std::string& type) : m_header(path, type) {}
    ~KDB_MODEL() override;
    KDB_MODEL(const KDB_MODEL&) = delete;
    KDB_MODEL& operator=(const KDB_MODEL&) = delete;

    KDB_MODEL_HEADER& get_header() { return m_header; }
    const KDB_MODEL_HEADER& get_header() const { return m_header; }
    const std::string& get_type() const { return m_header.get_type(); }
    const std::string& get_name() const { return m_header.get_name(); }
    const KDB_PATH& get_path() const { return m_header.get_path(); }
    void set_path(const KDB_PATH& path) { m_header.set_path(path); }
    bool is_read_only() const { return m_read_only; }
    void set_read_only(bool read_only) { m_read_only = read_only; }

  private:
    KDB_MODEL_HEADER m_header;
    bool m_read_only = false;
};

// Where a model's file lies: the database folder, the path's directory and the model's file name.
class KDB_FILE {
  public:
    explicit KDB_FILE(const FIO_PATH& file) : m_file(file) {}
    // <folder>/<non-empty components up to the iteration>/<model>[.<extension>]
    KDB_FILE(const std::string& folder, const KDB_PATH& path, const std::string& extension = {});

    const FIO_PATH& get_fio_path() const { return m_file; }
    const std::string& fullpath() const { return m_file.fullpath(); }
    std::string get_directory() const { return m_file.directory(); }
    bool exists() const;

  private:
    FIO_PATH m_file;
};

// Reads and writes one kind of model. Registered with a service, which owns it.
class KDB_MODEL_HANDLER {
  public:
    virtual ~KDB_MODEL_HANDLER();
    virtual std::string name_of_handled_type() const = 0;
    // Extension of the model's main file, without the dot ("" for none).
    virtual std::string get_type_extension() const = 0;
    // A new empty model at the path (caller owns it).
    virtual KDB_MODEL* create_new_model(const KDB_PATH& path) const = 0;
    // A new model read from the file, or null (errors are posted by the handler or raised as
    // KORVANE_EXCEPTION with a PDB_ERRC category, which the service posts).
    virtual KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const = 0;
    // Writes the model into the file (and any further files beside it); the flag is the handler's.
    virtual bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const = 0;
    virtual bool has_bak_support() const;                                                // false
    virtual std::string get_bak_suffix() const;                                          // ""
    virtual bool adopt_existing_file(const KDB_PATH& path, const KDB_FILE& file) const;  // false
};

// ---- states ----
// One snapshot state: its path, flags and models. The state owns the models in its list. Models
// stored at the path the state was loaded from are read on first get_model when the load was lazy.
class KDB_STATE {
  public:
    virtual ~KDB_STATE();
    KDB_STATE(const KDB_STATE&) = delete;
    KDB_STATE& operator=(const KDB_STATE&) = delete;

    KDB_SERVICE* get_service() const { return m_service; }
    void set_service(KDB_SERVICE* service) { m_service = service; }

    const KDB_PATH& get_path() const { return m_path; }
    void set_path(const KDB_PATH& path) { m_path = path; }
    const KDB_PATH& get_predecessor() const { return m_predecessor; }
    void set_predecessor(const KDB_PATH& path) { m_predecessor = path; }

    int get_validity() const { return m_validity; }  // 0 valid; new states are invalid (1)
    void set_validity(int validity) { m_validity = validity; }
    bool get_imported() const { return m_imported; }
    void set_imported(bool imported) { m_imported = imported; }
    // Came from a version-compatible (BAK) partition database; kept as stored until set.
    bool get_compatible() const { return m_compatible; }
    void set_compatible(bool compatible) { m_compatible = compatible; }
    bool get_emptied() const { return m_emptied; }
    void set_emptied(bool emptied) { m_emptied = emptied; }
    bool get_sdc_preserved() const { return m_sdc_preserved; }
    void set_sdc_preserved(bool preserved) { m_sdc_preserved = preserved; }
    bool get_internal() const { return m_internal; }
    void set_internal(bool internal) { m_internal = internal; }
    // Reuse flag: a later snapshot state may stand in for an earlier one.
    bool get_reuse() const { return m_reuse; }
    void set_reuse(bool reuse) { m_reuse = reuse; }
    const std::string& get_version() const { return m_version; }
    void set_version(const std::string& version) { m_version = version; }
    int get_version_index() const { return m_version_index; }  // -1 unknown
    void set_version_index(int index) { m_version_index = index; }

    // The model of that name: from the list, else read from the stored state (lazy load), else, with
    // create, a new model of the type of that name when a handler is registered for it. Null when
    // none; a failed read posts its error and adds nothing.
    KDB_MODEL* get_model(const std::string& name, bool create = false);
    const KDB_MODEL* get_model(const std::string& name) const;
    // The stored model of that name read from disk, not kept and posting nothing: null when it is in
    // memory already, not stored or cannot be read (get_model then reads it and posts why). Safe to
    // call for several names at once; the caller hands a result to put_model.
    std::unique_ptr<KDB_MODEL> read_stored_model_quietly(const std::string& name) const;
    // Loads a model of the stored state without keeping it (caller owns the result).
    KDB_MODEL* get_transient_model(KDB_SERVICE* service, const std::string& name, const std::string& type,
                                   KDB_MODEL_TRAIT trait);
    // Models in memory, in the order they arrived.
    const std::list<KDB_MODEL*>& get_models() const { return m_models; }
    // Headers of the models stored at the path the state was loaded from.
    const std::vector<KDB_MODEL_HEADER>& get_stored_headers() const { return m_stored; }
    // Whether the stored state this one was loaded from, and each this state saved since, is still what
    // is stored there: the one loaded or saved, or changed since only by its service's own writes (true
    // for a state neither loaded nor saved). When not, EKDB_SNAPSHOT_CHANGED is posted with the action
    // refused ("commit the design"), or EKDB_SNAPSHOT_DELETED where the stored state is gone.
    bool source_unchanged(const std::string& action) const;
    // The service stops keeping the stamps of what this state loaded and saved (an unload).
    void forget_stamps();
    // Stored models of this state that could not be read (until the state is loaded or cleared); a
    // save refuses such a state, so that the damage is not carried into another snapshot.
    std::vector<std::string> get_unreadable_models() const;
    // Takes the model; one of the same name is replaced (and deleted).
    void put_model(KDB_MODEL* model);
    // Takes the model of that name out of memory and hands it over; null when none is in memory.
    std::unique_ptr<KDB_MODEL> take_model(const std::string& name);
    // Takes out every model whose name or type equals the filter (deleted only after
    // delete_models_when_cleared); true when one was taken out.
    bool clear_models_by_filter(const std::string& filter);
    void clear_models();
    void delete_models_when_cleared() { m_delete_when_cleared = true; }
    bool deletes_models_when_cleared() const { return m_delete_when_cleared; }
    bool models_are_owned_by_snapshot() const { return false; }
    // Back to a fresh state: no models (deleted), no path, flags as new.
    void clear();

    // Replaces this state by the stored one at the path (complete it first). lazy: models are read
    // on first use, else all now. not_compatible is set when the stored state is in a format this
    // software cannot read. False (state unchanged) when not found or refused.
    bool load(KDB_SERVICE* service, const KDB_PATH& path, bool lazy = true, bool* not_compatible = nullptr);
    // Writes the flags and the models in memory to the path; log receives one line per file.
    bool save(KDB_SERVICE* service, const KDB_PATH& path, std::ostream* log = nullptr);
    // Writes the state in the database layout below another folder (models in memory and, when the
    // load was lazy, the stored ones not yet read); bak marks every exported model header.
    bool export_models(KDB_SERVICE* service, const KDB_PATH& path, const std::string& folder, bool bak);

  protected:
    KDB_STATE() = default;

  private:
    friend class KDB_SERVICE;
    void reset_flags();
    // Posts why the stored state this one was loaded from no longer serves the action.
    void post_source_refusal(const KDB_PATH& path, const std::string& action) const;

    KDB_SERVICE* m_service = nullptr;
    KDB_PATH m_path;
    KDB_PATH m_predecessor;
    KDB_PATH m_source;                                      // where the stored headers come from
    std::string m_stamp;                                    // of the stored state file when it was loaded
    std::vector<std::pair<KDB_PATH, std::string>> m_saved;  // each state saved since, with its stamp
    int m_validity = 1;
    bool m_imported = false;
    bool m_compatible = false;
    bool m_emptied = false;
    bool m_sdc_preserved = false;
    bool m_internal = false;
    bool m_reuse = false;
    std::string m_version;
    int m_version_index = -1;
    bool m_delete_when_cleared = false;
    std::list<KDB_MODEL*> m_models;
    std::vector<KDB_MODEL_HEADER> m_stored;
    std::vector<std::string> m_unreadable;
    mutable std::recursive_mutex m_mutex;
};

class KDB_BASIC_STATE : public KDB_STATE {
  public:
    KDB_BASIC_STATE() = default;
    explicit KDB_BASIC_STATE(const KDB_PATH& path) { set_path(path); }
};

// ---- the service ----
class KDB_SERVICE {
  public:
    KDB_SERVICE(std::string name, const std::string& folder);
    ~KDB_SERVICE();
    KDB_SERVICE(const KDB_SERVICE&) = delete;
    KDB_SERVICE& operator=(const KDB_SERVICE&) = delete;

    const std::string& get_name() const { return m_name; }
    const std::string& get_root_directory() const { return m_folder; }
    static std::string get_default_vendor_name();  // "_compiler"
    static std::string get_default_version();      // "1.0"
    static size_t get_max_block_name_length();     // 128
    void set_default_library(const std::string& library) { m_library = library; }
    const std::string& get_default_library() const { return m_library; }
    // The design the service holds: its default library.
    const std::string& get_design_name() const { return m_library; }
    // The library under which an import restores a partition database archive: "_import_<name>".
    std::string get_import_library_name() const;

    // Handlers, kept in registration order; the service owns them. The list names the model types
    // the handler's models depend on. A second handler for a registered type is an internal error
    // (the handler is deleted first).
    bool register_handler(KDB_MODEL_HANDLER* handler, const std::vector<std::string>& model_types);
    bool model_type_has_registered_handler(const std::string& type) const;
    KDB_MODEL_HANDLER* get_handler(const std::string& type) const;
    const std::vector<KDB_MODEL_HANDLER*>& get_handlers() const { return m_handlers; }
    std::vector<std::string> get_handler_model_types(const std::string& type) const;

    // Identities: a block of the default library (the library itself for an empty name), the flat
    // block of a revision (the default library for an empty revision), and the path of a model of
    // the default block.
    KDB_VLNV get_vlnv(const std::string& name) const;
    KDB_VLNV get_flat_block_vlnv(const std::string& revision) const;
    KDB_PATH get_path(const std::string& model_name) const;

    // Fills the empty components up to the mode: 0-3 with the defaults above, 5 (when a snapshot is
    // set) with the newest iteration on disk. True when every component up to the mode, apart from
    // the model, is set afterwards.
    bool complete_path(KDB_PATH& path, int mode) const;
    bool resolve(KDB_PATH& path, int mode) const { return complete_path(path, mode); }
    // Highest iteration on disk of the path's block and snapshot plus one (1 when none).
    int get_next_iteration(const KDB_PATH& path);
    // Iteration of the stored state the path names (the newest on disk when the path has none); -1
    // when no such state is stored.
    int get_iteration(const KDB_PATH& path) const;
    // The state at the snapshot on the path's predecessor chain: the path's own state when it is at
    // that snapshot, else the first stored predecessor (following each state's predecessor) that is.
    // An empty path when the path is not stored or the chain never reaches the snapshot.
    KDB_PATH get_predecessor(const KDB_PATH& path, const std::string& snapshot) const;
    // The paths stored below a path (its leading set components), cut after component level: state
    // paths for 5, one path per stored model for 6. Ordered by component (iterations by number).
    std::vector<KDB_PATH> list_paths(const KDB_PATH& below, int flags, int level) const;

    // A stored state at the path (its iteration completed when missing).
    bool state_exists(const KDB_PATH& path) const;
    // With a model component: that model is stored; without: the state holds any stored model.
    bool model_exists(const KDB_PATH& path) const;
    std::vector<KDB_MODEL_HEADER> list_model_headers(const KDB_PATH& path) const;
    // The stored header of the model the path names; one without type when there is none.
    KDB_MODEL_HEADER get_model_header(const KDB_PATH& path) const;
    bool is_bak_header(const KDB_MODEL_HEADER& header) const { return header.is_bak(); }
    // Directory of the path's state, iteration completed.
    FIO_PATH get_state_directory(const KDB_PATH& path) const;

    bool load_state(KDB_STATE& state, const KDB_PATH& path, bool lazy, bool* not_compatible);
    bool save_state(KDB_STATE& state, const KDB_PATH& path, std::ostream* log);
    // A new model of the type at the path (caller owns it); null without handler.
    KDB_MODEL* create_model(const std::string& type, const KDB_PATH& path,
                            KDB_MODEL_TRAIT trait = KDB_MODEL_TRAIT_NORMAL) const;
    // Reads the stored model the path names (caller owns it); null when not found or refused.
    KDB_MODEL* load_model(const KDB_PATH& path) const;
    // The stored model the path names, kept by the service (null when none): read again only when
    // its stored file changed, which ends the model found before. A directory model found so has its
    // files unpacked into the folder "<model>.files" of its state's directory (again when the folder
    // is gone), which becomes its file-system path.
    KDB_MODEL* find_model(const KDB_PATH& path);
    // Writes the model at its own path (the state file there is updated or created).
    bool save_model(KDB_MODEL& model);
    // Writes the model in the database layout below another folder.
    bool write_model_to_directory(KDB_MODEL& model, const std::string& folder, bool bak = false);
    // Kind 0: the one model from names (to's model name, else the same name); kind 2: every model
    // of from's state. False for other kinds or when nothing was copied.
    bool copy(const KDB_PATH& from, const KDB_PATH& to, int kind);
    bool copy_model(const KDB_PATH& from, const KDB_PATH& to) { return copy(from, to, 0); }
    // Deletes what the path names: one model, one state, every iteration of a snapshot (no
    // iteration), or a whole block. Nothing there counts as success unless report_missing.
    bool delete_path(const KDB_PATH& path, bool report_missing = false);
    void delete_model(const KDB_PATH& path, bool& success) { success = delete_path(path, true); }

    // Read-only marks: paths a GUI may be reading while the compiler runs. A mark is kept once per
    // path until released; the marks live with the service and change nothing on disk.
    void mark_read_only(const KDB_PATH& path);
    void release_read_only(const KDB_PATH& path);
    bool is_marked_read_only(const KDB_PATH& path) const;
    std::vector<KDB_PATH> get_read_only_marks() const;  // in marking order

    // The inter-process lock of the folder (see Processes). False (posted) when another process
    // holds it past the wait; after a refused write lock the writes fail at once until
    // release_write_lock.
    bool lock_for_reading();
    void unlock_for_reading();
    bool lock_for_writing();
    void release_write_lock();
    bool holds_write_lock() const;
    // Writes between these calls change the database under the loaded states (an import): a loaded
    // state they replace counts as changed since its load.
    void begin_foreign_writes();
    void end_foreign_writes();

    // The undo journal of this process (see Undo). Each call records before the caller acts: a folder
    // about to be created, or a folder moved aside now (false when it could not be; true when there
    // was none). keep_copy leaves a copy in place for the change to work on.
    bool undo_record_created(const std::string& folder);
    bool undo_set_aside(const std::string& folder, bool keep_copy);
    void undo_commit();
    void undo_roll_back();

  private:
    friend class KDB_STATE;
    struct STORED_STATE;
    bool resolve_for_read(KDB_PATH& path) const;
    bool resolve_for_write(KDB_PATH& path);
    // 0 read, 1 missing, -1 refused (posted when post_errors)
    int read_state_file(const std::string& folder, const KDB_PATH& path, STORED_STATE& out, bool post_errors,
                        bool* not_compatible = nullptr) const;
    bool write_state_file(const std::string& folder, const KDB_PATH& path, const STORED_STATE& state);
    // Null when the model cannot be read; posts why when post_errors.
    KDB_MODEL* read_model(const KDB_MODEL_HEADER& header, bool post_errors = true) const;
    bool write_models(const std::string& folder, const KDB_PATH& state_path,
                      const std::vector<KDB_MODEL*>& models, bool bak, std::vector<KDB_MODEL_HEADER>& written,
                      std::ostream* log);
    bool store_models(const std::string& folder, const KDB_PATH& state_path,
                      const std::vector<KDB_MODEL*>& models, bool bak, const KDB_STATE* flags,
                      std::ostream* log);
    // Identity of the stored state file (inode, size, time); "" when there is none.
    std::string state_stamp(const KDB_PATH& path) const;
    // Whether the state file is the one loaded with the stamp, or the one this service last wrote there.
    bool stored_state_unchanged(const KDB_PATH& path, const std::string& stamp) const;
    // A hold of the folder's lock; with wait, waits (the INI's seconds); with posted, posts a refusal.
    bool take_folder_lock(bool write, bool wait, bool posted);
    // The loaded states' files (see loaded_state_unchanged): noted at a load, compared when the write
    // lock is newly taken, taken as they are when it ends.
    void note_loaded_state(const std::string& dir, const std::string& stamp);
    void compare_loaded_states();
    void forget_loaded_state(const KDB_PATH& source, const std::string& stamp);
    // A write of this service's own below dir (a state directory, or a folder removed with all below).
    void note_own_write(const std::string& dir, const std::string& stamp, bool removed);
    bool loaded_state_unchanged(const KDB_PATH& source, const std::string& stamp) const;
    friend std::unique_ptr<KDB_SERVICE> kdb_start_service(const std::string&, const std::string&, bool);

    std::string m_name;
    std::string m_folder;
    std::string m_library;
    std::vector<KDB_MODEL_HANDLER*> m_handlers;
    std::vector<std::vector<std::string>> m_handler_types;
    std::mutex m_iteration_mutex;
    std::vector<std::pair<KDB_PATH, int>> m_handed_out;  // (block+snapshot, iteration)
    std::vector<KDB_PATH> m_read_only_marks;
    std::vector<std::pair<std::string, std::unique_ptr<KDB_MODEL>>> m_found_models;  // by path
    int m_read_holds = 0;
    bool m_write_held = false;
    bool m_write_refused = false;
    std::unique_ptr<KDB_UNDO_JOURNAL> m_journal;
    mutable std::mutex m_stamp_mutex;
    std::vector<std::pair<std::string, std::string>> m_written_stamps;  // (state directory, stamp)
    // Each state file loaded or saved through the service: its stamp then, its stamp as this service
    // last wrote it (or at the load), and whether another changed it since.
    struct LOADED_STATE {
        std::string dir;
        std::string loaded;
        std::string known;
        bool changed = false;
    };
    std::vector<LOADED_STATE> m_loaded_states;  // under m_stamp_mutex
    int m_foreign_writes = 0;                   // under m_stamp_mutex
};

// The writes of a scope change the database under the service's loaded states (see
// KDB_SERVICE::begin_foreign_writes).
class KDB_FOREIGN_WRITES {
  public:
    explicit KDB_FOREIGN_WRITES(KDB_SERVICE& service) : m_service(service) {
        m_service.begin_foreign_writes();
    }
    ~KDB_FOREIGN_WRITES() { m_service.end_foreign_writes(); }
    KDB_FOREIGN_WRITES(const KDB_FOREIGN_WRITES&) = delete;
    KDB_FOREIGN_WRITES& operator=(const KDB_FOREIGN_WRITES&) = delete;

  private:
    KDB_SERVICE& m_service;
};

// ---- models of the library itself ----
// A directory of files kept as one model: written from the directory its file-system path names
// (every regular file below it, by relative path), read back with the files in memory and the path
// set to the stored file. Stored as one archive frame "<model>.kdir".
class KDB_DIRECTORY_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "directory"
    explicit KDB_DIRECTORY_MODEL(const KDB_PATH& path) : KDB_MODEL(path, s_model_type_string) {}

    const FIO_PATH& get_fio_path() const { return m_fio_path; }
    void set_fio_path(const FIO_PATH& path) { m_fio_path = path; }
    // Relative file name -> contents; filled by a read.
    const std::vector<std::pair<std::string, std::string>>& get_files() const { return m_files; }
    void set_files(std::vector<std::pair<std::string, std::string>> files) { m_files = std::move(files); }
    // Writes the files below the directory; false when one could not be written.
    bool extract_to(const FIO_PATH& directory) const;

  private:
    FIO_PATH m_fio_path;
    std::vector<std::pair<std::string, std::string>> m_files;
};

class KDB_DIRECTORY_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override { return KDB_DIRECTORY_MODEL::s_model_type_string; }
    std::string get_type_extension() const override { return "kdir"; }
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override { return new KDB_DIRECTORY_MODEL(path); }
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};

// IP-XACT descriptions: components with a VLNV and ordered (name, value) parameters.
class KDB_IP_XACT_PARAMETER {
  public:
    KDB_IP_XACT_PARAMETER(std::string name, std::string value)
        : m_name(std::move(name)), m_value(std::move(value)) {}
    const std::string& get_name() const { return m_name; }
    const std::string& get_value() const { return m_value; }

  private:
    std::string m_name;
    std::string m_value;
};

class KDB_IP_XACT_COMPONENT {
  public:
    explicit KDB_IP_XACT_COMPONENT(const KDB_VLNV& vlnv) : m_vlnv(vlnv) {}
    const KDB_VLNV& get_vlnv() const { return m_vlnv; }
    void add_parameter(KDB_IP_XACT_PARAMETER* parameter);  // takes it
    const std::vector<std::unique_ptr<KDB_IP_XACT_PARAMETER>>& get_parameters() const { return m_parameters; }

  private:
    KDB_VLNV m_vlnv;
    std::vector<std::unique_ptr<KDB_IP_XACT_PARAMETER>> m_parameters;
};

class KDB_IP_XACT_DESCRIPTION {
  public:
    void add_component(KDB_IP_XACT_COMPONENT* component);  // takes it
    const std::vector<std::unique_ptr<KDB_IP_XACT_COMPONENT>>& get_components() const { return m_components; }

  private:
    std::vector<std::unique_ptr<KDB_IP_XACT_COMPONENT>> m_components;
};

// Writes the component as an IP-XACT XML file; false when the file could not be written.
bool kdb_write_ip_xact(const KDB_IP_XACT_COMPONENT& component, const FIO_PATH& file);

class KDB_IP_XACT_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "ip_xact"
    // Takes the description (a new empty one when null).
    KDB_IP_XACT_MODEL(const KDB_PATH& path, KDB_IP_XACT_DESCRIPTION* description);
    KDB_IP_XACT_DESCRIPTION& get_description() { return *m_description; }
    const KDB_IP_XACT_DESCRIPTION& get_description() const { return *m_description; }

  private:
    std::unique_ptr<KDB_IP_XACT_DESCRIPTION> m_description;
};

class KDB_IP_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override { return KDB_IP_XACT_MODEL::s_model_type_string; }
    std::string get_type_extension() const override { return "kipx"; }
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override {
        return new KDB_IP_XACT_MODEL(path, nullptr);
    }
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};

// Starts a service on the folder; with create_folder the folder is made now (a failure posts an error
// and gives no service), else the disk is left alone until the first write.
std::unique_ptr<KDB_SERVICE> kdb_start_service(const std::string& name, const std::string& folder,
                                               bool create_folder);
// Swaps the handle with the library's default service: the library owns what the handle held, the
// handle receives the previous default (or nothing).
void kdb_set_default_service(std::unique_ptr<KDB_SERVICE>& service);
KDB_SERVICE* kdb_get_default_service();

// Renames a folder. Only across file systems is it copied (to a temporary beside the target, renamed into
// place whole) and the source removed; any other failure changes nothing.
bool kdb_move_directory(const std::string& from, const std::string& to);
// Removes a folder so that no reader sees part of it (it is renamed away first); true when it is gone.
bool kdb_remove_folder(const std::string& folder);

// The working folder of an archive (packed from it or restored into it) has an owner: the process that
// holds the lock file beside it (".lock" + the folder's name, dotted), taken as the folder lock is, with
// the same wait, before the folder is emptied, checked against its path once taken, and removed with the
// lock when the owner lets go. A refusal is posted (EKDB_WORKING_FOLDER_REFUSED: held by another process,
// named, or a lock file that cannot be used). A folder left by a process that ended has no owner.
bool kdb_take_working_folder(const std::string& folder);
// Whether this process still owns the folder (its lock file is the one it locked); with posted, posts
// the refusal when not.
bool kdb_owns_working_folder(const std::string& folder, bool posted);
void kdb_release_working_folder(const std::string& folder);

// Test support: called after a model's temporary files are complete and before they are renamed into
// place (argument: the temporary directory and the state directory). Null removes the hook.
using KDB_COMMIT_HOOK = std::function<void(const std::string& temporary, const std::string& target)>;
void kdb_set_commit_hook(KDB_COMMIT_HOOK hook);
