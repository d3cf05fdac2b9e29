// The process-wide entry point of the design model: designs by name, the design-database service,
// and the project open and close notifications that initialise and reset it.
#pragma once

#include <cstdint>
#include <string>

#include "core_ntfq.h"

class CDB_ATOM_NETLIST;
class KDB_SERVICE;
class KHD_DESIGN;
class PJC_PROJECT;

class KHD_ROOT {
  public:
    // The one root, created on first use (safe from any thread).
    static KHD_ROOT& get();

    // Forced-on set-up without a project: revision and project path as given, no family check.
    virtual bool debug_initialize(const std::string& revision_name, const std::string& project_path) = 0;
    // The same with revision "<debug>" and project path "test_data/".
    virtual bool debug_initialize() = 0;
    // Sets the root up from the open project (opening it first when all of path, project and
    // revision are given and none is open); false when no project is open or the set-up failed.
    virtual bool initialize(const std::string& path, const std::string& project, const std::string& revision,
                            const std::string& family_override) = 0;
    virtual bool initialize(const PJC_PROJECT& project) = 0;
    virtual const std::string& get_revision_name() = 0;
    // Deletes every design, releases the service and empties the command-line option store.
    virtual void reset() = 0;
    // Null until a service has been started.
    virtual KDB_SERVICE* get_kdb_service() = 0;
    virtual bool ensure_initialized() = 0;
    virtual bool has_design(const std::string& name) = 0;
    virtual KHD_DESIGN* create_design(const std::string& name) = 0;
    virtual KHD_DESIGN* get_design(const std::string& name) = 0;
    virtual void destroy_design(const std::string& name) = 0;

    KHD_ROOT() = default;
    KHD_ROOT(const KHD_ROOT&) = default;
    KHD_ROOT& operator=(const KHD_ROOT&) = default;

  protected:
    // Never deleted through the interface.
    ~KHD_ROOT() = default;
};

// The netlist of the compile's design (the design of the empty name): its top partition's netlist.
extern "C" CDB_ATOM_NETLIST* khd_root_netlist_factory();

// Follows the queued project notifications: open initialises the root, close resets it.
class KHD_NTFQ_NOTIFY_TARGET : public NTFQ_NOTIFY_TARGET {
  public:
    KHD_NTFQ_NOTIFY_TARGET();
    ~KHD_NTFQ_NOTIFY_TARGET() override;

  protected:
    const NTFQ_NOTIFY_MAP* get_notify_map() const override;
    // False, with nothing done, for a null data word or a record without a project.
    virtual bool ntfq_msg_notify_project_open(uint64_t data, bool flag);
    virtual bool ntfq_msg_post_notify_project_close(uint64_t data, bool flag);
    static const NTFQ_NOTIFY_MAP* get_base_notify_map();
    static const NTFQ_NOTIFY_MAP m_notify_map;

  private:
    static NTFQ_NOTIFY_MAP_ENTRY m_notify_map_entries[3];
};
