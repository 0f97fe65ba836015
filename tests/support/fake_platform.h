#pragma once

#include "platform/platform.h"

#include <deque>
#include <map>
#include <thread>

namespace kestrova::testing {

struct FakeNativeWindow : platform::NativeWindow {
    std::vector<std::string>* calls;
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

    bool resizable { true };
    bool maximized { false };
    // What the boxes and choosers were asked, and how to answer them later.
    std::vector<platform::MessageBoxOptions> message_boxes;
    std::vector<platform::MessageBoxDone> open_boxes;
    std::vector<platform::FileChooserOptions> file_choosers;
    std::vector<platform::FileChooserDone> open_choosers;

    bool is_resizable() const override { return resizable; }
    bool is_maximized() const override { return maximized; }
    void maximize() override
    {
        calls->push_back("maximize");
        maximized = true;
    }
    void unmaximize() override
    {
        calls->push_back("unmaximize");
        maximized = false;
    }
    void start_dragging() override { calls->push_back("start_dragging"); }
    void show_message_box(platform::MessageBoxOptions const& options, platform::MessageBoxDone done) override
    {
        calls->push_back("message_box");
        message_boxes.push_back(options);
        open_boxes.push_back(std::move(done));
    }
    void show_file_chooser(
        platform::FileChooserOptions const& options, platform::FileChooserDone done) override
    {
        calls->push_back("file_chooser");
        file_choosers.push_back(options);
        open_choosers.push_back(std::move(done));
    }
};

// Runs posted tasks when asked; the thread that made it is the main thread.
struct FakePlatform final : platform::Platform {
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
    void register_scheme(std::string const&, platform::SchemeHandler) override { }
    std::unique_ptr<platform::NativeWindow> create_window(
        platform::NativeWindowOptions const& options, platform::NativeWindowEvents&) override
    {
        if (fail_web_view)
            throw platform::PlatformError("no web view runtime");
        if (created_windows)
            created_windows->push_back(options.start_url);
        return std::make_unique<FakeNativeWindow>(&native_calls);
    }
    bool post(std::function<void()> task) override
    {
        if (stopped)
            return false;
        posted.push_back(std::move(task));
        return true;
    }
    void run_posted()
    {
        while (!posted.empty()) {
            auto task = std::move(posted.front());
            posted.pop_front();
            task();
        }
    }
    int run() override { return 0; }
    void quit(int) override { }

    // Worker tasks wait here until the test runs them, on whatever thread it likes.
    std::deque<std::function<void()>> worker_tasks;
    std::vector<std::pair<std::string, std::optional<std::string>>> notifications;
    std::vector<std::string> opened_addresses;
    std::optional<std::string> open_address_error;

    void run_on_worker(std::function<void()> task) override { worker_tasks.push_back(std::move(task)); }
    void run_worker_tasks()
    {
        while (!worker_tasks.empty()) {
            auto task = std::move(worker_tasks.front());
            worker_tasks.pop_front();
            task();
        }
    }
    void show_notification(std::string const& title, std::optional<std::string> const& body) override
    {
        notifications.emplace_back(title, body);
    }
    std::optional<std::string> open_address(std::string const& address) override
    {
        opened_addresses.push_back(address);
        return open_address_error;
    }
};

} // namespace kestrova::testing
