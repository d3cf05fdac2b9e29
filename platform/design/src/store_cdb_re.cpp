#include "store_cdb_re.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_msg.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re_internal.h"

namespace {

#define RE_ASSERT(cond, text)                                            \
    do {                                                                 \
        if (!(cond))                                                     \
            MSG_INTERNAL_ERROR::report(text, "CDB", __FILE__, __LINE__); \
    } while (0)

}  // namespace

// ---- element tables kept -------------------------------------------------------------------------

namespace {

// Element tables of routings destroyed: first-touched pages cost more than the copy they save on a
// virtual machine, so an extraction takes a table that fits instead of fresh memory.
class SPARE_TABLES {
  public:
    static SPARE_TABLES& get() {
        static SPARE_TABLES* tables = new SPARE_TABLES;  // routings may die after static destruction
        return *tables;
    }
    void give(std::vector<CDB_RE_ELEMENT>&& table) {
        const size_t bytes = table.capacity() * sizeof(CDB_RE_ELEMENT);
        if (bytes < k_smallest || bytes > k_bound)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tables.push_back(std::move(table));
        m_bytes += bytes;
        // The smallest tables go first.
        while (m_tables.size() > k_count || m_bytes > k_bound) {
            auto smallest =
                std::min_element(m_tables.begin(), m_tables.end(),
                                 [](const auto& x, const auto& y) { return x.capacity() < y.capacity(); });
            m_bytes -= smallest->capacity() * sizeof(CDB_RE_ELEMENT);
            m_tables.erase(smallest);
        }
    }
    // An empty table with room for count elements and at most twice that: a kept one, else a new one
    // whose room is rounded up to whole huge pages, so that the next extraction of nearly the same
    // size fits in it too. Small counts get an empty table.
    std::vector<CDB_RE_ELEMENT> take(size_t count) {
        std::vector<CDB_RE_ELEMENT> table;
        if (count * sizeof(CDB_RE_ELEMENT) < k_smallest / 2)
            return table;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto best = m_tables.end();
            for (auto it = m_tables.begin(); it != m_tables.end(); ++it)
                if (it->capacity() >= count && it->capacity() <= 2 * count &&
                    (best == m_tables.end() || it->capacity() < best->capacity()))
                    best = it;
            if (best != m_tables.end()) {
                m_bytes -= best->capacity() * sizeof(CDB_RE_ELEMENT);
                table = std::move(*best);
                m_tables.erase(best);
                table.clear();
                return table;
            }
        }
        constexpr size_t k_grain = k_huge / sizeof(CDB_RE_ELEMENT);
        table.reserve((count + k_grain - 1) / k_grain * k_grain);
        const auto from = reinterpret_cast<uintptr_t>(table.data());
        const uintptr_t first = (from + k_huge - 1) & ~(k_huge - 1);
        const uintptr_t last = (from + table.capacity() * sizeof(CDB_RE_ELEMENT)) & ~(k_huge - 1);
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        return table;
    }

  private:
    static constexpr size_t k_huge = size_t{1} << 21;
    static constexpr size_t k_smallest = size_t{2} << 20;  // smaller tables come cheap from the heap
    static constexpr size_t k_bound = size_t{512} << 20;
    static constexpr size_t k_count = 16;
    std::mutex m_mutex;
    std::vector<std::vector<CDB_RE_ELEMENT>> m_tables;
    size_t m_bytes = 0;
};

}  // namespace

CDB_RE_ROUTING::~CDB_RE_ROUTING() {
    SPARE_TABLES::get().give(std::move(m_elements));
}

// ---- building --------------------------------------------------------------------------------------

int CDB_RE_ROUTING::allocate(CDB_RE_NODE_WORD node) {
    int e;
    if (!m_free.empty()) {
        e = m_free.back();
        m_free.pop_back();
    } else {
        e = static_cast<int>(m_elements.size());
        m_elements.emplace_back();
    }
    m_elements[e] = CDB_RE_ELEMENT{};
    m_elements[e].node = node;
    m_elements[e].in_use = true;
    ++m_used;
    return e;
}

void CDB_RE_ROUTING::link_last(int e, int parent) {
    CDB_RE_ELEMENT& el = m_elements[e];
    el.parent = parent;
    int& first = parent < 0 ? m_first_root : m_elements[parent].first_child;
    int& last = parent < 0 ? m_last_root : m_elements[parent].last_child;
    el.prev_sibling = last;
    el.next_sibling = -1;
    if (last >= 0)
        m_elements[last].next_sibling = e;
    else
        first = e;
    last = e;
}

int CDB_RE_ROUTING::add_root(CDB_RE_NODE_WORD node) {
    int e = allocate(node);
    link_last(e, -1);
    return e;
}

int CDB_RE_ROUTING::add_child(int parent, CDB_RE_NODE_WORD node) {
    RE_ASSERT(is_used(parent), "is_used(parent)");
    int e = allocate(node);
    link_last(e, parent);
    return e;
}

int CDB_RE_ROUTING::add_stitch(int parent, int root) {
    RE_ASSERT(is_used(parent) && is_used(root), "is_used(parent) && is_used(root)");
    RE_ASSERT(m_elements[root].parent < 0 && m_elements[root].stitch < 0, "root of an unstitched half");
    int s = add_child(parent, CDB_RE_NO_NODE);
    m_elements[s].stitch = root;
    m_elements[root].stitch = s;
    return s;
}

CDB_RE_NODE_WORD CDB_RE_ROUTING::port_word(const CDB_RE_PORT& port) {
    if (m_ports_indexed > m_ports.size())
        drop_port_index();
    for (; m_ports_indexed < m_ports.size(); ++m_ports_indexed)
        m_port_index.emplace(m_ports[m_ports_indexed], static_cast<CDB_RE_NODE_WORD>(m_ports_indexed));
    auto [it, added] = m_port_index.emplace(port, static_cast<CDB_RE_NODE_WORD>(m_ports.size()));
    if (added) {
        m_ports.push_back(port);
        ++m_ports_indexed;
    }
    return it->second;
}

CDB_RE_NODE_WORD CDB_RE_ROUTING::port_word(const CDB_ATOM_OTERM& term) {
    return port_word(CDB_RE_PORT{term.get_atom()->get_id(), true, term.get_port_type(),
                                 static_cast<uint16_t>(term.get_literal_index())});
}

CDB_RE_NODE_WORD CDB_RE_ROUTING::port_word(const CDB_ATOM_ITERM& term) {
    return port_word(CDB_RE_PORT{term.get_atom()->get_id(), false, term.get_port_type(),
                                 static_cast<uint16_t>(term.get_literal_index())});
}

void CDB_RE_ROUTING::remove(int element) {
    RE_ASSERT(is_used(element), "is_used(element)");
    CDB_RE_ELEMENT& el = m_elements[element];
    int& first = el.parent < 0 ? m_first_root : m_elements[el.parent].first_child;
    int& last = el.parent < 0 ? m_last_root : m_elements[el.parent].last_child;
    if (el.prev_sibling >= 0)
        m_elements[el.prev_sibling].next_sibling = el.next_sibling;
    else
        first = el.next_sibling;
    if (el.next_sibling >= 0)
        m_elements[el.next_sibling].prev_sibling = el.prev_sibling;
    else
        last = el.prev_sibling;
    std::vector<int> stack{element};
    while (!stack.empty()) {
        int e = stack.back();
        stack.pop_back();
        for (int c = m_elements[e].first_child; c >= 0; c = m_elements[c].next_sibling)
            stack.push_back(c);
        int stitch = m_elements[e].stitch;
        if (stitch >= 0 && is_used(stitch) && m_elements[stitch].stitch == e)
            m_elements[stitch].stitch = -1;  // the other half stays, unstitched
        m_elements[e] = CDB_RE_ELEMENT{};
        m_free.push_back(e);
        --m_used;
    }
}

void CDB_RE_ROUTING::clear() {
    m_elements.clear();
    m_free.clear();
    m_first_root = m_last_root = -1;
    m_used = 0;
    m_ports.clear();
    drop_port_index();
    m_component.clear();
}

