#pragma once
// Shared by the window benchmarks: a display (xvfb-run when there is none),
// and the program's own window opened the way main() opens it — base folder,
// App, WebKitGTK window, bridge and page — with a hook that sees the page's
// calls before the bridge does.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app.h"
#include "base.h"
#include "page.h"
#include "platform/desktop.h"
#include "platform/window.h"
#include "version.h"

namespace zdl::bench {

// Runs this program again under xvfb-run when no display is set.
inline void ensureDisplay(int argc, char** argv) {
  if (const char* d = std::getenv("DISPLAY"); d && *d) return;
  std::string self = platform::executablePath();
  std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                          const_cast<char*>("-screen 0 1600x1000x24"), self.data()};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execvp("xvfb-run", args.data());
  std::perror("xvfb-run");
  std::exit(1);
}

inline std::string tempDir(const char* prefix) {
  std::string t = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (!::mkdtemp(t.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return t;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Answers true when it consumed the call itself.
using CallHook = std::function<bool(platform::Window& w, const std::string& name, long long id,
                                    const std::vector<std::string>& args)>;

inline std::atomic<platform::Window*> gWindow{nullptr};

// main()'s start-up with the base folder from ZDL_BASE; afterEval, when set,
// runs on the UI thread after each script the App has the page evaluate.
// Runs the loop; does not return.
[[noreturn]] inline void runAppWindow(CallHook hook, std::function<void(platform::Window&, const std::string&)> afterEval = {}) {
  static std::function<void(platform::Window&, const std::string&)> after = std::move(afterEval);
  setBase(rootFor(platform::executablePath()));
  if (auto st = makeDirs(dataDir({"webview"}), 0700); !st) {
    std::fprintf(stderr, "%s\n", st.error().c_str());
    std::_Exit(1);
  }
  App* app = newApp([](const std::string& script) {
    if (!gWindow.load()) return;
    platform::post([script] {
      if (auto* w = gWindow.load()) {
        w->eval(script);
        if (after) after(*w, script);
      }
    });
  });
  platform::WindowOptions opt = windowOptions();
  std::string err;
  static auto win = platform::openWindow(opt, &err);
  if (!win) {
    std::fprintf(stderr, "no window: %s\n", err.c_str());
    std::_Exit(1);
  }
  gWindow = win.get();
  auto [dispatch, names] = app->rpcDispatcher();
  win->bindCall([hook, dispatch = dispatch](const std::string& name, long long id, std::vector<std::string> args) {
    if (hook && hook(*win, name, id, args)) return;
    dispatch(name, id, std::move(args));
  });
  win->load(page(names, opt.nonce));
  win->show();
  platform::runLoop();
  std::_Exit(0);
}

}  // namespace zdl::bench
