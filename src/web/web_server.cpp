// The only file that sees cpp-httplib.
#include "web/web_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "web/web_page.h"

namespace lzk {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int WRITE_TIMEOUT_MS = 5000;

// Set by the pre-routing check when a request's body is refused unread; the
// connection is then drained a little before it closes (same thread).
thread_local bool t_refused_body = false;

bool wait_for(int sock, short events, int ms) {
  if (ms <= 0) return false;
  pollfd p{sock, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

void address_of(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  int r = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len)
               : ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  if (r != 0) return;
  char buf[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
    port = ntohs(a->sin6_port);
  }
  ip = buf;
}

// A socket stream whose reads share one deadline: a client that stalls or
// sends a byte at a time loses its connection when the deadline passes,
// however often single reads succeed. It also stops reading past `cap`
// bytes, so endless header lines cannot fill the memory.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int sock, Clock::time_point deadline, size_t cap) : sock_(sock), deadline_(deadline), cap_(cap) {}

  bool is_readable() const override { return have_ < got_ || wait_for(sock_, POLLIN, remaining_ms()); }
  bool is_writable() const override { return wait_for(sock_, POLLOUT, WRITE_TIMEOUT_MS); }

  // The library reads the request line and headers a byte at a time: those
  // small reads are served from a buffer filled by one receive, instead of a
  // wait and a receive for every byte. (A connection carries one request, so
  // nothing read ahead belongs to another.)
  ssize_t read(char* ptr, size_t size) override {
    if (have_ < got_) {
      const size_t n = std::min(size, got_ - have_);
      std::memcpy(ptr, buf_ + have_, n);
      have_ += n;
      return static_cast<ssize_t>(n);
    }
    if (read_ > cap_ || !wait_for(sock_, POLLIN, remaining_ms())) return -1;
    const bool small = size < sizeof buf_;
    ssize_t r;
    do {
      r = ::recv(sock_, small ? buf_ : ptr, small ? sizeof buf_ : size, 0);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return r;
    read_ += static_cast<size_t>(r);
    if (!small) return r;
    got_ = static_cast<size_t>(r);
    have_ = std::min(size, got_);
    std::memcpy(ptr, buf_, have_);
    return static_cast<ssize_t>(have_);
  }

  using httplib::Stream::write;
  ssize_t write(const char* ptr, size_t size) override {
    if (!wait_for(sock_, POLLOUT, WRITE_TIMEOUT_MS)) return -1;
    ssize_t r;
    do {
      r = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (r < 0 && errno == EINTR);
    return r;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  int remaining_ms() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
  }
  int sock_;
  Clock::time_point deadline_;
  size_t cap_;
  size_t read_ = 0;
  char buf_[4096];
  size_t have_ = 0;  // buf_[have_, got_) is received and not yet read
  size_t got_ = 0;
};

// Each connection on a thread of its own, at most `cap` at once; the rest
// wait in order. Threads that finish stay a while for the next connection
// (making a thread per connection costs more than a small request). The
// state outlives the queue, so a finishing thread never touches freed memory.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(size_t cap) : cap_(cap ? cap : 1), st_(std::make_shared<State>()) {}

  void enqueue(std::function<void()> fn) override {
    std::unique_lock<std::mutex> lock(st_->mu);
    st_->waiting.push_back(std::move(fn));
    // Every idle thread takes one waiting connection; the others need a new thread.
    if (st_->waiting.size() <= st_->idle || st_->running >= cap_) {
      st_->work_cv.notify_one();
      return;
    }
    ++st_->running;
    lock.unlock();
    try {
      std::thread([st = st_] { work(st); }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: serve it here rather than drop it.
      work(st_, /*linger=*/false);
    }
  }

  void shutdown() override {
    std::unique_lock<std::mutex> lock(st_->mu);
    st_->stop = true;
    st_->work_cv.notify_all();
    st_->done_cv.wait(lock, [&] { return st_->running == 0; });
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable work_cv, done_cv;
    size_t running = 0;
    size_t idle = 0;
    bool stop = false;
    std::deque<std::function<void()>> waiting;
  };

  static void work(std::shared_ptr<State> st, bool linger = true) {
    std::unique_lock<std::mutex> lock(st->mu);
    for (;;) {
      while (!st->waiting.empty()) {
        std::function<void()> fn = std::move(st->waiting.front());
        st->waiting.pop_front();
        lock.unlock();
        try {
          fn();
        } catch (...) {
        }
        lock.lock();
      }
      if (st->stop || !linger) break;
      ++st->idle;
      bool more = st->work_cv.wait_for(lock, std::chrono::seconds(30),
                                       [&] { return !st->waiting.empty() || st->stop; });
      --st->idle;
      if (!more || (st->stop && st->waiting.empty())) break;
    }
    --st->running;
    st->done_cv.notify_all();
  }

  size_t cap_;
  std::shared_ptr<State> st_;
};

// Whether a connection's request has arrived far enough to be served: its
// header is complete and so is a small body (a large one once 64 KB of it
// is there, a body announced with 100-continue or sent in chunks at once).
// A closed or failed connection is ready too: serving it ends it at once.
bool request_ready(int sock) {
  thread_local std::vector<char> buf(64 * 1024);
  ssize_t n;
  do {
    n = ::recv(sock, buf.data(), buf.size(), MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
  if (n == 0 || static_cast<size_t>(n) >= buf.size()) return true;
  std::string_view got(buf.data(), static_cast<size_t>(n));
  const size_t end = got.find("\r\n\r\n");
  if (end == std::string_view::npos) return false;
  std::string head(got.substr(0, end));
  for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (head.find("\r\nexpect:") != std::string::npos || head.find("\r\ntransfer-encoding:") != std::string::npos) {
    return true;
  }
  const size_t at = head.find("\r\ncontent-length:");
  if (at == std::string::npos) return true;
  const unsigned long long length = std::strtoull(head.c_str() + at + 17, nullptr, 10);
  return got.size() - (end + 4) >= length;
}

// Connections whose request has not fully arrived wait here, all watched by
// one thread, instead of each holding a serving thread: however many
// clients stall half-way, a complete request finds a free thread. A
// connection goes to the serving threads once its request is ready and is
// closed when its read deadline passes first.
class WaitingRoom {
 public:
  using Serve = std::function<void(int sock, Clock::time_point deadline)>;

  bool start(Serve serve) {
    ep_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (ep_ < 0 || wake_ < 0) return false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wake_;
    ::epoll_ctl(ep_, EPOLL_CTL_ADD, wake_, &ev);
    serve_ = std::move(serve);
    running_ = true;
    thread_ = std::thread([this] { loop(); });
    return true;
  }

  // Takes the connection; false when the room is not running (the caller
  // then serves it itself).
  bool park(int sock, Clock::time_point deadline) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_) return false;
    parked_[sock] = deadline;
    epoll_event ev{};
    // Edge-triggered: each arrival of more bytes is one event, and bytes
    // already there when the connection is added count as one.
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    ev.data.fd = sock;
    if (::epoll_ctl(ep_, EPOLL_CTL_ADD, sock, &ev) != 0) {
      parked_.erase(sock);
      return false;
    }
    return true;
  }

  // Closes the waiting connections and ends the thread.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!running_) return;
      running_ = false;
    }
    uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    for (const auto& [sock, deadline] : parked_) drop(sock);
    parked_.clear();
    ::close(ep_);
    ::close(wake_);
  }

 private:
  static void drop(int sock) {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
  }

  void loop() {
    std::vector<epoll_event> events(256);
    for (;;) {
      const int n = ::epoll_wait(ep_, events.data(), static_cast<int>(events.size()), 100);
      std::vector<std::pair<int, Clock::time_point>> ready;
      {
        std::lock_guard<std::mutex> lock(mu_);
        if (!running_) return;
        for (int i = 0; i < n; ++i) {
          const int sock = events[static_cast<size_t>(i)].data.fd;
          auto it = parked_.find(sock);
          if (sock == wake_ || it == parked_.end() || !request_ready(sock)) continue;
          ::epoll_ctl(ep_, EPOLL_CTL_DEL, sock, nullptr);
          ready.emplace_back(sock, it->second);
          parked_.erase(it);
        }
        const auto now = Clock::now();
        for (auto it = parked_.begin(); it != parked_.end();) {
          if (it->second > now) {
            ++it;
            continue;
          }
          ::epoll_ctl(ep_, EPOLL_CTL_DEL, it->first, nullptr);
          drop(it->first);
          it = parked_.erase(it);
        }
      }
      for (const auto& [sock, deadline] : ready) serve_(sock, deadline);
    }
  }

  std::mutex mu_;
  bool running_ = false;
  int ep_ = -1;
  int wake_ = -1;
  std::map<int, Clock::time_point> parked_;
  Serve serve_;
  std::thread thread_;
};

class HttpServer : public httplib::Server {
 public:
  int deadline_ms = 10000;
  size_t read_cap = 0;
  // The serving threads (made by the library when it starts listening).
  std::atomic<httplib::TaskQueue*> queue{nullptr};
  WaitingRoom room;

