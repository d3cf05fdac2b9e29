// EDA tool-settings library: the tool chosen for each EDA category of a settings namespace.
//
// Stand-in model: only the formal-verification category (4) is known. Its tool is named by the
// EDA_FORMAL_VERIFICATION_TOOL assignment (variable 1050) of the namespace's tool-settings
// sub-section (section type 7, empty name): "Conformal" 1, "Formality" 2, "Custom" 3 (any case);
// anything else, or no such assignment, is tool 0 (none).
#pragma once

class HDB_NAMESPACE;

enum TSET_EDA_CATEGORY : int { TSET_EDA_CATEGORY_FORMAL_VERIFICATION = 4 };

struct TSET_TOOL {
    int tool_enum = 0;
};

class TSET_UTIL {
  public:
    explicit TSET_UTIL(const HDB_NAMESPACE* ns);
    // The tool of the category (tool 0 when none is chosen).
    const TSET_TOOL* get_tool(int category) const;

  private:
    TSET_TOOL m_formal;
    TSET_TOOL m_none;
};
