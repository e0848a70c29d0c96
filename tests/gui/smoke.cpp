// Drives the real WebKitGTK window with the real App, page and bridge, and
// reports what the page sees. smoke.test.js runs it under Xvfb and judges the
// reports; this program only relays them.
//
//   zdl_gui_smoke TOKEN
//
// Standard output, one line each:
//   REPORT {…}  after the page booted: its state, round trips, local storage
//   KEY {…}     a key press the page received
//   END         the window was closed and the loop ended
// The page reports through its own transport under the name "smoke", which the
// host never binds.
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app.h"
#include "base.h"
#include "page.h"
#include "platform/desktop.h"
#include "platform/window.h"
#include "conn.h"
#include "version.h"

using namespace zdl;

namespace {

std::atomic<platform::Window*> gWindow{nullptr};

// Runs once the page has made its first bound call. It waits for the page to
// finish booting, checks the bridge from the page's side and local storage
// (the previous run's token must still be there), keeps calls running until
// the window closes, tries to navigate away, and then listens for keys.
std::string probe(const std::string& token) {
  Json t = token;
  return R"JS((async () => {
  const report = (v) => window.__goCall('smoke', 0, [v]);
  try {
    for (let i = 0; i < 250 && document.documentElement.dataset.ready !== '1'; i++)
      await new Promise((r) => setTimeout(r, 20));
    const r = {};
    r.ready = document.documentElement.dataset.ready || null;
    r.text = document.querySelector('#main h2').textContent;
    r.lang = document.documentElement.lang;
    r.href = location.href;
    r.origin = location.origin;
    r.state = await goState();
    r.setLang = await goLang('de');
    r.langArg = await goLang(42).then(() => 'resolved', (e) => e.message);
    const both = await Promise.all([goState(), goLang('en'), goState()]);
    r.inFlight = both.map((x) => x && x.version || x);
    r.previous = localStorage.getItem('zdl.smoke');
    localStorage.setItem('zdl.smoke', )JS" +
         t.dump() + R"JS();
    r.stored = localStorage.getItem('zdl.smoke');
    // Calls keep running until the window closes, settings writes among them.
    setInterval(() => { goState(); goLang('en'); goState(); }, 10);
    document.addEventListener('keydown', (e) => report({ key: e.key }));
    // Nothing may replace the page: neither a path below its address nor
    // another site (the key report comes from this document only).
    location.href = 'zandrel://app/elsewhere';
    setTimeout(() => { location.href = 'http://127.0.0.1:9/'; }, 50);
    report(r);
  } catch (e) {
    report({ error: String(e && e.stack || e) });
  }
})();)JS";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string token = argc > 1 ? argv[1] : "";
  setBase(rootFor(platform::executablePath()));
  if (auto st = makeDirs(dataDir({"webview"}), 0700); !st) {
    std::cerr << st.error() << std::endl;
    return 1;
  }
  App* app = newApp([](const std::string& script) {
    if (!gWindow.load()) return;
    platform::post([script] {
      if (auto* w = gWindow.load()) w->eval(script);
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

  auto [dispatch, names] = app->rpcDispatcher();
  bool probed = false;
  win->bindCall([&, dispatch = dispatch](const std::string& name, long long id, std::vector<std::string> args) {
    if (name == "smoke") {
      const std::string v = args.empty() ? "null" : args[0];
      const bool key = v.rfind("{\"key\"", 0) == 0;
      std::cout << (key ? "KEY " : "REPORT ") << v << std::endl;
      return;
    }
    if (!probed) {
      probed = true;
      app->eval(probe(token));
    }
    dispatch(name, id, std::move(args));
  });
  win->load(page(names, opt.nonce));
  win->show();
  platform::runLoop();

  // The same end as the program's: calls still running are not waited for.
  gWindow = nullptr;
  disconnect();
  std::cout << "END" << std::endl;
  std::_Exit(0);
}
