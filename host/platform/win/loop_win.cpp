// The UI thread's loop on Windows: the thread's message loop. Posted work
// waits in a queue of its own; a thread message wakes the loop to run it, so
// the order of posts holds.
#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "platform/window.h"

namespace zdl::platform {

namespace {
constexpr UINT kRunPosted = WM_APP + 1;

std::mutex mu;
std::deque<std::function<void()>>& queue = *new std::deque<std::function<void()>>;
std::atomic<DWORD> uiThread{0};
std::atomic<bool> quitAsked{false};

void wake() {
  if (DWORD t = uiThread.load()) PostThreadMessageW(t, kRunPosted, 0, 0);
}

void runPosted() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lk(mu);
      if (queue.empty()) return;
      fn = std::move(queue.front());
      queue.pop_front();
    }
    fn();
  }
}

BOOL WINAPI onConsoleEvent(DWORD) {
  // Ctrl+C, Ctrl+Break and closing the console end the loop like closing
  // the window; the loop's thread does the rest.
  post([] { quitLoop(); });
  quitAsked = true;
  wake();
  return TRUE;
}
}  // namespace

void post(std::function<void()> fn) {
  {
    std::lock_guard lk(mu);
    queue.push_back(std::move(fn));
  }
  wake();
}

void endOnSignals() {
  static const bool once = [] { return SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0; }();
  (void)once;
}

void runLoop() {
  endOnSignals();
  MSG msg;
  // Makes the thread's message queue before anyone posts to it.
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  uiThread = GetCurrentThreadId();
  runPosted();
  if (quitAsked) return;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == nullptr && msg.message == kRunPosted) {
      runPosted();
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void quitLoop() {
  quitAsked = true;
  PostQuitMessage(0);
}

}  // namespace zdl::platform
