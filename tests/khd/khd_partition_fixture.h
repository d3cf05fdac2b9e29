// Partitions created and linked the way a design does it, for tests that need a partition tree
// without a design.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/khd_partition_impl.h"

class KHD_PARTITION_FIXTURE {
  public:
    // A new partition whose VLNV name is the given name, appended as the last child of the parent.
    KHD_PARTITION_IMPL* add(const std::string& name, KHD_PARTITION_IMPL* parent = nullptr,
                            HDB_INSTANCE_NAME* instance_name = nullptr) {
        auto partition = std::make_unique<KHD_PARTITION_IMPL>(static_cast<int>(m_partitions.size()));
        partition->set_vlnv(KDB_VLNV("_compiler", "top", name, "1.0"));
        partition->set_instance_name(instance_name);
        if (parent != nullptr)
            append_child(parent, partition.get());
        m_partitions.push_back(std::move(partition));
        return m_partitions.back().get();
    }

    static void append_child(KHD_PARTITION_IMPL* parent, KHD_PARTITION_IMPL* child) {
        child->set_parent(parent);
        if (KHD_PARTITION_IMPL* last = parent->get_last_child_impl()) {
            last->set_next_sibling(child);
            child->set_prev_sibling(last);
        } else {
            parent->set_first_child(child);
        }
        parent->set_last_child(child);
    }

    template <class RANGE>
    static std::vector<std::string> names(const RANGE& range) {
        std::vector<std::string> out;
        for (const KHD_PARTITION& partition : range)
            out.push_back(partition.get_partition_name());
        return out;
    }

  private:
    std::vector<std::unique_ptr<KHD_PARTITION_IMPL>> m_partitions;
};
