#include "serving/local_file_handler.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kestrova::PathScope;
using kestrova::serving::LocalFileRequestHandler;

// Leaves only ASCII letters, digits and "-_.~" as they are, so "/" becomes "%2F" and a space
// becomes "%20". For example, "/a b" becomes "%2Fa%20b".
std::string percent_encode(std::string_view text)
{
    // As the page script's file-address function writes a path: every reserved byte escaped.
    std::string encoded;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '.' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            // Four bytes hold "%", two hex digits and the NUL that snprintf writes.
            char escape[4];
            // %02X always gives two upper-case digits, so 0x0A becomes "%0A" and 0xFF becomes
            // "%FF".
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        }
    }
    return encoded;
}

// The body as the web view reads it: from the descriptor's current place to its end, which must
// be where the stated size says.
std::string streamed_body(kestrova::platform::SchemeResponse const& response)
{
    // A file answer carries its content only through body_file, so the in-memory body must stay
    // empty.
    EXPECT_TRUE(response.body.empty());
    EXPECT_TRUE(response.body_file.is_open());
    std::string bytes;
    char buffer[4096];
    ssize_t count;
    // The loop ends on end of file (0) and also on a read error (-1). The size check below then
    // catches a short read.
    while ((count = ::read(response.body_file.get(), buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(count));
    EXPECT_EQ(bytes.size(), response.body_file_size);
    return bytes;
}

class LocalFileScheme : public ::testing::Test {
protected:
    // The folder name joins the random seed and the test's own name, so each test of the fixture
    // works in its own folder.
    void SetUp() override
    {
        m_dir = fs::temp_directory_path()
            / ("kestrova-local-file-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed())
                + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir / "picked");
        // The file starts with the PNG signature, so its type is sniffed as image/png even though
        // the content is not a real image. The space in its name makes its address carry "%20".
        write(m_dir / "picked" / "photo one.png", std::string("\x89PNG\r\n\x1A\n-pixels", 16));
        write(m_dir / "picked" / "notes.txt", "hello");
        // secret.txt lies beside "picked", outside the granted folder, and is used as the file
        // that must be refused.
        write(m_dir / "secret.txt", "not for the page");
    }

    void TearDown() override { fs::remove_all(m_dir); }

    static void write(fs::path const& path, std::string const& bytes)
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before any test reads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::string address_of(fs::path const& path) const
    {
        return "asset://localhost/" + percent_encode(path.string());
    }

    fs::path m_dir;
    // The handler is built from this scope, and ScopeThatGrowsLaterIsSeen shows that grants made
    // after the handler exists still reach it.
    PathScope m_scope;
};

// Besides a plain request, this test checks that a query and fragment are ignored, that a port
// after the host is accepted, that the scheme matches in any letter case, and that a granted but
// missing file gives 404 with an empty body.
TEST_F(LocalFileScheme, ServesFilesInsideTheScope)
{
    m_scope.allow_directory(m_dir / "picked");
    LocalFileRequestHandler const handler(m_scope, "kestrova://localhost");
    // The conversion lets the same handler be registered with the platform. The request is built
    // from an address, a method, no headers and no top document.
    kestrova::platform::SchemeHandler const as_scheme_handler = handler;

    auto const photo = as_scheme_handler({ address_of(m_dir / "picked" / "photo one.png"), "GET", {}, {} });
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->status, 200);
    EXPECT_EQ(photo->content_type, "image/png");
    EXPECT_EQ(streamed_body(*photo), std::string("\x89PNG\r\n\x1A\n-pixels", 16));
    // The only header on a served file is Access-Control-Allow-Origin.
    ASSERT_EQ(photo->headers.size(), 1u);
    EXPECT_EQ(photo->headers[0].name, "Access-Control-Allow-Origin");

    auto const notes = handler.answer(address_of(m_dir / "picked" / "notes.txt") + "?x=1#y");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->status, 200);
    EXPECT_EQ(notes->content_type, "text/plain");
    EXPECT_EQ(streamed_body(*notes), "hello");

    auto const with_port = handler.answer(
        "asset://localhost:1430/" + percent_encode((m_dir / "picked" / "notes.txt").string()));
    ASSERT_TRUE(with_port);
    EXPECT_EQ(with_port->status, 200);
    EXPECT_EQ(streamed_body(*with_port), "hello");

    auto const upper_case
        = handler.answer("ASSET://localhost/" + percent_encode((m_dir / "picked" / "notes.txt").string()));
    ASSERT_TRUE(upper_case);
    EXPECT_EQ(upper_case->status, 200);
    EXPECT_EQ(streamed_body(*upper_case), "hello");

    auto const missing = handler.answer(address_of(m_dir / "picked" / "gone.txt"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_TRUE(missing->body.empty());
}

// Each address here must be refused: a file beside the granted folder, a path through "..", a ".."
// hidden behind encoded backslashes, a path that is not absolute, an absolute path outside the
// scope, a path with its slashes left unencoded, another host, and an empty path. In every case
// the answer is 403 with no body, no descriptor and no headers.
TEST_F(LocalFileScheme, RefusesPathsOutsideTheScopeOrWithParentComponents)
{
    m_scope.allow_directory(m_dir / "picked");
    LocalFileRequestHandler const handler(m_scope, "kestrova://localhost");
    for (auto const& address : std::vector<std::string> {
             address_of(m_dir / "secret.txt"),
             address_of(m_dir / "picked" / ".." / "picked" / "notes.txt"),
             "asset://localhost/" + percent_encode((m_dir / "picked").string()) + "%5C..%5Cnotes.txt",
             "asset://localhost/etc/passwd",
             "asset://localhost/%2Fetc%2Fpasswd",
             "asset://localhost" + (m_dir / "picked" / "notes.txt").string(),
             "asset://elsewhere/" + percent_encode((m_dir / "picked" / "notes.txt").string()),
             std::string("asset://localhost/"),
         }) {
        auto const answer = handler.answer(address);
        ASSERT_TRUE(answer) << address;
        EXPECT_EQ(answer->status, 403) << address;
        EXPECT_TRUE(answer->body.empty()) << address;
        EXPECT_FALSE(answer->body_file.is_open()) << address;
        EXPECT_TRUE(answer->headers.empty()) << address;
    }
}

// A link leading out of the folder is refused, while one that stays inside is served. An encoded
// NUL and encoded bytes that are not UTF-8 get a 403 rather than no answer, unlike the raw bytes
// in MalformedAddressGetsNoAnswer.
TEST_F(LocalFileScheme, RefusesLinksOutOfTheScopeAndBytesNoPathHolds)
{
    fs::create_symlink(m_dir / "secret.txt", m_dir / "picked" / "link-out");
    fs::create_symlink(m_dir / "picked" / "notes.txt", m_dir / "picked" / "link-in");
    m_scope.allow_directory(m_dir / "picked");
    LocalFileRequestHandler const handler(m_scope, "kestrova://localhost");
    auto const folder = "asset://localhost/" + percent_encode((m_dir / "picked").string());
    for (auto const& address : std::vector<std::string> {
             address_of(m_dir / "picked" / "link-out"),
             folder + "%2Fnotes.txt%00.png",
             folder + "%2F%FF.txt",
             folder + "%2F%C3%28.txt",
         }) {
        auto const answer = handler.answer(address);
        ASSERT_TRUE(answer) << address;
        EXPECT_EQ(answer->status, 403) << address;
        EXPECT_TRUE(answer->body.empty()) << address;
    }
    // A link that stays inside is read where it leads.
    auto const inside = handler.answer(address_of(m_dir / "picked" / "link-in"));
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->status, 200);
    EXPECT_EQ(streamed_body(*inside), "hello");
}

// With an empty scope the secret file is refused. allow_file then grants exactly that one file,
// and notes.txt in "picked" stays refused.
TEST_F(LocalFileScheme, ScopeThatGrowsLaterIsSeen)
{
    LocalFileRequestHandler const handler(m_scope, "kestrova://localhost");
    auto const address = address_of(m_dir / "secret.txt");
    EXPECT_EQ(handler.answer(address)->status, 403);
    m_scope.allow_file(m_dir / "secret.txt");
    EXPECT_EQ(handler.answer(address)->status, 200);
    EXPECT_EQ(handler.answer(address_of(m_dir / "picked" / "notes.txt"))->status, 403);
}

// None of these addresses parses: an empty string, one with no scheme, an empty scheme, a scheme
// starting with a digit, a raw space, a raw control byte and raw bytes outside ASCII. So answer()
// returns an empty optional rather than a refusal.
TEST_F(LocalFileScheme, MalformedAddressGetsNoAnswer)
{
    m_scope.allow_directory(m_dir / "picked");
    LocalFileRequestHandler const handler(m_scope, "kestrova://localhost");
    for (std::string_view address : { "", "no scheme here", "://localhost/x", "1asset://localhost/x",
             "asset://localhost/a b", "asset://localhost/\x01", "asset://localhost/\xC3\xA9" }) {
        EXPECT_FALSE(handler.answer(address)) << address;
    }
}

} // namespace
