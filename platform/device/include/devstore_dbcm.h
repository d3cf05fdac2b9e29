// Configuration-bit database: the configuration data of a chip, of its extension chips and of the
// device, kept with the flat block in the design database; the process-wide objects a loaded design
// works with (the current manager, the bundle, the power-down database).
//
// Stand-in model:
// - Each of the three models is an ordered table of setting name -> value text (the flat block's
//   configuration model is usually named "config") and, for a DBCM_MODEL, the parts of its
//   manager's chips; stored as one archive frame of the model's kind.
// - A DBCM_DB_MANAGER holds chips, one per part it was asked for, in creation order. A DBCM_MODEL
//   holds its manager (owned until someone destroys the manager). A model without one (read from
//   disk, or whose manager was destroyed) builds a new one with the chip parts it keeps on first
//   use. Destroying a manager hands its chip parts back to its model and stops it being current.
// - Managers made by get_or_create_instance ("asm") or create_instance (named) belong to the process
//   and live until it ends; a design's manager belongs to its "config" model. is_alive tells the
//   managers not yet destroyed, so that holders of a manager can test it before each use.
// - A chip's virtual sections and regions live with the chip in memory only; its copies of borrowed
//   bits and its manager's assembler-data loads are recorded. A model's settings "regions.0" and
//   "regions.1" give the region sets of kinds 0 and 1 of the first chip of the manager it builds: mask
//   names separated by blanks, a fresh region's followed by "*".
// - The bundle singleton owns the bundle it was given; the bundle borrows its chip, netlist and base
//   port-map database (whoever created them frees them).
// - A chip's implementation holds configuration-bit instances by name (symbols of their parameters,
//   such as "powerdown_mode") and blocks by name (attributes with a category and a bit width, and
//   child blocks); names are symbols of the namespace "DBCM" (dbcm_symbol). A chip a manager creates
//   starts with the blocks and instance parameters of its device's model file (unidev.h: "chip_blocks",
//   the instances' "parameters"), none without one; tests and generated devices add more. An instance
//   also has a type, child instances by name and its block's port list (devstore_ihc.h).
// - A chip a manager creates reads the configuration-bit data file beside its device's die file,
//   "<device data folder>/dbcm_<die>.json" (none: the device keeps the default tree and no intent
//   instances). It gives the device's tree (each node's parent comes before it; types from the
//   block-type table), its intent instances (name, type, place, valid attributes, flag), sectors and
//   ports, and the chip's configuration instances with their children and attribute symbols (each
//   child's parent comes before it). A file that is unreadable or inconsistent is refused as a whole.
// - Intents (the configuration data a block is made from): every configuration instance has one until
//   a test removes it. Role-only names chosen here: the intent's name text get_intent_name, its IHC
//   port list get_ihc_ports (the instance's port list), its attribute table get_attribute_table (each
//   entry the attribute and type symbols, custom?, direct?, and the path the dynamic flattener files
//   it under, "" for none) and its child table get_child_table (child instance symbols, in order); a
//   child symbol may name a linked instance elsewhere in the chip (link_child_instance), so that data
//   can lead back to an ancestor. Custom attributes are the instance's parameter symbols; direct ones
//   its bit vectors. An instance's "__" path is its name below its parents' (get_path_str ignores its
//   two flags).
// - The flattener files an intent's attributes in table order under their paths (path index in the
//   order paths first occur); a flat instance reads their values from the chip's instance of its name.
//   Standard settings are the symbols "auto", "on", "off", "true", "false", "none" and "default".
// - RPI: a location's table is a list of {key, bit} in the order added; the device's key of (location,
//   port-map name symbol) is location * 2^32 + the name symbol's id, and the full port text of a key
//   is that name. The device's location kind (get_location_kind) is 0 unless set; LOC_BCM_SETTING is 1.
// - The data file's "configurations" give top-level instances (made when "instances" lacks them) their
//   type, custom attribute values, intent (name, attribute table, child table), IHC port lists (inputs
//   class 1, outputs 2, bidirectional ports 3), direct attributes (bit texts, bit 0 last), location and
//   the RPI settings there (port-map name -> bit, in name order), which the chip a manager creates
//   takes over.
// - A chip's firmware-bit table is null until created: entries {hexadecimal text, pairs (UID symbol,
//   RTL path)} in the order added.
// - The power-down database of a device is the file "<device data folder>/<part name>.pdn"; the
//   catalogue ships none, so none is loaded unless a test puts one there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core_ksym.h"
#include "core_ktl.h"
#include "devstore_dev.h"
#include "devstore_ihc.h"
#include "store_kdb.h"

class CDB_ATOM_NETLIST;
class DBCM_MODEL;

// The namespace of configuration-bit names (dbcm_symbol interns in it).
struct BCM_NAMESPACE {
    static constexpr const char* s_name = "DBCM";
};
using BCM_SCOPED_SYMBOL = KSYM_SCOPED_SYMBOL<BCM_NAMESPACE>;
class U2B2_PORT_MAP_DB;

// A timing TLP value resolved by the device: the top-level instance and the offset within it.
struct DBCM_TLP_RECORD {
    std::string first;
    int second = 0;
};

