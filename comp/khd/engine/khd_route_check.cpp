/*
 * Checks that the partitions' routings together hold the same routing-graph nodes as the flat
 * routing of the chip. The node identifiers of both sides go into two bit sets sized from the
 * device data, so the device's place and route data must be loaded first. One pass looks for nodes
 * a partition has and the flat routing lacks, a second for the opposite. Only the presence of
 * nodes is compared, not how they are connected. When either pass fails, the routings are dumped
 * to files and an internal error is raised with both results.
 */
#include "khd_route_check_sys.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_model_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"

namespace {

// One bit per routing-graph node identifier of the device.
class NODE_ID_BITS {
  public:
    // Rounds up to whole 32-bit words with all bits clear: 33 identifiers need (33 + 31) / 32 = 2
    // words.
    explicit NODE_ID_BITS(size_t num_node_ids) : m_size(num_node_ids), m_words((num_node_ids + 31) / 32, 0) {}
    // set and test index the words without a check of their own, so a caller has to ask here
    // first.
    bool in_range(uint32_t id) const { return id < m_size; }
    // The upper bits pick the word and the low five the bit: identifier 37 sets bit 5 of word 1.
    void set(uint32_t id) { m_words[id >> 5] |= 1u << (id & 31); }
    bool test(uint32_t id) const { return (m_words[id >> 5] >> (id & 31)) & 1u; }

  private:
    size_t m_size;
    std::vector<uint32_t> m_words;
};

const CDB_RE_ROUTING& routing_of(const KHD_PARTITION& partition) {
    const CDB_RE_ROUTING* routing =
        partition.get_state(KHD_PARTITION::s_unspecified).get_routing().get_routing();
    KHD_ASSERT(routing);
    return *routing;
}

// Calls f(element, node word) for every routing-graph node in use.
template <class F>
void for_each_gid_element(const CDB_RE_ROUTING& routing, F&& f) {
    const size_t n = routing.size();
    for (size_t i = 0; i < n; ++i) {
        const CDB_RE_ELEMENT& element = routing.element(static_cast<int>(i));
        if (element.in_use && cdb_re_is_gid_word(element.node))
            f(element.node);
    }
}

// The node words of elements that stand between a port and the output of a black box or
// pass-through atom of another partition: the split routings legitimately keep such stubs.
std::unordered_set<uint32_t> calculate_cross_partition_stub(const KHD_DESIGN& design) {
    std::unordered_set<uint32_t> stubs;
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        const CDB_RE_ROUTING& routing = routing_of(partition);
        for (int e = 0; e < static_cast<int>(routing.size()); ++e) {
            if (!routing.is_used(e) || !cdb_re_is_port_word(routing.node(e)) || routing.element(e).parent < 0)
                continue;
            const int m = routing.stitched_parent(e);
            if (m < 0)
                continue;
            // Only chains with exactly one element between the two ports count: if s is itself a
            // routing-graph node, nothing is recorded for e.
            const int s = routing.stitched_parent(m);
            if (s < 0 || !cdb_re_is_port_word(routing.node(s)))
                continue;
            const int port = routing.node(s);
            // The word of a port element is its index in the port table, so it is held against the
            // table's size before use.
            if (static_cast<size_t>(port) >= routing.ports().size() || !routing.ports()[port].output)
                continue;
            const CDB_ATOM_OTERM* oterm = routing.port_oterm(port);
            if (oterm != nullptr && oterm->get_atom()->is_hierarchical())
                stubs.insert(static_cast<uint32_t>(routing.node(m)));
        }
    }
    khd_debug_printf(2, "calculate_cross_partition_stub has size %d", static_cast<int>(stubs.size()));
    return stubs;
}

void dump_routing_file(const CDB_RE_ROUTING& routing, const std::string& file_name) {
    FIO_OUTPUT_FILE out(file_name);
    // A file that cannot be opened is passed over without a message here, and the caller goes on
    // with the next routing.
    if (out.open()) {
        routing.debug_dump(out.stream(), true);
        out.commit();
    }
}

}  // namespace

