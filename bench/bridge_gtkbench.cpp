// Bridge overhead in the program's window: one bound call that does next to
// nothing (goState) from page to host and back, against the floor of the same
// transport without the bridge — a message the host answers at once on the UI
// thread with a script call. Calls run one after another; rounds of each kind
// alternate, and the medians are compared.
#include <cstdio>

#include "appwindow.h"

using namespace zdl;

namespace {

const char* kProbe = R"JS((async () => {
  const N = 300, ROUNDS = 7;
  const waiting = new Map();
  let seq = 0;
  window.__benchEcho = (id) => { const r = waiting.get(id); waiting.delete(id); r(); };
  const raw = () => new Promise((res) => { const id = ++seq; waiting.set(id, res); window.__goCall('bench.echo', id, []); });
  const perCall = async (f) => {
    const t = performance.now();
    for (let i = 0; i < N; i++) await f();
    return (performance.now() - t) * 1000 / N;
  };
  for (let i = 0; i < 100; i++) { await goState(); await raw(); }
  const call = [], floor = [];
  for (let r = 0; r < ROUNDS; r++) { call.push(await perCall(goState)); floor.push(await perCall(raw)); }
  window.__goCall('bench.result', 0, [{ call, floor }]);
})();)JS";

std::vector<double> numbers(const Json& a) {
  std::vector<double> v;
  for (const auto& x : a) v.push_back(x.get<double>());
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  bench::ensureDisplay(argc, argv);
  const std::string base = bench::tempDir("zdl-bench-");
  ::setenv("ZDL_BASE", base.c_str(), 1);
  bool started = false;
  bench::runAppWindow([&](platform::Window& w, const std::string& name, long long id,
                          const std::vector<std::string>& args) {
    if (name == "bench.echo") {
      platform::post([&w, id] { w.eval("__benchEcho(" + std::to_string(id) + ")"); });
      return true;
    }
    if (name == "bench.result") {
      Json r = Json::parse(args.at(0));
      const double call = bench::median(numbers(r["call"])), floor = bench::median(numbers(r["floor"]));
      std::printf("bridge in the window: a bound call takes %.2fx a bare message round trip "
                  "(median per call: %.0f µs vs %.0f µs)\n",
                  call / floor, call, floor);
      std::fflush(stdout);
      std::error_code ec;
      std::filesystem::remove_all(base, ec);
      std::_Exit(0);
    }
    if (!started) {
      started = true;  // the page's first call: it has booted
      w.eval(kProbe);
    }
    return false;
  });
}
