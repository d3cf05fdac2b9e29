#include <algorithm>
#include <cinttypes>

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

constexpr const char* khd_unit_path = "comp/khd/constraints/khd_tcl_filesystem_mgr";

namespace {

std::atomic<bool> g_mounted{false};

// The mounted partition's SDC model, locked for the object's life.
class LOCKED_SDC_MODEL {
  public:
    explicit LOCKED_SDC_MODEL(KHD_PARTITION* partition)
        : m_model(
              partition->get_state(KHD_PARTITION::s_unspecified).get_typed_model<KHD_SDC_DATABASE_MODEL>()) {
        thr_mutex_lock(m_model->get_mutex());
    }
    ~LOCKED_SDC_MODEL() { thr_mutex_unlock(m_model->get_mutex()); }
    LOCKED_SDC_MODEL(const LOCKED_SDC_MODEL&) = delete;
    LOCKED_SDC_MODEL& operator=(const LOCKED_SDC_MODEL&) = delete;
    KHD_SDC_DATABASE_MODEL* operator->() const { return m_model; }

  private:
    KHD_SDC_DATABASE_MODEL* m_model;
};

int refuse(Tcl_Interp*, const char* command) {
    khd_post_message(khd_msg_tcl_command_disabled(command), nullptr);
    return TCL_ERROR;
}

}  // namespace

// ---- the manager -----------------------------------------------------------------------------------

KHD_TCL_FILESYSTEM_MGR& KHD_TCL_FILESYSTEM_MGR::get_singleton_instance() {
    static KHD_TCL_FILESYSTEM_MGR instance;
    return instance;
}

std::vector<std::string> KHD_TCL_FILESYSTEM_MGR::split_path(const std::string& path) {
    return KHD_SDC_DATABASE_MODEL::split_path(path);
}

bool KHD_TCL_FILESYSTEM_MGR::is_mounted_on_this_thread() const {
    return m_mounting_thread.load() == std::this_thread::get_id();
}

void KHD_TCL_FILESYSTEM_MGR::require_mounted() const {
    if (m_mounted_partition == nullptr)
        KHD_INTERNAL_ERROR("m_mounted_partition != nullptr");
}

void KHD_TCL_FILESYSTEM_MGR::mount(KHD_PARTITION* partition) {
    if (partition == nullptr)
        KHD_INTERNAL_ERROR("partition != nullptr");
    if (m_mounted_partition != nullptr)
        KHD_INTERNAL_ERROR("m_mounted_partition == nullptr");
    khd_debug_printf(3, "KHD_TCL_FILESYSTEM_MGR : Mounting");
    m_mounted_partition = partition;
    m_mounting_thread.store(std::this_thread::get_id());
    const int ret = Tcl_FSRegister(reinterpret_cast<ClientData>(1), &khd_tcl_filesystem_v1);
    if (ret != TCL_OK)
        KHD_INTERNAL_ERROR("ret == TCL_OK");
}

void KHD_TCL_FILESYSTEM_MGR::unmount(Tcl_Interp* interp) {
    require_mounted();
    khd_debug_printf(3, "KHD_TCL_FILESYSTEM_MGR : Unmounting");
    if (!m_file_cache.empty()) {
        khd_debug_printf(2, "KHD_TCL_FILESYSTEM_MGR : Closing any dangling file channels...");
        std::vector<uint64_t> ids;
        ids.reserve(m_file_cache.size());
        for (const auto& entry : m_file_cache)
            ids.push_back(entry.first);
        for (const uint64_t id : ids) {
            const std::string name = std::to_string(id);
            Tcl_Channel chan = Tcl_GetChannel(interp, name.c_str(), nullptr);
            if (chan == nullptr)
                KHD_INTERNAL_ERROR("Channel %s not found... We have more than 1 Tcl_Interp!?!?",
                                   name.c_str());
            if (!Tcl_IsChannelRegistered(interp, chan))
                KHD_INTERNAL_ERROR("Possible channel closing conflict?!?!");
            if (Tcl_DetachChannel(interp, chan) == TCL_ERROR)
                KHD_INTERNAL_ERROR("Tcl_DetachChannel(interp, chan) != TCL_ERROR");
            if (Tcl_IsChannelRegistered(interp, chan))
                KHD_INTERNAL_ERROR(
                    "There are 2 ways this could happen - 1) Some other code called Tcl_RegisterChannel 2) "
                    "At least "
                    "one of the standard channels is closed and the TCL interpreter registered this channel "
                    "as a "
                    "standard channel. Both are bad...");
            if (Tcl_Close(interp, chan) != TCL_OK)
                KHD_INTERNAL_ERROR("Tcl_Close(interp, chan) == TCL_OK");
        }
    }
    const int ret = Tcl_FSUnregister(&khd_tcl_filesystem_v1);
    if (ret == TCL_ERROR)
        KHD_INTERNAL_ERROR("ret != TCL_ERROR");
    m_mounted_partition = nullptr;
    m_mounting_thread.store(std::thread::id());
    m_next_file_id = 1;
    if (!m_file_cache.empty())
        KHD_INTERNAL_ERROR("m_file_cache.empty()");
}

