#pragma once

// Facts about this process recorded before the program's own start-up runs, and the ways in which
// the process ends.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::process {

// Records the start thread, the own executable path and the command line. Called first thing by the
// process entry, on the start thread.
void record_start(int argc, char** argv);

// The start thread is described as "main" in reports, but keeps the name the system gave it: on
// Linux that name is the process's own, the one that ps, top and the journal show.
inline constexpr char START_THREAD_NAME[] = "main";

bool is_start_thread();
long current_thread_id();
std::string current_thread_name();
std::optional<std::filesystem::path> own_executable_path();

// The environment setting `name` as it is now; nothing when it is not set.
std::optional<std::string> environment_value(char const* name);

// The command-line arguments in their order, without the program's own name; never parsed.
std::vector<std::string> const& launch_arguments();

// Keeps freed memory in the process. Every page answer allocates and frees buffers of a few hundred
// kilobytes; returning them to the system after each answer costs more in page faults than the
// decompression itself.
void keep_freed_memory();

// Hands what keep_freed_memory kept back to the system, for when the answers of a burst are over.
void release_freed_memory();

// Ends the process at once with `exit_code`, after flushing standard output.
[[noreturn]] void exit_now(int exit_code);

// Starts the own executable again with `arguments`, then ends this process with 0 whether or not
// the new instance started.
[[noreturn]] void restart(std::vector<std::string> const& arguments);

// Runs `path` with `arguments` as a new process; false when it could not be started.
bool spawn_detached(std::filesystem::path const& path, std::vector<std::string> const& arguments);

} // namespace kestrova::process
