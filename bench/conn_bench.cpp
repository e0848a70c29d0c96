// The remote call channel against the simulated service on loopback, each
// figure against a floor measured in the same run:
//   1. one call on an open connection against a bare libssh exec on an open
//      session (same command, same service; runs alternate), p50 and p99;
//   2. 64 calls at once against the same 64 one after another on one
//      connection (the throughput ratio shows channels running side by side);
//   3. the first call of a fresh process (dial, key exchange, authentication,
//      exec) against OpenSSH's ssh client running the same command.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libssh/libssh.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "account.h"
#include "app.h"
#include "base.h"
#include "conn.h"
#include "i18n.h"
#include "sim.h"

using namespace zdl;
using Clock = std::chrono::steady_clock;

namespace {

const char* kOp = "pt.me";
const std::string kCommand = std::string(kOp) + " v=0.15.0";

double us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double pct(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

double median(std::vector<double> v) { return pct(std::move(v), 0.5); }

// A bare libssh session with the same options the channel uses, blocking.
ssh_session rawDial(int port, ssh_key key) {
  ssh_session s = ssh_new();
  const unsigned int p = static_cast<unsigned int>(port);
  const int no = 0, yes = 1;
  ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
  ssh_options_set(s, SSH_OPTIONS_HOST, "127.0.0.1");
  ssh_options_set(s, SSH_OPTIONS_PORT, &p);
  ssh_options_set(s, SSH_OPTIONS_USER, "zdl");
  ssh_options_set(s, SSH_OPTIONS_HOSTKEYS, "ssh-ed25519");
  ssh_options_set(s, SSH_OPTIONS_NODELAY, &yes);
  if (ssh_connect(s) != SSH_OK || ssh_userauth_publickey(s, nullptr, key) != SSH_AUTH_SUCCESS) {
    std::fprintf(stderr, "raw dial: %s\n", ssh_get_error(s));
    ssh_free(s);
    return nullptr;
  }
  return s;
}

// One exec on the open session: open, exec, end of input, read to the end.
bool rawExec(ssh_session s, const std::string& command, std::string& out) {
  out.clear();
  ssh_channel ch = ssh_channel_new(s);
  if (!ch) return false;
  bool ok = ssh_channel_open_session(ch) == SSH_OK && ssh_channel_request_exec(ch, command.c_str()) == SSH_OK &&
            ssh_channel_send_eof(ch) == SSH_OK;
  char buf[16384];
  while (ok) {
    int n = ssh_channel_read(ch, buf, sizeof buf, 0);
    if (n > 0) out.append(buf, static_cast<size_t>(n));
    else break;
  }
  ssh_channel_close(ch);
  ssh_channel_free(ch);
  return ok && !out.empty();
}

// Child mode: the first call of a fresh process with the key from a file.
int firstCall(const std::string& base, const std::string& keyFile) {
  setBase(base);
  loadSettings();
  ssh_key k = nullptr;
  if (ssh_pki_import_privkey_file(keyFile.c_str(), nullptr, nullptr, nullptr, &k) != SSH_OK) {
    std::fprintf(stderr, "first call: cannot read %s\n", keyFile.c_str());
    return 2;
  }
  setSigner(Signer(k, ssh_key_free));
  auto t0 = Clock::now();
  auto r = call(kOp);
  auto t1 = Clock::now();
  if (!r) {
    std::fprintf(stderr, "first call: %s\n", r.error().c_str());
    return 1;
  }
  std::printf("%.1f\n", us(t1 - t0));
  disconnect();
  return 0;
}

// Runs argv, its standard output into `out`; true when it exited with 0.
bool run(const std::vector<std::string>& argv, std::string& out) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    ::close(fds[0]);
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    ::execvp(a[0], a.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  out.clear();
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

int die(const std::string& what) {
  std::fprintf(stderr, "conn bench: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--first-call") return firstCall(argv[2], argv[3]);

  std::string dir = (std::filesystem::temp_directory_path() / "zdl-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return die("no temporary folder");
  struct Cleanup {
    std::string d;
    ~Cleanup() { std::filesystem::remove_all(d); }
  } cleanup{dir};
  const std::string base = dir + "/base", state = dir + "/state";
  std::filesystem::create_directories(base);
  setBase(base);
  (void)setLang("en");

  sim::Options o;
  o.stateDir = state;
  auto svc = sim::Sim::start(o);
  if (!svc) return die(svc.error());
  auto& sim = **svc;
  App* app = newApp(nullptr);
  auto inv = sim.invite();
  if (!inv) return die(inv.error());
  auto rec = app->join(inv->text, "bench password", "bench password");
  if (!rec) return die(rec.error());
  sim.approve((*rec)["fingerprint"].get<std::string>());
  Signer key = signer();
  const int port = sim.port();

  // ---- 1. one round trip on an open connection -------------------------
  ssh_session raw = rawDial(port, key.get());
  if (!raw) return die("raw dial");
  std::string out;
  for (int i = 0; i < 50; ++i) {  // warm both up
    if (!call(kOp)) return die("warm-up call");
    if (!rawExec(raw, kCommand, out)) return die("warm-up raw exec");
  }
  const int rounds = 3000;
  std::vector<double> ours, bare;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    auto r = call(kOp);
    auto t1 = Clock::now();
    bool ok = rawExec(raw, kCommand, out);
    auto t2 = Clock::now();
    if (!r || !ok) return die("round trip " + std::to_string(i));
    ours.push_back(us(t1 - t0));
    bare.push_back(us(t2 - t1));
  }
  ssh_disconnect(raw);
  ssh_free(raw);
  const double p50 = pct(ours, 0.5) / pct(bare, 0.5), p99 = pct(ours, 0.99) / pct(bare, 0.99);
  const double target = 1.15;
  std::printf("one call on an open connection  (%d alternating runs, \"%s\")\n", rounds, kCommand.c_str());
  std::printf("  bare libssh exec (floor)   p50 %8.1f us   p99 %8.1f us\n", pct(bare, 0.5), pct(bare, 0.99));
  std::printf("  call                       p50 %8.1f us   p99 %8.1f us\n", pct(ours, 0.5), pct(ours, 0.99));
  std::printf("  ratio                      p50 %8.2fx      p99 %8.2fx     (target <= %.2fx) %s\n", p50, p99, target,
              p50 <= target ? (p99 <= target ? "ok" : "ok at p50, p99 over") : "OVER TARGET");

  // ---- 2. 64 at once against 64 one after another ----------------------
  // Once with the service answering at once (client and service then share
  // this machine's cores, so the figure is bounded by CPU), once with the
  // service taking 5 ms per answer, as a real service's work and network do.
  auto cpu = [] {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e6 + ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
  };
  const int n = 64, reps = 7;
  for (int delay : {0, 5}) {
    sim.delayMs(delay);
    std::vector<double> seqT, parT;
    double cpuSeq = 0, cpuPar = 0;
    for (int rep = 0; rep < reps; ++rep) {
      double c0 = cpu();
      auto t0 = Clock::now();
      for (int i = 0; i < n; ++i)
        if (!call(kOp)) return die("sequential call");
      seqT.push_back(us(Clock::now() - t0));
      cpuSeq += cpu() - c0;

      std::barrier start(n + 1);
      std::atomic<int> failed{0};
      std::vector<std::thread> ts;
      for (int i = 0; i < n; ++i)
        ts.emplace_back([&] {
          start.arrive_and_wait();
          if (!call(kOp)) ++failed;
        });
      start.arrive_and_wait();
      double c1 = cpu();
      auto t1 = Clock::now();
      for (auto& t : ts) t.join();
      parT.push_back(us(Clock::now() - t1));
      cpuPar += cpu() - c1;
      if (failed) return die("concurrent call");
    }
    const double seqM = median(seqT), parM = median(parT);
    std::printf("%d calls on one connection, service answering after %d ms  (median of %d)\n", n, delay, reps);
    std::printf("  one after another (floor)  %8.1f ms   %7.0f calls/s\n", seqM / 1e3, n / seqM * 1e6);
    std::printf("  all at once                %8.1f ms   %7.0f calls/s\n", parM / 1e3, n / parM * 1e6);
    std::printf("  throughput ratio           %8.2fx\n", seqM / parM);
    std::printf("  process CPU per call (client and service)  %.0f us one after another, %.0f us at once\n",
                cpuSeq / reps / n, cpuPar / reps / n);
  }
  sim.delayMs(0);

  // ---- 3. the first call of a process against OpenSSH's client ---------
  const std::string keyFile = dir + "/id", known = dir + "/known_hosts";
  if (ssh_pki_export_privkey_file(key.get(), nullptr, nullptr, nullptr, keyFile.c_str()) != SSH_OK)
    return die("key file");
  std::filesystem::permissions(keyFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::ofstream(known) << "[127.0.0.1]:" << port << " " << sim.hostKey() << "\n";
  const std::vector<std::string> sshArgv = {"ssh", "-F", "/dev/null", "-T", "-p", std::to_string(port),
                                            "-i", keyFile, "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes",
                                            "-o", "UserKnownHostsFile=" + known, "-o", "GlobalKnownHostsFile=/dev/null",
                                            "-o", "StrictHostKeyChecking=yes", "-o", "HostKeyAlgorithms=ssh-ed25519",
                                            "zdl@127.0.0.1", kCommand};
  const std::vector<std::string> childArgv = {std::filesystem::read_symlink("/proc/self/exe"), "--first-call", base,
                                              keyFile};
  const int starts = 9;
  std::vector<double> sshT, firstT, childT;
  for (int i = 0; i < starts; ++i) {
    auto t0 = Clock::now();
    if (!run(sshArgv, out) || out.find("\"ok\":true") == std::string::npos) return die("ssh client: " + out);
    auto t1 = Clock::now();
    if (!run(childArgv, out)) return die("first call process");
    auto t2 = Clock::now();
    sshT.push_back(us(t1 - t0));
    childT.push_back(us(t2 - t1));
    firstT.push_back(std::atof(out.c_str()));
  }
  const double sshM = median(sshT), firstM = median(firstT), childM = median(childT);
  std::printf("first call of a process  (median of %d)\n", starts);
  std::printf("  ssh client, whole process (floor)     %8.1f ms\n", sshM / 1e3);
  std::printf("  first call (dial, auth, exec)         %8.1f ms   %5.2fx\n", firstM / 1e3, firstM / sshM);
  std::printf("  our whole process (start, key, call)  %8.1f ms   %5.2fx\n", childM / 1e3, childM / sshM);

  disconnect();
  // p99 on a shared machine follows its load; the gate is the median.
  return p50 <= target ? 0 : 1;
}
