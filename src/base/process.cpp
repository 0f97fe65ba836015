/*
 * Answers questions about the process and ends it. The start thread's id and the executable path
 * come from static initialisers, which run on the start thread before main; record_start adds only
 * the arguments. Thread ids are kernel thread ids. exit_now leaves through _exit, so no static
 * destructors or atexit handlers run. restart spawns the executable again and exits.
 */
#include "base/process.h"

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace kestrova::process {

namespace {

long system_thread_id()
{
    // The kernel's thread id, not a pthread_t; on Linux the start thread's id equals the process
    // id.
    return static_cast<long>(::syscall(SYS_gettid));
}

std::optional<std::filesystem::path> read_own_executable()
{
    std::error_code error;
    // Read once at static initialisation; on failure restart spawns nothing and only exits.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    return path;
}

// Static initialisers run on the start thread before the entry point, so these are the start
// thread's identity and the executable that was started.
long const START_THREAD_ID = system_thread_id();
std::optional<std::filesystem::path> const OWN_EXECUTABLE = read_own_executable();
std::vector<std::string> g_launch_arguments;

} // namespace

void record_start(int argc, char** argv)
{
    // Skips argv[0], the program's own name.
    for (int i = 1; i < argc; ++i)
        g_launch_arguments.emplace_back(argv[i]);
}

bool is_start_thread()
{
    return system_thread_id() == START_THREAD_ID;
}

long current_thread_id()
{
    return system_thread_id();
}

std::string current_thread_name()
{
    if (is_start_thread())
        return START_THREAD_NAME;
    char name[64] = {};
    // The buffer holds any Linux thread name; a failure or an empty name gives "<unnamed>".
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0')
        return "<unnamed>";
    return name;
}

std::optional<std::filesystem::path> own_executable_path()
{
    return OWN_EXECUTABLE;
}

std::optional<std::string> environment_value(char const* name)
{
    char const* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::vector<std::string> const& launch_arguments()
{
    return g_launch_arguments;
}

void keep_freed_memory()
{
    // Blocks under 32 MiB come from the heap rather than their own mappings, and the heap top is
    // returned only when 256 MiB lie free there.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

void release_freed_memory()
{
    malloc_trim(0);
}

void exit_now(int exit_code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // The windowing libraries are not built to be torn down by static destructors; the system
    // reclaims everything they hold.
    ::_exit(exit_code);
}

bool spawn_detached(std::filesystem::path const& path, std::vector<std::string> const& arguments)
{
    std::vector<std::string> argv_storage;
    // argv[0] is the path itself; the char pointers below point into argv_storage, which stays
    // unchanged until the spawn.
    argv_storage.push_back(path.string());
    argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argv_storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    // The child's id is dropped and the child is never waited for.
    return ::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

void restart(std::vector<std::string> const& arguments)
{
    std::fflush(stdout);
    if (auto path = own_executable_path())
        spawn_detached(*path, arguments);
    exit_now(0);
}

} // namespace kestrova::process
