#include "app.h"

#include <thread>

#include "i18n.h"
#include "platform/desktop.h"
#include "version.h"

namespace zdl {

App* newApp(std::function<void(const std::string&)> eval) {
  loadSettings();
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
      bind("goLang", [](std::string code) { return setLang(code); }),
      bind("goClipboardWrite", [](std::string text) { return platform::clipboardWrite(text); }),
  };
}

std::pair<Dispatch, std::vector<std::string>> App::rpcDispatcher() {
  std::vector<std::string> names;
  for (const auto& b : bindings_) names.push_back(b.name);
  Dispatch d = [this](const std::string& name, long long id, std::vector<std::string> args) {
    std::thread([this, name, id, args = std::move(args)] {
      const Binding* b = nullptr;
      for (const auto& x : bindings_)
        if (x.name == name) b = &x;
      CallOutcome out = b ? callBinding(name, *b, args) : CallOutcome{"unknown call: " + name, "null"};
      send("__goResolve", {std::to_string(id), rpcdetail::toJsonText(Json(out.err.value_or(""))),
                           out.err ? "null" : out.value});
    }).detach();
  };
  return {d, names};
}

Json App::state() {
  Json s;
  s["account"] = false;
  s["unlocked"] = false;
  s["host"] = "";
  s["port"] = 0;
  s["name"] = "";
  s["community"] = "";
  s["fingerprint"] = "";
  s["version"] = kVersion;
  s["lang"] = lang();
  return s;
}

}  // namespace zdl
