// Browser mode: the page, the bridge and the host served on loopback to a
// browser. GET /TOKEN/ serves the page, POST /TOKEN/call takes
// [name, number, [args…]] and answers 204 at once, GET /TOKEN/events streams
// the script texts that eval would run as server-sent events. Anything else,
// a wrong token or a foreign Host header gets 403.
#include <libsoup/soup.h>

#include <deque>
#include <iostream>

#include "json.h"
#include "page.h"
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
         "var es=new EventSource(base+'events');"
         "es.onmessage=function(ev){var t=ev.data,i=t.indexOf('(');"
         "var fn=t.slice(0,i);if(i<1||!/^[A-Za-z_$][\\w$]*$/.test(fn)||t[t.length-1]!==')'){"
         "console.warn('bridge: bad event');return;}"
         "var f=window[fn];if(typeof f!=='function')return;"
         "var a=JSON.parse('['+t.slice(i+1,-1)+']');"
         "if(fn==='__goResolve'){if(Math.floor(a[0]/W)!==mark)return;a[0]-=mark*W;}"
         "f.apply(window,a);};"
         "})();</script>";
}

class BrowserWindow final : public Window {
 public:
  BrowserWindow(SoupServer* server, int port, std::string token, std::string nonce)
      : server_(server), port_(port), token_(std::move(token)), nonce_(std::move(nonce)) {
    soup_server_add_handler(server_, nullptr, &BrowserWindow::onRequest, this, nullptr);
  }
  ~BrowserWindow() override {
    closeStream();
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
    if (!stream_) {
      pending_.push_back(std::move(ev));
      return;
    }
    push(ev);
  }

  void show() override {
    std::cout << "URL http://127.0.0.1:" << port_ << "/" << token_ << "/" << std::endl;
  }

 private:
  static void deny(SoupServerMessage* msg) {
    soup_server_message_set_status(msg, SOUP_STATUS_FORBIDDEN, nullptr);
    soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_STATIC, "", 0);
  }

  static void onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
    static_cast<BrowserWindow*>(self)->handle(msg, path);
  }

  void handle(SoupServerMessage* msg, const std::string& path) {
    SoupMessageHeaders* req = soup_server_message_get_request_headers(msg);
    const char* host = soup_message_headers_get_one(req, "Host");
    const std::string method = soup_server_message_get_method(msg);
    const std::string prefix = "/" + token_ + "/";
    if (!host || std::string(host) != "127.0.0.1:" + std::to_string(port_) || token_.empty()) return deny(msg);
    SoupMessageHeaders* resp = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(resp, "Cache-Control", "no-store");
    soup_message_headers_replace(resp, "Referrer-Policy", "no-referrer");
    if (path == prefix && method == "GET") {
      // A page load ends the page before it: answers meant for it must not
      // go into its dying stream (where the new page's first answers would be
      // lost) nor wait for the new page (whose call numbers start anew).
      closeStream();
      pending_.clear();
      soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
      soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_COPY, html_.data(),
                                       html_.size());
      return;
    }
    if (path == prefix + "call" && method == "POST") return call(msg);
    if (path == prefix + "events" && method == "GET") return openStream(msg);
    deny(msg);
  }

  void call(SoupServerMessage* msg) {
    SoupMessageBody* body = soup_server_message_get_request_body(msg);
    GBytes* bytes = soup_message_body_flatten(body);
    gsize len = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &len));
    std::string raw(data ? data : "", len);
    g_bytes_unref(bytes);
    auto parts = jsonSplitArray(raw);
    nlohmann::json name, id;
    std::optional<std::vector<std::string>> args;
    if (parts && parts->size() == 3) {
      name = nlohmann::json::parse((*parts)[0], nullptr, false);
      id = nlohmann::json::parse((*parts)[1], nullptr, false);
      args = jsonSplitArray((*parts)[2]);
    }
    if (!name.is_string() || !id.is_number_integer() || !args) {
      soup_server_message_set_status(msg, SOUP_STATUS_BAD_REQUEST, nullptr);
      return;
    }
    soup_server_message_set_status(msg, SOUP_STATUS_NO_CONTENT, nullptr);
    if (handler_) handler_(name.get<std::string>(), id.get<long long>(), std::move(*args));
  }

  void openStream(SoupServerMessage* msg) {
    closeStream();  // one client at a time: the new one replaces the old
    stream_ = msg;
    g_object_ref(stream_);
    SoupMessageHeaders* resp = soup_server_message_get_response_headers(msg);
    soup_message_headers_set_encoding(resp, SOUP_ENCODING_CHUNKED);
    soup_message_headers_set_content_type(resp, "text/event-stream", nullptr);
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    soup_message_body_set_accumulate(soup_server_message_get_response_body(msg), FALSE);
    g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage* m, gpointer self) {
                       auto* w = static_cast<BrowserWindow*>(self);
                       if (w->stream_ == m) {
                         w->stream_ = nullptr;
                         g_object_unref(m);
                       }
                     }),
                     this);
    push(": open\n\n");
    while (!pending_.empty()) {
      push(pending_.front());
      pending_.pop_front();
    }
  }

  void push(const std::string& text) {
    soup_message_body_append(soup_server_message_get_response_body(stream_), SOUP_MEMORY_COPY, text.data(),
                             text.size());
    soup_server_message_unpause(stream_);
  }

  void closeStream() {
    if (!stream_) return;
    SoupServerMessage* m = stream_;
    stream_ = nullptr;
    soup_message_body_complete(soup_server_message_get_response_body(m));
    soup_server_message_unpause(m);
    g_object_unref(m);
  }

  SoupServer* server_;
  int port_;
  std::string token_, nonce_, html_;
  CallHandler handler_;
  SoupServerMessage* stream_ = nullptr;
  std::deque<std::string> pending_;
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
  std::string token;
  try {
    token = newNonce();
  } catch (const std::exception& e) {
    if (err) *err = e.what();
    g_object_unref(server);
    return nullptr;
  }
  return std::make_unique<BrowserWindow>(server, port, token, opt.nonce);
}

}  // namespace zdl::platform
