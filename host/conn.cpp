#include "conn.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>  // ssh_send_keepalive, which a client may send as well

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "account.h"
#include "base64.h"
#include "i18n.h"
#include "link_limits.h"
#include "base.h"
#include "platform/os.h"
#include "version.h"

namespace zdl {

std::atomic<bool> oldCV{false};

namespace {
std::mutex limitsMu;
LinkLimits& currentLimits = *new LinkLimits;
}  // namespace

LinkLimits linkLimits() {
  std::lock_guard lk(limitsMu);
  return currentLimits;
}
void setLinkLimits(const LinkLimits& l) {
  std::lock_guard lk(limitsMu);
  currentLimits = l;
}

// ---- reply envelope ---------------------------------------------------------

Result<Reply> decodeReply(std::string_view output) {
  // One pass checks the whole text and finds the three members: a reply
  // that carries a file piece is most of a megabyte.
  auto m = jsonMembers(output, {"ok", "error", "data"});
  if (!m) return fail(errNoAnswer);
  const auto &ok = (*m)[0], &e = (*m)[1], &d = (*m)[2];
  Reply r;
  if (ok && *ok != "true" && *ok != "false") return fail(errNoAnswer);
  r.ok = ok && *ok == "true";
  if (e && *e != "null") {
    auto v = Json::parse(*e, nullptr, false);
    if (!v.is_string()) return fail(errNoAnswer);
    r.error = v.get<std::string>();
  }
  if (d) r.data = std::string(*d);
  // A refusal without a code would reach the member as an empty message.
  if (!r.ok && r.error.empty()) return fail(errNoAnswer);
  return r;
}

// ---- the I/O thread of one connection ---------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// One exec request on its way through the I/O thread.
struct Job {
  std::string command, input;
  size_t written = 0;
  std::string out;
  enum State { New, Opening, Writing, Reading } st = New;
  bool opened = false, execPending = false, eof = false, closed = false, finished = false;
  bool tooBig = false, stalled = false, lost = false;
  Clock::time_point moved;  // the last sign of progress: queued, input taken, output come
  std::string openError;
  ssh_channel ch = nullptr;
  ssh_channel_callbacks_struct cb{};
  bool* kick = nullptr;
  std::promise<Conn::Outcome> done;
};

bool lost(ssh_session s) {
  return !ssh_is_connected(s) || (ssh_get_status(s) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0;
}

int onData(ssh_session, ssh_channel, void* data, uint32_t len, int isStderr, void* user) {
  auto* j = static_cast<Job*>(user);
  if (!isStderr && !j->tooBig) {
    // Past the cap nothing more is kept; the request ends at the next step.
    if (j->out.size() + len > kMaxReplyBytes) {
      j->tooBig = true;
      std::string().swap(j->out);
    } else {
      j->out.append(static_cast<const char*>(data), len);
    }
  }
  j->moved = Clock::now();
  *j->kick = true;
  return static_cast<int>(len);
}
void onEof(ssh_session, ssh_channel, void* user) {
  auto* j = static_cast<Job*>(user);
  j->eof = true;
  *j->kick = true;
}
void onClose(ssh_session, ssh_channel, void* user) {
  auto* j = static_cast<Job*>(user);
  j->closed = true;
  *j->kick = true;
}
int onWindow(ssh_session, ssh_channel, uint32_t, void* user) {
  *static_cast<Job*>(user)->kick = true;
  return 0;
}
int onWake(socket_t, int, void* user) {
  static_cast<const os::Wake*>(user)->drain();
  return 0;
}

}  // namespace

struct Conn::Link {
  ssh_session s = nullptr;
  os::Wake wake;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::shared_ptr<Job>> queue;
  bool closing = false;   // close() was asked
  bool dead = false;      // the thread takes no more requests
  bool finished = false;  // the thread has let go of the session
  std::thread::id owner;  // guarded by mu
  bool kick = false;  // set by libssh callbacks; I/O thread only
  ssh_counter_struct rx{};  // the socket's traffic as libssh counts it; I/O thread only
  uint64_t rxSeen = 0;
  Clock::time_point rxAt = Clock::now();

  void wakeUp() const { wake.signal(); }

  void finish(Job& j) {
    if (j.ch) {
      ssh_remove_channel_callbacks(j.ch, &j.cb);
      ssh_channel_free(j.ch);
      j.ch = nullptr;
    }
    j.finished = true;
  }

  // Hands the finished requests their outcomes. Done just before the thread
  // goes to sleep, so that the woken callers find the processor free.
  void settle(std::vector<std::shared_ptr<Job>>& done) {
    for (auto& j : done) {
      Conn::Outcome o{j->opened, std::move(j->out), std::move(j->openError)};
      o.lost = j->lost;
      o.stalled = j->stalled;
      o.tooBig = j->tooBig;
      j->done.set_value(std::move(o));
    }
    done.clear();
  }

