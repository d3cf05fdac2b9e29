// The Tcl virtual filesystem that serves a partition's SDC files to the scripts bound to its entity:
// while a mount proxy lives, the mounting thread's file I/O reads the partition's SDC model, writes go
// nowhere, and the commands that would reach the disk or run programs refuse.
#pragma once

#include <tcl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

class KHD_PARTITION;

class KHD_TCL_FILESYSTEM_MGR {
  public:
    struct KHD_TCL_FILE_DATA {
        std::string contents;
        uint64_t position = 0;
        bool write_enabled = false;
        Tcl_Channel channel = nullptr;  // the channel its open made
    };

    // The length of the file the mounted partition's model holds at the path; empty when it has none
    // (or the partition has no SDC model).
    std::optional<uint64_t> file_exists(const std::string& path);
    // A new open file with a copy of the model's file; empty when the model lacks it.
    std::optional<uint64_t> open_file(const std::string& path, bool write_enabled);
    // A new empty open file that reaches neither the model nor the disk.
    uint64_t open_transient_file(bool write_enabled);
    // Up to count bytes from the read position, which moves past them; valid until the file closes.
    std::string_view read_file(uint64_t file_id, uint64_t count);
    // The bytes accepted (all of them; they are dropped).
    uint64_t write_file(uint64_t file_id, std::string_view bytes);
    // Mode 0 from the start, 1 from the position, 2 from the end; the new position, kept within the
    // file.
    uint64_t seek_file(uint64_t file_id, int64_t offset, int mode);
    bool file_is_writable(uint64_t file_id);
    void close_file(uint64_t file_id);
    // Records the channel the open of the file made; the unmount closes the file through it.
    void set_channel(uint64_t file_id, Tcl_Channel channel);
    // Whether an open from the interpreter is served: only the mounted interpreter's, and none once
    // the unmount has begun.
    bool serves_open(Tcl_Interp* interp) const;

    // Whether a partition is mounted and this is the thread that mounted it; other threads' file I/O
    // is never served from the model.
    bool is_mounted_on_this_thread() const;
    // The path's components (split at "/" and "\\").
    static std::vector<std::string> split_path(const std::string& path);

    static KHD_TCL_FILESYSTEM_MGR& get_singleton_instance();

  private:
    friend class KHD_TCL_FILESYSTEM_MOUNT_PROXY;
    KHD_TCL_FILESYSTEM_MGR() = default;
    KHD_TCL_FILESYSTEM_MGR(const KHD_TCL_FILESYSTEM_MGR&) = delete;
    KHD_TCL_FILESYSTEM_MGR& operator=(const KHD_TCL_FILESYSTEM_MGR&) = delete;

    void mount(Tcl_Interp* interp, KHD_PARTITION* partition);
    void begin_unmount() { m_unmounting = true; }
    void unmount();
    // Closes the open file through its channel, wherever Tcl registered that: in the mounted
    // interpreter, in a standard channel's slot.
    void close_channel_of(uint64_t file_id);
    std::pair<const uint64_t, KHD_TCL_FILE_DATA>& create_file_cache_entry();
    KHD_TCL_FILE_DATA& entry_of(uint64_t file_id, const char* missing);
    void require_mounted() const;
    // Whether the mounted partition has an SDC model; without one it holds no files.
    bool has_model() const;

    std::unordered_map<uint64_t, KHD_TCL_FILE_DATA> m_file_cache;
    KHD_PARTITION* m_mounted_partition = nullptr;
    Tcl_Interp* m_mounted_interp = nullptr;
    bool m_unmounting = false;
    uint64_t m_next_file_id = 1;
    std::atomic<std::thread::id> m_mounting_thread{};
};

// One command of the interpreter replaced by a refusing one while mounted; an existing command of that
// name is hidden meanwhile and exposed again at restore. The replacement's client data holds a
// reference to the object (freed by the replacement's delete callback), so the object lives as long as
// any command refers to it. A replacement that lets some calls through hands them to the hidden
// command.
class KHD_TCL_DISABLED_COMMAND : public std::enable_shared_from_this<KHD_TCL_DISABLED_COMMAND> {
  public:
    static std::shared_ptr<KHD_TCL_DISABLED_COMMAND> create(Tcl_Interp* interp,
                                                            const std::string& command_name,
                                                            Tcl_CmdProc* cmd_proc, bool forwards = false);
    KHD_TCL_DISABLED_COMMAND(const KHD_TCL_DISABLED_COMMAND&) = delete;
    KHD_TCL_DISABLED_COMMAND& operator=(const KHD_TCL_DISABLED_COMMAND&) = delete;
    ~KHD_TCL_DISABLED_COMMAND();

    // The object a replacement's client data refers to.
    static KHD_TCL_DISABLED_COMMAND& of(ClientData data);
    // Deletes the replacement, under whatever name the script gave it.
    void delete_replacement();
    // Deletes a command the script made under the name, so that the hidden one can come back; false
    // (with the reason, when none is set yet) when there was one.
    bool clear_name(std::string* error);
    // Exposes the hidden command again; false with the reason when the name is taken.
    bool expose_hidden(std::string* error);
    // Runs the hidden command with the arguments; an error when there was none.
    int invoke_hidden(Tcl_Interp* interp, int argc, const char* argv[]) const;

