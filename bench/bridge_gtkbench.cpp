// Bridge overhead in the program's window: one bound call that does next to
// nothing (goState) from page to host and back, against the floor of the same
// transport without the bridge — a message the host answers with a script
// call posted to the UI thread, as the bridge's answers are. The page
// alternates the two, one at a time; the host times each from its arrival to
// the arrival of the page's next message, and compares the medians.
#include <chrono>
#include <cstdio>

#include "appwindow.h"

using namespace zdl;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWarmUp = 200, kPairs = 2000;

const char* kProbe = R"JS((async () => {
  const waiting = new Map();
  let seq = 0;
  window.__benchEcho = (id) => { const r = waiting.get(id); waiting.delete(id); r(); };
  const raw = () => new Promise((res) => { const id = ++seq; waiting.set(id, res); window.__goCall('bench.echo', id, []); });
  for (let i = 0; i < PAIRS; i++) { await goState(); await raw(); }
  window.__goCall('bench.done', 0, []);
})();)JS";

}  // namespace

int main(int argc, char** argv) {
  bench::ensureDisplay(argc, argv);
  const std::string base = bench::tempDir("zdl-bench-");
  ::setenv("ZDL_BASE", base.c_str(), 1);
  std::string probe = kProbe;
  probe.replace(probe.find("PAIRS"), 5, std::to_string(kWarmUp + kPairs));

  bool started = false;
  std::vector<std::pair<bool, Clock::time_point>> arrivals;  // (is the bound call, when)
  arrivals.reserve(2 * (kWarmUp + kPairs) + 1);
  bench::runAppWindow([&](platform::Window& w, const std::string& name, long long id, const std::vector<std::string>&) {
    const auto now = Clock::now();
    if (!started) {
      started = true;  // the page's first call: it has booted
      w.eval(probe);
      return false;
    }
    arrivals.emplace_back(name == "goState", now);
    if (name == "bench.echo") {
      platform::post([&w, id] { w.eval("__benchEcho(" + std::to_string(id) + ")"); });
      return true;
    }
    if (name != "bench.done") return false;
    std::vector<double> call, floor;
    for (size_t i = 2 * kWarmUp; i + 1 < arrivals.size(); ++i) {
      const double us = std::chrono::duration<double, std::micro>(arrivals[i + 1].second - arrivals[i].second).count();
      (arrivals[i].first ? call : floor).push_back(us);
    }
    const double c = bench::median(call), f = bench::median(floor);
    std::printf("bridge in the window: a bound call takes %.2fx a bare message round trip "
                "(median of %zu calls each: %.0f µs vs %.0f µs)\n",
                c / f, call.size(), c, f);
    std::fflush(stdout);
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    std::_Exit(0);
  });
}