namespace {

// Every link of the element through moved (old index -> new index).
template <class F>
void move_links(CDB_RE_ELEMENT& el, const F& moved) {
    el.parent = moved(el.parent);
    el.first_child = moved(el.first_child);
    el.last_child = moved(el.last_child);
    el.next_sibling = moved(el.next_sibling);
    el.prev_sibling = moved(el.prev_sibling);
    el.stitch = moved(el.stitch);
}

}  // namespace

void CDB_RE_ROUTING::compress(std::vector<int>* index_map) {
    if (m_used == m_elements.size()) {  // no free slot: every index stays
        m_free.clear();
        if (index_map != nullptr) {
            index_map->resize(m_elements.size());
            for (size_t i = 0; i < m_elements.size(); ++i)
                (*index_map)[i] = static_cast<int>(i);
        }
        return;
    }
    std::vector<int> map(m_elements.size(), -1);
    int next = 0;
    for (size_t i = 0; i < m_elements.size(); ++i)
        if (m_elements[i].in_use)
            map[i] = next++;
    auto moved = [&map](int e) { return e < 0 ? e : map[e]; };
    std::vector<CDB_RE_ELEMENT> elements;
    elements.reserve(static_cast<size_t>(next));
    for (const CDB_RE_ELEMENT& el : m_elements) {
        if (!el.in_use)
            continue;
        CDB_RE_ELEMENT c = el;
        move_links(c, moved);
        elements.push_back(c);
    }
    m_first_root = moved(m_first_root);
    m_last_root = moved(m_last_root);
    m_elements = std::move(elements);
    m_free.clear();
    if (index_map != nullptr)
        *index_map = std::move(map);
}

// ---- walks -----------------------------------------------------------------------------------------

std::vector<int> CDB_RE_ROUTING::elements(bool with_gid) const {
    std::vector<int> out;
    for (size_t i = 0; i < m_elements.size(); ++i)
        if (m_elements[i].in_use && (!with_gid || cdb_re_is_gid_word(m_elements[i].node)))
            out.push_back(static_cast<int>(i));
    return out;
}

int CDB_RE_ROUTING::stitched_parent(int e) const {
    const CDB_RE_ELEMENT& el = m_elements[e];
    if (el.parent >= 0)
        return el.parent;
    return el.stitch >= 0 ? m_elements[el.stitch].parent : -1;
}

namespace {
// A stitch element stands for the root of the half it names.
int through_stitch(const std::vector<CDB_RE_ELEMENT>& elements, int e) {
    return e >= 0 && elements[e].stitch >= 0 && elements[e].parent >= 0 ? elements[e].stitch : e;
}
}  // namespace

int CDB_RE_ROUTING::stitched_first_child(int e) const {
    return through_stitch(m_elements, m_elements[e].first_child);
}

int CDB_RE_ROUTING::stitched_next_sibling(int e) const {
    const CDB_RE_ELEMENT& el = m_elements[e];
    if (el.parent < 0 && el.stitch >= 0)
        return through_stitch(m_elements, m_elements[el.stitch].next_sibling);
    if (el.parent < 0) {
        int n = el.next_sibling;
        while (n >= 0 && m_elements[n].stitch >= 0)
            n = m_elements[n].next_sibling;  // stitched halves are not nets of their own
        return n;
    }
    return through_stitch(m_elements, el.next_sibling);
}

std::vector<int> CDB_RE_ROUTING::children_of(int e) const {
    std::vector<int> out;
    for (int c = stitched_first_child(e); c >= 0; c = stitched_next_sibling(c))
        out.push_back(c);
    return out;
}

namespace {

// Depth first from top across stitches (stitch elements passed over), children in order: f(element,
// position of its parent in the walk, -1 for top). The stack is the caller's, kept between walks.
template <class F>
void walk_subtree(const CDB_RE_ROUTING& routing, int top, std::vector<std::pair<int, int>>& stack, F&& f) {
    stack.assign(1, {top, -1});
    size_t position = 0;
    while (!stack.empty()) {
        const auto [e, parent] = stack.back();
        stack.pop_back();
        RE_ASSERT(position <= routing.num_used(), "routing loops through its stitches");
        f(e, parent);
        const size_t mark = stack.size();
        for (int c = routing.stitched_first_child(e); c >= 0; c = routing.stitched_next_sibling(c))
            stack.emplace_back(c, static_cast<int>(position));
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
        ++position;
    }
}

}  // namespace

std::vector<int> CDB_RE_ROUTING::subtree_range(int e) const {
    std::vector<int> out;
    if (!is_used(e))
        return out;
    std::vector<std::pair<int, int>> stack;
    walk_subtree(*this, e, stack, [&](int n, int) { out.push_back(n); });
    return out;
}

std::vector<int> CDB_RE_ROUTING::net_roots() const {
    std::vector<int> out;
    for (int r = m_first_root; r >= 0; r = m_elements[r].next_sibling)
        if (m_elements[r].stitch < 0)
            out.push_back(r);
    return out;
}

// ---- terms -----------------------------------------------------------------------------------------

void CDB_RE_ROUTING::attach_atom_netlist(const CDB_ATOM_NETLIST* netlist, CDB_TRAVERSE traversal) {
    m_netlist = netlist;
    m_traversal = traversal;
}

const CDB_ATOM_NODE* CDB_RE_ROUTING::atom_of(CDB_ATOM_ID id) const {
    if (m_netlist == nullptr)
        return nullptr;
    if (m_traversal == CDB_TRAVERSE::LOCAL)
        return m_netlist->get_atom_by_id(id);
    for (const CDB_ATOM_NODE* atom : m_netlist->cnodes(CDB_TRAVERSE::EVERY_NODE))
        if (atom->get_id() == id)
            return atom;
    return nullptr;
}

CDB_ATOM_OTERM* CDB_RE_ROUTING::port_oterm(int port) const {
    if (port < 0 || static_cast<size_t>(port) >= m_ports.size() || !m_ports[port].output)
        return nullptr;
    const CDB_ATOM_NODE* atom = atom_of(m_ports[port].atom);
    return atom != nullptr
               ? atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(m_ports[port].port_type),
                                               m_ports[port].literal)
               : nullptr;
}

CDB_ATOM_ITERM* CDB_RE_ROUTING::port_iterm(int port) const {
    if (port < 0 || static_cast<size_t>(port) >= m_ports.size() || m_ports[port].output)
        return nullptr;
    const CDB_ATOM_NODE* atom = atom_of(m_ports[port].atom);
    return atom != nullptr
               ? atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(m_ports[port].port_type),
                                              m_ports[port].literal)
               : nullptr;
}

bool CDB_RE_ROUTING::port_matches(int port, const CDB_ATOM_NODE* atom, bool output, int port_type,
                                  int literal) const {
    const CDB_RE_PORT& p = m_ports[port];
    return p.atom == atom->get_id() && p.output == output && p.port_type == port_type && p.literal == literal;
}

int CDB_RE_ROUTING::find_element_for_oterm(const CDB_ATOM_OTERM* term) const {
    if (term == nullptr)
        return -1;
    for (int r : net_roots()) {
        CDB_RE_NODE_WORD w = m_elements[r].node;
        if (cdb_re_is_port_word(w) && static_cast<size_t>(w) < m_ports.size() &&
            port_matches(w, term->get_atom(), true, term->get_port_type(), term->get_literal_index()))
            return r;
    }
    return -1;
}

std::vector<int> CDB_RE_ROUTING::find_elements_for_iterm(const CDB_ATOM_ITERM* term) const {
    std::vector<int> out;
    if (term == nullptr)
        return out;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        const CDB_RE_ELEMENT& el = m_elements[i];
        if (el.in_use && cdb_re_is_port_word(el.node) && static_cast<size_t>(el.node) < m_ports.size() &&
            port_matches(el.node, term->get_atom(), false, term->get_port_type(), term->get_literal_index()))
            out.push_back(static_cast<int>(i));
    }
    return out;
}

void CDB_RE_ROUTING::remap_atom_ids(const std::function<bool(CDB_ATOM_ID, CDB_ATOM_ID&)>& mapping) {
    for (CDB_RE_PORT& p : m_ports) {
        CDB_ATOM_ID mapped = p.atom;
        if (mapping(p.atom, mapped))
            p.atom = mapped;
    }
    drop_port_index();
}

// ---- merge and extraction --------------------------------------------------------------------------

