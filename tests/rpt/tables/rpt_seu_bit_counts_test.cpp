// The projected SEU FIT table's bits: the bit types and rates read from the device model, the module
// usage counts, and the passes over modules, registers, ALMs and MAIB blocks, on a small device model
// whose rates make one bit one FIT.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "core_cfg_ini.h"
#include "devstore_dbcm.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "rpt_seu_fixture.h"
#include "rpt_seu_panel_udm_sys.h"
#include "rpt_tables_fixture.h"
#include "store_acf.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "tables/rpt_seu_panel_udm_factory.h"
#include "testkit.h"
#include "unidev.h"

namespace rpt_seu_bit_counts_test {

using rpt_tables_fixture::rows_of;
using FACTORY = CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<UDM_DB>;

using rpt_seu_fixture::k_seu_part;
// alpha + neutron = 2^20: one bit is one FIT.
constexpr float k_half_rate = 524288.0f;

// Sites of the test die, by location index.
enum SITE : unsigned {
    // The enumerators are used as location indices, so their order has to match the order of the
    // add_site calls in install_die().
    LAB_Z0,     // LAB ALM (1, 2) z 0
    LAB_Z5,     // the same ALM, z 5
    LAB_Z6,     // the next ALM of that LAB, z 6
    MLAB_Z0,    // MLAB ALM (2, 1)
    RAM_SITE,   // a RAM site inside RAM_BLOCK
    RAM_BLOCK,  // the M20K block m20k0 stands for
    MAIB_IN_A,  // two sites inside MAIB_BLOCK
    MAIB_BLOCK,
    MAIB_IN_B,
    LONE_SITE,  // a logic cell site outside any block
};

// The fixture holds the inputs of the bit counts: m_db with modules, instances and traits, m_chip
// with the configuration bits, the netlist of the base fixture and m_routing. A test fills these
// first, then reads results through factory() for single steps, compute() for counts per
// component, or table() for the finished panel.
class RptSeuBitCounts : public rpt_seu_fixture::RPT_SEU_FIXTURE {
  public:
    void SetUp() override {
        RPT_SEU_FIXTURE::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before the device is used.
        if (HasFatalFailure())
            return;
        install_die();
        use_device_model(m_db);
        // The design's bundle reads the test's chip.
        m_chip = std::make_unique<DBCM_CHIP>(static_cast<DEV_PART_ENUM>(k_seu_part));
        // The bundle gets a plain pointer while m_chip keeps ownership, so the chip has to stay in
        // place for as long as the design reads it.
        use_chip(m_chip.get());
    }

    // The n-th add_site call creates location index n, counted from 0. Inserting a site in the
    // middle shifts all later ones, and the SITE enumerators and the enclosing blocks below would
    // then name the wrong places.
    static void install_die() {
        DYGR_DIE_BUILDER die(4, 4);
        die.add_site(static_cast<DEV_ELEMENT_ENUM>(644), 1, 2, 0);
        die.add_site(static_cast<DEV_ELEMENT_ENUM>(644), 1, 2, 5);
        die.add_site(static_cast<DEV_ELEMENT_ENUM>(644), 1, 2, 6);
        die.add_site(static_cast<DEV_ELEMENT_ENUM>(645), 2, 1, 0);
        die.add_site(static_cast<DEV_ELEMENT_ENUM>(262), 3, 0, 0);
        die.add_site(static_cast<DEV_ELEMENT_ENUM>(262), 3, 0, 1);
        die.add_site(static_cast<DEV_ELEMENT_ENUM>(7), 0, 3, 0);
        die.add_site(static_cast<DEV_ELEMENT_ENUM>(2194), 0, 3, 1);
        die.add_site(static_cast<DEV_ELEMENT_ENUM>(7), 0, 3, 2);
        die.add_site(static_cast<DEV_ELEMENT_ENUM>(7), 3, 3, 0);
        // These links let an atom placed on an inner site count for its block. LONE_SITE gets
        // none, so an atom there adds no MAIB block.
        die.set_enclosing_block(RAM_SITE, RAM_BLOCK);
        die.set_enclosing_block(MAIB_IN_A, MAIB_BLOCK);
        die.set_enclosing_block(MAIB_IN_B, MAIB_BLOCK);
        die.install(*device()->get_die_info()->get_dygr_die_info());
    }

