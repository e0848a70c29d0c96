#include "i18n.h"

#include <mutex>
#include <shared_mutex>

#include <nlohmann/json.hpp>

#include "base.h"
#include "link_limits.h"
#include "platform/desktop.h"

namespace zdl {

namespace {
std::shared_mutex langMu;
std::string curLang = "en";

void setCur(const std::string& code) {
  std::unique_lock lock(langMu);
  curLang = code;
}
}  // namespace

std::string lang() {
  std::shared_lock lock(langMu);
  return curLang;
}

std::string L(const std::string& de, const std::string& en) { return lang() == "de" ? de : en; }

std::string systemLang() { return platform::systemIsGerman() ? "de" : "en"; }

void loadSettings() {
  std::string cand = systemLang();
  if (auto text = readFile(dataDir({"settings.json"}), kMaxStateFileBytes)) {
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_object() && j.contains("lang") && j["lang"].is_string()) {
      auto v = j["lang"].get<std::string>();
      if (v == "de" || v == "en") cand = v;
    }
  }
  setCur(cand);
}

Status setLang(const std::string& code) {
  const std::string c = (code == "de" || code == "en") ? code : "en";
  setCur(c);
  if (auto st = makeDirs(dataDir(), 0700); !st) return st;
  nlohmann::ordered_json rec;
  rec["lang"] = c;
  return writeFileAtomic(dataDir({"settings.json"}), rec.dump(2));
}

}  // namespace zdl
