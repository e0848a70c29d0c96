// Start-up in the documented order, the window, and the orderly end.
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app.h"
#include "base.h"
#include "i18n.h"
#include "page.h"
#include "platform/desktop.h"
#include "platform/os.h"
#include "platform/window.h"
#include "setuprun.h"
#include "conn.h"
#include "version.h"

using namespace zdl;

namespace {
// The window, once it exists; eval before that is dropped.
std::atomic<platform::Window*> gWindow{nullptr};
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = os::arguments(argc, argv);

  // 1. The base folder.
  setBase(rootFor(platform::executablePath()));

  // 2. The installer's setup mode ends here, before any folder or window.
  if (setupRun(args)) return 0;

  // Asking how to start the program starts nothing and writes nothing.
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << "Usage: zandrel [--browser] [--port N]\n"
                   "       zandrel --setup [--lang de|en]\n"
                   "\n"
                   "  --browser    serve the page on 127.0.0.1 to a browser instead of opening a window\n"
                   "               (also when no display is available); prints URL http://127.0.0.1:PORT/TOKEN/\n"
                   "  --port N     the port of browser mode (0: any free port)\n"
                   "  --setup      store the language (--lang de or en) and end, as the installer does\n"
                   "  --help       this text\n"
                   "\n"
                   "ZDL_BASE names the base folder when it is an existing folder; the program keeps\n"
                   "everything in data/ below it (account, settings, the web view's profile, crash log).\n";
      return 0;
    }
  }

  bool browser = !platform::haveDisplay();
  int port = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--browser") browser = true;
    else if (args[i] == "--port") {
      // A port that cannot be served is refused, never quietly replaced by
      // another one (70000 would otherwise wrap to 4464).
      const std::string v = i + 1 < args.size() ? args[++i] : "";
      char* end = nullptr;
      errno = 0;
      const long n = v.empty() ? -1 : std::strtol(v.c_str(), &end, 10);
      if (n < 0 || n > 65535 || errno != 0 || *end != '\0' || !std::isdigit(static_cast<unsigned char>(v[0]))) {
        std::cerr << "zandrel: --port needs a number from 0 to 65535 (0: any free port), not \"" << v << "\""
                  << std::endl;
        return 0;
      }
      port = int(n);
    }
  }

  // A stop signal from here on ends in order, even before the loop runs.
  platform::endOnSignals();

  // 3. The web view's profile folder; the language is not loaded yet, so L
  //    answers in English here.
  if (auto st = makeDirs(dataDir({"webview"}), 0700); !st) {
    platform::messageBox(kProduct, L("Neben der EXE kann nicht geschrieben werden (Ordner „data“):",
                                     "Cannot write next to the EXE (folder “data”):") +
                                       "\r\n\r\n" + st.error());
    return 0;
  }

  // 4.–5. The eval function over the (still empty) window holder, and the App.
  auto eval = [](const std::string& script) {
    if (!gWindow.load()) return;
    platform::post([script] {
      if (auto* w = gWindow.load()) w->eval(script);
    });
  };
  App* app = newApp(eval);

  // 6.–7. The window.
  platform::WindowOptions opt = windowOptions();
  opt.port = port;
  std::string err;
  std::unique_ptr<platform::Window> win =
      browser ? platform::openBrowserWindow(opt, &err) : platform::openWindow(opt, &err);
  // A display that is named but cannot be opened is no display: serve the
  // page to a browser as on a headless machine.
  if (!win && !browser && err == platform::kNoDisplay) {
    std::cerr << "zandrel: " << err << "; starting in browser mode" << std::endl;
    browser = true;
    win = platform::openBrowserWindow(opt, &err);
  }
  if (!win) {
    // The box says what the member can act on; the cause goes to the error
    // stream for whoever looks into it.
    if (!err.empty()) std::cerr << "zandrel: " << err << std::endl;
    platform::messageBox(kProduct, L("WebView2 konnte nicht gestartet werden (Microsoft Edge WebView2 Runtime fehlt?).",
                                     "WebView2 could not be started (Microsoft Edge WebView2 Runtime missing?)."));
    return 0;
  }
  gWindow = win.get();

  // 10. quit posts the end of the loop.
  app->quit = [] { platform::post([] { platform::quitLoop(); }); };
  app->present = [] {
    if (auto* w = gWindow.load()) w->present();
  };
  app->browser = browser;

  // 11.–14. The transport, the page with its bridge script, and the load.
  auto [dispatch, names] = app->rpcDispatcher();
  win->bindCall(dispatch);
  win->load(page(names, opt.nonce));
  win->show();

  // 15. The loop, until the window closes or quit ends it.
  platform::runLoop();

  // 16. Close the connections; calls still in flight are not waited for.
  gWindow = nullptr;
  disconnect();
  std::cout.flush();
  std::_Exit(0);
}
