#include "inflight.h"

#include <algorithm>
#include <cmath>

namespace zdl {

namespace {
// Arrivals remembered: the rate is the best of these, so it follows a link
// that slows down within a few dozen pieces.
constexpr size_t kMarks = 32;
// Pieces under way at the start: one more than asking one at a time.
constexpr size_t kFirst = 2;
}  // namespace

Inflight::Inflight(long long pieceBytes, size_t most)
    : piece_(std::max<long long>(1, pieceBytes)), most_(std::max<size_t>(1, most)), window_(std::min(kFirst, most_)) {}

void Inflight::arrived(Clock::time_point sent, long long bytes, Clock::time_point now) {
  const double latency = std::max(1e-6, std::chrono::duration<double>(now - sent).count());
  minLatency_ = minLatency_ == 0 ? latency : std::min(minLatency_, latency);
  delivered_ += bytes;
  // What arrived while this piece was under way, itself included, over that
  // time; when more came than is remembered, over the remembered span.
  double rate = double(bytes) / latency;
  if (!marks_.empty()) {
    auto from = marks_.front();
    for (auto it = marks_.rbegin(); it != marks_.rend(); ++it)
      if (it->at <= sent) {
        from = *it;
        break;
      }
    const double span = from.at <= sent ? latency : std::chrono::duration<double>(now - from.at).count();
    if (span > 0) rate = std::max(rate, double(delivered_ - from.delivered) / span);
  }
  marks_.push_back({now, delivered_, rate});
  if (marks_.size() > kMarks) marks_.pop_front();
  double best = 0;
  for (const auto& m : marks_) best = std::max(best, m.rate);
  const double pieces = 2 * best * minLatency_ / double(piece_);
  // (rounding noise of the clock's seconds does not add a piece)
  window_ = std::clamp<size_t>(size_t(std::ceil(pieces - 1e-6)) + 1, std::min(kFirst, most_), most_);
}

}  // namespace zdl
