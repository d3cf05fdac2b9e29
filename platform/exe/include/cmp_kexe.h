// Executable layer: the framework base of the compiler executables, the command line, the GUI's IPC
// modes and the progress-bar name.
//
// Stand-in model: the IPC modes, the progress-bar name and the command line are process-wide values
// set by the host (kexe_set_ipc_mode, kexe_set_command_line). KEXE_FRAMEWORK declares the executables'
// framework operations in slot order; the base implements only parallel_publicly_supported (true).
#pragma once

#include <string>
#include <vector>

class CMP_FACADE;

class KEXE_FRAMEWORK {
  public:
    KEXE_FRAMEWORK() = default;
    KEXE_FRAMEWORK(const KEXE_FRAMEWORK&) = delete;
    KEXE_FRAMEWORK& operator=(const KEXE_FRAMEWORK&) = delete;

    virtual ~KEXE_FRAMEWORK();
    virtual const char* get_exe_name() const = 0;
    virtual const char* get_app_name() const = 0;
    virtual const char* get_dbg_name() const = 0;
    // Null-terminated list of usage texts.
    virtual const char* const* get_usages() const = 0;
    virtual bool allows_tcl() const = 0;
    virtual bool process_file_argument(const char* text) = 0;
    virtual bool hook1() = 0;

    virtual bool is_tcl_mode() const = 0;
    virtual void set_tcl_mode() = 0;
    virtual bool create_facade() = 0;
    virtual bool hook2() = 0;
    virtual void initialize_usagecast() = 0;
    virtual bool hook3() = 0;
    virtual void hook4() = 0;
    virtual void hook5() = 0;
    virtual void cleanup_usagecast() = 0;
    virtual bool release_databases() = 0;

    virtual bool parallel_publicly_supported() const;
    virtual bool parallel_begin() = 0;
    virtual void parallel_end() = 0;
    virtual bool is_grunt_mode() const = 0;
    virtual void set_grunt_mode() = 0;
    virtual const char* get_short_app_name() const = 0;
};

// The process's command line as the host received it; null when none was recorded.
const char* kexe_get_command_line();
void kexe_set_command_line(const std::string& text);

// IPC modes: text status lines, or their JSON form.
bool kexe_is_ipc_mode();
bool kexe_is_ipc_json_mode();
void kexe_set_ipc_mode(bool text_mode, bool json_mode);

// The progress-bar name the GUI shows; empty when none.
const std::string& kexe_ipc_progress_bar_name();
void kexe_set_ipc_progress_bar_name(const std::string& name);
