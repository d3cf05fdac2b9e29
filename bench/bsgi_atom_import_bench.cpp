// The atom netlist import of the bitstream-generator bridge on generated netlists of 25,000, 100,000 and
// 250,000 atoms (LUTs, registers and output pads, bench/cdb_bench_netlist.h). Timed, best of three: the
// import into a fresh netlist, and the same netlist built directly through the generator's interface from
// names and values worked out beforehand (every node, parameter, port, net, pin and property the import
// made, in its order): the part of the import no bridge can avoid. A plain walk of the atom netlist is
// printed beside them. One size per child process (the bridge's proxies live for a process).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_goal.h"
#include "bsgi_bench_support.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_import_sys.h"
#include "cdb_bench_netlist.h"
#include "cmp_bsg.h"
#include "devstore_dmgr.h"
#include "khd_bench_project.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"

namespace {

using bsgi_bench::FAMILY;

// Nodes by the atom's path, nets by the driving atom's path and the term's position.
class BENCH_NAMES : public BSGI_ATOM_NAME_PROXY {
  public:
    std::string get_atom_name(const CDB_ATOM_NODE* atom) const override { return atom->get_string_hpath(); }
    std::string get_pin_name(const CDB_ATOM_NODE* atom) const override { return atom->get_string_hpath(); }
    // The position keeps the outputs of one atom apart: the second output of an atom with path "a"
    // is named "a~o1". The plain walk calls this too, so its time includes building the net names.
    std::string get_oterm_name(const CDB_ATOM_OTERM* oterm) const override {
        std::string name = oterm->get_atom()->get_string_hpath();
        name += "~o";
        name += std::to_string(oterm->get_port_index());
        return name;
    }
};

// Answers the import's questions from one chip entry, with the same family as internal and base
// family. The chip is borrowed, so it must outlive the proxy; run() declares it first and so
// destroys it later.
class BENCH_PROXY : public BSGI_COMPILER_PROXY {
  public:
    explicit BENCH_PROXY(CDB_CHIP_DB_ENTRY* chip) : m_chip(chip) {}
    DEV_FAMILY_ENUM get_internal_family_enum() override { return FAMILY; }
    DEV_FAMILY_ENUM get_base_family_enum() override { return FAMILY; }
    BSGI_ATOM_NAME_PROXY* get_atom_name_proxy() override { return &m_names; }
    CDB_CHIP_DB_ENTRY* get_chip_db_entry() override { return m_chip; }
    std::string get_design_name() override { return "bench_top"; }
    CDB_ATOM_NETLIST* get_atom_netlist() override { return m_chip->get_atom_netlist(); }

  private:
    CDB_CHIP_DB_ENTRY* m_chip;
    BENCH_NAMES m_names;
};

// Holds only numbers and a flag, with no pointers that would mean nothing in another process,
// because the child hands it back to the parent. The flag starts false, so the sizes must be
// compared before a run counts as good.
struct RESULT {
    size_t atoms = 0;
    double import_seconds = 0;
    double direct_seconds = 0;
    double walk_seconds = 0;
    size_t nodes = 0;
    size_t nets = 0;
    size_t walked = 0;
    bool same = false;  // the direct build has the import's nodes, pins and nets
};

// Visits each atom, the source of each input, and the name and fan-out of each output. Everything
// read goes into the returned sum, which run() stores, so the work can't be dropped as unused.
size_t plain_walk(const CDB_ATOM_NETLIST& netlist, const BSGI_ATOM_NAME_PROXY& names) {
    size_t sum = 0;
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::FLATTEN)) {
        sum += atom->get_id();
        for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
            // An input without a source still adds its port type, but not the extra 1.
            const CDB_ATOM_OTERM* source = (*it)->get_source(CDB_TRAVERSE::FLATTEN);
            sum += static_cast<size_t>((*it)->get_port_type()) + (source != nullptr ? 1 : 0);
        }
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
            sum += names.get_oterm_name(*it).size();
            for (const CDB_ATOM_ITERM* fanout = (*it)->get_first_fanout(CDB_TRAVERSE::FLATTEN);
                 fanout != nullptr; fanout = fanout->get_next_fanout(CDB_TRAVERSE::FLATTEN))
                sum += static_cast<size_t>(fanout->get_port_type());
        }
    }
    return sum;
}

