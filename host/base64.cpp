/*
 * Converts between bytes and base64 text for the standard and the URL-safe alphabet. Both
 * directions share one routine each, steered by an alphabet or its reverse table. Standard text
 * first has its length checked and its padding cut off; URL-safe text goes straight to the symbol
 * decoder, where "=" is a foreign character. Empty input is valid both ways and gives empty
 * output.
 */
#include "base64.h"

#include <array>
#include <cstdint>

namespace zdl {

namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Inverts an alphabet at compile time. With 256 entries, each unsigned byte value is a valid
// index, and -1 marks those that are no symbol.
constexpr std::array<int8_t, 256> table(const char* alphabet) {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kStdRev = table(kStd);
constexpr auto kUrlRev = table(kUrl);

std::string encode(std::string_view in, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    // The uint8_t casts matter where char is signed: a byte from 0x80 up would otherwise extend
    // its sign over its neighbours' bits.
    uint32_t v = uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  size_t rest = in.size() - i;
  if (rest) {
    // One byte left gives two symbols, two give three. "M" (77) becomes 19 and 16, so "TQ", and 3
    // - 1 = 2 padding signs make it "TQ==".
    uint32_t v = uint32_t(uint8_t(in[i])) << 16;
    if (rest == 2) v |= uint32_t(uint8_t(in[i + 1])) << 8;
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    if (rest == 2) out += alphabet[(v >> 6) & 63];
    if (pad) out.append(3 - rest, '=');
  }
  return out;
}

// Decodes symbols only (no padding) into `out`; a final group of one symbol
// is no byte. Whole groups of four go at once: a symbol outside the
// alphabet looks up as -1, which sets the high bits of the group's value.
std::optional<size_t> decodeSymbolsTo(std::string_view in, const std::array<int8_t, 256>& rev, char* out) {
  if (in.size() % 4 == 1) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const size_t whole = in.size() / 4 * 4;
  char* o = out;
  for (size_t i = 0; i < whole; i += 4) {
    const int32_t v = int32_t(rev[p[i]]) << 18 | int32_t(rev[p[i + 1]]) << 12 | int32_t(rev[p[i + 2]]) << 6 |
                      int32_t(rev[p[i + 3]]);
    // A single -1 makes the combined value negative, so one test covers four symbols. On failure,
    // earlier groups are already in `out`, so callers must discard it.
    if ((rev[p[i]] | rev[p[i + 1]] | rev[p[i + 2]] | rev[p[i + 3]]) < 0) return std::nullopt;
    o[0] = char(v >> 16);
    o[1] = char(v >> 8);
    o[2] = char(v);
    o += 3;
  }
  // The tail has two or three symbols: 12 bits give one byte, 18 give two, and the 4 or 2 bits
  // left over are dropped.
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = whole; i < in.size(); ++i) {
    int v = rev[p[i]];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *o++ = char((acc >> bits) & 0xff);
    }
  }
  return size_t(o - out);
}

std::optional<std::string> decodeSymbols(std::string_view in, const std::array<int8_t, 256>& rev) {
  // The tail adds at most two bytes: 7 symbols need 3 + 2 = 5. The real count then trims the
  // string.
  std::string out(in.size() / 4 * 3 + 2, '\0');
  auto n = decodeSymbolsTo(in, rev, out.data());
  if (!n) return std::nullopt;
  out.resize(*n);
  return out;
}

// The symbols of standard base64 with its padding cut off; nullopt when the
// length or the padding is wrong.
std::optional<std::string_view> unpadded(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // At most two signs are cut, so "====" leaves "==", which then fails in the table lookup.
  size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  return text.substr(0, text.size() - pad);
}

}  // namespace

std::string base64Encode(std::string_view bytes, bool pad) { return encode(bytes, kStd, pad); }
std::string base64UrlEncode(std::string_view bytes) { return encode(bytes, kUrl, false); }

std::optional<std::string> base64Decode(std::string_view text) {
  auto symbols = unpadded(text);
  if (!symbols) return std::nullopt;
  return decodeSymbols(*symbols, kStdRev);
}

std::optional<size_t> base64DecodeTo(std::string_view text, char* out) {
  auto symbols = unpadded(text);
  if (!symbols) return std::nullopt;
  return decodeSymbolsTo(*symbols, kStdRev, out);
}

std::optional<std::string> base64UrlDecode(std::string_view text) { return decodeSymbols(text, kUrlRev); }

}  // namespace zdl
