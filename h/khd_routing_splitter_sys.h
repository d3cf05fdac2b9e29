// Routing splitter: how whole-chip routing is cut into partitions, and who owns a clock.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>

#include "devstore_dygr.h"
#include "khd_snapshot_sys.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY;
class CDB_RE_ROUTING;
class CDB_ROUTING_MODEL;
class KHD_PARTITION;

class KHD_ROUTING_SPLITTER {
  public:
    using NETLIST_SET = std::unordered_set<const CDB_ATOM_NETLIST*>;
    using NODE_WORD_SET = std::unordered_set<uint32_t>;
    using GID_SET = std::unordered_set<int>;

    // A new routing (the caller's) holding the partition's share of the flat block's routing.
    static CDB_RE_ROUTING* get_routing_for_partition(KHD_PARTITION* partition);
    // The netlists that own the clock driven by the terminal; rules default to
    // use_new_sclk_ownership_rules.
    static NETLIST_SET get_owners_for_clock_oterm(const CDB_ATOM_OTERM& oterm,
                                                  std::optional<bool> rules = std::nullopt);
    // Whether the routing element is the deepest spine clock that a preserved partition keeps. Without
    // route information (unit tests) a gid whose index ends in 999 counts as one.
    static bool is_deepest_preserved_sclk(const DYGR_ROUTE_INFO* rt_info, unsigned gid);
    static void split_hslp_tiles(CDB_ROUTING_MODEL* model, const KHD_PARTITION* partition,
                                 const CDB_ATOM_NETLIST* netlist, const CDB_CHIP_DB_ENTRY* chip_db,
                                 const KHD_SNAPSHOT& snapshot);
    // The node words of the clock paths the partition takes: from its clock sinks up to the nearest
    // preserved SCLK, and from its clock drivers into child partitions.
    static void assign_clock_path_gids(const CDB_RE_ROUTING* flat, KHD_PARTITION& partition,
                                       const DYGR_ROUTE_INFO* rt_info, NODE_WORD_SET& clock_words);
    // The preserved SCLK nodes (identifiers) on the clock trees the partition sees, split by owner.
    static void classify_clock_tree_gids(KHD_PARTITION& partition, const CDB_RE_ROUTING& flat,
                                         const DYGR_ROUTE_INFO* rt_info, GID_SET& others, GID_SET& own,
                                         std::optional<bool> rules = std::nullopt);
    // Whether some fan-out (across the hierarchy) of the terminal is a global input.
    static bool has_global_fanout(const CDB_ATOM_OTERM& oterm);
    // Computed once per process: families with new-style clock ownership, else INI
    // cdb_re_force_new_sclk_ownership_rules.
    static bool use_new_sclk_ownership_rules();
};

class KHD_RE_ROUTING_SPLITTER {
  public:
    using OTERM_SET = std::unordered_set<const CDB_ATOM_OTERM*>;

    // The clock terminals the partition sees (its own drivers, and the drivers in its subtree that feed
    // its boundary atoms) and those of them it owns.
    static void get_owned_oterms_using_clock_ownership_rules(const KHD_PARTITION& partition, OTERM_SET& owned,
                                                             OTERM_SET& candidates,
                                                             std::optional<bool> rules = std::nullopt);
};
