/*
 * Picks the user data folder: XDG_DATA_HOME when it is an absolute path, otherwise
 * home/.local/share, and nothing when home is empty.
 */
#include "base/user_data_folder.h"

namespace kestrova {

namespace fs = std::filesystem;

std::optional<fs::path> user_data_folder_from(
    std::optional<std::string_view> xdg_data_home, fs::path const& home)
{
    if (xdg_data_home) {
        fs::path folder(*xdg_data_home);
        // A relative setting such as "data" is ignored, as if unset.
        if (folder.is_absolute())
            return folder;
    }
    if (home.empty())
        return std::nullopt;
    return home / ".local" / "share";
}

} // namespace kestrova
