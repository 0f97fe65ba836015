#pragma once

#include "base/file_descriptor.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::platform {

struct HttpHeader {
    std::string name;
    std::string value;
};

// A request on one of our custom schemes, as the web view hands it over. It carries no body: no
// answer depends on one, and the web view cannot hand every kind of body over safely.
struct SchemeRequest {
    std::string uri;
    std::string method;
    std::vector<HttpHeader> headers;
    // The address of the top document of the web view that asked, as the view reports it when the
    // request arrives; none when the request comes from no view.
    std::optional<std::string> top_document;
};

struct SchemeResponse {
    std::uint16_t status { 200 };
    std::string content_type;
    std::vector<HttpHeader> headers;
    std::string body;
    // In place of `body` when open: the body is this file from its start, `body_file_size` bytes,
    // read by the web view a piece at a time off the event loop rather than held in memory.
    FileDescriptor body_file;
    std::uint64_t body_file_size { 0 };
};

// No answer means the shell leaves the request to the web view.
using SchemeHandler = std::function<std::optional<SchemeResponse>(SchemeRequest const&)>;

// Where a scheme's handler runs: on the event-loop thread, or on a worker thread of the pool for a
// handler that touches the file system, whose answer then goes back to the loop.
enum class SchemeThread { EventLoop, Worker };

} // namespace kestrova::platform
