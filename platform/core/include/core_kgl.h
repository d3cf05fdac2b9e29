// Graph library: the forest of index-addressed nodes.
//
// Stand-in model: nodes live in one table addressed by index from 0. Each node holds a value and the
// indexes of its first child, next sibling and parent (KGL::NONE, -1, where there is none). The roots
// are chained through their next-sibling links from the forest's first root. A removed node leaves a
// free slot (its parent link holds KGL::FREE, -2) that every walk passes over; slots are not reused.
// Sorting puts the roots and every node's children in ascending order of value (V needs operator<).
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace KGL {

inline constexpr int NONE = -1;
inline constexpr int FREE = -2;

template <class K, class V>
class FOREST {
  public:
    struct NODE {
        V value{};
        K first_child = NONE;
        K next_sibling = NONE;
        K parent = NONE;
        bool is_free() const { return parent == FREE; }
    };

    // Number of node slots, free ones included.
    K size() const { return static_cast<K>(m_nodes.size()); }
    bool empty() const { return m_first_root == NONE; }
    K get_first_root() const { return m_first_root; }

    // Whether the index addresses a node that is not free.
    bool is_valid(K index) const {
        return index >= 0 && static_cast<size_t>(index) < m_nodes.size() && !m_nodes[index].is_free();
    }
    const NODE& node(K index) const { return m_nodes.at(index); }
    const V& get_value(K index) const { return m_nodes.at(index).value; }
    V& get_value(K index) { return m_nodes.at(index).value; }
    K get_first_child(K index) const { return m_nodes.at(index).first_child; }
    K get_next_sibling(K index) const { return m_nodes.at(index).next_sibling; }
    K get_parent(K index) const { return m_nodes.at(index).parent; }

    // A new root after the last root; returns its index.
    K add_root(V value) {
        K index = new_node(std::move(value), NONE);
        if (m_first_root == NONE)
            m_first_root = index;
        else
            m_nodes[last_root()].next_sibling = index;
        m_last_root = index;
        return index;
    }

    // A new last child of parent; returns its index.
    K add_child(K parent, V value) {
        K index = new_node(std::move(value), parent);
        NODE& p = m_nodes.at(parent);
        if (p.first_child == NONE)
            p.first_child = index;
        else
            m_nodes[last_of(p.first_child)].next_sibling = index;
        return index;
    }

    // Unlinks the node and frees it and its subtree.
    void remove(K index) {
        if (!is_valid(index))
            return;
        K parent = m_nodes[index].parent;
        K& head = parent == NONE ? m_first_root : m_nodes[parent].first_child;
        if (head == index) {
            head = m_nodes[index].next_sibling;
        } else {
            K prev = head;
            while (m_nodes[prev].next_sibling != index)
                prev = m_nodes[prev].next_sibling;
            m_nodes[prev].next_sibling = m_nodes[index].next_sibling;
        }
        m_last_root = NONE;
        free_subtree(index);
    }

    void clear() {
        m_nodes.clear();
        m_first_root = NONE;
        m_last_root = NONE;
    }

    // Nodes in use (slots that are not free).
    size_t num_used() const {
        size_t n = 0;
        for (const NODE& node : m_nodes)
            n += node.is_free() ? 0 : 1;
        return n;
    }

    // Pre-order successor: first child, else next sibling, else the next sibling of the nearest
    // ancestor that has one; NONE at the end. Roots are siblings, so this walks the whole forest.
    K next_pre_order(K index) const {
        if (m_nodes[index].first_child != NONE)
            return m_nodes[index].first_child;
        for (K n = index; n != NONE; n = m_nodes[n].parent)
            if (m_nodes[n].next_sibling != NONE)
                return m_nodes[n].next_sibling;
        return NONE;
    }

    // Puts the roots and the children of every node in ascending order of value; equal values keep
    // no particular order.
    void sort() {
        std::vector<K> list;
        sort_list(m_first_root, list);
        for (size_t i = 0; i < m_nodes.size(); ++i)
            if (!m_nodes[i].is_free() && m_nodes[i].first_child != NONE)
                sort_list(m_nodes[i].first_child, list);
    }

    // Puts only the roots in ascending order of value; the child lists stay as they are.
    void sort_roots() {
        std::vector<K> list;
        sort_list(m_first_root, list);
    }

    // Ordered comparison: the root lists walked in parallel, two nodes matching when their values are
    // equal and their child lists match element by element, both lists ending together.
    bool same_trees_as(const FOREST& other) const {
        return same_list(m_first_root, other, other.m_first_root);
    }

    // Slot-exact equality (free slots included).
    bool operator==(const FOREST& other) const {
        if (m_first_root != other.m_first_root || m_nodes.size() != other.m_nodes.size())
            return false;
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            const NODE& a = m_nodes[i];
            const NODE& b = other.m_nodes[i];
            if (a.parent != b.parent || a.first_child != b.first_child || a.next_sibling != b.next_sibling)
                return false;
            if (!a.is_free() && !(a.value == b.value))
                return false;
        }
        return true;
    }

    // The slot table as it stands, and its restoration (for the model files that store forests).
    const std::vector<NODE>& slots() const { return m_nodes; }
    void assign_slots(std::vector<NODE> nodes, K first_root) {
        m_nodes = std::move(nodes);
        m_first_root = first_root;
        m_last_root = NONE;
    }

  private:
    // Sorts the sibling list starting at head (in place: the head link is rewritten).
    void sort_list(K head, std::vector<K>& list) {
        if (head == NONE)
            return;
        list.clear();
        for (K c = head; c != NONE; c = m_nodes[c].next_sibling)
            list.push_back(c);
        std::stable_sort(list.begin(), list.end(),
                         [this](K a, K b) { return m_nodes[a].value < m_nodes[b].value; });
        for (size_t i = 0; i < list.size(); ++i)
            m_nodes[list[i]].next_sibling = i + 1 < list.size() ? list[i + 1] : NONE;
        K parent = m_nodes[head].parent;
        (parent == NONE ? m_first_root : m_nodes[parent].first_child) = list.front();
        if (parent == NONE)
            m_last_root = list.back();
    }
    // Walks both forests in pre-order: they match when every pair of nodes has the same value and
    // the same presence of a first child and of a next sibling (no recursion: routing trees are deep).
    bool same_list(K a, const FOREST& other, K b) const {
        while (a != NONE && b != NONE) {
            const NODE& x = m_nodes[a];
            const NODE& y = other.m_nodes[b];
            if (!(x.value == y.value) || (x.first_child == NONE) != (y.first_child == NONE) ||
                (x.next_sibling == NONE) != (y.next_sibling == NONE))
                return false;
            a = next_pre_order(a);
            b = other.next_pre_order(b);
        }
        return a == NONE && b == NONE;
    }

    K new_node(V value, K parent) {
        NODE n;
        n.value = std::move(value);
        n.parent = parent;
        m_nodes.push_back(std::move(n));
        return static_cast<K>(m_nodes.size() - 1);
    }
    // The last root (remembered, so that appending roots stays cheap).
    K last_root() {
        if (m_last_root == NONE && m_first_root != NONE)
            m_last_root = last_of(m_first_root);
        return m_last_root;
    }
    K last_of(K first) const {
        while (m_nodes[first].next_sibling != NONE)
            first = m_nodes[first].next_sibling;
        return first;
    }
    void free_subtree(K index) {
        std::vector<K> stack{index};
        while (!stack.empty()) {
            K n = stack.back();
            stack.pop_back();
            for (K c = m_nodes[n].first_child; c != NONE; c = m_nodes[c].next_sibling)
                stack.push_back(c);
            m_nodes[n] = NODE{};
            m_nodes[n].parent = FREE;
        }
    }

    std::vector<NODE> m_nodes;
    K m_first_root = NONE;
    K m_last_root = NONE;
};

}  // namespace KGL
