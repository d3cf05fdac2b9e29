// The run-time library loader: libraries of the runtime folder loaded by name, their entry points,
// unloading, refused names and the failure switch.
#include <gtest/gtest.h>

#include "core_thr.h"
#include "store_rdb.h"

namespace core_thr_drl_test {

TEST(CoreThrDrl, LoadsFindsAndUnloadsALibraryByName) {
    thr_drl_reset();
    // The log compared at the end must hold this test's loads alone, so it is emptied first; a
    // load made earlier in the process would otherwise show up in it.
    THR_DRL_LIBRARY* library = thr_drl_load("wattlib");
    ASSERT_NE(library, nullptr) << thr_drl_get_error();
    EXPECT_TRUE(thr_drl_is_loaded("wattlib"));
    using GET_PANEL = RDB_OBJECT* (*)();
    // The cast is unchecked: GET_PANEL has to match the signature the library exports, since a
    // mismatch would still compile.
    auto get_panel = reinterpret_cast<GET_PANEL>(thr_drl_find_function(library, "wattlib_drl_get_files_read_panel"));
    ASSERT_NE(get_panel, nullptr);
    RDB_OBJECT* panel = get_panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->get_type(), RDB_TABLE_TYPE);
    // The caller owns the panel and deletes it before the unload, while the library's code is
    // still mapped.
    delete panel;
    EXPECT_EQ(thr_drl_find_function(library, "no_such_entry"), nullptr);
    EXPECT_NE(thr_drl_get_error().find("no_such_entry"), std::string::npos);
    EXPECT_TRUE(thr_drl_unload(library));
    EXPECT_FALSE(thr_drl_is_loaded("wattlib"));
    EXPECT_FALSE(thr_drl_unload(nullptr));
    EXPECT_EQ(thr_drl_load_log(), std::vector<std::string>{"wattlib"});
}

TEST(CoreThrDrl, MissingRefusedAndFailingNamesLoadNothing) {
    thr_drl_reset();
    EXPECT_EQ(thr_drl_load("no_such_library"), nullptr);
    EXPECT_NE(thr_drl_get_error().find("no_such_library"), std::string::npos);
    EXPECT_EQ(thr_drl_load("../lib/libkv_core"), nullptr);
    EXPECT_EQ(thr_drl_get_error(), "Invalid library name \"../lib/libkv_core\"");
    thr_drl_set_load_failure("legal_lab", true);
    EXPECT_EQ(thr_drl_load("legal_lab"), nullptr);
    EXPECT_EQ(thr_drl_get_error(), "Cannot load library legal_lab");
    EXPECT_FALSE(thr_drl_is_loaded("legal_lab"));
    // The failure switch works by name and stays on until cleared; the same load then succeeds.
    thr_drl_set_load_failure("legal_lab", false);
    THR_DRL_LIBRARY* library = thr_drl_load("legal_lab");
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(thr_drl_is_loaded("legal_lab"));
    thr_drl_unload(library);
    // Attempts are logged whether they succeed or not: legal_lab stands twice, once for the forced
    // failure and once for the real load.
    EXPECT_EQ(thr_drl_load_log(),
              (std::vector<std::string>{"no_such_library", "../lib/libkv_core", "legal_lab", "legal_lab"}));
}

}  // namespace core_thr_drl_test
