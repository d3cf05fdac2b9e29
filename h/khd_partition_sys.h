// A node of a design's partition tree: instance name, id, VLNV, links to parent, siblings and children,
// and one state per state key. Walks over children, over a partition with everything below it, or
// over everything below it.
#pragma once

#include <cstddef>
#include <deque>
#include <iterator>
#include <list>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/optional.hpp>
#include <boost/range/iterator_range.hpp>

#include "core_msg.h"
#include "store_kdb.h"

// These types appear below just as pointers and references, so declarations are enough; code that
// uses their members has to include their own headers.
class CDB_ATOM_NETLIST;
class CDB_ROUTING_MODEL;
class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;
class KHD_PARTITION;
class KHD_STATE;

// Position in a list of siblings; null is past-the-end. T is KHD_PARTITION or const KHD_PARTITION.
template <class T>
class KHD_SIBLING_ITER {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::remove_const_t<T>;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    // Equals the end of a well-formed child list, since past-the-end is nothing more than a null
    // sibling pointer.
    KHD_SIBLING_ITER() = default;
    explicit KHD_SIBLING_ITER(T* sibling) : m_current_sibling(sibling) {}

    T& operator*() const;
    // Goes through operator*, so the null check there covers member access too.
    T* operator->() const { return &**this; }
    KHD_SIBLING_ITER& operator++();
    KHD_SIBLING_ITER operator++(int) {
        KHD_SIBLING_ITER before = *this;
        ++*this;
        return before;
    }
    // Compares partition addresses alone. The past-the-end iterators of different parents are
    // therefore equal, and the iterator does not remember which list it came from.
    bool operator==(const KHD_SIBLING_ITER& other) const {
        return m_current_sibling == other.m_current_sibling;
    }
    bool operator!=(const KHD_SIBLING_ITER& other) const { return !(*this == other); }

  private:
    // Not owned: deleting the partition while an iterator stands on it leaves this pointer
    // dangling.
    T* m_current_sibling = nullptr;
};

// Depth-first pre-order walk. The pending start is the walk's own start partition before the first
// step (tree walks only); the back level iterator points at the current partition.
template <class T>
class KHD_TREE_ITER {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::remove_const_t<T>;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;
    using LEVEL_IT = KHD_SIBLING_ITER<T>;

    // No pending start and no levels is the end state; operator++ arrives at exactly this state
    // after the last partition, which is why end_tree can return a default-constructed iterator.
    KHD_TREE_ITER() = default;
    // The level iterators must not be past-the-end ones: operator++ reports an internal error on
    // such a level, and an iterator holding one would not compare equal to the end.
    KHD_TREE_ITER(T* pending_start, std::deque<LEVEL_IT> level_iters)
        : m_pending_start(pending_start), m_level_iters(std::move(level_iters)) {}

    T& operator*() const;
    T* operator->() const { return &**this; }
    KHD_TREE_ITER& operator++();
    // Copies the whole deque of levels for the returned value, so loops are better served by the
    // prefix form.
    KHD_TREE_ITER operator++(int) {
        KHD_TREE_ITER before = *this;
        ++*this;
        return before;
    }
    // Compares the state of the walk, not just the current partition. An iterator from
    // begin_tree() of a child differs from one that reached the same child from its parent,
    // because the first holds it as pending start and the second as a level.
    bool operator==(const KHD_TREE_ITER& other) const {
        return m_pending_start == other.m_pending_start && m_level_iters == other.m_level_iters;
    }
    bool operator!=(const KHD_TREE_ITER& other) const { return !(*this == other); }

  private:
    T* m_pending_start = nullptr;
    // One entry for each level that still has something to visit. Entries below the back already
    // stand on the sibling to visit once the deeper levels are done, not on the ancestor of the
    // current partition. The pointers are not owned, so deleting such a waiting sibling during the
    // walk breaks it.
    std::deque<LEVEL_IT> m_level_iters;
};

