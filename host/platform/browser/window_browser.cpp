// Browser mode: the page, the bridge and the host served on loopback to a
// browser. GET /TOKEN/ serves the page, POST /TOKEN/call takes
// [name, number, [args…]] and answers 204 at once, GET /TOKEN/events?tab=MARK
// streams the script texts that eval would run as server-sent events: the
// answers to the tab's own calls and everything else the host pushes.
// Anything else, a wrong token or a foreign Host header gets 403.
//
// Several tabs may be open at once, each with its own stream. A program
// that a self-update restarted serves the same address (same port, the token
// handed over in its environment), and its open tabs reload.
#include <libsoup/soup.h>

#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <set>

#include "bridge.h"
#include "link_limits.h"
#include "page.h"
#include "platform/desktop.h"
#include "platform/window.h"

namespace zdl::platform {

namespace {

// window.__goCall posts to /call; the events are "fn(json,…)" texts, which
// are called without eval so the page's policy can forbid it. Every page
// load numbers its calls from 1 again, while answers meant for the page
// before a reload may still be on their way: the call numbers on the wire
// carry a random mark of the page that sent them (mark × 2^32 + number,
// exact in a double), and answers with another page's mark are dropped. The host's
// clipboard is the toolkit's, which a browser cannot reach: here the copy goes
// to the browser's own clipboard instead, within the member's click, and
// fails with the host's message in the document's language.
std::string transportScript(const std::string& nonce) {
  return "<script nonce=\"" + nonce + "\">(function(){"
         "var base=location.pathname.replace(/[^/]*$/,'');"
         "function clip(id,text){"
         "var no=function(){window.__goResolve(id,document.documentElement.lang==='de'?"
         "'Zwischenablage konnte nicht beschrieben werden':'Could not write to the clipboard',null);};"
         "try{navigator.clipboard.writeText(text==null?'':String(text))"
         ".then(function(){window.__goResolve(id,'',null);},no);}catch(e){no();}}"
         "var W=4294967296,mark=1+Math.floor(Math.random()*2097151);"
         "window.__goCall=function(name,id,args){"
         "if(name==='goClipboardWrite'){clip(id,args[0]);return Promise.resolve(null);}"
         "fetch(base+'call',{method:'POST',headers:{'Content-Type':'application/json'},"
         "body:JSON.stringify([name,mark*W+id,args])}).catch(function(e){console.warn('bridge: '+e);});"
         "return Promise.resolve(null);};"
         "var boot='';window.__goHello=function(b){if(boot&&boot!==b)location.reload();boot=b;};"
         "var es=new EventSource(base+'events?tab='+mark);"
         "es.onmessage=function(ev){var t=ev.data,i=t.indexOf('(');"
         "var fn=t.slice(0,i);if(i<1||!/^[A-Za-z_$][\\w$]*$/.test(fn)||t[t.length-1]!==')'){"
         "console.warn('bridge: bad event');return;}"
         "var f=window[fn];if(typeof f!=='function')return;"
         "var a=JSON.parse('['+t.slice(i+1,-1)+']');"
         "if(fn==='__goResolve'){if(Math.floor(a[0]/W)!==mark)return;a[0]-=mark*W;}"
         "f.apply(window,a);};"
         "})();</script>";
}

constexpr const char* kTokenVar = "ZDL_BROWSER_TOKEN";

// The tab an answer is for: the mark in the high bits of its call number.
// -1 for scripts that are no answer (they go to every tab).
long long answerTab(const std::string& script) {
  static const std::string head = "__goResolve(";
  if (script.compare(0, head.size(), head) != 0) return -1;
  char* end = nullptr;
  long long id = std::strtoll(script.c_str() + head.size(), &end, 10);
  if (end == script.c_str() + head.size() || *end != ',' || id < 0) return -1;
  return id >> 32;
}

// What a tab is told first: this program's own mark, so that a tab whose
// stream comes back to a restarted program reloads its page.
const std::string& bootMark() {
  static const std::string b = newNonce();
  return b;
}

class BrowserWindow final : public Window {
 public:
  BrowserWindow(SoupServer* server, int port, std::string token, std::string nonce)
      : server_(server), port_(port), token_(std::move(token)), nonce_(std::move(nonce)) {
    soup_server_add_early_handler(server_, nullptr, &BrowserWindow::onHeaders, this, nullptr);
    soup_server_add_handler(server_, nullptr, &BrowserWindow::onRequest, this, nullptr);
  }
  ~BrowserWindow() override {
    while (!streams_.empty()) closeStream(streams_.begin()->first);
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }

  void bindCall(CallHandler h) override { handler_ = std::move(h); }

  void load(const std::string& html) override {
    html_ = html;
    // The transport follows the bridge script, so that stays directly behind <head>.
    size_t head = html_.find("<head>");
    size_t at = head == std::string::npos ? std::string::npos : html_.find("</script>", head);
    std::string t = transportScript(nonce_);
    if (at == std::string::npos) html_.insert(0, t);
    else html_.insert(at + 9, t);
  }

