/*
 * Works out which vepi clock elements are shared between PR regions and records for them either a
 * region id or a pass-through marker. The constructor does all the computation: it runs the
 * floorplan analyzer, finds the owner of the row clocks, walks up from the vepi pairs to collect
 * candidates, classifies these by existing routing and resolves the result into m_entries. The
 * query methods afterwards read m_entries alone. build_splitter_data sets up the inputs and runs
 * the constructor under the analyser mutex.
 */
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_ktl.h"
#include "core_msg.h"
#include "devstore_dygr.h"
#include "kpr_mask.h"
#include "store_acf.h"

namespace {

#define KPR_ASSERT(cond)                                                      \
    do {                                                                      \
        if (!(cond))                                                          \
            MSG_INTERNAL_ERROR::report(#cond, "KPR", KV_UNIT_PATH, __LINE__); \
    } while (false)

// Both markers are negative so that they can share an int with region ids, and
// get_shared_clock_region filters on the sign. They must also differ from 0, which the resolution
// step uses for a gid without classification.
constexpr int k_pass_through = -2;
// Used in the classification map only. An end point enters m_entries as its region id.
constexpr int k_end_point = -3;

// Process-wide number of the next debug dump.
int g_dump_counter = 0;

using KPR::MASK::DATA;
using KPR::MASK::FAMILY_QUERY;

// Collects the vepi clock elements above a gid.
void walk_upstream(const DATA& data, DEV_ELEMENT_ENUM leaf_type, unsigned gid, int depth,
                   std::set<unsigned>& out) {
    // The starting gid has depth 0, so leaves up to ten fan-in steps away can be reached, and an
    // eleventh step trips the assertion. This also bounds the recursion if the fan-ins form a
    // cycle.
    KPR_ASSERT(depth <= 10);
    DEV_ELEMENT_ENUM type = KPR::MASK::get_re_type(data.m_rt_info, gid);
    if (type == leaf_type) {
        out.insert(gid);
        return;
    }
    // These types close the branch without adding anything to the set.
    if (type == 282 || type == 2890)
        return;
    const DYGR_ROUTE_INFO* rt_info = data.m_rt_info;
    // A gid reachable along several paths is walked once per path, but the set keeps a leaf only
    // once.
    for (auto it = rt_info->begin_fanin_gids(gid); it != rt_info->end_fanin_gids(gid); ++it)
        walk_upstream(data, leaf_type, DYGR_ROUTE_INFO::get_global_id(*it), depth + 1, out);
}

// Type 310 passes for every family, the other three types for family 28 alone.
bool is_row_clock_pass_through(DEV_FAMILY_ENUM family, DEV_ELEMENT_ENUM type) {
    return type == 310 || (family == 28 && (type == 911 || type == 3246 || type == 3287));
}

// The row-clock element above a gid, or DEV_ILLEGAL_GLOBAL_ID. Each step follows the first fan-in of a
// pass-through type; a gid met a second time ends the search (a cycle holds no row clock).
unsigned find_upstream_row_clock(const DATA& data, DEV_ELEMENT_ENUM rowclk_type, unsigned gid) {
    const DYGR_ROUTE_INFO* rt_info = data.m_rt_info;
    std::unordered_set<unsigned> visited{gid};
    unsigned current = gid;
    while (true) {
        unsigned next = DEV_ILLEGAL_GLOBAL_ID;
        for (auto it = rt_info->begin_fanin_gids(current); it != rt_info->end_fanin_gids(current); ++it) {
            unsigned fanin = DYGR_ROUTE_INFO::get_global_id(*it);
            DEV_ELEMENT_ENUM type = KPR::MASK::get_re_type(rt_info, fanin);
            // Fan-in order decides the outcome: a row clock listed before the first pass-through
            // element is returned at once, while one listed after it is not looked at because the
            // search moves on.
            if (type == rowclk_type)
                return fanin;
            if (is_row_clock_pass_through(data.m_family, type)) {
                next = fanin;
                break;
            }
        }
        if (next == DEV_ILLEGAL_GLOBAL_ID || !visited.insert(next).second)
            return DEV_ILLEGAL_GLOBAL_ID;
        current = next;
    }
}

bool is_routing_element_id(CDB_RE_NODE_WORD id) {
    return cdb_re_is_gid_word(id);
}

}  // namespace

namespace KPR {

template <class DATA_T>
SPLITTER_DATA_IMPL<DATA_T>::SPLITTER_DATA_IMPL(DATA_T& data,
                                               const std::vector<const CDB_RE_ROUTING*>& routings) {
    GEN_PROFILER profiler("KPR", "KPR::SPLITTER_DATA_IMPL initialization", "");
    // Checked first, since everything below assumes a family that uses splitter data.
    KPR_ASSERT(required_for_family(data.m_family));
    const DYGR_ROUTE_INFO* rt_info = data.m_rt_info;
    const int nx = rt_info->get_width(), ny = rt_info->get_height();

    // The analyzer receives this object while m_entries has no entries yet, so during the run the
    // lookups answer INVALID_ID and false. It has to run before the collection step, which reads
    // the regions of the vepi pairs from the mask.
    MASK::FLOORPLAN_ANALYZER<DATA_T, const SPLITTER_DATA_IMPL<DATA_T>> analyzer(&data, this, nx, ny);
    analyzer.work(true);

    // Holds only row clocks with a known owner. A row clock that is absent counts as owned by the
    // root region during resolution.
    std::map<unsigned, int> rowclk_owner;
    const DEV_ELEMENT_ENUM rowclk_type = MASK::get_rowclk_re_type(data.m_family_query, rt_info);
    {
        GEN_PROFILER ownership_profiler("KPR", "LREGION::ROWCLK_OWNERSHIP initialization", "");
        for (unsigned gid : rt_info->gids(rowclk_type)) {
            short clock_region = data.m_clock_region_lookup.get_clock_region(gid, rt_info);
            if (clock_region < 0)
                continue;
            int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
            data.m_clock_region_lookup.get_clock_region_size(clock_region, xmin, ymin, xmax, ymax);
            // The owner query takes a single y, so the clock region must be exactly one row high.
            KPR_ASSERT(ymin == ymax);
            int owner = data.m_region_map.get_lower_level_pr_region_for_row(data.m_family, xmin, xmax, ymin);
            if (owner != LREGION::INVALID_ID)
                rowclk_owner[gid] = owner;
        }
    }

    const bool ease = cfg_is_on("kpr_ease_splitting_restrictions", false);
    const int root = LREGION::MANAGER::get().get_root_region_id();
    const DEV_ELEMENT_ENUM leaf_type = static_cast<DEV_ELEMENT_ENUM>(
        MASK::is_vepi_re_leaf_type(data.m_family_query, static_cast<DEV_ELEMENT_ENUM>(266)) ? 266 : 1929);
    MASK::ROUTE_MASK<DYGR_ROUTE_INFO>& mask = data.m_route_mask;

    // Collection: who owns the vepi clock elements above each vepi pair.
    std::map<unsigned, bool> seen;  // gid to conflict flag
    std::set<unsigned> collected;
    for (auto pair = rt_info->get_begin_itr_vepi_hash(); pair != rt_info->get_end_itr_vepi_hash(); ++pair) {
        // The first gid of the pair supplies the region and the second is where the upstream walk
        // starts. A first gid without a region counts as belonging to the root.
        int h = mask.get_region(pair->first);
        if (h == LREGION::INVALID_ID)
            h = root;
        collected.clear();
        walk_upstream(data, leaf_type, pair->second, 0, collected);
        for (unsigned t : collected) {
            auto it = seen.find(t);
            if (it == seen.end()) {
                // The first pair to reach an element simply sets its region; a conflict can arise
                // only from a later pair.
                seen.emplace(t, false);
                mask.set_region(t, h);
                continue;
            }
            const int J = mask.get_region(t);
            // In strict mode any difference is a conflict, and the flag is never cleared. If
            // regions 5 and 7 are children of 2, an element at 5 that is reached from 7 moves to 2
            // and is flagged, and a later pair from 5 leaves it at 2.
            if (!ease) {
                if (J != h) {
                    mask.set_region(t, LREGION::UTIL::get_lowest_common_ancestor_pr_region(J, h));
                    it->second = true;
                }
                continue;
            }
            const int K = LREGION::UTIL::get_lowest_common_ancestor_pr_region(J, h);
            // In eased mode nested regions are no conflict, and the element keeps the deeper one.
            // With 5 and 7 as children of 2, an element at 2 reached from 5 moves to 5 unflagged;
            // reached from 7 next, it returns to 2 and is flagged. Once flagged, it can only stay
            // or move up. When K equals h, the new region encloses the current one and nothing
            // changes.
            if (it->second) {
                mask.set_region(t, K);
            } else if (K == J) {
                mask.set_region(t, h);
            } else if (K != h) {
                mask.set_region(t, K);
                it->second = true;
            }
        }
    }

    // Classification by the routing of the partitions already routed.
    std::map<unsigned, int> classification;
    for (const CDB_RE_ROUTING* routing : routings) {
        if (routing == nullptr)
            continue;
        for (int node : routing->elements()) {
            int id = routing->node(node);
            if (!is_routing_element_id(id))
                continue;
            unsigned gid = DYGR_ROUTE_INFO::get_global_id(cdb_re_gid_of(id));
            if (MASK::get_re_type(rt_info, gid) != leaf_type)
                continue;
            // An end point is final: if one routing ends at this gid, no other node or routing can
            // turn it back into a pass-through. The reverse change is allowed.
            auto it = classification.find(gid);
            if (it != classification.end() && it->second == k_end_point)
                continue;
            bool child_is_routing = false;
            for (int c = routing->stitched_first_child(node); c != -1; c = routing->stitched_next_sibling(c))
                if (is_routing_element_id(routing->node(c))) {
                    child_is_routing = true;
                    break;
                }
            int parent = routing->stitched_parent(node);
            bool parent_is_routing = parent != -1 && is_routing_element_id(routing->node(parent));
            // Pass-through needs a routing element on both sides. A node whose parent is missing,
            // or whose children are all something else, counts as an end point.
            classification[gid] = child_is_routing && parent_is_routing ? k_pass_through : k_end_point;
        }
    }

    // Resolution.
    int count = 0;
    for (const auto& [gid, conflict_flag] : seen) {
        auto cls = classification.find(gid);
        int classified = cls == classification.end() ? 0 : cls->second;
        // Tested before the conflict flag, so a pass-through element gets its marker even if pairs
        // from different regions met there. It is not included in count.
        if (classified == k_pass_through) {
            m_entries.set(gid, k_pass_through);
            continue;
        }
        const int R = mask.get_region(gid);
        // A conflict or an end point is enough to record the region that collection left in the
        // mask, without consulting the row clock.
        if (conflict_flag || classified == k_end_point) {
            m_entries.set(gid, R);
            ++count;
            continue;
        }
        // What remains was reached without conflict and is not used by the given routings. It
        // matters only in relation to the row clock feeding it, so without a row clock no entry is
        // made.
        unsigned rowclk = find_upstream_row_clock(data, rowclk_type, gid);
        if (rowclk == DEV_ILLEGAL_GLOBAL_ID)
            continue;
        auto owner = rowclk_owner.find(rowclk);
        const int O = owner == rowclk_owner.end() ? root : owner->second;
        // An entry is made when the element's region lies strictly below the row clock's owner,
        // and it then names the owner. With R = 5 inside O = 2 the entry is 2; with R equal to O
        // there is none.
        if (R != O && LREGION::UTIL::region_is_descendant_of(R, O)) {
            m_entries.set(gid, O);
            ++count;
        }
    }

    if (cfg_is_on("kpr_dump_splitting_gids", false)) {
        char name[512];
        // The counter in the name keeps successive dumps of one process in separate files.
        // snprintf cuts a name that would exceed the buffer.
        std::snprintf(name, sizeof name, "kpr_debug.%s.splitter.%d.txt.gz",
                      ACF_MANAGER::get_acf_manager()->get_active_revision_name().c_str(), g_dump_counter);
        ++g_dump_counter;
        KTL_ZOFSTREAM out;
        out.open(name);
        for (const auto& [gid, entry] : m_entries)
            out << std::to_string(gid) + " " + std::to_string(entry) + "\n";
        out.close();
    }
    msg_local_vdebug("KPR", 2, "Found %d shared vepi clocks", count);
}

template <class DATA_T>
SPLITTER_DATA_IMPL<DATA_T>::~SPLITTER_DATA_IMPL() = default;

// INVALID_ID covers two cases: the gid has no entry, or its entry is the negative pass-through
// marker. Callers tell them apart with is_pass_through_clock.
template <class DATA_T>
int SPLITTER_DATA_IMPL<DATA_T>::get_shared_clock_region(unsigned int gid) const {
    if (m_entries.empty())
        return LREGION::INVALID_ID;
    const int* entry = m_entries.find(gid);
    if (entry == nullptr || *entry < 0)
        return LREGION::INVALID_ID;
    return *entry;
}

template <class DATA_T>
bool SPLITTER_DATA_IMPL<DATA_T>::is_pass_through_clock(unsigned int gid) const {
    if (m_entries.empty())
        return false;
    const int* entry = m_entries.find(gid);
    return entry != nullptr && *entry == k_pass_through;
}

template class SPLITTER_DATA_IMPL<MASK::DATA>;

// The objects set up here are locals that end with this call, while the returned splitter data
// lives on. Its query methods must therefore keep to m_entries and not reach back into data.
std::unique_ptr<SPLITTER_DATA> build_splitter_data(DEV_FAMILY_ENUM family, const DEV_DEVICE* device,
                                                   const LREGION::MANAGER&,
                                                   const std::vector<const CDB_RE_ROUTING*>& routings) {
    std::lock_guard<std::mutex> one_at_a_time(MASK::analyser_mutex());
    KPR_ASSERT(device);
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    KPR_ASSERT(basic_info);
    const DEV_DIE_INFO* die_info = device->get_die_info();
    KPR_ASSERT(die_info);
    const DYGR_DIE_INFO* dygr_die_info = die_info->get_dygr_die_info();
    KPR_ASSERT(dygr_die_info);
    const DYGR_ROUTE_INFO* rt_info = dygr_die_info->get_route_info();
    KPR_ASSERT(rt_info);
    const DYGR_PLACE_INFO* place_info = dygr_die_info->get_place_info();
    KPR_ASSERT(place_info);

    // The process-wide manager is the one designhub passes.
    REGION_MAP_2D region_map(dygr_die_info, LREGION::MANAGER::get(), rt_info->get_width(),
                             rt_info->get_height());
    MASK::ROUTE_MASK<DYGR_ROUTE_INFO> route_mask(rt_info);
    CUT_DEV_CLOCK_REGION_LOOKUP clock_region_lookup;
    clock_region_lookup.load_clock_region_mapping_from_dygr(place_info, rt_info,
                                                            DYGR_CLOCK_REGION_INFO::ROW_CLOCK, family);
    CUT_DEV_DRIVER_LOCATION_UTIL driver_location_util;
    // These default-constructed objects merely fill the parameters of DATA. The real routing of
    // the partitions comes in through routings, which goes straight to the constructor.
    CDB_ATOM_NETLIST netlist;
    MASK::STITCHED_NETWORK stitched_network;
    CDB_RE_ROUTING routing;
    MASK::RE_NETWORK networks;
    MASK::DATA data(family, rt_info, basic_info, region_map, route_mask, driver_location_util,
                    clock_region_lookup, std::shared_ptr<CLK::BLOCK_DB>(), &netlist, &stitched_network,
                    &routing, &networks, &networks);
    return std::make_unique<SPLITTER_DATA_IMPL<MASK::DATA>>(data, routings);
}

}  // namespace KPR
