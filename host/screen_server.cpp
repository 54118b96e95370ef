/*
 * Serves the till's browser screen on a loopback port and carries its traffic between the network
 * thread and the workbook thread. Each HTTP request becomes a Connection, which checks Host,
 * Origin and the token (moved once from the address into a cookie). It then serves static files
 * and printed PDFs, or hands the socket to a Session for the WebSocket. Messages from a Session
 * are parsed in received() and posted to the WorkQueue, where handle() edits cells, clicks
 * controls or saves, and refresh() sends each screen only what changed since its last update.
 * Macro message boxes and prompts block the workbook thread in waitForAnswer under mutex_ until a
 * screen answers or stop() runs, while screens keep scrolling.
 */
#include "host/screen_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "host/host.h"
#include "host/screen_json.h"
#include "library/core/layout.h"
#include "library/core/sheets.h"
#include "platform/automation/automation_error.h"
#include "platform/script/message_boxes.h"
#include "platform/spreadsheet/address.h"
#include "workbook/macros.h"

#ifndef TILL_WEB_DIR
// Default folder of the page's files; screenWebFolder prefers a non-empty TILL_WEB_DIR environment
// value over it.
#define TILL_WEB_DIR "host/web"
#endif

namespace till::host {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr const char* kCookieName = "till_screen";
constexpr const char* kPrintsPath = "/prints/";
// Random bytes per token; makeToken writes each as two hex digits, so tokens are 48 characters
// long.
constexpr int kTokenBytes = 24;
constexpr int kMinColumns = 12;      // columns shown even on a narrow sheet
constexpr int kSpareColumns = 1;     // an empty column after the last one used
constexpr int kMaxViewRows = 400;    // rows one view may ask for at once
// Bits of the per-cell borders number sent to the page; a cell with left and bottom lines sends
// 1|4 = 5.
constexpr int kBorderLeft = 1, kBorderTop = 2, kBorderBottom = 4, kBorderRight = 8;
constexpr int kEdgeLeft = 7, kEdgeTop = 8, kEdgeBottom = 9, kEdgeRight = 10;  // Borders(index)
// refresh compares both the interior colour index and each border line style against this value;
// any other number counts as a fill or a line.
constexpr int kNoLine = -4142;

// Each byte gives its high nibble first, so byte 0xA7 becomes "a7".
std::string makeToken() {
  std::random_device device;  // /dev/urandom on Linux
  std::string token;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < kTokenBytes; ++i) {
    const unsigned byte = device() & 0xFF;
    token += kHex[byte >> 4];
    token += kHex[byte & 0xF];
  }
  return token;
}

// Compares without stopping at the first difference, so timing tells nothing of the token.
bool sameSecret(std::string_view a, std::string_view b) {
  // Only the length can shorten the comparison; equal-length inputs always run the whole loop.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Splits the Cookie header on ';' and drops leading spaces from each part. It returns what follows
// "name=" in the first matching part: "a=1; till_screen=ab" gives "ab". The '=' must follow the
// name directly, so "till_screen2=x" does not match, and a missing cookie gives "".
std::string cookieValue(std::string_view header, std::string_view name) {
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t end = header.find(';', pos);
    if (end == std::string_view::npos) end = header.size();
    std::string_view part = header.substr(pos, end - pos);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=')
      return std::string(part.substr(name.size() + 1));
    pos = end + 1;
  }
  return "";
}

// A member of an address's query ("token" of "/?token=..."), "" when none.
std::string queryValue(std::string_view target, std::string_view name) {
  // No '?' means no query at all, so the token can only come from the cookie.
  const auto q = target.find('?');
  if (q == std::string_view::npos) return "";
  std::string_view query = target.substr(q + 1);
  std::size_t pos = 0;
  // The loop runs while pos <= size, so an empty last part is visited once. The value comes back
  // as written, without percent-decoding: "/?a=1&token=xyz" gives "xyz".
  while (pos <= query.size()) {
    std::size_t end = query.find('&', pos);
    if (end == std::string_view::npos) end = query.size();
    std::string_view part = query.substr(pos, end - pos);
    if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=')
      return std::string(part.substr(name.size() + 1));
    pos = end + 1;
  }
  return "";
}

