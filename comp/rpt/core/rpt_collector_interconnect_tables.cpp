// The routing usage summary (panel 60): routing-graph nodes of the chip's routing counted by element,
// direct links between logic blocks and their LAB lines, and the feeder row recounted from the netlist.
#include <algorithm>
#include <map>
#include <set>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "atom_cga.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core/rpt_interconnect_tables.h"
#include "core_cfg_ini.h"
#include "devstore_dev.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "rpt_manager_sys.h"

namespace {

// Stored as uint16_t to match the element numbers in the tracked connections and the code lists;
// calls into the device cast them to DEV_ELEMENT_ENUM.
enum : uint16_t {
    ELEMENT_LEB = 45,
    ELEMENT_FEEDER_SOURCE = 49,
    ELEMENT_FEEDER_SINK = 65,
    ELEMENT_LAB_LINE = 279,
    ELEMENT_LAB_RE = 282,
    ELEMENT_FEEDER = 347,
};
constexpr int k_listed_bool = 1;
constexpr int k_name_string = 2;
constexpr int k_feeder_attribute = 46;
constexpr int k_feeder_port_type = 35;
constexpr uint16_t k_feeder_block_type = 31;

const DEV_ELEMENT_DESC* element_desc(const DEV_DEVICE* device, int element) {
    return device->get_basic_info()->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(element));
}

// An element is present only if the device describes it, gives it a total count and that count is
// above zero. The validity test must come before the count is read.
bool element_present(const DEV_DEVICE* device, int element) {
    const DEV_ELEMENT_DESC* desc = element_desc(device, element);
    return desc != nullptr && desc->is_valid_int_enum(DEV_ELEMENT_DESC_INT_TOTAL_COUNT) &&
           desc->get_int_data(DEV_ELEMENT_DESC_INT_TOTAL_COUNT) > 0;
}

// Adds "es" after a final s or x and "s" otherwise, so "mux" becomes "muxes" and "line" becomes
// "lines". The null character stands in for an empty name, on which back() must not be called.
std::string plural_of(const std::string& name) {
    const char last = name.empty() ? '\0' : name.back();
    return name + (last == 's' || last == 'x' ? "es" : "s");
}

// What the count reads: the code of every routing-graph node (0: none; elements[code] its element) and
// whether a tracked connection drives the code's element.
struct ROUTING_CODES {
    // Slot 0 is taken from the start, so real elements get codes from 1 and code 0 is free to mean
    // none.
    std::vector<uint16_t> elements{0};
    // Indexed by routing-graph node id, whereas driven is indexed by code.
    std::vector<uint16_t> table;
    std::vector<uint8_t> driven;
};

// The counts of one part of the routing's nodes, by code and by tracked connection.
struct ROUTING_COUNTS {
    // Has the length of ROUTING_CODES::elements; tracked has the length of the tracked connection
    // list, and both are added up by index.
    std::vector<uint32_t> by_code;
    std::vector<uint32_t> tracked;
};

// Counts the nodes of the routing's element slots [begin, end).
void count_routing_slots(const CDB_RE_ROUTING& routing, size_t begin, size_t end, const ROUTING_CODES& codes,
                         const std::vector<RPT_TRACKED_CONNECTION>& tracked_specifications,
                         ROUTING_COUNTS& counts) {
    const std::vector<uint16_t>& table = codes.table;
    auto code_of = [&table](int32_t id) -> uint16_t {
        // An id beyond the table yields code 0 and is treated like a node without an element.
        const uint32_t index = cdb_re_gid_of(id);
        return index < table.size() ? table[index] : 0;
    };
    // The table's look-ups are scattered: the entry of the node a few slots ahead is fetched while
    // this one is counted, so the fetches overlap instead of stalling one after the other.
    constexpr size_t k_fetch_ahead = 32;
    const size_t slots = routing.size();
    // Parents mostly come just before their children: the last node counted keeps its code.
    int last_node = -1;
    uint16_t last_code = 0;
    for (CDB_RE_ROUTING::NODE_ITER it(&routing, begin); static_cast<size_t>(*it) < end; ++it) {
        const int node = *it;
        // Looks ahead past the end of this part if need be, but not past the routing itself.
        if (static_cast<size_t>(node) + k_fetch_ahead < slots) {
            // Whether the word really is a gid is not tested here: a prefetch changes no result,
            // so a wrong entry costs a little time at most.
            const uint32_t index = cdb_re_gid_of(routing.get_node_id(node + static_cast<int>(k_fetch_ahead)));
            if (index < table.size())
                __builtin_prefetch(&table[index]);
        }
        const int32_t id = routing.get_node_id(node);
        // Slots whose word is not a gid have no entry in the table and are not counted.
        if (!cdb_re_is_gid_word(id))
            continue;
        const uint16_t code = code_of(id);
        if (code == 0)
            continue;
        // Counted before the parent is looked at, so a node without a parent still enters its
        // element's usage.
        ++counts.by_code[code];
        // The previous node is saved before it is overwritten, because the parent test below needs
        // the node counted before this one.
        const int previous = last_node;
        const uint16_t previous_code = last_code;
        last_node = node;
        last_code = code;
        if (codes.driven[code] == 0)
            continue;
        const int parent = routing.stitched_parent(node);
        if (parent < 0)
            continue;
        uint16_t parent_code = previous_code;
        // If node 11 has parent 10 and 10 was counted just before, its code is reused without a
        // table look-up. A part starts with last_node at -1, which no parent reaching this test
        // can equal, so the first node of a part always looks its parent up.
        if (parent != previous) {
            const int32_t parent_id = routing.get_node_id(parent);
            if (!cdb_re_is_gid_word(parent_id))
                continue;
            // This may be code 0, whose element is 0; it matches a tracked connection only if one
            // names driver 0.
            parent_code = code_of(parent_id);
        }
        const uint16_t element = codes.elements[code];
        const uint16_t parent_element = codes.elements[parent_code];
        // The first matching connection takes the node and ends the search, so a pair listed twice
        // is counted under its first entry alone.
        for (size_t i = 0; i < tracked_specifications.size(); ++i)
            if (tracked_specifications[i].driver == parent_element &&
                tracked_specifications[i].driven == element) {
                ++counts.tracked[i];
                break;
            }
    }
}

}  // namespace

