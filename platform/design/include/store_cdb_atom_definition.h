// Atom definitions: per atom type, the parameters an atom of that type carries.
//
// Stand-in model: the library knows the parameters of the transceiver atom types (receiver and
// transmitter PMA, ATX PLL, CDR PLL and the transceiver block of node type 183); a parameter has a
// name, a type (0 a bit vector written as binary digits, 1 an integer, 2 a string), its symbol in
// the "CGA_PARAM" namespace (the name) and a validity flag. Definitions can be replaced or added
// (tests); no definition for other types.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core_ksym.h"
#include "store_cdb_atom.h"

class CDB_ATOM_DEFINITION_PARAM {
  public:
    enum TYPE : int { BIT_VECTOR = 0, INTEGER = 1, STRING = 2 };
    CDB_ATOM_DEFINITION_PARAM(std::string name, TYPE type, bool valid = true);
    const std::string& get_name() const { return m_name; }
    TYPE get_type() const { return m_type; }
    CGA_PARAM_SCOPED_SYMBOL get_symbol() const { return m_symbol; }
    // Whether the parameter's value passes the definition's check.
    bool is_valid() const { return m_valid; }

  private:
    std::string m_name;
    TYPE m_type;
    CGA_PARAM_SCOPED_SYMBOL m_symbol;
    bool m_valid;
};

class CDB_ATOM_DEFINITION_PARAMS {
  public:
    using const_iterator = std::vector<CDB_ATOM_DEFINITION_PARAM>::const_iterator;
    explicit CDB_ATOM_DEFINITION_PARAMS(std::vector<CDB_ATOM_DEFINITION_PARAM> params)
        : m_params(std::move(params)) {}
    const_iterator begin() const { return m_params.begin(); }
    const_iterator end() const { return m_params.end(); }
    size_t size() const { return m_params.size(); }

  private:
    std::vector<CDB_ATOM_DEFINITION_PARAM> m_params;
};

class CDB_ATOM_DEFINITION {
  public:
    explicit CDB_ATOM_DEFINITION(std::unique_ptr<CDB_ATOM_DEFINITION_PARAMS> params)
        : m_params(std::move(params)) {}
    // Null for a definition without a parameter list.
    const CDB_ATOM_DEFINITION_PARAMS* get_param_definitions() const { return m_params.get(); }

  private:
    std::unique_ptr<CDB_ATOM_DEFINITION_PARAMS> m_params;
};

class CDB_ATOM_DEFINITIONS {
  public:
    static CDB_ATOM_DEFINITIONS* get_instance();
    // Null for a type without a definition.
    const CDB_ATOM_DEFINITION* get_definition(CDB_ATOM_TYPE type) const;
    // Tests: sets (a null definition removes) the type's definition; reset restores the library's own.
    void set_definition(CDB_ATOM_TYPE type, std::unique_ptr<CDB_ATOM_DEFINITION> definition);
    void reset();

  private:
    CDB_ATOM_DEFINITIONS();
    std::map<int, std::unique_ptr<CDB_ATOM_DEFINITION>> m_definitions;
};
