/*
 * Tests two helpers that run on design settings: one passes INI text stored as a model option to
 * the configuration layer, the other copies memory initialisation file assignments from partition
 * blocks to the flat block. Both tests build namespaces in memory, call the helper and compare the
 * resulting state as well as the exact debug lines.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "khd_design_utils_sys.h"
#include "store_hdb.h"
#include "testkit.h"

namespace khd_load_time_ops_test {

// Keeps only KHD lines of level 2, in log order, so comparing the whole vector also catches extra
// or repeated messages.
std::vector<std::string> debug_texts() {
    std::vector<std::string> texts;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "KHD" && line.level == 2)
            texts.push_back(line.text);
    return texts;
}

// The defaulted comparison lets whole vectors of entries be checked in one EXPECT_EQ.
struct FILE_ENTRY {
    std::string name;
    int type;
    bool copied;
    bool operator==(const FILE_ENTRY&) const = default;
};

// Flag 3 is read as the mark of a copied assignment.
std::vector<FILE_ENTRY> files_of(const HDB_NAMESPACE& ns) {
    std::vector<FILE_ENTRY> files;
    for (const HDB_SOURCE_FILE* file : ns.source_files())
        files.push_back({file->get_unmodified_filename(), file->get_type(), file->test_flag(3)});
    return files;
}

TEST(KhdLoadTimeOps, IniTextOfAModelOptionReachesTheIniLayer) {
    // Both variables start as "old", so an applied value and an untouched one can be told apart.
    TK_INI_SCOPE ini{{"khd_test_from_model", "old"}, {"khd_test_from_tool", "old"}};
    auto model = HDB_NAMESPACE::create("rev", "top");
    ACF_SECTION_TYPE_ENUM section;
    ASSERT_TRUE(
        hdb_set_assignment(model.get(), &section, ACF_VARIABLE_TYPE_INI_VARS, "khd_test_from_model=on", ""));

    msg_clear_debug_lines();
    KHD_UTILS::apply_ini_vars_from_option(model.get(), ACF_VARIABLE_TYPE_INI_VARS);
    EXPECT_EQ(cfg_get_value("khd_test_from_model"), "on");
    EXPECT_EQ(debug_texts(),
              std::vector<std::string>{"Applied the following INIs from INI_VARS: khd_test_from_model=on"});

    // No TOOL_INI_VARS option: nothing changes, nothing is printed.
    msg_clear_debug_lines();
    KHD_UTILS::apply_ini_vars_from_option(model.get(), static_cast<ACF_VARIABLE_TYPE_ENUM>(845));
    EXPECT_EQ(cfg_get_value("khd_test_from_tool"), "old");
    EXPECT_TRUE(debug_texts().empty());
}

// Only types 12 and 13 are copied, so a.v (7) and b.sdc (20) stay behind. A name already in the
// flat block is skipped.
TEST(KhdLoadTimeOps, MemoryInitialisationFilesReachTheFlatBlockOnce) {
    auto flat = HDB_NAMESPACE::create("rev", "top");
    auto first = HDB_NAMESPACE::create("rev", "u_a");
    auto second = HDB_NAMESPACE::create("rev", "u_b");
    first->create_source_file("a.v", 7, "", "", "", 0);
    first->create_source_file("rom.mif", 12, "mem", "", "", 0);
    first->create_source_file("shared.hex", 13, "", "", "", 0);
    second->create_source_file("shared.hex", 12, "", "", "", 0);
    second->create_source_file("b.sdc", 20, "", "", "", 0);
    second->create_source_file("ram.hex", 13, "", "", "", 0);

    msg_clear_debug_lines();
    KHD_UTILS::copy_mif_hex_file_asgns_to_flat(*flat, *first);
    KHD_UTILS::copy_mif_hex_file_asgns_to_flat(*flat, *second);
    // Repeating the first block must add neither files nor messages.
    KHD_UTILS::copy_mif_hex_file_asgns_to_flat(*flat, *first);

    // Entries appear in copy order. shared.hex keeps type 13 from the first block, although the
    // second block lists the same name with type 12.
    const std::vector<FILE_ENTRY> expected = {
        {"rom.mif", 12, true}, {"shared.hex", 13, true}, {"ram.hex", 13, true}};
    EXPECT_EQ(files_of(*flat), expected);
    EXPECT_EQ(debug_texts(),
              (std::vector<std::string>{"Copying the MIF/HEX assignment for rom.mif to the flat block",
                                        "Copying the MIF/HEX assignment for shared.hex to the flat block",
                                        "Copying the MIF/HEX assignment for ram.hex to the flat block"}));
}

}  // namespace khd_load_time_ops_test
