#pragma once

// The small interface between the shell and its windowing backend. Nothing here names GTK or WebKit;
// the one implementation lives in src/platform/gtk.

#include "base/icon.h"
#include "base/page_reply.h"
#include "platform/scheme.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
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

// A script that the web view runs at the start of documents, before any script of the page.
struct DocumentScript {
    std::string source;
    // When set, only top-level documents whose address lies under this origin ("scheme://host") get
    // it; otherwise every document, subframes included.
    std::optional<std::string> top_level_origin;
};

// Everything the backend needs to create one native window with its web view.
struct NativeWindowOptions {
    WindowDescription window;
    // Whether files dropped on the view are reported (on_files_dropped) instead of opened by it.
    bool file_drop_enabled { true };
    std::string start_url;
    std::optional<std::filesystem::path> data_folder;
    // Placed in the documents of the window, in this order, before the page's own scripts.
    std::vector<DocumentScript> document_start_scripts;
    // The engine's start arguments. WebKitGTK takes none, so the backend keeps them unused.
    std::string browser_arguments;
    // The page posts its messages with window.webkit.messageHandlers.<name>.postMessage(text), and
    // with the second name those that expect a reply, which then resolves the promise postMessage
    // gave.
    std::string message_handler_name;
    std::string call_handler_name;
    Icon icon;
};

// Why a window's web process ended.
enum class WebProcessEnd { Crashed, ExceededMemoryLimit, TerminatedByApi };

// What the backend reports about one window. Called on the event-loop thread only.
class NativeWindowEvents {
public:
    virtual ~NativeWindowEvents() = default;
    virtual void on_close_requested() = 0;
    virtual void on_destroyed() = 0;
    // The top-level document has committed a new load: the one before it is gone.
    virtual void on_document_committed() = 0;
    // `reply` is set when the page posted through the call handler.
    virtual void on_page_message(std::string_view text, std::shared_ptr<PageReply> reply) = 0;
    // Files and folders the user dropped on the view, as absolute paths.
    virtual void on_files_dropped(std::vector<std::filesystem::path> const& paths) = 0;
    // A drag of files entered the view, with the paths it carries; later it left the view or was
    // cancelled over it without a drop. A drop is reported by on_files_dropped alone.
    virtual void on_file_drag_entered(std::vector<std::filesystem::path> const& paths) = 0;
    virtual void on_file_drag_left() = 0;
    // The outer position and the inner size as the window system reports them, after each change.
    virtual void on_moved(PixelPoint outer_position) = 0;
    virtual void on_resized(PixelSize inner_size) = 0;
    virtual void on_focus_changed(bool focused) = 0;
    virtual void on_scale_changed(double scale_factor) = 0;
    virtual void on_theme_changed(WindowTheme theme) = 0;
    // The view's web process is gone and the view shows nothing until it loads again.
    virtual void on_web_process_ended(WebProcessEnd reason) = 0;
};

struct MonitorInfo {
    std::optional<std::string> name;
    PixelPoint position;
    PixelSize size;
    double scale_factor { 1 };
};

enum class UserAttention { Critical, Informational };

// Cursor icons by their CSS names ("default", "pointer", "text", "wait", "crosshair", "move",
// "not-allowed", "grab", "ew-resize", …); the backend refuses a name it does not know.

// What the window system lets a program do; some of it only X11 offers.
enum class WindowSystem { X11, Wayland, Other };

enum class MessageBoxButtons { Ok, OkCancel, YesNo };
enum class MessageBoxKind { Info, Warning, Error };

struct MessageBoxOptions {
    std::string title;
    std::string message;
    MessageBoxButtons buttons { MessageBoxButtons::Ok };
    MessageBoxKind kind { MessageBoxKind::Info };
};

// True for OK or Yes; false for Cancel, No, or a box closed otherwise.
using MessageBoxDone = std::function<void(bool accepted)>;

enum class FileChooserMode { Open, Save };

struct FileFilter {
    std::string name;
    // Without the dot: "png", "txt".
    std::vector<std::string> extensions;
};

struct FileChooserOptions {
    FileChooserMode mode { FileChooserMode::Open };
    std::string title;
    // Open only: pick folders instead of files, and more than one.
    bool directory { false };
    bool multiple { false };
    // A folder to start in, or for Save a file name or full path to suggest.
    std::optional<std::filesystem::path> default_path;
    std::vector<FileFilter> filters;
};

