/*
 * Runs the simulated service and carries out operator commands on it. Sim::start builds an Impl in
 * dependency order (folder lock, host keys, state, published client, front) and then starts a
 * ticker thread that advances the world, saves it and picks up command files. Operator text goes
 * through Impl::command, which handles invitations, faults and publishing itself and passes the
 * rest to memberCommand under world.mu. controlCommand is the way in from another process: the
 * lock file tells it whether to edit the state directly or to hand the line to the running service
 * through the control folder.
 */
#include "sim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "areas.h"
#include "base.h"
#include "front.h"
#include "invitation.h"
#include "ops.h"
#include "publish.h"
#include "world.h"

namespace zdl::sim {

namespace fs = std::filesystem;

// Splits on whitespace, so runs of spaces collapse, no argument can contain a space, and a blank
// line gives an empty list that callers must check before reading a[0].
static std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Skips empty pieces: "a,,b" gives a and b, and "," gives an empty list.
static std::vector<std::string> splitComma(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string x; std::getline(in, x, ',');)
    if (!x.empty()) out.push_back(x);
  return out;
}

// Handed out by both command() and controlCommand() before either looks at the state, so help also
// works on a folder without one.
static const char* kHelp =
    "Operator commands:\n"
    "  members                      list the members with state and fingerprint\n"
    "  approve WHO | unblock WHO    let a member in (WHO: fingerprint, with or without SHA256:, or member id)\n"
    "  block WHO                    shut a member out, cutting open connections\n"
    "  role WHO ROLE [ID,ID…]       give a member another role (and servers)\n"
    "  invite [NAME [ROLE [ID,ID…]]]  a fresh invitation (without ROLE: a manager)\n"
    "  servers                      list the game servers\n"
    "  template ID                  raise a server's template revision\n"
    "  crash ID                     the game server crashes: state crashing, crash lines in its console\n"
    "  halt ID                      the game server stops unexpectedly (state stopped), no job of anyone's\n"
    "  shop release ID [ITEM]       the shop team releases what waits (all not refused, or one item)\n"
    "  shop reject ID ITEM REASON…  the shop team refuses an item's waiting version\n"
    "  shop order ID INGAME ITEM…   a player orders a released item\n"
    "  fault refuse-version on|off  answer bad.request to commands with \" v=…\"\n"
    "  fault drop-after N           close each connection after N answers (0: never)\n"
    "  fault delay MS               answer every command MS milliseconds later\n"
    "  fault empty on|off           answer with empty output\n"
    "  fault garbage on|off         answer with output that is no JSON\n"
    "  fault other-key on|off       show new connections another host key\n"
    "  fault hang on|off            accept connections but never greet them\n"
    "  fault drop-all               close every open connection now\n"
    "  fault raw FILE|off           answer every command with the bytes of FILE\n"
    "  publish FILE VERSION [STARTER]  offer FILE as client VERSION for the self-update\n"
    "  required on|off              the published update is required\n"
    "  wd ID token SECONDS          the watchdog sets up its web API access for that long\n"
    "  wd ID partial TEXT|off       a part of the watchdog's work fails (off: none)\n";

