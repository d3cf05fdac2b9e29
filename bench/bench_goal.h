// A benchmark's speed goals. A missed goal is a line of its own, "goal missed<TAB>figure<TAB>value<TAB>goal",
// which host/run-bench collects into its closing table; a miss leaves the exit status alone, which stays
// for a benchmark that could not run or computed a wrong result.
#pragma once

#include <cstdio>

// Whether value is at most goal; a miss is reported.
inline bool bench_goal_at_most(const char* figure, double value, double goal) {
    if (value <= goal)
        return true;
    std::printf("goal missed\t%s\t%.2f\t<= %.2f\n", figure, value, goal);
    std::fflush(stdout);
    return false;
}

// Whether value is at least goal; a miss is reported.
inline bool bench_goal_at_least(const char* figure, double value, double goal) {
    if (value >= goal)
        return true;
    std::printf("goal missed\t%s\t%.2f\t>= %.2f\n", figure, value, goal);
    std::fflush(stdout);
    return false;
}
