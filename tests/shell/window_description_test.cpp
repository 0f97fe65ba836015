/*
 * Tests window_description, which turns a WindowSpec into either a platform WindowDescription or a
 * WindowValueError naming the field at fault. Numbers are rounded to whole pixels and must be
 * finite and inside the window system's range. The size and the minimum size must also stay within
 * the pixel count the web engine draws. Texts are checked for length and NUL, and the user agent
 * for the header grammar the web view takes. window_extent, set_window_extent and
 * window_coordinate are checked at the ends of their ranges.
 */
#include "shell/window_description.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace kestrova {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

TEST(WindowDescription, TakesTheSpecsValuesRounded)
{
    WindowSpec spec;
    spec.title = "Kestrova";
    // Values round to the nearest pixel, with .5 going up: 1200.4 gives 1200, 799.6 gives 800 and
    // 30.5 gives 31.
    spec.width = 1200.4;
    spec.height = 799.6;
    spec.x = -20;
    spec.y = 30.5;
    spec.minWidth = 300;
    spec.minHeight = 200;
    // Half a pair is no pair: no maximum size.
    spec.maxWidth = 900;
    spec.theme = Theme::Dark;
    spec.alwaysOnTop = true;

    auto description = std::get<platform::WindowDescription>(window_description(spec));
    EXPECT_EQ(description.title, "Kestrova");
    EXPECT_EQ(description.inner_size, (platform::PixelSize { 1200, 800 }));
    EXPECT_EQ(description.position, (platform::PixelPoint { -20, 31 }));
    EXPECT_EQ(description.min_size, (platform::PixelSize { 300, 200 }));
    EXPECT_FALSE(description.max_size);
    EXPECT_EQ(description.theme, platform::WindowTheme::Dark);
    EXPECT_TRUE(description.always_on_top);
}

// Each case breaks one value and expects that field's message. A field that belongs to a pair gets
// its partner set too, since a lone half is not used.
TEST(WindowDescription, RefusesNumbersOutsideTheWindowSystemsRange)
{
    struct Case {
        void (*set)(WindowSpec&);
        char const* message;
    };
    for (auto const& [set, message] : {
             Case { [](WindowSpec& s) { s.width = NaN; },
                 "invalid window width: expected a finite number from 0 to 32767" },
             Case { [](WindowSpec& s) { s.height = -1; },
                 "invalid window height: expected a finite number from 0 to 32767" },
             Case { [](WindowSpec& s) { s.width = 1e10; },
                 "invalid window width: expected a finite number from 0 to 32767" },
             Case { [](WindowSpec& s) {
                       s.x = INF;
                       s.y = 0;
                   },
                 "invalid window x: expected a finite number from -32768 to 32767" },
             Case { [](WindowSpec& s) {
                       s.x = 0;
                       s.y = -40000;
                   },
                 "invalid window y: expected a finite number from -32768 to 32767" },
             Case { [](WindowSpec& s) {
                       s.minWidth = 10;
                       s.minHeight = NaN;
                   },
                 "invalid window minHeight: expected a finite number from 0 to 32767" },
             Case { [](WindowSpec& s) {
                       s.maxWidth = 3e9;
                       s.maxHeight = 10;
                   },
                 "invalid window maxWidth: expected a finite number from 0 to 32767" },
             // More pixels than the engine draws: its web process would crash at every load.
             Case { [](WindowSpec& s) {
                       // Each side passes the range check alone; only the product fails, and the
                       // minimum size is held to the same pixel count.
                       s.width = 32767;
                       s.height = 32767;
                   },
                 "invalid window size: 32767x32767 is 1073676289 pixels, more than the 536870912 the web "
                 "engine can draw" },
             Case { [](WindowSpec& s) {
                       s.minWidth = 24000;
                       s.minHeight = 24000;
                   },
                 "invalid window minimum size: 24000x24000 is 576000000 pixels, more than the 536870912 "
                 "the web engine can draw" },
         }) {
        // A fresh default spec per case means the message can only come from the value the case
        // set.
        WindowSpec spec;
        set(spec);
        auto result = window_description(spec);
        // ASSERT ends the case before std::get could throw bad_variant_access.
        ASSERT_TRUE(std::holds_alternative<WindowValueError>(result)) << message;
        EXPECT_EQ(std::get<WindowValueError>(result).message, message);
    }
}

TEST(WindowDescription, RefusesTextsTheWindowSystemOrTheViewWouldCutOrCannotTake)
{
    struct Case {
        void (*set)(WindowSpec&);
        char const* message;
    };
    for (auto const& [set, message] : {
             // The length is counted in UTF-8 bytes, not characters.
             Case { [](WindowSpec& s) { s.title = std::string(17000000, 'T'); },
                 "invalid window title: 17000000 bytes of UTF-8, more than the 65536 the window system "
                 "takes" },
             Case { [](WindowSpec& s) { s.title = std::string("a\0b", 3); },
                 "invalid window title: the text holds U+0000, where the window system would cut it" },
             Case { [](WindowSpec& s) { s.userAgent = std::string("Agent\0/1", 8); },
                 "invalid window userAgent: it holds U+0000, where the web view would cut it" },
         }) {
        WindowSpec spec;
        set(spec);
        auto result = window_description(spec);
        ASSERT_TRUE(std::holds_alternative<WindowValueError>(result)) << message;
        EXPECT_EQ(std::get<WindowValueError>(result).message, message);
    }
    // A title of exactly MAX_WINDOW_TITLE_BYTES is accepted; only a longer one is refused.
    WindowSpec longest;
    longest.title = std::string(MAX_WINDOW_TITLE_BYTES, 'T');
    EXPECT_TRUE(std::holds_alternative<platform::WindowDescription>(window_description(longest)));
}

