// The remote call channel: the reply envelope, the error table, the dial
// failures, and calls over real SSH against the simulated service.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "account.h"
#include "base64.h"
#include "conn.h"
#include "i18n.h"
#include "testutil.h"

namespace zdl {

TEST(Reply, Decoding) {
  struct Case {
    std::string out;
    bool reply;  // false: errNoAnswer
    bool ok = false;
    std::string error = "", data = "";
  } cases[] = {
      {R"({"ok":true,"data":{"b":1.50,"a":[2]}})", true, true, "", R"({"b":1.50,"a":[2]})"},
      {"{\"ok\":true}\n", true, true, "", ""},
      {R"({"ok":false,"error":"gs.unknown"})", true, false, "gs.unknown", ""},
      {R"( {"ok":false,"error":"Bitte später"} )", true, false, "Bitte später", ""},
      {"", false},
      {"\n", false},
      {"Traceback (most recent call last):", false},
      {R"({"ok":true,"data":[1,2})", false},          // cut off
      {R"({"ok":true}{"ok":true})", false},           // two envelopes
      {R"([{"ok":true}])", false},                    // not an object
      {R"({"ok":"yes"})", false},                     // ok must be a boolean
      {R"({"ok":false,"error":7})", false},           // a code must be a text
      {R"({"ok":false})", false},                     // a refusal without a code says nothing
      {R"({})", false},
  };
  for (const auto& c : cases) {
    auto r = decodeReply(c.out);
    ASSERT_EQ(bool(r), c.reply) << c.out;
    if (!r) {
      EXPECT_EQ(r.error(), errNoAnswer);
      continue;
    }
    EXPECT_EQ(r->ok, c.ok) << c.out;
    EXPECT_EQ(r->error, c.error) << c.out;
    EXPECT_EQ(r->data, c.data) << c.out;
  }
}

TEST(ErrText, TablePrefixesAndSentences) {
  test::BaseDir base;
  struct Case {
    std::string lang, code, want;
  } cases[] = {
      {"en", "bad.request", "Invalid request"},
      {"de", "bad.request", "Ungültige Anfrage"},
      {"en", "pt.not_approved", "Not approved yet – or blocked"},
      {"de", "guard.missing",
       "Auf diesem Server läuft (noch) kein Wardmoss – im Reiter „Module“ einschalten, übernehmen und den Server "
       "einmal starten"},
      {"en", "pt.name", "Name: 2–40 characters, without \" $ ` \\ < >"},
      {"de", "pt.name", "Name: 2–40 Zeichen, ohne \" $ ` \\ < >"},
      {"en", "wd.lp_unloaded",
       "The area isn't loaded right now – teleport there first (click the coordinates), then remove."},
      {"en", "ts.missing:Valheim Plus", "No longer on Thunderstore/Hexium: Valheim Plus"},
      {"de", "ts.missing:", "Nicht mehr auf Thunderstore/Hexium zu finden: "},
      {"en", "gs.frozen", "Error: gs.frozen"},
      {"de", "files.quota", "Fehler: files.quota"},
      {"en", "pt.whatever", "Error: pt.whatever"},
      {"en", "agent.lost", "Error: agent.lost"},
      {"en", "vm.exploded", "vm.exploded"},  // no known prefix: shown as sent
      {"en", "Die Wartung läuft bis 14 Uhr.", "Die Wartung läuft bis 14 Uhr."},
      {"en", "gsx.odd", "gsx.odd"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(setLang(c.lang));
    EXPECT_EQ(errText(c.code), c.want) << c.lang << " " << c.code;
  }
  ASSERT_TRUE(setLang("en"));
}

TEST(Dial, AddressAndFailureTexts) {
  test::BaseDir base;
  ASSERT_TRUE(setLang("en"));
  EXPECT_EQ(address("::1", 2222), "[::1]:2222");
  EXPECT_EQ(address("[fe80::1]", 22), "[fe80::1]:22");
  EXPECT_EQ(address("127.0.0.1", 65535), "127.0.0.1:65535");
  EXPECT_EQ(address("corvane.example", 22), "corvane.example:22");

  // The rules in their order: a refused key wins over everything else.
  EXPECT_EQ(dialFailure("ssh: unable to authenticate, different key tried"),
            "The server does not let this key in (any more) – blocked or removed? Please ask your manager or QUENDO.");
  const std::string hk = "ssh: handshake failed: The server shows a different key than in the invitation – "
                         "connection stopped. Please tell QUENDO.";
  EXPECT_EQ(dialFailure(hk), hk);
  EXPECT_EQ(dialFailure("ssh: handshake failed: mit einem anderen Schlüssel"),
            "ssh: handshake failed: mit einem anderen Schlüssel");
  EXPECT_EQ(dialFailure("127.0.0.1:1: Connection refused"), "Server not reachable: 127.0.0.1:1: Connection refused");
  ASSERT_TRUE(setLang("de"));
  EXPECT_EQ(dialFailure("x: timeout"), "Server nicht erreichbar: x: timeout");
  ASSERT_TRUE(setLang("en"));
}

}  // namespace zdl

#ifdef ZDL_HAVE_SIM
#include "simlink.h"

namespace zdl {
namespace {

using test::kLocked;
using test::kLost;
using test::SimLink;

const std::string kNoAnswer = "No understandable answer from the server";
const std::string kKeyRefused =
    "The server does not let this key in (any more) – blocked or removed? Please ask your manager or QUENDO.";
const std::string kOtherHostKey =
    "ssh: handshake failed: The server shows a different key than in the invitation – connection stopped. Please "
    "tell QUENDO.";

std::string fingerprintOf(const Signer& key) {
  char* b64 = nullptr;
  EXPECT_EQ(ssh_pki_export_pubkey_base64(key.get(), &b64), SSH_OK);
  std::string fp = fingerprint(base64Decode(b64).value_or(""));
  ssh_string_free_char(b64);
  return fp;
}

// The account with its address replaced, for dialling another way.
void moveAccount(const std::string& host, int port) {
  AccountFile f = loadAccount();
  ASSERT_TRUE(f.exists);
  f.account.host = host;
  f.account.port = port;
  ASSERT_TRUE(saveAccount(f.account));
  disconnect();
}

// A port on which nothing listens.
int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Waits until the channel has seen the service close the connection.
bool droppedSoon() {
  for (int i = 0; i < 1000 && connected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !connected();
}

}  // namespace

TEST_F(SimLink, FirstCallDialsLaterCallsReuseDroppedConnectionIsRedialled) {
  joinApproved();
  const int before = svc->connections();  // the join had its own
  auto r = call("gs.list");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->text.front(), '[');
  ASSERT_TRUE(call("pt.me"));
  EXPECT_EQ(svc->connections(), before + 1);
  EXPECT_EQ(svc->seen().back().command, "pt.me v=0.15.0");

