#include "i18n.h"

#include <atomic>
#include <functional>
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

std::atomic<bool> notifyFlag{true};

// One change of settings.json at a time: each rewrites the whole file.
std::mutex settingsMu;

// The stored record as it is, members of other versions included; an empty
// record when there is none or it is not a JSON object.
nlohmann::ordered_json storedSettings() {
  if (auto text = readFile(dataDir({"settings.json"}), kMaxStateFileBytes)) {
    auto j = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (j.is_object()) return j;
  }
  return nlohmann::ordered_json::object();
}

// Changes the stored record and writes it back. Members this version does not
// know stay, so that a newer version's choices survive an older one's write.
Status changeSettings(const std::function<void(nlohmann::ordered_json&)>& change) {
  std::lock_guard lock(settingsMu);
  if (auto st = makeDirs(dataDir(), 0700); !st) return st;
  nlohmann::ordered_json rec = storedSettings();
  change(rec);
  return writeFileAtomic(dataDir({"settings.json"}), rec.dump(2));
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
  bool notifyOn = true;
  if (auto text = readFile(dataDir({"settings.json"}), kMaxStateFileBytes)) {
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_object() && j.contains("lang") && j["lang"].is_string()) {
      auto v = j["lang"].get<std::string>();
      if (v == "de" || v == "en") cand = v;
    }
    // Only an explicit false switches them off; anything else is the default.
    if (j.is_object() && j.contains("notify") && j["notify"].is_boolean()) notifyOn = j["notify"].get<bool>();
  }
  setCur(cand);
  notifyFlag = notifyOn;
}

Status setLang(const std::string& code) {
  const std::string c = (code == "de" || code == "en") ? code : "en";
  setCur(c);
  return changeSettings([&](nlohmann::ordered_json& rec) { rec["lang"] = c; });
}

bool notifyOn() { return notifyFlag; }

Status setNotify(bool on) {
  // Switched on is the default and is not written: the file then looks as it
  // did before the choice existed.
  auto st = changeSettings([&](nlohmann::ordered_json& rec) {
    if (on) rec.erase("notify");
    else rec["notify"] = false;
  });
  // The page shows the old choice again after a failure; so does the host.
  if (st) notifyFlag = on;
  return st;
}

}  // namespace zdl
