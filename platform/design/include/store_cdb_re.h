// Routing-element library: the routing of nets over the device routing graph (CDB_RE_ROUTING), the
// partition routing model (CDB_ROUTING_MODEL) and their model handler.
//
// Stand-in model:
// - A routing is a table of elements forming a forest: each net is a tree whose root is its driver.
//   Each element holds a 32-bit node word: negative and not -1 is a node of the device routing graph
//   whose identifier (GID) is the low 31 bits; 0 and up indexes the routing's port table, whose
//   entries name an atom term by (atom id, output or input, port type, literal); -1 is none.
//   Removed elements leave free slots that every walk skips (compress closes them).
// - A stitch links two halves of one route: a stitch element (node -1) is a leaf under the element
//   the route continues from and names the root of the other half, which names the stitch back.
//   The stitched walks (stitched_parent, stitched_first_child, stitched_next_sibling, subtree_range)
//   pass over stitch elements as if the halves were one tree; stitched roots are not nets of their own.
// - Port entries resolve to terms through the atom netlist attached to the routing (with traversal
//   1 the atoms of black-box child netlists count too).
// - extract_partition copies the trees that start or end at a term of the partition's own atoms
//   (leaving out routing-graph nodes of others), plus every routing-graph node whose word is in the
//   clock set or whose identifier is in own; merge_partition appends another routing's trees.
//   The element tables of large routings destroyed are kept (a few, up to a bound) and an extraction
//   that fits one builds in it (no fresh pages); a new one is sized in whole huge pages to fit again.
// - The routing model of a partition (type "routing", model name "routing") owns one routing, the
//   three routing-element networks (0 BLC, 1 CRF, 2 FCD, forests of GIDs), the HS/LP tile settings and
//   usage, preserved router slacks, power-supply voltages and dangling wires; it is written as one
//   compact binary file ("<model>.kre").
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core_kgl.h"
#include "devstore_dev.h"
#include "store_cdb_atom.h"
#include "store_kdb.h"

class U2B2_PORT_MAP_INTERFACE;

enum CDB_PWR_TILE_SETTING_ENUM : int32_t;  // store_cdb_mgr

using CDB_RE_NODE_WORD = int32_t;
constexpr CDB_RE_NODE_WORD CDB_RE_NO_NODE = -1;
inline bool cdb_re_is_gid_word(CDB_RE_NODE_WORD word) {
    return word < 0 && word != CDB_RE_NO_NODE;
}
inline bool cdb_re_is_port_word(CDB_RE_NODE_WORD word) {
    return word >= 0;
}
inline uint32_t cdb_re_gid_of(CDB_RE_NODE_WORD word) {
    return static_cast<uint32_t>(word) & 0x7fffffffu;
}
inline CDB_RE_NODE_WORD cdb_re_word_of_gid(uint32_t gid) {
    return static_cast<CDB_RE_NODE_WORD>(gid | 0x80000000u);
}

struct CDB_RE_PORT {
    CDB_ATOM_ID atom = CDB_ATOM_ILLEGAL_ID;
    bool output = false;
    int32_t port_type = 0;
    uint16_t literal = 0;
    bool operator==(const CDB_RE_PORT&) const = default;
};

struct CDB_RE_PORT_HASH {
    size_t operator()(const CDB_RE_PORT& p) const {
        return std::hash<uint64_t>()((static_cast<uint64_t>(p.atom) << 32) ^
                                     (static_cast<uint64_t>(static_cast<uint32_t>(p.port_type)) << 17) ^
                                     (static_cast<uint64_t>(p.literal) << 1) ^ (p.output ? 1u : 0u));
    }
};

struct CDB_RE_ELEMENT {
    CDB_RE_NODE_WORD node = CDB_RE_NO_NODE;
    int32_t parent = -1;
    int32_t first_child = -1;
    int32_t last_child = -1;
    int32_t next_sibling = -1;
    int32_t prev_sibling = -1;
    int32_t stitch = -1;  // stitch element: the other half's root; stitched root: its stitch element
    bool in_use = false;
};

