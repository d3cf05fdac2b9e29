/*
 * Checks the partition summary table, the lookup of a partition by its KDB file, and the rules for
 * partition names. The table tests first give partitions a snapshot choice, through
 * get_snapshot_to_load() or record_first_snapshot(), because a partition without one is left out
 * of the table. The name tests call static functions of KHD_DATABASE_UTILS and compare the posted
 * message ids as well as the result. Command-line entries live in a singleton shared by the whole
 * process, so the fixture clears them after a test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "khd_cli_impl.h"
#include "khd_database_utils_sys.h"
#include "khd_partition_sys.h"
#include "khd_utils_design.h"
#include "store_acf.h"
#include "store_rdb.h"
#include "testkit.h"

namespace khd_partition_summary_test {

using S = KHD_SNAPSHOT;

// Posted for a name with a bad form: one that is empty, starts with a digit or contains a hyphen,
// as the cases below show.
constexpr unsigned ILLEGAL_PARTITION_NAME = 18820;
// Posted when the root partition would get a name other than "root_partition".
constexpr unsigned ILLEGAL_ROOT_PARTITION_NAME = 19481;

class KhdPartitionSummary : public KHD_UTILS_DESIGN {
  protected:
    void TearDown() override {
        // The singleton outlives the design, so a "preserve" entry left in it would still be there
        // for the next test. It is cleared before the base class takes the design down.
        KHD_CLI_IMPL::get_instance().clear();
        KHD_UTILS_DESIGN::TearDown();
    }
    // A valid stored state of the block at the snapshot.
    void store(const KDB_VLNV& block, const std::string& snapshot) {
        KDB_PATH path(block);
        path.set_snapshot(snapshot);
        path.set_model("names");
        KDB_BASIC_STATE state;
        // The state and its names model are built from the same path, so the saved model belongs
        // to exactly this block and snapshot.
        state.set_path(path.state_path());
        state.put_model(KHD_TEST::create_names_model(path));
        state.set_validity(0);
        // ASSERT_TRUE returns from this helper only; after a failed save the calling test is
        // marked failed but still runs on.
        ASSERT_TRUE(state.save(m_helper->service(), path.state_path()));
    }
    static void set_instance_option(KHD_PARTITION& partition, ACF_VARIABLE_TYPE_ENUM variable,
                                    const std::string& value) {
        HDB_INSTANCE_NAME& instance = *partition.get_instance_name();
        // The option is set in the namespace that holds the instance, which is the parent's side
        // of the partition, not the partition's own namespace. The colour case further down uses
        // the partition's own namespace instead.
        instance.get_namespace()->set_option(instance, variable, value);
    }
    static std::vector<std::string> row_of(const RDB_TABLE_OBJECT& table, size_t row) {
        std::vector<std::string> cells;
        for (const RDB_TABLE_ELEMENT* cell : table.get_row(row))
            cells.push_back(cell->get_string());
        return cells;
    }
    // Compares the whole text and the "KHD" tag, so a line that merely contains the text does not
    // count.
    static bool has_debug_line(const std::string& text) {
        for (const MSG_DEBUG_LINE& line : msg_debug_lines()) {
            if (line.tag == "KHD" && line.text == text)
                return true;
        }
        return false;
    }
};

}  // namespace khd_partition_summary_test
using namespace khd_partition_summary_test;

TEST_F(KhdPartitionSummary, PartitionsWithoutAChoiceAreLeftOutWithTheirSubtrees) {
    build_tree();  // root { a { b }, c }
    store(vlnv("u_c"), "final");
    KHD_DATABASE_UTILS& db_utils = m_design->get_db_utils();
    S snapshot = S::NONE;
    ASSERT_TRUE(db_utils.get_snapshot_to_load(*m_root, S::SYNTHESIZED, snapshot));
    // The entry must be there before the query for c below, since that query makes the choice. The
    // row of c then shows "final" as its preservation, while the root, queried earlier and not
    // named by the entry, shows an empty cell.
    KHD_CLI_IMPL::get_instance().add("preserve", "u_c@final");
    ASSERT_TRUE(db_utils.get_snapshot_to_load(*m_c, S::SYNTHESIZED, snapshot));
    // b is chosen, but below the unchosen a.
    m_design->record_first_snapshot(*m_b, S::SYNTHESIZED);
    // Drops the lines written while the snapshots were chosen, so that the count of one further
    // down covers the table's own output.
    msg_clear_debug_lines();

    std::unique_ptr<RDB_TABLE_OBJECT> table(db_utils.create_partition_summary_table("Partition Summary"));

    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_name(), "Partition Summary");
    // Row 0 is the header, which leaves two data rows: the root and u_c. Neither a nor b appears,
    // although b has a choice of its own.
    ASSERT_EQ(table->get_number_of_rows(), 3u);
    EXPECT_EQ(row_of(*table, 0),
              (std::vector<std::string>{
                  RDB_PARTITION_NAME, RDB_SYNTH_PARTITION_HIERARCHY_PATH, RDB_SYNTH_PARTITION_SUMMARY_TYPE,
                  RDB_SYNTH_PARTITION_SUMMARY_CLASSIFICATION, RDB_SYNTH_PARTITION_SUMMARY_PRESERVATION,
                  RDB_SYNTH_PARTITION_SUMMARY_EMPTY, RDB_SYNTH_PARTITION_SUMMARY_KDB_FILE}));
    EXPECT_EQ(
        row_of(*table, 1),
        (std::vector<std::string>{m_root->get_partition_name(), "|", RDB_SYNTH_PARTITION_SUMMARY_TYPE_DEFAULT,
                                  RDB_SYNTH_PARTITION_SUMMARY_CLASSIFICATION_TOP, "", "", ""}));
    // The leading space in " u_c" marks one level below the root, whose own name has no indent.
    EXPECT_EQ(row_of(*table, 2),
              (std::vector<std::string>{" u_c", m_c->get_partition_hpath(),
                                        RDB_SYNTH_PARTITION_SUMMARY_TYPE_DEFAULT,
                                        RDB_SYNTH_PARTITION_SUMMARY_CLASSIFICATION_USER, "final", "", ""}));
    const int classification = table->find_col_index(RDB_SYNTH_PARTITION_SUMMARY_CLASSIFICATION);
    EXPECT_EQ(classification, 3);
    // The classification column is filled but hidden, so its cells can be checked although the
    // column is not displayed. The other six columns stay visible.
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ(table->is_column_hidden(column), column == classification) << column;
    EXPECT_TRUE(has_debug_line("ALERT: get_snapshot_to_load() not called on partition " + m_a->get_hpath() +
                               " - skipping partition in Partition Summary Report"));
    // One line in total: a is reported as skipped, and b gets no line because the walk does not go
    // below a.
    EXPECT_EQ(msg_debug_lines().size(), 1u);
    EXPECT_EQ(db_utils.get_partition_preservation_level(*m_c), "final");
    EXPECT_EQ(db_utils.get_partition_preservation_level(*m_root), "");
    // A partition without a snapshot choice yields an empty level here, not an error.
    EXPECT_EQ(db_utils.get_partition_preservation_level(*m_a), "");
}

// Compares the type and classification cells for several option settings. The "reconfigurable"
// case sets the colour too, which shows that partial reconfiguration takes precedence over the
// classification that the colour alone gives.
TEST_F(KhdPartitionSummary, TypeAndClassificationOfAPartitionRow) {
    struct CASE {
        const char* what;
        std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, const char*>> instance_options;
        bool colour;  // 1813 on the partition's own namespace
        const char* type;
        const char* classification;
    };
    const CASE cases[] = {
        {"user",
         {},
         false,
         RDB_SYNTH_PARTITION_SUMMARY_TYPE_DEFAULT,
         RDB_SYNTH_PARTITION_SUMMARY_CLASSIFICATION_USER},
        {"1813",
         {},
         true,
         RDB_SYNTH_PARTITION_SUMMARY_TYPE_DEFAULT,
         RDB_SYNTH_PARTITION_SUMMARY_CLASSIFICATION_SLD},
        {"reconfigurable",
         {{ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on"}},
         true,
         RDB_SYNTH_PARTITION_SUMMARY_TYPE_RECONFIGURABLE,
         RDB_SYNTH_PARTITION_SUMMARY_CLASSIFICATION_RECONFIGURABLE},
        {"reserved core",
         {{ACF_VARIABLE_TYPE_RESERVED_CORE, "on"}},
         false,
         RDB_SYNTH_PARTITION_SUMMARY_TYPE_RESERVED_CORE,
         RDB_SYNTH_PARTITION_SUMMARY_CLASSIFICATION_RESERVED_CORE},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        build();
        KHD_PARTITION& part = child(*m_root, "u_p", "u_p");
        for (const auto& [variable, value] : c.instance_options)
            set_instance_option(part, variable, value);
        // The colour goes on the root of the partition's own namespace, whereas the options above
        // sit on the instance in the parent.
        if (c.colour)
            part.get_hdb().set_option(*part.get_hdb().get_root(), ACF_VARIABLE_TYPE_PARTITION_COLOR, "on");
        // Both need a recorded snapshot: without the one on the root, the walk would stop there
        // and never reach u_p.
        m_design->record_first_snapshot(*m_root, S::SYNTHESIZED);
        m_design->record_first_snapshot(part, S::SYNTHESIZED);

        std::unique_ptr<RDB_TABLE_OBJECT> table(m_design->get_db_utils().create_partition_summary_table("t"));
        ASSERT_EQ(table->get_number_of_rows(), 3u);
        // Row 2 is u_p, after the header and the root. Columns 2 and 3 are type and
        // classification, in the header order checked in the first test.
        EXPECT_EQ(table->get_cell_string(2, 0), " u_p");
        EXPECT_EQ(table->get_cell_string(2, 2), c.type);
        EXPECT_EQ(table->get_cell_string(2, 3), c.classification);
        // Releases the helper so that the next case starts with a fresh build().
        m_helper.reset();
    }
}

TEST_F(KhdPartitionSummary, PartitionOfAKdbFileIsTheFirstExactMatch) {
    build_tree();
    // c gets the shared file name before a does, yet a is the expected match. The lower partition
    // id decides, not the order of assignment, and the assertion on the ids below secures that
    // premise.
    set_instance_option(*m_c, ACF_VARIABLE_TYPE_KDB_FILE_PARTITION, "shared.qdb");
    set_instance_option(*m_a, ACF_VARIABLE_TYPE_KDB_FILE_PARTITION, "shared.qdb");
    set_instance_option(*m_b, ACF_VARIABLE_TYPE_KDB_FILE_PARTITION, "b.qdb");
    KHD_DATABASE_UTILS& db_utils = m_design->get_db_utils();
    ASSERT_LT(m_a->get_id(), m_c->get_id());
    EXPECT_EQ(db_utils.get_partition_for_kdb_file("shared.qdb"), m_a);
    EXPECT_EQ(db_utils.get_partition_for_kdb_file("b.qdb"), m_b);
    // Near misses: an empty name, a missing extension, other case, a trailing space and an extra
    // character. The comparison is exact, so none of them finds a partition.
    for (const char* other : {"", "b", "B.qdb", "b.qdb ", "shared.qdbx"})
        EXPECT_EQ(db_utils.get_partition_for_kdb_file(other), nullptr) << other;
}

TEST_F(KhdPartitionSummary, PartitionNamesOfChildAndRootPartitions) {
    build();
    KHD_PARTITION& good = child(*m_root, "u_good", "u_good");
    KHD_PARTITION& bad = child(*m_root, "u_bad", "u_bad");
    bad.set_vlnv(vlnv("bad-name"));  // renamed after creation, which checks the name itself
    ASSERT_EQ(m_root->get_partition_name(), "root_partition");
    struct CASE {
        const char* what;
        KHD_PARTITION* partition;
        const char* root_option;  // PARTITION on the root's instance; null: none
        bool valid;
        std::vector<unsigned> ids;
    };
    const CASE cases[] = {
        {"legal child", &good, nullptr, true, {}},
        {"illegal child", &bad, nullptr, false, {ILLEGAL_PARTITION_NAME}},
        {"root without assignment", m_root, nullptr, true, {}},
        {"root assigned root_partition", m_root, "root_partition", true, {}},
        {"root assigned another name", m_root, "top", false, {ILLEGAL_ROOT_PARTITION_NAME}},
        {"root assigned a prefix", m_root, "root_partitio", false, {ILLEGAL_ROOT_PARTITION_NAME}},
        {"root assigned a longer name", m_root, "root_partition_", false, {ILLEGAL_ROOT_PARTITION_NAME}},
    };
    // The flag changes just the type of the posted message. The result and the ids must be the
    // same in both rounds.
    for (bool as_warning : {false, true}) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (as_warning ? " (warning)" : ""));
            if (c.root_option != nullptr)
                set_instance_option(*m_root, ACF_VARIABLE_TYPE_PARTITION, c.root_option);
            TK_MESSAGES messages;
            EXPECT_EQ(KHD_DATABASE_UTILS::valid_partition_name(c.partition, as_warning), c.valid);
            const auto posted = messages.all();
            // Must be an assertion: the loop below indexes c.ids by the number of posted messages
            // and would run past its end if there were more.
            ASSERT_EQ(posted.size(), c.ids.size());
            for (size_t i = 0; i < posted.size(); ++i) {
                EXPECT_EQ(posted[i].id, c.ids[i]);
                EXPECT_EQ(posted[i].type, as_warning ? MSG_POST_TYPE_WARNING : MSG_POST_TYPE_ERROR);
            }
            // The root is shared by the cases, so a name left on it would make a later "root
            // without assignment" round fail.
            if (c.root_option != nullptr)
                m_root->get_instance_name()->get_namespace()->remove_option(*m_root->get_instance_name(),
                                                                            ACF_VARIABLE_TYPE_PARTITION);
        }
    }
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_DATABASE_UTILS::valid_partition_name(nullptr, false)),
              "partition != nullptr");
}

TEST_F(KhdPartitionSummary, RootPartitionNameMustBeExactlyRootPartition) {
    TK_MESSAGES messages;
    EXPECT_TRUE(KHD_DATABASE_UTILS::valid_root_partition_name("root_partition", false));
    for (const char* name : {"", "Root_partition", "root_partition ", "top"})
        EXPECT_FALSE(KHD_DATABASE_UTILS::valid_root_partition_name(name, false)) << name;
    // One message for each of the four rejected names; the accepted "root_partition" above posts
    // nothing.
    ASSERT_EQ(messages.count(ILLEGAL_ROOT_PARTITION_NAME), 4u);
    EXPECT_EQ(
        messages.all().front().text,
        "You cannot rename the root partition (\"|\"). The root partition name must be \"root_partition\". "
        "Remove any setting(s) in the Design Partitions Window or .ksf assignment(s) that alters the name "
        "of the \"root_partition\".");
}

TEST_F(KhdPartitionSummary, PartitionNameFindingsInOrder) {
    constexpr unsigned TOO_LONG = 18977;
    // One character over the limit and otherwise legal, so that the length is the sole reason for
    // a finding.
    const std::string long_name(KDB_SERVICE::get_max_block_name_length() + 1, 'a');
    struct CASE {
        std::string name;
        std::vector<unsigned> ids;  // empty: valid
    };
    // The two checks are independent. The last name breaks both rules and gets both messages, the
    // length first.
    const CASE cases[] = {
        {"a1_b", {}},
        {"1ab", {ILLEGAL_PARTITION_NAME}},
        {"a-b", {ILLEGAL_PARTITION_NAME}},
        {"", {ILLEGAL_PARTITION_NAME}},
        {long_name, {TOO_LONG}},
        {long_name + "-", {TOO_LONG, ILLEGAL_PARTITION_NAME}},
    };
    for (const CASE& c : cases) {
        TK_MESSAGES messages;
        EXPECT_EQ(KHD_DATABASE_UTILS::valid_partition_name(c.name, false), c.ids.empty()) << c.name;
        std::vector<unsigned> ids;
        for (const MSG_RECORD& record : messages.all())
            ids.push_back(record.id);
        EXPECT_EQ(ids, c.ids) << c.name;
    }
    // With the length check off, the long name passes, but the check of its characters still
    // rejects the variant with the hyphen. Hence no TOO_LONG message and one
    // ILLEGAL_PARTITION_NAME for the two calls.
    TK_INI_SCOPE ini({{"khd_enable_partition_name_length_check", "off"}});
    TK_MESSAGES messages;
    EXPECT_TRUE(KHD_DATABASE_UTILS::valid_partition_name(long_name, false));
    EXPECT_FALSE(KHD_DATABASE_UTILS::valid_partition_name(long_name + "-", false));
    EXPECT_EQ(messages.count(TOO_LONG), 0u);
    EXPECT_EQ(messages.count(ILLEGAL_PARTITION_NAME), 1u);
}
