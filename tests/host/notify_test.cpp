// The notification choice in settings.json: stored beside the language, only
// when switched off, and never lost when either setting is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base.h"
#include "i18n.h"
#include "notify.h"
#include "testutil.h"

namespace zdl {
namespace fs = std::filesystem;

namespace {
// An ofstream does not create missing folders and fails silently without them, so the data folder
// is made first.
void writeSettings(const char* text) {
  fs::create_directories(dataDir());
  std::ofstream(dataDir({"settings.json"})) << text;
}
std::string settings() { return test::slurp(dataDir({"settings.json"})); }
}  // namespace

TEST(Notify, LoadSettingsTakesOnlyAnExplicitFalseAsOff) {
  test::BaseDir b;
  struct Case {
    const char* file;  // nullptr: no file
    bool on;
  } cases[] = {
      {nullptr, true},
      {R"({"lang":"en"})", true},
      {R"({"lang":"en","notify":false})", false},
      {R"({"notify":true})", true},
      {R"({"notify":"false"})", true},
      {R"({"notify":0})", true},
      {"not json", true},
  };
  for (const auto& c : cases) {
    // Clearing the whole folder keeps the file of the previous row from standing in for a row with
    // no file.
    fs::remove_all(dataDir());
    if (c.file) writeSettings(c.file);
    loadSettings();
    EXPECT_EQ(notifyOn(), c.on) << (c.file ? c.file : "(none)");
    EXPECT_EQ(notifyState(false)["on"], c.on);
  }
  loadSettings();
}

TEST(Notify, TheChoiceIsWrittenBesideTheLanguageOnlyWhenOff) {
  test::BaseDir b;
  ASSERT_TRUE(setLang("de").ok());
  ASSERT_TRUE(setNotify(false).ok());
  EXPECT_FALSE(notifyOn());
  // The exact text pins the two-space indent, the order of the members and the absence of a final
  // newline.
  EXPECT_EQ(settings(), "{\n  \"lang\": \"de\",\n  \"notify\": false\n}");
  // A language switch keeps the choice; switching on again leaves the file as
  // an older version writes it.
  ASSERT_TRUE(setLang("en").ok());
  EXPECT_EQ(settings(), "{\n  \"lang\": \"en\",\n  \"notify\": false\n}");
  ASSERT_TRUE(setNotify(true).ok());
  EXPECT_TRUE(notifyOn());
  EXPECT_EQ(settings(), "{\n  \"lang\": \"en\"\n}");
  // The file now has no notify member, so this load shows that its absence reads back as on.
  loadSettings();
  EXPECT_TRUE(notifyOn());
}

TEST(Notify, MembersOfOtherVersionsSurviveEitherWrite) {
  test::BaseDir b;
  writeSettings(R"({"zoom":1.5,"lang":"de","later":{"a":[1,2]}})");
  ASSERT_TRUE(setNotify(false).ok());
  // Existing members keep their order and the new one goes last; a rewrite with sorted keys would
  // put lang before zoom and fail here.
  EXPECT_EQ(settings(), "{\n  \"zoom\": 1.5,\n  \"lang\": \"de\",\n  \"later\": {\n    \"a\": [\n      1,\n      2\n    ]\n  },\n"
                        "  \"notify\": false\n}");
  ASSERT_TRUE(setLang("en").ok());
  auto j = nlohmann::json::parse(settings());
  EXPECT_EQ(j["zoom"], 1.5);
  EXPECT_EQ(j["lang"], "en");
  EXPECT_EQ(j["later"]["a"][1], 2);
  EXPECT_EQ(j["notify"], false);
  // A file that is no record is replaced by one.
  writeSettings("[1,2]");
  ASSERT_TRUE(setNotify(false).ok());
  // An array has no named members to carry over, so the new record holds the choice alone.
  EXPECT_EQ(settings(), "{\n  \"notify\": false\n}");
  ASSERT_TRUE(setNotify(true).ok());
  (void)setLang("en");
}

TEST(Notify, AChoiceThatCannotBeStoredDoesNotHold) {
  test::TempDir t;
  // A regular file at the folder's path makes the write fail even for root, which permission bits
  // would not stop.
  std::ofstream(t / "data") << "a file where the folder should be";
  setBase(t.path());
  loadSettings();
  // Without this starting point the last check could not tell a kept choice from a changed one.
  ASSERT_TRUE(notifyOn());
  EXPECT_FALSE(setNotify(false).ok());
  EXPECT_TRUE(notifyOn());
}

TEST(Notify, TheWayFollowsTheWindow) {
  EXPECT_EQ(notifyState(true)["way"], "browser");
  EXPECT_EQ(notifyState(false)["way"], "desktop");
}

}  // namespace zdl