// The configuration-bit tree of a device: node 0 is the root; each node has a type symbol, its own
// symbol, a path and ordered children. Stand-in: the root's children are one node per entry of the
// block-type table, typed by it, with the symbol and path "<type>_0".
class DBCM_TREE {
  public:
    using NODE = int;
    static constexpr NODE ROOT = 0;
    // The children of the node, in order; none for a node the tree does not have.
    std::vector<NODE> get_children(NODE node) const;
    KSYM get_type(NODE node) const;
    KSYM get_symbol(NODE node) const;
    std::string get_path(NODE node) const;
    // Adds a node under the parent; its index.
    NODE add_node(NODE parent, const std::string& type, const std::string& symbol, const std::string& path);
    void clear();
    // The number of nodes, the root included.
    size_t size() const { return m_nodes.size(); }

  private:
    struct ENTRY {
        KSYM type;
        KSYM symbol;
        std::string path;
        std::vector<NODE> children;
    };
    std::vector<ENTRY> m_nodes{ENTRY{}};
};

// An intent instance of the device: its name and type symbols, its place, the attributes valid on it
// and its flag (the device's second per-name query).
class DBCM_INTENT_INSTANCE {
  public:
    DBCM_INTENT_INSTANCE(KSYM name, KSYM type, int x, int y, int z, bool flagged)
        : m_name(name), m_type(type), m_x(x), m_y(y), m_z(z), m_flagged(flagged) {}
    KSYM get_name() const { return m_name; }
    KSYM get_type() const { return m_type; }
    int get_x() const { return m_x; }
    int get_y() const { return m_y; }
    int get_z() const { return m_z; }
    bool is_flagged() const { return m_flagged; }
    bool is_attribute_valid(KSYM attribute) const { return m_valid_attributes.count(attribute) != 0; }
    void add_valid_attribute(KSYM attribute) { m_valid_attributes.insert(attribute); }

  private:
    KSYM m_name;
    KSYM m_type;
    int m_x;
    int m_y;
    int m_z;
    bool m_flagged;
    std::set<KSYM> m_valid_attributes;
};

// The location of a named instance in four fields: its place and its tree node (-1 without one).
struct DBCM_INSTANCE_LOCATION {
    int x = 0;
    int y = 0;
    int z = 0;
    DBCM_TREE::NODE node = -1;
};

// A sector of the device: its type and name symbols and its instance symbols in order.
class DBCM_SECTOR {
  public:
    DBCM_SECTOR(KSYM type, KSYM name, std::vector<KSYM> instances)
        : m_type(type), m_name(name), m_instances(std::move(instances)) {}
    KSYM get_type() const { return m_type; }
    KSYM get_name() const { return m_name; }
    std::vector<KSYM>::const_iterator begin() const { return m_instances.begin(); }
    std::vector<KSYM>::const_iterator end() const { return m_instances.end(); }
    size_t size() const { return m_instances.size(); }

  private:
    KSYM m_type;
    KSYM m_name;
    std::vector<KSYM> m_instances;
};

// A port of an intent instance as the device numbers it; -1 is no port.
struct DBCM_PORT_HANDLE {
    int index = -1;
    bool is_valid() const { return index >= 0; }
    bool operator==(const DBCM_PORT_HANDLE&) const = default;
};

class DBCM_CHIP_IMPL;

// The device side of the configuration bits. Stand-in: a timing TLP value is "<instance>+<offset>"; a
// value without "+" (or with an offset that is no number) has offset 0.
class DBCM_DEVICE {
  public:
    DBCM_DEVICE() { set_block_types(dbcm_default_block_types()); }
    DBCM_TLP_RECORD lookup_timing_tlp(const std::string& value) const;

    // The block-type table: the names of the configurable block types, in table order. Every device
    // starts with the same table (dbcm_default_block_types); tests may replace it (the tree becomes
    // the default one of the new table).
    const std::vector<std::string>& get_block_types() const { return m_block_types; }
    void set_block_types(std::vector<std::string> names);
    const DBCM_TREE& get_tree() const { return m_tree; }
    // The tree to extend (tests and generated devices add nodes, such as the I/O tiles' chains).
    DBCM_TREE& edit_tree() { return m_tree; }

    // Reads a configuration-bit data file into the device and the chip's instances (impl may be null:
    // the instances are checked and dropped). False, nothing changed and the reason kept, for a file
    // that is unreadable, too large, nested too deep or inconsistent.
    bool read_data_file(const std::string& path, DBCM_CHIP_IMPL* impl);
    // Why the last data file was refused; "" after one was read.
    const std::string& get_data_error() const { return m_data_error; }
    // The data file of the part's device ("" for a part the catalogue does not have).
    static std::string data_file_path(DEV_PART_ENUM part);

    bool instance_exists(KSYM name) const { return m_intent_by_name.count(name) != 0; }
    bool instance_exists(int x, int y, int z) const { return get_intent_instance(x, y, z) != nullptr; }
    // The intent instance of the name, or at the place; null when there is none.
    const DBCM_INTENT_INSTANCE* get_intent_instance(KSYM name) const;
    const DBCM_INTENT_INSTANCE* get_intent_instance(int x, int y, int z) const;
    // The second per-name query: whether the named intent instance is flagged (false without one).
    bool is_flagged_instance(KSYM name) const;
    // The location of the named intent instance; false when there is none.
    bool get_instance_location(KSYM name, DBCM_INSTANCE_LOCATION* location) const;
    // Adds an intent instance (tests and generated devices); false, nothing added, for a name or place
    // the device already has. The tree node is -1 for none, else one the tree has.
    bool add_intent_instance(const std::string& name, const std::string& type, int x, int y, int z,
                             bool flagged = false, DBCM_TREE::NODE node = -1);
    // Adds a port of an intent instance; an invalid handle, nothing added, when the device has no
    // such instance or the instance has a port of the name.
    DBCM_PORT_HANDLE add_port(const std::string& instance, const std::string& port_name,
                              DBCM_TREE::NODE node = -1);

