// Route-mask generation inside regionkit: the data record every region attribution works on, the
// family queries and region lookups, the generators, the floorplan analyser and the splitter data.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core_kgl.h"
#include "devstore_dev.h"
#include "devstore_dygr.h"
#include "kcl_clk.h"
#include "kpr_interface_sys.h"
#include "kpr_mask_sys.h"
#include "kpr_region_map_sys.h"
#include "legal_lregion.h"
#include "store_cdb_atom.h"
#include "store_cdb_re.h"
#include "store_cut_dev.h"

namespace KPR::MASK {

// How a new region meets the region a gid already holds.
struct ASSIGNMENT_POLICY {
    int32_t nested_conflict;     // 0 to 3
    int32_t unrelated_conflict;  // 0 or 1
    int32_t vepi_partner_mode;   // 1: add the vepi partner too, and stop CRF attribution at global nodes
};

enum NETS_TYPE : int { STATIC_NETS = 0, PR_NETS = 1, CLKBUF_NETS = 2 };

// What the family queries take: the family of the run.
struct FAMILY_QUERY {
    DEV_FAMILY_ENUM m_family;
};

using STITCHED_NETWORK = KGL::FOREST<int, CDB_RE_STITCHED_NETWORK_NODE>;
using RE_NETWORK = CDB_ROUTING_MODEL::NETWORK;  // CRF and BLC: forests of routing elements

struct ATOM_MAP {
    const CDB_ATOM_NETLIST* m_netlist = nullptr;
    std::unordered_map<int, CDB_ATOM_NODE*> m_atoms;
};

struct CRF_MAP {
    const STITCHED_NETWORK* m_stitched_network = nullptr;
    std::unordered_map<int, int> m_crf_to_stitched_node_id;
};

template <class RT_INFO, class DRIVER_LOCATION_UTIL, class CLOCK_REGION_LOOKUP, class BLOCK_DB_PTR>
class DATA_TEMPLATE {
  public:
    DATA_TEMPLATE(DEV_FAMILY_ENUM family, const RT_INFO* rt_info, const DEV_BASIC_INFO* basic_info,
                  const REGION_MAP_2D& region_map, ROUTE_MASK<RT_INFO>& route_mask,
                  const DRIVER_LOCATION_UTIL& driver_location_util,
                  const CLOCK_REGION_LOOKUP& clock_region_lookup, BLOCK_DB_PTR block_db,
                  const CDB_ATOM_NETLIST* netlist, const STITCHED_NETWORK* stitched_network,
                  const CDB_RE_ROUTING* routing, const RE_NETWORK* crf, const RE_NETWORK* blc);
    DATA_TEMPLATE(const DATA_TEMPLATE&) = delete;
    DATA_TEMPLATE& operator=(const DATA_TEMPLATE&) = delete;

