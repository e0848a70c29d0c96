// The desktop window on Windows: a Win32 top-level window with a WebView2.
//
// The web view comes from the WebView2 runtime installed on the machine,
// reached through its loader (WebView2Loader.dll, shipped beside the program
// and loaded by its full path). Everything here runs on the UI thread: the
// web view's callbacks arrive through the thread's message loop.
//
// The page is served from memory under a private https address: WebView2
// hands requests for it to us, so it is never fetched from anywhere, and the
// document has an origin of its own (local storage works). Nothing else is
// shown in the view; links to the web open in the member's browser.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <WebView2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "base.h"
#include "bridge.h"
#include "platform/desktop.h"
#include "platform/window.h"
#include "platform/win/winutil.h"

namespace zdl::platform {

namespace {

using win::narrow;
using win::wide;

// The document's address. WebView2 hands only http(s) requests to the
// program without a scheme registered at start-up; ".invalid" never resolves,
// so even a request we did not answer goes nowhere.
const wchar_t kBase[] = L"https://zandrel.invalid/";

// window.__goCall posts its three values as one JSON text to the host.
const wchar_t kBindScript[] =
    L"window.__goCall=function(name,id,args){"
    L"window.chrome.webview.postMessage(JSON.stringify([name,id,args]));"
    L"return Promise.resolve(null);};";

std::string hresultText(const char* what, HRESULT hr) {
  char code[16];
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
  std::string text = std::string(what) + " failed (" + code + ")";
  wchar_t* msg = nullptr;
  if (FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, DWORD(hr), 0, reinterpret_cast<wchar_t*>(&msg), 0, nullptr) && msg) {
    std::string m = narrow(msg);
    LocalFree(msg);
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r' || m.back() == ' ')) m.pop_back();
    if (!m.empty()) text += ": " + m;
  }
  return text;
}

// A text the web view allocated, freed with it.
struct CoText {
  LPWSTR p = nullptr;
  ~CoText() { CoTaskMemFree(p); }
  std::wstring str() const { return p ? std::wstring(p) : std::wstring(); }
};

// A reference to a COM object, released with it.
template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { reset(); }
  void reset(T* q = nullptr) {
    if (q) q->AddRef();
    if (p) p->Release();
    p = q;
  }
  T* operator->() const { return p; }
  T** put() {
    reset();
    return &p;
  }
  explicit operator bool() const { return p != nullptr; }
};

// One completion or event handler: the interface's Invoke calls fn.
template <class I, const IID& kIid, class... Args>
class Handler final : public I {
 public:
  explicit Handler(std::function<HRESULT(Args...)> fn) : fn_(std::move(fn)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIid)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  std::atomic<ULONG> refs_{1};
  std::function<HRESULT(Args...)> fn_;
};

using EnvironmentDone = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                ICoreWebView2Environment*>;
using ControllerDone = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                               IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                               ICoreWebView2Controller*>;
using MessageReceived = Handler<ICoreWebView2WebMessageReceivedEventHandler,
                                IID_ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                ICoreWebView2WebMessageReceivedEventArgs*>;
using NavigationStarting = Handler<ICoreWebView2NavigationStartingEventHandler,
                                   IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                   ICoreWebView2NavigationStartingEventArgs*>;
using NewWindowRequested = Handler<ICoreWebView2NewWindowRequestedEventHandler,
                                   IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                   ICoreWebView2NewWindowRequestedEventArgs*>;
using ResourceRequested = Handler<ICoreWebView2WebResourceRequestedEventHandler,
                                  IID_ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                  ICoreWebView2WebResourceRequestedEventArgs*>;

// Hands a new handler to a call that keeps its own reference to it.
template <class H, class F, class Call>
HRESULT withHandler(Call call, F fn) {
  auto* h = new H(std::move(fn));
  HRESULT hr = call(h);
  h->Release();
  return hr;
}

// Hands an event handler to an add_… call.
template <class H, class F, class Add>
HRESULT subscribe(Add add, F fn) {
  EventRegistrationToken token;
  return withHandler<H>([&](H* h) { return add(h, &token); }, std::move(fn));
}

// The page's own address, with or without a fragment: nothing else is shown
// or speaks to the host.
bool isPage(const std::wstring& uri) {
  const size_t n = wcslen(kBase);
  return uri.compare(0, n, kBase) == 0 && (uri.size() == n || uri[n] == L'#');
}