    size_t get_num_sectors() const { return m_sectors.size(); }
    // The sector of the index; null past the last.
    const DBCM_SECTOR* get_sector(size_t index) const {
        return index < m_sectors.size() ? &m_sectors[index] : nullptr;
    }
    // Adds a sector (tests and generated devices): its type, its name ("core_a_b", "HSSI_x0_x1[_z...]")
    // and its instance names in order.
    void add_sector(const std::string& type, const std::string& name,
                    const std::vector<std::string>& instances);
    // The sector instance of an intent instance: the first sector that lists the name; null when none does.
    const DBCM_SECTOR* get_sector_instance(KSYM instance) const;
    // An intent instance by id (its position in the order the device got them); -1 and null for none.
    int get_intent_instance_id(int x, int y, int z) const;
    const DBCM_INTENT_INSTANCE* get_intent_instance_of_id(int id) const {
        return id >= 0 && static_cast<size_t>(id) < m_intents.size() ? &m_intents[static_cast<size_t>(id)]
                                                                     : nullptr;
    }

    // The port of the intent instance by name; an invalid handle when there is none.
    DBCM_PORT_HANDLE find_port(KSYM instance, const std::string& port_name) const;
    // The port name ("" for an invalid handle), its tree index (-1) and its intent instance (null).
    std::string get_port_name(DBCM_PORT_HANDLE port) const;
    DBCM_TREE::NODE get_port_tree_index(DBCM_PORT_HANDLE port) const;
    KSYM get_port_instance(DBCM_PORT_HANDLE port) const;
    // The ports of the intent instance in handle order (none for an instance without ports).
    const std::vector<DBCM_PORT_HANDLE>& get_instance_ports(KSYM instance) const;

  private:
    struct PORT {
        KSYM instance;
        std::string name;
        DBCM_TREE::NODE node;
    };
    // Adds the port of the instance; false, nothing added, when the instance has a port of the name.
    bool append_port(KSYM instance, std::string name, DBCM_TREE::NODE node);
    friend struct DBCM_DATA_FILE_READER;
    std::vector<std::string> m_block_types;
    DBCM_TREE m_tree;
    // A place (x, y, z) packed into one key.
    struct PLACE_HASH {
        size_t operator()(const std::array<int, 3>& place) const {
            uint64_t hash = 0xcbf29ce484222325ull;
            for (const int value : place)
                hash = (hash ^ static_cast<uint32_t>(value)) * 0x100000001b3ull;
            return static_cast<size_t>(hash ^ (hash >> 29));
        }
    };
    std::vector<DBCM_INTENT_INSTANCE> m_intents;
    std::unordered_map<KSYM, size_t> m_intent_by_name;
    std::unordered_map<std::array<int, 3>, size_t, PLACE_HASH> m_intent_by_place;
    std::unordered_map<KSYM, DBCM_TREE::NODE> m_intent_nodes;
    std::vector<DBCM_SECTOR> m_sectors;
    // Instance name -> index of the first sector listing it, over the first m_sectors_indexed sectors.
    mutable std::unordered_map<KSYM, size_t> m_sector_by_instance;
    mutable size_t m_sectors_indexed = 0;
    std::vector<PORT> m_ports;
    std::map<std::pair<KSYM, std::string>, int> m_port_by_name;
    std::unordered_map<KSYM, std::vector<DBCM_PORT_HANDLE>> m_ports_by_instance;
    std::string m_data_error;

  public:
    static std::vector<std::string> dbcm_default_block_types();

    // RPI keys and the location kind.
    static constexpr int LOC_BCM_SETTING = 1;
    int get_location_kind() const { return m_location_kind; }
    void set_location_kind(int kind) { m_location_kind = kind; }
    // The key of the port-map name at the location; its full port text ("" for a key never made).
    uint64_t get_rpi_key(int location, KSYM port_map_name) const;
    std::string get_rpi_port_text(uint64_t key) const;

  private:
    int m_location_kind = 0;
    mutable std::unordered_map<uint64_t, std::string> m_rpi_port_texts;
};

// ---- the chip implementation: configuration-bit instances and blocks ----

// The symbol of a configuration-bit name (namespace "DBCM").
KSYM dbcm_symbol(std::string_view text);
// The symbol of a configuration-bit name that was interned; the null symbol for any other text.
KSYM dbcm_find_symbol(std::string_view text);

class DBCM_BLOCK;

class DBCM_ATTRIBUTE {
  public:
    // Categories are bits, so that one iteration can take several.
    enum CATEGORY : unsigned { CAT_NORMAL = 1, CAT_LENT = 2, CAT_HIDDEN = 4 };

