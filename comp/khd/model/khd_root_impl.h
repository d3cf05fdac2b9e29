// The root's implementation.
#pragma once

#include <map>
#include <string>

#include "core_ntf.h"
#include "khd_root_sys.h"

// Between reset() and the next set-up the object stays usable: it holds no designs and a null
// service, and set_up() fills it again.
class KHD_ROOT_IMPL final : public KHD_ROOT {
  public:
    KHD_ROOT_IMPL() = default;
    // Destroys the designs still registered (designhub unloads).
    ~KHD_ROOT_IMPL();
    KHD_ROOT_IMPL(const KHD_ROOT_IMPL&) = delete;
    KHD_ROOT_IMPL& operator=(const KHD_ROOT_IMPL&) = delete;

    bool debug_initialize(const std::string& revision_name, const std::string& project_path) override;
    bool debug_initialize() override;
    bool initialize(const std::string& path, const std::string& project, const std::string& revision,
                    const std::string& family_override) override;
    bool initialize(const PJC_PROJECT& project) override;
    const std::string& get_revision_name() override;
    void reset() override;
    // Null before set-up, after reset() and when the service could not be started.
    KDB_SERVICE* get_kdb_service() override { return m_kdb; }
    bool ensure_initialized() override;
    bool has_design(const std::string& name) override;
    KHD_DESIGN* create_design(const std::string& name) override;
    KHD_DESIGN* get_design(const std::string& name) override;
    void destroy_design(const std::string& name) override;

  private:
    // Whether initialize opened the project itself.
    bool open_project(const std::string& path, const std::string& project, const std::string& revision,
                      const std::string& family_override);
    // Empty if neither the command line nor the project names a folder.
    std::string get_kdb_folder_option() const;
    // False if the folder is refused or the service does not start.
    bool set_up(const std::string& revision_name, const std::string& project_path,
                const std::string& kdb_folder);
    bool start_kdb_service(const std::string& folder, const std::string& revision_name);

    // Not deleted through this pointer; the owning pointer goes to kdb_set_default_service().
    KDB_SERVICE* m_kdb = nullptr;
    // Owns its designs through raw pointers, so whatever removes an entry must also delete the
    // design.
    std::map<std::string, KHD_DESIGN*> m_designs;
    // This and the path below are what set_up() compares a repeated initialisation against.
    std::string m_revision_name;
    std::string m_project_path;
    // Set once set-up was attempted, even if it failed.
    bool m_initialized = false;
    // Marks a set-up made by debug_initialize(), which initialize() may replace.
    bool m_forced_on = false;
};

// Follows the host's project notifications: open initialises the root, close resets it. Its map
// and its one object are built at load with designhub's other start-up objects.
class KHD_NTF_HANDLER : public NTF_NOTIFY_TARGET {
  public:
    ~KHD_NTF_HANDLER() override = default;

  protected:
    const NTF_NOTIFY_MAP* get_notify_map() const override { return &s_notify_map; }

  private:
    int ntf_msg_notify_project_open(uint64_t data);
    int ntf_msg_notify_project_close(uint64_t data);

    static const NTF_NOTIFY_MAP_ENTRY s_notify_map_entries[3];
    static const NTF_NOTIFY_MAP s_notify_map;
};
