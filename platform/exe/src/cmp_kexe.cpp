/*
 * Keeps an executable's command line, IPC flags and progress bar name in one process-wide state
 * object, and parses arguments against option tables. The parser walks argv from index 1, looks
 * words up through find_option and passes each match to its row's handler, while unmatched words
 * go to the caller's list. The tables carry no length, so each must end with the row that
 * kexe_is_end_of_options recognises.
 */
#include "cmp_kexe.h"

#include <cstring>

#include "core_msg.h"

namespace {

struct KEXE_STATE {
    bool has_command_line = false;
    std::string command_line;
    bool ipc = false;
    bool ipc_json = false;
    std::string progress_bar_name;
};

// Built on first use, so callers don't depend on the initialisation order of other files' globals.
KEXE_STATE& state() {
    static KEXE_STATE s;
    return s;
}

}  // namespace

KEXE_FRAMEWORK::~KEXE_FRAMEWORK() = default;

bool KEXE_FRAMEWORK::parallel_publicly_supported() const {
    return true;
}

// Null means no command line was set, as distinct from one set to empty text. The pointer refers
// to the stored string, so setting a new command line can invalidate it.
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

bool kexe_is_end_of_options(const KEXE_OPTION_DEFINITION& row) {
    return row.short_name == 0 && row.long_name == nullptr && row.reserved1 == nullptr &&
           row.reserved2 == nullptr && row.placeholder == nullptr && row.argument_kind == 0 &&
           row.hidden == 0 && row.handler == nullptr && row.option_id == nullptr &&
           row.help_file == nullptr && row.reserved3 == nullptr && row.reserved4 == nullptr &&
           row.reserved5 == nullptr;
}

namespace {

// A non-zero short_name searches by letter and ignores long_name; zero searches by long name. The
// first match wins, so earlier tables shadow later ones.
const KEXE_OPTION_DEFINITION* find_option(const std::vector<const KEXE_OPTION_DEFINITION*>& tables,
                                          const std::string& long_name, char short_name) {
    for (const KEXE_OPTION_DEFINITION* table : tables) {
        for (const KEXE_OPTION_DEFINITION* row = table; row != nullptr && !kexe_is_end_of_options(*row);
             ++row) {
            if (short_name != 0 && row->short_name == short_name)
                return row;
            if (short_name == 0 && row->long_name != nullptr && long_name == row->long_name)
                return row;
        }
    }
    return nullptr;
}

}  // namespace

bool kexe_parse_options(int argc, const char* const* argv,
                        const std::vector<const KEXE_OPTION_DEFINITION*>& tables, void* context,
                        std::vector<std::string>* rest) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i] ? argv[i] : "";
        const KEXE_OPTION_DEFINITION* row = nullptr;
        bool attached = false;
        std::string value;
        // For "--a=b", equals is 3, so the name is substr(2, 1), "a", and the value is "b". A bare
        // "--" fails the size test and ends up in rest.
        if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
            const size_t equals = word.find('=');
            row = find_option(
                tables, word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2), 0);
            if (equals != std::string::npos) {
                attached = true;
                value = word.substr(equals + 1);
            }
        } else if (word.size() == 2 && word[0] == '-' && word[1] != '-') {
            row = find_option(tables, "", word[1]);
        }
        if (row == nullptr || ((row->argument_kind == 0 || row->argument_kind == 1) && attached)) {
            if (rest != nullptr)
                rest->push_back(word);
            continue;
        }
        const char* argument = nullptr;
        // Kind 4 may also consume the next word unless it begins with a dash; kind 3 accepts only
        // the "=" form. Without a value the handler receives null.
        if (row->argument_kind == 3 || row->argument_kind == 4) {
            if (attached) {
                argument = value.c_str();
            } else if (row->argument_kind == 4 && i + 1 < argc && argv[i + 1] != nullptr &&
                       argv[i + 1][0] != '-') {
                value = argv[++i];
                argument = value.c_str();
            }
        }
        // The argument points into argv's copy in value, which dies with this iteration, so a
        // handler must copy what it keeps. A false return stops parsing at once.
        if (row->handler != nullptr && !row->handler(context, argument))
            return false;
    }
    return true;
}

bool kexe_found_errors() {
    return msg_error_count() > 0;
}
