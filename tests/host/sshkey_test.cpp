#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "account.h"
#include "base64.h"
#include "bcrypt_pbkdf.h"
#include "sshkey.h"
#include "testutil.h"

namespace zdl {
namespace {

std::string hex(const uint8_t* p, size_t n) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += {d[p[i] >> 4], d[p[i] & 15]};
  return s;
}

// Runs a shell command; its standard output and exit status.
#ifndef _WIN32  // ssh-keygen is the Linux side of the interop
std::pair<int, std::string> run(const std::string& cmd) {
  std::string out;
  FILE* f = ::popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!f) return {-1, ""};
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  int st = ::pclose(f);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

#endif

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

TEST(BcryptPbkdf, PublishedVectors) {
  using namespace std::string_literals;
  struct Case {
    std::string pass, salt;
    unsigned rounds;
    std::string want;
  } cases[] = {
      {"password", "salt", 4, "5bbf0cc293587f1c3635555c27796598d47e579071bf427e9d8fbe842aba34d9"},
      {"password", "\0"s, 4, "c12b566235eee04c212598970a579a67"},
      {"\0"s, "salt", 4, "6051be18c2f4f82cbf0efee5471b4bb9"},
      {"password\0"s, "salt\0"s, 4, "7410e44cf4fa07bfaac8a928b1727fac001375e7bf7384370f48efd121743050"},
      {"pass\0wor"s, "sa\0l"s, 4, "c2bffd9db38f6569efef4372f4de83c0"},
      {"pass\0word"s, "sa\0lt"s, 4, "4ba4ac3925c0e8d7f0cdb6bb1684a56f"},
      {"password", "salt", 8,
       "e1367ec5151a33faac4cc1c144cd23fa15d5548493ecc99b9b5d9c0d3b27bec76227ea66088b849b20ab7aa478010246e74bba51723fef"
       "a9f9474d6508845e8d"},
      {"password", "salt", 42, "833cf0dcf56db65608e8f0dc0ce882bd"},
      {"Lorem ipsum dolor sit amet, consectetur adipisicing elit, sed do eiusmod tempor incididunt ut labore et "
       "dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea "
       "commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu fugiat "
       "nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt mollit "
       "anim id est laborum.",
       "salis\0"s, 8, "10978b07253df57f71a162eb0e8ad30a"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(c.want.size() / 2);
    ASSERT_TRUE(bcryptPbkdf(reinterpret_cast<const uint8_t*>(c.pass.data()), c.pass.size(),
                            reinterpret_cast<const uint8_t*>(c.salt.data()), c.salt.size(), out.data(), out.size(),
                            c.rounds));
    EXPECT_EQ(hex(out.data(), out.size()), c.want) << c.pass.substr(0, 12) << " rounds " << c.rounds;
  }
  uint8_t out[16];
  const uint8_t p[] = {'x'};
  EXPECT_FALSE(bcryptPbkdf(p, 0, p, 1, out, 16, 4));   // no password
  EXPECT_FALSE(bcryptPbkdf(p, 1, p, 0, out, 16, 4));   // no salt
  EXPECT_FALSE(bcryptPbkdf(p, 1, p, 1, out, 16, 0));   // no rounds
  EXPECT_FALSE(bcryptPbkdf(p, 1, p, 1, out, 0, 4));    // no output
}

#ifndef _WIN32
class KeyInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v ssh-keygen").first != 0) GTEST_SKIP() << "ssh-keygen is not installed";
  }
  test::TempDir dir;
};

TEST_F(KeyInterop, OurKeyOpensWithSshKeygen) {
  const std::string pw = "Grün ist 8+ Zeichen";  // non-ASCII: the UTF-8 bytes are the password
  auto made = newKey(pw);
  ASSERT_TRUE(made.ok()) << made.error();
  auto c = parseKeyContainer(made->key);
  ASSERT_TRUE(c.ok());
  const std::string line = "ssh-ed25519 " + base64Encode(c->publicBlob);
  // The signer holds the same key as the text.
  char* signerPub = nullptr;
  ASSERT_EQ(ssh_pki_export_pubkey_base64(made->signer.get(), &signerPub), SSH_OK);
  EXPECT_EQ("ssh-ed25519 " + std::string(signerPub), line);
  ssh_string_free_char(signerPub);

  writeFile(dir / "k", made->key);
  auto [st, pub] = run("ssh-keygen -y -P '" + pw + "' -f " + dir / "k");
  ASSERT_EQ(st, 0) << made->key;
  EXPECT_EQ(trimmed(pub), line + " Zandrel");
  EXPECT_NE(run("ssh-keygen -y -P 'Gruen ist 8+ Zeichen' -f " + dir / "k").first, 0);

  // The fingerprint as OpenSSH shows it.
  writeFile(dir / "k.pub", line + " Zandrel\n");
  auto [st2, fp] = run("ssh-keygen -l -E sha256 -f " + dir / "k.pub");
  ASSERT_EQ(st2, 0);
  EXPECT_NE(fp.find(" " + fingerprint(c->publicBlob) + " "), std::string::npos) << fp;
}

