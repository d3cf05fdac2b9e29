// The fitter report's panels as data: for each panel value its name, folder, condition and how it is
// built. A row whose collector is not entered builds nothing.
#pragma once

#include "rpt_manager_sys.h"

class RPT_COLLECTOR;

enum class RPT_PANEL_FOLDER {
    NONE,  // the caller gives the folder
    FS,    // the fitter section
    IOS,   // sub-folders of the fitter section
    TVL,
    MEM,
    ROUT,
    IOR,  // the I/O rules folder under the results folder
};

enum class RPT_PANEL_GATE {
    ALWAYS,
    SUCCESS_AND_TRANSCEIVER_TABLES,
    SUCCESS_AND_PLL_AND_COUNTER_SUMMARY,
    MEMORY_CONTENT,
    REGISTER_PACKING,
    NO_REGISTER_PACKING,
    LVDS_SUMMARY,
    DELAY_CHAINS,
    NO_ADVANCED_IO_ANALYSIS,
    OPERATING_CONDITIONS,
    FOLDER_GIVEN,
};

enum class RPT_PANEL_BUILD {
    NOTHING,
    COLLECTOR,
    MOVED,
    WATTLIB,
    SEU,
    GLOBAL_SIGNALS,
    MEMORY_CONTENT,
    PRESERVED_ASSIGNMENTS,
    MESSAGES,
};

struct RPT_PANEL_ROW {
    RPT_COLLECTOR_PANEL_ENUM value;
    const char* name;  // null for none
    RPT_PANEL_FOLDER folder;
    RPT_PANEL_GATE gate;
    RPT_PANEL_BUILD build;
    // COLLECTOR: the collector method, with the success flag or without; null until it exists.
    RDB_OBJECT* (RPT_COLLECTOR::*collect)();
    RDB_OBJECT* (RPT_COLLECTOR::*collect_with_success)(bool);
    // MOVED: the name of the object taken from the results folder, and the debug line when it is not there.
    const char* const* moved_name;
    const char* missing_debug_line;
};

// The row of the panel; null for values without one (63 and those outside 0..71).
const RPT_PANEL_ROW* rpt_find_panel_row(RPT_COLLECTOR_PANEL_ENUM panel);