// Chosen by the extension alone; anything unlisted goes out as generic bytes.
std::string contentType(const std::string& file) {
  if (file.ends_with(".html")) return "text/html; charset=utf-8";
  if (file.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (file.ends_with(".css")) return "text/css; charset=utf-8";
  if (file.ends_with(".svg")) return "image/svg+xml";
  if (file.ends_with(".png")) return "image/png";
  if (file.ends_with(".pdf")) return "application/pdf";
  return "application/octet-stream";
}

// A missing file and an empty file both give "", and every caller answers "not found" for either.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Missing keys, non-numbers and values beyond int (stoi throws out_of_range) all give the
// fallback. Leading digits are accepted, so "12abc" gives 12.
int intOf(const FlatObject& m, const std::string& key, int fallback = 0) {
  auto it = m.find(key);
  if (it == m.end()) return fallback;
  try {
    return std::stoi(it->second);
  } catch (...) {
    return fallback;
  }
}

// A missing key and an empty value both give "".
std::string textOf(const FlatObject& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}

std::string hexColour(std::int32_t rgb) {  // red + green*256 + blue*65536
  char buf[8];
  // Colour 255 gives "#ff0000" and 255*65536 gives "#0000ff": the low byte is written first.
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return buf;
}

// Option buttons act in pairs (1 and 2, 3 and 4, ...), as the template groups them.
int optionGroup(const std::string& name) {
  const auto digits = name.find_first_of("0123456789");
  if (digits == std::string::npos) return 0;
  // Uses the first run of digits: "Option3" and "Option4" give (3-1)/2 = (4-1)/2 = 1. A name
  // without digits gives group 0, the same as buttons 1 and 2.
  return (std::atoi(name.c_str() + digits) - 1) / 2;
}

std::string controlKind(sheet::ControlKind kind) {
  switch (kind) {
    case sheet::ControlKind::CheckBox: return "check";
    case sheet::ControlKind::CommandButton: return "button";
    case sheet::ControlKind::OptionButton: return "option";
  }
  // Reached only for a kind outside the switch; the page then draws it as a button.
  return "button";
}

// An AutomationError shows its number and description; any other exception shows what().
std::string runtimeErrorText(const std::exception& e) {
  if (auto* automation = dynamic_cast<const AutomationError*>(&e))
    return "运行时错误 '" + std::to_string(automation->number()) + "':\n\n" + automation->description();
  return std::string("运行时错误:\n\n") + e.what();
}

}  // namespace

class Session;

// Shared by two threads: the network thread running io_ on thread_, and the workbook thread that
// drains queue_. Fields after mutex_ may be touched only while holding it.
class ScreenServer::Impl {
 public:
  // The token is made once for the server's life; every page load and WebSocket must present it.
  Impl(WorkQueue& queue, Host& host, std::string webFolder, std::string printFolder)
      : queue_(queue), host_(host), webFolder_(std::move(webFolder)), printFolder_(std::move(printFolder)),
        token_(makeToken()) {}

  void start();
  void stop();
  // port_ stays 0 until start() binds the acceptor, so the address is only usable after start.
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_; }

  // Network thread
  void accept();
  bool allowedHost(std::string_view host) const {
    const std::string p = ":" + std::to_string(port_);
    return host == "127.0.0.1" + p || host == "localhost" + p;
  }
  // Origin, when given, must be plain http on the same loopback host and port.
  bool allowedOrigin(std::string_view origin) const {
    const std::string p = ":" + std::to_string(port_);
    return origin == "http://127.0.0.1" + p || origin == "http://localhost" + p;
  }
  const std::string& token() const { return token_; }
  const std::string& webFolder() const { return webFolder_; }
  const std::string& printFolder() const { return printFolder_; }
  // May be called from any thread: sessions() locks, and Session::send posts to the network
  // thread.
  void progress(long done, long total) {
    broadcast("{\"t\":\"progress\",\"done\":" + std::to_string(done) + ",\"total\":" + std::to_string(total) + "}");
  }
  // The link is served only if the file name matches Connection's print-<digits>.pdf pattern.
  void printed(const std::string& fileName) {
    broadcast("{\"t\":\"printed\",\"href\":" + quoted(std::string(kPrintsPath) + fileName) + "}");
  }
  asio::io_context& io() { return io_; }
  void attach(const std::shared_ptr<Session>& s);
  void detach(const Session* s);
  void received(const std::shared_ptr<Session>& s, const std::string& text);

  // Workbook thread
  void afterAction();
  int showMessage(const std::string& text, int buttons, const std::string& title);
  std::optional<std::string> askText(const std::string& prompt, const std::string& title, bool masked);

 private:
  // The one box a macro is waiting on. id ties an answer to it, and message is the full JSON,
  // resent to screens that open while it waits.
  struct Dialog {
    int id = 0;
    std::string message;
    bool answered = false, cancelled = false;
    std::string answer;
  };

  std::vector<std::shared_ptr<Session>> sessions();
  void broadcast(const std::string& message);
  void handle(const std::shared_ptr<Session>& s, const FlatObject& m);
  void refresh(Session& s);
  std::shared_ptr<sheet::Workbook> book() const;
  std::shared_ptr<sheet::Worksheet> sheetNamed(const std::string& name) const;
  void askLoginIfNobodyIsIn();
  void edit(sheet::Worksheet& sheet, const sheet::Area& block, const std::vector<std::vector<std::string>>& texts);
  void click(sheet::Worksheet& sheet, const std::string& control, const FlatObject& m);
  void tell(const std::string& text);
  Dialog waitForAnswer(const std::string& messageWithoutId);

  WorkQueue& queue_;
  Host& host_;
  std::string webFolder_, printFolder_, token_;
  asio::io_context io_;
  tcp::acceptor acceptor_{io_};
  std::thread thread_;
  int port_ = 0;

  std::mutex mutex_;  // guards what follows: reached from both threads
  std::condition_variable wake_;
  // weak_ptr, because each Session keeps itself alive through its pending handlers; expired
  // entries are skipped and pruned on detach.
  std::vector<std::weak_ptr<Session>> sessions_;
  // Set only while waitForAnswer blocks the workbook thread; received() checks it to route answers
  // and views.
  std::optional<Dialog> dialog_;
  std::deque<std::function<void()>> drawWork_;  // views asked for while a box waits
  bool stopping_ = false;
  // Ids grow from 1, so an answer to a box that has already closed never matches the current id.
  int nextDialog_ = 1;
};

