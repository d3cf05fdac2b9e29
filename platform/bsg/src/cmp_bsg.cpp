/*
 * Implements a netlist whose nodes, ports, pins and nets point at one another and are found by
 * hashed name. Ports and pins join nets through one pair of routines that keeps the end point's
 * net pointer and the net's list in step, and either side can be deleted first. Port names and
 * property keys are kept once per process, so the port table hashes and compares names by address.
 * An object must leave its index while its old key can still be worked out, so renames and
 * deletions unindex first. Recipes and reports only turn this state into text.
 */
#include "cmp_bsg.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <map>
#include <utility>

// ---- property set ----

namespace {

// Names are short: eight bytes at a time, mixed down at the end so that the low bits depend on every byte.
size_t text_hash(std::string_view text) {
    const char* at = text.data();
    size_t left = text.size();
    // The length goes into the seed because the short reads below repeat bytes: "a" and "aa" give
    // the same final word, and only their lengths tell them apart.
    uint64_t hash = 0x9e3779b97f4a7c15ull ^ left;
    uint64_t word = 0;
    for (; left >= 8; at += 8, left -= 8) {
        std::memcpy(&word, at, 8);
        hash = (hash ^ word) * 0xbf58476d1ce4e5b9ull;
        hash ^= hash >> 31;
    }
    // The last bytes, read as one word (overlapping the ones before when the text is long enough).
    if (text.size() >= 8) {
        // With 11 bytes the loop took bytes 0 to 7 and this reads bytes 3 to 10; with exactly 8 it
        // reads the same word again, which is harmless.
        std::memcpy(&word, text.data() + text.size() - 8, 8);
    } else if (left >= 4) {
        // Two four-byte reads cover 4 to 7 bytes without passing the end: for 6 bytes they take 0
        // to 3 and 2 to 5.
        uint32_t low = 0, high = 0;
        std::memcpy(&low, at, 4);
        std::memcpy(&high, at + left - 4, 4);
        word = static_cast<uint64_t>(high) << 32 | low;
    } else if (left > 0) {
        // One to three bytes: first, middle and last cover them all. An empty text skips every
        // branch and hashes with word 0.
        word = static_cast<uint64_t>(static_cast<unsigned char>(at[0])) |
               static_cast<uint64_t>(static_cast<unsigned char>(at[left / 2])) << 8 |
               static_cast<uint64_t>(static_cast<unsigned char>(at[left - 1])) << 16;
    }
    hash = (hash ^ word) * 0x94d049bb133111ebull;
    hash ^= hash >> 32;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return static_cast<size_t>(hash);
}

// Texts kept once for the life of the process (property keys and port names, a small vocabulary): equal
// texts share one copy and compare by its address. Never destroyed, so that netlists destroyed at exit
// still find their ports' names.
class KEPT_TEXTS {
  public:
    static KEPT_TEXTS& get() {
        static KEPT_TEXTS& texts = *new KEPT_TEXTS;
        return texts;
    }
    // The copy of the text; null when none was kept.
    const std::string* find(std::string_view text) const {
        // Different texts can share a hash, so the text itself decides; returning false sends the
        // probe on to the next entry of that hash.
        const std::string* found = nullptr;
        m_index.visit(text_hash(text), [&](const BSG_HASH_SLOT<const std::string>& slot) {
            if (*slot.object != text)
                return false;
            found = slot.object;
            return true;
        });
        return found;
    }
    const std::string* keep(std::string_view text) {
        // Looking first is what gives equal texts a single address, and the port table relies on
        // that when it compares names by pointer.
        if (const std::string* kept = find(text))
            return kept;
        const std::string* kept = &m_texts.emplace_back(text);
        m_index.insert({text_hash(text), kept});
        return kept;
    }

  private:
    std::deque<std::string> m_texts;  // stays in place as it grows
    BSG_HASH_SLOTS<const std::string> m_index;
};

const std::string* property_key(std::string_view key) {
    return KEPT_TEXTS::get().keep(key);
}

}  // namespace

// The kind is compared with the variant's index, so KIND must list its values in the order of
// VALUE's alternatives. A key may appear once for each kind.
const BSG_PROPERTY_SET::VALUE* BSG_PROPERTY_SET::find(KIND kind, std::string_view key) const {
    for (const ENTRY& entry : m_entries)
        if (entry.value.index() == kind && *entry.key == key)
            return &entry.value;
    return nullptr;
}

