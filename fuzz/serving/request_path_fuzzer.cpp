// Request addresses and bodies of any bytes through the path and content-type functions.

#include "config/app_origin.h"
#include "serving/asset_path.h"
#include "serving/content_type.h"
#include "text/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace kestrova;
using namespace kestrova::serving;
using namespace kestrova::text;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void check_request_path(std::string const& path)
{
    check(is_valid_utf8(path));

    auto const key = asset_path_from_text(path);
    check(!key.empty());
    check(is_valid_utf8(key));
    // Without a Windows prefix a key is rooted and holds no empty or "." component.
    if (key.front() == '/' && !(key.size() > 1 && (key[1] == '/' || key[1] == '\\'))) {
        check(key == "/" || !key.ends_with('/'));
        check(key.find("//") == std::string::npos);
        check(key.find("/./") == std::string::npos && !key.ends_with("/."));
        check(key.find('\\') == std::string::npos);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const bytes(reinterpret_cast<char const*>(data), size);

    check_request_path(asset_request_path(std::string(APP_ORIGIN) + std::string(bytes), APP_ORIGIN));
    auto const raw = asset_request_path(bytes, APP_ORIGIN);
    check(raw == "index.html" || bytes.starts_with(APP_ORIGIN));

    check(is_valid_utf8(repair_utf8(bytes)));
    check(is_valid_utf8(bytes) == (repair_utf8(bytes) == bytes));
    check(is_valid_utf8(percent_decode_lossy(bytes)));

    // The first bytes as the body, the rest as the path.
    auto const split = size / 2;
    check(!content_type_for(bytes.substr(0, split), bytes.substr(split)).empty());
    check(!content_type_for(bytes, "index.html").empty());
    return 0;
}