    DBCM_ATTRIBUTE(KSYM name, CATEGORY category, int bit_width)
        : m_name(name), m_category(category), m_bit_width(bit_width) {}
    KSYM get_name() const { return m_name; }
    CATEGORY get_category() const { return m_category; }
    int get_bit_width() const { return m_bit_width; }

    // The attributes of a block whose category is one of the given bits, in block order.
    class iterator {
      public:
        iterator(const DBCM_BLOCK& block, unsigned categories);
        bool is_valid() const;
        const DBCM_ATTRIBUTE& operator*() const;
        const DBCM_ATTRIBUTE* operator->() const { return &**this; }
        iterator& operator++();

      private:
        void settle();
        const DBCM_BLOCK* m_block;
        unsigned m_categories;
        size_t m_index = 0;
    };

  private:
    KSYM m_name;
    CATEGORY m_category;
    int m_bit_width;
};

class DBCM_BLOCK {
  public:
    explicit DBCM_BLOCK(KSYM name) : m_name(name) {}
    KSYM get_name() const { return m_name; }
    void add_attribute(const std::string& name, DBCM_ATTRIBUTE::CATEGORY category, int bit_width) {
        m_attributes.emplace_back(dbcm_symbol(name), category, bit_width);
    }
    const std::vector<DBCM_ATTRIBUTE>& attributes() const { return m_attributes; }
    DBCM_BLOCK* add_child(const std::string& name) {
        m_children.push_back(std::make_unique<DBCM_BLOCK>(dbcm_symbol(name)));
        return m_children.back().get();
    }
    const std::vector<std::unique_ptr<DBCM_BLOCK>>& get_children() const { return m_children; }

  private:
    KSYM m_name;
    std::vector<DBCM_ATTRIBUTE> m_attributes;
    std::vector<std::unique_ptr<DBCM_BLOCK>> m_children;
};

// The intent of a configuration instance (see the header's comment for the role-only names).
class DBCM_INTENT {
  public:
    struct ATTRIBUTE {
        KSYM attribute;
        KSYM type;
        bool custom = false;
        bool direct = false;
        std::string path;
    };
    const std::string& get_intent_name() const { return m_name; }
    void set_intent_name(const std::string& name) { m_name = name; }
    // The port list of the intent's instance; null for an intent of no instance.
    const IHC_BLOCK* get_ihc_ports() const { return m_ports; }
    const std::vector<ATTRIBUTE>& get_attribute_table() const { return m_attributes; }
    void add_attribute(const std::string& name, const std::string& type, bool custom, bool direct,
                       const std::string& path = "") {
        m_attributes.push_back({dbcm_symbol(name), dbcm_symbol(type), custom, direct, path});
    }
    const std::vector<KSYM>& get_child_table() const { return m_children; }
    void add_child(const std::string& name) { m_children.push_back(dbcm_symbol(name)); }

  private:
    friend class DBCM_INSTANCE;
    std::string m_name;
    std::vector<ATTRIBUTE> m_attributes;
    std::vector<KSYM> m_children;
    const IHC_BLOCK* m_ports = nullptr;
};

// A configuration instance: its attribute symbols by name (has_parameter tells whether one is valid),
// its type, its child instances by name and its block's port list.
class DBCM_INSTANCE {
  public:
    explicit DBCM_INSTANCE(KSYM name) : m_name(name) {}
    KSYM get_name() const { return m_name; }
    bool has_parameter(KSYM parameter) const { return m_parameters.count(parameter) != 0; }
    // The parameter's value; the null symbol when the instance has no such parameter.
    KSYM get_symbol(KSYM parameter) const {
        auto it = m_parameters.find(parameter);
        return it == m_parameters.end() ? KSYM() : it->second;
    }
    void set_symbol(KSYM parameter, KSYM value) { m_parameters[parameter] = value; }
    // Every parameter with its value, by parameter symbol.
    const std::map<KSYM, KSYM>& get_parameters() const { return m_parameters; }
    // The type symbol; the null symbol until set.
    KSYM get_type() const { return m_type; }
    void set_type(KSYM type) { m_type = type; }
    bool has_child_instance(KSYM name) const { return m_children.count(name) != 0; }
    // The child of the name; null when there is none.
    const DBCM_INSTANCE* get_child_instance(KSYM name) const {
        auto it = m_children.find(name);
        if (it == m_children.end())
            return find_linked_child(name);
        return it->second.get();
    }
    // The child of the name, made when there is none.
    DBCM_INSTANCE* add_child_instance(KSYM name) {
        std::unique_ptr<DBCM_INSTANCE>& child = m_children[name];
        if (child == nullptr)
            child = std::make_unique<DBCM_INSTANCE>(name);
        child->m_parent = this;
        return child.get();
    }
    const IHC_BLOCK& get_ihc_block() const { return m_ports; }
    IHC_BLOCK& get_ihc_block() { return m_ports; }

  private:
    KSYM m_name;
    KSYM m_type;
    std::map<KSYM, KSYM> m_parameters;
    std::map<KSYM, std::unique_ptr<DBCM_INSTANCE>> m_children;
    IHC_BLOCK m_ports;

