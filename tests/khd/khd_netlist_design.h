// A registered design (root { a { b }, c }) with helpers that put atoms and ports into the partitions'
// netlists: named logic cells, black-box ports with the matching boundary ports of the child.
#pragma once

#include <string>
#include <vector>

#include "khd_utils_design.h"
#include "store_cdb_atom.h"
#include "testkit.h"

class KHD_NETLIST_DESIGN : public KHD_UTILS_DESIGN {
  protected:
    static CDB_ATOM_NETLIST& netlist_of(KHD_PARTITION& partition) { return partition.get_netlist(); }
    static CDB_ATOM_BLACKBOX* box_of(KHD_PARTITION& partition) {
        return partition.get_netlist().get_parent_blackbox();
    }
    static HDB_INSTANCE_NAME* name_in(KHD_PARTITION& partition, const std::string& name) {
        return partition.get_hdb().get_root()->create_child(name);
    }
    // A logic cell of the partition's netlist.
    static CDB_ATOM_NODE* add_lut(KHD_PARTITION& partition, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        KHD_TEST::add_new_atom(&partition.get_netlist(), atom, name_in(partition, name));
        return atom;
    }
    static CDB_ATOM_OTERM* out_of(CDB_ATOM_NODE* atom) {
        return atom->get_output_term_by_type(DB_PORT_COMBOUT);
    }
    static CDB_ATOM_ITERM* in_of(CDB_ATOM_NODE* atom, int input = 0) {
        return atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(DB_PORT_DATAA + input));
    }

    struct PORT {
        CDB_ATOM_BLACKBOX* box = nullptr;
        int index = -1;
        CDB_ATOM_BOUNDARY_PORT* boundary = nullptr;
        CDB_ATOM_ITERM* box_iterm() const { return box->get_iterm_of_port(index); }
        CDB_ATOM_OTERM* box_oterm() const { return box->get_oterm_of_port(index); }
    };
    // A port of the child's black box; with inside, the boundary port of the same index in the child.
    static PORT add_port(KHD_PARTITION& child, const std::string& name, CDB_PORT_DIRECTION direction,
                         bool inside = true) {
        PORT port;
        port.box = box_of(child);
        port.index = port.box->add_port(name, direction);
        if (inside)
            port.boundary = add_boundary_port(child, name, direction, port.index);
        return port;
    }
    // A boundary port of the child that its black box does not have.
    static CDB_ATOM_BOUNDARY_PORT* add_boundary_port(KHD_PARTITION& child, const std::string& name,
                                                     CDB_PORT_DIRECTION direction, int index) {
        CDB_ATOM_BOUNDARY_PORT* port = CDB_ATOM_FACTORY::create_boundary_port(direction, index);
        KHD_TEST::add_new_atom(&child.get_netlist(), port, name_in(child, name));
        return port;
    }

    static std::vector<std::string> debug_lines() {
        std::vector<std::string> lines;
        for (const auto& line : msg_debug_lines())
            if (line.tag == "KHD")
                lines.push_back(line.text);
        return lines;
    }
    static std::vector<unsigned> ids_of(const std::vector<MSG_RECORD>& records) {
        std::vector<unsigned> ids;
        for (const MSG_RECORD& record : records)
            ids.push_back(record.id);
        return ids;
    }
};
