#pragma once
// Raw JSON that passes through the host unchanged. One small scanner validates
// it, drops insignificant white space and escapes what must not reach a
// script text raw, without ever re-encoding numbers or reordering members.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zdl {

using Json = nlohmann::ordered_json;

// A JSON text kept as it came; empty means absent.
struct RawJson {
  std::string text;
};

// True when `text` is exactly one JSON value (white space around allowed).
bool jsonValid(std::string_view text);

// The value with insignificant white space removed and "<", ">", "&",
// U+2028 and U+2029 written as \u escapes, so it can stand inside a script
// element and as a script expression. Numbers, member order and content stay
// as they are. Returns nullopt for text that is not one JSON value.
std::optional<std::string> jsonMinifyEscape(std::string_view text);

// The raw texts of the elements of a JSON array; nullopt when `text` is not
// an array.
std::optional<std::vector<std::string>> jsonSplitArray(std::string_view text);

// The raw text of member `key` of a JSON object; nullopt when `text` is not
// an object or has no such member (the last occurrence wins, as in decoders).
std::optional<std::string> jsonMember(std::string_view text, std::string_view key);
// The same for several keys in one pass over the text (a reply envelope that
// carries a file piece is read once, not once per member): the views point
// into `text`. nullopt when `text` is not an object; a key it lacks stays
// nullopt in the answer.
std::optional<std::vector<std::optional<std::string_view>>> jsonMembers(std::string_view text,
                                                                         const std::vector<std::string_view>& keys);

// Member `name` of a decoded object as text: absent or null keep `out` as it
// is; false when the member has another type.
bool jsonText(const Json& obj, const char* name, std::string& out);
// Member `name` of a decoded object as text; "" when it is absent or no text.
std::string jsonText(const Json& obj, const char* name);

}  // namespace zdl
