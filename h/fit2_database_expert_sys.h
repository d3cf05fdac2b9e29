// The fitter's database expert: what the fitter commands do with the design database, and its
// implementation on designhub's design model.
#pragma once

#include <string>

#include "fit2_env_sys.h"
#include "khd_snapshot_sys.h"

class CDB_CHIP_DB_ENTRY;
class CMP_FACADE;
class HDB_NAMESPACE;
class KDB_SERVICE;
class KHD_DESIGN;

class FIT2_DATABASE_EXPERT {
  public:
    virtual ~FIT2_DATABASE_EXPERT();
    // Loads the design for the stage, or moves an already loaded design to the stage's snapshots.
    virtual bool load(FIT2_ENV::STAGE stage, std::string part, unsigned* seed, bool read_settings_files,
                      bool incr_op, bool pdp_mode) = 0;
    // Writes the stage's output snapshot.
    virtual bool commit(bool success, bool final_success, bool write_settings_files) = 0;
    virtual bool write_fitter_report() = 0;
    virtual bool write_per_stage_report(FIT2_ENV::STAGE stage) = 0;
    // Why the loaded design cannot move to the stage's snapshots: the text of the refusal, empty when
    // it can or when nothing is loaded yet.
    virtual std::string stage_move_refusal(FIT2_ENV::STAGE stage, bool incr_op) = 0;
    // The stage's work has made the loaded design hold the stage's output snapshot.
    virtual void hold_output_snapshot() = 0;
    // Releases the fitter's data and the design.
    virtual void unload() = 0;
    virtual CMP_FACADE* get_facade() = 0;
    // How many facades, made by report preparations since the load, the expert has bound to the design.
    virtual unsigned facade_rebindings() { return 0; }
    virtual bool is_kdb_based() = 0;

  protected:
    FIT2_DATABASE_EXPERT() = default;
    FIT2_DATABASE_EXPERT(const FIT2_DATABASE_EXPERT&) = default;
    FIT2_DATABASE_EXPERT& operator=(const FIT2_DATABASE_EXPERT&) = default;
};

class FIT2_DATABASE_EXPERT_KDB : public FIT2_DATABASE_EXPERT {
  public:
    // Requires the design-database service of an opened project.
    FIT2_DATABASE_EXPERT_KDB();
    ~FIT2_DATABASE_EXPERT_KDB() override;

    bool load(FIT2_ENV::STAGE stage, std::string part, unsigned* seed, bool read_settings_files, bool incr_op,
              bool pdp_mode) override;
    bool commit(bool success, bool final_success, bool write_settings_files) override;
    bool write_fitter_report() override;
    bool write_per_stage_report(FIT2_ENV::STAGE stage) override;
    std::string stage_move_refusal(FIT2_ENV::STAGE stage, bool incr_op) override;
    void hold_output_snapshot() override;
    void unload() override;
    CMP_FACADE* get_facade() override { return current_facade(); }
    unsigned facade_rebindings() override {
        current_facade();
        return m_facade_rebindings;
    }
    bool is_kdb_based() override { return true; }

    // Has the compile framework create the facade of the current project and revision and takes it;
    // false when no facade results.
    bool set_up_facade();
    // The snapshot the stage reads and the one it writes.
    KHD_SNAPSHOT input_snapshot_of_stage(FIT2_ENV::STAGE stage) const;
    KHD_SNAPSHOT output_snapshot_of_stage(FIT2_ENV::STAGE stage) const;

    // ---- device, part, seed and netlist set-up
    // Records the part (when given) as the device assignment and has the facade take the chip's device;
    // false, posted, when it is not a usable part.
    bool set_device(std::string part);
    bool set_seed(unsigned seed);
    // Starts the stage's log database from the revision's mapping one; always true.
    bool load_logdb();
    // Starts the periphery planner (unless the netlist was planned already) and the device database;
    // false when the planner failed or posted errors.
    bool run_mpp_and_load_ddb();
    bool perform_initial_netlist_legality_check();
    // Sets the timing netlist manager up for the output snapshot, deleting the stored timing netlist
    // unless a rapid recompile reuses it; always true.
    bool initialize_tdb(KHD_SNAPSHOT output_snapshot);
    // With INI dump_all_dtraits: the design-trait table into "dtrait_dump_at_<tag>".
    void dump_all_dtraits(const std::string& tag);

