// Build tool: writes the window's icons (drawn by icon_gtk.cpp) as PNG files
// OUTDIR/<n>x<n>/apps/zandrel.png, and all of them as OUTDIR/zandrel.ico for
// the Windows executables, so the installed icons and the window's are one
// drawing.
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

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
  // An icon file whose images are PNG files as they are (up to 256 pixels).
  std::vector<std::pair<int, std::string>> images;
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
    gchar* png = nullptr;
    gsize size = 0;
    if (n <= 256 && gdk_pixbuf_save_to_buffer(pb, &png, &size, "png", nullptr, nullptr)) {
      images.emplace_back(n, std::string(png, size));
      g_free(png);
    }
  }
  g_list_free_full(icons, g_object_unref);
  std::string ico;
  auto put = [&ico](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) ico += char((v >> (8 * i)) & 0xff);
  };
  put(0, 2), put(1, 2), put(uint32_t(images.size()), 2);
  uint32_t offset = 6 + 16 * uint32_t(images.size());
  for (const auto& [n, png] : images) {
    put(n == 256 ? 0 : n, 1), put(n == 256 ? 0 : n, 1), put(0, 1), put(0, 1);
    put(1, 2), put(32, 2), put(uint32_t(png.size()), 4), put(offset, 4);
    offset += uint32_t(png.size());
  }
  for (const auto& image : images) ico += image.second;
  std::ofstream out(std::string(argv[1]) + "/zandrel.ico", std::ios::binary);
  if (images.empty() || !(out << ico)) {
    std::fprintf(stderr, "zandrel.ico: not written\n");
    status = 1;
  }
  return status;
}
