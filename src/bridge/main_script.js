// The main script, the only holder of the run's key. The web view places it only in top-level
// documents on the application origin; every other document gets what a subframe gets. The shell
// fills its @NAME@ marks once per window; the build puts the functions of main_script/ in place of the
// parts line, so that they share this one scope.
(function () {
  // @PARTS@

  // A random id of this document's own, so that the shell can tell its calls from those of a
  // document before it that arrive late.
  function newDocumentId() {
    var words = window.crypto.getRandomValues(new Uint32Array(4));
    var id = '';
    for (var i = 0; i < words.length; i++) id += (words[i] + 0x100000000).toString(16).slice(1);
    return id;
  }

  // The key stays in this closure and reaches only the post function, which was in place before any
  // page script ran: the page can stamp messages through this function but never read the key.
  // Every message carries the document's id beside the key; the first declares it, as does the
  // first after the document comes back from the page cache, which the shell sees as a new commit.
  function ipcFunction() {
    var invocationKey = @INVOCATION_KEY@;
    var documentId = newDocumentId();
    var post = window.__KESTROVA_POST_MESSAGE__;
    function declare() {
      post({ cmd: @DOCUMENT_DECLARATION@, callback: 0, error: 0 }, invocationKey, documentId);
    }
    declare();
    window.addEventListener('pageshow', function (event) {
      if (event.persisted) declare();
    });
    return Object.freeze(function (message) {
      post(message, invocationKey, documentId);
    });
  }

  installEventEntry();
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
