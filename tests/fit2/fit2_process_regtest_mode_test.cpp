/*
 * Evaluates the Tcl command fit_process_regtest_mode on a loaded design and checks which values it
 * appends under one section. A test plants a request with tst_set_value, runs the command and
 * reads the same key back, so the request stays the first element of each expected list. The
 * command finds the design through the current environment, which is why the fixture puts the
 * facade on that environment's own expert and takes it off again before teardown. The last test
 * needs none of this and calls the sort's comparison directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core_atcl.h"
#include "core_tst.h"
#include "fit2_fitter_fixture.h"
#include "fit2_process_regtest_mode.h"
#include "fit2_tcl_sys.h"
#include "store_acf.h"
#include "store_cdb_atom.h"
#include "store_hdb.h"
#include "testkit.h"

namespace fit2_process_regtest_mode_test {

constexpr const char* k_section = "General Section";

// Gives an expert of the environment the facade a load would have given it.
struct FACADE_SETTER : FIT2_DATABASE_EXPERT_KDB {
    // Naming the member through FACADE_SETTER satisfies the access check, yet the resulting
    // pointer to member has the base class type. It can therefore be applied to an expert that is
    // not a FACADE_SETTER, without a cast.
    static void set(FIT2_DATABASE_EXPERT_KDB* expert, CMP_FACADE* facade) {
        expert->*(&FACADE_SETTER::m_facade) = facade;
    }
};

// The fitter environment of a loaded design with the facade, its atom netlist emptied for the test's
// own atoms, the fitter package registered and regression-test mode on.
class Fit2RegtestMode : public fit2_fitter_fixture::FIT2_FITTER_FIXTURE {
  protected:
    void SetUp() override {
        FIT2_FITTER_FIXTURE::SetUp();
        atcl_ensure_interpreter();
        fit2_fitter_register_tcl();
        // This expert belongs to the environment and is a different object from the fixture's
        // m_expert, which the command does not use.
        auto* expert = dynamic_cast<FIT2_DATABASE_EXPERT_KDB*>(FIT2_ENV::get(nullptr)->get_db());
        ASSERT_NE(expert, nullptr);
        FACADE_SETTER::set(expert, m_facade);
        ASSERT_EQ(FIT2_ENV::get(nullptr)->get_facade(), m_facade);
        tst_clear_values();
        tst_set_regtest_mode(true);
        m_netlist = m_chip->get_atom_netlist();
        ASSERT_NE(m_netlist, nullptr);
        // New pins take the namespace of the first atom's name, so they sit beside the existing
        // names. An empty netlist has no first atom to dereference, so the facade's section serves
        // instead.
        m_ns = m_chip->get_atom_netlist()->begin_node_list() != m_netlist->end_node_list()
                   ? (*m_netlist->begin_node_list())->get_instance_name()->get_namespace()
                   : m_facade->get_hdb_section();
    }
    void TearDown() override {
        // A test may have destroyed the environment already. Otherwise the borrowed facade is
        // withdrawn here, before the base TearDown destroys the environment and then the fake
        // design.
        if (FIT2_ENV::exists(nullptr))
            FACADE_SETTER::set(dynamic_cast<FIT2_DATABASE_EXPERT_KDB*>(FIT2_ENV::get(nullptr)->get_db()),
                               nullptr);
        tst_set_regtest_mode(false);
        tst_clear_values();
        fit2_fitter_unregister_tcl();
        FIT2_FITTER_FIXTURE::TearDown();
    }

    static std::pair<int, std::string> eval(const std::string& script) {
        std::string result;
        const int code = atcl_tcl_eval(script, &result);
        return {code, result};
    }
    static std::vector<std::string> values(const char* key) { return tst_get_values(k_section, key); }

    // A pin atom with the periphery bits given, power-up and active clear and preset ports as asked.
    CDB_ATOM_NODE* pin(const std::string& name, std::vector<int> periphery_bits, bool high, int clear,
                       int preset) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IO_PAD);
        m_netlist->add_node(atom);
        // The name is created directly under the namespace root, so its full form is a bar
        // followed by the name, as name_of builds it.
        atom->set_instance_name(m_ns->get_root()->create_child(name));
        for (int bit : periphery_bits) {
            atom->set_bit_legal(bit, true);
            atom->set_bit(bit);
        }
        if (high)
            atom->set_flag(CDB_ATOM_NODE::FLAG_POWER_UP_HIGH);
        // 0 no port, 1 a port without the attribute, 2 an active port.
        const std::pair<int, int> ports[] = {{6, clear}, {27, preset}};
        // For pin_a, clear 1 and preset 2 add both port 6 and port 27, but only port 27 carries a
        // true attribute, so its report line ends in PRESET alone.
        for (const auto& [type, kind] : ports)
            if (kind != 0)
                atom->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(type))
                    ->set_attribute(CDB_ATOM_ITERM::MARK_ACTIVE_SIGNAL, kind == 2);
        return atom;
    }

    CDB_ATOM_NETLIST* m_netlist = nullptr;
    HDB_NAMESPACE* m_ns = nullptr;
};

std::string name_of(const std::string& name) {
    return "|" + name;
}

TEST_F(Fit2RegtestMode, OutsideRegressionTestModeNothingIsStored) {
    // SetUp switched the mode on; with it off, both requests must keep their single planted value.
    tst_set_regtest_mode(false);
    tst_set_value(k_section, "CMP_TEST_NOTPUSH_FITTER", "ON");
    tst_set_value(k_section, "CMP_LIST_OPTIONS", "DEVICE");
    EXPECT_EQ(eval("fit_process_regtest_mode"), std::make_pair(TCL_OK, std::string()));
    EXPECT_TRUE(has_debug_line("Skipping regtest mode"));
    EXPECT_EQ(values("CMP_TEST_NOTPUSH_FITTER"), std::vector<std::string>{"ON"});
    EXPECT_EQ(values("CMP_LIST_OPTIONS"), std::vector<std::string>{"DEVICE"});
}

TEST_F(Fit2RegtestMode, PeripheralRegisterLinesInNameOrder) {
    // Pins are created out of order so that the expected order, pin_a, pin_ab, pin_b, can only
    // come from sorting; a name that is a prefix of another comes first.
    pin("pin_ab", {15}, true, 2, 2);
    pin("pin_a", {13}, false, 1, 2);
    pin("pin_b", {14}, false, 2, 0);
    pin("pin_c", {}, true, 2, 2);  // no periphery bit
    tst_set_value(k_section, "CMP_PERIPH_REG", "ON");
    tst_set_value(k_section, "CMP_TDC_IO", "ON");
    EXPECT_EQ(eval("fit_process_regtest_mode"), std::make_pair(TCL_OK, std::string()));
    EXPECT_TRUE(has_debug_line("Preparing to run regtest mode"));
    const std::vector<std::string> lines = {
        "Pin " + name_of("pin_a") + " has peripheral register; power-up LOW; PRESET",
        "Pin " + name_of("pin_ab") + " has peripheral register; power-up HIGH; CLEAR; PRESET",
        "Pin " + name_of("pin_b") + " has peripheral register; power-up LOW; CLEAR",
    };
    std::vector<std::string> expected = {"ON"};
    expected.insert(expected.end(), lines.begin(), lines.end());
    EXPECT_EQ(values("CMP_PERIPH_REG"), expected);
    // Both keys receive the same lines, each list behind its own request.
    EXPECT_EQ(values("CMP_TDC_IO"), expected);
    EXPECT_TRUE(values("CMP_TEST_NOTPUSH_FITTER").empty());
}

TEST_F(Fit2RegtestMode, OnlyAnExactOnRequestsADump) {
    // With an exact request this pin would produce a register line, so a count of one below proves
    // that the request was ignored.
    pin("p", {13}, false, 0, 0);
    const char* const requests[] = {"on", "ON ", "On", ""};
    for (const char* request : requests) {
        SCOPED_TRACE(request);
        // Values accumulate under a key, so each round starts from an empty store.
        tst_clear_values();
        tst_set_value(k_section, "CMP_PERIPH_REG", request);
        tst_set_value(k_section, "CMP_TEST_NOTPUSH_FITTER", request);
        EXPECT_EQ(eval("fit_process_regtest_mode").first, TCL_OK);
        EXPECT_EQ(values("CMP_PERIPH_REG").size(), 1u);
        EXPECT_EQ(values("CMP_TEST_NOTPUSH_FITTER").size(), 1u);
    }
    tst_clear_values();
    tst_set_value(k_section, "CMP_TEST_NOTPUSH_FITTER", "ON");
    EXPECT_EQ(eval("fit_process_regtest_mode").first, TCL_OK);
    // The pin has neither a clear nor a preset port, and only the heading follows the request.
    EXPECT_EQ(values("CMP_TEST_NOTPUSH_FITTER"),
              (std::vector<std::string>{"ON", "Atom\t\tClear\t\tPreset\t\tAload\t\tClk_Enable"}));
}

TEST_F(Fit2RegtestMode, ListingOptionsGivesTheNameAndTheGlobalValue) {
    ACF_SECTION_TYPE_ENUM section_type;
    ASSERT_TRUE(hdb_set_assignment(m_facade->get_hdb_section(), &section_type,
                                   ACF_VARIABLE_TYPE_ASSEMBLER_OPTIONS_KEYWORD, "kw", ""));
    // Here the request is the option's name instead of ON, written without the prefix of the enum
    // constant.
    tst_set_value(k_section, "CMP_LIST_OPTIONS", "ASSEMBLER_OPTIONS_KEYWORD");
    EXPECT_EQ(eval("fit_process_regtest_mode").first, TCL_OK);
    EXPECT_TRUE(has_debug_line("Listing all options for ASSEMBLER_OPTIONS_KEYWORD"));
    EXPECT_EQ(values("CMP_LIST_OPTIONS"), (std::vector<std::string>{"ASSEMBLER_OPTIONS_KEYWORD",
                                                                    "ASSEMBLER_OPTIONS_KEYWORD", "kw CAPI"}));
}

// Help answers TCL_OK before anything is looked at; an environment left without a facade (a creation
// refused at its options) says it holds no design, and no environment says there is none.
TEST_F(Fit2RegtestMode, HelpAndTheMissingNetlist) {
    const std::string missing =
        "ERROR: The fitter netlist does not exist. Run \"create_fitter_netlist\" to create the fitter "
        "netlist.";
    tst_set_value(k_section, "CMP_TEST_NOTPUSH_FITTER", "ON");
    EXPECT_EQ(eval("fit_process_regtest_mode -help").first, TCL_OK);
    // The environment still exists but has no facade, which gives a different error from the one
    // after destroy below.
    FACADE_SETTER::set(dynamic_cast<FIT2_DATABASE_EXPERT_KDB*>(FIT2_ENV::get(nullptr)->get_db()), nullptr);
    EXPECT_EQ(
        eval("fit_process_regtest_mode"),
        std::make_pair(TCL_ERROR, std::string("ERROR: The fitter netlist holds no design: its creation was "
                                              "refused before it loaded one. Run \"create_fitter_netlist\" "
                                              "with valid options to load it.")));
    FIT2_ENV::destroy();
    EXPECT_EQ(eval("fit_process_regtest_mode"), std::make_pair(TCL_ERROR, missing));
    // The single value shows that none of the three calls above appended to the request.
    EXPECT_EQ(values("CMP_TEST_NOTPUSH_FITTER"), std::vector<std::string>{"ON"});
}

TEST(Fit2RegtestModeOrder, TheSortNeedsNamedAtoms) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IO_PAD);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(regtest_atom_name_less(nullptr, atom)), "lhs != 0");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(regtest_atom_name_less(atom, nullptr)), "rhs != 0");
    // One unnamed atom on both sides passes the two null checks, and the left name is the first to
    // be tested.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(regtest_atom_name_less(atom, atom)), "lhs->get_instance_name() != 0");
    // This atom was never added to a netlist, so the test still owns it.
    delete atom;
}

}  // namespace fit2_process_regtest_mode_test
