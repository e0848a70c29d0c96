#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include "platform/window.h"

namespace zdl::platform {

namespace {
GMainLoop* gLoop = nullptr;

GMainLoop* loop() {
  static GMainLoop* l = g_main_loop_new(nullptr, FALSE);
  return l;
}
}  // namespace

void post(std::function<void()> fn) {
  auto* box = new std::function<void()>(std::move(fn));
  // g_main_context_invoke_full would run at once on the UI thread itself and
  // so break the order of posts; an idle source keeps it.
  GSource* src = g_idle_source_new();
  g_source_set_priority(src, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      src,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      box, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  g_source_attach(src, g_main_context_default());
  g_source_unref(src);
}

void endOnSignals() {
  // Ending the session, Ctrl+C in the terminal or kill end the loop like
  // closing the window, so the program still ends in order with status 0. A
  // signal before the loop runs waits in its source for the first iteration.
  static const bool once = [] {
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
      g_unix_signal_add(sig, +[](gpointer) -> gboolean {
        quitLoop();
        return G_SOURCE_CONTINUE;
      }, nullptr);
    return true;
  }();
  (void)once;
}

void runLoop() {
  endOnSignals();
  gLoop = loop();
  g_main_loop_run(gLoop);
}

void quitLoop() { g_main_loop_quit(loop()); }

}  // namespace zdl::platform
