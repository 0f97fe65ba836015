/*
 * Tests ShellWindow, which wraps a native window from the platform and acts on it on the
 * event-loop thread. The fixture builds a window over a FakePlatform and attaches a
 * FakeNativeWindow that logs each native call into platform.native_calls. It then marks a document
 * committed, so scripts may run. Calls from other threads land in platform.posted and take effect
 * only when run_posted drains it on the test thread. The tests cover visibility and focus, release
 * of the last reference, web-process ends, and which document a script or declared id reaches.
 */
#include "fake_platform.h"
#include "shell/shell_window.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <thread>

namespace kestrova {
namespace {

struct ShellWindowTest : ::testing::Test {
    testing::FakePlatform platform;
    // Non-owning pointer to the native window last handed to attach; the window owns it.
    testing::FakeNativeWindow* native { nullptr };

    // attach must come first: the commit reads the address from the native window, and without a
    // commit run_in_app_page does nothing.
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
    // Records in its destructor the thread that released the native window.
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

    // The worker holds the only reference, so its reset is the last release.
    std::thread worker([handle = std::move(window)]() mutable { handle.reset(); });
    worker.join();
    // Nothing was released on the worker; the release waits as a single posted task.
    EXPECT_EQ(released_on, std::thread::id {});
    ASSERT_EQ(platform.posted.size(), 1u);
    // Draining the queue on this thread, which plays the loop, destroys the native window here.
    platform.run_posted();
    EXPECT_EQ(released_on, std::this_thread::get_id());
}

TEST_F(ShellWindowTest, HideAndShowTouchTheNativeWindowOnlyWhenTheFlagChanges)
{
    auto window = make_window();
    // The window starts visible, so this show makes no native call; only the first hide and the
    // later show reach the native window, though every call returns true.
    EXPECT_TRUE(window->show());
    EXPECT_TRUE(window->hide());
    EXPECT_TRUE(window->hide());
    EXPECT_TRUE(window->show());
    EXPECT_EQ(platform.native_calls, (std::vector<std::string> { "hide", "show" }));
}

TEST_F(ShellWindowTest, FocusAsksForTheForegroundOnlyForAVisibleUnminimisedBackgroundWindow)
{
    auto window = make_window();
    // A window already in the foreground needs no call.
    native->foreground = true;
    window->focus();
    EXPECT_TRUE(platform.native_calls.empty());

    native->foreground = false;
    window->focus();
    EXPECT_EQ(platform.native_calls, (std::vector<std::string> { "bring_to_foreground" }));

    platform.native_calls.clear();
    // A hidden window is not brought forward: only the hide is logged.
    window->hide();
    window->focus();
    EXPECT_EQ(platform.native_calls, (std::vector<std::string> { "hide" }));
}

TEST_F(ShellWindowTest, OnlyTheLayersOwnMinimiseHoldsFocusBack)
{
    auto window = make_window();
    // While minimised through the window itself, show and focus make no native call; after
    // unminimize, focus brings the window forward.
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
    // From a worker, hide returns true at once, while the native hide waits for the loop.
    std::thread([&] { hidden = window->hide(); }).join();
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(platform.native_calls.empty());
    platform.run_posted();
    EXPECT_EQ(platform.native_calls, (std::vector<std::string> { "hide" }));

    // Scripts asked for from a worker are posted as well and evaluated wrapped by app_origin_only.
    std::thread([&] { window->run_in_app_page("x()", std::nullopt); }).join();
    platform.run_posted();
    EXPECT_EQ(platform.native_calls.back(), "evaluate " + app_origin_only("x()"));
}

TEST_F(ShellWindowTest, APostAfterTheLoopStoppedFails)
{
    auto window = make_window();
    // With the loop stopped the request cannot be queued, so show reports false.
    platform.stopped = true;
    bool shown = true;
    std::thread([&] { shown = window->show(); }).join();
    EXPECT_FALSE(shown);
}

TEST_F(ShellWindowTest, APostedRequestForADroppedWindowDoesNothing)
{
    auto window = make_window();
    std::thread([&] { window->hide(); }).join();
    // The queued hide finds the window gone and is skipped; the request did not keep the window
    // alive.
    window.reset();
    platform.run_posted();
    EXPECT_TRUE(platform.native_calls.empty());
}

TEST_F(ShellWindowTest, AWindowWhoseWebProcessEndedIsReportedAndLoadsItsPageAgainUntilItKeepsEnding)
{
    std::vector<std::string> reported;
    ShellWindow::Handlers handlers;
    // The handler also logs into native_calls, so one list shows whether the report comes before
    // the reload.
    handlers.web_process_ended = [&](ShellWindow& window, platform::WebProcessEnd reason, bool reloading) {
        reported.push_back(web_process_ended_line(window.label(), reason, reloading));
        platform.native_calls.push_back("reported");
    };
    auto window = std::make_shared<ShellWindow>("second", platform, std::move(handlers), true);
    window->attach(std::make_unique<testing::FakeNativeWindow>(&platform.native_calls));
    // Ends count across reasons: the first two report and then reload; the third within 60 s
    // reaches the limit of 3, so it and the fourth only report.
    window->on_web_process_ended(platform::WebProcessEnd::ExceededMemoryLimit);
    window->on_web_process_ended(platform::WebProcessEnd::TerminatedByApi);
    window->on_web_process_ended(platform::WebProcessEnd::Crashed);
    window->on_web_process_ended(platform::WebProcessEnd::Crashed);
    EXPECT_EQ(reported,
        (std::vector<std::string> {
            "web-process-terminated: window `second`, reason exceeded-memory-limit; loading its page again\n",
            "web-process-terminated: window `second`, reason terminated-by-api; loading its page again\n",
            "web-process-terminated: window `second`, reason crashed; it ended 3 times within 60 s, so its "
            "page is not loaded again\n",
            "web-process-terminated: window `second`, reason crashed; it ended 3 times within 60 s, so its "
            "page is not loaded again\n" }));
    // Told first, then loaded again; the third end within the minute leaves the window without a page.
    EXPECT_EQ(platform.native_calls,
        (std::vector<std::string> { "reported", "reload", "reported", "reload", "reported", "reported" }));
}

TEST_F(ShellWindowTest, ADestroyedWindowHasNoNativeWindowForTheShellToHandOut)
{
    auto window = make_window();
    EXPECT_EQ(window->native(), native);
    // After on_destroyed the native window is no longer handed out, and a later web-process end
    // makes no native call, not even a reload.
    window->on_destroyed();
    EXPECT_EQ(window->native(), nullptr);
    window->on_web_process_ended(platform::WebProcessEnd::Crashed);
    EXPECT_TRUE(platform.native_calls.empty());
}

} // namespace
} // namespace kestrova

