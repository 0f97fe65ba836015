#include "scopes/scoped_file.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrova {

namespace {

std::error_code last_error()
{
    return { errno, std::system_category() };
}

// What a folder descriptor stands for now, whatever path opened it.
std::optional<std::filesystem::path> real_path_of(int descriptor)
{
    char target[PATH_MAX + 1];
    auto const link = "/proc/self/fd/" + std::to_string(descriptor);
    auto const length = ::readlink(link.c_str(), target, PATH_MAX);
    if (length <= 0 || target[0] != '/')
        return std::nullopt;
    return std::filesystem::path(std::string(target, static_cast<std::size_t>(length)));
}

// The names in the open folder, "." and ".." left out. The descriptor stays open and the caller's.
std::optional<std::vector<std::string>> entry_names(int folder, std::error_code& error)
{
    int const copy = ::dup(folder);
    if (copy < 0) {
        error = last_error();
        return std::nullopt;
    }
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        error = last_error();
        ::close(copy);
        return std::nullopt;
    }
    ::rewinddir(listing);
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = ::readdir(listing)) {
        std::string_view const name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    if (errno != 0)
        error = last_error();
    ::closedir(listing);
    if (error)
        return std::nullopt;
    return names;
}

enum class WalkMode { CheckOnly, Remove };

FileDescriptor open_folder_at(int parent, char const* name)
{
    return FileDescriptor(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Checks, and in Remove mode removes, everything inside the open folder.
void walk_folder(int folder, EntryCheck const& may_remove, WalkMode mode, TreeRemoval& result)
{
    auto const real_path = real_path_of(folder);
    if (!real_path) {
        result.error = std::make_error_code(std::errc::no_such_file_or_directory);
        return;
    }
    auto names = entry_names(folder, result.error);
    if (!names)
        return;
    for (auto const& name : *names) {
        if (!may_remove(*real_path, name)) {
            result.refused = *real_path / name;
            return;
        }
        struct stat facts { };
        if (::fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone meanwhile: there is nothing left to check or remove.
            if (errno == ENOENT)
                continue;
            result.error = last_error();
            return;
        }
        if (S_ISDIR(facts.st_mode)) {
            auto inner = open_folder_at(folder, name.c_str());
            if (!inner.is_open()) {
                if (errno == ENOENT)
                    continue;
                result.error = last_error();
                return;
            }
            walk_folder(inner.get(), may_remove, mode, result);
            if (!result.removed())
                return;
        }
        if (mode == WalkMode::CheckOnly)
            continue;
        // A folder put in this entry's place after the walk is not empty and stays; a file put there
        // is an entry of a folder already checked.
        if (::unlinkat(folder, name.c_str(), S_ISDIR(facts.st_mode) ? AT_REMOVEDIR : 0) != 0
            && errno != ENOENT) {
            result.error = last_error();
            return;
        }
    }
}

// Writes all of `bytes`, through short writes and interruptions.
bool write_all(int file, std::string_view bytes, std::error_code& error)
{
    while (!bytes.empty()) {
        auto const count = ::write(file, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = last_error();
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

} // namespace

std::optional<OpenedFile> open_file_no_follow(std::filesystem::path const& path, std::error_code& error)
{
    error.clear();
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file.is_open()) {
        error = last_error();
        return std::nullopt;
    }
    struct stat facts { };
    if (::fstat(file.get(), &facts) != 0) {
        error = last_error();
        return std::nullopt;
    }
    // A folder, a device or a pipe is no file to hand over.
    if (!S_ISREG(facts.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    return OpenedFile { std::move(file), static_cast<std::uint64_t>(facts.st_size) };
}

std::optional<std::string> read_file_no_follow(
    std::filesystem::path const& path, std::size_t max_bytes, std::error_code& error)
{
    auto opened = open_file_no_follow(path, error);
    if (!opened)
        return std::nullopt;
    if (opened->size > max_bytes) {
        error = std::make_error_code(std::errc::file_too_large);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        auto const count = ::read(opened->file.get(), buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = last_error();
            return std::nullopt;
        }
        // A file that grows while it is read is held to the same bound.
        if (static_cast<std::size_t>(count) > max_bytes - bytes.size()) {
            error = std::make_error_code(std::errc::file_too_large);
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

bool write_file_no_follow(std::filesystem::path const& path, std::string_view bytes, std::error_code& error)
{
    error.clear();
    FileDescriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!file.is_open()) {
        error = last_error();
        return false;
    }
    return write_all(file.get(), bytes, error);
}

bool copy_file_no_follow(
    std::filesystem::path const& source, std::filesystem::path const& destination, std::error_code& error)
{
    auto opened = open_file_no_follow(source, error);
    if (!opened)
        return false;
    FileDescriptor target(::open(
        destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!target.is_open()) {
        error = last_error();
        return false;
    }
    char buffer[65536];
    for (;;) {
        auto const count = ::read(opened->file.get(), buffer, sizeof buffer);
        if (count == 0)
            return true;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = last_error();
            return false;
        }
        if (!write_all(target.get(), std::string_view(buffer, static_cast<std::size_t>(count)), error))
            return false;
    }
}

TreeRemoval remove_tree_no_follow(std::filesystem::path const& path, EntryCheck const& may_remove)
{
    TreeRemoval result;
    auto const root = open_folder_at(AT_FDCWD, path.c_str());
    if (!root.is_open()) {
        result.error = last_error();
        return result;
    }
    for (auto mode : { WalkMode::CheckOnly, WalkMode::Remove }) {
        walk_folder(root.get(), may_remove, mode, result);
        if (!result.removed())
            return result;
    }
    // Only an empty folder goes, and a link put in its place is no folder.
    if (::unlinkat(AT_FDCWD, path.c_str(), AT_REMOVEDIR) != 0)
        result.error = last_error();
    return result;
}

} // namespace kestrova
