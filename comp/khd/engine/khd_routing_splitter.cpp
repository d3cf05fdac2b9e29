/*
 * Cuts one partition's share out of the flat routing of the chip. First the node words on clock
 * paths that cross the partition's boundary are gathered, then two sets of nodes, its own and
 * those of others, are filled from dangling wires and from the ownership of clock drivers. The
 * extraction takes these sets, and nets that come out in several pieces are joined afterwards.
 * Clock paths are divided at cut points, and ownership is found by following a driver's fanout
 * across the hierarchy. The sets must be complete before the extraction runs.
 */
#include "khd_routing_splitter_sys.h"

#include <algorithm>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_model_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "khd_unit_test_sys.h"
#include "kpr_interface_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"

namespace {
constexpr int k_sclk_element = 318;
constexpr int k_deepest_sclk_element = 659;
constexpr int k_deepest_sclk_level = 2;
constexpr int k_new_sclk_rules_family = 73;

KHD_DESIGN& root_design() {
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    KHD_ASSERT(design);
    return *design;
}

// The PR splitter data of the root design, or null.
const KPR::SPLITTER_DATA* splitter_data() {
    return root_design().get_pr_interface().get_splitter_data();
}

// Where a clock path may be cut: a deepest preserved SCLK or a node the PR splitter data know.
bool is_cut_point(const DYGR_ROUTE_INFO* rt_info, const KPR::SPLITTER_DATA* splitter, CDB_RE_NODE_WORD word) {
    const auto node = static_cast<unsigned>(word);
    return KHD_ROUTING_SPLITTER::is_deepest_preserved_sclk(rt_info, node) ||
           (splitter != nullptr && splitter->get_shared_clock_region(node) != -1);
}

std::string hpath_of(const CDB_ATOM_OTERM* oterm) {
    return oterm != nullptr ? oterm->get_string_hpath() : std::string();
}

// The elements of a routing by the term their port entry names, one table sorted by term: one walk
// of the routing instead of one per term looked up.
class TERM_INDEX {
  public:
    // output: the net roots that start at output terms; else every element that ends at an input term.
    TERM_INDEX(const CDB_RE_ROUTING& routing, bool output) {
        std::vector<std::pair<uint64_t, int>> entries;
        const auto add = [&](int e) {
            const CDB_RE_NODE_WORD w = routing.node(e);
            // A port word doubles as an index into the port table, so words of other kinds and
            // words past its end are left out.
            if (!cdb_re_is_port_word(w) || static_cast<size_t>(w) >= routing.ports().size())
                return;
            const CDB_RE_PORT& port = routing.ports()[w];
            if (port.output == output)
                entries.emplace_back(key(port.atom, port.port_type, port.literal), e);
        };
        if (output) {
            // Without a driver entry in the port table no net starts at a term: the chain of roots
            // (one cache line each) is not followed.
            if (std::none_of(routing.ports().begin(), routing.ports().end(),
                             [](const CDB_RE_PORT& port) { return port.output; }))
                return;
            // A root with a stitch continues a piece held elsewhere in the routing, so it is not
            // the start of a net.
            for (int r = routing.first_root(); r >= 0; r = routing.element(r).next_sibling)
                if (routing.element(r).stitch < 0)
                    add(r);
        } else {
            for (size_t e = 0; e < routing.size(); ++e)
                if (routing.element(static_cast<int>(e)).in_use)
                    add(static_cast<int>(e));
        }
        // Elements of one term stay in routing order.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        m_keys.reserve(entries.size());
        m_elements.reserve(entries.size());
        for (const auto& [k, e] : entries) {
            m_keys.push_back(k);
            m_elements.push_back(e);
        }
    }
    bool empty() const { return m_keys.empty(); }
    // The span points into this index and must not outlive it; it is empty when the term has no
    // element. With the sorted keys 5, 7, 7, 9 a search for 7 gives positions 1 up to 3, so the
    // span starts at the second element and has length 2.
    std::span<const int> find(const CDB_ATOM_NODE* atom, int port_type, int literal) const {
        const auto [first, last] =
            std::equal_range(m_keys.begin(), m_keys.end(), key(atom->get_id(), port_type, literal));
        return {m_elements.data() + (first - m_keys.begin()), static_cast<size_t>(last - first)};
    }

