/*
 * Exercises the design checks as chains: which rules run, in what order, and what ends a chain
 * early. A test builds a linked partition tree that passes, adds faults to it and runs the whole
 * chain, then looks at which message ids came out. A second fault that a late step would report is
 * often planted as a probe, so its silence proves that the chain stopped before it. Tests that
 * loop over cases drop the helper at the end of a round, so that the next round starts from a
 * fresh design.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "khd_check_design_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_netlist_design.h"
#include "khd_plain_mode_helper.h"
#include "store_cdb_mgr.h"
#include "testkit.h"

namespace khd_check_chain_test {

constexpr unsigned PR_OPTIONS = 19500;
constexpr unsigned POF_ID_DISABLED = 21862;
constexpr unsigned FW_COUNT_EXCEEDED = 20904;
constexpr unsigned WITHOUT_PORTS = 20050;

// Provides a design that passes the chain as built, plus small edits that each make one rule fail.
class KhdCheckChain : public KHD_NETLIST_DESIGN {
  protected:
    // root { a { b }, c }, every child's input port driven by a logic cell of its parent.
    void build_linked(bool unit_test_mode = true) {
        // Chooses the helper behind the design. The mode matters because the link check and the
        // POF id rule run only outside unit test mode.
        if (unit_test_mode)
            build_tree();
        else
            build_tree<KHD_PLAIN_MODE_HELPER>();
        // Every child gets a port, because a child without ports fails the chain with
        // WITHOUT_PORTS. The drivers for a and c sit in the root and the one for b sits in a, so
        // no input is left open.
        for (KHD_PARTITION* partition : {m_a, m_b, m_c}) {
            const PORT port = add_port(*partition, "d", CDB_PORT_INPUT);
            cdb_connect(out_of(add_lut(*partition->get_parent(), "drv_" + partition->get_partition_name())),
                        port.box_iterm());
        }
    }
    // A black box of the root partition's netlist that holds no netlist.
    void add_unlinked_box() {
        // The box is placed in the root's netlist without any partition behind it, which the link
        // check answers with an internal error.
        auto* box =
            static_cast<CDB_ATOM_BLACKBOX*>(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX, false));
        KHD_TEST::add_new_atom(&m_root->get_netlist(), box, name_in(*m_root, "loose"));
    }
    void set_part(int part) {
        m_design->get_flat().get_chip_db().set_part_enum(static_cast<DEV_PART_ENUM>(part));
    }
    // Makes a new IMPL for each call, so whatever carries over between two calls is not held in
    // that object.
    bool run_chain(KHD_SNAPSHOT snapshot = KHD_SNAPSHOT::SYNTHESIZED, bool as_warning = false) {
        KHD_DATABASE_UTILS::IMPL impl(*m_design);
        return impl.check_design(snapshot, as_warning);
    }
    // Sets the option on the partition's instance, in the namespace that owns the instance name.
    // The family feature test sets its option on the root of the partition's own namespace
    // instead.
    void set_on(KHD_PARTITION& partition, ACF_VARIABLE_TYPE_ENUM variable) {
        HDB_INSTANCE_NAME* name = partition.get_instance_name();
        name->get_namespace()->set_option(*name, variable, "on");
    }
    static bool has_debug_line(const std::string& text) {
        const std::vector<std::string> lines = debug_lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
};

// The baseline for the other tests: the linked tree alone triggers no rule. Comparing the id list
// with an empty one makes a failure print the offending ids.
TEST_F(KhdCheckChain, ALinkedDesignWithoutPrPartitionsPassesEveryStep) {
    build_linked();
    TK_MESSAGES log;
    EXPECT_TRUE(run_chain());
    EXPECT_EQ(ids_of(log.all()), std::vector<unsigned>{});
}

// The PR option combined with EMPTY is refused on a and on c. Both must be reported, a first, and
// as errors in both rounds: as_warning changes neither the type nor the result.
TEST_F(KhdCheckChain, EveryPrPartitionIsVisitedAndItsOptionsAreAlwaysErrors) {
    for (const bool as_warning : {false, true}) {
        SCOPED_TRACE(as_warning);
        build_linked();
        for (KHD_PARTITION* partition : {m_a, m_c}) {
            set_on(*partition, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION);
            set_on(*partition, ACF_VARIABLE_TYPE_EMPTY);
        }
        TK_MESSAGES log;
        EXPECT_FALSE(run_chain(KHD_SNAPSHOT::SYNTHESIZED, as_warning));
        const std::vector<MSG_RECORD> posted = log.with_id(PR_OPTIONS);
        ASSERT_EQ(posted.size(), 2u);
        for (const MSG_RECORD& record : posted)
            EXPECT_EQ(record.type, MSG_POST_TYPE_ERROR);
        EXPECT_NE(posted[0].text.find("\"a\""), std::string::npos);
        EXPECT_NE(posted[1].text.find("\"c\""), std::string::npos);
        m_helper.reset();
    }
}

// Two faults belonging to different steps are present. The one for the earlier step is reported
// once, and the PR options error must not appear because the chain has ended by then.
TEST_F(KhdCheckChain, AFailingStepEndsTheChainBeforeTheLaterOnes) {
    build_linked();
    // An entity without ports (step 24), while c's PR options are bad (step 29).
    child(*m_root, "e", "u_e");
    set_on(*m_c, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION);
    set_on(*m_c, ACF_VARIABLE_TYPE_EMPTY);
    TK_MESSAGES log;
    EXPECT_FALSE(run_chain());
    EXPECT_EQ(log.count(WITHOUT_PORTS), 1u);
    EXPECT_EQ(log.count(PR_OPTIONS), 0u);
}

TEST_F(KhdCheckChain, EachFailingStepPostsOnlyItsOwnMessages) {
    // One failing step: how to cause it, the exact ids it posts and, optionally, a text that the
    // first message must contain.
    struct CASE {
        const char* what;
        // Called after the tree of its round is built. The lambdas read m_a, m_root and the others
        // through this at call time, so it does not matter that the list is made before any tree
        // exists.
        std::function<void()> fail;
        std::vector<unsigned> ids;
        bool as_warning = false;
        std::string first_names = "";  // a text the first message holds
    };
    // Reuses the chip of the namespace if there is one and creates it otherwise, so it works on
    // namespaces in either state.
    const auto set_device = [](HDB_NAMESPACE& ns, const std::string& part) {
        (ns.get_chip() != nullptr ? ns.get_chip() : ns.create_chip("chip", 0))->set_device(part);
    };
    // Each expected list holds a single id although c also carries bad PR options. One of the
    // cases runs with as_warning set and must still end the chain with false.
    const std::vector<CASE> cases = {
        {"two partitions of another device: only the first is reported",
         [&, this] {
             set_device(m_design->get_flat().get_hdb(), "PLX7316M31E3S2QRZ");
             set_device(m_root->get_hdb(), "PLX7316M31E3S2QRZ");
             for (KHD_PARTITION* p : {m_a, m_c}) {
                 set_device(p->get_hdb(), "BRAE4_F256C8");
                 m_design->record_first_snapshot(*p, KHD_SNAPSHOT::SYNTHESIZED);
             }
         },
         {20851},
         false,
         "\"a\""},
        {"a classic region assignment ends the chain also as a warning",
         [this] {
             HDB_NAMESPACE& ns = m_root->get_hdb();
             ns.set_option(*ns.get_root(), static_cast<ACF_VARIABLE_TYPE_ENUM>(1586), "on");
         },
         {18210},
         true},
        {"an imported final design recompiled",
         [this] {
             m_design->get_flat().get_kdb_state()->set_imported(true);
             for (KHD_PARTITION* p : {m_root, m_a, m_b, m_c})
                 m_design->record_first_snapshot(*p, KHD_SNAPSHOT::FINALIZED);
         },
         {20634}},
        {"a PR assignment on an instance that is no partition",
         [this] {
             // Creates an instance "x" directly in the flat namespace. No partition is made for
             // it, so the PR assignment on it has nothing to apply to.
             HDB_NAMESPACE& flat = m_design->get_flat().get_hdb();
             flat.set_option(*flat.get_root()->create_child("x"), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION,
                             "on");
         },
         {18078}},
        {"a bidirectional port split across a and b",
         [this] {
             // The port's two halves end up in different partitions: "inner" in b drives it
             // through b's own port, while "sink" in a reads it.
             CDB_ATOM_BOUNDARY_PORT* port = add_port(*m_a, "io", CDB_PORT_BIDIR).boundary;
             const PORT lower = add_port(*m_b, "io", CDB_PORT_BIDIR);
             cdb_connect(out_of(add_lut(*m_b, "inner")), lower.boundary->get_data_iterm());
             cdb_connect(lower.box_oterm(), port->get_data_iterm());
             cdb_connect(port->get_data_oterm(), in_of(add_lut(*m_a, "sink")));
         },
         {20423}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        build_linked();
        // c's PR options are bad too: the last step would report them.
        set_on(*m_c, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION);
        set_on(*m_c, ACF_VARIABLE_TYPE_EMPTY);
        c.fail();
        TK_MESSAGES log;
        EXPECT_FALSE(run_chain(KHD_SNAPSHOT::SYNTHESIZED, c.as_warning));
        EXPECT_EQ(ids_of(log.all()), c.ids);
        // The check for an empty log avoids indexing into it when the id comparison above has
        // already failed.
        if (!c.first_names.empty() && !log.all().empty()) {
            EXPECT_NE(log.all()[0].text.find(c.first_names), std::string::npos) << log.all()[0].text;
        }
        m_helper.reset();
    }
}

// Three rounds for two conditions. Only with the switch on and a chip entry present does the chain
// fail with one message; taking away either one lets the same design pass.
TEST_F(KhdCheckChain, TheFamilyFeatureRuleNeedsItsSwitchAndAChipEntry) {
    constexpr unsigned DISABLED_FOR_VT = 20519;
    struct CASE {
        bool switch_on;
        bool chip;
        bool fails;
    };
    for (const CASE c : {CASE{true, true, true}, CASE{false, true, false}, CASE{true, false, false}}) {
        SCOPED_TRACE(std::to_string(c.switch_on) + std::to_string(c.chip));
        TK_INI_SCOPE ini{{"khd_check_disabled_feature_for_vt", c.switch_on ? "on" : "off"}};
        build_linked();
        KHD_STATE& flat = m_design->get_flat();
        flat.get_chip_db().set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(28));
        if (!c.chip) {
            // The pointer is fetched before the models are cleared, because afterwards the state
            // can no longer supply it. The test then deletes the removed model itself.
            KDB_MODEL* chip = flat.get_kdb_state()->get_model(CDB_CHIP_KDB_MODEL::s_model_type_string);
            ASSERT_TRUE(
                flat.get_kdb_state()->clear_models_by_filter(CDB_CHIP_KDB_MODEL::s_model_type_string));
            delete chip;
        }
        HDB_NAMESPACE& names = m_c->get_hdb();
        names.set_option(*names.get_root(), ACF_VARIABLE_TYPE_EMPTY, "on");
        TK_MESSAGES log;
        EXPECT_EQ(run_chain(), !c.fails);
        EXPECT_EQ(log.count(DISABLED_FOR_VT), c.fails ? 1u : 0u);
        m_helper.reset();
    }
}

// Both planted faults would stop the chain in the other mode, as the next test shows, so a pass
// means that neither rule ran.
TEST_F(KhdCheckChain, UnitTestModeLeavesOutTheLinkCheckAndThePofIdRule) {
    build_linked();
    add_unlinked_box();
    set_part(4);  // needs ENABLE_PR_POF_ID, which the settings lack
    TK_MESSAGES log;
    EXPECT_TRUE(run_chain());
    EXPECT_EQ(log.count(POF_ID_DISABLED), 0u);
}

// The first run shows the POF id rule failing alone. Once the loose box is added, the link check
// raises its internal error although the POF id fault is still there, so it comes first in the
// chain.
TEST_F(KhdCheckChain, OutsideUnitTestModeTheLinkCheckStopsAndThePofIdRuleRuns) {
    build_linked(false);
    set_part(4);
    TK_MESSAGES log;
    EXPECT_FALSE(run_chain());
    EXPECT_EQ(ids_of(log.all()), std::vector<unsigned>{POF_ID_DISABLED});

    add_unlinked_box();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(run_chain()), "Netlists not linked properly!");
}

// Four obstacles are in place, among them the one that otherwise raises an internal error, and the
// only output is the skip line.
TEST_F(KhdCheckChain, TheSkipSwitchSkipsEveryRuleEvenTheLinkCheckAndIsReadOnce) {
    TK_INI_SCOPE ini{{"khd_skip_check_design", "on"}};
    build_linked(false);
    add_unlinked_box();
    set_part(4);
    child(*m_root, "e", "u_e");
    msg_clear_debug_lines();
    TK_MESSAGES log;
    EXPECT_TRUE(run_chain());
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(debug_lines(), std::vector<std::string>{"!!KHD_SKIP_CHECK_DESIGN: all checks skipped!"});

    // Turning the switch off changes nothing for this design: the second run still passes,
    // although run_chain() makes a new IMPL. A test that needs the other value must therefore
    // start from a new design.
    ini.set_off("khd_skip_check_design");
    EXPECT_TRUE(run_chain());
    EXPECT_EQ(log.size(), 0u);
}

// When the PR group fails, the firmware count rule still reports but the two IP rules are left
// out; when it passes, they run. The IP rules are recognised by the debug line carrying their
// name, since they post nothing here.
TEST_F(KhdCheckChain, PostSynthesisGroupFailureStillRunsOwnershipAndFirmwareRulesButNoIpRule) {
    TK_INI_SCOPE ini{{"khd_enable_ips_in_same_partition_check", "on"}};
    struct CASE {
        bool mixed;  // 33 PR partitions beside a reserved-core one, on a family without user partitions
        int family;
        bool ip_rules_run;
    };
    for (const CASE c : {CASE{true, 48, false}, CASE{false, 50, true}}) {
        SCOPED_TRACE(c.mixed);
        build_tree();
        HDB_NAMESPACE& flat = m_design->get_flat().get_hdb();
        // Turns the POF id on for the project, so that its rule does not add a failure of its own.
        HDB_CREATE_ASGN_INFO info;
        info.variable = ACF_VARIABLE_TYPE_ENABLE_PR_POF_ID;
        info.value = "on";
        flat.create_assignment(info)->create_option(&flat);
        if (c.mixed) {
            // The loop makes 33 PR partitions, which is enough to trigger FW_COUNT_EXCEEDED once
            // on family 48.
            for (int i = 0; i < 33; ++i)
                set_on(child(*m_root, "pr" + std::to_string(i), "u_pr" + std::to_string(i)),
                       ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION);
            set_on(*m_c, ACF_VARIABLE_TYPE_RESERVED_CORE);
        }
        msg_clear_debug_lines();
        TK_MESSAGES log;
        EXPECT_EQ(KHD_CHECK_DESIGN::syn_post_uniquify_design_check(*m_design,
                                                                   static_cast<DEV_FAMILY_ENUM>(c.family)),
                  !c.mixed);
        EXPECT_EQ(log.count(FW_COUNT_EXCEEDED), c.mixed ? 1u : 0u);
        EXPECT_EQ(has_debug_line("KHD_CHECK_DESIGN::check_ip_things_are_in_same_partition"), c.ip_rules_run);
        EXPECT_EQ(has_debug_line("KHD_CHECK_DESIGN::check_ip_things_are_in_root_partition"), c.ip_rules_run);
        m_helper.reset();
    }
}

// The untouched design passes first, so the later internal error can only come from the tie-off.
TEST_F(KhdCheckChain, PostCommitChainStopsOnATiedOffBoundaryTerm) {
    TK_INI_SCOPE ini{{"khd_cdb_re_routing_check", "off"}};
    build_linked();
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::fit_post_commit_design_check(*m_design, KHD_SNAPSHOT::SYNTHESIZED));
    EXPECT_EQ(log.size(), 0u);

    // Port 0 of a's box is the "d" input that build_linked() added. Tying it to ground leaves a
    // constant on a partition boundary with no atom driving it.
    box_of(*m_a)->get_iterm_of_port(0)->tie_to_gnd();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_CHECK_DESIGN::fit_post_commit_design_check(*m_design, KHD_SNAPSHOT::SYNTHESIZED)),
              "An iterm on the blackbox or boundary port has been left set to GND or VCC and is not driven "
              "by an atom.");
}

}  // namespace khd_check_chain_test
