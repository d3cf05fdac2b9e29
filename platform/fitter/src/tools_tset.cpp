/*
 * Reads the formal verification and simulation tool choices from a namespace's assignments once,
 * in the constructor, and then answers queries by category. A missing namespace, section or
 * assignment leaves the matching default in place.
 */
#include "tools_tset.h"

#include <strings.h>

#include "store_hdb.h"

namespace {

constexpr auto k_tool_section = static_cast<ACF_SECTION_TYPE_ENUM>(7);
constexpr auto k_formal_tool_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(1050);
constexpr auto k_simulation_tool_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(473);

int tool_of(const std::string& text) {
    // The position sets the result: "formality" matches index 1 whatever its case and gives 2,
    // while an unlisted name gives 0. Reordering the names changes the numbers.
    static const char* const names[] = {"Conformal", "Formality", "Custom"};
    for (int i = 0; i < 3; ++i)
        if (strcasecmp(text.c_str(), names[i]) == 0)
            return i + 1;
    return 0;
}

}  // namespace

TSET_UTIL::TSET_UTIL(const HDB_NAMESPACE* ns) {
    if (ns == nullptr)
        return;
    const HDB_SECTION* section = ns->find_section(k_tool_section, "");
    if (section == nullptr)
        return;
    if (const HDB_ASSIGNMENT* a = section->find_assignment(k_formal_tool_variable, ""))
        m_formal.tool_enum = tool_of(a->get_value_str());
    if (const HDB_ASSIGNMENT* a = section->find_assignment(k_simulation_tool_variable, "")) {
        const std::string& text = a->get_value_str();
        // Records only whether a tool is named: empty text or "<None>" in any case gives 0, other
        // text 1.
        m_simulation.tool_enum = !text.empty() && strcasecmp(text.c_str(), "<None>") != 0 ? 1 : 0;
    }
}

// Never returns null, as other categories get m_none; the pointer is valid only while this object
// lives.
const TSET_TOOL* TSET_UTIL::get_tool(int category) const {
    if (category == TSET_EDA_CATEGORY_FORMAL_VERIFICATION)
        return &m_formal;
    return category == TSET_EDA_CATEGORY_SIMULATION ? &m_simulation : &m_none;
}
