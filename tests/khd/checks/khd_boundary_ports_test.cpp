/*
 * Runs two design checks on small hand-built partition trees: one compares a partition's boundary
 * ports with the ports of the black box its parent sees, the other asks for routing on outputs
 * that leave a partition. A test builds the tree first, because the connection helpers reach into
 * the partitions it creates, then makes or breaks a connection and runs the check under a message
 * log. The verdict is the return value together with the ids, types and, in places, the exact text
 * of the messages. The second fixture extends the first with a port map database that it registers
 * in a singleton around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "checks/khd_check_netlist.h"
#include "devstore_dbcm.h"
#include "khd_database_utils_impl.h"
#include "khd_netlist_design.h"
#include "store_cdb_mgr.h"
#include "store_u2b2_cdb.h"

namespace khd_boundary_ports_test {

// Message ids of the dangling-port rule. The two FAILURE ids belong to a port that lacks its
// driver, the two IGNORED ids to a port that one side has and the other does not take up.
constexpr unsigned FAILURE_TO_DRIVE_INPUT = 18514;
constexpr unsigned FAILURE_TO_DRIVE_OUTPUT = 18513;
constexpr unsigned INPUT_IGNORED_BY_BLOCK = 18623;
constexpr unsigned OUTPUT_IGNORED_BY_PARENT = 18624;

// Each helper below leaves exactly one fault in the tree, so a test can combine them and still
// tell which message comes from which fault. They use m_root, m_a and m_c, so build_tree() has to
// run first.
class KhdBoundaryPorts : public KHD_NETLIST_DESIGN {
  protected:
    // Runs the rule on the current design with the fixture's own chip entry. The snapshot decides
    // how severe an undriven port is, and as_warning softens some of the messages but not those of
    // ignored ports.
    bool dangling(KHD_SNAPSHOT snapshot, bool as_warning = false) {
        return KHD_DATABASE_UTILS::IMPL::check_for_dangling_ports(*m_design, &m_chip, snapshot, as_warning);
    }
    // Compares whole lines, not parts of them. Debug lines pile up across calls, so tests call
    // msg_clear_debug_lines() before the check whose output they look for.
    static bool has_line(const std::string& text) {
        const std::vector<std::string> lines = debug_lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    // Parent drives a's input "p", which a does not implement.
    void input_ignored_by_child() {
        // The trailing false leaves a without a boundary port for "p", so only the box side of the
        // returned PORT is used here.
        const PORT p = add_port(*m_a, "p", CDB_PORT_INPUT, false);
        cdb_connect(out_of(add_lut(*m_root, "drv")), p.box_iterm());
    }
    // c's output "q" has no port on c's black box.
    void output_ignored_by_parent() {
        // Creates the inner side alone. The port is then driven from within c, so that the one
        // thing wrong with it is the absent counterpart on the box.
        CDB_ATOM_BOUNDARY_PORT* q = add_boundary_port(*m_c, "q", CDB_PORT_OUTPUT, 0);
        cdb_connect(out_of(add_lut(*m_c, "src")), q->get_data_iterm());
    }
    // a's input "p" exists on the box but the parent leaves it open.
    void input_not_driven_by_parent() {
        // The port exists on both sides and is read inside a, but nothing is connected to
        // p.box_iterm(), which is where the parent would drive it.
        const PORT p = add_port(*m_a, "p", CDB_PORT_INPUT);
        cdb_connect(p.boundary->get_data_oterm(), in_of(add_lut(*m_a, "use")));
    }
    // a's input "p" has no port on a's black box.
    void input_without_parent_port() { add_boundary_port(*m_a, "p", CDB_PORT_INPUT, 0); }
    // The parent reads a's output "o", which a leaves open.
    void output_not_driven_by_child() {
        // The mirror image of the undriven input: the box output is read in the root, while the
        // boundary port's data iterm inside a gets no driver.
        const PORT o = add_port(*m_a, "o", CDB_PORT_OUTPUT);
        cdb_connect(o.box_oterm(), in_of(add_lut(*m_root, "use")));
    }

    // Handed to the rule by address. The rule also accepts a null chip entry, as the
    // connected-design test shows.
    CDB_CHIP_DB_ENTRY m_chip;
};

// The expected texts are compared in full, so they depend on the port and partition names used in
// the helpers above. The root partition appears in them as "|".
const std::string k_ignored_by_child =
    "Partition \"|\" feeds signal \"p\" but this signal is ignored by child partition \"a\". Consider "
    "modifying "
    "your design so that the child partition implements all input ports that are driven by the parent "
    "partition.";
const std::string k_ignored_by_parent =
    "Partition \"c\" contains output port \"q\" that is ignored by its parent partition \"|\". Consider "
    "modifying your design so that all output ports are connected to their parent partitions.";
// Serves two faults: a port the parent leaves open, and a port that has no counterpart on the box
// at all. The rule reports both with the same id and text, and they differ only in severity.
const std::string k_input_not_driven =
    "Child partition \"a\" expects its parent to drive input port \"p\", but this port is not driven from "
    "its "
    "parent partition \"|\". Modify either the child or parent partitions so that all expected signals are "
    "correctly driven from the parent partition.";
const std::string k_output_not_driven =
    "Child partition \"a\" does not implement output signal \"o\" which is required by parent partition "
    "\"|\". "
    "Modify either the child or parent partitions so that all expected signals are correctly driven from the "
    "child partition.";

// Selects the helper that the table test runs; the switch there has one branch per value, so a new
// value needs a new branch.
enum SETUP { IGNORED_BY_CHILD, IGNORED_BY_PARENT, UNDRIVEN_INPUT, UNMAPPED_INPUT, UNDRIVEN_OUTPUT };

// One row of the table: the fault to build, the snapshot to check it at, and the single message
// and return value expected. In the rows below an error goes with false and a warning with true.
struct DANGLING_CASE {
    SETUP setup;
    KHD_SNAPSHOT::ENUM snapshot;
    unsigned id;
    int type;
    bool result;
    // Holds the address of one of the strings above. The string is read when the test runs, so the
    // table does not depend on the order in which these globals are constructed.
    const std::string* text;
};

class KhdDanglingPortTable : public KhdBoundaryPorts, public ::testing::WithParamInterface<DANGLING_CASE> {};

// The log is opened after the fault is built, so it records the check alone. The id comparison is
// an ASSERT because the lines after it index the first message, which would be out of range on an
// empty log.
TEST_P(KhdDanglingPortTable, MessageTypeAndResult) {
    const DANGLING_CASE& c = GetParam();
    build_tree();
    switch (c.setup) {
        case IGNORED_BY_CHILD:
            input_ignored_by_child();
            break;
        case IGNORED_BY_PARENT:
            output_ignored_by_parent();
            break;
        case UNDRIVEN_INPUT:
            input_not_driven_by_parent();
            break;
        case UNMAPPED_INPUT:
            input_without_parent_port();
            break;
        case UNDRIVEN_OUTPUT:
            output_not_driven_by_child();
            break;
    }
    TK_MESSAGES log;
    EXPECT_EQ(dangling(c.snapshot), c.result);
    ASSERT_EQ(ids_of(log.all()), std::vector<unsigned>{c.id});
    EXPECT_EQ(log.all()[0].type, c.type);
    EXPECT_EQ(log.all()[0].text, *c.text);
}

constexpr int E = MSG_POST_TYPE_ERROR;
constexpr int W = MSG_POST_TYPE_WARNING;

// The rows show how severity follows the snapshot. An undriven input is a warning at SYNTHESIZED
// and PLANNED but an error at PLACED, and an undriven output goes from a warning at PLANNED to an
// error at ROUTED. An unmapped input is an error already at PLANNED, and so are the two kinds of
// ignored port.
INSTANTIATE_TEST_SUITE_P(
    Cases, KhdDanglingPortTable,
    ::testing::Values(DANGLING_CASE{IGNORED_BY_CHILD, KHD_SNAPSHOT::PLANNED, INPUT_IGNORED_BY_BLOCK, E, false,
                                    &k_ignored_by_child},
                      DANGLING_CASE{IGNORED_BY_CHILD, KHD_SNAPSHOT::SYNTHESIZED, INPUT_IGNORED_BY_BLOCK, E,
                                    false, &k_ignored_by_child},
                      DANGLING_CASE{IGNORED_BY_PARENT, KHD_SNAPSHOT::PLANNED, OUTPUT_IGNORED_BY_PARENT, E,
                                    false, &k_ignored_by_parent},
                      DANGLING_CASE{UNDRIVEN_INPUT, KHD_SNAPSHOT::SYNTHESIZED, FAILURE_TO_DRIVE_INPUT, W,
                                    true, &k_input_not_driven},
                      DANGLING_CASE{UNDRIVEN_INPUT, KHD_SNAPSHOT::PLANNED, FAILURE_TO_DRIVE_INPUT, W, true,
                                    &k_input_not_driven},
                      DANGLING_CASE{UNDRIVEN_INPUT, KHD_SNAPSHOT::PLACED, FAILURE_TO_DRIVE_INPUT, E, false,
                                    &k_input_not_driven},
                      DANGLING_CASE{UNMAPPED_INPUT, KHD_SNAPSHOT::PLANNED, FAILURE_TO_DRIVE_INPUT, E, false,
                                    &k_input_not_driven},
                      DANGLING_CASE{UNMAPPED_INPUT, KHD_SNAPSHOT::FINALIZED, FAILURE_TO_DRIVE_INPUT, E, false,
                                    &k_input_not_driven},
                      DANGLING_CASE{UNDRIVEN_OUTPUT, KHD_SNAPSHOT::PLANNED, FAILURE_TO_DRIVE_OUTPUT, W, true,
                                    &k_output_not_driven},
                      DANGLING_CASE{UNDRIVEN_OUTPUT, KHD_SNAPSHOT::ROUTED, FAILURE_TO_DRIVE_OUTPUT, E, false,
                                    &k_output_not_driven}));

// Both directions are wired end to end: "p" is driven in the root and read in a, "o" is driven in
// c and read in the root. One log spans the three snapshots, so a single message at any of them
// fails the size check.
TEST_F(KhdBoundaryPorts, AConnectedDesignPassesAtEverySnapshot) {
    build_tree();
    const PORT p = add_port(*m_a, "p", CDB_PORT_INPUT);
    cdb_connect(out_of(add_lut(*m_root, "drv")), p.box_iterm());
    cdb_connect(p.boundary->get_data_oterm(), in_of(add_lut(*m_a, "use")));
    const PORT o = add_port(*m_c, "o", CDB_PORT_OUTPUT);
    cdb_connect(out_of(add_lut(*m_c, "src")), o.boundary->get_data_iterm());
    cdb_connect(o.box_oterm(), in_of(add_lut(*m_root, "use")));
    add_boundary_port(*m_root, "top_in", CDB_PORT_INPUT, 0);  // ports of the top netlist are not checked
    TK_MESSAGES log;
    for (KHD_SNAPSHOT snapshot : {KHD_SNAPSHOT::SYNTHESIZED, KHD_SNAPSHOT::PLACED, KHD_SNAPSHOT::FINALIZED})
        EXPECT_TRUE(dangling(snapshot));
    EXPECT_EQ(log.size(), 0u);
    // A null chip entry must be tolerated and must not change the result.
    EXPECT_TRUE(KHD_DATABASE_UTILS::IMPL::check_for_dangling_ports(*m_design, nullptr,
                                                                   KHD_SNAPSHOT::FINALIZED, false));
}

// While some partition holds a second state the rule is not run: no message, true.
TEST_F(KhdBoundaryPorts, APartitionWithTwoStatesSkipsTheRule) {
    build_tree();
    // Plants a fault that is an error at PLANNED, so a true result can only come from the rule
    // being left out.
    input_ignored_by_child();
    ASSERT_NE(m_c->create_state(KHD_PARTITION::BBIC), nullptr);
    ASSERT_EQ(m_c->get_num_states(), 2u);
    {
        // The inner scope ends this log before the second one is opened for the run that does
        // report.
        TK_MESSAGES log;
        EXPECT_TRUE(dangling(KHD_SNAPSHOT::PLANNED));
        EXPECT_EQ(log.size(), 0u);
    }
    // The netlist is not touched between the two runs. Removing the second state of c is what
    // brings the rule, and with it the error, back.
    ASSERT_TRUE(m_c->remove_state(KHD_PARTITION::BBIC));
    TK_MESSAGES log;
    EXPECT_FALSE(dangling(KHD_SNAPSHOT::PLANNED)) << "one state each: the rule runs";
    EXPECT_EQ(ids_of(log.all()), std::vector<unsigned>{INPUT_IGNORED_BY_BLOCK});
}

// The switch changes the result and the severity of the undriven input, which is only a warning
// here although the snapshot is ROUTED. The ignored input is still posted as an error, and a debug
// line records that the failure was suppressed.
TEST_F(KhdBoundaryPorts, SuppressedByTheIniSwitchTheMessagesStillGoOutAndTheRulePasses) {
    build_tree();
    TK_INI_SCOPE ini;
    ini.set_on("khd_disable_dangling_port_checks");
    input_ignored_by_child();
    add_port(*m_c, "p", CDB_PORT_INPUT);  // undriven input of c
    msg_clear_debug_lines();
    TK_MESSAGES log;
    EXPECT_TRUE(dangling(KHD_SNAPSHOT::ROUTED));
    ASSERT_EQ(ids_of(log.all()), (std::vector<unsigned>{INPUT_IGNORED_BY_BLOCK, FAILURE_TO_DRIVE_INPUT}));
    EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(log.all()[1].type, MSG_POST_TYPE_WARNING);
    EXPECT_TRUE(has_line("check_for_dangling_ports failed, but we're suppressing errors"));
}

// as_warning reaches the unmapped input but not the ignored output. The order of the two messages
// is left open, so the loop picks the expected type by id. The last call repeats the check without
// the flag to prove that the same design fails otherwise.
TEST_F(KhdBoundaryPorts, AsWarningTheIgnoredPortStaysAnErrorAndTheRulePasses) {
    build_tree();
    output_ignored_by_parent();
    input_without_parent_port();
    TK_MESSAGES log;
    EXPECT_TRUE(dangling(KHD_SNAPSHOT::ROUTED, true));
    ASSERT_EQ(log.size(), 2u);
    for (const MSG_RECORD& record : log.all())
        EXPECT_EQ(record.type,
                  record.id == OUTPUT_IGNORED_BY_PARENT ? MSG_POST_TYPE_ERROR : MSG_POST_TYPE_WARNING);
    EXPECT_FALSE(dangling(KHD_SNAPSHOT::ROUTED, false));
}

// The total is 2 unmapped from a plus 1 from c, 1 undriven from c and 1 ignored from the root,
// which gives the "3 unmapped, 1 undriven and 1 ignored" in the expected line.
TEST_F(KhdBoundaryPorts, TheSummaryAddsTheChildrensCounts) {
    build_tree();
    input_without_parent_port();          // a: unmapped twice (the term, and the port without any mapping)
    add_port(*m_c, "q", CDB_PORT_INPUT);  // root: the box input is ignored; c: undriven, and unmapped
    // A correctly wired port one level deeper, between a and b. It must add nothing to the counts
    // although b is nested below another child.
    const PORT deep = add_port(*m_b, "r", CDB_PORT_INPUT);
    cdb_connect(out_of(add_lut(*m_a, "drv")), deep.box_iterm());
    cdb_connect(deep.boundary->get_data_oterm(), in_of(add_lut(*m_b, "use")));
    msg_clear_debug_lines();
    TK_MESSAGES log;
    EXPECT_FALSE(dangling(KHD_SNAPSHOT::PLACED));
    const std::vector<std::string> lines = debug_lines();
    // The summary must appear once for the whole tree, not once per partition visited. A result of
    // 0 from rfind(..., 0) means that the line starts with the given text.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.rfind("check_hierarchical_connections", 0) == 0;
                            }),
              1);
    EXPECT_TRUE(
        has_line("check_hierarchical_connections found 3 unmapped (excluding IO/VIOs), 1 undriven and 1 "
                 "ignored ports"));
}

// Two faults that would be reported under other names, one unmapped input and one undriven input,
// pass at FINALIZED because of their names.
TEST_F(KhdBoundaryPorts, EmifPortsAreExempt) {
    build_tree();
    add_boundary_port(*m_a, "emif_port_dq", CDB_PORT_INPUT, 0);
    const PORT mem = add_port(*m_c, "emif_port_ck", CDB_PORT_INPUT);  // the parent leaves it open
    (void)mem;
    TK_MESSAGES log;
    EXPECT_TRUE(dangling(KHD_SNAPSHOT::FINALIZED));
    EXPECT_EQ(log.size(), 0u);
    EXPECT_TRUE(khd_is_emif_port(mem.boundary));
    // The name must start with the prefix, and the atom must be a boundary port: the LUT named
    // "emif_port_lut" does not qualify. This port is added after the rule has run, since it would
    // count as an unmapped input.
    EXPECT_FALSE(khd_is_emif_port(add_boundary_port(*m_a, "my_emif_port_x", CDB_PORT_INPUT, 1)));
    EXPECT_FALSE(khd_is_emif_port(add_lut(*m_a, "emif_port_lut")));
}

// Two more data iterms at indices 1 and 2 push the output past the limit of two mappings. That
// ends in an internal error carrying the failed condition, not in a posted message.
TEST_F(KhdBoundaryPorts, ABoundaryPortWithThreeMappingsIsAnInternalError) {
    build_tree();
    const PORT o = add_port(*m_a, "o", CDB_PORT_OUTPUT);
    o.boundary->add_iterm(DB_PORT_BOUNDARY_DATA_IN, 1);
    o.boundary->add_iterm(DB_PORT_BOUNDARY_DATA_IN, 2);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(dangling(KHD_SNAPSHOT::FINALIZED)), "num_mappings_for_atom <= 2");
}

// The unmapped input would fail at FINALIZED, as the table shows. With the switch on the rule
// returns true, posts nothing and leaves one debug line as the trace of having been skipped.
TEST_F(KhdBoundaryPorts, TheCheckIsSkippedByTheLocalTraversalSwitch) {
    build_tree();
    input_without_parent_port();
    TK_INI_SCOPE ini;
    ini.set_on("cdb_limit_to_local_traversal");
    msg_clear_debug_lines();
    TK_MESSAGES log;
    EXPECT_TRUE(dangling(KHD_SNAPSHOT::FINALIZED));
    EXPECT_EQ(log.size(), 0u);
    EXPECT_TRUE(has_line("Skipping dangling port check because cdb_limit_to_local_traversal INI is on."));
}

// Adds what the routing rule needs: a port map database reachable through the bundle singleton,
// and one output that crosses from a into the root.
class KhdDatabaseConsistency : public KhdBoundaryPorts {
  protected:
    void SetUp() override {
        KhdBoundaryPorts::SetUp();
        // The bundle is given the address of m_port_maps, so entries that a test adds later
        // through map() are visible to the check.
        DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(nullptr, nullptr, &m_port_maps));
    }
    void TearDown() override {
        // Goes before the base class tear-down and before the members are destroyed, so the
        // singleton never outlives the database it points to.
        DBCM_BUNDLE_SINGLETON::destroy_instance();
        KhdBoundaryPorts::TearDown();
    }
    // a's cell "drv" drives a's output "o", which the root's cell "use" reads.
    void partition_output() {
        build_tree();
        CDB_ATOM_NODE* drv = add_lut(*m_a, "drv");
        m_out = out_of(drv);
        // Gives the driver's output terminal the name that the expected messages quote.
        m_out->set_instance_name(name_in(*m_a, "drv_out"));
        const PORT o = add_port(*m_a, "o", CDB_PORT_OUTPUT);
        cdb_connect(m_out, o.boundary->get_data_iterm());
        m_use = in_of(add_lut(*m_root, "use"));
        cdb_connect(o.box_oterm(), m_use);
    }
    // These tests use type 1 with the value "ROUTED" for an output that has routing, and type 0
    // for the timing entries of the two ends of a connection.
    void map(int type, const U2B2_PORT_MAP_DB::KEY& key, const std::string& value) {
        m_port_maps.set(type, key, value);
    }

    U2B2_PORT_MAP_DB m_port_maps;
    // Both ends of the crossing connection, kept so that tests can build port map keys from them.
    // They are null until partition_output() has run.
    CDB_ATOM_OTERM* m_out = nullptr;
    CDB_ATOM_ITERM* m_use = nullptr;
};

// No port map entries are set, so the output counts as unrouted. That is accepted at PLACED and an
// error at ROUTED. With the skip switch on, the same design passes even at FINALIZED.
TEST_F(KhdDatabaseConsistency, AnUnroutedPartitionOutputFailsOnlyAfterPlacement) {
    partition_output();
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_database_consistency(*m_design, KHD_SNAPSHOT::PLACED));
    EXPECT_EQ(log.size(), 0u);
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_database_consistency(*m_design, KHD_SNAPSHOT::ROUTED));
    ASSERT_EQ(ids_of(log.all()), std::vector<unsigned>{17914});
    EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(
        log.all()[0].text,
        "Partition \"a\" contains a preserved output port, \"drv_out\", that connects to \"use\" in "
        "partition \"|\", entering the partition on port \"\".  This connection has no routing. Consider "
        "modifying your design by inserting Wire LUTs so that every partition output has a routed "
        "destination.");

    TK_INI_SCOPE ini;
    ini.set_on("skip_khd_database_consistency_check");
    log.clear();
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_database_consistency(*m_design, KHD_SNAPSHOT::FINALIZED));
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(KhdDatabaseConsistency, RoutingOrAgreeingTimingMapsPass) {
    partition_output();
    map(1, U2B2_LOGICAL_PORT_FACTORY::create(m_out), "ROUTED");
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_database_consistency(*m_design, KHD_SNAPSHOT::ROUTED));
    EXPECT_EQ(log.size(), 0u);

    // Drops the routing entry, so that the next result rests on the timing entries alone.
    m_port_maps.reset();
    // The two values agree up to the "+" ("tile_7") and differ after it. That is enough to pass,
    // but with a warning in place of silence.
    map(0, U2B2_LOGICAL_PORT_FACTORY::create(m_out), "tile_7+12");
    map(0, U2B2_LOGICAL_PORT_FACTORY::create(m_use), "tile_7+40");
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_database_consistency(*m_design, KHD_SNAPSHOT::ROUTED));
    ASSERT_EQ(ids_of(log.all()), std::vector<unsigned>{17916});
    EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(
        log.all()[0].text.rfind("Partition \"a\" contains an output port, \"drv_out\", that connects to "
                                "partition \"|\" on port \"\" and has no routing.",
                                0),
        0u)
        << log.all()[0].text;

    // A hidden partition gets no warning, but still the error.
    m_a->get_hdb().set_option(*m_a->get_hdb().get_root(), static_cast<ACF_VARIABLE_TYPE_ENUM>(1813), "on");
    log.clear();
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_database_consistency(*m_design, KHD_SNAPSHOT::ROUTED));
    EXPECT_EQ(log.size(), 0u);
    // Replaces the reader's entry, so "tile_7" now faces "tile_9". The ends no longer agree and
    // the error returns, even though the option set on a has silenced the warning.
    map(0, U2B2_LOGICAL_PORT_FACTORY::create(m_use), "tile_9+40");  // another top-level instance
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_database_consistency(*m_design, KHD_SNAPSHOT::ROUTED));
    EXPECT_EQ(ids_of(log.all()), std::vector<unsigned>{17914});
}

// The crossing output is marked as routed, so the rule could only fail on the two added ones.
// Neither has a port map entry: "local" never leaves a, and the other leaves c through an EMIF
// port.
TEST_F(KhdDatabaseConsistency, OutputsWithinTheirPartitionOrIntoEmifPortsPass) {
    partition_output();
    // A second output feeding only logic of its own partition and one entering an EMIF port of c.
    CDB_ATOM_NODE* local = add_lut(*m_a, "local");
    cdb_connect(out_of(local), in_of(add_lut(*m_a, "local_use")));
    const PORT emif = add_port(*m_c, "emif_port_dq", CDB_PORT_OUTPUT);
    cdb_connect(out_of(add_lut(*m_c, "c_drv")), emif.boundary->get_data_iterm());
    cdb_connect(emif.box_oterm(), in_of(add_lut(*m_root, "mem")));
    map(1, U2B2_LOGICAL_PORT_FACTORY::create(m_out), "ROUTED");
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_database_consistency(*m_design, KHD_SNAPSHOT::FINALIZED));
    EXPECT_EQ(log.size(), 0u);
    // The search fails for an output read only in its own partition. For m_out it succeeds, and
    // the destination it hands back is a boundary port, not the LUT in the root.
    const CDB_ATOM_NODE* destination = nullptr;
    EXPECT_FALSE(find_hierarchical_destination(out_of(local), &destination));
    EXPECT_TRUE(find_hierarchical_destination(m_out, &destination));
    EXPECT_TRUE(destination->is_boundary_port());
}

}  // namespace khd_boundary_ports_test