    bool m_debug;
    bool m_debug_high;
    CDB_RE_GLOBAL_NODE_SET m_global_nodes;
    ROUTE_MASK<RT_INFO>& m_route_mask;
    const RT_INFO* m_rt_info;
    const DEV_BASIC_INFO* m_basic_info;
    DEV_FAMILY_ENUM m_family;
    const REGION_MAP_2D& m_region_map;
    const DRIVER_LOCATION_UTIL& m_driver_location_util;
    const CLOCK_REGION_LOOKUP& m_clock_region_lookup;
    BLOCK_DB_PTR m_block_db;
    FAMILY_QUERY m_family_query;
    std::unordered_map<unsigned, int> m_cant_be_lower_than;
    const CDB_ATOM_NETLIST* m_netlist;
    const STITCHED_NETWORK* m_stitched_network;
    const CDB_RE_ROUTING* m_routing;
    const RE_NETWORK* m_crf;
    const RE_NETWORK* m_blc;
    ATOM_MAP m_atom_map;
    CRF_MAP m_crf_map;
    int m_root_region_id;
};

using DATA = DATA_TEMPLATE<DYGR_ROUTE_INFO, CUT_DEV_DRIVER_LOCATION_UTIL, CUT_DEV_CLOCK_REGION_LOOKUP,
                           std::shared_ptr<CLK::BLOCK_DB>>;

// Leaves of a forest from left to right: the leftmost leaf of start, then after each node the leftmost
// leaf of its next sibling, or else its parent (passed over when it has children). Unbounded, the walk
// covers start and the trees after it and ends above the last root; bounded, it ends back at start.
template <class FOREST, class VISIT>
void for_each_leaf(const FOREST& forest, int start, bool bounded, VISIT visit) {
    auto leftmost_leaf = [&](int n) {
        while (forest.get_first_child(n) != KGL::NONE)
            n = forest.get_first_child(n);
        return n;
    };
    if (start == KGL::NONE)
        return;
    int n = leftmost_leaf(start);
    while (true) {
        if (forest.get_first_child(n) == KGL::NONE)
            visit(n);
        if (bounded && n == start)
            return;
        if (forest.get_next_sibling(n) != KGL::NONE) {
            n = leftmost_leaf(forest.get_next_sibling(n));
            continue;
        }
        n = forest.get_parent(n);
        if (n == KGL::NONE || (bounded && n == start))
            return;
    }
}

// ---- family queries (families 28 and 48 only) ----

bool is_vepi_re_leaf_type(const FAMILY_QUERY& fq, DEV_ELEMENT_ENUM type);
bool is_vepi_re_type(const FAMILY_QUERY& fq, DEV_ELEMENT_ENUM type);
bool is_excluded_re_type(const FAMILY_QUERY& fq, DEV_ELEMENT_ENUM type);
DEV_ELEMENT_ENUM get_rowclk_re_type(const FAMILY_QUERY& fq, const DYGR_ROUTE_INFO* rt_info);
const std::set<DEV_ELEMENT_ENUM>& get_chain_start_re_types(const FAMILY_QUERY& fq);
bool is_clock_network_re_type(const FAMILY_QUERY& fq, const DEV_BASIC_INFO* basic_info,
                              DEV_ELEMENT_ENUM type);
inline bool is_core_block_re_type(DEV_ELEMENT_ENUM type) {
    return type == 282 || type == 283 || type == 284;
}

// ---- route information ----

[[noreturn]] void report_missing_route_element();
// Inline: the graph walks ask it for every neighbour they meet.
inline DEV_ELEMENT_ENUM get_re_type(const DYGR_ROUTE_INFO* rt_info, unsigned gid) {
    const DYGR_ROUTE_ELEMENT* route_element = rt_info->get_route_element(gid);
    if (route_element == nullptr)
        report_missing_route_element();
    return route_element->get_element_enum();
}
inline size_t get_fanout_count(const DYGR_ROUTE_INFO* rt_info, unsigned gid) {
    return rt_info->fanout(gid).size();
}
inline bool has_vepi_partner(const DYGR_ROUTE_INFO* rt_info, unsigned gid) {
    return rt_info->get_vepi_partner(gid) != DEV_ILLEGAL_GLOBAL_ID;
}

// ---- stitched-network nodes ----

inline bool is_routing_element_node(const CDB_RE_STITCHED_NETWORK_NODE& n) {
    return n.kind == -1 && n.value != -1;
}
// The gid of a routing-element node (its value, with the gid bit whether or not stored).
inline unsigned stitched_gid(const CDB_RE_STITCHED_NETWORK_NODE& n) {
    return DYGR_ROUTE_INFO::get_global_id(static_cast<unsigned>(n.value));
}
bool is_input_atom_port_node(const CDB_RE_STITCHED_NETWORK_NODE& n);
bool is_output_atom_port_node(const CDB_RE_STITCHED_NETWORK_NODE& n);

// ---- region lookups ----

// The PR region of a netlist's recompilable root partition, or the root region.
int get_pr_region_of_netlist(const CDB_ATOM_NETLIST& netlist);
// The region (out) and nets type of a net's source atom.
NETS_TYPE get_region_and_nets_type_of_source_atom(const DATA& data, const CDB_ATOM_NODE* atom,
                                                  int* pr_region);
// The region of an atom input port of a routing (node id >= 0).
int get_region_of_routing_input_port(const DATA& data, const CDB_RE_ROUTING& routing, int node_id);
int get_combined_region_of_nodes(const DATA& data, const std::vector<CDB_RE_STITCHED_NETWORK_NODE>& nodes,
                                 bool lower_wins);
CDB_ATOM_NODE* get_atom_by_id(const ATOM_MAP& atom_map, int atom_id);
const CDB_ATOM_NODE* get_source_atom_of_crf_node(const DATA& data, int crf_node);
std::vector<CDB_RE_STITCHED_NETWORK_NODE> get_input_ports_below_crf_node(const DATA& data, int crf_node);

// ---- generators ----

class GENERATOR_INTERFACE {
  public:
    virtual ~GENERATOR_INTERFACE();
    virtual void create_signal_rowclk_usages_from_global_routing() = 0;
    virtual void attribute_routing_gids_for_signals(int32_t pass) = 0;
    virtual void add_node_gid_to_region(unsigned gid, int region_id, const ASSIGNMENT_POLICY& policy) = 0;
    virtual void attribute_routing_gids_for_all_regions() = 0;
};

struct GENERATOR_COMMON {
    // Attribution of routing elements by the location of their driver.
    static void attribute_routing_gids_for_all_regions_common(DATA& data, GENERATOR_INTERFACE& generator,
                                                              const ASSIGNMENT_POLICY& policy);
};

// Gives a CRF node and everything below it one region.
void attribute_crf_subtree(DATA& data, GENERATOR_INTERFACE& generator, int crf_node, NETS_TYPE type,
                           int region_id, const ASSIGNMENT_POLICY& policy);

// Attributes the static (deepest sector clock) networks of the stitched network; runs when built.
class STATIC_NETWORK_WALK {
  public:
    STATIC_NETWORK_WALK(const STITCHED_NETWORK* stitched_network, const int* const* grid,
                        CDB_RE_GLOBAL_NODE_SET& global_nodes, GENERATOR_INTERFACE& generator,
                        int root_region_id, bool debug);

