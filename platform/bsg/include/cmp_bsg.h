// The bitstream generator's netlist: nodes with typed ports, top-level pins, nets by name, property
// sets and recipes of operations.
//
// Stand-in model:
// - A netlist owns its nodes (creation order, looked up by name), its pins (in the order added, looked up
//   by their current name: renaming a pin it holds, by set_name or rename_pin, moves it in the index) and
//   its nets (by name, made by the first end point that connects to the name). Nodes and pins are
//   deleted in constant time on average; lookups by name take the first of the name in order. An end point is
//   on at most one net (a pin also on one bidirectional net); a net lists its end points in the order they
//   joined. A deleted end point leaves its nets; a deleted net leaves its end points unconnected.
// - A node finds its ports by name and bus indices (the first added of a repeated pair) in constant time
//   on average; a port it holds moves in that index when its name or indices change.
// - A port's connection type is 0 for a new port; the bridge sets the others.
// - A recipe is an ordered list of operations. Its text has one line per operation: the operation's
//   name, then the debug_str of each end point, the name of each node and the operation's text, each
//   after one blank. Recipes are kept, never applied.
// - A node keeps its parameters {name, value, type} in the order added, repeats included.
// - The report text of a node (report_str), one line each, ended by "\n":
//     "node <name> type <type>"
//     "  param <name> = <value>" (" (<type>)" appended when the type text is not empty), in order;
//     "  port <name>[i]... <direction> <connection> net <net name or ->" for each port in order, with
//       " {<property set text>}" appended when the port has properties;
//     "  properties <property set text>" when the node has properties.
//   Connection texts are the CONNECTION_TYPE names ("CONNECTED", "CONNECTED_INVERTED", "UNCONNECTED",
//   "VCC", "GND", "HI_Z", "UNKNOWN_X"); directions those of direction_to_str. A pin's report text is
//   "pin <name>[i]... <direction> net <net or -> bidir <net or ->" and, when it has properties,
//   "  properties <property set text>", each line ended by "\n".
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

class BSG_NETLIST;
class BSG_NODE;
class BSG_NET;
class BSG_PIN;
class BSG_PORT;

// Integer, text and integer-list values by key, each kind with keys of its own. Held as one short list
// (sets hold a few keys) whose key texts are kept once per process.
class BSG_PROPERTY_SET {
  public:
    bool has_int_key(std::string_view key) const { return find(INT, key) != nullptr; }
    bool has_string_key(std::string_view key) const { return find(STRING, key) != nullptr; }
    bool has_int_pin_key(std::string_view key) const { return find(INT_LIST, key) != nullptr; }
    // The value of the key; 0, "" or an empty list when the set has none.
    int get_int(std::string_view key) const;
    std::string get_string(std::string_view key) const;
    std::vector<int> get_int_pin(std::string_view key) const;
    void set_int(std::string_view key, int value) { value_of(INT, key) = value; }
    void set_string(std::string_view key, const std::string& value) { value_of(STRING, key) = value; }
    void set_int_pin(std::string_view key, const std::vector<int>& values) {
        value_of(INT_LIST, key) = values;
    }
    // Every value by key: "key=value" (lists "key=[a,b]") in key order, separated by "; ".
    std::string convert_to_string() const;

  private:
    enum KIND : size_t { INT, STRING, INT_LIST };  // the index of the value's alternative
    using VALUE = std::variant<int, std::string, std::vector<int>>;
    struct ENTRY {
        const std::string* key;
        VALUE value;
    };
    const VALUE* find(KIND kind, std::string_view key) const;
    // The key's value of the kind, added holding the kind's empty value when the set has none.
    VALUE& value_of(KIND kind, std::string_view key);
    std::vector<ENTRY> m_entries;  // in the order added
};

class BSG_END_POINT {
  public:
    enum DIRECTION : int { INPUT = 0, OUTPUT = 1, INOUT = 2 };
    // "input", "output", "inout"; str_to_direction gives INPUT for any other text.
    static std::string direction_to_str(DIRECTION direction);
    static DIRECTION str_to_direction(const std::string& text);

