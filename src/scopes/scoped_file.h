#pragma once

// Reading and writing a path that a PathScope has resolved. Neither follows a link in the last
// component, so a link swapped in between the scope's check and the use is refused instead of read
// or written through.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kestrova {

// The bytes of the regular file at `path`; nothing, with `error` set, when it is missing, is no
// regular file, is a link, or cannot be read.
std::optional<std::string> read_file_no_follow(std::filesystem::path const& path, std::error_code& error);

// Creates or replaces the file's contents; false, with `error` set, on failure.
bool write_file_no_follow(std::filesystem::path const& path, std::string_view bytes, std::error_code& error);

} // namespace kestrova
