// Regression-test support library: whether the process runs as a regression test.
//
// Stand-in model: the mode is a process-wide flag, off unless a test or the host sets it.
#pragma once

bool tst_is_regtest_mode();
void tst_set_regtest_mode(bool on);
