#pragma once
// The real WebKitGTK window with the real App, page and bridge, started the
// way the program starts them, for the test programs that drive it. The page
// reports through its own transport under a name the host never binds.
#include <atomic>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app.h"
#include "base.h"
#include "conn.h"
#include "page.h"
#include "platform/desktop.h"
#include "platform/window.h"

namespace zdl::guitest {

// Runs the window until it is closed. `report` gets the first argument of
// every call the page makes under `name`; `script` is evaluated in the page
// once it made its first bound call (the page has then booted its bridge).
// Prints "END" when the loop ended; exits the process without waiting for
// calls still running, as the program does.
[[noreturn]] inline void runWindow(const std::string& name, const std::function<void(const std::string&)>& report,
                                   const std::string& script) {
  static std::atomic<platform::Window*> window{nullptr};
  setBase(rootFor(platform::executablePath()));
  if (auto st = makeDirs(dataDir({"webview"}), 0700); !st) {
    std::cerr << st.error() << std::endl;
    std::_Exit(1);
  }
  App* app = newApp([](const std::string& js) {
    if (!window.load()) return;
    platform::post([js] {
      if (auto* w = window.load()) w->eval(js);
    });
  });
  platform::WindowOptions opt = windowOptions();
  std::string err;
  auto win = platform::openWindow(opt, &err);
  if (!win) {
    std::cerr << "no window: " << err << std::endl;
    std::_Exit(1);
  }
  window = win.get();
  app->quit = [] { platform::post([] { platform::quitLoop(); }); };
  app->present = [] {
    if (auto* w = window.load()) w->present();
  };

  auto [dispatch, names] = app->rpcDispatcher();
  bool started = false;
  win->bindCall([&, dispatch = dispatch](const std::string& call, long long id, std::vector<std::string> args) {
    if (call == name) {
      report(args.empty() ? "null" : args[0]);
      return;
    }
    if (!started) {
      started = true;
      app->eval(script);
    }
    dispatch(call, id, std::move(args));
  });
  win->load(page(names, opt.nonce));
  win->show();
  platform::runLoop();

  window = nullptr;
  disconnect();
  std::cout << "END" << std::endl;
  std::_Exit(0);
}

}  // namespace zdl::guitest
