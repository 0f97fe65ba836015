#include "platform/gtk/gtk_platform.h"

#include "base/user_data_folder.h"
#include "platform/gtk/callback_guard.h"
#include "platform/gtk/native_window.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/open_address.h"
#include "platform/gtk/web_context.h"
#include "platform/gtk/worker_pool.h"

#include <atomic>
#include <cstdlib>
#include <gtk/gtk.h>
#include <string_view>

namespace kestrova::platform {

namespace {

constexpr char AUTOMATION_SETTING[] = "KESTROVA_AUTOMATION";

bool automation_requested()
{
    char const* setting = std::getenv(AUTOMATION_SETTING);
    return setting && std::string_view(setting) == "1";
}

// The event loop on the start thread, and what the shell reaches of the desktop through it.
class GtkPlatform final : public Platform {
public:
    GtkPlatform()
        : m_web_context(automation_requested())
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

    void register_scheme(std::string const& scheme, SchemeHandler handler) override
    {
        m_web_context.register_scheme(scheme, std::move(handler));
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
        g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_task, new std::function<void()>(std::move(task)),
            delete_posted_task);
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

    // Not built yet: the clipboard, global shortcuts and the window system.
    WindowSystem window_system() const override { return WindowSystem::X11; }
    std::map<std::string, std::filesystem::path> user_special_folders() const override { return {}; }
    void write_clipboard_text(std::string const&) override { }
    void read_clipboard_text(std::function<void(std::optional<std::string>)> done) override
    {
        done(std::nullopt);
    }
    std::optional<std::string> register_shortcut(std::string const&, std::function<void()>) override
    {
        return "not built yet";
    }
    void unregister_shortcut(std::string const&) override { }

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
    static gboolean run_posted_task(gpointer task)
    {
        guarded(CallbackKind::Window, [&] { (*static_cast<std::function<void()>*>(task))(); });
        return G_SOURCE_REMOVE;
    }

    static void delete_posted_task(gpointer task) { delete static_cast<std::function<void()>*>(task); }

    GThread* m_main_thread { g_thread_self() };
    std::atomic<bool> m_stopped { false };
    int m_exit_code { 0 };
    WebContext m_web_context;
    WorkerPool m_workers;
};

} // namespace

std::unique_ptr<Platform> make_gtk_platform()
{
    return std::make_unique<GtkPlatform>();
}

} // namespace kestrova::platform
