#include "platform/gtk/web_view.h"

#include "base/process.h"
#include "platform/gtk/callback_guard.h"
#include "platform/gtk/idle_task.h"
#include "platform/gtk/web_context.h"

namespace kestrova::platform {

namespace {

// The reply to a message posted through the call handler, good while its document shows.
class ScriptMessageReply final : public PageReply {
public:
    ScriptMessageReply(
        WebKitScriptMessageReply* reply, JSCContext* context, std::shared_ptr<std::uint64_t> document)
        : m_held(new Held { webkit_script_message_reply_ref(reply), GObjectPtr<JSCContext>::retain(context) })
        , m_committed_loads(document)
        , m_posted_in(*document)
    { }

    ~ScriptMessageReply() override
    {
        // WebKit's objects belong to the loop's thread; one let go elsewhere is released there.
        if (g_main_context_is_owner(nullptr))
            release(m_held);
        else
            run_when_idle([held = m_held] { release(held); });
    }

    ScriptMessageReply(ScriptMessageReply const&) = delete;
    ScriptMessageReply& operator=(ScriptMessageReply const&) = delete;

    bool send(std::string text) override
    {
        auto document = m_committed_loads.lock();
        if (!document || *document != m_posted_in)
            return false;
        auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(m_held->context.get(), text.c_str()));
        // The engine copies the text again on its way to the page; ours is no longer needed by then.
        std::string().swap(text);
        webkit_script_message_reply_return_value(m_held->reply, value.get());
        return true;
    }

private:
    struct Held {
        WebKitScriptMessageReply* reply;
        GObjectPtr<JSCContext> context;
    };

    // Unanswered, the page's promise resolves with nothing.
    static void release(Held* held)
    {
        webkit_script_message_reply_unref(held->reply);
        delete held;
    }

    Held* m_held;
    std::weak_ptr<std::uint64_t> m_committed_loads;
    std::uint64_t m_posted_in;
};

} // namespace

