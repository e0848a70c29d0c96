#pragma once
// The simulated management service, in process: a real SSH server on loopback
// that speaks the client's protocol (one exec request per operation, JSON on
// standard input, one reply envelope {ok, error, data} on standard output)
// over a seeded demo community. Tests start one per fixture on a free port;
// zandrel-sim is the same behind a command line.
//
// Every function is safe to call from any thread while the service runs.
#include <memory>
#include <string>
#include <vector>

#include "result.h"

namespace zdl::sim {

struct Options {
  std::string stateDir;         // required; made (0700) when missing; holds state.json and the host keys
  int port = 0;                 // 0: pick a free port
  int autoApproveSeconds = -1;  // approve pending members after this many seconds; < 0: never
  int wrongCodeLimit = 5;       // wrong invitation codes per address within 10 minutes before pt.slow
  bool watchControl = false;    // apply operator commands dropped into stateDir/control (zandrel-sim)
  // A client build for the self-update: the file, its version, and optionally a starter.
  std::string publishFile, publishVersion, publishStarter;
  bool updateRequired = false;  // client.info says the update is required
  bool big = false;             // a new state is the big community: 500 members, 40 servers, years of log
};

// Who an invitation is for and what it grants.
struct InviteOptions {
  std::string name = "Demo";
  bool manager = true;                // a manager: every right on every server
  std::string role;                   // otherwise this role id ("r-mod", "r-player", "r-builder")
  std::vector<std::string> servers;   // and these server ids (empty: all servers)
  long long ttlSeconds = 7 * 24 * 3600;  // 0 or less makes an invitation that has already expired
};

struct Invite {
  std::string text;   // "ZDL1-…", ready to paste
  std::string code;   // the one-time code inside it
  long long expires;  // seconds since 1970
};

// One exec request as the service saw it (for tests that check what was sent).
struct Seen {
  int connection;           // 1 for the first accepted connection, and so on
  std::string fingerprint;  // of the key the connection authenticated with
  std::string command;      // the exec command text, e.g. "gs.list v=0.15.0"
  std::string input;        // standard input as received
};

class Sim {
 public:
  // Loads or seeds the state under opts.stateDir and starts listening on
  // 127.0.0.1 and, where the system has it, ::1.
  static Result<std::unique_ptr<Sim>> start(const Options& opts);
  ~Sim();  // stops
  Sim(const Sim&) = delete;
  Sim& operator=(const Sim&) = delete;

  int port() const;
  bool hasIPv6() const;             // also listening on [::1]
  std::string hostKey() const;      // the host key as an authorized-keys line ("ssh-ed25519 AAAA…")
  std::string otherHostKey() const; // the key shown while presentOtherHostKey is on

  // A fresh invitation for 127.0.0.1 and this port.
  Result<Invite> invite(const InviteOptions& opts = {});

  // Operator actions by fingerprint ("SHA256:…") or member id. False when no
  // such member exists. Blocking also cuts the member's open connections.
  bool approve(const std::string& who);
  bool block(const std::string& who);
  // Changes a member's role (and, with servers given, their servers).
  bool setRole(const std::string& who, const std::string& role, const std::vector<std::string>& servers = {});
  // The member's state ("pending", "active", "blocked"), or "" for an unknown key.
  std::string memberState(const std::string& fingerprint) const;
  // The operator raises a server's template revision (the settings pane's reload notice).
  bool bumpTemplate(const std::string& serverId);

  // ---- the self-update ----
  // Offers FILE as VERSION (and STARTER, when not empty) through client.info
  // and client.get. A published file that changes on disk is read again.
  Status publish(const std::string& file, const std::string& version, const std::string& starter = "");
  void requireUpdate(bool on);         // client.info answers required
  void pieceBytes(size_t n);           // the size of client.get's pieces (default 1 MiB)

  // ---- fault switches; each holds until switched again ----
  void refuseVersionSuffix(bool on);  // "op v=…" answers {ok:false, error:"bad.request"}
  void dropAfter(int commands);       // close each connection after it answered this many (0: never)
  void delayMs(int ms);               // every answer comes this much later
  void emptyOutput(bool on);          // answer with nothing on standard output
  void garbageOutput(bool on);        // answer with text that is no JSON
  void presentOtherHostKey(bool on);  // new connections see otherHostKey()
  void hangOnConnect(bool on);        // new connections get no SSH greeting at all
  // Every command answers exactly these bytes (empty: switched off); for
  // measuring one plain channel against the protocol.
  void rawOutput(std::string bytes);
  void dropAll();                     // close every open connection now

  // ---- what happened ----
  int connections() const;            // connections accepted so far
  int openConnections() const;        // greeted connections not yet ended
  std::vector<Seen> seen() const;     // the exec requests so far (the last 10,000 at least), in arrival order

  // One operator command line as zandrel-sim understands it ("approve FP",
  // "block FP", "members", "invite [NAME]", "fault …", "help"); the answer text.
  std::string command(const std::string& line);

  void stop();

  struct Impl;

 private:
  explicit Sim(std::unique_ptr<Impl> d);
  std::unique_ptr<Impl> d_;
};

// Whether the service answers the operation at all; the others are refused
// with bad.request like any unknown name.
bool knowsOperation(const std::string& op);

// Applies an operator command to the state under stateDir: through the running
// zandrel-sim that holds it, or directly when none runs. The answer text, or a
// failure.
Result<std::string> controlCommand(const std::string& stateDir, const std::string& line);

}  // namespace zdl::sim