  // Closed by the service while idle, then after every answer: the member
  // sees no error, each next call dials anew.
  svc->dropAll();
  ASSERT_TRUE(droppedSoon());
  svc->dropAfter(1);
  for (const char* op : {"gs.list", "pt.me", "gs.list"}) {
    r = call(op);
    ASSERT_TRUE(r) << op << ": " << r.error();
    ASSERT_TRUE(droppedSoon());
  }
  EXPECT_EQ(svc->connections(), before + 4);
}

TEST_F(SimLink, VersionSuffixFallsBackToBareCommandsForGood) {
  joinApproved();
  svc->refuseVersionSuffix(true);

  // A versioned update operation refused is not repeated bare.
  size_t n = seenCount();
  auto info = call("client.info");
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), "Invalid request");
  ASSERT_EQ(seenCount(), n + 1);
  EXPECT_EQ(svc->seen().back().command, "client.info v=0.15.0");
  EXPECT_FALSE(oldCV);

  // Refused in both forms: the refusal stands and the suffix stays.
  n = seenCount();
  auto bad = call("gs.nosuchop");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Invalid request");
  auto seen = svc->seen();
  ASSERT_EQ(seen.size(), n + 2);
  EXPECT_EQ(seen[n].command, "gs.nosuchop v=0.15.0");
  EXPECT_EQ(seen[n + 1].command, "gs.nosuchop");
  EXPECT_FALSE(oldCV);

  // Accepted bare: bare for the rest of the process, other operations too.
  auto list = call("gs.list");
  ASSERT_TRUE(list) << list.error();
  EXPECT_TRUE(oldCV);
  ASSERT_TRUE(call("pt.me"));
  ASSERT_TRUE(call("client.info"));
  seen = svc->seen();
  std::vector<std::string> tail;
  for (size_t i = seen.size() - 4; i < seen.size(); ++i) tail.push_back(seen[i].command);
  EXPECT_EQ(tail, (std::vector<std::string>{"gs.list v=0.15.0", "gs.list", "pt.me", "client.info"}));
}

