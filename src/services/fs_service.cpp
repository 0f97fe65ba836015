#include "channel/command_invocation.h"
#include "scopes/scoped_file.h"
#include "services/modules.h"
#include "text/utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kestrova::services {

namespace {

namespace fs = std::filesystem;

// The most a read hands over. A byte becomes at most six characters of the answer's JSON (a control
// character in a text, "\u001f"), so no answer of a read is longer than the channel can deliver, and
// a file's stated size never decides how much is held in memory.
constexpr std::size_t MAX_READ_BYTES = channel::MAX_ANSWER_TEXT / 6;

// The argument `key` as an entry of its folder when the file-access scope holds it; the path as
// given in the rejection when it does not.
ScopedEntry scoped(ServiceCall& call, std::string_view key, LastComponent last)
{
    auto const given = call.arguments.string(key);
    auto entry = call.host().scopes.file_access.entry(fs::path(given), last);
    if (!entry)
        throw ServiceError("path not allowed on the configured scope: " + given);
    return std::move(*entry);
}

// What a read takes: the path where it leads, when that lies in the scope.
ScopedEntry read_entry(ServiceCall& call, std::string_view key)
{
    return scoped(call, key, LastComponent::Followed);
}

// What a change takes: the last component as the entry it is, so a link is changed itself and
// nothing it leads to.
ScopedEntry changed_entry(ServiceCall& call, std::string_view key)
{
    return scoped(call, key, LastComponent::AsEntry);
}

[[noreturn]] void fail(std::string_view what, fs::path const& path, std::error_code const& error)
{
    throw ServiceError("failed to " + std::string(what) + " `" + path.string() + "`: " + error.message());
}

[[noreturn]] void fail(std::string_view what, ScopedEntry const& entry, std::error_code const& error)
{
    fail(what, entry.path, error);
}

std::string read_bytes(ScopedEntry const& entry)
{
    std::error_code error;
    auto bytes = read_file_at(entry.folder.get(), entry.name.c_str(), MAX_READ_BYTES, error);
    if (!bytes && error == std::errc::file_too_large)
        throw ServiceError("failed to read `" + entry.path.string() + "`: the file is larger than "
            + std::to_string(MAX_READ_BYTES) + " bytes, more than an answer to the page can carry");
    if (!bytes)
        fail("read", entry, error);
    return std::move(*bytes);
}

// A replacement of a file that failed, `what` with its paths.
[[noreturn]] void fail_replacing(std::string const& what, std::error_code const& error)
{
    throw ServiceError("failed to " + what + ": "
        + (error == std::errc::too_many_symbolic_link_levels ? "it is a link, which a write never follows"
                                                             : error.message()));
}

void write_bytes(ScopedEntry const& entry, std::string_view bytes)
{
    std::error_code error;
    if (!replace_file_at(entry.folder.get(), entry.name.c_str(), bytes, error))
        fail_replacing("write `" + entry.path.string() + "`", error);
}

// Bytes travel as a list of numbers, 0 to 255, both ways.
std::string contents_bytes(Arguments const& arguments)
{
    auto const& contents = arguments.required("contents");
    if (!contents.is_array())
        arguments.fail_type("contents", contents, "a sequence of bytes");
    std::string bytes;
    bytes.reserve(contents.size());
    for (auto const& value : contents) {
        if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 255)
            arguments.fail_type("contents", value, "a byte (u8)");
        bytes += static_cast<char>(value.get<std::int64_t>());
    }
    return bytes;
}

// The bytes as the JSON text of their list of numbers, written straight into one string of the
// exact length: a list of values would hold many times the file's size.
std::string byte_list_text(std::string const& bytes)
{
    std::size_t length = 2 + (bytes.empty() ? 0 : bytes.size() - 1);
    for (char byte : bytes) {
        auto const value = static_cast<unsigned char>(byte);
        length += value >= 100 ? 3 : value >= 10 ? 2 : 1;
    }
    std::string text;
    text.reserve(length);
    text += '[';
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (index > 0)
            text += ',';
        auto const value = static_cast<unsigned char>(bytes[index]);
        if (value >= 100)
            text += static_cast<char>('0' + value / 100);
        if (value >= 10)
            text += static_cast<char>('0' + value / 10 % 10);
        text += static_cast<char>('0' + value % 10);
    }
    text += ']';
    return text;
}

Json directory_entries(ServiceCall& call, std::string const& given)
{
    auto folder = call.host().scopes.file_access.open_folder(fs::path(given));
    if (!folder)
        throw ServiceError("path not allowed on the configured scope: " + given);
    std::error_code error;
    auto const entries = list_folder(folder->get(), error);
    if (!entries)
        fail("read the folder", fs::path(given), error);
    Json list = Json::array();
    for (auto const& [name, kind] : *entries) {
        // The entry itself, not where a link of it leads.
        list.push_back({
            { "name", text::repair_utf8(name) },
            { "path", text::repair_utf8((fs::path(given) / name).string()) },
            { "isDirectory", kind == EntryKind::Folder },
            { "isFile", kind == EntryKind::File },
            { "isSymlink", kind == EntryKind::Link },
        });
    }
    return list;
}

