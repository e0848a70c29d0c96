// Build tool: writes the window icon (drawn by icon_gtk.cpp) as a PNG file
// for the desktop entry, so the installed icon and the window's are one drawing.
#include <gtk/gtk.h>

#include <cstdio>

namespace zdl::platform {
GdkPixbuf* appIcon();
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
    return 2;
  }
  GdkPixbuf* pb = zdl::platform::appIcon();
  GError* err = nullptr;
  if (!pb || !gdk_pixbuf_save(pb, argv[1], "png", &err, nullptr)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], err ? err->message : "no icon");
    return 1;
  }
  g_object_unref(pb);
  return 0;
}
