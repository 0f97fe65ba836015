/*
 * Builds one WebKit web context on the first call to context and hands the same one out
 * afterwards; a later call naming a different data folder throws. Schemes registered before that
 * call are added to the engine when the context is made, and new ones after it go on at once; the
 * engine is given the address of each Scheme entry as callback data. Each scheme request runs its
 * handler either on the loop thread or through the worker pool. Downloads are cancelled as they
 * start. With automation enabled, a session that asks for a web view gets the earliest view
 * offered and not yet withdrawn.
 */
#include "platform/gtk/web_context.h"

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/scheme_request.h"
#include "platform/platform.h"

#include <algorithm>

namespace kestrova::platform {

namespace {

std::string folder_text(std::optional<std::filesystem::path> const& folder)
{
    // Names the folder in the error text; no folder means the engine picks its own.
    return folder ? "`" + folder->string() + "`" : "the engine's default";
}

} // namespace

WebContext::WebContext(bool automation, WorkerPool& workers)
    : m_automation(automation)
    , m_workers(workers)
{ }

WebContext::~WebContext()
{
    // Disconnects every handler connected with this object as data, so no later signal from the
    // context reaches a destroyed WebContext.
    if (m_context)
        g_signal_handlers_disconnect_by_data(m_context.get(), this);
}

void WebContext::register_scheme(std::string const& scheme, SchemeHandler handler, SchemeThread thread)
{
    auto [entry, added] = m_schemes.insert_or_assign(
        scheme, Scheme { this, std::make_shared<SchemeHandler const>(std::move(handler)), thread });
    // A scheme already on the context reaches the replaced handler at the same address.
    if (added && m_context)
        add_scheme_to_context(entry->first, entry->second);
}

void WebContext::add_scheme_to_context(std::string const& name, Scheme& scheme)
{
    webkit_web_context_register_uri_scheme(
        m_context.get(), name.c_str(), on_scheme_request, &scheme, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
}

WebKitWebContext* WebContext::context(std::optional<std::filesystem::path> const& data_folder)
{
    if (m_context) {
        // A trailing separator is appended before normalizing, so "/data", "/data/" and "/data/./"
        // all compare equal, while no folder stays no folder.
        auto normal = [](std::optional<std::filesystem::path> const& folder) {
            return folder ? std::optional((*folder / "").lexically_normal()) : std::nullopt;
        };
        if (normal(data_folder) != normal(m_data_folder))
            throw PlatformError("the window's data folder " + folder_text(data_folder)
                + " differs from the one all windows of this run share, " + folder_text(m_data_folder));
        return m_context.get();
    }

    if (data_folder) {
        // The cache sits inside the data folder, so "/data" puts it in "/data/cache".
        auto cache = *data_folder / "cache";
        auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", data_folder->c_str(), "base-cache-directory", cache.c_str(), nullptr));
        m_context = GObjectPtr<WebKitWebContext>::adopt(
            webkit_web_context_new_with_website_data_manager(manager.get()));
    } else {
        m_context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
    }
    m_data_folder = data_folder;

    for (auto& [name, scheme] : m_schemes)
        add_scheme_to_context(name, scheme);
    // The program saves nothing a page offers: every download stops as it starts.
    g_signal_connect(m_context.get(), "download-started", G_CALLBACK(on_download_started), this);

    if (m_automation) {
        webkit_web_context_set_automation_allowed(m_context.get(), TRUE);
        g_signal_connect(m_context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    }
    return m_context.get();
}

void WebContext::offer_to_automation(WebKitWebView* view)
{
    // A view offered twice is kept once, so a single withdraw removes it.
    if (std::ranges::find(m_automation_views, view) == m_automation_views.end())
        m_automation_views.push_back(view);
}

void WebContext::withdraw_from_automation(WebKitWebView* view)
{
    std::erase(m_automation_views, view);
}

void WebContext::on_scheme_request(WebKitURISchemeRequest* request, gpointer data)
{
    guarded(CallbackKind::WebView, [&] {
        auto const& scheme = *static_cast<Scheme const*>(data);
        // The worker path gets its own shared handle on the handler, so the handler stays alive
        // while the request is away from the loop, even if register_scheme replaces it meanwhile.
        if (scheme.thread == SchemeThread::Worker)
            answer_scheme_request_on_worker(request, scheme.handler, scheme.context->m_workers);
        else
            answer_scheme_request(request, *scheme.handler);
    });
}

void WebContext::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer)
{
    guarded(CallbackKind::WebView, [&] { webkit_download_cancel(download); });
}

void WebContext::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self)
{
    guarded(CallbackKind::WebView, [&] {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, "Kestrova");
        webkit_application_info_set_version(info, 1, 0, 0);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
    });
}

WebKitWebView* WebContext::on_create_web_view(WebKitAutomationSession*, gpointer self)
{
    auto const& views = static_cast<WebContext*>(self)->m_automation_views;
    // The earliest view offered answers; with none offered the session is given null.
    return views.empty() ? nullptr : views.front();
}

} // namespace kestrova::platform