    // A bit type: its bit-count trait and both rates.
    const UDM_BYTE4_TRAIT* bit_type(const std::string& type, bool rates = true) {
        const UDM_BYTE4_TRAIT* trait = m_db->add_byte4_trait("SEU_FIT_BIT_COUNT_" + type, "SEU_FIT");
        // CRAM_USED is registered without rates, because it only supplies a count for the CRAM
        // entry and gets no entry of its own.
        if (rates) {
            // 524288 + 524288 = 1048576 = 2^20, which makes the FIT columns of the table equal to
            // plain bit counts.
            m_db->add_float_trait("SEU_FIT_RATE_ALPHA_" + type, "SEU_FIT", k_half_rate);
            m_db->add_float_trait("SEU_FIT_RATE_NEUTRON_" + type, "SEU_FIT", k_half_rate);
        }
        // Kept by short type name for module() and for the pointer checks. After a test replaces
        // m_db, the types have to be registered again, as older entries still point into the
        // previous model.
        m_traits[type] = trait;
        return trait;
    }
    UDM_MODULE* module(const std::string& name, const std::map<std::string, int32_t>& bits,
                       bool routing_root = false) {
        UDM_MODULE* added = m_db->add_module(name, routing_root);
        // at() throws for a type that was not registered, so bit_type() has to run before module()
        // for every type listed.
        for (const auto& [type, value] : bits)
            added->set_value(m_traits.at(type), value);
        return added;
    }
    // An IP-root instance; a configuration-bit instance of its uid with "powerdown_mode" of the value
    // unless the value is empty.
    const UDM_UNFOLDED_INSTANCE* instance(const std::string& uid, const UDM_MODULE* of,
                                          const std::string& powerdown = "FALSE", int block = -1,
                                          bool spare = false) {
        // An empty value leaves the uid without any configuration-bit instance, which is a
        // different case from an instance whose mode is TRUE.
        if (!powerdown.empty())
            m_chip->get_impl()->add_instance(uid)->set_symbol(dbcm_symbol("powerdown_mode"),
                                                              dbcm_symbol(powerdown));
        // The flags after the module are IP root, spare, and lying inside an IP; the last field is
        // the location index of the block the instance stands for, -1 for none.
        return m_db->add_instance({uid, of, true, spare, false, block});
    }

    // Placement is a separate step from creating the atom, so tests can also add atoms without a
    // location to check how those are counted.
    CDB_ATOM_NODE* placed(CDB_ATOM_TYPE type, unsigned site) {
        CDB_ATOM_NODE* atom = add(type, "a" + std::to_string(++m_count));
        atom->set_location(7, site);
        return atom;
    }
    CDB_ATOM_NODE* ecc_ram(unsigned site) { return with_ecc(placed(CDB_ATOM_TYPE_RAM_BLOCK, site)); }
    // Separate from ecc_ram() so that an atom without a location can be marked too. Flag 82 in the
    // port A mode flags is what makes the RAM count as protected.
    static CDB_ATOM_NODE* with_ecc(CDB_ATOM_NODE* atom) {
        CGA_FLAGS mode;
        mode.set(82);
        cga_current_interface()->set_parameter(atom, CGA_PARAM_MODE_FLAGS, mode);
        return atom;
    }
    // These registers are never placed, yet the Vepi FF row expects both of them, so their count
    // does not depend on a site.
    CDB_ATOM_NODE* vepi_register() {
        CDB_ATOM_NODE* atom = add(CDB_ATOM_TYPE_FF, "v" + std::to_string(++m_count));
        cga_set_bool_data(atom, CGA_BOOL_VEPI_MARKED_REG, true);
        return atom;
    }

