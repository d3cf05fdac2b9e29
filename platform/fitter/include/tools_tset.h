// EDA tool-settings library: the tool chosen for each EDA category of a settings namespace.
//
// Stand-in model: two categories are known, each named by an assignment of the namespace's
// tool-settings sub-section (section type 7, empty name). Formal verification (4): the
// EDA_FORMAL_VERIFICATION_TOOL assignment (variable 1050), "Conformal" 1, "Formality" 2, "Custom" 3
// (any case), anything else tool 0. Simulation (1): the EDA_SIMULATION_TOOL assignment (variable
// 473), any text but "" and "<None>" (any case) is tool 1. No such assignment is tool 0 (none).
#pragma once

class HDB_NAMESPACE;

enum TSET_EDA_CATEGORY : int { TSET_EDA_CATEGORY_SIMULATION = 1, TSET_EDA_CATEGORY_FORMAL_VERIFICATION = 4 };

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
    TSET_TOOL m_simulation;
    TSET_TOOL m_none;
};
