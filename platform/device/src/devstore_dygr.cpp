/*
 * Builds the in-memory records of a die and answers queries on them: sites, routing elements,
 * block ports, blacklists and crosstalk. The records come either from a JSON file through
 * DYGR_DIE_DATA_READER or from code through DYGR_DIE_BUILDER, and both finish by moving them into
 * a DYGR_DIE_INFO. Fan-ins and the block port index are derived from the finished elements, so
 * both paths compute them after the elements and port classes are in. A site is named by its index
 * in m_sites, a routing element by a gid that get_node_id turns into a position in m_elements.
 */
#include "devstore_dygr.h"

#include <algorithm>
#include <map>

#include "core_msg.h"
#include "devstore_catalogue.h"
#include "unidev.h"

namespace {

// Lets lookups that return a reference hand back an empty list that outlives the call when a type
// or cell has no entries.
const std::vector<unsigned>& empty_ids() {
    static const std::vector<unsigned> none;
    return none;
}

// Binary search over a table sorted by type, as add_by_type keeps it. The fallback comes back by
// reference, so it has to outlive the result; the callers pass function-local statics.
template <class T>
const T& find_by_type(const std::vector<std::pair<int, T>>& table, int type, const T& fallback) {
    auto it = std::lower_bound(table.begin(), table.end(), type,
                               [](const std::pair<int, T>& e, int v) { return e.first < v; });
    return it != table.end() && it->first == type ? it->second : fallback;
}

// Finds the entry for a type or inserts an empty one at its sorted place, which is what keeps the
// binary search in find_by_type valid: adding 5 to a table with 3 and 9 puts it before the 9. Use
// the reference at once, since a later insertion can move the entries.
template <class T>
T& add_by_type(std::vector<std::pair<int, T>>& table, int type) {
    auto it = std::lower_bound(table.begin(), table.end(), type,
                               [](const std::pair<int, T>& e, int v) { return e.first < v; });
    if (it == table.end() || it->first != type)
        it = table.insert(it, {type, T{}});
    return it->second;
}

// An unknown word and a missing direction both return DEV_DIRECTION_INVALID, so ok is what tells
// them apart: it is false for the unknown word and true for "" and "none".
DEV_DIRECTION_ENUM direction_of(const std::string& text, bool* ok) {
    *ok = true;
    if (text.empty() || text == "none")
        return DEV_DIRECTION_INVALID;
    if (text == "left")
        return DEV_DIRECTION_LEFT;
    if (text == "right")
        return DEV_DIRECTION_RIGHT;
    if (text == "up")
        return DEV_DIRECTION_UP;
    if (text == "down")
        return DEV_DIRECTION_DOWN;
    *ok = false;
    return DEV_DIRECTION_INVALID;
}

}  // namespace

// Reads a die file into the die's records.
struct DYGR_DIE_DATA_READER : DEV_SECTION_READER {
    // The element table that types in the file are checked against. It is held by reference and
    // must outlive the reader.
    const DEV_CATALOGUE& catalogue;