  public:
    // The intent; null once removed.
    const DBCM_INTENT* get_intent() const {
        if (!m_has_intent)
            return nullptr;
        m_intent.m_ports = &m_ports;
        return &m_intent;
    }
    DBCM_INTENT* edit_intent() {
        m_has_intent = true;
        m_intent.m_ports = &m_ports;
        return &m_intent;
    }
    void remove_intent() { m_has_intent = false; }
    // The names from the top instance down to this one, joined by the separator.
    std::string get_path_str(const std::string& separator, bool, bool) const;
    bool custom_attr_exists_and_set(KSYM attribute) const { return !get_symbol(attribute).is_null(); }
    bool direct_attr_exists_and_set(KSYM attribute) const { return m_bitvecs.count(attribute) != 0; }
    // The direct attribute's bits; none for an attribute that is not set.
    const KTL_BOOL_VECTOR& get_bitvec(KSYM attribute) const;
    void set_bitvec(KSYM attribute, KTL_BOOL_VECTOR bits) { m_bitvecs[attribute] = std::move(bits); }
    const std::map<KSYM, KTL_BOOL_VECTOR>& get_bitvecs() const { return m_bitvecs; }
    // The location number that the chip's RPI tables are kept by.
    int get_location() const { return m_location; }
    void set_location(int location) { m_location = location; }
    // Makes the child symbol name the target instance (not owned), unless an own child has the name.
    void link_child_instance(KSYM name, const DBCM_INSTANCE* target) { m_child_links[name] = target; }

  private:
    const DBCM_INSTANCE* find_linked_child(KSYM name) const {
        auto it = m_child_links.find(name);
        return it == m_child_links.end() ? nullptr : it->second;
    }
    mutable DBCM_INTENT m_intent;
    bool m_has_intent = true;
    const DBCM_INSTANCE* m_parent = nullptr;
    std::map<KSYM, KTL_BOOL_VECTOR> m_bitvecs;
    int m_location = 0;
    std::map<KSYM, const DBCM_INSTANCE*> m_child_links;
};

// A configuration instance flattened for reading: its name, type and parameters as they were when it
// was made from the instance.
class DBCM_FLATTENED_INSTANCE {
  public:
    explicit DBCM_FLATTENED_INSTANCE(const DBCM_INSTANCE& instance)
        : m_name(instance.get_name()), m_type(instance.get_type()), m_parameters(instance.get_parameters()) {}
    KSYM get_name() const { return m_name; }
    KSYM get_type() const { return m_type; }
    const std::map<KSYM, KSYM>& get_parameters() const { return m_parameters; }

  private:
    KSYM m_name;
    KSYM m_type;
    std::map<KSYM, KSYM> m_parameters;

  public:
    // The intent and the direct attributes, as DBCM_CHIP::flatten copies them from the instance.
    void set_flattened_data(const DBCM_INTENT& intent, std::map<KSYM, KTL_BOOL_VECTOR> bitvecs) {
        m_intent = intent;
        m_bitvecs = std::move(bitvecs);
    }
    const DBCM_INTENT* get_intent() const { return &m_intent; }
    bool custom_attr_exists_and_set(KSYM attribute) const { return !get_symbol(attribute).is_null(); }
    KSYM get_symbol(KSYM attribute) const {
        auto it = m_parameters.find(attribute);
        return it == m_parameters.end() ? KSYM() : it->second;
    }
    bool direct_attr_exists_and_set(KSYM attribute) const { return m_bitvecs.count(attribute) != 0; }
    const KTL_BOOL_VECTOR& get_bitvec(KSYM attribute) const;

  private:
    DBCM_INTENT m_intent;
    std::map<KSYM, KTL_BOOL_VECTOR> m_bitvecs;
};

class DBCM_CHIP;

// An intent flattened by DBCM_FLATTENER: its type and its attributes with their paths.
class DBCM_FLAT_INTENT {
  public:
    const std::string& get_type() const { return m_type; }
    int get_nattributes() const { return static_cast<int>(m_attributes.size()); }
    // -1 and "" for an index out of range.
    int get_path_index_for_attribute(int index) const;
    std::string get_path_name(int path_index) const;
    std::string get_attribute_name(int index) const;
    // 0 custom, 1 direct, -1 for an index out of range.
    int get_attribute_type(int index) const;
    KSYM get_attribute_symbol(int index) const;

  private:
    friend class DBCM_FLATTENER;
    struct ATTRIBUTE {
        KSYM name;
        int type;
        int path_index;
    };
    std::string m_type;
    std::vector<ATTRIBUTE> m_attributes;
    std::vector<std::string> m_paths;
};

class DBCM_FLATTENER {
  public:
    enum MODE_ENUM : int { MODE_STATIC = 0, MODE_DYNAMIC = 1 };
    explicit DBCM_FLATTENER(MODE_ENUM mode) : m_mode(mode) {}
    MODE_ENUM get_mode() const { return m_mode; }
    // The intent's attributes (custom ones as type 0, direct ones as 1); its type is the intent's name.
    DBCM_FLAT_INTENT flatten(const DBCM_INTENT& intent) const;
    // Recorded: the number of flattenings made.
    int get_flatten_count() const { return m_flatten_count; }

  private:
    MODE_ENUM m_mode;
    mutable int m_flatten_count = 0;
};