TEST_F(KeyInterop, SshKeygenKeysOpenHere) {
  struct Case {
    const char* what;
    std::string args;
    std::string pw;
  } cases[] = {
      {"aes256-ctr, 16 rounds", "-Z aes256-ctr -N 'secret pw'", "secret pw"},
      {"aes256-ctr, 3 rounds", "-Z aes256-ctr -a 3 -N 'secret pw'", "secret pw"},
      {"unencrypted", "-N ''", ""},
  };
  for (const auto& c : cases) {
    const std::string f = dir / "theirs";
    std::filesystem::remove(f);
    std::filesystem::remove(f + ".pub");
    ASSERT_EQ(run("ssh-keygen -q -t ed25519 -C 'me@box' " + c.args + " -f " + f).first, 0) << c.what;
    const std::string pem = test::slurp(f);
    auto key = decodePrivateKey(pem, c.pw);
    ASSERT_TRUE(key.ok()) << c.what << ": " << key.error();
    EXPECT_EQ(publicKeyLine(key->pub, key->comment), trimmed(test::slurp(f + ".pub"))) << c.what;
    EXPECT_TRUE(makeSigner(*key).ok()) << c.what;
    if (!c.pw.empty()) {
      EXPECT_FALSE(decodePrivateKey(pem, c.pw + "x").ok()) << c.what;
    }
  }
}

#endif

TEST(KeyContainer, FormatOfOurKeys) {
  auto key = generateEd25519();
  ASSERT_TRUE(key.ok());
  key->comment = kKeyComment;
  auto pem = encodePrivateKey(*key, "password");
  ASSERT_TRUE(pem.ok());
  const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----\n", end = "-----END OPENSSH PRIVATE KEY-----\n";
  ASSERT_EQ(pem->rfind(begin, 0), 0u);
  ASSERT_EQ(pem->substr(pem->size() - end.size()), end);
  std::string body = pem->substr(begin.size(), pem->size() - begin.size() - end.size());
  for (size_t at = 0; at < body.size();) {
    size_t nl = body.find('\n', at);
    ASSERT_NE(nl, std::string::npos);
    if (nl + 1 < body.size()) EXPECT_EQ(nl - at, 64u) << "line at " << at;
    else EXPECT_LE(nl - at, 64u);
    at = nl + 1;
  }
  auto c = parseKeyContainer(*pem);
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->cipher, "aes256-ctr");
  EXPECT_EQ(c->kdf, "bcrypt");
  EXPECT_EQ(c->rounds, 16u);
  EXPECT_EQ(c->salt.size(), 16u);
  EXPECT_EQ(c->sealed.size() % 16, 0u);
  EXPECT_EQ(c->publicBlob, publicKeyBlob(key->pub));
  auto back = decodePrivateKey(*pem, "password");
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->seed, key->seed);
  EXPECT_EQ(back->comment, "Zandrel");
}

TEST(KeyContainer, SamePasswordGivesFreshSaltAndCiphertext) {
  auto key = generateEd25519();
  ASSERT_TRUE(key.ok());
  key->comment = kKeyComment;
  // The same key twice: only salt and check integers can make the sections differ.
  auto a = parseKeyContainer(*encodePrivateKey(*key, "password"));
  auto b = parseKeyContainer(*encodePrivateKey(*key, "password"));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a->salt, b->salt);
  ASSERT_EQ(a->sealed.size(), b->sealed.size());
  // No cipher block repeats: a keystream used twice would show as equal blocks
  // (single bytes agree by chance one time in 256).
  for (size_t i = 0; i < a->sealed.size(); i += 16)
    EXPECT_NE(a->sealed.substr(i, 16), b->sealed.substr(i, 16)) << "block at " << i;
  size_t same = 0;
  for (size_t i = 0; i < a->sealed.size(); ++i) same += a->sealed[i] == b->sealed[i];
  EXPECT_LT(same, a->sealed.size() / 8);
}