// One open screen: its WebSocket, and what it was last sent.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // Takes the socket Connection released after reading the upgrade request.
  Session(tcp::socket socket, ScreenServer::Impl& server) : ws_(std::move(socket)), server_(server) {}

  // The handshake uses the request Connection already read. Only after it succeeds is the screen
  // attached and reading; a failed handshake drops the last reference.
  void run(http::request<http::string_body> request) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->server_.attach(self);
      self->read();
    });
  }

  // Any thread.
  void send(std::string message) {
    // Posting to the stream's executor keeps outbox_ on the network thread alone. A write starts
    // only when the queue goes from empty to one, because the stream allows one async_write at a
    // time.
    asio::post(ws_.get_executor(), [self = shared_from_this(), message = std::move(message)]() mutable {
      self->outbox_.push_back(std::move(message));
      if (self->outbox_.size() == 1) self->write();
    });
  }

  // Closing on the network thread makes the pending read fail, which detaches the session.
  void close() {
    asio::post(ws_.get_executor(), [self = shared_from_this()] {
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
  }

  // What the screen shows and what it was sent (workbook thread only).
  std::string sheet;
  // bottom = top - 1 means an empty view, so a new screen gets no cells until its first "view".
  int top = 1, bottom = 0;
  // (row, column) to the key last sent for that cell; no entry means the screen shows it blank.
  std::map<std::pair<int, int>, std::string> sentCells;
  // Last book and controls JSON sent; refresh leaves a part out while it is unchanged.
  std::string sentBook, sentControls;

 private:
  // Each message is copied out and the buffer emptied before the next read. An error detaches the
  // screen and ends the loop.
  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->server_.detach(self.get());
        return;
      }
      std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      self->server_.received(self, text);
      self->read();
    });
  }

  // Writes outbox_ in order, one message at a time. On error the queue is cleared, so a later send
  // finds it empty and starts writing again.
  void write() {
    ws_.text(true);
    ws_.async_write(asio::buffer(outbox_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->outbox_.clear();
        return;
      }
      self->outbox_.pop_front();
      if (!self->outbox_.empty()) self->write();
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::string> outbox_;
  ScreenServer::Impl& server_;
};

// One HTTP request: the page's files, or the upgrade to a screen's WebSocket.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, ScreenServer::Impl& server) : stream_(std::move(socket)), server_(server) {}

  // A request not read within 30 seconds, or unreadable, gets no answer and the connection drops.
  void run() {
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read(stream_, buffer_, request_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (!ec) self->answer();
    });
  }

 private:
  // Checks in order: Host, Origin, token redirect, cookie, upgrade, print files, page files. Each
  // refusal replies and returns.
  void answer() {
    const std::string target(request_.target());
    const std::string path = target.substr(0, target.find('?'));
    if (!server_.allowedHost(std::string(request_[http::field::host]))) return reply(http::status::forbidden, "text/plain", "forbidden");
    const std::string origin(request_[http::field::origin]);
    // Plain navigations may carry no Origin; a present one must match.
    if (!origin.empty() && !server_.allowedOrigin(origin)) return reply(http::status::forbidden, "text/plain", "forbidden");

    const std::string given = queryValue(target, "token");
    // The query token counts only on "/": a 303 back to "/" sets the cookie, so reloads never show
    // it.
    if (path == "/" && !given.empty() && sameSecret(given, server_.token())) {
      // The token moves into a cookie and out of the address bar.
      http::response<http::string_body> res{http::status::see_other, request_.version()};
      res.set(http::field::location, "/");
      res.set(http::field::set_cookie,
              std::string(kCookieName) + "=" + server_.token() + "; Path=/; HttpOnly; SameSite=Strict");
      res.set(http::field::cache_control, "no-store");
      res.prepare_payload();
      return send(std::move(res));
    }
    // Every other request, files included, needs the cookie; a missing cookie gives "", which
    // fails on length.
    if (!sameSecret(cookieValue(std::string(request_[http::field::cookie]), kCookieName), server_.token()))
      return reply(http::status::forbidden, "text/plain", "forbidden: open the address the till printed");

    if (websocket::is_upgrade(request_)) {
      // The upgrade must be to "/ws" and must carry an Origin, which was already checked above.
      if (path != "/ws" || origin.empty()) return reply(http::status::forbidden, "text/plain", "forbidden");
      // The 30-second request limit no longer applies; run() sets the WebSocket's own timeouts.
      stream_.expires_never();
      // The socket leaves this Connection, which ends once this handler returns.
      std::make_shared<Session>(stream_.release_socket(), server_)->run(std::move(request_));
      return;
    }
    // regex_match must cover the whole path, and only digits may vary, so no slash or dot reaches
    // the folder path.
    static const std::regex kPrintName("/prints/print-[0-9]+\\.pdf");
    if (request_.method() == http::verb::get && std::regex_match(path, kPrintName)) {
      // Cuts the prefix but keeps its trailing slash: "/prints/print-7.pdf" reads printFolder +
      // "/print-7.pdf".
      std::string pdf = readFile(server_.printFolder() + path.substr(std::string(kPrintsPath).size() - 1));
      if (pdf.empty()) return reply(http::status::not_found, "text/plain", "not found");
      return reply(http::status::ok, contentType(path), std::move(pdf));
    }
    // Page files: lowercase letters, '_' and '-' with one of five extensions, directly under the
    // web folder; "/" means index.html.
    static const std::regex kFileName("/[a-z_-]+\\.(js|css|html|svg|png)");
    const std::string file = path == "/" ? "/index.html" : path;
    if (request_.method() != http::verb::get || !std::regex_match(file, kFileName))
      return reply(http::status::not_found, "text/plain", "not found");
    std::string body = readFile(server_.webFolder() + file);
    if (body.empty()) return reply(http::status::not_found, "text/plain", "not found");
    reply(http::status::ok, contentType(file), std::move(body));
  }

  // Every reply is marked no-store and nosniff, and carries the same content policy.
  void reply(http::status status, const std::string& type, std::string body) {
    http::response<http::string_body> res{status, request_.version()};
    res.set(http::field::content_type, type);
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Content-Security-Policy", "default-src 'self'; connect-src 'self'; style-src 'self'");
    res.body() = std::move(body);
    res.prepare_payload();
    send(std::move(res));
  }

  // One request per connection: the page asks for three files and a WebSocket.
  void send(http::response<http::string_body> res) {
    // held keeps the response alive until async_write ends. Only the send side is shut afterwards,
    // so the browser sees the end of the reply.
    res.keep_alive(false);
    auto held = std::make_shared<http::response<http::string_body>>(std::move(res));
    http::async_write(stream_, *held, [self = shared_from_this(), held](beast::error_code, std::size_t) {
      beast::error_code ignored;
      self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  ScreenServer::Impl& server_;
};

// ---- network thread

void ScreenServer::Impl::start() {
  // Port 0 lets the system choose a free port; it is read back into port_ for address() and the
  // Host checks.
  const tcp::endpoint local(asio::ip::make_address("127.0.0.1"), 0);
  acceptor_.open(local.protocol());
  acceptor_.bind(local);
  acceptor_.listen();
  port_ = acceptor_.local_endpoint().port();
  // The first accept is queued before the thread starts, so io_.run() has work and does not return
  // at once.
  accept();
  thread_ = std::thread([this] { io_.run(); });
}

// Safe to call twice (the destructor calls it too): stopping_ makes later calls return.
void ScreenServer::Impl::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  // Wakes waitForAnswer, which then ends its box as cancelled.
  wake_.notify_all();
  for (auto& s : sessions()) s->close();
  // Closing the acceptor and stopping io_ are posted so they run on the network thread; join then
  // waits for it.
  asio::post(io_, [this] {
    beast::error_code ignored;
    acceptor_.close(ignored);
    io_.stop();
  });
  if (thread_.joinable()) thread_.join();
}

void ScreenServer::Impl::accept() {
  // Re-arms after each connection; an error, such as the closed acceptor, ends the loop.
  acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) return;
    std::make_shared<Connection>(std::move(socket), *this)->run();
    accept();
  });
}