// Adds to the usage and the tracked counts it is given and does not reset them, so a caller
// wanting the figures of one routing must pass them in empty and zeroed.
void rpt_count_routing_usage(RPT_ELEMENT_USAGE_MAP& usage, std::vector<uint32_t>& tracked_counts,
                             const std::vector<RPT_TRACKED_CONNECTION>& tracked_specifications,
                             const CDB_RE_ROUTING& routing, const DYGR_ROUTE_INFO* dygr_route_info) {
    // The counts are matched to the connections by index alone, so the lengths must agree.
    RPT_ASSERT_TEXT(tracked_counts.size() == tracked_specifications.size(),
                    "tracked_conn_counts.size() == tracked_conn_specifications.size()");
    RPT_ASSERT(dygr_route_info != 0);
    // The graph's elements numbered from 1 in the order of its gid lists, and the code of every
    // routing-graph node in one compact table filled from the lists, so that the graph's large
    // elements are not read at all.
    ROUTING_CODES codes;
    // Nodes that appear in no gid list keep code 0 and are left out of the count.
    codes.table.assign(dygr_route_info->size(), 0);
    for (const auto& [type, gids] : dygr_route_info->gids_by_type()) {
        const auto element = static_cast<uint16_t>(type);
        auto known = std::find(codes.elements.begin(), codes.elements.end(), element);
        // The search failed, so known is the end and the insertion appends. Its result must be
        // taken over, because growing the vector can invalidate the old iterator.
        if (known == codes.elements.end())
            known = codes.elements.insert(known, element);
        const auto code = static_cast<uint16_t>(known - codes.elements.begin());
        for (unsigned gid : gids)
            if (DYGR_ROUTE_INFO::get_node_id(gid) < codes.table.size())
                codes.table[DYGR_ROUTE_INFO::get_node_id(gid)] = code;
    }
    // Only a node of an element some tracked connection drives has its parent looked at.
    codes.driven.assign(codes.elements.size(), 0);
    // An element is marked if at least one connection drives it; the loop starts at 1, so code 0
    // is never marked.
    for (size_t code = 1; code < codes.elements.size(); ++code)
        for (const RPT_TRACKED_CONNECTION& connection : tracked_specifications)
            codes.driven[code] |= connection.driven == codes.elements[code] ? 1 : 0;
    // Parts of the element slots are counted on tasks, each into counts of its thread; the sums do not
    // depend on the split. The tasks only read the routing and the code tables built above: a call into
    // the device, the netlist or the messages added to count_routing_slots must be safe on any thread.
    tbb::enumerable_thread_specific<ROUTING_COUNTS> parts([&] {
        // Runs once for each thread that joins in and gives it zeroed vectors of full length, so
        // counting never has to resize them.
        return ROUTING_COUNTS{std::vector<uint32_t>(codes.elements.size(), 0),
                              std::vector<uint32_t>(tracked_specifications.size(), 0)};
    });
    // Ranges of 65536 slots or fewer are not divided further, which keeps the cost of a task small
    // beside its counting.
    constexpr size_t k_part_slots = size_t{1} << 16;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, routing.size(), k_part_slots),
                      [&](const tbb::blocked_range<size_t>& range) {
                          // A thread may be given several ranges; local() returns the same counts
                          // each time, so they add up without a lock.
                          count_routing_slots(routing, range.begin(), range.end(), codes,
                                              tracked_specifications, parts.local());
                      });
    // Summed after parallel_for has returned, when no task is still writing to its counts.
    for (const ROUTING_COUNTS& part : parts) {
        for (size_t code = 1; code < codes.elements.size(); ++code)
            usage[codes.elements[code]] += part.by_code[code];
        for (size_t i = 0; i < tracked_counts.size(); ++i)
            tracked_counts[i] += part.tracked[i];
    }
}

