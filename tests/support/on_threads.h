// Runs work items side by side on real threads, for code that takes a for-each runner.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace kv_test_support {

// f(0) ... f(count - 1), each on a thread of its own; returns once all have run.
inline void on_threads(size_t count, const std::function<void(size_t)>& f) {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < count; ++i)
        threads.emplace_back([&f, i] { f(i); });
    for (std::thread& t : threads)
        t.join();
}

}  // namespace kv_test_support