  private:
    // Packs the atom into the upper 32 bits, the port type above bit 16 and the literal into the
    // low 16: atom 3, port type 2, literal 5 give 0x300020005. The literal is narrowed to 16
    // unsigned bits first, so that a value of -1 becomes 0xFFFF and does not spread its sign over
    // the other two parts. Table entries and lookups must both go through this function.
    static uint64_t key(CDB_ATOM_ID atom, int port_type, int literal) {
        return (static_cast<uint64_t>(atom) << 32) ^
               (static_cast<uint64_t>(static_cast<uint32_t>(port_type)) << 16) ^
               static_cast<uint64_t>(static_cast<uint16_t>(literal));
    }
    std::vector<uint64_t> m_keys;
    std::vector<int> m_elements;
};

// The clock terminals the partition sees, each given to f once or more: its own drivers, and the
// drivers in its subtree that feed its boundary atoms.
template <class F>
void for_each_clock_candidate(const KHD_PARTITION& partition, F&& f) {
    std::unordered_set<const CDB_ATOM_NETLIST*> tree_netlists;
    // Partitions of the subtree may lack a netlist and are passed over, but the partition itself
    // needs one, as its netlist is read below without that question.
    for (const KHD_PARTITION& p : partition.tree())
        if (p.get_state(KHD_PARTITION::s_unspecified).has_netlist())
            tree_netlists.insert(&p.get_state(KHD_PARTITION::s_unspecified).get_netlist());
    const CDB_ATOM_NETLIST& netlist = partition.get_state(KHD_PARTITION::s_unspecified).get_netlist();
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::LOCAL)) {
        for (const CDB_ATOM_OTERM* oterm : atom->oterms()) {
            if (oterm == nullptr)
                continue;
            if (!atom->is_hierarchical()) {
                f(oterm);
                continue;
            }
            // The output of a boundary atom is driven from the other side of the boundary. Its
            // counterpart there is an input term, and the flattened search from that term leads
            // through further levels to the real driver.
            const CDB_ATOM_ITERM* inside = cdb_hier_get_equivalent_iterm(oterm);
            const CDB_ATOM_OTERM* source =
                inside != nullptr ? inside->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
            // A driver outside the subtree can also reach a boundary atom, by passing through the
            // child. It is dropped, as it does not belong to what lies below this partition.
            if (source != nullptr && tree_netlists.count(source->get_atom()->get_parent_netlist()) != 0)
                f(source);
        }
    }
}

const CDB_ROUTING_MODEL* routing_model_of(const KHD_PARTITION& partition) {
    const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
    return state.has_routing() ? &state.get_routing() : nullptr;
}

// Copies what hangs below from (not yet below into) below into, children matched by their node.
void graft(CDB_RE_ROUTING& routing, int into, int from) {
    if (routing.element(from).first_child < 0)
        return;
    // If two children hold the same node, the first one is kept as the place to merge into.
    // Elements without a node cannot be told apart, so they stay out of the map and are always
    // added anew.
    std::unordered_map<CDB_RE_NODE_WORD, int> children;
    for (int d = routing.element(into).first_child; d >= 0; d = routing.element(d).next_sibling)
        if (routing.node(d) != CDB_RE_NO_NODE)
            children.emplace(routing.node(d), d);
    for (int c = routing.element(from).first_child; c >= 0; c = routing.element(c).next_sibling) {
        const CDB_RE_NODE_WORD word = routing.node(c);
        const auto it = word != CDB_RE_NO_NODE ? children.find(word) : children.end();
        graft(routing, it != children.end() ? it->second : routing.add_child(into, word), c);
    }
}