    // Fills the place, route and blacklist records in locals and moves them into the die at the
    // very end, so an exception on the way leaves the die's earlier ones in place. The sections
    // are read in dependency order: block ports need the sites and routing elements, and the
    // blacklist is checked against both.
    void read(DYGR_DIE_INFO& die) {
        nlohmann::json doc = dev_read_json_file(file);
        if (!doc.is_object())
            throw DEV_DATA_ERROR(file + ": expected an object");
        auto place = std::make_unique<DYGR_PLACE_INFO>();
        auto route = std::make_unique<DYGR_ROUTE_INFO>();
        auto black = std::make_unique<DYGR_BLACKLISTING>();
        int cols = 0, rows = 0;
        try {
            cols = doc.at("columns").get<int>();
            rows = doc.at("rows").get<int>();
        } catch (const nlohmann::json::exception&) {
            throw DEV_DATA_ERROR(file + ": \"columns\" and \"rows\" must be whole numbers");
        }
        if (cols <= 0 || rows <= 0)
            throw DEV_DATA_ERROR(file + ": the grid must have at least one column and one row");
        place->m_cols = route->m_width = cols;
        place->m_rows = route->m_height = rows;
        // One list of site indexes per cell, stored column by column. With 10 rows, cell (2, 3) is
        // entry 2 * 10 + 3 = 23; get_location_indexes uses the same formula, so the two must
        // change together.
        place->m_by_location.resize(static_cast<size_t>(cols) * rows);

        const auto& sites = list(doc, "sites");
        for (size_t i = 0; i < sites.size(); ++i) {
            const auto& e = sites[i];
            DYGR_PLACE_SITE site{static_cast<DEV_ELEMENT_ENUM>(get<int>(e, "type", "sites", i)),
                                 get<int>(e, "x", "sites", i), get<int>(e, "y", "sites", i),
                                 get_or<int>(e, "z", 0, "sites", i)};
            check_element(site.type, "sites", i);
            site.excluded = get_or<bool>(e, "excluded", false, "sites", i);
            if (site.x < 0 || site.x >= cols || site.y < 0 || site.y >= rows)
                fail("sites", i, "", "location outside the grid");
            // Taken before the push_back, so it is the position the new site is about to get. The
            // cell list, the type list and the block maps all refer to the site by this number.
            unsigned index = static_cast<unsigned>(place->m_sites.size());
            place->m_sites.push_back(site);
            place->m_by_location[static_cast<size_t>(site.x) * rows + site.y].push_back(index);
            add_by_type(place->m_by_type, site.type).push_back(index);
            // Overrides the block type of this one site. Without it get_block_type falls back to
            // the site's element type.
            if (e.contains("block"))
                place->m_block_types[index] = static_cast<uint16_t>(get<int>(e, "block", "sites", i));
            if (e.contains("in_block"))
                place->m_block_map[index] = static_cast<unsigned>(get<int>(e, "in_block", "sites", i));
        }
        // A site may name an enclosing block that comes later in the list, so this check has to
        // wait until all sites are read. A negative number was cast to a huge unsigned value and
        // is caught here too.
        for (const auto& [index, block] : place->m_block_map)
            if (block >= place->m_sites.size())
                fail("sites", index, "in_block", "names no site");
        place->m_tiles.set_one_tile_per_cell(cols, rows);

        const auto& regions = list(doc, "clock_regions");
        for (size_t i = 0; i < regions.size(); ++i) {
            const auto& e = regions[i];
            DYGR_CLOCK_REGION region;
            region.m_type = get<int>(e, "type", "clock_regions", i);
            region.m_name = get_or<std::string>(e, "name", "", "clock_regions", i);
            auto ll = get<std::vector<int>>(e, "lower_left", "clock_regions", i);
            auto ur = get<std::vector<int>>(e, "upper_right", "clock_regions", i);
            if (ll.size() != 2 || ur.size() != 2)
                fail("clock_regions", i, region.m_name, "corners are [x, y] pairs");
            region.m_lower_left = {ll[0], ll[1]};
            region.m_upper_right = {ur[0], ur[1]};
            // Both corners belong to the region, so the upper right one may be at most (cols - 1,
            // rows - 1), and a region of a single cell has two equal corners.
            if (ll[0] > ur[0] || ll[1] > ur[1] || ll[0] < 0 || ll[1] < 0 || ur[0] >= cols || ur[1] >= rows)
                fail("clock_regions", i, region.m_name, "corners outside the grid or inverted");
            // The region is kept as two copies, one in the full list and one in the list of its
            // type. A change made to one later does not reach the other.
            place->m_clock_regions.m_regions.push_back(region);
            add_by_type(place->m_clock_regions.m_by_type, region.m_type).push_back(region);
        }

        const auto& elements = list(doc, "routing");
        // Sized for the whole section before the loop, so the reference re stays valid and a
        // fan-out may point to an element that has not been read yet.
        route->m_elements.resize(elements.size());
        for (size_t i = 0; i < elements.size(); ++i) {
            const auto& e = elements[i];
            DYGR_ROUTE_ELEMENT& re = route->m_elements[i];
            re.m_type = static_cast<DEV_ELEMENT_ENUM>(get<int>(e, "type", "routing", i));
            const DEV_ELEMENT_DESC* desc = check_element(re.m_type, "routing", i);
            re.m_x = get<int>(e, "x", "routing", i);
            re.m_y = get<int>(e, "y", "routing", i);
            re.m_index = get_or<int>(e, "index", 0, "routing", i);
            re.m_z = get_or<int>(e, "z", 0, "routing", i);
            re.m_length = get_or<int>(e, "length", 1, "routing", i);
            // An unnamed element gets its symbol and position as its name, ending for example in "
            // X3Y4I0" for index 0 at (3, 4). gid_to_string builds the same form for an element
            // whose name is empty.
            re.m_name = get_or<std::string>(e, "name",
                                            desc->get_symbol() + " X" + std::to_string(re.m_x) + "Y" +
                                                std::to_string(re.m_y) + "I" + std::to_string(re.m_index),
                                            "routing", i);
            if (re.m_x < 0 || re.m_x >= cols || re.m_y < 0 || re.m_y >= rows)
                fail("routing", i, re.m_name, "location outside the grid");
            bool ok = false;
            re.m_direction = direction_of(get_or<std::string>(e, "dir", "", "routing", i), &ok);
            if (!ok)
                fail("routing", i, re.m_name, "direction must be left, right, up, down or none");
            auto d = get_or<std::vector<int>>(e, "desc", {}, "routing", i);
            // The descriptor is optional, but a given one must have exactly two values. Without it
            // the element keeps its default descriptor.
            if (!d.empty() && d.size() != 2)
                fail("routing", i, re.m_name, "\"desc\" holds two integers");
            if (d.size() == 2) {
                re.m_descriptor[0] = d[0];
                re.m_descriptor[1] = d[1];
            }
            // The two lists run in parallel: graphs[t] is the graph of the edge to targets[t].
            // Leaving out "graphs" puts all edges of the element in the CRF graph.
            const auto graphs = get_or<std::vector<int>>(e, "graphs", {}, "routing", i);
            const auto targets = get_or<std::vector<int>>(e, "fanout", {}, "routing", i);
            if (!graphs.empty() && graphs.size() != targets.size())
                fail("routing", i, re.m_name, "\"graphs\" holds one graph per fan-out");
            for (size_t t = 0; t < targets.size(); ++t) {
                const int target = targets[t];
                if (target < 0 || static_cast<size_t>(target) >= elements.size())
                    fail("routing", i, re.m_name, "fan-out " + std::to_string(target) + " names no element");
                const unsigned to = DYGR_ROUTE_INFO::get_global_id(static_cast<unsigned>(target));
                re.m_fanout.push_back(to);
                const int graph = graphs.empty() ? DYGR_SUBGRAPH_CRF : graphs[t];
                if (graph < DYGR_SUBGRAPH_BLC || graph > DYGR_SUBGRAPH_FCD)
                    fail("routing", i, re.m_name, "a graph is 1 (BLC), 2 (CRF) or 3 (FCD)");
                // CRF is the default and gets no entry, which keeps the map small;
                // get_top_level_graph_from_edge reads a missing entry as CRF. A fan-out of [5, 8]
                // with graphs [2, 1] stores just the edge to element 8, as graph 1.
                if (graph != DYGR_SUBGRAPH_CRF)
                    route->m_edge_graphs[DYGR_ROUTE_INFO::edge_key(
                        DYGR_ROUTE_INFO::get_global_id(static_cast<unsigned>(i)), to)] = graph;
            }
            add_by_type(route->m_by_type, re.m_type).push_back(DYGR_ROUTE_INFO::get_global_id(unsigned(i)));
        }
        // Needs the fan-out of every element, so it cannot move into the loop above.
        route->link_fanins();

        const auto& classes = list(doc, "blc_ports");
        for (size_t i = 0; i < classes.size(); ++i) {
            const auto& e = classes[i];
            const auto element = static_cast<DEV_ELEMENT_ENUM>(get<int>(e, "element", "blc_ports", i));
            const auto block = static_cast<DEV_ELEMENT_ENUM>(get<int>(e, "block", "blc_ports", i));
            check_element(element, "blc_ports", i);
            check_element(block, "blc_ports", i);
            DYGR_ROUTE_INFO::BLC_PORT_CLASS port_class{block, {}};
            const auto& ports = list(e, "ports");
            for (size_t k = 0; k < ports.size(); ++k) {
                const int type = get<int>(ports[k], "type", "blc_ports", i);
                if (type < BLC_PORT_TYPE_INPUT || type > BLC_PORT_TYPE_BIDIR)
                    fail("blc_ports", i, "", "a port type is 1, 2 or 3");
                // The order of the ports carries meaning: an element's index selects the port at
                // that position, as get_blc_port_info shows.
                port_class.ports.emplace_back(get<std::string>(ports[k], "name", "blc_ports", i),
                                              static_cast<BLC_PORT_TYPE>(type));
            }
            // Assigning to the entry replaces an earlier class of the same element type, so the
            // last one in the file counts.
            add_by_type(route->m_blc_port_classes, element) = std::move(port_class);
        }
        // Runs after the last class is added because the index keeps pointers into the class
        // table, and after the sites are read because it looks up each port's block there.
        route->index_blc_ports(*place);

        const auto& pairs = list(doc, "vepi_pairs");
        for (size_t i = 0; i < pairs.size(); ++i) {
            const auto [first, second] = gid_pair(pairs[i], "vepi_pairs", i, elements.size());
            route->m_vepi_pairs.emplace_back(first, second);
            route->index_vepi_pair(first, second);
        }

        if (doc.contains("blacklist")) {
            const auto& b = doc["blacklist"];
            for (int loc : get_or<std::vector<int>>(b, "locations", {}, "blacklist", 0)) {
                if (loc < 0 || size_t(loc) >= place->m_sites.size())
                    fail("blacklist", 0, "", "location " + std::to_string(loc) + " names no site");
                black->m_locations.push_back(unsigned(loc));
            }
            for (int index : get_or<std::vector<int>>(b, "routing", {}, "blacklist", 0)) {
                if (index < 0 || size_t(index) >= elements.size())
                    fail("blacklist", 0, "", "routing element " + std::to_string(index) + " does not exist");
                black->m_gids.push_back(DYGR_ROUTE_INFO::get_global_id(unsigned(index)));
            }
            // is_location_blacklisted and is_gid_blacklisted use a binary search, which gives
            // wrong answers on unsorted lists. The file may list the entries in any order.
            std::sort(black->m_locations.begin(), black->m_locations.end());
            std::sort(black->m_gids.begin(), black->m_gids.end());
        }
        // The section's presence matters, not just its content: an empty list still creates a
        // crosstalk record without aggressors, while a file without the section creates none.
        if (doc.contains("crosstalk")) {
            auto crosstalk = std::make_unique<DYGR_CROSSTALK_INFO>();
            const auto& xpairs = list(doc, "crosstalk");
            for (size_t i = 0; i < xpairs.size(); ++i) {
                const auto [victim, aggressor] = gid_pair(xpairs[i], "crosstalk", i, elements.size());
                crosstalk->m_by_victim[victim].emplace_back(aggressor);
            }
            die.m_crosstalk = std::move(crosstalk);
        }
        die.m_disabled_ids.clear();
        for (unsigned id : get_or<std::vector<unsigned>>(doc, "disabled_ids", {}, "disabled_ids", 0))
            die.m_disabled_ids.insert(id);
        die.m_place = std::move(place);
        die.m_route = std::move(route);
        die.m_blacklisting = std::move(black);
    }

    // An entry [index, index] of two routing elements, as gids.
    std::pair<unsigned, unsigned> gid_pair(const nlohmann::json& entry, const char* section, size_t i,
                                           size_t elements) const {
        // Stays empty if the entry is not a list of integers, so a wrong type, a wrong count and
        // an index out of range all end in the one message below.
        std::vector<int> p;
        try {
            p = entry.get<std::vector<int>>();
        } catch (const nlohmann::json::exception&) {
        }
        if (p.size() != 2 || p[0] < 0 || p[1] < 0 || size_t(p[0]) >= elements || size_t(p[1]) >= elements)
            fail(section, i, "", "a pair holds two routing element indexes");
        return {DYGR_ROUTE_INFO::get_global_id(unsigned(p[0])),
                DYGR_ROUTE_INFO::get_global_id(unsigned(p[1]))};
    }

    // These hand out the stored records without looking at the loaded flags. The result is null if
    // the die has not been given any records.
    static const DYGR_PLACE_INFO* place_of(const DYGR_DIE_INFO& die) { return die.m_place.get(); }
    static const DYGR_ROUTE_INFO* route_of(const DYGR_DIE_INFO& die) { return die.m_route.get(); }

    // Callers such as the routing loop use the result without a null check, so this relies on fail
    // not returning.
    const DEV_ELEMENT_DESC* check_element(DEV_ELEMENT_ENUM type, const char* section, size_t i) const {
        const DEV_ELEMENT_DESC* desc = catalogue.find_element(type);
        if (desc == nullptr)
            fail(section, i, "",
                 "element type " + std::to_string(int(type)) + " is not in the element table");
        return desc;
    }
};