    virtual ~BSG_END_POINT();
    BSG_END_POINT(const BSG_END_POINT&) = delete;
    BSG_END_POINT& operator=(const BSG_END_POINT&) = delete;

    const std::string& get_name() const { return m_name; }
    // A pin of a netlist and a port of a node are found under the new name from then on.
    void set_name(const std::string& name);
    DIRECTION get_direction() const { return m_direction; }
    void set_direction(DIRECTION direction) { m_direction = direction; }
    const std::vector<int>& get_bus_indices() const { return m_bus_indices; }
    // The bus index at the position; -1 past the last.
    int get_bus_index(size_t position = 0) const;
    // A port of a node is found under its new indices from then on.
    void set_bus_index(const std::vector<int>& indices);
    BSG_PROPERTY_SET& get_properties() { return m_properties; }
    const BSG_PROPERTY_SET& get_properties() const { return m_properties; }

    BSG_NET* get_net() const { return m_net; }
    // Joins the net of the name (made when the netlist has none), leaving the one it was on.
    void connect_net(const std::string& net_name);
    void disconnect_net();

    virtual BSG_PIN* cast_to_pin() { return nullptr; }
    virtual BSG_PORT* cast_to_port() { return nullptr; }
    // "<node>:<name>[i]..." for a port, "<name>[i]..." for a pin.
    virtual std::string debug_str() const = 0;

  protected:
    BSG_END_POINT(BSG_NETLIST* netlist, std::string name, DIRECTION direction, std::vector<int> bus_indices);
    std::string indexed_name() const;
    // Runs the change of the name or indices with the end point out of its holder's index.
    template <class CHANGE>
    void rekey(CHANGE change);
    // Puts the end point on the net of the name through the slot (its net or its bidirectional net).
    void join_net(BSG_NET*& slot, const std::string& net_name);
    void leave_net(BSG_NET*& slot);
    BSG_NETLIST* m_netlist;

  private:
    friend class BSG_NET;
    friend class BSG_PIN;
    std::string m_name;
    DIRECTION m_direction;
    std::vector<int> m_bus_indices;
    BSG_PROPERTY_SET m_properties;
    BSG_NET* m_net = nullptr;
};

class BSG_PORT : public BSG_END_POINT {
  public:
    enum CONNECTION_TYPE : int {
        CONNECTED = 0,
        CONNECTED_INVERTED = 1,
        UNCONNECTED = 2,
        VCC = 3,
        GND = 4,
        HI_Z = 5,
        UNKNOWN_X = 6,
    };
    BSG_PORT(BSG_NODE* node, const std::string& name, DIRECTION direction,
             const std::vector<int>& bus_indices, CONNECTION_TYPE connection_type = CONNECTED);
    BSG_NODE* get_node() const { return m_node; }
    CONNECTION_TYPE get_connection_type() const { return m_connection_type; }
    void set_connection_type(CONNECTION_TYPE type) { m_connection_type = type; }
    BSG_PORT* cast_to_port() override { return this; }
    std::string debug_str() const override;
    static const char* connection_type_to_str(CONNECTION_TYPE type);

  private:
    friend class BSG_END_POINT;
    friend class BSG_NODE;
    friend class BSG_PORT_TABLE;
    BSG_NODE* m_node;
    CONNECTION_TYPE m_connection_type;
    BSG_NODE* m_holder = nullptr;  // the node whose port list holds the port
    uint32_t m_order = 0;          // the holder's count of ports added before it
};