// Needs a chip with routing information and a device; without them there is no table. It picks the
// connections to track from the elements the device has, counts the routing and hands the figures
// to build_routing_usage_table.
RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_routing_usage_summary() {
    if (m_cdb_chip == nullptr || !m_cdb_chip->has_routing_information() || m_dev_device == nullptr)
        return nullptr;
    std::vector<RPT_TRACKED_CONNECTION> specifications;
    const bool leb = element_present(m_dev_device, ELEMENT_LEB);
    if (leb)
        specifications.push_back({ELEMENT_LEB, ELEMENT_LAB_LINE});
    if (element_present(m_dev_device, ELEMENT_LAB_RE)) {
        // Both elements would drive the same LAB lines, and the table has just one direct link
        // row, so a device is expected to have at most one of them.
        if (leb)
            RPT_INTERNAL_ERROR("Not expecting LEB & LAB_RE to exist simultaneously");
        specifications.push_back({ELEMENT_LAB_RE, ELEMENT_LAB_LINE});
    }
    const bool has_tracked_connections = !specifications.empty();
    const DYGR_DIE_INFO* dygr_die_info = rpt_get_dygr_die_info(m_dev_device);
    RPT_ASSERT(dygr_die_info != 0);
    RPT_ELEMENT_USAGE_MAP usage;
    // One zeroed count per tracked connection, the length and start that rpt_count_routing_usage
    // relies on.
    std::vector<uint32_t> tracked_counts(specifications.size(), 0);
    rpt_count_routing_usage(usage, tracked_counts, specifications, *m_cdb_chip->get_routing(),
                            dygr_die_info->get_route_info());
    return build_routing_usage_table(usage, tracked_counts, has_tracked_connections);
}

// Turns the counts into rows: elements first, merged by name, then the direct links; after that
// the feeder row is corrected and the whole table sorted.
RDB_TABLE_OBJECT* RPT_COLLECTOR::build_routing_usage_table(const RPT_ELEMENT_USAGE_MAP& usage,
                                                           const std::vector<uint32_t>& tracked_counts,
                                                           bool has_tracked_connections) {
    RDB_TABLE_OBJECT* table = rpt_new_table_object(RDB_ROUTING_USAGE_SUMMARY_TABLE_NAME);
    // In this mode the table comes back marked as unsupported, before the device is read.
    if (get_report_mode() == CUT_RPT_REPORT_MODE::BBIC) {
        rpt_clear_table_contents_and_annotate_as_unsupported_by_bbic(*table);
        return table;
    }
    const DEV_BASIC_INFO* basic_info = m_dev_device->get_basic_info();
    std::vector<std::string> direct_link_labels;
    std::vector<uint32_t> direct_link_available;
    if (has_tracked_connections) {
        const DEV_ELEMENT_DESC* lab_line_desc = element_desc(m_dev_device, ELEMENT_LAB_LINE);
        RPT_ASSERT(lab_line_desc != 0);
        RPT_ASSERT_TEXT(lab_line_desc->get_int_data(DEV_ELEMENT_DESC_INT_TOTAL_COUNT) >= 1,
                        "lab_line_desc->get_int_data( DEV_ELEMENT_DESC_INT_TOTAL_COUNT ) >= 1");
        // The labels and totals run parallel to tracked_counts. One entry is enough, as whichever
        // tracked driver exists drives the same LAB lines.
        direct_link_labels.push_back(std::string(RDB_DIRECT_LINK) + "s");
        direct_link_available.push_back(
            static_cast<uint32_t>(lab_line_desc->get_int_data(DEV_ELEMENT_DESC_INT_TOTAL_COUNT)));
    }
    table->add_row(rpt_new_string_row({RDB_TBLHDR_ROUTING_RESOURCE_TYPE, RDB_USAGE}));
    // Elements that share a display name fall into one record: 3 used of 10 and 4 used of 20
    // become 7 of 30.
    std::map<std::string, std::pair<uint32_t, uint32_t>> by_name;  // used, available
    for (DEV_ELEMENT_ENUM value : basic_info->get_element_enums()) {
        const DEV_ELEMENT_DESC* desc = basic_info->get_element_by_enum(value);
        if (desc == nullptr || !desc->is_valid_bool_enum(k_listed_bool) ||
            !desc->get_bool_data(k_listed_bool) || !desc->is_valid_string_enum(k_name_string))
            continue;
        // An element without a valid total count is treated as having none and is skipped below.
        const int total = desc->is_valid_int_enum(DEV_ELEMENT_DESC_INT_TOTAL_COUNT)
                              ? desc->get_int_data(DEV_ELEMENT_DESC_INT_TOTAL_COUNT)
                              : 0;
        if (total <= 0 || (value >= 1929 && value <= 1931))
            continue;
        std::pair<uint32_t, uint32_t>& record = by_name[plural_of(rpt_get_element_name(value))];
        record.first += usage.get(static_cast<uint16_t>(value));
        record.second += static_cast<uint32_t>(total);
    }
    for (const auto& [name, record] : by_name)
        table->add_row(
            rpt_new_string_row({name, rpt_format_usage_with_percentage(static_cast<int>(record.first),
                                                                       static_cast<int>(record.second))}));
    for (size_t i = 0; i < direct_link_labels.size(); ++i)
        table->add_row(
            rpt_new_string_row({direct_link_labels[i], rpt_format_usage_with_percentage(
                                                           static_cast<int>(tracked_counts[i]),
                                                           static_cast<int>(direct_link_available[i]))}));
    // Must follow the element rows, because it finds the feeder row by its label and replaces the
    // cell written there.
    rpt_update_feeder_usage_row(table, m_dev_device, m_atom_netlist);
    if (cfg_is_on("collect_pr_xtalk_stats", false))
        collect_pr_xtalk_stats();
    // Sorting comes last, so the direct link row appended at the end also moves to its place by
    // name.
    sort_table_by_column(table, RDB_TBLHDR_ROUTING_RESOURCE_TYPE);
    return table;
}

