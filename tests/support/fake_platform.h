/*
 * Test doubles for the platform layer. FakePlatform queues or records work instead of doing it:
 * posted and worker tasks wait until the test drains them, delayed tasks are only stored, and
 * clipboard, shortcuts, notifications and opened addresses live in public fields. Each
 * FakeNativeWindow it creates logs into the platform's native_calls, so a test reads one ordered
 * list of window calls across all windows. Dialog callbacks are stored for the test to answer
 * later, and each setter changes the field its matching query reports.
 */
#pragma once

#include "platform/platform.h"

#include <deque>
#include <map>
#include <thread>

namespace kestrova::testing {

struct FakeNativeWindow : platform::NativeWindow {
    // Not owned and never null in use, since every logging method dereferences it; create_window
    // points it at the platform's native_calls, which must outlive the window.
    std::vector<std::string>* calls;
    // bring_to_foreground only logs and leaves this false, so a test that needs a foreground
    // window sets it directly.
    bool foreground { false };
    // What the view reports: the address and the count of committed documents.
    std::string url { "kestrova://localhost/" };
    // Neither reload nor evaluate_script changes url or document; a test simulates a navigation by
    // setting them itself.
    std::uint64_t document { 1 };

    explicit FakeNativeWindow(std::vector<std::string>* log)
        : calls(log)
    { }
    void show() override { calls->push_back("show"); }
    void hide() override { calls->push_back("hide"); }
    void minimize() override { calls->push_back("minimize"); }
    void unminimize() override { calls->push_back("unminimize"); }
    bool is_foreground() const override { return foreground; }
    void bring_to_foreground() override { calls->push_back("bring_to_foreground"); }
    std::string current_url() const override { return url; }
    std::uint64_t current_document() const override { return document; }
    // The script text is folded into the entry, so a test matches "evaluate " followed by the
    // exact script.
    void evaluate_script(std::string const& script) override { calls->push_back("evaluate " + script); }
    void reload() override { calls->push_back("reload"); }
    void destroy() override { calls->push_back("destroy"); }

    bool resizable { true };
    bool maximized { false };
    // What the boxes and choosers were asked, and how to answer them later.
    std::vector<platform::MessageBoxOptions> message_boxes;
    // Each callback sits at the same index as its options in message_boxes; nothing here calls it,
    // so a box stays open until the test invokes that entry.
    std::vector<platform::MessageBoxDone> open_boxes;
    std::vector<platform::FileChooserOptions> file_choosers;
    std::vector<platform::FileChooserDone> open_choosers;

    bool is_resizable() const override { return resizable; }
    bool is_maximized() const override { return maximized; }
    // Unlike show, hide or minimize, which only log, these two also flip maximized so a later
    // is_maximized agrees with the request.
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
    void page_pointer(PagePointer pointer) override
    {
        // Any value other than Moved is logged as "page_pointer pressed".
        calls->push_back(pointer == PagePointer::Moved ? "page_pointer moved" : "page_pointer pressed");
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
        // Paired by index with file_choosers, like the message boxes, and likewise answered only
        // by the test.
        open_choosers.push_back(std::move(done));
    }

    // The window's state as the queries report it; the setters record their call and change it.
    double scale { 1 };
    // Inner and outer queries both return position and size, so outer_position always equals
    // inner_position and outer_size equals inner_size.
    platform::PixelPoint position { 10, 20 };
    platform::PixelSize size { 1200, 800 };
    bool fullscreen { false }, minimized { false }, focused { false }, decorated { true };
    bool maximizable { true }, minimizable { true }, closable { true }, visible { true };
    std::string window_title { "Kestrova" };
    // current_monitor and primary_monitor both return the first entry, so a test that adds
    // monitors picks those answers by the order it stores them in.
    std::vector<platform::MonitorInfo> monitors { { "screen", { 0, 0 }, { 1600, 1000 }, 1 } };
    // Shared answer for the three cursor calls that can fail: left empty, each succeeds; set to a
    // message, each logs its call and then returns that message.
    std::optional<std::string> cursor_error;
    // Filled only by set_document_start_scripts, which replaces the whole list and writes nothing
    // to the call log, so tests inspect this vector instead.
    std::vector<platform::DocumentScript> document_start_scripts;

