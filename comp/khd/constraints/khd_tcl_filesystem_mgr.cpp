/*
 * Lets a Tcl script read the files of a partition's SDC model and refuses commands that would go
 * around them. The mount proxy drives the order: it claims a process-wide flag, notes the existing
 * channels and "after" events, mounts the manager and then puts refusing commands in place;
 * unmounting undoes this and clears what the script left behind. The manager keeps one cache entry
 * per open file, and the channel procedures read, seek and close by its id. Commands are refused
 * in two ways: hidden behind a replacement, or kept in place with their procedure swapped.
 */
#include <algorithm>
#include <cinttypes>
#include <vector>

#include "constraints/khd_tcl_filesystem_callbacks.h"
#include "core_msg.h"
#include "core_thr.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_utils_impl.h"
#include "khd_debug_sys.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "khd_state_details_sys.h"
#include "khd_state_sys.h"
#include "khd_tcl_filesystem_sys.h"
#include "store_kcd.h"

namespace {

// One flag for the whole process, taken by the proxy's constructor and cleared at the end of its
// unmount, so that two mounts cannot overlap even in different threads.
std::atomic<bool> g_mounted{false};

// The mounted partition's SDC model, locked for the object's life.
class LOCKED_SDC_MODEL {
  public:
    // The caller must have seen has_model() answer true: the model pointer is used here without a
    // test.
    explicit LOCKED_SDC_MODEL(KHD_PARTITION* partition)
        : m_model(
              partition->get_state(KHD_PARTITION::s_unspecified).get_typed_model<KHD_SDC_DATABASE_MODEL>()) {
        thr_mutex_lock(m_model->get_mutex());
    }
    ~LOCKED_SDC_MODEL() { thr_mutex_unlock(m_model->get_mutex()); }
    // A copy would unlock the mutex a second time.
    LOCKED_SDC_MODEL(const LOCKED_SDC_MODEL&) = delete;
    LOCKED_SDC_MODEL& operator=(const LOCKED_SDC_MODEL&) = delete;
    KHD_SDC_DATABASE_MODEL* operator->() const { return m_model; }

  private:
    KHD_SDC_DATABASE_MODEL* m_model;
};

// Posted; the interpreter's result is left as it is.
int refuse(Tcl_Interp*, const char* command) {
    khd_post_message(khd_msg_tcl_command_disabled(command), nullptr);
    return TCL_ERROR;
}

}  // namespace

// ---- the manager -----------------------------------------------------------------------------------

KHD_TCL_FILESYSTEM_MGR& KHD_TCL_FILESYSTEM_MGR::get_singleton_instance() {
    // Tcl's callbacks are given no manager pointer, so they find the shared state through this one
    // instance, built at the first call.
    static KHD_TCL_FILESYSTEM_MGR instance;
    return instance;
}

std::vector<std::string> KHD_TCL_FILESYSTEM_MGR::split_path(const std::string& path) {
    return KHD_SDC_DATABASE_MODEL::split_path(path);
}

// While nothing is mounted the stored id is the default one, which equals no running thread's, so
// the answer is false everywhere.
bool KHD_TCL_FILESYSTEM_MGR::is_mounted_on_this_thread() const {
    return m_mounting_thread.load() == std::this_thread::get_id();
}

void KHD_TCL_FILESYSTEM_MGR::require_mounted() const {
    if (m_mounted_partition == nullptr)
        KHD_INTERNAL_ERROR("m_mounted_partition != nullptr");
}

// Takes one partition at a time; a second mount before the unmount is an internal error. The
// partition is not released here or in unmount, so it must stay valid in between.
void KHD_TCL_FILESYSTEM_MGR::mount(Tcl_Interp* interp, KHD_PARTITION* partition) {
    if (partition == nullptr)
        KHD_INTERNAL_ERROR("partition != nullptr");
    if (m_mounted_partition != nullptr)
        KHD_INTERNAL_ERROR("m_mounted_partition == nullptr");
    khd_debug_printf(3, "KHD_TCL_FILESYSTEM_MGR : Mounting");
    // The state is complete before the registration below, because from then on Tcl may ask the
    // path procedure about any path.
    m_mounted_partition = partition;
    m_mounted_interp = interp;
    m_unmounting = false;
    m_mounting_thread.store(std::this_thread::get_id());
    // The client data is only a non-null value; the callbacks take their state from the singleton.
    const int ret = Tcl_FSRegister(reinterpret_cast<ClientData>(1), &khd_tcl_filesystem_v1);
    if (ret != TCL_OK)
        KHD_INTERNAL_ERROR("ret == TCL_OK");
}

