#pragma once
// A small SSH client for driving zandrel-sim in tests: one libssh session,
// exec requests with standard input, the whole standard output back.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <libssh/libssh.h>

#include "json.h"

namespace zdl::test {

// An ed25519 key pair made for one test.
struct TestKey {
  ssh_key key = nullptr;
  TestKey() { ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key); }
  ~TestKey() { ssh_key_free(key); }
  TestKey(const TestKey&) = delete;
  std::string publicLine() const {
    char* b64 = nullptr;
    ssh_pki_export_pubkey_base64(key, &b64);
    std::string out = std::string("ssh-ed25519 ") + b64;
    ssh_string_free_char(b64);
    return out;
  }
};

struct ExecResult {
  bool opened = false;  // the channel could be opened and the command started
  std::string out;
};

class SshConn {
 public:
  // Connects and authenticates as "zdl" with `key`; empty error on success.
  static std::unique_ptr<SshConn> open(int port, const TestKey& key, std::string* error = nullptr,
                                       const std::string& host = "127.0.0.1", long timeoutSec = 10) {
    auto c = std::unique_ptr<SshConn>(new SshConn);
    c->s_ = ssh_new();
    int p = port;
    ssh_options_set(c->s_, SSH_OPTIONS_HOST, host.c_str());
    ssh_options_set(c->s_, SSH_OPTIONS_PORT, &p);
    ssh_options_set(c->s_, SSH_OPTIONS_USER, "zdl");
    ssh_options_set(c->s_, SSH_OPTIONS_TIMEOUT, &timeoutSec);
    ssh_options_set(c->s_, SSH_OPTIONS_HOSTKEYS, "ssh-ed25519");
    ssh_options_set(c->s_, SSH_OPTIONS_PROCESS_CONFIG, &kFalse);
    ssh_options_set(c->s_, SSH_OPTIONS_NODELAY, &kTrue);  // small packets go out at once
    std::string err;
    if (ssh_connect(c->s_) != SSH_OK) err = std::string("connect: ") + ssh_get_error(c->s_);
    else if (ssh_userauth_publickey(c->s_, nullptr, key.key) != SSH_AUTH_SUCCESS)
      err = std::string("auth: ") + ssh_get_error(c->s_);
    if (error) *error = err;
    if (!err.empty()) return nullptr;
    return c;
  }
  ~SshConn() {
    ssh_disconnect(s_);
    ssh_free(s_);
  }

  // The host key the server showed, as an authorized-keys line.
  std::string serverKey() const {
    ssh_key k = nullptr;
    if (ssh_get_server_publickey(s_, &k) != SSH_OK) return "";
    char* b64 = nullptr;
    ssh_pki_export_pubkey_base64(k, &b64);
    std::string out = std::string("ssh-ed25519 ") + b64;
    ssh_string_free_char(b64);
    ssh_key_free(k);
    return out;
  }

  ExecResult exec(const std::string& command, const std::string& input = "") {
    ExecResult r;
    ssh_channel ch = start(command, input);
    if (!ch) return r;
    r.opened = true;
    r.out = finish(ch);
    return r;
  }

  // The reply envelope of one operation (bare command), or null when the
  // output was not JSON.
  Json call(const std::string& op, const Json& params = nullptr) {
    auto r = exec(op, params.is_null() ? "" : params.dump());
    try {
      return Json::parse(r.out);
    } catch (const std::exception&) {
      return nullptr;
    }
  }

  // Opens a channel, runs the command and sends the input; nullptr when that fails.
  ssh_channel start(const std::string& command, const std::string& input) {
    ssh_channel ch = ssh_channel_new(s_);
    if (!ch) return nullptr;
    if (ssh_channel_open_session(ch) != SSH_OK || ssh_channel_request_exec(ch, command.c_str()) != SSH_OK) {
      ssh_channel_free(ch);
      return nullptr;
    }
    if (!input.empty()) ssh_channel_write(ch, input.data(), (uint32_t)input.size());
    ssh_channel_send_eof(ch);
    return ch;
  }

  // Reads standard output to the end and frees the channel.
  std::string finish(ssh_channel ch) {
    std::string out;
    char buf[4096];
    int n;
    while ((n = ssh_channel_read(ch, buf, sizeof buf, 0)) > 0) out.append(buf, n);
    ssh_channel_close(ch);
    ssh_channel_free(ch);
    return out;
  }

  ssh_session session() { return s_; }

 private:
  SshConn() = default;
  static inline int kFalse = 0, kTrue = 1;
  ssh_session s_ = nullptr;
};

// Polls `ready` every 100 ms until it holds or `seconds` have passed.
inline bool eventually(const std::function<bool()>& ready, int seconds = 20) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return ready();
}

}  // namespace zdl::test