// Runs the complete reader on a throwaway die and keeps nothing. A DEV_DATA_ERROR goes on to the
// caller here, unlike in the DYGR_DIE_INFO constructor, which turns it into an internal error
// report.
void dygr_check_die_file(const std::string& directory, const std::string& die,
                         const DEV_CATALOGUE& catalogue) {
    DYGR_DIE_INFO scratch("");  // an empty name reads nothing
    dygr_read_die_file(directory, die, catalogue, scratch);
}

void dygr_read_die_file(const std::string& directory, const std::string& die, const DEV_CATALOGUE& catalogue,
                        DYGR_DIE_INFO& into) {
    // The file name is built from the die name: die "a" in directory "data" is read from
    // "data/die_a.json".
    DYGR_DIE_DATA_READER reader{{directory + "/die_" + die + ".json"}, catalogue};
    reader.read(into);
}

const DYGR_PLACE_INFO* dygr_read_place_data(const DYGR_DIE_INFO& die) {
    return DYGR_DIE_DATA_READER::place_of(die);
}

const DYGR_ROUTE_INFO* dygr_read_route_data(const DYGR_DIE_INFO& die) {
    return DYGR_DIE_DATA_READER::route_of(die);
}

// Records.

const std::vector<DYGR_CLOCK_REGION>& DYGR_CLOCK_REGION_INFO::get_clock_region_list(int type) const {
    static const std::vector<DYGR_CLOCK_REGION> none;
    return find_by_type(m_by_type, type, none);
}

// A cell off the grid gives the empty list instead of an error, so get_gid and get_block_id can
// pass coordinates on without checking them first.
const std::vector<unsigned>& DYGR_PLACE_INFO::get_location_indexes(int col, int row) const {
    if (col < 0 || col >= m_cols || row < 0 || row >= m_rows)
        return empty_ids();
    return m_by_location[static_cast<size_t>(col) * m_rows + row];
}

// A type set for the site wins over its element type. The result is 0 if the index names no site.
uint16_t DYGR_PLACE_INFO::get_block_type(unsigned location_index) const {
    if (location_index >= m_sites.size())
        return 0;
    auto it = m_block_types.find(location_index);
    return it != m_block_types.end() ? it->second : static_cast<uint16_t>(m_sites[location_index].type);
}

// Makes each grid cell its own tile, numbered like the cell lists as x * rows + y. A grid of 4
// columns and 3 rows gets the ids 0 to 11, so the highest id is 11.
void DYGR_TILE_REGION_INFO::set_one_tile_per_cell(int cols, int rows) {
    m_row_length = rows;
    m_map.resize(static_cast<size_t>(cols) * rows);
    for (size_t i = 0; i < m_map.size(); ++i)
        m_map[i] = static_cast<int>(i);
    m_max_tile_id = static_cast<int>(m_map.size()) - 1;
}

const std::vector<DYGR_AGGRESSOR_INFO>& DYGR_CROSSTALK_INFO::get_aggressor_info_vector(
    unsigned victim_gid) const {
    static const std::vector<DYGR_AGGRESSOR_INFO> none;
    auto it = m_by_victim.find(victim_gid);
    return it != m_by_victim.end() ? it->second : none;
}

const std::vector<unsigned>& DYGR_PLACE_INFO::gids(DEV_ELEMENT_ENUM type) const {
    return find_by_type(m_by_type, type, empty_ids());
}

// For a site the gid is its index in m_sites, with no conversion as for routing elements. If two
// sites share type, x, y and z, the one added first is returned.
unsigned DYGR_PLACE_INFO::get_gid(DEV_ELEMENT_ENUM type, int x, int y, int z) const {
    for (unsigned index : get_location_indexes(x, y)) {
        const DYGR_PLACE_SITE& site = m_sites[index];
        if (site.type == type && site.z == z)
            return index;
    }
    return DEV_ILLEGAL_GLOBAL_ID;
}

// All excluded sites share one static object, so the pointer tells whether a site is excluded but
// does not identify it.
const DYGR_PLACE_EXCLUSION* DYGR_PLACE_SITE::get_exclusion() const {
    static const DYGR_PLACE_EXCLUSION s_exclusion;
    return excluded ? &s_exclusion : nullptr;
}

// The position is the port type's number: 1 is INPUT and 3 is BIDIR, the same range the reader
// accepts in "blc_ports".
const char* const BLC_PORT_TYPE_ENUM_TO_STRING[4] = {"NONE", "INPUT", "OUTPUT", "BIDIR"};

bool DYGR_PLACE_INFO::get_location(unsigned location_index, int* x, int* y) const {
    if (location_index >= m_sites.size())
        return false;
    *x = m_sites[location_index].x;
    *y = m_sites[location_index].y;
    return true;
}

// Reads one coordinate by its field number: 1 is z, 13 is x and 14 is y. An unknown field or site
// returns false and leaves *value untouched.
bool DYGR_PLACE_INFO::get_location_field(unsigned location_index, int field, int* value) const {
    if (location_index >= m_sites.size())
        return false;
    const DYGR_PLACE_SITE& site = m_sites[location_index];
    switch (field) {
        case 1:
            *value = site.z;
            return true;
        case 13:
            *value = site.x;
            return true;
        case 14:
            *value = site.y;
            return true;
        default:
            return false;
    }
}

// Packs the position into one 64-bit word and the type and index into another, then mixes them
// with different multipliers. The casts through uint32_t stop a negative number from spilling its
// sign bits into the other half. The final shift brings high bits down, because the callers mask
// off all but the low ones.
uint64_t DYGR_ROUTE_INFO::gid_key_hash(DEV_ELEMENT_ENUM type, int index, int x, int y) {
    uint64_t h =
        (uint64_t{static_cast<uint32_t>(x)} << 32 | static_cast<uint32_t>(y)) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t{static_cast<uint32_t>(type)} << 32 | static_cast<uint32_t>(index)) * 0xC2B2AE3D27D4EB4Full;
    return h ^ (h >> 29);
}

// Builds the hash table behind get_gid on first use and again once the number of elements has
// changed. That count is the one thing compared, so an element's type, index and position must be
// final before the first lookup. The lock covers the build, and callers get a shared pointer that
// keeps their table alive even if it is replaced meanwhile.
std::shared_ptr<const DYGR_ROUTE_INFO::GID_INDEX> DYGR_ROUTE_INFO::gid_index() const {
    std::lock_guard<std::mutex> lock(m_gid_index_mutex);
    if (m_gid_index != nullptr && m_gid_index->elements == m_elements.size())
        return m_gid_index;
    auto index = std::make_shared<GID_INDEX>();
    index->elements = m_elements.size();
    // A power of two lets the mask stand in for a modulo. Growing to at least one and a half times
    // the element count leaves free slots, without which the probe loops would not end on a
    // missing key. 100 elements need 150 slots and get 256; an empty die gets 16.
    size_t size = 16;
    while (size < m_elements.size() + m_elements.size() / 2)
        size *= 2;
    index->slots.assign(size, 0);
    const size_t mask = size - 1;
    // In ascending gid order, so the first of equal elements is the one found.
    for (size_t i = 0; i < m_elements.size(); ++i) {
        const DYGR_ROUTE_ELEMENT& e = m_elements[i];
        for (size_t at = gid_key_hash(e.m_type, e.m_index, e.m_x, e.m_y) & mask;; at = (at + 1) & mask) {
            unsigned& slot = index->slots[at];
            // Zero marks a free slot, so the scheme depends on no element having gid 0. A slot
            // taken by a different element sends the search on to the next one, wrapping round at
            // the end.
            if (slot == 0) {
                slot = get_global_id(static_cast<unsigned>(i));
                break;
            }
            const DYGR_ROUTE_ELEMENT& other = m_elements[get_node_id(slot)];
            if (other.m_type == e.m_type && other.m_index == e.m_index && other.m_x == e.m_x &&
                other.m_y == e.m_y)
                break;
        }
    }
    m_gid_index = std::move(index);
    return m_gid_index;
}