// A null interpreter is refused too: close_channel_of releases channels through the mounted
// interpreter, so a channel opened for none could stay behind.
bool KHD_TCL_FILESYSTEM_MGR::serves_open(Tcl_Interp* interp) const {
    return m_mounted_partition != nullptr && !m_unmounting && interp != nullptr && interp == m_mounted_interp;
}

// An id that is no longer in the cache is ignored.
void KHD_TCL_FILESYSTEM_MGR::set_channel(uint64_t file_id, Tcl_Channel channel) {
    auto it = m_file_cache.find(file_id);
    if (it != m_file_cache.end())
        it->second.channel = channel;
}

// The id must be in the cache. The channel pointer is read before anything is released, since
// closing erases the entry.
void KHD_TCL_FILESYSTEM_MGR::close_channel_of(uint64_t file_id) {
    auto open = [&] { return m_file_cache.count(file_id) != 0; };
    const Tcl_Channel channel = m_file_cache.at(file_id).channel;
    if (channel == nullptr)
        return;
    // Each release drops one reference; the last closes the file, which leaves the cache.
    if (Tcl_IsChannelRegistered(m_mounted_interp, channel))
        Tcl_UnregisterChannel(m_mounted_interp, channel);
    // A file opened while a standard slot was empty may have become that standard channel, which
    // holds a reference outside any interpreter; hence the null interpreter. The cache is asked
    // before each comparison because an earlier release may already have closed the channel and
    // left the pointer dangling.
    for (const int type : {TCL_STDIN, TCL_STDOUT, TCL_STDERR})
        if (open() && Tcl_GetStdChannel(type) == channel)
            Tcl_UnregisterChannel(nullptr, channel);
}

void KHD_TCL_FILESYSTEM_MGR::unmount() {
    require_mounted();
    khd_debug_printf(3, "KHD_TCL_FILESYSTEM_MGR : Unmounting");
    // Set before any channel is closed, so that a handler run by the closing cannot open another
    // file.
    m_unmounting = true;
    if (!m_file_cache.empty()) {
        khd_debug_printf(2, "KHD_TCL_FILESYSTEM_MGR : Closing any dangling file channels...");
        // The ids are collected first because closing erases from the map being walked. A handler
        // may also close other files on the way, so each id is looked up again before use.
        std::vector<uint64_t> ids;
        ids.reserve(m_file_cache.size());
        for (const auto& entry : m_file_cache)
            ids.push_back(entry.first);
        for (const uint64_t id : ids)
            if (m_file_cache.count(id) != 0)
                close_channel_of(id);
    }
    const int ret = Tcl_FSUnregister(&khd_tcl_filesystem_v1);
    if (ret == TCL_ERROR)
        KHD_INTERNAL_ERROR("ret != TCL_ERROR");
    // Cleared only after the channels are closed: closing ends in close_file, whose lookup insists
    // on a mounted partition.
    m_mounted_partition = nullptr;
    m_mounted_interp = nullptr;
    m_unmounting = false;
    m_mounting_thread.store(std::thread::id());
    m_next_file_id = 1;
    // An entry left here belongs to a channel that still has a reference somewhere, and its id
    // would clash with the numbering that restarts at 1.
    if (!m_file_cache.empty())
        KHD_INTERNAL_ERROR("m_file_cache.empty()");
}

// Uses the partition without a test, so callers go through require_mounted first.
bool KHD_TCL_FILESYSTEM_MGR::has_model() const {
    return m_mounted_partition->get_state(KHD_PARTITION::s_unspecified)
        .has_typed_model<KHD_SDC_DATABASE_MODEL>();
}

// Gives the file's length. An empty file gives 0, which is still a value, so callers must test the
// optional itself and not the number; no model and no such file both give nullopt.
std::optional<uint64_t> KHD_TCL_FILESYSTEM_MGR::file_exists(const std::string& path) {
    require_mounted();
    if (!has_model())
        return std::nullopt;
    LOCKED_SDC_MODEL model(m_mounted_partition);
    if (!model->file_exists(path))
        return std::nullopt;
    return model->get_file_contents(path).size();
}

std::pair<const uint64_t, KHD_TCL_FILESYSTEM_MGR::KHD_TCL_FILE_DATA>&
KHD_TCL_FILESYSTEM_MGR::create_file_cache_entry() {
    // try_emplace leaves an existing entry alone, so an id in use is skipped: with 3 taken and the
    // counter at 3, the second round uses 4.
    for (;;) {
        const uint64_t id = m_next_file_id++;
        auto [it, inserted] = m_file_cache.try_emplace(id);
        if (inserted)
            return *it;
    }
}

