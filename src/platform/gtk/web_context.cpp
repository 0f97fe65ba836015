#include "platform/gtk/web_context.h"

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/scheme_request.h"
#include "platform/platform.h"

#include <algorithm>

namespace kestrova::platform {

namespace {

std::string folder_text(std::optional<std::filesystem::path> const& folder)
{
    return folder ? "`" + folder->string() + "`" : "the engine's default";
}

} // namespace

WebContext::WebContext(bool automation)
    : m_automation(automation)
{ }

WebContext::~WebContext()
{
    if (m_context)
        g_signal_handlers_disconnect_by_data(m_context.get(), this);
}

void WebContext::register_scheme(std::string const& scheme, SchemeHandler handler)
{
    auto [entry, added] = m_schemes.insert_or_assign(scheme, std::move(handler));
    // A scheme already on the context reaches the replaced handler at the same address.
    if (added && m_context)
        add_scheme_to_context(entry->first, entry->second);
}

void WebContext::add_scheme_to_context(std::string const& scheme, SchemeHandler& handler)
{
    webkit_web_context_register_uri_scheme(
        m_context.get(), scheme.c_str(), on_scheme_request, &handler, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

WebKitWebContext* WebContext::context(std::optional<std::filesystem::path> const& data_folder)
{
    if (m_context) {
        auto normal = [](std::optional<std::filesystem::path> const& folder) {
            return folder ? std::optional((*folder / "").lexically_normal()) : std::nullopt;
        };
        if (normal(data_folder) != normal(m_data_folder))
            throw PlatformError("the window's data folder " + folder_text(data_folder)
                + " differs from the one all windows of this run share, " + folder_text(m_data_folder));
        return m_context.get();
    }

    if (data_folder) {
        auto cache = *data_folder / "cache";
        auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", data_folder->c_str(), "base-cache-directory", cache.c_str(), nullptr));
        m_context = GObjectPtr<WebKitWebContext>::adopt(
            webkit_web_context_new_with_website_data_manager(manager.get()));
    } else {
        m_context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
    }
    m_data_folder = data_folder;

    for (auto& [scheme, handler] : m_schemes)
        add_scheme_to_context(scheme, handler);

    if (m_automation) {
        webkit_web_context_set_automation_allowed(m_context.get(), TRUE);
        g_signal_connect(m_context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    }
    return m_context.get();
}

void WebContext::offer_to_automation(WebKitWebView* view)
{
    if (std::ranges::find(m_automation_views, view) == m_automation_views.end())
        m_automation_views.push_back(view);
}

void WebContext::withdraw_from_automation(WebKitWebView* view)
{
    std::erase(m_automation_views, view);
}

void WebContext::on_scheme_request(WebKitURISchemeRequest* request, gpointer handler)
{
    guarded(CallbackKind::WebView,
        [&] { answer_scheme_request(request, *static_cast<SchemeHandler const*>(handler)); });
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
    return views.empty() ? nullptr : views.front();
}

} // namespace kestrova::platform
