#pragma once

#include "channel/app_window.h"
#include "platform/platform.h"
#include "shell/reload_limit.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kestrova {

// The window layer's view of one window: the native window, its visible and minimised flags, and the
// hop to the event-loop thread for requests from other threads.
class ShellWindow final : public AppWindow,
                          public platform::NativeWindowEvents,
                          public std::enable_shared_from_this<ShellWindow> {
public:
    struct Handlers {
        std::function<void(std::shared_ptr<ShellWindow> const&, std::string_view, std::shared_ptr<PageReply>)>
            page_message;
        // Whether a page listens for close requests and so decides itself.
        std::function<bool(ShellWindow&)> close_requested;
        std::function<void(ShellWindow&)> destroyed;
        // Its top-level document has committed a new load.
        std::function<void(ShellWindow&)> document_committed;
        // Which document made the calls since the last commit is no longer known.
        std::function<void(ShellWindow&)> document_in_doubt;
        std::function<void(ShellWindow&, std::vector<std::filesystem::path> const&)> files_dropped;
        std::function<void(ShellWindow&, std::vector<std::filesystem::path> const&)> file_drag_entered;
        std::function<void(ShellWindow&)> file_drag_left;
        // One of the window events that pages may listen for, with its payload.
        std::function<void(ShellWindow&, std::string_view event, nlohmann::ordered_json const& payload)>
            window_event;
        // Told before the window loads its page again, or leaves it unloaded when it ended too often.
        std::function<void(ShellWindow&, platform::WebProcessEnd, bool reloading)> web_process_ended;
    };

    ShellWindow(std::string label, platform::Platform&, Handlers, bool visible);

    // The last reference may go with a service task on a worker thread; the window itself is then
    // released on the event loop, where its native half lives.
    static std::shared_ptr<ShellWindow> create(
        std::string label, platform::Platform&, Handlers, bool visible);

    void attach(std::unique_ptr<platform::NativeWindow>);

    std::string const& label() const override { return m_label; }
    std::string current_url() const override;
    std::uint64_t current_document() const override;
    void declare_document(std::string_view id) override;
    std::uint64_t document_with_id(std::optional<std::string> const& id) const override;
    bool shows_app_document() const override { return m_app_document; }
    bool hide() override;
    bool show() override;
    bool focus() override;
    void run_in_app_page(std::string script, std::optional<std::uint64_t> document) override;
    void run_on_loop(std::function<void()> work) override;

    bool minimize() override;
    bool unminimize() override;

    void close();

    void on_close_requested() override;
    void on_destroyed() override;
    void on_document_committed() override;
    void on_page_message(std::string_view text, std::shared_ptr<PageReply> reply) override;
    void on_files_dropped(std::vector<std::filesystem::path> const& paths) override;
    void on_file_drag_entered(std::vector<std::filesystem::path> const& paths) override;
    void on_file_drag_left() override;
    void on_moved(platform::PixelPoint outer_position) override;
    void on_resized(platform::PixelSize inner_size) override;
    void on_focus_changed(bool focused) override;
    void on_scale_changed(double scale_factor) override;
    void on_theme_changed(platform::WindowTheme theme) override;
    void on_web_process_ended(platform::WebProcessEnd reason) override;

    // The native window on the event-loop thread; null before attach and once it is destroyed, while
    // the shell may still hold the window for a moment.
    platform::NativeWindow* native() const { return m_destroyed ? nullptr : m_native.get(); }

private:
    // Runs `operation` on the event-loop thread: at once there, posted from anywhere else.
    template<typename Operation> bool on_loop(Operation&& operation);

    void window_event(std::string_view event, nlohmann::ordered_json const& payload);
    void hide_now();
    void show_now();
    void focus_now();

    std::string m_label;
    platform::Platform& m_platform;
    Handlers m_handlers;
    std::unique_ptr<platform::NativeWindow> m_native;
    bool m_destroyed { false };
    ReloadLimit m_reloads;
    // Judged by the address at the commit: the one the view reports changes as soon as a load starts,
    // while the old document still shows.
    bool m_app_document { false };
    std::optional<std::string> m_document_id;
    bool m_document_in_doubt { false };

    mutable std::mutex m_flags_mutex;
    bool m_visible;
    bool m_minimized { false };
};

// `script` made to run only in a document on the application origin, whichever document the engine
// runs it in: a commit may overtake a script on its way.
std::string app_origin_only(std::string_view script);

// The standard-error line for a web process that ended.
std::string web_process_ended_line(std::string const& label, platform::WebProcessEnd reason, bool reloading);

} // namespace kestrova
