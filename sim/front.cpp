/*
 * Serves the simulated service over SSH on the loopback addresses. One thread accepts connections,
 * and each connection served gets a thread of its own that drives its libssh session. Once a
 * channel has both its command and the end of its input, a detached worker makes the answer and
 * passes it through a queue and an eventfd back to the connection's thread, which writes it as the
 * client's window allows. mu_ guards the connection list and the record of requests, workMu_ the
 * count of workers. stop() ends these threads in the order in which they depend on each other.
 */
#include "front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>

#include "base.h"
#include "base64.h"
#include "ops.h"
#include "sshkey.h"

namespace zdl::sim {

constexpr size_t kMaxInput = 8 << 20;  // standard input beyond this is refused, not buffered
constexpr int kAuthSeconds = 30;       // a connection that does not authenticate in time is closed

// libssh exports the key as base64 of its wire encoding, so decoding that gives the blob
// fingerprint() hashes. Any failure gives "", which authPubkey() takes as a refusal.
std::string keyFingerprint(void* k) {
  char* b64 = nullptr;
  if (ssh_pki_export_pubkey_base64(static_cast<ssh_key>(k), &b64) != SSH_OK) return "";
  auto blob = base64Decode(b64);
  ssh_string_free_char(b64);
  return blob ? fingerprint(*blob) : "";
}

std::string keyLine(void* k) {
  char* b64 = nullptr;
  if (ssh_pki_export_pubkey_base64(static_cast<ssh_key>(k), &b64) != SSH_OK) return "";
  std::string out = std::string(ssh_key_type_to_char(ssh_key_type(static_cast<ssh_key>(k)))) + " " + b64;
  ssh_string_free_char(b64);
  return out;
}

// Creates the key only when nothing exists at `path`; an existing file is never overwritten.
// Answers the public line, not the private text.
Result<std::string> ensureHostKey(const std::string& path) {
  ssh_key key = nullptr;
  if (!std::filesystem::exists(path)) {
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) return fail("cannot make an ed25519 key");
    char* b64 = nullptr;
    int rc = ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &b64);
    ssh_key_free(key);
    if (rc != SSH_OK) return fail("cannot export the host key");
    Status st = writeFileAtomic(path, b64);
    ssh_string_free_char(b64);
    if (!st) return fail(st.error());
  }
  // A key just written is read back the same way as an old one, so an unusable file shows up here
  // and not at the first connection.
  if (ssh_pki_import_privkey_file(path.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK)
    return fail(path + ": not a private key");
  if (ssh_key_type(key) != SSH_KEYTYPE_ED25519) {
    ssh_key_free(key);
    return fail(path + ": not an ed25519 key");
  }
  std::string line = keyLine(key);
  ssh_key_free(key);
  return line;
}

// ---------------------------------------------------------------- one connection

struct Chan {
  uint64_t id;
  Front::Conn* conn;
  ssh_channel ch = nullptr;
  ssh_channel_callbacks_struct cb{};
  std::string cmd, in, out;
  size_t pos = 0;
  // `exec` and `eof` may come in either order, and `started` keeps the command from running twice.
  // `replied` means `out` is filled; `flushing` marks a flush() already on the stack.
  bool exec = false, eof = false, started = false, replied = false, flushing = false;
  bool closedLocal = false, closedRemote = false, tooBig = false;
};

// Held by conns_, by the serving thread and by running workers. The eventfd closes with the last
// holder, so a worker finishing after the connection has ended can still call wake() on a valid
// descriptor.
struct Front::Conn : std::enable_shared_from_this<Front::Conn> {
  Front* front;
  int num;
  std::string addr;
  ssh_session ss = nullptr;
  ssh_event ev = nullptr;
  int efd = -1;
  ssh_server_callbacks_struct scb{};
  std::string fp, key;
  bool authed = false;
  // Entries leave this map in cleanup() and at the end of serve(), not inside callbacks. A channel
  // opened while drain() walks the map is harmless, since inserting into a std::map keeps its
  // iterators valid.
  std::map<uint64_t, std::unique_ptr<Chan>> chans;
  uint64_t nextId = 1;
  // Guards doneQ, the one place where workers leave something for the connection's thread; they
  // never touch a Chan or the session.
  std::mutex qmu;
  std::vector<std::pair<uint64_t, std::string>> doneQ;
  std::atomic<bool> drop{false};
  std::atomic<bool> ended{false};
  int answered = 0;
  ~Conn() {
    if (efd >= 0) ::close(efd);
  }
  bool inDrain = false;