// Entries by the hash of their key: open addressing with linear probing, at most half full. An entry type
// has a `hash` (its low bits pick the entry's home) and an `object` (null in a free entry); it may carry
// more of its key beside them. A removal moves later entries of its run back instead of leaving a mark.
template <class ENTRY>
class BSG_HASH_TABLE {
  public:
    using OBJECT = std::remove_pointer_t<decltype(ENTRY::object)>;
    void insert(const ENTRY& entry) {
        if (2 * (m_size + 1) > m_entries.size())
            grow();
        m_entries[free_at(entry.hash)] = entry;
        ++m_size;
    }
    void erase(size_t hash, const OBJECT* object) {
        const size_t at = position(hash, object);
        if (at == npos)
            return;
        // Each later entry of the run moves into the hole unless its home lies after the hole
        // (cyclically), so that every run stays unbroken.
        const size_t mask = m_entries.size() - 1;
        size_t hole = at;
        for (size_t next = (hole + 1) & mask; m_entries[next].object != nullptr; next = (next + 1) & mask) {
            const size_t home = m_entries[next].hash & mask;
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                m_entries[hole] = m_entries[next];
                hole = next;
            }
        }
        m_entries[hole] = ENTRY{};
        --m_size;
    }
    // The entry of the object takes the other object of the same hash in its place.
    void replace(size_t hash, const OBJECT* object, OBJECT* other) {
        if (const size_t at = position(hash, object); at != npos)
            m_entries[at].object = other;
    }
    // Calls visit with each entry of the hash, in probing order, until it returns true.
    template <class VISIT>
    void visit(size_t hash, VISIT visit) const {
        if (m_entries.empty())
            return;
        const size_t mask = m_entries.size() - 1;
        for (size_t at = hash & mask; m_entries[at].object != nullptr; at = (at + 1) & mask)
            if (m_entries[at].hash == static_cast<decltype(ENTRY::hash)>(hash) && visit(m_entries[at]))
                return;
    }
    size_t size() const { return m_size; }
    void clear() {
        m_entries.clear();
        m_size = 0;
    }

  private:
    static constexpr size_t npos = ~size_t(0);
    size_t position(size_t hash, const OBJECT* object) const {
        if (m_entries.empty())
            return npos;
        const size_t mask = m_entries.size() - 1;
        for (size_t at = hash & mask; m_entries[at].object != nullptr; at = (at + 1) & mask)
            if (m_entries[at].object == object)
                return at;
        return npos;
    }
    size_t free_at(size_t hash) const {
        const size_t mask = m_entries.size() - 1;
        size_t at = hash & mask;
        while (m_entries[at].object != nullptr)
            at = (at + 1) & mask;
        return at;
    }
    void grow() {
        std::vector<ENTRY> old = std::move(m_entries);
        m_entries.assign(old.empty() ? 8 : old.size() * 2, ENTRY{});
        for (const ENTRY& entry : old)
            if (entry.object != nullptr)
                m_entries[free_at(entry.hash)] = entry;
    }
    std::vector<ENTRY> m_entries;  // a power of two in size, or empty
    size_t m_size = 0;
};

// An object by the hash of its key, the key read from the object.
template <class T>
struct BSG_HASH_SLOT {
    size_t hash = 0;
    T* object = nullptr;
};
template <class T>
using BSG_HASH_SLOTS = BSG_HASH_TABLE<BSG_HASH_SLOT<T>>;

// A node's ports by name and bus indices. Each entry holds the port's key beside the port (its name as the
// process's one copy of that text, its number of indices and its first), so that a look-up reads a port
// only for a key of two indices or more. Ports of one key are told apart by the order they were added in.
class BSG_PORT_TABLE {
  public:
    void insert(BSG_PORT* port);
    void erase(const BSG_PORT* port);
    // The first port added of the name and indices; null when none.
    BSG_PORT* find(std::string_view name, const int* indices, size_t count) const;
    void clear() { m_entries.clear(); }

  private:
    struct ENTRY {
        uint32_t hash = 0;
        uint32_t order = 0;
        BSG_PORT* object = nullptr;
        const std::string* name = nullptr;
        int32_t first_index = 0;
        uint32_t count = 0;
    };
    static uint32_t key_hash(const std::string* name, const int* indices, size_t count);
    BSG_HASH_TABLE<ENTRY> m_entries;
};

class BSG_PIN : public BSG_END_POINT {
  public:
    BSG_PIN(BSG_NETLIST* netlist, const std::string& name, DIRECTION direction,
            const std::vector<int>& bus_indices);
    ~BSG_PIN() override;
    BSG_NET* get_bidir_net() const { return m_bidir_net; }
    void set_bidir_net(const std::string& net_name);
    void disconnect_bidir_net();
    bool has_rtl_names() const { return m_rtl_names; }
    void set_has_rtl_names(bool on) { m_rtl_names = on; }
    BSG_PIN* cast_to_pin() override { return this; }
    std::string debug_str() const override { return indexed_name(); }
    std::string report_str() const;

