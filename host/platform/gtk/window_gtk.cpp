// The desktop window on Linux: GTK 3 with a WebKitGTK web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>

#include "bridge.h"
#include "platform/window.h"

namespace zdl::platform {

GList* appIcons();  // icon_gtk.cpp

namespace {

bool startsWith(const char* s, const std::string& prefix) {
  return s && std::strncmp(s, prefix.c_str(), prefix.size()) == 0;
}

// The page's own document is the only one the view shows: the bound functions
// exist in every document of the view, so nothing else may be loaded into it.
// A link to the web opens in the member's browser instead. The page's only
// address is the base address, with or without a fragment; a path below it
// would load "not found" over the page.
struct NavGuard {
  std::string base;
  bool allowed(const char* uri) const {
    return startsWith(uri, base) && (uri[base.size()] == 0 || uri[base.size()] == '#');
  }
};

gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type, gpointer p) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  const auto* guard = static_cast<const NavGuard*>(p);
  WebKitNavigationAction* a =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(a));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && guard->allowed(uri)) return FALSE;
  if (webkit_navigation_action_is_user_gesture(a) && (startsWith(uri, "https://") || startsWith(uri, "http://")))
    g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  webkit_policy_decision_ignore(d);
  return TRUE;
}

// The initial size and the minimum size are those of the outer frame, and the
// frame is centred on the primary screen. The window manager's frame is known
// only once the window is mapped: the window is placed for a frameless size
// first, and then, when the frame turns out to add borders, its content shrinks
// by them while the frame's top-left corner stays where it is.
struct Placement {
  int width, height, minWidth, minHeight;
  bool done = false;
};

void placeCentred(GtkWindow* w, const Placement& p) {
  GdkDisplay* dpy = gtk_widget_get_display(GTK_WIDGET(w));
  GdkMonitor* mon = gdk_display_get_primary_monitor(dpy);
  if (!mon) mon = gdk_display_get_monitor(dpy, 0);
  if (!mon) return;
  GdkRectangle g;
  gdk_monitor_get_geometry(mon, &g);
  gtk_window_move(w, g.x + std::max(0, (g.width - p.width) / 2), g.y + std::max(0, (g.height - p.height) / 2));
}

void setMinSize(GtkWindow* w, int width, int height) {
  GdkGeometry geo{};
  geo.min_width = width;
  geo.min_height = height;
  gtk_window_set_geometry_hints(w, nullptr, &geo, GDK_HINT_MIN_SIZE);
}

gboolean fitFrame(GtkWidget* w, GdkEvent*, gpointer data) {
  auto* p = static_cast<Placement*>(data);
  if (p->done) return FALSE;
  p->done = true;
  GdkWindow* gw = gtk_widget_get_window(w);
  if (!gw) return FALSE;
  GdkRectangle frame;
  gdk_window_get_frame_extents(gw, &frame);
  const int dw = frame.width - gdk_window_get_width(gw), dh = frame.height - gdk_window_get_height(gw);
  if (dw <= 0 && dh <= 0) return FALSE;
  if (dw >= p->minWidth || dh >= p->minHeight) return FALSE;
  setMinSize(GTK_WINDOW(w), p->minWidth - std::max(dw, 0), p->minHeight - std::max(dh, 0));
  gtk_window_resize(GTK_WINDOW(w), p->width - std::max(dw, 0), p->height - std::max(dh, 0));
  placeCentred(GTK_WINDOW(w), *p);
  return FALSE;
}

// window.__goCall posts its three values as one JSON text to the host.
const char* kBindScript =
    "window.__goCall=function(name,id,args){"
    "window.webkit.messageHandlers.__goCall.postMessage(JSON.stringify([name,id,args]));"
    "return Promise.resolve(null);};";

class GtkWebWindow final : public Window {
 public:
  GtkWebWindow(GtkWidget* win, WebKitWebView* view, WebKitUserContentManager* ucm, std::string baseUri)
      : win_(win), view_(view), ucm_(ucm), baseUri_(std::move(baseUri)) {}

  ~GtkWebWindow() override {
    if (win_) gtk_widget_destroy(win_);
  }

