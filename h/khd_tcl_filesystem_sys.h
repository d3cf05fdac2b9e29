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
    };

    // The length of the file the mounted partition's model holds at the path; empty when it has none.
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

    void mount(KHD_PARTITION* partition);
    void unmount(Tcl_Interp* interp);
    std::pair<const uint64_t, KHD_TCL_FILE_DATA>& create_file_cache_entry();
    KHD_TCL_FILE_DATA& entry_of(uint64_t file_id, const char* missing);
    void require_mounted() const;

    std::unordered_map<uint64_t, KHD_TCL_FILE_DATA> m_file_cache;
    KHD_PARTITION* m_mounted_partition = nullptr;
    uint64_t m_next_file_id = 1;
    std::atomic<std::thread::id> m_mounting_thread{};
};

// One command of the interpreter replaced by a refusing one for the object's life; an existing
// command of that name is hidden meanwhile and exposed again afterwards. A replacement that lets some
// calls through gets the object as its client data (else 1) and hands them to the hidden command.
class KHD_TCL_DISABLED_COMMAND {
  public:
    KHD_TCL_DISABLED_COMMAND(Tcl_Interp* interp, const std::string& command_name, Tcl_CmdProc* cmd_proc,
                             bool forwards = false);
    ~KHD_TCL_DISABLED_COMMAND();
    KHD_TCL_DISABLED_COMMAND(const KHD_TCL_DISABLED_COMMAND&) = delete;
    KHD_TCL_DISABLED_COMMAND& operator=(const KHD_TCL_DISABLED_COMMAND&) = delete;

    // Runs the hidden command with the arguments; an error when there was none.
    int invoke_hidden(Tcl_Interp* interp, int argc, const char* argv[]) const;

  private:
    Tcl_Interp* m_interp;
    std::string m_command_name;
    bool m_was_hidden = false;
    Tcl_CmdInfo m_hidden{};
};

// "cd", "exec", "glob", "interp", "open" (pipelines only) and "file" (tempfile only), replaced in that
// order and restored in reverse.
class KHD_TCL_DISABLED_COMMANDS {
  public:
    explicit KHD_TCL_DISABLED_COMMANDS(Tcl_Interp* interp);
    ~KHD_TCL_DISABLED_COMMANDS();
    KHD_TCL_DISABLED_COMMANDS(const KHD_TCL_DISABLED_COMMANDS&) = delete;
    KHD_TCL_DISABLED_COMMANDS& operator=(const KHD_TCL_DISABLED_COMMANDS&) = delete;

  private:
    std::vector<std::unique_ptr<KHD_TCL_DISABLED_COMMAND>> m_commands;
};

// Mounts the partition for the interpreter's scripts for its life; one at a time in the process.
class KHD_TCL_FILESYSTEM_MOUNT_PROXY {
  public:
    KHD_TCL_FILESYSTEM_MOUNT_PROXY(Tcl_Interp* interp, KHD_PARTITION* partition);
    ~KHD_TCL_FILESYSTEM_MOUNT_PROXY();
    KHD_TCL_FILESYSTEM_MOUNT_PROXY(const KHD_TCL_FILESYSTEM_MOUNT_PROXY&) = delete;
    KHD_TCL_FILESYSTEM_MOUNT_PROXY& operator=(const KHD_TCL_FILESYSTEM_MOUNT_PROXY&) = delete;

  private:
    Tcl_Interp* m_interp;
    KHD_TCL_DISABLED_COMMANDS* m_commands;
};

// The refusing commands: each posts the command's error and fails.
int khd_tcl_cd_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]);
int khd_tcl_exec_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]);
int khd_tcl_glob_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]);
int khd_tcl_interp_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]);
// Refuses a pipeline ("|" first); any other open goes to the hidden "open".
int khd_tcl_open_pipeline_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]);
// Refuses "file tempfile"; every other subcommand goes to the hidden "file".
int khd_tcl_file_tempfile_disabled(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]);