  // The library listens with a backlog of five: a burst of clients would
  // have their connection attempts dropped and retried a second later.
  void widen_backlog() { ::listen(svr_sock_, SOMAXCONN); }

  bool open_room() {
    return room.start([this](int sock, Clock::time_point deadline) {
      httplib::TaskQueue* q = queue.load();
      if (!q) {
        ::close(sock);
        return;
      }
      q->enqueue([this, sock, deadline] { serve(sock, deadline); });
    });
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
    if (!request_ready(sock) && room.park(sock, deadline)) return true;
    return serve(sock, deadline);
  }

  bool serve(int sock, Clock::time_point deadline) {
    t_refused_body = false;
    DeadlineStream strm(sock, deadline, read_cap);
    bool closed = false;
    bool ret = process_request(strm, true, closed, [](httplib::Request&) {});
    ::shutdown(sock, SHUT_WR);
    if (t_refused_body) {
      // Read (and drop) a little of what the client still sends, so it gets
      // to read the refusal before the connection is reset.
      char buf[65536];
      auto until = Clock::now() + std::chrono::milliseconds(500);
      size_t drained = 0;
      while (drained < 16u * 1024 * 1024) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (!wait_for(sock, POLLIN, static_cast<int>(left))) break;
        ssize_t r = ::recv(sock, buf, sizeof buf, 0);
        if (r <= 0) break;
        drained += static_cast<size_t>(r);
      }
    }
    ::close(sock);
    return ret;
  }
};

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void plain(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body, "text/plain; charset=utf-8");
}

}  // namespace