void ScreenServer::Impl::attach(const std::shared_ptr<Session>& s) {
  std::lock_guard lock(mutex_);
  sessions_.push_back(s);
  // A screen that opens during a box gets that box at once, so it can answer it.
  if (dialog_) s->send(dialog_->message);
  // Queued before anything this screen sends, so its first views draw behind the login.
  else queue_.post([this] { askLoginIfNobodyIsIn(); });
}

void ScreenServer::Impl::detach(const Session* s) {
  std::lock_guard lock(mutex_);
  // Drops this session and any that have already expired.
  std::erase_if(sessions_, [s](const std::weak_ptr<Session>& w) {
    auto held = w.lock();
    return !held || held.get() == s;
  });
}

// Copies the live sessions out under the lock, so callers can send without holding mutex_.
std::vector<std::shared_ptr<Session>> ScreenServer::Impl::sessions() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Session>> live;
  for (auto& w : sessions_)
    if (auto s = w.lock()) live.push_back(s);
  return live;
}

void ScreenServer::Impl::broadcast(const std::string& message) {
  for (auto& s : sessions()) s->send(message);
}

void ScreenServer::Impl::received(const std::shared_ptr<Session>& s, const std::string& text) {
  // Malformed or nested text is ignored with no reply, not even "done".
  auto m = readFlatObject(text);
  if (!m) return;
  const std::string type = textOf(*m, "t");
  std::unique_lock lock(mutex_);
  if (type == "answer") {
    // Only the first answer to the current box counts; "cancel" must be exactly "1".
    if (dialog_ && dialog_->id == intOf(*m, "id") && !dialog_->answered) {
      dialog_->answered = true;
      dialog_->cancelled = textOf(*m, "cancel") == "1";
      dialog_->answer = textOf(*m, "v");
      wake_.notify_all();
    }
    return;
  }
  // The copy of m travels with the work, which may run later on the workbook thread.
  auto work = [this, s, m = *m] { handle(s, m); };
  if (type == "view" && dialog_) {
    // The workbook thread waits for an answer: it draws meanwhile.
    drawWork_.push_back(std::move(work));
    wake_.notify_all();
    return;
  }
  // Edits, clicks and views made while no box waits all go through queue_, in arrival order.
  lock.unlock();
  queue_.post(std::move(work));
}

