#include "platform/gtk/notifications.h"

#include "platform/gtk/callback_guard.h"

#include <gio/gio.h>
#include <memory>

namespace kestrova::platform {

namespace {

constexpr char APPLICATION_ID[] = "com.kestrova.app";
// Let the service decide how long the notification stays.
constexpr gint32 SERVICE_DEFAULT_TIMEOUT = -1;

struct Notification {
    std::string title;
    std::string body;
};

GVariant* notify_arguments(Notification const& notification)
{
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    return g_variant_new("(susssasa{sv}i)", APPLICATION_ID, 0u, "", notification.title.c_str(),
        notification.body.c_str(), &actions, &hints, SERVICE_DEFAULT_TIMEOUT);
}

void on_notified(GObject* connection, GAsyncResult* result, gpointer)
{
    guarded(CallbackKind::Window, [&] {
        // A missing service is no failure of ours: the reply, good or bad, is only cleared away.
        GError* error = nullptr;
        if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error))
            g_variant_unref(reply);
        g_clear_error(&error);
    });
}

void on_bus(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Notification> notification(static_cast<Notification*>(data));
    guarded(CallbackKind::Window, [&] {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        if (!bus) {
            g_clear_error(&error);
            return;
        }
        g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "Notify", notify_arguments(*notification), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_notified, nullptr);
        g_object_unref(bus);
    });
}

} // namespace

void send_notification(std::string const& title, std::optional<std::string> const& body)
{
    auto* notification = new Notification { title, body.value_or("") };
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, notification);
}

} // namespace kestrova::platform
