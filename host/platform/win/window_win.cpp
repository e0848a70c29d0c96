// The window on Windows shows the page in a WebView2; until that backend is
// built in, opening it fails with the text main() puts in its message box.
#include "platform/window.h"

namespace zdl::platform {

std::unique_ptr<Window> openWindow(const WindowOptions&, std::string* err) {
  if (err) *err = "this build has no WebView2 window yet";
  return nullptr;
}

std::unique_ptr<Window> openBrowserWindow(const WindowOptions&, std::string* err) {
  if (err) *err = "browser mode is served by the Linux build only";
  return nullptr;
}

}  // namespace zdl::platform