  // Moves one request along as far as it goes without waiting. True when
  // anything changed. A request that waits for the service is only looked at
  // through its state (no libssh call, so no system call) unless `idle`: the
  // poll timed out, and refusals that come without a callback are asked for.
  bool step(Job& j, bool idle) {
    bool moved = false;
    if (j.tooBig && j.st != Job::New) {
      finish(j);
      return true;
    }
    for (;;) switch (j.st) {
        case Job::New: {
          j.ch = ssh_channel_new(s);
          if (!j.ch) {
            j.openError = ssh_get_error(s);
            finish(j);
            return true;
          }
          j.cb = {};
          j.cb.userdata = &j;
          j.cb.channel_data_function = onData;
          j.cb.channel_eof_function = onEof;
          j.cb.channel_close_function = onClose;
          j.cb.channel_write_wontblock_function = onWindow;
          ssh_callbacks_init(&j.cb);
          ssh_set_channel_callbacks(j.ch, &j.cb);
          j.kick = &kick;
          j.st = Job::Opening;
          moved = true;
          if (!open(j)) return true;
          continue;
        }
        case Job::Opening:
          if (!ssh_channel_is_open(j.ch) && !idle) return moved;
          if (!open(j)) return true;
          if (j.st == Job::Opening) return moved;
          moved = true;
          continue;
        case Job::Writing: {
          while (j.written < j.input.size() && !j.closed && !j.eof) {
            if (ssh_channel_window_size(j.ch) == 0) return moved;  // onWindow wakes us
            size_t chunk = std::min<size_t>(j.input.size() - j.written, 1 << 20);
            int n = ssh_channel_write(j.ch, j.input.data() + j.written, static_cast<uint32_t>(chunk));
            if (n < 0) break;  // the channel is gone; its output tells the rest
            if (n == 0) return moved;
            j.written += static_cast<size_t>(n);
            j.moved = Clock::now();
            moved = true;
          }
          if (!j.closed) ssh_channel_send_eof(j.ch);
          j.st = Job::Reading;
          moved = true;
          continue;
        }
        case Job::Reading:
          if (j.eof || j.closed) {
            finish(j);
            return true;
          }
          if (!j.out.empty()) j.execPending = false;  // output means it was taken
          if (j.execPending && idle) {
            int rc = ssh_channel_request_exec(j.ch, j.command.c_str());
            if (rc != SSH_AGAIN) {
              j.execPending = false;
              if (rc != SSH_OK) {  // refused: there will be no output
                finish(j);
                return true;
              }
            }
          }
          return moved;
      }
  }

  // Asks for (or after the reply, takes) the session; on success sends the
  // exec request without waiting for its reply: standard input follows at
  // once, and only the output counts. False when the request is finished.
  bool open(Job& j) {
    int rc = ssh_channel_open_session(j.ch);
    if (rc == SSH_AGAIN) return true;
    if (rc != SSH_OK) {
      j.openError = ssh_get_error(s);
      finish(j);
      return false;
    }
    j.opened = true;
    rc = ssh_channel_request_exec(j.ch, j.command.c_str());
    if (rc == SSH_ERROR) {  // not sent: there will be no output
      finish(j);
      return false;
    }
    j.execPending = rc == SSH_AGAIN;
    j.st = Job::Writing;
    return true;
  }