// Member commands that need only the state (also without a running service).
static std::string memberCommand(World& w, const std::vector<std::string>& a, std::string* blockedFp) {
  // The caller makes sure a has at least one word and that nobody else uses w meanwhile, by
  // holding world.mu or by owning the World. An empty return means the command was not handled
  // here. Some answer wordings are relied on elsewhere: Sim::approve and Sim::block look for " is
  // ", setRole for " has role " and bumpTemplate for "revision".
  const std::string& cmd = a[0];
  if (cmd == "members") {
    std::string out;
    for (auto& m : w.data["members"])
      out += m.value("state", "") + "\t" + m.value("fingerprint", "") + "\t" + m.value("id", "") + "\t" +
             m.value("name", "") + (m.value("manager", false) ? "\tmanager" : "\t" + m.value("role", "")) + "\n";
    return out;
  }
  if (cmd == "servers") {
    std::string out;
    for (auto& s : w.data["servers"])
      out += s.value("id", "") + "\t" + s.value("state", "") + "\t" + s.value("label", "") + "\n";
    return out;
  }
  if ((cmd == "approve" || cmd == "unblock" || cmd == "block") && a.size() == 2) {
    Json* m = w.member(a[1]);
    if (!m) return "no such member: " + a[1] + "\n";
    bool block = cmd == "block";
    (*m)["state"] = block ? "blocked" : "active";
    w.audit("QUENDO", m->value("name", "") + (block ? " gesperrt" : " freigegeben"),
            (block ? "Blocked " : "Approved ") + m->value("name", ""));
    // Only reported to the caller, because cutting connections needs the front and is done after
    // world.mu is released. Without a service the pointer is null.
    if (block && blockedFp) *blockedFp = m->value("fingerprint", "");
    return m->value("name", "") + " is " + (*m)["state"].get<std::string>() + "\n";
  }
  if (cmd == "role" && a.size() >= 3) {
    Json* m = w.member(a[1]);
    if (!m) return "no such member: " + a[1] + "\n";
    // Member and role are both checked before the first change, so a refused command leaves the
    // member as it was.
    if (!w.role(a[2])) return "no such role: " + a[2] + "\n";
    (*m)["role"] = a[2];
    (*m)["manager"] = false;
    (*m)["appoint"] = false;
    // Without a fourth word the member keeps the servers they had; with one, the whole list is
    // replaced.
    if (a.size() >= 4) (*m)["servers"] = splitComma(a[3]);
    w.dirty = true;
    return m->value("name", "") + " has role " + a[2] + "\n";
  }
  if (cmd == "wd" && a.size() >= 4) {
    Json* s = w.server(a[1]);
    if (!s || !s->value("waechter", false)) return "no watchdog on: " + a[1] + "\n";
    Json& d = w.area("waechter", a[1]);
    if (a[2] == "token") {
      // Stored as an absolute time: with 60 given at second 1000, tokenUntil becomes 1060. Text
      // that is no number counts as 0.
      d["tokenUntil"] = nowSec() + std::atoll(a[3].c_str());
      return a[1] + ": web API access is being set up\n";
    }
    if (a[2] == "partial") {
      std::string text;
      // Joins the words that words() took apart, with single spaces, so the failure text may be
      // several words long. The single word "off" stores an empty array instead.
      for (size_t i = 3; i < a.size(); i++) text += (i > 3 ? " " : "") + a[i];
      d["partial"] = text == "off" ? Json::array() : Json::array({text});
      return a[1] + ": " + (text == "off" ? "all parts work\n" : "partly disturbed\n");
    }
  }
  if ((cmd == "crash" || cmd == "halt") && a.size() == 2) {
    Json* s = w.server(a[1]);
    if (!s) return "no such server: " + a[1] + "\n";
    const std::string id = a[1];
    const bool crash = cmd == "crash";
    // The console lines are made while the server still has its old state; the state changes only
    // afterwards.
    for (auto& l : crash ? gameCrashLines(*s) : gameStopLines(*s)) w.conAdd(id, l);
    (*s)["state"] = crash ? "crashing" : "stopped";
    // Erasing by key needs an object, and a server without this entry would yield null here.
    if ((*s)["sim"].is_object()) (*s)["sim"].erase("live");
    // Only a crash counts as a restart; halt leaves the counter alone.
    if (crash) (*s)["restarts"] = s->value("restarts", 0) + 1;
    w.dirty = true;
    return id + " is " + (*s)["state"].get<std::string>() + "\n";
  }
  if (cmd == "shop") return shopCommand(w, a);
  if (cmd == "template" && a.size() == 2) {
    Json* s = w.server(a[1]);
    if (!s) return "no such server: " + a[1] + "\n";
    (*s)["recipeRev"] = s->value("recipeRev", 0) + 1;
    w.dirty = true;
    return a[1] + " has template revision " + std::to_string((*s)["recipeRev"].get<int>()) + "\n";
  }
  // Also reached by a known command with the wrong number of words, such as "block" alone.
  return "";
}