std::optional<uint64_t> KHD_TCL_FILESYSTEM_MGR::file_exists(const std::string& path) {
    require_mounted();
    LOCKED_SDC_MODEL model(m_mounted_partition);
    if (!model->file_exists(path))
        return std::nullopt;
    return model->get_file_contents(path).size();
}

std::pair<const uint64_t, KHD_TCL_FILESYSTEM_MGR::KHD_TCL_FILE_DATA>&
KHD_TCL_FILESYSTEM_MGR::create_file_cache_entry() {
    for (;;) {
        const uint64_t id = m_next_file_id++;
        auto [it, inserted] = m_file_cache.try_emplace(id);
        if (inserted)
            return *it;
    }
}

std::optional<uint64_t> KHD_TCL_FILESYSTEM_MGR::open_file(const std::string& path, bool write_enabled) {
    require_mounted();
    KHD_VFS_DEBUG("KHD_TCL_FILESYSTEM_MGR : attempting to open %s.", path.c_str());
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

uint64_t KHD_TCL_FILESYSTEM_MGR::open_transient_file(bool write_enabled) {
    require_mounted();
    KHD_VFS_DEBUG("KHD_TCL_FILESYSTEM_MGR : creating transient file");
    auto& entry = create_file_cache_entry();
    entry.second.write_enabled = write_enabled;
    return entry.first;
}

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

uint64_t KHD_TCL_FILESYSTEM_MGR::write_file(uint64_t file_id, std::string_view bytes) {
    if (!entry_of(file_id, k_missing_id).write_enabled)
        KHD_INTERNAL_ERROR("iter->second.write_enabled");
    return bytes.size();
}

uint64_t KHD_TCL_FILESYSTEM_MGR::seek_file(uint64_t file_id, int64_t offset, int mode) {
    KHD_TCL_FILE_DATA& file = entry_of(file_id, k_missing_id);
    const int64_t length = static_cast<int64_t>(file.contents.size());
    int64_t base = 0;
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
int khd_tcl_interp_disabled(ClientData, Tcl_Interp* interp, int, const char**) {
    return refuse(interp, "interp");
}

int khd_tcl_open_pipeline_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (argc >= 2 && argv[1][0] == '|')
        return refuse(interp, "open");
    return static_cast<const KHD_TCL_DISABLED_COMMAND*>(data)->invoke_hidden(interp, argc, argv);
}

int khd_tcl_file_tempfile_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]) {
    // "file tempfile" creates its file natively, past the filesystem layer ("te" is its shortest prefix).
    const std::string sub = argc >= 2 ? argv[1] : "";
    if (sub.size() >= 2 && std::string("tempfile").compare(0, sub.size(), sub) == 0)
        return refuse(interp, "file tempfile");
    return static_cast<const KHD_TCL_DISABLED_COMMAND*>(data)->invoke_hidden(interp, argc, argv);
}

