#pragma once
// The SSH front of the simulated service: listens on loopback, lets keys in
// by the community's admission rules, and runs each exec request on a worker
// thread so any number of channels of one connection are answered side by side.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "result.h"
#include "sim.h"
#include "world.h"

namespace zdl::sim {

struct Faults {
  std::atomic<bool> refuseVersion{false}, empty{false}, garbage{false}, otherKey{false}, hang{false};
  std::atomic<int> dropAfter{0}, delayMs{0};
  std::mutex rawMu;
  std::shared_ptr<const std::string> raw;  // answer every command with these bytes
  std::shared_ptr<const std::string> rawBytes() {
    std::lock_guard lk(rawMu);
    return raw;
  }
};

// The key's fingerprint as OpenSSH shows it ("SHA256:…").
std::string keyFingerprint(void* sshKey);
// The public half as an authorized-keys line.
std::string keyLine(void* sshKey);
// Loads the ed25519 key at path, making and storing it (0600) when missing.
Result<std::string> ensureHostKey(const std::string& path);  // answers the authorized-keys line

class Front {
 public:
  Front(World& w, Faults& f);
  ~Front();
  Status start(int port, const std::string& keyPath, const std::string& otherKeyPath);
  void stop();
  int port() const { return port_; }
  bool v6() const { return fd6_ >= 0; }
  void dropAll();
  void dropKey(const std::string& fingerprint);
  int connections() const { return accepted_; }
  int openConnections() const;
  std::vector<Seen> seen() const;

  struct Conn;

  // The rest is the front's own; public for the libssh callbacks.
  void acceptLoop();
  void serve(std::shared_ptr<Conn> c);

  World& world_;
  Faults& faults_;
  int port_ = 0, fd4_ = -1, fd6_ = -1, wake_ = -1;
  void* bind_ = nullptr;       // ssh_bind with the host key
  void* bindOther_ = nullptr;  // ssh_bind with the other key
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptThread_;
  mutable std::mutex mu_;  // conns_, seen_, hung_
  std::vector<std::pair<std::shared_ptr<Conn>, std::thread>> conns_;
  std::vector<Seen> seen_;
  std::vector<int> hung_;
  std::mutex workMu_;
  std::condition_variable workCv_;
  int workers_ = 0;
};

}  // namespace zdl::sim
