/*
 * Builds a forest of regions from the placement options of an instance tree and answers questions
 * about how those regions nest. MANAGER::initialize empties the single shared forest and refills
 * it, and the UTIL functions then read it through forest(), so their answers depend on initialize
 * or create_region having run first. A region's id is its index in the forest, and parent links
 * drive the ancestor, PR and common-ancestor searches. m_count is kept beside the forest, so code
 * that adds or removes nodes must adjust it too.
 */
#include "legal_lregion.h"

#include <sstream>

#include "core_msg.h"
#include "store_cdb_atom.h"
#include "store_hdb.h"

namespace {

const LREGION::REGION_FOREST& forest() {
    return LREGION::MANAGER::get().region_hierarchy();
}

bool is_region(int id) {
    return forest().is_valid(id);
}

// Counts parent links, so a root has depth 0 and its child depth 1; id must be valid.
int depth_of(int id) {
    int depth = 0;
    for (int p = forest().get_parent(id); p != KGL::NONE; p = forest().get_parent(p))
        ++depth;
    return depth;
}

// A namespace root linked below an upper name stands for that name.
bool same_instance(const HDB_INSTANCE_NAME* a, const HDB_INSTANCE_NAME* b) {
    auto canonical = [](const HDB_INSTANCE_NAME* n) {
        return n->get_link_parent() ? n->get_link_parent() : n;
    };
    return canonical(a) == canonical(b);
}

// Used before pushing children on a stack, so that the first child is popped first.
std::vector<HDB_INSTANCE_NAME*> reversed(std::vector<HDB_INSTANCE_NAME*> names) {
    return {names.rbegin(), names.rend()};
}

bool is_set(const HDB_INSTANCE_NAME& name, ACF_VARIABLE_TYPE_ENUM variable) {
    const HDB_OPTION* option = HDB_OPTION::get_option(name, variable, true, 4);
    return option != nullptr && option->get_bool_value();
}

}  // namespace

