#pragma once
#include <string>
#include <vector>

#include "platform/window.h"

namespace zdl {

extern const std::string indexHTML;

// 32 hexadecimal digits from the secure random source: the nonce of the
// page's scripts and its Content-Security-Policy, the browser mode's token.
// Throws when the source fails.
std::string newNonce();

// The main window's options: title with the version, the web view's own
// folder, the private base address and a fresh nonce (no port).
platform::WindowOptions windowOptions();

// The document: {{VERSION}}, {{BUILD}}, {{LANG}} and {{NONCE}} replaced in one
// pass, the bridge script directly behind the first "<head>".
std::string page(const std::vector<std::string>& names, const std::string& nonce);

// The same on any template, for tests.
std::string assemblePage(const std::string& tmpl, const std::string& shim, const std::string& lang,
                         const std::string& nonce);

}  // namespace zdl
