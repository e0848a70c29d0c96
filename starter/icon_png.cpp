// Build tool: writes the window's icons (drawn by icon_gtk.cpp) as PNG files
// OUTDIR/<n>x<n>/apps/zandrel.png, so the installed icons and the window's
// are one drawing.
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace zdl::platform {
GList* appIcons();
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  GList* icons = zdl::platform::appIcons();
  if (!icons) {
    std::fprintf(stderr, "no icon drawn\n");
    return 1;
  }
  int status = 0;
  for (GList* l = icons; l; l = l->next) {
    auto* pb = static_cast<GdkPixbuf*>(l->data);
    const int n = gdk_pixbuf_get_width(pb);
    const std::string dir = std::string(argv[1]) + "/" + std::to_string(n) + "x" + std::to_string(n) + "/apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string file = dir + "/zandrel.png";
    GError* err = nullptr;
    if (!gdk_pixbuf_save(pb, file.c_str(), "png", &err, nullptr)) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), err ? err->message : "not written");
      if (err) g_error_free(err);
      status = 1;
    }
  }
  g_list_free_full(icons, g_object_unref);
  return status;
}