// What the import made, worked out beforehand: the generator's calls with their names and values.
struct PORT_PLAN {
    std::string name;
    BSG_END_POINT::DIRECTION direction;
    std::vector<int> indices;
    BSG_PORT::CONNECTION_TYPE type;
    std::string net;  // "" for none
    // Points at one of the two string literals in plan_of(), so it stays valid without a copy.
    const char* key;  // its one int property
    int value;
};
struct NODE_PLAN {
    std::string name;
    std::string type;
    std::vector<BSG_NODE::PARAM> params;
    std::vector<PORT_PLAN> ports;
    int atom_id;
    std::string location;  // "" for none
};
struct PIN_PLAN {
    std::string name;
    BSG_END_POINT::DIRECTION direction;
    std::vector<int> indices;
    std::string net, bidir_net, icd_name;
};
// Owns copies of names and values, not pointers into a netlist, because the netlist it was read
// from is destroyed at the end of its timed pass. The vectors keep the netlist's order for the
// replay.
struct PLAN {
    std::vector<NODE_PLAN> nodes;
    std::vector<PIN_PLAN> pins;
};

// Runs once per size, on the first imported netlist. Absent nets become empty strings, which
// build_directly() takes as nothing to connect.
PLAN plan_of(const BSG_NETLIST& netlist) {
    PLAN plan;
    for (const BSG_NODE* node : netlist.get_nodes()) {
        NODE_PLAN& n = plan.nodes.emplace_back();
        n.name = node->get_name();
        n.type = node->get_node_type();
        n.params = node->get_params();
        n.atom_id = node->get_properties().get_int("atom_id");
        n.location = node->get_properties().get_string("location");
        for (const BSG_PORT* port : node->get_ports()) {
            // The property that is present tells inputs from outputs: a port without the input key
            // is read as an output. The chosen key is stored along with its value, so the replay
            // needn't decide again.
            const bool input = port->get_properties().has_int_key("db_input_port_type");
            const char* key = input ? "db_input_port_type" : "db_output_port_type";
            n.ports.push_back({port->get_name(), port->get_direction(), port->get_bus_indices(),
                               port->get_connection_type(),
                               port->get_net() != nullptr ? port->get_net()->get_name() : std::string(), key,
                               port->get_properties().get_int(key)});
        }
    }
    for (const BSG_PIN* pin : netlist.get_pins())
        plan.pins.push_back(
            {pin->get_name(), pin->get_direction(), pin->get_bus_indices(),
             pin->get_net() != nullptr ? pin->get_net()->get_name() : std::string(),
             pin->get_bidir_net() != nullptr ? pin->get_bidir_net()->get_name() : std::string(),
             pin->get_properties().get_string("icd_name")});
    return plan;
}

// Replays the plan through the generator's calls alone, without touching the atom netlist, so its
// time is the floor that the import is measured against. Nodes and their ports come first, then
// the pins.
void build_directly(const PLAN& plan, BSG_NETLIST& netlist) {
    for (const NODE_PLAN& n : plan.nodes) {
        BSG_NODE* node = netlist.create_node_if_needed(n.name).node;
        node->set_node_type(n.type);
        for (const BSG_NODE::PARAM& param : n.params)
            node->add_param(param.name, param.value, param.type);
        for (const PORT_PLAN& p : n.ports) {
            auto* port = new BSG_PORT(node, p.name, p.direction, p.indices, BSG_PORT::CONNECTED);
            // Replaces the CONNECTED given to the constructor with the type recorded from the
            // import.
            port->set_connection_type(p.type);
            // Nets are given by name only, with no separate call here to create them; the net
            // count compared in run() comes from these names and those of the pins.
            if (!p.net.empty())
                port->connect_net(p.net);
            port->get_properties().set_int(p.key, p.value);
            // The port is handed over last, after its type, net and property are set.
            node->add_port(port);
        }
        node->get_properties().set_int("atom_id", n.atom_id);
        if (!n.location.empty())
            node->get_properties().set_string("location", n.location);
    }
    for (const PIN_PLAN& p : plan.pins) {
        auto* pin = new BSG_PIN(&netlist, p.name, p.direction, p.indices);
        // Unlike a port, a pin joins the netlist before its property and nets are set.
        netlist.add_pin(pin);
        if (!p.icd_name.empty())
            pin->get_properties().set_string("icd_name", p.icd_name);
        if (!p.net.empty())
            pin->connect_net(p.net);
        if (!p.bidir_net.empty())
            pin->set_bidir_net(p.bidir_net);
    }
}