// A node of the stitched network: a GID for routing elements (kind -1), an atom id for atom ports
// (kind: the port type, input types below the output ones).
struct CDB_RE_STITCHED_NETWORK_NODE {
    int value = -1;
    int kind = -1;
    bool operator==(const CDB_RE_STITCHED_NETWORK_NODE&) const = default;
    bool operator<(const CDB_RE_STITCHED_NETWORK_NODE& o) const {
        return value != o.value ? value < o.value : kind < o.kind;
    }
};

class CDB_RE_ROUTING {
  public:
    CDB_RE_ROUTING() = default;
    CDB_RE_ROUTING(const CDB_RE_ROUTING&) = default;
    CDB_RE_ROUTING& operator=(const CDB_RE_ROUTING&) = default;
    // A large element table is kept for the next extraction (see extract_partition).
    ~CDB_RE_ROUTING();

    // Building.
    int add_root(CDB_RE_NODE_WORD node);
    int add_child(int parent, CDB_RE_NODE_WORD node);
    // A stitch element under parent continuing in root (a root not yet stitched).
    int add_stitch(int parent, int root);
    // The word of a port entry for the term (an existing entry is reused).
    CDB_RE_NODE_WORD port_word(const CDB_RE_PORT& port);
    CDB_RE_NODE_WORD port_word(const CDB_ATOM_OTERM& term);
    CDB_RE_NODE_WORD port_word(const CDB_ATOM_ITERM& term);
    // Removes the element with its subtree (not across stitches).
    void remove(int element);
    void clear();
    // Closes the free slots; index_map (when given) receives old index -> new index (-1 for free).
    void compress(std::vector<int>* index_map = nullptr);

    // The table.
    size_t size() const { return m_elements.size(); }
    size_t num_used() const { return m_used; }
    bool empty() const { return m_used == 0; }
    int first_root() const { return m_first_root; }
    bool is_used(int e) const {
        return e >= 0 && static_cast<size_t>(e) < m_elements.size() && m_elements[e].in_use;
    }
    const CDB_RE_ELEMENT& element(int e) const { return m_elements[e]; }
    CDB_RE_NODE_WORD node(int e) const { return m_elements[e].node; }
    bool is_stitch(int e) const { return m_elements[e].stitch >= 0 && m_elements[e].parent >= 0; }
    bool is_stitched_root(int e) const { return m_elements[e].stitch >= 0 && m_elements[e].parent < 0; }
    // Elements in use, in table order (with_gid: only those holding a routing-graph node).
    std::vector<int> elements(bool with_gid = false) const;
    const std::vector<CDB_RE_PORT>& ports() const { return m_ports; }

    // Stitched walks.
    int stitched_parent(int e) const;
    int stitched_first_child(int e) const;
    int stitched_next_sibling(int e) const;
    // e and every element below it, depth first across stitches (stitch elements left out).
    std::vector<int> subtree_range(int e) const;
    // The roots of nets (stitched roots left out).
    std::vector<int> net_roots() const;

    // Terms.
    void attach_atom_netlist(const CDB_ATOM_NETLIST* netlist, CDB_TRAVERSE traversal);
    const CDB_ATOM_NETLIST* get_atom_netlist() const { return m_netlist; }
    CDB_ATOM_OTERM* port_oterm(int port) const;
    CDB_ATOM_ITERM* port_iterm(int port) const;
    // The root element that starts at the term; -1 when none.
    int find_element_for_oterm(const CDB_ATOM_OTERM* term) const;
    // The elements that end at the term, in table order.
    std::vector<int> find_elements_for_iterm(const CDB_ATOM_ITERM* term) const;
    // Rewrites the atom ids of the port table (ids the mapping does not know stay).
    void remap_atom_ids(const std::function<bool(CDB_ATOM_ID old_id, CDB_ATOM_ID& new_id)>& mapping);