  private:
    friend class BSG_END_POINT;
    friend class BSG_NET;
    friend class BSG_NETLIST;
    BSG_NET* m_bidir_net = nullptr;
    bool m_rtl_names = false;
    BSG_NETLIST* m_holder = nullptr;  // the netlist whose pin list holds the pin
    uint64_t m_order = 0;             // its order number there
    // The holder's pins of the same name, a ring in order: the first is the one its index holds.
    BSG_PIN* m_same_name_prev = this;
    BSG_PIN* m_same_name_next = this;
};

class BSG_NET {
  public:
    explicit BSG_NET(std::string name) : m_name(std::move(name)) {}
    ~BSG_NET();
    BSG_NET(const BSG_NET&) = delete;
    BSG_NET& operator=(const BSG_NET&) = delete;
    const std::string& get_name() const { return m_name; }
    // The end points on the net (pins on it as their bidirectional net included), in joining order.
    const std::vector<BSG_END_POINT*>& get_end_points() const { return m_end_points; }
    // Moves every end point of the other net of the netlist to this one and deletes the other.
    void merge(BSG_NETLIST* netlist, const std::string& other_name);

  private:
    friend class BSG_END_POINT;
    friend class BSG_PIN;
    void remove(const BSG_END_POINT* end_point);
    std::string m_name;
    std::vector<BSG_END_POINT*> m_end_points;
};

// Objects owned in the order added; one is found and deleted in constant time on average. Deleted
// slots are dropped once they outnumber the live ones.
template <class T>
class BSG_OWNED_LIST {
  public:
    // Takes the object; its order number, which later ones exceed.
    uint64_t add(T* object) {
        const uint64_t order = m_next++;
        m_slots.push_back({order, std::unique_ptr<T>(object)});
        m_orders.emplace(object, order);
        return order;
    }
    // Takes the object out (the caller deletes it); null when the list does not hold it.
    std::unique_ptr<T> take(const T* object) {
        auto it = m_orders.find(object);
        if (it == m_orders.end())
            return nullptr;
        const uint64_t order = it->second;
        m_orders.erase(it);
        auto slot = std::lower_bound(m_slots.begin(), m_slots.end(), order,
                                     [](const SLOT& s, uint64_t o) { return s.order < o; });
        std::unique_ptr<T> taken = std::move(slot->object);
        if (++m_dropped > 16 && m_dropped > m_orders.size()) {
            std::erase_if(m_slots, [](const SLOT& s) { return s.object == nullptr; });
            m_dropped = 0;
        }
        return taken;
    }
    size_t size() const { return m_orders.size(); }
    // The objects in order.
    std::vector<T*> list() const {
        std::vector<T*> objects;
        objects.reserve(m_orders.size());
        for (const SLOT& slot : m_slots)
            if (slot.object != nullptr)
                objects.push_back(slot.object.get());
        return objects;
    }
    // Deletes every object, in order.
    void clear() {
        m_orders.clear();
        m_slots.clear();
        m_dropped = 0;
    }

  private:
    struct SLOT {
        uint64_t order;
        std::unique_ptr<T> object;
    };
    std::vector<SLOT> m_slots;  // ascending order numbers
    std::unordered_map<const T*, uint64_t> m_orders;
    uint64_t m_next = 0;
    size_t m_dropped = 0;
};

// Its name and port index open its first cache line: a look-up of a port by node name and port reads that
// line, the node index's entry and the port index's.
class alignas(64) BSG_NODE {
  public:
    BSG_NODE(BSG_NETLIST* netlist, std::string name) : m_name(std::move(name)), m_netlist(netlist) {}
    BSG_NODE(const BSG_NODE&) = delete;
    BSG_NODE& operator=(const BSG_NODE&) = delete;