    // The working object of the panel, as the panel builds it.
    std::unique_ptr<FACTORY> factory() {
        // The factory receives only the raw pointer, so the member keeps the translator alive for
        // as long as the factory is used.
        m_translator = DYGR_UDM_TRANSLATOR::obtain(device(), nullptr);
        auto made = std::make_unique<FACTORY>(m_db.get(), m_translator.get(),
                                              device()->get_die_info()->get_dygr_die_info()->get_place_info(),
                                              m_chip.get(), *m_netlist, m_routing);
        // Bit traits are deliberately not initialized here: some tests expect that step to fail,
        // and others need only the usage counts or ALM keys.
        made->initialize_components();
        return made;
    }
    std::vector<RPT_SEU_COMPONENT_GROUP> compute() {
        std::unique_ptr<FACTORY> f = factory();
        // The traits have to be known before the fit is computed, since the counts are gathered
        // per bit type. In the result, group 0 is CRAM, 1 is RAM and 2 is registers.
        f->initialize_bit_traits();
        std::vector<RPT_SEU_COMPONENT_GROUP> result;
        f->compute_component_fit(result);
        return result;
    }
    std::unique_ptr<RDB_TABLE_OBJECT> table() {
        CDB_RE_ROUTING* routing = CDB_CMP_ENTRY::get_chip_db_entry(m_ns)->get_routing();
        // A copy, not a reference: the panel reads the routing of the compiled design, so the
        // test's routing is put in its place for the call and the design's own content is written
        // back afterwards.
        const CDB_RE_ROUTING own = *routing;
        *routing = m_routing;
        // The cast gives null if the panel is not a table object, so callers assert on the pointer
        // before reading rows.
        std::unique_ptr<RDB_TABLE_OBJECT> made(dynamic_cast<RDB_TABLE_OBJECT*>(
            CUT_RPT_SEU_PANEL_UDM::create_panel(*m_netlist, *routing, *m_ns, k_seu_part, true)));
        *routing = own;
        return made;
    }

    // The hand-computed device: see HandComputedDeviceGivesItsBitsPerComponent.
    void build_device() {
        // No module below carries VEPI_FF bits, which is why that row has a raw count of 0 while
        // its used count comes from the netlist.
        for (const char* type : {"CRAM", "M20K", "LUTRAM", "STD_FF", "VEPI_FF", "SRAM_WITH_ECC"})
            bit_type(type);
        UDM_MODULE* lab = module("cw_la_lab", {{"CRAM", 1000}, {"STD_FF", 25}});
        UDM_MODULE* mlab = module("cw_ml_mlab", {{"CRAM", 500}, {"LUTRAM", 640}});
        UDM_MODULE* m20k = module("cw_mm_m20k", {{"CRAM", 300}, {"M20K", 22528}});
        UDM_MODULE* hps = module("soc_hps_wrapper", {{"SRAM_WITH_ECC", 1000}, {"STD_FF", 50}});
        UDM_MODULE* maib = module("maib_ss_lib", {{"CRAM", 70}});
        UDM_MODULE* root = module("route_root", {{"CRAM", 8}}, true);
        UDM_MODULE* dsp = module("cw_ds", {{"CRAM", 40}});
        // The four LAB rows differ in one condition each: lab0 counts as raw and used, lab1 and
        // lab2 only as raw, and the spare row not at all. Raw CRAM is thus 3 x 1000, and one
        // instance is used.
        instance("lab0", lab);
        instance("lab1", lab, "TRUE");
        instance("lab2", lab, "");
        instance("lab_spare", lab, "FALSE", -1, true);
        instance("mlab0", mlab);
        // Only m20k0 is tied to the block that holds the ECC atoms. Both instances are used,
        // giving 600 CRAM bits, but only one is protected, giving 300 with ECC.
        instance("m20k0", m20k, "FALSE", RAM_BLOCK);
        instance("m20k1", m20k);
        instance("hps0", hps);
        instance("maib0", maib);
        instance("rr0", root);
        instance("rr1", root);
        // Routing nodes: 10 in a DSP inside an IP, 11 in a routing root inside an IP, 12 outside IPs.
        UDM_ROUTING_TEMPLATE_GRAPH* graph = m_db->get_routing_template_graph();
        const UDM_UNFOLDED_INSTANCE* ds_inner = m_db->add_instance({"ds_inner", dsp, false, false, true});
        // Node 10 makes the DSP module count as a used routing module although it is no routing
        // root; it then adds its 15 configuration bits, not its 40 CRAM bits.
        graph->set_node_port(10, {ds_inner, "in"});
        graph->set_node_port(0x7fffffff, {ds_inner, "in"});  // what the low bits of the key -1 name
        graph->set_node_port(11, {m_db->add_instance({"rr_inner", root, false, false, true}), "in"});
        graph->set_node_port(12, {m_db->add_instance({"rr_outer", root, false, false, false}), "in"});
        // Of the six entries, only the words of gid 10 and gid 11 may count. Node 12 lies outside
        // an IP, and the last three must be skipped, so cw_ds and route_root each end up used
        // once: 15 + 8 = 23 routing bits.
        const int net = m_routing.add_root(cdb_re_word_of_gid(10));
        m_routing.add_child(net, cdb_re_word_of_gid(11));
        m_routing.add_child(net, cdb_re_word_of_gid(12));
        m_routing.add_child(net, cdb_re_word_of_gid(13));  // no node of the graph
        m_routing.add_child(net, 10);                      // a port entry, not node 10
        m_routing.add_child(net, CDB_RE_NO_NODE);
        // Configuration bits: LCBs of 100 and 50 bits, 15 bits of the DSP's block.
        DBCM_BLOCK* lcb = m_chip->get_impl()->add_block("cw_la_lcb");
        lcb->add_attribute("a", DBCM_ATTRIBUTE::CAT_NORMAL, 60);
        lcb->add_attribute("b", DBCM_ATTRIBUTE::CAT_LENT, 20);
        lcb->add_attribute("c", DBCM_ATTRIBUTE::CAT_HIDDEN, 999);
        lcb->add_child("sub")->add_attribute("d", DBCM_ATTRIBUTE::CAT_NORMAL, 20);
        m_chip->get_impl()->add_block("cw_ml_lcb")->add_attribute("a", DBCM_ATTRIBUTE::CAT_NORMAL, 50);
        DBCM_BLOCK* ds = m_chip->get_impl()->add_block("cw_ds");
        ds->add_attribute("a", DBCM_ATTRIBUTE::CAT_NORMAL, 12);
        ds->add_attribute("b", DBCM_ATTRIBUTE::CAT_LENT, 3);
        ds->add_attribute("c", DBCM_ATTRIBUTE::CAT_HIDDEN, 100);
        // The design: two LAB ALMs and one MLAB ALM used, one protected RAM block (two atoms), one
        // MAIB block (two atoms), three standard and two vepi registers.
        placed(CDB_ATOM_TYPE_FF, LAB_Z0);
        // Shares its ALM with the register at z 0, while the cell at z 6 opens a second one: three
        // atoms, but two used LAB ALMs.
        placed(CDB_ATOM_TYPE_FF, LAB_Z5);
        placed(CDB_ATOM_TYPE_LCELL_COMB, LAB_Z6);
        placed(CDB_ATOM_TYPE_LCELL_COMB, MLAB_Z0);
        ecc_ram(RAM_SITE);
        // The second atom sits on the same site and must not raise the number of protected blocks
        // to two.
        ecc_ram(RAM_SITE);
        placed(CDB_ATOM_TYPE_LCELL_COMB, MAIB_IN_A);
        placed(CDB_ATOM_TYPE_LCELL_COMB, MAIB_IN_B);
        placed(CDB_ATOM_TYPE_LCELL_COMB, LONE_SITE);
        // The third standard register: it has no site, so it adds to the used LAB FF count but to
        // no ALM.
        add(CDB_ATOM_TYPE_FF, "unplaced");
        vepi_register();
        vepi_register();
    }

