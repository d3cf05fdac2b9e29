/*
 * Checks which bits the post-fitting marking pass sets in the flag words of instance names. A
 * fixture builds a namespace and a netlist; the tests add atoms, connect outputs to a common sink
 * register, call KHD_DATABASE_MODEL_UTILS and read the words back from the names. The last two
 * tests go through commit_models instead and look at what becomes of the assignment options.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "khd_database_model_utils_sys.h"
#include "khd_test_sys.h"
#include "khd_unit_test_sys.h"
#include "store_cdb_atom.h"
#include "store_hdb.h"
#include "testkit.h"

namespace khd_post_fitting_names_test {

// A namespace with a netlist whose atoms and output terms carry names below the root.
class POST_FITTING_NAMES_TEST : public ::testing::Test {
  protected:
    void SetUp() override {
        m_ns.reset(KHD_TEST::create_namespace("top"));
        m_netlist = std::make_unique<CDB_ATOM_NETLIST>();
        // Every output drives this register, so that it counts as used.
        m_sink = add(CDB_ATOM_TYPE_FF, "sink");
        // The marking pass raises an internal error on an output without a name, so the sink's own
        // outputs need one too.
        for (CDB_ATOM_OTERM* term : m_sink->oterms())
            if (term != nullptr)
                term->set_instance_name(name("sink|q"));
    }
    // The netlist goes first because its atoms and terms point at names created by m_ns.
    void TearDown() override {
        m_netlist.reset();
        m_ns.reset();
    }

    HDB_INSTANCE_NAME* name(const std::string& path) { return m_ns->create_instance_name_from_path(path); }
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& path) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type);
        m_netlist->add_node(atom);
        atom->set_instance_name(name(path));
        return atom;
    }
    // A named output of the atom that drives the sink.
    CDB_ATOM_OTERM* output(CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE type, const std::string& path,
                           bool registered = false) {
        // An LCELL_COMB comes from the factory with its COMBOUT in place, so an existing term is
        // reused and one is added only when the lookup gives null.
        CDB_ATOM_OTERM* term = atom->get_output_term_by_type(type);
        if (term == nullptr)
            term = atom->add_oterm(type);
        term->set_instance_name(name(path));
        term->set_registered(registered);
        // The current number of sink inputs is the index of the new one, so several outputs can
        // drive the sink without sharing an input.
        cdb_connect(term, m_sink->add_iterm(DB_PORT_DATA_IN, static_cast<int>(m_sink->iterms().size())));
        return term;
    }
    static uint32_t word(const HDB_INSTANCE_NAME* iname) { return iname->get_flag().get_word(); }

    std::unique_ptr<HDB_NAMESPACE> m_ns;
    std::unique_ptr<CDB_ATOM_NETLIST> m_netlist;
    CDB_ATOM_NODE* m_sink = nullptr;
};

TEST_F(POST_FITTING_NAMES_TEST, FlagWordsByAtomKindAndOutput) {
    // RAM block "mem|ram_slice" of logical memory "mem": data outputs A (registered) and B, and a
    // non-data output.
    CDB_ATOM_NODE* ram = add(CDB_ATOM_TYPE_RAM_BLOCK, "mem|ram_slice");
    CDB_ATOM_OTERM* a_out = output(ram, DB_PORT_A_DATA_OUT, "mem|ram_slice|a_q", true);
    CDB_ATOM_OTERM* b_out = output(ram, DB_PORT_B_DATA_OUT, "mem|ram_slice|b_q");
    CDB_ATOM_NODE* lutram = add(CDB_ATOM_TYPE_LCELL_COMB, "lutram");
    lutram->set_lutram(true);
    CDB_ATOM_OTERM* lutram_out = output(lutram, DB_PORT_COMBOUT, "lutram|out");
    CDB_ATOM_NODE* logic = add(CDB_ATOM_TYPE_LCELL_COMB, "logic");
    CDB_ATOM_OTERM* logic_out = output(logic, DB_PORT_COMBOUT, "logic|q", true);
    // A shared name is marked post-fitting only, not classified.
    CDB_ATOM_NODE* shared = add(CDB_ATOM_TYPE_LCELL_COMB, "shared");
    shared->set_instance_name_shared(true);
    output(shared, DB_PORT_COMBOUT, "shared|out");

    KHD_DATABASE_MODEL_UTILS::mark_post_fitting_names(*m_netlist);

    struct ROW {
        const char* what;
        const HDB_INSTANCE_NAME* iname;
        uint32_t expected;
    };
    // Each expected word is a sum of bits: 0x2000 on every name the pass reaches, 0x20 for RAM,
    // 0x4000000 for logic and 0x40 for a registered output. Output A gives 0x2000 + 0x20 + 0x40 =
    // 0x2060. The LUT RAM is split: its own name is classed like logic, its output like RAM.
    const ROW rows[] = {
        {"RAM own name", ram->get_instance_name(), 0x2020},
        {"RAM registered data output A", a_out->get_instance_name(), 0x2060},
        {"RAM data output B", b_out->get_instance_name(), 0x2020},
        {"RAM logical name", name("mem"), 0x2000},
        {"LUT RAM own name", lutram->get_instance_name(), 0x4002000},
        {"LUT RAM output", lutram_out->get_instance_name(), 0x2020},
        {"logic own name", logic->get_instance_name(), 0x4002000},
        {"registered logic output", logic_out->get_instance_name(), 0x4002040},
        {"shared name", shared->get_instance_name(), 0x2000},
        {"name of no atom", name("unrelated"), 0},
    };
    for (const ROW& row : rows)
        EXPECT_EQ(word(row.iname), row.expected) << row.what;

    // Bits are only ORed in: a second pass changes nothing.
    KHD_DATABASE_MODEL_UTILS::mark_post_fitting_names(*m_netlist);
    // "unrelated" is first requested while the table is built, after the first pass, so only this
    // loop shows that a pass leaves a name of no atom at 0.
    for (const ROW& row : rows)
        EXPECT_EQ(word(row.iname), row.expected) << row.what << " after a second pass";
}

TEST_F(POST_FITTING_NAMES_TEST, OnlyDataOutputsInUseMarkTheLogicalRamName) {
    CDB_ATOM_NODE* ram = add(CDB_ATOM_TYPE_RAM_BLOCK, "mem|slice");
    // A data output that drives nothing leaves the logical name unmarked. Bits are not cleared
    // between the steps, so the two cases that expect 0 must come before the one that sets 0x2000.
    CDB_ATOM_OTERM* unused = ram->add_oterm(DB_PORT_A_DATA_OUT);
    unused->set_instance_name(name("mem|slice|a_q"));
    KHD_DATABASE_MODEL_UTILS::mark_ram_logical_name(*unused);
    EXPECT_EQ(word(name("mem")), 0u);

    // This one drives the sink, but COMBOUT is not a RAM data port, so being in use is not enough.
    CDB_ATOM_OTERM* other = output(ram, DB_PORT_COMBOUT, "mem|slice|other");
    KHD_DATABASE_MODEL_UTILS::mark_ram_logical_name(*other);
    EXPECT_EQ(word(name("mem")), 0u);

    CDB_ATOM_OTERM* used = output(ram, DB_PORT_B_DATA_OUT, "mem|slice|b_q");
    KHD_DATABASE_MODEL_UTILS::mark_ram_logical_name(*used);
    EXPECT_EQ(word(name("mem")), 0x2000u);
}

TEST_F(POST_FITTING_NAMES_TEST, BrokenNamesAreInternalErrors) {
    // The factory gives this atom a COMBOUT with no name, which is enough to stop the pass.
    CDB_ATOM_NODE* logic = add(CDB_ATOM_TYPE_LCELL_COMB, "logic");
    // An output without a name.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_DATABASE_MODEL_UTILS::mark_post_fitting_names(*m_netlist)), "iname");

    // The groups of the names are marked with them.
    CDB_ATOM_OTERM* out = logic->get_output_term_by_type(DB_PORT_COMBOUT);
    out->set_instance_name(name("logic|q"));
    HDB_INSTANCE_NAME* group = name("group");
    logic->get_instance_name()->set_group(group);
    KHD_DATABASE_MODEL_UTILS::mark_post_fitting_names(*m_netlist);
    // The group gets the plain 0x2000, without the 0x4000000 that the atom's own name receives as
    // logic.
    EXPECT_EQ(word(group), 0x2000u);
}

TEST_F(POST_FITTING_NAMES_TEST, CommitDoesNothingInUnitTestMode) {
    // The mode is not switched off again in this test, so a test that needs it off has to run in
    // another process.
    KHD_UNIT_TEST::set_unit_test_mode();
    CDB_ATOM_NODE* logic = add(CDB_ATOM_TYPE_LCELL_COMB, "logic");
    output(logic, DB_PORT_COMBOUT, "logic|q");
    // Outside the unit-test mode this option makes commit_models destroy the assignment options,
    // so their survival below shows that the mode wins.
    TK_INI_SCOPE ini({{"khd_transient_options", "on"}});
    ACF_SECTION_TYPE_ENUM section;
    ASSERT_TRUE(hdb_set_assignment(m_ns.get(), &section, ACF_VARIABLE_TYPE_FAMILY, "Zedra Pelorn", ""));

    KHD_DATABASE_MODEL_UTILS::commit_models(*m_ns, *m_netlist);

    EXPECT_EQ(word(logic->get_instance_name()), 0u);
    size_t options = 0;
    for (const HDB_ASSIGNMENT* assignment : m_ns->all_assignments())
        options += assignment->options().size();
    EXPECT_GT(options, 0u);
}

// Own process: the INI value is read once, and the unit-test mode must be off.
TEST_F(POST_FITTING_NAMES_TEST, TransientOptionsAreDestroyedEvenForAnEmptyNetlist) {
    TK_INI_SCOPE ini({{"khd_transient_options", "on"}});
    // The new netlist has no sink, so output(), which connects to m_sink, cannot be used from here
    // on.
    m_netlist = std::make_unique<CDB_ATOM_NETLIST>();
    ACF_SECTION_TYPE_ENUM section;
    ASSERT_TRUE(hdb_set_assignment(m_ns.get(), &section, ACF_VARIABLE_TYPE_FAMILY, "Zedra Pelorn", ""));
    // Counted first so that the later 0 proves a removal and not a setup that produced no options.
    size_t before = 0;
    for (const HDB_ASSIGNMENT* assignment : m_ns->all_assignments())
        before += assignment->options().size();
    ASSERT_GT(before, 0u);

    KHD_DATABASE_MODEL_UTILS::commit_models(*m_ns, *m_netlist);

    size_t after = 0;
    for (const HDB_ASSIGNMENT* assignment : m_ns->all_assignments())
        after += assignment->options().size();
    // Only the options go; the assignments themselves stay in the namespace.
    EXPECT_EQ(after, 0u);
    EXPECT_FALSE(m_ns->all_assignments().empty());
}

}  // namespace khd_post_fitting_names_test