// ---- workbook thread

std::shared_ptr<sheet::Workbook> ScreenServer::Impl::book() const {
  // Only the first open workbook is served; with none, every sheet lookup gives nullptr.
  const auto& books = host_.spreadsheet().workbooks();
  return books.empty() ? nullptr : books.front();
}

std::shared_ptr<sheet::Worksheet> ScreenServer::Impl::sheetNamed(const std::string& name) const {
  auto b = book();
  return b ? b->findWorksheet(name) : nullptr;
}

// Runs on the workbook thread. Every message gets a "done" with its seq (0 when absent), even
// after an error, and outcome adds the double-click result.
void ScreenServer::Impl::handle(const std::shared_ptr<Session>& s, const FlatObject& m) {
  const std::string type = textOf(m, "t");
  const auto sheet = sheetNamed(textOf(m, "sheet"));
  std::string outcome;  // what the page learns with the work's end
  try {
    if (type == "view") {
      // A new sheet clears both caches, so its cells and controls are sent in full.
      if (textOf(m, "sheet") != s->sheet) s->sentCells.clear(), s->sentControls.clear();
      s->sheet = textOf(m, "sheet");
      s->top = std::clamp(intOf(m, "top", 1), 1, sheet::kMaxRows);
      // bottom stays within [top - 1, top + 400]. top 10 with bottom 1000 gives 410; a missing
      // bottom gives 9, an empty view.
      s->bottom = std::clamp(intOf(m, "bottom", 0), s->top - 1, std::min(sheet::kMaxRows, s->top + kMaxViewRows));
    } else if (sheet && (type == "edit" || type == "paste" || type == "clear")) {
      const int r = intOf(m, "r", 1), c = intOf(m, "c", 1);
      std::vector<std::vector<std::string>> texts;
      if (type == "clear") {
        // clear makes a block of empty texts; reversed corners shrink it to one cell. r 2..4 and c
        // 1..3 give 3x3.
        const int r2 = intOf(m, "r2", r), c2 = intOf(m, "c2", c);
        texts.assign(std::max(1, r2 - r + 1), std::vector<std::string>(std::max(1, c2 - c + 1)));
      } else {
        // Rows split on newlines and cells on tabs, with a trailing \r dropped. "a\tb\r\nc" gives
        // [[a,b],[c]], and an empty text still gives one empty cell.
        std::istringstream lines(textOf(m, "text"));
        std::string line;
        while (std::getline(lines, line)) {
          if (!line.empty() && line.back() == '\r') line.pop_back();
          std::vector<std::string> row;
          std::size_t pos = 0;
          for (;;) {
            const auto tab = line.find('\t', pos);
            row.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
            if (tab == std::string::npos) break;
            pos = tab + 1;
          }
          texts.push_back(std::move(row));
        }
        if (texts.empty()) texts.push_back({""});
      }
      int width = 0;
      for (auto& row : texts) width = std::max(width, int(row.size()));
      // The block's far corner is clipped to the sheet's limits, and texts past it are dropped.
      const sheet::Area block{r, c, std::min(sheet::kMaxRows, r + int(texts.size()) - 1),
                              std::min(sheet::kMaxColumns, c + width - 1)};
      // The screen showed what was typed at once: these cells go back to it whatever the host makes of them.
      for (int row = block.top; row <= block.bottom; ++row)
        for (int column = block.left; column <= block.right; ++column) s->sentCells[{row, column}] = "?";
      // "?" matches no key refresh builds, so every cell of the block is resent after the edit.
      edit(*sheet, block, texts);
    } else if (sheet && (type == "click" || type == "check")) {
      click(*sheet, textOf(m, "name"), m);
    } else if (sheet && type == "dblclick") {
      // The page edits the cell itself unless the sheet's macro used the click.
      const bool used = host_.doubleClick(*sheet, sheet->cells(std::clamp(intOf(m, "r", 1), 1, sheet::kMaxRows),
                                                                std::clamp(intOf(m, "c", 1), 1, sheet::kMaxColumns)));
      // A dblclick message is answered with the host's decision.
      outcome = used ? ",\"used\":true" : ",\"used\":false";
    } else if (type == "save") {
      // A workbook without a path is not saved, and nothing tells the page.
      if (auto b = book(); b && !b->path().empty()) b->save();
    }
  } catch (const std::exception& e) {
    // An AutomationError shows only its description here, without the error number.
    tell(dynamic_cast<const AutomationError*>(&e) ? static_cast<const AutomationError&>(e).description() : e.what());
  }
  // Sent after the work and its message boxes, so the page knows when the action is over.
  s->send("{\"t\":\"done\",\"seq\":" + std::to_string(intOf(m, "seq")) + outcome + "}");
}