    // The one PR region an element's span lies in, or LREGION::INVALID_ID.
    int get_single_pr(unsigned gid) const;

  private:
    void process_static_root(unsigned gid);
    void follow(unsigned gid);

    CDB_RE_GLOBAL_NODE_SET& m_global_nodes;
    GENERATOR_INTERFACE& m_generator;
    const DYGR_ROUTE_INFO* m_rt_info;
    const int* const* m_grid;
    int m_root_region_id;
    bool m_debug;
    std::unordered_set<unsigned> m_followed;
};

template <class DATA_T, class SPLITTER_T>
class GENERATOR : public GENERATOR_INTERFACE {
  public:
    GENERATOR(DATA_T* data, SPLITTER_T* splitter_data) : m_data(data), m_splitter_data(splitter_data) {}
    void create_signal_rowclk_usages_from_global_routing() override;
    void attribute_routing_gids_for_signals(int32_t pass) override;
    void add_node_gid_to_region(unsigned gid, int region_id, const ASSIGNMENT_POLICY& policy) override;
    void attribute_routing_gids_for_all_regions() override;

  private:
    DATA_T* m_data;
    SPLITTER_T* m_splitter_data;
};

template <class DATA_T>
class GENERATOR_MZ : public GENERATOR_INTERFACE {
  public:
    explicit GENERATOR_MZ(DATA_T* data) : m_data(data) {}
    void create_signal_rowclk_usages_from_global_routing() override;
    void attribute_routing_gids_for_signals(int32_t pass) override;
    void add_node_gid_to_region(unsigned gid, int region_id, const ASSIGNMENT_POLICY& policy) override;
    void attribute_routing_gids_for_all_regions() override;

  private:
    DATA_T* m_data;
};

// The passes of the two generators, on the generator's data.
namespace PASSES {
void create_signal_rowclk_usages(DATA& data, GENERATOR_INTERFACE& generator);
void attribute_crf_networks(DATA& data, GENERATOR_INTERFACE& generator);
void attribute_clock_routing_trees(DATA& data);
void attribute_signals_mz(DATA& data, GENERATOR_INTERFACE& generator, int32_t pass);
// The region of a row-clock gid, or LREGION::INVALID_ID.
int get_single_pr(const DATA& data, unsigned gid);
}  // namespace PASSES

// ---- floorplan analyser ----

// Held by every computation that runs the analyser: its flood reservation is process-wide state, so
// one mask generation or splitter initialisation runs at a time.
std::mutex& analyser_mutex();

template <class DATA_T, class SPLITTER_T>
class FLOORPLAN_ANALYZER {
  public:
    FLOORPLAN_ANALYZER(DATA_T* data, SPLITTER_T* splitter_data, int nx, int ny)
        : m_data(data), m_splitter_data(splitter_data), m_nx(nx), m_ny(ny) {}

