#include "bridge/bridge_script.h"

#include "base/random.h"
#include "channel/command_message.h"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace kestrova {

namespace {

constexpr char POST_FUNCTION[] = R"js(Object.defineProperty(window, '__KESTROVA_POST_MESSAGE__', {
  value: function (message) {
    window.ipc.postMessage(JSON.stringify(message, function (key, value) {
      return value instanceof Map ? Object.fromEntries(value.entries()) : value;
    }));
  }
});
)js";

// @NAME@ marks are filled once per window.
constexpr char MAIN_SCRIPT[] = R"js((function () {
  var isTopDocument = window === window.parent || (function () {
    try { return window.location.href === window.parent.location.href; } catch (error) { return false; }
  })();

  function deepFreeze(object) {
    Object.getOwnPropertyNames(object).forEach(function (name) {
      var value = object[name];
      if (value && typeof value === 'object') deepFreeze(value);
    });
    return Object.freeze(object);
  }

  Object.defineProperty(window, '__KESTROVA_PATTERN__', { value: deepFreeze({ pattern: 'brownfield' }) });

  if (isTopDocument) {
    var invocationKey = @INVOCATION_KEY@;
    Object.defineProperty(window, '__KESTROVA_IPC__', {
      value: Object.freeze(function (message) {
        message[@KEY_FIELD@] = invocationKey;
        window.__KESTROVA_POST_MESSAGE__(message);
      })
    });
  }

  function transformCallback(callback, once) {
    var id = window.crypto.getRandomValues(new Uint32Array(1))[0];
    var name = '_' + id;
    Object.defineProperty(window, name, {
      value: function (result) {
        if (once) Reflect.deleteProperty(window, name);
        return callback && callback(result);
      },
      writable: false,
      configurable: true
    });
    return id;
  }

  function convertFileSrc(filePath, protocol) {
    var kind = protocol === undefined ? 'asset' : protocol;
    // Our custom schemes are served under the scheme itself, not under an https host.
    return kind + '://localhost/' + encodeURIComponent(filePath);
  }

  if (window.__KESTROVA__ === undefined) {
    Object.defineProperty(window, '__KESTROVA__', {
      value: { transformCallback: transformCallback, convertFileSrc: convertFileSrc }
    });
  }

  if (isTopDocument) {
    window.__KESTROVA_INVOKE__ = function (command, args) {
      if (args === undefined) args = {};
      return new Promise(function (resolve, reject) {
        var callback = transformCallback(function (result) {
          resolve(result);
          Reflect.deleteProperty(window, '_' + error);
        }, true);
        var error = transformCallback(function (failure) {
          reject(failure);
          Reflect.deleteProperty(window, '_' + callback);
        }, true);
        if (typeof command === 'string') {
          args.cmd = command;
        } else if (typeof command === 'object') {
          args = command;
        } else {
          return reject(new Error('Invalid argument type.'));
        }
        window.__KESTROVA_IPC__(Object.assign({}, args, { callback: callback, error: error }));
      });
    };
  }

  Object.defineProperty(window, @EVENT_ENTRY@, {
    value: function (eventData) {
      var store = window[@LISTENER_STORE@];
      var listeners = (store && store[eventData.event]) || [];
      for (var i = listeners.length - 1; i >= 0; i--) {
        var listener = listeners[i];
        if (listener.windowLabel === null || eventData.windowLabel === null
            || listener.windowLabel === eventData.windowLabel) {
          eventData.id = listener.id;
          listener.handler(eventData);
        }
      }
    }
  });

  if (window.__KESTROVA_INVOKE__) {
    window.__KESTROVA_INVOKE__('__initialized', { url: window.location.href });
  }
})();
)js";

void fill(std::string& text, std::string_view mark, std::string const& value)
{
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
}

// A JavaScript string literal; JSON's escaping is a subset of the language's.
std::string literal(std::string_view text)
{
    return nlohmann::json(text).dump();
}

} // namespace

BridgeRunNames BridgeRunNames::generate()
{
    return { random_uuid(), random_uuid() };
}

std::array<std::string, 3> bridge_scripts(BridgeScriptValues const& values)
{
    nlohmann::json windows = nlohmann::json::array();
    for (auto const& label : values.window_labels)
        windows.push_back({ { "label", label } });
    nlohmann::json metadata
        = { { "__windows", windows }, { "__currentWindow", { { "label", values.current_window_label } } } };
    auto metadata_script
        = "Object.defineProperty(window, '__KESTROVA_METADATA__', { value: " + metadata.dump() + " });\n";

    std::string main_script = MAIN_SCRIPT;
    fill(main_script, "@INVOCATION_KEY@", literal(values.invocation_key));
    fill(main_script, "@KEY_FIELD@", literal(channel::INVOKE_KEY_FIELD));
    fill(main_script, "@EVENT_ENTRY@", literal(values.run_names.event_entry));
    fill(main_script, "@LISTENER_STORE@", literal(values.run_names.listener_store));
    return { POST_FUNCTION, metadata_script, main_script };
}

} // namespace kestrova
