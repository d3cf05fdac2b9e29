// Timing netlist library: the process's timing netlist manager.
//
// Stand-in model: the manager records what it is asked (the design-database switch, each deletion of
// the timing netlist from disk and from memory). Its current snapshot is the name of the design's
// current snapshot, which the design model below it cannot see: whoever moves the design sets it
// ("" until then).
#pragma once

#include <string>

class TDB_MANAGER {
  public:
    static TDB_MANAGER* get();

    void enable_khd() { m_khd_enabled = true; }
    bool is_khd_enabled() const { return m_khd_enabled; }
    void delete_tdb_netlist_from_disk() { ++m_disk_deletions; }
    void delete_tdb_netlist_in_memory() { ++m_memory_deletions; }
    const std::string& get_current_snapshot() const { return m_current_snapshot; }
    void set_current_snapshot(const std::string& snapshot) { m_current_snapshot = snapshot; }

    int get_disk_deletions() const { return m_disk_deletions; }
    int get_memory_deletions() const { return m_memory_deletions; }
    // Forgets what was recorded (tests).
    void reset_record();

  private:
    TDB_MANAGER() = default;
    bool m_khd_enabled = false;
    int m_disk_deletions = 0;
    int m_memory_deletions = 0;
    std::string m_current_snapshot;
};
