/*
 * Checks JSON text in one pass and, when asked, writes a compact copy or notes where the top-level
 * parts lie. The functions on raw text make a Scanner for each text and run either document or
 * topLevel on it once, as its position only moves forward. The grammar methods start at i_, move
 * it past what they accept and return false at the first error, which ends the scan; output or
 * spans gathered until then are dropped. The two jsonText functions stand apart and read a member
 * of an already decoded object.
 */
#include "json.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace zdl {

namespace {

// A strict recursive-descent scanner over RFC 8259 JSON. With `out` set it
// writes the minified, escaped form as it goes.
class Scanner {
 public:
  Scanner(std::string_view s, std::string* out) : s_(s), out_(out) {}

  bool document() {
    ws();
    if (!value(0)) return false;
    ws();
    // The end test is what refuses a second value, as in "1 2", and what is left of a number such
    // as "01", where number stops after the 0.
    return i_ == s_.size();
  }

  // Positions of the top-level elements (array) or member values (object).
  struct Span {
    // Offsets into the scanned text, each end one past the last byte. The key range includes its
    // quotes and stays 0 for array elements.
    size_t keyBegin, keyEnd, begin, end;
  };
  // Walks the outermost level itself and leaves each element or member value to value(), so nested
  // parts are checked in full but get no span of their own.
  bool topLevel(char open, std::vector<Span>& spans) {
    ws();
    if (i_ >= s_.size() || s_[i_] != open) return false;
    ++i_;
    ws();
    const char close = open == '[' ? ']' : '}';
    if (peek() == close) {
      ++i_;
      ws();
      return i_ == s_.size();
    }
    for (;;) {
      Span sp{0, 0, 0, 0};
      if (open == '{') {
        sp.keyBegin = i_;
        if (!string()) return false;
        sp.keyEnd = i_;
        ws();
        if (!eat(':')) return false;
        ws();
      }
      sp.begin = i_;
      if (!value(1)) return false;
      sp.end = i_;
      spans.push_back(sp);
      ws();
      // After a comma the loop wants another member or element, so a trailing comma fails:
      // string() refuses the closing brace and value() the closing bracket.
      if (eat(',')) { ws(); continue; }
      if (!eat(close)) return false;
      ws();
      return i_ == s_.size();
    }
  }

 private:
  // Bounds the recursion of value, object and array, so that a long run of opening brackets is
  // refused instead of using up the stack.
  static constexpr int kMaxDepth = 512;
  std::string_view s_;
  std::string* out_;
  size_t i_ = 0;

  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  bool eat(char c) {
    // peek also gives '\0' at the end of the text, so the position is tested too.
    if (peek() != c || i_ >= s_.size()) return false;
    ++i_;
    if (out_) out_->push_back(c);
    return true;
  }
  void ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool lit(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    if (out_) out_->append(w);
    return true;
  }
  bool value(int depth) {
    if (depth > kMaxDepth) return false;
    switch (peek()) {
      case '{': return object(depth);
      case '[': return array(depth);
      case '"': return string();
      case 't': return lit("true");
      case 'f': return lit("false");
      case 'n': return lit("null");
      // The end of the text and any stray character land here as well; number refuses them because
      // it finds no digit.
      default: return number();
    }
  }
  bool object(int depth) {
    eat('{');
    ws();
    if (eat('}')) return true;
    for (;;) {
      if (peek() != '"' || !string()) return false;
      ws();
      if (!eat(':')) return false;
      ws();
      if (!value(depth + 1)) return false;
      ws();
      if (eat(',')) { ws(); continue; }
      return eat('}');
    }
  }
  bool array(int depth) {
    eat('[');
    ws();
    if (eat(']')) return true;
    for (;;) {
      if (!value(depth + 1)) return false;
      ws();
      if (eat(',')) { ws(); continue; }
      return eat(']');
    }
  }
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  bool number() {
    size_t b = i_;
    if (peek() == '-') ++i_;
    if (peek() == '0') ++i_;
    else if (digit(peek())) while (digit(peek())) ++i_;
    else return false;
    if (peek() == '.') {
      ++i_;
      if (!digit(peek())) return false;
      while (digit(peek())) ++i_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++i_;
      if (peek() == '+' || peek() == '-') ++i_;
      if (!digit(peek())) return false;
      while (digit(peek())) ++i_;
    }
    // The digits are copied, never converted, so 1.0 or a number beyond the range of a double
    // comes out as it went in.
    if (out_) out_->append(s_.substr(b, i_ - b));
    return true;
  }
  void emitEscape(unsigned cp) {
    static const char* hex = "0123456789abcdef";
    out_->append("\\u");
    for (int sh = 12; sh >= 0; sh -= 4) out_->push_back(hex[(cp >> sh) & 0xf]);
  }
  // Skips, eight bytes at a time, the printable ASCII characters of a string
  // other than the quote and the backslash: a reply that carries a file
  // piece is most of a megabyte of base64, and checking it byte by byte was
  // the largest part of the processor time a download took on this side.
  void plainRun() {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    while (i_ + 8 <= s_.size()) {
      uint64_t x;
      std::memcpy(&x, s_.data() + i_, 8);
      // A byte equal to the quote or the backslash becomes zero in its XOR, which the next step
      // can detect.
      const uint64_t quote = x ^ (ones * '"'), slash = x ^ (ones * '\\');
      // A byte below 0x20, a byte with its high bit set, or a zero byte of
      // the two comparisons sets that byte's high bit here.
      const uint64_t special = (x - ones * 0x20) | x | ((quote - ones) & ~quote) | ((slash - ones) & ~slash);
      // A borrow may also flag the neighbour of a special byte, but never a block of plain ones.
      // Stopping early costs only time, since string() goes on byte by byte.
      if (special & highs) break;
      i_ += 8;
    }
  }

