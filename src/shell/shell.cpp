/*
 * Builds the application and runs it. AppBuilder::run makes a Shell, and its build checks every
 * configured label and creates the platform on the start thread. It then makes the scopes, file
 * drags, built-in services and command channel, and opens the configured windows in order. Windows
 * live in a table keyed by label, while a separate label list feeds each document's start scripts
 * and is refreshed when a page adds a window or one is destroyed. The handlers given to the
 * platform, channel and services capture this, which works because a Shell that reaches its loop
 * is never destroyed.
 */
#include "shell/shell.h"

#include "base/fatal.h"
#include "base/process.h"
#include "bridge/bridge_script.h"
#include "channel/channel_script.h"
#include "channel/command_channel.h"
#include "config/app_origin.h"
#include "services/built_in_services.h"
#include "services/event_service.h"
#include "serving/asset_request_handler.h"
#include "shell/data_folder.h"
#include "shell/file_drags.h"
#include "shell/local_files.h"
#include "shell/scopes_from_config.h"
#include "shell/window_description.h"
#include "text/letters.h"
#include "text/url_scheme.h"
#include "text/utf8.h"

#include <algorithm>
#include <iostream>

namespace kestrova {

// Fails for bytes that do not decode as UTF-8 and for the empty label; otherwise every code point
// must be a letter, a digit or a mark that is_name_punctuation accepts.
bool is_valid_window_label(std::string_view label)
{
    // Labels reach scripts only as JSON literals, so a letter of any script is as safe as an ASCII one.
    auto const code_points = text::utf8_code_points(label);
    return code_points && !code_points->empty() && std::ranges::all_of(*code_points, [](char32_t c) {
        return text::is_letter_or_digit(c) || text::is_name_punctuation(c);
    });
}

// A web address is used verbatim; anything else is taken as an application path and turned into an
// address by start_url_for_entry.
std::string start_address(WindowUrl const& url)
{
    if (auto const* web = std::get_if<WebUrl>(&url))
        return web->text;
    return start_url_for_entry(std::get<AppPath>(url).text);
}

namespace {

std::string invalid_label_text(std::string const& label)
{
    return "window labels may contain only letters, digits, `-`, `/`, `:` and `_`: `" + label + "`";
}

std::string os_error_text(std::error_code error)
{
    // The system's message followed by its numeric code, as in "<message> (os error 2)".
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

} // namespace

// The application manager: the context, the platform, the scopes and the table of windows. Lives
// until the process ends.
class Shell {
public:
    Shell(AppContext context, InvocationKey key, CommandHandler command_handler)
        : m_context(std::move(context))
        , m_invocation_key(std::move(key))
        , m_command_handler(std::move(command_handler))
    { }

    // Every label is checked before anything is made, so a bad label fails the build before any
    // platform or window exists.
    std::optional<ShellError> build(PlatformFactory const& make_platform)
    {
        auto const& config = *m_context.config;
        for (auto const& spec : config.windows) {
            if (!is_valid_window_label(spec.label))
                return ShellError { "invalid window label", invalid_label_text(spec.label) };
        }

        // Running off the start thread is not returned as a ShellError but handed to fatal_stop,
        // and so is a PlatformError thrown by the factory.
        if (!process::is_start_thread())
            fatal_stop(SourceLocation::here(),
                "creating the event loop outside of the main thread is not supported: an event loop must be "
                "created on the main thread");
        try {
            m_platform = make_platform();
        } catch (platform::PlatformError const& error) {
            fatal_stop(
                SourceLocation::here(), std::string("failed to create the event loop: ") + error.what());
        }

        // The launch arguments stay where start-up recorded them (process::launch_arguments).
        m_scopes = scopes_from_config(m_context);
        m_file_drags.emplace(*m_scopes, m_bridge_names);
        m_services.emplace(service_host());
        ChannelReceivers receivers;
        receivers.program_commands = std::move(m_command_handler);
        receivers.built_in_services = *m_services;
        // A mouse event reaches the native window only while its label is in the table and the
        // window has a native part; Move becomes Moved, and any other event becomes
        // PrimaryPressed.
        receivers.window_mouse = [this](AppWindow& window, WindowMouseEvent event) {
            if (auto found = m_windows.find(window.label()); found != m_windows.end()) {
                if (auto* native = found->second->native())
                    native->page_pointer(event == WindowMouseEvent::Move
                            ? platform::NativeWindow::PagePointer::Moved
                            : platform::NativeWindow::PagePointer::PrimaryPressed);
            }
        };
        // The channel writes its diagnostics to std::cerr, reads the steady clock, and schedules
        // delayed work by posting it onto the platform's loop.
        m_channel = std::make_unique<CommandChannel>(m_invocation_key, m_scopes->remote, std::move(receivers),
            std::cerr, std::chrono::steady_clock::now,
            [this](std::chrono::milliseconds delay, std::function<void()> task) {
                m_platform->post_after(delay, std::move(task));
            });

        // All configured labels are listed before the first window opens, so every window's start
        // scripts name all of them, including windows not yet created.
        for (auto const& spec : config.windows)
            m_window_labels.push_back(spec.label);
        // The first window that fails ends the build with its error, and windows opened before it
        // stay in the table.
        for (auto const& spec : config.windows) {
            if (auto error = open_window(spec))
                return error;
        }
        return std::nullopt;
    }