  // Milliseconds since the service last sent anything on this connection
  // (the kernel's count, so it costs no libssh call); -1 when unknown.
  // Where the system does not say, the link's own count of bytes read from
  // the socket tells: silence since the check that last saw it grow.
  long silentMs() {
    long kernel = os::socketSilentMs(std::intptr_t(ssh_get_fd(s)));
    if (kernel >= 0) return kernel;
    const auto now = Clock::now();
    if (rx.in_bytes != rxSeen) {
      rxSeen = rx.in_bytes;
      rxAt = now;
    }
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - rxAt).count());
  }

  // Sends one keep-alive that the service must answer. libssh keeps the
  // state of one such request: a call finds the answer to the previous one
  // (and only takes it), so a second call sends the new one; while the
  // previous is still unanswered neither sends.
  void probe() {
    ssh_send_keepalive(s);
    ssh_send_keepalive(s);
  }

  void run() {
    {
      std::lock_guard lk(mu);
      owner = std::this_thread::get_id();
    }
    ssh_set_counters(s, &rx, nullptr);
    ssh_event ev = ssh_event_new();
    ssh_event_add_session(ev, s);
    ssh_event_add_fd(ev, socket_t(wake.fd()), os::kPollIn, onWake, const_cast<os::Wake*>(&wake));
    std::vector<std::shared_ptr<Job>> active, done;
    bool idle = false, silent = false;
    const LinkLimits lim = linkLimits();
    const auto every = lim.keepAliveEvery;
    // How often the silence is looked at: often enough that a dead
    // connection is found within a fraction of a period after its limit.
    const auto checkEvery = std::max(every / 4, std::chrono::milliseconds(50));
    auto now = Clock::now();
    auto nextCheck = now + checkEvery, lastProbe = now;
    for (;;) {
      {
        std::lock_guard lk(mu);
        if (closing) break;
        while (!queue.empty()) {
          active.push_back(std::move(queue.front()));
          queue.pop_front();
        }
      }
      // Step every request until a whole round changes nothing. A libssh
      // call for one channel may read packets for another: the callbacks
      // raise `kick`, and an open confirmation shows in the channel's state,
      // so such a round is repeated.
      bool again = true;
      while (again && !lost(s)) {
        kick = false;
        bool moved = false;
        for (auto& j : active) moved |= step(*j, idle);
        idle = false;
        for (auto& j : active)
          if (j->finished) done.push_back(j);
        std::erase_if(active, [](const auto& j) { return j->finished; });
        again = moved || kick;
        for (auto& j : active)
          if (j->st == Job::Opening && ssh_channel_is_open(j->ch)) again = true;
      }
      if (lost(s)) break;

      now = Clock::now();
      // Calls that stalled end alone; the connection may well be fine.
      auto wakeAt = nextCheck;
      for (auto& j : active) {
        auto limit = j->moved + lim.callIdle;
        if (now >= limit) {
          j->stalled = true;
          finish(*j);
          done.push_back(j);
        } else {
          wakeAt = std::min(wakeAt, limit);
        }
      }
      std::erase_if(active, [](const auto& j) { return j->finished; });
      if (now >= nextCheck) {
        nextCheck = now + checkEvery;
        wakeAt = std::min(wakeAt, nextCheck);
        long quiet = silentMs();
        if (quiet >= 0 && std::chrono::milliseconds(quiet) >= every * (1 + lim.keepAliveMisses)) {
          silent = true;
          break;
        }
        if (quiet >= 0 && std::chrono::milliseconds(quiet) >= every && now - lastProbe >= every) {
          probe();
          lastProbe = now;
        }
      }
      // Waiting for a reply that may come without a callback (an open or an
      // exec refused) is bounded; everything else wakes the poll through the
      // socket, a callback, the wake-up descriptor or the next deadline.
      bool replyWait = std::any_of(active.begin(), active.end(),
                                   [](const auto& j) { return j->st == Job::Opening || j->execPending; });
      settle(done);
      long untilMs = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now).count();
      int timeout = static_cast<int>(std::clamp<long>(untilMs, 1, 3600000));
      if (replyWait) timeout = std::min(timeout, 20);
      idle = ssh_event_dopoll(ev, timeout) == SSH_AGAIN && replyWait;
    }

    std::deque<std::shared_ptr<Job>> waiting;
    {
      std::lock_guard lk(mu);
      dead = true;
      waiting.swap(queue);
    }
    const std::string why = lost(s) ? ssh_get_error(s) : "";
    for (auto& j : active) {
      // Commands that were running end with what they printed so far; on a
      // connection that went silent every request counts as lost (a new
      // connection to a service that does not answer would only wait again).
      if (j->ch) ssh_remove_channel_callbacks(j->ch, &j->cb);
      j->ch = nullptr;  // ssh_free below frees the channel
      if (!j->opened) j->openError = why;
      j->lost = silent;
      finish(*j);
    }
    for (auto& j : waiting) {
      j->openError = why;
      j->lost = silent;
      finish(*j);
    }
    done.insert(done.end(), active.begin(), active.end());
    done.insert(done.end(), waiting.begin(), waiting.end());
    settle(done);
    ssh_event_remove_fd(ev, socket_t(wake.fd()));
    ssh_event_remove_session(ev, s);
    ssh_event_free(ev);
    if (silent) {
      // A service that does not answer would hold the goodbye too: the
      // socket goes down without it.
      os::shutdownSocket(std::intptr_t(ssh_get_fd(s)));
    }
    ssh_disconnect(s);
    ssh_free(s);
    s = nullptr;
    {
      std::lock_guard lk(mu);
      finished = true;
    }
    cv.notify_all();
  }
};

Conn::Outcome Conn::exec(const std::string& command, const std::string& input) {
  auto j = std::make_shared<Job>();
  j->command = command;
  j->input = input;
  j->moved = Clock::now();
  auto fut = j->done.get_future();
  {
    std::lock_guard lk(link_->mu);
    if (link_->dead || link_->closing) return {false, "", "connection closed"};
    link_->queue.push_back(j);
  }
  link_->wakeUp();
  return fut.get();
}

void Conn::close() {
  std::unique_lock lk(link_->mu);
  if (link_->finished) return;
  link_->closing = true;
  link_->wakeUp();
  if (std::this_thread::get_id() == link_->owner) return;
  link_->cv.wait(lk, [&] { return link_->finished; });
}

bool Conn::alive() const {
  std::lock_guard lk(link_->mu);
  return !link_->dead && !link_->closing;
}

