// Notifications go to the system's notification service. The permission reads "default" until the
// shell has answered the query that every document sends.
function installNotifications(callBuiltIn) {
  var permission = 'default';
  // Set only around the script's own writes, so that a write from the page throws.
  var settingPermission = false;

  function Notification(title, options) {
    var settings = options || {};
    settings.title = title;
    Object.freeze(settings);
    ignoreAnswer(callBuiltIn('Notification', { cmd: 'notification', options: settings }));
  }

  function setPermission(value) {
    settingPermission = true;
    try {
      Notification.permission = value;
    } finally {
      settingPermission = false;
    }
  }

  Object.defineProperty(Notification, 'permission', {
    enumerable: true,
    get: function () { return permission; },
    set: function (value) {
      if (!settingPermission) throw new Error('Readonly property');
      permission = value;
    }
  });

  Notification.requestPermission = function () {
    return callBuiltIn('Notification', { cmd: 'requestNotificationPermission' }).then(function (value) {
      setPermission(value);
      return value;
    });
  };

  window.Notification = Notification;

  callBuiltIn('Notification', { cmd: 'isNotificationPermissionGranted' }).then(function (granted) {
    setPermission(granted === null ? 'default' : granted ? 'granted' : 'denied');
  }, function () {});
}