  // Validates UTF-8 as well: a script text must not hold broken sequences.
  bool string() {
    if (!eat('"')) return false;
    for (;;) {
      // With output wanted the run can't be skipped, because each character has to be copied or
      // escaped.
      if (!out_) plainRun();
      if (i_ >= s_.size()) return false;
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') { eat('"'); return true; }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (i_ + 1 >= s_.size()) return false;
        char e = s_[i_ + 1];
        if (e == 'u') {
          if (i_ + 6 > s_.size()) return false;
          // Only the four hex digits are checked; a surrogate escape is not matched with a
          // partner.
          for (size_t k = i_ + 2; k < i_ + 6; ++k)
            if (!std::isxdigit(static_cast<unsigned char>(s_[k]))) return false;
          if (out_) out_->append(s_.substr(i_, 6));
          i_ += 6;
          continue;
        }
        if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) return false;
        if (out_) out_->append(s_.substr(i_, 2));
        i_ += 2;
        continue;
      }
      if (c < 0x80) {
        if (out_) {
          if (c == '<' || c == '>' || c == '&') emitEscape(c);
          else out_->push_back(char(c));
        }
        ++i_;
        continue;
      }
      // Continuation bytes and the leads 0xc0 and 0xc1, which could only start overlong forms,
      // give 0 and are refused.
      int len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
      if (len == 0 || c > 0xf4 || i_ + len > s_.size()) return false;
      // The shift leaves the payload bits of the lead: 0x1f for two bytes, 0x0f for three and 0x07
      // for four.
      unsigned cp = c & (0x3f >> (len - 1));
      for (int k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s_[i_ + k]);
        if ((cc & 0xc0) != 0x80) return false;
        cp = (cp << 6) | (cc & 0x3f);
      }
      // Refuses overlong forms, surrogates and values past U+10FFFF. E0 80 AF, for instance,
      // decodes to 0x2f, which is below 0x800.
      if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
          (cp >= 0xd800 && cp <= 0xdfff))
        return false;
      if (out_) {
        if (cp == 0x2028 || cp == 0x2029) emitEscape(cp);
        else out_->append(s_.substr(i_, len));
      }
      i_ += len;
    }
  }
};

}  // namespace

bool jsonValid(std::string_view text) { return Scanner(text, nullptr).document(); }

std::optional<std::string> jsonMinifyEscape(std::string_view text) {
  std::string out;
  // A first guess only: escaping can make the text longer, as one "<" turns into six bytes.
  out.reserve(text.size());
  if (!Scanner(text, &out).document()) return std::nullopt;
  return out;
}

std::optional<std::vector<std::string>> jsonSplitArray(std::string_view text) {
  std::vector<Scanner::Span> spans;
  if (!Scanner(text, nullptr).topLevel('[', spans)) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(spans.size());
  for (auto& sp : spans) out.emplace_back(text.substr(sp.begin, sp.end - sp.begin));
  return out;
}

std::optional<std::vector<std::optional<std::string_view>>> jsonMembers(std::string_view text,
                                                                         const std::vector<std::string_view>& keys) {
  std::vector<Scanner::Span> spans;
  if (!Scanner(text, nullptr).topLevel('{', spans)) return std::nullopt;
  std::vector<std::optional<std::string_view>> found(keys.size());
  for (auto& sp : spans) {
    auto k = text.substr(sp.keyBegin, sp.keyEnd - sp.keyBegin);
    std::string name;
    // A key without a backslash is its own decoded form, so cutting off the quotes is enough and
    // the JSON decoder is needed only for escaped keys.
    if (k.find('\\') == std::string_view::npos) {
      name = std::string(k.substr(1, k.size() - 2));
    } else {
      auto j = nlohmann::json::parse(k, nullptr, false);
      // A key with a lone surrogate escape passes the scanner but not the decoder; such a member
      // is passed over.
      if (!j.is_string()) continue;
      name = j.get<std::string>();
    }
    // The loop goes on after a match, so a name listed twice in keys fills both places, and a
    // later member of the same name overwrites the earlier one.
    for (size_t i = 0; i < keys.size(); ++i)
      if (name == keys[i]) found[i] = text.substr(sp.begin, sp.end - sp.begin);
  }
  return found;
}

std::optional<std::string> jsonMember(std::string_view text, std::string_view key) {
  auto found = jsonMembers(text, {key});
  if (!found || !(*found)[0]) return std::nullopt;
  return std::string(*(*found)[0]);
}

bool jsonText(const Json& obj, const char* name, std::string& out) {
  // On a value that is no object find gives end(), so the member counts as absent.
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

std::string jsonText(const Json& obj, const char* name) {
  auto it = obj.find(name);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace zdl