    [[noreturn]] void run_loop()
    {
        // run returns the loop's exit code, and exit_now passes it on as the process's exit code.
        int exit_code = m_platform->run();
        process::exit_now(exit_code);
    }

private:
    // native_window gives nullptr for an unknown label; app_window also gives nullptr while the
    // window's native() is null, so services reach only attached windows.
    services::ServiceHost service_host()
    {
        auto const& package = m_context.package_info;
        return services::ServiceHost {
            .platform = *m_platform,
            .scopes = *m_scopes,
            .app = { .name = package.name,
                .version = package.version.to_string(),
                .shell_version = SHELL_VERSION,
                .identifier = m_context.config->packaging.identifier },
            .event_names = m_bridge_names,
            .native_window = [this](std::string const& label) -> platform::NativeWindow* {
                auto found = m_windows.find(label);
                return found == m_windows.end() ? nullptr : found->second->native();
            },
            .app_window = [this](std::string const& label) -> AppWindow* {
                auto found = m_windows.find(label);
                return found == m_windows.end() || !found->second->native() ? nullptr : found->second.get();
            },
            .evaluate_in_app_windows =
                [this](std::string const& script, std::optional<std::string> const& only_label) {
                    // With no label the script runs in every window in the table; with a label it
                    // runs only in that window, and an unknown label runs it nowhere.
                    for (auto const& [label, window] : m_windows) {
                        if (!only_label || label == *only_label)
                            window->run_in_app_page(script, std::nullopt);
                    }
                },
            .create_window = [this](WindowSpec const& spec) { return open_page_window(spec); },
            // The page's code, at once and without the exit notice.
            .exit_process = [](int exit_code) { process::exit_now(exit_code); },
            .relaunch_process = [] { process::restart(process::launch_arguments()); },
        };
    }

    // A close request stays with the page while one of its scripts listens for it.
    bool page_decides_close(ShellWindow& window)
    {
        // Returns false when nothing listens for the close-requested event on this label;
        // otherwise it delivers the event with a null payload and returns true.
        if (!m_services->event_listeners().has_listener(window.label(), services::CLOSE_REQUESTED_EVENT))
            return false;
        window.run_in_app_page(services::event_delivery_script(
                                   m_bridge_names, services::CLOSE_REQUESTED_EVENT, window.label(), nullptr),
            std::nullopt);
        return true;
    }

