// Rapid-recompile library: the value classes the fitter exchanges with the rapid-recompile engine and
// the engine's flow queries.
//
// Stand-in model: the value classes' members are defined by the fitter library that exports them
// (fitdriver); this library answers the flow queries, each false unless a test set it. Placer hints
// are kept per atom as a test sets them; the hint lookups built and the rapid recompiles run are
// recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core_ktl.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class HDB_NAMESPACE;

class RAPID_RECOMPILE_PLACER_HINT {
  public:
    RAPID_RECOMPILE_PLACER_HINT() = default;
    RAPID_RECOMPILE_PLACER_HINT(const RAPID_RECOMPILE_PLACER_HINT&) = default;
    RAPID_RECOMPILE_PLACER_HINT& operator=(const RAPID_RECOMPILE_PLACER_HINT& other);

    uint32_t gid() const;
    float strength() const;
    KTL::BBOX<2, int, KTL::DEFAULT_COORDINATE_SPACE> box() const;
    bool from_pfit_netlist() const;
    void set_gid(uint32_t gid);
    void set_strength(float strength);
    void set_box(const KTL::BBOX<2, int, KTL::DEFAULT_COORDINATE_SPACE>& box);
    void set_from_pfit_netlist(bool from_pfit_netlist);
    static float hint_strength_high();
    static float hint_strength_locked();

  private:
    uint32_t m_gid = 0;
    float m_strength = 0.0f;
    KTL::BBOX<2, int, KTL::DEFAULT_COORDINATE_SPACE> m_box;
    bool m_from_pfit_netlist = false;
};

class RAPID_RECOMPILE_DIRECTOR {
  public:
    enum RAPID_RECOMPILE_TRAIT_ENUM : int {
        TRAIT_PRESERVE_PLACEMENT = 0,
        TRAIT_PRESERVE_ROUTING,
        TRAIT_PLACE_FIXUP,
        TRAIT_ROUTE_FIXUP,
        TRAIT_HOLD_FIXUP,
        TRAIT_BSYN,
        NUM_TRAITS
    };
    enum RAPID_RECOMPILE_OP_ENUM : int {
        OP_PLACEMENT = 0,
        OP_ROUTING,
        OP_RETIMING,
        OP_CLOCKING,
        OP_TIMING,
        OP_PERIPHERY,
        OP_HOLD,
        NUM_OPS
    };

    RAPID_RECOMPILE_DIRECTOR() = default;
    RAPID_RECOMPILE_DIRECTOR(const RAPID_RECOMPILE_DIRECTOR&) = default;
    RAPID_RECOMPILE_DIRECTOR(RAPID_RECOMPILE_DIRECTOR&&) = default;
    RAPID_RECOMPILE_DIRECTOR& operator=(const RAPID_RECOMPILE_DIRECTOR& other);
    RAPID_RECOMPILE_DIRECTOR& operator=(RAPID_RECOMPILE_DIRECTOR&& other);

    bool get_recompile_trait(RAPID_RECOMPILE_TRAIT_ENUM trait) const;
    bool is_optimization_enabled(RAPID_RECOMPILE_OP_ENUM op) const;
    bool get_recompile_needs_optimization(RAPID_RECOMPILE_OP_ENUM op) const;
    // Set by the rapid-recompile engine.
    void set_recompile_trait(RAPID_RECOMPILE_TRAIT_ENUM trait, bool on) { m_traits[trait] = on; }
    void set_optimization_enabled(RAPID_RECOMPILE_OP_ENUM op, bool on) { m_optimizations[op] = on; }

  private:
    bool m_traits[NUM_TRAITS] = {};
    bool m_optimizations[NUM_OPS] = {};
};

class RAPID_RECOMPILE_OP {
  public:
    RAPID_RECOMPILE_OP() = default;
    explicit RAPID_RECOMPILE_OP(uint64_t value) : m_value(value) {}
    RAPID_RECOMPILE_OP(const RAPID_RECOMPILE_OP&) = default;
    RAPID_RECOMPILE_OP& operator=(const RAPID_RECOMPILE_OP& other);
    uint64_t get_value() const { return m_value; }

    // The engine's flow queries.
    static bool is_recompile_place_fixup_flow();
    static bool is_recompile_place_fixup_bsyn();
    static bool is_recompile_hold_fixup_flow();
    static bool is_post_route_fixup_flow();

    // The engine's recompile queries (rapid_set_recompile_queries).
    static bool is_recompile_requested_for_any_partition();
    static bool is_user_rapid_recompile_flow();
    static bool is_recompile_eco_flow();
    static bool is_recompile_place_fixup_bsyn_use_tdb_netlist();
    static bool can_skip_current_fitter_stage_for_all_partitions();
    // By the snapshot's index.
    static bool can_skip_fitter_stage_for_all_partitions(int snapshot_index);
    // Records the partition's netlist and short hierarchy path.
    static void build_placer_hint_id_lookup(const CDB_ATOM_NETLIST* netlist, const std::string& path);
    // The atom's hint; null when it has none.
    static const RAPID_RECOMPILE_PLACER_HINT* get_placer_hint(const CDB_ATOM_NODE* atom);
    // Records the snapshot's index; true unless a test set false (rapid_set_recompile_result).
    static bool run_rapid_recompile(int snapshot_index);
    // Records the recompile request's text; true.
    static bool parse_recompile_argument(const std::string& text);
    // Whether the place fix-up route loop commits in this recompile (rapid_set_conditional_commit).
    static bool is_recompile_conditional_commit();
    // Drops the fitter-inserted-buffer assignments of a partition's settings: recorded.
    static void delete_all_fib_assignments(HDB_NAMESPACE* hdb);

