#pragma once

// The page's side of the message channel: the script the web view places in every document before
// any other, and the two texts it posts for the window layer.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova::channel {

// The script message handlers the backend registers. The top document posts its calls through
// window.webkit.messageHandlers.ipcCall, whose promise the shell resolves with the answer; subframes
// and the mouse texts post through ...ipc, which expects none.
inline constexpr std::string_view PAGE_MESSAGE_HANDLER = "ipc";
inline constexpr std::string_view PAGE_CALL_HANDLER = "ipcCall";

inline constexpr std::string_view LEFT_MOUSE_DOWN_TEXT = "__WEBVIEW_LEFT_MOUSE_DOWN__";
inline constexpr std::string_view MOUSE_MOVE_TEXT = "__WEBVIEW_MOUSE_MOVE__";

// What the page's console says when an answer finds no callback for its id, around the id.
inline constexpr std::string_view MISSING_CALLBACK_START = "Kestrova: callback id ";
inline constexpr std::string_view MISSING_CALLBACK_END
    = " was not found in the page; it was probably reloaded while the call was pending.";

// The text that resolves a call's promise: the id of the page function to call, a blank, and the
// answer as JSON text.
std::string page_reply_text(std::uint64_t id, std::string_view json_text);

// Defines the frozen window.ipc with postMessage(text), and the answer side of the top document's
// calls. The handlers and JSON.parse are taken once, before any page script runs, so a page cannot
// redirect the channel or its answers by replacing them later.
std::string const& channel_script();

} // namespace kestrova::channel