    // Every check that can refuse the window runs before anything native is made, but the data
    // folder may already exist on disk when creation later fails.
    std::optional<ShellError> open_window(WindowSpec const& spec)
    {
        // Preparation.
        if (m_windows.contains(spec.label))
            return ShellError { "a window with label `" + spec.label + "` already exists", {} };
        if (auto const* web = std::get_if<WebUrl>(&spec.url);
            web && text::has_scheme_prefix(web->text, "data:"))
            return ShellError { "invalid window url", "data: addresses are not supported" };

        platform::NativeWindowOptions options;
        auto description = window_description(spec);
        if (auto const* error = std::get_if<WindowValueError>(&description))
            return ShellError { "invalid window", error->message };
        options.window = std::move(std::get<platform::WindowDescription>(description));
        options.start_url = start_address(spec.url);
        if (options.start_url.find('\0') != std::string::npos)
            return ShellError { "invalid window url",
                "the address holds U+0000, where the web view would cut it" };
        options.file_drop_enabled = spec.fileDropEnabled;
        options.browser_arguments = spec.additionalBrowserArgs.value_or(DEFAULT_BROWSER_ARGUMENTS);
        options.icon = m_context.default_window_icon;
        // A 32×32 icon needs 32 × 32 × 4 = 4096 bytes; widening to std::size_t first keeps the
        // product from overflowing a narrower type.
        if (options.icon.rgba.size() != std::size_t { options.icon.width } * options.icon.height * 4)
            return ShellError { "invalid icon", "the icon's byte count is not width × height × 4" };
        try {
            // Left empty when the platform reports no user data folder; a failure to create it
            // becomes an input/output error carrying the OS code.
            options.data_folder
                = prepare_data_folder(m_platform->user_data_folder(), m_context.config->packaging.identifier);
        } catch (std::filesystem::filesystem_error const& error) {
            return ShellError { "input/output error", os_error_text(error.code()) };
        }

        options.document_start_scripts = document_scripts(spec.label);
        options.message_handler_name = channel::PAGE_MESSAGE_HANDLER;
        options.call_handler_name = channel::PAGE_CALL_HANDLER;

        // Runs before the first create_window, so the shared web context has both schemes before
        // any view loads; later calls return at once.
        register_schemes();

        // The ShellWindow exists before its native window so that the platform can be given it at
        // creation; attach then binds the two.
        auto window = ShellWindow::create(spec.label, *m_platform, window_handlers(), spec.visible);

        // Creation.
        try {
            window->attach(m_platform->create_window(options, *window));
        } catch (platform::PlatformError const& error) {
            return ShellError { "failed to create the web view", error.what() };
        }

        // Attaching.
        m_windows.emplace(spec.label, std::move(window));
        return std::nullopt;
    }

    // The channel script, then the bridge's, whose window metadata lists the windows known now. The
    // main script holds the key: only top-level documents on the application origin get it.
    std::vector<platform::DocumentScript> document_scripts(std::string const& label) const
    {
        // The channel script comes first, then the bridge's every-document scripts with no origin
        // limit, then the main script limited to APP_ORIGIN; the list is per window because the
        // current label differs.
        std::vector<platform::DocumentScript> scripts { { channel::channel_script(), std::nullopt } };
        auto bridge = bridge_scripts({
            .invocation_key = m_invocation_key.text(),
            .window_labels = m_window_labels,
            .current_window_label = label,
            .run_names = m_bridge_names,
        });
        for (auto& source : bridge.every_document)
            scripts.push_back({ std::move(source), std::nullopt });
        scripts.push_back({ std::move(bridge.main_script), std::string(APP_ORIGIN) });
        return scripts;
    }

    // Documents created from now on see the windows as they are now.
    void refresh_window_metadata()
    {
        // Windows whose native() is null are skipped.
        for (auto const& [label, window] : m_windows) {
            if (auto* native = window->native())
                native->set_document_start_scripts(document_scripts(label));
        }
    }

    // A further window that a page asked for.
    std::optional<std::string> open_page_window(WindowSpec const& spec)
    {
        // The label joins the list before open_window, so the new window's own scripts name it. On
        // failure pop_back removes just that copy, so a taken label leaves the existing entry in
        // place.
        if (!is_valid_window_label(spec.label))
            return invalid_label_text(spec.label);
        // open_window refuses a label that is taken.
        m_window_labels.push_back(spec.label);
        if (auto error = open_window(spec)) {
            m_window_labels.pop_back();
            return error->to_string();
        }
        // The other windows' later documents learn the new label only once the window has opened.
        refresh_window_metadata();
        return std::nullopt;
    }

    // The schemes belong to the web context that all windows share, so they are registered once.
    void register_schemes()
    {
        if (m_schemes_registered)
            return;
        m_schemes_registered = true;
        std::string origin(APP_ORIGIN);
        // Assets are served on the event loop thread, and the handler is given the application
        // origin and std::cerr.
        m_platform->register_scheme(std::string(ASSET_SCHEME),
            serving::AssetRequestHandler(m_context.assets, origin, std::cerr),
            platform::SchemeThread::EventLoop);
        // The user's files are looked up, opened and sniffed off the loop, so a slow mount holds up
        // no window.
        m_platform->register_scheme(std::string(LOCAL_FILE_SCHEME),
            local_file_scheme_handler(m_scopes->local_file_scheme), platform::SchemeThread::Worker);
    }

