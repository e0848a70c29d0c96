#include "notify.h"

#include "i18n.h"
#include "platform/desktop.h"

namespace zdl {

Json notifyState(bool browser) {
  Json s;
  s["on"] = notifyOn();
  s["way"] = browser ? "browser" : "desktop";
  return s;
}

Status notifyRaise(const std::string& title, const std::string& body, const std::string& tag,
                   std::function<void(const std::string& tag)> open) {
  // The page decides when; the host still keeps to the member's choice, so a
  // page that has not caught up with a switch made elsewhere raises nothing.
  if (!notifyOn()) return {};
  platform::notify(title, body, [tag, open = std::move(open)] {
    if (open) open(tag);
  });
  return {};
}

}  // namespace zdl
