// A registered design for the design-utility tests: root partition u_top with the flat block's models,
// and partitions that have their own namespaces, netlists and black boxes in their parents' netlists.
#pragma once

#include <string>

#include "khd_design_fixture.h"
#include "khd_state_sys.h"
#include "store_cdb_atom.h"

class KHD_UTILS_DESIGN : public KHD_DESIGN_FIXTURE {
  protected:
    template <class HELPER = KHD_DESIGN_FIXTURE_HELPER>
    void build(const std::string& settings = "") {
        start<HELPER>(settings);
        m_root = KHD_TEST::create_design_models(*m_design, vlnv("u_top"), KHD_SNAPSHOT::SYNTHESIZED);
    }
    // A user partition rooted at a new instance below the parent's namespace root.
    KHD_PARTITION& child(KHD_PARTITION& parent, const std::string& name, const std::string& block) {
        return *KHD_TEST::create_partition(*m_design, parent.get_hdb().get_root()->create_child(name),
                                           vlnv(block), parent);
    }
    // a { b }, c.
    template <class HELPER = KHD_DESIGN_FIXTURE_HELPER>
    void build_tree(const std::string& settings = "") {
        build<HELPER>(settings);
        m_a = &child(*m_root, "a", "u_a");
        m_b = &child(*m_a, "b", "u_b");
        m_c = &child(*m_root, "c", "u_c");
    }

    KHD_PARTITION* m_root = nullptr;
    KHD_PARTITION* m_a = nullptr;
    KHD_PARTITION* m_b = nullptr;
    KHD_PARTITION* m_c = nullptr;
};
