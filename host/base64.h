#pragma once
// Base64 in the two forms the program meets: the standard alphabet with
// padding (key files, public keys, fingerprints) and the URL- and
// file-name-safe alphabet without padding (invitations). Decoders are strict:
// any character outside the form fails.
#include <optional>
#include <string>
#include <string_view>

namespace zdl {

std::string base64Encode(std::string_view bytes, bool pad = true);
std::string base64UrlEncode(std::string_view bytes);  // no padding

// Standard alphabet, length a multiple of 4, "=" only as the final padding.
std::optional<std::string> base64Decode(std::string_view text);
// The same straight into `out`, which has room for base64DecodedMax(text)
// bytes: one pass that checks and decodes, for pieces of files that are
// written or assembled without another copy. Answers the bytes written.
std::optional<size_t> base64DecodeTo(std::string_view text, char* out);
inline size_t base64DecodedMax(std::string_view text) { return text.size() / 4 * 3; }
// URL-safe alphabet ("-", "_"), no padding: "=", "+", "/" fail like any other
// foreign character.
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace zdl
