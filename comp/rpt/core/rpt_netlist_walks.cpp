// Global-signal tests over the hierarchical fan-out walk, and the clock regions global signals reach.
#include <algorithm>
#include <vector>

#include "core/rpt_clock_regions.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core/rpt_wire_walks.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "rpt_assert.h"

namespace {

// Numbers of the clock region lists. The alternative LCLK list is used when the first one is
// empty.
enum : int { LCLK_REGIONS = 1, FCLK_REGIONS = 2, LCLK_REGIONS_ALT = 6, PCLK_REGIONS = 8 };
enum : int { FCLK_REGION_ELEMENT = 338, PROPERTY_ELEMENT = 559 };
enum : int { LOCATION_FIELD_X = 13, LOCATION_FIELD_Y = 14, LOCATION_FIELD_1 = 1 };

const DYGR_CLOCK_REGION_INFO* clock_region_info_of(const DEV_DEVICE* device) {
    const DYGR_PLACE_INFO* place = rpt_get_place_info(device);
    return place != nullptr ? place->get_clock_region_info() : nullptr;
}

// Gives true only if both coordinates were read. On false one of them may already have been
// written, so callers must not use the values then.
bool atom_location(const CDB_ATOM_NODE* atom, const DEV_DEVICE* device, int* x, int* y) {
    const DYGR_PLACE_INFO* place = rpt_get_place_info(device);
    return place != nullptr && atom != nullptr &&
           place->get_location_field(atom->get_location_index(), LOCATION_FIELD_X, x) &&
           place->get_location_field(atom->get_location_index(), LOCATION_FIELD_Y, y);
}

// The position of the first region of the list that holds the point; -1 when none does.
int find_region(const std::vector<DYGR_CLOCK_REGION>& regions, int x, int y) {
    for (size_t i = 0; i < regions.size(); ++i) {
        const DYGR_POINT low = regions[i].get_lower_left_corner();
        const DYGR_POINT high = regions[i].get_upper_right_corner();
        // Both corners belong to the region. With regions (0,0)-(9,9) and (10,0)-(19,9), the point
        // (10,5) fails the first and gives position 1. A point that two regions share goes to the
        // earlier one.
        if (low.x <= x && x <= high.x && low.y <= y && y <= high.y)
            return static_cast<int>(i);
    }
    return -1;
}

// Returns a position that can be used as an index directly. An atom without a location and a point
// outside the regions both give 0, so the result does not tell these cases from a real hit in
// region 0.
int find_zero_based_region(const CDB_ATOM_NODE* atom, const DEV_DEVICE* device, int type) {
    const DYGR_CLOCK_REGION_INFO* ygr_clock_region_info = clock_region_info_of(device);
    RPT_ASSERT(ygr_clock_region_info != NULL);
    int x = 0;
    int y = 0;
    if (!atom_location(atom, device, &x, &y))
        return 0;
    const int region = find_region(ygr_clock_region_info->get_clock_region_list(type), x, y);
    return region < 0 ? 0 : region;
}

// Marks the regions one output's global inputs lie in.
struct REGION_BITS {
    std::vector<bool> bits;
    explicit REGION_BITS(int count) : bits(static_cast<size_t>(count > 0 ? count : 0), false) {}
    // Does no range check; the callers assert the range before they set a bit.
    void set(int region) { bits[static_cast<size_t>(region)] = true; }
    int count() const {
        int n = 0;
        for (bool bit : bits)
            n += bit ? 1 : 0;
        return n;
    }
    // Keeps the size, so the same object serves the next output.
    void clear() { bits.assign(bits.size(), false); }
};

}  // namespace

// Keeps a plain list for short walks and adds a hash set once the list grows past k_short. At that
// point the set is still empty and takes the whole list, the new atom included; later atoms are
// added singly. The result is true when the atom was not there before.
bool RPT_VISITED_ATOMS::insert(const CDB_ATOM_NODE* atom) {
    if (contains(atom))
        return false;
    m_atoms.push_back(atom);
    if (m_atoms.size() > k_short) {
        if (m_hashed.empty())
            m_hashed.insert(m_atoms.begin(), m_atoms.end());
        else
            m_hashed.insert(atom);
    }
    return true;
}

bool RPT_VISITED_ATOMS::contains(const CDB_ATOM_NODE* atom) const {
    // The threshold must be the same as in insert. Below it the hash set is empty and would miss
    // atoms that are in the list.
    if (m_atoms.size() > k_short)
        return m_hashed.count(atom) != 0;
    return std::find(m_atoms.begin(), m_atoms.end(), atom) != m_atoms.end();
}

