/*
 * Keeps a tree of design instance names, split into namespaces, together with the settings that
 * apply to them. A namespace owns its names, sections, chips and source files; a section owns
 * assignments, and an assignment owns options. An option is listed on the name, section or
 * namespace it points at, so settings are looked up from the target but deleted through the
 * assignment. A linker joins a name to the root of another namespace, and paths, child lookups and
 * some options cross that join. One recursive mutex guards links and the id registry, while change
 * counts tell callers when resolved names have gone stale.
 */
#include "store_hdb.h"

#include "core_fio.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <tuple>
#include <unordered_map>

namespace {

// Guards links between namespaces and the name registry.
std::recursive_mutex& hdb_mutex() {
    // Recursive because locked functions call each other: a namespace destructor holds it while it
    // calls unlink, which locks again and then calls names_changed, which locks a third time.
    static std::recursive_mutex mutex;
    return mutex;
}

// Names by id, in pages of consecutive ids; a page is freed once every name on it is gone.
class NAME_REGISTRY {
  public:
    // The caller must hold the mutex. Ids come from a counter that only goes up, so the id of a
    // destroyed name is not handed to another one. The page is the quotient and the slot the
    // remainder: id 4095 lands in slot 4095 of page 0, id 4096 in slot 0 of page 1.
    unsigned add(HDB_INSTANCE_NAME* name) {
        const unsigned id = m_next_id++;
        const size_t page = id / k_page;
        if (page >= m_pages.size())
            m_pages.resize(page + 1);
        if (!m_pages[page])
            m_pages[page] = std::make_unique<PAGE>();
        m_pages[page]->names[id % k_page] = name;
        ++m_pages[page]->live;
        return id;
    }
    // An unknown id, or one removed already, returns early; without that test the live count would
    // drop twice and a page could be freed with names still on it. Page 0 can be freed once the
    // next id has reached 4096, because from then on no new name can land on it.
    void remove(unsigned id) {
        const size_t page = id / k_page;
        if (page >= m_pages.size() || !m_pages[page] || m_pages[page]->names[id % k_page] == nullptr)
            return;
        m_pages[page]->names[id % k_page] = nullptr;
        // A page still handing out ids stays.
        if (--m_pages[page]->live == 0 && (page + 1) * k_page <= m_next_id)
            m_pages[page].reset();
    }
    // Takes constant time. Id 0, ids not yet handed out and ids whose name is gone all give null,
    // whether or not their page still exists.
    HDB_INSTANCE_NAME* find(unsigned id) const {
        const size_t page = id / k_page;
        return page < m_pages.size() && m_pages[page] ? m_pages[page]->names[id % k_page] : nullptr;
    }

    // State of the name manager, kept beside the ids so that one mutex covers both. The namespace
    // is not owned; its destructor clears this pointer when it is the bound one.
    HDB_NAMESPACE* bound = nullptr;
    bool initialized = false;

  private:
    static constexpr size_t k_page = 4096;
    struct PAGE {
        // Plain pointers that own nothing: a name must be removed from here before its memory
        // goes.
        HDB_INSTANCE_NAME* names[k_page] = {};
        unsigned live = 0;
    };
    std::vector<std::unique_ptr<PAGE>> m_pages;
    // Starts at 1 so that 0 can mark a name that is not registered; the name destructor relies on
    // this.
    unsigned m_next_id = 1;
};

// Never destroyed: namespaces held by other static objects outlive every static destructor's order.
NAME_REGISTRY& registry() {
    static NAME_REGISTRY* r = new NAME_REGISTRY;
    return *r;
}

// Atomic because it is read and written without the mutex.
std::atomic<bool> g_simple_name_mode{false};

// Names change counts: one sequence for every namespace, so that no two ever show the same count.
uint64_t next_names_change() {
    // The first count handed out is 1, and the increment is atomic, so two threads cannot receive
    // the same count.
    static std::atomic<uint64_t> sequence{0};
    return ++sequence;
}

// Empty parts are dropped, so a leading, trailing or doubled bar makes no difference: "|a||b|"
// gives "a" and "b". A path without any part gives an empty list, and a lookup with it ends at the
// name it started from.
std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound includes the size itself: after a trailing bar, start equals the size, substr
    // returns an empty part that is skipped, and the missing next bar ends the loop.
    while (start <= path.size()) {
        size_t bar = path.find('|', start);
        std::string part = path.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!part.empty())
            parts.push_back(part);
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return parts;
}

}  // namespace

// Every option is viewable in every kind.
class HDB_OPTION_IMPL final : public HDB_DERIVED_OPTION<1>,
                              public HDB_DERIVED_OPTION<2>,
                              public HDB_DERIVED_OPTION<3>,
                              public HDB_DERIVED_OPTION<4>,
                              public HDB_DERIVED_OPTION<5>,
                              public HDB_DERIVED_OPTION<6> {
  public:
    // Enters itself in the lists of both ends, which hold plain pointers; the destructor takes
    // them out again. The target must not be null, which create_option checks before it gets here,
    // while the source may be.
    HDB_OPTION_IMPL(HDB_ASSIGNMENT* assignment, ACF_VARIABLE_TYPE_ENUM variable, HDB_OPTION_TARGET* target,
                    HDB_OPTION_TARGET* source) {
        m_variable = variable;
        m_assignment = assignment;
        m_target = target;
        m_source = source;
        target->lists().options.push_back(this);
        if (source)
            source->lists().source_options.push_back(this);
    }
    // Does nothing for an option that retiring has already unlisted. One that is still listed
    // reads its target and source here, so those must still exist when it is destroyed.
    ~HDB_OPTION_IMPL() override { set_listed(false); }
};

// Takes the option out of the lists of its ends, or puts it back, without destroying it. Asking
// for the state it is already in does nothing, so it can't be listed twice. An option that is
// listed again goes to the end, so its place among the target's options may change, and get_option
// returns the first match.
void HDB_OPTION::set_listed(bool listed) {
    if (m_listed == listed)
        return;
    m_listed = listed;
    if (listed) {
        m_target->lists().options.push_back(this);
        if (m_source)
            m_source->lists().source_options.push_back(this);
        return;
    }
    auto drop = [this](std::vector<HDB_OPTION*>& list) {
        // Mostly the last one: the newest option of the target.
        if (!list.empty() && list.back() == this)
            list.pop_back();
        else
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
    };
    drop(m_target->lists().options);
    if (m_source)
        drop(m_source->lists().source_options);
}

// Loads in two stages what set_listed will touch. Depth 0 fetches the pointer to the lists, depth
// 1 the lists behind it. The second stage has to read that pointer, so it should come some steps
// after the first, as prefetch_ahead arranges; otherwise it would wait for the very memory it is
// meant to hide.
void HDB_OPTION::prefetch_listing(int depth) const {
    for (const HDB_OPTION_TARGET* end : {m_target, m_source}) {
        if (end == nullptr)
            continue;
        if (depth == 0)
            __builtin_prefetch(&end->m_lists);
        else if (const HDB_OPTION_TARGET::OPTION_LISTS* lists = end->m_lists.get())
            __builtin_prefetch(lists);
    }
}

const std::vector<HDB_OPTION*> HDB_OPTION_TARGET::s_no_options;

HDB_OPTION_TARGET::~HDB_OPTION_TARGET() = default;

// The lists are made on first use, so a name without options carries no more than a null pointer
// for them. Call this only to add or remove; merely reading through it would allocate.
HDB_OPTION_TARGET::OPTION_LISTS& HDB_OPTION_TARGET::lists() {
    if (!m_lists)
        m_lists = std::make_unique<OPTION_LISTS>();
    return *m_lists;
}

// Gives this target an option of the same assignment and source. The original stays on its own
// target, the assignment owns both, and a later change of its value shows through both.
HDB_OPTION* HDB_OPTION_TARGET::adopt_option(const HDB_OPTION* option) {
    if (option == nullptr || option->get_assignment() == nullptr)
        return nullptr;
    return option->get_assignment()->create_option(option->get_source(), this);
}

// Allocated once and not freed, so it can still be used while static objects are being destroyed.
const HDB_DF_DESCENDANT_ITERATOR_BASE_::CONTROLLER* const
    HDB_DF_DESCENDANT_ITERATOR_BASE_::s_default_controller = new HDB_DF_DESCENDANT_ITERATOR_BASE_::CONTROLLER;

// Instance names.

HDB_INSTANCE_NAME::HDB_INSTANCE_NAME(std::string name, const std::string* entity, const std::string* library,
                                     HDB_INSTANCE_NAME* parent, HDB_NAMESPACE* ns)
    : m_name(std::move(name)), m_entity(entity), m_library(library), m_parent(parent), m_namespace(ns) {}

