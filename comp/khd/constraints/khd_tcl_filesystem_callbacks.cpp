/*
 * Gives Tcl a filesystem record and a channel type whose procedures answer from the singleton
 * manager rather than from the disk. Tcl first offers a path to the path procedure; once it is
 * claimed, stat, access and open look the name up in the manager. Open makes a channel whose
 * instance data is just the manager's numeric file id, and the close, input, output and seek
 * procedures turn it back into that id to reach the entry with the contents and position. Reads of
 * a "tclIndex" file go to the native filesystem instead.
 */
#include "constraints/khd_tcl_filesystem_callbacks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstring>
#include <string>

#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_utils_impl.h"
#include "khd_debug_sys.h"
#include "khd_msg.h"
#include "khd_tcl_filesystem_sys.h"

namespace {

KHD_TCL_FILESYSTEM_MGR& manager() {
    return KHD_TCL_FILESYSTEM_MGR::get_singleton_instance();
}

std::string path_of(Tcl_Obj* path) {
    int length = 0;
    const char* text = Tcl_GetStringFromObj(path, &length);
    return std::string(text, static_cast<size_t>(length));
}

// Reverses the cast made when the channel is created: the id travels in the pointer value itself,
// so there is nothing to free and the pointer must not be dereferenced.
uint64_t file_id_of(ClientData instance) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(instance));
}

// A null message means there is nothing to post.
void post(MSG_POST* message) {
    if (message != nullptr)
        khd_post_message(message, nullptr);
}

// A refused open: posted, with errno telling why; the interpreter's result is left as it is.
Tcl_Channel refuse_open(MSG_POST* message, int error) {
    post(message);
    // Set after the posting, which could itself change errno.
    errno = error;
    return nullptr;
}

bool access_transient_files_enabled() {
    // Read once, at the first call: a later change of the setting has no effect in this process.
    static const bool enabled = cfg_is_on("khd_tcl_vfs_enable_transient_files", false);
    return enabled;
}

bool open_transient_files_enabled() {
    // A cached copy of its own for the same setting, taken at the first open for writing rather
    // than at the first check of write access.
    static const bool enabled = cfg_is_on("khd_tcl_vfs_enable_transient_files", false);
    return enabled;
}

Tcl_Obj* no_path_type(Tcl_Obj*) {
    return nullptr;
}

// Reports success and changes nothing, so a script that sets a file's times carries on without an
// error.
int unchanged_utime(Tcl_Obj*, struct utimbuf*) {
    return 0;
}

Tcl_Obj* no_volumes() {
    return nullptr;
}

// Tcl expects a channel type to have a watch procedure; contents held in memory have no events to
// announce.
void no_watch(ClientData, int) {}

// A "tclIndex" file is read from the disk (the auto-loader's index); nothing else of it is done there.
bool is_tcl_index(const std::string& name) {
    const std::vector<std::string> components = KHD_TCL_FILESYSTEM_MGR::split_path(name);
    // The last component must match exactly: a directory of that name further up the path does not
    // count.
    return !components.empty() && components.back() == "tclIndex";
}

int native_index_stat(const std::string& name, Tcl_StatBuf* buffer) {
    KHD_VFS_DEBUG("KHD TCL VFS : Delegating to native filesystem to handle \"tclIndex\" access on %s",
                  name.c_str());
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0)
        return -1;
    // Copied field by field because Tcl's buffer type need not be the platform's struct stat;
    // whatever is not copied below stays zero.
    std::memset(buffer, 0, sizeof(*buffer));
    buffer->st_dev = st.st_dev;
    buffer->st_ino = st.st_ino;
    buffer->st_mode = st.st_mode;
    buffer->st_nlink = st.st_nlink;
    buffer->st_uid = st.st_uid;
    buffer->st_gid = st.st_gid;
    buffer->st_size = st.st_size;
    buffer->st_atime = st.st_atime;
    buffer->st_mtime = st.st_mtime;
    buffer->st_ctime = st.st_ctime;
    return 0;
}

