/*
 * Produces the page side of the message channel: the script, built once and shared, that defines
 * window.ipc, and the "<id> <json>" text that answers a top document's call.
 */
#include "channel/channel_script.h"

namespace kestrova::channel {

namespace {

std::string build_channel_script()
{
    // The script's console warning is pieced together from MISSING_CALLBACK_START and
    // MISSING_CALLBACK_END, the same words reply_script uses; the middle piece closes the
    // JavaScript string, appends the id and reopens it. The constants hold no double quote or
    // backslash, so they sit inside that string as they are.
    std::string script = R"js((function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.ipc;
  if (!handler || window.ipc !== undefined) return;
  // A subframe's calls are answered in the top document, as scripts.
  var calls = window === window.top ? handlers.ipcCall : undefined;
  // Taken now: a page that replaced the handlers' postMessage would see every text, keys and all.
  var apply = Reflect.apply;
  var postPlain = handler.postMessage;
  var postCall = calls && calls.postMessage;
  var then = Promise.prototype.then;
  var parse = JSON.parse;
  function answer(reply) {
    if (typeof reply !== 'string') return;
    var blank = reply.indexOf(' ');
    var id = reply.slice(0, blank);
    var callback = window['_' + id];
    if (typeof callback === 'function') callback(parse(reply.slice(blank + 1)));
    else console.warn(")js";
    script += MISSING_CALLBACK_START;
    script += "\" + id + \"";
    script += MISSING_CALLBACK_END;
    script += R"js(");
  }
  function ignore() {}
  function post(text) { apply(postPlain, handler, [text]); }
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function (text) {
        if (calls) apply(then, apply(postCall, calls, [text]), [answer, ignore]);
        else post(text);
      }
    }),
    writable: false, configurable: false, enumerable: false
  });
  window.addEventListener('mousedown', function (event) {
    if (event.buttons === 1) post('__WEBVIEW_LEFT_MOUSE_DOWN__');
  }, true);
  window.addEventListener('mousemove', function () { post('__WEBVIEW_MOUSE_MOVE__'); }, true);
})();
)js";
    return script;
}

} // namespace

// Example: id 7 and json_text {"ok":true} give "7 {"ok":true}"; the script's answer function
// splits at the first blank, looks up window._7 and passes it the parsed JSON.
std::string page_reply_text(std::uint64_t id, std::string_view json_text)
{
    auto id_text = std::to_string(id);
    std::string text;
    text.reserve(id_text.size() + 1 + json_text.size());
    text += id_text;
    text += ' ';
    text += json_text;
    return text;
}

std::string const& channel_script()
{
    // A function-local static: it is built on the first call, which C++ makes thread-safe, and the
    // same string is returned afterwards.
    static std::string const script = build_channel_script();
    return script;
}

} // namespace kestrova::channel
