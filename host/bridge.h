#pragma once
// The page bridge: the binding table, the argument and result conversion, the
// dispatcher, the crash log and the shim script that defines the bound
// functions in the page.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json.h"
#include "result.h"

namespace zdl {

// What one bound call ends in: an error text, or a value as JSON text
// (unescaped; "null" when the function has no result).
struct CallOutcome {
  std::optional<std::string> err;
  std::string value = "null";
};

// A host function as the bridge sees it: raw JSON arguments in, outcome out.
// Argument errors are reported through `argError` so that callBinding can
// word them; the function is not called then.
struct Binding {
  std::string name;
  std::function<CallOutcome(const std::string& name, const std::vector<std::string>& args)> fn;
};

// Runs one bound function with crash capture: anything that escapes it is
// logged to data/logs/crash.txt and the call fails with the bilingual
// "internal error" message.
CallOutcome callBinding(const std::string& name, const Binding& b, const std::vector<std::string>& args);

// Appends one crash record with the stack trace of the current thread's last throw.
void logCrash(const std::string& where, const std::string& failure);

// The script element that defines the bound functions in the page.
std::string rpcShim(const std::vector<std::string>& names, const std::string& transport,
                    const std::string& nonce = "");

// The page's call as every window backend receives it: the JSON array
// [name, number, [args…]], the arguments kept as raw JSON texts. Nothing when
// it has another shape.
struct CallMessage {
  std::string name;
  long long id = 0;
  std::vector<std::string> args;
};
std::optional<CallMessage> parseCallMessage(std::string_view raw);

// "fn(v1,v2…)" with each value's JSON text minified and escaped.
std::string scriptCall(const std::string& fn, const std::vector<std::string>& jsonTexts);

// ---- argument decoding and result conversion ------------------------------

namespace rpcdetail {

std::optional<std::string> decode(const std::string& raw, std::string& out);
std::optional<std::string> decode(const std::string& raw, long long& out);
std::optional<std::string> decode(const std::string& raw, int& out);
std::optional<std::string> decode(const std::string& raw, bool& out);
std::optional<std::string> decode(const std::string& raw, RawJson& out);

inline std::string toJsonText(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }
inline std::string toJsonText(const RawJson& v) { return v.text.empty() ? "null" : v.text; }
inline std::string toJsonText(const std::string& v) { return toJsonText(Json(v)); }
inline std::string toJsonText(bool v) { return v ? "true" : "false"; }

std::string argError(const std::string& name, size_t index, const std::string& what);

template <class T> struct IsResult : std::false_type {};
template <class T> struct IsResult<Result<T>> : std::true_type {};

template <class R>
CallOutcome convert(R&& r) {
  using D = std::decay_t<R>;
  if constexpr (std::is_same_v<D, Status>) {
    if (!r) return {r.error(), "null"};
    return {};
  } else if constexpr (IsResult<D>::value) {
    if (!r) return {r.error(), "null"};
    return {std::nullopt, toJsonText(r.value())};
  } else {
    return {std::nullopt, toJsonText(r)};
  }
}

template <class F, class... A, size_t... I>
CallOutcome invoke(F& f, const std::string& name, const std::vector<std::string>& args,
                   std::index_sequence<I...>) {
  std::tuple<std::decay_t<A>...> params{};
  std::optional<std::string> err;
  auto one = [&](auto& slot, size_t i) {
    if (err || i >= args.size() || args[i].empty()) return;
    if (auto e = decode(args[i], slot)) err = argError(name, i + 1, *e);
  };
  (one(std::get<I>(params), I), ...);
  (void)one;
  if (err) return {err, "null"};
  using R = std::invoke_result_t<F&, std::decay_t<A>&...>;
  if constexpr (std::is_void_v<R>) {
    std::apply(f, params);
    return {};
  } else {
    return convert(std::apply(f, params));
  }
}

template <class T> struct Sig : Sig<decltype(&T::operator())> {};
template <class C, class R, class... A> struct Sig<R (C::*)(A...) const> {
  template <class F> static auto wrap(F f) {
    return [f](const std::string& name, const std::vector<std::string>& args) mutable {
      return invoke<F, A...>(f, name, args, std::index_sequence_for<A...>{});
    };
  }
};
template <class C, class R, class... A> struct Sig<R (C::*)(A...)> : Sig<R (C::*)(A...) const> {};
template <class R, class... A> struct Sig<R (*)(A...)> {
  template <class F> static auto wrap(F f) {
    return [f](const std::string& name, const std::vector<std::string>& args) mutable {
      return invoke<F, A...>(f, name, args, std::index_sequence_for<A...>{});
    };
  }
};

}  // namespace rpcdetail

// bind("goLang", [](std::string code) { return setLang(code); })
template <class F>
Binding bind(std::string name, F f) {
  using S = std::conditional_t<std::is_pointer_v<F>, rpcdetail::Sig<F>, rpcdetail::Sig<std::decay_t<F>>>;
  return Binding{std::move(name), S::wrap(std::move(f))};
}

}  // namespace zdl