void KHD_ROUTE_CHECK::validate_split_route(const KHD_DESIGN& design, const KHD_SNAPSHOT& snapshot) {
    GEN_PROFILER profiler("KHD", "validate_split_route", "Databases");
    bool multi_state = false;
    for (const KHD_PARTITION& partition : design.get_partitions())
        multi_state = multi_state || partition.get_num_states() >= 2;
    // The setting is on by default. As soon as one partition has two or more states, the
    // comparison runs only at FINALIZED; otherwise the snapshot does not matter.
    if (!cfg_is_on("khd_cdb_re_routing_check", true) ||
        (multi_state && snapshot != KHD_SNAPSHOT::FINALIZED)) {
        khd_debug_printf(2, "validate_split_route cannot be run.");
        return;
    }
    const std::string snapshot_name = snapshot.to_string();
    khd_debug_printf(2, "KHD_ROUTE_CHECK::validate_split_route of split cdb re routing at snapshot %s",
                     snapshot_name.c_str());

    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    KHD_ASSERT(device);
    DEV_DIE_INFO* die_info = device->get_die_info();
    KHD_ASSERT(die_info);
    DYGR_DIE_INFO* dygr = die_info->get_dygr_die_info();
    KHD_ASSERT(dygr);
    // Both kinds of data are loaded before the route info is asked for its number of identifiers,
    // which sizes the bit sets.
    const bool loaded_place = dygr->load_data(DEV_DIE_INFO_TYPE_PLACE);
    KHD_ASSERT(loaded_place);
    const bool loaded_route = dygr->load_data(DEV_DIE_INFO_TYPE_ROUTE);
    KHD_ASSERT(loaded_route);
    const size_t num_node_ids = dygr->get_route_info()->get_num_node_ids();
    KHD_ASSERT(num_node_ids > 0);

    KHD_ASSERT(design.get_flat().has_chip_db());
    const CDB_RE_ROUTING& flat = *design.get_flat().get_chip_db().get_routing();

    bool any_read_only = false;
    for (const KHD_PARTITION& partition : design.get_partitions())
        any_read_only = any_read_only || KHD_DATABASE_MODEL_UTILS::khd_is_state_read_only(
                                             partition.get_state(KHD_PARTITION::s_unspecified));
    const bool stub_mode = snapshot <= KHD_SNAPSHOT::PLACED && any_read_only;
    std::unordered_set<uint32_t> stubs;
    if (stub_mode)
        stubs = calculate_cross_partition_stub(design);

    // One bit set per direction, so that each routing is walked once per comparison it takes part in.
    NODE_ID_BITS in_flat(num_node_ids);
    NODE_ID_BITS in_split(num_node_ids);
    const auto missing = [](CDB_RE_NODE_WORD word) {
        khd_debug_printf(2, "\tGID: %u", static_cast<unsigned>(word));
    };

    khd_debug_printf(2, "Compare flat routing vs split routing");
    // Goes false for a node found in a partition but not in the flat routing, and for an
    // identifier out of range.
    bool flat_vs_split = true;
    for_each_gid_element(flat, [&](CDB_RE_NODE_WORD word) {
        const uint32_t id = cdb_re_gid_of(word);
        // An identifier out of range is left out here without a message; the second pass reports
        // it.
        if (in_flat.in_range(id))
            in_flat.set(id);
    });
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        for_each_gid_element(routing_of(partition), [&](CDB_RE_NODE_WORD word) {
            const uint32_t id = cdb_re_gid_of(word);
            if (!in_flat.in_range(id)) {
                // An identifier the device does not have: a foreign or damaged snapshot.
                missing(word);
                flat_vs_split = false;
                return;
            }
            // Recorded before the comparison with the flat routing, because the second pass needs
            // the partitions' nodes whatever the outcome here. The range test on in_flat covers
            // in_split too, as both have the same size.
            in_split.set(id);
            if (in_flat.test(id))
                return;
            if (!stub_mode || stubs.count(static_cast<uint32_t>(word)) != 0) {
                missing(word);
                flat_vs_split = false;
            }
        });
    }

    khd_debug_printf(2, "Compare split routing vs flat routing");
    // Goes false for a flat node that no partition holds. For a net that crosses partitions it is
    // enough that one of them has the node.
    bool split_vs_flat = true;
    for_each_gid_element(flat, [&](CDB_RE_NODE_WORD word) {
        const uint32_t id = cdb_re_gid_of(word);
        // The range test has to come first: test would read past the words for an identifier the
        // device lacks.
        if (!in_split.in_range(id) || !in_split.test(id)) {
            missing(word);
            split_vs_flat = false;
        }
    });
    if (flat_vs_split && split_vs_flat)
        return;

    const std::string flat_file = "flat_route." + snapshot_name + ".rt";
    khd_debug_printf(2, "Dump flat routing in file %s", flat_file.c_str());
    // The dumps are written before the error is raised, so that the routings can be compared by
    // hand once it appears.
    dump_routing_file(flat, flat_file);
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        const std::string file =
            "split_route." + partition.get_partition_name() + "." + snapshot_name + ".rt";
        khd_debug_printf(2, "Dump split routing in file %s", file.c_str());
        dump_routing_file(routing_of(partition), file);
    }
    KHD_INTERNAL_ERROR(
        "validate_split_route check failed (see debug messages for more info):\n            \tsnapshot:%s\n\t"
        "flat_vs_split:%s\n\tsplit_vs_flat:%s\n",
        snapshot_name.c_str(), flat_vs_split ? "PASSED" : "FAILED", split_vs_flat ? "PASSED" : "FAILED");
}