    // Appends the nets of part; translate maps every routing-graph node identifier copied. False when
    // a port of part names an atom the attached netlist does not have (nothing is appended then).
    bool merge_partition(const CDB_RE_ROUTING& part, const std::function<uint32_t(uint32_t)>& translate);
    // Runs f(0) ... f(count - 1), possibly side by side, and returns once all have run.
    using FOR_EACH = std::function<void(size_t count, const std::function<void(size_t)>& f)>;
    // merge_partition for each part in order, with the same result; the parts' trees are copied side by
    // side through for_each (translate is then called from several threads). Stops at the first part
    // that merge_partition refuses (false).
    bool merge_partitions(const std::vector<const CDB_RE_ROUTING*>& parts,
                          const std::function<uint32_t(uint32_t)>& translate, const FOR_EACH& for_each);
    void extract_partition(const CDB_ATOM_NETLIST& netlist, CDB_RE_ROUTING& target,
                           const std::unordered_set<uint32_t>& clock_words,
                           const std::unordered_set<int>& others, const std::unordered_set<int>& own) const;

    // The nets as one forest of node words with stitches joined, roots and children in ascending order.
    KGL::FOREST<int, int> get_canonical_unified_network() const;
    // Builds the component network kept inside the routing: the routing-graph nodes of every net as a
    // forest of GIDs (ports and stitches passed over).
    void extract_component_networks();
    const KGL::FOREST<int, int>& get_component_network() const { return m_component; }

    // Text dump, one line per element in use (the flag adds the port table).
    void debug_dump(std::ostream& out, bool with_ports) const;

    // ---- node iteration: the elements in use in index order, free slots and stitch elements passed
    // over; a node's identifier is its word read as a signed 32-bit value (negative and not -1: a
    // routing-graph node).
    class NODE_ITER {
      public:
        NODE_ITER(const CDB_RE_ROUTING* routing, size_t index) : m_routing(routing), m_index(index) {
            skip();
        }
        int operator*() const { return static_cast<int>(m_index); }
        NODE_ITER& operator++() {
            ++m_index;
            skip();
            return *this;
        }
        bool operator==(const NODE_ITER& other) const { return m_index == other.m_index; }

      private:
        void skip() {
            const std::vector<CDB_RE_ELEMENT>& elements = m_routing->m_elements;
            while (m_index < elements.size() &&
                   (!elements[m_index].in_use ||
                    (elements[m_index].stitch >= 0 && elements[m_index].parent >= 0)))
                ++m_index;
        }
        const CDB_RE_ROUTING* m_routing;
        size_t m_index;
    };
    struct NODE_RANGE {
        NODE_ITER first, last;
        NODE_ITER begin() const { return first; }
        NODE_ITER end() const { return last; }
    };
    NODE_ITER begin_nodes() const { return NODE_ITER(this, 0); }
    NODE_ITER end_nodes() const { return NODE_ITER(this, m_elements.size()); }
    NODE_RANGE nodes() const { return {begin_nodes(), end_nodes()}; }
    int32_t get_node_id(int e) const { return m_elements[e].node; }

    // Same elements in use with the same links and words, same port table.
    bool operator==(const CDB_RE_ROUTING& other) const;

  private:
    friend struct CDB_RE_IO;
    int allocate(CDB_RE_NODE_WORD node);
    void link_last(int e, int parent);
    std::vector<int> children_of(int e) const;
    bool port_matches(int port, const CDB_ATOM_NODE* atom, bool output, int port_type, int literal) const;
    const CDB_ATOM_NODE* atom_of(CDB_ATOM_ID id) const;

    std::vector<CDB_RE_ELEMENT> m_elements;
    std::vector<int> m_free;
    int m_first_root = -1;
    int m_last_root = -1;
    size_t m_used = 0;
    std::vector<CDB_RE_PORT> m_ports;
    // Word of each port of m_ports[0, m_ports_indexed); appended ports are indexed on the next lookup,
    // ports changed in place drop the index.
    std::unordered_map<CDB_RE_PORT, CDB_RE_NODE_WORD, CDB_RE_PORT_HASH> m_port_index;
    size_t m_ports_indexed = 0;
    void drop_port_index() {
        m_port_index.clear();
        m_ports_indexed = 0;
    }
    const CDB_ATOM_NETLIST* m_netlist = nullptr;
    CDB_TRAVERSE m_traversal = CDB_TRAVERSE::LOCAL;
    KGL::FOREST<int, int> m_component;
};

