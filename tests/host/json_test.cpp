/*
 * Checks the helpers that work on JSON as raw text: validating, minifying with escapes, splitting
 * an array and finding a member. They give back pieces of the input instead of parsed values, so
 * numbers keep their spelling and members their order. Input that is not exactly one valid value
 * gives false or no result.
 */
#include <gtest/gtest.h>

#include "json.h"

namespace zdl {

TEST(RawJson, MinifyEscapeKeepsContentExactly) {
  // 1e400 is beyond a double and the long integer beyond 64 bits, so both survive only as text.
  // "<", ">", "&", U+2028 and U+2029 become escapes; other characters outside ASCII stay as they
  // are.
  struct Case {
    std::string in, want;
  } cases[] = {
      {R"( { "b" : 1.10 , "a" : [ 1e400, -0, 12345678901234567890123 ] } )",
       R"({"b":1.10,"a":[1e400,-0,12345678901234567890123]})"},
      {R"("</script><!--&")", R"("\u003c/script\u003e\u003c!--\u0026")"},
      {"\"a\xe2\x80\xa8" "b\xe2\x80\xa9\"", R"("a\u2028b\u2029")"},
      {R"("tab\t and \u00e4 \" stay")", R"("tab\t and \u00e4 \" stay")"},
      {"\"\xf0\x9f\x98\x80 \xc3\xa4\"", "\"\xf0\x9f\x98\x80 \xc3\xa4\""},
      {"null", "null"},
      {"\n[\r\n]\t", "[]"},
  };
  for (const auto& c : cases) {
    auto got = jsonMinifyEscape(c.in);
    ASSERT_TRUE(got) << c.in;
    EXPECT_EQ(*got, c.want);
  }
}

TEST(RawJson, RefusesWhatIsNotOneValue) {
  for (const char* bad : {"", " ", "{", "[1,]", "{\"a\":1,}", "01", "1.", "-", "\"\x01\"", "\"\xc3\"",
                          "\"\xed\xa0\x80\"", "tru", "[] []", "{'a':1}", "\"\\x\"", "\"\\u12g4\"", "NaN"}) {
    EXPECT_FALSE(jsonValid(bad)) << bad;
    EXPECT_FALSE(jsonMinifyEscape(bad)) << bad;
  }
  // Nesting this deep must end in a plain refusal, not in an exhausted stack.
  std::string deep(100000, '[');
  EXPECT_FALSE(jsonValid(deep));
}

TEST(RawJson, SplitArrayGivesRawElements) {
  // Blanks around an element are dropped, those inside it stay.
  auto parts = jsonSplitArray(R"( [ "gs.list" , 7 , [ {"a" : 1.50} , null ] ] )");
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 3u);
  EXPECT_EQ((*parts)[0], R"("gs.list")");
  EXPECT_EQ((*parts)[1], "7");
  EXPECT_EQ((*parts)[2], R"([ {"a" : 1.50} , null ])");
  // An empty array is a result with no elements, unlike the refusals below, which give no result.
  EXPECT_EQ(jsonSplitArray("[]")->size(), 0u);
  EXPECT_FALSE(jsonSplitArray("{}"));
  EXPECT_FALSE(jsonSplitArray("[1,]"));
}

TEST(RawJson, MemberGivesTheRawValue) {
  const std::string env = R"({"ok":true,"data":{"z":1,"a":[1.0]},"error":"x"})";
  EXPECT_EQ(*jsonMember(env, "data"), R"({"z":1,"a":[1.0]})");
  EXPECT_EQ(*jsonMember(env, "ok"), "true");
  EXPECT_FALSE(jsonMember(env, "none"));
  EXPECT_EQ(*jsonMember(R"({"d\u0061ta":2})", "data"), "2");
  EXPECT_EQ(*jsonMember(R"({"a":1,"a":2})", "a"), "2");
  EXPECT_FALSE(jsonMember("[1]", "a"));
}

// Long runs of plain characters are checked eight bytes at a time: a foreign
// byte is found wherever it stands in such a run.
TEST(RawJson, LongStringsAreCheckedAtEveryPosition) {
  const std::string plain(40, 'A');
  struct Case {
    std::string inner;
    bool valid;
  } cases[] = {
      {"\x01", false}, {"\x1f", false}, {"\xff", false}, {"\xc3", false}, {"\"", false}, {"\\", false},
      {"\\\"", true},  {"\\\\", true},  {"\xc3\xa4", true}, {"\xe2\x80\x8f", true}, {" ", true}, {"~", true},
  };
  for (const auto& c : cases)
    for (size_t at = 0; at <= 17; ++at) {
      // Offsets 0 to 17 move the piece through two blocks of eight and into a third. The plain run
      // behind it matters too: a lone backslash becomes the invalid escape \A, and \xc3 lacks its
      // second byte.
      const std::string text = "{\"data\":\"" + plain.substr(0, at) + c.inner + plain + "\"}";
      EXPECT_EQ(jsonValid(text), c.valid) << "at " << at << ": " << c.inner;
      EXPECT_EQ(jsonMember(text, "data").has_value(), c.valid) << "at " << at << ": " << c.inner;
    }
}

}  // namespace zdl
