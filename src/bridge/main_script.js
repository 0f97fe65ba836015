// The main script. The shell fills its @NAME@ marks once per window; the build puts the functions of
// main_script/ in place of the parts line, so that they share this one scope.
(function () {
  // @PARTS@

  // A subframe at another address than its parent gets no channel and none of the native
  // behaviour: it keeps the browser's own alerts, notifications and links.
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

  // The key stays in this closure: the page can stamp messages through the function but find the
  // key in no global.
  function ipcFunction() {
    var invocationKey = @INVOCATION_KEY@;
    return Object.freeze(function (message) {
      message[@KEY_FIELD@] = invocationKey;
      window.__KESTROVA_POST_MESSAGE__(message);
    });
  }

  Object.defineProperty(window, '__KESTROVA_PATTERN__', { value: deepFreeze({ pattern: 'brownfield' }) });

  var invoke = null;
  if (isTopDocument) {
    var ipc = ipcFunction();
    Object.defineProperty(window, '__KESTROVA_IPC__', { value: ipc });

    if (window.__KESTROVA__ === undefined) {
      Object.defineProperty(window, '__KESTROVA__', {
        value: { transformCallback: transformCallback, convertFileSrc: convertFileSrc }
      });
    }
    invoke = invokeFunction(ipc);
    window.__KESTROVA_INVOKE__ = invoke;

    var callBuiltIn = builtInCaller(invoke);
    installLinkHandling(callBuiltIn);
    installDragRegions(callBuiltIn);
    installNotifications(callBuiltIn);
    installDialogs(callBuiltIn);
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

  if (invoke) invoke('__initialized', { url: window.location.href });
})();
