// fitreport's message strings by catalogue row: RPT_MSG_<NAME> is the text + "/" + message name.
#pragma once

#define RPT_MSG(sev, NAME, id, text)                                          \
    inline constexpr const char* RPT_MSG_##NAME = text "/" #sev "RPT_" #NAME; \
    inline constexpr unsigned RPT_MSG_ID_##NAME = id;
#include "rpt_msg.def"
#undef RPT_MSG