// Every cell of the block gets its text as typed; the whole block is one
// change for the sheet's macro. A locked cell of a protected sheet refuses
// the whole block with the application's message, before anything changes.
void ScreenServer::Impl::edit(sheet::Worksheet& sheet, const sheet::Area& block,
                              const std::vector<std::vector<std::string>>& texts) {
  if (sheet.protectContents())
    for (int r = block.top; r <= block.bottom; ++r)
      for (int c = block.left; c <= block.right; ++c)
        if (sheet.cells(r, c).locked()) sheet.userEdit(r, c, "");  // raises the refusal, changes nothing
  auto& app = host_.spreadsheet();
  // One cell goes straight through userEdit with events on, like any typed edit.
  const bool single = block.top == block.bottom && block.left == block.right;
  if (single) return sheet.userEdit(block.top, block.left, texts[0][0]);
  // For a block, events are off while each cell is written and restored on success and on failure,
  // so the macro sees one change for the whole block.
  const bool events = app.enableEvents();
  app.setEnableEvents(false);
  try {
    for (int r = block.top; r <= block.bottom; ++r)
      for (int c = block.left; c <= block.right; ++c) {
        // Rows shorter than the block's width fill the rest with "".
        const auto& row = texts[std::size_t(r - block.top)];
        const std::size_t i = std::size_t(c - block.left);
        sheet.userEdit(r, c, i < row.size() ? row[i] : "");
      }
  } catch (...) {
    app.setEnableEvents(events);
    throw;
  }
  app.setEnableEvents(events);
  // The single change covers the block's address built by formatArea.
  if (sheet.workbook()->raisesChanges())
    sheet.workbook()->raiseChange(sheet, sheet.range(sheet::formatArea(block, false, false)));
}

// A screen came while nobody is logged in at the till (the open macro's
// login found no screen to ask on): the workbook's login macro asks on it,
// as the login button would.
void ScreenServer::Impl::askLoginIfNobodyIsIn() {
  auto sales = sheetNamed(tillkit::sheetname::kSales);
  // Nothing happens when there is no sales sheet, when someone is already in the operator cell, or
  // when the login macro is absent.
  if (!sales || !sales->range(layout::sales::kOperator).value().isEmpty()) return;
  const std::string macro = workbook::macro::clickMacro(sales->name(), layout::session::kLoginButton);
  if (!sales->workbook()->macro(macro)) return;
  try {
    host_.runMacro(macro, {});
  } catch (const std::exception& e) {
    // Macro errors become a message box rather than reaching the queue.
    tell(runtimeErrorText(e));
  }
}

void ScreenServer::Impl::click(sheet::Worksheet& sheet, const std::string& name, const FlatObject& m) {
  // Unknown or disabled controls are ignored, and their macro does not run.
  if (!sheet.hasControl(name)) return;
  sheet::Control& control = sheet.control(name);
  if (!control.enabled) return;
  if (control.kind == sheet::ControlKind::CheckBox) {
    // A check box takes its state from "v" being exactly "1".
    control.value = textOf(m, "v") == "1";
  } else if (control.kind == sheet::ControlKind::OptionButton) {
    // All option buttons of the clicked one's group are set, and only the clicked one ends true.
    const int group = optionGroup(name);
    for (auto& [other, c] : sheet.controls())
      if (c.kind == sheet::ControlKind::OptionButton && optionGroup(other) == group)
        sheet.control(other).value = other == name;
  }
  const std::string macro = workbook::macro::clickMacro(sheet.name(), name);
  // The control's value changes even when the sheet has no click macro for it.
  if (!sheet.workbook()->macro(macro)) return;
  try {
    host_.runMacro(macro, {});
  } catch (const std::exception& e) {
    host_.spreadsheet().msgBox(runtimeErrorText(e), vb::kOKOnly, host_.spreadsheet().caption());
  }
}