struct WebServer::Impl {
  std::shared_ptr<WebApi> api;
  HttpServer svr;
  std::thread loop;
  std::atomic<int> port{0};
  size_t max_body = 0;
  bool running = false;

  bool host_allowed(const std::string& host) const {
    const std::string p = ":" + std::to_string(port.load());
    const std::string h = lower(host);
    return h == "127.0.0.1" + p || h == "localhost" + p || h == "[::1]" + p;
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    WebRequest w;
    w.method = req.method;
    w.path = req.path;
    for (const auto& [k, v] : req.params) w.query.emplace(k, v);  // the first value stays
    w.token = req.get_header_value("X-Token");
    w.content_type = req.get_header_value("Content-Type");
    w.body = req.body;
    WebReply r = api->handle(w);
    res.status = r.status;
    for (const auto& [k, v] : r.headers) res.set_header(k.c_str(), v);
    if (r.no_store) res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(r.body), r.content_type.c_str());
  }
};

WebServer::WebServer(std::shared_ptr<WebApi> api) : impl_(std::make_unique<Impl>()) {
  impl_->api = std::move(api);
  auto& svr = impl_->svr;
  Impl* self = impl_.get();
  // SO_REUSEADDR only: with SO_REUSEPORT a second server could bind the
  // same port and take half of the connections.
  svr.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  svr.set_keep_alive_max_count(1);
  svr.set_read_timeout(5, 0);
  svr.set_write_timeout(5, 0);
  // On every reply, refusals included: the page runs only its own script and
  // style, is never shown in another site's frame, and its types are not guessed.
  svr.set_default_headers({{"Server", WEB_SERVER_NAME},
                           {"Content-Security-Policy", std::string(web_page_csp())},
                           {"X-Frame-Options", "DENY"},
                           {"X-Content-Type-Options", "nosniff"},
                           {"Referrer-Policy", "no-referrer"}});
  svr.set_expect_100_continue_handler([self](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value<uint64_t>("Content-Length") > self->max_body) {
      t_refused_body = true;
      res.status = 413;
      return 413;
    }
    return 100;
  });
  svr.set_pre_routing_handler([self](const httplib::Request& req, httplib::Response& res) {
    if (req.method != "GET" && req.method != "POST") {
      plain(res, 501, "not implemented");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Pages of other sites may point a name of theirs at 127.0.0.1: only our
    // own address is served.
    if (!self->host_allowed(req.get_header_value("Host"))) {
      plain(res, 403, "forbidden");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.get_header_value<uint64_t>("Content-Length") > self->max_body) {
      t_refused_body = true;
      res.status = 413;
      res.set_header("Cache-Control", "no-store");
      res.set_content(R"({"ok":false,"msg":"请求内容过大（超过 64 MB）"})", "application/json; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto handler = [self](const httplib::Request& req, httplib::Response& res) { self->handle(req, res); };
  svr.Get(".*", handler);
  svr.Post(".*", handler);
  svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_header("Cache-Control", "no-store");
    res.set_content(R"({"ok":false,"msg":"服务器错误：内部错误"})", "application/json; charset=utf-8");
  });
}

WebServer::~WebServer() { stop(); }

WebStart WebServer::start(const WebServerOptions& options) {
  WebStart out;
  if (impl_->running) {
    out.error = "网页版已在运行";
    return out;
  }
  auto& svr = impl_->svr;
  impl_->max_body = options.max_body;
  svr.set_payload_max_length(options.max_body);
  svr.deadline_ms = options.read_deadline_ms;
  svr.read_cap = options.max_body + 1024 * 1024;
  const size_t cap = options.max_threads;
  svr.new_task_queue = [cap, &svr] {
    auto* q = new ConnectionThreads(cap);
    svr.queue = q;
    return q;
  };
  int bound = 0;
  for (int p = options.port; p <= options.port + options.fallback && p <= 65535; ++p) {
    if (p > 0 && svr.bind_to_port(options.host, p)) {
      bound = p;
      break;
    }
  }
  if (!bound) {
    out.error = "端口被占用，无法启动网页版";
    return out;
  }
  svr.widen_backlog();
  if (!svr.open_room()) {
    out.error = "网页版启动失败：无法等待连接";
    return out;
  }
  impl_->port = bound;
  impl_->running = true;
  impl_->loop = std::thread([this] { impl_->svr.listen_after_bind(); });
  // stop() only reaches a loop that runs.
  for (int i = 0; i < 2000 && !svr.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  out.ok = true;
  out.port = bound;
  out.address = "http://" + options.host + ":" + std::to_string(bound);
  return out;
}

void WebServer::stop() {
  if (!impl_->running) return;
  // The waiting connections first: the serving threads they would be handed
  // to end with the listening loop.
  impl_->svr.room.stop();
  impl_->svr.stop();
  if (impl_->loop.joinable()) impl_->loop.join();
  impl_->running = false;
}

}  // namespace lzk
