#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kdb_test_model.h"
#include "on_threads.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "testkit.h"

namespace cdb_routing_test {

using kv_test_support::on_threads;

// Two nets: a driver port -> g1 -> g2 -> sink port, and g5 -> g6 whose second half (g7 -> g8) is
// joined by a stitch below g6.
struct ROUTES {
    CDB_RE_ROUTING routing;
    int r1, g1, g2, sink, g5, g6, half, g8;
    ROUTES() {
        CDB_RE_NODE_WORD out = routing.port_word(CDB_RE_PORT{7, true, DB_PORT_COMBOUT, 0});
        CDB_RE_NODE_WORD in = routing.port_word(CDB_RE_PORT{9, false, DB_PORT_DATAA, 0});
        r1 = routing.add_root(out);
        g1 = routing.add_child(r1, cdb_re_word_of_gid(1));
        g2 = routing.add_child(g1, cdb_re_word_of_gid(2));
        sink = routing.add_child(g2, in);
        g5 = routing.add_root(cdb_re_word_of_gid(5));
        g6 = routing.add_child(g5, cdb_re_word_of_gid(6));
        half = routing.add_root(cdb_re_word_of_gid(7));
        g8 = routing.add_child(half, cdb_re_word_of_gid(8));
        routing.add_stitch(g6, half);
    }
};

std::vector<int> gids(const CDB_RE_ROUTING& routing, const std::vector<int>& elements) {
    std::vector<int> out;
    for (int e : elements)
        out.push_back(cdb_re_is_gid_word(routing.node(e)) ? static_cast<int>(cdb_re_gid_of(routing.node(e)))
                                                          : -1);
    return out;
}

TEST(CdbReRouting, NodeWordsAndStitchedWalks) {
    EXPECT_TRUE(cdb_re_is_gid_word(cdb_re_word_of_gid(0)));
    EXPECT_FALSE(cdb_re_is_gid_word(CDB_RE_NO_NODE));
    EXPECT_EQ(cdb_re_gid_of(cdb_re_word_of_gid(12345)), 12345u);
    EXPECT_TRUE(cdb_re_is_port_word(0));

    ROUTES t;
    CDB_RE_ROUTING& r = t.routing;
    EXPECT_EQ(r.stitched_parent(t.half), t.g6);  // across the stitch
    EXPECT_EQ(r.stitched_parent(t.g5), -1);
    EXPECT_EQ(r.stitched_first_child(t.g6), t.half);
    EXPECT_EQ(gids(r, r.subtree_range(t.g5)), (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ(r.net_roots(), (std::vector<int>{t.r1, t.g5}));  // the stitched half is no net
    EXPECT_EQ(r.stitched_next_sibling(t.r1), t.g5);
    EXPECT_EQ(r.elements(true).size(), 6u);

    // The canonical network joins the halves and sorts children by value.
    KGL::FOREST<int, int> unified = r.get_canonical_unified_network();
    EXPECT_EQ(unified.num_used(), 8u);
    r.extract_component_networks();
    EXPECT_EQ(r.get_component_network().num_used(), 6u);

    // Removing a half unstitches it; compress closes the free slots.
    r.remove(t.g1);
    EXPECT_EQ(r.num_used(), 6u);
    std::vector<int> map;
    r.compress(&map);
    EXPECT_EQ(r.size(), 6u);
    EXPECT_EQ(map[t.g1], -1);
    EXPECT_EQ(gids(r, r.subtree_range(map[t.g5])), (std::vector<int>{5, 6, 7, 8}));
}

TEST(CdbReRouting, TermsMergeAndExtract) {
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* a = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* b = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    netlist.add_node(a);
    netlist.add_node(b);
    cdb_connect(a->get_output_term(0), b->get_input_term(2));

    CDB_RE_ROUTING part;
    int root = part.add_root(part.port_word(*a->get_output_term(0)));
    int wire = part.add_child(root, cdb_re_word_of_gid(40));
    int leaf = part.add_child(wire, part.port_word(*b->get_input_term(2)));
    part.attach_atom_netlist(&netlist, CDB_TRAVERSE::LOCAL);
    EXPECT_EQ(part.find_element_for_oterm(a->get_output_term(0)), root);
    EXPECT_EQ(part.find_elements_for_iterm(b->get_input_term(2)), (std::vector<int>{leaf}));
    EXPECT_EQ(part.port_iterm(part.node(leaf)), b->get_input_term(2));

    CDB_RE_ROUTING chip;
    chip.attach_atom_netlist(&netlist, CDB_TRAVERSE::FLATTEN);
    ASSERT_TRUE(chip.merge_partition(part, [](uint32_t gid) { return gid + 100; }));
    EXPECT_EQ(gids(chip, chip.elements(true)), (std::vector<int>{140}));
    EXPECT_EQ(chip.find_element_for_oterm(a->get_output_term(0)), 0);

    // Extraction keeps the partition's nets, leaving out nodes other partitions own.
    CDB_RE_ROUTING mine;
    chip.extract_partition(netlist, mine, {}, {}, {});
    EXPECT_EQ(mine.num_used(), 3u);
    CDB_RE_ROUTING without;
    chip.extract_partition(netlist, without, {}, {140}, {});
    EXPECT_EQ(without.elements(true).size(), 0u);
    EXPECT_EQ(without.num_used(), 2u);

    // A merge naming atoms the chip's netlist lacks changes nothing.
    CDB_ATOM_NETLIST other;
    chip.attach_atom_netlist(&other, CDB_TRAVERSE::FLATTEN);
    EXPECT_FALSE(chip.merge_partition(part, nullptr));
    EXPECT_EQ(chip.num_used(), 3u);

    part.remap_atom_ids([&](CDB_ATOM_ID id, CDB_ATOM_ID& to) {
        to = id + 1000;
        return id == a->get_id();
    });
    EXPECT_EQ(part.ports()[0].atom, a->get_id() + 1000);
    EXPECT_EQ(part.ports()[1].atom, b->get_id());
}

// Three parts merged into a routing that holds one net (with a free slot when asked): the second part
// repeats the first one's ports, the third names atom c, which the attached netlist lacks when asked.
struct MERGE_CASE {
    const char* name;
    bool free_slot;
    bool third_refused;
};

void expect_same_elements(const CDB_RE_ROUTING& x, const CDB_RE_ROUTING& y, const char* name) {
    EXPECT_TRUE(x == y) << name;
    ASSERT_EQ(x.size(), y.size()) << name;
    EXPECT_EQ(x.ports(), y.ports()) << name;
    for (int e = 0; e < static_cast<int>(x.size()); ++e) {
        const CDB_RE_ELEMENT& a = x.element(e);
        const CDB_RE_ELEMENT& b = y.element(e);
        EXPECT_EQ(std::vector<int>({a.node, a.parent, a.first_child, a.last_child, a.next_sibling,
                                    a.prev_sibling, a.stitch, a.in_use ? 1 : 0}),
                  std::vector<int>({b.node, b.parent, b.first_child, b.last_child, b.next_sibling,
                                    b.prev_sibling, b.stitch, b.in_use ? 1 : 0}))
            << name << " element " << e;
    }
}

TEST(CdbReRouting, PartsMergedSideBySideAsOneAfterTheOther) {
    const MERGE_CASE cases[] = {
        {"into a packed table", false, false},
        {"into a table with a free slot", true, false},
        {"a refused part stops both", false, true},
        {"refused with a free slot", true, true},
    };
    for (const MERGE_CASE& c : cases) {
        CDB_ATOM_NETLIST netlist;
        CDB_ATOM_NETLIST elsewhere;
        CDB_ATOM_NODE* a = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        CDB_ATOM_NODE* b = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        CDB_ATOM_NODE* d = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        netlist.add_node(a);
        netlist.add_node(b);
        (c.third_refused ? elsewhere : netlist).add_node(d);

        ROUTES first;
        ROUTES second;
        second.routing.add_child(second.g8, cdb_re_word_of_gid(9));
        CDB_RE_ROUTING third;
        const int r = third.add_root(third.port_word(*d->get_output_term(0)));
        third.add_child(third.add_child(r, cdb_re_word_of_gid(30)), third.port_word(*a->get_input_term(0)));
        // Atoms 7 and 9 of the ROUTES parts stand for a and b.
        for (ROUTES* part : {&first, &second})
            part->routing.remap_atom_ids([&](CDB_ATOM_ID id, CDB_ATOM_ID& to) {
                to = id == 7 ? a->get_id() : b->get_id();
                return true;
            });
        const std::vector<const CDB_RE_ROUTING*> parts{&first.routing, &second.routing, &third};

        CDB_RE_ROUTING serial;
        const int net = serial.add_root(serial.port_word(*b->get_output_term(0)));
        const int slot = serial.add_child(net, cdb_re_word_of_gid(70));
        serial.add_child(net, cdb_re_word_of_gid(71));
        if (c.free_slot)
            serial.remove(slot);
        CDB_RE_ROUTING side_by_side = serial;
        serial.attach_atom_netlist(&netlist, CDB_TRAVERSE::FLATTEN);
        side_by_side.attach_atom_netlist(&netlist, CDB_TRAVERSE::FLATTEN);
        const auto translate = [](uint32_t gid) { return gid + 100; };

        bool merged = true;
        for (const CDB_RE_ROUTING* part : parts)
            if (!serial.merge_partition(*part, translate)) {
                merged = false;
                break;
            }
        EXPECT_EQ(side_by_side.merge_partitions(parts, translate, on_threads), merged) << c.name;
        EXPECT_EQ(merged, !c.third_refused) << c.name;
        expect_same_elements(serial, side_by_side, c.name);
        EXPECT_EQ(serial.num_used(), side_by_side.num_used()) << c.name;
        // Nets and lookups agree after the merge, including ports added afterwards.
        EXPECT_EQ(serial.net_roots(), side_by_side.net_roots()) << c.name;
        EXPECT_EQ(serial.port_word(*d->get_input_term(1)), side_by_side.port_word(*d->get_input_term(1)))
            << c.name;
        EXPECT_EQ(serial.find_element_for_oterm(a->get_output_term(0)),
                  side_by_side.find_element_for_oterm(a->get_output_term(0)))
            << c.name;
    }
}

// A routing of nets "port -> g<n> -> port", one per pair of ports; ids of the atoms given as
// (atom id, output) pairs, then remapped by the map (old id -> new id), which can make entries equal.
CDB_RE_ROUTING port_nets(const std::vector<std::pair<CDB_ATOM_ID, bool>>& ports,
                         const std::map<CDB_ATOM_ID, CDB_ATOM_ID>& remap) {
    CDB_RE_ROUTING routing;
    for (size_t i = 0; i + 1 < ports.size(); i += 2) {
        const int root =
            routing.add_root(routing.port_word(CDB_RE_PORT{ports[i].first, ports[i].second, 3, 0}));
        const int wire = routing.add_child(root, cdb_re_word_of_gid(static_cast<uint32_t>(i)));
        routing.add_child(wire,
                          routing.port_word(CDB_RE_PORT{ports[i + 1].first, ports[i + 1].second, 3, 1}));
    }
    routing.remap_atom_ids([&remap](CDB_ATOM_ID id, CDB_ATOM_ID& to) {
        const auto it = remap.find(id);
        if (it == remap.end())
            return false;
        to = it->second;
        return true;
    });
    return routing;
}

// Each port of a merged part takes the entry of the first equal port in the table (the routing's own
// or an earlier part's), the others are added in part and port order: few ports (looked up one by
// one) and many (dealt to shards side by side), with equal entries in the routing's own table,
// inside a part and across parts.
TEST(CdbReRouting, MergedPortsTakeTheFirstEqualEntry) {
    for (const size_t nets : {size_t{6}, size_t{4000}}) {
        SCOPED_TRACE(nets);
        // Atoms 0 .. n - 1 in the routing (1 folded onto 0); part 1 overlaps its upper half, part 2
        // overlaps part 1's upper half and folds pairs of its own atoms onto one id, part 3 is new.
        std::map<CDB_ATOM_ID, CDB_ATOM_ID> fold_base{{1, 0}};
        std::map<CDB_ATOM_ID, CDB_ATOM_ID> fold_pairs;
        auto run = [](CDB_ATOM_ID from, size_t count) {
            std::vector<std::pair<CDB_ATOM_ID, bool>> ports;
            for (size_t k = 0; k < 2 * count; ++k)
                ports.emplace_back(from + static_cast<CDB_ATOM_ID>(k / 2), k % 2 == 0);
            return ports;
        };
        const CDB_ATOM_ID n = static_cast<CDB_ATOM_ID>(nets);
        for (CDB_ATOM_ID id = 2 * n; id < 3 * n; id += 2)
            fold_pairs[id + 1] = id;
        CDB_RE_ROUTING base = port_nets(run(0, nets), fold_base);
        const std::vector<CDB_RE_ROUTING> parts{port_nets(run(n / 2, nets), {}),
                                                port_nets(run(n, 2 * nets), fold_pairs),
                                                port_nets(run(10 * n, nets), {})};
        // The large case's parts have more ports than are looked up one by one.
        if (nets > 100) {
            ASSERT_GT(8 * nets, size_t{1} << 14);
        }

        // The expected table: the routing's own, then each port not seen before.
        std::vector<CDB_RE_PORT> expected = base.ports();
        std::map<std::tuple<CDB_ATOM_ID, bool, int32_t, uint16_t>, int> first;
        auto key = [](const CDB_RE_PORT& p) {
            return std::make_tuple(p.atom, p.output, p.port_type, p.literal);
        };
        for (size_t k = 0; k < expected.size(); ++k)
            first.emplace(key(expected[k]), static_cast<int>(k));
        std::vector<const CDB_RE_ROUTING*> pointers;
        for (const CDB_RE_ROUTING& part : parts) {
            pointers.push_back(&part);
            for (const CDB_RE_PORT& p : part.ports())
                if (first.emplace(key(p), static_cast<int>(expected.size())).second)
                    expected.push_back(p);
        }

        CDB_RE_ROUTING merged = base;
        ASSERT_TRUE(merged.merge_partitions(pointers, nullptr, on_threads));
        EXPECT_EQ(merged.ports(), expected);
        // Every port element of the parts, in their order after the routing's own, names its port's
        // first entry.
        size_t e = base.size();
        size_t checked = 0;
        for (const CDB_RE_ROUTING& part : parts)
            for (int k = 0; k < static_cast<int>(part.size()); ++k, ++e) {
                const CDB_RE_NODE_WORD word = part.node(k);
                if (!cdb_re_is_port_word(word))
                    continue;
                ++checked;
                ASSERT_EQ(merged.node(static_cast<int>(e)),
                          first.at(key(part.ports()[static_cast<size_t>(word)])))
                    << "element " << e;
            }
        EXPECT_EQ(checked, 8 * nets);
        // Lookups after the merge give the first entries too.
        for (const CDB_RE_PORT& p : {parts[1].ports()[1], parts[2].ports().back(), expected.front()})
            EXPECT_EQ(merged.port_word(p), first.at(key(p)));
        EXPECT_EQ(merged.ports().size(), expected.size());
    }
}

TEST(CdbReRouting, ExtractionHangsKeptElementsBelowTheirNearestKeptAncestor) {
    CDB_ATOM_NETLIST mine;
    CDB_ATOM_NETLIST theirs;
    CDB_ATOM_NODE* a = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* b = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* c = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    mine.add_node(a);
    mine.add_node(b);
    theirs.add_node(c);

    // Net 1: a -> g10 -> g11 -> {g12 -> {b.2, stitch to g20 -> g21 -> b.3}, g13 -> c.2}; net 2:
    // c -> g30 -> c.3; net 3: g40 -> g41; net 4: g50 -> stitch to g51 -> b.1 (its only own port
    // behind the stitch).
    CDB_RE_ROUTING flat;
    const auto gid = [](uint32_t id) { return cdb_re_word_of_gid(id); };
    const int r1 = flat.add_root(flat.port_word(*a->get_output_term(0)));
    const int g10 = flat.add_child(r1, gid(10));
    const int g11 = flat.add_child(g10, gid(11));
    const int g12 = flat.add_child(g11, gid(12));
    flat.add_child(g12, flat.port_word(*b->get_input_term(2)));
    const int g13 = flat.add_child(g11, gid(13));
    flat.add_child(g13, flat.port_word(*c->get_input_term(2)));
    const int r2 = flat.add_root(flat.port_word(*c->get_output_term(0)));
    flat.add_child(flat.add_child(r2, gid(30)), flat.port_word(*c->get_input_term(3)));
    flat.add_child(flat.add_root(gid(40)), gid(41));
    const int half = flat.add_root(gid(20));
    flat.add_child(flat.add_child(half, gid(21)), flat.port_word(*b->get_input_term(3)));
    flat.add_stitch(g12, half);
    const int g50 = flat.add_root(gid(50));
    const int half2 = flat.add_root(gid(51));
    flat.add_child(half2, flat.port_word(*b->get_input_term(1)));
    flat.add_stitch(g50, half2);

    // The target knows b.2 already: its entry is reused, the others are appended in walk order.
    CDB_RE_ROUTING target;
    target.port_word(*b->get_input_term(2));
    flat.extract_partition(mine, target, {static_cast<uint32_t>(gid(41))}, {11}, {30});
    std::ostringstream text;
    target.debug_dump(text, false);
    EXPECT_EQ(text.str(),
              "CDB_RE_ROUTING elements=13 ports=4\n"
              "0 parent=-1 port=1\n"
              "1 parent=0 gid=10\n"
              "2 parent=1 gid=12\n"
              "3 parent=2 port=0\n"
              "4 parent=2 gid=20\n"
              "5 parent=4 gid=21\n"
              "6 parent=5 port=2\n"
              "7 parent=1 gid=13\n"
              "8 parent=-1 gid=30\n"
              "9 parent=-1 gid=41\n"
              "10 parent=-1 gid=50\n"
              "11 parent=10 gid=51\n"
              "12 parent=11 port=3\n");
    ASSERT_EQ(target.ports().size(), 4u);
    EXPECT_EQ(target.ports()[1], (CDB_RE_PORT{a->get_id(), true, a->get_output_term(0)->get_port_type(), 0}));
    EXPECT_EQ(target.ports()[2].atom, b->get_id());
    EXPECT_FALSE(target.ports()[2].output);

    // Without free slots compress keeps every index.
    std::vector<int> map;
    target.compress(&map);
    EXPECT_EQ(map, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    std::ostringstream again;
    target.debug_dump(again, false);
    EXPECT_EQ(again.str(), text.str());
}

// A generated flat routing of some thousand nets over four partitions and atoms of none: driven by
// ports or wires, branching, with stitched halves, and clock, other and own node sets.
// Each extraction is reduced to a digest of every element's links and every port entry (atom ids as
// their place in the netlists, so the digests hold whatever ids the factory hands out).
class GENERATED_FLAT {
  public:
    static constexpr int k_partitions = 4;

    // As built net by net; with sinks added later to nets built before; or with free slots, some of
    // them reused.
    enum SHAPE { NET_BY_NET, LATE_SINKS, REUSED_SLOTS };
    explicit GENERATED_FLAT(SHAPE shape) {
        for (int n = 0; n <= k_partitions; ++n)
            for (int i = 0; i < 40; ++i) {
                CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
                netlists[n].add_node(atom);  // netlist k_partitions: atoms of no partition
                ordinal[atom->get_id()] = static_cast<uint32_t>(atoms.size());
                atoms.push_back(atom->get_id());
            }
        std::vector<int> roots;
        for (int net = 0; net < 3000; ++net)
            roots.push_back(add_net());
        for (int i = 0; shape == LATE_SINKS && i < 300; ++i) {
            const int root = roots[next(static_cast<uint32_t>(roots.size()))];
            if (flat.is_used(root) && cdb_re_is_gid_word(flat.node(root)))
                flat.add_child(root, port(false));
        }
        // Free slots, new nets in some of them, and more free slots.
        for (int round = 0; shape == REUSED_SLOTS && round < 2; ++round) {
            for (int i = 0; i < 300; ++i) {
                const int victim = roots[next(static_cast<uint32_t>(roots.size()))];
                if (flat.is_used(victim) && flat.element(victim).parent < 0 && !flat.is_stitched_root(victim))
                    flat.remove(flat.element(victim).first_child >= 0 && next(2) == 0
                                    ? flat.element(victim).first_child
                                    : victim);
            }
            for (int net = 0; net < 100 * (1 - round); ++net)
                roots.push_back(add_net());
        }
        for (uint32_t gid = 0; gid < k_gids; ++gid) {
            if (gid % 97 == 0)
                clock_words.insert(static_cast<uint32_t>(cdb_re_word_of_gid(gid)));
            if (gid % 13 == 0)
                others.insert(static_cast<int>(gid));
            if (gid % 29 == 0)
                own.insert(static_cast<int>(gid));
        }
    }

    uint64_t digest(const CDB_RE_ROUTING& r) const {
        uint64_t h = 1469598103934665603ull;
        const auto mix = [&h](int64_t v) {
            for (int b = 0; b < 8; ++b)
                h = (h ^ static_cast<uint8_t>(v >> (8 * b))) * 1099511628211ull;
        };
        mix(static_cast<int64_t>(r.size()));
        mix(static_cast<int64_t>(r.num_used()));
        mix(r.first_root());
        for (int e = 0; e < static_cast<int>(r.size()); ++e) {
            const CDB_RE_ELEMENT& el = r.element(e);
            for (int64_t v :
                 {int64_t{el.node}, int64_t{el.parent}, int64_t{el.first_child}, int64_t{el.last_child},
                  int64_t{el.next_sibling}, int64_t{el.prev_sibling}, int64_t{el.stitch}, int64_t{el.in_use}})
                mix(v);
        }
        for (const CDB_RE_PORT& p : r.ports())
            for (int64_t v :
                 {int64_t{ordinal.at(p.atom)}, int64_t{p.output}, int64_t{p.port_type}, int64_t{p.literal}})
                mix(v);
        return h;
    }

    CDB_ATOM_NETLIST netlists[k_partitions + 1];
    CDB_RE_ROUTING flat;
    std::unordered_set<uint32_t> clock_words;
    std::unordered_set<int> others;
    std::unordered_set<int> own;

  private:
    static constexpr uint32_t k_gids = 5000;
    uint32_t next(uint32_t n) {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(m_state >> 33) % n;
    }
    CDB_RE_NODE_WORD gid() { return cdb_re_word_of_gid(next(k_gids)); }
    CDB_RE_NODE_WORD port(bool output) {
        return flat.port_word(CDB_RE_PORT{atoms[next(static_cast<uint32_t>(atoms.size()))], output,
                                          static_cast<int32_t>(next(2)), static_cast<uint16_t>(next(2))});
    }
    // Up to a dozen elements below the root, a few of them in a stitched half.
    int add_net() {
        const int root = flat.add_root(next(10) < 7 ? port(true) : gid());
        std::vector<int> tree{root};
        const uint32_t size = 1 + next(12);
        for (uint32_t k = 0; k < size; ++k) {
            const int parent = tree[next(static_cast<uint32_t>(tree.size()))];
            if (!cdb_re_is_gid_word(flat.node(parent)) && parent != root)
                continue;  // nothing below a sink
            const uint32_t kind = next(20);
            if (kind == 0) {
                const int half = flat.add_root(gid());
                const int wire = flat.add_child(half, gid());
                // The sink's draws come before the choice of its parent, in that order on every compiler.
                const CDB_RE_NODE_WORD sink = port(false);
                flat.add_child(next(2) == 0 ? wire : half, sink);
                flat.add_stitch(parent, half);
                tree.push_back(wire);
            } else {
                tree.push_back(flat.add_child(parent, kind < 12 ? gid() : port(false)));
            }
        }
        return root;
    }
    std::vector<CDB_ATOM_ID> atoms;
    std::unordered_map<CDB_ATOM_ID, uint32_t> ordinal;
    uint64_t m_state = 12345;
};

// Each partition's extraction from each shape of routing, with and without node sets, into an empty
// target, one that knows a port entry, one holding an earlier extraction and one with free slots,
// gives the routing it always gave.
TEST(CdbReRouting, ExtractionOfAGeneratedRoutingKeepsItsResult) {
    const std::unordered_set<uint32_t> no_words;
    const std::unordered_set<int> no_gids;
    std::vector<uint64_t> digests;
    for (const auto shape :
         {GENERATED_FLAT::NET_BY_NET, GENERATED_FLAT::LATE_SINKS, GENERATED_FLAT::REUSED_SLOTS}) {
        GENERATED_FLAT g(shape);
        for (int p = 0; p < GENERATED_FLAT::k_partitions; ++p) {
            const CDB_ATOM_NETLIST& netlist = g.netlists[p];
            CDB_RE_ROUTING plain;
            g.flat.extract_partition(netlist, plain, no_words, no_gids, no_gids);
            CDB_RE_ROUTING by_node;
            g.flat.extract_partition(netlist, by_node, g.clock_words, g.others, g.own);
            CDB_RE_ROUTING known;
            known.port_word(g.flat.ports()[static_cast<size_t>(p)]);
            g.flat.extract_partition(netlist, known, g.clock_words, no_gids, no_gids);
            CDB_RE_ROUTING after = plain;
            g.flat.extract_partition(g.netlists[(p + 1) % GENERATED_FLAT::k_partitions], after, no_words,
                                     g.others, g.own);
            CDB_RE_ROUTING holes = by_node;
            for (int e = 0; e < static_cast<int>(holes.size()); e += 5)
                if (holes.is_used(e) && holes.element(e).parent >= 0)
                    holes.remove(e);
            g.flat.extract_partition(netlist, holes, no_words, no_gids, g.own);
            for (const CDB_RE_ROUTING* r : {&plain, &by_node, &known, &after, &holes})
                digests.push_back(g.digest(*r));
            EXPECT_GT(plain.num_used(), 100u);
        }
    }
    const std::vector<uint64_t> expected = {
        0xd1e9ee792554df08ull, 0xdb8c520be45b6670ull, 0x99f4890ee000a3d4ull, 0x1fec65523c949262ull,
        0x82e006872829f2b4ull, 0x7124bae7f5674619ull, 0x385d4d522d7dd3e6ull, 0xaa01d7a5a52a0fd9ull,
        0xfab13b0d22fbb197ull, 0xd214c3b7423a81e2ull, 0x9e783c12df58c8f3ull, 0x58c96cc4528b120dull,
        0x56456ecfd4d6263full, 0x3f023738b7875f8aull, 0xf28c80ff94c21d7bull, 0xe3c0e4f65de5881eull,
        0x61b01dfe35cd9bceull, 0x7a0f2619ae1670f9ull, 0xe3f44e9dcf70d7caull, 0x0e6035a55889e84full,
        0xde9b67247d5f0d82ull, 0xdfd448d3154a1b35ull, 0x334ffb20b5df8e23ull, 0x1a16f3c1d31b8789ull,
        0xed01dce93e316eaaull, 0x85651992e43d3949ull, 0x2620d94751700b70ull, 0x6bc2549899212894ull,
        0xacdf5bc7b15b1a7dull, 0xa1e43f2d22ab0bf3ull, 0x0b53662a3d5e6cf1ull, 0xd285618246b75648ull,
        0x709c3c9f45dc1be2ull, 0x0a9ba0c3e66bdd4eull, 0x469d48ee7bd4c2a5ull, 0xf215db4da4ba3789ull,
        0x2f38171e6da000c0ull, 0x5b7368d35f94cb56ull, 0xada9e0791d116682ull, 0xd94bb66f1c97f7a7ull,
        0x27f4ccd3e936894full, 0x701d836c00859998ull, 0x962e6be5aae560c3ull, 0x97cc1cb7782619f6ull,
        0x27cd6551855890e4ull, 0x372ba65e5b902039ull, 0xb5ab1ee0f12c1ce5ull, 0xf30f6f9c9b816572ull,
        0x1c179cd951911275ull, 0x2ec9749420afd86eull, 0x452eb6f8fb4fde1eull, 0xab13e12a6c5a4ac4ull,
        0x544f898255e911dfull, 0x82797a7bd900d49aull, 0xfbd771559a46a608ull, 0x346c21faab17a86cull,
        0xcbf18121b6ba87d2ull, 0x129f303d59239410ull, 0x98f59a9d9d7dcb54ull, 0x30869a4d9869b10full,
    };
    EXPECT_EQ(digests, expected);
}

// A new routing model of a block at "routed", and its file in a fresh folder.
class CdbRoutingModelFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(folder.path());
        path.set_snapshot("routed");
        path.set_iteration(1);
        path.set_model("routing");
        model.reset(dynamic_cast<CDB_ROUTING_MODEL*>(handler.create_new_model(path)));
        ASSERT_NE(model, nullptr);
    }

    TEST_FOLDER folder;
    KDB_PATH path{KDB_VLNV("_compiler", "rev", "blk", "1.0")};
    CDB_ROUTING_MODEL_HANDLER handler;
    std::unique_ptr<CDB_ROUTING_MODEL> model;
};

TEST_F(CdbRoutingModelFile, RoundTripAndDamagedFiles) {
    EXPECT_EQ(model->get_type(), "routing");
    ROUTES t;
    *model->get_routing() = t.routing;
    model->get_network(CDB_ROUTING_MODEL::CRF)
        ->add_child(model->get_network(CDB_ROUTING_MODEL::CRF)->add_root(3), 4);
    model->set_tile_settings(
        std::make_unique<std::vector<CDB_PWR_TILE_SETTING_ENUM>>(3, CDB_PWR_TILE_SETTING_MIN_SETTING));
    model->set_tile_usage(std::make_unique<std::vector<bool>>(std::vector<bool>{true, false, true}));
    model->get_preserved_slacks().add({static_cast<uint32_t>(cdb_re_word_of_gid(5)), -20, 300});
    model->set_power_supply_voltages({{1, 800}, {2, 1800}});
    model->set_dangling_wires({17, 19});
    KDB_FILE file(folder.path() + "/routing.kre");
    ASSERT_TRUE(handler.write_model_to_file(model.get(), file, false));

    std::unique_ptr<CDB_ROUTING_MODEL> back(
        dynamic_cast<CDB_ROUTING_MODEL*>(handler.read_model_from_file(path, file)));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(*back->get_routing() == t.routing);
    EXPECT_TRUE(*back->get_network(CDB_ROUTING_MODEL::CRF) == *model->get_network(CDB_ROUTING_MODEL::CRF));
    EXPECT_EQ(*back->get_tile_settings(), *model->get_tile_settings());
    EXPECT_EQ(*back->get_tile_usage(), *model->get_tile_usage());
    EXPECT_TRUE(back->get_preserved_slacks() == model->get_preserved_slacks());
    EXPECT_EQ(back->get_power_supply_voltages(), model->get_power_supply_voltages());
    EXPECT_EQ(back->get_dangling_wires(), model->get_dangling_wires());

    std::ifstream in(file.fullpath(), std::ios::binary);
    std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto refused = [&](const std::string& bytes) {
        std::ofstream(file.fullpath(), std::ios::binary | std::ios::trunc) << bytes;
        try {
            delete handler.read_model_from_file(path, file);
        } catch (const KORVANE_EXCEPTION& e) {
            return e.get_error()->get_message().get_text();
        }
        return std::string("no error");
    };
    const std::string name = "Design database file \"" + file.fullpath() + "\" ";
    EXPECT_EQ(refused(good.substr(0, good.size() - 3)), name + "is truncated");
    std::string newer = good;
    newer[8] = 9;
    const std::string newer_text = name + "was written in format version 9, which is newer";
    EXPECT_EQ(refused(newer).substr(0, newer_text.size()), newer_text);
    std::string flipped = good;
    flipped[good.size() - 18] ^= 1;  // inside the last dangling wire
    EXPECT_EQ(refused(flipped), name + "is corrupted: checksum mismatch");
}

// A routing and a network larger than the reader's blocks, with free slots, come back equal; the free
// slots are handed out again from the highest down.
TEST_F(CdbRoutingModelFile, LargeRoutingWithFreeSlotsComesBackEqual) {
    CDB_RE_ROUTING& routing = *model->get_routing();
    constexpr int k_nets = 3000;  // 9,000 elements and 6,000 ports
    std::vector<int> roots;
    for (int i = 0; i < k_nets; ++i) {
        const auto atom = static_cast<CDB_ATOM_ID>(i);
        const int root = routing.add_root(routing.port_word(CDB_RE_PORT{atom, true, DB_PORT_COMBOUT, 0}));
        const int wire = routing.add_child(root, cdb_re_word_of_gid(static_cast<uint32_t>(i)));
        routing.add_child(wire, routing.port_word(CDB_RE_PORT{atom + 1, false, DB_PORT_DATAA,
                                                              static_cast<uint16_t>(i % 3)}));
        roots.push_back(root);
    }
    for (int i = 0; i < k_nets; i += 7)
        routing.remove(roots[i]);
    std::vector<int> free_slots;
    for (int e = 0; e < static_cast<int>(routing.size()); ++e)
        if (!routing.is_used(e))
            free_slots.push_back(e);
    CDB_ROUTING_MODEL::NETWORK& crf = *model->get_network(CDB_ROUTING_MODEL::CRF);
    for (int i = 0, at = crf.add_root(0); i < 6000; ++i)
        at = crf.add_child(at, i + 1);
    KDB_FILE file(folder.path() + "/routing.kre");
    ASSERT_TRUE(handler.write_model_to_file(model.get(), file, false));

    std::unique_ptr<CDB_ROUTING_MODEL> back(
        dynamic_cast<CDB_ROUTING_MODEL*>(handler.read_model_from_file(path, file)));
    ASSERT_NE(back, nullptr);
    CDB_RE_ROUTING& read = *back->get_routing();
    EXPECT_TRUE(read == routing);
    EXPECT_EQ(read.num_used(), routing.num_used());
    EXPECT_EQ(read.net_roots(), routing.net_roots());
    EXPECT_TRUE(*back->get_network(CDB_ROUTING_MODEL::CRF) == crf);
    for (auto slot = free_slots.rbegin(); slot != free_slots.rend(); ++slot)
        ASSERT_EQ(read.add_root(cdb_re_word_of_gid(1)), *slot);
    EXPECT_EQ(read.add_root(cdb_re_word_of_gid(1)), static_cast<int>(routing.size()));
}

TEST(CdbChipEntry, RegistryTileRulesAndOwnership) {
    auto ns = HDB_NAMESPACE::create("rev", "top");
    auto* entries = new CDB_DB_ENTRIES(ns.get());
    auto* chip = new CDB_CHIP_DB_ENTRY;
    chip->set_atom_netlist(new CDB_ATOM_NETLIST);  // owned by the entry from now on
    entries->set_chip_db_entry(chip);
    CDB_CMP_ENTRY::set_db_entries(ns.get(), entries);
    EXPECT_EQ(CDB_CMP_ENTRY::get_db_entries(ns.get()), entries);
    EXPECT_EQ(CDB_CMP_ENTRY::get_chip_db_entry(ns.get()), chip);
    EXPECT_EQ(CDB_CMP_ENTRY::get_db_entries_no_update(nullptr), nullptr);

    CDB_PWR_TILE_SETTING_INFO& tiles = chip->get_pwr_tile_setting_info();
    chip->init_pwr_tile_setting_info_if_needed(40);
    chip->init_pwr_tile_setting_info_if_needed(10);
    EXPECT_EQ(tiles.size(), 40u);
    tiles.set_constrained(33);
    tiles.set_setting(33, CDB_PWR_TILE_SETTING_MAX_SETTING);  // no change: allowed
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(tiles.set_setting(33, CDB_PWR_TILE_SETTING_MIN_SETTING)),
              "Can't change the setting of a constrained tile");
    tiles.set_forced_setting(1);
    tiles.set_setting(33, CDB_PWR_TILE_SETTING_MIN_SETTING);  // a forced setting ignores the setter
    EXPECT_EQ(tiles.get_setting(33), CDB_PWR_TILE_SETTING_MAX_SETTING);

    CDB_CMP_ENTRY::free_all_db_entries();  // frees the entries, the chip entry and its netlist
    EXPECT_EQ(CDB_CMP_ENTRY::get_db_entries(ns.get()), nullptr);
}

}  // namespace cdb_routing_test
