#pragma once
// The application object: the bound functions of the page and the way back
// into the page. One per process; it lives as long as the process, so the
// threads of bound calls may use it without owning it.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "json.h"
#include "result.h"
#include "rpc.h"

namespace zdl {

using Dispatch = std::function<void(const std::string& name, long long id, std::vector<std::string> args)>;

class App {
 public:
  // Makes the page call `fn` with the given JSON texts. Any thread.
  std::function<void(const std::string& script)> eval;
  // Ends the window's message loop; empty until the window exists. Any thread.
  std::function<void()> quit = [] {};

  void send(const std::string& fn, const std::vector<std::string>& jsonTexts) const;

  // The binding table, in the page's documented order.
  const std::vector<Binding>& bindings() const { return bindings_; }
  // The dispatch function (each call on a thread of its own) and the names.
  std::pair<Dispatch, std::vector<std::string>> rpcDispatcher();

  // ---- bound functions ----
  Json state();

 private:
  friend App* newApp(std::function<void(const std::string&)> eval);
  App() = default;
  void makeBindings();
  std::vector<Binding> bindings_;
};

// Loads the settings, clears update leftovers and makes the one App.
App* newApp(std::function<void(const std::string&)> eval);

}  // namespace zdl
