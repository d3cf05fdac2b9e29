/*
 * Defines one constant string, the panel name "Flow OS Summary".
 */
#include "store_rstr.h"

const char* const RSTR_PANEL_USER_NAME_FLOW_OS_SUMMARY = "Flow OS Summary";