// Each open gets an entry and position of its own, so two channels on one path read independently.
// The model is locked from the lookup until the contents are taken, so the file cannot vanish
// between the two under a holder of the same mutex.
std::optional<uint64_t> KHD_TCL_FILESYSTEM_MGR::open_file(const std::string& path, bool write_enabled) {
    require_mounted();
    KHD_VFS_DEBUG("KHD_TCL_FILESYSTEM_MGR : attempting to open %s.", path.c_str());
    if (!has_model())
        return std::nullopt;
    LOCKED_SDC_MODEL model(m_mounted_partition);
    if (!model->file_exists(path))
        return std::nullopt;
    auto& entry = create_file_cache_entry();
    KHD_VFS_DEBUG("KHD_TCL_FILESYSTEM_MGR : Adding file contents for file id - %" PRIu64 ".", entry.first);
    entry.second.contents = model->get_file_contents(path);
    entry.second.position = 0;
    entry.second.write_enabled = write_enabled;
    return entry.first;
}

// Needs no model and takes no lock: the entry gets neither a path nor contents.
uint64_t KHD_TCL_FILESYSTEM_MGR::open_transient_file(bool write_enabled) {
    require_mounted();
    KHD_VFS_DEBUG("KHD_TCL_FILESYSTEM_MGR : creating transient file");
    auto& entry = create_file_cache_entry();
    entry.second.write_enabled = write_enabled;
    return entry.first;
}

// An unknown id is an internal error and not a result, so callers may use the entry without a
// test.
KHD_TCL_FILESYSTEM_MGR::KHD_TCL_FILE_DATA& KHD_TCL_FILESYSTEM_MGR::entry_of(uint64_t file_id,
                                                                            const char* missing) {
    require_mounted();
    auto it = m_file_cache.find(file_id);
    if (it == m_file_cache.end())
        KHD_INTERNAL_ERROR("%s", missing);
    return it->second;
}

namespace {
const char* const k_missing_id =
    "file_id not found in KHD_TCL_FILESYSTEM_MGR. Wrong assumption about TCL filesystem concurrency?";
}

// Returns up to count bytes and moves the position past them. With 10 bytes, position 8 and count
// 5, n is 2 and the position becomes 10; the next call returns an empty view. seek_file keeps the
// position within the length, so the subtraction cannot wrap. The view refers to the entry and
// must be used before the file is closed.
std::string_view KHD_TCL_FILESYSTEM_MGR::read_file(uint64_t file_id, uint64_t count) {
    KHD_TCL_FILE_DATA& file = entry_of(file_id, k_missing_id);
    const uint64_t length = file.contents.size();
    if (file.position == length)
        return {};
    const uint64_t n = std::min(count, length - file.position);
    const std::string_view view(file.contents.data() + file.position, n);
    file.position += n;
    KHD_VFS_DEBUG("KHD_TCL_FILESYSTEM_MGR : Reading %" PRIu64 " bytes from file id %" PRIu64
                  ". Actually read %" PRIu64 " bytes, new file position %" PRIu64 ".",
                  count, file_id, n, file.position);
    return view;
}

// Answers with the full count and leaves contents and position as they were.
uint64_t KHD_TCL_FILESYSTEM_MGR::write_file(uint64_t file_id, std::string_view bytes) {
    if (!entry_of(file_id, k_missing_id).write_enabled)
        KHD_INTERNAL_ERROR("iter->second.write_enabled");
    return bytes.size();
}

// Moves the position, held between 0 and the length. With length 100 and position 40 in mode 1, an
// offset of 10 gives 50, -50 gives 0 and 80 gives 100.
uint64_t KHD_TCL_FILESYSTEM_MGR::seek_file(uint64_t file_id, int64_t offset, int mode) {
    KHD_TCL_FILE_DATA& file = entry_of(file_id, k_missing_id);
    const int64_t length = static_cast<int64_t>(file.contents.size());
    int64_t base = 0;
    // Mode 0 counts from the start, 1 from the current position and 2 from the end.
    switch (mode) {
        case 0:
            break;
        case 1:
            base = static_cast<int64_t>(file.position);
            break;
        case 2:
            base = length;
            break;
        default:
            KHD_INTERNAL_ERROR("The function that calls this is supposed to check if the mode bit is valid!");
    }
    // Clamped before adding, so that no offset overflows.
    const int64_t position = offset < -base ? 0 : (offset > length - base ? length : base + offset);
    KHD_VFS_DEBUG("KHD_TCL_FILESYSTEM_MGR : Seeking file id %" PRIu64 " to new position %" PRId64, file_id,
                  position);
    file.position = static_cast<uint64_t>(position);
    return file.position;
}

