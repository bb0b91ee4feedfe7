#pragma once
// Bounded waits for the tests that run threads: a deadlock must end the test
// run with a clear message instead of hanging it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace drl::test {

// Runs body on this thread; when it has not finished within limit, says so
// and ends the process.
template <typename F>
void runWithDeadline(std::chrono::seconds limit, F body)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) {
            std::fprintf(stderr, "%s: deadline passed, probable deadlock\n", test.c_str());
            std::fflush(stderr);
            std::_Exit(3);
        }
    });
    body();
    done = true;
    watchdog.join();
}

// Runs work on a thread of its own and waits for it, within ten seconds.
inline void runOnOtherThread(const std::function<void()>& work)
{
    runWithDeadline(std::chrono::seconds(10), [&] { std::thread(work).join(); });
}

} // namespace drl::test
