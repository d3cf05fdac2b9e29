// Constraints library: the design's SDC-style constraints, held process-wide by the constraints
// manager while a design is loaded and stored with the flat block as a constraints database.
//
// Stand-in model:
// - A container (CDB_CONSTRAINTS_T) keeps constraints by id and the list of ids in the order they
//   were added. A constraint has a command symbol, an optional source file and line, value options
//   (option name -> optional value, ordered by name), target options (an ordered list of {name, set
//   of targets}) and serialised options (the same with serialised objects). The container also keeps
//   an index from each target to the (constraint id, target-option position) pairs that hold it.
// - Targets are pointers to netlist objects and clocks; a serialised object names a node by its
//   partition symbol and id (a terminal also by port index) and keeps a clock as its pointer.
// - Clocks are made by the manager, one per name, and live for the process.
// - The translation and regeneration passes take a visitor over the variant of the other side.
// - The archive of a constraints database keeps ids, commands, source files and lines, value options
//   and serialised options (partition symbols as their text in namespace "DESIGN", clocks by name);
//   target options are pointers and are not kept.
#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/variant.hpp>

#include "core_ksym.h"
#include "core_msg.h"
#include "store_pdb.h"

class CDB_SGATE_NODE;
class CDB_SGATE_ITERM;
class CDB_SGATE_OTERM;
class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

class CDB_CONSTRAINTS_CLK {
  public:
    explicit CDB_CONSTRAINTS_CLK(std::string name) : m_name(std::move(name)) {}
    const std::string& get_name() const { return m_name; }

  private:
    std::string m_name;
};

namespace CDB_CONSTRAINT_SOBJ {

struct NODE {
    KSYM_SCOPED_SYMBOL<DESIGN_NS> partition;
    uint32_t id = 0;
    friend auto operator<=>(const NODE&, const NODE&) = default;
    friend bool operator==(const NODE&, const NODE&) = default;
};
struct IPORT {
    KSYM_SCOPED_SYMBOL<DESIGN_NS> partition;
    uint32_t id = 0;
    uint32_t port = 0;
    friend auto operator<=>(const IPORT&, const IPORT&) = default;
    friend bool operator==(const IPORT&, const IPORT&) = default;
};
struct OPORT {
    KSYM_SCOPED_SYMBOL<DESIGN_NS> partition;
    uint32_t id = 0;
    uint32_t port = 0;
    friend auto operator<=>(const OPORT&, const OPORT&) = default;
    friend bool operator==(const OPORT&, const OPORT&) = default;
};

// "NODE(<partition> <id>)", "IPORT(<partition> <id> <port>)", "OPORT(...)".
std::ostream& operator<<(std::ostream& out, const NODE& node);
std::ostream& operator<<(std::ostream& out, const IPORT& iport);
std::ostream& operator<<(std::ostream& out, const OPORT& oport);

}  // namespace CDB_CONSTRAINT_SOBJ

// The clock's name.
std::ostream& operator<<(std::ostream& out, const CDB_CONSTRAINTS_CLK* clock);

using CDB_CONSTRAINT_TARGET =
    boost::variant<const CDB_SGATE_NODE*, const CDB_SGATE_ITERM*, const CDB_SGATE_OTERM*,
                   const CDB_ATOM_NODE*, const CDB_ATOM_ITERM*, const CDB_ATOM_OTERM*,
                   const CDB_CONSTRAINTS_CLK*>;
using CDB_CONSTRAINT_SERIALIZED = boost::variant<CDB_CONSTRAINT_SOBJ::NODE, CDB_CONSTRAINT_SOBJ::IPORT,
                                                 CDB_CONSTRAINT_SOBJ::OPORT, const CDB_CONSTRAINTS_CLK*>;
using CDB_CONSTRAINT_VALUE = boost::variant<std::string, int, float, bool>;

template <class TARGET, class COMMAND, class NAME, class VALUE, class FILE_NAME, class SOBJ>
class CDB_CONSTRAINTS_T {
  public:
    using TARGET_SET = std::set<TARGET>;
    using SOBJ_SET = std::set<SOBJ>;
    struct CONSTRAINT {
        int id = 0;
        COMMAND command;
        std::optional<FILE_NAME> source_file;
        std::optional<int> line;
        std::map<NAME, std::optional<VALUE>> value_options;
        std::vector<std::pair<NAME, TARGET_SET>> target_options;
        std::vector<std::pair<NAME, SOBJ_SET>> serialized_options;
        bool operator==(const CONSTRAINT&) const = default;
    };
    struct TARGET_HASH {
        size_t operator()(const TARGET& target) const {
            return boost::apply_visitor(
                [](const auto& value) { return std::hash<std::decay_t<decltype(value)>>()(value); }, target);
        }
    };
    using TARGET_INDEX = std::unordered_map<TARGET, std::vector<std::pair<int, size_t>>, TARGET_HASH>;

    // A new constraint with the next id (one more than the largest so far), at the end of the list.
    int add_constraint(COMMAND command, std::optional<FILE_NAME> source_file = std::nullopt,
                       std::optional<int> line = std::nullopt) {
        const int id = m_constraints.empty() ? 0 : m_constraints.rbegin()->first + 1;
        CONSTRAINT& c = m_constraints[id];
        c.id = id;
        c.command = command;
        c.source_file = std::move(source_file);
        c.line = line;
        m_ids.push_back(id);
        return id;
    }
    void add_value_option(int id, const NAME& name, std::optional<VALUE> value) {
        m_constraints.at(id).value_options[name] = std::move(value);
    }
    void add_target_option(int id, const NAME& name, TARGET_SET targets) {
        CONSTRAINT& c = m_constraints.at(id);
        for (const TARGET& target : targets)
            m_target_index[target].emplace_back(id, c.target_options.size());
        c.target_options.emplace_back(name, std::move(targets));
    }
    void add_serialized_option(int id, const NAME& name, SOBJ_SET objects) {
        m_constraints.at(id).serialized_options.emplace_back(name, std::move(objects));
    }