// Looks at the direct fan-outs alone and does not follow wires, unlike oterm_feeds_global, which
// uses it for the step behind a clock buffer.
bool RPT_COLLECTOR::clkbuf_output_feeds_global(const CDB_ATOM_OTERM* oterm) const {
    for (CDB_ATOM_ITERM* iterm = oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN); iterm != nullptr;
         iterm = iterm->get_next_fanout(CDB_TRAVERSE::FLATTEN))
        if (iterm->is_global())
            return true;
    return false;
}

// Walks the fan-out through wires until a global input turns up. An input counts if it is global
// itself or if it is the input of a clock buffer whose output feeds a global input directly.
bool RPT_COLLECTOR::oterm_feeds_global(const CDB_ATOM_OTERM* oterm) const {
    RPT_VISITED_ATOMS wires;
    bool feeds = false;
    rpt_walk_fanout_through_wires(oterm, wires, [&](const CDB_ATOM_ITERM* iterm) {
        if (iterm->is_global()) {
            feeds = true;
        } else if (const CDB_ATOM_NODE* atom = iterm->get_atom();
                   atom->is_clkbuf() && iterm->is_used_as(DB_PORT_CLKBUF_IN)) {
            const CDB_ATOM_OTERM* clkbuf_out = atom->get_output_term_by_type(DB_PORT_CLKBUF_OUT, 0);
            // A clock buffer that uses clock select, or one without an output term, does not
            // count. This assignment overwrites feeds, so the result relies on the walk ending as
            // soon as the callback returns false; a later buffer could otherwise undo a hit.
            feeds = !CUT_CLKBUF_UTIL::does_clkbuf_use_clkselect(atom) && clkbuf_out != nullptr &&
                    clkbuf_output_feeds_global(clkbuf_out);
        }
        return !feeds;
    });
    return feeds;
}

// Stops at the first output that feeds a global input, so the remaining walks are saved.
bool RPT_COLLECTOR::node_feeds_global(const CDB_ATOM_NODE* node) const {
    for (auto it = node->begin_oterm(); it != node->end_oterm(); ++it)
        if (oterm_feeds_global(*it))
            return true;
    return false;
}

std::string RPT_COLLECTOR::get_global_yes_no(const CDB_ATOM_NODE* node) const {
    return node_feeds_global(node) ? RDB_YES : RDB_NO;
}