TEST_F(SimLink, LockedRunsOnlyUpdateOperationsWithTheGuestKey) {
  const std::string member = joinApproved();
  app->lock();
  const int conns = svc->connections();
  const size_t n = seenCount();
  auto r = call("gs.list");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kLocked);
  EXPECT_EQ(seenCount(), n);
  EXPECT_EQ(svc->connections(), conns);

  ASSERT_TRUE(call("client.info"));
  ASSERT_TRUE(call("client.info"));
  auto seen = svc->seen();
  const std::string guest = fingerprintOf(guestKey());
  EXPECT_EQ(guestKey(), guestKey());  // one per process
  EXPECT_NE(guest, member);
  EXPECT_EQ(seen.back().fingerprint, guest);
  EXPECT_EQ(seen[seen.size() - 2].connection, seen.back().connection);

  ASSERT_TRUE(app->unlock("correct horse"));
  ASSERT_TRUE(call("client.info"));
  EXPECT_EQ(svc->seen().back().fingerprint, member);
}

// A connection that a call dialled with the key it took just before a lock
// may land in the slot after the lock emptied it; the key unlocked next must
// not run its commands over it.
TEST_F(SimLink, AConnectionOfAnEarlierKeyIsNotReused) {
  const std::string first = joinApproved();
  ASSERT_TRUE(call("gs.list"));
  const int conns = svc->connections();
  auto other = newKey("another password");
  ASSERT_TRUE(other) << other.error();
  setSigner(other->signer);  // unlocked anew, the earlier key's connection still in the slot
  ASSERT_TRUE(call("client.info"));
  EXPECT_EQ(svc->seen().back().fingerprint, fingerprintOf(other->signer));
  EXPECT_NE(svc->seen().back().fingerprint, first);
  EXPECT_EQ(svc->connections(), conns + 1);
}

TEST_F(SimLink, DialFailuresReachTheMemberAsTheirMessages) {
  const std::string fp = joinApproved();
  const int port = svc->port();

  svc->presentOtherHostKey(true);
  auto r = call("gs.list");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kOtherHostKey);
  svc->presentOtherHostKey(false);

  moveAccount("127.0.0.1", closedPort());
  r = call("gs.list");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("Server not reachable: 127.0.0.1:", 0), 0u) << r.error();

  moveAccount("127.0.0.1", port);
  ASSERT_TRUE(svc->block(fp));
  r = call("gs.list");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kKeyRefused);

  // A pinned host key that does not parse fails with the parser's text.
  AccountFile f = loadAccount();
  f.account.hostKey = "ssh-ed25519";
  ASSERT_TRUE(saveAccount(f.account));
  r = call("gs.list");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), parseAuthorizedKey("ssh-ed25519").error());
}

TEST_F(SimLink, IPv6HostIsDialledInBrackets) {
  if (!svc->hasIPv6()) GTEST_SKIP() << "no ::1 on this machine";
  joinApproved();
  for (std::string host : {"::1", "[::1]"}) {
    moveAccount(host, svc->port());
    auto r = call("gs.list");
    EXPECT_TRUE(r) << host << ": " << r.error();
  }
  moveAccount("::1", closedPort());
  auto r = call("gs.list");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("Server not reachable: [::1]:", 0), 0u) << r.error();
}

TEST_F(SimLink, HungDialEndsAfterTheConnectTimeout) {
  joinApproved();
  svc->hangOnConnect(true);
  auto r = call("gs.list");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("Server not reachable: ", 0), 0u) << r.error();
}

TEST_F(SimLink, OutputThatIsNoReplyLeavesTheConnectionOpen) {
  joinApproved();
  ASSERT_TRUE(call("gs.list"));
  const int conns = svc->connections();
  for (int fault = 0; fault < 2; ++fault) {
    (fault ? svc->garbageOutput(true) : svc->emptyOutput(true));
    const size_t n = seenCount();
    auto r = call("gs.list");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kNoAnswer);
    EXPECT_EQ(seenCount(), n + 1) << "no second try";
    svc->garbageOutput(false);
    svc->emptyOutput(false);
  }
  ASSERT_TRUE(call("gs.list"));
  EXPECT_EQ(svc->connections(), conns);
}

