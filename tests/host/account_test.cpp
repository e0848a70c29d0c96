#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "account.h"
#include "base.h"
#include "i18n.h"
#include "testutil.h"

namespace zdl {
namespace {
namespace fs = std::filesystem;

class AccountTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(setLang("en").ok()); }
  void TearDown() override { clearSigner(); }
  test::BaseDir base;
};

Account sample() {
  Account a;
  a.host = "zdl.example.net";
  a.port = 2222;
  a.hostKey = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFDmCYJa2Ch+qVzz7jcthF2ZcA1aSkk1G0j7Bu0z8hPh";
  a.key = "-----BEGIN OPENSSH PRIVATE KEY-----\nx\n-----END OPENSSH PRIVATE KEY-----\n";
  a.fingerprint = "SHA256:abc";
  a.name = "Jörg";
  a.community = "Nordlicht";
  return a;
}

TEST_F(AccountTest, SavedFileFormat) {
  ASSERT_TRUE(saveAccount(sample()).ok());
  EXPECT_EQ(test::slurp(accountPath()),
            "{\n"
            "  \"host\": \"zdl.example.net\",\n"
            "  \"port\": 2222,\n"
            "  \"hostKey\": \"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFDmCYJa2Ch+qVzz7jcthF2ZcA1aSkk1G0j7Bu0z8hPh\",\n"
            "  \"key\": \"-----BEGIN OPENSSH PRIVATE KEY-----\\nx\\n-----END OPENSSH PRIVATE KEY-----\\n\",\n"
            "  \"fingerprint\": \"SHA256:abc\",\n"
            "  \"name\": \"Jörg\",\n"
            "  \"community\": \"Nordlicht\"\n"
            "}");
  struct stat st {};
  ASSERT_EQ(::stat(dataDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(accountPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto back = loadAccount();
  EXPECT_TRUE(back.exists);
  EXPECT_EQ(back.account.host, "zdl.example.net");
  EXPECT_EQ(back.account.port, 2222);
  EXPECT_EQ(back.account.name, "Jörg");
  EXPECT_EQ(back.account.key, sample().key);
}

TEST_F(AccountTest, WhenAnAccountExists) {
  struct Case {
    const char* what;
    const char* text;  // nullptr: no file
    bool exists;
    const char* host;
  } cases[] = {
      {"no file", nullptr, false, ""},
      {"empty file", "", false, ""},
      {"not JSON", "{\"host\": ", false, ""},
      {"an array", "[]", false, ""},
      {"empty key", R"({"host":"h","port":22,"hostKey":"k","key":"","name":"n"})", false, "h"},
      {"key missing", R"({"host":"h","port":22})", false, "h"},
      {"only a key", R"({"key":"K"})", true, ""},
      {"further members", R"({"key":"K","host":"h","extra":[1]})", true, "h"},
      {"member of another type", R"({"key":"K","host":"h","port":"22"})", false, "h"},
      {"key of another type", R"({"key":7,"host":"h"})", false, "h"},
  };
  for (const auto& c : cases) {
    fs::remove(accountPath());
    if (c.text) {
      ASSERT_TRUE(makeDirs(dataDir()).ok());
      ASSERT_TRUE(writeFileAtomic(accountPath(), c.text).ok());
    }
    auto a = loadAccount();
    EXPECT_EQ(a.exists, c.exists) << c.what;
    EXPECT_EQ(a.account.host, c.host) << c.what;
  }
}

TEST_F(AccountTest, FailedWriteLeavesThePreviousFile) {
  ASSERT_TRUE(saveAccount(sample()).ok());
  const std::string before = test::slurp(accountPath());
  // The sibling's name is taken by a folder: the write fails before the rename.
  fs::create_directories(accountPath() + ".tmp/x");
  Account changed = sample();
  changed.name = "Other";
  auto st = saveAccount(changed);
  ASSERT_FALSE(st.ok());
  EXPECT_FALSE(st.error().empty());
  EXPECT_EQ(test::slurp(accountPath()), before);
  fs::remove_all(accountPath() + ".tmp");

  // A rename that fails (the target became a folder) leaves no sibling behind.
  fs::remove(accountPath());
  fs::create_directories(accountPath() + "/x");
  EXPECT_FALSE(saveAccount(changed).ok());
  EXPECT_FALSE(fs::exists(accountPath() + ".tmp"));
  EXPECT_TRUE(fs::is_directory(accountPath()));
}

TEST_F(AccountTest, PasswordRule) {
  struct Case {
    const char* what;
    std::string pw;
    bool ok;
  } cases[] = {
      {"eight ASCII letters", "abcdefgh", true},
      {"seven and a trailing blank", "abcdefg ", true},
      {"eight blanks", "        ", true},
      {"seven umlauts (14 bytes)", "äöüÄÖÜß", false},
      {"eight umlauts", "äöüÄÖÜßä", true},
      {"seven characters", "abcdefg", false},
      {"seven emoji (28 bytes)", "😀😀😀😀😀😀😀", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    auto st = checkPassword(c.pw);
    EXPECT_EQ(st.ok(), c.ok) << c.what;
    if (!st.ok()) {
      EXPECT_EQ(st.error(), "The password needs at least 8 characters") << c.what;
    }
  }
  ASSERT_TRUE(setLang("de").ok());
  EXPECT_EQ(checkPassword("kurz").error(), "Das Passwort braucht mindestens 8 Zeichen");
}

TEST_F(AccountTest, NewKeyUnlocksWithItsPasswordOnly) {
  auto made = newKey("correct horse");
  ASSERT_TRUE(made.ok()) << made.error();
  ASSERT_TRUE(made->signer);
  EXPECT_TRUE(ssh_key_is_private(made->signer.get()));
  Account a = sample();
  a.key = made->key;
  auto s = unlock(a, "correct horse");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(ssh_key_cmp(s->get(), made->signer.get(), SSH_KEY_CMP_PRIVATE), 0);

  std::string damaged = a.key;
  damaged[100] = damaged[100] == 'A' ? 'B' : 'A';
  for (const auto& [key, pw] : std::vector<std::pair<std::string, std::string>>{
           {a.key, "correct horsE"}, {a.key, ""}, {damaged, "correct horse"}, {"", "correct horse"},
           {"garbage", "correct horse"}}) {
    Account other;
    other.key = key;
    auto r = unlock(other, pw);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Wrong password");
  }
  ASSERT_TRUE(setLang("de").ok());
  EXPECT_EQ(unlock(a, "falsch!!").error(), "Passwort falsch");
}

TEST_F(AccountTest, SignerIsSharedAcrossLock) {
  EXPECT_FALSE(unlocked());
  auto made = newKey("password");
  ASSERT_TRUE(made.ok());
  setSigner(made->signer);
  made->signer.reset();
  EXPECT_TRUE(unlocked());
  Signer held = signer();  // a connection takes its reference
  std::thread([] { clearSigner(); }).join();
  EXPECT_FALSE(unlocked());
  EXPECT_FALSE(signer());
  ASSERT_TRUE(held);  // still usable by the one that took it
  EXPECT_TRUE(ssh_key_is_private(held.get()));
}

}  // namespace
}  // namespace zdl
