// The desktop window on Linux: GTK 3 with a WebKitGTK web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "json.h"
#include "platform/window.h"

namespace zdl::platform {

GdkPixbuf* appIcon();  // icon_gtk.cpp

namespace {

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

 private:
  static void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* res, gpointer self) {
    auto* w = static_cast<GtkWebWindow*>(self);
    JSCValue* v = webkit_javascript_result_get_js_value(res);
    if (!jsc_value_is_string(v)) return;
    char* text = jsc_value_to_string(v);
    std::string raw(text);
    g_free(text);
    auto parts = jsonSplitArray(raw);
    if (!parts || parts->size() != 3) return;
    auto name = nlohmann::json::parse((*parts)[0], nullptr, false);
    auto id = nlohmann::json::parse((*parts)[1], nullptr, false);
    auto args = jsonSplitArray((*parts)[2]);
    if (!name.is_string() || !id.is_number_integer() || !args) return;
    if (w->handler_) w->handler_(name.get<std::string>(), id.get<long long>(), std::move(*args));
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
    if (err) *err = "cannot open display";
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

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), opt.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(win), opt.width, opt.height);
  gtk_window_set_position(GTK_WINDOW(win), GTK_WIN_POS_CENTER);
  GdkGeometry geo{};
  geo.min_width = opt.minWidth;
  geo.min_height = opt.minHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(win), nullptr, &geo, GDK_HINT_MIN_SIZE);
  if (GdkPixbuf* icon = appIcon()) {
    gtk_window_set_icon(GTK_WINDOW(win), icon);
    g_object_unref(icon);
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
