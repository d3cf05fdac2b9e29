// GCC 12 reports a false maybe-uninitialized inside std::regex at -O1.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "khd_startup_tables.h"

TEST(KhdStartupTables, IpCategoriesInTableOrder) {
    const auto& rows = KHD_CHECK_DESIGN::ip_categories;
    // Stops the test on a wrong size, since the code below reads rows[0] and compares by index.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].library_prefixes,
              (std::vector<std::string>{"mervan_xcvr_native", "mervan_xcvr_atx_pll", "mervan_xcvr_cdr_pll",
                                        "mervan_xcvr_fpll"}));
    const char* const categories[] = {
        "HSSI Transceiver", "External Memory interface",    "LVDS",
        "Sendara",          "High Bandwidth Memory (HBM2)", "Hard Processor System (HPS)"};
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].name, categories[i]);
    EXPECT_EQ(KHD_CHECK_DESIGN::exempt_ip_libraries, std::vector<std::string>{"mervan_emif_tg_wbl_"});
}

// A prefix has to stand at the very start and in the same case, so "my_mervan_lvds_core" finds no
// row. "mervan_emif_tg_wbl_191" finds none either, although "mervan_emif_" does: the lookup itself
// honours the exemption. "mervan_xcvr_reset_seq" fails because the transceiver row lists four
// longer prefixes, not their common stem.
TEST(KhdStartupTables, LibrariesBelongByPrefixUnlessExempt) {
    struct CASE {
        const char* library;
        bool exempt;
        const char* category;  // nullptr: none
    };
    const CASE cases[] = {
        {"mervan_emif_tg_wbl_191", true, nullptr},
        {"mervan_emif_tg_wbl_", true, nullptr},
        {"mervan_emif_tg_191", false, "External Memory interface"},
        {"mervan_emif_", false, "External Memory interface"},
        {"mervan_xcvr_native_s10", false, "HSSI Transceiver"},
        {"mervan_xcvr_fpll_a", false, "HSSI Transceiver"},
        {"mervan_xcvr_reset_seq", false, nullptr},
        {"mervan_lvds_core", false, "LVDS"},
        {"mervan_sendara_x", false, "Sendara"},
        {"mervan_hbm_fabric", false, "High Bandwidth Memory (HBM2)"},
        {"mervan_lumetra10_hps_emif", false, "Hard Processor System (HPS)"},
        {"my_mervan_lvds_core", false, nullptr},
        {"MERVAN_LVDS_CORE", false, nullptr},
        {"", false, nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.library);
        EXPECT_EQ(khd_ip_library_is_exempt(c.library), c.exempt);
        const KHD_CHECK_DESIGN::IP_CATEGORY* row = khd_find_ip_category(c.library);
        // A null row and a null expected category both become "(none)", so they compare equal
        // without reading through a null pointer.
        EXPECT_EQ(row ? row->name : "(none)", c.category ? c.category : "(none)");
    }
}

TEST(KhdStartupTables, RestorationFilterEscapesTheModelNameAndTheDots) {
    EXPECT_EQ(khd_build_restoration_path_filter("kdb_metadata", "kdir"),
              R"((?!([^/]+/){6}(kdb_metadata\.kdir|\.temp/kdb_metadata/)).*)");
    EXPECT_EQ(khd_build_restoration_path_filter("meta+data(1)", "k.dir"),
              R"((?!([^/]+/){6}(meta\+data\(1\)\.k\.dir|\.temp/meta\+data\(1\)/)).*)");
}

TEST(KhdStartupTables, RestorationFilterKeepsEverythingButTheMetadata) {
    const std::regex filter(khd_build_restoration_path_filter("meta", "model"));
    struct CASE {
        const char* path;
        bool restored;
    };
    // The filter skips exactly six path components and then looks for the metadata. In
    // "v/l/n/1/final/1/meta.model" those are v, l, n, 1, final and 1, so the path is left out;
    // with five or seven before the file it is restored. The lookahead has no end anchor, so
    // "meta.model.bak" is left out too, while "metaXmodel" is restored because the dot is literal.
    const CASE cases[] = {
        {"v/l/n/1/final/1/meta.model", false},         {"v/l/n/1/final/1/.temp/meta/file.txt", false},
        {"v/l/n/1/final/1/meta.model.bak", false},     {"v/l/n/1/final/1/metaXmodel", true},
        {"v/l/n/1/final/1/Xtemp/meta/file.txt", true}, {"v/l/n/1/final/1/.temp/metadata/file.txt", true},
        {"v/l/n/1/final/1/netlist.model", true},       {"v/l/n/1/final/meta.model", true},
        {"v/l/n/1/final/1/2/meta.model", true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.path);
        // A whole match ties the lookahead to the start of the path; a search could begin at a
        // later character, where the six components no longer line up, and accept an excluded
        // path.
        EXPECT_EQ(std::regex_match(std::string(c.path), filter), c.restored);
    }
}
