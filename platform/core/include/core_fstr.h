// Application-name library: the executable and flow tables and the running module.
//
// Stand-in model: small constant tables. Executables: 29 "Analysis & Synthesis" (korvane_map),
// 30 "Compiler Database Interface" (korvane_cdb), 39 "Fitter" (korvane_fit), 45 "Assembler"
// (korvane_asm), 50 "Timing Analyzer" (korvane_sta), 60 "Shell" (korvane_sh); other numbers inside
// the range have empty names. Flows: 1 "Compile", 2 "Rapid Recompile" (short name "rrc"), 3 "Early
// Timing" (trait 11, debug name "ETE"). The module is executable 60 and its file the running program
// unless set otherwise (tests, the host).
#pragma once

#include <string>

enum FSTR_EXECUTABLE_ENUM : int {
    FSTR_EXECUTABLE_INVALID = 0,
    FSTR_EXECUTABLE_MAP = 29,
    FSTR_EXECUTABLE_CDB = 30,
    FSTR_EXECUTABLE_FIT = 39,
    FSTR_EXECUTABLE_ASM = 45,
    FSTR_EXECUTABLE_STA = 50,
    FSTR_EXECUTABLE_SH = 60,
    FSTR_EXECUTABLE_MAX = 64,
};

enum FSTR_FLOW_ENUM : int {
    FSTR_FLOW_INVALID = 0,
    FSTR_FLOW_COMPILE = 1,
    FSTR_FLOW_RAPID_RECOMPILE = 2,
    FSTR_FLOW_EARLY_TIMING = 3,
    FSTR_FLOW_MAX = 4,
};

enum FSTR_FLOW_TRAIT_ENUM : int { FSTR_FLOW_TRAIT_DEBUG_NAME_ONLY = 11 };

// The fitter's compile-stage names, as the compile facade begins and ends them.
constexpr const char* FSTR_FLOW_APP_NAME_FIT_PLAN = "plan";
constexpr const char* FSTR_FLOW_APP_NAME_FIT_PLACE = "place";
constexpr const char* FSTR_FLOW_APP_NAME_FIT_ROUTE = "route";
constexpr const char* FSTR_FLOW_APP_NAME_FIT_RETIME = "retime";
constexpr const char* FSTR_FLOW_APP_NAME_FIT_FASTFORWARD = "fastforward";
constexpr const char* FSTR_FLOW_APP_NAME_FIT_FINALIZE = "finalize";

// Names of an executable ("" outside the table); they live for the process.
const char* fstr_get_exe_name(FSTR_EXECUTABLE_ENUM e);
const char* fstr_get_app_name(FSTR_EXECUTABLE_ENUM e);
const char* fstr_get_dbg_name(FSTR_EXECUTABLE_ENUM e);
const char* fstr_get_short_app_name(FSTR_EXECUTABLE_ENUM e);
// Names of a flow ("" when it has none).
const char* fstr_get_app_name(FSTR_FLOW_ENUM f);
const char* fstr_get_dbg_name(FSTR_FLOW_ENUM f);
const char* fstr_get_short_app_name(FSTR_FLOW_ENUM f);
bool fstr_test_trait_of(FSTR_FLOW_ENUM f, FSTR_FLOW_TRAIT_ENUM trait);
// The flow whose app name is the text (letter case ignored); FSTR_FLOW_INVALID when none.
FSTR_FLOW_ENUM fstr_get_flow_enum_by_string(const std::string& text);
bool fstr_exists_flow_enum_by_string(const std::string& text);

FSTR_EXECUTABLE_ENUM fstr_get_module_enum();
void fstr_set_module_enum(FSTR_EXECUTABLE_ENUM e);
// The running module's file name (base name, e.g. "korvane_fit").
std::string fstr_get_module_file_name();
void fstr_set_module_file_name(const std::string& name);