// Everything one running service owns. front is built from world and faults and is declared after
// them, so it is destroyed before them.
struct Sim::Impl {
  Options opts;
  World world;
  Faults faults;
  std::unique_ptr<Front> front;
  std::string hostKey, otherKey;
  // Holds the exclusive lock on the state folder while the service lives; -1 when there is none.
  int lockFd = -1;
  std::thread ticker;
  // Guards stopping, which stopCv announces to the ticker. It is separate from world.mu, so
  // waiting between ticks does not block the state.
  std::mutex stopMu;
  std::condition_variable stopCv;
  bool stopping = false;

  std::string command(const std::string& line);
  void watchControl();
  // Writes what changed, outside the state's lock.
  void persist() {
    // Text and sequence number are taken under one lock and so belong together. The slow file
    // write follows without the lock. Both the ticker and command callers come through here, and a
    // failed write is not reported to them.
    long long seq;
    std::string text;
    {
      std::lock_guard lk(world.mu);
      text = world.snapshot(&seq);
    }
    (void)world.writeState(text, seq);
  }
  Result<Invite> makeInvite(const InviteOptions& o);
  // The caller must hold world.mu.
  Result<Invite> makeInviteLocked(const InviteOptions& o);
};

Result<Invite> Sim::Impl::makeInvite(const InviteOptions& o) {
  // The lambda limits the lock to making the invitation: persist() takes world.mu itself and would
  // otherwise lock it a second time on the same thread.
  Result<Invite> r = [&] {
    std::lock_guard lk(world.mu);
    return makeInviteLocked(o);
  }();
  persist();
  return r;
}

Result<Invite> Sim::Impl::makeInviteLocked(const InviteOptions& o) {
  // Role and servers are checked before newInvite, so a refused request leaves no code behind. A
  // manager needs no role, but any servers named for one must still exist.
  if (!o.manager && !world.role(o.role)) return fail("no such role: " + o.role);
  std::vector<std::string> servers = o.servers;
  for (auto& s : servers)
    if (!world.server(s)) return fail("no such server: " + s);
  // An empty list is filled with the servers that exist now; one added later is not part of this
  // invitation.
  if (!o.manager && servers.empty())
    for (auto& s : world.data["servers"]) servers.push_back(s.value("id", ""));
  long long expires = nowSec() + o.ttlSeconds;
  std::string code = world.newInvite(o.name, o.manager, o.role, servers, "QUENDO", expires);
  // Needs a started front for the port. The key is the regular host key, even while new
  // connections are being shown the other one.
  return Invite{invitationText("127.0.0.1", front->port(), hostKey, code), code, expires};
}

std::string Sim::Impl::command(const std::string& line) {
  // Each branch takes the locks it needs itself, so callers must hold none of them. This runs on
  // the ticker thread for command files and on the caller's thread for Sim::command.
  auto a = words(line);
  if (a.empty()) return "";
  if (a[0] == "help") return kHelp;
  if (a[0] == "invite") {
    InviteOptions o;
    if (a.size() >= 2) o.name = a[1];
    // A role makes this an ordinary member's invitation: "invite Ann r-mod" is for a moderator
    // role on all servers, while "invite Ann" keeps the default and makes a manager.
    if (a.size() >= 3) {
      o.manager = false;
      o.role = a[2];
    }
    if (a.size() >= 4) o.servers = splitComma(a[3]);
    auto inv = makeInvite(o);
    return (inv ? inv->text : inv.error()) + "\n";
  }
  if (a[0] == "fault") {
    // Anything but on, 1 or true switches off, and so does leaving the word out. For the numeric
    // faults a missing number likewise counts as 0.
    auto on = [&] { return a.size() >= 3 && (a[2] == "on" || a[2] == "1" || a[2] == "true"); };
    auto num = [&] { return a.size() >= 3 ? atoi(a[2].c_str()) : 0; };
    std::string f = a.size() >= 2 ? a[1] : "";
    if (f == "refuse-version") faults.refuseVersion = on();
    else if (f == "drop-after") faults.dropAfter = num();
    else if (f == "delay") faults.delayMs = num();
    else if (f == "empty") faults.empty = on();
    else if (f == "garbage") faults.garbage = on();
    else if (f == "other-key") faults.otherKey = on();
    else if (f == "hang") faults.hang = on();
    else if (f == "drop-all") front->dropAll();
    else if (f == "raw") {
      // A null pointer means the fault is off, whereas an empty file still gives a pointer, to an
      // empty string. The file is read before the lock is taken, and if reading fails the earlier
      // setting stays.
      std::shared_ptr<const std::string> bytes;
      if (a.size() >= 3 && a[2] != "off") {
        auto text = readFile(a[2]);
        if (!text) return text.error() + "\n";
        bytes = std::make_shared<const std::string>(std::move(*text));
      }
      std::lock_guard lk(faults.rawMu);
      faults.raw = bytes;
    }
    else return "unknown fault – try help\n";
    return "ok\n";
  }
  if (a[0] == "publish" && (a.size() == 3 || a.size() == 4)) {
    // The full name is needed because a plain publish would find the member Sim::publish first.
    auto st = zdl::sim::publish(*world.published, a[1], a[2], a.size() == 4 ? a[3] : "");
    return st ? "published " + a[2] + "\n" : st.error() + "\n";
  }
  if (a[0] == "required" && a.size() == 2) {
    // The published client has its own mutex, apart from world.mu.
    std::lock_guard lk(world.published->mu);
    world.published->required = a[1] == "on" || a[1] == "1" || a[1] == "true";
    return "ok\n";
  }
  std::string blocked, out;
  {
    std::lock_guard lk(world.mu);
    out = memberCommand(world, a, &blocked);
  }
  // Saving and cutting connections come after the block above has released world.mu. The member is
  // already marked blocked when the connections go, so the new state is in place before a client
  // can try to reconnect.
  persist();
  if (!blocked.empty()) front->dropKey(blocked);
  return out.empty() ? "unknown command – try help\n" : out;
}