bool KHD_TCL_FILESYSTEM_MGR::file_is_writable(uint64_t file_id) {
    return entry_of(file_id, "file_id not found in KHD_TCL_FILESYSTEM_MGR.").write_enabled;
}

void KHD_TCL_FILESYSTEM_MGR::close_file(uint64_t file_id) {
    // Called for its check alone: closing an unknown id, or the same one twice, is an internal
    // error.
    entry_of(file_id, "file id not found in KHD_TCL_FILESYSTEM_MGR");
    KHD_VFS_DEBUG("KHD_TCL_FILESYSTEM_MGR : Removing file id - %" PRIu64 " from file cache.", file_id);
    m_file_cache.erase(file_id);
}

// ---- the refusing commands -------------------------------------------------------------------------

int khd_tcl_cd_disabled(ClientData, Tcl_Interp* interp, int, const char**) {
    return refuse(interp, "cd");
}
int khd_tcl_exec_disabled(ClientData, Tcl_Interp* interp, int, const char**) {
    return refuse(interp, "exec");
}
int khd_tcl_glob_disabled(ClientData, Tcl_Interp* interp, int, const char**) {
    return refuse(interp, "glob");
}
// Only the bare two-word form passes; "interp issafe" with a child's name is refused like the
// rest.
int khd_tcl_interp_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]) {
    // "interp issafe" only answers (the auto-loader asks it when it reads its index).
    if (argc == 2 && std::string(argv[1]) == "issafe")
        return KHD_TCL_DISABLED_COMMAND::of(data).invoke_hidden(interp, argc, argv);
    return refuse(interp, "interp");
}
int khd_tcl_socket_disabled(ClientData, Tcl_Interp* interp, int, const char**) {
    return refuse(interp, "socket");
}

// Tcl runs a command pipeline when the name begins with "|". Other names go to the original
// command, which opens them through the filesystem callbacks, and a call without arguments goes
// there too, to get the usual usage error.
int khd_tcl_open_pipeline_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (argc >= 2 && argv[1][0] == '|')
        return refuse(interp, "open |\xe2\x80\xa6");
    return KHD_TCL_DISABLED_COMMAND::of(data).invoke_hidden(interp, argc, argv);
}

int khd_tcl_file_tempfile_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]) {
    // "file tempfile" creates its file natively, past the filesystem layer ("te" is its shortest prefix).
    const std::string sub = argc >= 2 ? argv[1] : "";
    // "te" and "temp" match and are refused. "t" is too short and "tempfiles" too long to be a
    // prefix, so both go on to the original command, which reports them.
    if (sub.size() >= 2 && std::string("tempfile").compare(0, sub.size(), sub) == 0)
        return refuse(interp, "file tempfile");
    return KHD_TCL_DISABLED_COMMAND::of(data).invoke_hidden(interp, argc, argv);
}

KHD_TCL_DISABLED_COMMAND::KHD_TCL_DISABLED_COMMAND(Tcl_Interp* interp, const std::string& command_name)
    : m_interp(interp), m_command_name(command_name) {}

std::shared_ptr<KHD_TCL_DISABLED_COMMAND> KHD_TCL_DISABLED_COMMAND::create(Tcl_Interp* interp,
                                                                           const std::string& command_name,
                                                                           Tcl_CmdProc* cmd_proc, bool) {
    std::shared_ptr<KHD_TCL_DISABLED_COMMAND> command(new KHD_TCL_DISABLED_COMMAND(interp, command_name));
    // The information is read before hiding, while the name still resolves, and is kept for
    // invoke_hidden. A command that does not exist is not hidden, yet its name still gets the
    // refusing replacement.
    if (Tcl_GetCommandInfo(interp, command_name.c_str(), &command->m_hidden) == 1) {
        command->m_was_hidden = true;
        if (Tcl_HideCommand(interp, command_name.c_str(), command_name.c_str()) != TCL_OK)
            KHD_INTERNAL_ERROR(
                "Tcl_HideCommand(m_interp, m_command_name.c_str(), m_command_name.c_str()) == TCL_OK");
    }
    // The replacement keeps the object alive until Tcl deletes it.
    auto* reference = new std::shared_ptr<KHD_TCL_DISABLED_COMMAND>(command);
    command->m_replacement =
        Tcl_CreateCommand(interp, command_name.c_str(), cmd_proc, reference, replacement_deleted);
    if (command->m_replacement == nullptr)
        KHD_INTERNAL_ERROR(
            "Tcl_CreateCommand(m_interp, m_command_name.c_str(), cmd_proc, (ClientData)1, nullptr) != "
            "nullptr");
    return command;
}