    double scale_factor() const override { return scale; }
    platform::PixelPoint inner_position() const override { return position; }
    platform::PixelPoint outer_position() const override { return position; }
    platform::PixelSize inner_size() const override { return size; }
    platform::PixelSize outer_size() const override { return size; }
    bool is_fullscreen() const override { return fullscreen; }
    bool is_minimized() const override { return minimized; }
    bool is_focused() const override { return focused; }
    bool is_decorated() const override { return decorated; }
    bool is_maximizable() const override { return maximizable; }
    bool is_minimizable() const override { return minimizable; }
    bool is_closable() const override { return closable; }
    bool is_visible() const override { return visible; }
    std::string title() const override { return window_title; }
    // Fixed at Light; no setter here changes it.
    platform::WindowTheme theme() const override { return platform::WindowTheme::Light; }
    std::optional<platform::MonitorInfo> current_monitor() const override { return monitors.front(); }
    std::optional<platform::MonitorInfo> primary_monitor() const override { return monitors.front(); }
    std::vector<platform::MonitorInfo> available_monitors() const override { return monitors; }
    void center() override { calls->push_back("center"); }
    void request_user_attention(std::optional<platform::UserAttention>) override
    {
        calls->push_back("attention");
    }
    void set_resizable(bool value) override
    {
        resizable = value;
        calls->push_back("set_resizable");
    }
    void set_maximizable(bool value) override
    {
        maximizable = value;
        calls->push_back("set_maximizable");
    }
    void set_minimizable(bool value) override
    {
        minimizable = value;
        calls->push_back("set_minimizable");
    }
    void set_closable(bool value) override
    {
        closable = value;
        calls->push_back("set_closable");
    }
    void set_title(std::string const& value) override
    {
        window_title = value;
        calls->push_back("set_title " + value);
    }
    void set_decorations(bool value) override
    {
        decorated = value;
        calls->push_back("set_decorations");
    }
    void set_always_on_top(bool) override { calls->push_back("set_always_on_top"); }
    void set_content_protected(bool) override { calls->push_back("set_content_protected"); }
    void set_size(platform::PixelSize value) override
    {
        size = value;
        // For example a size of 1024 by 768 logs "set_size 1024x768", and set_position with -5, 3
        // logs "set_position -5,3".
        calls->push_back("set_size " + std::to_string(value.width) + "x" + std::to_string(value.height));
    }
    void set_min_size(std::optional<platform::PixelSize>) override { calls->push_back("set_min_size"); }
    void set_max_size(std::optional<platform::PixelSize>) override { calls->push_back("set_max_size"); }
    void set_position(platform::PixelPoint value) override
    {
        position = value;
        calls->push_back("set_position " + std::to_string(value.x) + "," + std::to_string(value.y));
    }
    void set_fullscreen(bool value) override
    {
        fullscreen = value;
        calls->push_back("set_fullscreen");
    }
    void set_icon(Icon const&) override { calls->push_back("set_icon"); }
    void set_skip_taskbar(bool) override { calls->push_back("set_skip_taskbar"); }
    std::optional<std::string> set_cursor_grab(bool) override
    {
        calls->push_back("set_cursor_grab");
        return cursor_error;
    }
    void set_cursor_visible(bool) override { calls->push_back("set_cursor_visible"); }
    std::optional<std::string> set_cursor_icon(std::string const& name) override
    {
        calls->push_back("set_cursor_icon " + name);
        return cursor_error;
    }
    std::optional<std::string> set_cursor_position(platform::PixelPoint) override
    {
        calls->push_back("set_cursor_position");
        return cursor_error;
    }
    void set_ignore_cursor_events(bool) override { calls->push_back("set_ignore_cursor_events"); }
    void set_document_start_scripts(std::vector<platform::DocumentScript> const& scripts) override
    {
        document_start_scripts = scripts;
    }
};

// Runs posted tasks when asked; the thread that made it is the main thread.
struct FakePlatform final : platform::Platform {
    // Captured when the fake is built, so the constructing thread counts as main for every later
    // is_main_thread check.
    std::thread::id main_thread { std::this_thread::get_id() };
    // Returned unchanged by user_data_folder; left empty, the platform reports no folder.
    std::optional<std::filesystem::path> data_base;
    std::deque<std::function<void()>> posted;
    // Kept by the test, since a failed build releases the platform.
    std::vector<std::string>* created_windows { nullptr };
    // One log for every window this platform creates, shared through a raw pointer in each
    // FakeNativeWindow.
    std::vector<std::string> native_calls;
    // Once set, post and post_after refuse new tasks and return false; tasks already queued stay
    // queued.
    bool stopped { false };
    // create_window throws before recording anything, so created_windows gets no entry for the
    // failed attempt.
    bool fail_web_view { false };

