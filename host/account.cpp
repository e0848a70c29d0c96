#include "account.h"


#include <cstdint>
#include <mutex>

#include "base.h"
#include "i18n.h"
#include "json.h"
#include "link_limits.h"
#include "platform/os.h"

namespace zdl {

namespace {

std::mutex accMu;
Signer gSigner;  // guarded by accMu

size_t codePoints(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    const auto b = uint8_t(s[i]);
    size_t len = b < 0x80 ? 1 : (b & 0xe0) == 0xc0 ? 2 : (b & 0xf0) == 0xe0 ? 3 : (b & 0xf8) == 0xf0 ? 4 : 1;
    if (i + len > s.size()) len = 1;
    for (size_t k = 1; k < len; ++k)
      if ((uint8_t(s[i + k]) & 0xc0) != 0x80) len = 1;  // a broken sequence: its first byte counts alone
    i += len;
  }
  return n;
}

bool getInt(const Json& obj, const char* name, int& out) {
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return true;
  if (it->is_number_unsigned()) {
    uint64_t v = it->get<uint64_t>();
    if (v > 0x7fffffff) return false;
    out = int(v);
    return true;
  }
  if (!it->is_number_integer()) return false;
  int64_t v = it->get<int64_t>();
  if (v > 0x7fffffff || v < -0x7fffffff) return false;
  out = int(v);
  return true;
}

std::string wrongPassword() { return L("Passwort falsch", "Wrong password"); }
std::string keyFailed() {
  return L("Der Schlüssel konnte nicht erzeugt werden", "The key could not be made");
}

}  // namespace

std::string accountPath() { return dataDir({"account.json"}); }

AccountFile loadAccount() {
  AccountFile out;
  auto text = readFile(accountPath(), kMaxStateFileBytes);
  if (!text) return out;
  Json j = Json::parse(*text, nullptr, false);
  if (!j.is_object()) return out;
  Account& a = out.account;
  bool ok = jsonText(j, "host", a.host);
  ok = getInt(j, "port", a.port) && ok;
  ok = jsonText(j, "hostKey", a.hostKey) && ok;
  ok = jsonText(j, "key", a.key) && ok;
  ok = jsonText(j, "fingerprint", a.fingerprint) && ok;
  ok = jsonText(j, "name", a.name) && ok;
  ok = jsonText(j, "community", a.community) && ok;
  out.exists = ok && !a.key.empty();
  return out;
}

Status saveAccount(const Account& a) {
  if (auto st = makeDirs(dataDir(), 0700); !st) return st;
  Json j;
  j["host"] = a.host;
  j["port"] = a.port;
  j["hostKey"] = a.hostKey;
  j["key"] = a.key;
  j["fingerprint"] = a.fingerprint;
  j["name"] = a.name;
  j["community"] = a.community;
  const std::string path = accountPath();
  auto st = writeFileAtomic(path, j.dump(2, ' ', false, Json::error_handler_t::replace));
  if (!st) os::removeFile(path + ".tmp");
  return st;
}

Status checkPassword(std::string_view password) {
  if (codePoints(password) < 8)
    return fail(L("Das Passwort braucht mindestens 8 Zeichen", "The password needs at least 8 characters"));
  return {};
}

Result<NewKey> newKey(std::string_view password) {
  auto key = generateEd25519();
  if (!key) return fail(keyFailed());
  key->comment = kKeyComment;
  auto pem = encodePrivateKey(*key, password);
  if (!pem) return fail(keyFailed());
  auto s = makeSigner(*key);
  if (!s) return fail(keyFailed());
  return NewKey{std::move(*s), std::move(*pem)};
}

Result<Signer> unlock(const Account& account, std::string_view password) {
  auto key = decodePrivateKey(account.key, password);
  if (!key) return fail(wrongPassword());
  auto s = makeSigner(*key);
  if (!s) return fail(wrongPassword());
  return std::move(*s);
}

void setSigner(Signer key) {
  Signer old;
  {
    std::lock_guard lock(accMu);
    old = std::exchange(gSigner, std::move(key));
  }
  // The previous key, if this was its last holder, is freed outside the lock.
}

void clearSigner() { setSigner(nullptr); }

Signer signer() {
  std::lock_guard lock(accMu);
  return gSigner;
}

bool unlocked() {
  std::lock_guard lock(accMu);
  return gSigner != nullptr;
}

}  // namespace zdl