TEST_F(SimLink, RefusalsAreWordedFromTheTable) {
  joinApproved();
  Json p;
  p["id"] = "no-such-server";
  auto r = call("gs.console", RawJson{p.dump()});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "This game server does not exist (any more)");
  EXPECT_EQ(r.code(), "gs.unknown") << "the service's code travels beside the message";
  auto seen = svc->seen();
  EXPECT_EQ(seen.back().input, p.dump());
  r = call("job", RawJson{R"("j-none")"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Unknown job");
  EXPECT_EQ(r.code(), "job.unknown");
  ASSERT_FALSE(call("gs.list", RawJson{"{"}));  // parameters as given, even broken ones
  EXPECT_EQ(svc->seen().back().input, "{");
  clearSigner();
  r = call("gs.list");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.code(), "") << "a failure of our own carries no service code";
}

// Many calls at once on the one connection: every one settles with its own
// answer (recognised by its shape), also when the service cuts the
// connection in the middle of them.
class Many : public SimLink {
 protected:
  struct Ask {
    std::string op, params;
    // The answer belongs to this ask.
    bool mine(const Result<RawJson>& r) const {
      if (op == "job") return !r && r.error() == "Unknown job";
      if (!r) return false;
      auto j = Json::parse(r->text, nullptr, false);
      if (op == "gs.list") return j.is_array() && !j.empty() && j[0].contains("id");
      if (op == "pt.me") return j.is_object() && j.contains("perms");
      return j.is_object() && j.contains("cursor") && j.contains("lines");  // gs.console
    }
  };
  std::vector<Ask> asks(int n) {
    auto list = call("gs.list");
    EXPECT_TRUE(list);
    auto servers = Json::parse(list->text);
    std::vector<Ask> out;
    for (int i = 0; i < n; ++i) {
      switch (i % 4) {
        case 0: out.push_back({"gs.list", ""}); break;
        case 1: out.push_back({"pt.me", ""}); break;
        case 2: out.push_back({"job", "\"j-" + std::to_string(i) + "\""}); break;
        default: {
          Json p;
          p["id"] = servers[i % servers.size()]["id"];
          out.push_back({"gs.console", p.dump()});
        }
      }
    }
    return out;
  }
};

TEST_F(Many, CallsAtOnceShareOneConnectionAndGetTheirOwnAnswers) {
  joinApproved();
  auto all = asks(96);
  const int conns = svc->connections();
  svc->delayMs(30);  // so that they are all in flight together
  std::vector<std::future<Result<RawJson>>> f;
  for (const auto& a : all)
    f.push_back(std::async(std::launch::async, [a] { return call(a.op, RawJson{a.params}); }));
  for (size_t i = 0; i < f.size(); ++i) {
    ASSERT_EQ(f[i].wait_for(std::chrono::seconds(120)), std::future_status::ready) << "call " << i << " unsettled";
    auto r = f[i].get();
    EXPECT_TRUE(all[i].mine(r)) << all[i].op << " → " << (r ? r->text : r.error());
  }
  EXPECT_EQ(svc->connections(), conns);
}

TEST_F(Many, CallsAtOnceAllSettleWhenTheConnectionIsCut) {
  joinApproved();
  auto all = asks(64);
  svc->delayMs(20);
  std::atomic<int> settled{0};
  std::vector<std::future<std::vector<Result<RawJson>>>> f;
  for (const auto& a : all)
    f.push_back(std::async(std::launch::async, [a, &settled] {
      std::vector<Result<RawJson>> rs;
      for (int k = 0; k < 4; ++k) {
        rs.push_back(call(a.op, RawJson{a.params}));
        ++settled;
      }
      return rs;
    }));
  // Cut twice while calls are in flight.
  for (int cut : {40, 140}) {
    while (settled < cut) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    svc->dropAll();
  }
  int answered = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    ASSERT_EQ(f[i].wait_for(std::chrono::seconds(120)), std::future_status::ready) << "call " << i << " unsettled";
    for (auto& r : f[i].get()) {
      if (all[i].mine(r)) {
        ++answered;
      } else {
        // A command the cut caught while running, or one whose session could
        // not be opened twice; nothing else.
        ASSERT_FALSE(r) << all[i].op << " got another's answer: " << r->text;
        EXPECT_TRUE(r.error() == kNoAnswer || r.error() == kLost) << r.error();
      }
    }
  }
  EXPECT_GT(answered, 0);
  // Calls after the cuts found a new connection.
  svc->delayMs(0);
  auto r = call("gs.list");
  EXPECT_TRUE(r) << r.error();
}

}  // namespace zdl
#endif
