#include "cmp_kexe.h"

namespace {

struct KEXE_STATE {
    bool has_command_line = false;
    std::string command_line;
    bool ipc = false;
    bool ipc_json = false;
    std::string progress_bar_name;
};

KEXE_STATE& state() {
    static KEXE_STATE s;
    return s;
}

}  // namespace

KEXE_FRAMEWORK::~KEXE_FRAMEWORK() = default;

bool KEXE_FRAMEWORK::parallel_publicly_supported() const {
    return true;
}

const char* kexe_get_command_line() {
    return state().has_command_line ? state().command_line.c_str() : nullptr;
}

void kexe_set_command_line(const std::string& text) {
    state().has_command_line = true;
    state().command_line = text;
}

bool kexe_is_ipc_mode() {
    return state().ipc;
}

bool kexe_is_ipc_json_mode() {
    return state().ipc_json;
}

void kexe_set_ipc_mode(bool text_mode, bool json_mode) {
    state().ipc = text_mode;
    state().ipc_json = json_mode;
}

const std::string& kexe_ipc_progress_bar_name() {
    return state().progress_bar_name;
}

void kexe_set_ipc_progress_bar_name(const std::string& name) {
    state().progress_bar_name = name;
}
