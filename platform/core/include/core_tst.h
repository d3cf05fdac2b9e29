// Regression-test support library: whether the process runs as a regression test.
//
// Stand-in model: the mode is a process-wide flag, off unless a test or the host sets it. Test values
// are texts by (section, key), empty when unset.
#pragma once

#include <string>

bool tst_is_regtest_mode();
void tst_set_regtest_mode(bool on);

std::string tst_get_value(const std::string& section, const std::string& key);
void tst_set_value(const std::string& section, const std::string& key, const std::string& value);
void tst_clear_values();
