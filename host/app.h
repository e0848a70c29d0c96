#pragma once
// The application object: the bound functions of the page and the way back
// into the page. One per process; it lives as long as the process, so the
// threads of bound calls may use it without owning it.
#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "json.h"
#include "result.h"
#include "bridge.h"

namespace zdl {

using Dispatch = std::function<void(const std::string& name, long long id, std::vector<std::string> args)>;

class App {
 public:
  // Makes the page call `fn` with the given JSON texts. Any thread.
  std::function<void(const std::string& script)> eval;
  // Ends the window's message loop; empty until the window exists. Any thread.
  std::function<void()> quit = [] {};
  // Brings the window forward; empty until the window exists. UI thread.
  std::function<void()> present = [] {};
  // The page is served to a browser: it raises its notifications itself.
  std::atomic<bool> browser{false};

  void send(const std::string& fn, const std::vector<std::string>& jsonTexts) const;

  // The binding table, in the page's documented order.
  const std::vector<Binding>& bindings() const { return bindings_; }
  // The dispatch function (each call on a thread of its own) and the names.
  std::pair<Dispatch, std::vector<std::string>> rpcDispatcher();

  // ---- bound functions: the access flows and the gate for the page's
  //      remote operations ----
  // The access state; never the key or the host key.
  Json state();
  // Redeems an invitation with a new key on a connection of its own, stores
  // the account and leaves the member unlocked. Answers the join record.
  Result<Json> join(const std::string& invitation, const std::string& password, const std::string& repeated);
  // Decrypts the stored key; a wrong password answers after one second.
  Status unlock(const std::string& password);
  // Drops the key from memory and closes both connections.
  void lock();
  // The member record once approved (state "active"), else the waiting record.
  Result<Json> status();
  // Runs one operation of the allow-list; answers its data unchanged.
  Result<RawJson> call(const std::string& op, const RawJson& params);
  // Locks and deletes the account after the confirmation word.
  Status forget(const std::string& word);
  // Whether the service offers a newer version (works while locked).
  Result<Json> updateInfo();
  // Fetches, checks and installs the newer version with progress pushes to
  // the page, asks for the restart, and ends the program 700 ms later.
  Status updateRun();

 private:
  friend App* newApp(std::function<void(const std::string&)> eval);
  App() = default;
  void makeBindings();
  std::vector<Binding> bindings_;
  // Set while an update runs and after one succeeded (the program is ending):
  // a second run would write the same files and restart twice.
  std::atomic<bool> updating_{false};
};

// The operation names the page may run through goCall.
bool callAllowed(const std::string& op);
const std::vector<std::string>& callOpNames();

// Seconds since 1970 as local "dd.mm.yyyy hh:mm".
std::string localMinute(long long secondsSinceEpoch);

// Loads the settings, clears update leftovers and makes the one App.
App* newApp(std::function<void(const std::string&)> eval);

}  // namespace zdl
