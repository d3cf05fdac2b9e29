/*
 * Assigns routing elements to floorplan regions by looking up where each element's driver sits and
 * then spreading the region along the routing graph. The steps run in a fixed order and meet in
 * the shared route mask: clock network elements, single-fan-out chains, floods from core blocks,
 * and finally the vepi and splitter data steps. Elements that gain their first region and have a
 * vepi partner are queued on the way, and a later step starts from that queue. Marks, work lists
 * and stacks are members reused from one walk to the next, so an analyser can run only one walk at
 * a time.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dsym.h"
#include "kpr_mask.h"

namespace {

// The condition is evaluated in every build. Callers may therefore put work inside it, as
// assign_clock_network_elements does with its assignment.
#define KPR_ASSERT(cond)                                                      \
    do {                                                                      \
        if (!(cond))                                                          \
            MSG_INTERNAL_ERROR::report(#cond, "KPR", KV_UNIT_PATH, __LINE__); \
    } while (false)

}  // namespace

namespace KPR::MASK {

// One mutex serves all instantiations of the analyser. It is built on first use, which the
// language makes thread-safe.
std::mutex& analyser_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The largest work list capacity that a flood has needed so far, shared by all analysers of the
// same instantiation and used as the initial reserve of the next flood.
template <class DATA_T, class SPLITTER_T>
std::atomic<size_t> FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::s_flood_reserve{0};

template <class DATA_T, class SPLITTER_T>
bool FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::assign_gid_to_lregion(unsigned gid, int region_id,
                                                                   bool overwrite) {
    return assign(gid, region_id, overwrite);
}

// Returns true if the mask was written and false if the gid already held this region. For a gid in
// region 3, assigning 3 without overwrite gives false, assigning 5 without overwrite is an
// internal error, and assigning 5 with overwrite replaces the 3 and gives true.
template <class DATA_T, class SPLITTER_T>
bool FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::assign(unsigned gid, int region_id, bool overwrite) {
    const int e = m_data->m_route_mask.get_region(gid);
    if (!overwrite && e != LREGION::INVALID_ID) {
        if (e == region_id)
            return false;
        MSG_INTERNAL_ERROR::report_varg("KPR", KV_UNIT_PATH, __LINE__,
                                        "Trying to assign %u to %d, but it is already added to %d", gid,
                                        region_id, e);
    }
    m_data->m_route_mask.set_region(gid, region_id);
    // Only the step from no region to a region queues the gid, so overwriting it later does not
    // queue it again.
    if (e == LREGION::INVALID_ID && has_vepi_partner(m_data->m_rt_info, gid))
        m_new_vepi_gids.push_back(gid);
    return true;
}

// Callers index the region grids directly with this result, so the range is enforced here: x from
// 0 to m_nx - 1 and y from 0 to m_ny - 1.
template <class DATA_T, class SPLITTER_T>
std::pair<int, int> FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::driver_location(unsigned gid) const {
    std::pair<int, int> loc = m_data->m_driver_location_util.get_driver_location(m_data->m_rt_info, gid);
    int xdriver = loc.first, ydriver = loc.second;
    KPR_ASSERT(xdriver >= 0 && xdriver < m_nx);
    KPR_ASSERT(ydriver >= 0 && ydriver < m_ny);
    return loc;
}

// The order matters. Chains overwrite what the clock step assigned, while floods and type 279 only
// fill gaps and report a conflicting region. Partner propagation needs the queue filled by the
// earlier steps, and the splitter step comes last so that its regions prevail. Both final steps
// read m_splitter_data, so they are left out while that data is being built.
template <class DATA_T, class SPLITTER_T>
void FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::work(bool building_splitter_data) {
    GEN_PROFILER profiler("KPR", "KPR::MASK::FLOORPLAN_ANALYZER::work", "");
    assign_clock_network_elements();
    follow_single_fanout_chains();
    flood_core_blocks();
    assign_type_279();
    if (!building_splitter_data) {
        propagate_vepi_partners();
        assign_splitter_data_regions();
    }
}

template <class DATA_T, class SPLITTER_T>
void FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::assign_clock_network_elements() {
    const int* const* grid = m_data->m_region_map.get_loc_to_reg(POLYGON_TYPE_ROUTE);
    for (DEV_ELEMENT_ENUM type : dsym_get_dev_element_enums()) {
        if (m_data->m_rt_info->get_num_elements_of_type(type) == 0 ||
            !is_clock_network_re_type(m_data->m_family_query, m_data->m_basic_info, type))
            continue;
        for (unsigned gid : m_data->m_rt_info->gids(type)) {
            auto [x, y] = driver_location(gid);
            int lregion_id = grid[x][y];
            if (lregion_id != LREGION::INVALID_ID)
                KPR_ASSERT(assign_gid_to_lregion(gid, lregion_id));
        }
    }
}

// The region at the start element's driver goes to the whole chain, wherever its later elements
// lie. In a chain s, a, b where b has two fan-outs, s, a and b are assigned and the fan-outs of b
// are not.
template <class DATA_T, class SPLITTER_T>
void FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::follow_single_fanout_chains() {
    const int* const* grid = m_data->m_region_map.get_loc_to_reg(POLYGON_TYPE_ROUTE);
    const DYGR_ROUTE_INFO* rt_info = m_data->m_rt_info;
    for (DEV_ELEMENT_ENUM type : get_chain_start_re_types(m_data->m_family_query)) {
        for (unsigned start : rt_info->gids(type)) {
            auto [x, y] = driver_location(start);
            int region = grid[x][y];
            // A location outside every region leaves what the chain's elements hold.
            if (region == LREGION::INVALID_ID)
                continue;
            // mark returns false on an element already met in this chain, which ends a loop of
            // single fan-outs.
            for (unsigned gid = start; mark(gid);) {
                assign(gid, region, true);
                if (get_fanout_count(rt_info, gid) != 1)
                    break;
                gid = DYGR_ROUTE_INFO::get_global_id(*rt_info->begin_fanout_gids(gid));
            }
            clear_marks();
        }
    }
}

// Uses the placement grid, not the route grid of the earlier steps. A core block that already
// holds a different region is still flooded, and the first assignment then reports the conflict.
template <class DATA_T, class SPLITTER_T>
void FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::flood_core_blocks() {
    const int* const* grid = m_data->m_region_map.get_loc_to_reg(POLYGON_TYPE_PLACEMENT);
    for (DEV_ELEMENT_ENUM type : dsym_get_dev_element_enums()) {
        if (!is_core_block_re_type(type))
            continue;
        for (unsigned gid : m_data->m_rt_info->gids(type)) {
            auto [x, y] = driver_location(gid);
            int region = grid[x][y];
            // A gid that a flood gave this region already would start an empty flood.
            if (region != LREGION::INVALID_ID && m_data->m_route_mask.get_region(gid) != region)
                flood(gid, region, x, y);
        }
    }
}

template <class DATA_T, class SPLITTER_T>
void FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::assign_type_279() {
    const int* const* grid = m_data->m_region_map.get_loc_to_reg(POLYGON_TYPE_PLACEMENT);
    for (unsigned gid : m_data->m_rt_info->gids(static_cast<DEV_ELEMENT_ENUM>(279))) {
        auto [x, y] = driver_location(gid);
        int region = grid[x][y];
        // Holding the same region already is harmless here; holding another one is an internal
        // error.
        if (region != LREGION::INVALID_ID)
            assign(gid, region, false);
    }
}

template <class DATA_T, class SPLITTER_T>
void FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::propagate_vepi_partners() {
    // Gids appended while this step runs are not taken.
    const size_t count = m_new_vepi_gids.size();
    // Room for one bound per propagation: most reach a single vepi leaf.
    m_data->m_cant_be_lower_than.reserve(m_data->m_cant_be_lower_than.size() + count);
    // Goes by index because propagate can append to m_new_vepi_gids through assign, which may move
    // the vector's storage. The region is read now, not when the gid was queued, so later
    // overwrites are taken into account.
    for (size_t i = 0; i < count; ++i) {
        unsigned gid = m_new_vepi_gids[i];
        unsigned partner = m_data->m_rt_info->get_vepi_partner(gid);
        int region = m_data->m_route_mask.get_region(gid);
        if (region != LREGION::INVALID_ID)
            propagate(partner, region);
    }
}

// Sets each leaf that has a shared clock region to exactly that region, even where propagation had
// settled on a common ancestor, and makes the stored bound match.
template <class DATA_T, class SPLITTER_T>
void FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::assign_splitter_data_regions() {
    for (DEV_ELEMENT_ENUM type : dsym_get_dev_element_enums()) {
        if (!is_vepi_re_leaf_type(m_data->m_family_query, type))
            continue;
        for (unsigned gid : m_data->m_rt_info->gids(type)) {
            int region = m_splitter_data->get_shared_clock_region(gid);
            if (region == LREGION::INVALID_ID)
                continue;
            assign(gid, region, true);
            m_data->m_cant_be_lower_than[gid] = region;
        }
    }
}

// Caches yes-or-no answers per element type for the life of the analyser, so an answer may depend
// only on the type. The ask function must not call answer_once itself, since a resize there would
// invalidate the reference held below.
template <class DATA_T, class SPLITTER_T>
template <class QUESTION>
bool FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::answer_once(DEV_ELEMENT_ENUM type, unsigned question,
                                                         QUESTION ask) {
    if (type < 0)
        return ask(type);
    if (static_cast<size_t>(type) >= m_type_answers.size())
        m_type_answers.resize(static_cast<size_t>(type) + 1, 0);
    uint8_t& answers = m_type_answers[type];
    // Each question takes two bits, known and yes: question 0 uses values 1 and 2, question 1 uses
    // 4 and 8. One byte therefore has room for questions 0 to 3, and each caller needs its own
    // number.
    const uint8_t known = static_cast<uint8_t>(1u << (2 * question)), yes = static_cast<uint8_t>(known << 1);
    if (!(answers & known))
        answers |= ask(type) ? known | yes : known;
    return answers & yes;
}

template <class DATA_T, class SPLITTER_T>
bool FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::stops_flood(DEV_ELEMENT_ENUM type) {
    return answer_once(type, 0, [this](DEV_ELEMENT_ENUM t) {
        return t == 310 || is_clock_network_re_type(m_data->m_family_query, m_data->m_basic_info, t);
    });
}

template <class DATA_T, class SPLITTER_T>
bool FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::never_flooded(DEV_ELEMENT_ENUM type) {
    return answer_once(type, 1, [this](DEV_ELEMENT_ENUM t) {
        return t == 1930 || t == 1931 || is_excluded_re_type(m_data->m_family_query, t);
    });
}

// Returns true the first time a gid is met since the last clear_marks. One bit is kept per
// element: 130 elements take 3 words, and index 70 is bit 6 of word 1.
template <class DATA_T, class SPLITTER_T>
bool FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::mark(unsigned gid) {
    if (m_marks.empty())
        m_marks.assign((m_data->m_rt_info->size() + 63) / 64, 0);
    const size_t index = DYGR_ROUTE_INFO::get_node_id(gid);
    // A gid that names no element is left to the caller's next step, which reports it.
    if (index >= m_data->m_rt_info->size())
        return true;
    const uint64_t bit = uint64_t{1} << (index % 64);
    if (m_marks[index / 64] & bit)
        return false;
    m_marks[index / 64] |= bit;
    m_marked.push_back(gid);
    return true;
}

// Resets only the bits that were set, so a short walk costs little however many elements the
// device has. Each walk that marks must end here, or the next one would stop at old marks.
template <class DATA_T, class SPLITTER_T>
void FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::clear_marks() {
    for (unsigned gid : m_marked) {
        const size_t index = DYGR_ROUTE_INFO::get_node_id(gid);
        m_marks[index / 64] &= ~(uint64_t{1} << (index % 64));
    }
    m_marked.clear();
}

// Assigns what is reachable from start through fan-ins and fan-outs while the drivers stay at (x0,
// y0). Unassigned neighbours elsewhere are appended to m_pending for the caller. Returns false if
// a neighbour of a stopping type was met; the location is still flooded to the end, and only the
// pending gids are then dropped by flood.
template <class DATA_T, class SPLITTER_T>
bool FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::flood_location(unsigned start, int region_id, int x0, int y0,
                                                            bool is_outside_starting_block) {
    const DYGR_ROUTE_INFO* rt_info = m_data->m_rt_info;
    std::vector<unsigned>& work_list = m_work_list;
    work_list.clear();
    work_list.reserve(s_flood_reserve.load());
    work_list.push_back(start);
    bool stop = false;
    // The element array, the mask entries and their sizes in locals: the lists the flood appends to
    // would otherwise make every lookup reload them. The checks are those of get_re_type and of the
    // mask's get_region.
    const DYGR_ROUTE_ELEMENT* const elements = rt_info->elements().data();
    const size_t element_count = rt_info->size();
    const std::vector<int>& mask_entries = m_data->m_route_mask.get_region_ids();
    const int* const regions = mask_entries.data();
    const size_t region_count = mask_entries.size();
    auto look_at = [&](unsigned neighbour) {
        const size_t index = DYGR_ROUTE_INFO::get_node_id(neighbour);
        if (index >= element_count)
            report_missing_route_element();
        const DEV_ELEMENT_ENUM type = elements[index].get_element_enum();
        if (stops_flood(type)) {
            stop = true;
            return;
        }
        const int held = index < region_count ? regions[index] : m_data->m_route_mask.get_region(neighbour);
        // An element that holds any region is a border, so a flood does not enter or overwrite
        // another region's elements.
        if (held != LREGION::INVALID_ID || never_flooded(type))
            return;
        auto [x, y] = driver_location(neighbour);
        if (x == x0 && y == y0) {
            // A flood that has left its starting block must not run into a core block. Core blocks
            // at other locations are not queued either, since flood_core_blocks starts from them
            // itself.
            KPR_ASSERT(!is_outside_starting_block || !is_core_block_re_type(type));
            work_list.push_back(neighbour);
        } else if (!is_core_block_re_type(type)) {
            m_pending.push_back(neighbour);
        }
    };
    // The list grows while it is read, hence the index. A gid can be listed twice before it is
    // assigned; the second time assign returns false and its neighbours are not looked at again.
    for (size_t i = 0; i < work_list.size(); ++i) {
        unsigned o = work_list[i];
        if (!assign(o, region_id, false))
            continue;
        const size_t index = DYGR_ROUTE_INFO::get_node_id(o);
        if ((o & DEV_GLOBAL_ID_BIT) == 0 || index >= element_count)
            continue;  // a gid that names no element has no neighbours
        const DYGR_ROUTE_ELEMENT& element = elements[index];
        for (unsigned f : element.fanin_gids())
            look_at(DYGR_ROUTE_INFO::get_global_id(f));
        for (unsigned f : element.fanout_gids())
            look_at(DYGR_ROUTE_INFO::get_global_id(f));
    }
    // Raises the shared reserve to this capacity. A failed exchange reloads the current value, so
    // the loop ends once another thread has stored one at least as large.
    size_t reserve = s_flood_reserve.load();
    while (work_list.capacity() > reserve &&
           !s_flood_reserve.compare_exchange_weak(reserve, work_list.capacity())) {
    }
    return !stop;
}

template <class DATA_T, class SPLITTER_T>
void FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::flood(unsigned start, int region_id, int x0, int y0) {
    // The floods of pending locations nest: each pending gid, in ascending order, is flooded (with the
    // floods of its own pending locations) before the next one. An explicit stack keeps that order
    // without recursion; each level's pending gids are one sorted run at the end of m_pending.
    std::vector<FLOOD_LEVEL>& levels = m_levels;
    levels.clear();
    auto flood_one = [&](unsigned gid, int x, int y, bool is_outside_starting_block) {
        const size_t begin = m_pending.size();
        if (!flood_location(gid, region_id, x, y, is_outside_starting_block) || m_pending.size() == begin) {
            m_pending.resize(begin);
            return;
        }
        // Several elements can reach the same neighbour. A run of 40, 12, 40 becomes 12, 40, and
        // everything that follows from 12 is done before 40 is flooded.
        std::sort(m_pending.begin() + static_cast<std::ptrdiff_t>(begin), m_pending.end());
        m_pending.erase(std::unique(m_pending.begin() + static_cast<std::ptrdiff_t>(begin), m_pending.end()),
                        m_pending.end());
        levels.push_back({begin, m_pending.size(), begin});
    };
    m_pending.clear();
    flood_one(start, x0, y0, false);
    while (!levels.empty()) {
        FLOOD_LEVEL& top = levels.back();
        if (top.next == top.end) {
            // The runs of deeper levels are gone by now, so cutting back to begin leaves the
            // parent's run at the end of m_pending again.
            m_pending.resize(top.begin);
            levels.pop_back();
            continue;
        }
        // The gid is copied and next advanced before flood_one runs, because that can grow both
        // vectors and leave top invalid.
        unsigned gid = m_pending[top.next++];
        auto [x, y] = driver_location(gid);
        flood_one(gid, x, y, true);
    }
}

// Carries a region downstream from start, overwriting what the elements hold. Each stack entry has
// its own region, because a vepi leaf can change it for everything below.
template <class DATA_T, class SPLITTER_T>
void FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T>::propagate(unsigned start, int region_id) {
    // Depth first as the fan-out order gives it; a gid reached a second time on one propagation is not
    // entered again, so a cycle below a vepi partner ends.
    const DYGR_ROUTE_INFO* rt_info = m_data->m_rt_info;
    const FAMILY_QUERY& fq = m_data->m_family_query;
    std::vector<std::pair<unsigned, int>>& stack = m_propagation;
    stack.assign(1, {start, region_id});
    while (!stack.empty()) {
        auto [g, r] = stack.back();
        stack.pop_back();
        if (!mark(g))
            continue;
        DEV_ELEMENT_ENUM t = get_re_type(rt_info, g);
        // These two types end the path: they are neither assigned nor followed.
        if (t == 282 || t == 2890)
            continue;
        // A leaf's shared clock region replaces the incoming one, and an earlier bound then widens
        // the result to a common ancestor. If 7 arrives, the shared region is 4 and the bound is
        // 5, and regions 4 and 5 meet in 2, then 2 is assigned, stored as the new bound and passed
        // on.
        if (is_vepi_re_leaf_type(fq, t)) {
            int shared = m_splitter_data->get_shared_clock_region(g);
            if (shared != LREGION::INVALID_ID)
                r = shared;
            auto it = m_data->m_cant_be_lower_than.find(g);
            if (it != m_data->m_cant_be_lower_than.end())
                r = LREGION::UTIL::get_lowest_common_ancestor_pr_region(r, it->second);
            m_data->m_cant_be_lower_than[g] = r;
        }
        assign(g, r, true);
        const bool vepi = is_vepi_re_type(fq, t);
        auto begin = rt_info->begin_fanout_gids(g), end = rt_info->end_fanout_gids(g);
        // Pushed in reverse so that the first fan-out is popped first. A vepi element passes its
        // region only to vepi fan-outs, other elements to all of them.
        for (auto it = end; it != begin;) {
            unsigned f = DYGR_ROUTE_INFO::get_global_id(*--it);
            if (!vepi || is_vepi_re_type(fq, get_re_type(rt_info, f)))
                stack.emplace_back(f, r);
        }
    }
    // Lets the next propagation enter the same elements, which is how a leaf reached from several
    // partners combines their regions.
    clear_marks();
}

// The member definitions live in this source file, so only the combinations instantiated here can
// be linked; a new pair of types needs its own line.
template class FLOORPLAN_ANALYZER<DATA, const SPLITTER_DATA>;
template class FLOORPLAN_ANALYZER<DATA, const SPLITTER_DATA_IMPL<DATA>>;

}  // namespace KPR::MASK