// Replaces the routing-based figure of the feeder row by the number of distinct source atoms in
// the netlist that feed a sink, set against the enabled source sites of the device. All three
// pointers are required.
void rpt_update_feeder_usage_row(RDB_TABLE_OBJECT* table, DEV_DEVICE* dev_device,
                                 CDB_ATOM_NETLIST* atom_netlist) {
    RPT_ASSERT(table != 0 && dev_device != 0 && atom_netlist != 0);
    // The key has to equal the label plural_of gave the row, which holds while the element's name
    // takes a plain "s". If no row is found, the table stays unchanged.
    RDB_TABLE_ROW* row =
        table->find_row(rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(ELEMENT_FEEDER)) + "s");
    if (row == nullptr)
        return;
    int available = 0;
    const DYGR_DIE_INFO* dygr = rpt_get_dygr_die_info(dev_device);
    const DYGR_PLACE_INFO* place = rpt_get_place_info(dev_device);
    // Without placement data the available count stays 0. Otherwise a site counts if it is enabled
    // on this die and has the expected block type.
    if (place != nullptr)
        for (unsigned site : place->gids(static_cast<DEV_ELEMENT_ENUM>(ELEMENT_FEEDER_SOURCE)))
            if (dygr->is_global_id_enabled(site) && place->get_block_type(site) == k_feeder_block_type)
                ++available;
    // A set, because one source may feed several sinks: three sinks on the same source count as
    // one.
    std::set<CDB_ATOM_ID> sources;
    const CGA_INTERFACE* cga = cga_current_interface();
    for (const CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (atom->get_element() != static_cast<DEV_ELEMENT_ENUM>(ELEMENT_FEEDER_SINK))
            continue;
        bool feeds = false;
        // The atom counts as fed only if the attribute can be read and is true; a failed read
        // skips it.
        if (!cga->get_atom_attribute(atom, k_feeder_attribute, feeds) || !feeds)
            continue;
        const CDB_ATOM_ITERM* iterm =
            atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(k_feeder_port_type));
        // Any missing link between sink and source gives a null pointer that is passed along, so
        // an unconnected sink adds nothing.
        const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
        const CDB_ATOM_NODE* source_atom = source != nullptr ? source->get_atom() : nullptr;
        if (source_atom != nullptr &&
            source_atom->get_element() == static_cast<DEV_ELEMENT_ENUM>(ELEMENT_FEEDER_SOURCE))
            sources.insert(source_atom->get_id());
    }
    // A reference to the row's own pointer: the last cell, which holds the usage, is deleted and
    // the new one stored in its slot, so the row does not keep a dangling pointer.
    RDB_TABLE_ELEMENT*& cell = row->back();
    delete cell;
    cell = new RDB_TABLE_STRING_ELEMENT(
        rpt_format_usage_with_percentage(static_cast<int>(sources.size()), available));
}