bool CDB_RE_ROUTING::merge_partition(const CDB_RE_ROUTING& part,
                                     const std::function<uint32_t(uint32_t)>& translate) {
    return merge_partitions({&part}, translate, [](size_t count, const std::function<void(size_t)>& f) {
        for (size_t i = 0; i < count; ++i)
            f(i);
    });
}

namespace {

// Atom ids of one netlist: a bit per id where the ids are dense, else a sorted table.
class ATOM_ID_SET {
  public:
    explicit ATOM_ID_SET(const std::vector<CDB_ATOM_NODE*>& atoms) {
        CDB_ATOM_ID top = 0;
        for (const CDB_ATOM_NODE* atom : atoms)
            top = std::max(top, atom->get_id());
        if (atoms.empty() || static_cast<size_t>(top) / 64 <= atoms.size() + 1024) {
            m_bits.assign(static_cast<size_t>(top) / 64 + 1, 0);
            for (const CDB_ATOM_NODE* atom : atoms)
                m_bits[atom->get_id() / 64] |= uint64_t{1} << (atom->get_id() % 64);
            return;
        }
        m_sorted.reserve(atoms.size());
        for (const CDB_ATOM_NODE* atom : atoms)
            m_sorted.push_back(atom->get_id());
        std::sort(m_sorted.begin(), m_sorted.end());
    }
    // The own atoms of the netlists, read side by side.
    ATOM_ID_SET(const std::vector<const CDB_ATOM_NETLIST*>& netlists,
                const CDB_RE_ROUTING::FOR_EACH& for_each) {
        std::vector<CDB_ATOM_ID> tops(netlists.size(), 0);
        for_each(netlists.size(), [&](size_t n) {
            for (const CDB_ATOM_NODE* atom : netlists[n]->local_nodes())
                tops[n] = std::max(tops[n], atom->get_id());
        });
        CDB_ATOM_ID top = 0;
        size_t count = 0;
        for (size_t n = 0; n < netlists.size(); ++n) {
            top = std::max(top, tops[n]);
            count += netlists[n]->local_nodes().size();
        }
        if (count == 0 || static_cast<size_t>(top) / 64 <= count + 1024) {
            m_bits.assign(static_cast<size_t>(top) / 64 + 1, 0);
            for_each(netlists.size(), [&](size_t n) {
                for (const CDB_ATOM_NODE* atom : netlists[n]->local_nodes())
                    std::atomic_ref<uint64_t>(m_bits[atom->get_id() / 64])
                        .fetch_or(uint64_t{1} << (atom->get_id() % 64), std::memory_order_relaxed);
            });
            return;
        }
        m_sorted.reserve(count);
        for (const CDB_ATOM_NETLIST* netlist : netlists)
            for (const CDB_ATOM_NODE* atom : netlist->local_nodes())
                m_sorted.push_back(atom->get_id());
        std::sort(m_sorted.begin(), m_sorted.end());
    }
    bool contains(CDB_ATOM_ID id) const {
        if (m_sorted.empty())
            return id / 64 < m_bits.size() && ((m_bits[id / 64] >> (id % 64)) & 1u) != 0;
        return std::binary_search(m_sorted.begin(), m_sorted.end(), id);
    }

  private:
    std::vector<uint64_t> m_bits;
    std::vector<CDB_ATOM_ID> m_sorted;
};

}  // namespace

namespace {

// The walk merge_partition copies a part's trees in: nets in root order, each depth first with
// children in order; visit(element, copy index of its parent or -1, copy index), copy indexes
// counting from 0 in walk order. The stack is the caller's.
template <class VISIT>
void cdb_re_copy_walk(const CDB_RE_ROUTING& part, std::vector<std::pair<int, int>>& stack, VISIT&& visit) {
    int next = 0;
    for (int r = part.first_root(); r >= 0; r = part.element(r).next_sibling) {
        stack.assign(1, {r, -1});
        while (!stack.empty()) {
            const auto [e, parent] = stack.back();
            stack.pop_back();
            const int here = next++;
            visit(e, parent, here);
            const size_t mark = stack.size();
            for (int c = part.element(e).first_child; c >= 0; c = part.element(c).next_sibling)
                stack.emplace_back(c, here);
            std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
        }
    }
}

// Grows the vector to size elements; its new pages are first touched side by side (by a fill of the
// raw room, in huge pages where the system gives them on request), so that the growth itself writes
// memory already mapped.
template <class T>
void grow_touched(std::vector<T>& table, size_t size, const CDB_RE_ROUTING::FOR_EACH& for_each) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (size > table.size()) {
        table.reserve(size);
        constexpr uintptr_t k_huge = uintptr_t{1} << 21;
        const auto room = reinterpret_cast<uintptr_t>(table.data() + table.size());
        const uintptr_t end = room + (size - table.size()) * sizeof(T);
        const uintptr_t first = room & ~(k_huge - 1);
        const uintptr_t whole = (room + k_huge - 1) & ~(k_huge - 1);
        const uintptr_t last = end & ~(k_huge - 1);
        if (last > whole)
            madvise(reinterpret_cast<void*>(whole), last - whole, MADV_HUGEPAGE);
        // One task per huge page.
        const size_t chunks = (end - first + k_huge - 1) / k_huge;
        if (chunks > 1)
            for_each(chunks, [&](size_t c) {
                const uintptr_t from = std::max(room, first + c * k_huge);
                const uintptr_t to = std::min(end, first + (c + 1) * k_huge);
                std::memset(reinterpret_cast<void*>(from), 0, to - from);
            });
    }
    table.resize(size);
}

// Fewer ports than this in the parts of a merge are looked up in the routing's index one by one.
constexpr size_t k_ports_looked_up_one_by_one = size_t{1} << 14;

// The first place of each port in a row of port tables (this routing's, then the parts' in order),
// a place counting through the tables one after the other. Found side by side: the ports are dealt
// by hash to shards (deal, per table), then each shard looks its ports up in table order (resolve,
// per shard). The first places of the parts' ports (tables 1 on) are kept in table order.
class CDB_RE_FIRST_PORTS {
  public:
    static constexpr int k_shard_bits = 6;
    static constexpr size_t k_shards = size_t{1} << k_shard_bits;

    CDB_RE_FIRST_PORTS(const std::vector<const std::vector<CDB_RE_PORT>*>& tables,
                       const CDB_RE_ROUTING::FOR_EACH& for_each)
        : m_tables(tables.size()) {
        size_t place = 0;
        for (size_t t = 0; t < tables.size(); ++t) {
            m_tables[t].ports = tables[t];
            m_tables[t].offset = static_cast<uint32_t>(place);
            place += tables[t]->size();
        }
        // Port words are 32-bit signed.
        RE_ASSERT(place <= 0x7fffffffu, "port tables within the port words");
        grow_touched(m_order, place, for_each);
        grow_touched(m_first, place - tables.front()->size(), for_each);
    }
    uint32_t offset(size_t t) const { return m_tables[t].offset; }
    // Per port of the table (1 on), its first place once resolved; the caller may reuse it.
    uint32_t* first(size_t t) { return m_first.data() + (m_tables[t].offset - m_tables[1].offset); }

    // The table's ports in shard order (in table order within a shard).
    void deal(size_t t) {
        TABLE& table = m_tables[t];
        const std::vector<CDB_RE_PORT>& ports = *table.ports;
        table.starts.assign(k_shards + 1, 0);
        for (const CDB_RE_PORT& port : ports)
            ++table.starts[shard_of(port) + 1];
        for (size_t s = 0; s < k_shards; ++s)
            table.starts[s + 1] += table.starts[s];
        std::vector<uint32_t> next(table.starts.begin(), table.starts.end() - 1);
        uint32_t* order = m_order.data() + table.offset;
        for (size_t k = 0; k < ports.size(); ++k)
            order[next[shard_of(ports[k])]++] = static_cast<uint32_t>(k);
    }

