// Placement-region library: the floorplan's regions and the relations between them.
//
// Stand-in model:
// - One process-wide manager holds a forest of regions (KGL::FOREST of int and LREGION::REGION). A
//   region's id is the index of its node in that forest; ids are never reused until destroy(), and a
//   removed region leaves a free slot (KGL::FREE) that every walk passes over.
// - A region has a name, a PR flag, member instances, an exclusion flag, a compiler-placed flag and
//   one list of boxes per POLYGON_TYPE: 0 the placement (Bastide) polygon, 1 the route polygon.
//   Boxes are KTL::BBOX<2, int>: low x, low y, high x, high y, both bounds inclusive.
// - The exclusion flag is the marker kept after the member list: walks that pair partitions by their
//   regions pass marked regions over. A region also has route-region rectangles (its own ROUTE_REGION
//   boxes, empty when the route polygon only repeats the placement boxes), an exemption flag that
//   takes it out of the DSP-column rule, and a secondary flag: a secondary record stands beside the
//   instance's primary one and the region checks do not count it. initialize() sets neither flag.
// - initialize() builds the floorplan from the settings: a root region named "|" covering the whole
//   grid (members: the top instance), then, in pre-order over the instance tree (descending into
//   linked namespaces), one region per instance carrying the floorplan-region setting 1620 (its
//   placement boxes; the route boxes come from 1621, else the same boxes). A region is nested under
//   the region of its nearest ancestor instance, else under the root; it is named by the instance's
//   short path (format 0) and is a PR region when the instance is a recompilable partition root
//   (1809 or 1810 on). An unreadable box text gives the region no boxes of that type. The netlist
//   argument is not read by the stand-in.
// - Relations (UTIL): "descendant" is strict. The PR region of a region is the nearest PR region at
//   or above it. The lowest common PR ancestor of two regions is their lowest common ancestor lifted
//   to its PR region, or to the root of their tree when none of them is PR.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "core_kgl.h"
#include "core_ktl.h"

class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class RDB_OBJECT;

enum POLYGON_TYPE : int { POLYGON_TYPE_PLACEMENT = 0, POLYGON_TYPE_ROUTE = 1 };

namespace LREGION {

inline constexpr int INVALID_ID = -1;

using BOX = KTL::BBOX<2, int>;

struct REGION {
    int id = INVALID_ID;
    std::string name;
    bool is_pr = false;
    std::array<std::vector<BOX>, 2> boxes;  // by POLYGON_TYPE
    std::vector<const HDB_INSTANCE_NAME*> members;
    bool is_excluded = false;
    bool is_compiler_placed = false;
    std::vector<BOX> route_region_boxes;
    bool is_exempt = false;
    bool is_secondary = false;

    const std::vector<BOX>& get_boxes(POLYGON_TYPE type) const { return boxes.at(type); }
};

using REGION_FOREST = KGL::FOREST<int, REGION>;

class MANAGER {
  public:
    // Regions in id order, free slots passed over.
    class REGION_ITER {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = REGION;
        using difference_type = std::ptrdiff_t;
        using pointer = const REGION*;
        using reference = const REGION&;

        REGION_ITER() = default;
        const REGION& operator*() const { return m_forest->get_value(m_index); }
        const REGION* operator->() const { return &m_forest->get_value(m_index); }
        REGION_ITER& operator++();
        REGION_ITER operator++(int) {
            REGION_ITER old = *this;
            ++*this;
            return old;
        }
        bool operator==(const REGION_ITER& other) const { return m_index == other.m_index; }

      private:
        friend class MANAGER;
        REGION_ITER(const REGION_FOREST* forest, int index);
        const REGION_FOREST* m_forest = nullptr;
        int m_index = 0;
    };
    struct REGION_RANGE {
        REGION_ITER first, last;
        REGION_ITER begin() const { return first; }
        REGION_ITER end() const { return last; }
    };

    static MANAGER& get();

    // Rebuilds the floorplan of a grid of nx by ny locations from the settings below the top
    // namespace (see the header comment).
    void initialize(int nx, int ny, const HDB_NAMESPACE& top, const CDB_ATOM_NETLIST* top_netlist);
    // Drops every region.
    void destroy();

    const REGION_FOREST& region_hierarchy() const { return m_forest; }
    // The first root region, or INVALID_ID when there is none.
    int get_root_region_id() const { return m_forest.get_first_root(); }
    int num_regions() const { return m_count; }
    REGION_ITER begin_regions() const { return REGION_ITER(&m_forest, 0); }
    REGION_ITER end_regions() const { return REGION_ITER(&m_forest, m_forest.size()); }
    REGION_RANGE regions() const { return {begin_regions(), end_regions()}; }
    // The region that has the instance as a member (a namespace root linked below a name counts as
    // that name); with search_ancestors, else the region of its nearest ancestor instance that has
    // one. end_regions() when none.
    REGION_ITER get_region_iter(const HDB_INSTANCE_NAME& instance, bool search_ancestors) const;
    // Null when the id names no region.
    const REGION* get_region_by_id(int id) const;

    // Building the floorplan (initialize, and tests). A parent of INVALID_ID makes a new root.
    int create_region(const std::string& name, int parent_id, bool is_pr);
    // The region to fill in; an id that names no region is an internal error.
    REGION& get_region_for_update(int id);
    void remove_region(int id);

  private:
    MANAGER() = default;
    REGION_FOREST m_forest;
    int m_count = 0;
};

namespace UTIL {

// Whether region lies strictly below ancestor.
bool region_is_descendant_of(int region, int ancestor);
// The nearest PR region at or above the region, or INVALID_ID.
int get_pr_lregion_id(int region);
// The PR region of an atom: the region of its instance, or of the nearest ancestor instance that is a
// region member, lifted to its PR region; INVALID_ID when there is none.
int get_pr_lregion_id_for_atom(const CDB_ATOM_NODE* atom);
// See the header comment; INVALID_ID when either id names no region or they lie in different trees.
int get_lowest_common_ancestor_pr_region(int a, int b);
// Of two nested regions the deeper one (either when equal); otherwise their lowest common PR ancestor.
int get_lower_level_pr_region(int a, int b);
// How the regions of two sibling subtrees combine: INVALID_ID gives the other id; equal ids stay;
// nested ids give the lower one when lower_wins is set, else the upper one; unrelated ids give their
// lowest common PR ancestor, or the root region when they have none.
int combine_region_ids_of_nodes(int root_region, int a, int b, bool lower_wins);
// The region's name for messages; "" for an id that names no region.
std::string get_region_name(int region);
// Reads a region text: one or more groups of four blank-separated whole numbers (low x, low y,
// high x, high y), the groups separated by ";". False, with out untouched, when the text is not one.
bool get_bboxes(const std::string& text, std::vector<BOX>& out);

}  // namespace UTIL

// The region constraints panel (caller owns it): a table of the title, heads "Region", "Placement
// Rectangles", "Route Rectangles", "Members", one row per region in id order (boxes as
// "(low x, low y) to (high x, high y)" joined by "; ", members' short paths joined by ", "). Built
// by the report group (store_rdb).
RDB_OBJECT* report_regions(const std::string& title);

}  // namespace LREGION