// The reference is good only until the next key is added, since the list may then move. The
// setters assign through it at once.
BSG_PROPERTY_SET::VALUE& BSG_PROPERTY_SET::value_of(KIND kind, std::string_view key) {
    if (const VALUE* value = find(kind, key))
        return const_cast<VALUE&>(*value);
    ENTRY& entry = m_entries.emplace_back(ENTRY{property_key(key), VALUE()});
    // A fresh VALUE already holds its first alternative, the integer 0, so INT needs nothing more.
    // The other kinds must switch alternative here, or find would not see the entry under its
    // kind.
    switch (kind) {
        case INT:
            break;
        case STRING:
            entry.value.emplace<std::string>();
            break;
        case INT_LIST:
            entry.value.emplace<std::vector<int>>();
            break;
    }
    return entry.value;
}

int BSG_PROPERTY_SET::get_int(std::string_view key) const {
    const VALUE* value = find(INT, key);
    // std::get cannot throw here, because find returns only values of the kind asked for.
    return value == nullptr ? 0 : std::get<int>(*value);
}

std::string BSG_PROPERTY_SET::get_string(std::string_view key) const {
    const VALUE* value = find(STRING, key);
    return value == nullptr ? std::string() : std::get<std::string>(*value);
}

std::vector<int> BSG_PROPERTY_SET::get_int_pin(std::string_view key) const {
    const VALUE* value = find(INT_LIST, key);
    return value == nullptr ? std::vector<int>() : std::get<std::vector<int>>(*value);
}

// The map sorts by key whatever order the keys were added in. Its views point at the kept key
// texts, which outlive it.
std::string BSG_PROPERTY_SET::convert_to_string() const {
    // A key of several kinds shows its list over its text over its integer.
    std::map<std::string_view, std::pair<size_t, std::string>> texts;
    for (const ENTRY& entry : m_entries) {
        std::string text;
        if (const int* number = std::get_if<int>(&entry.value)) {
            text = std::to_string(*number);
        } else if (const std::string* string = std::get_if<std::string>(&entry.value)) {
            text = *string;
        } else {
            const std::vector<int>& values = std::get<std::vector<int>>(entry.value);
            text = "[";
            for (size_t i = 0; i < values.size(); ++i)
                text += (i > 0 ? "," : "") + std::to_string(values[i]);
            text += "]";
        }
        // The pair's first member is the kind already shown for the key. With integer 3 and text
        // "x" under "k", the text has the higher index and wins, giving "k=x" in whichever order
        // they were added.
        auto [it, made] = texts.try_emplace(*entry.key, entry.value.index(), text);
        if (!made && it->second.first < entry.value.index())
            it->second = {entry.value.index(), std::move(text)};
    }
    std::string result;
    for (const auto& [key, text] : texts)
        result += (result.empty() ? "" : "; ") + std::string(key) + "=" + text.second;
    return result;
}

// ---- end points and nets ----

std::string BSG_END_POINT::direction_to_str(DIRECTION direction) {
    switch (direction) {
        case OUTPUT:
            return "output";
        case INOUT:
            return "inout";
        default:
            return "input";
    }
}

BSG_END_POINT::DIRECTION BSG_END_POINT::str_to_direction(const std::string& text) {
    if (text == "output")
        return OUTPUT;
    if (text == "inout")
        return INOUT;
    return INPUT;
}

BSG_END_POINT::BSG_END_POINT(BSG_NETLIST* netlist, std::string name, DIRECTION direction,
                             std::vector<int> bus_indices)
    : m_netlist(netlist),
      m_name(std::move(name)),
      m_direction(direction),
      m_bus_indices(std::move(bus_indices)) {}

// Only the net is left here. Taking the end point out of its holder's index is the work of
// delete_port and delete_pin, which do it before destroying it.
BSG_END_POINT::~BSG_END_POINT() {
    disconnect_net();
}

