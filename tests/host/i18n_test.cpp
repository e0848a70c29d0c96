/*
 * Checks how the interface language is chosen: from the environment, from settings.json in the
 * data folder, and from the setup command line. The language is state of the whole process, so
 * lang() and L() answer by what setLang() or loadSettings() set last, and a test sets it before it
 * asks. Tests that store a record work under a base folder of their own, where they compare the
 * file byte for byte. The thread tests switch the language from several threads and expect a valid
 * code and one whole record.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "base.h"
#include "i18n.h"
#include "setuprun.h"
#include "testutil.h"

namespace zdl {
namespace fs = std::filesystem;

namespace {
// There is no destructor: the values stay in the environment after the object is gone, until they
// are set again.
struct LangEnv {
  LangEnv(const char* lcAll, const char* lcMsg, const char* lang) {
    set("LC_ALL", lcAll);
    set("LC_MESSAGES", lcMsg);
    set("LANG", lang);
  }
  static void set(const char* k, const char* v) {
    test::setEnv(k, v);
  }
};
}  // namespace

#ifndef _WIN32  // Windows asks GetUserDefaultUILanguage, not the environment
TEST(Lang, SystemLanguageFromTheEnvironment) {
  // LC_ALL goes before LC_MESSAGES and that before LANG. An empty value is passed over, so "" with
  // "de_DE" gives "de", but "C" counts as a choice and gives "en" despite a German LANG. The code
  // must end after two letters: "de@euro" is German, "dea_XX" is not.
  struct Case {
    const char *all, *msg, *lang, *want;
  } cases[] = {
      {nullptr, nullptr, "de_AT.UTF-8", "de"}, {nullptr, nullptr, "de_CH", "de"},
      {nullptr, nullptr, "de", "de"},          {nullptr, nullptr, "en_US.UTF-8", "en"},
      {nullptr, nullptr, "fr_FR", "en"},       {nullptr, nullptr, nullptr, "en"},
      {"C", nullptr, "de_DE.UTF-8", "en"},     {"", "de_DE", "en_GB", "de"},
      {nullptr, nullptr, "dea_XX", "en"},      {nullptr, nullptr, "de@euro", "de"},
  };
  for (const auto& c : cases) {
    LangEnv e(c.all, c.msg, c.lang);
    EXPECT_EQ(systemLang(), c.want) << (c.all ? c.all : "-") << " " << (c.msg ? c.msg : "-") << " "
                                    << (c.lang ? c.lang : "-");
  }
}
#endif

TEST(Lang, LoadSettingsTakesOnlyExactCodes) {
  test::BaseDir b;
  // A German system makes the fallback "de", which tells it apart from a stored "en".
  LangEnv e(nullptr, nullptr, "de_DE.UTF-8");
  struct Case {
    const char* file;  // nullptr: no file
    const char* want;
  } cases[] = {
      {nullptr, "de"}, {R"({"lang":"en"})", "en"}, {R"({"lang":"fr"})", "de"}, {R"({"lang":"DE"})", "de"},
      {R"({"lang":"en","x":1})", "en"}, {"not json", "de"}, {R"(["en"])", "de"}, {R"({"lang":1})", "de"},
  };
  for (const auto& c : cases) {
    // Without this, the case with no file would read the record of an earlier run.
    fs::remove_all(dataDir());
    if (c.file) {
      fs::create_directories(dataDir());
      // The temporary stream is closed at the end of the statement, so the bytes are on file
      // before loadSettings() reads them.
      std::ofstream(dataDir({"settings.json"})) << c.file;
    }
    loadSettings();
    EXPECT_EQ(lang(), c.want) << (c.file ? c.file : "(none)");
    if (c.file) { EXPECT_EQ(test::slurp(dataDir({"settings.json"})), c.file) << "rewritten at start"; }
  }
}

TEST(Lang, SetLangStoresTheRecord) {
  test::BaseDir b;
  // An unknown code given to setLang() becomes "en", whereas an unknown code in the file falls
  // back to the system language.
  struct Case {
    const char *in, *want;
  } cases[] = {{"de", "de"}, {"fr", "en"}, {"DE", "en"}, {"", "en"}, {"en", "en"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(setLang(c.in).ok());
    EXPECT_EQ(lang(), c.want);
    EXPECT_EQ(test::slurp(dataDir({"settings.json"})), std::string("{\n  \"lang\": \"") + c.want + "\"\n}");
  }
  // The last case above left "en" set, so L() answers its second text.
  EXPECT_EQ(L("ja", "yes"), "yes");
  ASSERT_TRUE(setLang("de").ok());
  EXPECT_EQ(L("ja", "yes"), "ja");
  struct stat st {};
  ::stat(dataDir({"settings.json"}).c_str(), &st);
  // The mask drops the file type bits; what remains must be access for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::stat(dataDir().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Lang, SetLangFailsButSwitchesWhenDataCannotBeWritten) {
  test::TempDir t;
  // A plain file holds the name of the data folder, so the folder cannot be made and storing
  // fails.
  std::ofstream(t / "data") << "a file where the folder should be";
  setBase(t.path());
  ASSERT_TRUE(setLang("en").ok() == false);
  auto st = setLang("de");
  EXPECT_FALSE(st.ok());
  // The switch holds for the running process although the record could not be stored.
  EXPECT_EQ(lang(), "de");
  (void)setLang("en");
}

TEST(Lang, ReadersAndWritersAtOnce) {
  test::BaseDir b;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      auto l = lang();
      ASSERT_TRUE(l == "de" || l == "en");
    }
  });
  for (int i = 0; i < 200; ++i) (void)setLang(i % 2 ? "de" : "en");
  // The reader loops until it sees this flag, so it must be set before join(), which would
  // otherwise wait forever.
  stop = true;
  reader.join();
}

TEST(Setup, CommandLineCases) {
  // "--setup" counts as the first argument only. Of several "--lang" pairs the last one decides,
  // and a "--lang" without a value stores nothing.
  struct Case {
    std::vector<std::string> args;
    bool setup;
    const char* stored;  // nullptr: no settings file
  } cases[] = {
      {{"--setup", "--lang", "en"}, true, "en"},
      {{"--setup", "--lang", "de"}, true, "de"},
      {{"--setup"}, true, nullptr},
      {{"--lang", "en", "--setup"}, false, nullptr},
      {{"--setup", "--lang", "fr", "--lang", "de"}, true, "de"},
      {{"--setup", "--lang", "de", "--lang", "en"}, true, "en"},
      {{"--setup", "--lang"}, true, nullptr},
      {{"--setup", "x", "--lang", "--lang", "de"}, true, nullptr},  // "--lang" is the first one's value
      {{}, false, nullptr},
      {{"--browser"}, false, nullptr},
  };
  for (const auto& c : cases) {
    test::BaseDir b;
    EXPECT_EQ(setupRun(c.args), c.setup);
    const std::string f = dataDir({"settings.json"});
    if (c.stored) { EXPECT_EQ(test::slurp(f), std::string("{\n  \"lang\": \"") + c.stored + "\"\n}"); }
    else { EXPECT_FALSE(fs::exists(f)); }
    EXPECT_FALSE(fs::exists(dataDir({"webview"})));
  }
}

}  // namespace zdl

namespace zdl {
TEST(Lang, ConcurrentSwitchesAllSucceed) {
  test::BaseDir b;
  std::vector<std::thread> ts;
  std::atomic<int> failed{0};
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&, i] {
      for (int k = 0; k < 20; ++k)
        if (!setLang(i % 2 ? "de" : "en").ok()) ++failed;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(failed, 0);
  // Either language may have been written last, but the file must hold one whole record, not a mix
  // of two.
  auto text = test::slurp(dataDir({"settings.json"}));
  EXPECT_TRUE(text == "{\n  \"lang\": \"de\"\n}" || text == "{\n  \"lang\": \"en\"\n}") << text;
  (void)setLang("en");
}
}  // namespace zdl