// Adds the source's usage to five running counters; it does not reset them, so the caller must
// initialize them. Kinds 5 and 8 grow by one per output that has such an input. The others grow by
// the number of distinct regions reached: an output with LCLK inputs in regions 1, 1 and 3 adds 2.
void RPT_COLLECTOR::count_used_clock_regions(const DEV_DEVICE* device, const CDB_ATOM_NODE* source,
                                             int& kind5, int& lclk, int& fclk, int& kind8, int& pclk,
                                             bool no_locations) const {
    const int family = device != nullptr ? static_cast<int>(device->get_basic_info()->get_family_enum()) : 0;
    // For families 15 and 50 regions are not resolved for LCLK and PCLK: an output adds 1 to the
    // counter however far its inputs are spread. FCLK regions are counted in either case. A null
    // device counts as family 0 and so resolves regions.
    const bool regions_used = family != 15 && family != 50;
    // The counts come from the current device, while LCLK and PCLK atoms are located on the device
    // passed in. The two have to agree for the range assertions below to hold.
    int number_of_lclk_regions = rpt_get_clock_region_count(LCLK_REGIONS);
    if (number_of_lclk_regions == 0)
        number_of_lclk_regions = rpt_get_clock_region_count(LCLK_REGIONS_ALT);
    const int number_of_fclk_regions = rpt_get_clock_region_count(FCLK_REGIONS);
    const int number_of_pclk_regions = rpt_get_clock_region_count(PCLK_REGIONS);
    REGION_BITS lclk_bits(number_of_lclk_regions);
    REGION_BITS fclk_bits(number_of_fclk_regions);
    REGION_BITS pclk_bits(number_of_pclk_regions);
    const CDB_ATOM_NODE* atom = source;
    RPT_ASSERT_TEXT(source != nullptr, "atom != 0 && iterm_atom != 0");
    for (auto out = source->begin_oterm(); out != source->end_oterm(); ++out) {
        const CDB_ATOM_OTERM* oterm = *out;
        if (!oterm->has_fanout(CDB_TRAVERSE::FLATTEN))
            continue;
        // The flags are kept apart from the bits, because an input can be seen without a region
        // being found for it.
        bool kind5_seen = false;
        bool lclk_seen = false;
        bool fclk_seen = false;
        bool kind8_seen = false;
        bool pclk_seen = false;
        for (CDB_ATOM_ITERM* iterm = oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN); iterm != nullptr;
             iterm = iterm->get_next_fanout(CDB_TRAVERSE::FLATTEN)) {
            if (!iterm->is_global())
                continue;
            const CDB_ATOM_NODE* iterm_atom = iterm->get_atom();
            switch (iterm->get_global()) {
                case 5:
                    kind5_seen = true;
                    break;
                case 6:
                case 10:
                    if (!regions_used) {
                        lclk_seen = true;
                    } else if (number_of_lclk_regions > 0) {
                        RPT_ASSERT(atom != 0 && iterm_atom != 0);
                        lclk_seen = true;
                        // LCLK regions are numbered from 1, with 0 for "not found", hence the
                        // shift by one when the bit is set. Without locations all inputs fall into
                        // region 1, so the output counts once.
                        const int quad = no_locations ? 1 : rpt_find_lclk_region_of_atom(iterm_atom, device);
                        RPT_ASSERT(quad >= 0 && quad <= number_of_lclk_regions);
                        if (quad > 0)
                            lclk_bits.set(quad - 1);
                    }
                    break;
                case 7:
                case 9:
                    if (number_of_fclk_regions > 0) {
                        RPT_ASSERT(atom != 0 && iterm_atom != 0);
                        fclk_seen = true;
                        // FCLK regions are numbered from 0, so the value is the bit itself.
                        // Without locations region 0 stands for all inputs.
                        const int octant = no_locations ? 0 : rpt_find_fclk_region_of_atom(iterm_atom);
                        RPT_ASSERT(octant >= 0 && octant < number_of_fclk_regions);
                        fclk_bits.set(octant);
                    }
                    break;
                case 8:
                    kind8_seen = true;
                    break;
                case 11:
                case 12:
                    if (!regions_used) {
                        pclk_seen = true;
                    } else if (number_of_pclk_regions > 0) {
                        RPT_ASSERT(atom != 0 && iterm_atom != 0);
                        pclk_seen = true;
                        const int octant =
                            no_locations ? 0 : rpt_find_pclk_region_of_atom(iterm_atom, device);
                        RPT_ASSERT(octant >= 0 && octant < number_of_pclk_regions);
                        pclk_bits.set(octant);
                    }
                    break;
                default:
                    break;
            }
        }
        if (kind5_seen)
            ++kind5;
        // If none of the inputs could be assigned a region, no bit is set and nothing is added
        // here.
        if (lclk_seen)
            lclk += regions_used ? lclk_bits.count() : 1;
        if (fclk_seen)
            fclk += fclk_bits.count();
        if (pclk_seen)
            pclk += regions_used ? pclk_bits.count() : 1;
        if (kind8_seen)
            ++kind8;
        // Cleared after each output, so regions are distinct within one output but not across the
        // node: two outputs that reach the same region add 2.
        lclk_bits.clear();
        fclk_bits.clear();
        pclk_bits.clear();
    }
}

// Returns 0 when the current device has no placement data or no region information, which makes
// the caller skip the region cases.
int rpt_get_clock_region_count(int type) {
    const DYGR_CLOCK_REGION_INFO* info = clock_region_info_of(DMGR_UTILITY::get_current_device());
    return info != nullptr ? static_cast<int>(info->get_clock_region_list(type).size()) : 0;
}

// Returns the region's position plus one, so that 0 is free for an atom without a location or
// outside the regions. The FCLK and PCLK look-ups count from 0 instead and must not be mixed with
// this one.
int rpt_find_lclk_region_of_atom(const CDB_ATOM_NODE* atom, const DEV_DEVICE* device) {
    const DYGR_CLOCK_REGION_INFO* ygr_clock_region_info = clock_region_info_of(device);
    RPT_ASSERT(ygr_clock_region_info != NULL);
    const std::vector<DYGR_CLOCK_REGION>* regions =
        &ygr_clock_region_info->get_clock_region_list(LCLK_REGIONS);
    // The same fallback as in count_used_clock_regions. Both must choose the same list, or the
    // number found here could exceed the count it is checked against.
    if (regions->empty())
        regions = &ygr_clock_region_info->get_clock_region_list(LCLK_REGIONS_ALT);
    int x = 0;
    int y = 0;
    if (!atom_location(atom, device, &x, &y))
        return 0;
    return find_region(*regions, x, y) + 1;
}

