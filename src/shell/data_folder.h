#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kestrova {

// The web view's data folder: `identifier` under the user's data folder. Without a base folder there
// is none. An existing entry of that name, a file too, is used as it is; otherwise the folder is
// created with its missing parents. Throws std::filesystem::filesystem_error when that fails.
std::optional<std::filesystem::path> prepare_data_folder(
    std::optional<std::filesystem::path> const& user_data_folder, std::string_view identifier);

} // namespace kestrova