void ScreenServer::Impl::tell(const std::string& text) {
  host_.spreadsheet().msgBox(text, vb::kOKOnly, host_.spreadsheet().caption());
}

// Called on the workbook thread after each action, and while a box waits.
void ScreenServer::Impl::afterAction() {
  for (auto& s : sessions()) refresh(*s);
}

// Sends the screen what changed in its view since it was last sent.
void ScreenServer::Impl::refresh(Session& s) {
  // Builds one "update" and sends it only if the book, controls or cells differ from what this
  // screen was last sent. The sheet, columns, protection and view bounds are included only with
  // such a change.
  auto& app = host_.spreadsheet();
  auto b = book();
  std::string bookJson = "{\"caption\":" + quoted(app.caption()) + ",\"rows\":" + std::to_string(sheet::kMaxRows) +
                         ",\"sheets\":[";
  if (b)
    for (std::size_t i = 0; i < b->worksheets().size(); ++i)
      bookJson += (i ? "," : "") + quoted(b->worksheets()[i]->name());
  bookJson += "]}";
  std::string out = "{\"t\":\"update\"";
  bool any = false;
  if (bookJson != s.sentBook) {
    out += ",\"book\":" + bookJson;
    s.sentBook = bookJson;
    any = true;
  }
  auto sheet = sheetNamed(s.sheet);
  if (sheet) {
    std::string controls = "[";
    bool first = true;
    for (auto& [name, c] : sheet->controls()) {
      controls += (first ? "" : ",");
      first = false;
      controls += "{\"name\":" + quoted(name) + ",\"kind\":\"" + controlKind(c.kind) + "\",\"caption\":" + quoted(c.caption) +
                  ",\"enabled\":" + (c.enabled ? "true" : "false") +
                  ",\"value\":" + (c.value.isEmpty() || c.value.isNull() || !c.value.toBool() ? "false" : "true") + "}";
    }
    controls += "]";
    // Shows one column past the used range, at least 12 and at most the sheet's limit: used right
    // 5 gives 12, and 20 gives 21.
    const int columns = std::min(sheet::kMaxColumns, std::max(kMinColumns, sheet->usedRange().firstArea().right + kSpareColumns));
    out += ",\"sheet\":" + quoted(s.sheet) + ",\"columns\":" + std::to_string(columns) +
           ",\"protected\":" + (sheet->protectContents() ? "true" : "false");
    if (controls != s.sentControls) {
      out += ",\"controls\":" + controls;
      s.sentControls = controls;
      any = true;
    }
    std::string cells;
    for (int r = s.top; r <= s.bottom; ++r)
      for (int c = 1; c <= columns; ++c) {
        sheet::Range cell = sheet->cells(r, c);
        const Variant value = cell.value();
        // Empty cells get no text; others send the displayed text, not the raw value.
        const std::string text = value.isEmpty() ? std::string() : cell.text();
        std::string fill;
        if (const Variant index = cell.interiorColorIndex(); index.isNumber() && index.toInteger() != kNoLine)
          fill = hexColour(std::int32_t(cell.interiorColor().toDouble()));
        int borders = 0;
        auto edge = [&](int index, int bit) {
          const Variant style = cell.borderLineStyle(index);
          if (style.isNumber() && style.toInteger() != kNoLine) borders |= bit;
        };
        edge(kEdgeLeft, kBorderLeft), edge(kEdgeTop, kBorderTop), edge(kEdgeBottom, kBorderBottom), edge(kEdgeRight, kBorderRight);
        // Numbers and dates align right, booleans and errors centre, everything else left.
        const char* align = value.isNumber() || value.type() == VarType::Date ? "r" : value.type() == VarType::Boolean || value.isError() ? "c" : "l";
        std::string key;
        // A blank, unfilled, borderless locked cell gets key "", the same as never sent. Text "5",
        // left and bottom lines, locked gives "\"5\",\"\",5,\"r\",1".
        if (!text.empty() || !fill.empty() || borders || !cell.locked())
          key = quoted(text) + "," + quoted(fill) + "," + std::to_string(borders) + ",\"" + align + "\"," +
                (cell.locked() ? "1" : "0");
        auto it = s.sentCells.find({r, c});
        const std::string& before = it == s.sentCells.end() ? std::string() : it->second;
        if (key == before) continue;
        cells += (cells.empty() ? "" : ",");
        // An empty key sends [r,c] alone so the page blanks the cell, and the entry is dropped.
        cells += "[" + std::to_string(r) + "," + std::to_string(c) + (key.empty() ? "" : "," + key) + "]";
        if (key.empty()) s.sentCells.erase({r, c});
        else s.sentCells[{r, c}] = key;
      }
    if (!cells.empty()) {
      out += ",\"cells\":[" + cells + "]";
      any = true;
    }
    out += ",\"top\":" + std::to_string(s.top) + ",\"bottom\":" + std::to_string(s.bottom);
  }
  if (any) s.send(out + "}");
}