    // ---- assignment finalisation and checks (each failure posted)
    bool finalize_assignments(bool read_settings_files, std::string part, KHD_SNAPSHOT output_snapshot);
    bool process_requested_part(std::string part);
    bool check_family_and_device(std::string part);
    bool apply_assignments(bool read_settings_files, std::string part, KHD_SNAPSHOT output_snapshot);
    // In a rapid recompile: the options of each I/O atom's user pin that the atom lacks move to the atom.
    void move_user_pin_options();
    bool check_assignments_and_database_consistency(std::string part);

    // Marks the compile's success on the chip entry, the flat block and each partition that existed
    // before the snapshot.
    void mark_design_compiled(KHD_SNAPSHOT snapshot, bool success);

    // The database's write lock for the stage, taken before its output snapshot becomes current; a
    // refusal (posted) is not remembered, so that a later stage waits again.
    bool take_write_lock();
    // Moves the loaded design on to a later stage's snapshots; the new input must be the old output.
    bool transition_snapshots(KHD_SNAPSHOT input_snapshot, KHD_SNAPSHOT output_snapshot,
                              const std::string& stage_name);

  protected:
    CMP_FACADE* m_facade = nullptr;
    CDB_CHIP_DB_ENTRY* m_chip_db = nullptr;
    HDB_NAMESPACE* m_flat_hdb = nullptr;
    std::string m_part_name;
    int m_family = 0;
    bool m_skip_reports = false;
    bool m_pdp_mode = false;
    KHD_SNAPSHOT m_output_ss;
    // The snapshot whose work the loaded design holds: the one the first load read, then the output
    // snapshot of each stage whose work succeeded. A move to a later stage changes nothing in the design.
    KHD_SNAPSHOT m_held_ss;
    KDB_SERVICE* m_kdb_service = nullptr;
    KHD_DESIGN* m_khd_design = nullptr;
    unsigned m_facade_rebindings = 0;

    // The compile framework's current facade while the expert holds one: the framework makes a new
    // facade at each report preparation and deletes the one before, so the expert takes the current
    // one at each use and binds it to the loaded design as the first load bound the first.
    CMP_FACADE* current_facade();

  private:
    KHD_SNAPSHOT finalize_input_snapshot() const;
    // The snapshot a move to the stage starts from: a finalize after retiming starts from "retimed".
    KHD_SNAPSHOT move_input_snapshot(FIT2_ENV::STAGE stage) const;
    // The move of a loaded design to the stage's snapshots, and the first load of a run.
    bool move_to_stage(FIT2_ENV::STAGE stage, KHD_SNAPSHOT output_snapshot, bool incr_op);
    bool load_first(FIT2_ENV::STAGE stage, std::string part, unsigned* seed, bool read_settings_files,
                    bool incr_op, KHD_SNAPSHOT output_snapshot);
    bool bbic_initialize(FIT2_ENV::STAGE stage, KHD_SNAPSHOT load_snapshot);
    // The flat state's settings namespace and chip entry.
    void take_flat_state();
    // Rebuilds the flat chip entry's configuration-block data.
    void run_director(bool routed);
};

// The expert whose report operations write nothing and answer false.
class FIT2_DATABASE_EXPERT_KDB_TEST_MOCK_REPORTING : public FIT2_DATABASE_EXPERT_KDB {
  public:
    bool write_fitter_report() override { return write_no_report(); }
    bool write_per_stage_report(FIT2_ENV::STAGE /*stage*/) override { return write_no_report(); }

  private:
    bool write_no_report() { return false; }
};

// The expert of a new environment: the test-mock variant with INI
// fit2_testing_mock_db_expert_kdb_reporting, else the design-database one.
FIT2_DATABASE_EXPERT* fit2_create_database_expert();
