// The main script, the only holder of the run's key. The web view places it only in top-level
// documents on the application origin; every other document gets what a subframe gets. The shell
// fills its @NAME@ marks once per window; the build puts the functions of main_script/ in place of the
// parts line, so that they share this one scope.
(function () {
  // @PARTS@

  // The key stays in this closure and reaches only the post function, which was in place before any
  // page script ran: the page can stamp messages through this function but never read the key.
  function ipcFunction() {
    var invocationKey = @INVOCATION_KEY@;
    var post = window.__KESTROVA_POST_MESSAGE__;
    return Object.freeze(function (message) {
      post(message, invocationKey);
    });
  }

  var ipc = ipcFunction();
  Object.defineProperty(window, '__KESTROVA_IPC__', { value: ipc });

  if (window.__KESTROVA__ === undefined) {
    Object.defineProperty(window, '__KESTROVA__', {
      value: { transformCallback: transformCallback, convertFileSrc: convertFileSrc }
    });
  }
  var invoke = invokeFunction(ipc);
  window.__KESTROVA_INVOKE__ = invoke;

  var callBuiltIn = builtInCaller(invoke);
  installLinkHandling(callBuiltIn);
  installDragRegions(callBuiltIn);
  installNotifications(callBuiltIn);
  installDialogs(callBuiltIn);

  invoke('__initialized', { url: window.location.href });
})();
