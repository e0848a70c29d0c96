// Desktop services on Windows: the executable, the language, the message box,
// the clipboard, the Downloads folder, Explorer and the restart after an update.
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base.h"
#include "i18n.h"
#include "platform/desktop.h"
#include "platform/window.h"
#include "platform/win/winutil.h"

namespace zdl::platform {

using win::wide;

std::string executablePath() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) return win::narrow(std::wstring(buf.data(), n));
    buf.resize(buf.size() * 2);
  }
}

bool systemIsGerman() {
  // The primary language is the identifier's low ten bits; 7 is German in
  // every region.
  return (GetUserDefaultUILanguage() & 0x3ff) == 7;
}

// Windows always has its desktop.
bool haveDisplay() { return true; }

namespace {
// A text for a wide-text call, or no text at all when it holds a NUL.
struct WideArg {
  std::wstring w;
  bool ok;
  explicit WideArg(const std::string& s) : w(s.find('\0') == std::string::npos ? wide(s) : L""), ok(s.find('\0') == std::string::npos) {}
  const wchar_t* get() const { return ok ? w.c_str() : nullptr; }
};
}  // namespace

void messageBox(const std::string& title, const std::string& text) {
  WideArg t(title), x(text);
  MessageBoxW(nullptr, x.get(), t.get(), 0x10);  // MB_OK | MB_ICONERROR, no owner
}

// ---- the clipboard, through user32 and kernel32 loaded by name ----------------

namespace {
struct ClipboardApi {
  BOOL(WINAPI* open)(HWND) = nullptr;
  BOOL(WINAPI* empty)() = nullptr;
  HANDLE(WINAPI* setData)(UINT, HANDLE) = nullptr;
  BOOL(WINAPI* close)() = nullptr;
  HGLOBAL(WINAPI* alloc)(UINT, SIZE_T) = nullptr;
  LPVOID(WINAPI* lock)(HGLOBAL) = nullptr;
  BOOL(WINAPI* unlock)(HGLOBAL) = nullptr;
  HGLOBAL(WINAPI* free)(HGLOBAL) = nullptr;
  LPWSTR(WINAPI* copy)(LPWSTR, LPCWSTR) = nullptr;
  bool ok = false;
};

template <typename F>
bool load(HMODULE m, const char* name, F& f) {
  f = m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
  return f != nullptr;
}

const ClipboardApi& clipboardApi() {
  static const ClipboardApi api = [] {
    ClipboardApi a;
    HMODULE u = LoadLibraryW(L"user32.dll"), k = LoadLibraryW(L"kernel32.dll");
    a.ok = load(u, "OpenClipboard", a.open) & load(u, "EmptyClipboard", a.empty) &
           load(u, "SetClipboardData", a.setData) & load(u, "CloseClipboard", a.close) &
           load(k, "GlobalAlloc", a.alloc) & load(k, "GlobalLock", a.lock) & load(k, "GlobalUnlock", a.unlock) &
           load(k, "GlobalFree", a.free) & load(k, "lstrcpyW", a.copy);
    return a;
  }();
  return api;
}
}  // namespace

Status clipboardWrite(const std::string& text) {
  // Each bound call has a thread of its own, so open, write and close all
  // happen on one thread, as the clipboard wants.
  if (text.find('\0') != std::string::npos) return fail("invalid argument: the text holds a NUL character");
  const std::wstring w = wide(text);
  const ClipboardApi& api = clipboardApi();
  const std::string notWritten = L("Zwischenablage konnte nicht beschrieben werden", "Could not write to the clipboard");
  if (!api.ok) return fail(notWritten);
  bool opened = false;
  for (int i = 0; i < 10 && !opened; ++i) {
    opened = api.open(nullptr);
    if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!opened) return fail(L("Zwischenablage ist gerade belegt", "Clipboard is busy"));
  struct Closer {
    const ClipboardApi& api;
    ~Closer() { api.close(); }
  } closer{api};
  api.empty();
  HGLOBAL mem = api.alloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t));
  if (!mem) return fail(L("Kein Speicher für die Zwischenablage", "No memory for the clipboard"));
  auto* dst = static_cast<wchar_t*>(api.lock(mem));
  if (!dst) {
    api.free(mem);
    return fail(notWritten);
  }
  api.copy(dst, w.c_str());
  api.unlock(mem);
  if (!api.setData(CF_UNICODETEXT, mem)) {
    api.free(mem);
    return fail(notWritten);
  }
  return {};
}

