/*
 * Tests window_spec_from_json, which turns a JSON window object into a WindowSpec. The cases cover
 * the defaults for missing keys, hyphenated spellings that stand for camelCase keys, and pairs
 * that only count when both halves are set. They also cover how a url text is classified and the
 * WindowSpecError it throws, with the key and message. Every text passes through the local parse
 * helper, which reads it as ordered_json, so keys keep the order they are written in.
 */
#include "config/window_spec.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kestrova {
namespace {

using json = nlohmann::ordered_json;

// Malformed JSON would throw the JSON library's own parse error here. Every text in this file is
// valid JSON, so any failure the tests expect comes from the conversion.
WindowSpec parse(char const* text)
{
    return window_spec_from_json(json::parse(text));
}

TEST(WindowSpecText, NoKeysGiveTheTextFormDefaults)
{
    auto spec = parse("{}");
    EXPECT_EQ(spec.label, "main");
    EXPECT_EQ(spec.url, WindowUrl(AppPath { "index.html" }));
    EXPECT_EQ(spec.width, 800);
    EXPECT_EQ(spec.height, 600);
    EXPECT_EQ(spec.title, DEFAULT_WINDOW_TITLE);
    EXPECT_TRUE(spec.resizable);
    EXPECT_TRUE(spec.visible);
    EXPECT_TRUE(spec.decorations);
    EXPECT_TRUE(spec.fileDropEnabled);
    EXPECT_FALSE(spec.center);
    // Comparing with a default-constructed spec ties the struct's own defaults to the text form's
    // defaults, so changing one without the other fails here.
    EXPECT_EQ(spec, WindowSpec {});
}

TEST(WindowSpecText, HyphenatedAliasesMeanTheSameKeys)
{
    struct Case {
        char const* camel;
        char const* hyphenated;
    };
    Case const cases[] = {
        { R"({"userAgent": "agent"})", R"({"user-agent": "agent"})" },
        { R"({"fileDropEnabled": false})", R"({"file-drop-enabled": false})" },
        { R"({"minWidth": 10})", R"({"min-width": 10})" },
        { R"({"minHeight": 10})", R"({"min-height": 10})" },
        { R"({"maxWidth": 10})", R"({"max-width": 10})" },
        { R"({"maxHeight": 10})", R"({"max-height": 10})" },
        { R"({"alwaysOnTop": true})", R"({"always-on-top": true})" },
        { R"({"contentProtected": true})", R"({"content-protected": true})" },
        { R"({"skipTaskbar": true})", R"({"skip-taskbar": true})" },
        { R"({"titleBarStyle": "Overlay"})", R"({"title-bar-style": "Overlay"})" },
        { R"({"hiddenTitle": true})", R"({"hidden-title": true})" },
        { R"({"acceptFirstMouse": true})", R"({"accept-first-mouse": true})" },
        { R"({"tabbingIdentifier": "t"})", R"({"tabbing-identifier": "t"})" },
        { R"({"additionalBrowserArgs": "--x"})", R"({"additional-browser-args": "--x"})" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.hyphenated);
        auto camel = parse(test.camel);
        // This keeps the next check from passing vacuously. If the camel key were ignored, both
        // parses would equal the default and still compare equal.
        EXPECT_NE(camel, WindowSpec {});
        EXPECT_EQ(parse(test.hyphenated), camel);
    }
}

TEST(WindowSpecText, ReadsEveryField)
{
    // A width of 300.5 shows that sizes are read as doubles rather than truncated to integers.
    auto spec = parse(R"({"label": "second", "url": "other.html", "center": true, "x": 5, "y": 6,
        "width": 300.5, "height": 200, "resizable": false, "maximizable": false, "minimizable": false,
        "closable": false, "title": "T", "fullscreen": true, "focus": false, "transparent": true,
        "maximized": true, "visible": false, "decorations": false, "theme": "dark"})");
    EXPECT_EQ(spec.label, "second");
    EXPECT_EQ(spec.url, WindowUrl(AppPath { "other.html" }));
    EXPECT_TRUE(spec.center);
    EXPECT_EQ(spec.width, 300.5);
    EXPECT_EQ(spec.height, 200);
    EXPECT_FALSE(spec.resizable || spec.maximizable || spec.minimizable || spec.closable || spec.focus
        || spec.visible || spec.decorations);
    EXPECT_TRUE(spec.fullscreen && spec.transparent && spec.maximized);
    EXPECT_EQ(spec.title, "T");
    EXPECT_EQ(spec.theme, Theme::Dark);
    // window_position answers here only because both x and y are present.
    EXPECT_EQ(window_position(spec)->x, 5);
}