Conn::~Conn() { close(); }

// ---- dialling -----------------------------------------------------------------

namespace {

std::string bareHost(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

std::string address(const std::string& host, int port) {
  std::string h = bareHost(host);
  if (h.find(':') != std::string::npos) return "[" + h + "]:" + std::to_string(port);
  return h + ":" + std::to_string(port);
}

std::string dialFailure(const std::string& sshError) {
  if (sshError.find("unable to authenticate") != std::string::npos)
    return L("Der Server lässt diesen Schlüssel nicht (mehr) herein – gesperrt oder entfernt? Bitte bei deinem "
             "Verwalter oder QUENDO nachfragen.",
             "The server does not let this key in (any more) – blocked or removed? Please ask your manager or "
             "QUENDO.");
  if (sshError.find("anderen Schlüssel") != std::string::npos || sshError.find("different key") != std::string::npos)
    return sshError;
  return L("Server nicht erreichbar: ", "Server not reachable: ") + sshError;
}

namespace {

// The shared state lives as long as the process and is never destroyed: at
// exit, libcrypto may already be finalised when static destructors would run.
std::mutex& connMu = *new std::mutex;

// One dial under way for a shared connection. The calls that need that
// connection meanwhile wait for it and share its outcome; a lock or a
// disconnect abandons it without waiting: its socket is shut down, it never
// authenticates afterwards, and what it made is closed.
struct Dialing {
  Signer key;
  std::condition_variable cv;  // waited on with connMu
  bool done = false, abandoned = false;
  ConnPtr conn;
  std::string error;
  ssh_session session = nullptr;  // while the dial holds one; guarded by connMu

  // Under connMu.
  void abandon() {
    abandoned = true;
    if (session) {
      os::shutdownSocket(std::intptr_t(ssh_get_fd(session)));
    }
    cv.notify_all();
  }
};

Result<ConnPtr> dialWith(const std::string& host, int port, const std::string& hostKey, const Signer& key,
                         Dialing* d) {
  auto pinned = parseAuthorizedKey(hostKey);
  if (!pinned) return fail(pinned.error());
  const std::string addr = address(host, port);
  if (!key) return fail(dialFailure("ssh: unable to authenticate, no key"));

  ssh_session s = ssh_new();
  if (!s) return fail(dialFailure(addr + ": out of memory"));
  // Whether the dial was abandoned; the session is handed over (and taken
  // back with `release`) under the same lock, so an abandon either finds it
  // or comes before it and is seen here.
  auto abandoned = [&](bool hold) {
    if (!d) return false;
    std::lock_guard lk(connMu);
    d->session = hold && !d->abandoned ? s : nullptr;
    return d->abandoned;
  };
  auto failWith = [&](const std::string& err) -> Result<ConnPtr> {
    abandoned(false);
    ssh_disconnect(s);
    ssh_free(s);
    return fail(dialFailure(err));
  };

  const std::string h = bareHost(host);
  const unsigned int p = static_cast<unsigned int>(port);
  const long timeout = std::max<long>(1, std::chrono::ceil<std::chrono::seconds>(linkLimits().dial).count());
  const int yes = 1, no = 0;
  bool set = ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no) == SSH_OK &&
             ssh_options_set(s, SSH_OPTIONS_HOST, h.c_str()) == SSH_OK &&
             ssh_options_set(s, SSH_OPTIONS_PORT, &p) == SSH_OK &&
             ssh_options_set(s, SSH_OPTIONS_USER, "zdl") == SSH_OK &&
             ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout) == SSH_OK &&
             ssh_options_set(s, SSH_OPTIONS_HOSTKEYS, pinned->type.c_str()) == SSH_OK &&
             ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, "/dev/null") == SSH_OK &&
             ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") == SSH_OK &&
             ssh_options_set(s, SSH_OPTIONS_PASSWORD_AUTH, &no) == SSH_OK &&
             ssh_options_set(s, SSH_OPTIONS_KBDINT_AUTH, &no) == SSH_OK &&
             ssh_options_set(s, SSH_OPTIONS_GSSAPI_AUTH, &no) == SSH_OK &&
             ssh_options_set(s, SSH_OPTIONS_PUBKEY_AUTH, &yes) == SSH_OK &&
             ssh_options_set(s, SSH_OPTIONS_NODELAY, &yes) == SSH_OK;
  if (!set) return failWith(addr + ": " + ssh_get_error(s));

  if (abandoned(true)) return failWith(addr + ": abandoned");
  if (ssh_connect(s) != SSH_OK) return failWith(addr + ": " + ssh_get_error(s));

