// The bare engine's round trip: the page posts a text and the native side answers it with one script
// evaluation. Started by WebKitWebDriver like the program, so both are measured the same way.
//
// With --callback-registry the page and the answer follow the program's protocol (a callback pair
// registered on the window per call, a fresh answer script naming it), so that what remains between
// this and the program is the shell's own work.

#include <gtk/gtk.h>
#include <string>
#include <webkit2/webkit2.h>

namespace {

constexpr char CALL[] = R"js(
window.__bareCall = () => new Promise(resolve => {
  window.__answer = resolve;
  window.webkit.messageHandlers.ipc.postMessage('ping');
});
)js";

constexpr char REGISTRY_CALL[] = R"js(
function register(callback) {
  var id = window.crypto.getRandomValues(new Uint32Array(1))[0];
  var name = '_' + id;
  Object.defineProperty(window, name, {
    value: function (result) { Reflect.deleteProperty(window, name); return callback(result); },
    writable: false, configurable: true
  });
  return id;
}
window.__bareCall = () => new Promise((resolve, reject) => {
  var callback = register(result => { resolve(result); Reflect.deleteProperty(window, '_' + error); });
  var error = register(failure => { reject(failure); Reflect.deleteProperty(window, '_' + callback); });
  window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd: 'ping', callback: callback, error: error }));
});
)js";

WebKitWebView* g_view = nullptr;
bool g_callback_registry = false;

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
{
    // Reading the posted text is part of any channel's work.
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    std::string message(text);
    g_free(text);
    if (!g_callback_registry) {
        webkit_web_view_evaluate_javascript(
            g_view, "window.__answer(null)", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        return;
    }
    auto at = message.find("\"callback\":") + 11;
    auto id = message.substr(at, message.find(',', at) - at);
    auto script = "(function(){var callback=window[\"_" + id
        + "\"];if(typeof callback===\"function\"){callback(null);}})();";
    webkit_web_view_evaluate_javascript(
        g_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer)
{
    return g_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer)
{
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "bare");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    for (int i = 1; i < argc; ++i)
        g_callback_registry = g_callback_registry || std::string(argv[i]) == "--callback-registry";
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script = webkit_user_script_new(g_callback_registry ? REGISTRY_CALL : CALL,
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(on_message), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "ipc");

    g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
        "user-content-manager", content, "is-controlled-by-automation", TRUE, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);

    webkit_web_view_load_html(g_view, "<!doctype html><title>bare</title>", "http://localhost/");
    gtk_main();
    return 0;
}
