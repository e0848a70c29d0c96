// Runs the real WebKitGTK window with the real App, page and bridge, and
// plays a script in the page once it made its first bound call: the flows of
// a pane as a member would go through them, in the real web view.
//
//   zdl_gui_drive SCRIPT
//
// SCRIPT is a file of JavaScript run in the page; it reports with
// report(value). Standard output, one line each:
//   REPORT {…}  a value the script reported
//   END         the window was closed and the loop ended
// Reports travel through the page's own transport under the name "drive",
// which the host never binds.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app.h"
#include "base.h"
#include "conn.h"
#include "page.h"
#include "platform/desktop.h"
#include "platform/window.h"

using namespace zdl;

namespace {
std::atomic<platform::Window*> gWindow{nullptr};
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: zdl_gui_drive SCRIPT" << std::endl;
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream body;
  body << in.rdbuf();
  const std::string script = "(async () => {\n  const report = (v) => window.__goCall('drive', 0, [v]);\n"
                             "  try {\n" + body.str() + "\n  } catch (e) {\n"
                             "    report({ error: String(e && e.stack || e) });\n  }\n})();";

  setBase(rootFor(platform::executablePath()));
  if (auto st = makeDirs(dataDir({"webview"}), 0700); !st) {
    std::cerr << st.error() << std::endl;
    return 1;
  }
  App* app = newApp([](const std::string& js) {
    if (!gWindow.load()) return;
    platform::post([js] {
      if (auto* w = gWindow.load()) w->eval(js);
    });
  });
  platform::WindowOptions opt = windowOptions();
  std::string err;
  auto win = platform::openWindow(opt, &err);
  if (!win) {
    std::cerr << "no window: " << err << std::endl;
    return 1;
  }
  gWindow = win.get();
  app->quit = [] { platform::post([] { platform::quitLoop(); }); };
  app->present = [] {
    if (auto* w = gWindow.load()) w->present();
  };

  auto [dispatch, names] = app->rpcDispatcher();
  bool started = false;
  win->bindCall([&, dispatch = dispatch](const std::string& name, long long id, std::vector<std::string> args) {
    if (name == "drive") {
      std::cout << "REPORT " << (args.empty() ? "null" : args[0]) << std::endl;
      return;
    }
    if (!started) {
      started = true;
      app->eval(script);
    }
    dispatch(name, id, std::move(args));
  });
  win->load(page(names, opt.nonce));
  win->show();
  platform::runLoop();

  gWindow = nullptr;
  disconnect();
  std::cout << "END" << std::endl;
  std::_Exit(0);
}
