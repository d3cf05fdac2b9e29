// Regression-test support library: whether the process runs as a regression test.
//
// Stand-in model: the mode is a process-wide flag, off unless a test or the host sets it. Test values
// are texts by (section, key): every value set is kept, in order; the last one is the value.
#pragma once

#include <string>
#include <vector>

bool tst_is_regtest_mode();
void tst_set_regtest_mode(bool on);

// The last value set for (section, key); false (value untouched) when none was set.
bool tst_get_value(const std::string& section, const std::string& key, std::string* value);
std::string tst_get_value(const std::string& section, const std::string& key);
// Records a value: every value set stays, in order.
void tst_set_value(const std::string& section, const std::string& key, const std::string& value);
std::vector<std::string> tst_get_values(const std::string& section, const std::string& key);
void tst_clear_values();

// Every write that puts a file or folder in place calls this first, and does not write when it answers
// false. With the environment variable KV_TEST_KILL_AT_WRITE set to N > 0 the process kills itself
// (SIGKILL) at the N-th such write counted since it was set; with KV_TEST_FAIL_AT_WRITE set to F > 0 the
// F-th write fails (as a full disk would fail it) and the count goes on. Both unset or 0 (the default):
// nothing is counted. A write into a temporary design-database folder (".kdb_tmp.*") is not counted:
// nothing there is in place.
bool tst_write_point(const std::string& target);

// A lock that is held elsewhere calls this once before it waits. With the environment variable
// KV_TEST_TELL_LOCK_WAIT set to a non-empty value it writes "waiting for the lock of FOLDER" on the standard
// error, so that a test knows the wait began; unset (the default), nothing.
void tst_lock_wait_point(const std::string& folder);
