#include "netlist/bsgi_atom_importer.h"

#include <string>
#include <vector>

#include "bsgi_assert.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_import_sys.h"
#include "devstore_dev.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_port_text.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_hdb.h"
#include "store_wys.h"

namespace {

constexpr int k_pad_icd_name = 6;              // the pad's string datum of its name in the device
constexpr uint32_t k_name_flag_input_pin = 4;  // the virtual pin is an input
constexpr int k_pin_input_skipped = 3649;      // DB_INPUT_PORT_TYPE no pin net comes from
constexpr int k_pin_output_skipped = 4821;     // DB_OUTPUT_PORT_TYPE no pin net comes from

BSGI_ATOM_NAME_PROXY& names() {
    return *BSGI_COMPILER_PROXY::get_instance()->get_atom_name_proxy();
}

// The name of the net a driven input term is on: its source's, across hierarchy boundaries.
std::string source_net_name(const CDB_ATOM_ITERM* term) {
    const CDB_ATOM_OTERM* source = cdb_hier_get_source_oterm(term);
    return source != nullptr ? names().get_oterm_name(source) : std::string();
}

bool is_driven(const CDB_ATOM_ITERM* term) {
    return term->is_connected() && term->get_source(CDB_TRAVERSE::FLATTEN) != nullptr;
}

// The port made, or null when the node already has one of the name and bus index.
BSG_PORT* add_port(BSG_NODE* node, const std::string& name, BSG_END_POINT::DIRECTION direction, int index) {
    if (node->lookup_port(name, {index}) != nullptr)
        return nullptr;
    auto* port = new BSG_PORT(node, name, direction, {index}, BSG_PORT::CONNECTED);
    node->add_port(port);
    return port;
}

// Boundary ports become nodes with the virtual-pin properties only with the load-time switch on.
bool is_converted_boundary_port(const CDB_ATOM_NODE* atom) {
    return atom->is_boundary_port() && bsgi_convert_bp_to_virtual_io();
}

CDB_ATOM_NETLIST* design_atom_netlist() {
    CDB_ATOM_NETLIST* atom_netlist =
        BSGI_COMPILER_PROXY::get_instance()->get_chip_db_entry()->get_atom_netlist();
    BSGI_ASSERT(atom_netlist != NULL);
    return atom_netlist;
}
}  // namespace

void bsgi_import_atom_netlist(BSG_NETLIST* netlist) {
    BSGI_CDB_ATOM_IMPORTER importer(netlist);
    importer.import_netlist(design_atom_netlist());
    netlist->set_design_name(BSGI_COMPILER_PROXY::get_instance()->get_design_name());
}

void bsgi_import_atom_netlist_routing(BSG_NETLIST* netlist) {
    BSGI_CDB_ATOM_IMPORTER importer(netlist);
    importer.import_netlist_routing(design_atom_netlist());
    netlist->set_design_name(BSGI_COMPILER_PROXY::get_instance()->get_design_name());
}

void BSGI_CDB_ATOM_IMPORTER::import_netlist(CDB_ATOM_NETLIST* atom_netlist) {
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN))
        import_atom(atom, true);
}

void BSGI_CDB_ATOM_IMPORTER::import_netlist_routing(CDB_ATOM_NETLIST* atom_netlist) {
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    auto is_pad = [](const CDB_ATOM_NODE* atom) { return atom != nullptr && atom->is_io_pad(); };
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (atom->is_boundary_port())
            continue;
        if (atom->is_io_pad()) {
            import_pin(atom);
            continue;
        }
        if (proxy->is_virtual_pin(atom)) {
            create_node(atom, true, true);
            continue;
        }
        // The first term next to a pad makes the node; the others find it.
        for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
            const CDB_ATOM_OTERM* source = (*it)->get_source(CDB_TRAVERSE::FLATTEN);
            if (source != nullptr && is_pad(source->get_atom()))
                create_node(atom, true, true);
        }
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
            for (CDB_ATOM_ITERM* fanout = (*it)->get_first_fanout(CDB_TRAVERSE::FLATTEN); fanout != nullptr;
                 fanout = fanout->get_next_fanout(CDB_TRAVERSE::FLATTEN))
                if (is_pad(fanout->get_atom()))
                    create_node(atom, true, true);
    }
}

void BSGI_CDB_ATOM_IMPORTER::import_atom(CDB_ATOM_NODE* atom, bool connect) {
    if (atom->is_io_pad()) {
        import_pin(atom);
        return;
    }
    if (atom->is_boundary_port() && !bsgi_convert_bp_to_virtual_io())
        return;
    create_node(atom, connect, false);
}

BSG_NETLIST::CREATE_NODE_RETURN_VALUE BSGI_CDB_ATOM_IMPORTER::create_node(CDB_ATOM_NODE* atom, bool connect,
                                                                          bool /*routing*/) {
    const BSG_NETLIST::CREATE_NODE_RETURN_VALUE result =
        m_netlist->create_node_if_needed(names().get_atom_name(atom));
    if (result.created) {
        result.node->set_node_type(names().get_atom_type_name(atom));
        import_ports(result.node, atom, connect);
        import_properties(result.node, atom);
    }
    return result;
}