// Only one box exists at a time while this blocks the workbook thread. Views asked for meanwhile
// run here, other work waits in queue_, and the box ends on an answer or on stop.
ScreenServer::Impl::Dialog ScreenServer::Impl::waitForAnswer(const std::string& body) {
  std::unique_lock lock(mutex_);
  const int id = nextDialog_++;
  dialog_ = Dialog{id, "{\"t\":\"dialog\",\"id\":" + std::to_string(id) + "," + body + "}"};
  for (auto& w : sessions_)
    if (auto s = w.lock()) s->send(dialog_->message);
  // Unlocked because afterAction takes mutex_ through sessions(), which does not lock recursively.
  lock.unlock();
  afterAction();  // what the macro wrote so far shows behind the box
  lock.lock();
  for (;;) {
    // Wakes for stop, an answer from received(), or a view to draw.
    wake_.wait(lock, [&] { return stopping_ || dialog_->answered || !drawWork_.empty(); });
    if (stopping_ || dialog_->answered) break;
    auto work = std::move(drawWork_.front());
    drawWork_.pop_front();
    // Draw work and refresh run unlocked, so the network thread can keep queuing views and
    // answers.
    lock.unlock();
    work();
    afterAction();
    lock.lock();
  }
  Dialog done = *dialog_;
  dialog_.reset();
  // Every screen is told the box closed, including those that did not answer.
  const std::string closed = "{\"t\":\"dialogEnd\",\"id\":" + std::to_string(id) + "}";
  for (auto& w : sessions_)
    if (auto s = w.lock()) s->send(closed);
  // stop() forces cancelled even if an answer had already come.
  if (stopping_) done.cancelled = true;
  return done;
}

int ScreenServer::Impl::showMessage(const std::string& text, int buttons, const std::string& title) {
  Dialog d = waitForAnswer("\"kind\":\"msg\",\"text\":" + quoted(text) + ",\"title\":" + quoted(title) +
                           ",\"buttons\":" + std::to_string(buttons));
  // Cancelled or empty answers give the box's default button; otherwise atoi reads the answer, and
  // a non-number gives 0.
  if (d.cancelled || d.answer.empty()) return script::defaultButton(buttons);
  return std::atoi(d.answer.c_str());
}

std::optional<std::string> ScreenServer::Impl::askText(const std::string& prompt, const std::string& title, bool masked) {
  // Nobody at the screen yet (the workbook's open macro asks for a login
  // while the launcher still waits for the open): the question is taken as
  // cancelled rather than holding the workbook thread, and every caller, until
  // someone opens the screen. The sales sheet's login button asks again.
  if (sessions().empty()) return std::nullopt;
  Dialog d = waitForAnswer("\"kind\":\"input\",\"text\":" + quoted(prompt) + ",\"title\":" + quoted(title) +
                           ",\"masked\":" + (masked ? "true" : "false"));
  // An accepted answer may be an empty string, distinct from a cancel.
  if (d.cancelled) return std::nullopt;
  return d.answer;
}

// ---- the public face

ScreenServer::ScreenServer(WorkQueue& queue, Host& host, std::string webFolder, std::string printFolder)
    : impl_(std::make_unique<Impl>(queue, host, std::move(webFolder), std::move(printFolder))) {}
// Stopping here joins the network thread before impl_ and its sessions' server reference are
// destroyed.
ScreenServer::~ScreenServer() { stop(); }
void ScreenServer::start() { impl_->start(); }
void ScreenServer::stop() { impl_->stop(); }
std::string ScreenServer::address() const { return impl_->address(); }
void ScreenServer::afterAction() { impl_->afterAction(); }
void ScreenServer::printed(const std::string& fileName) { impl_->printed(fileName); }
void ScreenServer::progress(long done, long total) { impl_->progress(done, total); }
int ScreenServer::showMessage(const std::string& text, int buttons, const std::string& title) {
  return impl_->showMessage(text, buttons, title);
}
std::optional<std::string> ScreenServer::askText(const std::string& prompt, const std::string& title, bool masked) {
  return impl_->askText(prompt, title, masked);
}

std::string screenWebFolder() {
  // An empty environment value counts as unset.
  if (const char* given = std::getenv("TILL_WEB_DIR"); given && *given) return given;
  return TILL_WEB_DIR;
}

}  // namespace till::host