// Id 0 means the name was not registered or its namespace has already removed it from the
// registry. Skipping the lock then keeps the destruction of a large namespace from locking once
// for each name.
HDB_INSTANCE_NAME::~HDB_INSTANCE_NAME() {
    if (m_id == 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(hdb_mutex());
    registry().remove(m_id);
}

// Without links, a parent in another namespace counts as none, so the root of a split-off
// namespace has no local parent although its parent pointer is still set. With links, a linked
// root and the upper name are one instance, so the result is the parent of the upper name: if a|b
// is linked to root r, the parent of r is a, not b.
HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::get_parent(bool through_links) const {
    if (!through_links)
        return m_parent != nullptr && m_parent->m_namespace == m_namespace ? m_parent : nullptr;
    if (m_parent != nullptr)
        return m_parent;
    HDB_INSTANCE_NAME* link_parent = get_link_parent();
    return link_parent ? link_parent->get_parent(true) : nullptr;
}

// Climbs until there is no parent left.
HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::get_design_root(bool through_links) const {
    const HDB_INSTANCE_NAME* n = this;
    while (HDB_INSTANCE_NAME* p = n->get_parent(through_links))
        n = p;
    // Reached when the upper name has no parent of its own, for instance when it is the root of
    // its namespace. get_parent then gives null although the design goes on above, so the climb
    // restarts from the upper name.
    if (through_links && n->get_link_parent() != nullptr)
        return n->get_link_parent()->get_design_root(true);
    return const_cast<HDB_INSTANCE_NAME*>(n);
}

// Names split off into another namespace stay in their parent's child list, so the local scope has
// to filter them out. The linked scope keeps them and adds the children of the linked root, but
// not that root itself, because this name already stands for it.
std::vector<HDB_INSTANCE_NAME*> HDB_INSTANCE_NAME::children(HDB_SCOPE_ENUM scope) const {
    std::vector<HDB_INSTANCE_NAME*> result;
    for (HDB_INSTANCE_NAME* child : m_children)
        if (scope == HDB_SCOPE_LINKED || child->m_namespace == m_namespace)
            result.push_back(child);
    if (const HDB_INSTANCE_NAME* linked = scope == HDB_SCOPE_LINKED ? get_linked_root() : nullptr)
        result.insert(result.end(), linked->m_children.begin(), linked->m_children.end());
    return result;
}

// Lists the names below this one, without itself, each before its own children. The explicit stack
// avoids deep recursion. If the children are a and b, and a has a child c, the result is a, c, b.
std::vector<HDB_INSTANCE_NAME*> HDB_INSTANCE_NAME::descendants(HDB_SCOPE_ENUM scope) const {
    std::vector<HDB_INSTANCE_NAME*> result;
    std::vector<HDB_INSTANCE_NAME*> stack;
    // Holds the names already visited, so one that can be reached twice is listed once. The start
    // is entered beforehand and so can't come up in the result.
    std::set<const HDB_INSTANCE_NAME*> seen{this};
    auto push_children = [&](const HDB_INSTANCE_NAME* n) {
        std::vector<HDB_INSTANCE_NAME*> kids = n->children(scope);
        // Pushed in reverse so that the first child is on top of the stack and is visited first.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back(*it);
    };
    push_children(this);
    while (!stack.empty()) {
        HDB_INSTANCE_NAME* n = stack.back();
        stack.pop_back();
        if (!seen.insert(n).second)
            continue;
        result.push_back(n);
        push_children(n);
    }
    return result;
}

// Keeps the children whose kind shares at least one bit with the mask. The iterator holds a
// snapshot taken now: names created afterwards don't appear in it, and a name destroyed meanwhile
// would leave a dangling pointer.
HDB_NAME_ITERATOR HDB_INSTANCE_NAME::begin_child(int inclusion, HDB_SCOPE_ENUM scope) const {
    auto names = std::make_shared<std::vector<HDB_INSTANCE_NAME*>>();
    for (HDB_INSTANCE_NAME* child : children(scope))
        if ((child->m_kind & inclusion) != 0)
            names->push_back(child);
    return HDB_NAME_ITERATOR(names, 0);
}

// Unlike descendants(), the result begins with this name itself. The whole walk happens here
// rather than while iterating, so the controller is asked before the caller sees the first name.
HDB_NAME_ITERATOR HDB_INSTANCE_NAME::begin_child(
    HDB_SCOPE_ENUM scope, const HDB_DF_DESCENDANT_ITERATOR_BASE_::CONTROLLER* controller) const {
    auto names = std::make_shared<std::vector<HDB_INSTANCE_NAME*>>();
    std::vector<HDB_INSTANCE_NAME*> stack{const_cast<HDB_INSTANCE_NAME*>(this)};
    std::set<const HDB_INSTANCE_NAME*> seen;
    while (!stack.empty()) {
        HDB_INSTANCE_NAME* n = stack.back();
        stack.pop_back();
        if (!seen.insert(n).second)
            continue;
        names->push_back(n);
        // A name the controller refuses to enter is still listed; only what lies below it is left
        // out. Without a controller every name is entered.
        if (controller != nullptr && !controller->enter(*n))
            continue;
        std::vector<HDB_INSTANCE_NAME*> kids = n->children(scope);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back(*it);
    }
    return HDB_NAME_ITERATOR(std::move(names), 0);
}

// A format that has no text of its own falls back to the plain name, so callers needn't check
// whether one was set.
const std::string& HDB_INSTANCE_NAME::format_name(HDB_HPATH_FORMAT_TYPE format) const {
    if (!m_extra || m_extra->format_names.empty())
        return m_name;
    auto it = m_extra->format_names.find(format);
    return it == m_extra->format_names.end() ? m_name : it->second;
}

// Collects the parts from this name upwards, then joins them in reverse. The root of the topmost
// namespace adds nothing and a linked root is replaced by its upper name: with b, below a, linked
// to root r, the path of c below r is a|b|c. The root of a split-off namespace still has its
// parent, so its own name stays in the path.
std::string HDB_INSTANCE_NAME::get_short_hpath(HDB_HPATH_FORMAT_TYPE format) const {
    // Most paths are a few levels deep: their parts are listed without an allocation.
    constexpr size_t k_inline = 16;
    const std::string* inline_parts[k_inline];
    std::vector<const std::string*> more;
    size_t count = 0, length = 0;
    auto add = [&](const std::string& part) {
        if (count < k_inline)
            inline_parts[count] = &part;
        else
            more.push_back(&part);
        ++count;
        // Counts one bar for each part, one more than the path needs, so the reserved length is
        // enough and the string does not grow while it is joined.
        length += part.size() + 1;
    };
    // Held for the whole climb, because a link set or removed midway would mix parts of two
    // different paths.
    std::lock_guard<std::recursive_mutex> lock(hdb_mutex());
    for (const HDB_INSTANCE_NAME* n = this; n != nullptr;) {
        if (n->m_parent == nullptr) {
            if (n->get_link_parent() != nullptr) {
                n = n->get_link_parent();  // the upper name stands for the linked root
                continue;
            }
            // A name without a parent that isn't the root of its namespace does appear in its
            // path; the root does not, so its own path is empty.
            if (n->m_namespace == nullptr || n->m_namespace->get_root() != n)
                add(n->format_name(format));
            break;
        }
        add(n->format_name(format));
        n = n->m_parent;
    }
    std::string path;
    path.reserve(length);
    // The last part collected is the topmost one, so it is written first. Parts past the inline
    // array are offset by its size: part 16 is the first entry of the overflow list.
    for (size_t i = count; i-- > 0;) {
        if (!path.empty())
            path += '|';
        path += i < k_inline ? *inline_parts[i] : *more[i - k_inline];
    }
    return path;
}

// The entity given when the name was made wins over the source component. The result is null when
// there is neither, so callers must be ready for that.
const char* HDB_INSTANCE_NAME::get_component_name() const {
    if (!m_entity->empty())
        return m_entity->c_str();
    return m_component != nullptr ? m_component->get_component_name().c_str() : nullptr;
}

std::string HDB_INSTANCE_NAME::get_hierarchy_path() const {
    return "|" + get_short_hpath(HDB_HPATH_FORMAT_0);
}

// Counts bars plus one: "a|b|c" has depth 3. The root has an empty path and depth 0, which is why
// the empty case is handled apart; the sum would give 1.
int HDB_INSTANCE_NAME::get_hierarchy_depth() const {
    std::string path = get_short_hpath(HDB_HPATH_FORMAT_0);
    return path.empty() ? 0 : 1 + static_cast<int>(std::count(path.begin(), path.end(), '|'));
}

// The parent finds its children through an index keyed by the text of format 0, so a new text in
// that format makes the index wrong. Marking it as not ready lets the next find_child rebuild it.
// The change count moves as well, since paths resolved earlier may now lead elsewhere.
void HDB_INSTANCE_NAME::set_hpath_name(HDB_HPATH_FORMAT_TYPE format, const std::string& text) {
    extra().format_names[format] = text;
    if (format == HDB_HPATH_FORMAT_0 && m_parent != nullptr && m_parent->m_extra)
        m_parent->m_extra->child_index_ready = false;
    if (m_namespace != nullptr)
        m_namespace->names_changed();
}

// Only the back pointer changes here; moving the name's storage from one namespace to the other is
// up to the caller. Both namespaces count a change, because names resolved through either may no
// longer hold.
void HDB_INSTANCE_NAME::set_owning_namespace(HDB_NAMESPACE* ns) {
    for (HDB_NAMESPACE* changed : {m_namespace, ns})
        if (changed != nullptr)
            changed->names_changed();
    m_namespace = ns;
}

// Does nothing until the first find_child has built the index, so a tree that is only being filled
// doesn't pay for one. Children with the same name share an entry, in order of creation.
void HDB_INSTANCE_NAME::add_to_child_index(HDB_INSTANCE_NAME* child) const {
    if (m_extra && m_extra->child_index_ready)
        m_extra->child_index[child->format_name(HDB_HPATH_FORMAT_0)].push_back(child);
}

const std::string& HDB_INSTANCE_NAME::get_source_location() const {
    static const std::string none;
    return m_extra ? m_extra->source_location : none;
}

// Looks the name up in an index of the children that is built on first use. Although const, it may
// write that index, and it takes no lock of its own; find_in_descendants calls it with the mutex
// held.
HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::find_child(const std::string& name, HDB_SCOPE_ENUM scope) const {
    // Own children first (scope 0: only those of this namespace), then, with scope 1, the linked root's.
    const HDB_INSTANCE_NAME* linked = scope == HDB_SCOPE_LINKED ? get_linked_root() : nullptr;
    for (const HDB_INSTANCE_NAME* holder : {this, linked}) {
        if (holder == nullptr)
            continue;
        EXTRA& extra = holder->extra();
        if (!extra.child_index_ready) {
            extra.child_index.clear();
            extra.child_index.reserve(holder->m_children.size());
            // Set before the loop, because add_to_child_index ignores a child while the index
            // isn't marked ready; set afterwards, the index would stay empty.
            extra.child_index_ready = true;
            for (HDB_INSTANCE_NAME* child : holder->m_children)
                holder->add_to_child_index(child);
        }
        auto it = extra.child_index.find(name);
        if (it == extra.child_index.end())
            continue;
        // Several children may share the name, so the scope is tested for each, and the first that
        // passes is returned.
        for (HDB_INSTANCE_NAME* child : it->second)
            if (scope == HDB_SCOPE_LINKED || child->m_namespace == m_namespace)
                return child;
    }
    return nullptr;
}

// Goes down one level for each part of the path. With create, missing levels are made in the
// namespace of the level reached so far: for "a|b" with only a present, a is found and b is made
// below it. Without it, the first missing part gives null. A path without parts returns this name.
HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::find_in_descendants(const std::string& path, bool create,
                                                          HDB_SCOPE_ENUM scope) {
    std::lock_guard<std::recursive_mutex> lock(hdb_mutex());
    HDB_INSTANCE_NAME* current = this;
    for (const std::string& part : split_path(path)) {
        HDB_INSTANCE_NAME* next = current->find_child(part, scope);
        if (next == nullptr) {
            if (!create)
                return nullptr;
            next = current->create_child(part);
        }
        current = next;
    }
    return current;
}

const HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::find_in_descendants(const std::string& path,
                                                                HDB_SCOPE_ENUM scope) const {
    // Dropping const changes no name here, since create is false; at most the child index gets
    // built.
    return const_cast<HDB_INSTANCE_NAME*>(this)->find_in_descendants(path, false, scope);
}

// The new name gets no entity and no library. It goes into the namespace of this name, which
// satisfies the rule that a parent must lie in the same namespace.
HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::create_child(const std::string& name) {
    return m_namespace->create_instance_name(name, "", "", this);
}

// Options.

HDB_OPTION::~HDB_OPTION() = default;

// Returns the first option of the variable on the target and, with inherit, on what stands above
// it. From a namespace the search goes on to the parent namespace. From a name it goes only to the
// upper name it is linked under, and only for variables that the upper partition owns. It doesn't
// climb from an instance to its parent instance, nor from a name to its namespace.
HDB_OPTION* HDB_OPTION::get_option(const HDB_OPTION_INTERFACE* target, ACF_VARIABLE_TYPE_ENUM variable,
                                   bool inherit, int) {
    for (const HDB_OPTION_INTERFACE* t = target; t != nullptr;) {
        for (HDB_OPTION* option : t->options())
            if (option->m_variable == variable)
                return option;
        if (!inherit)
            break;
        if (const auto* ns = dynamic_cast<const HDB_NAMESPACE*>(t)) {
            t = ns->parent();
            continue;
        }
        // A namespace root linked below an upper name stands for it: the upper partition's
        // assignments on that name apply to the root.
        const auto* name = dynamic_cast<const HDB_INSTANCE_NAME*>(t);
        // Null ends the loop: for sections, for names that aren't linked, and for variables the
        // lower partition decides itself.
        t = name != nullptr &&
                    acf_test_variable_trait_of(variable, ACF_VARIABLE_TRAIT_TYPE_OWNED_BY_UPPER_PARTITION)
                ? name->get_link_parent()
                : nullptr;
    }
    return nullptr;
}

// Returns a copy, so the caller can destroy the options while walking it, as remove_option does;
// walking the target's own list would break, since each destroyed option takes itself out of it.
std::vector<HDB_OPTION*> HDB_OPTION::get_multi_options(const HDB_OPTION_INTERFACE* target,
                                                       ACF_VARIABLE_TYPE_ENUM variable) {
    std::vector<HDB_OPTION*> result;
    if (target != nullptr)
        for (HDB_OPTION* option : target->options())
            if (option->m_variable == variable)
                result.push_back(option);
    return result;
}

// The text belongs to the assignment, so a change there shows in all its options at once. The
// static string gives callers a valid reference when there is no assignment.
const std::string& HDB_OPTION::get_value_str() const {
    static const std::string empty;
    return m_assignment ? m_assignment->get_value_str() : empty;
}

bool HDB_OPTION::get_bool_value() const {
    return acf_value_is_true(get_value_str());
}

// strtol stops at the first character that isn't a digit, so a text without a leading number reads
// as 0.
int HDB_OPTION::get_int_value() const {
    // Integer settings are decimal; the settings check keeps them within an int.
    return static_cast<int>(std::strtol(get_value_str().c_str(), nullptr, 10));
}

// The settings check's reading of an unsigned value (store_acf_variables.cpp): decimal digits, or
// hexadecimal ones after "0x", within 32 bits; false for any other text.
bool acf_unsigned_value(const std::string& text, uint32_t* value);

unsigned HDB_OPTION::get_unsigned_value() const {
    // The settings check keeps unsigned settings readable; anything else reads as 0.
    uint32_t value = 0;
    return acf_unsigned_value(get_value_str(), &value) ? value : 0;
}

// A text that doesn't start with a number reads as 0.0.
double HDB_OPTION::get_double_value() const {
    return std::strtod(get_value_str().c_str(), nullptr);
}

ACF_ENUM_VALUE_ENUM HDB_OPTION::get_enum_value() const {
    return acf_string_to_enum_value(m_variable, get_value_str());
}

// Assignments.

HDB_ASSIGNMENT::~HDB_ASSIGNMENT() {
    m_options.clear();
}

std::string HDB_ASSIGNMENT::get_origin_str() const {
    switch (m_origin) {
        case HDB_ORIGIN_SETTINGS_FILE:
            return "ksf";
        case HDB_ORIGIN_IP_FILE:
            return "kip";
        case HDB_ORIGIN_GENERATED:
            return "generated";
    }
    return "";
}

// Changing the value needs no update of the lookup groups, because the value isn't part of their
// key: variable, target, source and entity are.
void HDB_ASSIGNMENT::set_value(const std::string& value, const HDB_NAMESPACE*) {
    m_value = value;
}

// Bits outside 0 to 31 read as off; shifting by such an amount would be undefined. With flags
// equal to 8, bit 3 is on and bit 2 is off.
bool HDB_ASSIGNMENT::test_flag(int bit, const HDB_NAMESPACE*) const {
    return bit >= 0 && bit < 32 && ((m_flags >> bit) & 1u);
}

void HDB_ASSIGNMENT::set_flag(int bit, bool on) {
    if (bit < 0 || bit >= 32)
        return;
    if (on)
        m_flags |= 1u << bit;
    else
        m_flags &= ~(1u << bit);
}

// A null text asks only whether the argument exists. When it is missing, the caller's text stays
// as it was.
bool HDB_ASSIGNMENT::get_argument_value(ACF_ARGUMENT_TYPE_ENUM argument, std::string* text,
                                        const HDB_NAMESPACE*) const {
    auto it = m_arguments.find(argument);
    if (it == m_arguments.end())
        return false;
    if (text)
        *text = it->second;
    return true;
}

HDB_OPTION* HDB_ASSIGNMENT::create_option(HDB_OPTION_TARGET* target) {
    return create_option(nullptr, target);
}

// The assignment owns the new option, and creating it also lists it on the target and the source.
// Nothing checks for another option on the same target, so callers that must not have two test for
// that first.
HDB_OPTION* HDB_ASSIGNMENT::create_option(HDB_OPTION_TARGET* source, HDB_OPTION_TARGET* target) {
    if (target == nullptr)
        return nullptr;
    m_options.push_back(std::make_unique<HDB_OPTION_IMPL>(this, m_variable, target, source));
    return m_options.back().get();
}

// Destroying the option also unlists it from its ends. A pointer that isn't one of this
// assignment's options is ignored, and the assignment stays even when its last option goes.
void HDB_ASSIGNMENT::destroy_option(HDB_OPTION* option) {
    m_options.erase(
        std::remove_if(m_options.begin(), m_options.end(), [&](auto& o) { return o.get() == option; }),
        m_options.end());
}

void HDB_ASSIGNMENT::destroy_all_options() {
    m_options.clear();
}

// Parts that are empty are left out, so a setting read from a settings file without target, source
// or entity shows as its name, its value and "(ksf)".
std::string HDB_ASSIGNMENT::debug_repr() const {
    std::string text = get_name() + " = " + m_value;
    if (!m_to.empty())
        text += " to=" + m_to;
    if (!m_from.empty())
        text += " from=" + m_from;
    if (!m_entity.empty())
        text += " entity=" + m_entity;
    return text + " (" + get_origin_str() + ")";
}

// Retiring sets a flag and leaves the assignment in the live list; this moves such ones over to
// the retired list. Both keep their order: with b and d retired, the live list a, b, c, d becomes
// a, c, and b, d are appended to the retired ones. It must run before either list is trusted to
// match the flags.
void HDB_ASGN_GROUP::settle() {
    auto retired_one = [](const HDB_ASSIGNMENT* a) { return a->m_retired; };
    auto first = std::find_if(live.begin(), live.end(), retired_one);
    if (first == live.end())
        return;
    // The partition can start at the first retired one, because everything before it already
    // stays. It has to be the stable kind, or the live assignments would change order.
    auto kept =
        std::stable_partition(first, live.end(), [](const HDB_ASSIGNMENT* a) { return !a->m_retired; });
    retired.insert(retired.end(), kept, live.end());
    live.erase(kept, live.end());
}

// Tests the flags rather than whether the list is empty, because the live list may still hold
// retired assignments that settle() hasn't moved.
bool HDB_ASGN_GROUP::has_live() const {
    return std::any_of(live.begin(), live.end(), [](const HDB_ASSIGNMENT* a) { return !a->m_retired; });
}

HDB_ASGN_CONTAINER::~HDB_ASGN_CONTAINER() = default;

namespace {

// Always inlined: a function that only prefetches counts as free of effects, and its calls would be
// dropped.
[[gnu::always_inline]] inline void prefetch_bytes(const void* start, size_t size) {
    const char* bytes = static_cast<const char*>(start);
    for (size_t offset = 0; offset < size; offset += 64)
        __builtin_prefetch(bytes + offset);
}

}  // namespace

// Loads the memory that the next steps of a walk will need; results don't depend on it. Each hop
// along the pointers is fetched some steps before the next hop reads through it. At position 100
// it fetches assignment 116, the group and option array of 112, the live list and first option of
// 108, and the option lists of the targets of 104 and then 102.
void HDB_ASGN_CONTAINER::prefetch_ahead(const std::vector<std::unique_ptr<HDB_ASSIGNMENT>>& list, size_t at) {
    const size_t size = list.size();
    // Gives null past the end and for slots that were emptied, so each stage below has to test its
    // result.
    auto ahead = [&](size_t steps) { return at + steps < size ? list[at + steps].get() : nullptr; };
    if (const HDB_ASSIGNMENT* a = ahead(16))
        prefetch_bytes(a, sizeof(HDB_ASSIGNMENT));
    if (const HDB_ASSIGNMENT* a = ahead(12)) {
        if (a->m_group != nullptr)
            prefetch_bytes(a->m_group, sizeof(HDB_ASGN_GROUP));
        if (!a->m_options.empty())
            __builtin_prefetch(a->m_options.data());
    }
    if (const HDB_ASSIGNMENT* a = ahead(8)) {
        if (a->m_group != nullptr)
            __builtin_prefetch(a->m_group->live.data());
        if (!a->m_options.empty())
            __builtin_prefetch(a->m_options.front().get());
    }
    if (const HDB_ASSIGNMENT* a = ahead(4))
        for (const auto& option : a->m_options)
            option->prefetch_listing(0);
    if (const HDB_ASSIGNMENT* a = ahead(2))
        for (const auto& option : a->m_options)
            option->prefetch_listing(1);
}

// The key holds views of the assignment's own texts, not copies. They must neither change nor go
// away while the key is in the map; unlist() sees to that when an assignment leaves.
HDB_ASGN_CONTAINER::KEY HDB_ASGN_CONTAINER::key_of(const HDB_ASSIGNMENT& assignment) {
    return {assignment.m_variable, assignment.m_to, assignment.m_from, assignment.m_entity};
}

size_t HDB_ASGN_CONTAINER::KEY_HASH::operator()(const KEY& key) const {
    const std::hash<std::string_view> text;
    size_t hash = std::hash<int>()(key.variable);
    // Multiplying after every part makes the order count, so that swapping target and source
    // doesn't normally give the same hash.
    for (std::string_view part : {key.to, key.from, key.entity})
        hash = (hash ^ text(part)) * 1099511628211ull;
    return hash;
}

// Closes the slots that destroying and retiring left empty, and renumbers the rest. With slots A,
// empty, C, the second slot goes and the position of C changes from 2 to 1; a stale position would
// make destroy_assignment ignore C. Readers should go through here, since the bare list may hold
// null pointers.
const std::vector<std::unique_ptr<HDB_ASSIGNMENT>>& HDB_ASGN_CONTAINER::assignments() const {
    if (m_destroyed != 0) {
        m_assignments.erase(std::remove(m_assignments.begin(), m_assignments.end(), nullptr),
                            m_assignments.end());
        for (size_t i = 0; i < m_assignments.size(); ++i)
            m_assignments[i]->m_position = i;
        m_destroyed = 0;
    }
    return m_assignments;
}

// Walks the assignments in order and returns the first match, whatever its source or entity.
// Retired ones don't show up, because they have left this list.
HDB_ASSIGNMENT* HDB_ASGN_CONTAINER::find_assignment(ACF_VARIABLE_TYPE_ENUM variable,
                                                    const std::string& target) const {
    for (const auto& a : assignments())
        if (a->m_variable == variable && a->m_to == target)
            return a.get();
    return nullptr;
}

// Finds all live assignments with exactly these four texts through the key map. The result refers
// to the group's own list, so it changes, or goes away, when assignments of this key are added,
// destroyed or revived.
const std::vector<HDB_ASSIGNMENT*>& HDB_ASGN_CONTAINER::find_assignments(ACF_VARIABLE_TYPE_ENUM variable,
                                                                         const std::string& to,
                                                                         const std::string& from,
                                                                         const std::string& entity) const {
    static const std::vector<HDB_ASSIGNMENT*> none;
    auto it = m_by_key.find(KEY{variable, to, from, entity});
    if (it == m_by_key.end())
        return none;
    it->second.settle();
    return it->second.live;
}

// Every live assignment enters the list here, whether new or revived.
void HDB_ASGN_CONTAINER::append(std::unique_ptr<HDB_ASSIGNMENT> assignment) {
    // Every slot emptied (a re-read retired them all): the slots start again, nothing to close.
    if (m_destroyed != 0 && m_destroyed == m_assignments.size()) {
        m_assignments.clear();
        m_destroyed = 0;
    }
    // The index lets destroy_assignment and retire_assignment find the slot without a search, and
    // check that the assignment is in this container.
    assignment->m_position = m_assignments.size();
    m_assignments.push_back(std::move(assignment));
}

// Takes the assignment out of its group while keeping the map key valid. It must run while the
// assignment still has its texts, because they are needed to find the entry.
void HDB_ASGN_CONTAINER::unlist(HDB_ASSIGNMENT& assignment) {
    HDB_ASGN_GROUP* group = assignment.m_group;
    if (group == nullptr)
        return;
    assignment.m_group = nullptr;
    // After this the assignment is in the list that matches its retired flag, so one search is
    // enough.
    group->settle();
    std::vector<HDB_ASSIGNMENT*>& list = assignment.m_retired ? group->retired : group->live;
    if (auto it = std::find(list.begin(), list.end(), &assignment); it != list.end())
        list.erase(it);
    if (group->live.empty() && group->retired.empty()) {
        // The last member is leaving, so the entry goes with it; the group must not be used after
        // this.
        m_by_key.erase(key_of(assignment));
    } else if (group->keyed == &assignment) {
        // The key viewed this assignment's texts: it views a remaining member's.
        auto node = m_by_key.extract(key_of(assignment));
        // Taking the node out and putting it back keeps the group at the same address, so the
        // group pointers of the remaining members stay valid. The new key has equal text, only
        // viewed in an assignment that stays.
        const HDB_ASSIGNMENT& next = group->live.empty() ? *group->retired.front() : *group->live.front();
        node.key() = key_of(next);
        group->keyed = &next;
        m_by_key.insert(std::move(node));
    }
}

// Destroys a live assignment together with its options. A retired one is refused here because its
// position counts in the retired list and would lead to a different slot.
void HDB_ASGN_CONTAINER::destroy_assignment(HDB_ASSIGNMENT* assignment) {
    if (assignment == nullptr || assignment->m_retired || assignment->m_position >= m_assignments.size() ||
        m_assignments[assignment->m_position].get() != assignment)
        return;  // not one of this container's
    unlist(*assignment);
    // The slot is emptied at once and closed at the next read, so destroying many stays linear.
    std::unique_ptr<HDB_ASSIGNMENT> doomed = std::move(m_assignments[assignment->m_position]);
    // Records that the list has an empty slot, so the next call of assignments() closes it.
    ++m_destroyed;
    doomed.reset();
}

// Hides an assignment without freeing it, so that a re-read can bring it back with its memory and
// options. Its options leave the lists of their targets, and it moves from the live slots to the
// retired list. The group only sees the flag; settle() sorts that out later.
void HDB_ASGN_CONTAINER::retire_assignment(HDB_ASSIGNMENT* assignment) {
    if (assignment == nullptr || assignment->m_retired || assignment->m_position >= m_assignments.size() ||
        m_assignments[assignment->m_position].get() != assignment)
        return;
    for (const auto& option : assignment->m_options)
        option->set_listed(false);
    assignment->m_retired = true;
    // Saved first, because the position is overwritten with the index in the retired list before
    // the slot is emptied.
    const size_t slot = assignment->m_position;
    prefetch_ahead(m_assignments, slot);
    assignment->m_position = m_retired.size();
    m_retired.push_back(std::move(m_assignments[slot]));
    // The emptied slot counts like that of a destroyed assignment, so the next read closes it.
    ++m_destroyed;
}

// Ends a re-read by freeing what was retired and not made again. Slots of revived assignments are
// null and skipped. The cursor returns to the start for the next round.
void HDB_ASGN_CONTAINER::destroy_retired_assignments() {
    for (std::unique_ptr<HDB_ASSIGNMENT>& assignment : m_retired)
        if (assignment) {
            unlist(*assignment);
            assignment.reset();
        }
    m_retired.clear();
    m_next_retired = 0;
}

// The map goes first, since its keys view texts of the assignments and would otherwise dangle.
// Clearing it as a whole also saves looking up the group of every assignment.
void HDB_ASGN_CONTAINER::destroy_all_assignments() {
    m_by_key.clear();
    m_assignments.clear();
    m_retired.clear();
    m_next_retired = 0;
    m_destroyed = 0;
}

namespace {

// The target text of an assignment made from the record.
const std::string& target_text_of(const HDB_CREATE_ASGN_INFO& info, std::string& scratch) {
    // A target text given in the record wins; the path of the name is worked out only when there
    // is none. The result may refer to the scratch string, so that must live as long as the result
    // is used.
    if (info.instance_name == nullptr || !info.to.empty())
        return info.to;
    scratch = info.instance_name->get_short_hpath();
    return scratch;
}

}  // namespace

// Makes a retired assignment live again as if it were new. It must be in this container's retired
// list and have a group, and its variable and its target, source and entity texts must equal those
// of the record, because they aren't written here. Value, origin, flags and arguments are taken
// over or reset.
HDB_ASSIGNMENT* HDB_ASGN_CONTAINER::revive(HDB_ASSIGNMENT* a, const HDB_CREATE_ASGN_INFO& info,
                                           HDB_OPTION_TARGET* option_source,
                                           HDB_OPTION_TARGET* option_target) {
    HDB_ASGN_GROUP& group = *a->m_group;
    // Alone in its group and not settled yet, it is already where it goes back.
    if (group.live.size() != 1 || group.live.front() != a) {
        // Moves the assignment to the retired list if it was still unsettled among the live ones;
        // the erase below relies on finding it there.
        group.settle();
        group.retired.erase(std::find(group.retired.begin(), group.retired.end(), a));
        group.live.push_back(a);
    }
    // Leaves a null slot in the retired list, which make_next_retired and
    // destroy_retired_assignments skip. The position still refers to that list here; append() then
    // overwrites it.
    std::unique_ptr<HDB_ASSIGNMENT> owned = std::move(m_retired[a->m_position]);
    a->m_retired = false;
    a->m_section_type = info.section_type;
    a->m_origin = info.origin;
    a->m_flags = 0;
    a->m_parameter = false;
    // The texts are written only when they change: most come back as they were, and a re-read of
    // many assignments then leaves their memory clean.
    if (a->m_value != info.value)
        a->m_value = info.value;
    if (!a->m_parameter_text.empty())
        a->m_parameter_text.clear();
    if (!(a->m_arguments.empty() && info.arguments.empty()))
        a->m_arguments = info.arguments;
    append(std::move(owned));
    // Usually the single option already has the right ends and only needs listing again, which
    // saves freeing one and allocating another. In any other case the options are dropped and one
    // is made for the given ends, or none if there is no target.
    HDB_OPTION* kept = a->m_options.size() == 1 ? a->m_options.front().get() : nullptr;
    if (kept != nullptr && option_target != nullptr && kept->m_target == option_target &&
        kept->m_source == option_source) {
        kept->set_listed(true);
        return a;
    }
    a->m_options.clear();
    if (option_target != nullptr)
        a->create_option(option_source, option_target);
    return a;
}

// Tries the retired assignment at the cursor, which avoids a map lookup when a re-read comes in
// the same order. Null means the caller has to go the long way. With a, b, c retired and a, x, b
// read, a matches, x doesn't and leaves the cursor on b, and then b matches again.
HDB_ASSIGNMENT* HDB_ASGN_CONTAINER::make_next_retired(const HDB_CREATE_ASGN_INFO& info,
                                                      HDB_OPTION_TARGET* option_source,
                                                      HDB_OPTION_TARGET* option_target) {
    // Null slots belong to assignments already revived, possibly out of turn through
    // add_assignment.
    while (m_next_retired < m_retired.size() && !m_retired[m_next_retired])
        ++m_next_retired;
    if (m_next_retired == m_retired.size())
        return nullptr;
    prefetch_ahead(m_retired, m_next_retired);
    HDB_ASSIGNMENT* next = m_retired[m_next_retired].get();
    std::string scratch;
    // A live assignment with the same key also refuses the match, because then the caller must
    // decide whether to update that one.
    if (next->m_variable != info.variable || next->m_entity != info.entity || next->m_from != info.from ||
        next->m_to != target_text_of(info, scratch) || next->m_group == nullptr || next->m_group->has_live())
        return nullptr;
    ++m_next_retired;
    return revive(next, info, option_source, option_target);
}

// Revives a retired assignment with the same key or makes a new one. A live one with that key is
// not looked at, so calling this twice gives two; make_assignment searches for it first. A
// variable without information gives null.
HDB_ASSIGNMENT* HDB_ASGN_CONTAINER::add_assignment(const HDB_CREATE_ASGN_INFO& info, HDB_SECTION* owner,
                                                   HDB_OPTION_TARGET* option_source,
                                                   HDB_OPTION_TARGET* option_target) {
    if (acf_get_variable_info(info.variable) == nullptr)
        return nullptr;
    std::string scratch;
    const std::string& to = target_text_of(info, scratch);
    auto group = m_by_key.find(KEY{info.variable, to, info.from, info.entity});
    // Needed before the retired list is read: an assignment retired a moment ago may still be
    // among the live ones.
    if (group != m_by_key.end())
        group->second.settle();
    // Made again: a retired one of the same texts, as a new one would be.
    if (group != m_by_key.end() && !group->second.retired.empty())
        return revive(group->second.retired.front(), info, option_source, option_target);
    std::unique_ptr<HDB_ASSIGNMENT> made(new HDB_ASSIGNMENT);
    HDB_ASSIGNMENT* a = made.get();
    a->m_variable = info.variable;
    a->m_section_type = info.section_type;
    a->m_value = info.value;
    a->m_to = to;
    a->m_from = info.from;
    a->m_entity = info.entity;
    a->m_origin = info.origin;
    a->m_arguments = info.arguments;
    a->m_section = owner;
    if (group == m_by_key.end()) {
        // The key is built again from the new assignment, not from the record, whose texts may be
        // gone after the call. The assignment it views is remembered so that unlist() knows when
        // to change the key.
        group = m_by_key.try_emplace(key_of(*a)).first;
        group->second.keyed = a;
    }
    a->m_group = &group->second;
    group->second.live.push_back(a);
    append(std::move(made));
    if (option_target != nullptr)
        a->create_option(option_source, option_target);
    return a;
}

// Sections.

HDB_SECTION::HDB_SECTION(ACF_SECTION_TYPE_ENUM type, std::string name, HDB_NAMESPACE* ns)
    : m_type(type), m_name(std::move(name)), m_namespace(ns) {}

// Subsections leave the namespace's ring before they are destroyed, so that the ring holds no
// pointer to a dead section. Each of them does the same for its own subsections.
HDB_SECTION::~HDB_SECTION() {
    destroy_all_assignments();
    while (!m_sections.empty()) {
        if (m_namespace != nullptr)
            m_namespace->remove_from_ring(m_sections.back().get());
        m_sections.pop_back();
    }
}

// Looks only at direct subsections and compares names exactly.
HDB_SECTION* HDB_SECTION::find_section(ACF_SECTION_TYPE_ENUM type, const std::string& name) const {
    for (const auto& s : m_sections)
        if (s->m_type == type && s->m_name == name)
            return s.get();
    return nullptr;
}

std::vector<HDB_SECTION*> HDB_SECTION::section_cols() const {
    std::vector<HDB_SECTION*> result;
    for (const auto& s : m_sections)
        result.push_back(s.get());
    return result;
}

// Returns the existing subsection of this type and name if there is one, so it can be called
// whenever the section is needed. A new one joins the ring of the namespace, through which all its
// sections are walked.
HDB_SECTION* HDB_SECTION::create_section(ACF_SECTION_TYPE_ENUM type, const std::string& name) {
    if (HDB_SECTION* existing = find_section(type, name))
        return existing;
    m_sections.push_back(std::unique_ptr<HDB_SECTION>(new HDB_SECTION(type, name, m_namespace)));
    m_sections.back()->m_owner = this;
    m_namespace->add_to_ring(m_sections.back().get());
    return m_sections.back().get();
}

// Own assignments come first, then those of each subsection in turn, at any depth.
std::vector<HDB_ASSIGNMENT*> HDB_SECTION::all_assignments() const {
    std::vector<HDB_ASSIGNMENT*> result;
    for (const auto& a : assignments())
        result.push_back(a.get());
    for (const auto& s : m_sections)
        for (HDB_ASSIGNMENT* a : s->all_assignments())
            result.push_back(a);
    return result;
}

// Source files.

void HDB_SOURCE_FILE::set_flag(FLAG_ENUM flag, bool on) {
    // The flags fill one 32-bit word; a number outside it is ignored, since the shift would be
    // undefined.
    if (flag < 0 || flag >= 32)
        return;
    if (on)
        m_flags |= 1u << flag;
    else
        m_flags &= ~(1u << flag);
}

bool HDB_SOURCE_FILE::get_argument_value(ACF_ARGUMENT_TYPE_ENUM argument, std::string* value) const {
    auto it = m_arguments.find(argument);
    if (it == m_arguments.end())
        return false;
    if (value)
        *value = it->second;
    return true;
}

// Namespaces.

// Slots for names in blocks that double in size (a model read asks for one block of all its names).
struct HDB_NAMESPACE::NAME_POOL {
    // Raw memory of the size and alignment of a name. Names are constructed in it by placement
    // new, and a slot isn't used again after its name is gone.
    struct alignas(HDB_INSTANCE_NAME) SLOT {
        std::byte bytes[sizeof(HDB_INSTANCE_NAME)];
    };
    std::vector<std::unique_ptr<SLOT[]>> blocks;
    size_t used = 0;
    size_t capacity = 0;  // of the last block

    void add_block(size_t slots) {
        // The bytes are left uninitialized, because the constructor of the name fills them. Blocks
        // don't move when the vector grows, so pointers to names stay valid.
        blocks.emplace_back(new SLOT[slots]);
        used = 0;
        capacity = slots;
    }
    // Makes sure the next count names fit in one block. Slots left in the current block are given
    // up if they aren't enough: with 5 free and 10 wanted, a block of 10 is added and the 5 stay
    // unused.
    void reserve(size_t count) {
        if (capacity - used < count)
            add_block(count);
    }
    void* allocate() {
        // The first block, with no capacity before it, has 8 slots, then 16, 32 and so on up to
        // 16384. After a reserve of 100, the next block has 200.
        if (used == capacity)
            add_block(std::clamp<size_t>(2 * capacity, 8, 16384));
        return &blocks.back()[used++];
    }
};

// The namespace is its own first section and heads its own ring, which remove_from_ring relies on.
// No root exists yet: create() makes a new one, while create_child_namespace takes an existing
// name.
HDB_NAMESPACE::HDB_NAMESPACE(std::string library, std::string name)
    : HDB_SECTION(ACF_SECTION_TYPE_GLOBAL, std::move(name), this),
      m_library(std::move(library)),
      m_name_pool(std::make_unique<NAME_POOL>()),
      m_names_change(next_names_change()) {
    m_ring.push_back(this);
}

// Raises the count of this namespace and of those above it, because a path resolved from above may
// pass through here. Namespaces below keep theirs. The chain must have no cycle, or this would not
// end; link() checks for that.
void HDB_NAMESPACE::names_changed() {
    std::lock_guard<std::recursive_mutex> lock(hdb_mutex());
    const uint64_t count = next_names_change();
    for (HDB_NAMESPACE* ns = this; ns != nullptr; ns = ns->m_parent)
        ns->m_names_change.store(count, std::memory_order_relaxed);
}

// The root is made after the namespace exists, since a name needs its namespace, its pool and its
// shared texts.
std::unique_ptr<HDB_NAMESPACE> HDB_NAMESPACE::create(const std::string& library, const std::string& name) {
    std::unique_ptr<HDB_NAMESPACE> ns(new HDB_NAMESPACE(library, name));
    ns->m_root = ns->create_instance_name(name, "", library, nullptr);
    return ns;
}

// Keeps one copy of each distinct text and returns its address, so that many names of the same
// entity share one string.
const std::string* HDB_NAMESPACE::shared_text(std::string_view text) {
    // Never destroyed: names of static namespaces may point at it until the very end.
    static const std::string* const empty = new std::string;
    if (text.empty())
        return empty;
    return &*m_shared_texts.emplace(text).first;
}

// Worth calling before many names are made: both the list and the pool then grow just once.
void HDB_NAMESPACE::reserve_names(size_t count) {
    m_names.reserve(m_names.size() + count);
    m_name_pool->reserve(count);
}

// The order of the steps matters: links and ids first, then assignments, then owned children and
// sections, and the names last, because the earlier steps still read them.
HDB_NAMESPACE::~HDB_NAMESPACE() {
    {
        std::lock_guard<std::recursive_mutex> lock(hdb_mutex());
        // Undo every link that involves this namespace, from either side.
        if (m_root != nullptr && m_root->get_link_parent() != nullptr)
            m_root->m_extra->linker->unlink(m_root->get_link_parent(), m_root);
        // The linker is kept on the lower root, so for links going down it is read from the linked
        // root, not from the name above.
        for (const auto& name : m_names)
            if (HDB_INSTANCE_NAME* linked = name->get_linked_root())
                linked->m_extra->linker->unlink(name.get(), linked);
        if (registry().bound == this)
            registry().bound = nullptr;
        for (const auto& name : m_names) {
            // All ids go under one lock. Setting them to 0 tells the name destructors that there
            // is nothing left to remove.
            registry().remove(name->m_id);
            name->m_id = 0;
        }
    }
    // Options point at names and sections, also of the namespaces split off below this one: drop
    // every assignment before anything they point at.
    for (HDB_SECTION* section : ring())
        section->destroy_all_assignments();
    // The linker undoes its remaining links when it is destroyed, and that writes to names, so it
    // has to go before them.
    m_own_linker.reset();
    // The names of split-off children still lie in this namespace's pool and point at its shared
    // texts, so the children must go before both.
    m_owned_children.clear();
    for (auto& c : m_components)
        c->m_sections.clear();
    for (auto& c : m_chips)
        c->m_sections.clear();
    // Cleared here and not left to the base class: its destructor would call remove_from_ring for
    // each subsection at a time when the ring, a member of this class, is already gone.
    m_sections.clear();
    m_component_list.clear();
    m_components.clear();
    m_chips.clear();
    m_files.clear();
    m_names.clear();
    m_ring.clear();
}

// Keeps the list and the chain of next pointers in step. The chain is closed: adding B to the ring
// of the namespace and A gives namespace, A, B and back to the namespace.
void HDB_NAMESPACE::add_to_ring(HDB_SECTION* section) {
    HDB_SECTION* last = m_ring.back();
    m_ring.push_back(section);
    last->m_next = section;
    section->m_next = this;
}

void HDB_NAMESPACE::remove_from_ring(HDB_SECTION* section) {
    auto it = std::find(m_ring.begin(), m_ring.end(), section);
    // The first entry is the namespace itself and stays for its whole life. Refusing it also
    // guarantees that there is a previous entry below.
    if (it == m_ring.end() || it == m_ring.begin())
        return;
    HDB_SECTION* previous = *(it - 1);
    previous->m_next = section->m_next;
    m_ring.erase(it);
}

// Returned by value, so callers can add sections while they walk it.
std::vector<HDB_SECTION*> HDB_NAMESPACE::ring() const {
    return m_ring;
}

// Makes a name at once and gives it an id. The parent must lie in this namespace, otherwise
// nothing is made. Nothing checks for a sibling of the same name; find_in_descendants does that by
// looking first.
HDB_INSTANCE_NAME* HDB_NAMESPACE::create_instance_name(const std::string& name, const std::string& entity,
                                                       const std::string& library,
                                                       HDB_INSTANCE_NAME* parent) {
    if (parent != nullptr && parent->m_namespace != this)
        return nullptr;
    HDB_INSTANCE_NAME* created =
        make_unregistered_name(name, shared_text(entity), shared_text(library), parent);
    register_names(m_names.size() - 1);
    return created;
}

// Makes a name that has no id yet. A bulk read can make many of these and then call register_names
// once, instead of locking and counting a change for each. Until then the id registry can't find
// them.
HDB_INSTANCE_NAME* HDB_NAMESPACE::make_unregistered_name(std::string name, const std::string* entity,
                                                         const std::string* library,
                                                         HDB_INSTANCE_NAME* parent) {
    std::unique_ptr<HDB_INSTANCE_NAME, NAME_DELETER> made(
        new (m_name_pool->allocate()) HDB_INSTANCE_NAME(std::move(name), entity, library, parent, this));
    m_names.push_back(std::move(made));
    HDB_INSTANCE_NAME* created = m_names.back().get();
    if (parent != nullptr) {
        parent->m_children.push_back(created);
        // Keeps an index that was already built complete; without this, find_child would miss the
        // new name.
        parent->add_to_child_index(created);
    }
    return created;
}

// Registers every name from the given position to the end of the list. After 1000 names were added
// to a list of 5, the call with 5 takes the lock and raises the change count once for all of them.
// Names before that position must have their ids already, or they stay without one.
void HDB_NAMESPACE::register_names(size_t first) {
    std::lock_guard<std::recursive_mutex> lock(hdb_mutex());
    for (size_t i = first; i < m_names.size(); ++i)
        m_names[i]->m_id = registry().add(m_names[i].get());
    if (first < m_names.size())
        names_changed();
}

// Finds the name at the path or makes the levels that are missing, starting from the given name or
// else from the root. The start must lie in this namespace.
HDB_INSTANCE_NAME* HDB_NAMESPACE::create_instance_name_from_path(const std::string& path,
                                                                 HDB_INSTANCE_NAME* below) {
    HDB_INSTANCE_NAME* start = below ? below : m_root;
    if (start == nullptr || start->m_namespace != this)
        return nullptr;
    return start->find_in_descendants(path, true, HDB_SCOPE_LOCAL);
}

std::vector<HDB_INSTANCE_NAME*> HDB_NAMESPACE::local_unordered_names() const {
    std::vector<HDB_INSTANCE_NAME*> result;
    result.reserve(m_names.size());
    for (const auto& n : m_names)
        result.push_back(n.get());
    return result;
}

// Splits the subtree below a name off into a namespace of its own, which this one keeps owning.
// The names keep their addresses, ids and parent pointers, so their paths read as before. The root
// can't be split off, since this namespace would be left without one.
HDB_NAMESPACE* HDB_NAMESPACE::create_child_namespace(HDB_INSTANCE_NAME* at) {
    if (at == nullptr || at->m_namespace != this || at == m_root)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(hdb_mutex());
    std::unique_ptr<HDB_NAMESPACE> child(new HDB_NAMESPACE(m_library, at->get_name()));
    // The instance and the names below it that lie in this namespace move into the child.
    std::vector<HDB_INSTANCE_NAME*> moving{at};
    // Walks by index because the list grows as it is read. Names that already belong to another
    // namespace are passed over, and so is what lies below them.
    for (size_t i = 0; i < moving.size(); ++i)
        for (HDB_INSTANCE_NAME* kid : moving[i]->m_children)
            if (kid->m_namespace == this)
                moving.push_back(kid);
    std::set<HDB_INSTANCE_NAME*> moved(moving.begin(), moving.end());
    for (auto it = m_names.begin(); it != m_names.end();) {
        if (moved.count(it->get()) != 0) {
            (*it)->m_namespace = child.get();
            // Only the owning pointer moves; the memory stays in this namespace's pool, which
            // therefore has to outlive the child.
            child->m_names.push_back(std::move(*it));
            it = m_names.erase(it);
        } else {
            ++it;
        }
    }
    child->m_root = at;
    child->m_parent = this;
    // Comes after the parent is set, so that the change count of this namespace and of those above
    // it goes up too.
    child->names_changed();
    // This list holds split-off and linked namespaces alike and owns none of them; ownership lies
    // in the second list, which has only the split-off ones.
    m_children.push_back(child.get());
    m_owned_children.push_back(std::move(child));
    return m_owned_children.back().get();
}

// Finds or makes the section for settings on instances, which sits below the source component of
// the root. A root without a component is given one with its own name, so even the first read of
// this section may change the namespace.
HDB_SECTION* HDB_NAMESPACE::instance_section() {
    HDB_SOURCE_COMPONENT* component = m_root ? m_root->get_source_component() : nullptr;
    if (component == nullptr) {
        component = create_source_component(m_root ? m_root->get_name() : get_name());
        if (m_root)
            m_root->set_source_component(component);
    }
    return component->create_section(ACF_SECTION_TYPE_INSTANCE, "");
}

// Gives the name a value for the variable, changing an assignment that is already there or else
// making one. A name of another namespace is ignored.
void HDB_NAMESPACE::set_option(const HDB_INSTANCE_NAME& name, ACF_VARIABLE_TYPE_ENUM variable,
                               const std::string& value,
                               const std::map<ACF_ARGUMENT_TYPE_ENUM, std::string>& arguments) {
    if (name.m_namespace != this)
        return;
    HDB_SECTION* section = instance_section();
    std::string target = name.get_short_hpath();
    // Matches by the target of the first option rather than by path text, so it also holds after a
    // rename. Arguments are replaced only when some are given, so a plain change of value keeps
    // the old ones.
    for (const auto& a : section->assignments())
        if (a->get_acf_type() == variable && !a->options().empty() &&
            a->options().front()->get_target() == &name) {
            a->set_value(value);
            if (!arguments.empty())
                a->m_arguments = arguments;
            return;
        }
    HDB_CREATE_ASGN_INFO info;
    info.section_type = ACF_SECTION_TYPE_INSTANCE;
    info.variable = variable;
    info.to = target;
    info.value = value;
    info.origin = HDB_ORIGIN_SETTINGS_FILE;
    info.arguments = arguments;
    if (HDB_ASSIGNMENT* a = section->create_assignment(info))
        a->create_option(const_cast<HDB_INSTANCE_NAME*>(&name));
}

// Removes the options of the variable from this name alone. An assignment that still has options
// elsewhere stays; one that lost its last option is destroyed with it.
void HDB_NAMESPACE::remove_option(const HDB_INSTANCE_NAME& name, ACF_VARIABLE_TYPE_ENUM variable) {
    for (HDB_OPTION* option : HDB_OPTION::get_multi_options(&name, variable)) {
        HDB_ASSIGNMENT* a = option->get_assignment();
        a->destroy_option(option);
        if (a->options().empty() && a->get_section() != nullptr)
            a->get_section()->destroy_assignment(a);
    }
}

// Appends to the list without clearing it. The ring holds every section, also nested ones, so no
// recursion over sections is needed; the recursion here is over child namespaces.
void HDB_NAMESPACE::get_all_generated_options(ACF_VARIABLE_TYPE_ENUM variable, std::vector<HDB_OPTION*>* list,
                                              bool with_children) const {
    for (HDB_SECTION* section : m_ring)
        for (const auto& a : section->assignments())
            if (a->get_acf_type() == variable)
                for (const auto& option : a->options())
                    list->push_back(option.get());
    if (with_children)
        for (const HDB_NAMESPACE* child : m_children)
            child->get_all_generated_options(variable, list, true);
}

// If a component with exactly this name exists it is returned as it is, and the case flag passed
// in has no effect.
HDB_SOURCE_COMPONENT* HDB_NAMESPACE::create_source_component(const std::string& name, bool case_sensitive) {
    if (HDB_SOURCE_COMPONENT* existing = find_source_component(name))
        return existing;
    m_components.push_back(
        std::unique_ptr<HDB_SOURCE_COMPONENT>(new HDB_SOURCE_COMPONENT(name, case_sensitive, this)));
    m_component_list.push_back(m_components.back().get());
    add_to_ring(m_components.back().get());
    return m_components.back().get();
}

HDB_SOURCE_COMPONENT* HDB_NAMESPACE::find_source_component(const std::string& name) const {
    for (HDB_SOURCE_COMPONENT* c : m_component_list)
        if (c->get_name() == name)
            return c;
    return nullptr;
}

// Collects the names whose source component, or else whose entity, is the one asked for. Exact
// matches come before those that differ only in case: for "Fifo", a name of entity "FIFO" follows
// all names of "Fifo", even if it was made earlier.
std::vector<HDB_INSTANCE_NAME*> HDB_NAMESPACE::get_entity_instances(const std::string& entity) const {
    std::vector<HDB_INSTANCE_NAME*> exact, folded;
    for (const auto& n : m_names) {
        const HDB_SOURCE_COMPONENT* c = n->get_source_component();
        const std::string& e = c ? c->get_name() : n->get_entity_name();
        if (e.empty())
            continue;
        if (e == entity)
            exact.push_back(n.get());
        else if (strcasecmp(e.c_str(), entity.c_str()) == 0)
            folded.push_back(n.get());
    }
    exact.insert(exact.end(), folded.begin(), folded.end());
    return exact;
}

// Calling it again does nothing: the root keeps a component it already has, and the short name
// table is built once.
void HDB_NAMESPACE::initialize_name_vector(const std::string&) {
    if (m_root != nullptr && m_root->get_source_component() == nullptr)
        m_root->set_source_component(create_source_component(m_root->get_name()));
    if (!m_short_name_db)
        m_short_name_db = std::make_unique<HDB_SHORT_NAME_DB>(this);
}

// The device reads "AUTO" until a setting replaces it. A second call with the same name makes a
// second chip, so callers look first.
HDB_CHIP* HDB_NAMESPACE::create_chip(const std::string& name, int chip_type) {
    m_chips.push_back(std::unique_ptr<HDB_CHIP>(new HDB_CHIP(name, chip_type, this)));
    m_chips.back()->set_device("AUTO");
    add_to_ring(m_chips.back().get());
    return m_chips.back().get();
}

std::vector<HDB_CHIP*> HDB_NAMESPACE::chips() const {
    std::vector<HDB_CHIP*> result;
    for (const auto& c : m_chips)
        result.push_back(c.get());
    return result;
}

HDB_CHIP* HDB_NAMESPACE::find_chip(const std::string& name) const {
    for (const auto& c : m_chips)
        if (c->get_name() == name)
            return c.get();
    return nullptr;
}

// Keeps the path as given beside the resolved one, and find_source_file accepts either. A relative
// path is put below the directory: "a.v" with "/p" becomes "/p/a.v". An absolute path, or any path
// without a directory, stays as it is. The same file can be entered twice.
HDB_SOURCE_FILE* HDB_NAMESPACE::create_source_file(const std::string& path, HDB_SOURCE_FILE::TYPE type,
                                                   const std::string& directory, const std::string& library,
                                                   const std::string& entity, uint32_t flags) {
    auto file = std::make_unique<HDB_SOURCE_FILE>();
    file->m_unmodified = path;
    file->m_filename = !directory.empty() && !path.empty() && path[0] != '/' ? directory + "/" + path : path;
    file->m_type = type;
    file->m_library = library;
    file->m_entity = entity;
    file->m_flags = flags;
    m_files.push_back(std::move(file));
    m_file_order.push_back(m_files.back().get());
    return m_files.back().get();
}

// A null library or entity matches any, while a pointer to an empty string matches only files that
// have none. The first match in file order wins.
HDB_SOURCE_FILE* HDB_NAMESPACE::find_source_file(const std::string& name, const std::string* library,
                                                 const std::string* entity) const {
    for (HDB_SOURCE_FILE* f : m_file_order)
        if ((f->m_unmodified == name || f->m_filename == name) &&
            (library == nullptr || f->m_library == *library) && (entity == nullptr || f->m_entity == *entity))
            return f;
    return nullptr;
}

const std::string& HDB_NAMESPACE::get_iname_library(const HDB_INSTANCE_NAME* iname) const {
    static const std::string none;
    return iname != nullptr ? iname->get_library() : none;
}

// A second unit with the same name and library replaces the first, which is destroyed, so pointers
// to it must not be kept across this call.
HDB_DESIGN_UNIT* HDB_NAMESPACE::create_design_unit(const std::string& name, const std::string& library,
                                                   const std::string& type_string, int32_t kind,
                                                   const std::string& location, HDB_SOURCE_FILE* file) {
    auto unit = std::make_unique<HDB_DESIGN_UNIT>(name, library, type_string, kind, location, file);
    HDB_DESIGN_UNIT*& slot = m_entities[{name, library}];
    // The slot must keep the old pointer until the search is done, because the search compares
    // against it; it is overwritten afterwards.
    if (slot != nullptr)
        m_units.erase(
            std::remove_if(m_units.begin(), m_units.end(), [&](auto& u) { return u.get() == slot; }),
            m_units.end());
    slot = unit.get();
    m_units.push_back(std::move(unit));
    return slot;
}

// The map is sorted by name and then library, and an empty library sorts first, so this lands on
// the first entry of the name. With the name in "work" and in "alt", the one in "alt" is returned.
HDB_DESIGN_UNIT* HDB_NAMESPACE::find_entity(const std::string& name) const {
    auto it = m_entities.lower_bound({name, std::string()});
    return it != m_entities.end() && it->first.first == name ? it->second : nullptr;
}

HDB_DESIGN_UNIT* HDB_NAMESPACE::find_entity(const std::string& name, const std::string& library) const {
    auto it = m_entities.find({name, library});
    return it != m_entities.end() ? it->second : nullptr;
}

// Units that refer to the file are detached first, and the order list loses its pointer before the
// file is freed.
void HDB_NAMESPACE::destroy_source_file(HDB_SOURCE_FILE* file) {
    for (const auto& unit : m_units)
        if (unit->m_file == file)
            unit->m_file = nullptr;
    m_file_order.erase(std::remove(m_file_order.begin(), m_file_order.end(), file), m_file_order.end());
    m_files.erase(std::remove_if(m_files.begin(), m_files.end(), [&](auto& f) { return f.get() == file; }),
                  m_files.end());
}

// No file can be lost or doubled: unknown and repeated entries are skipped, and files the order
// doesn't mention follow in their old sequence. With files A, B, C, the order C, C, X gives C, A,
// B.
void HDB_NAMESPACE::reorder_source_files(const std::vector<HDB_SOURCE_FILE*>& order) {
    std::vector<HDB_SOURCE_FILE*> result;
    for (HDB_SOURCE_FILE* f : order)
        if (std::find(m_file_order.begin(), m_file_order.end(), f) != m_file_order.end() &&
            std::find(result.begin(), result.end(), f) == result.end())
            result.push_back(f);
    for (HDB_SOURCE_FILE* f : m_file_order)
        if (std::find(result.begin(), result.end(), f) == result.end())
            result.push_back(f);
    m_file_order = std::move(result);
}

std::vector<HDB_SOURCE_FILE*> HDB_NAMESPACE::source_files() const {
    return m_file_order;
}

std::vector<HDB_SOURCE_FILE*>::const_iterator HDB_NAMESPACE::begin_source_file() const {
    return m_file_order.begin();
}

std::vector<HDB_SOURCE_FILE*>::const_iterator HDB_NAMESPACE::end_source_file() const {
    return m_file_order.end();
}

void HDB_NAMESPACE::set_compile_status(int status, bool on) {
    if (status < 0 || status >= 32)
        return;
    if (on)
        m_status |= 1u << status;
    else
        m_status &= ~(1u << status);
}

// Replaces all digests by one that stands for every smart action; those set for single actions
// before are dropped.
void HDB_NAMESPACE::set_all_smart_action_digest(const ACF_SMART_ACTION_DIGEST& digest) {
    m_digests.clear();
    m_digests[""] = digest.get_all_digest();
}

void HDB_NAMESPACE::set_smart_action_digest(const std::string& smart_action, const std::string& digest) {
    m_digests[smart_action] = digest;
}

// An action without a digest of its own gets the common one, and an empty text results if that
// isn't set either.
std::string HDB_NAMESPACE::get_smart_action_digest(const std::string& smart_action) const {
    auto it = m_digests.find(smart_action);
    if (it == m_digests.end())
        it = m_digests.find("");
    return it == m_digests.end() ? std::string() : it->second;
}

void HDB_NAMESPACE::restore_p2p_source_link(HDB_INSTANCE_NAME*, bool) const {}

// Returns the linker that joined this root to an upper name, if there is one, so that unlinking
// through it finds the link. Otherwise the namespace makes its own on first use, keeps it and owns
// it.
HDB_MODEL_LINKER* HDB_NAMESPACE::get_model_linker() const {
    std::lock_guard<std::recursive_mutex> lock(hdb_mutex());
    if (m_root != nullptr && m_root->m_extra && m_root->m_extra->linker != nullptr)
        return m_root->m_extra->linker;
    auto* self = const_cast<HDB_NAMESPACE*>(this);
    if (!self->m_own_linker)
        self->m_own_linker = std::make_unique<HDB_MODEL_LINKER>();
    return self->m_own_linker.get();
}

// The model linker.

HDB_MODEL_LINKER::~HDB_MODEL_LINKER() {
    // Links must not outlive their linker, because the lower roots hold a pointer to it.
    prepare();
}

// Joins a name to the root of another namespace, which then becomes a child of the name's
// namespace. Each name can be the upper end of one link, and each root the lower end of one. If
// any condition fails, nothing is changed and the result is false.
bool HDB_MODEL_LINKER::link(HDB_INSTANCE_NAME* upper, HDB_INSTANCE_NAME* lower_root) {
    std::lock_guard<std::recursive_mutex> lock(hdb_mutex());
    if (upper == nullptr || lower_root == nullptr || upper->m_namespace == nullptr ||
        lower_root->m_namespace == nullptr || lower_root->m_namespace->get_root() != lower_root ||
        upper->get_linked_root() != nullptr || lower_root->get_link_parent() != nullptr)
        return false;
    HDB_NAMESPACE* lower = lower_root->m_namespace;
    // Refuses a namespace that already lies above the upper name, or is its own. Such a cycle
    // would make the climbs in names_changed and get_short_hpath endless.
    for (HDB_NAMESPACE* ns = upper->m_namespace; ns != nullptr; ns = ns->m_parent)
        if (ns == lower)
            return false;
    upper->extra().linked_root = lower_root;
    lower_root->extra().link_parent = upper;
    lower_root->extra().linker = this;
    lower->m_parent = upper->m_namespace;
    upper->m_namespace->m_children.push_back(lower);
    // Called once the parent is set, so the namespaces above count the change as well; paths
    // resolved there may now lead into the lower one.
    lower->names_changed();
    m_links.emplace_back(upper, lower_root);
    return true;
}

// Undoes a link made by this linker; any other pair gives false and changes nothing.
bool HDB_MODEL_LINKER::unlink(HDB_INSTANCE_NAME* upper, HDB_INSTANCE_NAME* lower_root) {
    std::lock_guard<std::recursive_mutex> lock(hdb_mutex());
    auto it = std::find(m_links.begin(), m_links.end(), std::make_pair(upper, lower_root));
    if (it == m_links.end())
        return false;
    m_links.erase(it);
    HDB_NAMESPACE* lower = lower_root->m_namespace;
    // Counted while the parent is still set, so that the change reaches the namespaces above.
    lower->names_changed();
    upper->m_namespace->names_changed();
    auto& siblings = upper->m_namespace->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), lower), siblings.end());
    lower->m_parent = nullptr;
    upper->extra().linked_root = nullptr;
    lower_root->extra().link_parent = nullptr;
    lower_root->extra().linker = nullptr;
    return true;
}

