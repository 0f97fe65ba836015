#pragma once

// The small interface between the shell and its windowing backend. Nothing here names GTK or WebKit;
// the one implementation lives in src/platform/gtk.

#include "base/icon.h"
#include "platform/scheme.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::platform {

struct PixelPoint {
    int x { 0 };
    int y { 0 };
    bool operator==(PixelPoint const&) const = default;
};

struct PixelSize {
    int width { 0 };
    int height { 0 };
    bool operator==(PixelSize const&) const = default;
};

enum class WindowTheme { System, Light, Dark };

// How a window looks and behaves when it is created, in logical pixels. Every value has been checked
// by the shell: sizes and positions lie within the window system's range.
struct WindowDescription {
    std::string title;
    PixelSize inner_size;
    std::optional<PixelSize> min_size;
    std::optional<PixelSize> max_size;
    std::optional<PixelPoint> position;
    bool center { false };
    bool resizable { true };
    bool maximizable { true };
    bool minimizable { true };
    bool closable { true };
    bool decorations { true };
    bool always_on_top { false };
    bool skip_taskbar { false };
    bool maximized { false };
    bool fullscreen { false };
    bool transparent { false };
    bool visible { true };
    WindowTheme theme { WindowTheme::System };
    std::optional<std::string> user_agent;
};

// Everything the backend needs to create one native window with its web view.
struct NativeWindowOptions {
    WindowDescription window;
    std::string start_url;
    std::optional<std::filesystem::path> data_folder;
    // Placed in every document of the window, in this order, before the page's own scripts.
    std::vector<std::string> document_start_scripts;
    // The engine's start arguments. WebKitGTK takes none, so the backend keeps them unused.
    std::string browser_arguments;
    // The page posts its messages with window.webkit.messageHandlers.<name>.postMessage(text).
    std::string message_handler_name;
    Icon icon;
};

// What the backend reports about one window. Called on the event-loop thread only.
class NativeWindowEvents {
public:
    virtual ~NativeWindowEvents() = default;
    virtual void on_close_requested() = 0;
    virtual void on_destroyed() = 0;
    virtual void on_page_message(std::string_view text) = 0;
};

// One native window with its web view. Every call belongs to the event-loop thread.
class NativeWindow {
public:
    virtual ~NativeWindow() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void minimize() = 0;
    virtual void unminimize() = 0;
    virtual bool is_foreground() const = 0;
    virtual void bring_to_foreground() = 0;
    virtual std::string current_url() const = 0;
    virtual void evaluate_script(std::string const& script) = 0;
    // Destroys the native window; on_destroyed follows.
    virtual void destroy() = 0;
};

// A failure of the platform with the system's error text, for the fatal report.
struct PlatformError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Platform {
public:
    virtual ~Platform() = default;

    // True on the thread that started the process.
    virtual bool is_main_thread() const = 0;

    // The user's data folder (XDG_DATA_HOME), where the web view's data folder lives; none when it
    // cannot be resolved.
    virtual std::optional<std::filesystem::path> user_data_folder() const = 0;

    // Registers a handler for every request on `scheme`, for all windows.
    virtual void register_scheme(std::string const& scheme, SchemeHandler handler) = 0;

    // Throws PlatformError when the window or its web view cannot be created.
    virtual std::unique_ptr<NativeWindow> create_window(
        NativeWindowOptions const& options, NativeWindowEvents& events)
        = 0;

    // Safe from any thread; the task runs on the event-loop thread in posting order. Returns false
    // once the loop no longer runs.
    virtual bool post(std::function<void()> task) = 0;

    // Runs the loop until quit() and returns its code.
    virtual int run() = 0;
    virtual void quit(int exit_code) = 0;
};

} // namespace kestrova::platform