unsigned DYGR_ROUTE_INFO::get_gid(DEV_ELEMENT_ENUM type, int index, int x, int y) const {
    // Held for the whole search, so a rebuild by another thread cannot free the table under it.
    const std::shared_ptr<const GID_INDEX> table = gid_index();
    const size_t mask = table->slots.size() - 1;
    for (size_t at = gid_key_hash(type, index, x, y) & mask;; at = (at + 1) & mask) {
        const unsigned gid = table->slots[at];
        // A free slot ends the search: had the element been in the table, it would have been
        // placed here or earlier on this path.
        if (gid == 0)
            return DEV_ILLEGAL_GLOBAL_ID;
        const DYGR_ROUTE_ELEMENT& e = m_elements[get_node_id(gid)];
        if (e.m_type == type && e.m_index == index && e.m_x == x && e.m_y == y)
            return gid;
    }
}

const std::vector<unsigned>& DYGR_ROUTE_INFO::gids(DEV_ELEMENT_ENUM type) const {
    return find_by_type(m_by_type, type, empty_ids());
}

const std::vector<unsigned>& DYGR_ROUTE_INFO::no_gids() {
    return empty_ids();
}

// Derives the fan-in lists from the fan-out lists. It clears them first, so it can run again after
// the fan-outs change. Fan-ins come in ascending order of their source, and an edge listed twice
// appears twice: if elements 0 and 2 drive element 1, its list holds the gids of 0 and then 2.
void DYGR_ROUTE_INFO::link_fanins() {
    // Counting first lets each list reserve its exact size, which avoids regrowing many small
    // vectors.
    std::vector<unsigned> count(m_elements.size(), 0);
    for (const DYGR_ROUTE_ELEMENT& e : m_elements)
        for (unsigned gid : e.m_fanout)
            ++count[get_node_id(gid)];
    for (size_t i = 0; i < m_elements.size(); ++i) {
        m_elements[i].m_fanin.clear();
        m_elements[i].m_fanin.reserve(count[i]);
    }
    for (size_t i = 0; i < m_elements.size(); ++i)
        for (unsigned gid : m_elements[i].m_fanout)
            m_elements[get_node_id(gid)].m_fanin.push_back(get_global_id(static_cast<unsigned>(i)));
}

// Here index is a position in the list of elements of this type, not the m_index of an element.
// Output pointers may be null when a value is not wanted.
bool DYGR_ROUTE_INFO::get_element_descriptor(DEV_ELEMENT_ENUM type, int index, int* first, int* second,
                                             std::string* name) const {
    const std::vector<unsigned>& of_type = gids(type);
    if (index < 0 || static_cast<size_t>(index) >= of_type.size())
        return false;
    const DYGR_ROUTE_ELEMENT& e = m_elements[get_node_id(of_type[index])];
    if (first)
        *first = e.get_descriptor(0);
    if (second)
        *second = e.get_descriptor(1);
    if (name)
        *name = e.get_name();
    return true;
}

const DYGR_ROUTE_INFO::BLC_PORT_CLASS* DYGR_ROUTE_INFO::find_blc_port_class(DEV_ELEMENT_ENUM element) const {
    // Serves as a marker for "not found". Comparing its address rather than its content means that
    // a real class with no ports is still found.
    static const BLC_PORT_CLASS none{DEV_ELEMENT_INVALID, {}};
    const BLC_PORT_CLASS& found = find_by_type(m_blc_port_classes, element, none);
    return &found != &none ? &found : nullptr;
}

// Returns 0 when to_gid is not in the fan-out, which is distinct from the graph numbers 1 to 3.
// The fan-out has to be searched first, since an edge without a map entry would otherwise pass for
// CRF.
int DYGR_ROUTE_INFO::get_top_level_graph_from_edge(unsigned from_gid, unsigned to_gid,
                                                   DEV_ELEMENT_ENUM) const {
    const std::vector<unsigned>& out = fanout(from_gid);
    if (std::find(out.begin(), out.end(), to_gid) == out.end())
        return 0;
    auto it = m_edge_graphs.find(edge_key(from_gid, to_gid));
    return it != m_edge_graphs.end() ? it->second : DYGR_SUBGRAPH_CRF;
}

// The index picks the port within the class of the element type. Null outputs are skipped, so
// is_top_level_blc_port can call this purely to learn whether such a port exists.
bool DYGR_ROUTE_INFO::get_blc_port_info(DEV_ELEMENT_ENUM element, int index, DEV_ELEMENT_ENUM* block_type,
                                        std::string* port_name, BLC_PORT_TYPE* port_type) const {
    const BLC_PORT_CLASS* port_class = find_blc_port_class(element);
    if (port_class == nullptr || index < 0 || static_cast<size_t>(index) >= port_class->ports.size())
        return false;
    const auto& port = port_class->ports[static_cast<size_t>(index)];
    if (block_type)
        *block_type = port_class->block_type;
    if (port_name)
        *port_name = port.first;
    if (port_type)
        *port_type = port.second;
    return true;
}

bool DYGR_ROUTE_INFO::is_top_level_blc_port(unsigned gid) const {
    const DYGR_ROUTE_ELEMENT* e = get_route_element(gid);
    return e != nullptr && get_blc_port_info(e->m_type, e->m_index, nullptr, nullptr);
}

// Searches the ports that index_blc_ports attached to the block. Both name and type must match, so
// an input and an output of the same name stay distinct. ref.index needs no check here, as it was
// checked when the index was built.
unsigned DYGR_ROUTE_INFO::get_block_icd_port_gid(unsigned block_gid, const std::string& port_name,
                                                 BLC_PORT_TYPE type) const {
    auto it = m_block_ports.find(block_gid);
    if (it == m_block_ports.end())
        return DEV_ILLEGAL_GLOBAL_ID;
    for (const BLC_PORT_REF& ref : it->second) {
        const auto& port = ref.port_class->ports[static_cast<size_t>(ref.index)];
        if (port.second == type && port.first == port_name)
            return ref.gid;
    }
    return DEV_ILLEGAL_GLOBAL_ID;
}

std::string DYGR_ROUTE_INFO::gid_to_string(unsigned gid) const {
    const DYGR_ROUTE_ELEMENT* e = get_route_element(gid);
    if (e == nullptr)
        return "(no element)";
    if (!e->m_name.empty())
        return e->m_name;
    // Reached for elements added without a name. If the table does not know the type, its number
    // takes the place of the symbol.
    const DEV_ELEMENT_DESC* desc = dev_catalogue().find_element(e->m_type);
    return (desc != nullptr ? desc->get_symbol() : std::to_string(int(e->m_type))) + " X" +
           std::to_string(e->m_x) + "Y" + std::to_string(e->m_y) + "I" + std::to_string(e->m_index);
}

// Attaches each port element to the site of its class's block type at the same x, y and z.
// Elements with an index beyond the class's ports, or with no such site, are left out. The entries
// point into m_blc_port_classes, so adding a class afterwards means running this again.
void DYGR_ROUTE_INFO::index_blc_ports(const DYGR_PLACE_INFO& place) {
    m_block_ports.clear();
    for (size_t i = 0; i < m_elements.size(); ++i) {
        const DYGR_ROUTE_ELEMENT& e = m_elements[i];
        const BLC_PORT_CLASS* port_class = find_blc_port_class(e.m_type);
        if (port_class == nullptr || e.m_index < 0 ||
            static_cast<size_t>(e.m_index) >= port_class->ports.size())
            continue;
        const unsigned block = place.get_gid(port_class->block_type, e.m_x, e.m_y, e.m_z);
        if (block != DEV_ILLEGAL_GLOBAL_ID)
            m_block_ports[block].push_back({port_class, e.m_index, get_global_id(static_cast<unsigned>(i))});
    }
}

bool DYGR_BLACKLISTING::is_location_blacklisted(unsigned location_index) const {
    return std::binary_search(m_locations.begin(), m_locations.end(), location_index);
}

bool DYGR_BLACKLISTING::is_gid_blacklisted(unsigned gid) const {
    return std::binary_search(m_gids.begin(), m_gids.end(), gid);
}

DYGR_DIE_INFO::DYGR_DIE_INFO(const std::string& die_name) : m_name(die_name) {
    // An empty name gives a die without records, ready to be filled by dygr_read_die_file or
    // DYGR_DIE_BUILDER::install.
    if (die_name.empty())
        return;
    try {
        DYGR_DIE_DATA_READER reader{{dev_data_directory() + "/die_" + die_name + ".json"}, dev_catalogue()};
        reader.read(*this);
    } catch (const DEV_DATA_ERROR& e) {
        MSG_INTERNAL_ERROR::report_varg("DEV", __FILE__, __LINE__, "Device data file %s", e.what());
    }
}

DYGR_DIE_INFO::~DYGR_DIE_INFO() = default;

