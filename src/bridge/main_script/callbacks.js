// The callback registry and the calls into the shell. Every call registers two page functions, one
// for its reply and one for its rejection; the shell answers by calling one of them by name.

function transformCallback(callback, once) {
  var id = window.crypto.getRandomValues(new Uint32Array(1))[0];
  var name = '_' + id;
  Object.defineProperty(window, name, {
    value: function (result) {
      if (once) Reflect.deleteProperty(window, name);
      return callback ? callback(result) : undefined;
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

function invokeFunction(ipc) {
  return function (command, args) {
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
      ipc(Object.assign({}, args, { callback: callback, error: error }));
    });
  };
}

// Calls of the shell's built-in services share one "cmd"; the channel routes them by the module field.
function builtInCaller(invoke) {
  return function (module, message) {
    var args = { message: message };
    args[@MODULE_FIELD@] = module;
    return invoke(@BUILT_IN_COMMAND@, args);
  };
}

// For calls whose answer nobody waits for: a refusal must not surface as an unhandled rejection.
function ignoreAnswer(promise) {
  promise.catch(function () {});
}
