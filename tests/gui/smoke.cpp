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
#include <iostream>
#include <string>

#include "json.h"
#include "window_run.h"

using namespace zdl;

namespace {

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
  zdl::guitest::runWindow(
      "smoke",
      [](const std::string& v) {
        const bool key = v.rfind("{\"key\"", 0) == 0;
        std::cout << (key ? "KEY " : "REPORT ") << v << std::endl;
      },
      probe(token));
}