// Everything a recursive removal takes must itself lie in the scope, checked entry by entry as the
// folders are held open, so that nothing moved into the tree from outside meanwhile goes with it.
void remove_tree(ServiceCall& call, ScopedEntry const& folder)
{
    auto const& scope = call.host().scopes.file_access;
    auto const removal = remove_tree_at(folder.folder.get(), folder.name.c_str(),
        [&](int parent, fs::path const&, std::string_view name) { return scope.holds_entry(parent, name); });
    if (removal.refused)
        throw ServiceError("path not allowed on the configured scope: " + removal.refused->string());
    if (removal.error)
        fail("remove the folder", folder, removal.error);
}

std::error_code last_error()
{
    return { errno, std::system_category() };
}

void copy(ServiceCall& call)
{
    auto const source = read_entry(call, "source");
    auto const destination = changed_entry(call, "destination");
    std::error_code error;
    auto const opened = open_file_at(source.folder.get(), source.name.c_str(), error);
    if (!opened)
        fail("copy", source, error);
    // Even written beside it and renamed over it, a file copied onto itself is a mistake to say.
    if (is_same_file(opened->file.get(), destination.folder.get(), destination.name.c_str()))
        throw ServiceError("failed to copy `" + source.path.string() + "` to `" + destination.path.string()
            + "`: they are the same file");
    if (!copy_file_at(opened->file.get(), destination.folder.get(), destination.name.c_str(), error))
        fail_replacing("copy `" + source.path.string() + "` to `" + destination.path.string() + "`", error);
}

void remove_folder(ServiceCall& call)
{
    auto const entry = changed_entry(call, "path");
    if (kind_at(entry.folder.get(), entry.name.c_str()) != EntryKind::Folder)
        throw ServiceError("failed to remove `" + entry.path.string() + "`: it is no folder");
    if (call.arguments.optional_boolean("recursive", false)) {
        remove_tree(call, entry);
        return;
    }
    if (::unlinkat(entry.folder.get(), entry.name.c_str(), AT_REMOVEDIR) != 0)
        fail("remove the folder", entry, last_error());
}

void remove_file(ServiceCall& call)
{
    auto const entry = changed_entry(call, "path");
    auto const kind = kind_at(entry.folder.get(), entry.name.c_str());
    if (kind == EntryKind::Folder)
        throw ServiceError("failed to remove `" + entry.path.string() + "`: it is a folder");
    if (::unlinkat(entry.folder.get(), entry.name.c_str(), 0) != 0)
        fail("remove", entry, last_error());
}

void create_folder(ServiceCall& call)
{
    auto const entry = changed_entry(call, "path");
    // Only a direct entry of a folder in the scope can be made, so "recursive" only lets one that
    // exists already pass.
    if (::mkdirat(entry.folder.get(), entry.name.c_str(), 0777) == 0)
        return;
    auto const error = last_error();
    if (error == std::errc::file_exists && call.arguments.optional_boolean("recursive", false)
        && kind_at(entry.folder.get(), entry.name.c_str()) == EntryKind::Folder)
        return;
    fail("create the folder", entry, error);
}

void rename(ServiceCall& call)
{
    auto const source = changed_entry(call, "source");
    auto const destination = changed_entry(call, "destination");
    if (::renameat(
            source.folder.get(), source.name.c_str(), destination.folder.get(), destination.name.c_str())
        != 0)
        fail("rename", source, last_error());
}

Json run(ServiceCall& call)
{
    auto const& command = call.command;
    auto const& arguments = call.arguments;
    if (command == "readTextFile") {
        auto const entry = read_entry(call, "path");
        auto text = read_bytes(entry);
        if (!text::is_valid_utf8(text))
            throw ServiceError("failed to read `" + entry.path.string() + "`: the file is not UTF-8 text");
        return text;
    }
    if (command == "writeFile") {
        auto const entry = changed_entry(call, "path");
        write_bytes(entry, contents_bytes(arguments));
        return nullptr;
    }
    if (command == "writeTextFile") {
        auto const entry = changed_entry(call, "path");
        write_bytes(entry, arguments.string("contents"));
        return nullptr;
    }
    if (command == "readDir")
        return directory_entries(call, arguments.string("path"));
    if (command == "copyFile") {
        copy(call);
        return nullptr;
    }
    if (command == "createDir") {
        create_folder(call);
        return nullptr;
    }
    if (command == "removeDir") {
        remove_folder(call);
        return nullptr;
    }
    if (command == "removeFile") {
        remove_file(call);
        return nullptr;
    }
    if (command == "renameFile") {
        rename(call);
        return nullptr;
    }
    if (command == "exists") {
        auto const entry = read_entry(call, "path");
        return kind_at(entry.folder.get(), entry.name.c_str()) != EntryKind::Missing;
    }
    throw ServiceError(unknown_command_rejection(call.module, command));
}

} // namespace

void run_fs_service(ServiceCall& call)
{
    // File work blocks, which is what the worker thread is for.
    if (call.command == "readFile") {
        auto text = byte_list_text(read_bytes(read_entry(call, "path")));
        std::move(call.invocation).sendReplyJson(std::move(text));
        return;
    }
    auto answer = run(call);
    std::move(call.invocation).sendReply(answer);
}

} // namespace kestrova::services
