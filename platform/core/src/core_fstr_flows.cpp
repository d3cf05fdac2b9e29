/*
 * Finds a flow by its display name, ignoring case, by trying the enum values in order.
 */
#include "core_fstr.h"
#include "core_gen.h"

FSTR_FLOW_ENUM fstr_get_flow_enum_by_string(const std::string& text) {
    // A flow without a table row has an empty name, which empty text would otherwise match.
    if (text.empty())
        return FSTR_FLOW_INVALID;
    for (int f = FSTR_FLOW_INVALID + 1; f < FSTR_FLOW_MAX; ++f) {
        const auto flow = static_cast<FSTR_FLOW_ENUM>(f);
        if (gen_stricmp(fstr_get_app_name(flow), text.c_str()) == 0)
            return flow;
    }
    return FSTR_FLOW_INVALID;
}

bool fstr_exists_flow_enum_by_string(const std::string& text) {
    return fstr_get_flow_enum_by_string(text) != FSTR_FLOW_INVALID;
}
