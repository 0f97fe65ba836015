#include "platform/gtk/web_context.h"

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/scheme_request.h"

namespace kestrova::platform {

WebContext::WebContext(bool automation)
    : m_automation(automation)
{ }

WebContext::~WebContext()
{
    if (m_automation_view)
        g_object_remove_weak_pointer(
            G_OBJECT(m_automation_view), reinterpret_cast<gpointer*>(&m_automation_view));
    if (m_context)
        g_signal_handlers_disconnect_by_data(m_context.get(), this);
}

void WebContext::register_scheme(std::string const& scheme, SchemeHandler handler)
{
    m_schemes[scheme] = std::move(handler);
}

WebKitWebContext* WebContext::context(std::optional<std::filesystem::path> const& data_folder)
{
    if (m_context)
        return m_context.get();

    if (data_folder) {
        auto cache = *data_folder / "cache";
        auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", data_folder->c_str(), "base-cache-directory", cache.c_str(), nullptr));
        m_context = GObjectPtr<WebKitWebContext>::adopt(
            webkit_web_context_new_with_website_data_manager(manager.get()));
    } else {
        m_context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
    }

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context.get());
    for (auto& [scheme, handler] : m_schemes) {
        webkit_web_context_register_uri_scheme(
            m_context.get(), scheme.c_str(), on_scheme_request, &handler, nullptr);
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }

    if (m_automation) {
        webkit_web_context_set_automation_allowed(m_context.get(), TRUE);
        g_signal_connect(m_context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    }
    return m_context.get();
}

void WebContext::offer_to_automation(WebKitWebView* view)
{
    if (m_automation_view)
        return;
    m_automation_view = view;
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&m_automation_view));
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
    return static_cast<WebContext*>(self)->m_automation_view;
}

} // namespace kestrova::platform