// Restores nothing: the owning set has to call delete_replacement and expose_hidden before it lets
// go of the object.
KHD_TCL_DISABLED_COMMAND::~KHD_TCL_DISABLED_COMMAND() = default;

KHD_TCL_DISABLED_COMMAND& KHD_TCL_DISABLED_COMMAND::of(ClientData data) {
    // The client data points to the heap-held shared pointer made in create, hence the two
    // dereferences.
    return **static_cast<std::shared_ptr<KHD_TCL_DISABLED_COMMAND>*>(data);
}

// Tcl calls this whenever the replacement goes, be it through delete_replacement or because the
// script deleted or redefined it. The token is cleared first so that it is not used again;
// deleting the reference comes last because it may destroy the object.
void KHD_TCL_DISABLED_COMMAND::replacement_deleted(ClientData data) {
    auto* reference = static_cast<std::shared_ptr<KHD_TCL_DISABLED_COMMAND>*>(data);
    (*reference)->m_replacement = nullptr;
    delete reference;
}

void KHD_TCL_DISABLED_COMMAND::delete_replacement() {
    // The object may go with its last reference inside the deletion.
    const std::shared_ptr<KHD_TCL_DISABLED_COMMAND> self = shared_from_this();
    // Deleting by token finds the replacement even if the script has renamed it.
    if (m_replacement != nullptr)
        Tcl_DeleteCommandFromToken(m_interp, m_replacement);
}

// Frees the name for expose_hidden, which fails while a visible command bears it. Returns true if
// the name was already free, and false after deleting something, so that the caller looks once
// more. If there was no original to hide, a command under the name is left to the script.
bool KHD_TCL_DISABLED_COMMAND::clear_name(std::string* error) {
    Tcl_CmdInfo info;
    if (!m_was_hidden || Tcl_GetCommandInfo(m_interp, m_command_name.c_str(), &info) != 1)
        return true;
    if (error != nullptr && error->empty())
        *error = "the Tcl command \"" + m_command_name + "\" was made while it was refused; it is deleted";
    Tcl_DeleteCommand(m_interp, m_command_name.c_str());
    return false;
}

// Clearing m_was_hidden on success makes a further call do nothing; after a failure it stays set
// and the reason is taken from the interpreter's result.
bool KHD_TCL_DISABLED_COMMAND::expose_hidden(std::string* error) {
    if (!m_was_hidden)
        return true;
    if (Tcl_ExposeCommand(m_interp, m_command_name.c_str(), m_command_name.c_str()) == TCL_OK) {
        m_was_hidden = false;
        return true;
    }
    if (error != nullptr)
        *error =
            "cannot restore the Tcl command \"" + m_command_name + "\": " + Tcl_GetStringResult(m_interp);
    return false;
}

// Runs the original through its saved procedure, turning the string arguments into Tcl objects
// because that procedure takes objects. Without a saved original the answer is Tcl's own wording
// for an unknown command.
int KHD_TCL_DISABLED_COMMAND::invoke_hidden(Tcl_Interp* interp, int argc, const char* argv[]) const {
    if (!m_was_hidden || m_hidden.objProc == nullptr) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("invalid command name \"%s\"", m_command_name.c_str()));
        return TCL_ERROR;
    }
    // The hidden command's own procedure: hiding moves the command, it does not change it, and a script
    // cannot delete a hidden command while "interp" refuses.
    std::vector<Tcl_Obj*> objv;
    objv.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        objv.push_back(Tcl_NewStringObj(argv[i], -1));
        // A reference is held for the length of the call, since the procedure may take and drop
        // references of its own and would otherwise free the argument.
        Tcl_IncrRefCount(objv.back());
    }
    const int rc = m_hidden.objProc(m_hidden.objClientData, interp, argc, objv.data());
    for (Tcl_Obj* obj : objv)
        Tcl_DecrRefCount(obj);
    return rc;
}

