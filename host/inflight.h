#pragma once
// How many pieces of a transfer to keep asked for at once. Each piece is a
// call of its own, so a link far away idles unless enough are under way to
// cover its round trip at the rate it delivers. Like TCP's window, the
// count starts small and grows with what the transfer itself shows: the
// shortest time a piece took from asking to its whole answer, and the best
// rate at which answers came in. Twice their product (in pieces) keeps the
// link busy through the jitter of a round trip; a cap set by the memory the
// transfer may hold bounds it, whatever the link.
#include <chrono>
#include <cstddef>
#include <deque>

namespace zdl {

class Inflight {
 public:
  using Clock = std::chrono::steady_clock;

  // `pieceBytes`: the size of a whole piece; `most`: the cap (at least 1).
  Inflight(long long pieceBytes, size_t most);

  // A piece asked for at `sent` arrived whole at `now` with `bytes` bytes.
  void arrived(Clock::time_point sent, long long bytes, Clock::time_point now = Clock::now());
  // The pieces to keep under way now.
  size_t window() const { return window_; }

 private:
  long long piece_;
  size_t most_, window_;
  double minLatency_ = 0;  // seconds; 0 before the first piece
  long long delivered_ = 0;
  // The recent arrivals (time, bytes delivered up to then) and the rates
  // seen over each piece's time under way.
  struct Mark {
    Clock::time_point at;
    long long delivered;
    double rate;
  };
  std::deque<Mark> marks_;
};

}  // namespace zdl
