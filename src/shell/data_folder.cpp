/*
 * Finds the web view's data folder under the user's base folder and makes sure an entry exists
 * there.
 */
#include "shell/data_folder.h"

namespace kestrova {

namespace fs = std::filesystem;

std::optional<fs::path> prepare_data_folder(
    std::optional<fs::path> const& user_data_folder, std::string_view identifier)
{
    if (!user_data_folder || user_data_folder->empty())
        return std::nullopt;

    auto folder = *user_data_folder / identifier;
    std::error_code error;
    // symlink_status does not follow a link, so even a dangling link counts as existing; if the
    // probe itself reports an error, the code goes on to creation.
    if (fs::symlink_status(folder, error).type() != fs::file_type::not_found && !error)
        return folder;

    fs::create_directories(folder, error);
    // A folder that another process made in the meantime counts as created.
    if (error && !fs::is_directory(folder))
        throw fs::filesystem_error("failed to create the web view's data folder", folder, error);
    return folder;
}

} // namespace kestrova
