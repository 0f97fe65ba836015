/*
 * Tests how content_type_for picks a media type for a served body and its path. A byte signature
 * at the start of the body wins over the path, then text rules for HTML, XML and shell scripts
 * apply, then the path's extension decides. A path ending in lower-case ".svg" skips sniffing
 * altogether. Each test walks a table of rows through one call and prints the path or body of any
 * row that fails, and the last test checks that sniff_content_type returns an empty string for
 * common script and stylesheet starts.
 */
#include "serving/content_type.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace kestrova::serving;
using namespace std::string_literals;

// One row of a table. body is a std::string, so rows built with the s suffix keep their embedded
// NUL bytes. path and expected view string literals, which live for the whole run.
struct Case {
    std::string body;
    std::string_view path;
    std::string_view expected;
};

// Several rows give a path whose extension disagrees with the bytes, such as PNG bytes under
// "page.js" or PDF bytes under "a.html". Those rows show that the signature is chosen before the
// path is looked at.
TEST(ContentType, SniffedFromTheBodyBeforeThePath)
{
    std::string const tar = std::string(257, '\0')
        + "ustar\0"
          "00";
    // The epub body starts with the same zip signature as the plain zip row further down and
    // differs only by the text after the NUL run. The sniffer must therefore look past the shared
    // start to return application/epub+zip rather than application/zip.
    std::string const epub = "PK\x03\x04"s + std::string(26, '\0') + "mimetypeapplication/epub+zip";
    // Like epub, the opus body shares its start with the plain ogg row below. The longer
    // "OpusHead" text decides between audio/opus and audio/ogg.
    std::string const opus = "OggS\0"s + std::string(23, '\0') + "OpusHead";
    // The rows come in near pairs that share a prefix: two RIFF kinds, two starts beginning "II*",
    // two EBML starts ("webm" and "matroska"), ogg and opus, zip and epub, and two "!<arch>"
    // archives. Each member of a pair must still get its own type.
    Case const cases[] = {
        { "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "tutorials/botfather-step1.png", "image/png" },
        { "\x89PNG\r\n\x1A\n"s, "page.js", "image/png" },
        { "\xFF\xD8\xFF\xE0"s, "a", "image/jpeg" },
        { "GIF89a\x01\0"s, "a", "image/gif" },
        { "RIFF\x10\0\0\0WEBPVP8 "s, "a", "image/webp" },
        { "RIFF\x10\0\0\0WAVEfmt "s, "a", "audio/x-wav" },
        { "II*\0\x10\0\0\0CR\x02\0"s, "a", "image/x-canon-cr2" },
        { "II*\0\x08\0\0\0"s, "a", "image/tiff" },
        { "\0\0\x01\0\x01\0"s, "favicon.ico", "image/vnd.microsoft.icon" },
        { "\0\0\0\x18"
          "ftypmp42"s,
            "a.mp4", "video/mp4" },
        { "\0\0\0\x18"
          "ftypavif"s,
            "a", "image/avif" },
        { "\x1A\x45\xDF\xA3\x01\0\0\0\0\0\0\x1F"
          "B\x86\x81\x01"
          "webm"s,
            "a", "video/webm" },
        { "\x1A\x45\xDF\xA3\x01\0\0\0\0\0\0\x1F"
          "matroska"s,
            "a", "video/x-matroska" },
        { "ID3\x03\0"s, "a", "audio/mpeg" },
        { opus, "a", "audio/opus" },
        { "OggS\0\x02"s, "a", "audio/ogg" },
        { "#!AMR\n"s, "a", "audio/amr" },
        { "wOF2\0\x01\0\0"s, "a", "font/woff2" },
        { epub, "a.zip", "application/epub+zip" },
        { "PK\x03\x04\x14\0"s, "a", "application/zip" },
        { tar, "a", "application/x-tar" },
        { "\x1F\x8B\x08\0"s, "a", "application/gzip" },
        { "%PDF-1.7\n"s, "a.html", "application/pdf" },
        { "{\\rtf1\\ansi"s, "a", "application/rtf" },
        { "\0asm\x01\0\0\0"s, "a", "application/wasm" },
        { "\x7F"
          "ELF\x02\x01"s,
            "a", "application/x-executable" },
        { "!<arch>\ndebian-binary   "s, "a", "application/vnd.debian.binary-package" },
        { "!<arch>\nfoo.o/"s, "a", "application/x-unix-archive" },
    };
    // The failure message names the expected type and the path, since many bodies do not print
    // readably.
    for (auto const& test : cases)
        EXPECT_EQ(content_type_for(test.body, test.path), test.expected)
            << test.expected << " for " << test.path;
}

// The rows show the text rules. Leading whitespace and byte-order marks are skipped, and tag names
// match in any letter case. A tag only counts when ">" or a space follows it, and "<!--" counts as
// HTML. When no rule matches, the extension decides: "<article>" under a.json gives
// application/json. "#!" alone is not enough, and the .txt extension then gives text/plain, while
// "#!a" is a script.
TEST(ContentType, TextRules)
{
    Case const cases[] = {
        { "<!doctype html>\n<html>", "dashboard", "text/html" },
        { "<!DOCTYPE HTML>", "x.js", "text/html" },
        { " \t\r\n\f<html lang=en>", "a.css", "text/html" },
        { "<P>", "a", "text/html" },
        { "<b>bold</b>", "a.txt", "text/html" },
        { "<!-- note -->", "a.json", "text/html" },
        { "<br>", "a.json", "text/html" },
        // The tag must be followed by ">" or a space.
        { "<bodyx>", "a.txt", "text/plain" },
        { "<a", "a.txt", "text/plain" },
        { "<article>", "a.json", "application/json" },
        { "<?xml version=\"1.0\"?>", "a", "text/xml" },
        { "\xEF\xBB\xBF  <?XML version=\"1.0\"?>", "a", "text/xml" },
        { " \xEF\xBB\xBF\xEF\xBB\xBF<?xml", "a", "text/xml" },
        { "#!/bin/sh\n", "run", "text/x-shellscript" },
        { "#!", "run.txt", "text/plain" },
        { "#!a", "run.txt", "text/x-shellscript" },
    };
    for (auto const& test : cases)
        EXPECT_EQ(content_type_for(test.body, test.path), test.expected) << test.body;
}

// The body "a" matches no signature and no text rule, so the extension alone is left. An unknown
// or absent extension gives text/html, including ".png", which is only known by its signature.
// Only the text after the last dot of the whole path counts, so "v1.2/readme" yields "2/readme".
// The match is case-sensitive, so "APP.JS" is not script. An empty body still takes its type from
// the extension.
TEST(ContentType, ByExtensionWhenNothingIsSniffed)
{
    Case const cases[] = {
        { "(function(){\"use strict\";", "assets/index-CJpe05xx.js", "text/javascript" },
        { "import{a as b}from\"./x.js\";", "app.mjs", "text/javascript" },
        { "*,:before,:after{box-sizing:border-box}", "assets/index-xKRCLr7N.css", "text/css" },
        { "/*! tailwindcss v3 */", "a.less", "text/css" },
        { "a", "a.sass", "text/css" },
        { "a", "a.styl", "text/css" },
        { "a,b\n1,2", "data.csv", "text/csv" },
        { "a", "page.html", "text/html" },
        { "a", "favicon.ico", "image/vnd.microsoft.icon" },
        { "{\"a\":1}", "api/config.json", "application/json" },
        { "{}", "x.jsonld", "application/ld+json" },
        { "a", "clip.mp4", "video/mp4" },
        { "a", "blob.bin", "application/octet-stream" },
        { "a", "doc.rtf", "application/rtf" },
        { "a", "notes.txt", "text/plain" },
        // Letter case counts; the piece is taken after the last dot of the whole path.
        { "a", "APP.JS", "text/html" },
        { "a", "tutorials/botfather-step1.png", "text/html" },
        { "a", "archive.tar.gz", "text/html" },
        { "a", "v1.2/readme", "text/html" },
        { "a", "dashboard", "text/html" },
        { "a", "", "text/html" },
        { "a", "trailing.", "text/html" },
        { "", "a.css", "text/css" },
    };
    for (auto const& test : cases)
        EXPECT_EQ(content_type_for(test.body, test.path), test.expected) << test.path;
}

// The ".svg" check is case-sensitive and comes before sniffing. PNG bytes under a.svg still give
// image/svg+xml, while "a.SVG" falls through to sniffing and gets text/html.
TEST(ContentType, SvgPathsSkipSniffing)
{
    EXPECT_EQ(content_type_for("<!doctype html>\n<html>", "kestrova.svg"), "image/svg+xml");
    EXPECT_EQ(content_type_for("\x89PNG\r\n\x1A\n", "a.svg"), "image/svg+xml");
    EXPECT_EQ(content_type_for("<!doctype html>\n<html>", "a.SVG"), "text/html");
    EXPECT_EQ(content_type_for("<!doctype html>\n<html>", "a.png"), "text/html");
}

// The "GIF" and "ID3" entries share their first letters with signature rows of the first test.
// Returning empty for them shows that those letters alone are not a signature.
TEST(ContentType, ScriptAndStylesheetStartsMatchNoSignature)
{
    // Starts that a page build's script bundles and stylesheets have.
    for (std::string_view text :
        { "(function(){const t=document.createElement(\"link\").relList;", "var e=Object.defineProperty;",
            "import{r as e}from\"./vendor.js\";", "const e=\"", "function e(t){", "!function(e,t){",
            "\"use strict\";", "/*! tailwindcss v3.4.1 | MIT License */", "*,:before,:after{",
            "@charset \"UTF-8\";", ":root{--x:1}", "html{line-height:1.5}", "MAC = 1;", "BM = {}", "GIF = 1",
            "ID3 = 2", "dex\n", "qoif" }) {
        // An empty result is what sends content_type_for on to the extension lookup in the test
        // above.
        EXPECT_EQ(sniff_content_type(text), "") << text;
    }
}

} // namespace