// Reports the flags that load_data, unload_data and install change, which is a separate matter
// from whether the records exist.
bool DYGR_DIE_INFO::is_loaded(DEV_DIE_INFO_TYPE kind) const {
    switch (kind) {
        case DEV_DIE_INFO_TYPE_PLACE:
            return m_place_loaded;
        case DEV_DIE_INFO_TYPE_ROUTE:
            return m_route_loaded;
        case DEV_DIE_INFO_TYPE_CONFIG:
            return m_config_loaded;
        case DEV_DIE_INFO_TYPE_ICNAME:
            return m_icname_loaded;
    }
    return false;
}

// Reads no file: place and route records must already be in the die, and loading just sets the
// flag of the kind. It fails if the record is missing or set_load_failure asked for a failure, and
// loading a loaded kind succeeds again.
bool DYGR_DIE_INFO::load_data(DEV_DIE_INFO_TYPE kind, const std::string&) {
    // A failed load leaves what was loaded before.
    const auto load = [](bool can_load, bool& loaded) { return can_load && (loaded = true); };
    switch (kind) {
        case DEV_DIE_INFO_TYPE_PLACE:
            return load(!m_fail_place && m_place != nullptr, m_place_loaded);
        case DEV_DIE_INFO_TYPE_ROUTE:
            return load(!m_fail_route && m_route != nullptr, m_route_loaded);
        case DEV_DIE_INFO_TYPE_CONFIG:
            return load(!m_fail_config, m_config_loaded);
        case DEV_DIE_INFO_TYPE_ICNAME:
            // Counts every successful load, repeated ones included, while m_icname_releases counts
            // just the changes from loaded to unloaded. Two loads and two unloads in a row
            // therefore give 2 and 1.
            m_icname_loads += m_fail_icname ? 0 : 1;
            return load(!m_fail_icname, m_icname_loaded);
    }
    return false;
}

// Clears the flag and keeps the record, so a later load_data brings the kind back without reading
// the file.
void DYGR_DIE_INFO::unload_data(DEV_DIE_INFO_TYPE kind) {
    if (kind == DEV_DIE_INFO_TYPE_PLACE)
        m_place_loaded = false;
    else if (kind == DEV_DIE_INFO_TYPE_ROUTE)
        m_route_loaded = false;
    else if (kind == DEV_DIE_INFO_TYPE_CONFIG)
        m_config_loaded = false;
    else if (kind == DEV_DIE_INFO_TYPE_ICNAME && m_icname_loaded)
        m_icname_loaded = false, ++m_icname_releases;
}

// Affects later load_data calls until it is set back to false. A kind that is loaded at this point
// stays loaded.
void DYGR_DIE_INFO::set_load_failure(DEV_DIE_INFO_TYPE kind, bool fail) {
    if (kind == DEV_DIE_INFO_TYPE_PLACE)
        m_fail_place = fail;
    else if (kind == DEV_DIE_INFO_TYPE_ROUTE)
        m_fail_route = fail;
    else if (kind == DEV_DIE_INFO_TYPE_CONFIG)
        m_fail_config = fail;
    else if (kind == DEV_DIE_INFO_TYPE_ICNAME)
        m_fail_icname = fail;
}

bool DYGR_DIE_INFO::is_router_id(unsigned gid) const {
    // Uses m_route directly, so the answer does not depend on the route data being marked as
    // loaded.
    const DYGR_ROUTE_ELEMENT* e = m_route ? m_route->get_route_element(gid) : nullptr;
    const DEV_ELEMENT_DESC* desc = e ? dev_catalogue().find_element(e->get_element_enum()) : nullptr;
    return desc != nullptr && desc->is_router();
}

std::string DYGR_DIE_INFO::gid_to_string(unsigned gid) const {
    const DYGR_ROUTE_INFO* route = get_route_info();
    return route != nullptr ? route->gid_to_string(gid) : std::string();
}

// Counts the cells of the grid, so a map given through set_tile_map has no influence on the
// result.
size_t DYGR_DIE_INFO::get_num_tiles() const {
    return m_place
               ? static_cast<size_t>(m_place->get_num_cols()) * static_cast<size_t>(m_place->get_num_rows())
               : 0;
}

void DYGR_BLACKLISTING_LOADER::setup_blacklisting(DYGR_DIE_INFO* die_info) {
    if (die_info != nullptr && die_info->m_blacklisting)
        die_info->m_blacklisting_ready = true;
    if (die_info == nullptr || !die_info->m_blacklisting)
        return;
    DYGR_BLACKLISTING& blacklisting = *die_info->m_blacklisting;
    // Cleared ahead of the early return below, so a repeated call neither duplicates sectors nor
    // keeps those of an earlier blacklist.
    blacklisting.m_fully_blacklisted_sectors.clear();
    const DYGR_PLACE_INFO* place = die_info->get_place_info();
    if (place == nullptr || blacklisting.m_locations.empty())
        return;
    for (const DYGR_CLOCK_REGION& region :
         place->get_clock_region_info()->get_clock_region_list(DYGR_CLOCK_REGION_INFO::SECTOR)) {
        // Clipped to the grid because the builder takes region corners as given; the file reader
        // has already rejected corners outside.
        const int x_end = std::min(region.get_upper_right_corner().x, place->get_num_cols() - 1);
        const int y_end = std::min(region.get_upper_right_corner().y, place->get_num_rows() - 1);
        // A sector without any sites would leave all at true, so any is needed to keep it off the
        // list. For a sector holding sites 4 and 5, a blacklist of just 4 turns all false at site
        // 5, which also ends the loops over the cells.
        bool any = false;
        bool all = true;
        for (int x = std::max(region.get_lower_left_corner().x, 0); all && x <= x_end; ++x)
            for (int y = std::max(region.get_lower_left_corner().y, 0); all && y <= y_end; ++y)
                for (unsigned location : place->get_location_indexes(x, y)) {
                    any = true;
                    all = all && blacklisting.is_location_blacklisted(location);
                }
        if (any && all)
            blacklisting.m_fully_blacklisted_sectors.push_back(region);
    }
}

// Dies built in code.

DYGR_DIE_BUILDER::DYGR_DIE_BUILDER(int columns, int rows)
    : m_place(std::make_unique<DYGR_PLACE_INFO>()),
      m_route(std::make_unique<DYGR_ROUTE_INFO>()),
      m_blacklisting(std::make_unique<DYGR_BLACKLISTING>()) {
    if (columns <= 0 || rows <= 0)
        MSG_INTERNAL_ERROR::report("columns > 0 && rows > 0", "DEV", __FILE__, __LINE__);
    // Both records carry the grid size, since sites are checked against the place record and
    // routing elements against the route record.
    m_place->m_cols = m_route->m_width = columns;
    m_place->m_rows = m_route->m_height = rows;
    m_place->m_by_location.resize(static_cast<size_t>(columns) * rows);
    m_place->m_tiles.set_one_tile_per_cell(columns, rows);
}

DYGR_DIE_BUILDER::~DYGR_DIE_BUILDER() = default;

void DYGR_DIE_BUILDER::set_site_block_type(unsigned location_index, uint16_t block_type) {
    if (location_index >= m_place->m_sites.size())
        MSG_INTERNAL_ERROR::report("location_index names a site", "DEV", __FILE__, __LINE__);
    m_place->m_block_types[location_index] = block_type;
}

// Does what "in_block" does in a die file, except that both sites must have been added before the
// call.
void DYGR_DIE_BUILDER::set_enclosing_block(unsigned location_index, unsigned block_location_index) {
    if (location_index >= m_place->m_sites.size() || block_location_index >= m_place->m_sites.size())
        MSG_INTERNAL_ERROR::report("both location indexes name sites", "DEV", __FILE__, __LINE__);
    m_place->m_block_map[location_index] = block_location_index;
}

// Replaces the one tile per cell that the constructor set up. The three values are stored as
// given, so the caller must make them agree.
void DYGR_DIE_BUILDER::set_tile_map(int row_length, std::vector<int> map, int max_tile_id) {
    m_place->m_tiles.m_row_length = row_length;
    m_place->m_tiles.m_map = std::move(map);
    m_place->m_tiles.m_max_tile_id = max_tile_id;
}

void DYGR_DIE_BUILDER::add_aggressor(unsigned victim_gid, unsigned aggressor_gid) {
    check_gid(victim_gid);
    check_gid(aggressor_gid);
    enable_crosstalk_info();
    m_crosstalk->m_by_victim[victim_gid].emplace_back(aggressor_gid);
}

// Creates the record just once, so calling this after add_aggressor does not lose anything.
// Calling it alone gives a die that has crosstalk data but no aggressors.
void DYGR_DIE_BUILDER::enable_crosstalk_info() {
    if (!m_crosstalk)
        m_crosstalk = std::make_unique<DYGR_CROSSTALK_INFO>();
}

