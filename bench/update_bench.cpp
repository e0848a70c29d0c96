// The update download of a 50 MB application from zandrel-sim, against the
// floor of the same bytes over plain SSH channels from the same server in
// the same run (the service's raw-output switch, in parts below the reply
// cap), on loopback and through the link stand-in (tests/tools/relay).
// zandrel-sim and the stand-in run as processes of their own, so this
// process's peak memory is the client's:
// the update is held in memory and should stay near one copy of the file.
// Runs alternate so both see the same machine load; the best of each counts.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "account.h"
#include "app.h"
#include "base.h"
#include "conn.h"
#include "i18n.h"
#include "layout.h"
#include "simproc.h"
#include "update.h"

using namespace zdl;
using namespace zdl::bench;
namespace fs = std::filesystem;

int main() {
  const size_t size = 50u << 20;
  std::string dir = (fs::temp_directory_path() / "zdl-update-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 1;
  const std::string file = dir + "/Zandrel-App";
  std::vector<std::string> rawFiles;
  {
    std::string bytes(size, '\0');
    std::mt19937_64 rng(7);
    for (size_t i = 0; i + 8 <= size; i += 8) {
      uint64_t v = rng();
      std::memcpy(&bytes[i], &v, 8);
    }
    std::ofstream(file, std::ios::binary) << bytes;
    rawFiles = rawParts(bytes, dir + "/raw");
  }

  SimProcess sim("update bench");
  if (!sim.startJoined(dir, {"--publish", file, "0.16.0"})) return 1;
  UpdateHost h = updateHost(nullptr);
  auto infoText = h.call("client.info", {});
  if (!infoText) {
    std::fprintf(stderr, "update bench: client.info: %s\n", infoText.error().c_str());
    return 1;
  }
  const UpdInfo info = parseUpdInfo(Json::parse(infoText->text));
  auto conn = dial(loadAccount().account, signer());
  if (!conn) {
    std::fprintf(stderr, "update bench: dial: %s\n", conn.error().c_str());
    return 1;
  }

  const int runs = 3;
  double raw = 1e9, upd = 1e9;
  long rawPeakKb = 0, updPeakKb = 0;
  double cpuClient = 1e9, cpuService = 1e9;
  bool ok = true;
  for (int i = 0; i < runs && ok; ++i) {
    resetPeak();
    long before = statusKb("VmRSS:");
    std::string got;
    const double r = rawFloor(sim, **conn, rawFiles, (long long)size, [&](const std::string& part) { got += part; });
    rawPeakKb = std::max(rawPeakKb, statusKb("VmHWM:") - before);
    ok = r >= 0 && sha256Hex(got) == info.sha256;
    std::string().swap(got);
    raw = std::min(raw, r);

    resetPeak();
    before = statusKb("VmRSS:");
    const double c0 = cpuSelf(), s0 = cpuOf(sim.pid);
    auto t0 = Clock::now();
    auto bytes = downloadUpdate(h, info);  // checked against size and SHA-256 inside
    auto t1 = Clock::now();
    cpuClient = std::min(cpuClient, cpuSelf() - c0);
    cpuService = std::min(cpuService, cpuOf(sim.pid) - s0);
    updPeakKb = std::max(updPeakKb, statusKb("VmHWM:") - before);
    if (!bytes) std::fprintf(stderr, "update bench: %s\n", bytes.error().c_str());
    ok = ok && bytes && bytes->size() == size;
    upd = std::min(upd, seconds(t1 - t0));
  }

  // Through the link stand-in, once: against what the link carries.
  LinkProcess link;
  double linkRaw = -1, linkUpd = 1e9, linkWire = 0;
  if (ok && !(link.start(loadAccount().account.port, 50, 100) && routeTo(link.port))) {
    std::fprintf(stderr, "update bench: the link stand-in does not start\n");
    ok = false;
  }
  if (ok) {
    auto viaLink = dial(loadAccount().account, signer());
    ok = bool(viaLink);
    if (ok) {
      linkRaw = rawFloor(sim, **viaLink, rawFiles, (long long)size);
      (*viaLink)->close();
      ok = linkRaw >= 0;
    }
    resetPeak();
    const long before = statusKb("VmRSS:");
    const long long d0 = link.down();
    auto t0 = Clock::now();
    auto bytes = ok ? downloadUpdate(h, info) : Result<std::string>(fail("no link"));
    auto t1 = Clock::now();
    linkWire = double(link.down() - d0);
    updPeakKb = std::max(updPeakKb, statusKb("VmHWM:") - before);
    if (!bytes) std::fprintf(stderr, "update bench: through the link: %s\n", bytes.error().c_str());
    ok = ok && bytes && bytes->size() == size;
    linkUpd = seconds(t1 - t0);
  }
  disconnect();
  (*conn)->close();
  fs::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "update bench: a run did not bring the file\n");
    return 1;
  }
  const double mb = double(size) / (1 << 20);
  const double ratio = upd / raw;
  const double peak = double(updPeakKb) / 1024 / mb;
  const double ratioTarget = 2.0, peakTarget = 1.5, linkTarget = 0.8;
  // The link's rate counts the bytes on the wire (base64 makes the file's
  // own bytes about 3/4 of them).
  const double linkShare = linkWire / linkUpd / link.bytesPerSecond;
  std::printf("update download of %.0f MB from zandrel-sim on loopback  best of %d\n", mb, runs);
  std::printf("  one raw SSH channel (floor)  %8.1f ms  %7.1f MB/s  peak +%.0f MB\n", raw * 1e3, mb / raw,
              rawPeakKb / 1024.0);
  std::printf("  update pieces, checked       %8.1f ms  %7.1f MB/s  peak +%.0f MB\n", upd * 1e3, mb / upd,
              updPeakKb / 1024.0);
  std::printf("  processor time per MB, client / service  %.2f ms / %.2f ms\n", cpuClient * 1e3 / mb,
              cpuService * 1e3 / mb);
  std::printf("  time ratio                   %8.2fx   (target <= %.2fx) %s\n", ratio, ratioTarget,
              ratio <= ratioTarget ? "ok" : "OVER TARGET");
  std::printf("  peak memory / file size      %8.2fx   (target <= %.2fx) %s\n", peak, peakTarget,
              peak <= peakTarget ? "ok" : "OVER TARGET");
  std::printf("through the link stand-in (%.0f ms round trip, %.0f Mbit/s)\n", link.roundTripMs,
              link.bytesPerSecond * 8 / 1e6);
  std::printf("  one raw SSH channel          %8.1f ms  %7.1f MB/s\n", linkRaw * 1e3, mb / linkRaw);
  std::printf("  update pieces, checked       %8.1f ms  %7.1f MB/s  %6.1f MB/s on the wire\n", linkUpd * 1e3,
              mb / linkUpd, linkWire / linkUpd / (1 << 20));
  std::printf("  wire rate / link rate        %8.2f    (target >= %.2f) %s   file bytes / raw channel %.2f\n",
              linkShare, linkTarget, linkShare >= linkTarget ? "ok" : "UNDER TARGET", linkRaw / linkUpd);
  return ratio <= ratioTarget && peak <= peakTarget && linkShare >= linkTarget ? 0 : 1;
}