TEST(WindowDescription, TakesOnlyAUserAgentTheWebViewTakes)
{
    // What the engine refuses it writes an assertion about on standard error and ignores.
    constexpr char const* LINE_BREAK
        = "invalid window userAgent: it holds a line break, which a request header cannot carry";
    constexpr char const* NOT_A_HEADER = "invalid window userAgent: the web view takes only products such as "
                                         "`Name/1.0` and comments in parentheses, separated by spaces";
    struct Case {
        std::string agent;
        char const* refusal;
    };
    // A null refusal means accepted. A product is Name or Name/version. Comments may nest, hold a
    // backslash-escaped parenthesis and characters up to U+00FF, and tokens may be split by tabs
    // or several spaces, or by nothing after a comment. Refused: leading or trailing space, an
    // empty or second version, a leading comment, unbalanced parentheses, commas, quotes,
    // non-ASCII in a product, control bytes, and an escaped last parenthesis, which leaves the
    // comment open. A CR or LF gets the line-break message even where the grammar would also fail,
    // so that check comes first.
    std::vector<Case> const cases {
        { "", nullptr },
        { "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5", nullptr },
        { "Agent/1 (a (nested) comment \\) with a quoted parenthesis)", nullptr },
        { "Agent\t(tab)  two/2(no space)next", nullptr },
        { "Agent (caf\u00e9 \u00ff)", nullptr },
        { "Agent/1\r\nX-Injected: 1", LINE_BREAK },
        { "Agent\n", LINE_BREAK },
        { "\rAgent", LINE_BREAK },
        { " Agent", NOT_A_HEADER },
        { "Agent ", NOT_A_HEADER },
        { "Agent/", NOT_A_HEADER },
        { "Agent/1/2", NOT_A_HEADER },
        { "(comment) Agent", NOT_A_HEADER },
        { "Agent (unclosed", NOT_A_HEADER },
        { "Agent (closed) )", NOT_A_HEADER },
        { "Agent (quoted end\\)", NOT_A_HEADER },
        { "Agent, Other", NOT_A_HEADER },
        { "Agent \"quoted\"", NOT_A_HEADER },
        { "Caf\u00e9/1", NOT_A_HEADER },
        { "Agent (\u0100)", NOT_A_HEADER },
        { "Agent (\u20ac)", NOT_A_HEADER },
        { "Agent (\x01)", NOT_A_HEADER },
        { "Agent (\x7f)", NOT_A_HEADER },
    };
    for (auto const& [agent, refusal] : cases) {
        WindowSpec spec;
        spec.userAgent = agent;
        auto result = window_description(spec);
        if (!refusal) {
            ASSERT_TRUE(std::holds_alternative<platform::WindowDescription>(result)) << agent;
            // An accepted agent passes through unchanged, the empty one included.
            EXPECT_EQ(std::get<platform::WindowDescription>(result).user_agent, agent);
        } else {
            ASSERT_TRUE(std::holds_alternative<WindowValueError>(result)) << agent;
            EXPECT_EQ(std::get<WindowValueError>(result).message, refusal) << agent;
        }
    }
}

TEST(WindowDescription, TheRangesEndsAreAccepted)
{
    // Coordinates run from -32768 to 32767, and extents from 0 for a window being described.
    EXPECT_EQ(std::get<int>(window_coordinate(-32768, "x")), -32768);
    EXPECT_EQ(std::get<int>(window_coordinate(32767, "x")), 32767);
    EXPECT_EQ(std::get<int>(window_extent(0, "width")), 0);
    // A size set on an open window starts at 1.
    EXPECT_EQ(std::get<int>(set_window_extent(1, "width")), 1);
    // 0.99 would round to 1 yet is refused, so the bound applies to the number as given.
    EXPECT_TRUE(std::holds_alternative<WindowValueError>(set_window_extent(0.99, "width")));
    EXPECT_TRUE(std::holds_alternative<WindowValueError>(window_extent(32767.6, "width")));

    // The most pixels the engine draws, and a maximum that is only a limit.
    WindowSpec largest;
    // 23170 squared is 536848900, within 536870912, while 23171 squared, 536895241, would exceed
    // it; the 32767 maximum passes although its square is far above.
    largest.width = largest.height = 23170;
    largest.minWidth = largest.minHeight = 23170;
    largest.maxWidth = largest.maxHeight = 32767;
    EXPECT_TRUE(std::holds_alternative<platform::WindowDescription>(window_description(largest)));
}

} // namespace
} // namespace kestrova