    // Returns null for an unknown name; no usage map is expected to hold that key, so the count
    // check in the caller fails before at() is reached.
    const UDM_MODULE* find_module(const std::string& name) const {
        for (const std::unique_ptr<UDM_MODULE>& m : m_db->modules())
            if (m->get_name() == name)
                return m.get();
        return nullptr;
    }

    // Created with the fixture, so the model already exists when SetUp() hands it to the device.
    std::shared_ptr<UDM_DB> m_db = std::make_shared<UDM_DB>();
    std::unique_ptr<DBCM_CHIP> m_chip;
    std::shared_ptr<DYGR_UDM_TRANSLATOR> m_translator;
    std::map<std::string, const UDM_BYTE4_TRAIT*> m_traits;
    CDB_RE_ROUTING m_routing;
    int m_count = 0;
};

// Both AVF columns are derived from the w/ECC count, by 0.5 and 0.25. The numbers go through the
// same formatter as the panel, so these rows check the counts and not the rounding.
std::string fit_row(const std::string& label, int64_t raw, int64_t used, int64_t ecc) {
    auto text = [](double v) { return rpt_seu_format_fit(v); };
    return label + " | " + text(raw) + " | " + text(used) + " | " + text(ecc) + " | " + text(ecc * 0.5) +
           " | " + text(ecc * 0.25);
}

// Module passes: LAB 3 instances (lab1 powered down, lab2 without configuration bits, the spare row
// left out), 1 used; MLAB 1/1; M20K 2/2 with one protected block; HPS, MAIB 1/1; routing root 2
// instances, node 11 used; the DSP only through node 10 (15 configuration bits).
// Logic CRAM: raw 3000 + 500 + 600, used 600 (M20K) + ALMs 2 x 90 + 100 (LAB) + 45 + 50 (MLAB),
// w/ECC 300 + 280 + 95. Routing: raw 2 x 8, used 8 + 15. MAIB CRAM in "Other" from its pass: 70.
// M20K: 22528 counts as 20480. LAB FF: raw 75 + 40 x 4 LABs, used 3 registers + 2 ALMs x 2.
TEST_F(RptSeuBitCounts, HandComputedDeviceGivesItsBitsPerComponent) {
    build_device();
    std::unique_ptr<RDB_TABLE_OBJECT> own = table();
    ASSERT_NE(own, nullptr);
    const std::vector<std::string> expected = {
        "Component | Raw | Utilized | w/ECC | AVF 0.5 | AVF 0.25",
        fit_row("Configuration (CRAM)", 4186, 1068, 768),
        fit_row("   --Logic", 4100, 975, 675),
        fit_row("   --Routing", 16, 23, 23),
        fit_row("   --Other", 70, 70, 70),
        fit_row("RAM", 42600, 42024, 20544),
        fit_row("   --Embedded RAM", 40960, 40960, 20480),
        fit_row("   --MLAB (LUTRAM)", 640, 64, 64),
        fit_row("   --HPS", 1000, 1000, 0),
        fit_row("   --Other", 0, 0, 0),
        fit_row("Registers", 285, 59, 59),
        fit_row("   --Vepi FF", 0, 2, 2),
        fit_row("   --DSP/M20K FF", 0, 0, 0),
        fit_row("   --LAB FF", 235, 7, 7),
        fit_row("   --HPS FF", 50, 50, 50),
        fit_row("   --Other", 0, 0, 0),
        "  |  ",
        fit_row("Total", 47071, 43151, 21371),
    };
    EXPECT_EQ(rows_of(*own), expected);
    // Spells one row out to pin the formatter that fit_row() shares with the panel: 675 x 0.5 =
    // 337.5 is shown as 338, and 675 x 0.25 = 168.75 as 169.
    EXPECT_EQ(expected[2], "   --Logic | 4100 | 975 | 675 | 338 | 169");
}

TEST_F(RptSeuBitCounts, BitCountsPerTypeAreKeptPerComponent) {
    build_device();
    const std::vector<RPT_SEU_COMPONENT_GROUP> result = compute();
    struct CASE {
        size_t group;
        size_t component;
        const char* type;
        int64_t raw, used, ecc;
    };
    // Group and component are positions in the panel's order, so {2, 2} is LAB FF within the
    // registers. The integers are compared before any formatting, which shows errors that rounding
    // in the table could hide.
    const CASE cases[] = {
        {0, 0, "CRAM", 4100, 975, 675},
        {0, 1, "CRAM", 16, 23, 23},
        {0, 2, "CRAM", 70, 70, 70},
        {1, 0, "M20K", 40960, 40960, 20480},
        {1, 2, "SRAM_WITH_ECC", 1000, 1000, 0},
        {2, 0, "VEPI_FF", 0, 2, 2},
        {2, 2, "STD_FF", 235, 7, 7},
    };
    for (const CASE& c : cases) {
        const RPT_SEU_COMPONENT& component = result[c.group].get_component(c.component);
        SCOPED_TRACE(component.get_name() + " " + c.type);
        const RPT_SEU_BIT_COUNTS& counts = component.bit_counts().at(c.type);
        EXPECT_EQ(counts.raw, c.raw);
        EXPECT_EQ(counts.used, c.used);
        EXPECT_EQ(counts.ecc, c.ecc);
    }
}

TEST_F(RptSeuBitCounts, ModuleUsageCountsIgnoreSpareRowsAndUnusedRoutingKeys) {
    build_device();
    std::unique_ptr<FACTORY> f = factory();
    RPT_SEU_USAGE_MAP modules;
    RPT_SEU_USAGE_MAP roots;
    f->count_module_instances(modules, roots);
    struct CASE {
        const char* module;
        bool routing;
        int32_t instances, used, ecc;
    };
    // cw_ds has 0 instances but 1 use, because it enters the routing map only through node 10 and
    // not through an IP-root row.
    const CASE cases[] = {
        {"cw_la_lab", false, 3, 1, 1}, {"cw_ml_mlab", false, 1, 1, 1}, {"cw_mm_m20k", false, 2, 2, 1},
        {"route_root", true, 2, 1, 1}, {"cw_ds", true, 0, 1, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.module);
        const RPT_SEU_USAGE_MAP& map = c.routing ? roots : modules;
        // Fatal on purpose, since at() on the next line would throw for a missing module.
        ASSERT_EQ(map.count(find_module(c.module)), 1u);
        const RPT_SEU_MODULE_USAGE& usage = map.at(find_module(c.module));
        EXPECT_EQ(usage.instances, c.instances);
        EXPECT_EQ(usage.used, c.used);
        EXPECT_EQ(usage.ecc, c.ecc);
    }
    // Exactly route_root and cw_ds: nodes 12 and 13 add no entry, and a routing root is kept out
    // of the ordinary module map.
    EXPECT_EQ(roots.size(), 2u);
    EXPECT_EQ(modules.count(find_module("route_root")), 0u);
    std::set<const UDM_MODULE*> ecc;
    f->collect_ecc_ram_modules(ecc);
    EXPECT_EQ(ecc, std::set<const UDM_MODULE*>{find_module("cw_mm_m20k")});
}

TEST_F(RptSeuBitCounts, AnUnplacedEccRamProtectsNoBlockYet) {
    build_device();
    // The netlist now has a third ECC RAM, but without a location it leads to no block, so the set
    // stays as it is without that atom.
    with_ecc(add(CDB_ATOM_TYPE_RAM_BLOCK, "unplaced_ecc_ram"));
    std::set<const UDM_MODULE*> ecc;
    factory()->collect_ecc_ram_modules(ecc);
    EXPECT_EQ(ecc, std::set<const UDM_MODULE*>{find_module("cw_mm_m20k")});
}

TEST_F(RptSeuBitCounts, PowerdownModeMustBeFalse) {
    m_chip->get_impl()->add_instance("bare");
    struct CASE {
        const char* uid;
        const char* value;  // null: none set
        bool expected;
    };
    // The five uids cover no instance, an instance without the symbol, a wrong value, a value that
    // differs only in case, and the one accepted spelling.
    const CASE cases[] = {
        {"missing", nullptr, false}, {"bare", nullptr, false}, {"on", "TRUE", false},
        {"lower", "false", false},   {"off", "FALSE", true},
    };
    // Only uids with a value get an instance here, so "missing" stays unknown to the chip, while
    // "bare" was added above without a symbol.
    for (const CASE& c : cases)
        if (c.value != nullptr)
            m_chip->get_impl()->add_instance(c.uid)->set_symbol(dbcm_symbol("powerdown_mode"),
                                                                dbcm_symbol(c.value));
    std::unique_ptr<FACTORY> f = factory();
    for (const CASE& c : cases)
        EXPECT_EQ(rpt_seu_is_powerdown_mode_false(*f, dbcm_symbol(c.uid)), c.expected) << c.uid;
}

TEST_F(RptSeuBitCounts, BitTraitsTakeGroupsRatesAndTheUsedCramCount) {
    struct CASE {
        const char* name;
        std::vector<std::string> types;  // in slot order
        std::vector<std::string> expected_types;
        const char* cram_trait;  // the CRAM entry's bit-count trait, or null
    };
    // CRAM_USED never appears among the expected types. It replaces the count trait of the CRAM
    // entry, and the last two cases show that this works whichever of the two comes first.
    const CASE cases[] = {
        {"no SEU traits", {}, {}, nullptr},
        {"CRAM alone", {"CRAM", "M20K"}, {"CRAM", "M20K"}, "CRAM"},
        {"CRAM_USED after", {"M20K", "CRAM", "CRAM_USED"}, {"M20K", "CRAM"}, "CRAM_USED"},
        {"CRAM_USED before", {"CRAM_USED", "STD_FF", "CRAM"}, {"STD_FF", "CRAM"}, "CRAM_USED"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for each case keeps the traits of earlier cases out; it has to be in place
        // before factory() takes the pointer.
        m_db = std::make_shared<UDM_DB>();
        m_db->add_byte4_trait("SEU_FIT_BIT_COUNT_LUTRAM", "POWER");  // another group: not a bit type
        for (const std::string& type : c.types)
            bit_type(type, type != "CRAM_USED");
        std::unique_ptr<FACTORY> f = factory();
        f->initialize_bit_traits();
        std::vector<std::string> types;
        for (const RPT_SEU_BIT_TRAIT& t : f->get_bit_traits()) {
            types.push_back(t.bit_type);
            EXPECT_EQ(t.alpha, 524288.0);
            EXPECT_EQ(t.neutron, 524288.0);
            EXPECT_EQ(t.group, t.bit_type == "CRAM" ? 0 : t.bit_type == "M20K" ? 1 : 2);
            if (t.bit_type == "CRAM")
                EXPECT_EQ(t.bit_count_trait, m_traits.at(c.cram_trait));
            else
                EXPECT_EQ(t.bit_count_trait, m_traits.at(t.bit_type));
        }
        EXPECT_EQ(types, c.expected_types);
    }
}

TEST_F(RptSeuBitCounts, BadBitTraitsAreInternalErrors) {
    struct CASE {
        std::vector<std::string> types;
        std::string missing_rate;  // a rate trait left out
        const char* error;
    };
    // Each row breaks one rule: CRAM_USED without a CRAM entry, CRAM_USED twice, a type that fits
    // no group, and a missing rate of either kind. FOO has both rates, so its failure can only
    // come from the grouping.
    const CASE cases[] = {
        {{"CRAM_USED", "M20K"}, "", "cram_index < m_bit_traits.size()"},
        {{"CRAM", "CRAM_USED", "CRAM_USED"}, "", "Duplicate CRAM_USED trait"},
        {{"FOO"}, "", "Unable to categorize FOO bit type"},
        {{"M20K"}, "SEU_FIT_RATE_ALPHA_M20K", "Missing SEU_FIT_RATE_ALPHA_M20K trait for M20K"},
        {{"M20K"}, "SEU_FIT_RATE_NEUTRON_M20K", "Missing SEU_FIT_RATE_NEUTRON_M20K trait for M20K"},
        {{"SEU"}, "", "Missing SEU_FIT_RATE_ALPHA_SEU_FIT trait for SEU_FIT"},  // shorter than the prefix
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.error);
        m_db = std::make_shared<UDM_DB>();
        for (const std::string& type : c.types) {
            // Here the trait is named just "SEU_FIT", with nothing to strip as a prefix, so the
            // whole name serves as the bit type in the message.
            if (type == "SEU") {
                m_db->add_byte4_trait("SEU_FIT", "SEU_FIT");
                continue;
            }
            m_db->add_byte4_trait("SEU_FIT_BIT_COUNT_" + type, "SEU_FIT");
            for (const char* prefix : {"SEU_FIT_RATE_ALPHA_", "SEU_FIT_RATE_NEUTRON_"})
                if (prefix + type != c.missing_rate)
                    m_db->add_float_trait(prefix + type, "SEU_FIT", 1.0f);
        }
        std::unique_ptr<FACTORY> f = factory();
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(f->initialize_bit_traits()), c.error);
    }
}

