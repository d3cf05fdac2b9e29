// compileutil's constants fixed at load.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store_acf.h"

// The processor cap: INI integer "KCU_MAX_DEFAULT_PROCESSORS" read once at load (default 16; a value
// below 1 leaves the default).
int kcu_max_default_processors();
// The INI value that was read below 1 and so left the default; none otherwise.
std::optional<int> kcu_ignored_max_default_processors();

// Keywords of the processor-count settings.
extern const std::string KCU_PROCS_KEYWORD_ALL;      // "ALL"
extern const std::string KCU_PROCS_KEYWORD_DEFAULT;  // "DEFAULT"

// What the synthesis reports' compiler-settings panel shows: the settings-file categories 0, 3, 4
// and 24, and the report types 0, 2 and 3.
const std::vector<ACF_FILE_CATEGORY_ENUM>& kcu_kis_settings_file_categories();
const std::vector<ACF::REPORT_TYPES::TYPE>& kcu_kis_settings_report_types();
