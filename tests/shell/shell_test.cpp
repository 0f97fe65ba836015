/*
 * Tests how the shell starts: which window labels pass, the first address each window opens, and
 * how AppBuilder::run fails or ends. ShellBuildTest gives AppBuilder a factory that makes a
 * FakePlatform only when called, so platform_made shows whether a failure came before the platform
 * existed. created_windows collects the address of each window made. Runs that must end the
 * process are checked inside EXPECT_EXIT.
 */
#include "fake_platform.h"
#include "shell/shell.h"

#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Letters and decimal digits of any script pass, along with the four marks '-', '/', ':' and '_';
// spaces, dots, quotes, symbols, emoji, NUL and invalid UTF-8 fail.
TEST(WindowLabel, LettersAndDigitsOfAnyScriptAndFourMarks)
{
    struct Case {
        std::string label;
        bool valid;
    };
    std::vector<Case> const cases {
        { "main", true }, { "Main-2/a:b_c", true }, { "über", true }, { "Été", true }, { "日本", true },
        { "\u0663", true }, // ARABIC-INDIC DIGIT THREE
        { "ä", true }, { "", false }, { "main window", false }, { "main.1", false }, { "a\"b", false },
        { "a'b", false }, { "a\\b", false }, { "a<b", false }, { "a\u2028b", false }, // LINE SEPARATOR
        { "\u00b2", false }, // SUPERSCRIPT TWO: a number, not a digit
        { "e\u0301", false }, // a combining accent is a mark, not a letter
        { "\U0001F600", false }, { std::string("a\0b", 3), false }, { "\xC3", false }, // not UTF-8
        { "\xED\xA0\x80", false }, // an encoded surrogate
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_valid_window_label(c.label), c.valid) << c.label;
}

TEST(StartAddress, AWebAddressOpensAsItIsAndAPathOnTheOrigin)
{
    // The page path is not part of the start address: index.html still opens at the origin root.
    EXPECT_EQ(start_address(AppPath { "index.html" }), "kestrova://localhost/");
    EXPECT_EQ(start_address(WebUrl { "https://example.com/" }), "https://example.com/");
}

struct ShellBuildTest : ::testing::Test {
    // The process id keeps this folder apart from those of other test processes.
    fs::path base = fs::temp_directory_path() / ("kestrova-shell-" + std::to_string(::getpid()));
    bool platform_made { false };
    std::vector<std::string> created_windows;

    void SetUp() override
    {
        // A forked child runs on another thread id than the start thread; re-executing records anew.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        fs::remove_all(base);
    }
    void TearDown() override { fs::remove_all(base); }

    // One default WindowSpec unless given others; the 2x2 icon holds 16 bytes, four per pixel, all
    // 255.
    AppContext context(std::vector<WindowSpec> windows = { WindowSpec {} })
    {
        auto config = std::make_shared<AppConfig>(build_app_config());
        config->windows = std::move(windows);
        return AppContext { .config = config,
            .package_info = build_package_info(*config),
            .assets = nullptr,
            .default_window_icon = { 2, 2, std::vector<std::uint8_t>(16, 255) },
            .program_execution = {} };
    }

    // The factory captures this, so the fixture must outlive the run.
    AppBuilder builder(std::optional<fs::path> data_base, bool fail_web_view = false)
    {
        return AppBuilder([this, data_base, fail_web_view] {
            auto made = std::make_unique<testing::FakePlatform>();
            made->data_base = data_base;
            made->fail_web_view = fail_web_view;
            made->created_windows = &created_windows;
            platform_made = true;
            return made;
        });
    }
};

TEST_F(ShellBuildTest, AnInvalidLabelFailsBeforeTheLoopExists)
{
    WindowSpec spec;
    spec.label = "main window";
    // Labels are checked before the factory is called, so platform_made stays false.
    auto error = builder(base).run(context({ spec }));
    EXPECT_EQ(error.kind, "invalid window label");
    EXPECT_FALSE(platform_made);
}

TEST_F(ShellBuildTest, ADuplicateLabelFails)
{
    auto error = builder(base).run(context({ WindowSpec {}, WindowSpec {} }));
    EXPECT_EQ(error.kind, "a window with label `main` already exists");
    // The first window, with the default label main, is made before the second is refused.
    EXPECT_EQ(created_windows, (std::vector<std::string> { "kestrova://localhost/" }));
}

TEST_F(ShellBuildTest, ADataAddressIsRefusedInAnyLetterCase)
{
    // The data: scheme is matched in any letter case.
    for (auto const* url : { "data:text/html,<p>x</p>", "DATA:text/html,<p>x</p>", "Data:text/html,x" }) {
        WindowSpec spec;
        spec.url = WebUrl { url };
        auto error = builder(base).run(context({ spec }));
        EXPECT_EQ(error.to_string(), "invalid window url: data: addresses are not supported") << url;
    }
    EXPECT_TRUE(created_windows.empty());
}

TEST_F(ShellBuildTest, ADataFolderThatCannotBeCreatedFailsBeforeAnyWindow)
{
    fs::create_directories(base);
    // A plain file at base/file means base/file/share cannot be created as a folder.
    std::ofstream(base / "file") << "x";
    auto error = builder(base / "file" / "share").run(context());
    EXPECT_EQ(error.kind, "input/output error");
    EXPECT_EQ(error.to_string(), "input/output error: Not a directory (os error 20)");
    // The fake platform supplies the data folder, so it exists, but the failure comes before any
    // window.
    EXPECT_TRUE(platform_made);
    EXPECT_TRUE(created_windows.empty());
}

TEST_F(ShellBuildTest, AWebViewThatCannotBeCreatedFails)
{
    auto error = builder(base, true).run(context());
    EXPECT_EQ(error.to_string(), "failed to create the web view: no web view runtime");
}

TEST_F(ShellBuildTest, ASuccessfulBuildRunsTheLoopAndExitsWithItsCode)
{
    EXPECT_EXIT(builder(base).run(context()), ::testing::ExitedWithCode(0), "");
}

TEST_F(ShellBuildTest, TheEventLoopIsRefusedOffTheStartThread)
{
    // The _Exit(0) is reached only if run returns, and its code 0 would then fail the expectation.
    EXPECT_EXIT(
        {
            std::thread([&] { builder(base).run(context()); }).join();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(101), "an event loop must be created on the main thread");
}

} // namespace
} // namespace kestrova