    void work(bool building_splitter_data);
    // Sets the gid's mask entry; true when it was set.
    bool assign_gid_to_lregion(unsigned gid, int region_id, bool overwrite = false);

    // The largest flood work list seen so far in the process (the next flood's reservation).
    static size_t flood_reserve() { return s_flood_reserve.load(); }

  private:
    // The helpers of the floods are inline: they run for every element and neighbour, and calls
    // between the exported functions of a shared library are neither inlined nor direct.
    inline bool assign(unsigned gid, int region_id, bool overwrite);
    inline std::pair<int, int> driver_location(unsigned gid) const;
    void assign_clock_network_elements();
    void follow_single_fanout_chains();
    void flood_core_blocks();
    void assign_type_279();
    void propagate_vepi_partners();
    void assign_splitter_data_regions();
    // One flood at a block location; appends the gids met at other locations to m_pending. False when
    // the flood met a clock element and its pending locations stay unflooded.
    bool flood_location(unsigned start, int region_id, int x0, int y0, bool is_outside_starting_block);
    void flood(unsigned start, int region_id, int x0, int y0);
    void propagate(unsigned start, int region_id);

    // What a flood does with a neighbour of a type, each answer asked of the family queries once.
    inline bool stops_flood(DEV_ELEMENT_ENUM type);
    inline bool never_flooded(DEV_ELEMENT_ENUM type);
    template <class QUESTION>
    inline bool answer_once(DEV_ELEMENT_ENUM type, unsigned question, QUESTION ask);
    // Marks a gid on the current walk; false when it was marked already. clear_marks ends the walk.
    inline bool mark(unsigned gid);
    inline void clear_marks();

    DATA_T* m_data;
    SPLITTER_T* m_splitter_data;
    int m_nx;
    int m_ny;
    std::vector<unsigned> m_new_vepi_gids;

    // Working storage kept across the many small walks of one run, so that they allocate nothing.
    std::vector<uint8_t> m_type_answers;  // per element type, two bits per question: known, yes
    std::vector<uint64_t> m_marks;        // one bit per routing element
    std::vector<unsigned> m_marked;
    std::vector<unsigned> m_work_list;
    std::vector<unsigned> m_pending;  // the pending gids of the nested floods, one run per level
    struct FLOOD_LEVEL {
        size_t begin;
        size_t end;
        size_t next;
    };
    std::vector<FLOOD_LEVEL> m_levels;
    std::vector<std::pair<unsigned, int>> m_propagation;

    static std::atomic<size_t> s_flood_reserve;
};

}  // namespace KPR::MASK

namespace KPR {

// Writes or keeps the gid's route-mask entry under the policy; a forbidden conflict is an internal
// error.
void add_node_gid_to_region(MASK::DATA& data, unsigned gid, int region_id,
                            const MASK::ASSIGNMENT_POLICY& policy);

template <class DATA_T>
class SPLITTER_DATA_IMPL : public SPLITTER_DATA {
  public:
    SPLITTER_DATA_IMPL(DATA_T& data, const std::vector<const CDB_RE_ROUTING*>& routings);
    ~SPLITTER_DATA_IMPL() override;

    int get_shared_clock_region(unsigned int gid) const override;
    bool is_pass_through_clock(unsigned int gid) const override;

    // Entries in the map's order (the debug dump's order).
    const KTL_HASH_LITE<unsigned int, int>& entries() const { return m_entries; }

  private:
    KTL_HASH_LITE<unsigned int, int> m_entries;
};

// Builds the splitter data of a family from the device's route graph, the floorplan and the routing
// of the partitions already routed.
std::unique_ptr<SPLITTER_DATA> build_splitter_data(DEV_FAMILY_ENUM family, const DEV_DEVICE* device,
                                                   const LREGION::MANAGER& manager,
                                                   const std::vector<const CDB_RE_ROUTING*>& routings);

}  // namespace KPR
