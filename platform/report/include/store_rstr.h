// Report strings: user names of report panels.
#pragma once

extern const char* const RSTR_PANEL_USER_NAME_FLOW_OS_SUMMARY;  // "Flow OS Summary"
