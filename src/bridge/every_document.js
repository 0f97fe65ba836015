// What every document of the window gets, whatever its address and wherever it sits: the pattern
// object and the event entry. The shell fills the @NAME@ marks once per window.
(function () {
  function deepFreeze(object) {
    Object.getOwnPropertyNames(object).forEach(function (name) {
      var value = object[name];
      if (value && typeof value === 'object') deepFreeze(value);
    });
    return Object.freeze(object);
  }

  Object.defineProperty(window, '__KESTROVA_PATTERN__', { value: deepFreeze({ pattern: 'brownfield' }) });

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
})();