    // The first place of each port of the shard (every table dealt). Slots hold a tag of the hash
    // and a place; a port is read only when the tags agree.
    void resolve(size_t s) {
        size_t count = 0;
        for (const TABLE& table : m_tables)
            count += table.starts[s + 1] - table.starts[s];
        int bits = 4;
        while ((size_t{1} << bits) < count + count / 2)
            ++bits;
        struct SLOT {
            uint32_t tag = 0;
            uint32_t place = k_none;
        };
        std::vector<SLOT> slots(size_t{1} << bits);
        const size_t mask = slots.size() - 1;
        for (size_t t = 0; t < m_tables.size(); ++t) {
            const TABLE& table = m_tables[t];
            const std::vector<CDB_RE_PORT>& ports = *table.ports;
            const uint32_t* order = m_order.data() + table.offset;
            uint32_t* first = t > 0 ? this->first(t) : nullptr;
            for (uint32_t j = table.starts[s]; j < table.starts[s + 1]; ++j) {
                const uint32_t k = order[j];
                const CDB_RE_PORT& port = ports[k];
                const uint64_t h = mix(port) << k_shard_bits;
                const auto tag = static_cast<uint32_t>(h);
                size_t i = static_cast<size_t>(h >> (64 - bits));
                while (slots[i].place != k_none && !(slots[i].tag == tag && port_at(slots[i].place) == port))
                    i = (i + 1) & mask;
                if (slots[i].place == k_none)
                    slots[i] = SLOT{tag, table.offset + k};
                if (first != nullptr)
                    first[k] = slots[i].place;
            }
        }
    }

  private:
    static constexpr uint32_t k_none = 0xffffffffu;
    struct TABLE {
        const std::vector<CDB_RE_PORT>* ports = nullptr;
        uint32_t offset = 0;
        std::vector<uint32_t> starts;  // per shard, its first index in the table's order
    };
    static uint64_t mix(const CDB_RE_PORT& port) {
        return static_cast<uint64_t>(CDB_RE_PORT_HASH()(port)) * 0x9e3779b97f4a7c15ull;
    }
    static size_t shard_of(const CDB_RE_PORT& port) {
        return static_cast<size_t>(mix(port) >> (64 - k_shard_bits));
    }
    const CDB_RE_PORT& port_at(uint32_t place) const {
        const auto it = std::upper_bound(m_tables.begin(), m_tables.end(), place,
                                         [](uint32_t p, const TABLE& t) { return p < t.offset; });
        const TABLE& table = *(it - 1);
        return (*table.ports)[place - table.offset];
    }
    std::vector<TABLE> m_tables;
    std::vector<uint32_t> m_order;  // per table from its offset: its port indexes by shard
    std::vector<uint32_t>
        m_first;  // per table from 1, from its offset less table 0's size: per port its first place
};

}  // namespace

bool CDB_RE_ROUTING::merge_partitions(const std::vector<const CDB_RE_ROUTING*>& parts,
                                      const std::function<uint32_t(uint32_t)>& translate,
                                      const FOR_EACH& for_each) {
    const size_t count = parts.size();
    std::vector<size_t> ports_before(count + 1, m_ports.size());
    // Each part's ports as this routing's: a port takes the word of the first equal one in this
    // routing's table or an earlier part's, else a new entry; the new entries go after the table in
    // part and port order. Few ports are looked up in the index one by one (words per port); many
    // are found side by side, and the index of the table is left to the next lookup: per port its
    // first place or, for a new entry, k_new and its rank among the part's new entries.
    constexpr uint32_t k_new = 0x80000000u;
    size_t total = 0;
    for (const CDB_RE_ROUTING* part : parts)
        total += part->m_ports.size();
    const bool one_by_one = count < 2 || total < k_ports_looked_up_one_by_one;
    std::vector<std::vector<CDB_RE_NODE_WORD>> port_maps(count);
    std::unique_ptr<CDB_RE_FIRST_PORTS> firsts;
    std::vector<uint32_t> offsets(count);
    auto port_words = [&] {
        if (one_by_one) {
            for (size_t i = 0; i < count; ++i) {
                const std::vector<CDB_RE_PORT>& ports = parts[i]->m_ports;
                port_maps[i].resize(ports.size());
                for (size_t k = 0; k < ports.size(); ++k)
                    port_maps[i][k] = port_word(ports[k]);
                ports_before[i + 1] = m_ports.size();
            }
            return;
        }
        std::vector<const std::vector<CDB_RE_PORT>*> tables{&m_ports};
        for (const CDB_RE_ROUTING* part : parts)
            tables.push_back(&part->m_ports);
        firsts = std::make_unique<CDB_RE_FIRST_PORTS>(tables, for_each);
        for_each(tables.size(), [&](size_t t) { firsts->deal(t); });
        for_each(CDB_RE_FIRST_PORTS::k_shards, [&](size_t s) { firsts->resolve(s); });
        std::vector<size_t> fresh(count);
        for_each(count, [&](size_t i) {
            offsets[i] = firsts->offset(i + 1);
            uint32_t next = 0;
            uint32_t* first = firsts->first(i + 1);
            for (size_t k = 0; k < parts[i]->m_ports.size(); ++k)
                if (first[k] == offsets[i] + k)
                    first[k] = k_new | next++;
            fresh[i] = next;
        });
        for (size_t i = 0; i < count; ++i)
            ports_before[i + 1] = ports_before[i] + fresh[i];
        grow_touched(m_ports, ports_before[count], for_each);
        for_each(count, [&](size_t i) {
            const std::vector<CDB_RE_PORT>& ports = parts[i]->m_ports;
            const uint32_t* first = firsts->first(i + 1);
            for (size_t k = 0; k < ports.size(); ++k)
                if ((first[k] & k_new) != 0)
                    m_ports[ports_before[i] + (first[k] & ~k_new)] = ports[k];
        });
    };
    // The word of port k of part i (once the port tables are done).
    auto word_of = [&](size_t i, size_t k) {
        if (one_by_one)
            return port_maps[i][k];
        const uint32_t place = firsts->first(i + 1)[k];
        if ((place & k_new) != 0)
            return static_cast<CDB_RE_NODE_WORD>(ports_before[i] + (place & ~k_new));
        if (place < offsets[0])  // an entry of this routing's own table
            return static_cast<CDB_RE_NODE_WORD>(place);
        const size_t j = static_cast<size_t>(std::upper_bound(offsets.begin(), offsets.end(), place) -
                                             offsets.begin() - 1);
        return static_cast<CDB_RE_NODE_WORD>(ports_before[j] +
                                             (firsts->first(j + 1)[place - offsets[j]] & ~k_new));
    };

    // Beside the port tables: the parts' atoms checked (a refused part stops the merge there), each
    // accepted part's copy given its place after the elements so far (free slots first, as adding
    // them one by one takes them), and the trees copied with the parts' own port words.
    size_t accepted = 0;
    std::vector<size_t> sizes(count, 0);
    std::vector<size_t> base;
    std::vector<std::vector<int>> slots;
    const bool packed = m_free.empty();
    auto index_of = [&](size_t i, int local) {
        return packed ? static_cast<int>(base[i]) + local : slots[i][static_cast<size_t>(local)];
    };
    std::vector<std::pair<int, int>> roots(count, {-1, -1});
    // Per part: the elements its stitch elements name, in ascending order.
    std::vector<std::vector<int>> stitched(count);
    auto copy_trees = [&](size_t i) {
        const CDB_RE_ROUTING& part = *parts[i];
        auto word = [&](CDB_RE_NODE_WORD w) -> CDB_RE_NODE_WORD {
            if (cdb_re_is_gid_word(w))
                return cdb_re_word_of_gid(translate ? translate(cdb_re_gid_of(w)) : cdb_re_gid_of(w));
            return cdb_re_is_port_word(w) && static_cast<size_t>(w) < part.m_ports.size() ? w
                                                                                          : CDB_RE_NO_NODE;
        };
        // (copy of a stitch element, the element it names), (element named, its copy).
        std::vector<std::pair<int, int>> stitches;
        std::vector<std::pair<int, int>> named;
        std::vector<std::pair<int, int>> stack;
        auto& [first_root, last_root] = roots[i];
        cdb_re_copy_walk(part, stack, [&](int e, int parent_local, int local) {
            const CDB_RE_ELEMENT& el = part.m_elements[static_cast<size_t>(e)];
            const int here = index_of(i, local);
            const int parent = parent_local < 0 ? -1 : index_of(i, parent_local);
            CDB_RE_ELEMENT& c = m_elements[static_cast<size_t>(here)];
            c = CDB_RE_ELEMENT{};
            c.node = word(el.node);
            c.in_use = true;
            c.parent = parent;
            int& first = parent < 0 ? first_root : m_elements[static_cast<size_t>(parent)].first_child;
            int& last = parent < 0 ? last_root : m_elements[static_cast<size_t>(parent)].last_child;
            c.prev_sibling = last;
            if (last >= 0)
                m_elements[static_cast<size_t>(last)].next_sibling = here;
            else
                first = here;
            last = here;
            if (el.stitch >= 0 && el.parent >= 0)
                stitches.emplace_back(here, el.stitch);
            if (!stitched[i].empty() && std::binary_search(stitched[i].begin(), stitched[i].end(), e))
                named.emplace_back(e, here);
        });
        // named is in walk order; a walk visits an element once.
        std::sort(named.begin(), named.end());
        for (auto [s, root] : stitches) {
            const auto to = std::lower_bound(named.begin(), named.end(), std::pair<int, int>(root, INT_MIN));
            if (to != named.end() && to->first == root) {
                m_elements[static_cast<size_t>(s)].stitch = to->second;
                m_elements[static_cast<size_t>(to->second)].stitch = s;
            }
        }
    };
    auto copies = [&] {
        std::unique_ptr<ATOM_ID_SET> atoms;
        if (m_netlist != nullptr) {
            // What the netlist's id index answers for: its own atoms and those of its child netlists.
            std::vector<const CDB_ATOM_NETLIST*> netlists{m_netlist};
            std::unordered_set<const CDB_ATOM_NETLIST*> seen{m_netlist};
            for (size_t n = 0; n < netlists.size(); ++n)
                for (const CDB_ATOM_BLACKBOX* box : netlists[n]->blackboxes())
                    if (const CDB_ATOM_NETLIST* child = box->get_child_netlist();
                        child != nullptr && seen.insert(child).second)
                        netlists.push_back(child);
            atoms = std::make_unique<ATOM_ID_SET>(netlists, for_each);
        }
        std::vector<uint8_t> known(count, 1);
        for_each(count, [&](size_t i) {
            if (atoms != nullptr)
                for (const CDB_RE_PORT& p : parts[i]->m_ports)
                    if (!atoms->contains(p.atom)) {
                        known[i] = 0;
                        return;
                    }
            const CDB_RE_ROUTING& part = *parts[i];
            std::vector<std::pair<int, int>> stack;
            cdb_re_copy_walk(part, stack, [&](int e, int, int) {
                ++sizes[i];
                const CDB_RE_ELEMENT& el = part.m_elements[static_cast<size_t>(e)];
                if (el.stitch >= 0 && el.parent >= 0)
                    stitched[i].push_back(el.stitch);
            });
            std::sort(stitched[i].begin(), stitched[i].end());
        });
        while (accepted < count && known[accepted] != 0)
            ++accepted;
        base.assign(accepted + 1, m_elements.size());
        if (packed) {
            for (size_t i = 0; i < accepted; ++i)
                base[i + 1] = base[i] + sizes[i];
            grow_touched(m_elements, base[accepted], for_each);
            m_used += base[accepted] - base[0];
        } else {
            slots.resize(accepted);
            for (size_t i = 0; i < accepted; ++i) {
                slots[i].resize(sizes[i]);
                for (int& e : slots[i])
                    e = allocate(CDB_RE_NO_NODE);
            }
        }
        for_each(accepted, copy_trees);
    };
    for_each(2, [&](size_t item) {
        if (item == 0)
            port_words();
        else
            copies();
    });
    if (accepted < count) {
        m_ports.resize(ports_before[accepted]);
        if (m_ports_indexed > m_ports.size())
            drop_port_index();
    }
    for_each(accepted, [&](size_t i) {
        // A copied port word is below the part's table size.
        for (size_t k = 0; k < sizes[i]; ++k) {
            CDB_RE_NODE_WORD& node = m_elements[static_cast<size_t>(index_of(i, static_cast<int>(k)))].node;
            if (cdb_re_is_port_word(node))
                node = word_of(i, static_cast<size_t>(node));
        }
    });
    // The copies' nets chained on.
    for (const auto& [first, last] : roots) {
        if (first < 0)
            continue;
        m_elements[static_cast<size_t>(first)].prev_sibling = m_last_root;
        if (m_last_root >= 0)
            m_elements[static_cast<size_t>(m_last_root)].next_sibling = first;
        else
            m_first_root = first;
        m_last_root = last;
    }
    if (accepted > 0)
        m_component.clear();
    return accepted == count;
}