// zandrel-sim COMMAND from another shell drops the command as a file; the
// running service answers it next to it.
void Sim::Impl::watchControl() {
  std::error_code ec;
  fs::path dir = fs::path(opts.stateDir) / "control";
  // With the error code passed in, a control folder that cannot be opened gives an empty loop
  // rather than an exception.
  for (auto& e : fs::directory_iterator(dir, ec)) {
    // Skips .part files still being written and answers not yet collected.
    if (e.path().extension() != ".cmd") continue;
    auto text = readFile(e.path().string());
    // Removed before it is run, so that the next pass does not find the same command again.
    fs::remove(e.path(), ec);
    if (!text) continue;
    fs::path out = e.path();
    // "abc.cmd" is answered in "abc.out", the name controlCommand polls for. The atomic write
    // keeps it from reading half an answer.
    out.replace_extension(".out");
    (void)writeFileAtomic(out.string(), command(*text));
  }
}

Sim::Sim(std::unique_ptr<Impl> d) : d_(std::move(d)) {}
// The ticker must be joined before Impl goes, since destroying a joinable std::thread ends the
// process.
Sim::~Sim() { stop(); }

Result<std::unique_ptr<Sim>> Sim::start(const Options& opts) {
  if (opts.stateDir.empty()) return fail("no state folder");
  if (auto st = makeDirs(opts.stateDir, 0700); !st) return fail(st.error());
  auto d = std::make_unique<Impl>();
  d->opts = opts;
  // Taken before keys or state are touched, so two services never work on the same folder. LOCK_NB
  // fails at once instead of waiting, and O_CLOEXEC keeps programs started from here from
  // inheriting the descriptor and with it the lock.
  d->lockFd = ::open((opts.stateDir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (d->lockFd < 0 || flock(d->lockFd, LOCK_EX | LOCK_NB) != 0) {
    if (d->lockFd >= 0) ::close(d->lockFd);
    return fail(opts.stateDir + ": another zandrel-sim uses this state folder");
  }
  auto key = ensureHostKey(opts.stateDir + "/host_ed25519");
  if (!key) return fail(key.error());
  auto other = ensureHostKey(opts.stateDir + "/host_ed25519_other");
  if (!other) return fail(other.error());
  d->hostKey = *key;
  d->otherKey = *other;
  // Set before load, because big decides what a newly made state contains.
  d->world.autoApproveSeconds = opts.autoApproveSeconds;
  d->world.wrongCodeLimit = opts.wrongCodeLimit;
  d->world.big = opts.big;
  if (auto st = d->world.load(opts.stateDir); !st) return fail(st.error());
  // Has to exist before publish dereferences it and before the front starts serving.
  d->world.published = std::make_shared<Published>();
  d->world.published->required = opts.updateRequired;
  if (!opts.publishFile.empty())
    if (auto st = zdl::sim::publish(*d->world.published, opts.publishFile, opts.publishVersion, opts.publishStarter); !st)
      return fail(st.error());
  (void)makeDirs(opts.stateDir + "/control", 0700);
  d->front = std::make_unique<Front>(d->world, d->faults);
  if (auto st = d->front->start(opts.port, opts.stateDir + "/host_ed25519", opts.stateDir + "/host_ed25519_other"); !st)
    return fail(st.error());
  // Moving d into the Sim below moves only the pointer, not the Impl, so p stays valid; stop()
  // joins the thread before the Impl is destroyed.
  Impl* p = d.get();
  // Started last: an early return above would otherwise destroy an Impl whose thread is still
  // running.
  d->ticker = std::thread([p] {
    int n = 0;
    std::unique_lock lk(p->stopMu);
    // Returns false on each timeout, which means do a round of work, and true once stopping is
    // set. The flag is checked before waiting, so a stop that arrives during the work below is not
    // missed.
    while (!p->stopCv.wait_for(lk, std::chrono::milliseconds(250), [p] { return p->stopping; })) {
      // Lets stop() set its flag without waiting for the round to finish.
      lk.unlock();
      {
        std::lock_guard wl(p->world.mu);
        p->world.tick();
      }
      // Rounds are at least 250 ms apart, so the state is saved about once a second (n = 4, 8, …)
      // and command files are looked for about twice a second (n = 2, 4, …).
      if (++n % 4 == 0) p->persist();
      if (p->opts.watchControl && n % 2 == 0) p->watchControl();
      lk.lock();
    }
  });
  // The constructor is private, which rules out std::make_unique.
  return std::unique_ptr<Sim>(new Sim(std::move(d)));
}

int Sim::port() const { return d_->front->port(); }
bool Sim::hasIPv6() const { return d_->front->v6(); }
std::string Sim::hostKey() const { return d_->hostKey; }
std::string Sim::otherHostKey() const { return d_->otherKey; }

Result<Invite> Sim::invite(const InviteOptions& o) { return d_->makeInvite(o); }

// Goes through the text command and judges by its answer: "Ann is active" counts as success, "no
// such member: x" does not.
bool Sim::approve(const std::string& who) { return d_->command("approve " + who).find(" is ") != std::string::npos; }
bool Sim::block(const std::string& who) { return d_->command("block " + who).find(" is ") != std::string::npos; }

bool Sim::setRole(const std::string& who, const std::string& role, const std::vector<std::string>& servers) {
  std::string list;
  // Servers s1 and s2 give "role WHO ROLE s1,s2". With none, the fourth word is left out and the
  // member's servers stay as they are.
  for (auto& s : servers) list += (list.empty() ? "" : ",") + s;
  return d_->command("role " + who + " " + role + (list.empty() ? "" : " " + list)).find(" has role ") !=
         std::string::npos;
}

std::string Sim::memberState(const std::string& fingerprint) const {
  std::lock_guard lk(d_->world.mu);
  return d_->world.memberState(fingerprint);
}

bool Sim::bumpTemplate(const std::string& id) {
  return d_->command("template " + id).find("revision") != std::string::npos;
}

void Sim::refuseVersionSuffix(bool on) { d_->faults.refuseVersion = on; }
void Sim::dropAfter(int n) { d_->faults.dropAfter = n; }
void Sim::delayMs(int ms) { d_->faults.delayMs = ms; }
void Sim::emptyOutput(bool on) { d_->faults.empty = on; }
void Sim::garbageOutput(bool on) { d_->faults.garbage = on; }
void Sim::presentOtherHostKey(bool on) { d_->faults.otherKey = on; }
void Sim::hangOnConnect(bool on) { d_->faults.hang = on; }
void Sim::dropAll() { d_->front->dropAll(); }
void Sim::rawOutput(std::string bytes) {
  std::lock_guard lk(d_->faults.rawMu);
  // Unlike the raw command with an empty file, an empty string switches the fault off.
  d_->faults.raw = bytes.empty() ? nullptr : std::make_shared<const std::string>(std::move(bytes));
}
Status Sim::publish(const std::string& file, const std::string& version, const std::string& starter) {
  return zdl::sim::publish(*d_->world.published, file, version, starter);
}
void Sim::requireUpdate(bool on) {
  std::lock_guard lk(d_->world.published->mu);
  d_->world.published->required = on;
}
void Sim::pieceBytes(size_t n) {
  std::lock_guard lk(d_->world.published->mu);
  // At least 1, so asking for 0 gives pieces of one byte rather than none.
  d_->world.published->pieceBytes = std::max<size_t>(1, n);
}
int Sim::connections() const { return d_->front->connections(); }
int Sim::openConnections() const { return d_->front->openConnections(); }
std::vector<Seen> Sim::seen() const { return d_->front->seen(); }
std::string Sim::command(const std::string& line) { return d_->command(line); }

void Sim::stop() {
  if (!d_) return;
  {
    std::lock_guard lk(d_->stopMu);
    // Makes stop() repeatable, for instance by hand and then from the destructor. A second caller
    // returns at once, even if the first is still shutting down.
    if (d_->stopping) return;
    d_->stopping = true;
  }
  d_->stopCv.notify_all();
  // The order matters: first the ticker, which may be running commands on the front, then the
  // front, then a last save of what both changed. The folder lock goes last, so no other process
  // loads the state before that save.
  if (d_->ticker.joinable()) d_->ticker.join();
  d_->front->stop();
  d_->persist();
  if (d_->lockFd >= 0) ::close(d_->lockFd);
  d_->lockFd = -1;
}

Result<std::string> controlCommand(const std::string& stateDir, const std::string& line) {
  auto a = words(line);
  if (a.empty()) return std::string();
  if (a[0] == "help") return std::string(kHelp);
  // Checked before the open below, whose O_CREAT would leave a lock file in a folder that holds no
  // state.
  if (!fs::exists(stateDir + "/state.json")) return fail(stateDir + ": no state of zandrel-sim here");
  int fd = ::open((stateDir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(stateDir + "/lock: " + sysError(errno));
  // Getting the lock shows that no service holds the folder. Keeping it until after the save stops
  // one from starting in the middle of the change.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // No service runs on this state: change the state file itself.
    World w;
    Status st = w.load(stateDir);
    // This World is private to the call, so no mutex is needed, and there are no connections to
    // cut, hence the null.
    std::string out = st ? memberCommand(w, a, nullptr) : "";
    if (st && w.dirty) st = w.save();
    ::close(fd);
    if (!st) return fail(st.error());
    // Commands such as invite, fault and publish land here, since they need a running front or
    // live switches.
    if (out.empty()) return fail("zandrel-sim is not running on " + stateDir + " – only members, servers, approve, "
                                 "unblock, block, role, template, crash and halt work without it");
    return out;
  }
  ::close(fd);
  // A random name keeps the files of callers working at the same time apart.
  std::string name = randomText(12, "abcdefghijklmnopqrstuvwxyz0123456789");
  std::string base = stateDir + "/control/" + name;
  if (auto st = writeFileAtomic(base + ".part", line); !st) return fail(st.error());
  std::error_code ec;
  // The service only reads .cmd files, so renaming the finished file shows it the whole line or
  // nothing.
  fs::rename(base + ".part", base + ".cmd", ec);
  if (ec) return fail(ec.message());
  // Waits up to about 10 seconds, 100 times 100 ms; the service looks roughly every half second.
  for (int i = 0; i < 100; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto out = readFile(base + ".out");
    if (out) {
      fs::remove(base + ".out", ec);
      return *out;
    }
  }
  // Withdraws the command so that it is not carried out after the caller was told it failed. This
  // helps only if the service has not picked it up yet.
  fs::remove(base + ".cmd", ec);
  return fail("the running zandrel-sim did not answer");
}

}  // namespace zdl::sim