Tcl_Channel native_index_channel(const std::string& name) {
    KHD_VFS_DEBUG("KHD TCL VFS : Delegating to native filesystem to read \"tclIndex\" on %s", name.c_str());
    FIO_INPUT_FILE input(name);
    // The channel gets a duplicate descriptor of its own, independent of the local input object.
    // Zero asks for the lowest free number, and close-on-exec keeps child processes from
    // inheriting it.
    const int fd = input.open() ? ::fcntl(input.descriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0)
        return nullptr;
    return Tcl_MakeFileChannel(reinterpret_cast<ClientData>(static_cast<intptr_t>(fd)), TCL_READABLE);
}

}  // namespace

// The record below is filled by position, so a Tcl header with a structure of another size must
// stop the build instead of shifting the slots.
static_assert(sizeof(Tcl_Filesystem) == 248);

const Tcl_Filesystem khd_tcl_filesystem_v1 = {
    "khd_tcl_filesystem_v1",
    sizeof(Tcl_Filesystem),
    TCL_FILESYSTEM_VERSION_1,
    khd_tcl_vfs_path_in_filesystem,
    nullptr,  // dupInternalRepProc
    nullptr,  // freeInternalRepProc
    nullptr,  // internalToNormalizedProc
    nullptr,  // createInternalRepProc
    nullptr,  // normalizePathProc
    no_path_type,
    khd_tcl_vfs_filesystem_separator,
    khd_tcl_vfs_stat,
    khd_tcl_vfs_access,
    khd_tcl_vfs_open_file_channel,
    nullptr,  // matchInDirectoryProc
    unchanged_utime,
    nullptr,  // linkProc
    no_volumes,
    nullptr,  // fileAttrStringsProc
    nullptr,  // fileAttrsGetProc
    nullptr,  // fileAttrsSetProc
    nullptr,  // createDirectoryProc
    nullptr,  // removeDirectoryProc
    nullptr,  // deleteFileProc
    nullptr,  // copyFileProc
    nullptr,  // renameFileProc
    nullptr,  // copyDirectoryProc
    nullptr,  // lstatProc
    nullptr,  // loadFileProc
    nullptr,  // getCwdProc
    nullptr,  // chdirProc
};

// Version 5 with a null block-mode procedure: an older version would read that slot differently.
const Tcl_ChannelType khd_tcl_channeltype_v1 = {
    "khd_tcl_channeltype_v1",
    TCL_CHANNEL_VERSION_5,
    khd_tcl_channel_close,
    khd_tcl_channel_input,
    khd_tcl_channel_output,
    khd_tcl_channel_seek,
    nullptr,  // setOptionProc
    nullptr,  // getOptionProc
    no_watch,
    nullptr,  // getHandleProc
    nullptr,  // close2Proc
    nullptr,  // blockModeProc
    nullptr,  // flushProc
    nullptr,  // handlerProc
    nullptr,  // wideSeekProc
    nullptr,  // threadActionProc
    nullptr,  // truncateProc
};

// A return of -1 sends Tcl on to its next filesystem. TCL_OK claims the path without looking it
// up, so a file missing from the model fails here and is not searched for on the disk.
int khd_tcl_vfs_path_in_filesystem(Tcl_Obj* path, ClientData*) {
    // Only the mounting thread's I/O is served: Tcl's filesystem list is shared by every thread.
    if (!manager().is_mounted_on_this_thread())
        return -1;
    const std::string name = path_of(path);
    if (gen_is_atcl_load()) {
        KHD_VFS_DEBUG("KHD TCL VFS : Delegating to native filesystem to handle \"load\" command on %s",
                      name.c_str());
        return -1;
    }
    if (name.empty()) {
        khd_debug_printf(2, "KHD TCL VFS : Rejecting request to handle File I/O on %s (empty filename)",
                         name.c_str());
        return -1;
    }
    KHD_VFS_DEBUG("KHD TCL VFS : Accepting request to handle File I/O on %s", name.c_str());
    return TCL_OK;
}