namespace {

// The stitched walks over a bare element table, so that the extraction's loops inline them (the
// members may be interposed in a shared library and are called out of line).
struct STITCHED_TABLE {
    const CDB_RE_ELEMENT* el;
    int through(int e) const { return e >= 0 && el[e].stitch >= 0 && el[e].parent >= 0 ? el[e].stitch : e; }
    int parent(int e) const {
        if (el[e].parent >= 0)
            return el[e].parent;
        return el[e].stitch >= 0 ? el[el[e].stitch].parent : -1;
    }
    int first_child(int e) const { return through(el[e].first_child); }
    int next_sibling(int e) const {
        if (el[e].parent < 0 && el[e].stitch >= 0)
            return through(el[el[e].stitch].next_sibling);
        if (el[e].parent < 0) {
            int n = el[e].next_sibling;
            while (n >= 0 && el[n].stitch >= 0)
                n = el[n].next_sibling;
            return n;
        }
        return through(el[e].next_sibling);
    }
};

// The working storage of extractions, kept with the thread for the next one.
struct EXTRACT_WORK {
    struct KEPT {
        CDB_RE_NODE_WORD word;
        int up;  // index in kept of the parent, -1 for a root
    };
    std::vector<KEPT> kept;
    std::vector<std::pair<int, int>> stack;
    std::vector<std::pair<int, int>> tree;
    std::vector<int> kept_of;
    std::vector<uint64_t> nets;  // a bit per element: a net root with something to keep
    std::vector<uint8_t> own_ports;
    std::vector<CDB_RE_NODE_WORD> target_port;
};

// Out of line: a thread_local named in the loops would have its address looked up at every use.
[[gnu::noinline]] EXTRACT_WORK& extract_work() {
    thread_local EXTRACT_WORK work;
    return work;
}

}  // namespace