namespace kestrova {
namespace {

// What the window lets through to its view, judged by the document as it was committed: the address
// the view reports changes as soon as the next load starts, while the old document still shows.
TEST_F(ShellWindowTest, ScriptsRunOnlyInTheCommittedDocumentOnTheApplicationOrigin)
{
    // committed_url is the address at commit, url_now the address when the script is asked for; an
    // empty document means the caller names none.
    struct Case {
        char const* name;
        char const* committed_url;
        char const* url_now;
        std::optional<std::uint64_t> document;
        bool runs;
    };
    for (auto const& [name, committed_url, url_now, document, runs] : {
             Case { "the application's page", "kestrova://localhost/", "kestrova://localhost/", {}, true },
             Case { "the document that asked", "kestrova://localhost/", "kestrova://localhost/", 1, true },
             Case { "another document", "kestrova://localhost/", "kestrova://localhost/", 2, false },
             Case { "no document known", "kestrova://localhost/", "kestrova://localhost/", 0, false },
             Case { "an outside page", "http://127.0.0.1:8000/", "http://127.0.0.1:8000/", {}, false },
             Case { "another port", "kestrova://localhost:81/", "kestrova://localhost:81/", {}, false },
             Case { "an outside page loading the application's", "http://127.0.0.1:8000/",
                 "kestrova://localhost/", {}, false },
             Case { "the application's page loading an outside one", "kestrova://localhost/",
                 "http://127.0.0.1:8000/", {}, true },
         }) {
        // Every case makes a new window over the same platform, so the shared log is emptied
        // first.
        platform.native_calls.clear();
        auto window = make_window();
        native->url = committed_url;
        // The commit snapshots the address here; changing url afterwards plays a load that has
        // begun while the old document still shows.
        window->on_document_committed();
        native->url = url_now;
        // The fake's first document is 1, so naming 1 runs while 2 or 0 do not. Scheme, host and
        // port of the committed address decide: localhost:81 is refused, and url_now is ignored.
        window->run_in_app_page("secret()", document);
        EXPECT_EQ(platform.native_calls,
            runs ? std::vector { "evaluate " + app_origin_only("secret()") } : std::vector<std::string> {})
            << name;
    }
}

TEST_F(ShellWindowTest, NothingRunsBeforeTheFirstCommitOrOnceTheWindowIsGone)
{
    auto window = std::make_shared<ShellWindow>("main", platform, ShellWindow::Handlers {}, true);
    window->attach(std::make_unique<testing::FakeNativeWindow>(&platform.native_calls));
    // Attached but not yet committed, so the script is dropped.
    window->run_in_app_page("secret()", std::nullopt);
    window->on_document_committed();
    window->on_destroyed();
    window->run_in_app_page("secret()", std::nullopt);
    EXPECT_TRUE(platform.native_calls.empty());
}

TEST_F(ShellWindowTest, TheIdDeclaredAfterACommitNamesTheDocument)
{
    int doubts = 0;
    ShellWindow::Handlers handlers;
    // Counts how often one commit gets two different ids.
    handlers.document_in_doubt = [&](ShellWindow&) { ++doubts; };
    auto window = std::make_shared<ShellWindow>("main", platform, std::move(handlers), true);
    auto owned = std::make_unique<testing::FakeNativeWindow>(&platform.native_calls);
    native = owned.get();
    window->attach(std::move(owned));
    window->on_document_committed();

    // document_with_id gives the committed document's number when the id matches it, and 0
    // otherwise.
    EXPECT_EQ(window->document_with_id("a"), 0u) << "none declared yet";
    window->declare_document("a");
    // The same id declared twice for one commit is not a conflict.
    window->declare_document("a");
    EXPECT_EQ(window->document_with_id("a"), 1u);
    EXPECT_EQ(window->document_with_id("b"), 0u);
    EXPECT_EQ(window->document_with_id(std::nullopt), 0u);
    EXPECT_EQ(doubts, 0);

    // A late call of the old document after a reload belongs to no document.
    native->document = 2;
    // Committing document 2 forgets the ids of document 1.
    window->on_document_committed();
    EXPECT_EQ(window->document_with_id("a"), 0u);
    window->declare_document("c");
    EXPECT_EQ(window->document_with_id("a"), 0u);
    EXPECT_EQ(window->document_with_id("c"), 2u);

    // Two ids for one commit: one came late, and which is not known, so neither counts until the next.
    window->declare_document("a");
    // A second, different id for document 2 raises one doubt and voids both, so neither c nor a
    // names a document until document 3 is committed and declares e.
    window->declare_document("d");
    EXPECT_EQ(window->document_with_id("c"), 0u);
    EXPECT_EQ(window->document_with_id("a"), 0u);
    EXPECT_EQ(doubts, 1);
    native->document = 3;
    window->on_document_committed();
    window->declare_document("e");
    EXPECT_EQ(window->document_with_id("e"), 3u);
}

TEST_F(ShellWindowTest, TheGuardedScriptRunsOnlyWhereTheOriginIsTheApplications)
{
    // As the page sees it: the script still runs in a document on the application origin, and in
    // no other, should a commit overtake it on its way.
    if (std::system("node --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "node is not installed";
    // node's vm runs the guarded script in a page-like object whose origin is argv[1]; the exit
    // code counts how often ran.push ran.
    auto const guarded = app_origin_only("ran.push(1)");
    for (auto const& [origin, runs] : { std::pair { "kestrova://localhost", true },
             std::pair { "http://127.0.0.1:8000", false }, std::pair { "null", false } }) {
        auto const command = "node -e "
            + std::string("'const vm = require(\"vm\"); const page = { ran: [], "
                          "location: { origin: process.argv[1] } }; "
                          "vm.runInNewContext(process.argv[2], page); "
                          "process.exit(page.ran.length)' ")
            + origin + " '" + guarded + "'";
        // WEXITSTATUS takes that count from system's result: 1 on the app origin, 0 on an outside
        // origin or the opaque null origin.
        EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), runs ? 1 : 0) << origin;
    }
}

} // namespace
} // namespace kestrova