TEST_F(RptSeuBitCounts, M20kCodeWordsLeaveOnlyTheFullBlockOfTheM20kModule) {
    struct CASE {
        const char* module;
        int32_t bits;
        int64_t counted;
    };
    // The reduction 22528 - 2048 = 20480 needs both the exact count and the exact module name; one
    // bit more or less, or a longer name, leaves the count as it is.
    const CASE cases[] = {
        {"cw_mm_m20k", 22528, 20480},
        {"cw_mm_m20k", 22527, 22527},
        {"cw_mm_m20k", 22529, 22529},
        {"cw_mm_m20k_b", 22528, 22528},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + std::to_string(c.bits));
        m_db = std::make_shared<UDM_DB>();
        bit_type("M20K");
        instance(c.module, module(c.module, {{"M20K", c.bits}}));
        const std::vector<RPT_SEU_COMPONENT_GROUP> result = compute();
        // The lookup by module name is called on a non-const group, hence the cast; index 1 is the
        // RAM group.
        const RPT_SEU_BIT_COUNTS& counts = const_cast<RPT_SEU_COMPONENT_GROUP&>(result[1])
                                               .find_component_by_module(c.module)
                                               .bit_counts()
                                               .at("M20K");
        EXPECT_EQ(counts.raw, c.counted);
        EXPECT_EQ(counts.used, c.counted);
    }
}

