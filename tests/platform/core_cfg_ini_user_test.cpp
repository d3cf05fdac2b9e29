/*
 * Checks settings held by enum number, switches held by name and a project ini file laid over the
 * named values. TK_INI_SCOPE gives a test its named values, while values stored by number live
 * outside it and have to be emptied by the test itself.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core_cfg_ini.h"
#include "testkit.h"

namespace core_cfg_ini_user_test {

namespace fs = std::filesystem;

TEST(CfgUserIni, ValuesByNumberAreKeptApartFromTheSwitches) {
    const CFG_USER_INI_VAR_ENUM procs = CFG_USER_INI_NUM_PARALLEL_PROCESSORS;
    EXPECT_EQ(cfg_get_user_ini_value(procs), "");
    TK_INI_SCOPE ini({{"num_parallel_processors", "2"}});
    EXPECT_EQ(cfg_get_user_ini_value(procs), "");
    // Both stores know this setting, yet writing "ALL" by number leaves the named value at "2".
    cfg_set_user_ini_value(procs, "ALL");
    EXPECT_EQ(cfg_get_user_ini_value(procs), "ALL");
    EXPECT_EQ(cfg_get_value("num_parallel_processors"), "2");
    EXPECT_EQ(cfg_get_user_ini_value(CFG_USER_INI_LIBRARY_PATHS), "");
    cfg_set_user_ini_value(procs, "");
    EXPECT_EQ(cfg_get_user_ini_value(procs), "");
}

TEST(CfgUserIni, NumberedSwitchEighteenReadsItsName) {
    TK_INI_SCOPE ini;
    EXPECT_FALSE(cfg_is_on(CFG_INI_VAR_MSG_REPORT_ALTERNATE_EXTENSION));
    // The switch is set through the name looked up from its number, so a wrong entry in that
    // mapping makes the next check fail.
    ini.set_on(cfg_get_ini_var_name(CFG_INI_VAR_MSG_REPORT_ALTERNATE_EXTENSION));
    EXPECT_TRUE(cfg_is_on(CFG_INI_VAR_MSG_REPORT_ALTERNATE_EXTENSION));
}

TEST(CfgUserIni, ProjectIniFileAppliesOverTheCurrentValues) {
    const fs::path dir = fs::temp_directory_path() / ("kv_cfg_project_" + std::to_string(getpid()));
    fs::create_directories(dir);
    TK_INI_SCOPE ini({{"kcu_num_procs", "3"}, {"kcu_set_device", ""}});
    const int reads = cfg_project_ini_read_count();
    // No file exists yet, so this returns false, but the attempt is still counted, which is why
    // the count ends at reads + 2.
    EXPECT_FALSE(cfg_read_project_ini_file(dir.string(), false));
    // The key in capitals, the spaces around the equals sign and the trailing remark must all be
    // tolerated for 6 to replace 3.
    std::ofstream(dir / "korvane.ini") << "KCU_NUM_PROCS = 6 # more\nkcu_set_device=VT6_PART1\n";
    EXPECT_TRUE(cfg_read_project_ini_file(dir.string(), true));
    EXPECT_EQ(cfg_get_int_value("kcu_num_procs", 0), 6);
    EXPECT_EQ(cfg_get_value("kcu_set_device"), "VT6_PART1");
    EXPECT_EQ(cfg_project_ini_read_count(), reads + 2);
    fs::remove_all(dir);
}

}  // namespace core_cfg_ini_user_test