// A routing-graph node lies on one net, and a net has one driver. The flat routing a load merges from the
// partitions' routings holds a net that crosses partitions once per partition (each piece with the driver,
// some with a node kept alone), and a partition's share then meets a driver or a node again at the root of
// a later net: that net is grafted where its root's node was met first (below a root rather than at one)
// and removed.
void join_repeated_nets(CDB_RE_ROUTING& routing) {
    bool again = true;
    while (again) {
        again = false;
        // Where each root's node was met first: the first root, and for a routing-graph node the first
        // element below a root that holds it (looked for only when a net starts at such a node).
        std::unordered_map<CDB_RE_NODE_WORD, int> place;
        bool repeated = false;
        bool node_roots = false;
        for (int root : routing.net_roots())
            if (const CDB_RE_NODE_WORD word = routing.node(root); word != CDB_RE_NO_NODE) {
                node_roots = node_roots || cdb_re_is_gid_word(word);
                // emplace leaves an existing entry alone, so the first root with a word keeps its
                // place, and a failed insertion shows that the word is repeated.
                repeated = !place.emplace(word, root).second || repeated;
            }
        // Roots at ports can only repeat each other. Without a repeat, and without a net that
        // starts at a routing-graph node, there is nothing to join and the walk over the elements
        // is saved.
        if (!repeated && !node_roots)
            return;
        if (node_roots)
            for (int e = 0; e < static_cast<int>(routing.size()); ++e) {
                if (!routing.is_used(e) || routing.element(e).parent < 0 || routing.is_stitch(e) ||
                    !cdb_re_is_gid_word(routing.node(e)))
                    continue;
                const auto it = place.find(routing.node(e));
                // The entry changes only while it still points to a root. With a root 10 and later
                // elements 14 and 20 below other roots, all on one node, the entry goes from 10 to
                // 14 and then stays, as 14 has a parent.
                if (it != place.end() && routing.element(it->second).parent < 0)
                    it->second = e;
            }
        std::vector<std::pair<int, int>> joins;  // (where, net)
        std::unordered_set<int> joined;
        // The root that is itself the recorded place stays, and the others with its word are to be
        // grafted there. Roots without a node were never recorded, so they find no entry.
        for (int root : routing.net_roots())
            if (const auto it = place.find(routing.node(root)); it != place.end() && it->second != root) {
                joins.emplace_back(it->second, root);
                joined.insert(root);
            }
        const auto root_of = [&](int e) {
            while (routing.element(e).parent >= 0)
                e = routing.element(e).parent;
            return e;
        };
        bool progress = false;
        for (const auto& [where, net] : joins) {
            // Grafted into a net that goes in this round too, it waits for the next.
            if (joined.count(root_of(where)) != 0) {
                again = true;
                continue;
            }
            graft(routing, where, net);
            // graft has only copied the net, so the old one is removed now; otherwise its nodes
            // would be held twice.
            routing.remove(net);
            progress = true;
        }
        // Two nets that each hold the node of the other's root are both marked as joined, so both
        // would wait forever. A round without a graft ends the work and leaves such nets as they
        // are.
        if (!progress)
            return;
        routing.compress();
    }
}

}  // namespace

// Without route info the answer follows from the number alone: the global bit is cleared and the
// rest must end in 999, so 1999 is accepted and 2000 is not. With route info, one element type is
// accepted outright, and the other only if its descriptor gives the deepest level.
bool KHD_ROUTING_SPLITTER::is_deepest_preserved_sclk(const DYGR_ROUTE_INFO* rt_info, unsigned gid) {
    if (rt_info == nullptr) {
        msg_local_vdebug("KHD", 2,
                         "Using unit test mode for KHD_ROUTING_SPLITTER::is_deepest_preserved_sclk");
        return (gid & ~DEV_GLOBAL_ID_BIT) % 1000 == 999;
    }
    const DYGR_ROUTE_ELEMENT* re = rt_info->get_route_element(gid);
    KHD_ASSERT(re);
    const int type = re->get_element_enum();
    if (type == k_deepest_sclk_element)
        return true;
    if (type != k_sclk_element)
        return false;
    int first = 0;
    int second = 0;
    std::string name;
    // The descriptor call fills all three variables, but only the second is used, as the level to
    // compare.
    rt_info->get_element_descriptor(static_cast<DEV_ELEMENT_ENUM>(k_sclk_element), re->get_index(), &first,
                                    &second, &name);
    return second == k_deepest_sclk_level;
}

