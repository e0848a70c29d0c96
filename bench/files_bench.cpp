// Server files against zandrel-sim: the download of a 200 MB file through
// fileDownload (pieces, decoding, the ".zdl-part" file, progress) and the
// upload of 50 MB in the page's sequential pieces, each against the floor of
// the same bytes over plain SSH channels from the same server in the same
// run (the service's raw-output switch, in parts below the reply cap), on
// loopback and through the link stand-in (tests/tools/relay). zandrel-sim
// and the stand-in run as processes of their own, so this process's peak
// memory and processor time are the client's: a download should hold a few
// pieces, never the file. Runs alternate; the best of each counts.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "account.h"
#include "app.h"
#include "areas.h"
#include "base.h"
#include "base64.h"
#include "conn.h"
#include "files.h"
#include "i18n.h"
#include "simproc.h"

using namespace zdl;
using namespace zdl::bench;
namespace fs = std::filesystem;

namespace {

// The page's upload: pieces of 512 KiB, each sent after the previous answer.
Status upload(const std::string& server, const std::string& path, const std::string& bytes) {
  for (size_t off = 0;; off += size_t(kFilePiece)) {
    bool last = off + size_t(kFilePiece) >= bytes.size();
    Json p = {{"id", server}, {"path", path}, {"upload", "0123456789abcdef"}, {"offset", off},
              {"data", base64Encode(std::string_view(bytes).substr(std::min(off, bytes.size()), size_t(kFilePiece)))},
              {"last", last}};
    auto r = call("gs.files.put", RawJson{p.dump()});
    if (!r) return r.failure();
    if (last) return {};
  }
}

}  // namespace

// What one kind of transfer cost on each side, per MB of the file.
struct Cpu {
  double client = 0, service = 0;
};

