#pragma once

// The page's side of the message channel: the script the web view places in every document before
// any other, and the two texts it posts for the window layer.

#include <string_view>

namespace kestrova::channel {

// The script message handler the backend registers; the page posts through
// window.webkit.messageHandlers.ipc.
inline constexpr std::string_view PAGE_MESSAGE_HANDLER = "ipc";

inline constexpr std::string_view LEFT_MOUSE_DOWN_TEXT = "__WEBVIEW_LEFT_MOUSE_DOWN__";
inline constexpr std::string_view MOUSE_MOVE_TEXT = "__WEBVIEW_MOUSE_MOVE__";

// Defines the frozen window.ipc with postMessage(text). The handler is taken once, before any page
// script runs, so a page cannot redirect the channel by replacing window.webkit later.
inline constexpr std::string_view CHANNEL_SCRIPT = R"js((function () {
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  if (!handler || window.ipc !== undefined) return;
  function post(text) { handler.postMessage(text); }
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({ postMessage: function (text) { post(text); } }),
    writable: false, configurable: false, enumerable: false
  });
  window.addEventListener('mousedown', function (event) {
    if (event.buttons === 1) post('__WEBVIEW_LEFT_MOUSE_DOWN__');
  }, true);
  window.addEventListener('mousemove', function () { post('__WEBVIEW_MOUSE_MOVE__'); }, true);
})();
)js";

} // namespace kestrova::channel
