// Reads one command a line from stdin and answers each with one line of JSON on stdout; the window's
// events come as lines of their own. Stops at the end of its input.

#include "platform/gtk/gtk_platform.h"

#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

using namespace kestrova::platform;
using nlohmann::json;

namespace {

// std::endl flushes each line, so a driver reading the pipe sees every answer and event as soon as
// it is written.
void say(json const& line)
{
    std::cout << line.dump() << std::endl;
}

// Points and sizes are written as two-element arrays, [x, y] and [width, height].
json point(PixelPoint p)
{
    return { p.x, p.y };
}

json size(PixelSize s)
{
    return { s.width, s.height };
}

// A missing monitor becomes JSON null. A monitor without a name keeps the name key, with a null
// value.
json monitor(std::optional<MonitorInfo> const& info)
{
    if (!info)
        return nullptr;
    return { { "name", info->name ? json(*info->name) : json(nullptr) },
        { "position", point(info->position) }, { "size", size(info->size) },
        { "scale", info->scale_factor } };
}

// Turns an optional error text into an answer: null when the call succeeded, the text otherwise.
json error(std::optional<std::string> const& text)
{
    return text ? json(*text) : json(nullptr);
}

// Any theme other than Dark or Light is reported as system.
char const* theme_name(WindowTheme theme)
{
    return theme == WindowTheme::Dark ? "dark" : theme == WindowTheme::Light ? "light" : "system";
}

// Writes the window events a driver watches as event lines tagged with the window's label. Page
// messages, file drags and drops, and document commits are ignored.
class Events final : public NativeWindowEvents {
public:
    explicit Events(std::string label)
        : m_label(std::move(label))
    { }
    void on_close_requested() override { say({ { "event", "close-requested" }, { "window", m_label } }); }
    void on_destroyed() override { say({ { "event", "destroyed" }, { "window", m_label } }); }
    void on_page_message(std::string_view, std::shared_ptr<kestrova::PageReply>) override { }
    void on_files_dropped(std::vector<std::filesystem::path> const&) override { }
    void on_file_drag_entered(std::vector<std::filesystem::path> const&) override { }
    void on_file_drag_left() override { }
    void on_moved(PixelPoint p) override
    {
        say({ { "event", "moved" }, { "window", m_label }, { "position", point(p) } });
    }
    void on_resized(PixelSize s) override
    {
        say({ { "event", "resized" }, { "window", m_label }, { "size", size(s) } });
    }
    void on_focus_changed(bool focused) override
    {
        say({ { "event", "focus" }, { "window", m_label }, { "focused", focused } });
    }
    void on_scale_changed(double scale) override
    {
        say({ { "event", "scale" }, { "window", m_label }, { "scale", scale } });
    }
    void on_document_committed() override { }
    void on_theme_changed(WindowTheme theme) override
    {
        say({ { "event", "theme" }, { "window", m_label }, { "theme", theme_name(theme) } });
    }
    void on_web_process_ended(WebProcessEnd) override
    {
        say({ { "event", "web-process-ended" }, { "window", m_label } });
    }

private:
    std::string m_label;
};

// Holds what the command loop works on. The two Events objects are declared before the windows
// created with them, and members are destroyed in reverse order, so the windows go first. The
// platform is declared first and is destroyed last.
struct Probe {
    std::unique_ptr<Platform> platform;
    Events events { "main" };
    Events second_events { "second" };
    std::unique_ptr<NativeWindow> window;
    std::unique_ptr<NativeWindow> second;

    // Both windows open at 400 by 300 on about:blank. A folder, when given, becomes the window's
    // data folder.
    NativeWindowOptions options(std::string const& title, std::optional<std::filesystem::path> folder)
    {
        NativeWindowOptions options;
        options.window.title = title;
        options.window.inner_size = { 400, 300 };
        options.start_url = "about:blank";
        options.data_folder = std::move(folder);
        return options;
    }

