// What every document of the window gets, whatever its address and wherever it sits: the pattern
// object.
(function () {
  function deepFreeze(object) {
    Object.getOwnPropertyNames(object).forEach(function (name) {
      var value = object[name];
      if (value && typeof value === 'object') deepFreeze(value);
    });
    return Object.freeze(object);
  }

  Object.defineProperty(window, '__KESTROVA_PATTERN__', { value: deepFreeze({ pattern: 'brownfield' }) });
})();
