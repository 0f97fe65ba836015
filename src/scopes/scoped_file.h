#pragma once

// Reading, writing and removing what a PathScope has judged, through the folder it judged. None of
// them follows a link in the last component, so a link swapped in between the scope's check and the
// use is refused or replaced instead of read or written through; the removal of a tree follows none
// at any depth. A folder descriptor may be AT_FDCWD with a whole path as the name.

#include "base/file_descriptor.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace kestrova {

// What a descriptor stands for now, whatever path opened it.
std::optional<std::filesystem::path> real_path_of(int descriptor);

struct OpenedFile {
    FileDescriptor file;
    // As the file system states it when the file is opened; the file may still change.
    std::uint64_t size { 0 };
};

// The regular file `name` in `folder`, open for reading; nothing, with `error` set, when it is
// missing, is no regular file, is a link, or cannot be opened.
std::optional<OpenedFile> open_file_at(int folder, char const* name, std::error_code& error);
std::optional<OpenedFile> open_file_no_follow(std::filesystem::path const& path, std::error_code& error);

// The bytes of the regular file, as open_file_at finds it. A file of more than `max_bytes`, by its
// stated size or by what it gives, is refused with std::errc::file_too_large after at most
// `max_bytes` + 1 bytes have been read: the stated size is not trusted with memory.
std::optional<std::string> read_file_at(
    int folder, char const* name, std::size_t max_bytes, std::error_code& error);

// Replaces the entry `name` of `folder` with a new file holding `bytes`: written beside it, flushed
// to disk, then renamed over it, with the old file's permission bits. On failure the new file is
// removed and the entry stays as it was. A link or a folder in the entry's place is refused
// (std::errc::too_many_symbolic_link_levels, std::errc::is_a_directory).
bool replace_file_at(int folder, char const* name, std::string_view bytes, std::error_code& error);

// The same with the contents of the open file `source`, a piece at a time, whatever its size.
bool copy_file_at(int source, int folder, char const* name, std::error_code& error);

// Whether the entry `name` of `folder`, followed where it leads, is the open file `file` itself.
bool is_same_file(int file, int folder, char const* name);

enum class EntryKind { Missing, File, Folder, Link, Other };

// The entry itself, not where a link leads.
EntryKind kind_at(int folder, char const* name);

// The entries of the open folder, "." and ".." left out, each taken as it stands.
std::optional<std::vector<std::pair<std::string, EntryKind>>> list_folder(int folder, std::error_code& error);

// Whether the entry `name` of the open folder whose real path is `real_path` may be removed.
using EntryCheck
    = std::function<bool(int folder, std::filesystem::path const& real_path, std::string_view name)>;

struct TreeRemoval {
    // The first entry the check refused; nothing is removed then, unless the tree changed meanwhile.
    std::optional<std::filesystem::path> refused;
    std::error_code error;
    bool removed() const { return !refused && !error; }
};

// Removes the folder `name` of `folder` and everything in it through folder descriptors, entry by
// entry, following no link: a link is removed as the entry it is, and one in the place of `name` is
// refused. Each folder's real path is read from its open descriptor, so a folder moved or swapped
// in during the walk is judged where it really is. Every entry is checked once before anything is
// removed, and again just before it is removed.
TreeRemoval remove_tree_at(int folder, char const* name, EntryCheck const& may_remove);

} // namespace kestrova