    bool is_main_thread() const override { return std::this_thread::get_id() == main_thread; }
    std::optional<std::filesystem::path> user_data_folder() const override { return data_base; }
    // The handler is dropped, so no scheme request ever reaches it.
    void register_scheme(std::string const&, platform::SchemeHandler, platform::SchemeThread) override { }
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
    // Delayed tasks are kept with their delay and run when the test says.
    bool post_after(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        if (stopped)
            return false;
        // Nothing in this fake runs these; a test picks an entry, checks its delay and calls the
        // task itself.
        delayed.emplace_back(delay, std::move(task));
        return true;
    }
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;

    // Each task is popped before it runs, so tasks posted during the run are run in the same pass;
    // the loop ends only when the queue is empty.
    void run_posted()
    {
        while (!posted.empty()) {
            auto task = std::move(posted.front());
            posted.pop_front();
            task();
        }
    }
    // run returns 0 at once and quit ignores its code, so anything that waits on the event loop
    // has to be driven through run_posted.
    int run() override { return 0; }
    void quit(int) override { }

    // Worker tasks wait here until the test runs them, on whatever thread it likes.
    std::deque<std::function<void()>> worker_tasks;
    std::vector<std::pair<std::string, std::optional<std::string>>> notifications;
    std::vector<std::string> opened_addresses;
    std::optional<std::string> open_address_error;

    void run_on_worker(std::function<void()> task) override { worker_tasks.push_back(std::move(task)); }
    // Runs queued worker tasks in order on the calling thread, including any queued while
    // draining, just as run_posted does.
    void run_worker_tasks()
    {
        while (!worker_tasks.empty()) {
            auto task = std::move(worker_tasks.front());
            worker_tasks.pop_front();
            task();
        }
    }
    platform::WindowSystem system { platform::WindowSystem::X11 };
    std::optional<std::string> clipboard;
    // Keyed by chord rather than spelling, so two spellings that chords maps to the same chord
    // share one entry.
    std::map<std::string, std::function<void()>> shortcuts;
    platform::WindowSystem window_system() const override { return system; }
    std::map<std::string, std::filesystem::path> special_folders;
    std::map<std::string, std::filesystem::path> user_special_folders() const override
    {
        return special_folders;
    }
    void write_clipboard_text(std::string const& text) override { clipboard = text; }
    void read_clipboard_text(std::function<void(std::optional<std::string>)> done) override
    {
        // Answers synchronously before returning, with an empty value until something has been
        // written.
        done(clipboard);
    }
    // Grabs by chord, as the keyboard gives them.
    std::optional<std::string> register_shortcut(
        std::string const& accelerator, std::function<void()> pressed) override
    {
        // With chords mapping "Super+K" to "Meta+K", registering "Meta+K" and then "Super+K" fails
        // on the second, whose error names "Super+K"; unregistering either spelling erases the
        // same entry.
        if (!shortcuts.emplace(shortcut_chord(accelerator), std::move(pressed)).second)
            return "the shortcut `" + accelerator + "` is already taken";
        return std::nullopt;
    }
    void unregister_shortcut(std::string const& accelerator) override
    {
        shortcuts.erase(shortcut_chord(accelerator));
    }
    // The spellings that this keyboard gives as another chord; every other accelerator is its own.
    std::map<std::string, std::string> chords;
    std::string shortcut_chord(std::string const& accelerator) override
    {
        auto found = chords.find(accelerator);
        return found == chords.end() ? accelerator : found->second;
    }

    void show_notification(std::string const& title, std::optional<std::string> const& body) override
    {
        // Kept in call order with the body as given, empty when none was passed.
        notifications.emplace_back(title, body);
    }
    std::optional<std::string> open_address(std::string const& address) override
    {
        // The address is recorded even when open_address_error is set and returned as the failure.
        opened_addresses.push_back(address);
        return open_address_error;
    }
};

} // namespace kestrova::testing