// Abstract node that holds no per-partition data itself: the implementing class supplies the links
// and states through the pure virtual methods, and the iterators, ranges and checked accessors
// here are computed from those links on each call.
class KHD_PARTITION {
  public:
    // Keys of a partition's states. Every partition has DEFAULT from its construction.
    enum STATE_ENUM : int { DEFAULT = 0, BBIC = 1 };

    // No state key: the current state, or else the only one.
    static const boost::optional<STATE_ENUM> s_unspecified;

    using CHILD_ITER = KHD_SIBLING_ITER<KHD_PARTITION>;
    using CONST_CHILD_ITER = KHD_SIBLING_ITER<const KHD_PARTITION>;
    using TREE_ITER = KHD_TREE_ITER<KHD_PARTITION>;
    using CONST_TREE_ITER = KHD_TREE_ITER<const KHD_PARTITION>;
    using CHILD_RANGE = boost::iterator_range<CHILD_ITER>;
    using CONST_CHILD_RANGE = boost::iterator_range<CONST_CHILD_ITER>;
    using TREE_RANGE = boost::iterator_range<TREE_ITER>;
    using CONST_TREE_RANGE = boost::iterator_range<CONST_TREE_ITER>;

    KHD_PARTITION() = default;
    KHD_PARTITION(const KHD_PARTITION&) = default;

    virtual HDB_INSTANCE_NAME* get_instance_name() = 0;
    virtual const HDB_INSTANCE_NAME* get_instance_name() const = 0;
    // "|" for the root partition, else the instance's short path in format 0.
    virtual std::string get_hpath() const = 0;
    virtual std::string get_partition_name() const = 0;
    virtual std::string get_partition_hpath() const = 0;
    virtual const KDB_VLNV& get_vlnv() const = 0;
    virtual void set_vlnv(const KDB_VLNV& vlnv) = 0;
    virtual KHD_STATE* create_state(STATE_ENUM state_type) = 0;
    virtual void set_current_state_enum(const boost::optional<STATE_ENUM>& state_type) = 0;
    virtual boost::optional<STATE_ENUM> get_current_state_enum() const = 0;
    virtual bool remove_state(STATE_ENUM state_type) = 0;
    // Loads the DEFAULT state from the partition's VLNV at the snapshot; false when the load fails.
    virtual bool load_state(const std::string& snapshot_name, KDB_SERVICE* kdb_service, bool* out_flag) = 0;
    virtual bool has_state(STATE_ENUM state_type) const = 0;
    virtual size_t get_num_states() const = 0;
    virtual KHD_STATE& get_state(const boost::optional<STATE_ENUM>& state_type) = 0;
    virtual const KHD_STATE& get_state(const boost::optional<STATE_ENUM>& state_type) const = 0;
    virtual int get_id() const = 0;
    // The links come in const and non-const pairs so that a walk over const partitions hands out
    // nothing but const partitions.
    virtual KHD_PARTITION* get_parent() = 0;
    virtual const KHD_PARTITION* get_parent() const = 0;
    // Null after the last sibling is what ends a child walk and makes a tree walk drop the level.
    virtual KHD_PARTITION* get_next_sibling() = 0;
    virtual const KHD_PARTITION* get_next_sibling() const = 0;
    virtual KHD_PARTITION* get_prev_sibling() = 0;
    virtual const KHD_PARTITION* get_prev_sibling() const = 0;
    // Null marks a leaf. First and last child must be null together: begin_child reads the first,
    // end_child the last, and a childless partition gives an empty range because both yield null.
    virtual KHD_PARTITION* get_first_child() = 0;
    virtual const KHD_PARTITION* get_first_child() const = 0;
    virtual KHD_PARTITION* get_last_child() = 0;
    virtual const KHD_PARTITION* get_last_child() const = 0;
    virtual bool is_root_recompilable() const = 0;
    // Whether the partition is reconfigurable: is_root_recompilable under the name the bridge uses.
    bool is_pr_partition() const { return is_root_recompilable(); }
    virtual bool has_derived_option_1813() const = 0;
    virtual bool is_reserved_core() const = 0;
    virtual bool is_hierarchical_pr() const = 0;
    // The model of that name in the chosen state's design-database state, or null.
    virtual KDB_MODEL* get_model(const std::string& name);
    virtual const KDB_MODEL* get_model(const std::string& name) const;
    virtual std::list<KDB_MODEL*> get_models() const;
    virtual void set_instance_name(HDB_INSTANCE_NAME* instance_name) = 0;
    virtual bool spare_query() const = 0;

