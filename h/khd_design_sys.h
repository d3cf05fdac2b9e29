// The in-memory model of one design being compiled: its partition tree with the registry that finds
// partitions by id, path, enclosed instance and block name; its flat block; the first snapshot of each
// partition; its partial-reconfiguration interface and its handle on the design database engine.
#pragma once

#include <cstddef>
#include <string>

#include <boost/optional.hpp>
#include <boost/range/any_range.hpp>

#include "khd_partition_sys.h"
#include "khd_snapshot_sys.h"
#include "khd_state_sys.h"
#include "kpr_interface_sys.h"
#include "store_kdb.h"

class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;
class HDB_OPTION;
class KHD_DATABASE_UTILS;

class KHD_DESIGN {
  public:
    using PARTITION_RANGE =
        boost::any_range<KHD_PARTITION, boost::forward_traversal_tag, KHD_PARTITION&, std::ptrdiff_t>;
    using CONST_PARTITION_RANGE = boost::any_range<const KHD_PARTITION, boost::forward_traversal_tag,
                                                   const KHD_PARTITION&, std::ptrdiff_t>;

    KHD_DESIGN() = default;
    KHD_DESIGN(const KHD_DESIGN&) = default;
    virtual ~KHD_DESIGN() = default;

    // A new empty design (owned by the caller; the root's create_design is the usual caller).
    static KHD_DESIGN* create();

    // The root's design-database service (internal error when there is none).
    virtual KDB_SERVICE* get_kdb_service() = 0;
    // The engine handle (internal error when the design was created without a service).
    virtual KHD_DATABASE_UTILS& get_db_utils() = 0;
    // The partition that encloses the instance: the nearest one at or above it.
    virtual const KHD_PARTITION& get_partition(const HDB_INSTANCE_NAME* iname) const = 0;
    virtual KHD_PARTITION& get_partition(const HDB_INSTANCE_NAME* iname) = 0;
    virtual KHD_PARTITION& get_partition(int id) = 0;
    virtual const KHD_PARTITION& get_partition(int id) const = 0;
    // The partition registered under the format-1 path ("|" is the root partition).
    virtual KHD_PARTITION& get_partition(const std::string& hpath) = 0;
    virtual const KHD_PARTITION& get_partition(const std::string& hpath) const = 0;
    virtual bool has_partition(int id) const = 0;
    virtual bool is_partition(const HDB_INSTANCE_NAME* iname) const = 0;
    virtual bool is_partition(const std::string& hpath) const = 0;
    // The first partition, by id, whose VLNV name is the block name.
    virtual boost::optional<KHD_PARTITION&> get_partition_by_block_name(const std::string& name) = 0;
    virtual boost::optional<const KHD_PARTITION&> get_partition_by_block_name(
        const std::string& name) const = 0;
    // Removes and deletes a partition; its children go to its parent.
    virtual void remove_partition(int id) = 0;
    virtual size_t get_num_partitions() const = 0;
    virtual const KHD_STATE& get_flat() const = 0;
    virtual KHD_STATE& get_flat() = 0;
    virtual const KDB_VLNV& get_flat_block_vlnv() const = 0;
    // Fills the flat block from the stored snapshot, or from the settings when allowed, checks the
    // family and creates the root partition.
    virtual bool load_flat_block(const std::string& snapshot_name, bool create_from_settings) = 0;
    virtual bool save_flat_block(const std::string& snapshot_name) = 0;
    // A new partition at the instance; partitions already created inside it become its children.
    virtual KHD_PARTITION* create_partition(HDB_INSTANCE_NAME* iname, const KDB_VLNV& vlnv) = 0;
    // Creates the partitions that the namespace's PARTITION assignments name.
    virtual bool discover_partitions(HDB_NAMESPACE& name_space) = 0;
    virtual void relink_partition_names_to_parent() = 0;
    virtual void relink_partition_names_to_flat() = 0;
    virtual KHD_SNAPSHOT get_first_snapshot(const KHD_PARTITION& partition) const = 0;
    virtual void record_first_snapshot(const std::string& hpath, KHD_SNAPSHOT snapshot) = 0;
    virtual void record_first_snapshot(const KHD_PARTITION& partition, KHD_SNAPSHOT snapshot) = 0;
    // Every partition in ascending id order.
    virtual CONST_PARTITION_RANGE get_partitions() const = 0;
    virtual PARTITION_RANGE get_partitions() = 0;
    virtual const KPR::INTERFACE& get_pr_interface() const = 0;
    virtual KPR::INTERFACE& get_pr_interface() = 0;
    // A new partition at the instance that adopts no children.
    virtual KHD_PARTITION* create_partition_without_adoption(HDB_INSTANCE_NAME* iname,
                                                             const KDB_VLNV& vlnv) = 0;

    KHD_PARTITION& get_top_partition();
    const KHD_PARTITION& get_top_partition() const;

    // The flat block's path at a snapshot.
    static KDB_PATH get_flat_block_full_path(const std::string& snapshot_name);
    // The nearest KDB_FILE_PARTITION option from the partition up to the first recompilable partition.
    static const HDB_OPTION* get_kdb_file_partition_opt(const KHD_PARTITION& partition);
};

// Creates partitions without adoption and checks, when it goes (unless disabled for tests), that
// every partition hangs below the partition that encloses its instance's parent.
class KHD_PARTITION_CREATOR_POST_COND_CHECKER {
  public:
    explicit KHD_PARTITION_CREATOR_POST_COND_CHECKER(KHD_DESIGN& design) : m_design(&design) {}
    ~KHD_PARTITION_CREATOR_POST_COND_CHECKER() noexcept(false);
    KHD_PARTITION_CREATOR_POST_COND_CHECKER(const KHD_PARTITION_CREATOR_POST_COND_CHECKER&) = delete;
    KHD_PARTITION_CREATOR_POST_COND_CHECKER& operator=(const KHD_PARTITION_CREATOR_POST_COND_CHECKER&) =
        delete;

    KHD_PARTITION* create_partition(HDB_INSTANCE_NAME* iname, const KDB_VLNV& vlnv);
    void check_contract() const;

  private:
    friend class KHD_DESIGN_TEST_ACCESS;
    bool check_contract_no_throw() const;
    void disable_contract_check_for_testing_purposes() { m_check = false; }

    KHD_DESIGN* m_design;
    bool m_check = true;
};

// The VLNV of a design-database path text: a leading "/" skipped, then the first four "/"-separated
// components (vendor, library, name, version); missing ones stay empty.
KDB_VLNV khd_vlnv_from_path(const std::string& text);