// Returns a new routing that the caller owns. The clock words and both node sets are prepared
// first, because extract_partition takes them as finished input.
CDB_RE_ROUTING* KHD_ROUTING_SPLITTER::get_routing_for_partition(KHD_PARTITION* partition) {
    GEN_PROFILER profiler("KHD", "KHD_ROUTING_SPLITTER::get_routing_for_partition", "Databases");
    KHD_DESIGN& design = root_design();
    const DYGR_ROUTE_INFO* rt_info = nullptr;
    // In a unit test there is no device to ask, and rt_info stays null. That is what switches
    // is_deepest_preserved_sclk to its rule on numbers.
    if (!KHD_UNIT_TEST::unit_test()) {
        DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
        KHD_ASSERT(dev_device != nullptr);
        DEV_DIE_INFO* die_info = dev_device->get_die_info();
        KHD_ASSERT(die_info != nullptr);
        const DYGR_DIE_INFO* dygr = die_info->get_dygr_die_info();
        rt_info = dygr != nullptr ? dygr->get_route_info() : nullptr;
        KHD_ASSERT(rt_info != nullptr);
    }
    const CDB_RE_ROUTING* flat = design.get_flat().get_chip_db().get_routing();

    // Holds whole node words, whereas classify_clock_tree_gids puts bare identifiers from
    // cdb_re_gid_of into the other two sets. The two kinds must not be mixed.
    NODE_WORD_SET clock_gids;
    assign_clock_path_gids(flat, *partition, rt_info, clock_gids);

    // The sets start with the wires left dangling in the stored routings: those of this partition
    // go to own, those of the other partitions to others. A partition without a stored routing
    // adds nothing.
    GID_SET own;
    if (const CDB_ROUTING_MODEL* model = routing_model_of(*partition))
        own.insert(model->get_dangling_wires().begin(), model->get_dangling_wires().end());
    GID_SET others;
    for (const KHD_PARTITION& other : design.get_partitions()) {
        if (&other == partition)
            continue;
        if (const CDB_ROUTING_MODEL* model = routing_model_of(other))
            others.insert(model->get_dangling_wires().begin(), model->get_dangling_wires().end());
    }

    auto re_routing = std::make_unique<CDB_RE_ROUTING>();
    const KHD_STATE& state = partition->get_state(KHD_PARTITION::s_unspecified);
    const CDB_ATOM_NETLIST& netlist = state.get_netlist();
    re_routing->attach_atom_netlist(&netlist, CDB_TRAVERSE::FLATTEN);
    // A partition that keeps its results is split with the port entries of its stored routing, so that
    // the share of an unchanged design numbers its ports as stored.
    const CDB_ROUTING_MODEL* stored = routing_model_of(*partition);
    // port_word is called for its effect on the port table, so its result is dropped. The entries
    // have to go in before the extraction adds further ports.
    if (stored != nullptr && stored->get_routing() != nullptr &&
        KHD_DATABASE_MODEL_UTILS::khd_is_state_read_only(state))
        for (const CDB_RE_PORT& port : stored->get_routing()->ports())
            re_routing->port_word(port);
    // Adds to both sets, so it has to run before the extraction. Here and in the next call others
    // comes before own; both have the same type, so swapped arguments would compile without a
    // word.
    classify_clock_tree_gids(*partition, *flat, rt_info, others, own);
    flat->extract_partition(netlist, *re_routing, clock_gids, others, own);
    join_repeated_nets(*re_routing);
    return re_routing.release();
}

// The flattened fanout looks through the hierarchy, so a global load in another partition counts
// as well. The first one found settles it.
bool KHD_ROUTING_SPLITTER::has_global_fanout(const CDB_ATOM_OTERM& oterm) {
    for (const CDB_ATOM_ITERM* iterm : oterm.cfanout(CDB_TRAVERSE::FLATTEN))
        if (iterm->is_global())
            return true;
    return false;
}