// The port table finds an entry from the port's current name and indices, so the erase must run
// before the change and the insert after it. The port keeps its order number, and so its rank
// among ports of an equal key. Pins pass through with only the change made.
template <class CHANGE>
void BSG_END_POINT::rekey(CHANGE change) {
    BSG_PORT* port = cast_to_port();
    BSG_NODE* holder = port != nullptr ? port->m_holder : nullptr;
    if (holder != nullptr)
        holder->m_port_table.erase(port);
    change();
    if (holder != nullptr)
        holder->m_port_table.insert(port);
}

void BSG_END_POINT::set_name(const std::string& name) {
    if (name == m_name)
        return;
    // A pin's index entry lies under the hash of the old name, which is gone from the pin by the
    // time reindex_pin runs, so it is saved here.
    std::string old_name;
    rekey([&] { old_name = std::exchange(m_name, name); });
    if (BSG_PIN* pin = cast_to_pin(); pin != nullptr && pin->m_holder != nullptr)
        pin->m_holder->reindex_pin(pin, old_name);
}

// Pins are indexed by name alone, so new indices need no move in the netlist's index.
void BSG_END_POINT::set_bus_index(const std::vector<int>& indices) {
    if (indices != m_bus_indices)
        rekey([&] { m_bus_indices = indices; });
}

int BSG_END_POINT::get_bus_index(size_t position) const {
    return position < m_bus_indices.size() ? m_bus_indices[position] : -1;
}

// Leaving comes first, so joining the net it is already on moves the end point to the end of that
// net's list. A net left without end points stays in the netlist until delete_net.
void BSG_END_POINT::join_net(BSG_NET*& slot, const std::string& net_name) {
    leave_net(slot);
    // A pin moving to its other net's name takes that net without the netlist's look-up.
    const BSG_PIN* pin = cast_to_pin();
    // The slot's address tells which side is being joined, and the other side is then the
    // candidate for the shortcut.
    BSG_NET* other = pin == nullptr ? nullptr : &slot == &m_net ? pin->m_bidir_net : m_net;
    slot = other != nullptr && other->m_name == net_name ? other : m_netlist->get_or_create_net(net_name);
    slot->m_end_points.push_back(this);
}

void BSG_END_POINT::leave_net(BSG_NET*& slot) {
    if (slot == nullptr)
        return;
    slot->remove(this);
    slot = nullptr;
}

void BSG_END_POINT::connect_net(const std::string& net_name) {
    join_net(m_net, net_name);
}

void BSG_END_POINT::disconnect_net() {
    leave_net(m_net);
}

std::string BSG_END_POINT::indexed_name() const {
    std::string text = m_name;
    for (int index : m_bus_indices)
        text += "[" + std::to_string(index) + "]";
    return text;
}

// The node must not be null, as its netlist is read here. The port is not yet among the node's
// ports; add_port does that and takes ownership.
BSG_PORT::BSG_PORT(BSG_NODE* node, const std::string& name, DIRECTION direction,
                   const std::vector<int>& bus_indices, CONNECTION_TYPE connection_type)
    : BSG_END_POINT(node->get_netlist(), name, direction, bus_indices),
      m_node(node),
      m_connection_type(connection_type) {}

std::string BSG_PORT::debug_str() const {
    return m_node->get_name() + ":" + indexed_name();
}

BSG_PIN::BSG_PIN(BSG_NETLIST* netlist, const std::string& name, DIRECTION direction,
                 const std::vector<int>& bus_indices)
    : BSG_END_POINT(netlist, name, direction, bus_indices) {}

// The bidirectional net has to be left here, since that member no longer exists when the base
// destructor leaves the ordinary net.
BSG_PIN::~BSG_PIN() {
    disconnect_bidir_net();
}

void BSG_PIN::set_bidir_net(const std::string& net_name) {
    join_net(m_bidir_net, net_name);
}

void BSG_PIN::disconnect_bidir_net() {
    leave_net(m_bidir_net);
}

// Clearing the pointers keeps surviving end points from reaching into a destroyed net when they
// later disconnect. A pin listed twice has both sides cleared on the first visit, and the second
// finds nothing to do.
BSG_NET::~BSG_NET() {
    for (BSG_END_POINT* end_point : m_end_points) {
        if (end_point->m_net == this)
            end_point->m_net = nullptr;
        if (BSG_PIN* pin = end_point->cast_to_pin(); pin != nullptr && pin->m_bidir_net == this)
            pin->m_bidir_net = nullptr;
    }
}