int main() {
  const std::string server = "valheim-main", remote = "backups/valheim-world-2026-12-01.tar.gz";
  const long long size = 209715200;  // the seeded archive, made by the service on demand
  const size_t upSize = 50u << 20;
  const double linkRttMs = 50, linkMbit = 100;
  std::string dir = (fs::temp_directory_path() / "zdl-files-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 1;
  const std::string upBytes = sim::files::genBytes(7, (long long)upSize);
  const auto rawDown = rawParts(sim::files::genBytes(0, size), dir + "/down");
  const auto rawUp = rawParts(upBytes, dir + "/up");

  SimProcess simp("files bench");
  if (!simp.startJoined(dir, {"--auto-approve", "0"})) return 1;
  // Approval comes with the service's next tick.
  for (int i = 0; i < 50 && !call("pt.me"); i++) ::usleep(200000);
  const int simPort = loadAccount().account.port;
  auto conn = dial(loadAccount().account, signer());
  if (!conn) return 1;

  FileHost h = fileHost([](const std::string&, int) {});
  h.root = dir + "/downloads";
  bool ok = true;
  auto download = [&](double& best) {
    auto t0 = Clock::now();
    auto saved = fileDownload(h, server, remote);
    auto t1 = Clock::now();
    if (!saved) std::fprintf(stderr, "files bench: %s\n", saved.error().c_str());
    ok = ok && saved && (long long)fs::file_size(*saved) == size;
    if (saved) fs::remove(*saved);
    best = std::min(best, seconds(t1 - t0));
  };
  auto uploadRun = [&](double& best) {
    auto t0 = Clock::now();
    auto st = upload(server, "bench-up.bin", upBytes);
    auto t1 = Clock::now();
    if (!st) std::fprintf(stderr, "files bench: upload: %s\n", st.error().c_str());
    ok = ok && st;
    best = std::min(best, seconds(t1 - t0));
  };

  // ---- loopback: against one raw channel, with processor time per side ----
  const int runs = 3;
  double raw = 1e9, dl = 1e9, rawU = 1e9, up = 1e9;
  long rawPeakKb = 0, dlPeakKb = 0;
  Cpu dlCpu{1e9, 1e9}, upCpu{1e9, 1e9};
  for (int i = 0; i < runs && ok; ++i) {
    resetPeak();
    long before = statusKb("VmRSS:");
    const double r = rawFloor(simp, **conn, rawDown, size);
    rawPeakKb = std::max(rawPeakKb, statusKb("VmHWM:") - before);
    ok = r >= 0;
    raw = std::min(raw, r);

    resetPeak();
    before = statusKb("VmRSS:");
    double c0 = cpuSelf(), s0 = cpuOf(simp.pid);
    download(dl);
    dlCpu = {std::min(dlCpu.client, cpuSelf() - c0), std::min(dlCpu.service, cpuOf(simp.pid) - s0)};
    dlPeakKb = std::max(dlPeakKb, statusKb("VmHWM:") - before);

    const double ru = rawFloor(simp, **conn, rawUp, (long long)upSize);
    ok = ok && ru >= 0;
    rawU = std::min(rawU, ru);

    c0 = cpuSelf(), s0 = cpuOf(simp.pid);
    uploadRun(up);
    upCpu = {std::min(upCpu.client, cpuSelf() - c0), std::min(upCpu.service, cpuOf(simp.pid) - s0)};
  }

  // ---- through the link stand-in: against what the link carries ----------
  LinkProcess link;
  double linkRaw = 1e9, linkDl = 1e9, linkUp = 1e9, linkDlWire = 0, upWirePerPiece = 0;
  long linkPeakKb = 0;
  if (ok && !(link.start(simPort, linkRttMs, linkMbit) && routeTo(link.port))) {
    std::fprintf(stderr, "files bench: the link stand-in does not start\n");
    ok = false;
  }
  Result<ConnPtr> viaLink = ok ? dial(loadAccount().account, signer()) : Result<ConnPtr>(fail("no link"));
  if (ok && viaLink) {
    linkRaw = rawFloor(simp, **viaLink, rawDown, size);
    ok = linkRaw >= 0;
    resetPeak();
    const long before = statusKb("VmRSS:");
    long long d0 = link.down();
    download(linkDl);
    linkDlWire = double(link.down() - d0);
    linkPeakKb = statusKb("VmHWM:") - before;
    long long u0 = link.up();
    uploadRun(linkUp);
    upWirePerPiece = double(link.up() - u0) / double((upSize + kFilePiece - 1) / kFilePiece);
    (*viaLink)->close();
  } else {
    ok = false;
  }
  disconnect();
  (*conn)->close();
  fs::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "files bench: a run did not complete\n");
    return 1;
  }
  const double mb = double(size) / (1 << 20), upMb = double(upSize) / (1 << 20);
  const double dlShare = raw / dl, upShare = rawU / up, target = 0.5;
  const double peakMb = double(std::max(dlPeakKb, linkPeakKb)) / 1024, peakTarget = 32;
  std::printf("server files against zandrel-sim on loopback  best of %d\n", runs);
  std::printf("  one raw SSH channel, %3.0f MB (floor)  %8.1f ms  %7.1f MB/s  peak +%.0f MB\n", mb, raw * 1e3, mb / raw, rawPeakKb / 1024.0);
  std::printf("  download in pieces, %3.0f MB           %8.1f ms  %7.1f MB/s  peak +%.0f MB\n", mb, dl * 1e3, mb / dl, dlPeakKb / 1024.0);
  std::printf("  one raw SSH channel, %3.0f MB (floor)  %8.1f ms  %7.1f MB/s\n", upMb, rawU * 1e3, upMb / rawU);
  std::printf("  upload in pieces, %3.0f MB             %8.1f ms  %7.1f MB/s\n", upMb, up * 1e3, upMb / up);
  std::printf("  processor time per MB (user+system), client / service:\n");
  std::printf("    download  %6.2f ms / %6.2f ms\n", dlCpu.client * 1e3 / mb, dlCpu.service * 1e3 / mb);
  std::printf("    upload    %6.2f ms / %6.2f ms\n", upCpu.client * 1e3 / upMb, upCpu.service * 1e3 / upMb);
  std::printf("  download speed / floor            %6.2f   (target >= %.2f) %s\n", dlShare, target, dlShare >= target ? "ok" : "UNDER TARGET");
  std::printf("  upload speed / floor              %6.2f   (reported; bound by one piece per round trip)\n", upShare);

  // The link's rate counts the bytes on the wire: the protocol carries a
  // piece in base64, so the file's own bytes reach at most about 3/4 of it.
  const double rate = link.bytesPerSecond;
  const double linkShare = linkDlWire / linkDl / rate;
  const double pieceMb = double(kFilePiece) / (1 << 20);
  // One piece per round trip: its request crosses the link once at the
  // link's rate, and its answer comes back a round trip after it was sent.
  const double bound = pieceMb / (link.roundTripMs / 1e3 + upWirePerPiece / rate);
  const double upBound = (upMb / linkUp) / bound, linkTarget = 0.9;
  std::printf("through the link stand-in (%.0f ms round trip, %.0f Mbit/s)\n", link.roundTripMs, rate * 8 / 1e6);
  std::printf("  one raw SSH channel, %3.0f MB (floor)  %8.1f ms  %7.1f MB/s\n", mb, linkRaw * 1e3, mb / linkRaw);
  std::printf("  download in pieces, %3.0f MB           %8.1f ms  %7.1f MB/s  %6.1f MB/s on the wire  peak +%.0f MB\n",
              mb, linkDl * 1e3, mb / linkDl, linkDlWire / linkDl / (1 << 20), linkPeakKb / 1024.0);
  std::printf("  upload in pieces, %3.0f MB             %8.1f ms  %7.1f MB/s  (one piece per round trip: %.1f MB/s)\n",
              upMb, linkUp * 1e3, upMb / linkUp, bound);
  std::printf("  download: wire rate / link rate   %6.2f   (target >= %.2f) %s   file bytes / raw channel %.2f\n", linkShare,
              linkTarget, linkShare >= linkTarget ? "ok" : "UNDER TARGET", linkRaw / linkDl);
  std::printf("  upload / one piece per round trip %6.2f   (target >= %.2f) %s\n", upBound, linkTarget,
              upBound >= linkTarget ? "ok" : "UNDER TARGET");
  std::printf("  download peak memory              %6.1f MB (target <= %.0f MB) %s\n", peakMb, peakTarget,
              peakMb <= peakTarget ? "ok" : "OVER TARGET");
  return dlShare >= target && linkShare >= linkTarget && upBound >= linkTarget && peakMb <= peakTarget ? 0 : 1;
}