namespace LREGION {

// Skips invalid indexes, so the iterator rests on a valid region or on size().
MANAGER::REGION_ITER::REGION_ITER(const REGION_FOREST* forest, int index) : m_forest(forest), m_index(index) {
    while (m_index < m_forest->size() && !m_forest->is_valid(m_index))
        ++m_index;
}

MANAGER::REGION_ITER& MANAGER::REGION_ITER::operator++() {
    ++m_index;
    while (m_index < m_forest->size() && !m_forest->is_valid(m_index))
        ++m_index;
    return *this;
}

MANAGER& MANAGER::get() {
    static MANAGER manager;
    return manager;
}

void MANAGER::destroy() {
    m_forest.clear();
    m_count = 0;
}

int MANAGER::create_region(const std::string& name, int parent_id, bool is_pr) {
    REGION region;
    region.name = name;
    region.is_pr = is_pr;
    int id;
    if (parent_id == INVALID_ID) {
        id = m_forest.add_root(std::move(region));
    } else {
        if (!m_forest.is_valid(parent_id))
            MSG_INTERNAL_ERROR::report("parent_id == LREGION::INVALID_ID || is_region(parent_id)", "LREGION",
                                       "legal_lregion", __LINE__);
        id = m_forest.add_child(parent_id, std::move(region));
    }
    // The id exists only after the insertion, and region has been moved from, so the stored node
    // is updated.
    m_forest.get_value(id).id = id;
    ++m_count;
    return id;
}

REGION& MANAGER::get_region_for_update(int id) {
    if (!m_forest.is_valid(id))
        MSG_INTERNAL_ERROR::report("is_region(id)", "LREGION", "legal_lregion", __LINE__);
    return m_forest.get_value(id);
}

void MANAGER::remove_region(int id) {
    if (!m_forest.is_valid(id))
        return;
    // The subtree is counted before remove() because its child links are needed; a region with two
    // leaf children lowers m_count by 3.
    int removed = 0;
    std::vector<int> stack{id};
    while (!stack.empty()) {
        int n = stack.back();
        stack.pop_back();
        ++removed;
        for (int c = m_forest.get_first_child(n); c != KGL::NONE; c = m_forest.get_next_sibling(c))
            stack.push_back(c);
    }
    m_forest.remove(id);
    m_count -= removed;
}

const REGION* MANAGER::get_region_by_id(int id) const {
    return m_forest.is_valid(id) ? &m_forest.get_value(id) : nullptr;
}

MANAGER::REGION_ITER MANAGER::get_region_iter(const HDB_INSTANCE_NAME& instance,
                                              bool search_ancestors) const {
    // The nearest instance wins: the regions are scanned for the name itself before its parent is
    // tried, and without search_ancestors the loop ends after one pass.
    for (const HDB_INSTANCE_NAME* name = &instance; name != nullptr;
         name = search_ancestors ? name->get_parent() : nullptr) {
        for (REGION_ITER it = begin_regions(); it != end_regions(); ++it)
            for (const HDB_INSTANCE_NAME* member : it->members)
                if (same_instance(member, name))
                    return it;
    }
    return end_regions();
}

void MANAGER::initialize(int nx, int ny, const HDB_NAMESPACE& top, const CDB_ATOM_NETLIST*) {
    destroy();
    const HDB_INSTANCE_NAME* top_name = top.get_root();
    int root = create_region("|", INVALID_ID, false);
    REGION& root_region = m_forest.get_value(root);
    root_region.members.push_back(top_name);
    // Coordinates are inclusive: a 10 by 8 grid gives the root 0 0 9 7 for each polygon type.
    for (auto& boxes : root_region.boxes)
        boxes.push_back(BOX(0, 0, nx - 1, ny - 1));

    // Pre-order over the instance tree, each instance with the region it would nest under.
    std::vector<std::pair<const HDB_INSTANCE_NAME*, int>> stack;
    for (HDB_INSTANCE_NAME* child : reversed(top_name->children(HDB_SCOPE_LINKED)))
        stack.emplace_back(child, root);
    while (!stack.empty()) {
        auto [name, parent_region] = stack.back();
        stack.pop_back();
        // An instance without a placement option hands its enclosing region on, so regions nest
        // under the nearest ancestor that has one.
        int region = parent_region;
        if (const HDB_OPTION* place =
                HDB_OPTION::get_option(*name, ACF_VARIABLE_TYPE_PLACE_REGION, true, 4)) {
            bool pr = is_set(*name, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION) ||
                      is_set(*name, ACF_VARIABLE_TYPE_RESERVED_CORE);
            region = create_region(name->get_short_hpath(HDB_HPATH_FORMAT_0), parent_region, pr);
            REGION& r = m_forest.get_value(region);
            r.members.push_back(name);
            UTIL::get_bboxes(place->get_string_value(), r.boxes[POLYGON_TYPE_PLACEMENT]);
            const HDB_OPTION* route = HDB_OPTION::get_option(*name, ACF_VARIABLE_TYPE_ROUTE_REGION, true, 4);
            // A missing or malformed route option falls back to the placement boxes;
            // route_region_boxes is filled only from a route option that parsed.
            if (route == nullptr || !UTIL::get_bboxes(route->get_string_value(), r.boxes[POLYGON_TYPE_ROUTE]))
                r.boxes[POLYGON_TYPE_ROUTE] = r.boxes[POLYGON_TYPE_PLACEMENT];
            else
                r.route_region_boxes = r.boxes[POLYGON_TYPE_ROUTE];
        }
        for (HDB_INSTANCE_NAME* child : reversed(name->children(HDB_SCOPE_LINKED)))
            stack.emplace_back(child, region);
    }
}

namespace UTIL {

// Strict test: the walk starts at the parent, so a region is not its own descendant.
bool region_is_descendant_of(int region, int ancestor) {
    if (!is_region(region) || !is_region(ancestor))
        return false;
    for (int p = forest().get_parent(region); p != KGL::NONE; p = forest().get_parent(p))
        if (p == ancestor)
            return true;
    return false;
}

int get_pr_lregion_id(int region) {
    if (!is_region(region))
        return INVALID_ID;
    // Starts at the region itself, so a PR region is its own answer.
    for (int r = region; r != KGL::NONE; r = forest().get_parent(r))
        if (forest().get_value(r).is_pr)
            return r;
    return INVALID_ID;
}

int get_pr_lregion_id_for_atom(const CDB_ATOM_NODE* atom) {
    if (atom == nullptr || atom->get_instance_name() == nullptr)
        return INVALID_ID;
    const MANAGER& manager = MANAGER::get();
    MANAGER::REGION_ITER it = manager.get_region_iter(*atom->get_instance_name(), true);
    return it == manager.end_regions() ? INVALID_ID : get_pr_lregion_id(it->id);
}

int get_lowest_common_ancestor_pr_region(int a, int b) {
    if (!is_region(a) || !is_region(b))
        return INVALID_ID;
    int da = depth_of(a), db = depth_of(b);
    // Bring both to the same depth, then climb in step; with depths 3 and 1, a climbs twice. Nodes
    // of different trees reach NONE together.
    for (; da > db; --da)
        a = forest().get_parent(a);
    for (; db > da; --db)
        b = forest().get_parent(b);
    while (a != b && a != KGL::NONE) {
        a = forest().get_parent(a);
        b = forest().get_parent(b);
    }
    if (a == KGL::NONE)
        return INVALID_ID;
    int pr = get_pr_lregion_id(a);
    if (pr != INVALID_ID)
        return pr;
    // No PR region encloses the common ancestor, so the tree's root is returned instead.
    while (forest().get_parent(a) != KGL::NONE)
        a = forest().get_parent(a);
    return a;
}

int get_lower_level_pr_region(int a, int b) {
    if (a == b || region_is_descendant_of(a, b))
        return a;
    if (region_is_descendant_of(b, a))
        return b;
    return get_lowest_common_ancestor_pr_region(a, b);
}

// INVALID_ID is neutral, so the other id wins. For parent 1 and child 2, lower_wins gives 2,
// otherwise 1; root_region is used only when no common region is found.
int combine_region_ids_of_nodes(int root_region, int a, int b, bool lower_wins) {
    if (a == INVALID_ID)
        return b;
    if (b == INVALID_ID || a == b)
        return a;
    if (region_is_descendant_of(a, b))
        return lower_wins ? a : b;
    if (region_is_descendant_of(b, a))
        return lower_wins ? b : a;
    int common = get_lowest_common_ancestor_pr_region(a, b);
    return common == INVALID_ID ? root_region : common;
}

std::string get_region_name(int region) {
    return is_region(region) ? forest().get_value(region).name : std::string();
}

// All or nothing: out changes only if the whole text parses. "0 0 3 4;5 5 6 7" gives two boxes,
// while empty text, a group of three numbers or a fifth word fails.
bool get_bboxes(const std::string& text, std::vector<BOX>& out) {
    std::vector<BOX> boxes;
    std::stringstream groups(text);
    std::string group;
    while (std::getline(groups, group, ';')) {
        std::istringstream in(group);
        int c[4];
        for (int& v : c)
            if (!(in >> v))
                return false;
        std::string rest;
        if (in >> rest)
            return false;
        boxes.emplace_back(c[0], c[1], c[2], c[3]);
    }
    if (boxes.empty())
        return false;
    out = std::move(boxes);
    return true;
}

}  // namespace UTIL

}  // namespace LREGION
