#include "channel/command_invocation.h"
#include "scopes/scoped_file.h"
#include "services/modules.h"
#include "text/utf8.h"

#include <filesystem>
#include <system_error>

namespace kestrova::services {

namespace {

namespace fs = std::filesystem;

// The most a read hands over. A byte becomes at most six characters of the answer's JSON (a control
// character in a text, "\u001f"), so no answer of a read is longer than the channel can deliver, and
// a file's stated size never decides how much is held in memory.
constexpr std::size_t MAX_READ_BYTES = channel::MAX_ANSWER_TEXT / 6;

// The canonical form of the argument `key` as `resolve` of the file-access scope gives it; the path
// as given in the rejection when it gives none.
fs::path scoped(ServiceCall& call, std::string_view key,
    std::optional<fs::path> (PathScope::*resolve)(fs::path const&) const)
{
    auto const given = call.arguments.string(key);
    auto resolved = (call.host().scopes.file_access.*resolve)(fs::path(given));
    if (!resolved)
        throw ServiceError("path not allowed on the configured scope: " + given);
    return *resolved;
}

// The canonical form of the argument `key` when the file-access scope holds it.
fs::path scoped_path(ServiceCall& call, std::string_view key)
{
    return scoped(call, key, &PathScope::resolve);
}

[[noreturn]] void fail(std::string_view what, fs::path const& path, std::error_code const& error)
{
    throw ServiceError("failed to " + std::string(what) + " `" + path.string() + "`: " + error.message());
}

std::string read_bytes(fs::path const& path)
{
    std::error_code error;
    auto bytes = read_file_no_follow(path, MAX_READ_BYTES, error);
    if (!bytes && error == std::errc::file_too_large)
        throw ServiceError("failed to read `" + path.string() + "`: the file is larger than "
            + std::to_string(MAX_READ_BYTES) + " bytes, more than an answer to the page can carry");
    if (!bytes)
        fail("read", path, error);
    return std::move(*bytes);
}

void write_bytes(fs::path const& path, std::string_view bytes)
{
    std::error_code error;
    if (!write_file_no_follow(path, bytes, error))
        fail("write", path, error);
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

Json byte_list(std::string const& bytes)
{
    Json list = Json::array();
    for (char byte : bytes)
        list.push_back(static_cast<unsigned char>(byte));
    return list;
}

Json directory_entries(fs::path const& folder, std::string const& given)
{
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error)
        fail("read the folder", folder, error);
    Json list = Json::array();
    for (auto const& entry : entries) {
        auto const name = entry.path().filename().string();
        std::error_code kind_error;
        // The entry itself, not where a link of it leads.
        auto const status = entry.symlink_status(kind_error);
        list.push_back({
            { "name", text::repair_utf8(name) },
            { "path", text::repair_utf8((fs::path(given) / name).string()) },
            { "isDirectory", fs::is_directory(status) },
            { "isFile", fs::is_regular_file(status) },
            { "isSymlink", fs::is_symlink(status) },
        });
    }
    return list;
}

// The canonical form of the argument `key` when the scope holds that folder's contents, as a
// dropped or picked folder's: a subfolder that is only one of its entries is refused.
fs::path scoped_folder(ServiceCall& call, std::string_view key)
{
    return scoped(call, key, &PathScope::resolve_folder);
}

// Everything a recursive removal takes must itself lie in the scope, checked entry by entry as the
// folders are held open, so that nothing moved into the tree from outside meanwhile goes with it.
void remove_tree(ServiceCall& call, fs::path const& folder)
{
    auto const& scope = call.host().scopes.file_access;
    auto const removal = remove_tree_no_follow(folder,
        [&](fs::path const& parent, std::string_view name) { return scope.holds_entry(parent, name); });
    if (removal.refused)
        throw ServiceError("path not allowed on the configured scope: " + removal.refused->string());
    if (removal.error)
        fail("remove the folder", folder, removal.error);
}

Json run(ServiceCall& call)
{
    auto const& command = call.command;
    auto const& arguments = call.arguments;
    std::error_code error;
    if (command == "readFile")
        return byte_list(read_bytes(scoped_path(call, "path")));
    if (command == "readTextFile") {
        auto const path = scoped_path(call, "path");
        auto text = read_bytes(path);
        if (!text::is_valid_utf8(text))
            throw ServiceError("failed to read `" + path.string() + "`: the file is not UTF-8 text");
        return text;
    }
    if (command == "writeFile") {
        auto const path = scoped_path(call, "path");
        write_bytes(path, contents_bytes(arguments));
        return nullptr;
    }
    if (command == "writeTextFile") {
        auto const path = scoped_path(call, "path");
        write_bytes(path, arguments.string("contents"));
        return nullptr;
    }
    if (command == "readDir") {
        auto const path = scoped_folder(call, "path");
        return directory_entries(path, arguments.string("path"));
    }
    if (command == "copyFile") {
        auto const source = scoped_path(call, "source");
        auto const destination = scoped_path(call, "destination");
        if (!copy_file_no_follow(source, destination, error))
            fail("copy", source, error);
        return nullptr;
    }
    if (command == "createDir") {
        auto const path = scoped_path(call, "path");
        if (arguments.optional_boolean("recursive", false))
            fs::create_directories(path, error);
        else
            fs::create_directory(path, error);
        if (error)
            fail("create the folder", path, error);
        return nullptr;
    }
    if (command == "removeDir") {
        auto const path = scoped_path(call, "path");
        if (!fs::is_directory(fs::symlink_status(path, error)))
            throw ServiceError("failed to remove `" + path.string() + "`: it is no folder");
        if (arguments.optional_boolean("recursive", false)) {
            remove_tree(call, path);
            return nullptr;
        }
        fs::remove(path, error);
        if (error)
            fail("remove the folder", path, error);
        return nullptr;
    }
    if (command == "removeFile") {
        auto const path = scoped_path(call, "path");
        if (fs::is_directory(fs::symlink_status(path, error)))
            throw ServiceError("failed to remove `" + path.string() + "`: it is a folder");
        if (!fs::remove(path, error) && !error)
            error = std::make_error_code(std::errc::no_such_file_or_directory);
        if (error)
            fail("remove", path, error);
        return nullptr;
    }
    if (command == "renameFile") {
        auto const source = scoped_path(call, "source");
        auto const destination = scoped_path(call, "destination");
        fs::rename(source, destination, error);
        if (error)
            fail("rename", source, error);
        return nullptr;
    }
    if (command == "exists") {
        auto const path = scoped_path(call, "path");
        return fs::exists(fs::symlink_status(path, error));
    }
    throw ServiceError(unknown_command_rejection(call.module, command));
}

} // namespace

void run_fs_service(ServiceCall& call)
{
    // File work blocks, which is what the worker thread is for.
    auto answer = run(call);
    std::move(call.invocation).sendReply(answer);
}

} // namespace kestrova::services
