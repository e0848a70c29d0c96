#pragma once
// A stand-in for a real-world network link between the client and the
// service: a TCP relay on loopback that holds every byte for a chosen delay
// each way and lets it through no faster than a chosen bandwidth, with a
// small queue before the bottleneck as a router has. Tests and benchmarks
// put it between the program and zandrel-sim (the machine's kernel has no
// traffic shaping of its own). Linux only, like zandrel-sim.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace zdl::test {

struct LinkShape {
  std::chrono::microseconds oneWay{25000};  // delay each way: half the round trip
  double bitsPerSecond = 100e6;             // the bottleneck, each way
  // How much the bottleneck queues before the sender has to wait, as time
  // at its rate (a router's buffer).
  std::chrono::microseconds queue{20000};

  double bytesPerSecond() const { return bitsPerSecond / 8; }
  std::string describe() const;  // "50 ms round trip, 100 Mbit/s"
};

class Relay {
 public:
  // Listens on 127.0.0.1 (a free port) and relays each connection to
  // 127.0.0.1:targetPort through the shaped link. Null when it cannot listen.
  static std::unique_ptr<Relay> start(int targetPort, const LinkShape& shape);
  ~Relay();  // closes every relayed connection and waits for its threads
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  int port() const;
  // Bytes delivered so far from the service to the client, and back.
  uint64_t bytesDown() const;
  uint64_t bytesUp() const;

  struct Impl;

 private:
  explicit Relay(std::unique_ptr<Impl> d);
  std::unique_ptr<Impl> d_;
};

}  // namespace zdl::test