    ShellWindow::Handlers window_handlers()
    {
        return {
            .page_message
            = [this](std::shared_ptr<ShellWindow> const& window, std::string_view text,
                  std::shared_ptr<PageReply> reply) { m_channel->receive(window, text, std::move(reply)); },
            .close_requested = [this](ShellWindow& window) { return page_decides_close(window); },
            .destroyed =
                [this](ShellWindow& window) {
                    // Dropped from the table only after the backend's destroy signal has returned.
                    m_platform->post([this, label = window.label()] {
                        // The task captures the label, not the window. When it runs, the table,
                        // the label list and the services forget the window and the page hears the
                        // destroyed event. Closing the last window quits the loop with 0;
                        // otherwise the remaining windows get fresh metadata.
                        m_windows.erase(label);
                        std::erase(m_window_labels, label);
                        m_services->drop_window_registrations(label);
                        m_services->deliver_window_event(label, services::DESTROYED_EVENT);
                        if (m_windows.empty())
                            m_platform->quit(0);
                        else
                            refresh_window_metadata();
                    });
                },
            // What the old document registered went with it; a new one starts without listeners.
            .document_committed
            = [this](ShellWindow& window) { m_services->drop_window_registrations(window.label()); },
            .document_in_doubt
            = [this](ShellWindow& window) { m_services->drop_window_registrations(window.label()); },
            .files_dropped
            = [this](ShellWindow& window,
                  std::vector<std::filesystem::path> const& paths) { m_file_drags->dropped(window, paths); },
            .file_drag_entered
            = [this](ShellWindow& window,
                  std::vector<std::filesystem::path> const& paths) { m_file_drags->entered(window, paths); },
            .file_drag_left = [this](ShellWindow& window) { m_file_drags->left(window); },
            .window_event =
                [this](ShellWindow& window, std::string_view event, nlohmann::ordered_json const& payload) {
                    m_services->deliver_window_event(window.label(), event, payload);
                },
            .web_process_ended =
                [](ShellWindow& window, platform::WebProcessEnd reason, bool reloading) {
                    // Each ended web process becomes one line on std::cerr, flushed at once, with
                    // the reason and the reloading flag passed into its text.
                    std::cerr << web_process_ended_line(window.label(), reason, reloading) << std::flush;
                },
        };
    }

    // Members are destroyed in reverse order. When a failed build drops the Shell, the windows,
    // services and file drags go before the scopes they refer to, and the channel goes before the
    // platform its scheduler posts to.
    AppContext m_context;
    InvocationKey m_invocation_key;
    CommandHandler m_command_handler;
    BridgeRunNames m_bridge_names { BridgeRunNames::generate() };
    std::unique_ptr<platform::Platform> m_platform;
    std::unique_ptr<CommandChannel> m_channel;
    // The labels given to each document's start scripts: all configured ones from the start of
    // build, then those that pages add, each dropped when its window is destroyed.
    std::vector<std::string> m_window_labels;
    bool m_schemes_registered { false };
    // Held by pointer because the path scopes cannot move; the file drags, services and scheme
    // handler only refer to it.
    std::unique_ptr<Scopes> m_scopes;
    std::optional<FileDrags> m_file_drags;
    std::optional<services::BuiltInServices> m_services;
    // Held in shared_ptr because page_message hands the window's shared_ptr on to the channel.
    std::map<std::string, std::shared_ptr<ShellWindow>> m_windows;
};

// A std::system_error from generating the key goes to fatal_stop rather than being reported to the
// caller.
AppBuilder::AppBuilder(PlatformFactory platform_factory)
    : m_platform_factory(std::move(platform_factory))
{
    try {
        m_invocation_key = std::make_unique<InvocationKey>(InvocationKey::generate());
    } catch (std::system_error const& error) {
        fatal_stop(SourceLocation::here(), std::string("failed to generate invoke key: ") + error.what());
    }
}

void AppBuilder::set_command_handler(CommandHandler handler)
{
    m_command_handler = std::move(handler);
}

AppBuilder::~AppBuilder() = default;
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;

ShellError AppBuilder::run(AppContext context)
{
    // The shell lives for the rest of the process once the loop runs; on a failed build it is
    // released before the report is written.
    auto shell = std::make_unique<Shell>(
        std::move(context), std::move(*m_invocation_key), std::move(m_command_handler));
    if (auto error = shell->build(m_platform_factory))
        return *error;
    // release gives up ownership so the Shell that the captured this pointers need is never
    // destroyed, and run_loop does not return.
    shell.release()->run_loop();
}

} // namespace kestrova
