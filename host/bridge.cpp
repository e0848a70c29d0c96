/*
 * Carries calls from the page to host functions and their outcomes back. The shim script gives
 * each call a number and a promise and hands both name and arguments to the transport;
 * parseCallMessage takes such a message apart, callBinding runs the function, and the decode
 * overloads turn each raw argument into a C++ value. In the page, __goResolve settles the promise
 * by its number. Exceptions escaping a bound function end in the crash log and an error outcome.
 */
#include "bridge.h"

#include <cxxabi.h>

#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <typeinfo>

#include "base.h"
#include "i18n.h"
#include "version.h"

#include "crashtrace.h"
#include "platform/os.h"

namespace zdl {

namespace {

std::string localStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm = os::localTime(t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Names a value's kind for error messages. The decoders sort out null and unparsable text before
// they ask, so the default case is left with numbers.
std::string kindOf(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::boolean: return "boolean";
    case nlohmann::json::value_t::array: return "array";
    case nlohmann::json::value_t::object: return "object";
    case nlohmann::json::value_t::string: return "text";
    default: return "number";
  }
}

}  // namespace

void logCrash(const std::string& where, const std::string& failure) {
  // By the time an exception is caught its stack is unwound, so the trace recorded at the throw is
  // preferred; the current stack is only the fallback when there is none.
  void* thrown[64];
  int depth = lastThrowTrace(thrown, 64);
  std::string trace = depth > 0 ? os::describeStack(thrown, depth) : "";
  if (trace.empty()) {
    void* frames[64];
    trace = os::describeStack(frames, os::captureStack(frames, 64));
  }
  // Calls fail on several threads at once; their records go to the file one
  // after the other (not every system's append is one step with the write).
  static std::mutex writing;
  std::lock_guard<std::mutex> one(writing);
  (void)makeDirs(dataDir({"logs"}), 0700);
  int fd = os::openFile(dataDir({"logs", "crash.txt"}), os::Open::Append, 0600);
  // Logging is best effort: without the file the record is dropped, and the caller still returns
  // its error to the page.
  if (fd < 0) return;
  std::string rec = localStamp() + "  " + kProduct + " " + kVersion + "  " + where + ": " + failure + "\r\n" +
                    trace + "\r\n";
  // One write per record, so records of crashes at the same time never interleave.
  size_t done = 0;
  while (done < rec.size()) {
    long long n = os::writeFd(fd, rec.data() + done, rec.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  os::closeFd(fd);
}

CallOutcome callBinding(const std::string& name, const Binding& b, const std::vector<std::string>& args) {
  std::string failure;
  try {
    // Forgets earlier throws on this thread, so that a crash record does not show the trace of an
    // older one.
    clearThrowTrace();
    return b.fn(name, args);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    // Something thrown that is no std::exception has no text, so its type name is logged instead;
    // the type can be null for exceptions foreign to C++.
    auto* t = abi::__cxa_current_exception_type();
    failure = t ? std::string("exception of type ") + t->name() : "unknown exception";
  }
  logCrash(name, failure);
  return {L("Interner Fehler in " + name + " – Details in data/logs/crash.txt",
            "Internal error in " + name + " – details in data/logs/crash.txt"),
          "null"};
}

// Names, nonce and transport are inserted unescaped, so they must be plain text that fits a
// script; transport must be callable as transport(name, id, args). The promise is stored before
// the transport runs, so even an immediate answer finds it. Resolving deletes the entry first,
// which makes a second answer for the same number do nothing, and an empty error text counts as
// success.
std::string rpcShim(const std::vector<std::string>& names, const std::string& transport,
                    const std::string& nonce) {
  std::string list;
  for (const auto& n : names) {
    if (!list.empty()) list += ",";
    list += "\"" + n + "\"";
  }
  std::string open = nonce.empty() ? "<script>" : "<script nonce=\"" + nonce + "\">";
  return open +
         "(function(){var n=0,p=new Map();"
         "window.__goResolve=function(id,err,val){var c=p.get(id);if(!c)return;p.delete(id);"
         "if(typeof err===\"string\"&&err!==\"\")c[1](new Error(err));else c[0](val);};"
         "[" + list + "].forEach(function(k){window[k]=function(){var a=Array.prototype.slice.call(arguments);"
         "return new Promise(function(res,rej){var id=++n;p.set(id,[res,rej]);" + transport + "(k,id,a);});};});"
         "})();</script>";
}

std::string scriptCall(const std::string& fn, const std::vector<std::string>& jsonTexts) {
  std::string s = fn + "(";
  for (size_t i = 0; i < jsonTexts.size(); ++i) {
    if (i) s += ",";
    auto v = jsonMinifyEscape(jsonTexts[i]);
    // A text that cannot be minified becomes null, which keeps the argument positions and the
    // script's syntax intact: f(1,null).
    s += v ? *v : "null";
  }
  return s + ")";
}

namespace rpcdetail {

// `index` counts from 1; invoke passes its zero-based position plus one.
std::string argError(const std::string& name, size_t index, const std::string& what) {
  return name + ": argument " + std::to_string(index) + ": " + what;
}

// Parses with exceptions off: a throw here would reach callBinding and be logged as a crash,
// although the page merely sent a bad argument.
static std::optional<std::string> parse(const std::string& raw, nlohmann::json& j) {
  j = nlohmann::json::parse(raw, nullptr, false);
  if (j.is_discarded()) return "invalid JSON";
  return std::nullopt;
}

std::optional<std::string> decode(const std::string& raw, std::string& out) {
  nlohmann::json j;
  if (auto e = parse(raw, j)) return e;
  // Null leaves `out` as it is, so the parameter keeps the empty value invoke gave it, just as for
  // an argument left out.
  if (j.is_null()) return std::nullopt;
  if (!j.is_string()) return "cannot decode " + kindOf(j) + " into a text";
  out = j.get<std::string>();
  return std::nullopt;
}

std::optional<std::string> decode(const std::string& raw, long long& out) {
  nlohmann::json j;
  if (auto e = parse(raw, j)) return e;
  if (j.is_null()) return std::nullopt;
  if (j.is_number_integer()) {
    // Unsigned values count as integers too, so 9223372036854775808, one above the signed maximum,
    // has to be stopped before the conversion. A number such as 1.0 is parsed as floating point
    // and refused further down.
    if (j.is_number_unsigned() && j.get<unsigned long long>() > 9223372036854775807ull)
      return "number " + raw + " overflows an integer";
    out = j.get<long long>();
    return std::nullopt;
  }
  if (j.is_number()) return "cannot decode number " + raw + " into an integer";
  return "cannot decode " + kindOf(j) + " into an integer";
}

std::optional<std::string> decode(const std::string& raw, int& out) {
  // Starts at 0 because null leaves it untouched; null therefore stores 0 in `out`. 2147483648
  // passes the wider decoder and fails the range check.
  long long v = 0;
  if (auto e = decode(raw, v)) return e;
  if (v < INT32_MIN || v > INT32_MAX) return "number " + raw + " overflows an integer";
  out = int(v);
  return std::nullopt;
}

std::optional<std::string> decode(const std::string& raw, bool& out) {
  nlohmann::json j;
  if (auto e = parse(raw, j)) return e;
  if (j.is_null()) return std::nullopt;
  if (!j.is_boolean()) return "cannot decode " + kindOf(j) + " into a boolean";
  out = j.get<bool>();
  return std::nullopt;
}

// Only checks the text and keeps it exactly as sent; null is passed on as the text "null", unlike
// in the other overloads.
std::optional<std::string> decode(const std::string& raw, RawJson& out) {
  if (!jsonValid(raw)) return "invalid JSON";
  out.text = raw;
  return std::nullopt;
}

}  // namespace rpcdetail
// The arguments stay raw because only the bound function's signature tells how to decode them.
// Name or number that fails to parse is a discarded value, which the type checks below reject as
// well.
std::optional<CallMessage> parseCallMessage(std::string_view raw) {
  auto parts = jsonSplitArray(raw);
  if (!parts || parts->size() != 3) return std::nullopt;
  auto name = nlohmann::json::parse((*parts)[0], nullptr, false);
  auto id = nlohmann::json::parse((*parts)[1], nullptr, false);
  auto args = jsonSplitArray((*parts)[2]);
  if (!name.is_string() || !id.is_number_integer() || !args) return std::nullopt;
  return CallMessage{name.get<std::string>(), id.get<long long>(), std::move(*args)};
}

}  // namespace zdl
