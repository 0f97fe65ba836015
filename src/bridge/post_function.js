// Posts one message object into the channel as JSON text. A Map anywhere inside is written as a plain
// object, which the page's own serialiser would write as {}. Everything it calls is taken before any
// page script runs: the key that the IPC function hands in is written into the text here, so no
// function a page can replace, and no object a page made, ever sees it.
(function () {
  var stringify = JSON.stringify;
  var fromEntries = Object.fromEntries;
  var apply = Reflect.apply;
  var mapSize = Object.getOwnPropertyDescriptor(Map.prototype, 'size').get;
  var mapEntries = Map.prototype.entries;
  var post = window.ipc && window.ipc.postMessage;
  var keyField = @KEY_FIELD@;
  var documentField = @DOCUMENT_FIELD@;

  var getPrototypeOf = Object.getPrototypeOf;
  var isArray = Array.isArray;
  var objectPrototype = Object.prototype;

  // The size getter throws for anything but a real Map, whatever it claims to be. A throw costs
  // microseconds under a page's stack, so it is kept for objects that may be Maps: not for plain
  // values, arrays, or objects whose prototype is Object.prototype or none (a Map given one of those
  // by Object.setPrototypeOf is written as the engine writes it).
  function isMap(value) {
    if (typeof value !== 'object' || value === null) return false;
    try {
      if (isArray(value)) return false;
      var prototype = getPrototypeOf(value);
      if (prototype === objectPrototype || prototype === null) return false;
    } catch (error) {
      // A Proxy's trap threw; it is no Map either way, as the size getter says.
    }
    try {
      apply(mapSize, value, []);
      return true;
    } catch (error) {
      return false;
    }
  }

  function messageText(message, stamped) {
    var root;
    var first = true;
    return stringify(message, function (key, value) {
      if (isMap(value)) value = fromEntries(apply(mapEntries, value, []));
      if (first) {
        first = false;
        root = value;
      } else if (stamped && this === root && (key === keyField || key === documentField)) {
        // These fields are written from the key and the document's id alone.
        return undefined;
      }
      return value;
    });
  }

  Object.defineProperty(window, '__KESTROVA_POST_MESSAGE__', {
    value: function (message, invocationKey, documentId) {
      var stamped = typeof invocationKey === 'string';
      var text = messageText(message, stamped);
      if (stamped && typeof text === 'string' && text.charAt(0) === '{') {
        var field = stringify(keyField) + ':' + stringify(invocationKey);
        if (typeof documentId === 'string')
          field += ',' + stringify(documentField) + ':' + stringify(documentId);
        text = '{' + field + (text === '{}' ? '}' : ',' + text.substring(1));
      }
      if (post) post(text);
    }
  });
})();
