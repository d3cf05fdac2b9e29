/*
 * Exercises the store that maps an argument name to its list of values. Values go in through
 * KHD_CLI::get() and are read back through KHD_CLI_IMPL::get_instance(); both reach one
 * process-wide object. That object outlives a test, so the fixture clears it before and after each
 * one, and no test sees values left by another.
 */
#include <gtest/gtest.h>

#include "khd_cli_impl.h"

namespace khd_cli_test {

class KhdCli : public ::testing::Test {
  protected:
    void SetUp() override { KHD_CLI_IMPL::get_instance().clear(); }
    void TearDown() override { KHD_CLI_IMPL::get_instance().clear(); }
    using VALUES = std::vector<std::string>;
};

TEST_F(KhdCli, KeepsValuesPerNameInInsertionOrderWithDuplicates) {
    KHD_CLI& cli = KHD_CLI::get();
    cli.add("preserve", "u2");
    cli.add("family", "brisko");
    cli.add("preserve", "u1");
    cli.add("kdb_path", "/tmp/kdb");
    cli.add("preserve", "u2");
    cli.add("preserve", "u0");
    const KHD_CLI_IMPL& impl = KHD_CLI_IMPL::get_instance();
    EXPECT_EQ(impl.get_values("preserve"), (VALUES{"u2", "u1", "u2", "u0"}));
    EXPECT_EQ(impl.get_values("family"), (VALUES{"brisko"}));
    EXPECT_EQ(impl.get_values("kdb_path"), (VALUES{"/tmp/kdb"}));
}

TEST_F(KhdCli, RemoveTakesTheLastEqualValueOfTheNameOnly) {
    KHD_CLI& cli = KHD_CLI::get();
    for (const char* value : {"u1", "u2", "u1", "u3"})
        cli.add("preserve", value);
    cli.add("family", "u1");
    // Takes the second u1 out of u1, u2, u1, u3, which leaves u1, u2, u3; dropping the first would
    // leave u2, u1, u3.
    cli.remove("preserve", "u1");
    // A value or a name that was not added is ignored without an error.
    cli.remove("preserve", "absent");
    cli.remove("absent", "u1");
    const KHD_CLI_IMPL& impl = KHD_CLI_IMPL::get_instance();
    EXPECT_EQ(impl.get_values("preserve"), (VALUES{"u1", "u2", "u3"}));
    EXPECT_EQ(impl.get_values("family"), (VALUES{"u1"}));
}

TEST_F(KhdCli, NamesAreExactAndCaseSensitive) {
    KHD_CLI::get().add("Family", "morvalest");
    // The trailing space is part of the name, so this value must not turn up under "family".
    KHD_CLI::get().add("family ", "tervalunde");
    const KHD_CLI_IMPL& impl = KHD_CLI_IMPL::get_instance();
    EXPECT_EQ(impl.get_values("family"), VALUES{});
    EXPECT_EQ(impl.get_values("Family"), (VALUES{"morvalest"}));
    EXPECT_EQ(impl.get_values("never_added"), VALUES{});
    EXPECT_EQ(impl.get_values(""), VALUES{});
}

TEST_F(KhdCli, ClearEmptiesEveryNameAndBothAccessorsShareTheStore) {
    // The cast gives both pointers the same base type, so the comparison tests object identity.
    EXPECT_EQ(static_cast<KHD_CLI*>(&KHD_CLI_IMPL::get_instance()), &KHD_CLI::get());
    KHD_CLI::get().add("preserve", "u1");
    KHD_CLI::get().add("kdb_path", "x");
    KHD_CLI_IMPL::get_instance().clear();
    EXPECT_EQ(KHD_CLI_IMPL::get_instance().get_values("preserve"), VALUES{});
    EXPECT_EQ(KHD_CLI_IMPL::get_instance().get_values("kdb_path"), VALUES{});
}

}  // namespace khd_cli_test