void KHD_ROUTING_SPLITTER::assign_clock_path_gids(const CDB_RE_ROUTING* flat, KHD_PARTITION& partition,
                                                  const DYGR_ROUTE_INFO* rt_info,
                                                  NODE_WORD_SET& clock_words) {
    // Cleared before the early returns below, so that a caller never sees words from an earlier
    // partition.
    clock_words.clear();
    if (flat == nullptr || flat->first_root() == -1)
        return;
    KHD_DESIGN& design = root_design();
    // Unless the split is forced, clock paths are assigned only when at least one partition is
    // recompilable; otherwise the set stays empty.
    if (!cfg_is_on("khd_force_boundary_split", false)) {
        bool has_pr = false;
        for (const KHD_PARTITION& p : design.get_partitions())
            has_pr = has_pr || p.is_root_recompilable();
        if (!has_pr) {
            khd_debug_printf(2, "No PR partitions in design!");
            return;
        }
    }
    const bool debug = CDB_RE_ROUTING_INI::debug_mode();
    const KPR::SPLITTER_DATA* splitter = design.get_pr_interface().get_splitter_data();
    const CDB_ATOM_NETLIST& netlist = partition.get_state(KHD_PARTITION::s_unspecified).get_netlist();
    const TERM_INDEX sinks(*flat, false);
    const auto elements_for_iterm = [&](const CDB_ATOM_ITERM* iterm) {
        return sinks.find(iterm->get_atom(), iterm->get_port_type(), iterm->get_literal_index());
    };

    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::LOCAL)) {
        // Up from the atom's clock inputs to the nearest cut point.
        for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
            const CDB_ATOM_ITERM* iterm = *it;
            const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::LOCAL);
            // Only global inputs whose source is found within the local netlist start a walk
            // upwards.
            if (!iterm->is_global() || source == nullptr)
                continue;
            for (int e : elements_for_iterm(iterm)) {
                bool stopped = false;
                // Goes from the sink towards the driver and takes in each node up to and including
                // the first cut point. With n1, n2 and n3 above the sink and n2 a cut point, n1
                // and n2 are inserted and n3 is not. Port words on the way are stepped over.
                for (int m = e; m != -1 && !stopped; m = flat->stitched_parent(m)) {
                    const CDB_RE_NODE_WORD word = flat->node(m);
                    if (!cdb_re_is_gid_word(word))
                        continue;
                    // A word that is already in the set was reached by an earlier walk, which has
                    // dealt with the way up from there. Setting stopped also keeps the message
                    // about a missing SCLK from being printed.
                    if (!clock_words.insert(static_cast<uint32_t>(word)).second) {
                        stopped = true;
                        break;
                    }
                    if (debug)
                        khd_debug_printf(2, "Cross partition path from parent gid: %u",
                                         static_cast<unsigned>(word));
                    stopped = is_cut_point(rt_info, splitter, word);
                }
                if (!stopped && debug)
                    khd_debug_printf(2, "No SCLK found for iterm %d (%s) from oterm %s",
                                     static_cast<int>(atom->get_id()), iterm->get_atom()->get_hpath().c_str(),
                                     hpath_of(source).c_str());
            }
        }
        // Down from the atom's clock drivers into child partitions.
        if (atom->is_hierarchical())
            continue;
        for (auto ot = atom->begin_oterm(); ot != atom->end_oterm(); ++ot) {
            const CDB_ATOM_OTERM* oterm = *ot;
            if (!has_global_fanout(*oterm))
                continue;
            for (const CDB_ATOM_ITERM* iterm : oterm->cfanout(CDB_TRAVERSE::FLATTEN)) {
                // A load whose local source is this very term lies in the same netlist, so the
                // path to it crosses no boundary.
                if (iterm->get_source(CDB_TRAVERSE::LOCAL) == oterm)
                    continue;
                const bool global = iterm->is_global();
                for (int e : elements_for_iterm(iterm)) {
                    bool found = false;
                    bool joined = false;  // met a path assigned before: no message
                    // Here the walk does not end at a cut point but goes on towards the driver
                    // until it runs out of parents or meets a word already assigned.
                    for (int m = e; m != -1; m = flat->stitched_parent(m)) {
                        const CDB_RE_NODE_WORD word = flat->node(m);
                        if (!cdb_re_is_gid_word(word))
                            continue;
                        if (clock_words.count(static_cast<uint32_t>(word)) != 0) {
                            joined = true;
                            break;
                        }
                        found = found || is_cut_point(rt_info, splitter, word);
                        // For a global load the nodes below the first cut point are left out,
                        // while that node and those above it are taken: with n1, n2, n3 above the
                        // sink and n2 the cut point, n2 and n3 go in. For a load that is not
                        // global, n1 goes in as well.
                        if (found || !global) {
                            if (debug)
                                khd_debug_printf(2,
                                                 global ? "Cross partition path to child gid: %u"
                                                        : "Local cross partition path to child gid: %u",
                                                 static_cast<unsigned>(word));
                            clock_words.insert(static_cast<uint32_t>(word));
                        }
                    }
                    if (!found && !joined && debug)
                        khd_debug_printf(2, "No SCLK found for path into child iterm %d (%s) from oterm %s",
                                         static_cast<int>(iterm->get_atom()->get_id()),
                                         iterm->get_atom()->get_hpath().c_str(), hpath_of(oterm).c_str());
                }
            }
        }
    }
    khd_debug_printf(2, "Assigned %u routing gids for clock paths to partition %s",
                     static_cast<unsigned>(clock_words.size()), partition.get_partition_name().c_str());
}