  void wake() {
    uint64_t one = 1;
    (void)!write(efd, &one, sizeof one);
  }
  void dispatch(Chan* c);
  void flush(Chan* c);
  void drain();
  void cleanup();
};

static int authPubkey(ssh_session, const char* user, struct ssh_key_struct* pubkey, char sigState, void* ud) {
  auto* c = static_cast<Front::Conn*>(ud);
  if (strcmp(user, "zdl") != 0) return SSH_AUTH_DENIED;
  std::string fp = keyFingerprint(pubkey);
  if (fp.empty()) return SSH_AUTH_DENIED;
  {
    std::lock_guard lk(c->front->world_.mu);
    // A blocked key is refused here; an unknown one gets in for pt.join and client.*.
    if (c->front->world_.memberState(fp) == "blocked") return SSH_AUTH_DENIED;
  }
  // Here the client merely asks whether the key would do and has proved nothing yet. The yes
  // invites a signature but leaves `authed` false, so openSession() still refuses channels.
  if (sigState == SSH_PUBLICKEY_STATE_NONE) return SSH_AUTH_SUCCESS;
  if (sigState != SSH_PUBLICKEY_STATE_VALID) return SSH_AUTH_DENIED;
  {
    std::lock_guard lk(c->front->mu_);
    // dropKey() reads fp from other threads under the same lock.
    c->fp = fp;
  }
  c->key = keyLine(pubkey);
  c->authed = true;
  return SSH_AUTH_SUCCESS;
}

static int chanData(ssh_session, ssh_channel, void* data, uint32_t len, int isStderr, void* ud) {
  auto* c = static_cast<Chan*>(ud);
  if (isStderr) return (int)len;
  // The whole length is reported as taken even when the data is dropped, so the client can send on
  // to its end of input and then get the too-big answer. Exactly 8388608 bytes in total still
  // pass.
  if (c->in.size() + len > kMaxInput) c->tooBig = true;
  else c->in.append(static_cast<char*>(data), len);
  return (int)len;
}

static void chanEof(ssh_session, ssh_channel, void* ud) {
  auto* c = static_cast<Chan*>(ud);
  c->eof = true;
  if (c->exec && !c->started) c->conn->dispatch(c);
}

// Sets a flag and frees nothing, because libssh is still working with the channel during the
// callback; cleanup() does the rest from the serving loop.
static void chanClose(ssh_session, ssh_channel, void* ud) { static_cast<Chan*>(ud)->closedRemote = true; }

static int chanExec(ssh_session, ssh_channel, const char* command, void* ud) {
  auto* c = static_cast<Chan*>(ud);
  // One command per channel: a nonzero return refuses a second request.
  if (c->exec) return 1;
  c->exec = true;
  c->cmd = command;
  if (c->eof && !c->started) c->conn->dispatch(c);
  return 0;
}

static int chanWritable(ssh_session, ssh_channel, uint32_t, void* ud) {
  auto* c = static_cast<Chan*>(ud);
  c->conn->flush(c);
  return 0;
}

static ssh_channel openSession(ssh_session ss, void* ud) {
  auto* c = static_cast<Front::Conn*>(ud);
  if (!c->authed) return nullptr;
  auto ch = std::make_unique<Chan>();
  ch->id = c->nextId++;
  ch->conn = c;
  ch->ch = ssh_channel_new(ss);
  if (!ch->ch) return nullptr;
  // libssh keeps the pointer to this structure instead of copying it. It lies inside the
  // heap-allocated Chan, so its address holds when the unique_ptr moves into the map.
  ssh_callbacks_init(&ch->cb);
  ch->cb.userdata = ch.get();
  ch->cb.channel_data_function = chanData;
  ch->cb.channel_eof_function = chanEof;
  ch->cb.channel_close_function = chanClose;
  ch->cb.channel_exec_request_function = chanExec;
  ch->cb.channel_write_wontblock_function = chanWritable;
  ssh_set_channel_callbacks(ch->ch, &ch->cb);
  ssh_channel out = ch->ch;
  c->chans[ch->id] = std::move(ch);
  return out;
}

static int onWake(socket_t, int, void* ud) {
  static_cast<Front::Conn*>(ud)->drain();
  return 0;
}

static const char* kGarbage = "Segmentation fault (core dumped)\n<html><body><h1>502 Bad Gateway</h1></body></html>\n";