// Swaps the procedures inside the existing command, so its token, name and namespace stay the
// same. Returns null if the command does not exist, and the caller then skips it.
std::unique_ptr<KHD_TCL_REPLACED_COMMAND> KHD_TCL_REPLACED_COMMAND::create(Tcl_Interp* interp,
                                                                           const std::string& command_name,
                                                                           const std::string& refused_as) {
    const Tcl_Command token = Tcl_FindCommand(interp, command_name.c_str(), nullptr, TCL_GLOBAL_ONLY);
    std::unique_ptr<KHD_TCL_REPLACED_COMMAND> command(new KHD_TCL_REPLACED_COMMAND);
    if (token == nullptr || Tcl_GetCommandInfoFromToken(token, &command->m_own) != 1)
        return nullptr;
    command->m_token = token;
    command->m_refused_as = refused_as;
    Tcl_CmdInfo refusing = command->m_own;
    refusing.isNativeObjectProc = 1;
    refusing.objProc = refuse;
    refusing.objClientData = command.get();
    refusing.proc = nullptr;
    refusing.clientData = nullptr;
    refusing.deleteProc = deleted;
    // Tcl keeps a raw pointer to this object, which must therefore outlive the swap; the
    // destructor undoes the swap for that reason.
    refusing.deleteData = command.get();
    Tcl_SetCommandInfoFromToken(token, &refusing);
    return command;
}

KHD_TCL_REPLACED_COMMAND::~KHD_TCL_REPLACED_COMMAND() {
    restore();
}

// Puts back the original procedures, including the delete procedure. A null token means that this
// is already done or that Tcl has deleted the command, whose token must not be touched.
void KHD_TCL_REPLACED_COMMAND::restore() {
    if (m_token == nullptr)
        return;
    Tcl_SetCommandInfoFromToken(m_token, &m_own);
    m_token = nullptr;
}

int KHD_TCL_REPLACED_COMMAND::refuse(ClientData data, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    // The leading colons select the helper at file level; without them the name would mean this
    // member function.
    return ::refuse(interp, static_cast<KHD_TCL_REPLACED_COMMAND*>(data)->m_refused_as.c_str());
}

// Runs if the command is deleted while swapped. The original delete procedure is still called with
// its own data, so that the command's resources are released.
void KHD_TCL_REPLACED_COMMAND::deleted(ClientData data) {
    auto* command = static_cast<KHD_TCL_REPLACED_COMMAND*>(data);
    command->m_token = nullptr;
    if (command->m_own.deleteProc != nullptr)
        command->m_own.deleteProc(command->m_own.deleteData);
}

KHD_TCL_DISABLED_COMMANDS::KHD_TCL_DISABLED_COMMANDS(Tcl_Interp* interp) {
    // "interp" would reach the hidden commands (invokehidden, expose) or make a child with its own;
    // a pipeline "open" starts a process without meeting the filesystem, "socket" reaches the network.
    struct COMMAND {
        const char* name;
        Tcl_CmdProc* proc;
        bool forwards;
    };
    // The replacements for "interp", "open" and "file" hand some calls on to the hidden original;
    // the other four refuse whatever the arguments are.
    const COMMAND commands[] = {{"cd", khd_tcl_cd_disabled, false},
                                {"exec", khd_tcl_exec_disabled, false},
                                {"glob", khd_tcl_glob_disabled, false},
                                {"interp", khd_tcl_interp_disabled, true},
                                {"socket", khd_tcl_socket_disabled, false},
                                {"open", khd_tcl_open_pipeline_disabled, true},
                                {"file", khd_tcl_file_tempfile_disabled, true}};
    for (const COMMAND& command : commands)
        m_commands.push_back(
            KHD_TCL_DISABLED_COMMAND::create(interp, command.name, command.proc, command.forwards));
    // The ensemble's implementation commands are reachable by their own names.
    for (const char* sub : {"tempfile", "mkdir", "delete", "rename", "copy", "link"})
        if (auto replaced = KHD_TCL_REPLACED_COMMAND::create(interp, std::string("::tcl::file::") + sub,
                                                             std::string("file ") + sub))
            m_replaced.push_back(std::move(replaced));
}

// Covers a set destroyed without an explicit unmount; after a successful restore both calls find
// nothing left to do.
KHD_TCL_DISABLED_COMMANDS::~KHD_TCL_DISABLED_COMMANDS() {
    delete_replacements(nullptr);
    restore(nullptr);
}

