// A2C library: what each atom and atom port maps to in the device's configuration, kept for the
// atoms of a loaded design.
//
// Stand-in model:
// - The process holds at most one A2C_INTERFACE (created on demand by the partition reader, or by
//   create_instance; destroyed at unload).
// - An atom mapping is a list of symbols (KSYM) in insertion order, kept per atom and per atom port.
// - Port metadata is a set of text entries per atom port, keyed by a symbol (for example
//   KSYM::use(4, "WIRELUT_LOCATION")).
// - Atoms are keyed by id, ports by (id, direction, port type, literal index; a black box's port
//   index in place of the literal index, which all its terms share), so the data stays
//   with the atoms of a loaded netlist as long as their ids do not change.
// - a2c_read_ascii_for_partition reads the text form written for BAK-compatible partitions, one
//   record per line (fields separated by blanks; blank lines and lines starting with '#' are
//   skipped; the first other line must be "A2C 1"):
//     M  <atom id> <space> <symbol>                           mapping of the atom
//     MI <atom id> <port type> <literal> <space> <symbol>     mapping of an input port
//     MO <atom id> <port type> <literal> <space> <symbol>     mapping of an output port
//     PI <atom id> <port type> <literal> <space> <key> <text> metadata of an input port
//     PO <atom id> <port type> <literal> <space> <key> <text> metadata of an output port
//   <space> is a symbol namespace number; <text> is the rest of the line. Atom ids are the ids the
//   partition was stored with: they are translated through the atom-ID map (when it is not empty)
//   and must name an atom of the netlist (traversal LOCAL). A file that breaks these rules is not
//   read at all (false, nothing added).
// Not locked: filled while a partition is loaded, before the load's parallel tasks start.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core_ksym.h"
#include "core_ktl.h"

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class CDB_ATOM_NETLIST;

class A2C_METADATA {
  public:
    explicit A2C_METADATA(std::string text = {}) : m_text(std::move(text)) {}
    const std::string& get_text() const { return m_text; }

  private:
    std::string m_text;
};

class A2C_INTERFACE {
  public:
    // The process's interface, or null.
    static A2C_INTERFACE* get_instance();
    // The process's interface, created when there is none.
    static A2C_INTERFACE* create_instance();
    static void destroy_instance();

    // Whole-atom key: port type -1.
    struct PORT_KEY {
        uint32_t atom_id = 0;
        bool output = false;
        int port_type = -1;
        int literal = 0;
        friend bool operator<(const PORT_KEY& a, const PORT_KEY& b) {
            return std::tie(a.atom_id, a.output, a.port_type, a.literal) <
                   std::tie(b.atom_id, b.output, b.port_type, b.literal);
        }
    };
    static PORT_KEY key_of(const CDB_ATOM_NODE* atom);
    static PORT_KEY key_of(const CDB_ATOM_ITERM* term);
    static PORT_KEY key_of(const CDB_ATOM_OTERM* term);

    // The mapping's symbols in insertion order (empty when there is none).
    const std::vector<KSYM>& get_atom_mapping(const CDB_ATOM_NODE* atom) const;
    const std::vector<KSYM>& get_atom_mapping(const CDB_ATOM_ITERM* term) const;
    const std::vector<KSYM>& get_atom_mapping(const CDB_ATOM_OTERM* term) const;
    const std::vector<KSYM>& get_atom_mapping(const PORT_KEY& key) const;
    // Appends the symbol unless the mapping holds it already.
    void add_atom_mapping(const PORT_KEY& key, KSYM symbol);

    // The port's metadata under the key, or null.
    const A2C_METADATA* get_port_metadata(const CDB_ATOM_ITERM* term, KSYM key) const;
    const A2C_METADATA* get_port_metadata(const CDB_ATOM_OTERM* term, KSYM key) const;
    const A2C_METADATA* get_port_metadata(const PORT_KEY& port, KSYM key) const;
    // Sets (or replaces) the port's metadata under the key.
    void set_port_metadata(const PORT_KEY& port, KSYM key, const std::string& text);

    size_t num_mappings() const { return m_mappings.size(); }
    size_t num_metadata() const { return m_metadata.size(); }
    void clear();

  private:
    A2C_INTERFACE() = default;
    std::map<PORT_KEY, std::vector<KSYM>> m_mappings;
    std::map<std::pair<PORT_KEY, KSYM>, A2C_METADATA> m_metadata;
};

// Reads the text form (see above) into the process's interface (created when there is none) for the
// atoms of the netlist. False, with nothing added, when the stream is not open or the text is not
// well formed or names an atom that is not in the netlist.
bool a2c_read_ascii_for_partition(const CDB_ATOM_NETLIST& netlist, const KTL_HASH_LITE<int, int>& atom_id_map,
                                  KTL_ZIFSTREAM& stream);