    // Through get_state(s_unspecified).
    HDB_NAMESPACE& get_hdb();
    const HDB_NAMESPACE& get_hdb() const;
    CDB_ATOM_NETLIST& get_netlist();
    const CDB_ATOM_NETLIST& get_netlist() const;
    CDB_ROUTING_MODEL& get_routing();
    const CDB_ROUTING_MODEL& get_routing() const;
    bool has_hdb() const;
    bool has_netlist() const;
    bool has_routing() const;

    bool is_user_partition() const;
    // The design root of its namespace, or an instance with a PARTITION assignment from the settings
    // or an IP file.
    static bool is_user_partition(const HDB_INSTANCE_NAME* instance_name);
    bool is_user_visible() const;

    CHILD_ITER begin_child();
    CONST_CHILD_ITER begin_child() const;
    CONST_CHILD_ITER cbegin_child() const;
    CHILD_ITER end_child();
    CONST_CHILD_ITER end_child() const;
    CONST_CHILD_ITER cend_child() const;
    CHILD_RANGE children();
    CONST_CHILD_RANGE children() const;

    // This partition and everything below it.
    TREE_ITER begin_tree();
    CONST_TREE_ITER begin_tree() const;
    CONST_TREE_ITER cbegin_tree() const;
    TREE_ITER end_tree();
    CONST_TREE_ITER end_tree() const;
    CONST_TREE_ITER cend_tree() const;
    TREE_RANGE tree();
    CONST_TREE_RANGE tree() const;

    // Everything below this partition, without it.
    TREE_ITER begin_sub_tree();
    CONST_TREE_ITER begin_sub_tree() const;
    CONST_TREE_ITER cbegin_sub_tree() const;
    TREE_ITER end_sub_tree();
    CONST_TREE_ITER end_sub_tree() const;
    CONST_TREE_ITER cend_sub_tree() const;
    TREE_RANGE sub_tree();
    CONST_TREE_RANGE sub_tree() const;

    bool has_parent() const { return get_parent() != nullptr; }
    bool is_top() const { return get_parent() == nullptr; }
    bool has_children() const { return get_first_child() != nullptr; }
    bool is_leaf() const { return get_first_child() == nullptr; }
    bool has_next_sibling() const { return get_next_sibling() != nullptr; }
    bool has_prev_sibling() const { return get_prev_sibling() != nullptr; }
    bool has_siblings() const { return has_next_sibling() || has_prev_sibling(); }

    // Internal error when the neighbour asked for does not exist.
    KHD_PARTITION& get_parent_ref();
    const KHD_PARTITION& get_parent_ref() const;
    KHD_PARTITION& get_first_child_ref();
    const KHD_PARTITION& get_first_child_ref() const;
    KHD_PARTITION& get_last_child_ref();
    const KHD_PARTITION& get_last_child_ref() const;
    KHD_PARTITION& get_next_sibling_ref();
    const KHD_PARTITION& get_next_sibling_ref() const;
    KHD_PARTITION& get_prev_sibling_ref();
    const KHD_PARTITION& get_prev_sibling_ref() const;

  protected:
    // Partitions are deleted only by their design.
    virtual ~KHD_PARTITION();
};