// Neither set is cleared, and the ownership test runs over the whole of candidates, including
// terms the caller had put there before. owned receives those of them that have this partition's
// netlist among their owners.
void KHD_RE_ROUTING_SPLITTER::get_owned_oterms_using_clock_ownership_rules(const KHD_PARTITION& partition,
                                                                           OTERM_SET& owned,
                                                                           OTERM_SET& candidates,
                                                                           std::optional<bool> rules) {
    GEN_PROFILER profiler("KHD", "KHD_RE_ROUTING_SPLITTER::get_owned_oterms_using_clock_ownership_rules",
                          "Databases");
    // Settled once here and handed down, so that each candidate is judged by the same rules.
    const bool new_rules = rules ? *rules : KHD_ROUTING_SPLITTER::use_new_sclk_ownership_rules();
    for_each_clock_candidate(partition, [&](const CDB_ATOM_OTERM* oterm) { candidates.insert(oterm); });
    const CDB_ATOM_NETLIST& netlist = partition.get_state(KHD_PARTITION::s_unspecified).get_netlist();
    for (const CDB_ATOM_OTERM* candidate : candidates)
        if (KHD_ROUTING_SPLITTER::get_owners_for_clock_oterm(*candidate, new_rules).count(&netlist) != 0)
            owned.insert(candidate);
}

// Follows the driver's fanout through the hierarchy and returns the netlists that own it. Under
// the new rules each netlist with a global load on an ordinary atom is an owner. Under both rules
// the netlist held in source when the walk ends is one too.
KHD_ROUTING_SPLITTER::NETLIST_SET KHD_ROUTING_SPLITTER::get_owners_for_clock_oterm(
    const CDB_ATOM_OTERM& oterm, std::optional<bool> rules) {
    const bool new_rules = rules ? *rules : use_new_sclk_ownership_rules();
    NETLIST_SET owners;
    const CDB_ATOM_NETLIST* source = oterm.get_atom()->get_parent_netlist();
    // Each hierarchy crossing is one level; a linkage loop stops at the guard instead of the stack.
    constexpr int k_max_depth = 256;
    const auto visit = [&](const auto& self, const CDB_ATOM_OTERM* o, const CDB_ATOM_NETLIST* n,
                           int depth) -> void {
        if (depth > k_max_depth)
            return;
        const CDB_ATOM_NETLIST* p = o->get_atom()->get_parent_netlist();
        for (const CDB_ATOM_ITERM* iterm : o->cfanout(CDB_TRAVERSE::LOCAL)) {
            const CDB_ATOM_NODE* a = iterm->get_atom();
            const bool pass_through = a->is_hierarchical();
            // n is the netlist in which this load was found, before the crossing further down can
            // move on to the next one.
            if (new_rules && iterm->is_global() && !pass_through)
                owners.insert(n);
            if (!pass_through)
                continue;
            const CDB_ATOM_OTERM* across = cdb_hier_get_equivalent_oterm(iterm);
            if (across == nullptr)
                continue;
            const CDB_ATOM_NETLIST* n2 = n;
            if (n == p) {
                n2 = across->get_atom()->get_parent_netlist();
                // Ownership by source moves along with the first crossing. If a driver in A
                // crosses first into B and then into D, and neither leads further, source goes
                // from A to B. At the crossing into D it no longer equals A and stays at B, so the
                // old rules give B alone.
                if (source == p)
                    source = n2;
            }
            self(self, across, n2, depth + 1);
        }
    };
    visit(visit, &oterm, source, 0);
    // Added only after the walk, because visit changes source through its reference. The result
    // therefore has at least one entry, even for a driver without loads.
    owners.insert(source);
    return owners;
}

