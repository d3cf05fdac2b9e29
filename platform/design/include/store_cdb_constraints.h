// Constraints library: the design's SDC-style constraints, held process-wide by the constraints
// manager while a design is loaded and stored with the flat block as a constraints database.
//
// Stand-in model: a constraint is a command name with its options in order (option name, value
// text); a container is a list of constraints, compared by value. A constraints database owns one
// container and is archived as the base segment of an archive (PDB_SERIALIZER below). The manager's
// container is one process-wide object; its model name is "constraints".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "store_pdb.h"

struct CDB_CONSTRAINT {
    std::string command;
    std::vector<std::pair<std::string, std::string>> options;

    bool operator==(const CDB_CONSTRAINT& other) const {
        return command == other.command && options == other.options;
    }
};

class CDB_CONSTRAINTS_T {
  public:
    void add(CDB_CONSTRAINT constraint) { m_constraints.push_back(std::move(constraint)); }
    const std::vector<CDB_CONSTRAINT>& constraints() const { return m_constraints; }
    size_t size() const { return m_constraints.size(); }
    bool empty() const { return m_constraints.empty(); }
    void clear() { m_constraints.clear(); }
    bool operator==(const CDB_CONSTRAINTS_T& other) const { return m_constraints == other.m_constraints; }

  private:
    std::vector<CDB_CONSTRAINT> m_constraints;
};

// The stored form of a design's constraints.
class CDB_CONSTRAINTS_DB {
  public:
    CDB_CONSTRAINTS_T& get_constraints() { return m_constraints; }
    const CDB_CONSTRAINTS_T& get_constraints() const { return m_constraints; }
    void set_constraints(const CDB_CONSTRAINTS_T& constraints) { m_constraints = constraints; }

  private:
    CDB_CONSTRAINTS_T m_constraints;
};

class CDB_CONSTRAINTS_MGR {
  public:
    // The process-wide container of the loaded design's constraints.
    static CDB_CONSTRAINTS_T& get();
    // Name of the flat block's constraints model.
    static const std::string& get_model_name();
};

template <>
struct PDB_SERIALIZER<CDB_CONSTRAINTS_DB> {
    static void write(PDB_SEGMENT& segment, const CDB_CONSTRAINTS_DB& db);
    static CDB_CONSTRAINTS_DB* read(PDB_SEGMENT& segment);
};