bool isWeb(const std::wstring& uri) { return uri.rfind(L"https://", 0) == 0 || uri.rfind(L"http://", 0) == 0; }

void openInBrowser(const std::wstring& uri) {
  ShellExecuteW(nullptr, L"open", uri.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// ---- the loader -------------------------------------------------------------

using CreateEnvironmentFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using VersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

std::wstring folderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// The loader lies beside the program, or in the base folder of the installed
// layout (an update brings only a new program into its version folder). It
// is loaded by its full path, never through the search path.
HMODULE loadLoader(std::string* err) {
  const std::wstring exe = wide(executablePath());
  const std::wstring places[] = {folderOf(exe), wide(baseDir())};
  for (const auto& dir : places) {
    if (dir.empty()) continue;
    const std::wstring dll = dir + L"\\WebView2Loader.dll";
    if (GetFileAttributesW(dll.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    if (HMODULE m = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) return m;
    *err = narrow(dll) + ": " + hresultText("LoadLibrary", HRESULT_FROM_WIN32(GetLastError()));
    return nullptr;
  }
  *err = "WebView2Loader.dll not found beside " + narrow(exe);
  return nullptr;
}

// ---- the window -----------------------------------------------------------

const wchar_t kClass[] = L"ZandrelWindow";

class WinWebWindow final : public Window {
 public:
  WinWebWindow(HWND hwnd, int minWidth, int minHeight) : hwnd_(hwnd), minWidth_(minWidth), minHeight_(minHeight) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  ~WinWebWindow() override {
    if (controller_) controller_->Close();
    if (hwnd_) {
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
  }

  // Makes the environment and the web view, waiting in a message loop of its
  // own for the runtime's answers; "" or what failed.
  std::string create(CreateEnvironmentFn createEnvironment, const std::string& dataDir) {
    std::string err;
    bool done = false;
    const std::wstring folder = wide(dataDir);
    HRESULT hr = withHandler<EnvironmentDone>(
        [&](EnvironmentDone* h) { return createEnvironment(nullptr, folder.c_str(), nullptr, h); },
        [this, &err, &done](HRESULT res, ICoreWebView2Environment* env) -> HRESULT {
          if (FAILED(res) || !env) {
            err = hresultText("CreateCoreWebView2EnvironmentWithOptions", FAILED(res) ? res : E_POINTER);
            done = true;
            return S_OK;
          }
          environment_.reset(env);
          HRESULT r = withHandler<ControllerDone>(
              [&](ControllerDone* h) { return env->CreateCoreWebView2Controller(hwnd_, h); },
              [this, &err, &done](HRESULT res2, ICoreWebView2Controller* c) -> HRESULT {
                if (FAILED(res2) || !c) err = hresultText("CreateCoreWebView2Controller", FAILED(res2) ? res2 : E_POINTER);
                else controller_.reset(c);
                done = true;
                return S_OK;
              });
          if (FAILED(r)) {
            err = hresultText("CreateCoreWebView2Controller", r);
            done = true;
          }
          return S_OK;
        });
    if (FAILED(hr)) return hresultText("CreateCoreWebView2EnvironmentWithOptions", hr);
    MSG msg;
    while (!done && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (!done) return "the window's message loop ended while the web view was being made";
    if (!err.empty()) return err;
    return configure();
  }

  void bindCall(CallHandler h) override {
    handler_ = std::move(h);
    check("AddScriptToExecuteOnDocumentCreated", view_->AddScriptToExecuteOnDocumentCreated(kBindScript, nullptr));
    check("add_WebMessageReceived",
          subscribe<MessageReceived>(
              [this](auto* h2, auto* t) { return view_->add_WebMessageReceived(h2, t); },
              [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
                CoText source, text;
                if (FAILED(args->get_Source(&source.p)) || !isPage(source.str())) return S_OK;
                if (FAILED(args->TryGetWebMessageAsString(&text.p)) || !text.p) return S_OK;
                auto call = parseCallMessage(narrow(text.str()));
                if (call && handler_) handler_(call->name, call->id, std::move(call->args));
                return S_OK;
              }));
  }

  void load(const std::string& html) override {
    html_ = html;
    check("Navigate", view_->Navigate(kBase));
  }

  void eval(const std::string& script) override { check("ExecuteScript", view_->ExecuteScript(wide(script).c_str(), nullptr)); }

  void show() override {
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    check("put_IsVisible", controller_->put_IsVisible(TRUE));
    focusView();
  }

  void present() override {
    if (!hwnd_) return;
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    SetForegroundWindow(hwnd_);
    focusView();
  }

  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<WinWebWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
      case WM_GETMINMAXINFO:
        if (self) {
          // The minimum is of the outer frame, in pixels of 96 dpi.
          const UINT dpi = GetDpiForWindow(hwnd);
          auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
          mm->ptMinTrackSize.x = MulDiv(self->minWidth_, int(dpi), 96);
          mm->ptMinTrackSize.y = MulDiv(self->minHeight_, int(dpi), 96);
          return 0;
        }
        break;
      case WM_SIZE:
        if (self) self->fitView();
        return 0;
      case WM_MOVE:
      case WM_MOVING:
        if (self && self->controller_) self->controller_->NotifyParentWindowPositionChanged();
        break;
      case WM_ACTIVATE:
        // The web view takes the keyboard focus whenever the window is activated.
        if (self && LOWORD(wp) != WA_INACTIVE) self->focusView();
        break;
      case WM_SETFOCUS:
        if (self) self->focusView();
        return 0;
      case WM_DPICHANGED: {
        const RECT* r = reinterpret_cast<const RECT*>(lp);
        SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_DESTROY:
        if (self) {
          self->hwnd_ = nullptr;
          if (self->controller_) self->controller_->Close();
          self->controller_.reset();
          quitLoop();
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

 private:
  // What the web view reports failing is written to the error stream with
  // the call's name; the window goes on without it.
  static void check(const char* what, HRESULT hr) {
    if (FAILED(hr)) std::fputs(("zandrel: " + hresultText(what, hr) + "\n").c_str(), stderr);
  }

  std::string configure() {
    HRESULT hr = controller_->get_CoreWebView2(view_.put());
    if (FAILED(hr) || !view_) return hresultText("get_CoreWebView2", FAILED(hr) ? hr : E_POINTER);
    Ref<ICoreWebView2Settings> settings;
    hr = view_->get_Settings(settings.put());
    if (FAILED(hr) || !settings) return hresultText("get_Settings", FAILED(hr) ? hr : E_POINTER);
    if (FAILED(hr = settings->put_AreDevToolsEnabled(FALSE))) return hresultText("put_AreDevToolsEnabled", hr);
    if (FAILED(hr = settings->put_AreDefaultContextMenusEnabled(FALSE)))
      return hresultText("put_AreDefaultContextMenusEnabled", hr);
    if (FAILED(hr = settings->put_IsStatusBarEnabled(FALSE))) return hresultText("put_IsStatusBarEnabled", hr);

    // The page, from memory; anything else below its address is not found.
    if (FAILED(hr = view_->AddWebResourceRequestedFilter((std::wstring(kBase) + L"*").c_str(),
                                                         COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)))
      return hresultText("AddWebResourceRequestedFilter", hr);
    hr = subscribe<ResourceRequested>(
        [this](auto* h, auto* t) { return view_->add_WebResourceRequested(h, t); },
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
          Ref<ICoreWebView2WebResourceRequest> req;
          CoText uri;
          if (FAILED(args->get_Request(req.put())) || !req || FAILED(req->get_Uri(&uri.p))) return S_OK;
          const bool page = isPage(uri.str());
          IStream* body = page ? SHCreateMemStream(reinterpret_cast<const BYTE*>(html_.data()), UINT(html_.size()))
                               : SHCreateMemStream(nullptr, 0);
          Ref<ICoreWebView2WebResourceResponse> resp;
          HRESULT r = environment_->CreateWebResourceResponse(
              body, page ? 200 : 404, page ? L"OK" : L"Not Found",
              page ? L"Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store" : L"", resp.put());
          if (body) body->Release();
          if (SUCCEEDED(r) && resp) check("put_Response", args->put_Response(resp.p));
          else check("CreateWebResourceResponse", r);
          return S_OK;
        });
    if (FAILED(hr)) return hresultText("add_WebResourceRequested", hr);

    // Nothing replaces the page; a link the member follows opens in the
    // browser, in this window or a new one.
    hr = subscribe<NavigationStarting>(
        [this](auto* h, auto* t) { return view_->add_NavigationStarting(h, t); },
        [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
          CoText uri;
          if (FAILED(args->get_Uri(&uri.p))) return args->put_Cancel(TRUE);
          if (isPage(uri.str())) return S_OK;
          BOOL byMember = FALSE;
          args->get_IsUserInitiated(&byMember);
          if (byMember && isWeb(uri.str())) openInBrowser(uri.str());
          return args->put_Cancel(TRUE);
        });
    if (FAILED(hr)) return hresultText("add_NavigationStarting", hr);
    hr = subscribe<NewWindowRequested>(
        [this](auto* h, auto* t) { return view_->add_NewWindowRequested(h, t); },
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
          CoText uri;
          BOOL byMember = FALSE;
          args->get_IsUserInitiated(&byMember);
          if (SUCCEEDED(args->get_Uri(&uri.p)) && byMember && isWeb(uri.str())) openInBrowser(uri.str());
          return args->put_Handled(TRUE);
        });
    if (FAILED(hr)) return hresultText("add_NewWindowRequested", hr);
    fitView();
    return "";
  }

  void fitView() {
    if (!controller_ || !hwnd_) return;
    RECT r;
    GetClientRect(hwnd_, &r);
    check("put_Bounds", controller_->put_Bounds(r));
  }

  void focusView() {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  HWND hwnd_;
  int minWidth_, minHeight_;
  Ref<ICoreWebView2Environment> environment_;
  Ref<ICoreWebView2Controller> controller_;
  Ref<ICoreWebView2> view_;
  std::string html_;
  CallHandler handler_;
};

}  // namespace

std::unique_ptr<Window> openWindow(const WindowOptions& opt, std::string* err) {
  std::string why;
  auto failed = [&](std::string text) {
    if (err) *err = std::move(text);
    return nullptr;
  };
  HMODULE loader = loadLoader(&why);
  if (!loader) return failed(why);
  auto createEnvironment = reinterpret_cast<CreateEnvironmentFn>(
      reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  auto version = reinterpret_cast<VersionFn>(
      reinterpret_cast<void*>(GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
  if (!createEnvironment || !version) return failed("WebView2Loader.dll lacks its functions");
  // Without a runtime the loader answers without a version.
  CoText installed;
  HRESULT hr = version(nullptr, &installed.p);
  if (FAILED(hr) || !installed.p) return failed(hresultText("GetAvailableCoreWebView2BrowserVersionString",
                                                           FAILED(hr) ? hr : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));

  hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return failed(hresultText("CoInitializeEx", hr));

  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &WinWebWindow::proc;
  wc.hInstance = inst;
  wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(2));
  wc.hIconSm = static_cast<HICON>(LoadImageW(inst, MAKEINTRESOURCEW(2), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), 0));
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return failed(hresultText("RegisterClassEx", HRESULT_FROM_WIN32(GetLastError())));

  // The outer frame's size, centred on the primary screen's work area, in
  // pixels of 96 dpi scaled to the screen.
  const UINT dpi = GetDpiForSystem();
  const int w = MulDiv(opt.width, int(dpi), 96), h = MulDiv(opt.height, int(dpi), 96);
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + std::max(0L, (work.right - work.left - w) / 2);
  const int y = work.top + std::max(0L, (work.bottom - work.top - h) / 2);
  HWND hwnd = CreateWindowExW(0, kClass, wide(opt.title).c_str(), WS_OVERLAPPEDWINDOW, x, y, w, h, nullptr, nullptr,
                              inst, nullptr);
  if (!hwnd) return failed(hresultText("CreateWindowEx", HRESULT_FROM_WIN32(GetLastError())));
  auto win = std::make_unique<WinWebWindow>(hwnd, opt.minWidth, opt.minHeight);
  // The minimum size holds from here on (WM_GETMINMAXINFO); apply it now.
  SetWindowPos(hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  if (std::string e = win->create(createEnvironment, opt.dataDir); !e.empty()) return failed(e);
  return win;
}

std::unique_ptr<Window> openBrowserWindow(const WindowOptions&, std::string* err) {
  if (err) *err = "browser mode is served by the Linux build only";
  return nullptr;
}

}  // namespace zdl::platform
