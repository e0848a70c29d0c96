#include "app.h"


#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "account.h"
#include "base.h"
#include "conn.h"
#include "files.h"
#include "i18n.h"
#include "invitation.h"
#include "layout.h"
#include "notify.h"
#include "platform/desktop.h"
#include "update.h"
#include "version.h"
#include "platform/os.h"

namespace zdl {

namespace {

// The operations of the page. The host's own ("pt.join", "pt.status",
// "client.info", "client.get", "gs.files.get") are not on it.
const char* const callOps[] = {
      "gs.list", "gs.log", "gs.console", "gs.cmd", "gs.audit", "gs.action", "gs.update", "gs.set", "gs.label", "gs.filter.set", "gs.backup.set", "gs.door.set",
      "gs.files.list", "gs.files.read", "gs.files.put", "gs.files.write", "gs.files.mkdir", "gs.files.delete", "gs.files.rename",
      "gs.mods.list", "gs.mods.set", "gs.mods.apply", "gs.mods.unpack", "gs.mods.search", "gs.mods.versions", "gs.mods.cfgs", "gs.mods.cfgmode", "gs.mods.cfgprobe", "gs.mods.cfgfile", "gs.mods.cfgsave", "gs.mods.cfgdone",
      "gs.plugins.list", "gs.plugins.apply", "gs.shop.list", "gs.shop.save", "gs.shop.off", "gs.shop.delete", "gs.orders.list", "gs.orders.set", "gs.names.list", "gs.names.delete",
      "gs.guard.load", "gs.guard.status", "gs.guard.save", "gs.guard.action",
      "gs.map.state", "gs.map.pic", "gs.map.tiles", "gs.map.share",
      "gs.wd.status", "gs.wd.players", "gs.wd.events", "gs.wd.say", "gs.wd.kick", "gs.wd.bans", "gs.wd.ban", "gs.wd.unban", "gs.wd.bases", "gs.wd.claim", "gs.wd.admins", "gs.wd.admin", "gs.wd.commands", "gs.wd.commandset", "gs.wd.config", "gs.wd.lpdelete",
      "gs.pack.get", "gs.pack.set", "gs.pack.banner", "gs.pack.log.save", "gs.pack.log.delete",
      "pt.me", "pt.log", "pt.invite", "pt.invite.delete", "pt.member.set", "pt.member.block", "pt.member.delete", "pt.roles.save",
      "job",
};

// Joins run one at a time: a second join while the first is under way would
// find no account yet, spend its own code and replace the first account.
std::mutex joinMu;

// `data` of a reply decoded into an object; absent data gives an empty one.
Result<Json> decodeObject(const std::string& data) {
  if (data.empty() || data == "null") return Json::object();
  auto j = Json::parse(data, nullptr, false);
  if (!j.is_object())
    return fail("cannot decode " + std::string(j.is_discarded() ? "invalid JSON" : j.type_name()) + " into an object");
  return j;
}

}  // namespace

bool callAllowed(const std::string& op) {
  for (const char* name : callOps)
    if (op == name) return true;
  return false;
}

const std::vector<std::string>& callOpNames() {
  static const std::vector<std::string> names(std::begin(callOps), std::end(callOps));
  return names;
}

std::string localMinute(long long secondsSinceEpoch) {
  std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm tm = os::localTime(t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M", &tm);
  return buf;
}

// The ".tmp" siblings that an interrupted atomic write leaves beside the
// account and the settings (the account's holds the encrypted key).
static void cleanTmp() {
  for (const std::string& p : {accountPath(), dataDir({"settings.json"})}) os::removeFile(p + ".tmp");
}

App* newApp(std::function<void(const std::string&)> eval) {
  cleanTmp();
  loadSettings();
  cleanOld();
  auto* app = new App();  // lives as long as the process
  app->eval = std::move(eval);
  app->makeBindings();
  return app;
}

void App::send(const std::string& fn, const std::vector<std::string>& jsonTexts) const {
  if (eval) eval(scriptCall(fn, jsonTexts));
}

void App::makeBindings() {
  bindings_ = {
      bind("goState", [this] { return state(); }),
      bind("goJoin", [this](std::string inv, std::string pw, std::string pw2) { return join(inv, pw, pw2); }),
      bind("goUnlock", [this](std::string pw) { return unlock(pw); }),
      bind("goLock", [this] { lock(); }),
      bind("goStatus", [this] { return status(); }),
      bind("goCall", [this](std::string op, RawJson params) { return call(op, params); }),
      bind("goForget", [this](std::string word) { return forget(word); }),
      bind("goLang", [](std::string code) { return setLang(code); }),
      bind("goClipboardWrite", [](std::string text) { return platform::clipboardWrite(text); }),
      bind("goUpdateInfo", [this] { return updateInfo(); }),
      bind("goUpdateRun", [this] { return updateRun(); }),
      bind("goFileDownload", [this](std::string server, std::string path) {
        return fileDownload(fileHost([this](const std::string& p, int pct) {
                              send("fileProgress", {rpcdetail::toJsonText(p), std::to_string(pct)});
                            }),
                            server, path);
      }),
      bind("goFileCancel", [](std::string server, std::string path) { return cancelDownload(server, path); }),
      bind("goShowFile", [](std::string path) { return showFile(downloadRoot(), path); }),
      bind("goNotifyState", [this] { return notifyState(browser); }),
      bind("goNotifySet", [](bool on) { return setNotify(on); }),
      bind("goNotify", [this](std::string title, std::string body, std::string tag) {
        return notifyRaise(title, body, tag, [this](const std::string& t) {
          present();
          send("notifyOpen", {rpcdetail::toJsonText(t)});
        });
      }),
  };
}

std::pair<Dispatch, std::vector<std::string>> App::rpcDispatcher() {
  std::vector<std::string> names;
  for (const auto& b : bindings_) names.push_back(b.name);
  Dispatch d = [this](const std::string& name, long long id, std::vector<std::string> args) {
    auto settle = [this, id](const CallOutcome& out) {
      send("__goResolve", {std::to_string(id), rpcdetail::toJsonText(Json(out.err.value_or(""))),
                           out.err ? "null" : out.value});
    };
    try {
      std::thread([this, name, args = std::move(args), settle] {
        const Binding* b = nullptr;
        for (const auto& x : bindings_)
          if (x.name == name) b = &x;
        settle(b ? callBinding(name, *b, args) : CallOutcome{"unknown call: " + name, "null"});
      }).detach();
    } catch (const std::system_error& e) {
      // No thread left for this call (the system's limit): it fails alone,
      // the window goes on.
      settle({name + ": " + e.what(), "null"});
    }
  };
  return {d, names};
}

Json App::state() {
  AccountFile f = loadAccount();
  Account a = f.exists ? f.account : Account{};
  Json s;
  s["account"] = f.exists;
  s["unlocked"] = unlocked();
  s["host"] = a.host;
  s["port"] = a.port;
  s["name"] = a.name;
  s["community"] = a.community;
  s["fingerprint"] = a.fingerprint;
  s["version"] = kVersion;
  s["lang"] = lang();
  return s;
}

Result<Json> App::join(const std::string& invitation, const std::string& password, const std::string& repeated) {
  std::lock_guard serial(joinMu);
  if (loadAccount().exists) return fail(L("Hier gibt es schon einen Zugang", "There is an access here already"));
  auto inv = parseInvitation(invitation);
  if (!inv) return fail(inv.error());
  if (auto st = checkPassword(password); !st) return fail(st.error());
  if (password != repeated) return fail(L("Die beiden Passwörter sind verschieden", "The two passwords differ"));
  auto made = newKey(password);
  if (!made) return fail(made.error());

  Account acc;
  acc.host = inv->h;
  acc.port = inv->p;
  acc.hostKey = inv->k;
  acc.key = made->key;

  // A connection of this flow's own: the service lets the new key in for
  // redeeming the code only.
  auto conn = dial(acc, made->signer);
  if (!conn) return fail(conn.error());
  Json params;
  params["code"] = inv->c;
  auto data = runOn(**conn, "pt.join", RawJson{params.dump()});
  if (!data) {
    (*conn)->close();
    return data.failure();
  }
  auto rec = decodeObject(data->text);
  if (!rec) {
    (*conn)->close();
    return fail(rec.error());
  }
  Json out;
  out["name"] = jsonText(*rec, "name");
  out["community"] = jsonText(*rec, "community");
  out["fingerprint"] = jsonText(*rec, "fingerprint");
  out["state"] = jsonText(*rec, "state");

  acc.name = out["name"];
  acc.community = out["community"];
  acc.fingerprint = out["fingerprint"];
  // The code is spent now; a failed write cannot give it back.
  if (auto st = saveAccount(acc); !st) {
    (*conn)->close();
    return fail(st.error());
  }
  setSigner(made->signer);
  (*conn)->close();
  return out;
}

Status App::unlock(const std::string& password) {
  AccountFile f = loadAccount();
  if (!f.exists) return fail(L("Noch kein Zugang", "No access yet"));
  auto key = zdl::unlock(f.account, password);
  if (!key) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return fail(key.error());
  }
  setSigner(*key);
  return {};
}

void App::lock() {
  clearSigner();
  disconnect();
}

Result<Json> App::status() {
  auto data = zdl::call("pt.me");
  if (!data) {
    // A key the service knows but has not approved (or has blocked) asks
    // for its waiting record instead.
    if (data.code() != "pt.not_approved") return data.failure();
    auto waiting = zdl::call("pt.status");
    if (!waiting) return waiting.failure();
    return decodeObject(waiting->text);
  }
  auto decoded = decodeObject(data->text);
  if (!decoded) return fail(decoded.error());
  Json me = std::move(*decoded);
  me["state"] = "active";

  AccountFile f = loadAccount();
  if (f.exists) {
    const std::string name = jsonText(me, "name"), community = jsonText(me, "community");
    auto isText = [&](const char* k) { return me.contains(k) && me[k].is_string(); };
    if (!isText("name") || !isText("community") || name != f.account.name || community != f.account.community) {
      f.account.name = name;
      f.account.community = community;
      (void)saveAccount(f.account);  // the locked screen shows the old name then; nothing else depends on it
    }
  }
  return me;
}

Result<RawJson> App::call(const std::string& op, const RawJson& params) {
  if (!callAllowed(op)) return fail(L("Ungültige Anfrage", "Invalid request"));
  RawJson args;
  if (!params.text.empty() && params.text != "null") args = params;
  auto data = zdl::call(op, args);
  if (!data) return data.failure();
  if (op != "pt.invite") return data->text.empty() ? RawJson{"null"} : *data;

  // A fresh code becomes a whole invitation text of the member's own
  // service, never the service's raw answer.
  std::string code;
  long long expires = 0;
  auto j = Json::parse(data->text.empty() ? "null" : data->text, nullptr, false);
  if (j.is_object()) {
    code = jsonText(j, "code");
    if (auto it = j.find("expires"); it != j.end() && it->is_number_integer()) expires = it->get<long long>();
  }
  Account acc = loadAccount().account;
  Json out;
  out["invitation"] = invitationText(acc.host, acc.port, acc.hostKey, code);
  out["until"] = localMinute(expires);
  return RawJson{out.dump()};
}

Status App::forget(const std::string& word) {
  if (trimWhiteSpace(word) != L("LÖSCHEN", "DELETE"))
    return fail(L("Zum Entfernen bitte LÖSCHEN eintippen", "To remove, please type DELETE"));
  lock();
  os::removeFile(accountPath() + ".tmp");  // a leftover would keep the encrypted key here
  if (int e = os::removeFile(accountPath())) return fail(sysError(e));
  return {};
}

// ---- self-update ----------------------------------------------------------------

Result<Json> App::updateInfo() { return zdl::updateInfo(updateHost(nullptr)); }

Status App::updateRun() {
  if (updating_.exchange(true)) return fail(L("Das Update läuft bereits", "The update is already running"));
  auto st = zdl::updateRun(updateHost([this](int percent) { send("updProgress", {std::to_string(percent)}); }));
  if (!st) {
    updating_ = false;
    return st;
  }
  // The page gets the success first; then the connections close and the
  // window's loop ends, while the new version waits to start.
  std::thread([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    disconnect();
    quit();
  }).detach();
  return {};
}

}  // namespace zdl