  void eval(const std::string& script) override {
    // One event per script; a script text never holds a raw line break
    // (send escapes U+2028/9 and JSON escapes \n), but split to be safe.
    std::string ev;
    size_t i = 0;
    for (;;) {
      size_t j = script.find('\n', i);
      ev += "data: " + script.substr(i, j == std::string::npos ? std::string::npos : j - i) + "\n";
      if (j == std::string::npos) break;
      i = j + 1;
    }
    ev += "\n";
    const long long tab = answerTab(script);
    if (tab < 0) {
      if (streams_.empty()) keep(broadcast_, std::move(ev));
      for (auto& [t, m] : streams_) push(m, ev);
      return;
    }
    if (auto it = streams_.find(tab); it != streams_.end()) return push(it->second, ev);
    // A tab that has gone (reloaded or closed) gets nothing more; one whose
    // stream is not open yet gets its answers when it opens.
    if (gone_.count(tab)) return;
    if (waiting_.size() >= kWaitingTabs && !waiting_.count(tab)) waiting_.erase(waiting_.begin());
    keep(waiting_[tab], std::move(ev));
  }

  void show() override {
    std::cout << "URL http://127.0.0.1:" << port_ << "/" << token_ << "/" << std::endl;
  }

  // The browser's tab is the window: only the page can bring itself forward,
  // which it does on the click of its own notification.
  void present() override {}

 private:
  static void deny(SoupServerMessage* msg) {
    soup_server_message_set_status(msg, SOUP_STATUS_FORBIDDEN, nullptr);
    soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_STATIC, "", 0);
  }

  static void onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer self) {
    static_cast<BrowserWindow*>(self)->handle(msg, path, query);
  }

  // Before the body is read: a call body must say its length, and a body
  // past the cap is refused and not kept (libsoup still reads it off the
  // connection, piece by piece, before it answers).
  static void onHeaders(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
    auto* w = static_cast<BrowserWindow*>(self);
    if (std::string(path) != "/" + w->token_ + "/call" || std::string(soup_server_message_get_method(msg)) != "POST")
      return;
    SoupMessageHeaders* req = soup_server_message_get_request_headers(msg);
    guint refuse = 0;
    if (soup_message_headers_get_encoding(req) != SOUP_ENCODING_CONTENT_LENGTH) refuse = SOUP_STATUS_LENGTH_REQUIRED;
    else if (soup_message_headers_get_content_length(req) > static_cast<goffset>(kMaxRequestBytes))
      refuse = SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE;
    if (!refuse) return;
    soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
    soup_server_message_set_status(msg, refuse, nullptr);
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection", "close");
  }

