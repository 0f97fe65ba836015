// Posts one message object into the channel as JSON text. A Map anywhere inside is written as a plain
// object, which the page's own serialiser would write as {}.
Object.defineProperty(window, '__KESTROVA_POST_MESSAGE__', {
  value: function (message) {
    window.ipc.postMessage(JSON.stringify(message, function (key, value) {
      return value instanceof Map ? Object.fromEntries(value.entries()) : value;
    }));
  }
});