  // The host key the server presents, byte for byte against the pinned one.
  ssh_key shown = nullptr;
  std::optional<std::string> shownWire;
  if (ssh_get_server_publickey(s, &shown) == SSH_OK) {
    char* b64 = nullptr;
    if (ssh_pki_export_pubkey_base64(shown, &b64) == SSH_OK) shownWire = base64Decode(b64);
    ssh_string_free_char(b64);
    ssh_key_free(shown);
  }
  if (!shownWire || *shownWire != pinned->blob)
    return failWith("ssh: handshake failed: " +
                    L("Der Server zeigt einen anderen Schlüssel als in der Einladung – Verbindung abgebrochen. Bitte "
                      "QUENDO Bescheid geben.",
                      "The server shows a different key than in the invitation – connection stopped. Please tell "
                      "QUENDO."));

  if (abandoned(true)) return failWith(addr + ": abandoned");
  int rc = ssh_userauth_publickey(s, nullptr, key.get());
  if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL)
    return failWith("ssh: unable to authenticate, attempted methods [publickey], no supported methods remain");
  if (rc != SSH_AUTH_SUCCESS) return failWith(addr + ": " + ssh_get_error(s));
  if (abandoned(false)) return failWith(addr + ": abandoned");

  auto link = std::make_shared<Conn::Link>();
  if (!link->wake.ok()) return failWith(addr + ": " + sysError(errno));
  ssh_set_blocking(s, 0);
  link->s = s;
  std::thread([link] { link->run(); }).detach();
  return std::make_shared<Conn>(link, key);
}

}  // namespace

Result<ConnPtr> dialTo(const std::string& host, int port, const std::string& hostKey, const Signer& key) {
  return dialWith(host, port, hostKey, key, nullptr);
}

Result<ConnPtr> dial(const Account& acc, const Signer& key) { return dialTo(acc.host, acc.port, acc.hostKey, key); }

// ---- running operations ---------------------------------------------------