bool KHD_TCL_DISABLED_COMMANDS::delete_replacements(std::string* error) {
    for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it)
        (*it)->delete_replacement();
    // A delete trace may have made a command under a hidden name; its own delete trace another.
    bool clear = false;
    // A round that deletes something is followed by another look. If the first round removes a new
    // "exec" and the second finds nothing, the loop ends there; four rounds bound it when traces
    // keep making commands, and the result is then false.
    for (int round = 0; round < 4 && !clear; ++round) {
        clear = true;
        // clear_name stands on the left of && so that it runs for every command even after one was
        // not clear.
        for (const auto& command : m_commands)
            clear = command->clear_name(error) && clear;
    }
    return clear;
}

bool KHD_TCL_DISABLED_COMMANDS::restore(std::string* error) {
    if (m_restored)
        return true;
    // Set at the start, so there is one attempt, whether it succeeds or not.
    m_restored = true;
    bool ok = true;
    for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it) {
        // Each command is tried even after a failure, and the first reason is the one reported.
        std::string reason;
        if (!(*it)->expose_hidden(&reason)) {
            ok = false;
            if (error != nullptr && error->empty())
                *error = reason;
        }
    }
    for (auto it = m_replaced.rbegin(); it != m_replaced.rend(); ++it)
        (*it)->restore();
    return ok;
}

// ---- the mount proxy -------------------------------------------------------------------------------

bool KHD_TCL_FILESYSTEM_MOUNT_PROXY::is_mounted() {
    return g_mounted.load();
}

KHD_TCL_FILESYSTEM_MOUNT_PROXY::KHD_TCL_FILESYSTEM_MOUNT_PROXY(Tcl_Interp* interp, KHD_PARTITION* partition)
    : m_interp(interp), m_commands(nullptr) {
    if (interp == nullptr)
        KHD_INTERNAL_ERROR("interp != nullptr");
    if (partition == nullptr)
        KHD_INTERNAL_ERROR("partition != nullptr");
    // The exchange tests and sets in one step, so of two threads mounting at once only one goes
    // on.
    if (g_mounted.exchange(true))
        KHD_INTERNAL_ERROR("!already_mounted");
    // "after" as it is now: the script may rename or replace it.
    m_has_after = Tcl_GetCommandInfo(interp, "after", &m_after) == 1 && m_after.objProc != nullptr;
    // Both lists are taken before the script can run; whatever is on top of them at the unmount
    // counts as the script's and is removed.
    m_events_before = after_events();
    m_channels_before = channels();
    KHD_TCL_FILESYSTEM_MGR::get_singleton_instance().mount(interp, partition);
    // A non-null pointer also marks the proxy as mounted, which is what unmount tests.
    m_commands = new KHD_TCL_DISABLED_COMMANDS(interp);
}

// The result is dropped here; a caller that needs to know of a failed restore has to call unmount
// itself.
KHD_TCL_FILESYSTEM_MOUNT_PROXY::~KHD_TCL_FILESYSTEM_MOUNT_PROXY() {
    unmount();
}

// Asks "after info" through the procedure saved at the mount and returns the ids of the pending
// events. It resets the interpreter's result, which unmount therefore saves beforehand.
std::vector<std::string> KHD_TCL_FILESYSTEM_MOUNT_PROXY::after_events() {
    std::vector<std::string> ids;
    if (!m_has_after)
        return ids;
    Tcl_Obj* objv[2] = {Tcl_NewStringObj("after", -1), Tcl_NewStringObj("info", -1)};
    for (Tcl_Obj* obj : objv)
        Tcl_IncrRefCount(obj);
    if (m_after.objProc(m_after.objClientData, m_interp, 2, objv) == TCL_OK) {
        Tcl_Obj* list = Tcl_GetObjResult(m_interp);
        int count = 0;
        Tcl_Obj** items = nullptr;
        if (Tcl_ListObjGetElements(nullptr, list, &count, &items) == TCL_OK)
            for (int i = 0; i < count; ++i)
                ids.emplace_back(Tcl_GetString(items[i]));
    }
    for (Tcl_Obj* obj : objv)
        Tcl_DecrRefCount(obj);
    Tcl_ResetResult(m_interp);
    return ids;
}

std::vector<std::string> KHD_TCL_FILESYSTEM_MOUNT_PROXY::channels() {
    std::vector<std::string> names;
    if (Tcl_GetChannelNamesEx(m_interp, nullptr) == TCL_OK) {
        int count = 0;
        Tcl_Obj** items = nullptr;
        if (Tcl_ListObjGetElements(nullptr, Tcl_GetObjResult(m_interp), &count, &items) == TCL_OK)
            for (int i = 0; i < count; ++i)
                names.emplace_back(Tcl_GetString(items[i]));
    }
    Tcl_ResetResult(m_interp);
    // close_new_channels searches this list by bisection, which needs it sorted.
    std::sort(names.begin(), names.end());
    return names;
}