WebView::WebView(WebContext& context, NativeWindowOptions const& options, NativeWindowEvents& events)
    : m_context(context)
    , m_events(events)
    , m_content(GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new()))
{
    set_document_start_scripts(options.document_start_scripts);
    if (!options.message_handler_name.empty()) {
        auto signal = "script-message-received::" + options.message_handler_name;
        g_signal_connect(m_content.get(), signal.c_str(), G_CALLBACK(on_script_message), this);
        webkit_user_content_manager_register_script_message_handler(
            m_content.get(), options.message_handler_name.c_str());
    }
    if (!options.call_handler_name.empty()) {
        auto signal = "script-message-with-reply-received::" + options.call_handler_name;
        g_signal_connect(m_content.get(), signal.c_str(), G_CALLBACK(on_call_message), this);
        webkit_user_content_manager_register_script_message_handler_with_reply(
            m_content.get(), options.call_handler_name.c_str(), nullptr);
    }

    auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    if (options.window.user_agent)
        webkit_settings_set_user_agent(settings.get(), options.window.user_agent->c_str());

    auto* view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.context(options.data_folder),
        "user-content-manager", m_content.get(), "settings", settings.get(), "is-controlled-by-automation",
        context.automation(), nullptr);
    if (!view)
        throw PlatformError("the web view could not be created");
    // A reference of our own beside the container's keeps the view valid for as long as this lives.
    m_view = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
    context.offer_to_automation(m_view.get());

    // Connected ahead of the view's own handlers, which may keep the press to themselves.
    g_signal_connect(m_view.get(), "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(m_view.get(), "button-release-event", G_CALLBACK(on_button_release), this);
    g_signal_connect(m_view.get(), "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(m_view.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    if (options.file_drop_enabled)
        m_file_drop = std::make_unique<FileDropTarget>(widget(), events);
}

WebView::~WebView()
{
    withdraw_from_automation();
    m_file_drop.reset();
    g_signal_handlers_disconnect_by_data(m_view.get(), this);
    g_signal_handlers_disconnect_by_data(m_content.get(), this);
}

namespace {

constexpr char const* COMMITTED_ADDRESS = "kestrova-committed-address";

} // namespace

std::string committed_address(WebKitWebView* view)
{
    auto const* address = static_cast<char const*>(g_object_get_data(G_OBJECT(view), COMMITTED_ADDRESS));
    return address ? address : "";
}

std::string WebView::current_url() const
{
    return committed_address(m_view.get());
}

void WebView::evaluate_script(std::string const& script)
{
    webkit_web_view_evaluate_javascript(m_view.get(), script.data(), static_cast<gssize>(script.size()),
        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebView::set_document_start_scripts(std::vector<DocumentScript> const& scripts)
{
    webkit_user_content_manager_remove_all_scripts(m_content.get());
    for (auto const& [source, top_level_origin] : scripts) {
        // WebKit matches each new document against the allow-list itself, so a frame elsewhere never
        // gets the script, whatever its window shows.
        std::string pattern = top_level_origin ? *top_level_origin + "/*" : std::string();
        char const* allow_list[] = { pattern.c_str(), nullptr };
        WebKitUserScript* script = webkit_user_script_new(source.c_str(),
            top_level_origin ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, top_level_origin ? allow_list : nullptr, nullptr);
        webkit_user_content_manager_add_script(m_content.get(), script);
        webkit_user_script_unref(script);
    }
}

void WebView::withdraw_from_automation()
{
    if (m_view)
        m_context.withdraw_from_automation(m_view.get());
}

// Compiled once per script context rather than for every message: mouse texts alone come at the
// pointer's pace.
JSCValue* WebView::well_formed_function(JSCContext* context)
{
    if (m_script_context.get() != context) {
        m_script_context = GObjectPtr<JSCContext>::retain(context);
        m_to_well_formed = GObjectPtr<JSCValue>::adopt(
            jsc_context_evaluate(context, "(function (text) { return text.toWellFormed(); })", -1));
        if (m_to_well_formed && !jsc_value_is_function(m_to_well_formed.get()))
            m_to_well_formed = {};
    }
    return m_to_well_formed.get();
}

void WebView::receive(JSCValue* value, std::shared_ptr<PageReply> reply)
{
    // Only texts are page messages; anything else is dropped.
    if (!value || !jsc_value_is_string(value))
        return;
    // JavaScriptCore's UTF-8 conversion stops at a lone surrogate, so those become U+FFFD first; the
    // text is then taken as bytes, so a U+0000 in it does not end it either.
    JSCContext* context = jsc_value_get_context(value);
    JSCValue* to_well_formed = well_formed_function(context);
    GObjectPtr<JSCValue> well_formed;
    if (to_well_formed)
        well_formed = GObjectPtr<JSCValue>::adopt(
            jsc_value_function_call(to_well_formed, JSC_TYPE_VALUE, value, G_TYPE_NONE));
    if (!well_formed || !jsc_value_is_string(well_formed.get())) {
        jsc_context_clear_exception(context);
        well_formed = GObjectPtr<JSCValue>::retain(value);
    }
    std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes(
        jsc_value_to_string_as_bytes(well_formed.get()), g_bytes_unref);
    gsize size = 0;
    auto const* text = bytes ? static_cast<char const*>(g_bytes_get_data(bytes.get(), &size)) : nullptr;
    m_events.on_page_message(text ? std::string_view(text, size) : std::string_view(), std::move(reply));
}

void WebView::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    guarded(CallbackKind::WebView, [&] {
        static_cast<WebView*>(self)->receive(webkit_javascript_result_get_js_value(result), nullptr);
    });
}

gboolean WebView::on_call_message(
    WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self)
{
    guarded(CallbackKind::WebView, [&] {
        if (!value)
            return;
        auto* view = static_cast<WebView*>(self);
        view->receive(value,
            std::make_shared<ScriptMessageReply>(
                reply, jsc_value_get_context(value), view->m_committed_loads));
    });
    // Answered now, later, or with nothing when the reply is let go.
    return TRUE;
}

void WebView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self)
{
    guarded(CallbackKind::WebView, [&] {
        auto* view = static_cast<WebView*>(self);
        if (event == WEBKIT_LOAD_COMMITTED) {
            // The view's own address changes as soon as a load starts, while the old document still
            // shows and may still ask for things; the committed one is the document's.
            char const* uri = webkit_web_view_get_uri(view->m_view.get());
            g_object_set_data_full(
                G_OBJECT(view->m_view.get()), COMMITTED_ADDRESS, g_strdup(uri ? uri : ""), g_free);
            ++*view->m_committed_loads;
            view->m_events.on_document_committed();
        }
        // The first page's answers come in one burst; what they freed is not needed again soon.
        static bool first_page_loaded = false;
        if (event == WEBKIT_LOAD_FINISHED && !first_page_loaded) {
            first_page_loaded = true;
            process::release_freed_memory();
        }
    });
}

void WebView::on_web_process_terminated(
    WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self)
{
    guarded(CallbackKind::WebView, [&] {
        auto end = WebProcessEnd::Crashed;
        if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT)
            end = WebProcessEnd::ExceededMemoryLimit;
        else if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
            end = WebProcessEnd::TerminatedByApi;
        static_cast<WebView*>(self)->m_events.on_web_process_ended(end);
    });
}

gboolean WebView::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self)
{
    guarded(CallbackKind::WebView, [&] {
        // Double and triple clicks come after a press of their own; that press is the one to keep.
        if (event->type != GDK_BUTTON_PRESS)
            return;
        static_cast<WebView*>(self)->m_held_press = ButtonPress {
            .button = event->button,
            .root_x = static_cast<int>(event->x_root),
            .root_y = static_cast<int>(event->y_root),
            .time = event->time,
        };
    });
    // The page gets every press as well.
    return FALSE;
}

gboolean WebView::on_button_release(GtkWidget*, GdkEventButton* event, gpointer self)
{
    guarded(CallbackKind::WebView, [&] {
        auto& press = static_cast<WebView*>(self)->m_held_press;
        if (press && press->button == event->button)
            press.reset();
    });
    return FALSE;
}

} // namespace kestrova::platform