void HDB_MODEL_LINKER::prepare() {
    std::lock_guard<std::recursive_mutex> lock(hdb_mutex());
    while (!m_links.empty()) {
        // Copies the pair, since unlink erases the entry it was read from. Each round removes one
        // link, so the loop ends.
        auto [upper, lower] = m_links.back();
        unlink(upper, lower);
    }
}

// The caller owns the result.
HDB_MODEL_LINKER* hdb_create_model_linker() {
    return new HDB_MODEL_LINKER;
}

// Follows links down as far as they go. A name that isn't linked comes back unchanged, and null
// gives null.
HDB_INSTANCE_NAME* hdb_get_lower_equivalent_name(HDB_INSTANCE_NAME* name) {
    while (name != nullptr && name->get_linked_root() != nullptr)
        name = name->get_linked_root();
    return name;
}

const HDB_INSTANCE_NAME* hdb_get_lower_equivalent_name(const HDB_INSTANCE_NAME* name) {
    while (name != nullptr && name->get_linked_root() != nullptr)
        name = name->get_linked_root();
    return name;
}

// The assignment maker.

HDB_CAP_ASSIGNMENT_MAKER::HDB_CAP_ASSIGNMENT_MAKER(HDB_NAMESPACE* ns, bool) : m_namespace(ns) {}

