// Start-up: from process start to the page's first bound call answered, in the
// program's window, against a bare WebKitGTK window that loads a trivial page
// and reports its first script message. Each start is a fresh process; the two
// kinds alternate, and the medians are compared.
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstring>
#include <iostream>

#include "appwindow.h"

extern char** environ;

using namespace zdl;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 9;
constexpr double kTarget = 1.3;

[[noreturn]] void ready() {
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  std::_Exit(0);
}

[[noreturn]] void runBare() {
  gtk_init(nullptr, nullptr);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1240, 820);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(ucm, "script-message-received::ready", G_CALLBACK(+[] { ready(); }), nullptr);
  webkit_user_content_manager_register_script_message_handler(ucm, "ready");
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  gtk_widget_show_all(win);
  webkit_web_view_load_html(view, "<!DOCTYPE html><title>t</title><p>t</p>"
                                  "<script>webkit.messageHandlers.ready.postMessage(1)</script>", nullptr);
  gtk_main();
  std::_Exit(1);
}

[[noreturn]] void runApp() {
  // The first answer the App sends is that of the page's first call; a
  // message right behind it arrives once the page has taken it.
  bench::runAppWindow(
      [](platform::Window&, const std::string& name, long long, const std::vector<std::string>&) {
        if (name == "bench.answered") ready();
        return false;
      },
      [](platform::Window& w, const std::string& script) {
        if (script.rfind("__goResolve(", 0) == 0) w.eval("window.__goCall('bench.answered',0,[])");
      });
}

// Milliseconds from spawning `mode` to its "ready" line. The start runs in a
// process group of its own, which is ended afterwards with the web view's
// helper processes, so none of them lingers into the next start.
double timeStart(const std::string& self, const char* mode, const std::string& dir) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("ZDL_BASE=", 0) && v.rfind("XDG_DATA_HOME=", 0) && v.rfind("XDG_CACHE_HOME=", 0)) env.push_back(v);
  }
  env.push_back("ZDL_BASE=" + dir);
  env.push_back("XDG_DATA_HOME=" + dir + "/xdg-data");
  env.push_back("XDG_CACHE_HOME=" + dir + "/xdg-cache");
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);

  int out[2];
  if (::pipe(out) != 0) std::exit(1);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(mode), nullptr};
  pid_t pid;
  const auto t0 = Clock::now();
  if (posix_spawn(&pid, self.c_str(), &fa, &attr, argv, envp.data()) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  ::close(out[1]);
  std::string got;
  char buf[64];
  ssize_t n;
  while (got.find('\n') == std::string::npos && (n = ::read(out[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
  const auto t1 = Clock::now();
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::kill(-pid, SIGKILL);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (got != "ready\n") {
    std::cerr << mode << ": no ready line (status " << status << ")\n";
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && !std::strcmp(argv[1], "--bare")) runBare();
  if (argc > 1 && !std::strcmp(argv[1], "--app")) runApp();
  bench::ensureDisplay(argc, argv);

  // Each kind keeps its folders from start to start, as a member's do; the
  // first start of each makes them and warms the file cache.
  const std::string self = platform::executablePath();
  const std::string bareDir = bench::tempDir("zdl-bench-"), appDir = bench::tempDir("zdl-bench-");
  timeStart(self, "--bare", bareDir);
  timeStart(self, "--app", appDir);
  std::vector<double> bare, app;
  for (int i = 0; i < kRuns; ++i) {
    bare.push_back(timeStart(self, "--bare", bareDir));
    app.push_back(timeStart(self, "--app", appDir));
  }
  std::error_code ec;
  std::filesystem::remove_all(bareDir, ec);
  std::filesystem::remove_all(appDir, ec);
  const double b = bench::median(bare), a = bench::median(app), ratio = a / b;
  std::printf("start-up to the first bound call answered: %.2fx a bare WebKitGTK window's first script message "
              "(median of %d starts each: %.0f ms vs %.0f ms; target at most %.1fx)%s\n",
              ratio, kRuns, a, b, kTarget, ratio <= kTarget ? "" : "  ABOVE TARGET");
  return ratio <= kTarget ? 0 : 1;
}