void BSG_NET::remove(const BSG_END_POINT* end_point) {
    // A pin on a net both ways is listed twice: one entry goes with each side.
    auto it = std::find(m_end_points.begin(), m_end_points.end(), end_point);
    if (it != m_end_points.end())
        m_end_points.erase(it);
}

// This net must belong to the end points' own netlist, because connect_net finds it again there by
// name.
void BSG_NET::merge(BSG_NETLIST* netlist, const std::string& other_name) {
    BSG_NET* other = netlist->lookup_net(other_name);
    if (other == nullptr || other == this)
        return;
    // The walk uses a copy because each reconnection removes an entry from the other net's list. A
    // pin on it both ways appears twice: the first visit moves both sides, the second matches
    // neither test.
    for (BSG_END_POINT* end_point : std::vector<BSG_END_POINT*>(other->m_end_points)) {
        if (end_point->m_net == other)
            end_point->connect_net(m_name);
        if (BSG_PIN* pin = end_point->cast_to_pin(); pin != nullptr && pin->m_bidir_net == other)
            pin->set_bidir_net(m_name);
    }
    netlist->delete_net(other_name);
}

// ---- nodes ----

uint32_t BSG_PORT_TABLE::key_hash(const std::string* name, const int* indices, size_t count) {
    // The name counts by its kept address, not its characters, so callers must pass the pointer
    // from KEPT_TEXTS. Hashes therefore differ between runs, but find picks by order number and
    // its result does not.
    uint64_t hash = reinterpret_cast<uintptr_t>(name);
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ static_cast<uint32_t>(indices[i])) * 0x100000001b3ull + count;
    // Mixed down so that the low bits, which pick the entry, depend on every bit.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return static_cast<uint32_t>(hash);
}

// The entry copies the port's key and order number, so both must be final before this call; a
// later change has to go through rekey.
void BSG_PORT_TABLE::insert(BSG_PORT* port) {
    const std::vector<int>& indices = port->get_bus_indices();
    const std::string* name = KEPT_TEXTS::get().keep(port->get_name());
    m_entries.insert({key_hash(name, indices.data(), indices.size()), port->m_order, port, name,
                      indices.empty() ? 0 : indices[0], static_cast<uint32_t>(indices.size())});
}

void BSG_PORT_TABLE::erase(const BSG_PORT* port) {
    const std::vector<int>& indices = port->get_bus_indices();
    // find is enough, as insert has already kept the name of a port in the table. The hash only
    // sets where probing starts; the entry is matched by the port's address.
    const std::string* name = KEPT_TEXTS::get().find(port->get_name());
    m_entries.erase(key_hash(name, indices.data(), indices.size()), port);
}

BSG_PORT* BSG_PORT_TABLE::find(std::string_view name, const int* indices, size_t count) const {
    // A name never kept is no port's.
    const std::string* kept = KEPT_TEXTS::get().find(name);
    if (kept == nullptr)
        return nullptr;
    // No indices and a first index of 0 both give 0 here; the count comparison keeps {} and {0}
    // apart.
    const int first_index = count == 0 ? 0 : indices[0];
    const ENTRY* first = nullptr;
    m_entries.visit(key_hash(kept, indices, count), [&](const ENTRY& entry) {
        // Probing order is not the order added: a port renamed away and back is inserted anew,
        // possibly behind a later one. So the search keeps the match with the lowest order number.
        if (entry.name != kept || entry.count != count || entry.first_index != first_index ||
            (first != nullptr && entry.order > first->order))
            return false;
        if (count > 1) {
            const std::vector<int>& own = entry.object->get_bus_indices();
            // The first index and the count already match, so the comparison starts at the second
            // index and both lists have the same length.
            if (!std::equal(own.begin() + 1, own.end(), indices + 1))
                return false;
        }
        first = &entry;
        // Even a match returns false, so that the remaining entries of the hash are seen too.
        return false;
    });
    return first == nullptr ? nullptr : first->object;
}

// The order number must be set before the insert, which copies it into the table. The counter
// never goes back on deletion, so a new port ranks after those added before it.
void BSG_NODE::add_port(BSG_PORT* port) {
    m_ports.emplace_back(port);
    port->m_holder = this;
    port->m_order = m_ports_added++;
    m_port_table.insert(port);
}