// Runs once per channel, from chanEof() or chanExec(), whichever completes the pair. The request
// is recorded before its input is moved into the worker.
void Front::Conn::dispatch(Chan* c) {
  c->started = true;
  Front& f = *front;
  {
    std::lock_guard lk(f.mu_);
    // A long demo run does not keep every poll: the recent ones are enough.
    if (f.seen_.size() >= 20000) f.seen_.erase(f.seen_.begin(), f.seen_.begin() + 10000);
    f.seen_.push_back({num, fp, c->cmd, c->tooBig ? std::string() : c->in});
  }
  {
    std::lock_guard lk(f.workMu_);
    f.workers_++;
  }
  Caller caller{fp, key, addr, ""};
  // The worker carries the channel's id, not its pointer: the client may close the channel
  // meanwhile and cleanup() free it. drain() then finds no such id and drops the answer.
  std::thread([self = shared_from_this(), id = c->id, cmd = c->cmd, in = std::move(c->in), tooBig = c->tooBig,
               caller]() {
    Front& f = *self->front;
    // Sleeps in slices so that stop() is not held up by a long delay: 50 ms becomes 20, 20 and 10,
    // with stopping_ looked at before each.
    for (int left = f.faults_.delayMs; left > 0 && !f.stopping_; left -= 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 20)));
    std::string out;
    // The first fault that applies wins, and the command then does not run at all, so the world
    // stays unchanged.
    if (f.faults_.empty) out = "";
    else if (f.faults_.garbage) out = kGarbage;
    else if (auto raw = f.faults_.rawBytes()) out = *raw;
    else if (tooBig) out = "{\"ok\":false,\"error\":\"agent.too_big\"}\n";
    else out = runCommand(f.world_, caller, cmd, in, f.faults_.refuseVersion);
    {
      std::lock_guard lk(self->qmu);
      self->doneQ.emplace_back(id, std::move(out));
    }
    self->wake();
    std::lock_guard lk(f.workMu_);
    // Notifies with workMu_ still held, so stop() cannot wake and let the Front be destroyed
    // before notify_all() has returned.
    if (--f.workers_ == 0) f.workCv_.notify_all();
  }).detach();
}

// Writes as much as the window takes and resumes at `pos` later. With 100000 bytes and a window of
// 64000, it writes 32768 and 31232, then stops; chanWritable() or the next drain() goes on from
// 64000. The `flushing` test matters because a write may process incoming packets and call
// chanWritable() from within.
void Front::Conn::flush(Chan* c) {
  if (!c->replied || c->closedLocal || c->flushing) return;
  c->flushing = true;
  while (c->pos < c->out.size()) {
    uint32_t win = ssh_channel_window_size(c->ch);
    if (win == 0) break;
    size_t n = std::min<size_t>({win, c->out.size() - c->pos, 32768});
    int rc = ssh_channel_write(c->ch, c->out.data() + c->pos, (uint32_t)n);
    if (rc == SSH_ERROR) {
      // Counts the rest as sent, so the channel is closed below instead of being tried again every
      // round.
      c->pos = c->out.size();
      break;
    }
    if (rc <= 0) break;
    c->pos += rc;
  }
  if (c->pos >= c->out.size()) {
    ssh_channel_request_send_exit_status(c->ch, 0);
    ssh_channel_send_eof(c->ch);
    ssh_channel_close(c->ch);
    c->closedLocal = true;
    int n = front->faults_.dropAfter;
    // Counts finished answers over the whole connection: with dropAfter 3 the third one ends it,
    // and 0 never does.
    if (++answered >= n && n > 0) drop = true;
  }
  c->flushing = false;
}

void Front::Conn::drain() {
  // Writing may poll the session again, which may land here; the outer call finishes the work.
  if (inDrain) return;
  inDrain = true;
  // The counter is cleared before the queue is taken. The other way round, an answer queued
  // between the two steps would lose its wake-up and wait for the next poll round.
  uint64_t n;
  (void)!read(efd, &n, sizeof n);
  std::vector<std::pair<uint64_t, std::string>> done;
  {
    std::lock_guard lk(qmu);
    done.swap(doneQ);
  }
  for (auto& [id, out] : done) {
    auto it = chans.find(id);
    if (it == chans.end() || it->second->closedLocal) continue;
    Chan* c = it->second.get();
    c->out = std::move(out);
    c->replied = true;
    flush(c);
  }
  // Also retries earlier answers that stopped at a full window.
  for (auto& [id, c] : chans) flush(c.get());
  inDrain = false;
}

void Front::Conn::cleanup() {
  for (auto it = chans.begin(); it != chans.end();) {
    Chan* c = it->second.get();
    if (c->closedRemote && !c->closedLocal) {
      // The client gave up on it; an answer still being made is dropped.
      ssh_channel_close(c->ch);
      c->closedLocal = true;
    }
    // A channel is freed only once both sides have closed it; one closed here alone waits for the
    // client's close.
    if (c->closedRemote && c->closedLocal) {
      ssh_channel_free(c->ch);
      it = chans.erase(it);
    } else {
      ++it;
    }
  }
}

