#pragma once
// What the benchmarks against zandrel-sim share: the service as a process of
// its own (so this process's peak memory is the client's), the client's
// memory figures, and a member joined to the service's demo community.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "account.h"
#include "app.h"
#include "base.h"
#include "conn.h"
#include "i18n.h"

namespace zdl::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// zandrel-sim with its standard input and output in our hands.
struct SimProcess {
  std::string who;      // the benchmark's name, for its messages
  pid_t pid = -1;
  FILE* in = nullptr;   // its standard input: operator commands
  FILE* out = nullptr;  // its standard output: the answers

  explicit SimProcess(std::string name) : who(std::move(name)) {}
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool start(const std::vector<std::string>& args) {
    int toSim[2], fromSim[2];
    if (::pipe(toSim) != 0 || ::pipe(fromSim) != 0) return false;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(toSim[0], 0);
      ::dup2(fromSim[1], 1);
      ::close(toSim[1]);
      ::close(fromSim[0]);
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(toSim[0]);
    ::close(fromSim[1]);
    in = ::fdopen(toSim[1], "w");
    out = ::fdopen(fromSim[0], "r");
    return pid > 0;
  }
  // The next line that starts with `prefix`, without it; "" at the end.
  std::string lineStarting(const std::string& prefix) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, out)) {
      std::string line(buf);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    }
    return "";
  }
  // One operator command; true when it answered "ok".
  bool command(const std::string& line) {
    std::fprintf(in, "%s\n", line.c_str());
    std::fflush(in);
    char buf[4096];
    if (!std::fgets(buf, sizeof buf, out)) return false;
    if (std::string(buf) == "ok\n") return true;
    std::fprintf(stderr, "%s: zandrel-sim: %s: %s", who.c_str(), line.c_str(), buf);
    return false;
  }
  // Starts the service in dir/sim with `extra` arguments and joins its
  // community as a new member whose files live in dir/client. False, with
  // the reason on standard error, when either fails.
  bool startJoined(const std::string& dir, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {std::string(ZDL_BINARY_DIR) + "/zandrel-sim", "--state", dir + "/sim", "--invite"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!start(args)) {
      std::fprintf(stderr, "%s: zandrel-sim does not start\n", who.c_str());
      return false;
    }
    const std::string invite = "ZDL1-" + lineStarting("ZDL1-");
    if (invite == "ZDL1-") {
      std::fprintf(stderr, "%s: no invitation from zandrel-sim\n", who.c_str());
      return false;
    }
    lineStarting("Operator commands:");  // the last line of its greeting
    setBase(dir + "/client");
    App* app = newApp(nullptr);
    (void)setLang("en");
    if (auto j = app->join(invite, "bench password", "bench password"); !j) {
      std::fprintf(stderr, "%s: join: %s\n", who.c_str(), j.error().c_str());
      return false;
    }
    return true;
  }
  ~SimProcess() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// The floor of a transfer: the same bytes over plain SSH channels of `conn`,
// as the service's raw-output switch answers them. One reply is capped, so
// the bytes come in parts below the cap, one after another; only the
// transfers count, not switching the parts. `seen` gets each part as it
// arrives. Answers the seconds, or a negative number when a part did not
// come whole; the switch is off again either way.
inline std::vector<std::string> rawParts(const std::string& bytes, const std::string& stem, size_t part = 16u << 20) {
  std::vector<std::string> files;
  for (size_t off = 0; off < bytes.size() || files.empty(); off += part) {
    files.push_back(stem + ".part" + std::to_string(files.size()));
    std::ofstream(files.back(), std::ios::binary) << bytes.substr(std::min(off, bytes.size()), part);
  }
  return files;
}
inline double rawFloor(SimProcess& sim, Conn& conn, const std::vector<std::string>& parts, long long total,
                       const std::function<void(const std::string&)>& seen = {}) {
  double t = 0;
  long long got = 0;
  bool whole = true;
  for (const auto& p : parts) {
    if (!sim.command("fault raw " + p)) {
      whole = false;
      break;
    }
    const auto t0 = Clock::now();
    auto o = conn.exec("raw", "");
    t += seconds(Clock::now() - t0);
    if (!o.opened || o.tooBig) {
      whole = false;
      break;
    }
    got += (long long)o.output.size();
    if (seen) seen(o.output);
  }
  const bool off = sim.command("fault raw off");
  return whole && off && got == total ? t : -1;
}

// The link stand-in (tests/tools) as a process of its own between this
// process and the service, so that its buffers and threads count neither
// as the client's memory nor as its processor time.
struct LinkProcess {
  SimProcess proc{"zdl-relay"};
  int port = 0;
  double bytesPerSecond = 0;
  double roundTripMs = 0;

  bool start(int target, double rttMs, double mbit) {
    roundTripMs = rttMs;
    bytesPerSecond = mbit * 1e6 / 8;
    if (!proc.start({std::string(ZDL_BINARY_DIR) + "/zdl-relay", std::to_string(target), std::to_string(rttMs),
                     std::to_string(mbit)}))
      return false;
    port = std::atoi(proc.lineStarting("PORT ").c_str());
    return port > 0;
  }
  // Bytes the link has delivered so far from the service to the client.
  long long down() { return counts().first; }
  long long up() { return counts().second; }
  std::pair<long long, long long> counts() {
    std::fprintf(proc.in, "count\n");
    std::fflush(proc.in);
    char buf[128];
    long long d = 0, u = 0;
    if (std::fgets(buf, sizeof buf, proc.out)) std::sscanf(buf, "%lld %lld", &d, &u);
    return {d, u};
  }
  ~LinkProcess() {
    if (proc.in) std::fclose(proc.in);  // its end of input ends it
    proc.in = nullptr;
  }
};

// The member's calls go to `port` from now on (the account's service address
// rewritten; the open connections closed, so the next call dials there).
inline bool routeTo(int port) {
  auto acc = loadAccount();
  if (!acc.exists) return false;
  acc.account.port = port;
  if (!saveAccount(acc.account)) return false;
  disconnect();
  return true;
}

// Processor seconds (user and system) of this process, and of another one.
inline double cpuSelf() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}
inline double cpuOf(pid_t pid) {
  std::ifstream s("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>());
  size_t close = all.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
inline long statusKb(const char* field) {
  std::ifstream s("/proc/self/status");
  std::string line;
  while (std::getline(s, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}
// Starts a new peak: the kernel resets the high-water mark to the current size.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace zdl::bench
