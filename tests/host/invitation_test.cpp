/*
 * Checks the invitation text, which is "ZDL1-" followed by a JSON record in URL-safe base64
 * without padding. The record carries h, p, k and c: a host, a port, a public key and a code. The
 * tests build texts with wrap() and record(), or with invitationText(), and hand them to
 * parseInvitation(), which gives back the four values or one message in the current language. The
 * last test covers the white space helpers on their own.
 */
#include <gtest/gtest.h>

#include <string>

#include "base64.h"
#include "i18n.h"
#include "invitation.h"
#include "json.h"
#include "testutil.h"

namespace zdl {
namespace {

const std::string kKey = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFDmCYJa2Ch+qVzz7jcthF2ZcA1aSkk1G0j7Bu0z8hPh";
const std::string kKeyEcdsa =
    "ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBA8fGQtqxizfOldv/"
    "ewBl7aSwvJlGdN0Rgvwjx90xRJ3usgxQLxpszhmNxGDNQNtPNnBzkHIRH46JrTujKNwEZs=";
const std::string kCode = "ABCDE-FGHJK-LMNPQ-RSTUV";
// One message serves for each refusal in these tests, whatever the reason, so the cases below
// compare with this single text.
const std::string kMsgEn = "This is not a valid invitation – please paste the whole text starting with “ZDL1-”";
const std::string kMsgDe = "Das ist keine gültige Einladung – bitte den ganzen Text ab „ZDL1-“ einfügen";

// An invitation text around any JSON text.
std::string wrap(const std::string& json) { return "ZDL1-" + base64UrlEncode(json); }

// Takes Json rather than strings and numbers, so that a case can put a value of the wrong type in
// a member, such as a port as text or a host as a number.
std::string record(const Json& h, const Json& p, const Json& k, const Json& c) {
  Json j;
  j["h"] = h;
  j["p"] = p;
  j["k"] = k;
  j["c"] = c;
  return wrap(j.dump());
}

class InvitationTest : public ::testing::Test {
 protected:
  // The expected message is the English one, so the language is set before each test. The member
  // `base` already exists when SetUp() runs, so setLang() has a folder to store its record in.
  void SetUp() override { ASSERT_TRUE(setLang("en").ok()); }
  test::BaseDir base;
};

TEST_F(InvitationTest, RecordChecks) {
  const std::string valid = record("zdl.example.net", 2222, kKey + " sim@host", kCode);
  // A port is a whole number from 1 to 65535; the huge one, 2^64 - 1, would turn into 65535 if it
  // were cut to 16 bits. A host has at most 253 characters. A code is four groups of five capitals
  // or digits, without 0 and 1. "ssh-ed25519" has 11 characters, so kKey.substr(11) starts at the
  // blank and substr(12) at the key data; swapping the type this way makes it disagree with the
  // type named inside the data.
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  } cases[] = {
      {"valid", valid, true},
      {"port 65535", record("h.example", 65535, kKey, kCode), true},
      {"port 1", record("h.example", 1, kKey, kCode), true},
      {"port 0", record("h.example", 0, kKey, kCode), false},
      {"port 65536", record("h.example", 65536, kKey, kCode), false},
      {"port negative", record("h.example", -22, kKey, kCode), false},
      {"port huge", wrap(R"({"h":"h.example","p":18446744073709551615,"k":")" + kKey + R"(","c":")" + kCode + "\"}"),
       false},
      {"port as text", record("h.example", "2222", kKey, kCode), false},
      {"port fractional", record("h.example", 22.5, kKey, kCode), false},
      {"port absent", wrap(R"({"h":"h.example","k":")" + kKey + R"(","c":")" + kCode + "\"}"), false},
      {"host of 253", record(std::string(253, 'a'), 22, kKey, kCode), true},
      {"host of 254", record(std::string(254, 'a'), 22, kKey, kCode), false},
      {"host very long", record(std::string(100000, 'a'), 22, kKey, kCode), false},
      {"IPv6 bare", record("2001:db8::1", 22, kKey, kCode), true},
      {"IPv6 bracketed", record("[2001:db8::1]", 22, kKey, kCode), true},
      {"IPv4", record("192.168.10.4", 22, kKey, kCode), true},
      {"host empty", record("", 22, kKey, kCode), false},
      {"host with blank", record("a host", 22, kKey, kCode), false},
      {"host with underscore", record("a_host", 22, kKey, kCode), false},
      {"host non-ASCII", record("hüst.example", 22, kKey, kCode), false},
      {"host as number", record(42, 22, kKey, kCode), false},
      {"code with O and I", record("h", 22, kKey, "OIOIO-IOIOI-ABCDE-Z2345"), true},
      {"code lower case", record("h", 22, kKey, "abcde-fghjk-lmnpq-rstuv"), false},
      {"code with 0", record("h", 22, kKey, "ABCD0-FGHJK-LMNPQ-RSTUV"), false},
      {"code with 1", record("h", 22, kKey, "ABCDE-FGHJ1-LMNPQ-RSTUV"), false},
      {"code groups of four", record("h", 22, kKey, "ABCD-FGHJ-LMNP-RSTU"), false},
      {"code without dashes", record("h", 22, kKey, "ABCDEFGHJKLMNPQRSTUV"), false},
      {"code five groups", record("h", 22, kKey, kCode + "-WXYZ2"), false},
      {"code absent", wrap(R"({"h":"h","p":22,"k":")" + kKey + "\"}"), false},
      {"key without comment", record("h", 22, kKey, kCode), true},
      {"ECDSA key", record("h", 22, kKeyEcdsa, kCode), true},
      {"key type only", record("h", 22, "ssh-ed25519", kCode), false},
      {"key type differs from data", record("h", 22, "ssh-rsa" + kKey.substr(11), kCode), false},
      {"key data truncated", record("h", 22, kKey.substr(0, kKey.size() - 8), kCode), false},
      {"key data not base64", record("h", 22, "ssh-ed25519 AAAA$$$$", kCode), false},
      {"key unknown type", record("h", 22, "ssh-foo " + kKey.substr(12), kCode), false},
      {"key empty", record("h", 22, "", kCode), false},
      {"members of another type", record("h", 22, Json::array({kKey}), kCode), false},
      {"further members ignored", wrap(R"({"x":[1,2],"h":"h","p":22,"k":")" + kKey + R"(","c":")" + kCode + "\"}"),
       true},
      {"JSON array", wrap("[1,2]"), false},
      {"not JSON", wrap("hello"), false},
      {"JSON with trailing text", wrap(R"({"h":"h"} x)"), false},
      {"deeply nested JSON", wrap(std::string(200000, '[') + std::string(200000, ']')), false},
      {"nothing after the prefix", "ZDL1-", false},
      {"empty", "", false},
      {"prefix in lower case", "zdl1-" + valid.substr(5), false},
      {"prefix without dash", "ZDL1" + valid.substr(5), false},
      {"another version", "ZDL2-" + valid.substr(5), false},
      {"padding", valid + "=", false},
      {"foreign character", valid.substr(0, 20) + "*" + valid.substr(20), false},
  };
  for (const auto& c : cases) {
    auto r = parseInvitation(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.what;
    // error() is asked only when the text was really refused; a wrong outcome has already been
    // reported above.
    if (!c.ok && !r.ok()) {
      EXPECT_EQ(r.error(), kMsgEn) << c.what;
    }
  }
}

