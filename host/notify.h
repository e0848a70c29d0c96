#pragma once
// Desktop notifications raised by the page: the member's choice, which way
// they go (the desktop's service, or the browser's own in browser mode), and
// the click that brings the window forward on what the notification is about.
#include <functional>
#include <string>

#include "json.h"
#include "result.h"

namespace zdl {

// {on, way}: on is the stored choice; way is "browser" when the page is
// served to a browser (which raises its notifications itself), else "desktop".
Json notifyState(bool browser);

// Raises one notification through the desktop unless they are switched off.
// `tag` says what it is about; a click hands it to `open` on the UI thread.
Status notifyRaise(const std::string& title, const std::string& body, const std::string& tag,
                   std::function<void(const std::string& tag)> open);

}  // namespace zdl