// ---- folders and Explorer ---------------------------------------------------------

std::string downloadsDir() {
  const wchar_t* home = _wgetenv(L"USERPROFILE");
  if (!home || !*home) return "";
  return win::narrow(std::wstring(home) + L"\\Downloads");
}

namespace {
// Starts a command line without waiting for it; 0 or errno.
int startDetached(const std::wstring& app, std::wstring cmd, const std::wstring& dir, bool hidden,
                  wchar_t* environment = nullptr) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (hidden) {
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION pi{};
  const DWORD flags = (hidden ? CREATE_NO_WINDOW : 0) | (environment ? CREATE_UNICODE_ENVIRONMENT : 0);
  if (!CreateProcessW(app.empty() ? nullptr : app.c_str(), cmd.data(), nullptr, nullptr, FALSE, flags, environment,
                      dir.empty() ? nullptr : dir.c_str(), &si, &pi))
    return win::lastErrno();
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 0;
}

std::wstring backslashes(std::wstring p) {
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  return p;
}
}  // namespace

Status showFile(const std::string& file) {
  // Explorer reads "/select," and the path as one argument of its own kind:
  // the path is quoted, and a path never holds a quote on Windows.
  if (file.find('"') != std::string::npos) return fail(sysError(EINVAL));
  if (int e = startDetached(L"", L"explorer /select,\"" + backslashes(wide(file)) + L"\"", L"", false))
    return fail(sysError(e));
  return {};
}

// ---- notifications ----------------------------------------------------------------
// A balloon from the program's icon in the notification area (Windows shows
// it as a toast). The icon comes with the first notification and goes when
// the balloon does; a click on the balloon or the icon runs the latest
// notification's onClick. All of it lives on the UI thread.

namespace {
constexpr UINT kTrayEvent = WM_APP + 2;
constexpr UINT kTrayId = 1;

struct Tray {
  HWND hwnd = nullptr;
  bool shown = false;
  ULONGLONG shownAt = 0;
  std::function<void()> onClick;
};
Tray& tray() {
  static Tray* t = new Tray;
  return *t;
}

NOTIFYICONDATAW trayData() {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = tray().hwnd;
  d.uID = kTrayId;
  return d;
}

void removeTrayIcon() {
  Tray& t = tray();
  if (!t.shown) return;
  NOTIFYICONDATAW d = trayData();
  Shell_NotifyIconW(NIM_DELETE, &d);
  t.shown = false;
}

LRESULT CALLBACK trayProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kTrayEvent) return DefWindowProcW(hwnd, msg, wp, lp);
  Tray& t = tray();
  switch (LOWORD(lp)) {
    case NIN_BALLOONUSERCLICK:
    case NIN_SELECT:
    case NIN_KEYSELECT: {
      std::function<void()> fn = t.onClick;
      removeTrayIcon();
      if (fn) fn();
      break;
    }
    case NIN_BALLOONTIMEOUT:
      // A balloon that a newer one replaced times out too: only the
      // latest one's end takes the icon away.
      if (GetTickCount64() - t.shownAt > 2000) removeTrayIcon();
      break;
  }
  return 0;
}

// Copies a text into a fixed field of the notification, cut to fit.
template <size_t N>
void fill(wchar_t (&field)[N], const std::string& text) {
  std::wstring w = wide(text);
  if (w.size() >= N) w = w.substr(0, N - 2) + L"\u2026";
  wcsncpy(field, w.c_str(), N - 1);
  field[N - 1] = 0;
}