void BSGI_CDB_ATOM_IMPORTER::import_ports(BSG_NODE* node, CDB_ATOM_NODE* atom, bool connect) {
    for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
        const CDB_ATOM_ITERM* term = *it;
        BSG_PORT* port = add_port(node, WYS_INFO::get_input_port_name(term->get_port_type()),
                                  BSG_END_POINT::INPUT, term->get_literal_index());
        if (port == nullptr)
            continue;
        if (!term->is_connected()) {
            port->set_connection_type(BSG_PORT::UNCONNECTED);
        } else if (!is_driven(term)) {
            port->set_connection_type(term->is_logical_vcc() ? BSG_PORT::VCC : BSG_PORT::GND);
        } else {
            if (connect)
                port->connect_net(source_net_name(term));
            port->set_connection_type(term->is_inverted() ? BSG_PORT::CONNECTED_INVERTED
                                                          : BSG_PORT::CONNECTED);
        }
        port->get_properties().set_int("db_input_port_type", term->get_port_type());
    }
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
        const CDB_ATOM_OTERM* term = *it;
        BSG_PORT* port = add_port(node, WYS_INFO::get_output_port_name(term->get_port_type()),
                                  BSG_END_POINT::OUTPUT, term->get_literal_index());
        if (port == nullptr)
            continue;
        if (!cdb_is_connected(term, CDB_TRAVERSE::FLATTEN))
            port->set_connection_type(BSG_PORT::UNCONNECTED);
        else if (connect)
            port->connect_net(names().get_oterm_name(term));
        port->get_properties().set_int("db_output_port_type", term->get_port_type());
    }
}

void BSGI_CDB_ATOM_IMPORTER::import_properties(BSG_NODE* node, CDB_ATOM_NODE* atom) {
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    BSG_PROPERTY_SET& properties = node->get_properties();
    properties.set_int("atom_id", static_cast<int>(atom->get_id()));
    const bool converted = is_converted_boundary_port(atom);
    if (!converted) {
        const std::string location = proxy->get_user_location_string(atom);
        if (!location.empty())
            properties.set_string("location", location);
    }
    if (!proxy->is_virtual_pin(atom) && !converted)
        return;
    std::string name;
    std::vector<int> indices;
    bsgi_parse_port_text(names().get_pin_name(atom), name, indices);
    properties.set_string("virtual_pin", name);
    properties.set_int_pin("virtual_index", indices);
    const HDB_INSTANCE_NAME* instance = atom->get_instance_name();
    const bool input = instance != nullptr && instance->get_flag().test_flag(k_name_flag_input_pin);
    properties.set_string("virtual_direction", BSG_END_POINT::direction_to_str(
                                                   input ? BSG_END_POINT::INPUT : BSG_END_POINT::OUTPUT));
}

void BSGI_CDB_ATOM_IMPORTER::import_pin(CDB_ATOM_NODE* atom) {
    BSGI_ASSERT(atom->is_pin());
    BSG_END_POINT::DIRECTION port_direction;
    if (atom->is_input() && atom->is_output())
        port_direction = BSG_END_POINT::INOUT;
    else if (atom->is_input())
        port_direction = BSG_END_POINT::INPUT;
    else if (atom->is_output())
        port_direction = BSG_END_POINT::OUTPUT;
    else
        BSGI_INTERNAL_ERROR("unexpected pin type");

    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    std::string name;
    std::vector<int> indices;
    bsgi_parse_port_text(names().get_pin_name(atom), name, indices);
    auto* new_pin = new BSG_PIN(m_netlist, name, port_direction, indices);
    m_netlist->add_pin(new_pin);

    if (proxy->bcm_data_available()) {
        std::string icd;
        if (const DEV_PAD* pad = BSGI_DEV_PROXY::get_instance().get_pad_of_atom(atom)) {
            icd = pad->get_string_data(k_pad_icd_name);
        } else if (CUT_ATOM_IO::is_uib_pad(atom)) {
            const std::string path = atom->get_string_hpath();
            icd = "uib_microbump_pad_" + path;
            bsgi_debug_printf(2,
                              "Warning: could not find DEV_PAD for the UIB atom: %s! Will use the following "
                              "icd_name: %s\n",
                              path.c_str(), icd.c_str());
        } else {
            const std::string path = atom->get_string_hpath();
            if (!proxy->is_pintable_optional())
                BSGI_INTERNAL_ERROR("Could not get dev_pad for atom!");
            icd = path;
            bsgi_debug_printf(2, "Warning: ignoring missing DEV_PAD for the atom: %s! Using icd_name: %s\n",
                              path.c_str(), icd.c_str());
        }
        new_pin->get_properties().set_string("icd_name", icd);
    }
    if (proxy->is_korvane_generated_pin(atom))
        new_pin->get_properties().set_string("is_korvane_generated_pin", "korvane_generated_pin");

    for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
        if (!is_driven(*it) || (*it)->get_port_type() == k_pin_input_skipped)
            continue;
        BSGI_ASSERT(new_pin->get_net() == NULL);
        new_pin->connect_net(source_net_name(*it));
    }
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
        if (!cdb_is_connected(*it, CDB_TRAVERSE::FLATTEN) || (*it)->get_port_type() == k_pin_output_skipped)
            continue;
        const std::string net = names().get_oterm_name(*it);
        if (new_pin->get_net() != nullptr && new_pin->get_net()->get_name() != net) {
            BSGI_ASSERT(port_direction == BSG_PORT::INOUT);
            BSGI_ASSERT(new_pin->get_bidir_net() == NULL);
            new_pin->set_bidir_net(net);
        } else {
            new_pin->connect_net(net);
        }
    }
}