// A preserved router slack: its routing-element key and the slack kept for it.
struct CDB_RE_PRESSLACK {
    uint32_t key = 0;
    int32_t slack = 0;
    int32_t required = 0;
    bool operator==(const CDB_RE_PRESSLACK&) const = default;
};

class CDB_RE_PRESSLACK_CONTAINER {
  public:
    void add(const CDB_RE_PRESSLACK& slack) { m_slacks.push_back(slack); }
    size_t size() const { return m_slacks.size(); }
    void clear() { m_slacks.clear(); }
    std::vector<CDB_RE_PRESSLACK>::const_iterator begin() const { return m_slacks.begin(); }
    std::vector<CDB_RE_PRESSLACK>::const_iterator end() const { return m_slacks.end(); }
    bool operator==(const CDB_RE_PRESSLACK_CONTAINER&) const = default;

  private:
    std::vector<CDB_RE_PRESSLACK> m_slacks;
};

class CDB_RE_PRESSLACK_UTIL {
  public:
    // Creates the file and writes the header line "preserved slacks <count>", then one line per slack
    // "<key> <slack> <required>" in the container's order; false when it cannot be written.
    static bool debug_dump(const std::string& file_name, const CDB_RE_PRESSLACK_CONTAINER& slacks);
};

// A power supply and its voltage in millivolts.
struct CDB_POWER_SUPPLY_VOLTAGE {
    int32_t supply = 0;
    int32_t millivolts = 0;
    bool operator==(const CDB_POWER_SUPPLY_VOLTAGE&) const = default;
};

// Routing-graph nodes (gids, bit 31 set) taken as global (clock) nodes by partial-reconfiguration
// queries.
class CDB_RE_GLOBAL_NODE_SET {
  public:
    // False when the gid was already in the set.
    bool insert(uint32_t gid) { return m_gids.insert(gid).second; }
    bool contains(uint32_t gid) const { return m_gids.count(gid) != 0; }
    size_t size() const { return m_gids.size(); }
    bool empty() const { return m_gids.empty(); }
    void clear() { m_gids.clear(); }

  private:
    std::unordered_set<uint32_t> m_gids;
};

// Partial-reconfiguration queries on routing-graph element types, from the device's routing category
// of each type (DEV_ELEMENT_DESC::get_category): every routing wire (block, inter-block or clock) is
// an inter-block element in the sense of these queries; clock wires are global nodes; a gid is an
// inter-block gid when its type is an inter-block wire and it is not a global node of the set. The
// vepi types are the vepi clock elements of every family: 266, 911, 3287 and 1929.
namespace CDB_RE_PR_NODE_QUERIES {
bool is_inter_block_element(DEV_ELEMENT_ENUM type);
bool get_is_node_global(const DEV_BASIC_INFO* basic_info, DEV_FAMILY_ENUM family, DEV_ELEMENT_ENUM type);
DEV_ELEMENT_CATEGORY_ENUM get_element_category(DEV_ELEMENT_ENUM type);
bool is_inter_block_gid(const DEV_BASIC_INFO* basic_info, const CDB_RE_GLOBAL_NODE_SET& global_nodes,
                        DEV_FAMILY_ENUM family, DEV_ELEMENT_ENUM type, uint32_t gid);
bool is_vepi_type(DEV_ELEMENT_ENUM type);
}  // namespace CDB_RE_PR_NODE_QUERIES

// Switches of the routing library.
class CDB_RE_ROUTING_INI {
  public:
    static bool use_cdb_re_routing();  // INI cdb_re_use_routing, default on
    static bool debug_mode();          // INI cdb_re_debug, default off
};