TEST(KeyContainer, DamagedTextsFail) {
  auto key = generateEd25519();
  ASSERT_TRUE(key.ok());
  key->comment = kKeyComment;
  auto pem = encodePrivateKey(*key, "password");
  ASSERT_TRUE(pem.ok());
  const std::string& p = *pem;
  auto c = parseKeyContainer(p);
  ASSERT_TRUE(c.ok());
  // The binary container with one byte changed, written back as PEM.
  auto raw = *base64Decode([&] {
    std::string b;
    for (char ch : p.substr(36, p.size() - 36 - 35))
      if (ch != '\n') b += ch;
    return b;
  }());
  auto rewrap = [](const std::string& bin) {
    return "-----BEGIN OPENSSH PRIVATE KEY-----\n" + base64Encode(bin) + "\n-----END OPENSSH PRIVATE KEY-----\n";
  };
  auto flip = [&](size_t at) {
    std::string b = raw;
    b[at] ^= 0x01;
    return rewrap(b);
  };
  ASSERT_TRUE(decodePrivateKey(rewrap(raw), "password").ok());
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no markers", p.substr(36, 200)},
      {"end marker missing", p.substr(0, p.size() - 35)},
      {"a line dropped", p.substr(0, 36) + p.substr(36 + 65)},
      {"a base64 character changed", p.substr(0, 50) + (p[50] == 'A' ? "B" : "A") + p.substr(51)},
      {"a foreign character", p.substr(0, 50) + "*" + p.substr(51)},
      {"magic", flip(3)},
      {"last byte of the public key", flip(raw.size() - c->sealed.size() - 5)},
      {"first sealed byte", flip(raw.size() - c->sealed.size())},
      {"middle sealed byte", flip(raw.size() - c->sealed.size() / 2)},
      {"last sealed byte (padding)", flip(raw.size() - 1)},
      {"truncated", rewrap(raw.substr(0, raw.size() - 16))},
      {"trailing bytes", rewrap(raw + std::string(16, '\0'))},
      {"a PEM of another kind", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"},
  };
  for (const auto& cs : cases) EXPECT_FALSE(decodePrivateKey(cs.text, "password").ok()) << cs.what;
  EXPECT_FALSE(decodePrivateKey(p, "passwore").ok());
  EXPECT_FALSE(decodePrivateKey(p, "").ok());
}

TEST(KeyContainer, RoundsBeyondTheLimitAreRefusedBeforeDeriving) {
  auto key = generateEd25519();
  ASSERT_TRUE(key.ok());
  auto pem = encodePrivateKey(*key, "password");
  std::string b;
  for (char ch : pem->substr(36, pem->size() - 36 - 35))
    if (ch != '\n') b += ch;
  std::string raw = *base64Decode(b);
  // Rounds sit right after the salt: magic, "aes256-ctr", "bcrypt", options length, salt.
  size_t at = 15 + 4 + 10 + 4 + 6 + 4 + 4 + 16;
  raw[at] = char(0xff);  // about four billion rounds
  auto r = parseKeyContainer("-----BEGIN OPENSSH PRIVATE KEY-----\n" + base64Encode(raw) +
                             "\n-----END OPENSSH PRIVATE KEY-----");
  EXPECT_FALSE(r.ok());
}

TEST(PublicKeys, AuthorizedKeyLines) {
  const std::string data = "AAAAC3NzaC1lZDI1NTE5AAAAIFDmCYJa2Ch+qVzz7jcthF2ZcA1aSkk1G0j7Bu0z8hPh";
  struct Case {
    std::string line;
    bool ok;
    std::string comment;
  } cases[] = {
      {"ssh-ed25519 " + data, true, ""},
      {"ssh-ed25519 " + data + " sim@host", true, "sim@host"},
      {"ssh-ed25519\t" + data + "  two words ", true, "two words"},
      {" ssh-ed25519 " + data + "\n", true, ""},
      {"ssh-ed25519", false, ""},
      {data, false, ""},
      {"ssh-rsa " + data, false, ""},
      {"ssh-ed25519 " + data.substr(0, data.size() - 4), false, ""},
      {"ssh-ed25519 " + data + "AAAA", false, ""},  // trailing bytes in the key data
      {"ssh-ed25519 " + data.substr(0, 20) + "-" + data.substr(21), false, ""},
      {"from=\"x\" ssh-ed25519 " + data, false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    auto k = parseAuthorizedKey(c.line);
    EXPECT_EQ(k.ok(), c.ok) << c.line;
    if (k.ok() && c.ok) {
      EXPECT_EQ(k->type, "ssh-ed25519");
      EXPECT_EQ(k->comment, c.comment);
      EXPECT_EQ(base64Encode(k->blob), data);
    }
  }
}

}  // namespace
}  // namespace zdl
