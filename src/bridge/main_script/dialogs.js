// Alerts and confirmations become native message boxes. Neither blocks the page: alert returns at
// once, and confirm returns the pending answer instead of a yes or no.
function installDialogs(callBuiltIn) {
  // The message's own toString, not String(): alert() and alert(null) throw and show nothing.
  window.alert = function (message) {
    ignoreAnswer(callBuiltIn('Dialog', { cmd: 'messageDialog', message: message.toString() }));
  };
  window.confirm = function (message) {
    return callBuiltIn('Dialog', { cmd: 'confirmDialog', message: message.toString() });
  };
}
