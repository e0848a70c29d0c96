/*
 * Turns the data a new member needs into one pasteable text and back. Reading peels the layers in
 * order (white space, prefix, base64, JSON, then each member), and a record is returned only once
 * the last check has passed. Writing builds the same layers without checking. Both white space
 * functions step through the text with one lenient UTF-8 reader, so they agree on what to drop and
 * keep broken bytes as they are.
 */
#include "invitation.h"

#include <cstdint>

#include "base64.h"
#include "i18n.h"
#include "json.h"
#include "sshkey.h"

namespace zdl {

namespace {

constexpr std::string_view kPrefix = "ZDL1-";
constexpr size_t kHostMax = 253;
// Four groups of five characters and the three dashes between them: 4 * 5 + 3 = 23.
constexpr size_t kCodeLen = 23;

bool isWhiteSpace(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0d) || cp == 0x20 || cp == 0x85 || cp == 0xa0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 || cp == 0x2029 || cp == 0x202f || cp == 0x205f ||
         cp == 0x3000;
}

// Length of the UTF-8 sequence at s[i] and its code point; an invalid
// sequence is one byte that is no white space.
size_t nextCodePoint(std::string_view s, size_t i, uint32_t& cp) {
  const auto b = uint8_t(s[i]);
  size_t n = b < 0x80 ? 1 : (b & 0xe0) == 0xc0 ? 2 : (b & 0xf0) == 0xe0 ? 3 : (b & 0xf8) == 0xf0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    cp = 0xfffd;
    return 1;
  }
  // For the bytes E2 80 83 the lead leaves 2, and the two continuation bytes make it 0x80 and then
  // 0x2003, which isWhiteSpace accepts.
  cp = n == 1 ? b : n == 2 ? (b & 0x1f) : n == 3 ? (b & 0x0f) : (b & 0x07);
  for (size_t k = 1; k < n; ++k) {
    const auto c = uint8_t(s[i + k]);
    if ((c & 0xc0) != 0x80) {
      cp = 0xfffd;
      return 1;
    }
    cp = cp << 6 | (c & 0x3f);
  }
  return n;
}

std::string invalid() {
  return L("Das ist keine gültige Einladung – bitte den ganzen Text ab „ZDL1-“ einfügen",
           "This is not a valid invitation – please paste the whole text starting with “ZDL1-”");
}

// A member of the record: absent and null keep the empty value; any other
// type than the table's fails.

bool getInt(const Json& obj, const char* name, int& out) {
  // An absent port leaves the 0 of a new Invitation, which the range check in parseInvitation then
  // refuses.
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return true;
  if (it->is_number_unsigned()) {
    uint64_t v = it->get<uint64_t>();
    out = v > 0x7fffffff ? -1 : int(v);  // out of every range checked later
    return true;
  }
  if (it->is_number_integer()) {
    int64_t v = it->get<int64_t>();
    out = (v > 0x7fffffff || v < -0x7fffffff) ? -1 : int(v);
    return true;
  }
  return false;
}

}  // namespace

const std::regex& hostRe() {
  static const std::regex re(R"([A-Za-z0-9.:\[\]-]{1,253})");
  return re;
}

const std::regex& codeRe() {
  static const std::regex re(R"([A-Z2-9]{5}(-[A-Z2-9]{5}){3})");
  return re;
}

std::string removeWhiteSpace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = nextCodePoint(s, i, cp);
    if (!isWhiteSpace(cp)) out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string trimWhiteSpace(std::string_view s) {
  size_t begin = 0, end = s.size();
  while (begin < end) {
    uint32_t cp;
    size_t n = nextCodePoint(s, begin, cp);
    if (!isWhiteSpace(cp)) break;
    begin += n;
  }
  // Walk forward to find the start of the trailing white space run.
  size_t lastNonSpace = begin;
  for (size_t i = begin; i < end;) {
    uint32_t cp;
    size_t n = nextCodePoint(s, i, cp);
    i += n;
    // Here i already stands behind the character, so " a b " ends with begin 1 and lastNonSpace 4,
    // which gives "a b". For nothing but white space both equal the size and the result is empty.
    if (!isWhiteSpace(cp)) lastNonSpace = i;
  }
  return std::string(s.substr(begin, lastNonSpace - begin));
}

Result<Invitation> parseInvitation(std::string_view input) {
  const std::string text = removeWhiteSpace(input);
  if (text.compare(0, kPrefix.size(), kPrefix) != 0) return fail(invalid());
  auto raw = base64UrlDecode(std::string_view(text).substr(kPrefix.size()));
  if (!raw) return fail(invalid());
  // With exceptions turned off, broken JSON comes back as a discarded value, which is no object
  // and so fails the next test.
  Json j = Json::parse(*raw, nullptr, false);
  if (!j.is_object()) return fail(invalid());
  Invitation inv;
  if (!jsonText(j, "h", inv.h) || !getInt(j, "p", inv.p) || !jsonText(j, "k", inv.k) || !jsonText(j, "c", inv.c))
    return fail(invalid());
  // The length is checked before the pattern, which never sees long input.
  if (inv.h.size() > kHostMax || !std::regex_match(inv.h, hostRe())) return fail(invalid());
  if (inv.p < 1 || inv.p > 65535) return fail(invalid());
  if (inv.c.size() != kCodeLen || !std::regex_match(inv.c, codeRe())) return fail(invalid());
  // Only whether the key parses matters here; the text is kept. Its inner spaces outlast
  // removeWhiteSpace because they were inside the base64 at that point.
  if (!parseAuthorizedKey(inv.k)) return fail(invalid());
  return inv;
}

std::string invitationText(const std::string& host, int port, const std::string& hostKey, const std::string& code) {
  Json rec;
  rec["h"] = host;
  rec["p"] = port;
  rec["k"] = trimWhiteSpace(hostKey);
  rec["c"] = code;
  // The replace handler writes U+FFFD for broken UTF-8, where the default one would throw.
  return std::string(kPrefix) + base64UrlEncode(rec.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace zdl
