/*
 * Rewrites one netlist in place. Nodes with a virtual pin property become real pins, unconnected
 * created-ground nodes are dropped, pass-through I/O buffers and clock-enable nodes are cut out by
 * joining their two nets, and pins marked as generated go together with their nets. The node pass
 * runs before the pin pass, and net names rather than pointers are carried across disconnects and
 * deletions. The free functions beside the class work on the netlist directly: one runs the
 * simplifier, one gives pins their ICD names and makes them bidirectional, and one tells whether a
 * port is connected.
 */
#include "netlist/bsgi_netlist_simplifier.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>
#include <vector>

#include "bsgi_assert.h"
#include "bsgi_netlist_simplifier_sys.h"
#include "cmp_bsg.h"
#include "core_cfg_ini.h"

namespace {

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// Both switches are off unless the configuration turns them on.
BSGI_NETLIST_SIMPLIFIER::BSGI_NETLIST_SIMPLIFIER(BSG_NETLIST* netlist)
    : m_netlist(netlist),
      m_report_unconnected_inputs(cfg_is_on("bsgi_report_unconnected_input_ports", false)),
      m_remove_tied_off_io_buffers(cfg_is_on("bsgi_remove_tied_off_io_buffers", false)) {}

BSGI_NETLIST_SIMPLIFIER::~BSGI_NETLIST_SIMPLIFIER() = default;

void BSGI_NETLIST_SIMPLIFIER::run() {
    simplify_nodes();
    remove_generated_pins();
}

void BSGI_NETLIST_SIMPLIFIER::simplify_nodes() {
    // Only the node at hand is ever deleted, so the copy's later entries stay valid.
    for (BSG_NODE* node : m_netlist->get_nodes()) {
        // Tested first because the conversion deletes the node: nothing further down may touch it,
        // so a virtual pin is neither reported nor bypassed.
        if (node->get_properties().has_string_key("virtual_pin")) {
            convert_virtual_pin(node);
            continue;
        }
        // The report comes before the ground and bypass rules, so it also lists the inputs of
        // nodes that those rules then delete.
        if (m_report_unconnected_inputs)
            report_unconnected_inputs(node);
        if (delete_created_ground(node))
            continue;
        const std::string& type = node->get_node_type();
        if (contains(type, "io_ibuf") || contains(type, "io_obuf"))
            bypass(node, "i", "o");
        else if (contains(type, "_clkena"))
            bypass(node, "inclk", "outclk");
    }
}

// Replaces the node by a pin built from its virtual properties. The pin takes over the net of the
// node's one connected port; when no port has a net, the pin is added without one.
void BSGI_NETLIST_SIMPLIFIER::convert_virtual_pin(BSG_NODE* node) {
    BSG_PORT* connected = nullptr;
    for (BSG_PORT* port : node->get_ports()) {
        if (port->get_net() == nullptr)
            continue;
        if (connected != nullptr)
            BSGI_INTERNAL_ERROR("virtual pin has multiple iterms/oterms");
        connected = port;
    }
    const BSG_PROPERTY_SET& properties = node->get_properties();
    auto* pin = new BSG_PIN(m_netlist, properties.get_string("virtual_pin"),
                            BSG_END_POINT::str_to_direction(properties.get_string("virtual_direction")),
                            properties.get_int_pin("virtual_index"));
    m_netlist->add_pin(pin);
    if (connected != nullptr) {
        // The net's name is read through the port, so the pin has to join before the port lets go.
        pin->connect_net(connected->get_net()->get_name());
        connected->disconnect_net();
    }
    // Deleted last: the properties reference and the connected port both belong to the node.
    m_netlist->delete_node(node->get_name());
}

void BSGI_NETLIST_SIMPLIFIER::report_unconnected_inputs(const BSG_NODE* node) const {
    // Everything but an OUTPUT port counts as an input here, so unconnected bidirectional ports
    // are listed too.
    for (const BSG_PORT* port : node->get_ports())
        if (port->get_direction() != BSG_END_POINT::OUTPUT && port->get_net() == nullptr &&
            port->get_connection_type() == BSG_PORT::UNCONNECTED)
            std::cout << "INFO: unconnected input: " << BSG_END_POINT::direction_to_str(port->get_direction())
                      << " " << port->debug_str() << "\n";
}

// A ground node goes only when none of its ports is connected. It is recognised by the marker in
// its name or, when the name contains la_lab or la_mlab, by the marker in the text of its
// properties.
bool BSGI_NETLIST_SIMPLIFIER::delete_created_ground(const BSG_NODE* node) {
    if (node->get_num_connected_ports() != 0)
        return false;
    const std::string& name = node->get_name();
    const bool created = contains(name, "KORVANE_CREATED_GND") ||
                         ((contains(name, "la_lab") || contains(name, "la_mlab")) &&
                          contains(node->get_properties().convert_to_string(), "KORVANE_CREATED_GND"));
    if (!created)
        return false;
    m_netlist->delete_node(name);
    return true;
}

// Cuts a pass-through node out by joining the nets at bit 0 of its two named ports. Exactly two
// connected ports are required: a node with a third one in use does more than pass its input on,
// so it stays. A node that lacks either port is left alone as well.
void BSGI_NETLIST_SIMPLIFIER::bypass(BSG_NODE* node, const char* input_port, const char* output_port) {
    BSG_PORT* input = node->lookup_port(input_port, {0});
    BSG_PORT* output = node->lookup_port(output_port, {0});
    if (input == nullptr || output == nullptr)
        return;
    const int connected = node->get_num_connected_ports();
    if (connected == 2 && input->get_connection_type() == BSG_PORT::CONNECTED &&
        output->get_connection_type() == BSG_PORT::CONNECTED) {
        // The two connected ports may be others: without both nets there is nothing to join.
        if (input->get_net() == nullptr || output->get_net() == nullptr)
            return;
        // Copied, because after the disconnects the ports no longer lead to their nets.
        const std::string input_net = input->get_net()->get_name();
        const std::string output_net = output->get_net()->get_name();
        input->disconnect_net();
        output->disconnect_net();
        // The output net is fetched again by name, and created if no net of that name is left
        // after the disconnects, before the input net is merged into it.
        m_netlist->get_or_create_net(output_net)->merge(m_netlist, input_net);
        m_netlist->delete_node(node->get_name());
    } else if (connected == 1 && m_remove_tied_off_io_buffers) {
        // With one connected port nothing passes through the node. Clock-enable nodes come this
        // way too, so the switch covers them as well as the I/O buffers it is named after.
        m_netlist->delete_node(node->get_name());
    }
}

void BSGI_NETLIST_SIMPLIFIER::remove_generated_pins() {
    // Only the pin at hand is ever deleted (itself, not the first of its name: a bus's bits share
    // it), so the copy's later entries stay valid.
    for (BSG_PIN* pin : m_netlist->get_pins()) {
        if (!pin->get_properties().has_string_key("is_korvane_generated_pin"))
            continue;
        const std::string name = pin->get_name();
        if (BSG_NET* net = pin->get_net(); net != nullptr) {
            const std::string net_name = net->get_name();
            // Walks a copy because disconnecting changes the net's own list. End points that share
            // the pin's name are passed over, the pin itself among them.
            for (BSG_END_POINT* end_point : std::vector<BSG_END_POINT*>(net->get_end_points()))
                if (end_point->get_name() != name && end_point->get_net() == net)
                    end_point->disconnect_net();
            m_netlist->delete_pin(pin);
            m_netlist->delete_net(net_name);
        } else if (BSG_NET* bidir = pin->get_bidir_net(); bidir != nullptr) {
            const std::string net_name = bidir->get_name();
            for (BSG_END_POINT* end_point : std::vector<BSG_END_POINT*>(bidir->get_end_points())) {
                if (end_point->get_name() == name)
                    continue;
                BSG_PIN* other_pin = end_point->cast_to_pin();
                // An end point may sit on this net by its ordinary connection or, if it is a pin,
                // by its bidirectional one; only the link that leads to this net is cut.
                if (end_point->get_net() == bidir)
                    end_point->disconnect_net();
                else if (other_pin != nullptr && other_pin->get_bidir_net() == bidir)
                    other_pin->disconnect_bidir_net();
                if (other_pin != nullptr && pin->get_bidir_net() != nullptr)
                    pin->disconnect_bidir_net();
            }
            pin->disconnect_bidir_net();
            m_netlist->delete_pin(pin);
            m_netlist->delete_net(net_name);
        } else {
            m_netlist->delete_pin(pin);
        }
    }
}

void bsgi_optimize_bsg_netlist(BSG_NETLIST* netlist) {
    BSGI_NETLIST_SIMPLIFIER simplifier(netlist);
    simplifier.run();
}

void bsgi_rename_pins_to_icd_names(BSG_NETLIST* netlist) {
    for (BSG_PIN* pin : netlist->get_pins()) {
        BSG_PROPERTY_SET& properties = pin->get_properties();
        // Saved before the rename below, which would otherwise lose the RTL name.
        properties.set_string("rtl_name", pin->get_name());
        pin->set_has_rtl_names(true);
        // Without an ICD name the pin keeps its own: an empty name would collide in the netlist.
        if (properties.has_string_key("icd_name")) {
            // Lowercased through unsigned char, because tolower is undefined for negative char
            // values other than EOF.
            std::string new_name = properties.get_string("icd_name");
            std::transform(new_name.begin(), new_name.end(), new_name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // The netlist renames this pin: a bus's bits share the old name.
            netlist->rename_pin(pin, new_name);
        }
        static const std::vector<int> k_index_zero{0};
        // A bus bit with index 3, say, becomes index 0 under its new name: the ICD name now tells
        // the bits apart.
        if (pin->get_bus_indices() != k_index_zero)
            pin->set_bus_index(k_index_zero);
        // An input pin without a net has no bidirectional net to take. Joined before it leaves, the pin
        // ends last on the net all the same.
        if (pin->get_direction() == BSG_END_POINT::INPUT && pin->get_net() != nullptr) {
            pin->set_bidir_net(pin->get_net()->get_name());
            pin->disconnect_net();
        }
        // Set last, because the test above needs the pin's original direction.
        pin->set_direction(BSG_END_POINT::INOUT);
    }
}

// Takes the block name and the port text, in that order; a null entry reads as empty text. An
// unknown block or port is an internal error rather than a false result, so false means that the
// port exists and is UNCONNECTED.
bool bsgi_single_port_is_used(const std::vector<const char*>* value_list, BSG_NETLIST* netlist) {
    BSGI_ASSERT(value_list->size() == 2);
    const std::string block_name = (*value_list)[0] != nullptr ? (*value_list)[0] : "";
    const std::string port_text = (*value_list)[1] != nullptr ? (*value_list)[1] : "";
    std::cout << "Block name is " << block_name << "\n";
    std::cout << "Port name is " << port_text << "\n";
    const BSG_NODE* node = netlist->lookup_node(block_name);
    if (node == nullptr)
        BSGI_INTERNAL_ERROR("Cannot find block in the netlist, please check the name!");
    const BSG_PORT* port = node->lookup_full_port_string(port_text);
    if (port == nullptr)
        BSGI_INTERNAL_ERROR("Cannot find port on the block, please check the name!");
    return port->get_connection_type() != BSG_PORT::UNCONNECTED;
}