KHD_TCL_DISABLED_COMMAND::KHD_TCL_DISABLED_COMMAND(Tcl_Interp* interp, const std::string& command_name,
                                                   Tcl_CmdProc* cmd_proc, bool forwards)
    : m_interp(interp), m_command_name(command_name) {
    if (Tcl_GetCommandInfo(m_interp, m_command_name.c_str(), &m_hidden) == 1) {
        m_was_hidden = true;
        if (Tcl_HideCommand(m_interp, m_command_name.c_str(), m_command_name.c_str()) != TCL_OK)
            KHD_INTERNAL_ERROR(
                "Tcl_HideCommand(m_interp, m_command_name.c_str(), m_command_name.c_str()) == TCL_OK");
    }
    ClientData data = forwards ? static_cast<ClientData>(this) : reinterpret_cast<ClientData>(1);
    if (Tcl_CreateCommand(m_interp, m_command_name.c_str(), cmd_proc, data, nullptr) == nullptr)
        KHD_INTERNAL_ERROR(
            "Tcl_CreateCommand(m_interp, m_command_name.c_str(), cmd_proc, (ClientData)1, nullptr) != "
            "nullptr");
}

int KHD_TCL_DISABLED_COMMAND::invoke_hidden(Tcl_Interp* interp, int argc, const char* argv[]) const {
    if (!m_was_hidden || m_hidden.objProc == nullptr) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("invalid command name \"%s\"", m_command_name.c_str()));
        return TCL_ERROR;
    }
    // The hidden command's own procedure: hiding moves the command, it does not change it.
    std::vector<Tcl_Obj*> objv;
    objv.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        objv.push_back(Tcl_NewStringObj(argv[i], -1));
        Tcl_IncrRefCount(objv.back());
    }
    const int rc = m_hidden.objProc(m_hidden.objClientData, interp, argc, objv.data());
    for (Tcl_Obj* obj : objv)
        Tcl_DecrRefCount(obj);
    return rc;
}

KHD_TCL_DISABLED_COMMAND::~KHD_TCL_DISABLED_COMMAND() {
    Tcl_DeleteCommand(m_interp, m_command_name.c_str());
    if (m_was_hidden && Tcl_ExposeCommand(m_interp, m_command_name.c_str(), m_command_name.c_str()) != TCL_OK)
        KHD_INTERNAL_ERROR(
            "Tcl_ExposeCommand(m_interp, m_command_name.c_str(), m_command_name.c_str()) == TCL_OK");
}

KHD_TCL_DISABLED_COMMANDS::KHD_TCL_DISABLED_COMMANDS(Tcl_Interp* interp) {
    // "interp" would reach the hidden commands (invokehidden, expose) or make a child with its own;
    // a pipeline "open" starts a process without meeting the filesystem.
    struct COMMAND {
        const char* name;
        Tcl_CmdProc* proc;
        bool forwards;
    };
    const COMMAND commands[] = {{"cd", khd_tcl_cd_disabled, false},
                                {"exec", khd_tcl_exec_disabled, false},
                                {"glob", khd_tcl_glob_disabled, false},
                                {"interp", khd_tcl_interp_disabled, false},
                                {"open", khd_tcl_open_pipeline_disabled, true},
                                {"file", khd_tcl_file_tempfile_disabled, true}};
    for (const COMMAND& command : commands)
        m_commands.push_back(
            std::make_unique<KHD_TCL_DISABLED_COMMAND>(interp, command.name, command.proc, command.forwards));
}

KHD_TCL_DISABLED_COMMANDS::~KHD_TCL_DISABLED_COMMANDS() {
    while (!m_commands.empty())
        m_commands.pop_back();
}

// ---- the mount proxy -------------------------------------------------------------------------------

KHD_TCL_FILESYSTEM_MOUNT_PROXY::KHD_TCL_FILESYSTEM_MOUNT_PROXY(Tcl_Interp* interp, KHD_PARTITION* partition)
    : m_interp(interp), m_commands(nullptr) {
    if (interp == nullptr)
        KHD_INTERNAL_ERROR("interp != nullptr");
    if (partition == nullptr)
        KHD_INTERNAL_ERROR("partition != nullptr");
    if (g_mounted.exchange(true))
        KHD_INTERNAL_ERROR("!already_mounted");
    KHD_TCL_FILESYSTEM_MGR::get_singleton_instance().mount(partition);
    m_commands = new KHD_TCL_DISABLED_COMMANDS(interp);
}

KHD_TCL_FILESYSTEM_MOUNT_PROXY::~KHD_TCL_FILESYSTEM_MOUNT_PROXY() {
    delete m_commands;
    KHD_TCL_FILESYSTEM_MGR::get_singleton_instance().unmount(m_interp);
    g_mounted.store(false);
}