// A flat intent bound to the chip's instance of the name, which gives the attributes' values.
class DBCM_FLAT_INSTANCE {
  public:
    DBCM_FLAT_INSTANCE(const DBCM_FLAT_INTENT& intent, const DBCM_CHIP* chip, KSYM name)
        : m_intent(&intent), m_chip(chip), m_name(name) {}
    const DBCM_FLAT_INTENT& get_intent() const { return *m_intent; }
    KSYM get_name() const { return m_name; }
    // Whether the instance sets the attribute of the index.
    bool is_attribute_defined(int index) const;
    KSYM get_custom_attribute_value(int index) const;
    KTL_BOOL_VECTOR get_direct_attribute_value(int index) const;
    // The chip's instance of the name; null when there is none.
    const DBCM_INSTANCE* get_instance() const;

  private:
    const DBCM_FLAT_INTENT* m_intent;
    const DBCM_CHIP* m_chip;
    KSYM m_name;
};

namespace DBCM {
bool is_standard_setting(KSYM value);
}

// The RPI settings of one location: {key, bit} entries in the order added.
class DBCM_RPI {
  public:
    using ENTRY = std::pair<uint64_t, bool>;
    std::vector<ENTRY>::const_iterator rpi_begin() const { return m_entries.begin(); }
    std::vector<ENTRY>::const_iterator rpi_end() const { return m_entries.end(); }
    bool has_rpi_setting(uint64_t key) const;
    // False for a key without setting.
    bool get_rpi_bit(uint64_t key) const;
    void add_setting(uint64_t key, bool bit) { m_entries.emplace_back(key, bit); }

  private:
    std::vector<ENTRY> m_entries;
};

// Firmware bits of a chip: entries of a hexadecimal text and pairs (block UID symbol, RTL path).
class DBCM_FW_BITS_TABLE {
  public:
    struct ENTRY {
        std::string hex;
        std::vector<std::pair<KSYM, std::string>> pairs;
    };
    const std::vector<ENTRY>& get_entries() const { return m_entries; }
    void add_entry(ENTRY entry) { m_entries.push_back(std::move(entry)); }

  private:
    std::vector<ENTRY> m_entries;
};

class DBCM_CHIP_IMPL {
  public:
    bool has_instance(KSYM name) const { return m_instances.count(name) != 0; }
    // The instance of the name; null when there is none.
    const DBCM_INSTANCE* get_instance(KSYM name) const;
    DBCM_INSTANCE* add_instance(const std::string& name);
    bool has_block(KSYM name) const { return m_blocks.count(name) != 0; }
    // The block of the name; null when there is none.
    const DBCM_BLOCK* get_block(KSYM name) const;
    DBCM_BLOCK* add_block(const std::string& name);

  private:
    std::unordered_map<KSYM, std::unique_ptr<DBCM_INSTANCE>> m_instances;
    std::map<KSYM, std::unique_ptr<DBCM_BLOCK>> m_blocks;

  public:
    // An RPI setting of the data file, kept until the chip takes it over: its location, the port-map
    // name its key is made of, and its bit.
    struct RPI_SETTING {
        int location;
        std::string port;
        bool bit;
    };
    void add_data_rpi_setting(RPI_SETTING setting) { m_data_rpi.push_back(std::move(setting)); }
    // The settings added, in order; none are kept.
    std::vector<RPI_SETTING> take_data_rpi_settings() { return std::exchange(m_data_rpi, {}); }

  private:
    std::vector<RPI_SETTING> m_data_rpi;
};

// One virtual section of a chip: its name, two integers, its bytes and a flag.
struct DBCM_VSECTION {
    std::string name;
    int first = 0;
    int second = 0;
    std::string bytes;
    bool flag = false;
};

// A chip's store of virtual sections, in the order added; a name may be added again, and a load takes
// the last one of the name.
class DBCM_VSECTIONS {
  public:
    void add(const std::string& name, int first, int second, std::string bytes, bool flag);
    const std::vector<DBCM_VSECTION>& list() const { return m_sections; }
    // The section of the name added last; null when there is none.
    const DBCM_VSECTION* find_last(const std::string& name) const;

  private:
    std::vector<DBCM_VSECTION> m_sections;
};

// The region set of one kind of a chip (0 partial reconfiguration, 1 error detection): per region its
// mask name ("x.y.<block>") and whether it needs no base-revision files.
class DBCM_REGIONS {
  public:
    void add_region(const std::string& mask_name, bool fresh) { m_regions.push_back({mask_name, fresh}); }
    int get_region_count() const { return static_cast<int>(m_regions.size()); }
    // "" and false for an index out of range.
    std::string get_mask_name(int index) const;
    bool is_region_fresh(int index) const;

  private:
    std::vector<std::pair<std::string, bool>> m_regions;
};

// The configuration bits of one chip of a part, with its device and its virtual sections. The sections
// live with the chip in memory only.
class DBCM_CHIP {
  public:
    explicit DBCM_CHIP(DEV_PART_ENUM part) : m_part(part) {}
    DEV_PART_ENUM get_part_enum() const { return m_part; }
    DBCM_DEVICE* get_device() { return &m_device; }
    const DBCM_DEVICE* get_device() const { return &m_device; }

    // The virtual-section store; null until created.
    DBCM_VSECTIONS* get_vsections() { return m_vsections.get(); }
    const DBCM_VSECTIONS* get_vsections() const { return m_vsections.get(); }
    // Creates the store (the existing one when there is one).
    DBCM_VSECTIONS* create_vsections();

