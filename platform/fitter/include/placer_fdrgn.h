// The placer's floorplan-driven region engine: the BBIC state and the scope object under which the
// report code may read the engine's BBIC results.
//
// Stand-in model: BBIC is off unless a test switches it on; the scope objects alive and ever made are
// counted. The engine's life (start, user constraints, check and report, shut down) and the BBIC state
// calls are recorded; each answers true unless a test set its result.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devstore_dev.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_CHIP_DB_ENTRY;
class CMP_FACADE;
class DYGR_BLACKLISTING;
class DYGR_DIE_INFO;

bool fdrgn_bbic_is_active();
void fdrgn_set_bbic_active(bool on);

class FDRGN_BBIC_REPORT {
  public:
    FDRGN_BBIC_REPORT();
    ~FDRGN_BBIC_REPORT();
    FDRGN_BBIC_REPORT(const FDRGN_BBIC_REPORT&) = delete;
    FDRGN_BBIC_REPORT& operator=(const FDRGN_BBIC_REPORT&) = delete;

    static int get_live_count();
    static int get_made_count();
};

// ---- the fitter engine's life
// Starts the engine on the facade's loaded design.
bool fdrgn_initialize_fitter(CMP_FACADE* facade);
// Reads the user's placement constraints; reset asks to drop the engine's earlier settings first.
bool fdrgn_load_user_constraints(bool reset);
// Checks the netlist and writes the engine's report panels.
void fdrgn_check_and_report(bool ok, bool placement);
void fdrgn_shutdown_fitter();
// Starts BBIC for the snapshot (by index) of a load.
bool fdrgn_bbic_initialize(int snapshot_index, bool incremental, bool fastforward, int family);
void fdrgn_bbic_restore_state();
void fdrgn_bbic_empty_state();

struct FDRGN_RECORD {
    std::vector<CMP_FACADE*> initializations;
    std::vector<bool> constraint_loads;                    // reset flags
    std::vector<std::pair<bool, bool>> check_and_reports;  // ok, placement
    int shutdowns = 0;
    std::vector<int> bbic_initializations;  // snapshot indexes
    int bbic_restores = 0;
    int bbic_empties = 0;
};
FDRGN_RECORD fdrgn_get_record();
// Forgets the calls and makes every result true again.
void fdrgn_reset_record();
void fdrgn_set_results(bool initialize, bool load_constraints, bool bbic_initialize);

// ---- the engine's stage operations
//
// Stand-in model: the engine works on the design of the facade it was started on (the flat chip entry
// of the facade's settings section, and the current device's die), until it is shut down. Placement
// gives every unplaced leaf atom of the chip's netlist (black-box partitions included) the first free
// site of its type (fdrgn_fit_place below); routing routes every net not routed yet into the chip's
// routing (fdrgn_fit_route). The results go into the flat chip entry, which a commit persists. No site,
// no path, no started engine or no die: an error is posted and the operation answers false. Placement,
// routing, retiming and finalisation leave the timing netlist in memory at their snapshot ("placed",
// "routed", "retimed", "final": TDB_MANAGER), whether they succeed or fail (the timing netlist enters
// the stage as the operation starts). A successful routing runs the port-map director on the routed
// chip entry (store_u2b2_cdb). Every operation is recorded by name; a test can set an operation's
// answer, which then replaces its work.
enum FDRGN_OPERATION : int {
    FDRGN_OP_PROCESS_DESIGN_WITHOUT_DEVICE = 0,
    FDRGN_OP_POST_PLAN_OPS,
    FDRGN_OP_WRITE_INTERMEDIATE_SNAPSHOT,
    FDRGN_OP_WRITE_OUT_TDB_NETLIST,
    FDRGN_OP_PLACE,
    FDRGN_OP_POST_PLACE_OPERATION,
    FDRGN_OP_GLOBAL_ROUTE,
    FDRGN_OP_ROUTE,
    FDRGN_OP_RETIME,
    FDRGN_OP_FASTFORWARD,
    FDRGN_OP_FINALIZE,
    FDRGN_OP_BSYN,
    FDRGN_OP_BSYN_POST_ROUTE_FIXUP_ITER,
    FDRGN_OP_COUNT
};

bool fdrgn_process_design_without_device();
bool fdrgn_post_plan_ops(bool force);
// False tells the caller to skip its commit; the file name is recorded and not written.
bool fdrgn_write_intermediate_snapshot(const char* file_name = nullptr);
// Records the timing netlist in memory as written (its snapshot, TDB_MANAGER's current one).
bool fdrgn_write_out_tdb_netlist(bool post_route_fixup, bool force);
bool fdrgn_place();
bool fdrgn_post_place_operation();
bool fdrgn_global_route();
bool fdrgn_route();
bool fdrgn_retime();
bool fdrgn_fastforward();
bool fdrgn_finalize();
bool fdrgn_bsyn(const std::string& command);
// One iteration of the post-route place fix-up: first and second mark the first iterations; commit
// asks the caller to commit, more for another iteration (the stand-in: no commit, no more).
bool fdrgn_bsyn_post_route_fixup_iter(bool first, bool second, bool* commit, bool* more);

