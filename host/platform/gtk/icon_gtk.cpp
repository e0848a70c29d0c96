// The window icon, drawn rather than shipped as a file: a rounded tile with a
// Z, in the sizes window managers and task bars ask for, so none is scaled up.
#include <cairo.h>
#include <gtk/gtk.h>

#include <initializer_list>

namespace zdl::platform {

namespace {

GdkPixbuf* drawIcon(int n) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, n / 64.0, n / 64.0);
  const double r = 12;
  const double m = 64;
  cairo_new_sub_path(cr);
  cairo_arc(cr, m - r, r, r, -G_PI / 2, 0);
  cairo_arc(cr, m - r, m - r, r, 0, G_PI / 2);
  cairo_arc(cr, r, m - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, r, r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.11, 0.44, 0.85);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 7);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 18, 18);
  cairo_line_to(cr, 46, 18);
  cairo_line_to(cr, 18, 46);
  cairo_line_to(cr, 46, 46);
  cairo_stroke(cr);
  cairo_destroy(cr);
  GdkPixbuf* pb = gdk_pixbuf_get_from_surface(s, 0, 0, n, n);
  cairo_surface_destroy(s);
  return pb;
}

}  // namespace

GList* appIcons() {
  GList* list = nullptr;
  for (int n : {16, 22, 24, 32, 48, 64, 128})
    if (GdkPixbuf* pb = drawIcon(n)) list = g_list_append(list, pb);
  return list;
}

}  // namespace zdl::platform