    // Gives a snapshot of the main window's geometry, state flags, theme and monitors for the
    // query command. The monitors list has one entry per available monitor.
    json query()
    {
        auto& w = *window;
        json monitors = json::array();
        for (auto const& info : w.available_monitors())
            monitors.push_back(monitor(info));
        return { { "scale", w.scale_factor() }, { "inner_position", point(w.inner_position()) },
            { "outer_position", point(w.outer_position()) }, { "inner_size", size(w.inner_size()) },
            { "outer_size", size(w.outer_size()) }, { "fullscreen", w.is_fullscreen() },
            { "minimized", w.is_minimized() }, { "maximized", w.is_maximized() },
            { "focused", w.is_focused() }, { "decorated", w.is_decorated() },
            { "resizable", w.is_resizable() }, { "maximizable", w.is_maximizable() },
            { "minimizable", w.is_minimizable() }, { "closable", w.is_closable() },
            { "visible", w.is_visible() }, { "title", w.title() }, { "theme", theme_name(w.theme()) },
            { "current_monitor", monitor(w.current_monitor()) },
            { "primary_monitor", monitor(w.primary_monitor()) }, { "monitors", monitors } };
    }

    // Runs one command line on the loop thread. The first word is the command, and the rest of the
    // line, with its leading spaces dropped, is the argument. Commands that have a result return
    // early with their answer line. The plain setters fall through to the null answer at the end,
    // and an unknown command answers "unknown command".
    void run(std::string const& line)
    {
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::string rest;
        std::getline(words >> std::ws, rest);
        // Only the exact text 1 counts as true. Anything else, an empty argument included, is
        // false.
        auto flag = [&] { return rest == "1"; };
        // Reads two integers from the argument and parses the text again on each call. A missing
        // or malformed number reads as 0, so "set-size 5" sets a size of 5 by 0.
        auto numbers = [&] {
            std::istringstream in(rest);
            int a = 0, b = 0;
            in >> a >> b;
            return std::pair { a, b };
        };
        auto& w = *window;
        if (command == "query")
            return say({ { "answer", query() } });
        if (command == "window-system") {
            auto system = platform->window_system();
            return say({ { "answer",
                system == WindowSystem::X11           ? "x11"
                    : system == WindowSystem::Wayland ? "wayland"
                                                      : "other" } });
        }
        if (command == "special-folders") {
            json folders = json::object();
            for (auto const& [name, path] : platform->user_special_folders())
                folders[name] = path.string();
            return say({ { "answer", folders } });
        }
        // Each setter below only acts. Its answer is the null line written at the end of run.
        if (command == "set-position")
            w.set_position({ numbers().first, numbers().second });
        else if (command == "set-size")
            w.set_size({ numbers().first, numbers().second });
        else if (command == "set-min-size")
            w.set_min_size(rest == "none" ? std::nullopt
                                          : std::optional(PixelSize { numbers().first, numbers().second }));
        else if (command == "set-max-size")
            w.set_max_size(rest == "none" ? std::nullopt
                                          : std::optional(PixelSize { numbers().first, numbers().second }));
        else if (command == "set-title")
            w.set_title(rest);
        else if (command == "center")
            w.center();
        else if (command == "attention")
            w.request_user_attention(flag() ? std::optional(UserAttention::Informational) : std::nullopt);
        else if (command == "set-resizable")
            w.set_resizable(flag());
        else if (command == "set-maximizable")
            w.set_maximizable(flag());
        else if (command == "set-minimizable")
            w.set_minimizable(flag());
        else if (command == "set-closable")
            w.set_closable(flag());
        else if (command == "set-decorations")
            w.set_decorations(flag());
        else if (command == "set-always-on-top")
            w.set_always_on_top(flag());
        else if (command == "set-skip-taskbar")
            w.set_skip_taskbar(flag());
        else if (command == "set-fullscreen")
            w.set_fullscreen(flag());
        else if (command == "set-ignore-cursor-events")
            w.set_ignore_cursor_events(flag());
        else if (command == "set-cursor-visible")
            w.set_cursor_visible(flag());
        else if (command == "set-cursor-icon")
            return say({ { "answer", error(w.set_cursor_icon(rest)) } });
        else if (command == "set-cursor-position")
            return say({ { "answer", error(w.set_cursor_position({ numbers().first, numbers().second })) } });
        else if (command == "set-cursor-grab")
            return say({ { "answer", error(w.set_cursor_grab(flag())) } });
        else if (command == "show")
            w.show();
        else if (command == "hide")
            w.hide();
        else if (command == "register-scheme")
            platform->register_scheme(
                rest,
                [](SchemeRequest const& request) {
                    // This handler is called for each request to the registered scheme. It reports
                    // the request's uri as an event line and answers every request with the same
                    // small HTML page.
                    say({ { "event", "scheme-request" }, { "uri", request.uri } });
                    SchemeResponse response;
                    response.content_type = "text/html";
                    response.body = "<p>ok</p>";
                    return response;
                },
                SchemeThread::EventLoop);
        else if (command == "evaluate")
            w.evaluate_script(rest);
        else if (command == "write-clipboard")
            platform->write_clipboard_text(rest);
        else if (command == "read-clipboard")
            return platform->read_clipboard_text([](std::optional<std::string> text) {
                // The clipboard answer is written from this callback rather than by run, which
                // returns without an answer line of its own.
                say({ { "answer", text ? json(*text) : json(nullptr) } });
            });
        else if (command == "add-shortcut")
            return say({ { "answer", error(platform->register_shortcut(rest, [rest] {
                              // Each press of the shortcut becomes an event line naming its
                              // accelerator. The answer to add-shortcut itself is the registration
                              // error, or null.
                              say({ { "event", "shortcut" }, { "accelerator", rest } });
                          })) } });
        else if (command == "remove-shortcut")
            platform->unregister_shortcut(rest);
        else if (command == "second-window" || command == "dark-second-window") {
            // The data folder named, or none for the engine's default.
            auto second_options
                = options("second", rest.empty() ? std::nullopt : std::optional<std::filesystem::path>(rest));
            // The dark variant differs only in asking for the dark theme.
            if (command == "dark-second-window")
                second_options.window.theme = WindowTheme::Dark;
            try {
                // Assigning to second destroys any earlier second window once the new one exists.
                // A creation failure is answered with its message instead of ending the probe.
                second = platform->create_window(second_options, second_events);
            } catch (PlatformError const& failure) {
                return say({ { "answer", failure.what() } });
            }
            return say({ { "answer", nullptr } });
        } else
            return say({ { "answer", "unknown command" } });
        say({ { "answer", nullptr } });
    }
};

} // namespace

// argv[1]: the main window's data folder.
int main(int argc, char** argv)
{
    // probe owns the Events objects the windows report to, and it lives until main returns, past
    // both the loop and the reader thread.
    Probe probe;
    probe.platform = make_gtk_platform();
    probe.window = probe.platform->create_window(
        probe.options("probe", argc > 1 ? std::optional<std::filesystem::path>(argv[1]) : std::nullopt),
        probe.events);
    // The reader thread touches only stdin and post. Every command runs inside a posted task, so
    // the windows are used from the loop thread alone.
    auto* platform = probe.platform.get();
    // Each line is captured by value because the reader reuses its buffer for the next line. probe
    // is captured by reference, which holds because main joins the thread before probe goes away.
    std::thread reader([&probe, platform] {
        std::string line;
        while (std::getline(std::cin, line))
            platform->post([&probe, line] { probe.run(line); });
        // At end of input the reader posts a quit after its last command, which ends the loop with
        // code 0.
        platform->post([platform] { platform->quit(0); });
    });
    // ready tells a driver that the main window has been created.
    say({ { "event", "ready" } });
    int code = platform->run();
    // join waits for the reader, which finishes only at end of input.
    reader.join();
    return code;
}
