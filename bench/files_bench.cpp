// Server files against zandrel-sim: the download of a 200 MB file through
// fileDownload (pieces, decoding, the ".zdl-part" file, progress) and the
// upload of 50 MB in the page's sequential pieces, each against the floor of
// the same bytes over plain SSH channels from the same server in the same
// run (the service's raw-output switch, in parts below the reply cap). zandrel-sim runs as a process of
// its own, so this process's peak memory is the client's: a download should
// hold a few pieces, never the file. Runs alternate; the best of each counts.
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

int main() {
  const std::string server = "valheim-main", remote = "backups/valheim-world-2026-12-01.tar.gz";
  const long long size = 209715200;  // the seeded archive, made by the service on demand
  const size_t upSize = 50u << 20;
  std::string dir = (fs::temp_directory_path() / "zdl-files-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 1;
  const std::string upBytes = sim::files::genBytes(7, (long long)upSize);
  const auto rawDown = rawParts(sim::files::genBytes(0, size), dir + "/down");
  const auto rawUp = rawParts(upBytes, dir + "/up");

  SimProcess simp("files bench");
  if (!simp.startJoined(dir, {"--auto-approve", "0"})) return 1;
  // Approval comes with the service's next tick.
  for (int i = 0; i < 50 && !call("pt.me"); i++) ::usleep(200000);
  auto conn = dial(loadAccount().account, signer());
  if (!conn) return 1;

  FileHost h = fileHost([](const std::string&, int) {});
  h.root = dir + "/downloads";
  const int runs = 3;
  double raw = 1e9, dl = 1e9, rawU = 1e9, up = 1e9;
  long rawPeakKb = 0, dlPeakKb = 0;
  bool ok = true;
  for (int i = 0; i < runs && ok; ++i) {
    resetPeak();
    long before = statusKb("VmRSS:");
    const double r = rawFloor(simp, **conn, rawDown, size);
    rawPeakKb = std::max(rawPeakKb, statusKb("VmHWM:") - before);
    ok = r >= 0;
    raw = std::min(raw, r);

    resetPeak();
    before = statusKb("VmRSS:");
    auto t0 = Clock::now();
    auto saved = fileDownload(h, server, remote);
    auto t1 = Clock::now();
    dlPeakKb = std::max(dlPeakKb, statusKb("VmHWM:") - before);
    if (!saved) std::fprintf(stderr, "files bench: %s\n", saved.error().c_str());
    ok = ok && saved && (long long)fs::file_size(*saved) == size;
    if (saved) fs::remove(*saved);
    dl = std::min(dl, seconds(t1 - t0));

    const double ru = rawFloor(simp, **conn, rawUp, (long long)upSize);
    ok = ok && ru >= 0;
    rawU = std::min(rawU, ru);

    t0 = Clock::now();
    auto st = upload(server, "bench-up.bin", upBytes);
    t1 = Clock::now();
    if (!st) std::fprintf(stderr, "files bench: upload: %s\n", st.error().c_str());
    ok = ok && st;
    up = std::min(up, seconds(t1 - t0));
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
  const double peakPieces = double(dlPeakKb) * 1024 / double(kFilePiece), peakTarget = 32;
  std::printf("server files against zandrel-sim  best of %d\n", runs);
  std::printf("  one raw SSH channel, %3.0f MB (floor)  %8.1f ms  %7.1f MB/s  peak +%.0f MB\n", mb, raw * 1e3, mb / raw, rawPeakKb / 1024.0);
  std::printf("  download in pieces, %3.0f MB           %8.1f ms  %7.1f MB/s  peak +%.0f MB\n", mb, dl * 1e3, mb / dl, dlPeakKb / 1024.0);
  std::printf("  one raw SSH channel, %3.0f MB (floor)  %8.1f ms  %7.1f MB/s\n", upMb, rawU * 1e3, upMb / rawU);
  std::printf("  upload in pieces, %3.0f MB             %8.1f ms  %7.1f MB/s\n", upMb, up * 1e3, upMb / up);
  std::printf("  download speed / floor            %6.2f   (target >= %.2f) %s\n", dlShare, target, dlShare >= target ? "ok" : "UNDER TARGET");
  std::printf("  upload speed / floor              %6.2f   (target >= %.2f) %s\n", upShare, target, upShare >= target ? "ok" : "UNDER TARGET");
  std::printf("  download peak memory in pieces    %6.1f   (target <= %.0f) %s\n", peakPieces, peakTarget, peakPieces <= peakTarget ? "ok" : "OVER TARGET");
  return dlShare >= target && upShare >= target && peakPieces <= peakTarget ? 0 : 1;
}