class CDB_ROUTING_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "routing"
    enum NETWORK_TYPES : int { BLC = 0, CRF = 1, FCD = 2, NUM_NETWORK_TYPES = 3 };
    using NETWORK = KGL::FOREST<int, int>;

    // Over an empty routing and no networks.
    explicit CDB_ROUTING_MODEL(const KDB_PATH& path);
    // Over the three networks given (taken; any may be null).
    CDB_ROUTING_MODEL(const KDB_PATH& path, std::unique_ptr<NETWORK> blc, std::unique_ptr<NETWORK> crf,
                      std::unique_ptr<NETWORK> fcd);
    ~CDB_ROUTING_MODEL() override;

    CDB_RE_ROUTING* get_routing() const { return m_routing.get(); }
    void set_routing(std::unique_ptr<CDB_RE_ROUTING> routing) { m_routing = std::move(routing); }
    const CDB_ATOM_NETLIST* get_atom_netlist() const { return m_netlist; }
    void set_atom_netlist(const CDB_ATOM_NETLIST* netlist) { m_netlist = netlist; }
    NETWORK* get_network(int type) const;
    void set_network(int type, std::unique_ptr<NETWORK> network);

    const std::vector<CDB_PWR_TILE_SETTING_ENUM>* get_tile_settings() const { return m_tile_settings.get(); }
    void set_tile_settings(std::unique_ptr<std::vector<CDB_PWR_TILE_SETTING_ENUM>> settings) {
        m_tile_settings = std::move(settings);
    }
    std::vector<CDB_PWR_TILE_SETTING_ENUM>* get_tile_settings() { return m_tile_settings.get(); }
    const std::vector<bool>* get_tile_usage() const { return m_tile_usage.get(); }
    std::vector<bool>* get_tile_usage() { return m_tile_usage.get(); }
    void set_tile_usage(std::unique_ptr<std::vector<bool>> usage) { m_tile_usage = std::move(usage); }
    CDB_RE_PRESSLACK_CONTAINER& get_preserved_slacks() { return m_slacks; }
    const CDB_RE_PRESSLACK_CONTAINER& get_preserved_slacks() const { return m_slacks; }
    const std::vector<CDB_POWER_SUPPLY_VOLTAGE>& get_power_supply_voltages() const { return m_voltages; }
    void set_power_supply_voltages(const std::vector<CDB_POWER_SUPPLY_VOLTAGE>& voltages) {
        m_voltages = voltages;
    }
    const std::vector<int>& get_dangling_wires() const { return m_dangling; }
    void set_dangling_wires(const std::vector<int>& wires) { m_dangling = wires; }

  private:
    friend struct CDB_RE_IO;
    std::unique_ptr<CDB_RE_ROUTING> m_routing;
    const CDB_ATOM_NETLIST* m_netlist = nullptr;
    std::array<std::unique_ptr<NETWORK>, NUM_NETWORK_TYPES> m_networks;
    std::unique_ptr<std::vector<CDB_PWR_TILE_SETTING_ENUM>> m_tile_settings;
    std::unique_ptr<std::vector<bool>> m_tile_usage;
    CDB_RE_PRESSLACK_CONTAINER m_slacks;
    std::vector<CDB_POWER_SUPPLY_VOLTAGE> m_voltages;
    std::vector<int> m_dangling;
};

class CDB_ROUTING_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};

constexpr unsigned CDB_ROUTING_MODEL_FORMAT_VERSION = 1;

// Network dumps: one line per node, "<index> <value> parent=<p>" in pre-order.
void cdb_re_dump_network(std::ostream& out, const KGL::FOREST<int, int>& network);
// The network stitched across partitions from the chip's networks (null entries are skipped): a copy
// of every network's trees, in order, with routing-element nodes (kind -1). Owned by the caller.
KGL::FOREST<int, CDB_RE_STITCHED_NETWORK_NODE>* cdb_re_create_stitched_network(
    const std::vector<const KGL::FOREST<int, int>*>& networks, const CDB_ATOM_NETLIST& netlist,
    U2B2_PORT_MAP_INTERFACE* port_maps);
// One line per node in pre-order, "<index> <value> <kind> parent=<p>", followed by the atom's path for
// an atom port of the netlist.
void cdb_re_dump_stitched_network(const KGL::FOREST<int, CDB_RE_STITCHED_NETWORK_NODE>& network,
                                  std::ostream& out, const CDB_ATOM_NETLIST& netlist);
