#include "base/crash_guards.h"
#include "base/process.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// The restarted instance of this test program only records the command line that the system
// handed it, without the program's name, and ends before any test runs.
[[maybe_unused]] bool const RESTARTED_INSTANCE = [] {
    char const* record = std::getenv("KESTROVA_TEST_RESTART_RECORD");
    if (!record)
        return false;
    std::ifstream command_line("/proc/self/cmdline");
    std::string everything((std::istreambuf_iterator<char>(command_line)), std::istreambuf_iterator<char>());
    std::ofstream file(record);
    for (auto start = everything.find('\0') + 1; start < everything.size();) {
        auto end = everything.find('\0', start);
        file << everything.substr(start, end - start) << '\n';
        start = end + 1;
    }
    file.close();
    std::_Exit(0);
}();

TEST(Restart, StartsTheOwnExecutableWithTheArgumentsInOrderThenExitsWith0)
{
    // A death test's child may run this body afresh, so the name must not depend on the process.
    auto record = fs::temp_directory_path() / "kestrova-restart-test-record";
    fs::remove(record);
    std::vector<std::string> arguments { "--gtest_filter=none", "two words", "", "--x=ü" };
    // Only the restarted instance may see the setting, not the death test's own child.
    EXPECT_EXIT(
        {
            ::setenv("KESTROVA_TEST_RESTART_RECORD", record.c_str(), 1);
            process::restart(arguments);
        },
        ::testing::ExitedWithCode(0), "");

    // The new instance runs on after this one has ended.
    auto recorded = [&] {
        std::error_code error;
        auto size = fs::file_size(record, error);
        return !error && size > 0;
    };
    for (int attempt = 0; attempt < 100 && !recorded(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream file(record);
    std::vector<std::string> seen;
    for (std::string line; std::getline(file, line);)
        seen.push_back(line);
    EXPECT_EQ(seen, arguments);
    fs::remove(record);
}

TEST(Restart, AnExecutableThatCannotStartIsNotReported)
{
    EXPECT_FALSE(process::spawn_detached("/nonexistent/kestrova", {}));
}

std::string own_thread_system_name()
{
    std::ifstream comm("/proc/self/task/" + std::to_string(process::current_thread_id()) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST(StartThread, IsReportedAsMainButKeepsTheProcessName)
{
    auto const before = own_thread_system_name();
    ASSERT_FALSE(before.empty());
    ASSERT_NE(before, "main");
    char program[] = "kestrova";
    char* argv[] = { program, nullptr };
    process::record_start(1, argv);
    EXPECT_EQ(own_thread_system_name(), before);
    EXPECT_EQ(process::current_thread_name(), "main");

    std::string other;
    std::thread([&] {
        pthread_setname_np(pthread_self(), "pool-1");
        other = process::current_thread_name();
    }).join();
    EXPECT_EQ(other, "pool-1");
}

TEST(ExitNow, EndsWithTheGivenCodeAtOnce)
{
    EXPECT_EXIT(process::exit_now(3), ::testing::ExitedWithCode(3), "");
}

// AddressSanitizer watches the stack itself.
#if !defined(__SANITIZE_ADDRESS__)
#pragma GCC diagnostic ignored "-Winfinite-recursion"
[[gnu::noinline]] int recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return recurse(depth + 1) + frame[0];
}

TEST(StackOverflow, IsReportedWithTheThreadBeforeTheProcessEnds)
{
    EXPECT_EXIT(
        {
            install_stack_overflow_guard();
            recurse(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "\nthread '[^']*' \\([0-9]+\\) has overflowed its stack\n");
}
#endif

} // namespace
} // namespace kestrova
