#pragma once
// The invitation: the one text with which a new member gets access.
// "ZDL1-" followed by the URL-safe base64 (no padding) of a compact JSON
// object {h, p, k, c}: the management service's host and SSH port, its
// public host key (pinned from then on) and a one-time code.
#include <regex>
#include <string>
#include <string_view>

#include "result.h"

namespace zdl {

struct Invitation {
  std::string h;  // host name or address
  int p = 0;      // SSH port
  std::string k;  // host key, one authorized-keys line, as it stood
  std::string c;  // one-time code
};

// Whole-text patterns: 1 to 253 of ASCII letters, digits, ".", "-", ":", "[",
// "]"; four groups of five of A–Z and 2–9 joined by "-".
const std::regex& hostRe();
const std::regex& codeRe();

// White space anywhere (Unicode's, as mail and chat programs insert it) is
// removed first; then the prefix, the base64, the JSON and each member are
// checked in that order. Every failure gives the same bilingual message.
Result<Invitation> parseInvitation(std::string_view text);

// The text to hand over; checks nothing. The host key is trimmed.
std::string invitationText(const std::string& host, int port, const std::string& hostKey, const std::string& code);

// Unicode white space (the White_Space property) removed everywhere, or only
// at both ends.
std::string removeWhiteSpace(std::string_view s);
std::string trimWhiteSpace(std::string_view s);

}  // namespace zdl
