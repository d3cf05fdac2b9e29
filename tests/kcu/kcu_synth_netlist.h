// Test support of compileutil's synthesis-report tests: a netlist of hand-made atoms given to the test
// project's chip entry, with builders for the kinds of atoms the counts tell apart. Atoms use the port
// numbers the synthesis counting reads: LUT data inputs 12..19 and the combinational output 9.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"

namespace kcu_synth_netlist {

constexpr DB_INPUT_PORT_TYPE in(int type) {
    return static_cast<DB_INPUT_PORT_TYPE>(type);
}
constexpr DB_OUTPUT_PORT_TYPE out(int type) {
    return static_cast<DB_OUTPUT_PORT_TYPE>(type);
}
constexpr DB_OUTPUT_PORT_TYPE k_lut_out = out(9);
constexpr DB_INPUT_PORT_TYPE k_lut_in0 = in(12);

class SYNTH_NETLIST {
  public:
    // Gives the chip entry a new netlist over the namespace; the entry lets it go on destruction.
    SYNTH_NETLIST(CDB_CHIP_DB_ENTRY* chip, HDB_NAMESPACE* ns) : m_chip(chip), m_ns(ns) {
        m_netlist = std::make_unique<CDB_ATOM_NETLIST>();
        m_netlist->set_namespace(ns);
        chip->set_atom_netlist(m_netlist.get());
    }
    ~SYNTH_NETLIST() { m_chip->set_atom_netlist(nullptr); }
    SYNTH_NETLIST(const SYNTH_NETLIST&) = delete;
    SYNTH_NETLIST& operator=(const SYNTH_NETLIST&) = delete;

    CDB_ATOM_NETLIST* netlist() const { return m_netlist.get(); }

    // A bare atom of the type (no terms), named by the "|"-separated path when one is given.
    CDB_ATOM_NODE* atom(CDB_ATOM_TYPE type, const std::string& path = "") {
        auto* a = new CDB_ATOM_NODE(type);
        m_netlist->add_node(a);
        if (!path.empty())
            a->set_instance_name(name(path));
        return a;
    }
    HDB_INSTANCE_NAME* name(const std::string& path) {
        HDB_INSTANCE_NAME* at = m_ns->get_root();
        size_t start = 0;
        while (true) {
            const size_t bar = path.find('|', start);
            at = at->create_child(
                path.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            if (bar == std::string::npos)
                return at;
            start = bar + 1;
        }
    }
    // A register with a data input, a registered output and an input per control port type.
    CDB_ATOM_NODE* reg(std::vector<int> control_ports = {}) {
        CDB_ATOM_NODE* r = atom(CDB_ATOM_TYPE_FF);
        for (int type : control_ports)
            r->add_iterm(in(type));
        r->add_oterm(DB_PORT_REGOUT)->set_registered(true);
        return r;
    }
    // An input pin driving nothing yet.
    CDB_ATOM_NODE* input_pin() {
        CDB_ATOM_NODE* p = atom(CDB_ATOM_TYPE_IO_PAD);
        p->set_bit(CDB_ATOM_BIT_INPUT_PIN);
        p->add_oterm(DB_PORT_COMBOUT);
        return p;
    }
    // A logic cell with the given number of data inputs, each driven by a fresh input pin, and its
    // output driving a sink register.
    CDB_ATOM_NODE* lut(int inputs, uint64_t mask, CDB_ATOM_TYPE type = CDB_ATOM_TYPE_LCELL_COMB) {
        CDB_ATOM_NODE* l = atom(type);
        for (int i = 0; i < inputs; ++i)
            cdb_connect(input_pin()->get_output_term(0), l->add_iterm(in(k_lut_in0 + i)));
        CDB_ATOM_OTERM* o = l->add_oterm(k_lut_out);
        o->set_lutmask(mask);
        drive_sink(o);
        return l;
    }
    // Connects the output to a new sink atom.
    void drive_sink(CDB_ATOM_OTERM* output) {
        CDB_ATOM_NODE* sink = atom(CDB_ATOM_TYPE_OCT);
        cdb_connect(output, sink->add_iterm(DB_PORT_DATAA));
    }

  private:
    CDB_CHIP_DB_ENTRY* m_chip;
    HDB_NAMESPACE* m_ns;
    std::unique_ptr<CDB_ATOM_NETLIST> m_netlist;
};

}  // namespace kcu_synth_netlist