    // The region set of the kind (0 or 1); null when the chip has none.
    const DBCM_REGIONS* get_regions(int kind) const;
    DBCM_REGIONS* create_regions(int kind);

    DBCM_CHIP_IMPL* get_impl() { return &m_impl; }
    const DBCM_CHIP_IMPL* get_impl() const { return &m_impl; }
    // The configuration-bit instance of the name, or of the tree node's symbol; null when there is none.
    const DBCM_INSTANCE* get_instance(KSYM name) const { return m_impl.get_instance(name); }
    const DBCM_INSTANCE* get_instance(DBCM_TREE::NODE node) const {
        return m_impl.get_instance(m_device.get_tree().get_symbol(node));
    }

    // Recorded: the thread count of every call, in order.
    void copy_borrowed_bits_to_lent_bits(int threads) { m_borrowed_bit_copies.push_back(threads); }
    const std::vector<int>& get_borrowed_bit_copies() const { return m_borrowed_bit_copies; }

    // The RPI settings of the location (none when it has no table).
    const DBCM_RPI& get_rpi(int location) const;
    DBCM_RPI& edit_rpi(int location) { return m_rpi[location]; }
    // Adds the RPI settings the data file gave the implementation to the tables of their locations.
    void take_data_rpi_settings();
    // A new flattened copy of the instance (owned by the caller).
    DBCM_FLATTENED_INSTANCE* flatten(const DBCM_INSTANCE& instance) const;
    // The firmware-bit table; null when the chip has none.
    const DBCM_FW_BITS_TABLE* get_fw_bits_table() const { return m_fw_bits.get(); }
    DBCM_FW_BITS_TABLE* create_fw_bits_table() {
        if (m_fw_bits == nullptr)
            m_fw_bits = std::make_unique<DBCM_FW_BITS_TABLE>();
        return m_fw_bits.get();
    }

  private:
    std::unordered_map<int, DBCM_RPI> m_rpi;
    std::unique_ptr<DBCM_FW_BITS_TABLE> m_fw_bits;
    DEV_PART_ENUM m_part;
    DBCM_DEVICE m_device;
    DBCM_CHIP_IMPL m_impl;
    std::unique_ptr<DBCM_VSECTIONS> m_vsections;
    std::map<int, DBCM_REGIONS> m_regions;
    std::vector<int> m_borrowed_bit_copies;
};

class DBCM_DB_MANAGER {
  public:
    explicit DBCM_DB_MANAGER(std::string name);
    ~DBCM_DB_MANAGER();
    DBCM_DB_MANAGER(const DBCM_DB_MANAGER&) = delete;
    DBCM_DB_MANAGER& operator=(const DBCM_DB_MANAGER&) = delete;

    const std::string& get_name() const { return m_name; }
    // A new chip of the part; null for a part the catalogue does not have.
    DBCM_CHIP* create_chip(DEV_PART_ENUM part);
    // The chip at the index in creation order; null past the last.
    DBCM_CHIP* get_chip(size_t index) const;
    size_t get_num_chips() const { return m_chips.size(); }
    // The first chip of the part, else a new one (null for a part the catalogue does not have).
    DBCM_CHIP* read_or_create_chip(DEV_PART_ENUM part);
    // Loads the assembler data of the manager's chip. Recorded: the number of calls.
    void load_asm_data() { ++m_asm_data_loads; }
    int get_asm_data_loads() const { return m_asm_data_loads; }

    // The current manager of the process, or null.
    static DBCM_DB_MANAGER* get_instance();
    // Makes the manager (null: none) current; the previous one is not freed.
    static void set_instance_for_khd(DBCM_DB_MANAGER* manager);
    // The current manager; without one, a process-owned manager "asm" becomes current, with one chip of
    // the current device's part (none without a current device). Null only when it cannot be made.
    static DBCM_DB_MANAGER* get_or_create_instance();
    // A new manager of the name, owned by the process like "asm" and made current (one made before
    // under the same name stays alive, no longer current).
    static DBCM_DB_MANAGER* create_instance(const std::string& name);
    // Whether the manager exists (made and not yet destroyed).
    static bool is_alive(const DBCM_DB_MANAGER* manager);
    // Whether a DBCM_MODEL holds the manager (a design's manager).
    bool is_held_by_model() const { return m_model != nullptr; }
    // Test seam: while set, get_or_create_instance answers null (manager) or read_or_create_chip does
    // (chip), as when the manager or the chip cannot be made.
    static void refuse_for_test(bool manager, bool chip);

  private:
    friend class DBCM_MODEL;
    std::string m_name;
    std::vector<std::unique_ptr<DBCM_CHIP>> m_chips;
    DBCM_MODEL* m_model = nullptr;  // the model holding this manager
    int m_asm_data_loads = 0;
};