  private:
    uint64_t m_value = 0;
};

struct RAPID_RECOMPILE_QUERIES {
    bool requested_for_any_partition = false;
    bool user_rapid_recompile_flow = false;
    bool eco_flow = false;
    bool place_fixup_bsyn_use_tdb_netlist = false;
    bool can_skip_current_stage = false;
    std::vector<int> skippable_snapshots;  // indexes for which every partition can skip its stage
};
// Sets the answers (all false at start) and forgets the hints, lookups, recompiles and queries recorded.
void rapid_set_recompile_queries(const RAPID_RECOMPILE_QUERIES& queries);
void rapid_set_placer_hint(const CDB_ATOM_NODE* atom, const RAPID_RECOMPILE_PLACER_HINT& hint);
// The paths of the lookups built, and the snapshots of the recompiles run, in order.
std::vector<std::string> rapid_get_placer_hint_lookups();
std::vector<int> rapid_get_recompiles_run();
// The snapshot indexes can_skip_fitter_stage_for_all_partitions was asked about, in order.
std::vector<int> rapid_get_skip_queries();
// The recompile requests' texts, in order (forgotten with the queries).
std::vector<std::string> rapid_get_recompile_arguments();

class CMP_FACADE;
class RAPID_RECOMPILE_ASSIGNMENT_MANAGER {
  public:
    // True unless a test set false.
    static bool check_assignments_for_rapid_recompile(CMP_FACADE* facade);
};
void rapid_set_assignment_check_result(bool ok);
// The result of run_rapid_recompile (true at start and after rapid_set_recompile_queries).
void rapid_set_recompile_result(bool ok);

// Sets the answers of the three flow queries (all false at start).
void rapid_set_recompile_flows(bool place_fixup_flow, bool place_fixup_bsyn, bool hold_fixup_flow);
// How often each flow query was asked, in declaration order, since the last set.
void rapid_get_recompile_flow_queries(int counts[3]);

class RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS {
  public:
    RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS(int num_preserved, int num_total);
    RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS(const RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS&) = default;
    ~RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS();
    RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS& operator=(
        const RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS& other);

    uint64_t get_num_preserved_routing_elements() const;
    uint64_t get_num_total_routing_elements() const;

  private:
    uint64_t m_num_preserved = 0;
    uint64_t m_num_total = 0;
};

// What the engine reports back during a rapid recompile.
class RAPID_RECOMPILE_CALLBACK {
  public:
    RAPID_RECOMPILE_CALLBACK();
    RAPID_RECOMPILE_CALLBACK(const RAPID_RECOMPILE_CALLBACK&);
    RAPID_RECOMPILE_CALLBACK(RAPID_RECOMPILE_CALLBACK&&);
    RAPID_RECOMPILE_CALLBACK& operator=(const RAPID_RECOMPILE_CALLBACK&) = default;
    virtual ~RAPID_RECOMPILE_CALLBACK() = default;

    virtual void report_preservation(const RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS& stats) = 0;
    virtual void report_placer_hint(const RAPID_RECOMPILE_PLACER_HINT& hint) = 0;
};

// What the engine asks of the compiler during a rapid recompile.
class RAPID_RECOMPILE_ENV {
  public:
    RAPID_RECOMPILE_ENV();
    RAPID_RECOMPILE_ENV(const RAPID_RECOMPILE_ENV&);
    RAPID_RECOMPILE_ENV(RAPID_RECOMPILE_ENV&&);
    RAPID_RECOMPILE_ENV& operator=(const RAPID_RECOMPILE_ENV&) = default;
    virtual ~RAPID_RECOMPILE_ENV() = default;

    virtual bool is_enabled() const = 0;
    virtual bool has_previous_compile() const = 0;
    virtual bool preserve_placement() const = 0;
    virtual bool preserve_routing() const = 0;
    virtual bool skip_to_finalize() const = 0;
    virtual RAPID_RECOMPILE_DIRECTOR get_director() const = 0;
    virtual RAPID_RECOMPILE_OP get_op() const = 0;
    virtual uint32_t get_num_changed_atoms() const = 0;
    virtual uint32_t get_num_changed_nets() const = 0;
    virtual void set_callback(RAPID_RECOMPILE_CALLBACK* callback) = 0;
    virtual void reset() = 0;
};

// ---- the stage commands' queries: the conditional-commit answer (false at start) and the settings
// whose FIB assignments were deleted, in order.
void rapid_set_conditional_commit(bool on);
std::vector<const HDB_NAMESPACE*> rapid_get_fib_deletions();
void rapid_clear_fib_deletions();
