#include "cmp_bsg.h"

#include <algorithm>
#include <utility>

// ---- property set ----

int BSG_PROPERTY_SET::get_int(const std::string& key) const {
    auto it = m_ints.find(key);
    return it == m_ints.end() ? 0 : it->second;
}

std::string BSG_PROPERTY_SET::get_string(const std::string& key) const {
    auto it = m_strings.find(key);
    return it == m_strings.end() ? std::string() : it->second;
}

std::vector<int> BSG_PROPERTY_SET::get_int_pin(const std::string& key) const {
    auto it = m_int_lists.find(key);
    return it == m_int_lists.end() ? std::vector<int>() : it->second;
}

std::string BSG_PROPERTY_SET::convert_to_string() const {
    std::map<std::string, std::string> texts;
    for (const auto& [key, value] : m_ints)
        texts[key] = std::to_string(value);
    for (const auto& [key, value] : m_strings)
        texts[key] = value;
    for (const auto& [key, values] : m_int_lists) {
        std::string text = "[";
        for (size_t i = 0; i < values.size(); ++i)
            text += (i > 0 ? "," : "") + std::to_string(values[i]);
        texts[key] = text + "]";
    }
    std::string result;
    for (const auto& [key, text] : texts)
        result += (result.empty() ? "" : "; ") + key + "=" + text;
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

BSG_END_POINT::~BSG_END_POINT() {
    disconnect_net();
}

void BSG_END_POINT::set_name(const std::string& name) {
    if (name == m_name)
        return;
    const std::string old_name = std::exchange(m_name, name);
    if (const BSG_PIN* pin = cast_to_pin(); pin != nullptr && m_netlist != nullptr)
        m_netlist->reindex_pin(pin, old_name);
}

int BSG_END_POINT::get_bus_index(size_t position) const {
    return position < m_bus_indices.size() ? m_bus_indices[position] : -1;
}

void BSG_END_POINT::join_net(BSG_NET*& slot, const std::string& net_name) {
    leave_net(slot);
    slot = m_netlist->get_or_create_net(net_name);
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

BSG_PIN::~BSG_PIN() {
    disconnect_bidir_net();
}

void BSG_PIN::set_bidir_net(const std::string& net_name) {
    join_net(m_bidir_net, net_name);
}

void BSG_PIN::disconnect_bidir_net() {
    leave_net(m_bidir_net);
}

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

void BSG_NET::merge(BSG_NETLIST* netlist, const std::string& other_name) {
    BSG_NET* other = netlist->lookup_net(other_name);
    if (other == nullptr || other == this)
        return;
    for (BSG_END_POINT* end_point : std::vector<BSG_END_POINT*>(other->m_end_points)) {
        if (end_point->m_net == other)
            end_point->connect_net(m_name);
        if (BSG_PIN* pin = end_point->cast_to_pin(); pin != nullptr && pin->m_bidir_net == other)
            pin->set_bidir_net(m_name);
    }
    netlist->delete_net(other_name);
}

// ---- nodes ----

void BSG_NODE::add_port(BSG_PORT* port) {
    m_ports.emplace_back(port);
}

void BSG_NODE::delete_port(BSG_PORT* port) {
    auto it = std::find_if(m_ports.begin(), m_ports.end(), [port](const auto& p) { return p.get() == port; });
    if (it != m_ports.end())
        m_ports.erase(it);
}

std::vector<BSG_PORT*> BSG_NODE::get_ports() const {
    std::vector<BSG_PORT*> ports;
    ports.reserve(m_ports.size());
    for (const auto& port : m_ports)
        ports.push_back(port.get());
    return ports;
}

BSG_PORT* BSG_NODE::lookup_port(const std::string& name, const std::vector<int>& bus_indices) const {
    for (const auto& port : m_ports)
        if (port->get_name() == name && port->get_bus_indices() == bus_indices)
            return port.get();
    return nullptr;
}

std::vector<BSG_PORT*> BSG_NODE::lookup_ports(const std::string& name) const {
    std::vector<BSG_PORT*> ports;
    for (const auto& port : m_ports)
        if (port->get_name() == name)
            ports.push_back(port.get());
    return ports;
}

BSG_PORT* BSG_NODE::lookup_full_port_string(const std::string& text) const {
    const std::string prefix = m_name + ":";
    for (const auto& port : m_ports) {
        const std::string full = port->debug_str().substr(prefix.size());
        if (full == text || (text == port->get_name() && port->get_bus_indices() == std::vector<int>{0}))
            return port.get();
    }
    return nullptr;
}

int BSG_NODE::get_num_connected_ports() const {
    return static_cast<int>(std::count_if(m_ports.begin(), m_ports.end(),
                                          [](const auto& port) { return port->get_net() != nullptr; }));
}

// ---- recipes ----

std::string BSG_RECIPE_OPERATION::to_string() const {
    std::string text = m_name;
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
    m_pins.clear();
    m_nets.clear();
}

BSG_NODE* BSG_NETLIST::lookup_node(const std::string& name) const {
    auto it = m_node_index.find(name);
    return it == m_node_index.end() ? nullptr : it->second;
}

BSG_NETLIST::CREATE_NODE_RETURN_VALUE BSG_NETLIST::create_node_if_needed(const std::string& name) {
    auto [it, created] = m_node_index.try_emplace(name, nullptr);
    if (created) {
        it->second = new BSG_NODE(this, name);
        m_nodes.add(it->second);
    }
    return {it->second, created};
}

std::vector<BSG_NODE*> BSG_NETLIST::get_nodes() const {
    return m_nodes.list();
}

void BSG_NETLIST::delete_node(const std::string& name) {
    auto it = m_node_index.find(name);
    if (it == m_node_index.end())
        return;
    const BSG_NODE* node = it->second;
    m_node_index.erase(it);
    m_nodes.take(node);
}

void BSG_NETLIST::add_pin(BSG_PIN* pin) {
    const uint64_t order = m_pins.add(pin);
    m_pin_index[pin->get_name()].emplace(order, pin);
}

std::vector<BSG_PIN*> BSG_NETLIST::get_pins() const {
    return m_pins.list();
}

BSG_PIN* BSG_NETLIST::lookup_pin(const std::string& name) const {
    auto it = m_pin_index.find(name);
    return it == m_pin_index.end() ? nullptr : it->second.begin()->second;
}

void BSG_NETLIST::reindex_pin(const BSG_PIN* pin, const std::string& old_name) {
    uint64_t order = 0;
    if (!m_pins.find(pin, &order))
        return;
    auto it = m_pin_index.find(old_name);
    BSG_PIN* held = it->second.at(order);
    it->second.erase(order);
    if (it->second.empty())
        m_pin_index.erase(it);
    m_pin_index[pin->get_name()].emplace(order, held);
}

void BSG_NETLIST::delete_pin(const BSG_PIN* pin) {
    uint64_t order = 0;
    if (pin == nullptr || !m_pins.find(pin, &order))
        return;
    auto it = m_pin_index.find(pin->get_name());
    it->second.erase(order);
    if (it->second.empty())
        m_pin_index.erase(it);
    m_pins.take(pin);
}

void BSG_NETLIST::delete_pin(const std::string& name) {
    delete_pin(lookup_pin(name));
}

void BSG_NETLIST::rename_pin(BSG_PIN* pin, const std::string& new_name) {
    uint64_t order = 0;
    if (pin != nullptr && m_pins.find(pin, &order))
        pin->set_name(new_name);
}

void BSG_NETLIST::rename_pin(const std::string& old_name, const std::string& new_name) {
    rename_pin(lookup_pin(old_name), new_name);
}

BSG_NET* BSG_NETLIST::lookup_net(const std::string& name) const {
    auto it = m_nets.find(name);
    return it == m_nets.end() ? nullptr : it->second.get();
}

BSG_NET* BSG_NETLIST::get_or_create_net(const std::string& name) {
    std::unique_ptr<BSG_NET>& net = m_nets[name];
    if (net == nullptr)
        net = std::make_unique<BSG_NET>(name);
    return net.get();
}

void BSG_NETLIST::delete_net(const std::string& name) {
    m_nets.erase(name);
}

// ---- report texts ----

namespace {
std::string net_name_or_dash(const BSG_NET* net) {
    return net != nullptr ? net->get_name() : "-";
}
}  // namespace

const char* BSG_PORT::connection_type_to_str(CONNECTION_TYPE type) {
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