// The absolute paths picked; none when the chooser was cancelled.
using FileChooserDone = std::function<void(std::vector<std::filesystem::path> picked)>;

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
    // The count of the top-level document's committed loads.
    virtual std::uint64_t current_document() const = 0;
    virtual void evaluate_script(std::string const& script) = 0;
    // Loads the current document again, in a new web process if the old one has ended.
    virtual void reload() = 0;
    // Destroys the native window; on_destroyed follows.
    virtual void destroy() = 0;

    virtual bool is_resizable() const = 0;
    virtual bool is_maximized() const = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    // The page saw the pointer move, or its primary button go down, over the view. A window without
    // decorations that the user may resize and that is not maximised shows a resize cursor over its
    // border, and a press there lets the window manager resize it from that edge; any other window,
    // and the inside of this one, are left as they are, the page's cursor with them.
    enum class PagePointer { Moved, PrimaryPressed };
    virtual void page_pointer(PagePointer) = 0;
    // Makes the window follow the pointer while the mouse button of the last press on the view stays
    // down. Does nothing when no button is down.
    virtual void start_dragging() = 0;

    // Both show a native box or chooser transient for this window and return at once; `done` runs
    // on the event-loop thread when the user has answered. Several may be open at a time.
    virtual void show_message_box(MessageBoxOptions const&, MessageBoxDone done) = 0;
    virtual void show_file_chooser(FileChooserOptions const&, FileChooserDone done) = 0;

    // Queries, in logical pixels.
    virtual double scale_factor() const = 0;
    virtual PixelPoint inner_position() const = 0;
    virtual PixelPoint outer_position() const = 0;
    virtual PixelSize inner_size() const = 0;
    virtual PixelSize outer_size() const = 0;
    virtual bool is_fullscreen() const = 0;
    virtual bool is_minimized() const = 0;
    virtual bool is_focused() const = 0;
    virtual bool is_decorated() const = 0;
    virtual bool is_maximizable() const = 0;
    virtual bool is_minimizable() const = 0;
    virtual bool is_closable() const = 0;
    virtual bool is_visible() const = 0;
    virtual std::string title() const = 0;
    virtual WindowTheme theme() const = 0;
    virtual std::optional<MonitorInfo> current_monitor() const = 0;
    virtual std::optional<MonitorInfo> primary_monitor() const = 0;
    virtual std::vector<MonitorInfo> available_monitors() const = 0;

    // Setters and actions. Those that can fail give the reason.
    virtual void center() = 0;
    virtual void request_user_attention(std::optional<UserAttention>) = 0;
    virtual void set_resizable(bool) = 0;
    virtual void set_maximizable(bool) = 0;
    virtual void set_minimizable(bool) = 0;
    virtual void set_closable(bool) = 0;
    virtual void set_title(std::string const&) = 0;
    virtual void set_decorations(bool) = 0;
    virtual void set_always_on_top(bool) = 0;
    // X11 has no way to keep a window out of screen captures; the backend keeps the flag only.
    virtual void set_content_protected(bool) = 0;
    virtual void set_size(PixelSize inner_size) = 0;
    virtual void set_min_size(std::optional<PixelSize>) = 0;
    virtual void set_max_size(std::optional<PixelSize>) = 0;
    virtual void set_position(PixelPoint outer_position) = 0;
    virtual void set_fullscreen(bool) = 0;
    virtual void set_icon(Icon const&) = 0;
    virtual void set_skip_taskbar(bool) = 0;
    virtual std::optional<std::string> set_cursor_grab(bool) = 0;
    virtual void set_cursor_visible(bool) = 0;
    virtual std::optional<std::string> set_cursor_icon(std::string const& name) = 0;
    // Relative to the window's inner area.
    virtual std::optional<std::string> set_cursor_position(PixelPoint) = 0;
    virtual void set_ignore_cursor_events(bool) = 0;
    // The scripts placed in every new document, replacing the earlier list.
    virtual void set_document_start_scripts(std::vector<DocumentScript> const& scripts) = 0;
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

    // Registers a handler for every request on `scheme`, for all windows. A handler run on a worker
    // must be safe to run on several at once.
    virtual void register_scheme(std::string const& scheme, SchemeHandler handler, SchemeThread thread) = 0;

    // Throws PlatformError when the window or its web view cannot be created.
    virtual std::unique_ptr<NativeWindow> create_window(
        NativeWindowOptions const& options, NativeWindowEvents& events)
        = 0;

    // Safe from any thread; the task runs on the event-loop thread in posting order. Returns false
    // once the loop no longer runs.
    virtual bool post(std::function<void()> task) = 0;
    // The same once `delay` has passed.
    virtual bool post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;

    // Runs `task` on a worker thread of the pool, which starts at the first call with one worker per
    // processor, or KESTROVA_WORKERS of them. Safe from any thread.
    virtual void run_on_worker(std::function<void()> task) = 0;

    // Shows a desktop notification under the application's identifier; without a notification
    // service it is dropped. Event-loop thread only; returns at once.
    virtual void show_notification(std::string const& title, std::optional<std::string> const& body) = 0;

    // Hands `address` to the desktop's default handler for its scheme, without a shell in between.
    // The error text when it could not be handed over. Event-loop thread only.
    virtual std::optional<std::string> open_address(std::string const& address) = 0;

    virtual WindowSystem window_system() const = 0;

    // The user's folders by their xdg-user-dirs names in lower case ("desktop", "documents",
    // "download", "music", "pictures", "videos", "templates", "publicshare"); those not set are
    // missing.
    virtual std::map<std::string, std::filesystem::path> user_special_folders() const = 0;

    // The clipboard (not the primary selection). Event-loop thread only; `done` gets the bytes that
    // the clipboard's owner offers as UTF-8 text, whole and unchecked (U+0000 included, and bytes
    // that are not UTF-8), or none when the clipboard holds no text.
    virtual void write_clipboard_text(std::string const& text) = 0;
    virtual void read_clipboard_text(std::function<void(std::optional<std::string>)> done) = 0;

    // System-wide shortcuts in GTK's accelerator form ("<Control><Shift>k"); X11 only. `pressed`
    // runs on the event-loop thread. The error text when the accelerator cannot be parsed or is
    // already taken, by this program (in this spelling or another of its chord) or another program.
    // Unregistering takes any spelling of the chord. Event-loop thread only.
    virtual std::optional<std::string> register_shortcut(
        std::string const& accelerator, std::function<void()> pressed)
        = 0;
    virtual void unregister_shortcut(std::string const& accelerator) = 0;
    // The chord that a press of the accelerator is, in the same form: accelerators with one chord are
    // one grab, so "<Control>plus" and "<Control><Shift>plus" are one where Plus is Shift and "=".
    // The chord of a chord is itself; the accelerator is its own chord where no key gives it.
    virtual std::string shortcut_chord(std::string const& accelerator) = 0;

    // Runs the loop until quit() and returns its code.
    virtual int run() = 0;
    virtual void quit(int exit_code) = 0;
};

} // namespace kestrova::platform