    const std::list<int>& get_ids() const { return m_ids; }
    const CONSTRAINT& get(int id) const { return m_constraints.at(id); }
    // Removes the constraint, its id and its entries of the target index.
    void remove_constraint(int id) {
        m_constraints.erase(id);
        m_ids.remove(id);
        for (auto itr = m_target_index.begin(); itr != m_target_index.end();) {
            std::erase_if(itr->second, [id](const auto& entry) { return entry.first == id; });
            itr = itr->second.empty() ? m_target_index.erase(itr) : std::next(itr);
        }
    }
    // Every serialised object replaced by fn(object), in place.
    template <class FN>
    void transform_serialized(FN fn) {
        for (auto& entry : m_constraints)
            for (auto& option : entry.second.serialized_options) {
                SOBJ_SET objects;
                for (const SOBJ& object : option.second)
                    objects.insert(fn(object));
                option.second = std::move(objects);
            }
    }
    const TARGET_INDEX& get_target_index() const { return m_target_index; }
    size_t size() const { return m_ids.size(); }
    bool empty() const { return m_ids.empty(); }
    void clear() {
        m_constraints.clear();
        m_ids.clear();
        m_target_index.clear();
    }
    bool operator==(const CDB_CONSTRAINTS_T& other) const {
        return m_ids == other.m_ids && m_constraints == other.m_constraints;
    }

    // Every target option gets a serialised twin (the old ones discarded) made by the visitor.
    template <class VISITOR>
    void translate_targets(const VISITOR& visitor) {
        for (auto& entry : m_constraints)
            entry.second.serialized_options.clear();
        for (int id : m_ids) {
            CONSTRAINT& c = m_constraints.at(id);
            if (!c.serialized_options.empty())
                MSG_INTERNAL_ERROR::report("Serialization data is not empty?", "KHD", __FILE__, __LINE__);
            c.serialized_options.reserve(c.target_options.size());
            for (const auto& [name, targets] : c.target_options) {
                SOBJ_SET& objects = c.serialized_options.emplace_back(name, SOBJ_SET()).second;
                for (const TARGET& target : targets)
                    objects.insert(boost::apply_visitor(visitor, target));
            }
        }
    }

    // Target options rebuilt from the serialised ones by the visitor, with the target index.
    template <class VISITOR>
    void regenerate_targets(const VISITOR& visitor) {
        size_t objects_count = 0;
        for (auto& entry : m_constraints) {
            entry.second.target_options.clear();
            for (const auto& option : entry.second.serialized_options)
                objects_count += option.second.size();
        }
        m_target_index.clear();
        m_target_index.reserve(objects_count);
        for (int id : m_ids) {
            CONSTRAINT& c = m_constraints.at(id);
            if (!c.target_options.empty())
                MSG_INTERNAL_ERROR::report("Target set is not empty?", "KHD", __FILE__, __LINE__);
            c.target_options.reserve(c.serialized_options.size());
            for (const auto& [name, objects] : c.serialized_options) {
                const size_t position = c.target_options.size();
                TARGET_SET& targets = c.target_options.emplace_back(name, TARGET_SET()).second;
                if (c.value_options.count(name) != 0)
                    MSG_INTERNAL_ERROR::report_varg("KHD", __FILE__, __LINE__,
                                                    "Key (%s) already exist in value options.",
                                                    name_text(name).c_str());
                for (const SOBJ& object : objects) {
                    const TARGET target = boost::apply_visitor(visitor, object);
                    targets.insert(target);
                    m_target_index[target].emplace_back(id, position);
                }
            }
        }
    }

  private:
    static std::string name_text(const NAME& name) { return std::string(name); }

    std::map<int, CONSTRAINT> m_constraints;
    std::list<int> m_ids;
    TARGET_INDEX m_target_index;
};

using CDB_CONSTRAINTS = CDB_CONSTRAINTS_T<CDB_CONSTRAINT_TARGET, KSYM, std::string, CDB_CONSTRAINT_VALUE,
                                          std::string, CDB_CONSTRAINT_SERIALIZED>;

// The stored form of a design's constraints.
class CDB_CONSTRAINTS_DB {
  public:
    CDB_CONSTRAINTS& get_constraints() { return m_constraints; }
    const CDB_CONSTRAINTS& get_constraints() const { return m_constraints; }
    void set_constraints(const CDB_CONSTRAINTS& constraints) { m_constraints = constraints; }

  private:
    CDB_CONSTRAINTS m_constraints;
};

class CDB_CONSTRAINTS_MGR {
  public:
    // The process-wide container of the loaded design's constraints.
    static CDB_CONSTRAINTS& get();
    // Name of the flat block's constraints model.
    static const std::string& get_model_name();
    // The process-wide clock of the name, made on first use.
    static const CDB_CONSTRAINTS_CLK* get_clock(const std::string& name);
    // The symbol of a command name (namespace "SDC_COMMAND").
    static KSYM command_symbol(const std::string& name);
};

template <>
struct PDB_SERIALIZER<CDB_CONSTRAINTS_DB> {
    static void write(PDB_SEGMENT& segment, const CDB_CONSTRAINTS_DB& db);
    static CDB_CONSTRAINTS_DB* read(PDB_SEGMENT& segment);
};
