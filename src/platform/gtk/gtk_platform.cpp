#include "platform/gtk/gtk_platform.h"

#include "base/user_data_folder.h"
#include "platform/gtk/callback_guard.h"
#include "platform/gtk/idle_task.h"
#include "platform/gtk/native_window.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/open_address.h"
#include "platform/gtk/shortcuts.h"
#include "platform/gtk/web_context.h"
#include "platform/gtk/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <memory>
#include <string_view>
#include <utility>

namespace kestrova::platform {

namespace {

constexpr char AUTOMATION_SETTING[] = "KESTROVA_AUTOMATION";
constexpr char DMABUF_RENDERER_SETTING[] = "WEBKIT_DISABLE_DMABUF_RENDERER";

bool automation_requested()
{
    char const* setting = std::getenv(AUTOMATION_SETTING);
    return setting && std::string_view(setting) == "1";
}

// The event loop on the start thread, and what the shell reaches of the desktop through it.
class GtkPlatform final : public Platform {
public:
    GtkPlatform()
        : m_web_context(automation_requested(), m_workers)
    {
        if (!gtk_init_check(nullptr, nullptr))
            throw PlatformError("failed to open the display");
    }

    bool is_main_thread() const override { return g_thread_self() == m_main_thread; }

    std::optional<std::filesystem::path> user_data_folder() const override
    {
        // Read here rather than through g_get_user_data_dir, which also takes a relative value.
        char const* xdg_data_home = g_getenv("XDG_DATA_HOME");
        char const* home = g_get_home_dir();
        return user_data_folder_from(
            xdg_data_home ? std::optional<std::string_view>(xdg_data_home) : std::nullopt,
            home ? std::filesystem::path(home) : std::filesystem::path());
    }

    void register_scheme(std::string const& scheme, SchemeHandler handler, SchemeThread thread) override
    {
        m_web_context.register_scheme(scheme, std::move(handler), thread);
    }

    std::unique_ptr<NativeWindow> create_window(
        NativeWindowOptions const& options, NativeWindowEvents& events) override
    {
        return make_native_window(m_web_context, options, events);
    }

    bool post(std::function<void()> task) override
    {
        if (m_stopped.load())
            return false;
        run_when_idle(std::move(task));
        return true;
    }

    bool post_after(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        if (m_stopped.load())
            return false;
        run_after(static_cast<unsigned>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0)),
            std::move(task));
        return true;
    }

    void run_on_worker(std::function<void()> task) override { m_workers.run(std::move(task)); }

    void show_notification(std::string const& title, std::optional<std::string> const& body) override
    {
        send_notification(title, body);
    }

    std::optional<std::string> open_address(std::string const& address) override
    {
        return launch_default_handler(address);
    }

    WindowSystem window_system() const override
    {
        GdkDisplay* display = gdk_display_get_default();
        if (display && GDK_IS_X11_DISPLAY(display))
            return WindowSystem::X11;
#ifdef GDK_WINDOWING_WAYLAND
        if (display && GDK_IS_WAYLAND_DISPLAY(display))
            return WindowSystem::Wayland;
#endif
        return WindowSystem::Other;
    }

    std::map<std::string, std::filesystem::path> user_special_folders() const override
    {
        static constexpr std::pair<char const*, GUserDirectory> FOLDERS[] = {
            { "desktop", G_USER_DIRECTORY_DESKTOP },
            { "documents", G_USER_DIRECTORY_DOCUMENTS },
            { "download", G_USER_DIRECTORY_DOWNLOAD },
            { "music", G_USER_DIRECTORY_MUSIC },
            { "pictures", G_USER_DIRECTORY_PICTURES },
            { "videos", G_USER_DIRECTORY_VIDEOS },
            { "templates", G_USER_DIRECTORY_TEMPLATES },
            { "publicshare", G_USER_DIRECTORY_PUBLIC_SHARE },
        };
        std::map<std::string, std::filesystem::path> folders;
        for (auto const& [name, directory] : FOLDERS) {
            if (char const* path = g_get_user_special_dir(directory))
                folders.emplace(name, path);
        }
        return folders;
    }