void DYGR_DIE_BUILDER::reserve_routing(size_t elements) {
    m_route->m_elements.reserve(elements);
}

// The site's index is the number of sites before the call. It is not returned, so callers that
// need it for set_enclosing_block or exclude_site have to count along.
void DYGR_DIE_BUILDER::add_site(DEV_ELEMENT_ENUM type, int x, int y, int z) {
    if (dev_catalogue().find_element(type) == nullptr)
        MSG_INTERNAL_ERROR::report_varg(
            "DEV", __FILE__, __LINE__, "element type %d is not in the element table", static_cast<int>(type));
    if (x < 0 || x >= m_place->m_cols || y < 0 || y >= m_place->m_rows)
        MSG_INTERNAL_ERROR::report("site location inside the grid", "DEV", __FILE__, __LINE__);
    unsigned index = static_cast<unsigned>(m_place->m_sites.size());
    m_place->m_sites.push_back({type, x, y, z});
    m_place->m_by_location[static_cast<size_t>(x) * m_place->m_rows + y].push_back(index);
    add_by_type(m_place->m_by_type, type).push_back(index);
}

void DYGR_DIE_BUILDER::add_clock_region(int type, const std::string& name, DYGR_POINT lower_left,
                                        DYGR_POINT upper_right) {
    DYGR_CLOCK_REGION region;
    region.m_type = type;
    region.m_name = name;
    region.m_lower_left = lower_left;
    region.m_upper_right = upper_right;
    m_place->m_clock_regions.m_regions.push_back(region);
    add_by_type(m_place->m_clock_regions.m_by_type, type).push_back(region);
}

void DYGR_DIE_BUILDER::withhold_element_description(unsigned gid) {
    m_route->m_undescribed.insert(gid);
}

unsigned DYGR_DIE_BUILDER::add_routing_element(DEV_ELEMENT_ENUM type, int x, int y, const std::string& name,
                                               int length, DEV_DIRECTION_ENUM direction) {
    if (dev_catalogue().find_element(type) == nullptr)
        MSG_INTERNAL_ERROR::report_varg(
            "DEV", __FILE__, __LINE__, "element type %d is not in the element table", static_cast<int>(type));
    if (x < 0 || x >= m_route->m_width || y < 0 || y >= m_route->m_height)
        MSG_INTERNAL_ERROR::report("routing element location inside the grid", "DEV", __FILE__, __LINE__);
    unsigned gid = DYGR_ROUTE_INFO::get_global_id(static_cast<unsigned>(m_route->m_elements.size()));
    // The index counts the elements of the type at the location.
    const uint64_t place = (static_cast<uint64_t>(static_cast<uint32_t>(type)) << 40) |
                           (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 20) | static_cast<uint32_t>(y);
    // The key holds y in the low 20 bits, x in the next 20 and the type above them, so coordinates
    // below 1048576 cannot run into each other. Three elements of one type added at (2, 3) get the
    // indexes 0, 1 and 2.
    const int index = m_next_index[place]++;
    DYGR_ROUTE_ELEMENT& e = m_route->m_elements.emplace_back();
    e.m_index = index;
    e.m_type = type;
    e.m_x = x;
    e.m_y = y;
    e.m_length = length;
    e.m_direction = direction;
    e.m_name = name;
    // Elements arrive in index order, so each type's list stays ascending.
    add_by_type(m_route->m_by_type, type).push_back(gid);
    return gid;
}

void DYGR_DIE_BUILDER::check_gid(unsigned gid) const {
    if (!m_route->is_valid_gid(gid))
        MSG_INTERNAL_ERROR::report_varg("DEV", __FILE__, __LINE__, "gid %u names no routing element", gid);
}

// Records the edge on the driving element alone; the target's fan-in list is filled when install
// calls link_fanins.
void DYGR_DIE_BUILDER::add_fanout(unsigned from_gid, unsigned to_gid, DYGR_GRAPH_TYPE graph) {
    check_gid(from_gid);
    check_gid(to_gid);
    if (graph < DYGR_SUBGRAPH_BLC || graph > DYGR_SUBGRAPH_FCD)
        MSG_INTERNAL_ERROR::report("graph is BLC, CRF or FCD", "DEV", __FILE__, __LINE__);
    m_route->m_elements[DYGR_ROUTE_INFO::get_node_id(from_gid)].m_fanout.push_back(to_gid);
    const uint64_t key = DYGR_ROUTE_INFO::edge_key(from_gid, to_gid);
    // As in the file reader, CRF is stored as no entry. Erasing matters when an edge was added
    // earlier with another graph, which would otherwise stay in force.
    if (graph != DYGR_SUBGRAPH_CRF)
        m_route->m_edge_graphs[key] = graph;
    else
        m_route->m_edge_graphs.erase(key);
}

// index_blc_ports matches a port to its block by z as well as x and y, so z has to be set before
// install to reach the right block.
void DYGR_DIE_BUILDER::set_routing_element_z(unsigned gid, int z) {
    check_gid(gid);
    m_route->m_elements[DYGR_ROUTE_INFO::get_node_id(gid)].m_z = z;
}

void DYGR_DIE_BUILDER::add_blc_port_class(DEV_ELEMENT_ENUM element, DEV_ELEMENT_ENUM block_type,
                                          std::vector<std::pair<std::string, BLC_PORT_TYPE>> ports) {
    for (DEV_ELEMENT_ENUM type : {element, block_type})
        if (dev_catalogue().find_element(type) == nullptr)
            MSG_INTERNAL_ERROR::report_varg("DEV", __FILE__, __LINE__,
                                            "element type %d is not in the element table",
                                            static_cast<int>(type));
    // A second call for the same element type replaces its class. The insertion may also move the
    // other classes, so pointers from find_blc_port_class should not be kept across this call.
    add_by_type(m_route->m_blc_port_classes, element) =
        DYGR_ROUTE_INFO::BLC_PORT_CLASS{block_type, std::move(ports)};
}

// Adds one routing element for each port of the class, at the position of the block, and returns
// their gids in port order. The class and the block's site must both have been added before.
std::vector<unsigned> DYGR_DIE_BUILDER::add_blc_ports(DEV_ELEMENT_ENUM element,
                                                      unsigned block_location_index) {
    const DYGR_ROUTE_INFO::BLC_PORT_CLASS* port_class = m_route->find_blc_port_class(element);
    if (port_class == nullptr)
        MSG_INTERNAL_ERROR::report("the element type has a BLC port class", "DEV", __FILE__, __LINE__);
    if (block_location_index >= m_place->m_sites.size())
        MSG_INTERNAL_ERROR::report("block location names a site", "DEV", __FILE__, __LINE__);
    const DYGR_PLACE_SITE site = m_place->m_sites[block_location_index];
    const size_t count = port_class->ports.size();
    std::vector<unsigned> gids;
    gids.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        const unsigned gid = add_routing_element(element, site.x, site.y);
        DYGR_ROUTE_ELEMENT& e = m_route->m_elements[DYGR_ROUTE_INFO::get_node_id(gid)];
        // Replaces the running index from add_routing_element with the port's position, because
        // the index selects the port. With two blocks of a four-port class in one cell, the second
        // would otherwise get the indexes 4 to 7, which name no port.
        e.m_index = static_cast<int>(k);
        // The site's z ties these ports to this block when several blocks of the type share the
        // cell.
        e.m_z = site.z;
        gids.push_back(gid);
    }
    return gids;
}

void DYGR_DIE_BUILDER::exclude_site(unsigned location_index) {
    if (location_index >= m_place->m_sites.size())
        MSG_INTERNAL_ERROR::report("excluded location names a site", "DEV", __FILE__, __LINE__);
    m_place->m_sites[location_index].excluded = true;
}

void DYGR_DIE_BUILDER::add_vepi_pair(unsigned first_gid, unsigned second_gid) {
    check_gid(first_gid);
    check_gid(second_gid);
    m_route->m_vepi_pairs.emplace_back(first_gid, second_gid);
    m_route->index_vepi_pair(first_gid, second_gid);
}

size_t DYGR_DIE_BUILDER::num_routing_elements() const {
    return m_route->m_elements.size();
}

// Locations may be added in any order, since install sorts the list before the lookups need it.
void DYGR_DIE_BUILDER::add_blacklisted_location(unsigned location_index) {
    if (location_index >= m_place->m_sites.size())
        MSG_INTERNAL_ERROR::report("blacklisted location names a site", "DEV", __FILE__, __LINE__);
    m_blacklisting->m_locations.push_back(location_index);
}