namespace {

struct Slot {
  ConnPtr conn;
  std::shared_ptr<Dialing> dialing;
};
Slot& client = *new Slot;
Slot& guestClient = *new Slot;
// Raised by every lock and disconnect, under connMu: a call that began
// before may not dial, use a connection or return data afterwards.
std::atomic<unsigned long long> epoch{0};

std::once_flag guestOnce;
Signer& guestSigner = *new Signer;

bool startsWith(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

// The account as every call needs it. The file is replaced only by rename,
// so an unchanged identity and time stamp of the file mean unchanged content;
// only then the copy read last time is used.
AccountFile accountNow() {
  static std::mutex mu;
  static std::string seenPath;
  static std::string seen;
  static AccountFile last;
  const std::string path = accountPath();
  const std::string now = os::fileStamp(path);
  if (now.empty()) return {};
  auto same = [&] { return path == seenPath && now == seen; };
  {
    std::lock_guard lk(mu);
    if (same()) return last;
  }
  AccountFile f = loadAccount();
  std::lock_guard lk(mu);
  seenPath = path;
  seen = now;
  last = f;
  return f;
}

std::string lockedText() { return L("Gesperrt – bitte Passwort eingeben", "Locked – please enter your password"); }
std::string lostText() { return L("Verbindung zum Server verloren", "Lost the connection to the server"); }
std::string noAnswer() { return L("Keine verständliche Antwort vom Server", "No understandable answer from the server"); }

// The failure of a command that ran but did not end with a whole reply;
// nullopt when it did.
std::optional<std::string> cutShort(const Conn::Outcome& o) {
  if (o.lost) return lostText();
  if (o.tooBig) return L("Die Antwort des Servers ist zu groß", "The server's answer is too big");
  if (o.stalled) {
    const auto s = std::to_string(std::chrono::ceil<std::chrono::seconds>(linkLimits().callIdle).count());
    return L("Der Server hat " + s + " s lang nicht geantwortet – bitte noch einmal versuchen",
             "The server did not answer for " + s + " s – please try again");
  }
  return std::nullopt;
}

// The slot's connection for `key`: the open one, or the outcome of the one
// dial under way, started here when there is none. Fails as locked once the
// epoch has moved on.
Result<ConnPtr> connFor(Slot& slot, const Signer& key, unsigned long long myEpoch, const Account& acc,
                        const std::string& gone) {
  ConnPtr stale;
  std::shared_ptr<Dialing> d;
  {
    std::unique_lock lk(connMu);
    if (epoch != myEpoch) return fail(gone);
    if (slot.conn && slot.conn->key() != key) {
      // A connection of another key (one that was current before the last
      // unlock, say) is replaced when this call speaks for the current key;
      // a call still holding an older key leaves it alone.
      if (&slot == &client && signer() != key) return fail(gone);
      stale.swap(slot.conn);
    }
    if (!slot.conn) {
      d = slot.dialing;
      if (!d || d->key != key) {
        if (d) d->abandon();
        d = std::make_shared<Dialing>();
        d->key = key;
        slot.dialing = d;
        try {
          std::thread([d, acc, slotPtr = &slot] {
            auto r = dialWith(acc.host, acc.port, acc.hostKey, d->key, d.get());
            ConnPtr drop;
            {
              std::lock_guard lk2(connMu);
              if (slotPtr->dialing == d) slotPtr->dialing.reset();
              if (d->abandoned) {
                if (r) drop = *r;
              } else if (r) {
                d->conn = slotPtr->conn = *r;
              } else {
                d->error = r.error();
              }
              d->done = true;
            }
            d->cv.notify_all();
            if (drop) drop->close();
          }).detach();
        } catch (const std::system_error& e) {
          slot.dialing.reset();
          return fail(lostText() + ": " + e.what());
        }
      }
      d->cv.wait(lk, [&] { return d->done || d->abandoned; });
      if (d->abandoned || epoch != myEpoch) return fail(gone);
      if (!d->conn) return fail(d->error);
      return d->conn;
    }
    ConnPtr c = slot.conn;
    lk.unlock();
    stale.reset();  // outside connMu: the last one to let go closes it
    return c;
  }
}

}  // namespace

Signer guestKey() {
  std::call_once(guestOnce, [] {
    if (auto k = generateEd25519())
      if (auto s = makeSigner(*k)) guestSigner = *s;
  });
  return guestSigner;
}

Result<RawJson> runOn(Conn& conn, const std::string& op, const RawJson& args) {
  auto o = conn.exec(op, args.text.empty() ? "null" : args.text);
  if (o.lost || !o.opened) return fail(o.lost || o.error.empty() ? lostText() : o.error);
  if (auto e = cutShort(o)) return fail(*e);
  auto r = decodeReply(o.output);
  if (!r)
    return fail(L("Keine verständliche Antwort vom Server – ist Corvane dort aktuell?",
                  "No understandable answer from the server – is Corvane up to date there?"));
  if (!r->ok) return fail(errText(r->error), r->error);
  return RawJson{std::move(r->data)};
}

Result<RawJson> call(const std::string& op, const RawJson& args) {
  const unsigned long long myEpoch = epoch;
  Signer key = signer();
  Slot* slot = &client;
  if (!key) {
    if (!startsWith(op, "client.")) return fail(lockedText());
    key = guestKey();
    if (!key) return fail(lockedText());
    slot = &guestClient;
  }
  // What a call that a lock or a disconnect overtook answers.
  const std::string gone = slot == &client ? lockedText() : lostText();
  auto acc = accountNow();
  if (!acc.exists) return fail(L("Noch kein Zugang", "No access yet"));

  for (int attempt = 0; attempt < 2; ++attempt) {
    auto got = connFor(*slot, key, myEpoch, acc.account, gone);
    if (!got) return got.failure();
    ConnPtr c = *got;
    const bool suffixed = !oldCV.load();
    auto o = c->exec(suffixed ? op + " v=" + kVersion : op, args.text);
    if (epoch != myEpoch) return fail(gone);
    if (o.lost) {
      std::lock_guard lk(connMu);
      if (slot->conn == c) slot->conn.reset();
      return fail(lostText());
    }
    if (o.opened) {
      if (auto e = cutShort(o)) return fail(*e);
      auto r = decodeReply(o.output);
      if (r && !r->ok && r->error == "bad.request" && suffixed && !startsWith(op, "client.")) {
        auto bare = c->exec(op, args.text);
        if (epoch != myEpoch) return fail(gone);
        if (bare.opened) {
          if (auto e = cutShort(bare)) return fail(*e);
          auto r2 = decodeReply(bare.output);
          if (r2 && r2->ok) {
            oldCV = true;
            r = std::move(r2);
          }
        }
      }
      if (!r) return fail(noAnswer());
      if (!r->ok) return fail(errText(r->error), r->error);
      return RawJson{std::move(r->data)};
    }
    // The session could not be opened: the connection has dropped. Another
    // task may already have dialled anew; that connection stays.
    bool mine = false;
    {
      std::lock_guard lk(connMu);
      if (slot->conn == c) {
        slot->conn.reset();
        mine = true;
      }
    }
    if (mine) c->close();
  }
  return fail(lostText());
}

bool connected() {
  const bool member = signer() != nullptr;
  std::lock_guard lk(connMu);
  const ConnPtr& c = member ? client.conn : guestClient.conn;
  return c && c->alive();
}

void disconnect() {
  ConnPtr c, g;
  {
    std::lock_guard lk(connMu);
    ++epoch;
    for (Slot* s : {&client, &guestClient}) {
      if (s->dialing) s->dialing->abandon();
      s->dialing.reset();
    }
    c.swap(client.conn);
    g.swap(guestClient.conn);
  }
  if (c) c->close();
  if (g) g->close();
}

// ---- the error table ------------------------------------------------------------

std::string errText(const std::string& code) {
  struct Entry {
    const char* code;
    const char* de;
    const char* en;
  };
  static const Entry table[] = {
      {"agent.denied", "Das darfst du nicht", "You may not do that"},
      {"agent.down", "Corvane auf dem Server antwortet nicht", "Corvane on the server does not answer"},
      {"agent.no_answer", "Corvane hat nicht geantwortet", "Corvane did not answer"},
      {"bad.request", "Ungültige Anfrage", "Invalid request"},
      {"gs.setting", "Eine Einstellung passt nicht (mehr) zum Template – QUENDO muss das Template neu übertragen", "A setting does not fit the template (any more) – QUENDO has to send the template again"},
      {"client.outdated", "Diese Zandrel-Version ist zu alt – bitte oben links aktualisieren", "This Zandrel version is too old – please update (top left)"},
      {"client.changed", "Auf dem Server kam gerade eine neue Version an – bitte noch einmal aktualisieren", "A new version just arrived on the server – please update again"},
      {"client.none", "Auf dem Server liegt kein Zandrel", "There is no Zandrel on the server"},
      {"vm.busy", "Daran läuft gerade schon ein Vorgang", "Something is already running on it"},
      {"files.path", "Dieser Pfad ist nicht erlaubt (nur im Ordner des Spielservers)", "This path is not allowed (only inside the game server's folder)"},
      {"files.gone", "Gibt es nicht (mehr) – bitte aktualisieren", "Does not exist (any more) – please refresh"},
      {"files.not_dir", "Das ist kein Ordner", "That is not a folder"},
      {"files.not_file", "Das ist keine Datei", "That is not a file"},
      {"files.too_big", "Zu groß zum Bearbeiten (höchstens 1 MB) – bitte herunterladen", "Too big to edit (1 MB at most) – please download it"},
      {"files.binary", "Keine Textdatei – bitte herunterladen statt bearbeiten", "Not a text file – please download it instead of editing"},
      {"files.exists", "Gibt es schon – bitte einen anderen Namen wählen", "Exists already – please choose another name"},
      {"files.is_dir", "Dort liegt ein Ordner mit diesem Namen", "There is a folder with this name"},
      {"files.root", "Der Hauptordner kann nicht gelöscht werden", "The main folder cannot be deleted"},
      {"files.name", "Name ungültig (ohne / und höchstens 200 Zeichen)", "Invalid name (no / and 200 characters at most)"},
      {"files.vm_off", "Der Server-Rechner ist aus – Dateien gibt es erst, wenn er läuft", "The server machine is off – files are available once it runs"},
      {"files.not_installed", "Das Spiel ist noch nicht installiert – erst danach gibt es hier Dateien", "The game is not installed yet – files show up here after that"},
      {"mods.none", "Für dieses Spiel gibt es keine Mod-Verwaltung", "There is no mod management for this game"},
      {"mods.unpack", "Die Mods konnten nicht entpackt werden – bitte als ZIP neu hochladen", "The mods could not be unpacked – please upload them again as ZIP"},
      {"backup.failed", "Die Sicherung ist fehlgeschlagen – die Änderung wurde nicht gemacht", "The backup failed – the change was not made"},
      {"gs.filter", "Filter: je Zeile 2 bis 300 Zeichen, höchstens 200 Zeilen", "Filter: 2 to 300 characters per line, at most 200 lines"},
      {"plugin.gone", "Diese Modul-Version gibt es auf dem Server nicht mehr – bitte neu laden", "This module version no longer exists – please reload"},
      {"plugin.nomods", "Dieser Server hat keine Mod-Verwaltung", "This server has no mod management"},
      {"shop.text", "Name 2–80 Zeichen, Beschreibung bis 1000, Preis ab 1 Coin", "Name 2–80 characters, description up to 1000, price from 1 coin"},
      {"wd.none", "Für diesen Server gibt es keinen Wächter (Template ohne interne Web-API)", "There is no Wächter for this server (template without the internal web API)"},
      {"wd.noapi", "Der Server hat (noch) keine interne Web-API – Template aktualisieren und den Server neu starten", "The server has no internal web API (yet) – update the template and restart the server"},
      {"wd.token", "Der Zugang zur Web-API wird gerade eingerichtet – bitte gleich noch einmal", "Access to the web API is being set up – please try again in a moment"},
      {"wd.badid", "Die ID muss wie EOS_… oder Steam_… aussehen", "The ID must look like EOS_… or Steam_…"},
      {"wd.noclaim", "Plotmark ist auf dem Server nicht installiert oder antwortet nicht", "Plotmark isn't installed on the server or doesn't answer"},
      {"wd.lp_unloaded", "Der Bereich ist gerade nicht geladen – erst hinteleportieren (Koordinaten anklicken), dann entfernen.", "The area isn't loaded right now – teleport there first (click the coordinates), then remove."},
      {"wd.lp_none", "An dieser Stelle ist kein Gebietsschutzblock (mehr).", "There is no land claim block at this spot (any more)."},
      {"wd.lp_old", "Dafür braucht der Server Plotmark 1.2.0 – bitte das Modul aktualisieren.", "This needs Plotmark 1.2.0 on the server – please update the module."},
      {"map.none", "Kartolo hat noch keine Karte geschrieben – Modul eingeschaltet und Server gestartet?", "Kartolo hasn't written a map yet – module on and server started?"},
      {"map.too_big", "Die Karte ist zu groß zum Laden", "The map is too big to load"},
      {"guard.missing", "Auf diesem Server läuft (noch) kein Wardmoss – im Reiter „Module“ einschalten, übernehmen und den Server einmal starten", "Wardmoss isn't running on this server (yet) – turn it on in the tab “Modules”, apply and start the server once"},
      {"guard.action", "Nur kicken, sperren oder entsperren – Ziel als SteamID", "Only kick, ban or unban – target as SteamID"},
      {"guard.admin", "Admins kann man nicht kicken oder sperren – erst aus der Admin-Liste nehmen", "Admins can't be kicked or banned – take them off the admin list first"},
      {"shop.gone", "Gibt es nicht mehr – bitte neu laden", "No longer exists – please reload"},
      {"shop.refunded", "Diese Bestellung ist schon erstattet", "This order is refunded already"},
      {"pack.text", "Text zu lang oder ungültig", "Text too long or invalid"},
      {"pack.banner", "Bild ungültig – PNG, JPG oder WebP", "Invalid picture – PNG, JPG or WebP"},
      {"ts.loading", "Die Mod-Liste wird gerade geladen – gleich noch einmal", "The mod list is loading – again in a moment"},
      {"ts.unreachable", "Thunderstore/Hexium ist gerade nicht erreichbar", "Thunderstore/Hexium cannot be reached right now"},
      {"ts.gone", "Diese Mod gibt es dort nicht (mehr)", "This mod does not exist there (any more)"},
      {"agent.too_big", "Zu groß für eine Anfrage", "Too big for one request"},
      {"job.unknown", "Vorgang unbekannt", "Unknown job"},
      {"gs.unknown", "Diesen Spielserver gibt es nicht (mehr)", "This game server does not exist (any more)"},
      {"gs.crashed", "Der Spielserver ist gleich nach dem Start beendet worden – siehe Übersicht", "The game server ended right after its start – see overview"},
      {"gs.no_console", "Dieses Spiel nimmt keine Befehle an", "This game takes no commands"},
      {"gs.cmd_bad", "Befehl ungültig", "Invalid command"},
      {"pt.name", "Name: 2–40 Zeichen, ohne \" $ ` \\ < >", "Name: 2–40 characters, without \" $ ` \\ < >"},
      {"pt.unknown", "Gibt es nicht (mehr)", "Does not exist (any more)"},
      {"pt.server", "Dieser Spielserver gehört nicht zur Community", "This game server does not belong to the community"},
      {"pt.no_server", "Bitte mindestens einen Spielserver auswählen", "Please choose at least one game server"},
      {"pt.role", "Rolle ungültig", "Invalid role"},
      {"pt.role_used", "Diese Rolle hat noch jemand – erst bei den Leuten eine andere Rolle wählen", "Someone still has this role – choose another role for them first"},
      {"pt.no_appoint", "Verwalter ernennen ist für eure Community nicht freigeschaltet (das entscheidet QUENDO)", "Appointing managers is not enabled for your community (QUENDO decides that)"},
      {"pt.more_than_own", "Du kannst nicht mehr Rechte vergeben, als du selbst hast", "You cannot give more rights than you have yourself"},
      {"pt.self", "Die eigenen Rechte kannst du nicht selbst ändern", "You cannot change your own rights"},
      {"pt.blocked", "Eure Community ist gesperrt – bitte bei QUENDO melden", "Your community is blocked – please contact QUENDO"},
      {"pt.too_many", "Zu viele offene Einladungen bzw. Rollen", "Too many open invitations or roles"},
      {"pt.not_pending", "Wartet nicht (mehr) auf Freigabe", "Is not (any more) waiting for approval"},
      {"pt.code", "Einladungs-Code ungültig, abgelaufen oder schon benutzt", "Invitation code invalid, expired or already used"},
      {"pt.slow", "Zu viele falsche Codes – bitte 10 Minuten warten", "Too many wrong codes – please wait 10 minutes"},
      {"pt.key_known", "Dieser Schlüssel ist schon angemeldet", "This key is registered already"},
      {"pt.not_approved", "Noch nicht freigegeben – oder gesperrt", "Not approved yet – or blocked"},
  };
  for (const auto& e : table)
    if (code == e.code) return L(e.de, e.en);
  static const std::string_view tsMissing = "ts.missing:";
  if (startsWith(code, tsMissing))
    return L("Nicht mehr auf Thunderstore/Hexium zu finden: ", "No longer on Thunderstore/Hexium: ") +
           code.substr(tsMissing.size());
  for (std::string_view p : {"gs.", "files.", "pt.", "agent."})
    if (startsWith(code, p)) return L("Fehler: ", "Error: ") + code;
  return code;
}

}  // namespace zdl
