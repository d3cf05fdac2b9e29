// Flow-status library: the per-run records of the compile stages.
//
// Stand-in model: a database keeps its records in memory, in the order they were added, and writes
// them after every change to "<directory>/flow_status.<revision>.json" (an array of objects with
// stage, run, number, started, finished, status, success and percent) when the directory exists; a
// file that cannot be written there is told by a warning naming it and why.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class FLOW_STATUS_RECORD {
  public:
    FLOW_STATUS_RECORD(std::string stage, std::string run, unsigned number)
        : m_stage(std::move(stage)), m_run(std::move(run)), m_number(number) {}

    const std::string& get_stage() const { return m_stage; }
    const std::string& get_run() const { return m_run; }
    unsigned get_number() const { return m_number; }
    int get_percent() const { return m_percent; }
    void set_percent(int percent) { m_percent = percent; }
    bool is_started() const { return m_started; }
    bool is_finished() const { return m_finished; }
    const std::string& get_status() const { return m_status; }
    bool is_success() const { return m_success; }

  private:
    friend class FLOW_STATUS_DB;
    std::string m_stage;
    std::string m_run;
    unsigned m_number;
    int m_percent = 0;
    bool m_started = false;
    bool m_finished = false;
    std::string m_status;
    bool m_success = false;
};

class FLOW_STATUS_DB {
  public:
    FLOW_STATUS_DB(std::string directory, std::string revision, std::string run);
    virtual ~FLOW_STATUS_DB();
    FLOW_STATUS_DB(const FLOW_STATUS_DB&) = delete;
    FLOW_STATUS_DB& operator=(const FLOW_STATUS_DB&) = delete;

    // Takes a copy of the record; returns the stored one.
    virtual FLOW_STATUS_RECORD* add_record(const FLOW_STATUS_RECORD& record);
    virtual void start_record(FLOW_STATUS_RECORD* record);
    // The last record of the stage and run, or null.
    virtual FLOW_STATUS_RECORD* find_record(const std::string& stage, const std::string& run);
    virtual void finish_record(FLOW_STATUS_RECORD* record, const std::string& status, bool success);
    virtual void set_record_percent(FLOW_STATUS_RECORD* record, int percent);
    // Ends the database's use; the caller deletes nothing (the object deletes itself).
    virtual void release();

    const std::vector<std::unique_ptr<FLOW_STATUS_RECORD>>& records() const { return m_records; }
    const std::string& get_file() const { return m_file; }

  private:
    void save() const;
    std::string m_directory;
    std::string m_revision;
    std::string m_run;
    std::string m_file;
    std::vector<std::unique_ptr<FLOW_STATUS_RECORD>> m_records;
};

class HDB_NAMESPACE;

// The flow's design hash of the settings section: two 64-bit values. Stand-in: the values a test set
// for every section, else two FNV-1a digests of the section's name and its chip's atom netlist (as
// its model file holds it), so that another design gives another hash.
std::pair<uint64_t, uint64_t> flow_get_design_hash(const HDB_NAMESPACE* section);
// Sets the values every section answers; cleared by flow_clear_design_hash.
void flow_set_design_hash(uint64_t first, uint64_t second);
void flow_clear_design_hash();

// A new database of the project directory, revision and run (released by its user).
FLOW_STATUS_DB* flow_status_db_init(const std::string& directory, const std::string& revision,
                                    const std::string& run);
// Databases made and not yet released in this process.
int flow_status_db_live_count();