// The SDC read-order table.

int HDB_SDC_ORDER::s_curr_sld_order = 1000000;

// The texts break ties between equal order numbers, so a sorted list comes out the same each time.
bool HDB_SDC_ORDER_ITEM::operator<(const HDB_SDC_ORDER_ITEM& other) const {
    return std::tie(order, file, library, entity, instance) <
           std::tie(other.order, other.file, other.library, other.entity, other.instance);
}

// Shortens a path that lies below the directory and returns any other one as it was given, not in
// simplified form. With directory "/p", "/p/a/b.sdc" becomes "a/b.sdc".
std::string HDB_NAMESPACE::convert_to_relative_path(const FIO_PATH& path, const std::string& directory) {
    if (directory.empty() || !path.is_absolute())
        return path.fullpath();
    FIO_PATH simple = path;
    simple.become_simplified();
    FIO_PATH base(directory);
    base.become_simplified();
    std::string prefix = base.fullpath();
    // The closing slash keeps a neighbour with the same beginning out: "/pq/x" starts with "/p"
    // but not with "/p/".
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    const std::string& text = simple.fullpath();
    if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0)
        return text.substr(prefix.size());
    return path.fullpath();
}

void HDB_NAMESPACE::set_sdc_order(const std::string& file, const std::string& library,
                                  const std::string& entity, const std::string& instance, int order) {
    m_sdc_order[{file, library, entity, instance}] = order;
}