// One backslash anywhere decides: "a\b/c" gives a backslash, "a/b" and "a" give a slash.
Tcl_Obj* khd_tcl_vfs_filesystem_separator(Tcl_Obj* path) {
    return Tcl_NewStringObj(path_of(path).find('\\') != std::string::npos ? "\\" : "/", 1);
}

int khd_tcl_vfs_stat(Tcl_Obj* path, Tcl_StatBuf* buffer) {
    const std::string name = path_of(path);
    if (is_tcl_index(name))
        return native_index_stat(name, buffer);
    KHD_VFS_DEBUG("KHD TCL VFS : stat called on %s", name.c_str());
    const std::optional<uint64_t> length = manager().file_exists(name);
    if (!length) {
        post(khd_msg_sdc_tcl_entity_file_not_found_interp(name));
        errno = ENOENT;
        return -1;
    }
    // The times, owner and inode stay zero; the mode says a regular file, readable by all and
    // writable by nobody.
    std::memset(buffer, 0, sizeof(*buffer));
    buffer->st_mode = 0100444;
    buffer->st_size = static_cast<decltype(buffer->st_size)>(*length);
    return 0;
}

int khd_tcl_vfs_access(Tcl_Obj* path, int mode) {
    const std::string name = path_of(path);
    // Only existence and read access are passed to the disk; a mode with the write or execute bit
    // is refused.
    if (is_tcl_index(name))
        return (mode & 3) != 0 ? -1 : ::access(name.c_str(), mode);
    const bool exists = manager().file_exists(name).has_value();
    // Bit 1 asks for execution, bit 2 for writing. An existing file passes for mode 0 or 4, fails
    // for 1, and passes for 2 or 6 only with transient files enabled. A missing file fails for
    // each mode, with ENOENT instead of EACCES.
    if (!exists || (mode & 1) != 0 || ((mode & 2) != 0 && !access_transient_files_enabled())) {
        khd_debug_printf(2, "KHD TCL VFS : rejecting file access on %s", name.c_str());
        errno = exists ? EACCES : ENOENT;
        return -1;
    }
    KHD_VFS_DEBUG("KHD TCL VFS : granting file access on %s", name.c_str());
    return 0;
}

Tcl_Channel khd_tcl_vfs_open_file_channel(Tcl_Interp* interp, Tcl_Obj* path, int mode, int) {
    const std::string name = path_of(path);
    KHD_VFS_DEBUG("KHD TCL VFS : opening file %s", name.c_str());
    // The two low bits are the access mode of open: 0 is read-only, 1 write-only and 2 read and
    // write.
    const bool writing = (mode & 3) != 0;
    if (!writing && is_tcl_index(name))
        return native_index_channel(name);
    KHD_TCL_FILESYSTEM_MGR& files = manager();
    // The files belong to the mounted script: another interpreter, or the unmount's own clean-up, could
    // keep a channel the unmount cannot close.
    if (!files.serves_open(interp)) {
        errno = EACCES;
        return nullptr;
    }
    if (writing) {
        if (!open_transient_files_enabled())
            return refuse_open(khd_msg_sdc_tcl_entity_file_no_permissions_interp(name), EACCES);
        post(khd_msg_tcl_vfs_write_no_opt());
    }
    // The channel procedures count in int: a larger file is refused before it is opened.
    if (const std::optional<uint64_t> length = files.file_exists(name); length && *length > INT_MAX) {
        // A file of exactly INT_MAX bytes still passes, since its end is the last position the
        // seek procedure can return as an int.
        if (interp != nullptr)
            Tcl_SetObjResult(interp, Tcl_ObjPrintf("\"%s\" is too large to be read by Tcl", name.c_str()));
        errno = EFBIG;
        return nullptr;
    }
    // Without an entry, a read fails with ENOENT but a write falls back to a transient entry. That
    // entry does not carry the name, so opening the same name again does not find it.
    std::optional<uint64_t> id = files.open_file(name, writing);
    if (!id) {
        if (!writing)
            return refuse_open(khd_msg_sdc_tcl_entity_file_not_found_interp(name), ENOENT);
        id = files.open_transient_file(true);
    }
    // The id in decimal is the name the script sees, "1" for the first file opened after a mount.
    const std::string channel_name = std::to_string(*id);
    const Tcl_Channel channel = Tcl_CreateChannel(&khd_tcl_channeltype_v1, channel_name.c_str(),
                                                  reinterpret_cast<ClientData>(static_cast<uintptr_t>(*id)),
                                                  writing ? (TCL_READABLE | TCL_WRITABLE) : TCL_READABLE);
    // The entry must know its channel, or the unmount could not close a file the script left open.
    files.set_channel(*id, channel);
    return channel;
}

