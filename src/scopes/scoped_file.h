#pragma once

// Reading, writing and removing a path that a PathScope has resolved. None of them follows a link in
// the last component, so a link swapped in between the scope's check and the use is refused instead
// of read or written through; the removal of a tree follows none at any depth.

#include "base/file_descriptor.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kestrova {

struct OpenedFile {
    FileDescriptor file;
    // As the file system states it when the file is opened; the file may still change.
    std::uint64_t size { 0 };
};

// The regular file at `path`, open for reading; nothing, with `error` set, when it is missing, is no
// regular file, is a link, or cannot be opened.
std::optional<OpenedFile> open_file_no_follow(std::filesystem::path const& path, std::error_code& error);

// The bytes of the regular file at `path`, as open_file_no_follow finds it. A file of more than
// `max_bytes`, by its stated size or by what it gives, is refused with std::errc::file_too_large
// after at most `max_bytes` + 1 bytes have been read: the stated size is not trusted with memory.
std::optional<std::string> read_file_no_follow(
    std::filesystem::path const& path, std::size_t max_bytes, std::error_code& error);

// Creates or replaces the file's contents; false, with `error` set, on failure.
bool write_file_no_follow(std::filesystem::path const& path, std::string_view bytes, std::error_code& error);

// Copies the regular file at `source` over `destination` a piece at a time, whatever its size;
// false, with `error` set, on failure.
bool copy_file_no_follow(
    std::filesystem::path const& source, std::filesystem::path const& destination, std::error_code& error);

// Whether the entry `name` of the folder whose real path is `folder` may be removed.
using EntryCheck = std::function<bool(std::filesystem::path const& folder, std::string_view name)>;

struct TreeRemoval {
    // The first entry the check refused; nothing is removed then, unless the tree changed meanwhile.
    std::optional<std::filesystem::path> refused;
    std::error_code error;
    bool removed() const { return !refused && !error; }
};

// Removes the folder at `path` and everything in it through folder descriptors, entry by entry,
// following no link: a link is removed as the entry it is. Each folder's real path is read from its
// open descriptor, so a folder moved or swapped in during the walk is judged where it really is.
// Every entry is checked once before anything is removed, and again just before it is removed.
TreeRemoval remove_tree_no_follow(std::filesystem::path const& path, EntryCheck const& may_remove);

} // namespace kestrova