// Adds cut points to the two sets and keeps what is already in them. Other nodes of a clock tree
// are not entered, so the division falls only where a path may be cut.
void KHD_ROUTING_SPLITTER::classify_clock_tree_gids(KHD_PARTITION& partition, const CDB_RE_ROUTING& flat,
                                                    const DYGR_ROUTE_INFO* rt_info, GID_SET& others,
                                                    GID_SET& own, std::optional<bool> rules) {
    // Only the candidates a net starts at can add nodes: the owners of the others are not asked for.
    const TERM_INDEX drivers(flat, true);
    if (drivers.empty())
        return;
    std::vector<const CDB_ATOM_OTERM*> routed;
    for_each_clock_candidate(partition, [&](const CDB_ATOM_OTERM* oterm) {
        if (!drivers.find(oterm->get_atom(), oterm->get_port_type(), oterm->get_literal_index()).empty())
            routed.push_back(oterm);
    });
    // Sorted by address merely to bring repeats together. The order has no effect on the result,
    // since everything ends up in sets.
    std::sort(routed.begin(), routed.end());
    routed.erase(std::unique(routed.begin(), routed.end()), routed.end());
    const bool new_rules = rules ? *rules : use_new_sclk_ownership_rules();
    const CDB_ATOM_NETLIST& netlist = partition.get_state(KHD_PARTITION::s_unspecified).get_netlist();
    const KPR::SPLITTER_DATA* splitter = splitter_data();
    for (const CDB_ATOM_OTERM* candidate : routed) {
        // front needs a term with at least one element, which holds because routed took in only
        // terms the index knows.
        const int e =
            drivers.find(candidate->get_atom(), candidate->get_port_type(), candidate->get_literal_index())
                .front();
        // The whole tree of a driver goes one way: to own if this partition's netlist is among the
        // owners, and otherwise to others.
        GID_SET& target =
            get_owners_for_clock_oterm(*candidate, new_rules).count(&netlist) != 0 ? own : others;
        for (int m : flat.subtree_range(e)) {
            const CDB_RE_NODE_WORD word = flat.node(m);
            if (cdb_re_is_gid_word(word) && is_cut_point(rt_info, splitter, word))
                target.insert(static_cast<int>(cdb_re_gid_of(word)));
        }
    }
}

// The answer is worked out at the first call and kept for the life of the process. Outside unit
// tests the current device must therefore be set before that call, and a later change of device or
// setting has no effect.
bool KHD_ROUTING_SPLITTER::use_new_sclk_ownership_rules() {
    static const bool on = [] {
        // In a unit test the family keeps this starting value, so the first comparison below
        // succeeds and the new rules apply.
        int family = k_new_sclk_rules_family;
        if (!KHD_UNIT_TEST::unit_test()) {
            DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
            KHD_ASSERT(dev_device != nullptr);
            const DEV_BASIC_INFO* basic_info = dev_device->get_basic_info();
            KHD_ASSERT(basic_info);
            family = basic_info->get_family_enum();
        }
        // Any one of three grounds is enough: the family itself, a family with the clocking trait,
        // or the setting, which is off by default.
        return family == k_new_sclk_rules_family ||
               DEV_FAMILY_MANAGER().test_trait_of(static_cast<DEV_FAMILY_ENUM>(family),
                                                  DEV_FAMILY_TRAIT_HAS_BRISKO_STYLE_CLOCKING) ||
               cfg_is_on("cdb_re_force_new_sclk_ownership_rules", false);
    }();
    return on;
}

// Hands its arguments on unchanged and takes no part in the extraction above.
void KHD_ROUTING_SPLITTER::split_hslp_tiles(CDB_ROUTING_MODEL* model, const KHD_PARTITION* partition,
                                            const CDB_ATOM_NETLIST* netlist, const CDB_CHIP_DB_ENTRY* chip_db,
                                            const KHD_SNAPSHOT& snapshot) {
    KHD_DATABASE_MODEL_UTILS::split_hslp_tiles(model, partition, netlist, chip_db, snapshot);
}
