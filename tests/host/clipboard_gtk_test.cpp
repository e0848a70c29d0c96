// The clipboard through GTK: what the page copies is what another program
// pastes, byte for byte. Needs a display; ctest runs these under xvfb-run
// (test "clipboard"), and they skip elsewhere.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "app.h"
#include "i18n.h"
#include "platform/desktop.h"
#include "platform/window.h"
#include "testutil.h"

namespace zdl {
namespace {

bool haveToolkit() {
  static const bool ok = platform::haveDisplay() && gtk_init_check(nullptr, nullptr);
  return ok;
}

// Runs fn on a worker thread while this thread runs the UI loop, as the
// program does: bound calls on their own threads, the clipboard on the UI thread.
template <class F>
void besideLoop(F fn) {
  std::thread t([&] {
    fn();
    platform::post([] { platform::quitLoop(); });
  });
  platform::runLoop();
  t.join();
}

// Another X client reads the clipboard; false when it found nothing there.
bool paste(std::string& out) {
  out.clear();
  FILE* p = popen("xclip -selection clipboard -target UTF8_STRING -o 2>/dev/null", "r");
  if (!p) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return pclose(p) == 0;
}

TEST(GtkClipboard, TextArrivesUnchanged) {
  if (!haveToolkit()) GTEST_SKIP() << "needs a display";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"plain", "127.0.0.1:2456"},
      {"umlauts, typographic marks and characters outside the BMP", "Grüße – „ok“ 🐞😀𝄞"},
      {"empty text after a non-empty one", ""},
      {"line breaks and tabs", "a\r\nb\tc\n"},
      {"larger than one X request", std::string(300 * 1024, 'z') + "🐞"},
  };
  for (const auto& c : cases) {
    Status st;
    std::string got;
    bool found = false;
    besideLoop([&] {
      st = platform::clipboardWrite(c.text);
      if (st) found = paste(got);
    });
    ASSERT_TRUE(st) << c.what << ": " << st.error();
    EXPECT_TRUE(found) << c.what;
    EXPECT_EQ(got, c.text) << c.what;
  }
}

TEST(GtkClipboard, BusyWhenTheUiThreadDoesNotComeRound) {
  if (!haveToolkit()) GTEST_SKIP() << "needs a display";
  besideLoop([] { ASSERT_TRUE(platform::clipboardWrite("before")); });
  // No loop runs: the write is not taken, fails as busy, and is dropped for good.
  Status st;
  std::thread([&] { st = platform::clipboardWrite("too late"); }).join();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "Clipboard is busy");
  std::string got;
  besideLoop([&] { EXPECT_TRUE(paste(got)); });
  EXPECT_EQ(got, "before");
}

TEST(Clipboard, ZeroCharacterIsRefused) {
  auto st = platform::clipboardWrite(std::string("a\0b", 3));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "The text contains a zero character and cannot go on the clipboard");
}

// The page reaches the clipboard as goClipboardWrite, bound right after goLang.
TEST(Clipboard, BoundAfterTheLanguage) {
  test::BaseDir base;
  std::mutex mu;
  std::condition_variable cv;
  std::string answer;
  App* app = newApp([&](const std::string& s) {
    std::lock_guard l(mu);
    answer = s;
    cv.notify_all();
  });
  ASSERT_TRUE(setLang("en"));  // the message's language, whatever the system's
  auto [dispatch, names] = app->rpcDispatcher();
  auto lang = std::find(names.begin(), names.end(), "goLang");
  ASSERT_NE(lang, names.end());
  ASSERT_NE(lang + 1, names.end());
  EXPECT_EQ(*(lang + 1), "goClipboardWrite");
  dispatch("goClipboardWrite", 3, {R"("a\u0000b")"});
  std::unique_lock l(mu);
  cv.wait_for(l, std::chrono::seconds(10), [&] { return !answer.empty(); });
  EXPECT_EQ(answer, R"(__goResolve(3,"The text contains a zero character and cannot go on the clipboard",null))");
}

}  // namespace
}  // namespace zdl