    // A Wayland compositor hands the clipboard only to a program that has a seat; GTK fails without
    // one (a headless compositor has none), so there is no clipboard then.
    static bool has_clipboard()
    {
        GdkDisplay* display = gdk_display_get_default();
        return display && gdk_display_get_default_seat(display);
    }

    void write_clipboard_text(std::string const& text) override
    {
        if (!has_clipboard())
            return;
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
        // A clipboard manager, where there is one, gets the text when the loop ends, so that it
        // outlives the program. Storing it now would wait for the manager in a loop of its own, with
        // page messages and window destruction running inside this call.
        gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    }

    void read_clipboard_text(std::function<void(std::optional<std::string>)> done) override
    {
        if (!has_clipboard()) {
            done(std::nullopt);
            return;
        }
        // The bytes as they are: GTK's text request cuts them at U+0000 and, for bytes that are not
        // UTF-8, writes a warning for each form of text it tries.
        gtk_clipboard_request_contents(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
            gdk_atom_intern_static_string("UTF8_STRING"), on_clipboard_utf8,
            new std::function<void(std::optional<std::string>)>(std::move(done)));
    }

    std::optional<std::string> register_shortcut(
        std::string const& accelerator, std::function<void()> pressed) override
    {
        return m_shortcuts.add(accelerator, std::move(pressed));
    }

    void unregister_shortcut(std::string const& accelerator) override
    {
        m_shortcuts.remove(accelerator);
    }

    std::string shortcut_chord(std::string const& accelerator) override
    {
        return m_shortcuts.chord(accelerator);
    }

    int run() override
    {
        gtk_main();
        m_stopped = true;
        return m_exit_code;
    }

    void quit(int exit_code) override
    {
        m_exit_code = exit_code;
        gtk_main_quit();
    }

private:
    static void on_clipboard_utf8(GtkClipboard* clipboard, GtkSelectionData* selection, gpointer data)
    {
        std::unique_ptr<std::function<void(std::optional<std::string>)>> done(
            static_cast<std::function<void(std::optional<std::string>)>*>(data));
        guarded(CallbackKind::Program, [&] {
            gint const length = selection ? gtk_selection_data_get_length(selection) : -1;
            if (length >= 0 && gtk_selection_data_get_format(selection) == 8
                && gtk_selection_data_get_data_type(selection)
                    == gdk_atom_intern_static_string("UTF8_STRING")) {
                auto const* bytes = reinterpret_cast<char const*>(gtk_selection_data_get_data(selection));
                (*done)(bytes ? std::string(bytes, static_cast<std::size_t>(length)) : std::string());
                return;
            }
            // Answered in another form of text, such as Latin-1.
            if (length >= 0) {
                if (guchar* text = gtk_selection_data_get_text(selection)) {
                    std::string converted(reinterpret_cast<char const*>(text));
                    g_free(text);
                    (*done)(std::move(converted));
                    return;
                }
            }
            // An owner without UTF-8 text may have it in an older form, which GTK converts.
            gtk_clipboard_request_text(clipboard, on_clipboard_text, done.release());
        });
    }

    static void on_clipboard_text(GtkClipboard*, gchar const* text, gpointer data)
    {
        std::unique_ptr<std::function<void(std::optional<std::string>)>> done(
            static_cast<std::function<void(std::optional<std::string>)>*>(data));
        guarded(
            CallbackKind::Program, [&] { (*done)(text ? std::optional<std::string>(text) : std::nullopt); });
    }

    GThread* m_main_thread { g_thread_self() };
    std::atomic<bool> m_stopped { false };
    int m_exit_code { 0 };
    // Before the context, which hands scheme requests to it.
    WorkerPool m_workers;
    WebContext m_web_context;
    GlobalShortcuts m_shortcuts;
};

} // namespace

std::unique_ptr<Platform> make_gtk_platform()
{
    // The engine's DMA-BUF renderer leaves the window blank on a number of NVIDIA and Wayland set-ups.
    // Set before GTK and the engine start, while no other thread runs, so that the view and the web
    // process it launches both see it; a value of the user's own, "0" included, is kept.
    g_setenv(DMABUF_RENDERER_SETTING, "1", FALSE);
    return std::make_unique<GtkPlatform>();
}

} // namespace kestrova::platform
