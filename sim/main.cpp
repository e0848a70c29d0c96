// zandrel-sim: the simulated management service on loopback, for tests,
// benchmarks and make demo.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "sim.h"

using namespace zdl::sim;

// Turns the command line into either a single operator command against a state folder or a running
// service. Options are gathered first and checked together, so their order does not matter, but
// the first word that is no option starts the command and takes everything after it. For the
// service, signals are blocked before any thread exists, then the simulation starts, the fault
// switches are set on it and its details are printed. After that a detached thread answers
// commands from standard input while the main thread sleeps until a signal ends the run.
static const char* kUsage =
    "usage: zandrel-sim --state DIR [options]            run the service\n"
    "       zandrel-sim --state DIR COMMAND [ARGS…]      an operator command (see below)\n"
    "\n"
    "The service listens on 127.0.0.1 (and ::1 where there is IPv6) with the demo\n"
    "community kept in DIR/state.json and its host key in DIR/host_ed25519.\n"
    "\n"
    "Options:\n"
    "  --state DIR            state folder (made when missing)\n"
    "  --port N               port to listen on (default: a free one; printed as \"PORT N\")\n"
    "  --invite               print a fresh invitation (a line starting \"ZDL1-\")\n"
    "  --invite-name NAME     the name the invitation is for (default: Demo)\n"
    "  --invite-role ROLE     a member of this role instead of a manager (r-admin, r-mod,\n"
    "                         r-builder, r-player)\n"
    "  --invite-servers IDS   the role's servers, comma-separated (default: all)\n"
    "  --auto-approve SECONDS approve new members this long after they joined\n"
    "  --refuse-version       answer bad.request to commands with a version suffix\n"
    "  --drop-after N         close each connection after N answers\n"
    "  --delay MS             answer every command MS milliseconds late\n"
    "  --empty-output         answer with nothing\n"
    "  --garbage-output       answer with text that is no JSON\n"
    "  --other-host-key       show another host key than the invitation's\n"
    "  --hang                 accept connections but never greet them\n"
    "  --publish FILE VERSION offer FILE as client VERSION for the self-update\n"
    "  --publish-starter FILE offer FILE as the starter of that version\n"
    "  --required             the published update is required\n"
    "  --big                  a new state is a big community: 500 members, 40 servers, 100 players\n"
    "                         online, two years of log, 2,000 orders, 400 bans, a folder of 20,000 files\n"
    "\n"
    "While it runs, operator commands are read line by line from standard input,\n"
    "or given from another shell as zandrel-sim --state DIR COMMAND.\n"
    "\n";

// With a message this is an error: all goes to stderr and the result is exit code 2. With null it
// is requested help, on stdout with code 0. The list of operator commands comes from
// controlCommand, and is left out if that fails.
static int usage(const char* msg) {
  if (msg) fprintf(stderr, "zandrel-sim: %s\n\n", msg);
  fputs(kUsage, msg ? stderr : stdout);
  auto help = controlCommand("", "help");
  fputs(help ? help->c_str() : "", msg ? stderr : stdout);
  return msg ? 2 : 0;
}

