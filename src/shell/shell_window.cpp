/*
 * Wraps one native window for the shell: requests from any thread run on the event-loop thread
 * through on_loop, and native callbacks go to the matching Handlers entry. The visible and
 * minimised flags change under m_flags_mutex. Each top-level commit decides whether the page is on
 * the application origin and resets the declared document id. Scripts for the page are wrapped by
 * app_origin_only, and a web process that ends is reloaded while ReloadLimit allows it.
 */
#include "shell/shell_window.h"

#include "channel/origin.h"
#include "config/app_origin.h"
#include "services/event_service.h"
#include "text/json_literal.h"

namespace kestrova {

ShellWindow::ShellWindow(std::string label, platform::Platform& platform, Handlers handlers, bool visible)
    : m_label(std::move(label))
    , m_platform(platform)
    , m_handlers(std::move(handlers))
    , m_visible(visible)
{ }

std::shared_ptr<ShellWindow> ShellWindow::create(
    std::string label, platform::Platform& platform, Handlers handlers, bool visible)
{
    // The custom deleter decides at release time which thread deletes the window. It holds
    // `platform` by reference, so the platform must outlive every copy of the returned pointer.
    return std::shared_ptr<ShellWindow>(
        new ShellWindow(std::move(label), platform, std::move(handlers), visible),
        [&platform](ShellWindow* released) {
            if (platform.is_main_thread())
                delete released;
            else
                // Once the loop has stopped the process is ending, and the window goes with it.
                platform.post([released] { delete released; });
        });
}

void ShellWindow::attach(std::unique_ptr<platform::NativeWindow> native)
{
    m_native = std::move(native);
}

std::string ShellWindow::current_url() const
{
    return m_native ? m_native->current_url() : std::string();
}

std::uint64_t ShellWindow::current_document() const
{
    return m_native ? m_native->current_document() : 0;
}

void ShellWindow::declare_document(std::string_view id)
{
    // The first id declared since the last commit is kept. For example, declaring "a" stores it,
    // and "a" again stops at the next check. A later "b" puts the window in doubt and calls the
    // handler once; "c" after that changes nothing until on_document_committed clears both fields.
    if (!m_document_id) {
        m_document_id = std::string(id);
        return;
    }
    if (*m_document_id == id || m_document_in_doubt)
        return;
    m_document_in_doubt = true;
    if (m_handlers.document_in_doubt)
        m_handlers.document_in_doubt(*this);
}

std::uint64_t ShellWindow::document_with_id(std::optional<std::string> const& id) const
{
    // Zero stands for no document. The document number is returned only when an id is given, an id
    // was declared since the last commit, no conflicting id came, and the two match. Even then it
    // is zero without a native window.
    return id && m_document_id && !m_document_in_doubt && *id == *m_document_id ? current_document() : 0;
}

// On the loop's own thread the operation runs in place, without being wrapped for posting.
template<typename Operation> bool ShellWindow::on_loop(Operation&& operation)
{
    if (m_platform.is_main_thread()) {
        operation(*this);
        return true;
    }
    // The window may be gone by the time the loop gets to it.
    return m_platform.post([weak = weak_from_this(), operation = std::forward<Operation>(operation)] {
        if (auto window = weak.lock())
            operation(*window);
    });
}

bool ShellWindow::hide()
{
    return on_loop([](ShellWindow& window) { window.hide_now(); });
}

bool ShellWindow::show()
{
    return on_loop([](ShellWindow& window) { window.show_now(); });
}

bool ShellWindow::focus()
{
    return on_loop([](ShellWindow& window) { window.focus_now(); });
}

bool ShellWindow::minimize()
{
    return on_loop([](ShellWindow& window) {
        // Holding the flag lock across the native call keeps flag and native state in step with
        // hide_now, show_now and focus_now, which take the same lock.
        std::scoped_lock lock(window.m_flags_mutex);
        window.m_minimized = true;
        if (window.m_native)
            window.m_native->minimize();
    });
}

bool ShellWindow::unminimize()
{
    return on_loop([](ShellWindow& window) {
        std::scoped_lock lock(window.m_flags_mutex);
        window.m_minimized = false;
        if (window.m_native)
            window.m_native->unminimize();
    });
}

void ShellWindow::run_in_app_page(std::string script, std::optional<std::uint64_t> document)
{
    on_loop([script = std::move(script), document](ShellWindow& window) {
        auto* native = window.native();
        // The script is dropped when the native half is gone, when the committed page is not on
        // the application origin, or when a given document number no longer matches because a
        // newer document has committed.
        if (!native || !window.m_app_document || (document && *document != native->current_document()))
            return;
        native->evaluate_script(app_origin_only(script));
    });
}

void ShellWindow::run_on_loop(std::function<void()> work)
{
    on_loop([work = std::move(work)](ShellWindow&) { work(); });
}

void ShellWindow::hide_now()
{
    std::scoped_lock lock(m_flags_mutex);
    // Returning early when already hidden keeps the native window from being told twice; show_now
    // mirrors this.
    if (!m_visible)
        return;
    m_visible = false;
    if (m_native)
        m_native->hide();
}

void ShellWindow::show_now()
{
    std::scoped_lock lock(m_flags_mutex);
    if (m_visible)
        return;
    m_visible = true;
    if (m_native)
        m_native->show();
}

void ShellWindow::focus_now()
{
    std::scoped_lock lock(m_flags_mutex);
    // Focus is skipped for a hidden or minimised window, so focusing never shows or restores a
    // window by itself. It is also skipped when the window is already in front.
    if (!m_visible || m_minimized || !m_native || m_native->is_foreground())
        return;
    m_native->bring_to_foreground();
}

void ShellWindow::close()
{
    if (m_native)
        m_native->destroy();
}

void ShellWindow::on_close_requested()
{
    // With no handler, or a false answer, the window closes at once; a true answer leaves it open.
    if (m_handlers.close_requested && m_handlers.close_requested(*this))
        return;
    close();
}

void ShellWindow::on_destroyed()
{
    // From here native() returns null while m_native is still held, so queued loop work finds no
    // window to act on.
    m_destroyed = true;
    if (m_handlers.destroyed)
        m_handlers.destroyed(*this);
}

void ShellWindow::on_document_committed()
{
    // The origin is read at commit, when the reported address belongs to the committed document.
    // The declared-id state then starts over for that document.
    m_app_document = m_native && is_on_app_origin(m_native->current_url());
    m_document_id.reset();
    m_document_in_doubt = false;
    if (m_handlers.document_committed)
        m_handlers.document_committed(*this);
}

void ShellWindow::on_page_message(std::string_view text, std::shared_ptr<PageReply> reply)
{
    if (m_handlers.page_message)
        m_handlers.page_message(shared_from_this(), text, std::move(reply));
}

void ShellWindow::on_files_dropped(std::vector<std::filesystem::path> const& paths)
{
    if (m_handlers.files_dropped)
        m_handlers.files_dropped(*this, paths);
}

void ShellWindow::on_file_drag_entered(std::vector<std::filesystem::path> const& paths)
{
    if (m_handlers.file_drag_entered)
        m_handlers.file_drag_entered(*this, paths);
}

void ShellWindow::on_file_drag_left()
{
    if (m_handlers.file_drag_left)
        m_handlers.file_drag_left(*this);
}

void ShellWindow::window_event(std::string_view event, nlohmann::ordered_json const& payload)
{
    if (m_handlers.window_event)
        m_handlers.window_event(*this, event, payload);
}

void ShellWindow::on_moved(platform::PixelPoint outer_position)
{
    window_event(services::MOVE_EVENT, services::moved_payload(outer_position));
}

void ShellWindow::on_resized(platform::PixelSize inner_size)
{
    window_event(services::RESIZE_EVENT, services::resized_payload(inner_size));
}

void ShellWindow::on_focus_changed(bool focused)
{
    window_event(focused ? services::FOCUS_EVENT : services::BLUR_EVENT, nullptr);
}

void ShellWindow::on_scale_changed(double scale_factor)
{
    auto size = m_native ? m_native->inner_size() : platform::PixelSize {};
    window_event(services::SCALE_CHANGE_EVENT, services::scale_change_payload(scale_factor, size));
}

void ShellWindow::on_theme_changed(platform::WindowTheme theme)
{
    window_event(services::THEME_CHANGED_EVENT, services::theme_payload(theme));
}

// As a browser does with a tab whose renderer went, the window loads its page again instead of
// staying blank for good; unless it keeps ending, which no reload mends.
void ShellWindow::on_web_process_ended(platform::WebProcessEnd reason)
{
    // The end is recorded with the current time. The returned flag decides both what the handler
    // is told and whether the page is reloaded, and the reload comes after the handler has run.
    bool const reloading = m_reloads.record_end(ReloadLimit::Clock::now());
    if (m_handlers.web_process_ended)
        m_handlers.web_process_ended(*this, reason, reloading);
    if (auto* window = native(); window && reloading)
        window->reload();
}

std::string app_origin_only(std::string_view script)
{
    // The page can replace neither location nor its origin, and nothing of the page runs before the
    // test.
    static std::string const test = "if(location.origin===" + text::string_literal(APP_ORIGIN) + "){";
    // The closing brace goes on its own line, so a script that ends in a // comment cannot swallow
    // it.
    static constexpr std::string_view end = "\n}";
    std::string guarded;
    guarded.reserve(test.size() + script.size() + end.size());
    guarded += test;
    guarded += script;
    guarded += end;
    return guarded;
}

std::string web_process_ended_line(std::string const& label, platform::WebProcessEnd reason, bool reloading)
{
    // Any reason other than the two named below is reported as a crash.
    char const* why = "crashed";
    if (reason == platform::WebProcessEnd::ExceededMemoryLimit)
        why = "exceeded-memory-limit";
    else if (reason == platform::WebProcessEnd::TerminatedByApi)
        why = "terminated-by-api";
    auto line = "web-process-terminated: window `" + label + "`, reason " + why;
    if (reloading)
        return line + "; loading its page again\n";
    return line + "; it ended " + std::to_string(ReloadLimit::MAX_ENDS) + " times within "
        + std::to_string(ReloadLimit::PERIOD.count()) + " s, so its page is not loaded again\n";
}

} // namespace kestrova