TEST_F(RptSeuBitCounts, CountsPastTwoToTheThirtyOneStayExact) {
    bit_type("CRAM");
    // 2^30 still fits the 32-bit module value, but four instances add up to 2^32 = 4294967296,
    // which only a 64-bit sum holds.
    UDM_MODULE* big = module("cw_mm_m20k", {{"CRAM", 1 << 30}});
    for (int i = 0; i < 4; ++i)
        instance("big" + std::to_string(i), big);
    device()->set_udm_db(m_db);
    const std::vector<RPT_SEU_COMPONENT_GROUP> result = compute();
    const RPT_SEU_COMPONENT& logic = result[0].get_component(0);
    EXPECT_EQ(logic.bit_counts().at("CRAM").raw, int64_t{4} << 30);
    EXPECT_EQ(logic.bit_counts().at("CRAM").used, int64_t{4} << 30);
    std::unique_ptr<RDB_TABLE_OBJECT> own = table();
    ASSERT_NE(own, nullptr);
    // Row 0 is the header and row 1 the CRAM total, so row 2 is Logic. The text has to show every
    // digit, also in the halved and quartered columns.
    EXPECT_EQ(rows_of(*own)[2],
              "   --Logic | 4294967296 | 4294967296 | 4294967296 | 2147483648 | 1073741824");
}