void BSG_NODE::delete_port(BSG_PORT* port) {
    auto it = std::find_if(m_ports.begin(), m_ports.end(), [port](const auto& p) { return p.get() == port; });
    if (it == m_ports.end())
        return;
    // The table reads the port's name and indices to find its entry, so this must come before the
    // erase that destroys the port. A port the node does not hold is left alone.
    m_port_table.erase(port);
    m_ports.erase(it);
}

// The list is a copy, so a caller may delete ports while walking it.
std::vector<BSG_PORT*> BSG_NODE::get_ports() const {
    std::vector<BSG_PORT*> ports;
    ports.reserve(m_ports.size());
    for (const auto& port : m_ports)
        ports.push_back(port.get());
    return ports;
}

std::vector<BSG_PORT*> BSG_NODE::lookup_ports(const std::string& name) const {
    std::vector<BSG_PORT*> ports;
    // The table needs the indices as well as the name, so finding all ports of a name means a scan
    // of the list.
    for (const auto& port : m_ports)
        if (port->get_name() == name)
            ports.push_back(port.get());
    return ports;
}

// Names may themselves contain brackets, so "a[1][2]" is tried as that whole name with index 0 and
// with none, as "a[1]" with {2}, and as "a" with {1,2}. Among the ports found, the one added first
// wins.
BSG_PORT* BSG_NODE::lookup_full_port_string(const std::string& text) const {
    const auto earlier = [](BSG_PORT* a, BSG_PORT* b) {
        return a == nullptr || (b != nullptr && b->m_order < a->m_order) ? b : a;
    };
    BSG_PORT* found = lookup_port(text, {0});
    // Each way of reading trailing "[i]" groups (as std::to_string writes i) off the text as indices.
    std::string_view name = text;
    std::vector<int> indices;  // last first
    for (;;) {
        const std::vector<int> in_order(indices.rbegin(), indices.rend());
        found = earlier(found, lookup_port(name, in_order));
        const size_t open = name.rfind('[');
        if (name.empty() || name.back() != ']' || open == std::string_view::npos)
            break;
        const std::string_view digits = name.substr(open + 1, name.size() - open - 2);
        int index = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        // Only the form to_string writes is taken as an index: "[01]" parses to 1 but reads back
        // as "1", so splitting stops there. Empty brackets and numbers too large for an int stop
        // it as well.
        if (error != std::errc() || end != digits.data() + digits.size() || std::to_string(index) != digits)
            break;
        indices.push_back(index);
        name = name.substr(0, open);
    }
    return found;
}

int BSG_NODE::get_num_connected_ports() const {
    return static_cast<int>(std::count_if(m_ports.begin(), m_ports.end(),
                                          [](const auto& port) { return port->get_net() != nullptr; }));
}

// ---- recipes ----

std::string BSG_RECIPE_OPERATION::to_string() const {
    // The text is built from the objects as they are now, so a later rename shows. The operation
    // holds plain pointers, and its end points and nodes must still exist when this runs.
    std::string text(m_name);
    for (const BSG_END_POINT* end_point : m_end_points)
        text += " " + (end_point != nullptr ? end_point->debug_str() : std::string("(null)"));
    for (const BSG_NODE* node : m_nodes)
        text += " " + (node != nullptr ? node->get_name() : std::string("(null)"));
    if (!m_text.empty())
        text += " " + m_text;
    return text;
}

void BSG_RECIPE::add_recipe(const BSG_RECIPE& other) {
    const std::vector<BSG_RECIPE_OPERATION> operations = other.m_operations;  // the recipe may be this one
    m_operations.insert(m_operations.end(), operations.begin(), operations.end());
}

std::string BSG_RECIPE::to_string() const {
    std::string text;
    for (const BSG_RECIPE_OPERATION& operation : m_operations)
        text += operation.to_string() + "\n";
    return text;
}

// ---- netlist ----

BSG_NETLIST::~BSG_NETLIST() {
    // End points leave their nets before the nets go.
    m_nodes.clear();
    // The node and pin indexes still hold addresses of deleted objects here; that does no harm, as
    // the destructors of ports and pins touch only their nets.
    m_pins.clear();
    m_nets.clear();
}