// Returns -1 for an entry that isn't in the table.
int HDB_NAMESPACE::get_sdc_order(const std::string& file, const std::string& library,
                                 const std::string& entity, const std::string& instance) const {
    auto it = m_sdc_order.find({file, library, entity, instance});
    return it == m_sdc_order.end() ? -1 : it->second;
}

HDB_SDC_ORDER_LIST HDB_NAMESPACE::get_sdc_order_list() const {
    HDB_SDC_ORDER_LIST list;
    list.reserve(m_sdc_order.size());
    for (const auto& [key, order] : m_sdc_order)
        list.push_back({key[0], key[1], key[2], key[3], order});
    // The table is sorted by its texts, so the list has to be sorted again to come out by order
    // number.
    std::sort(list.begin(), list.end());
    return list;
}

void HDB_NAMESPACE::clone_sdc_order(const HDB_SDC_ORDER_ITEM& item) {
    set_sdc_order(item.file, item.library, item.entity, item.instance, item.order);
}

// Adds entries that are not known yet behind the ones already here, in the sequence of the list;
// known ones keep their number. The numbers in the list itself aren't used: if the highest here is
// 7, two new entries get 8 and 9.
bool HDB_NAMESPACE::merge_sdc_order_list(const HDB_INSTANCE_NAME&, const HDB_SDC_ORDER_LIST& list,
                                         const std::string&) {
    // Checked for the whole list before anything is written, so a refused list leaves the table as
    // it was.
    for (const HDB_SDC_ORDER_ITEM& item : list)
        if (item.file.empty())
            return false;
    int last = 0;
    for (const auto& [key, order] : m_sdc_order)
        last = std::max(last, order);
    for (const HDB_SDC_ORDER_ITEM& item : list) {
        auto [it, added] = m_sdc_order.try_emplace({item.file, item.library, item.entity, item.instance}, 0);
        if (added)
            it->second = ++last;
    }
    return true;
}

