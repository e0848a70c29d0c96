// zdl-relay TARGET-PORT ROUND-TRIP-MS MBIT-PER-S: the link stand-in as a
// process of its own, for benchmarks that measure their own process alone.
// Prints "PORT n" once it listens; then answers each line "count" on
// standard input with the bytes delivered so far, "DOWN UP". Ends at the end
// of its input.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "relay.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zdl-relay TARGET-PORT ROUND-TRIP-MS MBIT-PER-S\n");
    return 2;
  }
  zdl::test::LinkShape shape;
  shape.oneWay = std::chrono::microseconds(long(std::atof(argv[2]) * 500));
  shape.bitsPerSecond = std::atof(argv[3]) * 1e6;
  auto relay = zdl::test::Relay::start(std::atoi(argv[1]), shape);
  if (!relay) {
    std::fprintf(stderr, "zdl-relay: cannot listen\n");
    return 1;
  }
  std::printf("PORT %d\n", relay->port());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "count") std::printf("%llu %llu\n", (unsigned long long)relay->bytesDown(), (unsigned long long)relay->bytesUp());
    std::fflush(stdout);
  }
  return 0;
}