void CDB_RE_ROUTING::extract_partition(const CDB_ATOM_NETLIST& netlist, CDB_RE_ROUTING& target,
                                       const std::unordered_set<uint32_t>& clock_words,
                                       const std::unordered_set<int>& others,
                                       const std::unordered_set<int>& own) const {
    EXTRACT_WORK& work = extract_work();
    const size_t num_ports = m_ports.size();
    // Per port entry: 1 when it names one of the partition's own atoms.
    std::vector<uint8_t>& own_ports = work.own_ports;
    own_ports.resize(num_ports);
    {
        const ATOM_ID_SET own_atoms(netlist.local_nodes());
        for (size_t i = 0; i < num_ports; ++i)
            own_ports[i] = own_atoms.contains(m_ports[i].atom) ? 1 : 0;
    }
    const uint8_t* const own_port_bits = own_ports.data();
    auto own_port = [&](CDB_RE_NODE_WORD w) {
        return cdb_re_is_port_word(w) && static_cast<size_t>(w) < num_ports && own_port_bits[w] != 0;
    };
    // This routing's port entries as the target's (entries the target had are reused), each looked up
    // once.
    std::vector<CDB_RE_NODE_WORD>& target_port = work.target_port;
    target_port.assign(num_ports, CDB_RE_NO_NODE);
    std::unordered_map<CDB_RE_PORT, int, CDB_RE_PORT_HASH> existing;
    for (size_t i = 0; i < target.m_ports.size(); ++i)
        existing.emplace(target.m_ports[i], static_cast<int>(i));
    auto target_word = [&](CDB_RE_NODE_WORD w) {
        CDB_RE_NODE_WORD& copy = target_port[w];
        if (copy != CDB_RE_NO_NODE)
            return copy;
        const CDB_RE_PORT& port = m_ports[w];
        if (const auto it = existing.find(port); it != existing.end())
            return copy = it->second;
        target.m_ports.push_back(port);
        return copy = static_cast<CDB_RE_NODE_WORD>(target.m_ports.size() - 1);
    };
    auto keep_gid = [&](CDB_RE_NODE_WORD w, bool belongs) {
        const int gid = static_cast<int>(cdb_re_gid_of(w));
        return (belongs && (others.empty() || others.count(gid) == 0)) ||
               (!clock_words.empty() && clock_words.count(static_cast<uint32_t>(w)) != 0) ||
               (!own.empty() && own.count(gid) != 0);
    };
    // One net at a time: its elements in walk order with the walk position of each one's parent, then
    // the kept element each one hangs below (its nearest kept ancestor), as an index into kept. The
    // kept elements are gathered first and the target grown once: growing it element by element
    // would copy and first-touch it several times over.
    using KEPT = EXTRACT_WORK::KEPT;
    std::vector<KEPT>& kept = work.kept;
    std::vector<std::pair<int, int>>& stack = work.stack;
    std::vector<std::pair<int, int>>& tree = work.tree;
    std::vector<int>& kept_of = work.kept_of;
    kept.clear();
    if (kept.capacity() < m_used)
        kept.reserve(m_used);  // pages are touched only as far as filled
    const CDB_RE_ELEMENT* const el = m_elements.data();
    const STITCHED_TABLE walk{el};
    // Only nets with one of the partition's ports or an assigned node keep anything: the trees of the
    // others are not walked.
    std::vector<uint64_t>& nets = work.nets;
    nets.assign((m_elements.size() + 63) / 64, 0);
    const bool by_node = !clock_words.empty() || !own.empty();
    // A marked net, depth first across stitches with children in order (each element with its parent's
    // position), then what it keeps: the elements of a net that belongs to the partition (minus other
    // partitions' nodes) and the nodes assigned to the partition, each below its nearest kept ancestor.
    auto take_net = [&](int root) {
        tree.clear();
        bool belongs = false;
        stack.assign(1, {root, -1});
        while (!stack.empty()) {
            const auto [e, parent] = stack.back();
            stack.pop_back();
            const auto position = static_cast<int>(tree.size());
            RE_ASSERT(tree.size() <= m_used, "routing loops through its stitches");
            tree.emplace_back(e, parent);
            belongs = belongs || own_port(el[e].node);
            const size_t mark = stack.size();
            for (int c = walk.first_child(e); c >= 0; c = walk.next_sibling(c))
                stack.emplace_back(c, position);
            if (stack.size() > mark + 1)
                std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
        }
        kept_of.resize(tree.size());
        for (size_t i = 0; i < tree.size(); ++i) {
            const auto [e, parent] = tree[i];
            const int up = parent < 0 ? -1 : kept_of[parent];
            const CDB_RE_NODE_WORD w = el[e].node;
            const bool keep =
                cdb_re_is_gid_word(w)
                    ? keep_gid(w, belongs)
                    : belongs && (cdb_re_is_port_word(w) ? own_port(w) || m_ports[w].output : true);
            if (!keep) {
                kept_of[i] = up;
                continue;
            }
            kept_of[i] = static_cast<int>(kept.size());
            kept.push_back(KEPT{cdb_re_is_port_word(w) ? target_word(w) : w, up});
        }
    };
    // One pass over the table marks the roots of the nets with something to keep. The nets are taken
    // in the order they are chained in; when that is table order (a routing built net by net without
    // reused slots) and the roots are marked in ascending order, each net is taken as soon as it is
    // marked, while its elements are still in the cache. Otherwise what was taken is dropped and the
    // marked nets are taken along the chain after the pass.
    const size_t target_ports = target.m_ports.size();
    int last_root = -1;
    int last_taken = -1;
    bool in_order = true;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        if (!el[i].in_use)
            continue;
        if (el[i].parent < 0) {
            in_order = in_order &&
                       (last_root < 0 ? m_first_root : el[last_root].next_sibling) == static_cast<int>(i);
            last_root = static_cast<int>(i);
        }
        const CDB_RE_NODE_WORD w = el[i].node;
        if (!(own_port(w) || (by_node && cdb_re_is_gid_word(w) && keep_gid(w, false))))
            continue;
        int root = static_cast<int>(i);
        size_t steps = 0;
        for (int up = walk.parent(root); up >= 0; up = walk.parent(root)) {
            RE_ASSERT(++steps <= m_used, "routing loops through its stitches");
            root = up;
        }
        uint64_t& bits = nets[static_cast<size_t>(root) / 64];
        const uint64_t bit = uint64_t{1} << (root % 64);
        if ((bits & bit) != 0)
            continue;
        bits |= bit;
        if (!in_order || root < last_taken) {
            in_order = false;
            continue;
        }
        last_taken = root;
        if (el[root].stitch < 0)  // not the other half of a stitched net
            take_net(root);
    }
    in_order = in_order && (last_root < 0 ? m_first_root : el[last_root].next_sibling) == -1;
    if (!in_order) {
        kept.clear();
        target.m_ports.resize(target_ports);
        target_port.assign(num_ports, CDB_RE_NO_NODE);
        for (int root = m_first_root; root >= 0; root = el[root].next_sibling)
            if (el[root].stitch < 0 && ((nets[static_cast<size_t>(root) / 64] >> (root % 64)) & 1u) != 0)
                take_net(root);
    }
    const size_t room = target.m_elements.size() + kept.size();
    if (target.m_elements.empty() && target.m_elements.capacity() < room) {
        std::vector<CDB_RE_ELEMENT> spare = SPARE_TABLES::get().take(room);
        if (spare.capacity() >= room)
            target.m_elements.swap(spare);
    }
    target.m_elements.reserve(room);
    if (!target.m_free.empty()) {
        for (KEPT& k : kept) {
            const int here = k.up < 0 ? target.add_root(k.word) : target.add_child(kept[k.up].word, k.word);
            k.word = here;  // parents come first: later entries read their parent's element from here
        }
        return;
    }
    // Appended in order, as add_root and add_child would, without their checks: a parent is always an
    // element appended before.
    std::vector<CDB_RE_ELEMENT>& elements = target.m_elements;
    for (KEPT& k : kept) {
        const int here = static_cast<int>(elements.size());
        const int parent = k.up < 0 ? -1 : kept[k.up].word;
        CDB_RE_ELEMENT& c = elements.emplace_back();
        c.node = k.word;
        c.in_use = true;
        c.parent = parent;
        int& first = parent < 0 ? target.m_first_root : elements[parent].first_child;
        int& last = parent < 0 ? target.m_last_root : elements[parent].last_child;
        c.prev_sibling = last;
        if (last >= 0)
            elements[last].next_sibling = here;
        else
            first = here;
        last = here;
        k.word = here;
    }
    target.m_used += kept.size();
}

// ---- networks --------------------------------------------------------------------------------------

KGL::FOREST<int, int> CDB_RE_ROUTING::get_canonical_unified_network() const {
    KGL::FOREST<int, int> forest;
    for (int root : net_roots()) {
        std::vector<std::pair<int, int>> stack{{root, KGL::NONE}};
        while (!stack.empty()) {
            auto [e, parent] = stack.back();
            stack.pop_back();
            int node = parent == KGL::NONE ? forest.add_root(m_elements[e].node)
                                           : forest.add_child(parent, m_elements[e].node);
            for (int c : children_of(e))
                stack.emplace_back(c, node);
        }
    }
    forest.sort();
    return forest;
}

void CDB_RE_ROUTING::extract_component_networks() {
    m_component.clear();
    for (int root : net_roots()) {
        // Elements without a routing-graph node are passed over; their children hang below the nearest
        // routing-graph ancestor.
        std::vector<std::pair<int, int>> stack{{root, KGL::NONE}};
        while (!stack.empty()) {
            auto [e, parent] = stack.back();
            stack.pop_back();
            int node = parent;
            if (cdb_re_is_gid_word(m_elements[e].node)) {
                int gid = static_cast<int>(cdb_re_gid_of(m_elements[e].node));
                node = parent == KGL::NONE ? m_component.add_root(gid) : m_component.add_child(parent, gid);
            }
            std::vector<int> kids = children_of(e);
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                stack.emplace_back(*it, node);
        }
    }
}