void DYGR_DIE_BUILDER::add_blacklisted_gid(unsigned gid) {
    check_gid(gid);
    m_blacklisting->m_gids.push_back(gid);
}

// Hands the finished records to the die and gives the builder new, empty ones. The derived tables
// come first, because linking and indexing need both records while the builder still owns them.
// The port index stays valid across the move, as the records change owner but not address.
void DYGR_DIE_BUILDER::install(DYGR_DIE_INFO& die) {
    m_route->link_fanins();
    m_route->index_blc_ports(*m_place);
    die.m_place = std::move(m_place);
    die.m_route = std::move(m_route);
    std::sort(m_blacklisting->m_locations.begin(), m_blacklisting->m_locations.end());
    std::sort(m_blacklisting->m_gids.begin(), m_blacklisting->m_gids.end());
    die.m_blacklisting = std::move(m_blacklisting);
    // The new blacklist has not been processed yet, so setup_blacklisting has to run for this die
    // again.
    die.m_blacklisting_ready = false;
    m_blacklisting = std::make_unique<DYGR_BLACKLISTING>();
    // This is null unless an aggressor was added or enable_crosstalk_info was called, and then it
    // removes any crosstalk record the die had.
    die.m_crosstalk = std::move(m_crosstalk);
    die.m_disabled_ids = std::move(m_disabled_ids);
    // A moved-from container is valid but may hold anything, so it is cleared before further use.
    m_disabled_ids.clear();
    // Place and route count as loaded without a load_data call. The config and icname flags are
    // left as they were.
    die.m_place_loaded = true;
    die.m_route_loaded = true;
    m_place = std::make_unique<DYGR_PLACE_INFO>();
    m_route = std::make_unique<DYGR_ROUTE_INFO>();
    m_next_index.clear();
}

// Lists the tiles an element covers, stepping from its own position in its direction. With a grid
// height of 10, an element at (2, 3) going right with length 3 gives 23, 33 and 43. Cells beyond
// the edge of the grid are dropped, and an unknown gid gives an empty list.
std::vector<int> dygr_get_tile_ids(const DYGR_DIE_INFO* die, unsigned gid) {
    std::vector<int> tiles;
    const DYGR_ROUTE_INFO* route = die ? die->get_route_info() : nullptr;
    const DYGR_ROUTE_ELEMENT* e = route ? route->get_route_element(gid) : nullptr;
    if (e == nullptr)
        return tiles;
    int dx = 0, dy = 0;
    switch (e->get_direction()) {
        case DEV_DIRECTION_LEFT:
            dx = -1;
            break;
        case DEV_DIRECTION_RIGHT:
            dx = 1;
            break;
        case DEV_DIRECTION_UP:
            dy = 1;
            break;
        case DEV_DIRECTION_DOWN:
            dy = -1;
            break;
        case DEV_DIRECTION_INVALID:
            break;
    }
    // An element without a direction covers just its own tile whatever its length, and a length of
    // 0 or less still counts as 1.
    int length = dx == 0 && dy == 0 ? 1 : std::max(1, e->get_length());
    for (int i = 0; i < length; ++i) {
        int x = e->get_x() + i * dx, y = e->get_y() + i * dy;
        if (x >= 0 && x < route->get_width() && y >= 0 && y < route->get_height())
            tiles.push_back(x * route->get_height() + y);
    }
    return tiles;
}

// Lists the tiles between two elements, both ends included, walking along x first and then along
// y. With a height of 10, going from (1, 1) to (3, 2) gives 11, 21, 31 and 32. A graph other than
// 0 or -1 gives an empty list.
std::vector<int> dygr_get_tile_ids(const DYGR_DIE_INFO* die, unsigned from_gid, unsigned to_gid, int graph) {
    std::vector<int> tiles;
    const DYGR_ROUTE_INFO* route = die ? die->get_route_info() : nullptr;
    const DYGR_ROUTE_ELEMENT* a = route ? route->get_route_element(from_gid) : nullptr;
    const DYGR_ROUTE_ELEMENT* b = route ? route->get_route_element(to_gid) : nullptr;
    if (a == nullptr || b == nullptr || (graph != 0 && graph != -1))
        return tiles;
    int x = a->get_x(), y = a->get_y();
    tiles.push_back(x * route->get_height() + y);
    while (x != b->get_x()) {
        x += b->get_x() > x ? 1 : -1;
        tiles.push_back(x * route->get_height() + y);
    }
    while (y != b->get_y()) {
        y += b->get_y() > y ? 1 : -1;
        tiles.push_back(x * route->get_height() + y);
    }
    return tiles;
}

// Numbers tiles by the same formula as dygr_get_tile_ids, so the ids of sites and routing elements
// can be compared. Returns -1 if there is no place data or no such site.
int dygr_get_tile_id(const DYGR_DIE_INFO* die, unsigned location_index) {
    const DYGR_PLACE_INFO* place = die ? die->get_place_info() : nullptr;
    int x = 0, y = 0;
    if (place == nullptr || !place->get_location(location_index, &x, &y))
        return -1;
    return x * place->get_num_rows() + y;
}

const UDM_UNFOLDED_INSTANCE* DYGR_UDM_TRANSLATOR::get_unfolded_instance(unsigned block_location) const {
    const std::shared_ptr<UDM_DB> db = m_device->get_udm_db();
    return db != nullptr ? db->find_instance_at_block(block_location) : nullptr;
}

std::shared_ptr<DYGR_UDM_TRANSLATOR> DYGR_UDM_TRANSLATOR::obtain(const DEV_DEVICE* device,
                                                                 const DYGR_ROUTE_INFO* route_info) {
    if (device == nullptr)
        return nullptr;
    // Holds weak pointers, so the cache does not keep a translator alive by itself. Callers with
    // the same device and route info share one translator while any of them holds it; after that,
    // lock returns null and a new one is made.
    static std::map<std::pair<const DEV_DEVICE*, const DYGR_ROUTE_INFO*>, std::weak_ptr<DYGR_UDM_TRANSLATOR>>
        s_translators;
    std::weak_ptr<DYGR_UDM_TRANSLATOR>& kept = s_translators[{device, route_info}];
    std::shared_ptr<DYGR_UDM_TRANSLATOR> translator = kept.lock();
    if (translator == nullptr) {
        translator = std::make_shared<DYGR_UDM_TRANSLATOR>(device);
        kept = translator;
    }
    return translator;
}

void DYGR_DIE_INFO::set_up_graph_type(int type, const std::string&) {
    // Each call is recorded, repeated types included. A type equal to the config, route or place
    // kind also loads that kind if needed, while other types have no further effect.
    m_set_up_graph_types.push_back(type);
    for (DEV_DIE_INFO_TYPE kind : {DEV_DIE_INFO_TYPE_CONFIG, DEV_DIE_INFO_TYPE_ROUTE, DEV_DIE_INFO_TYPE_PLACE})
        if (type == kind && !is_loaded(kind))
            load_data(kind);
}

// ---- lookups and data of the routing-information dump ----
unsigned DYGR_PLACE_INFO::get_block_id(int die, int x, int y, int z) const {
    // Die 0 is the one die known here. Unlike get_gid, the search below ignores the element type
    // and takes the first site in the cell with this z.
    if (die != 0)
        return DEV_ILLEGAL_GLOBAL_ID;
    for (unsigned index : get_location_indexes(x, y))
        if (m_sites[index].z == z)
            return index;
    return DEV_ILLEGAL_GLOBAL_ID;
}

// Follows the enclosing blocks outwards until one has no entry: with 7 inside 4 and 4 inside 1,
// site 7 gives 1. A site without an entry is its own outermost block.
unsigned DYGR_PLACE_INFO::get_outermost_block(unsigned location_index) const {
    unsigned block = location_index;
    // A chain without repeats has at most as many links as the map has entries, so this bound ends
    // the walk even if blocks enclose each other in a circle.
    for (size_t steps = 0; steps <= m_block_map.size(); ++steps) {
        auto it = m_block_map.find(block);
        if (it == m_block_map.end())
            break;
        block = it->second;
    }
    return block;
}

