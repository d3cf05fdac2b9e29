/*
 * Checks helpers that examine stored designs: two work on archive listings passed as plain lists
 * of entry paths, one switches the read-only flag of the models in a state, and one queries a
 * service. The listing tests need no disk. The service test builds a small store in the temporary
 * directory and removes it at its end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <list>
#include <string>

#include "khd_utils_sys.h"
#include "store_idb.h"
#include "store_kdb.h"
#include "testkit.h"

namespace khd_archive_utils_test {

using ENTRIES = std::list<std::string>;

// The snapshot word is followed by the iteration, fixed at 1, and the file: root_entry("final")
// gives kdb/_null/_null/_kdb_root/1.0/final/1/names.hdbx.
std::string root_entry(const std::string& snapshot, const std::string& file = "names.hdbx") {
    return "kdb/_null/_null/_kdb_root/1.0/" + snapshot + "/1/" + file;
}

TEST(KhdArchiveUtils, LatestSnapshotOfTheRootPartitionInAnArchiveListing) {
    // Snapshot words match in either case, entries of u1 do not count for the root, and an unknown
    // word such as bogus voids the answer even beside a valid synthesized entry.
    struct CASE {
        ENTRIES entries;
        std::optional<KHD_SNAPSHOT> latest;
    } cases[] = {
        {{root_entry("synthesized"), root_entry("final")}, KHD_SNAPSHOT::FINALIZED},
        {{root_entry("SYNTHESIZED"), root_entry("Final"), root_entry("final", "netlist")},
         KHD_SNAPSHOT::FINALIZED},
        {{root_entry("planned"), "kdb/_null/_null/u1/1.0/final/1/names.hdbx"}, KHD_SNAPSHOT::PLANNED},
        {{root_entry("synthesized"), root_entry("bogus")}, std::nullopt},
        {{"kdb/_null/_null/u1/1.0/final/1/names"}, std::nullopt},
        {{root_entry("final", "")}, std::nullopt},  // no model file after the iteration
        {{}, std::nullopt},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(KHD_UTILS::get_latest_snapshot_in_archive(c.entries), c.latest) << c.entries.front();
}

TEST(KhdArchiveUtils, HdbxFileIsFoundByItsExactExtension) {
    EXPECT_TRUE(KHD_UTILS::has_hdbx_file({"a/b.txt", "a/names.hdbx"}));
    // The extension is compared with case, needs its dot and must come last.
    EXPECT_FALSE(KHD_UTILS::has_hdbx_file({"a/names.HDBX", "a/hdbx", "a/names.hdbx.gz"}));
    EXPECT_FALSE(KHD_UTILS::has_hdbx_file({}));
}

TEST(KhdArchiveUtils, ReadOnlyMarksSpareCacheModels) {
    KDB_BASIC_STATE state;
    auto* normal = new KDB_MODEL(KDB_PATH("_compiler/rev/blk/1.0/final/1/a"), "t");
    auto* cache = new KDB_MODEL(KDB_PATH("_compiler/rev/blk/1.0/final/1/b"), "t");
    cache->get_header().set_trait(KDB_MODEL_TRAIT_CACHE);
    state.put_model(normal);
    state.put_model(cache);
    KHD_UTILS::set_read_only_status(state, true);
    EXPECT_TRUE(normal->is_read_only());
    EXPECT_FALSE(cache->is_read_only());
    KHD_UTILS::set_read_only_status(state, false);
    EXPECT_FALSE(normal->is_read_only());
}

TEST(KhdArchiveUtils, ImportServiceHoldsAFullDesignWhenAModelIsNamedLikeItsDesign) {
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_UTILS::import_service_holds_full_design(nullptr)), "import_service");

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("khd_archive_utils_import_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    KDB_SERVICE service("import", folder.string());
    service.set_default_library("rev");
    service.register_handler(new IDB_MODEL_HANDLER(), {});
    // A failed assertion in here leaves the lambda, not the test. The state is built while the
    // path has no model part; the model then gets the longer path.
    auto store = [&](const std::string& block) {
        KDB_PATH path(KDB_VLNV("_compiler", "rev", block, "1.0"));
        path.set_snapshot("final");
        path.set_iteration(1);
        KDB_BASIC_STATE state(path);
        path.set_model("data");
        state.put_model(new IDB_MODEL(path));
        ASSERT_TRUE(state.save(&service, path.state_path()));
    };
    // The default library is rev, so block u1 does not match; adding block rev turns the answer to
    // true with u1 still stored.
    store("u1");
    EXPECT_FALSE(KHD_UTILS::import_service_holds_full_design(&service));
    store("rev");
    EXPECT_TRUE(KHD_UTILS::import_service_holds_full_design(&service));
    std::filesystem::remove_all(folder);
}

}  // namespace khd_archive_utils_test