void Front::serve(std::shared_ptr<Conn> c) {
  ssh_session ss = c->ss;
  long timeout = 10;
  // In seconds; it bounds the blocking key exchange, which runs before the login limit starts to
  // count.
  ssh_options_set(ss, SSH_OPTIONS_TIMEOUT, &timeout);
  ssh_callbacks_init(&c->scb);
  c->scb.userdata = c.get();
  c->scb.auth_pubkey_function = authPubkey;
  c->scb.channel_open_request_session_function = openSession;
  ssh_set_server_callbacks(ss, &c->scb);
  ssh_set_auth_methods(ss, SSH_AUTH_METHOD_PUBLICKEY);
  if (ssh_handle_key_exchange(ss) == SSH_OK) {
    ssh_set_blocking(ss, 0);
    c->ev = ssh_event_new();
    ssh_event_add_session(c->ev, ss);
    ssh_event_add_fd(c->ev, c->efd, POLLIN, onWake, c.get());
    auto t0 = Clock::now();
    while (!stopping_ && !c->drop) {
      // Answers and dropped connections wake the poll through efd. The 200 ms limit is for what
      // does not, such as the login time running out.
      int rc = ssh_event_dopoll(c->ev, 200);
      c->drain();
      c->cleanup();
      if (rc == SSH_ERROR || (ssh_get_status(ss) & (SSH_CLOSED | SSH_CLOSED_ERROR)) || !ssh_is_connected(ss)) break;
      if (!c->authed && Clock::now() - t0 > std::chrono::seconds(kAuthSeconds)) break;
    }
    if (ssh_is_connected(ss)) {
      // Let what was answered reach the client before the line goes down.
      ssh_set_blocking(ss, 1);
      ssh_blocking_flush(ss, 1000);
    }
    ssh_event_remove_fd(c->ev, c->efd);
    ssh_event_remove_session(c->ev, ss);
    ssh_event_free(c->ev);
    c->ev = nullptr;
  }
  ssh_disconnect(ss);
  c->chans.clear();  // ssh_free frees the channels themselves
  ssh_free(ss);
  c->ss = nullptr;
}

// ---------------------------------------------------------------- listening

