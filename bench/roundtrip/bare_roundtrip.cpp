// The bare engine's round trip: the page posts a text and the native side answers it. Started by
// WebKitWebDriver like the program, so all are measured the same way. The mode splits the program's
// protocol into its parts:
//
//   --mode=smallest               one fixed answer script, the page keeps a single pending call
//   --mode=fresh-script           a new script text for every answer (naming the call), no registry
//   --mode=registry-function      the program's callback registry on the page, answered through one
//                                 function of fixed body called with the id and the answer as arguments
//   --mode=registry-fresh-script  the program's protocol: the registry, and a fresh script per answer
//                                 naming the callback, so that what remains between this and the
//                                 program is the shell's own work
//   --mode=registry-reply         the registry, answered through the posted message's own reply (the
//                                 id of the function to call, a blank and the answer as JSON text)
//
// With --serve-file=PATH the page comes from bare://localhost/, where /file answers the file at PATH as
// the program's local-file scheme does (a stream on the open file, read by the engine), for the
// stream benchmark; each reply then answers the longest the event loop was held up since the last
// one, in ms, from a timer that should run every 5 ms.

#include <algorithm>
#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <gtk/gtk.h>
#include <string>
#include <sys/stat.h>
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

constexpr char REGISTRY_REPLY_CALL[] = R"js(
window.__bareCall = () => new Promise((resolve, reject) => {
  var callback = register(result => { resolve(result); Reflect.deleteProperty(window, '_' + error); });
  var error = register(failure => { reject(failure); Reflect.deleteProperty(window, '_' + callback); });
  window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd: 'ping', callback: callback, error: error }))
    .then(reply => {
      var blank = reply.indexOf(' ');
      var target = window['_' + reply.slice(0, blank)];
      if (typeof target === 'function') target(JSON.parse(reply.slice(blank + 1)));
    });
});
)js";

// Looks the callback up by its id and hands it the answer, which comes as JSON text as any answer of
// the program would.
constexpr char ANSWER_FUNCTION[]
    = "var callback = window['_' + id]; if (typeof callback === 'function') callback(JSON.parse(answer));";

enum class Mode { Smallest, FreshScript, RegistryFunction, RegistryFreshScript, RegistryReply };

WebKitWebView* g_view = nullptr;
Mode g_mode = Mode::Smallest;
std::string g_served_file;
gint64 g_last_tick = 0;
gint64 g_longest_hold = 0;

gboolean on_tick(gpointer)
{
    gint64 now = g_get_monotonic_time();
    if (g_last_tick)
        g_longest_hold = std::max(g_longest_hold, now - g_last_tick - 5000);
    g_last_tick = now;
    return G_SOURCE_CONTINUE;
}
unsigned long g_answers = 0;

bool uses_registry()
{
    return g_mode != Mode::Smallest && g_mode != Mode::FreshScript;
}

std::string callback_id(std::string const& message)
{
    auto at = message.find("\"callback\":") + 11;
    return message.substr(at, message.find(',', at) - at);
}

void evaluate(std::string const& script)
{
    webkit_web_view_evaluate_javascript(g_view, script.data(), static_cast<gssize>(script.size()), nullptr,
        nullptr, nullptr, nullptr, nullptr);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
{
    // Reading the posted text is part of any channel's work.
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    std::string message(text);
    g_free(text);
    switch (g_mode) {
    case Mode::Smallest:
        evaluate("window.__answer(null)");
        return;
    case Mode::FreshScript:
        evaluate("window.__answer(null, " + std::to_string(++g_answers) + ")");
        return;
    case Mode::RegistryFunction: {
        GVariantBuilder arguments;
        g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(
            &arguments, "{sv}", "id", g_variant_new_double(std::stod(callback_id(message))));
        g_variant_builder_add(&arguments, "{sv}", "answer", g_variant_new_string("null"));
        webkit_web_view_call_async_javascript_function(g_view, ANSWER_FUNCTION, -1,
            g_variant_builder_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
        return;
    }
    case Mode::RegistryReply:
        return;
    case Mode::RegistryFreshScript:
        evaluate("(function(){var callback=window[\"_" + callback_id(message)
            + "\"];if(typeof callback===\"function\"){callback(null);}})();");
        return;
    }
}

gboolean on_message_with_reply(
    WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer)
{
    char* text = jsc_value_to_string(value);
    std::string answer = callback_id(text) + " null";
    if (!g_served_file.empty()) {
        answer = callback_id(text) + " " + std::to_string(g_longest_hold / 1000);
        g_longest_hold = 0;
    }
    g_free(text);
    JSCValue* answer_value = jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
    webkit_script_message_reply_return_value(reply, answer_value);
    g_object_unref(answer_value);
    return TRUE;
}

void on_bare_request(WebKitURISchemeRequest* request, gpointer)
{
    GInputStream* stream = nullptr;
    gint64 size = 0;
    char const* type = "application/octet-stream";
    if (std::string(webkit_uri_scheme_request_get_path(request)) == "/file") {
        int file = open(g_served_file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat facts { };
        fstat(file, &facts);
        size = facts.st_size;
        stream = g_unix_input_stream_new(file, TRUE);
    } else {
        static constexpr char PAGE[] = "<!doctype html><title>bare</title>";
        size = sizeof PAGE - 1;
        stream = g_memory_input_stream_new_from_data(PAGE, size, nullptr);
        type = "text/html";
    }
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_content_type(response, type);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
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
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--mode=fresh-script")
            g_mode = Mode::FreshScript;
        else if (argument == "--mode=registry-function")
            g_mode = Mode::RegistryFunction;
        else if (argument == "--mode=registry-fresh-script")
            g_mode = Mode::RegistryFreshScript;
        else if (argument == "--mode=registry-reply")
            g_mode = Mode::RegistryReply;
        else if (argument.starts_with("--serve-file="))
            g_served_file = argument.substr(13);
    }
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
    if (!g_served_file.empty()) {
        webkit_web_context_register_uri_scheme(context, "bare", on_bare_request, nullptr, nullptr);
        webkit_security_manager_register_uri_scheme_as_secure(
            webkit_web_context_get_security_manager(context), "bare");
        g_timeout_add(5, on_tick, nullptr);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string source = uses_registry() ? REGISTRY_CALL : CALL;
    if (g_mode == Mode::RegistryReply)
        source += REGISTRY_REPLY_CALL;
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    if (g_mode == Mode::RegistryReply) {
        g_signal_connect(
            content, "script-message-with-reply-received::ipc", G_CALLBACK(on_message_with_reply), nullptr);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, "ipc", nullptr);
    } else {
        g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(on_message), nullptr);
        webkit_user_content_manager_register_script_message_handler(content, "ipc");
    }

    g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
        "user-content-manager", content, "is-controlled-by-automation", TRUE, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);

    if (g_served_file.empty())
        webkit_web_view_load_html(g_view, "<!doctype html><title>bare</title>", "http://localhost/");
    else
        webkit_web_view_load_uri(g_view, "bare://localhost/");
    gtk_main();
    return 0;
}
