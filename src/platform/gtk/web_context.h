#pragma once

#include "platform/gtk/gobject_ptr.h"
#include "platform/scheme.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <webkit2/webkit2.h>

namespace kestrova::platform {

// The one web context that every window's view shares: one data folder, the schemes registered once,
// and the automation session that WebDriver opens on it.
class WebContext {
public:
    explicit WebContext(bool automation);
    ~WebContext();
    WebContext(WebContext const&) = delete;
    WebContext& operator=(WebContext const&) = delete;

    // Schemes take effect when the context is made, with the first window.
    void register_scheme(std::string const& scheme, SchemeHandler handler);

    // Made at the first call with that call's data folder; later calls share it.
    WebKitWebContext* context(std::optional<std::filesystem::path> const& data_folder);

    bool automation() const { return m_automation; }
    // The view an automation session drives: the first one offered.
    void offer_to_automation(WebKitWebView* view);

private:
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer handler);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);

    bool m_automation;
    std::map<std::string, SchemeHandler> m_schemes;
    GObjectPtr<WebKitWebContext> m_context;
    // Cleared by GObject when the view goes.
    WebKitWebView* m_automation_view { nullptr };
};

} // namespace kestrova::platform