// A point outside the regions gives 0, as in the look-up by atom, so the result can serve as an
// index if there is at least one region.
int rpt_find_fclk_region_of_location(int x, int y) {
    const DYGR_CLOCK_REGION_INFO* ygr_clock_region_info =
        clock_region_info_of(DMGR_UTILITY::get_current_device());
    RPT_ASSERT(ygr_clock_region_info != NULL);
    const int region = find_region(ygr_clock_region_info->get_clock_region_list(FCLK_REGIONS), x, y);
    return region < 0 ? 0 : region;
}

int rpt_find_fclk_region_of_atom(const CDB_ATOM_NODE* atom) {
    return find_zero_based_region(atom, DMGR_UTILITY::get_current_device(), FCLK_REGIONS);
}

int rpt_find_pclk_region_of_atom(const CDB_ATOM_NODE* atom, const DEV_DEVICE* device) {
    return find_zero_based_region(atom, device, PCLK_REGIONS);
}

// Derives the number of elements from the placement data: the highest field value in each region
// plus one, summed over the regions. Highest values of 5 and 3 in two regions give 6 + 4 = 10.
int rpt_count_fclk_region_elements() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DYGR_DIE_INFO* dygr = rpt_get_dygr_die_info(device);
    // Both the placement and the routing data must be loaded for the count; otherwise the
    // utility's figure for the element is returned.
    if (dygr == nullptr || !dygr->is_loaded(DEV_DIE_INFO_TYPE_PLACE) ||
        !dygr->is_loaded(DEV_DIE_INFO_TYPE_ROUTE))
        return CUT_RPT_UTILITY::get_dev_elements_available(
            static_cast<DEV_ELEMENT_ENUM>(FCLK_REGION_ELEMENT));
    // A device that does not have the element gives 0 before its locations are asked for.
    if (device->get_basic_info()->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(FCLK_REGION_ELEMENT)) ==
        nullptr)
        return 0;
    const DYGR_PLACE_INFO* place = dygr->get_place_info();
    const int number_of_fclk_regions = rpt_get_clock_region_count(FCLK_REGIONS);
    std::vector<int> highest(static_cast<size_t>(number_of_fclk_regions), 0);
    for (unsigned location : place->gids(static_cast<DEV_ELEMENT_ENUM>(FCLK_REGION_ELEMENT))) {
        if (location == CDB_ATOM_UNPLACED)
            continue;
        int x = 0;
        int y = 0;
        int field = 0;
        place->get_location_field(location, LOCATION_FIELD_X, &x);
        place->get_location_field(location, LOCATION_FIELD_Y, &y);
        place->get_location_field(location, LOCATION_FIELD_1, &field);
        const int octant = rpt_find_fclk_region_of_location(x, y);
        RPT_ASSERT(octant >= 0 && octant < number_of_fclk_regions);
        // The field is taken as numbered from 0 within a region, so the maximum is kept and one is
        // added in the sum below.
        highest[static_cast<size_t>(octant)] = std::max(highest[static_cast<size_t>(octant)], field);
    }
    int total = 0;
    for (int value : highest)
        total += value + 1;
    return total;
}

// Counts the locations of one fixed element whose field equals the value. The fallback element
// matters only without placement data, when the utility's figure for it is returned instead.
int rpt_count_element_locations_with_property(int value, DEV_ELEMENT_ENUM fallback) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DYGR_PLACE_INFO* place = rpt_get_place_info(device);
    if (place == nullptr)
        return CUT_RPT_UTILITY::get_dev_elements_available(fallback);
    if (device->get_basic_info()->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(PROPERTY_ELEMENT)) ==
        nullptr)
        return 0;
    int count = 0;
    for (unsigned location : place->gids(static_cast<DEV_ELEMENT_ENUM>(PROPERTY_ELEMENT))) {
        int attribute = 0;
        // The order matters: an unplaced location is not looked up, and the attribute is compared
        // only after a successful read. Otherwise a failed read could match a value of 0.
        if (location != CDB_ATOM_UNPLACED &&
            place->get_location_field(location, LOCATION_FIELD_1, &attribute) && attribute == value)
            ++count;
    }
    return count;
}