  void bindCall(CallHandler h) override {
    handler_ = std::move(h);
    g_signal_connect(ucm_, "script-message-received::__goCall", G_CALLBACK(&GtkWebWindow::onMessage), this);
    webkit_user_content_manager_register_script_message_handler(ucm_, "__goCall");
    WebKitUserScript* s = webkit_user_script_new(kBindScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm_, s);
    webkit_user_script_unref(s);
  }

  void load(const std::string& html) override { webkit_web_view_load_html(view_, html.c_str(), baseUri_.c_str()); }

  void eval(const std::string& script) override {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

  void show() override {
    g_signal_connect(win_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GtkWebWindow*>(self)->win_ = nullptr;
                       quitLoop();
                     }),
                     this);
    gtk_widget_show_all(win_);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }

  void present() override {
    if (!win_) return;
    gtk_window_deiconify(GTK_WINDOW(win_));
    gtk_window_present(GTK_WINDOW(win_));
  }

 private:
  static void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* res, gpointer self) {
    auto* w = static_cast<GtkWebWindow*>(self);
    // Only the page's own document speaks to the host.
    if (!NavGuard{w->baseUri_}.allowed(webkit_web_view_get_uri(w->view_))) return;
    JSCValue* v = webkit_javascript_result_get_js_value(res);
    if (!jsc_value_is_string(v)) return;
    char* text = jsc_value_to_string(v);
    std::string raw(text);
    g_free(text);
    auto call = parseCallMessage(raw);
    if (call && w->handler_) w->handler_(call->name, call->id, std::move(call->args));
  }

  GtkWidget* win_;
  WebKitWebView* view_;
  WebKitUserContentManager* ucm_;
  std::string baseUri_;
  CallHandler handler_;
};

}  // namespace

std::unique_ptr<Window> openWindow(const WindowOptions& opt, std::string* err) {
  if (!gtk_init_check(nullptr, nullptr)) {
    if (err) *err = kNoDisplay;
    return nullptr;
  }
  // The document is loaded under a private address: with none its origin
  // would be opaque and local storage would throw. Nothing is ever read
  // through this scheme; every request gets "not found".
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", opt.dataDir.c_str(), "base-cache-directory", opt.dataDir.c_str(), nullptr);
  WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  const std::string scheme = opt.baseUri.substr(0, opt.baseUri.find(':'));
  webkit_web_context_register_uri_scheme(
      ctx, scheme.c_str(),
      +[](WebKitURISchemeRequest* req, gpointer) {
        GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(req, e);
        g_error_free(e);
      },
      nullptr, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(sec, scheme.c_str());

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm,
                                            nullptr));
  g_object_unref(ucm);
  g_object_unref(ctx);
  WebKitSettings* st = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(st, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(st, FALSE);
  // No default context menu.
  g_signal_connect(view, "context-menu", G_CALLBACK(+[]() -> gboolean { return TRUE; }), nullptr);

  // Links to the web go to the member's browser; nothing else replaces the page.
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(decidePolicy), new NavGuard{opt.baseUri},
                        +[](gpointer p, GClosure*) { delete static_cast<NavGuard*>(p); }, GConnectFlags(0));

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), opt.title.c_str());
  auto* place = new Placement{opt.width, opt.height, opt.minWidth, opt.minHeight};
  setMinSize(GTK_WINDOW(win), opt.minWidth, opt.minHeight);
  gtk_window_set_default_size(GTK_WINDOW(win), opt.width, opt.height);
  placeCentred(GTK_WINDOW(win), *place);
  g_signal_connect_data(win, "map-event", G_CALLBACK(fitFrame), place,
                        +[](gpointer p, GClosure*) { delete static_cast<Placement*>(p); }, GConnectFlags(0));
  if (GList* icons = appIcons()) {
    gtk_window_set_icon_list(GTK_WINDOW(win), icons);
    g_list_free_full(icons, g_object_unref);
  }
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  // The web view takes the keyboard focus whenever the window is activated.
  g_signal_connect(win, "notify::is-active", G_CALLBACK(+[](GObject* w, GParamSpec*, gpointer v) {
                     if (gtk_window_is_active(GTK_WINDOW(w))) gtk_widget_grab_focus(GTK_WIDGET(v));
                   }),
                   view);
  return std::make_unique<GtkWebWindow>(win, view, ucm, opt.baseUri);
}

}  // namespace zdl::platform