unsigned DYGR_ROUTE_INFO::get_port_gid(unsigned block_gid, int usage, int literal) const {
    // The block fills the upper 32 bits, usage starts at bit 16 and literal takes the low 16.
    // add_atom_port packs its key the same way, so both must change together.
    const uint64_t key = uint64_t{block_gid} << 32 | (uint32_t(usage) << 16 | (uint32_t(literal) & 0xFFFFu));
    if (auto it = m_atom_ports.find(key); it != m_atom_ports.end())
        return it->second;
    // Without an explicit entry the port is found by a name made of the two numbers: usage 2 and
    // literal 5 look for the output port "o2.5".
    return get_block_icd_port_gid(block_gid, "o" + std::to_string(usage) + "." + std::to_string(literal),
                                  BLC_PORT_TYPE_OUTPUT);
}

// The outputs are written on success alone, and both pointers must be valid then.
bool DYGR_ROUTE_INFO::get_ic_element(DEV_ELEMENT_ENUM element, int coordinate, DEV_ELEMENT_ENUM* ic_element,
                                     std::string* ic_name) const {
    auto it = m_ic_elements.find({static_cast<int>(element), coordinate});
    if (it == m_ic_elements.end())
        return false;
    *ic_element = it->second.first;
    *ic_name = it->second.second;
    return true;
}

// Form 1 is the IC design name and form 2 the schematic name, in the order set_ic_names stores
// them; other forms give an empty string. An element without stored names still has a form 1 name,
// "ICD_" followed by its usual name.
std::string DYGR_ROUTE_INFO::get_ic_name(unsigned gid, int form) const {
    if (auto it = m_ic_names.find(gid); it != m_ic_names.end())
        return form == 1 ? it->second.first : form == 2 ? it->second.second : std::string();
    return form == 1 && is_valid_gid(gid) ? "ICD_" + gid_to_string(gid) : std::string();
}

void DYGR_DIE_BUILDER::add_atom_port(unsigned block_gid, int usage, int literal, unsigned gid) {
    check_gid(gid);
    const uint64_t key = uint64_t{block_gid} << 32 | (uint32_t(usage) << 16 | (uint32_t(literal) & 0xFFFFu));
    m_route->m_atom_ports[key] = gid;
}

void DYGR_DIE_BUILDER::add_ic_element(DEV_ELEMENT_ENUM element, int coordinate, DEV_ELEMENT_ENUM ic_element,
                                      const std::string& ic_name) {
    m_route->m_ic_elements[{static_cast<int>(element), coordinate}] = {ic_element, ic_name};
}

void DYGR_DIE_BUILDER::set_ic_names(unsigned gid, const std::string& ic_design, const std::string& schematic) {
    check_gid(gid);
    m_route->m_ic_names[gid] = {ic_design, schematic};
}

// Made on first request and then kept, so repeated calls return the same object. It holds a
// pointer back to this die.
DYGR_ROUTE_ASM_INFO* DYGR_DIE_INFO::get_route_asm_info() {
    if (m_route_asm == nullptr)
        m_route_asm = std::make_unique<DYGR_ROUTE_ASM_INFO>(this);
    return m_route_asm.get();
}

const DEV_ELEMENT_DESC* DYGR_DIE_INFO::get_element_desc(unsigned gid) const {
    const DYGR_ROUTE_INFO* route = get_route_info();
    const DYGR_ROUTE_ELEMENT* e = route != nullptr ? route->get_route_element(gid) : nullptr;
    // An element can exist and still count as undescribed. The result is then null even though the
    // element table knows its type.
    if (e != nullptr && !route->is_element_described(gid))
        return nullptr;
    return e != nullptr ? dev_catalogue().find_element(e->get_element_enum()) : nullptr;
}

// The caller's list is replaced, not extended, and it is emptied when there is no route data so
// that no old gids remain in it.
void DYGR_DIE_INFO::get_fanin_gids(unsigned gid, std::vector<unsigned>& fanin) const {
    const DYGR_ROUTE_INFO* route = get_route_info();
    if (route == nullptr) {
        fanin.clear();
        return;
    }
    fanin = route->fanin(gid);
}

// Fields 13 and 14 hold x and y as in get_location_field, but field 1 holds the element's index
// here instead of z. An unknown gid gives a location with no fields set by this method.
DEV_LOCATION DYGR_DIE_INFO::get_location(unsigned gid) const {
    DEV_LOCATION location;
    const DYGR_ROUTE_INFO* route = get_route_info();
    if (const DYGR_ROUTE_ELEMENT* e = route != nullptr ? route->get_route_element(gid) : nullptr) {
        location.set(static_cast<DEV_LOCATION_ENUM>(13), e->get_x());
        location.set(static_cast<DEV_LOCATION_ENUM>(14), e->get_y());
        location.set(static_cast<DEV_LOCATION_ENUM>(1), e->get_index());
    }
    return location;
}

std::string DYGR_DIE_INFO::get_element_name(unsigned gid) const {
    const DYGR_ROUTE_INFO* route = get_route_info();
    // The validity check makes an unknown gid an empty string, where the route record on its own
    // would answer "(no element)".
    return route != nullptr && route->is_valid_gid(gid) ? route->gid_to_string(gid) : std::string();
}

std::string DYGR_DIE_INFO::get_ic_name(unsigned gid, int form) const {
    const DYGR_ROUTE_INFO* route = get_route_info();
    return m_icname_loaded && route != nullptr ? route->get_ic_name(gid, form) : std::string();
}

bool DYGR_ROUTE_ASM_INFO::load_data(const std::string&) {
    if (m_fail || m_die->get_route_info() == nullptr)
        return false;
    ++m_loads;
    m_loaded = true;
    return true;
}

// The bit group of an edge is the target's position in the fan-out list, unless set_bit_group
// stored another: with a fan-out of [8, 12, 5], target 12 is group 1. Edges outside the CRF graph
// and pairs without an edge give -1. The search at the end cannot miss, as the graph lookup has
// already found the edge.
int DYGR_ROUTE_ASM_INFO::get_destination_bit_group(unsigned from_gid, unsigned to_gid) const {
    if (auto it = m_override_groups.find(uint64_t{from_gid} << 32 | to_gid); it != m_override_groups.end())
        return it->second;
    const DYGR_ROUTE_INFO* route = m_die->get_route_info();
    if (route == nullptr ||
        route->get_top_level_graph_from_edge(from_gid, to_gid, DEV_ELEMENT_INVALID) != DYGR_SUBGRAPH_CRF)
        return -1;
    const std::vector<unsigned>& fanout = route->fanout(from_gid);
    return static_cast<int>(std::find(fanout.begin(), fanout.end(), to_gid) - fanout.begin());
}

// Keeps the group an edge already has and replaces its addresses. An edge without one gets 1000
// plus the number of groups stored so far, for example 1002 when two are stored. Storing the group
// makes a second call for the same edge find it again.
void DYGR_ROUTE_ASM_INFO::set_bit_group(unsigned from_gid, unsigned to_gid, std::vector<unsigned> addresses) {
    int group = get_destination_bit_group(from_gid, to_gid);
    if (group < 0)
        group = 1000 + static_cast<int>(m_override_groups.size());
    m_override_groups[uint64_t{from_gid} << 32 | to_gid] = group;
    m_overrides[uint64_t{from_gid} << 32 | uint32_t(group)] = std::move(addresses);
}

// Null means nothing was set for this group, which differs from an empty address list: that one
// makes get_num_bits_in_group return 0.
const std::vector<unsigned>* DYGR_ROUTE_ASM_INFO::overridden(unsigned from_gid, int group) const {
    auto it = m_overrides.find(uint64_t{from_gid} << 32 | uint32_t(group));
    return it != m_overrides.end() ? &it->second : nullptr;
}

// Without an override a group has one bit. The -1 that get_destination_bit_group returns for an
// edge without a group gives 0 bits.
int DYGR_ROUTE_ASM_NODE::get_num_bits_in_group(int group) const {
    if (const std::vector<unsigned>* bits = m_info->overridden(m_gid, group))
        return static_cast<int>(bits->size());
    return group >= 0 ? 1 : 0;
}

DYGR_ROUTE_ASM_BIT DYGR_ROUTE_ASM_NODE::get_single_bit(int group, int position) const {
    // at() throws std::out_of_range for a position beyond the stored addresses.
    if (const std::vector<unsigned>* bits = m_info->overridden(m_gid, group))
        return DYGR_ROUTE_ASM_BIT(bits->at(static_cast<size_t>(position)));
    // Each node has a range of 64 addresses, so node 3 and group 2 give 3 * 64 + 2 = 194. Groups
    // below 64 stay inside their node's range. The position is not used here, as such a group has
    // a single bit.
    return DYGR_ROUTE_ASM_BIT(DYGR_ROUTE_INFO::get_node_id(m_gid) * 64u + static_cast<unsigned>(group));
}
// ---- end of the lookups and data of the routing-information dump ----
