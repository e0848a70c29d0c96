/*
 * Builds the window's options and the document it loads. The nonce is drawn once in windowOptions
 * and must come back unchanged to page, so that the options, the bridge script and the template
 * all carry the same one.
 */
#include "page.h"

#include <openssl/rand.h>

#include "base.h"
#include "i18n.h"
#include "bridge.h"
#include "version.h"

namespace zdl {

std::string newNonce() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("no secure random source");
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    // High half first: 0x3f becomes 3f, and a leading zero is kept.
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  return s;
}

platform::WindowOptions windowOptions() {
  platform::WindowOptions opt;
  opt.title = std::string(kProduct) + " " + kVersion;
  opt.dataDir = dataDir({"webview"});
  opt.baseUri = "zandrel://app/";
  opt.nonce = newNonce();
  return opt;
}

std::string assemblePage(const std::string& tmpl, const std::string& shim, const std::string& lang,
                         const std::string& nonce) {
  static const std::pair<const char*, int> keys[] = {
      {"{{VERSION}}", 0}, {"{{BUILD}}", 1}, {"{{LANG}}", 2}, {"{{NONCE}}", 3}};
  // The order must match the indices in keys: {{LANG}} has 2 and takes vals[2].
  const std::string vals[] = {kVersion, kBuildStamp, lang, nonce};
  std::string out;
  out.reserve(tmpl.size() + shim.size() + 256);
  size_t i = 0;
  while (i < tmpl.size()) {
    size_t j = tmpl.find("{{", i);
    if (j == std::string::npos) {
      out.append(tmpl, i, std::string::npos);
      break;
    }
    out.append(tmpl, i, j - i);
    bool hit = false;
    for (auto& [k, idx] : keys) {
      if (tmpl.compare(j, std::char_traits<char>::length(k), k) == 0) {
        out += vals[idx];
        i = j + std::char_traits<char>::length(k);
        hit = true;
        break;
      }
    }
    if (!hit) {
      // An unknown {{ stays as text and the scan resumes behind it, so {{{LANG}} comes out
      // unchanged.
      out += "{{";
      i = j + 2;
    }
  }
  size_t h = out.find("<head>");
  // Inserted after the replacement, so braces in the script are never read as placeholders;
  // without a head tag the script is left out.
  if (h != std::string::npos) out.insert(h + 6, shim);
  return out;
}

std::string page(const std::vector<std::string>& names, const std::string& nonce) {
  return assemblePage(indexHTML, rpcShim(names, "window.__goCall", nonce), lang(), nonce);
}

}  // namespace zdl
