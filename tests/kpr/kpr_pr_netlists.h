// Netlists of a design with partitions, built through the atom netlist's own API: every partition is
// a black box in its parent's netlist plus its own netlist with one boundary port per black-box port.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "store_cdb_atom.h"
#include "store_hdb.h"

struct KPR_TEST_PARTITION {
    HDB_NAMESPACE* ns = nullptr;
    CDB_ATOM_NETLIST* netlist = nullptr;
    CDB_ATOM_BLACKBOX* box = nullptr;  // in the parent's netlist
};

class KPR_PR_NETLISTS {
  public:
    static constexpr uint64_t k_dataa_mask = 0xAAAAAAAAAAAAAAAAull;  // passes DATAA through

    KPR_PR_NETLISTS() {
        top.set_namespace(m_top_ns.get());
        top_partition.ns = m_top_ns.get();
        top_partition.netlist = &top;
    }

    // A child partition of kind PARTIAL_RECONFIGURATION, RESERVED_CORE or INVALID (plain).
    KPR_TEST_PARTITION add_partition(
        const KPR_TEST_PARTITION& parent, const std::string& name,
        ACF_VARIABLE_TYPE_ENUM kind = ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION) {
        HDB_INSTANCE_NAME* root = parent.ns->get_root()->create_child(name);
        KPR_TEST_PARTITION p;
        p.box = static_cast<CDB_ATOM_BLACKBOX*>(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX));
        parent.netlist->add_node(p.box);
        p.box->set_instance_name(root);
        p.ns = parent.ns->create_child_namespace(root);
        if (kind != ACF_VARIABLE_TYPE_INVALID)
            p.ns->set_option(*root, kind, "ON");
        m_netlists.push_back(std::make_unique<CDB_ATOM_NETLIST>());
        p.netlist = m_netlists.back().get();
        p.netlist->set_namespace(p.ns);
        p.box->set_child_netlist(p.netlist);
        return p;
    }

    // A port of the partition: the black-box port and the boundary port of the same index.
    CDB_ATOM_BOUNDARY_PORT* add_port(const KPR_TEST_PARTITION& p, const std::string& name,
                                     CDB_PORT_DIRECTION direction) {
        int index = p.box->add_port(name, direction);
        CDB_ATOM_BOUNDARY_PORT* port = CDB_ATOM_FACTORY::create_boundary_port(direction, index);
        p.netlist->add_node(port);
        port->set_instance_name(p.ns->get_root()->create_child(name));
        return port;
    }

    CDB_ATOM_NODE* add(const KPR_TEST_PARTITION& p, CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type);
        p.netlist->add_node(atom);
        atom->set_instance_name(p.ns->get_root()->create_child(name));
        return atom;
    }
    // A LUT computing the mask from its inputs.
    CDB_ATOM_NODE* add_lut(const KPR_TEST_PARTITION& p, const std::string& name,
                           uint64_t mask = k_dataa_mask) {
        CDB_ATOM_NODE* lut = add(p, CDB_ATOM_TYPE_LCELL_COMB, name);
        lut->get_output_term_by_type(DB_PORT_COMBOUT)->set_lutmask(mask);
        return lut;
    }
    // A LUT marked as a PR wire LUT, passing DATAA through.
    CDB_ATOM_NODE* add_wirelut(const KPR_TEST_PARTITION& p, const std::string& name) {
        CDB_ATOM_NODE* lut = add_lut(p, name);
        lut->set_bit(CDB_ATOM_BIT_PR_WIRE_LUT);
        return lut;
    }

    static CDB_ATOM_OTERM* out(const CDB_ATOM_NODE* atom) { return atom->get_output_term(0); }
    static CDB_ATOM_ITERM* in(const CDB_ATOM_NODE* atom, int slot = 0) { return atom->get_input_term(slot); }
    static void connect(CDB_ATOM_OTERM* from, CDB_ATOM_ITERM* to) { cdb_connect(from, to); }
    static void connect(const CDB_ATOM_NODE* from, const CDB_ATOM_NODE* to, int slot = 0) {
        cdb_connect(out(from), in(to, slot));
    }

  private:
    std::unique_ptr<HDB_NAMESPACE> m_top_ns = HDB_NAMESPACE::create("rev", "top");
    std::vector<std::unique_ptr<CDB_ATOM_NETLIST>> m_netlists;

  public:
    CDB_ATOM_NETLIST top;
    KPR_TEST_PARTITION top_partition;
};
