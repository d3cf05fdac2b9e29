// The fitter environment: one per process while a fitter netlist exists. It owns the fitter's database
// expert, holds the fitter stage and the ok flag, and refuses stages out of order.
#pragma once

#include <tcl.h>

#include <cstdint>
#include <string>
#include <utility>

class CDB_CHIP_DB_ENTRY;
class CMP_FACADE;
class FIT2_DATABASE_EXPERT;

class FIT2_ENV {
  public:
    enum STAGE : int32_t {
        NONE = 0,
        PLAN = 1,
        EARLY_PLACE = 2,
        LATE_PLACE = 3,
        PLACE = 4,
        GLOBAL_ROUTE = 5,
        ROUTE = 6,
        RETIME = 7,
        FASTFORWARD = 8,
        FINALIZE = 9,
    };

    // A second environment is an internal error.
    static FIT2_ENV* create();
    static void destroy();
    // Whether the environment exists; without one the missing-netlist text is set on interp (when given).
    static bool exists(Tcl_Interp* interp);
    // Sets the missing-netlist text on interp.
    static void set_missing_netlist_error(Tcl_Interp* interp);
    // The environment; without one: the missing-netlist text on interp and null, or without interp an
    // internal error.
    static FIT2_ENV* get(Tcl_Interp* interp);
    // The full-fit flag, process-wide and outliving the environment.
    static bool is_full_fit();
    // Whether an environment exists and is at the global-route stage.
    static bool is_at_global_route();

    FIT2_DATABASE_EXPERT* get_db() { return m_db; }
    bool get_ok() const { return m_ok; }
    void set_ok(bool ok) { m_ok = ok; }
    STAGE get_stage() const { return m_stage; }
    // Moves to next; a refused move sets its text on interp, changes nothing and gives false.
    bool set_stage(Tcl_Interp* interp, STAGE next);
    // Puts back the stage a move left before a load that was refused before it changed anything.
    void put_back_stage(STAGE stage) { m_stage = stage; }
    // Records that the current stage's own work (its auto command, or the plan) ran on this netlist; a
    // successful one leaves the netlist holding the stage's output snapshot.
    void record_stage_work(bool succeeded);
    // Whether the stage's own work has run on this netlist (failed or not).
    bool has_stage_work_run(STAGE stage) const { return (m_worked_stages & (uint32_t{1} << stage)) != 0; }
    // Whether the current stage is required; otherwise the text on interp and false.
    bool ensure_stage(Tcl_Interp* interp, STAGE required) const;
    // Records the facade the current stage's initialisation ran on.
    void note_stage_facade();
    // Whether the report was not prepared again since the current stage's initialisation; otherwise the
    // text naming the initialisation to run again on interp and false.
    bool ensure_stage_facade(Tcl_Interp* interp);
    const char* stage_name(STAGE stage) const;
    // Exact names ("final" too gives finalize); no match: ok cleared and none, or without ok an
    // internal error.
    STAGE parse_stage_name(const std::string& name, bool* ok = nullptr) const;
    // The stage to run next after a snapshot and whether the snapshot is final.
    std::pair<STAGE, bool> get_stage_to_load_from_snapshot_name(const std::string& name,
                                                                bool* ok = nullptr) const;
    // The same, where early_placed leads to late place.
    std::pair<STAGE, bool> pdp_get_stage_to_load_from_snapshot_name(const std::string& name,
                                                                    bool* ok = nullptr) const;
    CMP_FACADE* get_facade();
    CDB_CHIP_DB_ENTRY* get_chip_entry();

    static FIT2_ENV* s_instance;

  private:
    friend int fit2_tcl_full_fit_init(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
    friend int fit2_tcl_full_fit_uninit(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);

    FIT2_ENV();
    ~FIT2_ENV();
    FIT2_ENV(const FIT2_ENV&) = delete;
    FIT2_ENV& operator=(const FIT2_ENV&) = delete;

    static void set_full_fit(bool on);
    void validate_stage(STAGE stage, const char* which) const;
    std::pair<STAGE, bool> stage_to_load(const std::string& name, bool* ok, STAGE after_early_placed) const;

    FIT2_DATABASE_EXPERT* m_db;
    STAGE m_stage;
    bool m_ok;
    uint32_t m_worked_stages = 0;
    unsigned m_stage_facade_rebindings = 0;
};

// The name of a stage, as FIT2_ENV::stage_name gives it, without an environment.
const char* fit2_stage_name(FIT2_ENV::STAGE stage);
// The upper-case name of a stage; null for retime, fast-forward and values outside the stages.
const char* fit2_stage_upper_name(FIT2_ENV::STAGE stage);
