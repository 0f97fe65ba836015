#include "scopes/scoped_file.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrova {

namespace {

std::error_code last_error()
{
    return { errno, std::system_category() };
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
        if (!may_remove(folder, *real_path, name)) {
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

EntryKind kind_of(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

// A name for the new file that no entry has yet, short whatever the target's name.
std::string fresh_name()
{
    unsigned char random[8] {};
    if (::getrandom(random, sizeof random, 0) != sizeof random)
        throw std::system_error(last_error());
    std::string name = ".kestrova-";
    for (auto byte : random) {
        name += "0123456789abcdef"[byte >> 4];
        name += "0123456789abcdef"[byte & 15];
    }
    return name + ".tmp";
}

// Writes a new file beside `name` with `fill`, flushes it and renames it over `name`. The rename replaces an
// entry as it is: a link swapped in meanwhile is replaced, never written through.
bool replace_with(int folder, char const* name, std::function<bool(int, std::error_code&)> const& fill,
    std::error_code& error)
{
    error.clear();
    struct stat old { };
    bool const exists = ::fstatat(folder, name, &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        error = last_error();
        return false;
    }
    if (exists && !S_ISREG(old.st_mode)) {
        error = std::make_error_code(S_ISLNK(old.st_mode) ? std::errc::too_many_symbolic_link_levels
                : S_ISDIR(old.st_mode)                    ? std::errc::is_a_directory
                                                          : std::errc::invalid_argument);
        return false;
    }
    std::string temporary;
    FileDescriptor file;
    for (int attempt = 0; attempt < 8 && !file.is_open(); ++attempt) {
        temporary = fresh_name();
        // A target that is new gets the bits the umask leaves, as one made in place would.
        file = FileDescriptor(
            ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.is_open() && errno != EEXIST)
            break;
    }
    if (!file.is_open()) {
        error = last_error();
        return false;
    }
    // Each step sets `error` when it fails; the last, the rename, is what makes the new file the target.
    auto const succeeded = [&error](bool done) {
        if (!done && !error)
            error = last_error();
        return done;
    };
    // The owner is kept where the system lets this user keep it; the permission bits always are.
    if (exists && ::fchown(file.get(), old.st_uid, old.st_gid) != 0)
        errno = 0;
    bool const written = fill(file.get(), error)
        && succeeded(!exists || ::fchmod(file.get(), old.st_mode & 0777) == 0)
        && succeeded(::fsync(file.get()) == 0) && succeeded(::close(file.release()) == 0)
        && succeeded(::renameat(folder, temporary.c_str(), folder, name) == 0);
    if (!written)
        ::unlinkat(folder, temporary.c_str(), 0);
    return written;
}

} // namespace

std::optional<std::filesystem::path> real_path_of(int descriptor)
{
    char target[PATH_MAX + 1];
    auto const link = "/proc/self/fd/" + std::to_string(descriptor);
    auto const length = ::readlink(link.c_str(), target, PATH_MAX);
    if (length <= 0 || target[0] != '/')
        return std::nullopt;
    return std::filesystem::path(std::string(target, static_cast<std::size_t>(length)));
}

std::optional<OpenedFile> open_file_at(int folder, char const* name, std::error_code& error)
{
    error.clear();
    FileDescriptor file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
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

std::optional<OpenedFile> open_file_no_follow(std::filesystem::path const& path, std::error_code& error)
{
    return open_file_at(AT_FDCWD, path.c_str(), error);
}

std::optional<std::string> read_file_at(
    int folder, char const* name, std::size_t max_bytes, std::error_code& error)
{
    auto opened = open_file_at(folder, name, error);
    if (!opened)
        return std::nullopt;
    if (opened->size > max_bytes) {
        error = std::make_error_code(std::errc::file_too_large);
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(opened->size));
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

bool replace_file_at(int folder, char const* name, std::string_view bytes, std::error_code& error)
{
    return replace_with(
        folder, name, [bytes](int file, std::error_code& failure) { return write_all(file, bytes, failure); },
        error);
}

bool copy_file_at(int source, int folder, char const* name, std::error_code& error)
{
    return replace_with(
        folder, name,
        [source](int file, std::error_code& failure) {
            char buffer[65536];
            for (;;) {
                auto const count = ::read(source, buffer, sizeof buffer);
                if (count == 0)
                    return true;
                if (count < 0) {
                    if (errno == EINTR)
                        continue;
                    failure = last_error();
                    return false;
                }
                if (!write_all(file, std::string_view(buffer, static_cast<std::size_t>(count)), failure))
                    return false;
            }
        },
        error);
}

bool is_same_file(int file, int folder, char const* name)
{
    struct stat opened { };
    struct stat entry { };
    return ::fstat(file, &opened) == 0 && ::fstatat(folder, name, &entry, 0) == 0
        && opened.st_dev == entry.st_dev && opened.st_ino == entry.st_ino;
}

EntryKind kind_at(int folder, char const* name)
{
    struct stat facts { };
    if (::fstatat(folder, name, &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Missing;
    return kind_of(facts.st_mode);
}

std::optional<std::vector<std::pair<std::string, EntryKind>>> list_folder(int folder, std::error_code& error)
{
    error.clear();
    auto names = entry_names(folder, error);
    if (!names)
        return std::nullopt;
    std::vector<std::pair<std::string, EntryKind>> entries;
    entries.reserve(names->size());
    for (auto& name : *names) {
        auto const kind = kind_at(folder, name.c_str());
        // Gone since the listing.
        if (kind != EntryKind::Missing)
            entries.emplace_back(std::move(name), kind);
    }
    return entries;
}

TreeRemoval remove_tree_at(int folder, char const* name, EntryCheck const& may_remove)
{
    TreeRemoval result;
    auto const root = open_folder_at(folder, name);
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
    if (::unlinkat(folder, name, AT_REMOVEDIR) != 0)
        result.error = last_error();
    return result;
}

} // namespace kestrova