void KHD_TCL_FILESYSTEM_MOUNT_PROXY::close_new_channels() {
    for (const std::string& name : channels()) {
        if (std::binary_search(m_channels_before.begin(), m_channels_before.end(), name))
            continue;
        // Looked up by name at each turn: closing one channel may run a handler that closes
        // another, which then comes back as null.
        Tcl_Channel channel = Tcl_GetChannel(m_interp, name.c_str(), nullptr);
        // The virtual files are closed by the unmount itself.
        if (channel == nullptr || Tcl_GetChannelType(channel) == &khd_tcl_channeltype_v1)
            continue;
        // Drops the interpreter's reference; the channel closes when no other reference remains.
        Tcl_UnregisterChannel(m_interp, channel);
    }
    Tcl_ResetResult(m_interp);
}

void KHD_TCL_FILESYSTEM_MOUNT_PROXY::cancel_new_events() {
    if (!m_has_after)
        return;
    for (const std::string& id : after_events()) {
        if (std::find(m_events_before.begin(), m_events_before.end(), id) != m_events_before.end())
            continue;
        Tcl_Obj* objv[3] = {Tcl_NewStringObj("after", -1), Tcl_NewStringObj("cancel", -1),
                            Tcl_NewStringObj(id.c_str(), -1)};
        for (Tcl_Obj* obj : objv)
            Tcl_IncrRefCount(obj);
        // The return code is ignored: one event that cannot be cancelled does not keep the others
        // from being tried.
        m_after.objProc(m_after.objClientData, m_interp, 3, objv);
        for (Tcl_Obj* obj : objv)
            Tcl_DecrRefCount(obj);
    }
    Tcl_ResetResult(m_interp);
}

void KHD_TCL_FILESYSTEM_MOUNT_PROXY::drop_auto_loader_caches() {
    // What the auto-loader found while mounted (an index it could not read, a program it could not see)
    // is no answer for the native filesystem: it looks again.
    Tcl_UnsetVar2(m_interp, "::tcl::auto_oldpath", nullptr, TCL_GLOBAL_ONLY);
    // Either variable may be absent; without TCL_LEAVE_ERR_MSG the unset then fails without a
    // message.
    Tcl_UnsetVar2(m_interp, "::auto_execs", nullptr, TCL_GLOBAL_ONLY);
    Tcl_ResetResult(m_interp);
}

// Returns TCL_OK with the script's result intact, or TCL_ERROR with the first problem as the
// result. The unmount is completed in both cases, and a second call does nothing.
int KHD_TCL_FILESYSTEM_MOUNT_PROXY::unmount() {
    if (m_commands == nullptr)
        return TCL_OK;
    // The steps below overwrite the interpreter's result. The saved state must be either restored
    // or discarded, and each of the two endings does one of them.
    Tcl_InterpState result = Tcl_SaveInterpState(m_interp, TCL_OK);
    // What runs from here (traces, channel handlers) opens no virtual file.
    KHD_TCL_FILESYSTEM_MGR::get_singleton_instance().begin_unmount();
    // Deleting the replacements and closing channels may run the script's traces and channel
    // handlers: every other command still refuses meanwhile, and what they make is undone after.
    std::string error;
    m_commands->delete_replacements(&error);
    close_new_channels();
    // Repeated because a handler run by closing the channels may have made a command under a
    // hidden name, which would block the restore.
    m_commands->delete_replacements(&error);
    drop_auto_loader_caches();
    // Comes after the deletions and closings, so that events scheduled by their traces and
    // handlers are cancelled as well.
    cancel_new_events();
    m_commands->restore(&error);
    delete m_commands;
    m_commands = nullptr;
    // The filesystem is unregistered after the script's leftovers are gone, and the flag is
    // released last, so that a new mount cannot meet a manager still in use.
    KHD_TCL_FILESYSTEM_MGR::get_singleton_instance().unmount();
    g_mounted.store(false);
    if (error.empty()) {
        Tcl_RestoreInterpState(m_interp, result);
        return TCL_OK;
    }
    Tcl_DiscardInterpState(result);
    Tcl_SetObjResult(m_interp, Tcl_NewStringObj(error.c_str(), -1));
    return TCL_ERROR;
}
