#pragma once

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/worker_pool.h"
#include "platform/scheme.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace kestrova::platform {

// The one web context that every window's view shares: one data folder, the schemes registered once,
// and the automation session that WebDriver opens on it.
class WebContext {
public:
    // `workers` must outlive the context; the schemes that run off the loop run there.
    WebContext(bool automation, WorkerPool& workers);
    ~WebContext();
    WebContext(WebContext const&) = delete;
    WebContext& operator=(WebContext const&) = delete;

    // On the context at once when it exists already, else when it is made.
    void register_scheme(std::string const& scheme, SchemeHandler handler, SchemeThread thread);

    // Made at the first call with that call's data folder; later calls share it and must name the same
    // folder: a window cannot keep its data apart from the others'. Throws PlatformError otherwise.
    WebKitWebContext* context(std::optional<std::filesystem::path> const& data_folder);

    bool automation() const { return m_automation; }
    // An automation session drives the first offered view that has not been withdrawn.
    void offer_to_automation(WebKitWebView* view);
    // When the view's window is gone, though the view may live a little longer.
    void withdraw_from_automation(WebKitWebView* view);

private:
    struct Scheme {
        WebContext* context;
        // Shared with the worker tasks that may still run it after it is replaced.
        std::shared_ptr<SchemeHandler const> handler;
        SchemeThread thread;
    };

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer scheme);
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);

    void add_scheme_to_context(std::string const& name, Scheme& scheme);

    bool m_automation;
    WorkerPool& m_workers;
    // The entries stay at their addresses, which the context holds.
    std::map<std::string, Scheme> m_schemes;
    GObjectPtr<WebKitWebContext> m_context;
    std::optional<std::filesystem::path> m_data_folder;
    // Borrowed: each is offered and withdrawn by its own WebView, which holds a reference meanwhile.
    std::vector<WebKitWebView*> m_automation_views;
};

} // namespace kestrova::platform