    BSG_NETLIST* get_netlist() const { return m_netlist; }
    const std::string& get_name() const { return m_name; }
    const std::string& get_node_type() const { return m_type; }
    void set_node_type(const std::string& type) { m_type = type; }
    BSG_PROPERTY_SET& get_properties() { return m_properties; }
    const BSG_PROPERTY_SET& get_properties() const { return m_properties; }

    // Takes the port.
    void add_port(BSG_PORT* port);
    void delete_port(BSG_PORT* port);
    // The ports in the order added.
    std::vector<BSG_PORT*> get_ports() const;
    // The port of the name and bus indices (the first added of them), or null; every port of the name.
    BSG_PORT* lookup_port(std::string_view name, const std::vector<int>& bus_indices) const {
        return m_port_table.find(name, bus_indices.data(), bus_indices.size());
    }
    BSG_PORT* lookup_port(std::string_view name, std::initializer_list<int> bus_indices) const {
        return m_port_table.find(name, bus_indices.begin(), bus_indices.size());
    }
    std::vector<BSG_PORT*> lookup_ports(const std::string& name) const;
    // The first port whose text "name[i]..." is the text ("name" alone names bus index 0), or null.
    BSG_PORT* lookup_full_port_string(const std::string& text) const;
    // The ports on a net.
    int get_num_connected_ports() const;

    struct PARAM {
        std::string name;
        std::string value;
        std::string type;
    };
    void add_param(const std::string& name, const std::string& value, const std::string& type) {
        m_params.push_back({name, value, type});
    }
    const std::vector<PARAM>& get_params() const { return m_params; }
    std::string report_str() const;

  private:
    friend class BSG_END_POINT;
    std::string m_name;
    BSG_PORT_TABLE m_port_table;
    BSG_NETLIST* m_netlist;
    std::string m_type;
    BSG_PROPERTY_SET m_properties;
    std::vector<std::unique_ptr<BSG_PORT>> m_ports;
    uint32_t m_ports_added = 0;
    std::vector<PARAM> m_params;
};

// One recipe operation: its name (a text of static storage), end points, nodes and text.
class BSG_RECIPE_OPERATION {
  public:
    std::string_view get_name() const { return m_name; }
    const std::vector<const BSG_END_POINT*>& get_end_points() const { return m_end_points; }
    const std::vector<const BSG_NODE*>& get_nodes() const { return m_nodes; }
    const std::string& get_text() const { return m_text; }
    std::string to_string() const;

  protected:
    BSG_RECIPE_OPERATION(std::string_view name, std::vector<const BSG_END_POINT*> end_points,
                         std::vector<const BSG_NODE*> nodes = {}, std::string text = "")
        : m_name(name),
          m_end_points(std::move(end_points)),
          m_nodes(std::move(nodes)),
          m_text(std::move(text)) {}

  private:
    std::string_view m_name;
    std::vector<const BSG_END_POINT*> m_end_points;
    std::vector<const BSG_NODE*> m_nodes;
    std::string m_text;
};

