#pragma once
// The remote call channel: SSH connections to the management service, one
// exec request per operation with the parameters as JSON on standard input
// and one reply envelope on standard output, the retry on a dropped
// connection, the version suffix with its fallback, and the error table.
//
// Each connection is owned by one I/O thread: libssh sessions are not
// thread-safe, so only that thread ever touches its session. Callers hand it
// exec requests and wait; any number of them run side by side as channels of
// the one connection.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "account.h"
#include "json.h"
#include "result.h"
#include "sshkey.h"

namespace zdl {

// The envelope every command prints.
struct Reply {
  bool ok = false;
  std::string error;  // the error code, "" when absent
  std::string data;   // the raw JSON text of `data`, "" when absent
};

// Marks standard output that is not a reply envelope; never shown to the member.
inline constexpr const char* errNoAnswer = "no answer";

// Decodes a command's whole output; fails with errNoAnswer when it is empty
// or not a reply envelope.
Result<Reply> decodeReply(std::string_view output);

// One SSH connection with its I/O thread.
class Conn {
 public:
  // What one command gave: whether its session was opened at all (false
  // means the connection has dropped), and the standard output collected
  // until the command ended or the connection went away.
  struct Outcome {
    bool opened = false;
    std::string output;
    std::string error;  // the SSH layer's text when the session did not open
    bool lost = false;     // the connection went silent and was closed before the end
    bool stalled = false;  // neither took input nor printed for the call limit
    bool tooBig = false;   // printed more than a reply may hold (output is empty)
  };

  // Runs `command` with `input` on standard input on a new session of this
  // connection and waits for its end. Any thread, any number at once. The
  // connection asks for signs of life while it is silent and closes itself
  // when they stay away (see LinkLimits).
  Outcome exec(const std::string& command, const std::string& input);
  // Ends the connection: commands still running end with what they have;
  // requests not yet on a session count as not opened. Waits until the I/O
  // thread has let go of the session (unless called from it).
  void close();
  // False once the connection has dropped or was closed.
  bool alive() const;

  // The key this connection authenticated with.
  const Signer& key() const { return key_; }

  ~Conn();
  struct Link;
  Conn(std::shared_ptr<Link> link, Signer key) : link_(std::move(link)), key_(std::move(key)) {}

 private:
  std::shared_ptr<Link> link_;
  Signer key_;
};
using ConnPtr = std::shared_ptr<Conn>;

// "host:port", or "[host]:port" for a host with a colon (an IPv6 address).
std::string address(const std::string& host, int port);

// Opens one SSH connection to the account's service with `key`: user "zdl",
// only public-key authentication with that key, only the pinned host key's
// algorithm, that host key compared byte for byte, 15 s to connect.
Result<ConnPtr> dial(const Account& acc, const Signer& key);
// The same for a service given by its parts.
Result<ConnPtr> dialTo(const std::string& host, int port, const std::string& hostKey, const Signer& key);

// Runs `op` bare (no version suffix, no retry) on `conn`; `args` empty is
// sent as JSON null. Answers the reply's data ("" when absent).
Result<RawJson> runOn(Conn& conn, const std::string& op, const RawJson& args);

// Runs `op` on the shared connection of the unlocked key (or, while locked
// and for "client." operations, of the guest key). `args` is the raw JSON of
// the parameters, empty for none. Answers the reply's data ("" when absent).
Result<RawJson> call(const std::string& op, const RawJson& args = {});

// Closes both shared connections.
void disconnect();

// True while the shared connection of the current key (the member's while
// unlocked, else the guest's) is open and has not been seen to drop.
bool connected();

// The member-facing message for an error code of the service.
std::string errText(const std::string& code);

// The per-process guest key for the update operations while locked; null
// when making it failed.
Signer guestKey();

// Set once the service has refused the version suffix and accepted the bare
// command; stays set for the rest of the process.
extern std::atomic<bool> oldCV;

// The text of the three dial failures from the SSH layer's error text.
std::string dialFailure(const std::string& sshError);

}  // namespace zdl
