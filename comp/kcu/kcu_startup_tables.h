// compileutil's constants fixed at load.
#pragma once

#include <string>

// The processor cap: INI integer "KCU_MAX_DEFAULT_PROCESSORS" read once at load (default 16).
int kcu_max_default_processors();

// Keywords of the processor-count settings.
extern const std::string KCU_PROCS_KEYWORD_ALL;      // "ALL"
extern const std::string KCU_PROCS_KEYWORD_DEFAULT;  // "DEFAULT"
