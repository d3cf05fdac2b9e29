// A bridge test: compileutil's fake fitter environment on a design of the design model (part 3,
// VT6_PART1 of family 28, unless the test names another) whose top partition's namespace reaches the
// flat chip entry, the three routing-element networks filled (BLC two trees, CRF one, FCD three), atoms
// made on demand in the top partition's netlist, and no compiler proxy left behind. The design's
// configuration-bit chip holds the die's configuration-bit data (intent instances LAB_X0_Y0_N0 and
// LAB_X0_Y1_N0 at the LAB sites (0,0,0) and (0,1,0)); add_placed_design places a small design on them
// with routing (type 1) port maps of its terms in the design's port-map database. install_small_die
// replaces the die with the small one of bsgi_small_die.h, whose blocks have BLC ports, routing between
// them and port lists in the configuration-bit chip.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_small_die.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "rpt_report_fixture.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_u2b2_cdb.h"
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
        ASSERT_NE(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);
        const DBCM_DEVICE* device = dbcm_chip()->get_device();
        ASSERT_TRUE(device->instance_exists(dbcm_symbol("LAB_X0_Y0_N0"))) << device->get_data_error();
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
        return adopt_atom(CDB_ATOM_FACTORY::create_node(type), path);
    }
    // The atom, made by the caller, named by the path in the top partition's netlist.
    CDB_ATOM_NODE* adopt_atom(CDB_ATOM_NODE* atom, const std::string& path) {
        m_chip->get_atom_netlist()->add_node(atom);
        HDB_INSTANCE_NAME* name = m_top_ns->create_instance_name_from_path(path);
        atom->set_instance_name(name);
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
            (*it)->set_instance_name(name);
        return atom;
    }

    // Compile status 4: the fitted design carries configuration-bit data.
    void set_bcm_data(bool on) { m_top_ns->set_compile_status(4, on); }

    // The design's configuration-bit chip and the bundle's port-map database.
    static DBCM_CHIP* dbcm_chip() { return DBCM_BUNDLE_SINGLETON::get_bundle()->get_chip(); }
    static U2B2_PORT_MAP_DB& port_maps() {
        return *DBCM_BUNDLE_SINGLETON::get_bundle()->get_base_port_map_db();
    }

    // The location index of the die's site at (x, y, z).
    static uint32_t site(int x, int y, int z) {
        const DYGR_PLACE_INFO* place =
            DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
        for (unsigned index : place->get_location_indexes(x, y)) {
            int site_z = -1;
            if (place->get_location_field(index, 1, &site_z) && site_z == z)
                return index;
        }
        ADD_FAILURE() << "no site at " << x << "," << y << "," << z;
        return CDB_ATOM_UNPLACED;
    }

    template <typename TERM>
    void map_routing(const TERM* term, const std::string& physical_port) {
        port_maps().set(U2B2_PORT_MAP_TYPE_ROUTING, U2B2_LOGICAL_PORT_FACTORY::create(term), physical_port);
    }

    // din (input pad on the device's pad 0) -> lc (logic cell in LAB_X0_Y1_N0) -> r (register in
    // LAB_X0_Y0_N0) -> dout[1] (output pad on pad 1), with compile status 4. Routing port maps: r's
    // data input and output to the ports i0.0 and o0.0 of LAB_X0_Y0_N0, lc's data input to i0.0 of
    // LAB_X0_Y1_N0, lc's output to o0.0 of LAB_X0_Y1_N0 (a port that instance lacks) and dout's data
    // input to a site without intent instance.
    struct PLACED_DESIGN {
        CDB_ATOM_NODE* din = nullptr;
        CDB_ATOM_NODE* lc = nullptr;
        CDB_ATOM_NODE* reg = nullptr;
        CDB_ATOM_NODE* dout = nullptr;
    };
    PLACED_DESIGN add_placed_design() {
        PLACED_DESIGN d;
        const DEV_PAD_INFO* pads = DMGR_UTILITY::get_current_device()->get_pad_info();
        EXPECT_GE(pads->get_number_of_pads(), 2);
        d.din = add_atom(CDB_ATOM_TYPE_IO_PAD, "din");
        d.din->set_bit(CDB_ATOM_BIT_INPUT_PIN);
        d.din->set_location(0, pads->get_pad(0)->get_global_id());
        d.lc = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "top|lc");
        d.lc->set_location(0, site(0, 1, 0));
        d.reg = add_atom(CDB_ATOM_TYPE_FF, "top|r");
        d.reg->set_location(0, site(0, 0, 0));
        d.dout = add_atom(CDB_ATOM_TYPE_IO_PAD, "dout[1]");
        d.dout->set_bit(CDB_ATOM_BIT_OUTPUT_PIN);
        d.dout->set_location(0, pads->get_pad(1)->get_global_id());
        CDB_ATOM_ITERM* lc_in = d.lc->get_input_term_by_type(DB_PORT_DATAA);
        CDB_ATOM_OTERM* lc_out = d.lc->get_output_term_by_type(DB_PORT_COMBOUT);
        CDB_ATOM_ITERM* reg_in = d.reg->get_input_term_by_type(DB_PORT_DATA_IN);
        CDB_ATOM_OTERM* reg_out = d.reg->get_output_term_by_type(DB_PORT_REGOUT);
        CDB_ATOM_ITERM* dout_in = d.dout->get_input_term_by_type(DB_PORT_DATA_IN);
        cdb_connect(d.din->get_output_term_by_type(DB_PORT_COMBOUT), lc_in);
        cdb_connect(lc_out, reg_in);
        cdb_connect(reg_out, dout_in);
        map_routing(lc_in, "LAB_X0_Y1_N0.i0.0");
        map_routing(lc_out, "LAB_X0_Y1_N0.o0.0");
        map_routing(reg_in, "LAB_X0_Y0_N0.i0.0");
        map_routing(reg_out, "LAB_X0_Y0_N0.o0.0");
        map_routing(dout_in, "LAB_X5_Y5_N0.i0.0");
        set_bcm_data(true);
        return d;
    }

    // The small die of bsgi_small_die.h, with the test's extra elements and edges.
    static constexpr DEV_ELEMENT_ENUM k_lab = bsgi_small_die::k_lab;
    static constexpr DEV_ELEMENT_ENUM k_blc_port = bsgi_small_die::k_blc_port;
    static constexpr DEV_ELEMENT_ENUM k_wire = bsgi_small_die::k_wire;
    static constexpr DEV_ELEMENT_ENUM k_router = bsgi_small_die::k_router;
    static std::vector<std::pair<std::string, BLC_PORT_TYPE>> small_die_ports() {
        return bsgi_small_die::ports();
    }
    using SMALL_DIE = bsgi_small_die::SMALL_DIE;
    static DYGR_DIE_INFO& current_die() {
        return *DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    }
    SMALL_DIE install_small_die() {
        return bsgi_small_die::install(current_die(), *dbcm_chip(), m_small_die_extra);
    }

    // Replaces the chip's three routing-element networks by trees of one level: each entry a source GID
    // and its sinks' GIDs, in order.
    using RE_TREES = std::vector<std::pair<unsigned, std::vector<unsigned>>>;
    void set_re_networks(const RE_TREES& blc, const RE_TREES& fcd, const RE_TREES& crf) {
        const auto fill = [](KGL::FOREST<int, int>& forest, const RE_TREES& trees) {
            forest.clear();
            for (const auto& [source, sinks] : trees) {
                const int root = forest.add_root(static_cast<int>(DYGR_ROUTE_INFO::get_node_id(source)));
                for (unsigned sink : sinks)
                    forest.add_child(root, static_cast<int>(DYGR_ROUTE_INFO::get_node_id(sink)));
            }
        };
        fill(*m_chip->get_blc_re_network(), blc);
        fill(*m_chip->get_fcd_re_network(), fcd);
        fill(*m_chip->get_crf_re_network(), crf);
    }

    // A compiler proxy answering only its families, for code that reads nothing else of the design; it
    // is the registered proxy until bsgi_unload_project (TearDown unloads it).
    class BASE_FAMILY_PROXY : public BSGI_COMPILER_PROXY {
      public:
        explicit BASE_FAMILY_PROXY(int family) : m_family(static_cast<DEV_FAMILY_ENUM>(family)) {}
        DEV_FAMILY_ENUM get_internal_family_enum() override { return m_family; }
        DEV_FAMILY_ENUM get_base_family_enum() override { return m_family; }
        BSGI_ATOM_NAME_PROXY* get_atom_name_proxy() override { return nullptr; }
        CDB_CHIP_DB_ENTRY* get_chip_db_entry() override { return nullptr; }
        std::string get_design_name() override { return ""; }

      private:
        DEV_FAMILY_ENUM m_family;
    };
    // Replaces the registered compiler proxy, if any, by one of the base family.
    static void use_base_family(int family) {
        if (BSGI_COMPILER_PROXY::s_instance != nullptr)
            bsgi_unload_project();
        new BASE_FAMILY_PROXY(family);
    }
    // Elements and edges a test adds to the small die before install_small_die installs it.
    std::function<void(DYGR_DIE_BUILDER&, SMALL_DIE&)> m_small_die_extra;

    CDB_CHIP_DB_ENTRY* m_chip = nullptr;
    HDB_NAMESPACE* m_top_ns = nullptr;
    CDB_DB_ENTRIES* m_own_top_entries = nullptr;
};

// The internal error the call raises, "" for none.
template <class CALL>
std::string internal_error_of(CALL call) {
    try {
        call();
    } catch (const TK_INTERNAL_ERROR& e) {
        return e.condition();
    }
    return "";
}

}  // namespace bsgi_bridge_fixture
