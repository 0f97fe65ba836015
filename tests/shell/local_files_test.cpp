#include "shell/local_files.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kestrova::platform::HttpHeader;
using kestrova::platform::SchemeRequest;

// One asker: a label for the trace, the top document's address (empty when there is no view), the
// request headers, and the expected status.
struct AskerCase {
    char const* name;
    std::optional<std::string> top_document;
    std::vector<HttpHeader> headers;
    std::uint16_t status;
};

TEST(LocalFilesForTheAppPage, OnlyAnAppDocumentThatNamesNoOutsideOneGetsTheFile)
{
    auto const folder = fs::temp_directory_path() / ("kestrova-local-files-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    auto const file = folder / "picked.txt";
    std::ofstream(file) << "picked";
    kestrova::PathScope scope;
    scope.allow_file(file);
    auto const handler = kestrova::local_file_scheme_handler(scope);
    // The path as the page's file-address function writes it.
    std::string address = "asset://localhost/";
    // Only slashes are escaped here, which differs from the full escaping in the handler test's
    // percent_encode.
    for (char c : file.string())
        address += c == '/' ? std::string("%2F") : std::string(1, c);

    AskerCase const cases[] = {
        { "an image of the app page", "kestrova://localhost/", {}, 200 },
        { "the app page's fetch", "kestrova://localhost/dashboard",
            { { "Origin", "kestrova://localhost" }, { "Referer", "kestrova://localhost/" } }, 200 },
        { "an outside page's view", "http://127.0.0.1:8000/x.html", {}, 403 },
        { "a view at an address on the file scheme", "asset://localhost/x", {}, 403 },
        { "no view", std::nullopt, {}, 403 },
        { "an outside frame's fetch", "kestrova://localhost/",
            { { "Origin", "http://127.0.0.1:8000" }, { "Referer", "http://127.0.0.1:8000/frame.html" } },
            403 },
        { "an outside frame's no-cors fetch", "kestrova://localhost/",
            { { "referer", "http://127.0.0.1:8000/frame.html" } }, 403 },
        { "an opaque origin's fetch", "kestrova://localhost/", { { "ORIGIN", "null" } }, 403 },
        { "a look-alike host", "kestrova://localhost.example.com/", {}, 403 },
    };
    // SCOPED_TRACE attaches each case's name to every failure inside the iteration.
    for (auto const& [name, top_document, headers, status] : cases) {
        SCOPED_TRACE(name);
        auto const response = handler(SchemeRequest { address, "GET", headers, top_document });
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, status);
        // A refusal carries nothing: no file, no header.
        EXPECT_EQ(response->body_file.is_open(), status == 200);
        // Only refusals are checked for empty headers, body and content type, since a served file
        // does carry a header and a type.
        if (status != 200) {
            EXPECT_TRUE(
                response->headers.empty() && response->body.empty() && response->content_type.empty());
        }
    }
    fs::remove_all(folder);
}

} // namespace