void CDB_RE_ROUTING::debug_dump(std::ostream& out, bool with_ports) const {
    out << "CDB_RE_ROUTING elements=" << m_used << " ports=" << m_ports.size() << "\n";
    for (size_t i = 0; i < m_elements.size(); ++i) {
        const CDB_RE_ELEMENT& el = m_elements[i];
        if (!el.in_use)
            continue;
        out << i << " parent=" << el.parent << " ";
        if (cdb_re_is_gid_word(el.node))
            out << "gid=" << cdb_re_gid_of(el.node);
        else if (cdb_re_is_port_word(el.node))
            out << "port=" << el.node;
        else
            out << "none";
        if (el.stitch >= 0)
            out << " stitch=" << el.stitch;
        out << "\n";
    }
    if (with_ports)
        for (size_t i = 0; i < m_ports.size(); ++i)
            out << "port " << i << " atom=" << m_ports[i].atom << (m_ports[i].output ? " out " : " in ")
                << m_ports[i].port_type << "[" << m_ports[i].literal << "]\n";
}

bool CDB_RE_ROUTING::operator==(const CDB_RE_ROUTING& other) const {
    if (m_used != other.m_used || m_ports != other.m_ports || m_first_root != other.m_first_root ||
        m_elements.size() != other.m_elements.size())
        return false;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        const CDB_RE_ELEMENT& a = m_elements[i];
        const CDB_RE_ELEMENT& b = other.m_elements[i];
        if (a.in_use != b.in_use)
            return false;
        if (a.in_use && (a.node != b.node || a.parent != b.parent || a.first_child != b.first_child ||
                         a.next_sibling != b.next_sibling || a.stitch != b.stitch))
            return false;
    }
    return true;
}

void cdb_re_dump_network(std::ostream& out, const KGL::FOREST<int, int>& network) {
    for (int n = network.get_first_root(); n != KGL::NONE; n = network.next_pre_order(n))
        out << n << " " << network.get_value(n) << " parent=" << network.get_parent(n) << "\n";
}

KGL::FOREST<int, CDB_RE_STITCHED_NETWORK_NODE>* cdb_re_create_stitched_network(
    const std::vector<const KGL::FOREST<int, int>*>& networks, const CDB_ATOM_NETLIST&,
    U2B2_PORT_MAP_INTERFACE*) {
    auto* stitched = new KGL::FOREST<int, CDB_RE_STITCHED_NETWORK_NODE>();
    std::vector<int> copy;
    for (const KGL::FOREST<int, int>* network : networks) {
        if (network == nullptr)
            continue;
        copy.assign(static_cast<size_t>(network->size()), KGL::NONE);
        for (int n = network->get_first_root(); n != KGL::NONE; n = network->next_pre_order(n)) {
            const CDB_RE_STITCHED_NETWORK_NODE node{network->get_value(n), -1};
            const int parent = network->get_parent(n);
            copy[n] =
                parent == KGL::NONE ? stitched->add_root(node) : stitched->add_child(copy[parent], node);
        }
    }
    return stitched;
}

void cdb_re_dump_stitched_network(const KGL::FOREST<int, CDB_RE_STITCHED_NETWORK_NODE>& network,
                                  std::ostream& out, const CDB_ATOM_NETLIST& netlist) {
    for (int n = network.get_first_root(); n != KGL::NONE; n = network.next_pre_order(n)) {
        const CDB_RE_STITCHED_NETWORK_NODE& node = network.get_value(n);
        out << n << " " << node.value << " " << node.kind << " parent=" << network.get_parent(n);
        if (node.kind >= 0)
            if (const CDB_ATOM_NODE* atom = netlist.get_atom_by_id(static_cast<CDB_ATOM_ID>(node.value)))
                out << " " << atom->get_hpath();
        out << "\n";
    }
}

bool CDB_RE_ROUTING_INI::use_cdb_re_routing() {
    return cfg_is_on("cdb_re_use_routing", true);
}
bool CDB_RE_ROUTING_INI::debug_mode() {
    return cfg_is_on("cdb_re_debug", false);
}

// ---- the routing model -----------------------------------------------------------------------------

const std::string CDB_ROUTING_MODEL::s_model_type_string = "routing";

CDB_ROUTING_MODEL::CDB_ROUTING_MODEL(const KDB_PATH& path)
    : KDB_MODEL(path, s_model_type_string), m_routing(std::make_unique<CDB_RE_ROUTING>()) {}

CDB_ROUTING_MODEL::CDB_ROUTING_MODEL(const KDB_PATH& path, std::unique_ptr<NETWORK> blc,
                                     std::unique_ptr<NETWORK> crf, std::unique_ptr<NETWORK> fcd)
    : CDB_ROUTING_MODEL(path) {
    m_networks[BLC] = std::move(blc);
    m_networks[CRF] = std::move(crf);
    m_networks[FCD] = std::move(fcd);
}

CDB_ROUTING_MODEL::~CDB_ROUTING_MODEL() = default;

CDB_ROUTING_MODEL::NETWORK* CDB_ROUTING_MODEL::get_network(int type) const {
    return type >= 0 && type < NUM_NETWORK_TYPES ? m_networks[type].get() : nullptr;
}

void CDB_ROUTING_MODEL::set_network(int type, std::unique_ptr<NETWORK> network) {
    RE_ASSERT(type >= 0 && type < NUM_NETWORK_TYPES, "network type");
    m_networks[type] = std::move(network);
}

// ---- binary form -----------------------------------------------------------------------------------

namespace {

using namespace CDB_BINARY_IO;

#pragma pack(push, 1)
struct ELEMENT_RECORD {
    int32_t node;
    int32_t parent;
    int32_t first_child;
    int32_t last_child;
    int32_t next_sibling;
    int32_t prev_sibling;
    int32_t stitch;
    uint8_t in_use;
    uint8_t pad[3];
};
struct PORT_RECORD {
    uint32_t atom;
    int32_t port_type;
    uint16_t literal;
    uint8_t output;
    uint8_t pad;
};
struct NODE_RECORD {
    int32_t value;
    int32_t first_child;
    int32_t next_sibling;
    int32_t parent;
};
#pragma pack(pop)

constexpr char k_routing_magic[8] = {'K', 'V', 'R', 'O', 'U', 'T', 'E', 0};

bool link_ok(int32_t link, size_t size) {
    return link == -1 || (link >= 0 && static_cast<size_t>(link) < size);
}

}  // namespace

void CDB_RE_IO::write_routing(WRITER& w, const CDB_RE_ROUTING& routing) {
    std::vector<ELEMENT_RECORD> elements(routing.m_elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        const CDB_RE_ELEMENT& e = routing.m_elements[i];
        elements[i] = ELEMENT_RECORD{e.node,       e.parent,       e.first_child,
                                     e.last_child, e.next_sibling, e.prev_sibling,
                                     e.stitch,     e.in_use,       {}};
    }
    w.put<int32_t>(routing.m_first_root);
    w.put<int32_t>(routing.m_last_root);
    w.put_vector(elements);
    std::vector<PORT_RECORD> ports(routing.m_ports.size());
    for (size_t i = 0; i < ports.size(); ++i) {
        const CDB_RE_PORT& p = routing.m_ports[i];
        ports[i] = PORT_RECORD{p.atom, p.port_type, p.literal, p.output, 0};
    }
    w.put_vector(ports);
}