class DBCM_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "dbcm"
    explicit DBCM_MODEL(const KDB_PATH& path, const std::string& type = s_model_type_string)
        : KDB_MODEL(path, type) {}
    // A model over the manager, which it holds from now on.
    DBCM_MODEL(const KDB_PATH& path, DBCM_DB_MANAGER* manager);
    ~DBCM_MODEL() override;

    std::map<std::string, std::string>& get_settings() { return m_settings; }
    const std::map<std::string, std::string>& get_settings() const { return m_settings; }

    // The manager of the model: the one it holds, else a new one named after the library of the
    // model's path with the kept chip parts.
    DBCM_DB_MANAGER* get_manager();
    // Parts of the chips to build the manager with when it is first asked for (read from disk).
    void set_stored_chip_parts(std::vector<DEV_PART_ENUM> parts) { m_stored_parts = std::move(parts); }
    // The parts of the manager's chips, in order (the stored ones while no manager was built).
    std::vector<DEV_PART_ENUM> get_chip_parts() const;

  private:
    friend class DBCM_DB_MANAGER;
    std::map<std::string, std::string> m_settings;
    DBCM_DB_MANAGER* m_manager = nullptr;
    bool m_manager_built = false;  // m_manager is the model's manager (a given one may be null)
    std::vector<DEV_PART_ENUM> m_stored_parts;
};

// The process-wide configuration-bit data of the loaded design's chip.
class DBCM_BUNDLE {
  public:
    DBCM_BUNDLE(DBCM_CHIP* chip, CDB_ATOM_NETLIST* netlist, U2B2_PORT_MAP_DB* port_map_db)
        : m_chip(chip), m_netlist(netlist), m_port_map_db(port_map_db) {}

    DBCM_CHIP* get_chip() const { return m_chip; }
    void set_chip(DBCM_CHIP* chip) { m_chip = chip; }
    CDB_ATOM_NETLIST* get_atom_netlist() const { return m_netlist; }
    void set_atom_netlist(CDB_ATOM_NETLIST* netlist) { m_netlist = netlist; }
    U2B2_PORT_MAP_DB* get_base_port_map_db() const { return m_port_map_db; }
    void set_base_port_map_db(U2B2_PORT_MAP_DB* db) { m_port_map_db = db; }
    const DBCM_DEVICE* get_device() const { return &m_device; }

  private:
    DBCM_CHIP* m_chip;
    CDB_ATOM_NETLIST* m_netlist;
    U2B2_PORT_MAP_DB* m_port_map_db;
    DBCM_DEVICE m_device;
};

class DBCM_BUNDLE_SINGLETON {
  public:
    // The installed bundle, or null.
    static DBCM_BUNDLE* get_bundle();
    // Installs the bundle (taken over); one installed before is freed.
    static void create_instance(DBCM_BUNDLE* bundle);
    // Frees the installed bundle, if any.
    static void destroy_instance();
};

// The power-down data of a device.
class DBCM_POWERDOWN_DB {
  public:
    explicit DBCM_POWERDOWN_DB(std::string path) : m_path(std::move(path)) {}
    const std::string& get_path() const { return m_path; }

    // The file of the device's data; "" without a device.
    static std::string get_ddb_filepath_for_device(const DEV_DEVICE* device);
    // The data of the file (owned by the caller); null when there is no such file.
    static DBCM_POWERDOWN_DB* load_pdb(const std::string& path);
    // Keeps the data (taken over) as the process's power-down database; one kept before is freed.
    static void store_db_singleton(DBCM_POWERDOWN_DB* db);
    // The kept database, or null.
    static DBCM_POWERDOWN_DB* obtain();
    static void destroy_db_singleton();

  private:
    std::string m_path;
};

// The models of the three handlers differ only in their type.
class DBCM_CHIPX_MODEL : public DBCM_MODEL {
  public:
    static const std::string s_model_type_string;  // "dbcm_chipx"
    explicit DBCM_CHIPX_MODEL(const KDB_PATH& path) : DBCM_MODEL(path, s_model_type_string) {}
};

class DBCM_DEVICE_MODEL : public DBCM_MODEL {
  public:
    static const std::string s_model_type_string;  // "dbcm_device"
    explicit DBCM_DEVICE_MODEL(const KDB_PATH& path) : DBCM_MODEL(path, s_model_type_string) {}
};

// Reads and writes the DBCM models of one type.
class DBCM_MODEL_HANDLER_BASE : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override { return m_type; }
    std::string get_type_extension() const override { return m_extension; }
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;

  protected:
    DBCM_MODEL_HANDLER_BASE(std::string type, std::string extension)
        : m_type(std::move(type)), m_extension(std::move(extension)) {}

  private:
    std::string m_type;
    std::string m_extension;
};

class DBCM_MODEL_HANDLER : public DBCM_MODEL_HANDLER_BASE {
  public:
    DBCM_MODEL_HANDLER() : DBCM_MODEL_HANDLER_BASE(DBCM_MODEL::s_model_type_string, "dbcm") {}
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override { return new DBCM_MODEL(path); }
};

class DBCM_CHIPX_MODEL_HANDLER : public DBCM_MODEL_HANDLER_BASE {
  public:
    DBCM_CHIPX_MODEL_HANDLER() : DBCM_MODEL_HANDLER_BASE(DBCM_CHIPX_MODEL::s_model_type_string, "chipx") {}
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override { return new DBCM_CHIPX_MODEL(path); }
};

class DBCM_DEVICE_MODEL_HANDLER : public DBCM_MODEL_HANDLER_BASE {
  public:
    DBCM_DEVICE_MODEL_HANDLER()
        : DBCM_MODEL_HANDLER_BASE(DBCM_DEVICE_MODEL::s_model_type_string, "dbcmdev") {}
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override { return new DBCM_DEVICE_MODEL(path); }
};
