// The event entry: the shell's one way into this document's listeners, which stay in this closure,
// so that no page function names them. The shell calls it with an action and its data.
function installEventEntry() {
  var listeners = Object.create(null);

  function deliver(eventData) {
    var list = listeners[eventData.event] || [];
    for (var i = list.length - 1; i >= 0; i--) {
      var listener = list[i];
      if (listener.windowLabel === null || eventData.windowLabel === null
          || listener.windowLabel === eventData.windowLabel) {
        eventData.id = listener.id;
        listener.handler(eventData);
      }
    }
  }

  // A document without the handler is not the one that asked: it gets no record, which would throw
  // on the next event and keep it from the document's other listeners.
  function listen(record) {
    var handler = window['_' + record.handler];
    if (typeof handler !== 'function') return;
    var list = listeners[record.event] || (listeners[record.event] = []);
    list.push({ id: record.id, windowLabel: record.windowLabel, handler: handler });
  }

  function unlisten(record) {
    var list = listeners[record.event];
    if (!list) return;
    for (var i = list.length - 1; i >= 0; i--) {
      if (list[i].id === record.id) list.splice(i, 1);
    }
  }

  Object.defineProperty(window, @EVENT_ENTRY@, {
    value: function (action, data) {
      if (action === 'event') deliver(data);
      else if (action === 'listen') listen(data);
      else if (action === 'unlisten') unlisten(data);
    }
  });
}
