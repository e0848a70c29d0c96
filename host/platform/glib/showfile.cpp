// Showing a saved file on Linux: the file manager's ShowItems over D-Bus
// selects it in its folder; without a file manager on the bus, the folder is
// opened with the desktop's default application.
#include <gio/gio.h>

#include <string>

#include "platform/desktop.h"

namespace zdl::platform {

namespace {

std::string uriOf(const std::string& path) {
  gchar* u = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = u ? u : "";
  g_free(u);
  return out;
}

bool showItems(const std::string& uri) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  const gchar* uris[] = {uri.c_str(), nullptr};
  GVariant* r = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
  g_object_unref(bus);
  if (!r) return false;
  g_variant_unref(r);
  return true;
}

}  // namespace

Status showFile(const std::string& file) {
  const std::string uri = uriOf(file);
  if (uri.empty()) return fail("?");
  if (showItems(uri)) return {};
  const size_t slash = file.find_last_of('/');
  const std::string folder = uriOf(slash == 0 ? "/" : file.substr(0, slash));
  GError* err = nullptr;
  if (g_app_info_launch_default_for_uri(folder.c_str(), nullptr, &err)) return {};
  std::string msg = err && err->message ? err->message : "?";
  if (err) g_error_free(err);
  return fail(msg);
}

}  // namespace zdl::platform