TEST_F(InvitationTest, StandardBase64IsRefused) {
  // A record whose encoding needs the two alphabets' differing symbols and padding.
  Json j;
  j["h"] = "h.example";
  j["p"] = 22;
  // The third byte of a three-byte group gives its low six bits to the last symbol: 62 for "~" and
  // ">", 63 for "?". Standard base64 writes these as "+" and "/", so the run of nine yields such a
  // symbol however the groups fall.
  j["k"] = kKey + " ~~~>>>???";
  j["c"] = kCode;
  const std::string json = j.dump();
  ASSERT_TRUE(parseInvitation(wrap(json)).ok());
  const std::string std64 = base64Encode(json);
  // Without such a symbol the two alphabets would give the same text, and the refusals below would
  // prove nothing about the alphabet.
  ASSERT_NE(std64.find_first_of("+/"), std::string::npos);
  ASSERT_TRUE(parseInvitation(wrap(json + " ")).ok());
  // The three lengths leave each possible remainder when divided by three, so the texts end in no,
  // one and two "=" in some order. Blanks after the record are accepted, as just checked, so the
  // refusal comes from the encoding.
  for (const auto& s : {std64, base64Encode(json + " "), base64Encode(json + "  ")}) {
    auto r = parseInvitation("ZDL1-" + s);
    ASSERT_FALSE(r.ok()) << s;
    EXPECT_EQ(r.error(), kMsgEn);
  }
}

