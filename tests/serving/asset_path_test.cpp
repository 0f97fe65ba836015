#include "config/app_origin.h"
#include "serving/asset_path.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace {

using namespace kestrova;
using namespace kestrova::serving;
using namespace kestrova::text;

struct TextCase {
    std::string_view input;
    std::string_view expected;
};

TEST(AssetRequestPath, FromSchemeFormAddresses)
{
    constexpr TextCase CASES[] = {
        { "kestrova://localhost/", "index.html" },
        { "kestrova://localhost", "index.html" },
        { "kestrova://localhost/?tab=1", "index.html" },
        { "kestrova://localhost/#top", "index.html" },
        { "kestrova://localhost/index.html", "index.html" },
        { "kestrova://localhost/dashboard", "dashboard" },
        { "kestrova://localhost/dashboard?x=/y#z", "dashboard" },
        { "kestrova://localhost/assets/index-xKRCLr7N.css/", "assets/index-xKRCLr7N.css" },
        // Only the last of several trailing slashes goes.
        { "kestrova://localhost/a//", "a/" },
        { "kestrova://localhost//assets/x.js", "/assets/x.js" },
        { "kestrova://localhost/index%2Ehtml", "index.html" },
        { "kestrova://localhost/a%2Fb%5Cc", "a/b\\c" },
        { "kestrova://localhost/what%3Fnot", "what?not" },
        { "kestrova://localhost/a+b%20c", "a+b c" },
        { "kestrova://localhost/100%", "100%" },
        { "kestrova://localhost/%zz%4", "%zz%4" },
        { "kestrova://localhost/%e2%82%ac", "\xE2\x82\xAC" },
        { "kestrova://localhost/bad%FFbyte",
            "bad\xEF\xBF\xBD"
            "byte" },
        // A port on the origin's host is part of the origin, not of the path.
        { "kestrova://localhost:8080/dashboard", "dashboard" },
        { "kestrova://localhost:8080/dashboard?x=1", "dashboard" },
        { "kestrova://localhost:8080", "index.html" },
        { "kestrova://localhost:8080/", "index.html" },
        { "kestrova://localhost:/dashboard", "dashboard" },
        { "kestrova://localhost:1/a:2/b", "a:2/b" },
        // Digits that do not end at a "/" are no port.
        { "kestrova://localhost:80x/dashboard", "80x/dashboard" },
        // The first character goes whatever it is.
        { "kestrova://localhostXdashboard", "dashboard" },
        { "kestrova://localhost%C3%A9x", "x" },
        // The scheme in any letter case is the origin's; the host is compared as written.
        { "KESTROVA://localhost/dashboard", "dashboard" },
        { "Kestrova://localhost:8080/a", "a" },
        { "kestrova://LOCALHOST/dashboard", "index.html" },
        { "kestrovb://localhost/dashboard", "index.html" },
        // An address on another origin counts as the empty path.
        { "https://kestrova.localhost/dashboard", "index.html" },
        { "", "index.html" },
    };
    for (auto const& test : CASES)
        EXPECT_EQ(asset_request_path(test.input, APP_ORIGIN), test.expected) << test.input;
}

TEST(AssetPathFromText, KeyFormOfTexts)
{
    constexpr TextCase CASES[] = {
        { "index.html", "/index.html" },
        { "/index.html", "/index.html" },
        { "assets/index-CJpe05xx.js", "/assets/index-CJpe05xx.js" },
        { "assets//index-CJpe05xx.js", "/assets/index-CJpe05xx.js" },
        { "assets\\index-CJpe05xx.js", "/assets/index-CJpe05xx.js" },
        { "/assets/index-CJpe05xx.js", "/assets/index-CJpe05xx.js" },
        { "./assets/./index-CJpe05xx.js", "/assets/index-CJpe05xx.js" },
        { "assets/index-xKRCLr7N.css/", "/assets/index-xKRCLr7N.css" },
        { "assets/../index.html", "/assets/../index.html" },
        { "..", "/.." },
        { "", "/" },
        { "/", "/" },
        { "/./\\//", "/" },
        // Two separators without both a server and a share name are just separators.
        { "//assets", "/assets" },
        { "//assets/", "/assets" },
        { "\\\\\\x", "/x" },
        // Windows path prefixes stay in front as written, without a root.
        { "C:", "C:" },
        { "c:/index.html", "c:/index.html" },
        { "C:index.html", "C:/index.html" },
        { "//assets/index-CJpe05xx.js", "//assets/index-CJpe05xx.js" },
        { "\\\\server\\share\\a\\\\b", "\\\\server\\share/a/b" },
        { "//server/share/", "//server/share" },
        { "\\\\?\\C:\\index.html", "\\\\?\\C:/index.html" },
        { "\\\\?\\UNC\\server\\share\\x", "\\\\?\\UNC\\server\\share/x" },
        { "//./pipe/name", "//./pipe/name" },
        { "\\/./", "\\/./" },
        { "1:/x", "/1:/x" },
    };
    for (auto const& test : CASES)
        EXPECT_EQ(asset_path_from_text(test.input), test.expected) << test.input;
}

TEST(Utf8Repair, ReplacesEachMaximalInvalidSubpart)
{
    constexpr TextCase CASES[] = {
        { "plain", "plain" },
        { "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" },
        { "a\x80"
          "b",
            "a\xEF\xBF\xBD"
            "b" },
        // A truncated three-byte sequence is one subpart; the byte after it starts afresh.
        { "\xE2\x82"
          "A",
            "\xEF\xBF\xBD"
            "A" },
        { "\xE2\x82", "\xEF\xBF\xBD" },
        // Overlong and surrogate forms: every byte is its own subpart.
        { "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "\xFF", "\xEF\xBF\xBD" },
    };
    for (auto const& test : CASES) {
        EXPECT_EQ(repair_utf8(test.input), test.expected) << test.input;
        EXPECT_EQ(is_valid_utf8(test.input), test.input == test.expected) << test.input;
    }
}

} // namespace