void showBalloon(const std::string& title, const std::string& body, std::function<void()> onClick) {
  Tray& t = tray();
  HINSTANCE inst = GetModuleHandleW(nullptr);
  if (!t.hwnd) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = trayProc;
    wc.hInstance = inst;
    wc.lpszClassName = L"ZandrelNotifications";
    RegisterClassExW(&wc);
    t.hwnd = CreateWindowExW(0, wc.lpszClassName, L"Zandrel", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, inst, nullptr);
    if (!t.hwnd) return;
  }
  NOTIFYICONDATAW d = trayData();
  d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO | NIF_SHOWTIP;
  d.uCallbackMessage = kTrayEvent;
  d.hIcon = static_cast<HICON>(LoadImageW(inst, MAKEINTRESOURCEW(2), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                          GetSystemMetrics(SM_CYSMICON), 0));
  d.hBalloonIcon = static_cast<HICON>(LoadImageW(inst, MAKEINTRESOURCEW(2), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  d.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
  fill(d.szTip, "Zandrel");
  fill(d.szInfoTitle, title);
  fill(d.szInfo, body.empty() ? " " : body);  // an empty text would hide the balloon
  bool ok;
  if (t.shown) {
    ok = Shell_NotifyIconW(NIM_MODIFY, &d);
  } else {
    ok = Shell_NotifyIconW(NIM_ADD, &d);
    if (ok) {
      d.uVersion = NOTIFYICON_VERSION_4;
      Shell_NotifyIconW(NIM_SETVERSION, &d);
    }
  }
  if (!ok) return;  // no notification area: no notification, as on a bare desktop
  t.shown = true;
  t.shownAt = GetTickCount64();
  t.onClick = std::move(onClick);
}
}  // namespace

void notify(const std::string& title, const std::string& body, std::function<void()> onClick) {
  post([title, body, onClick = std::move(onClick)]() mutable { showBalloon(title, body, std::move(onClick)); });
}

// ---- restart -----------------------------------------------------------------------

Status restart(const std::string& exe) {
  const auto [args, env] = restartArgs();
  const std::wstring path = backslashes(wide(exe));
  const size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos) return fail(exe + ": " + sysError(ENOENT));
  const std::wstring dir = path.substr(0, slash == 2 && path[1] == L':' ? 3 : slash);
  // The interpreter waits while this program quits (four pings, about three
  // seconds), then starts the new one. The path reaches it through the
  // environment, never inside the command's text, so no character of a
  // folder's name ("&", "%", "^") can become part of the command.
  std::wstring cmd = L"cmd.exe /C ping -n 4 127.0.0.1 >nul & start \"\" \"%ZDL_RESTART_EXE%\"";
  for (const auto& a : args) {
    if (a.find_first_of("\"%^&|<>\r\n") != std::string::npos) return fail(sysError(EINVAL));
    cmd += L" \"" + wide(a) + L"\"";
  }
  // The child's environment: ours, less what the additions and the path
  // replace, then those; this process's own stays as it is.
  std::vector<std::wstring> add;
  for (const auto& e : env)
    if (e.find('=') != std::string::npos && e[0] != '=') add.push_back(wide(e));
  add.push_back(L"ZDL_RESTART_EXE=" + path);
  auto name = [](const std::wstring& entry) { return entry.substr(0, entry.find(L'=', 1) + 1); };
  std::wstring block;
  if (wchar_t* mine = GetEnvironmentStringsW()) {
    for (const wchar_t* p = mine; *p; p += wcslen(p) + 1) {
      const std::wstring entry(p);
      bool replaced = false;
      for (const auto& x : add) replaced |= _wcsicmp(name(entry).c_str(), name(x).c_str()) == 0;
      if (!replaced) block += entry + L'\0';
    }
    FreeEnvironmentStringsW(mine);
  }
  for (const auto& x : add) block += x + L'\0';
  block += L'\0';
  std::vector<wchar_t> sys(MAX_PATH);
  UINT n = GetSystemDirectoryW(sys.data(), UINT(sys.size()));
  const std::wstring shell = n ? std::wstring(sys.data(), n) + L"\\cmd.exe" : L"";
  int e = startDetached(shell, cmd, dir, true, block.data());
  if (e) return fail(win::narrow(dir) + ": " + sysError(e));
  return {};
}

}  // namespace zdl::platform