int main(int argc, char** argv) {
  Options opts;
  bool invite = false;
  InviteOptions io;
  // These are held in locals because they are set through methods of the running Sim, which does
  // not exist until parsing is over.
  bool refuse = false, empty = false, garbage = false, other = false, hang = false;
  int dropAfter = 0, delay = 0;
  std::string command;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Takes the next argument and moves the loop's own index past it, so it is not parsed again as
    // an option. Whatever follows is taken, even a word starting with "--".
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage((a + " needs a value").c_str());
        exit(2);
      }
      return argv[++i];
    };
    auto number = [&]() {
      std::string v = value();
      char* end = nullptr;
      long n = strtol(v.c_str(), &end, 10);
      // The whole word has to be digits strtol can use, so "80x" is refused at the x. The upper
      // limit keeps the cast to int from losing anything, and also catches overflow, where strtol
      // returns the largest long.
      if (v.empty() || *end || n < 0 || n > 100000000) {
        usage((a + ": not a number: " + v).c_str());
        exit(2);
      }
      return (int)n;
    };
    if (a == "--help" || a == "-h") return usage(nullptr);
    else if (a == "--state") opts.stateDir = value();
    else if (a == "--port") opts.port = number();
    else if (a == "--invite") invite = true;
    else if (a == "--invite-name") io.name = value();
    else if (a == "--invite-role") {
      io.role = value();
      // Naming a role is what turns the invitation from a manager's into a member's.
      io.manager = false;
    } else if (a == "--invite-servers") {
      std::string list = value();
      // Splits at commas and skips empty pieces, so "a,,b" gives a and b. At the last piece q is
      // set to the list's length, which puts p one past it and ends the loop.
      for (size_t p = 0; p <= list.size();) {
        size_t q = list.find(',', p);
        if (q == std::string::npos) q = list.size();
        if (q > p) io.servers.push_back(list.substr(p, q - p));
        p = q + 1;
      }
    }
    else if (a == "--auto-approve") opts.autoApproveSeconds = number();
    else if (a == "--refuse-version") refuse = true;
    else if (a == "--drop-after") dropAfter = number();
    else if (a == "--delay") delay = number();
    else if (a == "--empty-output") empty = true;
    else if (a == "--garbage-output") garbage = true;
    else if (a == "--other-host-key") other = true;
    else if (a == "--hang") hang = true;
    else if (a == "--publish") {
      // The two calls must stay separate statements in this order, since each takes the next
      // argument: first the file, then the version.
      opts.publishFile = value();
      opts.publishVersion = value();
    }
    else if (a == "--publish-starter") opts.publishStarter = value();
    else if (a == "--required") opts.updateRequired = true;
    else if (a == "--big") opts.big = true;
    else if (a.rfind("--", 0) == 0) return usage(("unknown option " + a).c_str());
    else {
      // Joins the remaining words with single blanks and uses up the arguments, so the outer loop
      // ends too. Options must therefore come before the command; a later "--port" becomes part of
      // its text.
      for (; i < argc; i++) command += std::string(command.empty() ? "" : " ") + argv[i];
    }
  }
  if (opts.stateDir.empty()) return usage("--state DIR is needed");
  if (opts.port > 65535) return usage("--port: 1 to 65535");
  if (!opts.publishStarter.empty() && opts.publishFile.empty()) return usage("--publish-starter needs --publish");

  if (!command.empty()) {
    // No service is started on this path: the command finds its target through the state folder
    // alone, and the other options have no effect.
    auto out = controlCommand(opts.stateDir, command);
    if (!out) {
      fprintf(stderr, "zandrel-sim: %s\n", out.error().c_str());
      return 1;
    }
    fputs(out->c_str(), stdout);
    return 0;
  }

  // The signals end the service in an orderly way; every thread inherits the mask.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  sigaddset(&sigs, SIGHUP);
  // Must come before Sim::start. A thread created earlier would keep these signals unblocked, and
  // one delivered there would kill the process instead of waking the sigwait below.
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
  // Writing to a pipe or socket the other side has closed then fails with an error instead of
  // ending the process.
  signal(SIGPIPE, SIG_IGN);

  opts.watchControl = true;
  auto sim = Sim::start(opts);
  if (!sim) {
    fprintf(stderr, "zandrel-sim: %s\n", sim.error().c_str());
    return 1;
  }
  Sim& s = **sim;
  s.refuseVersionSuffix(refuse);
  s.dropAfter(dropAfter);
  s.delayMs(delay);
  s.emptyOutput(empty);
  s.garbageOutput(garbage);
  s.presentOtherHostKey(other);
  s.hangOnConnect(hang);

  printf("zandrel-sim listening on 127.0.0.1:%d%s\n", s.port(),
         s.hasIPv6() ? (" and [::1]:" + std::to_string(s.port())).c_str() : "");
  printf("PORT %d\n", s.port());
  printf("HOSTKEY %s\n", s.hostKey().c_str());
  if (invite) {
    auto inv = s.invite(io);
    if (!inv) {
      fprintf(stderr, "zandrel-sim: %s\n", inv.error().c_str());
      return 1;
    }
    printf("%s\n", inv->text.c_str());
  }
  // Zero is a real setting, approval without delay; a negative value means the option was not
  // given, as number() never returns one.
  if (opts.autoApproveSeconds >= 0) printf("New members are approved after %d s.\n", opts.autoApproveSeconds);
  printf("Operator commands: type help, or run zandrel-sim --state %s COMMAND\n", opts.stateDir.c_str());
  // Into a pipe stdout is fully buffered, so without this a script waiting for the PORT line would
  // wait on.
  fflush(stdout);

  // End of input only ends this thread, and the service runs on. The reference to the Sim stays
  // valid because main does not return once the thread is running.
  std::thread([&s] {
    std::string line;
    while (std::getline(std::cin, line)) {
      std::string out = s.command(line);
      fputs(out.c_str(), stdout);
      fflush(stdout);
    }
  }).detach();

  int sig = 0;
  sigwait(&sigs, &sig);
  // Has to come before _exit, which runs no destructors and would leave the service without an
  // orderly end.
  s.stop();
  _exit(0);  // the command reader may still sit in a read
}
