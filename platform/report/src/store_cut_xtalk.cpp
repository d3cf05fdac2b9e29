// The crosstalk helpers of the fitter report: nets of the current chip's routing as a forest, the
// avoidance partitions and the statistics file.
#include <fstream>
#include <mutex>

#include "cmp_kcu_facade.h"
#include "core_fio.h"
#include "devstore_dsym.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"

namespace {

// Guards the list behind dump_calls, which takes no lock itself, so each caller must hold this
// mutex while using the reference.
std::mutex g_dump_mutex;
std::vector<CUT_PR_XTALK_DUMP_CALL>& dump_calls() {
    static std::vector<CUT_PR_XTALK_DUMP_CALL> calls;
    return calls;
}

// Walks from the facade to its database section, the chip entry and the routing. A missing link at
// any step makes the result null.
const CDB_RE_ROUTING* current_routing() {
    CMP_FACADE* facade = KCU_FACADE_UTIL::get_instance()->get_facade();
    HDB_NAMESPACE* ns = facade != nullptr ? facade->get_hdb_section() : nullptr;
    const CDB_CHIP_DB_ENTRY* chip = ns != nullptr ? CDB_CMP_ENTRY::get_chip_db_entry(ns) : nullptr;
    return chip != nullptr ? chip->get_routing() : nullptr;
}

}  // namespace

// Copies each routed net into the forest as a tree and, on the way, gathers the wire ids and the
// atoms behind the ports. The three outputs are allocated before the routing is looked up, so
// without routing the caller receives empty objects rather than null.
void collect_pr_xtalk_data(const KHD_DESIGN*, const CDB_ATOM_NETLIST*, U2B2_PORT_MAP_INTERFACE*,
                           CUT_RPT_PR_XTALK_FOREST*& forest,
                           KTL_HASH_LITE<unsigned, bool>*& interesting_wires,
                           KTL_HASH_LITE<unsigned, CDB_ATOM_NODE*>*& port_atoms) {
    forest = new CUT_RPT_PR_XTALK_FOREST();
    interesting_wires = new KTL_HASH_LITE<unsigned, bool>();
    port_atoms = new KTL_HASH_LITE<unsigned, CDB_ATOM_NODE*>();
    const CDB_RE_ROUTING* routing = current_routing();
    if (routing == nullptr)
        return;
    // Output port types are shifted by this amount to keep them apart from input types in the one
    // kind field. With a value of 100, output type 3 is stored as 103 and input type 3 stays 3.
    const int max_input = dsym_get_max_enum();
    for (int root : routing->net_roots()) {
        // Each entry pairs a routing element with the forest index of its parent; NONE marks a
        // root. An explicit stack keeps deep nets from using up the call stack.
        std::vector<std::pair<int, int>> stack{{root, KGL::NONE}};
        while (!stack.empty()) {
            auto [e, parent] = stack.back();
            stack.pop_back();
            const CDB_RE_NODE_WORD word = routing->node(e);
            CDB_RE_STITCHED_NETWORK_NODE value;
            if (cdb_re_is_gid_word(word)) {
                value.value = static_cast<int>(static_cast<uint32_t>(word));
                interesting_wires->set(static_cast<uint32_t>(word), true);
            } else if (cdb_re_is_port_word(word)) {
                const CDB_RE_PORT& port = routing->ports()[static_cast<size_t>(word)];
                value.value = static_cast<int>(port.atom);
                value.kind = port.output ? port.port_type + max_input : port.port_type;
                CDB_ATOM_NODE* atom = nullptr;
                if (port.output) {
                    if (const CDB_ATOM_OTERM* term = routing->port_oterm(word))
                        atom = term->get_atom();
                } else if (const CDB_ATOM_ITERM* term = routing->port_iterm(word)) {
                    atom = term->get_atom();
                }
                // The table is keyed by the atom number stored in the port, the same number placed
                // in the node's value, so a node can be traced back to its atom. Ports whose
                // terminal gives no atom are left out.
                if (atom != nullptr)
                    port_atoms->set(static_cast<unsigned>(port.atom), atom);
            }
            // The node is added before its children are pushed, because they need its index as
            // their parent.
            const int index =
                parent == KGL::NONE ? forest->add_root(value) : forest->add_child(parent, value);
            std::vector<int> children;
            for (int c = routing->stitched_first_child(e); c >= 0; c = routing->stitched_next_sibling(c))
                children.push_back(c);
            // Pushing in reverse makes the first sibling come off the stack first. Children A, B,
            // C are pushed as C, B, A, and the whole subtree of A is finished before B starts.
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                stack.emplace_back(*it, index);
        }
    }
}

// Keeps the order of pr_partition_ids. The driving partition is left out, and so is a partition
// for which no boxes are known.
std::vector<std::pair<int, CUT_RPT_PR_XTALK_BOXES>> get_avoidance_pr_partitions(
    int driving_partition_id, std::vector<int> pr_partition_ids,
    KTL_HASH_LITE<int, CUT_RPT_PR_XTALK_BOXES> pr_region_boxes) {
    std::vector<std::pair<int, CUT_RPT_PR_XTALK_BOXES>> avoidance;
    for (int id : pr_partition_ids) {
        const CUT_RPT_PR_XTALK_BOXES* boxes = pr_region_boxes.find(id);
        if (id != driving_partition_id && boxes != nullptr)
            avoidance.emplace_back(id, *boxes);
    }
    return avoidance;
}

bool dump_pr_xtalk_info(const std::string& file_name, const KHD_DESIGN*, const CUT_RPT_PR_XTALK_STATS& stats,
                        const std::vector<CUT_RPT_PR_XTALK_PARTITION>& partitions,
                        const KTL_HASH_LITE<unsigned, CDB_ATOM_NODE*>&) {
    {
        // The call is recorded before the file is opened, so it is listed even when writing fails.
        // The inner scope releases the mutex before any file work starts.
        std::lock_guard<std::mutex> lock(g_dump_mutex);
        dump_calls().push_back({file_name, stats, partitions.size()});
    }
    FIO_OUTPUT_FILE output(file_name);
    if (!output.open())
        return false;
    std::ostream& out = output.stream();
    out << "PR crosstalk statistics\n"
        << "Aggressed nodes: " << stats.aggressed_nodes << "\n"
        << "Aggressed nets: " << stats.aggressed_nets << "\n"
        << "Aggressed nets from multiple PR partitions: " << stats.aggressed_nets_from_multiple_partitions
        << "\n";
    for (const CUT_RPT_PR_XTALK_PARTITION& partition : partitions) {
        out << "Partition " << partition.get_partition_id() << ": " << partition.nets().size()
            << " aggressed nets\n";
        for (const CUT_RPT_PR_XTALK_NET& net : partition.nets())
            out << "  net " << net.get_root().value << ": " << net.get_num_nodes() << " aggressed nodes\n";
    }
    // Success depends on the commit, not just on opening the file and streaming the text.
    return output.commit();
}

// Returns a copy made under the lock, so the caller can go through it while further dumps are
// recorded.
std::vector<CUT_PR_XTALK_DUMP_CALL> cut_get_pr_xtalk_dump_calls() {
    std::lock_guard<std::mutex> lock(g_dump_mutex);
    return dump_calls();
}

void cut_clear_pr_xtalk_dump_calls() {
    std::lock_guard<std::mutex> lock(g_dump_mutex);
    dump_calls().clear();
}