void HDB_CAP_ASSIGNMENT_MAKER::set_processing_flag(int flag, bool on) {
    // The flags are a signed int, so bit 31, its sign bit, is kept out.
    if (flag < 0 || flag >= 31)
        return;
    if (on)
        m_flags |= 1 << flag;
    else
        m_flags &= ~(1 << flag);
}

namespace {

// Makes (or updates) an assignment with its option on a resolved target.
// Entity-bound constraint files: an entity may have several, so their value is part of what makes
// two assignments equal.
bool is_entity_file_variable(ACF_VARIABLE_TYPE_ENUM variable) {
    return variable == ACF_VARIABLE_TYPE_SDC_ENTITY_FILE || variable == ACF_VARIABLE_TYPE_TCL_ENTITY_FILE ||
           variable == ACF_VARIABLE_TYPE_SDC_ENTITY_SCRIPT_FILE;
}

// Makes a setting or updates the one that is there, in three steps: the next retired one, then a
// live one with the same key, then a new one. For ordinary variables the last value wins. For list
// variables and entity files, another value gives another assignment beside the first.
HDB_ASSIGNMENT* make_assignment(HDB_SECTION* section, ACF_SECTION_TYPE_ENUM section_type,
                                ACF_VARIABLE_TYPE_ENUM variable, const std::string& value,
                                HDB_OPTION_TARGET* target, HDB_OPTION_TARGET* source, const std::string& to,
                                const std::string& from, const std::string& entity,
                                HDB_ASSIGNMENT_ORIGIN origin) {
    HDB_CREATE_ASGN_INFO info;
    info.section_type = section_type;
    info.variable = variable;
    info.to = to;
    info.from = from;
    info.value = value;
    info.entity = entity;
    info.origin = origin;
    // A re-read makes its assignments in the order it retired them: the next one is mostly it.
    if (HDB_ASSIGNMENT* again = section->make_next_retired(info, source, target))
        return again;
    const bool one_per_value = is_entity_file_variable(variable) ||
                               acf_test_variable_trait_of(variable, ACF_VARIABLE_TRAIT_TYPE_LIST);
    for (HDB_ASSIGNMENT* a : section->find_assignments(variable, to, from, entity))
        if (!one_per_value || a->get_value_str() == value) {
            a->set_value(value);
            // An option is added only where there is none, so updating a value keeps the existing
            // target.
            if (a->options().empty() && target != nullptr)
                a->create_option(source, target);
            return a;
        }
    return section->create_assignment(info, source, target);
}

}  // namespace

// Returns null if the variable has no information, or if a path isn't found while the flag for
// creating targets is off. The namespace pointer is cleared first, so it stays null on failure.
HDB_ASSIGNMENT* HDB_CAP_ASSIGNMENT_MAKER::make(const HDB_RAW_ASSIGNMENT_DATA& data, bool,
                                               HDB_NAMESPACE** made_in) {
    if (made_in)
        *made_in = nullptr;
    if (m_namespace == nullptr || acf_get_variable_info(data.variable) == nullptr)
        return nullptr;
    bool create = (m_flags & (1 << PROCESSING_CREATE_TARGETS)) != 0;
    HDB_SECTION* section = m_namespace;
    ACF_SECTION_TYPE_ENUM type = ACF_SECTION_TYPE_GLOBAL;
    // Without a target the setting applies to the namespace and goes into its own section. A
    // source alone doesn't change that; only a target moves it to the instance section.
    HDB_OPTION_TARGET* target = m_namespace;
    HDB_OPTION_TARGET* source = nullptr;
    std::string to, from;
    if (!data.target.empty()) {
        HDB_INSTANCE_NAME* t =
            m_namespace->get_root()->find_in_descendants(data.target, create, HDB_SCOPE_LINKED);
        if (t == nullptr)
            return nullptr;
        target = t;
        // The path is taken from the name found, not from the text passed in, so that different
        // spellings such as "|a" and "a" share one key.
        to = t->get_short_hpath();
        section = m_namespace->instance_section();
        type = ACF_SECTION_TYPE_INSTANCE;
    }
    if (!data.source.empty()) {
        HDB_INSTANCE_NAME* s =
            m_namespace->get_root()->find_in_descendants(data.source, create, HDB_SCOPE_LINKED);
        if (s == nullptr)
            return nullptr;
        source = s;
        from = s->get_short_hpath();
    }
    HDB_ASSIGNMENT* a = make_assignment(section, type, data.variable, data.value, target, source, to, from,
                                        "", HDB_ORIGIN_GENERATED);
    if (a != nullptr && made_in)
        *made_in = m_namespace;
    return a;
}