TEST(WindowSpecText, PairsApplyOnlyWhenBothValuesArePresent)
{
    EXPECT_FALSE(window_min_size(parse(R"({"minWidth": 100})")));
    EXPECT_FALSE(window_max_size(parse(R"({"maxHeight": 100})")));
    EXPECT_FALSE(window_position(parse(R"({"x": 100})")));
    // An explicit null counts as absent, so y alone still gives no position.
    EXPECT_FALSE(window_position(parse(R"({"y": 100, "x": null})")));

    // Camel and hyphenated spellings can be mixed in one object, and both halves of each pair are
    // still filled.
    auto spec
        = parse(R"({"min-width": 100, "minHeight": 50, "maxWidth": 900, "max-height": 700, "x": 1, "y": 2})");
    EXPECT_EQ(window_min_size(spec)->width, 100);
    EXPECT_EQ(window_min_size(spec)->height, 50);
    EXPECT_EQ(window_max_size(spec)->width, 900);
    EXPECT_EQ(window_max_size(spec)->height, 700);
    EXPECT_EQ(window_position(spec)->y, 2);
}

TEST(WindowSpecText, UrlIsAWebAddressOnlyWhenAbsolute)
{
    struct Case {
        char const* text;
        WindowUrl expected;
    };
    // The cases expect a WebUrl only for texts that start with a scheme, such as https: or about:.
    // A colon later in a relative path, a leading slash or an empty text still gives an AppPath.
    Case const cases[] = {
        { R"({"url": "https://example.com/a"})", WebUrl { "https://example.com/a" } },
        { R"({"url": "about:blank"})", WebUrl { "about:blank" } },
        { R"({"url": "index.html"})", AppPath { "index.html" } },
        { R"({"url": "/settings"})", AppPath { "/settings" } },
        { R"({"url": "dir/page:1"})", AppPath { "dir/page:1" } },
        { R"({"url": ""})", AppPath { "" } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(parse(test.text).url, test.expected);
    }
}

TEST(WindowSpecText, RefusesBadValuesNamingTheKeyAsWritten)
{
    struct Case {
        char const* text;
        char const* key;
        char const* message;
    };
    // The key is reported as written, so max-height keeps its hyphens. Errors that belong to no
    // single key, such as a duplicate given through an alias or a top level that is not an object,
    // carry an empty key. The duplicate is named by its camel form even though the hyphenated
    // spelling came second.
    Case const cases[] = {
        { R"({"url": 5})", "url", "data did not match any variant of untagged enum WindowUrl" },
        { R"({"url": null})", "url", "data did not match any variant of untagged enum WindowUrl" },
        { R"({"url": {"path": "x"}})", "url", "data did not match any variant of untagged enum WindowUrl" },
        { R"({"width": "wide"})", "width", "invalid type: string \"wide\", expected f64" },
        { R"({"max-height": true})", "max-height", "invalid type: boolean `true`, expected f64" },
        { R"({"label": 1})", "label", "invalid type: integer `1`, expected a string" },
        { R"({"visible": 1})", "visible", "invalid type: integer `1`, expected a boolean" },
        { R"({"title": null})", "title", "invalid type: null, expected a string" },
        { R"({"theme": "blue"})", "theme", "unknown variant `blue`, expected `light` or `dark`" },
        { R"({"minWidth": 1, "min-width": 2})", "", "duplicate field `minWidth`" },
        { R"([])", "", "invalid type: sequence, expected struct WindowConfig" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.text);
        try {
            parse(test.text);
            // This line is reached only if parse returned. An exception of any other type escapes
            // the catch and fails the test on its own.
            ADD_FAILURE() << "accepted";
        } catch (WindowSpecError const& error) {
            EXPECT_EQ(error.key, test.key);
            EXPECT_STREQ(error.what(), test.message);
        }
    }
}

} // namespace
} // namespace kestrova