TEST_F(RptSeuBitCounts, AlmKeysShareOneAlmPerSixLevels) {
    std::unique_ptr<FACTORY> f = factory();
    // The key packs x, y and z / 6 as x << 20 | y << 8 | level. For (1, 2) that is 4098 x 256 =
    // 1049088; z 0 and 5 give level 0, z 6 gives level 1.
    const int32_t first = (((1 << 12) | 2) << 8) | 0;
    struct CASE {
        unsigned site;
        int32_t key;
    };
    const CASE cases[] = {
        {LAB_Z0, first}, {LAB_Z5, first}, {LAB_Z6, first | 1}, {MLAB_Z0, (((2 << 12) | 1) << 8)}};
    for (const CASE& c : cases)
        EXPECT_EQ(f->get_alm_key(c.site), c.key) << c.site;
    // A site of another element type, an index with the top bit set and one past the ten sites all
    // have to stop at the same check.
    for (unsigned bad : {static_cast<unsigned>(RAM_SITE), 0x80000000u, 1000u})
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(f->get_alm_key(bad)), "is_lab_alm(gid) || is_mlab_alm(gid)") << bad;
}

TEST_F(RptSeuBitCounts, ConfigurationBitsSumNormalAndLentAttributesOfBlocksAndChildren) {
    DBCM_BLOCK* top = m_chip->get_impl()->add_block("cw_ds");
    top->add_attribute("a", DBCM_ATTRIBUTE::CAT_NORMAL, 5);
    top->add_attribute("b", DBCM_ATTRIBUTE::CAT_HIDDEN, 7);
    top->add_attribute("c", DBCM_ATTRIBUTE::CAT_LENT, 11);
    DBCM_BLOCK* child = top->add_child("child");
    child->add_attribute("d", DBCM_ATTRIBUTE::CAT_LENT, 13);
    child->add_child("grandchild")->add_attribute("e", DBCM_ATTRIBUTE::CAT_NORMAL, 17);
    // The block sum descends through all levels and gives 46, leaving out only the hidden 7,
    // whereas the module lookup below stops at the top block with 5 + 11 = 16.
    EXPECT_EQ(rpt_seu_sum_block_config_bits(*top), 5 + 11 + 13 + 17);
    m_chip->get_impl()->add_block("cw_la_lcb")->add_attribute("a", DBCM_ATTRIBUTE::CAT_NORMAL, 3);
    std::unique_ptr<FACTORY> f = factory();
    EXPECT_EQ(f->get_module_config_bits(m_db->add_module("cw_ds")), 16);  // its own attributes only
    // A module without a block of its name counts 0 bits, but a LAB or MLAB module without its LCB
    // block is an internal error.
    EXPECT_EQ(f->get_module_config_bits(m_db->add_module("no_block")), 0);
    EXPECT_EQ(f->get_lcb_config_bits(m_db->add_module("cw_la_lab")), 3);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(f->get_lcb_config_bits(m_db->add_module("cw_ml_mlab"))),
              "No configuration-bit block cw_ml_lcb");
}

}  // namespace rpt_seu_bit_counts_test