// Atom-side port, block-side port.
struct BSG_SIMPLE_PORT_MAP_OP : BSG_RECIPE_OPERATION {
    BSG_SIMPLE_PORT_MAP_OP(const BSG_END_POINT* atom_port, const BSG_END_POINT* block_port)
        : BSG_RECIPE_OPERATION("BSG_SIMPLE_PORT_MAP_OP", {atom_port, block_port}) {}
};
// Atom-side port, block-side pin port.
struct BSG_PIN_PORT_MAP_OP : BSG_RECIPE_OPERATION {
    BSG_PIN_PORT_MAP_OP(const BSG_END_POINT* atom_port, const BSG_END_POINT* block_port)
        : BSG_RECIPE_OPERATION("BSG_PIN_PORT_MAP_OP", {atom_port, block_port}) {}
};
// Output terminal's port, one fan-out's port, block-side output port.
struct BSG_EDGE_PORT_MAP_OP : BSG_RECIPE_OPERATION {
    BSG_EDGE_PORT_MAP_OP(const BSG_END_POINT* output, const BSG_END_POINT* fanout,
                         const BSG_END_POINT* block_port)
        : BSG_RECIPE_OPERATION("BSG_EDGE_PORT_MAP_OP", {output, fanout, block_port}) {}
};
// End points to be joined into one net, in order.
struct BSG_CREATE_NET_OP : BSG_RECIPE_OPERATION {
    explicit BSG_CREATE_NET_OP(std::vector<const BSG_END_POINT*> end_points)
        : BSG_RECIPE_OPERATION("BSG_CREATE_NET_OP", std::move(end_points)) {}
};
struct BSG_DISCONNECT_END_POINT_OP : BSG_RECIPE_OPERATION {
    explicit BSG_DISCONNECT_END_POINT_OP(const BSG_END_POINT* end_point)
        : BSG_RECIPE_OPERATION("BSG_DISCONNECT_END_POINT_OP", {end_point}) {}
};
struct BSG_DELETE_NODE_OP : BSG_RECIPE_OPERATION {
    explicit BSG_DELETE_NODE_OP(const BSG_NODE* node)
        : BSG_RECIPE_OPERATION("BSG_DELETE_NODE_OP", {}, {node}) {}
};
struct BSG_CHANGE_NODE_TYPE_OP : BSG_RECIPE_OPERATION {
    BSG_CHANGE_NODE_TYPE_OP(const BSG_NODE* node, const std::string& new_type)
        : BSG_RECIPE_OPERATION("BSG_CHANGE_NODE_TYPE_OP", {}, {node}, new_type) {}
};
// Inverts the port's connection.
struct BSG_INVERT_PORT_OP : BSG_RECIPE_OPERATION {
    explicit BSG_INVERT_PORT_OP(const BSG_END_POINT* port)
        : BSG_RECIPE_OPERATION("BSG_INVERT_PORT_OP", {port}) {}
};
// A tie-off setting's text: "VCC", "GND", "HI_Z", "UNKNOWN_X", else its number.
inline std::string bsg_tie_off_setting_text(BSG_PORT::CONNECTION_TYPE setting) {
    switch (setting) {
        case BSG_PORT::VCC:
            return "VCC";
        case BSG_PORT::GND:
            return "GND";
        case BSG_PORT::HI_Z:
            return "HI_Z";
        case BSG_PORT::UNKNOWN_X:
            return "UNKNOWN_X";
        default:
            return std::to_string(static_cast<int>(setting));
    }
}
// to_string: "BSG_TIE_OFF_CONNECTED_PORT_OP <node>:<port>[i]... <setting text>".
struct BSG_TIE_OFF_CONNECTED_PORT_OP : BSG_RECIPE_OPERATION {
    BSG_TIE_OFF_CONNECTED_PORT_OP(const BSG_PORT* port, BSG_PORT::CONNECTION_TYPE setting)
        : BSG_RECIPE_OPERATION("BSG_TIE_OFF_CONNECTED_PORT_OP", {port}, {},
                               bsg_tie_off_setting_text(setting)) {}
};
// to_string: "BSG_TIE_OFF_UNCONNECTED_PORT_OP <node>:<port>[i]... <setting text>".
struct BSG_TIE_OFF_UNCONNECTED_PORT_OP : BSG_RECIPE_OPERATION {
    BSG_TIE_OFF_UNCONNECTED_PORT_OP(const BSG_PORT* port, BSG_PORT::CONNECTION_TYPE setting)
        : BSG_RECIPE_OPERATION("BSG_TIE_OFF_UNCONNECTED_PORT_OP", {port}, {},
                               bsg_tie_off_setting_text(setting)) {}
};

class BSG_RECIPE {
  public:
    // Copies the operation to the end.
    void add_operation(const BSG_RECIPE_OPERATION& operation) { m_operations.push_back(operation); }
    // A temporary operation is moved to the end instead.
    void add_operation(BSG_RECIPE_OPERATION&& operation) { m_operations.push_back(std::move(operation)); }
    // Copies every operation of the other recipe to the end.
    void add_recipe(const BSG_RECIPE& other);
    const std::vector<BSG_RECIPE_OPERATION>& get_operations() const { return m_operations; }
    // One line per operation, each ended by "\n".
    std::string to_string() const;

