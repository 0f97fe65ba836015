#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// WebKitGTK cannot intercept https, so the page lives on a custom scheme of its own and the
// web-view form and the scheme form of an address are the same text.
inline constexpr std::string_view ASSET_SCHEME = "kestrova";
inline constexpr std::string_view LOCAL_FILE_SCHEME = "asset";
inline constexpr std::string_view LOOPBACK_HOST = "localhost";
inline constexpr std::string_view APP_ORIGIN = "kestrova://localhost";
inline constexpr std::string_view LOCAL_FILE_ORIGIN = "asset://localhost";

// The address a window opens for its entry document: the origin's root for "index.html", so the
// page's router starts at "/", and otherwise the path on the origin.
std::string start_url_for_entry(std::string_view entry_document);

} // namespace kestrova