// The locals depend on each other in order of declaration: the netlist's names live in the
// namespace, the chip holds the netlist and the proxy points at the chip. They are destroyed in
// reverse, so nothing outlives what it uses.
RESULT run(size_t atoms) {
    RESULT r;
    r.atoms = atoms;
    auto ns = HDB_NAMESPACE::create("bench", "top");
    auto chip = std::make_unique<CDB_CHIP_DB_ENTRY>();
    chip->set_base_family_enum(FAMILY);
    chip->set_user_family_enum(FAMILY);
    chip->set_atom_netlist(cdb_bench_mixed_netlist(*ns, atoms).release());
    BENCH_PROXY proxy(chip.get());
    const BENCH_NAMES names;
    r.walk_seconds = best_of_three([&] { r.walked = plain_walk(*chip->get_atom_netlist(), names); });
    PLAN plan;
    // The fresh netlist is local to the pass, so its destruction is timed as well; the direct
    // build below does the same, which keeps the two figures comparable.
    r.import_seconds = best_of_three([&] {
        auto netlist = std::make_unique<BSG_NETLIST>();
        bsgi_import_atom_netlist(netlist.get());
        r.nodes = netlist->get_nodes().size();
        r.nets = netlist->get_num_nets();
        // Only the first pass finds the plan empty and pays for the copying; the later passes time
        // the import alone, and the best of three is what counts.
        if (plan.nodes.empty())
            plan = plan_of(*netlist);
    });
    r.direct_seconds = best_of_three([&] {
        auto netlist = std::make_unique<BSG_NETLIST>();
        build_directly(plan, *netlist);
        // Compares the counts of nodes, nets and pins, not their names or properties. Each pass
        // overwrites the flag, so the last one decides.
        r.same = netlist->get_nodes().size() == r.nodes && netlist->get_num_nets() == r.nets &&
                 netlist->get_pins().size() == plan.pins.size();
    });
    return r;
}

// The size run in a child process of its own.
bool run_in_child(size_t atoms, RESULT* result) {
    // The qualified name is needed: unqualified, the call would find this function instead of the
    // shared helper.
    return bsgi_bench::run_in_child([&] { return run(atoms); }, result);
}

const char* verdict(bool met) {
    return met ? "met" : "NOT met";
}

}  // namespace

// An optional argument divides the atom counts (a quick run of smaller netlists).
int main(int argc, char** argv) {
    // Text that isn't a number gives 0 from atoi, and max raises that and negative values to 1, so
    // the divisions below never divide by zero.
    const size_t divisor = argc > 1 ? static_cast<size_t>(std::max(1, std::atoi(argv[1]))) : 1;
    RESULT runs[3];
    // A divisor of 10 gives 2,500, 10,000 and 25,000 atoms, leaving the ratios of 4 and 10 between
    // the sizes as they are. It must not exceed 25,000, or the smallest netlist would have no
    // atoms.
    const size_t sizes[3] = {25000 / divisor, 100000 / divisor, 250000 / divisor};
    // Stops at the first size whose child fails or whose direct build differs in its counts,
    // before any ratio is worked out from the results.
    for (int i = 0; i < 3; ++i)
        if (!run_in_child(sizes[i], &runs[i]) || !runs[i].same) {
            std::printf("the %zu-atom run failed\n", sizes[i]);
            return 1;
        }
    // Microseconds per atom: 0.5 s for 100,000 atoms is 5 us.
    const auto per_atom = [](const RESULT& r) {
        return r.import_seconds / static_cast<double>(r.atoms) * 1e6;
    };
    for (const RESULT& r : runs) {
        const double ratio = r.import_seconds / r.direct_seconds;
        std::printf(
            "%7zu atoms: import %.3f s (%zu nodes, %zu nets, %.2f us per atom), direct build %.3f s, "
            "plain walk %.3f s; import / direct %.2f (goal <= 3, %s)\n",
            r.atoms, r.import_seconds, r.nodes, r.nets, per_atom(r), r.direct_seconds, r.walk_seconds, ratio,
            verdict(ratio <= 3));
        bench_goal_at_most(("import / direct, " + std::to_string(r.atoms) + " atoms").c_str(), ratio, 3);
    }
    // The second size has 4 times the atoms of the first, so linear growth gives 4 and the goal of
    // 4.4 leaves a tenth on top.
    const double growth = runs[1].import_seconds / runs[0].import_seconds;
    // Linear cost gives 1 here. For example, 0.1 s for 25,000 atoms is 4 us each and 1.2 s for
    // 250,000 is 4.8 us, a ratio of 1.2, which is within the goal.
    const double flat = per_atom(runs[2]) / per_atom(runs[0]);
    std::printf("time ratio %zu/%zu atoms: import %.2f (goal <= 4.4, %s), direct %.2f, plain walk %.2f\n",
                runs[1].atoms, runs[0].atoms, growth, verdict(growth <= 4.4),
                runs[1].direct_seconds / runs[0].direct_seconds, runs[1].walk_seconds / runs[0].walk_seconds);
    std::printf("cost per atom %zu/%zu atoms: %.2f (goal <= 1.3, %s)\n", runs[2].atoms, runs[0].atoms, flat,
                verdict(flat <= 1.3));
    bench_goal_at_most("import time, 4x the atoms", growth, 4.4);
    bench_goal_at_most("import cost per atom, 10x the atoms", flat, 1.3);
    return 0;
}