  private:
    KHD_TCL_DISABLED_COMMAND(Tcl_Interp* interp, const std::string& command_name);
    static void replacement_deleted(ClientData data);

    Tcl_Interp* m_interp;
    std::string m_command_name;
    bool m_was_hidden = false;
    Tcl_CmdInfo m_hidden{};
    Tcl_Command m_replacement = nullptr;  // null once Tcl deleted it
};

// A namespaced command (it cannot be hidden) whose procedure refuses in place while mounted, wherever
// the script moves it, and gets its own procedure back at restore.
class KHD_TCL_REPLACED_COMMAND {
  public:
    // Null when the interpreter has no such command.
    static std::unique_ptr<KHD_TCL_REPLACED_COMMAND> create(Tcl_Interp* interp,
                                                            const std::string& command_name,
                                                            const std::string& refused_as);
    ~KHD_TCL_REPLACED_COMMAND();
    KHD_TCL_REPLACED_COMMAND(const KHD_TCL_REPLACED_COMMAND&) = delete;
    KHD_TCL_REPLACED_COMMAND& operator=(const KHD_TCL_REPLACED_COMMAND&) = delete;
    void restore();

  private:
    KHD_TCL_REPLACED_COMMAND() = default;
    static int refuse(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static void deleted(ClientData data);

    Tcl_Command m_token = nullptr;  // null once restored or deleted
    Tcl_CmdInfo m_own{};
    std::string m_refused_as;
};

// "cd", "exec", "glob", "interp" (all but "interp issafe"), "socket", "open" (pipelines only) and
// "file" (tempfile only), replaced in that order; the implementation commands of "file" that create, write or
// delete
// ("::tcl::file::tempfile", "mkdir", "delete", "rename", "copy", "link") refuse in place. restore()
// deletes the replacements first (a delete trace runs while every other command still refuses), then
// exposes the hidden commands; a command the script made under a hidden name is deleted and reported.
class KHD_TCL_DISABLED_COMMANDS {
  public:
    explicit KHD_TCL_DISABLED_COMMANDS(Tcl_Interp* interp);
    ~KHD_TCL_DISABLED_COMMANDS();
    KHD_TCL_DISABLED_COMMANDS(const KHD_TCL_DISABLED_COMMANDS&) = delete;
    KHD_TCL_DISABLED_COMMANDS& operator=(const KHD_TCL_DISABLED_COMMANDS&) = delete;

    // The replacements deleted; false (with the reason) when the script had taken a hidden name.
    bool delete_replacements(std::string* error);
    // The hidden commands exposed and the implementation commands given back.
    bool restore(std::string* error);

  private:
    std::vector<std::shared_ptr<KHD_TCL_DISABLED_COMMAND>> m_commands;
    std::vector<std::unique_ptr<KHD_TCL_REPLACED_COMMAND>> m_replaced;
    bool m_restored = false;
};

// Mounts the partition for the interpreter's scripts for its life; one at a time in the process. The
// "after" events and channels the script made are cancelled and closed when the mount ends, and the
// auto-loader's caches (its index path, its program lookups) are dropped.
class KHD_TCL_FILESYSTEM_MOUNT_PROXY {
  public:
    KHD_TCL_FILESYSTEM_MOUNT_PROXY(Tcl_Interp* interp, KHD_PARTITION* partition);
    ~KHD_TCL_FILESYSTEM_MOUNT_PROXY();
    KHD_TCL_FILESYSTEM_MOUNT_PROXY(const KHD_TCL_FILESYSTEM_MOUNT_PROXY&) = delete;
    KHD_TCL_FILESYSTEM_MOUNT_PROXY& operator=(const KHD_TCL_FILESYSTEM_MOUNT_PROXY&) = delete;

    // Ends the mount now (the destructor does it otherwise): TCL_OK, or TCL_ERROR with the reason as
    // the interpreter's result when the script took the name of a hidden command (the command is
    // restored all the same). The interpreter's result is kept otherwise.
    int unmount();
    // Whether a mount proxy lives in the process.
    static bool is_mounted();

  private:
    std::vector<std::string> after_events();
    std::vector<std::string> channels();
    void close_new_channels();
    void cancel_new_events();
    void drop_auto_loader_caches();

    Tcl_Interp* m_interp;
    KHD_TCL_DISABLED_COMMANDS* m_commands;
    Tcl_CmdInfo m_after{};
    bool m_has_after = false;
    std::vector<std::string> m_events_before;
    std::vector<std::string> m_channels_before;
};

// The refusing commands: each posts the command's error and fails, leaving the interpreter's result as
// it is.
int khd_tcl_socket_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]);
int khd_tcl_cd_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]);
int khd_tcl_exec_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]);
int khd_tcl_glob_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]);
// Refuses every "interp" but "interp issafe", which goes to the hidden "interp".
int khd_tcl_interp_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]);
// Refuses a pipeline ("|" first) as "open |…"; any other open goes to the hidden "open".
int khd_tcl_open_pipeline_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]);
// Refuses "file tempfile"; every other subcommand goes to the hidden "file".
int khd_tcl_file_tempfile_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]);