// Reached when Tcl closes the channel. The entry is erased, so the id is not valid afterwards.
int khd_tcl_channel_close(ClientData instance, Tcl_Interp*) {
    const uint64_t id = file_id_of(instance);
    KHD_VFS_DEBUG("KHD TCL VFS : closing file with id - %" PRIu64, id);
    manager().close_file(id);
    return 0;
}

int khd_tcl_channel_input(ClientData instance, char* buffer, int to_read, int* error_code) {
    if (error_code == nullptr)
        KHD_INTERNAL_ERROR("errorCodePtr != nullptr");
    if (to_read < 0)
        KHD_INTERNAL_ERROR("toRead >= 0");
    const uint64_t id = file_id_of(instance);
    KHD_VFS_DEBUG("KHD TCL VFS : reading %d bytes from file with id - %" PRIu64, to_read, id);
    *error_code = 0;
    // The view refers to the entry's contents, so it is copied out at once. An empty view returns
    // 0, which Tcl takes as the end of the file.
    const std::string_view bytes = manager().read_file(id, static_cast<uint64_t>(to_read));
    // An empty view may carry a null pointer, which memcpy must not get even for zero bytes.
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

int khd_tcl_channel_output(ClientData instance, const char* buffer, int to_write, int* error_code) {
    if (error_code == nullptr)
        KHD_INTERNAL_ERROR("errorCodePtr != nullptr");
    if (to_write < 0)
        KHD_INTERNAL_ERROR("toWrite >= 0");
    const uint64_t id = file_id_of(instance);
    KHD_TCL_FILESYSTEM_MGR& files = manager();
    // On a writable file the full count is reported as written, but write_file keeps none of the
    // bytes: a later read still gives what was there at the open.
    if (files.file_is_writable(id)) {
        KHD_VFS_DEBUG("KHD TCL VFS : (transient) writing %d bytes to file with id - %" PRIu64, to_write, id);
        *error_code = 0;
        return static_cast<int>(
            files.write_file(id, std::string_view(buffer, static_cast<size_t>(to_write))));
    }
    *error_code = EACCES;
    post(khd_msg_tcl_writing_disabled());
    return -1;
}

int khd_tcl_channel_seek(ClientData instance, long offset, int seek_mode, int* error_code) {
    // Checked here because the manager treats an unknown mode as an internal error, while Tcl can
    // be given an ordinary EINVAL.
    if (seek_mode < 0 || seek_mode > 2) {
        *error_code = EINVAL;
        return -1;
    }
    const uint64_t id = file_id_of(instance);
    KHD_VFS_DEBUG("KHD TCL VFS : seeking file with id - %" PRIu64, id);
    const uint64_t position = manager().seek_file(id, static_cast<int64_t>(offset), seek_mode);
    // Guards the narrowing to int in the return below.
    if (position > static_cast<uint64_t>(INT_MAX)) {
        *error_code = EOVERFLOW;
        return -1;
    }
    return static_cast<int>(position);
}