  private:
    std::vector<BSG_RECIPE_OPERATION> m_operations;
};

class BSG_RECIPE_VECTOR {
  public:
    // Takes the recipe.
    void add_recipe(BSG_RECIPE* recipe) { m_recipes.emplace_back(recipe); }
    size_t size() const { return m_recipes.size(); }
    const BSG_RECIPE& operator[](size_t i) const { return *m_recipes[i]; }

  private:
    std::vector<std::unique_ptr<BSG_RECIPE>> m_recipes;
};

class BSG_NETLIST {
  public:
    BSG_NETLIST() = default;
    ~BSG_NETLIST();
    BSG_NETLIST(const BSG_NETLIST&) = delete;
    BSG_NETLIST& operator=(const BSG_NETLIST&) = delete;

    const std::string& get_design_name() const { return m_design_name; }
    void set_design_name(const std::string& name) { m_design_name = name; }
    const std::string& get_device_name() const { return m_device_name; }
    void set_device_name(const std::string& name) { m_device_name = name; }
    BSG_PROPERTY_SET& get_properties() { return m_properties; }

    struct CREATE_NODE_RETURN_VALUE {
        BSG_NODE* node;
        bool created;
    };
    BSG_NODE* lookup_node(std::string_view name) const;
    CREATE_NODE_RETURN_VALUE create_node_if_needed(const std::string& name);
    // A copy of the node list, in creation order.
    std::vector<BSG_NODE*> get_nodes() const;
    void delete_node(const std::string& name);

    // Takes the pin.
    void add_pin(BSG_PIN* pin);
    std::vector<BSG_PIN*> get_pins() const;
    // The first pin of the name, in the pin list's order; null when none has it.
    BSG_PIN* lookup_pin(const std::string& name) const;
    // The first pin of the name, or the pin itself (nothing when the netlist does not hold it).
    void delete_pin(const std::string& name);
    void delete_pin(const BSG_PIN* pin);
    // The first pin of the old name, or the pin itself, takes the new name.
    void rename_pin(const std::string& old_name, const std::string& new_name);
    void rename_pin(BSG_PIN* pin, const std::string& new_name);

    BSG_NET* lookup_net(const std::string& name) const;
    BSG_NET* get_or_create_net(const std::string& name);
    size_t get_num_nets() const { return m_nets.size(); }
    void delete_net(const std::string& name);

    BSG_RECIPE_VECTOR& get_recipes() { return m_recipes; }
    const BSG_RECIPE_VECTOR& get_recipes() const { return m_recipes; }

  private:
    friend class BSG_END_POINT;
    // Moves a pin of the netlist from its old name to its current one in the index.
    void reindex_pin(BSG_PIN* pin, const std::string& old_name);
    // Puts the pin into the index under its name, in order among the pins of the name; takes it out of
    // the index under the name.
    void index_pin(BSG_PIN* pin);
    void unindex_pin(BSG_PIN* pin, std::string_view name);
    BSG_PIN* first_pin(std::string_view name, size_t hash) const;
    std::string m_design_name;
    std::string m_device_name;
    BSG_PROPERTY_SET m_properties;
    BSG_OWNED_LIST<BSG_NODE> m_nodes;
    // Texts hashed as views, so that a look-up by a piece of a text copies nothing.
    struct NAME_HASH {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    // The nodes by the hash of their names: a look-up reads the node itself, no entry of its own.
    BSG_HASH_SLOTS<BSG_NODE> m_node_index;
    BSG_OWNED_LIST<BSG_PIN> m_pins;
    // The first pin of each name by the hash of the name; the others of the name follow it in its ring.
    BSG_HASH_SLOTS<BSG_PIN> m_pin_index;
    std::unordered_map<std::string, BSG_NET, NAME_HASH, std::equal_to<>> m_nets;  // in place
    BSG_RECIPE_VECTOR m_recipes;

  public:
    // The hierarchical-intent flag: set by the host, read directly by the bridge.
    bool m_hierarchical_intent = false;
    void set_hierarchical_intent(bool on) { m_hierarchical_intent = on; }
};