// Builds a namespace from the settings of the open project, or returns null if none is open. The
// read lock is held to the end, so the list of settings stays valid while it is walked.
std::unique_ptr<HDB_NAMESPACE> HDB_CAP_ASSIGNMENT_MAKER::create_namespace_from_acf(const std::string&,
                                                                                   ACF_FILE_CATEGORY_ENUM) {
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    if (!acf->is_project_open())
        return nullptr;
    ACF_READ_LOCK_SCOPE lock(acf);
    std::string top = acf->get_top_level_entity_name();
    // The library is the revision name; hdb_set_assignment later compares it with the active
    // revision before it writes a setting back.
    std::unique_ptr<HDB_NAMESPACE> ns = HDB_NAMESPACE::create(acf->get_active_revision_name(), top);
    ns->m_revision_settings = true;
    HDB_SOURCE_COMPONENT* top_component = ns->create_source_component(top);
    ns->get_root()->set_source_component(top_component);
    HDB_CHIP* chip = ns->create_chip(top, 1);
    ACF_ASSIGNMENT_LIST all;
    acf->get_all_assignments(&all);
    for (const ACF_ASSIGNMENT* a : all) {
        // The device is set on the chip and is also kept as an ordinary assignment below. If
        // several global ones exist, the last wins.
        if (a->get_type() == ACF_VARIABLE_TYPE_DEVICE && a->is_global())
            chip->set_device(a->get_value());
        const char* entity = a->get_entity_name();
        // Settings of another entity are kept with its component and get no option, so no name
        // carries them yet. Those of the top entity are treated like settings without an entity.
        if (entity != nullptr && top != entity) {
            HDB_SOURCE_COMPONENT* component = ns->create_source_component(entity);
            HDB_SECTION* section =
                a->is_global() ? component : component->create_section(ACF_SECTION_TYPE_INSTANCE, "");
            make_assignment(section, a->is_global() ? ACF_SECTION_TYPE_ENTITY : ACF_SECTION_TYPE_INSTANCE,
                            a->get_type(), a->get_value(), nullptr, nullptr,
                            a->get_target() ? a->get_target() : "", a->get_source() ? a->get_source() : "",
                            entity, HDB_ORIGIN_SETTINGS_FILE);
            continue;
        }
        if (a->is_global()) {
            make_assignment(ns.get(), ACF_SECTION_TYPE_GLOBAL, a->get_type(), a->get_value(), ns.get(),
                            nullptr, "", "", entity ? entity : "", HDB_ORIGIN_SETTINGS_FILE);
            continue;
        }
        // Names a setting mentions are created when missing, because this namespace has only its
        // root to start with.
        HDB_INSTANCE_NAME* target =
            a->get_target() ? ns->get_root()->find_in_descendants(a->get_target(), true, HDB_SCOPE_LOCAL)
                            : nullptr;
        HDB_INSTANCE_NAME* source =
            a->get_source() ? ns->get_root()->find_in_descendants(a->get_source(), true, HDB_SCOPE_LOCAL)
                            : nullptr;
        // A setting with a source but no target has its option on the namespace.
        HDB_OPTION_TARGET* option_target = target ? static_cast<HDB_OPTION_TARGET*>(target) : ns.get();
        make_assignment(ns->instance_section(), ACF_SECTION_TYPE_INSTANCE, a->get_type(), a->get_value(),
                        option_target, source, target ? target->get_short_hpath() : "",
                        source ? source->get_short_hpath() : "", entity ? entity : "",
                        HDB_ORIGIN_SETTINGS_FILE);
    }
    return ns;
}

// The name manager.

void HDB_NAME_MGR::init(HDB_NAMESPACE* ns) {
    std::lock_guard<std::recursive_mutex> lock(hdb_mutex());
    registry().bound = ns;
    registry().initialized = true;
}

void HDB_NAME_MGR::uninit() {
    std::lock_guard<std::recursive_mutex> lock(hdb_mutex());
    registry().bound = nullptr;
    registry().initialized = false;
}

bool HDB_NAME_MGR::is_initialized() {
    std::lock_guard<std::recursive_mutex> lock(hdb_mutex());
    return registry().initialized;
}

HDB_NAMESPACE* HDB_NAME_MGR::get_namespace() {
    std::lock_guard<std::recursive_mutex> lock(hdb_mutex());
    return registry().bound;
}

// Gives null until init() has been called, and again after uninit().
HDB_NAME_MGR* HDB_NAME_MGR::get_current() {
    static HDB_NAME_MGR current;
    return is_initialized() ? &current : nullptr;
}

// Only the bound namespace changes; if init() hasn't been called, the manager stays uninitialized.
void HDB_NAME_MGR::open_cap_inst(HDB_NAMESPACE* ns) {
    std::lock_guard<std::recursive_mutex> lock(hdb_mutex());
    registry().bound = ns;
}

// Null before init(), even for an id that is registered.
HDB_INSTANCE_NAME* HDB_NAME_MGR::get_iname(unsigned id) {
    std::lock_guard<std::recursive_mutex> lock(hdb_mutex());
    if (!registry().initialized)
        return nullptr;
    return registry().find(id);
}

// Free functions.

namespace {

// Picks the place of an entity's setting: files go to a section of their own, settings with a
// target to the instance section, and the others to the component itself. The caller compares the
// result with the component to tell the last case.
HDB_SECTION* entity_section_of(HDB_SOURCE_COMPONENT* component, const ACF_ASSIGNMENT& a) {
    const ACF_VARIABLE_TYPE_ENUM v = a.get_type();
    if (v == ACF_VARIABLE_TYPE_SDC_ENTITY_FILE || v == ACF_VARIABLE_TYPE_TCL_ENTITY_FILE ||
        v == ACF_VARIABLE_TYPE_SDC_ENTITY_SCRIPT_FILE) {
        if (HDB_SECTION* s = component->find_section(ACF_SECTION_TYPE_SDC_FILES, ""))
            return s;
        return component->create_section(ACF_SECTION_TYPE_SDC_FILES, "");
    }
    if (a.get_target() != nullptr) {
        if (HDB_SECTION* s = component->find_section(ACF_SECTION_TYPE_INSTANCE, ""))
            return s;
        return component->create_section(ACF_SECTION_TYPE_INSTANCE, "");
    }
    return component;
}

HDB_ASSIGNMENT* make_settings_assignment(HDB_SECTION* section, ACF_SECTION_TYPE_ENUM type,
                                         const ACF_ASSIGNMENT& a, HDB_OPTION_TARGET* target,
                                         HDB_OPTION_TARGET* source, const std::string& to,
                                         const std::string& from, const std::string& entity) {
    HDB_ASSIGNMENT* made = make_assignment(section, type, a.get_type(), a.get_value(), target, source, to,
                                           from, entity, HDB_ORIGIN_SETTINGS_FILE);
    // make_assignment takes no arguments for the setting, so they are copied once the assignment
    // exists.
    if (made != nullptr)
        for (const auto& [argument, text] : a.arguments())
            made->set_argument(argument, text);
    return made;
}

int source_file_type_of(ACF_VARIABLE_TYPE_ENUM variable) {
    switch (variable) {
        case ACF_VARIABLE_TYPE_SDC_FILE:
            return 47;
        case ACF_VARIABLE_TYPE_IP_FILE:
            return 191;
        default:
            return 0;
    }
}

// Every namespace of the tree below ns (ns first), through links and split-off children.
void collect_namespaces(HDB_NAMESPACE* ns, std::vector<HDB_NAMESPACE*>* out) {
    // The test for namespaces already listed keeps one that is reached by two ways from being
    // collected twice.
    if (ns == nullptr || std::find(out->begin(), out->end(), ns) != out->end())
        return;
    out->push_back(ns);
    for (HDB_NAMESPACE* child : ns->children())
        collect_namespaces(child, out);
}

}  // namespace

// Makes whatever the setting stands for: an assignment, a device or a source file; the empty
// result means nothing was made. The namespace pointer works both ways: on entry it may name the
// namespace that is to hold an instance setting, and on return it tells where the result went.
HDB_CAP_ASSIGNMENT_MAKER::RESULT HDB_CAP_ASSIGNMENT_MAKER::make(const ACF_ASSIGNMENT& a, bool,
                                                                HDB_NAMESPACE** made_in) {
    // Read before the pointer is cleared, since the same variable carries the answer.
    HDB_NAMESPACE* given = made_in ? *made_in : nullptr;
    if (made_in)
        *made_in = nullptr;
    if (m_namespace == nullptr || acf_get_variable_info(a.get_type()) == nullptr)
        return std::monostate();
    const std::string to = a.get_target() ? a.get_target() : "";
    const std::string from = a.get_source() ? a.get_source() : "";
    const std::string entity = a.get_entity_name() ? a.get_entity_name() : "";
    // An entity setting is stored with its component, without an option, and remembered. It
    // reaches the instances only when bulk_expand_entity_and_wildcard_assignments runs.
    if (!entity.empty()) {
        HDB_SOURCE_COMPONENT* component = m_namespace->create_source_component(entity);
        HDB_SECTION* section = entity_section_of(component, a);
        HDB_ASSIGNMENT* made = make_settings_assignment(
            section, section == component ? ACF_SECTION_TYPE_ENTITY : section->get_section_type(), a, nullptr,
            nullptr, to, from, entity);
        if (made == nullptr)
            return std::monostate();
        // Making the same setting again may return the same assignment; the set keeps it from
        // being expanded twice, while the list keeps the order.
        if (m_entity_assignment_set.insert(made).second)
            m_entity_assignments.push_back(made);
        if (made_in)
            *made_in = m_namespace;
        return made;
    }
    if (to.empty() && from.empty()) {
        if (a.get_type() == ACF_VARIABLE_TYPE_DEVICE) {
            HDB_CHIP* chip = m_namespace->get_chip();
            if (chip == nullptr)
                chip = m_namespace->create_chip(m_namespace->get_name(), 1);
            chip->set_device(a.get_value());
            if (made_in)
                *made_in = m_namespace;
            return const_cast<HDB_DEVICE*>(chip->get_device());
        }
        if (acf_test_variable_trait_of(a.get_type(), ACF_VARIABLE_TRAIT_TYPE_SOURCE_FILE)) {
            const std::string library = a.get_argument_value(ACF_ARGUMENT_TYPE_LIBRARY);
            HDB_SOURCE_FILE* file =
                m_namespace->create_source_file(a.get_value(), source_file_type_of(a.get_type()),
                                                ACF_MANAGER::get_acf_manager()->get_project_path(), library,
                                                "", HDB_SOURCE_FILE::FROM_SETTINGS_FILE);
            if (made_in)
                *made_in = m_namespace;
            return file;
        }
        HDB_ASSIGNMENT* made = make_settings_assignment(m_namespace, ACF_SECTION_TYPE_GLOBAL, a, m_namespace,
                                                        nullptr, "", "", "");
        if (made != nullptr && made_in)
            *made_in = m_namespace;
        return made ? RESULT(made) : RESULT(std::monostate());
    }
    const bool create = (m_flags & (1 << PROCESSING_CREATE_TARGETS)) != 0;
    // Settings lists run in long stretches of one variable.
    if (a.get_type() != m_upper_variable) {
        m_upper_variable = a.get_type();
        m_upper = acf_test_variable_trait_of(a.get_type(), ACF_VARIABLE_TRAIT_TYPE_OWNED_BY_UPPER_PARTITION);
    }
    const bool upper = m_upper;
    // A name with a linked root stands for two names. Settings that the upper partition owns stay
    // on the upper one; others move down to the linked root, and so into the lower namespace.
    auto resolve = [&](const std::string& path) -> HDB_INSTANCE_NAME* {
        if (path.empty())
            return nullptr;
        HDB_INSTANCE_NAME* name =
            m_namespace->get_root()->find_in_descendants(path, create, HDB_SCOPE_LINKED);
        return name != nullptr && !upper ? hdb_get_lower_equivalent_name(name) : name;
    };
    // What the last pass found stands while no name below the root changed (texts and variable of a
    // settings assignment never change).
    HDB_INSTANCE_NAME* target;
    HDB_INSTANCE_NAME* source;
    // Skips both path lookups when the names kept with the setting still hold for this namespace.
    if (const ACF_RESOLVED_NAMES& kept = a.get_resolved_names(); m_namespace->keeps_resolved(kept)) {
        target = kept.target;
        source = kept.source;
    } else {
        target = resolve(to);
        source = resolve(from);
        // An empty path is fine and gives no name, but a path that was given and not found fails
        // the whole setting.
        if ((!to.empty() && target == nullptr) || (!from.empty() && source == nullptr))
            return std::monostate();
        // Taken after the lookups: the levels they made are part of what the names found stand on.
        a.set_resolved_names({m_namespace, m_namespace->get_names_change_count(), target, source});
    }
    HDB_NAMESPACE* ns = given;
    if (ns == nullptr)
        ns = source ? source->get_namespace() : target ? target->get_namespace() : m_namespace;
    HDB_OPTION_TARGET* option_target = target ? static_cast<HDB_OPTION_TARGET*>(target) : ns;
    HDB_ASSIGNMENT* made = make_settings_assignment(
        ns->instance_section(), ACF_SECTION_TYPE_INSTANCE, a, option_target, source,
        target ? target->get_short_hpath() : "", source ? source->get_short_hpath() : "", "");
    if (made == nullptr)
        return std::monostate();
    if (made_in)
        *made_in = ns;
    return made;
}

