// A bridge test: compileutil's fake fitter environment on a design of the design model (part 3,
// VT6_PART1 of family 28, unless the test names another) whose top partition's namespace reaches the
// flat chip entry, the three routing-element networks filled (BLC two trees, CRF one, FCD three), atoms
// made on demand in the top partition's netlist, and no compiler proxy left behind.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bsgi_compiler_proxy_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "rpt_report_fixture.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "testkit.h"

namespace bsgi_bridge_fixture {

class BSGI_BRIDGE_FIXTURE : public kv_test_support::RPT_REPORT_FIXTURE {
  protected:
    explicit BSGI_BRIDGE_FIXTURE(int part = 3) : RPT_REPORT_FIXTURE(part) {}

    void SetUp() override {
        RPT_REPORT_FIXTURE::SetUp();
        m_chip = CDB_CMP_ENTRY::get_db_entries_no_update(m_facade->get_hdb_section())->get_chip_db_entry();
        m_top_ns = &top().get_hdb();
        if (CDB_CMP_ENTRY::get_db_entries_no_update(m_top_ns) == nullptr) {
            auto* entries = new CDB_DB_ENTRIES(m_top_ns);
            entries->set_chip_db_entry(m_chip);
            CDB_CMP_ENTRY::set_db_entries(m_top_ns, entries);
            m_own_top_entries = entries;
        }
        KGL::FOREST<int, int>* blc = m_chip->get_blc_re_network();
        blc->add_child(blc->add_root(10), 11);
        blc->add_root(12);
        m_chip->get_crf_re_network()->add_root(20);
        for (int value : {30, 31, 32})
            m_chip->get_fcd_re_network()->add_root(value);
    }

    void TearDown() override {
        if (BSGI_COMPILER_PROXY::s_instance != nullptr)
            bsgi_unload_project();
        if (m_own_top_entries != nullptr)
            m_own_top_entries->set_chip_db_entry(nullptr);
        RPT_REPORT_FIXTURE::TearDown();
    }

    KHD_PARTITION& top() { return KHD_ROOT::get().get_design("")->get_top_partition(); }

    // A new atom of the type named by the path in the top partition's netlist.
    CDB_ATOM_NODE* add_atom(CDB_ATOM_TYPE type, const std::string& path) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type);
        m_chip->get_atom_netlist()->add_node(atom);
        HDB_INSTANCE_NAME* name = m_top_ns->create_instance_name_from_path(path);
        atom->set_instance_name(name);
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
            (*it)->set_instance_name(name);
        return atom;
    }

    // Compile status 4: the fitted design carries configuration-bit data.
    void set_bcm_data(bool on) { m_top_ns->set_compile_status(4, on); }

    CDB_CHIP_DB_ENTRY* m_chip = nullptr;
    HDB_NAMESPACE* m_top_ns = nullptr;
    CDB_DB_ENTRIES* m_own_top_entries = nullptr;
};

}  // namespace bsgi_bridge_fixture
