#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kestrova {

// The user's data folder by the XDG base-directory rules: `xdg_data_home` (the value of
// XDG_DATA_HOME, if set) when it is an absolute path, else ".local/share" under `home`. A relative
// or empty value is ignored, as the rules require. None without a usable value or home folder.
std::optional<std::filesystem::path> user_data_folder_from(
    std::optional<std::string_view> xdg_data_home, std::filesystem::path const& home);

} // namespace kestrova