// Operation names in call order ("place", "route", ...), the TDB snapshots written, and the answers a
// test set (nullopt: the operation works).
std::vector<std::string> fdrgn_get_operations();
std::vector<std::string> fdrgn_get_tdb_writes();
void fdrgn_set_operation_result(FDRGN_OPERATION op, std::optional<bool> result);
// The iteration outputs of fdrgn_bsyn_post_route_fixup_iter, one per call, then (false, false).
void fdrgn_set_fixup_iterations(std::vector<std::pair<bool, bool>> commit_and_more);
// Forgets operations, writes and set answers.
void fdrgn_reset_operations();

// The periphery placement the periphery planner (iofloor_pcc) runs on the engine's design: posted and
// false as a failed operation.
bool fdrgn_fit_place_periphery();

// The current facade while the engine runs (null when shut down) and its flat chip entry (null without).
CMP_FACADE* fdrgn_get_facade();
CDB_CHIP_DB_ENTRY* fdrgn_get_chip_entry();

// ---- the placer and router the engine's operations run (shared with the host's sample fitter)

// A rectangle of the die, both corners inclusive.
struct FDRGN_FIT_BOX {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// A region value "x1 y1 x2 y2" (corners in either order); nothing when it is not four integers.
std::optional<FDRGN_FIT_BOX> fdrgn_fit_parse_region(const std::string& value);

// One partition's own netlist and its placement region, if it has one.
struct FDRGN_FIT_PARTITION {
    CDB_ATOM_NETLIST* netlist = nullptr;
    std::optional<FDRGN_FIT_BOX> region;
};

// The site types a leaf atom can take, in order of preference; none for black boxes, boundary ports
// and atoms the die has no site kind for.
std::vector<DEV_ELEMENT_ENUM> fdrgn_fit_site_types(const CDB_ATOM_NODE& atom);

// Which atoms a placement run takes: all leaf atoms, only the periphery (pins, their I/O buffers, clock
// buffers, PLLs, clock delay controls and transceiver atoms), or only the core.
enum class FDRGN_FIT_ATOMS { ALL, PERIPHERY, CORE };
bool fdrgn_fit_is_periphery(const CDB_ATOM_NODE& atom);

// Gives every unplaced leaf atom (of the kind chosen) of the partitions' netlists the first free site
// of its type in site order: inside its partition's region when it has one, outside every other
// partition's region otherwise. Sites of atoms placed already and black-listed locations are not free.
// Periphery atoms of a type the die has no site of at all are left unplaced. Returns the number of
// atoms placed; on failure (an atom without a free site) nothing is placed, the result is -1 and
// error names the atom.
int fdrgn_fit_place(const std::vector<FDRGN_FIT_PARTITION>& partitions, const DYGR_DIE_INFO& die,
                    const DYGR_BLACKLISTING* blacklist, std::string& error,
                    FDRGN_FIT_ATOMS atoms = FDRGN_FIT_ATOMS::ALL);

// Routes into the chip's routing every net driven by a leaf atom of the netlists that the routing does
// not hold yet: a tree from the driver through the die's wires to each leaf sink, across partition
// boundaries. A sink enters its site through the site's LAB input wire; a global (clock) sink is
// reached from the clock control, any other over a direct link from the LAB expansion bus (LEB) at the
// driver's location where that reaches it (a neighbouring LAB), else from the vertical wire of the
// driver's column along a horizontal wire, else from the nearest router wire; each by the shortest walk
// back through the graph, over no black-listed element. Each net's wires also go into the chip's BLC
// (clock) or CRF network. For a family with HS/LP tiles the chip's tile settings follow the whole
// routing: a tile where a net enters a sink over a router wire is high speed, every other one low
// power (constrained tiles keep theirs), and a tile holding a placed atom or a routed wire is used.
// Returns the number of nets routed; on failure (a sink not placed or not reachable) the chip is left
// as it was, the result is -1 and error names the net.
int fdrgn_fit_route(const std::vector<const CDB_ATOM_NETLIST*>& netlists, const DYGR_DIE_INFO& die,
                    const DYGR_BLACKLISTING* blacklist, CDB_CHIP_DB_ENTRY& chip, std::string& error);

// fdrgn_fit_route, then, when it succeeded, the routed port-map director on the chip entry
// (store_u2b2_cdb): the partition outputs the routing carries get their routing maps, which a commit
// stores and a later load's consistency check needs. Returns as fdrgn_fit_route.
int fdrgn_fit_route_and_map(const std::vector<const CDB_ATOM_NETLIST*>& netlists, const DYGR_DIE_INFO& die,
                            const DYGR_BLACKLISTING* blacklist, CDB_CHIP_DB_ENTRY& chip, std::string& error);
