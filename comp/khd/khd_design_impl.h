// The one implementation of KHD_DESIGN.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "model/khd_partition_impl.h"
#include "model/khd_state_impl.h"

class KHD_DESIGN_IMPL : public KHD_DESIGN {
  public:
    KHD_DESIGN_IMPL();
    ~KHD_DESIGN_IMPL() override;
    KHD_DESIGN_IMPL(const KHD_DESIGN_IMPL&) = delete;
    KHD_DESIGN_IMPL& operator=(const KHD_DESIGN_IMPL&) = delete;

    KDB_SERVICE* get_kdb_service() override;
    KHD_DATABASE_UTILS& get_db_utils() override;
    const KHD_PARTITION& get_partition(const HDB_INSTANCE_NAME* iname) const override;
    KHD_PARTITION& get_partition(const HDB_INSTANCE_NAME* iname) override;
    KHD_PARTITION& get_partition(int id) override;
    const KHD_PARTITION& get_partition(int id) const override;
    KHD_PARTITION& get_partition(const std::string& hpath) override;
    const KHD_PARTITION& get_partition(const std::string& hpath) const override;
    bool has_partition(int id) const override { return m_partitions.count(id) != 0; }
    bool is_partition(const HDB_INSTANCE_NAME* iname) const override;
    bool is_partition(const std::string& hpath) const override;
    boost::optional<KHD_PARTITION&> get_partition_by_block_name(const std::string& name) override;
    boost::optional<const KHD_PARTITION&> get_partition_by_block_name(const std::string& name) const override;
    void remove_partition(int id) override;
    size_t get_num_partitions() const override { return m_partitions.size(); }
    const KHD_STATE& get_flat() const override { return m_flat_state; }
    KHD_STATE& get_flat() override { return m_flat_state; }
    const KDB_VLNV& get_flat_block_vlnv() const override { return m_flat_block_vlnv; }
    bool load_flat_block(const std::string& snapshot_name, bool create_from_settings) override;
    bool save_flat_block(const std::string& snapshot_name) override;
    KHD_PARTITION* create_partition(HDB_INSTANCE_NAME* iname, const KDB_VLNV& vlnv) override;
    bool discover_partitions(HDB_NAMESPACE& name_space) override;
    void relink_partition_names_to_parent() override;
    void relink_partition_names_to_flat() override;
    KHD_SNAPSHOT get_first_snapshot(const KHD_PARTITION& partition) const override;
    void record_first_snapshot(const std::string& hpath, KHD_SNAPSHOT snapshot) override;
    void record_first_snapshot(const KHD_PARTITION& partition, KHD_SNAPSHOT snapshot) override;
    CONST_PARTITION_RANGE get_partitions() const override;
    PARTITION_RANGE get_partitions() override;
    const KPR::INTERFACE& get_pr_interface() const override { return m_pr_interface; }
    KPR::INTERFACE& get_pr_interface() override { return m_pr_interface; }
    KHD_PARTITION* create_partition_without_adoption(HDB_INSTANCE_NAME* iname, const KDB_VLNV& vlnv) override;

    virtual KHD_PARTITION* create_root_partition();
    virtual void process_ini_vars();
    virtual KHD_SNAPSHOT get_first_snapshot(const std::string& hpath) const;

    // The flat-block VLNV (the test builders set it from a model's path).
    void set_flat_block_vlnv(const KDB_VLNV& vlnv) { m_flat_block_vlnv = vlnv; }

  private:
    KHD_PARTITION_IMPL* find_enclosing_partition(const HDB_INSTANCE_NAME* iname) const;
    KHD_PARTITION_IMPL* find_registered_partition(int id) const;
    KHD_PARTITION* create_partition(HDB_INSTANCE_NAME* iname, const KDB_VLNV& vlnv, bool adopt);
    KHD_PARTITION* create_partition_from_assignment(HDB_INSTANCE_NAME* iname, const HDB_OPTION& option);
    void unregister_partition(KHD_PARTITION_IMPL* partition);
    static void append_child(KHD_PARTITION_IMPL* parent, KHD_PARTITION_IMPL* child);
    static void detach_child(KHD_PARTITION_IMPL* parent, KHD_PARTITION_IMPL* child);
    static void move_children(KHD_PARTITION_IMPL* from, KHD_PARTITION_IMPL* to);
    bool find_stored_flat_state(const std::string& snapshot_name, KDB_PATH& path);
    bool load_stored_flat_block(const std::string& snapshot_name, KDB_PATH& path);
    bool create_flat_block_from_settings(const std::string& snapshot_name, KDB_PATH& path);
    bool check_family();

    std::unique_ptr<KHD_DATABASE_UTILS> m_db_utils;
    std::map<int, KHD_PARTITION_IMPL*> m_partitions;
    std::map<std::string, int> m_partition_ids;  // by format-1 short path
    std::string m_top_level_partition;           // format-0 short path
    int m_next_id = 0;
    KHD_FLAT_STATE m_flat_state;
    KDB_VLNV m_flat_block_vlnv;
    std::map<std::string, KHD_SNAPSHOT> m_first_snapshots;
    KPR::INTERFACE m_pr_interface;
};

// Writes every partition's VLNV, address and namespace access, then the flat block's namespace.
void khd_print_partition_namespaces(const KHD_DESIGN& design, std::ostream& out);
