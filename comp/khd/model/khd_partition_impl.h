// The one implementation of KHD_PARTITION. Only the design creates, links and deletes partitions;
// the link setters below are its tools and do not keep the tree consistent by themselves.
#pragma once

#include <map>

#include "khd_partition_sys.h"

// Node of the partition tree, linked by raw pointers to its parent, its two siblings and its first
// and last child, so children form a doubly linked list. Each node also keeps its states by type,
// its VLNV and an optional current state type.
class KHD_PARTITION_IMPL final : public KHD_PARTITION {
  public:
    // No links, no instance name, empty VLNV, no current state, one DEFAULT state.
    explicit KHD_PARTITION_IMPL(int id);
    ~KHD_PARTITION_IMPL() override;
    // Copying is barred because a copy would share the raw KHD_STATE pointers in m_states and the
    // tree links with the first object.
    KHD_PARTITION_IMPL(const KHD_PARTITION_IMPL&) = delete;
    KHD_PARTITION_IMPL& operator=(const KHD_PARTITION_IMPL&) = delete;

    HDB_INSTANCE_NAME* get_instance_name() override { return m_instance_name; }
    const HDB_INSTANCE_NAME* get_instance_name() const override { return m_instance_name; }
    std::string get_hpath() const override;
    // The name is read from the VLNV, so set_vlnv also changes the partition's name.
    std::string get_partition_name() const override { return m_vlnv.name; }
    std::string get_partition_hpath() const override { return get_hpath(); }
    const KDB_VLNV& get_vlnv() const override { return m_vlnv; }
    void set_vlnv(const KDB_VLNV& vlnv) override { m_vlnv = vlnv; }
    KHD_STATE* create_state(STATE_ENUM state_type) override;
    // Stores the value as given and does not look in m_states, so the current state type may be
    // one for which has_state is false. An empty optional clears it.
    void set_current_state_enum(const boost::optional<STATE_ENUM>& state_type) override {
        m_current_state = state_type;
    }
    boost::optional<STATE_ENUM> get_current_state_enum() const override { return m_current_state; }
    // Deletes the removed state with its models.
    bool remove_state(STATE_ENUM state_type) override;
    bool load_state(const std::string& ss_name, KDB_SERVICE* kdb_service, bool* out_flag) override;
    bool has_state(STATE_ENUM state_type) const override { return m_states.count(state_type) != 0; }
    size_t get_num_states() const override { return m_states.size(); }
    KHD_STATE& get_state(const boost::optional<STATE_ENUM>& state_type) override;
    const KHD_STATE& get_state(const boost::optional<STATE_ENUM>& state_type) const override;
    int get_id() const override { return m_id; }
    KHD_PARTITION* get_parent() override { return m_parent; }
    const KHD_PARTITION* get_parent() const override { return m_parent; }
    KHD_PARTITION* get_next_sibling() override { return m_next_sibling; }
    const KHD_PARTITION* get_next_sibling() const override { return m_next_sibling; }
    KHD_PARTITION* get_prev_sibling() override { return m_prev_sibling; }
    const KHD_PARTITION* get_prev_sibling() const override { return m_prev_sibling; }
    KHD_PARTITION* get_first_child() override { return m_first_child; }
    const KHD_PARTITION* get_first_child() const override { return m_first_child; }
    KHD_PARTITION* get_last_child() override { return m_last_child; }
    const KHD_PARTITION* get_last_child() const override { return m_last_child; }
    bool is_root_recompilable() const override;
    bool has_derived_option_1813() const override;
    bool is_reserved_core() const override;
    bool is_hierarchical_pr() const override;
    void set_instance_name(HDB_INSTANCE_NAME* instance_name) override { m_instance_name = instance_name; }
    bool spare_query() const override { return false; }

    // Tree links, for the design.
    KHD_PARTITION_IMPL* get_parent_impl() const { return m_parent; }
    // The _impl getters return the concrete type, which gives the design access to the link
    // setters without a cast. They are const but hand out modifiable nodes.
    KHD_PARTITION_IMPL* get_next_sibling_impl() const { return m_next_sibling; }
    KHD_PARTITION_IMPL* get_prev_sibling_impl() const { return m_prev_sibling; }
    KHD_PARTITION_IMPL* get_first_child_impl() const { return m_first_child; }
    KHD_PARTITION_IMPL* get_last_child_impl() const { return m_last_child; }
    // Each setter changes one pointer of one node, so a link needs several calls. Appending C
    // after B, the last child of P, takes C.set_parent(P), C.set_prev_sibling(B),
    // B.set_next_sibling(C) and P.set_last_child(C). If P had no child, P.set_first_child(C) is
    // needed in place of the two sibling calls.
    void set_parent(KHD_PARTITION_IMPL* parent) { m_parent = parent; }
    void set_next_sibling(KHD_PARTITION_IMPL* sibling) { m_next_sibling = sibling; }
    void set_prev_sibling(KHD_PARTITION_IMPL* sibling) { m_prev_sibling = sibling; }
    void set_first_child(KHD_PARTITION_IMPL* child) { m_first_child = child; }
    void set_last_child(KHD_PARTITION_IMPL* child) { m_last_child = child; }

  private:
    KHD_PARTITION_IMPL* m_parent = nullptr;
    KHD_PARTITION_IMPL* m_next_sibling = nullptr;
    KHD_PARTITION_IMPL* m_prev_sibling = nullptr;
    KHD_PARTITION_IMPL* m_first_child = nullptr;
    KHD_PARTITION_IMPL* m_last_child = nullptr;
    // Holds at most one state per type, ordered by the enum value.
    std::map<STATE_ENUM, KHD_STATE*> m_states;
    KDB_VLNV m_vlnv;
    // Has no default value, unlike the pointers, so the constructor must set it.
    int m_id;
    // Replaced by set_instance_name without freeing the previous object; null until a name is set.
    HDB_INSTANCE_NAME* m_instance_name = nullptr;
    boost::optional<STATE_ENUM> m_current_state;
};
