/*
 * Exercises AssetRequestHandler through the SchemeHandler it converts to, over the embedded page
 * table and small TestTable tables. Each ask builds a new handler with its own error stream, so
 * error_lines holds only that request's fallback message. A path that is not a key is tried
 * against fallback candidates ending with the entry page, logging one line that names the path;
 * when no candidate exists there is no answer. HTML bodies are repaired to valid UTF-8 and other
 * bodies are passed through.
 */
#include "assets/embedded_page.h"
#include "serving/asset_request_handler.h"
#include "test_table.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using kestrova::assets::embedded_asset_table;
using kestrova::assets::EmbeddedAssetTable;
using kestrova::assets::test_support::TestTable;
using kestrova::platform::SchemeRequest;
using kestrova::platform::SchemeResponse;
using kestrova::serving::AssetRequestHandler;

constexpr char const* ORIGIN = "kestrova://localhost";

// Maps a table key to the fixture page file by dropping its leading slash, and reads it in binary
// so bodies compare byte for byte.
std::string read_fixture(std::string const& key)
{
    std::ifstream in(std::filesystem::path(KESTROVA_FIXTURE_PAGE_DIR) / key.substr(1), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// Copies the embedded table into a shared const object, the form the handler constructor takes.
std::shared_ptr<EmbeddedAssetTable const> page_table()
{
    return std::make_shared<EmbeddedAssetTable const>(embedded_asset_table());
}

struct Answer {
    std::optional<SchemeResponse> response;
    std::string error_lines;
};

// Builds a fresh handler and error stream per request, and converts the handler to SchemeHandler
// so that conversion is exercised too. The request is ORIGIN plus path with the given method, and
// its last two fields are left empty.
Answer ask(std::shared_ptr<EmbeddedAssetTable const> table, std::string path, std::string method = "GET")
{
    std::ostringstream errors;
    AssetRequestHandler const handler(std::move(table), ORIGIN, errors);
    kestrova::platform::SchemeHandler const as_scheme_handler = handler;
    auto response = as_scheme_handler(SchemeRequest { ORIGIN + path, std::move(method), {}, {} });
    return { std::move(response), errors.str() };
}

// Every answer, direct or fallback, has status 200 and exactly one header, which allows the app
// origin.
void expect_answer_record(SchemeResponse const& response, std::string const& context)
{
    EXPECT_EQ(response.status, 200) << context;
    ASSERT_EQ(response.headers.size(), 1u) << context;
    EXPECT_EQ(response.headers[0].name, "Access-Control-Allow-Origin") << context;
    EXPECT_EQ(response.headers[0].value, ORIGIN) << context;
}

struct PageCase {
    char const* path;
    char const* error_line;
    char const* served_key;
    char const* content_type;
};

constexpr char const* ENTRY = "/index.html";
constexpr char const* SCRIPT = "/assets/index-CJpe05xx.js";
constexpr char const* STYLESHEET = "/assets/index-xKRCLr7N.css";

// An empty error_line means the path matched a key directly. Fallback lines name the path without
// its leading slash, and kestrova.svg still gets image/svg+xml though the entry page is served.
// Percent-escapes and backslashes reach the same key as slashes, while case changes, .. segments
// and drive prefixes do not.
constexpr PageCase PAGE_CASES[] = {
    { "/", "", ENTRY, "text/html" },
    { "/?lang=en", "", ENTRY, "text/html" },
    { "/index.html", "", ENTRY, "text/html" },
    { "/assets/index-CJpe05xx.js", "", SCRIPT, "text/javascript" },
    { "/assets/index-CJpe05xx.js?v=1#top", "", SCRIPT, "text/javascript" },
    { "/assets/index-xKRCLr7N.css", "", STYLESHEET, "text/css" },
    { "/dashboard", "Asset `dashboard` not found; fallback to dashboard.html\n", ENTRY, "text/html" },
    { "/tutorials/botfather-step1.png",
        "Asset `tutorials/botfather-step1.png` not found; fallback to tutorials/botfather-step1.png.html\n",
        ENTRY, "text/html" },
    { "/kestrova.svg", "Asset `kestrova.svg` not found; fallback to kestrova.svg.html\n", ENTRY,
        "image/svg+xml" },
    { "/api/test-connector", "Asset `api/test-connector` not found; fallback to api/test-connector.html\n",
        ENTRY, "text/html" },
    // Two slashes after the host still name the script; three make a network-share prefix.
    { "//assets/index-CJpe05xx.js", "", SCRIPT, "text/javascript" },
    { "///assets/index-CJpe05xx.js",
        "Asset `//assets/index-CJpe05xx.js` not found; fallback to //assets/index-CJpe05xx.js.html\n", ENTRY,
        "text/html" },
    { "/assets/index-xKRCLr7N.css/", "", STYLESHEET, "text/css" },
    { "/assets\\index-xKRCLr7N.css", "", STYLESHEET, "text/css" },
    { "/assets%2Findex-xKRCLr7N.css", "", STYLESHEET, "text/css" },
    { "/assets%5Cindex-xKRCLr7N.css", "", STYLESHEET, "text/css" },
    { "/index%2Ehtml", "", ENTRY, "text/html" },
    { "/bad%FF%FE",
        "Asset `bad\xEF\xBF\xBD\xEF\xBF\xBD` not found; fallback to bad\xEF\xBF\xBD\xEF\xBF\xBD.html\n",
        ENTRY, "text/html" },
    { "/ASSETS/INDEX-CJPE05XX.JS",
        "Asset `ASSETS/INDEX-CJPE05XX.JS` not found; fallback to ASSETS/INDEX-CJPE05XX.JS.html\n", ENTRY,
        "text/html" },
    { "/assets/../index.html",
        "Asset `assets/../index.html` not found; fallback to assets/../index.html.html\n", ENTRY,
        "text/html" },
    { "/C:/index.html", "Asset `C:/index.html` not found; fallback to C:/index.html.html\n", ENTRY,
        "text/html" },
};

TEST(AssetRequestHandler, AnswersEveryMethodAlikeFromThePage)
{
    auto const table = page_table();
    // The method never changes the answer, so every page case is repeated for each of the six
    // methods.
    for (auto method : { "GET", "POST", "PUT", "DELETE", "HEAD", "PATCH" }) {
        for (auto const& test : PAGE_CASES) {
            std::string const context = std::string(method) + " " + test.path;
            auto const answer = ask(table, test.path, method);
            ASSERT_TRUE(answer.response) << context;
            expect_answer_record(*answer.response, context);
            EXPECT_EQ(answer.error_lines, test.error_line) << context;
            EXPECT_EQ(answer.response->body, read_fixture(test.served_key)) << context;
            EXPECT_EQ(answer.response->content_type, test.content_type) << context;
        }
    }
}

TEST(AssetRequestHandler, FallbackCandidatesInTheirOrder)
{
    TestTable const built(TestTable::Files {
        { "/index.html", "<!doctype html>entry" },
        { "/about.html", "about page" },
        { "/guide/index.html", "guide page" },
        { "/docs.html", "docs page" },
        { "/docs/index.html", "docs folder page" },
        { "/notes", "notes" },
    });
    struct Case {
        char const* path;
        char const* body;
        char const* content_type;
    };
    // Candidates run in order: the path plus .html, then path/index.html, then the entry, so /docs
    // gets docs.html though docs/index.html exists. Here the entry body begins with <!doctype
    // html> and the .txt requests come back text/html; with the plain body in the next test, .txt
    // gives text/plain.
    constexpr Case CASES[] = {
        { "/about", "about page", "text/html" },
        { "/guide", "guide page", "text/html" },
        { "/guide/", "guide page", "text/html" },
        { "/docs", "docs page", "text/html" },
        // The type follows the requested path, not the key that matched.
        { "/notes.txt", "<!doctype html>entry", "text/html" },
        { "/notes.txt.", "<!doctype html>entry", "text/html" },
        { "/readme.txt", "<!doctype html>entry", "text/html" },
    };
    for (auto const& test : CASES) {
        auto const answer = ask(built.table(), test.path);
        ASSERT_TRUE(answer.response) << test.path;
        EXPECT_EQ(answer.response->body, test.body) << test.path;
        EXPECT_EQ(answer.response->content_type, test.content_type) << test.path;
        // Rebuilds the expected line: drop the leading slash and one trailing slash, then append
        // .html to the trimmed path.
        std::string const request_path = std::string(test.path).substr(1);
        std::string trimmed
            = request_path.ends_with('/') ? request_path.substr(0, request_path.size() - 1) : request_path;
        EXPECT_EQ(answer.error_lines, "Asset `" + trimmed + "` not found; fallback to " + trimmed + ".html\n")
            << test.path;
    }

    // An entry found at once writes nothing, even without a dot in its key.
    auto const direct = ask(built.table(), "/notes");
    EXPECT_EQ(direct.response->body, "notes");
    // A key without an extension, found directly, is typed text/html.
    EXPECT_EQ(direct.response->content_type, "text/html");
    EXPECT_EQ(direct.error_lines, "");
}

TEST(AssetRequestHandler, PlainTextBodyTakesTheTypeOfThePath)
{
    TestTable const built(TestTable::Files { { "/index.html", "hello" } });
    auto const answer = ask(built.table(), "/notes.txt");
    ASSERT_TRUE(answer.response);
    EXPECT_EQ(answer.response->content_type, "text/plain");
    EXPECT_EQ(answer.response->body, "hello");
}

TEST(AssetRequestHandler, NoAnswerWhenEveryCandidateMisses)
{
    TestTable const built(TestTable::Files { { "/app.js", "console.log(1)" } });
    // Without index.html no candidate matches, so there is no answer, yet the fallback line is
    // still written; an empty table gives no answer even for the root.
    auto const answer = ask(built.table(), "/dashboard");
    EXPECT_FALSE(answer.response);
    EXPECT_EQ(answer.error_lines, "Asset `dashboard` not found; fallback to dashboard.html\n");

    TestTable const empty(TestTable::Files {});
    EXPECT_FALSE(ask(empty.table(), "/").response);
}

TEST(AssetRequestHandler, DamagedEntryCountsAsMissing)
{
    TestTable built(
        TestTable::Files { { "/index.html", "<!doctype html>entry" }, { "/app.js", "console.log(1)" } });
    // Dropping the last byte of the stored stream makes /app.js count as missing, so the entry
    // page is served with the usual fallback line.
    auto const stream = built.stream("/app.js");
    built.replace_stream("/app.js", stream.substr(0, stream.size() - 1));
    auto const answer = ask(built.table(), "/app.js");
    ASSERT_TRUE(answer.response);
    EXPECT_EQ(answer.response->body, "<!doctype html>entry");
    EXPECT_EQ(answer.response->content_type, "text/html");
    EXPECT_EQ(answer.error_lines, "Asset `app.js` not found; fallback to app.js.html\n");
}

TEST(AssetRequestHandler, HtmlBodiesAreRepairedToUtf8AndOthersLeftAlone)
{
    // The lone \xE9 is not valid UTF-8 and becomes U+FFFD in HTML bodies, whether they are reached
    // as the root, through fallback or directly; data.bin keeps its bytes.
    std::string const broken = "<!doctype html>caf\xE9 \xE2\x82\xAC";
    std::string const repaired = "<!doctype html>caf\xEF\xBF\xBD \xE2\x82\xAC";
    TestTable const built(
        TestTable::Files { { "/index.html", broken }, { "/data.bin", broken }, { "/page.html", broken } });

    EXPECT_EQ(ask(built.table(), "/").response->body, repaired);
    EXPECT_EQ(ask(built.table(), "/page").response->body, repaired);
    EXPECT_EQ(ask(built.table(), "/page.html").response->body, repaired);
    EXPECT_EQ(ask(built.table(), "/data.bin").response->body, broken);
}

TEST(AssetRequestHandler, KeepsNoStateBetweenRequests)
{
    std::ostringstream errors;
    AssetRequestHandler const handler(page_table(), ORIGIN, errors);
    // Both calls go to one handler. Equal bodies and two logged lines show that nothing is cached
    // between requests.
    auto const first = handler.answer("kestrova://localhost/dashboard");
    auto const second = handler.answer("kestrova://localhost/dashboard");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->body, second->body);
    EXPECT_EQ(errors.str(),
        "Asset `dashboard` not found; fallback to dashboard.html\n"
        "Asset `dashboard` not found; fallback to dashboard.html\n");
}

} // namespace
