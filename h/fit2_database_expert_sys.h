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
    // Releases the fitter's data and the design.
    virtual void unload() = 0;
    virtual CMP_FACADE* get_facade() = 0;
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
    void unload() override;
    CMP_FACADE* get_facade() override { return m_facade; }
    bool is_kdb_based() override { return true; }

    // Has the compile framework create the facade of the current project and revision and takes it;
    // false when no facade results.
    bool set_up_facade();
    // The snapshot the stage reads and the one it writes.
    KHD_SNAPSHOT input_snapshot_of_stage(FIT2_ENV::STAGE stage) const;
    KHD_SNAPSHOT output_snapshot_of_stage(FIT2_ENV::STAGE stage) const;

  protected:
    CMP_FACADE* m_facade = nullptr;
    CDB_CHIP_DB_ENTRY* m_chip_db = nullptr;
    HDB_NAMESPACE* m_flat_hdb = nullptr;
    std::string m_part_name;
    int m_family = 0;
    bool m_skip_reports = false;
    bool m_pdp_mode = false;
    KHD_SNAPSHOT m_output_ss;
    KDB_SERVICE* m_kdb_service = nullptr;
    KHD_DESIGN* m_khd_design = nullptr;

  private:
    KHD_SNAPSHOT finalize_input_snapshot() const;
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
