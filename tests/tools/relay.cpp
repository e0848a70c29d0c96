/*
 * Relays loopback TCP connections to a target port while imposing a link's delay and bandwidth. An
 * acceptor thread polls the listener, dials the target for each client and builds a Link, whose
 * four threads are a reader and a writer for each direction. The reader stamps each chunk with its
 * arrival time and queues it; the writer sleeps until then and sends it on. All links add to two
 * shared byte counters, so links must end before the Impl that holds them.
 */
#include "relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace zdl::test {

namespace {

using Clock = std::chrono::steady_clock;

// Without this the kernel may hold small writes back, adding delay that the link shape did not ask
// for.
void noDelay(int fd) {
  int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

// One direction of one connection: a reader that takes bytes from `from` as
// the bottleneck lets them in, and a writer that hands them to `to` once
// their delay has passed.
struct Pipe {
  int from = -1, to = -1;
  LinkShape shape;
  std::atomic<uint64_t>* delivered = nullptr;

  struct Chunk {
    Clock::time_point at;  // when it arrives at the far end
    std::string bytes;     // empty: the sender's end of data
  };
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Chunk> q;
  bool stop = false;
  // Lies in the past while the link is idle, hence the max with now wherever it is used.
  Clock::time_point free = Clock::now();  // when the bottleneck has sent all it holds

  void read() {
    std::vector<char> buf(64 << 10);
    // Kept as a double: at 100 Mbit/s a byte takes 80 ns, and faster links need fractions.
    const auto perByte = std::chrono::duration<double>(1.0 / shape.bytesPerSecond());
    for (;;) {
      // A full queue at the bottleneck: the sender waits (its socket fills
      // and TCP holds it back), as behind a real one.
      {
        std::unique_lock lk(mu);
        for (;;) {
          if (stop) return;
          auto now = Clock::now();
          if (free - now <= shape.queue) break;
          cv.wait_until(lk, free - shape.queue);
        }
      }
      // Read without the lock so the writer can go on. halt() cannot wake this call; a shutdown of
      // the socket does.
      ssize_t n = ::recv(from, buf.data(), buf.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      std::lock_guard lk(mu);
      auto now = Clock::now();
      if (n <= 0) {
        // Errors count as end of data too. The marker is timed behind the bytes still queued, so
        // it cannot overtake them.
        q.push_back({std::max(now, free) + shape.oneWay, {}});
        cv.notify_all();
        return;
      }
      // 64 KiB at 100 Mbit/s takes about 5.2 ms, so on an idle link with 25 ms delay it arrives
      // after about 30.2 ms. The queue check comes before the read, so the backlog can exceed the
      // limit by one chunk.
      free = std::max(now, free) + std::chrono::duration_cast<Clock::duration>(perByte * double(n));
      q.push_back({free + shape.oneWay, std::string(buf.data(), size_t(n))});
      cv.notify_all();
    }
  }

  void write() {
    for (;;) {
      Chunk c;
      {
        std::unique_lock lk(mu);
        for (;;) {
          if (stop) return;
          // Arrival times never decrease along the queue, so checking the front is enough.
          if (!q.empty() && Clock::now() >= q.front().at) break;
          if (q.empty()) cv.wait(lk);
          else cv.wait_until(lk, q.front().at);
        }
        c = std::move(q.front());
        q.pop_front();
        cv.notify_all();  // the reader may be waiting for room
      }
      // Closes only this direction; the other may still carry data.
      if (c.bytes.empty()) {
        ::shutdown(to, SHUT_WR);
        return;
      }
      size_t done = 0;
      while (done < c.bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
        // process.
        ssize_t n = ::send(to, c.bytes.data() + done, c.bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          // The far end is gone: so is this direction's source.
          ::shutdown(from, SHUT_RD);
          halt();
          return;
        }
        done += size_t(n);
      }
      *delivered += c.bytes.size();
    }
  }

  void halt() {
    std::lock_guard lk(mu);
    stop = true;
    cv.notify_all();
  }
};

struct Link {
  int client = -1, service = -1;
  Pipe up, down;
  std::vector<std::thread> threads;

  // Shutdown wakes threads blocked in recv or send, halt() those waiting on the condition
  // variable. The descriptors are closed after the joins, so no thread can touch a reused number.
  // Chunks still queued are dropped.
  ~Link() {
    for (int fd : {client, service}) ::shutdown(fd, SHUT_RDWR);
    up.halt();
    down.halt();
    for (auto& t : threads) t.join();
    ::close(client);
    ::close(service);
  }
};

}  // namespace

std::string LinkShape::describe() const {
  char buf[96];
  const double rtt = 2 * std::chrono::duration<double, std::milli>(oneWay).count();
  if (bitsPerSecond >= 1e9)
    std::snprintf(buf, sizeof buf, "%.0f ms round trip, %.0f Gbit/s", rtt, bitsPerSecond / 1e9);
  else
    std::snprintf(buf, sizeof buf, "%.0f ms round trip, %.0f Mbit/s", rtt, bitsPerSecond / 1e6);
  return buf;
}

struct Relay::Impl {
  int listener = -1, port = 0, target = 0;
  LinkShape shape;
  std::atomic<bool> stopping{false};
  std::atomic<uint64_t> down{0}, up{0};
  std::thread acceptor;
  std::mutex mu;
  std::list<std::unique_ptr<Link>> links;

  void accept() {
    for (;;) {
      pollfd p{listener, POLLIN, 0};
      // The timeout lets the loop notice stopping when no client connects.
      int r = ::poll(&p, 1, 100);
      if (stopping) return;
      if (r <= 0) continue;
      int c = ::accept(listener, nullptr, nullptr);
      if (c < 0) continue;
      int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(uint16_t(target));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // An unreachable target costs only this client its connection; the relay keeps listening.
      if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(c);
        if (s >= 0) ::close(s);
        continue;
      }
      noDelay(c);
      noDelay(s);
      auto l = std::make_unique<Link>();
      l->client = c;
      l->service = s;
      l->up.from = c, l->up.to = s, l->up.shape = shape, l->up.delivered = &up;
      l->down.from = s, l->down.to = c, l->down.shape = shape, l->down.delivered = &down;
      // The threads keep this pointer; moving the unique_ptr into the list leaves the Link where
      // it is.
      Link* raw = l.get();
      raw->threads.emplace_back([raw] { raw->up.read(); });
      raw->threads.emplace_back([raw] { raw->up.write(); });
      raw->threads.emplace_back([raw] { raw->down.read(); });
      raw->threads.emplace_back([raw] { raw->down.write(); });
      std::lock_guard lk(mu);
      links.push_back(std::move(l));
    }
  }
};

Relay::Relay(std::unique_ptr<Impl> d) : d_(std::move(d)) {}

std::unique_ptr<Relay> Relay::start(int targetPort, const LinkShape& shape) {
  auto d = std::make_unique<Impl>();
  d->target = targetPort;
  d->shape = shape;
  d->listener = ::socket(AF_INET, SOCK_STREAM, 0);
  if (d->listener < 0) return nullptr;
  // The port stays zero, so the kernel picks a free one and getsockname reads it back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(d->listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(d->listener, 16) != 0 ||
      ::getsockname(d->listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(d->listener);
    return nullptr;
  }
  d->port = ntohs(a.sin_port);
  Impl* raw = d.get();
  d->acceptor = std::thread([raw] { raw->accept(); });
  return std::unique_ptr<Relay>(new Relay(std::move(d)));
}

Relay::~Relay() {
  d_->stopping = true;
  // Joined first: afterwards nothing polls the listener or adds a link while the list is cleared.
  d_->acceptor.join();
  ::close(d_->listener);
  std::lock_guard lk(d_->mu);
  d_->links.clear();
}

int Relay::port() const { return d_->port; }
uint64_t Relay::bytesDown() const { return d_->down; }
uint64_t Relay::bytesUp() const { return d_->up; }

}  // namespace zdl::test
