/*
 * Serves the path module's commands. Most are answered at once on the calling thread from the
 * path_rules helpers. "resolvePath" is posted to the event-loop thread, because the platform's
 * user special folders are read there. Helpers report failure as a PathError, which path_or_throw
 * raises as ServiceError so that the call is rejected.
 */
#include "base/process.h"
#include "services/modules.h"
#include "services/path_rules.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kestrova::services {

namespace {

using process::environment_value;

// A name the platform's map lacks reads as unset. For example, with no "music" entry, music_dir
// stays empty.
std::optional<std::string> special_folder(
    std::map<std::string, std::filesystem::path> const& folders, std::string const& name)
{
    auto found = folders.find(name);
    return found == folders.end() ? std::nullopt : std::optional(found->second.string());
}

// The environment at the time of the call, with the user folders the platform knows.
FolderEnvironment folder_environment(std::map<std::string, std::filesystem::path> const& special)
{
    return FolderEnvironment {
        .home = environment_value("HOME"),
        .xdg_data_home = environment_value("XDG_DATA_HOME"),
        .xdg_config_home = environment_value("XDG_CONFIG_HOME"),
        .xdg_cache_home = environment_value("XDG_CACHE_HOME"),
        .xdg_state_home = environment_value("XDG_STATE_HOME"),
        .xdg_runtime_dir = environment_value("XDG_RUNTIME_DIR"),
        .tmpdir = environment_value("TMPDIR"),
        .desktop_dir = special_folder(special, "desktop"),
        .documents_dir = special_folder(special, "documents"),
        .download_dir = special_folder(special, "download"),
        .music_dir = special_folder(special, "music"),
        .pictures_dir = special_folder(special, "pictures"),
        .videos_dir = special_folder(special, "videos"),
        .templates_dir = special_folder(special, "templates"),
        .publicshare_dir = special_folder(special, "publicshare"),
    };
}

// The working directory for "resolve". If the system cannot report it, the error code is set and
// the directory is passed on as absent instead of failing here.
std::optional<std::string> current_directory()
{
    std::error_code error;
    auto folder = std::filesystem::current_path(error);
    if (error)
        return std::nullopt;
    return folder.string();
}

// Unwraps a helper's result: a PathError becomes a ServiceError with its message, and a string
// becomes the JSON answer.
Json path_or_throw(std::variant<std::string, PathError> result)
{
    if (auto const* error = std::get_if<PathError>(&result))
        throw ServiceError(error->message);
    return std::get<std::string>(std::move(result));
}

// Both arguments are read here, before the invocation moves, because the arguments live in the
// invocation.
void resolve_base_path(ServiceCall& call)
{
    auto directory = call.arguments.string("directory");
    auto path = call.arguments.string("path");
    // The user folders belong to the loop; the rest is the environment, read there too.
    post_to_loop(call.state, std::move(call.invocation),
        [directory = std::move(directory), path = std::move(path)](
            ServiceState& state, CommandInvocation& invocation) {
            // The application identifier names the application's own folders under the data,
            // config, cache and state homes.
            auto const folders = base_folders_from_environment(
                folder_environment(state.host.platform.user_special_folders()), state.host.app.identifier);
            // If path_or_throw throws inside the posted task, task_for catches it and rejects the
            // still-pending invocation.
            std::move(invocation).sendReply(path_or_throw(resolve_path(directory, path, folders)));
        });
}

} // namespace

// "resolvePath" returns as soon as it has posted its work. The invocation has moved to the loop,
// so the shared reply at the end must not run for it.
void run_path_service(ServiceCall& call)
{
    auto const& command = call.command;
    auto const& arguments = call.arguments;
    if (command == "resolvePath") {
        resolve_base_path(call);
        return;
    }
    Json answer;
    if (command == "resolve")
        answer = path_or_throw(resolve_paths(arguments.string_list("paths"), current_directory()));
    else if (command == "join")
        answer = join_paths(arguments.string_list("paths"));
    else if (command == "normalize")
        answer = normalize_path(arguments.string("path"));
    else if (command == "dirname")
        answer = path_dirname(arguments.string("path"));
    else if (command == "extname")
        answer = path_extname(arguments.string("path"));
    else if (command == "basename")
        answer = path_basename(arguments.string("path"));
    else if (command == "isAbsolute")
        answer = path_is_absolute(arguments.string("path"));
    else
        throw ServiceError(unknown_command_rejection(call.module, command));
    // Reached only by the commands answered on this thread. An unknown command has already thrown
    // while the invocation was still held.
    std::move(call.invocation).sendReply(answer);
}

} // namespace kestrova::services
