// Tests of the control signal and memory tables: a netlist of named atoms swapped into the fake fitter
// environment's chip entry while a collector runs, and the table's rows as text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core_cfg_ini.h"
#include "rpt_manager_sys.h"
#include "rpt_report_fixture.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"

namespace rpt_tables_fixture {

using kv_test_support::rows_of;

class RPT_TABLES_FIXTURE : public kv_test_support::RPT_REPORT_FIXTURE {
  public:
    explicit RPT_TABLES_FIXTURE(int part = 1) : RPT_REPORT_FIXTURE(part) {}

    void SetUp() override {
        RPT_REPORT_FIXTURE::SetUp();
        m_ns = m_facade->get_hdb_section();
    }

    // A new atom named by the path (its output terms too).
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& path) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type);
        m_netlist->add_node(atom);
        HDB_INSTANCE_NAME* name = m_ns->create_instance_name_from_path(path);
        atom->set_instance_name(name);
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
            (*it)->set_instance_name(name);
        return atom;
    }
    static CDB_ATOM_OTERM* out(const CDB_ATOM_NODE* atom) { return atom->get_output_term(0); }
    static CDB_ATOM_ITERM* in(CDB_ATOM_NODE* atom, int port_type) {
        const auto type = static_cast<DB_INPUT_PORT_TYPE>(port_type);
        CDB_ATOM_ITERM* term = atom->get_input_term_by_type(type);
        return term != nullptr ? term : atom->add_iterm(type);
    }

    // The design asks for the projected SEU FIT report (option 1171 on) and the INI switch allows it.
    void ask_for_seu_fit_report() {
        HDB_SECTION* section = m_ns->create_section(static_cast<ACF_SECTION_TYPE_ENUM>(6), "");
        ASSERT_NE(section, nullptr);
        HDB_CREATE_ASGN_INFO info;
        info.variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(1171);
        info.value = "on";
        HDB_ASSIGNMENT* assignment = section->create_assignment(info);
        ASSERT_NE(assignment, nullptr);
        assignment->create_option(section);
        cfg_set_on("rpt_enable_udm_seu_fit_report_generation");
    }

    // Starts the test's netlist afresh.
    void new_netlist() { m_netlist = std::make_unique<CDB_ATOM_NETLIST>(); }

    // The test's netlist in the chip entry while it lives (the entry's own one restored after).
    struct NETLIST_SWAP {
        CDB_CHIP_DB_ENTRY* chip;
        CDB_ATOM_NETLIST* own;
        NETLIST_SWAP(CMP_FACADE* facade, CDB_ATOM_NETLIST* netlist)
            : chip(CDB_CMP_ENTRY::get_chip_db_entry(facade->get_hdb_section())),
              own(chip->get_atom_netlist()) {
            chip->set_atom_netlist(netlist);
        }
        ~NETLIST_SWAP() { chip->set_atom_netlist(own); }
        NETLIST_SWAP(const NETLIST_SWAP&) = delete;
        NETLIST_SWAP& operator=(const NETLIST_SWAP&) = delete;
    };

    // Files the panel of the test's netlist through a report manager into the results folder; the
    // object filed in the fitter section under the name, or null.
    RDB_OBJECT* file_panel(RPT_COLLECTOR_PANEL_ENUM panel, const std::string& name,
                           CUT_RPT_REPORT_MODE mode = CUT_RPT_REPORT_MODE::DEFAULT) {
        NETLIST_SWAP swap(m_facade, m_netlist.get());
        {
            RPT_MANAGER manager(m_facade, m_results.get(), mode);
            manager.collect_report_panel(panel, true, nullptr);
        }
        return m_results->find_object_by_path(std::string(RDB_RESOURCE_USAGE_SECTION_NAME) + "||" + name);
    }

    // Runs the collection on the test's netlist.
    template <class F>
    auto with_collector(F&& f, CUT_RPT_REPORT_MODE mode = CUT_RPT_REPORT_MODE::DEFAULT) {
        NETLIST_SWAP swap(m_facade, m_netlist.get());
        RPT_DEVICE_INFO info;
        info.set_for_families(m_facade->get_internal_family(), m_facade->get_base_family());
        RPT_COLLECTOR collector(m_facade, &info, mode);
        return f(collector);
    }

    std::unique_ptr<RDB_TABLE_OBJECT> control_signals(
        CUT_RPT_REPORT_MODE mode = CUT_RPT_REPORT_MODE::DEFAULT) {
        return std::unique_ptr<RDB_TABLE_OBJECT>(
            with_collector([](RPT_COLLECTOR& c) { return c.collect_control_signals(); }, mode));
    }
    std::unique_ptr<RDB_TABLE_OBJECT> logical_memories() {
        return std::unique_ptr<RDB_TABLE_OBJECT>(dynamic_cast<RDB_TABLE_OBJECT*>(
            with_collector([](RPT_COLLECTOR& c) { return c.collect_logical_memories(); })));
    }

    HDB_NAMESPACE* m_ns = nullptr;
    std::unique_ptr<CDB_ATOM_NETLIST> m_netlist = std::make_unique<CDB_ATOM_NETLIST>();
};

}  // namespace rpt_tables_fixture
