#pragma once

#include "platform/gtk/file_drop.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace kestrova::platform {

class WebContext;

// A mouse button pressed on the view, as a window move started from it needs it.
struct ButtonPress {
    guint button { 0 };
    int root_x { 0 };
    int root_y { 0 };
    guint32 time { 0 };
};

// The address of the top-level document that `view` last committed, or nothing before its first
// commit: the one document its page messages, scripts and requests can come from.
std::string committed_address(WebKitWebView* view);

// One window's web view: its scripts, its message handler, the presses on it and the files dropped on it.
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
    // For documents created from now on.
    void set_document_start_scripts(std::vector<DocumentScript> const& scripts);
    std::uint64_t current_document() const { return *m_committed_loads; }
    // Its window is gone: automation sessions must not be handed this view any more.
    void withdraw_from_automation();

    // The last press on the view while its button is still down.
    std::optional<ButtonPress> held_press() const { return m_held_press; }
    // A window move takes the press over, and its release then goes to the window manager.
    void forget_held_press() { m_held_press.reset(); }

private:
    JSCValue* well_formed_function(JSCContext* context);
    void receive(JSCValue* value, std::shared_ptr<PageReply> reply);
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static gboolean on_call_message(
        WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_web_process_terminated(
        WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer self);

    WebContext& m_context;
    NativeWindowEvents& m_events;
    GObjectPtr<WebKitUserContentManager> m_content;
    GObjectPtr<WebKitWebView> m_view;
    std::optional<ButtonPress> m_held_press;
    std::unique_ptr<FileDropTarget> m_file_drop;
    // The script context page messages arrive in, and the function that repairs their texts.
    GObjectPtr<JSCContext> m_script_context;
    GObjectPtr<JSCValue> m_to_well_formed;
    // Counts the documents the view has shown, so that a reply knows whether its document is gone.
    std::shared_ptr<std::uint64_t> m_committed_loads { std::make_shared<std::uint64_t>(0) };
};

} // namespace kestrova::platform