BSG_NODE* BSG_NETLIST::lookup_node(std::string_view name) const {
    BSG_NODE* found = nullptr;
    m_node_index.visit(text_hash(name), [&](const BSG_HASH_SLOT<BSG_NODE>& slot) {
        if (slot.object->get_name() != name)
            return false;
        found = slot.object;
        return true;
    });
    return found;
}

BSG_NETLIST::CREATE_NODE_RETURN_VALUE BSG_NETLIST::create_node_if_needed(const std::string& name) {
    if (BSG_NODE* node = lookup_node(name))
        return {node, false};
    // The node list takes ownership and fixes creation order; the index holds a plain pointer
    // beside it. A node's name has no setter, so its entry never needs to move.
    auto* node = new BSG_NODE(this, name);
    m_nodes.add(node);
    m_node_index.insert({text_hash(name), node});
    return {node, true};
}

std::vector<BSG_NODE*> BSG_NETLIST::get_nodes() const {
    return m_nodes.list();
}

void BSG_NETLIST::delete_node(const std::string& name) {
    const BSG_NODE* node = lookup_node(name);
    if (node == nullptr)
        return;
    // The name may be a reference to the node's own name, so its hash is taken before the node is
    // destroyed.
    m_node_index.erase(text_hash(name), node);
    // take hands back the owner, which is dropped at the end of this statement, deleting the node
    // and its ports.
    m_nodes.take(node);
}

void BSG_NETLIST::add_pin(BSG_PIN* pin) {
    pin->m_holder = this;
    // index_pin places the pin by its order number, so the number must be set first.
    pin->m_order = m_pins.add(pin);
    index_pin(pin);
}

std::vector<BSG_PIN*> BSG_NETLIST::get_pins() const {
    return m_pins.list();
}

// The index holds one pin for each name, the first of its ring, so no order needs comparing here.
BSG_PIN* BSG_NETLIST::first_pin(std::string_view name, size_t hash) const {
    BSG_PIN* found = nullptr;
    m_pin_index.visit(hash, [&](const BSG_HASH_SLOT<BSG_PIN>& slot) {
        if (slot.object->get_name() != name)
            return false;
        found = slot.object;
        return true;
    });
    return found;
}

BSG_PIN* BSG_NETLIST::lookup_pin(const std::string& name) const {
    return first_pin(name, text_hash(name));
}

void BSG_NETLIST::index_pin(BSG_PIN* pin) {
    const size_t hash = text_hash(pin->get_name());
    BSG_PIN* first = first_pin(pin->get_name(), hash);
    if (first == nullptr) {
        pin->m_same_name_prev = pin->m_same_name_next = pin;
        m_pin_index.insert({hash, pin});
        return;
    }
    // After the last pin of the name added before it (most often the last of the ring), else first.
    BSG_PIN* before = first->m_same_name_prev;
    // The walk goes backwards from the last pin. In a ring of orders 2, 5, 9, a pin of order 7
    // passes 9 and stops at 5.
    while (before != first && before->m_order > pin->m_order)
        before = before->m_same_name_prev;
    // Reaching the first pin is ambiguous: order 3 belongs right after 2, but order 1 belongs
    // before it. In that case the pin is linked between 9 and 2 and takes over the index entry.
    if (before == first && first->m_order > pin->m_order) {
        before = first->m_same_name_prev;
        m_pin_index.replace(hash, first, pin);
    }
    pin->m_same_name_prev = before;
    pin->m_same_name_next = before->m_same_name_next;
    before->m_same_name_next->m_same_name_prev = pin;
    before->m_same_name_next = pin;
}

// The name is passed in because a renamed pin already carries its new one, while its entry lies
// under the old.
void BSG_NETLIST::unindex_pin(BSG_PIN* pin, std::string_view name) {
    BSG_PIN* next = pin->m_same_name_next;
    // The first of the ring is the one whose predecessor was added after it (or itself alone).
    if (pin->m_same_name_prev == pin || pin->m_same_name_prev->m_order > pin->m_order) {
        const size_t hash = text_hash(name);
        // The next pin has the same name and so the same hash, which lets it take over the entry
        // where it stands.
        if (next == pin)
            m_pin_index.erase(hash, pin);
        else
            m_pin_index.replace(hash, pin, next);
    }
    next->m_same_name_prev = pin->m_same_name_prev;
    pin->m_same_name_prev->m_same_name_next = next;
    pin->m_same_name_prev = pin->m_same_name_next = pin;
}

