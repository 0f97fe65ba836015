/*
 * Drives the window service through the fixture's ask helper with manage and createWebview
 * messages, and checks each reply or rejection against what the fixture records. The fixture gives
 * three points to observe. m_native holds the window state that queries report. m_native_calls
 * lists the native operations a command reached, and m_window->operations lists calls sent through
 * the window layer. Tests set m_native or m_platform fields before asking, then compare the
 * replies and both call logs, checking that refused commands leave the logs empty; creation tests
 * read m_created_windows instead.
 */
#include "config/window_range.h"
#include "service_fixture.h"

#include <cmath>
#include <limits>

namespace kestrova::testing {
namespace {

using WindowService = ServiceTest;

// Builds the message the service reads: the command type and optional payload go under data.cmd,
// and a label, when given, sits beside cmd under data. A null payload is left out entirely rather
// than sent as null, so manage("setSize") yields a message missing data.cmd.payload, which is how
// the missing-key rejections below arise. With no label the service acts on the window labelled
// main.
Json manage(std::string type, Json payload = nullptr, std::optional<std::string> label = std::nullopt)
{
    Json command = { { "type", std::move(type) } };
    if (!payload.is_null())
        command["payload"] = std::move(payload);
    Json data = { { "cmd", std::move(command) } };
    // Only an engaged optional adds the key, so an empty-string label is still sent, and the
    // service refuses it as an unknown window.
    if (label)
        data["label"] = *label;
    return { { "cmd", "manage" }, { "data", std::move(data) } };
}

// Each query is answered from m_native. Inner and outer position and size both echo the single
// stored position and size, and values this test does not set, such as isFocused and theme, come
// from the fixture's initial state.
TEST_F(WindowService, QueriesAnswerWhatTheWindowReports)
{
    m_native.scale = 1.5;
    m_native.position = { -5, 7 };
    m_native.size = { 640, 480 };
    m_native.fullscreen = true;
    m_native.maximizable = false;
    m_native.window_title = "Ünïcode";
    m_native.monitors
        = { { "DP-1", { 0, 0 }, { 1920, 1080 }, 2 }, { std::nullopt, { 1920, 0 }, { 800, 600 }, 1 } };
    Json const first_monitor = { { "name", "DP-1" }, { "position", { { "x", 0 }, { "y", 0 } } },
        { "size", { { "width", 1920 }, { "height", 1080 } } }, { "scaleFactor", 2.0 } };
    // The second monitor's name is nullopt, so its expected reply carries a JSON null name.
    Json const second_monitor = { { "name", nullptr }, { "position", { { "x", 1920 }, { "y", 0 } } },
        { "size", { { "width", 800 }, { "height", 600 } } }, { "scaleFactor", 1.0 } };
    std::vector<std::pair<std::string, Json>> const cases {
        { "scaleFactor", 1.5 },
        { "innerPosition", { { "x", -5 }, { "y", 7 } } },
        { "outerPosition", { { "x", -5 }, { "y", 7 } } },
        { "innerSize", { { "width", 640 }, { "height", 480 } } },
        { "outerSize", { { "width", 640 }, { "height", 480 } } },
        { "isFullscreen", true },
        { "isMinimized", false },
        { "isMaximized", false },
        { "isFocused", false },
        { "isDecorated", true },
        { "isResizable", true },
        { "isMaximizable", false },
        { "isMinimizable", true },
        { "isClosable", true },
        { "isVisible", true },
        { "title", "Ünïcode" },
        { "theme", "light" },
        { "currentMonitor", first_monitor },
        { "primaryMonitor", first_monitor },
        { "availableMonitors", { first_monitor, second_monitor } },
    };
    for (auto const& [type, expected] : cases)
        EXPECT_EQ(ask("Window", manage(type)), reply(expected)) << type;
    // Queries only read state, so any logged native call here would mean a query acted on the
    // window.
    EXPECT_TRUE(m_native_calls.empty());
}

// Each setter must reply null and reach exactly one native call. Entries that log their arguments
// show how the payload was converted. requestUserAttention with no payload and with critical both
// log plain attention, and setMinSize is accepted with no payload at all.
TEST_F(WindowService, SettersReachTheWindowWithTheirPayload)
{
    struct Case {
        std::string type;
        Json payload;
        std::string call;
    };
    // setSize rounds fractional extents to the nearest pixel, 300.4 to 300 and 200.5 to 201.
    // 23170x23170 is 536848900 pixels, just under the 536870912 quoted in the size rejections,
    // while 1x32767 shows a single extent may reach 32767.
    std::vector<Case> const cases {
        { "center", nullptr, "center" },
        { "requestUserAttention", nullptr, "attention" },
        { "requestUserAttention", "critical", "attention" },
        { "setResizable", false, "set_resizable" },
        { "setMaximizable", false, "set_maximizable" },
        { "setMinimizable", false, "set_minimizable" },
        { "setClosable", false, "set_closable" },
        { "setTitle", "New title", "set_title New title" },
        { "maximize", nullptr, "maximize" },
        { "unmaximize", nullptr, "unmaximize" },
        { "setDecorations", false, "set_decorations" },
        { "setAlwaysOnTop", true, "set_always_on_top" },
        { "setContentProtected", true, "set_content_protected" },
        { "setSize", { { "width", 1 }, { "height", 32767 } }, "set_size 1x32767" },
        { "setSize", { { "width", 300.4 }, { "height", 200.5 } }, "set_size 300x201" },
        // The most pixels the engine draws.
        { "setSize", { { "width", 23170 }, { "height", 23170 } }, "set_size 23170x23170" },
        { "setMaxSize", { { "width", 32767 }, { "height", 32767 } }, "set_max_size" },
        { "setMinSize", nullptr, "set_min_size" },
        { "setMaxSize", { { "width", 900 }, { "height", 700 } }, "set_max_size" },
        { "setPosition", { { "x", -32768 }, { "y", 32767 } }, "set_position -32768,32767" },
        { "setFullscreen", true, "set_fullscreen" },
        { "setIcon", { { "width", 1 }, { "height", 2 }, { "rgba", { 1, 2, 3, 4, 5, 6, 7, 255 } } },
            "set_icon" },
        { "setSkipTaskbar", true, "set_skip_taskbar" },
        { "setCursorGrab", true, "set_cursor_grab" },
        { "setCursorVisible", false, "set_cursor_visible" },
        { "setCursorIcon", "pointer", "set_cursor_icon pointer" },
        { "setCursorPosition", { { "x", 3 }, { "y", 4 } }, "set_cursor_position" },
        { "setIgnoreCursorEvents", true, "set_ignore_cursor_events" },
        { "close", nullptr, "destroy" },
    };
    for (auto const& c : cases) {
        // Only the call log is reset per case; m_native keeps every change, which the checks after
        // the loop rely on.
        m_native_calls.clear();
        EXPECT_EQ(ask("Window", manage(c.type, c.payload)), reply(nullptr)) << c.type;
        EXPECT_EQ(m_native_calls, std::vector<std::string> { c.call }) << c.type << " " << c.payload.dump();
    }
    // The last setTitle, setResizable and setFullscreen payloads remain in m_native, so setters
    // update the same state the queries read.
    EXPECT_EQ(m_native.window_title, "New title");
    EXPECT_FALSE(m_native.resizable);
    EXPECT_TRUE(m_native.fullscreen);
}

TEST_F(WindowService, VisibilityMinimisingAndFocusGoThroughTheWindowLayer)
{
    // These five commands are recorded in order by the window layer and never reach the native
    // log; setFocus is recorded as focus.
    for (auto const* type : { "show", "hide", "minimize", "unminimize", "setFocus" })
        EXPECT_EQ(ask("Window", manage(type)), reply(nullptr)) << type;
    EXPECT_EQ(m_window->operations,
        (std::vector<std::string> { "show", "hide", "minimize", "unminimize", "focus" }));
    EXPECT_TRUE(m_native_calls.empty());
}

TEST_F(WindowService, TitlesTheWindowSystemCannotTakeAreRefusedBeforeItSeesThem)
{
    // A title of exactly MAX_WINDOW_TITLE_BYTES bytes is accepted and one byte more is refused,
    // and the rejection text puts that limit at 65536. A NUL byte is refused as well. The checks
    // run before the window sees the title, so after the refusals the title is still the accepted
    // longest one.
    std::string const longest(MAX_WINDOW_TITLE_BYTES, 'T');
    EXPECT_EQ(ask("Window", manage("setTitle", longest)), reply(nullptr));
    struct Case {
        std::string title;
        std::string expected;
    };
    std::vector<Case> const cases {
        { longest + "T",
            "invalid window title: 65537 bytes of UTF-8, more than the 65536 the window system takes" },
        { std::string(16777216, 'T'),
            "invalid window title: 16777216 bytes of UTF-8, more than the 65536 the window system takes" },
        { std::string("a\0b", 3),
            "invalid window title: the text holds U+0000, where the window system would cut it" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(ask("Window", manage("setTitle", c.title)), rejection(c.expected)) << c.title.size();
    EXPECT_EQ(m_native.window_title, longest);
}

TEST_F(WindowService, AWindowThatIsClosingIsUnknown)
{
    // With the native window marked not alive, queries and commands alike are refused as if no
    // window labelled main existed, and neither the window layer nor the native log sees anything.
    m_native_alive = false;
    for (auto const& [type, payload] : std::vector<std::pair<std::string, Json>> { { "title", nullptr },
             { "isVisible", nullptr }, { "isMinimized", nullptr }, { "show", nullptr }, { "setTitle", "x" } })
        EXPECT_EQ(ask("Window", manage(type, payload)), rejection("window not found: `main`")) << type;
    EXPECT_TRUE(m_window->operations.empty());
    EXPECT_TRUE(m_native_calls.empty());
}

TEST_F(WindowService, RefusesPayloadsOfTheWrongShapeOrRange)
{
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    auto const infinity = std::numeric_limits<double>::infinity();
    auto size = [](Json width, Json height) { return Json { { "width", width }, { "height", height } }; };
    auto point = [](Json x, Json y) { return Json { { "x", x }, { "y", y } }; };
    // Extents must be finite and lie from 1 to 32767 before any rounding: 0.4 and 0.6 are both
    // refused though 0.6 would round to 1, and 32767.6 is refused rather than rounded down. Width
    // is checked first, so size(0, 0) names the width.
    auto const extent_error = [](std::string name) {
        return "invalid window " + name + ": expected a finite number from 1 to 32767";
    };
    // Coordinates allow -32768 to 32767; NaN and both infinities fail the same check.
    auto const coordinate_error = [](std::string name) {
        return "invalid window " + name + ": expected a finite number from -32768 to 32767";
    };
    struct Case {
        std::string type;
        Json payload;
        std::string expected;
    };
    // Once each extent is in range, the pixel product is checked: 23171 squared is 536895241, over
    // 536870912. Decoding errors name the JSON path, such as data.cmd.payload.y for a point
    // without y. Icon checks follow decoding, range before byte count: a 2x2 icon needs 2*2*4 = 16
    // RGBA bytes, and 512x512 is 262144 pixels, above the 262042 quoted.
    std::vector<Case> const cases {
        { "setSize", size(nan, 10), extent_error("width") },
        { "setSize", size(10, infinity), extent_error("height") },
        { "setSize", size(1e10, 10), extent_error("width") },
        { "setSize", size(-1, 10), extent_error("width") },
        { "setSize", size(0, 0), extent_error("width") },
        { "setSize", size(10, 0.4), extent_error("height") },
        { "setSize", size(10, 0.6), extent_error("height") },
        { "setMinSize", size(0, 10), extent_error("width") },
        { "setMaxSize", size(10, 0), extent_error("height") },
        { "setSize", size(32767.6, 10), extent_error("width") },
        { "setMinSize", size(10, -infinity), extent_error("height") },
        { "setMaxSize", size(10, 40000), extent_error("height") },
        { "setSize", size(32767, 32767),
            "invalid window size: 32767x32767 is 1073676289 pixels, more than the 536870912 the web engine "
            "can draw" },
        { "setSize", size(23171, 23171),
            "invalid window size: 23171x23171 is 536895241 pixels, more than the 536870912 the web engine "
            "can draw" },
        { "setMinSize", size(24000, 24000),
            "invalid window minimum size: 24000x24000 is 576000000 pixels, more than the 536870912 the web "
            "engine can draw" },
        { "setPosition", point(-40000, 0), coordinate_error("x") },
        { "setPosition", point(0, 1e10), coordinate_error("y") },
        { "setPosition", point(nan, 0), coordinate_error("x") },
        { "setCursorPosition", point(-infinity, 0), coordinate_error("x") },
        { "setSize", nullptr,
            "invalid args `data.cmd.payload` for command `manage`: command manage missing required key "
            "data.cmd.payload" },
        { "setSize", size("10", 10),
            "invalid args `data.cmd.payload.width` for command `manage`: invalid type: string \"10\", "
            "expected a "
            "number" },
        { "setPosition", { { "x", 1 } },
            "invalid args `data.cmd.payload.y` for command `manage`: command manage missing required key "
            "data.cmd.payload.y" },
        { "setResizable", "yes",
            "invalid args `data.cmd.payload` for command `manage`: invalid type: string \"yes\", expected a "
            "boolean" },
        { "setFullscreen", nullptr,
            "invalid args `data.cmd.payload` for command `manage`: command manage missing required key "
            "data.cmd.payload" },
        { "setTitle", 5,
            "invalid args `data.cmd.payload` for command `manage`: invalid type: integer `5`, expected a "
            "string" },
        { "requestUserAttention", "urgent",
            "invalid args `data.cmd.payload` for command `manage`: unknown variant `urgent`, expected one of "
            "`critical`, `informational`" },
        { "setIcon", { { "width", 2 }, { "height", 2 }, { "rgba", { 0, 0, 0, 0 } } },
            "invalid icon: 2x2 pixels need 16 bytes of RGBA, got 4" },
        { "setIcon", { { "width", 0 }, { "height", 0 }, { "rgba", Json::array() } },
            "invalid icon: width and height must be from 1 to 32767" },
        { "setIcon", { { "width", 4294967296 }, { "height", 4294967296 }, { "rgba", { 0, 0, 0, 0 } } },
            "invalid icon: width and height must be from 1 to 32767" },
        { "setIcon", { { "width", 512 }, { "height", 512 }, { "rgba", Json::array() } },
            "invalid icon: 512x512 pixels, more than the 262042 the window system takes" },
        { "setIcon", { { "width", 32768 }, { "height", 1 }, { "rgba", Json::array() } },
            "invalid icon: width and height must be from 1 to 32767" },
        { "setIcon", { { "width", 1 }, { "height", 1 }, { "rgba", { 0, 0, 256, 0 } } },
            "invalid args `data.cmd.payload.rgba` for command `manage`: invalid type: integer `256`, "
            "expected a "
            "byte" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(ask("Window", manage(c.type, c.payload)), rejection(c.expected))
            << c.type << " " << c.payload.dump();
    // Every refusal above happens before the native window is reached.
    EXPECT_TRUE(m_native_calls.empty());

    // The platform's own refusal is passed on.
    m_native.cursor_error = "unknown cursor icon `banana`";
    EXPECT_EQ(ask("Window", manage("setCursorIcon", "banana")), rejection("unknown cursor icon `banana`"));
}

TEST_F(WindowService, TheEngineDrawsTheScreensPixelsSoASizeIsCountedAtTheWindowsScale)
{
    // At scale 2 each extent is doubled before the product. 11586 becomes 23172, whose square
    // 536941584 is over the limit, while 11585 gives 23170 squared, 536848900, which passes. The
    // minimum size counts the same way: 40000x16000 = 640000000. The native call still receives
    // the unscaled size.
    m_native.scale = 2;
    EXPECT_EQ(ask("Window", manage("setSize", { { "width", 11586 }, { "height", 11586 } })),
        rejection("invalid window size: 11586x11586 at scale 2 is 536941584 pixels, more than the 536870912 "
                  "the web engine can draw"));
    EXPECT_EQ(ask("Window", manage("setMinSize", { { "width", 20000 }, { "height", 8000 } })),
        rejection("invalid window minimum size: 20000x8000 at scale 2 is 640000000 pixels, more than the "
                  "536870912 the web engine can draw"));
    EXPECT_TRUE(m_native_calls.empty());
    EXPECT_EQ(ask("Window", manage("setSize", { { "width", 11585 }, { "height", 11585 } })), reply(nullptr));
    EXPECT_EQ(m_native_calls, (std::vector<std::string> { "set_size 11585x11585" }));
}

TEST_F(WindowService, ActsOnTheLabelledWindowOrRefusesIt)
{
    // Labels must match exactly: main is found, while other, an empty label and Main are refused
    // and leave the title Kestrova. An unknown type and a cmd object without a type are refused
    // too.
    EXPECT_EQ(ask("Window", manage("title", nullptr, "main")), reply("Kestrova"));
    for (auto const* label : { "other", "", "Main" })
        EXPECT_EQ(ask("Window", manage("setTitle", "x", label)),
            rejection("window not found: `" + std::string(label) + "`"));
    EXPECT_EQ(ask("Window", manage("isTransparent")), rejection("unknown window command `isTransparent`"));
    EXPECT_EQ(ask("Window", { { "cmd", "manage" }, { "data", { { "cmd", Json::object() } } } }),
        rejection("invalid args `data.cmd.type` for command `manage`: command manage missing required key "
                  "data.cmd.type"));
    EXPECT_EQ(m_native.window_title, "Kestrova");
}

TEST_F(WindowService, WaylandKeepsPositionsFromPrograms)
{
    // On Wayland both position setters and both position queries are refused by name and reach
    // nothing native. Size commands still work, and innerSize then returns the 1x2 just set.
    m_platform.system = platform::WindowSystem::Wayland;
    for (auto const& [type, payload] : std::vector<std::pair<std::string, Json>> {
             { "setPosition", { { "x", 1 }, { "y", 2 } } },
             { "setCursorPosition", { { "x", 1 }, { "y", 2 } } },
             { "innerPosition", nullptr },
             { "outerPosition", nullptr },
         })
        EXPECT_EQ(
            ask("Window", manage(type, payload)), rejection("`" + type + "` is not available on Wayland"));
    EXPECT_TRUE(m_native_calls.empty());
    EXPECT_EQ(ask("Window", manage("setSize", { { "width", 1 }, { "height", 2 } })), reply(nullptr));
    EXPECT_EQ(ask("Window", manage("innerSize")), reply({ { "width", 1 }, { "height", 2 } }));
}

TEST_F(WindowService, CreatesFurtherWindowsFromTheirTextForm)
{
    auto create = [this](Json data) {
        return ask("Window", { { "cmd", "createWebview" }, { "data", data } });
    };
    // createWebview accepts both kebab-case and camelCase keys, as min-width and minHeight show,
    // and fills a WindowSpec from them.
    EXPECT_EQ(create({ { "label", "second" }, { "title", "Second" }, { "min-width", 300 },
                  { "minHeight", 200 }, { "url", "https://example.com/" } }),
        reply(nullptr));
    ASSERT_EQ(m_created_windows.size(), 1u);
    auto const& spec = m_created_windows[0];
    EXPECT_EQ(spec.label, "second");
    EXPECT_EQ(spec.title, "Second");
    EXPECT_EQ(spec.minWidth, 300);
    EXPECT_EQ(spec.minHeight, 200);
    EXPECT_EQ(spec.url, WindowUrl(WebUrl { "https://example.com/" }));

    // With m_create_window_error set, the spec is still recorded, so the count becomes 2, but the
    // message comes back as the rejection.
    m_create_window_error = "a window labelled `second` already exists";
    EXPECT_EQ(create({ { "label", "second" } }), rejection("a window labelled `second` already exists"));
    EXPECT_EQ(m_created_windows.size(), 2u);

    struct Refusal {
        Json data;
        std::string text;
    };
    // Decoding refusals record no spec, so the count stays at 2. In the third case the fault
    // reported is always-on-top, not the null min-width, and giving both maxWidth and max-width is
    // a duplicate field.
    std::vector<Refusal> const refusals {
        { { { "label", "third" }, { "url", 5 } },
            "invalid args `data.url` for command `createWebview`: data did not match any variant of "
            "untagged enum WindowUrl" },
        { { { "width", "800" } },
            "invalid args `data.width` for command `createWebview`: invalid type: string \"800\", expected "
            "f64" },
        { { { "min-width", nullptr }, { "always-on-top", 1 } },
            "invalid args `data.always-on-top` for command `createWebview`: invalid type: integer `1`, "
            "expected a boolean" },
        { { { "label", false } },
            "invalid args `data.label` for command `createWebview`: invalid type: boolean `false`, expected "
            "a string" },
        { { { "maxWidth", 1 }, { "max-width", 2 } },
            "invalid args `data` for command `createWebview`: duplicate field `maxWidth`" },
    };
    for (auto const& refusal : refusals)
        EXPECT_EQ(create(refusal.data), rejection(refusal.text)) << refusal.data.dump();
    EXPECT_EQ(create("second"),
        rejection(
            "invalid args `data` for command `createWebview`: invalid type: string \"second\", expected a "
            "map"));
    EXPECT_EQ(m_created_windows.size(), 2u);

    // No key at all: the text form's defaults, the label "main" among them.
    m_create_window_error.reset();
    EXPECT_EQ(create(Json::object()), reply(nullptr));
    ASSERT_EQ(m_created_windows.size(), 3u);
    EXPECT_EQ(m_created_windows[2], WindowSpec {});
}

} // namespace
} // namespace kestrova::testing
