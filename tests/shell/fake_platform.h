/*
 * Provides a test Platform for shell tests. Windows it creates are FakeNativeWindows that log
 * every call as a string into native_calls. Posted tasks wait in a deque until the test calls
 * run_posted. Public fields let a test choose the user data folder, make window creation throw,
 * record start URLs, or refuse further posts.
 */
#pragma once

#include "platform/platform.h"

#include <deque>
#include <map>
#include <thread>

namespace kestrova::testing {

struct FakeNativeWindow final : platform::NativeWindow {
    // Non-owning pointer to the log. FakePlatform passes its own native_calls, so the platform
    // must outlive its windows.
    std::vector<std::string>* calls;
    // is_foreground returns this field as it stands, and a test sets it directly.
    bool foreground { false };

    explicit FakeNativeWindow(std::vector<std::string>* log)
        : calls(log)
    { }
    void show() override { calls->push_back("show"); }
    void hide() override { calls->push_back("hide"); }
    void minimize() override { calls->push_back("minimize"); }
    void unminimize() override { calls->push_back("unminimize"); }
    bool is_foreground() const override { return foreground; }
    void bring_to_foreground() override { calls->push_back("bring_to_foreground"); }
    std::string current_url() const override { return "kestrova://localhost/"; }
    void evaluate_script(std::string const& script) override { calls->push_back("evaluate " + script); }
    void destroy() override { calls->push_back("destroy"); }
};

// Runs posted tasks when asked; the thread that made it is the main thread.
struct FakePlatform final : platform::Platform {
    // Taken when the platform is constructed, so the constructing thread counts as the main
    // thread.
    std::thread::id main_thread { std::this_thread::get_id() };
    std::optional<std::filesystem::path> data_base;
    std::deque<std::function<void()>> posted;
    // Kept by the test, since a failed build releases the platform.
    std::vector<std::string>* created_windows { nullptr };
    std::vector<std::string> native_calls;
    bool stopped { false };
    bool fail_web_view { false };

    bool is_main_thread() const override { return std::this_thread::get_id() == main_thread; }
    std::optional<std::filesystem::path> user_data_folder() const override { return data_base; }
    // The scheme handler is dropped, so no scheme requests reach it.
    void register_scheme(std::string const&, platform::SchemeHandler) override { }
    std::unique_ptr<platform::NativeWindow> create_window(
        platform::NativeWindowOptions const& options, platform::NativeWindowEvents&) override
    {
        // Throws before any window is recorded or made, which lets a test exercise a failing
        // build.
        if (fail_web_view)
            throw platform::PlatformError("no web view runtime");
        if (created_windows)
            created_windows->push_back(options.start_url);
        return std::make_unique<FakeNativeWindow>(&native_calls);
    }
    // Once stopped is set, posting returns false and the task is discarded without running.
    bool post(std::function<void()> task) override
    {
        if (stopped)
            return false;
        posted.push_back(std::move(task));
        return true;
    }
    // Runs tasks until the queue is empty, including tasks queued by other tasks while they run.
    void run_posted()
    {
        while (!posted.empty()) {
            // The task is moved out and popped before it runs, so a task that posts more work, or
            // calls run_posted itself, no longer finds itself at the front.
            auto task = std::move(posted.front());
            posted.pop_front();
            task();
        }
    }
    // Returns at once with no event loop, and quit does nothing, so only run_posted ever runs
    // tasks.
    int run() override { return 0; }
    void quit(int) override { }
};

} // namespace kestrova::testing