void CDB_RE_IO::read_routing(READER& r, CDB_RE_ROUTING& routing) {
    int32_t first_root = r.get<int32_t>();
    int32_t last_root = r.get<int32_t>();
    // The records become elements and ports block by block, with no copy of the sections in memory;
    // the checks follow once both are read.
    routing.clear();
    const uint64_t n = r.get<uint64_t>();
    r.require(n, sizeof(ELEMENT_RECORD));
    routing.m_elements.reserve(static_cast<size_t>(n));
    r.for_each<ELEMENT_RECORD>(n, [&](const ELEMENT_RECORD& e) {
        routing.m_elements.push_back(CDB_RE_ELEMENT{e.node, e.parent, e.first_child, e.last_child,
                                                    e.next_sibling, e.prev_sibling, e.stitch, e.in_use != 0});
    });
    const uint64_t n_ports = r.get<uint64_t>();
    r.require(n_ports, sizeof(PORT_RECORD));
    routing.m_ports.reserve(static_cast<size_t>(n_ports));
    r.for_each<PORT_RECORD>(n_ports, [&](const PORT_RECORD& p) {
        routing.m_ports.push_back(CDB_RE_PORT{p.atom, p.output != 0, p.port_type, p.literal});
    });
    if (!link_ok(first_root, n) || !link_ok(last_root, n))
        corrupt(r.origin(), "routing roots");
    for (size_t i = 0; i < n; ++i) {
        const CDB_RE_ELEMENT& el = routing.m_elements[i];
        if (!link_ok(el.parent, n) || !link_ok(el.first_child, n) || !link_ok(el.last_child, n) ||
            !link_ok(el.next_sibling, n) || !link_ok(el.prev_sibling, n) || !link_ok(el.stitch, n) ||
            (cdb_re_is_port_word(el.node) && static_cast<size_t>(el.node) >= n_ports))
            corrupt(r.origin(), "routing element links");
        if (el.in_use)
            ++routing.m_used;
        else
            routing.m_free.push_back(static_cast<int>(i));
    }
    // Links may only lead to elements in use, and parent and child links must agree, so that no walk
    // can run through a free slot or around a loop of siblings.
    auto used = [&](int32_t link) { return link == -1 || routing.m_elements[link].in_use; };
    for (size_t i = 0; i < n; ++i) {
        const CDB_RE_ELEMENT& el = routing.m_elements[i];
        if (!el.in_use)
            continue;
        if (!used(el.parent) || !used(el.first_child) || !used(el.next_sibling) || !used(el.stitch))
            corrupt(r.origin(), "routing element links");
        for (int c = el.first_child, guard = 0; c >= 0; c = routing.m_elements[c].next_sibling, ++guard)
            if (routing.m_elements[c].parent != static_cast<int>(i) || guard > static_cast<int>(n))
                corrupt(r.origin(), "routing element links");
    }
    routing.m_first_root = first_root;
    routing.m_last_root = last_root;
}

void CDB_RE_IO::write_network(WRITER& w, const KGL::FOREST<int, int>* network) {
    w.put<uint8_t>(network != nullptr);
    if (network == nullptr)
        return;
    w.put<int32_t>(network->get_first_root());
    std::vector<NODE_RECORD> nodes;
    nodes.reserve(network->slots().size());
    for (const auto& n : network->slots())
        nodes.push_back(NODE_RECORD{n.value, n.first_child, n.next_sibling, n.parent});
    w.put_vector(nodes);
}

std::unique_ptr<KGL::FOREST<int, int>> CDB_RE_IO::read_network(READER& r) {
    if (r.get<uint8_t>() == 0)
        return nullptr;
    int32_t first_root = r.get<int32_t>();
    // Nodes straight from the records, block by block; the checks follow.
    const uint64_t count = r.get<uint64_t>();
    r.require(count, sizeof(NODE_RECORD));
    const size_t n = static_cast<size_t>(count);
    std::vector<KGL::FOREST<int, int>::NODE> nodes;
    nodes.reserve(n);
    r.for_each<NODE_RECORD>(count, [&](const NODE_RECORD& rec) {
        KGL::FOREST<int, int>::NODE& node = nodes.emplace_back();
        node.value = rec.value;
        node.first_child = rec.first_child;
        node.next_sibling = rec.next_sibling;
        node.parent = rec.parent;
    });
    if (!link_ok(first_root, n))
        corrupt(r.origin(), "network roots");
    for (const KGL::FOREST<int, int>::NODE& node : nodes) {
        bool free_slot = node.parent == KGL::FREE;
        if (!link_ok(node.first_child, n) || !link_ok(node.next_sibling, n) ||
            (!free_slot && !link_ok(node.parent, n)))
            corrupt(r.origin(), "network links");
    }
    // A pre-order walk must end: every node is reached at most once.
    std::vector<char> seen(n, 0);
    auto network = std::make_unique<KGL::FOREST<int, int>>();
    network->assign_slots(std::move(nodes), first_root);
    for (int at = first_root; at != KGL::NONE; at = network->next_pre_order(at)) {
        if (network->node(at).is_free() || seen[at]++)
            corrupt(r.origin(), "network links");
    }
    return network;
}

void CDB_RE_IO::write_model(WRITER& w, const CDB_ROUTING_MODEL& model) {
    w.put<uint8_t>(model.m_routing != nullptr);
    if (model.m_routing != nullptr)
        write_routing(w, *model.m_routing);
    for (const auto& network : model.m_networks)
        write_network(w, network.get());
    w.put<uint8_t>(model.m_tile_settings != nullptr);
    if (model.m_tile_settings != nullptr) {
        std::vector<int32_t> settings(model.m_tile_settings->begin(), model.m_tile_settings->end());
        w.put_vector(settings);
    }
    w.put<uint8_t>(model.m_tile_usage != nullptr);
    if (model.m_tile_usage != nullptr) {
        std::vector<uint8_t> usage(model.m_tile_usage->begin(), model.m_tile_usage->end());
        w.put_vector(usage);
    }
    std::vector<CDB_RE_PRESSLACK> slacks(model.m_slacks.begin(), model.m_slacks.end());
    w.put_vector(slacks);
    w.put_vector(model.m_voltages);
    w.put_vector(model.m_dangling);
}

void CDB_RE_IO::read_model(READER& r, CDB_ROUTING_MODEL& model) {
    if (r.get<uint8_t>() != 0) {
        model.m_routing = std::make_unique<CDB_RE_ROUTING>();
        read_routing(r, *model.m_routing);
    } else {
        model.m_routing.reset();
    }
    for (auto& network : model.m_networks)
        network = read_network(r);
    if (r.get<uint8_t>() != 0) {
        std::vector<int32_t> settings = r.get_vector<int32_t>();
        model.m_tile_settings = std::make_unique<std::vector<CDB_PWR_TILE_SETTING_ENUM>>();
        for (int32_t s : settings)
            model.m_tile_settings->push_back(static_cast<CDB_PWR_TILE_SETTING_ENUM>(s));
    }
    if (r.get<uint8_t>() != 0) {
        std::vector<uint8_t> usage = r.get_vector<uint8_t>();
        model.m_tile_usage = std::make_unique<std::vector<bool>>(usage.begin(), usage.end());
    }
    for (const CDB_RE_PRESSLACK& s : r.get_vector<CDB_RE_PRESSLACK>())
        model.m_slacks.add(s);
    model.m_voltages = r.get_vector<CDB_POWER_SUPPLY_VOLTAGE>();
    model.m_dangling = r.get_vector<int>();
}

// ---- the handler -----------------------------------------------------------------------------------

std::string CDB_ROUTING_MODEL_HANDLER::name_of_handled_type() const {
    return CDB_ROUTING_MODEL::s_model_type_string;
}
std::string CDB_ROUTING_MODEL_HANDLER::get_type_extension() const {
    return "kre";
}

KDB_MODEL* CDB_ROUTING_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new CDB_ROUTING_MODEL(path, std::make_unique<CDB_ROUTING_MODEL::NETWORK>(),
                                 std::make_unique<CDB_ROUTING_MODEL::NETWORK>(),
                                 std::make_unique<CDB_ROUTING_MODEL::NETWORK>());
}

KDB_MODEL* CDB_ROUTING_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const {
    if (!file.exists())
        return nullptr;
    auto model = std::make_unique<CDB_ROUTING_MODEL>(path);
    read_model_file(file.fullpath(), k_routing_magic, CDB_ROUTING_MODEL_FORMAT_VERSION,
                    [&](READER& r, uint32_t) { CDB_RE_IO::read_model(r, *model); });
    return model.release();
}

bool CDB_ROUTING_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    auto* routing = dynamic_cast<CDB_ROUTING_MODEL*>(model);
    if (routing == nullptr)
        return false;
    write_model_file(file.fullpath(), k_routing_magic, CDB_ROUTING_MODEL_FORMAT_VERSION,
                     [&](WRITER& w) { CDB_RE_IO::write_model(w, *routing); });
    return true;
}

bool CDB_RE_PRESSLACK_UTIL::debug_dump(const std::string& file_name,
                                       const CDB_RE_PRESSLACK_CONTAINER& slacks) {
    FIO_OUTPUT_FILE out(file_name);
    if (!out.open())
        return false;
    out.stream() << "preserved slacks " << slacks.size() << '\n';
    for (const CDB_RE_PRESSLACK& slack : slacks)
        out.stream() << slack.key << ' ' << slack.slack << ' ' << slack.required << '\n';
    return out.commit();
}
