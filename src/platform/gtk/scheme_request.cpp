#include "platform/gtk/scheme_request.h"

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/idle_task.h"
#include "platform/gtk/web_view.h"

#include <gio/gunixinputstream.h>
#include <string_view>

namespace kestrova::platform {

namespace {

bool is_deliverable_header_value(std::string_view value)
{
    for (unsigned char c : value) {
        if (c != '\t' && (c < 0x20 || c > 0x7e))
            return false;
    }
    return true;
}

void add_header(char const* name, char const* value, gpointer data)
{
    guarded(CallbackKind::WebView, [&] {
        static_cast<std::vector<HttpHeader>*>(data)->push_back({ name, value });
    });
}

std::vector<HttpHeader> read_request_headers(WebKitURISchemeRequest* request)
{
    std::vector<HttpHeader> headers;
    if (SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request))
        soup_message_headers_foreach(soup_headers, add_header, &headers);
    return headers;
}

void deliver_response(WebKitURISchemeRequest* request, SchemeResponse response)
{
    GObjectPtr<GInputStream> stream;
    gint64 size = 0;
    if (response.body_file.is_open()) {
        // A regular file cannot be polled, so the web view reads this stream on GIO's worker
        // threads, a piece at a time, and the loop never holds the file.
        size = static_cast<gint64>(response.body_file_size);
        stream = GObjectPtr<GInputStream>::adopt(g_unix_input_stream_new(response.body_file.release(), TRUE));
    } else {
        size = static_cast<gint64>(response.body.size());
        // The stream takes the body over instead of copying it.
        auto* body = new std::string(std::move(response.body));
        GBytes* bytes = g_bytes_new_with_free_func(
            body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body);
        stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
        g_bytes_unref(bytes);
    }

    auto answer
        = GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
    char const* phrase = soup_status_get_phrase(response.status);
    webkit_uri_scheme_response_set_status(answer.get(), response.status, phrase && *phrase ? phrase : "OK");
    webkit_uri_scheme_response_set_content_type(answer.get(), response.content_type.c_str());

    // Once a header list is set the page sees only what it holds, so Content-Type goes in it too.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (is_deliverable_header_value(response.content_type))
        soup_message_headers_append(headers, "Content-Type", response.content_type.c_str());
    for (auto const& header : response.headers) {
        if (is_deliverable_header_value(header.value))
            soup_message_headers_append(headers, header.name.c_str(), header.value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

std::optional<SchemeRequest> read_request(WebKitURISchemeRequest* request)
{
    char const* uri = webkit_uri_scheme_request_get_uri(request);
    char const* method = webkit_uri_scheme_request_get_http_method(request);
    if (!uri || !method)
        return std::nullopt;
    // The body is never read: webkit_uri_scheme_request_get_http_body dereferences a null pointer for
    // a body that holds a blob (a Blob, a File, a FormData with one), and the headers do not tell such
    // a body from a safe one.
    SchemeRequest read {
        .uri = uri,
        .method = method,
        .headers = read_request_headers(request),
        .top_document = std::nullopt,
    };
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request))
        read.top_document = committed_address(view);
    return read;
}

void finish_request(WebKitURISchemeRequest* request, std::optional<SchemeResponse> response)
{
    if (response) {
        deliver_response(request, std::move(*response));
        return;
    }
    // Left unanswered by the shell: the web view treats it as a failed load.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "no answer");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// A request on its way to a worker and back. The reference to the request is dropped on the loop
// only, once it is finished: the request is the engine's and not for other threads to release.
struct PendingRequest {
    WebKitURISchemeRequest* request;
    SchemeRequest read;
    std::shared_ptr<SchemeHandler const> handler;
    std::optional<SchemeResponse> response;
};

} // namespace

void answer_scheme_request(WebKitURISchemeRequest* request, SchemeHandler const& handler)
{
    auto read = read_request(request);
    finish_request(request, read ? handler(*read) : std::nullopt);
}

void answer_scheme_request_on_worker(
    WebKitURISchemeRequest* request, std::shared_ptr<SchemeHandler const> handler, WorkerPool& workers)
{
    auto read = read_request(request);
    if (!read) {
        finish_request(request, std::nullopt);
        return;
    }
    auto pending = std::make_shared<PendingRequest>(PendingRequest {
        .request = static_cast<WebKitURISchemeRequest*>(g_object_ref(request)),
        .read = std::move(*read),
        .handler = std::move(handler),
        .response = std::nullopt,
    });
    workers.run([pending] {
        pending->response = (*pending->handler)(pending->read);
        run_when_idle([pending] {
            auto* held = std::exchange(pending->request, nullptr);
            finish_request(held, std::move(pending->response));
            g_object_unref(held);
        });
    });
}

} // namespace kestrova::platform