TEST_F(InvitationTest, WhiteSpaceAnywhereIsRemoved) {
  const std::string text = invitationText("zdl.example.net", 2222, kKey + " sim@host", kCode);
  auto plain = parseInvitation(text);
  ASSERT_TRUE(plain.ok());
  const std::string nbsp = "\u00a0", emsp = "\u2003", ideo = "\u3000", lsep = "\u2028";
  // The pieces join without a gap at 3, 13, 33, 40 and 50, so removing the white space restores
  // the text. The first break falls inside the prefix, which means that the blanks must go before
  // the prefix is compared.
  const std::string broken = "  \t" + text.substr(0, 3) + " " + text.substr(3, 10) + "\r\n    " +
                             text.substr(13, 20) + nbsp + text.substr(33, 7) + emsp + ideo + "\n\t" +
                             text.substr(40, 10) + lsep + text.substr(50) + "\n\n";
  auto r = parseInvitation(broken);
  ASSERT_TRUE(r.ok()) << broken;
  EXPECT_EQ(r->h, plain->h);
  EXPECT_EQ(r->p, plain->p);
  EXPECT_EQ(r->k, plain->k);
  EXPECT_EQ(r->c, plain->c);
  // A zero-width space is no white space: it stays and spoils the base64.
  EXPECT_FALSE(parseInvitation(text.substr(0, 10) + "\u200b" + text.substr(10)).ok());
}

TEST_F(InvitationTest, RecordKeepsValuesAsTheyStood) {
  // Parsing checks the key but does not trim it: the blanks around it and the brackets of the host
  // come back unchanged.
  auto r = parseInvitation(record("[::1]", 65535, "  " + kKey + " sim@host  \n", kCode));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->h, "[::1]");
  EXPECT_EQ(r->p, 65535);
  EXPECT_EQ(r->k, "  " + kKey + " sim@host  \n");
  EXPECT_EQ(r->c, kCode);
}

TEST_F(InvitationTest, BuildThenParseRoundTrips) {
  // Building, unlike parsing, trims the white space around the key; the blank between the key and
  // its comment stays.
  const std::string text = invitationText("zdl.example.net", 2222, "\n " + kKey + " sim@host \t", kCode);
  EXPECT_EQ(text.rfind("ZDL1-", 0), 0u);
  // Neither padding nor a symbol of the standard alphabet may appear, since parseInvitation()
  // would refuse its own counterpart's text.
  EXPECT_EQ(text.find_first_of("=+/ \n"), std::string::npos);
  auto json = base64UrlDecode(text.substr(5));
  ASSERT_TRUE(json);
  // The comparison is by bytes, so it also fixes the order h, p, k, c and the absence of blanks.
  EXPECT_EQ(*json, R"({"h":"zdl.example.net","p":2222,"k":")" + kKey + R"( sim@host","c":")" + kCode + "\"}");
  auto r = parseInvitation(text);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->h, "zdl.example.net");
  EXPECT_EQ(r->p, 2222);
  EXPECT_EQ(r->k, kKey + " sim@host");
  EXPECT_EQ(r->c, kCode);
}

TEST_F(InvitationTest, MessageFollowsTheLanguage) {
  ASSERT_TRUE(setLang("de").ok());
  // The lower-case prefix is enough for a refusal; what counts here is the language set at the
  // time of the call.
  auto r = parseInvitation("zdl1-abc");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kMsgDe);
}

TEST(WhiteSpace, TrimAndRemoveUseUnicodeWhiteSpace) {
  EXPECT_EQ(trimWhiteSpace("\u00a0 a b\u3000\n"), "a b");
  EXPECT_EQ(trimWhiteSpace(" \t "), "");
  // The expected text is written as two literals because "\xffd" would be read as one longer hex
  // escape.
  EXPECT_EQ(removeWhiteSpace("a\u2009b\u0085c\xff d"), "abc\xff" "d");  // a stray byte is kept
}

}  // namespace
}  // namespace zdl
