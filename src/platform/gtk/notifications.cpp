#include "platform/gtk/notifications.h"

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/gobject_ptr.h"

#include <gio/gio.h>
#include <memory>
#include <string>
#include <string_view>

namespace kestrova::platform {

namespace {

constexpr char APPLICATION_ID[] = "com.kestrova.app";
// Let the service decide how long the notification stays.
constexpr gint32 SERVICE_DEFAULT_TIMEOUT = -1;

constexpr char SERVICE_NAME[] = "org.freedesktop.Notifications";
constexpr char SERVICE_PATH[] = "/org/freedesktop/Notifications";
constexpr char SERVICE_INTERFACE[] = "org.freedesktop.Notifications";

// On its way to the service: the bus is asked for first, then what the service can do.
struct Notification {
    std::string title;
    std::string body;
    GObjectPtr<GDBusConnection> bus;
};

// A service with "body-markup" reads the body as markup; the page's text is shown as typed.
bool reads_body_as_markup(GVariant* capabilities)
{
    GVariantIter* names = nullptr;
    g_variant_get(capabilities, "(as)", &names);
    bool found = false;
    char const* name = nullptr;
    while (!found && g_variant_iter_next(names, "&s", &name))
        found = std::string_view(name) == "body-markup";
    g_variant_iter_free(names);
    return found;
}

GVariant* notify_arguments(Notification const& notification, bool escape_body)
{
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    gchar* escaped = escape_body ? g_markup_escape_text(notification.body.c_str(), -1) : nullptr;
    GVariant* arguments = g_variant_new("(susssasa{sv}i)", APPLICATION_ID, 0u, "", notification.title.c_str(),
        escaped ? escaped : notification.body.c_str(), &actions, &hints, SERVICE_DEFAULT_TIMEOUT);
    g_free(escaped);
    return arguments;
}

void on_notified(GObject* connection, GAsyncResult* result, gpointer)
{
    guarded(CallbackKind::Program, [&] {
        // A missing service is no failure of ours: the reply, good or bad, is only cleared away.
        GError* error = nullptr;
        if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error))
            g_variant_unref(reply);
        g_clear_error(&error);
    });
}

void on_capabilities(GObject* connection, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Notification> notification(static_cast<Notification*>(data));
    guarded(CallbackKind::Program, [&] {
        GError* error = nullptr;
        GVariant* capabilities = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
        // A service that cannot say what it does is no service to show the page's text with.
        if (!capabilities) {
            g_clear_error(&error);
            return;
        }
        bool const escape_body = reads_body_as_markup(capabilities);
        g_variant_unref(capabilities);
        g_dbus_connection_call(notification->bus.get(), SERVICE_NAME, SERVICE_PATH, SERVICE_INTERFACE,
            "Notify", notify_arguments(*notification, escape_body), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_notified, nullptr);
    });
}

void on_bus(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Notification> notification(static_cast<Notification*>(data));
    guarded(CallbackKind::Program, [&] {
        GError* error = nullptr;
        notification->bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, &error));
        if (!notification->bus) {
            g_clear_error(&error);
            return;
        }
        // Asked each time: the desktop may replace its service while the program runs.
        auto* bus = notification->bus.get();
        g_dbus_connection_call(bus, SERVICE_NAME, SERVICE_PATH, SERVICE_INTERFACE, "GetCapabilities", nullptr,
            G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_capabilities,
            notification.release());
    });
}

} // namespace

void send_notification(std::string const& title, std::optional<std::string> const& body)
{
    auto* notification = new Notification { title, body.value_or(""), {} };
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, notification);
}

} // namespace kestrova::platform
