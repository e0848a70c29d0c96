// A desktop notification service for tests, on a private session bus. It owns
// org.freedesktop.Notifications, as a desktop's service would, and reports on
// standard output, one line each:
//   READY                 the name is owned: clients may call
//   NOTIFY {…}            a Notify call: id, app, icon, title, body, actions, replaces, timeout
// A line on standard input plays the member:
//   click ID              ActionInvoked(ID, "default"), then NotificationClosed(ID, 2)
//   close ID              NotificationClosed(ID, 2) alone
// It ends with its standard input.
#include <gio/gio.h>

#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

// Serves as the bus name to own and as the interface name of the emitted signals.
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// GDBus checks incoming calls against these argument types before onCall runs, so the format
// strings there must change together with this text.
const char* kXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

GDBusConnection* gBus = nullptr;
// The last id given out; the first notification gets 1. The callbacks all run in the main loop's
// thread, so no lock is needed.
guint32 gNext = 0;

void emit(const char* signal, GVariant* args) {
  // No destination is named, so every listening client gets the signal. The call takes over the
  // floating `args`, and callers must not release them.
  g_dbus_connection_emit_signal(gBus, nullptr, kPath, kName, signal, args, nullptr);
  // Waits until the signal has left the process before the next input line is handled.
  g_dbus_connection_flush_sync(gBus, nullptr, nullptr);
}

// Each branch answers `inv` exactly once: answering hands the invocation over, and a call without
// an answer would leave the client waiting.
void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
            GDBusMethodInvocation* inv, gpointer) {
  if (g_strcmp0(method, "GetCapabilities") == 0) {
    const gchar* caps[] = {"actions", "body", "body-markup", nullptr};
    g_dbus_method_invocation_return_value(inv, g_variant_new("(^as)", caps));
  } else if (g_strcmp0(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(inv, g_variant_new("(ssss)", "zdl-test", "zandrel", "1", "1.2"));
  } else if (g_strcmp0(method, "CloseNotification") == 0) {
    // An empty reply and no signal: NotificationClosed comes only from lines on standard input.
    g_dbus_method_invocation_return_value(inv, nullptr);
  } else if (g_strcmp0(method, "Notify") == 0) {
    const gchar *app, *icon, *title, *body;
    guint32 replaces;
    GVariantIter* actions;
    GVariant* hints;
    gint32 timeout;
    // The & strings point into `params` and are not freed. The iterator and the hints are owned
    // here and released below; the hints are not reported.
    g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &title, &body, &actions, &hints, &timeout);
    // Every call takes a new id, also when `replaces` names an earlier notification.
    nlohmann::json line = {{"id", ++gNext}, {"app", app},     {"icon", icon},       {"title", title},
                           {"body", body},  {"replaces", replaces}, {"timeout", timeout}};
    line["actions"] = nlohmann::json::array();
    const gchar* a;
    while (g_variant_iter_next(actions, "&s", &a)) line["actions"].push_back(a);
    g_variant_iter_free(actions);
    g_variant_unref(hints);
    // Printed and flushed before the reply, so the test can read the line by the time the client
    // knows its id.
    std::cout << "NOTIFY " << line.dump() << std::endl;
    g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", gNext));
  } else {
    g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

gboolean onInput(GIOChannel* ch, GIOCondition, gpointer loop) {
  gchar* text = nullptr;
  gsize len = 0;
  // Anything but a complete read, such as end of input or an error, stops the loop and with it the
  // program.
  if (g_io_channel_read_line(ch, &text, &len, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }
  std::istringstream in(text ? text : "");
  g_free(text);
  std::string cmd;
  // Stays 0 when the line has no number. An empty or unknown command emits nothing.
  guint32 id = 0;
  in >> cmd >> id;
  if (cmd == "click") emit("ActionInvoked", g_variant_new("(us)", id, "default"));
  // A separate test, not an else: "click 3" sends ActionInvoked for 3 and then falls through to
  // NotificationClosed for 3.
  if (cmd == "click" || cmd == "close") emit("NotificationClosed", g_variant_new("(uu)", id, guint32(2)));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  GError* err = nullptr;
  gBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!gBus) {
    std::cerr << "no session bus: " << (err ? err->message : "?") << std::endl;
    return 1;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
  // Only method calls have a handler; the interface declares no properties, so the getter and
  // setter stay null.
  static const GDBusInterfaceVTable vtable = {onCall, nullptr, nullptr, {}};
  // The object is registered before the name is requested, so a client that sees the name finds
  // the object answering.
  g_dbus_connection_register_object(gBus, kPath, info->interfaces[0], &vtable, nullptr, nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Without queueing, a name already owned leads straight to the second callback instead of a
  // silent wait for the other owner to leave.
  g_bus_own_name_on_connection(
      gBus, kName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      +[](GDBusConnection*, const gchar*, gpointer) { std::cout << "READY" << std::endl; },
      +[](GDBusConnection*, const gchar*, gpointer l) {
        std::cerr << "the name is taken" << std::endl;
        g_main_loop_quit(static_cast<GMainLoop*>(l));
      },
      loop, nullptr);
  GIOChannel* in = g_io_channel_unix_new(0);
  // Hang-up and error are watched too, so a closed pipe wakes onInput and ends the loop.
  g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, loop);
  g_main_loop_run(loop);
  return 0;
}
