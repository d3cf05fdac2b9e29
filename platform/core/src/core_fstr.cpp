/*
 * Maps executable and flow enum values to their names through two constant tables, and keeps the
 * identity of the running module. A lookup goes through one of the find overloads, and a value
 * with no row yields an empty string instead of a null pointer. The module's enum and file name
 * share one mutex but are set independently; until a file name is set, it is taken from the
 * running executable.
 */
#include "core_fstr.h"

#include <filesystem>
#include <mutex>

namespace {

struct EXE_ROW {
    FSTR_EXECUTABLE_ENUM e;
    const char* exe;
    const char* app;
    const char* dbg;
    const char* short_app;
};

constexpr EXE_ROW k_exes[] = {
    {FSTR_EXECUTABLE_MAP, "korvane_map", "Analysis & Synthesis", "MAP", "map"},
    {FSTR_EXECUTABLE_CDB, "korvane_cdb", "Compiler Database Interface", "CDB", "cdb"},
    {FSTR_EXECUTABLE_FIT, "korvane_fit", "Fitter", "FIT", "fit"},
    {FSTR_EXECUTABLE_ASM, "korvane_asm", "Assembler", "ASM", "asm"},
    {FSTR_EXECUTABLE_STA, "korvane_sta", "Timing Analyzer", "STA", "sta"},
    {FSTR_EXECUTABLE_SH, "korvane_sh", "Shell", "SH", "sh"},
};

struct FLOW_ROW {
    FSTR_FLOW_ENUM f;
    const char* app;
    const char* dbg;
    const char* short_app;
    bool debug_name_only;
};

// An empty short name is a valid entry, as Compile shows, so an empty result from
// fstr_get_short_app_name does not prove that the flow is unknown.
constexpr FLOW_ROW k_flows[] = {
    {FSTR_FLOW_COMPILE, "Compile", "COMPILE", "", false},
    {FSTR_FLOW_RAPID_RECOMPILE, "Rapid Recompile", "RRC", "rrc", false},
    {FSTR_FLOW_EARLY_TIMING, "Early Timing", "ETE", "ete", true},
};

// Returns a pointer into the constant table, so it stays valid for the whole run; null means no
// row has this value.
const EXE_ROW* find(FSTR_EXECUTABLE_ENUM e) {
    for (const EXE_ROW& row : k_exes)
        if (row.e == e)
            return &row;
    return nullptr;
}

const FLOW_ROW* find(FSTR_FLOW_ENUM f) {
    for (const FLOW_ROW& row : k_flows)
        if (row.f == f)
            return &row;
    return nullptr;
}

struct MODULE {
    std::mutex mutex;
    FSTR_EXECUTABLE_ENUM e = FSTR_EXECUTABLE_SH;
    // Kept apart from file so that a name set to empty is still returned as such, not replaced by
    // the executable's name.
    bool file_set = false;
    std::string file;
};

MODULE& module() {
    static MODULE m;
    return m;
}

}  // namespace

const char* fstr_get_exe_name(FSTR_EXECUTABLE_ENUM e) {
    const EXE_ROW* row = find(e);
    return row ? row->exe : "";
}

const char* fstr_get_app_name(FSTR_EXECUTABLE_ENUM e) {
    const EXE_ROW* row = find(e);
    return row ? row->app : "";
}

const char* fstr_get_dbg_name(FSTR_EXECUTABLE_ENUM e) {
    const EXE_ROW* row = find(e);
    return row ? row->dbg : "";
}

const char* fstr_get_short_app_name(FSTR_EXECUTABLE_ENUM e) {
    const EXE_ROW* row = find(e);
    return row ? row->short_app : "";
}

const char* fstr_get_app_name(FSTR_FLOW_ENUM f) {
    const FLOW_ROW* row = find(f);
    return row ? row->app : "";
}

const char* fstr_get_dbg_name(FSTR_FLOW_ENUM f) {
    const FLOW_ROW* row = find(f);
    return row ? row->dbg : "";
}

const char* fstr_get_short_app_name(FSTR_FLOW_ENUM f) {
    const FLOW_ROW* row = find(f);
    return row ? row->short_app : "";
}

bool fstr_test_trait_of(FSTR_FLOW_ENUM f, FSTR_FLOW_TRAIT_ENUM trait) {
    const FLOW_ROW* row = find(f);
    return row && trait == FSTR_FLOW_TRAIT_DEBUG_NAME_ONLY && row->debug_name_only;
}

FSTR_EXECUTABLE_ENUM fstr_get_module_enum() {
    std::lock_guard<std::mutex> lock(module().mutex);
    return module().e;
}

void fstr_set_module_enum(FSTR_EXECUTABLE_ENUM e) {
    std::lock_guard<std::mutex> lock(module().mutex);
    module().e = e;
}

std::string fstr_get_module_file_name() {
    {
        // The inner block releases the lock before the file system is read.
        std::lock_guard<std::mutex> lock(module().mutex);
        if (module().file_set)
            return module().file;
    }
    std::error_code ec;
    // The error_code overload reports a failed link read through ec instead of throwing; the
    // result is then an empty string.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.filename().string();
}

void fstr_set_module_file_name(const std::string& name) {
    std::lock_guard<std::mutex> lock(module().mutex);
    module().file_set = true;
    module().file = name;
}