static int listenOn(int family, int port) {
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  int rc;
  if (family == AF_INET) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rc = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    // Without this the IPv6 socket could also claim the IPv4 side and collide with the socket
    // already bound to the same port.
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons((uint16_t)port);
    a.sin6_addr = in6addr_loopback;
    rc = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  if (rc != 0 || listen(fd, 128) != 0) {
    // close() may change errno, and start() still needs the cause, both for its message and to
    // recognise EADDRINUSE.
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

static int boundPort(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  // Good for both families, as the port lies at the same offset in sockaddr_in and sockaddr_in6.
  return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

static void* makeBind(const std::string& keyPath) {
  ssh_bind b = ssh_bind_new();
  ssh_key key = nullptr;
  if (!b || ssh_pki_import_privkey_file(keyPath.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK) {
    if (b) ssh_bind_free(b);
    return nullptr;
  }
  ssh_bind_options_set(b, SSH_BIND_OPTIONS_IMPORT_KEY, key);  // the bind owns the key from here
  return b;
}

Front::Front(World& w, Faults& f) : world_(w), faults_(f) {}
Front::~Front() { stop(); }

Status Front::start(int port, const std::string& keyPath, const std::string& otherKeyPath) {
  bind_ = makeBind(keyPath);
  bindOther_ = makeBind(otherKeyPath);
  if (!bind_ || !bindOther_) return fail("cannot load the host keys");
  if (port > 0) {
    fd4_ = listenOn(AF_INET, port);
    if (fd4_ < 0) return fail("127.0.0.1:" + std::to_string(port) + ": " + strerror(errno));
    fd6_ = listenOn(AF_INET6, port);
  } else {
    // The same free port on both addresses.
    for (int i = 0; i < 50 && fd4_ < 0; i++) {
      fd4_ = listenOn(AF_INET, 0);
      if (fd4_ < 0) return fail(std::string("127.0.0.1: ") + strerror(errno));
      fd6_ = listenOn(AF_INET6, boundPort(fd4_));
      // If IPv4 was given 40001 and IPv6 finds 40001 taken, both start over with another port, up
      // to 50 times. Any other IPv6 failure leaves fd6_ negative and the service on IPv4 alone.
      if (fd6_ < 0 && errno == EADDRINUSE) {
        ::close(fd4_);
        fd4_ = -1;
      }
    }
    if (fd4_ < 0) return fail("no free port");
  }
  port_ = boundPort(fd4_);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return {};
}

void Front::acceptLoop() {
  while (!stopping_) {
    // poll() skips negative descriptors, so a missing IPv6 socket needs no special case. wake_ is
    // written by stop() to end the wait early.
    pollfd p[3] = {{fd4_, POLLIN, 0}, {fd6_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (poll(p, 3, 1000) < 0 && errno != EINTR) break;
    {
      // Reap connections that have ended.
      std::lock_guard lk(mu_);
      for (auto it = conns_.begin(); it != conns_.end();) {
        if (it->first->ended) {
          // `ended` is set after serve() has returned, when the thread no longer needs mu_, so
          // joining it under the lock cannot deadlock.
          it->second.join();
          it = conns_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (int i = 0; i < 2; i++) {
      if (!(p[i].revents & POLLIN)) continue;
      sockaddr_storage a{};
      socklen_t len = sizeof a;
      int fd = accept4(p[i].fd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
      if (fd < 0) continue;
      accepted_++;
      // The connection is accepted but gets no session and no thread; its descriptor stays open
      // until stop().
      if (faults_.hang) {
        std::lock_guard lk(mu_);
        hung_.push_back(fd);
        continue;
      }
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      char host[INET6_ADDRSTRLEN] = "";
      if (a.ss_family == AF_INET) inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, host, sizeof host);
      else inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr, host, sizeof host);
      // The binds are only touched here, on this one thread.
      ssh_session ss = ssh_new();
      // The bind is chosen anew for each connection, so switching otherKey changes the host key
      // the next client sees.
      if (!ss || ssh_bind_accept_fd(static_cast<ssh_bind>(faults_.otherKey ? bindOther_ : bind_), ss, fd) != SSH_OK) {
        bool owned = ss && ssh_get_fd(ss) == fd;  // then ssh_free closes it
        if (ss) ssh_free(ss);
        if (!owned) ::close(fd);
        continue;
      }
      auto c = std::make_shared<Conn>();
      c->front = this;
      c->ss = ss;
      c->num = accepted_;
      c->addr = host;
      c->efd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      std::lock_guard lk(mu_);
      conns_.emplace_back(c, std::thread([this, c] {
        serve(c);
        c->ended = true;
      }));
    }
  }
}

void Front::dropAll() {
  std::lock_guard lk(mu_);
  for (auto& [c, t] : conns_)
    if (!c->ended) {
      // Other threads just set the flag and wake the poll; the connection's own thread leaves its
      // loop and closes the session.
      c->drop = true;
      c->wake();
    }
}

void Front::dropKey(const std::string& fingerprint) {
  std::lock_guard lk(mu_);
  for (auto& [c, t] : conns_)
    if (!c->ended && c->fp == fingerprint) {
      c->drop = true;
      c->wake();
    }
}

int Front::openConnections() const {
  std::lock_guard lk(mu_);
  int n = 0;
  // Counts connections still exchanging keys or logging in too, but not those held in hung_.
  for (auto& [c, t] : conns_) n += !c->ended;
  return n;
}

std::vector<Seen> Front::seen() const {
  std::lock_guard lk(mu_);
  return seen_;
}

void Front::stop() {
  // Later calls return at once, so the destructor may follow an explicit stop(). It also copes
  // with a start() that failed halfway.
  if (stopping_.exchange(true)) return;
  if (wake_ >= 0) {
    uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
  }
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::pair<std::shared_ptr<Conn>, std::thread>> conns;
  {
    std::lock_guard lk(mu_);
    // With the accept thread gone no connection can be added. The list is taken out so that the
    // joins below happen without mu_, which a serving thread may still need to finish.
    conns.swap(conns_);
    for (int fd : hung_) ::close(fd);
    hung_.clear();
  }
  for (auto& [c, t] : conns) {
    c->wake();
    t.join();
  }
  {
    std::unique_lock lk(workMu_);
    // Detached workers can outlive their connection and still use world_ and faults_, so the Front
    // must not go before the last one is done.
    workCv_.wait(lk, [this] { return workers_ == 0; });
  }
  for (int* fd : {&fd4_, &fd6_, &wake_})
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
  if (bind_) ssh_bind_free(static_cast<ssh_bind>(bind_));
  if (bindOther_) ssh_bind_free(static_cast<ssh_bind>(bindOther_));
  bind_ = bindOther_ = nullptr;
}

}  // namespace zdl::sim