// Turns the remembered entity settings into options on every instance of the entity, here and in
// the namespaces below, and returns how many options were added. The remembered assignments are
// plain pointers, so they must not be destroyed between make() and this call.
size_t HDB_CAP_ASSIGNMENT_MAKER::bulk_expand_entity_and_wildcard_assignments() {
    std::vector<HDB_NAMESPACE*> namespaces;
    collect_namespaces(m_namespace, &namespaces);
    size_t options = 0;
    for (HDB_ASSIGNMENT* a : m_entity_assignments) {
        const std::string& entity = a->get_entity_str();
        for (HDB_NAMESPACE* ns : namespaces) {
            if (ns->is_read_only())
                continue;
            std::vector<HDB_INSTANCE_NAME*> instances = ns->get_entity_instances(entity);
            if (instances.empty())
                continue;
            // In the maker's own namespace the original gets the options; any other one gets a
            // copy in a component of the same name, since an assignment belongs to one container.
            HDB_ASSIGNMENT* copy = a;
            if (ns != m_namespace) {
                HDB_SOURCE_COMPONENT* component = ns->create_source_component(entity);
                HDB_SECTION* section = component;
                // A section that has an owner is a subsection, so the copy goes into the matching
                // subsection; otherwise it goes into the component.
                if (HDB_SECTION* home = a->get_section();
                    home != nullptr && home->get_owner_section() != nullptr) {
                    section = component->find_section(home->get_section_type(), home->get_name());
                    if (section == nullptr)
                        section = component->create_section(home->get_section_type(), home->get_name());
                }
                copy = make_assignment(section, a->get_type(), a->get_acf_type(), a->get_value_str(), nullptr,
                                       nullptr, a->get_target_str(), a->get_source_str(), entity,
                                       a->get_origin());
                if (copy == nullptr)
                    continue;
                for (const auto& [argument, text] : a->arguments())
                    copy->set_argument(argument, text);
            }
            // Entity files stay with the entity. They were copied above, but no instance gets an
            // option for them.
            if (a->get_acf_type() == ACF_VARIABLE_TYPE_SDC_ENTITY_FILE ||
                a->get_acf_type() == ACF_VARIABLE_TYPE_TCL_ENTITY_FILE ||
                a->get_acf_type() == ACF_VARIABLE_TYPE_SDC_ENTITY_SCRIPT_FILE)
                continue;
            for (HDB_INSTANCE_NAME* instance : instances) {
                // The target path counts from the instance: "u1|q" with instances a and b leads to
                // a|u1|q and b|u1|q. Names that don't exist are skipped, not created.
                HDB_INSTANCE_NAME* target =
                    a->get_target_str().empty()
                        ? instance
                        : instance->find_in_descendants(a->get_target_str(), false, HDB_SCOPE_LOCAL);
                if (target == nullptr)
                    continue;
                // An updated or revived assignment may have this option already, and a second one
                // would list it twice on the target.
                bool has = false;
                for (const auto& o : copy->options())
                    has = has || o->get_target() == target;
                if (!has && copy->create_option(target) != nullptr)
                    ++options;
            }
        }
    }
    m_entity_assignments.clear();
    m_entity_assignment_set.clear();
    return options;
}

bool hdb_namespace_is_readonly(const HDB_NAMESPACE* ns) {
    return ns != nullptr && ns->is_read_only();
}

bool HDB_ASSIGNMENT::is_owned_by_upper_partition(const HDB_NAMESPACE*) const {
    return acf_test_variable_trait_of(m_variable, ACF_VARIABLE_TRAIT_TYPE_OWNED_BY_UPPER_PARTITION);
}

// Goes through all assignments, since the key map can be used only when the target, source and
// entity are known too.
std::vector<HDB_ASSIGNMENT*> HDB_ASGN_CONTAINER::find_assignments(ACF_VARIABLE_TYPE_ENUM variable) const {
    std::vector<HDB_ASSIGNMENT*> found;
    for (const auto& a : assignments())
        if (a->get_acf_type() == variable)
            found.push_back(a.get());
    return found;
}

bool hdb_assignment_is_from_ksf_or_kip(const HDB_ASSIGNMENT* assignment) {
    return assignment != nullptr && (assignment->get_origin() == HDB_ORIGIN_SETTINGS_FILE ||
                                     assignment->get_origin() == HDB_ORIGIN_IP_FILE);
}

// Checks the value, finds the section where the variable belongs and stores it there, creating
// target names as needed. The two setters call each other without looping: this one passes on only
// variables whose home is not the global section, and the other returns only calls for the unnamed
// global section.
bool hdb_set_assignment(HDB_NAMESPACE* ns, ACF_SECTION_TYPE_ENUM* section_type,
                        ACF_VARIABLE_TYPE_ENUM variable, const std::string& value,
                        const std::string& target) {
    if (ns == nullptr || !acf_is_legal_value(variable, value))
        return false;
    const ACF_SECTION_TYPE_ENUM home = acf_get_variable_home_section_type(variable);
    if (home != ACF_SECTION_TYPE_GLOBAL) {
        if (section_type != nullptr)
            *section_type = home;
        return hdb_set_assignment_in_section(ns, home, variable, value, "", target);
    }
    HDB_CAP_ASSIGNMENT_MAKER maker(ns, true);
    maker.set_processing_flag(HDB_CAP_ASSIGNMENT_MAKER::PROCESSING_CREATE_TARGETS, true);
    HDB_ASSIGNMENT* a = maker.make(HDB_RAW_ASSIGNMENT_DATA(variable, value, target), true, nullptr);
    if (a == nullptr)
        return false;
    if (section_type != nullptr)
        *section_type = variable == ACF_VARIABLE_TYPE_DEVICE ? ACF_SECTION_TYPE_DEVICE : a->get_type();
    // A setting without a target is also written back to the project, but only if this namespace
    // was built from the revision that is active now.
    if (target.empty() && ns->is_revision_settings()) {
        ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
        if (acf->is_project_open() && acf->get_active_revision_name() == ns->get_library()) {
            ACF_MGR_INPUT_PARAMETERS params;
            params.set_variable_type(variable);
            params.set_value_string(value);
            acf->set_assignment(params);
        }
    }
    return true;
}

bool hdb_set_assignment_in_section(HDB_NAMESPACE* ns, ACF_SECTION_TYPE_ENUM section_type,
                                   ACF_VARIABLE_TYPE_ENUM variable, const std::string& value,
                                   const std::string& section_name, const std::string& target) {
    if (ns == nullptr || !acf_is_legal_value(variable, value))
        return false;
    if (section_type == ACF_SECTION_TYPE_GLOBAL && section_name.empty()) {
        ACF_SECTION_TYPE_ENUM used;
        return hdb_set_assignment(ns, &used, variable, value, target);
    }
    HDB_SECTION* section = ns->create_section(section_type, section_name);
    // Without a target, the option is listed on the section itself.
    HDB_OPTION_TARGET* option_target = section;
    std::string to;
    if (!target.empty()) {
        HDB_INSTANCE_NAME* t = ns->get_root()->find_in_descendants(target, true, HDB_SCOPE_LINKED);
        option_target = t;
        to = t->get_short_hpath();
    }
    return make_assignment(section, section_type, variable, value, option_target, nullptr, to, "", "",
                           HDB_ORIGIN_GENERATED) != nullptr;
}

// The assignments stay with their values; only their links to targets go.
void hdb_destroy_all_options(HDB_NAMESPACE* ns) {
    if (ns == nullptr)
        return;
    for (HDB_SECTION* section : ns->ring())
        for (const auto& a : section->assignments())
            a->destroy_all_options();
}

void hdb_set_simple_name_mode() {
    g_simple_name_mode = true;
}

void hdb_reset_simple_name_mode() {
    g_simple_name_mode = false;
}

bool hdb_is_simple_name_mode() {
    return g_simple_name_mode;
}

// Switches the mode off and notes in one step whether it had been on, so no change by another
// thread can slip in between.
HDB_USE_ENTITY_NAME_IN_REPORT::HDB_USE_ENTITY_NAME_IN_REPORT()
    : m_changed(g_simple_name_mode.exchange(false)) {}

void hdb_dump_stat(const HDB_NAMESPACE& ns, std::ostream& out) {
    ns.dump_stat(out);
}

// The section count includes the namespace itself, so a new one shows 1. The number of children
// covers split-off namespaces as well as linked ones.
void HDB_NAMESPACE::dump_stat(std::ostream& out) const {
    size_t assignments = 0, options = 0;
    for (HDB_SECTION* section : m_ring)
        for (const auto& a : section->assignments()) {
            ++assignments;
            options += a->options().size();
        }
    out << "HDB namespace " << get_name() << " (" << m_library << "): " << m_names.size() << " names, "
        << m_ring.size() << " sections, " << assignments << " assignments, " << options << " options, "
        << m_files.size() << " source files, " << m_children.size() << " linked children\n";
}

nlohmann::json HDB_NAMESPACE::debug_dump() const {
    nlohmann::json doc;
    doc["library"] = m_library;
    doc["name"] = get_name();
    doc["read_only"] = m_read_only;
    doc["complete"] = m_complete;
    doc["children"] = nlohmann::json::array();
    for (const HDB_NAMESPACE* child : m_children)
        doc["children"].push_back(child->get_root()->get_short_hpath());
    nlohmann::json names = nlohmann::json::array();
    if (m_root != nullptr) {
        std::vector<HDB_INSTANCE_NAME*> walk{m_root};
        // Descendants leave out the starting name, so the root is put in front by hand. The local
        // scope keeps names of child namespaces out of the dump.
        std::vector<HDB_INSTANCE_NAME*> rest = m_root->descendants(HDB_SCOPE_LOCAL);
        walk.insert(walk.end(), rest.begin(), rest.end());
        for (HDB_INSTANCE_NAME* n : walk) {
            nlohmann::json entry;
            entry["path"] = n->get_short_hpath();
            entry["flags"] = n->get_flag().get_word();
            nlohmann::json options = nlohmann::json::object();
            // Keyed by the variable's name, so if a name has several options of one variable, only
            // the last shows.
            for (HDB_OPTION* option : n->options())
                options[acf_get_variable_user_name(option->get_variable())] = option->get_value_str();
            entry["options"] = options;
            names.push_back(entry);
        }
    }
    doc["names"] = names;
    nlohmann::json sections = nlohmann::json::array();
    for (HDB_SECTION* section : m_ring) {
        nlohmann::json entry;
        entry["type"] = static_cast<int>(section->get_section_type());
        entry["name"] = section->get_name();
        entry["assignments"] = nlohmann::json::array();
        for (const auto& a : section->assignments())
            entry["assignments"].push_back(a->debug_repr());
        sections.push_back(entry);
    }
    doc["sections"] = sections;
    doc["chips"] = nlohmann::json::array();
    for (const auto& chip : m_chips)
        doc["chips"].push_back({{"name", chip->get_name()},
                                {"device", chip->get_device() ? chip->get_device()->get_name() : ""}});
    doc["source_files"] = nlohmann::json::array();
    for (const HDB_SOURCE_FILE* file : m_file_order)
        doc["source_files"].push_back(
            {{"name", file->get_unmodified_filename()}, {"type", file->get_type()}});
    return doc;
}

// The position in the table must match the numeric value of the type: 0 is "conduit" and 3 is
// "post_fit_tap". Values outside the table match no text.
bool HDB_IF_INTERFACE::is_type(const std::string& text, TYPE type) {
    static const char* const names[] = {"conduit", "clock", "reset", "post_fit_tap"};
    const int index = static_cast<int>(type);
    return index >= 0 && index < 4 && text == names[index];
}

// Reads the option again from scratch, so it can be called repeatedly. Having an assignment and
// having types are separate answers: a text that isn't valid JSON still counts as an assignment
// but gives no types.
void HDB_IF_JSON::init() {
    m_has_assignment = false;
    m_types.clear();
    if (m_instance == nullptr)
        return;
    const HDB_OPTION* option =
        HDB_OPTION::get_option(m_instance, static_cast<ACF_VARIABLE_TYPE_ENUM>(1900), false, 0);
    if (option == nullptr)
        return;
    m_has_assignment = true;
    // Exceptions are switched off, so text that can't be parsed gives a discarded value, which the
    // object test on the next step rejects.
    const nlohmann::json doc = nlohmann::json::parse(option->get_value_str(), nullptr, false);
    if (!doc.is_object() || !doc.contains("types") || !doc["types"].is_array())
        return;
    for (const nlohmann::json& type : doc["types"])
        if (type.is_string())
            m_types.push_back(type.get<std::string>());
}

namespace {
// One switch for the whole process, off at the start; once set, it stays on until it is reset.
bool g_global_namespace_function_disabled = false;
}  // namespace

void hdb_disable_get_global_namespace_function() {
    g_global_namespace_function_disabled = true;
}

bool hdb_is_get_global_namespace_function_disabled() {
    return g_global_namespace_function_disabled;
}

void hdb_reset_get_global_namespace_function() {
    g_global_namespace_function_disabled = false;
}