// The pin keeps its order number, so under the new name it may come before pins that already had
// that name and become the one lookup_pin finds.
void BSG_NETLIST::reindex_pin(BSG_PIN* pin, const std::string& old_name) {
    unindex_pin(pin, old_name);
    index_pin(pin);
}

void BSG_NETLIST::delete_pin(const BSG_PIN* pin) {
    if (pin == nullptr || pin->m_holder != this)
        return;
    // Unlinking needs the pin's name and neighbours, so it comes before take, whose dropped result
    // deletes the pin. Its destructor then leaves both nets.
    unindex_pin(const_cast<BSG_PIN*>(pin), pin->get_name());
    m_pins.take(pin);
}

void BSG_NETLIST::delete_pin(const std::string& name) {
    delete_pin(lookup_pin(name));
}

void BSG_NETLIST::rename_pin(BSG_PIN* pin, const std::string& new_name) {
    if (pin != nullptr && pin->m_holder == this)
        pin->set_name(new_name);
}

void BSG_NETLIST::rename_pin(const std::string& old_name, const std::string& new_name) {
    rename_pin(lookup_pin(old_name), new_name);
}

// Elements of an unordered_map stay in place when it grows, so the pointer holds until the net is
// deleted. End points depend on this.
BSG_NET* BSG_NETLIST::lookup_net(const std::string& name) const {
    auto it = m_nets.find(name);
    return it == m_nets.end() ? nullptr : const_cast<BSG_NET*>(&it->second);
}

BSG_NET* BSG_NETLIST::get_or_create_net(const std::string& name) {
    // try_emplace builds the net in place, and only when the name is new; a net cannot be copied
    // or moved.
    return &m_nets.try_emplace(name, name).first->second;
}

void BSG_NETLIST::delete_net(const std::string& name) {
    // The net's destructor clears its end points' pointers to it. An unknown name does nothing.
    m_nets.erase(name);
}

// ---- report texts ----

namespace {
std::string net_name_or_dash(const BSG_NET* net) {
    return net != nullptr ? net->get_name() : "-";
}
}  // namespace

const char* BSG_PORT::connection_type_to_str(CONNECTION_TYPE type) {
    // The names are indexed by the enum's value and must stay in its order; a value outside the
    // range gives "UNKNOWN_X".
    static const char* const k_names[] = {"CONNECTED", "CONNECTED_INVERTED", "UNCONNECTED", "VCC", "GND",
                                          "HI_Z",      "UNKNOWN_X"};
    return type >= CONNECTED && type <= UNKNOWN_X ? k_names[type] : "UNKNOWN_X";
}

std::string BSG_NODE::report_str() const {
    std::string text = "node " + m_name + " type " + m_type + "\n";
    for (const PARAM& param : m_params)
        text += "  param " + param.name + " = " + param.value +
                (param.type.empty() ? "" : " (" + param.type + ")") + "\n";
    for (const auto& port : m_ports) {
        // Drops the node's name and the colon from the port's text: "u1:D[3]" loses three
        // characters and leaves "D[3]". This counts on the port having been built for this node.
        const std::string indexed = port->debug_str().substr(m_name.size() + 1);
        text += "  port " + indexed + " " + BSG_END_POINT::direction_to_str(port->get_direction()) + " " +
                BSG_PORT::connection_type_to_str(port->get_connection_type()) + " net " +
                net_name_or_dash(port->get_net());
        const std::string properties = port->get_properties().convert_to_string();
        text += properties.empty() ? "\n" : " {" + properties + "}\n";
    }
    const std::string properties = m_properties.convert_to_string();
    if (!properties.empty())
        text += "  properties " + properties + "\n";
    return text;
}

std::string BSG_PIN::report_str() const {
    std::string text = "pin " + debug_str() + " " + direction_to_str(get_direction()) + " net " +
                       net_name_or_dash(get_net()) + " bidir " + net_name_or_dash(m_bidir_net) + "\n";
    const std::string properties = get_properties().convert_to_string();
    if (!properties.empty())
        text += "  properties " + properties + "\n";
    return text;
}
