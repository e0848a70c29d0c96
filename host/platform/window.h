#pragma once
// The window seam: the UI loop, posting into it, and a window that shows the
// page. Backends: gtk/ (WebKitGTK) and browser/ (loopback HTTP for a browser).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "result.h"

namespace zdl::platform {

// ---- the UI thread's loop (glib/loop.cpp) ----
// Runs fn on the UI thread, after what was posted before. Any thread.
void post(std::function<void()> fn);
// From now on SIGINT, SIGTERM and SIGHUP end runLoop() like closing the
// window: at once while it runs, or as soon as it starts. runLoop() does this
// itself; call it earlier so a signal during start-up ends in order too.
void endOnSignals();
// Runs the loop on the calling thread until quitLoop().
void runLoop();
// Ends runLoop(). UI thread.
void quitLoop();

// ---- the window ----
struct WindowOptions {
  std::string title;
  int width = 1240, height = 820;
  int minWidth = 900, minHeight = 600;
  std::string dataDir;  // the web view's profile folder
  std::string baseUri;  // the private address the document is loaded under
  int port = 0;         // browser mode: 0 chooses a free port
  std::string nonce;    // the page's script nonce, for scripts a backend adds
};

// The page's window.__goCall(name, number, [args…]): args as raw JSON texts.
using CallHandler = std::function<void(const std::string& name, long long id, std::vector<std::string> args)>;

class Window {
 public:
  virtual ~Window() = default;
  // Makes window.__goCall exist in every document before its scripts run.
  virtual void bindCall(CallHandler h) = 0;
  virtual void load(const std::string& html) = 0;
  // Evaluates a script text in the page. UI thread.
  virtual void eval(const std::string& script) = 0;
  // Ends the loop when the window is closed.
  virtual void show() = 0;
  // Brings the window forward, restored from an icon, with the keyboard
  // focus: the member clicked something of ours outside it. UI thread.
  virtual void present() = 0;
};

// The failure text of openWindow when no display can be opened.
inline constexpr const char* kNoDisplay = "cannot open display";

std::unique_ptr<Window> openWindow(const WindowOptions& opt, std::string* err);
std::unique_ptr<Window> openBrowserWindow(const WindowOptions& opt, std::string* err);

}  // namespace zdl::platform
