/*
 * Pins the text form of KHD_SNAPSHOT and two storage rules that depend on a snapshot's index and
 * one ini switch. The first tests turn indices into names and back through two parsers:
 * from_string matches exactly and reports failure by flag or internal error, while
 * khd_parse_snapshot_name ignores case and returns an empty result. The last test walks the same
 * indices and compares KHD_DATABASE_MODEL_UTILS with values computed in the loop.
 */
#include <gtest/gtest.h>

#include "khd_database_model_utils_sys.h"
#include "khd_snapshot_sys.h"
#include "testkit.h"

namespace khd_snapshot_test {

// An entry's position is the enum value it stands for, for instance 5 for "synthesized" and 12 for
// "final". The loops read up to s_count, so a new enum value needs its name at the same position.
const char* const k_names[] = {"none",        "source",      "elaborated",   "partitioned", "wysiwyg",
                               "synthesized", "planned",     "early_placed", "placed",      "routed",
                               "retimed",     "fastforward", "final",        "_all",        "legacy",
                               "live",        "invalid"};

TEST(KhdSnapshot, EveryIndexNamesItselfAndParsesBack) {
    for (int index = 0; index < KHD_SNAPSHOT_BASE::s_count; ++index) {
        KHD_SNAPSHOT snapshot(static_cast<KHD_SNAPSHOT::ENUM>(index));
        EXPECT_EQ(snapshot.to_string(), k_names[index]);
        KHD_SNAPSHOT parsed;
        parsed.from_string(k_names[index]);
        EXPECT_EQ(parsed.get_index(), index);
        EXPECT_EQ(khd_parse_snapshot_name(k_names[index]), snapshot);
    }
    EXPECT_TRUE(KHD_SNAPSHOT(KHD_SNAPSHOT::PLACED) > KHD_SNAPSHOT(KHD_SNAPSHOT::SYNTHESIZED));
}

TEST(KhdSnapshot, ExactParserRespectsCaseAndTheFlagKeepsTheValue) {
    // Starting from ROUTED rather than a default value lets the check after the failed parse show
    // that nothing was written.
    KHD_SNAPSHOT snapshot(KHD_SNAPSHOT::ROUTED);
    bool ok = true;
    snapshot.from_string("FINAL", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(snapshot, KHD_SNAPSHOT(KHD_SNAPSHOT::ROUTED));
    snapshot.from_string("final", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(snapshot, KHD_SNAPSHOT(KHD_SNAPSHOT::FINALIZED));

    EXPECT_EQ(TK_INTERNAL_ERROR_OF(snapshot.from_string("FINALIZED")),
              "Parse error: invalid enum string 'FINALIZED'.");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(snapshot.from_string("")), "!str.empty()");
}

// The parser is compiled inside a unit of several sources: its report names its own file all the same.
TEST(KhdSnapshot, ParseErrorNamesTheSourcesOwnPath) {
    KHD_SNAPSHOT snapshot;
    try {
        snapshot.from_string("nosuch");
        // Reached only when from_string does not throw; without it the test would pass with no
        // check made.
        ADD_FAILURE() << "no internal error";
    } catch (const TK_INTERNAL_ERROR& e) {
        EXPECT_EQ(e.file(), "comp/khd/model/khd_snapshot.cpp");
    }
}

TEST(KhdSnapshot, LowerCasingParserAcceptsAnyCaseButNoOtherName) {
    EXPECT_EQ(khd_parse_snapshot_name("Final"), KHD_SNAPSHOT(KHD_SNAPSHOT::FINALIZED));
    EXPECT_EQ(khd_parse_snapshot_name("SYNTHESIZED"), KHD_SNAPSHOT(KHD_SNAPSHOT::SYNTHESIZED));
    EXPECT_FALSE(khd_parse_snapshot_name("FINALIZED").has_value());
    EXPECT_FALSE(khd_parse_snapshot_name("final ").has_value());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(khd_parse_snapshot_name("")), "!str.empty()");
}

// Configuration-bit data: loaded and saved never up to "synthesized", always from "fastforward" on,
// in between only when the switch asks; rebuilt exactly where it is not stored.
TEST(KhdDbcmRules, TableOverEverySnapshotIndexWithTheSwitchOffAndOn) {
    for (bool intermediate : {false, true}) {
        TK_INI_SCOPE ini;
        ini.set("khd_enable_intermediate_snapshot_bcm_load_and_save", intermediate ? "on" : "off");
        for (int index = 0; index < KHD_SNAPSHOT_BASE::s_count; ++index) {
            const KHD_SNAPSHOT snapshot(static_cast<KHD_SNAPSHOT::ENUM>(index));
            // At index 8, "placed", the switch off gives saved false and rebuilt true, and on
            // swaps the two. Index 5 is neither in both passes. Indices 13 to 16, such as "_all"
            // and "invalid", count as saved because the upper range has no end.
            const bool saved = index >= 11 || (index >= 6 && intermediate);
            const bool rebuilt = index >= 6 && index <= 10 && !intermediate;
            EXPECT_EQ(KHD_DATABASE_MODEL_UTILS::khd_will_load_and_save_dbcm_configurations(snapshot), saved)
                << k_names[index] << " switch " << intermediate;
            EXPECT_EQ(KHD_DATABASE_MODEL_UTILS::does_flat_dbcm_data_need_to_be_rebuilt(snapshot), rebuilt)
                << k_names[index] << " switch " << intermediate;
        }
    }
}

}  // namespace khd_snapshot_test
