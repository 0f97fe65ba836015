#include "fake_platform.h"
#include "shell/shell_window.h"

#include <gtest/gtest.h>
#include <thread>

namespace kestrova {
namespace {

struct ShellWindowTest : ::testing::Test {
    testing::FakePlatform platform;
    testing::FakeNativeWindow* native { nullptr };

    std::shared_ptr<ShellWindow> make_window(bool visible = true)
    {
        auto window = std::make_shared<ShellWindow>("main", platform, ShellWindow::Handlers {}, visible);
        auto owned = std::make_unique<testing::FakeNativeWindow>(&platform.native_calls);
        native = owned.get();
        window->attach(std::move(owned));
        window->on_document_committed();
        return window;
    }
};

TEST_F(ShellWindowTest, TheLastReferenceDroppedOnAWorkerReleasesTheWindowOnTheLoop)
{
    struct RecordingNative final : testing::FakeNativeWindow {
        using FakeNativeWindow::FakeNativeWindow;
        std::thread::id* released_on;
        ~RecordingNative() override { *released_on = std::this_thread::get_id(); }
    };
    std::thread::id released_on;
    auto window = ShellWindow::create("main", platform, ShellWindow::Handlers {}, true);
    auto native = std::make_unique<RecordingNative>(&platform.native_calls);
    native->released_on = &released_on;
    window->attach(std::move(native));

    std::thread worker([handle = std::move(window)]() mutable { handle.reset(); });
    worker.join();
    EXPECT_EQ(released_on, std::thread::id {});
    ASSERT_EQ(platform.posted.size(), 1u);
    platform.run_posted();
    EXPECT_EQ(released_on, std::this_thread::get_id());
}

TEST_F(ShellWindowTest, HideAndShowTouchTheNativeWindowOnlyWhenTheFlagChanges)
{
    auto window = make_window();
    EXPECT_TRUE(window->show());
    EXPECT_TRUE(window->hide());
    EXPECT_TRUE(window->hide());
    EXPECT_TRUE(window->show());
    EXPECT_EQ(platform.native_calls, (std::vector<std::string> { "hide", "show" }));
}

TEST_F(ShellWindowTest, FocusAsksForTheForegroundOnlyForAVisibleUnminimisedBackgroundWindow)
{
    auto window = make_window();
    native->foreground = true;
    window->focus();
    EXPECT_TRUE(platform.native_calls.empty());

    native->foreground = false;
    window->focus();
    EXPECT_EQ(platform.native_calls, (std::vector<std::string> { "bring_to_foreground" }));

    platform.native_calls.clear();
    window->hide();
    window->focus();
    EXPECT_EQ(platform.native_calls, (std::vector<std::string> { "hide" }));
}

TEST_F(ShellWindowTest, OnlyTheLayersOwnMinimiseHoldsFocusBack)
{
    auto window = make_window();
    window->minimize();
    window->show();
    window->focus();
    EXPECT_EQ(platform.native_calls, (std::vector<std::string> { "minimize" }));
    window->unminimize();
    window->focus();
    EXPECT_EQ(platform.native_calls,
        (std::vector<std::string> { "minimize", "unminimize", "bring_to_foreground" }));
}

TEST_F(ShellWindowTest, RequestsFromOtherThreadsArePostedToTheLoop)
{
    auto window = make_window();
    bool hidden = false;
    std::thread([&] { hidden = window->hide(); }).join();
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(platform.native_calls.empty());
    platform.run_posted();
    EXPECT_EQ(platform.native_calls, (std::vector<std::string> { "hide" }));

    std::thread([&] { window->run_in_app_page("x()", std::nullopt); }).join();
    platform.run_posted();
    EXPECT_EQ(platform.native_calls.back(), "evaluate " + app_origin_only("x()"));
}

TEST_F(ShellWindowTest, APostAfterTheLoopStoppedFails)
{
    auto window = make_window();
    platform.stopped = true;
    bool shown = true;
    std::thread([&] { shown = window->show(); }).join();
    EXPECT_FALSE(shown);
}

TEST_F(ShellWindowTest, APostedRequestForADroppedWindowDoesNothing)
{
    auto window = make_window();
    std::thread([&] { window->hide(); }).join();
    window.reset();
    platform.run_posted();
    EXPECT_TRUE(platform.native_calls.empty());
}

TEST_F(ShellWindowTest, AWindowWhoseWebProcessEndedIsReportedAndLoadsItsPageAgain)
{
    std::vector<std::string> reported;
    ShellWindow::Handlers handlers;
    handlers.web_process_ended = [&](ShellWindow& window, platform::WebProcessEnd reason) {
        reported.push_back(web_process_ended_line(window.label(), reason));
        platform.native_calls.push_back("reported");
    };
    auto window = std::make_shared<ShellWindow>("second", platform, std::move(handlers), true);
    window->attach(std::make_unique<testing::FakeNativeWindow>(&platform.native_calls));
    window->on_web_process_ended(platform::WebProcessEnd::Crashed);
    window->on_web_process_ended(platform::WebProcessEnd::ExceededMemoryLimit);
    window->on_web_process_ended(platform::WebProcessEnd::TerminatedByApi);
    EXPECT_EQ(reported,
        (std::vector<std::string> {
            "web-process-terminated: window `second`, reason crashed; loading its page again\n",
            "web-process-terminated: window `second`, reason exceeded-memory-limit; loading its page again\n",
            "web-process-terminated: window `second`, reason terminated-by-api; loading its page again\n" }));
    // Told first, then loaded again.
    EXPECT_EQ(platform.native_calls,
        (std::vector<std::string> { "reported", "reload", "reported", "reload", "reported", "reload" }));
}

TEST_F(ShellWindowTest, ADestroyedWindowHasNoNativeWindowForTheShellToHandOut)
{
    auto window = make_window();
    EXPECT_EQ(window->native(), native);
    window->on_destroyed();
    EXPECT_EQ(window->native(), nullptr);
    window->on_web_process_ended(platform::WebProcessEnd::Crashed);
    EXPECT_TRUE(platform.native_calls.empty());
}

} // namespace
} // namespace kestrova