  void handle(SoupServerMessage* msg, const std::string& path, GHashTable* query) {
    if (soup_server_message_get_status(msg) != 0) return;  // refused before the body
    SoupMessageHeaders* req = soup_server_message_get_request_headers(msg);
    const char* host = soup_message_headers_get_one(req, "Host");
    const std::string method = soup_server_message_get_method(msg);
    const std::string prefix = "/" + token_ + "/";
    if (!host || std::string(host) != "127.0.0.1:" + std::to_string(port_) || token_.empty()) return deny(msg);
    SoupMessageHeaders* resp = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(resp, "Cache-Control", "no-store");
    soup_message_headers_replace(resp, "Referrer-Policy", "no-referrer");
    if (path == prefix && method == "GET") {
      // A reloaded page is a new tab with a new mark; the answers for the one
      // before go to its stream while it lasts and are dropped after.
      soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
      soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_COPY, html_.data(),
                                       html_.size());
      return;
    }
    if (path == prefix + "call" && method == "POST") return call(msg);
    if (path == prefix + "events" && method == "GET") {
      // No tab: only answers to calls numbered without a mark, and the pushes.
      long long tab = 0;
      const char* t = query ? static_cast<const char*>(g_hash_table_lookup(query, "tab")) : nullptr;
      if (t) {
        char* end = nullptr;
        tab = std::strtoll(t, &end, 10);
        if (!*t || *end || tab < 0 || tab >= (1LL << 21)) {
          soup_server_message_set_status(msg, SOUP_STATUS_BAD_REQUEST, nullptr);
          return;
        }
      }
      return openStream(msg, tab);
    }
    deny(msg);
  }

  void call(SoupServerMessage* msg) {
    SoupMessageBody* body = soup_server_message_get_request_body(msg);
    GBytes* bytes = soup_message_body_flatten(body);
    gsize len = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &len));
    std::string raw(data ? data : "", len);
    g_bytes_unref(bytes);
    auto call = parseCallMessage(raw);
    if (!call) {
      soup_server_message_set_status(msg, SOUP_STATUS_BAD_REQUEST, nullptr);
      return;
    }
    // libsoup frames an answer without a length as one that ends with its
    // connection, and closes it after the empty answer: it says so, and the
    // browser takes a fresh connection for the next call.
    soup_server_message_set_status(msg, SOUP_STATUS_NO_CONTENT, nullptr);
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection", "close");
    if (handler_) handler_(call->name, call->id, std::move(call->args));
  }

  void openStream(SoupServerMessage* msg, long long tab) {
    closeStream(tab);  // the same tab again (its stream came back): the new one replaces the old
    gone_.erase(tab);
    streams_[tab] = msg;
    g_object_ref(msg);
    SoupMessageHeaders* resp = soup_server_message_get_response_headers(msg);
    soup_message_headers_set_encoding(resp, SOUP_ENCODING_CHUNKED);
    soup_message_headers_set_content_type(resp, "text/event-stream", nullptr);
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    soup_message_body_set_accumulate(soup_server_message_get_response_body(msg), FALSE);
    g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage* m, gpointer self) {
                       auto* w = static_cast<BrowserWindow*>(self);
                       for (auto it = w->streams_.begin(); it != w->streams_.end(); ++it)
                         if (it->second == m) {
                           w->ended(it->first);
                           w->streams_.erase(it);
                           g_object_unref(m);
                           break;
                         }
                     }),
                     this);
    push(msg, ": open\n\n");
    push(msg, "data: __goHello(\"" + bootMark() + "\")\n\n");
    for (auto& ev : broadcast_) push(msg, ev);
    broadcast_.clear();
    if (auto it = waiting_.find(tab); it != waiting_.end()) {
      for (auto& ev : it->second) push(msg, ev);
      waiting_.erase(it);
    }
  }

  static void push(SoupServerMessage* m, const std::string& text) {
    soup_message_body_append(soup_server_message_get_response_body(m), SOUP_MEMORY_COPY, text.data(), text.size());
    soup_server_message_unpause(m);
  }

  // Keeps an event for later, the oldest giving way past the bound.
  static void keep(std::deque<std::string>& q, std::string ev) {
    if (q.size() >= kKeptEvents) q.pop_front();
    q.push_back(std::move(ev));
  }

  void ended(long long tab) {
    if (gone_.size() >= kGoneTabs) gone_.clear();
    gone_.insert(tab);
    waiting_.erase(tab);
  }

  void closeStream(long long tab) {
    auto it = streams_.find(tab);
    if (it == streams_.end()) return;
    SoupServerMessage* m = it->second;
    streams_.erase(it);
    soup_message_body_complete(soup_server_message_get_response_body(m));
    soup_server_message_unpause(m);
    g_object_unref(m);
  }

  static constexpr size_t kKeptEvents = 1000, kWaitingTabs = 16, kGoneTabs = 1000;

  SoupServer* server_;
  int port_;
  std::string token_, nonce_, html_;
  CallHandler handler_;
  std::map<long long, SoupServerMessage*> streams_;           // one per open tab
  std::map<long long, std::deque<std::string>> waiting_;    // answers for tabs whose stream is not open yet
  std::deque<std::string> broadcast_;                       // pushes while no tab is open
  std::set<long long> gone_;                                // tabs whose stream ended
};

}  // namespace

std::unique_ptr<Window> openBrowserWindow(const WindowOptions& opt, std::string* err) {
  SoupServer* server = soup_server_new(nullptr, nullptr);
  GError* e = nullptr;
  GInetAddress* lo = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* addr = g_inet_socket_address_new(lo, guint16(opt.port));
  g_object_unref(lo);
  gboolean ok = soup_server_listen(server, addr, SoupServerListenOptions(0), &e);
  g_object_unref(addr);
  if (!ok) {
    if (err) *err = e ? e->message : "cannot listen";
    if (e) g_error_free(e);
    g_object_unref(server);
    return nullptr;
  }
  int port = 0;
  GSList* uris = soup_server_get_uris(server);
  if (uris) port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  // A program restarted by a self-update takes over the address of the one
  // before, so that its open tabs find it again; the token came in the
  // environment, which, unlike the command line, only this user can read.
  std::string token;
  if (const char* handed = std::getenv(kTokenVar)) {
    std::string t = handed;
    if (t.size() == 32 && t.find_first_not_of("0123456789abcdef") == std::string::npos) token = t;
    ::unsetenv(kTokenVar);
  }
  try {
    if (token.empty()) token = newNonce();
  } catch (const std::exception& e) {
    if (err) *err = e.what();
    g_object_unref(server);
    return nullptr;
  }
  setRestartArgs({"--browser", "--port", std::to_string(port)}, {std::string(kTokenVar) + "=" + token});
  return std::make_unique<BrowserWindow>(server, port, token, opt.nonce);
}

}  // namespace zdl::platform