// Internal errors of the navigation code (component "KHD").
#define KHD_PARTITION_CHECK(condition)                                                      \
    do {                                                                                    \
        if (!(condition))                                                                   \
            MSG_INTERNAL_ERROR::report(#condition, "KHD", "h/khd_partition_sys", __LINE__); \
    } while (0)
// An expression without its own if, unlike the check above, so it can stand as the single
// statement of a branch. Both macros are undefined at the end of the header to keep them from
// reaching the files that include it.
#define KHD_PARTITION_ERROR(text) MSG_INTERNAL_ERROR::report(text, "KHD", "h/khd_partition_sys", __LINE__)

template <class T>
inline T& KHD_SIBLING_ITER<T>::operator*() const {
    // Dereferencing past-the-end is reported as an internal error; the children of a leaf, for
    // instance, start in that state.
    KHD_PARTITION_CHECK(m_current_sibling != nullptr);
    return *m_current_sibling;
}

template <class T>
inline KHD_SIBLING_ITER<T>& KHD_SIBLING_ITER<T>::operator++() {
    KHD_PARTITION_CHECK(m_current_sibling != nullptr);
    // With a const T this selects the const overload, so the constness of the starting partition
    // carries through the whole walk.
    m_current_sibling = m_current_sibling->get_next_sibling();
    return *this;
}

template <class T>
inline T& KHD_TREE_ITER<T>::operator*() const {
    // The pending start comes first: before the first step of a tree walk there are no levels to
    // look at.
    if (m_pending_start != nullptr)
        return *m_pending_start;
    KHD_PARTITION_CHECK(!m_level_iters.empty());
    return *m_level_iters.back();
}

template <class T>
inline KHD_TREE_ITER<T>& KHD_TREE_ITER<T>::operator++() {
    // First step of a tree walk. The start is held apart from the levels because a level iterator
    // would go on to the start's own siblings, which are outside its tree.
    if (m_pending_start != nullptr) {
        // For a leaf nothing is pushed, so clearing the pending start below leaves the end state
        // and the walk has visited just the start.
        if (T* first_child = m_pending_start->get_first_child())
            m_level_iters.emplace_back(first_child);
        m_pending_start = nullptr;
        return *this;
    }
    // Without a pending start, no levels means that the walk is already finished.
    if (m_level_iters.empty())
        KHD_PARTITION_ERROR("Increment operator called on past-the-end iterator!");
    LEVEL_IT& level_iter = m_level_iters.back();
    // Holds for iterators made by the begin functions, since a level is removed as soon as it runs
    // out; it catches one built by hand with a null level.
    KHD_PARTITION_CHECK(level_iter != LEVEL_IT{});
    // Taken before the level advances, because the children to descend into are those of the
    // partition being left, not those of its next sibling.
    T& current = *level_iter;
    // Advancing before descending leaves the level on the sibling to resume at. With root R,
    // children A and B, and A1 below A, the levels go from [A] to [B, A1], then [B], then empty,
    // giving the order R, A, A1, B.
    ++level_iter;
    // An exhausted level has to go before the child level is pushed, or the pop would remove the
    // child. It also keeps null entries out of the deque, so that the finished walk equals the
    // end. level_iter is invalid after the pop.
    if (level_iter == LEVEL_IT{})
        m_level_iters.pop_back();
    // The child level lands on top of the waiting sibling, which makes the walk pre-order.
    // Children are looked up at this point, so partitions added below the current one before the
    // step are still visited.
    if (T* first_child = current.get_first_child())
        m_level_iters.emplace_back(first_child);
    return *this;
}

namespace khd_detail {

// Deduces const or non-const from the pointer, so both overloads of the callers share it; null
// gives past-the-end.
template <class P>
auto child_iter(P* partition) {
    return KHD_SIBLING_ITER<P>(partition);
}

// The sibling after the last child: past-the-end in a well-formed tree.
template <class P>
P* after_last_child(P& partition) {
    // A partition without children yields null here, which matches the null that begin_child gets
    // from get_first_child.
    P* last = partition.get_last_child();
    return last != nullptr ? last->get_next_sibling() : nullptr;
}

template <class P>
KHD_TREE_ITER<P> sub_tree_iter_at(P* first) {
    // Stays empty for a null partition. A level holding null would differ from the end state, so
    // the loop over a leaf's sub-tree would enter its body instead of ending at once.
    std::deque<KHD_SIBLING_ITER<P>> levels;
    if (first != nullptr)
        levels.emplace_back(first);
    return KHD_TREE_ITER<P>(nullptr, std::move(levels));
}

}  // namespace khd_detail

inline KHD_PARTITION::CHILD_ITER KHD_PARTITION::begin_child() {
    // For a leaf this is null and equals end_child, so the range is empty.
    return khd_detail::child_iter(get_first_child());
}
inline KHD_PARTITION::CONST_CHILD_ITER KHD_PARTITION::begin_child() const {
    return khd_detail::child_iter(get_first_child());
}
inline KHD_PARTITION::CONST_CHILD_ITER KHD_PARTITION::cbegin_child() const {
    return begin_child();
}
inline KHD_PARTITION::CHILD_ITER KHD_PARTITION::end_child() {
    // Derived from the last child instead of being a plain null, so the child walk stops right
    // behind the last child.
    return khd_detail::child_iter(khd_detail::after_last_child(*this));
}
inline KHD_PARTITION::CONST_CHILD_ITER KHD_PARTITION::end_child() const {
    return khd_detail::child_iter(khd_detail::after_last_child(*this));
}
inline KHD_PARTITION::CONST_CHILD_ITER KHD_PARTITION::cend_child() const {
    return end_child();
}
// Direct children only, in sibling order. With A and B below R and A1 below A, R gives A and B.
inline KHD_PARTITION::CHILD_RANGE KHD_PARTITION::children() {
    return {begin_child(), end_child()};
}
inline KHD_PARTITION::CONST_CHILD_RANGE KHD_PARTITION::children() const {
    return {begin_child(), end_child()};
}

inline KHD_PARTITION::TREE_ITER KHD_PARTITION::begin_tree() {
    // The start is pending and no level exists yet, so even a leaf is visited once.
    return TREE_ITER(this, {});
}
inline KHD_PARTITION::CONST_TREE_ITER KHD_PARTITION::begin_tree() const {
    return CONST_TREE_ITER(this, {});
}
inline KHD_PARTITION::CONST_TREE_ITER KHD_PARTITION::cbegin_tree() const {
    return begin_tree();
}
inline KHD_PARTITION::TREE_ITER KHD_PARTITION::end_tree() {
    // The same end for each partition, because a tree walk runs until no level is left.
    return TREE_ITER();
}
inline KHD_PARTITION::CONST_TREE_ITER KHD_PARTITION::end_tree() const {
    return CONST_TREE_ITER();
}
inline KHD_PARTITION::CONST_TREE_ITER KHD_PARTITION::cend_tree() const {
    return end_tree();
}
// Parents come before their children. With A and B below R and A1 below A, the tree of R is R, A,
// A1, B and the tree of A is A, A1, without the sibling B.
inline KHD_PARTITION::TREE_RANGE KHD_PARTITION::tree() {
    return {begin_tree(), end_tree()};
}
inline KHD_PARTITION::CONST_TREE_RANGE KHD_PARTITION::tree() const {
    return {begin_tree(), end_tree()};
}

inline KHD_PARTITION::TREE_ITER KHD_PARTITION::begin_sub_tree() {
    // The same state that begin_tree reaches after its first step: one level standing on the first
    // child, whose siblings follow as the level advances.
    return khd_detail::sub_tree_iter_at(get_first_child());
}
inline KHD_PARTITION::CONST_TREE_ITER KHD_PARTITION::begin_sub_tree() const {
    return khd_detail::sub_tree_iter_at(get_first_child());
}
inline KHD_PARTITION::CONST_TREE_ITER KHD_PARTITION::cbegin_sub_tree() const {
    return begin_sub_tree();
}
inline KHD_PARTITION::TREE_ITER KHD_PARTITION::end_sub_tree() {
    // In a well-formed tree the last child has no next sibling, so this is an iterator without
    // levels, the state in which the walk finishes.
    return khd_detail::sub_tree_iter_at(khd_detail::after_last_child(*this));
}
inline KHD_PARTITION::CONST_TREE_ITER KHD_PARTITION::end_sub_tree() const {
    return khd_detail::sub_tree_iter_at(khd_detail::after_last_child(*this));
}
inline KHD_PARTITION::CONST_TREE_ITER KHD_PARTITION::cend_sub_tree() const {
    return end_sub_tree();
}
// The walk of tree() without its first partition; empty for a leaf.
inline KHD_PARTITION::TREE_RANGE KHD_PARTITION::sub_tree() {
    return {begin_sub_tree(), end_sub_tree()};
}
inline KHD_PARTITION::CONST_TREE_RANGE KHD_PARTITION::sub_tree() const {
    return {begin_sub_tree(), end_sub_tree()};
}

inline KHD_PARTITION& KHD_PARTITION::get_parent_ref() {
    // The text of the condition is passed to the error report. Callers that may hold the root
    // should ask has_parent() first.
    KHD_PARTITION_CHECK(has_parent());
    return *get_parent();
}
inline const KHD_PARTITION& KHD_PARTITION::get_parent_ref() const {
    KHD_PARTITION_CHECK(has_parent());
    return *get_parent();
}
inline KHD_PARTITION& KHD_PARTITION::get_first_child_ref() {
    KHD_PARTITION_CHECK(has_children());
    return *get_first_child();
}
inline const KHD_PARTITION& KHD_PARTITION::get_first_child_ref() const {
    KHD_PARTITION_CHECK(has_children());
    return *get_first_child();
}
inline KHD_PARTITION& KHD_PARTITION::get_last_child_ref() {
    // has_children() looks at the first child, so the dereference below relies on the last child
    // being set whenever the first one is.
    KHD_PARTITION_CHECK(has_children());
    return *get_last_child();
}
inline const KHD_PARTITION& KHD_PARTITION::get_last_child_ref() const {
    KHD_PARTITION_CHECK(has_children());
    return *get_last_child();
}
inline KHD_PARTITION& KHD_PARTITION::get_next_sibling_ref() {
    KHD_PARTITION_CHECK(has_next_sibling());
    return *get_next_sibling();
}
inline const KHD_PARTITION& KHD_PARTITION::get_next_sibling_ref() const {
    KHD_PARTITION_CHECK(has_next_sibling());
    return *get_next_sibling();
}
inline KHD_PARTITION& KHD_PARTITION::get_prev_sibling_ref() {
    KHD_PARTITION_CHECK(has_prev_sibling());
    return *get_prev_sibling();
}
inline const KHD_PARTITION& KHD_PARTITION::get_prev_sibling_ref() const {
    KHD_PARTITION_CHECK(has_prev_sibling());
    return *get_prev_sibling();
}

#undef KHD_PARTITION_CHECK
#undef KHD_PARTITION_ERROR

// Stops each including file from instantiating the iterators itself; one source file has to hold
// the matching explicit instantiations, or the link fails wherever a member was not inlined.
extern template class KHD_SIBLING_ITER<KHD_PARTITION>;
extern template class KHD_SIBLING_ITER<const KHD_PARTITION>;
extern template class KHD_TREE_ITER<KHD_PARTITION>;
extern template class KHD_TREE_ITER<const KHD_PARTITION>;
