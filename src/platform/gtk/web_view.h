#pragma once

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

#include <memory>
#include <optional>
#include <string>
#include <webkit2/webkit2.h>

namespace kestrova::platform {

class WebContext;

// One window's web view: its scripts and its message handler.
class WebView {
public:
    // Throws PlatformError when the view cannot be created.
    WebView(WebContext& context, NativeWindowOptions const& options, NativeWindowEvents& events);
    ~WebView();
    WebView(WebView const&) = delete;
    WebView& operator=(WebView const&) = delete;

    WebKitWebView* get() const { return m_view.get(); }
    GtkWidget* widget() const { return GTK_WIDGET(m_view.get()); }

    std::string current_url() const;
    void evaluate_script(std::string const& script);

private:
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);

    NativeWindowEvents& m_events;
    GObjectPtr<WebKitUserContentManager> m_content;
    GObjectPtr<WebKitWebView> m_view;
};

} // namespace kestrova::platform
