// Load run of the web edition: the real `lanzhoukit --web` process, 300
// uploaded drop files, 32 concurrent clients for a while on /api/dash and
// then on /api/mon_adjust, and 8 clients that stall mid-request the whole
// time. Prints requests per second, p50/p99 latency, failed requests and the
// server's peak memory.
//   web_load LANZHOUKIT [SECONDS]
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

std::string b64(const std::string& bytes) {
  // The length macro counts the terminating NUL that sodium writes, so the buffer needs that byte
  // and pop_back() below drops it: 3 input bytes take 5 characters here and return as 4.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

// A drop file of about 60 lines in GBK with CRLF.
std::string drop_file(int i) {
  static const char* items[] = {"\xBD\xF0\xB1\xD2", "\xCD\xC0\xC1\xFA", "\xB2\xC3\xBE\xF6\xD6\xAE\xD5\xC8",
                                "\xD7\xA3\xB8\xA3\xD3\xCD", "\xC7\xBF\xD0\xA7\xCC\xAB\xD1\xF4\xCB\xAE"};
  std::string s = "; monster " + std::to_string(i) + "\r\n";
  for (int l = 0; l < 60; ++l) {
    // The odds, the item and the optional count depend on both line and file number, so files
    // differ but each run builds the same ones. File 0 starts with 1/10 and no count, then 1/47
    // with count 2; every third line has no count.
    s += "1/" + std::to_string(10 + (l * 37 + i) % 5000) + " " + items[(l + i) % 5] + (l % 3 ? " 2" : "") + "\r\n";
  }
  return s;
}

// Leaves sin_port at zero so that the kernel picks an unused port, then reads it back with
// getsockname. The socket is closed before returning, so the number is not reserved; main connects
// to the port the server prints.
int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// Reads the resident high-water mark the kernel keeps for the process. It covers the whole life of
// the process, so a later reading includes earlier load. Returns -1 when the entry is not there,
// so call it before waitpid reaps the server.
long peak_kib(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

struct Phase {
  std::string name;
  size_t requests = 0, failed = 0;
  double seconds = 0, p50_ms = 0, p99_ms = 0, max_ms = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: web_load LANZHOUKIT [SECONDS]\n";
    return 2;
  }
  if (sodium_init() < 0) return 1;
  const std::string bin = argv[1];
  // The duration applies to each of the two phases, so the default gives about 40 seconds of load,
  // not 20.
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
  const fs::path home = fs::temp_directory_path() / ("lzk-web-load-" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::setenv("LANZHOU_HOME", home.c_str(), 1);
  // LANZHOU_HOME is set before this command and before the fork, so both child processes inherit
  // the same temporary home. The password goes in on standard input and must match the login
  // further down.
  if (std::system(("printf 'load-pw\\n' | '" + bin + "' accounts add load --admin > /dev/null").c_str()) != 0) {
    std::cerr << "web_load: could not create the account\n";
    return 1;
  }
  const int port = free_port();
  int out[2];
  if (::pipe(out) != 0) return 1;
  // The child's standard output becomes the pipe, from which the parent learns the address. _exit
  // runs only if execl fails, and leaves without flushing stdio buffers copied from the parent.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    const std::string p = std::to_string(port);
    ::execl(bin.c_str(), bin.c_str(), "--web", "--no-browser", "--port", p.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent has closed its write end first; otherwise a server that dies early would never give
  // end of file and the loop below would wait forever.
  FILE* child_out = ::fdopen(out[0], "r");
  char line[512];
  int bound = 0;
  while (std::fgets(line, sizeof line, child_out)) {
    const char* at = std::strstr(line, "http://127.0.0.1:");
    if (at) {
      bound = std::atoi(at + std::strlen("http://127.0.0.1:"));
      break;
    }
  }
  if (!bound) {
    std::cerr << "web_load: the server did not start\n";
    return 1;
  }

  httplib::Client setup("127.0.0.1", bound);
  setup.set_read_timeout(60, 0);
  auto res = setup.Post("/api/login", R"({"u":"load","p":"load-pw"})", "application/json");
  const std::string token = Json::parse(res->body)["token"];
  const httplib::Headers auth{{"X-Token", token}};
  std::vector<std::string> names;
  // Three requests of 100 files make names[i] the name of file i, for 0 to 299. The list is
  // complete before any thread starts, so the workers read it without a lock. The literal 300 in
  // the checks below depends on these counts.
  for (int batch = 0; batch < 3; ++batch) {
    Json files = Json::array();
    for (int i = batch * 100; i < batch * 100 + 100; ++i) {
      names.push_back("monster_" + std::to_string(i) + ".txt");
      files.push_back({{"name", names.back()}, {"content_b64", b64(drop_file(i))}});
    }
    res = setup.Post("/api/mon_upload", auth, Json({{"files", files}}).dump(), "application/json");
    if (!res || res->status != 200) {
      std::cerr << "web_load: upload failed\n";
      return 1;
    }
  }

  // Eight clients stall mid-request for the whole run; when the server cuts
  // one off, it comes back.
  std::atomic<bool> stop{false};
  std::vector<std::thread> stallers;
  std::atomic<size_t> stall_cuts{0};
  for (int i = 0; i < 8; ++i) {
    stallers.emplace_back([&] {
      while (!stop) {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(bound));
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
          // The headers are complete and promise 1000 body bytes, but only one is sent, so the
          // server is left waiting for the rest.
          std::string part = "POST /api/mon_adjust HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(bound) +
                             "\r\nContent-Length: 1000\r\n\r\n{";
          ::send(s, part.data(), part.size(), MSG_NOSIGNAL);
          char c;
          while (!stop) {
            // The receive timeout of 200 ms lets the thread look at stop regularly; without it, a
            // silent server would hold up the join at the end.
            timeval tv{0, 200000};
            ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ssize_t n = ::recv(s, &c, 1, 0);
            // Zero means the server closed the connection, and an error other than a timeout means
            // it broke; both count as a cut. EAGAIN and EWOULDBLOCK are only the timeout passing,
            // so the wait goes on.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
              ++stall_cuts;
              break;
            }
            if (n > 0) {  // a reply arrived: read on until the close
              continue;
            }
          }
        }
        ::close(s);
      }
    });
  }

  // Runs 32 workers, each with its own client, and each sends its next request only after the last
  // one is answered, so a slower server also receives fewer requests. The callback gets the
  // client, the worker number and that worker's request count, and fills in a reason on failure.
  auto run_phase = [&](const std::string& what, const std::function<bool(httplib::Client&, int, int, std::string&)>& one) {
    Phase ph;
    ph.name = what;
    std::mutex mu;
    std::vector<double> lat;
    std::atomic<size_t> failed{0};
    std::vector<std::string> why;
    const auto start = Clock::now();
    const auto until = start + std::chrono::seconds(seconds);
    std::vector<std::thread> workers;
    for (int w = 0; w < 32; ++w) {
      workers.emplace_back([&, w] {
        httplib::Client c("127.0.0.1", bound);
        c.set_read_timeout(30, 0);
        // Latencies are gathered per thread and merged once at the end, so the lock does not
        // disturb the timing.
        std::vector<double> mine;
        // The deadline is checked only before a request, so one already under way is finished and
        // counted.
        for (int n = 0; Clock::now() < until; ++n) {
          auto t0 = Clock::now();
          std::string reason;
          bool ok = one(c, w, n, reason);
          // The time covers the whole callback, including building the request and parsing the
          // reply, and failed requests count too.
          mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
          if (!ok) {
            ++failed;
            std::lock_guard<std::mutex> lock(mu);
            if (why.size() < 5) why.push_back(reason);
          }
        }
        std::lock_guard<std::mutex> lock(mu);
        lat.insert(lat.end(), mine.begin(), mine.end());
      });
    }
    // After the join no worker touches lat or why, so they are read without the lock from here on.
    for (auto& t : workers) t.join();
    for (const auto& w : why) std::cerr << what << " failed: " << w << "\n";
    // Measured to the end of the last worker rather than taken from the requested duration, so
    // requests per second include the overrun.
    ph.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(lat.begin(), lat.end());
    ph.requests = lat.size();
    ph.failed = failed;
    if (!lat.empty()) {
      // Percentiles are picked by index from the sorted list: 1000 latencies give entries 500 and
      // 990.
      ph.p50_ms = lat[lat.size() / 2];
      ph.p99_ms = lat[std::min(lat.size() - 1, lat.size() * 99 / 100)];
      ph.max_ms = lat.back();
    }
    return ph;
  };

  auto ok_reply = [](const httplib::Result& r, std::string& why) {
    if (!r) {
      why = "no reply: " + httplib::to_string(r.error());
      return false;
    }
    // With exceptions off, a body that is not JSON becomes a discarded value, which is_object()
    // rejects, so it counts as a failed request instead of ending the thread with an exception.
    Json j = Json::parse(r->body, nullptr, false);
    if (r->status != 200 || !j.is_object() || !j.value("ok", false)) {
      why = "status " + std::to_string(r->status) + ": " + r->body.substr(0, 200);
      return false;
    }
    return true;
  };
  std::vector<Phase> phases;
  phases.push_back(run_phase("/api/dash", [&](httplib::Client& c, int, int, std::string& why) {
    auto r = c.Get("/api/dash", auth);
    if (!ok_reply(r, why)) return false;
    // A reply that says ok but lists fewer files than were uploaded still counts as failed.
    return Json::parse(r->body)["files"].size() == 300;
  }));
  phases.push_back(run_phase("/api/mon_adjust", [&](httplib::Client& c, int w, int n, std::string& why) {
    // Each client works on ten files of its own (the last two share theirs
    // with the first two), doubling and halving in turn. The ten names are
    // distinct: a name sent twice is adjusted once.
    Json req = {{"names", Json::array()}, {"mode", n % 4 < 2 ? "global" : "tier"}};
    // Worker 3 takes names 30 to 39; worker 31 would take 310 to 319, which wraps to 10 to 19.
    for (int k = 0; k < 10; ++k) req["names"].push_back(names[static_cast<size_t>(w * 10 + k) % 300]);
    // Four requests form a cycle: global times 2, global times 0.5, tier times 2, tier times 0.5.
    // Each doubling is followed by its halving in the same mode.
    if (n % 4 < 2) {
      req["mult"] = n % 2 ? 0.5 : 2;
    } else {
      req["mult"] = {{"ultimate", n % 2 ? 0.5 : 2}, {"mid", n % 2 ? 0.5 : 2}};
    }
    auto r = c.Post("/api/mon_adjust", auth, req.dump(), "application/json");
    if (!ok_reply(r, why)) return false;
    const size_t got = Json::parse(r->body)["results"].size();
    if (got != 10) why = std::to_string(got) + " results instead of 10";
    return got == 10;
  }));
  stop = true;
  for (auto& t : stallers) t.join();
  // Read before the connection flood and the login bursts, so this figure belongs to the two
  // phases and the stalled clients alone.
  const long peak = peak_kib(pid);

  // 300 connections that send half a request and stall, then logged-in
  // requests one after another: how long does each wait?
  std::vector<int> stalled;
  for (int i = 0; i < 300; ++i) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(bound));
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(s);
      continue;
    }
    // The request breaks off inside a header name, so the server never sees the end of the
    // headers, unlike the earlier stalled clients, which stop in the body.
    std::string part = "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(bound) + "\r\nContent-Le";
    ::send(s, part.data(), part.size(), MSG_NOSIGNAL);
    stalled.push_back(s);
  }
  // Gives the server a moment to take in the stalled connections before the timing starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<double> me_ms;
  size_t me_failed = 0;
  for (int i = 0; i < 20; ++i) {
    // A new client each time forces a new connection, which has to get served beside the stalled
    // ones.
    httplib::Client c("127.0.0.1", bound);
    c.set_read_timeout(60, 0);
    auto t0 = Clock::now();
    auto r = c.Get("/api/me", auth);
    me_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    std::string why;
    if (!ok_reply(r, why)) ++me_failed;
  }
  // The stalled sockets stay open until all 20 requests are timed; closing them sooner would
  // remove the load being measured.
  for (int s : stalled) ::close(s);
  std::sort(me_ms.begin(), me_ms.end());

  // Bursts of 40 parallel logins with a wrong password: one name (the
  // throttle answers all but five unhashed) and 40 different names (no
  // throttle: at most two hashes at a time). The server's peak memory after each.
  auto login_burst = [&](bool one_name) {
    std::vector<std::thread> ts;
    std::mutex mu;
    std::map<std::string, int> msgs;
    for (int i = 0; i < 40; ++i) {
      ts.emplace_back([&, i] {
        httplib::Client c("127.0.0.1", bound);
        c.set_read_timeout(60, 0);
        Json body = {{"u", one_name ? std::string("load") : "nobody" + std::to_string(i)}, {"p", "wrong"}};
        auto r = c.Post("/api/login", body.dump(), "application/json");
        std::string m = r ? Json::parse(r->body, nullptr, false).value("msg", "?") : "no reply";
        std::lock_guard<std::mutex> lock(mu);
        // Replies are tallied by message text, so the printed line shows how many logins got each
        // answer.
        ++msgs[m];
      });
    }
    for (auto& t : ts) t.join();
    std::printf("40 parallel wrong logins (%s): peak RSS %.1f MiB;", one_name ? "one name" : "40 names",
                peak_kib(pid) / 1024.0);
    for (const auto& [m, n] : msgs) std::printf(" %d × %s;", n, m.c_str());
    std::printf("\n");
  };
  std::printf("300 stalled connections: logged-in /api/me, 20 in a row: median %.1f ms, max %.1f ms, failed %zu\n",
              me_ms[me_ms.size() / 2], me_ms.back(), me_failed);
  // The peak is a high-water mark, so the figure printed for the second burst also includes
  // whatever the first one reached.
  login_burst(false);
  login_burst(true);
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The home is removed only after waitpid, when the server can no longer write there.
  fs::remove_all(home);

  std::printf("| endpoint | clients | seconds | requests | req/s | p50 ms | p99 ms | max ms | failed |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const auto& p : phases) {
    std::printf("| `%s` | 32 (+8 stalled) | %.1f | %zu | %.0f | %.2f | %.2f | %.1f | %zu |\n", p.name.c_str(), p.seconds,
                p.requests, p.requests / p.seconds, p.p50_ms, p.p99_ms, p.max_ms, p.failed);
  }
  // An exit status of -1 means the server was ended by a signal instead of exiting by itself.
  std::printf("\nserver peak RSS: %.1f MiB; stalled connections cut by the server: %zu; exit status %d\n",
              peak / 1024.0, stall_cuts.load(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  // Only failures in the two phases decide the exit code; the stalled-connection and login results
  // are printed for the reader.
  size_t failed = 0;
  for (const auto& p : phases) failed += p.failed;
  return failed == 0 ? 0 : 1;
}
