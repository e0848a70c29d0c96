// Desktop notifications on Linux: the notification service of the session bus
// (org.freedesktop.Notifications). A notification carries a "default" action,
// which the service invokes when the member clicks it; the service's signals
// tell which notification was clicked or closed.
#include <gio/gio.h>

#include <map>
#include <string>

#include "platform/desktop.h"
#include "platform/window.h"

namespace zdl::platform {

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// Everything below lives on the UI thread only.
struct Notifier {
  GDBusConnection* bus = nullptr;
  bool tried = false;
  bool markup = false;  // the service reads the body as markup: it is escaped
  std::map<guint32, std::function<void()>> open;  // shown and not yet clicked or closed
};

Notifier& notifier() {
  static Notifier* n = new Notifier();  // lives as long as the process
  return *n;
}

void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant* params,
              gpointer) {
  Notifier& n = notifier();
  guint32 id = 0;
  if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
    const gchar* action = nullptr;
    g_variant_get(params, "(u&s)", &id, &action);
    auto it = n.open.find(id);
    if (it == n.open.end() || g_strcmp0(action, "default") != 0) return;
    auto fn = std::move(it->second);
    n.open.erase(it);
    if (fn) fn();
  } else if (g_strcmp0(signal, "NotificationClosed") == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
    guint32 reason = 0;
    g_variant_get(params, "(uu)", &id, &reason);
    // Some services close a clicked notification before they report the
    // click: the action then comes first on the bus, so closing is the end.
    n.open.erase(id);
  }
}

// The session bus with the service's signals subscribed, or null without one.
GDBusConnection* connect(Notifier& n) {
  if (n.tried) return n.bus;
  n.tried = true;
  n.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!n.bus) return nullptr;
  g_dbus_connection_signal_subscribe(n.bus, kName, kName, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                     onSignal, nullptr, nullptr);
  GVariant* caps = g_dbus_connection_call_sync(n.bus, kName, kPath, kName, "GetCapabilities", nullptr,
                                               G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (caps) {
    GVariantIter* it = nullptr;
    const gchar* cap = nullptr;
    g_variant_get(caps, "(as)", &it);
    while (g_variant_iter_next(it, "&s", &cap))
      if (g_strcmp0(cap, "body-markup") == 0) n.markup = true;
    g_variant_iter_free(it);
    g_variant_unref(caps);
  }
  return n.bus;
}

struct Pending {
  std::function<void()> onClick;
};

void sent(GObject* src, GAsyncResult* res, gpointer p) {
  auto* pending = static_cast<Pending*>(p);
  GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, nullptr);
  if (r) {
    guint32 id = 0;
    g_variant_get(r, "(u)", &id);
    g_variant_unref(r);
    notifier().open[id] = std::move(pending->onClick);
  }
  delete pending;
}

void send(const std::string& title, const std::string& body, std::function<void()> onClick) {
  Notifier& n = notifier();
  GDBusConnection* bus = connect(n);
  if (!bus) return;
  // Names of servers and members are the service's text: on a service that
  // reads markup they must show as they are.
  gchar* text = n.markup ? g_markup_escape_text(body.c_str(), -1) : g_strdup(body.c_str());
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", title.c_str());
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("zandrel"));
  GVariant* args = g_variant_new("(susssasa{sv}i)", "Zandrel", guint32(0), "", title.c_str(), text, &actions,
                                 &hints, gint32(-1));
  g_free(text);
  g_dbus_connection_call(bus, kName, kPath, kName, "Notify", args, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
                         nullptr, sent, new Pending{std::move(onClick)});
}

}  // namespace

void notify(const std::string& title, const std::string& body, std::function<void()> onClick) {
  post([title, body, onClick = std::move(onClick)]() mutable { send(title, body, std::move(onClick)); });
}

}  // namespace zdl::platform
